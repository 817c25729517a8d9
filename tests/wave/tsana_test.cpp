/*
 * Checks the time-series routines: autoregressive fits, change-point search, spectra, onset
 * pickers, running median, indexed sort and random deviates. Series are 1-based, so element 0 of
 * an array is a spare that the tests fill with zero. The helpers first make repeatable noise,
 * shape it into an autoregressive series and, for the pickers, add an arrival at a known sample;
 * the routine then has to return the reference numbers or land near that sample. Several tests
 * rebuild a score from the fitted models, which ties the separate routines to one another. Some
 * calls modify the series or use work arrays, so data is filled again where a later check needs
 * it.
 */
#include "wave/tsana.h"

#include "core/crand.h"
#include "core/math_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

// Reference numbers come from tests/tools/tsana_reference.py (numpy lstsq, statsmodels AutoReg, scipy's
// solve_toeplitz, freqz and median_filter, and the generator recurrences written out in Python). The test
// series come from the rand() recurrence in both, so both programs see the same doubles.

namespace {

// Twelve uniform values have a total mean of 6 and a total variance of 12 / 12 = 1, so the result
// is close to a standard normal value and lies within -6 to 6. Each call uses up twelve draws, so
// the order of calls is part of the series.
double Noise(KelmuRandom15& g) {
    double s = 0.0;
    for (int i = 0; i < 12; ++i)
        s += (g.Next() + 0.5) / 32768.0;
    return s - 6.0;
}

// 1-based series z[1..n] of z(t) = sum a_j z(t-j) + scale e(t), started from zeros.
std::vector<double> ArSeries(const std::vector<double>& a, int n, std::uint32_t seed, double scale = 1.0) {
    KelmuRandom15 g(seed);
    std::vector<double> z(n + 1, 0.0);
    for (int t = 1; t <= n; ++t) {
        double v = 0.0;
        // Lags that reach before sample 1 are skipped, which equals a start from zeros; the first
        // samples are therefore quieter than the later ones.
        for (int j = 1; j <= static_cast<int>(a.size()); ++j)
            if (t - j >= 1)
                v += a[j - 1] * z[t - j];
        z[t] = v + scale * Noise(g);
    }
    return z;
}

// The array must have been made for at least as many samples as the series has. Element 0 is
// written last so that no spare is left without a value.
void Fill(QZ_Ary_& ary, const std::vector<double>& z) {
    for (int i = 1; i < static_cast<int>(z.size()); ++i)
        ary.SetAt(i, z[i]);
    ary.SetAt(0, 0.0);
}

enum class Wavelet { Cosine, Burst };

// Coloured noise of about unit level, then from sample onset a wavelet of peak level snr: a damped
// cosine, or a decaying burst of noise of another colour (a stochastic arrival).
std::vector<double> OnsetRecord(int n, int onset, double snr, std::uint32_t seed,
                                Wavelet kind = Wavelet::Cosine) {
    // An AR(1) series with coefficient 0.5 and noise 0.85 has variance 0.7225 / 0.75 = 0.96, so
    // snr is close to the true ratio of arrival to noise.
    std::vector<double> z = ArSeries({0.5}, n, seed, 0.85);
    // The shifted seed makes the burst independent of the noise it is added to, and the other sign
    // of the coefficient gives it another spectrum.
    const std::vector<double> burst = ArSeries({-0.3}, n, seed + 1000);
    for (int t = onset; t <= n; ++t) {
        const double s = t - onset;
        // The cosine starts at its full height at the onset and has a period of 1 / 0.08 = 12.5
        // samples; either arrival falls to 1/e after 80 samples.
        const double w = kind == Wavelet::Cosine ? std::cos(2.0 * kPi * 0.08 * s) : burst[t];
        z[t] += snr * std::exp(-s / 80.0) * w;
    }
    return z;
}

} // namespace

// ---- Arrays ----

TEST(TsanaArrays, VectorHoldsOneSpareElement) {
    // Size n gives n + 1 elements, so that 1 to n can be used directly. Size 0 still has its spare
    // element, while a negative size gives an empty array.
    QZ_Ary_ empty(0);
    EXPECT_EQ(empty.Count(), 1);
    empty.SetAt(0, 2.5);
    EXPECT_EQ(empty.GetAt(0), 2.5);
    QZ_Ary_ a(5);
    EXPECT_EQ(a.Count(), 6);
    for (int i = 0; i <= 5; ++i)
        a.SetAt(i, i * 1.5);
    EXPECT_EQ(*a.ItemPtr(4), 6.0);
    EXPECT_EQ(a.ItemPtr(5) - a.ItemPtr(0), 5);
    QZ_Ary_ negative(-3);
    EXPECT_EQ(negative.Count(), 0);
}

TEST(TsanaArrays, MatrixHasSpareRowsAndColumn) {
    QZ_Ary2D_ X(200, 51);
    EXPECT_EQ(X.RowCount(), 201);
    EXPECT_EQ(X.ColumnCount(), 52);
    // Row 201 is a valid index although RowCount returns 201, because each column carries one
    // element more than the row count. The product i x 1000 + j makes every cell's value unique,
    // so a mixed-up index would show.
    for (int j : {0, 1, 51})
        for (int i : {0, 1, 200, 201})
            X.SetAt(i, j, i * 1000.0 + j);
    EXPECT_EQ(X.GetAt(201, 51), 201051.0);
    EXPECT_EQ(X.GetAt(0, 0), 0.0);
    // A column is one contiguous run; element (i, j) is element i of column j.
    EXPECT_EQ(X.Column(51).ItemPtr(201) - X.Column(51).ItemPtr(0), 201);
    EXPECT_EQ(X.Column(1).GetAt(200), 200001.0);
    // Deleting X releases every column (LeakSanitizer watches this test binary).
}

#ifndef NDEBUG
TEST(TsanaArraysDeathTest, IndexOutsideTheArrayStopsInDebugBuilds) {
    // The threadsafe style starts the test program again for the child process, instead of
    // continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QZ_Ary_ a(5);
    EXPECT_DEATH(a.GetAt(6), "QZ_Ary_: index 6");
    EXPECT_DEATH(a.SetAt(-1, 0.0), "QZ_Ary_: index -1");
    QZ_Ary2D_ X(4, 3);
    // With 4 rows asked for, indices 0 to 5 exist in a column and 6 is the first one outside. With
    // 3 columns, 4 is the first one outside.
    EXPECT_DEATH(X.GetAt(6, 1), "QZ_Ary_: index 6");
    EXPECT_DEATH(X.SetAt(1, 4, 0.0), "QZ_Ary2D_ column: index 4");
}
#endif

// ---- AR fits ----

