/*
 * Checks rounding to one significant digit, small linear solvers, cubic splines in one and two
 * dimensions, and the spline enlargement of a float grid, largely against stored reference
 * numbers. A spline takes two steps: second derivatives are computed once from the nodes and then
 * passed, with the same nodes, to each evaluation. The two-dimensional form prepares each row that
 * way, evaluates the rows at one coordinate and runs another spline through the resulting column.
 * Several tests make allocations fail through kelmu_alloc::FailAfter, which must be set back to -1
 * before other code allocates.
 */
#include "core/spline.h"

#include "core/array_alloc.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Reference numbers from tests/tools/spline_reference.py (scipy 1.10 CubicSpline natural / clamped,
// solve_banded, solve). Tolerance 1e-12 for double, 1e-4 for the single-precision grid enlargement.
const double kNaturalY2[] = {8.881784197001252e-16, -8.949961985991614,  3.830214590325699,
                             4.602823307892956,     -1.4327399036829187, -4.894921479402694,
                             -8.881784197001252e-16};
// Entries pair with kT. The first and last lie outside the nodes, where the end pieces are
// continued; entries 1, 4 and 8 fall on nodes and so repeat kY: 1, -0.3 and 0.9.
const double kNaturalAtT[] = {-0.1128560567426175,
                              1.0,
                              1.8740925858209931,
                              1.5047898958266368,
                              -0.3,
                              0.36166478298427085,
                              2.4705564687761394,
                              1.8467925156749452,
                              0.9000000000000001,
                              -0.6455017261479199};
const double kClampedY2[] = {9.621856853965863,   -11.406979014054167, 4.624903698340141, 4.401667191117938,
                             -1.1705622681558843, -6.065675059014866,  3.9587634554333553};
const double kClampedAtT[] = {2.428590317103472,
                              1.0,
                              1.6546693661527048,
                              1.571283012628561,
                              -0.3,
                              0.3541896469371487,
                              2.4983884788609076,
                              1.6978929162634309,
                              0.8999999999999999,
                              1.917269587108576};
// The first equation confirms the layout: 4 x 0.39965 + 1 x (-0.59858) = 1, which is kR[0].
const double kTridiagonalU[] = {0.3996462453770703,   -0.5985849815082811, 0.2966393310821676,
                                0.022994050490432544, 0.2050554751567776,  -0.29057404727448144};
// Belongs to the system with corner entries 0.75 and -1.25 set in CyclicMatchesDenseSolve. Its
// first equation is 4 x 0.43378 - 0.60435 + 0.75 x (-0.17437) = 1.
const double kCyclicX[] = {0.4337817793535595,  -0.6043496259724945, 0.2939831752544564,
                           0.02740169652827318, 0.21792811522827363, -0.17436998858899133};
// Entries pair with kPointsAt. The fourth point, (1.0, 0.5), is a node, so its value is the table
// entry -1.
const double kSpline2DAt[] = {0.768711625624716, 1.8892402362562473, 1.296276121762833, -1.0,
                              1.5940645161290323};
// Six rows of eight, stored row by row. The last row and column lie half a step beyond the
// outermost nodes. A natural end has no curvature, so the continued cubic is point-symmetric about
// the end node: row 0 has 1.025 half a step before its end value 0 and -1.025 half a step after
// it.
const double kUpsampled[] = {1.0,
                             2.275,
                             3.0,
                             2.8000000000000003,
                             2.0,
                             1.025,
                             -9.71445146547012e-17,
                             -1.0250000000000001,
                             1.734375,
                             0.3988281250000002,
                             0.296875,
                             2.0046875,
                             3.46875,
                             2.6761718750000005,
                             0.40624999999999994,
                             -1.8636718750000012,
                             2.0,
                             -0.49999999999999967,
                             -1.0,
                             1.5,
                             4.0,
                             3.5,
                             1.0,
                             -1.5000000000000018,
                             1.484375,
                             0.23007812500000005,
                             0.046874999999999695,
                             1.4796874999999998,
                             2.96875,
                             2.9449218749999995,
                             1.90625,
                             0.867578124999999,
                             0.4999999999999998,
                             1.9374999999999998,
                             2.5,
                             1.7500000000000004,
                             0.9999999999999996,
                             1.5624999999999996,
                             3.0,
                             4.4375,
                             -0.4843750000000009,
                             3.6449218749999988,
                             4.953125,
                             2.0203125,
                             -0.9687500000000018,
                             0.18007812499999964,
                             4.09375,
                             8.007421875};

