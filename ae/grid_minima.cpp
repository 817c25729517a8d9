/*
 * Finds the lowest points of a regular 2-D or 3-D grid and places the deepest one between the
 * nodes. A scan gathers the cells that no neighbour undercuts into a sorted list of up to ten. The
 * first of them becomes the centre of a neighbourhood three cells wide, whose differences give
 * second derivatives and a small linear system for the offset. Cells lie at i + j * nx + k * nx *
 * ny, and positions and derivatives come back in cell units, so callers apply their own steps. A
 * last routine runs the 3-D search on a synthetic volume.
 */
#include "ae/grid_minima.h"

#include "core/array_alloc.h"
#include "core/grid_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kLargestFloat = 3.4028235e38;
constexpr double kSmallestNormal = 1.1754944e-38;

// The negated less-than makes NaN count as empty, along with values from kEmptyCell up.
bool Empty(double v) {
    return !(v < kEmptyCell);
}

// The ten smallest minima, ascending; equal values keep the order in which they were found.
void Keep(std::vector<std::pair<double, int>>& list, double value, int index) {
    if (list.size() == 10 && value > list.back().first)
        return;
    // upper_bound puts a newcomer behind its equals, so one that ties with the tenth entry is
    // pushed out again. The first found of several equal lowest cells stays in front and is the
    // one refined.
    auto at = std::upper_bound(list.begin(), list.end(), value,
                               [](double v, const std::pair<double, int>& e) { return v < e.first; });
    list.insert(at, {value, index});
    if (list.size() > 10)
        list.pop_back();
}

void Report(const std::vector<std::pair<double, int>>& list, int& count, int minima[10]) {
    count = static_cast<int>(list.size());
    for (int m = 0; m < count; ++m)
        minima[m] = list[m].second;
}

// Solves the symmetric 3 x 3 system by Cramer's rule; zero offset for a singular system.
void Cramer3(const double a[3][3], const double r[3], double d[3]) {
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    // For a diagonal of 6, 4, 2 and r = (-1, 0, 0), D is 48 and the first replaced determinant is
    // -8, so d[0] = -1/6.
    const double D = det(a);
    for (int c = 0; c < 3; ++c) {
        if (D == 0.0 || !std::isfinite(D)) {
            d[c] = 0.0;
            continue;
        }
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = j == c ? r[i] : a[i][j];
        d[c] = det(m) / D;
    }
}

} // namespace

// Neighbours outside the grid are ignored, so border cells can qualify. Equal neighbours do not
// disqualify, which makes each cell of a flat floor a minimum, and a NaN neighbour fails the
// less-than test and has no say.
bool IsLocalMinimum3D(const double* g, int nx, int ny, int nz, int i, int j, int k) {
    const std::int64_t plane = static_cast<std::int64_t>(nx) * ny;
    const double v = g[i + static_cast<std::int64_t>(j) * nx + k * plane];
    if (Empty(v))
        return false;
    for (int dk = -1; dk <= 1; ++dk)
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
                if (!di && !dj && !dk)
                    continue;
                const int a = i + di, b = j + dj, c = k + dk;
                if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz)
                    continue;
                const double w = g[a + static_cast<std::int64_t>(b) * nx + c * plane];
                if (w == kLargestFloat)
                    continue;
                if (w < v)
                    return false;
            }
    return true;
}

bool IsLocalMinimum2D(const double* g, int nx, int ny, int i, int j) {
    const double v = g[i + static_cast<std::int64_t>(j) * nx];
    if (Empty(v))
        return false;
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            if (!di && !dj)
                continue;
            const int a = i + di, b = j + dj;
            if (a < 0 || b < 0 || a >= nx || b >= ny)
                continue;
            const double w = g[a + static_cast<std::int64_t>(b) * nx];
            if (w == kLargestFloat)
                continue;
            if (w < v)
                return false;
        }
    return true;
}

