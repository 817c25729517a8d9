/*
 * Checks incomplete gamma functions, straight-line fits, nonlinear least-squares fits, the
 * residual callbacks behind them and the Student t quantile. The nonlinear tests build data from a
 * known model, fit it and compare the parameters with expected results; p carries the start values
 * in, and the fitted values followed by their half-widths out. The residual tests call the
 * callbacks directly, after filling the global arrays FitX and FitY that these read. The same
 * arrays limit the number of points a fit accepts.
 */
#include "core/math_constants.h"
#include "core/numerics/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Reference numbers: tests/tools/stats_reference.py (scipy.stats, scipy.special, scipy.optimize).

namespace {

std::vector<double> Range(int n, double start, double step) {
    // Indices run from 0 to n inclusive: Range(31, 0, 0.1) holds 32 values up to 3.1, while the
    // matching y has 31.
    std::vector<double> v(static_cast<size_t>(n) + 1); // one more: the fits read x[n]
    for (int i = 0; i <= n; ++i)
        v[i] = start + step * i;
    return v;
}

} // namespace

TEST(StatiIncompleteGamma, MatchesScipy) {
    EXPECT_NEAR(LogGamma(4.5), 2.4537365708424423, 1e-9);
    EXPECT_NEAR(LogGamma(0.3), 1.0957979948180756, 1e-9);
    // The tolerance of the sums is 3e-7 relative.
    EXPECT_NEAR(GammaQ(3.5, 2.0), 0.779777408475716, 1e-6);
    EXPECT_NEAR(GammaQ(3.5, 7.0), 0.051181353413065414, 1e-7);
    double p = 0, lg = 0;
    EXPECT_EQ(GammaSeries(&p, 2.5, 1.5, &lg), 1);
    EXPECT_NEAR(p, 0.3000141641213724, 1e-6);
}

TEST(StatiIncompleteGamma, EdgeCases) {
    EXPECT_DOUBLE_EQ(GammaQ(2.0, 0.0), 1.0);
    double p = -1, lg = 0;
    GammaSeries(&p, 2.0, -1.0, &lg);
    EXPECT_DOUBLE_EQ(p, 0.0);
}

TEST(StatiIncompleteGamma, LargeParameterConvergesAndIsAlwaysSet) {
    // a = 400 needs more than 100 terms: the result must be computed, not left unset.
    double p = std::nan(""), lg = 0;
    EXPECT_EQ(GammaSeries(&p, 400.0, 390.0, &lg), 1);
    // GammaSeries yields the lower part P, so 1 - P is compared with the upper part that GammaQ
    // returns directly.
    EXPECT_NEAR(1.0 - p, 0.6870571368144122, 1e-5);
    EXPECT_NEAR(GammaQ(400.0, 390.0), 0.6870571368144122, 1e-5);
    double q = std::nan("");
    EXPECT_EQ(GammaContinuedFraction(&q, 400.0, 430.0, &lg), 1);
    EXPECT_TRUE(std::isfinite(q));
    // Far outside its range the series stops at its limit: reported, and the estimate still set.
    double partial = std::nan("");
    // With a = 1 the terms x^n / ((a+1)...(a+n)) keep growing until n nears 1000, so the sum
    // cannot settle early and 0 is returned.
    EXPECT_EQ(GammaSeries(&partial, 1.0, 1000.0, &lg), 0);
    EXPECT_TRUE(std::isfinite(partial));
}

TEST(StatiFitLine, UnweightedMatchesLinregress) {
    const double noise[10] = {0.1, -0.2, 0.05, 0.15, -0.1, 0.0, 0.2, -0.15, 0.05, -0.05};
    double x[10], y[10];
    for (int i = 0; i < 10; ++i) {
        x[i] = 0.5 * i;
        y[i] = 1.5 + 0.8 * x[i] + noise[i];
    }
    LineFitResult r;
    FitLineRecord(x, y, 10, nullptr, &r);
    EXPECT_NEAR(r.a, 1.51454545454545, 1e-12);
    EXPECT_NEAR(r.b, 0.795757575757576, 1e-12);
    EXPECT_NEAR(r.sigA, 0.0809839626337009, 1e-12);
    EXPECT_NEAR(r.sigB, 0.0303393721473545, 1e-12);
    EXPECT_NEAR(r.r2, 0.988504699208781, 1e-12);
    EXPECT_DOUBLE_EQ(r.q, 1.0);
}

