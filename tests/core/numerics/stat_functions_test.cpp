/*
 * Checks the Bessel, Kelvin, binomial, periodicity and well-response functions against tabulated
 * values, against each other and against formulas written out again in the tests. Most inputs go
 * in as arguments, but the two well callbacks read their point, datum and constants from the
 * global arrays FitX, FitY and FitConstants. Those must be filled before a call and keep their
 * contents afterwards.
 */
#include "core/numerics/stat_functions.h"

#include "core/math_constants.h"
#include "core/numerics/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Reference numbers: scipy.special.jv, ker, kei (tests/tools/stats_reference.py).

namespace {

struct BesselCase {
    int n;
    double x, value;
};
// The rows cover negative order and argument, orders far above x, large x, and two x values at
// zeros of J0. The rows for 3 and -3 differ only in sign, as J_-n = (-1)^n J_n demands.
const BesselCase kBesselCases[] = {
    {1, -2.0, -0.5767248077568736},
    {0, 10000.0, -0.007096160353388802},
    {1, 10000.0, 0.003647450755529581},
    {0, 1.0, 0.7651976865579666},
    {3, 2.5, 0.2166003910391136},
    {-3, 2.5, -0.2166003910391136},
    {7, 0.3, 3.380544310218753e-10},
    {2, 40.0, -0.00106497468235804},
    {5, 2.404825557695773, 0.01638924320480586},
    {10, 5.520078110286311, 0.003461526238086618},
    {20, 8.0, 2.080582963971703e-07},
    {4, 150.0, 0.002700217540424013},
    {12, 3.0, 2.275725448320573e-07},
};

} // namespace

TEST(StatFunctionsBessel, BesselJMatchesScipy) {
    for (const BesselCase& c : kBesselCases) {
        int err = -1;
        const double v = BesselJ(c.n, c.x, 1e-12, &err);
        EXPECT_EQ(err, 0) << c.n << " " << c.x;
        // The absolute floor matters for tiny values: J_7(0.3) = 3.4e-10 makes the relative part
        // 3.4e-19, so the floor of 1e-15 decides and allows a relative error of about 3e-6.
        EXPECT_NEAR(v, c.value, 1e-9 * std::fabs(c.value) + 1e-15) << c.n << " " << c.x;
    }
}

TEST(StatFunctionsBessel, BesselJnRecurrenceMatchesScipy) {
    for (const BesselCase& c : kBesselCases) {
        const double v = BesselJnRecurrence(c.n, c.x);
        ASSERT_TRUE(std::isfinite(v)) << c.n << " " << c.x;
        EXPECT_NEAR(v, c.value, 1e-8 * std::fabs(c.value) + 1e-14) << c.n << " " << c.x;
    }
}

TEST(StatFunctionsBessel, SignsOfOrderAndArgument) {
    int err = 0;
    // J_-1 = -J_1 and J_1(-x) = -J_1(x); even orders keep their sign.
    EXPECT_NEAR(BesselJ(-1, 2.0, 1e-12, &err), -0.5767248077568736, 1e-10);
    EXPECT_NEAR(BesselJ(1, -2.0, 1e-12, &err), -0.5767248077568736, 1e-10);
    EXPECT_NEAR(BesselJ(-1, -2.0, 1e-12, &err), 0.5767248077568736, 1e-10);
    EXPECT_NEAR(BesselJ(-2, -2.0, 1e-12, &err), BesselJ(2, 2.0, 1e-12, &err), 1e-15);
    EXPECT_DOUBLE_EQ(BesselJ(0, 0.0, 1e-12, &err), 1.0);
    EXPECT_DOUBLE_EQ(BesselJ(2, 0.0, 1e-12, &err), 0.0);
    EXPECT_NEAR(BesselJnRecurrence(1, -2.0), -0.5767248077568736, 1e-12);
}

TEST(StatFunctionsBessel, RecurrenceAtZerosOfJ0IsFinite) {
    // First zeros of J0; J3 there from scipy.special.jv.
    const double zeros[3] = {2.404825557695773, 5.520078110286311, 8.653727912911013};
    // A recurrence scaled by J0 alone would divide by almost zero at these points, so the result
    // is tested for being finite and then compared with BesselJ.
    for (double z : zeros) {
        const double v = BesselJnRecurrence(12, z);
        EXPECT_TRUE(std::isfinite(v)) << z;
        int err = 0;
        EXPECT_NEAR(v, BesselJ(12, z, 1e-13, &err), 1e-9 * std::fabs(v)) << z;
    }
}

