#pragma once
// BIF, the kit's own raster. Results are kit codes (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

int LoadBif(const std::string& path, ImageDesc& image);
int SaveBif(const std::string& path, const ImageDesc& image);
