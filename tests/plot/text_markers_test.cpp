/*
 * Checks the drawing helpers for markers, text, fill patterns and bitmaps by reading back what
 * they leave on a recording surface. The fixture gives each TextMarkers test a fresh surface in
 * HiMetric units, and tests that draw several cases clear it between them so that record indices
 * start again at 0. Expected points are whole page units, so many of the checks pin the rounding
 * or truncation as well as the shape. Several tests also set or read the pen, brush, font or
 * colours, because the helpers must leave the caller's drawing state as they found it.
 */
#include "plot/text_markers.h"

#include "core/vector3d.h"
#include "platform/dc_printers.h"
#include "platform/recording_dc.h"
#include "plot/plot_font.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

// A recording surface in the plot views' units.
struct PlotSurface : ::testing::Test {
    RecordingDC dc;
    // In HiMetric mode y grows upwards, so text that moves down the page has falling y values in
    // the tests below.
    PlotSurface() { dc.SetMapMode(MapMode::HiMetric); }
    // at() throws on a missing record, which fails the test instead of reading past the end.
    std::vector<Point> PointsOf(std::size_t i) const { return dc.Records().at(i).points; }
};

using TextMarkers = PlotSurface;

} // namespace

// One call of DrawMarker and what it must record. With two lines, just the first one's ends are
// compared; the second is covered by the record count.
struct MarkerCase {
    int type;
    int size;
    RecordKind kind;
    std::vector<Point> points; // polygon points, or the two lines' ends
    int records;
};

TEST_F(TextMarkers, DrawMarkerShapes) {
    // Size matters as well as type: type 3 is a single pixel at size 9 and a triangle at size 15.
    // The type 6 row has seven points because its outline repeats the first one, while the other
    // polygons leave the closing to the surface.
    const MarkerCase cases[] = {
        {3, 9, RecordKind::Pixel, {{1000, 2000}}, 1},
        {-1, 50, RecordKind::Pixel, {{1000, 2000}}, 1},
        {1, 50, RecordKind::Polygon, {{1025, 2000}, {1000, 2050}, {975, 2000}, {1000, 1950}}, 1},
        {11, 50, RecordKind::Line, {{950, 2000}, {1050, 2000}}, 2},
        {2, 50, RecordKind::Polygon, {{1050, 2000}, {1000, 2025}, {950, 2000}, {1000, 1975}}, 1},
        {3, 15, RecordKind::Polygon, {{1015, 1989}, {1000, 2019}, {985, 1989}}, 1},
        {5, 50, RecordKind::Polygon, {{1050, 2000}, {1000, 2050}, {950, 2000}, {970, 1950}, {1030, 1950}}, 1},
        {6,
         100,
         RecordKind::Polygon,
         {{1100, 2000}, {1050, 1915}, {950, 1915}, {900, 2000}, {950, 2085}, {1050, 2085}, {1100, 2000}},
         1},
        {7, 50, RecordKind::Line, {{950, 2000}, {1050, 2000}}, 2},
        {8, 50, RecordKind::Line, {{950, 1950}, {1050, 2050}}, 2},
        {19, 50, RecordKind::Line, {}, 0},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " size " << c.size);
        dc.Clear();
        DrawMarker(dc, 1000, 2000, c.type, c.size);
        ASSERT_EQ(static_cast<int>(dc.Records().size()), c.records);
        // Type 19 draws nothing, so there is no first record to look at.
        if (c.records == 0)
            continue;
        EXPECT_EQ(dc.Records()[0].kind, c.kind);
        EXPECT_EQ(PointsOf(0), c.points);
        if (c.kind == RecordKind::Pixel) {
            // A pixel carries its own colour instead of using the pen, so it is checked here.
            EXPECT_EQ(dc.Records()[0].color, kBlack);
        }
    }
}

