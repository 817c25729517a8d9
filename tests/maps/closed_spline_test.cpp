// Closed cubic spline against numpy.linalg.solve of the same cyclic system and the Hermite path
// against scipy.interpolate.CubicHermiteSpline (tests/tools/curve_reference.py).

#include "maps/closed_spline.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Owns the four output arrays and hands them out as raw pointers, valid while this object lives
// and its vectors keep their size. Each entry starts at 7, so a test can tell an untouched slot
// from one written with 0.
struct Coefficients {
    std::vector<double> cubic, linear, quadratic, constant;
    explicit Coefficients(int n) : cubic(n, 7), linear(n, 7), quadratic(n, 7), constant(n, 7) {}
    SplineCoefficients View() { return {cubic.data(), linear.data(), quadratic.data(), constant.data()}; }
};

TEST(ClosedCubicSpline, SecondDerivativesMatchNumpy) {
    // Six unevenly spaced knots give five segments, and y starts and ends at 1.0. M has one entry
    // per knot, so M[i + 1] is in range for the last segment too. Its first and last entries
    // differ, so nothing here expects equal curvature at the two ends.
    const double x[] = {0.0, 1.0, 2.5, 3.0, 4.2, 5.0};
    const double y[] = {1.0, 2.0, 0.5, -1.0, 0.3, 1.0};
    const double M[] = {-2.32788422184784, -0.787590540913547, -3.82277538238961,
                        8.94497468185755,  -3.33460518926739,  1.69306392355063};
    Coefficients c(6);
    ASSERT_EQ(ClosedCubicSpline(x, y, c.View(), 6), 5);
    for (int i = 0; i < 5; ++i) {
        const double d = x[i + 1] - x[i];
        // The second derivative runs from 2 * quadratic at the left knot to 2 * quadratic + 6 *
        // cubic * d at the right one. In segment 0, d = 1 and M rises by about 1.5403, so cubic[0]
        // is about 0.2567.
        EXPECT_NEAR(2 * c.quadratic[i], M[i], 1e-12) << i;
        EXPECT_NEAR(6 * d * c.cubic[i], M[i + 1] - M[i], 1e-12) << i;
        EXPECT_EQ(c.constant[i], y[i]);
    }
    // Value, slope and curvature agree across every inner knot, and each segment ends on its knot.
    for (int i = 0; i < 5; ++i) {
        const double d = x[i + 1] - x[i];
        EXPECT_NEAR(c.constant[i] + c.linear[i] * d + c.quadratic[i] * d * d + c.cubic[i] * d * d * d,
                    y[i + 1], 1e-12);
        if (i == 4)
            break;
        EXPECT_NEAR(c.linear[i] + 2 * c.quadratic[i] * d + 3 * c.cubic[i] * d * d, c.linear[i + 1], 1e-12)
            << i;
        EXPECT_NEAR(2 * c.quadratic[i] + 6 * c.cubic[i] * d, 2 * c.quadratic[i + 1], 1e-12) << i;
    }
}

TEST(ClosedCubicSpline, TooFewPointsWriteNothing) {
    const double x[] = {0, 1}, y[] = {1, 2};
    Coefficients c(2);
    EXPECT_EQ(ClosedCubicSpline(x, y, c.View(), 2), 0);
    EXPECT_EQ(c.cubic[0], 7);
    EXPECT_EQ(c.constant[0], 7);
}

HermitePath Path() {
    HermitePath h;
    const double P[][3] = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 3, -1}};
    const double T[][3] = {{1, 0, 0}, {0, 1, 1}, {1, -1, 0}, {2, 0, 1}};
    for (int k = 0; k < 4; ++k)
        h.AddKnot(QZ_Vector3D(P[k][0], P[k][1], P[k][2]), QZ_Vector3D(T[k][0], T[k][1], T[k][2]));
    return h;
}

TEST(HermitePath, MatchesScipyOnUnitKnotSpacing) {
    const HermitePath h = Path();
    struct Case {
        double t;
        std::array<double, 3> p;
    };
    // The range 0 .. 1 spans all three segments, so t = 0.1 is 0.3 into the first. There the first
    // tangent weighs 0.147 and the second knot 0.216, so x = 0.147 + 0.216 = 0.363. Beyond 1 the
    // last knot is returned.
    const Case cases[] = {{0.0, {0, 0, 0}},
                          {0.1, {0.363, 0.369, -0.063}},
                          {0.3333333333333333, {1, 2, 0}},
                          {0.5, {1.875, 1.75, 0.625}},
                          {0.8, {3.304, 1.56, 0.199999999999999}},
                          {1.0, {4, 3, -1}},
                          {1.5, {4, 3, -1}}};
    for (const Case& c : cases) {
        const QZ_Vector3D p = h.Evaluate(c.t);
        EXPECT_NEAR(p.x, c.p[0], 1e-12) << c.t;
        EXPECT_NEAR(p.y, c.p[1], 1e-12) << c.t;
        EXPECT_NEAR(p.z, c.p[2], 1e-12) << c.t;
    }
    HermitePath two;
    two.AddKnot(QZ_Vector3D(1.0, 2.0, 3.0), QZ_Vector3D(1.0, 0.0, 0.0));
    two.AddKnot(QZ_Vector3D(4.0, 5.0, 6.0), QZ_Vector3D(0.0, 1.0, 0.0));
    EXPECT_EQ(two.Evaluate(0).x, 1);
    EXPECT_EQ(two.Evaluate(1).z, 6);
    EXPECT_EQ(two.Evaluate(3).y, 5);
}

TEST(HermitePath, AdvanceToDistance) {
    const HermitePath h = Path();
    const QZ_Vector3D origin(0.0, 0.0, 0.0);
    double t = 0;
    QZ_Vector3D p;
    const double d = 2.0;
    h.AdvanceToDistance(p, &d, origin, &t);
    EXPECT_NEAR((p - origin).Length(), 2.0, 0.002);
    EXPECT_GT(t, 0);
    // The second knot is sqrt(5), about 2.24, from the origin, so distance 2 is crossed before t =
    // 1/3.
    EXPECT_LT(t, 1.0 / 3);

    // Out of reach: the walk stops at the end of the path.
    t = 0;
    const double far = 100;
    h.AdvanceToDistance(p, &far, origin, &t);
    EXPECT_GE(t, 1);
    EXPECT_EQ(p.x, 4);

    // A start already beyond the distance ends instead of halving for ever.
    t = 0.9;
    // At t = 0.9 the path is at x of about 3.55, well beyond 0.5; only the bound on t is checked,
    // not p.
    const double close = 0.5;
    h.AdvanceToDistance(p, &close, origin, &t);
    EXPECT_LE(t, 1.1);
}

} // namespace
