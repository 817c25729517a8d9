/*
 * Draws a table as x-y curves, choosing between a grid image, curves over an X column and the
 * transposed form by the columns' tags. For curves over X, the X column and its scale are fixed
 * first in a shared plot object; axes, titles, curves, fits and colour levels are then drawn from
 * it in that order. The order matters: the colour levels read display values that the curve step
 * has scaled. One polyline is shared by the curve, fit and level steps, which fill it point by
 * point and draw it before the next line begins.
 */
#include "tables/draw/table_plot.h"

#include "core/math_constants.h"
#include "tables/draw/plot_common.h"

#include "core/signal.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "core/value_sweep.h"
#include "core/vector3d.h"
#include "plot/axes.h"
#include "plot/palette.h"
#include "plot/poly_plot.h"
#include "plot/text_markers.h"
#include "tables/ti_model.h"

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

constexpr double kDegree = kPi / 180.0;

// Maps a column's values to page y. Set must come first; until then valid is false. With Set(10,
// 20, 5000, 1000) n is 500, so 12 maps to 1000 + 2 * 500 = 2000. A reversed range works too:
// Set(20, 10, 5000, 1000) gives n = -500 and 12 maps to 5000, while lo and hi stay sorted for the
// range tests.
struct YMap {
    double ymin = 0.0;
    double ymax = 1.0;
    double n = 0.0;
    float lo = 0.0f;
    float hi = 1.0f;
    int yb = 0;
    bool valid = false;

    void Set(double mn, double mx, int h, int bottom) {
        ymin = mn;
        ymax = mx;
        yb = bottom;
        // The difference is non-finite when an end is NaN or infinite, and zero would divide by
        // zero below; callers test valid before drawing marks or lines.
        valid = std::isfinite(mx - mn) && mx != mn;
        n = valid ? h / (mx - mn) : 0.0;
        lo = static_cast<float>(std::min(mn, mx));
        hi = static_cast<float>(std::max(mn, mx));
    }
    // A NaN passes through the clamp unchanged, and ToPage then turns it into 0.
    double Limit(double y) const { return std::clamp(y, static_cast<double>(lo), static_cast<double>(hi)); }
    int Map(double y) const { return ToPage(yb + (Limit(y) - ymin) * n); }
    // Without the clamp to the column range, for error bars and fitted curves that may run beyond
    // the box; ToPage still holds the result within int.
    int MapFree(double y) const { return ToPage(yb + (y - ymin) * n); }
    bool Inside(double y) const { return y >= lo && y <= hi; }
};

} // namespace

// Shortens the printf exponents by text replacement: 1000 prints as 1.00e+03 and goes through
// 1.0e+03, 1.e+03, 1.e+3 and 1.e3 to 1e3. A label too long for the buffer is cut by snprintf.
std::string CurveLegendText(const std::string& label, double min, double max) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s, [%.2e, %.2e]", label.c_str(), min, max);
    std::string text = buffer;
    // The order counts: the first two patterns need the plus sign that the third removes. Two
    // passes per pattern take off both mantissa zeros, and both zeros of a two-digit exponent.
    const char* pairs[][2] = {{"0e+", "e+"}, {"e+0", "e+"}, {"e+", "e"}, {"0e-", "e-"}, {"e-0", "e-"}};
    for (const auto& p : pairs)
        for (int pass = 0; pass < 2; ++pass)
            ReplaceAll(text, p[0], p[1]);
    ReplaceAll(text, ".e", "e");
    return text;
}