TEST(StatiFitLine, ExactLineRecord) {
    const double x[3] = {0, 1, 2}, y[3] = {1, 3, 5};
    LineFitResult r;
    FitLineRecord(x, y, 3, nullptr, &r);
    EXPECT_NEAR(r.a, 1.0, 1e-14);
    EXPECT_NEAR(r.b, 2.0, 1e-14);
    EXPECT_NEAR(r.sigA, 0.0, 1e-14);
    EXPECT_NEAR(r.sigB, 0.0, 1e-14);
    EXPECT_NEAR(r.r2, 1.0, 1e-14);
    EXPECT_NEAR(r.chi2, 0.0, 1e-24);
    EXPECT_DOUBLE_EQ(r.q, 1.0);

    const float xf[3] = {0, 1, 2}, yf[3] = {1, 3, 5};
    LineFitResult rf;
    FitLineFRecord(xf, yf, 3, nullptr, &rf);
    EXPECT_NEAR(rf.a, 1.0, 1e-12);
    EXPECT_NEAR(rf.b, 2.0, 1e-12);
}

TEST(StatiFitLine, UnitSigmaKeepsLineButNotScaledErrors) {
    const double x[4] = {0, 1, 2, 3}, y[4] = {0.1, 0.9, 2.2, 2.8}, sigma[4] = {1, 1, 1, 1};
    double a0, b0, sa0, sb0, a1, b1, sa1, sb1, q1;
    FitLine(x, y, 4, nullptr, &a0, &b0, &sa0, &sb0, nullptr, nullptr, nullptr);
    FitLine(x, y, 4, sigma, &a1, &b1, &sa1, &sb1, nullptr, nullptr, &q1);
    EXPECT_NEAR(a0, a1, 1e-14);
    EXPECT_NEAR(b0, b1, 1e-14);
    EXPECT_NEAR(sb1, std::sqrt(1.0 / 5.0), 1e-14); // sqrt(1 / sum (x - mean)^2)
    // Given sigmas are taken at face value: sum (x - 1.5)^2 = 5 gives sqrt(1/5) = 0.447. Without
    // them the error is scaled by the scatter, chi2 / (n - 2) = 0.082 / 2, giving about 0.091.
    EXPECT_NE(sb0, sb1);
    EXPECT_LT(q1, 1.0);
}

TEST(StatiFitLine, WeightedFitOf800PointsGetsItsQ) {
    const int n = 800;
    std::vector<double> x(n), y(n), sigma(n, 0.35);
    for (int i = 0; i < n; ++i) {
        x[i] = 0.01 * i;
        y[i] = 1 + 2 * x[i] + 0.5 * std::sin(1.7 * i);
    }
    LineFitResult r;
    r.q = std::nan("");
    FitLineRecord(x.data(), y.data(), n, sigma.data(), &r);
    EXPECT_NEAR(r.a, 1.00076290269607, 1e-10);
    EXPECT_NEAR(r.b, 1.99991936790547, 1e-10);
    EXPECT_NEAR(r.chi2, 816.191825742386, 1e-8);
    // In terms of the incomplete gamma function this is Q(399, 408.1), from half the 798 degrees
    // of freedom and half of chi2. The NaN set before shows that q is written at such a large
    // parameter.
    EXPECT_NEAR(r.q, 0.319675181743413, 1e-5); // scipy.stats.chi2.sf(chi2, 798)
}

