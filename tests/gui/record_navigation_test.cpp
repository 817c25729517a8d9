// The waveform window over a folder of numbered SEG-2 files: Next and Previous, Load AE#, the
// reference and target files and their swap, and +Next, each through its command (the series
// operations themselves: tests/session/record_series_test.cpp).
#include "modal_script.h"
#include "wave_window_fixture.h"

#include "app/dialogs.h"
#include "core/paths.h"
#include "formats/registry.h"
#include "platform/beep.h"
#include "platform/command.h"
#include "platform/qt/template_dialog.h"
#include "resources/view_commands.h"

#include <QAbstractButton>

#include <gmock/gmock.h>

#include <fstream>

using namespace platform;
using kelmu_test::FileRecord;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;
using wave_window::RampRecord;

namespace {

class RecordNavigationTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        dir_ = folder_.path().toStdString() + "/";
    }
    void TearDown() override {
        delete recorderFrame_;
        WaveWindowTest::TearDown();
    }
    std::string Name(int n) const {
        char b[32];
        std::snprintf(b, sizeof b, "ev%06d.sg2", n);
        return dir_ + b;
    }
    // Files ev000001.sg2 .. ev00000<count>.sg2; the first opened in a waveform window, the active one.
    void OpenSeries(int count) {
        for (int n = 1; n <= count; ++n)
            ASSERT_TRUE(FileRecord(3, n)->SaveTo(Name(n)));
        OpenWindow(Name(1));
        ASSERT_EQ(doc_->GetTraceCount(), 3);
    }
    // The file in a waveform window of its own, the active one, its hints recorded.
    void OpenWindow(const std::string& path) {
        ASSERT_TRUE(app_->OpenDocumentFile(path));
        frame_ = dynamic_cast<CWaveFrame*>(Main().ActiveChildFrame());
        ASSERT_NE(frame_, nullptr);
        view_ = dynamic_cast<CWavesView*>(frame_->MainTabs()->widget(0));
        ASSERT_NE(view_, nullptr);
        doc_ = view_->GetDocument();
        ASSERT_NE(doc_->GetWaveData(), nullptr);
        recorderFrame_ = new AttachingFrame;
        recorderFrame_->Attach(doc_, &recorder_);
    }
    bool Run(int id) { return app_->ExecuteCommand(id); }
    CmdUI State(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    // The file the target was read from, by its first sample.
    int LoadedFile() const { return static_cast<int>(doc_->GetTrace(0)->GetSample(0)) / 10000; }

    QTemporaryDir folder_;
    std::string dir_;
    HintRecorder recorder_;
    AttachingFrame* recorderFrame_ = nullptr;
    CountingBeepSink beeps_;
    ScopedBeepSink scopedBeeps_{beeps_};
};

QAbstractButton* DialogButton(QDialog& dialog, int id) {
    return qobject_cast<QAbstractButton*>(static_cast<TemplateDialog&>(dialog).Item(id));
}

} // namespace

TEST_F(RecordNavigationTest, NextAndPreviousStepThroughTheSeriesAndStopAtItsEnds) {
    OpenSeries(3);
    struct Step {
        int command;
        int file;
    };
    for (const Step& s :
         {Step{ids::kNextRecord, 2}, Step{ids::kNextRecord, 3}, Step{ids::kPreviousRecord, 2}}) {
        recorder_.hints.clear();
        ASSERT_TRUE(Run(s.command));
        EXPECT_EQ(LoadedFile(), s.file);
        EXPECT_EQ(doc_->GetPathName(), Name(s.file));
        EXPECT_EQ(doc_->GetTitle(), GetFileNameOfPath(Name(s.file)));
        ASSERT_FALSE(app_->RecentFiles().empty());
        EXPECT_EQ(app_->RecentFiles().front(), Name(s.file));
        EXPECT_EQ(recorder_.hints, std::vector<long>{777});
    }
    // Before the first file: nothing is loaded and the status bar says so; no record update goes out
    // (the comparison pane that the status bar's new height moves redraws itself, hint 4).
    ASSERT_TRUE(Run(ids::kPreviousRecord));
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kPreviousRecord));
    EXPECT_EQ(LoadedFile(), 1);
    EXPECT_EQ(Main().PaneText(0), "No previous record");
    for (const long hint : recorder_.hints)
        EXPECT_EQ(hint, kHintCompare);
    EXPECT_EQ(doc_->GetPathName(), Name(1));
}