struct ArCase {
    const char* name;
    std::vector<double> a;
    int n;
    std::uint32_t seed;
    int K;
    int order;
    double variance;
    std::vector<double> coefficients;
    std::vector<double> aic;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct. Without it a failure would print the raw bytes of the case.
void PrintTo(const ArCase& c, std::ostream* os) {
    *os << c.name;
}

class TsanaArFit : public ::testing::TestWithParam<ArCase> {};

TEST_P(TsanaArFit, MatchesLeastSquaresOnTheSameDesign) {
    const ArCase& c = GetParam();
    const std::vector<double> z = ArSeries(c.a, c.n, c.seed);
    QZ_Ary_ data(c.n), coef(50);
    Fill(data, z);
    QZ_TSanaAR ts;
    // Starts at a value no fit can return, so an order that was never written would be noticed.
    int order = -1;
    double variance = 0.0;
    ASSERT_EQ(ts.FitArAic(data, c.n, coef, order, variance, c.K), 1);
    EXPECT_EQ(order, c.order);
    EXPECT_NEAR(variance, c.variance, 1e-10);
    for (int i = 1; i <= order; ++i)
        EXPECT_NEAR(coef.GetAt(i), c.coefficients[i - 1], 1e-10) << i;

    // The AIC of every order, from the engine itself.
    QZ_Ary_ work(200), SD(50), AIC(50);
    QZ_Ary2D_ X(200, 51), A(50, 50);
    // The first K samples have no full history and serve only as lags, which leaves n - K rows.
    // The matrix is one column wider than the highest order, for the target, and Regress works on
    // what this call leaves in X.
    ASSERT_EQ(ts.ReduceData(data, work, c.n - c.K, 0, c.K, 200, X), 1);
    int best = -1;
    ts.Regress(X, c.K, c.n - c.K, 200, 50, A, SD, AIC, best);
    EXPECT_EQ(best, c.order);
    // For N rows, residual variance v and order m the score is N (ln(2 pi v) + 1) + 2 (m + 1). In
    // the AR2 case N = 590, v = 0.96532 and m = 2 give 1653.53 + 6 = 1659.53.
    for (int m = 0; m <= c.K; ++m)
        EXPECT_NEAR(AIC.GetAt(m), c.aic[m], 1e-7) << "order " << m;

    // Every order gets its coefficients, not only the best: order 1 is sum(y x) / sum(x^2).
    double yx = 0.0, xx = 0.0;
    // Starts at K + 1 even for order 1. All orders are fitted on the same rows, since scores taken
    // over different rows could not be compared.
    for (int t = c.K + 1; t <= c.n; ++t) {
        yx += z[t] * z[t - 1];
        xx += z[t - 1] * z[t - 1];
    }
    EXPECT_NEAR(A.GetAt(1, 1), yx / xx, 1e-12);
    for (int i = 1; i <= best; ++i)
        EXPECT_NEAR(A.GetAt(i, best), c.coefficients[i - 1], 1e-10);
}

// numpy lstsq over the rows t = K+1..n (statsmodels AutoReg agrees to 5e-16).
INSTANTIATE_TEST_SUITE_P(
    Synthetic, TsanaArFit,
    ::testing::Values(ArCase{"AR2",
                             {1.3, -0.6},
                             600,
                             11,
                             10,
                             2,
                             0.9653247927378716,
                             {1.3141435754014683, -0.6538186410437546},
                             {2573.57373551239, 1986.374739909617, 1659.5259500603484, 1661.2083368700844,
                              1662.8445599574488, 1662.0733098487635, 1663.5138380029546, 1665.1645560241661,
                              1666.5718634965797, 1668.488824036297, 1666.3941208714716}},
                      ArCase{"AR4",
                             {0.8, -0.5, 0.3, -0.2},
                             800,
                             12,
                             12,
                             4,
                             0.9368918409707834,
                             {0.8466640751194, -0.536814048371002, 0.3573929556099742, -0.2651768596999791},
                             {2667.185461499273, 2344.7440926483478, 2264.3723824149847, 2250.2239915801615,
                              2194.8793913404234, 2196.6651200439273, 2198.5155021976148, 2200.4339840886532,
                              2201.6497402256578, 2203.5531083409915, 2203.88821395274, 2205.049975603543,
                              2204.619869996651}}),
    [](const ::testing::TestParamInfo<ArCase>& info) { return std::string(info.param.name); });

TEST(TsanaAr, OrderZeroGivesTheMeanSquare) {
    const std::vector<double> z = ArSeries({0.4}, 333, 5);
    QZ_Ary_ data(333), coef(50);
    Fill(data, z);
    double mean2 = 0.0;
    for (int t = 1; t <= 333; ++t)
        mean2 += z[t] * z[t];
    mean2 /= 333;
    QZ_TSanaAR ts;
    int order = -1;
    double variance = 0.0;
    // With no lags all 333 samples are rows. The mean is not removed first, so the variance is the
    // plain mean square.
    ASSERT_EQ(ts.FitArAic(data, 333, coef, order, variance, 0), 1);
    EXPECT_EQ(order, 0);
    EXPECT_NEAR(variance, mean2, 1e-12);
}

TEST(TsanaAr, SeriesWithoutVarianceGivesOrderZero) {
    // Every order then scores the same (minus infinity): the lowest wins, and no coefficient is NaN.
    QZ_Ary_ data(100), coef(50);
    for (int i = 0; i <= 100; ++i)
        data.SetAt(i, 0.0);
    QZ_TSanaAR ts;
    int order = -1;
    // A negative start value shows that the 0 checked below was really written.
    double variance = -1.0;
    ASSERT_EQ(ts.FitArAic(data, 100, coef, order, variance, 8), 1);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(variance, 0.0);
}

TEST(TsanaAr, RefusesOrdersBeyondTheMatrixAndEmptySeries) {
    QZ_Ary_ data(100), coef(60);
    for (int i = 0; i <= 100; ++i)
        data.SetAt(i, std::sin(i * 0.3));
    QZ_TSanaAR ts;
    int order = -1;
    double variance = -1.0;
    // Order 51 is one more than the work matrix can take. A refusal also clears order and
    // variance, so a caller that ignores the return value does not read an old fit.
    EXPECT_EQ(ts.FitArAic(data, 100, coef, order, variance, 51), 0);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(variance, 0.0);
    EXPECT_EQ(ts.FitArAic(data, 0, coef, order, variance, 5), 0);
    EXPECT_EQ(ts.FitArAic(data, 101, coef, order, variance, 5), 0); // longer than the array
    // Holds coefficients 1 to 3, while a fit with K = 5 may have to store five.
    QZ_Ary_ small(3);
    EXPECT_EQ(ts.FitArAic(data, 100, small, order, variance, 5), 0); // coefficients do not fit
}

TEST(TsanaAr, ShortSeriesFitsNoMoreOrdersThanItsRowsAllow) {
    // 9 samples and K = 20: the orders stop at 4, so the factor is fully defined.
    const std::vector<double> z = ArSeries({0.9}, 9, 3);
    QZ_Ary_ data(9), coef(50);
    Fill(data, z);
    QZ_TSanaAR ts;
    int order = -1;
    double variance = -1.0;
    // With four lags, 9 - 4 = 5 rows remain for 5 columns, the lags and the target. A fifth order
    // would leave 4 rows for 6 columns.
    ASSERT_EQ(ts.FitArAic(data, 9, coef, order, variance, 20), 1);
    EXPECT_LE(order, 4);
    EXPECT_TRUE(std::isfinite(variance));
    EXPECT_GT(variance, 0.0);
}

TEST(TsanaAr, YuleWalkerMatchesToeplitzSolution) {
    // scipy.linalg.solve_toeplitz on the autocovariances of t = 11..64.
    const std::vector<double> z = ArSeries({1.3, -0.6}, 600, 11);
    QZ_Ary_ data(600), coef(20);
    Fill(data, z);
    int order = -1;
    double variance = 0.0;
    // Only the first 64 of the 600 samples enter the fit, which is why the coefficients differ
    // from those of the AR2 case on the same series.
    QZ_TSana::FitYuleAic(data, 64, coef, order, variance);
    EXPECT_EQ(order, 2);
    EXPECT_NEAR(variance, 0.9644985819170493, 1e-12);
    EXPECT_NEAR(coef.GetAt(1), 1.34250043828965, 1e-12);
    EXPECT_NEAR(coef.GetAt(2), -0.6676583786749779, 1e-12);
}

TEST(TsanaAr, YuleWalkerTriesOrdersUpToTwiceTheRootOfTheLength) {
    // The largest order tried shows in the coefficients the fit needs: room for it is enough, one less
    // is refused.
    struct {
        int m, largest;
    } const cases[] = {{16, 8}, {15, 7}, {24, 9}, {25, 10}, {64, 10}, {400, 10}};
    const std::vector<double> z = ArSeries({0.5, -0.3, 0.2}, 400, 17);
    QZ_Ary_ data(400);
    Fill(data, z);
    for (const auto& c : cases) {
        QZ_Ary_ room(c.largest), tight(c.largest - 1);
        int order = -1;
        double variance = 0.0;
        QZ_TSana::FitYuleAic(data, c.m, room, order, variance);
        EXPECT_GE(order, 1) << c.m;
        EXPECT_LE(order, c.largest) << c.m;
        QZ_TSana::FitYuleAic(data, c.m, tight, order, variance);
        // The fit just before left an order of at least 1 in this variable, so 0 shows that the
        // refusal resets it.
        EXPECT_EQ(order, 0) << c.m;
    }
}

TEST(TsanaAr, YuleWalkerOnSilenceHasOrderZero) {
    QZ_Ary_ data(64), coef(20);
    for (int i = 0; i <= 64; ++i)
        data.SetAt(i, 0.0);
    int order = -1;
    double variance = -1.0;
    // On silence the lag-0 autocovariance is 0 and cannot be divided by; the fit has to end at
    // order 0 with finite output.
    QZ_TSana::FitYuleAic(data, 64, coef, order, variance);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(variance, 0.0);
}

TEST(TsanaAr, LevinsonStepsSolveTheToeplitzSystem) {
    // r = 4, 2, 1, 0.5: order 3 by three steps equals the direct solution (Cramer, by hand: c = (0.5, 0, 0)).
    QZ_Ary_ r(3), c(3);
    // These values halve at each lag, as in an AR(1) process with coefficient 0.5. The first step
    // explains all of it and leaves 4 x (1 - 0.25) = 3; the next two must add nothing.
    const double rv[] = {4.0, 2.0, 1.0, 0.5};
    for (int i = 0; i <= 3; ++i)
        r.SetAt(i, rv[i]);
    double v = 4.0;
    // The steps must run in rising order from v = r(0), because each one extends the coefficients
    // and the variance left by the one before.
    for (int k = 1; k <= 3; ++k)
        LevinsonStep(c, k, v, r);
    EXPECT_NEAR(c.GetAt(1), 0.5, 1e-15);
    EXPECT_NEAR(c.GetAt(2), 0.0, 1e-15);
    EXPECT_NEAR(c.GetAt(3), 0.0, 1e-15);
    EXPECT_NEAR(v, 3.0, 1e-15);
}

// ---- Change points ----

namespace {
std::vector<double> ChangePointSeries() {
    const int n = 300;
    const std::vector<double> quiet = ArSeries({1.3, -0.6}, n, 21);
    const std::vector<double> loud = ArSeries({0.2, 0.5}, n, 22, 4.0);
    std::vector<double> z(n + 1, 0.0);
    // The two halves come from different models and the second has four times the noise, so the
    // best split lies after sample 170.
    for (int t = 1; t <= n; ++t)
        z[t] = t <= 170 ? quiet[t] : loud[t];
    return z;
}
} // namespace

TEST(TsanaChangePoint, ScoresMatchLeastSquaresOnEachSide) {
    // Each candidate: best AIC of lstsq fits on the targets 7 .. 50+i and 51+i .. 299, orders 0..5. The
    // backward side gains exactly one new target per candidate, none counted twice.
    const std::vector<double> z = ChangePointSeries();
    const int n = 300;
    QZ_Ary_ data(n);
    Fill(data, z);
    // One score for each split from 50 up to, but not including, 250, which makes 200 entries.
    std::vector<double> out(n - 100, 0.0);
    QZ_TSanaAR ts;
    const int q = ts.PickChangePoint(data, n, 5, 1, 50, n - 50, n, out.data(), 1);
    // The result is an index into the candidates, not a sample number: 50 + 120 = 170.
    EXPECT_EQ(q, 120); // the split after z(170)
    EXPECT_NEAR(out[0], 1437.862215003363, 1e-7);
    EXPECT_NEAR(out[60], 1331.7656575093872, 1e-7);
    EXPECT_NEAR(out[120], 1217.3145390200425, 1e-7);
    EXPECT_NEAR(out[199], 1491.4831498056408, 1e-7);
}

TEST(TsanaChangePoint, LargerStepScoresTheSameSplits) {
    const std::vector<double> z = ChangePointSeries();
    const int n = 300;
    QZ_Ary_ data(n);
    Fill(data, z);
    QZ_TSanaAR ts;
    std::vector<double> every(200), second(100);
    ASSERT_GE(ts.PickChangePoint(data, n, 5, 1, 50, n - 50, n, every.data(), 1), 0);
    // With step 2, candidate i is the split after sample 50 + 2 i, so index 60 is sample 170
    // again. Equal scores show that adding two samples at a time to a side gives the same fit as
    // adding them singly.
    const int q = ts.PickChangePoint(data, n, 5, 1, 50, n - 50, n, second.data(), 2);
    EXPECT_EQ(q, 60);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(second[i], every[2 * i], 1e-8) << i;
}

TEST(TsanaChangePoint, RefusesRangesTheSeriesCannotHold) {
    const std::vector<double> z = ChangePointSeries();
    QZ_Ary_ data(300);
    Fill(data, z);
    std::vector<double> out(300);
    QZ_TSanaAR ts;
    // Each call breaks one condition. The first moves the start to 150 so that the excessive
    // order, and not a short forward side, is what gets refused.
    EXPECT_EQ(ts.PickChangePoint(data, 300, 51, 1, 150, 250, 300, out.data(), 1), -1); // order
    EXPECT_EQ(ts.PickChangePoint(data, 300, 5, 1, 10, 250, 300, out.data(), 1), -1);   // forward too short
    EXPECT_EQ(ts.PickChangePoint(data, 300, 5, 1, 50, 296, 300, out.data(), 1), -1);   // backward too short
    EXPECT_EQ(ts.PickChangePoint(data, 300, 5, 1, 50, 250, 301, out.data(), 1), -1);   // past the end
    EXPECT_EQ(ts.PickChangePoint(data, 300, 5, 1, 50, 50, 300, out.data(), 1), -1);    // no candidate
    EXPECT_EQ(ts.PickChangePoint(data, 300, 5, 1, 50, 250, 300, out.data(), 0), -1);   // step
}

// ---- Spectra ----

TEST(TsanaSpectrum, MatchesTheTransferFunction) {
    // scipy.signal.freqz(1, [1, -1.3, 0.6]) at 9 points from 0 to pi: 2 |H|^2 / 8.
    const double linear[] = {2.7777777777777786,   4.529865041524696,   2.305511855370186,
                             0.41016636115565647,  0.13513513513513511, 0.0659033313801694,
                             0.041725331023534824, 0.03229195234646552, 0.02972651605231867};
    QZ_Ary_ ar(2);
    // Coefficients are stored as they predict, z(t) = 1.3 z(t-1) - 0.6 z(t-2), so their signs are
    // opposite to those in the scipy denominator.
    ar.SetAt(1, 1.3);
    ar.SetAt(2, -0.6);
    QZ_TSanaAR ts;
    // Eight intervals have nine end points, so the output needs one place more than the count
    // passed in.
    double out[9];
    ASSERT_EQ(ts.ArPowerSpectrum(ar, 2, nullptr, 0, 2.0, out, 8, false, false), 1);
    for (int i = 0; i <= 8; ++i)
        EXPECT_NEAR(out[i], linear[i], 1e-12 * linear[i]) << i;
    ASSERT_EQ(ts.ArPowerSpectrum(ar, 2, nullptr, 0, 2.0, out, 8, false, true), 1);
    for (int i = 0; i <= 8; ++i)
        EXPECT_NEAR(out[i], std::log10(linear[i]), 1e-12) << i;
}

TEST(TsanaSpectrum, MovingAverageTermsMultiplyTheNumerator) {
    QZ_Ary_ ar(1), ma(2);
    ar.SetAt(1, 0.7);
    ma.SetAt(1, 0.4);
    ma.SetAt(2, -0.2);
    QZ_TSanaAR ts;
    std::vector<double> out(65);
    ASSERT_EQ(ts.ArPowerSpectrum(ar, 1, &ma, 2, 1.5, out.data(), 64, false, false), 1);
    for (int i = 0; i <= 64; ++i) {
        const double w = i * kPi / 64;
        const std::complex<double> e = std::exp(std::complex<double>(0.0, -w));
        const double a = std::norm(1.0 - 0.7 * e);
        // The moving-average terms follow the same sign rule as the autoregressive ones: 0.4 and
        // -0.2 enter as 1 - 0.4 e + 0.2 e^2.
        const double b = std::norm(1.0 - 0.4 * e + 0.2 * e * e);
        EXPECT_NEAR(out[i], 1.5 * b / a / 64, 1e-12) << i;
    }
}

TEST(TsanaSpectrum, LogSpectrumLessItsMaximumPeaksAtZero) {
    QZ_Ary_ ar(2);
    ar.SetAt(1, 1.3);
    ar.SetAt(2, -0.6);
    QZ_TSanaAR ts;
    std::vector<double> out(513);
    ASSERT_EQ(ts.ArPowerSpectrum(ar, 2, nullptr, 0, 2.0, out.data(), 512, true, true), 1);
    EXPECT_DOUBLE_EQ(*std::max_element(out.begin(), out.end()), 0.0);
    // All values below -10: the reference level -10 is taken away instead.
    ASSERT_EQ(ts.ArPowerSpectrum(ar, 2, nullptr, 0, 1e-20, out.data(), 512, true, true), 1);
    // The peak is near log10(1e-20 x 18 / 512), about -21.5. Taking away -10 leaves it near -11.5,
    // so a very weak spectrum is not lifted to 0.
    EXPECT_LT(*std::max_element(out.begin(), out.end()), 0.0);
    EXPECT_EQ(ts.ArPowerSpectrum(ar, 2, nullptr, 0, 2.0, out.data(), 0, true, true), 0);
}

// ---- Onset pickers ----

struct OnsetCase {
    Wavelet kind;
    double snr;
    int tolerance;
};

void PrintTo(const OnsetCase& c, std::ostream* os) {
    *os << (c.kind == Wavelet::Burst ? "burst" : "cosine") << " snr " << c.snr;
}

class TsanaOnset : public ::testing::TestWithParam<OnsetCase> {
protected:
    static std::string Where(std::uint32_t seed) { return "seed " + std::to_string(seed); }
};

TEST_P(TsanaOnset, PickAicFindsTheOnset) {
    const int n = 512, onset = 300;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        const std::vector<double> z = OnsetRecord(n, onset, GetParam().snr, seed, GetParam().kind);
        QZ_Ary_ data(n), work(n);
        Fill(data, z);
        // The first quarter ends at sample 128, well before the onset at 300, so the arrival does
        // not shift the mean.
        QZ_TSana::RemoveMean(data, n, n / 4);
        std::vector<double> curve(n);
        QZ_TSanaAR ts;
        int pick = -1;
        double snr = -1.0;
        ASSERT_EQ(ts.PickAic(data, n, 64, pick, snr, work, curve.data()), 0) << Where(seed);
        EXPECT_NEAR(pick, onset, GetParam().tolerance) << Where(seed);
        EXPECT_GT(snr, 1.0) << Where(seed);
        // The pick is the sample before the minimum of the curve.
        EXPECT_EQ(curve[pick - 64], *std::min_element(curve.begin(), curve.begin() + (pick - 64) + 1));
    }
}