// The nodes are unevenly spaced, with steps from 0.5 to 1.4, so a routine that assumed equal steps
// would not match the references.
const double kX[] = {0.0, 0.7, 1.5, 2.0, 3.4, 4.1, 5.0};
const double kY[] = {1.0, 2.2, 0.4, -0.3, 1.8, 2.5, 0.9};
const double kT[] = {-0.5, 0.0, 0.35, 1.1, 2.0, 2.7, 3.9, 4.6, 5.0, 5.8};
// Must equal the length of kX and kY, as kPoints must equal that of kT; the reference arrays are
// read with the same indices.
constexpr int kNodes = 7;
constexpr int kPoints = 10;

// ---- nice numbers --------------------------------------------------------------------------------------

struct NiceCase {
    // The order matters for the brace lists below: input, rounded up, rounded down. Up and down go
    // by value, not by magnitude, so -270 gives -200 and -300.
    double x, ceil, floor;
};

TEST(NiceNumbers, RoundToOneSignificantDigit) {
    // Very small inputs count as zero: -1e-26 gives 0, while 1.01e-25 is still rounded, to 2e-25
    // or 1e-25.
    const NiceCase cases[] = {
        {0.0234, 0.03, 0.02},
        {270, 300, 200},
        {300, 300, 300},
        {-270, -200, -300},
        {0.1, 0.1, 0.1},
        {0.3, 0.3, 0.3},
        {1, 1, 1},
        {9.5, 10, 9},
        {1e-30, 0, 0},
        {-1e-26, 0, 0},
        {1.01e-25, 2e-25, 1e-25},
        {123456, 200000, 100000},
        {0.999, 1, 0.9},
        {7e4, 7e4, 7e4},
    };
    for (const NiceCase& c : cases) {
        EXPECT_EQ(NiceCeil(c.x), c.ceil) << "NiceCeil(" << c.x << ")";
        EXPECT_EQ(NiceFloor(c.x), c.floor) << "NiceFloor(" << c.x << ")";
        // The float form has to work in terms of floats. The float nearest 0.1 is slightly more
        // than 0.1 when widened to double, and would then be rounded up to 0.2.
        EXPECT_EQ(NiceCeil(static_cast<float>(c.x)), static_cast<float>(c.ceil)) << "float " << c.x;
        EXPECT_EQ(NiceFloor(static_cast<float>(c.x)), static_cast<float>(c.floor)) << "float " << c.x;
    }
}

// Stepping by repeated addition gave NiceFloor(0.1) = 1.4e-16 and NiceFloor(0.3) = 0.2.
TEST(NiceNumbers, RepeatedAdditionDriftIsGone) {
    EXPECT_EQ(NiceFloor(0.1), 0.1);
    EXPECT_EQ(NiceFloor(0.3), 0.3);
    EXPECT_EQ(NiceCeil(0.7), 0.7);
    EXPECT_EQ(NiceFloor(1e-7), 1e-7);
}

// k x 10^e given as the literal "ke<e>" comes back as exactly that literal.
TEST(NiceNumbers, DecimalLiteralsComeBackUnchanged) {
    // The range starts at 1e-24, above the inputs that count as zero, and its largest value,
    // 9e300, still fits a double.
    for (int e = -24; e <= 300; ++e) {
        for (int k = 1; k <= 9; ++k) {
            char text[32];
            std::snprintf(text, sizeof text, "%de%d", k, e);
            // strtod returns the double nearest to the decimal text. Computing k times a power of
            // ten here could miss it by one unit in the last place, and the comparisons below are
            // exact.
            const double v = std::strtod(text, nullptr);
            ASSERT_EQ(NiceCeil(v), v) << text;
            ASSERT_EQ(NiceFloor(v), v) << text;
            ASSERT_EQ(NiceCeil(-v), -v) << text;
            ASSERT_EQ(NiceFloor(-v), -v) << text;
            // 9e37 is below the largest float, about 3.4e38; one power higher, 4e38 would already
            // become infinite.
            if (e <= 37) {
                const float f = std::strtof(text, nullptr);
                ASSERT_EQ(NiceCeil(f), f) << text << " (float)";
                ASSERT_EQ(NiceFloor(f), f) << text << " (float)";
            }
        }
    }
}

