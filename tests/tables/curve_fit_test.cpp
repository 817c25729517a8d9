/*
 * Fits curves to small tables of points and checks what the fits leave behind. A typical test
 * fills columns 0 and 1 with X and Y and calls a fit, then reads the outcome from the table
 * itself: fitted values in column 2, residuals in column 3, and a title line that carries the
 * parameters as text. FitCurve returns only a status, so the parameters are parsed out of that
 * line. The spline and error map fits also write to the linked table, which is looked up after the
 * call. Most expected numbers come from exact laws or from outside references, so the tolerances
 * differ from test to test.
 */
#include "tables/curve_fit.h"

#include "support/support.h"
#include "tables/multi_var.h"
#include "tables/ti_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Column 0 "x" (X), column 1 "y" in "m" (Y); 10 columns of 100 rows.
void Fill(QZ_MultiVarObj& t, const std::vector<double>& x, const std::vector<double>& y) {
    // The block has to exist before the rows are written, and it limits x to 100 values. Only x's
    // length is used, so y must be at least as long.
    t.Resize(10, 100);
    const int n = static_cast<int>(x.size());
    for (int i = 0; i < n; ++i) {
        t.GetData()[0][i] = x[i];
        t.GetData()[1][i] = y[i];
    }
    // The first and last x are given as the column's range, so callers pass x in ascending order
    // and not empty. The closing 1 and 2 are the tags by which the fits find X and Y.
    t.GetVars()[0].Setup(n, x.front(), x.back(), "x", "", 1);
    t.GetVars()[1].Setup(n, -100, 100, "y", "m", 2);
    t.columnsInUse = 2;
    // One title is in use before a fit, which is why the tests look for the fit's own line in
    // titles[1].
    t.titles[0] = "table";
    t.titleCount = 1;
}

// Copies only the column's counted rows, so what lies in the rest of the 100 rows does not take
// part in a comparison.
std::vector<double> Column(QZ_MultiVarObj& t, int c) {
    return std::vector<double>(t.GetData()[c], t.GetData()[c] + t.GetVars()[c].count);
}

TEST(CurveFit, StraightLineThroughThreePoints) {
    QZ_MultiVarObj t;
    Fill(t, {1, 2, 3}, {3, 5, 7});
    ASSERT_EQ(FitCurve(t, 1, 0, nullptr), 1);
    // Two columns were in use, and the fit appends two more: fitted values as column 2 and
    // residuals as column 3.
    EXPECT_EQ(t.columnsInUse, 4);
    for (double e : Column(t, 3))
        EXPECT_NEAR(e, 0.0, 1e-12);
    EXPECT_NEAR(t.GetData()[2][2], 7.0, 1e-12);
    EXPECT_EQ(t.GetVars()[2].name, "*Fit");
    EXPECT_EQ(t.GetVars()[3].name, "*Fit_Err");
    ASSERT_EQ(t.titleCount, 2);
    // The prefix stops inside the slope's digits. The second check, on a later piece of the line,
    // covers the lag and the quality figures.
    EXPECT_EQ(t.titles[1].substr(0, 52), "Fitting(iX=0, iY=1):Linear y(i)=1.0000(0.0000) + 2.0");
    EXPECT_NE(t.titles[1].find("X(i-0); R2=1.0000, SE=0.0000"), std::string::npos);
}

TEST(CurveFit, LinearFitWithALag) {
    QZ_MultiVarObj t;
    // y(i) = 1 + 2 x(i - 2).
    std::vector<double> x{0, 1, 4, 9, 16, 25}, y{7, 7, 1, 3, 9, 19};
    Fill(t, x, y);
    ASSERT_EQ(FitCurve(t, 1, 2, nullptr), 1);
    // Rows before the lag have no fitted value, and both fit columns hold 0 there.
    EXPECT_EQ(t.GetData()[2][0], 0.0);
    EXPECT_EQ(t.GetData()[3][1], 0.0);
    EXPECT_NEAR(t.GetData()[2][5], 19.0, 1e-9);
    EXPECT_NE(t.titles[1].find("y(i)=1.0000(0.0000) + 2.0000(0.0000) X(i-2)"), std::string::npos)
        << t.titles[1];
    // A lag that leaves fewer than two rows fits nothing.
    for (int lag : {5, 6, 40, -1}) {
        // Of six rows, a lag of 5 leaves one pair and a lag of 6 none; 40 lies far past the data,
        // and -1 is refused as well.
        SCOPED_TRACE(lag);
        EXPECT_EQ(FitCurve(t, 1, lag, nullptr), 0);
    }
}

