/*
 * Maps values to colours through a table in which rank i covers the values from bound i up to
 * bound i + 1. The table is computed from a palette and a value range or read from a text file.
 * The legend bar and the triangles use the same bounds and colours, so legend and plot agree. A
 * triangle is cut into one polygon per rank it touches, its iso-lines join the points where a
 * bound crosses two edges, and a grid cell is drawn as two triangles.
 */
#include "plot/rank_table.h"

#include "core/save_file.h"
#include "plot/coordinates.h"

#include "plot/axes.h"
#include "plot/packed_dib.h"
#include "plot/palette.h"
#include "plot/text_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

using platform::ColorRef;
using platform::DC;
using platform::Point;
using platform::Rect;

namespace {

constexpr int kMinRanks = 8;
// Bounds run to index rankCount + 1, so 254 ranks use 256 entries, and kMaxBounds must not be
// smaller.
constexpr int kMaxRanks = 254;
// Entry lines of a palette file beyond this are ignored.
constexpr int kMaxFileEntries = 255;
// Characters of a palette-file line that are read.
constexpr std::size_t kLineLimit = 99;

// One line, of which only the first characters are kept: a file without line breaks cannot fill
// memory.
bool ReadLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n')
            break;
        // Characters past the limit are still consumed, so the next call starts at the next line.
        if (line.size() < kLineLimit)
            line.push_back(static_cast<char>(c));
    }
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ColorRankTable::ColorRankTable() : ColorRankTable(3, 13, 100.0f, 1200.0f, 0.0f) {}

ColorRankTable::ColorRankTable(int scale, int rankCount, float minimum, float maximum, float noValue) {
    Build(scale, rankCount, minimum, maximum, noValue);
}

// The clamped rank count is stored first because SetBounds divides by it, and the colour loop then
// samples the palette at the new bounds. Asking for 5 ranks gives 8.
void ColorRankTable::Build(int scale, int rankCount, float minimum, float maximum, float noValue) {
    QZ_Pal1C palette;
    palette.SetScale(minimum, maximum, 0.0, 360.0, scale);
    m_rankCount = std::clamp(rankCount, kMinRanks, kMaxRanks);
    SetBounds(minimum, maximum, noValue);
    for (int i = 0; i <= m_rankCount; ++i) {
        unsigned char rgb[3];
        palette.ValueToBytes(m_bounds[i], rgb, 1.0);
        m_red[i] = rgb[0];
        m_green[i] = rgb[1];
        m_blue[i] = rgb[2];
    }
    // Entry n serves values at or above the top bound and repeats the colour of the last real
    // rank.
    const int n = m_rankCount;
    m_red[n] = m_red[n - 1];
    m_green[n] = m_green[n - 1];
    m_blue[n] = m_blue[n - 1];
    m_paletteIndex = scale;
}

void ColorRankTable::SetBounds(float minimum, float maximum, float noValue) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_noValue = noValue;
    const int n = m_rankCount;
    const float step = (maximum - minimum) / static_cast<float>(n);
    for (int i = 0; i <= n + 1; ++i) {
        const float b = static_cast<float>(i) * step + minimum;
        // The nudge matters only next to zero, since a float such as 100 does not change by 1e-10;
        // a bound of exactly 0 becomes -1e-10.
        m_bounds[i] = b > 0.0f ? b + 1e-10f : b - 1e-10f;
    }
    m_bounds[n + 1] += 1e20f;
}

// Stops at the first bound above the value and takes the rank before it, so with bounds 0, 10, 20
// the value 10 gets rank 1. A value below bound 0 gives -1, which RankColor clamps to 0. The
// negated test lets NaN run on to rank n.
ColorRef ColorRankTable::ColorOf(float value) const {
    int j = 0;
    while (j <= m_rankCount && !(m_bounds[j] > value))
        ++j;
    return RankColor(j - 1);
}

ColorRef ColorRankTable::RankColor(int i) const {
    i = std::clamp(i, 0, m_rankCount);
    return platform::Rgb(m_red[i], m_green[i], m_blue[i]);
}

float ColorRankTable::Bound(int i) const {
    if (i < 0 || i > m_rankCount + 1)
        return m_noValue;
    return m_bounds[i];
}

// Returns 1 when the table was changed. 5 reverses the current colours and leaves m_paletteIndex
// alone, so asking for the current palette afterwards returns 0 and keeps the reversal.
int ColorRankTable::SetPalette(int i) {
    if (i == 5) {
        Reverse();
        return 1;
    }
    if (i == m_paletteIndex)
        return 0;
    Rebuild(i);
    return 1;
}

