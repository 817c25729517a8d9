/*
 * Tests the numeric helpers for series and grids with small inputs whose results can be worked out
 * by hand, plus a few longer signals checked within a tolerance. Most helpers work in place, so a
 * test fills an array, calls the helper and compares the same array. Grids come from the project's
 * allocators, and several tests count on their cells starting at zero. The dump tests also read
 * files back, and one of them lowers a process-wide limit for a moment and restores it.
 */
#include "core/signal.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/crand.h"
#include "core/math_constants.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(SignalHelpers, NormalizeToRange) {
    double v[3] = {0, 5, 10};
    int n = 3;
    NormalizeToRange(v, &n, 0, 10, 0);
    EXPECT_DOUBLE_EQ(v[0], 0.0);
    EXPECT_DOUBLE_EQ(v[1], 0.5);
    EXPECT_DOUBLE_EQ(v[2], 1.0);
    double w[2] = {2, 4};
    n = 2;
    // A last argument of 1 turns the scale round: in the range 2 to 6, the value 2 gives 1 - 0/4 =
    // 1 instead of 0.
    NormalizeToRange(w, &n, 2, 6, 1);
    EXPECT_DOUBLE_EQ(w[0], 1.0);
    EXPECT_DOUBLE_EQ(w[1], 0.5);
}

