/*
 * Checks the QZ_FFT transforms, and the spectrum, convolution, filter and resampling routines
 * beside them, against answers obtained by other means. Inputs, largely from Series and SeriesIm,
 * go through a routine and are compared with tabulated numpy and scipy values, with a direct DFT
 * sum, or with an identity such as a round trip. Later tests run plain textbook loops on a copy of
 * the same input and compare the results, some of them down to the last bit. Complex data is
 * interleaved as real, imaginary pairs, and sign +1 means a positive exponent. One test forces the
 * library's SIMD level, which is shared state, and has to set it back to -1 before it ends.
 */
#include "core/fft.h"
#include "core/math_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Reference numbers from tests/tools/fft_reference.py (numpy.fft, scipy.signal.resample).
const double kFour1Plus16[32] = {
    0.40111069364482677,  0.43259573993858658,  8.0838422522268072,   1.580617426391878,
    -3.2499040197272824,  -1.5734732371091664,  -0.31300722276207454, -0.15970418112015039,
    -0.10632791870947378, -0.20620887308134828, -0.57574121063742956, 2.0833420879869631,
    0.34829880942807279,  -0.59380249804032503, 0.041541340613177269, 0.047971586746452133,
    0.053788335770751178, 0.025637017662119566, 0.060227398351017314, -0.064508695803543792,
    -0.28069676126779575, -0.93746396850691693, -0.10460629067673005, -1.5946015101937574,
    0.48439772430285,     0.4913369405434278,   0.7159174521123286,   0.23115040124008202,
    3.9702012028675115,   -1.2545381391247292,  7.265635537643691,    -0.50835009752957205};
// Changing the sign of the exponent reverses the bins, so bin f here equals bin (16 - f) % 16 of
// kFour1Plus16: bin 15 here holds 8.0838, 1.5806, which is bin 1 there.
const double kFour1Minus16[32] = {
    0.40111069364482677,  0.43259573993858658,  7.265635537643691,    -0.50835009752957205,
    3.9702012028675115,   -1.2545381391247292,  0.7159174521123286,   0.23115040124008202,
    0.48439772430285,     0.4913369405434278,   -0.10460629067673005, -1.5946015101937574,
    -0.28069676126779575, -0.93746396850691693, 0.060227398351017314, -0.064508695803543792,
    0.053788335770751178, 0.025637017662119566, 0.041541340613177269, 0.047971586746452133,
    0.34829880942807279,  -0.59380249804032503, -0.57574121063742956, 2.0833420879869631,
    -0.10632791870947378, -0.20620887308134828, -0.31300722276207454, -0.15970418112015039,
    -3.2499040197272824,  -1.5734732371091664,  8.0838422522268072,   1.580617426391878};
// Only these bins of the 4096-point transform are tabulated. Entry b names the bin whose real and
// imaginary parts are values 2b and 2b + 1 of kFour1Plus4096.
const int kFour1Bins4096[7] = {0, 1, 37, 1000, 2048, 3001, 4095};
const double kFour1Plus4096[14] = {
    83868.465170452269,  0.19973249727754358, -17.613893178661179, -26701.571517273362, -17.51932460289332,
    -721.57463375949442, -20.641129098425456, -20.685360739194763, -20.373259510888602, 0.13992978018522786,
    -19.766946459114685, 17.620552237481935,  -17.61567705130205,  26701.970983722957};
// Packed layout of a real transform: value 0 is the zero-frequency sum, value 1 the Nyquist bin,
// and the pairs from value 2 on are bins 1 to 15. Both end bins of a real series are purely real,
// which is why they can share the first pair.
const double kRealFFT32[32] = {
    3.5427921431757108,     0.015237295156967923,  -2.2796488370358317,   -2.1548272656346961,
    14.417198220140946,     4.867115502481127,     1.3997314803156811,    0.096347217150583003,
    0.75343500638364347,    -0.091779479079659471, 0.55679268064497611,   -0.16085908222123679,
    0.48607645591884197,    -0.22053471561932603,  0.48442597163856527,   -0.3050745653569118,
    0.57095915657060359,    -0.47428956137460931,  1.0111979958505046,    -1.0875990917505232,
    -1.966830264023173,     2.7492358060667499,    -0.29075553777703655,  0.54327488640875288,
    -0.10097372443678965,   0.27075362939902037,   -0.033813870927594913, 0.15788454247709713,
    -0.0031686380202522457, 0.091049018662006986,  0.011036508770821296,  0.042152138896974556};
// Output i lies at input position i / 2. Pick 1999 is therefore position 999.5, just past the last
// of the 1000 inputs, and 2047 lies in the zero padding.
const int kResampleUpPicks[8] = {0, 1, 2, 3, 511, 1000, 1999, 2047};
const double kResampleUp1000[8] = {1.0496673326987622,  1.23866701094162,   1.1568568030147368,
                                   0.89811747477112203, 3.2801565178198326, 4.100795639833545,
                                   5.1140486493251816,  0.55033116117565761};
const int kResampleDownPicks[8] = {0, 1, 2, 100, 255, 256, 510, 511};
const double kResampleDown1024[8] = {3.3357951262261238, 0.14518630460969995, 0.46117449792647602,
                                     2.1733251472651074, 6.0832986877785542,  5.7020471771171799,
                                     10.809972389151733, 11.182521960897443};
const double kToneUpFirst4[4] = {1.2388341222814017, 1.0378133640614797, 0.2321302036086112,
                                 -0.48082119764554421};

// The series the reference script uses.
double Series(int k) {
    // Neither angular step fits a whole number of cycles into a power-of-two length, and the ramp
    // jumps back at the wrap, so energy spreads over many bins instead of sitting in one.
    return std::cos(0.37 * k) + 0.25 * std::sin(1.91 * k + 0.2) + 0.01 * k;
}
double SeriesIm(int k) {
    return 0.5 * std::sin(0.73 * k) - 0.125 * std::cos(2.3 * k);
}

