// Grid rendering into images: the shaded colour image, the hue relief, the stereo pair and the
// shading of a map bitmap. Expected pixels follow from the shading rule worked by hand (a flat cell's
// normal is (0, 0, 1)) and from the palette's own colour of the cell value.

#include "maps/dem.h"

#include "grid_reference_support.h"
#include "maps/geo_proj.h"
#include "maps/shade_settings.h"
#include "plot/image_kit.h"
#include "plot/packed_dib.h"
#include "plot/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bgr = std::array<int, 3>;

// A grid of nx x ny cells over 1 degree per cell from (0, 0), projected 100 m a cell.
void MakeGrid(QZ_Dem& dem, int nx, int ny, const std::function<float(int, int)>& value,
              const std::string& name = "") {
    // The degree box spans 0 to nx and 0 to ny, so cell (r, c) covers longitude c to c + 1 and
    // latitude r to r + 1.
    gridref::MakeGrid(dem, nx, ny, 0.0f, static_cast<float>(nx), 0.0f, static_cast<float>(ny), value);
    dem.GetHeader()->Px0 = 0.0f;
    dem.GetHeader()->Px1 = 100.0f * nx;
    // The name matters to rendering: one colour case below passes a Mandelbrot name and expects
    // its voids in black instead of white.
    SetDemName(*dem.GetHeader(), name);
}

// Pixel (r, c) with r the grid row (row 0 the bottom row in memory).
Bgr Pixel(const ImageDesc& image, int r, int c) {
    // Rows are bufferWidth bytes apart, padding included, so 3 * width would drift off from row 1
    // on. There is no range check: r and c must lie inside an allocated image.
    const std::uint8_t* p = image.pixels + static_cast<std::size_t>(r) * image.bufferWidth + 3 * c;
    return {p[0], p[1], p[2]};
}

// Gives the colour a renderer should write for cell value z. Because the tests pass it the palette
// that the renderer uses, or one built to match, they check the choice of value and shade and not
// the palette's own arithmetic.
Bgr PaletteBgr(const QZ_Pal1C& pal, double z, double shade, double brightness = 1.0) {
    unsigned char rgb[3];
    pal.ValueToBytes(z, rgb, shade);
    // The product is capped at 255 and then cut, not rounded, to a whole number.
    auto scaled = [&](unsigned char v) { return static_cast<int>(std::min(255.0, brightness * v)); };
    // ValueToBytes fills red first while image memory holds blue first, hence the reversed order.
    return {scaled(rgb[2]), scaled(rgb[1]), scaled(rgb[0])};
}

// White marks cells that the colour image leaves undrawn. Black marks voids of the Mandelbrot grid
// and the blank margin of the stereo image.
const Bgr kWhite{255, 255, 255};
const Bgr kBlack{0, 0, 0};

QZ_Pal1C JetPalette(double lo, double hi) {
    QZ_Pal1C pal;
    pal.SetScale(lo, hi, 240, 20, 0);
    return pal;
}

// The cases below show how the modes differ for a flat cell lit along (0, 0, -1): mode 1 keeps the
// sign, so -1 rises to the floor; mode 2 yields 1, which is lowered to 0.999; mode 0 ignores the
// light and uses 0.999.
ShadeSettings Settings(int mode, QZ_Vector3D direction, float floor = 0.0f, float brightness = 1.0f) {
    ShadeSettings s;
    s.light.mode = mode;
    s.light.direction = direction;
    s.floor = floor;
    s.brightness = brightness;
    return s;
}

} // namespace

// A grid that was never created has no cells, so each of the three renderers must return an
// unallocated image, with or without a palette.
TEST(GridRender, EmptyGridGivesZeroedDescriptors) {
    QZ_Dem dem;
    const QZ_Pal1C pal = JetPalette(0, 1);
    EXPECT_FALSE(dem.RenderColor(&pal, nullptr).IsAllocated());
    EXPECT_FALSE(dem.RenderRelief().IsAllocated());
    const ImageDesc shade = dem.RenderShade(&pal, nullptr);
    EXPECT_FALSE(shade.IsAllocated());
    EXPECT_EQ(shade.pixels, nullptr);
}