TEST_F(TextMarkers, CircleAndSquareMarkers) {
    DrawMarker(dc, 100, -100, 0, 40);
    DrawMarker(dc, 100, -100, 4, 40);
    ASSERT_EQ(dc.Records().size(), 2u);
    EXPECT_EQ(dc.Records()[0].kind, RecordKind::Ellipse);
    // The size is a half width: 100 - 40 = 60 and 100 + 40 = 140, and the same around y = -100.
    // The circle and the square share this box.
    EXPECT_EQ(dc.Records()[0].rect, (Rect{60, -140, 140, -60}));
    EXPECT_EQ(dc.Records()[1].kind, RecordKind::Rectangle);
    EXPECT_EQ(dc.Records()[1].rect, (Rect{60, -140, 140, -60}));
}

TEST_F(TextMarkers, StarPentagonAndDiamondPoints) {
    DrawStar(dc, 0, 0, 1000);
    DrawPentagon(dc, 100, 100, 1000);
    DrawDiamond(dc, 0, 0, 30);
    ASSERT_EQ(dc.Records().size(), 3u);
    // Ten corners, 36 degrees apart, alternate between the radius 1000 and half of it. The second
    // is 500 sin 36 = 293.9 and 500 cos 36 = 404.5, rounded to 294 and 405.
    EXPECT_EQ(PointsOf(0), (std::vector<Point>{{0, 1000},
                                               {294, 405},
                                               {951, 309},
                                               {476, -155},
                                               {588, -809},
                                               {0, -500},
                                               {-588, -809},
                                               {-476, -155},
                                               {-951, 309},
                                               {-294, 405}}));
    // The outer corners of the star moved by (100, 100): 951 + 100 = 1051 and 309 + 100 = 409.
    EXPECT_EQ(PointsOf(1),
              (std::vector<Point>{{100, 1100}, {1051, 409}, {688, -709}, {-488, -709}, {-851, 409}}));
    EXPECT_EQ(PointsOf(2), (std::vector<Point>{{0, 30}, {30, 0}, {0, -30}, {-30, 0}}));
}

// The number of points tells the shapes apart: 10 for the star, 5 for the pentagon, 4 for the
// diamond.
struct SymbolCase {
    float value;
    int set;
    RecordKind kind;
    std::size_t points; // 0 for an ellipse
};

TEST_F(TextMarkers, DrawSizedSymbolChoosesByValueAndSet) {
    // For set 2 the steps lie at 5.0 for the star and 4.0 for the diamond, and 3.9 falls through
    // to the circle. The sign of the set matters: 2 gives a star where -2 gives a pentagon. A set
    // with no rule of its own, such as 77, ends at the circle even for a large value.
    const SymbolCase cases[] = {
        {5.0f, 2, RecordKind::Polygon, 10},  {5.0f, -2, RecordKind::Polygon, 5},
        {5.0f, 3, RecordKind::Polygon, 10},  {5.0f, 1, RecordKind::Polygon, 4},
        {4.0f, 2, RecordKind::Polygon, 4},   {3.9f, 2, RecordKind::Ellipse, 0},
        {7.0f, -11, RecordKind::Polygon, 5}, {6.0f, -11, RecordKind::Polygon, 4},
        {2.5f, -33, RecordKind::Polygon, 4}, {9.0f, 77, RecordKind::Ellipse, 0},
    };
    for (const SymbolCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value << " set " << c.set);
        dc.Clear();
        DrawSizedSymbol(dc, 0, 0, c.value, 100.0f, c.set);
        ASSERT_EQ(dc.Records().size(), 1u);
        EXPECT_EQ(dc.Records()[0].kind, c.kind);
        if (c.kind == RecordKind::Ellipse)
            EXPECT_EQ(dc.Records()[0].rect, (Rect{-100, -100, 100, 100}));
        else
            EXPECT_EQ(PointsOf(0).size(), c.points);
    }
    dc.Clear();
    // Sets 4 and -4 suppress the symbol altogether, even for a value as high as 9.
    DrawSizedSymbol(dc, 0, 0, 9.0f, 100.0f, 4);
    DrawSizedSymbol(dc, 0, 0, 9.0f, 100.0f, -4);
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(TextMarkers, ArrowHeadOnlyFromLength100) {
    // One unit short of 100 there is a shaft and no head.
    DrawArrow(dc, 0, 0, 99, 0);
    ASSERT_EQ(dc.Records().size(), 1u);
    EXPECT_EQ(dc.Records()[0].kind, RecordKind::Line);
    dc.Clear();
    DrawArrow(dc, 0, 0, 400, 0);
    // The head is a quarter of 400, so 100 long: 400 - 100 cos 15 = 303.4 and 100 sin 15 = 25.9,
    // truncated to 303 and 25. Its outline starts and ends at the tip.
    ASSERT_EQ(dc.Records().size(), 2u);
    EXPECT_EQ(PointsOf(0), (std::vector<Point>{{0, 0}, {400, 0}}));
    // A quarter of the shaft back from the tip, turned by 15 degrees either way.
    EXPECT_EQ(PointsOf(1), (std::vector<Point>{{400, 0}, {303, 25}, {303, -25}, {400, 0}}));
}

