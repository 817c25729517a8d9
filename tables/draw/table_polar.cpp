/*
 * Draws tables on circular axes: the mean direction of a set of orientations as text, a polar plot
 * with fits and legend, and a rose diagram. Both plots reject flat columns, find the X column,
 * build a PolarPage for the circle, and turn X values into angles counterclockwise from the page's
 * right, with azimuths mirrored so that 0 points up. The polar plot then passes one PolarPlot
 * through curves, fits and legend in that order; the curves produce the mean text that the legend
 * prints, and fits and legend number their colours alike. Column values are rescaled with
 * UpdateScaledValues before their display limits are read.
 */
#include "core/math_constants.h"
#include "core/signal.h"
#include "core/vector3d.h"
#include "plot/poly_plot.h"
#include "tables/draw/plot_common.h"
#include "tables/draw/table_plot.h"
#include "tables/ti_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using platform::ColorRef;
using platform::DC;
using platform::Pen;
using platform::PenStyle;

using namespace table_plot;

namespace {

constexpr double kHalfPi = kPi / 2.0;
// One degree in radians: multiply by it to convert degrees.
constexpr double kDegree = kHalfPi / 90.0;

} // namespace

// Treats the directions as axes, where u and -u mean the same line. A plain average gives a first
// mean, then each round flips the vectors pointing away from the current mean and averages again.
// Surplus entries of the longer input are ignored.
std::string MeanDirectionText(const std::string& xName, const std::string& yName, const std::vector<double>& a,
                              const std::vector<double>& p) {
    const std::size_t n = std::min(a.size(), p.size());
    if (n == 0)
        return {};
    std::vector<QZ_Vector3D> u(n);
    for (std::size_t i = 0; i < n; ++i)
        u[i].SetAzimuthElevation(a[i], p[i]);
    // Without a reference the vectors are summed as they stand; with one, those with a negative
    // dot product are negated first, so opposite ends of one axis add up instead of cancelling.
    auto meanOf = [&](const QZ_Vector3D* reference) {
        QZ_Vector3D m(0.0, 0.0, 0.0);
        for (const QZ_Vector3D& e : u)
            m += reference != nullptr && e.Dot(*reference) < 0 ? e * -1.0 : e;
        m.Normalize();
        return m;
    };
    QZ_Vector3D m = meanOf(nullptr);
    QZ_Vector3D next = m;
    // Stops once two successive means agree to a dot product above 0.99, about 8 degrees, and
    // after 10 rounds at the latest. Either way next holds the newest mean, which is why the code
    // below uses next and not m.
    for (int round = 0; round < 10; ++round) {
        next = meanOf(&m);
        if (next.Dot(m) > 0.99)
            break;
        m = next;
    }
    double phi = 0.0;
    double theta = 0.0;
    next.GetAnglesDeg(phi, theta);
    float sum1 = 0.0f;
    float sum2 = 0.0f;
    for (const QZ_Vector3D& e : u) {
        // The same folding as in the mean, now against the final direction, so that a vector
        // stored by its opposite end is not counted as a large deviation.
        const QZ_Vector3D f = e.Dot(next) < 0 ? e * -1.0 : e;
        double pi = 0.0;
        double ti = 0.0;
        f.GetAnglesDeg(pi, ti);
        double d1 = std::fabs(pi - phi);
        if (d1 > 90)
            d1 -= 90;
        sum1 += static_cast<float>(d1);
        sum2 += static_cast<float>((ti - theta) * (ti - theta));
    }
    const double se1 = std::sqrt(sum1 / static_cast<float>(n));
    const double se2 = std::sqrt(sum2 / static_cast<float>(n));
    char buffer[512];
    // The angles are printed as complements: a phi of 60 degrees appears as an azimuth of 30.
    // snprintf cuts the text at the buffer size if the column names are very long.
    std::snprintf(buffer, sizeof buffer, "(%s, %s) <Az>=%.2f, SE=%.2f, <Pl>=%.2f, SE=%.2f", xName.c_str(),
                  yName.c_str(), 90 - phi, se1, 90 - theta, se2);
    return buffer;
}

