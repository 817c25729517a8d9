// The document's shared operations (spectra, animation step, semblance scan, the three-component
// split, the series exports) and the main frame's commands on the active document (Save Pickup,
// Unify Delays, Subtract reference, Noise checking, Semblance).
#include "modal_script.h"
#include "wave_window_fixture.h"

#include "acquisition/wave_ad.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "core/paths.h"
#include "formats/registry.h"
#include "platform/command.h"
#include "platform/input_wait.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/template_dialog.h"
#include "platform/status.h"
#include "plot/ui/html_view.h"
#include "wave/butterworth.h"
#include "wave/wavelet.h"

#include <QAbstractButton>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace platform;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;
using wave_window::RampRecord;

namespace {

// A record of traces of the same sine at receivers 1 m apart, one with a P pick each.
std::unique_ptr<QZ_WaveData> CoherentRecord(int traces, int samples) {
    // The sine 100 sin(0.3 i) is the same in each trace, so at zero slowness the channels agree
    // completely; the semblance test gets its full score from that.
    auto d = std::make_unique<QZ_WaveData>();
    for (int k = 0; k < traces; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(samples);
        t->SetSampleInterval(0.001);
        // A factor of 1 keeps the stored sample equal to the scaled value, so the wavelet test can
        // leave it out of its expected number.
        t->SetDescale(1.0);
        for (int i = 0; i < samples; ++i)
            t->GetSamples()[i] = static_cast<float>(100.0 * std::sin(0.3 * i));
        // Receiver k stands k metres along x. These distances are what a slowness turns into time
        // shifts, so other positions would change the scan's expected results.
        t->SetReceiverXyz(k, 0, 0);
        t->UpdateRange(false);
        d->AddTrace(std::move(t));
    }
    return d;
}

// Identifies a ramp trace after it has been moved to another record: sample i of ramp trace k
// holds 100 k + i, so the first sample alone tells k.
int FirstSample(const QZ_WaveData& d, int trace) {
    return static_cast<int>(d.GetTrace(trace)->GetSample(0));
}

// Sums over every template, so a document opened under any of them counts. Tests compare the
// number before and after a command instead of assuming a fixed one.
std::size_t OpenDocuments(platform::App& app) {
    std::size_t n = 0;
    for (const auto& t : app.Templates())
        n += t->Documents().size();
    return n;
}

} // namespace

// ---- Without a window ----

TEST(DocumentOperationsTest, AutomaticSpectraTakeTheLargestSegmentsThatFitTheShownWindow) {
    struct Case {
        // Four segments have to fit into the shown count: 512 still takes 128 because 4 x 128 is
        // exactly 512, and 128 takes 32 because 4 x 32 is exactly 128.
        std::int64_t shown;
        int segment;
    };
    // 4 x 128 = 512 <= 1000 < 1024; fewer than 128 shown samples give 16.
    for (const Case c : {Case{1000, 128}, Case{512, 128}, Case{127, 16}, Case{128, 32}}) {
        // A new document for each case keeps the window and spectra of the previous one out of the
        // result.
        CKelmuDoc doc;
        doc.SetWaveData(RampRecord(2));
        doc.ResetView();
        doc.GetDisplay()->sampleCount = c.shown;
        // The second trace becomes the comparison, so both spectra are computed and must come out
        // with the same length.
        doc.SetCompareIndex(1);
        doc.ComputeSpectra(0, 0, 0);
        EXPECT_EQ(doc.GetSpectrumSegmentLength(), c.segment) << c.shown;
        EXPECT_EQ(doc.GetSelectedSpectrum().size(), static_cast<std::size_t>(c.segment));
        EXPECT_EQ(doc.GetCompareSpectrum().size(), static_cast<std::size_t>(c.segment));
    }
    // Segments past the trace's end move back; a trace shorter than them is read as zeros.
    CKelmuDoc doc;
    doc.SetWaveData(RampRecord(1));
    doc.ResetView();
    doc.GetDisplay()->firstSample = 900;
    doc.GetDisplay()->sampleCount = 1000;
    doc.ComputeSpectra(0, 0, 0);
    // The automatic length is 128 here, so the four segments span 512 samples. From 900 they would
    // end at 1412, past the 1000 of the trace, and the start moves back to 488.
    EXPECT_EQ(doc.GetSpectrumFirstSample(), 1000 - 512);
    doc.ComputeSpectra(512, 0, 0);
    // A request of 512 is reported below as a segment length of 256. Four of those span 1024
    // samples, more than the trace's 1000, so the start stops at 0 rather than at -24.
    EXPECT_EQ(doc.GetSpectrumFirstSample(), 0);
    EXPECT_EQ(doc.GetSpectrumSegmentLength(), 256);
}

