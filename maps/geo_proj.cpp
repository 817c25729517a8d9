/*
 * Converts longitude and latitude in degrees to flat map coordinates and back, by a simple
 * cylinder, a transverse Mercator series or a spherical Lambert equal-area formula. CreateGeoProj
 * picks the class from a description text. Each class supplies its Forward and Inverse, and the
 * base class adds the map box and conversions relative to the box's centre or its north-west
 * corner. The stored offsets and extents are themselves results of Forward, so the origin has to
 * be in place first, and SetMapBox sets the centre before it measures the box.
 */
#include "maps/geo_proj.h"

#include "core/text_scan.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kQuickRadians = 0.017453292519943295;
// The degree factors the projected maps were made with.
constexpr double kRadians = 0.0174532928;
// Not the exact reciprocal of kRadians: their product is about 1 + 2.5e-8, so 40 degrees taken to
// radians and back grows by about 0.000001 degree.
constexpr double kDegrees = 57.29578;
// The cylinder's Inverse holds the reciprocal as the literal 0.00001, so the two must change
// together.
constexpr double kMetresPerDegree = 100000.0;

// On the ground this is about 3 cm.
constexpr double kInverseTolerance = 4.8481368888888886e-9; // 0.001 arc second
// Far from the central meridian the inverse can circle without settling.
constexpr int kInverseIterations = 100;

// The edge walks stop after this many points, so that a box far narrower than it is tall (or one
// whose step vanishes against its latitudes) cannot keep the loop going for ever.
constexpr int kMaxWalkPoints = 1000000;

constexpr double kLambertRadius2x2 = 81088711656050.0; // 2 R^2, R = 6367445 m

} // namespace

// ---------------------------------------------------------------------------------------------
// QZ_GeoProj

QZ_GeoProj::QZ_GeoProj(double lon, double lat, const std::string& system, NoOrigin)
    : originLon_(lon), originLat_(lat), centreLon_(lon), centreLat_(lat), system_(system) {}

// Derived constructors take the NoOrigin form instead, because their own constants must be set
// before an origin can be projected.
QZ_GeoProj::QZ_GeoProj(double lon, double lat, const std::string& system)
    : QZ_GeoProj(lon, lat, system, NoOrigin{}) {
    kind_ = kQuick;
    const Point2D origin{lon, lat};
    QZ_GeoProj::SetOrigin(&origin);
}

// Carries over fields that neither the constructors nor SetMapBox fill in, which is why each Clone
// calls it.
void QZ_GeoProj::CopySettings(const QZ_GeoProj& from) {
    setting1_ = from.setting1_;
    setting2_ = from.setting2_;
    furtherInt1_ = from.furtherInt1_;
    furtherScale1_ = from.furtherScale1_;
    furtherScale2_ = from.furtherScale2_;
    furtherInt2_ = from.furtherInt2_;
    furtherInt3_ = from.furtherInt3_;
}

void QZ_GeoProj::SetOrigin(const Point2D* origin) {
    name_ = "Cylinder";
    // A null origin keeps the present one and only projects it again.
    if (origin) {
        originLon_ = origin->x;
        originLat_ = origin->y;
    }
    Forward(originLon_, originLat_, projectedOrigin_);
    // Forward measures from the origin, so moving the origin also moves the projected centre.
    Forward(centreLon_, centreLat_, projectedCentre_);
}

QZ_GeoProj* QZ_GeoProj::Clone() const {
    auto* copy = new QZ_GeoProj(centreLon_, centreLat_, system_);
    copy->CopySettings(*this);
    // The centre, corner offset and extents are worked out again from the geographic edges instead
    // of being copied.
    copy->SetMapBox(box_);
    copy->points_ = points_;
    return copy;
}

void QZ_GeoProj::Forward(float lon, float lat, Point2D& out) const {
    // The x scale comes from the latitude of the centre, not of the point or the origin. With the
    // centre at 60 degrees, one degree east of the origin gives 0.5 x 100000 = 50000. The float
    // arguments limit the resolution: between 128 and 256 degrees a float steps by about 0.000015
    // degree, or 1.5 units before the cosine.
    out.x = std::cos(centreLat_ * kQuickRadians) * (static_cast<double>(lon) - originLon_) * kMetresPerDegree;
    out.y = (static_cast<double>(lat) - originLat_) * kMetresPerDegree;
}

