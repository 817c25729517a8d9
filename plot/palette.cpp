/*
 * Turns data values into colours: a value is limited to a range, normalised or mapped linearly,
 * and turned into red, green and blue either directly or through HSV and Hexcone, which the
 * HSV-to-RGB converters share. The one-variable scale picks its formula from the scale index; the
 * three-variable scale maps up to three values onto hue, saturation and value. Results come as
 * bytes, packed words or floating vectors, and these paths round differently. Ranges must go
 * through the setters that refresh the cached inverse span or factors before a colour is asked
 * for.
 */
#include "plot/palette.h"

#include "core/math_constants.h"

#include <algorithm>
#include <cmath>

namespace {

// The position in this table is the scale index, and entry n + 15 names the stepped form of scale
// n. The name lookups use m_scaleCount as their bound, so it must not exceed the 30 entries.
const char* const kScaleNames[30] = {
    "0: Jet",
    "1: Grey",
    "2: Purple",
    "3: Rainbow",
    "4: R-Y-B",
    "5: B-Y-W",
    "6: B-Y",
    "7: B-Y-R",
    "8: W-Y-R",
    "9: B-R-B-G-B",
    "10: Terrain",
    "11: Reserved",
    "12: Reserved",
    "13: Reserved",
    "14: Reserved",
    "15: Jet(20 ranks))",
    "16: Gray(20 ranks)",
    "17: Purple(20 ranks)",
    "18: Rainbow(20 ranks)",
    "19: R-Y-B(20 ranks)",
    "20: B-Y-W(20 ranks)",
    "21: B-Y(20 ranks)",
    "22: B-Y-R(20 ranks)",
    "23: W-Y-R(20 ranks)",
    "24: B-R-B-G-B(20 ranks)",
    "25: Terrain(20 ranks)",
    "26: Reserved(20 ranks)",
    "27: Reserved(20 ranks)",
    "28: Reserved(20 ranks)",
    "29: Reserved(20 ranks)",
};

// Evenly spaced stops from minimum to maximum. Five stops make the four intervals that
// TerrainBytes gets by dividing the span by 4, so both must change together.
const int kTerrainStops[5][3] = {{0, 0, 168}, {0, 168, 0}, {210, 180, 140}, {139, 69, 19}, {255, 255, 255}};

// The low 8 bits of a channel truncated toward zero.
unsigned char LowByte(double v) {
    // Out-of-range channels wrap instead of saturating: 256 becomes 0 and -1 becomes 255.
    return static_cast<unsigned char>(static_cast<long long>(v) & 0xff);
}

// Hexcone sector conversion; returns false for a sector outside 0..5.
template <class T> bool Hexcone(T hue, T s, T v, T& r, T& g, T& b) {
    const T h = hue / T(60);
    // Floor, unlike a plain cast, sends a slightly negative hue to sector -1, which is rejected,
    // and not to sector 0. Hue 90 with s and v at 1 gives h 1.5, sector 1 and f 0.5, so r is q =
    // 0.5, g is 1 and b is 0.
    const int i = static_cast<int>(std::floor(h));
    const T f = h - T(i);
    const T p = v * (T(1) - s);
    const T q = v * (T(1) - s * f);
    const T t = v * (T(1) - s * (T(1) - f));
    switch (i) {
    case 0:
        r = v;
        g = t;
        b = p;
        return true;
    case 1:
        r = q;
        g = v;
        b = p;
        return true;
    case 2:
        r = p;
        g = v;
        b = t;
        return true;
    case 3:
        r = p;
        g = q;
        b = v;
        return true;
    case 4:
        r = t;
        g = p;
        b = v;
        return true;
    case 5:
        r = v;
        g = p;
        b = q;
        return true;
    default:
        // The outputs are left unwritten here, so callers must test the result before reading
        // them.
        return false;
    }
}

// hue/60 >= 6 counts as hue 0; such hues are not reduced by 360.
double WrapAtSix(double hue) {
    // Hue 370 therefore gives the colour of hue 0, whereas HsvToBytes turns it into 10.
    return hue / 60.0 >= 6.0 ? 0.0 : hue;
}
float WrapAtSixF(float hue) {
    return hue / 60.0f >= 6.0f ? 0.0f : hue;
}
// hue/60 exactly 6 counts as 0.
double WrapExactSix(double hue) {
    // Hues beyond 360 stay as they are, fall outside the six sectors and make Hexcone fail.
    return hue / 60.0 == 6.0 ? 0.0 : hue;
}

int Channel255(double c) {
    return static_cast<int>(255.0 * c);
}

} // namespace

