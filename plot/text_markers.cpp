/*
 * Draws text, markers, symbols, arrows and area patterns on a device context, and turns bitmaps
 * into regions and masks. For stroke text, the outline strings are parsed once into a static table
 * of integer lists, which DrawStrokeText scales, rotates and draws as polylines. Shape geometry is
 * mostly worked out in double and converted to integer points just before the drawing call. The
 * marker and shape functions use the pen and brush the caller has selected, while those that take
 * a colour set up their own. Transparent drawing combines an image with a mask of the kind
 * CreateMaskBitmap makes.
 */
#include "plot/text_markers.h"

#include "core/math_constants.h"
#include "core/text.h"
#include "core/vector3d.h"
#include "plot/coordinates.h"
#include "plot/plot_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

using platform::ColorRef;
using platform::DC;
using platform::Point;

namespace {

// Glyph outlines in a 0..100 box, baseline at 0: parts "kind:x,y x,y ..." separated by ';'
// (kind 1 polyline, 2 segments in pairs, 3 closed outline). Lower-case letters are the capitals at
// two thirds of the height.
struct GlyphSource {
    char code;
    const char* parts;
};

// GlyphTable turns an entry into a flat list: '!' becomes 33, then 2,2,50,100,50,33 for the
// stroke, then 3,4,42,8,58,8,58,0,42,0 for the dot, then -1. Space and the lower-case letters have
// no entry here because GlyphTable adds them itself.
constexpr GlyphSource kGlyphSources[] = {
    {'!', "2:50,100 50,33;3:42,8 58,8 58,0 42,0"},
    {'"', "2:33,100 33,75 66,100 66,75"},
    {'#', "2:33,0 33,100 66,0 66,100 0,33 100,33 0,66 100,66"},
    {'$', "1:100,83 75,91 25,91 0,75 0,58 25,50 75,50 100,41 100,16 75,8 25,8 0,16;2:50,100 50,0"},
    {'%', "2:0,0 100,100;3:0,100 25,100 25,75 0,75;3:75,25 100,25 100,0 75,0"},
    {'&', "1:100,0 0,75 25,100 50,75 0,25 25,0 75,0 100,33"},
    {'\'', "2:50,100 50,75"},
    {'(', "1:66,100 33,66 33,33 66,0"},
    {')', "1:33,100 66,66 66,33 33,0"},
    {'*', "2:50,83 50,16 16,66 83,33 16,33 83,66"},
    {'+', "2:50,83 50,16 16,50 83,50"},
    {',', "1:50,16 50,8 37,0"},
    {'-', "1:16,50 83,50"},
    {'.', "3:37,16 62,16 62,0 37,0"},
    {'/', "1:0,0 100,100"},
    {'0', "3:25,100 75,100 100,83 100,16 75,0 25,0 0,16 0,83 25,100;1:87,91 12,8"},
    {'1', "1:25,83 50,100 50,0"},
    {'2', "1:0,83 25,100 75,100 100,83 100,58 0,0 100,0"},
    {'3', "1:0,100 100,100 50,58 87,50 100,25 75,0 25,0 0,16"},
    {'4', "1:75,0 75,100 0,33 100,33"},
    {'5', "1:100,100 0,100 0,58 75,58 100,41 100,16 75,0 0,0"},
    {'6', "1:100,100 25,100 0,75 0,16 25,0 75,0 100,16 100,41 75,58 0,58"},
    {'7', "1:0,100 100,100 33,0"},
    {'8',
     "1:25,58 0,75 0,91 25,100 75,100 100,91 100,75 75,58 25,58 0,41 0,16 25,0 75,0 100,16 100,41 75,58"},
    {'9', "1:100,41 25,41 0,58 0,83 25,100 75,100 100,83 100,16 75,0 0,0"},
    {':', "3:37,75 62,75 62,58 37,58;3:37,16 62,16 62,0 37,0"},
    {';', "3:37,75 62,75 62,58 37,58;1:50,16 50,8 37,0"},
    {'<', "1:100,100 0,50 100,0"},
    {'=', "2:0,66 100,66 0,33 100,33"},
    {'>', "1:0,100 100,50 0,0"},
    {'?', "1:0,83 25,100 75,100 100,83 100,66 50,41 50,25;3:42,8 58,8 58,0 42,0"},
    {'@', "1:75,33 75,66 25,66 25,33 100,33 100,83 75,100 25,100 0,83 0,16 25,0 100,0"},
    {'A', "1:0,0 50,100 100,0;1:25,50 75,50"},
    {'B', "1:0,0 0,100 75,100 100,83 100,66 75,50 0,50;1:75,50 100,33 100,16 75,0 0,0"},
    {'C', "1:100,83 75,100 25,100 0,83 0,16 25,0 75,0 100,16"},
    {'D', "3:0,0 0,100 66,100 100,75 100,25 66,0"},
    {'E', "1:100,100 0,100 0,0 100,0;1:0,50 75,50"},
    {'F', "1:100,100 0,100 0,0;1:0,50 75,50"},
    {'G', "1:100,83 75,100 25,100 0,83 0,16 25,0 75,0 100,16 100,50 50,50"},
    {'H', "2:0,0 0,100 100,0 100,100 0,50 100,50"},
    {'I', "2:50,0 50,100 25,100 75,100 25,0 75,0"},
    {'J', "1:100,100 100,16 75,0 25,0 0,16"},
    {'K', "2:0,0 0,100 100,100 0,41 25,58 100,0"},
    {'L', "1:0,100 0,0 100,0"},
    {'M', "1:0,0 0,100 50,50 100,100 100,0"},
    {'N', "1:0,0 0,100 100,0 100,100"},
    {'O', "3:25,100 75,100 100,83 100,16 75,0 25,0 0,16 0,83"},
    {'P', "1:0,0 0,100 75,100 100,83 100,58 75,41 0,41"},
    {'Q', "3:25,100 75,100 100,83 100,16 75,0 25,0 0,16 0,83;1:58,25 100,0"},
    {'R', "1:0,0 0,100 75,100 100,83 100,58 75,41 0,41;1:50,41 100,0"},
    {'S', "1:100,83 75,100 25,100 0,83 0,66 25,50 75,50 100,33 100,16 75,0 25,0 0,16"},
    {'T', "2:0,100 100,100 50,100 50,0"},
    {'U', "1:0,100 0,16 25,0 75,0 100,16 100,100"},
    {'V', "1:0,100 50,0 100,100"},
    {'W', "1:0,100 25,0 50,66 75,0 100,100"},
    {'X', "2:0,0 100,100 0,100 100,0"},
    {'Y', "2:0,100 50,50 100,100 50,50 50,50 50,0"},
    {'Z', "1:0,100 100,100 0,0 100,0"},
    {'[', "1:66,100 33,100 33,0 66,0"},
    {'\\', "1:0,100 100,0"},
    {']', "1:33,100 66,100 66,0 33,0"},
    {'^', "1:16,66 50,100 83,66"},
    {'_', "1:0,0 100,0"},
    {'`', "1:33,100 58,75"},
    {'{', "1:66,100 50,91 50,58 33,50 50,41 50,8 66,0"},
    {'|', "1:50,100 50,0"},
    {'}', "1:33,100 50,91 50,58 66,50 50,41 50,8 33,0"},
    {'~', "1:0,50 25,66 75,33 100,50"},
};

// Appends the parts of one outline string to out as kind, point count and coordinates. Separators
// are stepped over without being looked at, so a new entry must follow the grammar exactly, with
// no space after ':' or ','.
void ParseGlyph(const char* parts, int yPercent, std::vector<int>& out) {
    const char* p = parts;
    while (*p) {
        char* end = nullptr;
        const long kind = std::strtol(p, &end, 10);
        p = end + 1; // ':'
        // The points are collected separately because their count has to be written ahead of them.
        std::vector<int> coords;
        while (*p && *p != ';') {
            const long x = std::strtol(p, &end, 10);
            p = end + 1; // ','
            const long y = std::strtol(p, &end, 10);
            p = end;
            coords.push_back(static_cast<int>(x));
            // Only y is scaled, so a lower-case letter keeps the full width. The integer division
            // drops the fraction: at 66 percent, 100 becomes 66 and 83 becomes 54.
            coords.push_back(static_cast<int>(y * yPercent / 100));
            while (*p == ' ')
                ++p;
        }
        out.push_back(static_cast<int>(kind));
        out.push_back(static_cast<int>(coords.size() / 2));
        out.insert(out.end(), coords.begin(), coords.end());
        // Stepping past ';' puts p on the next kind; at the end of the string the outer loop stops
        // instead.
        if (*p == ';')
            ++p;
    }
}

// The table is built on the first call and shared afterwards. Codes without a glyph keep an empty
// vector.
const std::array<std::vector<int>, 128>& GlyphTable() {
    static const std::array<std::vector<int>, 128> table = [] {
        std::array<std::vector<int>, 128> t;
        // A space has a code and an end mark but no parts.
        t[' '] = {' ', -1};
        for (const GlyphSource& g : kGlyphSources) {
            std::vector<int>& v = t[static_cast<unsigned char>(g.code)];
            // The code takes index 0, which is why DrawStrokeText starts reading at index 1.
            v.push_back(g.code);
            ParseGlyph(g.parts, 100, v);
            // The -1 stands where the next kind would be, and that is how a reader recognises the
            // end.
            v.push_back(-1);
            // Each capital also fills the slot of its lower-case letter, parsed again from the
            // same outline at the smaller height.
            if (g.code >= 'A' && g.code <= 'Z') {
                const char code = ToLowerAscii(g.code);
                std::vector<int>& lower = t[static_cast<unsigned char>(code)];
                lower.push_back(code);
                ParseGlyph(g.parts, 66, lower);
                lower.push_back(-1);
            }
        }
        return t;
    }();
    return table;
}

void Line(DC& dc, double x1, double y1, double x2, double y2) {
    dc.MoveTo(SaturatedTrunc(x1), SaturatedTrunc(y1));
    dc.LineTo(SaturatedTrunc(x2), SaturatedTrunc(y2));
}

} // namespace

