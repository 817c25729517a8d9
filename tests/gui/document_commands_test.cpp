// The main frame's commands on the active document: Save Pickup, Unify Delays, Subtract reference,
// Noise checking, Semblance, and the three-component split that opens its files (the analyses
// themselves: tests/session/record_operations_test.cpp).
#include "modal_script.h"
#include "wave_window_fixture.h"

#include "acquisition/wave_ad.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "formats/registry.h"
#include "platform/command.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/template_dialog.h"
#include "plot/ui/html_view.h"

#include <QAbstractButton>

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace platform;
using kelmu_test::CoherentRecord;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;
using wave_window::RampRecord;

namespace {

// Counts over every template, so a document is found whichever template opened it. The tests
// compare a count taken just before the command with one taken after it, because documents that
// are already open count too.
std::size_t OpenDocuments(platform::App& app) {
    std::size_t n = 0;
    for (const auto& t : app.Templates())
        n += t->Documents().size();
    return n;
}

} // namespace

// Runs main frame commands on the fixture's document while a recorder attached to that document
// collects its update hints. Files that the commands write go into a temporary folder made afresh
// for each test.
class DocumentCommandsTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        // The trailing slash lets the tests append a bare file name to the folder.
        dir_ = folder_.path().toStdString() + "/";
        recorderFrame_ = new AttachingFrame;
        // Comes after the base SetUp because the attachment needs the fixture's document.
        recorderFrame_->Attach(doc_, &recorder_);
    }
    void TearDown() override {
        // The frame goes first, while the document it was attached to and the recorder it refers
        // to still exist. If SetUp stopped early, the pointer is still null and the delete does
        // nothing.
        delete recorderFrame_;
        WaveWindowTest::TearDown();
    }
    // True means that some target took the command, not that it achieved anything: refused and
    // failed commands below also return true, so each test checks the effects separately.
    bool Run(int id) { return app_->ExecuteCommand(id); }
    // Sends an update request along the application's command route without executing the command,
    // and returns the enabled and checked state that the handlers left in it.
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
    std::ofstream(file) << "";
    dialogs_.QueueFile(file);
    ASSERT_TRUE(Run(ids::kSavePickup));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    // The Lurik form appends: a save dialog (a new name is allowed) that asks nothing of an old file.
    EXPECT_EQ(dialogs_.FileRequests()[0].kind, FileDialogKind::Save);
    EXPECT_FALSE(dialogs_.FileRequests()[0].overwritePrompt);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "Save pickup data");
    EXPECT_EQ(dialogs_.FileRequests()[0].filter, "(*.txt)|*.txt||");
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"Failed to save pickup data, be sure all traces have been processed"});

    // Picked traces go into the single-row form; a cancelled dialog fails the same way.
    doc_->GetTrace(0)->SetPickP(100, 2.0f);
    doc_->GetTrace(1)->SetPickP(120, 2.0f);
    prompter_.Clear();
    dialogs_.QueueFile(file);
    ASSERT_TRUE(Run(ids::kSavePickupRow));
    EXPECT_EQ(dialogs_.FileRequests().back().kind, FileDialogKind::Save);
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_NE(kelmu_test::ReadText(file).find("Wave_file: "), std::string::npos);
    // No file is queued this time, so the chooser ends as cancelled. The prompter was cleared
    // before the successful save, so the one text counted here comes from this run.
    ASSERT_TRUE(Run(ids::kSavePickupRow));
    EXPECT_EQ(prompter_.Texts().size(), 1u);
}

TEST_F(DocumentCommandsTest, UnifyDelaysCountsAModificationAndSendsHintOne) {
    std::unique_ptr<QZ_WaveData> d = RampRecord(2);
    // Only the second trace is changed, which gives the command a difference to remove.
    d->GetTrace(1)->SetDelay(0.05);
    Load(std::move(d));
    // The count is read and the hints are cleared after loading, so that what follows measures the
    // command alone.
    const int count = doc_->GetWaveData()->GetModCount();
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
    // Both values are tried so that a check mark stuck on or off would fail one of the turns.
    for (const bool flag : {false, true}) {
        auto device = std::make_unique<QZ_WaveAD>();
        device->noiseCheck = flag;
        Load(std::move(device));
        const CmdUI ui = State(ids::kNoiseChecking);
        EXPECT_TRUE(ui.Enabled());
        EXPECT_EQ(ui.Checked(), flag);
    }
}