// Runs one table of grids through RenderColor. Cells in the first and last columns stay white,
// while the bottom and top rows repeat the colours of the rows next to them, which is why the 3 x
// 3 case expects the colour of (1, 1) at (0, 1) and (2, 1) too.
TEST(GridRender, ColourImageCases) {
    const QZ_Pal1C pal = JetPalette(0, 100);
    struct Case {
        const char* what;
        int nx, ny;
        std::function<float(int, int)> value;
        std::string name;
        bool palette;
        std::function<ShadeSettings()> settings; // null: no settings
        // (row, column, expected) pixels; every pixel not listed must be `rest` (when set).
        std::vector<std::tuple<int, int, Bgr>> pixels;
        std::function<Bgr(int, int)> rest;
    };
    // The inner lambda captures v by value because it outlives the call to at; a reference would
    // dangle.
    auto at = [](float v) { return [v](int, int) { return v; }; };
    // Expected values come from each case's formula: in the 3 x 3 grid cell (1, 1) is 10 x (3 + 1)
    // = 40, and under light mode 0 cell (2, 3) is 5 x 2 + 3 = 13. Brightness 0.5 turns white into
    // 127, since 127.5 is cut. Row 0 is the southern row, so the neighbours blanked by the void in
    // row 5 are in row 4, while (4, 4) straight below it keeps its colour.
    const Case cases[] = {
        {"3 x 3: only (1, 1) and its repeats",
         3,
         3,
         [](int r, int c) { return 10.0f * (3 * r + c); },
         "",
         true,
         nullptr,
         {{1, 1, PaletteBgr(pal, 40, 0.999)},
          {0, 1, PaletteBgr(pal, 40, 0.999)},
          {2, 1, PaletteBgr(pal, 40, 0.999)}},
         [](int, int) { return kWhite; }},
        {"flat, no palette, no settings",
         8,
         6,
         at(50),
         "",
         false,
         nullptr,
         {},
         [](int, int) { return kWhite; }},
        {"flat, no palette, light from above and brightness 0.5",
         8,
         6,
         at(50),
         "",
         false,
         [] { return Settings(2, QZ_Vector3D(0, 0, 1), 0.0f, 0.5f); },
         {{1, 1, Bgr{127, 127, 127}},
          {0, 3, Bgr{127, 127, 127}},
          {5, 6, Bgr{127, 127, 127}},
          {3, 0, kWhite},
          {3, 7, kWhite}},
         nullptr},
        {"flat, light mode 2: shade 1 lowered to 0.999",
         8,
         6,
         at(30),
         "",
         true,
         [] { return Settings(2, QZ_Vector3D(0, 0, -1)); },
         {{2, 3, PaletteBgr(pal, 30, 0.999)}, {0, 6, PaletteBgr(pal, 30, 0.999)}, {2, 0, kWhite}},
         nullptr},
        {"flat, light mode 1 from below: shade -1 raised to the floor",
         8,
         6,
         at(30),
         "",
         true,
         [] { return Settings(1, QZ_Vector3D(0, 0, -1), 0.3f); },
         {{2, 3, PaletteBgr(pal, 30, 0.3)}, {4, 6, PaletteBgr(pal, 30, 0.3)}},
         nullptr},
        {"light mode 0 keeps 0.999 with settings",
         8,
         6,
         [](int r, int c) { return 5.0f * r + c; },
         "",
         true,
         [] { return Settings(0, QZ_Vector3D(0, 0, -1), 0.3f); },
         {{2, 3, PaletteBgr(pal, 13, 0.999)}, {4, 5, PaletteBgr(pal, 25, 0.999)}},
         nullptr},
        {"a void in row 5 blanks its cell and the two cells south-west and south-east of it",
         10,
         8,
         [](int r, int c) { return r == 5 && c == 4 ? -30000.0f : 60.0f; },
         "",
         true,
         nullptr,
         {{5, 4, kWhite},
          {4, 3, kWhite},
          {4, 5, kWhite},
          {4, 4, PaletteBgr(pal, 60, 0.999)},
          {5, 3, PaletteBgr(pal, 60, 0.999)},
          {6, 4, PaletteBgr(pal, 60, 0.999)}},
         nullptr},
        {"Mandelbrot voids are black",
         10,
         8,
         [](int r, int c) { return r == 5 && c == 4 ? -30000.0f : 60.0f; },
         "Geometry Terrain (Mandelbrot)",
         true,
         nullptr,
         {{5, 4, kBlack}, {4, 3, kBlack}, {4, 5, kBlack}, {4, 4, PaletteBgr(pal, 60, 0.999)}, {0, 0, kWhite}},
         nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QZ_Dem dem;
        MakeGrid(dem, k.nx, k.ny, k.value, k.name);
        // Declared outside the condition so that the pointer handed to RenderColor stays valid
        // during the call.
        ShadeSettings s;
        if (k.settings)
            s = k.settings();
        const ImageDesc image = dem.RenderColor(k.palette ? &pal : nullptr, k.settings ? &s : nullptr);
        // The checks up to the row width must be fatal, because Pixel reads memory on the strength
        // of them.
        ASSERT_TRUE(image.IsAllocated());
        ASSERT_EQ(image.Width(), k.nx);
        ASSERT_EQ(image.Height(), k.ny);
        ASSERT_EQ(image.BitsPerPixel(), 24);
        // Rows are padded to four bytes: ten pixels take 30 bytes, so their row needs at least 32.
        ASSERT_EQ(image.bufferWidth % 4, 0);
        for (const auto& [r, c, want] : k.pixels)
            EXPECT_EQ(Pixel(image, r, c), want) << "pixel " << r << ", " << c;
        // Cases without a rest function check their listed pixels alone; the others have the whole
        // image swept, so a stray coloured pixel fails too.
        if (k.rest)
            for (int r = 0; r < k.ny; ++r)
                for (int c = 0; c < k.nx; ++c) {
                    bool listed = false;
                    for (const auto& [lr, lc, want] : k.pixels)
                        listed |= lr == r && lc == c;
                    if (!listed) {
                        EXPECT_EQ(Pixel(image, r, c), k.rest(r, c)) << "pixel " << r << ", " << c;
                    }
                }
    }
}

TEST(GridRender, SingleRowAndNarrowGridsStayWhite) {
    // None of these sizes has a cell with neighbours on all four sides: two have a single row, and
    // the third has only its first and last columns.
    for (auto [nx, ny] : {std::pair{1, 1}, std::pair{5, 1}, std::pair{2, 4}}) {
        // Packs the size into one number for the failure message: 5 x 1 shows as 51 and 2 x 4 as
        // 24.
        SCOPED_TRACE(nx * 10 + ny);
        QZ_Dem dem;
        MakeGrid(dem, nx, ny, [](int, int) { return 5.0f; });
        const QZ_Pal1C pal = JetPalette(0, 10);
        const ImageDesc image = dem.RenderColor(&pal, nullptr);
        ASSERT_TRUE(image.IsAllocated());
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c)
                EXPECT_EQ(Pixel(image, r, c), kWhite);
    }
}