// The range check guards the index into the 128 slots. Both possible results are static, so the
// returned reference stays valid after the call.
const std::vector<int>& StrokeFontGlyph(int code) {
    static const std::vector<int> empty;
    if (code < 0 || code > 127)
        return empty;
    return GlyphTable()[static_cast<std::size_t>(code)];
}

void DrawRotatedText(DC& dc, int x, int y, const std::string& text, int /*size*/, float angle, int alignment,
                     ColorRef color) {
    platform::Font font;
    font.height = PlotFontScaled.height;
    font.width = 0;
    // The unit is a tenth of a degree, so 45 degrees gives 450. Orientation takes the same value
    // so that the letters turn together with their base line.
    font.escapement = SaturatedTrunc(angle * 10.0f); // in single precision, as the angle
    font.orientation = font.escapement;
    font.weight = 0;
    font.charSet = 0;
    font.faceName = "Times New Roman";
    platform::ScopedFont scoped(dc, font);
    // The previous alignment and colour are kept and put back after the output, so the caller's
    // settings survive.
    const int oldAlign = dc.SetTextAlign(alignment);
    const ColorRef oldColor = dc.SetTextColor(color);
    dc.TextOut(x, y, text);
    dc.SetTextColor(oldColor);
    dc.SetTextAlign(oldAlign);
}

