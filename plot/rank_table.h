#pragma once
// The colour-rank table: a value range cut into N ranks (8..254 when built from a colour scale),
// each with one colour, either sampled from a QZ_Pal1C scale or read from a rank-palette text file.
// RankTriangle fills a triangle of three point values with the rank colours and draws the iso-lines
// of the rank bounds; it is the cell of the hatch and contour drawings.

#include "platform/dc.h"

#include <string>

class ColorRankTable {
public:
    static constexpr int kMaxBounds = 256;

    // Scale 3, 13 ranks over 100 .. 1200, no-value marker 0.
    ColorRankTable();
    ColorRankTable(int scale, int rankCount, float minimum, float maximum, float noValue);

    // Rank count limited to 8..254; colour i is the scale's colour at bound i, colour N repeats N - 1.
    void Build(int scale, int rankCount, float minimum, float maximum, float noValue);
    // Bound i = minimum + i (maximum - minimum) / N for i = 0..N+1, moved 1e-10 away from zero (a bound
    // of 0 goes down); bound N+1 then raised by 1e20 so that it lies above every value. Colours stay.
    void SetBounds(float minimum, float maximum, float noValue);
    // The colour of the rank the value lies in (below bound 0: colour 0; at or above bound N: colour N).
    platform::ColorRef ColorOf(float value) const;
    // Colour of rank i, i limited to 0..N.
    platform::ColorRef RankColor(int i) const;
    // Bound i for 0 <= i <= N+1, else the no-value marker.
    float Bound(int i) const;
    int RankCount() const { return m_rankCount; }
    int PaletteIndex() const { return m_paletteIndex; }
    // 5 reverses the colours (1); the current index changes nothing (0); any other rebuilds (1).
    int SetPalette(int i);
    void Rebuild(int scale);
    void SetRanks(int rankCount, float minimum, float maximum);
    // Colours 0..N-1 in reverse order, colour N = colour N-1; bounds and palette index unchanged.
    void Reverse();
    // A rank-palette file: first line holding "LRANK_RGB", the title, the no-value marker, then one
    // "bound red green blue" line per entry. 1 on success; 0 (table unchanged) when the file cannot be
    // opened, lacks the marker text or has fewer than two entries.
    int ReadFile(const std::string& path);
    // Writes the table in the layout ReadFile reads (through a temporary file beside the target).
    // 1 on success, 0 when the file cannot be written (an existing file stays as it was).
    int WriteFile(const std::string& path) const;
    // Each colour replaced by the nearest one the surface can show.
    void MatchDeviceColors(platform::DC& dc);
    void SetTitle(const std::string& text) { m_title = text; }
    const std::string& Title() const { return m_title; }

    // The ranks as a bar hanging from its top-left corner (x, y), with a frame, rank lines when
    // lines > 0, bound labels to the right and the title below.
    void DrawBar(platform::DC& dc, int x, int y, int height, int lines, int width) const;

    float Minimum() const { return m_minimum; }
    float Maximum() const { return m_maximum; }
    float NoValue() const { return m_noValue; }
    // Iso-lines are drawn for every bound, except the multiples of k when k >= 2; none when k <= 0.
    int RankLineStep() const { return m_rankLineStep; }
    void SetRankLineStep(int k) { m_rankLineStep = k; }

private:
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    float m_noValue = 0.0f;
    float m_bounds[kMaxBounds] = {};
    int m_red[kMaxBounds] = {};
    int m_green[kMaxBounds] = {};
    int m_blue[kMaxBounds] = {};
    int m_paletteIndex = 0;
    int m_rankCount = 8;
    int m_rankLineStep = 1;
    std::string m_title;
};

class RankTriangle {
public:
    RankTriangle() = default;
    RankTriangle(platform::Point p0, float v0, platform::Point p1, float v1, platform::Point p2, float v2)
        : points{p0, p1, p2}, values{v0, v1, v2} {}

    // Band fill with the rank colours.
    void Fill(platform::DC& dc, const ColorRankTable& table) const { FillBands(dc, table, false); }
    // Black in one piece with the black flag or when a vertex holds the no-value marker.
    void FillBands(platform::DC& dc, const ColorRankTable& table, bool black) const;
    void DrawRankLines(platform::DC& dc, const ColorRankTable& table) const { DrawRankLinesEx(dc, table, 0); }
    // Iso-lines of bounds 1..N-1 that cross the triangle (width 25 at multiples of 5, else 1); nothing
    // when suppress is non-zero.
    void DrawRankLinesEx(platform::DC& dc, const ColorRankTable& table, int suppress) const;
    // Either edge from the first point shorter than sqrt(1e-5), or the two edges nearly parallel.
    bool IsDegenerate() const;
    static bool CrossEdge(platform::Point p, platform::Point q, double a, double b, double level,
                          platform::Point& out);

    void SetPoints(const RankTriangle& other);
    void SetValues(float v0, float v1, float v2);
    // Outline P0, P1, P2, P0 with the current pen.
    void DrawOutline(platform::DC& dc) const;
    void FillSolid(platform::DC& dc, platform::ColorRef color) const;

    platform::Point points[3];
    float values[3] = {0.0f, 0.0f, 0.0f};
};

// A cell of four corner values v[0] (x, y), v[1] (x + width, y), v[2] (x + width, y + height),
// v[3] (x, y + height) as two triangles; flags bit 2 fills them, bit 1 draws their rank lines.
void DrawRankCell(platform::DC& dc, int x, int y, int width, int height, const float v[4],
                  const ColorRankTable& table, int flags);
