#pragma once
// A series drawing itself: the curve of a QZ_Var1D (and of its second display array) in a box with
// optional axes, and one series against another. Logical units of 0.01 mm, y up.
//
// These are the series' drawing operations, written beside the plot kit: DrawSeries and DrawXY of a
// QZ_Var1D.

#include "platform/dc.h"

class QZ_Var1D;

// The series as a curve in the box (x, y, width, height): y from .. y to over the height (the range
// when y from >= y to); flag bits 0..3 add axes below, left, right, above. The three ints are not read.
void DrawSeries(const QZ_Var1D& series, platform::DC& dc, int x, int y, int width, int height, float yFrom,
                float yTo, int unused1, int unused2, int unused3, platform::ColorRef color, int flags,
                const char* xTitle);
// The series along the width against other along the height of the box whose top edge is y; nothing
// when the counts differ.
void DrawXY(const QZ_Var1D& series, platform::DC& dc, int x, int y, int width, int height,
            const QZ_Var1D& other, platform::ColorRef color, int flags);
