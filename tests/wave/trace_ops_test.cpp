/*
 * Checks the operations that change a trace in place, singly or across a record: Butterworth
 * filtering, differentiation, integration, automatic gain, envelope and correlation, plus the
 * typical range that is only read. Most tests build samples from a formula, run one operation and
 * compare with scipy or numpy numbers, with a value worked out by hand, or with a second route
 * through the same module. Filters and derivatives depend on the sample interval, so it is set
 * before they run. Because the operations overwrite their input, tests that need the raw samples
 * afterwards build the record again.
 */
#include "wave/trace_ops.h"

#include "core/math_constants.h"
#include "wave/sac_header.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Writes from sample 0 on without a bounds check, so the trace must hold at least as many samples
// as the list. The values are rounded to float here, which sets a floor for the tolerances below.
void Fill(QZ_WaveTrace& t, const std::vector<double>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        t.GetSamples()[i] = static_cast<float>(v[i]);
}

std::vector<double> Sine(int n, double f, double dt) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = std::sin(2.0 * kPi * f * i * dt);
    return v;
}

// The record of the filter tests (tests/tools/proc_reference.py, record_traces): 300 samples at 0.01 s.
void MakeFilterRecord(QZ_WaveData& d) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(d.CreateTraces(2, 300), 1);
    for (int i = 0; i < 300; ++i) {
        const double t = i * 0.01;
        double a = std::sin(2 * kPi * 1.5 * t) + 0.5 * std::sin(2 * kPi * 20.0 * t);
        // A single spike on top of the two sines excites all frequencies, so the samples from 50
        // on show the impulse response of the filter.
        if (i == 50)
            a += 1.0;
        d.GetTrace(0)->GetSamples()[i] = static_cast<float>(a);
        d.GetTrace(1)->GetSamples()[i] = static_cast<float>(((i * 37) % 17 - 8) / 8.0);
    }
    // The filters turn hertz into a fraction of the sampling rate with this interval; 5 Hz at 0.01
    // s is 0.05.
    for (auto& t : *d.GetTraceList())
        t->SetSampleInterval(0.01);
}

float MakeFilterRecordSample(int i) {
    QZ_WaveData d;
    MakeFilterRecord(d);
    return d.GetTrace(0)->GetSample(i);
}

// Chosen to cover the start-up of the filter (0 to 2), the spike and the sample after it (50, 51),
// the settled part, and the last sample.
const int kFilterIndices[] = {0, 1, 2, 10, 50, 51, 60, 100, 150, 200, 299};

// The expected values are indexed by trace and then by position in kFilterIndices, so a change to
// that list needs new reference numbers.
struct FilterCase {
    const char* name;
    int kind; // 0 low-pass 5 Hz, 1 band-pass 2..8 Hz, 2 high-pass 10 Hz
    double expected[2][11];
};

// scipy.signal.butter(4, ..., fs=100, output="sos") and sosfilt on the same float samples.
const FilterCase kFilterCases[] = {
    {"LowPass5",
     0,
     {{0, 0.000237310147, 0.00190453674, 0.21206063, -0.703477254, -0.76418635, -0.870079206, 0.709672973,
       0.705745436, -0.70842097, 0.771532837},
      {-0.000416599204, -0.00325182281, -0.0123795455, -0.158920476, 0.00747418267, 0.0296842141,
       -0.0363285683, -0.0151422888, -0.0375272662, -0.0552176926, -0.0503033671}}},
    {"BandPass2to8",
     1,
     {{0, 0.000459332078, 0.00350898417, 0.0825235536, 0.215336311, 0.201577347, -0.145774684, 0.199400406,
       -0.0440512736, -0.172026402, 0.168072214},
      {-0.000806359865, -0.00598273851, -0.021162868, 0.145868956, 0.0979670762, 0.0540203381, -0.00548730124,
       0.118736551, 0.128820738, 0.122912128, 0.0526519263}}},
    {"HighPass10",
     2,
     {{0, 0.246565284, -0.193703674, 0.468791592, 0.899135784, -0.392391578, 0.424853274, 0.46686347,
       0.46711549, 0.466538704, -0.025144987},
      {-0.432846645, 0.435221671, 0.409690614, 0.0569824534, 0.0288672938, -1.12856764, 0.414876924,
       0.379810486, 0.631758778, 0.344654331, 0.0426755345}}},
};

