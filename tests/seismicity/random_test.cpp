/*
 * Checks the seeded generator, its uniform, Poisson and von Mises deviates, and the distribution
 * classes built around them. The draws come from one sequence that KelmuSrand restarts, so the
 * exact expectations depend on the number and order of the calls after seeding. Deterministic
 * members such as densities and ranges are compared with closed forms, samples with tolerances of
 * several standard errors. The table and histogram helpers are run into caller-owned storage to
 * see which entries they write.
 */
#include "seismicity/random.h"

#include "core/crand.h"
#include "core/math_constants.h"
#include "core/numerics/statistics.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {}

TEST(RandSource, SeededSequenceFollowsTheRecurrence) {
    // state = 214013 state + 2531011 mod 2^32, value (state >> 16) & 0x7fff, from seed 12345
    // (tests/tools/stats_reference.py).
    KelmuSrand(12345);
    // The first state is 214013 * 12345 + 2531011 = 2644521496; shifted right by 16 it is 40352,
    // and the mask leaves 7584. Over the width 4 that gives -1 + 0.92578125.
    EXPECT_DOUBLE_EQ(RandUniform(-1, 3), -1 + 7584 * 4 / 32768.0);
    EXPECT_DOUBLE_EQ(RandUniform(-1, 3), 1.33935546875);
    EXPECT_DOUBLE_EQ(RandUnit(), 25795 / 32768.0);
    float f[2];
    // With the range 0 to 32768 the scaling cancels and the raw draws appear. They continue the
    // same sequence, so one extra draw above would shift them.
    FillRandUniform(0, 32768, f, 2);
    EXPECT_FLOAT_EQ(f[0], 22125.0f);
    EXPECT_FLOAT_EQ(f[1], 5828.0f);
    double d[3];
    FillRandUniformD(0, 32768, d, 3);
    EXPECT_DOUBLE_EQ(d[0], 23405.0);
    EXPECT_DOUBLE_EQ(d[1], 27477.0);
    EXPECT_DOUBLE_EQ(d[2], 5413.0);
}

TEST(RandSource, UniformNeverReachesTheUpperEnd) {
    KelmuSrand(7);
    double largest = 0;
    // With 200000 draws over 32768 possible values the top value 32767 is very likely to turn up,
    // and the fixed seed makes that repeatable. The largest deviate is then 6 - 4 / 32768, one
    // step below the end.
    for (int i = 0; i < 200000; ++i) {
        const double v = RandUniform(2.0, 6.0);
        ASSERT_GE(v, 2.0);
        ASSERT_LT(v, 6.0);
        largest = std::max(largest, v);
    }
    EXPECT_DOUBLE_EQ(largest, 2.0 + 32767 * 4.0 / 32768.0);
}

TEST(RandSource, PoissonDeviates) {
    EXPECT_EQ(RandPoisson(0.0), 0);
    KelmuSrand(99);
    const int n = 20000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const int k = RandPoisson(3.5);
        ASSERT_GE(k, 0);
        sum += k;
        sum2 += static_cast<double>(k) * k;
    }
    const double mean = sum / n;
    const double variance = sum2 / n - mean * mean;
    // Four standard errors of the mean are 4 * sqrt(3.5 / 20000) = 0.053. A Poisson variance
    // equals its mean, and 0.2 is about five standard errors of the sample variance.
    EXPECT_NEAR(mean, 3.5, 4 * std::sqrt(3.5 / n));
    EXPECT_NEAR(variance, 3.5, 0.2);
}

TEST(RandSource, VonMisesConcentrationZeroIsNearlyUniform) {
    KelmuSrand(5);
    const int n = 20000;
    double c = 0, s = 0;
    int negative = 0;
    for (int i = 0; i < n; ++i) {
        const double theta = RandVonMises(0.0, 0.0);
        ASSERT_LT(theta, 2 * kPi);
        c += std::cos(theta);
        s += std::sin(theta);
        negative += theta < 0;
    }
    // For uniform angles this length is of the order 1 / sqrt(20000) = 0.007, so 0.03 leaves a
    // factor of about four.
    EXPECT_LT(std::hypot(c, s) / n, 0.03); // mean resultant length of a uniform sample
    EXPECT_GT(negative, n / 3);            // angles below 0 are returned as they are
}