PaletteColor HsvToColor(double hue, double saturation, double value) {
    double r, g, b;
    if (!Hexcone(WrapAtSix(hue), saturation, value, r, g, b))
        return 0;
    return PaletteRgb(Channel255(r), Channel255(g), Channel255(b));
}

void HsvToBytes(double hue, double saturation, double value, unsigned char rgb[3]) {
    // A single subtraction covers hues below 720; 720 itself becomes 360, lands in sector 6 and
    // comes out black.
    if (hue >= 360.0)
        hue -= 360.0;
    double r, g, b;
    if (!Hexcone(hue, saturation, value, r, g, b)) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    rgb[0] = LowByte(255.0 * r);
    rgb[1] = LowByte(255.0 * g);
    rgb[2] = LowByte(255.0 * b);
}

void HsvToRgbVec(double hue, double saturation, double value, double rgb[3]) {
    if (!Hexcone(WrapAtSix(hue), saturation, value, rgb[0], rgb[1], rgb[2]))
        rgb[0] = rgb[1] = rgb[2] = 0.0;
}

void HsvToRgbVecF(float hue, float saturation, float value, float rgb[3]) {
    if (!Hexcone(WrapAtSixF(hue), saturation, value, rgb[0], rgb[1], rgb[2])) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    // A brightness above 1 can push channels past 1, so this version limits them; HsvToRgbVec does
    // not.
    for (int k = 0; k < 3; ++k)
        rgb[k] = std::clamp(rgb[k], 0.0f, 1.0f);
}

PaletteColor HsvToColorF(float hue, float saturation, float value) {
    float r, g, b;
    if (!Hexcone(WrapAtSixF(hue), saturation, value, r, g, b))
        return 0;
    return PaletteRgb(static_cast<int>(255.0f * r), static_cast<int>(255.0f * g),
                      static_cast<int>(255.0f * b));
}

void HsvVecToRgb(const double hsv[3], int rgb[3]) {
    double r, g, b;
    // When the sector is rejected the caller's array keeps its earlier contents, unlike in
    // HsvVecToBytes, which writes black.
    if (!Hexcone(WrapExactSix(hsv[0]), hsv[1], hsv[2], r, g, b))
        return;
    rgb[0] = Channel255(r);
    rgb[1] = Channel255(g);
    rgb[2] = Channel255(b);
}

void HsvVecToBytes(const double hsv[3], unsigned char rgb[3]) {
    double r, g, b;
    if (!Hexcone(WrapExactSix(hsv[0]), hsv[1], hsv[2], r, g, b)) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    rgb[0] = LowByte(255.0 * r);
    rgb[1] = LowByte(255.0 * g);
    rgb[2] = LowByte(255.0 * b);
}

void HsvVecToRgbVec(const double hsv[3], double rgb[3]) {
    double r, g, b;
    if (!Hexcone(WrapExactSix(hsv[0]), hsv[1], hsv[2], r, g, b))
        return;
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

void RgbToHsvVec(int red, int green, int blue, double hsv[3]) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    hsv[2] = mx;
    // Black and greys have no hue, and returning here avoids dividing by a zero delta or maximum.
    // hsv[2] is already set, so a grey keeps its brightness.
    if (mx <= 0.0 || mx == mn) {
        hsv[0] = hsv[1] = 0.0;
        return;
    }
    const double delta = mx - mn;
    hsv[1] = delta / mx;
    double h;
    if (mx == r)
        h = (g - b) / delta;
    else if (mx == g)
        h = 2.0 + (b - r) / delta;
    else
        h = 4.0 + (r - g) / delta;
    h *= 60.0;
    // When red is largest and blue exceeds green the sector value is negative: 255, 0, 128 gives
    // about -0.502, so -30.1 degrees, which becomes 329.9.
    if (h < 0.0)
        h += 360.0;
    hsv[0] = h;
}

void RgbBytesToHsvVec(const unsigned char rgb[3], double hsv[3]) {
    RgbToHsvVec(rgb[0], rgb[1], rgb[2], hsv);
}

