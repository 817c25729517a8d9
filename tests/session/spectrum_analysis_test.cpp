/*
 * Checks the spectrum and wavelet analysis against numbers worked out by hand, reference values
 * from a script, or a second call of the underlying routine. The first tests give settings
 * straight to the plot frame, bin and change point functions, with no session. The later ones load
 * a record into a RecordSession, set the shown window after Load because Load resets the view,
 * compute, and then compare the resulting record or the exported file. Samples are mostly written
 * through raw pointers, so UpdateRange follows where a test needs the header's range to agree with
 * them.
 */
#include "session/spectrum_analysis.h"

#include "formats/registry.h"
#include "session_fixture.h"
#include "wave/tsana.h"
#include "wave/wave_display.h"
#include "wave/wavelet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using session_test::Load;
using session_test::RampRecord;

// Sets only the horizontal axis; the decade limits of both panels keep their defaults, and the
// expected vertical scales below rest on those. frequencyAxis 1 is frequency and 0 wavelength,
// while logX 1 makes the bounds decades.
SpectrumSettings Settings(float maxFrequency, float minFrequency, int frequencyAxis, int logX) {
    SpectrumSettings s;
    s.maxFrequency = maxFrequency;
    s.minFrequency = minFrequency;
    s.frequencyAxis = frequencyAxis;
    s.logX = logX;
    return s;
}

// The bounds are corrected before they are turned into axis ends. A maximum of 0.02 Hz lies under
// the 0.05 Hz step, so it becomes 50 Hz and the right end is log10(50), near 1.7, rounded up to
// the whole decade 2. On a wavelength axis the ends swap roles: the maximum of 1000 gives the left
// end 0.001 and the minimum of 0.01 gives the right end 100.
TEST(SpectrumFrameTest, BoundsAndScalesFollowTheAxisKind) {
    struct Case {
        const char* what;
        SpectrumSettings s;
        double left;
        double right;
        float maxFrequency;
        float minFrequency;
    };
    // 0.01 s sampling: AR step 0.05 Hz, Nyquist 50 Hz.
    const Case cases[] = {
        {"log frequency", Settings(1000, 0.01f, 1, 1), -2, 3, 1000, 0.01f},
        {"linear frequency", Settings(1000, 0.01f, 1, 0), 0.01f, 1000, 1000, 0.01f},
        {"maximum below the AR step becomes Nyquist", Settings(0.02f, 0.01f, 1, 1), -2, 2, 50, 0.01f},
        {"minimum above the maximum becomes the AR step", Settings(10, 20, 1, 1), -2, 1, 10, 0.05f},
        {"log wavelength: decades of 1 / max and 1 / min", Settings(1000, 0.01f, 0, 1), -3, 2, 1000, 0.01f},
        {"linear wavelength", Settings(1000, 0.01f, 0, 0), 0.001, 100, 1000, 0.01f},
        {"a zero minimum is 1e15 long", Settings(1000, 0, 0, 1), -3, 15, 1000, 0},
        {"a zero minimum frequency is decade -15", Settings(1000, 0, 1, 1), -15, 3, 1000, 0},
    };
    for (const Case& c : cases) {
        const SpectrumFrame f = SpectrumPlotFrame(c.s, 0.01, kArSpectrumLength);
        ASSERT_TRUE(f.panels) << c.what;
        // The right end has the looser tolerance because 0.01f is not exactly 0.01, and its
        // reciprocal carries that error into the long wavelengths.
        EXPECT_NEAR(f.left, c.left, 1e-6) << c.what;
        EXPECT_NEAR(f.right, c.right, 1e-3) << c.what;
        EXPECT_FLOAT_EQ(f.maxFrequency, c.maxFrequency) << c.what;
        EXPECT_FLOAT_EQ(f.minFrequency, c.minFrequency) << c.what;
        EXPECT_DOUBLE_EQ(f.arStep, 0.05) << c.what;
        // Worked from the frame's own ends, so their tolerance does not enter here. The log
        // frequency case spans 5 decades, which gives 12000 / 5 = 2400 units a decade.
        EXPECT_DOUBLE_EQ(f.xScale, 12000 / (f.right - f.left)) << c.what;
        // Integer divisions of the plot height by the decade spans (9 and 5).
        EXPECT_EQ(f.psdYScale, 1111) << c.what;
        // A height of 10000 over 5 decades gives 2000, and over 9 decades 1111 with the remainder
        // dropped.
        EXPECT_EQ(f.ratioYScale, 2000) << c.what;
    }
}