TEST_F(TextMarkers, DrawTextLines) {
    Font f;
    f.height = -300;
    dc.SelectFont(f);
    const int h = dc.GetTextExtent("Hypo").cy;
    // The y values below are multiples of this height, so the test stops here if the font does not
    // measure 300.
    ASSERT_EQ(h, 300);

    int y = 0;
    DrawTextLines(dc, 10, y, "a\nb\n");
    // The newline at the end closes the second line and does not start an empty third one.
    EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"a", "b"}));
    // y is passed by reference and moves 1.2 x 300 = 360 down for each line, so the caller can go
    // on writing from it.
    EXPECT_EQ(y, -720); // 2.4 line heights
    EXPECT_EQ(PointsOf(1), (std::vector<Point>{{10, -360}}));

    dc.Clear();
    y = 0;
    DrawTextLines(dc, 0, y, "\nabc");
    // A newline in first place does not split the text: the whole string goes out as one line and
    // y moves by one step.
    EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"\nabc"}));
    EXPECT_EQ(y, -360);

    dc.Clear();
    y = 0;
    DrawTextLines(dc, 0, y, "");
    EXPECT_TRUE(dc.Records().empty());
    EXPECT_EQ(y, 0);

    dc.Clear();
    y = -29900;
    DrawTextLines(dc, 0, y, "a\nb\nc");
    // The first line takes y from -29900 to -30260, where drawing stops, so b and c are dropped.
    EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(y, -30260);
}

TEST_F(TextMarkers, DrawRotatedTextUsesTheScaledPlotFont) {
    // DrawRotatedText takes its face and height from this global font, so the test sets both
    // before the call.
    PlotFontScaled = DefaultPlotFont(1500);
    PlotFontScaled.height = -280;
    // The alignment and text colour set here differ from those passed to the call, so the checks
    // at the end can tell whether they were put back.
    dc.SetTextAlign(TextAlign::Left);
    dc.SetTextColor(Rgb(1, 2, 3));
    DrawRotatedText(dc, 500, -600, "Amp", 0, -90.0f, 30, Rgb(255, 0, 0));
    ASSERT_EQ(dc.Records().size(), 1u);
    const DrawRecord& r = dc.Records()[0];
    EXPECT_EQ(r.text, "Amp");
    EXPECT_EQ(r.points, (std::vector<Point>{{500, -600}}));
    EXPECT_EQ(r.font.height, -280);
    // Escapement and orientation count tenths of a degree: -90 x 10 = -900.
    EXPECT_EQ(r.font.escapement, -900);
    EXPECT_EQ(r.font.orientation, -900);
    EXPECT_EQ(r.font.faceName, "Times New Roman");
    EXPECT_EQ(r.textAlign, 30);
    EXPECT_EQ(r.textColor, Rgb(255, 0, 0));
    EXPECT_EQ(dc.GetTextAlign(), TextAlign::Left);
    EXPECT_EQ(dc.GetTextColor(), Rgb(1, 2, 3));
    EXPECT_EQ(dc.GetFont().faceName, "");
}

