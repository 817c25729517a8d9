#include "maps/geo_proj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// tests/tools/geo_proj_reference.py: cs2cs +proj=tmerc +k=0.9996 +x_0=500 fed the same float-rounded
// radians the projection uses.
struct TmCase {
    const char* system;
    int zone;
    double constructorLon, lon, lat, x, y;
};
const TmCase kTmCases[] = {
    {"WGS 84", -2, 139.70, 139.70, 35.50, -180898.5754, 3930332.4677},
    {"WGS 84", -2, 139.70, 141.70, 36.00, 499.7250, 3983948.5174},
    {"WGS 84", -2, 139.70, 143.20, 44.10, 120559.2059, 4884073.4293},
    {"WGS 84", -2, 139.70, 138.90, -33.20, -260515.0906, -3676953.4056},
    {"WGS 84", -1, 135.25, 135.25, 0.00, 500.0000, 0.0000},
    {"WGS 84", -1, 135.25, 134.00, 34.70, -113982.5319, 3840486.1633},
    {"WGS 84", -1, 135.25, 136.90, 36.60, 148081.3605, 4051767.6492},
    {"WGS 84", 54, 140.00, 141.00, 36.00, 500.0000, 3983948.5174},
    {"WGS 84", 54, 140.00, 140.00, 36.00, -89629.0502, 3984410.8522},
    {"WGS 84", 54, 140.00, 143.50, 44.00, 200937.5938, 4874911.5571},
    {"WGS 84", 54, 140.00, 138.20, 33.10, -260811.4568, 3665861.5057},
    {"Tokyo", 53, 135.00, 135.50, 35.00, 46120.5845, 3872772.6006},
    {"Tokyo", 53, 135.00, 133.00, 34.00, -184187.8278, 3763585.9819},
    {"Tokyo", 53, 135.00, 137.90, 36.20, 261210.7993, 4009631.7503},
};

// cs2cs +proj=laea +R=6367445 about (140, 36).
struct LaeaCase {
    double lon, lat, x, y;
};
const LaeaCase kLaeaCases[] = {
    {141.00, 37.00, 88755.7224, 111589.4804},   {139.20, 35.10, -72740.0005, -99721.8528},
    {150.00, 50.00, 717504.5714, 1592010.9844}, {100.00, 10.00, -4356092.7746, -2084690.1183},
    {140.00, 20.00, 0.0000, -1772354.1599},
};

// pyproj walking the box edges (zone -2, WGS 84): west, east, south, north, x span, y span, x min, y min.
struct BoxCase {
    double west, east, south, north, xSpan, ySpan, xMin, yMin, tolerance;
};
const BoxCase kBoxCases[] = {
    {139.0, 141.0, 35.0, 37.0, 182516.0953, 223698.9985, -92387.0451, -111367.7253, 0.05},
    {-0.5, 0.5, 51.0, 52.0, 73922.2600, 114011.8893, -37318.6115, -56885.2680, 0.05},
    {138.0, 139.0, 35.0, 36.0, 94088.4557, 113717.6936, -47309.6865, -56733.5143, 0.05},
    // 20 degrees from the central meridian the series parts from the exact projection.
    {100.0, 140.0, -10.0, 40.0, 4551742.9576, 5889227.9483, -2308835.9844, -2859921.0971, 2000.0},
};

} // namespace

TEST(GeoProjUtm, ForwardMatchesCs2cs) {
    for (const TmCase& c : kTmCases) {
        SCOPED_TRACE(testing::Message() << c.system << " zone " << c.zone << " at " << c.lon << " " << c.lat);
        QZ_GeoProj_UTM tm(c.constructorLon, 36.0, c.zone, c.system);
        Point2D p;
        tm.Forward(c.lon, c.lat, p);
        // The series against the exact projection: well below a millimetre within 3.5 degrees.
        EXPECT_NEAR(p.x, c.x, 0.002);
        EXPECT_NEAR(p.y, c.y, 0.002);
    }
}