// RenderRelief takes no palette, so the test builds the matching one itself from the grid's height
// range.
TEST(GridRender, ReliefUsesHueOverTheRange) {
    QZ_Dem dem;
    MakeGrid(dem, 6, 5, [](int r, int c) { return 100.0f * r + 10.0f * c; });
    QZ_Pal3C pal;
    const DemHeader& h = *dem.GetHeader();
    // Must follow MakeGrid, since the first group of five takes its limits from the header of the
    // filled grid.
    const double ranges[15] = {h.Zmin, h.Zmax, 1, 0, 360, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1};
    pal.SetRanges(ranges);
    const ImageDesc image = dem.RenderRelief();
    ASSERT_TRUE(image.IsAllocated());
    // Only inner cells are compared, as the border does not carry its own cells' colours.
    for (int r = 1; r < 4; ++r)
        for (int c = 1; c < 5; ++c)
            EXPECT_EQ(Pixel(image, r, c), PaletteBgr(pal, 100.0 * r + 10.0 * c, 0.999));
    // Guards against a palette that gives one colour for everything, which would let the loop
    // above pass. The two cells hold 110 and 340.
    EXPECT_NE(Pixel(image, 1, 1), Pixel(image, 3, 4));
}

// The parallax is the cell value times the factor, cut to a whole number and held within -30 to
// 29. So 150 gives 15, 600 would give 60 but stops at 29, and -600 stops at -30.
TEST(GridRender, StereoParallax) {
    // Zs 1 over Zmin 0 .. Zmax 300: a factor of 0.1 a metre. Every row keeps one parallax while the
    // palette colours change from cell to cell.
    struct Case {
        float base;
        int parallax;
    } cases[] = {{150.0f, 15}, {600.0f, 29}, {-600.0f, -30}, {0.0f, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.base);
        QZ_Dem dem;
        const int nx = 90, ny = 6;
        // The slope runs away from zero and adds at most 8.9, so the cut result is the same in
        // every column: 158.9 x 0.1 = 15.89 still gives 15.
        MakeGrid(dem, nx, ny, [&](int, int c) { return k.base + 0.1f * c * (k.base < 0 ? -1.0f : 1.0f); });
        // Set after MakeGrid so that the factor comes from this range and not from the narrow
        // spread of the cells.
        dem.GetHeader()->Zmin = 0.0f;
        dem.GetHeader()->Zmax = 300.0f;
        // The 9 on either side just covers the 8.9 spread, so colours vary along the row and a
        // wrong shift shows up.
        const QZ_Pal1C pal = JetPalette(k.base - 9, k.base + 9);
        const ImageDesc colour = dem.RenderColor(&pal, nullptr);
        const ImageDesc stereo = dem.RenderShade(&pal, nullptr);
        ASSERT_TRUE(stereo.IsAllocated());
        ASSERT_EQ(stereo.Width(), nx);
        const int t = k.parallax;
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c) {
                const Bgr got = Pixel(stereo, r, c);
                // The top row and the first 30 columns are black. With the largest shift of 30,
                // column 30 still reads from column 0 and never before the row.
                if (r == ny - 1 || c < 30) {
                    EXPECT_EQ(got, kBlack) << r << ", " << c;
                    continue;
                }
                // A plain byte offset, because a shift near the right edge runs past the row's end
                // into the next row. The last row is skipped above, so the furthest read, from row
                // 4, still lands inside the image.
                const std::size_t o = static_cast<std::size_t>(r) * colour.bufferWidth + 3 * c;
                const std::uint8_t* a = colour.pixels;
                // Blue and green come from t columns to the right and red from t columns to the
                // left, which gives each eye its own view.
                EXPECT_EQ(got[0], a[o + 3 * t]) << r << ", " << c;
                EXPECT_EQ(got[1], a[o + 1 + 3 * t]) << r << ", " << c;
                EXPECT_EQ(got[2], a[o + 2 - 3 * t]) << r << ", " << c;
            }
        // The shift is seen: pixel (2, 40) takes its blue from column 40 + t.
        if (t != 0) {
            EXPECT_EQ(Pixel(stereo, 2, 40)[0], Pixel(colour, 2, 40 + t)[0]);
            EXPECT_EQ(Pixel(stereo, 2, 40)[2], Pixel(colour, 2, 40 - t)[2]);
        }
    }
}

