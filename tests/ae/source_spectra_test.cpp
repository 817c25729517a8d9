/*
 * Checks the fitting of seismic source spectra, from the bare curve fit up to option sweeps and
 * station spectra. The lowest tests pass curves from LogModel straight to FitSpectrum and compare
 * the parameters with reference solutions. The others build a record in memory with MakeRecord,
 * take options from Settings, change a few, and run an analysis on it. Results come back in a
 * table, indexed by column first and row second, and in the summary that FitSourceSpectra writes
 * into the settings it is given, so a comparison run takes its own settings object. The synthetic
 * data are deterministic, which lets separate runs be compared for equality.
 */
#include "ae/source_spectra.h"

#include "ae/source_spectra_detail.h"
#include "core/math_constants.h"
#include "core/simple_stats.h"
#include "tables/multi_var.h"
#include "wave/sac_header.h"
#include "wave/station.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {


// ---- Direct fits against scipy.optimize.curve_fit (tests/tools/source_fit_reference.py) ----

constexpr double kQ0 = 500, kAlfa = 0.5, kV = 6000, kVg = 3500, kR = 20000, kRho = 2700;

// Log10 of the modelled amplitude at frequency f, built independently of the fitted code so that
// the two can be compared. It needs f > 0: at f = 0 the path exponent becomes 0 / 0.
double LogModel(double f, double mw, double fc) {
    const double m0 = std::pow(10.0, 1.5 * mw + 9.05);
    // For mw = 2, m0 is 10^12.05 and omega0 is about 0.184; divided by kR this gives a flat level
    // near 9.2e-6, or -5.04 in log10, before shape and path lower it.
    const double omega0 = m0 / (4 * kPi * 0.83 * kRho * kV * kV * kV) * 1000.0;
    const double shape = 1.0 / (1.0 + (f / fc) * (f / fc));
    // The travel time kR / kVg is 5.71 s, so at 1 Hz the exponent is -0.036 and the path takes
    // away about 3.5 %. With kAlfa = 0.5 the loss grows with the square root of f.
    const double path = std::exp(-kPi * f * (kR / kVg) / (kQ0 * std::pow(f, kAlfa)));
    return std::log10(omega0 / kR * shape * path);
}

// One fit with its reference result. The mode equals the number of fitted parameters, so expected
// holds that many values, in the order in which FitSpectrum keeps them in params.
struct FitCase {
    const char* name;
    int mode;
    bool noisy;
    std::vector<double> expected; // curve_fit's solution
    double tolerance;
};

TEST(SourceSpectrumFit, AgreesWithCurveFitOnBruneSpectra) {
    // In mode 4 the expected magnitude is 2 - 1/30, which lowers 1.5 * mw by 0.05: that mode
    // reaches the level of LogModel at a slightly lower magnitude. It is not a loose fit.
    const FitCase cases[] = {
        {"clean mode 2", 2, false, {2.0, 5.0}, 1e-4},
        {"clean mode 3", 3, false, {2.0, 5.0, 2.0}, 1e-4},
        {"clean mode 4", 4, false, {1.96666667, 5.0, 500.0, 0.5}, 1e-3},
        {"noisy mode 2", 2, true, {2.00157499, 4.98407126}, 1e-4},
        {"noisy mode 3", 3, true, {2.0017788, 4.9793844, 1.99932495}, 1e-4},
    };
    std::vector<double> f(201), y(201);
    for (const FitCase& c : cases) {
        for (int i = 0; i < 200; ++i) {
            // 200 points from 0.5 to 50.25 Hz, well below and well above the corner at 5 Hz, so
            // both the flat level and the fall-off are constrained.
            f[i] = 0.5 + 0.25 * i;
            // The disturbance is a fixed sine in log10 units, not random numbers. The expected
            // values of the noisy cases belong to exactly this sequence, so changing it calls for
            // new reference solutions.
            y[i] = LogModel(f[i], 2.0, 5.0) + (c.noisy ? 0.05 * std::sin(1.7 * i + 0.3) : 0.0);
        }
        // Filled by position of the source law's order: the record's field n holds gamma, its gamma the
        // fall-off n.
        SourceSpectrumParams constants{kQ0, kAlfa, kV, kVg, kR, 1.0 / kR, 1.0, 2.0, kRho, 0.0};
        const double mw0 = 1.8;
        // The start must differ from the answer or the fit would prove nothing. A magnitude of 1.8
        // gives a starting corner of 10^(2.2 / 3), about 5.4 Hz, against the true 5.
        double params[4] = {mw0, std::pow(10.0, (4 - mw0) / 3), 2.0, 0.0};
        // Mode 4 fits Q0 and alfa as third and fourth parameters, started 20 % low at 400 and 0.4.
        // The Q0 in the constants is overwritten, so the fit cannot take the true value of 500
        // from there.
        if (c.mode == 4) {
            constants.Q0 = 2.0;
            constants.eta = 0.0;
            params[2] = kQ0 * 0.8;
            params[3] = kAlfa * 0.8;
        }
        const double variance =
            source_spectra_detail::FitSpectrum(f.data(), y.data(), 200, c.mode, constants, params);
        EXPECT_GE(variance, 0.0) << c.name;
        // The tolerance is relative for values above 1 and absolute below: in mode 4, 1e-3 allows
        // 0.5 on Q0 = 500 but 0.001 on alfa = 0.5.
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(params[k], c.expected[k], c.tolerance * std::max(1.0, std::fabs(c.expected[k])))
                << c.name << " parameter " << k;
    }
}

