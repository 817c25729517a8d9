#pragma once
// GIF files through giflib. Results are kit codes (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

struct GifFileInfo {
    int width = 0, length = 0, bitsPerPixel = 0;
    unsigned codeSize = 0;
    int interlace = 0, version = 0, transparentColor = -1, kitBits = 0;
};
int ReadGifInfo(const std::string& path, GifFileInfo& info);
int LoadGif(const std::string& path, ImageDesc& image);
// mode 9: 8-bit colour table, not interlaced; transparent: colour index, -1 for none.
int SaveGif(const std::string& path, const ImageDesc& image, int mode, int transparent);