void ColorRankTable::Rebuild(int scale) {
    Build(scale, m_rankCount, m_minimum, m_maximum, m_noValue);
}

void ColorRankTable::SetRanks(int rankCount, float minimum, float maximum) {
    Build(m_paletteIndex, rankCount, minimum, maximum, m_noValue);
}

void ColorRankTable::Reverse() {
    const int n = m_rankCount;
    std::reverse(m_red, m_red + n);
    std::reverse(m_green, m_green + n);
    std::reverse(m_blue, m_blue + n);
    m_red[n] = m_red[n - 1];
    m_green[n] = m_green[n - 1];
    m_blue[n] = m_blue[n - 1];
}

int ColorRankTable::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::string line;
    if (!ReadLine(in, line) || line.find("LRANK_RGB") == std::string::npos)
        return 0;
    std::string title;
    ReadLine(in, title);
    float noValue = m_noValue;
    if (ReadLine(in, line))
        std::sscanf(line.c_str(), "%f", &noValue);

    // Built in copies so that a refused file leaves the table as it was; fields of a line that do
    // not parse keep what the table had.
    float bounds[kMaxBounds];
    int red[kMaxBounds], green[kMaxBounds], blue[kMaxBounds];
    std::copy_n(m_bounds, kMaxBounds, bounds);
    std::copy_n(m_red, kMaxBounds, red);
    std::copy_n(m_green, kMaxBounds, green);
    std::copy_n(m_blue, kMaxBounds, blue);
    int count = 0;
    while (count < kMaxFileEntries && ReadLine(in, line)) {
        std::sscanf(line.c_str(), "%f %d %d %d", &bounds[count], &red[count], &green[count], &blue[count]);
        ++count;
    }
    // A rank needs two bounds.
    if (count < 2)
        return 0;

    // The last line supplies a colour for entry n, but its bound is replaced by top. Lines with
    // bounds 0, 10, 20 give 2 ranks, last = 10 and top = 100.
    const int n = count - 1;
    const float last = bounds[n - 1];
    // The top bound lies a decade above the last one; mirrored for a last bound at or below zero,
    // where ten times the bound would not lie above it.
    float top = last > 0.0f ? 10.0f * last : last + 9.0f * std::fabs(last);
    // For last = 0 the formula above gives 0 again, so the previous gap is used: bounds -5 and 0
    // give top 5. Without a usable gap, top is last + 1.
    if (!(top > last) && n >= 2)
        top = last + std::fabs(last - bounds[n - 2]);
    if (!(top > last))
        top = last + 1.0f;
    bounds[n] = top;
    if (n + 1 < kMaxBounds)
        bounds[n + 1] = top + 1e20f;

    std::copy_n(bounds, kMaxBounds, m_bounds);
    std::copy_n(red, kMaxBounds, m_red);
    std::copy_n(green, kMaxBounds, m_green);
    std::copy_n(blue, kMaxBounds, m_blue);
    m_rankCount = n;
    m_minimum = bounds[0];
    m_maximum = bounds[n - 1];
    m_noValue = noValue;
    m_title = title;
    m_paletteIndex = 4;
    return 1;
}

// Writes m_rankCount + 1 entry lines, from which ReadFile gets the same rank count. Nine digits
// are enough to read a float back exactly.
int ColorRankTable::WriteFile(const std::string& path) const {
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        bool ok = std::fprintf(f, "LRANK_RGB\n%s\n%.9g\n", m_title.c_str(), m_noValue) > 0;
        for (int i = 0; i <= m_rankCount && ok; ++i)
            ok = std::fprintf(f, "%.9g %d %d %d\n", m_bounds[i], m_red[i], m_green[i], m_blue[i]) > 0;
        return ok ? 1 : 0;
    });
}

void ColorRankTable::MatchDeviceColors(DC& dc) {
    for (int i = 0; i <= m_rankCount; ++i) {
        const ColorRef c = dc.GetNearestColor(RankColor(i));
        m_red[i] = platform::RedOf(c);
        m_green[i] = platform::GreenOf(c);
        m_blue[i] = platform::BlueOf(c);
    }
}