void ScaleBrightness(unsigned char rgb[3], double factor) {
    double hsv[3];
    RgbBytesToHsvVec(rgb, hsv);
    // Limiting value to 1 keeps the channels at or below 255, so LowByte cannot wrap a brightened
    // colour into a dark one.
    hsv[2] = std::clamp(hsv[2] * factor, 0.0, 1.0);
    HsvVecToBytes(hsv, rgb);
}

// ---------------------------------------------------------------------------------------------

QZ_Pal1C::QZ_Pal1C() {
    // The virtual Update reached from here runs this class's version even while a QZ_Pal3C is
    // being built, so that constructor has to call UpdateFactors itself.
    SetScale(0.0, 1.0, 20.0, 240.0, 0);
}

void QZ_Pal1C::SetScale(double minimum, double maximum, double firstHue, double secondHue, int scaleIndex) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_firstHue = firstHue;
    m_secondHue = secondHue;
    m_scaleIndex = scaleIndex;
    Update();
}

void QZ_Pal1C::SetRange(double minimum, double maximum) {
    // A range with almost no span is widened by 1 on both sides, so 5..5 becomes 4..6 with inverse
    // span 0.5 and the division below stays finite. A reversed range is kept and yields a negative
    // inverse span, which Position relies on.
    if (std::fabs(maximum - minimum) < 1e-10) {
        minimum -= 1.0;
        maximum += 1.0;
    }
    m_minimum = minimum;
    m_maximum = maximum;
    m_inverseSpan = 1.0 / (m_maximum - m_minimum);
}

void QZ_Pal1C::Update() {
    SetRange(m_minimum, m_maximum);
}

int QZ_Pal1C::PutScale(int index) {
    // The old index is returned so that a caller can switch scales and put it back. No Update is
    // needed, because the inverse span depends on the range alone; the new index is not checked.
    const int previous = m_scaleIndex;
    m_scaleIndex = index;
    return previous;
}

void QZ_Pal1C::SetHueEnds(double first, double second) {
    m_firstHue = first;
    m_secondHue = second;
}

std::string QZ_Pal1C::GetScaleName(int index) const {
    if (index < 0 || index >= m_scaleCount)
        return std::string();
    return kScaleNames[index];
}

std::string QZ_Pal1C::GetScaleNames() const {
    std::string names;
    for (int i = 0; i < m_scaleCount; ++i) {
        names += kScaleNames[i];
        names += "\n";
    }
    return names;
}

double QZ_Pal1C::Position(double value) const {
    const double lo = std::min(m_minimum, m_maximum);
    const double hi = std::max(m_minimum, m_maximum);
    const double v = std::clamp(value, lo, hi);
    // In a reversed range both factors are negative, so the position still runs 0..1 starting from
    // m_minimum: with 10..0, value 2.5 gives -7.5 * -0.1 = 0.75.
    double t = (v - m_minimum) * m_inverseSpan;
    // Position 0.77 steps down to 15 * 0.05 = 0.75. Level 20 is reached at the very top of the
    // range, which makes it the 21st level.
    if (m_scaleIndex >= 15)
        t = std::floor(20.0 * t) * 0.05;
    return t;
}

