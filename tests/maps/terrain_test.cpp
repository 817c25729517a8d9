#include "maps/dem.h"
#include "maps/fractal_image.h"

#include "core/crand.h"
#include "seismicity/fractal_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// east, west, north, south
const float kBox[4] = {139.2f, 139.0f, 35.1f, 35.0f};

} // namespace

TEST(EscapeCounts, MandelbrotAndJulia) {
    struct Case {
        double re, im;
        int count;
    };
    // (1, 0): z = 0, 1, 2, 5; (-2, 0) stays at |z|^2 = 4, which does not exceed 4; (2, 2): |z_1|^2 = 8.
    const Case cases[] = {{0, 0, 512}, {1, 0, 3}, {-2, 0, 512}, {2, 2, 1}, {0.335, 0, 9}, {3, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(MandelbrotCount2(c.re, c.im), c.count) << c.re << ", " << c.im;
    // z^3 + c at c = 1: 0, 1, 2, 9; z^4 + c: 0, 1, 2, 17.
    EXPECT_EQ(MandelbrotCount3(1, 0), 3);
    EXPECT_EQ(MandelbrotCount4(1, 0), 3);
    EXPECT_EQ(MandelbrotCount3(0, 0), 512);
    EXPECT_EQ(MandelbrotCount4(0, 0), 512);
    // c = i: z_1 = i, z_2 = -1 + i ... for the cube: z_2 = i^3 + i = 0, a cycle that stays.
    EXPECT_EQ(MandelbrotCount3(0, 1), 512);
    EXPECT_EQ(JuliaCount({3.0, 0.0}), 0);
    EXPECT_EQ(JuliaCount({2.0, 0.0}), 0);
    const int fromZero = JuliaCount({0.0, 0.0});
    EXPECT_GE(fromZero, 1);
    EXPECT_LE(fromZero, 512);
    EXPECT_EQ(EscapeCount(2, 1, 0), 3);
    EXPECT_EQ(EscapeCount(7, 3, 0), 0);
    EXPECT_EQ(JuliaConstant, std::complex<double>(-0.7269, 0.1889));
}

TEST(EscapeCounts, ImageBytesAndColours) {
    // A window of one point: every pixel has count 9.
    const double point[4] = {0.335, 0.335, 0.0, 0.0};
    const int width = 3, height = 2, stride = 12; // 9 bytes a row rounded up to 12
    std::vector<unsigned char> bytes(stride * height, 0xAB);
    EXPECT_EQ(FractalImage(point, bytes.data(), width, height, 2), 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(bytes[y * stride + 3 * x], 32);
            EXPECT_EQ(bytes[y * stride + 3 * x + 1], 144);
            EXPECT_EQ(bytes[y * stride + 3 * x + 2], 72);
        }
        for (int pad = 9; pad < stride; ++pad)
            EXPECT_EQ(bytes[y * stride + pad], 0xAB);
    }
    std::vector<float> cells(3 * width * height);
    float* rows[2] = {cells.data(), cells.data() + 3 * width};
    EXPECT_EQ(FractalColours(point, nullptr, rows, width, height, 2), 1);
    for (int i = 0; i < width * height; ++i) {
        EXPECT_FLOAT_EQ(cells[3 * i], 32 / 255.0f);
        EXPECT_FLOAT_EQ(cells[3 * i + 1], 144 / 255.0f);
        EXPECT_FLOAT_EQ(cells[3 * i + 2], 72 / 255.0f);
    }
    // The default window starts at -2 - 1.5i, outside the set: count 1 there.
    std::vector<unsigned char> image(8 * 4);
    EXPECT_EQ(FractalImage(nullptr, image.data(), 2, 4, 2), 1);
    EXPECT_EQ(image[0], 32);
}

TEST(FractalTerrain, LogarithmOfTheCounts) {
    QZ_Dem dem;
    ASSERT_EQ(dem.CreateFractalTerrain(kBox, nullptr, 9, 5, 2), 1);
    const DemHeader* h = dem.GetHeader();
    EXPECT_EQ(h->Xdim, 9);
    EXPECT_EQ(h->Ydim, 5);
    EXPECT_STREQ(h->Name, "Geometry Terrain (Mandelbrot)");
    EXPECT_STREQ(h->Title, "--");
    EXPECT_EQ(h->Zmin, 0.0f);
    EXPECT_EQ(h->Zmax, 3000.0f);
    EXPECT_EQ(h->Mark2, 37);
    EXPECT_EQ(h->Ver, 3);
    EXPECT_GT(h->Px1 - h->Px0, 0.0f);
    float** rows = dem.GetRows();
    // Middle row: imaginary 0; column 0: real -2, inside the set.
    EXPECT_NEAR(rows[2][0], 2709.27f, 0.01f);
    EXPECT_FLOAT_EQ(rows[2][4], 1000.0f * std::log10(512.0f)); // c = 0
    EXPECT_FLOAT_EQ(rows[2][6], 1000.0f * std::log10(3.0f));   // c = 1
    EXPECT_EQ(rows[0][0], 0.0f);                               // c = -2 - 2i, count 1
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 9; ++c)
            EXPECT_GE(rows[r][c], 0.0f);

    // The Julia kind: a start with |z| >= 2 has count 0, which is minus infinity.
    QZ_Dem julia;
    ASSERT_EQ(julia.CreateFractalTerrain(kBox, nullptr, 5, 5, 0), 1);
    EXPECT_EQ(julia.GetRows()[0][0], -std::numeric_limits<float>::infinity());
}