// Expects an upward y axis: y is the upper edge, y - height the lower one, and rank 0 lies at the
// bottom. Without a memory surface the frame, lines and labels are still drawn.
void ColorRankTable::DrawBar(DC& dc, int x, int y, int height, int lines, int width) const {
    const int n = m_rankCount;
    const int h = height / n;

    const platform::Size device = dc.LPtoDP(platform::Size{width, height});
    if (device.cx > 0 && device.cy > 0) {
        std::unique_ptr<DC> mem = dc.CreateCompatibleDC(device.cx, device.cy);
        platform::ImageBuffer image;
        if (mem) {
            mem->SetMapMode(platform::MapMode::HiMetric);
            // Strips are stacked downwards from 0: rank n - 1 covers 0 to -h, and rank 0 ends at
            // -n * h.
            for (int i = n - 1; i >= 0; --i) {
                const int top = -(n - i) * h;
                mem->FillSolidRect(Rect{0, top + h, width, top}, RankColor(i));
            }
            if (mem->GetImage(image)) {
                mem.reset();
                const DibHandle dib = BitmapToDib(image);
                const Rect source{0, 0, image.width, image.height};
                DrawDib(dc, Rect{x, y, x + width, y - height}, dib.get(), &source);
            }
        }
    }

    const Point frame[5] = {{x, y}, {x + width, y}, {x + width, y - height}, {x, y - height}, {x, y}};
    dc.Polyline(frame, 5);

    const int k = m_rankLineStep;
    if (k > 0 && lines > 0) {
        // The same rule as the triangle iso-lines: with k >= 2 the bounds that are multiples of k go.
        for (int i = 0; i < n; ++i) {
            const int bound = i + 1;
            if (k >= 2 && bound % k == 0)
                continue;
            const int ly = y - height + (i + 1) * h;
            platform::ScopedPen pen(
                dc, platform::Pen{platform::PenStyle::Solid, i % 5 == 0 ? 25 : 1, platform::kBlack});
            dc.MoveTo(x, ly);
            dc.LineTo(x + width, ly);
        }
    }

    const int previous = dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    dc.SetBkColor(platform::kWhite);
    // A label step that keeps labels 500 apart; a zero rank height leaves only the first label.
    int s = 1;
    // With h = 76 and n = 13, s grows from 1 to 8, where 608 is enough, so bounds 0 and 8 are
    // labelled. The test s <= n ends the loop when h is 0.
    while (static_cast<long long>(s) * h < 500 && s <= n)
        s *= 2;
    const bool integers = (m_maximum - m_minimum) / n >= 1.0f;
    for (int i = 0; i <= n; i += s) {
        const int lx = x + width + 200;
        const int ly = y - height + i * h + 200;
        if (integers)
            DrawInteger(dc, lx, ly, PinnedCoordinate(m_bounds[i]));
        else
            DrawNumber(dc, lx, ly, m_bounds[i]);
    }
    dc.TextOut(x, y - height - 250, m_title);
    dc.SetTextAlign(previous);
}

// ---------------------------------------------------------------------------------------------

bool RankTriangle::IsDegenerate() const {
    const double e1x = points[1].x - points[0].x, e1y = points[1].y - points[0].y;
    const double e2x = points[2].x - points[0].x, e2y = points[2].y - points[0].y;
    const double l1 = e1x * e1x + e1y * e1y;
    const double l2 = e2x * e2x + e2y * e2y;
    if (l1 < 1e-5 || l2 < 1e-5)
        return true;
    // A cosine beyond 0.9999 either way puts the two edges within about 0.8 degrees of one line.
    // The length test must come first, or a zero edge would divide by zero.
    const double cosine = (e1x * e2x + e1y * e2y) / std::sqrt(l1 * l2);
    return std::fabs(cosine) > 0.9999;
}

bool RankTriangle::CrossEdge(Point p, Point q, double a, double b, double level, Point& out) {
    return LevelCrossing(p, q, a, b, level, out);
}

