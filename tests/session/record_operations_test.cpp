// The session's shared analyses (spectra, animation step, filter, wavelet, semblance scan, the
// three-component split) and the exports over a series of records.
#include "session_fixture.h"

#include "platform/input_wait.h"
#include "platform/prompt.h"
#include "support/support.h"
#include "wave/butterworth.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"
#include "wave/wavelet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace platform;
using kelmu_test::CoherentRecord;
using session_test::Load;
using session_test::RampRecord;

namespace {

// A ramp trace k starts at 100 k, so its first sample tells which trace of the source it was.
int FirstSample(const QZ_WaveData& d, int trace) {
    return static_cast<int>(d.GetTrace(trace)->GetSample(0));
}

} // namespace

TEST(RecordOperationsTest, AutomaticSpectraTakeTheLargestSegmentsThatFitTheShownWindow) {
    struct Case {
        std::int64_t shown;
        int segment;
    };
    // 4 x 128 = 512 <= 1000 < 1024; fewer than 128 shown samples give 16.
    for (const Case c : {Case{1000, 128}, Case{512, 128}, Case{127, 16}, Case{128, 32}}) {
        // The segment is the largest power of two that fits four times into the window: 512 gives
        // 128 and 128 gives 32, while 127 drops to the minimum of 16.
        RecordSession session;
        Load(session, RampRecord(2));
        session.GetDisplay()->sampleCount = c.shown;
        // The second spectrum is taken from the compare trace, so one has to be chosen first.
        session.SetCompareIndex(1);
        // A first argument of 0 asks for the automatic segment length.
        session.ComputeSpectra(0, 0, 0);
        EXPECT_EQ(session.GetSpectrumSegmentLength(), c.segment) << c.shown;
        EXPECT_EQ(session.GetSelectedSpectrum().size(), static_cast<std::size_t>(c.segment));
        EXPECT_EQ(session.GetCompareSpectrum().size(), static_cast<std::size_t>(c.segment));
    }
    // Segments past the trace's end move back; a trace shorter than them is read as zeros.
    RecordSession session;
    Load(session, RampRecord(1));
    // A start at 900 leaves 100 samples, too few for the 512 that four segments of 128 need. The
    // start therefore moves back to 1000 - 512 = 488.
    session.GetDisplay()->firstSample = 900;
    session.GetDisplay()->sampleCount = 1000;
    session.ComputeSpectra(0, 0, 0);
    EXPECT_EQ(session.GetSpectrumFirstSample(), 1000 - 512);
    // A request for 512 gives segments of 256. Four of them span 1024 samples, more than the
    // trace's 1000, so the start becomes 0 and not -24.
    session.ComputeSpectra(512, 0, 0);
    EXPECT_EQ(session.GetSpectrumFirstSample(), 0);
    EXPECT_EQ(session.GetSpectrumSegmentLength(), 256);
}

TEST(RecordOperationsTest, AnimationStepsMoveTheWindowAndTurnTheAngles) {
    struct Case {
        int kind;
        int direction;
        int position;
        float azimuth;
        float dip;
        int wantPosition;
        float wantAzimuth;
        float wantDip;
    };
    // 1000 shown samples, window length 100, step 5 (1 degree for the rotations).
    const Case cases[] = {
        {0, 1, 10, 0, 0, 15, 0, 0},          {0, 1, 895, 0, 0, 0, 0, 0}, {0, 2, 10, 0, 0, 899, 0, 0},
        {0, -1, 3, 0, 0, 0, 0, 0},           {0, 0, 50, 0, 0, 0, 0, 0},  {1, 1, 0, 359.5f, 0, 0, 0.5f, 0},
        {1, -1, 0, -359.5f, 0, 0, -0.5f, 0}, {1, 2, 0, 20, 0, 0, 0, 0},  {2, 1, 0, 0, 89.5f, 0, 0, -90},
        {2, -1, 0, 0, -89.5f, 0, 0, 90},     {2, 2, 0, 0, 10, 0, 0, 90}, {3, 1, 0, 1079.5f, 0, 0, 0, 90},
        {3, 0, 0, 30, 40, 0, 30, 40},
    };
    for (const Case& c : cases) {
        // A new session for each case keeps one step's angles and position out of the next.
        RecordSession session;
        Load(session, RampRecord(1));
        session.GetDisplay()->sampleCount = 1000;
        MotionSettings* m = session.GetMotionSettings();
        m->animationKind = c.kind;
        m->position = c.position;
        m->azimuth = c.azimuth;
        m->dip = c.dip;
        m->length = 100;
        m->step = 5;
        // Azimuths wrap by a full turn: 359.5 + 1 becomes 0.5. A dip that passes 90 continues at
        // -90, and the other way round. Kind 3 runs over three turns: 1079.5 + 1 exceeds 1080, so
        // the azimuth restarts at 0, where the function gives a dip of 90.
        session.StepAnimation(c.direction);
        EXPECT_EQ(m->position, c.wantPosition) << c.kind << " " << c.direction;
        EXPECT_NEAR(m->azimuth, c.wantAzimuth, 1e-4) << c.kind << " " << c.direction;
        EXPECT_NEAR(m->dip, c.wantDip, 1e-4) << c.kind << " " << c.direction;
    }
    // The function: dip = (1 - |sin(az 0.6 0.017477)|^(5/3)) 90 at the new azimuth 91.
    RecordSession session;
    Load(session, RampRecord(1));
    session.GetMotionSettings()->animationKind = 3;
    session.GetMotionSettings()->azimuth = 90.0f;
    // The step of 5 does not enter here: the azimuth goes from 90 to 91, which gives a dip of
    // about 25.9 degrees.
    session.GetMotionSettings()->step = 5;
    session.StepAnimation(1);
    EXPECT_NEAR(session.GetMotionSettings()->dip,
                (1.0 - std::pow(std::sin(91.0 * 0.6 * 0.017477), 5.0 / 3.0)) * 90.0, 1e-3);
}

