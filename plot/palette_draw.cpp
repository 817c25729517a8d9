// Drawing operations of the colour scales: colour bars, banded triangles, grid images and legends.

#include "plot/palette.h"

#include "core/array_alloc.h"
#include "core/spline.h"
#include "plot/axes.h"
#include "plot/coordinates.h"
#include "plot/packed_dib.h"
#include "plot/text_markers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using platform::DC;
using platform::Point;
using platform::Rect;

namespace {

constexpr int kLeftTop = platform::TextAlign::Left | platform::TextAlign::Top;
constexpr int kCentreTop = platform::TextAlign::Center | platform::TextAlign::Top;
constexpr int kCentreBaseline = platform::TextAlign::Center | platform::TextAlign::Baseline;

// Step i of n over the scale, the numerically smaller end first.
double StepValue(double minimum, double maximum, int i, int n) {
    // A reversed range gives a negative dv, and counting up from maximum keeps the order
    // ascending: 10..0 in 50 steps has dv -0.2, so step 1 is 0.2. Passing i equal to n yields the
    // larger end, which the labels use and the painted steps do not reach.
    const double dv = (maximum - minimum) / n;
    return dv >= 0.0 ? minimum + i * dv : maximum - i * dv;
}

// Renders steps into a white memory surface of the device size of the logical size, in HiMetric
// with its origin at the top-left corner (rectangles there give the upper edge as top), and draws
// the picture into dest; offered to the clipboard when asked. No surface: nothing is drawn (the
// callers' labels still are).
template <class Paint>
void RenderBar(DC& dc, int logicalWidth, int logicalHeight, const Rect& dest, bool toClipboard, Paint paint) {
    // The surface is sized in device pixels so that the picture matches the resolution of dc. A
    // bar too small to cover a pixel stops here.
    const platform::Size device = dc.LPtoDP(platform::Size{logicalWidth, logicalHeight});
    if (device.cx <= 0 || device.cy <= 0)
        return;
    std::unique_ptr<DC> mem = dc.CreateCompatibleDC(device.cx, device.cy);
    if (!mem)
        return;
    // The map mode must be set before painting, because the paint callbacks give HiMetric
    // coordinates, where y grows upward and the surface therefore lies at negative y.
    mem->SetMapMode(platform::MapMode::HiMetric);
    paint(*mem);
    platform::ImageBuffer image;
    if (!mem->GetImage(image))
        return;
    mem.reset();
    const DibHandle dib = BitmapToDib(image);
    if (!dib)
        return;
    // A clipboard that cannot be opened does not keep the bar from being drawn.
    if (toClipboard)
        DibCopyToClipboard(dib.get());
    const Rect source{0, 0, image.width, image.height};
    DrawDib(dc, dest, dib.get(), &source);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Band fills

bool LevelCrossing(Point p, Point q, double a, double b, double level, Point& out) {
    const double da = a - level, db = b - level;
    // A vertex lying exactly on the level counts as the start of an edge but not as its end, so
    // going round the triangle finds it once rather than twice. This test also rules out a equal
    // to b, which keeps the division below from being by zero.
    if (b == level || (da > 0 && db > 0) || (da < 0 && db < 0))
        return false;
    // With a = 0, b = 10 and level 2.5, f is 0.25, a quarter of the way from p to q.
    const double f = (level - a) / (b - a);
    out = Point{PinnedCoordinate(p.x + (q.x - p.x) * f), PinnedCoordinate(p.y + (q.y - p.y) * f)};
    return true;
}

BandTriangle OrderBandTriangle(const Point points[3], const double values[3]) {
    // Starting at the smallest vertex and stepping modulo 3 keeps the direction round the
    // triangle. Values 5, 5, 7 choose index 1, so A, B and C are input points 1, 2 and 0.
    int a = values[1] <= values[0] ? 1 : 0;
    if (values[2] < values[a])
        a = 2;
    BandTriangle t;
    for (int k = 0; k < 3; ++k) {
        t.point[k] = points[(a + k) % 3];
        t.value[k] = values[(a + k) % 3];
    }
    return t;
}

namespace {

struct LevelCut {
    Point first, second;
    int flags = 0;
    int count = 0;
};

// Finds where a level enters and leaves the triangle. The edge flags add up to 3 for A-B and B-C,
// 5 for A-B and C-A, or 6 for B-C and C-A, and the points are stored in edge order. BandPolygon
// depends on both the sums and that order.
LevelCut CutAt(const BandTriangle& t, double level) {
    LevelCut cut;
    static const int kEdgeFlag[3] = {1, 2, 4}; // A->B, B->C, C->A
    for (int e = 0; e < 3 && cut.count < 2; ++e) {
        Point p;
        if (LevelCrossing(t.point[e], t.point[(e + 1) % 3], t.value[e], t.value[(e + 1) % 3], level, p)) {
            (cut.count == 0 ? cut.first : cut.second) = p;
            cut.flags += kEdgeFlag[e];
            ++cut.count;
        }
    }
    return cut;
}

} // namespace

std::vector<Point> BandPolygon(const BandTriangle& t, const double* lower, const double* upper) {
    const Point& A = t.point[0];
    const Point& B = t.point[1];
    const Point& C = t.point[2];
    // A level that cuts fewer than two edges lies at or beyond a corner: at the bottom it is no
    // bound, at the top the part beyond it is empty.
    LevelCut low, up;
    if (lower != nullptr) {
        low = CutAt(t, *lower);
        if (low.count < 2) {
            // Since A holds the smallest value, a lower level above it with fewer than two cuts
            // must be at or past the largest value, so nothing remains. Otherwise the level is at
            // or below A and flags 0 means no lower bound.
            if (*lower > t.value[0])
                return {};
            low.flags = 0;
        }
    }
    if (upper != nullptr) {
        up = CutAt(t, *upper);
        if (up.count < 2) {
            // An upper level at or below A leaves nothing under it; one that is past the largest
            // value drops out as a bound.
            if (*upper <= t.value[0])
                return {};
            up.flags = 0;
        }
    }
    const Point &L1 = low.first, &L2 = low.second, &U1 = up.first, &U2 = up.second;
    const int X = low.flags, Y = up.flags;
    // Sum 5 means that A alone is below the lower level, so B and C both belong to the part above
    // it. The upper cut then decides which of them survives: 5 removes both, 6 keeps B, 3 keeps C,
    // and no cut keeps both.
    if (X == 5) {
        if (Y == 5)
            return {L1, U1, U2, L2};
        if (Y == 6)
            return {L1, B, U1, U2, L2};
        if (Y == 3)
            return {L1, U1, U2, C, L2};
        return {L1, B, C, L2};
    }
    // Here a single corner, B for 3 or C for 6, is above the lower level. A higher level that
    // still cuts must cross the same two edges, so the strip between them has four corners.
    if (X == 3 || X == 6) {
        if (Y != 0)
            return {L1, U1, U2, L2};
        if (X == 6)
            return {L1, C, L2};
        return {L1, B, L2};
    }
    // Without a lower bound the polygon starts at A and follows the edges as far as the upper cut.
    if (Y == 5)
        return {A, U1, U2};
    if (Y == 6)
        return {A, B, U1, U2};
    if (Y == 3)
        return {A, U1, U2, C};
    return {A, B, C};
}

void QZ_Pal1C::FillTriangleBands(DC& dc, const IntPoint points[3], const double values[3]) const {
    BandTriangle t = OrderBandTriangle(points, values);
    const double lo = std::min(m_minimum, m_maximum);
    const double hi = std::max(m_minimum, m_maximum);
    const double vmax = std::max({t.value[0], t.value[1], t.value[2]});
    const double vmin = t.value[0];
    // Triangles wholly outside the range take the colour of the nearer end, and no bands are
    // computed for them.
    if (vmax <= lo) {
        FillPolygonSolid(dc, t.point, 3, ValueToColor(lo, 1.0));
        return;
    }
    if (vmin >= hi) {
        FillPolygonSolid(dc, t.point, 3, ValueToColor(hi, 1.0));
        return;
    }
    // Limiting the corners to the range happens before the cuts, so the crossings are interpolated
    // between limited values. The order is preserved, and A is still the smallest.
    for (double& v : t.value)
        v = std::clamp(v, lo, hi);
    const double smallest = t.value[0];
    const double largest = std::max(t.value[1], t.value[2]);
    const double w = (hi - lo) / 40.0;
    for (int k = 0; k <= 40; ++k) {
        // Bands are walked upward from the numerically smaller end even for a reversed range;
        // ValueToColor takes care of the orientation. Over 0..40 the width is 1, and band 3 covers
        // 3..4 in the colour of 3.5.
        const double bandLo = lo + k * (hi - lo) / 40.0;
        const double bandHi = bandLo + w;
        if (bandHi < smallest)
            continue;
        if (bandLo > largest)
            break;
        const platform::ColorRef color = ValueToColor(bandLo + 0.5 * w, 1.0);
        // A band that holds the whole triangle fills it directly and ends the loop, so no other
        // band is drawn over it.
        if (bandLo <= smallest && bandHi >= largest) {
            FillPolygonSolid(dc, t.point, 3, color);
            break;
        }
        // The first band needs no lower bound, because the corners were limited to the range and
        // nothing lies beneath it.
        const std::vector<Point> polygon = BandPolygon(t, k > 0 ? &bandLo : nullptr, &bandHi);
        if (polygon.size() >= 3)
            FillPolygonSolid(dc, polygon.data(), static_cast<int>(polygon.size()), color);
    }
}

// ---------------------------------------------------------------------------------------------
// Colour bars

int QZ_Pal1C::DrawColorBar(DC& dc, int x, int y, int height, int width, double brightness) {
    // Integer division makes 50 equal steps, and the remainder is dropped from the bar: height
    // 1234 gives steps of 24 and a bar of 1200. The labels below use H as well, so they stay in
    // line with it.
    const int h = height / 50;
    const int H = 50 * h;
    RenderBar(dc, width, H, Rect{x, y, x + width, y - H}, false, [&](DC& mem) {
        // Step 0 lies at the bottom, from -H to h - H, and step 49 ends at 0, the top of the
        // surface.
        for (int i = 0; i < 50; ++i)
            mem.FillSolidRect(Rect{0, i * h - H + h, width, i * h - H},
                              ValueToColor(StepValue(m_minimum, m_maximum, i, 50), brightness));
    });

    dc.SetBkColor(platform::kWhite);
    // Longer bars get more numbers. A bar of 4000 has 5 of them, 1000 apart, at the values of
    // StepValue with 4 intervals, so the first and last fall on the two ends.
    const int n = H <= 3000 ? 3 : (H <= 5000 ? 5 : 11);
    for (int i = 0; i < n; ++i)
        DrawNumberAligned(dc, x + width + 200, y - H + i * (H / (n - 1)) + 200,
                          StepValue(m_minimum, m_maximum, i, n - 1), kLeftTop);
    const int previous = dc.SetTextAlign(kLeftTop);
    dc.TextOut(x, y - H - 200, m_label);
    dc.SetTextAlign(previous);
    return 1;
}

int QZ_Pal1C::DrawColorBarH(DC& dc, int x, int y, int height, int width, double brightness) {
    // As in the vertical bar, the width is rounded down to whole steps, here 100 of them.
    const int w = width / 100;
    const int W = 100 * w;
    // This bar rises from y to y + height, while the vertical one hangs down from y. It also asks
    // RenderBar to offer the picture to the clipboard.
    RenderBar(dc, W, height, Rect{x, y + height, x + W, y}, true, [&](DC& mem) {
        for (int i = 0; i < 100; ++i)
            mem.FillSolidRect(Rect{i * w, 0, i * w + w, -height},
                              ValueToColor(StepValue(m_minimum, m_maximum, i, 100), brightness));
    });

    // The bar puts the numerically smaller end at the left, so that end's value goes there.
    DrawNumberAligned(dc, x, y + height + 150, std::min(m_minimum, m_maximum), kCentreBaseline);
    DrawNumberAligned(dc, x + W, y + height + 150, std::max(m_minimum, m_maximum), kCentreBaseline);
    const int previous = dc.SetTextAlign(kCentreTop);
    dc.TextOut(x + W / 2, y - 100, m_label);
    dc.SetTextAlign(previous);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Grid image

void QZ_Pal1C::DrawGrid(DC& dc, int x, int y, int height, int width, float** grid, int columns, int rows,
                        int refinement) const {
    if (grid == nullptr || columns <= 0 || rows <= 0)
        return;
    // Cell sizes stay in floating point so that rounding does not add up across the grid; the
    // conversion to integers is left to each fill. The extra unit then covers the gaps that
    // conversion could leave between neighbours.
    const float cw = static_cast<float>(width) / columns;
    const float ch = static_cast<float>(height) / rows;
    const float bottom = static_cast<float>(y - height);
    // A cell hangs down from its top-left corner and reaches one unit into its neighbours.
    auto fill = [&](float left, float top, float w, float h, double value) {
        const int l = PinnedCoordinate(left), t = PinnedCoordinate(top);
        dc.FillSolidRect(Rect{l, t, l + PinnedCoordinate(w + 1), t - PinnedCoordinate(h + 1)},
                         ValueToColor(value, 1.0));
    };
    if (refinement <= 1) {
        // Row 0 is at the bottom. Cells whose value is not above zero are skipped, so what was
        // already drawn there stays visible.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (grid[r][c] > 0.0f)
                    fill(x + c * cw, bottom + (r + 1) * ch, cw, ch, grid[r][c]);
    } else {
        // The nodes lie at cell centres, 0.5, 1.5 and so on, in units of whole cells, which is
        // also the unit of the evaluation points below.
        std::vector<float> rowAt(rows), columnAt(columns);
        for (int r = 0; r < rows; ++r)
            rowAt[r] = r + 0.5f;
        for (int c = 0; c < columns; ++c)
            columnAt[c] = c + 0.5f;
        float** work = AllocFloat2D(rows, columns);
        if (work == nullptr)
            return;
        // This must precede EvalSpline2D, which takes the prepared work table along with the grid.
        PrepareSpline2D(rowAt.data(), columnAt.data(), grid, rows, columns, work);
        const int f = refinement;
        const float sw = cw / f, sh = ch / f;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                for (int i = 0; i < f; ++i)
                    for (int j = 0; j < f; ++j) {
                        // The spline is sampled at the centre of each small cell: with f = 2, cell
                        // 0 is read at 0.25 and 0.75. Along the border such points lie outside the
                        // outermost nodes.
                        float value = 0.0f;
                        EvalSpline2D(rowAt.data(), columnAt.data(), grid, work, rows, columns,
                                     r + (i + 0.5f) / f, c + (j + 0.5f) / f, &value);
                        fill(x + c * cw + j * sw, bottom + r * ch + (i + 1) * sh, sw, sh, value);
                    }
        FreeArray2D(work);
    }
    dc.SetBkColor(platform::kWhite);
}

// ---------------------------------------------------------------------------------------------
// Three-variable legend and shaded grid

int QZ_Pal3C::DrawLegend(DC& dc, int x, int y, int height, int width, int type) {
    // A width of 0 asks for a square legend.
    if (width == 0)
        width = height;
    if (type == 1)
        width = std::min(width, 500);
    // Rows are 50 units high, so a height under 50 leaves no row and nothing is drawn.
    const int m = height / 50;
    if (m <= 0 || width <= 0)
        return 1;
    const int bottom = y - height;
    const bool columnsOverB = type == 2 || type == 3;
    const bool columnsOverC = type == 4;
    // A legend with a second variable across it is divided into columns of 50; otherwise one
    // column takes the full width. At least one column is kept, so a width below 50 still gives a
    // cell of 50.
    const int columnWidth = (columnsOverB || columnsOverC) ? 50 : width;
    const int columns = std::max(1, width / columnWidth);
    const double* r1 = m_ranges[0];
    const double* r2 = m_ranges[1];
    const double* r3 = m_ranges[2];
    auto cell = [&](int row, int column, platform::ColorRef color) {
        const int l = x + column * columnWidth, b = bottom + row * 50;
        dc.FillSolidRect(Rect{l, b + 50, l + columnWidth, b}, color);
    };
    // Steps take the value at their starting end: step 0 is r[0], and the last of n stops one step
    // short of r[1].
    auto along = [](const double* r, int i, int n) { return r[0] + i * (r[1] - r[0]) / n; };

    const int previousAlign = dc.GetTextAlign();
    dc.SetBkColor(platform::kWhite);
    const int right = x + width + 100;
    // A zero label factor for the first variable switches type 3 to a single column over the third
    // variable, with the first two held at their maximum. Its numbers use the third variable's
    // factor.
    if (type == 3 && std::fabs(m_labelFactors[0]) < 1e-30) {
        // Only the third variable varies.
        for (int i = 0; i < m; ++i)
            cell(i, 0, Color3(r1[1], r2[1], along(r3, i, m)));
        DrawNumberAligned(dc, right, bottom + 600, r3[0] * m_labelFactors[2], kLeftTop);
        DrawNumberAligned(dc, right, y, r3[1] * m_labelFactors[2], kLeftTop);
        dc.SetTextAlign(kLeftTop);
        dc.TextOut(right, bottom + height / 2, m_channelNames[0]);
        dc.SetTextAlign(previousAlign);
        return 1;
    }
    // The first variable runs up the rows. Columns vary the second variable for types 2 and 3 and
    // the third for type 4, and the variable left over in types 3 and 4 is held at its maximum.
    // Type -1 gives the grey form of the hue legend.
    for (int i = 0; i < m; ++i) {
        const double a = along(r1, i, m);
        for (int j = 0; j < columns; ++j) {
            platform::ColorRef color;
            if (type == 2)
                color = ValueToColor(a, along(r2, j, columns));
            else if (type == 3)
                color = Color3(a, along(r2, j, columns), r3[1]);
            else if (type == 4)
                color = Color3(a, r2[1], along(r3, j, columns));
            else
                color = HueColor(a, 1.0, type == -1);
            cell(i, j, color);
        }
    }
    // Type 3 holds the third variable fixed in the main field, so it is shown as a separate strip
    // of greys beneath. Channel already yields the output value, so HsvToColor is called directly;
    // Color3 would map it a second time.
    if (type == 3)
        for (int j = 0; j < columns; ++j) {
            const int l = x + j * columnWidth;
            dc.FillSolidRect(Rect{l, bottom - 2500, l + columnWidth, bottom - 3500},
                             HsvToColor(0.0, 0.0, Channel(2, along(r3, j, columns))));
        }
    DrawNumberAligned(dc, right, bottom + 600, r1[0] * m_labelFactors[0], kLeftTop);
    DrawNumberAligned(dc, right, y, r1[1] * m_labelFactors[0], kLeftTop);
    dc.SetTextAlign(kLeftTop);
    dc.TextOut(right, bottom + height / 2, m_channelNames[0]);
    // Writes the scaled ends of a variable under the left and right edges with its name between
    // them; ends and name are distances below the main field.
    auto below = [&](const double* r, double factor, int ends, int name, const std::string& text) {
        DrawNumberAligned(dc, x, bottom - ends, r[0] * factor, kCentreTop);
        DrawNumberAligned(dc, x + width, bottom - ends, r[1] * factor, kCentreTop);
        dc.SetTextAlign(kCentreTop);
        dc.TextOut(x + width / 2, bottom - name, text);
    };
    if (columnsOverB)
        below(r2, m_labelFactors[1], 200, 800, m_channelNames[1]);
    if (type == 3)
        below(r3, m_labelFactors[2], 2700, 3300, m_channelNames[2]);
    if (type == 4)
        below(r3, m_labelFactors[2], 200, 800, m_channelNames[2]);
    dc.SetTextAlign(previousAlign);
    return 1;
}

int QZ_Pal3C::DrawShadedGrid(DC& dc, float** grid, double cellSize, int columns, int rows, int cellWidth,
                             int cellHeight, int x0, int y0, const double* lightDirection, int type) {
    if (grid == nullptr)
        return 1;
    const double lo = std::min(m_ranges[0][0], m_ranges[0][1]);
    const double hi = std::max(m_ranges[0][0], m_ranges[0][1]);
    // The outermost rows and columns are skipped, because the shading reads neighbours at r + 1, c
    // + 1 and c - 1.
    for (int r = 1; r < rows - 1; ++r)
        for (int c = 1; c < columns - 1; ++c) {
            const double v = grid[r][c];
            platform::ColorRef color = platform::kWhite;
            // Values outside the first variable's range stay white, and so does NaN, since both
            // comparisons fail for it.
            if (v >= lo && v <= hi) {
                if (type == 1) {
                    color = HueColor(v, 1.0, false);
                } else if (type == 2) {
                    color = ValueToColor(m_ranges[0][1], v);
                } else if (type >= 3) {
                    color = Color3(m_ranges[0][1], m_ranges[1][1], v);
                } else {
                    // The slope comes from two diagonals, towards the next row's right and left
                    // neighbours, with heights taken relative to this cell.
                    double e1[3] = {cellSize, cellSize, grid[r + 1][c + 1] - v};
                    double e2[3] = {-cellSize, cellSize, grid[r + 1][c - 1] - v};
                    for (double* e : {e1, e2}) {
                        const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
                        // A zero-length diagonal, possible when cellSize is 0, stays zero instead
                        // of being divided.
                        if (len > 0.0)
                            for (int k = 0; k < 3; ++k)
                                e[k] /= len;
                    }
                    // The cross product points upward for level ground: the diagonals are then
                    // perpendicular unit vectors and n is 0, 0, 1.
                    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                         e1[0] * e2[1] - e1[1] * e2[0]};
                    // Without a light direction the squared vertical part darkens slopes: with
                    // cellSize 1 and both neighbours 1 higher, n[2] is 2/3 and the shade about
                    // 0.44, against 1 on the flat. A given direction is used at the length it has.
                    const double shade =
                        lightDirection != nullptr
                            ? n[0] * lightDirection[0] + n[1] * lightDirection[1] + n[2] * lightDirection[2]
                            : n[2] * n[2];
                    // Channel limits the shade to the third variable's range, so a surface turned
                    // away from the light, with a negative product, gets that range's lower end.
                    color = Color3(v, 1.0, shade);
                }
            }
            // Positions count from the full grid, so the skipped border remains as an undrawn
            // frame one cell wide. Row 0 would be the lowest, and the top of row rows - 1 would
            // meet y0.
            const int l = x0 + cellWidth * c;
            const int b = y0 - cellHeight * (rows - r);
            dc.FillSolidRect(Rect{l, b + cellHeight, l + cellWidth, b}, color);
        }
    return 1;
}