TEST(SignalHelpers, PasteSubArrayClipsToDestination) {
    // Destination 4 columns x 3 rows, source 2 x 2 = {1, 2 / 3, 4}.
    const float src[4] = {1, 2, 3, 4};
    struct Case {
        int colOffset, rowOffset;
        std::vector<float> expect;
    };
    // Results are in row order, index = row * 4 + column. At (-1, -1) only the source's last
    // value, 4, lands inside, at index 0. At (3, 2) only its first value, 1, does, at index 11.
    // The last two cases lie wholly outside and must change nothing.
    const Case cases[] = {
        {1, 1, {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0}}, {-1, -1, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, {4, 0, std::vector<float>(12, 0.0f)},
        {0, -2, std::vector<float>(12, 0.0f)},
    };
    for (const auto& c : cases) {
        std::vector<float> dst(12, 0.0f);
        PasteSubArray(dst.data(), 4, 3, src, c.colOffset, c.rowOffset, 2, 2);
        EXPECT_EQ(dst, c.expect) << c.colOffset << "," << c.rowOffset;
    }
    std::int32_t idst[4] = {0, 0, 0, 0};
    const std::int32_t isrc[1] = {7};
    PasteSubArray(idst, 2, 2, isrc, 1, 0, 1, 1);
    EXPECT_EQ(idst[1], 7);
}

TEST(SignalHelpers, CopyArrays) {
    double** a = AllocDouble2D(2, 3);
    double** b = AllocDouble2D(2, 3);
    ASSERT_TRUE(a && b);
    // The last cell of an uneven 2 x 3 grid is reached only if both sizes are used in the right
    // order.
    a[1][2] = 5.5;
    CopyArray2D(a, b, 2, 3);
    EXPECT_EQ(b[1][2], 5.5);
    FreeArray2D(a);
    FreeArray2D(b);
    double*** c = AllocDouble3D(2, 2, 2);
    double*** d = AllocDouble3D(2, 2, 2);
    ASSERT_TRUE(c && d);
    c[1][0][1] = -3;
    CopyArray3D(c, d, 2, 2, 2);
    EXPECT_EQ(d[1][0][1], -3.0);
    FreeArray3D(c, 2);
    FreeArray3D(d, 2);
}

TEST(SignalHelpers, DumpMatrixBinaryAndText) {
    double** m = AllocDouble2D(2, 3);
    ASSERT_TRUE(m);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = 10 * i + j + 0.5;
    const std::string bin = testing::TempDir() + "dump_matrix.bin";
    ASSERT_EQ(DumpMatrix(bin, m, 2, 3, 'b'), 1);
    const std::string bytes = ReadFile(bin);
    // Two 16-bit sizes take 4 bytes and six doubles take 48. The size is asserted first because
    // the loads below read at fixed offsets.
    ASSERT_EQ(bytes.size(), 4u + 48u);
    EXPECT_EQ(LoadLE16(bytes.data()), 2);
    EXPECT_EQ(LoadLE16(bytes.data() + 2), 3);
    EXPECT_EQ(LoadLEDouble(bytes.data() + 4), 0.5);
    EXPECT_EQ(LoadLEDouble(bytes.data() + 4 + 8 * 3), 10.5); // row 1 follows row 0
    EXPECT_EQ(LoadLEDouble(bytes.data() + 4 + 8 * 5), 12.5);

    const std::string txt = testing::TempDir() + "dump_matrix.txt";
    ASSERT_EQ(DumpMatrix(txt, m, 2, 3, 't'), 1);
    EXPECT_EQ(ReadFile(txt), "[nX nY]=2 3\n"
                             "5.000000e-01 1.500000e+00 2.500000e+00 \n"
                             "1.050000e+01 1.150000e+01 1.250000e+01 \n");
    EXPECT_EQ(DumpMatrix(testing::TempDir() + "no_such_folder/x.bin", m, 2, 3, 'b'), 0);
    std::remove(bin.c_str());
    std::remove(txt.c_str());
    FreeArray2D(m);
}

// On a full disk the old dump used to be left truncated: the write goes through a temporary file,
// so a failed one keeps the old file whole.
TEST(SignalHelpers, DumpMatrixOnAFullDiskKeepsTheOldFile) {
    double** m = AllocDouble2D(200, 200);
    ASSERT_TRUE(m);
    const std::string path = testing::TempDir() + "dump_matrix_full.bin";
    ASSERT_EQ(DumpMatrix(path, m, 2, 3, 'b'), 1);
    const std::string before = ReadFile(path);
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. When it
    // is ignored, the write fails with an error that DumpMatrix can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process may
    // raise the soft one again.
    rlimit small = old;
    small.rlim_cur = 4096; // far less than the 320 kB of the new dump
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = DumpMatrix(path, m, 200, 200, 'b');
    // The limit is restored before the checks, so that it can't affect any later output of the
    // test program.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), before);
    std::remove(path.c_str());
    FreeArray2D(m);
}

TEST(SignalHelpers, Ran3RestartsOnNegativeSeed) {
    int seed = -1;
    std::vector<float> first;
    for (int i = 0; i < 200; ++i) {
        const float u = Ran3(&seed);
        // The first call takes the negative seed and leaves 1 in its place, so the following calls
        // continue the sequence. Setting -1 again must replay the same 200 values.
        EXPECT_EQ(seed, 1);
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
        first.push_back(u);
    }
    seed = -1;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Ran3(&seed), first[i]) << i;
    seed = -2;
    EXPECT_NE(Ran3(&seed), first[0]);
}

TEST(SignalHelpers, Ran3NeverReturnsOne) {
    // Draw 992 after seed -520 is 999999974e-9, which single precision rounds up to 1.
    int seed = -520;
    float u = 0.0f;
    for (int i = 0; i < 992; ++i) {
        u = Ran3(&seed);
        ASSERT_LT(u, 1.0f) << i;
    }
    // This is the largest float below 1, about 0.99999994, so the draw that would round to 1 is
    // held just under it.
    EXPECT_EQ(u, std::nextafter(1.0f, 0.0f));
}

