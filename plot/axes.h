#pragma once
// The drawing kit's number labels, axes and plot frames. Coordinates are the surface's logical units
// (0.01 mm, y up in the plot views); tick lengths and label offsets are in these units. Each routine
// makes its own pens and restores the surface's pen, text alignment and (where it sets it) text
// colour; where it sets the background colour it leaves it white. Labels use the current font.
//
// Titles may be null: a null title draws the ticks of a linear axis without labels.

#include "platform/dc.h"

#include "core/number_text.h"

#include <ctime>
#include <string>

// ---- Number texts (the drawing routines return the extent of what they drew) ----

// The value through a printf format for one double (or float) argument, tidied.
std::string FormatNumberText(const char* format, double value);
// "%d" up to 9999 in magnitude, else "%.4g"; tidied.
std::string FormatIntegerText(double value);
// The automatic label of a value: whole numbers as integers, else a format chosen by magnitude.
std::string FormatNumberAutoText(double value);

platform::Size DrawNumberText(platform::DC& dc, int x, int y, const std::string& text);
platform::Size DrawNumberFormat(platform::DC& dc, int x, int y, const char* format, double value);
platform::Size DrawNumberFormatF(platform::DC& dc, int x, int y, const char* format, float value);
platform::Size DrawInteger(platform::DC& dc, int x, int y, int value);
platform::Size DrawNumberAuto(platform::DC& dc, int x, int y, double value);
platform::Size DrawNumber(platform::DC& dc, int x, int y, double value);
// Under the given text alignment; the previous alignment is restored.
platform::Size DrawNumberAligned(platform::DC& dc, int x, int y, double value, int alignment);
platform::Size DrawIntegerAligned(platform::DC& dc, int x, int y, int value, int alignment);

// The printf format for labels of ticks (max - min) / count apart.
std::string ChooseTickFormat(double min, double max, int count);

// The interval count a linear axis draws for a requested count (0 means 10): whole spans of 360, 12
// and 24 get 12 intervals, 90 gets 9, 3 gets 6, and 4 .. 14 one per unit; the sign of the request
// (negative: no labels) is kept.
int AxisTickCount(int count, double min, double max);
// The offset a linear axis subtracts from its labels (and shows at its start): min when the values
// are far from zero compared with their span, else 0.
double AxisLabelOffset(double min, double max);

// ---- Linear axes; side > 0 puts labels and title above (X) or left (Y) ----
void DrawAxisX(platform::DC& dc, int x, int y, int length, int side, double min, double max, int count,
               const char* title, platform::ColorRef textColor);
void DrawAxisY(platform::DC& dc, int x, int y, int length, int side, double min, double max, int count,
               const char* title, platform::ColorRef titleColor);
// Along the direction angle (degrees); nothing when min >= max.
void DrawAxisAngled(platform::DC& dc, int x, int y, int length, float angle, int side, double min, double max,
                    int count, const char* title);

// ---- Logarithmic axes over whole decades 10^lo .. 10^hi (hi < lo runs backwards) ----
void DrawLogAxisX(platform::DC& dc, int x, int y, int length, int side, int lo, int hi, const char* title);
// The same with labels and title in the given colour (restored afterwards).
void DrawLogAxisX(platform::DC& dc, int x, int y, int length, int side, int lo, int hi, const char* title,
                  platform::ColorRef textColor);
void DrawLogAxisY(platform::DC& dc, int x, int y, int length, int side, int lo, int hi, const char* title,
                  platform::ColorRef titleColor);
// Nothing unless lo < hi.
void DrawLogAxisAngled(platform::DC& dc, int x, int y, int length, float angle, int side, int lo, int hi,
                       const char* title);

// ---- Frames; (x, y) is the lower left corner ----
void DrawLogLogFrame(platform::DC& dc, int x, int y, int width, int height, int xLo, int xHi, int yLo,
                     int yHi, const char* xTitle, const char* yTitle);
void DrawSemiLogFrame(platform::DC& dc, int x, int y, int width, int height, float xMin, float xMax, int yLo,
                      int yHi, const char* xTitle, const char* yTitle);
// Outline with the current brush; flag bit 1 draws rows - 1 horizontal grid lines, else bit 2
// columns - 1 vertical ones.
void DrawGridFrame(platform::DC& dc, int x, int y, int width, int height, int columns, int rows, int flags);
// A ruler along the top and left edges from (0, 0), ticks every 100 units.
void DrawRuler(platform::DC& dc, const platform::Rect& rect);

// ---- Time axes ----
// Calendar axis from the Julian day start over span days; labels only when the title's first
// character is a positive character code; a title containing "log" labels 10^(value + exponentOffset).
void DrawDateAxis(platform::DC& dc, int x, int y, int length, float angle, int side, double start,
                  double span, const char* title, int exponentOffset);
// Elapsed-time axis over span seconds; with a start time (may be null) every second tick is labelled
// and a caption of the start (local time) stands at the axis start, followed by caption.
void DrawSecondsAxis(platform::DC& dc, int x, int y, int length, float angle, int side,
                     const std::time_t* start, int subSecond, double span, const char* title,
                     const char* caption);
