// Gridded models: axes, location, picking and the section drawings on the recording surface.

#include "plot/gridded_model.h"

#include "core/array_alloc.h"
#include "core/numeric_grid.h"
#include "core/numeric_var.h"
#include "core/signal.h"
#include "platform/recording_dc.h"
#include "plot/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

using namespace platform;

namespace {

// A grid owned by the test (rows along x).
struct Grid {
    // v[i][j] is the value at x node i and y node j.
    double** v = nullptr;
    int gx = 0, gy = 0;
    Grid(int x, int y, double (*f)(int, int)) : v(AllocDouble2D(x, y)), gx(x), gy(y) {
        for (int i = 0; i < x; ++i)
            for (int j = 0; j < y; ++j)
                v[i][j] = f(i, j);
    }
    // Frees what AllocDouble2D returned in the constructor.
    ~Grid() { FreeArray2D(v); }
    // A copy would share v, and both destructors would free it.
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
};

// A plane, so neighbouring nodes differ and a cell coloured from the wrong node shows up. On the
// 16 x 21 nodes it runs from 0 to 0.1 * 15 + 0.2 * 20 = 5.5.
double Ramp(int i, int j) {
    return 0.1 * i + 0.2 * j;
}

// The range 0..8 covers the values of Ramp on the default nodes.
QZ_Pal1C Palette() {
    QZ_Pal1C pal;
    pal.SetRange(0.0, 8.0);
    return pal;
}

// Sections at page (1000, 20000), 10 page units per metre: the default model spans 15000 x 12000.
constexpr int kLeft = 1000, kTop = 20000;
constexpr double kScale = 10.0;
// The lowest y node, -4000, lies here: y grows upward on the page, so the drawing hangs down from
// kTop.
constexpr int kBottom = kTop - 12000;

// Counts the cell fills and keeps their sizes, without the whole log.
class FillCounter : public RecordingDC {
public:
    // Does not call the base class, so the fills are not logged and large drawings stay cheap to
    // check.
    void FillRect(const Rect& r, const Brush&) override {
        ++fills;
        widths.insert(r.right - r.left);
        heights.insert(r.bottom - r.top);
    }
    long fills = 0;
    // Sets keep one entry per distinct size; a single entry proves that the cells are equally
    // large.
    std::set<int> widths, heights;
};

} // namespace

TEST(GriddedModel, DefaultAxesAndCentre) {
    QZ_Model2D m;
    EXPECT_EQ(m.title, "null");
    EXPECT_EQ(m.xUnit, "m");
    EXPECT_EQ(m.yUnit, "m");
    EXPECT_TRUE(m.name.empty());
    ASSERT_EQ(m.nx, 16);
    ASSERT_EQ(m.ny, 21);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(m.xAxis[i], 100.0 * i);
    for (int j = 0; j < 21; ++j)
        EXPECT_DOUBLE_EQ(m.yAxis[j], -4000.0 + 60.0 * j);
    // The centre starts at half the node count, in whole numbers: 16 / 2 and 21 / 2.
    EXPECT_EQ(m.cx, 8);
    EXPECT_EQ(m.cy, 10);

    QZ_Model1D a;
    EXPECT_EQ(a.n, 16);
    EXPECT_DOUBLE_EQ(a.axis[15], 1500.0);
    EXPECT_EQ(a.unit, "m");

    QZ_Model3D v;
    EXPECT_EQ(v.nx, 16);
    EXPECT_EQ(v.ny, 16);
    EXPECT_EQ(v.nz, 21);
    EXPECT_DOUBLE_EQ(v.dz, 60.0);
    EXPECT_DOUBLE_EQ(v.zAxis[20], -2800.0);
    EXPECT_EQ(v.cx, 8);
    EXPECT_EQ(v.cz, 10);
    EXPECT_EQ(v.IsOutside(100, 100, -3000), 0);
    // The z axis ends at -2800, so -2000 lies above it; x and y are inside.
    EXPECT_EQ(v.IsOutside(100, 100, -2000), 1);
}