TEST(GridRender, StereoOfAFlatRangeHasNoParallax) {
    QZ_Dem dem;
    MakeGrid(dem, 40, 4, [](int, int c) { return c == 0 ? 0.0f : 7.0f; }); // Zmin 0, cell 0 gives 0/0
    // Overrides the header after the cells are filled, leaving a height range of zero.
    dem.GetHeader()->Zmin = dem.GetHeader()->Zmax = 7.0f;
    const ImageDesc stereo = dem.RenderShade(nullptr, nullptr);
    ASSERT_TRUE(stereo.IsAllocated());
    // Column 30 is the first one beyond the black margin, so white here shows that the pixel was
    // drawn.
    EXPECT_EQ(Pixel(stereo, 1, 30), kWhite); // 0 x infinity: no shift
}

namespace {

// A white 24-bit DIB of w x h, each byte 200.
DibHandle GreyDib(int w, int h) {
    DibHandle dib = DibCreate(w, h, 24);
    std::uint8_t* bits = DibBits(dib->Header());
    // Fills whole rows including their padding. Equal bytes in all channels make the later checks
    // independent of channel order.
    std::memset(bits, 200, static_cast<std::size_t>(DibRowStride(w, 24)) * h);
    return dib;
}

} // namespace

TEST(GridRender, ShadeDibWithGrid) {
    // A grid over 10 .. 30 E, 40 .. 60 N, one cell a degree, flat but for a ridge along column 10.
    QZ_Dem dem;
    DemHeader h = demtest::NativeHeader(20, 20, 10, 30, 40, 60);
    h.Px0 = 0;
    h.Px1 = 20 * 1000.0f;
    ASSERT_EQ(dem.Create(&h), 1);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            dem.GetRows()[r][c] = c == 10 ? 500.0f : 0.0f;
    QZ_GeoProj proj(20, 50, "");
    proj.SetMapBox(10, 30, 40, 60, 0, 0);
    // Light from straight above gives a flat cell shade 1, lowered to 0.999, and anything sloping
    // a smaller one.
    ShadeSettings settings = Settings(1, QZ_Vector3D(0, 0, 1));
    MeshViewSettings view;
    // The view only points at proj, so proj has to outlive every call that uses the view.
    view.projection = &proj;
    view.shading = 1;

    // Kept unchanged as the reference; each 24-bit block below shades its own copy.
    const DibHandle original = GreyDib(40, 40);
    auto byteAt = [](const PackedDib& d, int row, int col) {
        return DibBits(d.Header())[static_cast<std::size_t>(row) * DibRowStride(DibWidth(&d), 24) + 3 * col];
    };
    {
        SCOPED_TRACE("shading switched off");
        DibHandle dib = DibCopy(original.get());
        view.shading = 0;
        ShadeDibWithGrid(dib.get(), &dem, &view, &settings);
        EXPECT_EQ(dib->bytes, original->bytes);
        // Restored because the later blocks share this view.
        view.shading = 1;
    }
    {
        SCOPED_TRACE("map box beside the grid");
        QZ_GeoProj away(100, 50, "");
        away.SetMapBox(90, 110, 40, 60, 0, 0);
        MeshViewSettings awayView = view;
        awayView.projection = &away;
        DibHandle dib = DibCopy(original.get());
        ShadeDibWithGrid(dib.get(), &dem, &awayView, &settings);
        EXPECT_EQ(dib->bytes, original->bytes);
    }
    {
        SCOPED_TRACE("flat cells at 0.999, the ridge's slopes darker, the border untouched");
        DibHandle dib = DibCopy(original.get());
        // The map box spans 20 degrees over 40 pixels, half a degree each: column 10 is 10 + 5 =
        // 15 E and row 20 is 40 + 10 = 50 N.
        ShadeDibWithGrid(dib.get(), &dem, &view, &settings);
        // Pixel row 20 lies at 50 N (grid row 10), pixel column 10 at 15 E (grid column 5).
        EXPECT_EQ(byteAt(*dib, 20, 10), 199); // 200 x 0.999
        EXPECT_LT(byteAt(*dib, 20, 18), 199); // 19 E: grid column 9, west of the ridge
        EXPECT_EQ(byteAt(*dib, 0, 10), 200);  // pixel row 0
        EXPECT_EQ(byteAt(*dib, 20, 1), 200);  // pixel column 1
        EXPECT_EQ(byteAt(*dib, 1, 10), 200);  // 40.5 N: grid row 0, outside 1 .. Ydim - 3
    }
    {
        SCOPED_TRACE("an 8-bit bitmap is left alone");
        DibHandle dib = DibCreate(40, 40, 8);
        // Taken before the call, since this bitmap is new and has no reference copy to compare
        // with.
        const std::vector<std::uint8_t> before = dib->bytes;
        ShadeDibWithGrid(dib.get(), &dem, &view, &settings);
        EXPECT_EQ(dib->bytes, before);
    }
}
