#pragma once
// TIFF files through libtiff. Results are kit codes (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

struct TiffFileInfo {
    int width = 0, length = 0, bitsPerSample = 0, samplesPerPixel = 0;
    unsigned compression = 0;
    int byteOrder = 0, photometric = 0, planarConfig = 0, kitBits = 0, pages = 0;
};
int ReadTiffInfo(const std::string& path, TiffFileInfo& info);
int LoadTiff(const std::string& path, ImageDesc& image);
// compression: 1 none, 2 PackBits, 3 LZW, 4 Deflate.
int SaveTiff(const std::string& path, const ImageDesc& image, int compression);
