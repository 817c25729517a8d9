// The File menu's batch commands over folders of event files, offscreen: each item reaches its job
// through the scripted dialogs, and the long-loop guard asks only where the commands say.

#include "acquisition/folder_jobs.h"
#include "app/dialogs.h"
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
#include "support/event_fixtures.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Runs the whole program offscreen with scripted prompts, file dialogs and keyboard input, and
// drives its batch commands as a user would. A test writes small SEG-2 files into temporary
// folders, queues the answers the command will ask for, triggers it, then checks the files made,
// the status pane and the logs of prompts and requests. Answers must be queued before the command
// starts, because it runs to its end inside the trigger. Sample values are built from the file's
// id and the trace index, so a test can tell which input a combined trace came from.
class FolderJobCommandsTest : public ::testing::Test {
protected:
    // The settings path must be set before the program object exists, since QSettings applies it
    // only to objects made later. Otherwise the tests would read and write the user's own
    // settings.
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
        QTest::qWait(30);
    }
    MainFrame* Frame() { return app_->MainWindow(); }
    // Searches depth first, going into submenus before moving on. An entry that opens a submenu is
    // never a match itself, and separators are skipped. An entry without data reads as 0, so the
    // search is meaningful only for nonzero ids. Null means the id is nowhere below this menu.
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
                // The menu is never opened on screen, so its signal is sent by hand. Handlers that
                // refresh the items on opening then run before the enabled state is read.
                Q_EMIT a->menu()->aboutToShow();
                QAction* item = ItemOf(a->menu(), id);
                // A missing or disabled item fails the test without ending it. The pointer is
                // still returned, and may be null, so the caller has to check it.
                EXPECT_TRUE(item && item->isEnabled()) << id;
                return item;
            }
        ADD_FAILURE() << "no File menu";
        return nullptr;
    }
    // Unlike FileItem, this records no failure, so it can be used to show that a command is
    // absent. A missing File menu also gives false.
    bool InFileMenu(int id) {
        for (QAction* a : Frame()->menuBar()->actions())
            if (a->text() == "&File" && a->menu())
                return ItemOf(a->menu(), id) != nullptr;
        return false;
    }
    CMainFrame* Main() { return dynamic_cast<CMainFrame*>(Frame()); }
    void Run(int id) {
        if (QAction* item = FileItem(id))
            item->trigger();
    }
    // The assertions leave only this helper: after a failed write the calling test goes on, with
    // the failure recorded.
    static void WriteEvent(const std::string& path, int id, int traces) {
        QZ_WaveDataSeg2 r;
        ASSERT_TRUE(r.CreateTraces(traces, 8));
        for (int t = 0; t < traces; ++t) {
            r.GetTraceHeader(t).SAMPLE_INTERVAL = 0.001;
            r.GetTraceHeader(t).DESCALING_FACTOR = 1;
            // Sample i of trace t is 10 id + t, plus 1 at odd i: id 28, trace 8 gives 288, 289,
            // 288 and so on. Ids of traces stay distinct only while a file has at most 10 traces;
            // beyond that, trace 10 of one id equals trace 0 of the next.
            for (int i = 0; i < 8; ++i)
                r.GetTraceSamples(t)[i] = static_cast<float>(id * 10 + t + (i % 2));
        }
        ASSERT_EQ(SaveSeg2(r, path, 0, 0, 1), 1);
    }

    // Members are destroyed in reverse order. The program therefore goes before the scripted
    // prompter, dialogs and input it may still call, and before the folder holding its settings.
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

// The inputs 3, 4 and 6 have a gap, and numbering starts from 0. File 3 becomes 0 before the
// question takes effect, and after Yes files 4 and 6 keep their names, so a stop leaves the folder
// partly renumbered.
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

// The steps share one program, one output folder and one log of prompts, so their order matters:
// later steps work on files left by earlier ones, and the prompt count includes earlier questions.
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
    // The answer must be armed before Run, which blocks while the dialog is open. Closing it
    // directly with the OK id leaves its preset fields untouched.
    AnswerNextModal([](QDialog& dialog) { dialog.done(ids::kIdOk); });
    Run(ids::kCombineHalves);
    // The output number starts from 0 and does not follow the input's number 10.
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
    // Comparing the number of input polls shows that the job never looks for a key, which is
    // stronger than showing that no question appeared.
    const int calls = input_.Calls();
    AnswerNextModal([](QDialog& dialog) { dialog.done(ids::kIdOk); });
    Run(ids::kAutoMark);
    EXPECT_EQ(input_.Calls(), calls);
    // The one text is the question of the Escape step above.
    EXPECT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(dialogs_.FolderRequests().back().title, "Select folder of SEG2 files to be corrected");

    // SG2 to TXT writes text beside every file and says so at the end.
    dialogs_.QueueFolder(out_.Path());
    Run(ids::kSg2ToTxt);
    EXPECT_TRUE(FileExists(out_ / "six.txt"));
    EXPECT_EQ(Frame()->PaneText(0), "Converting SG2 to TXT completed!");
}