TEST_F(TextMarkers, DrawRotatedTextEscapementInSinglePrecision) {
    // angle x 10 is a float product: 12.7f x 10 rounds to 127 before it is truncated.
    const std::pair<float, int> cases[] = {{12.7f, 127}, {-90.0f, -900}, {45.5f, 455}, {0.05f, 0}};
    // 12.7f is slightly less than 12.7, so in double precision the product would be 126.999998 and
    // be cut to 126. 0.05 x 10 = 0.5 is cut to 0.
    for (const auto& [angle, escapement] : cases) {
        dc.Clear();
        DrawRotatedText(dc, 0, 0, "x", 0, angle, 0, kBlack);
        ASSERT_EQ(dc.Records().size(), 1u);
        EXPECT_EQ(dc.Records()[0].font.escapement, escapement) << angle;
        EXPECT_EQ(dc.Records()[0].font.orientation, escapement) << angle;
    }
}

TEST(PlotFont, DefaultByScreenWidth) {
    // Both limits belong to the smaller font: 1000 still gives -8 and 2000 still gives -10.
    EXPECT_EQ(DefaultPlotFont(1000).height, -8);
    EXPECT_EQ(DefaultPlotFont(1001).height, -10);
    EXPECT_EQ(DefaultPlotFont(2000).height, -10);
    EXPECT_EQ(DefaultPlotFont(2001).height, -12);
    const Font f = DefaultPlotFont(1920);
    EXPECT_EQ(f.weight, 400);
    EXPECT_EQ(f.charSet, 1);
    EXPECT_EQ(f.outPrecision, 5);
    EXPECT_EQ(f.faceName, "Times New Roman");
}

TEST(StrokeFont, GivenGlyphs) {
    // A glyph is its character code, then strokes, then -1. Each stroke is a kind, a point count
    // and that many x, y pairs: here kind 1 with the three points (25, 83), (50, 100) and (50, 0).
    EXPECT_EQ(StrokeFontGlyph('1'), (std::vector<int>{'1', 1, 3, 25, 83, 50, 100, 50, 0, -1}));
    EXPECT_EQ(StrokeFontGlyph('A'),
              (std::vector<int>{'A', 1, 3, 0, 0, 50, 100, 100, 0, 1, 2, 25, 50, 75, 50, -1}));
    EXPECT_EQ(StrokeFontGlyph('.'), (std::vector<int>{'.', 3, 4, 37, 16, 62, 16, 62, 0, 37, 0, -1}));
    const std::vector<int>& zero = StrokeFontGlyph('0');
    ASSERT_GE(zero.size(), 3u);
    // Index 2 is the point count of the first stroke.
    EXPECT_EQ(zero[2], 9);
    // The last seven numbers are a two-point stroke from (87, 91) to (12, 8) and the closing -1.
    EXPECT_EQ(std::vector<int>(zero.end() - 7, zero.end()), (std::vector<int>{1, 2, 87, 91, 12, 8, -1}));
}

