// Grid spectra and the elevation histogram against numpy (tests/tools/grid_index_reference.py).

#include "maps/dem.h"

#include "grid_reference_support.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>

using gridref::MakeGrid;
using gridref::Numbers;
using gridref::Reference;
using gridref::Str;
using kelmu_test::TempFolder;

namespace {

// The sine products give smooth relief, and the residue, a whole number from 0 to 16, adds
// roughness from cell to cell. No random numbers enter, so the cells are the same on each run.
float Terrain(int r, int c) {
    return static_cast<float>(300.0 + 120.0 * std::sin(0.21 * c) * std::cos(0.13 * r) +
                              40.0 * std::sin(0.05 * r * c) + ((7 * r + 13 * c) % 17));
}

// A box of nx x ny cells at 40 N whose cells are twice as wide (east-west, in metres) as they are long.
void TwoToOneGrid(QZ_Dem& dem, int nx, int ny) {
    const double south = 40.0, north = 40.0 + 0.01 * ny;
    // phi is the middle latitude in radians. Dividing the width by its cosine cancels the
    // narrowing of a degree of longitude: at 110000 m a degree the cells measure 0.02 * 110000 =
    // 2200 m by 0.01 * 110000 = 1100 m.
    const double phi = 0.5 * (south + north) * 0.017453292519943295;
    const double east = 10.0 + 2.0 * 0.01 * nx / std::cos(phi);
    MakeGrid(dem, nx, ny, 10.0f, static_cast<float>(east), static_cast<float>(south),
             static_cast<float>(north), Terrain);
}

// Metres from one cell to the next along a row. The expected frequencies are built from this
// value, so the 110000 m a degree and the cosine at the middle latitude have to agree with what
// the grid uses for its own axis.
double RowSpacing(const DemHeader& h) {
    return (h.East - h.West) * 110000.0 * std::cos(0.5 * (h.North + h.South) * 0.017453292519943295) / h.Xdim;
}

double ColumnSpacing(const DemHeader& h) {
    return (h.North - h.South) * 110000.0 / h.Ydim;
}

} // namespace

TEST(GridSpectra, EmptyGridFillsNoTable) {
    QZ_Dem dem;
    QZ_MultiVarObj table;
    EXPECT_EQ(dem.ElevationHistogram(&table), 0);
    EXPECT_EQ(dem.MeanLinePsd(&table), 0);
    EXPECT_EQ(dem.Psd2D(&table), 0);
}

