#pragma once
// PCX (ZSoft) files, version 5, written here from the published format. Results are kit codes
// (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

struct PcxFileInfo {
    int width = 0, length = 0, planes = 0, bitsPerPixel = 0, version = 0, bytesPerLine = 0;
    int paletteInterp = 0, kitBits = 0;
};
int ReadPcxInfo(const std::string& path, PcxFileInfo& info);
int LoadPcx(const std::string& path, ImageDesc& image);
int SavePcx(const std::string& path, const ImageDesc& image);
