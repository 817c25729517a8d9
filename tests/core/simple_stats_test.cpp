/*
 * Checks the descriptive statistics of twelve fixed values against stored reference results, for
 * double input at the default and at a 90 percent confidence level, and for float input. An empty
 * sample must report a count of 0 and a mean of NaN.
 */
#include "core/simple_stats.h"

#include <gtest/gtest.h>

#include <cmath>

// Reference numbers: tests/tools/stats_reference.py (scipy.stats).

TEST(SimpleStats, MatchesScipy) {
    const double data[12] = {2.3, 4.1, 3.3, 5.9, 1.2, 4.4, 3.8, 2.9, 6.7, 3.1, 4.9, 2.2};
    const SimpleStatistics s = ComputeSimpleStats(data, 12);
    EXPECT_EQ(s.count, 12);
    EXPECT_DOUBLE_EQ(s.minimum, 1.2);
    EXPECT_DOUBLE_EQ(s.maximum, 6.7);
    EXPECT_NEAR(s.range, 5.5, 1e-14);
    EXPECT_NEAR(s.mean, 3.733333333333334, 1e-13);
    // The divisor is n - 1: the squared deviations sum to about 27.547, and 27.547 / 11 = 2.5042.
    EXPECT_NEAR(s.variance, 2.504242424242425, 1e-13);
    EXPECT_NEAR(s.stdDev, std::sqrt(2.504242424242425), 1e-13);
    EXPECT_NEAR(s.coefVariation, std::sqrt(2.504242424242425) / 3.733333333333334, 1e-13);
    EXPECT_NEAR(s.skewness, 0.3472498005748777, 1e-12);
    EXPECT_NEAR(s.kurtosis, -0.5775980260315685, 1e-12);
    EXPECT_NEAR(s.meanLower, 2.7278736161571113, 1e-9);
    EXPECT_NEAR(s.meanUpper, 4.738793050509557, 1e-9);
    EXPECT_NEAR(s.varLower, 1.2566881733998139, 1e-8);
    EXPECT_NEAR(s.varUpper, 7.2192044248526654, 1e-8);
    // extra1 is the median, (3.3 + 3.8) / 2 = 3.55; extra2 is the median distance from it, (0.85 +
    // 1.25) / 2 = 1.05.
    EXPECT_NEAR(s.extra1, 3.55, 1e-14);
    EXPECT_NEAR(s.extra2, 1.05, 1e-14);

    const SimpleStatistics s90 = ComputeSimpleStatsOpt(data, 90, 12);
    EXPECT_NEAR(s90.meanLower, 2.9129325988609525, 1e-9);
    EXPECT_NEAR(s90.meanUpper, 4.553734067805715, 1e-9);

    float dataF[12];
    for (int i = 0; i < 12; ++i)
        dataF[i] = static_cast<float>(data[i]);
    const SimpleStatistics sf = ComputeSimpleStatsF(dataF, 12);
    EXPECT_NEAR(sf.mean, 3.733333333333334, 1e-6);
    EXPECT_NEAR(sf.variance, 2.504242424242425, 1e-5);
}

TEST(SimpleStats, NoValuesGiveNaN) {
    const SimpleStatistics s = ComputeSimpleStats(nullptr, 0);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(std::isnan(s.mean));
}