TEST_P(TsanaOnset, TwoSidedCandidatesFindTheOnset) {
    // The onset sits in the middle so that the first 64 samples hold only noise and the last 64
    // only the later part, as each side has its own model fitted there.
    const int n = 256, onset = 128;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        const std::vector<double> z = OnsetRecord(n, onset, GetParam().snr, seed, GetParam().kind);
        QZ_Ary_ data(n), w1(n), w2(n);
        Fill(data, z);
        QZ_TSana::RemoveMean(data, n, n);
        std::vector<double> curve(n);
        QZ_TSanaAR ts;
        int p1, f1, p2, f2;
        double s1, s2;
        // Returns two candidates, each with its own ratio and flag, where flag 0 means accepted.
        // The first uses one model, the second one model from each side.
        ts.PickTwoSided(data, n, 64, p1, s1, f1, p2, s2, f2, w1, w2, curve.data());
        ASSERT_EQ(f1, 0) << Where(seed);
        ASSERT_EQ(f2, 0) << Where(seed);
        EXPECT_NEAR(p1, onset, GetParam().tolerance) << Where(seed);
        EXPECT_NEAR(p2, onset, GetParam().tolerance) << Where(seed);
        EXPECT_GT(s1, 1.0) << Where(seed);
        EXPECT_GT(s2, 1.0) << Where(seed);
        int p;
        double s;
        ASSERT_EQ(ts.PickTwoModels(data, n, 64, p, s, w1, w2, curve.data()), 0) << Where(seed);
        EXPECT_NEAR(p, onset, GetParam().tolerance) << Where(seed);
        // PickTwoModels on its own has to repeat the second candidate exactly, not just within the
        // tolerance.
        EXPECT_EQ(p, p2);
    }
}

