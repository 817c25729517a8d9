/*
 * Builds coloured meshes from small paged grids and writes one grid as a plot file, checking the
 * vertices, the colours and the text. Pages 0 and 1 of a grid hold the node coordinates, page 2
 * the height and the later pages values; value layer k is page 2 + k. A scene is made from a grid,
 * BuildMesh fills its vertex and colour arrays, and ExportPlotData writes the nodes through a map
 * projection. The export test reads its own file back as a table, so the writer and the reader are
 * checked together.
 */
#include "maps/dem_ex.h"
#include "maps/geo_proj.h"
#include "maps/paged_scene.h"
#include "plot/palette.h"
#include "support/support.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// nx x ny nodes at spacing 100, heights from h(x, y), a value page 3 of 10 x + y.
template <class F> QZ_DemEx* Grid(int nx, int ny, const char* name, F h) {
    // Returned as a raw pointer that nothing here deletes; each caller passes it straight to a
    // PagedGridScene.
    auto* g = new QZ_DemEx;
    EXPECT_EQ(g->CreateGrid(0, 1, nx, 0, 1, ny, 0, 10, 4, name, "--"), 1);
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y) {
            g->GetPage(0)[x][y] = 100.0f * x;
            g->GetPage(1)[x][y] = 100.0f * y;
            g->GetPage(2)[x][y] = h(x, y);
            g->GetPage(3)[x][y] = 10.0f * x + y;
        }
    g->SetPageMeta(2, 0, 2000, -1e10, 0, "H");
    // The label reappears in the exported file as its heading and as the name of the fourth
    // column, and the range 0 to 100 is the one the default palette must take.
    g->SetPageMeta(3, 0, 100, -1e10, 0, "slip");
    return g;
}

// Exact comparison suits the constants tested, 0.5 and 1, which a float holds without rounding.
// Palette colours are compared with a tolerance instead.
bool Same(const FloatTriplet& t, float r, float g, float b) {
    return t.a == r && t.b == g && t.c == b;
}

TEST(PagedGridScene, SurfaceMeshBordersAndLightModes) {
    PagedGridScene scene(Grid(4, 4, "Geometry Terrain", [](int, int) { return 1500.0f; }));
    QZ_Pal1C pal;
    pal.SetScale(0, 2000, 240, 40, 3);
    for (int mode : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(mode);
        MeshViewSettings view;
        view.light.mode = mode;
        view.light.direction = QZ_Vector3D(0, 0, 1);
        ASSERT_EQ(scene.BuildMesh(0.01f, 0.001f, 100, 100, 1000, &view, 5, &pal), 1);
        FloatTriplet** c = scene.GetColorGrid();
        // The rows y = 0 and y = 3 are grey along their whole length, and so is x = 3. The side x
        // = 0 is not: c[0][1] below carries the palette colour.
        for (int x = 0; x < 4; ++x) {
            EXPECT_TRUE(Same(c[x][0], 0.5f, 0.5f, 0.5f));
            EXPECT_TRUE(Same(c[x][3], 0.5f, 0.5f, 0.5f));
        }
        EXPECT_TRUE(Same(c[3][1], 0.5f, 0.5f, 0.5f));
        double rgb[3];
        pal.ValueToRgbVec(1500.0, rgb, 1.0); // a flat surface: shade 1 in every mode
        EXPECT_FLOAT_EQ(c[1][2].a, static_cast<float>(rgb[0]));
        EXPECT_FLOAT_EQ(c[0][1].c, static_cast<float>(rgb[2]));
        // Node [2][1] lies at (200, 100, 1500). With the centre (100, 100, 1000) taken off and the
        // scales applied it becomes 0.01 x 100 = 1, 0 and 0.001 x 500 = 0.5.
        const FloatTriplet& p = scene.GetVertexGrid()[2][1];
        EXPECT_FLOAT_EQ(p.a, 0.01f * 100);
        EXPECT_FLOAT_EQ(p.b, 0.0f);
        EXPECT_FLOAT_EQ(p.c, 0.001f * 500);
    }
}