TEST(StatiFitLine, LogSpaceFits) {
    // y = 3 x^1.5 and y = 2 10^(0.4 x) exactly.
    double x[5] = {1, 2, 4, 8, 16}, y[5], ye[5];
    for (int i = 0; i < 5; ++i) {
        y[i] = 3.0 * std::pow(x[i], 1.5);
        ye[i] = 2.0 * std::pow(10.0, 0.4 * x[i]);
    }
    double A, b, sb, sa;
    FitPowerLaw(x, y, 0, 0, 5, nullptr, &A, &b, &sb, &sa, nullptr, nullptr, nullptr);
    EXPECT_NEAR(A, 3.0, 1e-10);
    EXPECT_NEAR(b, 1.5, 1e-12);
    // The base is 10, not e: the slope returned is 0.4 and not 0.4 ln 10 = 0.92.
    FitExponential(x, ye, 0, 0, 5, nullptr, &A, &b, &sb, &sa, nullptr, nullptr, nullptr);
    EXPECT_NEAR(A, 2.0, 1e-10);
    EXPECT_NEAR(b, 0.4, 1e-12);

    float xf[5], yf[5];
    for (int i = 0; i < 5; ++i) {
        xf[i] = static_cast<float>(x[i]);
        yf[i] = static_cast<float>(y[i]);
    }
    PowerLawFitResult rec;
    FitPowerLawRecord(xf, yf, 0.0f, 0.0f, 5, nullptr, &rec);
    EXPECT_NEAR(rec.prefactor, 3.0, 1e-5);
    EXPECT_NEAR(rec.exponent, 1.5, 1e-5);
}

TEST(StatiFitLine, PowerLawMapsPointsAtTheOffsetToMinus30) {
    const double x[4] = {1, 2, 3, 4}, y[4] = {1, 2, 3, 4};
    double A, b, sb, sa;
    // The first point has x - 1 = 0, whose logarithm does not exist, so it is put at -30. In base
    // 10 the others lie at 0, 0.301 and 0.477, so that one far point turns the slope into about
    // 0.015, where y = x without an offset would give 1.
    FitPowerLaw(x, y, 1.0, 0.0, 4, nullptr, &A, &b, &sb, &sa, nullptr, nullptr, nullptr);
    EXPECT_TRUE(std::isfinite(A));
    EXPECT_TRUE(std::isfinite(b));
    EXPECT_LT(b, 0.1); // the point at -30 flattens the line
}

TEST(StatiFitLine, RemoveLinearTrend) {
    double v[5] = {1, 3.5, 5, 7.5, 9};
    RemoveLinearTrend(v, 5);
    double sum = 0, tilt = 0;
    for (int i = 0; i < 5; ++i) {
        sum += v[i];
        tilt += v[i] * (i - 2);
    }
    // A zero sum and a zero moment about the middle index 2 are the two conditions of a
    // least-squares line, so together they show that no offset or slope is left.
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_NEAR(tilt, 0.0, 1e-12);
}

TEST(StatiNonlinear, GaussianDecayMatchesCurveFit) {
    const int n = 31;
    std::vector<double> x = Range(n, 0.0, 0.1), y(n);
    for (int i = 0; i < n; ++i)
        y[i] = 2.5 * std::exp(-x[i] * x[i] / (1.3 * 1.3)) + 0.02 * std::sin(7.0 * i);
    double p[4] = {1, 1, 0, 0};
    const double s2 = FitGaussianDecay(x.data(), y.data(), n, p);
    ASSERT_GT(s2, 0.0);
    // Single precision model: parameters to 1e-4, interval half-widths to 1%.
    EXPECT_NEAR(p[0], 2.504691647, 1e-4);
    // Only the square of p[1] enters the model, so the fit may end at either sign.
    EXPECT_NEAR(std::fabs(p[1]), 1.298333377, 1e-4);
    EXPECT_NEAR(p[2], 0.012096123, 1e-2 * 0.012096123);
    EXPECT_NEAR(p[3], 0.007461153256, 1e-2 * 0.007461153256);
}

TEST(StatiNonlinear, QuadraticInDoubleMatchesCurveFitWith975Quantile) {
    const int n = 17;
    std::vector<double> x = Range(n, -2.0, 0.25), y(n);
    for (int i = 0; i < n; ++i)
        y[i] = 0.5 * x[i] * x[i] - 1.2 * x[i] + 0.3 + 0.05 * std::cos(3.0 * i);
    double p[6] = {1, 0, 0, 0, 0, 0};
    const double s2 = FitNonlinearD(x.data(), y.data(), n, QuadraticResidual, p, 3, nullptr, nullptr);
    ASSERT_GT(s2, 0.0);
    // x goes through the float arrays: 1e-6.
    EXPECT_NEAR(p[0], 0.500780995512, 1e-6);
    EXPECT_NEAR(p[1], -1.20352480299, 1e-6);
    EXPECT_NEAR(p[2], 0.299277588252, 1e-6);
    // Half-widths with t(0.975, 14); with t(0.95, 14) they would be 17% smaller.
    EXPECT_NEAR(p[3], 0.0136260551334, 1e-4 * 0.0136);
    EXPECT_NEAR(p[4], 0.0148486493907, 1e-4 * 0.0148);
    EXPECT_NEAR(p[5], 0.0273583564895, 1e-4 * 0.0274);
}

