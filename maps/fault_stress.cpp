// Fault orientation and stress utilities of the half-space, and the plane-strain dip-slip dislocation.

#include "maps/earth_model.h"

#include "core/math_constants.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kHalfPi = kPi / 2.0;

struct Vec3 {
    double v[3];
};

double Dot(const Vec3& a, const Vec3& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
             a.v[0] * b.v[1] - a.v[1] * b.v[0]}};
}

// Normal and slip vectors of a fault (degrees) in the north-east-down frame.
void FaultVectors(double strike, double dip, double rake, Vec3& normal, Vec3& slip) {
    const double phi = strike * kDegToRad;
    const double delta = dip * kDegToRad;
    const double lambda = rake * kDegToRad;
    // A unit normal pointing up out of the fault into the block above it: strike 0, dip 30 gives
    // (0, 0.5, -0.87), east and up, because the third axis is down.
    normal = {{-std::sin(delta) * std::sin(phi), std::sin(delta) * std::cos(phi), -std::cos(delta)}};
    const Vec3 along = {{std::cos(phi), std::sin(phi), 0.0}};
    const Vec3 down = {{-std::cos(delta) * std::sin(phi), std::cos(delta) * std::cos(phi), std::sin(delta)}};
    // Rake turns the slip from the strike direction toward up-dip, hence the minus sign: strike 0,
    // dip 30, rake 90 gives (0, -0.87, -0.5). The slip stays a unit vector at right angles to the
    // normal, which StressFromReceiverFault relies on.
    for (int i = 0; i < 3; ++i)
        slip.v[i] = std::cos(lambda) * along.v[i] - std::sin(lambda) * down.v[i];
}

// The largest Coulomb stress on the Mohr circle of principal stresses a and b.
double MohrCoulomb(double a, double b, double p, double friction) {
    // Shear plus friction times (normal stress + p) peaks at radius * sqrt(1 + friction^2) above
    // the value at the circle's centre. For a = 10, b = -30, p = 0 and friction 0.75: 20 * 1.25 -
    // 7.5 = 17.5.
    return 0.5 * std::fabs(a - b) * std::sqrt(1.0 + friction * friction) + friction * (0.5 * (a + b) + p);
}

} // namespace

// Solves the spherical triangle of the pole and the two points: the law of cosines gives the arc
// between them, a half-angle formula the azimuth at point 1, and the arc length is then split into
// north and east.
void QZ_Earth_EHS::LocalOffset(double radius, double lat1, double lon1, double lat2, double lon2,
                               double* north, double* east) {
    double l1 = lon1 * kDegToRad;
    double l2 = lon2 * kDegToRad;
    if (l1 < 0.0)
        l1 += 2.0 * kPi;
    if (l2 < 0.0)
        l2 += 2.0 * kPi;
    const double c1 = kHalfPi - lat1 * kDegToRad;
    const double c2 = kHalfPi - lat2 * kDegToRad;
    // sigma +1: point 2 lies east of point 1.
    double b, sigma;
    if (l1 < l2) {
        b = l2 - l1;
        sigma = 1.0;
        // The shorter way crosses the zero meridian, so the direction flips: from longitude 10 to
        // 350, b drops from 340 to 20 degrees and point 2 lies west.
        if (b > kPi) {
            b = 2.0 * kPi - b;
            sigma = -1.0;
        }
    } else {
        b = l1 - l2;
        sigma = -1.0;
        if (b > kPi) {
            b = 2.0 * kPi - b;
            sigma = 1.0;
        }
    }
    // Rounding can carry the cosine just past 1 for nearly coincident points, and acos would then
    // return NaN.
    const double cosDelta =
        std::clamp(std::cos(c1) * std::cos(c2) + std::sin(c1) * std::sin(c2) * std::cos(b), -1.0, 1.0);
    const double delta = std::acos(cosDelta);
    const double distance = radius * delta;
    double azimuth = 0.0;
    // Coincident points or a point at the north pole leave no usable triangle and could divide by
    // zero; the azimuth stays 0, so the whole distance goes into north.
    if (delta * c1 * c2 != 0.0) {
        // Half-angle formula of the spherical triangle pole - point 1 - point 2; rounding may carry a
        // side just past the half perimeter.
        const double s = (delta + c1 + c2) / 2.0;
        const double t =
            std::min(1.0, std::sqrt(std::sin(s - std::min(delta, s)) * std::sin(s - std::min(c1, s)) /
                                    (std::sin(delta) * std::sin(c1))));
        azimuth = 2.0 * std::asin(t);
        if (sigma < 0.0)
            azimuth = 2.0 * kPi - azimuth;
    }
    *north = distance * std::cos(azimuth);
    *east = distance * std::sin(azimuth);
}

double QZ_Earth_EHS::MechanismProduct(double strike1, double dip1, double rake1, double strike2, double dip2,
                                      double rake2) {
    Vec3 nA, sA, nB, sB;
    FaultVectors(strike1, dip1, rake1, nA, sA);
    FaultVectors(strike2, dip2, rake2, nB, sB);
    // Both factors are products of unit vectors, so identical mechanisms give 1 and reversing the
    // slip of one gives -1.
    return Dot(nA, nB) * Dot(sA, sB);
}

