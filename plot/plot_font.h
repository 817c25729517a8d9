#pragma once
// The font description that every plot view shares. PlotFont is what the user chose (reset by each
// new plot view); PlotFontScaled is PlotFont scaled for the device of the drawing under way, written
// before each drawing and read by the drawing kit's rotated text.

#include "platform/dc.h"

inline platform::Font PlotFont;
inline platform::Font PlotFontScaled;

// The description a new plot view starts from, by the width of the primary screen in pixels.
inline platform::Font DefaultPlotFont(int screenWidthPixels) {
    platform::Font f;
    f.height = screenWidthPixels > 2000 ? -12 : (screenWidthPixels <= 1000 ? -8 : -10);
    f.weight = platform::kFontWeightNormal;
    f.charSet = 1;      // default character set
    f.outPrecision = 5; // device precision
    f.faceName = "Times New Roman";
    return f;
}