TEST_F(RecordNavigationTest, LoadAeNumberAsksFromTheNextEventAndBeepsAfterTheLoad) {
    OpenSeries(3);
    doc_->GetWaveData()->eventNumber = 1;
    std::ifstream file(Name(1), std::ios::binary | std::ios::ate);
    const auto words = static_cast<long long>(file.tellg()) / 2;
    std::string shown[3];
    AnswerNextModal([&](QDialog& dialog) {
        auto& d = static_cast<TemplateDialog&>(dialog);
        shown[0] = d.ItemText(CDlgAEno::kEventNumber);
        shown[1] = d.ItemText(CDlgAEno::kWindow);
        shown[2] = d.ItemText(CDlgAEno::kSize);
        DialogButton(dialog, ids::kIdOk)->click();
    });
    ASSERT_TRUE(Run(ids::kLoadEventNumber));
    EXPECT_EQ(shown[0], "2");
    EXPECT_EQ(shown[1], "1000");
    EXPECT_EQ(shown[2], std::to_string(words));
    EXPECT_EQ(LoadedFile(), 2);
    // (The waveform view may send its own selection hint as the dialog closes.)
    EXPECT_THAT(recorder_.hints, ::testing::Contains(777));
    EXPECT_EQ(doc_->GetWaveData()->GetModCount(), 1);
    EXPECT_EQ(beeps_.Defaults(), 1);

    // Cancel, and a missing event: nothing loaded, no default beep.
    recorder_.hints.clear();
    AnswerNextModal([&](QDialog& dialog) { DialogButton(dialog, ids::kIdCancel)->click(); });
    ASSERT_TRUE(Run(ids::kLoadEventNumber));
    AnswerNextModal([&](QDialog& dialog) {
        TypeInto(static_cast<TemplateDialog&>(dialog).Item(CDlgAEno::kEventNumber), "8");
        DialogButton(dialog, ids::kIdOk)->click();
    });
    ASSERT_TRUE(Run(ids::kLoadEventNumber));
    EXPECT_EQ(LoadedFile(), 2);
    EXPECT_THAT(recorder_.hints, ::testing::Not(::testing::Contains(777)));
    EXPECT_EQ(beeps_.Defaults(), 1);
    EXPECT_EQ(beeps_.Stops(), 1);
}