TEST(StatiNonlinear, BoundsHoldTheParameterInside) {
    const int n = 17;
    std::vector<double> x = Range(n, -2.0, 0.25), y(n);
    for (int i = 0; i < n; ++i)
        y[i] = 0.5 * x[i] * x[i] - 1.2 * x[i] + 0.3 + 0.05 * std::cos(3.0 * i);
    double p[6] = {0.2, 0, 0, 0, 0, 0};
    // The free optimum of p[0] is 0.5008 in the test above with the same data, so the upper bound
    // of 0.4 is the active one.
    const double lower[3] = {0, -10, -10}, upper[3] = {0.4, 10, 10};
    ASSERT_GT(FitNonlinearD(x.data(), y.data(), n, QuadraticResidual, p, 3, lower, upper), 0.0);
    // scipy.optimize.curve_fit with the same bounds.
    EXPECT_NEAR(p[0], 0.4, 1e-5);
    EXPECT_NEAR(p[1], -1.20352480298, 1e-4);
    // The constant makes up for the held curvature: the mean of x^2 over the grid is 1.5, and
    // 0.2993 + 0.1008 * 1.5 = 0.4504. The slope stays the same because the grid is symmetric about
    // 0.
    EXPECT_NEAR(p[2], 0.450449080884, 1e-4);
    // A start on the lower bound still leaves it.
    double q[6] = {0.0, 0, 0, 0, 0, 0};
    ASSERT_GT(FitNonlinearD(x.data(), y.data(), n, QuadraticResidual, q, 3, lower, upper), 0.0);
    EXPECT_NEAR(q[0], 0.4, 1e-5);
}

TEST(StatiNonlinear, NormalCdfFitReturnsMeanAndVariance) {
    const int n = 21;
    std::vector<double> x = Range(n, 0.0, 0.2), y(n);
    for (int i = 0; i < n; ++i)
        y[i] = 0.5 * (1.0 + std::erf((x[i] - 2.0) / std::sqrt(2.0 * 0.5))) + 0.003 * std::sin(5.0 * i);
    double p[4] = {1.5, 1.0, 0, 0};
    // The final 1 selects the cumulative curve; the Poisson and binomial fits below pass 0 for
    // single probabilities.
    ASSERT_GT(FitNormal(x.data(), y.data(), n, p, 1), 0.0);
    EXPECT_NEAR(p[0], 2.000001459, 1e-4);
    EXPECT_NEAR(p[1], 0.4998944399, 1e-4); // the variance, not the deviation 0.707
    EXPECT_NEAR(p[2], 0.003235375221, 0.02 * 0.0032);
    EXPECT_NEAR(p[3], 0.006471519426, 0.02 * 0.0065);
}

TEST(StatiNonlinear, DegreesOfFreedomZeroGiveNonFiniteWidths) {
    std::vector<double> x = {0, 1, 2, 0}, y = {1, 2, 5};
    double p[6] = {1, 1, 1, 0, 0, 0};
    const double s2 = FitNonlinearD(x.data(), y.data(), 3, QuadraticResidual, p, 3, nullptr, nullptr);
    // Three points and three parameters leave 0 degrees of freedom: the curve x^2 + 1 is met
    // exactly, but the variance is divided by 0. This differs from the -1 of a refused call, so
    // callers need isfinite to notice it.
    EXPECT_FALSE(std::isfinite(s2));
    EXPECT_NEAR(p[0], 1.0, 1e-6);
    EXPECT_NEAR(p[1], 0.0, 1e-6);
    EXPECT_NEAR(p[2], 1.0, 1e-6);
    EXPECT_FALSE(std::isfinite(p[3]));
}