TEST(StrokeFont, EveryPrintableCharacterIsWellFormed) {
    for (int c = 0; c < 128; ++c) {
        SCOPED_TRACE(c);
        const std::vector<int>& g = StrokeFontGlyph(c);
        // Codes 0 to 31 and 127 are control characters and have no glyph.
        if (c < 32 || c > 126) {
            EXPECT_TRUE(g.empty());
            continue;
        }
        // The shortest glyph is a code followed by -1, which is all a blank needs.
        ASSERT_GE(g.size(), 2u);
        EXPECT_EQ(g.front(), c);
        EXPECT_EQ(g.back(), -1);
        std::size_t i = 1;
        // i stands at the start of a stroke on each pass. The asserts inside stop the test before
        // a bad count could lead the walk past the end.
        while (g[i] != -1) {
            ASSERT_LT(i + 1, g.size());
            const int n = g[i + 1];
            ASSERT_GT(n, 0);
            // The n pairs must end before the closing -1, the last element of the glyph.
            ASSERT_LE(i + 2 + 2 * static_cast<std::size_t>(n), g.size() - 1);
            for (int k = 0; k < n; ++k) {
                EXPECT_GE(g[i + 2 + 2 * k], 0);
                EXPECT_LE(g[i + 2 + 2 * k], 100);
                // y has no lower bound here. A negative y cannot be taken for the end mark, since
                // -1 is looked for only where a stroke begins.
                EXPECT_LE(g[i + 3 + 2 * k], 100);
            }
            // Two header numbers and n pairs: for '1' this goes from 1 to 1 + 2 + 6 = 9, the index
            // of its -1.
            i += 2 + 2 * static_cast<std::size_t>(n);
        }
        if (c != ' ') {
            EXPECT_GT(g.size(), 2u);
        }
    }
    // Codes outside the table, negative ones included, give an empty glyph, not an access out of
    // range.
    EXPECT_TRUE(StrokeFontGlyph(200).empty());
    EXPECT_TRUE(StrokeFontGlyph(-1).empty());
}

TEST_F(TextMarkers, DrawStrokeTextPlacesGlyphs) {
    // size 100: g = 150, h = 120, X = 0.96, Y = 1.5; '1' advances 90 units, a blank 60.
    DrawStrokeText(dc, 0, 0, "1 1", 100.0f, 0.0f, TextAlign::Baseline, Rgb(0, 0, 255));
    // The blank draws nothing and only moves the position on.
    ASSERT_EQ(dc.Records().size(), 2u);
    // The glyph point (25, 83) becomes 25 x 0.96 = 24 and 83 x 1.5 = 124.5, truncated to 124.
    EXPECT_EQ(PointsOf(0), (std::vector<Point>{{24, 124}, {48, 150}, {48, 0}}));
    // The second '1' starts (90 + 60) x 0.96 = 144 further right: 24 + 144 = 168.
    EXPECT_EQ(PointsOf(1), (std::vector<Point>{{168, 124}, {192, 150}, {192, 0}}));
    EXPECT_EQ(dc.Records()[0].pen, (Pen{PenStyle::Solid, 15, Rgb(0, 0, 255)}));
    EXPECT_EQ(dc.GetPen(), Pen{});

    // Top alignment hangs the text g below the point; right alignment moves it back by 0.8 u.
    dc.Clear();
    DrawStrokeText(dc, 0, 0, "1", 100.0f, 0.0f, TextAlign::Right | TextAlign::Top, kBlack);
    ASSERT_EQ(dc.Records().size(), 1u);
    EXPECT_EQ(PointsOf(0)[0], (Point{-91, -25})); // -150 + 124.5, truncated

    // Turned by 90 degrees the text runs upwards.
    dc.Clear();
    DrawStrokeText(dc, 0, 0, "1", 100.0f, 90.0f, TextAlign::Baseline, kBlack);
    ASSERT_EQ(dc.Records().size(), 1u);
    // A quarter turn takes (x, y) to (-y, x), so (24, 124.5) becomes (-124.5, 24), again
    // truncated.
    EXPECT_EQ(PointsOf(0)[0], (Point{-124, 24}));
}