// Wavelet, its peak level over the noise level, and how far a pick may be from the onset (the worst
// of 30 seeds for every picker; the first five seeds are tested).
const OnsetCase kOnsetCases[] = {
    {Wavelet::Cosine, 50.0, 2}, {Wavelet::Cosine, 20.0, 3}, {Wavelet::Burst, 50.0, 2},
    {Wavelet::Burst, 20.0, 4},  {Wavelet::Burst, 10.0, 4},  {Wavelet::Burst, 6.0, 4},
    {Wavelet::Burst, 4.0, 4},
};

INSTANTIATE_TEST_SUITE_P(SignalToNoise, TsanaOnset, ::testing::ValuesIn(kOnsetCases),
                         [](const ::testing::TestParamInfo<OnsetCase>& info) {
                             return std::string(info.param.kind == Wavelet::Burst ? "Burst" : "Cosine") +
                                    std::to_string(static_cast<int>(info.param.snr));
                         });

TEST(TsanaChangePoint, FindsTheOnsetOfAStochasticArrival) {
    // AR models on both sides predict a damped cosine about equally well; the search needs an arrival
    // whose prediction error differs from the noise.
    const int n = 400, onset = 230;
    for (const OnsetCase& c : kOnsetCases) {
        // The cosine cases are passed over for the reason given at the top of the test.
        if (c.kind != Wavelet::Burst)
            continue;
        for (std::uint32_t seed = 1; seed <= 5; ++seed) {
            const std::vector<double> z = OnsetRecord(n, onset, c.snr, seed, c.kind);
            QZ_Ary_ data(n);
            Fill(data, z);
            std::vector<double> out(n - 100);
            QZ_TSanaAR ts;
            const int q = ts.PickChangePoint(data, n, 5, 1, 50, n - 50, n, out.data(), 1);
            // The index is turned back into a sample by adding the first split, 50.
            EXPECT_NEAR(50 + q, onset, c.tolerance) << "snr " << c.snr << " seed " << seed;
        }
    }
}