TEST(RecordOperationsTest, FilterEdgesInHertzBecomeFractionsOfTheSelectedTracesRate) {
    RecordSession empty;
    // Without a record there is no trace to filter, and the call must answer with no hint.
    EXPECT_EQ(empty.FilterTrace(0), kHintNone);
    RecordSession session;
    Load(session, CoherentRecord(2, 400)); // 1000 samples per second
    // At 1000 samples per second, edges of 50 and 100 Hz are the fractions 0.05 and 0.1 that the
    // direct design below is given.
    session.DesignFilter(0, 0.0f, 0.0f, 50.0f, 100.0f, 0.1f, 0.1f);
    ASSERT_EQ(session.FilterTrace(1), kHintFiltered);
    QZ_ButterworthFilter direct;
    ASSERT_GT(direct.Design(0, 0.0f, 0.0f, 0.05f, 0.1f, 0.1f, 0.1f), 0);
    // A second record with the same content is needed because the session has already filtered its
    // own trace in place.
    std::unique_ptr<QZ_WaveData> same = CoherentRecord(2, 400);
    direct.ApplyInPlace(same->GetTrace(1)->GetSamples(), 400);
    // The first, an early and the last sample, so that differences at either end would show.
    for (int i : {0, 17, 399})
        EXPECT_FLOAT_EQ(session.GetTrace(1)->GetSample(i), same->GetTrace(1)->GetSample(i)) << i;
    EXPECT_EQ(session.GetTrace(0)->GetSample(17), same->GetTrace(0)->GetSample(17)); // trace 0 untouched
}

TEST(RecordOperationsTest, TheWaveletTakesTheShownWindowOfTheSelectedTrace) {
    RecordSession session;
    Load(session, CoherentRecord(2, 400));
    session.GetDisplay()->firstSample = 100;
    // The window would end at sample 600, but the trace has 400, so 400 - 100 = 300 samples are
    // taken.
    session.GetDisplay()->sampleCount = 500; // beyond the trace: as far as it reaches
    session.GetDisplay()->ampZoom = 2.0f;
    session.ComputeWavelet();
    ASSERT_NE(session.GetWavelet(), nullptr);
    ASSERT_EQ(session.GetWavelet()->inputCount, 300);
    // samples x descaling factor x amplitude zoom x 0.001
    EXPECT_FLOAT_EQ(session.GetWavelet()->input[0], session.GetTrace(0)->GetSample(100) * 2.0f * 0.001f);
    EXPECT_FALSE(session.GetWavelet()->result.empty());
}