void QZ_GeoProj::Inverse(float x, float y, Point2D& out) const {
    Inverse(static_cast<double>(x), static_cast<double>(y), out);
}

void QZ_GeoProj::Inverse(double x, double y, Point2D& out) const {
    // Undoes Forward only while centreLat_ is the one Forward used: 50000 at a centre latitude of
    // 60 degrees leads back to one degree.
    out.x = x * 0.00001 / std::cos(centreLat_ * kQuickRadians) + originLon_;
    out.y = y * 0.00001 + originLat_;
}

void QZ_GeoProj::SetCentre(double lon, double lat) {
    centreLon_ = lon;
    centreLat_ = lat;
    Forward(static_cast<float>(lon), static_cast<float>(lat), projectedCentre_);
}

QZ_GeoProj* QZ_GeoProj::SetMapBox(double west, double east, double south, double north, double zMin,
                                  double zMax) {
    box_.east = static_cast<float>(east);
    box_.west = static_cast<float>(west);
    box_.north = static_cast<float>(north);
    box_.south = static_cast<float>(south);
    boxWest_ = box_.west;
    boxNorth_ = box_.north;
    boxEast_ = box_.east;
    boxSouth_ = box_.south;

    // The centre must be stored before the first Forward below, since the cylinder takes its x
    // scale from centreLat_.
    centreLon_ = (west + east) / 2.0;
    centreLat_ = (south + north) / 2.0;
    Forward(static_cast<float>(centreLon_), static_cast<float>(centreLat_), projectedCentre_);

    // Western edge for the smallest x, northern edge for the largest y, in tenths of the box.
    Point2D p;
    double xCorner = 1e10;
    // The edge is sampled because on a curved projection its smallest x can lie between the
    // corners. A box from 30 to 40 degrees is sampled at 30, 31 and so on to 39. When south is not
    // below north the walk takes no point and xCorner stays 1e10.
    const double latStep = 0.1 * (north - south);
    int points = 0;
    for (double lat = south; lat < north && points < kMaxWalkPoints; lat += latStep, ++points) {
        Forward(west, lat, p);
        if (p.x < xCorner)
            xCorner = p.x;
    }
    double yCorner = -1e10;
    const double lonStep = 0.1 * (east - west);
    points = 0;
    for (double lon = west; lon < east && points < kMaxWalkPoints; lon += lonStep, ++points) {
        Forward(lon, north, p);
        if (p.y > yCorner)
            yCorner = p.y;
    }
    // The offset combines the smallest x and the largest y, which may come from different points.
    // Coordinates from the corner therefore run to the right with positive x and downwards with
    // negative y.
    cornerOffset_.x = xCorner;
    cornerOffset_.y = yCorner;

    double xSpan = 0.0, ySpan = 0.0, xMin = 0.0, yMin = 0.0;
    // Needs the new projectedCentre_, as the extent is measured from the centre. ForwardFromCentre
    // still tests against the old limits in box_ here, but GetBoxExtent ignores that result.
    GetBoxExtent(west, east, south, north, xSpan, ySpan, xMin, yMin);
    box_.xSpan = static_cast<float>(xSpan);
    box_.ySpan = static_cast<float>(ySpan);
    box_.x0 = static_cast<float>(xMin);
    box_.x1 = static_cast<float>(box_.x0 + xSpan);
    box_.y0 = static_cast<float>(yMin);
    box_.y1 = static_cast<float>(box_.y0 + ySpan);
    box_.zMin = static_cast<float>(zMin);
    box_.zMax = static_cast<float>(zMax);
    return this;
}

QZ_GeoProj* QZ_GeoProj::SetMapBox(const GeoMapBox& box) {
    return SetMapBox(box.west, box.east, box.south, box.north, box.zMin, box.zMax);
}

