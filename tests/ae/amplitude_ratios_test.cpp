#include "ae/amplitude_ratios.h"

#include "ae/source_spectra.h"
#include "core/text_scan.h"
#include "strain_fixture.h"
#include "support/support.h"
#include "tables/multi_var.h"
#include "wave/hypocentre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

using strain_test::AddStation;
using strain_test::Samples;

namespace {

constexpr double kDelta = 0.01;
constexpr int kN = 3000;

// Unit-variance white noise of a fixed sequence per component.
float Noise(int component, int i) {
    std::uint32_t x =
        2654435761u * static_cast<std::uint32_t>(i + 1) + 40503u * static_cast<std::uint32_t>(component + 7);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<float>((x / 4294967296.0 * 2.0 - 1.0) * std::sqrt(3.0));
}

// R, T, Z amplitudes of the P (5 .. 15 s) and S (15 .. 25 s) wave trains: S/P of the vector sums
// is sqrt(9 + 36 + 2.25) / sqrt(1 + 0.25 + 4) = 3, the transverse S over P 6 / sqrt(5.25).
const float kP[3] = {1.0f, 0.5f, 2.0f};
const float kS[3] = {3.0f, 6.0f, 1.5f};
const double kSP = 3.0;
const double kTP = 6.0 / std::sqrt(5.25);

float Motion(int c, int i) {
    const double t = i * kDelta;
    const float level = t < 5.0 ? 0.01f : t < 15.0 ? kP[c] : t < 25.0 ? kS[c] : 0.01f;
    return level * Noise(c, i);
}

// A rotated station (R, T, Z velocities) with P at 5 s and S at sPick s; event at the origin,
// station at (lon, lat).
CStationObj* AddRotatedStation(QZ_WaveData& record, const std::string& code, float lon, float lat,
                               float sPick = 15.0f, int components = 3) {
    const std::vector<std::string> channels = {"HHR", "HHT", "HHZ"};
    CStationObj* s = AddStation(record, code, 0, 0,
                                std::vector<std::string>(channels.begin(), channels.begin() + components), kN,
                                kDelta, "mm/s", Motion);
    for (int i = record.GetTraceCount() - components; i < record.GetTraceCount(); ++i) {
        QZ_WaveTrace* t = record.GetTrace(i);
        t->GetHeader().PICKUP = 500;
        t->GetHeader().PICKUP_S = static_cast<int>(std::lround(sPick / kDelta));
        SacHeader* h = t->GetSacHeader();
        h->t1 = 5.0f;
        h->t2 = sPick;
        h->evlo = 0.0f;
        h->evla = 0.0f;
        h->stlo = lon;
        h->stla = lat;
    }
    return s;
}

SourceAnalysisSettings Band(float fmin, float fmax) {
    SourceAnalysisSettings settings;
    settings.options.fmin = fmin;
    settings.options.fmax = fmax;
    return settings;
}

} // namespace

TEST(AmplitudeRatios, KnownSOverPRatioAndSamplesGivenBack) {
    for (int displacement : {0, 1}) {
        SCOPED_TRACE(displacement);
        QZ_WaveData record;
        CStationObj* s = AddRotatedStation(record, "ST1", 1, 0);
        const auto before = Samples(record);
        QZ_MultiVarObj table;
        float tp = 0, sp = 0, pw = 0, sw = 0;
        ASSERT_EQ(AmplitudeRatios(record, s, Band(1.0f, 20.0f), table, &tp, &sp, &pw, &sw, displacement), 8);
        EXPECT_FLOAT_EQ(pw, 5.0f);
        EXPECT_FLOAT_EQ(sw, 6.0f);
        if (displacement == 0) {
            EXPECT_NEAR(sp, kSP, 0.15 * kSP);
            EXPECT_NEAR(tp, kTP, 0.15 * kTP);
        }
        EXPECT_EQ(Samples(record), before);
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(record.GetTrace(i)->GetHeader().UNIT, "mm/s");
            EXPECT_EQ(record.GetTrace(i)->GetDescale(), 1.0);
        }

        EXPECT_EQ(table.columnsInUse, 11);
        EXPECT_EQ(table.titleCount, 3);
        EXPECT_NEAR(table.GetData()[0][0], 0.5, 1e-6);
        EXPECT_NEAR(table.GetData()[0][99], 50.0, 1e-5);
        EXPECT_EQ(std::string(table.GetColumn(9)->GetName()), "As_T/Ap");
        EXPECT_EQ(table.GetColumn(5)->GetTag(), 2);
        EXPECT_EQ(table.titles[0].rfind("<T/P>=", 0), 0u);
        EXPECT_NE(table.titles[0].find(displacement ? "(mm)" : "(mm/s)"), std::string::npos);
        EXPECT_EQ(table.titles[1].rfind("  P-AMP=", 0), 0u);
        EXPECT_EQ(table.titles[2], "  Station: XXST1");
        // Column 10 holds log10 As/Ap per frequency: about log10 3 in the band.
        EXPECT_NEAR(table.GetData()[10][20], std::log10(kSP), 0.15);
    }
}