class RecordFilter : public ::testing::TestWithParam<FilterCase> {};

// Each section's output is stored as a float: 2e-5 absolute on values of order 1.
TEST_P(RecordFilter, MatchesScipyOnTheSameDesign) {
    const FilterCase& c = GetParam();
    QZ_WaveData d;
    MakeFilterRecord(d);
    if (c.kind == 0)
        LowPassAll(d, 5.0f);
    else if (c.kind == 1)
        BandPassAll(d, 2.0f, 8.0f);
    else
        HighPassAll(d, 10.0f);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 11; ++j)
            EXPECT_NEAR(d.GetTrace(k)->GetSample(kFilterIndices[j]), c.expected[k][j], 2e-5)
                << c.name << " trace " << k << " sample " << kFilterIndices[j];
    // Filtering a whole record does not count as a modification of it.
    EXPECT_EQ(d.GetModCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(TraceOps, RecordFilter, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceOps, TraceBandPassIsTheRecordBandPass) {
    QZ_WaveData d;
    MakeFilterRecord(d);
    // The single-trace call must reach the same reference as the record-wide one, here the
    // band-pass row for trace 0.
    BandPass(*d.GetTrace(0), 2.0f, 8.0f);
    for (int j = 0; j < 11; ++j)
        EXPECT_NEAR(d.GetTrace(0)->GetSample(kFilterIndices[j]), kFilterCases[1].expected[0][j], 2e-5);
}

TEST(TraceOps, BandPassBeforeAndAfterSKeepTheOtherSide) {
    QZ_WaveData before, after, whole;
    MakeFilterRecord(before);
    MakeFilterRecord(after);
    MakeFilterRecord(whole);
    // Trace 0 gets a pick in the middle and trace 1 one at the limit where the split filters do
    // nothing, so both paths run in one pass.
    for (QZ_WaveData* d : {&before, &after}) {
        d->GetTrace(0)->GetHeader().PICKUP_S = 120;
        d->GetTrace(1)->GetHeader().PICKUP_S = 9; // not above 9: untouched
    }
    BandPassBeforeS(before, 2.0f, 8.0f);
    BandPassAfterS(after, 2.0f, 8.0f);
    BandPassAll(whole, 2.0f, 8.0f);
    QZ_WaveData raw;
    MakeFilterRecord(raw);
    for (int i = 0; i < 300; ++i) {
        // A recursive filter run forwards uses only past samples, so filtering up to the pick
        // gives the same first 120 values as filtering the whole trace. That is why the fully
        // filtered record can serve as the reference here.
        if (i < 120) {
            EXPECT_FLOAT_EQ(before.GetTrace(0)->GetSample(i), whole.GetTrace(0)->GetSample(i));
            EXPECT_FLOAT_EQ(after.GetTrace(0)->GetSample(i), raw.GetTrace(0)->GetSample(i));
        } else {
            EXPECT_FLOAT_EQ(before.GetTrace(0)->GetSample(i), raw.GetTrace(0)->GetSample(i));
        }
        EXPECT_FLOAT_EQ(before.GetTrace(1)->GetSample(i), raw.GetTrace(1)->GetSample(i));
        EXPECT_FLOAT_EQ(after.GetTrace(1)->GetSample(i), raw.GetTrace(1)->GetSample(i));
    }
    // After the pick the filter starts afresh on the samples from the pick on (the record designs from
    // the interval as a float, the trace from the double: 1e-6).
    QZ_WaveTrace tail(180);
    for (int i = 0; i < 180; ++i)
        tail.GetSamples()[i] = raw.GetTrace(0)->GetSample(120 + i);
    tail.SetSampleInterval(0.01);
    BandPass(tail, 2.0f, 8.0f);
    for (int i = 0; i < 180; i += 17)
        EXPECT_NEAR(after.GetTrace(0)->GetSample(120 + i), tail.GetSample(i), 1e-6);
}

TEST(TraceOps, DifferentiateRampIsTheSlope) {
    QZ_WaveTrace t(40);
    for (int i = 0; i < 40; ++i)
        t.GetSamples()[i] = static_cast<float>(i);
    t.SetSampleInterval(0.5);
    // The ramp rises by 1 every 0.5 s, so its slope is 2. The rule is exact on a straight line,
    // and the end samples, which take the nearest inner value, agree as well.
    Differentiate(t);
    for (int i = 0; i < 40; ++i)
        EXPECT_FLOAT_EQ(t.GetSample(i), 2.0f) << i;
}

// w cos(w t) from numpy for sin(2 pi 2 t) at dt 0.01; the five-point rule is off by (w dt)^4 / 30
// (1e-4 here) and the float samples by a few 1e-5: 2e-3.
TEST(TraceOps, DifferentiateSineAgainstTheCosine) {
    QZ_WaveTrace t(200);
    Fill(t, Sine(200, 2.0, 0.01));
    t.SetSampleInterval(0.01);
    Differentiate(t);
    const int idx[] = {2, 3, 25, 50, 100, 137, 197};
    // At sample 25 the phase is 2 pi x 2 x 0.25 = pi, so the slope is -4 pi = -12.566; at sample
    // 50 it is back to +12.566.
    const double expected[] = {12.171575,  11.6839159,   -12.5663706, 12.5663706,
                               12.5663706, -0.789048939, 11.6839159};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(t.GetSample(idx[k]), expected[k], 2e-3) << idx[k];
    // The rule needs two neighbours on each side, so samples 0 and 1 copy sample 2, and 198 and
    // 199 copy 197.
    EXPECT_FLOAT_EQ(t.GetSample(0), t.GetSample(2));
    EXPECT_FLOAT_EQ(t.GetSample(1), t.GetSample(2));
    EXPECT_FLOAT_EQ(t.GetSample(199), t.GetSample(197));
    EXPECT_FLOAT_EQ(t.GetSample(198), t.GetSample(197));
    // The stored range has to follow the new samples: the sine had a maximum near 1, its
    // derivative has one near 4 pi.
    EXPECT_NEAR(t.GetRangeMax(), 12.566, 0.01);
}

TEST(TraceOps, DifferentiateLeavesShortTracesAlone) {
    // Four samples cannot hold one five-point stencil, so the trace must come back as it was.
    QZ_WaveTrace t(4);
    Fill(t, {1, 5, 2, 7});
    Differentiate(t);
    EXPECT_FLOAT_EQ(t.GetSample(1), 5.0f);
    EXPECT_FLOAT_EQ(t.GetSample(3), 7.0f);
}

// scipy.signal.lfilter of the integrator's recursion (single-precision coefficients) on the same sine.
// The state is kept in double here: 1e-6 absolute on values of order 0.1.
TEST(TraceOps, IntegrateSineAgainstTheRecursion) {
    QZ_WaveTrace t(400);
    Fill(t, Sine(400, 2.0, 0.01));
    t.SetSampleInterval(0.01);
    t.GetSamples()[0] = 3.0f; // whatever the first two were, they become 0
    t.GetSamples()[1] = -2.0f;
    QZ_WaveTrace ref(400);
    Fill(ref, Sine(400, 2.0, 0.01));
    ref.SetSampleInterval(0.01);
    // The reference trace checks the numbers; the other one, with odd values in its first two
    // places, checks that those are overwritten with 0.
    Integrate(ref);
    const int idx[] = {2, 3, 10, 50, 100, 200, 333, 399};
    const double expected[] = {0.0012426638, 0.00369694584, 0.0484421712,  -0.0353155387,
                               -0.068576242, -0.129112123,  -0.0764446166, -0.226657609};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(ref.GetSample(idx[k]), expected[k], 1e-6) << idx[k];
    EXPECT_EQ(ref.GetSample(0), 0.0f);
    EXPECT_EQ(ref.GetSample(1), 0.0f);
    Integrate(t);
    EXPECT_EQ(t.GetSample(0), 0.0f);
    EXPECT_EQ(t.GetSample(1), 0.0f);
}

// The factor is the value GetDescale must return afterwards. It leaves 1 only where the new label
// is not the plain unit per second or times second.
struct UnitCase {
    const char* unit;
    bool differentiate;
    const char* expected;
    double descale;
};

// One mm/s per second is 0.1 Gal or 100 mGal, hence the factor 100, and 0.01 on the way back. A
// unit without a known partner gets " /s" or " *s" appended, and "counts /s" is cut to seven
// characters, which leaves the trailing blank.
const UnitCase kUnitCases[] = {
    {"cm/s", true, "Gal", 1.0},  {"mm/s", true, "mGal", 100.0},    {"cm", true, "cm/s", 1.0},
    {"mm", true, "mm/s", 1.0},   {"um", true, "um/s", 1.0},        {"m", true, "m/s", 1.0},
    {"V", true, "V /s", 1.0},    {"counts", true, "counts ", 1.0}, {"mGal", false, "mm/s", 0.01},
    {"Gal", false, "cm/s", 1.0}, {"cm/s", false, "cm", 1.0},       {"mm/s", false, "mm", 1.0},
    {"um/s", false, "um", 1.0},  {"m/s", false, "m", 1.0},         {"V", false, "V *s", 1.0},
};

class UnitRelabel : public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitRelabel, WithSacHeader) {
    const UnitCase& c = GetParam();
    QZ_WaveTrace t(50);
    t.SetSacHeader(InitSacHeader(0.01f, 50, 0.0f));
    // Differentiating raises this code by one and integrating lowers it by one, whatever the unit
    // text says.
    t.GetSacHeader()->idep = 6;
    SetHeaderText(t.GetHeader().UNIT, c.unit);
    if (c.differentiate)
        Differentiate(t);
    else
        Integrate(t);
    EXPECT_EQ(HeaderText(t.GetHeader().UNIT), c.expected);
    EXPECT_DOUBLE_EQ(t.GetDescale(), c.descale);
    EXPECT_EQ(t.GetSacHeader()->idep, c.differentiate ? 7 : 5);
}