TEST(GriddedModel, NodeCountsAreLimitedToTheAxis) {
    // 70000 nodes asked for: 60000 kept, spaced (x1 - x0) / 69999, the last below x1.
    QZ_Model2D m;
    m.SetAxes(0, 69999, 70000, 0, 1, 70000, "m", "m", "big");
    EXPECT_EQ(m.nx, 60000);
    EXPECT_EQ(m.ny, 60000);
    EXPECT_NEAR(m.xAxis[59999], 59999.0, 1e-3);
    // The spacing follows the count asked for, not the count kept, so the last y is 59999 / 69999,
    // about 0.857, and the axis stops short of its end.
    EXPECT_LT(m.yAxis[59999], 1.0);
    EXPECT_EQ(m.cx, 30000);

    // The series axis had no limit and wrote past its 60001 entries.
    QZ_Model1D a;
    EXPECT_EQ(a.SetAxis(0, 69999, 70000, "s", "t"), 1);
    EXPECT_EQ(a.n, 60000);
    EXPECT_NEAR(a.axis[59999], 59999.0, 1e-3);

    QZ_Model3D v;
    v.SetAxes(0, 1, 2, 0, 1, 70000, 0, 1, 3, "m", "m", "m", "t");
    EXPECT_EQ(v.ny, 60000);
    // The step, too, is taken from the 70000 nodes requested.
    EXPECT_NEAR(v.dy, 1.0 / 69999, 1e-15);

    // The short form starts both axes at 0.
    m.SetAxes(50.0f, 6, 20.0f, 3, "km", "km", "map");
    // 50 over 6 nodes and 20 over 3 nodes both give a spacing of 10.
    EXPECT_DOUBLE_EQ(m.xAxis[5], 50.0);
    EXPECT_DOUBLE_EQ(m.yAxis[1], 10.0);
    EXPECT_EQ(m.x0, 0.0);
    EXPECT_EQ(m.cy, 1);
}

TEST(GriddedModel, LocateInsideAndOutside) {
    QZ_Model1D a; // 0, 100, ..., 1500
    struct Case {
        float x;
        int index;
        float fraction;
    };
    // The index is the node below x, held to 0..14 so that a next node exists. The fraction is not
    // held: 1650 gives (1650 - 1400) / 100 = 2.5 from node 14, and -50 gives -0.5 from node 0. A
    // caller that interpolates with it outside the axis extrapolates.
    const Case cases[] = {{-50, 0, -0.5f}, {0, 0, 0.0f}, {250, 2, 0.5f}, {1400, 14, 0.0f}, {1650, 14, 2.5f}};
    for (const Case& c : cases) {
        float f = 0;
        EXPECT_EQ(a.Locate(c.x, &f), c.index) << c.x;
        EXPECT_FLOAT_EQ(f, c.fraction) << c.x;
    }
    QZ_Model2D m;
    float f = 0;
    // The nodes lie 60 apart, so -3970 is half way from -4000 to the next one.
    EXPECT_EQ(m.LocateY(-3970, &f), 0);
    EXPECT_FLOAT_EQ(f, 0.5f);
    // The end nodes themselves count as inside.
    EXPECT_EQ(m.IsOutside(1500, -2800), 0);
    EXPECT_EQ(m.IsOutside(1501, -3000), 1);
}

TEST(GriddedModel, AxesFromSeries) {
    double xs[4] = {1, 10, 100, 1000};
    double ys[3] = {2, 4, 6};
    QZ_Var1D vx, vy;
    vx.AttachData("f", "Hz", xs, nullptr, 4, kVarReal, 1, 1000, 1.0, kLogDecimal, 0);
    vy.AttachData("d", "km", ys, nullptr, 3, kVarReal, 2, 6, 0.5, kLogNone, 0);
    // The axes take the scaled values, so these are brought up to date before SetAxesFromVars
    // reads them.
    vx.UpdateScaledValues(false, false);
    vy.UpdateScaledValues(false, false);
    QZ_Model2D m;
    m.SetAxesFromVars(vx, vy, "table");
    EXPECT_EQ(m.title, "table");
    EXPECT_EQ(m.xUnit, "Hz");
    EXPECT_EQ(m.yUnit, "km");
    ASSERT_EQ(m.nx, 4);
    ASSERT_EQ(m.ny, 3);
    // The decimal logarithm turns 1..1000 into 0..3, although the unit text stays "Hz".
    EXPECT_DOUBLE_EQ(m.x0, 0.0);
    EXPECT_DOUBLE_EQ(m.x1, 3.0);
    EXPECT_DOUBLE_EQ(m.xAxis[2], 2.0);
    // The factor 0.5 turns 2, 4, 6 into 1, 2, 3.
    EXPECT_DOUBLE_EQ(m.y0, 1.0);
    EXPECT_DOUBLE_EQ(m.y1, 3.0);
    EXPECT_DOUBLE_EQ(m.yAxis[1], 2.0);
    EXPECT_EQ(m.cx, 2);
    EXPECT_EQ(m.cy, 1);
}