TEST(AmplitudeRatios, WindowLengthsAndRefusals) {
    struct Case {
        float sPick, pw, sw;
    } cases[] = {{6.0f, 1.0f, 1.2f}, {35.0f, 10.0f, 12.0f}, {9.0f, 2.0f, 2.4f}};
    for (const Case& c : cases) {
        QZ_WaveData record;
        CStationObj* s = AddRotatedStation(record, "ST1", 1, 0, c.sPick);
        QZ_MultiVarObj table;
        float tp, sp, pw = 0, sw = 0;
        EXPECT_EQ(AmplitudeRatios(record, s, Band(1, 20), table, &tp, &sp, &pw, &sw, 0), 8);
        EXPECT_FLOAT_EQ(pw, c.pw) << c.sPick;
        EXPECT_FLOAT_EQ(sw, c.sw) << c.sPick;
    }

    QZ_WaveData record;
    CStationObj* two = AddRotatedStation(record, "TWO", 1, 0, 15.0f, 2);
    QZ_MultiVarObj table;
    float tp = -1, sp = -1, pw, sw;
    EXPECT_EQ(AmplitudeRatios(record, two, Band(1, 20), table, &tp, &sp, &pw, &sw, 0), 0);
    EXPECT_EQ(AmplitudeRatios(record, nullptr, Band(1, 20), table, &tp, &sp, &pw, &sw, 0),
              0); // no current one
    EXPECT_EQ(AmplitudeRatioTable(record, Band(1, 20), table, 0), 0);

    // A band between two spectrum frequencies (0.5 Hz apart) holds none of them: 0, ratios 0.
    QZ_WaveData other;
    CStationObj* s = AddRotatedStation(other, "ST1", 1, 0);
    EXPECT_EQ(AmplitudeRatios(other, s, Band(2.1f, 2.4f), table, &tp, &sp, &pw, &sw, 0), 0);
    EXPECT_EQ(tp, 0.0f);
    EXPECT_EQ(sp, 0.0f);
}

TEST(AmplitudeRatios, StationTableSortedByAzimuth) {
    QZ_WaveData record;
    // Listed south, west, two-trace, north, east of the event at (0, 0), one degree away.
    AddRotatedStation(record, "S", 0, -1);
    AddRotatedStation(record, "W", -1, 0);
    AddRotatedStation(record, "X", 0, 2, 15.0f, 2);
    AddRotatedStation(record, "N", 0, 1);
    AddRotatedStation(record, "E", 1, 0);
    QZ_MultiVarObj table;
    ASSERT_EQ(AmplitudeRatioTable(record, Band(1, 20), table, 0), 4);
    EXPECT_EQ(table.columnsInUse, 8);
    const double expected[4] = {0, 90, 180, 270}; // direction of propagation at the station
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(table.GetData()[0][r], expected[r], 1e-3) << r;
        EXPECT_NEAR(table.GetData()[1][r], 6367445.0 * 0.017453292519943295 / 1000, 1e-3) << r;
        EXPECT_NEAR(table.GetData()[2][r], kSP, 0.15 * kSP) << r;
        EXPECT_GT(table.GetData()[4][r], 0.0) << r;
        EXPECT_GT(table.GetData()[6][r], 1.0) << r; // P over the noise before it
    }
    EXPECT_EQ(std::string(table.GetColumn(2)->GetName()), "S/P_ar");
    EXPECT_EQ(table.GetColumn(2)->logMode, kLogDecimal);
    EXPECT_EQ(table.GetColumn(0)->logMode, kLogNone);
    EXPECT_EQ(table.titles[0].rfind(" mean amplitude ratio (mm/s)", 0), 0u);
}

// The amplitude list of modes 1 and 2 takes its numbers from the ratio analysis: mode 1 its S
// amplitude, mode 2 the P amplitude times the mean S/P ratio; a station it fails for is left out.
TEST(AmplitudeRatios, AmplitudeListFromTheAnalysis) {
    kelmu_test::TempFolder folder;
    QZ_WaveData record;
    CStationObj* s = AddRotatedStation(record, "ST1", 1, 0);
    AddRotatedStation(record, "TWO", 0, 1, 15.0f, 2);
    record.GetStation(1)->marked = 1;
    record.readerLink = std::make_shared<HypocentreRecord>();
    record.readerLink->eventNumber = 7;
    QZ_MultiVarObj table;
    float meanSP = 0;
    ASSERT_EQ(AmplitudeListAnalysis(record, s, 1.0f, 20.0f, table, &meanSP), 8);
    const char* line = table.titles[1].c_str();
    const double ampP = ScanFloatAfterKey(line, "P-AMP=", 0.0f),
                 ampS = ScanFloatAfterKey(line, "S-AMP=", 0.0f);
    const double snP = ScanFloatAfterKey(line, "P-SN=", 0.0f), snS = ScanFloatAfterKey(line, "S-SN=", 0.0f);
    ASSERT_GT(ampP, 0.0);
    EXPECT_NEAR(meanSP, kSP, 0.15 * kSP);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        const std::string path = folder / "amp.txt";
        ASSERT_EQ(record.WriteAmplitudeList(path, mode, 1.0f, 20.0f, AmplitudeListAnalysis), 1);
        std::istringstream in(kelmu_test::ReadText(path));
        int event = 0, count = 0;
        std::string code, channel, net;
        double azimuth = 0, take = 0, p = 0, sn = 0, pa = 0, sa = 0;
        ASSERT_TRUE(in >> event >> count >> code >> channel >> net >> azimuth >> take >> p >> sn >> pa >> sa);
        EXPECT_EQ(event, 7);
        EXPECT_EQ(count, 1); // the two-trace station is left out
        EXPECT_EQ(code + channel + net, "ST1HHZXX");
        EXPECT_NEAR(p, snP, 0.006);
        EXPECT_NEAR(sn, snS, 0.006);
        EXPECT_NEAR(pa, ampP * 1000, 0.06);
        EXPECT_NEAR(sa, (mode == 1 ? ampS : ampP * meanSP) * 1000,
                    mode == 1 ? 0.06 : 1e-3 * ampP * 1000 * meanSP);
        EXPECT_FALSE(in >> code);
    }
    // Without the analysis the ratio modes write nothing.
    EXPECT_EQ(record.WriteAmplitudeList(folder / "none.txt", 1, 1.0f, 20.0f), 0);
}
