// "Load SONIC data file" driven as a user drives it: the header read through the Load button, the pair
// boxes shown by the log's mode, the trace count as pairs are checked and the skip typed, the refusals of
// OK, and File > Load Sonic.... opening only a file that was written.

#include "app/dlg_sonic.h"
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "formats/seg2.h"
#include "gui/modal_script.h"
#include "gui/recording_app.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/main_frame.h"
#include "platform/qt/resources.h"
#include "resources/ids.h"
#include "support/sonic_fixtures.h"
#include "support/support.h"

#include <QCheckBox>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using kelmu_test::TempFolder;

namespace {

void Click(QDialog& dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(DialogItem(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    // A check box takes clicks on its box and its text, not on the rest of its width.
    const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

std::string Text(QDialog& dialog, int id) {
    return WidgetControls(dialog).Text(id);
}

// The pair boxes the dialog shows, by their texts.
std::vector<std::string> ShownPairs(QDialog& dialog) {
    std::vector<std::string> shown;
    for (int i = 0; i < 6; ++i) {
        QWidget* box = DialogItem(dialog, CDlgSonic::kFirstPair + i);
        if (box && !box->isHidden())
            shown.push_back(Text(dialog, CDlgSonic::kFirstPair + i));
    }
    return shown;
}

class SonicDialogTest : public ::testing::Test {
protected:
    // Runs the dialog with the action; the code it ended with.
    int Run(CDlgSonic& dialog, std::function<void(QDialog&)> action) {
        AnswerNextModal(std::move(action));
        return dialog.DoModal();
    }

    TempFolder folder_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs files_;
    ScopedFileDialogs scopedFiles_{files_};
};

} // namespace

TEST_F(SonicDialogTest, ThePairBoxesShowWhatTheLogsModeHas) {
    kelmu_test::WriteBytes(folder_ / "four.org", kelmu_test::OrgLog(3, 8, 1));
    kelmu_test::WriteBytes(folder_ / "two.ORG", kelmu_test::OrgLog(1, 8, 1));
    kelmu_test::WriteText(folder_ / "other.org", std::string(600, 'x'));
    files_.QueueFile(folder_ / "four.org");
    files_.QueueFile(folder_ / "other.org");
    files_.QueueFile(folder_ / "two.ORG");
    CDlgSonic dialog;
    Run(dialog, [&](QDialog& d) {
        EXPECT_TRUE(ShownPairs(d).empty());
        Click(d, CDlgSonic::kLoad);
        EXPECT_EQ(ShownPairs(d), (std::vector<std::string>{"T1-->R1", "T1-->R2", "T1-->R3", "T1-->R4"}));
        EXPECT_NE(Text(d, CDlgSonic::kHeaderText).find("Mode:\t3\r\n"), std::string::npos);
        // A file that is not a sonic log changes nothing.
        Click(d, CDlgSonic::kLoad);
        EXPECT_EQ(ShownPairs(d).size(), 4u);
        Click(d, CDlgSonic::kLoad);
        EXPECT_EQ(ShownPairs(d), (std::vector<std::string>{"T1-->R1", "T1-->R2"}));
        Click(d, ids::kIdCancel);
    });
    ASSERT_EQ(files_.FileRequests().size(), 3u);
    EXPECT_EQ(files_.FileRequests()[0].title, "Load Sonic Data File");
    EXPECT_EQ(files_.FileRequests()[0].filter, "Sonic data file(*.org;*.hed)|*.org;*.hed|All Files(*.*)|*.*|");
    EXPECT_EQ(dialog.sourcePath, folder_ / "two.ORG");
    EXPECT_FALSE(dialog.Written());
}

TEST_F(SonicDialogTest, ThreePairsEveryOtherHalfMetreFrom100To110MakeThirtyTraces) {
    const std::string source = folder_ / "run.org";
    kelmu_test::WriteBytes(source, kelmu_test::OrgLog(3, 8, 20));
    files_.QueueFile(source);
    files_.QueueFile(folder_ / "run.sg2");
    CDlgSonic dialog;
    const int ended = Run(dialog, [&](QDialog& d) {
        Click(d, CDlgSonic::kLoad);
        EXPECT_EQ(Text(d, CDlgSonic::kStartDepth), "100");
        EXPECT_EQ(Text(d, CDlgSonic::kEndDepth), "110");
        EXPECT_EQ(Text(d, CDlgSonic::kTraces), "20"); // the first pair, every level
        Click(d, CDlgSonic::kFirstPair + 2);
        Click(d, CDlgSonic::kFirstPair + 3);
        EXPECT_EQ(Text(d, CDlgSonic::kTraces), "60");
        TypeInto(DialogItem(d, CDlgSonic::kSkip), "2");
        EXPECT_EQ(Text(d, CDlgSonic::kTraces), "30");
        // Half typed, a value does not read: the count waits, and no box interrupts the typing.
        TypeInto(DialogItem(d, CDlgSonic::kEndDepth), "");
        EXPECT_EQ(Text(d, CDlgSonic::kTraces), "30");
        TypeInto(DialogItem(d, CDlgSonic::kEndDepth), "110");
        Click(d, CDlgSonic::kNewFile);
        EXPECT_EQ(Text(d, CDlgSonic::kOutputPath), folder_ / "run.sg2");
        Click(d, ids::kIdOk);
    });
    EXPECT_EQ(ended, ids::kIdOk);
    EXPECT_TRUE(prompter_.Requests().empty());
    EXPECT_EQ(dialog.checkedPairs, 3);
    EXPECT_EQ(files_.FileRequests().at(1).title, "Save to");
    EXPECT_EQ(files_.FileRequests().at(1).filter, "Seg2 data file(*.sg2)|*.sg2|Text File(*.txt)|*.txt|");
    ASSERT_TRUE(dialog.Written());
    QZ_WaveDataSeg2 written;
    ASSERT_EQ(written.Read(folder_ / "run.sg2", 1, 0, 0), 1);
    ASSERT_EQ(written.GetTraceCount(), 30);
    // Levels 0, 2, ..., 18 (100 .. 109 m) of pairs 1, 3 and 4.
    EXPECT_DOUBLE_EQ(written.GetTraceHeader(29).RECEIVER_LOCATION[2], 109.0);
    EXPECT_FLOAT_EQ(written.GetTraceSamples(29)[3], (18000 + 300 + 3) * 0.1f);
}

TEST_F(SonicDialogTest, OkAsksForTheNewFileAndRefusesNoTraces) {
    files_.QueueFile(folder_ / "nothing.sg2");
    CDlgSonic dialog;
    Run(dialog, [&](QDialog& d) {
        // No output: the message, then the chooser; the dialog stays.
        Click(d, ids::kIdOk);
        EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"You must specify a new file!"});
        EXPECT_EQ(Text(d, CDlgSonic::kOutputPath), folder_ / "nothing.sg2");
        // Before a header is read there is no trace to make.
        Click(d, ids::kIdOk);
        EXPECT_EQ(prompter_.Texts().back(), "Too many traces!");
        EXPECT_TRUE(d.isVisible());
        Click(d, ids::kIdCancel);
    });
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nothing.sg2"));
}

TEST_F(SonicDialogTest, AHedLogWithItsDepthsReversedReadsTheWfmBesideIt) {
    // log.a.hed: the data is log.a.WFM, the header runs from 10.5 m up to 10.0 m.
    kelmu_test::WriteBytes(folder_ / "log.a.hed", kelmu_test::HedHeader(50, 10, 1050, 1000));
    kelmu_test::WriteBytes(folder_ / "log.a.WFM", kelmu_test::Wfm(50, 6, 1050, -10));
    for (const char* output : {"log.txt", "log.sg2"}) {
        files_.QueueFile(folder_ / "log.a.hed");
        files_.QueueFile(folder_ / output);
        CDlgSonic dialog;
        Run(dialog, [&](QDialog& d) {
            Click(d, CDlgSonic::kLoad);
            EXPECT_EQ(ShownPairs(d).size(), 6u);
            EXPECT_EQ(Text(d, CDlgSonic::kStartDepth), "10");
            EXPECT_EQ(Text(d, CDlgSonic::kEndDepth), "10.5");
            EXPECT_EQ(Text(d, CDlgSonic::kTraces), "5");
            Click(d, CDlgSonic::kNewFile);
            Click(d, ids::kIdOk);
        });
        ASSERT_TRUE(dialog.Written()) << output;
        const std::string written = kelmu_test::ReadText(folder_ / output);
        // Text is tab-separated; SEG-2 begins with its block id 0x3a55.
        if (std::string(output).ends_with(".txt")) {
            EXPECT_NE(written.find('\t'), std::string::npos);
        } else {
            ASSERT_GE(written.size(), 2u);
            EXPECT_EQ(static_cast<unsigned char>(written[0]), 0x55);
            EXPECT_EQ(static_cast<unsigned char>(written[1]), 0x3a);
        }
    }
}

namespace {

class LoadSonicTest : public SonicDialogTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<RecordingApp>();
        ASSERT_TRUE(app_->InitInstance());
    }
    // File > Load Sonic.... on the source, OK with the output.
    void LoadSonic(const std::string& source, const std::string& output) {
        files_.QueueFile(source);
        files_.QueueFile(output);
        AnswerNextModal([](QDialog& d) {
            Click(d, CDlgSonic::kLoad);
            Click(d, CDlgSonic::kNewFile);
            Click(d, ids::kIdOk);
        });
        EXPECT_TRUE(app_->ExecuteCommand(ids::kLoadSonic));
    }

    QTemporaryDir profileDir_;
    std::unique_ptr<RecordingApp> app_;
};

} // namespace

TEST_F(LoadSonicTest, TheWrittenFileOpensAndALogWithoutDataOpensNothing) {
    kelmu_test::WriteBytes(folder_ / "log.hed", kelmu_test::HedHeader(50, 10, 1000, 1050));
    // No log.WFM yet: OK ends the dialog, nothing is written, nothing opens.
    LoadSonic(folder_ / "log.hed", folder_ / "log.sg2");
    EXPECT_TRUE(app_->opened.empty());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "log.sg2"));

    kelmu_test::WriteBytes(folder_ / "log.WFM", kelmu_test::Wfm(50, 6, 1000, 10));
    LoadSonic(folder_ / "log.hed", folder_ / "log.sg2");
    EXPECT_EQ(app_->opened, std::vector<std::string>{folder_ / "log.sg2"});
    auto* doc = dynamic_cast<CKelmuDoc*>(app_->MainWindow()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTraceCount(), 5);
}