TEST(SignalHelpers, GaussianNoiseCountAndMoments) {
    KelmuSrand(12345);
    // The eighth element is a guard: with a count of 7 it must keep -99.
    std::vector<double> v(8, -99.0);
    GaussianNoise(v.data(), 7, 1.0, 0.0);
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(v[i], -99.0) << i;
    EXPECT_EQ(v[7], -99.0);

    std::vector<double> w(20000);
    // The spread comes before the mean in the arguments. With 20000 samples of spread 2 the mean
    // has a standard error of about 0.014, so the tolerance of 0.05 leaves some 3.5 of them.
    GaussianNoise(w.data(), static_cast<int>(w.size()), 2.0, 5.0);
    double sum = 0, sum2 = 0;
    for (double x : w) {
        ASSERT_TRUE(std::isfinite(x));
        sum += x;
        sum2 += x * x;
    }
    const double mean = sum / w.size();
    const double sd = std::sqrt(sum2 / w.size() - mean * mean);
    EXPECT_NEAR(mean, 5.0, 0.05);
    EXPECT_NEAR(sd, 2.0, 0.05);
}

TEST(SignalHelpers, DefaultColor) {
    EXPECT_EQ(DefaultColor(0), 0x000000u);
    EXPECT_EQ(DefaultColor(1), 0xff0000u);
    EXPECT_EQ(DefaultColor(6), 0xff00ffu);
    // Index 7 comes back to the black of index 0.
    EXPECT_EQ(DefaultColor(7), 0x000000u);
    EXPECT_EQ(DefaultColor(10), 0x0000ffu);
}

TEST(SignalHelpers, ThreePointSmoothing) {
    double v[5] = {3, 0, 3, 0, 3};
    Smooth3Point(v, 5, 1);
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[4], 3.0);
    EXPECT_DOUBLE_EQ(v[1], 6 * 0.333333333);
    // The neighbours count with their values from before the pass: 0 + 3 + 0. Using the already
    // smoothed v[1] would give a larger result.
    EXPECT_DOUBLE_EQ(v[2], 3 * 0.333333333);
    double p[4] = {3, 0, 0, 0};
    Smooth3PointPeriodic(p, 4, 1);
    // The ends wrap round, so p[0] and p[3] both see the 3. They must be 1 to within a few units
    // in the last place, while the inner p[1] is 3 * 0.333333333 = 0.999999999. EXPECT_DOUBLE_EQ
    // tells the two apart, so the factors can't be swapped freely.
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    EXPECT_DOUBLE_EQ(p[3], 1.0);
    EXPECT_DOUBLE_EQ(p[1], 3 * 0.333333333);
    EXPECT_DOUBLE_EQ(p[2], 0.0);
}

TEST(SignalHelpers, GridSmoothing) {
    double** g = AllocDouble2D(3, 4); // 3 rows, 4 columns
    ASSERT_TRUE(g);
    g[1][1] = 5;
    // The column count comes before the row count here, the reverse of the allocator's order. Each
    // inner cell becomes a fifth of itself and its four side neighbours, so the single 5 gives 1
    // in both inner cells. Border cells keep their values.
    Smooth2D(g, 4, 3, 1);
    EXPECT_DOUBLE_EQ(g[1][1], 1.0);
    EXPECT_DOUBLE_EQ(g[1][2], 1.0);
    EXPECT_EQ(g[0][1], 0.0);
    FreeArray2D(g);
    float** f = AllocFloat2D(3, 3);
    ASSERT_TRUE(f);
    f[0][1] = 10;
    // Only the centre is an inner cell. The first pass makes it 0.2 * 10 = 2, and the second 0.2 *
    // 10 + 0.2 * 2 = 2.4, because the border still holds 10.
    Smooth2D(f, 3, 3, 2);
    EXPECT_FLOAT_EQ(f[1][1], 0.2f * 10 + 0.2f * 0.2f * 10);
    FreeArray2D(f);
}

