/*
 * Renders pages of a grid to bitmaps and draws them as filled rectangles on a device context that
 * records its calls, so that pixels and rectangles can be compared without a screen. Terrain
 * builds the grid, with coordinates on pages 0 and 1 and the heights on page 2, and either the
 * grid renders itself or a scene takes it over and draws a section. Expected colours come from the
 * same palette the drawing uses, so the tests check which value and brightness reach a place and
 * not the palette itself.
 */
#include "maps/paged_scene.h"

#include "maps/dem_ex.h"
#include "platform/recording_dc.h"
#include "plot/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QZ_Pal1C Grey(double lo, double hi) {
    QZ_Pal1C pal;
    pal.SetScale(lo, hi, 20.0, 240.0, 1);
    return pal;
}

// The bitmap stores blue first, so the palette's red, green and blue are reversed before the
// comparison.
std::array<int, 3> Bgr(const QZ_Pal1C& pal, double value, double brightness) {
    unsigned char rgb[3] = {};
    pal.ValueToBytes(value, rgb, brightness);
    return {rgb[2], rgb[1], rgb[0]};
}

std::array<int, 3> PixelAt(const ImageDesc& im, int r, int c) {
    // Rows are bufferWidth bytes apart, padding included; using 3 x width would go wrong from the
    // second row on.
    const std::uint8_t* p = im.pixels + r * im.bufferWidth + 3 * c;
    return {p[0], p[1], p[2]};
}

// A "Geometry Terrain" grid of nx x ny nodes at the spacing, heights value(x, y) on page 2.
template <class F>
std::unique_ptr<QZ_DemEx> Terrain(int nx, int ny, float spacing, F value,
                                  const char* name = "Geometry Terrain") {
    // The unique_ptr lets a test keep the grid for RenderPage or hand it to a scene with
    // release(), after which the scene holds the pointer.
    auto g = std::make_unique<QZ_DemEx>();
    EXPECT_EQ(g->CreateGrid(0, 1, nx, 0, 1, ny, 0, 10, 3, name, "--"), 1);
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y) {
            g->GetPage(0)[x][y] = x * spacing;
            g->GetPage(1)[x][y] = y * spacing;
            g->GetPage(2)[x][y] = value(x, y);
        }
    for (int p = 0; p < 3; ++p)
        g->SetPageMeta(p, 0, 10, -1e10, 0, "height");
    return g;
}

TEST(QZ_DemEx, RenderPageRowsAndShading) {
    auto g = Terrain(3, 2, 1.0f, [](int x, int y) { return static_cast<float>(x + 3 * y); });
    // Page 1 serves as the brightness page in the shaded call, so its coordinates are overwritten.
    // Over the range 0 to 10, 15 gives 1.5 and is held to 1, -3 is held to 0, and 5 gives 0.5.
    g->GetPage(1)[0][0] = 15; // brightness held to 1
    g->GetPage(1)[1][0] = -3; // held to 0
    g->GetPage(1)[2][0] = 5;
    const QZ_Pal1C pal = Grey(0, 5);
    ImageDesc plain = g->RenderPage(2, &pal, -1, 0, 1);
    ASSERT_NE(plain.pixels, nullptr);
    EXPECT_EQ(plain.Width(), 3);
    EXPECT_EQ(plain.Height(), 2);
    EXPECT_EQ(plain.BitsPerPixel(), 24);
    EXPECT_EQ(plain.bufferWidth, 12); // 9 bytes of pixels padded to 12
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(PixelAt(plain, r, c), Bgr(pal, c + 3 * r, 1.0)) << r << ", " << c;

    ImageDesc shaded = g->RenderPage(2, &pal, 1, 0.0f, 10.0f);
    ASSERT_NE(shaded.pixels, nullptr);
    EXPECT_EQ(PixelAt(shaded, 0, 0), Bgr(pal, 0, 1.0));
    EXPECT_EQ(PixelAt(shaded, 0, 1), Bgr(pal, 1, 0.0));
    EXPECT_EQ(PixelAt(shaded, 0, 2), Bgr(pal, 2, 0.5));

    // The grid view's call (b = -1, lo 0, hi 1.0) gives the unshaded image.
    ImageDesc view;
    g->RenderPage(view, 2, &pal, -1, 0, 1.0f);
    ASSERT_NE(view.pixels, nullptr);
    // Two rows of 12 bytes. The padding is compared too, so both forms of the call must leave it
    // the same.
    EXPECT_EQ(std::memcmp(view.pixels, plain.pixels, 24), 0);

    // Pages that do not exist, no palette, an empty grid: a zeroed descriptor.
    EXPECT_EQ(g->RenderPage(3, &pal, -1, 0, 1).pixels, nullptr);
    EXPECT_EQ(g->RenderPage(2, &pal, 7, 0, 1).pixels, nullptr);
    EXPECT_EQ(g->RenderPage(2, nullptr, -1, 0, 1).pixels, nullptr);
    QZ_DemEx empty;
    EXPECT_EQ(empty.RenderPage(0, &pal, -1, 0, 1).pixels, nullptr);
}