TEST(StatFunctionsBessel, MethodsAndTheirFailures) {
    int err = -1;
    // The single methods take x first and the order second, the reverse of BesselJ and
    // BesselJnRecurrence; swapped numbers would still compile.
    EXPECT_NEAR(BesselJSeries(1.0, 0, 1e-10, &err), 0.7651976866, 1e-10);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(BesselJMiller(7.5, 3, 1e-12, &err), BesselJnRecurrence(3, 7.5), 1e-12);
    EXPECT_EQ(err, 0);
    // The expansion converges at large x, also for orders 0 and 1.
    EXPECT_NEAR(BesselJAsymptotic(10000.0, 0, 1e-12, &err), -0.007096160353388802, 1e-12);
    EXPECT_EQ(err, 0);
    // ... and reports failure where it cannot reach the tolerance.
    BesselJAsymptotic(2.0, 5, 1e-12, &err);
    EXPECT_EQ(err, 1);
}

TEST(StatFunctionsBinomialTable, Values) {
    // C(4,2) / 2^4 = 6/16 = 0.375, and 0.5 is exact as a float, so the tight tolerance holds. A
    // count above n and a negative n both give 0.
    EXPECT_NEAR(BinomialProbabilityTable(4, 2, 0.5f), 0.375, 1e-15);
    EXPECT_DOUBLE_EQ(BinomialProbabilityTable(4, 5, 0.5f), 0.0);
    EXPECT_DOUBLE_EQ(BinomialProbabilityTable(-1, 0, 0.5f), 0.0);
    // scipy.stats.binom.pmf(3, 10, 0.3); p goes through a float.
    EXPECT_NEAR(BinomialProbabilityTable(10, 3, 0.3f), 0.26682793199999977, 1e-7);
}

namespace {

struct KelvinCase {
    double x, ker, kei;
};
const KelvinCase kKelvinCases[] = {
    {0.01, 4.721121335628541, -0.7852551357321914},
    {0.1, 2.420473981038171, -0.776850646536661},
    {0.5, 0.8559058721186341, -0.6715816950943675},
    {1.0, 0.286706208728316, -0.49499463651872},
    {2.0, -0.04166451399150959, -0.2024000677647044},
    {3.5, -0.05263927724224175, -0.0160025685182707},
    {5.0, -0.0115117271994924, 0.01118758650987011},
    {8.0, 0.001485834068489677, 0.0003695839561416082},
    {10.0, 0.0001294663301424665, -0.0003075245690864586},
    {11.9, -6.48365696219784e-05, -4.673139673357037e-05},
    {12.1, -6.094340245483088e-05, -3.195979212075974e-05},
    {15.0, -1.514347207267156e-08, 7.962894398377203e-06},
    {20.0, -7.715233109860963e-08, -1.85894151111944e-07},
    {30.0, -1.293826937602082e-10, -5.289996606628392e-11},
};

} // namespace

TEST(StatFunctionsKelvin, MatchesScipyOnBothSidesOfTheSwitch) {
    for (const KelvinCase& c : kKelvinCases) {
        // ker and kei oscillate inside an envelope sqrt(pi/2x) exp(-x/sqrt 2): errors relative to it.
        const double envelope = std::sqrt(kPi / (2 * c.x)) * std::exp(-c.x / std::sqrt(2.0));
        // At x = 15 ker is only -1.5e-8 because it is close to a zero, while the envelope is
        // 8.0e-6. A tolerance relative to ker itself would be about 500 times tighter there.
        EXPECT_NEAR(KelvinKer0(c.x), c.ker, 1e-9 * envelope) << c.x;
        EXPECT_NEAR(KelvinKei0(c.x), c.kei, 1e-9 * envelope) << c.x;
    }
}

TEST(StatFunctionsKelvin, Origin) {
    EXPECT_TRUE(std::isinf(KelvinKer0(0.0)));
    EXPECT_DOUBLE_EQ(KelvinKei0(0.0), -kPi / 4);
    EXPECT_TRUE(std::isnan(KelvinKer0(-1.0)));
}

TEST(StatFunctionsPeriodicity, EqualTimesAndTimesOutsideThePeriod) {
    const float times[6] = {0.25f, 0.25f, 0.25f, 0.25f, 1.0f, 1.5f};
    SineFitResult out;
    // The times 1.0 and 1.5 are not below the period 1.0 and are left out, so 4 of the 6 count.
    // Those four share one phase, their mean vector has length R = 1, and exp(-n R^2) becomes
    // exp(-4).
    const int n = PeriodicityTest(times, 1.0f, 6, 8, &out);
    EXPECT_EQ(n, 4);
    EXPECT_NEAR(out.probability, std::exp(-4.0), 1e-12);
}