TEST(SectionDrawing, FrameAndGridLines) {
    QZ_Model2D m;
    RecordingDC dc;
    const Pen before = dc.GetPen();
    m.DrawFrame(dc, kLeft, kTop, kScale, kScale);
    auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    // The first corner is repeated at the end, because a polyline does not close itself.
    const std::vector<Point> outline = {
        {kLeft, kBottom}, {16000, kBottom}, {16000, kTop}, {kLeft, kTop}, {kLeft, kBottom}};
    EXPECT_EQ(lines[0]->points, outline);
    EXPECT_EQ(lines[0]->pen, (Pen{PenStyle::Solid, 20, kBlack}));

    dc.Clear();
    m.DrawGridLines(dc, kLeft, kTop, kScale, kScale);
    auto segments = dc.OfKind(RecordKind::Line);
    ASSERT_EQ(segments.size(), 20u + 15u); // y nodes 1..20, x nodes 1..15
    // The lines for y come first, beginning at node 1: 60 m * 10 = 600 above the lower edge. Node
    // 0 has no line of its own in either direction.
    EXPECT_EQ(segments[0]->points, (std::vector<Point>{{kLeft, kBottom + 600}, {16000, kBottom + 600}}));
    EXPECT_EQ(segments[20]->points, (std::vector<Point>{{kLeft + 1000, kBottom}, {kLeft + 1000, kTop}}));
    EXPECT_EQ(segments[0]->pen, (Pen{PenStyle::Solid, 10, Rgb(32, 32, 32)}));
    EXPECT_EQ(dc.GetPen(), before);
    // The pen is back, but the text alignment after the two calls is right and baseline, so code
    // that writes text next has to set its own.
    EXPECT_EQ(dc.GetTextAlign(), TextAlign::Right | TextAlign::Baseline);
}

TEST(SectionDrawing, AxesAndTitle) {
    QZ_Model2D m;
    RecordingDC dc;
    // The last argument is a set of bits: 1 draws the x axis, 2 the y axis, 3 both and 0 neither.
    m.DrawAxes(dc, kLeft, kTop, kScale, kScale, "Section A", 1);
    // The flag makes the test fail if the title is missing; the checks inside the loop would
    // otherwise just not run.
    bool title = false;
    for (const DrawRecord* t : dc.OfKind(RecordKind::Text))
        if (t->text == "Section A") {
            title = true;
            EXPECT_EQ(t->points[0], (Point{kLeft, kBottom - 1750}));
            EXPECT_EQ(t->textAlign, TextAlign::Left | TextAlign::Top);
        }
    EXPECT_TRUE(title);
    const size_t xOnly = dc.Records().size();
    dc.Clear();
    m.DrawAxes(dc, kLeft, kTop, kScale, kScale, "Section A", 3);
    EXPECT_GT(dc.Records().size(), xOnly);
    dc.Clear();
    m.DrawAxes(dc, kLeft, kTop, kScale, kScale, "Section A", 0);
    EXPECT_TRUE(dc.Records().empty());
    m.DrawAxes(dc, kLeft, kTop, kScale, kScale, "Section A", 2);
    for (const std::string& t : dc.Texts())
        EXPECT_NE(t, "Section A"); // the title goes with the x axis only
    EXPECT_FALSE(dc.Records().empty());
}

TEST(SectionDrawing, NodeGridCellsTakeTheirLowerLeftValue) {
    QZ_Model2D m;
    const QZ_Pal1C pal = Palette();
    Grid g(16, 21, Ramp);
    RecordingDC dc;
    // The result is the number of cell rows along y, one less than the 21 nodes.
    EXPECT_EQ(m.DrawCells(dc, kLeft, kTop, kScale, kScale, pal, g.v, 16, 21, 1), 20);
    auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 15u * 20u);
    // Rows along y outside, columns along x inside.
    EXPECT_EQ(fills[0]->rect, (Rect{kLeft, kBottom, kLeft + 1000, kBottom + 600}));
    EXPECT_EQ(fills[0]->brush.color, pal.ValueToColor(Ramp(0, 0), 1.0));
    // A row holds 15 cells, so index 16 is the second cell of the second row, column 1 and row 1.
    EXPECT_EQ(fills[16]->rect, (Rect{kLeft + 1000, kBottom + 600, kLeft + 2000, kBottom + 1200}));
    EXPECT_EQ(fills[16]->brush.color, pal.ValueToColor(Ramp(1, 1), 1.0));
    // The last cell takes node (14, 19); values in the last row and column of the grid colour no
    // cell here.
    EXPECT_EQ(fills.back()->brush.color, pal.ValueToColor(Ramp(14, 19), 1.0));
}