TEST_F(TextMarkers, DrawStrokeTextStopsAtControlAndHighCharacters) {
    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, the last 1 would become part of the escape.
    DrawStrokeText(dc, 0, 0,
                   "1\x01"
                   "1",
                   100.0f, 0.0f, 24, kBlack);
    // The text ends at the control character, so the second '1' is not drawn.
    EXPECT_EQ(dc.Records().size(), 1u);
    dc.Clear();
    // Bytes from 128 up, here a two-byte UTF-8 letter, end the text in the same way.
    DrawStrokeText(dc, 0, 0,
                   "1\xc3\xa9"
                   "1",
                   100.0f, 0.0f, 24, kBlack);
    EXPECT_EQ(dc.Records().size(), 1u);
    dc.Clear();
    DrawStrokeText(dc, 0, 0, "   ", 100.0f, 0.0f, 24, kBlack);
    EXPECT_TRUE(dc.Records().empty());
    // Closed outlines return to their first point; segments come in pairs.
    dc.Clear();
    DrawStrokeText(dc, 0, 0, ".H", 100.0f, 0.0f, 24, kBlack);
    // One outline for the full stop and three strokes for the H.
    ASSERT_EQ(dc.Records().size(), 4u);
    // The glyph lists four corners; the fifth point is the first one again.
    EXPECT_EQ(PointsOf(0).size(), 5u);
    EXPECT_EQ(PointsOf(0).front(), PointsOf(0).back());
    EXPECT_EQ(PointsOf(1).size(), 2u);
}

TEST_F(TextMarkers, FillPolygonSolidAndPointList) {
    const Point two[] = {{0, 0}, {1, 1}};
    // Two points enclose no area, so nothing is drawn.
    FillPolygonSolid(dc, two, 2, Rgb(9, 9, 9));
    EXPECT_TRUE(dc.Records().empty());
    const Point tri[] = {{0, 0}, {100, 0}, {0, 100}};
    FillPolygonSolid(dc, tri, 3, Rgb(0, 128, 0));
    ASSERT_EQ(dc.Records().size(), 1u);
    // The outline is drawn in the fill colour with a pen of width 1.
    EXPECT_EQ(dc.Records()[0].pen, (Pen{PenStyle::Solid, 1, Rgb(0, 128, 0)}));
    EXPECT_EQ(dc.Records()[0].brush, Brush::SolidBrush(Rgb(0, 128, 0)));
    EXPECT_EQ(dc.GetBrush(), Brush{});

    std::vector<Point> list = {{0, 0}, {10, 10}, {20, 0}};
    DrawPointList(dc, list, 25, Rgb(255, 0, 0), false);
    EXPECT_EQ(list.size(), 3u);
    // The last argument empties the list after drawing, so that the caller can collect the next
    // line in it; the call before leaves the list as it was.
    DrawPointList(dc, list, 25, Rgb(255, 0, 0), true);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(dc.Count(RecordKind::Polyline), 2);
    // Record 0 is the triangle, so the first polyline is record 1.
    EXPECT_EQ(dc.Records()[1].pen.width, 25);
}

TEST_F(TextMarkers, DrawStereoPoint) {
    DrawStereoPoint(dc, 5000, -5000, QZ_Vector3D(0.0, 0.0, 1.0), 1000, 0, 50, "Z");
    // The vertical vector falls on the centre of the net, where marker type 0 draws one circle.
    // The second record is the label, offset by 300 in both directions.
    ASSERT_EQ(dc.Records().size(), 2u);
    EXPECT_EQ(dc.Records()[0].rect, (Rect{4950, -5050, 5050, -4950}));
    EXPECT_EQ(PointsOf(1), (std::vector<Point>{{5300, -4700}}));
    EXPECT_EQ(dc.Records()[1].text, "Z");

    // Horizontal along +x: on the rim (tan 45 degrees comes out just below 1), turned by 180 degrees.
    dc.Clear();
    DrawStereoPoint(dc, 0, 0, QZ_Vector3D(1.0, 0.0, 0.0), 1000, 7, 50, "x");
    ASSERT_EQ(dc.Records().size(), 3u);
    // The radius comes out a little under 1000 and is cut to 999, so the line of marker type 7
    // runs from -999 - 50 to -999 + 50, and the label starts at -999 + 300 = -699.
    EXPECT_EQ(PointsOf(0), (std::vector<Point>{{-1049, 0}, {-949, 0}}));
    EXPECT_EQ(PointsOf(2), (std::vector<Point>{{-699, 300}}));
}