TEST(DocumentOperationsTest, AnimationStepsMoveTheWindowAndTurnTheAngles) {
    struct Case {
        // Kind 0 moves the window, 1 turns the azimuth, 2 turns the dip, and 3 turns the azimuth
        // and derives the dip from it.
        int kind;
        // 1 and -1 step forward and back. 2 puts a window at 899, one sample short of the limit
        // 1000 - 100, an azimuth at 0 and a dip at 90. 0 sends the window to the start but leaves
        // kind 3 as it is.
        int direction;
        int position;
        float azimuth;
        float dip;
        // A forward step that reaches shown samples less window length wraps to the start: 895 + 5
        // = 900 gives 0. A backward step stops at 0 instead of wrapping: 3 - 5 gives 0.
        int wantPosition;
        // Kind 1 wraps at a full turn in either direction and keeps the remainder, 359.5 + 1
        // giving 0.5. Kind 3 runs on to 1080 degrees before it returns to 0.
        float wantAzimuth;
        // A dip that passes 90 jumps to the opposite end without keeping the remainder: 89.5 + 1
        // gives -90, and -89.5 - 1 gives 90.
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
        CKelmuDoc doc;
        doc.SetWaveData(RampRecord(1));
        doc.ResetView();
        doc.GetDisplay()->sampleCount = 1000;
        // The pointer leads to the document's own settings, so the checks after the step read what
        // StepAnimation wrote.
        MotionSettings* m = doc.GetMotionSettings();
        m->animationKind = c.kind;
        m->position = c.position;
        m->azimuth = c.azimuth;
        m->dip = c.dip;
        m->length = 100;
        m->step = 5;
        doc.StepAnimation(c.direction);
        EXPECT_EQ(m->position, c.wantPosition) << c.kind << " " << c.direction;
        EXPECT_NEAR(m->azimuth, c.wantAzimuth, 1e-4) << c.kind << " " << c.direction;
        EXPECT_NEAR(m->dip, c.wantDip, 1e-4) << c.kind << " " << c.direction;
    }
    // The function: dip = (1 - |sin(az 0.6 0.017477)|^(5/3)) 90 at the new azimuth 91.
    CKelmuDoc doc;
    doc.SetWaveData(RampRecord(1));
    doc.GetMotionSettings()->animationKind = 3;
    doc.GetMotionSettings()->azimuth = 90.0f;
    doc.GetMotionSettings()->step = 5;
    // The azimuth turns first and the dip follows from the new value: 91 gives about 25.9 degrees,
    // while the old 90 would give about 26.7, far outside the tolerance.
    doc.StepAnimation(1);
    EXPECT_NEAR(doc.GetMotionSettings()->dip,
                (1.0 - std::pow(std::sin(91.0 * 0.6 * 0.017477), 5.0 / 3.0)) * 90.0, 1e-3);
}