TEST(SectionDrawing, SmallerGridsHoldCellsBetweenMidpoints) {
    QZ_Model2D m;
    const QZ_Pal1C pal = Palette();
    Grid g(15, 20, Ramp);
    RecordingDC dc;
    m.DrawCells(dc, kLeft, kTop, kScale, kScale, pal, g.v, 15, 20, 1);
    auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 14u * 19u);
    // With one value fewer than nodes in each direction, a value belongs to the middle between two
    // nodes. The first cell thus starts half a spacing in, at 50 m and 30 m, and has the usual
    // size of 1000 x 600.
    EXPECT_EQ(fills[0]->rect, (Rect{kLeft + 500, kBottom + 300, kLeft + 1500, kBottom + 900}));
}

TEST(SectionDrawing, FloorSignAndSubdivisionRules) {
    QZ_Model2D m;
    const QZ_Pal1C pal = Palette();
    Grid g(16, 21, Ramp);
    // Values at or below the floor leave their cell unpainted, so both edits must take away
    // exactly one cell each.
    g.v[3][4] = -9.9e29; // at the floor
    g.v[5][6] = -1e31;   // below it
    Grid sign(16, 21, [](int, int) { return 1.0; });
    // One negative and one zero entry next to each other show where the sign rule changes.
    sign.v[0][0] = -0.5;
    sign.v[1][0] = 0.0;

    RecordingDC dc;
    m.DrawCells(dc, kLeft, kTop, kScale, kScale, pal, g.v, 16, 21, 1, sign.v);
    auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 15u * 20u - 2u);
    // A negative sign value lowers the second argument of the colour to 0.75; zero counts as not
    // negative and keeps 1.0.
    EXPECT_EQ(fills[0]->brush.color, pal.ValueToColor(Ramp(0, 0), 0.75));
    EXPECT_EQ(fills[1]->brush.color, pal.ValueToColor(Ramp(1, 0), 1.0));
    EXPECT_NE(fills[0]->brush.color, fills[1]->brush.color);

    // Sub-divided: every sub-cell is painted, the floor values included, and the sign grid is not used.
    FillCounter counter;
    // Ordinary numbers again, so the first sub-divided count is taken without floor values and can
    // be compared with the count that has one.
    g.v[3][4] = g.v[5][6] = 1.0;
    m.DrawCells(counter, kLeft, kTop, kScale, kScale, pal, g.v, 16, 21, 3, sign.v);
    // Three parts in each direction make 9 sub-cells per cell, 2700 fills in all.
    EXPECT_EQ(counter.fills, 15L * 20L * 9L);
    g.v[3][4] = -9.9e29;
    FillCounter withFloor;
    m.DrawCells(withFloor, kLeft, kTop, kScale, kScale, pal, g.v, 16, 21, 3);
    EXPECT_EQ(withFloor.fills, 15L * 20L * 9L);
}

TEST(SectionDrawing, SubdividedValuesFollowTheSpline) {
    // A grid linear in x and y is reproduced by the natural spline: each sub-cell takes the plane's
    // value at its (u, v).
    QZ_Model2D m;
    const QZ_Pal1C pal = Palette();
    Grid g(16, 21, Ramp);
    RecordingDC dc;
    m.DrawCells(dc, kLeft, kTop, kScale, kScale, pal, g.v, 16, 21, 2);
    auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 15u * 20u * 4u);
    // Row j = 0, k = 1 (v = -3970), column i = 0, l = 1 (u = 50): cell index 1 of the second sub-row.
    const DrawRecord* cell = fills[30 + 1];
    EXPECT_EQ(cell->brush.color, pal.ValueToColor(0.1 * 0.5 + 0.2 * 0.5, 1.0));
    // Sub-cells start at u and are centred on v, one page unit wider and higher.
    EXPECT_EQ(cell->rect, (Rect{kLeft + 500, kBottom + 150, kLeft + 1001, kBottom + 451}));
}

