#include "core/math_constants.h"
#include "core/numerics/great_circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// PROJ geod on a sphere of radius 6367445 m (tests/tools/stats_reference.py):
// lon1, lat1, lon2, lat2, distance (m), azimuth at 1, azimuth at 2 towards 1 plus 180 modulo 360.
struct GeodCase {
    double lon1, lat1, lon2, lat2, distance, azimuth, backAzimuth;
};
const GeodCase kGeodCases[] = {
    {0, 0, 0, 1, 111132.880190, 0.000000000, 0.000000000},
    {0, 0, 90, 0, 10001959.217069, 90.000000000, 90.000000000},
    {139, 35, -122, 37, 8440028.093123, 54.404331630, 123.484610846},
    {10.5, 45.2, 12.25, 44.9, 141383.734926, 103.018807520, 104.257376086},
    {-70.3, -33.4, 151.2, -33.9, 11361846.599147, 214.247472357, 325.524964504},
    {0, 0, 179.9, 0.05, 19991493.401667, 63.434931370, 116.565024997},
};

} // namespace

TEST(GreatCircle, MatchesGeodOnTheSphere) {
    for (const GeodCase& c : kGeodCases) {
        SCOPED_TRACE(testing::Message() << c.lon1 << " " << c.lat1 << " -> " << c.lon2 << " " << c.lat2);
        // Float results: about 7 significant digits.
        EXPECT_NEAR(GreatCircleDistance(c.lon1, c.lat1, c.lon2, c.lat2), c.distance,
                    1e-6 * c.distance + 0.01);
        EXPECT_NEAR(Azimuth(c.lon1, c.lat1, c.lon2, c.lat2), c.azimuth, 1e-4);
        EXPECT_NEAR(BackAzimuth(c.lon1, c.lat1, c.lon2, c.lat2), c.backAzimuth, 1e-4);
    }
}

TEST(GreatCircle, CardinalDirectionsAndQuarterCircle) {
    EXPECT_FLOAT_EQ(GreatCircleDistance(0, 0, 0, 1), static_cast<float>(6367445.0 * kPi / 180.0));
    EXPECT_FLOAT_EQ(GreatCircleDistance(0, 0, 90, 0), static_cast<float>(6367445.0 * kPi / 2.0));
    EXPECT_FLOAT_EQ(Azimuth(0, 0, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(BackAzimuth(0, 0, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(Azimuth(0, 0, 1, 0), 90.0f);
    EXPECT_FLOAT_EQ(BackAzimuth(0, 0, 1, 0), 90.0f);
    EXPECT_FLOAT_EQ(Azimuth(0, 0, -1, 0), 270.0f);
    EXPECT_FLOAT_EQ(Azimuth(0, 0, 0, -1), 180.0f);
}

TEST(GreatCircle, BackAzimuthIsTheReverseAzimuthTurned) {
    EXPECT_NEAR(Azimuth(-122, 37, 139, 35), 303.485, 1e-3);
    EXPECT_NEAR(BackAzimuth(139, 35, -122, 37), 123.485, 1e-3);
}

TEST(GreatCircle, WholeTurnsOfLongitudeGiveTheSameAzimuth) {
    const float ten = Azimuth(5, 20, 15, 30);
    EXPECT_FLOAT_EQ(Azimuth(5, 20, 375, 30), ten);
    EXPECT_FLOAT_EQ(Azimuth(5, 20, -345, 30), ten);
}

TEST(GreatCircle, HugeOrInfiniteLongitudeDoesNotHang) {
    const float a = Azimuth(0, 10, 1e30, 20);
    EXPECT_TRUE(std::isnan(a) || (a >= 0.0f && a < 360.0f));
    EXPECT_TRUE(std::isnan(Azimuth(0, 10, std::numeric_limits<double>::infinity(), 20)));
    EXPECT_TRUE(std::isnan(BackAzimuth(-std::numeric_limits<double>::infinity(), 10, 0, 20)));
    // Many whole turns reduce to the same azimuth.
    EXPECT_FLOAT_EQ(Azimuth(5, 20, 15 + 360 * 20, 30), Azimuth(5, 20, 15, 30));
}

TEST(GreatCircle, CoincidentPointsGiveZeroDistanceNotNaN) {
    // For many latitudes sin^2 + cos^2 rounds to 1 + 2^-52, outside the arc cosine's domain
    // (-79.75 is one); others round to 1 - 2^-53 or 1 - 2^-52, which the law of cosines reads as
    // 0.095 m or 0.134 m: its resolution on this sphere.
    EXPECT_FLOAT_EQ(GreatCircleDistance(-179, -79.75, -179, -79.75), 0.0f);
    for (double lat = -89.9; lat < 90.0; lat += 0.1) {
        const float d = GreatCircleDistance(-179, lat, -179, lat);
        ASSERT_FALSE(std::isnan(d)) << lat;
        EXPECT_LT(d, 0.14f) << lat;
    }
    EXPECT_FLOAT_EQ(Azimuth(12, 48.3, 12, 48.3), 0.0f);
    EXPECT_FLOAT_EQ(BackAzimuth(12, 48.3, 12, 48.3), 180.0f);
}

TEST(GreatCircle, AntipodalPointsGiveHalfTheCircumference) {
    EXPECT_FLOAT_EQ(GreatCircleDistance(0, 0, 180, 0), static_cast<float>(6367445.0 * kPi));
    EXPECT_FLOAT_EQ(GreatCircleDistance(30, 45, -150, -45), static_cast<float>(6367445.0 * kPi));
}

TEST(GreatCircle, NearlyCoincidentPointsStayFiniteAndSmall) {
    // geod: 0.156 m. The law of cosines resolves about 0.1 m on this sphere.
    const float d = GreatCircleDistance(20, -10, 20.000001, -10.000001);
    EXPECT_TRUE(std::isfinite(d));
    EXPECT_NEAR(d, 0.156, 0.2);
}

TEST(GreatCircle, BackAzimuthStaysBelow360) {
    // An azimuth a hair below 360 rounds to 360.0f; the remainder after the sum folds it back.
    for (double dlon = -1e-7; dlon < 0; dlon += 2e-8) {
        const float b = BackAzimuth(10 + dlon, 50, 10, 40);
        EXPECT_GE(b, 0.0f);
        EXPECT_LT(b, 360.0f);
    }
}

// The arc cosine of a cosine one or two ulps below 1 gave a tenth of a metre for coincident points.
TEST(GreatCircle, CoincidentPointsAreZeroAndShortArcsExact) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-89.9, 89.9);
    for (int k = 0; k < 100; ++k) {
        const double x = lon(gen), y = lat(gen);
        EXPECT_EQ(GreatCircleDistance(x, y, x, y), 0.0f) << x << " " << y;
    }
    // 1 m and 10 km along a meridian: exactly the arc length on the sphere.
    const double metre = 180.0 / (3.14159265358979323846 * kGreatCircleEarthRadius);
    EXPECT_NEAR(GreatCircleDistance(10, 45, 10, 45 + metre), 1.0, 1e-4);
    EXPECT_NEAR(GreatCircleDistance(10, 45, 10, 45 + 1e4 * metre), 1e4, 1e-2);
    EXPECT_NEAR(GreatCircleDistance(0, 0, 180, 0), 3.14159265358979323846 * kGreatCircleEarthRadius, 1.0);
}
