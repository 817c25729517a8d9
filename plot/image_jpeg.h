#pragma once
// JPEG files through libjpeg. Results are kit codes (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

struct JpegFileInfo {
    int frameType = -1; // SOF marker number, -1 when unknown
    int width = 0, length = 0, components = 0, precision = 0, kitBits = 0;
    int sampling[4] = {0, 0, 0, 0}; // per component: horizontal factor x 16 + vertical factor
};
int ReadJpegInfo(const std::string& path, JpegFileInfo& info);
int LoadJpeg(const std::string& path, ImageDesc& image);
// subsampling 2: chroma halved in both directions, 1: full chroma.
int SaveJpeg(const std::string& path, const ImageDesc& image, int quality, int subsampling);
