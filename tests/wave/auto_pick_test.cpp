/*
 * Builds synthetic waveform records whose onsets and polarities are known in advance, runs the
 * pickers, amplitude measures and spectrum routines over them, and compares the results with those
 * known values. Seeded noise makes a rebuilt record identical, so two runs can be compared value
 * by value. The pickers draw from the generator that KelmuSrand seeds, so tests that check its
 * position seed it just before the call. The last part gives records hand-set picks, exports them
 * to a temporary folder and compares the text with stored fixtures.
 */
#include "wave/auto_pick.h"

#include "core/crand.h"
#include "core/fft.h"
#include "core/math_constants.h"
#include "core/signal.h"
#include "wave/sac_header.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kDt = 0.001;
constexpr int kSamples = 3000;

// Onsets (samples) and first-motion polarities of the synthetic record.
const int kOnsets[] = {800, 1130, 1475, 1720, 2050, 2400, 950, 1600};
const int kPolarity[] = {+1, -1, +1, +1, -1, -1, +1, -1};
// Must not exceed the length of kOnsets and kPolarity, which are both indexed by trace number.
constexpr int kTraces = 8;

// Normally distributed noise that depends on the seed alone. It keeps its own state, so building a
// trace does not advance the KelmuRand sequence that the tests examine.
class Gauss {
public:
    explicit Gauss(unsigned seed) : state_(seed) {}
    double Next() {
        // The shift by one keeps u1 strictly between 0 and 1: a draw of 0 gives 1/4294967297 and
        // the largest draw, 4294967295, gives 4294967296/4294967297. A zero here would make the
        // logarithm infinite. u2 may be 0, which the cosine accepts.
        const double u1 = (Uniform() + 1.0) / 4294967297.0, u2 = Uniform() / 4294967296.0;
        // Box-Muller transform, using the cosine half only, so each value costs two uniform draws.
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    double Uniform() {
        // The unsigned product wraps modulo 2^64, which is the modulus of this linear congruential
        // generator.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // Returns the upper 32 bits, a whole number from 0 to 4294967295, because the low bits of
        // such a generator repeat with short periods.
        return static_cast<double>(state_ >> 32);
    }
    unsigned long long state_;
};

// Noise of 0.02 with a 40 Hz wavelet of amplitude 1 from the onset on, decaying over 0.3 s.
void MakeTrace(QZ_WaveTrace& t, int onset, int polarity, unsigned seed) {
    Gauss g(seed);
    float* x = t.GetSamples();
    for (int i = 0; i < t.GetSampleCount(); ++i) {
        double v = 0.02 * g.Next();
        if (i >= onset) {
            const double s = (i - onset) * kDt;
            // The sine is 0 at the onset sample itself, so the signal first shows one sample
            // later. At 1 ms a 40 Hz period is 25 samples, which puts the first peak about 6
            // samples after the onset with a height near 0.98.
            v += polarity * std::sin(2.0 * kPi * 40.0 * s) * std::exp(-s / 0.3);
        }
        x[i] = static_cast<float>(v);
    }
    t.SetSampleInterval(kDt);
    t.UpdateRange(false);
}

// A fatal assertion needs a void function and leaves only this helper, not the calling test. The
// seeds 1000 to 1007 give each trace its own noise, and the same record on every call.
void MakeRecord(QZ_WaveData& d) {
    ASSERT_EQ(d.CreateTraces(kTraces, kSamples), 1);
    for (int k = 0; k < kTraces; ++k)
        MakeTrace(*d.GetTrace(k), kOnsets[k], kPolarity[k], 1000u + k);
}

TEST(AutoPick, PicksKnownOnsetsWithTheirPolarity) {
    QZ_WaveData d;
    MakeRecord(d);
    KelmuSrand(5);
    const int last = AutoPick(d, 0, kSamples);
    EXPECT_EQ(d.GetModCount(), 1);
    // The return value is the pick of the last trace, so a nonzero result also says that no trace
    // failed.
    EXPECT_EQ(last, d.GetTrace(kTraces - 1)->GetPickP());
    for (int k = 0; k < kTraces; ++k) {
        const QZ_WaveTrace& t = *d.GetTrace(k);
        EXPECT_NEAR(t.GetPickP(), kOnsets[k], 4) << "trace " << k;
        EXPECT_EQ(t.GetPolarity(), kPolarity[k]) << "trace " << k;
        EXPECT_GT(t.GetSnRatio(), 1.0) << "trace " << k;
        // The first peak of the wavelet, of the onset's sign.
        EXPECT_GT(t.GetAmpPickup() * kPolarity[k], 0.6) << "trace " << k;
    }
}

// The parallel search gives each trace the dither a plain loop would, in trace order.
TEST(AutoPick, SameAsOneTraceAfterAnother) {
    QZ_WaveData a, b;
    MakeRecord(a);
    MakeRecord(b);
    KelmuSrand(99);
    AutoPick(a, 100, 2800);
    // One more draw after the run reveals the generator's position: the plain loop below must have
    // consumed equally many values to produce the same number next.
    const int nextA = KelmuRand();
    KelmuSrand(99);
    for (auto& t : *b.GetTraceList())
        PickArAic(*t, 100, 2800);
    EXPECT_EQ(KelmuRand(), nextA);
    for (int k = 0; k < kTraces; ++k) {
        const TraceHeader& ha = a.GetTrace(k)->GetHeader();
        const TraceHeader& hb = b.GetTrace(k)->GetHeader();
        EXPECT_EQ(ha.PICKUP, hb.PICKUP) << k;
        EXPECT_FLOAT_EQ(ha.NSRATIO, hb.NSRATIO) << k; // the record stores it through a float
        EXPECT_EQ(ha.AMPPICKUP, hb.AMPPICKUP) << k;
        EXPECT_EQ(ha.P_POLARITY, hb.P_POLARITY) << k;
    }
}

TEST(AutoPick, StopsAtTheFirstTraceWithoutAnOnset) {
    QZ_WaveData d;
    MakeRecord(d);
    ASSERT_TRUE(d.GetTrace(2)->Resize(100)); // too short for the coarse search
    // The marker 7 tells a trace that was never touched from one whose pick was reset to 0.
    for (auto& t : *d.GetTraceList())
        t->GetHeader().PICKUP = 7;
    EXPECT_EQ(AutoPick(d, 0, kSamples), 0);
    EXPECT_NEAR(d.GetTrace(0)->GetPickP(), kOnsets[0], 4);
    EXPECT_NEAR(d.GetTrace(1)->GetPickP(), kOnsets[1], 4);
    for (int k = 2; k < kTraces; ++k)
        EXPECT_EQ(d.GetTrace(k)->GetPickP(), 7) << k;
    // A run that fails part way does not count as a modification, although the first two traces
    // hold new picks.
    EXPECT_EQ(d.GetModCount(), 0);
}

// A failure leaves the picks before it and the generator where the block-wise drawing left it: past
// the failing block of 128 traces and, with no empty window in it, past the next block.
TEST(AutoPick, FailureLeavesTheGeneratorWhereItWas) {
    // One failing trace in the first block of 128 and one in the second.
    for (int shortTrace : {2, 130}) {
        QZ_WaveData d;
        ASSERT_EQ(d.CreateTraces(300, 400), 1);
        for (int k = 0; k < 300; ++k) {
            float* x = d.GetTrace(k)->GetSamples();
            for (int i = 0; i < 400; ++i)
                x[i] = static_cast<float>(i >= 200 ? std::sin(0.3 * i) : 0.01 * std::sin(1.7 * i * (k + 1)));
            d.GetTrace(k)->UpdateRange(false);
        }
        ASSERT_TRUE(d.GetTrace(shortTrace)->Resize(50));
        KelmuSrand(5);
        EXPECT_EQ(AutoPick(d, 0, 400), 0);
        const int after = KelmuRand();
        const int block = shortTrace / 128;
        // Trace 2 lies in block 0, so values are drawn for traces 0 to 255; trace 130 lies in
        // block 1, where the limit of 384 is cut to the 300 traces present.
        const int drawnTo = std::min(300, (block + 2) * 128);
        std::int64_t drawn = 0;
        // The shortened trace counts with its 50 samples, so the totals are 255 * 400 + 50 =
        // 102050 and 299 * 400 + 50 = 119650 draws.
        for (int k = 0; k < drawnTo; ++k)
            drawn += d.GetTrace(k)->GetSampleCount();
        KelmuSrand(5);
        for (std::int64_t k = 0; k < drawn; ++k)
            KelmuRand();
        EXPECT_EQ(KelmuRand(), after) << shortTrace;
    }
}

// The generator's jump lands where the plain steps do.
TEST(AutoPick, GeneratorDiscardEqualsSteps) {
    // Count 0 checks that an empty jump leaves the state alone.
    for (std::uint64_t count : {0ull, 1ull, 2ull, 3ull, 1000ull, 123457ull}) {
        KelmuRandom15 a(77), b(77);
        for (std::uint64_t k = 0; k < count; ++k)
            a.Next();
        b.Discard(count);
        EXPECT_EQ(a.Next(), b.Next()) << count;
    }
}

TEST(AutoPick, PickArAicOnAShortWindow) {
    QZ_WaveTrace t(kSamples);
    MakeTrace(t, 1500, -1, 4242u);
    t.SetSacHeader(InitSacHeader(static_cast<float>(kDt), kSamples, 0.0f));
    // 200 samples: the fine window is the whole window.
    const int pick = PickArAic(t, 1400, 200);
    EXPECT_NEAR(pick, 1500, 4);
    EXPECT_EQ(t.GetPickP(), pick);
    EXPECT_EQ(t.GetPolarity(), -1);
    // The SAC header receives the pick in seconds: sample 1500 becomes 1.5. The tolerance allows
    // for t1 being a float.
    EXPECT_NEAR(t.GetSacHeader()->t1, pick * kDt, 1e-6);
    EXPECT_EQ(SacFieldText(t.GetSacHeader()->kuser1), "Ap");
    // Too short for the coarse search: nothing picked, nothing changed.
    QZ_WaveTrace u(kSamples);
    MakeTrace(u, 1500, 1, 1u);
    EXPECT_EQ(PickArAic(u, 1450, 100), 0);
    EXPECT_EQ(u.GetPickP(), 0);
    // A window that begins just past the last sample, and below one that begins before the first,
    // are refused with 0 as well.
    EXPECT_EQ(PickArAic(u, kSamples, 500), 0);
    EXPECT_EQ(PickArAic(u, -5, 500), 0);
}

TEST(AutoPick, PickTraceOnset) {
    QZ_WaveData d;
    MakeRecord(d);
    OnsetPickSettings s;
    s.trace = 1;
    s.firstSample = 200;
    EXPECT_NEAR(PickTraceOnset(d, s), kOnsets[1], 4);
    EXPECT_EQ(d.GetTrace(1)->GetPolarity(), kPolarity[1]);
    // From a rough initial pick, counted from the first sample.
    s.trace = 3;
    // The initial pick is relative to firstSample while the result is an absolute sample: 1720 -
    // 200 + 40 = 1560 stands for sample 1760, 40 samples late.
    s.initialPick = kOnsets[3] - 200 + 40;
    EXPECT_NEAR(PickTraceOnset(d, s), kOnsets[3], 4);
    EXPECT_EQ(d.GetTrace(3)->GetPolarity(), kPolarity[3]);
    // One past the last trace index must be refused with 0.
    s.trace = kTraces;
    EXPECT_EQ(PickTraceOnset(d, s), 0);
    // Unlike AutoPick, picking a single trace leaves the modification count to the caller.
    EXPECT_EQ(d.GetModCount(), 0);
}

TEST(AutoPick, MeasurePickAmplitudeScansToTheSignChange) {
    QZ_WaveTrace t(100);
    float* x = t.GetSamples();
    // Small alternating values up to the pick at sample 10, then a positive decay from 5.0 at
    // sample 11 to sample 25, then a negative level. The sign change at sample 26 must end the
    // scan before the 100 at sample 60.
    for (int i = 0; i <= 10; ++i)
        x[i] = i % 2 ? 0.1f : -0.1f;
    for (int j = 11; j <= 25; ++j)
        x[j] = static_cast<float>(5.0 * std::pow(0.8, j - 11));
    for (int j = 26; j < 100; ++j)
        x[j] = -0.5f;
    x[60] = 100.0f; // beyond the stop
    t.SetSampleInterval(0.01);
    t.SetSacHeader(InitSacHeader(0.01f, 100, 0.0f));
    // Starts at a value the function should not return, so that the 0 expected for the second call
    // and the 0.01 for the first are both visibly written.
    float delay = -1.0f;
    EXPECT_FLOAT_EQ(MeasurePickAmplitude(t, 10, &delay), 5.0f);
    // The peak is at sample 11, one interval of 0.01 s after the pick.
    EXPECT_FLOAT_EQ(delay, 0.01f);
    EXPECT_DOUBLE_EQ(t.GetAmpPickup(), 5.0);
    EXPECT_FLOAT_EQ(t.GetSacHeader()->user1, 5.0f);
    EXPECT_EQ(SacFieldText(t.GetSacHeader()->kuser1), "Ap");
    // No sample follows a pick at 99, the last one: amplitude and delay come back as 0, and the
    // amplitude stored earlier stays.
    EXPECT_EQ(MeasurePickAmplitude(t, 99, &delay), 0.0f);
    EXPECT_EQ(delay, 0.0f);
    EXPECT_DOUBLE_EQ(t.GetAmpPickup(), 5.0);

    QZ_WaveData d;
    MakeRecord(d);
    // The true onsets are set by hand so that this check does not depend on a picker.
    for (int k = 0; k < kTraces; ++k)
        d.GetTrace(k)->GetHeader().PICKUP = kOnsets[k];
    MeasurePickAmplitudes(d);
    EXPECT_EQ(d.GetModCount(), 1);
    EXPECT_GT(d.GetTrace(1)->GetAmpPickup() * kPolarity[1], 0.6);
}

TEST(AutoPick, ChangePointPickers) {
    QZ_WaveData d;
    MakeRecord(d);
    PickChangePointAt(*d.GetTrace(0), 500, 600, 4);
    EXPECT_NEAR(d.GetTrace(0)->GetPickP(), kOnsets[0], 6);
    EXPECT_DOUBLE_EQ(d.GetTrace(0)->GetSnRatio(), 10.0);
    // The curve leaves out 50 samples at each end of the window, hence 500 values for 600 samples.
    std::vector<double> curve(600 - 2 * 50);
    const int q = ChangePointCurve(*d.GetTrace(0), 500, 600, 4, curve.data(), 50);
    // Converts a curve index to a sample of the trace: index 251 stands for 500 + 49 + 251 = 800.
    EXPECT_NEAR(500 + 49 + q, kOnsets[0], 6);
    // A window from 2900 with 600 samples would run past the 3000 of the trace, which gives -1.
    EXPECT_EQ(ChangePointCurve(*d.GetTrace(0), 2900, 600, 4, curve.data(), 50), -1);

    for (int k = 0; k < kTraces; ++k) {
        SacHeader h = InitSacHeader(static_cast<float>(kDt), kSamples, 0.0f);
        h.t1 = static_cast<float>((kOnsets[k] + 30) * kDt); // a pick 30 samples late
        d.GetTrace(k)->SetSacHeader(h);
    }
    QZ_WaveData all;
    MakeRecord(all);
    PickChangePointAll(all, 700, 600, 4); // holds the onsets of traces 0 and 6
    EXPECT_NEAR(all.GetTrace(0)->GetPickP(), kOnsets[0], 6);
    EXPECT_NEAR(all.GetTrace(6)->GetPickP(), kOnsets[6], 6);

    // 0.3 s is 300 samples, so an onset 30 samples from the starting pick lies well inside the
    // searched span.
    PickAroundSacT1(d, 0.3f, 0.3f, 4);
    for (int k = 0; k < kTraces; ++k) {
        EXPECT_NEAR(d.GetTrace(k)->GetPickP(), kOnsets[k], 6) << k;
        EXPECT_EQ(SacFieldText(d.GetTrace(k)->GetSacHeader()->kt1), "tp_oa") << k;
    }
}

// The same padded series through the spectrum routine itself.
TEST(AutoPick, FftSpectrumOfATraceShorterThanItsSegment) {
    QZ_WaveTrace t(20);
    for (int i = 0; i < 20; ++i)
        t.GetSamples()[i] = static_cast<float>(std::sin(0.9 * i) + 0.1 * i);
    t.SetDescale(2.0);
    t.UpdateRange(false);
    // Filled with -1 so that a write past the 8 returned values shows in out[8].
    std::vector<double> out(64, -1.0);
    ASSERT_EQ(FftSpectrum(t, out.data(), 2, 0, 0, 0, 0.1f, 0.1f), 8);
    // The 20 samples are followed by 12 zeros. The mean is then taken over all 32 values, padding
    // included, and only afterwards are the ends tapered; another order would give another
    // spectrum.
    std::vector<double> s(32, 0.0);
    for (int i = 0; i < 20; ++i)
        s[i] = t.GetSample(i) * 2.0 - t.GetRangeAvg();
    RemoveMean(s.data(), 32, 0);
    TaperEnds(s.data(), 32, 0.1f, 0.1f);
    std::vector<double> expected(8);
    QZ_FFT::Spectrum(s.data(), expected.data(), 8, 1, 0, 2, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out[k], expected[k], 1e-9 * std::max(1.0, expected[k])) << k;
    EXPECT_EQ(out[8], -1.0);

    std::vector<float> outF(64, -1.0f);
    ASSERT_EQ(FftSpectrumFloat(t, outF.data(), 2, 0, 0, 0, 0.1f, 0.1f), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(outF[k], expected[k], 1e-4 * std::max(1.0, expected[k])) << k;

    // A trace without samples still returns the full count of 8.
    QZ_WaveTrace empty(0);
    ASSERT_EQ(FftSpectrum(empty, out.data(), 2, 0, 0, 0, 0.1f, 0.1f), 8);
}

TEST(AutoPick, FftSpectrumPeakOfASine) {
    QZ_WaveTrace t(1000);
    for (int i = 0; i < 1000; ++i)
        t.GetSamples()[i] = static_cast<float>(std::sin(2.0 * kPi * 0.125 * i));
    t.UpdateRange(false);
    std::vector<double> out(128);
    ASSERT_EQ(FftSpectrum(t, out.data(), 2, 0, 0, 0, 0.05f, 0.05f), 128);
    // The search skips index 0, the zero-frequency term.
    int best = 1;
    for (int k = 1; k < 128; ++k)
        if (out[k] > out[best])
            best = k;
    EXPECT_EQ(best, 32); // 0.125 cycles per sample at k / 256
}

TEST(AutoPick, AmplitudeSpectrumPeakOfASine) {
    QZ_WaveTrace t(256);
    for (int i = 0; i < 256; ++i)
        t.GetSamples()[i] = static_cast<float>(std::sin(2.0 * kPi * 0.125 * i));
    t.SetSampleInterval(0.01);
    std::vector<double> out(64);
    ASSERT_EQ(AmplitudeSpectrum(t, out.data(), 0, 256, 0.1f, 0.1f), 64);
    std::vector<float> outF(128);
    ASSERT_EQ(AmplitudeSpectrumFloat(t, outF.data(), 0, 256, 0.1f, 0.1f), 128);
    int best = 1, bestF = 1;
    // Only the lower half is searched, because the spectrum of real input is mirrored above it:
    // the line at bin 8 of 64 appears again at bin 56. The peaks follow from 0.125 * 64 = 8 and
    // 0.125 * 128 = 16.
    for (int k = 1; k < 32; ++k)
        if (out[k] > out[best])
            best = k;
    for (int k = 1; k < 64; ++k)
        if (outF[k] > outF[bestF])
            bestF = k;
    EXPECT_EQ(best, 8);
    EXPECT_EQ(bestF, 16);
    // The double form scales by 1 / (m dt), the float form by dt / m: the two differ by 1 / dt^2 at
    // the same bin when they see the same samples, here roughly (their windows differ).
    EXPECT_GT(out[8] / outF[16], 1000.0);
}

// The mean and the taper belong to the whole window, of which only the first m samples are
// transformed: a window of +1 then -1 keeps its level in the first m samples.
TEST(AutoPick, AmplitudeSpectrumDemeansAndTapersTheWholeWindow) {
    constexpr double dt = 0.01;
    QZ_WaveTrace t(256);
    for (int i = 0; i < 256; ++i)
        t.GetSamples()[i] = static_cast<float>(i < 128 ? 1.0 + 0.3 * std::sin(2.0 * kPi * 0.125 * i) : -1.0);
    t.SetSampleInterval(dt);
    std::vector<double> window(256);
    for (int i = 0; i < 256; ++i)
        window[i] = t.GetSample(i);
    RemoveMean(window.data(), 256, 0);
    TaperEnds(window.data(), 256, 0.1f, 0.1f);
    // Direct transform of the first m samples.
    auto magnitude = [&](int m, int k) {
        // A plain sum over the definition, independent of the library's transform. The sign of the
        // imaginary part does not matter, since only the magnitude is used.
        double re = 0.0, im = 0.0;
        for (int j = 0; j < m; ++j) {
            re += window[j] * std::cos(2.0 * kPi * j * k / m);
            im += window[j] * std::sin(2.0 * kPi * j * k / m);
        }
        return std::hypot(re, im);
    };
    std::vector<double> out(64, -1.0);
    ASSERT_EQ(AmplitudeSpectrum(t, out.data(), 0, 256, 0.1f, 0.1f), 64);
    std::vector<float> outF(128, -1.0f);
    ASSERT_EQ(AmplitudeSpectrumFloat(t, outF.data(), 0, 256, 0.1f, 0.1f), 128);
    // Takes in both end bins and bin 8, where the sine lies; the float form below has it at bin
    // 16.
    for (int k : {0, 1, 3, 8, 20, 63}) {
        const double expected = magnitude(64, k) / dt / 64;
        EXPECT_NEAR(out[k], expected, 1e-9 * std::max(1.0, expected)) << k;
    }
    for (int k : {0, 1, 5, 16, 40, 127}) {
        const double expected = magnitude(128, k) * dt / 128;
        EXPECT_NEAR(outF[k], expected, 1e-5 * std::max(1.0, expected)) << k;
    }
    // The level of the first half shows at frequency 0.
    EXPECT_GT(out[0], 50.0);
}

TEST(AutoPick, ArSpectrumOfSmoothedNoise) {
    QZ_WaveTrace t(2000);
    Gauss g(3u);
    double prev = 0.0;
    for (int i = 0; i < 2000; ++i) {
        // First-order recursion: its power is 1 / (1 - 0.9)^2 = 100 at frequency 0 and 1 / 1.9^2,
        // about 0.28, at the Nyquist end, a ratio of roughly 2.5 decades.
        prev = 0.9 * prev + g.Next();
        t.GetSamples()[i] = static_cast<float>(prev);
    }
    // 65 values are used although the call returns 64, as both ends of the band are included. The
    // initial 1.0 lies above the expected maximum of 0, so an element left unwritten fails the
    // check.
    std::vector<double> out(65, 1.0);
    ASSERT_EQ(ArSpectrum(t, out.data(), 100, 1500, 64, 1, 0.05f, 0.05f), 64);
    double max = -1e9;
    for (double v : out)
        max = std::max(max, v);
    EXPECT_NEAR(max, 0.0, 1e-12);
    // A red spectrum: low frequencies above the Nyquist end by well over a decade.
    EXPECT_GT(out[0] - out[64], 1.5);
    // An empty window is refused with 0.
    EXPECT_EQ(ArSpectrum(t, out.data(), 0, 0, 64, 1, 0.05f, 0.05f), 0);
}

// ---------------------------------------------------------------- pick file

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string. Binary mode keeps the line ends
    // exactly as written.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const char* name) {
    return ReadFile(std::string(KELMU_TEST_DATA) + "/picks/" + name);
}

// The record of tests/tools/proc_reference.py (pick_record).
void MakePickRecord(QZ_WaveData& d, int sources, int receivers) {
    ASSERT_EQ(d.CreateTraces(12, 200), 1);
    d.path = "event_0001.sg2";
    d.GetFileHeader()->NUMBER_SOURCES = static_cast<std::int16_t>(sources);
    d.GetFileHeader()->NUMBER_RECEIVERS = static_cast<std::int16_t>(receivers);
    for (int k = 0; k < 12; ++k) {
        QZ_WaveTrace& t = *d.GetTrace(k);
        t.SetSampleInterval(0.001);
        // Trace 5 gets a negative delay larger than its pick time of 0.135 s (sample 135), while
        // the others have delays from 0 to 0.022 s.
        t.SetDelay(k == 5 ? -0.5 : 0.002 * k);
        t.SetPickP(100 + 7 * k, static_cast<float>(12.5 + k));
        t.SetSnRatio(12.5 + k);
        // Falls from 0.5 through 0 at trace 5 to -0.6, so the exported text covers both signs and
        // zero.
        t.SetAmpPickup(0.5 - 0.1 * k);
    }
}

// Gives each test an empty folder of its own and the path of a pick file that does not exist yet,
// which the tests of appending and of writing nothing rely on.
class PickFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("kelmu_picks_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "picks.txt").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::string path_;
};

TEST_F(PickFile, FullFormOfThreeSourcesAndFourReceivers) {
    QZ_WaveData d;
    MakePickRecord(d, 3, 4);
    ASSERT_EQ(ExportPicks(d, path_, false), 1);
    const std::string expected = Fixture("full_3x4.txt");
    // Stops here when the fixture is missing, since it would read as empty text.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFile(path_), expected);
    // The file is appended to.
    ASSERT_EQ(ExportPicks(d, path_, false), 1);
    EXPECT_EQ(ReadFile(path_), expected + expected);
    EXPECT_EQ(d.GetModCount(), 0);
}

TEST_F(PickFile, ShortForm) {
    QZ_WaveData d;
    MakePickRecord(d, 3, 4);
    ASSERT_EQ(ExportPicks(d, path_, true), 1);
    EXPECT_EQ(ReadFile(path_), Fixture("short_3x4.txt"));
}

TEST_F(PickFile, ALayoutThatDoesNotFitIsOneSource) {
    QZ_WaveData d;
    // 3 * 5 = 15 does not match the 12 traces, so the export falls back to one source with 12
    // receivers.
    MakePickRecord(d, 3, 5);
    ASSERT_EQ(ExportPicks(d, path_, false), 1);
    EXPECT_EQ(ReadFile(path_), Fixture("full_1x12.txt"));
}

// No traces: zero sources of zero receivers, so only the heads are written.
TEST_F(PickFile, ARecordWithoutTracesWritesTheHeads) {
    QZ_WaveData d;
    d.path = "empty.sg2";
    ASSERT_EQ(ExportPicks(d, path_, false), 1);
    EXPECT_EQ(ReadFile(path_),
              "Arrival_time\nProgram: Kelmu\nWave_file: empty.sg2\n<TRAVEL_TIME: 0 0>\n<AMPLITUDE: 0 0>\n");
}

TEST_F(PickFile, NothingWrittenUnlessEveryTraceIsPicked) {
    QZ_WaveData d;
    MakePickRecord(d, 3, 4);
    // A pick of 0 means the trace is not picked.
    d.GetTrace(7)->GetHeader().PICKUP = 0;
    EXPECT_EQ(ExportPicks(d, path_, false), 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
    { std::ofstream(path_) << "old\n"; }
    EXPECT_EQ(ExportPicks(d, path_, true), 0);
    EXPECT_EQ(ReadFile(path_), "old\n");
    // With every trace picked again, the missing parent folder is the only reason left for the
    // next call to fail.
    d.GetTrace(7)->GetHeader().PICKUP = 3;
    EXPECT_EQ(ExportPicks(d, (folder_ / "missing" / "picks.txt").string(), true), 0);
    ASSERT_EQ(ExportPicks(d, path_, true), 1);
    // rfind with position 0 tests for a prefix: the old line must still stand in front of the
    // appended text.
    EXPECT_EQ(ReadFile(path_).rfind("old\nWave_file: event_0001.sg2\n", 0), 0u);
}

} // namespace

// A folder given as the pick file used to end the program (a stream exception while appending).
TEST_F(PickFile, AFolderAsThePathFails) {
    QZ_WaveData d;
    MakePickRecord(d, 3, 4);
    EXPECT_EQ(ExportPicks(d, folder_.string(), false), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder_));
}