void DrawXYPlot(QZ_MultiVarObj& table, DC& dc, int x0, int y0, int w, int h, bool drawLowerAxes) {
    QZ_Var1D* v = table.GetVars();
    const int columns = table.UsedColumns();
    if (v == nullptr)
        return;
    if (AnyFlatColumn(v, columns))
        return;
    const QZ_Var1D* axis = table.GetColumnAxis();
    // The image needs one axis value per grid column, column 0 being the row variable, and a plot
    // flag above 1 on the axis; otherwise the table is drawn as curves.
    if (axis != nullptr && axis->count == columns - 1 && axis->plotFlags > 1) {
        DrawGridImage(table, dc, x0, y0, w, h, drawLowerAxes);
        return;
    }
    int nX = 0;
    int nY = 0;
    for (int i = 0; i < columns; ++i) {
        // Tag bit 0 marks an X column and bit 1 a Y column; a column with both bits counts in both
        // sums.
        nX += (v[i].tag & 1) != 0;
        nY += (v[i].tag & 2) != 0;
    }
    if (nX == 0 && nY == 0)
        return;
    // One X column, or fewer X than Y, gives curves over X: tags X, Y, X+Y, Y count 2 against 3
    // and go to DrawYCurves. Three X and one Y go to DrawXCurves, as do equal counts above one.
    if (nX == 1 || nX < nY)
        DrawYCurves(table, dc, x0, y0, w, h, drawLowerAxes);
    else
        DrawXCurves(table, dc, x0, y0, w, h, drawLowerAxes);
}

namespace {

// One curve of an x-y plot: its column (jd, d), the X column it is drawn over (cx), its rank, the rows
// both have and their values, and its Y scale.
struct CurveRows {
    // d and map are references into the table and into DrawCurves, so the struct must not outlive
    // the loop turn that fills it.
    QZ_Var1D& d;
    int jd, cx, curve, n;
    const double* x;
    const double* y;
    const YMap& map;
};

// What the steps of an x-y plot share: the table, the page box (x0, y0 its lower left, yb its top),
// the X column and its scale, and the polyline every curve is drawn through.
struct YCurvesPlot {
    QZ_MultiVarObj& table;
    DC& dc;
    QZ_Var1D* v;
    int columns;
    // yb is y0 - h, the edge where YMap places a column's minimum; the maximum lands at y0.
    int x0, y0, w, h, yb;
    int ix;
    // xmin and xmax keep the column's own direction and may be reversed; xa and xb are the same
    // ends sorted, for range tests. xs is page units per X unit.
    double xmin = 0.0, xmax = 0.0, xs = 0.0, xa = 0.0, xb = 0.0;
    QZ_PolyPlot poly;

    // Does not clamp to the box, so callers skip or clamp X values where they need to.
    int MapX(double x) const { return ToPage(x0 + (x - xmin) * xs); }
    int TitleCount() const { return table.titleCount; }

