// Terrain openness, slope and aspect. Slope and aspect are compared with gdaldem's (its
// Zevenbergen-Thorne form takes the same central differences over two cells) on GeoTIFFs that
// gdal_translate made from the same cells (tests/tools/grid_index_reference.py).

#include "maps/dem.h"

#include "core/array_alloc.h"
#include "grid_reference_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using gridref::MakeGrid;
using gridref::Numbers;
using gridref::Reference;
using kelmu_test::TempFolder;

namespace {

// The five result grids, [column][row], preset to a mark.
struct IndexGrids {
    IndexGrids(int nx, int ny, float mark) {
        for (auto& g : grids) {
            g.reset(AllocFloat2D(nx, ny));
            for (int c = 0; c < nx; ++c)
                for (int r = 0; r < ny; ++r)
                    g.get()[c][r] = mark;
        }
        view.positiveOpenness = grids[0].get();
        view.negativeOpenness = grids[1].get();
        view.meanOpenness = grids[2].get();
        view.slope = grids[3].get();
        view.aspect = grids[4].get();
    }
    struct Free {
        void operator()(float** a) const { FreeArray2D(a); }
    };
    std::unique_ptr<float*[], Free> grids[5];
    TerrainIndexGrids view;
};

// nx x ny cells of b metres.
void MakeMetricGrid(QZ_Dem& dem, int nx, int ny, float b, const std::function<float(int, int)>& height) {
    MakeGrid(dem, nx, ny, 0, 1, 0, 1, height);
    dem.GetHeader()->Px0 = 0.0f;
    dem.GetHeader()->Px1 = b * nx;
}

} // namespace