void QZ_Pal1C::ValueToHsv(double value, double& hue, double& saturation, double& valueChannel) const {
    const double t = Position(value);
    hue = 0.0;
    saturation = 1.0;
    valueChannel = 1.0;
    // The remainder lets a stepped scale share the formula of its smooth partner, since Position
    // has already done the stepping. For scales 0, 6 and 10 this HSV form differs from the direct
    // formulas in ValueToBytes.
    switch (m_scaleIndex % 15) {
    case 0:
        // Saturation falls from 1 at either end to 0 at the middle, so the jump between the two
        // hues happens where the colour is white.
        hue = t > 0.5 ? m_secondHue : m_firstHue;
        saturation = std::fabs(2.0 * t - 1.0);
        break;
    case 1:
        hue = 0.0;
        saturation = 0.0;
        valueChannel = t < 0.0 ? 0.0 : t;
        break;
    case 2:
        // Setting both hue ends equal gives a single-hue scale in that hue; otherwise the fixed
        // hue 299 is used.
        hue = std::fabs(m_firstHue - m_secondHue) > 0.001 ? 299.0 : m_firstHue;
        saturation = t * t;
        break;
    case 3:
        // The split keeps the arguments of pow and sqrt from going negative. Hue runs from 20 to
        // 150 in the lower half and from about 130 to 290 in the upper.
        hue = t > 0.5 ? 130.0 + 160.0 * std::pow(2.0 * t - 1.0, 0.75)
                      : 150.0 - 130.0 * std::sqrt(1.0 - 2.0 * t);
        break;
    case 4:
        hue = t > 0.5 ? 165.0 + 150.0 * (t - 0.5) : 80.0 + 150.0 * (t - 0.5);
        saturation = 0.05 + 0.95 * std::sqrt(std::fabs(2.0 * t - 1.0));
        break;
    case 5: {
        hue = t >= 0.5 ? 90.0 + 150.0 * (0.5 - t) : 165.0 + 150.0 * (0.5 - t);
        double s = 0.8 * std::fabs(2.0 * t - 1.0) + (t > 0.5 ? 0.2 : 0.1);
        // The top fades to white: at t = 0.9 the saturation is 0.84 * 0.5 = 0.42, and at 1 it is
        // 0. The factor is 1 at t = 0.8, so the fade starts without a step.
        if (t > 0.8)
            s *= 5.0 * (1.0 - t);
        saturation = s;
        break;
    }
    case 6:
        if (t < 0.25) {
            hue = 130.0 - 200.0 * (0.25 - t);
            saturation = 1.0;
        } else if (t < 0.5) {
            hue = 180.0;
            saturation = 1.0 - 4.0 * (t - 0.25);
        } else if (t < 0.75) {
            hue = 90.0;
            saturation = 4.0 * (t - 0.5);
        } else {
            hue = 20.0 + 200.0 * (t - 0.75);
            saturation = 1.0;
        }
        break;
    case 7:
        hue = t >= 0.5 ? 80.0 + 150.0 * (0.5 - t) : 165.0 + 150.0 * (0.5 - t);
        saturation = 0.05 + 0.95 * std::sqrt(std::fabs(2.0 * t - 1.0));
        break;
    case 8:
        hue = 120.0 * (1.0 - t);
        saturation = t < 0.4 ? 2.5 * t : 1.0;
        break;
    case 9:
        // Hue goes 120, 20, 120 over the lower half and 140, 240, 140 over the upper, turning at
        // 0.25 and 0.75.
        hue = t < 0.5 ? 20.0 + 400.0 * std::fabs(0.25 - t) : 240.0 - 400.0 * std::fabs(t - 0.75);
        valueChannel = (t > 0.25 && t < 0.75) ? 0.8 : 1.0;
        break;
    default: // 10..14
        hue = 0.0;
        saturation = 0.0;
        valueChannel = t;
        break;
    }
}

void QZ_Pal1C::ValueToHsvVec(double value, double hsv[3]) const {
    ValueToHsv(value, hsv[0], hsv[1], hsv[2]);
}

// Jet by the scale position, so that a reversed range cannot wrap a channel.
void QZ_Pal1C::JetBytes(double t, unsigned char rgb[3], double brightness) const {
    double r = 255.0, g = 255.0, b = 255.0;
    // One channel ramps in each quarter, and 1020 is 4 * 255, so a ramp covers the full byte
    // range. At t = 0.375 blue is 127.5, cut to 127, with green 255 and red 0.
    if (t < 0.25) {
        r = 0.0;
        g = 1020.0 * t;
    } else if (t < 0.5) {
        r = 0.0;
        b = 255.0 + 1020.0 * (0.25 - t);
    } else if (t < 0.75) {
        r = 1020.0 * (t - 0.5);
        b = 0.0;
    } else {
        g = 255.0 + 1020.0 * (0.75 - t);
        b = 0.0;
    }
    const unsigned char raw[3] = {LowByte(r), LowByte(g), LowByte(b)};
    // Brightness scales the already truncated byte and the product is truncated again. It must
    // stay within 0..1, since LowByte wraps larger products.
    for (int k = 0; k < 3; ++k)
        rgb[k] = LowByte(std::floor(raw[k] * brightness));
}