// A span of zero would be a divisor in the scales, so one empty span on either vertical axis or on
// the horizontal one is enough to clear the panels flag. Callers have to look at that flag before
// using the scales.
TEST(SpectrumFrameTest, EqualBoundsLeaveThePanelsOut) {
    SpectrumSettings psd = Settings(1000, 0.01f, 1, 1);
    psd.psdMaxDecade = psd.psdMinDecade = -3;
    SpectrumSettings ratio = Settings(1000, 0.01f, 1, 1);
    ratio.ratioMaxDecade = ratio.ratioMinDecade = 0;
    const SpectrumSettings cases[] = {psd, ratio, Settings(10, 10, 1, 0), Settings(10, 10, 1, 1)};
    for (const SpectrumSettings& s : cases)
        EXPECT_FALSE(SpectrumPlotFrame(s, 0.01, kArSpectrumLength).panels)
            << s.maxFrequency << " " << s.minFrequency << " " << s.psdMaxDecade << " " << s.ratioMaxDecade;
    // No sampling to place the bins by.
    EXPECT_FALSE(SpectrumPlotFrame(Settings(1000, 0.01f, 1, 1), 0.0, kArSpectrumLength).panels);
}

// The span is limited by the bounds, by the first usable bin and by the number of bins. On the log
// frame 1000 Hz lies far beyond the last bin, so bins 2 to 999 remain, 998 of them. In the narrow
// band 1.01 / 0.05 = 20.2 rounds up to 21 and 2.01 / 0.05 = 40.2 rounds down to 40, so no bin
// falls outside the bounds.
TEST(SpectrumFrameTest, BinsSpanTheBoundsFromTheFirstUsableBin) {
    const SpectrumFrame logX = SpectrumPlotFrame(Settings(1000, 0.01f, 1, 1), 0.01, kArSpectrumLength);
    EXPECT_EQ(FirstFftBin(logX), 2);
    BinSpan span = SpectrumBins(logX, 0.05, 1000, FirstFftBin(logX));
    EXPECT_EQ(span.first, 2);
    EXPECT_EQ(span.count, 998);
    // 1.01 .. 2.01 Hz in steps of 0.05: bins 21 .. 40.
    const SpectrumFrame band = SpectrumPlotFrame(Settings(2.01f, 1.01f, 1, 0), 0.01, kArSpectrumLength);
    EXPECT_EQ(FirstFftBin(band), 1);
    span = SpectrumBins(band, 0.05, 1000, FirstFftBin(band));
    EXPECT_EQ(span.first, 21);
    EXPECT_EQ(span.count, 20);
}