void QZ_GeoProj::SetProjectedBox(double x0, double x1, double y0, double y1, double zMin, double zMax) {
    box_.x0 = static_cast<float>(x0);
    box_.x1 = static_cast<float>(x1);
    box_.y0 = static_cast<float>(y0);
    box_.y1 = static_cast<float>(y1);
    box_.zMin = static_cast<float>(zMin);
    box_.zMax = static_cast<float>(zMax);
    box_.xSpan = static_cast<float>(x1 - x0);
    box_.ySpan = static_cast<float>(y1 - y0);
    Point2D northWest, southEast;
    // The arguments are relative to the present centre, so both corners must be inverted before
    // SetMapBox moves it.
    InverseFromCentre(static_cast<float>(x0), static_cast<float>(y1), northWest);
    InverseFromCentre(static_cast<float>(x1), static_cast<float>(y0), southEast);
    boxWest_ = northWest.x;
    boxNorth_ = northWest.y;
    boxEast_ = southEast.x;
    boxSouth_ = southEast.y;
    // This puts the centre in the middle of the new edges and overwrites the projected limits
    // stored above with ones measured from there. On the cylinder, x from 0 to 200000 with y from
    // -100000 to 100000 ends up as about -100000 to 100000 in both directions.
    SetMapBox(boxWest_, boxEast_, boxSouth_, boxNorth_, zMin, zMax);
}

void QZ_GeoProj::GetBoxExtent(double west, double east, double south, double north, double& xSpan,
                              double& ySpan, double& xMin, double& yMin) const {
    // One step, taken from the width, serves both walks. A box 10 degrees wide and 20 tall has a
    // step of 0.05 degree, so about 200 points along each parallel and 400 down each side.
    const double step = 0.005 * (east - west);
    Point2D p;
    double xLow = 1e10, xHigh = -1e10, yLow = 1e10, yHigh = -1e10;
    // Down the western and eastern edges. A box without width has no step: its edges are walked at
    // their northern point only.
    int points = 0;
    for (double lat = north; lat > south && points < kMaxWalkPoints; lat -= step, ++points) {
        ForwardFromCentre(west, lat, p);
        if (p.x < xLow)
            xLow = p.x;
        ForwardFromCentre(east, lat, p);
        if (p.x > xHigh)
            xHigh = p.x;
        if (!(step > 0.0))
            break;
    }
    // Along the northern and southern edges.
    points = 0;
    for (double lon = west; lon < east && points < kMaxWalkPoints; lon += step, ++points) {
        ForwardFromCentre(lon, north, p);
        if (p.y > yHigh)
            yHigh = p.y;
        ForwardFromCentre(lon, south, p);
        if (p.y < yLow)
            yLow = p.y;
    }
    xSpan = xHigh - xLow;
    ySpan = yHigh - yLow;
    xMin = xLow;
    yMin = yLow;
}

int QZ_GeoProj::IsInMapBox(float lon, float lat) const {
    // All four edges count as inside. Longitudes are compared as they stand, without wrapping by
    // 360: a box from 170 to 190 does not contain -175.
    return (box_.south <= lat && lat <= box_.north && box_.west <= lon && lon <= box_.east) ? 1 : 0;
}

void QZ_GeoProj::ForwardFromCorner(double lon, double lat, Point2D& out) const {
    ForwardFromCorner(static_cast<float>(lon), static_cast<float>(lat), out);
}

void QZ_GeoProj::ForwardFromCorner(float lon, float lat, Point2D& out) const {
    Forward(lon, lat, out);
    out.x -= cornerOffset_.x;
    out.y -= cornerOffset_.y;
}

int QZ_GeoProj::ForwardFromCentre(double lon, double lat, Point2D& out) const {
    return ForwardFromCentre(static_cast<float>(lon), static_cast<float>(lat), out);
}

int QZ_GeoProj::ForwardFromCentre(float lon, float lat, Point2D& out) const {
    Forward(lon, lat, out);
    out.x -= projectedCentre_.x;
    out.y -= projectedCentre_.y;
    // The point is written in either case; the result only tells whether it lies within the
    // projected limits, edges included.
    return (box_.x0 <= out.x && out.x <= box_.x1 && box_.y0 <= out.y && out.y <= box_.y1) ? 1 : 0;
}

void QZ_GeoProj::InverseFromCorner(double x, double y, Point2D& out) const {
    Inverse(x + cornerOffset_.x, y + cornerOffset_.y, out);
}

void QZ_GeoProj::InverseFromCorner(float x, float y, Point2D& out) const {
    Inverse(static_cast<float>(x + cornerOffset_.x), static_cast<float>(y + cornerOffset_.y), out);
}

void QZ_GeoProj::InverseFromCentre(double x, double y, Point2D& out) const {
    Inverse(x + projectedCentre_.x, y + projectedCentre_.y, out);
}