void RankTriangle::FillBands(DC& dc, const ColorRankTable& table, bool black) const {
    if (IsDegenerate())
        return;
    const double v[3] = {values[0], values[1], values[2]};
    const BandTriangle t = OrderBandTriangle(points, v);
    const double vmin = t.value[0];
    const double vmax = std::max(t.value[1], t.value[2]);
    const float marker = table.NoValue();
    // One marker corner is enough to paint the whole triangle black, as no band can be
    // interpolated from it. The marker is matched exactly.
    if (black || values[0] == marker || values[1] == marker || values[2] == marker) {
        FillPolygonSolid(dc, t.point, 3, platform::kBlack);
        return;
    }
    const int n = table.RankCount();
    if (table.Bound(1) >= vmax) {
        FillPolygonSolid(dc, t.point, 3, table.RankColor(0));
        return;
    }
    if (table.Bound(n) < vmin) {
        FillPolygonSolid(dc, t.point, 3, table.RankColor(n));
        return;
    }
    // Corner values 5, 12 and 18 with bounds 0, 10, 20 give two polygons, 5 to 10 in colour 0 and
    // 10 to 18 in colour 1. Rank 2 starts above 18 and ends the loop, which relies on ascending
    // bounds.
    for (int i = 0; i <= n; ++i) {
        const double lower = table.Bound(i);
        const double upper = table.Bound(i + 1);
        if (upper < vmin)
            continue;
        if (lower > vmax)
            break;
        const ColorRef color = table.RankColor(i);
        if (upper > vmax && lower < vmin) {
            FillPolygonSolid(dc, t.point, 3, color);
            return;
        }
        // Rank 0 gets no lower limit, so the part of a triangle below bound 0 still takes its
        // colour.
        const std::vector<Point> polygon = BandPolygon(t, i > 0 ? &lower : nullptr, &upper);
        if (polygon.size() >= 3)
            FillPolygonSolid(dc, polygon.data(), static_cast<int>(polygon.size()), color);
    }
}

void RankTriangle::DrawRankLinesEx(DC& dc, const ColorRankTable& table, int suppress) const {
    const int k = table.RankLineStep();
    const float marker = table.NoValue();
    if (k <= 0 || suppress != 0 || values[0] == marker || values[1] == marker || values[2] == marker ||
        IsDegenerate())
        return;
    const double tmin = std::min({values[0], values[1], values[2]});
    const double tmax = std::max({values[0], values[1], values[2]});
    const int n = table.RankCount();
    int first = -1, last = -1;
    // Finds the inner bounds between the lowest and highest corner value. Values from 12 to 18
    // between the bounds 10 (g = 1) and 20 (g = 2) give first = 2 and last = 1, so no line is
    // drawn.
    for (int g = 1; g <= n - 1; ++g) {
        if (first < 0 && table.Bound(g) >= tmin)
            first = g;
        if (table.Bound(g) <= tmax)
            last = g;
    }
    if (first < 0 || last < 0 || last < first)
        return;
    for (int g = first; g <= last; ++g) {
        // A step of 3 leaves out bounds 3, 6, 9 and draws 1, 2, 4, 5; a step of 1 leaves out none.
        if (k >= 2 && g % k == 0)
            continue;
        const double level = table.Bound(g);
        Point cut[2];
        int found = 0;
        for (int e = 0; e < 3 && found < 2; ++e) {
            const int f = (e + 1) % 3;
            // A miss does not advance found, so its slot is reused; the loop stops at two cuts,
            // which is what the array holds.
            if (CrossEdge(points[e], points[f], values[e], values[f], level, cut[found]))
                ++found;
        }
        if (found == 2) {
            platform::ScopedPen pen(
                dc, platform::Pen{platform::PenStyle::Solid, g % 5 == 0 ? 25 : 1, platform::kBlack});
            dc.MoveTo(cut[0].x, cut[0].y);
            dc.LineTo(cut[1].x, cut[1].y);
        }
    }
}

void RankTriangle::SetPoints(const RankTriangle& other) {
    for (int k = 0; k < 3; ++k)
        points[k] = other.points[k];
}

void RankTriangle::SetValues(float v0, float v1, float v2) {
    values[0] = v0;
    values[1] = v1;
    values[2] = v2;
}

// Polyline does not close the figure, so the first corner is repeated.
void RankTriangle::DrawOutline(DC& dc) const {
    const Point outline[4] = {points[0], points[1], points[2], points[0]};
    dc.Polyline(outline, 4);
}

void RankTriangle::FillSolid(DC& dc, ColorRef color) const {
    FillPolygonSolid(dc, points, 3, color);
}

// The values v run round the cell from (x, y) by way of (x + width, y), and both triangles share
// the diagonal from v[1] to v[3]. In flags, 2 fills and 1 draws lines; with 3 each triangle is
// filled first, so its bands do not cover its own lines.
void DrawRankCell(DC& dc, int x, int y, int width, int height, const float v[4], const ColorRankTable& table,
                  int flags) {
    const RankTriangle cells[2] = {
        RankTriangle(Point{x, y}, v[0], Point{x + width, y}, v[1], Point{x, y + height}, v[3]),
        RankTriangle(Point{x + width, y + height}, v[2], Point{x + width, y}, v[1], Point{x, y + height},
                     v[3]),
    };
    for (const RankTriangle& t : cells) {
        if (flags & 2)
            t.Fill(dc, table);
        if (flags & 1)
            t.DrawRankLines(dc, table);
    }
}
