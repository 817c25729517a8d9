#include "tables/draw/table_plot.h"

#include "core/signal.h"
#include "core/vector3d.h"
#include "platform/recording_dc.h"
#include "plot/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using platform::DrawRecord;
using platform::Point;
using platform::RecordingDC;
using platform::RecordKind;

namespace {

// The plot rectangle of every case: left 1000, top -1000, 10000 wide, 8000 high (bottom -9000).
constexpr int kX0 = 1000;
constexpr int kY0 = -1000;
constexpr int kW = 10000;
constexpr int kH = 8000;
constexpr int kYb = kY0 - kH;

struct Col {
    std::string name;
    std::string unit;
    int tag;
    double min;
    double max;
    int style;
    std::vector<double> values;
};

void Fill(QZ_MultiVarObj& t, const std::vector<Col>& cols) {
    int rows = 0;
    for (const Col& c : cols)
        rows = std::max(rows, static_cast<int>(c.values.size()));
    t.Resize(static_cast<int>(cols.size()) + 2, rows);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const Col& c = cols[i];
        const int n = static_cast<int>(c.values.size());
        std::copy(c.values.begin(), c.values.end(), t.GetData()[i]);
        t.GetVars()[i].Setup(n, c.min, c.max, c.name, c.unit, c.tag);
        t.GetVars()[i].plotFlags = static_cast<std::int16_t>(c.style);
    }
    t.columnsInUse = static_cast<int>(cols.size());
    t.rowsInUse = rows;
    t.titles[0] = "table";
    t.titleCount = 1;
}

std::vector<double> Ramp(int n, double step) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i * step;
    return v;
}

std::vector<const DrawRecord*> Polylines(const RecordingDC& dc, platform::ColorRef color, int width) {
    std::vector<const DrawRecord*> out;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
        if (r->pen.color == color && r->pen.width == width)
            out.push_back(r);
    return out;
}

bool HasText(const RecordingDC& dc, const std::string& text) {
    const auto texts = dc.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const DrawRecord* FindText(const RecordingDC& dc, const std::string& text) {
    for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
        if (r->text == text)
            return r;
    return nullptr;
}

TEST(TablePlot, CurveColorCycleEntries) {
    EXPECT_EQ(CurveColorCycle[0], 0x9F1D1Du);
    EXPECT_EQ(CurveColorCycle[5], 0x0047ABu);
    EXPECT_EQ(CurveColorCycle[10], 0xFF69B4u);
}

TEST(TablePlot, LegendTextShortensExponents) {
    struct Case {
        double lo, hi;
        const char* text;
    };
    const Case cases[] = {{100, 2500, "v, m/s, [1e2, 2.5e3]"},
                          {0.001, 0.25, "v, m/s, [1e-3, 2.5e-1]"},
                          {-1.5, 12, "v, m/s, [-1.5e, 1.2e1]"}};
    for (const Case& c : cases)
        EXPECT_EQ(CurveLegendText("v, m/s", c.lo, c.hi), c.text);
}

// One X and three Y columns: left axis for curve 1, right axis for curve 2, a legend line for curve 3,
// colours from the cycle with the step 11 / 3, and the line points mapped by hand.
TEST(TablePlot, OneXThreeYAxesLegendAndLines) {
    QZ_MultiVarObj t;
    Fill(t, {{"x", "", 1, 0, 100, 2, {0, 50, 100}},
             {"A", "m", 2, 0, 80, 2, {0, 40, 80}},
             {"B", "s", 2, 0, 8, 2, {8, 4, 0}},
             {"C", "m/s", 2, 100, 2500, 2, {100, 1300, 2500}}});
    RecordingDC dc;
    DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);

    EXPECT_TRUE(HasText(dc, "A, m"));
    EXPECT_TRUE(HasText(dc, "B, s"));
    const DrawRecord* legend = FindText(dc, "C, m/s, [1e2, 2.5e3]");
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->points[0], (Point{kX0 + kW + 1500, kY0}));
    EXPECT_EQ(legend->textColor, CurveColorCycle[10]);

    // Step 11 / 3: curves 1, 2, 3 take entries 3, 6 and 10; the line width is the column's (20).
    const auto a = Polylines(dc, CurveColorCycle[3], 20);
    const auto b = Polylines(dc, CurveColorCycle[6], 20);
    const auto c = Polylines(dc, CurveColorCycle[10], 20);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    // The first points of A and C lie on (x0, yb), where the thinning starts: they are left out.
    EXPECT_EQ(a[0]->points, (std::vector<Point>{{6000, -5000}, {11000, -1000}}));
    EXPECT_EQ(b[0]->points, (std::vector<Point>{{1000, -1000}, {6000, -5000}, {11000, -9000}}));
    EXPECT_EQ(c[0]->points, (std::vector<Point>{{6000, -5000}, {11000, -1000}}));
}