TEST(PagedGridScene, SectionRectanglesOnTheRecordingDc) {
    QZ_Pal1C pal = Grey(0, 10);
    PagedGridScene scene(
        Terrain(3, 3, 100.0f, [](int x, int y) { return static_cast<float>(x + y); }).release());
    EXPECT_NE(scene.GetVertexGrid(), nullptr);
    platform::RecordingDC dc;
    // Drawing also copies the page's label to the palette, which is why the palette is passed
    // without const.
    ASSERT_EQ(scene.DrawSection(&dc, 1000, 2000, 0.5f, 2, &pal, 0), 1);
    EXPECT_EQ(pal.GetLabel(), "height");
    const auto fills = dc.OfKind(platform::RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 9u);
    for (const auto* f : fills) {
        // Nodes are 100 x 0.5 = 50 apart on the device, so squares of 70 overlap their neighbours
        // and leave no gaps.
        EXPECT_EQ(f->rect.Width(), 70);
        EXPECT_EQ(f->rect.Height(), 70);
    }
    // Row y = 0 first; node [1][0] at x 1000 + 50, y 2000.
    EXPECT_EQ(fills[1]->rect.left, 1050 - 35);
    EXPECT_EQ(fills[1]->rect.top, 2000 - 35);
    // The second rectangle is x = 1, y = 0, whose value x + y is 1.
    EXPECT_EQ(fills[1]->brush.color, static_cast<platform::ColorRef>(pal.ValueToColor(1.0)));
}

TEST(PagedGridScene, NoDataNodesAndSubdivision) {
    QZ_Pal1C pal = Grey(0, 10);
    auto g = Terrain(3, 3, 100.0f, [](int, int) { return -1e10f; });
    PagedGridScene scene(g.release());
    platform::RecordingDC dc;
    // Each node holds -1e10, the no-data mark given to SetPageMeta. The call still returns 1:
    // having nothing to paint is not a failure.
    ASSERT_EQ(scene.DrawSection(&dc, 0, 0, 0.5f, 2, &pal, 1), 1);
    EXPECT_TRUE(dc.OfKind(platform::RecordKind::FillRect).empty());
    platform::RecordingDC refined;
    ASSERT_EQ(scene.DrawSection(&refined, 0, 0, 0.5f, 2, &pal, 2), 1);
    // 2 x 2 cells, each four rectangles.
    const auto fills = refined.OfKind(platform::RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 16u);
    EXPECT_EQ(fills[0]->rect.left, -12); // (0 - 50 / 2) x 0.5 truncated
    // Four pieces per cell are 50 units wide, or 25 on the device; the extra unit makes neighbours
    // overlap. The left edge, -12.5, is cut towards zero, not rounded down.
    EXPECT_EQ(fills[0]->rect.Width(), 26);
}

TEST(PagedGridScene, RefusedSectionsAndLargeGrids) {
    QZ_Pal1C pal = Grey(0, 10);
    // The grid's name decides here: the same shape and values called "Geometry Terrain" can be
    // drawn.
    PagedGridScene vertical(Terrain(
                                3, 3, 1.0f, [](int, int) { return 1.0f; }, "Vertical grids")
                                .release());
    platform::RecordingDC dc;
    EXPECT_EQ(vertical.DrawSection(&dc, 0, 0, 1.0f, 2, &pal, 0), 0);
    PagedGridScene terrain(Terrain(3, 3, 1.0f, [](int, int) { return 1.0f; }).release());
    EXPECT_EQ(terrain.DrawSection(&dc, 0, 0, 1.0f, 3, &pal, 0), 0); // no page 3
    // A refusal has to come before the first drawing call, so the context stays untouched.
    EXPECT_TRUE(dc.Records().empty());

    auto big = std::make_unique<QZ_DemEx>();
    ASSERT_EQ(big->CreateGrid(0, 1, 4000, 0, 1, 100, 0, 1, 1, "g", "t"), 1);
    PagedGridScene large(big.release());
    // Construction succeeds for a grid this large but leaves both arrays null, so a caller must
    // test them before indexing.
    EXPECT_EQ(large.GetVertexGrid(), nullptr);
    EXPECT_EQ(large.GetColorGrid(), nullptr);
}

} // namespace