// Returns the interpolated minimum, with the number of missing neighbour reads in code. When g is
// null, a size is not positive or no cell qualifies, it returns -1 with code 1 and leaves refined,
// count and minima untouched. As -1 can also be a real minimum, a count set to 0 beforehand tells
// the cases apart.
double FindGridMinima3D(const double* g, int nx, int ny, int nz, double refined[9], int& code, int& count,
                        int minima[10]) {
    std::vector<std::pair<double, int>> list;
    const std::int64_t plane = static_cast<std::int64_t>(nx) * ny;
    if (g != nullptr && nx > 0 && ny > 0 && nz > 0)
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                for (int k = 0; k < nz; ++k)
                    if (IsLocalMinimum3D(g, nx, ny, nz, i, j, k))
                        Keep(list, g[i + static_cast<std::int64_t>(j) * nx + k * plane],
                             static_cast<int>(i + j * nx + k * plane));
    if (list.empty()) {
        code = 1;
        return -1.0;
    }
    Report(list, count, minima);
    const int best = list[0].second;
    // Undoes the flat index: with nx = 10 and ny = 5, index 123 is i = 3, j = 2, k = 2.
    const int i = static_cast<int>(best % nx), j = static_cast<int>((best / nx) % ny),
              k = static_cast<int>(best / plane);
    const double v = list[0].first;

    // The 3 x 3 x 3 neighbourhood, one sweep per axis through the centre's cross-section.
    double N[3][3][3];
    // Cells that stay unread keep this value, never below the centre. A grid of one plane thus has
    // equal walls on both sides along z, no slope there and a z offset of 0.
    for (auto& a : N)
        for (auto& b : a)
            for (double& c : b)
                c = v + 0.1 * std::fabs(v);
    auto cell = [&](int a, int b, int c, double& out) {
        if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz)
            return false;
        out = g[a + static_cast<std::int64_t>(b) * nx + c * plane];
        return !Empty(out);
    };
    int taken = 0;
    for (int axis = 0; axis < 3; ++axis) {
        // Each of the nine columns along an axis reads its two end cells, 18 per axis and 54 in
        // all. Face cells are read once, edge cells twice and corners three times.
        for (int u = 0; u < 3; ++u)
            for (int w = 0; w < 3; ++w) {
                int p[3];
                p[axis] = 1;
                p[(axis + 1) % 3] = u;
                p[(axis + 2) % 3] = w;
                const int ci = i + p[0] - 1, cj = j + p[1] - 1, ck = k + p[2] - 1;
                if (ci < 0 || cj < 0 || ck < 0 || ci >= nx || cj >= ny || ck >= nz)
                    continue;
                int lo[3] = {ci, cj, ck}, hi[3] = {ci, cj, ck};
                --lo[axis];
                ++hi[axis];
                double below = 0, above = 0;
                const bool hasBelow = cell(lo[0], lo[1], lo[2], below);
                const bool hasAbove = cell(hi[0], hi[1], hi[2], above);
                taken += hasBelow + hasAbove;
                // Mirroring a one-sided column removes the slope across a border: at i = 0, r[0],
                // fxy and fxz all become 0 and the minimum stays on the border.
                if (!hasBelow && hasAbove)
                    below = above;
                if (!hasAbove && hasBelow)
                    above = below;
                int q[3] = {p[0], p[1], p[2]};
                if (hasBelow || hasAbove) {
                    q[axis] = 0;
                    N[q[0]][q[1]][q[2]] = below;
                    q[axis] = 2;
                    N[q[0]][q[1]][q[2]] = above;
                }
            }
    }
    // At i = 0, with the other two axes well inside and no empty cells, the x sweep lacks 9 reads
    // and the y and z sweeps 6 each, so the code is 21.
    code = 54 - taken;

    // An axis with neighbours equal to the centre has a second difference of 0; the floor keeps
    // the diagonal of the system positive.
    double fxx = std::max(N[2][1][1] + N[0][1][1] - 2 * v, kSmallestNormal);
    double fyy = std::max(N[1][2][1] + N[1][0][1] - 2 * v, kSmallestNormal);
    double fzz = std::max(N[1][1][2] + N[1][1][0] - 2 * v, kSmallestNormal);
    const double fxy = (N[2][2][1] + N[0][0][1] - N[0][2][1] - N[2][0][1]) / 4;
    const double fxz = (N[2][1][2] + N[0][1][0] - N[0][1][2] - N[2][1][0]) / 4;
    const double fyz = (N[1][2][2] + N[1][0][0] - N[1][0][2] - N[1][2][0]) / 4;
    const double a[3][3] = {{2 * fxx, fxy, fxz}, {fxy, 2 * fyy, fyz}, {fxz, fyz, 2 * fzz}};
    const double r[3] = {N[2][1][1] - N[0][1][1], N[1][2][1] - N[1][0][1], N[1][1][2] - N[1][1][0]};
    double d[3];
    Cramer3(a, r, d);
    // Along one axis alone, values 3, 1, 2 give fxx = 3 and r = -1, so d = -1/6. The minimum moves
    // a sixth of a cell towards the lower side and value is 1 - 3 / 36 / 2, about 0.958.
    const double value = v - (fxx * d[0] * d[0] + fyy * d[1] * d[1] + fzz * d[2] * d[2] +
                              2 * fxy * d[0] * d[1] + 2 * fxz * d[0] * d[2] + 2 * fyz * d[1] * d[2]) /
                                 2;
    refined[0] = i - d[0];
    refined[1] = j - d[1];
    refined[2] = k - d[2];
    refined[3] = fxx;
    refined[4] = fyy;
    refined[5] = fzz;
    refined[6] = fxy;
    refined[7] = fxz;
    refined[8] = fyz;
    return value;
}