namespace {

// A polar page: the circle of radius r about (cx, cy) that fits a w x h box whose lower left is
// (x0, y0), and how the X column's values turn into directions.
struct PolarPage {
    DC& dc;
    int r = 0, cx = 0, cy = 0;

    // cx and cy use r, which works because r is declared before them and members are initialised
    // in declaration order. cy lies r below y0, so y0 is the top of the circle with y upwards.
    PolarPage(DC& d, int x0, int y0, int w, int h) : dc(d), r(std::min(w, h) / 2), cx(x0 + r), cy(y0 - r) {}

    // t is in radians, counterclockwise from the right. A negative radius lands on the opposite
    // side of the centre.
    platform::Point At(double t, double radius) const {
        return platform::Point{ToPage(cx + radius * std::cos(t)), ToPage(cy + radius * std::sin(t))};
    }

    // The cross through the centre and rings rings, the k-th of radius ring(k); the brush in use
    // is the caller's.
    template <class Ring> void DrawFrame(int rings, Ring&& ring) const {
        // The arms reach 500 (5 mm) beyond the circle and use the caller's pen; the grey pen is
        // selected only for the rings.
        dc.MoveTo(cx - r - 500, cy);
        dc.LineTo(cx + r + 500, cy);
        dc.MoveTo(cx, cy - r - 500);
        dc.LineTo(cx, cy + r + 500);
        const Pen oldPen = dc.SelectPen(Pen{PenStyle::Solid, 10, 0x404040});
        for (int k = 1; k <= rings; ++k) {
            const int rk = ring(k);
            dc.Ellipse(cx - rk, cy + rk, cx + rk, cy - rk);
        }
        dc.SelectPen(oldPen);
    }
};

// A substring test that accepts "Az" and "az" but not "AZ".
bool IsAzimuthName(const std::string& name) {
    return Contains(name, "Az") || Contains(name, "az");
}

// The columns a polar plot draws: the first X column, the first Y column and how many Y columns
// there are; false when there is nothing to draw.
bool FindPolarColumns(const QZ_Var1D* v, int columns, int& ix, int& iy, int& nY) {
    if (AnyFlatColumn(v, columns))
        return false;
    ix = iy = -1;
    nY = 0;
    for (int i = 0; i < columns; ++i) {
        if (ix < 0 && (v[i].tag & 1))
            ix = i;
        if (v[i].tag & 2) {
            if (iy < 0)
                iy = i;
            ++nY;
        }
    }
    return ix >= 0 && v[ix].count >= 2 && iy >= 0 && v[iy].count >= 2;
}

// What the steps of a polar plot share.
struct PolarPlot {
    QZ_MultiVarObj& table;
    QZ_Var1D* v;
    int columns;
    int ix;
    const PolarPage& page;
    bool degrees;
    bool azimuth;
    QZ_PolyPlot poly;

    // An azimuth of 30 degrees becomes 60 degrees from the right, so 0 points up and 90 points
    // right.
    double Direction(double value) const {
        const double t = degrees ? value * kDegree : value;
        return azimuth ? kHalfPi - t : t;
    }