TEST(SignalHelpers, MaskedGridSmoothing) {
    float** g = AllocFloat2D(3, 3);
    float** mask = AllocFloat2D(3, 3);
    ASSERT_TRUE(g && mask);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            g[r][c] = static_cast<float>(r * 3 + c);
    // The mask is still all zeros from the allocator, which lies within the range 0 to 1, so the
    // whole neighbourhood counts.
    SmoothMasked2D(g, 3, 3, 1, mask, 0.0f, 1.0f);
    // Centre 4 (x 0.5), edges 1 + 3 + 5 + 7 (x 0.25), corners 0 + 2 + 6 + 8 (x 0.2), over 0.5 + 1 + 0.8.
    EXPECT_NEAR(g[1][1], (0.5 * 4 + 0.25 * 16 + 0.2 * 16) / 2.3, 1e-5);
    EXPECT_EQ(g[0][0], 0.0f);
    // With every mask value outside the range, the cell has no weight and takes 0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mask[r][c] = 5;
    // The centre is set to 9 so that the 0 expected below must have been written by the call.
    g[1][1] = 9;
    SmoothMasked2D(g, 3, 3, 1, mask, 0.0f, 1.0f);
    EXPECT_EQ(g[1][1], 0.0f);
    FreeArray2D(g);
    FreeArray2D(mask);
}

TEST(SignalHelpers, ClipAndPeaks) {
    double v[5] = {1, 100, 2, -50, 3};
    // A value outside 0 to 10 takes the one before it, already corrected: 100 becomes 1 and -50
    // becomes 2.
    ClipToPrevious(v, 5, 0, 10);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{1, 1, 2, 2, 3}));
    double p[6] = {0, 2, 1, 5, 0, 0};
    // The peaks are 2 at index 1 and 5 at index 3. The point between them becomes (2 + 5) / 2 =
    // 3.5, and values outside the outermost peaks stay.
    InterpolatePeaks(p, 6);
    EXPECT_EQ(std::vector<double>(p, p + 6), (std::vector<double>{0, 2, 3.5, 5, 0, 0}));
}

TEST(SignalHelpers, SmoothEnvelopeStepWhenFewSegments) {
    // segments < order: the step envelope through the local maxima of the absolute values.
    float v[5] = {1, -3, 2, -5, 1};
    // The absolute values are 1, 3, 2, 5, 1. Each peak is held until the next one, so 3 covers
    // index 2 and 5 runs on to the end.
    SmoothEnvelope(v, 5, 1, 4);
    EXPECT_EQ(std::vector<float>(v, v + 5), (std::vector<float>{1, 3, 3, 5, 5}));
}

TEST(SignalHelpers, SmoothEnvelopeFollowsAmplitude) {
    // A carrier under a slow Gaussian envelope: the cubic spline follows the envelope, not the carrier.
    const int n = 2000;
    std::vector<double> v(n), amp(n);
    for (int i = 0; i < n; ++i) {
        amp[i] = 1.0 + 3.0 * std::exp(-std::pow((i - 1000.0) / 300.0, 2));
        v[i] = amp[i] * std::sin(2 * kPi * i / 20.0);
    }
    // Twelve segments over 2000 samples are about 167 samples each: long against the carrier's
    // period of 20, short enough for an envelope of width 300. The check leaves out 100 samples at
    // either end.
    SmoothEnvelope(v.data(), n, 12, 4);
    for (int i = 100; i < n - 100; i += 50)
        EXPECT_NEAR(v[i], amp[i], 0.08 * amp[i]) << i;

    // A long series takes the blockwise least-squares path; a constant envelope stays constant.
    const int big = 45000;
    std::vector<float> f(big);
    for (int i = 0; i < big; ++i)
        f[i] = static_cast<float>(2.0 * std::cos(2 * kPi * i / 10.0));
    SmoothEnvelope(f.data(), big, 100, 4);
    // The step of 997 leaves 7 over from the carrier's period of 10, so the checked points pass
    // through all ten phases. An envelope that still followed the carrier would show.
    for (int i = 100; i < big - 100; i += 997)
        EXPECT_NEAR(f[i], 2.0f, 0.01f) << i;
}

