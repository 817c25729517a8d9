#pragma once
// PNG files through libpng. Results are kit codes (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

struct PngFileInfo {
    int width = 0, length = 0, imageId = 0, colorType = 0, bitDepth = 0, channels = 0, interlace = 0;
    int kitBits = 0;
};
int ReadPngInfo(const std::string& path, PngFileInfo& info);
int LoadPng(const std::string& path, ImageDesc& image);
int SavePng(const std::string& path, const ImageDesc& image, int filter);
