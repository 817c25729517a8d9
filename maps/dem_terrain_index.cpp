// Terrain indices of an elevation grid: positive and negative topographic openness over eight
// directions within a search radius, their mean, slope and aspect.

#include "maps/dem.h"

#include <algorithm>
#include <cmath>
#include <vector>

void QZ_Dem::HorizonAngles(const float* h, const float* d, int n, float* phi, float* psi) {
    float highest = -90.0f;
    float lowest = 90.0f;
    for (int i = 1; i < n; ++i) {
        const float t = (h[i] - h[0]) / d[i];
        highest = std::max(highest, t);
        lowest = std::min(lowest, t);
    }
    *phi = static_cast<float>(90.0 - std::atan(highest) * 57.29577951308232);
    *psi = static_cast<float>(std::atan(lowest) * 57.29577951308232 + 90.0);
}

void QZ_Dem::TerrainIndices(TerrainIndexGrids* result, float radius, float f) {
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    if (nx == 0 || !rows_ || !result)
        return;
    const float b = (header_.Px1 - header_.Px0) / nx;
    // The profile holds the cell itself at least; no profile is longer than the grid.
    const double cells = static_cast<double>(radius) / b;
    const int n =
        cells >= 1.0 ? static_cast<int>(std::min(cells, static_cast<double>(std::max(nx, ny)) + 1.0)) : 1;
    const float e = b / f;
    std::vector<float> straight(n);
    std::vector<float> diagonal(n);
    for (int i = 0; i < n; ++i) {
        straight[i] = i * e;
        diagonal[i] = static_cast<float>(i * e * std::sqrt(2.0));
    }
    float** const z = rows_.get();
    const float twoCells = 2.0f * b;

#pragma omp parallel for schedule(static)
    for (int s = 1; s < ny - 1; ++s) {
        std::vector<float> profile(n);
        for (int c = 1; c < nx - 1; ++c) {
            if (!(z[s][c] > -29000.0f))
                continue;
            float phiSum = 0.0f;
            float psiSum = 0.0f;
            int taken = 0;
            // The profile along (dr, dc) when its n cells lie in the grid.
            auto take = [&](bool fits, int dr, int dc, const std::vector<float>& d) {
                if (!fits)
                    return;
                for (int i = 0; i < n; ++i)
                    profile[i] = z[s + i * dr][c + i * dc];
                float phi;
                float psi;
                HorizonAngles(profile.data(), d.data(), n, &phi, &psi);
                phiSum += phi;
                psiSum += psi;
                ++taken;
            };
            const bool north = s < ny - n;
            const bool south = s > n - 2;
            const bool east = c < nx - n;
            const bool west = c > n - 2;
            take(north, 1, 0, straight);
            take(east && north, 1, 1, diagonal);
            take(east, 0, 1, straight);
            take(east && south, -1, 1, diagonal);
            take(south, -1, 0, straight);
            take(west && south, -1, -1, diagonal);
            take(west, 0, -1, straight);
            take(west && north, 1, -1, diagonal);
            // The mean over the directions that fit: a cell near the border is as open as its
            // profiles say, not darker for the ones it lacks.
            const float positive = taken > 0 ? phiSum / taken : 0.0f;
            const float negative = taken > 0 ? psiSum / taken : 0.0f;
            result->positiveOpenness[c][s] = positive;
            result->negativeOpenness[c][s] = negative;
            result->meanOpenness[c][s] = (positive + negative) / 2.0f;
            const float gx = (z[s][c + 1] - z[s][c - 1]) / twoCells;
            const float gy = (z[s + 1][c] - z[s - 1][c]) / twoCells;
            result->slope[c][s] =
                static_cast<float>(std::atan(std::sqrt(gx * gx + gy * gy)) * 57.29577951308232);
            result->aspect[c][s] = static_cast<float>(std::atan2(gy, gx) * 57.29577951308232);
        }
    }
}