TEST(TsanaPick, OneModelCandidateHasNoMinimumAtTheEndOfTheWindow) {
    // The residual energy and its sample count cover the same samples, so a clear onset wins over the
    // last samples of the window.
    const int n = 256, L = 64;
    const std::vector<double> z = OnsetRecord(n, 128, 50.0, 1);
    QZ_Ary_ data(n), w1(n), w2(n);
    Fill(data, z);
    QZ_TSana::RemoveMean(data, n, n);
    QZ_TSanaAR ts;
    int p1, f1, p2, f2;
    double s1, s2;
    // A null curve is accepted when only the picks are wanted.
    ts.PickTwoSided(data, n, L, p1, s1, f1, p2, s2, f2, w1, w2, nullptr);
    ASSERT_EQ(f1, 0);
    EXPECT_NEAR(p1, 128, 2);
}

TEST(TsanaPick, PickAicStopsOnceTheCurveRisesTwentyAboveItsBest) {
    const int n = 512, L = 64;
    const std::vector<double> z = OnsetRecord(n, 300, 50.0, 2, Wavelet::Burst);
    QZ_Ary_ data(n), work(n), w2(n);
    Fill(data, z);
    // A value the scores will not take, so the entries the picker wrote can be told from those it
    // never reached.
    const double unset = -12345.0;
    std::vector<double> curve(n, unset);
    QZ_TSanaAR ts;
    int pick;
    double snr;
    ASSERT_EQ(ts.PickAic(data, n, L, pick, snr, work, curve.data()), 0);
    // Finds the last entry written by walking up to the first one that still holds the marker.
    int last = 0;
    while (curve[last + 1] != unset)
        ++last;
    EXPECT_LT(last, n - L - 1);
    // The scan stops at the first score more than 20 above the best so far, so the last entry
    // written is the one that ended it.
    EXPECT_GT(curve[last] - curve[pick - L], 20.0);
    // The two-sided picker scans the whole window.
    std::fill(curve.begin(), curve.end(), unset);
    int p1, f1, p2, f2;
    double s1, s2;
    ts.PickTwoSided(data, n, L, p1, s1, f1, p2, s2, f2, work, w2, curve.data());
    // For n = 256 minus a scan start of 64 in the general form, the last entry written is n - L -
    // 2 and the one after it keeps the marker.
    EXPECT_NE(curve[n - L - 2], unset);
    EXPECT_EQ(curve[n - L - 1], unset);
}