TEST_F(TextMarkers, FillPatternRowsAndDots) {
    const Rect box{0, 1000, 1000, 0}; // left, top, right, bottom
    FillPattern(dc, box, 1.0f, 6, Rgb(0, 0, 255));
    // Ten rows, 100 units apart from y = 50, fill the height of 1000. Every second row is inset by
    // 120 instead of 60, which staggers the lines.
    ASSERT_EQ(dc.Count(RecordKind::Line), 10);
    EXPECT_EQ(PointsOf(0), (std::vector<Point>{{60, 50}, {940, 50}}));
    EXPECT_EQ(PointsOf(1), (std::vector<Point>{{120, 150}, {880, 150}}));
    EXPECT_EQ(dc.Records()[0].pen, (Pen{PenStyle::Solid, 1, Rgb(0, 0, 255)}));

    dc.Clear();
    FillPattern(dc, box, 1.0f, 1, kBlack);
    EXPECT_EQ(dc.Count(RecordKind::Ellipse), 36);
    EXPECT_EQ(dc.Records()[0].rect, (Rect{50, 37, 150, 137}));
    EXPECT_EQ(dc.Records()[0].brush, Brush::SolidBrush(kBlack));

    // Small dots are single pixels on the screen, circles on paper.
    dc.Clear();
    FillPattern(dc, box, 1.0f, 4, kBlack);
    EXPECT_GT(dc.Count(RecordKind::Pixel), 0);
    EXPECT_EQ(dc.Count(RecordKind::Ellipse), 0);
    // The last constructor argument makes this surface a printer, the one difference that turns
    // the small dots from pixels into circles.
    RecordingDC printer(Size{}, 600, true);
    FillPattern(printer, box, 1.0f, 4, kBlack);
    EXPECT_EQ(printer.Count(RecordKind::Pixel), 0);
    EXPECT_GT(printer.Count(RecordKind::Ellipse), 0);

    dc.Clear();
    FillPattern(dc, box, 1.0f, 9, kBlack);
    ASSERT_EQ(dc.Count(RecordKind::Line), 2);
    // Pattern 9 is not repeated over the box: it draws two lines, the first from corner to corner.
    EXPECT_EQ(PointsOf(0), (std::vector<Point>{{0, 0}, {1000, 1000}}));

    for (int pattern : {5, 7, 8}) {
        dc.Clear();
        FillPattern(dc, box, 1.0f, pattern, kBlack);
        EXPECT_GT(dc.Records().size(), 0u) << pattern;
    }
    dc.Clear();
    // 0 and 10 lie on either side of the known patterns 1 to 9 and leave the box empty.
    FillPattern(dc, box, 1.0f, 0, kBlack);
    FillPattern(dc, box, 1.0f, 10, kBlack);
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(TextMarkers, FillPatternWithoutScaleDrawsNothingInsteadOfHanging) {
    const Rect box{0, 1000, 1000, 0};
    // The repeated patterns step across the box by a distance that depends on the scale. With a
    // step of zero or less a loop would never reach the far edge, so such scales must draw
    // nothing.
    for (int pattern = 1; pattern <= 8; ++pattern) {
        FillPattern(dc, box, 0.0f, pattern, kBlack);
        FillPattern(dc, box, -1.0f, pattern, kBlack);
    }
    EXPECT_TRUE(dc.Records().empty());
}

namespace {
// A 32-bit top-down image from colours.
ImageBuffer MakeImage(int w, int h, const std::vector<ColorRef>& colours) {
    ImageBuffer img;
    img.Allocate(w, h, 32, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The colours are given row by row from the top and must hold w x h entries.
            const ColorRef c = colours[static_cast<std::size_t>(y * w + x)];
            std::uint8_t* p = img.pixels.data() + y * img.stride + 4 * x;
            // The bytes lie in the order blue, green, red, the reverse of a ColorRef. Read as a
            // 32-bit value, pure red is therefore 0x00ff0000.
            p[0] = static_cast<std::uint8_t>(BlueOf(c));
            p[1] = static_cast<std::uint8_t>(GreenOf(c));
            p[2] = static_cast<std::uint8_t>(RedOf(c));
        }
    return img;
}
constexpr ColorRef R = Rgb(255, 0, 0), B = Rgb(0, 0, 255), W = kWhite;
} // namespace

TEST(BitmapHelpers, BitmapToRegionCollectsRunsPerRow) {
    const ImageBuffer img = MakeImage(4, 2, {W, R, R, W, B, W, W, B});
    // White as a 32-bit value, blue in the low byte.
    const auto region = BitmapToRegion(img.Bits(), 0x00ffffff);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->bounds, (Rect{0, 0, 4, 2}));
    // The right and bottom edges are exclusive: {1, 0, 3, 1} covers the two red pixels x = 1 and 2
    // of row 0. A gap in a row starts a new rectangle, so the two blue pixels of row 1 stay apart.
    EXPECT_EQ(region->rects, (std::vector<Rect>{{1, 0, 3, 1}, {0, 1, 1, 2}, {3, 1, 4, 2}}));
    EXPECT_TRUE(region->Contains(2, 0));
    EXPECT_FALSE(region->Contains(0, 0));
    // Red is 0x00ff0000 as a pixel value.
    const auto notRed = BitmapToRegion(img.Bits(), 0x00ff0000);
    ASSERT_TRUE(notRed);
    EXPECT_EQ(notRed->rects.front(), (Rect{0, 0, 1, 1}));
    // An image without pixels gives no region at all, which the caller has to check for.
    EXPECT_FALSE(BitmapToRegion(ImageBits{}, 0));
}

