/*
 * Runs the surface wave strain calculations on a synthetic three-component station and compares
 * each table with values rebuilt from the same wave models. The station's traces are sine waves of
 * known period, given either as displacement or as velocity. Spectral tables hold log10 amplitudes
 * by period, from which strains follow through depth-dependent ratios; the time series tables
 * apply ratios at one fixed period to the samples. Sample copies taken beforehand show that the
 * calculations leave the record as they found it.
 */
#include "ae/surface_strain.h"

#include "core/math_constants.h"
#include "strain_fixture.h"
#include "tables/multi_var.h"
#include "wave/auto_pick.h"
#include "wave/trace_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using strain_test::AddStation;
using strain_test::Samples;

namespace {


// Displacement (mm) of component c: a 20 s wave on R and Z, a 10 s wave on T, with a little
// deterministic noise so that the AR fit has a floor.
double Displacement(int c, double t) {
    // The phase grows with the square of time, so the noise has no steady period of its own, and
    // it is the same on each run.
    const double noise = 1e-3 * std::sin(12.345 * t * t);
    return (c == 1 ? 0.5 * std::sin(2 * kPi * t / 10.0) : std::sin(2 * kPi * t / 20.0 + c)) + noise;
}

// Fills the caller's record and returns the same object. Component 0 is R, 1 is T and 2 is Z, the
// order in which the tables list them.
QZ_WaveData& Station(QZ_WaveData& record, double delta, int n, bool velocity) {
    AddStation(record, "STA", 1000, 45, {"BHR", "BHT", "BHZ"}, n, delta, velocity ? "mm/s" : "mm",
               [=](int c, int i) {
                   const double t = i * delta;
                   // A difference across one full sample interval centred on t. Summed over the
                   // samples and multiplied by delta, neighbouring terms cancel, leaving
                   // displacement plus a constant, so integration can recover the wave.
                   const double v = (Displacement(c, t + delta / 2) - Displacement(c, t - delta / 2)) / delta;
                   return static_cast<float>(velocity ? v : Displacement(c, t));
               });
    // The calculations work on the current station and return 0 without one.
    record.SelectStation(0);
    return record;
}

// Integrates every trace of the record and marks it as displacement.
void IntegratedCopy(QZ_WaveData& record) {
    // Works in place despite the name. The unit has to change along with the samples, or the
    // record would still declare velocity and be integrated again.
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        Integrate(*record.GetTrace(i));
        std::strcpy(record.GetTrace(i)->GetHeader().UNIT, "mm");
    }
}

// Half the log10 AR power of component c (not integrated) at row `row` over the test window.
double Spectrum(const QZ_WaveData& record, int c, int row) {
    // At 0.5 s per sample, 200 and 1600 are the 100 s start and 800 s length used by the velocity
    // test. The result has one value more than the table has rows, hence row + 1. Halving log10
    // power gives log10 amplitude: a power of 10000 is 4, halved to 2, an amplitude of 100.
    std::vector<double> out(201);
    ArSpectrum(*record.GetTrace(c), out.data(), 200, 1600, 200, 0, 0.0f, 0.0f);
    return out[row + 1] / 2.0;
}

// The row whose period is nearest to T.
int RowOf(QZ_MultiVarObj& table, double period) {
    // On a tie the earlier row, with the longer period, wins. An empty table gives 0, so check the
    // row count first.
    int best = 0;
    for (int i = 0; i < table.GetColumn(0)->count; ++i)
        if (std::abs(table.GetData()[0][i] - period) < std::abs(table.GetData()[0][best] - period))
            best = i;
    return best;
}

} // namespace