// Direct DFT at bin f with the given sign, in long double: an independent check of every routine.
std::complex<double> Dft(const std::vector<std::complex<double>>& x, int f, int sign) {
    const int n = static_cast<int>(x.size());
    std::complex<long double> sum = 0;
    for (int k = 0; k < n; ++k) {
        // Reducing f * k modulo n keeps the angle within one turn, where cos and sin lose least:
        // for n = 16, f = k = 15 the product 225 becomes 1. The product is formed in long long so
        // that large bins and indices do not overflow int.
        const long double a = sign * 2.0L * kPi * ((static_cast<long long>(f) * k) % n) / n;
        sum += std::complex<long double>(x[k].real(), x[k].imag()) *
               std::complex<long double>(std::cos(a), std::sin(a));
    }
    return {static_cast<double>(sum.real()), static_cast<double>(sum.imag())};
}

std::vector<std::complex<double>> Real(const std::vector<double>& v) {
    return std::vector<std::complex<double>>(v.begin(), v.end());
}

// Amplitude of the tone at bin f of a real series (a cosine of amplitude 1 gives 1).
double ToneAmplitude(const double* x, int n, int f) {
    std::vector<std::complex<double>> z(x, x + n);
    // A cosine of amplitude A puts A * n / 2 into bin f and as much into bin n - f, hence the
    // factor 2 / n. Bins 0 and n / 2 have no separate mirror and would read twice their amplitude,
    // which does not matter where zero is expected.
    return std::abs(Dft(z, f, -1)) * 2.0 / n;
}

} // namespace

TEST(QZ_FFT, Four1ImpulseAndRoundTrip) {
    double d[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    QZ_FFT::Four1(d, 4, 1);
    for (int f = 0; f < 4; ++f) {
        EXPECT_DOUBLE_EQ(d[2 * f], 1.0);
        EXPECT_DOUBLE_EQ(d[2 * f + 1], 0.0);
    }
    // Neither direction divides by the length, so forward followed by backward multiplies the 32
    // points by 32.
    std::vector<double> x(64), y(64);
    for (int k = 0; k < 32; ++k) {
        x[2 * k] = Series(k);
        x[2 * k + 1] = SeriesIm(k);
    }
    y = x;
    QZ_FFT::Four1(y.data(), 32, 1);
    QZ_FFT::Four1(y.data(), 32, -1);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(y[i], 32 * x[i], 1e-12) << i;
}

TEST(QZ_FFT, Four1MatchesNumpyBothSigns) {
    // numpy: sign +1 is N ifft(x), sign -1 is fft(x).
    for (int sign : {1, -1}) {
        const double* ref = sign == 1 ? kFour1Plus16 : kFour1Minus16;
        double d[32];
        for (int k = 0; k < 16; ++k) {
            d[2 * k] = Series(k);
            d[2 * k + 1] = SeriesIm(k);
        }
        QZ_FFT::Four1(d, 16, sign);
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR(d[i], ref[i], 1e-13) << "sign " << sign << " index " << i;
    }
    std::vector<double> big(8192);
    for (int k = 0; k < 4096; ++k) {
        big[2 * k] = Series(k);
        big[2 * k + 1] = SeriesIm(k);
    }
    QZ_FFT::Four1(big.data(), 4096, 1);
    for (int b = 0; b < 7; ++b) {
        const int f = kFour1Bins4096[b];
        // The twiddle recurrence drifts by about 1e-14 of the largest value over a pass of 2048.
        EXPECT_NEAR(big[2 * f], kFour1Plus4096[2 * b], 1e-8) << f;
        EXPECT_NEAR(big[2 * f + 1], kFour1Plus4096[2 * b + 1], 1e-8) << f;
    }
}

TEST(QZ_FFT, Four1FloatFollowsDouble) {
    std::vector<double> d(2048);
    std::vector<float> f(2048);
    for (int k = 0; k < 1024; ++k) {
        // The double array receives the value already rounded to float. Both transforms thus start
        // from identical numbers, and the difference measures the arithmetic of the transform
        // alone.
        d[2 * k] = f[2 * k] = static_cast<float>(Series(k));
        d[2 * k + 1] = f[2 * k + 1] = static_cast<float>(SeriesIm(k));
    }
    QZ_FFT::Four1(d.data(), 1024, -1);
    QZ_FFT::Four1(f.data(), 1024, -1);
    // Rounding error in each output scales with the size of the whole transform, not with that one
    // bin, so the tolerance is taken relative to the largest value. Small bins would fail a
    // per-bin relative check.
    double top = 0;
    for (double v : d)
        top = std::max(top, std::fabs(v));
    for (int i = 0; i < 2048; ++i)
        EXPECT_NEAR(f[i], d[i], 2e-6 * top) << i;
}

TEST(QZ_FFT, RealFFTEdgeCases) {
    // The length argument counts pairs, so 2 stands for four real values. Forward gives the sum 4
    // in the first slot and zeros after it, and the inverse returns n = 2 times the ones.
    double a[4] = {1, 1, 1, 1};
    QZ_FFT::RealFFT(a, 2, 1);
    EXPECT_DOUBLE_EQ(a[0], 4.0);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(a[i], 0.0, 1e-15) << i;
    QZ_FFT::RealFFT(a, 2, -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], 2.0, 1e-15) << i;

    // The second slot is the Nyquist bin, the alternating sum 1 - 2 + 3 - 4 + 5 - 6 + 7 - 8 = -4.
    double b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QZ_FFT::RealFFT(b, 4, 1);
    EXPECT_DOUBLE_EQ(b[0], 36.0);
    EXPECT_NEAR(b[1], -4.0, 1e-14);
}

