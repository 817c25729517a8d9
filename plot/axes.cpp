/*
 * Draws plot axes, frames and a ruler onto a DC in its logical units, and formats the numbers
 * beside the ticks. The linear, logarithmic and time axes share one pattern: reject a range
 * without a scale, select a pen, save the text state, then turn each tick value into a distance
 * from the start of the axis. The number routines return the size of the text they drew, which the
 * vertical axes use to place their titles clear of the widest label. Nothing is kept between
 * calls; the only shared state is that of the DC.
 */
#include "plot/axes.h"

#include "core/math_constants.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "plot/coordinates.h"
#include "plot/text_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using platform::ColorRef;
using platform::DC;
using platform::Pen;
using platform::PenStyle;
using platform::ScopedPen;
using platform::Size;

namespace {

constexpr ColorRef kGrey = platform::Rgb(128, 128, 128);
constexpr ColorRef kDarkGrey = platform::Rgb(64, 64, 64);
constexpr int kCentreTop = platform::TextAlign::Center | platform::TextAlign::Top;           // 6
constexpr int kCentreBaseline = platform::TextAlign::Center | platform::TextAlign::Baseline; // 30
constexpr int kLeftBaseline = platform::TextAlign::Left | platform::TextAlign::Baseline;     // 24
constexpr int kRightBaseline = platform::TextAlign::Right | platform::TextAlign::Baseline;   // 26
constexpr int kRightTop = platform::TextAlign::Right | platform::TextAlign::Top;             // 2

void Line(DC& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

// Restores the text alignment and colour a routine changed.
class TextStateGuard {
public:
    // Reads the state when it is made, so it has to stand before the first change of alignment or
    // colour in a routine. The destructor then covers early returns as well. The background colour
    // is not part of it: axes that set it to white leave it white.
    explicit TextStateGuard(DC& dc) : dc_(dc), align_(dc.GetTextAlign()), color_(dc.GetTextColor()) {}
    ~TextStateGuard() {
        dc_.SetTextAlign(align_);
        dc_.SetTextColor(color_);
    }
    TextStateGuard(const TextStateGuard&) = delete;
    TextStateGuard& operator=(const TextStateGuard&) = delete;

private:
    DC& dc_;
    int align_;
    ColorRef color_;
};

// Height of a fixed sample in the current font, so the spacing built on it depends on the font
// selected by the caller and not on the labels themselves.
int LabelHeight(DC& dc) {
    return dc.GetTextExtent("SN30:30").cy;
}

// False for a null or an empty title, and also when the first byte is 0x80 or above, since that is
// negative as a signed char. A single blank is enough to make it true.
bool LabelsWanted(const char* title) {
    return title != nullptr && static_cast<signed char>(title[0]) > 0;
}

Pen BlackPen() {
    return Pen{PenStyle::Solid, 20, platform::kBlack};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Number texts

std::string FormatNumberText(const char* format, double value) {
    if (format == nullptr)
        return "0";
    return TidyNumberText(Format(format, value));
}

// The range test comes before the cast, so the conversion to int cannot overflow, and NaN fails
// the test and takes the "%.4g" way. 9999 is printed as digits, while 20000 is formatted as 2e+04
// before tidying.
std::string FormatIntegerText(double value) {
    char buffer[64];
    if (std::fabs(value) <= 9999.0)
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    else
        std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return TidyNumberText(buffer);
}

std::string FormatNumberAutoText(double v) {
    const double whole = std::trunc(v);
    // A whole number goes the integer way; it is formatted from the double so that values beyond
    // the range of int cannot overflow.
    if (static_cast<float>(v - whole) == 0.0f)
        return FormatIntegerText(whole);
    // The order of the tests decides the format, from the outermost magnitudes inwards: 0.005 gets
    // "%.4f", 0.05 gets "%.3f", 0.5 and 50.5 keep "%.2f", and 250.7 gets "%.0f" and reads 251.
    const double a = std::fabs(v);
    const char* format = "%.2f";
    if (a > 100000.0 || a < 0.0001)
        format = "%.1e";
    else if (a < 0.01)
        format = "%.4f";
    else if (a > 100.0)
        format = "%.0f";
    else if (a < 0.1)
        format = "%.3f";
    return FormatNumberText(format, v);
}

// Tidies the text itself because it comes from the caller; the other Draw routines receive text
// that the Format routines have already tidied. The size returned is that of the tidied text.
Size DrawNumberText(DC& dc, int x, int y, const std::string& text) {
    const std::string s = TidyNumberText(text);
    dc.TextOut(x, y, s);
    return dc.GetTextExtent(s);
}

Size DrawNumberFormat(DC& dc, int x, int y, const char* format, double value) {
    const std::string s = FormatNumberText(format, value);
    dc.TextOut(x, y, s);
    return dc.GetTextExtent(s);
}

Size DrawNumberFormatF(DC& dc, int x, int y, const char* format, float value) {
    return DrawNumberFormat(dc, x, y, format, static_cast<double>(value));
}

Size DrawInteger(DC& dc, int x, int y, int value) {
    const std::string s = FormatIntegerText(value);
    dc.TextOut(x, y, s);
    return dc.GetTextExtent(s);
}

Size DrawNumberAuto(DC& dc, int x, int y, double value) {
    const std::string s = FormatNumberAutoText(value);
    dc.TextOut(x, y, s);
    return dc.GetTextExtent(s);
}

Size DrawNumber(DC& dc, int x, int y, double value) {
    return DrawNumberAuto(dc, x, y, value);
}

Size DrawNumberAligned(DC& dc, int x, int y, double value, int alignment) {
    const int previous = dc.SetTextAlign(alignment);
    const Size extent = DrawNumber(dc, x, y, value);
    dc.SetTextAlign(previous);
    return extent;
}

Size DrawIntegerAligned(DC& dc, int x, int y, int value, int alignment) {
    const int previous = dc.SetTextAlign(alignment);
    const Size extent = DrawInteger(dc, x, y, value);
    dc.SetTextAlign(previous);
    return extent;
}

// Picks decimals from the distance between ticks, not from the values: 0 to 50 in 10 steps is 5 a
// tick, which gives "%.1f". The count is used with its sign, so a negative one makes the distance
// negative and ends in "%.2e". It must not be zero.
std::string ChooseTickFormat(double min, double max, int count) {
    const double d = std::fabs(max - min) / count;
    if (d > 1000.0 || d < 0.0001)
        return "%.2e";
    if (d > 10.0)
        return "%.0f";
    if (d > 1.0)
        return "%.1f";
    if (d > 0.1)
        return "%.2f";
    return "%.3f";
}

// The sign of the count says whether the axis is labelled and its size how many intervals it has,
// so the sign has to survive any change made here. Zero means 10 labelled intervals.
int AxisTickCount(int count, double min, double max) {
    if (count == 0)
        count = 10;
    const double span = std::fabs(max - min);
    const double g = std::ceil(span);
    // Only a span at most slightly below a whole number is given a special count. 359.95 rounds up
    // to 360 and gets 12 intervals, whereas 10.05 rounds up to 11, is 0.95 away and keeps the
    // caller's count.
    if (g - span < 0.1) {
        int m = 0;
        // Chosen so that ticks fall on round values: 360 in steps of 30, 24 in steps of 2, 90 in
        // steps of 10, 3 in steps of 0.5, and other spans between 3 and 15 in steps of about one.
        if (g == 360.0 || g == 12.0 || g == 24.0)
            m = 12;
        else if (g == 90.0)
            m = 9;
        else if (g == 3.0)
            m = 6;
        else if (g > 3.0 && g < 15.0)
            m = static_cast<int>(g);
        if (m != 0)
            return count < 0 ? -m : m;
    }
    return count;
}

// Labels become relative to min once min is over 1000 times the span. For 2450000 to 2450010 the
// ratio is 245000, so the ticks read 0 to 10 and the offset is written separately. A zero span
// gives no offset and avoids the division.
double AxisLabelOffset(double min, double max) {
    const double span = max - min;
    if (span != 0.0 && std::fabs(min / span) > 1000.0)
        return min;
    return 0.0;
}

// ---------------------------------------------------------------------------------------------
// Linear axes

namespace {

// The ticks of a straight axis over a span that has a scale: how many, whether labelled, how far
// apart, and the label formats (labels relative to offset where the values are large beside the span).
struct LinearTicks {
    int n = 0;
    bool labels = false;
    double scale = 0.0, step = 0.0, offset = 0.0;
    std::string fullFormat, tickFormat;
};

// count as AxisTickCount gives it.
LinearTicks MakeLinearTicks(int count, double min, double max, int length, const char* title) {
    // The caller has already ruled out an empty or infinite span, and AxisTickCount does not
    // return zero for a count of zero, so both divisions below are defined.
    LinearTicks t;
    t.n = std::abs(count);
    t.labels = count > 0 && title != nullptr;
    // Scale and step carry the sign of max - min, so a reversed axis needs no case of its own. For
    // 10 down to 0 over 1000 units with 10 intervals, the scale is -100 and the step -1; tick 3
    // has the value 7 and lies at (-3) * (-100) = 300.
    t.scale = length / (max - min);
    t.step = (max - min) / t.n;
    // From the signed count: an axis without labels (count < 0) shows its offset in "%.2e".
    t.fullFormat = ChooseTickFormat(min, max, count);
    t.offset = AxisLabelOffset(min, max);
    t.tickFormat = ChooseTickFormat(min - t.offset, max - t.offset, t.n);
    return t;
}

} // namespace

// The value min is at x and max at x + length, whichever is larger. A positive side puts ticks,
// labels and title at larger y, any other side at smaller y. The text colour applies to labels,
// offset and title alike.
void DrawAxisX(DC& dc, int x, int y, int length, int side, double min, double max, int count,
               const char* title, ColorRef textColor) {
    count = AxisTickCount(count, min, max);
    ScopedPen pen(dc, BlackPen());
    TextStateGuard text(dc);
    dc.SetTextAlign(side > 0 ? kCentreBaseline : kCentreTop);
    dc.SetBkColor(platform::kWhite);
    dc.SetTextColor(textColor);
    Line(dc, x, y, x + length, y);
    // A span of zero has no scale: the axis line stays alone.
    if (!(max != min) || !std::isfinite(max - min))
        return;

    const LinearTicks t = MakeLinearTicks(count, min, max, length, title);
    const int h = LabelHeight(dc);
    const int tickEnd = side > 0 ? y + 100 : y - 100;
    const int labelY = side > 0 ? y + 150 : y - 150;
    for (int i = 0; i <= t.n; ++i) {
        const double v = min + i * t.step;
        // The position is taken from the unshifted value; the offset is subtracted only from the
        // number that is shown, so it never moves a tick.
        const int px = x + PinnedCoordinate((v - min) * t.scale);
        Line(dc, px, y, px, tickEnd);
        // Every second tick is labelled, beginning with the one at min, to leave room between the
        // numbers.
        if (i % 2 == 0 && t.labels)
            DrawNumberFormat(dc, px, labelY, t.tickFormat.c_str(), v - t.offset);
    }
    // One and a half label heights from the axis, which puts the title and the offset beyond the
    // row of tick labels.
    const int titleY = side > 0 ? PinnedCoordinate(y + 1.5 * h) : PinnedCoordinate(y - 1.5 * h);
    // The offset the labels are relative to, whatever its sign; it needs a title, not labels.
    if (t.offset != 0.0 && title != nullptr)
        DrawNumberFormat(dc, x, titleY, t.fullFormat.c_str(), t.offset);
    if (t.labels)
        dc.TextOut(x + length / 2, titleY, title);
}

// The vertical counterpart of DrawAxisX: a positive side puts the ticks at smaller x. Only the
// title takes the given colour; the labels and the offset keep the text colour the DC already has.
void DrawAxisY(DC& dc, int x, int y, int length, int side, double min, double max, int count,
               const char* title, ColorRef titleColor) {
    count = AxisTickCount(count, min, max);
    ScopedPen pen(dc, BlackPen());
    TextStateGuard text(dc);
    const bool left = side > 0;
    dc.SetTextAlign(left ? kRightBaseline : kLeftBaseline);
    dc.SetBkColor(platform::kWhite);
    Line(dc, x, y, x, y + length);
    // Equal bounds would divide by zero in the scale, and NaN or infinite bounds give no usable
    // one. Only the axis line, drawn just before, remains.
    if (!(max != min) || !std::isfinite(max - min))
        return;

    const LinearTicks t = MakeLinearTicks(count, min, max, length, title);
    const int h = LabelHeight(dc);
    const int tickEnd = left ? x - 100 : x + 100;
    const int labelX = left ? x - 150 : x + 150;
    int widest = 0;
    for (int i = 0; i <= t.n; ++i) {
        const double v = min + i * t.step;
        const int py = y + PinnedCoordinate((v - min) * t.scale);
        Line(dc, x, py, tickEnd, py);
        if (i % 2 == 0 && t.labels) {
            // Moving the baseline by a quarter of the label height sets the digits about level
            // with the tick instead of standing on it.
            const Size e = DrawNumberFormat(dc, labelX, py - h / 4, t.tickFormat.c_str(), v - t.offset);
            widest = std::max(widest, e.cx);
        }
    }
    if (t.offset != 0.0 && title != nullptr)
        DrawNumberFormat(dc, labelX, y - 700, t.fullFormat.c_str(), t.offset);
    // The title waits for the loop because it needs the widest label. Labels start 150 units from
    // the axis, so with a widest label of 400 they reach 550 and the title's reference point is at
    // 650, a gap of 100.
    if (t.labels)
        DrawRotatedText(dc, left ? x - (widest + 250) : x + widest + 250, y + length / 2, title, 0, -90.0f,
                        left ? kCentreBaseline : kCentreTop, titleColor);
}

void DrawAxisAngled(DC& dc, int x, int y, int length, float angle, int side, double min, double max,
                    int count, const char* title) {
    // Unlike the straight axes this one needs min below max, and it draws nothing at all
    // otherwise, not even the axis line. Written as a negation so that NaN is turned away too.
    if (!(min < max) || !std::isfinite(max - min))
        return;
    count = AxisTickCount(count, min, max);
    const int n = std::abs(count);
    const bool labels = count > 0 && title != nullptr;
    const double a = angle * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // Below a sine of 0.2, which is about 11.5 degrees from the horizontal, labels are centred on
    // their ticks. On steeper axes they are right-aligned so that they end at the reference point.
    int align = std::fabs(s) < 0.2 ? kCentreTop : kRightTop;
    // Adding works like combining flags here because the baseline bits overlap neither of the two
    // values: 6 becomes 30 and 2 becomes 26.
    if (side >= 1)
        align += platform::TextAlign::Baseline;
    // Near 90 degrees with side below 1 the ticks point to larger x, so the text has to start at
    // the reference point instead of ending there.
    if (std::fabs(angle - 90.0) < 10.0 && side < 1)
        align = kLeftBaseline;
    // Unit vector across the axis, towards the tick side.
    const double px = side >= 1 ? -s : s;
    // At angle 0 with side 1 the vector is (0, 1), so ticks go to larger y as they do in DrawAxisX
    // with a positive side. At 90 degrees the same side gives (-1, 0).
    const double py = side >= 1 ? c : -c;

    ScopedPen pen(dc, BlackPen());
    TextStateGuard text(dc);
    dc.SetTextAlign(align);
    Line(dc, x, y, x + PinnedCoordinate(length * c), y + PinnedCoordinate(length * s));
    const double scale = length / (max - min);
    const double step = (max - min) / n;
    // Uses the unsigned interval count, so the format follows the tick distance even without
    // labels. No offset is split off here; labels show the full values.
    const std::string format = ChooseTickFormat(min, max, n);
    for (int i = 0; i <= n; ++i) {
        const double v = min + i * step;
        const double d = (v - min) * scale;
        const double tx = x + d * c, ty = y + d * s;
        Line(dc, PinnedCoordinate(tx), PinnedCoordinate(ty), PinnedCoordinate(tx + 150 * px),
             PinnedCoordinate(ty + 150 * py));
        // Labels stand 300 units across the axis, twice the tick length, and 100 units back along
        // it.
        if (i % 2 == 0 && labels)
            DrawNumberFormat(dc, PinnedCoordinate(tx - 100 * c + 300 * px),
                             PinnedCoordinate(ty - 100 * s + 300 * py), format.c_str(), v);
    }
    if (labels) {
        dc.SetTextAlign(side >= 1 ? kLeftBaseline : 0);
        dc.TextOut(PinnedCoordinate(x + length / 2.0 * c + 750 * px),
                   PinnedCoordinate(y + length / 2.0 * s + 750 * py), title);
    }
}

// ---------------------------------------------------------------------------------------------
// Logarithmic axes

void DrawLogAxisX(DC& dc, int x, int y, int length, int side, int lo, int hi, const char* title) {
    // No decades, no scale (the decade width would divide by zero).
    if (hi == lo)
        return;
    // The width is whole units and negative when lo is above hi, which the choice of x0 and j0
    // relies on. With lo 2, hi -1 and length 3000 it is -1000: decade -1 is at x + 3000 and decade
    // 2 at x + 3000 - 3000 = x. So lo is at x in both directions.
    const int dw = length / (hi - lo);
    const bool ascending = lo < hi;
    const int x0 = ascending ? x : x + length;
    const int j0 = ascending ? lo : hi;
    const int jFirst = std::min(lo, hi), jLast = std::max(lo, hi);
    const int up = side > 0 ? 1 : -1;

    ScopedPen pen(dc, Pen{PenStyle::Solid, 20, kGrey});
    TextStateGuard text(dc);
    dc.SetTextAlign(side > 0 ? kCentreBaseline : kCentreTop);
    dc.SetBkColor(platform::kWhite);
    // Ticks at 2 to 9 times each power of ten. The last decade is left out because its multiples
    // would lie past the end of the axis.
    for (int j = jFirst; j < jLast; ++j)
        for (int t = 2; t <= 9; ++t) {
            const int px = x0 + PinnedCoordinate((std::log10(t) + j - j0) * dw);
            Line(dc, px, y, px, y + up * 150);
        }
    // The black pen comes after the grey ticks so that decade ticks and the axis line are drawn
    // over them.
    dc.SelectPen(BlackPen());
    for (int j = jFirst; j <= jLast; ++j) {
        const int px = x0 + (j - j0) * dw;
        Line(dc, px, y, px, y + up * 100);
        DrawNumber(dc, px, y + up * 150, std::pow(10.0, j));
    }
    Line(dc, x, y, x + length, y);
    if (title != nullptr)
        dc.TextOut(x + length / 2, PinnedCoordinate(y + up * 1.5 * LabelHeight(dc)), title);
}

// The routine called here saves and restores the colour set by this one, so the caller's own
// colour has to be put back separately afterwards.
void DrawLogAxisX(DC& dc, int x, int y, int length, int side, int lo, int hi, const char* title,
                  ColorRef textColor) {
    const ColorRef previous = dc.SetTextColor(textColor);
    DrawLogAxisX(dc, x, y, length, side, lo, hi, title);
    dc.SetTextColor(previous);
}

void DrawLogAxisY(DC& dc, int x, int y, int length, int side, int lo, int hi, const char* title,
                  ColorRef titleColor) {
    if (hi == lo)
        return;
    // Taken from the absolute difference, so this is positive in both directions, unlike the width
    // in DrawLogAxisX; the direction is handled in position instead.
    const int dh = length / std::abs(hi - lo);
    const bool ascending = lo < hi;
    const int jFirst = std::min(lo, hi), jLast = std::max(lo, hi);
    const bool left = side > 0;
    const int out = left ? -1 : 1;
    // Takes a value in decades, whole for a power of ten and fractional for the ticks between.
    // With lo 3, hi 1 and length 2000 a decade is 1000: 3 gives y + 2000 - 2000 = y, and 1 gives y
    // + 2000.
    auto position = [&](double v) {
        return ascending ? y + PinnedCoordinate((v - lo) * dh) : y + length - PinnedCoordinate((v - hi) * dh);
    };

    ScopedPen pen(dc, BlackPen());
    TextStateGuard text(dc);
    dc.SetTextAlign(left ? kRightBaseline : kLeftBaseline);
    dc.SetBkColor(platform::kWhite);
    const int h = LabelHeight(dc);
    for (int j = jFirst; j < jLast; ++j)
        for (int t = 2; t <= 9; ++t) {
            const int py = position(j + std::log10(t));
            Line(dc, x, py, x + out * 75, py);
        }
    // Measured over the decade labels, as in DrawAxisY, so that the title clears the longest
    // number.
    int widest = 0;
    for (int j = jFirst; j <= jLast; ++j) {
        const int py = position(j);
        Line(dc, x, py, x + out * 125, py);
        const Size e = DrawNumber(dc, x + out * 150, py - h / 4, std::pow(10.0, j));
        widest = std::max(widest, e.cx);
    }
    Line(dc, x, y, x, y + length);
    if (title != nullptr)
        DrawRotatedText(dc, left ? x - (widest + 250) : x + widest + 250, y + length / 2, title, 0, -90.0f,
                        kCentreTop, titleColor);
}

void DrawLogAxisAngled(DC& dc, int x, int y, int length, float angle, int side, int lo, int hi,
                       const char* title) {
    // Only ascending ranges are drawn, which keeps the decade width from dividing by zero and lets
    // the loop below compare values with lo and hi directly.
    if (!(lo < hi))
        return;
    const int dl = length / (hi - lo);
    const double a = angle * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    int align = std::fabs(s) < 0.2 ? kCentreTop : kRightTop;
    if (side >= 1)
        align += platform::TextAlign::Baseline;
    // In both cases the ticks point to larger x, so the labels begin at their reference point.
    if ((std::fabs(angle - 90.0) < 10.0 && side < 1) || (std::fabs(angle + 90.0) < 10.0 && side >= 1))
        align = kLeftBaseline;
    // The angle is compared as given and not reduced to one turn: with side 1, -90 gets left and
    // baseline from the test above, while 270 gets 0, left and top.
    if (std::fabs(angle - 270.0) < 10.0 && side >= 1)
        align = 0;
    const double px = side >= 1 ? -s : s;
    const double py = side >= 1 ? c : -c;

    ScopedPen pen(dc, BlackPen());
    TextStateGuard text(dc);
    dc.SetTextAlign(align);
    Line(dc, x, y, x + PinnedCoordinate(length * c), y + PinnedCoordinate(length * s));
    for (int j = lo - 1; j <= hi; ++j)
        for (int t = 1; t <= 9; ++t) {
            const double v = j + std::log10(t);
            if (v < lo)
                continue;
            // In the decade hi only the tick at the power of ten itself is within range; its first
            // multiple, 2, already ends the inner loop.
            if (v > hi)
                break;
            const double d = (v - lo) * dl;
            const double tx = x + d * c, ty = y + d * s;
            // Decade ticks are twice as long as the ones between, and only they carry a number,
            // 600 units across the axis and so well beyond the tick.
            const int len = t == 1 ? 300 : 150;
            Line(dc, PinnedCoordinate(tx), PinnedCoordinate(ty), PinnedCoordinate(tx + len * px),
                 PinnedCoordinate(ty + len * py));
            if (t == 1)
                DrawNumber(dc, PinnedCoordinate(tx - 100 * c + 600 * px),
                           PinnedCoordinate(ty - 100 * s + 600 * py), std::pow(10.0, j));
        }
    if (title != nullptr) {
        dc.SetTextAlign(side >= 1 ? kLeftBaseline : 0);
        dc.TextOut(PinnedCoordinate(x + length / 2.0 * c + 800 * px),
                   PinnedCoordinate(y + length / 2.0 * s + 800 * py), title);
    }
}

// ---------------------------------------------------------------------------------------------
// Frames

void DrawLogLogFrame(DC& dc, int x, int y, int width, int height, int xLo, int xHi, int yLo, int yHi,
                     const char* xTitle, const char* yTitle) {
    // Without a decade on either axis there is no scale.
    if (xHi == xLo || yHi == yLo)
        return;
    // Both decade sizes keep the sign of hi - lo, and positions are measured from lo, so
    // descending axes come out right. With yLo 2, yHi 0 and height 2000 a decade is -1000, and
    // decade 0 lies at (0 - 2) * (-1000) = 2000.
    const int dw = width / (xHi - xLo);
    const int dh = height / (yHi - yLo);
    const int xFirst = std::min(xLo, xHi), xLast = std::max(xLo, xHi);
    const int yFirst = std::min(yLo, yHi), yLast = std::max(yLo, yHi);

    ScopedPen pen(dc, Pen{PenStyle::Dot, 10, kDarkGrey});
    TextStateGuard text(dc);
    // The dotted lines between decades come first so that the solid decade lines are drawn over
    // them.
    for (int j = yFirst; j < yLast; ++j)
        for (int t = 2; t <= 9; ++t) {
            const int py = y + PinnedCoordinate((j - yLo + std::log10(t)) * dh);
            Line(dc, x, py, x + width, py);
        }
    for (int j = xFirst; j < xLast; ++j)
        for (int t = 2; t <= 9; ++t) {
            const int px = x + PinnedCoordinate((j - xLo + std::log10(t)) * dw);
            Line(dc, px, y, px, y + height);
        }

    const int th = dc.GetTextExtent("Ag").cy;
    dc.SetTextAlign(kCentreTop);
    dc.SelectPen(BlackPen());
    static const char* const kDecadeNames[] = {"1E-3", "1E-2", "1E-1", "1", "10", "100", "1000", "10000"};
    // Labels on this axis are the exponents themselves, while the horizontal axis shows the powers
    // by name. The text is aligned by its top, so half a text height is added to centre it on the
    // line.
    for (int j = yFirst; j <= yLast; ++j) {
        const int py = y + (j - yLo) * dh;
        Line(dc, x, py, x + width, py);
        char label[16];
        std::snprintf(label, sizeof label, "%-d", j);
        dc.TextOut(x - 500, py + th / 2, label);
    }
    for (int j = xFirst; j <= xLast; ++j) {
        const int px = x + (j - xLo) * dw;
        Line(dc, px, y, px, y + height);
        // The table starts at decade -3, hence the shift by 3: -3 reads entry 0 and 4 reads entry
        // 7, the last one. Decades outside that range get a blank, which keeps the index within
        // the table.
        dc.TextOut(px, y - 200, j >= -3 && j <= 4 ? kDecadeNames[j + 3] : " ");
    }
    dc.SetTextAlign(kCentreBaseline);
    if (xTitle != nullptr)
        dc.TextOut(x + width / 2, y - 1200, xTitle);
    if (yTitle != nullptr)
        DrawRotatedText(dc, x - 1000, y + height / 2, yTitle, th, -90.0f, kCentreBaseline, platform::kBlack);
}

void DrawSemiLogFrame(DC& dc, int x, int y, int width, int height, float xMin, float xMax, int yLo, int yHi,
                      const char* xTitle, const char* yTitle) {
    // A reversed x range is allowed: the scale is then negative as well, and distances from xMin
    // still run from 0 to width. A zero or non-finite span is turned away before it is used as a
    // divisor.
    const double span = xMax - xMin; // in single precision, as the bounds
    if (yHi == yLo || span == 0.0 || !std::isfinite(span))
        return;
    const double xs = width / span;
    const int dh = height / (yHi - yLo);
    double step = span / 10.0;
    // Medium spans get round steps and the rest are cut into ten. The ranges overlap, and between
    // 4 and 5 the first test wins: 4.5 uses a step of 1, 3 a step of 0.5, and 20 a step of 2.
    if (span > 4.0 && span < 10.0)
        step = 1.0;
    else if (span > 2.0 && span < 5.0)
        step = 0.5;
    const int yFirst = std::min(yLo, yHi), yLast = std::max(yLo, yHi);

    ScopedPen pen(dc, Pen{PenStyle::Dot, 10, platform::kBlack});
    TextStateGuard text(dc);
    for (int j = yFirst; j < yLast; ++j)
        for (int t = 2; t <= 9; ++t) {
            const int py = y + PinnedCoordinate((j - yLo + std::log10(t)) * dh);
            Line(dc, x, py, x + width, py);
        }

    dc.SetTextAlign(kRightBaseline);
    dc.SelectPen(BlackPen());
    // Labels end 100 units left of the frame, and their greatest width is kept for the vertical
    // title, which is placed beyond it.
    const int h = LabelHeight(dc);
    int widest = 0;
    for (int j = yFirst; j <= yLast; ++j) {
        const int py = y + (j - yLo) * dh;
        Line(dc, x, py, x + width, py);
        widest = std::max(widest, DrawNumber(dc, x - 100, py - h / 4, std::pow(10.0, j)).cx);
    }
    // Counted so that rounding cannot add a line or loop for ever.
    const int lines = static_cast<int>(std::floor(span / step + 0.5)) + 1;
    // A span of 3 with step 0.5 gives floor(6.5) + 1 = 7 lines, numbered at the even ones: xMin,
    // xMin + 1, xMin + 2 and xMin + 3.
    for (int i = 0; i < lines && i <= 10000; ++i) {
        const double v = xMin + i * step;
        const int px = x + PinnedCoordinate((v - xMin) * xs);
        Line(dc, px, y, px, y + height);
        if (i % 2 == 0)
            DrawNumber(dc, px, y - h, v);
    }
    dc.SetTextAlign(kCentreBaseline);
    if (xTitle != nullptr)
        dc.TextOut(x + width / 2, y - 2 * h - 100, xTitle);
    if (yTitle != nullptr)
        DrawRotatedText(dc, x - widest - h - 250, y + height / 2 - h - 100, yTitle, h, -90.0f, kCentreTop,
                        platform::kBlack);
}

// The frame itself is always drawn. Bit 1 of the flags asks for the lines between rows, bit 2 for
// those between columns; when both are set only the row lines appear.
void DrawGridFrame(DC& dc, int x, int y, int width, int height, int columns, int rows, int flags) {
    ScopedPen pen(dc, BlackPen());
    dc.Rectangle(x, y, x + width, y + height);
    dc.SelectPen(Pen{PenStyle::Dot, 10, kGrey});
    if (flags & 1) {
        for (int i = 1; i < rows; ++i) {
            // Each line is computed from its index, so truncation does not add up: 1000 units in 3
            // rows give 333 and 666. The product is formed in long long because it may exceed int.
            // Zero rows never reach the division.
            const int py = y + static_cast<int>(static_cast<long long>(i) * height / rows);
            Line(dc, x, py, x + width, py);
        }
    } else if (flags & 2) {
        for (int i = 1; i < columns; ++i) {
            const int px = x + static_cast<int>(static_cast<long long>(i) * width / columns);
            Line(dc, px, y, px, y + height);
        }
    }
}

// Only the size of the rectangle counts: the ruler starts at the logical origin and runs to larger
// x and to smaller y, with its ticks pointing into the area between the two lines.
void DrawRuler(DC& dc, const platform::Rect& rect) {
    const platform::Rect r = rect.Normalized();
    const int width = r.Width();
    const int height = r.Height();
    // Indexed by the hundreds digit of the position: 1000 and its multiples get 500 units, the
    // halves at 500, 1500 and so on get 250, and the other hundreds 150.
    static const int kTickLength[10] = {500, 150, 150, 150, 150, 250, 150, 150, 150, 150};
    Line(dc, 0, 0, width, 0);
    Line(dc, 0, 0, 0, -height);
    // The first 500 units stay without ticks, which leaves the corner where the two scales meet
    // free.
    for (int p = 500; p <= width; p += 100)
        Line(dc, p, 0, p, -kTickLength[(p / 100) % 10]);
    for (int p = 500; p <= height; p += 100)
        Line(dc, 0, -p, kTickLength[(p / 100) % 10], -p);
}

// ---------------------------------------------------------------------------------------------
// Time axes

namespace {

// Geometry shared by the time axes: points along the axis and ticks across it.
struct AxisFrame {
    int x, y;
    double c, s;
    int sign; // +1 ticks towards (-sin, cos), -1 the other way

    // The parameter d is the distance along the axis from its start, and across the distance
    // towards the tick side. At angle 0 with sign +1, 100 across lands at y + 100; with sign -1 it
    // lands at y - 100.
    double PX(double d, double across) const { return x + d * c - across * sign * s; }
    double PY(double d, double across) const { return y + d * s + across * sign * c; }
    void Tick(DC& dc, double d, int length) const {
        Line(dc, PinnedCoordinate(PX(d, 0)), PinnedCoordinate(PY(d, 0)), PinnedCoordinate(PX(d, length)),
             PinnedCoordinate(PY(d, length)));
    }
    void Text(DC& dc, double d, double across, const std::string& text) const {
        dc.TextOut(PinnedCoordinate(PX(d, across)), PinnedCoordinate(PY(d, across)), text);
    }
    void Number(DC& dc, double d, double across, double value) const {
        DrawNumber(dc, PinnedCoordinate(PX(d, across)), PinnedCoordinate(PY(d, across)), value);
    }
};

// Seconds are cut to whole ones before the test, so a time less than a second past midnight is
// shown as a date alone.
std::string DateText(const DateTimeFields& f) {
    char buffer[64];
    const int second = static_cast<int>(f.second);
    if (f.hour != 0 || f.minute != 0 || second != 0)
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %2d:%2d:%2d", f.year, f.month, f.day, f.hour,
                      f.minute, second);
    else
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", f.year, f.month, f.day);
    return buffer;
}

void AxisCaptions(DC& dc, const AxisFrame& axis, int length, int th, const std::string& unit,
                  const char* title) {
    if (!unit.empty())
        axis.Text(dc, length / 2.0, 1.2 * th, unit);
    // A title that begins with a blank is not drawn, yet it still switches the tick labels on
    // through LabelsWanted. That gives a labelled axis without a caption.
    if (title != nullptr && title[0] != ' ')
        axis.Text(dc, length / 2.0, 2.4 * th, title);
}

} // namespace

// The start is a Julian day and the span a number of days. The length of the span selects one of
// three tick schemes: equal divisions, first days of months, or first days of years.
void DrawDateAxis(DC& dc, int x, int y, int length, float angle, int side, double start, double span,
                  const char* title, int exponentOffset) {
    if (!(std::fabs(span) >= 0.00001) || !std::isfinite(span) || !std::isfinite(start))
        return;
    const double a = angle * kPi / 180.0;
    const AxisFrame axis{x, y, std::cos(a), std::sin(a), side < 1 ? -1 : 1};
    const double scale = length / span;
    const bool labels = LabelsWanted(title);
    // With "log" anywhere in the title, the numbers on the equally divided axis are shown as
    // powers of ten, after adding exponentOffset to the exponent. Without it the offset has no
    // effect.
    const bool logLabels = title != nullptr && std::strstr(title, "log") != nullptr;

    ScopedPen pen(dc, BlackPen());
    TextStateGuard text(dc);
    dc.SetTextAlign(kCentreTop);
    dc.SetBkColor(platform::kWhite);
    Line(dc, x, y, PinnedCoordinate(axis.PX(length, 0)), PinnedCoordinate(axis.PY(length, 0)));
    DateTimeFields first, last;
    JulianDayToFields(start, first, 0.0f);
    JulianDayToFields(start + span, last, 0.0f);
    const int th = LabelHeight(dc);

    std::string unit;
    // Position of the last number written, not of the last tick. The start value is so far away
    // that the first tick is always far enough from it.
    double lastLabel = -1e300;
    const double absSpan = std::fabs(span);
    // Negative spans come here too and are counted in minutes. Step and scale are then both
    // negative, so the ticks still run forward along the axis while their numbers go down from
    // zero.
    if (span < 210.0) {
        double factor = 1440.0;
        double step = span / 10.0;
        if (span > 4.9) {
            unit = "Time (day)";
            factor = 1.0;
            // Between 6 and 19 whole days there is one interval for each day, so a span of 12 has
            // ticks a day apart. Other spans keep ten intervals: 30 days give one every 3 days.
            const int n = static_cast<int>(span);
            if (n > 5 && n < 20)
                step = span / n;
        } else if (span > 0.4) {
            unit = "Time (hour)";
            factor = 24.0;
            // When the whole hours divide by 6, six intervals give round numbers: a span of one
            // day has 24 hours and a tick every 4.
            const int n = static_cast<int>(24.0 * span);
            if (n % 6 == 0)
                step = span / 6.0;
        } else {
            unit = "Time (min)";
        }
        // The small addend keeps the last tick when the quotient comes out just below a whole
        // number through rounding.
        const int ticks = static_cast<int>(std::floor(span / step + 1e-9));
        for (int i = 0; i <= ticks; ++i) {
            const double t = i * step;
            const double d = t * scale;
            axis.Tick(dc, d, 125);
            // Numbers closer than 1501 units to the previous one are skipped. On an axis of 10000
            // units with ticks 1000 apart, only the even ticks are numbered.
            if (labels && std::fabs(d - lastLabel) >= 1501.0) {
                const double shown = t * factor;
                axis.Number(dc, d, 125, logLabels ? std::pow(10.0, shown + exponentOffset) : shown);
                lastLabel = d;
            }
        }
    } else if (span < 1850.0) {
        int year = first.year, month = first.month;
        // A month a tick, at most as many as the span can hold.
        for (int guard = 0; guard < 80; ++guard) {
            // Works from the calendar instead of a fixed step because months differ in length. The
            // first pass is the start of the month that holds the start date, so its position may
            // be negative and is then skipped below.
            const double jd = JulianDay(year, month, 1, 0, 0, 0.0f, 0.0f);
            const double d = (jd - start) * scale;
            if (jd - start > absSpan)
                break;
            if (d >= 0.0 && d <= length) {
                if (month == 1) {
                    axis.Tick(dc, d, 250);
                    if (labels) {
                        const int previous = dc.SetTextAlign(kCentreTop);
                        DrawInteger(dc, PinnedCoordinate(axis.PX(d, 350)), PinnedCoordinate(axis.PY(d, 350)),
                                    year);
                        dc.SetTextAlign(previous);
                    }
                } else {
                    axis.Tick(dc, d, 125);
                    // January has the longer tick and shows the year; the other months are
                    // numbered only up to about a year, as longer spans leave too little room.
                    if (labels && span < 366.0)
                        DrawInteger(dc, PinnedCoordinate(axis.PX(d, 250)), PinnedCoordinate(axis.PY(d, 250)),
                                    month);
                }
            }
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    } else {
        // The smallest whole number of years between ticks that leaves at most 50 intervals: 20
        // years give 1, and 36525 days, which are 100 years, give 2.
        int k = 1;
        while ((span / 365.25) / k > 50.0)
            ++k;
        for (int year = first.year; year <= last.year + k; year += k) {
            const double d = (JulianDay(year, 1, 1, 0, 0, 0.0f, 0.0f) - start) * scale;
            // Ten units of tolerance at either end keep a tick that rounding has put slightly
            // outside the axis.
            if (d < -10.0)
                continue;
            if (d > length + 10.0)
                break;
            // Ticks too close to the last numbered one are shorter and bare. The position is
            // stored only when a number was written, so on an unlabelled axis each tick has the
            // longer form.
            if (std::fabs(d - lastLabel) < 1501.0) {
                axis.Tick(dc, d, 75);
            } else {
                axis.Tick(dc, d, 125);
                if (labels) {
                    DrawInteger(dc, PinnedCoordinate(axis.PX(d, th)), PinnedCoordinate(axis.PY(d, th)), year);
                    lastLabel = d;
                }
            }
        }
    }

    if (labels) {
        AxisCaptions(dc, axis, length, th, unit, title);
        // The dates of both ends are centred under the ends of the axis at the same distance as
        // the title.
        dc.SetTextAlign(kCentreBaseline);
        axis.Text(dc, 0.0, 2.4 * th, DateText(first));
        axis.Text(dc, length, 2.4 * th, DateText(last));
    }
}

// The span is in seconds. Without a start time the axis has equal, short ticks and no numbers or
// date; the unit and the title still appear when labels are wanted.
void DrawSecondsAxis(DC& dc, int x, int y, int length, float angle, int side, const std::time_t* start,
                     int subSecond, double span, const char* title, const char* caption) {
    const double e = span;
    if (!(std::fabs(e) >= 0.00001) || !std::isfinite(e))
        return;
    double step = e / 10.0;
    std::string unit;
    double factor = 1.0;
    bool years = false;
    // The unit follows from a tenth of the span, so each begins at ten times its own size: days
    // above 10 days, hours above 10 hours. Years begin at 10 * 6307200 seconds, which is 730 days.
    if (step > 6307200.0) {
        unit = "Time (year)";
        factor = 1.0 / (365.25 * 86400.0);
        years = true;
    } else if (step > 86400.0) {
        unit = "Time (day)";
        factor = 1.0 / 86400.0;
        const int n = static_cast<int>(e / 86400.0);
        if (n > 5 && n < 20)
            step = e / n;
    } else if (step > 3600.0) {
        unit = "Time (hour)";
        factor = 1.0 / 3600.0;
        // Six intervals instead of ten where the whole hours divide by 6: 24 hours give a tick
        // every 4 hours.
        if (static_cast<int>(e / 3600.0) % 6 == 0)
            step = e / 6.0;
    } else if (step > 60.0) {
        unit = "Time (min)";
        factor = 1.0 / 60.0;
    } else if (step > 1.0) {
        unit = "Time (sec)";
    } else if (step > 0.001) {
        unit = "Time (msec)";
        factor = 1000.0;
    } else {
        unit = "Time (usec)";
        factor = 1000000.0;
    }
    const bool labels = LabelsWanted(title);
    const double a = angle * kPi / 180.0;
    const AxisFrame axis{x, y, std::cos(a), std::sin(a), side < 1 ? -1 : 1};
    const double scale = length / e;

    ScopedPen pen(dc, BlackPen());
    TextStateGuard text(dc);
    dc.SetTextAlign(kCentreTop);
    dc.SetBkColor(platform::kWhite);
    Line(dc, x, y, PinnedCoordinate(axis.PX(length, 0)), PinnedCoordinate(axis.PY(length, 0)));
    const int th = LabelHeight(dc);

    std::tm local{};
    if (start != nullptr)
        localtime_r(start, &local);
    if (start != nullptr && years) {
        // 1 January of each year from the start on.
        std::tm jan{};
        jan.tm_mday = 1;
        jan.tm_isdst = -1;
        // Counted from 1900, as in std::tm. Unless the start is exactly midnight on 1 January, the
        // first tick belongs to the following year, since this year's would lie before the axis.
        int year = local.tm_year;
        if (!(local.tm_mon == 0 && local.tm_mday == 1 && local.tm_hour == 0 && local.tm_min == 0 &&
              local.tm_sec == 0))
            ++year;
        double lastLabel = -1e300;
        for (int guard = 0; guard < 100000; ++guard, ++year) {
            // All fields are set again on each pass because mktime rewrites the structure it is
            // given. The value -1 lets it work out daylight saving time itself, in the same local
            // time that localtime_r used for the start.
            jan.tm_year = year;
            jan.tm_mon = 0;
            jan.tm_mday = 1;
            jan.tm_hour = jan.tm_min = jan.tm_sec = 0;
            jan.tm_isdst = -1;
            const std::time_t t = std::mktime(&jan);
            const double d = std::difftime(t, *start) * scale;
            // The regular way out of the loop: the first new year beyond the end of the axis. The
            // guard merely puts a bound on the passes.
            if (std::fabs(d) > std::fabs(static_cast<double>(length)))
                break;
            if (labels && std::fabs(d - lastLabel) >= 1501.0) {
                axis.Tick(dc, d, 125);
                DrawInteger(dc, PinnedCoordinate(axis.PX(d, 125)), PinnedCoordinate(axis.PY(d, 125)),
                            year + 1900);
                lastLabel = d;
            } else {
                axis.Tick(dc, d, 75);
            }
        }
    } else {
        const int ticks = static_cast<int>(std::floor(e / step + 1e-9));
        for (int i = 0; i <= ticks; ++i) {
            const double t = i * step;
            const double d = t * scale;
            // Even ticks are long and numbered in the chosen unit, counted from the start of the
            // axis and not from the clock.
            if (start != nullptr && i % 2 == 0) {
                axis.Tick(dc, d, 250);
                if (labels)
                    axis.Number(dc, d, 250, t * factor);
            } else {
                axis.Tick(dc, d, 125);
            }
        }
    }

    if (labels) {
        AxisCaptions(dc, axis, length, th, unit, title);
        if (start != nullptr) {
            char buffer[96];
            // A span below 10 seconds shows the clock time alone, with subSecond as five digits
            // when it is at least 1. Longer spans show the date, followed by the time unless the
            // start is exactly midnight.
            if (std::fabs(e) < 10.0) {
                if (subSecond >= 1)
                    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d %05d", local.tm_hour, local.tm_min,
                                  local.tm_sec, subSecond);
                else
                    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                                  local.tm_sec);
            } else if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
                std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
            } else {
                std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
                              local.tm_mday);
            }
            std::string text = buffer;
            // The caption is joined directly to the date or time, so any separating blank has to
            // be part of it.
            if (caption != nullptr)
                text += caption;
            dc.SetTextAlign(kLeftBaseline);
            axis.Text(dc, 0.0, 2.4 * th, text);
        }
    }
}