// The line pitch is 1.2 times the height of a sample word in the current font, so the font must be
// selected before the call. With a height of 400, successive lines lie 480 units apart.
void DrawTextLines(DC& dc, int x, int& y, const std::string& text) {
    const double h = dc.GetTextExtent("Hypo").cy;
    std::string rest = text;
    std::size_t pos;
    while ((pos = rest.find('\n')) != std::string::npos && pos > 0) {
        dc.TextOut(x, y, rest.substr(0, pos));
        rest.erase(0, pos + 1);
        // y grows upwards, so the next line is reached by subtracting.
        y = SaturatedTrunc(y - 1.2 * h);
        // Once y has dropped below -30000 the remaining lines are left out, and the caller gets y
        // as it stands.
        if (y < -30000)
            return;
    }
    // A text that ends in a line break leaves nothing here, so y is not lowered a second time.
    if (!rest.empty()) {
        dc.TextOut(x, y, rest);
        y = SaturatedTrunc(y - 1.2 * h);
    }
}

// The proportions all follow from size: for size 100 the glyph box is 150 high (g) and 96 wide
// (100 * X), and the pen is 15 wide. Letters are drawn one after another while (x0, y0) moves
// along the rotated base line.
void DrawStrokeText(DC& dc, int x, int y, const std::string& text, float size, float angle, int alignment,
                    ColorRef color) {
    const double g = 1.5 * size;
    const double h = 0.8 * g;
    // Small sizes would truncate to a width of 0, so the pen is kept at 1 or more.
    const int penWidth = std::max(1, SaturatedTrunc(g / 10.0));
    platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, penWidth, color});

    const double a = angle * kPi / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    // An estimate of the text length from the number of characters, not a measured width. Four
    // characters at size 100 give u = 576, so right alignment moves the start back by 460.8 and
    // centring by 230.4, whichever letters they are.
    const double u = 1.2 * static_cast<double>(text.size()) * h;
    double x0 = x, y0 = y;
    // The low three bits hold the horizontal part of the alignment.
    const int horizontal = alignment & 7;
    if (horizontal == platform::TextAlign::Right) {
        x0 -= 0.8 * u * ca;
        y0 -= 0.8 * u * sa;
    } else if (horizontal == platform::TextAlign::Center) {
        x0 -= 0.4 * u * ca;
        y0 -= 0.4 * u * sa;
    }
    if (alignment < 8) { // top alignment: the glyph box hangs below the point
        // The start moves one glyph height at right angles to the base line; at angle 0 this is
        // simply y0 - g.
        x0 += g * sa;
        y0 -= g * ca;
    }
    const double X = 0.8 * h / 100.0, Y = g / 100.0;
    // Maps a point of the glyph box to the surface: scale, rotate by the angle, then add the
    // current start. x0 and y0 are captured by reference, so the same function serves each letter
    // as the start moves on.
    auto at = [&](int gx, int gy) {
        return Point{SaturatedTrunc(x0 + gx * X * ca - gy * Y * sa),
                     SaturatedTrunc(y0 + gy * Y * ca + gx * X * sa)};
    };
    // The first character outside 32..126, a line break for instance, ends the text and the rest
    // is not drawn. Reading bytes as unsigned keeps those above 127 from turning negative.
    for (unsigned char ch : text) {
        if (ch < 32 || ch > 126)
            break;
        // Advance of a space in glyph box units. Other characters use their largest x plus a gap
        // of 40: 98 for '!' (58 + 40) and 140 for 'A' (100 + 40).
        int advance = 60;
        if (ch != ' ') {
            const std::vector<int>& glyph = StrokeFontGlyph(ch);
            int largestX = 0;
            // Index 0 is the character code, so the parts begin at 1.
            std::size_t i = 1;
            std::vector<Point> pts;
            while (i + 1 < glyph.size() && glyph[i] != -1) {
                const int kind = glyph[i];
                const int n = glyph[i + 1];
                i += 2;
                pts.clear();
                for (int k = 0; k < n && i + 1 < glyph.size(); ++k, i += 2) {
                    largestX = std::max(largestX, glyph[i]);
                    pts.push_back(at(glyph[i], glyph[i + 1]));
                }
                if (kind == 1) {
                    dc.Polyline(pts.data(), static_cast<int>(pts.size()));
                } else if (kind == 2) {
                    // Points are taken two at a time, and the pen is lifted between pairs.
                    for (std::size_t k = 0; k + 1 < pts.size(); k += 2)
                        dc.Polyline(&pts[k], 2);
                } else if (!pts.empty()) {
                    // Repeating the first point closes the outline, which stays unfilled because
                    // it is drawn as a polyline.
                    pts.push_back(pts.front());
                    dc.Polyline(pts.data(), static_cast<int>(pts.size()));
                }
            }
            advance = largestX + 40;
        }
        x0 += advance * X * ca;
        y0 += advance * X * sa;
    }
}