TEST(QZ_FFT, RealFFTMatchesNumpyPacked) {
    double x[32];
    for (int k = 0; k < 32; ++k)
        x[k] = Series(k);
    QZ_FFT::RealFFT(x, 16, 1);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(x[i], kRealFFT32[i], 1e-13) << i;
    // The inverse returns n times the data.
    QZ_FFT::RealFFT(x, 16, -1);
    for (int k = 0; k < 32; ++k)
        EXPECT_NEAR(x[k], 16 * Series(k), 1e-12) << k;

    float xf[32];
    for (int k = 0; k < 32; ++k)
        xf[k] = static_cast<float>(Series(k));
    QZ_FFT::RealFFT(xf, 16, 1);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(xf[i], kRealFFT32[i], 2e-5) << i;
}

TEST(QZ_FFT, TwoFFTGivesBothFullSpectra) {
    const int n = 16;
    // Each output needs 2n values because TwoFFT writes all n complex bins of each series,
    // including the mirrored upper half that the packed form of RealFFT leaves out.
    std::vector<double> a(n), b(n), fa(2 * n), fb(2 * n);
    for (int k = 0; k < n; ++k) {
        a[k] = Series(k);
        b[k] = SeriesIm(k);
    }
    QZ_FFT::TwoFFT(a.data(), b.data(), fa.data(), fb.data(), n);
    for (int f = 0; f < n; ++f) {
        const auto ra = Dft(Real(a), f, 1);
        const auto rb = Dft(Real(b), f, 1);
        EXPECT_NEAR(fa[2 * f], ra.real(), 1e-12) << f;
        EXPECT_NEAR(fa[2 * f + 1], ra.imag(), 1e-12) << f;
        EXPECT_NEAR(fb[2 * f], rb.real(), 1e-12) << f;
        EXPECT_NEAR(fb[2 * f + 1], rb.imag(), 1e-12) << f;
    }
    // Bin 0 of a real series is a plain sum, so its imaginary part is required to be exactly 0,
    // not just small.
    EXPECT_EQ(fa[1], 0.0);
    EXPECT_EQ(fb[1], 0.0);
}

TEST(QZ_FFT, WindowShapes) {
    // Window takes a 1-based point j, the centre a, the reciprocal half-width b and a shape: 0 is
    // the triangle 1 - |x|, 2 the parabola 1 - x^2, and 1 is flat. At j = 1 the triangle gives
    // about 0.118 and the parabola about 0.221.
    const int m = 8;
    const double a = m - 0.5, b = 1.0 / (m + 0.5);
    // x = ((j - 1) - (m - 0.5)) / (m + 0.5): -0.882 at j = 1, -0.0588 at j = m.
    EXPECT_NEAR(QZ_FFT::Window(1, a, b, 0), 1 - 7.5 / 8.5, 1e-15);
    EXPECT_NEAR(QZ_FFT::Window(1, a, b, 2), 1 - (7.5 / 8.5) * (7.5 / 8.5), 1e-15);
    EXPECT_NEAR(QZ_FFT::Window(m, a, b, 0), 1 - 0.5 / 8.5, 1e-15);
    EXPECT_EQ(QZ_FFT::Window(1, a, b, 1), 1.0);
    // Symmetric about the middle of the 2m points.
    for (int j = 1; j <= 2 * m; ++j)
        EXPECT_NEAR(QZ_FFT::Window(j, a, b, 0), QZ_FFT::Window(2 * m + 1 - j, a, b, 0), 1e-15) << j;
}

TEST(QZ_FFT, SpectrumOfConstantIsAllAtZero) {
    const int m = 16, k = 3;
    // Without overlap each of the k passes uses two separate segments of 2m values, hence 4 * m *
    // k inputs. Starting p at -1, which no power can be, shows up any bin that is left unwritten.
    std::vector<double> data(4 * m * k, 2.5), p(m, -1);
    // The last three arguments are the overlap flag, the window shape and the normalise flag. With
    // m = 16 each segment sums to 80, so the expected value is 2 * 6400 / (64 * 32) = 6.25, the
    // square of 2.5. Averaging over passes makes it independent of k.
    QZ_FFT::Spectrum(data.data(), p.data(), m, k, 0, 1, 0);
    // Square window: |sum|^2 of two segments of 2m values 2.5 each, over 4m x sum w^2.
    EXPECT_NEAR(p[0], 2 * (2.0 * m * 2.5) * (2.0 * m * 2.5) / (4.0 * m * 2 * m), 1e-12);
    for (int j = 1; j < m; ++j)
        EXPECT_NEAR(p[j], 0.0, 1e-20) << j;

    // Overlapped segments share halves of m values, so k passes need only (2k + 1) * m inputs: 112
    // here against 192 above. The level must come out the same.
    std::vector<double> overlapped((2 * k + 1) * m, 2.5);
    QZ_FFT::Spectrum(overlapped.data(), p.data(), m, k, 1, 1, 0);
    EXPECT_NEAR(p[0], 2 * (2.0 * m * 2.5) * (2.0 * m * 2.5) / (4.0 * m * 2 * m), 1e-12);
}