void QZ_GeoProj::InverseFromCentre(float x, float y, Point2D& out) const {
    // The sum is formed in double and then narrowed. A float near 4000000 steps by 0.25, which
    // bounds the precision of the result.
    Inverse(static_cast<float>(x + projectedCentre_.x), static_cast<float>(y + projectedCentre_.y), out);
}

// ---------------------------------------------------------------------------------------------
// QZ_GeoProj_UTM

double QZ_GeoProj_UTM::ZoneCentre(double lon) {
    // The remainder keeps the sign of the truncated longitude; taken in floating point, so that a
    // longitude beyond any int (a broken grid box) gives no undefined conversion.
    const double r = std::fmod(std::trunc(lon), 6.0);
    return lon + 3.0 - r;
}

QZ_GeoProj_UTM::QZ_GeoProj_UTM(double lon, double lat, int zone, const std::string& system)
    : QZ_GeoProj(lon, lat, system, NoOrigin{}), zone_(zone) {
    name_ = "Utm";
    kind_ = kTransverseMercator;
    // Zone -2 derives the central meridian from the longitude, -1 uses the longitude itself, and a
    // zone number gives 6 x zone - 183, so zone 54 has 141 degrees.
    if (zone == -2)
        originLon_ = ZoneCentre(lon);
    else if (zone == -1)
        originLon_ = lon;
    else
        originLon_ = 6.0 * zone - 183.0;
    originLat_ = 0.0;

    // The datum chooses the ellipsoid: the Bessel axes for names containing "Tokyo", with that
    // capital, and the WGS 84 ones for everything else.
    if (system.find("Tokyo") != std::string::npos) {
        a_ = 6377397.155;
        f_ = 0.0033427731799399794;
    } else {
        a_ = 6378137.0;
        f_ = 0.0033528106710763545;
    }
    k0_ = 0.9996;
    // The constants build on one another, from the flattening to the squared eccentricities and
    // then the series, and all must be ready before the first Forward at the end of the
    // constructor.
    e2_ = 2.0 * f_ - f_ * f_;
    ep2_ = e2_ / (1.0 - e2_);
    e4_ = e2_ * e2_;
    e6_ = e4_ * e2_;
    e8_ = e6_ * e2_;
    const double m = (1.0 - e2_) * a_;
    // Coefficients of the meridian arc, with powers of the eccentricity up to the eighth. A_ is
    // the mean arc length per radian, which Inverse also uses to turn a northing error into a
    // latitude step.
    A_ = m * (1.0 + 0.75 * e2_ + 0.703125 * e4_ + 0.68359375 * e6_ + 0.67291259765625 * e8_);
    B_ = m * (0.75 * e2_ + 0.9375 * e4_ + 1.025390625 * e6_ + 1.07666015625 * e8_);
    C_ = m * (0.234375 * e4_ + 0.41015625 * e6_ + 0.538330078125 * e8_);
    D_ = m * (0.068359375 * e6_ + 0.15380859375 * e8_);
    E_ = m * (0.01922607421875 * e8_);
    const double root = std::sqrt(1.0 - e2_);
    const double e1 = (1.0 - root) / (1.0 + root);
    // Coefficients of sin 2mu, 4mu, 6mu and 8mu, used by FirstGuess to turn the rectifying
    // latitude into the footpoint latitude.
    e1Series_[0] = 1.5 * e1 - 27.0 / 32.0 * e1 * e1 * e1;
    e1Series_[1] = 21.0 / 16.0 * e1 * e1 - 55.0 / 32.0 * e1 * e1 * e1 * e1;
    e1Series_[2] = 151.0 / 96.0 * e1 * e1 * e1;
    e1Series_[3] = 1097.0 / 512.0 * e1 * e1 * e1 * e1;

    Forward(originLon_, originLat_, projectedOrigin_);
    centreLon_ = lon;
    centreLat_ = lat;
    Forward(centreLon_, centreLat_, projectedCentre_);
}

double QZ_GeoProj_UTM::MeridianArc(double phi) const {
    // At 90 degrees the sine terms vanish and A_ x pi / 2 remains, about 10001966 m on the WGS 84
    // ellipsoid.
    return A_ * phi - (B_ / 2.0) * std::sin(2.0 * phi) + (C_ / 4.0) * std::sin(4.0 * phi) -
           (D_ / 6.0) * std::sin(6.0 * phi) + (E_ / 8.0) * std::sin(8.0 * phi);
}