TEST(TablePlot, CircleColumnDrawsRainbowMarkersAndKeepsStyleOne) {
    QZ_MultiVarObj t;
    Fill(t, {{"x", "", 1, 0, 100, 2, {10, 50, 90}}, {"circle", "", 2, 0, 80, 2, {20, 40, 60}}});
    t.symbolSize = 50;
    RecordingDC dc;
    DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
    EXPECT_EQ(t.GetVars()[1].plotFlags, 1);
    EXPECT_TRUE(Polylines(dc, CurveColorCycle[10], 20).empty());

    QZ_Pal1C pal;
    pal.SetScale(0, 3, 0, 360, 3);
    const auto ellipses = dc.OfKind(RecordKind::Ellipse);
    ASSERT_EQ(ellipses.size(), 3u);
    const int xs[] = {2000, 6000, 10000};
    const int ys[] = {-7000, -5000, -3000};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(ellipses[r]->rect.left, xs[r] - 50);
        EXPECT_EQ(ellipses[r]->rect.right, xs[r] + 50);
        EXPECT_EQ(std::min(ellipses[r]->rect.top, ellipses[r]->rect.bottom), ys[r] - 50);
        EXPECT_EQ(ellipses[r]->brush.color, pal.ValueToColor(r, 1.0));
    }
}

TEST(TablePlot, CentreLineOnlyForSymmetricRange) {
    struct Case {
        double lo, hi;
        bool line;
    };
    for (const Case c : {Case{-180, 180, true}, Case{0, 360, false}}) {
        QZ_MultiVarObj t;
        Fill(t, {{"x", "", 1, c.lo, c.hi, 2, {c.lo, c.hi}}, {"y", "", 2, 0, 1, 2, {0, 1}}});
        RecordingDC dc;
        DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
        bool found = false;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
            if (r->points[0] == Point{kX0 + kW / 2, kYb} && r->points[1] == Point{kX0 + kW / 2, kY0})
                found = true;
        EXPECT_EQ(found, c.line) << c.lo;
    }
}

// 20-unit thinning: x steps of 10 units are kept every third point; the symbol pen is 25 wide below
// 500 rows and 0 from 500 on.
TEST(TablePlot, ThinningAndPenWidthAtFiveHundredRows) {
    for (const int rows : {499, 500}) {
        QZ_MultiVarObj t;
        Fill(t, {{"x", "", 1, 0, 100, 2, Ramp(rows, 0.1)},
                 {"y", "", 2, 0, 80, 3, std::vector<double>(rows, 40.0)}});
        RecordingDC dc;
        DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
        const auto lines = Polylines(dc, CurveColorCycle[10], 20);
        ASSERT_EQ(lines.size(), 1u);
        const auto& p = lines[0]->points;
        ASSERT_EQ(static_cast<int>(p.size()), (rows + 2) / 3);
        for (std::size_t i = 0; i < p.size(); ++i)
            EXPECT_EQ(p[i], (Point{1000 + 30 * static_cast<int>(i), -5000}));
        const auto ellipses = dc.OfKind(RecordKind::Ellipse);
        ASSERT_EQ(static_cast<int>(ellipses.size()), rows);
        EXPECT_EQ(ellipses[0]->pen.width, rows < 500 ? 25 : 0);
    }
}

