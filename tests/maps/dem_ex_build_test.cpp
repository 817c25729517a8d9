/*
 * Checks the ways a paged grid comes about without a grid file: empty over a box, binned from a
 * text file of points, or synthesised from random terrain. Cells are addressed by page, then x,
 * then y. The point reader bins, fills voids and then levels its heights in page 0, while the
 * synthesisers put x coordinates in page 0 and y coordinates in page 1. Random numbers come from a
 * shared generator, so the test that compares exact heights seeds it first.
 */
#include "maps/dem_ex.h"

#include "core/crand.h"
#include "seismicity/fractal_random.h"
#include "seismicity/spatial_random.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using kelmu_test::TempFolder;
using kelmu_test::WriteText;

namespace {

const std::string kTenByFour =
    "<x- min=0 max=1 elt=0.1>\n<y- min=0 max=2 elt=0.5>\n<z- min=0 max=100>\nx y z\n";

TEST(QZ_DemEx, CreateGridOverABox) {
    QZ_DemEx g;
    ASSERT_EQ(g.CreateGrid(10, 12, 4, 40, 41, 3, -5, 5, 2, "name", "title"), 1);
    EXPECT_EQ(g.GetPageCount(), 2);
    EXPECT_EQ(g.GetXdim(), 4);
    EXPECT_EQ(g.GetYdim(), 3);
    EXPECT_EQ(g.GetHeader()->Ver, 3);
    EXPECT_EQ(g.GetHeader()->Zmin, -5.0f);
    EXPECT_STREQ(g.GetHeader()->Name, "name");
    EXPECT_STREQ(g.GetHeader()->Title, "title");
    // The last cell of the last page: x comes first, so 3 and 2 are its highest indices.
    EXPECT_EQ(g.GetPage(1)[3][2], 0.0f);
    EXPECT_EQ(g.GetPageMeta(1)->PageStamp, 0.0);
    EXPECT_EQ(g.GetPage(2), nullptr);
}

TEST(QZ_DemEx, PointFileBinsPointsIntoCells) {
    TempFolder dir;
    QZ_DemEx g;
    // x 0.95 / 0.1 gives column 9 and y 1.99 / 0.5 gives row 3, a corner cell. The second point
    // lies past the x maximum of 1.
    ASSERT_EQ(g.ReadPointFile(WriteText(dir / "p.txt", kTenByFour + "0.95 1.99 50\n1.05 0.1 70\n")), 1);
    ASSERT_EQ(g.GetXdim(), 10);
    ASSERT_EQ(g.GetYdim(), 4);
    EXPECT_STREQ(g.GetHeader()->Name, "Geometry Terrain");
    EXPECT_EQ(g.GetHeader()->Zmin, -50.0f);
    EXPECT_EQ(g.GetHeader()->Zmax, 50.0f);
    float** c = g.GetPage(0);
    // The one point fills the inner cells through the void passes; the flat plane leaves zeros.
    EXPECT_NEAR(c[9][3], 0.0f, 1e-4);
    EXPECT_NEAR(c[8][2], 0.0f, 1e-4);
    EXPECT_NEAR(c[1][1], 0.0f, 1e-4);
    EXPECT_EQ(c[0][0], -1e10f); // borders are never filled
    EXPECT_EQ(c[9][0], -1e10f); // the point at x 1.05 was dropped

    // Axes without points still succeed and leave nothing but voids.
    ASSERT_EQ(g.ReadPointFile(WriteText(dir / "none.txt", kTenByFour)), 1);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 4; ++y)
            ASSERT_EQ(g.GetPage(0)[x][y], -1e10f);
    EXPECT_EQ(g.ReadPointFile(dir / "missing.txt"), 0);
}

TEST(QZ_DemEx, PointFileOfSizesWithoutCellsIsRefused) {
    TempFolder dir;
    // In turn: a zero step, a negative step, a maximum below the minimum, a million rows, and no x
    // or y axis.
    const char* axes[] = {
        "<x- min=0 max=1 elt=0>\n<y- min=0 max=1 elt=0.5>\n",
        "<x- min=0 max=1 elt=-0.1>\n<y- min=0 max=1 elt=0.5>\n",
        "<x- min=2 max=1 elt=0.1>\n<y- min=0 max=1 elt=0.5>\n",
        "<x- min=0 max=1 elt=0.1>\n<y- min=0 max=10000 elt=0.01>\n",
        "<z- min=0 max=1>\n",
    };
    for (const char* a : axes) {
        QZ_DemEx g;
        EXPECT_EQ(g.ReadPointFile(WriteText(dir / "bad.txt", std::string(a) + "x y z\n0.5 0.5 1\n")), 0) << a;
        EXPECT_EQ(g.GetPageCount(), 0);
    }
}

