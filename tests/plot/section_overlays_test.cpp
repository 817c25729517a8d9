// Section overlays on the recording surface: symbols and arrows, rank contours, centre profiles and
// value curves.

#include "plot/gridded_model.h"

#include "core/array_alloc.h"
#include "core/numeric_grid.h"
#include "core/numeric_var.h"
#include "platform/recording_dc.h"
#include "plot/palette.h"
#include "plot/rank_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace platform;

namespace {

// Owns the cell array behind a grid variable for the length of a test. AttachGrid is handed the
// raw pointer, so this object must outlive each draw that reads var. Copying is deleted because
// two copies would free the same array twice.
struct Var {
    double** data;
    QZ_Var2D var;
    Var(int rows, int cols, int kind, double (*f)(int, int, int)) {
        // A complex grid keeps two neighbouring columns per node, so f is called for 2 x cols
        // columns and can tell the real part from the imaginary one by the parity of j.
        const int per = kind == kVarReal ? 1 : 2;
        data = AllocDouble2D(rows, cols * per);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols * per; ++j)
                data[i][j] = f(i, j, per);
        var.AttachGrid("vp", "km/s", data, nullptr, rows, cols, kind, 0, 1, 1, 0, 0);
    }
    ~Var() { FreeArray2D(data); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

// Half the width of a recorded circle. The division is integral, so an odd width loses its half:
// 53 gives 26.
int Radius(const DrawRecord* r) {
    return (r->rect.right - r->rect.left) / 2;
}

TEST(SectionOverlays, SymbolRadiiAndLegend) {
    QZ_Model2D m;
    Var v(16, 21, kVarReal, [](int i, int, int) { return i / 15.0; });
    v.var.min = 0;
    v.var.max = 1;
    RecordingDC dc;
    m.DrawSymbols(dc, 0, 12000, 10, 10, v.var, 1);
    const auto circles = dc.OfKind(RecordKind::Ellipse);
    // 16 x 21 = 336 node circles, then the two of the legend, which are the last records.
    ASSERT_EQ(circles.size(), 16u * 21u + 2u);
    // Node (i, j) is drawn in order j outer, i inner: radius max((i / 15) 100, 10) / 2.
    EXPECT_EQ(Radius(circles[15]), 50);
    EXPECT_EQ(Radius(circles[0]), 5);
    // 1 / 15 x 100 is 6.7, which is raised to the smallest diameter 10 and so gives the same
    // radius as the zero value.
    EXPECT_EQ(Radius(circles[1]), 5);
    // 8 / 15 x 100 = 53.3, cut to 53 and halved to 26.
    EXPECT_EQ(Radius(circles[8]), 26);
    EXPECT_EQ(circles[0]->pen.width, 10);
    EXPECT_EQ(circles[0]->brush.style, BrushStyle::Hollow);
    EXPECT_EQ(Radius(circles[circles.size() - 2]), 12);
    EXPECT_EQ(Radius(circles.back()), 50);
    EXPECT_NE(dc.GetBrush().style, BrushStyle::Hollow); // restored
    const auto texts = dc.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "vp,km/s"), texts.end());
}

// Vectors (3, 4), (6, 8), (0.3, 0.4) against a minimum of 5: a zero-length arrow, a full arrow
// with its head and nothing for the short one.
TEST(SectionOverlays, ArrowsBelowTheMinimumAndOfNoLength) {
    QZ_Model2D m;
    m.SetAxes(0, 1500, 3, 0, 1000, 2, "m", "m", "t");
    Var v(3, 1, kVarComplex, [](int i, int j, int) {
        // The magnitudes are 5, 10 and 0.5: exactly the minimum, exactly the maximum and below the
        // minimum.
        const double scale[] = {1, 2, 0.1};
        return (j % 2 == 0 ? 3.0 : 4.0) * scale[i];
    });
    v.var.min = 5;
    v.var.max = 10;
    RecordingDC dc;
    m.DrawSymbols(dc, 0, 1000, 1, 1, v.var, 1);
    std::vector<const DrawRecord*> lines = dc.OfKind(RecordKind::Line);
    // 1 (no length, no head) + 3 (shaft and head) + 2 legend lines.
    ASSERT_EQ(lines.size(), 6u);
    // A magnitude equal to the minimum still leaves a record: (5 - 5) x 100 / 5 = 0, so both ends
    // of the shaft fall on the same point.
    EXPECT_EQ(lines[0]->points[0], lines[0]->points[1]);
    // The full arrow at the second cell centre (1125, 500): page length (10 - 5) x 100 / 5 = 100
    // along (0.6, 0.8).
    EXPECT_EQ(lines[1]->points[0], (Point{1125 - 60, 500 - 80}));
    // The shaft is centred on the cell: 100 x 0.6 = 60 and 100 x 0.8 = 80 are added at the tip and
    // subtracted at the tail.
    EXPECT_EQ(lines[1]->points[1], (Point{1125 + 60, 500 + 80}));
}