// Pen and brush get the same colour, so the caller's pen does not show as a border.
void FillPolygonSolid(DC& dc, const Point* points, int count, ColorRef color) {
    if (points == nullptr || count < 3)
        return;
    platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 1, color});
    platform::ScopedBrush brush(dc, platform::Brush::SolidBrush(color));
    dc.Polygon(points, count);
}

// The line is drawn from a copy, and the caller's list changes only in the final clear.
void DrawPointList(DC& dc, std::vector<Point>& points, int penWidth, ColorRef color, bool deleteItems) {
    const std::vector<Point> copy = points;
    platform::DrawLineWith(dc, platform::Pen{platform::PenStyle::Solid, penWidth, color}, copy.data(),
                           static_cast<int>(copy.size()));
    if (deleteItems)
        points.clear();
}

// The last digit of type picks the shape, so 14 draws the same square as 4. The shapes are centred
// on (x, y) and use size as their half extent, with some sides shortened or lengthened by a
// factor.
void DrawMarker(DC& dc, int x, int y, int type, int size) {
    if (type < 0 || size < 10) {
        dc.SetPixel(x, y, platform::kBlack);
        return;
    }
    const double s = size;
    auto P = [&](double px, double py) { return Point{SaturatedTrunc(px), SaturatedTrunc(py)}; };
    switch (type % 10) {
    case 0:
        dc.Ellipse(x - size, y - size, x + size, y + size);
        break;
    case 1:
        // Within this case only type 1 gets the narrow upright diamond; 11, 21 and so on draw an
        // upright cross.
        if (type <= 10) {
            const Point p[] = {P(x + s / 2, y), P(x, y + s), P(x - s / 2, y), P(x, y - s)};
            dc.Polygon(p, 4);
        } else {
            Line(dc, x - s, y, x + s, y);
            Line(dc, x, y - s, x, y + s);
        }
        break;
    case 2: {
        const Point p[] = {P(x + s, y), P(x, y + s / 2), P(x - s, y), P(x, y - s / 2)};
        dc.Polygon(p, 4);
        break;
    }
    case 3: {
        // The apex is at +1.3 s and the base at -0.7 s, which keeps the centroid close to (x, y):
        // for s = 100 it lies about 3 units below.
        const Point p[] = {P(x + s, y - 0.7 * s), P(x, y + 1.3 * s), P(x - s, y - 0.7 * s)};
        dc.Polygon(p, 3);
        break;
    }
    case 4:
        dc.Rectangle(x - size, y - size, x + size, y + size);
        break;
    case 5: {
        const Point p[] = {P(x + s, y), P(x, y + s), P(x - s, y), P(x - 0.6 * s, y - s),
                           P(x + 0.6 * s, y - s)};
        dc.Polygon(p, 5);
        break;
    }
    case 6: {
        // A hexagon with corners left and right; 0.85 approximates half the square root of 3. The
        // first corner is repeated at the end.
        const Point p[] = {P(x + s, y), P(x + s / 2, y - 0.85 * s), P(x - s / 2, y - 0.85 * s),
                           P(x - s, y), P(x - s / 2, y + 0.85 * s), P(x + s / 2, y + 0.85 * s),
                           P(x + s, y)};
        dc.Polygon(p, 7);
        break;
    }
    case 7:
        Line(dc, x - s, y, x + s, y);
        Line(dc, x, y - s, x, y + s);
        break;
    case 8:
        Line(dc, x - s, y - s, x + s, y + s);
        Line(dc, x - s, y + s, x + s, y - s);
        break;
    // Types ending in 9 draw nothing.
    default:
        break;
    }
}