TEST(TablePlot, BarsSpanMidpoints) {
    QZ_MultiVarObj t;
    Fill(t, {{"x", "", 1, 0, 100, 2, {10, 30, 50}}, {"y", "", 2, 0, 80, 4, {20, 40, 60}}});
    RecordingDC dc;
    DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
    const auto rects = dc.OfKind(RecordKind::Rectangle);
    ASSERT_EQ(rects.size(), 3u);
    const int left[] = {1000, 3000, 5000};
    const int right[] = {3000, 5000, 7000};
    const int top[] = {-7000, -5000, -3000};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rects[r]->rect.left, left[r]);
        EXPECT_EQ(rects[r]->rect.right, right[r]);
        EXPECT_EQ(rects[r]->rect.top, kYb);
        EXPECT_EQ(rects[r]->rect.bottom, top[r]);
    }
}

// The three error-bar forms, x = 50 (page 6000), y = 40 (page -5000), one unit 100 page units.
TEST(TablePlot, ErrorBarForms) {
    struct Case {
        const char* name;
        std::vector<Col> cols;
        int from, to;
    };
    const std::vector<double> x{50};
    const Case cases[] = {
        {"Err column",
         {{"x", "", 1, 0, 100, 2, x}, {"y", "", 2, 0, 80, 8, {40}}, {"yErr", "", 0, 0, 10, 2, {10}}},
         -5500,
         -4500},
        {"min and max columns",
         {{"x", "", 1, 0, 100, 2, x},
          {"y", "", 2, 0, 80, 8, {40}},
          {"ymin", "", 0, 0, 80, 2, {30}},
          {"ymax", "", 0, 0, 80, 2, {60}}},
         -6000,
         -3000},
        {"half widths of the previous column",
         {{"x", "", 1, 0, 100, 2, x}, {"p", "", 0, 0, 80, 2, {40}}, {"e", "", 2, 0, 80, 8, {5}}},
         -5500,
         -4500},
    };
    for (const Case& c : cases) {
        QZ_MultiVarObj t;
        Fill(t, c.cols);
        t.GetVars()[0].count = 2; // two rows of X for the plot; the bar row is row 0
        t.GetData()[0][1] = 100;
        RecordingDC dc;
        DrawYCurves(t, dc, kX0, kY0, kW, kH, true);
        bool found = false;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
            if (r->points[0] == Point{6000, c.from} && r->points[1] == Point{6000, c.to})
                found = true;
        EXPECT_TRUE(found) << c.name;
    }
}

// Pair mode: the second X/Y pair uses its own X values and the Y range of the first curve.
TEST(TablePlot, PairModeKeepsFirstRange) {
    QZ_MultiVarObj t;
    Fill(t, {{"x", "", 1, 0, 100, 2, {0, 100}},
             {"y", "", 2, 0, 80, 2, {20, 20}},
             {"x2", "", 3, 0, 10, 2, {10, 60}},
             {"y2", "", 2, 0, 8, 2, {40, 60}}});
    RecordingDC dc;
    DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
    // x2 is X and Y: nY = 3, step 11 / 3, curve 2 takes entry round(7.33) - 1 = 6.
    const auto second = Polylines(dc, CurveColorCycle[6], 20);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->points, (std::vector<Point>{{2000, -5000}, {7000, -3000}}));
}

