// Further drawings of gridded models: size symbols and arrows, colours of up to three variables,
// rank-colour bands and iso-lines, centre profiles, value curves and the 1-D model profiles.

#include "plot/gridded_model.h"

#include "core/array_alloc.h"
#include "core/numeric_grid.h"
#include "core/numeric_var.h"
#include "core/spline.h"
#include "plot/axes.h"
#include "plot/palette.h"
#include "plot/rank_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

using platform::Brush;
using platform::ColorRef;
using platform::DC;
using platform::Pen;
using platform::PenStyle;
using platform::Point;
using platform::Rect;

namespace {

// Colour of the second variable in the centre profiles and of the first one in the 1-D profiles.
constexpr ColorRef kRed = platform::Rgb(255, 0, 0);
constexpr ColorRef kBlue = platform::Rgb(0, 0, 255);

// With mid set, axis[k + 1] is read, so i must stay at least one below the last node. For an axis
// 0, 10, 30 and i = 1 the result is 20 with mid and 10 without.
double NodeOrMid(const std::vector<double>& axis, int i, bool mid) {
    const std::size_t k = static_cast<std::size_t>(i);
    return mid ? (axis[k] + axis[k + 1]) / 2 : axis[k];
}

// The value at (i, j), the magnitude of a complex or vector pair.
double ValueAt(const QZ_Var2D& v, int i, int j) {
    // A real grid holds one double per column. Pairs lie interleaved at 2j and 2j + 1, so cols
    // counts values, not doubles; a pair (3, 4) yields 5.
    if (v.kind == kVarReal)
        return v.data[i][j];
    const double re = v.data[i][2 * j], im = v.data[i][2 * j + 1];
    return std::sqrt(re * re + im * im);
}

// A grid of the variable's values (magnitudes of pairs) for the spline.
struct ValueGrid {
    // Borrowed from the variable when it is real, allocated here otherwise; owned tells the
    // destructor which. A borrowed grid must not outlive its variable.
    double** values = nullptr;
    bool owned = false;
    ValueGrid(const QZ_Var2D& v) {
        if (v.kind == kVarReal) {
            values = v.data;
            return;
        }
        values = AllocDouble2D(v.rows, v.cols);
        owned = true;
        // The test of values inside the loop condition skips the filling when the allocation gave
        // null.
        for (int i = 0; values && i < v.rows; ++i)
            for (int j = 0; j < v.cols; ++j)
                values[i][j] = ValueAt(v, i, j);
    }
    ~ValueGrid() {
        if (owned)
            FreeArray2D(values);
    }
    // A copy would share the allocated array and free it a second time.
    ValueGrid(const ValueGrid&) = delete;
    ValueGrid& operator=(const ValueGrid&) = delete;
};

// count selects how many of a, b and c take part; the callers pass 0 for those that do not.
ColorRef MixColor(const QZ_Pal3C& palette, int count, double a, double b, double c) {
    if (count == 1)
        return palette.HueColor(a, 1.0, false);
    if (count == 2)
        return palette.ValueToColor(a, b);
    return palette.Color3(a, b, c);
}

// The two strokes of an arrow head at the tip t for the arrow direction (a, b) of page length len; an
// arrow of no length has no direction and gets no head.
void ArrowHead(DC& dc, Point t, double a, double b, double len) {
    // Written as a negated comparison so that a NaN length returns here too, before the division.
    if (!(len > 0))
        return;
    // (p, q) is the arrow direction stretched to 200 units, so heads have the same size on long
    // and short arrows. For (100, 0) with len 100 it is (200, 0), and the strokes start 170 behind
    // the tip, 100 to either side of it.
    const double p = a * 200 / len, q = b * 200 / len;
    dc.MoveTo(t.x - static_cast<int>(0.85 * p + 0.5 * q), t.y - static_cast<int>(-0.5 * p + 0.85 * q));
    dc.LineTo(t.x, t.y);
    dc.LineTo(t.x - static_cast<int>(0.85 * p - 0.5 * q), t.y - static_cast<int>(0.5 * p + 0.85 * q));
}

void Line(DC& dc, Point a, Point b) {
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
}

// The y axis points up, so the upper corner of the box is y + r.
void Circle(DC& dc, int x, int y, int r) {
    dc.Ellipse(x - r, y + r, x + r, y - r);
}

// Page units per value unit: a length of 600 over 100..1300 gives 0.5. An empty range gives 0,
// which puts all points on the origin of the axis instead of dividing by zero.
double Scale(double length, double lo, double hi) {
    return hi != lo ? length / (hi - lo) : 0.0;
}

// Each variable of a centre profile that has values (va in black, vb in red): draw(n, v, lo, k, color)
// with the value scale k from lo over length.
template <class Draw>
void ForEachProfileVar(const QZ_Var2D& va, const QZ_Var2D* vb, int length, Draw&& draw) {
    const QZ_Var2D* vars[2] = {&va, vb};
    for (int n = 0; n < 2; ++n) {
        const QZ_Var2D* v = vars[n];
        // A null second variable, or one without display values, is passed over. n keeps counting,
        // so the second variable stays red and on its own side even when the first is skipped.
        if (!v || !v->display || v->rows < 1 || v->cols < 1)
            continue;
        const double lo = v->gridDisplayMin, k = Scale(length, lo, v->gridDisplayMax);
        draw(n, *v, lo, k, n == 0 ? platform::kBlack : kRed);
    }
}

std::string TitleOf(const QZ_Var0D& v, const char* separator) {
    return v.name + separator + v.unit;
}

// The value axis of a centre profile's variable: decimal logs on a log axis, else ticks linear ticks;
// the first variable's on side 1, the second's on side -1.
void DrawProfileValueAxis(DC& dc, bool vertical, int x, int y, int length, int n, int ticks,
                          const QZ_Var2D& v, ColorRef color) {
    const std::string title = TitleOf(v, ", ");
    const int side = n == 0 ? 1 : -1;
    if (v.logMode == kLogDecimal) {
        // The limits are already exponents here; the casts cut them to whole decades towards zero,
        // so 3.7 becomes 3.
        const int lo = static_cast<int>(v.gridDisplayMin), hi = static_cast<int>(v.gridDisplayMax);
        if (vertical)
            DrawLogAxisY(dc, x, y, length, side, lo, hi, title.c_str(), color);
        else
            DrawLogAxisX(dc, x, y, length, side, lo, hi, title.c_str(), color);
    } else if (vertical) {
        DrawAxisY(dc, x, y, length, side, v.gridDisplayMin, v.gridDisplayMax, ticks, title.c_str(), color);
    } else {
        DrawAxisX(dc, x, y, length, side, v.gridDisplayMin, v.gridDisplayMax, ticks, title.c_str(), color);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Symbols and colours

void QZ_Model2D::DrawSymbols(DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& v,
                             int size) const {
    if (!v.data || v.rows < 1 || v.cols < 1)
        return;
    const Page p = PageOf(left, top, sx, sy);
    // The span from min to max corresponds to size * 100 units. With size 5 and a range 0..10, k
    // is 50, and the value 4 gives a circle 200 units across.
    const double k = Scale(size * 100.0, v.min, v.max);
    // Thins the symbols to roughly one per 500 page units: 200 nodes over 10000 units give 200 *
    // 500 / 10000 = 10, so every tenth node is drawn. The lower limit of 1 matters on coarse
    // grids, where the division yields 0 and the loops would never advance.
    const int stepX = std::max(1, p.W > 0 ? nx * 500 / p.W : 1),
              stepY = std::max(1, p.H > 0 ? ny * 500 / p.H : 1);
    const Pen oldPen = dc.SelectPen(Pen{PenStyle::Solid, 10, platform::kBlack});
    // A hollow brush keeps circles from covering the drawing beneath them and each other.
    const Brush oldBrush = dc.SelectBrush(Brush::HollowBrush());
    // Fewer columns than y nodes means that the values belong to cell middles. The one test
    // decides for both axes, so such a grid must have fewer rows than nx as well.
    const bool cells = v.cols < ny;
    const bool vector = v.kind != kVarReal;
    for (int j = 0; j < v.cols; j += stepY) {
        const int Y = p.Y(NodeOrMid(yAxis, j, cells));
        for (int i = 0; i < v.rows; i += stepX) {
            const int X = p.X(NodeOrMid(xAxis, i, cells));
            if (!vector) {
                // The diameter is held at 10 units or more, so values at or below the minimum
                // still show as small circles.
                const double r = std::max((v.data[i][j] - v.min) * k, 10.0) / 2;
                Circle(dc, X, Y, static_cast<int>(r));
                continue;
            }
            const double u = v.data[i][2 * j], w = v.data[i][2 * j + 1];
            const double m = std::sqrt(u * u + w * w);
            // A zero vector has no direction and would divide by zero below; one under the minimum
            // would get a negative length.
            if (m < v.min || m == 0)
                continue;
            // L is half the arrow's length, because the shaft runs through the node to both sides.
            // With k = 20 and min = 0, the pair (3, 4) has m = 5 and L = 100, so a = 60 and b =
            // 80.
            const double L = std::trunc((m - v.min) * k);
            const int a = static_cast<int>(u * L / m), b = static_cast<int>(w * L / m);
            Line(dc, Point{X - a, Y - b}, Point{X + a, Y + b});
            ArrowHead(dc, Point{X + a, Y + b}, a, b, L);
        }
    }
    // Legend: a quarter and the whole of the largest symbol.
    const int s = static_cast<int>(size * 50.0);
    const int bx = left + p.W + s + 1200, by = top - p.H - 500;
    const int entries[2] = {by, by + 800};
    // The smaller entry has a quarter of the radius, so its label lies a quarter of the way up the
    // range: for 4..8 that is 5.
    const double labels[2] = {0.25 * v.max + 0.75 * v.min, v.max};
    for (int e = 0; e < 2; ++e) {
        const int y = entries[e];
        if (!vector) {
            Circle(dc, bx, y, e == 0 ? s / 4 : s);
        } else {
            const int half = e == 0 ? s / 4 : s;
            Line(dc, Point{bx - half, y}, Point{bx + half, y});
        }
        DrawNumberAligned(dc, bx + s + 500, y - 150, labels[e], platform::TextAlign::Baseline);
    }
    dc.TextOut(bx, entries[1] - 1400, TitleOf(v, ","));
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

void QZ_Model2D::DrawColorSymbols(DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& sizes,
                                  int size, const QZ_Pal3C& palette, const QZ_Var2D& c1, const QZ_Var2D* c2,
                                  const QZ_Var2D* c3) const {
    if (!sizes.data || !c1.data || sizes.rows < 1 || sizes.cols < 1)
        return;
    const Page p = PageOf(left, top, sx, sy);
    const double k = Scale(size * 100.0, sizes.min, sizes.max);
    // Arrow components follow the page scales of their axes: if sy is twice sx, the vector (1, 1)
    // is drawn twice as high as wide, which keeps its direction in model space.
    const double ky = sx != 0 ? k * sy / sx : 0;
    const int stepX = std::max(1, p.W > 0 ? sizes.rows * 500 / p.W : 1);
    const int stepY = std::max(1, p.H > 0 ? sizes.cols * 500 / p.H : 1);
    // The third variable counts only together with the second; a c3 without c2 leaves a
    // one-variable colour.
    const int count = c3 && c2 ? 3 : (c2 ? 2 : 1);
    const bool cells = sizes.cols < ny;
    // Fetched before the loop, since each symbol selects its own pen and SelectPen would then hand
    // back the pen of the symbol before.
    const Pen oldPen = dc.GetPen();
    for (int j = 0; j < sizes.cols; j += stepY) {
        const int Y = p.Y(NodeOrMid(yAxis, j, cells));
        for (int i = 0; i < sizes.rows; i += stepX) {
            const int X = p.X(NodeOrMid(xAxis, i, cells));
            const ColorRef color = MixColor(palette, count, ValueAt(c1, i, j), c2 ? ValueAt(*c2, i, j) : 0,
                                            c3 ? ValueAt(*c3, i, j) : 0);
            dc.SelectPen(Pen{PenStyle::Solid, 10, color});
            if (sizes.kind == kVarReal) {
                // The value itself times k is the radius here; the minimum is not subtracted as it
                // is in DrawSymbols.
                Circle(dc, X, Y, static_cast<int>(sizes.data[i][j] * k));
                continue;
            }
            const int a = static_cast<int>(sizes.data[i][2 * j] * k),
                      b = static_cast<int>(sizes.data[i][2 * j + 1] * ky);
            Line(dc, Point{X - a, Y - b}, Point{X + a, Y + b});
            // The length is taken from the scaled and truncated components, because k and ky may
            // differ. An arrow that shrank to a point gives 0 and therefore no head.
            ArrowHead(dc, Point{X + a, Y + b}, a, b, std::sqrt(double(a) * a + double(b) * b));
        }
    }
    dc.SelectPen(oldPen);
}

void QZ_Model2D::DrawColorImage(DC& dc, int left, int top, double sx, double sy, const QZ_Pal3C& palette,
                                const QZ_Var2D& c1, const QZ_Var2D* c2, const QZ_Var2D* c3,
                                int subdivision) const {
    if (!c1.data || c1.rows < 2 || c1.cols < 2)
        return;
    const Page p = PageOf(left, top, sx, sy);
    // Drops c3 when c2 is missing, so the used variables fill the front of the array and count can
    // index it.
    const QZ_Var2D* vars[3] = {&c1, c2, c2 ? c3 : nullptr};
    const int count = vars[2] ? 3 : (vars[1] ? 2 : 1);
    const int R = c1.rows, C = c1.cols;
    // The spline is prepared on all nx by ny nodes, so one variable with another grid size sends
    // the whole image to the cell-by-cell branch below.
    bool spline = subdivision > 1 && nx >= 2 && ny >= 2;
    for (int v = 0; v < count; ++v)
        spline = spline && vars[v]->rows == nx && vars[v]->cols == ny;
    if (spline) {
        // The spline runs over the whole model grid; a smaller grid is drawn cell by cell.
        std::vector<std::unique_ptr<ValueGrid>> values;
        std::vector<double**> second;
        for (int v = 0; v < count; ++v) {
            // ValueGrid can be neither copied nor moved, hence the pointers. The value grids and
            // the arrays in second must both last until the final EvalSpline2D call.
            values.push_back(std::make_unique<ValueGrid>(*vars[v]));
            second.push_back(AllocDouble2D(nx, ny));
            PrepareSpline2D(xAxis.data(), yAxis.data(), values.back()->values, nx, ny, second.back());
        }
        const int s = subdivision;
        for (int j = 0; j + 1 < C; ++j) {
            for (int kk = 0; kk < s; ++kk) {
                // Each cell gets s samples, starting at its lower node. For a cell 100..140 and s
                // = 4 they lie at 100, 110, 120 and 130.
                const double dy = (yAxis[j + 1] - yAxis[j]) / s, v = yAxis[j] + kk * dy;
                // The rectangle is centred on its sample, so it begins half a step earlier: the
                // sample at 100 with dy = 10 covers 95..105.
                const int ya = static_cast<int>(p.bottom + (v - dy / 2 - y0) * sy);
                // The extra unit overlaps the next rectangle and closes the gaps that truncation
                // would leave.
                const int yb = static_cast<int>(ya + dy * sy + 1);
                for (int i = 0; i + 1 < R; ++i) {
                    for (int l = 0; l < s; ++l) {
                        const double dx = (xAxis[i + 1] - xAxis[i]) / s, u = xAxis[i] + l * dx;
                        const int xa = static_cast<int>(left + (u - dx / 2 - x0) * sx);
                        const int xb = static_cast<int>(xa + dx * sx + 1);
                        double val[3] = {0, 0, 0};
                        for (int c = 0; c < count; ++c)
                            EvalSpline2D(xAxis.data(), yAxis.data(), values[c]->values, second[c], nx, ny, u,
                                         v, &val[c]);
                        dc.FillSolidRect(Rect{xa, ya, xb, yb},
                                         MixColor(palette, count, val[0], val[1], val[2]));
                    }
                }
            }
        }
        // These arrays have no owner object and are freed by hand; the value grids go with their
        // smart pointers.
        for (double** g : second)
            FreeArray2D(g);
        return;
    }
    // Per direction: a grid shorter than the node count holds cells between nodes, else each value
    // owns the band between the midpoints around its node.
    const bool cellX = R < nx, cellY = C < ny;
    // On an axis 0, 10, 30 with k = 1, a cell covers 10..30 and a node 5..20. The node case reads
    // both neighbours, so k must be neither the first nor the last node.
    auto span = [](const std::vector<double>& axis, int k, bool cell, double& a, double& b) {
        const std::size_t s = static_cast<std::size_t>(k);
        if (cell) {
            a = axis[s];
            b = axis[s + 1];
        } else {
            a = (axis[s - 1] + axis[s]) / 2;
            b = (axis[s] + axis[s + 1]) / 2;
        }
    };
    // A node grid starts at 1 and stops at C - 2 because the outer nodes lack a neighbour for the
    // midpoint.
    for (int j = cellY ? 0 : 1; j <= C - 2; ++j) {
        double va = 0, vb = 0;
        span(yAxis, j, cellY, va, vb);
        for (int i = cellX ? 0 : 1; i <= R - 2; ++i) {
            double ua = 0, ub = 0;
            span(xAxis, i, cellX, ua, ub);
            const ColorRef color = MixColor(palette, count, ValueAt(c1, i, j), c2 ? ValueAt(*c2, i, j) : 0,
                                            vars[2] ? ValueAt(*c3, i, j) : 0);
            dc.FillSolidRect(Rect{p.X(ua), p.Y(va), p.X(ub), p.Y(vb)}, color);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rank contours

void QZ_Model2D::DrawRankContours(DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& v,
                                  ColorRankTable& table, int flags) const {
    // The caller's table takes over title and bounds before the size check, so it is changed even
    // when nothing is drawn, and a bar drawn from it afterwards belongs to this variable.
    table.SetTitle(TitleOf(v, ","));
    // The display base becomes the no-value marker; triangles with a vertex holding it are filled
    // black.
    table.SetBounds(static_cast<float>(v.gridDisplayMin), static_cast<float>(v.gridDisplayMax),
                    static_cast<float>(v.gridDisplayBase));
    if (!v.display || v.rows < 2 || v.cols < 2)
        return;
    const Page p = PageOf(left, top, sx, sy);
    const bool cells = v.cols < ny;
    double** g = v.display;
    // Fills and lines run as separate passes over the whole grid. Drawn cell by cell together, the
    // fill of the next cell could cover lines on the shared edge.
    auto pass = [&](bool lines) {
        for (int j = 0; j + 1 < v.cols; ++j) {
            const int ya = p.Y(NodeOrMid(yAxis, j, cells)), yb = p.Y(NodeOrMid(yAxis, j + 1, cells));
            for (int i = 0; i + 1 < v.rows; ++i) {
                const int xa = p.X(NodeOrMid(xAxis, i, cells)), xb = p.X(NodeOrMid(xAxis, i + 1, cells));
                // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and its two
                // values, so bands and iso-lines meet there without a jump.
                const RankTriangle upper(Point{xa, ya}, float(g[i][j]), Point{xb, yb}, float(g[i + 1][j + 1]),
                                         Point{xa, yb}, float(g[i][j + 1]));
                const RankTriangle lower(Point{xa, ya}, float(g[i][j]), Point{xb, yb}, float(g[i + 1][j + 1]),
                                         Point{xb, ya}, float(g[i + 1][j]));
                if (lines) {
                    upper.DrawRankLines(dc, table);
                    lower.DrawRankLines(dc, table);
                } else {
                    upper.Fill(dc, table);
                    lower.Fill(dc, table);
                }
            }
        }
    };
    // Bit 1 fills and bit 2 draws the lines, the reverse of the flags described for DrawRankCell.
    // With both set the fill must come first.
    if (flags & 1)
        pass(false);
    if (flags & 2)
        pass(true);
}

bool QZ_Model2D::DrawRankContoursBitmap(DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& v,
                                        ColorRankTable& table, int flags) const {
    // The memory surface has its own origin, so the contours are drawn at (0, 0); left and top go
    // to DrawBitmapWith only.
    DrawBitmapWith(dc, left, top, sx, sy,
                   [&](DC& memory) { DrawRankContours(memory, 0, 0, sx, sy, v, table, flags); });
    // The result is constant and does not tell whether the variable had anything to draw.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Centre profiles and value curves

void QZ_Model2D::DrawCentreProfileY(DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& va,
                                    const QZ_Var2D* vb, int withAxes) const {
    const Page p = PageOf(left, top, sx, sy);
    // The profile runs along y at the centre index cx, limited to the existing nodes; nx must be
    // at least 1 for the clamp to be valid.
    const int s = std::clamp(cx, 0, nx - 1);
    const int Hs = static_cast<int>((y1 - y0) * sy);
    // The value axis is as long as the plot is wide, but at most 6000 units.
    const int h = static_cast<int>(std::min((x1 - x0) * sx, 6000.0));
    ForEachProfileVar(va, vb, h, [&](int n, const QZ_Var2D& v, double lo, double k, ColorRef color) {
        const bool cells = v.cols < ny;
        // A cell grid has fewer rows than there are nodes, so an index at the far edge is pulled
        // back to the last row.
        const int col = std::min(s, v.rows - 1);
        // Plots either the values at the centre index or, with mean set, the average over all rows
        // for each y. Rows holding 2, 4 and 9 give 5.
        auto curve = [&](double** g, PenStyle style, ColorRef c, bool mean) {
            if (!g)
                return;
            std::vector<Point> points;
            for (int j = 0; j < v.cols; ++j) {
                double value = g[col][j];
                if (mean) {
                    value = 0;
                    for (int i = 0; i < v.rows; ++i)
                        value += g[i][j];
                    value /= v.rows;
                }
                // The value lo lies on the left edge; with lo = 10 and k = 50, the value 12 lies
                // 100 units to its right.
                points.push_back(
                    Point{static_cast<int>(left + (value - lo) * k), p.Y(NodeOrMid(yAxis, j, cells))});
            }
            platform::DrawLineWith(dc, Pen{style, 10, c}, points.data(), static_cast<int>(points.size()));
        };
        for (const bool mean : {false, true}) {
            // Adding the blue channel sets the mean curve apart from the profile: black becomes
            // blue, and red becomes magenta.
            const ColorRef c = mean ? (color | kBlue) : color;
            // The dotted second array goes first so that the solid curve stays on top.
            if (v.second)
                curve(v.display2, PenStyle::Dot, c, mean);
            curve(v.display, PenStyle::Solid, c, mean);
        }
        // The first variable's axis lies at the top edge and the second's at the bottom edge, both
        // 250 units higher when the model axes are left out.
        const int ay = (n == 0 ? top : top - Hs) + (withAxes ? 0 : 250);
        DrawProfileValueAxis(dc, false, left, ay, h, n, 5, v, color);
    });
    // A short tick at the bottom edge marks where the profile was taken: the middle of cell s, or
    // the node itself when s is the last one.
    const int tx = p.X(s + 1 < nx ? (xAxis[s] + xAxis[s + 1]) / 2 : xAxis[s]);
    Line(dc, Point{tx, p.bottom}, Point{tx, p.bottom + 100});
    if (withAxes) {
        char title[64];
        std::snprintf(title, sizeof title, "Y, m (X=%6.0f)", xAxis[s]);
        DrawAxisY(dc, left, top - Hs, Hs, 1, y0, y1, 10, title, platform::kBlack);
        DrawAxisY(dc, left + h, top - Hs, Hs, -1, y0, y1, 10, "", platform::kBlack);
    }
}

void QZ_Model2D::DrawCentreProfileX(DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& va,
                                    const QZ_Var2D* vb) const {
    const Page p = PageOf(left, top, sx, sy);
    const int r = std::clamp(cy, 0, ny - 1);
    const int Ws = static_cast<int>((x1 - x0) * sx);
    const int h = static_cast<int>(std::min((y1 - y0) * sy, 6000.0));
    // Curves and value axes stand on this line, h below the top edge, so the lowest value lies on
    // it.
    const int base = top - h;
    ForEachProfileVar(va, vb, h, [&](int n, const QZ_Var2D& v, double lo, double k, ColorRef color) {
        // Here the row count decides, because the curve runs along x; DrawCentreProfileY compares
        // columns with ny instead.
        const bool cells = v.rows < nx;
        const int row = std::min(r, v.cols - 1);
        auto curve = [&](double** g, PenStyle style) {
            if (!g)
                return;
            std::vector<Point> points;
            for (int i = 0; i < v.rows; ++i)
                points.push_back(
                    Point{p.X(NodeOrMid(xAxis, i, cells)), static_cast<int>(base + (g[i][row] - lo) * k)});
            platform::DrawLineWith(dc, Pen{style, 10, color}, points.data(), static_cast<int>(points.size()));
        };
        if (v.second)
            curve(v.display2, PenStyle::Dot);
        curve(v.display, PenStyle::Solid);
        // The value axes stand at the left edge for the first variable and at the right edge for
        // the second.
        DrawProfileValueAxis(dc, true, n == 0 ? left : left + Ws, base, h, n, 10, v, color);
    });
    const int ty = p.Y(r + 1 < ny ? (yAxis[r] + yAxis[r + 1]) / 2 : yAxis[r]);
    Line(dc, Point{left, ty}, Point{left + 100, ty});
    char title[64];
    std::snprintf(title, sizeof title, "X, m (Y=%6.0f)", yAxis[r]);
    DrawAxisX(dc, left, base, Ws, -1, x0, x1, 10, title, platform::kBlack);
    DrawAxisX(dc, left, top, Ws, 1, x0, x1, 10, "", platform::kBlack);
}

void QZ_Model2D::DrawValuesY(DC& dc, int left, int top, double sx, double sy, const double* values,
                             double min, double max, int count) const {
    if (!values)
        return;
    const Page p = PageOf(left, top, sx, sy);
    // A count of 0 or less means one value per node, and a larger one is cut to ny. The array must
    // hold at least n values.
    const int n = count > 0 ? std::min(count, ny) : ny;
    const double w = std::min((x1 - x0) * sx, 6000.0);
    const double k = Scale(w, min, max);
    // Fewer values than nodes are taken as cell values and placed at the midpoints.
    const bool mid = n < ny;
    std::vector<Point> points;
    for (int i = 0; i < n; ++i)
        points.push_back(
            Point{static_cast<int>(left + (values[i] - min) * k), p.Y(NodeOrMid(yAxis, i, mid))});
    platform::DrawLineWith(dc, Pen{PenStyle::Solid, 20, kBlue}, points.data(), n);
}

// ---------------------------------------------------------------------------------------------
// 1-D model profiles

double QZ_Model1D::DrawProfile(DC& dc, int left, int top, int w, int h, const QZ_Var1D* va,
                               const QZ_Var1D* vb) const {
    // The horizontal scale is returned on each path, also when there is no variable to draw.
    const double sx = Scale(w, x0, x1);
    if (!va)
        return sx;
    Line(dc, Point{left, top - h / 2}, Point{left + w, top - h / 2});
    auto curve = [&](const QZ_Var1D& v, ColorRef color) {
        if (!v.data)
            return;
        // Each curve is scaled to its own display range, so the heights of the two curves can be
        // compared only through their own axes.
        const double k = Scale(h, v.displayMin, v.displayMax);
        std::vector<Point> points;
        // The smaller of the two counts keeps the index inside both the model axis and the
        // variable's data.
        for (int i = 0; i < std::min(n, v.count); ++i)
            points.push_back(Point{static_cast<int>(left + (axis[static_cast<std::size_t>(i)] - x0) * sx),
                                   static_cast<int>((top - h) + (v.data[i] - v.displayMin) * k)});
        platform::DrawLineWith(dc, Pen{PenStyle::Solid, 10, color}, points.data(),
                               static_cast<int>(points.size()));
    };
    curve(*va, kRed);
    DrawAxisY(dc, left, top - h, h, -1, va->displayMin, va->displayMax, -10, "", platform::kBlack);
    DrawAxisX(dc, left, top - h, w, -1, x0, x1, 10, "Distance, m", platform::kBlack);
    DrawAxisY(dc, left, top - h, h, 1, va->displayMin, va->displayMax, 10, va->name.c_str(), kRed);
    DrawAxisX(dc, left, top, w, 1, x0, x1, -10, "Distance, m", platform::kBlack);
    if (vb) {
        // Curve and right-hand axis share the blue colour, which ties the second variable to its
        // scale.
        curve(*vb, kBlue);
        DrawAxisY(dc, left + w, top - h, h, -1, vb->displayMin, vb->displayMax, 10, vb->name.c_str(), kBlue);
    }
    return sx;
}

double QZ_Model1D::DrawProfileVertical(DC& dc, int left, int top, int w, int h, const QZ_Var1D* va,
                                       const QZ_Var1D* vb) const {
    // The model coordinate runs upwards here and the values run to the right, so the scale comes
    // from the height.
    const double sy = Scale(h, x0, x1);
    if (!va)
        return sy;
    const QZ_Var1D* vars[2] = {va, vb};
    for (int k = 0; k < 2; ++k) {
        const QZ_Var1D* v = vars[k];
        // A variable without data gets neither a curve nor a value axis.
        if (!v || !v->data)
            continue;
        const double kx = Scale(w, v->displayMin, v->displayMax);
        std::vector<Point> points;
        for (int i = 0; i < std::min(n, v->count); ++i)
            points.push_back(
                Point{static_cast<int>(left + (v->data[i] - v->displayMin) * kx),
                      static_cast<int>((top - h) + (axis[static_cast<std::size_t>(i)] - x0) * sy)});
        platform::DrawLineWith(dc, Pen{PenStyle::Solid, 10, kRed}, points.data(),
                               static_cast<int>(points.size()));
        // The first variable's axis lies along the bottom edge and the second's along the top,
        // each labelled with its own range.
        DrawAxisX(dc, left, k == 0 ? top - h : top, w, k == 0 ? -1 : 1, v->displayMin, v->displayMax, 4,
                  v->name.c_str(), platform::kBlack);
    }
    DrawAxisY(dc, left, top - h, h, 1, x0, x1, 10, "m", platform::kBlack);
    DrawAxisY(dc, left + w, top - h, h, -1, x0, x1, -10, "", platform::kBlack);
    return sy;
}