void DrawDiamond(DC& dc, int x, int y, int s) {
    const Point p[] = {{x, y + s}, {x + s, y}, {x, y - s}, {x - s, y}};
    dc.Polygon(p, 4);
}

void DrawStar(DC& dc, int x, int y, int r) {
    // Tips at radius 1 alternate with notches at radius 0.5, listed in order around the outline.
    // With r = 100 around the origin the first tip is (0, 100) and the next notch (29, 40).
    static constexpr double kStar[10][2] = {
        {0, 1},    {0.294, 0.405},   {0.951, 0.309},   {0.476, -0.155}, {0.588, -0.809},
        {0, -0.5}, {-0.588, -0.809}, {-0.476, -0.155}, {-0.951, 0.309}, {-0.294, 0.405}};
    Point p[10];
    for (int i = 0; i < 10; ++i)
        p[i] = Point{SaturatedTrunc(x + r * kStar[i][0]), SaturatedTrunc(y + r * kStar[i][1])};
    dc.Polygon(p, 10);
}

void DrawPentagon(DC& dc, int x, int y, int r) {
    // The corners are the five tips of kStar, so a pentagon and a star of equal r have the same
    // reach.
    static constexpr double kPentagon[5][2] = {
        {0, 1}, {0.951, 0.309}, {0.588, -0.809}, {-0.588, -0.809}, {-0.951, 0.309}};
    Point p[5];
    for (int i = 0; i < 5; ++i)
        p[i] = Point{SaturatedTrunc(x + r * kPentagon[i][0]), SaturatedTrunc(y + r * kPentagon[i][1])};
    dc.Polygon(p, 5);
}