TEST_F(RecordNavigationTest, SwappingTwiceRestoresTargetAndReference) {
    OpenSeries(3);
    EXPECT_FALSE(State(ids::kSwapTargetReference).Enabled());
    dialogs_.QueueFile(Name(3));
    ASSERT_TRUE(Run(ids::kOpenReference));
    ASSERT_NE(doc_->GetReference(), nullptr);
    EXPECT_EQ(static_cast<int>(doc_->GetReference()->GetTrace(0)->GetSample(0)) / 10000, 3);
    EXPECT_EQ(doc_->GetTitle(), "ev000003.sg2 - ev000001.sg2");
    EXPECT_EQ(doc_->GetPathName(), Name(1)); // the target's
    EXPECT_EQ(dialogs_.FileRequests().back().title, "Load reference waveform");
    EXPECT_EQ(dialogs_.FileRequests().back().filter, "Waveform file(*.sg2;*.dat;*.txt)|*.sg2;*.dat;*.txt|");
    EXPECT_TRUE(State(ids::kSwapTargetReference).Enabled());

    // The display of the target stays with the target's place; a modified target is offered a save.
    doc_->GetDisplay()->ampZoom = 3.0f;
    doc_->GetWaveData()->SetModCount(1);
    prompter_.Queue(PromptAnswer::No);
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kSwapTargetReference));
    EXPECT_EQ(prompter_.Texts().back(), "Save changes to ev000001.sg2");
    EXPECT_EQ(LoadedFile(), 3);
    EXPECT_EQ(doc_->GetDisplay()->ampZoom, 3.0f);
    EXPECT_EQ(doc_->GetTitle(), "Ref:ev000001.sg2 - Trg:ev000003.sg2");
    EXPECT_EQ(doc_->GetPathName(), Name(3));
    EXPECT_EQ(recorder_.hints, std::vector<long>{0});

    ASSERT_TRUE(Run(ids::kSwapTargetReference));
    EXPECT_EQ(LoadedFile(), 1);
    EXPECT_EQ(static_cast<int>(doc_->GetReference()->GetTrace(0)->GetSample(0)) / 10000, 3);
    EXPECT_EQ(doc_->GetTitle(), "Ref:ev000003.sg2 - Trg:ev000001.sg2");
    EXPECT_EQ(doc_->GetPathName(), Name(1));

    // Another target beside the reference.
    dialogs_.QueueFile(Name(2));
    ASSERT_TRUE(Run(ids::kOpenTarget));
    EXPECT_EQ(LoadedFile(), 2);
    EXPECT_EQ(doc_->GetTitle(), "ev000003.sg2 - ev000002.sg2");
    EXPECT_EQ(doc_->GetPathName(), Name(2));
    EXPECT_EQ(dialogs_.FileRequests().back().filter, "Waveform file(*.sg2;*.dat;*.txt)|*.sg2;*.dat;*.txt||");
}

TEST_F(RecordNavigationTest, AFailedOpenTargetKeepsTheRecordItsPathAndTitle) {
    OpenSeries(2);
    const std::string bad = dir_ + "broken.sg2";
    std::ofstream(bad, std::ios::binary) << "not a waveform file at all";
    const QZ_WaveData* before = doc_->GetWaveData();
    const std::string title = doc_->GetTitle();
    dialogs_.QueueFile(bad);
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kOpenTarget));
    EXPECT_EQ(doc_->GetWaveData(), before);
    EXPECT_EQ(doc_->GetTraceCount(), 3);
    EXPECT_EQ(doc_->GetPathName(), Name(1));
    EXPECT_EQ(doc_->GetTitle(), title);
    EXPECT_TRUE(recorder_.hints.empty());
    // A save now writes the record back over its own file, not an empty one.
    ASSERT_TRUE(doc_->OnSaveDocument(doc_->GetPathName()));
    OpenedRecord again = OpenRecordFile(Name(1));
    ASSERT_NE(again.record, nullptr);
    EXPECT_EQ(again.record->GetTraceCount(), 3);
}

TEST_F(RecordNavigationTest, AppendNextWithoutAFollowingFileUpdatesTheViewsOnly) {
    OpenSeries(1);
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kAppendNext));
    EXPECT_EQ(doc_->GetTraceCount(), 3);
    EXPECT_EQ(doc_->GetTrace(0)->GetSampleCount(), 1000);
    EXPECT_EQ(doc_->GetTitle(), "ev000001.sg2");
    EXPECT_EQ(recorder_.hints, std::vector<long>{777});
}