// Sample i of trace k in the ramp record is 100 * k + i, so each expected value shows whether 1
// was subtracted there.
TEST_F(DocumentCommandsTest, SubtractReferenceStaysInsideBothRecords) {
    Load(RampRecord(3));
    // A reference of two traces of 500 samples of 1.
    auto ref = std::make_unique<QZ_WaveData>();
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
    // The view takes the id, so the command succeeds while sample 10 of the first trace keeps its
    // value of 10.
    ASSERT_TRUE(Run(ids::kSubtractReference));
    EXPECT_EQ(doc_->GetTrace(0)->GetSample(10), 10.0f);
    ActivateHelpPane();
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kSubtractReference));
    EXPECT_EQ(doc_->GetTrace(0)->GetSample(10), 9.0f);
    // Sample 499 is the last one the reference covers: 599 becomes 598. Sample 500 stays 600, and
    // the third trace, which has no reference trace, stays 210 at sample 10.
    EXPECT_EQ(doc_->GetTrace(1)->GetSample(499), 100.0f + 499.0f - 1.0f);
    EXPECT_EQ(doc_->GetTrace(1)->GetSample(500), 600.0f);
    EXPECT_EQ(doc_->GetTrace(2)->GetSample(10), 210.0f);
    EXPECT_TRUE(recorder_.hints.empty());
}

TEST_F(DocumentCommandsTest, SemblanceRunsFromTheDialogIntoOneNewDocument) {
    Load(CoherentRecord(6, 400));
    ActivateHelpPane();
    const std::string name = dir_ + "semb.sg2";
    std::ofstream(name) << "";
    std::string windowLabel;
    // The answer is queued before the command because the command does not return until its dialog
    // closes. The label has to be copied out while the dialog is still there.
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
    EXPECT_EQ(dialogs_.FileRequests()[0].kind, FileDialogKind::Save);
    EXPECT_EQ(OpenDocuments(*app_), before + 1);
    // The dialog's defaults: slowness -1 .. 1 in steps of 0.1, shift 5 and window 25 samples.
    QZ_WaveData expected;
    // The same scan is made directly on the document, over channels 1 to 6, as a yardstick for the
    // file. At 0.001 s a sample, the shift of 5 samples is 0.005 s and the window of 25 is 0.025
    // s. Only the trace counts are compared.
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
        // Channels are numbered from 1, so 0 lies outside the record. The command stops before it
        // asks for a file name.
        TypeInto(d.Item(CDlgSemb::kFirstTrace), "0");
        qobject_cast<QAbstractButton*>(d.Item(ids::kIdOk))->click();
    });
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSemblanceDirect));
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
    // From channel 3 the last must be at least 6, so 5 is refused; from 5 or 4 it would have to be
    // 8 or 7, beyond the six traces.
    for (const Case c : {Case{"3", "5"}, Case{"5", "4"}, Case{"4", "4"}}) {
        // One queued answer serves one dialog, so each turn queues its own.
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
    const std::string name = dir_ + "no-such-folder/semb.sg2";
    dialogs_.QueueFile(name);
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSemblanceScattered));
    // One file request shows that the command got as far as saving, so it was the missing folder
    // that stopped it.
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
    // Taken after the record was opened, so its own document is already in the count.
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSeparateComponents));
    EXPECT_EQ(OpenDocuments(*app_), before);
}

// Two and three traces are the two sides of the limit.
TEST_F(DocumentCommandsTest, SeparatingNeedsThreeTraces) {
    Load(RampRecord(2));
    EXPECT_FALSE(State(ids::kSeparateComponents).Enabled());
    Load(RampRecord(3));
    EXPECT_TRUE(State(ids::kSeparateComponents).Enabled());
}

TEST_F(DocumentCommandsTest, SeparatingSevenTracesOpensThreeComponentDocuments) {
    // Seven does not divide by three, so the components cannot all have the same number of traces;
    // there are still exactly three documents.
    const std::string path = dir_ + "three.sg2";
    ASSERT_TRUE(RampRecord(7)->SaveTo(path));
    ASSERT_TRUE(app_->OpenDocumentFile(path));
    const std::size_t before = OpenDocuments(*app_);
    ASSERT_TRUE(Run(ids::kSeparateComponents));
    EXPECT_EQ(OpenDocuments(*app_), before + 3);
    // Each written file in a document of its own (what the files hold: the session's test).
    std::vector<std::string> opened;
    // Paths are gathered from all templates and searched without regard to order, so the test does
    // not depend on which part opens first.
    for (const auto& t : app_->Templates())
        for (const auto& d : t->Documents())
            opened.push_back(d->GetPathName());
    // Each part takes the record's path with _C1, _C2 or _C3 before the extension, so three.sg2
    // gives three_C1.sg2 in the same folder.
    for (const char* part : {"three_C1.sg2", "three_C2.sg2", "three_C3.sg2"})
        EXPECT_THAT(opened, ::testing::Contains(dir_ + part)) << part;
}