TEST(SignalHelpers, IntegralAndDifference) {
    double a[3] = {1, 2, 3};
    // Each sum includes its own sample, so the first result is 1 * 0.5 and not 0.
    CumulativeIntegral(a, 3, 0.5);
    EXPECT_EQ(std::vector<double>(a, a + 3), (std::vector<double>{0.5, 1.5, 3}));
    double d[3] = {1, 3, 6};
    // Each result is the step from the sample before, divided by the interval. The first sample
    // has none before it and becomes 0. In the float case below, (3 - 1) / 0.5 = 4.
    Differentiate(d, 3, 1.0);
    EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{0, 2, 3}));
    float f[3] = {1, 3, 6};
    Differentiate(f, 3, 0.5f);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{0, 4, 6}));
    float g[3] = {1, 2, 3};
    CumulativeIntegral(g, 3, 2.0f);
    EXPECT_EQ(std::vector<float>(g, g + 3), (std::vector<float>{2, 6, 12}));
}

TEST(SignalHelpers, RemoveMean) {
    double v[4] = {1, 2, 3, 6};
    RemoveMean(v, 4, 0);
    EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double>{-2, -1, 0, 3}));
    float f[4] = {1, 3, 10, 10};
    // The mean comes from the first 2 samples only, (1 + 3) / 2 = 2, but is taken off all four. A
    // last argument of 0, as above, averages the whole series.
    RemoveMean(f, 4, 2);
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{-1, 1, 8, 8}));
    // m beyond the count averages what exists.
    double w[2] = {1, 3};
    RemoveMean(w, 2, 10);
    EXPECT_EQ(w[0], -1.0);

    std::int16_t s[3] = {10, 20, 31};
    // The mean is 20.33 and the fraction is cut after subtracting: 31 - 20.33 = 10.67 gives 10.
    // Cutting the mean to 20 first would give 11.
    RemoveMeanShort(s, 3, 0);
    EXPECT_EQ(std::vector<std::int16_t>(s, s + 3), (std::vector<std::int16_t>{-10, 0, 10}));
}

TEST(SignalHelpers, RemoveMeanShortSaturatesInsteadOfWrapping) {
    std::int16_t s[2] = {-32768, 32767};
    // The mean of the first sample alone is -32768, so the second difference is 65535, beyond the
    // 16-bit range, and stops at 32767.
    RemoveMeanShort(s, 2, 1);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 32767);
}

TEST(SignalHelpers, CosineTaperShape) {
    std::vector<double> v(10, 1.0);
    TaperByFlags(v.data(), 10, 1, 0.5f); // L = 5 at the start only
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(v[i], (1 - std::cos(i * 3.1415926 / 5)) / 2, 1e-15) << i;
    EXPECT_EQ(v[0], 0.0);
    for (int i = 5; i < 10; ++i)
        EXPECT_EQ(v[i], 1.0) << i;

    std::vector<double> e(10, 1.0);
    TaperByFlags(e.data(), 10, 2, 0.25f); // L = round(2.5) = 3 at the end
    EXPECT_EQ(e[9], 0.0);
    // A taper of 3 counted inward from the end has the weights 0, 0.25 and 0.75, from (1 - cos(i *
    // pi / 3)) / 2.
    EXPECT_NEAR(e[8], 0.25, 1e-7);
    EXPECT_NEAR(e[7], 0.75, 1e-7);
    EXPECT_EQ(e[6], 1.0);

    std::vector<float> f(8, 2.0f);
    TaperEnds(f.data(), 8, 0.25f, 0.5f); // 2 at the start, 4 at the end
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_NEAR(f[1], 1.0f, 1e-6);
    EXPECT_EQ(f[2], 2.0f);
    EXPECT_EQ(f[7], 0.0f);
    // Index 5 is two samples in from the end, so it takes weight 2 of a taper of 4, which is one
    // half.
    EXPECT_NEAR(f[5], 2.0f * (1 - std::cos(2 * 3.1415926 / 4)) / 2, 1e-6);
    std::vector<double> g(4, 1.0);
    TaperEnds(g.data(), 4, 0.0f, 0.0f);
    EXPECT_EQ(g, std::vector<double>(4, 1.0));
}