double QZ_GeoProj_UTM::RadiusN(double phi) const {
    const double c = std::cos(phi);
    // The numerator is the radius of curvature at the pole, where the cosine is 0; at the equator
    // the root equals 1 / (1 - f_) and the result is a_.
    return (a_ / (1.0 - f_)) / std::sqrt(1.0 + ep2_ * c * c);
}

void QZ_GeoProj_UTM::Series(double dl, double phi, double& easting, double& northing) const {
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    SeriesTerms(dl, s, c, RadiusN(phi), MeridianArc(phi), easting, northing);
}

// Takes the sine, cosine, radius and arc ready-made so that Inverse can supply its own cheaper
// ones. The cosine must not be 0, since t divides by its square.
void QZ_GeoProj_UTM::SeriesTerms(double dl, double s, double c, double n, double arc, double& easting,
                                 double& northing) const {
    const double t = s * s / (c * c);
    const double eta2 = ep2_ * c * c;
    const double c3 = c * c * c;
    const double c5 = c3 * c * c;
    const double dl2 = dl * dl;
    const double dl3 = dl2 * dl;
    const double dl4 = dl2 * dl2;
    const double dl5 = dl4 * dl;
    const double dl6 = dl4 * dl2;
    // Northing has only even powers of dl and easting only odd ones, so points mirrored about the
    // central meridian share a northing and have opposite eastings.
    northing = arc + dl2 * s * c * n / 2.0 + dl4 * s * c3 * n / 24.0 * (5.0 - t + 9.0 * eta2 + 4.0 * eta2 * eta2) +
               dl6 * s * c5 * n / 720.0 * (61.0 - 58.0 * t + t * t);
    easting =
        dl * c * n + dl3 * c3 * n / 6.0 * (1.0 - t + eta2) + dl5 * c5 * n / 120.0 * (5.0 - 18.0 * t + t * t);
}

void QZ_GeoProj_UTM::Forward(float lon, float lat, Point2D& out) const {
    const double dl = (static_cast<double>(lon) - originLon_) * kRadians;
    const double phi = static_cast<double>(lat) * kRadians;
    double easting = 0.0, northing = 0.0;
    Series(dl, phi, easting, northing);
    // Inverse takes off the same 500.0 and k0_, so they must change in both places. The central
    // meridian has x = 500, and southern latitudes have negative y because no offset is added to
    // the northing.
    out.x = k0_ * easting + 500.0;
    out.y = k0_ * northing;
}

void QZ_GeoProj_UTM::Inverse(float x, float y, Point2D& out) const {
    const double xs = static_cast<float>((static_cast<double>(x) - 500.0) / k0_);
    const double ys = static_cast<float>(static_cast<double>(y) / k0_);
    // The first guess is the closed-form inverse (footpoint latitude and its series), within a millimetre
    // of the answer inside a zone; the fixed-point steps on the forward series then make it the inverse
    // of this projection's own series, in one step where the guess is that close.
    double phi = 0.0, dl = 0.0;
    FirstGuess(xs, ys, phi, dl);
    // Starting above the tolerance makes the loop run at least once.
    double dPhi = 1.0, dLambda = 1.0;
    for (int i = 0; i < kInverseIterations &&
                    (std::fabs(dPhi) > kInverseTolerance || std::fabs(dLambda) > kInverseTolerance);
         ++i) {
        // The forward series, its multiple-angle sines from one sine and cosine.
        const double s = std::sin(phi), c = std::cos(phi);
        // Double-angle and sum formulas give the sines of 2, 4, 6 and 8 times phi. The arc must
        // stay the same series as MeridianArc, or Inverse would no longer undo Forward.
        const double s2 = 2.0 * s * c, c2 = c * c - s * s;
        const double s4 = 2.0 * s2 * c2, c4 = c2 * c2 - s2 * s2;
        const double arc = A_ * phi - (B_ / 2.0) * s2 + (C_ / 4.0) * s4 - (D_ / 6.0) * (s4 * c2 + c4 * s2) +
                           (E_ / 8.0) * (2.0 * s4 * c4);
        const double n = (a_ / (1.0 - f_)) / std::sqrt(1.0 + ep2_ * c * c);
        double easting = 0.0, northing = 0.0;
        SeriesTerms(dl, s, c, n, arc, easting, northing);
        // The errors in metres are divided by approximate radii, A_ along the meridian and n x c
        // along the parallel. A northing short by 6.37 m thus raises phi by about a millionth of a
        // radian. After the last allowed round the values are used as they stand.
        dPhi = (ys - northing) / A_;
        dLambda = (xs - easting) / (n * c);
        phi += dPhi;
        dl += dLambda;
    }
    out.x = dl * kDegrees + originLon_;
    out.y = phi * kDegrees;
}