TEST(BitmapHelpers, MaskAndTransparentTransfer) {
    const ImageBuffer img = MakeImage(3, 1, {R, B, R});
    const ImageBuffer mask = CreateMaskBitmap(img.Bits(), B);
    ASSERT_EQ(mask.width, 3);
    EXPECT_EQ(mask.bitsPerPixel, 1);
    const ImageBits m = mask.Bits();
    EXPECT_EQ(m.PixelValue(0, 0), 0u);
    // A mask bit is 1 where the pixel has the transparent colour and 0 where the image is to be
    // drawn.
    EXPECT_EQ(m.PixelValue(1, 0), 1u);
    EXPECT_EQ(m.PixelValue(2, 0), 0u);

    RecordingDC dc(Size{5, 1});
    // A green background makes it visible which pixels the transfer leaves alone.
    dc.FillSolidRect(Rect{0, 0, 5, 1}, Rgb(0, 255, 0));
    dc.SetBkColor(Rgb(7, 7, 7));
    // Drawn from x = 1, the three image pixels cover 1 to 3 of the five, so pixel 0 must keep its
    // green.
    DrawTransparentBitmap(dc, img.Bits(), m, 1, 0);
    EXPECT_EQ(dc.GetPixel(0, 0), Rgb(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(1, 0), R);
    EXPECT_EQ(dc.GetPixel(2, 0), Rgb(0, 255, 0)); // the masked blue lets the green through
    EXPECT_EQ(dc.GetPixel(3, 0), R);
    EXPECT_EQ(dc.GetBkColor(), Rgb(7, 7, 7));

    DrawBitmapAt(dc, img.Bits(), 2, 0);
    // The plain copy starts at x = 2, so pixel 3 receives image pixel 1, the blue that the mask
    // held back before.
    EXPECT_EQ(dc.GetPixel(3, 0), B);
    EXPECT_EQ(dc.OfKind(RecordKind::DrawImage).back()->rasterOp, RasterOp::SrcCopy);
}