    void DrawXAxes(bool drawLowerAxes);
    void DrawTitles();
    void DrawCurves(const ColourColumn& colour, int xErr, int nY, double colourStep);
    // The symbols, line, bars and error bars of one curve, as its plot flags ask.
    void DrawMarks(const CurveRows& c, const ColourColumn& colour, int xErr, QZ_Pal1C& markerPalette,
                   ColorRef color);
    void DrawFits();
    void DrawColourLevels(const ColourColumn& colour);
};

// The date test comes before the log test, so a log time column with a START_TIME line still gets
// a date axis and passes its log mode on as text. In the date case the opposite edge keeps plain
// numbers.
void YCurvesPlot::DrawXAxes(bool drawLowerAxes) {
    std::string xLabel = TrimmedLabel(v[ix]);
    const int ticks = Contains(xLabel, "deg") ? 8 : 10;
    const bool timeLabel = Contains(xLabel, "Time") || Contains(xLabel, "time") || Contains(xLabel, "day") ||
                           Contains(xLabel, "hour") || Contains(xLabel, "min") || Contains(xLabel, "sec");
    // Index titleCount is the line after the last title that DrawTitles prints, so START_TIME is
    // read here without being printed there.
    const int tc = TitleCount();
    const bool startTime =
        tc >= 0 && tc < QZ_MultiVarObj::kTitleLines && Contains(table.titles[tc], "START_TIME");
    if (timeLabel && startTime) {
        if (drawLowerAxes) {
            const double f = GetUnitFactor(xLabel.c_str());
            const double span = (xmax - xmin) * f / 86400.0;
            DateTimeFields fields;
            const std::string& line = table.titles[tc];
            // The date begins at position 12 of the line; a shorter line hands over an empty
            // string.
            ParseDateTime(line.size() > 12 ? line.substr(12) : std::string(), fields);
            // With minutes, f = 60 and xmin = 720 give 720 * 60 / 86400 = 0.5 day added to the
            // start.
            const double start = JulianDay(fields, 0.0f) + xmin * f / 86400.0;
            DrawDateAxis(dc, x0, yb, w, 0.0f, -1, start, span, v[ix].logMode == 1 ? "log" : " ",
                         static_cast<int>(xmin));
        }
        DrawAxisX(dc, x0, y0, w, 1, xmin, xmax, ticks, xLabel.c_str(), 0);
    } else if (Contains(xLabel, "log") || v[ix].logMode == 1) {
        RemoveAll(xLabel, "log");
        if (drawLowerAxes)
            DrawLogAxisX(dc, x0, yb, w, -1, static_cast<int>(xmin), static_cast<int>(xmax), xLabel.c_str());
        DrawLogAxisX(dc, x0, y0, w, 1, static_cast<int>(xmin), static_cast<int>(xmax), xLabel.c_str());
    } else {
        if (drawLowerAxes)
            DrawAxisX(dc, x0, yb, w, -1, xmin, xmax, ticks, xLabel.c_str(), 0);
        DrawAxisX(dc, x0, y0, w, 1, xmin, xmax, ticks, xLabel.c_str(), 0);
    }
}

void YCurvesPlot::DrawTitles() {
    const int tc = TitleCount();
    const int oldAlign = dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    const ColorRef oldColor = dc.SetTextColor(0);
    int y = yb - 1000;
    int rank = 0;
    for (int i = 0; i < tc && i < QZ_MultiVarObj::kTitleLines; ++i) {
        const std::string& line = table.titles[i];
        if (!Contains(line, "Fitting")) {
            dc.SetTextColor(0);
        } else if (FitColumn(line, ix, columns) >= 0) {
            dc.SetTextColor(FitColor(++rank));
        } else {
            continue;
        }
        DrawTextLines(dc, x0, y, line);
    }
    dc.SetTextColor(oldColor);
    dc.SetTextAlign(oldAlign);
}

// Walks the columns and draws one curve per Y column. A column tagged both X and Y starts a pair:
// it becomes the X column and the next column is its curve. For tags X, Y, X+Y, Y, curve 1 is
// column 1 over column 0 and curve 2 is column 3 over column 2. DrawColourLevels repeats this
// walk, so a change here must be made there too.
void YCurvesPlot::DrawCurves(const ColourColumn& colour, int xErr, int nY, double colourStep) {
    QZ_Pal1C markerPalette;
    // The palette spans the row numbers, so DrawMarks can colour a marker by its row.
    markerPalette.SetScale(0, v[ix].count, 0, 360, 3);
    const int penWidth = v[ix].count < 500 ? 25 : 0;
    YMap map;
    bool pairMode = false;
    int cx = ix;
    int curve = 0;
    int legendX = x0;
    int legendY = y0;
    for (int j = 0; j < columns; ++j) {
        if (j == cx || !(v[j].tag & 2))
            continue;
        int jd = j;
        if (v[j].tag & 1) {
            // An X column in last place has no partner. Leaving here is harmless to the device
            // state, as the pen and text colour are not yet selected.
            if (j == columns - 1)
                break;
            cx = j;
            v[cx].UpdateScaledValues(false, false);
            jd = j + 1;
            j = jd;
            pairMode = true;
        }
        QZ_Var1D& d = v[jd];
        const double* x = v[cx].display;
        ++curve;
        d.UpdateScaledValues(false, false);
        const double* y = d.display;
        const ColorRef color = CurveColor(d, curve, colourStep);
        const Pen oldPen = dc.SelectPen(Pen{PenStyle::Solid, penWidth, color});
        const ColorRef oldText = dc.SetTextColor(color);
        // Once a pair has been met, later curves keep the scale already set, so they can be
        // compared; plain Y columns get a scale of their own.
        if (curve == 1 || !pairMode)
            map.Set(d.displayMin, d.displayMax, h, yb);

        std::string label = d.name + ", " + d.unit;
        const int lo = static_cast<int>(map.ymin);
        const int hi = static_cast<int>(map.ymax);
        // Curve 1 has its axis on the left and curve 2 on the right. Curves 3 to 19 get a text
        // line with their range to the right of the plot, and from 20 on there is no label.
        if (curve == 1) {
            if (Contains(label, "log") || d.logMode == 1) {
                RemoveAll(label, "log");
                DrawLogAxisY(dc, x0, yb, h, 1, lo, hi, label.c_str(), color);
            } else {
                DrawAxisY(dc, x0, yb, h, 1, map.ymin, map.ymax, 10, label.c_str(), color);
            }
        } else if (curve == 2) {
            if ((nY == 2 && Contains(label, "log")) || d.logMode == 1) {
                RemoveAll(label, "log");
                DrawLogAxisY(dc, x0 + w, yb, h, -1, lo, hi, label.c_str(), color);
            } else {
                DrawAxisY(dc, x0 + w, yb, h, -1, map.ymin, map.ymax, 10, label.c_str(), color);
            }
            legendX = x0 + w + 1500;
            legendY = y0;
        } else if (curve < 20) {
            const int oldAlign = dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
            dc.TextOut(legendX, legendY, CurveLegendText(label, map.ymin, map.ymax));
            dc.SetTextAlign(oldAlign);
        }

        // Overwrites the flags in the table itself, before DrawMarks reads them, so such a column
        // is drawn with markers alone.
        if (Contains(d.name, "cir"))
            d.plotFlags = 1;
        const CurveRows rows{d, jd, cx, curve, std::min(v[cx].count, d.count), x, y, map};
        if (map.valid && x != nullptr && y != nullptr)
            DrawMarks(rows, colour, xErr, markerPalette, color);
        dc.SetTextColor(oldText);
        dc.SelectPen(oldPen);
        if (curve >= 3)
            legendY -= RoundToInt(1.2 * dc.GetTextExtent("SN30:30").cy);
    }
}
// The flag bits are independent: 1 markers, 2 line, 4 bars, 8 error bars, so 3 gives markers
// joined by a line. The caller has already checked the scale and both value pointers.
void YCurvesPlot::DrawMarks(const CurveRows& c, const ColourColumn& colour, int xErr, QZ_Pal1C& markerPalette,
                            ColorRef color) {
    QZ_Var1D& d = c.d;
    const int jd = c.jd, cx = c.cx, curve = c.curve, n = c.n;
    const double* x = c.x;
    const double* y = c.y;
    const YMap& map = c.map;
    const double zlo = colour.lo;
    const double* zv = colour.values;
    const int radius = static_cast<int>(table.symbolSize);
    // Tests the colour range first, which also rejects rows beyond the end of the colour column;
    // the marker code can therefore index zv[r].
    auto keep = [&](int r) {
        if (colour.Outside(r))
            return false;
        return table.RowPassesFilters(r);
    };
    const int style = d.plotFlags;
    if (style & 1) {
        const bool cir = Contains(d.name, "cir");
        for (int r = 0; r < n; ++r) {
            if (!keep(r) || x[r] < xa || x[r] > xb)
                continue;
            int rr = radius;
            // The radius grows with the colour value: with zlo = 2, a value of 5 and symbol size
            // 40 it is 120. Rows below zlo were dropped by keep, so the difference is not
            // negative.
            if (zv != nullptr)
                rr = static_cast<int>((zv[r] - zlo) * table.symbolSize);
            const int px = MapX(x[r]);
            const int py = map.Map(y[r]);
            if (cir) {
                const platform::Brush oldBrush =
                    dc.SelectBrush(platform::Brush::SolidBrush(markerPalette.ValueToColor(r, 1.0)));
                DrawMarker(dc, px, py, 0, rr);
                dc.SelectBrush(oldBrush);
            } else {
                dc.Ellipse(px - rr, py - rr, px + rr, py + rr);
            }
            // X error bars belong to the X column, so they are drawn with the first curve and not
            // repeated for the others.
            if (curve == 1 && xErr >= 0 && r < v[xErr].count && r < v[xErr + 1].count) {
                const int ey = map.MapFree(y[r]);
                dc.MoveTo(MapX(v[xErr].display[r]), ey);
                dc.LineTo(MapX(v[xErr + 1].display[r]), ey);
            }
        }
    }
    if (style & 2) {
        platform::Point last{x0, yb};
        for (int r = 0; r < n; ++r) {
            if (!keep(r))
                continue;
            // Unlike markers, line points outside the X range are moved to its edge instead of
            // skipped.
            const int px = MapX(std::clamp(x[r], xa, xb));
            const int py = map.Map(y[r]);
            // Thins dense data: after (1000, 2000) the point (1015, 2010) is skipped and (1021,
            // 2010) is kept. The comparison is with the last point added, so small steps add up
            // until one is taken.
            if (std::abs(px - last.x) > 20 || std::abs(py - last.y) > 20) {
                poly.Add(px, py);
                last = {px, py};
            }
        }
        poly.DrawLine(dc, PenStyle::Solid, d.plotSize, color, true, false);
    }
    if (style & 4) {
        const int nx = v[cx].count;
        for (int r = 0; r < n; ++r) {
            if (!keep(r) || x[r] < xa || x[r] > xb)
                continue;
            // Edges lie halfway to the neighbours, and an end bar mirrors its inner half: x = 10,
            // 20, 30 gives bars 5 to 15, 15 to 25 and 25 to 35. The last-row test uses the X
            // column's own count, since a shorter Y column still has a next X value to read.
            const double left = r == 0 ? (3 * x[0] - x[1]) / 2 : (x[r] + x[r - 1]) / 2;
            const double right = r == nx - 1 ? (3 * x[r] - x[r - 1]) / 2 : (x[r] + x[r + 1]) / 2;
            const int l = MapX(left);
            const int rt = MapX(right);
            if (l > x0 + w || rt < x0)
                continue;
            dc.Rectangle(l, yb, rt, map.Map(y[r]));
        }
    }
    if (style & 8) {
        const bool hasNext = jd + 1 < columns;
        // Three layouts, tried in this order: the next column holds the full bar length; the next
        // two hold its lower and upper ends; or this column is the half length around the previous
        // column's value. For example y = 10 with length 4, or centre 10 with half length 2, both
        // give 8 to 12.
        const bool err = hasNext && (Contains(v[jd + 1].name, "Err") || Contains(v[jd + 1].name, "err"));
        const bool minMax = !err && jd + 2 < columns && Contains(v[jd + 1].name, "mi");
        const bool halfWidth = !err && !minMax && jd > 0;
        if (err || minMax)
            v[jd + 1].UpdateScaledValues(false, false);
        if (minMax)
            v[jd + 2].UpdateScaledValues(false, false);
        if (halfWidth)
            v[jd - 1].UpdateScaledValues(false, false);
        for (int r = 0; r < n; ++r) {
            if (!keep(r) || x[r] < xa || x[r] > xb)
                continue;
            const int px = MapX(x[r]);
            double a = 0.0;
            double b = 0.0;
            if (err) {
                if (r >= v[jd + 1].count || !map.Inside(y[r]))
                    continue;
                const double e = v[jd + 1].display[r];
                a = y[r] - e / 2;
                b = y[r] + e / 2;
            } else if (minMax) {
                if (r >= v[jd + 1].count || r >= v[jd + 2].count)
                    continue;
                a = v[jd + 1].display[r];
                b = v[jd + 2].display[r];
                // Here a bar is dropped when an end leaves the scale; the other two layouts test
                // the centre alone and let the ends overshoot.
                if (a < map.lo || b > map.hi)
                    continue;
            } else if (halfWidth) {
                if (r >= v[jd - 1].count)
                    continue;
                const double p = v[jd - 1].display[r];
                if (!map.Inside(p))
                    continue;
                a = p - y[r];
                b = p + y[r];
            } else {
                continue;
            }
            dc.MoveTo(px, map.MapFree(a));
            dc.LineTo(px, map.MapFree(b));
        }
    }
}

// Draws the fit of each title line that names this X column, on the Y scale of the column the line
// names. The curve parameters are read back from the title text, so its wording is also the data
// format.
void YCurvesPlot::DrawFits() {
    const int tc = TitleCount();
    YMap map;
    int k = 0;
    for (int i = 1; i < tc && i < QZ_MultiVarObj::kTitleLines; ++i) {
        const std::string& line = table.titles[i];
        const int m = FitColumn(line, ix, columns);
        if (m < 0)
            continue;
        v[m].UpdateScaledValues(false, false);
        map.Set(v[m].displayMin, v[m].displayMax, h, yb);
        // Counted before the scale test, so a fit that cannot be drawn still uses up its colour
        // and the later ones match their titles.
        ++k;
        if (!map.valid)
            continue;
        if (table.GetFitRowCount() > 1 && table.GetFitCurve() != nullptr) {
            double** fit = table.GetFitCurve();
            for (int p = 0; p < table.GetFitPointCount(); ++p)
                poly.Add(MapX(fit[0][p]), map.MapFree(fit[1][p]));
            poly.DrawLine(dc, PenStyle::Solid, 30, 0x0000FF, true, false);
        }
        const char* text = line.c_str();
        if (Contains(line, "sin(x")) {
            // A title with y=2, x +30 and ) +5 gives 2 sin(x + 30) + 5, which is 7 at x = 60. X is
            // in degrees and is sampled in steps of 2.
            const double a = ScanFloatAfterKey(text, "y=", 1.0f);
            const double b = ScanFloatAfterKey(text, "x +", 0.0f);
            const double c = ScanFloatAfterKey(text, ") +", 0.0f);
            for (int q = static_cast<int>(xmin / 2); q < xmax / 2; ++q) {
                const double angle = 2.0 * q;
                poly.Add(MapX(angle), map.MapFree(a * std::sin((angle + b) * kDegree) + c));
            }
            poly.DrawLine(dc, PenStyle::Solid, 25, FitColor(k), true, false);
        } else if (Contains(line, "Fitting:TI")) {
            const double vmin = ScanFloatAfterKey(text, "min=", 0.0f);
            const double eps = ScanFloatAfterKey(text, "eps=", 0.0f);
            // A title without its own delta uses eps, which reduces the formula of the TI* branch
            // to vmin (1 + eps sin² t).
            const double delta = ScanFloatAfterKey(text, "lta=", static_cast<float>(eps));
            const double a0 = ScanFloatAfterKey(text, "_mi=", 0.0f);
            QZ_PolyPlot phase;
            if (!Contains(line, "TI*")) {
                QZ_VTI model;
                model.params.Set(vmin, vmin / 2, eps, delta);
                for (int x = static_cast<int>(xmin); x < xmax; ++x) {
                    // This is cos(x - a0) written out. Its absolute value folds the angle from the
                    // axis into 0 to 90 degrees: a0 = 30 and x = 150 give -0.5 and so 60 degrees.
                    // The min keeps a rounding excess over 1 from making acos return NaN.
                    const double dot = std::cos(x * kDegree) * std::cos(a0 * kDegree) +
                                       std::sin(x * kDegree) * std::sin(a0 * kDegree);
                    const double g = std::acos(std::min(1.0, std::fabs(dot)));
                    const double t = model.PhaseAngleFromGroupP(g, g, 1e-8, 50);
                    phase.Add(MapX(x), map.MapFree(model.PhaseVelocityP(t)));
                    poly.Add(MapX(x), map.MapFree(model.GroupVelocityAtGroupAngleP(g)));
                }
                phase.DrawLine(dc, PenStyle::Solid, 10, 0x404040, true, false);
            } else {
                for (int x = static_cast<int>(xmin); x < xmax; ++x) {
                    const float t = static_cast<float>((x - a0) * kDegree);
                    const float st = std::sin(t);
                    const float ct = std::cos(t);
                    // With vmin = 3000, eps = 0.1 and delta = 0.2 the speed is 3225 at 45 degrees
                    // and 3300 at 90.
                    const double vel = vmin * (1 + delta * st * st * ct * ct + eps * st * st * st * st);
                    poly.Add(MapX(x), map.MapFree(vel));
                }
            }
            poly.DrawLine(dc, PenStyle::Solid, 25, FitColor(k), true, false);
        }
    }
}

// Joins, across the curves, the points where the colour column reaches each tenth of its range. It
// scales no columns itself and relies on DrawCurves having done so.
void YCurvesPlot::DrawColourLevels(const ColourColumn& colour) {
    const double* zv = colour.values;
    if (zv != nullptr) {
        for (int level = 1; level <= 10; ++level) {
            int r = 0;
            double f = 0.0;
            // Later levels lie higher, so once one is not reached the search can stop.
            if (!colour.LevelRow(level, r, f))
                break;
            int lx = ix;
            bool pairs = false;
            YMap levelMap;
            int c = 0;
            for (int j = 0; j < columns; ++j) {
                if (j == lx || !(v[j].tag & 2))
                    continue;
                int jd = j;
                if (v[j].tag & 1) {
                    if (j == columns - 1)
                        break;
                    lx = j;
                    jd = ++j;
                    pairs = true;
                }
                ++c;
                if (c == 1 || !pairs)
                    levelMap.Set(v[jd].displayMin, v[jd].displayMax, h, yb);
                // LevelRow returns r of at least 1, so r - 1 below is a valid row.
                if (!levelMap.valid || r >= v[lx].count || r >= v[jd].count)
                    continue;
                const double* x = v[lx].display;
                const double* y = v[jd].display;
                // Steps back from row r by the fraction f: colour values 4 and 8 with level 7 give
                // f = 0.25, and x from 10 to 20 then gives 17.5.
                const double px = x[r] - (x[r] - x[r - 1]) * f;
                const double py = y[r] - f * (y[r] - y[r - 1]);
                poly.Add(MapX(px), levelMap.Map(py));
            }
            poly.DrawLine(dc, PenStyle::Solid, 30, DefaultColor(0), true, false);
        }
    }
}

} // namespace