void QZ_Pal1C::TerrainBytes(double value, unsigned char rgb[3], double brightness) const {
    const double s = m_maximum - m_minimum;
    const double lo = std::min(m_minimum, m_maximum);
    const double hi = std::max(m_minimum, m_maximum);
    double v = std::clamp(value, lo, hi);
    // This works on the value rather than on Position, so the stepped form needs its own rounding:
    // over 0..100, value 33 drops to 30.
    if (m_scaleIndex == 25)
        v = m_minimum + s * 0.05 * std::floor(20.0 * (v - m_minimum) / s);
    const double d = v - m_minimum;
    // Offset and interval width carry the same sign, so a reversed range works too. Over 0..100,
    // value 30 gives w 25, gpos 1 and f 0.2, hence 42, 170, 28 between the second and third stops.
    const double w = s / 4.0;
    const double gpos = std::floor(d / w);
    int c[3];
    if (gpos < 0.0) {
        for (int k = 0; k < 3; ++k)
            c[k] = kTerrainStops[0][k];
    } else if (gpos >= 4.0) {
        // The top of the range gives gpos 4, which has no following stop to blend with, so the
        // last stop is taken as it is.
        for (int k = 0; k < 3; ++k)
            c[k] = kTerrainStops[4][k];
    } else {
        const int g = static_cast<int>(gpos);
        const double f = (d - g * w) / w;
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<int>(
                std::floor(kTerrainStops[g][k] + (kTerrainStops[g + 1][k] - kTerrainStops[g][k]) * f));
    }
    for (int k = 0; k < 3; ++k)
        rgb[k] = LowByte(std::floor(c[k] * brightness));
}

void QZ_Pal1C::CosineBytes(double t, unsigned char rgb[3], double brightness) const {
    // The cosine eases the change from blue at t = 0 to yellow at t = 1. At 0.5, a is 127 and blue
    // is 128, because blue is the complement of the truncated a.
    const double a = std::floor(255.0 * (1.0 - std::cos(kPi * t)) / 2.0);
    rgb[0] = rgb[1] = LowByte(std::floor(brightness * a));
    rgb[2] = LowByte(std::floor(brightness * (255.0 - a)));
}

void QZ_Pal1C::ValueToBytes(double value, unsigned char rgb[3], double brightness) const {
    switch (m_scaleIndex) {
    case 0:
    case 15:
        JetBytes(Position(value), rgb, brightness);
        return;
    case 10:
    case 25:
        TerrainBytes(value, rgb, brightness);
        return;
    case 6:
    case 21:
        CosineBytes(Position(value), rgb, brightness);
        return;
    default: {
        double h, s, v;
        ValueToHsv(value, h, s, v);
        HsvToBytes(h, s, v * brightness, rgb);
    }
    }
}

void QZ_Pal1C::ValueToRgbVecF(float value, float rgb[3], float brightness) const {
    double h, s, v;
    ValueToHsv(value, h, s, v);
    HsvToRgbVecF(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v * brightness), rgb);
}

void QZ_Pal1C::ValueToRgbVec(double value, double rgb[3], double brightness) const {
    switch (m_scaleIndex) {
    case 0:
    case 15: {
        const double t = Position(value);
        double r = 1.0, g = 1.0, b = 1.0;
        if (t < 0.25) {
            r = 0.0;
            g = 4.0 * t;
        } else if (t < 0.5) {
            r = 0.0;
            b = 1.0 + 4.0 * (0.25 - t);
        } else if (t < 0.75) {
            r = 4.0 * (t - 0.5);
            b = 0.0;
        } else {
            g = 1.0 + 4.0 * (0.75 - t);
            b = 0.0;
        }
        rgb[0] = r * brightness;
        rgb[1] = g * brightness;
        rgb[2] = b * brightness;
        return;
    }
    case 10:
    case 25: {
        // Going through the byte version keeps terrain identical in both forms, at the price of
        // results in steps of 1/255.
        unsigned char bytes[3];
        TerrainBytes(value, bytes, brightness);
        for (int k = 0; k < 3; ++k)
            rgb[k] = bytes[k] / 255.0;
        return;
    }
    case 6:
    case 21: {
        const double t = Position(value);
        const double a = static_cast<float>((1.0 - std::cos(kPi * t)) / 2.0);
        rgb[0] = rgb[1] = brightness * a;
        rgb[2] = brightness * (1.0 - a);
        return;
    }
    default: {
        double h, s, v;
        ValueToHsv(value, h, s, v);
        HsvToRgbVec(h, s, v * brightness, rgb);
    }
    }
}

PaletteColor QZ_Pal1C::ValueToColor(double value, double brightness) const {
    switch (m_scaleIndex) {
    case 0:
    case 15:
    case 10:
    case 25:
    case 6:
    case 21: {
        unsigned char rgb[3];
        ValueToBytes(value, rgb, brightness);
        return PaletteRgb(rgb[0], rgb[1], rgb[2]);
    }
    default: {
        double h, s, v;
        ValueToHsv(value, h, s, v);
        return HsvToColorF(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v * brightness));
    }
    }
}