// Every command that loads another record into the window first asks about unsaved edits: Cancel
// keeps the record with its edit, No loads over it and leaves its file as it was, Yes saves it
// first; an unedited record loads without a question. The record loaded starts unedited.
TEST_F(RecordNavigationTest, CommandsThatLoadOverUnsavedEditsAskFirst) {
    struct Command {
        const char* name;
        int id;
        int start;  // file shown before the command
        int loaded; // file the target holds after it
        // The question: Close's own, or the reference commands' "Save changes to <file>".
        bool documentQuestion;
    };
    const Command commands[] = {
        {"Next", ids::kNextRecord, 1, 2, true},
        {"Previous", ids::kPreviousRecord, 2, 1, true},
        {"Load AE#", ids::kLoadEventNumber, 1, 3, true},
        {"Mark as AE", ids::kMarkAsAe, 1, 2, true},
        {"Open Target", ids::kOpenTarget, 1, 3, false},
        {"Swap", ids::kSwapTargetReference, 1, 3, false},
    };
    struct Answer {
        const char* name;
        bool edited;
        PromptAnswer answer;
    };
    const Answer answers[] = {{"unedited", false, PromptAnswer::Yes},
                              {"Cancel", true, PromptAnswer::Cancel},
                              {"No", true, PromptAnswer::No},
                              {"Yes", true, PromptAnswer::Yes}};
    for (const Command& c : commands) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(c.name) + ", " + a.name);
            for (int n = 1; n <= 3; ++n)
                ASSERT_TRUE(FileRecord(3, n)->SaveTo(Name(n)));
            ASSERT_TRUE(app_->OpenDocumentFile(Name(c.start)));
            doc_ = dynamic_cast<CKelmuDoc*>(Main().ActiveChildFrame()->GetActiveDocument());
            ASSERT_NE(doc_, nullptr);
            ASSERT_EQ(LoadedFile(), c.start);
            if (c.id == ids::kSwapTargetReference) {
                dialogs_.QueueFile(Name(3));
                ASSERT_TRUE(Run(ids::kOpenReference));
            }
            if (a.edited) {
                ASSERT_NE(doc_->Session().RemoveTrace(2), kHintNone);
            }
            const int modCount = doc_->GetWaveData()->GetModCount();
            if (c.id == ids::kLoadEventNumber)
                AnswerNextModal([&](QDialog& dialog) {
                    TypeInto(static_cast<TemplateDialog&>(dialog).Item(CDlgAEno::kEventNumber), "3");
                    DialogButton(dialog, ids::kIdOk)->click();
                });
            if (c.id == ids::kOpenTarget)
                dialogs_.QueueFile(Name(3));
            prompter_.Clear();
            prompter_.Queue(a.answer);
            ASSERT_TRUE(Run(c.id));

            const std::string file = GetFileNameOfPath(Name(c.start));
            if (!a.edited) {
                EXPECT_TRUE(prompter_.Texts().empty());
            } else {
                ASSERT_EQ(prompter_.Texts().size(), 1u);
                EXPECT_EQ(prompter_.Texts()[0], "Save changes to " + file + (c.documentQuestion ? "?" : ""));
                EXPECT_EQ(prompter_.Requests()[0].buttons, PromptButtons::YesNoCancel);
            }
            if (a.answer == PromptAnswer::Cancel) {
                EXPECT_EQ(LoadedFile(), c.start);
                EXPECT_EQ(doc_->GetTraceCount(), 2);
                EXPECT_EQ(doc_->GetWaveData()->GetModCount(), modCount);
                EXPECT_EQ(doc_->GetPathName(), Name(c.start));
            } else {
                // The loaded record has no edits and no undo copy of the one it replaced (Load AE#
                // counts one change of its own).
                EXPECT_EQ(LoadedFile(), c.loaded);
                EXPECT_EQ(doc_->GetTraceCount(), 3);
                EXPECT_EQ(doc_->GetWaveData()->GetModCount(), c.id == ids::kLoadEventNumber ? 1 : 0);
                EXPECT_FALSE(doc_->Session().HasUndo());
            }
            // The file left keeps the edit only when Yes saved it (a mark renames it first).
            if (c.id != ids::kMarkAsAe || a.answer == PromptAnswer::Cancel) {
                OpenedRecord left = OpenRecordFile(Name(c.start));
                ASSERT_NE(left.record, nullptr);
                EXPECT_EQ(left.record->GetTraceCount(), a.edited && a.answer == PromptAnswer::Yes ? 2 : 3);
            }
            // Closed unasked, for the next case.
            doc_->GetWaveData()->SetModCount(0);
            ASSERT_TRUE(Run(ids::kFileClose));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    EXPECT_EQ(beeps_.Stops(), 0);
}
