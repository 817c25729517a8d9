#pragma once
// Drawing one trace into a surface: its samples as a polyline from an origin with x and y scales,
// optionally shaded (variable area of one polarity) or backed by an opaque white band, with the marks
// of its P and S picks, two SAC time marks and the calculated arrival. Coordinates are the surface's
// logical units (0.01 mm, y up in the plot views). Every pen and brush is selected for its drawing
// and the previous one restored.
//
// These are the trace's drawing operations, written beside the trace class: DrawSegment, Draw and
// DrawFitted of a QZ_WaveTrace, DrawAllFitted of a QZ_WaveData.

#include "platform/dc.h"

class QZ_WaveData;
class QZ_WaveTrace;

// Colours of the marks.
constexpr platform::ColorRef kPickPColor = platform::Rgb(0, 0, 255);
constexpr platform::ColorRef kPickSColor = platform::Rgb(255, 0, 0);
constexpr platform::ColorRef kSacT3Color = platform::Rgb(0, 128, 0);
constexpr platform::ColorRef kSacT4Color = platform::Rgb(64, 128, 0);
constexpr platform::ColorRef kCalcArrivalColor = platform::Rgb(255, 0, 0);

// At most about this many points per drawn segment.
constexpr int kMaxSegmentPoints = 10000;
// Drawn samples stay within this distance of the zero line.
constexpr int kSampleDrawLimit = 5000;

// Coordinates computed from sample values, scales and header fields are pinned to +-kCoordinateLimit
// (about 2.7 km of paper), so that the sums of a few of them that the drawing forms cannot overflow.
constexpr int kCoordinateLimit = 1 << 28;
// Truncation toward zero, pinned to +-kCoordinateLimit; NaN gives 0.
int TruncateCoordinate(double v);

// Samples first .. last - 1 (last cut to the trace, every step-th sample when there are more than
// 10000) as a polyline from (x0, y0): sample i at x0 + xScale (i - first), y0 + yScale (x[i] - level);
// the last point goes back to y0. clip >= 1 limits the excursion to +-clip (always to +-5000).
// fill > 0 shades the lobes above the zero line black, fill -1 those below; fill < -1 backs the curve
// with a white band down to y0 + fill that hides what was drawn before. The fill goes under the curve.
// Samples before sample 0 are not drawn. Nothing at all when first >= last.
void DrawSegment(const QZ_WaveTrace& trace, platform::DC& dc, int x0, int y0, int first, int last,
                 float xScale, float yScale, int fill, int penWidth, platform::ColorRef color, int clip,
                 float level = 0.0f);

// DrawSegment with pen width 0, black and no clipping.
void Draw(const QZ_WaveTrace& trace, platform::DC& dc, int x0, int y0, int first, int last, float xScale,
          float yScale, int fill);

// Every sample, scaled so that the larger of MAX and -MIN fills half the height, in a box of width x
// height whose top-left corner is (x0, y0): one black polyline of width 0.
void DrawFitted(const QZ_WaveTrace& trace, platform::DC& dc, int x0, int y0, int width, int height);

// Each trace in list order by DrawFitted in a row of height / trace count, row i at y0 - i x that
// height. Returns the number of traces drawn (0 without traces).
int DrawAllFitted(const QZ_WaveData& data, platform::DC& dc, int x0, int y0, int width, int height);
