/*
 * Writes grids and volumes held as doubles or shorts in one file form. The three public writers
 * differ in how they fetch a sample: each passes a callback to WriteVolume, which checks the
 * counts, stores the header and pulls the samples in file order. A short write makes the inner
 * function return 0 to SaveThroughTemporary.
 */
#include "core/grid_file.h"

#include "core/byte_order.h"
#include "core/grid_header.h"
#include "core/numeric_var.h"
#include "core/save_file.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

bool CountFits(int n) {
    return n >= 0 && n <= 32767;
}

// Header, then the samples row by row (nx per row, ny x nz rows), one row buffered at a time.
int WriteVolume(const std::string& path, int nx, int ny, int nz,
                const std::function<std::int16_t(int x, int y, int z)>& sample) {
    if (!CountFits(nx) || !CountFits(ny) || !CountFits(nz))
        return 0;
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        unsigned char header[kVolumeHeaderSize];
        VolumeFileHeader h;
        h.nx = static_cast<std::int16_t>(nx);
        h.ny = static_cast<std::int16_t>(ny);
        h.nz = static_cast<std::int16_t>(nz);
        StoreVolumeHeader(h, header);
        if (std::fwrite(header, 1, kVolumeHeaderSize, f) != static_cast<std::size_t>(kVolumeHeaderSize))
            return 0;
        std::vector<unsigned char> row(static_cast<std::size_t>(nx) * 2);
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y) {
                for (int x = 0; x < nx; ++x)
                    StoreLE16(row.data() + 2 * x, static_cast<std::uint16_t>(sample(x, y, z)));
                // With nx = 0 the row is empty and fwrite returns 0, which equals the row size, so
                // the file is a bare header.
                if (std::fwrite(row.data(), 1, row.size(), f) != row.size())
                    return 0;
            }
        return 1;
    });
}

} // namespace

std::int16_t ScaledSample(double value, float scale) {
    const double t = std::trunc(static_cast<double>(scale) * value);
    if (!std::isfinite(t))
        return 0;
    // The low 16 bits of the integer, exactly, for any magnitude.
    double r = std::fmod(t, 65536.0);
    // fmod keeps the sign of t, so a negative remainder is moved up into 0 .. 65535 before the
    // unsigned casts: -3 becomes 65533, which reads back as -3, while 40000 is stored as -25536.
    if (r < 0)
        r += 65536.0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(r)));
}

int WriteGridFile(const std::string& path, double** grid, int nx, int ny, float scale) {
    // A null grid passes when a count is zero, since no sample is then fetched.
    if (!grid && nx > 0 && ny > 0)
        return 0;
    return WriteVolume(path, nx, ny, 1, [&](int x, int y, int) { return ScaledSample(grid[y][x], scale); });
}

int WriteVolumeFile(const std::string& path, double*** volume, int nx, int ny, int nz, float scale) {
    if (!volume && nx > 0 && ny > 0 && nz > 0)
        return 0;
    return WriteVolume(path, nx, ny, nz,
                       [&](int x, int y, int z) { return ScaledSample(volume[z][y][x], scale); });
}

int WriteVolumeShorts(const std::string& path, const std::int16_t* samples, int nx, int ny, int nz) {
    if (!samples && nx > 0 && ny > 0 && nz > 0)
        return 0;
    return WriteVolume(path, nx, ny, nz, [&](int x, int y, int z) {
        // Computed in size_t, because counts near 32767 give an index far beyond int.
        const std::size_t i = (static_cast<std::size_t>(z) * ny + y) * nx + x;
        return samples[i];
    });
}