TEST(TsanaPick, SilentStartGivesNoPick) {
    const int n = 512;
    std::vector<double> z = OnsetRecord(n, 300, 10.0, 4);
    // These 64 samples are the stretch the noise model is fitted on. All zeros give a model
    // without variance, and no score can be built on that.
    for (int t = 1; t <= 64; ++t)
        z[t] = 0.0;
    QZ_Ary_ data(n), w1(n), w2(n);
    Fill(data, z);
    std::vector<double> curve(n);
    QZ_TSanaAR ts;
    int pick = -1;
    double snr = -1.0;
    EXPECT_EQ(ts.PickAic(data, n, 64, pick, snr, w1, curve.data()), 1);
    // The outputs are cleared to 0 although the call reports failure with 1, so the start value -1
    // does not survive.
    EXPECT_EQ(pick, 0);
    EXPECT_EQ(snr, 0.0);
    EXPECT_EQ(ts.PickTwoModels(data, n, 64, pick, snr, w1, w2, curve.data()), 1);
    int p1 = -1, f1 = 0, p2 = -1, f2 = 0;
    double s1 = -1, s2 = -1;
    ts.PickTwoSided(data, n, 64, p1, s1, f1, p2, s2, f2, w1, w2, curve.data());
    EXPECT_EQ(f1, 1);
    EXPECT_EQ(f2, 1);
    EXPECT_EQ(p1 + p2, 0);
}

TEST(TsanaPick, WindowMustHoldBothMargins) {
    QZ_Ary_ data(128), work(128), w2(128);
    for (int i = 0; i <= 128; ++i)
        data.SetAt(i, std::sin(0.7 * i) + 0.01 * i);
    QZ_TSanaAR ts;
    int pick = -1;
    double snr = -1.0;
    // Two margins of 64 fill all 128 samples and leave no split to test.
    EXPECT_EQ(ts.PickAic(data, 128, 64, pick, snr, work, nullptr), 1);
    EXPECT_EQ(ts.PickAic(data, 200, 30, pick, snr, work, nullptr), 1); // longer than the arrays
    EXPECT_EQ(ts.PickTwoModels(data, 128, 64, pick, snr, work, w2, nullptr), 1);
    EXPECT_EQ(pick, 0);
}

TEST(TsanaPick, TwoModelScoreCountsTheSamplesAfterTheSplitWhileTheForwardSumIsZero) {
    // An alternating start is predicted exactly (AR(1), c = -1): the forward residual sum stays 0 up to
    // the onset, and the backward sum must still lose every sample it has passed.
    const int n = 256, L = 64, onset = 151;
    std::vector<double> z = ArSeries({0.3}, n, 9, 3.0);
    // Overwrites the noise before the onset with 1, -1, 1 and so on; the noise from the onset on
    // is kept, and its scale of 3 makes it clearly unpredictable.
    for (int t = 1; t < onset; ++t)
        z[t] = (t % 2) ? 1.0 : -1.0;
    QZ_Ary_ data(n), w1(n), w2(n);
    Fill(data, z);
    std::vector<double> curve(n, 0.0);
    QZ_TSanaAR ts;
    int pick;
    double snr;
    ts.PickTwoModels(data, n, L, pick, snr, w1, w2, curve.data());

    // Direct scores from the two fitted models.
    int kA = 0, kB = 0;
    double v;
    QZ_Ary_ A(20), B(20), back(n);
    QZ_TSana::FitYuleAic(data, L, A, kA, v);
    // The backward model is an ordinary forward fit on the reversed series, so its first 64
    // samples are the last 64 of the record.
    for (int j = 1; j <= n; ++j)
        back.SetAt(j, z[n + 1 - j]);
    QZ_TSana::FitYuleAic(back, L, B, kB, v);
    ASSERT_EQ(kA, 1);
    ASSERT_GE(kB, 1);
    // The squared error of predicting sample t from the k samples before it; t must be larger than
    // k, which holds here as t starts at L + 1.
    auto residual2 = [](const QZ_Ary_& s, const QZ_Ary_& c, int k, int t) {
        double e = s.GetAt(t);
        for (int i = 1; i <= k; ++i)
            e -= c.GetAt(i) * s.GetAt(t - i);
        return e * e;
    };
    // Starts at the onset because the forward sum is 0 before it and its logarithm does not exist.
    // Ends before n - L, where the backward side would have no samples left.
    for (int j = onset; j < n - L; ++j) {
        double Sf = 0.0, Eb = 0.0;
        for (int t = L + 1; t <= j; ++t)
            Sf += residual2(data, A, kA, t);
        for (int s = L + 1; s <= n - j; ++s)
            Eb += residual2(back, B, kB, s);
        // Each side counts only residuals outside its own fitting stretch. For j = 151 that is 87
        // forward and 41 backward, together the 128 samples between the margins.
        const double g =
            (j - L) * std::log(Sf / (j - L)) + 2 * kA + (n - L - j) * std::log(Eb / (n - L - j)) + 2 * kB;
        // The first split tried is L + 1, so the score of split j is stored at j - L - 1.
        EXPECT_NEAR(curve[j - L - 1], g, 1e-8 * std::fabs(g)) << j;
    }
}

TEST(TsanaPick, TwoModelCurveHasNoScoreForTheSplitAtTheEnd) {
    // The split at n - L leaves no sample after it; its place in the curve keeps the unsplit level
    // gA + gB instead of 0 ln(Eb / 0), and so lies above the accepted minimum.
    const int n = 256, L = 64;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        const std::vector<double> z = OnsetRecord(n, 128, 10.0, seed);
        QZ_Ary_ data(n), w1(n), w2(n);
        Fill(data, z);
        QZ_TSana::RemoveMean(data, n, n);
        std::vector<double> curve(n, 0.0);
        QZ_TSanaAR ts;
        int pick = 0;
        double snr = 0.0;
        ASSERT_EQ(ts.PickTwoModels(data, n, L, pick, snr, w1, w2, curve.data()), 0) << seed;
        // There is one entry for each of the 128 splits from 65 to 192, the last of them being the
        // split at n - L.
        for (int i = 0; i < n - 2 * L; ++i)
            ASSERT_TRUE(std::isfinite(curve[i])) << "seed " << seed << " at " << i;
        EXPECT_GT(curve[n - 2 * L - 1], curve[pick - L]) << seed;
    }
}

TEST(TsanaPick, LateTwoModelCandidateMeasuresResidualEnergy) {
    // A candidate within 10 samples of n - L reads residuals beyond n - L for its S/N.
    const int n = 256, L = 64, onset = 188;
    const std::vector<double> z = OnsetRecord(n, onset, 20.0, 5);
    QZ_Ary_ data(n), w1(n), w2(n);
    Fill(data, z);
    QZ_TSana::RemoveMean(data, n, n);
    QZ_TSanaAR ts;
    int p1, f1, p2, f2;
    double s1, s2;
    ts.PickTwoSided(data, n, L, p1, s1, f1, p2, s2, f2, w1, w2, nullptr);
    ASSERT_EQ(f2, 0);
    // Makes sure the seed produces the situation under test: the ten samples after the pick must
    // pass n - L.
    ASSERT_GT(p2 + 10, n - L);
    QZ_Ary_ A(20), e2(n);
    int kA;
    double v;
    QZ_TSana::FitYuleAic(data, L, A, kA, v);
    // Takes the forward model, fitted on the first 64 samples, through the whole series, so the
    // residuals exist beyond n - L as well.
    SquaredResiduals(data, n, A, kA, e2);
    EXPECT_DOUBLE_EQ(s2, SnrAroundPick(e2, n, p2, 10));
}

