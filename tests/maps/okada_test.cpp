/*
 * Checks the displacement and displacement-gradient fields that a dislocation in an elastic
 * half-space produces, for a point source and for a rectangular fault. Both solvers fill twelve
 * numbers, entries 0 to 2 the displacements and 3 to 11 their derivatives, and return a status
 * that is 0 away from the singular places. The tests compare them with published numbers and a
 * closed form, then with properties the solution must have: derivatives that agree with
 * differences, a traction-free surface, far-field decay and continuity. The last tests pin the
 * special cases, such as points above the ground, near-vertical dips and points on an edge or its
 * extension.
 */
#include "maps/earth_model.h"

#include "core/math_constants.h"
#include "maps/deformation_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// 70 degrees in radians, 70 x pi / 180, since the solvers take the dip in radians.
constexpr double kDip70 = 1.2217304763960306;
constexpr double kVertical = kPi / 2.0;

using deformation_checks::ExpectGradientMatchesDifferences;
using deformation_checks::Kernel;
using deformation_checks::MaxAbs;
using deformation_checks::Traction;

// One source of each kind alone, so that a wrong term of one kind cannot hide behind another.
struct Source {
    // Used just in the failure messages, to tell which source was active.
    const char* name;
    // In the order of the solver's trailing arguments. Fault sources leave the fourth entry at
    // zero, because the rectangle takes three dislocation components and has no inflation.
    double amount[4];
};
const Source kPointSources[] = {{"strike-slip", {1, 0, 0, 0}},
                                {"dip-slip", {0, 1, 0, 0}},
                                {"tensile", {0, 0, 1, 0}},
                                {"inflation", {0, 0, 0, 1}}};
const Source kFaultSources[] = {
    {"strike-slip", {1, 0, 0, 0}}, {"dip-slip", {0, 1, 0, 0}}, {"opening", {0, 0, 1, 0}}};

// Shares one half-space model among the tests and wraps the two solvers as kernels of position
// alone, so that the gradient and traction checks can treat a point and a rectangle alike.
class Dislocation : public testing::Test {
protected:
    // lambda = mu: alpha = 2/3.
    QZ_Earth_EHS model{30e9, 30e9, 2700.0};
    // For an elastic medium alpha = (lambda + mu) / (lambda + 2 mu), here 60 / 90. It is passed
    // separately from the model, so it must change together with the moduli above: the traction
    // check uses model.lambda and model.mu, and a mismatch would leave a stress on the surface.
    const double alpha = 2.0 / 3.0;

    // The source is captured by value, so the kernel may outlive the argument, but it also holds
    // this and must not outlive the fixture. The solver's status is dropped, so a test that needs
    // it calls the model directly.
    Kernel Point(double depth, double dip, const Source& s) {
        return [this, depth, dip, s](double x, double y, double z, double out[12]) {
            model.PointSourceDeformation(alpha, x, y, z, 0.0, depth, dip, s.amount[0], s.amount[1],
                                         s.amount[2], s.amount[3], out);
        };
    }
    // The rectangle of the published check: al1 5, al2 7, aw1 4, aw2 6.
    Kernel Rectangle(double depth, double dip, const Source& s) {
        // Only three amounts are handed on; s.amount[3] would be ignored without notice, hence the
        // separate table of fault sources.
        return [this, depth, dip, s](double x, double y, double z, double out[12]) {
            model.RectangularFaultDeformation(alpha, x, y, z, 0.0, depth, dip, 5, 7, 4, 6, s.amount[0],
                                              s.amount[1], s.amount[2], out);
        };
    }
};

} // namespace