void QZ_Earth_EHS::StressFromReceiverFault(double s1, double s2, double s3, double strike, double dip,
                                           double rake, double p, double friction, double* cfs, double* t11,
                                           double* t22, double* t33, double* t12, double* t23, double* t13) {
    *cfs = *t11 = *t22 = *t33 = *t12 = *t23 = *t13 = 0.0;
    if (s1 == 0.0 && s2 == 0.0 && s3 == 0.0)
        return;
    const double c23 = MohrCoulomb(s2, s3, p, friction);
    const double c31 = MohrCoulomb(s3, s1, p, friction);
    const double c12 = MohrCoulomb(s1, s2, p, friction);
    *cfs = std::max({c23, c31, c12});
    // With equal stresses each circle shrinks to a point and no direction is preferred, so the
    // tensor stays 0.
    if (s1 == s2 && s2 == s3)
        return;
    double a, b, third;
    // The exact comparison works because cfs is a copy of one of the three values. The Coulomb
    // maximum rises with the larger stress and falls with the smaller, so the chosen circle spans
    // the extremes and third is the intermediate stress.
    if (c23 == *cfs) {
        a = s2, b = s3, third = s1;
    } else if (c31 == *cfs) {
        a = s3, b = s1, third = s2;
    } else {
        a = s1, b = s2, third = s3;
    }
    const double sigma1 = std::max(a, b);
    const double sigma3 = std::min(a, b);
    const double sigma2 = third;
    // The optimal plane lies at theta from the sigma1 axis, tan 2 theta = 1 / friction.
    const double theta = 0.5 * std::atan2(1.0, friction);
    Vec3 n, s;
    FaultVectors(strike, dip, rake, n, s);
    Vec3 e1, e3;
    // The sigma1 axis is the normal turned by theta toward the slip, so the shear along the slip
    // is (sigma1 - sigma3) / 2 * sin 2 theta. For friction 0.75, sin and cos of 2 theta are 0.8
    // and 0.6, and 0.8 + 0.75 * 0.6 = 1.25 matches the factor in MohrCoulomb.
    for (int i = 0; i < 3; ++i) {
        e1.v[i] = std::cos(theta) * n.v[i] + std::sin(theta) * s.v[i];
        e3.v[i] = std::sin(theta) * n.v[i] - std::cos(theta) * s.v[i];
    }
    const Vec3 e2 = Cross(s, n);
    auto component = [&](int i, int j) {
        return sigma1 * e1.v[i] * e1.v[j] + sigma3 * e3.v[i] * e3.v[j] + sigma2 * e2.v[i] * e2.v[j];
    };
    *t11 = component(0, 0);
    *t22 = component(1, 1);
    *t33 = component(2, 2);
    *t12 = component(0, 1);
    *t23 = component(1, 2);
    *t13 = component(0, 2);
}

void DipSlipDislocation2D(double x0, double h, double x, double z, double dip, double /*extra*/,
                          double stress[3], double disp[3]) {
    // A fault dipping the other way is the mirror image of one at pi - dip.
    const bool mirrored = dip > kHalfPi;
    // Flipping x and x0 together keeps their separation but reverses its sign, so the formulas
    // below see only dips up to pi/2.
    if (mirrored) {
        x = -x;
        x0 = -x0;
        dip = kPi - dip;
    }
    const double sn = std::sin(dip);
    const double cs = std::cos(dip);
    const double s2 = std::sin(2.0 * dip);
    const double c2 = std::cos(2.0 * dip);
    const double len = h / sn;
    // Measured from where the fault meets the surface. Hence a below is zero along the fault line,
    // and e reduces to x - x0.
    const double xi = x - (x0 - h / std::tan(dip));
    const double r1 = (x - x0) * (x - x0) + (z - h) * (z - h);
    const double r2 = (x - x0) * (x - x0) + (z + h) * (z + h);
    const double a = xi * sn - z * cs;
    const double b = xi * sn + z * cs;
    const double e = xi - len * cs;
    const double dd = 1.0 / r1 - 1.0 / r2;
    const double r1s = r1 * r1;
    const double r2s = r2 * r2;
    const double r2c = r2s * r2;
    const double zmh2 = (z - h) * (z - h);
    const double zph2 = (z + h) * (z + h);

    stress[0] = dd * (xi * sn - 3.0 * z * cs) + (1.0 / r1 + 3.0 / r2) * s2 * len -
                2.0 * a * (zmh2 / r1s - zph2 / r2s) -
                (4.0 * sn * len / r2s) *
                    (2.0 * len * sn * (xi * sn + 2.0 * z * cs) + 5.0 * z * z * cs + 3.0 * xi * z * sn) +
                16.0 * z * sn * len * zph2 * b / r2c;
    // This term and stress[2] vanish at the free surface: at z = 0, r1 equals r2, so the tip and
    // image parts cancel. Changing a coefficient in either can break that balance.
    stress[1] = dd * b - dd * s2 * len + 2.0 * a * (zmh2 / r1s - zph2 / r2s) +
                (4.0 * sn * len * z / r2s) * (len * s2 + 3.0 * z * cs + xi * sn) -
                16.0 * z * sn * len * zph2 * b / r2c;
    stress[2] = dd * (xi * cs - z * sn) - dd * c2 * len + 2.0 * a * e * ((z - h) / r1s - (z + h) / r2s) +
                4.0 * sn * len * e * (2.0 * z * cs + xi * sn) / r2s +
                4.0 * z * sn * sn * len * (z + h) / r2s - 16.0 * z * sn * len * (z + h) * e * b / r2c;

    // len * sn is h, which is positive, so the quotient is finite and phi stays within a quarter
    // turn either side of 0.
    const double phi = std::atan(e / (len * sn));
    disp[0] = cs * phi + (len - xi * cs) * len * sn / r1;
    disp[1] = -(sn * phi + len * xi * sn * sn / r1);
    disp[2] = 1.0 / len - 2.0 * e * xi * len * sn * sn / r1s;
    if (mirrored)
        disp[0] = -disp[0];
}