TEST(PagedGridScene, ValueMeshWhiteAndPaletteColours) {
    PagedGridScene scene(Grid(3, 2, "Vertical grids", [](int x, int) { return 10.0f * x; }));
    MeshViewSettings view;
    // Layer -1 asks for no value colouring, so the mesh is white and no palette is needed.
    ASSERT_EQ(scene.BuildMesh(1, 1, 0, 0, 0, &view, -1, nullptr), 1);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_TRUE(Same(scene.GetColorGrid()[x][y], 1, 1, 1));
    ASSERT_EQ(scene.BuildMesh(1, 1, 0, 0, 0, &view, 1, nullptr), 1);
    QZ_Pal1C own;
    own.SetScale(0, 100, 240, 40, 3);
    double rgb[3];
    // Layer 1 reads page 3, where node [2][1] holds 10 x 2 + 1 = 21. With a null palette the scene
    // must scale its own from that page's range, 0 to 100.
    own.ValueToRgbVec(21.0, rgb, 1.0);
    EXPECT_FLOAT_EQ(scene.GetColorGrid()[2][1].b, static_cast<float>(rgb[1]));
    EXPECT_EQ(scene.BuildMesh(1, 1, 0, 0, 0, &view, 2, nullptr), 0); // no page 4

    auto* big = new QZ_DemEx;
    ASSERT_EQ(big->CreateGrid(0, 1, 3800, 0, 1, 2, 0, 1, 3, "g", "t"), 1);
    // Pages 0 to 2 exist in this grid, so the refusal does not come from a missing page.
    PagedGridScene large(big);
    EXPECT_EQ(large.BuildMesh(1, 1, 0, 0, 0, &view, 0, nullptr), 0);
}

TEST(PagedGridScene, ExportsPlotDataWithTheFaultPlane) {
    kelmu_test::TempFolder dir;
    PagedGridScene scene(Grid(10, 4, "Vertical grids", [](int, int) { return 1500.0f; }));
    auto fault = std::make_unique<SceneFaultPlane>();
    fault->strike = static_cast<float>(M_PI / 2);
    fault->dip = static_cast<float>(M_PI / 4);
    fault->D_0 = 5;
    fault->D1 = 7;
    scene.faultPlane = std::move(fault);
    scene.comment = "test fault";
    QZ_GeoProj proj(140.0, 36.0, "WGS84");
    MeshViewSettings view;
    view.projection = &proj;
    const std::string path = dir / "fault.ps0";
    ASSERT_EQ(scene.ExportPlotData(path, &view, 1), 1);
    const std::string text = kelmu_test::ReadText(path);
    // The angles are set in radians and printed in degrees, and 10 x 4 nodes give the 40 samples.
    // The text is compared whole, so any change of spacing or order in the header shows up here.
    const std::string head =
        "PSDATA02\n! slip\n"
        "! lo_ul=0.000000, la_ul=0.000000, lo_ur=0.000000, la_ur=0.000000, h_u=0, h_b=0\n"
        "! strike=90.00, dip=45.00, D_0=5, D1=7\n! n_strike=10, n_dip=4\n! test fault\n"
        "SAMPLES 40\nLo\tLa\tH\tslip\n1.0\t1.0\t1.0\t1.0\nPLOT_TYPE: 2\t2\t2\t2\nPLOT_XY: 1\t0\t0\t2\n";
    ASSERT_EQ(text.substr(0, head.size()), head);

    QZ_MultiVarObj table;
    ASSERT_EQ(table.ReadPlotData(path), 40);
    double** d = table.GetData();
    // x runs fastest in the file: row 39 is x = 9, y = 3, with the value 93. Rows 0 and 1 would
    // expose swapped axes.
    for (int row : {0, 1, 39}) {
        const int x = row % 10, y = row / 10;
        Point2D ll;
        proj.InverseFromCentre(100.0 * x, 100.0 * y, ll);
        EXPECT_NEAR(d[0][row], ll.x, 1e-6);
        EXPECT_NEAR(d[1][row], ll.y, 1e-6);
        // Heights change sign on export, so the third column counts downwards.
        EXPECT_EQ(d[2][row], -1500.0);
        EXPECT_EQ(d[3][row], 10.0 * x + y);
    }
    // Node [0][0] has zero offset and must land on the projection's centre; a larger x then lies
    // further east.
    EXPECT_NEAR(d[0][0], 140.0, 1e-6);
    EXPECT_NEAR(d[1][0], 36.0, 1e-6);
    EXPECT_GT(d[0][1], 140.0);

    // An empty grid and a folder that does not exist both give 0.
    PagedGridScene empty(new QZ_DemEx);
    EXPECT_EQ(empty.ExportPlotData(dir / "e.ps0", &view, 0), 0);
    EXPECT_EQ(scene.ExportPlotData(dir / "none/x.ps0", &view, 1), 0);
}

} // namespace
