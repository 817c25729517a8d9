#pragma once
// The drawing kit's text, markers and shapes: rotated and multi-line text, text in a built-in stroke
// font, point markers and filled symbols, arrows, fill patterns, a direction on a stereographic net,
// and the bitmap helpers for masks, regions and transparent transfers. All draw in the surface's
// logical units (0.01 mm, y up in the plot views) with its current pen, brush, font and alignment
// unless they say otherwise; what they select they restore.

#include "platform/dc.h"

#include <optional>
#include <string>
#include <vector>

class QZ_Vector3D;

// Text at an angle (degrees) in "Times New Roman" of the height of PlotFontScaled. size is not used.
void DrawRotatedText(platform::DC& dc, int x, int y, const std::string& text, int size, float angle,
                     int alignment, platform::ColorRef color);

// Lines of text separated by "\n", downwards from (x, y); y comes back below the last line drawn.
void DrawTextLines(platform::DC& dc, int x, int& y, const std::string& text);

// Text in the stroke font; size is the character size in logical units, angle in degrees.
void DrawStrokeText(platform::DC& dc, int x, int y, const std::string& text, float size, float angle,
                    int alignment, platform::ColorRef color);

// The glyph of a character code: code, then parts {kind, n, n points}, then -1; an empty vector for codes
// outside 0..127 and for the unprintable ones. Kind 1 polyline, 2 separate segments, other closed outline.
const std::vector<int>& StrokeFontGlyph(int code);

// Polygon filled and outlined in one colour; nothing for fewer than 3 points.
void FillPolygonSolid(platform::DC& dc, const platform::Point* points, int count, platform::ColorRef color);

// Polyline through the points with a solid pen; with deleteItems the list is emptied afterwards.
void DrawPointList(platform::DC& dc, std::vector<platform::Point>& points, int penWidth,
                   platform::ColorRef color, bool deleteItems);

// Point marker of type t (by t mod 10) and size s; a black pixel for t < 0 or s < 10.
void DrawMarker(platform::DC& dc, int x, int y, int type, int size);
void DrawDiamond(platform::DC& dc, int x, int y, int s);
void DrawStar(platform::DC& dc, int x, int y, int r);
void DrawPentagon(platform::DC& dc, int x, int y, int r);
// Circle, diamond, pentagon or star by value and symbol set.
void DrawSizedSymbol(platform::DC& dc, int x, int y, float value, float radius, int symbolSet);
// Line with an arrow head at (x2, y2); lines shorter than 100 get no head.
void DrawArrow(platform::DC& dc, int x1, int y1, int x2, int y2);
// A direction (unit vector) on a stereographic net of radius netRadius centred at (x, y), with a label.
void DrawStereoPoint(platform::DC& dc, int x, int y, const QZ_Vector3D& direction, int netRadius,
                     int markerType, int markerSize, const std::string& label);
// Pattern 1..9 in the rectangle (bottom and top as given, any order of left/right); scale above 0.
void FillPattern(platform::DC& dc, const platform::Rect& rect, float scale, int pattern,
                 platform::ColorRef color);

// Every run of pixels whose 32-bit value (blue in the low byte, red in the third) differs from
// pixelValue, as rectangles in pixel coordinates (rows from the top). Empty optional when memory is short.
std::optional<platform::Region> BitmapToRegion(const platform::ImageBits& bitmap, std::uint32_t pixelValue);
// A monochrome bitmap of the same size: 1 where the pixel has the colour, 0 elsewhere. Width 0 on failure.
platform::ImageBuffer CreateMaskBitmap(const platform::ImageBits& bitmap, platform::ColorRef color);
// The whole bitmap at logical (x, y), one pixel per device pixel.
void DrawBitmapAt(platform::DC& dc, const platform::ImageBits& bitmap, int x, int y);
// The image where the mask is 0; where the mask is 1 the surface stays as it was.
void DrawTransparentBitmap(platform::DC& dc, const platform::ImageBits& image,
                           const platform::ImageBits& mask, int x, int y);