// The symbol set gives the two limits at which the shape changes, and the larger limit is tested
// first. In set 2 a value of 5 draws a star, 4.2 a diamond and 3 a circle. A NaN value fails both
// comparisons and falls to the circle.
void DrawSizedSymbol(DC& dc, int x, int y, float value, float radius, int symbolSet) {
    enum Shape { Circle, Diamond, Pentagon, Star, Nothing };
    const double v = value;
    Shape shape = Circle;
    switch (symbolSet) {
    case -11:
        // Limits lie 0.0001 below whole numbers, so a value that rounding left just short of 5
        // still counts as 5.
        shape = v > 6.9999 ? Pentagon : (v > 4.9999 ? Diamond : Circle);
        break;
    case -2:
        shape = v > 4.9999 ? Pentagon : (v > 3.9999 ? Diamond : Circle);
        break;
    case -33:
        shape = v > 2.9999 ? Pentagon : (v > 1.9999 ? Diamond : Circle);
        break;
    case 1:
        shape = v > 5.9999 ? Star : (v > 3.9999 ? Diamond : Circle);
        break;
    case 2:
        shape = v > 4.9999 ? Star : (v > 3.9999 ? Diamond : Circle);
        break;
    case 3:
        shape = v > 2.9999 ? Star : (v > 1.9999 ? Diamond : Circle);
        break;
    case -4:
    case 4:
        shape = Nothing;
        break;
    default:
        shape = Circle;
        break;
    }
    // The polygon shapes take the truncated radius, while the circle adds the exact one first.
    // With x = 100 and radius 12.7 the diamond spans 88..112 and the circle 87..112.
    const int r = SaturatedTrunc(radius);
    switch (shape) {
    case Circle:
        dc.Ellipse(SaturatedTrunc(x - radius), SaturatedTrunc(y - radius), SaturatedTrunc(x + radius),
                   SaturatedTrunc(y + radius));
        break;
    case Diamond:
        DrawDiamond(dc, x, y, r);
        break;
    case Pentagon:
        DrawPentagon(dc, x, y, r);
        break;
    case Star:
        DrawStar(dc, x, y, r);
        break;
    case Nothing:
        break;
    }
}

void DrawArrow(DC& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
    // This vector points from the tip back to the start, the direction in which the head has to
    // lie.
    const double vx = static_cast<double>(x1) - x2, vy = static_cast<double>(y1) - y2;
    if (std::hypot(vx, vy) < 100.0)
        return;
    // The sides of the head are a quarter of the line's length. For a line from (0, 0) to (400, 0)
    // they end at (303, 25) and (303, -25).
    const double sx = 0.25 * vx, sy = 0.25 * vy;
    const double c = std::cos(15.0 * kPi / 180.0), s = std::sin(15.0 * kPi / 180.0);
    const Point head[] = {
        {x2, y2},
        {SaturatedTrunc(x2 + sx * c + sy * s), SaturatedTrunc(y2 - sx * s + sy * c)}, // +15 degrees
        {SaturatedTrunc(x2 + sx * c - sy * s), SaturatedTrunc(y2 + sx * s + sy * c)}, // -15 degrees
        {x2, y2},
    };
    dc.Polyline(head, 4);
}

void DrawStereoPoint(DC& dc, int x, int y, const QZ_Vector3D& direction, int netRadius, int markerType,
                     int markerSize, const std::string& label) {
    double phi = 0.0, theta = 0.0;
    direction.GetAngles(phi, theta);
    // Half a turn puts the point on the side of the net opposite to its azimuth.
    phi += kPi;
    // Stereographic projection: theta 0 falls on the centre, 60 degrees at 0.577 of the net radius
    // and 90 degrees on the rim. Larger angles land outside the net.
    const double r = netRadius * std::tan(theta / 2.0);
    const int px = SaturatedTrunc(x + r * std::cos(phi)), py = SaturatedTrunc(y + r * std::sin(phi));
    DrawMarker(dc, px, py, markerType, markerSize);
    // The label is offset by 300 units, 3 mm, in both directions.
    dc.TextOut(px + 300, py + 300, label);
}