// Without a SAC header the label and the factor both stay, although the samples are still changed.
TEST_P(UnitRelabel, WithoutSacHeaderTheUnitStays) {
    const UnitCase& c = GetParam();
    QZ_WaveTrace t(50);
    SetHeaderText(t.GetHeader().UNIT, c.unit);
    if (c.differentiate)
        Differentiate(t);
    else
        Integrate(t);
    EXPECT_EQ(HeaderText(t.GetHeader().UNIT), c.unit);
    EXPECT_DOUBLE_EQ(t.GetDescale(), 1.0);
}

std::string UnitCaseName(const ::testing::TestParamInfo<UnitCase>& info) {
    std::string name = info.param.differentiate ? "Diff_" : "Int_";
    // Test names may hold only letters, digits and underscores, so "cm/s" becomes cm_s; the prefix
    // keeps its two rows apart. The cast matters because isalnum is undefined for negative char
    // values.
    for (const char* p = info.param.unit; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(TraceOps, UnitRelabel, ::testing::ValuesIn(kUnitCases), UnitCaseName);

TEST(TraceOps, AutoGainOfOneSampleWindows) {
    // A width of 0 must act like 1: each sample is divided by its own magnitude, unless that gain
    // would exceed the cap.
    for (int w : {0, 1}) {
        QZ_WaveTrace t(6);
        Fill(t, {2.0, -0.5, 0.0, 4.0, -3.0, 1e-9});
        AutoGain(t, w);
        // cap = n / sum|x| = 6 / 9.5: every non-zero sample above 1 / cap becomes +-1.
        EXPECT_FLOAT_EQ(t.GetSample(0), 1.0f);
        EXPECT_FLOAT_EQ(t.GetSample(1), -0.5f * (6.0f / 9.5f));
        // A zero sample has no finite gain of its own; with the capped one it stays 0 and does not
        // become NaN.
        EXPECT_FLOAT_EQ(t.GetSample(2), 0.0f);
        EXPECT_FLOAT_EQ(t.GetSample(3), 1.0f);
        EXPECT_FLOAT_EQ(t.GetSample(4), -1.0f);
        EXPECT_NEAR(t.GetSample(5), 1e-9 * 6.0 / 9.5, 1e-15);
    }
}

TEST(TraceOps, AutoGainLevelsAConstantAndSparesShortTraces) {
    QZ_WaveTrace t(30);
    Fill(t, std::vector<double>(30, 0.25));
    // The mean magnitude is 0.25 everywhere, so the gain is 4 and equals the cap. The second trace
    // has fewer samples than the window and must stay as it is.
    AutoGain(t, 5);
    for (int i = 0; i < 30; ++i)
        EXPECT_FLOAT_EQ(t.GetSample(i), 1.0f) << i;
    QZ_WaveTrace s(4);
    Fill(s, {1, 2, 3, 4});
    AutoGain(s, 5);
    EXPECT_FLOAT_EQ(s.GetSample(3), 4.0f);
}

TEST(TraceOps, AutoGainEndsTakeTheNearestGain) {
    QZ_WaveTrace t(20);
    std::vector<double> v(20);
    for (int i = 0; i < 20; ++i)
        v[i] = 1.0 + i;
    Fill(t, v);
    // On a ramp the mean of the five samples around i is the middle one, i + 1, so an uncapped
    // sample comes out as exactly 1, as sample 12 does with 13 / 13.
    AutoGain(t, 4); // h = 2
    // Gain 1 / (local mean) = 1 / (i + 1), capped at 1 / (global mean) = 1 / 10.5; the ends take
    // g[2] (capped) and g[17] = 1 / 18.
    const float cap = 1.0f / 10.5f;
    EXPECT_FLOAT_EQ(t.GetSample(5), 6.0f * cap);
    EXPECT_FLOAT_EQ(t.GetSample(12), 1.0f);
    EXPECT_FLOAT_EQ(t.GetSample(0), 1.0f * cap);
    EXPECT_FLOAT_EQ(t.GetSample(1), 2.0f * cap);
    EXPECT_FLOAT_EQ(t.GetSample(18), 19.0f / 18.0f);
    EXPECT_FLOAT_EQ(t.GetSample(19), 20.0f / 18.0f);
}

TEST(TraceOps, EnvelopeNotesItself) {
    QZ_WaveTrace t(200);
    Fill(t, Sine(200, 5.0, 0.01));
    t.SetNote("raw");
    Envelope(t, 10, 3);
    EXPECT_EQ(HeaderText(t.GetHeader().NOTE), "raw, Envelope, spline(seg=10, ord=3)");
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(3, 100), 1);
    EXPECT_EQ(EnvelopeAll(d, 5, 2), 3);
    // The separator is added even when the note was empty, which gives the leading comma.
    EXPECT_EQ(HeaderText(d.GetTrace(2)->GetHeader().NOTE), ", Envelope, spline(seg=5, ord=2)");
}

TEST(TraceOps, EnvelopeNoteIsCut) {
    QZ_WaveTrace t(50);
    // 250 characters plus the appended text would pass 255, so the end of the addition is lost and
    // the old note survives.
    t.SetNote(std::string(250, 'x'));
    Envelope(t, 4, 2);
    EXPECT_EQ(HeaderText(t.GetHeader().NOTE).size(), 255u);
}

TEST(TraceOps, RecordButterworthFilter) {
    QZ_WaveData empty;
    QZ_ButterworthFilter f;
    EXPECT_FALSE(ApplyFilterAll(empty, &f));
    EXPECT_EQ(DesignBandFilter(empty, 2.0f, 8.0f), 0);

    QZ_WaveData d;
    MakeFilterRecord(d);
    EXPECT_GT(DesignBandFilter(d, 2.0f, 8.0f), 0);
    // The design works in cycles per sample: 2 x 0.01 and 8 x 0.01, with the third argument twice
    // the upper edge.
    EXPECT_NEAR(d.filter.designArgs[1], 0.02f, 1e-7);
    EXPECT_NEAR(d.filter.designArgs[2], 0.08f, 1e-7);
    EXPECT_NEAR(d.filter.designArgs[3], 0.16f, 1e-7);
    QZ_WaveData copy;
    MakeFilterRecord(copy);
    ApplyBandFilter(d);
    // The filter has already run over the other record. Equal results show that no state from that
    // run leaks into this one.
    ASSERT_TRUE(ApplyFilterAll(copy, &d.filter));
    for (int i = 0; i < 300; i += 13)
        EXPECT_FLOAT_EQ(copy.GetTrace(0)->GetSample(i), d.GetTrace(0)->GetSample(i));
    // Guards the comparison above, which would also pass if neither record had been filtered.
    EXPECT_NE(copy.GetTrace(0)->GetSample(100), MakeFilterRecordSample(100));
}

TEST(TraceOps, CorrelateTracesRefusesBadNumbers) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(3, 64), 1);
    // Trace numbers count from 1. The calls try a first number above the last, a reference of 4
    // among three traces, a first number of 0 and a last number of 4.
    EXPECT_FALSE(CorrelateTraces(d, 2, 1, 1, false));
    EXPECT_FALSE(CorrelateTraces(d, 1, 3, 4, false));
    EXPECT_FALSE(CorrelateTraces(d, 0, 2, 1, false));
    EXPECT_FALSE(CorrelateTraces(d, 1, 4, 1, false));
}

