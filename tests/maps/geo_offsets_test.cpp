// GCJ-02 offsets, the zone-numbered transverse Mercator against PROJ's cs2cs (through
// tests/tools/grid_ops_reference.py), the scale bar on the recording surface and the map KML file
// through xmllint.

#include "maps/geo_offsets.h"

#include "maps/geo_proj.h"
#include "platform/process.h"
#include "platform/recording_dc.h"
#include "platform/shell.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// Runs a tool and returns what it wrote. Both checks are non-fatal, so after a failure the caller
// still gets the text and carries on. The output always goes to run.out in the folder, so it is
// read back before the next run can replace it.
std::string RunTool(const TempFolder& folder, const std::vector<std::string>& argv) {
    const std::string out = folder / "run.out";
    int status = -1;
    EXPECT_EQ(platform::RunRedirected(argv, "/dev/null", out, &status), 0);
    const std::string text = kelmu_test::ReadText(out);
    EXPECT_EQ(status, 0) << argv[0] << ": " << text;
    return text;
}

// Longitude comes first here, but the GCJ conversions take latitude first, so call sites pass
// p.lat, p.lon.
struct LonLat {
    double lon, lat;
};

} // namespace

TEST(ZoneTm, ForwardAndInverseMatchCs2cs) {
    TempFolder folder;
    // Points across zones, both hemispheres, near zone edges and far from the central meridian.
    // 140.9 E lies 0.1 degree west of the central meridian 141, not 5.9 degrees east of 135: the
    // packed easting would wrap into the next zone's numbers there.
    const std::vector<LonLat> points = {{140.9, 35.6},  {140.9, 0.5},   {141.0, 0.0},   {139.7, 35.6},
                                        {137.99, 36.5}, {138.01, 36.5}, {2.35, 48.85},  {-0.1, 51.5},
                                        {-77.5, -0.5},  {-70.6, -33.4}, {174.8, -41.3}, {-179.9, 65.0},
                                        {12.5, 78.2},   {116.4, 39.9}};
    std::ostringstream in;
    // 17 significant digits carry a double through text unchanged, so the reference tool works on
    // exactly the same points.
    in.precision(17);
    for (const LonLat& p : points)
        in << p.lon << " " << p.lat << "\n";
    kelmu_test::WriteText(folder / "points.txt", in.str());
    const std::string text =
        RunTool(folder, {"/usr/bin/python3", std::string(KELMU_TEST_DATA) + "/../tools/grid_ops_reference.py",
                         "tm", folder / "points.txt"});
    std::istringstream ref(text);
    for (const LonLat& p : points) {
        SCOPED_TRACE(testing::Message() << p.lon << " " << p.lat);
        double northing = 0.0, packed = 0.0;
        // The reference prints one pair for each point in input order, so the two lists are read
        // in step. A short output stops the test here instead of comparing against stale values.
        ASSERT_TRUE(ref >> northing >> packed);
        Point2D out;
        EXPECT_EQ(GeoToZoneTm(p.lon, p.lat, &out), 0);
        // x holds the northing and y the packed easting; ZoneTmToGeo returns longitude in x and
        // latitude in y.
        EXPECT_NEAR(out.x, northing, 2e-3);
        EXPECT_NEAR(out.y, packed, 2e-3);
        if (out.y < 1000000.0) {
            // Zones west of Greenwich pack below a million: the inverse refuses them.
            EXPECT_EQ(ZoneTmToGeo(out.x, out.y, &out), -1);
            continue;
        }
        Point2D back;
        // The inverse gets the reference's coordinates, not the forward result, so matching errors
        // in the two directions cannot cancel.
        ASSERT_EQ(ZoneTmToGeo(northing, packed, &back), 0);
        // The inverse series: a few millimetres at the zone's edge.
        EXPECT_NEAR(back.x, p.lon, 5e-8);
        // 5e-8 degrees of latitude is about 5.6 mm.
        EXPECT_NEAR(back.y, p.lat, 5e-8);
    }
}