// The shift is the compare peak minus the selected peak, and the span loses as many bins as the
// shift is long. With the peaks at 100 and 130, bins 2 to 471 pair with 32 to 501, so both sides
// stay inside the original 2 to 501. With the peak at 90, the start moves to 12 so that its
// partner is bin 2.
TEST(SpectrumFrameTest, MatchPeaksShiftsTheRatioBins) {
    std::vector<float> sel(kArSpectrumSlots, -5.0f), ref(kArSpectrumSlots, -5.0f);
    sel[100] = 0.0f;
    const BinSpan bins{2, 500};
    struct Case {
        int refPeak;
        bool match;
        RatioSpan want;
    };
    const Case cases[] = {
        {90, false, {2, 500, 0}},  // equal bins without matching
        {90, true, {12, 490, -10}}, // the compare peak to the left: the ratio starts 10 bins later
        {130, true, {2, 470, 30}},
    };
    for (const Case& c : cases) {
        // Clears the peak of the previous case; otherwise two equal maxima would compete in the
        // search.
        std::fill(ref.begin(), ref.end(), -5.0f);
        ref[static_cast<std::size_t>(c.refPeak)] = 0.0f;
        const RatioSpan r = ArRatioBins(sel.data(), ref.data(), kArSpectrumLength, 2, bins, c.match);
        EXPECT_EQ(r.first, c.want.first) << c.refPeak << c.match;
        EXPECT_EQ(r.count, c.want.count) << c.refPeak << c.match;
        EXPECT_EQ(r.shift, c.want.shift) << c.refPeak << c.match;
    }
}

// One trace of 1000 samples: quiet before sample `onset`, a loud sine after it.
std::unique_ptr<QZ_WaveTrace> OnsetTrace(int onset, float quiet) {
    auto t = std::make_unique<QZ_WaveTrace>(1000);
    t->SetSampleInterval(0.01);
    for (int i = 0; i < 1000; ++i)
        t->GetSamples()[i] = i < onset ? quiet * std::sin(1.3f * static_cast<float>(i))
                                       : 1000.0f * std::sin(0.4f * static_cast<float>(i));
    t->UpdateRange(false);
    return t;
}

// The search works on the 800 shown samples less 4, and leaves out 100 split positions in all, 49
// of them at the start. The pick is an absolute sample number: shown start 100, plus 49, plus the
// index of the best split, so an onset at 500 means an index near 351. The onset is an estimate,
// hence the margin of 5 samples.
TEST(ChangePointTest, PicksTheOnsetOfAWindowWithRoomToSearch) {
    std::unique_ptr<QZ_WaveTrace> t = OnsetTrace(500, 1.0f);
    QZ_TSanaAR ar;
    ChangePointResult r;
    ASSERT_TRUE(FindTraceChangePoint(*t, 100, 800, 5, ar, r));
    EXPECT_EQ(r.count, 796 - 100);
    EXPECT_EQ(r.order, 5);
    EXPECT_EQ(r.start, 49);
    EXPECT_EQ(t->GetPickP(), 100 + 49 + r.index);
    EXPECT_NEAR(t->GetPickP(), 500, 5);
    EXPECT_DOUBLE_EQ(t->GetSnRatio(), 10.0);
}

// The first two cases fail for length alone, as 100 - 4 - 100 is negative and 104 - 4 - 100 is
// zero. The flat trace has ample room with 800 samples, so only its equal MAX and MIN can stop it.
TEST(ChangePointTest, NoSplitToSearchOrAFlatTraceSetsNoPick) {
    struct Case {
        const char* what;
        float quietAndLoud; // 0: a flat trace
        std::int64_t shown;
    };
    const Case cases[] = {
        {"100 shown samples", 1, 100},
        {"104 shown samples: N - 100 is 0", 1, 104},
        {"a flat trace", 0, 800},
    };
    for (const Case& c : cases) {
        auto t = std::make_unique<QZ_WaveTrace>(1000);
        if (c.quietAndLoud != 0)
            t = OnsetTrace(50, 1.0f);
        else
            t->GetHeader().MAX = t->GetHeader().MIN = 0.0;
        QZ_TSanaAR ar;
        ChangePointResult r;
        // A leftover value from an earlier search: a failed call must overwrite it with -1, not
        // merely leave the result alone.
        r.index = 7;
        EXPECT_FALSE(FindTraceChangePoint(*t, 0, c.shown, 5, ar, r)) << c.what;
        EXPECT_EQ(r.index, -1) << c.what;
        EXPECT_EQ(r.count, 0) << c.what;
        EXPECT_EQ(t->GetPickP(), 0) << c.what;
    }
}