TEST_F(FolderJobCommandsTest, CombinationItemsAndTheUnlistedCommand) {
    // 35450 with its preset pattern: 12 shot files of 17 channels make one record of 9 x 9 traces.
    for (int f = 20; f < 32; ++f)
        WriteEvent(dir_ / Format("%06d.sg2", f), f, 17);
    dialogs_.QueueFile(dir_ / "000020.sg2");
    dialogs_.QueueFolder(out_.Path());
    std::string presets;
    AnswerNextModal([&presets](QDialog& dialog) {
        // If another dialog appears, the presets stay empty and the comparison below fails.
        if (auto* shoots = dynamic_cast<CDlgShoots*>(&dialog))
            presets = shoots->sources + " | " + shoots->receivers + " | " + shoots->flag;
        dialog.done(ids::kIdOk);
    });
    Run(ids::kCombineShootPattern);
    EXPECT_EQ(presets, "1, 9, 2, 10, 3, 11, 4, 12, 5, -6, -7, -8 | 9, 10, 11, 12, 13, 14, 15, 16, 17 | S2R_");
    EXPECT_EQ(dialogs_.FileRequests().back().title, "Specify the 1st file to be combined");
    QZ_WaveDataSeg2 r;
    ASSERT_EQ(r.Read(out_ / "S2R_000000.sg2", 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 81);
    // Traces are grouped by source, nine receivers each, so index 9 is the first receiver of the
    // second source. Source 9 is the ninth file, 20 + 8 = 28, and receiver 9 is trace index 8,
    // giving 28 x 10 + 8 = 288. The three negative entries add no traces: nine positive sources
    // times nine receivers make the 81.
    EXPECT_EQ(r.GetTraceSamples(9)[0], 288.0f); // the second source (shot 9: file 28), receiver 9
    // The message gives the number without the prefix that the file name carries.
    EXPECT_EQ(Frame()->PaneText(0), "000000.sg2 saved!");

    // 33240 is in no menu; its prompt stays when the file choice is cancelled.
    EXPECT_FALSE(InFileMenu(ids::kCombineCrossedHalves));
    dialogs_.QueueCancel();
    // True says the command was recognised, even though the cancelled choice made no file.
    EXPECT_TRUE(Frame()->OnCommand(ids::kCombineCrossedHalves));
    EXPECT_EQ(Frame()->PaneText(0), "Combine files obtained by Gage 8/16 channel A/D system with Kelmu");
    for (int s = 1; s <= 4; ++s)
        WriteEvent(dir_ / Format("g000003_s%02d.sg2", s), s, 4);
    dialogs_.QueueFile(dir_ / "g000003_s01.sg2");
    dialogs_.QueueFolder(out_.Path());
    EXPECT_TRUE(Frame()->OnCommand(ids::kCombineCrossedHalves));
    ASSERT_EQ(r.Read(out_ / "g000003.sg2", 1, 0, 0), 1);
    // Four files of 4 channels hold 16 traces, of which the combined record has 4.
    EXPECT_EQ(r.GetTraceCount(), 4);
    EXPECT_EQ(Frame()->PaneText(0), "000003.sg2 saved!");

    // 33220 merges the two recorders' pairs, asking when input waits (No goes on).
    kelmu_test::TempFolder one, two, merged;
    for (int c = 0; c < 2; ++c) {
        WriteEvent(one / Format("%06d.sg2", c), c, 2);
        WriteEvent(two / Format("%06d.sg2", c), 5 + c, 3);
    }
    // The folders are asked for in this order: first system, second system, output.
    dialogs_.QueueFolder(one.Path());
    dialogs_.QueueFolder(two.Path());
    dialogs_.QueueFolder(merged.Path());
    input_.PressAtCall(1);
    prompter_.Queue(PromptAnswer::No);
    Run(ids::kCombineTwoSystems);
    // Earlier steps have already logged folder requests, so the first of this command's three is
    // counted from the end.
    EXPECT_EQ(dialogs_.FolderRequests().at(dialogs_.FolderRequests().size() - 3).title,
              "Select folder contains files recorded by system-1");
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Are you sure to exit loop?"});
    EXPECT_EQ(Seg2FilesIn(merged.Path()), (std::vector<std::string>{"000000.sg2", "000001.sg2"}));
    ASSERT_EQ(r.Read(merged / "000001.sg2", 1, 0, 0), 1);
    // Each merged record joins 2 traces from the first system with 3 from the second.
    EXPECT_EQ(r.GetTraceCount(), 5);
    EXPECT_EQ(Frame()->PaneText(0), "1:2 2:2 ==> 2");
}

TEST_F(FolderJobCommandsTest, RenamingImportAndConversionItems) {
    // 36100 renames the marked series to plain numbers from 000000.
    for (int c : {3, 7})
        WriteEvent(dir_ / Format("X_%06d.sg2", c), c, 1);
    dialogs_.QueueFile(dir_ / "X_000003.sg2");
    Run(ids::kRenameMarkedFiles);
    EXPECT_EQ(dialogs_.FileRequests().back().title,
              "Specify the 1st X_######.sg2 to be renamed to ######.sg2");
    EXPECT_EQ(Seg2FilesIn(dir_.Path()), (std::vector<std::string>{"000000.sg2", "000001.sg2"}));
    EXPECT_EQ(Frame()->PaneText(0), "Renumber 7 to 1");

    // 35120 reads the experiment from the folder of its setting: one event of 2 samples a channel.
    kelmu_test::TempFolder csb;
    for (int f = 0; f < 7; ++f) {
        // The last 8 bytes are four 16-bit words: 2 channels of 2 samples. Seven files of 2
        // channels give the 14 traces expected below.
        std::vector<unsigned char> bytes(486 + 8 + 8, 0);
        bytes[370] = 1; // p: 2 samples
        // Words are stored low byte first, so setting only the second byte to 0x80 gives 32768.
        for (std::size_t i = 494; i < bytes.size(); i += 2)
            bytes[i + 1] = 0x80; // 32768: 0 V
        kelmu_test::WriteBytes(csb / Format("br01f01%c.ae", 'a' + f), bytes);
    }
    std::string folder = csb.Path();
    folder.pop_back(); // the separator is added to the setting
    // Written after the program has started, so the command must read the setting when it runs.
    app_->Profile()->setValue("Settings/CsbInputFolder", QString::fromStdString(folder));
    Run(ids::kImportCsb);
    QZ_WaveDataSeg2 r;
    ASSERT_EQ(r.Read(csb / "000000.sg2", 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceCount(), 14);
    EXPECT_FALSE(FileExists(csb / "000001.sg2"));

    // 35160 converts a WIN file written by an outside recorder, one SAC file per channel of its table.
    const std::string win = dir_ / "25112618_ch0000.24bits";
    // The recording is copied because its channel table has to lie beside it, under the full file
    // name plus ".ch". The shared test data stays untouched.
    kelmu_test::WriteBytes(win, kelmu_test::ReadBytes(kelmu_test::DataPath("win", "25112618_ch0000.24bits")));
    kelmu_test::WriteText(
        win + ".ch",
        "0000  1  0  ST1 U 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5000 139.2000   "
        "100  0  0  ST1\n");
    dialogs_.QueueFile(win);
    dialogs_.QueueFolder(out_.Path());
    // Both streams are captured to keep the converter's output out of the test log. Each capture
    // must be ended by its matching call after Run.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Run(ids::kWinToSac);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialogs_.FileRequests().back().title, "Specify the WIN file to be converted");
    EXPECT_GT(std::filesystem::file_size(out_ / "ST1.uer"), 632u); // header and samples

    // 33270 cuts the continuous record into events, leaving its uniform windows out.
    kelmu_test::TempFolder events;
    using kelmu_test::EventKind;
    const std::string lng = kelmu_test::WriteContinuousRecord(
        dir_.Path(), {EventKind::Uniform, EventKind::Signal, EventKind::Uniform});
    dialogs_.QueueFile(lng);
    dialogs_.QueueFolder(events.Path());
    Run(ids::kContinuousToEvents);
    EXPECT_EQ(dialogs_.FileRequests().back().title, "Convert continue record to event file");
    EXPECT_EQ(dialogs_.FolderRequests().back().title, "Select folder of SEG2 files to be corrected");
    // Of three windows only the signal one is written. File numbers start from 0, while the pane's
    // count starts from 1.
    EXPECT_EQ(Seg2FilesIn(events.Path()), std::vector<std::string>{"000000.sg2"});
    EXPECT_EQ(Frame()->PaneText(0), "AENo. 1 saved");
}

// These routines are called directly on the main window and take their paths from the settings, so
// no dialog answers are queued.
TEST_F(FolderJobCommandsTest, SettingsNameTheFilesOfTheRoutinesWithoutCommand) {
    for (int c : {3559, 3560})
        WriteEvent(dir_ / Format("%06d.sg2", c), c, 2);
    { std::ofstream(dir_ / "pairs.csv") << "a,b\n1,2\n"; }
    QSettings* profile = app_->Profile();
    profile->setValue("Settings/ShiftInputFolder", QString::fromStdString(dir_.Path()));
    profile->setValue("Settings/ShiftOutputFolder", QString::fromStdString(out_.Path()));
    profile->setValue("Settings/CsvPairInput", QString::fromStdString(dir_ / "pairs.csv"));
    profile->setValue("Settings/CsvPairOutput", QString::fromStdString(out_ / "pairs.txt"));
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(Main()->ShiftEventTimes(), 2);
    // The shifted copies keep their numbers in the output folder.
    EXPECT_EQ(Seg2FilesIn(out_.Path()), (std::vector<std::string>{"003559.sg2", "003560.sg2"}));
    EXPECT_EQ(Main()->ConvertCsvPairs(), 2);
    std::ifstream in(out_ / "pairs.txt");
    // Each column becomes one line, its heading first and its value last: "a" over 1 gives "a 0,
    // 0, 0 1".
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "a 0, 0, 0 1\nb 0, 0, 0 2\n");
}