// Direct sums of x[j + k] g r[k] for the first lags (no wrap-around for j + n - 1 < 128).
TEST(TraceOps, CorrelateTracesWithTheReference) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(3, 100), 1);
    std::vector<std::vector<double>> x(3, std::vector<double>(100));
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 100; ++i)
            x[k][i] = std::sin(0.3 * i + k) + 0.1 * ((i * (k + 3)) % 7);
        Fill(*d.GetTrace(k), x[k]);
        d.GetTrace(k)->UpdateRange(false);
    }
    // Has to be read before the correlation, which overwrites trace 0, the reference, along with
    // the others. It depends on the range refreshed in the loop above.
    const double g = d.GetTrace(0)->GetDescale() / d.GetTrace(0)->GetRangeMax();
    ASSERT_TRUE(CorrelateTraces(d, 1, 3, 1, true));
    // The final argument asks for the old samples to be kept, so an undo state must exist now.
    ASSERT_NE(d.GetUndo(), nullptr);
    for (int m = 0; m < 3; ++m)
        for (int j = 0; j <= 20; j += 5) {
            double sum = 0.0;
            for (int k = 0; k + j < 100; ++k)
                sum += static_cast<float>(x[m][j + k]) * static_cast<float>(static_cast<float>(x[0][k]) * g);
            // The tolerance is relative for large sums but never drops below 1e-3, as a sum close
            // to zero would otherwise demand more than float samples can give.
            EXPECT_NEAR(d.GetTrace(m)->GetSample(j), sum, 1e-3 * std::max(1.0, std::fabs(sum)))
                << m << " " << j;
        }
}