TEST(GeoProjUtm, InverseReturnsTheProjectedPoint) {
    for (const TmCase& c : kTmCases) {
        SCOPED_TRACE(testing::Message() << c.system << " zone " << c.zone << " at " << c.lon << " " << c.lat);
        QZ_GeoProj_UTM tm(c.constructorLon, 36.0, c.zone, c.system);
        Point2D g;
        tm.Inverse(c.x, c.y, g);
        // Float plane coordinates (half a metre at 4000 km) and the two degree factors.
        EXPECT_NEAR(g.x, c.lon, 1e-5);
        EXPECT_NEAR(g.y, c.lat, 1e-5);
    }
}

// tests/tools/geo_proj_reference.py: cs2cs's inverse of the same float-rounded plane values, in the
// projection's own degrees. Inside the zone the series parts from the exact projection by millimetres; 7.6
// degrees out and near the pole by more.
TEST(GeoProjUtm, InverseMatchesCs2csInsideAndBeyondTheZone) {
    struct Case {
        const char* system;
        int zone;
        float x, y;
        double lon, lat, tolerance;
    };
    const Case cases[] = {
        {"WGS 84", 54, 500.0f, 0.0f, 141.0000000000, 0.0000000000, 1e-9},
        {"WGS 84", 54, 150000.0f, 4000000.0f, 142.6614859240, 36.1331938359, 2e-8},
        {"WGS 84", 54, -250000.0f, 3500000.0f, 138.3595547313, 31.6078798891, 2e-8},
        {"WGS 84", 54, 300000.0f, -4500000.0f, 144.5393296695, -40.5965881881, 2e-8},
        {"WGS 84", 54, 100000.0f, 7800000.0f, 143.6437297463, 70.2866340032, 2e-8},
        {"WGS 84", 54, -600000.0f, 5000000.0f, 133.3942646903, 44.8994733903, 1e-5},
        {"WGS 84", 54, 20000.0f, 9900000.0f, 152.2581215276, 89.1053569521, 1e-5},
        {"Tokyo", 53, 200000.0f, 3900000.0f, 137.1924067657, 35.2267116667, 2e-8},
        {"Tokyo", 53, -120000.0f, 4300000.0f, 133.6113106281, 38.8444391174, 2e-8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.system << " at " << c.x << " " << c.y);
        QZ_GeoProj_UTM tm(6.0 * c.zone - 183.0, 36.0, c.zone, c.system);
        Point2D g;
        tm.Inverse(c.x, c.y, g);
        EXPECT_NEAR(g.x, c.lon, c.tolerance);
        EXPECT_NEAR(g.y, c.lat, c.tolerance);
    }
}

// The inverse is the inverse of this projection's own series: projected back, a point lands where it
// started (to the float rounding of the plane values), near the central meridian and far from it.
TEST(GeoProjUtm, InverseUndoesTheForwardSeries) {
    for (const char* system : {"WGS 84", "Tokyo"}) {
        QZ_GeoProj_UTM tm(141.0, 36.0, 54, system);
        for (double dLon : {-12.0, -6.5, -3.0, -0.4, 0.0, 0.01, 2.9, 8.0}) {
            for (double lat : {-75.0, -33.3, -0.2, 0.0, 12.5, 36.0, 61.0, 84.0}) {
                Point2D p, g, q;
                tm.Forward(141.0 + dLon, lat, p);
                const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
                tm.Inverse(x, y, g);
                tm.Forward(g.x, g.y, q);
                // Float plane values and float degrees (1.5e-5 degree at 141): within two metres.
                EXPECT_NEAR(q.x, x, 2.0) << system << " " << dLon << " " << lat;
                EXPECT_NEAR(q.y, y, 2.0) << system << " " << dLon << " " << lat;
            }
        }
    }
}

TEST(GeoProjUtm, CentralMeridianOfEachZoneRule) {
    struct {
        double lon;
        int zone;
        double meridian;
    } cases[] = {{139.7, -2, 141.7},  {141.5, -2, 141.5}, {138.0, -2, 141.0}, {141.0, -2, 141.0},
                 {-2.5, -2, 2.5},     {139.7, -1, 139.7}, {140.0, 54, 141.0}, {0.0, 31, 3.0},
                 {1e10, -2, 1e10 - 1}}; // a broken grid box: beyond any int, 1e10 = 6 x 1666666666 + 4
    for (const auto& c : cases) {
        QZ_GeoProj_UTM tm(c.lon, 36.0, c.zone, "WGS 84");
        EXPECT_NEAR(tm.GetCentralMeridian(), c.meridian, 1e-12) << c.lon << " zone " << c.zone;
        EXPECT_EQ(tm.GetOrigin().y, 0.0);
        EXPECT_EQ(tm.GetCentre().x, c.lon);
    }
    QZ_GeoProj_UTM tokyo(135, 35, 53, "Tokyo");
    EXPECT_EQ(tokyo.GetSemiMajorAxis(), 6377397.155);
    QZ_GeoProj_UTM tokyoLower(135, 35, 53, "tokyo");
    EXPECT_EQ(tokyoLower.GetSemiMajorAxis(), 6378137.0);
    EXPECT_EQ(tokyo.GetName(), "Utm");
    EXPECT_EQ(tokyo.GetKind(), QZ_GeoProj::kTransverseMercator);
}