TEST(StatFunctionsPeriodicity, SineFitOfAPhaseHistogram) {
    const int bins = 24;
    std::vector<double> x(bins), y(bins);
    for (int k = 0; k < bins; ++k) {
        x[k] = (k + 0.5) * 2 * kPi / bins;
        y[k] = 3.0 * std::sin(x[k] + 0.4) + 10.0;
    }
    SineFitResult out;
    out.probability = 0.123;
    EXPECT_EQ(FitSineHistogramD(x.data(), y.data(), bins, &out), 0);
    EXPECT_NEAR(out.amplitude, 3.0, 1e-4);
    EXPECT_NEAR(out.phase, 0.4, 1e-4);
    EXPECT_NEAR(out.offset, 10.0, 1e-4);
    EXPECT_DOUBLE_EQ(out.probability, 0.123);
    EXPECT_LT(out.amplitudeHalfWidth, 1e-3);
}

TEST(StatFunctionsPeriodicity, SineFitRefusesMoreBinsThanTheArraysHold) {
    // The input vectors really hold one point too many, so the refusal concerns the fit's own
    // limit. It comes before out is written, which the 42 shows.
    std::vector<float> x(kFitMaxPoints + 1, 1.0f), y(kFitMaxPoints + 1, 1.0f);
    SineFitResult out;
    out.amplitude = 42;
    EXPECT_EQ(FitSineHistogram(x.data(), y.data(), kFitMaxPoints + 1, &out), -1);
    EXPECT_EQ(out.amplitude, 42);
    // No points: no solution, the usual 0 with out unchanged.
    EXPECT_EQ(FitSineHistogram(x.data(), y.data(), 0, &out), 0);
    EXPECT_EQ(out.amplitude, 42);
}

TEST(StatFunctionsWell, CallbacksFollowTheirFormulas) {
    const double period = 12.42;
    FitX[0] = static_cast<float>(period);
    // With a zero datum the residual is minus the model, so -r[0] below is the model itself.
    FitY[0] = 0.0f;
    // Taken from FitX[0] and not from period: the callback sees 12.42 rounded to a float, and the
    // difference would exceed the tolerance of 1e-12.
    const double f = 1.0 / FitX[0];
    const double g4 = 4 * kPi * kPi / 9.81;
    double r[1];

    // WellResponseResidual: c0 .. c5 (c5 the options; 0 here).
    const double c[6] = {0.1, 0.05, 2.0, 3.0, 1.5, 0.0};
    for (int i = 0; i < 6; ++i)
        FitConstants[i] = c[i];
    double p[2] = {-3.0, 20.0};
    WellResponseResidual(1, 2, p, r);
    {
        // p[0] is a base 10 logarithm: -3 stands for 1e-3.
        const double t = 1e-3;
        const double d = std::sqrt(kPi * f / (c[3] * t)) * (kPi / 2) * c[1] * c[1] / (c[0] * c[0]);
        const double e = 1 - f * f * p[1] * g4 + d;
        EXPECT_NEAR(-r[0], c[4] * c[2] / std::sqrt(e * e + d * d), 1e-12);
    }

    // WellKelvinAmpResidual with the period-dependent forcing (bit 1) and log10 residuals (bit 0).
    const double k[6] = {1e-4, 0.05, 0.1, 2.0, 1.0, 3.0};
    for (int i = 0; i < 6; ++i)
        FitConstants[i] = k[i];
    // The datum goes through log10 as well: 1 gives 0, leaving minus the log of the model, while
    // the 0 used above would give minus infinity.
    FitY[0] = 1.0f;
    double q[3] = {-4.0, 15.0, 0.7};
    WellKelvinAmpResidual(1, 3, q, r);
    {
        const double t = 1e-4;
        const double alpha = k[2] * std::sqrt(2 * kPi * f * k[0] * k[4] / t);
        const double w = kPi * f * k[1] * k[1] / t;
        const double d = w * KelvinKer0(alpha);
        const double e = 1 - f * f * q[1] * g4 - w * KelvinKei0(alpha);
        // For a period of 12.42 this is 0.00046 / (3.5 - 37.58 * 0.04) = 0.00046 / 1.9968, about
        // 2.30e-4; q[2] then scales it.
        const double forcing = 0.00046 / (3.5 - (50.0 - static_cast<double>(FitX[0])) * 0.04);
        EXPECT_NEAR(r[0], -std::log10(q[2] * forcing / std::sqrt(e * e + d * d)), 1e-12);
    }
}