TEST(ZoneTm, InverseFarFromTheCentralMeridianMatchesCs2cs) {
    // Northing, packed easting and PROJ's inverse on the projection's own e^2 (tests/tools/
    // grid_ops_reference.py tm-inverse), 190 to 500 km from the central meridian, where the
    // inverse series agrees with PROJ within a few 1e-9 degrees.
    struct Case {
        double north, packed, lon, lat;
    };
    // The packed easting is the zone number times a million, plus 500000, plus the offset from the
    // central meridian. 42018271.3 is zone 42, whose meridian is 42 x 6 - 3 = 249, or -111
    // degrees, and the offset is 18271.3 - 500000 = -481728.7 m.
    const Case cases[] = {{513043.26141501585, 42018271.30735047, -115.33737133190, 4.62638596805},
                          {513043.26141501585, 24834000.0, 144.00876942459, 4.63329437937},
                          {3980000.0, 24166000.0, 137.30142456654, 35.89304091260},
                          {3980000.0, 24920000.0, 145.64837750232, 35.85998300735},
                          {-2500000.0, 25080000.0, 142.91932151457, -22.54597685546}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.north << " " << c.packed);
        Point2D out;
        ASSERT_EQ(ZoneTmToGeo(c.north, c.packed, &out), 0);
        EXPECT_NEAR(out.x, c.lon, 4e-9);
        EXPECT_NEAR(out.y, c.lat, 4e-9);
    }
}

TEST(ZoneTm, RoundTripsWithinAMillimetreAcrossTheZone) {
    // A degree of latitude is at most 111.7 km long.
    constexpr double kMetresPerDegree = 111700.0;
    for (double lat = -80.0; lat <= 80.0; lat += 4.0) {
        // Twenty steps of 0.2999 lead from -2.999 to 2.999. The limit lies slightly higher so that
        // accumulated rounding does not drop the last column, and every point stays inside the
        // zone centred on 141.
        for (double dl = -2.999; dl <= 2.9995; dl += 0.2999) {
            const double lon = 141.0 + dl;
            SCOPED_TRACE(testing::Message() << lon << " " << lat);
            Point2D tm, back;
            ASSERT_EQ(GeoToZoneTm(lon, lat, &tm), 0);
            ASSERT_EQ(ZoneTmToGeo(tm.x, tm.y, &back), 0);
            // The degree errors become metres, with longitude shortened by the cosine of the
            // latitude. Using the longest degree can only overstate the error.
            const double north = (back.y - lat) * kMetresPerDegree,
                         east = (back.x - lon) * kMetresPerDegree * std::cos(lat * M_PI / 180.0);
            EXPECT_LT(std::hypot(north, east), 1e-3);
        }
    }
}

TEST(ZoneTm, ZoneNumberAndPoleCases) {
    Point2D out;
    ASSERT_EQ(GeoToZoneTm(141.0, 0.0, &out), 0);
    EXPECT_EQ(out.x, 0.0);
    // On the equator and the central meridian both offsets vanish, leaving zone 24 and the false
    // easting of 500000, exactly.
    EXPECT_EQ(out.y, 24.5e6);
    // The 7s are markers: a refused conversion must leave x as it was.
    out = {7.0, 7.0};
    // One below a million, so the packed value carries no zone number.
    EXPECT_EQ(ZoneTmToGeo(0.0, 999999.0, &out), -1);
    EXPECT_EQ(out.x, 7.0);
    ASSERT_EQ(ZoneTmToGeo(0.0, 24.5e6, &out), 0);
    EXPECT_NEAR(out.x, 141.0, 1e-12);
    EXPECT_NEAR(out.y, 0.0, 1e-12);
    // The meridian arc to the pole: a quarter of the WGS 84 meridian.
    EXPECT_NEAR(MeridianArcWgs84(M_PI / 2), 10001965.729, 1e-3);
}