TEST(QZ_FFT, SpectrumMatchesDirectPeriodogram) {
    // One pass, Welch window: p[j] = (|S1_j|^2 + |S1_-j|^2 + |S2_j|^2 + |S2_-j|^2) / (4m sum w^2).
    const int m = 8;
    std::vector<double> data(4 * m), p(m);
    for (int i = 0; i < 4 * m; ++i)
        data[i] = Series(i);
    QZ_FFT::Spectrum(data.data(), p.data(), m, 1, 0, 2, 0);
    double sumw = 0;
    std::vector<std::complex<double>> s1(2 * m), s2(2 * m);
    // Window counts from 1 while the arrays count from 0, hence j - 1. The second segment begins
    // at data[2m], and sumw covers one segment because both carry the same window.
    for (int j = 1; j <= 2 * m; ++j) {
        const double w = QZ_FFT::Window(j, m - 0.5, 1.0 / (m + 0.5), 2);
        sumw += w * w;
        s1[j - 1] = data[j - 1] * w;
        s2[j - 1] = data[2 * m + j - 1] * w;
    }
    for (int j = 0; j < m; ++j) {
        double expect = std::norm(Dft(s1, j, 1)) + std::norm(Dft(s2, j, 1));
        // The spectrum is one-sided, so bin j also collects its mirror 2m - j: with m = 8, bin 3
        // adds bin 13. Bin 0 is its own mirror and must be counted once.
        if (j > 0)
            expect += std::norm(Dft(s1, 2 * m - j, 1)) + std::norm(Dft(s2, 2 * m - j, 1));
        EXPECT_NEAR(p[j], expect / (4.0 * m * sumw), 1e-12) << j;
    }
}

TEST(QZ_FFT, SpectrumNormaliseScalesAllButZero) {
    const int m = 32;
    std::vector<float> data(4 * m), p(m), raw(m);
    // The cosine makes exactly 5 cycles in each segment of 2m = 64 values, so its peak belongs in
    // bin 5. The offset 1.0 gives bin 0 a value of its own, which shows whether the scaling leaves
    // that bin alone.
    for (int i = 0; i < 4 * m; ++i)
        data[i] = static_cast<float>(1.0 + std::cos(2 * kPi * 5 * i / (2 * m)));
    QZ_FFT::Spectrum(data.data(), raw.data(), m, 1, 0, 0, 0);
    QZ_FFT::Spectrum(data.data(), p.data(), m, 1, 0, 0, 1);
    float top = 0;
    int at = 0;
    // The search starts at bin 1 because normalising divides bins 1 to m - 1 by the largest among
    // them and leaves p[0] as in the raw run.
    for (int j = 1; j < m; ++j)
        if (p[j] > top) {
            top = p[j];
            at = j;
        }
    EXPECT_FLOAT_EQ(top, 1.0f);
    EXPECT_EQ(at, 5);
    EXPECT_FLOAT_EQ(p[0], raw[0]);
    EXPECT_NEAR(p[7], raw[7] / raw[5], 1e-6);
}

TEST(QZ_FFT, ConvolveIsCircularConvolution) {
    const int n = 16;
    std::vector<double> data(n), resp(n, 0.0), result(2 * n);
    for (int k = 0; k < n; ++k)
        data[k] = Series(k);
    // Wrap-around order: lag 0, +1, +2 first, lag -1 at the end.
    resp[0] = 0.5;
    resp[1] = 0.25;
    resp[2] = 0.125;
    resp[n - 1] = -0.2;
    QZ_FFT::Convolve(data.data(), resp.data(), n, 1, result.data());
    for (int j = 0; j < n; ++j) {
        double expect = 0;
        // Index k of the response stands for lag k, or k - n near the end. For j = 0 and k = 15
        // the index (0 - 15 + 16) % 16 picks data[1], which is what lag -1 means. Adding n first
        // keeps the operand of % from going negative.
        for (int k = 0; k < n; ++k)
            expect += data[(j - k + n) % n] * resp[k];
        EXPECT_NEAR(result[j], expect, 1e-12) << j;
    }
    // Deconvolution with the same response returns the data.
    std::vector<double> conv(result.begin(), result.begin() + n), back(2 * n);
    // Division undoes the response only where its transform is not zero. The real part of this one
    // is 0.5 + 0.05 cos w + 0.125 cos 2w, which is at least 0.325, so no bin is lost and the
    // tolerance can stay tight.
    QZ_FFT::Convolve(conv.data(), resp.data(), n, -1, back.data());
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(back[j], data[j], 1e-11) << j;
}

TEST(QZ_FFT, ConvolveResponseSpreadsOddResponse) {
    const int n = 16, m = 5;
    // The 99s stand in the unused part of the response, so the zero check below proves that
    // ConvolveResponse clears the gap itself instead of relying on the caller to do so.
    std::vector<float> data(n), resp(n, 99.0f), result(2 * n);
    for (int k = 0; k < n; ++k)
        data[k] = static_cast<float>(Series(k));
    // zero lag, +1, +2, then -2, -1.
    const float r[m] = {1.0f, 0.5f, 0.25f, -0.25f, -0.5f};
    for (int i = 0; i < m; ++i)
        resp[i] = r[i];
    // The routine rearranges resp in place. Of the five values the last (m - 1) / 2 = 2 are
    // negative lags and move to the end: -0.25 from index 3 to 14 and -0.5 from index 4 to 15.
    // Indices 3 to 13 become zero.
    QZ_FFT::ConvolveResponse(data.data(), n, resp.data(), m, 1, result.data());
    EXPECT_FLOAT_EQ(resp[n - 1], -0.5f);
    EXPECT_FLOAT_EQ(resp[n - 2], -0.25f);
    for (int i = 3; i < n - 2; ++i)
        EXPECT_EQ(resp[i], 0.0f) << i;
    const int lag[m] = {0, 1, 2, -2, -1};
    for (int j = 0; j < n; ++j) {
        double expect = 0;
        for (int i = 0; i < m; ++i)
            expect += data[(j - lag[i] + n) % n] * r[i];
        EXPECT_NEAR(result[j], expect, 1e-5) << j;
    }
}