void QZ_GeoProj_UTM::FirstGuess(double xs, double ys, double& phi, double& dl) const {
    // Footpoint latitude: the rectifying latitude mu = ys / A_ turned by the series in e1.
    const double mu = ys / A_;
    const double s2 = std::sin(2.0 * mu), c2 = std::cos(2.0 * mu);
    const double s4 = 2.0 * s2 * c2, c4 = 1.0 - 2.0 * s2 * s2;
    const double s6 = s4 * c2 + c4 * s2, s8 = 2.0 * s4 * c4;
    const double phi1 = mu + e1Series_[0] * s2 + e1Series_[1] * s4 + e1Series_[2] * s6 + e1Series_[3] * s8;
    const double s = std::sin(phi1), c = std::cos(phi1);
    if (!(std::fabs(c) > 1e-12)) { // at a pole the series has nothing to say
        phi = phi1;
        dl = 0.0;
        return;
    }
    const double tn = s / c;
    const double t1 = tn * tn, c1 = ep2_ * c * c;
    const double w = 1.0 - e2_ * s * s;
    // n1 is the radius of curvature across the meridian at the footpoint, and r1 the one along it.
    const double n1 = a_ / std::sqrt(w);
    const double r1 = a_ * (1.0 - e2_) / (w * std::sqrt(w));
    // The easting as a fraction of the radius. On the central meridian d is 0, so phi stays phi1
    // and dl is 0.
    const double d = xs / n1, d2 = d * d;
    phi = phi1 - (n1 * tn / r1) * d2 *
                     (0.5 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * ep2_) * d2 / 24.0 +
                      (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * ep2_ - 3.0 * c1 * c1) * d2 * d2 /
                          720.0);
    dl = d *
         (1.0 - (1.0 + 2.0 * t1 + c1) * d2 / 6.0 +
          (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * ep2_ + 24.0 * t1 * t1) * d2 * d2 / 120.0) /
         c;
    // Inverse's loop could not mend a NaN start: its comparisons are false for NaN, so it would
    // stop and return it. The footpoint on the central meridian is used instead.
    if (!std::isfinite(phi) || !std::isfinite(dl)) {
        phi = phi1;
        dl = 0.0;
    }
}

void QZ_GeoProj_UTM::SetOrigin(const Point2D* origin) {
    if (origin) {
        originLon_ = ZoneCentre(origin->x);
        // The latitude affects only projectedOrigin_, since this Forward counts northings from the
        // equator.
        originLat_ = origin->y;
    }
    Forward(originLon_, originLat_, projectedOrigin_);
}