TEST(SectionDrawing, SubdivisionOfASmallGridDrawsPlainCells) {
    // Sub-division needs a value per node; a 3 x 3 grid on the 16 x 21 axes is drawn cell by cell.
    QZ_Model2D m;
    const QZ_Pal1C pal = Palette();
    Grid g(3, 3, Ramp);
    RecordingDC dc;
    // The factor 4 has no effect on this grid: 3 values per direction give 2 x 2 cells, and the
    // result is again the number of rows.
    EXPECT_EQ(m.DrawCells(dc, kLeft, kTop, kScale, kScale, pal, g.v, 3, 3, 4), 2);
    auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0]->rect, (Rect{kLeft + 500, kBottom + 300, kLeft + 1500, kBottom + 900}));
}

TEST(SectionDrawing, SubdivisionOnlyAlongTheShortAxis) {
    // 1200 x 50 nodes with subdivision 4: more than 1000 values along x, so only y is sub-divided.
    QZ_Model2D m;
    m.SetAxes(0, 1199, 1200, 0, 49, 50, "m", "m", "long");
    const QZ_Pal1C pal = Palette();
    Grid g(1200, 50, [](int i, int j) { return std::sin(0.01 * i) + 0.05 * j; });
    FillCounter counter;
    // The top at 4900 is 49 m * 100, which puts the lower edge at page 0.
    m.DrawCells(counter, 0, 4900, 10.0, 100.0, pal, g.v, 1200, 50, 4);
    EXPECT_EQ(counter.fills, 1199L * 49L * 4L);
    EXPECT_EQ(counter.widths, (std::set<int>{11}));  // dx = 1 m: 10 + 1 page units
    EXPECT_EQ(counter.heights, (std::set<int>{26})); // dy = 0.25 m: 25 + 1
}

TEST(SectionDrawing, ComplexVariablesDrawTheirMagnitudes) {
    QZ_Model2D m;
    m.SetAxes(0, 2, 3, 0, 1, 2, "m", "m", "c");
    // A row stores real and imaginary parts in turn, so 2 complex values need 4 doubles, and value
    // j starts at index 2 * j.
    double** cells = AllocDouble2D(3, 4); // 3 rows of 2 complex values
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            cells[i][2 * j] = 3.0 * (i + 1);
            cells[i][2 * j + 1] = 4.0 * (j + 1);
        }
    QZ_Var2D var;
    // The counts are in complex values, not doubles: 3 x 2.
    var.AttachGrid("z", "", cells, nullptr, 3, 2, kVarComplex, 0, 10, 1, 0, 0);
    QZ_Pal1C pal;
    pal.SetRange(0, 20);
    RecordingDC dc;
    m.DrawVar(dc, 0, 100, 100, 100, pal, var, 1);
    auto fills = dc.OfKind(RecordKind::FillRect);
    // 3 x 2 nodes enclose 2 x 1 cells.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0]->brush.color, pal.ValueToColor(5.0, 1.0));                    // |3 + 4i|
    EXPECT_EQ(fills[1]->brush.color, pal.ValueToColor(std::sqrt(36.0 + 16.0), 1.0)); // |6 + 4i|
    // Attaching did not hand over the array; the test frees it once the drawing is done.
    FreeArray2D(cells);
}

