/*
 * Checks fault geometry and stress routines in two ways: against tables of reference numbers, and
 * against identities that must hold whatever the table says. The receiver fault tests pass their
 * inputs through one wrapper that gathers the outputs into a tensor, then rebuild the fault's
 * normal and slip vectors to test that tensor independently. Axes are north, east and down, and
 * tension is positive. The QZ_Earth_EHS calls take angles in degrees, while the dislocation
 * routine takes its dip in radians.
 */
#include "maps/earth_model.h"

#include "core/math_constants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDeg = kPi / 180.0;

struct Vec {
    double v[3];
};

double Dot(const Vec& a, const Vec& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

// Aki and Richards' normal and slip vectors, north-east-down.
void FaultVectors(double strike, double dip, double rake, Vec& n, Vec& s) {
    // Both results are unit vectors at right angles. Strike 0, dip 90, rake 0 gives a normal of
    // (0, 1, 0), due east, and a slip of (1, 0, 0), due north.
    const double f = strike * kDeg, d = dip * kDeg, l = rake * kDeg;
    n = {{-std::sin(d) * std::sin(f), std::sin(d) * std::cos(f), -std::cos(d)}};
    s = {{std::cos(l) * std::cos(f) + std::cos(d) * std::sin(l) * std::sin(f),
          std::cos(l) * std::sin(f) - std::cos(d) * std::sin(l) * std::cos(f), -std::sin(l) * std::sin(d)}};
}

// Axis 1 is north, 2 east and 3 down, the order FaultVectors uses, so the two can be combined
// without reordering.
struct Tensor {
    double cfs, t11, t22, t33, t12, t23, t13;
    // Only six components are stored; the lower triangle is read from t12, t23 and t13 by
    // symmetry. Applied to a unit normal, this gives the traction on that plane.
    Vec Apply(const Vec& a) const {
        return {{t11 * a.v[0] + t12 * a.v[1] + t13 * a.v[2], t12 * a.v[0] + t22 * a.v[1] + t23 * a.v[2],
                 t13 * a.v[0] + t23 * a.v[1] + t33 * a.v[2]}};
    }
};

Tensor Receiver(double s1, double s2, double s3, double strike, double dip, double rake, double p,
                double mu) {
    Tensor t{};
    // The outputs go diagonal first, then 12, 23, 13. They are all plain double pointers, so the
    // compiler would not notice two of them swapped.
    QZ_Earth_EHS::StressFromReceiverFault(s1, s2, s3, strike, dip, rake, p, mu, &t.cfs, &t.t11, &t.t22,
                                          &t.t33, &t.t12, &t.t23, &t.t13);
    return t;
}

} // namespace

// ---- LocalOffset ----

TEST(LocalOffset, MatchesGeodOnTheSphere) {
    // PROJ geod +a=6371 +es=0 (tests/tools/halfspace_reference.py): lat1, lon1, lat2, lon2, north, east.
    struct Case {
        double lat1, lon1, lat2, lon2, north, east;
    };
    // The offsets are the great-circle distance split by the azimuth at the first point, not
    // differences of latitude and longitude. From (45, 0) to (45, 90) the arc is 60 degrees,
    // 6671.7 long, and it leaves towards the north-east, so north is 3851.9 although both
    // latitudes are equal.
    const Case cases[] = {
        {0, 0, 0, 1, 0.000000000, 111.195000000},
        {0, 0, 1, 0, 111.195000000, 0.000000000},
        {0, 0, 0, -1, 0.000000000, -111.195000000},
        {10, -179, 12, 179, 223.092829381, -217.572655365},
        {10, 179, 9, -179, -110.550964619, 219.661548674},
        {35.5, 139.2, 36.1, 140.0, 67.009539502, 71.875760203},
        {-33, -70, -34, -71.5, -112.189926868, -138.279704940},
        {60, 10, 59.5, 10.8, -55.325224768, 45.148253403},
        {45, 0, 45, 90, 3851.905481551, 5447.416972989},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes an output that was never written fail the cases that expect 0.
        double north = -1, east = -1;
        QZ_Earth_EHS::LocalOffset(6371.0, c.lat1, c.lon1, c.lat2, c.lon2, &north, &east);
        // The tolerance is in the radius's unit: with 6371 km it is one metre.
        EXPECT_NEAR(north, c.north, 1e-3) << c.lat1 << " " << c.lon1 << " -> " << c.lat2 << " " << c.lon2;
        EXPECT_NEAR(east, c.east, 1e-3) << c.lat1 << " " << c.lon1 << " -> " << c.lat2 << " " << c.lon2;
    }
}