TEST(SurfaceStrainSpectra, PeriodsWindowAndStrainsFromTheModels) {
    QZ_WaveData record;
    Station(record, 0.5, 2000, false); // 1000 s
    const auto before = Samples(record);
    QZ_RayleighWave rayleigh;
    QZ_LoveWave love;
    const float depth = 2.0f;
    // Zeros ask the function to choose the window; the chosen values come back through the same
    // variables.
    float start = 0.0f, length = 0.0f;
    QZ_MultiVarObj r;
    ASSERT_EQ(RayleighStrainSpectra(record, r, rayleigh, &depth, &start, &length), 8);
    // delta 0.5: 200 rows, periods 200 s .. 1 s (2 delta).
    ASSERT_EQ(r.GetColumn(0)->count, 200);
    EXPECT_DOUBLE_EQ(r.GetData()[0][0], 200.0);
    EXPECT_DOUBLE_EQ(r.GetData()[0][199], 1.0);
    // 1000 km at 3500 m/s: from 285.7 s, 2000 s cut to the record's end (1000 s).
    EXPECT_NEAR(start, 285.714, 1e-3);
    // The start falls at 285.714 / 0.5 = 571.4 samples, cut to 571. That leaves 2000 - 571 = 1429
    // samples, or 714.5 s.
    EXPECT_NEAR(length, (2000 - 571) * 0.5, 1e-3);
    EXPECT_EQ(r.columnsInUse, 8);
    EXPECT_EQ(r.GetColumn(7)->name, "Ev");
    EXPECT_EQ(r.titles[2], "Time window: from 285.7 to 1000 s.");
    EXPECT_EQ(r.titles[1], "Station: STA, R=1000 km, Az=45, Dep=2000 m. Vp=8700.00 m/s, Vs=5000.00 m/s, "
                           "Vr=3500.00 m/s");
    // The 20 s wave stands out on R and Z, the 10 s wave on T.
    double** c = r.GetData();
    // Neither wave has a 3 s period, so that row serves as the noise level. A margin of 1.0 in
    // log10 means at least ten times the amplitude.
    const int at20 = RowOf(r, 20.0), at10 = RowOf(r, 10.0), at3 = RowOf(r, 3.0);
    EXPECT_GT(c[1][at20], c[1][at3] + 1.0);
    EXPECT_GT(c[3][at20], c[3][at3] + 1.0);
    EXPECT_GT(c[2][at10], c[2][at3] + 1.0);
    for (int i : {0, at20, at10, 199}) {
        // Depth is given in kilometres but the model takes metres, so 2.0 becomes 2000.
        const auto ratio = rayleigh.StrainRatios(depth * 1000, static_cast<float>(c[0][i]));
        // Columns 4 and 5 come from Z with ratios 0 and 2, column 6 from R with ratio 1. For
        // example, log10 amplitude -1 and ratio 2e-6 give 0.1 * 2e-6 * 1e6 = 0.2. The tolerance is
        // relative, with a small absolute part for strains near zero.
        EXPECT_NEAR(c[4][i], std::pow(10.0, c[3][i]) * ratio[0] * 1e6, 1e-9 * std::abs(c[4][i]) + 1e-12);
        EXPECT_NEAR(c[5][i], std::pow(10.0, c[3][i]) * ratio[2] * 1e6, 1e-9 * std::abs(c[5][i]) + 1e-12);
        EXPECT_NEAR(c[6][i], std::pow(10.0, c[1][i]) * ratio[1] * 1e6, 1e-9 * std::abs(c[6][i]) + 1e-12);
        EXPECT_DOUBLE_EQ(c[7][i], c[4][i] + c[5][i]);
    }

    // Love: a given window is kept; 4600 m/s is not used.
    start = 300.0f;
    length = 400.0f;
    QZ_MultiVarObj l;
    ASSERT_EQ(LoveStrainSpectra(record, l, love, &depth, &start, &length), 8);
    EXPECT_FLOAT_EQ(start, 300.0f);
    EXPECT_FLOAT_EQ(length, 400.0f);
    // The return value is 8 here as well, although Love waves fill two columns fewer than Rayleigh
    // waves.
    EXPECT_EQ(l.columnsInUse, 6);
    EXPECT_EQ(l.titleCount, 4);
    EXPECT_EQ(l.titles[0], "Amp. spect.den. & strains of Love wave. Vl=4600.00");
    EXPECT_EQ(l.titles[2], " Low-V layer: Vp=7500.00 m/s, Vs=4200.00 m/s");
    // The pointer still refers to the Rayleigh table and must be fetched again.
    c = l.GetData();
    // Both Love strains derive from the transverse component, column 2.
    for (int i : {0, at10, 199}) {
        const auto ratio = love.StrainRatios(depth * 1000, static_cast<float>(c[0][i]));
        EXPECT_NEAR(c[4][i], std::pow(10.0, c[2][i]) * ratio[0] * 1e6, 1e-9 * std::abs(c[4][i]) + 1e-12);
        EXPECT_NEAR(c[5][i], std::pow(10.0, c[2][i]) * ratio[1] * 1e6, 1e-9 * std::abs(c[5][i]) + 1e-12);
    }
    EXPECT_EQ(Samples(record), before);
}

TEST(SurfaceStrainSpectra, VelocityRecordIsIntegratedAndGivenBack) {
    QZ_WaveData disp, vel;
    // Both records start as identical velocity; only this one is integrated before the call.
    Station(disp, 0.5, 2000, true);
    Station(vel, 0.5, 2000, true);
    IntegratedCopy(disp);
    const auto before = Samples(vel);
    QZ_RayleighWave rayleigh;
    const float depth = 1.0f;
    QZ_MultiVarObj a, b;
    // Equal explicit windows make both calls use the same samples, so any difference comes from
    // the integration.
    float s1 = 100, l1 = 800, s2 = 100, l2 = 800;
    ASSERT_EQ(RayleighStrainSpectra(disp, a, rayleigh, &depth, &s1, &l1), 8);
    ASSERT_EQ(RayleighStrainSpectra(vel, b, rayleigh, &depth, &s2, &l2), 8);
    const int at20 = RowOf(a, 20.0);
    // Integrated first: the spectra of the record integrated beforehand.
    for (int c = 1; c < 8; ++c)
        EXPECT_NEAR(b.GetData()[c][at20], a.GetData()[c][at20], 1e-9 * std::abs(a.GetData()[c][at20])) << c;
    // Guards against both calls skipping integration. At 20 s the velocity amplitude is 2 pi / 20
    // = 0.314 times the displacement, about 0.5 lower in log10, well beyond the 0.1 asked for.
    EXPECT_GT(std::abs(b.GetData()[3][at20] - Spectrum(vel, 2, at20)), 0.1);
    EXPECT_EQ(Samples(vel), before);
}