TEST(RecordOperationsTest, SemblanceScanGivesATracePerSlownessAndAThousandForCoherentTraces) {
    RecordSession session;
    Load(session, CoherentRecord(6, 400));
    session.GetDisplay()->firstSample = 0;
    session.GetDisplay()->sampleCount = 400;
    // The name kept here is the one that the scan writes into the note of its result.
    session.KeepName("", "coherent");
    QZ_WaveData out;
    // 10 ms windows every 5 ms, slownesses 0 .. 1 in steps of 0.25: 4 + 2 traces.
    ASSERT_EQ(session.SemblanceScan(1, 6, 0.25f, 1.0f, 0.0f, 0.005f, 0.01f, &out, 0), 1);
    ASSERT_EQ(out.GetTraceCount(), 6);
    // 400 ms in steps of 5 ms give 80 intervals and so 81 samples.
    EXPECT_EQ(out.GetTraceSampleCount(0), 400 / 5 + 1);
    const TraceHeader& h = out.GetTrace(1)->GetHeader();
    // The third receiver coordinate carries the trace's slowness: trace 1 stands for 1 x 0.25.
    EXPECT_FLOAT_EQ(h.RECEIVER_LOCATION[2], 0.25);
    // Samples are stored as semblance times 1000, so a stored 1000 times this factor reads as 1.
    EXPECT_DOUBLE_EQ(h.DESCALING_FACTOR, 0.001);
    EXPECT_NEAR(h.SAMPLE_INTERVAL, 0.005, 1e-12);
    EXPECT_DOUBLE_EQ(h.MAX, 1000.0);
    EXPECT_EQ(h.FORMAT, 1);
    // Slowness 0 lines the channels up: every full window is perfectly coherent.
    EXPECT_NEAR(out.GetTrace(0)->GetSample(10), 1000.0, 1e-2);
    EXPECT_EQ(HeaderText(out.GetFileHeader()->NOTE), "Waveform:coherent (Chn:1...6)");
    EXPECT_EQ(HeaderText(out.GetFileHeader()->COMMENTS), "Semblance, w=0.010 (Time(sec))");
    EXPECT_EQ(HeaderText(out.GetFileHeader()->RCV_NOTE), "Slowness");
    // Slowness 1 shifts channel c by c samples per metre: no longer coherent.
    EXPECT_LT(out.GetTrace(4)->GetSample(10), 999.0);

    // At 1 ms per sample a window of 0.004 s has 4 samples and a step of 0.0008 s less than one.
    // Besides the cases named below, a last channel before the first and a slowness step of 0 are
    // refused too.
    struct Refused {
        int first;
        int last;
        float step;
        float timeStep;
        float window;
    };
    // A window below 5 samples, a step below one sample, channel 0, channels beyond the record.
    for (const Refused r : {Refused{1, 6, 0.25f, 0.005f, 0.004f}, Refused{1, 6, 0.25f, 0.0008f, 0.01f},
                            Refused{0, 6, 0.25f, 0.005f, 0.01f}, Refused{1, 7, 0.25f, 0.005f, 0.01f},
                            Refused{4, 2, 0.25f, 0.005f, 0.01f}, Refused{1, 6, 0.0f, 0.005f, 0.01f}}) {
        QZ_WaveData refused;
        EXPECT_EQ(
            session.SemblanceScan(r.first, r.last, r.step, 1.0f, 0.0f, r.timeStep, r.window, &refused, 0), 0)
            << r.first << " " << r.last << " " << r.window;
    }
}

TEST(RecordOperationsTest, SeparatingSevenTracesWritesThreeComponentFiles) {
    kelmu_test::TempFolder folder;
    const std::string path = folder / "three.sg2";
    // Saved and opened again, so that the session has a path from which the names of the parts can
    // be made.
    ASSERT_TRUE(RampRecord(7)->SaveTo(path));
    RecordSession session;
    ASSERT_TRUE(session_test::OpenInto(session, path));
    const std::vector<std::string> written = session.SeparateComponents();
    ASSERT_EQ(written, (std::vector<std::string>{folder / "three_C1.sg2", folder / "three_C2.sg2",
                                                 folder / "three_C3.sg2"}));
    // Trace k starts at 100 k: trace 6 is appended before the walk stops at the missing trace 7.
    const std::vector<std::vector<int>> expected = {{0, 300, 600}, {100, 400}, {200, 500}};
    // Traces are dealt out in turn, trace k to part k mod 3, so with seven of them the first part
    // gets one more than the others.
    for (int c = 0; c < 3; ++c) {
        OpenedRecord part = OpenRecordFile(written[c]);
        ASSERT_NE(part.record, nullptr) << c;
        std::vector<int> firsts;
        for (int i = 0; i < part.record->GetTraceCount(); ++i)
            firsts.push_back(FirstSample(*part.record, i));
        EXPECT_EQ(firsts, expected[c]) << c;
    }
    // Parts that cannot be written are not named.
    session.GetWaveData()->SetPathName(folder / "gone/three.sg2");
    EXPECT_TRUE(session.SeparateComponents().empty());
}

// ---- Exports over a series ----