// Follows the 3-D search in its failure results; refined holds x, y, fxx, fyy and fxy.
double FindGridMinima2D(const double* g, int nx, int ny, double refined[5], int& code, int& count,
                        int minima[10]) {
    std::vector<std::pair<double, int>> list;
    if (g != nullptr && nx > 0 && ny > 0)
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                if (IsLocalMinimum2D(g, nx, ny, i, j))
                    Keep(list, g[i + static_cast<std::int64_t>(j) * nx], i + j * nx);
    if (list.empty()) {
        code = 1;
        return -1.0;
    }
    Report(list, count, minima);
    const int i = list[0].second % nx, j = list[0].second / nx;
    const double v = list[0].first;
    // The same refinement as in 3-D over the 3 x 3 neighbourhood; a missing side mirrors the other.
    double N[3][3];
    int taken = 0;
    for (int q = 0; q < 3; ++q)
        for (int p = 0; p < 3; ++p) {
            N[p][q] = v + 0.1 * std::fabs(v);
            if (p == 1 && q == 1)
                continue;
            const int a = i + p - 1, b = j + q - 1;
            if (a < 0 || b < 0 || a >= nx || b >= ny)
                continue;
            const double w = g[a + static_cast<std::int64_t>(b) * nx];
            if (!Empty(w)) {
                N[p][q] = w;
                ++taken;
            }
        }
    auto mirror = [&](double& lo, double& hi, bool hasLo, bool hasHi) {
        if (!hasLo && hasHi)
            lo = hi;
        if (!hasHi && hasLo)
            hi = lo;
    };
    // The flags follow the position in the grid, and only the four side neighbours are mirrored.
    // Corners outside the grid and empty cells inside it keep the fill value.
    const bool left = i > 0, right = i<nx - 1, down = j> 0, up = j < ny - 1;
    mirror(N[0][1], N[2][1], left, right);
    mirror(N[1][0], N[1][2], down, up);
    // Each neighbour counts once here: 0 for a full neighbourhood, 3 on a side and 5 in a corner.
    code = 8 - taken;
    const double fxx = std::max(N[2][1] + N[0][1] - 2 * v, kSmallestNormal);
    const double fyy = std::max(N[1][2] + N[1][0] - 2 * v, kSmallestNormal);
    const double fxy = (N[2][2] + N[0][0] - N[0][2] - N[2][0]) / 4;
    const double rx = N[2][1] - N[0][1], ry = N[1][2] - N[1][0];
    const double D = 4 * fxx * fyy - fxy * fxy;
    const double dx = D != 0.0 ? (rx * 2 * fyy - fxy * ry) / D : 0.0;
    const double dy = D != 0.0 ? (2 * fxx * ry - fxy * rx) / D : 0.0;
    refined[0] = i - dx;
    refined[1] = j - dy;
    refined[2] = fxx;
    refined[3] = fyy;
    refined[4] = fxy;
    return v - (fxx * dx * dx + fyy * dy * dy + 2 * fxy * dx * dy) / 2;
}

// The volume has a single minimum of 0 at (25, 40, 50), well away from the borders, so a working
// search gives code 0. The result 1 also covers a failed allocation. The refined position is not
// checked, only the code is returned.
int TestGridMinima3D(const std::string& path) {
    const int nx = 51, ny = 81, nz = 101;
    double*** volume = AllocDouble3D(nz, ny, nx);
    if (volume == nullptr)
        return 1;
    double largest = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                volume[k][j][i] = std::abs(i - 25) + std::abs(j - 40) + std::abs(k - 50);
                largest = std::max(largest, volume[k][j][i]);
            }
    double refined[9];
    int code = 1, count = 0, minima[10];
    // Passing volume[0][0] as a flat grid relies on AllocDouble3D giving one contiguous block with
    // x fastest.
    FindGridMinima3D(volume[0][0], nx, ny, nz, refined, code, count, minima);
    WriteVolumeFile(path, volume, nx, ny, nz, static_cast<float>(10000.0 / largest));
    FreeArray3D(volume, nz);
    return code;
}
