#pragma once
// BMP files, written here from the published format. Results are kit codes (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

struct BmpFileInfo {
    std::int32_t width = 0, length = 0;
    int planes = 0, bitCount = 0;
    std::uint32_t headerSize = 0, compression = 0, imageSize = 0, colorsUsed = 0, colorsImportant = 0;
};
int ReadBmpInfo(const std::string& path, BmpFileInfo& info);
int LoadBmp(const std::string& path, ImageDesc& image);
// variant 0 uncompressed, 1 run-length (8-bit images; others are written uncompressed).
int SaveBmp(const std::string& path, const ImageDesc& image, int variant);
