// The application's file commands: XpXmYpYm->XYZ on a recorder's SEG-2 file written by another
// program (its sample columns are the reference), Paste as new, and the name of a continuous record
// of several stations; then each through the real dialog and the router.

#include "app/dialogs.h"
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/shell_commands.h"
#include "formats/registry.h"
#include "formats/seg2.h"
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

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;
using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

const char* const kRecorderFile = "20130107_103041000.CET.3c.cont.0";

// The physical values of the recorder file's first trace, from the columns written beside it (the
// program that wrote them scaled the factor by 1000).
std::vector<double> ReferenceColumn0() {
    std::ifstream in(DataPath("seg2", std::string(kRecorderFile) + ".DAT"));
    std::vector<double> v;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        double a = 0;
        if (row >> a)
            v.push_back(a);
    }
    return v;
}

// The recorder file copied as the four components run07xp/xm/yp/ym.sg2 (those not left out).
void CopyComponents(const std::string& folder, const std::string& leftOut = "") {
    for (const char* c : {"xp", "xm", "yp", "ym"})
        if (c != leftOut)
            std::filesystem::copy_file(DataPath("seg2", std::string(kRecorderFile) + ".seg2"),
                                       folder + "run07" + c + ".sg2");
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace

TEST(ShellCommands, TheComponentBaseNeedsTwoLettersBeforeTheFileNamesDot) {
    struct Case {
        const char* chosen;
        bool ok;
        const char* base;
        const char* ending;
    };
    const Case cases[] = {
        {"/data/run07xp.sg2", true, "/data/run07", ".sg2"},
        {"run07ym.SG2", true, "run07", ".SG2"},
        {"/data/xp.sg2", true, "/data/", ".sg2"},
        {"/data/a.b.sg2", true, "/data/a", ".sg2"},
        {"/data/x.sg2", false, "", ""},
        {"/data/.sg2", false, "", ""},
        {"/data.old/run07xp", false, "", ""}, // a dot of the folder is no ending
        {"run07xp", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string base = "untouched", ending = "untouched";
        EXPECT_EQ(XyzComponentBase(c.chosen, base, ending), c.ok) << c.chosen;
        EXPECT_EQ(base, c.ok ? c.base : "untouched") << c.chosen;
        EXPECT_EQ(ending, c.ok ? c.ending : "untouched") << c.chosen;
    }
}

TEST(ShellCommands, XyzOfFourEqualComponentsGivesZeroDifferencesAndRootTwoSums) {
    TempFolder folder;
    CopyComponents(folder.Path());
    const std::string written = MakeXyzFile(folder.Path() + "run07yp.sg2");
    ASSERT_EQ(written, folder.Path() + "run07XYZ.sg2");
    QZ_WaveDataSeg2 out;
    ASSERT_TRUE(out.Read(written, 1, 0, 0));
    ASSERT_EQ(out.GetTraceCount(), 4);
    QZ_WaveDataSeg2 source;
    ASSERT_TRUE(source.Read(folder.Path() + "run07xp.sg2", 1, 0, 0));
    const std::vector<double> reference = ReferenceColumn0();
    ASSERT_EQ(static_cast<int>(reference.size()), source.GetTraceSampleCount(0));
    const double f = out.GetTrace(0)->GetDescale() * 1000.0;
    EXPECT_DOUBLE_EQ(out.GetTrace(0)->GetDescale(), source.GetTrace(0)->GetDescale());
    for (int t = 0; t < 4; ++t) {
        ASSERT_EQ(out.GetTraceSampleCount(t), source.GetTraceSampleCount(0)) << t;
        EXPECT_EQ(out.GetTraceHeader(t).CHANNEL_NUMBER, t);
    }
    for (std::size_t i = 0; i < reference.size(); ++i) {
        EXPECT_EQ(out.GetTraceSamples(0)[i], 0.0f) << i;
        EXPECT_EQ(out.GetTraceSamples(1)[i], 0.0f) << i;
        // The factor is 0.7071 as given: twice it, not the root of two.
        const double expected = 1.4142 * reference[i];
        EXPECT_NEAR(out.GetTraceSamples(2)[i] * f, expected, 1e-5 * std::fabs(expected) + 2e-8) << i;
        EXPECT_NEAR(out.GetTraceSamples(3)[i] * f, expected, 1e-5 * std::fabs(expected) + 2e-8) << i;
    }
}

TEST(ShellCommands, XyzReadsNoComponentPastTheShortestTraceZero) {
    TempFolder folder;
    CopyComponents(folder.Path(), "ym");
    // ym holds only its first 100 samples.
    QZ_WaveDataSeg2 full;
    ASSERT_TRUE(full.Read(folder.Path() + "run07xp.sg2", 1, 0, 0));
    ASSERT_TRUE(SaveSeg2(full, folder.Path() + "run07ym.sg2", 0, 100, 4));
    const std::string written = MakeXyzFile(folder.Path() + "run07xm.sg2");
    ASSERT_FALSE(written.empty());
    QZ_WaveDataSeg2 out;
    ASSERT_TRUE(out.Read(written, 1, 0, 0));
    ASSERT_EQ(out.GetTraceCount(), 4);
    EXPECT_EQ(out.GetTraceSampleCount(1), 100);
    EXPECT_EQ(out.GetTraceSampleCount(2), 100);
    EXPECT_NEAR(out.GetTraceSamples(3)[99], 1.4142f * full.GetTraceSamples(0)[99],
                1e-5f * std::fabs(full.GetTraceSamples(0)[99]));
    // A record without a trace ends the combination.
    QZ_WaveData empty;
    EXPECT_EQ(CombineXyz(full, full, full, empty), nullptr);
    EXPECT_EQ(CombineXyz(empty, full, full, full), nullptr);
}

TEST(ShellCommands, XyzWritesNothingWhenAComponentOrTheNameFails) {
    TempFolder folder;
    CopyComponents(folder.Path(), "ym");
    ScriptedPrompter prompter;
    ScopedPrompter scoped(prompter);
    for (const std::string& chosen :
         {folder.Path() + "run07xp.sg2", folder.Path() + "x.sg2", folder.Path() + "run07xp", std::string()})
        EXPECT_EQ(MakeXyzFile(chosen), "") << chosen;
    EXPECT_FALSE(Exists(folder.Path() + "run07XYZ.sg2"));
    EXPECT_FALSE(Exists(folder.Path() + "XYZ.sg2"));
    // A component that is no SEG-2 file fails the same way.
    kelmu_test::WriteText(folder.Path() + "run07ym.sg2", "no SEG-2 here\n");
    EXPECT_EQ(MakeXyzFile(folder.Path() + "run07xp.sg2"), "");
    EXPECT_FALSE(Exists(folder.Path() + "run07XYZ.sg2"));
    EXPECT_TRUE(prompter.Requests().empty());
}

TEST(ShellCommands, TheMultiStationNameRoutesToTheContinuousReader) {
    EXPECT_EQ(MultiStationName("/data/win", "0901241600", 2), "/data/win/...0901241600_2");
    EXPECT_EQ(MultiStationName("/data/win", "0901241600", 30), "/data/win/...0901241600_30");
    const RecordChoice c = ChooseRecordClass("/data/win/...0901241600_2");
    EXPECT_EQ(c.road, ReadRoad::Continuous);
}

TEST(ShellCommands, ATraceSavedAsFileKeepsItsHeaderAndSamples) {
    TempFolder folder;
    QZ_WaveTrace trace(5);
    for (int i = 0; i < 5; ++i)
        trace.GetSamples()[i] = 0.5f * static_cast<float>(i) - 1.0f;
    trace.GetHeader().SAMPLE_INTERVAL = 0.01;
    ASSERT_EQ(SaveTraceAsFile(trace, folder.Path() + "one.sg2"), 1);
    QZ_WaveDataSeg2 back;
    ASSERT_TRUE(back.Read(folder.Path() + "one.sg2", 1, 0, 0));
    ASSERT_EQ(back.GetTraceCount(), 1);
    ASSERT_EQ(back.GetTraceSampleCount(0), 5);
    EXPECT_NEAR(back.GetTraceSampleInterval(0), 0.01, 1e-9);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(back.GetTraceSamples(0)[i], trace.GetSamples()[i]);
    EXPECT_EQ(SaveTraceAsFile(trace, folder.Path() + "missing/one.sg2"), 0);
}

namespace {

class ShellCommandsAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<RecordingApp>();
        ASSERT_TRUE(app_->InitInstance());
        QTest::qWait(20);
    }
    int Windows() const { return static_cast<int>(app_->MainWindow()->MdiArea()->subWindowList().size()); }
    CKelmuDoc* ActiveDocument() const {
        return dynamic_cast<CKelmuDoc*>(app_->MainWindow()->ActiveDocument());
    }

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
    EXPECT_FALSE(app_->ExecuteCommand(ids::kPasteAsNew));
    EXPECT_TRUE(files_.FileRequests().empty());
    QZ_WaveTrace* clip = app_->SetClipboardTrace(40);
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
    EXPECT_EQ(app_->opened, std::vector<std::string>{name});
    ASSERT_EQ(Windows(), 1);
    CKelmuDoc* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetTraceCount(), 1);
    ASSERT_EQ(doc->GetWaveData()->GetTraceSampleCount(0), 40);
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
    files_.QueueFile(folder_.Path() + "no/such/folder/pasted.sg2");
    EXPECT_TRUE(app_->ExecuteCommand(ids::kPasteAsNew));
    EXPECT_TRUE(app_->opened.empty());
    EXPECT_EQ(Windows(), 0);
}