class SeriesExportTest : public ::testing::Test {
protected:
    // Six digits with leading zeros: prefix "ev", number 1 and ending ".sg2" give "ev000001.sg2"
    // in the test's folder.
    std::string Name(const std::string& prefix, int n, const char* ending) const {
        char b[32];
        std::snprintf(b, sizeof b, "%06d", n);
        return dir_ + prefix + b + ending;
    }
    // ev000001.sg2 .. of two ramp traces each, start seconds 1700000000 + n; the first in the document.
    void WriteSeries(int count) {
        for (int n = 1; n <= count; ++n) {
            std::unique_ptr<QZ_WaveData> d = RampRecord(2);
            // The second argument is in microseconds: 500 appears as .000500 in the event time
            // list.
            d->SetFileTime(1700000000 + n, 500);
            ASSERT_TRUE(d->SaveTo(Name("ev", n, ".sg2")));
        }
        // Opened after the whole series is on disk, as the exports go on from this record to the
        // files numbered after it.
        ASSERT_TRUE(session_test::OpenInto(session_, Name("ev", 1, ".sg2")));
    }
    // The order of these members matters: dir_ reads folder_, and scopedPrompter_ refers to
    // prompter_. Destruction runs backwards, so the session ends while the prompter is still
    // installed and the folder still there.
    kelmu_test::TempFolder folder_;
    std::string dir_ = folder_.Path();
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    RecordSession session_;
};

TEST_F(SeriesExportTest, TheEventTimeListOfTwelveRecordsHasTwelveRows) {
    WriteSeries(12);
    // The answer has to be queued before the export starts, since the question comes up during the
    // call. No ends the series.
    prompter_.Queue(PromptAnswer::No); // the search past the last file
    const std::string list = dir_ + "times.ps0";
    session_.WriteEventTimeList(list);
    const std::string text = kelmu_test::ReadText(list);
    EXPECT_EQ(text.rfind("PSDATA02\nEvent time from SEG2 files\nSTART_TIME: ", 0), 0u);
    EXPECT_NE(text.find("\nSAMPLES 0000012\nt0,s\tpeak\tm\n1\t1\t1\nPLOT_TYPE: 1\t1\t1\nPLOT_XY: 1\t2\t2\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n1700000001.000500\t"), std::string::npos);
    EXPECT_NE(text.find("\n1700000012.000500\t"), std::string::npos);
    // Eight heading lines come before the rows, from PSDATA02 to PLOT_XY, and then one row for
    // each record.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + 12);
}

TEST_F(SeriesExportTest, Seg2ExportNamesEachEventAndShiftsItsTime) {
    WriteSeries(3);
    // Clears the number of the open record, so that the export has to look for it in the comments.
    session_.GetWaveData()->eventNumber = -1;
    prompter_.Queue(PromptAnswer::No);
    // The last argument is taken off the start time in seconds: record 1 goes from 1700000001 to
    // 1699999991.
    EXPECT_EQ(session_.ExportEventsSeg2(dir_ + "out", 0, 10.0f), 3);
    for (int n = 1; n <= 3; ++n) {
        // The first takes its number from the comments (none: 0), the others from their files.
        OpenedRecord r = OpenRecordFile(Name("out", n == 1 ? 0 : n, ".sg2"));
        ASSERT_NE(r.record, nullptr) << n;
        EXPECT_EQ(r.record->GetFileHeader()->TIME_SEC_USEC[0], 1700000000u + n - 10u) << n;
    }
}

TEST_F(SeriesExportTest, EscapeDuringTheTextExportAsksAndYesStops) {
    WriteSeries(3);
    ScriptedInputSource input;
    ScopedInputSource scoped(input);
    // The waiting input and the Escape key held down together make the export ask whether to stop.
    input.Queue(true);
    input.SetEscapeDown(true);
    prompter_.Queue(PromptAnswer::Yes);
    session_.ExportEventsText(dir_ + "txt", 0);
    EXPECT_TRUE(FileExists(Name("txt", 0, ".txt")));
    // The question comes after a file is saved, so the first one exists and Yes keeps the second
    // from being written.
    EXPECT_FALSE(FileExists(Name("txt", 1, ".txt")));
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{Name("txt", 0, ".txt") + " is the last saved file. Sure to exit?"});
    // Without a key every record is written, AE files for kinds beyond 1.
    ASSERT_TRUE(session_test::OpenInto(session_, Name("ev", 1, ".sg2")));
    input.SetEscapeDown(false);
    prompter_.Queue(PromptAnswer::No);
    session_.ExportEventsText(dir_ + "aew", 2);
    // The files are numbered by a count from 0, unlike the SEG-2 export, which uses the event
    // numbers.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FileExists(Name("aew", i, ".aew"))) << i;
}
