/*
 * Fits lines and parabolas by searching a grid of parameter values, using tables filled from exact
 * formulas so that the right parameters are known. Fill builds the ten-point table, a model
 * function evaluates one x with trial parameters, and the fit writes the parameters to result and
 * adds columns and a new title to the table. The tests cover a best node inside the sweeps, one on
 * an edge, logarithmic misfits and a column that is not available.
 */
#include "ae/grid_search_fit.h"

#include "core/value_sweep.h"
#include "support/support.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The model reads x from v[0] and its parameters from v[1] on, the same layout as the values array
// given to the fit.
double Quadratic(double* v) {
    return v[1] + v[2] * v[0] + v[3] * v[0] * v[0];
}
double Line(double* v) {
    return v[1] + v[2] * v[0];
}

// y = a + b x (+ c x^2) at x = 0 .. 9 in a table of 8 columns.
void Fill(QZ_MultiVarObj& t, double a, double b, double c) {
    t.Resize(8, 100);
    for (int i = 0; i < 10; ++i) {
        t.GetData()[0][i] = i;
        t.GetData()[1][i] = a + b * i + c * i * i;
    }
    t.GetVars()[0].Setup(10, 0, 9, "x", "", 1);
    t.GetVars()[1].Setup(10, 0, 100, "y", "m", 2);
    t.columnsInUse = 2;
    t.titles[1] = "Fitting old";
    t.titleCount = 2;
}

class GridSearchFit : public testing::Test {
protected:
    // The dump path is kept outside the fixture, so a path left set would reach the next test, and
    // one of them expects it empty.
    void TearDown() override { SetGridFitDumpPath(""); }
};

TEST_F(GridSearchFit, ThreeParametersFindTheNode) {
    kelmu_test::TempFolder dir;
    SetGridFitDumpPath(dir / "fit.lm3");
    QZ_MultiVarObj t;
    Fill(t, 1.0, 0.5, 0.25);
    // Each true value falls on a node: a = 4 * 0.25, b = 4 * 0.125 and c = 5 * 0.05.
    const QZ_Range ranges[3] = {QZ_Range("a=0,2,0.25", 0), QZ_Range("b=0,1,0.125", 0),
                                QZ_Range("c=0,0.5,0.05", 0)};
    double values[5] = {0, 0, 0, 0, 0}; // x, three parameters, the constant (0: linear misfits)
    double result[6];
    EXPECT_EQ(FitByGridSearch3(t, Quadratic, values, result, 3, 1, ranges), 0);
    EXPECT_NEAR(result[0], 1.0, 1e-6);
    EXPECT_NEAR(result[1], 0.5, 1e-6);
    EXPECT_NEAR(result[2], 0.25, 1e-6);
    EXPECT_EQ(result[3], 0.0);
    EXPECT_EQ(t.columnsInUse, 4);
    EXPECT_EQ(t.titleCount, 2);
    EXPECT_EQ(t.titles[1].substr(0, 29), "Fitting: Grid searching fine.");
    // An exact fit gives 1 + 0.5 * 9 + 0.25 * 81 = 25.75 at x = 9, so the value near 0 here is a
    // misfit, not the fitted y.
    EXPECT_NEAR(t.GetData()[3][9], 0.0, 1e-5);
    EXPECT_TRUE(std::ifstream(dir / "fit.lm3").good());
}

TEST_F(GridSearchFit, NoFileWithoutADumpPathAndBadMinimaAreReported) {
    QZ_MultiVarObj t;
    Fill(t, 3.0, 2.0, 0.0);
    // The intercept lies beyond its sweep: the best node is on the edge.
    const QZ_Range ranges[2] = {QZ_Range("a=0,2,0.5", 0), QZ_Range("b=0,4,0.5", 0)};
    double values[4] = {0, 0, 0, 0};
    double result[4];
    const int status = FitByGridSearch2(t, Line, values, result, 2, 1, ranges);
    EXPECT_NE(status, 0);
    EXPECT_EQ(t.titles[1].substr(0, 28), "Fitting: Grid searching bad(");
    EXPECT_TRUE(GetGridFitDumpPath().empty());

    // Inside the sweeps: found.
    Fill(t, 1.0, 2.0, 0.0);
    EXPECT_EQ(FitByGridSearch2(t, Line, values, result, 2, 1, ranges), 0);
    EXPECT_NEAR(result[0], 1.0, 1e-6);
    EXPECT_NEAR(result[1], 2.0, 1e-6);
}

TEST_F(GridSearchFit, LogarithmicMisfitsAndMissingColumns) {
    QZ_MultiVarObj t;
    Fill(t, 1.0, 2.0, 0.0);
    const QZ_Range ranges[2] = {QZ_Range("a=0.5,1.5,0.25", 0), QZ_Range("b=1,3,0.5", 0)};
    double values[4] = {0, 0, 0, 1}; // odd constant: decimal logarithms
    double result[4];
    EXPECT_EQ(FitByGridSearch2(t, Line, values, result, 2, 1, ranges), 0);
    // The quadratic refinement of a sum of absolute misfits stays within the best cell.
    EXPECT_NEAR(result[0], 1.0, 0.125);
    EXPECT_NEAR(result[1], 2.0, 0.25);

    QZ_MultiVarObj u;
    Fill(u, 1.0, 2.0, 0.0);
    u.GetVars()[1].tag = 0;
    EXPECT_EQ(FitByGridSearch2(u, Line, values, result, 2, 1, ranges), -1);
    EXPECT_EQ(u.columnsInUse, 2);
    EXPECT_EQ(u.titleCount, 2);
}

} // namespace