TEST(TsanaPick, SnrAroundPickEdges) {
    QZ_Ary_ e2(100);
    for (int i = 0; i <= 100; ++i)
        e2.SetAt(i, i <= 50 ? 0.0 : 4.0);
    // Picks too close to either end have no full window of 10: 10 is refused at the start, and 91
    // + 10 passes the last sample, 100.
    EXPECT_EQ(SnrAroundPick(e2, 100, 10, 10), 0.0);
    EXPECT_EQ(SnrAroundPick(e2, 100, 91, 10), 0.0);
    // With no energy before the pick the ratio would be infinite, so a fixed large number is
    // returned instead.
    EXPECT_EQ(SnrAroundPick(e2, 100, 50, 10), 9999.0);
    for (int i = 0; i <= 100; ++i)
        e2.SetAt(i, i <= 50 ? 1.0 : 4.0);
    // The inputs are squared residuals, and the result is the root of their ratio: sqrt(4 / 1) =
    // 2. The pick itself, sample 50, still belongs to the quiet side.
    EXPECT_DOUBLE_EQ(SnrAroundPick(e2, 100, 50, 10), 2.0);
}

TEST(TsanaPick, SnrFromPredictionAtTheOnsetAndInNoise) {
    const int n = 256;
    const std::vector<double> z = OnsetRecord(n, 128, 10.0, 6);
    QZ_Ary_ data(n), work(n);
    Fill(data, z);
    QZ_TSanaAR ts;
    double snr = 0.0;
    ts.SnrFromPrediction(data, n, 64, 128, snr, work);
    EXPECT_GT(snr, 3.0);
    // The call works on the series in place, so it is filled again before each new measurement.
    Fill(data, z);
    // Sample 80 and its surroundings are noise on both sides, so the ratio should be near 1; the
    // bounds 0.3 and 3 allow for the short windows.
    ts.SnrFromPrediction(data, n, 64, 80, snr, work);
    EXPECT_GT(snr, 0.3);
    EXPECT_LT(snr, 3.0);
    // Windows that do not fit leave the series alone.
    Fill(data, z);
    // Sample 30 lies inside the 64 samples used for the fit, and n - 19 leaves too few samples
    // after the pick.
    ts.SnrFromPrediction(data, n, 64, 30, snr, work);
    EXPECT_EQ(snr, 0.0);
    ts.SnrFromPrediction(data, n, 64, n - 19, snr, work);
    EXPECT_EQ(snr, 0.0);
    // A refused call must return before it has changed the first sample.
    EXPECT_EQ(data.GetAt(1), z[1]);
    // Silence on both sides: no signal, not NaN.
    for (int i = 0; i <= n; ++i)
        data.SetAt(i, i <= 64 ? std::sin(0.9 * i) : 0.0);
    ts.SnrFromPrediction(data, n, 64, 200, snr, work);
    EXPECT_FALSE(std::isnan(snr));
}

TEST(TsanaPick, RemoveMeanOfTheFirstQuarter) {
    QZ_Ary_ z(8);
    for (int i = 1; i <= 8; ++i)
        z.SetAt(i, i);
    // The mean of the first two samples is 1.5 and is taken from all eight, so 1 becomes -0.5 and
    // 8 becomes 6.5.
    QZ_TSana::RemoveMean(z, 8, 2);
    EXPECT_EQ(z.GetAt(1), -0.5);
    EXPECT_EQ(z.GetAt(8), 6.5);
    QZ_TSana::RemoveMean(z, 8, 0); // nothing to average
    EXPECT_EQ(z.GetAt(8), 6.5);
}

// ---- Running median ----

namespace {
std::vector<double> DirectMedian(const std::vector<double>& x, int h) {
    // x is 0-based; reflection about the end samples.
    const int n = static_cast<int>(x.size());
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) {
        std::vector<double> w;
        for (int k = i - h; k <= i + h; ++k) {
            // The end samples are not repeated: index -1 maps to 1 and index n to n - 2. One
            // reflection is enough only while h is smaller than n.
            int m = k < 0 ? -k : k;
            if (m >= n)
                m = 2 * (n - 1) - m;
            w.push_back(x[m]);
        }
        // Only the middle of the 2h + 1 values is needed, so a partial sort that puts the right
        // value at place h is enough.
        std::nth_element(w.begin(), w.begin() + h, w.end());
        out[i] = w[h];
    }
    return out;
}
} // namespace