TEST(SectionOverlays, ColourSymbolsAndImage) {
    QZ_Model2D m;
    // i + j reaches 15 + 20 = 35 at the last node, so the values fill the range 0 to 1 set below.
    Var v(16, 21, kVarReal, [](int i, int j, int) { return (i + j) / 35.0; });
    v.var.min = 0;
    v.var.max = 1;
    QZ_Pal3C palette;
    RecordingDC dc;
    m.DrawColorSymbols(dc, 0, 12000, 10, 10, v.var, 1, palette, v.var, nullptr, nullptr);
    const auto circles = dc.OfKind(RecordKind::Ellipse);
    // One circle per node and none for a legend, unlike DrawSymbols above.
    ASSERT_EQ(circles.size(), 16u * 21u);
    // Radius trunc(value x 100) in the value's hue.
    EXPECT_EQ(Radius(circles[15 + 16 * 20]), 100);
    // Index 1 is node (1, 0): 1 / 35 x 100 = 2.86, truncated to 2, with no lower limit on the size
    // here.
    EXPECT_EQ(Radius(circles[1]), 2);
    EXPECT_EQ(circles[1]->pen.color, palette.HueColor(1 / 35.0, 1.0, false));

    RecordingDC image;
    m.DrawColorImage(image, 0, 12000, 10, 10, palette, v.var, nullptr, nullptr, 1);
    const auto cells = image.OfKind(RecordKind::FillRect);
    // A node grid: one band around every inner node.
    ASSERT_EQ(cells.size(), 14u * 19u);
    // The first band belongs to the inner node (1, 1), hence the value 2 / 35. The border nodes
    // get no band of their own.
    EXPECT_EQ(cells[0]->brush.color, palette.HueColor(2 / 35.0, 1.0, false));
    RecordingDC fine;
    m.DrawColorImage(fine, 0, 12000, 10, 10, palette, v.var, &v.var, &v.var, 2);
    // The last argument splits each of the 15 x 20 cells 2 x 2, which makes 1200 rectangles.
    EXPECT_EQ(fine.Count(RecordKind::FillRect), 15 * 2 * 20 * 2);
}

TEST(SectionOverlays, RankBandsBeforeIsoLines) {
    QZ_Model2D m;
    // A sine plus a cosine stays within -2 to 2, the limits given to the rank table.
    Var v(16, 21, kVarReal, [](int i, int j, int) { return std::sin(i * 0.4) + std::cos(j * 0.3); });
    v.var.UpdateScaledValues(true);
    ColorRankTable table(1, 8, -2, 2, -999);
    RecordingDC dc;
    m.DrawRankContours(dc, 0, 12000, 10, 10, v.var, table, 3);
    const auto& records = dc.Records();
    // firstLine starts at the record count to mean that no line was seen; the ASSERT_LT below
    // fails if it still has that value.
    std::size_t lastFill = 0, firstLine = records.size();
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (records[k].kind == RecordKind::Polygon)
            lastFill = k;
        if ((records[k].kind == RecordKind::Line || records[k].kind == RecordKind::Polyline) &&
            firstLine == records.size())
            firstLine = k;
    }
    // At least 600 polygons, two for each of the 15 x 20 cells.
    EXPECT_GT(dc.Count(RecordKind::Polygon), 15 * 20 * 2 - 1);
    ASSERT_LT(firstLine, records.size());
    // The bands must all be painted before the first line, since a later fill would cover the
    // lines.
    EXPECT_LT(lastFill, firstLine);

    RecordingDC only;
    // The last argument selects the parts: 3 gave bands and lines above, 2 leaves the bands out.
    m.DrawRankContours(only, 0, 12000, 10, 10, v.var, table, 2);
    EXPECT_EQ(only.Count(RecordKind::Polygon), 0);
    EXPECT_GT(only.Count(RecordKind::Line) + only.Count(RecordKind::Polyline), 0);

    RecordingDC bitmap(Size{2000, 2000});
    bitmap.SetMapMode(MapMode::HiMetric);
    EXPECT_TRUE(m.DrawRankContoursBitmap(bitmap, 0, 12000, 10, 10, v.var, table, 1));
    EXPECT_EQ(bitmap.Count(RecordKind::MemorySurface), 1);
    // Count's second argument picks the surface. The polygons belong to the memory surface 1, and
    // none goes straight to the target, surface 0.
    EXPECT_EQ(bitmap.Count(RecordKind::Polygon, 0), 0);
    EXPECT_GT(bitmap.Count(RecordKind::Polygon, 1), 0);
}