TEST(SourceSpectrumFit, TooFewPointsFailsAndKeepsTheStart) {
    const double f[3] = {1, 2, 3}, y[3] = {0, 0, 0};
    SourceSpectrumParams constants{kQ0, kAlfa, kV, kVg, kR, 1.0 / kR, 1.0, 2.0, kRho, 0.0};
    double params[2] = {1.5, 3.0};
    // Two points for two parameters are refused. The result -1 cannot be mistaken for a variance,
    // which is never negative, and the caller's start values must survive, so the params are
    // compared exactly.
    EXPECT_EQ(source_spectra_detail::FitSpectrum(f, y, 2, 2, constants, params), -1.0);
    EXPECT_EQ(params[0], 1.5);
    EXPECT_EQ(params[1], 3.0);
}

TEST(SourceSpectrumFit, RadiusCoefficientTables) {
    // Inputs outside a table take its end values: 0.05 gives the same pair as 0.1 in table 1, and
    // 3.0 the same as 1.5 in table 0. The coefficients rise with v in table 1 and fall in table 0,
    // so a swapped table index shows at once.
    struct Case {
        int table;
        float v, kP, kS;
    } cases[] = {
        {1, 0.05f, 0.118f, 0.167f}, {1, 0.1f, 0.118f, 0.167f}, {1, 0.9f, 0.255f, 0.317f},
        {1, 0.95f, 0.263f, 0.324f}, {1, 2.0f, 0.35f, 0.403f},  {0, 0.1f, 1.44f, 0.96f},
        {0, 0.225f, 1.38f, 0.92f},  {0, 1.5f, 0.15f, 0.1f},    {0, 3.0f, 0.15f, 0.1f},
    };
    for (const Case& c : cases) {
        float kP = 0, kS = 0;
        RadiusCoefficients(c.table, c.v, &kP, &kS);
        EXPECT_NEAR(kP, c.kP, 1e-5f) << c.table << " " << c.v;
        EXPECT_NEAR(kS, c.kS, 1e-5f) << c.table << " " << c.v;
    }
}

// ---- A synthetic record of displacement pulses ----

constexpr float kDelta = 0.01f;
// 3000 samples at 0.01 s make a 30 s record, which leaves 10 s of plain noise before kT1 for the
// signal-to-noise test.
constexpr int kSamples = 3000;
constexpr float kT1 = 10.0f, kT2 = 14.0f;

// Deterministic small noise in [-1, 1].
float Noise(int i, int seed) {
    // The two sines reach at most 0.5 and 1, hence the division by 1.5. The seed changes the phase
    // of the first and the frequency of the second, so traces do not share one noise sequence.
    return static_cast<float>(std::sin(12.9898 * i + 78.233 * seed) * 0.5 + std::sin(3.7 * i * (seed + 1))) /
           1.5f;
}

// The distance, in km, also identifies the station: MakeRecord puts specs of equal distance on one
// station.
struct StationSpec {
    float distance;
    const char* channel;
    float fc;
};

// Brune displacement pulses A wc^2 t exp(-wc t) after t1, whose amplitude spectrum is A / (1 + (f/fc)^2),
// over a weak noise floor.
std::unique_ptr<QZ_WaveData> MakeRecord(const std::vector<StationSpec>& specs, const char* unit = "m",
                                        float noise = 1e-4f) {
    auto record = std::make_unique<QZ_WaveData>();
    int seed = 0;
    for (const StationSpec& s : specs) {
        CStationObj* station = nullptr;
        // Traces at the same distance join the station already made. A new station is named after
        // the running trace number, so distances 10, 10, 20, 30 give S0, S2 and S3. The record
        // owns the stations; the pointer here only refers to them.
        for (int k = 0; k < record->GetStationCount(); ++k)
            if (record->GetStation(k)->distance == s.distance)
                station = record->GetStation(k);
        if (!station) {
            station = record->AddStation(std::make_unique<CStationObj>("XX", "S" + std::to_string(seed)));
            station->distance = s.distance;
            station->marked = 1;
        }
        auto t = std::make_unique<QZ_WaveTrace>(kSamples);
        t->Resize(kSamples);
        // With a limit of 7, strncpy ends the text with a zero only if it is shorter than 7
        // characters. The channel codes and units used here have at most three.
        std::strncpy(t->GetHeader().CHANNEL_NAME, s.channel, 7);
        std::strncpy(t->GetHeader().UNIT, unit, 7);
        SacHeader h = InitSacHeader(kDelta, kSamples, 0.0f);
        h.t1 = kT1;
        h.t2 = kT2;
        // The depth of 5 km must agree with the literal 5.0 in the amplitude below and in the
        // tests that compute hypocentral distances.
        h.evdp = 5.0f;
        h.user0 = 1.8f;
        t->SetSacHeader(h);
        const double wc = 2 * kPi * s.fc;
        // Amplitude falling as 1 / R (hypocentral, m), so that every station sees the same moment.
        const double amplitude = 1e4 / (1000.0 * std::hypot(s.distance, 5.0));
        float* x = t->GetSamples();
        for (int i = 0; i < kSamples; ++i) {
            const double tt = i * kDelta - kT1;
            // The pulse integrates to the amplitude, which is therefore the low-frequency level of
            // its spectrum, and it peaks 1 / wc after t1, or 0.04 s for 4 Hz. Before t1 the branch
            // is essential: exp(-wc * tt) would grow to about e^251 at the record's start.
            const double pulse = tt > 0 ? amplitude * wc * wc * tt * std::exp(-wc * tt) : 0.0;
            x[i] = static_cast<float>(pulse) + noise * Noise(i, seed);
        }
        t->SetStation(station);
        record->AddTrace(std::move(t));
        ++seed;
    }
    return record;
}