// Each input trace gets its own frequency through the factor i + 1, so a spectrum stored under the
// wrong trace would show. The log values are stored times 1000 with a descaling factor of 0.001,
// and the range of 5000 either way therefore stands for 5 decades. The sample interval 0.0005 is
// half the sampling frequency divided among 1000 bins, in normalized units.
TEST(ArSpectraRecordTest, OneSpectrumTracePerTraceWithItsHeader) {
    RecordSession session;
    Load(session, RampRecord(5));
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 1000; ++k)
            session.GetTrace(i)->GetSamples()[k] = 50.0f * std::sin(0.05f * static_cast<float>((i + 1) * k));
    session.KeepName("/data/shot.sg2", "shot.sg2");
    session.GetDisplay()->firstSample = 10;
    session.GetDisplay()->sampleCount = 400;
    session.GetTrace(0)->SetPickP(100, 1.0f);
    session.GetTrace(2)->SetPickP(300, 1.0f);
    std::unique_ptr<QZ_WaveData> out = ArSpectraRecord(session);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetTraceCount(), 5);
    const FileHeader* fh = out->GetFileHeader();
    EXPECT_STREQ(fh->TIMEUNITS, "N.Freq.");
    EXPECT_STREQ(fh->WAVEUNITS, "log10");
    EXPECT_STREQ(fh->NOTE, "O.File:/data/shot.sg2");
    EXPECT_STREQ(fh->COMMENTS, "Power Spectrum (AR model)");
    EXPECT_STREQ(fh->RCV_NOTE, "T");
    // Trace 1 has no pick: it is analysed from the shown start, 90 samples before the first pick.
    const double wantZ[] = {0.0, -0.9, 2.0, -0.9, -0.9};
    std::vector<float> want(kArSpectrumLength + 1);
    for (int i = 0; i < 5; ++i) {
        const QZ_WaveTrace* t = out->GetTrace(i);
        ASSERT_EQ(t->GetSampleCount(), kArSpectrumLength);
        const TraceHeader& h = t->GetHeader();
        EXPECT_NEAR(h.RECEIVER_LOCATION[2], wantZ[i], 1e-9) << i;
        EXPECT_DOUBLE_EQ(h.DESCALING_FACTOR, 0.001);
        EXPECT_DOUBLE_EQ(h.DELAY, 0.0);
        EXPECT_DOUBLE_EQ(h.SAMPLE_INTERVAL, 0.0005);
        EXPECT_DOUBLE_EQ(h.MAX, 5000.0);
        EXPECT_DOUBLE_EQ(h.MIN, -5000.0);
        EXPECT_EQ(h.FORMAT, 1);
        // Repeats the rule for the start of the analysis: the trace's own pick, or the first shown
        // sample, 10, where there is none. The depth follows from it, as (300 - 100) * 0.01 = 2.0
        // for trace 2.
        const int p = i == 0 ? 100 : i == 2 ? 300 : 10;
        ASSERT_TRUE(TraceArLogSpectrum(*session.GetTrace(i), p, 400, kArSpectrumLength, want.data()));
        for (int k : {0, 20, 999})
            EXPECT_FLOAT_EQ(t->GetSample(k), want[static_cast<std::size_t>(k)] * 1000.0f) << i << " " << k;
    }
}