// A Y column with a display span of 0 (scale 0) gives no curve and no NaN coordinate; an X column with
// display span 0 leaves the page empty.
TEST(TablePlot, ZeroDisplaySpanDividesByNothing) {
    QZ_MultiVarObj t;
    Fill(t, {{"x", "", 1, 0, 100, 2, {0, 100}}, {"y", "", 2, 0, 80, 3, {20, 40}}});
    t.GetVars()[1].scale = 0.0;
    RecordingDC dc;
    DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
    EXPECT_TRUE(Polylines(dc, CurveColorCycle[10], 20).empty());
    EXPECT_EQ(dc.Count(RecordKind::Ellipse), 0);

    t.GetVars()[1].scale = 1.0;
    t.GetVars()[0].scale = 0.0;
    RecordingDC empty;
    DrawXYPlot(t, empty, kX0, kY0, kW, kH, true);
    EXPECT_TRUE(empty.Records().empty());
}

// Fit titles: "iY=" naming a missing column draws neither the title nor the curve.
TEST(TablePlot, SineFitTitleAndMissingColumn) {
    struct Case {
        const char* title;
        bool drawn;
    };
    const Case cases[] = {{"Fitting: y=10 sin(x + 0) + 40 iX=0 iY=1", true},
                          {"Fitting: y=10 sin(x + 0) + 40 iX=0 iY=7", false},
                          {"Fitting: y=10 sin(x + 0) + 40 iX=1 iY=1", false}};
    for (const Case& c : cases) {
        QZ_MultiVarObj t;
        Fill(t, {{"x", "", 1, 0, 100, 2, {0, 100}}, {"y", "", 2, 0, 80, 1, {20, 40}}});
        t.titles[1] = c.title;
        t.titleCount = 2;
        RecordingDC dc;
        DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
        EXPECT_EQ(HasText(dc, c.title), c.drawn) << c.title;
        const auto fits = Polylines(dc, 0x0000FF, 25);
        ASSERT_EQ(fits.size(), c.drawn ? 1u : 0u) << c.title;
        if (c.drawn) {
            // a = 0, 2, ... 98 degrees; a = 90 at x 10000 gives 10 + 40 = 50: page -4000.
            ASSERT_EQ(fits[0]->points.size(), 50u);
            EXPECT_EQ(fits[0]->points[45], (Point{10000, -4000}));
            EXPECT_EQ(fits[0]->points[0], (Point{1000, -5000}));
        }
    }
}

// "Fitting:TI*": v = Vmin (1 + delta sin^2 cos^2 + eps sin^4); "delta:=eps" takes delta = eps.
TEST(TablePlot, WeakAnisotropyFitDeltaDefaultsToEps) {
    struct Case {
        const char* title;
        int y45;
    };
    const Case cases[] = {{"Fitting:TI* Vmin=5 eps=0.2 delta:=eps _mi=0 iX=0 iY=1", -3000},
                          {"Fitting:TI* Vmin=5 eps=0.2 delta=0 _mi=0 iX=0 iY=1", -4000},
                          {"Fitting:TI* Vmin=5 eps=0.2 delta:=eps _mi=45 iX=0 iY=1", -9000 + 4000}};
    for (const Case& c : cases) {
        QZ_MultiVarObj t;
        Fill(t, {{"x", "deg", 1, 0, 90, 2, {0, 90}}, {"v", "", 2, 4, 6, 1, {5, 5}}});
        t.titles[1] = c.title;
        t.titleCount = 2;
        RecordingDC dc;
        DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
        const auto fits = Polylines(dc, 0x0000FF, 25);
        ASSERT_EQ(fits.size(), 1u) << c.title;
        ASSERT_EQ(fits[0]->points.size(), 90u);
        EXPECT_EQ(fits[0]->points[45], (Point{6000, c.y45})) << c.title;
    }
}