// Baseline options under which the three kThree traces are accepted; tests change single fields.
// With Qp0 = 1e7 and alfa = 0 the attenuation is negligible, matching the pulses of MakeRecord,
// which carry none.
SourceAnalysisSettings Settings() {
    SourceAnalysisSettings s;
    SourceSpectrumOptions& o = s.options;
    o.pWindowStart = -0.5f;
    o.pWindowEnd = 5.0f;
    o.sWindowStart = -0.5f;
    o.sWindowEnd = 5.0f;
    o.snMinimum = 2.0f;
    o.maxDistance = 100.0f;
    o.Qp0 = 1e7f;
    o.alfa = 0.0f;
    o.QpQs = 1.0f;
    o.Vp = 6.0f;
    o.Vs = 3.5f;
    o.Vg = 3.5f;
    o.VrVs = 0.9f;
    o.density = 2700.0f;
    o.fmin = 0.5f;
    o.fmax = 40.0f;
    o.gamma = 1.0f;
    o.n = 2.0f;
    o.kappa = 0.0f;
    o.R0 = 100.0f;
    o.taper = 0.05f;
    o.coefficientTable = 1;
    o.phase = 1;
    o.statistics = 0;
    o.fitMode = 2;
    o.band = 3;
    o.components = 3;
    o.spectrumKind = 0;
    o.traceChoice = -1;
    return s;
}

// Corner frequency rises with distance, so a result stored in the wrong row breaks the expected
// order.
const std::vector<StationSpec> kThree = {{10, "BHZ", 4}, {20, "BHZ", 5}, {30, "BHZ", 6}};

TEST(FitSourceSpectra, RecoversCornerFrequenciesThroughTheTraceLoop) {
    for (int kind : {0, 1}) {
        auto record = MakeRecord(kThree);
        SourceAnalysisSettings s = Settings();
        s.options.spectrumKind = kind;
        QZ_MultiVarObj table;
        // Six rows are three traces plus three rows of statistics. The summary counts the traces
        // alone, hence 3 below.
        ASSERT_EQ(FitSourceSpectra(*record, s, &table, 0), 6) << kind;
        double** d = table.GetData();
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(d[0][r], r);
            // The spectral estimators flatten the fall-off a little, which raises fc by up to a quarter.
            EXPECT_GT(d[3][r], 0.95 * kThree[r].fc) << kind << " row " << r;
            EXPECT_LT(d[3][r], 1.3 * kThree[r].fc) << kind << " row " << r;
            if (r > 0) {
                EXPECT_GT(d[3][r], d[3][r - 1]);
            }
            // One moment at every distance: the spreading is taken out.
            EXPECT_NEAR(d[2][r], d[2][0], 0.05) << kind << " row " << r;
            const double R = std::hypot(kThree[r].distance, 5.0);
            EXPECT_NEAR(d[9][r], R, 1e-3) << kind;
            EXPECT_EQ(d[12][r], 2); // Z
        }
        EXPECT_EQ(s.summary.count, 3);
    }
}

} // namespace