TEST(RandSource, VonMisesConcentratedAroundTheMean) {
    KelmuSrand(11);
    QZ_Rand_vonMises vm(1.0, 20.0);
    // Seeding again starts the sample at seed 11 even if the constructor has drawn numbers.
    KelmuSrand(11);
    std::vector<double> v(5000);
    ASSERT_EQ(vm.Generate(v.data(), 5000), 1);
    double c = 0, s = 0;
    for (double t : v) {
        // Angles are averaged as unit vectors, because a plain mean fails where they wrap by 2 pi.
        c += std::cos(t);
        s += std::sin(t);
    }
    EXPECT_NEAR(std::atan2(s, c), 1.0, 0.02);
    // Mean resultant length I1(20)/I0(20) = 0.97463.
    EXPECT_NEAR(std::hypot(c, s) / 5000, 0.97463, 0.005);
}

TEST(RandFamily, UniformMembers) {
    QZ_Rand_Uni u(0, 2);
    EXPECT_EQ(u.description, "Uniform Rnd: [ 0.00,  2.00], (mean=1.0000, variance=0.3333)");
    EXPECT_DOUBLE_EQ(u.mean, 1.0);
    EXPECT_DOUBLE_EQ(u.variance, 4.0 / 12.0);
    EXPECT_DOUBLE_EQ(u.Pdf(1.0), 0.5);
    EXPECT_DOUBLE_EQ(u.Pdf(2.5), 0.0);
    EXPECT_DOUBLE_EQ(u.Cdf(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(u.Cdf(3.0), 1.5); // not limited to 1
    EXPECT_DOUBLE_EQ(u.Entropy(), std::log(2.0));
    // The range stops 0.1 inside each end, 5 % of the width 2.
    EXPECT_DOUBLE_EQ(u.RangeLow(), 0.1);
    EXPECT_DOUBLE_EQ(u.RangeHigh(), 1.9);
    EXPECT_DOUBLE_EQ(u.Correlation(0.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(u.Correlation(0.5, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(u.Spectrum(1, 2, 3), 1.0);
    std::vector<double> v(100);
    EXPECT_EQ(u.Generate(v.data(), 100), 1);
    for (double x : v) {
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 2.0);
    }
}

TEST(RandFamily, NormalMembers) {
    QZ_Rand_Norm g(0.2, 0.8);
    EXPECT_EQ(g.description, "Normal Rnd: mean= 0.20, var= 0.80");
    // The second constructor argument is the variance: z = (0.7 - 0.2) / sqrt(0.8) = 0.559.
    EXPECT_NEAR(g.Cdf(0.7), 0.7119249389847105, 1e-15); // scipy.stats.norm.cdf
    EXPECT_NEAR(g.Pdf(0.2), 1.0 / std::sqrt(2 * kPi * 0.8), 1e-15);
    // The stored 2 pi e (17.079468442462865) is 2.6e-9 below the true value.
    EXPECT_NEAR(g.Entropy(), 0.5 * std::log(2 * kPi * std::exp(1.0) * 0.8), 1e-9);
    EXPECT_DOUBLE_EQ(g.RangeLow(), 0.2 - 4.0); // five variances, not deviations
    EXPECT_DOUBLE_EQ(g.RangeHigh(), 0.2 + 4.0);
    EXPECT_DOUBLE_EQ(g.Correlation(1.0, 2.0), std::exp(-0.25));
}

TEST(RandFamily, NormalGenerateWritesExactlyN) {
    QZ_Rand_Norm g(5.0, 1.0);
    // Odd counts are where a generator working in pairs could write one value too many; the -1
    // behind the last requested entry would show it.
    double v[4] = {-1, -1, -1, -1};
    EXPECT_EQ(g.Generate(v, 1), 1);
    EXPECT_NE(v[0], -1);
    EXPECT_EQ(v[1], -1);
    double w[4] = {-1, -1, -1, -1};
    EXPECT_EQ(g.Generate(w, 3), 1);
    EXPECT_NE(w[2], -1);
    EXPECT_EQ(w[3], -1);
}

TEST(RandFamily, ExponentialMembers) {
    QZ_Rand_Expon e(2.0);
    EXPECT_EQ(e.description, "Exponential Rnd: Ramda= 2.00, (mean=0.5000, variance=0.2500)");
    EXPECT_DOUBLE_EQ(e.Pdf(-1), 0.0);
    EXPECT_DOUBLE_EQ(e.Pdf(0.5), 2.0 * std::exp(-1.0));
    EXPECT_DOUBLE_EQ(e.Cdf(0.5), 1.0 - std::exp(-1.0));
    EXPECT_DOUBLE_EQ(e.Entropy(), 1.0 - std::log(2.0));
    // The upper range is the 95 % point: 1 - exp(-2x) = 0.95 at x = 1.498.
    EXPECT_DOUBLE_EQ(e.RangeHigh(), -std::log(0.05) / 2.0);
    KelmuSrand(3);
    std::vector<double> v(20000);
    e.Generate(v.data(), 20000);
    double sum = 0;
    for (double x : v)
        sum += x;
    EXPECT_NEAR(sum / 20000, 0.5, 0.02);
}

TEST(RandFamily, BaseAndVonMisesDefaults) {
    QZ_Rand base;
    double v[1] = {-7};
    // The return value 0 and the untouched -7 together mean that nothing was generated.
    EXPECT_EQ(base.Generate(v, 1), 0);
    EXPECT_EQ(v[0], -7);
    EXPECT_EQ(base.Pdf(1), 0.0);
    QZ_Rand_vonMises vm(0.5, 2.0);
    EXPECT_EQ(vm.description, "von Mises Rnd: [mean=0.5000, k=2.00]");
    EXPECT_EQ(vm.Pdf(0.3), 0.0);
    EXPECT_EQ(vm.Cdf(0.3), 0.0);
}

TEST(RandFamily, CheckHistogramAgainstTheDensity) {
    QZ_Rand_Norm g(0.0, 1.0);
    KelmuSrand(21);
    const int bins = 41;
    std::vector<double> c(bins), h(bins), d(bins), ch(bins), cd(bins);
    RandCheckArrays arrays{c.data(), h.data(), d.data(), ch.data(), cd.data()};
    g.CheckHistogram(&arrays, -4, 4, bins, 50000);
    EXPECT_DOUBLE_EQ(c[0], -4.0);
    EXPECT_DOUBLE_EQ(c[40], 4.0);
    double sum = 0;
    for (int i = 0; i < bins; ++i) {
        sum += h[i];
        // Both arrays are fractions per bin of width 8 / 40 = 0.2, so the peak is near 0.08 and
        // not 0.4. One standard error there is about 0.0012.
        EXPECT_NEAR(h[i], d[i], 0.006) << i;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(ch[0], 0.0);
    EXPECT_NEAR(ch[bins - 1], 1.0 - h[0], 1e-12); // entry 0 is not added
}

TEST(RandFamily, CheckHistogramWithEveryDeviateOutsideIsNaN) {
    QZ_Rand_Uni u(10, 11);
    const int bins = 5;
    std::vector<double> c(bins), h(bins), d(bins), ch(bins), cd(bins);
    RandCheckArrays arrays{c.data(), h.data(), d.data(), ch.data(), cd.data()};
    // The deviates lie in [10, 11) and the bins in [0, 1], so no count exists to normalise by.
    u.CheckHistogram(&arrays, 0, 1, bins, 100);
    for (double v : h)
        EXPECT_TRUE(std::isnan(v));
}

TEST(RandFamily, FillTestTableWritesSeriesAndNotes) {
    QZ_Rand_Uni u(0.0, 10.0);
    KelmuSrand(5);
    QZ_MultiVarObj table;
    // The result counts the time column plus three series; the two extra columns are allocated but
    // not in use.
    ASSERT_EQ(u.FillTestTable(&table, 50, 3, 2), 4);
    EXPECT_EQ(table.columnsInUse, 4);
    EXPECT_GE(table.GetAllocatedColumns(), 6);
    const QZ_Var1D* vars = table.GetVars();
    EXPECT_EQ(vars[0].name, "t");
    EXPECT_EQ(vars[0].count, 50);
    EXPECT_EQ(vars[0].tag, 1);
    EXPECT_DOUBLE_EQ(table.GetData()[0][0], 1.0 / 50);
    EXPECT_DOUBLE_EQ(table.GetData()[0][49], 1.0);
    EXPECT_EQ(table.titles[0], u.description);
    EXPECT_EQ(table.titleCount, 4);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(vars[j].name, "X" + std::to_string(j));
        EXPECT_EQ(vars[j].tag, 2);
        EXPECT_DOUBLE_EQ(vars[j].min, u.RangeLow());
        EXPECT_DOUBLE_EQ(vars[j].max, u.RangeHigh());
        for (int i = 0; i < 50; ++i) {
            ASSERT_GE(table.GetData()[j][i], 0.0);
            ASSERT_LT(table.GetData()[j][i], 10.0);
        }
        // The statistics are recomputed from the stored column, so a note must describe the data
        // actually in the table.
        const SimpleStatistics stats = ComputeSimpleStats(table.GetData()[j], 50);
        char note[160];
        std::snprintf(note, sizeof note, "Generated: %d, mean=%.4f, %.4f", j, stats.mean, stats.variance);
        EXPECT_EQ(table.titles[j], note);
    }
    EXPECT_EQ(u.FillTestTable(nullptr, 50, 3, 2), 0);
}

namespace {
// Writes one value past the n asked for, as the fractional Brownian generator does.
class OnePastGenerator : public QZ_Rand {
public:
    int Generate(double* out, int n) override {
        // The inclusive bound makes n + 1 writes on purpose.
        for (int i = 0; i <= n; ++i)
            out[i] = 5.0;
        return 1;
    }
};
} // namespace

TEST(RandFamily, FillTestTableKeepsAGeneratorWithinItsColumn) {
    OnePastGenerator g;
    QZ_MultiVarObj table;
    // 100 rows fill the block's columns exactly; the extra column must stay clear.
    ASSERT_EQ(g.FillTestTable(&table, 100, 2, 1), 3);
    ASSERT_EQ(table.GetAllocatedRows(), 100);
    // Column 3 is the spare one, and the surplus value of column 2 would land in its first row if
    // it were generated in place.
    EXPECT_EQ(table.GetData()[3][0], 0.0);
    EXPECT_EQ(table.GetData()[2][99], 5.0);
}

TEST(RandFamily, FillTestTableWithManySeriesKeepsTheTitlesInBounds) {
    QZ_Rand_Norm g(0.0, 1.0);
    QZ_MultiVarObj table;
    ASSERT_EQ(g.FillTestTable(&table, 10, 20, 0), 21);
    EXPECT_EQ(table.columnsInUse, 21);
    // The description and notes 1 to 14 fill the titles 0 to 14; the other series get data columns
    // but no note.
    EXPECT_EQ(table.titleCount, QZ_MultiVarObj::kTitleLines - 1);
    EXPECT_EQ(table.titles[14].substr(0, 14), "Generated: 14,");
    EXPECT_TRUE(table.titles[15].empty());
}