    // The Y columns as curves, symbols and error bars; the mean direction of the last column in
    // degrees comes back as text (empty when there is none).
    std::string DrawCurves(double colourStep);
    // The fitted curves the titles name.
    void DrawFits();
    // The mean direction, then the titles.
    void DrawLegend(const std::string& meanText) const;
};

std::string PolarPlot::DrawCurves(double colourStep) {
    DC& dc = page.dc;
    const double r = page.r;
    const QZ_Var1D& xc = v[ix];
    const ColourColumn colour(v, columns, false);
    const double zlo = colour.lo;
    const double* zv = colour.values;
    const int penWidth = xc.count < 500 ? 25 : 0;
    // The display limits may run backwards, so they are sorted before the range test of the error
    // bars.
    const double xlo = std::min(xc.displayMin, xc.displayMax);
    const double xhi = std::max(xc.displayMin, xc.displayMax);
    std::string meanText;
    int curve = 0;
    for (int j = 0; j < columns; ++j) {
        if (v[j].tag != 2)
            continue;
        // Counted before the checks below, so a column that is skipped does not shift the colours
        // of the later ones.
        ++curve;
        QZ_Var1D& d = v[j];
        d.UpdateScaledValues(false, false);
        const double ymin = d.displayMin;
        const double ymax = d.displayMax;
        const double span = ymax - ymin;
        if (span == 0.0 || !std::isfinite(span) || d.display == nullptr)
            continue;
        // Maps displayMin to the centre and displayMax to the outer circle. The sign of span is
        // kept, so a reversed range works too: with limits 90 and 0, y = 45 gives (45 - 90) * r /
        // -90 = r / 2.
        const double hScale = r / span;
        const double fullScale = Contains(d.unit, "eg") ? 90.0 : kHalfPi;
        const ColorRef color = CurveColor(d, curve, colourStep);
        const Pen oldPen = dc.SelectPen(Pen{PenStyle::Solid, penWidth, color});
        const ColorRef oldText = dc.SetTextColor(color);
        const bool plunge = (Contains(d.name, "Pl") || Contains(d.name, "pl")) &&
                            !(Contains(d.name, "Ad") || Contains(d.name, "ad"));
        // Plunges run inwards: for a range of 0 to 90 degrees a plunge of 90 falls on the centre,
        // 0 on the outer circle and 30 at two thirds of r.
        auto radiusOf = [&](double y) { return plunge ? (fullScale - y - ymin) * hScale : (y - ymin) * hScale; };
        const int n = std::min(xc.count, d.count);
        const double* x = xc.display;
        const double* y = d.display;

        if (Contains(d.unit, "eg")) {
            std::vector<double> az(n);
            std::vector<double> pl(n);
            for (int i = 0; i < n; ++i) {
                const double t = degrees ? x[i] * kDegree : x[i];
                // MeanDirectionText expects azimuths, so an X column that is not one is converted
                // from the counterclockwise angle. Each further degree column overwrites meanText,
                // leaving the last one's.
                az[i] = azimuth ? t : kHalfPi - t;
                pl[i] = y[i] * kDegree;
            }
            meanText = MeanDirectionText(xc.name, d.name, az, pl);
        }
        const int style = d.plotFlags;
        // The plotFlags bits overlap on purpose in the two masks: 2 gives a line, 1 gives symbols
        // and 4 gives both. Bit 8 adds error bars.
        if (style & 6) {
            for (int i = 0; i < n; ++i)
                poly.AddPoint(page.At(Direction(x[i]), radiusOf(y[i])));
            poly.DrawLine(dc, PenStyle::Solid, d.plotSize, color, true, false);
        }
        if (style & 5) {
            for (int i = 0; i < n; ++i) {
                // With a colour column the radius grows with the value above its lower limit:
                // symbolSize 50, limit 2 and value 3.5 give 75. Rows beyond the end of that column
                // get the plain symbolSize.
                const int rr = zv != nullptr && i < colour.count
                                   ? static_cast<int>((zv[i] - zlo) * table.symbolSize)
                                   : static_cast<int>(table.symbolSize);
                const platform::Point p = page.At(Direction(x[i]), radiusOf(y[i]));
                dc.Ellipse(p.x - rr, p.y - rr, p.x + rr, p.y + rr);
            }
        }
        // The errors are taken from the column directly after the curve's, recognised by its name;
        // without such a neighbour no bars are drawn.
        if ((style & 8) && j + 1 < columns &&
            (Contains(v[j + 1].name, "Err") || Contains(v[j + 1].name, "err"))) {
            QZ_Var1D& e = v[j + 1];
            e.UpdateScaledValues(false, false);
            const double lo = std::min(ymin, ymax);
            const double hi = std::max(ymin, ymax);
            for (int i = 0; e.display != nullptr && i < n && i < e.count; ++i) {
                if (x[i] < xlo || x[i] > xhi || y[i] < lo || y[i] > hi)
                    continue;
                if (colour.Outside(i))
                    continue;
                if (!table.RowPassesFilters(i))
                    continue;
                const double t = Direction(x[i]);
                // The error value is the full length of the bar, laid along the ray: y = 10 with
                // error 4 runs from 8 to 12.
                const platform::Point a = page.At(t, (y[i] - e.display[i] / 2 - ymin) * hScale);
                const platform::Point b = page.At(t, (y[i] + e.display[i] / 2 - ymin) * hScale);
                dc.MoveTo(a.x, a.y);
                dc.LineTo(b.x, b.y);
            }
        }
        dc.SetTextColor(oldText);
        dc.SelectPen(oldPen);
    }
    return meanText;
}

void PolarPlot::DrawFits() {
    DC& dc = page.dc;
    const int r = page.r, cx = page.cx, cy = page.cy;
    const int tc = table.titleCount;
    int k = 0;
    for (int i = 1; i < tc && i < QZ_MultiVarObj::kTitleLines; ++i) {
        const std::string& line = table.titles[i];
        const int m = FitColumn(line, ix, columns);
        if (m < 0)
            continue;
        v[m].UpdateScaledValues(false, false);
        const double ymin = v[m].displayMin;
        const double span = v[m].displayMax - ymin;
        // Advances even when the flat span below skips the curve, because DrawLegend still lists
        // that title and counts it for its colour.
        ++k;
        if (span == 0.0 || !std::isfinite(span))
            continue;
        const double hScale = r / span;
        const char* text = line.c_str();
        if (Contains(line, "sin(x")) {
            const double a = ScanFloatAfterKey(text, "y=", 1.0f);
            double b = ScanFloatAfterKey(text, "x +", 0.0f) * kDegree;
            if (azimuth)
                b = kHalfPi - b;
            const double c = ScanFloatAfterKey(text, ") +", 0.0f);
            for (int q = 0; q <= 360; q += 2) {
                const double u = 2.0 * q * kDegree;
                const double t = azimuth ? kHalfPi - u : u;
                poly.AddPoint(page.At(t, (a * std::sin(u + b) + c - ymin) * hScale));
            }
            poly.DrawLine(dc, PenStyle::Solid, 25, FitColor(k), true, true);
        } else if (Contains(line, "Fitting:TI")) {
            const double vmin = ScanFloatAfterKey(text, "min=", 0.0f);
            const double eps = ScanFloatAfterKey(text, "eps=", 0.0f);
            // eps is handed over as the fallback for delta. The shortened key matches both
            // "delta=" and "Delta=".
            const double delta = ScanFloatAfterKey(text, "lta=", static_cast<float>(eps));
            const double a0 = ScanFloatAfterKey(text, "_mi=", 0.0f) * kDegree;
            if (!Contains(line, "TI*")) {
                QZ_VTI model;
                model.params.Set(vmin, vmin / 2, eps, delta);
                QZ_PolyPlot phase;
                for (int deg = 0; deg < 360; ++deg) {
                    const double u = deg * kDegree;
                    // Folds the angle from the symmetry axis into 0 to 90 degrees: 150 gives |cos|
                    // = 0.866 and so 30. The min keeps a rounding excess above 1 from making acos
                    // return NaN.
                    const float g = static_cast<float>(std::acos(std::min(1.0, std::fabs(std::cos(u - a0)))));
                    // The velocities are plotted by group direction, so the phase angle belonging
                    // to g is solved first; the thin phase curve and the thicker group curve then
                    // share the direction u.
                    const double t = model.PhaseAngleFromGroupP(g, g, 1e-8, 50);
                    phase.AddPoint(page.At(u, (model.PhaseVelocityP(t) - ymin) * hScale));
                    poly.AddPoint(page.At(u, (model.GroupVelocityAtGroupAngleP(g) - ymin) * hScale));
                }
                phase.DrawLine(dc, PenStyle::Solid, 10, 0x804040, true, false);
                const Pen oldPen = dc.SelectPen(Pen{PenStyle::Solid, 25, 0xFF0000});
                dc.MoveTo(ToPage(cx - r * std::cos(a0)), ToPage(cy - r * std::sin(a0)));
                dc.LineTo(ToPage(cx + r * std::cos(a0)), ToPage(cy + r * std::sin(a0)));
                dc.SelectPen(oldPen);
            } else {
                for (int deg = 0; deg < 360; ++deg) {
                    float t = static_cast<float>(deg * kDegree);
                    if (azimuth)
                        t = static_cast<float>(kHalfPi) - t;
                    const float st = std::sin(t);
                    const float ct = std::cos(t);
                    // The weak anisotropy approximation, with t measured from the symmetry axis:
                    // vmin at 0 and vmin * (1 + eps) at 90 degrees. With vmin 3000, eps 0.1 and
                    // delta 0.2, 45 degrees gives 3000 * 1.075 = 3225. The axis angle a0 is added
                    // only when the point is placed.
                    const float vel =
                        static_cast<float>(vmin * (1 + delta * st * st * ct * ct + eps * st * st * st * st));
                    poly.AddPoint(page.At(t + a0, (vel - ymin) * hScale));
                }
            }
            poly.DrawLine(dc, PenStyle::Solid, 25, FitColor(k), true, false);
        }
    }
}

void PolarPlot::DrawLegend(const std::string& meanText) const {
    DC& dc = page.dc;
    const int tc = table.titleCount;
    const int oldAlign = dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    const ColorRef oldColor = dc.SetTextColor(0);
    // Starts 500 below the lower arm of the cross. The mean text, when present, pushes the titles
    // down by one row of 600.
    int y = page.cy - page.r - 1000;
    if (!meanText.empty()) {
        dc.TextOut(500, y, meanText);
        y -= 600;
    }
    int rank = 0;
    for (int i = 0; i < tc && i < QZ_MultiVarObj::kTitleLines; ++i) {
        const std::string& line = table.titles[i];
        if (!Contains(line, "Fitting"))
            dc.SetTextColor(0);
        else if (FitColumn(line, ix, columns) >= 0)
            dc.SetTextColor(FitColor(++rank));
        else
            continue;
        // The row follows the title's index, so a fit title that is left out leaves its row blank.
        dc.TextOut(500, y - 600 * i, line);
    }
    dc.SetTextColor(oldColor);
    dc.SetTextAlign(oldAlign);
}

} // namespace