// Colour levels: one line per level k (zhi - zlo) / 10 reached, none when every value lies below.
TEST(TablePlot, ColourLevels) {
    struct Case {
        std::vector<double> z;
        int levels;
    };
    const Case cases[] = {{Ramp(11, 1.0), 10}, {std::vector<double>(11, 0.5), 0}, {Ramp(11, 0.5), 5}};
    for (const Case& c : cases) {
        QZ_MultiVarObj t;
        Fill(t, {{"x", "", 1, 0, 100, 2, Ramp(11, 10.0)},
                 {"y", "", 2, 0, 80, 2, Ramp(11, 8.0)},
                 {"y2", "", 2, 0, 80, 2, Ramp(11, 4.0)},
                 {"z", "", 4, 0, 10, 2, c.z}});
        RecordingDC dc;
        DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
        const auto lines = Polylines(dc, DefaultColor(0), 30);
        EXPECT_EQ(static_cast<int>(lines.size()), c.levels);
        if (c.levels == 10) {
            // Level 1 lies exactly on row 1: x = 10, y = 8 and 4.
            EXPECT_EQ(lines[0]->points, (std::vector<Point>{{2000, -8200}, {2000, -8600}}));
        }
    }
}

} // namespace

namespace {

// A grid table of nx columns by ny rows: column 0 the row nodes, the column axis the column nodes,
// value i + j at row i of grid column j.
void FillGrid(QZ_MultiVarObj& t, int nx, int ny) {
    t.Resize(nx + 1, ny);
    std::vector<double> nodes(static_cast<std::size_t>(nx));
    for (int j = 0; j < nx; ++j)
        nodes[j] = j;
    for (int i = 0; i < ny; ++i)
        t.GetData()[0][i] = i;
    t.GetVars()[0].Setup(ny, 0, ny - 1, "depth", "m", 2);
    for (int j = 0; j < nx; ++j) {
        for (int i = 0; i < ny; ++i)
            t.GetData()[j + 1][i] = i + j;
        t.GetVars()[j + 1].Setup(ny, 0, nx + ny - 2, "v", "", 2);
    }
    t.SetColumnAxis(nodes.data(), nx, "x", "km")->plotFlags = 2;
    t.columnsInUse = nx + 1;
    t.titles[0] = "grid";
    t.titleCount = 1;
}

TEST(TableGridImage, SubdivisionBySize) {
    struct Case {
        int nx, ny, subdivision;
    };
    for (const Case c : {Case{100, 100, 2}, Case{300, 20, 1}}) {
        QZ_MultiVarObj t;
        FillGrid(t, c.nx, c.ny);
        RecordingDC dc(platform::Size{800, 600});
        dc.SetMapMode(platform::MapMode::HiMetric);
        DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
        EXPECT_EQ(t.cellSubdivision, c.subdivision) << c.nx;
        // The image and the colour bar each go through a memory surface onto the page.
        EXPECT_EQ(dc.Count(RecordKind::MemorySurface), 2) << c.nx;
        EXPECT_TRUE(HasText(dc, "grid"));
    }
}

TEST(TableGridImage, StereoplotFrameAndColourBar) {
    QZ_MultiVarObj t;
    FillGrid(t, 4, 4);
    t.titles[0] = "stereoplot of poles";
    RecordingDC dc(platform::Size{800, 600});
    dc.SetMapMode(platform::MapMode::HiMetric);
    DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
    // w = h = 8000: centre (5000, -5000), radius 4000.
    bool circle = false;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Ellipse))
        if (r->rect.left == 1000 && r->rect.right == 9000 && r->pen.width == 20 &&
            r->brush.style == platform::BrushStyle::Hollow)
            circle = true;
    EXPECT_TRUE(circle);
    int diameters = 0;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
        if ((r->points[0] == Point{1000, -5000} && r->points[1] == Point{9000, -5000}) ||
            (r->points[0] == Point{5000, -1000} && r->points[1] == Point{5000, -9000}))
            ++diameters;
    EXPECT_EQ(diameters, 2);
    // No axes: the column-axis label is not drawn.
    EXPECT_FALSE(HasText(dc, "x, km"));
    // The colour bar stands right of the circle at x = 5000 + 4000 + 1000, 500 wide; its numbers 200
    // further right.
    bool bar = false;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
        if (r->points[0].x == 10700)
            bar = true;
    EXPECT_TRUE(bar);
}

} // namespace