TEST(DocumentOperationsTest, FilterEdgesInHertzBecomeFractionsOfTheSelectedTracesRate) {
    CKelmuDoc empty;
    // A document without a record has no trace to filter and reports 0 instead of failing.
    EXPECT_EQ(empty.FilterTrace(0), 0);
    CKelmuDoc doc;
    doc.SetWaveData(CoherentRecord(2, 400)); // 1000 samples per second
    doc.ResetView();
    // The edges are given in hertz: at 1000 samples per second 50 and 100 become 0.05 and 0.1, the
    // fractions handed to the filter directly below.
    doc.DesignFilter(0, 0.0f, 0.0f, 50.0f, 100.0f, 0.1f, 0.1f);
    ASSERT_EQ(doc.FilterTrace(1), 1);
    QZ_ButterworthFilter direct;
    ASSERT_GT(direct.Design(0, 0.0f, 0.0f, 0.05f, 0.1f, 0.1f, 0.1f), 0);
    // The document filters its samples in place, so the comparison needs a second, unfiltered copy
    // of the same record.
    std::unique_ptr<QZ_WaveData> same = CoherentRecord(2, 400);
    direct.ApplyInPlace(same->GetTrace(1)->GetSamples(), 400);
    // The first sample, one inside and the last are compared, so a difference at either end of the
    // trace would show too.
    for (int i : {0, 17, 399})
        EXPECT_FLOAT_EQ(doc.GetTrace(1)->GetSample(i), same->GetTrace(1)->GetSample(i)) << i;
    EXPECT_EQ(doc.GetTrace(0)->GetSample(17), same->GetTrace(0)->GetSample(17)); // trace 0 untouched
}

TEST(DocumentOperationsTest, TheWaveletTakesTheShownWindowOfTheSelectedTrace) {
    CKelmuDoc doc;
    doc.SetWaveData(CoherentRecord(2, 400));
    doc.ResetView();
    doc.GetDisplay()->firstSample = 100;
    doc.GetDisplay()->sampleCount = 500; // beyond the trace: as far as it reaches
    // A zoom other than 1 makes its part in the scaling visible in the input check below.
    doc.GetDisplay()->ampZoom = 2.0f;
    doc.ComputeWavelet();
    ASSERT_NE(doc.GetWavelet(), nullptr);
    // The window asks for samples 100 to 599, but the trace ends after 400, which leaves 300.
    ASSERT_EQ(doc.GetWavelet()->inputCount, 300);
    // samples x descaling factor x amplitude zoom x 0.001
    EXPECT_FLOAT_EQ(doc.GetWavelet()->input[0], doc.GetTrace(0)->GetSample(100) * 2.0f * 0.001f);
    EXPECT_FALSE(doc.GetWavelet()->result.empty());
}

TEST(DocumentOperationsTest, SemblanceScanGivesATracePerSlownessAndAThousandForCoherentTraces) {
    CKelmuDoc doc;
    doc.SetWaveData(CoherentRecord(6, 400));
    doc.ResetView();
    doc.GetDisplay()->firstSample = 0;
    doc.GetDisplay()->sampleCount = 400;
    // The title has to be set before the scan, which writes it into the result's note.
    doc.SetTitle("coherent");
    QZ_WaveData out;
    // 10 ms windows every 5 ms, slownesses 0 .. 1 in steps of 0.25: 4 + 2 traces.
    ASSERT_EQ(doc.SemblanceScan(1, 6, 0.25f, 1.0f, 0.0f, 0.005f, 0.01f, &out, 0), 1);
    ASSERT_EQ(out.GetTraceCount(), 6);
    // One sample for each shift of 5 ms, which is 5 samples at this record's interval: 400 / 5 + 1
    // = 81.
    EXPECT_EQ(out.GetTraceSampleCount(0), 400 / 5 + 1);
    const TraceHeader& h = out.GetTrace(1)->GetHeader();
    // The slowness of a result trace is stored as its receiver depth: trace 1 holds 0 + 1 x 0.25.
    EXPECT_FLOAT_EQ(h.RECEIVER_LOCATION[2], 0.25);
    // Coherence is stored in thousandths, so the full value 1000 times this factor reads as 1.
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

    // Each case breaks one condition of the accepted scan above, so a refusal can be put down to
    // that condition.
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
        // The last two cases are a first channel after the last one and a slowness step of 0, with
        // which the scan would never reach its highest slowness.
        QZ_WaveData refused;
        EXPECT_EQ(doc.SemblanceScan(r.first, r.last, r.step, 1.0f, 0.0f, r.timeStep, r.window, &refused, 0),
                  0)
            << r.first << " " << r.last << " " << r.window;
    }
}

// ---- In the program's window ----