void DrawYCurves(QZ_MultiVarObj& table, DC& dc, int x0, int y0, int w, int h, bool drawLowerAxes) {
    QZ_Var1D* v = table.GetVars();
    const int columns = table.UsedColumns();
    if (v == nullptr)
        return;
    // The initialisers follow the member order; ix stays -1 and the X scale zero until they are
    // filled in below, before the first drawing step.
    YCurvesPlot plot{table, dc, v, columns, x0, y0, w, h, y0 - h, -1, 0.0, 0.0, 0.0, 0.0, 0.0, {}};

    // The X column, its error columns, the colour column, the X scale.
    int& ix = plot.ix;
    for (int i = 0; i < columns && ix < 0; ++i)
        if (v[i].tag & 1)
            ix = i;
    // Two rows are the least that gives the bars of DrawMarks a neighbour to measure from.
    if (ix < 0 || v[ix].count < 2)
        return;
    v[ix].UpdateScaledValues(false, false);
    if (v[ix].display == nullptr)
        return;
    int xErr = -1;
    // X error bars need flag 8 on the X column and two columns after it, the lower ends and then
    // the upper ends.
    if ((v[ix].plotFlags & 8) && ix + 2 < columns && Contains(v[ix + 1].name, "mi")) {
        xErr = ix + 1;
        v[xErr].UpdateScaledValues(false, false);
        v[xErr + 1].UpdateScaledValues(false, false);
    }
    const ColourColumn colour(v, columns, false);
    const double xmin = v[ix].displayMin;
    const double xmax = v[ix].displayMax;
    if (!std::isfinite(xmax - xmin) || xmax == xmin)
        return;
    plot.xmin = xmin;
    plot.xmax = xmax;
    plot.xs = w / (xmax - xmin);
    plot.xa = std::min(xmin, xmax);
    plot.xb = std::max(xmin, xmax);

    plot.DrawXAxes(drawLowerAxes);
    int nX = 0;
    int nY = 0;
    for (int i = 0; i < columns; ++i) {
        nX += (v[i].tag & 1) != 0;
        nY += (v[i].tag & 2) != 0;
    }
    // The X axes are already drawn at this point; without a Y column nothing else follows, and the
    // division by nY below is avoided.
    if (nX == 0 || nY == 0)
        return;
    plot.DrawTitles();
    // The centre line of a range symmetric about zero.
    if (static_cast<int>(xmin + xmax) == 0) {
        dc.MoveTo(x0 + w / 2, plot.yb);
        dc.LineTo(x0 + w / 2, y0);
    }
    // Spreads few curves over the 11 colours: with nY = 3 the step is 3.67 and the curves take
    // entries 3, 6 and 10. From 11 curves on the step is 1.
    plot.DrawCurves(colour, xErr, nY, std::max(1.0, 11.0 / nY));
    plot.DrawFits();
    plot.DrawColourLevels(colour);
}
