/*
 * Shifts positions between WGS 84 and GCJ-02, and projects WGS 84 positions to and from a
 * transverse Mercator that carries its zone number in the easting. WgsToGcj adds the shift
 * GcjOffset gives at the point; GcjToWgs repeats the same function until the position that would
 * be shifted onto its input settles. The projection pair shares MeridianArcWgs84: the forward way
 * takes the northing on the central meridian from it, the backward way inverts it by Newton steps.
 * No state is kept between calls.
 */
#include "maps/geo_offsets.h"

#include "core/math_constants.h"

#include <cmath>

namespace {

// The GCJ-02 ellipsoid.
constexpr double kGcjA = 6378245.0;
constexpr double kGcjE2 = 0.006693421622965943;
// kGcjA * (1 - kGcjE2), the numerator of the meridian radius of curvature; it must follow any
// change of the two constants above.
constexpr double kGcjA1mE2 = 6335552.717000426;
// WGS 84.
constexpr double kA = 6378137.0;
constexpr double kE2 = 0.006694380022900787;
// kE2 / (1 - kE2). This and kA1mE2 = kA * (1 - kE2) are derived from kA and kE2 and must change
// with them.
constexpr double kEp2 = 0.006739496775478957;
constexpr double kA1mE2 = 6335439.327083875;
constexpr double kRadians = 0.017453292519943295;
constexpr double kDegrees = 57.29577951308232;

// Metres, for x and y in degrees from 105 E, 35 N. West of 105 E x is negative, hence the fabs
// under the root. At x = y = 0 only the -100 remains.
double OffsetLatTerm(double x, double y) {
    double t = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    t += (20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x)) * 2.0 / 3.0;
    t += (20.0 * std::sin(kPi * y) + 40.0 * std::sin(kPi * y / 3.0)) * 2.0 / 3.0;
    t += (160.0 * std::sin(kPi * y / 12.0) + 320.0 * std::sin(kPi * y / 30.0)) * 2.0 / 3.0;
    return t;
}

double OffsetLonTerm(double x, double y) {
    double t = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    t += (20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x)) * 2.0 / 3.0;
    t += (20.0 * std::sin(kPi * x) + 40.0 * std::sin(kPi * x / 3.0)) * 2.0 / 3.0;
    t += (150.0 * std::sin(kPi * x / 12.0) + 300.0 * std::sin(kPi * x / 30.0)) * 2.0 / 3.0;
    return t;
}

// The longitude difference reduced to -pi .. pi (the remainder keeps the sign of d + pi).
double Reduce(double d) {
    // Adding pi first puts the cut at half a turn: 3.5 becomes 6.6416, the remainder is 0.3584 and
    // the result -2.7832.
    return std::fmod(d + kPi, 2.0 * kPi) - kPi;
}

} // namespace

void GcjOffset(double lat, double lon, double* dLat, double* dLon) {
    const double x = lon - 105.0, y = lat - 35.0;
    const double phi = lat / 180.0 * kPi;
    const double s = std::sin(phi);
    const double m = 1.0 - kGcjE2 * s * s;
    const double sm = std::sqrt(m);
    // Metres become degrees through the meridian radius a(1 - e2) / m^1.5. At 35 N, 105 E a degree
    // is about 110943 m, so -100 m gives about -0.0009 degree. A null pointer skips its half.
    if (dLat)
        *dLat = OffsetLatTerm(x, y) * 180.0 / (kGcjA1mE2 / (m * sm) * kPi);
    // The radius of the parallel, a / sqrt(m) * cos(phi), shrinks towards the poles: at 35 N a
    // degree is about 91290 m, so 300 m gives about 0.0033 degree.
    if (dLon)
        *dLon = OffsetLonTerm(x, y) * 180.0 / (kGcjA / sm * std::cos(phi) * kPi);
}