// The window asks for 1000 samples where the trace has 60, so the expected spectrum is computed
// with a length of 60. A length taken from the window would read past the end of the trace.
TEST(ArSpectraRecordTest, ATraceShorterThanTheWindowIsAnalysedOverItsOwnSamples) {
    auto d = std::make_unique<QZ_WaveData>();
    auto t = std::make_unique<QZ_WaveTrace>(60);
    t->SetSampleInterval(0.01);
    for (int k = 0; k < 60; ++k)
        t->GetSamples()[k] = 10.0f * std::sin(0.7f * static_cast<float>(k));
    t->UpdateRange(false);
    d->AddTrace(std::move(t));
    RecordSession session;
    Load(session, std::move(d));
    session.GetDisplay()->sampleCount = 1000;
    std::unique_ptr<QZ_WaveData> out = ArSpectraRecord(session);
    ASSERT_TRUE(out);
    std::vector<float> want(kArSpectrumLength + 1);
    ASSERT_TRUE(TraceArLogSpectrum(*session.GetTrace(0), 0, 60, kArSpectrumLength, want.data()));
    // Steps of 111 reach both the first bin and the last one, 9 * 111 = 999.
    for (int k = 0; k < kArSpectrumLength; k += 111)
        EXPECT_FLOAT_EQ(out->GetTrace(0)->GetSample(k), want[static_cast<std::size_t>(k)] * 1000.0f) << k;
    // Without traces there is no record.
    RecordSession empty;
    Load(empty, std::make_unique<QZ_WaveData>());
    EXPECT_FALSE(ArSpectraRecord(empty));
}

// A file that cannot be opened gives an empty list, which the callers' check of the line count
// then catches.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Frequencies rise by 1 / (1024 * 0.002) = 0.488281 Hz, half the step that 512 samples alone would
// give. Bin 0 is left out, so there are 511 rows, the last at 511 * 0.488281 = 249.511719 Hz, just
// below the 250 Hz Nyquist.
TEST(PsDataTest, ExportOfASegmentOf512HasItsRowsFromOneFrequencyStep) {
    // The stored samples of tests/tools/spectrum_reference.py, 2 ms apart, descaling factor 0.5.
    auto d = std::make_unique<QZ_WaveData>();
    auto t = std::make_unique<QZ_WaveTrace>(2048);
    t->SetSampleInterval(0.002);
    t->SetDescale(0.5);
    for (int k = 0; k < 2048; ++k)
        t->GetSamples()[k] = static_cast<float>(100.0 * std::cos(0.37 * k) + 25.0 * std::sin(1.91 * k + 0.2) + 0.1 * k);
    t->UpdateRange(false);
    d->AddTrace(std::move(t));
    RecordSession session;
    Load(session, std::move(d));
    session.KeepName("/data/a.sg2", "a.sg2");
    session.GetDisplay()->sampleCount = 2048;
    session.ComputeSpectra(0, 1, 0);
    ASSERT_EQ(session.GetSpectrumSegmentLength(), 512);

    const std::string path = kelmu_test::TempPath("spectrum.ps0");
    ASSERT_EQ(WritePsData(path, session), 1);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 7u + 511u);
    const char* head[] = {"PSDATA02",     "Spectrum of /data/a.sg2", "SAMPLES 00511", "Freq,#\tPSD(FFT),~",
                          "1.0\t1.0", "PLOT_TYPE: 1\t2",        "PLOT_XY: 1\t2"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], head[i]);
    struct Row {
        int bin;
        double frequency;
        double value;
    };
    // From tests/tools/spectrum_reference.py (numpy.fft of the same window).
    const Row rows[] = {
        {1, 0.488281, 2.658546339e+02},  {2, 0.976562, 6.664943612e+01},   {60, 29.296875, 1.855350401e+03},
        {311, 151.855469, 1.197329377e+02}, {511, 249.511719, 3.656601807e-04},
    };
    for (const Row& r : rows) {
        double frequency = 0, value = 0;
        // Seven heading lines take indexes 0 to 6, so bin 1 stands at index 7. Both numbers must
        // parse, or the comparison would run on the zeros set above.
        ASSERT_EQ(std::sscanf(lines[static_cast<std::size_t>(6 + r.bin)].c_str(), "%lf\t%le", &frequency, &value), 2);
        EXPECT_NEAR(frequency, r.frequency, 1e-6) << r.bin;
        // The relative part suits values that range over some seven decades; the small constant
        // keeps the test from being too strict at bin 511, where the value is only about 0.0004.
        EXPECT_NEAR(value, r.value, 1e-3 * r.value + 1e-6) << r.bin;
    }
    // A file that cannot be made is not written; without a spectrum nothing is.
    EXPECT_EQ(WritePsData(kelmu_test::TempPath("missing-folder") + "/x.ps0", session), 0);
    RecordSession fresh;
    Load(fresh, RampRecord(1));
    EXPECT_EQ(WritePsData(kelmu_test::TempPath("none.ps0"), fresh), 0);
}

