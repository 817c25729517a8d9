/*
 * The tests hold closed-form model laws to reference numbers, to the same formula written out
 * again in the test, or to a limit such as a dilute gas or an order q near 1. Many of the laws
 * take one flat array of doubles whose slots carry variables and parameters together, so slot
 * order is part of what is checked. Several tests change one slot and call again on the same
 * record, which works because the law leaves the record as it found it.
 */
#include "core/numerics/model_functions.h"

#include "core/math_constants.h"
#include "core/numerics/stat_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// Reference numbers: scipy.stats and scipy.special (tests/tools/stats_reference.py).

namespace {}

TEST(ModelDistributions, MatchScipy) {
    EXPECT_NEAR(PoissonProbability(3, 2.5), 0.21376301724973648, 1e-14);
    EXPECT_NEAR(BinomialProbability(3, 10, 0.3), 0.26682793199999977, 1e-14);
    // The third argument is the variance, not the standard deviation: exp(-0.8^2 / (2 * 2)) /
    // sqrt(2 pi * 2) = 0.2404, while a deviation of 2 would give 0.184.
    EXPECT_NEAR(NormalDensity(1.3, 0.5, 2.0), 0.24038532470982696, 1e-14);
    // Scale comes before shape: x / scale = 1.7 / 1.5 and the shape is 2.2.
    EXPECT_NEAR(WeibullDensity(1.7, 1.5, 2.2), 0.45666040626916354, 1e-14);
}

TEST(ModelDistributions, LargeCountsInLogarithms) {
    // Formed by products, 150^150 is inf and 0.5^300 C(300, 150) loses everything.
    EXPECT_NEAR(PoissonProbability(150, 150.0), 0.03255540945683085, 1e-12);
    EXPECT_NEAR(BinomialProbability(150, 300, 0.5), 0.046027514419034396, 1e-12);
    // Stirling's form at the mean. It is too large by a relative 1 / (12 * 2000), about 3.7e-7 on
    // a value of 0.0089, which sets the tolerance of 1e-6.
    EXPECT_NEAR(PoissonProbability(2000, 2000.0), 1.0 / std::sqrt(2 * kPi * 2000.0), 1e-6);
}

TEST(ModelDistributions, EdgeCases) {
    EXPECT_DOUBLE_EQ(PoissonProbability(0, 1.7), std::exp(-1.7));
    EXPECT_NEAR(BinomialProbability(0, 7, 0.2), std::pow(0.8, 7), 1e-15);
    // More successes than trials is impossible and gives 0, not an error.
    EXPECT_DOUBLE_EQ(BinomialProbability(8, 7, 0.2), 0.0);
    EXPECT_DOUBLE_EQ(WeibullDensity(-0.5, 1.0, 2.0), 0.0);
    // At x = 0 the density is shape / scale * 0^(shape - 1): 0 for shape 3, but 1 / 2 for shape 1,
    // where the power is 0^0 and counts as 1.
    EXPECT_DOUBLE_EQ(WeibullDensity(0.0, 2.0, 3.0), 0.0);
    EXPECT_DOUBLE_EQ(WeibullDensity(0.0, 2.0, 1.0), 0.5);
}