namespace {

// Returns a copy, so later changes to the record cannot alter the values kept for comparison.
std::vector<float> Samples(const QZ_WaveData& d, int i) {
    const QZ_WaveTrace* t = d.GetTrace(i);
    return {t->GetSamples(), t->GetSamples() + t->GetSampleCount()};
}

TEST(FitSourceSpectra, VelocityRecordIsIntegratedAndKeepsItsSamples) {
    auto record = MakeRecord(kThree, "m/s");
    const std::vector<float> before = Samples(*record, 1);
    SourceAnalysisSettings velocity = Settings(), displacement = Settings();
    QZ_MultiVarObj tv, td;
    FitSourceSpectra(*record, velocity, &tv, 1);
    // Integration must leave the caller's data alone: the samples are compared bit for bit and the
    // unit must still read m/s.
    EXPECT_EQ(Samples(*record, 1), before);
    EXPECT_STREQ(record->GetTrace(1)->GetHeader().UNIT, "m/s");
    for (int i = 0; i < 3; ++i)
        std::strcpy(record->GetTrace(i)->GetHeader().UNIT, "m");
    // The second run sees the same samples under another unit, so a difference between the two
    // tables can come only from the integration. The relabelling has to wait until the velocity
    // run is done.
    FitSourceSpectra(*record, displacement, &td, 1);
    ASSERT_GT(velocity.summary.count + displacement.summary.count, 0);
    // The integrated spectrum is not the spectrum of the samples as they stand.
    EXPECT_NE(tv.GetData()[1][10], td.GetData()[1][10]);
}

TEST(FitSourceSpectra, SilentNoiseWindowIsSkipped) {
    // With zero noise the samples before t1 are exactly 0, so there is no noise power to divide
    // by. Such traces must be dropped, leaving the ratio at 0, rather than pass with an infinite
    // ratio.
    auto record = MakeRecord(kThree, "m", 0.0f);
    SourceAnalysisSettings s = Settings();
    EXPECT_EQ(FitSourceSpectra(*record, s, nullptr, 0), 0);
    EXPECT_EQ(s.summary.count, 0);
    EXPECT_EQ(s.summary.snRatio.value, 0.0f);
}

// Each case edits a fresh record and fresh settings, then states how many of its three traces
// should be accepted.
TEST(FitSourceSpectra, TraceChoices) {
    struct Case {
        const char* name;
        std::vector<StationSpec> stations;
        void (*edit)(QZ_WaveData&, SourceAnalysisSettings&);
        int accepted;
    };
    // Two wide-band channels and one short-period, two vertical and one horizontal: each band or
    // component filter thus gives a different split, 2 or 1.
    const std::vector<StationSpec> mixed = {{10, "BHZ", 4}, {20, "BHN", 5}, {30, "SHZ", 6}};
    const Case cases[] = {
        {"all", mixed, [](QZ_WaveData&, SourceAnalysisSettings&) {}, 3},
        {"H channels",
         {{10, "HHZ", 4}, {20, "HHN", 5}, {30, "HHZ", 6}},
         [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.band = 3; },
         0},
        {"wide band only", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.band = 1; }, 2},
        {"short band only", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.band = 2; }, 1},
        {"vertical only", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.components = 2; },
         2},
        {"horizontal only", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.components = 1; },
         1},
        {"selected trace ignores components", mixed,
         [](QZ_WaveData& d, SourceAnalysisSettings& s) {
             // Trace 1 is BHN, which the vertical-only setting would reject. Its acceptance shows
             // that choosing the selected trace overrides the component filter.
             s.options.components = 2;
             s.options.traceChoice = 0;
             d.SetSelectedIndex(1);
         },
         1},
        {"unused station", mixed,
         [](QZ_WaveData& d, SourceAnalysisSettings&) { d.GetStation(0)->marked = 0; }, 2},
        {"too far", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.maxDistance = 25; }, 2},
        {"no SAC header", mixed,
         [](QZ_WaveData& d, SourceAnalysisSettings&) { d.GetTrace(2)->GetHeader().sacHeader.reset(); }, 2},
        {"S/N too high", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.snMinimum = 1e9f; },
         0},
        {"window too short", mixed,
         [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.pWindowEnd = 2.0f; }, 0},
        {"fc above 0.8 fmax", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.fmax = 5.0f; },
         0},
        {"fit mode 1", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.fitMode = 1; }, 0},
        {"fit mode 5", mixed, [](QZ_WaveData&, SourceAnalysisSettings& s) { s.options.fitMode = 5; }, 0},
    };
    for (const Case& c : cases) {
        auto record = MakeRecord(c.stations);
        SourceAnalysisSettings s = Settings();
        c.edit(*record, s);
        EXPECT_EQ(FitSourceSpectra(*record, s, nullptr, 0), c.accepted) << c.name;
        EXPECT_EQ(s.summary.count, c.accepted) << c.name;
        QZ_MultiVarObj table;
        // With a table and kind 0 the result counts rows, so three statistics rows are added, but
        // only if a trace was accepted: 2 traces give 5, none gives 0. Kind 1, or no table, gives
        // the plain count.
        EXPECT_EQ(FitSourceSpectra(*record, s, &table, 0), c.accepted ? c.accepted + 3 : 0) << c.name;
        EXPECT_EQ(FitSourceSpectra(*record, s, &table, 1), c.accepted) << c.name;
    }
}

