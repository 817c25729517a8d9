#pragma once
// What the grid rendering, spectra, sampling and terrain-index tests share: grids built from a
// formula, their cells as raw floats or an ESRI ASCII grid for the outside tools, and the reference
// script (tests/tools/grid_index_reference.py) run with Debian's python3.

#include "dem_test_support.h"
#include "maps/dem.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace gridref {

inline const std::string kScript = std::string(KELMU_TEST_DATA) + "/../tools/grid_index_reference.py";

// nx x ny cells over the box, cell (r, c) = value(r, c); Zmin and Zmax from the valid cells.
inline void MakeGrid(QZ_Dem& dem, int nx, int ny, float west, float east, float south, float north,
                     const std::function<float(int, int)>& value) {
    DemHeader h = demtest::NativeHeader(nx, ny, west, east, south, north);
    ASSERT_EQ(dem.Create(&h), 1);
    float lo = 1e30f, hi = -1e30f;
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c) {
            const float v = value(r, c);
            dem.GetRows()[r][c] = v;
            if (v > -29000.0f) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    dem.GetHeader()->Zmin = lo;
    dem.GetHeader()->Zmax = hi;
}

// The cells as little-endian float32, row 0 first.
inline std::string WriteRaw(QZ_Dem& dem, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (int r = 0; r < dem.GetYdim(); ++r)
        out.write(reinterpret_cast<const char*>(dem.GetRows()[r]), sizeof(float) * dem.GetXdim());
    return path;
}

// An ESRI ASCII grid of the cells (north row first) with square cells of the given size.
inline std::string WriteAsc(QZ_Dem& dem, const std::string& path, double west, double south, double cell) {
    std::ofstream out(path);
    out.precision(9);
    out << "ncols " << dem.GetXdim() << "\nnrows " << dem.GetYdim() << "\nxllcorner " << west
        << "\nyllcorner " << south << "\ncellsize " << cell << "\n";
    for (int r = dem.GetYdim() - 1; r >= 0; --r) {
        for (int c = 0; c < dem.GetXdim(); ++c)
            out << dem.GetRows()[r][c] << (c + 1 < dem.GetXdim() ? " " : "\n");
    }
    return path;
}

// The script's standard output; the test fails when it does not run cleanly.
inline std::string Reference(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/python3", kScript});
    std::string out, err;
    const int status = kelmu_test::RunProgram(args, &out, &err);
    EXPECT_EQ(status, 0) << args[2] << ": " << err;
    return out;
}

inline std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream s(text);
    std::string word;
    while (s >> word)
        v.push_back(std::strtod(word.c_str(), nullptr));
    return v;
}

inline std::string Str(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

} // namespace gridref