class DocumentCommandsTest : public wave_window::WaveWindowTest {
protected:
    // The base class goes first because the recording frame is attached to the document it
    // provides.
    void SetUp() override {
        WaveWindowTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        dir_ = folder_.path().toStdString() + "/";
        // The frame ties the recorder to the document as one more listener, so the tests can read
        // which update hints a command sent.
        recorderFrame_ = new AttachingFrame;
        recorderFrame_->Attach(doc_, &recorder_);
    }
    void TearDown() override {
        // The frame goes while the fixture's document is still there. If SetUp stopped early the
        // pointer is still null, and deleting null does nothing.
        delete recorderFrame_;
        WaveWindowTest::TearDown();
    }
    bool Run(int id) { return app_->ExecuteCommand(id); }
    // Asks the current command route for the state of an id without running the command. The
    // answer depends on the active view and document.
    CmdUI State(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    // Another pane than the waveform view, so that the ids it answers itself reach the main frame.
    void ActivateHelpPane() { frame_->SetActiveView(frame_->GetHtmlHelpView(0)); }

    QTemporaryDir folder_;
    std::string dir_;
    HintRecorder recorder_;
    AttachingFrame* recorderFrame_ = nullptr;
};

TEST_F(DocumentCommandsTest, SavePickupOfAnUnpickedRecordShowsTheFailure) {
    Load(RampRecord(2));
    const std::string file = dir_ + "picks.txt";
    // The first command asks with an Open dialog, so the file is there before its name is queued.
    std::ofstream(file) << "";
    dialogs_.QueueFile(file);
    ASSERT_TRUE(Run(ids::kSavePickup));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "Save pickup data");
    EXPECT_EQ(dialogs_.FileRequests()[0].filter, "(*.txt)|*.txt||");
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"Failed to save pickup data, be sure all traces have been processed"});

    // Picked traces go into the single-row form; a cancelled dialog fails the same way.
    doc_->GetTrace(0)->SetPickP(100, 2.0f);
    doc_->GetTrace(1)->SetPickP(120, 2.0f);
    // Drops the first command's message, so that the check for no messages speaks for the second
    // command alone.
    prompter_.Clear();
    dialogs_.QueueFile(file);
    ASSERT_TRUE(Run(ids::kSavePickupRow));
    EXPECT_EQ(dialogs_.FileRequests().back().kind, FileDialogKind::Save);
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_NE(kelmu_test::ReadText(file).find("Wave_file: "), std::string::npos);
    // No file name is queued this time, which stands for the cancelled dialog.
    ASSERT_TRUE(Run(ids::kSavePickupRow));
    EXPECT_EQ(prompter_.Texts().size(), 1u);
}

TEST_F(DocumentCommandsTest, UnifyDelaysCountsAModificationAndSendsHintOne) {
    std::unique_ptr<QZ_WaveData> d = RampRecord(2);
    // Only the second trace gets this delay, so the two differ and the command has something to
    // unify.
    d->GetTrace(1)->SetDelay(0.05);
    Load(std::move(d));
    const int count = doc_->GetWaveData()->GetModCount();
    // Loading may have sent hints of its own; clearing them leaves only what the command sends.
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kUnifyDelays));
    EXPECT_GT(doc_->GetWaveData()->GetModCount(), count);
    EXPECT_EQ(recorder_.hints, std::vector<long>{1});
    // Nothing left to unify: no update.
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kUnifyDelays));
    EXPECT_TRUE(recorder_.hints.empty());
}

TEST_F(DocumentCommandsTest, NoiseCheckingIsDisabledOnAFileRecordAndShowsTheDevicesFlag) {
    Load(RampRecord(2));
    EXPECT_FALSE(State(ids::kNoiseChecking).Enabled());
    for (const bool flag : {false, true}) {
        auto device = std::make_unique<QZ_WaveAD>();
        // The flag is set before the device record is handed over, since Load takes ownership of
        // it.
        device->noiseCheck = flag;
        Load(std::move(device));
        const CmdUI ui = State(ids::kNoiseChecking);
        EXPECT_TRUE(ui.Enabled());
        EXPECT_EQ(ui.Checked(), flag);
    }
}

