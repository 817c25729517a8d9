/*
 * Turns series values into polylines inside a box, with axes chosen by flag bits. DrawSeries plots
 * one series against its index, DrawXY one series against another of equal count. Both scale the
 * display arrays linearly, pass each point through ToCoordinate, collect the points in a
 * QZ_PolyPlot and draw the second array's curve before the main one, so the main curve stays on
 * top. Axis labels are the display limits times the series' scale.
 */
#include "plot/series_draw.h"

#include "core/numeric_var.h"
#include "plot/axes.h"
#include "plot/poly_plot.h"

#include <cmath>
#include <string>

namespace {

// Drawing coordinates: truncated like an integer conversion, but infinite values (the log10 of a
// zero display value) and NaN never reach the conversion.
int ToCoordinate(double v) {
    // NaN fails both comparisons below, so it needs its own test.
    if (std::isnan(v))
        return 0;
    // Within this limit even the sum of two coordinates, 2e9, still fits a 32-bit int.
    constexpr double lo = -1.0e9;
    constexpr double hi = 1.0e9;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return static_cast<int>(v);
}

} // namespace

void DrawSeries(const QZ_Var1D& series, platform::DC& dc, int x, int y, int width, int height, float yFrom,
                float yTo, int unused1, int unused2, int unused3, platform::ColorRef color, int flags,
                const char* xTitle) {
    (void)unused1;
    (void)unused2;
    (void)unused3;
    double from = yFrom;
    double to = yTo;
    if (from >= to) {
        from = series.min;
        to = series.max;
    }
    if (series.count > 0) {
        // The width is divided by count, not count - 1, so the last point lies one step before the
        // right edge: 10 values over 1000 units end at 900. xEnd below follows the same rule.
        const double dx = static_cast<double>(width) / series.count;
        const double sy = height / (to - from);
        auto curve = [&](const double* values, platform::ColorRef c) {
            if (!values)
                return;
            QZ_PolyPlot poly;
            for (int i = 0; i < series.count; ++i)
                poly.Add(ToCoordinate(x + i * dx), ToCoordinate(y + (values[i] - from) * sy));
            poly.DrawLine(dc, platform::PenStyle::Solid, 20, c, true, false);
        };
        // The second array is drawn in the complementary colour: 0x0000ff gives 0xffff00.
        curve(series.display2, 0xffffff - color);
        curve(series.display, color);
    }
    const std::string title = series.name + ", " + series.unit;
    const double xEnd = series.count * series.axisStep;
    if (flags & 1)
        DrawAxisX(dc, x, y, width, -1, 0.0, xEnd, 10, xTitle, platform::kBlack);
    if (flags & 2)
        DrawAxisY(dc, x - 250, y, height, 1, from * series.scale, to * series.scale, 10, title.c_str(),
                  platform::kBlack);
    if (flags & 4)
        DrawAxisY(dc, x + width + 250, y, height, -1, from * series.scale, to * series.scale, 10,
                  title.c_str(), platform::kBlack);
    if (flags & 8)
        DrawAxisX(dc, x, y + height, width, 1, 0.0, xEnd, 10, xTitle, platform::kBlack);
}

void DrawXY(const QZ_Var1D& series, platform::DC& dc, int x, int y, int width, int height,
            const QZ_Var1D& other, platform::ColorRef color, int flags) {
    // Points are paired by index, so both series need the same number of values.
    if (series.count != other.count)
        return;
    const double sx = width / (series.displayMax - series.displayMin);
    const double sy = height / (other.displayMax - other.displayMin);
    // In DrawXY y names the top edge, whereas in DrawSeries it is the bottom; curves and axes
    // start from this derived line.
    const int bottom = y - height;
    auto curve = [&](const double* u, const double* w, platform::ColorRef c) {
        if (!u || !w)
            return;
        QZ_PolyPlot poly;
        for (int i = 0; i < series.count; ++i)
            poly.Add(ToCoordinate(x + (u[i] - series.displayMin) * sx),
                     ToCoordinate(bottom + (w[i] - other.displayMin) * sy));
        poly.DrawLine(dc, platform::PenStyle::Solid, 20, c, true, false);
    };
    // If other has no second array, the second values of series are paired with other's main ones.
    if (series.display2)
        curve(series.display2, other.display2 ? other.display2 : other.display, 0xffffff - color);
    curve(series.display, other.display, color);

    const std::string title = series.name + ", " + series.unit;
    const std::string otherTitle = other.name + ", " + other.unit;
    if (flags & 1)
        DrawAxisX(dc, x, bottom, width, -1, series.displayMin * series.scale,
                  series.displayMax * series.scale, 10, title.c_str(), platform::kBlack);
    if (flags & 2)
        DrawAxisY(dc, x - 250, bottom, height, 1, other.displayMin * series.scale,
                  other.displayMax * series.scale, 10, otherTitle.c_str(), platform::kBlack);
    if (flags & 4)
        DrawAxisY(dc, x + width + 250, bottom, height, -1, other.displayMin * series.scale,
                  other.displayMax * series.scale, 10, otherTitle.c_str(), platform::kBlack);
    if (flags & 8)
        DrawAxisX(dc, x, y, width, 1, series.displayMin * series.scale, series.displayMax * series.scale, 10,
                  title.c_str(), platform::kBlack);
}
