// The application's file commands through the real dialog and the router: XpXmYpYm->XYZ, Paste as
// new and the load of several stations (the files they make: tests/session/record_files_test.cpp).

#include "app/dialogs.h"
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "formats/registry.h"
#include "gui/modal_script.h"
#include "gui/recording_app.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/main_frame.h"
#include "platform/qt/resources.h"
#include "resources/ids.h"
#include "support/support.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

// The recorder file of tests/data/seg2 copied as the four components run07xp/xm/yp/ym.sg2 (those not
// left out).
void CopyComponents(const std::string& folder, const std::string& leftOut = "") {
    // The same recorder file stands for all components, so the copies differ by name only. The
    // test against leftOut compares text, since leftOut is a std::string. copy_file throws when
    // its target exists, so a folder can take each component once.
    for (const char* c : {"xp", "xm", "yp", "ym"})
        if (c != leftOut)
            std::filesystem::copy_file(DataPath("seg2", "20130107_103041000.CET.3c.cont.0.seg2"),
                                       folder + "run07" + c + ".sg2");
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace

namespace {

// Runs a whole application per test, with its prompts and file dialogs answered from scripts. A
// test queues its answers first and then executes a command, because a modal dialog holds the call
// until it closes. The results are read from app_->opened, the window count and the files in
// folder_.
class ShellCommandsAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        // QSettings::setPath affects only QSettings objects made afterwards, so this comes before
        // the application is built. That is also why app_ is a pointer filled here and not a plain
        // member.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<RecordingApp>();
        ASSERT_TRUE(app_->InitInstance());
        // Lets the event loop run briefly, so that events posted during start-up are handled
        // before a test sends its first command.
        QTest::qWait(20);
    }
    int Windows() const { return static_cast<int>(app_->MainWindow()->MdiArea()->subWindowList().size()); }
    // Null when no document is active or it is of another type, so tests check the result before
    // using it.
    CKelmuDoc* ActiveDocument() const {
        return dynamic_cast<CKelmuDoc*>(app_->MainWindow()->ActiveDocument());
    }

    // Members are destroyed in reverse order: declared first, the profile folder outlasts the
    // application. The prompter and the file dialogs also stand before app_, so they are still
    // installed while it shuts down.
    QTemporaryDir profileDir_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs files_;
    ScopedFileDialogs scopedFiles_{files_};
    std::unique_ptr<RecordingApp> app_;
    TempFolder folder_;
};

} // namespace

TEST_F(ShellCommandsAppTest, PasteAsNewIsDisabledUntilTheClipboardHoldsATrace) {
    // A disabled command returns false and asks for no file. Once it is enabled, true means only
    // that it ran: a cancelled or failed paste returns true as well.
    EXPECT_FALSE(app_->ExecuteCommand(ids::kPasteAsNew));
    EXPECT_TRUE(files_.FileRequests().empty());
    QZ_WaveTrace* clip = app_->SetClipboardTrace(40);
    // The samples repeat -3 to 3 with a period of seven, so a position in the saved file can be
    // checked by its value.
    for (int i = 0; i < 40; ++i)
        clip->GetSamples()[i] = static_cast<float>(i % 7) - 3.0f;
    clip->GetHeader().SAMPLE_INTERVAL = 0.001;
    const std::string name = folder_.Path() + "pasted.sg2";
    files_.QueueFile(name);
    EXPECT_TRUE(app_->ExecuteCommand(ids::kPasteAsNew));
    ASSERT_EQ(files_.FileRequests().size(), 1u);
    const FileDialogRequest& r = files_.FileRequests()[0];
    EXPECT_EQ(r.kind, FileDialogKind::Save);
    EXPECT_EQ(r.title, "Save Waveform Data");
    EXPECT_EQ(r.filter, "Seg2 File(*.sg2)|*.sg2|Text File(*.txt)|*.txt|");
    EXPECT_FALSE(r.overwritePrompt);
    EXPECT_TRUE(Exists(name));
    // Comparing the whole list proves a single open call with exactly the chosen name.
    EXPECT_EQ(app_->opened, std::vector<std::string>{name});
    ASSERT_EQ(Windows(), 1);
    CKelmuDoc* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetTraceCount(), 1);
    ASSERT_EQ(doc->GetWaveData()->GetTraceSampleCount(0), 40);
    // Sample 10 is 10 % 7 - 3 = 0.
    EXPECT_FLOAT_EQ(doc->GetWaveData()->GetTraceSamples(0)[10], 0.0f);
    // The clipboard keeps its trace; a text name writes text.
    files_.QueueFile(folder_.Path() + "pasted.txt");
    EXPECT_TRUE(app_->ExecuteCommand(ids::kPasteAsNew));
    EXPECT_TRUE(Exists(folder_.Path() + "pasted.txt"));
    EXPECT_EQ(app_->opened.size(), 2u);
}

