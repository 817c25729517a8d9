// Grid drawing onto a map, on the recording surface: cell positions and sizes, shades under the
// light, the cells of the map box by value and by legend, the profile and the memory-picture detour.

#include "maps/dem.h"

#include "maps/dem_draw.h"
#include "maps/geo_pal.h"
#include "maps/geo_proj.h"
#include "maps/shade_settings.h"
#include "platform/recording_dc.h"
#include "plot/palette.h"

#include "dem_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using platform::RecordingDC;
using platform::RecordKind;

namespace {

// A grid of 0.01-degree cells on the equator, where the quick projection keeps one degree at
// 100 km both ways: a cell is 1000 m, 100 units at the scale 0.1.
constexpr float kScale = 0.1f;

struct MapGrid {
    QZ_Dem dem;
    QZ_GeoProj projection{0.05, 0.05, "WGS 84"};

    MapGrid(int xdim, int ydim, float (*height)(int r, int c)) {
        const DemHeader h = demtest::NativeHeader(xdim, ydim, 0.0f, 0.01f * xdim, 0.0f, 0.01f * ydim);
        dem.Create(&h);
        for (int r = 0; r < ydim; ++r)
            for (int c = 0; c < xdim; ++c)
                dem.GetRows()[r][c] = height(r, c);
        projection.SetMapBox(0.0, 0.01 * xdim, 0.0, 0.01 * ydim, 0.0, 100.0);
    }
    DemDrawContext Context(platform::DC& dc, const QZ_Pal1C& palette, QZ_Vector3D light) const {
        DemDrawContext context;
        context.dc = &dc;
        context.xOrigin = 5000;
        context.yOrigin = -5000;
        context.projection = &projection;
        context.scale = kScale;
        context.palette = &palette;
        context.light = light;
        return context;
    }
};

float Ramp(int r, int c) {
    return 10.0f * c + 3.0f * r;
}
float Flat(int, int) {
    return 50.0f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shaded cells from the corner

namespace {

// A sea floor sloping up eastwards by 120 m a cell, 4000 m down.
float SeaFloor(int, int c) {
    return -4000.0f + 120.0f * c;
}

struct HsvScene {
    MapGrid grid{6, 5, SeaFloor};
    QZ_Pal3C palette;
    ShadeSettings settings;
    HsvScene() {
        const double ranges[15] = {-4000, -3000, 1, 0, 300, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1};
        palette.SetRanges(ranges);
        // H = 1.5 cells x 1000 / 1.5 / exaggeration: 100 m, near the slope of a cell.
        settings.exaggeration = 10000.0f;
        settings.light.direction = QZ_Vector3D(0, 0, 1);
    }
    // The vertical component of the normal of a plane rising k a cell eastwards, (2H^2) / (2H^2 + k^2)
    // for the two triangles towards the north-east and north-west.
    double SlopeShade() const {
        Point2D a, b;
        grid.projection.ForwardFromCorner(0.0, 0.0, a);
        grid.projection.ForwardFromCorner(0.015, 0.015, b);
        const double H = (b.x - a.x) * 1000.0 / 1.5 / settings.exaggeration;
        return 2 * H * H / (2 * H * H + 120.0 * 120.0);
    }
};

} // namespace

TEST(DemDrawHsv, RowsOfCellsAndTheDoubledLastRectangle) {
    HsvScene scene;
    RecordingDC dc;
    ASSERT_EQ(scene.grid.dem.DrawShadedCellsHsv(dc, 0, 0, &scene.grid.projection, kScale, &scene.palette,
                                                &scene.settings),
              1);
    const auto fills = dc.OfKind(RecordKind::FillRect);
    // Rows 0 .. 3, columns 1 .. 4, and the last rectangle of each row again.
    ASSERT_EQ(fills.size(), 4u * 5u);
    for (int r = 0; r < 4; ++r) {
        const auto* last = fills[r * 5 + 3];
        const auto* doubled = fills[r * 5 + 4];
        EXPECT_EQ(doubled->rect.left, last->rect.left);
        EXPECT_EQ(doubled->rect.top, last->rect.top);
        EXPECT_EQ(doubled->rect.Width(), 2 * last->rect.Width());
        EXPECT_EQ(doubled->rect.Height(), last->rect.Height());
        EXPECT_EQ(doubled->brush.color, last->brush.color);
    }
    // Cell (0, 1) at its south-west half-cell point.
    Point2D p;
    scene.grid.projection.ForwardFromCorner(0.005, -0.005, p);
    EXPECT_NEAR(fills[0]->rect.left, kScale * p.x, 1.5);
    EXPECT_NEAR(fills[0]->rect.top, kScale * p.y, 1.5);
    EXPECT_EQ(dc.GetBkColor(), platform::kWhite);

    // Fewer than three columns: no cell, so no doubled rectangle either.
    MapGrid narrow(2, 4, SeaFloor);
    dc.Clear();
    EXPECT_EQ(
        narrow.dem.DrawShadedCellsHsv(dc, 0, 0, &narrow.projection, kScale, &scene.palette, &scene.settings),
        1);
    EXPECT_EQ(dc.Count(RecordKind::FillRect), 0);
    QZ_Dem none;
    EXPECT_EQ(none.DrawShadedCellsHsv(dc, 0, 0, &narrow.projection, kScale, &scene.palette, &scene.settings),
              0);
    EXPECT_EQ(
        scene.grid.dem.DrawShadedCellsHsv(dc, 0, 0, &narrow.projection, kScale, &scene.palette, nullptr), 0);
}

TEST(DemDrawHsv, SeaFloorDeeperThan2900mKeepsItsShade) {
    HsvScene scene;
    const float voidRow = 3, voidColumn = 3;
    scene.grid.dem.GetRows()[3][3] = -30000.0f;
    RecordingDC dc;
    ASSERT_EQ(scene.grid.dem.DrawShadedCellsHsv(dc, 0, 0, &scene.grid.projection, kScale, &scene.palette,
                                                &scene.settings),
              1);
    const auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 20u);
    const float* const* z = scene.grid.dem.GetRows();
    const double shade = scene.SlopeShade();
    ASSERT_LT(shade, 0.9);
    for (int r = 0; r < 4; ++r)
        for (int c = 1; c <= 4; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << r << ", " << c);
            // The void and the cells whose northern diagonal neighbour it is lie flat: the shade is
            // the light's vertical component.
            const bool flat =
                (r == voidRow && c == voidColumn) || (r == voidRow - 1 && std::abs(c - voidColumn) == 1);
            EXPECT_EQ(fills[r * 5 + c - 1]->brush.color,
                      scene.palette.Color3(z[r][c], 0.5, flat ? 1.0 : shade));
        }
}