TEST(GeoProjUtm, ZoneMeridianPoints) {
    QZ_GeoProj_UTM tm(140, 36, 54, "WGS 84");
    Point2D p;
    tm.Forward(141.0, 36.0, p);
    EXPECT_NEAR(p.x, 500.0, 1e-9);
    tm.Forward(141.0, 0.0, p);
    EXPECT_NEAR(p.x, 500.0, 1e-9);
    EXPECT_NEAR(p.y, 0.0, 1e-9);
    EXPECT_NEAR(tm.GetProjectedOrigin().x, 500.0, 1e-9);
}

TEST(GeoProjUtm, InverseStopsOnUndefinedAndFarInput) {
    QZ_GeoProj_UTM tm(140, 36, 54, "WGS 84");
    Point2D g;
    tm.Inverse(std::numeric_limits<float>::quiet_NaN(), 1000.0f, g);
    EXPECT_TRUE(std::isnan(g.x) || std::isnan(g.y));
    // Far outside any zone the iteration need not settle; it must still return.
    tm.Inverse(9.0e6f, 1.0e7f, g);
    tm.Inverse(-3.0e7f, 2.0e7f, g);
    SUCCEED();
}

TEST(GeoProjUtm, SetOriginAndClone) {
    QZ_GeoProj_UTM tm(139.7, 36, -2, "WGS 84");
    tm.SetMapBox(139, 141, 35, 37, 0, 1000);
    const Point2D centre = tm.GetProjectedCentre();
    const Point2D origin{138.0, 10.0};
    tm.SetOrigin(&origin);
    EXPECT_DOUBLE_EQ(tm.GetCentralMeridian(), 141.0);
    EXPECT_DOUBLE_EQ(tm.GetOrigin().y, 10.0);
    // The projected centre is left as it was.
    EXPECT_EQ(tm.GetProjectedCentre().x, centre.x);
    // The box record still comes from the old meridian; the clone walks it on the new one.
    std::unique_ptr<QZ_GeoProj> copy(tm.Clone());
    tm.SetMapBox(*tm.GetMapBox());
    auto* utm = dynamic_cast<QZ_GeoProj_UTM*>(copy.get());
    ASSERT_NE(utm, nullptr);
    EXPECT_DOUBLE_EQ(utm->GetCentralMeridian(), 141.0);
    EXPECT_EQ(copy->GetMapBox()->west, 139.0f);
    EXPECT_EQ(copy->GetMapBox()->x0, tm.GetMapBox()->x0);
}

TEST(GeoProjLambert, ForwardMatchesCs2cs) {
    QZ_GeoProj_LambertAEA laea(140, 36, "WGS 84");
    EXPECT_EQ(laea.GetName(), "Lambert");
    for (const LaeaCase& c : kLaeaCases) {
        SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat);
        Point2D p;
        laea.Forward(c.lon, c.lat, p);
        EXPECT_NEAR(p.x, c.x, 0.001);
        EXPECT_NEAR(p.y, c.y, 0.001);
        Point2D g;
        laea.Inverse(c.x, c.y, g);
        EXPECT_NEAR(g.x, c.lon, 1e-5);
        EXPECT_NEAR(g.y, c.lat, 1e-5);
    }
    Point2D p{1, 1};
    laea.Forward(140.0, 36.0, p);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(laea.GetProjectedOrigin().x, 0.0);
}

