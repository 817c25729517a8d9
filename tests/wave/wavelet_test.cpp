/*
 * Checks wavelets from their creation by name to the drawn scalogram. Settings go through the
 * factory, a signal is handed over with SetInput or SetInputWithNoise, and Transform then fills a
 * table of samples by columns that At and `scales` expose. Transform has to run before the table
 * is read or drawn. The expected values come from closed formulas, from an impulse that reproduces
 * the wavelet itself, and from a sine that must peak at a known scale; drawing is checked through
 * a recording device context.
 */
#include "wave/wavelet.h"

#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>
#include <vector>

namespace {

// The defaults are filled in first, so each test states only the settings that differ.
std::unique_ptr<QZ_Wavelet> Make(const char* name, int levels = 8, int voices = 4) {
    WaveletSettings s;
    InitWaveletSettings(s);
    s.waveletName = name;
    s.levels = levels;
    s.voices = voices;
    return CreateWavelet(s);
}

} // namespace

TEST(Wavelet, CreateChoosesClassAndOutputByName) {
    // The names are the factory's keys and must match WaveletNames letter for letter and in the
    // same order. The output kind follows the suffix: 0 for real, 1 for image, 2 for power.
    struct Case {
        const char* name;
        const std::type_info& type;
        int outputKind;
    } cases[] = {
        {"MexicanHat", typeid(QZ_WaveletMexican), 0},
        {"Gabor-Real", typeid(QZ_WaveletGabor), 0},
        {"Gabor-Image", typeid(QZ_WaveletGabor), 1},
        {"Gabor-Power", typeid(QZ_WaveletGabor), 2},
        {"Harr", typeid(QZ_WaveletHarr), 0},
        {"Shannon", typeid(QZ_WaveletShannon), 0},
        {"Morlet-Real", typeid(QZ_WaveletMorlet), 0},
        {"Morlet-Image", typeid(QZ_WaveletMorlet), 1},
        {"Morlete-Power", typeid(QZ_WaveletMorlet), 2},
        {"Talvoren", typeid(QZ_WaveletMexican), 0},
    };
    // Equal lengths are required before the loop, which indexes both tables with the same i.
    ASSERT_EQ(sizeof cases / sizeof cases[0], static_cast<size_t>(kWaveletNameCount));
    for (int i = 0; i < kWaveletNameCount; ++i) {
        EXPECT_STREQ(WaveletNames[i], cases[i].name);
        auto w = Make(cases[i].name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(typeid(*w), cases[i].type) << cases[i].name;
        EXPECT_EQ(w->outputKind, cases[i].outputKind) << cases[i].name;
    }
    WaveletSettings s;
    InitWaveletSettings(s);
    EXPECT_EQ(s.waveletName, "MexicanHat");
    s.waveletName = "Gabor-Power";
    s.sigma = 6.0f;
    auto g = CreateWavelet(s);
    EXPECT_EQ(g->name, "Gabor:exp(-x^2/ 6.0^2)exp(ix)");
    EXPECT_EQ(g->supportMin, -8);
    EXPECT_EQ(Make("Morlet-Real")->name, "Morlet: f0= 5.3");
}

TEST(Wavelet, MotherWaveletValues) {
    QZ_WaveletHarr haar(2, 2);
    // The second half includes both of its ends: 0.5 already gives -1, and 1.0 still does.
    EXPECT_EQ(haar.Psi(0.25).real(), 1.0f);
    EXPECT_EQ(haar.Psi(0.5).real(), -1.0f);
    EXPECT_EQ(haar.Psi(1.0).real(), -1.0f);
    EXPECT_EQ(haar.Psi(1.0001).real(), 0.0f);
    QZ_WaveletMexican mex(2, 2);
    // The form is (1 - 2x^2) exp(-x^2), which gives -exp(-1) at x = 1; the form with exp(-x^2 / 2)
    // would be zero there.
    EXPECT_FLOAT_EQ(mex.Psi(1.0).real(), static_cast<float>(-std::exp(-1.0)));
    QZ_WaveletShannon shannon(2, 2);
    EXPECT_EQ(shannon.Psi(0.0).real(), 1.0f);
    // The wavelet is (sin(2 pi x) - sin(pi x)) / (pi x). At 0.25 the first sine is 1 and pi x is
    // 0.785; at 0 the limit is 1.
    EXPECT_NEAR(shannon.Psi(0.25).real(), (1.0 - std::sin(0.785398163)) / 0.785398163, 1e-6);
    EXPECT_EQ(shannon.Psi(15.8).real(), 0.0f);
    QZ_WaveletMorlet morlet(2, 2, 5.3);
    // The phase is 5.3 x 0.3 = 1.59 and the envelope exp(-0.3^2 / 2). The imaginary part is
    // negative because the conjugate is returned.
    const auto z = morlet.Psi(0.3);
    EXPECT_NEAR(z.real(), std::exp(-0.045) * std::cos(1.59), 1e-6);
    EXPECT_NEAR(z.imag(), -std::exp(-0.045) * std::sin(1.59), 1e-6);
    EXPECT_EQ(morlet.Psi(7.9), QZ_Wavelet::Complex{});
    // With sigma 2 the support ends at 2.356 x 2 = 4.71, just inside 4.8.
    QZ_WaveletGabor gabor(2, 2, 2.0);
    EXPECT_EQ(gabor.Psi(4.8), QZ_Wavelet::Complex{}); // beyond 2.356 sigma
}

TEST(Wavelet, ColumnsAndScales) {
    std::vector<float> x(64, 0.0f);
    x[32] = 1.0f;
    auto mex = Make("MexicanHat");
    mex->SetInput(x.data(), 64, 0.01f, 1.0f);
    ASSERT_TRUE(mex->Transform());
    // Column 0 repeats the input, columns 1 .. 36 hold 9 octaves of 4 voices, and column 37 holds
    // their mean. The scale of column c is 2^((c - 1) / 4), so column 9 has scale 4 and column 36
    // has 2^8.75.
    EXPECT_EQ(mex->firstColumn, 1);
    EXPECT_EQ(mex->lastColumn, 37);
    EXPECT_FLOAT_EQ(mex->scales[1], 1.0f);
    EXPECT_FLOAT_EQ(mex->scales[36], static_cast<float>(std::pow(2.0, 8.75)));
    EXPECT_EQ(mex->At(32, 0), QZ_Wavelet::Complex(1.0f, 0.0f));
    // An impulse gives the kernel itself: W[m][c] = psi((32 - m) / s) / sqrt(s).
    EXPECT_NEAR(mex->At(30, 9).real(), mex->Psi(2.0 / 4.0).real() / 2.0, 1e-6); // scale 4
    double mean = 0;
    for (int c = 1; c < 37; ++c)
        mean += mex->At(30, c).real();
    EXPECT_NEAR(mex->At(30, 37).real(), mean / 36, 1e-6);

    auto morlet = Make("Morlet-Real");
    morlet->SetInput(x.data(), 64, 0.01f, 1.0f);
    ASSERT_TRUE(morlet->Transform());
    // The Morlet wavelet skips the first octave, but its columns keep their numbers, so column 5
    // still means scale 2.
    EXPECT_EQ(morlet->firstColumn, 5);
    EXPECT_FLOAT_EQ(morlet->scales[5], 2.0f);
    EXPECT_EQ(Make("Shannon")->firstLevel, 1);
}

TEST(Wavelet, PureSinePeaksAtItsScale) {
    // A sine at the pseudo-frequency of scale 2^4: frequencyFactor / (16 dt).
    const float dt = 0.01f;
    for (const char* name : {"MexicanHat", "Gabor-Power", "Morlete-Power"}) {
        auto w = Make(name, 7, 4);
        const double f = w->frequencyFactor / (16.0 * dt);
        const int n = 1024;
        std::vector<float> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<float>(std::sin(2 * 3.14159265358979 * f * i * dt));
        w->SetInput(x.data(), n, dt, 1.0f);
        ASSERT_TRUE(w->Transform());
        int best = 0;
        double bestPower = -1;
        // The last column is left out because it holds the mean over the scales.
        for (int c = w->firstColumn; c < w->lastColumn; ++c) {
            // Only the middle of the trace is summed, away from the ends, where the wavelet
            // reaches past the data.
            double power = 0;
            for (int m = 300; m < 700; ++m)
                power += std::norm(w->At(m, c));
            if (power > bestPower)
                bestPower = power, best = c;
        }
        // Neighbouring columns are a quarter of an octave apart, so the peak may be off by one
        // column at most.
        EXPECT_NEAR(std::log2(w->scales[best]), 4.0, 0.26) << name;
    }
}

TEST(Wavelet, NoiseInputAndScalogram) {
    // With a zero signal, the transform input is the added noise alone, and its mean square
    // estimates the variance.
    std::vector<double> zeros(200, 0.0);
    auto w = Make("Gabor-Power", 4, 2);
    w->SetInputWithNoise(zeros.data(), 200, 0.01, 1.0);
    ASSERT_EQ(w->inputCount, 200);
    double sum2 = 0;
    for (float v : w->input)
        sum2 += v * v;
    EXPECT_NEAR(sum2 / 200, 1.0, 0.35); // unit-variance deviates
    ASSERT_TRUE(w->Transform());

    WaveletSettings s;
    InitWaveletSettings(s);
    platform::RecordingDC dc;
    w->DrawScalogram(dc, 1000, 20000, s, true);
    // At least one rectangle is expected for each pair of scale column and sample.
    const int cells = (w->lastColumn - w->firstColumn) * 200;
    EXPECT_GE(dc.Count(platform::RecordKind::FillRect), cells); // the image, then the colour bar
    bool named = false;
    for (const auto& t : dc.Texts())
        named |= t == w->name;
    EXPECT_TRUE(named);

    // A constant input draws without dividing by a zero span.
    std::vector<float> flat(50, 1.0f);
    w->SetInput(flat.data(), 50, 0.01f, 1.0f);
    ASSERT_TRUE(w->Transform());
    platform::RecordingDC dc2;
    w->DrawScalogram(dc2, 0, 0, s, true);
    EXPECT_GT(dc2.Count(platform::RecordKind::Polyline), 0);
}