TEST(TerrainIndices, HorizonAngles) {
    const float d[4] = {0, 10, 20, 30};
    struct Case {
        const char* what;
        float h[4];
        int n;
        float phi, psi;
    } cases[] = {
        {"flat", {7, 7, 7, 7}, 4, 90.0f, 90.0f},
        {"no points beyond the cell",
         {7, 0, 0, 0},
         1,
         static_cast<float>(90 + std::atan(90.0) * 57.29577951308232),
         static_cast<float>(90 + std::atan(90.0) * 57.29577951308232)},
        {"a rise of 10 in 10, then lower", {0, 10, 5, -30}, 4, 45.0f, static_cast<float>(45.0)},
        {"a valley side falling away",
         {0, -10, -40, -60},
         4,
         static_cast<float>(90 + std::atan(1.0) * 57.29577951308232),
         static_cast<float>(90 - std::atan(2.0) * 57.29577951308232)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        float phi = -1, psi = -1;
        QZ_Dem::HorizonAngles(k.h, d, k.n, &phi, &psi);
        EXPECT_NEAR(phi, k.phi, 1e-4);
        EXPECT_NEAR(psi, k.psi, 1e-4);
    }
}

TEST(TerrainIndices, FlatGridIsOpenEverywhere) {
    QZ_Dem dem;
    MakeMetricGrid(dem, 20, 16, 10.0f, [](int, int) { return 250.0f; });
    IndexGrids out(20, 16, -7.0f);
    dem.TerrainIndices(&out.view, 50.0f, 1.0f); // 5 cells
    // Inside, and two cells from the west border where the three western profiles do not fit: the
    // mean over the profiles taken is 90 in both places.
    for (auto [c, r] : {std::pair{8, 8}, std::pair{2, 8}, std::pair{1, 1}, std::pair{18, 14}}) {
        SCOPED_TRACE(c * 100 + r);
        EXPECT_FLOAT_EQ(out.view.positiveOpenness[c][r], 90.0f);
        EXPECT_FLOAT_EQ(out.view.negativeOpenness[c][r], 90.0f);
        EXPECT_FLOAT_EQ(out.view.meanOpenness[c][r], 90.0f);
        EXPECT_FLOAT_EQ(out.view.slope[c][r], 0.0f);
        EXPECT_FLOAT_EQ(out.view.aspect[c][r], 0.0f);
    }
    // The border ring is not computed.
    EXPECT_EQ(out.view.slope[0][5], -7.0f);
    EXPECT_EQ(out.view.positiveOpenness[5][15], -7.0f);
}

TEST(TerrainIndices, OpennessOfARidgeAndAValley) {
    // A ridge along column 10 rising 1 m a metre on either side: from its crest every horizon falls
    // at 45 degrees across it and lies level along it.
    QZ_Dem dem;
    MakeMetricGrid(dem, 21, 21, 1.0f, [](int, int c) { return 100.0f - std::abs(c - 10.0f); });
    IndexGrids out(21, 21, 0.0f);
    dem.TerrainIndices(&out.view, 5.0f, 1.0f);
    // Across: phi 135, psi 45; diagonals: drop 4 over 4 sqrt 2; along: 90.
    const double diagonal = std::atan(1.0 / std::sqrt(2.0)) * 57.29577951308232;
    const double phi = (2 * 135.0 + 2 * 90.0 + 4 * (90 + diagonal)) / 8;
    const double psi = (2 * 45.0 + 2 * 90.0 + 4 * (90 - diagonal)) / 8;
    EXPECT_NEAR(out.view.positiveOpenness[10][10], phi, 1e-4);
    EXPECT_NEAR(out.view.negativeOpenness[10][10], psi, 1e-4);
    EXPECT_NEAR(out.view.meanOpenness[10][10], (phi + psi) / 2, 1e-4);
    // The same shape upside down: the valley floor sees the mirror angles.
    QZ_Dem valley;
    MakeMetricGrid(valley, 21, 21, 1.0f, [](int, int c) { return std::abs(c - 10.0f); });
    IndexGrids v(21, 21, 0.0f);
    valley.TerrainIndices(&v.view, 5.0f, 1.0f);
    EXPECT_NEAR(v.view.positiveOpenness[10][10], psi, 1e-4);
    EXPECT_NEAR(v.view.negativeOpenness[10][10], phi, 1e-4);
}

TEST(TerrainIndices, VoidsKeepWhatTheGridsHeld) {
    QZ_Dem dem;
    MakeMetricGrid(dem, 12, 12, 10.0f, [](int r, int c) { return r == 5 && c == 6 ? -30000.0f : 10.0f; });
    IndexGrids out(12, 12, -7.0f);
    dem.TerrainIndices(&out.view, 30.0f, 1.0f);
    for (float** g : {out.view.positiveOpenness, out.view.negativeOpenness, out.view.meanOpenness,
                      out.view.slope, out.view.aspect})
        EXPECT_EQ(g[6][5], -7.0f);
    EXPECT_NE(out.view.slope[3][3], -7.0f);
}

TEST(TerrainIndices, RadiusBeyondTheGridOrBelowACell) {
    QZ_Dem dem;
    MakeMetricGrid(dem, 6, 6, 10.0f, [](int, int) { return 1.0f; });
    IndexGrids out(6, 6, -7.0f);
    // No profile of 100 cells fits: no openness to average.
    dem.TerrainIndices(&out.view, 1000.0f, 1.0f);
    EXPECT_EQ(out.view.positiveOpenness[2][2], 0.0f);
    EXPECT_EQ(out.view.slope[2][2], 0.0f);
    // A radius below one cell is the cell alone.
    dem.TerrainIndices(&out.view, 3.0f, 1.0f);
    EXPECT_NEAR(out.view.positiveOpenness[2][2], 90 + std::atan(90.0) * 57.29577951308232, 1e-4);
    QZ_Dem empty;
    empty.TerrainIndices(&out.view, 30.0f, 1.0f); // nothing to do
}

TEST(TerrainIndices, SlopeAndAspectMatchGdaldem) {
    const int nx = 24, ny = 18;
    const float b = 10.0f;
    struct Case {
        const char* what;
        std::function<float(int, int)> height; // (row, column), metres
        double slope;                          // expected everywhere inside, or < 0
        double aspect;
    } cases[] = {
        {"rising 1 m a metre to the east", [&](int, int c) { return b * c; }, 45.0, 0.0},
        {"rising 0.5 m a metre to the north", [&](int r, int) { return 0.5f * b * r; },
         std::atan(0.5) * 57.29577951308232, 90.0},
        {"falling to the north-east", [&](int r, int c) { return 1000.0f - 0.3f * b * (r + c); },
         std::atan(0.3 * std::sqrt(2.0)) * 57.29577951308232, -135.0},
        {"a cone", [&](int r, int c) { return 800.0f - 2.0f * b * std::hypot(r - 8.3f, c - 11.6f); }, -1, 0},
        {"a rough surface",
         [&](int r, int c) {
             return 40.0f * std::sin(0.4f * c) * std::cos(0.3f * r) + 3.0f * ((r * 7 + c * 3) % 5);
         },
         -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempFolder folder;
        QZ_Dem dem;
        MakeMetricGrid(dem, nx, ny, b, k.height);
        IndexGrids out(nx, ny, -7.0f);
        dem.TerrainIndices(&out.view, 30.0f, 1.0f);
        const std::string asc = gridref::WriteAsc(dem, folder / "g.asc", 0, 0, b);
        const std::vector<double> slope = Numbers(Reference({"slope", asc}));
        const std::vector<double> aspect = Numbers(Reference({"aspect", asc}));
        ASSERT_EQ(slope.size(), 3u * (nx - 2) * (ny - 2));
        for (std::size_t i = 0; i < slope.size(); i += 3) {
            const int r = static_cast<int>(slope[i]), c = static_cast<int>(slope[i + 1]);
            EXPECT_NEAR(out.view.slope[c][r], slope[i + 2], 1e-3) << r << ", " << c;
            if (k.slope >= 0) {
                EXPECT_NEAR(out.view.slope[c][r], k.slope, 1e-3) << r << ", " << c;
            }
        }
        ASSERT_GT(aspect.size(), 0u);
        for (std::size_t i = 0; i < aspect.size(); i += 3) {
            const int r = static_cast<int>(aspect[i]), c = static_cast<int>(aspect[i + 1]);
            double diff = out.view.aspect[c][r] - aspect[i + 2];
            diff -= 360.0 * std::round(diff / 360.0); // -180 and 180 are one direction
            EXPECT_NEAR(diff, 0.0, 1e-3) << r << ", " << c;
            if (k.slope >= 0) {
                EXPECT_NEAR(out.view.aspect[c][r], k.aspect, 1e-3) << r << ", " << c;
            }
        }
    }
}