TEST(SignalHelpers, TaperLengthRoundsTheSinglePrecisionProduct) {
    // 10 x 0.35f is 3.5 in single precision and rounds up to a taper of 4 samples (in double it would be
    // 3.49999994 and give 3); likewise 25 x 0.06f = 1.5 gives 2 and 10 x 0.45f = 4.5 gives 5.
    struct Case {
        int count;
        float fraction;
        int length;
    };
    const Case cases[] = {{10, 0.35f, 4}, {25, 0.06f, 2}, {10, 0.45f, 5}, {10, 0.25f, 3}, {8, 0.25f, 2}};
    for (const Case& c : cases) {
        std::vector<double> v(c.count, 1.0);
        TaperByFlags(v.data(), c.count, 1, c.fraction);
        std::vector<float> f(c.count, 1.0f);
        TaperEnds(f.data(), c.count, 0.0f, c.fraction);
        for (int i = 0; i < c.length; ++i) {
            // The short value of pi matters: a fuller one moves the weights by up to about 1e-8,
            // far more than the 1e-15 allowed below.
            const double w = (1 - std::cos(i * 3.1415926 / c.length)) / 2;
            EXPECT_NEAR(v[i], w, 1e-15) << c.count << " x " << c.fraction << " at " << i;
            EXPECT_NEAR(f[c.count - 1 - i], w, 1e-7) << c.count << " x " << c.fraction << " at " << i;
        }
        // The first sample past the taper must be untouched, which catches a length rounded too
        // high.
        EXPECT_EQ(v[c.length], 1.0) << c.count << " x " << c.fraction;
        EXPECT_EQ(f[c.count - 1 - c.length], 1.0f) << c.count << " x " << c.fraction;
    }
}

TEST(SignalHelpers, TaperLongerThanSeriesStaysInside) {
    // A fraction above 1 asks for more samples than there are: the whole series is tapered, nothing more.
    std::vector<double> v(4, 1.0);
    TaperByFlags(v.data(), 4, 3, 2.0f);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[3], 0.0);
    std::vector<float> f(4, 1.0f);
    TaperEnds(f.data(), 4, 1.5f, 1.5f);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[3], 0.0f);
}

TEST(SignalHelpers, CorrelationCoefficientOfIdenticalAndOpposite) {
    std::vector<double> x(1000), y(1000), z(1000, 0.0);
    for (int i = 0; i < 1000; ++i) {
        x[i] = std::sin(0.1 * i) + 0.5;
        y[i] = -x[i];
    }
    EXPECT_NEAR(CorrelationCoefficient(1000, x.data(), x.data()), 1.0f, 1e-6);
    EXPECT_NEAR(CorrelationCoefficient(1000, x.data(), y.data()), -1.0f, 1e-6);
    // A series of zeros has no energy to divide by, and the result is defined as 0.
    EXPECT_EQ(CorrelationCoefficient(1000, x.data(), z.data()), 0.0f);
    std::vector<float> a(4), b(4);
    a = {1, 0, 1, 0};
    b = {0, 1, 0, 1};
    // The plain products are all 0, so the result is 0. With the means removed, these two series
    // would give -1.
    EXPECT_EQ(CorrelationCoefficient(4, a.data(), b.data()), 0.0f);
    EXPECT_NEAR(CorrelationCoefficient(4, a.data(), a.data()), 1.0f, 1e-6);
    // Not centred: a constant offset counts.
    b = {2, 1, 2, 1};
    EXPECT_NEAR(CorrelationCoefficient(4, a.data(), b.data()), 4.0 / std::sqrt(2.0 * 10.0), 1e-6);
}