TEST(DemDraw, ShadedCellsAwayFromTheLightAreAllAtTheFloor) {
    MapGrid grid(6, 5, Ramp);
    QZ_Pal1C palette;
    palette.SetScale(0.0, 100.0, 20.0, 240.0, 3);
    RecordingDC dc;
    ASSERT_EQ(grid.dem.DrawShaded(grid.Context(dc, palette, QZ_Vector3D(0, 0, -1))), 1);
    const auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 4u * 3u);
    // Columns outer, rows inner, each node drawn one node south-west of it.
    const float* const* z = grid.dem.GetRows();
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(fills[(i - 1) * 3 + j - 1]->brush.color, palette.ValueToColor(z[j][i], 0.1))
                << i << ", " << j;
    for (const auto* f : fills) {
        EXPECT_EQ(f->backgroundColor, f->brush.color);
        // Node spacings of 1200 m and 1250 m, plus 20 units of overlap.
        EXPECT_NEAR(f->rect.Width(), 140, 1);
        EXPECT_NEAR(f->rect.Height(), 145, 1);
    }
    std::set<platform::ColorRef> colours;
    for (const auto* f : fills)
        colours.insert(f->brush.color);
    EXPECT_GT(colours.size(), 1u); // the values differ, the shade does not
    EXPECT_EQ(dc.GetBkColor(), platform::kWhite);

    // The grid's centre lies at the origin: node (0, 0) of the first cell 2.5 and 2 spacings away.
    Point2D s, p;
    grid.projection.Forward(0.03, 0.025, s);
    grid.projection.Forward(0.0, 0.0, p);
    EXPECT_NEAR(fills[0]->rect.left, 5000 + (p.x - s.x) * kScale, 1.5);
    EXPECT_NEAR(fills[0]->rect.top, -5000 + (p.y - s.y) * kScale, 1.5);
    EXPECT_NEAR(fills[0]->rect.left, 5000 - 300, 1);
}