TEST(NiceNumbers, NextDigitIsTheLiteral) {
    EXPECT_EQ(NiceCeil(2.0001e-9), 3e-9);
    EXPECT_EQ(NiceFloor(2.9999e-9), 2e-9);
    // Rounding up from a leading 9 carries into the next power of ten.
    EXPECT_EQ(NiceCeil(9.0001e-3), 1e-2);
    EXPECT_EQ(NiceCeil(4.5e40), 5e40);
    EXPECT_EQ(NiceCeil(6.2e-5f), 7e-5f);
}

TEST(NiceNumbers, NonFiniteValuesPassThrough) {
    // NAN and INFINITY are float constants, so both calls take the float form.
    EXPECT_TRUE(std::isnan(NiceCeil(NAN)));
    EXPECT_EQ(NiceFloor(INFINITY), INFINITY);
}

// What counts is the two's complement bit pattern: INT_MIN has only its sign bit set and gives 1,
// -64 has 26 bits set and gives 0, and zero has none.
TEST(PowerOfTwo, OneBitSet) {
    const struct {
        int value, expected;
    } cases[] = {{0, 0},  {1, 1},       {2, 1},       {3, 0},  {64, 1},
                 {65, 0}, {1 << 30, 1}, {INT_MIN, 1}, {-1, 0}, {-64, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(IsPowerOfTwo(c.value), c.expected) << c.value;
}

// ---- linear systems -------------------------------------------------------------------------------------

const double kA[] = {0.0, 1.0, -2.0, 0.5, 3.0, 1.5};
// Equation j reads a[j] u[j-1] + b[j] u[j] + c[j] u[j+1] = r[j]. In the plain system a[0] and c[5]
// have no unknown to multiply; the cyclic one uses them as its corners.
const double kB[] = {4.0, 5.0, 6.0, -7.0, 8.0, 4.5};
const double kC[] = {1.0, 2.0, 1.0, 2.5, -1.0, 0.0};
const double kR[] = {1.0, -2.0, 3.0, 0.5, 2.0, -1.0};

class LinearSystems : public testing::Test {
protected:
    // TearDown also runs after a failed assertion, so a lowered allocation limit cannot reach the
    // next test.
    void TearDown() override { kelmu_alloc::FailAfter(-1); }
};

TEST_F(LinearSystems, TridiagonalMatchesSolveBanded) {
    double u[6];
    ASSERT_EQ(SolveTridiagonal(kA, kB, kC, kR, u, 6), 1);
    for (int j = 0; j < 6; ++j)
        EXPECT_NEAR(u[j], kTridiagonalU[j], 1e-12) << j;
}

TEST_F(LinearSystems, TridiagonalSingleEquation) {
    const double b = 4, r = 2;
    double u = 0;
    // A single equation has no neighbours, so the off-diagonal arrays play no part and u is 2 / 4.
    ASSERT_EQ(SolveTridiagonal(kA, &b, kC, &r, &u, 1), 1);
    EXPECT_EQ(u, 0.5);
}

TEST_F(LinearSystems, TridiagonalZeroPivots) {
    // b[0] is the first divisor, so the zero has to be noticed before anything is stored in u.
    double b[6] = {0.0, 5.0, 6.0, -7.0, 8.0, 4.5};
    double u[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(SolveTridiagonal(kA, b, kC, kR, u, 6), 0);
    for (double v : u)
        EXPECT_EQ(v, 7) << "nothing written when b[0] is 0";
    // A zero pivot further down: b[1] - a[1] c[0] / b[0] = 0.
    const double b2[6] = {4.0, 0.25, 6.0, -7.0, 8.0, 4.5};
    // Each term of this pivot is exact in binary, so it is exactly 0 and not merely small. u is
    // not checked here, because elimination may have stored its first value before it meets the
    // zero.
    EXPECT_EQ(SolveTridiagonal(kA, b2, kC, kR, u, 6), 0);
    EXPECT_EQ(SolveTridiagonal(kA, kB, kC, kR, u, 0), 0);
}

TEST_F(LinearSystems, TridiagonalWithoutWorkMemoryFails) {
    double u[6] = {};
    // A limit of 0 makes the very next allocation fail.
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(SolveTridiagonal(kA, kB, kC, kR, u, 6), 0);
}

TEST_F(LinearSystems, CyclicMatchesDenseSolve) {
    double a[6], c[6], x[6];
    std::copy(std::begin(kA), std::end(kA), a);
    std::copy(std::begin(kC), std::end(kC), c);
    // The corners close the ring: a[0] multiplies x[5] in the first equation, and c[5] multiplies
    // x[0] in the last.
    a[0] = 0.75;
    c[5] = -1.25;
    ASSERT_EQ(SolveCyclicTridiagonal(a, kB, c, kR, x, 6), 1);
    for (int j = 0; j < 6; ++j)
        EXPECT_NEAR(x[j], kCyclicX[j], 1e-12) << j;
}

// Reporting 1 for a system whose plain part could not be solved handed back garbage as a solution.
TEST_F(LinearSystems, CyclicReportsAFailedPlainSolve) {
    double b[6] = {0.0, 5.0, 6.0, -7.0, 8.0, 4.5};
    double x[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(SolveCyclicTridiagonal(kA, b, kC, kR, x, 6), 0);
    for (double v : x)
        EXPECT_EQ(v, 7);
    // The same result of 0 must also come back when the solver cannot get its work memory.
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(SolveCyclicTridiagonal(kA, kB, kC, kR, x, 6), 0);
}

TEST_F(LinearSystems, TwoByTwo) {
    // The determinant is 2 x 3 - 1 x 1 = 5, which gives (3 x 3 - 1 x 5) / 5 = 0.8 and (2 x 5 - 1 x
    // 3) / 5 = 1.4.
    const double m[4] = {2, 1, 1, 3};
    const double r[2] = {3, 5};
    double s[2] = {0, 0};
    ASSERT_EQ(Solve2x2(m, r, s), 1);
    EXPECT_DOUBLE_EQ(s[0], 0.8);
    EXPECT_DOUBLE_EQ(s[1], 1.4);
    // The second row is twice the first, so 1 x 4 - 2 x 2 = 0: the call returns 0 and the output
    // keeps its 9s.
    const double singular[4] = {1, 2, 2, 4};
    double t[2] = {9, 9};
    EXPECT_EQ(Solve2x2(singular, r, t), 0);
    EXPECT_EQ(t[0], 9);
    EXPECT_EQ(t[1], 9);
}

// ---- one-dimensional splines ----------------------------------------------------------------------------

TEST(Spline, NaturalMatchesScipy) {
    double y2[kNodes];
    // An end slope of 1e30 asks for a natural end, where the second derivative is 0. An ordinary
    // number, such as 0.8 in the next test, is taken as the slope itself.
    SplineSecondDerivs(kX, kY, kNodes, 1e30, 1e30, y2);
    // The ends must be exact zeros, although the reference carries rounding noise of about 9e-16
    // there.
    EXPECT_EQ(y2[0], 0.0);
    EXPECT_EQ(y2[kNodes - 1], 0.0);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_NEAR(y2[i], kNaturalY2[i], 1e-12) << i;
    for (int i = 0; i < kPoints; ++i) {
        double v = 0;
        SplineValue(kX, kY, y2, kNodes, kT[i], &v);
        EXPECT_NEAR(v, kNaturalAtT[i], 1e-12) << "t = " << kT[i];
    }
}

TEST(Spline, ClampedEndsMatchScipy) {
    double y2[kNodes];
    // At the first node the slope condition is 2 y2[0] + y2[1] = 6 / 0.7 x (1.2 / 0.7 - 0.8) =
    // 7.8367, and the reference agrees: 2 x 9.62186 - 11.40698 = 7.8367.
    SplineSecondDerivs(kX, kY, kNodes, 0.8, -1.5, y2);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_NEAR(y2[i], kClampedY2[i], 1e-12) << i;
    for (int i = 0; i < kPoints; ++i) {
        double v = 0;
        SplineValue(kX, kY, y2, kNodes, kT[i], &v);
        EXPECT_NEAR(v, kClampedAtT[i], 1e-12) << "t = " << kT[i];
    }
}

TEST(Spline, FloatFormMatchesScipy) {
    float x[kNodes], y[kNodes], y2[kNodes];
    for (int i = 0; i < kNodes; ++i) {
        x[i] = static_cast<float>(kX[i]);
        y[i] = static_cast<float>(kY[i]);
    }
    // The value that asks for natural ends also fits a float, so both forms use the same
    // convention.
    SplineSecondDerivs(x, y, kNodes, 1e30f, 1e30f, y2);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_NEAR(y2[i], kNaturalY2[i], 1e-4) << i;
    for (int i = 0; i < kPoints; ++i) {
        float v = 0;
        SplineValue(x, y, y2, kNodes, static_cast<float>(kT[i]), &v);
        EXPECT_NEAR(v, kNaturalAtT[i], 1e-4) << "t = " << kT[i];
    }
}

TEST(Spline, NodesAndStraightLinesAreExact) {
    double y2[kNodes];
    SplineSecondDerivs(kX, kY, kNodes, 1e30, 1e30, y2);
    for (int i = 0; i < kNodes; ++i) {
        double v = 0;
        SplineValue(kX, kY, y2, kNodes, kX[i], &v);
        // The curvature terms vanish at a node, so the stored value must come back without any
        // rounding error.
        EXPECT_EQ(v, kY[i]) << i;
    }
    const double x[5] = {0, 1, 2, 4, 8};
    // These points lie on y = 2x + 1. A straight line has no curvature, and it must also continue
    // unchanged outside the nodes: t = 10 gives 21.
    const double y[5] = {1, 3, 5, 9, 17};
    double line2[5];
    SplineSecondDerivs(x, y, 5, 1e30, 1e30, line2);
    for (double v : line2)
        EXPECT_NEAR(v, 0.0, 1e-15);
    for (double t : {-1.0, 0.5, 3.0, 7.25, 10.0}) {
        double v = 0;
        SplineValue(x, y, line2, 5, t, &v);
        EXPECT_NEAR(v, 2 * t + 1, 1e-13) << t;
    }
}

TEST(Spline, WithoutWorkMemorySecondDerivativesAreUntouched) {
    double y2[kNodes] = {5, 5, 5, 5, 5, 5, 5};
    kelmu_alloc::FailAfter(0);
    SplineSecondDerivs(kX, kY, kNodes, 1e30, 1e30, y2);
    // This test has no fixture to restore the allocator, so the limit is lifted right after the
    // call, before any check can allocate.
    kelmu_alloc::FailAfter(-1);
    for (double v : y2)
        EXPECT_EQ(v, 5);
}

// ---- two-dimensional splines ----------------------------------------------------------------------------

class Spline2D : public testing::Test {
protected:
    void SetUp() override {
        ya_ = AllocDouble2D(4, 5);
        y2_ = AllocDouble2D(4, 5);
        // A failed ASSERT here skips the test body, so the tests can use both tables without
        // checking them again.
        ASSERT_NE(ya_, nullptr);
        ASSERT_NE(y2_, nullptr);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 5; ++j)
                ya_[i][j] = kTable[i][j];
    }
    void TearDown() override {
        kelmu_alloc::FailAfter(-1);
        FreeArray2D(ya_);
        FreeArray2D(y2_);
    }
    static constexpr double kTable[4][5] = {{1.0, 2.0, 0.5, 1.5, 3.0},
                                            {0.0, -1.0, 2.0, 2.5, 1.0},
                                            {2.0, 1.0, 1.0, 0.0, -0.5},
                                            {1.5, 0.5, -1.0, 2.0, 2.0}};
    static constexpr double kX1[4] = {0.0, 1.0, 2.5, 3.0};
    static constexpr double kX2[5] = {0.0, 0.5, 1.5, 2.0, 3.0};
    // Each pair is (x1, x2), that is, position across rows first and along a row second. The last
    // point lies outside the nodes in both directions.
    static constexpr double kPointsAt[5][2] = {{0.3, 0.7}, {1.7, 1.2}, {2.8, 2.6}, {1.0, 0.5}, {3.5, -0.4}};
    // The fixture owns both tables: SetUp allocates them anew for each test and TearDown frees
    // them.
    double** ya_ = nullptr;
    double** y2_ = nullptr;
};

TEST_F(Spline2D, DoubleMatchesScipy) {
    // y2_ receives the second derivatives along x2, row by row. The rows have natural ends, so the
    // first and last column must be 0.
    PrepareSpline2D(kX1, kX2, ya_, 4, 5, y2_);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(y2_[i][0], 0.0);
        EXPECT_EQ(y2_[i][4], 0.0);
    }
    for (int p = 0; p < 5; ++p) {
        double v = 0;
        // The evaluation reads both the table and its prepared derivatives, so a changed table
        // needs a new PrepareSpline2D call first.
        EvalSpline2D(kX1, kX2, ya_, y2_, 4, 5, kPointsAt[p][0], kPointsAt[p][1], &v);
        EXPECT_NEAR(v, kSpline2DAt[p], 1e-12) << p;
    }
}

TEST_F(Spline2D, FloatMatchesScipy) {
    float** ya = AllocFloat2D(4, 5);
    float** y2 = AllocFloat2D(4, 5);
    ASSERT_NE(ya, nullptr);
    ASSERT_NE(y2, nullptr);
    float x1[4], x2[5];
    for (int i = 0; i < 4; ++i)
        x1[i] = static_cast<float>(kX1[i]);
    for (int j = 0; j < 5; ++j)
        x2[j] = static_cast<float>(kX2[j]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            ya[i][j] = static_cast<float>(kTable[i][j]);
    PrepareSpline2D(x1, x2, ya, 4, 5, y2);
    for (int p = 0; p < 5; ++p) {
        float v = 0;
        EvalSpline2D(x1, x2, ya, y2, 4, 5, static_cast<float>(kPointsAt[p][0]),
                     static_cast<float>(kPointsAt[p][1]), &v);
        EXPECT_NEAR(v, kSpline2DAt[p], 1e-4) << p;
    }
    FreeArray2D(ya);
    FreeArray2D(y2);
}

// Many rows so that the row loop is really shared among threads; every point is compared with the
// one-dimensional splines done by hand.
TEST_F(Spline2D, ParallelRowsAgreeWithSerialEvaluation) {
    constexpr int m = 97, n = 13;
    double** ya = AllocDouble2D(m, n);
    double** y2 = AllocDouble2D(m, n);
    ASSERT_NE(ya, nullptr);
    ASSERT_NE(y2, nullptr);
    std::vector<double> x1(m), x2(n);
    // The steps are 1.1, 1.1 and 0.8 in turn, so the coordinates start 0, 1.1, 2.2, 3.0: uneven,
    // but strictly rising as a spline needs.
    for (int i = 0; i < m; ++i)
        x1[i] = i + 0.1 * (i % 3);
    for (int j = 0; j < n; ++j)
        x2[j] = 2.0 * j;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            ya[i][j] = std::sin(0.3 * i) * std::cos(0.7 * j) + 0.01 * i * j;
    PrepareSpline2D(x1.data(), x2.data(), ya, m, n, y2);
    // The last node is at 96.0, so 96.2 also covers the continuation past the end.
    for (double t1 : {0.0, 17.3, 55.55, 96.2}) {
        for (double t2 : {0.5, 11.1, 23.9}) {
            // By hand: each row's spline is evaluated at t2, the results form a column over x1,
            // and a natural spline through that column is evaluated at t1.
            std::vector<double> column(m), column2(m);
            for (int i = 0; i < m; ++i)
                SplineValue(x2.data(), ya[i], y2[i], n, t2, &column[i]);
            SplineSecondDerivs(x1.data(), column.data(), m, 1e30, 1e30, column2.data());
            double expected = 0, v = 0;
            SplineValue(x1.data(), column.data(), column2.data(), m, t1, &expected);
            EvalSpline2D(x1.data(), x2.data(), ya, y2, m, n, t1, t2, &v);
            // Exact equality is intended: sharing the rows among threads must not change the
            // arithmetic or mix up the rows.
            EXPECT_EQ(v, expected) << t1 << ", " << t2;
        }
    }
    FreeArray2D(ya);
    FreeArray2D(y2);
}

TEST_F(Spline2D, WithoutWorkMemoryTheOutputIsUntouched) {
    PrepareSpline2D(kX1, kX2, ya_, 4, 5, y2_);
    // The limits 0, 1 and 2 let that many allocations succeed, so a different one fails in each
    // round. Whichever it is, v must keep its 42.
    for (int fail = 0; fail < 3; ++fail) {
        double v = 42;
        kelmu_alloc::FailAfter(fail);
        EvalSpline2D(kX1, kX2, ya_, y2_, 4, 5, 1.0, 1.0, &v);
        kelmu_alloc::FailAfter(-1);
        EXPECT_EQ(v, 42) << fail;
    }
}

// ---- grid enlargement -----------------------------------------------------------------------------------

class Upsample : public testing::Test {
protected:
    void SetUp() override {
        // Counted before the grid is allocated, so that TearDown, having freed the grid, must find
        // the same number. An output grid not freed by a test, or a block dropped on a failure
        // path, shows up as a difference.
        live_ = kelmu_alloc::LiveBlocks();
        grid_ = AllocFloat2D(3, 4);
        ASSERT_NE(grid_, nullptr);
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4; ++i)
                grid_[k][i] = kGrid[k][i];
    }
    void TearDown() override {
        kelmu_alloc::FailAfter(-1);
        FreeArray2D(grid_);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_);
    }
    static constexpr float kGrid[3][4] = {{1, 3, 2, 0}, {2, -1, 4, 1}, {0.5f, 2.5f, 1, 3}};
    float** grid_ = nullptr;
    long live_ = 0;
};

TEST_F(Upsample, FactorTwoMatchesScipy) {
    float** out = UpsampleGridSpline(grid_, 3, 4, 2);
    ASSERT_NE(out, nullptr);
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[k][i], kUpsampled[8 * k + i], 1e-4) << k << ", " << i;
    // Every second row and column of the output falls on an input node: out[2][4] is kGrid[1][2],
    // which is 4.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[2 * k][2 * i], kGrid[k][i]) << "nodes are kept exactly";
    FreeArray2D(out);
}