TEST(StatiNonlinear, RefusesInputBeyondTheSharedArrays) {
    const int n = kFitMaxPoints + 1;
    std::vector<double> x(static_cast<size_t>(n) + 1, 1.0), y(static_cast<size_t>(n), 1.0);
    double p[2 * 11] = {1, 1, 1};
    const double before = p[0];
    EXPECT_EQ(FitNonlinear(x.data(), y.data(), n, PowerResidual, p, 2, nullptr, nullptr), -1.0);
    EXPECT_EQ(p[0], before);
    // The largest fit that fits still runs.
    for (int i = 0; i <= kFitMaxPoints; ++i) {
        x[i] = 1.0 + 0.001 * i;
        y[i] = 2.0 * x[i];
    }
    EXPECT_GE(FitNonlinear(x.data(), y.data(), kFitMaxPoints, PowerResidual, p, 2, nullptr, nullptr), 0.0);
    EXPECT_NEAR(p[0], 2.0, 1e-3);
    // More than 10 parameters.
    EXPECT_EQ(FitNonlinearD(x.data(), y.data(), 100, QuadraticResidual, p, 11, nullptr, nullptr), -1.0);
    EXPECT_EQ(FitNonlinear(x.data(), y.data(), 0, PowerResidual, p, 2, nullptr, nullptr), -1.0);
}

TEST(StatiNonlinear, PoissonFitOfLargeCountsInDouble) {
    // lambda^x / i! overflows a float near x = 25 for lambda = 40.
    const int n = 80;
    std::vector<double> x = Range(n, 0.0, 1.0), y(n);
    // The data are built from logarithms so that they stay in range themselves: 40^25 is about
    // 1e40, above the float limit of 3.4e38.
    for (int i = 0; i < n; ++i)
        y[i] = std::exp(i * std::log(40.0) - 40.0 - std::lgamma(i + 1.0));
    double p[2] = {35, 0};
    ASSERT_GE(FitPoisson(x.data(), y.data(), n, p, 0), 0.0);
    EXPECT_NEAR(p[0], 40.0, 1e-3);
}

TEST(StatiNonlinear, BinomialFitOf300PointsInDouble) {
    // C(300, 150) = 9e88 is beyond a float.
    const int n = 300;
    std::vector<double> x = Range(n, 0.0, 1.0), y(n);
    for (int i = 0; i < n; ++i)
        y[i] = std::exp(std::lgamma(301.0) - std::lgamma(i + 1.0) - std::lgamma(301.0 - i) +
                        300 * std::log(0.5));
    double p[2] = {140, 0};
    ASSERT_GE(FitBinomial(x.data(), y.data(), n, p, 0), 0.0);
    // The parameter is the mean, 300 * 0.5 = 150, not the probability of one trial.
    EXPECT_NEAR(p[0], 150.0, 1e-2);
}

TEST(StatiResiduals, BinomialModelValues) {
    for (int i = 0; i < 4; ++i) {
        FitX[i] = static_cast<float>(i);
        FitY[i] = 0.0f;
    }
    float p[1] = {2.0f}, r[4];
    // The number of points is also the number of trials: 4 points and mean 2 give a probability of
    // 2/4, and C(4,i) / 16 for i = 0 to 3. The outcome i = 4 has no point.
    BinomialResidual(4, 1, p, r);
    EXPECT_NEAR(-r[0], 0.0625, 1e-7);
    EXPECT_NEAR(-r[1], 0.25, 1e-7);
    EXPECT_NEAR(-r[2], 0.375, 1e-7);
    EXPECT_NEAR(-r[3], 0.25, 1e-7);
}

TEST(StatiResiduals, BinomialModelAtZeroMeanIsNotNaN) {
    // m = 2000: C(m, m/2) overflows a double, while p0 = 0 makes every model value but the first 0.
    const int m = 2000;
    for (int i = 0; i < m; ++i) {
        FitX[i] = static_cast<float>(i);
        FitY[i] = 0.0f;
    }
    float p[1] = {0.0f};
    std::vector<float> r(m);
    BinomialResidual(m, 1, p, r.data());
    EXPECT_FLOAT_EQ(r[0], -1.0f);
    for (int i = 1; i < m; ++i)
        ASSERT_EQ(r[i], 0.0f) << i;
}

TEST(StatiResiduals, PowerResidualUsesTheShiftOnlyWithThreeParameters) {
    FitX[0] = 4.0f;
    FitY[0] = 0.0f;
    float p[3] = {2.0f, 0.5f, 3.0f}, r[1];
    PowerResidual(1, 2, p, r);
    EXPECT_FLOAT_EQ(-r[0], 4.0f);
    // The third parameter is subtracted from x: 2 * (4 - 3)^0.5 = 2, against 2 * 4^0.5 = 4 with
    // two parameters, where p[2] is ignored.
    PowerResidual(1, 3, p, r);
    EXPECT_FLOAT_EQ(-r[0], 2.0f);
}

