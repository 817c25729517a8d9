/*
 * Checks the model of a transversely isotropic medium against separately computed eigenvalues and
 * against its own identities. Phase velocity is the base: its slope gives group velocity and group
 * angle, and the solvers run the other way, from a group angle back to the phase angle. Angles are
 * in radians from the symmetry axis, and phase velocities are limited to one quadrant. The
 * bracketing solver takes its input from the members targetGroupAngle and targetGroupVelocity,
 * which must be set before it is called.
 */
#include "tables/ti_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

QZ_VTI Medium(double vp0, double vs0, double eps, double delta, double gamma) {
    QZ_VTI m;
    m.params.Set(vp0, vs0, eps, delta, gamma);
    return m;
}

// tests/tools/ti_reference.py: eigenvalues of the Christoffel matrix of Vp0 3200, Vs0 1600,
// epsilon 0.1, delta 0.3, gamma 0.2 (t, qP, qSV, SH), then group velocity and angle of qP, qSV, SH
// from the slope of the phase velocity.
struct Reference {
    double t, p, sv, sh;
    // Rows for the axis and the plane of isotropy leave these at 0, which the group test takes as
    // the sign to skip them.
    double gp = 0, ap = 0, gsv = 0, asv = 0, gsh = 0, ash = 0;
};
const Reference kReference[] = {
    {0.0000000000, 3200.0000000000, 1600.0000000000, 1600.0000000000},
    {0.2617993878, 3259.0010120695, 1521.8746301370, 1621.2942340187, 3283.9614915106, 0.3851717542,
     1611.1858042869, -0.0727204965, 1628.9649915427, 0.3588836469},
    {0.5235987756, 3379.0346640514, 1376.2720440156, 1678.0941570722, 3409.6285765652, 0.6576603279,
     1455.7927745470, 0.1915496082, 1698.7696082022, 0.6797756465},
    {0.7853981634, 3476.9641347785, 1317.0878503213, 1752.7121840165, 3487.5120818009, 0.8631929740,
     1318.5447328658, 0.8324113653, 1776.8886665500, 0.9505468408},
    {1.0471975512, 3518.0718336953, 1399.7037447116, 1824.2806801586, 3518.4517544930, 1.0618932296,
     1487.5476711236, 1.3925767178, 1840.4012940292, 1.1796521496},
    {1.3089969390, 3514.4846675836, 1535.9712024628, 1874.9413342123, 3514.8573273619, 1.2944349317,
     1600.6598399958, 1.5942649384, 1879.9062541579, 1.3816909539},
    {1.5533430343, 3505.4758317347, 1599.6922829069, 1893.0631535778, 3505.4807819612, 1.5516624752,
     1600.0806011597, 1.5753746706, 1893.0866851118, 1.5583290692},
    {1.5707963250, 3505.4243680331, 1600.0000000000, 1893.1455305919},
};

// Group angles are compared as directions: the arctangent form gives an angle beyond 90 degrees
// less pi.
double DirectionDifference(double a, double b) {
    // remainder() gives the signed distance to the nearest multiple of pi. A model angle of
    // -1.5473 against the reference 1.5943 differs by -3.1416 and comes out as about 0.
    return std::remainder(a - b, std::numbers::pi);
}

TEST(TiModel, PhaseVelocitiesAreTheChristoffelEigenvalues) {
    const QZ_VTI m = Medium(3200, 1600, 0.1, 0.3, 0.2);
    for (const Reference& r : kReference) {
        SCOPED_TRACE(r.t);
        EXPECT_NEAR(m.PhaseVelocityP(r.t), r.p, 1e-7 * r.p);
        EXPECT_NEAR(m.PhaseVelocitySV(r.t), r.sv, 1e-7 * r.sv);
        EXPECT_NEAR(m.PhaseVelocitySH(r.t), r.sh, 1e-7 * r.sh);
    }
}

TEST(TiModel, GroupVelocitiesAndAnglesFollowTheSlope) {
    const QZ_VTI m = Medium(3200, 1600, 0.1, 0.3, 0.2);
    for (const Reference& r : kReference) {
        if (r.gp == 0)
            continue;
        SCOPED_TRACE(r.t);
        // The model differentiates with h = 0.001.
        EXPECT_NEAR(m.GroupVelocityP(r.t), r.gp, 1e-5 * r.gp);
        // The qSV curve bends more sharply than the others, falling from 1600 to 1317 at 45
        // degrees and rising again, so the fixed difference step costs it more accuracy.
        EXPECT_NEAR(m.GroupVelocitySV(r.t), r.gsv, 2e-4 * r.gsv);
        EXPECT_NEAR(m.GroupVelocitySH(r.t), r.gsh, 1e-6 * r.gsh);
        EXPECT_NEAR(DirectionDifference(m.GroupAngleP(r.t), r.ap), 0.0, 1e-5);
        EXPECT_NEAR(DirectionDifference(m.GroupAngleSV(r.t), r.asv), 0.0, 2e-3);
        EXPECT_NEAR(DirectionDifference(m.GroupAngleSH(r.t), r.ash), 0.0, 1e-6);
    }
}