TEST(LocalOffset, SamePointAndThePole) {
    double north = -1, east = -1;
    QZ_Earth_EHS::LocalOffset(6371.0, 35.2, -120.4, 35.2, -120.4, &north, &east);
    EXPECT_NEAR(north, 0.0, 1e-9);
    EXPECT_NEAR(east, 0.0, 1e-9);
    // From the north pole every direction is taken as north: the whole distance is reported there.
    QZ_Earth_EHS::LocalOffset(6371.0, 90, 0, 80, 45, &north, &east);
    EXPECT_NEAR(north, 6371.0 * 10 * kDeg, 1e-9);
    EXPECT_EQ(east, 0.0);
    // Across the date line 179 lies west of -179.
    QZ_Earth_EHS::LocalOffset(6371.0, 0, -179, 0, 179, &north, &east);
    // The raw longitude difference is +358 degrees and has to be taken the short way round, as -2.
    EXPECT_NEAR(east, -2 * 111.195, 1e-3);
    QZ_Earth_EHS::LocalOffset(6371.0, 0, 179, 0, -179, &north, &east);
    EXPECT_NEAR(east, 2 * 111.195, 1e-3);
}

// ---- MechanismProduct ----

TEST(MechanismProduct, SameOppositeAndGeneralMechanisms) {
    // The expected values equal the dot product of the two normals times that of the two slips.
    // For 30/60/90 against 50/40/120 that is 0.9061 x 0.8793 = 0.7967.
    EXPECT_NEAR(QZ_Earth_EHS::MechanismProduct(30, 60, 90, 30, 60, 90), 1.0, 1e-15);
    EXPECT_NEAR(QZ_Earth_EHS::MechanismProduct(211, 47, -33, 211, 47, -33), 1.0, 1e-15);
    // Adding 180 degrees to the rake reverses the slip and keeps the normal, so the product
    // changes sign.
    EXPECT_NEAR(QZ_Earth_EHS::MechanismProduct(30, 60, 90, 30, 60, 270), -1.0, 1e-15);
    EXPECT_NEAR(QZ_Earth_EHS::MechanismProduct(0, 90, 0, 0, 90, 180), -1.0, 1e-15);
    // numpy with Aki and Richards' vectors (tests/tools/halfspace_reference.py).
    EXPECT_NEAR(QZ_Earth_EHS::MechanismProduct(30, 60, 90, 50, 40, 120), 0.796750943318, 1e-11);
    // Both dot products are negative here, about -0.2263 and -0.0550, so the result is small but
    // positive.
    EXPECT_NEAR(QZ_Earth_EHS::MechanismProduct(210, 35, -75, 10, 70, 20), 0.012441671841, 1e-11);
}

// ---- StressFromReceiverFault ----