bool IsOutsideGcjArea(double lat, double lon) {
    // Points exactly on the border count as inside.
    return lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

// Longitude comes first here but second in IsOutsideGcjArea; swapped arguments would still
// compile.
bool IsInGcjAreaCoarse(double lon, double lat) {
    return lon >= 72.0 && lon <= 138.0 && lat >= 0.0 && lat <= 56.0;
}

Point2D WgsToGcj(double lat, double lon) {
    if (IsOutsideGcjArea(lat, lon))
        return {lon, lat};
    double dLat = 0.0, dLon = 0.0;
    GcjOffset(lat, lon, &dLat, &dLon);
    return {lon + dLon, lat + dLat};
}

Point2D GcjToWgs(double lat, double lon) {
    if (IsOutsideGcjArea(lat, lon))
        return {lon, lat};
    // Seeks the position p with p + offset(p) = input. The input itself is the first guess, and
    // each pass takes the offset at the latest guess away from the input, not from the guess.
    double eLat = lat, eLon = lon;
    for (int i = 0; i < 10; ++i) {
        double dLat = 0.0, dLon = 0.0;
        GcjOffset(eLat, eLon, &dLat, &dLon);
        const double nLat = lat - dLat, nLon = lon - dLon;
        // Compared before the estimate is overwritten; the newer estimate is kept even on the pass
        // that settles.
        const bool settled = std::fabs(nLat - eLat) < 1e-8 && std::fabs(nLon - eLon) < 1e-8;
        eLat = nLat;
        eLon = nLon;
        if (settled)
            break;
    }
    return {eLon, eLat};
}

double MeridianArcWgs84(double phi) {
    // The sine terms vanish at the pole, leaving 6378137 * 0.998324298 * pi / 2, about 10001965.73
    // m. The series is odd, so southern latitudes give negative arcs.
    return kA * (0.998324298422991 * phi - 0.0025146071592203863 * std::sin(2.0 * phi) +
                 2.6390776528237473e-06 * std::sin(4.0 * phi) - 3.4229566330492276e-09 * std::sin(6.0 * phi) +
                 4.834767011910487e-12 * std::sin(8.0 * phi) - 7.2914344436667e-15 * std::sin(10.0 * phi) +
                 4.5258487418357866e-17 * std::sin(12.0 * phi));
}

int GeoToZoneTm(double lon, double lat, Point2D* out) {
    // The zone whose central meridian 6c - 3 is nearest: its points lie within 3 degrees of it, so
    // the easting never reaches 500 km and the packed zone number always reads back.
    const int c = static_cast<int>(std::floor(lon / 6.0)) + 1;
    const double dl = Reduce((lon - (6.0 * c - 3.0)) * kRadians);
    const double phi = lat * kRadians;
    const double s = std::sin(phi), co = std::cos(phi);
    const double t = std::tan(phi) * std::tan(phi);
    const double eta2 = kEp2 * co * co;
    const double n = kA / std::sqrt(1.0 - kE2 * s * s);
    const double co3 = co * co * co, co5 = co3 * co * co, co7 = co5 * co * co;
    const double l2 = dl * dl, l3 = l2 * dl, l4 = l2 * l2, l5 = l4 * dl, l6 = l4 * l2, l7 = l6 * dl,
                 l8 = l4 * l4;
    // The easting takes the odd powers of dl and the northing below the even ones, so points
    // mirrored in the central meridian differ only in the sign of e.
    const double e = n * co * dl + n / 6.0 * co3 * l3 * (1.0 - t + eta2) +
                     n / 120.0 * co5 * l5 * (5.0 - 18.0 * t + t * t + 14.0 * eta2 - 58.0 * t * eta2) +
                     n / 5040.0 * co7 * l7 * (61.0 - 479.0 * t + 179.0 * t * t - t * t * t);
    const double north =
        MeridianArcWgs84(phi) + n / 2.0 * s * co * l2 +
        n / 24.0 * s * co3 * l4 * (5.0 - t + 9.0 * eta2 + 4.0 * eta2 * eta2) +
        n / 720.0 * s * co5 * l6 * (61.0 - 58.0 * t + t * t + 270.0 * eta2 - 330.0 * t * eta2) +
        n / 40320.0 * s * co7 * l8 * (1385.0 - 3111.0 * t + 543.0 * t * t - t * t * t);
    if (out) {
        out->x = north;
        // The fmod leaves e as it is between -500000 and 500000. On the equator at 141 E, c is 24
        // and e is 0, which packs to 24500000.
        out->y = c * 1000000.0 + 500000.0 + (std::fmod(e + 500000.0, 1000000.0) - 500000.0);
    }
    return 0;
}

int ZoneTmToGeo(double northing, double packedEasting, Point2D* out) {
    if (packedEasting < 1000000.0)
        return -1;
    const int c = static_cast<int>(packedEasting / 1000000.0);
    const double e = packedEasting - c * 1000000.0 - 500000.0;

    // Footpoint latitude: a series start, then Newton steps on the meridian arc.
    const double mu = northing / kA;
    // mu treats the meridian as a circle of radius kA, so this start is only rough; the accuracy
    // comes from the Newton steps.
    const double n = kEp2;
    double phi1 = mu + (1.5 * n - 27.0 * n * n * n / 32.0) * std::sin(2.0 * mu) +
                  (21.0 * n * n / 16.0 - 55.0 * n * n * n * n / 32.0) * std::sin(4.0 * mu) +
                  (151.0 * n * n * n / 96.0) * std::sin(6.0 * mu) +
                  (1097.0 * n * n * n * n / 512.0) * std::sin(8.0 * mu);
    for (int i = 0; i < 20; ++i) {
        const double diff = MeridianArcWgs84(phi1) - northing;
        // At northings of thousands of kilometres neighbouring doubles lie further apart than
        // 1e-12, so this asks for an exact match and the cap of 20 ends the loop otherwise.
        if (std::fabs(diff) <= 1e-12)
            break;
        const double s = std::sin(phi1);
        // The divisor is the meridian radius at phi1, which is the derivative of the arc.
        phi1 -= diff / (kA1mE2 / std::pow(1.0 - kE2 * s * s, 1.5));
    }

    const double s1 = std::sin(phi1), c1 = std::cos(phi1), t1 = std::tan(phi1) * std::tan(phi1);
    const double w = 1.0 - kE2 * s1 * s1;
    const double n1 = kA / std::sqrt(w);
    const double r1 = kA1mE2 / std::pow(w, 1.5);
    // C1 = e'^2 cos^2 phi1: e'^2 already carries the 1 / (1 - e^2); dividing once more moves the
    // longitude by 2 cm at 480 km from the central meridian.
    const double cc = kEp2 * c1 * c1;
    // The scale on the central meridian is 1, so the easting is divided by the radius alone.
    const double d = e / n1;
    const double d2 = d * d, d3 = d2 * d, d4 = d2 * d2, d5 = d4 * d, d6 = d4 * d2, d7 = d6 * d, d8 = d4 * d4;
    const double lat =
        phi1 -
        (n1 * std::tan(phi1) / r1) *
            (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * cc - 4.0 * cc * cc - 9.0 * kEp2) * d4 / 24.0 +
             (61.0 + 90.0 * t1 + 298.0 * cc + 45.0 * t1 * t1 - 252.0 * kEp2 - 3.0 * cc * cc) * d6 / 720.0 -
             (1385.0 + 3633.0 * t1 + 4095.0 * t1 * t1 + 1575.0 * t1 * t1 * t1) * d8 / 40320.0);
    const double dl =
        (d - (1.0 + 2.0 * t1 + cc) * d3 / 6.0 +
         (5.0 - 2.0 * cc + 28.0 * t1 - 3.0 * cc * cc + 8.0 * kEp2 + 24.0 * t1 * t1) * d5 / 120.0 -
         (61.0 + 662.0 * t1 + 1320.0 * t1 * t1 + 720.0 * t1 * t1 * t1) * d7 / 5040.0) /
        c1;
    // Zone 31 has its central meridian at 183 degrees; Reduce brings a point at 181 back to -179.
    const double lon = Reduce((6.0 * c - 3.0) * kRadians + dl);
    if (out) {
        out->x = lon * kDegrees;
        out->y = lat * kDegrees;
    }
    return 0;
}