TEST(Gcj, OffsetsAreInvertedInsideTheAreaOnly) {
    // Outside the area nothing moves.
    for (const LonLat& p : {LonLat{2.0, 48.0}, LonLat{139.7, 35.6}, LonLat{71.9, 30.0}, LonLat{100.0, 0.5}}) {
        // The results are compared exactly: outside the area the input comes back unchanged, with
        // no rounding from adding and removing an offset.
        const Point2D g = WgsToGcj(p.lat, p.lon);
        EXPECT_EQ(g.x, p.lon);
        EXPECT_EQ(g.y, p.lat);
        const Point2D w = GcjToWgs(p.lat, p.lon);
        EXPECT_EQ(w.x, p.lon);
        EXPECT_EQ(w.y, p.lat);
    }
    // Beijing moves by a few hundred metres.
    const Point2D b = WgsToGcj(39.9, 116.4);
    // 111000 m per degree is a rough figure, good enough for the wide bounds below.
    const double north = (b.y - 39.9) * 111000.0,
                 east = (b.x - 116.4) * 111000.0 * std::cos(39.9 * M_PI / 180);
    const double metres = std::hypot(north, east);
    EXPECT_GT(metres, 200.0);
    EXPECT_LT(metres, 1000.0);
    for (const LonLat& p :
         {LonLat{116.4, 39.9}, LonLat{121.47, 31.23}, LonLat{104.07, 30.67}, LonLat{87.6, 43.8},
          LonLat{126.6, 45.75}, LonLat{110.3, 20.0}, LonLat{73.0, 39.0}, LonLat{137.0, 55.0}}) {
        SCOPED_TRACE(testing::Message() << p.lon << " " << p.lat);
        const Point2D g = WgsToGcj(p.lat, p.lon);
        // Without this check, a pair of conversions that moved nothing would pass the round trip.
        EXPECT_NE(g.x, p.lon);
        // The shifted point goes back in with its latitude, g.y, first.
        const Point2D w = GcjToWgs(g.y, g.x);
        // 1e-6 degrees is about 0.11 m of latitude, so the inverse need not be exact.
        EXPECT_NEAR(w.x, p.lon, 1e-6);
        EXPECT_NEAR(w.y, p.lat, 1e-6);
    }
    // The western edge itself counts as outside here. The coarse test below takes longitude first
    // and counts its edges as inside.
    EXPECT_TRUE(IsOutsideGcjArea(30.0, 72.0));
    EXPECT_FALSE(IsOutsideGcjArea(30.0, 72.01));
    EXPECT_TRUE(IsInGcjAreaCoarse(72.0, 0.0));
    EXPECT_TRUE(IsInGcjAreaCoarse(138.0, 56.0));
    EXPECT_FALSE(IsInGcjAreaCoarse(138.1, 30.0));
    double dLat = 0.0, dLon = 0.0;
    // The offsets come out latitude first and must be the very shift WgsToGcj applied.
    GcjOffset(39.9, 116.4, &dLat, &dLon);
    EXPECT_NEAR(b.y - 39.9, dLat, 1e-15);
    EXPECT_NEAR(b.x - 116.4, dLon, 1e-15);
}

