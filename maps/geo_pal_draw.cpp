// The geological legend palette on a filled legend: colours of values, the legend bar and the
// legend entry of a picked colour.

#include "maps/geo_pal.h"

#include "plot/coordinates.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kNotIdentified =
    "Can not abstract geological information.\r\n Be sure the display mode is TRUE color(24/32bit)";

// The step's label interval: every k-th entry, k = ceil(500 / e), at least 1.
int LabelInterval(double e) {
    // A bar of 10000 units with 100 entries has e = 100, so k = 5.
    const double k = std::ceil(500.0 / e);
    // A negative spacing ends here. A zero spacing makes the quotient infinite, which the cap
    // below replaces before the conversion to int; with at most 256 entries, only entry 0 is then
    // a multiple of k.
    if (!(k >= 1.0))
        return 1;
    return k > 1e6 ? 1000000 : static_cast<int>(k);
}

} // namespace

void QZ_GeoPal::ValueToHsvVec(double v, double hsv[3]) const {
    hsv[0] = hsv[1] = hsv[2] = 0.0;
    if (count_ <= 0)
        return;
    const double* value = GetValues();
    if (!value) {
        // A plain legend has no values: the value names the entry by its integer part.
        const double index = std::trunc(v);
        // A value of 2.9 picks entry 2, and -0.5 truncates to minus zero and picks entry 0. NaN
        // fails the comparison and stays black. The range is checked before the cast because
        // converting an out-of-range double to int is undefined.
        if (index >= 0.0 && index < count_) {
            const GeoLegendEntry& e = entries_[static_cast<int>(index)];
            hsv[0] = e.hue;
            hsv[1] = e.saturation;
            hsv[2] = e.value;
        }
        return;
    }
    const int last = count_ - 1;
    int lo = 0, hi = last;
    if (v < value[0]) {
        lo = hi = 0;
    } else if (v > value[last]) {
        lo = hi = last;
    } else {
        // The bisection keeps value[lo] <= v <= value[hi] until the two are neighbours, so the
        // table must ascend. With five values and v between the second and third, hi drops from 4
        // to 2, then lo rises to 1.
        while (hi - lo >= 2) {
            const int mid = (lo + hi) / 2;
            if (value[mid] <= v)
                lo = mid;
            else
                hi = mid;
        }
    }
    double f = 0.0;
    // Equal neighbouring values make no interval to interpolate in.
    if (lo > 0 && lo < last && value[hi] != value[lo])
        f = (v - value[lo]) / (value[hi] - value[lo]);
    // Beyond either end and in the first interval f is 0, which leaves the hue of entry lo.
    // Elsewhere, values 10 and 20 with hues 100 and 140 give a value of 15 the hue 120.
    hsv[0] = entries_[lo].hue + (entries_[hi].hue - entries_[lo].hue) * f;
    hsv[1] = entries_[lo].saturation;
    hsv[2] = entries_[lo].value;
}

void QZ_GeoPal::ValueToBytes(double value, unsigned char rgb[3], double /*brightness*/) const {
    double hsv[3];
    ValueToHsvVec(value, hsv);
    HsvVecToBytes(hsv, rgb);
}

void QZ_GeoPal::ValueToBytesSV(double value, double saturationFactor, double valueFactor,
                               unsigned char rgb[3]) const {
    double hsv[3];
    ValueToHsvVec(value, hsv);
    hsv[1] *= saturationFactor;
    hsv[2] *= valueFactor;
    HsvVecToBytes(hsv, rgb);
}

int QZ_GeoPal::DrawLegend(platform::DC& dc, int x, int y, int height, int width, int vertical) {
    if (!legendShown_ || count_ <= 0)
        return 0;
    platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 0, platform::kBlack});
    dc.SetBkMode(platform::BackgroundMode::Transparent);
    if (vertical) {
        dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Baseline);
        const double e = static_cast<double>(height) / count_;
        const int k = LabelInterval(e);
        // Two units more than the spacing, so that neighbouring rectangles overlap instead of
        // leaving gaps; the next one paints over the surplus.
        const int step = PinnedCoordinate(e + 2.0);
        int p = y;
        int q = y - 100;
        for (int r = 0; r < count_; ++r) {
            dc.FillSolidRect(platform::Rect{x, p, x + width, p + step},
                             static_cast<platform::ColorRef>(entries_[r].color));
            // At the first entry p - q is 100, so it gets no label. Later entries need both a
            // multiple of k and more than 500 units since the last label.
            if (r % k == 0 && p - q > 500) {
                dc.TextOut(x + width + 200, p, entries_[r].symbol);
                q = p;
            }
            p = PinnedCoordinate(p + e);
        }
        dc.TextOut(x, q - 60, m_label);
    } else {
        dc.SetTextAlign(platform::TextAlign::Center);
        const double e = static_cast<double>(width) / count_;
        const int k = LabelInterval(e);
        const int step = PinnedCoordinate(e + 2.0);
        // The bar fills y + height to y + 2 x height, which leaves the space under baseY for ticks
        // and symbols.
        const int baseY = y + height;
        for (int r = 0; r < count_; ++r) {
            const int X = PinnedCoordinate(x + r * e);
            dc.FillSolidRect(platform::Rect{X, baseY, X + step, baseY + height},
                             static_cast<platform::ColorRef>(entries_[r].color));
            if (r % k == 0) {
                dc.MoveTo(X, baseY);
                dc.LineTo(X, baseY - 200);
                dc.TextOut(X, baseY - 400, entries_[r].symbol);
            }
        }
        dc.TextOut(x, y - 60, m_label);
    }
    return 1;
}

int QZ_GeoPal::DrawColorBarOriented(platform::DC& dc, int x, int y, int height, int width,
                                    double /*brightness*/, int orientation) {
    return DrawLegend(dc, x, y, height, width, orientation);
}

std::string QZ_GeoPal::IdentifyColor(PaletteColor color) const {
    for (int i = 0; i < count_; ++i) {
        const GeoLegendEntry& e = entries_[i];
        if (static_cast<PaletteColor>(e.color) != color)
            continue;
        // The legend number that leads to the entry; legend numbers need not stay below the count.
        int number = count_;
        // numberMap_ leads from number to index, so the way back is a scan. The lowest number wins
        // when several lead to this entry, and count_ stays when none does.
        for (int n = 0; n < kNumberCount; ++n)
            if (numberMap_[n] == i) {
                number = n;
                break;
            }
        // A four-digit number, 15 characters of symbol and 127 of note make 154 characters at
        // most, so nothing is cut.
        char text[200];
        std::snprintf(text, sizeof text, "PAL#:%03d(%s) %s", number, e.symbol, e.note);
        return text;
    }
    return kNotIdentified;
}