TEST(QZ_DemEx, PointFileVoidsFilledAndTiltedPlaneRemoved) {
    TempFolder dir;
    // 5 x 5 cells on the plane z = 10 + x + 2 y (cell indices), the centre missing.
    std::string text = "<x- min=0 max=5 elt=1>\n<y- min=0 max=5 elt=1>\n<z- min=0 max=100>\nx y z\n";
    // Points sit at cell centres, so rounding cannot push them into a neighbour. The eight cells
    // around the void average 10 + 2 + 2 x 2 = 16, its own value on the plane, so filling it does
    // not bend the fit.
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            if (x != 2 || y != 2)
                text += std::to_string(x + 0.5) + " " + std::to_string(y + 0.5) + " " +
                        std::to_string(10 + x + 2 * y) + "\n";
    QZ_DemEx g;
    ASSERT_EQ(g.ReadPointFile(WriteText(dir / "tilt.txt", text)), 1);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            EXPECT_NEAR(g.GetPage(0)[x][y], 0.0f, 1e-4) << x << ", " << y;

    // A neighbour of exactly z min (stored 0) is not used: the centre takes 30 alone (one inner cell:
    // the plane cannot be fitted and nothing is removed).
    text = "<x- min=0 max=3 elt=1>\n<y- min=0 max=3 elt=1>\n<z- min=0 max=100>\nx y z\n";
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            if (x != 1 || y != 1)
                text += std::to_string(x + 0.5) + " " + std::to_string(y + 0.5) +
                        (x == 0 && y == 0 ? " 30\n" : " 0\n");
    ASSERT_EQ(g.ReadPointFile(WriteText(dir / "zero.txt", text)), 1);
    // Counting the seven zeros as well would give 30 / 8 = 3.75.
    EXPECT_EQ(g.GetPage(0)[1][1], 30.0f);
}

TEST(QZ_DemEx, SynthFractalTerrain) {
    QZ_Rand_Fract_BM source(0.6, 1.0, 1.0);
    QZ_DemEx g;
    KelmuSrand(77);
    ASSERT_EQ(g.SynthFractal(&source, 2.0, 0.6, 5000.0, 100, 3000.0, 60), 1);
    ASSERT_EQ(g.GetPageCount(), 3);
    EXPECT_STREQ(g.GetHeader()->Name, "Geometry Terrain");
    EXPECT_EQ(g.GetHeader()->West, 103.0f);
    EXPECT_EQ(g.GetHeader()->Zmax, 2000.0f);
    EXPECT_FLOAT_EQ(g.GetPage(0)[99][59], 5000.0f);
    EXPECT_FLOAT_EQ(g.GetPage(1)[99][59], 3000.0f);
    EXPECT_FLOAT_EQ(g.GetPage(1)[0][30], 30 * 3000.0f / 59);
    // 100 x 60 uses N = 128: the heights are the corner of a 129 x 129 surface.
    std::vector<float> s(129 * 129);
    // The same seed again, so this surface draws the same random numbers as the grid above.
    KelmuSrand(77);
    QZ_Rand_Fract_BM::GenerateSurface(s.data(), 128, 2.0, 0.6);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            // The surface lies row by row with a stride of 129, the page has x first. A value of
            // 0.5 becomes 1500; one below -1 is held at 0.
            const double want = std::fmin(std::fmax((s[y * 129 + x] + 1.0) * 1000.0, 0.0), 8000.0);
            ASSERT_FLOAT_EQ(g.GetPage(2)[x][y], static_cast<float>(want)) << x << ", " << y;
        }
    // Height below 1e-10 taken as the width, rows 0 as the columns.
    ASSERT_EQ(g.SynthFractal(&source, 2.0, 0.6, 10.0, 5, 0.0, 0), 1);
    EXPECT_EQ(g.GetYdim(), 5);
    EXPECT_FLOAT_EQ(g.GetPage(1)[0][4], 10.0f);
}

TEST(QZ_DemEx, SynthFractalBoxAndCorrelatedTerrains) {
    QZ_Rand_Fract_BM source(0.6, 1.0, 1.0);
    const float box[12] = {141, 139, 37, 35, 2000, 1000, -1000, 1000, -500, 500, -3, 3};
    QZ_DemEx g;
    ASSERT_EQ(g.SynthFractalBox(&source, 50.0, 0.6, box, 9, 0), 1);
    // The pair was given as 141, 139: the ends of the box may come in either order.
    EXPECT_EQ(g.GetHeader()->West, 139.0f);
    EXPECT_EQ(g.GetHeader()->North, 37.0f);
    EXPECT_EQ(g.GetHeader()->Zmin, -3.0f);
    EXPECT_EQ(g.GetYdim(), 9);
    // Half a step in from the edge: -1000 + 0.5 x 250 = -875.
    EXPECT_FLOAT_EQ(g.GetPage(0)[0][0], -1000 + 0.5f * 2000 / 8);
    EXPECT_FLOAT_EQ(g.GetPage(1)[0][8], -500 + 8.5f * 1000 / 8);
    // No seed is set here, so only the limits from the last pair of the box are checked.
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y) {
            ASSERT_GE(g.GetPage(2)[x][y], -3.0f);
            ASSERT_LE(g.GetPage(2)[x][y], 3.0f);
        }

    QZ_Rand_SpatialCorrelated field("min=-1 max=1 SCL=0.01 hurst=0.8 fractal");
    ASSERT_EQ(g.SynthCorrelated(&field, 4.0f, 8, 2.0f, 6), 1);
    EXPECT_EQ(g.GetHeader()->West, 100.0f);
    EXPECT_EQ(g.GetHeader()->Zmin, -1.0f);
    // The last of 8 columns lies at the full width, the last of 6 rows at the full height.
    EXPECT_FLOAT_EQ(g.GetPage(0)[7][0], 4.0f);
    EXPECT_FLOAT_EQ(g.GetPage(1)[0][5], 2.0f);
}

} // namespace