TEST(FitSourceSpectra, DistanceExtremesCoverTracesSkippedLater) {
    auto record = MakeRecord(kThree);
    SourceAnalysisSettings s = Settings();
    s.options.snMinimum = 1e9f; // every trace fails after the distance is counted
    EXPECT_EQ(FitSourceSpectra(*record, s, nullptr, 0), 0);
    // These extremes use the station distances 10 and 30 km, not the hypocentral 11.18 and 30.41
    // km shown in column 9 of the results.
    EXPECT_EQ(s.summary.distance.low, 10.0f);
    EXPECT_EQ(s.summary.distance.high, 30.0f);
    // The start values are left in place, with low above high, when no trace is accepted.
    EXPECT_EQ(s.summary.Mw.low, 1e25f);
    EXPECT_EQ(s.summary.Mw.high, -1e25f);
}

// Column 4 shows the fall-off and columns 5 and 6 Q0 and alfa. A column holds the fitted value
// only in the mode that fits it, mode 3 for the first and mode 4 for the others; otherwise it
// repeats the option.
TEST(FitSourceSpectra, ModesShowFittedOrOptionN) {
    for (int mode : {2, 3, 4}) {
        auto record = MakeRecord(kThree);
        SourceAnalysisSettings s = Settings();
        s.options.fitMode = mode;
        s.options.Qp0 = 2000;
        s.options.alfa = 0.3f;
        QZ_MultiVarObj table;
        ASSERT_EQ(FitSourceSpectra(*record, s, &table, 0), 6) << mode;
        double** d = table.GetData();
        if (mode == 3)
            EXPECT_NE(d[4][0], 2.0);
        else
            EXPECT_EQ(d[4][0], 2.0) << mode;
        if (mode == 4) {
            EXPECT_NE(d[5][0], 2000.0);
        } else {
            EXPECT_EQ(d[5][0], 2000.0) << mode;
            EXPECT_FLOAT_EQ(d[6][0], 0.3f) << mode;
        }
    }
}

// Mean, median and sample standard deviation (numpy mean, median, std with ddof=1).
void ExpectStatisticsRows(double** d, int c, int n) {
    // Rows 0 to n - 1 are data, followed by mean, median and deviation in rows n, n + 1 and n + 2.
    // Sorting works on a copy, so the table keeps its row order. n must be at least 2, since the
    // deviation divides by n - 1.
    std::vector<double> v(d[c], d[c] + n);
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= n;
    double ss = 0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    std::sort(v.begin(), v.end());
    const double median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    EXPECT_NEAR(d[c][n], mean, 1e-9 * std::max(1.0, std::fabs(mean))) << c;
    EXPECT_NEAR(d[c][n + 1], median, 1e-9 * std::max(1.0, std::fabs(median))) << c;
    EXPECT_NEAR(d[c][n + 2], std::sqrt(ss / (n - 1)), 1e-9 * std::max(1.0, std::sqrt(ss))) << c;
}

TEST(FitSourceSpectra, ResultsTableStatisticsRows) {
    const std::vector<StationSpec> four = {{10, "BHZ", 4}, {20, "BHZ", 5}, {30, "BHN", 6}, {40, "BHZ", 4.5f}};
    for (int statistics : {0, 1}) {
        auto record = MakeRecord(four);
        SourceAnalysisSettings s = Settings();
        s.options.statistics = statistics;
        QZ_MultiVarObj table;
        ASSERT_EQ(FitSourceSpectra(*record, s, &table, 0), 7);
        double** d = table.GetData();
        const int n = 4;
        // Columns 0 and 12 hold a trace index and a component code, so their statistics rows carry
        // the marker n + 1 = 5 instead of a mean. Columns 4 to 6 are options in this fit mode and
        // are not checked here.
        for (int c : {1, 2, 3, 7, 8, 9, 10, 11, 13, 14, 15})
            ExpectStatisticsRows(d, c, n);
        for (int r = n; r < n + 3; ++r) {
            EXPECT_EQ(d[0][r], n + 1);
            EXPECT_EQ(d[12][r], n + 1);
        }
        EXPECT_EQ(d[12][2], 1); // N
        EXPECT_NEAR(d[15][0], d[13][0] - d[14][0], 1e-12);
        // Setting 0 puts the mean into the summary, setting 1 the median with the true minimum and
        // maximum as its range. The summary holds floats, so table values are narrowed before
        // comparison.
        if (statistics == 0) {
            EXPECT_FLOAT_EQ(s.summary.fc.value, static_cast<float>(d[3][n]));
            EXPECT_FLOAT_EQ(s.summary.distance.value, static_cast<float>(d[9][n]));
            EXPECT_LT(s.summary.fc.low, s.summary.fc.value);
        } else {
            EXPECT_FLOAT_EQ(s.summary.fc.value, static_cast<float>(d[3][n + 1]));
            EXPECT_FLOAT_EQ(s.summary.fc.low, static_cast<float>(*std::min_element(d[3], d[3] + n)));
            EXPECT_FLOAT_EQ(s.summary.fc.high, static_cast<float>(*std::max_element(d[3], d[3] + n)));
        }
        QZ_Var1D* v = table.GetVars();
        EXPECT_EQ(table.columnsInUse, 16);
        EXPECT_STREQ(v[15].GetName(), "siteR");
        EXPECT_EQ(v[0].plotFlags, 2);
        EXPECT_EQ(v[1].plotFlags, 1);
        EXPECT_EQ(v[0].filterActive, 1);
        EXPECT_EQ(v[9].tag, 1);
        EXPECT_EQ(table.titleCount, 5);
        // rfind with start position 0 tests for a prefix: it returns 0 only if the title begins
        // with this text.
        EXPECT_EQ(table.titles[1].rfind("Option: Qp0=", 0), 0u);
    }
}