TEST(QZ_FFT, DeconvolutionAtResponseZeroGivesZeroNotNaN) {
    const int n = 8;
    // Response 1, 1 at lags 0 and 1 vanishes at the Nyquist frequency.
    std::vector<double> data(n), resp(n, 0.0), result(2 * n);
    for (int k = 0; k < n; ++k)
        data[k] = Series(k);
    // At the Nyquist frequency the two equal values cancel, 1 - 1 = 0, so a plain division there
    // would produce an infinity or NaN and the inverse transform would spread it over all outputs.
    // Only finiteness is checked, not which values come back.
    resp[0] = resp[1] = 1.0;
    QZ_FFT::Convolve(data.data(), resp.data(), n, -1, result.data());
    for (int j = 0; j < n; ++j)
        EXPECT_TRUE(std::isfinite(result[j])) << j;
}

TEST(QZ_FFT, CorrelateOnLargestPowerOfTwo) {
    const int n = 1000, big = 512;
    // The result starts at 7 so that the zeros expected beyond index 511 must have been written by
    // Correlate. Only the first 512 of the 1000 inputs take part, 512 being the largest power of
    // two that fits.
    std::vector<double> a(n), b(n), result(n, 7.0);
    for (int k = 0; k < n; ++k) {
        a[k] = Series(k);
        b[k] = SeriesIm(k) + 0.3 * Series(k + 3);
    }
    QZ_FFT::Correlate(a.data(), b.data(), n, result.data());
    auto circular = [&](int lag) {
        // Negative lags are stored from the end of the 512 results: index 511 is lag -1 and index
        // 400 is lag -112. Adding big before the remainder keeps the index positive for them.
        double s = 0;
        for (int k = 0; k < big; ++k)
            s += a[(k + lag + big) % big] * b[k];
        return s;
    };
    for (int j : {0, 1, 2, 100, 256})
        EXPECT_NEAR(result[j], circular(j), 1e-9) << j;
    EXPECT_NEAR(result[511], circular(-1), 1e-9);
    EXPECT_NEAR(result[400], circular(400 - big), 1e-9);
    for (int j = big; j < n; ++j)
        ASSERT_EQ(result[j], 0.0) << j;
}

TEST(QZ_FFT, FirFilterIsCausal) {
    std::vector<double> x = {1, -2, 3.5, 4, 0.5};
    std::vector<double> y = x;
    const double one[1] = {1};
    QZ_FFT::FirFilter(one, 1, y.data(), 5);
    EXPECT_EQ(y, x);
    // A one-sample delay shows that the filter, though it works in place, reads the original
    // inputs. If it overwrote from the front, the leading 0 would be copied onward and the whole
    // output would be zero.
    const double shift[2] = {0, 1};
    QZ_FFT::FirFilter(shift, 2, y.data(), 5);
    EXPECT_EQ(y, (std::vector<double>{0, 1, -2, 3.5, 4}));
    std::vector<float> f = {1, 2, 3, 4};
    const float c[3] = {0.5f, 0.25f, 0.125f};
    // Samples before the start count as zero, so the first outputs use fewer terms: f[0] is 0.5 *
    // 1, f[1] is 0.5 * 2 + 0.25 * 1, and f[3] is the first here whose taps all meet data without
    // reaching index 0.
    QZ_FFT::FirFilter(c, 3, f.data(), 4);
    EXPECT_FLOAT_EQ(f[0], 0.5f);
    EXPECT_FLOAT_EQ(f[1], 1.0f + 0.25f);
    EXPECT_FLOAT_EQ(f[3], 2.0f + 0.75f + 0.25f);
}