TEST_F(Upsample, RefusesFactorBelowTwoAndMissingMemory) {
    EXPECT_EQ(UpsampleGridSpline(grid_, 3, 4, 1), nullptr);
    EXPECT_EQ(UpsampleGridSpline(grid_, 3, 4, 0), nullptr);
    EXPECT_EQ(UpsampleGridSpline(grid_, 0, 4, 2), nullptr);
    EXPECT_EQ(UpsampleGridSpline(grid_, 3, 4, INT_MAX), nullptr) << "output size beyond int";
    // Limits 0 to 6 must each give nullptr; only with 7 may a grid come back. Blocks obtained
    // before the failure have to be released by the routine itself, which the block count in
    // TearDown checks.
    for (int fail = 0; fail < 8; ++fail) {
        kelmu_alloc::FailAfter(fail);
        float** out = UpsampleGridSpline(grid_, 3, 4, 3);
        kelmu_alloc::FailAfter(-1);
        if (out) {
            EXPECT_EQ(fail, 7) << "every allocation is checked";
            FreeArray2D(out);
        }
    }
}

// The sample coordinate is 10 i + (s x 10) / factor in single precision: s x (10 / factor) rounds twice and
// lands one step off for factor 9. On a straight row 0, 1, 2 the value is t / 10 itself.
TEST_F(Upsample, SampleCoordinatesAreRoundedOnce) {
    float** line = AllocFloat2D(1, 3);
    ASSERT_NE(line, nullptr);
    line[0][0] = 0.0f;
    line[0][1] = 1.0f;
    line[0][2] = 2.0f;
    float** out = UpsampleGridSpline(line, 1, 3, 9);
    ASSERT_NE(out, nullptr);
    // Column 3 is i = 0, s = 3: 30 / 9 = 3.333333, a tenth of which is 0.3333333. Column 9 is the
    // second node itself, and column 12 lies at 10 + 3.333333, which gives 1.3333333.
    const struct {
        int column;
        float value;
    } cases[] = {{3, 0.3333333f}, {5, 0.5555555f}, {6, 0.6666666f}, {9, 1.0f}, {12, 1.3333333f}};
    for (const auto& c : cases)
        for (int q = 0; q < 9; ++q)
            EXPECT_EQ(out[q][c.column], c.value) << q << ", " << c.column;
    FreeArray2D(out);
    FreeArray2D(line);
}

// A single input row gives no shape to follow from row to row, so both output rows must be the
// same.
TEST_F(Upsample, SingleRowIsConstantAlongRows) {
    float** out = UpsampleGridSpline(grid_, 1, 4, 2);
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[0][i], out[1][i]);
    // Column 2 is the second input node, kGrid[0][1].
    EXPECT_EQ(out[0][2], 3.0f);
    FreeArray2D(out);
}

} // namespace