TEST(StatiResiduals, ModelTable) {
    FitX[0] = 1.5f;
    FitY[0] = 0.0f;
    // With one data point this is the slot just past the data, FitX[n], which is why x needs one
    // value more than y for this model: 2 * (1.5 - 0.5)^2 = 2.
    FitX[1] = 0.5f; // the constant x0 of PowerOffsetResidual
    struct Case {
        ResidualCallback fn;
        int nParams;
        float p[4];
        double model;
    };
    const double x = 1.5;
    // SineResidual takes x and phase in degrees, SineRadResidual in radians. The normal models
    // take a variance: 2 * 0.5 = 1 under the exponent. The Corey row holds a dummy 0, as its model
    // is computed in the loop.
    const Case cases[] = {
        {SineResidual, 3, {2, 30, 1, 0}, 2 * std::sin((x + 30) * kPi / 180) + 1},
        {SineRadResidual, 3, {2, 0.3f, 1, 0}, 2 * std::sin(x + 0.3) + 1},
        {NormalPdfResidual, 2, {1, 0.5f, 0, 0}, std::exp(-0.25 / 1.0) / std::sqrt(kPi)},
        {NormalCdfResidual, 2, {1, 0.5f, 0, 0}, 0.5 * (1 + std::erf(0.5))},
        {WeibullPdfResidual, 2, {2, 1.5f, 0, 0}, 0.75 * std::pow(0.75, 0.5) * std::exp(-std::pow(0.75, 1.5))},
        {WeibullCdfResidual, 2, {2, 1.5f, 0, 0}, 1 - std::exp(-std::pow(0.75, 1.5))},
        {PowerCutoffResidual, 3, {2, 0.5f, 3, 0}, 2 * std::pow(x, -0.5) * std::exp(-0.5)},
        {AllanFactorResidual, 2, {3, 2, 0, 0}, 1 + 0.25},
        {GaussianDecayResidual, 2, {2, 1, 0, 0}, 2 * std::exp(-2.25)},
        {PowerOffsetResidual, 2, {2, 2, 0, 0}, 2.0},
        {CoreyResidual, 2, {0.1f, 0.2f, 0, 0}, 0},
        {ArctanStepResidual, 4, {2, 0.5f, 1, 0.5f}, 2 * std::atan(4.0) / kPi + 1},
    };
    for (const Case& c : cases) {
        float p[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
        float r[1];
        c.fn(1, c.nParams, p, r);
        if (c.fn == CoreyResidual) {
            // Both parameters enter squared, 0.1^2 = 0.01 and 0.2^2 = 0.04. Here f = -0.51 / 0.95
            // = -0.537, and the formula is applied without clamping it to 0..1.
            const double f = (1 - x - 0.01) / (1 - 0.04 - 0.01);
            EXPECT_NEAR(-r[0], (1 - f) * (1 - f) * (1 - f * f), 1e-5);
        } else {
            EXPECT_NEAR(-r[0], c.model, 1e-5 * (1 + std::fabs(c.model)));
        }
    }
    // Weibull models are 0 below x = 0.
    FitX[0] = -1.0f;
    float p[2] = {2, 1.5f}, r[1];
    WeibullPdfResidual(1, 2, p, r);
    EXPECT_EQ(r[0], 0.0f);
    WeibullCdfResidual(1, 2, p, r);
    EXPECT_EQ(r[0], 0.0f);
}

TEST(StatiStudentT, TwoSided95PercentQuantile) {
    // 0.975 leaves 2.5% in each tail, hence two-sided 95%; 0.95 leaves 5% in each and gives a
    // narrower interval. Zero degrees of freedom give NaN.
    EXPECT_NEAR(StudentTQuantile(0.975, 10), 2.2281388519649385, 1e-10);
    EXPECT_NEAR(StudentTQuantile(0.95, 10), 1.8124611228107335, 1e-10);
    EXPECT_TRUE(std::isnan(StudentTQuantile(0.975, 0)));
}