TEST(DemDraw, HueShadedNeedsAThreeVariablePalette) {
    MapGrid grid(5, 5, Flat);
    QZ_Pal3C hues;
    const double ranges[15] = {0, 100, 1, 0, 300, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1};
    hues.SetRanges(ranges);
    RecordingDC dc;
    const QZ_Vector3D light(std::sqrt(1.0 - 0.81), 0.0, 0.9);
    ASSERT_EQ(grid.dem.DrawHueShaded(grid.Context(dc, hues, light)), 1);
    const auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 9u);
    // A flat grid: the normal of the two eastward triangles is vertical, of length sin of the angle
    // between them, which is 1 for square cells (both spacings 1250 m here).
    for (const auto* f : fills)
        EXPECT_EQ(f->brush.color, hues.HueColor(50.0, 0.9, false));
    QZ_Pal1C plain;
    EXPECT_EQ(grid.dem.DrawHueShaded(grid.Context(dc, plain, light)), 0);
}

TEST(DemDraw, CellsInTheMapBox) {
    MapGrid grid(8, 6, Ramp);
    grid.dem.GetRows()[3][4] = -30000.0f;
    QZ_Pal1C palette;
    palette.SetRange(0.0, 100.0);
    ShadeSettings* unused = nullptr;
    RecordingDC dc;
    // The whole grid's box: every column from c = 1 (the half-cell point of column 0 lies west of
    // the box) and every row from r = 1, less the void.
    ASSERT_EQ(grid.dem.DrawCellsInBox(dc, 0, 0, &grid.projection, kScale, &palette, unused), 1);
    const auto fills = dc.OfKind(RecordKind::FillRect);
    EXPECT_EQ(fills.size(), 7u * 5u - 1u);
    // One and a half cells, rounded.
    EXPECT_EQ(fills[0]->rect.Width(), 150);
    EXPECT_EQ(fills[0]->rect.Height(), 150);
    // Cell (1, 1) from its south-west half-cell point, the box's north-west corner at the origin.
    Point2D p;
    grid.projection.ForwardFromCorner(0.005, 0.005, p);
    EXPECT_NEAR(fills[0]->rect.left, kScale * p.x, 1.5);
    EXPECT_NEAR(fills[0]->rect.top, kScale * p.y, 1.5);
    EXPECT_NEAR(fills[0]->rect.top, -550, 1);
    EXPECT_EQ(fills[0]->brush.color, palette.ValueToColor(Ramp(1, 1), 1.0));
    EXPECT_EQ(dc.GetBkColor(), platform::kWhite);

    // A box west of the grid holds no column.
    QZ_GeoProj west(-0.5, 0.03, "WGS 84");
    west.SetMapBox(-1.0, -0.2, 0.0, 0.06, 0.0, 1.0);
    dc.Clear();
    EXPECT_EQ(grid.dem.DrawCellsInBox(dc, 0, 0, &west, kScale, &palette, unused), 0);
    EXPECT_EQ(dc.Count(RecordKind::FillRect), 0);
}

TEST(DemDraw, LegendCellsTakeTheEntryOfTheIntegerPart) {
    MapGrid grid(3, 3, [](int, int) { return 3.7f; });
    grid.dem.GetRows()[2][2] = 300.0f;
    QZ_GeoPal legend(0.0, 9.0, 10, 0, 300, 1, 1, 1, 1, 0);
    RecordingDC dc;
    ASSERT_EQ(grid.dem.DrawLegendCellsInBox(dc, 0, 0, &grid.projection, kScale, &legend, nullptr), 1);
    const auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0]->brush.color, legend.GetColor(3, 0));
    EXPECT_NE(legend.GetColor(3, 0), legend.GetColor(4, 0));
    EXPECT_EQ(fills[3]->brush.color, 0u); // no entry 300: black
}

