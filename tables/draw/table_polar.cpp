#include "core/signal.h"
#include "core/vector3d.h"
#include "plot/poly_plot.h"
#include "tables/draw/table_plot.h"

#include <algorithm>
#include <cmath>
#include <string>

using platform::DC;
using platform::Pen;
using platform::PenStyle;

namespace {

constexpr double kHalfPi = 1.5707963267948966;

bool Contains(const std::string& text, const char* key) {
    return text.find(key) != std::string::npos;
}

int ToPage(double v) {
    if (!(v == v))
        return 0;
    return RoundToInt(std::clamp(v, -1.0e9, 1.0e9));
}

} // namespace

void DrawRosePlot(QZ_MultiVarObj& table, DC& dc, int x0, int y0, int w, int h) {
    QZ_Var1D* v = table.GetVars();
    const int columns = table.UsedColumns();
    if (v == nullptr)
        return;
    // 1. Degenerate ranges, the X column.
    for (int i = 0; i < columns; ++i)
        if (std::fabs(v[i].max - v[i].min) < 1e-20)
            return;
    int ix = -1;
    for (int i = 0; i < columns && ix < 0; ++i)
        if (v[i].tag & 1)
            ix = i;
    if (ix < 0 || v[ix].count < 2 || v[ix].data == nullptr)
        return;
    const QZ_Var1D& xc = v[ix];
    const bool degrees = Contains(xc.unit, "deg");
    const bool azimuth = Contains(xc.name, "Az") || Contains(xc.name, "az");
    auto direction = [&](double value) {
        const double a = degrees ? value * kHalfPi / 90.0 : value;
        return azimuth ? kHalfPi - a : a;
    };

    // 2. Frame and rings.
    const int r = std::min(w, h) / 2;
    const int cx = x0 + r;
    const int cy = y0 - r;
    const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::HollowBrush());
    dc.MoveTo(x0 - 500, cy);
    dc.LineTo(x0 + 2 * r + 500, cy);
    dc.MoveTo(cx, cy - r - 500);
    dc.LineTo(cx, cy + r + 500);
    {
        const Pen oldPen = dc.SelectPen(Pen{PenStyle::Solid, 10, 0x404040});
        for (int k = 1; k <= 5; ++k) {
            const int rk = static_cast<int>(r * 0.2 * k);
            dc.Ellipse(cx - rk, cy + rk, cx + rk, cy - rk);
        }
        dc.SelectPen(oldPen);
    }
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
            const double t = direction((xc.data[i] + xc.data[i + 1]) / 2);
            for (const double value : {d.display[i], d.display[i + 1]}) {
                const double rr = value * hScale;
                poly.Add(ToPage(cx + rr * std::cos(t)), ToPage(cy + rr * std::sin(t)));
            }
        }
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