// Patterns 1 to 8 are laid out in rows from the bottom up, with sizes and spacings proportional to
// scale. A rectangle whose top is not above its bottom gets no rows. Patterns outside 1..9 draw
// nothing.
void FillPattern(DC& dc, const platform::Rect& rect, float scale, int pattern, ColorRef color) {
    // A scale of zero or less would never advance along a row.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return;
    const double k = scale;
    const double left = rect.left, bottom = rect.bottom;
    const double w = static_cast<double>(rect.right) - rect.left;
    const double h = static_cast<double>(rect.top) - rect.bottom;
    platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 1, color});

    if (pattern >= 1 && pattern <= 4) {
        static constexpr double kRadius[] = {50, 40, 25, 6};
        static constexpr double kSpacing[] = {200, 168, 120, 80};
        const double radius = k * kRadius[pattern - 1];
        // At scale 1 pattern 1 has dots 200 apart in rows 116.3 apart. Odd rows are shifted by
        // half a spacing, so their first dot is at 200 instead of 100. A height of 500 gives four
        // rows, since (500 - 116.3) / 116.3 is 3.3.
        const double d = k * kSpacing[pattern - 1];
        const double p = d / 1.72;
        // On a surface that is not printing, dots of radius 20 or less become single pixels:
        // pattern 4 at scale 1 (radius 6), or pattern 3 from scale 0.8 down.
        const bool pixels = !dc.IsPrinting() && radius <= 20.0;
        platform::ScopedBrush brush(dc, platform::Brush::SolidBrush(platform::kBlack));
        for (int g = 0; (h - p) / p > g; ++g) {
            const double y = bottom + p * (g + 0.75);
            for (int j = 0;; ++j) {
                const double x = left + (0.5 * (g % 2) + j + 0.5) * d;
                // The row ends when a dot's right edge would pass that of the rectangle.
                if (!(x <= left + w - radius))
                    break;
                if (pixels)
                    dc.SetPixel(SaturatedTrunc(x), SaturatedTrunc(y), platform::kBlack);
                else
                    dc.Ellipse(SaturatedTrunc(x - radius), SaturatedTrunc(y - radius),
                               SaturatedTrunc(x + radius), SaturatedTrunc(y + radius));
            }
        }
        return;
    }
    const double q = 60.0 * k;
    switch (pattern) {
    case 5: {
        // Staggered dashes: at scale 1 each is 120 long, one starts every 207.8 units, and rows
        // are 100 apart.
        const double e = 6.0 * q / std::sqrt(3.0), f = 100.0 * k;
        for (int g = 0; (h - q) / f > g; ++g) {
            const double y = bottom + f * (g + 0.7);
            for (int j = 0;; ++j) {
                const double x = left + (0.5 * (g % 2) + j + 0.1) * e;
                if (!(x <= left + w - q))
                    break;
                Line(dc, x, y, x + 2 * q, y);
            }
        }
        break;
    }
    case 6: {
        const double f = 100.0 * k;
        for (int g = 0; (h - q) / f > g; ++g) {
            const double y = bottom + f * (g + 0.5);
            // Lines are inset by q and 2q in turn, 60 and 120 at scale 1.
            const double inset = q * (g % 2 + 1);
            Line(dc, left + inset, y, left + w - inset, y);
        }
        break;
    }
    case 7: {
        // The spacing equals the width of one chevron, so neighbours meet and a row reads as a
        // continuous zigzag.
        const double e = 2.0 * q, f = 140.0 * k;
        for (int g = 0; (h - q) / f > g; ++g) {
            const double y = bottom + f * (g + 0.6);
            for (int j = 0;; ++j) {
                const double x = left + (j + 1) * e;
                if (!(x <= left + w))
                    break;
                const Point p[] = {{SaturatedTrunc(x - q), SaturatedTrunc(y - 0.6 * q)},
                                   {SaturatedTrunc(x), SaturatedTrunc(y)},
                                   {SaturatedTrunc(x + q), SaturatedTrunc(y - 0.6 * q)}};
                dc.Polyline(p, 3);
            }
        }
        break;
    }
    case 8: {
        // Each figure is a stem upwards with two arms slanting down, and odd rows are shifted by
        // half a spacing.
        const double e = 6.0 * q / std::sqrt(3.0), f = 3.0 * q;
        for (int g = 0; (h - q) / f > g; ++g) {
            const double y = bottom + f * (g + 0.4);
            for (int j = 0;; ++j) {
                const double x = left + (0.5 * (g % 2) + j + 0.5) * e;
                if (!(x <= left + w))
                    break;
                const Point p[] = {{SaturatedTrunc(x - q), SaturatedTrunc(y - 0.8 * q)},
                                   {SaturatedTrunc(x), SaturatedTrunc(y)},
                                   {SaturatedTrunc(x + q), SaturatedTrunc(y - 0.8 * q)}};
                dc.Polyline(p, 3);
                Line(dc, x, y, x, y + 0.8 * q);
            }
        }
        break;
    }
    case 9:
        Line(dc, rect.left, rect.bottom, rect.right, rect.top);
        Line(dc, rect.left, rect.top, rect.right, rect.bottom);
        break;
    default:
        break;
    }
}

namespace {
// The pixel as a 32-bit value: blue in the low byte, red in the third.
std::uint32_t Pixel32(const platform::ImageBits& b, int x, int y) {
    const ColorRef c = b.PixelColor(x, y);
    return static_cast<std::uint32_t>(platform::BlueOf(c)) |
           (static_cast<std::uint32_t>(platform::GreenOf(c)) << 8) |
           (static_cast<std::uint32_t>(platform::RedOf(c)) << 16);
}
} // namespace