int QZ_Pal1C::DrawColorBarOriented(platform::DC& dc, int x, int y, int height, int width, double brightness,
                                   int orientation) {
    if (orientation == 1)
        return DrawColorBar(dc, x, y, height, width, brightness);
    return DrawColorBarH(dc, x, y, height, width, brightness);
}

// ---------------------------------------------------------------------------------------------

QZ_Pal3C::QZ_Pal3C() {
    UpdateFactors();
}

void QZ_Pal3C::SetRanges(const double ranges[15]) {
    for (int k = 0; k < 3; ++k) {
        // A group of five holds minimum, maximum, label factor, output low and output high. The
        // label factor is stored apart because Channel does not use it.
        const double* r = ranges + 5 * k;
        m_ranges[k][0] = r[0];
        m_ranges[k][1] = r[1];
        m_labelFactors[k] = r[2];
        m_ranges[k][2] = r[3];
        m_ranges[k][3] = r[4];
    }
    Update();
}

void QZ_Pal3C::UpdateFactors() {
    for (int k = 0; k < 3; ++k) {
        const double span = m_ranges[k][1] - m_ranges[k][0];
        // A zero span gives factor 0, so Channel then returns the output low instead of dividing
        // by zero.
        m_factors[k] = span != 0.0 ? (m_ranges[k][3] - m_ranges[k][2]) / span : 0.0;
    }
}

double QZ_Pal3C::Channel(int k, double v) const {
    const double lo = std::min(m_ranges[k][0], m_ranges[k][1]);
    const double hi = std::max(m_ranges[k][0], m_ranges[k][1]);
    v = std::clamp(v, lo, hi);
    // A reversed input range works because the factor is negative as well: 10..0 onto 0..110 gives
    // -11, and value 2.5 becomes 82.5.
    return (v - m_ranges[k][0]) * m_factors[k] + m_ranges[k][2];
}

void QZ_Pal3C::ValueToBytes(double value, unsigned char rgb[3], double /*brightness*/) const {
    // Values above the variable's maximum turn white instead of being limited to the end hue.
    // Saturation and value are fixed at their output highs, and brightness is ignored.
    if (value > m_ranges[0][1]) {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return;
    }
    HsvToBytes(Channel(0, value), m_ranges[1][3], m_ranges[2][3], rgb);
}

void QZ_Pal3C::ValueToRgbVec(double value, double rgb[3], double /*brightness*/) const {
    if (value > m_ranges[0][1]) {
        rgb[0] = rgb[1] = rgb[2] = 1.0;
        return;
    }
    HsvToRgbVec(Channel(0, value), m_ranges[1][3], m_ranges[2][3], rgb);
}

PaletteColor QZ_Pal3C::HueColor(double value, double brightness, bool grey) const {
    const double lo = std::min(m_ranges[0][0], m_ranges[0][1]);
    const double hi = std::max(m_ranges[0][0], m_ranges[0][1]);
    const double v = std::clamp(value, lo, hi);
    if (grey) {
        const double span = m_ranges[0][1] - m_ranges[0][0];
        const int level = span != 0.0 ? LowByte(brightness * 255.0 * (v - m_ranges[0][0]) / span) : 0;
        return PaletteRgb(level, level, level);
    }
    // Brightness is used directly as the HSV value here, bypassing the third variable's output
    // range.
    return HsvToColor(Channel(0, v), m_ranges[1][3], brightness);
}

PaletteColor QZ_Pal3C::ValueToColor(double a, double b) const {
    // The second argument is a data value for variable 1, although the base class passes
    // brightness in that place. A call through the base with the default 1.0 therefore maps 1.0
    // through Channel(1) to a saturation.
    return HsvToColor(Channel(0, a), Channel(1, b), m_ranges[2][3]);
}

PaletteColor QZ_Pal3C::Color3(double a, double b, double c) const {
    return HsvToColor(Channel(0, a), Channel(1, b), Channel(2, c));
}

void QZ_Pal3C::Color3Bytes(double a, double b, double c, unsigned char rgb[3]) const {
    HsvToBytes(Channel(0, a), Channel(1, b), Channel(2, c), rgb);
}

void QZ_Pal3C::Color3Vec(double a, double b, double c, double rgb[3]) const {
    HsvToRgbVec(Channel(0, a), Channel(1, b), Channel(2, c), rgb);
}