TEST(TraceOps, TypicalRangeIsTheMedianOfTheLargest) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(20, 50), 1);
    for (int k = 0; k < 20; ++k) {
        std::vector<double> v(50, 0.0);
        // The two opposite peaks make the range of trace k exactly k + 1, and the median of 13 to
        // 20 is (16 + 17) / 2 = 16.5.
        v[10] = (k + 1) / 2.0;
        v[20] = -(k + 1) / 2.0;
        Fill(*d.GetTrace(k), v);
    }
    // Ranges 1 .. 20: the eight largest are 13 .. 20.
    EXPECT_FLOAT_EQ(TypicalRange(d, false), 16.5f);

    QZ_WaveData one;
    ASSERT_EQ(one.CreateTraces(1, 50), 1);
    std::vector<double> v(50, 0.0);
    v[7] = 3.0;
    Fill(*one.GetTrace(0), v);
    // With a single trace its own range, from 0 to 3, is the answer; a record without traces gives
    // 0 rather than a failure.
    EXPECT_FLOAT_EQ(TypicalRange(one, false), 3.0f);
    QZ_WaveData none;
    EXPECT_EQ(TypicalRange(none, false), 0.0f);
}

TEST(TraceOps, AutoGainAllReachesEveryTrace) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(2, 30), 1);
    for (auto& t : *d.GetTraceList())
        Fill(*t, std::vector<double>(30, 4.0));
    AutoGainAll(d, 3);
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(15), 1.0f);
}

} // namespace
