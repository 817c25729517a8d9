/*
 * Runs the 3D and 2D grid minimum searches on small synthetic grids whose answers follow from a
 * formula. A grid is a flat array with x running fastest, then y, then z, and refined positions
 * come back in cell index units counted from 0. Each search returns the refined value and reports
 * a status code, the number of minima and their cell indices through its arguments. The last test
 * covers the built-in check that writes its grid to a disk file.
 */
#include "ae/grid_minima.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// The surface is exactly quadratic, so a parabola through neighbouring cells gives back its centre
// and floor to rounding, even between cells. The weights 1, 2 and 0.5 make the second derivatives
// 2, 4 and 1, which the bowl test expects in refined[3] to refined[5].
std::vector<double> Bowl(int nx, int ny, int nz, double cx, double cy, double cz, double floor) {
    std::vector<double> g(static_cast<std::size_t>(nx) * ny * nz);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                g[i + j * nx + k * nx * ny] =
                    floor + (i - cx) * (i - cx) + 2 * (j - cy) * (j - cy) + 0.5 * (k - cz) * (k - cz);
    return g;
}

} // namespace

TEST(GridMinima, QuadraticBowlBetweenCells) {
    const auto g = Bowl(10, 8, 12, 4.5, 3.25, 6.5, 7.0);
    double refined[9];
    int code = -1, count = 0, minima[10];
    const double v = FindGridMinima3D(g.data(), 10, 8, 12, refined, code, count, minima);
    EXPECT_EQ(code, 0);
    EXPECT_NEAR(refined[0], 4.5, 1e-9);
    EXPECT_NEAR(refined[1], 3.25, 1e-9);
    EXPECT_NEAR(refined[2], 6.5, 1e-9);
    EXPECT_NEAR(v, 7.0, 1e-9);
    EXPECT_NEAR(refined[3], 2.0, 1e-12); // fxx
    EXPECT_NEAR(refined[4], 4.0, 1e-12);
    EXPECT_NEAR(refined[5], 1.0, 1e-12);
}

TEST(GridMinima, EdgeCellsAndEmptyGrids) {
    // The smallest cell on a face: its missing neighbours mirror the present ones.
    const auto g = Bowl(6, 6, 6, 0.0, 2.0, 3.0, 1.0);
    double refined[9];
    int code = -1, count = 0, minima[10];
    FindGridMinima3D(g.data(), 6, 6, 6, refined, code, count, minima);
    // Nine neighbours below x = 0 are missing, and the y and z sweeps skip their three outside cells.
    EXPECT_EQ(code, 9 + 6 + 6);
    EXPECT_NEAR(refined[0], 0.0, 1e-9);
    EXPECT_NEAR(refined[1], 2.0, 1e-9);

    std::vector<double> empty(27, kEmptyCell);
    EXPECT_EQ(FindGridMinima3D(empty.data(), 3, 3, 3, refined, code, count, minima), -1.0);
    EXPECT_EQ(code, 1);
    std::vector<double> empty2(9, kEmptyCell);
    double r2[5];
    EXPECT_EQ(FindGridMinima2D(empty2.data(), 3, 3, r2, code, count, minima), -1.0);
    EXPECT_EQ(code, 1);
}

TEST(GridMinima, TheTenSmallestMinimaInOrder) {
    // Eleven isolated dips of depths 11 .. 1 in a flat grid.
    const int nx = 40, ny = 3, nz = 3;
    std::vector<double> g(nx * ny * nz, 100.0);
    // Dip m has the value 89 + m at x = 3m + 1: 89 at x = 1 up to 99 at x = 31. Two flat cells lie
    // between neighbours, so they stay separate minima, and the list of ten has no room for the
    // shallowest, m = 10.
    for (int m = 0; m < 11; ++m)
        g[(3 * m + 1) + 1 * nx + 1 * nx * ny] = 100.0 - (11 - m);
    double refined[9];
    int code = -1, count = 0, minima[10];
    const double v = FindGridMinima3D(g.data(), nx, ny, nz, refined, code, count, minima);
    ASSERT_EQ(count, 10);
    for (int m = 0; m < 10; ++m)
        EXPECT_EQ(minima[m], (3 * m + 1) + nx + nx * ny) << m; // deepest first
    EXPECT_NEAR(v, 89.0, 1e-12); // the deepest dip, symmetric neighbours: no offset
    EXPECT_EQ(code, 0);
}

TEST(GridMinima, TwoDimensionalBowl) {
    const int nx = 9, ny = 7;
    std::vector<double> g(nx * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            g[i + j * nx] = 3 + (i - 5.3) * (i - 5.3) + 3 * (j - 2.6) * (j - 2.6);
    double refined[5];
    int code = -1, count = 0, minima[10];
    const double v = FindGridMinima2D(g.data(), nx, ny, refined, code, count, minima);
    EXPECT_NEAR(refined[0], 5.3, 1e-9);
    EXPECT_NEAR(refined[1], 2.6, 1e-9);
    EXPECT_NEAR(v, 3.0, 1e-9);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count, 1);
}

TEST(GridMinima, TestGridWrittenAsVolume) {
    // The process id keeps concurrent test runs from sharing one file.
    const auto path =
        std::filesystem::temp_directory_path() / ("kelmu_minima_" + std::to_string(::getpid()) + ".lm3");
    EXPECT_EQ(TestGridMinima3D(path.string()), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 51u * 81u * 101u);
    std::filesystem::remove(path);
}
