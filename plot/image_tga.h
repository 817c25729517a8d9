#pragma once
// TGA (Truevision) files, written here from the published format. Results are kit codes (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

struct TgaFileInfo {
    int width = 0, length = 0, bitsPerSample = 0, screenOrigin = 0, imageType = 0, kitBits = 0;
};
int ReadTgaInfo(const std::string& path, TgaFileInfo& info);
int LoadTga(const std::string& path, ImageDesc& image);
// variant 0 uncompressed, 1 run-length.
int SaveTga(const std::string& path, const ImageDesc& image, int variant);