TEST(SignalHelpers, CopyWindowPadded) {
    const double s[2] = {7, 8};
    // The window starts two samples before the series, so it covers positions -2 to 2, and those
    // without data are filled with 0. The caller owns the result and releases it with free.
    double* w = CopyWindowPadded(s, 2, -2, 5);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::vector<double>(w, w + 5), (std::vector<double>{0, 0, 7, 8, 0}));
    std::free(w);
    EXPECT_EQ(CopyWindowPadded(s, 2, 0, 0), nullptr);
}

TEST(SignalHelpers, MakeCellEdges) {
    float c[4] = {1, 2, 3, 0};
    // Three cells have four edges, so the array needs one spare element at the end. With mode 1
    // the input holds centres, and the edges lie halfway between them.
    EXPECT_EQ(MakeCellEdges(c, 3, 1), 4);
    EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
    float w[4] = {1, 1, 2, 0};
    // With mode 0 the input holds widths. Their sum is 4, so the edges start at -2 and add up 1, 1
    // and 2, which centres the whole on 0.
    EXPECT_EQ(MakeCellEdges(w, 3, 0), 4);
    EXPECT_EQ(std::vector<float>(w, w + 4), (std::vector<float>{-2, -1, 0, 2}));
}

TEST(SignalHelpers, ResampleAndDecimate) {
    float v[4] = {10, 11, 12, 13};
    ResampleSeries(v, 4, 2);
    EXPECT_EQ(v[0], 10.0f);
    EXPECT_EQ(v[1], 12.0f);
    // 3 -> 5 samples: r = 0.6, linear between neighbours, last kept.
    float s[5] = {0, 10, 20, 0, 0};
    // The series grows in place, so the array must already have room for 5 values. Sample 3 reads
    // position 3 * 0.6 = 1.8 and gives 18. Sample 4 would read 2.4, past the last input, and takes
    // 20.
    ResampleSeries(s, 3, 5);
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[1], 6.0f);
    EXPECT_FLOAT_EQ(s[2], 12.0f);
    EXPECT_FLOAT_EQ(s[3], 18.0f);
    EXPECT_FLOAT_EQ(s[4], 20.0f);
    const float src[3] = {1, 2, 3};
    float dst[3] = {0, 0, 0};
    ResampleTo(src, dst, 3, 3);
    EXPECT_EQ(std::vector<float>(dst, dst + 3), (std::vector<float>{1, 2, 3}));

    float d[10];
    for (int i = 0; i < 10; ++i)
        d[i] = static_cast<float>(i);
    // The groups 0 to 2, 3 to 5 and 6 to 8 give 1, 4 and 7, and the tenth sample fills no group
    // and is dropped. A factor of 0, below, leaves the count at 10.
    EXPECT_EQ(Decimate(d, 10, 3), 3);
    EXPECT_EQ(std::vector<float>(d, d + 3), (std::vector<float>{1, 4, 7}));
    EXPECT_EQ(Decimate(d, 10, 0), 10);
}

// The arguments make the exponent of ten 0 in both models, so the results come down to logarithms
// that are easy to check by hand, about -0.0969 and -0.3010.
TEST(SignalHelpers, NonextensiveModels) {
    // q = 1.5: (2 - q) / (1 - q) = -1 and (2 - q)^(-(1 - q) / (2 - q)) = 0.5, so with a + 2m = 0 the
    // argument is 1 + 0.25 and the value -log10(1.25).
    EXPECT_NEAR(NonextensiveModel(-1.0f, 1.5f, 0.5f), -std::log10(1.25), 1e-6);
    // R3 with q = 1.5: 1 + 10^(2m - 2a/3) = 2 for a = 3, m = 1.
    EXPECT_NEAR(NonextensiveModelR3(3.0f, 1.5f, 1.0f), -std::log10(2.0), 1e-6);
}