TEST_F(DocumentCommandsTest, SubtractReferenceStaysInsideBothRecords) {
    Load(RampRecord(3));
    // A reference of two traces of 500 samples of 1.
    auto ref = std::make_unique<QZ_WaveData>();
    // The reference is smaller in both directions, two traces against three and 500 samples
    // against 1000, so each limit of the subtraction is met.
    for (int k = 0; k < 2; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(500);
        t->SetSampleInterval(0.01);
        for (int i = 0; i < 500; ++i)
            t->GetSamples()[i] = 1.0f;
        ref->AddTrace(std::move(t));
    }
    doc_->SetReference(std::move(ref));
    // While the waveform view is active the id is its Clip None.
    frame_->SetActiveView(view_);
    ASSERT_TRUE(Run(ids::kSubtractReference));
    // The active view took the id for itself, so the sample still has its ramp value 10.
    EXPECT_EQ(doc_->GetTrace(0)->GetSample(10), 10.0f);
    ActivateHelpPane();
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kSubtractReference));
    EXPECT_EQ(doc_->GetTrace(0)->GetSample(10), 9.0f);
    EXPECT_EQ(doc_->GetTrace(1)->GetSample(499), 100.0f + 499.0f - 1.0f);
    // Sample 500 lies just past the end of the reference and keeps 100 + 500. The line before
    // checks the last sample that is still reduced.
    EXPECT_EQ(doc_->GetTrace(1)->GetSample(500), 600.0f);
    // The reference has no third trace, so this one keeps 200 + 10.
    EXPECT_EQ(doc_->GetTrace(2)->GetSample(10), 210.0f);
    EXPECT_TRUE(recorder_.hints.empty());
}

TEST_F(DocumentCommandsTest, SemblanceRunsFromTheDialogIntoOneNewDocument) {
    Load(CoherentRecord(6, 400));
    ActivateHelpPane();
    const std::string name = dir_ + "semb.sg2";
    std::ofstream(name) << "";
    std::string windowLabel;
    // The answer is set up before the command runs, because the command does not return until its
    // modal dialog has been closed.
    AnswerNextModal([&](QDialog& dialog) {
        auto& d = static_cast<TemplateDialog&>(dialog);
        windowLabel = d.ItemText(CDlgSemb::kWindowLabel);
        qobject_cast<QAbstractButton*>(d.Item(ids::kIdOk))->click();
    });
    dialogs_.QueueFile(name);
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSemblanceScattered));
    EXPECT_EQ(windowLabel, "Window length (Time(sec)"); // the string and the time title as they stand
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "Save Semblance data");
    EXPECT_EQ(OpenDocuments(*app_), before + 1);
    // The dialog's defaults: slowness -1 .. 1 in steps of 0.1, shift 5 and window 25 samples.
    QZ_WaveData expected;
    // At 1 ms per sample the shift of 5 samples is 0.005 s and the window of 25 is 0.025 s. The
    // same scan is run directly to get the expected trace count.
    ASSERT_EQ(doc_->SemblanceScan(1, 6, 0.1f, 1.0f, -1.0f, 0.005f, 0.025f, &expected, 1), 1);
    OpenedRecord written = OpenRecordFile(name);
    ASSERT_NE(written.record, nullptr);
    EXPECT_EQ(written.record->GetTraceCount(), expected.GetTraceCount());
}

TEST_F(DocumentCommandsTest, SemblanceFromChannelZeroEndsSilently) {
    Load(CoherentRecord(6, 400));
    ActivateHelpPane();
    AnswerNextModal([&](QDialog& dialog) {
        auto& d = static_cast<TemplateDialog&>(dialog);
        TypeInto(d.Item(CDlgSemb::kFirstTrace), "0");
        qobject_cast<QAbstractButton*>(d.Item(ids::kIdOk))->click();
    });
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSemblanceDirect));
    // The scan is refused before a file name is asked for, so neither a file dialog nor a message
    // appears.
    EXPECT_TRUE(dialogs_.FileRequests().empty());
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_EQ(OpenDocuments(*app_), before);
}