void DrawPolarPlot(QZ_MultiVarObj& table, DC& dc, int x0, int y0, int w, int h) {
    QZ_Var1D* v = table.GetVars();
    const int columns = table.UsedColumns();
    if (v == nullptr)
        return;
    int ix = -1, iy = -1, nY = 0;
    if (!FindPolarColumns(v, columns, ix, iy, nY))
        return;
    // Spreads the curve colours over a range of 11, with a step of at least 1: 3 columns give
    // 3.67, 20 columns give 1.
    const double colourStep = std::max(1.0, 11.0 / nY);
    QZ_Var1D& xc = v[ix];
    xc.UpdateScaledValues(false, false);
    if (xc.display == nullptr)
        return;

    const PolarPage page(dc, x0, y0, w, h);
    // The symbols are rings: the hollow brush stays for the curves.
    const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::HollowBrush());
    const std::string& first = v[iy].name;
    const int rings =
        Contains(first, "Ad") || Contains(first, "ad") || Contains(first, "Pl") || Contains(first, "pl") ? 6
                                                                                                         : 5;
    // Multiplying before the integer division keeps the rings even and makes the last one exactly
    // r; with r = 5000 and 6 rings the first is 833.
    page.DrawFrame(rings, [&](int k) { return page.r * k / rings; });

    PolarPlot plot{table, v, columns, ix, page, Contains(xc.unit, "eg"), IsAzimuthName(xc.name), {}};
    const std::string meanText = plot.DrawCurves(colourStep);
    dc.SelectBrush(oldBrush);
    plot.DrawFits();
    plot.DrawLegend(meanText);
}

