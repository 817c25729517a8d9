// The transposed x-y plot: every X column drawn horizontally against one shared vertical column, as
// depth or time profiles are drawn. It draws the raw values; the ranges are the display ranges.

#include "core/signal.h"
#include "plot/axes.h"
#include "plot/poly_plot.h"
#include "plot/text_markers.h"
#include "tables/draw/plot_common.h"
#include "tables/draw/table_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using platform::ColorRef;
using platform::DC;
using platform::Pen;
using platform::PenStyle;

using namespace table_plot;

namespace {

// One axis of the transposed plot: page = origin + (value - min) x scale, over a range held as floats.
struct AxisMap {
    float min = 0.0f;
    float max = 1.0f;
    double scale = 0.0;
    int origin = 0;
    bool valid = false;

    // Ranges are narrowed to float before the span is taken, so Inside and Map work with the same
    // rounded ends. With range 0 to 10, length 5000 and from 1000 the scale is 500, and value 4
    // maps to 3000. A reversed range gives a negative scale and stays valid; an empty or
    // non-finite one is invalid with scale 0.
    void Set(double mn, double mx, int length, int from) {
        min = static_cast<float>(mn);
        max = static_cast<float>(mx);
        origin = from;
        const double span = static_cast<double>(max) - min;
        valid = std::isfinite(span) && span != 0.0;
        scale = valid ? length / span : 0.0;
    }
    // Lo and Hi sort the ends, so the range tests also work on a reversed axis, where min is the
    // larger one.
    float Lo() const { return std::min(min, max); }
    float Hi() const { return std::max(min, max); }
    // Both ends count as inside. A NaN fails both comparisons, so it counts as outside.
    bool Inside(double value) const { return value >= Lo() && value <= Hi(); }
    int Map(double value) const { return ToPage(origin + (value - min) * scale); }
    // Curve values above the range's upper end are held at it; those below fall where they fall.
    int MapHeld(double value) const { return Map(std::min(value, static_cast<double>(Hi()))); }
};

// A label too long for the buffer is cut by snprintf, which still terminates the text.
std::string RangeText(const std::string& label, double min, double max) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s, %6.2f %6.2f)", label.c_str(), min, max);
    return buffer;
}

// The curves of the plot in drawing order: each with its vertical column (pairs switch it).
struct CurveWalk {
    // The walk only borrows the columns. Once a pair has been met, pairMode stays true for the
    // rest of the walk.
    const QZ_Var1D* v;
    int columns;
    int vertical;
    bool pairMode = false;
    int j = -1;

    // The next drawn column, or -1; `vertical` is the vertical column in force for it.
    int Next() {
        // With column 0 as the starting vertical, columns 1 and 2 tagged 1 and column 3 tagged 3,
        // the calls return 1, 2 and then 4, the last with column 3 as its vertical.
        while (++j < columns) {
            if (j == vertical || !(v[j].tag & 1))
                continue;
            if (v[j].tag & 2) {
                // An X/Y pair: the column becomes the vertical one and the next column is drawn.
                if (j + 1 >= columns)
                    return -1;
                vertical = j;
                pairMode = true;
                // The partner is returned whatever its own tag says, and the next call goes on
                // after it.
                ++j;
            }
            return j;
        }
        return -1;
    }
};

} // namespace