TEST_F(DocumentCommandsTest, SemblanceChannelsOutOfOrderOrTooFewEndSilently) {
    struct Case {
        const char* first;
        const char* last;
    };
    // Last below first + 3 on a record of six traces, all inside the dialog's own ranges (last 4 or more):
    // three channels, first after last, first equal to last.
    Load(CoherentRecord(6, 400));
    ActivateHelpPane();
    for (const Case c : {Case{"3", "5"}, Case{"5", "4"}, Case{"4", "4"}}) {
        // One script answers one dialog, so each round sets up its own. It runs within the same
        // round, which keeps the captured case valid.
        AnswerNextModal([&](QDialog& dialog) {
            auto& d = static_cast<TemplateDialog&>(dialog);
            TypeInto(d.Item(CDlgSemb::kFirstTrace), c.first);
            TypeInto(d.Item(CDlgSemb::kLastTrace), c.last);
            qobject_cast<QAbstractButton*>(d.Item(ids::kIdOk))->click();
        });
        const std::size_t before = OpenDocuments(*app_);
        ASSERT_TRUE(Run(ids::kSemblanceDirect));
        EXPECT_TRUE(dialogs_.FileRequests().empty()) << c.first << " " << c.last;
        EXPECT_TRUE(prompter_.Texts().empty()) << c.first << " " << c.last;
        EXPECT_EQ(OpenDocuments(*app_), before) << c.first << " " << c.last;
    }
}

TEST_F(DocumentCommandsTest, ASemblanceResultThatCannotBeSavedOpensNothing) {
    Load(CoherentRecord(6, 400));
    ActivateHelpPane();
    AnswerNextModal([&](QDialog& dialog) {
        qobject_cast<QAbstractButton*>(static_cast<TemplateDialog&>(dialog).Item(ids::kIdOk))->click();
    });
    // The parent folder does not exist, so the write fails although the scan itself succeeds and
    // the name is asked for.
    const std::string name = dir_ + "no-such-folder/semb.sg2";
    dialogs_.QueueFile(name);
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSemblanceScattered));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(OpenDocuments(*app_), before);
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(DocumentCommandsTest, SplitRecordsThatCannotBeSavedOpenNothing) {
    const std::string folder = dir_ + "gone/";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = folder + "three.sg2";
    ASSERT_TRUE(RampRecord(7)->SaveTo(path));
    ASSERT_TRUE(app_->OpenDocumentFile(path));
    // The parts are written beside the record, whose folder has gone meanwhile.
    std::filesystem::remove_all(folder);
    // Counted after the record has been opened, so only documents made by the split could change
    // the number.
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSeparateComponents));
    EXPECT_EQ(OpenDocuments(*app_), before);
}

TEST_F(DocumentCommandsTest, SeparatingSevenTracesOpensThreeComponentDocuments) {
    const std::string path = dir_ + "three.sg2";
    ASSERT_TRUE(RampRecord(7)->SaveTo(path));
    ASSERT_TRUE(app_->OpenDocumentFile(path));
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSeparateComponents));
    EXPECT_EQ(OpenDocuments(*app_), before + 3);
    // Trace k starts at 100 k.
    const std::vector<std::vector<int>> expected = {{0, 300, 600}, {100, 400}, {200, 500}};
    // Part c takes every third trace starting at c. Seven traces therefore divide into 3, 2 and 2,
    // and the files are numbered from _C1.
    for (int c = 0; c < 3; ++c) {
        OpenedRecord part = OpenRecordFile(dir_ + "three_C" + std::to_string(c + 1) + ".sg2");
        ASSERT_NE(part.record, nullptr) << c;
        std::vector<int> firsts;
        for (int i = 0; i < part.record->GetTraceCount(); ++i)
            firsts.push_back(FirstSample(*part.record, i));
        EXPECT_EQ(firsts, expected[c]) << c;
    }
}

// ---- Exports over a series ----

class SeriesExportTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        dir_ = folder_.path().toStdString() + "/";
    }
    // Pads the number to six digits, as in the names the exports write: prefix ev, number 1 and
    // ending .sg2 give ev000001.sg2 in the test's folder.
    std::string Name(const std::string& prefix, int n, const char* ending) const {
        char b[32];
        std::snprintf(b, sizeof b, "%06d", n);
        return dir_ + prefix + b + ending;
    }
    // ev000001.sg2 .. of two ramp traces each, start seconds 1700000000 + n; the first in the document.
    void WriteSeries(int count) {
        for (int n = 1; n <= count; ++n) {
            std::unique_ptr<QZ_WaveData> d = RampRecord(2);
            // The second argument is in microseconds: 500 shows up as .000500 in the event time
            // list.
            d->SetFileTime(1700000000 + n, 500);
            ASSERT_TRUE(d->SaveTo(Name("ev", n, ".sg2")));
        }
        // The first record is read back from disk instead of being kept from memory, so the
        // document's record comes from a file that belongs to the series.
        OpenedRecord first = OpenRecordFile(Name("ev", 1, ".sg2"));
        ASSERT_NE(first.record, nullptr);
        Load(std::move(first.record));
    }
    QTemporaryDir folder_;
    std::string dir_;
};

TEST_F(SeriesExportTest, TheEventTimeListOfTwelveRecordsHasTwelveRows) {
    WriteSeries(12);
    prompter_.Queue(PromptAnswer::No); // the search past the last file
    const std::string list = dir_ + "times.ps0";
    doc_->WriteEventTimeList(list);
    const std::string text = kelmu_test::ReadText(list);
    // A search backwards that may begin only at position 0 succeeds just when the text starts with
    // this header.
    EXPECT_EQ(text.rfind("PSDATA02\nEvent time from SEG2 files\nSTART_TIME: ", 0), 0u);
    EXPECT_NE(text.find("\nSAMPLES 0000012\nt0,s\tpeak\tm\n1\t1\t1\nPLOT_TYPE: 1\t1\t1\nPLOT_XY: 1\t2\t2\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n1700000001.000500\t"), std::string::npos);
    EXPECT_NE(text.find("\n1700000012.000500\t"), std::string::npos);
    // The header takes eight lines, from PSDATA02 to PLOT_XY, and each of the twelve records adds
    // one row.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + 12);
}

TEST_F(SeriesExportTest, Seg2ExportNamesEachEventAndShiftsItsTime) {
    WriteSeries(3);
    // With -1 the record carries no event number of its own, so the export has to look for one
    // elsewhere.
    doc_->GetWaveData()->eventNumber = -1;
    prompter_.Queue(PromptAnswer::No);
    EXPECT_EQ(doc_->ExportEventsSeg2(dir_ + "out", 0, 10.0f), 3);
    for (int n = 1; n <= 3; ++n) {
        // The first takes its number from the comments (none: 0), the others from their files.
        OpenedRecord r = OpenRecordFile(Name("out", n == 1 ? 0 : n, ".sg2"));
        ASSERT_NE(r.record, nullptr) << n;
        // The shift of 10 seconds is subtracted: event 1 starts at 1700000001 and is written with
        // 1699999991.
        EXPECT_EQ(r.record->GetFileHeader()->TIME_SEC_USEC[0], 1700000000u + n - 10u) << n;
    }
}

TEST_F(SeriesExportTest, EscapeDuringTheTextExportAsksAndYesStops) {
    WriteSeries(3);
    ScriptedInputSource input;
    // Puts the scripted input in place of the real keyboard for the rest of this scope.
    ScopedInputSource scoped(input);
    input.Queue(true);
    input.SetEscapeDown(true);
    prompter_.Queue(PromptAnswer::Yes);
    doc_->ExportEventsText(dir_ + "txt", 0);
    // The question comes after a record has been written, so stopping keeps the first file and
    // only the second is missing.
    EXPECT_TRUE(FileExists(Name("txt", 0, ".txt")));
    EXPECT_FALSE(FileExists(Name("txt", 1, ".txt")));
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{Name("txt", 0, ".txt") + " is the last saved file. Sure to exit?"});
    // Without a key every record is written, AE files for kinds beyond 1.
    Load(OpenRecordFile(Name("ev", 1, ".sg2")).record);
    // The scripted key stays down until it is released here; otherwise the second export would be
    // interrupted too.
    input.SetEscapeDown(false);
    prompter_.Queue(PromptAnswer::No);
    doc_->ExportEventsText(dir_ + "aew", 2);
    // The text export numbers its files from 0 in the order written, so events 1 to 3 become 0 to
    // 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FileExists(Name("aew", i, ".aew"))) << i;
}