TEST(FitSourceSpectra, TwoTracesRepeatTheFirstRow) {
    auto record = MakeRecord({{10, "BHZ", 4}, {20, "BHZ", 5}});
    SourceAnalysisSettings s = Settings();
    QZ_MultiVarObj table;
    ASSERT_EQ(FitSourceSpectra(*record, s, &table, 0), 5);
    double** d = table.GetData();
    for (int c = 1; c <= 15; ++c) {
        if (c == 12)
            continue;
        // Two traces are too few for statistics, so rows 2 to 4 repeat row 0. Column 9 shows 11.18
        // km there, where a mean would give 15.90.
        for (int r = 2; r < 5; ++r)
            EXPECT_EQ(d[c][r], d[c][0]) << c;
    }
}

TEST(FitSourceSpectra, SpectraTable) {
    auto record = MakeRecord(kThree);
    SourceAnalysisSettings s = Settings();
    s.componentChoice = 2;
    QZ_MultiVarObj table;
    ASSERT_EQ(FitSourceSpectra(*record, s, &table, 1), 3);
    EXPECT_EQ(table.columnsInUse, 10);
    QZ_Var1D* v = table.GetVars();
    EXPECT_STREQ(v[1].GetName(), "PSD");
    EXPECT_STREQ(v[2].GetName(), "PSD~");
    EXPECT_STREQ(v[7].GetName(), "<A(f)>|<R>");
    EXPECT_STREQ(v[9].GetName(), "<S(f)>");
    EXPECT_EQ(v[7].plotSize, 50);
    // The title follows the component choice alone: every trace in this record is vertical.
    EXPECT_EQ(table.titles[1], "N-components, ");
    double** d = table.GetData();
    // The first frequency is 0.5 / (1000 x 0.01 s) = 0.05 Hz. With a corner near 4 Hz the source
    // shape there is about 0.9998, which is why column 9 is expected within 1e-3 of 1.
    EXPECT_NEAR(d[0][0], 0.5 / (1000 * kDelta), 1e-6);
    // Observed and modelled spectra meet near the fitted level at low frequency.
    EXPECT_NEAR(std::log10(d[1][20]), std::log10(d[2][20]), 0.3);
    EXPECT_NEAR(d[9][0], 1.0, 1e-3); // the source shape far below fc
}

// ---- Sweeps ----

TEST(SweepRuptureVelocity, RowsEqualDirectFits) {
    auto record = MakeRecord(kThree);
    SourceAnalysisSettings s = Settings();
    QZ_MultiVarObj table;
    ASSERT_EQ(SweepRuptureVelocity(*record, s, table), 21);
    // The sweep works through the caller's settings, so the ratio must be put back afterwards.
    EXPECT_EQ(s.options.VrVs, 0.9f);
    double** d = table.GetData();
    // First, inner and last row: ratios 0.5, 0.85 and 1.5. Each direct run starts from new
    // settings, so no summary carries over from the sweep.
    for (int i : {0, 7, 20}) {
        SourceAnalysisSettings direct = Settings();
        direct.options.VrVs = 0.5f + 0.05f * i;
        FitSourceSpectra(*record, direct, nullptr, 0);
        EXPECT_FLOAT_EQ(d[0][i], direct.options.VrVs);
        EXPECT_FLOAT_EQ(d[1][i], direct.summary.diameter.value);
        EXPECT_FLOAT_EQ(d[3][i], direct.summary.diameter.high);
        EXPECT_FLOAT_EQ(d[5][i], direct.summary.stressDrop.low);
    }
    EXPECT_LT(d[1][0], d[1][20]); // the radius coefficient grows with the rupture velocity
}

TEST(SweepRuptureVelocity, NoSuitableTraceLeavesStartValues) {
    auto record = MakeRecord({{10, "HHZ", 4}});
    SourceAnalysisSettings s = Settings();
    QZ_MultiVarObj table;
    ASSERT_EQ(SweepRuptureVelocity(*record, s, table), 21);
    double** d = table.GetData();
    // All 21 ratios are still written when nothing can be fitted. The values stay 0 and the ranges
    // keep their start values, low at 1e25 and high at -1e25.
    for (int i = 0; i < 21; ++i) {
        EXPECT_FLOAT_EQ(d[0][i], 0.5f + 0.05f * i);
        EXPECT_EQ(d[1][i], 0.0);
        EXPECT_EQ(d[2][i], 1e25f);
        EXPECT_EQ(d[3][i], -1e25f);
        EXPECT_EQ(d[6][i], -1e25f);
    }
}

