/*
 * Checks the inverse Student t and chi-square distributions against reference values, then the
 * confidence limits that ComputeSimpleStatsOpt gives for long series. The first two tests feed
 * fixed tables of probability and degrees of freedom to the quantile functions. The last one
 * builds its own series and looks only at the resulting statistics.
 */
#include "core/quantiles.h"
#include "core/simple_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// scipy.stats values (tests/tools/quantile_reference.py).
TEST(Quantiles, StudentTMatchesScipyIntoTheTails) {
    struct Case {
        double p, dof, t;
    } cases[] = {
        {1e-9, 1, -318309886.1837907},      {1e-12, 3, -10331.108244292094},
        {0.975, 41000, 1.9600218464930599}, {0.995, 119999, 2.575870275733861},
        {0.025, 5, -2.57058183661474},      {1 - 1e-10, 7, 53.835578876876596},
    };
    // Dividing by the reference makes 1e-9 a relative tolerance, since the table runs from about 2
    // to 3e8 in size.
    for (const Case& c : cases)
        EXPECT_NEAR(StudentTInverse(c.p, c.dof) / c.t, 1.0, 1e-9) << c.p << " " << c.dof;
    EXPECT_EQ(StudentTInverse(0.5, 10), 0.0);
    EXPECT_TRUE(std::isnan(StudentTInverse(1.5, 10)));
    EXPECT_TRUE(std::isnan(StudentTInverse(0.3, 0)));
}

TEST(Quantiles, ChiSquareMatchesScipy) {
    struct Case {
        double p, dof, x;
    } cases[] = {
        {0.025, 99999, 99124.37768327867},  {0.975, 46999, 47601.79924260308},
        {0.005, 3, 0.07172177458649197},    {0.995, 119999, 121264.6446115035},
        {1e-10, 2, 2.0000000000999938e-10},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ChiSquareInverse(c.p, c.dof) / c.x, 1.0, 1e-9) << c.p << " " << c.dof;
}

// Sizes at which the library's quantiles used to end the process.
TEST(Quantiles, SimpleStatisticsOfLargeSeries) {
    for (int n : {41000, 47000, 52000, 88000, 100000, 120000}) {
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = std::sin(i * 0.37) + 0.001 * (i % 17);
        for (int option : {95, 99}) {
            const SimpleStatistics s = ComputeSimpleStatsOpt(x.data(), option, n);
            ASSERT_TRUE(std::isfinite(s.meanLower) && std::isfinite(s.meanUpper)) << n << " " << option;
            ASSERT_TRUE(std::isfinite(s.varLower) && std::isfinite(s.varUpper)) << n << " " << option;
            // Two-sided limits at 95 % use the 0.975 quantile. With 41000 degrees of freedom it is
            // 1.96002, so the normal value serves within 1e-3.
            const double z = option == 95 ? 1.96 : 2.5758;
            EXPECT_NEAR((s.meanUpper - s.mean) / (s.stdDev / std::sqrt(n)), z, 1e-3);
            EXPECT_LT(s.varLower, s.variance);
            EXPECT_GT(s.varUpper, s.variance);
        }
    }
}