TEST(SurfaceStrainSpectra, EdgeCases) {
    QZ_RayleighWave rayleigh;
    QZ_LoveWave love;
    const float depth = 1.0f;
    float start = 0, length = 0;
    QZ_MultiVarObj table;
    {
        // A sample interval of 0.01 s: 10000 rows from 200 s to 0.02 s.
        QZ_WaveData record;
        // The record lasts just 6 s, and the window of 1 s plus 5 s ends exactly there. The row
        // count follows the sample interval, 200 / 0.02 = 10000, not the 600 samples.
        Station(record, 0.01, 600, false);
        start = 1.0f;
        length = 5.0f;
        ASSERT_EQ(RayleighStrainSpectra(record, table, rayleigh, &depth, &start, &length), 8);
        EXPECT_EQ(table.GetColumn(0)->count, 10000);
        EXPECT_NEAR(table.GetData()[0][0], 200.0, 1e-4);
        EXPECT_NEAR(table.GetData()[0][9999], 0.02, 1e-9);
    }
    {
        // Without a current station, or with two traces only: 0.
        QZ_WaveData record;
        Station(record, 0.5, 100, false);
        record.SelectStation(-1);
        EXPECT_EQ(RayleighStrainSpectra(record, table, rayleigh, &depth, &start, &length), 0);
        EXPECT_EQ(LoveStrainSpectra(record, table, love, &depth, &start, &length), 0);
        EXPECT_EQ(SurfaceWaveStrainSeries(record, table, rayleigh, love, &depth, 0, 100), 0);
        QZ_WaveData two;
        AddStation(two, "TWO", 100, 0, {"BHR", "BHT"}, 100, 0.5, "mm", [](int, int) { return 1.0f; });
        // With the station selected, the missing third trace is what makes the call return 0.
        two.SelectStation(0);
        EXPECT_EQ(LoveStrainSpectra(two, table, love, &depth, &start, &length), 0);
    }
}

TEST(SurfaceStrainSeries, StrainsOfBothModelsAtFifteenSeconds) {
    for (bool velocity : {false, true}) {
        SCOPED_TRACE(velocity);
        QZ_WaveData record;
        Station(record, 0.5, 400, velocity);
        const auto before = Samples(record);
        QZ_RayleighWave rayleigh;
        QZ_LoveWave love;
        const float depth = 3.0f;
        QZ_MultiVarObj table;
        // A start of -3 and a length of 1000 both lie outside the record and are cut to it: 400
        // rows, beginning at time 0.
        ASSERT_EQ(SurfaceWaveStrainSeries(record, table, rayleigh, love, &depth, -3, 1000), 8);
        EXPECT_EQ(table.columnsInUse, 10);
        ASSERT_EQ(table.GetColumn(0)->count, 400);
        EXPECT_EQ(table.titles[0], "Dynamic strain for Rayleigh & Love waves. Vr=3500.00, Vl=4600.00");
        EXPECT_EQ(table.titles[1], "Station: STA, R=1000 km, Az=45, Dep=3000 m");
        // One set of ratios at 15 s serves the whole series, so each strain column is a scaled
        // copy of a displacement column and keeps its sign.
        const auto r = rayleigh.StrainRatios(3000, 15);
        const auto l = love.StrainRatios(3000, 15);
        double** c = table.GetData();
        for (int i : {0, 77, 399}) {
            if (!velocity) {
                EXPECT_FLOAT_EQ(c[3][i], before[2][i]);
            }
            EXPECT_DOUBLE_EQ(c[0][i], i * 0.5);
            EXPECT_DOUBLE_EQ(c[4][i], c[3][i] * r[0] * 1e6);
            EXPECT_DOUBLE_EQ(c[5][i], c[3][i] * r[2] * 1e6);
            EXPECT_DOUBLE_EQ(c[6][i], c[1][i] * r[1] * 1e6);
            EXPECT_DOUBLE_EQ(c[7][i], c[4][i] + c[5][i]);
            EXPECT_DOUBLE_EQ(c[8][i], c[2][i] * l[0] * 1e6);
            EXPECT_DOUBLE_EQ(c[9][i], c[2][i] * l[1] * 1e6);
        }
        if (velocity) { // integrated: the displacement, not the velocity, is tabled
            // A second record built the same way and integrated separately supplies the expected
            // displacement, since the first one gets its velocity samples back.
            QZ_WaveData copy;
            Station(copy, 0.5, 400, true);
            IntegratedCopy(copy);
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(c[1 + k][200], copy.GetTrace(k)->GetSample(200));
        }
        EXPECT_EQ(Samples(record), before);
    }
}