QZ_GeoProj* QZ_GeoProj_UTM::Clone() const {
    auto* copy = new QZ_GeoProj_UTM(originLon_, originLat_, zone_, system_);
    copy->CopySettings(*this);
    // The constructor received the origin as its centre as well; this call puts the centre in the
    // middle of the box.
    copy->SetMapBox(box_);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// QZ_GeoProj_LambertAEA

QZ_GeoProj_LambertAEA::QZ_GeoProj_LambertAEA(double lon, double lat, const std::string& system)
    : QZ_GeoProj(lon, lat, system, NoOrigin{}) {
    name_ = "Lambert";
    kind_ = kLambert;
    // Forward and Inverse read these two instead of originLat_, so they must be renewed whenever
    // it changes, as SetOrigin does. Forward divides by the cosine, so the origin must not be a
    // pole.
    sinLat0_ = std::sin(lat * kRadians);
    cosLat0_ = std::cos(lat * kRadians);
    Forward(originLon_, originLat_, projectedOrigin_);
    Forward(centreLon_, centreLat_, projectedCentre_);
}

void QZ_GeoProj_LambertAEA::Forward(float lon, float lat, Point2D& out) const {
    // At the origin cosC is 1, which would make rho 0 and q infinite, and their product NaN.
    if (std::fabs(lat - originLat_) < 1e-6 && std::fabs(lon - originLon_) < 1e-6) {
        out.x = 0.0;
        out.y = 0.0;
        return;
    }
    const double dl = (static_cast<double>(lon) - originLon_) * kRadians;
    const double phi = static_cast<double>(lat) * kRadians;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double cosC = sinLat0_ * sinPhi + cosLat0_ * cosPhi * std::cos(dl);
    // cosC is the cosine of the angle c between point and origin, and rho is the equal-area
    // distance 2 R sin(c / 2). A point 90 degrees away lies R x sqrt(2), about 9005 km, from the
    // origin.
    const double rho = std::sqrt((1.0 - cosC) * kLambertRadius2x2);
    // One over sin c, which reduces the direction to unit length. It has no finite value at the
    // point opposite the origin.
    const double q = 1.0 / std::sqrt(1.0 - cosC * cosC);
    out.x = rho * cosPhi * std::sin(dl) * q;
    out.y = q * rho * (sinPhi - cosC * sinLat0_) / cosLat0_;
}

void QZ_GeoProj_LambertAEA::Inverse(float x, float y, Point2D& out) const {
    const double xd = x;
    const double yd = y;
    const double rho2 = xd * xd + yd * yd;
    // Solves Forward's rho for the cosine. The map ends at a distance of 2 R, about 12735 km,
    // where cosC reaches -1; further out the root for sinC gives NaN.
    const double cosC = 1.0 - rho2 / kLambertRadius2x2;
    double rho = std::sqrt(rho2);
    // At the origin sinC is 0, and the floor on rho avoids 0 / 0, so the origin itself comes back.
    if (!(rho > 1e-8))
        rho = 1e-8;
    const double sinC = std::sqrt(1.0 - cosC * cosC);
    const double sinPhi = yd * sinC * cosLat0_ / rho + cosC * sinLat0_;
    const double phi = std::atan2(sinPhi, std::sqrt(1.0 - sinPhi * sinPhi));
    const double sinDl = sinC * (xd / rho) / std::cos(phi);
    // An arcsine written with atan2, so the longitude found is always within 90 degrees of the
    // origin.
    const double dl = std::atan2(sinDl, std::sqrt(1.0 - sinDl * sinDl));
    out.x = dl * kDegrees + originLon_;
    out.y = phi * kDegrees;
}

void QZ_GeoProj_LambertAEA::SetOrigin(const Point2D* origin) {
    if (origin) {
        originLon_ = origin->x;
        originLat_ = origin->y;
    }
    sinLat0_ = std::sin(originLat_ * kRadians);
    cosLat0_ = std::cos(originLat_ * kRadians);
    Forward(originLon_, originLat_, projectedOrigin_);
}

QZ_GeoProj* QZ_GeoProj_LambertAEA::Clone() const {
    auto* copy = new QZ_GeoProj_LambertAEA(centreLon_, centreLat_, system_);
    copy->CopySettings(*this);
    copy->SetMapBox(box_);
    return copy;
}

// ---------------------------------------------------------------------------------------------

QZ_GeoProj* CreateGeoProj(const char* description) {
    // A null description is read as an empty one.
    const char* text = description ? description : "";
    const std::string word = ScanStringAfterKey(text, "proj=", "QUICK");
    const std::string system = ScanStringAfterKey(text, "sys=", "WGS 84");
    const int zone = ScanIntAfterKey(text, "zone=", 0);
    const double lon = ScanDoubleAfterKey(text, "pC_lo=", 0.0);
    const double lat = ScanDoubleAfterKey(text, "pC_la=", 0.0);
    // The names are matched as lower-case parts of the word, "utm" first. The default "QUICK"
    // contains neither and leads to the plain cylinder. The caller owns the new object.
    if (word.find("utm") != std::string::npos)
        return new QZ_GeoProj_UTM(lon, lat, zone, system);
    if (word.find("lambert") != std::string::npos)
        return new QZ_GeoProj_LambertAEA(lon, lat, system);
    return new QZ_GeoProj(lon, lat, system);
}