namespace {

// The texts of the surface below (bottom) or above (top) the plot rectangle.
std::vector<std::string> TextsBeyond(const RecordingDC& dc, bool below) {
    std::vector<std::string> out;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
        if (below ? r->points[0].y < kYb : r->points[0].y > kY0)
            out.push_back(r->text);
    return out;
}

// A Time column with a START_TIME line at index title count: a date axis below, the linear axis on top;
// without the line both are linear.
TEST(TablePlot, StartTimeGivesDateAxisBelow) {
    auto draw = [](bool startTime, RecordingDC& dc) {
        QZ_MultiVarObj t;
        Fill(t, {{"Time", "s", 1, 0, 172800, 2, {0, 172800}}, {"y", "", 2, 0, 1, 2, {0, 1}}});
        if (startTime)
            t.titles[1] = "START_TIME: 2020/03/01 00:00:00";
        DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
    };
    RecordingDC linear;
    RecordingDC dated;
    draw(false, linear);
    draw(true, dated);
    EXPECT_EQ(TextsBeyond(linear, false), TextsBeyond(dated, false));
    EXPECT_NE(TextsBeyond(linear, true), TextsBeyond(dated, true));
    const auto below = TextsBeyond(dated, true);
    EXPECT_NE(std::find(below.begin(), below.end(), "2020/03/01"), below.end());
}

} // namespace

namespace {

// A rose of n = 5 azimuth rows (0, 90, 180, 270, 360 deg): 4 bins, a polygon of 8 points; width below
// height makes the circle fit the width (R = 2000).
TEST(TableRosePlot, BinsRingsAndWidthBelowHeight) {
    QZ_MultiVarObj t;
    Fill(t, {{"Az", "deg", 1, 0, 360, 2, {0, 90, 180, 270, 360}},
             {"count", "", 2, 0, 10, 2, {10, 5, 10, 5, 10}}});
    RecordingDC dc;
    DrawRosePlot(t, dc, 1000, -1000, 4000, 9000);
    // Centre (3000, -3000), rings of radius 400, 800, ... 2000 in 0x404040.
    int rings = 0;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Ellipse))
        if (r->pen.color == 0x404040 && r->pen.width == 10 && r->rect.left == 3000 - 400 * (rings + 1))
            ++rings;
    EXPECT_EQ(rings, 5);
    const auto polygons = dc.OfKind(RecordKind::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    const auto& p = polygons[0]->points;
    ASSERT_EQ(p.size(), 8u);
    // Bin 0 at azimuth 45 (t = 45 deg): radii 2000 and 1000.
    EXPECT_EQ(p[0], (Point{3000 + 1414, -3000 + 1414}));
    EXPECT_EQ(p[1], (Point{3000 + 707, -3000 + 707}));
    // Bin 1 at azimuth 135 (t = -45 deg): radii 1000 and 2000.
    EXPECT_EQ(p[2], (Point{3000 + 707, -3000 - 707}));
    EXPECT_EQ(polygons[0]->pen.width, 30);
    EXPECT_EQ(polygons[0]->brush.color, DefaultColor(0));
}

} // namespace