TEST_F(ShellCommandsAppTest, PasteAsNewOpensNothingWhenCancelledOrTheSaveFails) {
    app_->SetClipboardTrace(10);
    files_.QueueCancel();
    EXPECT_TRUE(app_->ExecuteCommand(ids::kPasteAsNew));
    // The parent folders do not exist, so the save fails after a name has been chosen, unlike the
    // cancel above.
    files_.QueueFile(folder_.Path() + "no/such/folder/pasted.sg2");
    EXPECT_TRUE(app_->ExecuteCommand(ids::kPasteAsNew));
    // RecordingApp notes a name before it tries to open it, so an empty list means that no open
    // was even attempted.
    EXPECT_TRUE(app_->opened.empty());
    EXPECT_EQ(Windows(), 0);
}

TEST_F(ShellCommandsAppTest, XyzThroughItsDialogOpensTheWrittenFile) {
    CopyComponents(folder_.Path());
    // The choose button takes this queued name, so it must be queued before the dialog runs.
    files_.QueueFile(folder_.Path() + "run07xp.sg2");
    AnswerNextModal([](QDialog& dialog) {
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, CDlgXyz::kChooseFile)),
                          Qt::LeftButton);
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, CDlgXyz::kCombine)), Qt::LeftButton);
    });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kXpXmYpYmToXyz));
    // The result goes beside its components, with the component letters replaced: run07xp.sg2
    // gives run07XYZ.sg2.
    const std::string written = folder_.Path() + "run07XYZ.sg2";
    EXPECT_EQ(app_->opened, std::vector<std::string>{written});
    ASSERT_EQ(Windows(), 1);
    ASSERT_NE(ActiveDocument(), nullptr);
    EXPECT_EQ(ActiveDocument()->GetTraceCount(), 4);
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(ShellCommandsAppTest, XyzEndsSilentlyOnCancelATypedPathOrAMissingComponent) {
    CopyComponents(folder_.Path());
    // An older result beside the components must not pass for a new one.
    const std::string older = folder_.Path() + "run07XYZ.sg2";
    kelmu_test::WriteText(older, "an older result\n");
    const auto Click = [](QDialog& dialog, int id) {
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, id)), Qt::LeftButton);
    };
    AnswerNextModal([&](QDialog& dialog) { Click(dialog, ids::kIdCancel); });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kXpXmYpYmToXyz));
    // A path typed into the edit is not taken: the name is empty.
    const std::string chosen = folder_.Path() + "run07xp.sg2";
    // No file is queued and the choose button is not pressed, so the typed text is the only source
    // of a name.
    AnswerNextModal([&](QDialog& dialog) {
        TypeInto(DialogItem(dialog, CDlgXyz::kPath), QString::fromStdString(chosen));
        Click(dialog, CDlgXyz::kCombine);
    });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kXpXmYpYmToXyz));
    EXPECT_EQ(kelmu_test::ReadText(older), "an older result\n");
    // Without run07ym.sg2 nothing is written and the older file is not opened.
    std::filesystem::remove(folder_.Path() + "run07ym.sg2");
    files_.QueueFile(chosen);
    // This time the file is properly chosen, which leaves the missing component as the only reason
    // for the command to stop.
    AnswerNextModal([&](QDialog& dialog) {
        Click(dialog, CDlgXyz::kChooseFile);
        Click(dialog, CDlgXyz::kCombine);
    });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kXpXmYpYmToXyz));
    EXPECT_EQ(kelmu_test::ReadText(older), "an older result\n");
    // Checked once at the end, this covers all three runs, since the list only grows.
    EXPECT_TRUE(app_->opened.empty());
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(ShellCommandsAppTest, TheMultiStationCommandOpensItsComposedName) {
    // Only the folder is supplied; the start time and the minutes keep the values the dialog opens
    // with.
    files_.QueueFolder(folder_.Path());
    AnswerNextModal([](QDialog& dialog) {
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, CDlgLoadMultiSta::kChooseFolder)),
                          Qt::LeftButton);
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, ids::kIdOk)), Qt::LeftButton);
    });
    // What the reader of the record says stays out of the test's output.
    kelmu_test::ReportCapture reports;
    EXPECT_TRUE(app_->ExecuteCommand(ids::kLoadMultiStation));
    // The name is the folder, three dots, the start time, an underscore and the minutes, here
    // 0901241600 and 2. It is recorded before the load, so this check does not depend on the load
    // succeeding.
    EXPECT_EQ(app_->opened, std::vector<std::string>{folder_.Path() + "...0901241600_2"});
    // Cancel opens nothing.
    AnswerNextModal([](QDialog& dialog) {
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, ids::kIdCancel)), Qt::LeftButton);
    });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kLoadMultiStation));
    EXPECT_EQ(app_->opened.size(), 1u);
}