TEST(GeoProjLambert, SetOriginAndClone) {
    QZ_GeoProj_LambertAEA laea(140, 36, "WGS 84");
    laea.SetMapBox(139, 141, 35, 37, 0, 1);
    const Point2D origin{141.0, 37.0};
    laea.SetOrigin(&origin);
    Point2D p;
    laea.Forward(141.0, 37.0, p);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    // Seen from (141, 37) the old origin lies to the south-west.
    laea.Forward(140.0, 36.0, p);
    EXPECT_LT(p.x, 0.0);
    EXPECT_LT(p.y, 0.0);
    std::unique_ptr<QZ_GeoProj> copy(laea.Clone());
    EXPECT_EQ(copy->GetKind(), QZ_GeoProj::kLambert);
    // The clone is made at the centre of the box.
    EXPECT_DOUBLE_EQ(copy->GetOrigin().x, 140.0);
    EXPECT_DOUBLE_EQ(copy->GetOrigin().y, 36.0);
}

TEST(GeoProjQuick, CloneCopiesThePointList) {
    QZ_GeoProj quick(140, 36, "WGS 84");
    quick.SetMapBox(139.5, 140.5, 35.5, 36.5, 0, 1);
    quick.Points().push_back({1.0, 2.0});
    std::unique_ptr<QZ_GeoProj> copy(quick.Clone());
    ASSERT_EQ(copy->Points().size(), 1u);
    EXPECT_EQ(copy->Points()[0].y, 2.0);
    EXPECT_EQ(copy->GetMapBox()->x0, quick.GetMapBox()->x0);
    QZ_GeoProj_UTM tm(140, 36, 54, "WGS 84");
    tm.Points().push_back({1.0, 2.0});
    std::unique_ptr<QZ_GeoProj> utm(tm.Clone());
    EXPECT_TRUE(utm->Points().empty());
}

TEST(GeoProjQuick, ForwardInverseAndCentreLatitude) {
    QZ_GeoProj quick(140, 36, "WGS 84");
    EXPECT_EQ(quick.GetName(), "Cylinder");
    Point2D p;
    quick.Forward(141.0, 36.0, p);
    EXPECT_NEAR(p.x, std::cos(36.0 * 3.14159265358979323846 / 180.0) * 100000.0, 1e-6);
    EXPECT_EQ(p.y, 0.0);
    // The cosine is that of the centre latitude, not of the origin.
    quick.SetCentre(140, 60);
    quick.Forward(141.0, 36.0, p);
    EXPECT_NEAR(p.x, 50000.0, 1e-6);
    Point2D g;
    quick.Inverse(50000.0, 150000.0, g);
    EXPECT_NEAR(g.x, 141.0, 1e-12);
    EXPECT_NEAR(g.y, 37.5, 1e-12);
}

TEST(GeoProjMapBox, ExtentMatchesPyprojEdgeWalk) {
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(testing::Message() << c.west << " " << c.east << " " << c.south << " " << c.north);
        QZ_GeoProj_UTM tm((c.west + c.east) / 2, (c.south + c.north) / 2, -2, "WGS 84");
        tm.SetCentre((c.west + c.east) / 2, (c.south + c.north) / 2);
        tm.SetMapBox(c.west, c.east, c.south, c.north, -5, 5);
        const GeoMapBox* box = tm.GetMapBox();
        EXPECT_NEAR(box->xSpan, c.xSpan, c.tolerance);
        EXPECT_NEAR(box->ySpan, c.ySpan, c.tolerance);
        EXPECT_NEAR(box->x0, c.xMin, c.tolerance);
        EXPECT_NEAR(box->y0, c.yMin, c.tolerance);
        EXPECT_NEAR(box->x1, c.xMin + c.xSpan, c.tolerance);
        EXPECT_NEAR(box->y1, c.yMin + c.ySpan, c.tolerance);
        EXPECT_EQ(box->zMin, -5.0f);
        double xs, ys, x0, y0;
        tm.GetBoxExtent(c.west, c.east, c.south, c.north, xs, ys, x0, y0);
        EXPECT_NEAR(xs, c.xSpan, c.tolerance);
        EXPECT_NEAR(y0, c.yMin, c.tolerance);
    }
}