TEST(SectionOverlays, CentreProfilePlotsColumnCx) {
    QZ_Model2D m; // cx = 8
    // The factor 100 on i makes each column's values distinct, so a curve taken from a column
    // other than 8 would fail the x checks.
    Var v(16, 21, kVarReal, [](int i, int j, int) { return i * 100.0 + j; });
    v.var.UpdateScaledValues(true);
    RecordingDC dc;
    m.DrawCentreProfileY(dc, 0, 12000, 10, 10, v.var, nullptr, 1);
    const auto curves = dc.OfKind(RecordKind::Polyline);
    ASSERT_GE(curves.size(), 2u);
    const DrawRecord* column = curves[0];
    ASSERT_EQ(column->points.size(), 21u);
    // The display range is stretched over 6000 units: the smallest value lies at x = 0 and the
    // largest at 6000.
    const double lo = v.var.gridDisplayMin, k = 6000 / (v.var.gridDisplayMax - lo);
    for (int j = 0; j < 21; ++j) {
        EXPECT_EQ(column->points[j].x, static_cast<int>((v.var.display[8][j] - lo) * k)) << j;
        // Heights are counted from -4000 on the Y axis at 10 units per metre, so a node at -3900
        // would be drawn at 1000.
        EXPECT_EQ(column->points[j].y, static_cast<int>(12000 - 12000 + (m.yAxis[j] + 4000) * 10)) << j;
    }
    EXPECT_EQ(column->pen.color, kBlack);
    EXPECT_EQ(curves[1]->pen.color, Rgb(0, 0, 255)); // the row mean
    const auto texts = dc.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Y, m (X=   800)"), texts.end());
}

TEST(SectionOverlays, ValuesAlongY) {
    QZ_Model2D m;
    std::vector<double> values(21);
    for (int i = 0; i < 21; ++i)
        values[i] = i;
    RecordingDC dc;
    m.DrawValuesY(dc, 100, 12000, 10, 10, values.data(), 0, 20, 0);
    auto curves = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0]->points.size(), 21u);
    EXPECT_EQ(curves[0]->pen.width, 20);
    // The value 20 is the upper limit, so it lies the full 6000 units to the right of the start at
    // 100.
    EXPECT_EQ(curves[0]->points[20].x, 100 + 6000);

    RecordingDC few;
    m.DrawValuesY(few, 0, 12000, 10, 10, values.data(), 0, 20, 5);
    curves = few.OfKind(RecordKind::Polyline);
    // With 5 as the last argument the 21 values are drawn as five points instead of one per node.
    ASSERT_EQ(curves[0]->points.size(), 5u);
    EXPECT_EQ(curves[0]->points[0].y, 300); // the midpoint of the first two nodes, 30 m up
}

TEST(SectionOverlays, OneDimensionalProfiles) {
    QZ_Model1D m;
    std::vector<double> a(16);
    for (int i = 0; i < 16; ++i)
        a[i] = i;
    QZ_Var1D va;
    va.AttachData("vs", "m/s", a.data(), nullptr, 16, kVarReal, 0, 15, 1, 0, 0);
    // The display range is set by hand to the data's own 0 to 15, which puts the last sample
    // exactly on the far edge of the plot.
    va.displayMin = 0;
    va.displayMax = 15;
    RecordingDC dc;
    EXPECT_DOUBLE_EQ(m.DrawProfile(dc, 0, 3000, 1500, 3000, &va, nullptr), 1.0);
    auto curves = dc.OfKind(RecordKind::Polyline);
    ASSERT_GE(curves.size(), 1u);
    EXPECT_EQ(curves[0]->points[15], (Point{1500, 3000}));
    EXPECT_EQ(curves[0]->pen.color, Rgb(255, 0, 0));

    RecordingDC nothing;
    // With both variables null nothing is drawn, but the 2.0 is still returned.
    EXPECT_DOUBLE_EQ(m.DrawProfileVertical(nothing, 0, 3000, 1500, 3000, nullptr, nullptr), 2.0);
    EXPECT_TRUE(nothing.Records().empty());
    RecordingDC vertical;
    m.DrawProfileVertical(vertical, 0, 3000, 1500, 3000, &va, nullptr);
    curves = vertical.OfKind(RecordKind::Polyline);
    ASSERT_GE(curves.size(), 1u);
    EXPECT_EQ(curves[0]->points[15], (Point{1500, 3000}));
}

} // namespace
