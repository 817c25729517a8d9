#include "ae/dynamic_strain.h"

#include "core/math_constants.h"
#include "core/time_calendar.h"
#include "strain_fixture.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using strain_test::AddStation;
using strain_test::Samples;

namespace {

constexpr double kDelta = 0.01;
constexpr int kN = 400;

// A plane wave of slowness s (s/km) and frequency f travelling along the unit vector (ux, uy):
// displacement amp x sin(2 pi f (t - s x.u)) in mm, positions in km.
struct PlaneWave {
    double ux, uy, s = 0.25, f = 0.2;
    double Phase(double t, double x, double y) const { return 2 * kPi * f * (t - s * (x * ux + y * uy)); }
    double U(double t, double x, double y) const { return std::sin(Phase(t, x, y)); }
    // Derivative along the direction of travel (1/km): mm/km = 1e-6.
    double dUdR(double t, double x, double y) const { return -2 * kPi * f * s * std::cos(Phase(t, x, y)); }
};

std::array<double, 2> Position(float distance, float azimuth) {
    const double az = azimuth * kPi / 180.0;
    return {distance * std::sin(az), distance * std::cos(az)};
}

} // namespace

// Two stations 80 m apart radially and 60 m across; the wave travels along the pair's radial
// direction. A transverse (SH) wave has only the shear strain dUt/dR, a radial (P) one only dUr/dR;
// a rigid translation has none. The shear strain takes the T difference along R and the R
// difference along T.
TEST(SpatialDifferenceStrain, PlaneWaveOverTwoStationsGivesTheAnalyticDerivatives) {
    const float dA = 100.0f, azA = 10.0f, dB = 100.08f, azB = 10.034f;
    const auto pa = Position(dA, azA), pb = Position(dB, azB);
    const double len = std::hypot(pa[0] + pb[0], pa[1] + pb[1]);
    const PlaneWave w{(pa[0] + pb[0]) / len, (pa[1] + pb[1]) / len};
    const double mx = (pa[0] + pb[0]) / 2, my = (pa[1] + pb[1]) / 2;

    enum Kind { SH, P, Rigid };
    for (Kind kind : {SH, P, Rigid}) {
        SCOPED_TRACE(kind);
        QZ_WaveData record;
        auto motion = [&](const std::array<double, 2>& p) {
            return [&, p](int c, int i) -> float {
                const double u = kind == Rigid ? std::sin(0.3 * i) : w.U(i * kDelta, p[0], p[1]);
                const bool moves =
                    (kind == SH && c == 1) || (kind == P && c == 0) || (kind == Rigid && c < 2);
                return moves ? static_cast<float>(u) : 0.0f;
            };
        };
        AddStation(record, "AAA", dA, azA, {"HHR", "HHT", "HHZ"}, kN, kDelta, "mm", motion(pa));
        AddStation(record, "BBB", dB, azB, {"HHR", "HHT", "HHZ"}, kN, kDelta, "mm", motion(pb));
        QZ_MultiVarObj table;
        ASSERT_EQ(SpatialDifferenceStrain(record, table, 0, kN), 8);
        ASSERT_EQ(table.columnsInUse, 11);
        double** col = table.GetData();
        double worst[4] = {};
        double peak = 0;
        for (int i = 0; i < kN; ++i) {
            const double d = kind == Rigid ? 0.0 : w.dUdR(i * kDelta, mx, my);
            peak = std::max(peak, std::abs(d));
            const double expected[3] = {kind == P ? d : 0.0, 0.0, kind == SH ? d : 0.0}; // Err, -, Ert
            worst[0] = std::max(worst[0], std::abs(col[7][i] - expected[0]));
            worst[2] = std::max(worst[2], std::abs(col[9][i] - expected[2]));
            if (kind != SH)
                worst[1] = std::max(worst[1], std::abs(col[8][i]));
            worst[3] = std::max(worst[3], std::abs(col[10][i] - col[7][i] - col[8][i]));
        }
        const double tol = kind == Rigid ? 1e-9 : 2e-3 * peak;
        EXPECT_LE(worst[0], tol) << "Err";
        EXPECT_LE(worst[1], tol) << "Ett";
        EXPECT_LE(worst[3], 1e-12) << "Ea";
        if (kind == P) // the pair cannot tell dUr/dT from dUr/dR: only Err and Ett are checked
            continue;
        EXPECT_LE(worst[2], tol) << "Ert";
    }
}