TEST(TsanaMedian, MatchesMirroredMedianFilter) {
    // scipy.ndimage.median_filter(size=9, mode="mirror").
    const double x[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
    // For the first sample the window is 5 1 4 1 3 1 4 1 5; in order that is 1 1 1 1 3 4 4 5 5,
    // and the middle is 3.
    const double expected[] = {3, 3, 3, 3, 4, 4, 5, 5, 5, 6, 6, 6, 5, 5, 7, 7, 7, 4, 3, 3};
    QZ_Ary_ z(20);
    for (int i = 1; i <= 20; ++i)
        z.SetAt(i, x[i - 1]);
    ASSERT_EQ(QZ_TSana::RunningMedian(z, 20, 4), 1);
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(z.GetAt(i), expected[i - 1]) << i;
}

TEST(TsanaMedian, MatchesDirectComputation) {
    // h = 0 must return the series unchanged and 50 is the largest half-width accepted. Equality
    // can be exact, since a median of an odd count is one of the samples.
    for (int h : {0, 1, 4, 50}) {
        const std::vector<double> s = ArSeries({0.6}, 301, 40 + h);
        const std::vector<double> x(s.begin() + 1, s.end());
        const std::vector<double> expected = DirectMedian(x, h);
        QZ_Ary_ z(301);
        Fill(z, s);
        ASSERT_EQ(QZ_TSana::RunningMedian(z, 301, h), 1);
        for (int i = 1; i <= 301; ++i)
            ASSERT_EQ(z.GetAt(i), expected[i - 1]) << "h " << h << " i " << i;
    }
}

TEST(TsanaMedian, SingleSpikeIsRemoved) {
    QZ_Ary_ z(5);
    const double x[] = {1, 9, 1, 1, 1};
    for (int i = 1; i <= 5; ++i)
        z.SetAt(i, x[i - 1]);
    // Half-width 4 is the largest that five samples allow. Reflection repeats the 9, but it fills
    // at most three of the nine places in a window and so never reaches the middle.
    ASSERT_EQ(QZ_TSana::RunningMedian(z, 5, 4), 1);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(z.GetAt(i), 1.0);
}

TEST(TsanaMedian, RefusesWindowsBeyondTheSeries) {
    QZ_Ary_ z(60);
    for (int i = 0; i <= 60; ++i)
        z.SetAt(i, i);
    // The three refusals are a half-width above 50, a half-width as large as the series, and a
    // length beyond the array.
    EXPECT_EQ(QZ_TSana::RunningMedian(z, 60, 51), 0);
    EXPECT_EQ(QZ_TSana::RunningMedian(z, 4, 4), 0);
    EXPECT_EQ(QZ_TSana::RunningMedian(z, 61, 4), 0);
    EXPECT_EQ(z.GetAt(3), 3.0);
}

// ---- Sort ----

TEST(TsanaSort, SortsAndCarriesTheIndex) {
    // The lengths cover a pair, the two sides of the step from 7 to 8, and larger arrays. From
    // 5000 draws out of 500 values, most values occur many times.
    for (int n : {2, 7, 8, 100, 5000}) {
        KelmuRandom15 g(n);
        std::vector<float> a(n);
        for (float& v : a)
            v = static_cast<float>(g.Next() % 500) - 250.0f; // many equal values
        const std::vector<float> original = a;
        std::vector<int> idx(n);
        std::iota(idx.begin(), idx.end(), 0);
        QZ_TSana::SortWithIndex(a.data(), n, idx.data());
        std::vector<float> expected = original;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(a, expected) << n;
        std::vector<int> seen(n, 0);
        for (int k = 0; k < n; ++k) {
            // Equal values may end up in any order, so the check is that each value still matches
            // the original place its index names.
            ASSERT_EQ(a[k], original[idx[k]]) << n << " " << k;
            ++seen[idx[k]];
        }
        // Counts that each index occurs exactly once, as a repeated index could otherwise pass for
        // another sample with the same value.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n);
    }
}

TEST(TsanaSort, ShortArraysKeepTheOrderOfEqualValues) {
    float a[] = {3, 1, 3, 2, 1, 3, 0};
    int idx[] = {0, 1, 2, 3, 4, 5, 6};
    QZ_TSana::SortWithIndex(a, 7, idx);
    const float sorted[] = {0, 1, 1, 2, 3, 3, 3};
    // The three 3s come from places 0, 2 and 5 and the two 1s from 1 and 4, and both groups keep
    // that order.
    const int order[] = {6, 1, 4, 3, 0, 2, 5};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(a[k], sorted[k]);
        EXPECT_EQ(idx[k], order[k]);
    }
}

TEST(TsanaSort, SortedAndReversedInput) {
    const int n = 100000;
    std::vector<float> a(n);
    std::vector<int> idx(n);
    for (int k = 0; k < n; ++k) {
        // Values up to 100000 are exact in a float, so all keys are different and the expected
        // index order is the only one possible.
        a[k] = static_cast<float>(n - k);
        idx[k] = k;
    }
    QZ_TSana::SortWithIndex(a.data(), n, idx.data());
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_EQ(idx[0], n - 1);
    // The second call gets sorted input and the index from the first. Nothing may move, so the
    // last entry still names place 0, where the largest value began.
    QZ_TSana::SortWithIndex(a.data(), n, idx.data());
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_EQ(idx[n - 1], 0);
}

// ---- Random deviates ----

TEST(TsanaRandom, UniformFollowsTheRecurrence) {
    const float expected[] = {0.390042514f, 0.171148419f, 0.642383933f, 0.868852258f,
                              0.170567036f, 0.693357766f, 0.240543038f, 0.231832042f};
    for (int run = 0; run < 2; ++run) {
        // A negative seed restarts the generator, and the call then sets the seed to 1. Without
        // the restart the second run would continue the sequence instead of repeating it.
        int seed = -1;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(QZ_TSana::UniformRandom(seed), expected[i]) << run << " " << i;
            EXPECT_EQ(seed, 1);
        }
    }
}

// Sixteen values are eight pairs, since the polar method makes two deviates at a time and holds
// the second back for the next call.
TEST(TsanaRandom, GaussianFollowsThePolarMethod) {
    // Exact: the pair 14, 15 differs in its last bit when the logarithm is taken in float.
    const float expected[] = {-1.14752734f,  -0.383696586f, 0.904026806f,  0.348971397f,
                              0.525292456f,  -0.894966185f, -0.777586818f, -0.752328157f,
                              0.0621283464f, 0.16873382f,   1.12932432f,   -0.947702527f,
                              0.546892524f,  1.77392626f,   0.487754852f,  0.521997631f};
    for (int run = 0; run < 2; ++run) {
        int seed = -1;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(QZ_TSana::GaussianRandom(seed), expected[i]) << run << " " << i;
    }
}

TEST(TsanaRandom, SecondDeviateOfAPairDrawsNothing) {
    int seed = -1;
    QZ_TSana::GaussianRandom(seed);
    QZ_TSana::GaussianRandom(seed);
    // If the second deviate had used the generator, this draw would differ from the one taken
    // after a single deviate below.
    const float afterPair = QZ_TSana::UniformRandom(seed);
    seed = -1;
    QZ_TSana::GaussianRandom(seed);
    EXPECT_EQ(QZ_TSana::UniformRandom(seed), afterPair);
}

TEST(TsanaRandom, RestartDropsTheHeldBackDeviate) {
    int seed = -1;
    const float first = QZ_TSana::GaussianRandom(seed);
    // At this point the second deviate of the first pair is still waiting. The restart has to drop
    // it, or the next call would return it instead of starting a new pair.
    seed = -1;
    EXPECT_EQ(QZ_TSana::GaussianRandom(seed), first);
}

TEST(TsanaRandom, LargeFirstSeedStaysInTheTable) {
    // In a fresh process (ctest runs each test alone) this is the generator's first call.
    int seed = 100000;
    for (int i = 0; i < 1000; ++i) {
        const float u = QZ_TSana::UniformRandom(seed);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(TsanaRandom, UniformStaysBelowOne) {
    // With seed -23 the table value of draw 201071 lies within 2^-25 of 1 and would round to 1.0f.
    int seed = -23;
    double sum = 0.0;
    // Has to stay above 201071, the draw that comes closest to 1 for this seed.
    const int count = 300000;
    for (int i = 0; i < count; ++i) {
        const float u = QZ_TSana::UniformRandom(seed);
        ASSERT_GE(u, 0.0f) << i;
        ASSERT_LT(u, 1.0f) << i;
        sum += u;
    }
    // The standard error of the mean is 0.289 / sqrt(300000), about 5e-4, so the tolerance is
    // nearly four times that.
    EXPECT_NEAR(sum / count, 0.5, 2e-3);
}