void DrawXCurves(QZ_MultiVarObj& table, DC& dc, int x0, int y0, int w, int h, bool /*drawLowerAxes*/) {
    QZ_Var1D* v = table.GetVars();
    const int columns = table.UsedColumns();
    if (v == nullptr)
        return;
    const int top = y0 - 500;
    // Page y grows upwards here: yb is the bottom edge of the plot, and top lies exactly h above
    // it.
    const int yb = y0 - h - 500;

    // The shared vertical variable.
    int iy = -1;
    for (int i = 0; i < columns && iy < 0; ++i)
        if (v[i].tag & 2)
            iy = i;
    if (iy < 0 || v[iy].count < 2 || v[iy].data == nullptr)
        return;
    v[iy].UpdateScaledValues(false, false);
    AxisMap vertical;
    vertical.Set(v[iy].displayMin, v[iy].displayMax, h, yb);
    // Nothing has been drawn yet, so an unusable vertical range leaves the page untouched.
    if (!vertical.valid)
        return;

    // Colour column.
    const ColourColumn colour(v, columns, true);
    const double zlo = colour.lo;
    const double* zv = colour.values;

    // Vertical axes, left and right, linear.
    const std::string yLabel = TrimmedLabel(v[iy]);
    DrawAxisY(dc, x0, yb, h, 1, vertical.min, vertical.max, 10, yLabel.c_str(), 0);
    DrawAxisY(dc, x0 + w, yb, h, -1, vertical.min, vertical.max, 10, yLabel.c_str(), 0);

    int nY = 0;
    for (int i = 0; i < columns; ++i)
        nY += (v[i].tag & 2) != 0;
    // Falls as vertical columns are added: 11 for one, 2.75 for four, and 1 from eleven onwards.
    const double s = std::max(1.0, 11.0 / std::max(nY, 1));
    const int radius = static_cast<int>(table.symbolSize);

    // Centre line.
    if (static_cast<int>(static_cast<double>(vertical.min) + vertical.max) == 0) {
        dc.MoveTo(x0, yb + h / 2);
        dc.LineTo(x0 + w, yb + h / 2);
    }

    QZ_PolyPlot poly;
    AxisMap across;
    CurveWalk walk{v, columns, iy};
    int curve = 0;
    int lastDrawn = -1;
    int position = yb;
    for (int jd = walk.Next(); jd >= 0; jd = walk.Next()) {
        QZ_Var1D& d = v[jd];
        // A pair changes the column the heights are read from, but they are still tested and
        // mapped with the range of the first vertical column, which both side axes show.
        const QZ_Var1D& vc = v[walk.vertical];
        ++curve;
        lastDrawn = jd;
        d.UpdateScaledValues(false, false);
        // In pair mode the horizontal range set last stays in force, so the paired curves share
        // one scale; otherwise each curve gets its own.
        if (curve == 1 || !walk.pairMode)
            across.Set(d.displayMin, d.displayMax, w, x0);
        const ColorRef color = CurveColor(d, curve, s);
        // Pen and text colour are put back at the end of the loop body. A continue added before
        // that point would leave them selected for the next curve.
        const Pen oldPen = dc.SelectPen(Pen{PenStyle::Solid, 30, color});
        const ColorRef oldText = dc.SetTextColor(color);

        const std::string label = TrimmedLabel(d);
        if (curve == 1) {
            DrawAxisX(dc, x0, yb, w, -1, across.min, across.max, 10, label.c_str(), DefaultColor(0));
            position = yb - 1500;
        } else if (curve == 2) {
            DrawAxisX(dc, x0, top, w, 1, across.min, across.max, 10, label.c_str(), DefaultColor(1));
        } else {
            // Only two curves get an axis. The third is named at yb - 1500, the fourth at yb -
            // 2000 and so on downwards.
            const int oldAlign = dc.SetTextAlign(platform::TextAlign::Center | platform::TextAlign::Top);
            dc.TextOut(x0 + w / 2, position, RangeText(label, across.min, across.max));
            dc.SetTextAlign(oldAlign);
            position -= 500;
        }

        const double* x = d.data;
        const double* y = vc.data;
        const int n = std::min(vc.count, d.count);
        // The drawn value is not tested here: MapHeld holds high values at the range's end, and
        // low ones may land outside the plot.
        auto keep = [&](int r) {
            if (!vertical.Inside(y[r]))
                return false;
            if (colour.Outside(r))
                return false;
            return table.RowPassesFilters(r);
        };
        const int style = d.plotFlags;
        if (across.valid && x != nullptr && y != nullptr) {
            if (style & 1) {
                for (int r = 0; r < n; ++r) {
                    if (!keep(r))
                        continue;
                    // With a colour column the radius follows the value: 3 over a lower end of 1
                    // at symbol size 40 gives 80.
                    const int rr =
                        zv != nullptr ? static_cast<int>((zv[r] - zlo) * table.symbolSize) : radius;
                    const int px = across.MapHeld(x[r]);
                    const int py = vertical.Map(y[r]);
                    dc.Ellipse(px - rr, py - rr, px + rr, py + rr);
                }
            }
            if (style & 2) {
                // A rejected row adds neither a point nor a break, so its neighbours become
                // adjacent in the polyline.
                for (int r = 0; r < n; ++r)
                    if (keep(r))
                        poly.Add(across.MapHeld(x[r]), vertical.Map(y[r]));
                poly.DrawLine(dc, PenStyle::Solid, d.plotSize, color, true, false);
            }
            if (style & 4) {
                // Taken from the vertical column's count, not from n: if the drawn column is
                // shorter, its last bar still ends at the midpoint to the next height.
                const int last = vc.count - 1;
                for (int r = 0; r < n; ++r) {
                    if (!keep(r))
                        continue;
                    // Each bar runs between the midpoints to its neighbours: heights 10, 20, 30
                    // give the middle row a bar from 15 to 25. Neighbours count even when keep
                    // rejects them.
                    const int bottom = r == 0 ? yb : vertical.Map((y[r] + y[r - 1]) / 2);
                    const int upper = r == last ? top : vertical.Map((y[r] + y[r + 1]) / 2);
                    dc.Rectangle(x0, upper, across.MapHeld(x[r]), bottom);
                }
            }
            if (style & 8) {
                // Two layouts: with "mi" in the next column's name, the next two columns hold the
                // ends of the bar. Otherwise the column before holds the centre and the drawn
                // column the half-width, so 10 and 2 give 8 to 12. Without a column before,
                // nothing is drawn.
                const bool minMax = jd + 2 < columns && Contains(v[jd + 1].name, "mi");
                const QZ_Var1D* a = minMax ? &v[jd + 1] : (jd > 0 ? &v[jd - 1] : nullptr);
                const QZ_Var1D* b = minMax ? &v[jd + 2] : nullptr;
                for (int r = 0; a != nullptr && a->data != nullptr && r < n; ++r) {
                    if (!keep(r) || r >= a->count)
                        continue;
                    double from = 0.0;
                    double to = 0.0;
                    if (minMax) {
                        if (b->data == nullptr || r >= b->count)
                            continue;
                        from = a->data[r];
                        to = b->data[r];
                    } else {
                        from = a->data[r] - x[r];
                        to = a->data[r] + x[r];
                    }
                    const int py = vertical.Map(y[r]);
                    dc.MoveTo(across.MapHeld(from), py);
                    dc.LineTo(across.MapHeld(to), py);
                }
            }
        }
        dc.SetTextColor(oldText);
        dc.SelectPen(oldPen);
    }

    // Titles: only the fits of the last drawn column, each at its own line's height.
    {
        const int oldAlign = dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
        const ColorRef oldColor = dc.SetTextColor(0);
        int rank = 0;
        for (int i = 0; i < table.titleCount && i < QZ_MultiVarObj::kTitleLines; ++i) {
            if (FitColumn(table.titles[i], lastDrawn, columns) < 0)
                continue;
            // The rank counts only the titles shown, so the first of them takes FitColor(1) even
            // when it sits on a lower line.
            dc.SetTextColor(FitColor(++rank));
            dc.TextOut(x0, yb - 600 * i, table.titles[i]);
        }
        dc.SetTextColor(oldColor);
        dc.SetTextAlign(oldAlign);
    }

    // Colour levels on the raw values, x and y exchanged.
    if (zv != nullptr) {
        for (int level = 1; level <= 10; ++level) {
            int r = 0;
            double f = 0.0;
            if (!colour.LevelRow(level, r, f))
                break;
            // A fresh walk from the same start repeats the columns and vertical switches of the
            // curve loop. The display ranges are read as that loop left them.
            CurveWalk levels{v, columns, iy};
            AxisMap levelMap;
            int c = 0;
            for (int jd = levels.Next(); jd >= 0; jd = levels.Next()) {
                ++c;
                if (c == 1 || !levels.pairMode)
                    levelMap.Set(v[jd].displayMin, v[jd].displayMax, w, x0);
                const QZ_Var1D& vc = v[levels.vertical];
                if (!levelMap.valid || r >= vc.count || r >= v[jd].count || v[jd].data == nullptr)
                    continue;
                const double* x = v[jd].data;
                const double* y = vc.data;
                // f is the share of the way back from row r to the row before: 10 then 20 with f
                // 0.25 gives 17.5. Row r must therefore be at least 1.
                const double px = x[r] - f * (x[r] - x[r - 1]);
                const double py = y[r] - (y[r] - y[r - 1]) * f;
                poly.Add(levelMap.MapHeld(px), vertical.Map(py));
            }
            // One line per level, joining that level's points across the curves.
            poly.DrawLine(dc, PenStyle::Solid, 30, DefaultColor(0), true, false);
        }
    }
}