// tests/tools/curve_fit_reference.py: scipy curve_fit on the same points.
struct NonlinearCase {
    // The number given to FitCurve. It also selects how the title line is parsed in the test, so a
    // new function here needs its own parse there.
    int function;
    std::vector<double> x, y, expect; // fitted parameters in the model's order
    // Relative for parameters larger than 1 and absolute for smaller ones, through the max(1,
    // |expected|) in the comparison.
    double tol;
};

TEST(CurveFit, NonlinearFitsAgreeWithScipy) {
    const std::vector<double> x10{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<double> corey, sine;
    for (int i = 0; i < 10; ++i) {
        // Ten even steps from 0.05 to 0.60: the last is 0.05 + 9 * 0.55 / 9.
        corey.push_back(0.05 + i * 0.55 / 9);
        // The angles are in degrees, 0 to 324. At x = 0 the reference parameters give 1.994 *
        // sin(30) + 0.503, about 1.50, close to the first point's 1.53.
        sine.push_back(36.0 * i);
    }
    const NonlinearCase cases[] = {
        {2,
         x10,
         {2.0300, 5.6369, 10.4023, 15.9600, 22.3807, 29.4439, 37.0105, 45.2548, 54.0200, 63.2356},
         {2.00088258, 1.49981593},
         2e-4},
        {3,
         x10,
         {2.4701, 4.4842, 6.7549, 9.0790, 11.6218, 14.2271, 16.8031, 19.5611, 22.3742, 25.1968},
         {1.49428838, 1.20130861, -0.50778122},
         5e-3},
        {5,
         corey,
         {-0.003773, -0.002572, 0.001009, -0.002222, 0.012488, 0.035831, 0.063443, 0.119902, 0.194726,
          0.284377},
         {0.29268454, 0.39386683},
         2e-3},
        {8,
         sine,
         {1.5300, 2.3071, 2.4663, 1.7983, 0.7291, -0.4500, -1.3571, -1.4563, -0.8183, 0.2809},
         {1.99438099, 29.99667194, 0.50300000},
         2e-3},
    };
    for (const NonlinearCase& c : cases) {
        SCOPED_TRACE(c.function);
        QZ_MultiVarObj t;
        Fill(t, c.x, c.y);
        ASSERT_EQ(FitCurve(t, c.function, 0, nullptr), 1);
        // The parameters as the title line prints them.
        const std::string& line = t.titles[1];
        // This general scan takes the number after each '=', which includes the column numbers of
        // "iX=0, iY=1" and the statistics. Each function in the table therefore replaces the list
        // below with a parse tied to its own labels.
        std::vector<double> got;
        for (std::size_t at = line.find('='); at != std::string::npos; at = line.find('=', at + 1)) {
            const char next = line[at + 1];
            if ((next >= '0' && next <= '9') || next == '-' || next == ' ')
                got.push_back(std::atof(line.c_str() + at + 1));
        }
        std::vector<double> expect = c.expect;
        if (c.function == 3) {
            // Printed as a, [x - c], b.
            expect = {c.expect[0], c.expect[2], c.expect[1]};
            // Skipping exactly the three characters of "[x-" leaves the shift's own sign in the
            // text, so the negative shift of about -0.508 is read with its minus.
            const std::size_t bracket = line.find("[x-");
            got = {std::atof(line.c_str() + line.find("y=") + 2), std::atof(line.c_str() + bracket + 3),
                   std::atof(line.c_str() + line.find("]^") + 2)};
        }
        // The reference gives d and g while the title prints their squares, so 0.2927 is compared
        // as 0.0857 and 0.3939 as 0.1551. Squaring also makes the signs of d and g irrelevant.
        if (c.function == 5) {
            // Slr = d^2, Sgr = g^2.
            expect = {c.expect[0] * c.expect[0], c.expect[1] * c.expect[1]};
            got = {std::atof(line.c_str() + line.find("Slr=") + 4),
                   std::atof(line.c_str() + line.find("Sgr=") + 4)};
        }
        // The offsets 3, 8 and 4 are the lengths of the labels searched for, so each number is
        // read from just behind its label: amplitude, phase in degrees, constant.
        if (c.function == 8)
            got = {std::atof(line.c_str() + line.find("y= ") + 3),
                   std::atof(line.c_str() + line.find("sin(x + ") + 8),
                   std::atof(line.c_str() + line.find(") + ") + 4)};
        if (c.function == 2)
            got = {std::atof(line.c_str() + line.find("y=") + 2),
                   std::atof(line.c_str() + line.find("x^") + 2)};
        // Equal sizes are asserted first because the loop indexes got by the positions of expect.
        ASSERT_EQ(got.size(), expect.size()) << line;
        // The phase of about 30 with tol 2e-3 may differ by 0.06, while the constant 0.503 may
        // differ by 0.002.
        for (std::size_t i = 0; i < expect.size(); ++i)
            EXPECT_NEAR(got[i], expect[i], c.tol * std::max(1.0, std::fabs(expect[i]))) << line;
        EXPECT_NE(line.find("<95CI>SE="), std::string::npos) << line;
        // Residuals are observed minus fitted.
        EXPECT_NEAR(t.GetData()[3][4], c.y[4] - t.GetData()[2][4], 1e-12);
    }
}

TEST(CurveFit, ExactPowerLawAndItsTitle) {
    QZ_MultiVarObj t;
    std::vector<double> x, y;
    for (int i = 1; i <= 10; ++i) {
        x.push_back(i);
        // The points lie exactly on 2 * x^1.5, so the title must show the rounded law itself.
        y.push_back(2 * std::pow(i, 1.5));
    }
    Fill(t, x, y);
    ASSERT_EQ(FitCurve(t, 2, 0, nullptr), 1);
    EXPECT_EQ(t.titles[1].substr(0, 39), "Fitting(iX=0, iY=1):Power y=2.0000<0.00");
    EXPECT_NE(t.titles[1].find("* x^1.5000<"), std::string::npos) << t.titles[1];
    EXPECT_NE(t.titles[1].find("R2=1.00, AIC="), std::string::npos) << t.titles[1];

    // Function 4 without a constant is the same law with c = 0; with one, the offset is used.
    ASSERT_EQ(FitCurve(t, 4, 0, nullptr), 1);
    // A null constant is printed as c = 0. This fit ran on the table that already held the power
    // fit, and its line is again titles[1].
    EXPECT_NE(t.titles[1].find("[x-c(=0.0000)]^1.5000<"), std::string::npos) << t.titles[1];
    std::vector<double> shifted;
    for (double v : x)
        shifted.push_back(2 * std::pow(v - 0.5, 1.5));
    // Filling again puts the table back to two columns and one title. The shift of 0.5 is below
    // the smallest x of 1, so each base of the power stays positive.
    Fill(t, x, shifted);
    const float c = 0.5f;
    ASSERT_EQ(FitCurve(t, 4, 0, &c), 1);
    EXPECT_NE(t.titles[1].find("y=2.0000<"), std::string::npos) << t.titles[1];
    EXPECT_NE(t.titles[1].find("[x-c(=0.5000)]^1.5000<"), std::string::npos) << t.titles[1];
}

TEST(CurveFit, SecondFitReplacesTheFirst) {
    QZ_MultiVarObj t;
    Fill(t, {1, 2, 3, 4}, {3, 5, 7, 9.5});
    // A title ahead of the fit's line pushes that line to titles[2], which shows that it is found
    // by its text and not by a fixed position.
    t.titles[1] = "note";
    t.titleCount = 2;
    ASSERT_EQ(FitCurve(t, 1, 0, nullptr), 1);
    // A column added by hand after the fit columns, a title line after the fit's.
    t.GetVars()[4].Setup(4, 0, 1, "extra", "", 0);
    t.columnsInUse = 5;
    t.titles[3] = "after";
    t.titleCount = 4;
    ASSERT_EQ(FitCurve(t, 8, 0, nullptr), 1);
    // Everything from the old fit columns on is dropped, the added "extra" too, and two new fit
    // columns follow: 5 becomes 2 + 2.
    EXPECT_EQ(t.columnsInUse, 4);
    // The old fit line and the "after" line behind it are both gone; "table", "note" and the new
    // line remain.
    EXPECT_EQ(t.titleCount, 3);
    EXPECT_EQ(t.titles[1], "note");
    EXPECT_EQ(t.titles[2].substr(0, 22), "Fitting(iX=0, iY=1): y");
    // The sine fit keeps a curve of 500 points from the X minimum to just below the maximum.
    ASSERT_NE(t.GetFitCurve(), nullptr);
    // The X range 1 to 4 is divided into 500 steps of 0.006, so the last point is 1 + 499 * 0.006
    // = 3.994.
    EXPECT_EQ(t.GetFitPointCount(), 500);
    EXPECT_DOUBLE_EQ(t.GetFitCurve()[0][0], 1.0);
    EXPECT_DOUBLE_EQ(t.GetFitCurve()[0][499], 1.0 + 499 * 3.0 / 500);
}

TEST(CurveFit, UnknownFunctionsAndMissingColumns) {
    for (int f : {0, 6, 7, 9}) {
        SCOPED_TRACE(f);
        QZ_MultiVarObj t;
        Fill(t, {1, 2, 3}, {3, 5, 7});
        t.titles[1] = "Fitting old";
        t.titleCount = 2;
        // An unknown function number returns 0, yet the table changes: callers cannot take 0 to
        // mean that columns and titles are as before.
        EXPECT_EQ(FitCurve(t, f, 0, nullptr), 0);
        EXPECT_EQ(t.columnsInUse, 4); // placed
        EXPECT_EQ(t.titleCount, 1);   // cut
    }
    QZ_MultiVarObj t;
    Fill(t, {1, 2, 3}, {3, 5, 7});
    // Without its tag there is no Y column. The fit then returns 0 before it touches the table, so
    // the old title line stays, unlike in the loop above.
    t.GetVars()[1].tag = 0;
    t.titles[1] = "Fitting old";
    t.titleCount = 2;
    EXPECT_EQ(FitCurve(t, 1, 0, nullptr), 0);
    EXPECT_EQ(t.columnsInUse, 2);
    EXPECT_EQ(t.titleCount, 2);
    EXPECT_EQ(FitSpline(t, 4, 6), nullptr);
    EXPECT_EQ(FitTransverseIsotropy(t), 0);
}

// tests/tools/curve_fit_reference.py: make_lsq_spline (cubic, 6 coefficients, uniform knots) of
// sin(2x) + 0.1 cos(7x) at 31 points over 0 .. 3, every fifth fitted value.
TEST(CurveFit, SplineAgreesWithScipyAndSearchesTheDimension) {
    std::vector<double> x, y;
    for (int i = 0; i <= 30; ++i) {
        x.push_back(i * 0.1);
        y.push_back(std::sin(2 * x.back()) + 0.1 * std::cos(7 * x.back()));
    }
    QZ_MultiVarObj t;
    Fill(t, x, y);
    // The arguments are the order, 4 for a cubic, and the number of coefficients.
    QZ_MultiVarObj* linked = FitSpline(t, 4, 6);
    ASSERT_NE(linked, nullptr);
    // The result of the search over dimensions goes to the linked table, and the call returns that
    // same table.
    EXPECT_EQ(linked, t.FindLinkedTable());
    const double expect[] = {0.0965210112,  0.7952685693,  0.9370161107, 0.1411307173,
                             -0.7800394752, -0.9300527237, -0.2690739102};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(t.GetData()[2][5 * i], expect[i], 1e-8) << i;
    // Beyond the usual four columns, two more hold the fit with the best dimension found by the
    // search.
    EXPECT_EQ(t.columnsInUse, 6);
    EXPECT_EQ(t.GetVars()[4].name, "*Fit(best)");
    // Trials 4 .. min(31, 28) - 1, one row each.
    EXPECT_EQ(linked->GetVars()[0].count, 24);
    // Row r stands for dimension 4 + r, so the requested dimension 6 is in row 2, which the checks
    // below read.
    EXPECT_EQ(linked->GetData()[0][0], 4.0);
    EXPECT_EQ(linked->GetData()[0][2], 6.0);
    const double ss6 = linked->GetData()[2][2];
    EXPECT_NEAR(ss6, 0.1437956323, 1e-8);
    // Column 1 is the criterion computed from the sum of squares in column 2: ln(31) * 16 is about
    // 54.94 and 31 * ln(0.1438 / 31) about -166.57, together about -111.63.
    EXPECT_NEAR(linked->GetData()[1][2], std::log(31.0) * 16 + 31 * std::log(ss6 / 31), 1e-9);
    EXPECT_EQ(linked->titles[0], "BIC of Spline fitting");
    EXPECT_NE(t.titles[1].find("Spline (order=4, dim=6), BIC="), std::string::npos) << t.titles[1];

    // Dimension 10: trials 4 .. min(31, 32) - 1.
    FitSpline(t, 4, 10);
    // Dimensions 4 to 30 make 27 rows. The pointer from the first call is still used, so the
    // second fit must refill the same linked table.
    EXPECT_EQ(linked->GetVars()[0].count, 27);
}

TEST(CurveFit, SplineOnShortTables) {
    QZ_MultiVarObj t;
    Fill(t, {0, 1, 2, 3}, {1, 3, 2, 5});
    QZ_MultiVarObj& linked = t.GetLinkedTable();
    // The linked table gets contents of its own first, so that a fit which skips the search can be
    // seen to leave them alone.
    linked.Resize(3, 10);
    linked.titles[0] = "kept";
    // As many coefficients as rows: an exact fit and no other dimension to try.
    ASSERT_NE(FitSpline(t, 4, 4), nullptr);
    EXPECT_EQ(linked.titles[0], "kept");
    for (double e : Column(t, 3))
        EXPECT_NEAR(e, 0.0, 1e-9);
    // More coefficients than rows cannot be fitted.
    EXPECT_EQ(FitSpline(t, 4, 6), nullptr);
}

TEST(CurveFit, ErrorMapsOfEveryParameterPair) {
    // The folder goes away with its maps at the end of the test, so the files are looked for while
    // it still exists.
    kelmu_test::TempFolder dir;
    QZ_MultiVarObj t;
    std::vector<double> x, y;
    const double noise[] = {0.1, -0.2, 0.05, 0.15, -0.1, 0.0, 0.2, -0.05};
    for (int i = 0; i < 8; ++i) {
        x.push_back(i);
        y.push_back(0.5 * i * i - 2 * i + 1 + noise[i]);
    }
    Fill(t, x, y);
    // These two title slots are inputs beyond the titles in use: names with units for the three
    // parameters, and the path stem of the map files. Fill comes first and does not set them.
    t.titles[14] = "var1=\"a,m\" var2=\"b\" var3=\"c,s\"";
    t.titles[15] = dir / "map";
    double parameters[4] = {0, 0, 0, 0}; // three parameters and one model constant (0: plain residuals)
    // The first three entries are the starting values; the fourth is zero before the call and must
    // come back positive.
    double start[6] = {1, 1, 1, 0, 0, 0};
    // The model takes x in v[0] and the parameters from v[1] on, one place later than in
    // parameters.
    auto model = [](double* v) { return v[1] * v[0] * v[0] + v[2] * v[0] + v[3]; };
    ASSERT_EQ(FitModelWithErrorMaps(t, QuadraticResidual, parameters, start, 3, 0, model, nullptr, nullptr),
              1);
    // numpy.polyfit(x, y, 2) of the same points.
    EXPECT_NEAR(parameters[0], 0.49970238, 1e-4);
    EXPECT_NEAR(parameters[1], -1.99136905, 1e-3);
    EXPECT_NEAR(parameters[2], 0.99375000, 2e-3);
    EXPECT_GT(start[3], 0.0);
    EXPECT_NE(t.titles[1].find("Fitting(iX=0, iY=1):SE="), std::string::npos);
    // Three parameters make three pairs, numbered from 0 in the file names.
    for (const char* name : {"mapErr_1_2.ps0", "mapErr_0_2.ps0", "mapErr_0_1.ps0"})
        EXPECT_TRUE(std::ifstream(dir / name).good()) << name;
    // The last map is (0, 1): its corner names.
    QZ_MultiVarObj* linked = t.FindLinkedTable();
    ASSERT_NE(linked, nullptr);
    // One column for the row axis and 51 grid columns, each with 51 rows.
    EXPECT_EQ(linked->columnsInUse, 52);
    EXPECT_EQ(linked->titles[0], " Error(a,m, b), 5 x 0.95CI(confidence interval))");
    EXPECT_EQ(linked->GetVars()[0].name, "b");
    // var2 was given without a unit, and its unit reads as a single space, not as an empty text.
    EXPECT_EQ(linked->GetVars()[0].unit, " ");
    ASSERT_NE(linked->GetColumnAxis(), nullptr);
    EXPECT_EQ(linked->GetColumnAxis()->name, "a");
    EXPECT_EQ(linked->GetColumnAxis()->unit, "m");
    // The map's centre is the fit's own misfit, the least of the map.
    double** l = linked->GetData();
    double least = 1e300;
    for (int i = 1; i <= 51; ++i)
        for (int r = 0; r <= 50; ++r)
            least = std::min(least, l[i][r]);
    // Grid columns start at 1, so the middle of 51 is column 26, while the middle row is 25. The
    // allowance grows with the misfit once that exceeds 1.
    EXPECT_NEAR(l[26][25], least, 1e-9 * std::max(1.0, least));
}

TEST(CurveFit, AxisAngleFolding) {
    struct Case {
        double in, out;
    };
    // 300 gives 360 - 300, 200 gives 200 - 180, 100 stays as it is, and a full turn gives 0.
    for (const Case c : {Case{300, 60}, Case{200, 20}, Case{100, 100}, Case{360, 0}})
        EXPECT_DOUBLE_EQ(FoldAxisAngle(c.in), c.out) << c.in;
}

TEST(CurveFit, TransverseIsotropyOfMeasuredVelocities) {
    QZ_VTI truth;
    truth.params.Set(3000, 1500, 0.1, 0.15);
    std::vector<double> deg, vel;
    for (int i = 0; i <= 12; ++i) {
        deg.push_back(i * 15.0);
        // The velocities are computed for an axis at 40 degrees: the angle from the axis is |deg -
        // 40|, turned into radians. The last row, 180 degrees, lies 140 from the axis.
        vel.push_back(truth.GroupVelocityAtGroupAngleP(std::fabs(deg.back() - 40.0) * M_PI / 180.0));
    }
    QZ_MultiVarObj t;
    Fill(t, deg, vel);
    // On success the return value is the number of rows used, 13 here, not the 1 that FitCurve
    // gives.
    ASSERT_EQ(FitTransverseIsotropyGivenAxis(t, 40.0), 13);
    EXPECT_EQ(t.columnsInUse, 4);
    EXPECT_EQ(t.GetVars()[2].name, "V~");
    EXPECT_EQ(t.GetVars()[3].name, "Err");
    EXPECT_EQ(t.titleCount, 5);
    EXPECT_EQ(t.titles[0], "table");
    EXPECT_EQ(t.titles[4], "*Raypath velocity (Vg) is simply used as an aproximation of phase velocity");
    EXPECT_NE(t.titles[1].find("Ang_mi=40.00 deg(:given)"), std::string::npos) << t.titles[1];
    for (double e : Column(t, 3))
        EXPECT_LT(std::fabs(e), 5.0);
    double vp0, eps, delta;
    const std::size_t at = t.titles[3].find("Vmin=");
    // All three conversions are asserted before use, since vp0, eps and delta have no value until
    // sscanf fills them.
    ASSERT_EQ(std::sscanf(t.titles[3].c_str() + at, "Vmin=%lf, eps=%lf, delta=%lf", &vp0, &eps, &delta), 3);
    EXPECT_NEAR(vp0, 3000.0, 5.0);
    EXPECT_NEAR(eps, 0.1, 0.01);
    EXPECT_NEAR(delta, 0.15, 0.02);
}

} // namespace