// The check values of Okada (1992): alpha 2/3, (10, 20, -30), depth 50, dip 70 degrees, all sources 1.
TEST_F(Dislocation, PointSourceMatchesThePublishedCheck) {
    double u[12];
    EXPECT_EQ(model.PointSourceDeformation(alpha, 10, 20, -30, 0, 50, kDip70, 1, 1, 1, 1, u), 0);
    // The tolerance is half a unit of the last published digit: the seventh digit of 2.989826e-5
    // counts 1e-11, which gives 5e-12. The derivatives below are ten times smaller and get 5e-13.
    EXPECT_NEAR(u[0], -2.989826e-5, 5e-12);
    EXPECT_NEAR(u[1], -6.383297e-5, 5e-12);
    EXPECT_NEAR(u[2], -2.291607e-5, 5e-12);
    EXPECT_NEAR(u[3], -1.270032e-6, 5e-13);
    EXPECT_NEAR(u[11], 2.599342e-6, 5e-13);
}

TEST_F(Dislocation, RectangleMatchesThePublishedCheck) {
    double u[12];
    EXPECT_EQ(model.RectangularFaultDeformation(alpha, 10, 20, -30, 0, 50, kDip70, 5, 7, 4, 6, 1, 1, 1, u),
              0);
    // Seven published digits: half a unit of the last.
    EXPECT_NEAR(u[0], -4.974700e-3, 5e-10);
    // This value has the exponent -2 where its neighbours have -3, so its last digit is worth ten
    // times more and the tolerance grows from 5e-10 to 5e-9.
    EXPECT_NEAR(u[1], -1.062192e-2, 5e-9);
    EXPECT_NEAR(u[2], -7.078414e-3, 5e-10);
    EXPECT_NEAR(u[3], -2.654402e-4, 5e-11);
    EXPECT_NEAR(u[11], 3.198701e-4, 5e-11);
}