TEST(SectionDrawing, BitmapFormDrawsOnAMemorySurface) {
    QZ_Model2D m;
    const QZ_Pal1C pal = Palette();
    Grid g(16, 21, Ramp);
    RecordingDC dc(Size{800, 800});
    dc.SetMapMode(MapMode::HiMetric);
    // The top is at -1000 because in HiMetric mode the visible page lies below y = 0.
    EXPECT_TRUE(m.DrawCellsBitmap(dc, kLeft, -1000, kScale, kScale, pal, g.v, 16, 21, 1));
    auto surfaces = dc.OfKind(RecordKind::MemorySurface);
    ASSERT_EQ(surfaces.size(), 1u);
    // The memory surface is sized in device pixels, so the page size of the section has to be
    // converted first.
    const Size device = dc.LPtoDP(Size{15000, 12000});
    EXPECT_EQ(surfaces[0]->rect, (Rect{0, 0, device.cx, device.cy}));
    // The second argument of Count picks the surface: the cells go to memory surface 1, and
    // surface 0, the target, gets no fills of its own.
    EXPECT_EQ(dc.Count(RecordKind::FillRect, 1), 15 * 20);
    EXPECT_EQ(dc.Count(RecordKind::FillRect, 0), 0);
    const auto images = dc.OfKind(RecordKind::DrawImage);
    const auto stretched = dc.OfKind(RecordKind::StretchImage);
    // The picture may arrive copied or stretched, but it has to arrive exactly once.
    ASSERT_EQ(images.size() + stretched.size(), 1u);
    if (!stretched.empty())
        EXPECT_EQ(stretched[0]->rect, (Rect{kLeft, -1000, kLeft + 15000, -13000}));
    else
        EXPECT_EQ(images[0]->points[0], (Point{kLeft, -1000}));
    // The cell (0, 0) sits at the lower-left corner of the picture.
    const Point corner = dc.LPtoDP(Point{kLeft + 200, -13000 + 200});
    // 200 units in from the corner is well inside the first cell of 1000 x 600, so rounding to
    // pixels cannot move the probe into a neighbour.
    EXPECT_EQ(dc.GetPixel(kLeft + 200, -13000 + 200), pal.ValueToColor(Ramp(0, 0), 1.0))
        << corner.x << "," << corner.y;

    // The variable form draws the same picture.
    QZ_Var2D var;
    var.AttachGrid("v", "", g.v, nullptr, 16, 21, kVarReal, 0, 8, 1, 0, 0);
    RecordingDC other(Size{800, 800});
    other.SetMapMode(MapMode::HiMetric);
    EXPECT_TRUE(m.DrawVarBitmap(other, kLeft, -1000, kScale, kScale, pal, var, 1));
    EXPECT_EQ(other.Count(RecordKind::FillRect, 1), 15 * 20);
    EXPECT_EQ(other.GetPixel(kLeft + 200, -13000 + 200), pal.ValueToColor(Ramp(0, 0), 1.0));

    // No memory surface for an impossible size: nothing reaches the surface, still true.
    RecordingDC small(Size{10, 10});
    small.SetMapMode(MapMode::HiMetric);
    EXPECT_TRUE(m.DrawCellsBitmap(small, 0, 0, 1e6, 1e6, pal, g.v, 16, 21, 1));
    // The result true therefore does not prove that anything was drawn.
    EXPECT_TRUE(small.Records().empty());
}

TEST(SectionDrawing, ProfilesOnNodesAndOnMidpoints) {
    QZ_Model2D m;
    std::vector<double> values(16), second(16);
    for (int i = 0; i < 16; ++i) {
        // Repeats 0, 1, 2, 3, so point 0 lies at the bottom of the range and point 3 at its top.
        values[i] = i % 4;
        second[i] = 1.5;
    }
    struct Case {
        int count;
        int firstX;
    };
    // 16 values match the nodes and start at the left edge; 15 belong to the midpoints and start
    // half a spacing, 500 units, further in.
    for (const Case& c : {Case{16, kLeft}, Case{15, kLeft + 500}}) {
        SCOPED_TRACE(c.count);
        QZ_Var1D v;
        v.AttachData("Vp", "km/s", values.data(), nullptr, c.count, kVarReal, 0, 3, 1.0, kLogNone, 0);
        RecordingDC dc;
        const ColorRef textBefore = dc.GetTextColor();
        m.DrawProfileX(dc, kLeft, kTop, kScale, kScale, v, 2);
        auto lines = dc.OfKind(RecordKind::Polyline);
        ASSERT_GE(lines.size(), 1u);
        const DrawRecord* curve = lines[0];
        ASSERT_EQ(curve->points.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(curve->points[0].x, c.firstX);
        EXPECT_EQ(curve->points[1].x, c.firstX + 1000);
        // h = min(H / 2, 6000) = 6000 over the range 0 .. 3.
        EXPECT_EQ(curve->points[0].y, kBottom);
        EXPECT_EQ(curve->points[3].y, kBottom + 6000);
        // The last argument of DrawProfileX picks the default colour of the curve.
        EXPECT_EQ(curve->pen, (Pen{PenStyle::Solid, 10, DefaultColor(2)}));
        EXPECT_EQ(dc.GetTextColor(), textBefore);
        bool title = false;
        for (const std::string& t : dc.Texts())
            title = title || t == "Vp, km/s";
        EXPECT_TRUE(title);
    }

    // Second data: a dotted pass first. Along y the curve runs from the left edge.
    QZ_Var1D v;
    // Two constant series with different values tell the passes apart by position as well as by
    // pen style.
    std::vector<double> ys(21, 2.0), ys2(21, 1.0);
    v.AttachData("Q", "", ys.data(), ys2.data(), 21, kVarReal, 0, 4, 1.0, kLogNone, 0);
    RecordingDC dc;
    m.DrawProfileY(dc, kLeft, kTop, kScale, kScale, v, 0);
    auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0]->pen.style, PenStyle::Dot);
    EXPECT_EQ(lines[1]->pen.style, PenStyle::Solid);
    // h = min(W / 2, 6000) = 6000 over 0 .. 4: the value 2 lies 3000 from the left edge.
    EXPECT_EQ(lines[1]->points[0], (Point{kLeft + 3000, kBottom}));
    // The second data has the value 1, so it lies at 1 / 4 * 6000 = 1500 from the left edge.
    EXPECT_EQ(lines[0]->points[0], (Point{kLeft + 1500, kBottom}));
}

