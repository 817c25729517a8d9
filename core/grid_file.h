#pragma once
// Grid and volume files of 16-bit samples behind the 28-byte volume header (core/grid_header.h):
// samples x fastest, then y, then z. Each value v is stored as the low 16 bits of trunc(scale x v).
// Files are written through a temporary file renamed over the path, so a failed write keeps an
// old file of that name.

#include <cstdint>
#include <string>

// Counts outside 0 .. 32767 do not fit the header and are refused (0, nothing written).
// grid: ny rows of nx values. 1 when written, 0 when refused or the file cannot be written.
int WriteGridFile(const std::string& path, double** grid, int nx, int ny, float scale);
// volume[z][y][x].
int WriteVolumeFile(const std::string& path, double*** volume, int nx, int ny, int nz, float scale);
// nx x ny x nz samples already in file order.
int WriteVolumeShorts(const std::string& path, const std::int16_t* samples, int nx, int ny, int nz);

// The stored sample of a value: the low 16 bits of trunc(scale x value); not-a-number gives 0.
std::int16_t ScaledSample(double value, float scale);