TEST(GridSpectra, HistogramMatchesNumpyAndSkipsCellsOutsideTheRange) {
    TempFolder folder;
    QZ_Dem dem;
    MakeGrid(dem, 40, 30, 0, 4, 0, 3,
             [](int r, int c) { return 0.4f + 99.2f * ((r * 40 + c) * 37 % 1200) / 1199.0f; });
    // 37 shares no factor with 1200, so the formula takes each of 0 .. 1199 once and the heights
    // run from 0.4 to 99.6. The range is in the header before the strays are written through
    // GetRows, which leaves the header as it was.
    ASSERT_FLOAT_EQ(dem.GetHeader()->Zmin, 0.4f);
    ASSERT_FLOAT_EQ(dem.GetHeader()->Zmax, 99.6f);
    // Cells the range does not hold: voids and stray values far below and above. Their bins would lie
    // outside the table.
    dem.GetRows()[3][4] = -30000.0f;
    dem.GetRows()[7][1] = 5000.0f;
    dem.GetRows()[9][9] = -400.0f;
    QZ_MultiVarObj table;
    ASSERT_EQ(dem.ElevationHistogram(&table), 1);
    EXPECT_EQ(table.columnsInUse, 2);
    EXPECT_EQ(table.titles[0], "Elevation distribution");
    EXPECT_EQ(table.titleCount, 1);
    QZ_Var1D* vars = table.GetVars();
    ASSERT_EQ(vars[0].count, 102);
    EXPECT_EQ(vars[0].name, "Z");
    EXPECT_EQ(vars[0].unit, "m");
    EXPECT_EQ(vars[0].tag, 1);
    EXPECT_EQ(vars[1].name, "p");
    EXPECT_EQ(vars[1].tag, 2);
    double** col = table.GetData();
    // Column 0 holds the centres of bins 1 m wide that start at 0, the whole metre below 0.4. The
    // top valid height, 99.6, falls in bin 99.
    EXPECT_DOUBLE_EQ(col[0][0], 0.5);
    EXPECT_DOUBLE_EQ(col[0][101], 101.5);

    // The raw cells are written after the strays went in, so numpy has to leave out the same three
    // cells.
    const std::vector<double> want =
        Numbers(Reference({"hist", gridref::WriteRaw(dem, folder / "g.bin"), "40", "30", "0", "1", "102"}));
    ASSERT_EQ(want.size(), 102u);
    double sum = 0.0;
    for (int k = 0; k < 102; ++k) {
        EXPECT_NEAR(col[1][k], want[k], 1e-6) << "bin " << k;
        sum += col[1][k];
    }
    // The shares are of the 1197 cells counted. Dividing by all 1200 would sum to 0.9975 and fail
    // here.
    EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST(GridSpectra, HistogramOfOneIntegerValue) {
    QZ_Dem dem;
    MakeGrid(dem, 12, 12, 0, 1, 0, 1, [](int, int) { return 5.0f; });
    QZ_MultiVarObj table;
    ASSERT_EQ(dem.ElevationHistogram(&table), 1);
    // A range of no width still gets two bins. All 144 cells fall in the first, from 5 to 6, whose
    // centre is 5.5.
    ASSERT_EQ(table.GetVars()[1].count, 2);
    EXPECT_NEAR(table.GetData()[1][0], 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(table.GetData()[0][0], 5.5);
}

TEST(GridSpectra, MeanLinePsdMatchesNumpyWithTheTrueSpacings) {
    TempFolder folder;
    QZ_Dem dem;
    TwoToOneGrid(dem, 100, 60);
    QZ_MultiVarObj table;
    ASSERT_EQ(dem.MeanLinePsd(&table), 1);
    EXPECT_EQ(table.columnsInUse, 4);
    EXPECT_EQ(table.titles[0], "Mean power spectrum density");
    // Rows of 100 cells and columns of 60 share one length, 128, so both spectra have 64
    // frequencies and fit the same table.
    QZ_Var1D* vars = table.GetVars();
    ASSERT_EQ(vars[0].count, 64); // N = 128
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(vars[i].logMode, 1);
    EXPECT_EQ(vars[1].name, "PSD_x");
    EXPECT_EQ(vars[2].name, "PSD_y");
    EXPECT_EQ(vars[0].tag, 1);
    EXPECT_EQ(vars[1].tag, 2);

    // numpy averages rows 0, 4, .. 56 and columns 0, 4, .. 96, as the grid does.
    const std::vector<double> want =
        Numbers(Reference({"psd1d", gridref::WriteRaw(dem, folder / "g.bin"), "100", "60"}));
    ASSERT_EQ(want.size(), 128u);
    double** col = table.GetData();
    for (int k = 0; k < 64; ++k) {
        // The reference interleaves its output: the row value for k at 2k, the column value at 2k
        // + 1. The added 1e-9 keeps the tolerance usable where the power is close to zero.
        EXPECT_NEAR(col[1][k], want[2 * k], 1e-6 * want[2 * k] + 1e-9) << "row spectrum " << k;
        EXPECT_NEAR(col[2][k], want[2 * k + 1], 1e-6 * want[2 * k + 1] + 1e-9) << "column spectrum " << k;
    }
    // The cells are 2:1: frequencies along the rows and down the columns differ by that factor.
    const DemHeader& h = *dem.GetHeader();
    const std::vector<double> fx = Numbers(Reference({"freq", "128", Str(RowSpacing(h))}));
    const std::vector<double> fy = Numbers(Reference({"freq", "128", Str(ColumnSpacing(h))}));
    ASSERT_EQ(fx.size(), 64u);
    ASSERT_EQ(fy.size(), 64u);
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(col[0][k], fx[k], 1e-6 * fx[k]) << k;
        EXPECT_NEAR(col[3][k], fy[k], 1e-6 * fy[k]) << k;
    }
    // The first frequency cannot be zero, or this ratio would be 0 / 0. The tolerance leaves room
    // for the box bounds, which were rounded to float.
    EXPECT_NEAR(col[3][0] / col[0][0], 2.0, 1e-5);
}

TEST(GridSpectra, Psd2DMatchesNumpy) {
    TempFolder folder;
    QZ_Dem dem;
    TwoToOneGrid(dem, 100, 50);
    QZ_MultiVarObj table;
    ASSERT_EQ(dem.Psd2D(&table), 1);
    // nx 128, ny 64: P = 2, 32 frequency columns and 16 rows.
    ASSERT_EQ(table.columnsInUse, 33);
    EXPECT_EQ(table.titles[0], "Mean power spectrum density");
    EXPECT_EQ(table.titles[1], "PSD");
    QZ_Var1D* vars = table.GetVars();
    ASSERT_EQ(vars[1].count, 16);
    EXPECT_EQ(vars[1].name, "PSD");
    // The values are base-10 logarithms of power over the power at zero frequency, so -15 stands
    // for a ratio of 1e-15.
    EXPECT_DOUBLE_EQ(vars[1].min, -15.0);
    EXPECT_DOUBLE_EQ(vars[1].max, 0.0);
    EXPECT_EQ(vars[0].tag, 1);

    const std::vector<double> want =
        Numbers(Reference({"psd2d", gridref::WriteRaw(dem, folder / "g.bin"), "100", "50", "2"}));
    ASSERT_EQ(want.size(), 16u * 32u);
    double** col = table.GetData();
    // The reference lists 32 values for each ky in turn, while the table is indexed column first,
    // with column 0 taken by the frequencies down the columns.
    for (int ky = 0; ky < 16; ++ky)
        for (int kx = 0; kx < 32; ++kx)
            EXPECT_NEAR(col[kx + 1][ky], want[ky * 32 + kx], 1e-8) << ky << ", " << kx;
    EXPECT_DOUBLE_EQ(col[1][0], 0.0);

    const DemHeader& h = *dem.GetHeader();
    const std::vector<double> fx = Numbers(Reference({"freq", "128", Str(RowSpacing(h))}));
    // Here each direction has its own length, 64 for the 50 rows, unlike the mean line spectra.
    const std::vector<double> fy = Numbers(Reference({"freq", "64", Str(ColumnSpacing(h))}));
    const double* axis = table.GetColumnAxisValues();
    ASSERT_NE(axis, nullptr);
    ASSERT_NE(table.GetColumnAxis(), nullptr);
    EXPECT_EQ(table.GetColumnAxis()->count, 32);
    // Both axes take every second frequency, P = 2, hence the index 2 * k.
    for (int k = 0; k < 32; ++k)
        EXPECT_NEAR(axis[k], fx[2 * k], 1e-6 * fx[2 * k]) << k;
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(col[0][k], fy[2 * k], 1e-6 * fy[2 * k]) << k;
}

TEST(GridSpectra, Psd2DDecimationAndShapes) {
    // columns counts the frequency column too. 1500 x 1000 pads to 2048 x 1024, whose halves 1024
    // and 512 taken in steps of 2 give 512 + 1 columns and 256 rows. 3000 x 8 needs steps of 4:
    // 2048 / 4 + 1 and 4 / 4.
    struct Case {
        int nx, ny, columns, rows;
    } cases[] = {{1500, 1000, 513, 256}, {3000, 8, 513, 1}, {3, 3, 2, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nx);
        QZ_Dem dem;
        MakeGrid(dem, k.nx, k.ny, 0, 1, 0, 1,
                 [](int r, int c) { return static_cast<float>((r * 3 + c * 7) % 11); });
        QZ_MultiVarObj table;
        ASSERT_EQ(dem.Psd2D(&table), 1);
        EXPECT_EQ(table.columnsInUse, k.columns);
        EXPECT_EQ(table.GetVars()[1].count, k.rows);
        EXPECT_DOUBLE_EQ(table.GetData()[1][0], 0.0); // the zero frequency over itself: log10(1 + 1e-30)
    }
}

TEST(GridSpectra, Psd2DOfAZeroSumGridIsInfinite) {
    QZ_Dem dem;
    // Static, so that the lambda can index it without a capture. The four values sum to zero, and
    // so does the whole grid.
    static const float wave[4] = {1.0f, 0.0f, -1.0f, 0.0f}; // a quarter of the cells' frequency
    MakeGrid(dem, 8, 8, 0, 1, 0, 1, [](int r, int c) { return wave[r % 4] * wave[c % 4]; });
    QZ_MultiVarObj table;
    ASSERT_EQ(dem.Psd2D(&table), 1);
    // Zero power at zero frequency: 0 / 0 there, the power at (2, 2) over 0 elsewhere.
    EXPECT_TRUE(std::isnan(table.GetData()[1][0]));
    // Table column 2, row 1 is frequency (2, 2) after steps of 2: two periods over 8 cells, which
    // is the wave's period of 4.
    EXPECT_TRUE(std::isinf(table.GetData()[2][1]));
    EXPECT_GT(table.GetData()[2][1], 0.0);
}