TEST(SectionDrawing, PickCellInsideAndOutside) {
    QZ_Model2D m;
    // Node (3, 5) lies at page (kLeft + 3000, kBottom + 3000); its band reaches 500 and 300 either way.
    EXPECT_EQ(m.PickCell(kLeft + 3100, kBottom + 2800, kLeft, kTop, kScale, kScale), 1);
    EXPECT_EQ(m.cx, 3);
    EXPECT_EQ(m.cy, 5);
    int i = 0, j = 0;
    // The top edge still belongs to the last row, j = 20.
    EXPECT_EQ(m.PickCell(kLeft + 100, kTop, kLeft, kTop, kScale, kScale, &i, &j), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 20);
    EXPECT_EQ(m.cx, 3); // out-parameters leave the centre alone

    struct Outside {
        int px, py, i, j;
    };
    // A miss in y gives j = 21, the node count, with i = -1. A miss in x gives i = 16 together
    // with the row that was found. The left edge itself is a miss, while the top edge above was a
    // hit.
    for (const Outside& o :
         {Outside{kLeft + 100, kTop + 10, -1, 21}, Outside{kLeft - 10, kBottom + 100, 16, 0},
          Outside{kLeft, kBottom + 100, 16, 0}}) {
        // A failed pick leaves the centre at the last hit.
        EXPECT_EQ(m.PickCell(o.px, o.py, kLeft, kTop, kScale, kScale), 0);
        EXPECT_EQ(m.cx, 3);
        EXPECT_EQ(m.cy, 5);
        // The out-parameters are written even when the pick fails, with indexes that lie outside
        // the grid, so check the result before using them.
        EXPECT_EQ(m.PickCell(o.px, o.py, kLeft, kTop, kScale, kScale, &i, &j), 0);
        EXPECT_EQ(i, o.i);
        EXPECT_EQ(j, o.j);
    }
}

TEST(SectionDrawing, ProfileOfAFlatOrLongSeries) {
    QZ_Model2D m;
    std::vector<double> values(20, 2.0);
    QZ_Var1D v;
    v.AttachData("T", "C", values.data(), nullptr, 20, kVarReal, 0, 4, 1.0, kLogNone, 0);
    // Set after AttachData, which was given the range 0..4. Equal limits would make the height a
    // division by zero; the curve is laid on the base line instead.
    v.displayMin = v.displayMax = 2.0; // a flat range: the curve lies on the base line
    RecordingDC dc;
    m.DrawProfileX(dc, kLeft, kTop, kScale, kScale, v, 0);
    auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_GE(lines.size(), 1u);
    // Values beyond the last node have no place on the axis and are dropped.
    ASSERT_EQ(lines[0]->points.size(), 16u); // 20 values, 16 nodes
    for (const Point& p : lines[0]->points)
        EXPECT_EQ(p.y, kBottom);
    // More values than nodes are placed on the nodes, not on the midpoints, so the last point
    // reaches the right edge.
    EXPECT_EQ(lines[0]->points.back().x, kLeft + 15000);
}