// The transposed plot: two or more X columns against one vertical column. The plot area lies 500 lower
// (bottom -9500, top -1500); the vertical scale is 80 page units per metre.
TEST(TableXCurves, CurvesAcrossTheVerticalColumn) {
    QZ_MultiVarObj t;
    Fill(t, {{"depth", "m", 2, 0, 100, 0, {0, 50, 100, 150}},
             {"A", "m", 1, 0, 10, 2, {2, 20, -5, 3}},
             {"B", "s", 1, 0, 4, 4, {1, 2, 3, 4}},
             {"C", "m/s", 1, 100, 2500, 0, {100, 200, 300, 400}}});
    t.titles[1] = "Fitting: iX=3 iY=0";
    t.titles[2] = "Fitting: iX=1 iY=0";
    t.titleCount = 3;
    RecordingDC dc;
    DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
    const int yb = kYb - 500;

    EXPECT_TRUE(HasText(dc, "depth, m"));
    EXPECT_TRUE(HasText(dc, "A, m"));
    EXPECT_TRUE(HasText(dc, "B, s"));
    const DrawRecord* third = FindText(dc, "C, m/s, 100.00 2500.00)");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->points[0], (Point{kX0 + kW / 2, yb - 1500}));

    // Line of A: 20 is held at the range's end, -5 falls left of the plot, depth 150 is left out.
    const auto a = Polylines(dc, CurveColorCycle[10], 20);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]->points, (std::vector<Point>{{3000, yb}, {11000, -5500}, {-4000, -1500}}));

    // Bars of B from x0 between the midpoints of the depths; the first starts at the bottom.
    const auto rects = dc.OfKind(RecordKind::Rectangle);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0]->rect.left, kX0);
    EXPECT_EQ(rects[0]->rect.right, 3500);
    EXPECT_EQ(rects[0]->rect.bottom, yb);
    EXPECT_EQ(rects[0]->rect.top, -7500);
    EXPECT_EQ(rects[1]->rect.right, 6000);
    EXPECT_EQ(rects[1]->rect.bottom, -7500);
    EXPECT_EQ(rects[1]->rect.top, -3500);

    // Only the fits of the last drawn column (C, column 3), at their own line's height.
    const DrawRecord* fit = FindText(dc, "Fitting: iX=3 iY=0");
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->points[0], (Point{kX0, yb - 600}));
    EXPECT_EQ(fit->textColor, 0x0000FFu);
    EXPECT_FALSE(HasText(dc, "Fitting: iX=1 iY=0"));
    EXPECT_FALSE(HasText(dc, "table"));
}

// A symmetric vertical range draws the horizontal centre line; a curve without display span is left
// out, and a vertical column without span leaves the page empty.
TEST(TableXCurves, CentreLineAndZeroSpans) {
    QZ_MultiVarObj t;
    Fill(t, {{"t", "s", 2, -50, 50, 0, {-50, 0, 50}},
             {"A", "", 1, 0, 10, 2, {1, 2, 3}},
             {"B", "", 1, 0, 10, 3, {4, 5, 6}}});
    t.GetVars()[2].scale = 0.0;
    RecordingDC dc;
    DrawXYPlot(t, dc, kX0, kY0, kW, kH, true);
    const int mid = kYb - 500 + kH / 2;
    bool centre = false;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
        centre = centre || (r->points.size() == 2 && r->points[0] == Point{kX0, mid} &&
                            r->points[1] == Point{kX0 + kW, mid});
    EXPECT_TRUE(centre);
    EXPECT_EQ(Polylines(dc, CurveColorCycle[10], 20).size(), 1u);
    EXPECT_EQ(dc.Count(RecordKind::Ellipse), 0);

    t.GetVars()[0].scale = 0.0;
    RecordingDC empty;
    DrawXYPlot(t, empty, kX0, kY0, kW, kH, true);
    EXPECT_TRUE(empty.Records().empty());
}

