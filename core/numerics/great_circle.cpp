#include "core/numerics/great_circle.h"

#include "core/math_constants.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
} // namespace

float GreatCircleDistance(double lon1, double lat1, double lon2, double lat2) {
    const double phi1 = lat1 * kDegToRad;
    const double phi2 = lat2 * kDegToRad;
    const double dlambda = (lon2 - lon1) * kDegToRad;
    double c = std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(dlambda);
    // Rounding can carry the cosine just past +-1 for coincident or antipodal points.
    c = std::clamp(c, -1.0, 1.0);
    // Near 1 the arc cosine turns an ulp of rounding into a tenth of a metre: short arcs take the
    // haversine form, which is exact there (0 for coincident points).
    if (c > 0.999) {
        const double sLat = std::sin((phi2 - phi1) / 2), sLon = std::sin(dlambda / 2);
        const double h = sLat * sLat + std::cos(phi1) * std::cos(phi2) * sLon * sLon;
        return static_cast<float>(kGreatCircleEarthRadius * 2.0 * std::asin(std::min(1.0, std::sqrt(h))));
    }
    return static_cast<float>(kGreatCircleEarthRadius * std::acos(c));
}

float Azimuth(double lon1, double lat1, double lon2, double lat2) {
    const double phi1 = lat1 * kDegToRad;
    const double phi2 = lat2 * kDegToRad;
    double dlambda = (lon2 - lon1) * kDegToRad;
    // Positions come from file headers: a huge or infinite longitude must not turn the loops below
    // into a hang (fmod of infinity is NaN, which leaves them at once).
    if (!(std::fabs(dlambda) <= 100.0))
        dlambda = std::fmod(dlambda, 2.0 * kPi);
    while (dlambda < -kPi)
        dlambda += 2.0 * kPi;
    while (dlambda >= kPi)
        dlambda -= 2.0 * kPi;
    const double y = std::sin(dlambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dlambda);
    const double a = std::atan2(y, x) * kRadToDeg;
    return static_cast<float>(std::fmod(a + 360.0, 360.0));
}

float BackAzimuth(double lon1, double lat1, double lon2, double lat2) {
    const float b = Azimuth(lon2, lat2, lon1, lat1);
    // The remainder is taken after rounding the sum, so a float 360.0 still folds back to 0.
    const float s = static_cast<float>(static_cast<double>(b) + 180.0);
    return static_cast<float>(std::fmod(static_cast<double>(s), 360.0));
}
