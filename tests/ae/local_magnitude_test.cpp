#include "ae/local_magnitude.h"

#include "strain_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using strain_test::AddStation;
using strain_test::Samples;

namespace {

constexpr double kDelta = 0.01;
constexpr int kN = 3000;

// P at 5 s, S at 8 s: noise of amp x 1e-3 before P, a Hann-shaped 3.16 Hz burst of peak amp from 8
// to 15 s (the middle of the 1 .. 10 Hz band).
float Motion(double amp, int i) {
    const double t = i * kDelta;
    const double w = 2 * std::numbers::pi * 3.16;
    if (t < 5.0)
        return static_cast<float>(1e-3 * amp * std::sin(1.3 * w * t));
    if (t < 8.0 || t > 15.0)
        return 0.0f;
    const double taper = std::pow(std::sin(std::numbers::pi * (t - 8.0) / 7.0), 2);
    return static_cast<float>(amp * taper * std::sin(w * (t - 11.5) + std::numbers::pi / 2));
}

void AddHorizontalStation(QZ_WaveData& record, const char* code, float distance, double amp,
                          const std::vector<std::string>& channels, const char* unit = "mm") {
    AddStation(record, code, distance, 0, channels, kN, kDelta, unit,
               [amp](int, int i) { return Motion(amp, i); });
    for (int i = record.GetTraceCount() - static_cast<int>(channels.size()); i < record.GetTraceCount();
         ++i) {
        SacHeader* h = record.GetTrace(i)->GetSacHeader();
        h->t1 = 5.0f;
        h->t2 = 8.0f;
        h->evdp = 0.0f;
    }
}

} // namespace

TEST(LocalMagnitude, StationFormulaWorkedByHand) {
    // A = 2080 x (6e-5 + 8e-5) / 2 = 0.1456 mm; R = 150 km:
    // log10 0.1456 = -0.836839, 1.11 log10 1.5 = 0.195462, 0.00189 x 50 = 0.0945, + 2.1 -> 1.553123.
    EXPECT_NEAR(StationLocalMagnitude(6e-5, 8e-5, 150.0), 1.553123, 1e-6);
    EXPECT_NEAR(StationLocalMagnitude(1.0, 1.0, 100.0), std::log10(2080.0) + 2.1, 1e-12);
}

TEST(LocalMagnitude, CombiningStationValues) {
    struct Case {
        std::vector<float> values;
        float expected;
    } cases[] = {
        {{}, -9.0f},
        {{1.6f}, -9.0f},
        {{1.4f}, 1.4f},
        {{2.0f, 4.5f}, 2.0f},
        {{4.5f, 2.0f}, 2.0f},
        {{2.0f, 3.0f}, 2.5f},
        {{3.0f, 1.0f, 2.0f}, 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CombineStationMagnitudes(c.values), c.expected) << c.values.size();
}

TEST(LocalMagnitude, OneStationOnePass) {
    // A burst of 6e-5 mm at 100 km: M = log10(2080 x 6e-5) + 2.1 = 1.196221; below 1.5 it stands,
    // and with M < 2 and f1 = 1 no further pass runs.
    QZ_WaveData record;
    AddHorizontalStation(record, "AAA", 100, 6e-5, {"HHE", "HHN", "HHZ"});
    const auto before = Samples(record);
    float m = 0;
    std::vector<std::pair<float, float>> bands;
    EXPECT_EQ(EstimateLocalMagnitude(record, &m, 1.0f, 10.0f, &bands), 1);
    EXPECT_NEAR(m, 1.196221, 0.02);
    EXPECT_EQ(bands, (std::vector<std::pair<float, float>>{{1.0f, 10.0f}}));
    EXPECT_EQ(Samples(record), before);
}

TEST(LocalMagnitude, AdaptiveBand) {
    using Bands = std::vector<std::pair<float, float>>;
    struct Case {
        const char* what;
        double amp;
        std::vector<std::string> channels;
        const char* unit;
        int stations;
        float magnitude;
        Bands bands;
    } cases[] = {
        // No E or N: k = 0 lowers the threshold once and repeats the band; then -9 doubles both
        // corners while the high one is below 40 Hz.
        {"no horizontal pair", 1.0, {"HHZ", "HHN"}, "mm/s", 0, -9.0f, {{1, 10}, {1, 10}, {2, 20}, {4, 40}}},
        // M = 3.5: the low corner is halved while M > 3 and it is above 0.01, eight passes at most.
        {"large event",
         25.1189 / 2080.0,
         {"HHE", "HHN"},
         "mm",
         3,
         3.5f,
         {{1, 10},
          {0.5f, 10},
          {0.25f, 10},
          {0.125f, 10},
          {0.0625f, 10},
          {0.03125f, 10},
          {0.015625f, 10},
          {0.0078125f, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZ_WaveData record;
        for (const char* code : {"AAA", "BBB", "CCC"})
            AddHorizontalStation(record, code, 100, c.amp, c.channels, c.unit);
        // A station that is not used never counts.
        AddHorizontalStation(record, "OFF", 100, 1e3, {"HHE", "HHN"});
        record.GetStation(3)->marked = 0;
        const auto before = Samples(record);
        float m = 0;
        Bands bands;
        const int k = EstimateLocalMagnitude(record, &m, 1.0f, 10.0f, &bands);
        EXPECT_EQ(k, c.stations);
        EXPECT_EQ(bands, c.bands);
        EXPECT_NEAR(m, c.magnitude, 0.05);
        EXPECT_EQ(Samples(record), before);
    }
}