TEST(GeoProjMapBox, RelativeOperations) {
    QZ_GeoProj_UTM tm(140, 36, -2, "WGS 84");
    tm.SetMapBox(139, 141, 35, 37, 0, 1000);
    Point2D p;
    EXPECT_EQ(tm.ForwardFromCentre(140.0, 36.0, p), 1);
    EXPECT_NEAR(p.x, 0.0, 1e-9);
    EXPECT_NEAR(p.y, 0.0, 1e-9);
    EXPECT_EQ(tm.ForwardFromCentre(142.0, 36.0, p), 0);
    EXPECT_EQ(tm.IsInMapBox(139.0, 37.0), 1);
    EXPECT_EQ(tm.IsInMapBox(138.99, 36.0), 0);
    // The corner offset is the western edge's smallest x and the northern edge's largest y.
    tm.ForwardFromCorner(139.0, 37.0, p);
    EXPECT_LE(p.y, 1e-9);
    EXPECT_GE(p.x, -1e-9);
    Point2D g;
    tm.ForwardFromCentre(139.5, 35.5, p);
    tm.InverseFromCentre(p.x, p.y, g);
    EXPECT_NEAR(g.x, 139.5, 1e-5);
    EXPECT_NEAR(g.y, 35.5, 1e-5);
    tm.ForwardFromCorner(140.5, 36.5, p);
    tm.InverseFromCorner(p.x, p.y, g);
    EXPECT_NEAR(g.x, 140.5, 1e-5);
    EXPECT_NEAR(g.y, 36.5, 1e-5);
}

TEST(GeoProjMapBox, ProjectedBoxGivesTheBoxBack) {
    QZ_GeoProj_UTM tm(140, 36, -2, "WGS 84");
    tm.SetMapBox(139, 141, 35, 37, 0, 1000);
    const GeoMapBox before = *tm.GetMapBox();
    tm.SetProjectedBox(before.x0, before.x1, before.y0, before.y1, 0, 1000);
    // The north-west and south-east corners of the walked rectangle lie outside the curved edges,
    // so the new box is a little wider; its extent holds the old rectangle.
    const GeoMapBox* after = tm.GetMapBox();
    EXPECT_LE(after->west, 139.0f + 1e-4f);
    EXPECT_GE(after->east, 141.0f - 1e-4f);
    EXPECT_LE(after->x0, before.x0 + 0.5f);
    EXPECT_NEAR(tm.BoxWest(), after->west, 1e-6);
}

TEST(GeoProjMapBox, BoxWithoutWidthDoesNotHang) {
    QZ_GeoProj_UTM tm(140, 36, -2, "WGS 84");
    tm.SetMapBox(140, 140, 35, 37, 0, 0);
    EXPECT_EQ(tm.GetMapBox()->xSpan, 0.0f);
    double xs, ys, x0, y0;
    tm.GetBoxExtent(141, 139, 35, 37, xs, ys, x0, y0);
    SUCCEED();
}

TEST(CreateGeoProj, DescriptionTexts) {
    std::unique_ptr<QZ_GeoProj> empty(CreateGeoProj(""));
    EXPECT_EQ(empty->GetKind(), QZ_GeoProj::kQuick);
    EXPECT_EQ(empty->GetSystem(), "WGS 84");
    EXPECT_EQ(empty->GetOrigin().x, 0.0);
    std::unique_ptr<QZ_GeoProj> upper(CreateGeoProj("proj=UTM zone=54"));
    EXPECT_EQ(upper->GetKind(), QZ_GeoProj::kQuick);
    std::unique_ptr<QZ_GeoProj> utm(CreateGeoProj("proj=utm zone=54 pC_lo=140 pC_la=36"));
    ASSERT_EQ(utm->GetKind(), QZ_GeoProj::kTransverseMercator);
    EXPECT_DOUBLE_EQ(static_cast<QZ_GeoProj_UTM*>(utm.get())->GetCentralMeridian(), 141.0);
    EXPECT_DOUBLE_EQ(utm->GetCentre().x, 140.0);
    EXPECT_DOUBLE_EQ(utm->GetCentre().y, 36.0);
    std::unique_ptr<QZ_GeoProj> lambert(CreateGeoProj("proj=lambert pC_lo=10 pC_la=50 sys=Tokyo"));
    EXPECT_EQ(lambert->GetKind(), QZ_GeoProj::kLambert);
    EXPECT_EQ(lambert->GetSystem(), "Tokyo");
    EXPECT_DOUBLE_EQ(lambert->GetOrigin().y, 50.0);
}
