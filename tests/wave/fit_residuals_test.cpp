#include "wave/fit_residuals.h"

#include "core/numerics/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void SetPoints(std::initializer_list<std::pair<float, float>> points) {
    int i = 0;
    for (const auto& [x, y] : points) {
        FitX[i] = x;
        FitY[i] = y;
        ++i;
    }
}

} // namespace

TEST(FitResiduals, PowerLawWithOffsetIsObservedMinusModel) {
    SetPoints({{1.0f, 5.0f}, {4.0f, 5.0f}, {9.0f, 0.0f}});
    float p[] = {1.0f, 2.0f, 0.5f}; // 1 + 2 sqrt(x)
    float r[3] = {};
    ResidualPowerLawWithOffset(3, 3, p, r);
    EXPECT_FLOAT_EQ(r[0], 2.0f);
    EXPECT_FLOAT_EQ(r[1], 0.0f);
    EXPECT_FLOAT_EQ(r[2], -7.0f);
}

TEST(FitResiduals, LogPeriodicLawsReadSixParameters) {
    // b = 0 and e = 0: 1 + a x^d for the power law; exp(c x^d e^a cos 0) cos(0) = exp(c x^d e^a).
    SetPoints({{2.0f, 1.0f}, {0.5f, 0.0f}});
    float p[] = {0.0f, 0.0f, 3.0f, 1.0f, 0.0f, 99.0f};
    float r[2] = {};
    ResidualLogPeriodicPowerLaw(2, 6, p, r);
    EXPECT_FLOAT_EQ(r[0], 1.0f - (1.0f + 0.0f));
    float q[] = {0.0f, 0.0f, 0.5f, 2.0f, 0.0f, 99.0f};
    ResidualLogPeriodicExpLaw(2, 6, q, r);
    EXPECT_NEAR(r[0], 1.0 - std::exp(0.5 * 4.0), 1e-4);
    EXPECT_NEAR(r[1], 0.0 - std::exp(0.5 * 0.25), 1e-6);
}

TEST(FitResiduals, CriticalAbscissaGivesTheSentinelAtAndBeyondIt) {
    SetPoints({{10.0f, 1.0f}, {12.0f, 1.0f}, {5.0f, 2.0f}});
    float p[] = {0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 10.0f}; // tc = 10
    float r[3] = {};
    ResidualLogPeriodicExpLawTc(3, 6, p, r);
    EXPECT_EQ(r[0], 1e10f);
    EXPECT_EQ(r[1], 1e10f);
    // d = 0.5: L = exp(0.5 d), S = 0.5 L, so (tc y + S / L) / d = (20 + 0.5) / 0.5.
    EXPECT_NEAR(r[2], 41.0f, 1e-4);
}

TEST(FitResiduals, SourceSpectrumResidualsUseTheSharedConstants) {
    // No path or site loss, unit density, velocity and factor: M0 / (4 pi 0.83) x 1000 over the shape.
    SourceModelConstants = SourceSpectrumParams{1e30, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0};
    const double pi = 3.14159265358979323846;
    auto level = [&](double mw, double momentOffset) {
        return std::log10(1000.0 * std::pow(10.0, 1.5 * mw + momentOffset) / (4.0 * pi * 0.83));
    };
    SetPoints({{1.0f, 20.0f}, {10.0f, 20.0f}});
    float p[] = {2.0f, 10.0f, 1.0f, 1.0f};
    float r[2] = {};
    ResidualSourceSpectrum(2, 2, p, r);
    EXPECT_NEAR(r[0], 20.0 - (level(2.0, 9.05) - std::log10(1.1)), 1e-4);
    EXPECT_NEAR(r[1], 20.0 - (level(2.0, 9.05) - std::log10(2.0)), 1e-4);
    ResidualSourceSpectrumN(2, 3, p, r);
    EXPECT_NEAR(r[1], 20.0 - (level(2.0, 9.05) - std::log10(2.0)), 1e-4);
    float q[] = {2.0f, 10.0f, 1e30f, 0.0f}; // Mw, fc, Q0, eta
    ResidualSourceSpectrumQ(2, 4, q, r);
    EXPECT_NEAR(r[1], 20.0 - (level(2.0, 9.1) - std::log10(2.0)), 1e-4);
}