TEST(RandomTerrain, SurfaceOverTheCoveringPowerOfTwo) {
    QZ_Rand_Fract_BM source(0.6, 1.0, 1.0);
    QZ_Dem dem;
    KelmuSrand(2024);
    ASSERT_EQ(dem.CreateTerrain(&source, 50.0, kBox, 100, 60, 0), 1);
    const DemHeader* h = dem.GetHeader();
    EXPECT_STREQ(h->Name, "Geometry Terrain");
    EXPECT_EQ(h->Zmin, -50.0f);
    EXPECT_EQ(h->Zmax, 50.0f);
    EXPECT_GT(h->Py1 - h->Py0, 0.0f);
    // 100 x 60 takes n = 128: the cells are the corner of a 129 x 129 surface.
    std::vector<float> surface(129 * 129);
    KelmuSrand(2024);
    QZ_Rand_Fract_BM::GenerateSurface(surface.data(), 128, 50.0, 0.6);
    float** rows = dem.GetRows();
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 100; ++c)
            ASSERT_EQ(rows[r][c], surface[r * 129 + c]) << r << ", " << c;

    QZ_Dem square;
    ASSERT_EQ(square.CreateTerrain(&source, 1.0, kBox, 7, 0, 0), 1);
    EXPECT_EQ(square.GetXdim(), 7);
    EXPECT_EQ(square.GetYdim(), 7);
}

TEST(RandomTerrain, CorrelatedFieldRightAfterCreation) {
    QZ_Rand_Fract_BM source(0.6, 1.0, 1.0);
    QZ_Dem dem;
    ASSERT_EQ(dem.CreateTerrain(&source, 100.0, kBox, 40, 30, 1), 1);
    float** rows = dem.GetRows();
    float lo = 1e30f, hi = -1e30f;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) {
            ASSERT_TRUE(std::isfinite(rows[r][c])) << r << ", " << c;
            lo = std::min(lo, rows[r][c]);
            hi = std::max(hi, rows[r][c]);
        }
    // Averages of deviates in -100 .. 100 with weights summing to 1.
    EXPECT_GE(lo, -100.0f);
    EXPECT_LE(hi, 100.0f);
    EXPECT_LT(lo, hi);
    // The correlation length is a tenth of the projected north-south extent (about 1.1 km against cells
    // of 461 m), so the field is smoother than the white deviates (standard deviation 100 / sqrt 3) and
    // neighbours are alike. Without the extent the kernel would be white.
    EXPECT_EQ(dem.GetHeader()->Res, 461);
    double mean = 0.0;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c)
            mean += rows[r][c];
    mean /= 1200;
    double var = 0.0, lag = 0.0;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) {
            var += (rows[r][c] - mean) * (rows[r][c] - mean);
            if (c < 39)
                lag += (rows[r][c] - mean) * (rows[r][c + 1] - mean);
        }
    EXPECT_LT(std::sqrt(var / 1200), 0.8 * 100.0 / std::sqrt(3.0));
    EXPECT_GT(lag / var, 0.1);
}