// Azimuth and plunge in degrees: 6 rings, plunge 0 on the outer ring and 90 at the centre, north up,
// the mean direction as tests/tools/table_polar_reference.py prints it. The width below the height sets
// the radius (3000).
TEST(TablePolarPlot, AzimuthPlungeRingsAndMeanDirection) {
    QZ_MultiVarObj t;
    Fill(t, {{"Az", "deg", 1, 0, 360, 0, {10, 30, 50, 200}}, {"Pl", "deg", 2, 0, 90, 2, {30, 45, 60, 20}}});
    t.GetVars()[1].plotFlags = 2;
    const int w = 6000;
    const int r = 3000;
    const int cx = kX0 + r;
    const int cy = kY0 - r;
    RecordingDC dc;
    DrawPolarPlot(t, dc, kX0, kY0, w, kH);

    std::vector<int> rings;
    for (const DrawRecord* e : dc.OfKind(RecordKind::Ellipse))
        if (e->pen.color == 0x404040u && e->pen.width == 10)
            rings.push_back(e->rect.right - cx);
    EXPECT_EQ(rings, (std::vector<int>{500, 1000, 1500, 2000, 2500, 3000}));

    const DrawRecord* mean = FindText(dc, "(Az, Pl) <Az>=24.35, SE=5.92, <Pl>=30.57, SE=17.22");
    ASSERT_NE(mean, nullptr);
    EXPECT_EQ(mean->points[0], (Point{500, cy - r - 1000}));
    const DrawRecord* title = FindText(dc, "table");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->points[0], (Point{500, cy - r - 1600}));

    // Az 10, plunge 30 at radius (90 - 30) / 90 x 3000 = 2000, 10 degrees east of north.
    const auto line = Polylines(dc, CurveColorCycle[10], 20);
    ASSERT_EQ(line.size(), 1u);
    ASSERT_EQ(line[0]->points.size(), 4u);
    const double t0 = (90.0 - 10.0) * 3.14159265358979323846 / 180.0;
    EXPECT_EQ(line[0]->points[0],
              (Point{RoundToInt(cx + 2000 * std::cos(t0)), RoundToInt(cy + 2000 * std::sin(t0))}));
}

// Plunge 0 lies on the outer ring and 90 at the centre; a "_mi=30" TI fit turns its symmetry axis.
TEST(TablePolarPlot, PlungeEndsAndTurnedFitAxis) {
    QZ_MultiVarObj t;
    Fill(t, {{"Az", "deg", 1, 0, 360, 0, {0, 90}}, {"Pl", "deg", 2, 0, 90, 1, {0, 90}}});
    t.symbolSize = 0;
    RecordingDC dc;
    DrawPolarPlot(t, dc, kX0, kY0, kW, kH);
    const int r = 4000;
    const int cx = kX0 + r;
    const int cy = kY0 - r;
    std::vector<Point> symbols;
    for (const DrawRecord* e : dc.OfKind(RecordKind::Ellipse))
        if (e->pen.width == 25)
            symbols.push_back({(e->rect.left + e->rect.right) / 2, (e->rect.top + e->rect.bottom) / 2});
    EXPECT_EQ(symbols, (std::vector<Point>{{cx, cy + r}, {cx, cy}}));

    QZ_MultiVarObj fit;
    Fill(fit, {{"angle", "deg", 1, 0, 360, 0, {0, 180}}, {"V", "m/s", 2, 4000, 6000, 1, {4500, 5500}}});
    fit.titles[1] = "Fitting:TI iX=0 iY=1 Vmin=5000 eps=0.1 delta=0.05 Ax_mi=30";
    fit.titleCount = 2;
    RecordingDC fitDc;
    DrawPolarPlot(fit, fitDc, kX0, kY0, kW, kH);
    const double a0 = 30 * 3.14159265358979323846 / 180.0;
    const auto axis = fitDc.OfKind(RecordKind::Line);
    bool turned = false;
    for (const DrawRecord* l : axis)
        turned = turned || (l->pen.color == 0xFF0000u && l->pen.width == 25 &&
                            l->points.back() == Point{RoundToInt(cx + r * std::cos(a0)),
                                                      RoundToInt(cy + r * std::sin(a0))});
    EXPECT_TRUE(turned);
    EXPECT_EQ(Polylines(fitDc, 0x0000FF, 25).size(), 1u);
    EXPECT_EQ(Polylines(fitDc, 0x804040, 10).size(), 1u);
}