TEST(ScaleBar, LabelsAndSegments) {
    struct Case {
        double scale;
        std::vector<std::string> labels;
    };
    // The bar is 4000 drawing units long and stands for 4000 / scale metres: 4000 m at scale 1,
    // and 400000 m, labelled 400km, at 0.01. Only the last label carries the unit.
    for (const Case& c : {Case{1.0, {"0", "2000", "4000m"}}, Case{0.01, {"0", "200", "400km"}}}) {
        SCOPED_TRACE(c.scale);
        platform::RecordingDC dc;
        // The pen, brush and background mode are set to known values first, so the checks at the
        // end can show that drawing put them back.
        const platform::Pen pen{platform::PenStyle::Dot, 3, 0x123456};
        dc.SelectPen(pen);
        dc.SelectBrush(platform::Brush::SolidBrush(platform::kWhite));
        dc.SetBkMode(platform::BackgroundMode::Opaque);
        QZ_GeoProj proj(140.0, 36.0, "WGS 84");
        proj.DrawScaleBar(dc, 100, 50, c.scale);
        EXPECT_EQ(dc.Texts(), c.labels);
        const auto texts = dc.OfKind(platform::RecordKind::Text);
        ASSERT_EQ(texts.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // The labels stand at the start, middle and end of the bar: x = 100, 2100 and 4100.
            EXPECT_EQ(texts[i]->points[0], (platform::Point{100 + 2000 * static_cast<int>(i), 250}));
            EXPECT_EQ(texts[i]->textAlign, platform::TextAlign::Bottom | platform::TextAlign::Center);
            EXPECT_EQ(texts[i]->backgroundMode, platform::BackgroundMode::Transparent);
        }
        const auto rects = dc.OfKind(platform::RecordKind::Rectangle);
        ASSERT_EQ(rects.size(), 4u);
        // Rectangles are recorded in drawing order, the two white ones before the two black ones.
        // By position the colours alternate, starting with white at 100.
        const int lefts[] = {100, 2100, 1100, 3100};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rects[i]->rect, (platform::Rect{lefts[i], 50, lefts[i] + 1000, 200}));
            EXPECT_EQ(rects[i]->pen.width, 20);
            EXPECT_EQ(rects[i]->pen.color, platform::kBlack);
            EXPECT_EQ(rects[i]->brush.color, i < 2 ? platform::kWhite : platform::kBlack);
        }
        EXPECT_EQ(dc.GetPen(), pen);
        EXPECT_EQ(dc.GetBrush(), platform::Brush::SolidBrush(platform::kWhite));
        EXPECT_EQ(dc.GetBkMode(), platform::BackgroundMode::Opaque);
    }
}

TEST(MapKml, WrittenWellFormedAndHandedOn) {
    TempFolder folder;
    // Takes the place of the platform's shell while scoped lives, so the written map is recorded
    // as a target and not opened. It is declared first so that it outlives the scope that refers
    // to it.
    platform::RecordingShell shell;
    platform::ScopedShell scoped(shell);
    QZ_GeoProj proj(140.0, 36.0, "WGS 84");
    // The order is west, east, south, north, as the edges expected in the file below show.
    proj.SetMapBox(139.0, 141.5, 35.0, 37.25, 0.0, 1.0);
    // With no box passed, the edges come from SetMapBox.
    proj.WriteMapKml(folder / "map.kml", nullptr);
    // xmllint prints nothing for well-formed input and exits with an error otherwise, which
    // RunTool turns into a failure.
    RunTool(folder, {"xmllint", "--noout", folder / "map.kml"});
    const std::string text = kelmu_test::ReadText(folder / "map.kml");
    for (const char* part :
         {"    <name>ZurAzad</name>\n", "\t<Style id=\"s_fault\">\n\t\t<LineStyle>\n\t\t\t<width>3</width>\n",
          "\t<Style "
          "id=\"s_route\">\n\t\t<LineStyle>\n\t\t\t<width>2</width>\n\t\t\t<color>ffffff00</color>\n",
          "/mapfiles/kml/paddle/E.png</href>\n", "<href>map.jpg</href>",
          "\t    <north>37.250000</north>\n\t    <south>35.000000</south>\n\t    <east>141.500000</east>\n"
          "\t    <west>139.000000</west>\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_EQ(shell.Targets(), std::vector<std::string>{folder / "map.kml"});

    // A box of its own, and a name that XML must escape.
    const float box[4] = {10.5f, 9.0f, 45.0f, 44.0f};
    // The box passed here replaces the map box, and its first value becomes the east edge. The
    // image is named after the KML file, so the ampersand also reaches the XML text.
    proj.WriteMapKml(folder / "r&d.kml", box);
    RunTool(folder, {"xmllint", "--noout", folder / "r&d.kml"});
    const std::string second = kelmu_test::ReadText(folder / "r&d.kml");
    EXPECT_NE(second.find("<href>r&amp;d.jpg</href>"), std::string::npos);
    EXPECT_NE(second.find("<east>10.500000</east>"), std::string::npos);

    // Nothing written, nothing opened.
    const std::size_t opened = shell.Targets().size();
    // The folder none does not exist, so the file cannot be created and the count of opened
    // targets must stay the same.
    proj.WriteMapKml(folder / "none/map.kml", nullptr);
    EXPECT_EQ(shell.Targets().size(), opened);
}
