// Edits a user can trust, offscreen: an edit of the waveform window enables Edit > Undo, which brings
// the samples back, and marks the document modified; closing it (File > Close, Exit) asks first and
// each answer does what it says.
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "formats/registry.h"
#include "platform/command.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/main_frame.h"
#include "resources/ids.h"
#include "resources/view_commands.h"
#include "support/record_fixtures.h"
#include "support/support.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace platform;
using kelmu_test::TempFolder;

namespace {

// Closed sub-windows go at the next turn of the loop.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

float SavedSample(const std::string& path, int i) {
    const OpenedRecord opened = OpenRecordFile(path);
    return opened.record && opened.record->GetTraceCount() > 0 ? opened.record->GetTrace(0)->GetSample(i)
                                                               : -1.0f;
}

// The program with a SEG-2 file of two ramp traces open in its waveform window.
class UnsavedEditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        ASSERT_TRUE(kelmu_test::RampRecord(2)->SaveTo(path_));
        original_ = SavedSample(path_, 10);
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
        QTest::qWait(20);
        Open();
    }
    void TearDown() override {
        app_->ExitInstance();
        app_.reset();
    }
    void Open() {
        ASSERT_TRUE(app_->OpenDocumentFile(path_));
        doc_ = dynamic_cast<CKelmuDoc*>(app_->Template(ids::kWaveformTemplate)->Documents().at(0).get());
        ASSERT_NE(doc_, nullptr);
    }
    bool Enabled(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui.Enabled();
    }
    float Sample(int i) const { return doc_->GetWaveData()->GetTrace(0)->GetSample(i); }
    int Windows() const { return static_cast<int>(app_->MainWindow()->MdiArea()->subWindowList().size()); }
    // An edit of the samples through the menu.
    void Edit() {
        ASSERT_TRUE(app_->ExecuteCommand(ids::kIntegrateAll));
        ASSERT_NE(Sample(10), original_);
    }

    QTemporaryDir profileDir_;
    TempFolder folder_;
    std::string path_ = folder_ / "ramp.sg2";
    float original_ = 0;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    std::unique_ptr<CKelmuApp> app_;
    CKelmuDoc* doc_ = nullptr;
};

} // namespace

TEST_F(UnsavedEditsTest, AnEditEnablesUndoAndUndoRestoresTheSamples) {
    EXPECT_FALSE(Enabled(ids::kEditUndo));
    EXPECT_FALSE(doc_->IsModified());
    Edit();
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_TRUE(Enabled(ids::kEditUndo));
    ASSERT_TRUE(app_->ExecuteCommand(ids::kEditUndo));
    EXPECT_EQ(Sample(10), original_);
    // Saving clears the flag; the file holds the record as it stands.
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFileSave));
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_EQ(SavedSample(path_, 10), original_);
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(UnsavedEditsTest, ClosingAModifiedDocumentAsksAndEachAnswerDoesWhatItSays) {
    // Nothing to lose: no question.
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFileClose));
    FlushDeletes();
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(prompter_.Texts().empty());

    struct Case {
        const char* name;
        int command;
        PromptAnswer answer;
        int windowsLeft;
        bool written;
    };
    const Case cases[] = {
        {"Close, Cancel", ids::kFileClose, PromptAnswer::Cancel, 1, false},
        {"Close, No", ids::kFileClose, PromptAnswer::No, 0, false},
        {"Exit, Cancel", ids::kAppExit, PromptAnswer::Cancel, 1, false},
        {"Exit, No", ids::kAppExit, PromptAnswer::No, 0, false},
        {"Close, Yes", ids::kFileClose, PromptAnswer::Yes, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Windows() == 0)
            Open();
        Edit();
        const float edited = Sample(10);
        prompter_.Clear();
        prompter_.Queue(c.answer);
        app_->ExecuteCommand(c.command);
        FlushDeletes();
        EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Save changes to ramp.sg2?"});
        EXPECT_EQ(prompter_.Requests().at(0).buttons, PromptButtons::YesNoCancel);
        EXPECT_EQ(Windows(), c.windowsLeft);
        EXPECT_EQ(SavedSample(path_, 10), c.written ? edited : original_);
        if (Windows() > 0) {
            // The window stays with its edits, still modified.
            EXPECT_TRUE(doc_->IsModified());
            EXPECT_EQ(Sample(10), edited);
            ASSERT_TRUE(app_->ExecuteCommand(ids::kEditUndo));
        }
    }
}

TEST_F(UnsavedEditsTest, SaveAsSacWritesOneFilePerTraceAndKeepsTheDocumentsName) {
    Edit();
    dialogs_.QueueFile(folder_ / "x.sac");
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFileExport));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "x.sac"));
    int sacFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        sacFiles += entry.path().extension() == ".sac";
    EXPECT_EQ(sacFiles, 2);
    // The title names a file that exists; the status bar says what was written.
    EXPECT_EQ(doc_->GetPathName(), path_);
    EXPECT_EQ(doc_->GetTitle(), "ramp.sg2");
    EXPECT_EQ(app_->MainWindow()->PaneText(0), "Saved 2 SAC files (one per trace) in " + folder_.Path());
    // The other writers write the file named, which the document then names.
    dialogs_.QueueFile(folder_ / "x.gse");
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFileExport));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "x.gse"));
    EXPECT_EQ(doc_->GetPathName(), folder_ / "x.gse");
}