TEST(StressFromReceiverFault, MatchesTheNumericalCoulombOptimum) {
    // The principal axes turned in the plane of normal and slip to the largest Coulomb stress on the
    // fault, found numerically (tests/tools/halfspace_reference.py).
    struct Case {
        double s1, s2, s3, strike, dip, rake, p, mu;
        double cfs, t11, t22, t33, t12, t23, t13;
    };
    // The optimum uses the largest and smallest stress, whatever argument they arrive in: half
    // their difference times sqrt(1 + mu^2), plus mu times (their mean + p). The first row gives
    // 45 x 1.16619 + 0.6 x (-55) = 19.4786. In the third row the extremes are s1 and s2, and
    // without friction the result is (20 + 40) / 2 = 30.
    const Case cases[] = {
        {-100, -50, -10, 30, 60, 90, 0, 0.6, 19.478567054, -56.710331271, -70.130993812, -33.158674917,
         11.622634697, -34.072971531, 19.672039286},
        {-30, -80, -50, 120, 45, -60, 5, 0.4, 6.925824036, -34.907670515, -51.775815573, -73.316513912,
         6.942536012, -7.145404309, 12.784698485},
        {20, -40, 5, 200, 80, 10, -3, 0.0, 30.000000000, -28.746188590, 7.855425365, 5.890763225,
         23.206605450, 3.152948523, 1.623668787},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "stresses " << c.s1 << " " << c.s2 << " " << c.s3 << " mu " << c.mu);
        const Tensor t = Receiver(c.s1, c.s2, c.s3, c.strike, c.dip, c.rake, c.p, c.mu);
        EXPECT_NEAR(t.cfs, c.cfs, 1e-8);
        EXPECT_NEAR(t.t11, c.t11, 1e-6);
        EXPECT_NEAR(t.t22, c.t22, 1e-6);
        EXPECT_NEAR(t.t33, c.t33, 1e-6);
        EXPECT_NEAR(t.t12, c.t12, 1e-6);
        EXPECT_NEAR(t.t23, c.t23, 1e-6);
        EXPECT_NEAR(t.t13, c.t13, 1e-6);
        // Turning the principal axes cannot change the trace, so this holds for any orientation.
        EXPECT_NEAR(t.t11 + t.t22 + t.t33, c.s1 + c.s2 + c.s3, 1e-10);
        // The traction on the fault itself reaches the largest Coulomb stress.
        Vec n, s;
        FaultVectors(c.strike, c.dip, c.rake, n, s);
        const Vec traction = t.Apply(n);
        // Shear along the slip plus friction times the normal stress raised by p: this ties cfs to
        // the tensor without using the table.
        EXPECT_NEAR(Dot(traction, s) + c.mu * (Dot(traction, n) + c.p), t.cfs, 1e-10);
    }
}

TEST(StressFromReceiverFault, WithoutFrictionSigma1BisectsNormalAndSlip) {
    const Tensor t = Receiver(20, -40, 5, 200, 80, 10, -3, 0.0);
    Vec n, s;
    FaultVectors(200, 80, 10, n, s);
    // Normal and slip are perpendicular unit vectors, so their sum has length sqrt(2).
    const Vec e1 = {{(n.v[0] + s.v[0]) / std::sqrt(2.0), (n.v[1] + s.v[1]) / std::sqrt(2.0),
                     (n.v[2] + s.v[2]) / std::sqrt(2.0)}};
    const Vec te = t.Apply(e1);
    // e1 must be an eigenvector whose eigenvalue is the largest stress, 20. Friction would turn
    // the axis away from this bisector.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(te.v[i], 20.0 * e1.v[i], 1e-10) << i;
}

TEST(StressFromReceiverFault, ZeroAndEqualStressesStopEarly) {
    Tensor t = Receiver(0, 0, 0, 30, 60, 90, 5, 0.6);
    // Zero stresses give 0 even though p is 5; the general formula would give 0.6 x 5 = 3.
    EXPECT_EQ(t.cfs, 0.0);
    EXPECT_EQ(t.t11, 0.0);
    EXPECT_EQ(t.t13, 0.0);
    t = Receiver(-20, -20, -20, 30, 60, 90, 5, 0.6);
    // Equal stresses leave no shear, so only the friction term remains: 0.6 x (-15) = -9. The
    // tensor components read as 0, not as -20 on the diagonal.
    EXPECT_NEAR(t.cfs, 0.6 * (-20 + 5), 1e-12);
    EXPECT_EQ(t.t11, 0.0);
    EXPECT_EQ(t.t22, 0.0);
    EXPECT_EQ(t.t33, 0.0);
    EXPECT_EQ(t.t12, 0.0);
    EXPECT_EQ(t.t23, 0.0);
    EXPECT_EQ(t.t13, 0.0);
}