TEST(SearchAttenuationGrid, NoSuitableTrace) {
    auto record = MakeRecord({{10, "HHZ", 4}});
    SourceAnalysisSettings s = Settings();
    QZ_MultiVarObj table;
    ASSERT_EQ(SearchAttenuationGrid(*record, s, table, 0), 1);
    EXPECT_EQ(table.columnsInUse, 20);
    double** d = table.GetData();
    // The grid has 21 rows for alfa, 0.2 to 1.2 in steps of 0.05, and 19 columns for Q0, 300 to
    // 1200 in steps of 50. Column 0 holds alfa, so Q0 number k sits in column k + 1. A cell
    // without a fit is 0.
    for (int k = 1; k <= 19; ++k)
        for (int j = 0; j < 21; ++j)
            ASSERT_EQ(d[k][j], 0.0);
    EXPECT_DOUBLE_EQ(d[0][20], 1.2);
    EXPECT_DOUBLE_EQ(table.GetColumnAxisValues()[18], 1200.0);
    // With no fitted cell the search reports its starting minimum of 1e10 and the first cell, Q0 =
    // 300 and alfa = 0.20.
    EXPECT_EQ(table.titles[2], " Minimum SEspc=10000000000.0000, Q0=300.00, Alfa=0.20\n");
}

} // namespace

