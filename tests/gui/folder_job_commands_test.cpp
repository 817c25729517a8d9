// The File menu's batch commands over folders of event files, offscreen: each item reaches its job
// through the scripted dialogs, and the long-loop guard asks only where the commands say.

#include "acquisition/folder_jobs.h"
#include "app/kelmu_app.h"
#include "app/main_frame.h"
#include "core/paths.h"
#include "core/text.h"
#include "formats/seg2.h"
#include "gui/modal_script.h"
#include "platform/dialogs.h"
#include "platform/input_wait.h"
#include "platform/prompt.h"
#include "resources/ids.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

class FolderJobCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
        QTest::qWait(30);
    }
    MainFrame* Frame() { return app_->MainWindow(); }
    static QAction* ItemOf(QMenu* menu, int id) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                if (QAction* inner = ItemOf(a->menu(), id))
                    return inner;
            if (!a->menu() && !a->isSeparator() && a->data().toInt() == id)
                return a;
        }
        return nullptr;
    }
    // The File menu's item, which must be there and enabled.
    QAction* FileItem(int id) {
        for (QAction* a : Frame()->menuBar()->actions())
            if (a->text() == "&File" && a->menu()) {
                Q_EMIT a->menu()->aboutToShow();
                QAction* item = ItemOf(a->menu(), id);
                EXPECT_TRUE(item && item->isEnabled()) << id;
                return item;
            }
        ADD_FAILURE() << "no File menu";
        return nullptr;
    }
    void Run(int id) {
        if (QAction* item = FileItem(id))
            item->trigger();
    }
    static void WriteEvent(const std::string& path, int id, int traces) {
        QZ_WaveDataSeg2 r;
        ASSERT_TRUE(r.CreateTraces(traces, 8));
        for (int t = 0; t < traces; ++t) {
            r.GetTraceHeader(t).SAMPLE_INTERVAL = 0.001;
            r.GetTraceHeader(t).DESCALING_FACTOR = 1;
            for (int i = 0; i < 8; ++i)
                r.GetTraceSamples(t)[i] = static_cast<float>(id * 10 + t + (i % 2));
        }
        ASSERT_EQ(SaveSeg2(r, path, 0, 0, 1), 1);
    }

    QTemporaryDir profileDir_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    ScriptedInputSource input_;
    ScopedInputSource scopedInput_{input_};
    std::unique_ptr<CKelmuApp> app_;
    kelmu_test::TempFolder dir_;
    kelmu_test::TempFolder out_;
};

} // namespace

TEST_F(FolderJobCommandsTest, AKeyDuringRenumberingAsksAndYesStopsAfterTheFirstFile) {
    for (int c : {3, 4, 6})
        WriteEvent(dir_ / Format("%06d.sg2", c), c, 2);
    dialogs_.QueueFile(dir_ / "000003.sg2");
    input_.PressAtCall(2); // the key arrives while the first file is renamed
    prompter_.Queue(PromptAnswer::Yes);
    Run(ids::kRenumberFiles);
    EXPECT_EQ(dialogs_.FileRequests().at(0).title, "Specify the 1st file to be renumbered");
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Are you sure to exit loop?"});
    EXPECT_EQ(Frame()->PaneText(0), "Renumber 3 to 0");
    EXPECT_EQ(Seg2FilesIn(dir_.Path()), (std::vector<std::string>{"000000.sg2", "000004.sg2", "000006.sg2"}));
}

TEST_F(FolderJobCommandsTest, EachItemReachesItsJob) {
    // Shots of event 1 from two sources of 2 channels.
    for (int s = 1; s <= 2; ++s)
        WriteEvent(dir_ / Format("000001_s%02d.sg2", s), s, 2);
    dialogs_.QueueFile(dir_ / "000001_s01.sg2");
    dialogs_.QueueFolder(out_.Path());
    Run(ids::kCombineSourceFiles);
    EXPECT_TRUE(FileExists(out_ / "000001.sg2"));
    EXPECT_EQ(Frame()->PaneText(0), "000001.sg2 saved!");

    // The half-and-half pattern through its dialog, OK with the presets (sources 1, receivers 2).
    WriteEvent(dir_ / "000010.sg2", 10, 2);
    dialogs_.QueueFile(dir_ / "000010.sg2");
    dialogs_.QueueFolder(out_.Path());
    AnswerNextModal([](QDialog& dialog) { dialog.done(ids::kIdOk); });
    Run(ids::kCombineHalves);
    EXPECT_TRUE(FileExists(out_ / "L2R_000000.sg2"));

    // Remove unused traces asks while Escape is held, and only then.
    WriteEvent(out_ / "six.sg2", 1, 6);
    dialogs_.QueueFolder(out_.Path());
    input_.SetEscapeDown(true);
    prompter_.Queue(PromptAnswer::Yes);
    Run(ids::kRemoveUnusedTraces);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Sure to exit?"});
    input_.SetEscapeDown(false);

    // Automatic marking through its dialog, never looking for input.
    dialogs_.QueueFolder(dir_.Path());
    const int calls = input_.Calls();
    AnswerNextModal([](QDialog& dialog) { dialog.done(ids::kIdOk); });
    Run(ids::kAutoMark);
    EXPECT_EQ(input_.Calls(), calls);
    EXPECT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(dialogs_.FolderRequests().back().title, "Select folder of SEG2 files to be corrected");

    // SG2 to TXT writes text beside every file and says so at the end.
    dialogs_.QueueFolder(out_.Path());
    Run(ids::kSg2ToTxt);
    EXPECT_TRUE(FileExists(out_ / "six.txt"));
    EXPECT_EQ(Frame()->PaneText(0), "Converting SG2 to TXT completed!");
}
