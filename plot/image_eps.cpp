// EPS: one page with the picture as hexadecimal samples, one point per pixel.

#include "plot/image_eps.h"

#include "plot/image_format_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using image_io::Bytes;
using image_io::WriteAll;

// Builds the whole EPS page as one string in memory and hands it to WriteAll in a single call, so
// an unallocated image fails before any file is touched. The header sets the box and the scaling,
// the samples follow row by row, and the trailer restores the graphics state. Grey images write
// one byte per pixel and others three, and the operator chosen in the header must match that
// count.
int SaveEps(const std::string& path, const ImageDesc& image) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height();
    const bool grey = (image.imageType & 1) != 0;
    const int components = grey ? 1 : 3;
    std::string text;
    char line[256];
    text += "%!PS-Adobe-3.0 EPSF-3.0\n";
    std::snprintf(line, sizeof line, "%%%%BoundingBox: 0 0 %d %d\n", w, h);
    text += line;
    text += "%%Creator: Kelmu\n%%LanguageLevel: 1\n%%EndComments\n";
    // picstr holds exactly one row: a 100-pixel colour image needs 300 bytes.
    std::snprintf(line, sizeof line, "gsave\n/picstr %d string def\n%d %d scale\n", w * components, w, h);
    text += line;
    // The matrix's negative height flips the picture, because rows are sent top first while
    // PostScript's y axis points up.
    if (grey)
        std::snprintf(line, sizeof line,
                      "%d %d 8 [%d 0 0 -%d 0 %d]\n{currentfile picstr readhexstring pop} image\n", w, h, w, h,
                      h);
    else
        std::snprintf(
            line, sizeof line,
            "%d %d 8 [%d 0 0 -%d 0 %d]\n{currentfile picstr readhexstring pop} false 3 colorimage\n", w, h, w,
            h, h);
    text += line;
    static const char hex[] = "0123456789ABCDEF";
    int column = 0;
    auto putByte = [&](int v) {
        text += hex[(v >> 4) & 15];
        text += hex[v & 15];
        // Breaks after 36 bytes, or 72 digits; readhexstring skips the newlines.
        if (++column == 36) {
            text += '\n';
            column = 0;
        }
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const platform::ColorRef c = GetImagePixel(image, x, y);
            if (grey) {
                putByte(platform::RedOf(c));
            } else {
                putByte(platform::RedOf(c));
                putByte(platform::GreenOf(c));
                putByte(platform::BlueOf(c));
            }
        }
    if (column)
        text += '\n';
    text += "grestore\nshowpage\n%%EOF\n";
    return WriteAll(path, Bytes(text.begin(), text.end()));
}