// Okada's (1985) closed-form surface displacements, an independent set of expressions
// (tests/tools/halfspace_reference.py): x, y, depth, dip (degrees), al1, al2, aw1, aw2, disl1..3.
TEST_F(Dislocation, RectangleAtTheSurfaceMatchesTheClosedForm) {
    struct Case {
        double x, y, depth, dip, al1, al2, aw1, aw2, d1, d2, d3;
        double u[3];
    };
    // The first and last rows mix the three components, and the middle ones take each alone, which
    // tells a wrong sign or weight in a sum from a wrong single term.
    const Case cases[] = {
        {10, 20, 50, 70, 5, 7, 4, 6, 1, 1, 1, {-6.643636374e-04, -5.403454051e-04, -1.429335473e-03}},
        {-15, 8, 12, 30, 10, 10, 5, 5, 1, 0, 0, {3.363695856e-02, -1.565328081e-02, -3.688786362e-02}},
        {3, -9, 12, 30, 10, 10, 5, 5, 0, 1, 0, {-4.409585553e-04, 2.165578761e-02, -6.393604306e-03}},
        {25, 30, 20, 50, 8, 12, 6, 3, 0, 0, 1, {-1.144396873e-03, 1.216392483e-03, -4.481503621e-04}},
        {0.5, 4, 6, 80, 3, 3, 2, 4, 0.7, -0.4, 0.2, {-1.992064488e-02, 5.528797552e-02, 5.239934751e-02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << " " << c.y << ", dip " << c.dip);
        double u[12];
        EXPECT_EQ(model.RectangularFaultDeformation(alpha, c.x, c.y, 0.0, 0, c.depth, c.dip * kPi / 180.0,
                                                    c.al1, c.al2, c.aw1, c.aw2, c.d1, c.d2, c.d3, u),
                  0);
        // Each component is judged against the largest of the three, about 1.4e-11 in the first
        // case, so a small component is not held to a relative accuracy that cancellation would
        // deny it.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(u[i], c.u[i], 1e-8 * MaxAbs(c.u, 0, 3)) << i;
    }
}

// The solver computes the derivatives from their own expressions, so differences of the
// displacements test them without outside reference values. The vertical dip is included because
// it takes a separate branch.
TEST_F(Dislocation, EveryDerivativeMatchesCentralDifferences) {
    // Points around the sources, off the fault planes, for a dipping and a vertical source.
    const double points[][3] = {{10, 20, -30}, {-12, -7, -5}, {3, 9, -60}, {25, -15, -1.5}, {-6, 2, -44}};
    for (double dip : {kDip70, kVertical}) {
        for (const auto& p : points) {
            for (const Source& s : kPointSources) {
                SCOPED_TRACE(testing::Message() << "point " << s.name << " dip " << dip << " at " << p[0]
                                                << " " << p[1] << " " << p[2]);
                ExpectGradientMatchesDifferences(Point(50, dip, s), p[0], p[1], p[2], 1e-3, 1e-6);
            }
            for (const Source& s : kFaultSources) {
                SCOPED_TRACE(testing::Message() << "rectangle " << s.name << " dip " << dip << " at " << p[0]
                                                << " " << p[1] << " " << p[2]);
                ExpectGradientMatchesDifferences(Rectangle(20, dip, s), p[0], p[1], p[2], 1e-4, 1e-6);
            }
        }
    }
}

// No force acts on the ground from above, so the three traction components at z = 0 must vanish
// whatever the source. They are formed from the derivatives, and terms of order mu times strain
// have to cancel.
TEST_F(Dislocation, SurfaceIsFreeOfTraction) {
    const double points[][2] = {{10, 20}, {-12, -7}, {3, 0.5}, {40, -25}};
    // The middle dip, 0.4 radians, is about 23 degrees and adds a shallow plane to the two steep
    // ones.
    for (double dip : {kDip70, 0.4, kVertical}) {
        for (const auto& p : points) {
            double u[12], t[3];
            for (const Source& s : kPointSources) {
                Point(30, dip, s)(p[0], p[1], 0.0, u);
                Traction(u, model.lambda, model.mu, t);
                // Stress is a modulus times a derivative, so mu times the largest derivative is
                // the size of the terms that cancel. It turns 1e-10 into a relative bound; an
                // absolute one would depend on the moduli near 3e10.
                const double scale = model.mu * MaxAbs(u, 3, 12);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(t[i], 0.0, 1e-10 * scale)
                        << "point " << s.name << " dip " << dip << " at " << p[0] << " " << p[1] << " " << i;
            }
            for (const Source& s : kFaultSources) {
                Rectangle(20, dip, s)(p[0], p[1], 0.0, u);
                Traction(u, model.lambda, model.mu, t);
                const double scale = model.mu * MaxAbs(u, 3, 12);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(t[i], 0.0, 1e-10 * scale) << "rectangle " << s.name << " dip " << dip
                                                          << " at " << p[0] << " " << p[1] << " " << i;
            }
        }
    }
}

TEST_F(Dislocation, SmallSquareFarAwayActsAsAPointSource) {
    // Side 0.2 at depth 15, seen from tens of units away: disl L^2 is the point source's potency.
    const double side = 0.2;
    // Unit slip over the square gives 0.2 x 0.2 = 0.04, the amount the point source needs to stand
    // for the same fault.
    const double potency = side * side;
    const double points[][3] = {{40, 25, -10}, {-30, 45, 0}, {15, -50, -35}};
    for (double dip : {kDip70, kVertical}) {
        // Three kinds only: the point source's fourth amount, inflation, has no counterpart on the
        // rectangle and stays zero.
        for (int k = 0; k < 3; ++k) {
            for (const auto& p : points) {
                double disl[3] = {0, 0, 0};
                double pot[4] = {0, 0, 0, 0};
                disl[k] = 1.0;
                pot[k] = potency;
                double square[12], point[12];
                // Half a side in each direction centres the square on the point source, which
                // cancels the first-order difference. What remains is of order (side / distance)
                // squared, about (0.2 / 47)^2 = 2e-5 at the nearest point, within the 1e-4
                // allowed. An off-centre square would miss it.
                EXPECT_EQ(model.RectangularFaultDeformation(alpha, p[0], p[1], p[2], 0, 15, dip, side / 2,
                                                            side / 2, side / 2, side / 2, disl[0], disl[1],
                                                            disl[2], square),
                          0);
                EXPECT_EQ(model.PointSourceDeformation(alpha, p[0], p[1], p[2], 0, 15, dip, pot[0], pot[1],
                                                       pot[2], pot[3], point),
                          0);
                // Displacements and derivatives have different dimensions and decay rates, so each
                // group gets its own scale.
                const double du = MaxAbs(point, 0, 3);
                const double dg = MaxAbs(point, 3, 12);
                for (int i = 0; i < 12; ++i)
                    EXPECT_NEAR(square[i], point[i], 1e-4 * (i < 3 ? du : dg))
                        << "source " << k << " dip " << dip << " at " << p[0] << " " << p[1] << " " << p[2]
                        << " entry " << i;
            }
        }
    }
}

TEST_F(Dislocation, FarFieldFallsOffWithDistance) {
    // Doubling every distance quarters the displacements and divides the derivatives by eight.
    double near[12], far[12];
    EXPECT_EQ(model.RectangularFaultDeformation(alpha, 2000, 3000, -1000, 0, 2000, kDip70, 5, 7, 4, 6, 1, 1,
                                                1, near),
              0);
    // Position and depth double but the fault keeps its size, so the two fields are not exact
    // copies of each other and the comparison below allows one percent.
    EXPECT_EQ(model.RectangularFaultDeformation(alpha, 4000, 6000, -2000, 0, 4000, kDip70, 5, 7, 4, 6, 1, 1,
                                                1, far),
              0);
    for (int i = 0; i < 12; ++i) {
        // Displacements fall as one over the distance squared and derivatives as its cube: 2^2 = 4
        // and 2^3 = 8.
        const double ratio = i < 3 ? 4.0 : 8.0;
        EXPECT_NEAR(far[i] * ratio, near[i], 0.01 * MaxAbs(near, i < 3 ? 0 : 3, i < 3 ? 3 : 12)) << i;
    }
    // An exact quarter would give 0.25. The strict comparison also fails when both fields are
    // zero, a case the loop above would accept.
    EXPECT_LT(MaxAbs(far, 0, 3), 0.3 * MaxAbs(near, 0, 3));
}

// The results must be equal bit for bit, which needs the height replaced before it enters the
// arithmetic. Heights 0.5 and 3.0 show that the distance above the surface does not matter.
TEST_F(Dislocation, PointAboveTheSurfaceIsTakenOneMillimetreBelow) {
    double above[12], below[12];
    model.PointSourceDeformation(alpha, 10, 20, 0.5, 0, 50, kDip70, 1, 1, 1, 1, above);
    model.PointSourceDeformation(alpha, 10, 20, -0.001, 0, 50, kDip70, 1, 1, 1, 1, below);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(above[i], below[i]) << i;
    model.RectangularFaultDeformation(alpha, 10, 20, 3.0, 0, 50, kDip70, 5, 7, 4, 6, 1, 1, 1, above);
    model.RectangularFaultDeformation(alpha, 10, 20, -0.001, 0, 50, kDip70, 5, 7, 4, 6, 1, 1, 1, below);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(above[i], below[i]) << i;
}

TEST_F(Dislocation, NoSourceGivesZeroAndThePointOnTheSourceIsReported) {
    double u[12];
    EXPECT_EQ(model.PointSourceDeformation(alpha, 10, 20, -30, 0, 50, kDip70, 0, 0, 0, 0, u), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(u[i], 0.0) << i;
    EXPECT_EQ(model.RectangularFaultDeformation(alpha, 10, 20, -30, 0, 50, kDip70, 5, 7, 4, 6, 0, 0, 0, u),
              0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(u[i], 0.0) << i;
    // The earlier calls left zeros in u, so it is filled with another value to prove that the
    // failing call itself clears the output.
    for (double& v : u)
        v = 99.0;
    // The point (0, 0, -50) coincides with the source at depth 50, where the field is infinite.
    // The status is 1 and the output is zeros, so a caller has to read the status to tell this
    // from a zero field.
    EXPECT_EQ(model.PointSourceDeformation(alpha, 0, 0, -50, 0, 50, kDip70, 1, 1, 1, 1, u), 1);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(u[i], 0.0) << i;
}

TEST_F(Dislocation, NearlyVerticalDipIsTakenAsVertical) {
    // cos(dip) below 1e-6 takes the vertical branch of part B, whose terms are the limits of the
    // dipping ones: a dip just outside the threshold gives nearly the same field.
    double vertical[12], snapped[12], dipping[12];
    const double points[][3] = {{10, 20, -30}, {-3, -8, -2}};
    for (const auto& p : points) {
        model.RectangularFaultDeformation(alpha, p[0], p[1], p[2], 0, 20, kVertical, 5, 7, 4, 6, 1, 1, 1,
                                          vertical);
        // cos(dip) is about 5e-7 here, below the threshold, so the result must equal the vertical
        // one exactly and not just closely.
        model.RectangularFaultDeformation(alpha, p[0], p[1], p[2], 0, 20, kVertical - 5e-7, 5, 7, 4, 6, 1, 1,
                                          1, snapped);
        // cos(dip) is about 1e-4, a hundred times the threshold, so the dipping formulas run. They
        // divide by small powers of cos(dip), and agreement to 1e-3 shows that they still approach
        // the limit.
        model.RectangularFaultDeformation(alpha, p[0], p[1], p[2], 0, 20, kVertical - 1e-4, 5, 7, 4, 6, 1, 1,
                                          1, dipping);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(snapped[i], vertical[i]) << i;
            EXPECT_NEAR(dipping[i], vertical[i], 1e-3 * MaxAbs(vertical, i < 3 ? 0 : 3, i < 3 ? 3 : 12)) << i;
        }
        model.PointSourceDeformation(alpha, p[0], p[1], p[2], 0, 20, kVertical, 1, 1, 1, 1, vertical);
        model.PointSourceDeformation(alpha, p[0], p[1], p[2], 0, 20, kVertical - 5e-7, 1, 1, 1, 1, snapped);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(snapped[i], vertical[i]) << i;
    }
}

TEST_F(Dislocation, EdgeCountOfASurfaceBreakingVerticalFault) {
    // Depth 5 and aw2 5: the up-dip edge is the surface trace, from x = -4 to 4.
    struct Case {
        const char* where;
        double x, y, z;
        int edges;
    };
    // The plane is y = 0 from z = -8 to 0. The status is more than a flag: it is 2 on one edge and
    // 3 where two meet. The point at x = -6 lies on the line of the trace but beyond its end at
    // -4, so it must count as regular.
    const Case cases[] = {
        {"on the trace", 1, 0, 0, 2},
        {"on the end edge", 4, 0, -3, 2},
        {"at the corner of trace and end", 4, 0, 0, 3},
        {"beside the trace", 1, 0.5, 0, 0},
        {"on the trace's extension", -6, 0, 0, 0},
        {"far away", 300, 200, -100, 0},
    };
    for (const Case& c : cases) {
        double u[12];
        EXPECT_EQ(
            model.RectangularFaultDeformation(alpha, c.x, c.y, c.z, 0, 5, kVertical, 4, 4, 3, 5, 1, 1, 1, u),
            c.edges)
            << c.where;
        // The field is singular on an edge, so finite values are demanded only where the status is
        // zero.
        if (c.edges == 0) {
            for (int i = 0; i < 12; ++i)
                EXPECT_TRUE(std::isfinite(u[i])) << c.where << " entry " << i;
        }
    }
}

TEST_F(Dislocation, DisplacementIsContinuousBelowAFaultEnd) {
    // In the plane of the fault, on the vertical line through its end x = al2 and below its down-dip
    // edge, two corner terms have xi = 0, q = 0 and eta < 0.
    for (double dip : {kVertical, kDip70}) {
        const double depth = 10.0, z = -20.0;
        const double d = depth + z;
        // For the vertical dip this is zero up to rounding; for 70 degrees it is -10 x 0.364 =
        // -3.64. Measured up the dip, the point is then at d / sin(dip) = -10.64, below the lower
        // edge at -4, so eta is negative for both edges.
        const double y = d * std::cos(dip) / std::sin(dip); // q = 0
        const double x = 7.0;                               // al2
        double at[12];
        // The point is outside the rectangle, so the status must be 0 although some corner terms
        // are singular one by one.
        ASSERT_EQ(model.RectangularFaultDeformation(alpha, x, y, z, 0, depth, dip, 5, 7, 4, 6, 1, 1, 1, at),
                  0);
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(std::isfinite(at[i])) << i;
        // Offsets well above the rounding of R + eta (a difference of nearly equal numbers beside the
        // line); the mean of opposite neighbours has no first-order part.
        const double h = 1e-3;
        const double offsets[][2] = {{h, 0}, {0, h}, {h, h}, {h, -h}};
        for (const auto& o : offsets) {
            double plus[12], minus[12];
            model.RectangularFaultDeformation(alpha, x + o[0], y + o[1], z, 0, depth, dip, 5, 7, 4, 6, 1, 1,
                                              1, plus);
            model.RectangularFaultDeformation(alpha, x - o[0], y - o[1], z, 0, depth, dip, 5, 7, 4, 6, 1, 1,
                                              1, minus);
            // Only the displacements are compared. The slip ends at the edges, so they are
            // continuous here even for neighbours on opposite sides of the fault's plane.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(0.5 * (plus[i] + minus[i]), at[i], 1e-6 * MaxAbs(at, 0, 3))
                    << "dip " << dip << " offset " << o[0] << " " << o[1] << " entry " << i;
        }
    }
}

TEST_F(Dislocation, DisplacementIsContinuousOnTheExtensionOfAnEdge) {
    // Beyond the end of a fault, on the line of its upper edge, two corner terms have xi < 0, q = 0 and
    // eta = 0: at the surface for a surface-breaking fault, and at depth for a buried one (in the fault
    // plane at p = aw2, x = -al1 - 3).
    struct Case {
        const char* what;
        double depth, dip, al1, al2, aw1, aw2;
        double x, y, z;
    };
    const double sd = std::sin(kDip70), cd = std::cos(kDip70);
    // In the first row xi = -6 + 4 = -2 and -6 - 4 = -10, and the trace is at p = 5 = aw2. In the
    // last, y = 3 cd and z + depth = 3 sd give p = 3 (cd^2 + sd^2) = 3, again aw2.
    const Case cases[] = {
        {"surface-breaking vertical", 5, kVertical, 4, 4, 3, 5, -6, 0, 0},
        {"buried vertical", 10, kVertical, 5, 7, 4, 3, -8, 0, -7},
        {"buried dipping", 10, kDip70, 5, 7, 4, 3, -8, 3 * cd, 3 * sd - 10},
    };
    for (const Case& c : cases) {
        auto eval = [&](double x, double y, double z, double* out) {
            return model.RectangularFaultDeformation(alpha, x, y, z, 0, c.depth, c.dip, c.al1, c.al2, c.aw1,
                                                     c.aw2, 1, 1, 1, out);
        };
        double at[12];
        ASSERT_EQ(eval(c.x, c.y, c.z, at), 0) << c.what;
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(std::isfinite(at[i])) << c.what << " entry " << i;
        const double h = 1e-3;
        const double offsets[][3] = {{h, 0, 0}, {0, h, 0}, {h, h, 0}, {0, 0, h}};
        for (const auto& o : offsets) {
            // At the surface a vertical offset gives no opposite pair: z = +0.001 is taken as
            // -0.001, the same point as the lower neighbour, and the mean would keep its
            // first-order part.
            if (c.z == 0.0 && o[2] != 0.0)
                continue;
            double plus[12], minus[12];
            eval(c.x + o[0], c.y + o[1], c.z + o[2], plus);
            eval(c.x - o[0], c.y - o[1], c.z - o[2], minus);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(0.5 * (plus[i] + minus[i]), at[i], 1e-6 * MaxAbs(at, 0, 3))
                    << c.what << " offset " << o[0] << " " << o[1] << " " << o[2] << " entry " << i;
        }
    }
}