TEST(SpatialDifferenceStrain, StationsTakenAndDegenerateGeometry) {
    auto one = [](int c, int i) { return static_cast<float>(c + 1) * std::sin(0.1f * i); };
    auto two = [](int c, int i) { return static_cast<float>(c + 2) * std::cos(0.1f * i); };
    struct Case {
        const char* what;
        int stations; // 2: A, B; 3: A, a two-trace station X, B; 4: two unused stations only
        int result, columns;
    } cases[] = {
        {"two used stations", 2, 8, 11},
        {"a two-trace station gives no columns and is not counted", 3, 8, 11},
        {"no station used", 4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZ_WaveData record;
        CStationObj* a = AddStation(record, "AAA", 100, 0, {"HHR", "HHT", "HHZ"}, 50, kDelta, "mm", one);
        if (c.stations == 3)
            AddStation(record, "XXX", 100.5f, 0, {"HHR", "HHT"}, 50, kDelta, "mm", one);
        CStationObj* b = AddStation(record, "BBB", 101, 0, {"HHR", "HHT", "HHZ"}, 50, kDelta, "mm", two);
        if (c.stations == 4)
            a->marked = b->marked = 0;
        QZ_MultiVarObj table;
        EXPECT_EQ(SpatialDifferenceStrain(record, table, -5, 1000), c.result);
        EXPECT_EQ(table.columnsInUse, c.columns);
        EXPECT_EQ(table.titles[0], "Dynamic strain by spatial difference");
        if (c.columns < 11)
            continue;
        EXPECT_EQ(table.GetColumn(4)->name, "BBBHHR");
        EXPECT_EQ(table.GetColumn(7)->name, "Err");
        // The pair lies on one radial line: dR = 1 km, dT = 0. Ett stays 0, nothing divides by 0.
        double** col = table.GetData();
        for (int i = 0; i < 50; ++i) {
            EXPECT_NEAR(col[7][i], col[4][i] - col[1][i], 1e-12);
            EXPECT_EQ(col[8][i], 0.0);
            EXPECT_NEAR(col[9][i], col[5][i] - col[2][i], 1e-12);
            for (int k = 0; k < 11; ++k)
                ASSERT_TRUE(std::isfinite(col[k][i]));
        }
    }
}

TEST(SpatialDifferenceStrain, VelocityTracesAreIntegratedAndGivenBackBitForBit) {
    QZ_WaveData record;
    auto v = [](int c, int i) { return static_cast<float>(c + 1) * std::sin(0.05f * i) + 0.1f; };
    AddStation(record, "AAA", 100, 0, {"HHR", "HHT", "HHZ"}, 300, kDelta, "mm/s", v);
    AddStation(record, "BBB", 101, 1, {"HHR", "HHT", "HHZ"}, 300, kDelta, "mm/s", v);
    const auto before = Samples(record);
    QZ_MultiVarObj table;
    ASSERT_EQ(SpatialDifferenceStrain(record, table, 0, 300), 8);
    EXPECT_EQ(Samples(record), before);
    // The components are displacements: their growth follows the integral of the velocity.
    EXPECT_NE(table.GetData()[1][200], before[0][200]);
    EXPECT_EQ(record.GetTrace(0)->GetSacHeader()->idep, InitSacHeader(0.01f, 1, 0).idep);
}

TEST(PlaneWaveStrainSeries, VelocityOverPhaseVelocityInThePickedWindows) {
    QZ_WaveData record;
    auto v = [](int c, int i) { return static_cast<float>((c + 1) * 0.5 + 0.001 * i); };
    AddStation(record, "AAA", 50, 30, {"HHR", "HHT", "HHZ"}, kN, kDelta, "mm/s", v);
    SacHeader* z = record.GetTrace(2)->GetSacHeader();
    z->t1 = 1.0f, z->t2 = 2.0f, z->t3 = 3.0f, z->t4 = 3.5f;
    FileHeader* fh = record.GetFileHeader();
    std::strcpy(fh->ACQUISITION_DATE, "2024/03/05");
    std::strcpy(fh->ACQUISITION_TIME, "10:20:30.0");
    fh->TIME_SEC_USEC[1] = 500000;
    record.SelectStation(0);
    const auto before = Samples(record);
    const float c0 = 6, c1 = 3.5, c2 = 3, c3 = 2.5;
    QZ_MultiVarObj table;
    // first 50: P at row 50, S at 150, the later windows at 250 and 300.
    ASSERT_EQ(PlaneWaveStrainSeries(record, table, 50, 1000, c0, c1, c2, c3), 9);
    ASSERT_EQ(table.columnsInUse, 9);
    EXPECT_EQ(table.GetColumn(1)->count, kN - 50);
    double** col = table.GetData();
    struct Row {
        int i;
        double err, ert, erz, ezz, etz; // as multiples of vR, vT, vR, vZ, vT
    } rows[] = {
        {49, 0, 0, 0, 0, 0},
        {50, 0, 0, 1 / (2.0 * c1), 1 / c0, 1 / (2.0 * c1)},
        {149, 0, 0, 1 / (2.0 * c1), 1 / c0, 1 / (2.0 * c1)},
        {150, 0, 0, 1 / (2.0 * c1), 1 / c1, 1 / (2.0 * c1)},
        {250, 1 / c2, 1 / (2.0 * c2), 0, 0, 0},
        {300, 1 / c3, 1 / (2.0 * c3), 0, 0, 0},
        {349, 1 / c3, 1 / (2.0 * c3), 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.i);
        const double vR = col[1][r.i], vT = col[2][r.i], vZ = col[3][r.i];
        EXPECT_FLOAT_EQ(vR, v(0, 50 + r.i));
        EXPECT_NEAR(col[0][r.i], r.i * kDelta, 1e-6);
        EXPECT_NEAR(col[4][r.i], r.err * vR, 1e-7);
        EXPECT_NEAR(col[5][r.i], r.ert * vT, 1e-7);
        EXPECT_NEAR(col[6][r.i], r.erz * vR, 1e-7);
        EXPECT_NEAR(col[7][r.i], r.ezz * vZ, 1e-7);
        EXPECT_NEAR(col[8][r.i], r.etz * vT, 1e-7);
    }
    EXPECT_EQ(table.titles[0], "Dynamic strain estimated for single remote station");
    EXPECT_EQ(table.titleCount, 1);
    EXPECT_EQ(table.titles[1],
              "START_TIME: " + FormatJulianDay(JulianDay(2024, 3, 5, 10, 20, 31.0f, 0.0f), 0.0f));
    EXPECT_NE(table.titles[1].find("10:20:31"), std::string::npos);
    EXPECT_EQ(Samples(record), before);

    record.SelectStation(-1);
    EXPECT_EQ(PlaneWaveStrainSeries(record, table, 0, 100, c0, c1, c2, c3), 0);
}