namespace {

// A noise-free record whose spectra are the model with Q0 = 600 and alfa = 0.6: zero-phase pulses
// built from the modelled amplitudes, centred one second after the P arrival.
std::unique_ptr<QZ_WaveData> MakeAttenuatedRecord(const SourceAnalysisSettings& base) {
    // MakeRecord supplies stations and headers; its samples are all replaced below. The long
    // distances make attenuation strong enough to leave its mark on the spectra.
    auto record = MakeRecord({{150, "BHZ", 5}, {200, "BHZ", 5}, {250, "BHZ", 5}}, "m", 0.0f);
    SourceSpectrumOptions o = base.options;
    o.Qp0 = 600;
    o.alfa = 0.6f;
    // The frequency step is 1 / 30 Hz, one cycle per record length, so each cosine completes whole
    // periods. The highest term, k = 1499, is 49.97 Hz, just under the Nyquist frequency of 50 Hz.
    const double df = 1.0 / (kSamples * kDelta);
    for (int t = 0; t < 3; ++t) {
        QZ_WaveTrace* trace = record->GetTrace(t);
        const double R = 1000.0 * std::hypot(trace->GetStation()->distance, 5.0);
        std::vector<double> amplitude(kSamples / 2);
        for (int k = 1; k < kSamples / 2; ++k) {
            float att = 0, shape = 0;
            amplitude[k] = SourceModelAmplitude(*record, o, 2.0f, 5.0f, 2.0f, static_cast<float>(R),
                                                static_cast<float>(k * df), att, shape, trace);
        }
        float* x = trace->GetSamples();
        for (int i = 0; i < kSamples; ++i) {
            // All cosines peak together at tt = 0, which is 11 s, inside the P window of 9.5 to 15
            // s. The factor 1e6 below scales the level only and leaves the spectral shape, and so
            // the best Q, unchanged.
            const double tt = i * kDelta - (kT1 + 1.0);
            double sum = 0;
            for (int k = 1; k < kSamples / 2; ++k)
                sum += amplitude[k] * std::cos(2 * kPi * k * df * tt);
            // A faint floor keeps the noise window from being silent.
            x[i] = static_cast<float>(sum * 1e6) + 1e-6f * Noise(i, t);
        }
    }
    return record;
}

TEST(SearchAttenuationGrid, BestCellAtTheQOfTheRecord) {
    SourceAnalysisSettings s = Settings();
    // The stations lie at up to 250 km, beyond the 100 km limit of the baseline settings.
    s.options.maxDistance = 400;
    s.options.fmin = 0.5f;
    s.options.fmax = 45.0f;
    s.options.Vg = 3.5f;
    s.options.spectrumKind = 1;
    s.options.fitMode = 3;
    s.options.taper = 0.1f;
    auto record = MakeAttenuatedRecord(s);
    QZ_MultiVarObj table;
    ASSERT_EQ(SearchAttenuationGrid(*record, s, table, 0, 4), 1);
    // The search must return the settings with their own Q0 and alfa; the direct fits further down
    // copy s and rely on that for everything but these two.
    EXPECT_EQ(s.options.Qp0, 1e7f);
    EXPECT_EQ(s.options.alfa, 0.0f);
    double** d = table.GetData();
    int bestJ = -1, bestK = -1;
    double best = 1e300;
    // A 0 marks a cell without a usable fit and must not win as the smallest error, hence the test
    // for > 0.
    for (int j = 0; j < 21; ++j)
        for (int k = 0; k < 19; ++k)
            if (d[k + 1][j] > 0 && d[k + 1][j] < best) {
                best = d[k + 1][j];
                bestJ = j;
                bestK = k;
            }
    // Q0 = 600 is column 6, alfa = 0.6 row 8.
    // Q0 and alfa trade off along a valley of equal Q in the fit band, and the FFT estimator's
    // slightly flattened fall-off moves the minimum along it: the best cell has the record's Q(f)
    // at 10 Hz, 600 x 10^0.6, within 10 %.
    ASSERT_GE(bestK, 0);
    // The target is 600 x 10^0.6, about 2389. A neighbour along the valley such as Q0 = 750 with
    // alfa = 0.5 gives 2372 and passes, though it is three columns and two rows away.
    const double qBest = (300.0 + 50.0 * bestK) * std::pow(10.0, 0.2 + 0.05 * bestJ);
    EXPECT_NEAR(qBest / (600.0 * std::pow(10.0, 0.6)), 1.0, 0.1) << bestK << " " << bestJ;
    EXPECT_NE(table.titles[2].find("Minimum SEamp="), std::string::npos);
    // Cells fitted side by side equal direct fits.
    for (auto [j, k] : {std::pair{0, 0}, std::pair{8, 6}, std::pair{20, 18}}) {
        SourceAnalysisSettings direct = s;
        direct.options.alfa = 0.2f + 0.05f * j;
        direct.options.Qp0 = 300.0f + 50.0f * k;
        QZ_MultiVarObj work;
        // Taking off the three statistics rows leaves the number of accepted traces. The grid
        // fills a cell only from three traces upward; otherwise it must hold 0.
        if (FitSourceSpectra(*record, direct, &work, 0) - 3 > 2)
            EXPECT_FLOAT_EQ(d[k + 1][j], direct.summary.se.value) << j << " " << k;
        else
            EXPECT_EQ(d[k + 1][j], 0.0) << j << " " << k;
    }
    EXPECT_STREQ(table.GetVars()[1].GetName(), "SPC(se)|Q0=300");
}

// ---- Station spectra ----

TEST(BuildStationSpectra, ComponentsAndStations) {
    struct Case {
        const char* name;
        int choice;
        int ar;
        bool clearFirst;
        int columns;
        int rows;
        const char* title;
        std::vector<double> axis;
    } cases[] = {
        {"Z and U of one station", 3, 1, false, 3, 1000, "Z-components, ", {10, 10, 30}},
        {"every component", 0, 1, false, 4, 1000, "Z-components, ", {10, 10, 20, 30}},
        {"unused station", 3, 1, true, 1, 1000, "Z-components, ", {30}},
        {"north only", 2, 1, false, 1, 1000, "N-components, ", {20}},
        {"no matching trace", 1, 1, false, 0, 1000, "No matching components, ", {}},
        {"FFT of 1000 samples", 3, 0, false, 3, 128, "Z-components, ", {10, 10, 30}},
    };
    for (const Case& c : cases) {
        // The two 10 km traces share station 0, so unmarking that station removes both and leaves
        // only the 30 km column.
        auto record = MakeRecord({{10, "BHZ", 4}, {10, "BHU", 4}, {20, "BHN", 5}, {30, "BHZ", 6}});
        if (c.clearFirst)
            record->GetStation(0)->marked = 0;
        // The displayed span, samples 900 to 1899 or 9 to 19 s, is what gets analysed. It contains
        // the pulses, which start at sample 1000.
        record->GetDisplay()->firstSample = 900;
        record->GetDisplay()->sampleCount = 1000;
        SourceAnalysisSettings s = Settings();
        s.componentChoice = c.choice;
        s.spectrum.psdByAr = c.ar;
        QZ_MultiVarObj table;
        // The call succeeds even if no trace matches: the table then has its frequency column
        // alone and a title that says so.
        ASSERT_EQ(BuildStationSpectra(*record, s, table), 1) << c.name;
        EXPECT_EQ(table.columnsInUse, c.columns + 1) << c.name;
        EXPECT_EQ(table.GetVars()[0].count, c.rows) << c.name;
        EXPECT_EQ(table.titles[1], c.title) << c.name;
        if (c.columns > 0) {
            for (int k = 0; k < c.columns; ++k)
                EXPECT_EQ(table.GetColumnAxisValues()[k], c.axis[k]) << c.name;
            const std::string first = "PSD(" + std::to_string(static_cast<int>(c.axis[0])) + "), m s";
            EXPECT_EQ(table.GetVars()[1].GetName(), first) << c.name;
            // Both estimators end at the Nyquist frequency, 1 / (2 x 0.01 s) = 50 Hz, whether the
            // table has 1000 rows or 128.
            EXPECT_NEAR(table.GetData()[0][c.rows - 1], 50.0, 1e-5) << c.name;
        }
    }
}

} // namespace
