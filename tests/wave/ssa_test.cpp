/*
 * Runs singular spectrum analysis on a synthetic series and checks the eigenvalues, the table of
 * reconstructed components and the table linked to it. Analyse takes the wanted window length in
 * m, may lower it, and returns the length used, or 0 if none fits. Its last argument selects the
 * linked table: eigenvalues with their contributions when true, the weighted correlations between
 * components when false.
 */
#include "wave/ssa.h"

#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The series of tests/tools/ssa_reference.py.
std::vector<float> Series(int n) {
    // Two sines and a straight line: each sine accounts for two eigenvalues and the line for two
    // more, which is why only six stand out from zero.
    std::vector<float> x(n);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(2 * pi * i / 10.0) + 0.5 * std::sin(2 * pi * i / 3.7) + 0.01 * i);
    return x;
}

} // namespace

TEST(SingularSpectrum, EigenvaluesMatchNumpy) {
    // numpy.linalg.eigh of X X^T, descending (tests/tools/ssa_reference.py); the rest are below 1e-12.
    const double expected[] = {486.483299, 400.607311, 390.551917, 98.0248708, 97.7903881, 0.802216362};
    const auto x = Series(100);
    QZ_SSA ssa;
    QZ_MultiVarObj table;
    int m = 20;
    ASSERT_EQ(ssa.Analyse("test", x.data(), 100, m, table, true), 20);
    ASSERT_EQ(ssa.Eigenvalues().size(), 20u);
    // Large eigenvalues are compared by ratio. The series is stored in single precision, so the
    // remaining ones are rounding noise and get an absolute limit instead.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(ssa.Eigenvalues()[k].real() / expected[k], 1.0, 2e-5) << k;
    for (int k = 6; k < 20; ++k)
        EXPECT_LT(std::fabs(ssa.Eigenvalues()[k].real()), 1e-2) << k;

    // The index and the series take the first two columns, followed by one column for each of the
    // 20 components.
    EXPECT_EQ(table.columnsInUse, 22);
    EXPECT_EQ(table.GetAllocatedColumns(), 24);
    EXPECT_EQ(table.titles[0], "SSA of test N=100, M=20");
    EXPECT_STREQ(table.GetVars()[0].GetName(), "i");
    EXPECT_STREQ(table.GetVars()[1].GetName(), "F(i)");
    EXPECT_STREQ(table.GetVars()[2].GetName(), "F~(i)|k=1");
    EXPECT_STREQ(table.GetVars()[21].GetName(), "F~(i)|k=20");

    // The components of a complete eigenbasis add up to the series at every sample.
    double** d = table.GetData();
    for (int p = 0; p < 100; ++p) {
        double sum = 0;
        for (int k = 0; k < 20; ++k)
            sum += d[k + 2][p];
        EXPECT_NEAR(sum, x[p], 1e-4) << p;
    }

    // The linked table may be absent, hence the pointer check before it is read.
    QZ_MultiVarObj* e = table.FindLinkedTable();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->titles[0], "Eigen values of SSA");
    EXPECT_EQ(e->columnsInUse, 4);
    EXPECT_STREQ(e->GetVars()[3].GetName(), "Comul. Contrib(%)");
    EXPECT_NEAR(e->GetData()[3][19], 100.0, 1e-6);
    // 1474.26 is the sum of the six reference eigenvalues, so the first contributes about 33
    // percent. The cumulative column reaches 100 at the last row.
    EXPECT_NEAR(e->GetData()[2][0], 100.0 * 486.483299 / 1474.26, 1e-2);
}

TEST(SingularSpectrum, WindowIsLimitedToHalfTheSeries) {
    const auto x = Series(100);
    QZ_SSA ssa;
    QZ_MultiVarObj table;
    int m = 60;
    // The window of 60 is cut to 48, and the caller's variable is changed as well, so m must be
    // read again after the call.
    EXPECT_EQ(ssa.Analyse("", x.data(), 100, m, table, true), 48);
    EXPECT_EQ(m, 48);
    EXPECT_EQ(table.titles[0], "");
    int tiny = 3;
    EXPECT_EQ(ssa.Analyse("", x.data(), 4, tiny, table, true), 0); // no window fits four samples
}

TEST(SingularSpectrum, WeightedCorrelationMatrix) {
    const auto x = Series(100);
    QZ_SSA ssa;
    QZ_MultiVarObj table;
    int m = 10;
    ASSERT_EQ(ssa.Analyse("w", x.data(), 100, m, table, false), 10);
    QZ_MultiVarObj& w = table.GetLinkedTable();
    // One leading column comes before the ten components, hence the offset k + 1 below. The column
    // axis numbers the components from 1, so its tenth value is 10.
    EXPECT_EQ(w.columnsInUse, 11);
    EXPECT_STREQ(w.GetVars()[1].GetName(), "F~|k=1");
    ASSERT_NE(w.GetColumnAxis(), nullptr);
    EXPECT_EQ(w.GetColumnAxisValues()[9], 10.0);
    double** d = w.GetData();
    for (int k = 0; k < 10; ++k) {
        // A component correlates fully with itself, the matrix is symmetric, and no correlation
        // can exceed 1 in size; the small margin is for rounding.
        EXPECT_NEAR(d[k + 1][k], 1.0, 1e-6) << k;
        for (int j = 0; j < 10; ++j) {
            EXPECT_NEAR(d[k + 1][j], d[j + 1][k], 1e-6);
            EXPECT_LE(std::fabs(d[k + 1][j]), 1.0 + 1e-6);
        }
    }
}
