#pragma once
// EPS pictures (save only). Results are kit codes (plot/image_kit.h).

#include "plot/image_kit.h"

#include <string>

int SaveEps(const std::string& path, const ImageDesc& image);