void DrawRosePlot(QZ_MultiVarObj& table, DC& dc, int x0, int y0, int w, int h) {
    QZ_Var1D* v = table.GetVars();
    const int columns = table.UsedColumns();
    if (v == nullptr)
        return;
    // 1. Degenerate ranges, the X column.
    if (AnyFlatColumn(v, columns))
        return;
    int ix = -1;
    for (int i = 0; i < columns && ix < 0; ++i)
        if (v[i].tag & 1)
            ix = i;
    if (ix < 0 || v[ix].count < 2 || v[ix].data == nullptr)
        return;
    const QZ_Var1D& xc = v[ix];
    // Looks for "deg" in lower case, a narrower test than the "eg" of the polar plot.
    const bool degrees = Contains(xc.unit, "deg");
    const bool azimuth = IsAzimuthName(xc.name);
    auto direction = [&](double value) {
        const double a = degrees ? value * kHalfPi / 90.0 : value;
        return azimuth ? kHalfPi - a : a;
    };

    // 2. Frame and rings.
    const PolarPage page(dc, x0, y0, w, h);
    const int r = page.r, cx = page.cx, cy = page.cy;
    const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::HollowBrush());
    // Drawn before the polygons, which therefore cover the rings where they are filled. The hollow
    // brush keeps the larger rings from painting over the smaller ones.
    page.DrawFrame(5, [&](int k) { return static_cast<int>(r * 0.2 * k); });
    dc.SelectBrush(oldBrush);

    // 3. One closed polygon per column of tag 2: two points per bin between neighbouring X rows.
    QZ_PolyPlot poly;
    int c = 0;
    for (int j = 0; j < columns; ++j) {
        if (v[j].tag != 2)
            continue;
        ++c;
        QZ_Var1D& d = v[j];
        d.UpdateScaledValues(false, false);
        const double span = d.displayMax - d.displayMin;
        if (span == 0.0 || !std::isfinite(span) || d.display == nullptr)
            continue;
        const double hScale = r / span;
        const int n = std::min(xc.count, d.count);
        for (int i = 0; i + 1 < n; ++i) {
            // Each X row is the middle of a bin, and the midpoint between two rows is their common
            // edge, where the outline steps from one value to the next. Rows at 0, 10 and 20
            // degrees with values 3, 5 and 4 give radii 3 and 5 at 5 degrees, then 5 and 4 at 15.
            // The raw X data is used, not the display values.
            const double t = direction((xc.data[i] + xc.data[i + 1]) / 2);
            for (const double value : {d.display[i], d.display[i + 1]}) {
                // Measured from zero at the centre, without subtracting displayMin; with a minimum
                // of 0 the maximum meets the outer ring.
                const double rr = value * hScale;
                poly.Add(ToPage(cx + rr * std::cos(t)), ToPage(cy + rr * std::sin(t)));
            }
        }
        // A negative option4 means no colour was chosen, so the default for the column's position
        // is used; c starts at 1, hence c - 1.
        const platform::ColorRef fill = d.option4 >= 0 ? static_cast<platform::ColorRef>(d.option4)
                                                       : static_cast<platform::ColorRef>(DefaultColor(c - 1));
        poly.FillPolygon(dc, PenStyle::Solid, 30, platform::kBlack, fill, true);
    }

    // 4. Titles.
    const int oldAlign = dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    for (int i = 0; i < table.titleCount && i < QZ_MultiVarObj::kTitleLines; ++i)
        dc.TextOut(500, cy - r - 1000 - 600 * i, table.titles[i]);
    dc.SetTextAlign(oldAlign);
}