// Each row is scanned for runs of differing pixels, and each run becomes a rectangle one pixel
// high; runs in adjacent rows are not merged. If columns 0, 1 and 5 of a six pixel row match
// pixelValue, the result is {2, y, 5, y + 1}. An invalid bitmap gives an empty optional, but a
// bitmap that matches throughout gives a region without rectangles.
std::optional<platform::Region> BitmapToRegion(const platform::ImageBits& bitmap, std::uint32_t pixelValue) {
    if (!bitmap.IsValid())
        return std::nullopt;
    platform::Region region;
    region.bounds = platform::Rect{0, 0, bitmap.width, bitmap.height};
    try {
        for (int y = 0; y < bitmap.height; ++y) {
            int x = 0;
            while (x < bitmap.width) {
                // The top byte of pixelValue is masked off because Pixel32 leaves it zero and
                // could never equal it otherwise.
                while (x < bitmap.width && Pixel32(bitmap, x, y) == (pixelValue & 0xffffff))
                    ++x;
                const int start = x;
                while (x < bitmap.width && Pixel32(bitmap, x, y) != (pixelValue & 0xffffff))
                    ++x;
                // A row that ends in matching pixels arrives here with start at the width and adds
                // nothing.
                if (x > start)
                    region.rects.push_back(platform::Rect{start, y, x, y + 1});
            }
        }
    } catch (const std::bad_alloc&) {
        // The rectangles gathered so far are dropped, so a caller never receives half a region.
        return std::nullopt;
    }
    return region;
}

// The colour is compared as a ColorRef, not in the blue-first form that BitmapToRegion expects.
platform::ImageBuffer CreateMaskBitmap(const platform::ImageBits& bitmap, ColorRef color) {
    platform::ImageBuffer mask;
    if (!bitmap.IsValid() || !mask.Allocate(bitmap.width, bitmap.height, 1, true))
        return platform::ImageBuffer{0, 0, 1, 0, true, {}, {}};
    for (int y = 0; y < bitmap.height; ++y) {
        // Rows are stored bottom up: y = 0 goes into the last row of the buffer.
        std::uint8_t* row =
            mask.pixels.data() + static_cast<std::size_t>(bitmap.height - 1 - y) * mask.stride;
        // The leftmost pixel of a byte is its highest bit: x = 10 sets 0x20 in byte 1. Bits are
        // only set here, so the zeros are those already in the buffer.
        for (int x = 0; x < bitmap.width; ++x)
            if (bitmap.PixelColor(x, y) == (color & 0xffffff))
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
    }
    return mask;
}

void DrawBitmapAt(DC& dc, const platform::ImageBits& bitmap, int x, int y) {
    dc.DrawImage(bitmap, x, y, platform::RasterOp::SrcCopy);
}

// Works in two steps: blacken the image where the mask is 1, then cut a black hole in the surface
// where the mask is 0 and OR the two. With an image value of 200 over a surface value of 90, mask
// 0 gives (90 & 0) | 200 = 200 and mask 1 gives (90 & 255) | 0 = 90.
void DrawTransparentBitmap(DC& dc, const platform::ImageBits& image, const platform::ImageBits& mask, int x,
                           int y) {
    if (!image.IsValid() || !mask.IsValid())
        return;
    std::unique_ptr<DC> temp = dc.CreateCompatibleDC(image.width, image.height);
    if (!temp)
        return;
    temp->DrawImage(image, 0, 0, platform::RasterOp::SrcCopy);
    // A monochrome source takes its colours from the target: 1 bits the background colour, 0 bits
    // the text colour. Black and white here erase the image under the 1 bits.
    temp->SetBkColor(platform::kBlack);
    temp->SetTextColor(platform::kWhite);
    temp->DrawImage(mask, 0, 0, platform::RasterOp::SrcAnd);
    platform::ImageBuffer masked;
    if (!temp->GetImage(masked))
        return;

    // The colours are the reverse of those above, so the AND keeps the surface under the 1 bits.
    // The early returns all come before this point, while dc is still unchanged.
    const ColorRef oldBk = dc.SetBkColor(platform::kWhite);
    const ColorRef oldText = dc.SetTextColor(platform::kBlack);
    dc.DrawImage(mask, x, y, platform::RasterOp::SrcAnd);
    dc.DrawImage(masked.Bits(), x, y, platform::RasterOp::SrcPaint);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBk);
}