TEST(TiModel, QuasiShearIsContinuousAtTheIsotropyPlane) {
    const QZ_VTI m = Medium(3200, 1600, 0.1, 0.3, 0.2);
    EXPECT_NEAR(m.PhaseVelocitySV(kTiHalfPi), 1600.0, 1e-6);
    EXPECT_NEAR(m.PhaseVelocitySV(kTiHalfPi - 1e-9), m.PhaseVelocitySV(kTiHalfPi), 1e-3);
}

TEST(TiModel, IsotropicMediumHasConstantVelocities) {
    const QZ_VTI m = Medium(3000, 1700, 0, 0, 0);
    for (double t : {0.0, 0.3, 0.9, 1.4, kTiHalfPi}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(m.PhaseVelocityP(t), 3000.0, 1e-9);
        EXPECT_NEAR(m.PhaseVelocitySV(t), 1700.0, 1e-9);
        EXPECT_NEAR(m.PhaseVelocitySH(t), 1700.0, 1e-9);
        // Without anisotropy the velocity has no slope, so the group direction equals the phase
        // direction.
        EXPECT_NEAR(m.GroupAngleP(t), t, 1e-9);
        EXPECT_NEAR(m.GroupAngleSV(t), t, 1e-9);
        EXPECT_NEAR(m.GroupAngleSH(t), t, 1e-9);
    }
}

TEST(TiModel, PhaseVelocityIsLimitedToTheQuadrant) {
    const QZ_VTI m = Medium(3200, 1600, 0.1, 0.3, 0.2);
    EXPECT_DOUBLE_EQ(m.PhaseVelocityP(-0.1), m.PhaseVelocityP(0.0));
    EXPECT_DOUBLE_EQ(m.PhaseVelocityP(2.0), m.PhaseVelocityP(kTiHalfPi));
    EXPECT_NEAR(m.PhaseVelocityP(kTiHalfPi), 3200.0 * std::sqrt(1.2), 1e-6);
}

TEST(TiModel, StiffnessesOfTheParameters) {
    ThomsenParams p;
    p.Set(3200, 1600, 0.1, 0.3);
    // The factor 4 is (Vp0 / Vs0)^2.
    EXPECT_NEAR(p.sigma, 4.0 * (0.1 - 0.3), 1e-12);
    EXPECT_DOUBLE_EQ(p.C11(), 3200.0 * 3200.0 * 1.2);
    const double c33 = 3200.0 * 3200.0, c44 = 1600.0 * 1600.0;
    // Stiffnesses are per unit density, that is squared velocities, and 0.6 is 2 * delta.
    EXPECT_NEAR(p.C13(), std::sqrt(0.6 * c33 * (c33 - c44) + (c33 - c44) * (c33 - c44)) - c44, 1e-6);
    p.Set(3200, 1600, 0, 0);
    // With delta 0 the root is just c33 - c44, which leaves c33 - 2 * c44 = 10240000 - 5120000 =
    // 5120000.
    EXPECT_DOUBLE_EQ(p.C13(), c33 - 2.0 * c44);
}

TEST(TiModel, PhaseAngleFromGroupInvertsTheGroupAngle) {
    const QZ_VTI m = Medium(3200, 1600, 0.1, 0.3, 0.2);
    for (double t : {0.2, 0.6, 1.0, 1.3}) {
        SCOPED_TRACE(t);
        const double g = m.GroupAngleP(t);
        // The arguments are the group angle sought, the start, the tolerance and the step limit;
        // the group angle itself serves as the start.
        EXPECT_NEAR(m.PhaseAngleFromGroupP(g, g, 1e-10, 50), t, 1e-7);
        const double h = m.GroupAngleSH(t);
        EXPECT_NEAR(m.PhaseAngleFromGroupSH(h, h, 1e-10, 50), t, 1e-7);
        EXPECT_NEAR(m.GroupVelocityAtGroupAngleP(g), m.GroupVelocityP(t), 1e-3);
    }
    // Already within tol: the start comes back at once.
    const QZ_VTI iso = Medium(3000, 1500, 0, 0, 0);
    EXPECT_DOUBLE_EQ(iso.PhaseAngleFromGroupP(0.7, 0.7, 1e-8, 50), 0.7);
    // No steps: the start value.
    EXPECT_DOUBLE_EQ(m.PhaseAngleFromGroupP(0.9, 0.4, 1e-8, 0), 0.4);
}