TEST_F(ShellCommandsAppTest, TheMultiStationWindowOpensAsADocumentOfItsStations) {
    // A station tree holding one station, AB12, whose minute 2010-03-03 02:00 is the outside WIN file.
    const std::string station = folder_.Path() + "AB12/";
    // The folders narrow from day to hour, and the extension is the minute: 100303, then 10030302,
    // then .00 for 02:00.
    const std::string minute = station + "DATA/SHORT/100303/10030302/10030302.00";
    // copy_file does not create missing folders.
    std::filesystem::create_directories(std::filesystem::path(minute).parent_path());
    std::filesystem::copy_file(DataPath("win", "10030302.00"), minute);
    // The channel table lists two channels, U and N, which become the two traces expected below.
    kelmu_test::WriteText(station + "AB12.ch",
                          "a100  1  0  AB12 U 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5000 "
                          "139.2000   100  0  0  AB12\n"
                          "a101  1  0  AB12 N 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5000 "
                          "139.2000   100  0  0  AB12\n");
    files_.QueueFolder(folder_.Path());
    AnswerNextModal([](QDialog& dialog) {
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, CDlgLoadMultiSta::kChooseFolder)),
                          Qt::LeftButton);
        // Year, month, day, hour and minute take two digits each, so 1003030200 is the minute of
        // the file copied above.
        TypeInto(DialogItem(dialog, CDlgLoadMultiSta::kStartTime), "1003030200");
        TypeInto(DialogItem(dialog, CDlgLoadMultiSta::kMinutes), "1");
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, ids::kIdOk)), Qt::LeftButton);
    });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kLoadMultiStation));
    EXPECT_EQ(app_->opened, std::vector<std::string>{folder_.Path() + "...1003030200_1"});
    ASSERT_EQ(Windows(), 1);
    CKelmuDoc* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetTraceCount(), 2);
    // One minute with 6000 samples is 100 samples a second.
    EXPECT_EQ(doc->GetWaveData()->GetTraceSampleCount(0), 6000);
    // The line id joins the station name and a component code with a colon.
    EXPECT_STREQ(doc->GetWaveData()->GetTraceHeader(0).LINE_ID, "AB12:EHZ");
    EXPECT_TRUE(prompter_.Requests().empty());
}