TEST(QZ_FFT, FourNIsTheMultidimensionalDft) {
    const int rows = 4, cols = 8;
    std::vector<double> d(2 * rows * cols);
    std::vector<std::complex<double>> z(rows * cols);
    for (int i = 0; i < rows * cols; ++i) {
        z[i] = {Series(i), SeriesIm(i)};
        d[2 * i] = z[i].real();
        d[2 * i + 1] = z[i].imag();
    }
    // Lengths are listed with the slowest-varying dimension first, matching row-major storage:
    // point (1, 2) is element 1 * 8 + 2 = 10, held in d[20] and d[21]. The output uses the same
    // order.
    const int lengths[2] = {rows, cols};
    QZ_FFT::FourN(d.data(), lengths, 2, -1);
    for (int u = 0; u < rows; ++u)
        for (int v = 0; v < cols; ++v) {
            std::complex<double> s = 0;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    s += z[r * cols + c] *
                         std::polar(1.0, -2 * kPi * (double(u * r) / rows + double(v * c) / cols));
            const int i = u * cols + v;
            EXPECT_NEAR(d[2 * i], s.real(), 1e-12) << u << "," << v;
            EXPECT_NEAR(d[2 * i + 1], s.imag(), 1e-12) << u << "," << v;
        }
    // One dimension is Four1.
    std::vector<double> e(64), g(64);
    for (int i = 0; i < 64; ++i)
        e[i] = g[i] = Series(i);
    const int len[1] = {32};
    QZ_FFT::FourN(e.data(), len, 1, 1);
    QZ_FFT::Four1(g.data(), 32, 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(e[i], g[i], 1e-12);
}

TEST(QZ_FFT, ResampleInterpolationMatchesScipy) {
    std::vector<double> d(2048, -5.0);
    for (int k = 0; k < 1000; ++k)
        d[k] = Series(k);
    // The 1000 inputs are padded to 1024 and doubled, so the buffer must have room for 2048 values
    // although n is 1000. The -5 fill shows that the padding is zeroed by Resample. Amplitude is
    // kept: output 1000 is Series(500) = 4.1008.
    EXPECT_EQ(QZ_FFT::Resample(d.data(), 1000, 2, 1), 2048);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(d[kResampleUpPicks[i]], kResampleUp1000[i], 1e-12) << kResampleUpPicks[i];

    // The float form resamples the whole series too (L = 1024 for n = 1000).
    std::vector<float> f(2048, -5.0f);
    for (int k = 0; k < 1000; ++k)
        f[k] = static_cast<float>(Series(k));
    EXPECT_EQ(QZ_FFT::Resample(f.data(), 1000, 2, 1), 2048);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(f[kResampleUpPicks[i]], kResampleUp1000[i], 2e-4) << kResampleUpPicks[i];
}

TEST(QZ_FFT, ResampleDecimationMatchesScipy) {
    std::vector<double> d(1024);
    for (int k = 0; k < 1024; ++k)
        d[k] = Series(k);
    // Outputs are not simply every second input. The cut removes what lies above the new limit of
    // pi / 2 = 1.571 radians per old sample, including the 1.91 sine in Series, so d[0] is 3.336
    // while Series(0) is 1.050. Values behind the new length are cleared.
    EXPECT_EQ(QZ_FFT::Resample(d.data(), 1024, 1, 2), 512);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(d[kResampleDownPicks[i]], kResampleDown1024[i], 1e-12) << kResampleDownPicks[i];
    for (int i = 512; i < 1024; ++i)
        ASSERT_EQ(d[i], 0.0) << i;
}

TEST(QZ_FFT, ResampleInterpolationKeepsTonesOnTheirBins) {
    // Tones above a quarter of the sampling rate were moved to the top of the longer spectrum when the
    // packed real spectrum was rearranged as if it were a full complex one.
    std::vector<double> d(2048);
    for (int k = 0; k < 1024; ++k)
        d[k] = std::cos(2 * kPi * 257 * k / 1024) + 0.5 * std::sin(2 * kPi * 300 * k / 1024) +
               0.25 * std::cos(2 * kPi * 500 * k / 1024 + 0.3);
    // Doubling the rate leaves the duration unchanged, so a tone keeps its bin number: 257 cycles
    // in 1024 points are still 257 cycles in 2048. All three tones lie between the old
    // quarter-rate bin 256 and the old Nyquist bin 512.
    ASSERT_EQ(QZ_FFT::Resample(d.data(), 1024, 2, 1), 2048);
    EXPECT_NEAR(ToneAmplitude(d.data(), 2048, 257), 1.0, 1e-9);
    EXPECT_NEAR(ToneAmplitude(d.data(), 2048, 300), 0.5, 1e-9);
    EXPECT_NEAR(ToneAmplitude(d.data(), 2048, 500), 0.25, 1e-9);
    // Bins 768, 812, 1012 and 767 lie above the old Nyquist bin, where the input has nothing, so
    // any amplitude there is an image created by the resampling.
    for (int f : {256 + 512, 300 + 512, 500 + 512, 1024 - 257})
        EXPECT_NEAR(ToneAmplitude(d.data(), 2048, f), 0.0, 1e-9) << f;
    // Amplitudes say nothing about phase, so the samples themselves are compared as well: d[0]
    // must be 1 + 0 + 0.25 * cos(0.3) = 1.2388.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(d[i], kToneUpFirst4[i], 1e-12) << i;
}

TEST(QZ_FFT, ResampleDecimationDropsToneAboveNewNyquist) {
    // Bin 200 lies below the new Nyquist frequency (256) and stays; bin 400 must go, not fold back.
    std::vector<float> f(1024);
    for (int k = 0; k < 1024; ++k)
        f[k] =
            static_cast<float>(std::cos(2 * kPi * 200 * k / 1024) + 0.5 * std::cos(2 * kPi * 400 * k / 1024));
    ASSERT_EQ(QZ_FFT::Resample(f.data(), 1024, 1, 2), 512);
    std::vector<double> d(f.begin(), f.begin() + 512);
    EXPECT_NEAR(ToneAmplitude(d.data(), 512, 200), 1.0, 1e-4);
    // Folded back into 512 points, bin 400 would appear at 512 - 400 = 112. Scanning the other
    // bins below 256 catches that as well as leakage from the tone that stays.
    for (int bin = 0; bin < 256; ++bin) {
        if (bin != 200) {
            ASSERT_NEAR(ToneAmplitude(d.data(), 512, bin), 0.0, 1e-4) << bin;
        }
    }
}

TEST(QZ_FFT, ResampleEdgeCases) {
    std::vector<double> d(4096, 0.0);
    for (int k = 0; k < 1000; ++k)
        d[k] = Series(k);
    // p = q transforms and returns the series on L points (zero-padded to 1024).
    std::vector<double> e = d;
    EXPECT_EQ(QZ_FFT::Resample(e.data(), 1000, 3, 3), 1024);
    for (int k = 0; k < 1000; ++k)
        EXPECT_NEAR(e[k], d[k], 1e-12) << k;
    // With no data, or with a factor of zero, there is nothing to resample, and the length passed
    // in is returned.
    EXPECT_EQ(QZ_FFT::Resample(e.data(), 0, 2, 1), 0);
    EXPECT_EQ(QZ_FFT::Resample(e.data(), 100, 0, 1), 100);
}

TEST(QZ_FFT, CopySign) {
    // The magnitude comes from the first argument and the sign from the second. The first one's
    // own sign is dropped, and a zero second argument counts as positive.
    EXPECT_EQ(CopySign(3, -0.5), -3.0);
    EXPECT_EQ(CopySign(-3, 0), 3.0);
    EXPECT_EQ(CopySign(-3, 2), 3.0);
}

namespace {
// The transform written out in its textbook order: bit reversal, then passes whose twiddle follows the
// recurrence. The library's Four1 reorders the butterflies for speed and must give the same numbers.
void TextbookFour1(std::vector<double>& d, int nn, int sign) {
    const int n = 2 * nn;
    for (int i = 0, j = 0; i < n; i += 2) {
        if (j > i) {
            std::swap(d[j], d[i]);
            std::swap(d[j + 1], d[i + 1]);
        }
        // Advances j as a counter with mirrored bits: set bits are cleared from the top down, then
        // the first clear one is set. For nn = 4, j runs 0, 4, 2, 6 while i runs 0, 2, 4, 6.
        // Swapping only when j > i exchanges each pair once; swapping at both visits would undo
        // it.
        int m = n >> 1;
        while (m >= 2 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    for (int mmax = 2; n > mmax; mmax <<= 1) {
        const double theta = 6.28318530717959 / (sign * mmax);
        double wtemp = std::sin(0.5 * theta);
        // wpr is cos(theta) - 1 written as -2 sin^2(theta / 2). For small angles the cosine is
        // close to 1, and subtracting directly would lose the digits the recurrence depends on.
        const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < mmax; m += 2) {
            for (int i = m; i < n; i += 2 * mmax) {
                const int j = i + mmax;
                const double tempr = wr * d[j] - wi * d[j + 1];
                const double tempi = wr * d[j + 1] + wi * d[j];
                d[j] = d[i] - tempr;
                d[j + 1] = d[i + 1] - tempi;
                d[i] += tempr;
                d[i + 1] += tempi;
            }
            // wtemp keeps the old real part, because the next line still needs it after wr has
            // changed. Using the new wr there would step the twiddle wrongly.
            wr = (wtemp = wr) * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
    }
}
} // namespace

TEST(QZ_FFT, Four1KeepsTheRecurrenceResults) {
    // Every kernel set (SSE2 only, AVX and AVX-512 where the processor has them) gives the textbook numbers.
    for (int level : {0, 1, 2}) {
        kelmu_fft::SetSimdLevel(level);
        for (int nn : {2, 4, 8, 64, 1024, 2048, 8192, 1 << 15, 1 << 18}) {
            for (int sign : {1, -1}) {
                std::vector<double> a(2 * nn), b;
                for (int k = 0; k < nn; ++k) {
                    a[2 * k] = Series(k);
                    a[2 * k + 1] = SeriesIm(k);
                }
                b = a;
                QZ_FFT::Four1(a.data(), nn, sign);
                TextbookFour1(b, nn, sign);
                // Reordered butterflies are compared through the largest deviation relative to the
                // largest output.
                double top = 0, diff = 0;
                for (int i = 0; i < 2 * nn; ++i) {
                    top = std::max(top, std::fabs(b[i]));
                    diff = std::max(diff, std::fabs(a[i] - b[i]));
                }
                EXPECT_LE(diff, 1e-15 * top) << nn << " sign " << sign << " level " << level;
            }
        }
    }
    // EXPECT_LE above records a failure and carries on, so this line is reached even then. An
    // ASSERT would leave the test early and later tests would run at the forced level.
    kelmu_fft::SetSimdLevel(-1);
}

namespace {
// Takes the data by value and returns the result, so a caller still has the untouched input to
// hand to the library.
template <class T> std::vector<T> TextbookFour1Of(std::vector<T> d, int nn, int sign) {
    const int n = 2 * nn;
    for (int i = 0, j = 0; i < n; i += 2) {
        if (j > i) {
            std::swap(d[j], d[i]);
            std::swap(d[j + 1], d[i + 1]);
        }
        int m = n >> 1;
        while (m >= 2 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    for (int mmax = 2; n > mmax; mmax <<= 1) {
        // This literal has 14 decimals and is not the double nearest to 2 pi. The memcmp checks
        // need the same twiddle bits as the library, so a more exact constant or regrouped
        // arithmetic here can make them fail.
        const double theta = 6.28318530717959 / (sign * mmax);
        double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < mmax; m += 2) {
            for (int i = m; i < n; i += 2 * mmax) {
                const int j = i + mmax;
                // For float data the products and their sum are formed in double, since the
                // twiddles are double, and rounded to T once. The butterfly's additions then
                // happen in T. Moving the cast changes the last bits.
                const T tempr = static_cast<T>(wr * d[j] - wi * d[j + 1]);
                const T tempi = static_cast<T>(wr * d[j + 1] + wi * d[j]);
                d[j] = d[i] - tempr;
                d[j + 1] = d[i + 1] - tempi;
                d[i] += tempr;
                d[i + 1] += tempi;
            }
            wr = (wtemp = wr) * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
    }
    return d;
}

template <class T> void ExpectSameBitsAsTextbook(int nn, int sign) {
    std::vector<T> a(2 * static_cast<std::size_t>(nn));
    for (int k = 0; k < nn; ++k) {
        a[2 * k] = static_cast<T>(Series(k));
        a[2 * k + 1] = static_cast<T>(SeriesIm(k));
    }
    // The expected values are computed first because Four1 overwrites its input.
    const std::vector<T> expected = TextbookFour1Of(a, nn, sign);
    QZ_FFT::Four1(a.data(), nn, sign);
    // Comparing bytes is stricter than ==, since it also tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(a.data(), expected.data(), a.size() * sizeof(T)), 0) << nn << " sign " << sign;
}
} // namespace

// Every length, in rising and then falling order so that later calls take twiddles made by earlier ones,
// gives the textbook recurrence's numbers bit for bit.
TEST(QZ_FFT, Four1SameBitsEveryLengthAndOrder) {
    std::vector<int> lengths;
    for (int p = 1; p <= 20; ++p)
        lengths.push_back(1 << p);
    for (int p = 20; p >= 1; --p)
        lengths.push_back(1 << p);
    for (int nn : lengths) {
        for (int sign : {1, -1}) {
            ExpectSameBitsAsTextbook<double>(nn, sign);
            if (nn <= (1 << 16))
                ExpectSameBitsAsTextbook<float>(nn, sign);
        }
    }
}

TEST(QZ_FFT, LengthsNotPowersOfTwoStayInsideTheArray) {
    // The transform of such a length is not a DFT, but nothing outside the 2N values may be touched:
    // guard values on both sides of the block must come back unchanged.
    constexpr int kGuard = 16;
    // A whole number this small is exact in float as well, so one comparison against the double
    // constant serves both the float and the double blocks.
    constexpr double kMark = -12345.0;
    auto guardsKept = [](const auto& block, std::size_t values) {
        for (int k = 0; k < kGuard; ++k)
            if (block[k] != kMark || block[kGuard + values + k] != kMark)
                return false;
        return true;
    };
    // For nn = 3 the six values occupy indices 16 to 21, with guards at 0 to 15 and 22 to 37. The
    // transform gets a pointer to index 16, so a write just before or after its data lands on a
    // guard.
    for (int nn : {3, 5, 6, 12, 1000, 1500}) {
        const std::size_t values = 2 * static_cast<std::size_t>(nn);
        std::vector<double> d(values + 2 * kGuard, kMark);
        for (std::size_t k = 0; k < values; ++k)
            d[kGuard + k] = Series(static_cast<int>(k));
        QZ_FFT::Four1(d.data() + kGuard, nn, 1);
        EXPECT_TRUE(guardsKept(d, values)) << nn;
        std::vector<float> f(values + 2 * kGuard, static_cast<float>(kMark));
        std::fill(f.begin() + kGuard, f.end() - kGuard, 1.0f);
        QZ_FFT::Four1(f.data() + kGuard, nn, -1);
        EXPECT_TRUE(guardsKept(f, values)) << nn;
    }
    const int lengths[2] = {3, 5};
    std::vector<double> g(30 + 2 * kGuard, kMark);
    std::fill(g.begin() + kGuard, g.end() - kGuard, 1.0);
    QZ_FFT::FourN(g.data() + kGuard, lengths, 2, 1);
    EXPECT_TRUE(guardsKept(g, 30));
}

namespace {
// The real transform as described: the complex transform of the packed pairs, then the post-pass whose
// twiddle is stepped by the recurrence (forward), or the pre-pass and the inverse (backward).
template <class T> std::vector<T> TextbookRealFFTOf(std::vector<T> d, int n, int sign) {
    double theta = 3.141592653589793 / static_cast<double>(n);
    const T c1 = static_cast<T>(0.5);
    T c2 = static_cast<T>(0.5);
    if (sign == 1) {
        c2 = static_cast<T>(-0.5);
        d = TextbookFour1Of(d, n, 1);
    } else {
        theta = -theta;
    }
    double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
    // The loop begins at bin 1, so the twiddle starts one step along, at cos(theta) and
    // sin(theta), not at 1 and 0.
    double wr = 1.0 + wpr, wi = wpi;
    // Gives the indices below a base of 1, so a[1] is d[0]. It has to come after the forward
    // transform, because assigning the returned vector to d can replace its storage and leave an
    // earlier pointer dangling.
    T* a = d.data() - 1;
    for (long i = 2; i <= n / 2; ++i) {
        // Bins are handled in mirrored pairs: for n = 16 and i = 2 the indices are 3, 4 and 31,
        // 32, which are bins 1 and 15. The middle bin n / 2 is its own mirror and comes through
        // unchanged, so the loop stops short of it.
        const long i1 = i + i - 1, i2 = 1 + i1, i3 = 2L * n + 3 - i2, i4 = 1 + i3;
        // In the forward direction h1 and h2 separate the spectra of the even-placed and
        // odd-placed samples. All four are read before any store, because the lines after them
        // overwrite both bins.
        const T h1r = c1 * (a[i1] + a[i3]);
        const T h1i = c1 * (a[i2] - a[i4]);
        const T h2r = -c2 * (a[i2] + a[i4]);
        const T h2i = c2 * (a[i1] - a[i3]);
        a[i1] = static_cast<T>(h1r + wr * h2r - wi * h2i);
        a[i2] = static_cast<T>(h1i + wr * h2i + wi * h2r);
        a[i3] = static_cast<T>(h1r - wr * h2r + wi * h2i);
        a[i4] = static_cast<T>(-h1i + wr * h2i + wi * h2r);
        wr = (wtemp = wr) * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
    }
    // d[0] is saved because both results need its old value. Forward stores sum and difference as
    // zero and Nyquist bins; backward halves them, so 3, 1 becomes 4, 2 and then 3, 1 again.
    const T h1r = d[0];
    if (sign == 1) {
        d[0] = h1r + d[1];
        d[1] = h1r - d[1];
    } else {
        d[0] = c1 * (h1r + d[1]);
        d[1] = c1 * (h1r - d[1]);
        d = TextbookFour1Of(d, n, -1);
    }
    return d;
}

template <class T> void ExpectRealSameBitsAsTextbook(int n, int sign) {
    std::vector<T> a(2 * static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k] = static_cast<T>(Series(static_cast<int>(k)));
    const std::vector<T> expected = TextbookRealFFTOf(a, n, sign);
    QZ_FFT::RealFFT(a.data(), n, sign);
    EXPECT_EQ(std::memcmp(a.data(), expected.data(), a.size() * sizeof(T)), 0) << n << " sign " << sign;
}
} // namespace

// The real transform gives the described numbers bit for bit at every length, forward and backward, with
// the post-pass twiddles taken from the cache made by an earlier call of another length.
TEST(QZ_FFT, RealFFTSameBitsEveryLengthAndOrder) {
    std::vector<int> lengths;
    // Starting at p = 0 includes n = 1, a single pair, where the post-pass loop does not run and
    // only the sum and difference remain.
    for (int p = 0; p <= 19; ++p)
        lengths.push_back(1 << p);
    for (int p = 19; p >= 0; --p)
        lengths.push_back(1 << p);
    for (int n : lengths)
        for (int sign : {1, -1}) {
            ExpectRealSameBitsAsTextbook<double>(n, sign);
            if (n <= (1 << 16))
                ExpectRealSameBitsAsTextbook<float>(n, sign);
        }
}