// ---- DipSlipDislocation2D ----

TEST(DipSlipDislocation2D, SurfaceDisplacementsMatchTheClosedForm) {
    // C atan(zeta) + (S - zeta C)/(1 + zeta^2) and -(S atan(zeta) + (C + zeta S)/(1 + zeta^2)) with
    // zeta = (x - x0)/h (tests/tools/halfspace_reference.py): x0, h, x, dip, first, second.
    const double cases[][6] = {
        {0, 5, 3, 30, 0.453594044, -1.127581371},
        {2, 4, -6, 60, -0.180369278, 1.205229077},
        {-1, 3, 10, 75, 0.338812473, -1.523207807},
    };
    // In the first row zeta = 3/5 = 0.6, so the first displacement is 0.8660 x 0.5404 + (0.5 -
    // 0.5196) / 1.36 = 0.4536.
    for (const auto& c : cases) {
        double stress[3], disp[3];
        DipSlipDislocation2D(c[0], c[1], c[2], 0.0, c[3] * kDeg, 0.0, stress, disp);
        EXPECT_NEAR(disp[0], c[4], 1e-8) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
        EXPECT_NEAR(disp[1], c[5], 1e-8) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
        // The table has no reference for the stresses, so they are only required to be finite.
        for (double v : stress)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(DipSlipDislocation2D, DipBeyondTheVerticalIsTheMirrorImage) {
    const double points[][4] = {{0, 5, 3, 0}, {1.5, 4, -2, 2.5}, {-2, 3, 6, 7}};
    for (const auto& p : points) {
        double s60[3], d60[3], s120[3], d120[3];
        // Mirroring negates x0 and x and turns a dip of 60 into 180 - 60 = 120. Only the first
        // displacement changes sign; the stresses are expected to agree, sign included.
        DipSlipDislocation2D(-p[0], p[1], -p[2], p[3], 60 * kDeg, 0.0, s60, d60);
        DipSlipDislocation2D(p[0], p[1], p[2], p[3], 120 * kDeg, 0.0, s120, d120);
        EXPECT_NEAR(d120[0], -d60[0], 1e-12);
        EXPECT_NEAR(d120[1], d60[1], 1e-12);
        EXPECT_NEAR(d120[2], d60[2], 1e-12);
        // The bound is absolute for small stresses and relative for large ones.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(s120[i], s60[i], 1e-12 * (1 + std::fabs(s60[i])));
    }
}

TEST(DipSlipDislocation2D, AboveTheTipThereIsNoArctangentPart) {
    const double x0 = 2, h = 5, z = 1.5, dip = 40 * kDeg;
    double stress[3], disp[3];
    DipSlipDislocation2D(x0, h, x0, z, dip, 0.0, stress, disp);
    // len is the distance along the dip from the surface down to depth h, and xi is its horizontal
    // reach.
    const double len = h / std::sin(dip);
    const double xi = h / std::tan(dip);
    const double r1 = (z - h) * (z - h);
    // len - xi cos(dip) reduces to h sin(dip), so the expected value is h^2 sin(dip) / r1 = 25 x
    // 0.6428 / 12.25, about 1.312.
    EXPECT_NEAR(disp[0], (len - xi * std::cos(dip)) * len * std::sin(dip) / r1, 1e-12);
    EXPECT_NEAR(disp[1], -len * xi * std::sin(dip) * std::sin(dip) / r1, 1e-12);
    EXPECT_NEAR(disp[2], 1.0 / len, 1e-12);
}
