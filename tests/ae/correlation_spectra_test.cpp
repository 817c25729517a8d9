// The frequency-domain correlation rows against the time-domain ones on random series: plain and Pearson,
// windows of several lengths starting anywhere and crossing block ends, series with a loud event beside
// quiet noise, a large offset, silent and flat stretches.

#include "ae/correlation_spectra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Series {
    const char* name;
    std::vector<float> x;
};

std::vector<Series> MakeSeries(int n) {
    std::uint32_t seed = 99;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    };
    std::vector<Series> out;
    std::vector<float> x(n);
    for (float& v : x)
        v = noise();
    out.push_back({"noise", x});
    // An event 10^4 times the noise, then quiet again.
    for (int i = n / 3; i < n / 3 + 300; ++i)
        x[i] += 1e4f * std::sin(0.21f * static_cast<float>(i)) * std::exp(-0.01f * static_cast<float>(i - n / 3));
    out.push_back({"event", x});
    // A silent stretch after the event and a flat one: no energy, and no energy about the mean.
    for (int i = n / 2; i < n / 2 + 700; ++i)
        x[i] = 0.0f;
    for (int i = 3 * n / 4; i < 3 * n / 4 + 600; ++i)
        x[i] = 2.5f;
    out.push_back({"gaps", x});
    // Counts riding on a large offset.
    std::vector<float> offset(n);
    for (int i = 0; i < n; ++i)
        offset[i] = 80000.0f + std::round(50.0f * noise());
    out.push_back({"offset", offset});
    return out;
}

} // namespace

TEST(CorrelationSpectra, RowsMatchTheTimeDomainRows) {
    constexpr int kCount = 9000;
    const std::vector<Series> all = MakeSeries(kCount);
    std::uint32_t seed = 5;
    for (const Series& series : all) {
        for (int w : {1, 37, 200, 401}) {
            for (int demean : {0, 1}) {
                CorrelationSpectra spectra;
                ASSERT_TRUE(spectra.Build(series.x.data(), kCount, w, demean));
                // Windows cut from the series itself (so that some rows reach 1) and random ones.
                for (int trial = 0; trial < 3; ++trial) {
                    seed = seed * 1664525u + 1013904223u;
                    std::vector<float> y(w);
                    const int from = static_cast<int>(seed % static_cast<std::uint32_t>(kCount - w));
                    for (int i = 0; i < w; ++i)
                        y[i] = trial == 0 ? series.x[from + i] : std::sin(0.3f * static_cast<float>(i * (trial + 1)));
                    const std::int64_t start = trial == 2 ? 0 : (seed >> 7) % 1500;
                    const int lags = static_cast<int>(kCount - start - w + 1 - (seed >> 3) % 50);
                    std::vector<float> got(lags), want(lags);
                    spectra.Row(y.data(), start, lags, got.data());
                    CorrelationRow(series.x.data() + start, y.data(), w, lags, demean, want.data());
                    double worst = 0.0;
                    int at = 0;
                    for (int l = 0; l < lags; ++l) {
                        const double d = std::fabs(static_cast<double>(got[l]) - want[l]);
                        if (d > worst) {
                            worst = d;
                            at = l;
                        }
                    }
                    // A float's resolution at 1.
                    EXPECT_LE(worst, 2.5e-7) << series.name << " w " << w << " demean " << demean << " trial "
                                             << trial << " lag " << at << ": " << got[at] << " " << want[at];
                }
            }
        }
    }
}

TEST(CorrelationSpectra, RefusesWhatItCannotTransform) {
    const std::vector<float> x(100, 1.0f);
    CorrelationSpectra spectra;
    EXPECT_FALSE(spectra.Build(x.data(), 100, 0, 0));
    EXPECT_FALSE(spectra.Build(x.data(), 100, 101, 0));
    EXPECT_FALSE(spectra.Build(nullptr, 100, 10, 0));
    EXPECT_FALSE(spectra.IsBuilt());
    ASSERT_TRUE(spectra.Build(x.data(), 100, 100, 0));
    std::vector<float> y(100, 0.5f), row(1, 9.0f);
    spectra.Row(y.data(), 0, 1, row.data());
    EXPECT_NEAR(row[0], 1.0f, 1e-6f);
}