TEST(TiModel, ScanAndBracketedSolutionsAgreeWithNewton) {
    QZ_VTI m = Medium(3200, 1600, 0.1, 0.3, 0.2);
    const double t = 0.8;
    const double g = m.GroupAngleP(t);
    // A scan is only as fine as its sampled angles, so the tolerance is 0.5 m/s, far wider than
    // for the iterative solutions.
    EXPECT_NEAR(m.GroupVelocityPByScan(g, 3600), m.GroupVelocityP(t), 0.5);

    m.targetGroupAngle = g;
    m.targetGroupVelocity = m.GroupVelocityP(t);
    double a, b, fa, fb;
    ASSERT_TRUE(m.BracketPhaseAngleP(a, b, fa, fb));
    // A product of zero is allowed, since one end may already be the root.
    EXPECT_LE(fa * fb, 0.0);
    double solved = 0, v = 0;
    EXPECT_TRUE(m.SolvePhaseAngleP(solved, v, 1e-10, 100));
    EXPECT_NEAR(solved, t, 1e-6);
    EXPECT_NEAR(v, m.PhaseVelocityP(t), 1e-3);
    EXPECT_GT(m.iterationCount, 0);

    // Along the plane of isotropy the answer is direct.
    m.targetGroupAngle = kTiHalfPi;
    // The target velocity is still that of t = 0.8 here; at this angle it does not enter the
    // answer.
    EXPECT_TRUE(m.SolvePhaseAngleP(solved, v, 1e-10, 100));
    EXPECT_DOUBLE_EQ(solved, kTiHalfPi);
    EXPECT_NEAR(v, 3200.0 * std::sqrt(1.2), 1e-9);

    // A target far from every group velocity is refused.
    m.targetGroupAngle = g;
    m.targetGroupVelocity = 100.0;
    // The angle had to be put back first, or the direct answer for the plane would hide the
    // refusal. After false, solved and v must not be taken as a solution.
    EXPECT_FALSE(m.SolvePhaseAngleP(solved, v, 1e-10, 100));
}

TEST(TiModel, BrentEndsAndSignlessBrackets) {
    QZ_VTI m = Medium(3200, 1600, 0.1, 0.3, 0.2);
    // The third and fourth arguments are the function values at the two ends. An end whose value
    // is within the tolerance of 1e-9 is returned at once.
    EXPECT_DOUBLE_EQ(m.BrentPhaseAngleP(0.1, 0.5, 1e-12, 0.3, 1e-9, 50), 0.1);
    EXPECT_DOUBLE_EQ(m.BrentPhaseAngleP(0.1, 0.5, 0.3, -1e-12, 1e-9, 50), 0.5);
    // Both values are positive, so no root is enclosed and the midpoint (0.1 + 0.5) / 2 comes
    // back. The returned angle alone does not tell this from a root, so the signs have to be
    // checked beforehand.
    EXPECT_DOUBLE_EQ(m.BrentPhaseAngleP(0.1, 0.5, 0.3, 0.2, 1e-9, 50), 0.3);
}

TEST(TiModel, Misfits) {
    const QZ_VTI m = Medium(3200, 1600, 0.1, 0.3, 0.2);
    const double angles[] = {0.1, 0.5, 1.0};
    const double measured[] = {3250.0, 3300.0, 3550.0};
    double expectP = 0;
    for (int i = 0; i < 3; ++i)
        expectP += std::pow(m.PhaseVelocityP(angles[i]) - measured[i], 2) / 3.0;
    EXPECT_NEAR(m.MisfitPhaseP(angles, measured, nullptr, 3), expectP, 1e-9);
    EXPECT_DOUBLE_EQ(m.MisfitP(2, angles, measured, nullptr, 3),
                     m.MisfitPhaseP(angles, measured, nullptr, 3));
    EXPECT_DOUBLE_EQ(m.MisfitP(1, angles, measured, nullptr, 3),
                     m.MisfitGroupP(angles, measured, nullptr, 3));

    const double twos[] = {2, 2, 2};
    // Weights are divided by their sum, so a common factor of 2 cancels.
    EXPECT_NEAR(m.MisfitGroupP(angles, measured, twos, 3), m.MisfitGroupP(angles, measured, nullptr, 3),
                1e-9);
    EXPECT_NEAR(m.MisfitSH(1, angles, measured, twos, 3), m.MisfitSH(1, angles, measured, nullptr, 3), 1e-9);

    const double weighted[] = {1, 0, 3};
    const double r0 = m.PhaseVelocitySH(angles[0]) - measured[0];
    const double r2 = m.PhaseVelocitySH(angles[2]) - measured[2];
    // Weight 0 removes the middle sample, and the divisor is 1 + 0 + 3 = 4, not the sample count.
    EXPECT_NEAR(m.MisfitPhaseSH(angles, measured, weighted, 3), (r0 * r0 + 3 * r2 * r2) / 4.0, 1e-9);

    // Nothing weighted: no misfit rather than a division by zero.
    const double zeros[] = {0, 0, 0};
    EXPECT_EQ(m.MisfitGroupP(angles, measured, zeros, 3), QZ_VTI::kNoMisfit);
    EXPECT_EQ(m.MisfitPhaseSH(angles, measured, nullptr, 0), QZ_VTI::kNoMisfit);
}

} // namespace