TEST_F(ShellCommandsAppTest, XyzThroughItsDialogOpensTheWrittenFile) {
    CopyComponents(folder_.Path());
    files_.QueueFile(folder_.Path() + "run07xp.sg2");
    AnswerNextModal([](QDialog& dialog) {
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, CDlgXyz::kChooseFile)),
                          Qt::LeftButton);
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, CDlgXyz::kCombine)), Qt::LeftButton);
    });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kXpXmYpYmToXyz));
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
    AnswerNextModal([&](QDialog& dialog) {
        TypeInto(DialogItem(dialog, CDlgXyz::kPath), QString::fromStdString(chosen));
        Click(dialog, CDlgXyz::kCombine);
    });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kXpXmYpYmToXyz));
    EXPECT_EQ(kelmu_test::ReadText(older), "an older result\n");
    // Without run07ym.sg2 nothing is written and the older file is not opened.
    std::filesystem::remove(folder_.Path() + "run07ym.sg2");
    files_.QueueFile(chosen);
    AnswerNextModal([&](QDialog& dialog) {
        Click(dialog, CDlgXyz::kChooseFile);
        Click(dialog, CDlgXyz::kCombine);
    });
    EXPECT_TRUE(app_->ExecuteCommand(ids::kXpXmYpYmToXyz));
    EXPECT_EQ(kelmu_test::ReadText(older), "an older result\n");
    EXPECT_TRUE(app_->opened.empty());
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(ShellCommandsAppTest, TheMultiStationCommandOpensItsComposedName) {
    files_.QueueFolder(folder_.Path());
    AnswerNextModal([](QDialog& dialog) {
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, CDlgLoadMultiSta::kChooseFolder)),
                          Qt::LeftButton);
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, ids::kIdOk)), Qt::LeftButton);
    });
    // What the reader of the record says stays out of the test's output.
    kelmu_test::ReportCapture reports;
    EXPECT_TRUE(app_->ExecuteCommand(ids::kLoadMultiStation));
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
    const std::string minute = station + "DATA/SHORT/100303/10030302/10030302.00";
    std::filesystem::create_directories(std::filesystem::path(minute).parent_path());
    std::filesystem::copy_file(DataPath("win", "10030302.00"), minute);
    kelmu_test::WriteText(station + "AB12.ch",
                          "a100  1  0  AB12 U 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5000 "
                          "139.2000   100  0  0  AB12\n"
                          "a101  1  0  AB12 N 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5000 "
                          "139.2000   100  0  0  AB12\n");
    files_.QueueFolder(folder_.Path());
    AnswerNextModal([](QDialog& dialog) {
        QTest::mouseClick(qobject_cast<QPushButton*>(DialogItem(dialog, CDlgLoadMultiSta::kChooseFolder)),
                          Qt::LeftButton);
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
    EXPECT_EQ(doc->GetWaveData()->GetTraceSampleCount(0), 6000);
    EXPECT_STREQ(doc->GetWaveData()->GetTraceHeader(0).LINE_ID, "AB12:EHZ");
    EXPECT_TRUE(prompter_.Requests().empty());
}