TEST(ModelDistributions, BinomialAtProbabilityZeroOrOneIsNotNaN) {
    // C(2000, 1000) is beyond a double; with p = 0 or 1 the power is exactly 0 or 1.
    EXPECT_DOUBLE_EQ(BinomialProbability(1000, 2000, 0.0), 0.0);
    // Zero successes at p = 0 is certain, so 0^0 has to count as 1 here; the same holds below for
    // zero failures at p = 1.
    EXPECT_DOUBLE_EQ(BinomialProbability(0, 2000, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(BinomialProbability(1000, 2000, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(BinomialProbability(2000, 2000, 1.0), 1.0);
}

TEST(ModelDistributions, PoissonCountForProbabilityIsTheQuantile) {
    // scipy.stats.poisson.ppf
    EXPECT_EQ(PoissonCountForProbability(0.9, 10.0), 14);
    // The quantile is the smallest count whose cumulative probability reaches the target: for mean
    // 3.2 the sum is 0.380 up to 2 and 0.603 up to 3, so 0.5 gives 3.
    EXPECT_EQ(PoissonCountForProbability(0.5, 3.2), 3);
    EXPECT_EQ(PoissonCountForProbability(0.999, 100.0), 132);
    EXPECT_EQ(PoissonCountForProbability(0.01, 10.0), 3);
    // Probabilities that no count reaches still end.
    EXPECT_GT(PoissonCountForProbability(1.5, 4.0), 10);
}

TEST(ModelScalarLaws, Values) {
    EXPECT_DOUBLE_EQ(ReciprocalSelfPower(0.5), 4.0);
    EXPECT_DOUBLE_EQ(RatioReciprocalPower(1.0), 2.0);
    EXPECT_NEAR(LogUniformPowerMean(1.0), 1.0 / std::log(2.0), 1e-15);
    EXPECT_NEAR(LogUniformPowerMeanScaled(1.0), std::exp(std::log(2.0) - 1.0) / std::log(2.0), 1e-15);
    // asinh(0.75) = ln(0.75 + 1.25) = ln 2, so the value is 4.
    EXPECT_NEAR(ExpTwoAsinh(0.75), std::exp(2 * std::asinh(0.75)), 1e-14);
}

TEST(ModelRecordLaws, OmoriUtsuIntegralForms) {
    // K, c, p, n = 2, two unread values, two durations.
    double rec[8] = {2.0, 0.1, 1.0000005, 2, 99, 99, 1.0, 3.0};
    // With p this close to 1 the law switches to logarithms. Each duration t adds ln(t + c) -
    // ln(c), here with t = 1 and 3 and c = 0.1, and the sum is multiplied by -2K.
    const double logForm = -2 * 2.0 * ((std::log(1.1) - std::log(0.1)) + (std::log(3.1) - std::log(0.1)));
    EXPECT_NEAR(OmoriUtsuIntegralSum(rec), logForm, 1e-12);
    rec[2] = 1.000002;
    const double q = 1 - rec[2];
    const double powerForm =
        -2 * 2.0 * ((std::pow(1.1, q) - std::pow(0.1, q)) / q + (std::pow(3.1, q) - std::pow(0.1, q)) / q);
    // Looser than the logarithmic case: q is -2e-6, so the difference of two nearly equal powers
    // is divided by a tiny number and its rounding error grows by about 5e5.
    EXPECT_NEAR(OmoriUtsuIntegralSum(rec), powerForm, 1e-9);
    // The two forms differ by about 4e-5 at this p, far above the tolerance, so this shows that
    // the power branch was taken.
    EXPECT_NE(OmoriUtsuIntegralSum(rec), logForm);
    // With n = 0 the record ends at slot 3, so no duration slot may be read.
    double none[4] = {2.0, 0.1, 1.1, 0};
    EXPECT_DOUBLE_EQ(OmoriUtsuIntegralSum(none), 0.0);
}

TEST(ModelRecordLaws, InjectionPressure) {
    double rec[5] = {0.00001, 0.0, 2.0, 0.5, 0.0};
    // Slot 1, the distance, is 0 and enters the formula as 0.001, which keeps the division finite.
    // The time of 0.00001 in slot 0 is still computed; the slightly smaller one below gives 0.
    const double expected =
        2.0 * std::erfc(0.5 * 0.001 / std::sqrt(0.5 * 0.00001)) * 0.25 / (kPi * 0.5 * 0.001);
    EXPECT_NEAR(PointInjectionPressure(rec), expected, 1e-9 * expected);
    rec[0] = 0.0000099;
    EXPECT_DOUBLE_EQ(PointInjectionPressure(rec), 0.0);

    double shut[5] = {10.0, 3.0, 2.0, 0.5, 4.0};
    double base[4] = {10.0, 3.0, 2.0, 0.5}, shifted[4] = {6.0, 3.0, 2.0, 0.5};
    // Shut-in by superposition: slot 4 holds the time 4 at which injection stops, so the pressure
    // at 10 is the law at 10 minus the law at 10 - 4 = 6.
    EXPECT_NEAR(PointInjectionPressureShutIn(shut),
                PointInjectionPressure(base) - PointInjectionPressure(shifted), 1e-15);
    EXPECT_DOUBLE_EQ(shut[0], 10.0); // slot 0 restored
}

TEST(ModelRecordLaws, RadialInjectionUsesTheUpperIncompleteGamma) {
    // u = r^2 / (4 D t) = 0.37; Gamma(1e-4) - gamma(1e-4, 0.37) from scipy.
    double rec[9] = {1.0, std::sqrt(0.37 * 4 * 2.0), 3.0, 1.5, 2.0, 0.8, 1.2, 0.4, 0.0};
    EXPECT_NEAR(RadialInjectionPressure(rec), 0.7554218843816612 * 3.0 * 0.8 * 0.07957747 / (1.5 * 1.2),
                1e-10);
    // A time this close to 0 returns 0 instead of evaluating the gamma functions at a huge u.
    rec[0] = 5e-11;
    EXPECT_DOUBLE_EQ(RadialInjectionPressure(rec), 0.0);
    rec[0] = 1.0;
    const double full = RadialInjectionPressure(rec);
    const double shutIn = RadialInjectionPressureShutIn(rec);
    EXPECT_LT(shutIn, full);
    // The time slot must come back unchanged, because the window call below reuses the record.
    EXPECT_DOUBLE_EQ(rec[0], 1.0);
    rec[7] = 1.0; // window start not below t
    EXPECT_DOUBLE_EQ(RadialInjectionPressureWindow(rec), 0.0);
}

TEST(ModelRecordLaws, DiffusionLaws) {
    // The argument of erfc is x / (2 sqrt(D t)) = 1 / (2 sqrt(0.5 * 2)) = 0.5.
    EXPECT_NEAR(HalfSpaceDiffusion(2.0, 1.0, 5.0, 0.5), 5.0 * std::erfc(0.5), 1e-14);
    double half[5] = {2.0, 1.0, 5.0, 0.5, 0.0};
    EXPECT_NEAR(HalfSpaceDiffusionPressure(half), 5.0 * std::erfc(0.5), 1e-14);
    double d[2] = {4.0, 0.25};
    EXPECT_DOUBLE_EQ(DiffusionLength(d), 2.0);
    // Slab: the pressure rises from 0 to p0; at t -> 0 the terms fall only like 1/lambda, and the
    // series stops after its 20000 terms.
    const double start = SlabDiffusionSeries(1e-12, 0.5, 1.0, 1.0, 0.01, 1.0);
    // No reference number is held for this time; it only has to lie between the start and the late
    // value.
    const double early = SlabDiffusionSeries(0.05, 0.5, 1.0, 1.0, 0.01, 1.0);
    const double late = SlabDiffusionSeries(5.0, 0.5, 1.0, 1.0, 0.01, 1.0);
    EXPECT_NEAR(start, 0.0, 1e-3);
    EXPECT_GT(early, start);
    EXPECT_LT(early, late);
    EXPECT_NEAR(late, 1.0, 1e-4); // the slowest mode still holds 4e-6
}

TEST(ModelRecordLaws, SmallLaws) {
    double w[3] = {1.5, 2.0, 3.0};
    // The record order is x, shape, scale, the reverse of WeibullDensity: (1.5 / 3)^2 = 0.25.
    EXPECT_NEAR(WeibullCdfLaw(w), 1 - std::exp(-0.25), 1e-15);
    EXPECT_NEAR(WeibullSurvivalTimesX(w), 1.5 * std::exp(-0.25), 1e-15);
    double l[2] = {0.0, 1.0};
    EXPECT_NEAR(LogisticLaw(l), 1.0 / std::exp(-1.0), 1e-15);
    double t[4] = {0.5, 2.0, 1.0, 2.0};
    // 0.0625 is (0.5 / 2)^2 and 0.25 is (1 / 2)^2, so the ratio is 0.9375 / 0.75 = 1.25 before
    // cubing.
    EXPECT_NEAR(TruncatedPowerRatioCubed(t), std::pow((1 - 0.0625) / (1 - 0.25), 3), 1e-15);
    double np[5] = {1, 2, 3, 4, 0.5};
    EXPECT_DOUBLE_EQ(NestedPolynomialLaw(np), 1 + 2 * 0.5 * (1 + 3 * 0.5 * 5));
    double pw[4] = {4.0, 1.0, 2.0, 0.5};
    // 1 + 2 * 4^0.5 = 5.
    EXPECT_DOUBLE_EQ(PowerLawWithOffset(pw), 5.0);
    double lp[6] = {2.0, 0.5, 0.3, 0.2, 0.7, 4.0};
    EXPECT_NEAR(LogPeriodicPowerLaw(lp),
                1 + 0.5 * std::pow(2.0, 0.7) + 0.3 * std::pow(2.0, 0.7) * std::cos(0.2 + 4 * std::log(2.0)),
                1e-14);
    double bj[2] = {2.5, 3.9};
    // The order 3.9 is cut to the integer 3, not rounded to 4: the expected number is J3(2.5).
    EXPECT_NEAR(BesselJLaw(bj), 0.2166003910391136, 1e-10);
    double sc[6] = {30, 0, 90, 0, 2, 1};
    EXPECT_NEAR(SphericalCosineLaw(sc), 1 - std::cos(kPi / 6) / 2, 1e-6);
}

TEST(ModelRecordLaws, LogPeriodicExpLawAndItsSlope) {
    double rec[6] = {1.7, 0.3, -0.2, 0.8, 0.6, 3.0};
    const std::complex<double> ab(0.3, -0.2);
    // exp(i * 3 ln 1.7) is the complex power 1.7^(3i); its real and imaginary parts give the
    // oscillation in the logarithm of x.
    const std::complex<double> inner = ab * std::exp(std::complex<double>(0, 3.0 * std::log(1.7)));
    const double law = std::real(std::exp(0.8 * std::pow(1.7, 0.6) * std::exp(inner)));
    EXPECT_NEAR(LogPeriodicExpLaw(rec), law, 1e-13);
    // The slope against a central difference.
    const double h = 1e-6;
    // Slot 0 alone is shifted. With h = 1e-6 the rounding error of the quotient is near 1e-10,
    // well inside the tolerance.
    double up[6] = {1.7 + h, 0.3, -0.2, 0.8, 0.6, 3.0}, down[6] = {1.7 - h, 0.3, -0.2, 0.8, 0.6, 3.0};
    EXPECT_NEAR(LogPeriodicExpLawSlope(rec), (LogPeriodicExpLaw(up) - LogPeriodicExpLaw(down)) / (2 * h),
                1e-7);
}

TEST(ModelGas, VanDerWaalsStates) {
    // A dilute gas is nearly ideal: rho ~ p / (R T), sound speed ~ sqrt(R T).
    double rho = 0;
    const double c = VanDerWaalsCO2(1000.0, 20.0, &rho);
    // The temperature is passed in degrees Celsius and shifted by 273, so 20 becomes 293 K.
    const double rt = 188.86363636363637 * 293.0;
    EXPECT_NEAR(rho, 1000.0 / rt, 1e-3 * 1000.0 / rt);
    EXPECT_NEAR(c, std::sqrt(rt), 1e-3 * std::sqrt(rt));
    // The density satisfies the state equation.
    const double p = 5e6;
    const double c4 = VanDerWaalsCH4(p, 40.0, &rho);
    const double r4 = 519.375 * 313.0;
    // Van der Waals: p = R T rho / (1 - b rho) - a rho^2, with the density put back in to recover
    // the pressure.
    EXPECT_NEAR(r4 * rho / (1 - 0.002675 * rho) - 879.9 * rho * rho, p, 1e-6 * p);
    EXPECT_GT(c4, 0.0);
    double rec[2] = {p, 40.0};
    // rho now holds the methane density, since the last call overwrote it; the record forms must
    // return exactly the same pair.
    EXPECT_DOUBLE_EQ(CH4Density(rec), rho);
    EXPECT_DOUBLE_EQ(CH4SoundSpeed(rec), c4);
}

TEST(ModelEntropies, ShannonTsallisRenyi) {
    // The third probability is 0 and must add nothing, although its logarithm is minus infinity.
    const double p[3] = {0.5, 0.5, 0.0};
    const double one = 1.0;
    EXPECT_NEAR(ShannonEntropy(p, 3, nullptr), std::log(2.0), 1e-15);
    // At q = 1 the general formulas are 0 / 0, so these three need the Shannon limit as a case of
    // its own.
    EXPECT_NEAR(TsallisEntropy(p, 3, &one), std::log(2.0), 1e-15);
    EXPECT_NEAR(TsallisEntropyEscort(p, 3, &one), std::log(2.0), 1e-15);
    EXPECT_NEAR(RenyiEntropy(p, 3, &one), std::log(2.0), 1e-15);
    const double two = 2.0;
    // 1 - (0.25 + 0.25) = 0.5 for Tsallis; Renyi gives -ln 0.5 = ln 2.
    EXPECT_NEAR(TsallisEntropy(p, 3, &two), 0.5, 1e-15);
    EXPECT_NEAR(RenyiEntropy(p, 3, &two), std::log(2.0), 1e-15);
    // Near q = 1 the laws approach the Shannon entropy.
    const double nearOne = 1.0 + 1e-7;
    EXPECT_NEAR(TsallisEntropy(p, 3, &nearOne), std::log(2.0), 1e-6);
}

TEST(ModelEntropies, RelativeEntropyAtOneIsKullbackLeibler) {
    // p = (0.5, 0.3, 0.2), reference r = (0.4, 0.4, 0.2): scipy.stats.entropy(p, r).
    const double pr[6] = {0.5, 0.3, 0.2, 0.4, 0.4, 0.2};
    const double one = 1.0;
    // The array holds p first and the reference after it, so n = 3 reads six values: 0.5 ln 1.25 +
    // 0.3 ln 0.75 + 0 = 0.02527.
    EXPECT_NEAR(TsallisRelativeEntropy(pr, 3, &one), 0.025267153921570557, 1e-15);
    // The law is continuous there.
    const double nearOne = 1.0 + 1e-6;
    EXPECT_NEAR(TsallisRelativeEntropy(pr, 3, &nearOne), 0.025267153921570557, 1e-6);
    EXPECT_NEAR(RenyiDivergence(pr, 3, &nearOne), 0.025267153921570557, 1e-6);
    EXPECT_FALSE(std::isfinite(RenyiDivergence(pr, 3, &one))); // no special case: divides by zero
    const double q = 0.7;
    EXPECT_TRUE(std::isfinite(TsallisRelativeEntropyEscort(pr, 3, &q)));
    // Identical distributions: no divergence.
    const double same[6] = {0.5, 0.3, 0.2, 0.5, 0.3, 0.2};
    EXPECT_NEAR(TsallisRelativeEntropyEscort(same, 3, &q), 0.0, 1e-15);
}

TEST(ModelWell, ConventionsOfTheWellLaws) {
    // Transmissivity -3 is read as 0.001, -0.05 is used as it is; a period of 0 behaves as 0.001.
    const double params[7] = {0.1, 0.05, 2.0, 3.0, 1.5, 0, 0};
    double a[3] = {12.0, -3.0, 5.0}, b[3] = {12.0, 0.001, 5.0};
    EXPECT_DOUBLE_EQ(WellWaterLevelResponse1(a, params), WellWaterLevelResponse1(b, params));
    double c[3] = {0.0, 0.5, 5.0}, d[3] = {0.001, 0.5, 5.0};
    EXPECT_DOUBLE_EQ(WellWaterLevelResponse1(c, params), WellWaterLevelResponse1(d, params));
    double e[3] = {12.0, -0.05, 5.0};
    EXPECT_TRUE(std::isnan(WellWaterLevelResponse1(e, params))); // sqrt of a negative transmissivity

    // Response 3 against its formula; selector 1 gives the phase.
    double x3[4] = {12.0, 0.01, 2.0, 1.5};
    double p3[7] = {1e-4, 0.05, 0.1, 2.0, 1.0, 0, 0};
    const double y0 = 1 - 39.47841760435743 * 2.0 / (144.0 * 9.81);
    const double alpha = 0.1 * std::sqrt(2 * kPi * 1e-4 / (12.0 * 0.01));
    const double beta = kPi * 0.05 * 0.05 / (12.0 * 0.01);
    const double re = y0 - beta * KelvinKei0(alpha), im = beta * KelvinKer0(alpha);
    // Slot 6 of the parameters selects the output: 0 the amplitude, 1 the phase in degrees, 2 the
    // imaginary part.
    EXPECT_NEAR(WellWaterLevelResponse3(x3, p3), 2.0 * 1.5 / std::hypot(re, im), 1e-12);
    p3[6] = 1;
    EXPECT_NEAR(WellWaterLevelResponse3(x3, p3), -std::atan2(im, re) * 57.29577951308232, 1e-10);
    p3[6] = 2;
    EXPECT_NEAR(WellWaterLevelResponse3(x3, p3), im, 1e-14);
    // Response 4 takes transmissivity first and period second; the rest of the record is in the
    // same order.
    double x4[4] = {0.01, 12.0, 2.0, 1.5};
    EXPECT_DOUBLE_EQ(WellWaterLevelResponse4(x4, p3), WellWaterLevelResponse3(x3, p3));
}

TEST(ModelWell, TideResponse) {
    double rec[8] = {43200.0, 1e-4, 0.1, 0.05, 1e-12, 1000.0, 1.0, 1e-3};
    const double t = 1e-12 * 1000.0 * 9.81 / 1e-3;
    const double alpha = 0.1 * std::sqrt(2 * kPi * 1e-4 / (43200.0 * t));
    const double beta = 0.05 * 0.05 * kPi / (43200.0 * t);
    const double e = 1 - beta * KelvinKei0(alpha), f = beta * KelvinKer0(alpha);
    EXPECT_NEAR(WellTideAmplitude(rec), 1 / std::hypot(e, f), 1e-12);
    // The plain arc tangent has the right quadrant because e is about 1.01, so positive.
    EXPECT_NEAR(WellTidePhase(rec), -std::atan(f / e) * 57.29577951308232, 1e-10);
}

TEST(ModelSourceSpectrum, ShapeAndMoment) {
    SourceSpectrumParams p{1.0, 0.0, 3500.0, 3500.0, 0.0, 1.0, 2.0, 1.0, 2700.0, 0.0};
    double x[5] = {0.0, 2.0, 5.0, 0, 0};
    const double omega0 =
        std::pow(10.0, 1.5 * 2.0 + 9.05) / (10.430087609918113 * 2700.0 * std::pow(3500.0, 3)) * 1000.0;
    x[0] = 10.0;
    // Frequency 10 over corner 5 is 2, and its square gives the 4 under the root.
    EXPECT_NEAR(SourceSpectrumModel(x, &p), omega0 / std::sqrt(1 + 4.0), 1e-12 * omega0);
    x[3] = 1.0;
    EXPECT_NEAR(SourceSpectrumModelN(x, &p), omega0 / std::sqrt(1 + 4.0), 1e-12 * omega0);
    // The Q form: gamma from slot 0 (1 here), moment 10^(1.5 M + 9.1).
    x[3] = 1.0; // Q0
    x[4] = 0.0; // eta
    // 10^0.05 is the ratio of the two moment constants, 9.1 against 9.05.
    const double omegaQ = omega0 * std::pow(10.0, 0.05);
    EXPECT_NEAR(SourceSpectrumModelQ(x, &p), omegaQ / std::sqrt(1 + 4.0), 1e-12 * omegaQ);
}