// The three names select the real part, the imaginary part and the magnitude, and the record is
// saved and reopened so that the stored form is tested too. Settings and window must be in place
// before ComputeWavelet, which reads them from the session.
TEST(WaveletRecordTest, OneTracePerScaleReadsBackAsTheCoefficients) {
    const char* names[] = {"Morlet", "Morlet Image", "Morlet Power"};
    for (int kind = 0; kind < 3; ++kind) {
        RecordSession session;
        Load(session, RampRecord(1));
        QZ_WaveTrace* sel = session.GetTrace(0);
        for (int k = 0; k < 1000; ++k)
            sel->GetSamples()[k] = 2000.0f * std::sin(0.2f * static_cast<float>(k)) * std::exp(-0.002f * k);
        sel->SetDescale(1.0);
        sel->UpdateRange(false);
        session.GetDisplay()->sampleCount = 256;
        WaveletSettings& ws = *session.GetWaveletSettings();
        ws.waveletName = names[kind];
        ws.levels = 3;
        ws.voices = 2;
        session.ComputeWavelet();
        const QZ_Wavelet* w = session.GetWavelet();
        ASSERT_TRUE(w && w->HasResult()) << names[kind];
        ASSERT_EQ(w->outputKind, kind);
        std::unique_ptr<QZ_WaveData> out = WaveletRecord(*w, sel->GetHeader());
        ASSERT_TRUE(out);
        // The columns in use run from firstColumn up to but not including lastColumn; trace i of
        // the record holds column firstColumn + i, with the negated scale as its depth.
        const int scales = w->lastColumn - w->firstColumn;
        ASSERT_EQ(out->GetTraceCount(), scales);

        const std::string path = kelmu_test::TempPath(std::string("wlt") + std::to_string(kind) + ".sg2");
        ASSERT_EQ(out->SaveTo(path), 1);
        OpenedRecord back = OpenRecordFile(path);
        ASSERT_TRUE(back.record) << names[kind];
        ASSERT_EQ(back.record->GetTraceCount(), scales);
        bool negative = false;
        for (int i = 0; i < scales; ++i) {
            const QZ_WaveTrace* t = back.record->GetTrace(i);
            ASSERT_EQ(t->GetSampleCount(), 256);
            EXPECT_NEAR(t->GetDescale(), 0.001, 1e-9);
            EXPECT_DOUBLE_EQ(t->GetDelay(), 0.0);
            EXPECT_NEAR(t->GetHeader().RECEIVER_LOCATION[2], -w->scales[static_cast<std::size_t>(w->firstColumn + i)],
                        1e-4);
            // Steps of 17 include both ends of the trace, as 15 * 17 = 255.
            for (int b = 0; b < 256; b += 17) {
                const QZ_Wavelet::Complex z = w->At(b, w->firstColumn + i);
                const double want = kind == 0 ? z.real() : kind == 1 ? z.imag() : std::abs(z);
                // Multiplying by the descaling factor undoes the storage scale. The constant 1e-3
                // is one stored unit at that factor, which covers rounding where a coefficient is
                // close to zero.
                EXPECT_NEAR(t->GetSample(b) * t->GetDescale(), want, 1e-3 * std::abs(want) + 1e-3)
                    << names[kind] << " scale " << i << " sample " << b;
                negative = negative || t->GetSample(b) < 0;
            }
        }
        // Magnitudes are never negative; the signed parts swing both ways.
        EXPECT_EQ(negative, kind != 2) << names[kind];
    }
}

} // namespace