TEST(DemDraw, Profiles) {
    MapGrid grid(10, 10, Ramp);
    RecordingDC dc;
    // Shorter than one cell: one move, no line.
    dc.MoveTo(-1, -1);
    ASSERT_EQ(grid.dem.DrawProfile(dc, 100, 200, &grid.projection, kScale, 0.021, 0.031, 0.025, 0.031), 1);
    EXPECT_EQ(dc.Count(RecordKind::Line), 0);
    EXPECT_EQ(dc.GetCurrentPosition(), (platform::Point{100, 200 + static_cast<int>(Ramp(3, 2) * kScale)}));

    // Eastwards along row 3 through six cells from column 2: heights of the cells passed.
    dc.Clear();
    ASSERT_EQ(grid.dem.DrawProfile(dc, 100, 200, &grid.projection, kScale, 0.02, 0.03, 0.0755, 0.03), 1);
    const auto lines = dc.OfKind(RecordKind::Line);
    ASSERT_EQ(lines.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        const platform::Point to = lines[k]->points[1];
        EXPECT_EQ(to.y, 200 + static_cast<int>(Ramp(3, 3 + k) * kScale)) << k;
        EXPECT_NEAR(to.x, 100 + (k + 1) * 1000 * kScale, 1.0) << k;
    }

    // A segment that leaves the grid keeps only the points on it; a grid box without extent
    // draws nothing rather than stepping for ever.
    dc.Clear();
    ASSERT_EQ(grid.dem.DrawProfile(dc, 0, 0, &grid.projection, kScale, -0.05, 0.03, 0.025, 0.03), 1);
    EXPECT_EQ(dc.Count(RecordKind::Line), 2);
    DemHeader flat = *grid.dem.GetHeader();
    flat.East = flat.West;
    QZ_Dem empty;
    empty.Create(&flat);
    dc.Clear();
    EXPECT_EQ(empty.DrawProfile(dc, 0, 0, &grid.projection, kScale, 0.0, 0.0, 1.0, 1.0), 1);
    EXPECT_TRUE(dc.Records().empty());
    QZ_Dem none;
    EXPECT_EQ(none.DrawProfile(dc, 0, 0, &grid.projection, kScale, 0.0, 0.0, 1.0, 1.0), 0);
}

TEST(DemDraw, ShadedThroughAMemoryPicture) {
    MapGrid grid(6, 5, Ramp);
    QZ_Pal1C palette;
    palette.SetRange(0.0, 100.0);
    RecordingDC dc({800, 800});
    dc.SetMapMode(platform::MapMode::HiMetric);
    DemDrawContext context = grid.Context(dc, palette, QZ_Vector3D(0, 0, 1));
    context.xOrigin = 0;
    context.yOrigin = 0;
    ASSERT_EQ(grid.dem.DrawShadedViaBitmap(context), 1);
    // A picture of the map box (6000 m x 5000 m: 600 x 500 units) at the surface's 96 dpi.
    const GeoMapBox& box = *grid.projection.GetMapBox();
    const platform::Size pixels = dc.LPtoDP(platform::Size{static_cast<int>(std::trunc(box.xSpan) * kScale),
                                                           static_cast<int>(std::trunc(box.ySpan) * kScale)});
    EXPECT_EQ(pixels, (platform::Size{23, 19}));
    const auto surfaces = dc.OfKind(RecordKind::MemorySurface);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_EQ(surfaces[0]->rect, (platform::Rect{0, 0, pixels.cx, pixels.cy}));
    EXPECT_EQ(dc.Count(RecordKind::FillRect, 1), 12);
    const auto images = dc.OfKind(RecordKind::StretchImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->rect, (platform::Rect{0, 0, static_cast<int>(box.xSpan * kScale),
                                               static_cast<int>(-box.ySpan * kScale)}));
    EXPECT_NEAR(images[0]->rect.right, 600, 1);
    EXPECT_EQ(images[0]->source, (platform::Rect{0, 0, pixels.cx, pixels.cy}));
    // The picture's middle carries a cell colour, not the white it started from.
    EXPECT_NE(dc.GetPixel(300, -250), platform::kWhite);
    EXPECT_EQ(dc.GetPixel(580, -30), platform::kWhite);
    EXPECT_EQ(grid.dem.DrawShadedViaBitmap(grid.Context(dc, palette, {})), 1);
    DemDrawContext missing = context;
    missing.palette = nullptr;
    EXPECT_EQ(grid.dem.DrawShadedViaBitmap(missing), 0);
}
