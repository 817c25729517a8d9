// The "D-DIA" and "T-M" sheets of the utility panel on their sheet model (no window, offscreen Qt for
// the timer): an AE record of the six-sensor cube in a session document, its files in a temporary
// folder.
#include "acquisition/experiment_records.h"
#include "acquisition/ui/grid_utility.h"
#include "ae/ae_hypo.h"
#include "ae/ae_record_link.h"
#include "ae/match_params.h"
#include "core/paths.h"
#include "core/text.h"
#include "formats/format_parts.h"
#include "formats/registry.h"
#include "formats/seg2.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "plot/ui/qz_frame.h"
#include "plot/ui/session_document.h"
#include "session/record_session.h"
#include "support/experiment_fixtures.h"
#include "support/record_fixtures.h"
#include "support/support.h"
#include "tables/multi_var.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using namespace kelmu_test;

namespace {

constexpr int kDdia = CGridUtility::kDdiaSheet;
constexpr int kTm = CGridUtility::kTemplateSheet;

class SheetFrame : public QZ_Frame {
public:
    void Attach(Document* doc, View* view) { AttachView(doc, view); }
    void ShowDataTable() override { ++tablesShown; }
    int tablesShown = 0;
};

class HintPane : public View {
public:
    void OnUpdate(View*, long hint) override { hints.push_back(hint); }
    std::vector<long> hints;
};

// The panel with the long wait between batches left out.
class Panel : public CGridUtility {
public:
    void WaitBetweenBatches() override { ++waits; }
    int waits = 0;
};

std::string Name(int n) {
    return Format("%06d.sg2", n);
}

std::string CommentsOf(const std::string& path) {
    QZ_WaveDataSeg2 r;
    EXPECT_EQ(r.Read(path, 1, 0, 0), 1) << path;
    return HeaderText(r.GetFileHeader()->COMMENTS);
}

class DdiaSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ChooseWriter("x.sg2").write, nullptr);
        pane_ = new HintPane;
        pane_->setParent(&frame_);
        frame_.Attach(&doc_, pane_);
        panel_.SetPane(pane_);
        pad_ = WriteText(dir_ / "cube.pad", CubePadText("FILTER_OPT\nFp=0 Fl=0.25 Fh=3.5\n"));
    }
    // Records 1 .. n of cube events in the folder; each holds the note.
    void WriteRecords(int first, int n, const std::string& note = "") {
        for (int k = first; k < first + n; ++k) {
            auto r = MakeCubeRecord(CubePickTimes({0.3 * (k % 3), -0.2, 0.4}), static_cast<std::uint32_t>(k));
            SetHeaderText(r->GetFileHeader()->COMMENTS, note);
            ASSERT_EQ(SaveSeg2(*r, dir_ / Name(k), 0, 0, 4), 1);
        }
    }
    // The record of the file in the document (with the cube's set-up when withPad), the panel built.
    void Open(const std::string& path, bool withPad) {
        auto r = std::make_unique<QZ_WaveDataSeg2>();
        ASSERT_EQ(r->Read(path, 1, 0, 0), 1);
        r->SetPathName(path);
        if (withPad) {
            InstallAEHypoLocatorFactory();
            ASSERT_TRUE(r->LoadPad(pad_));
        }
        Session().SetWaveData(std::move(r));
        Session().ResetView();
        panel_.Create();
        panel_.BuildPages();
        pane_->hints.clear();
    }
    // The folder's parent, with its separator.
    std::string Parent() const { return GetFolderOfPath(dir_.Path().substr(0, dir_.Path().size() - 1)); }
    RecordSession& Session() { return doc_.Session(); }
    CAEHypo* Engine() { return EngineOf(*Session().GetWaveData()); }
    std::string Text(int sheet, int col, int row) {
        panel_.SetSheetNumber(sheet);
        return panel_.QuickGetText(col, row);
    }
    void Press(int sheet, int col, int row) {
        panel_.SetSheetNumber(sheet);
        panel_.NotifyCellType(col, row, kGridButtonUp);
    }
    void Choose(int sheet, int col, int row, int index) {
        panel_.SetSheetNumber(sheet);
        ASSERT_EQ(panel_.ChooseOption(col, row, index), 1);
    }

    TempFolder dir_;
    std::string pad_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    SessionDocument doc_;
    SheetFrame frame_;
    HintPane* pane_ = nullptr;
    Panel panel_;
};

} // namespace

TEST_F(DdiaSheetTest, DdiaShowsTheParameterDefaultsAndTmItsTextsForEverySensor) {
    WriteRecords(1, 1);
    Open(dir_ / Name(1), true);
    panel_.SetSheetNumber(kDdia);
    EXPECT_EQ(panel_.GetNumberRows(), 80);
    EXPECT_EQ(Text(kDdia, 0, 0), "Utilities for Deformation-DIA experiment");
    const std::pair<std::pair<int, int>, const char*> shown[] = {
        {{1, 28}, "0.30"}, {{2, 30}, "3.00"}, {{2, 34}, "2"}, {{2, 37}, "499"}, {{3, 37}, "0"},
        {{1, 5}, "7.00"},  {{1, 8}, "5.5"},   {{2, 13}, "0.0"}, {{1, 6}, "0: Remove Chn#7-8 & correction"},
    };
    for (const auto& [cell, text] : shown)
        EXPECT_EQ(Text(kDdia, cell.first, cell.second), text) << cell.first << "," << cell.second;
    EXPECT_EQ(Text(kDdia, 1, 36), dir_.Path());
    EXPECT_EQ(Text(kDdia, 1, 35), Parent() + "Template/");
    EXPECT_EQ(Text(kDdia, 1, 38), Parent() + "ML/");
    EXPECT_EQ(Text(kDdia, 0, 23), "1");
    EXPECT_EQ(Text(kDdia, 0, 14), "0");

    // Six sensors: 43 rows; the parameter rows keep their texts.
    const int n = 6;
    panel_.SetSheetNumber(kTm);
    EXPECT_EQ(panel_.GetNumberRows(), 2 * n + 31);
    EXPECT_EQ(Text(kTm, 1, 19 + 2 * n), "shift=0.3");
    EXPECT_EQ(Text(kTm, 2, 21 + 2 * n), "fH=0.0");
    EXPECT_EQ(Text(kTm, 2, 25 + 2 * n), "Out=1");
    EXPECT_EQ(Text(kTm, 1, 11), "5.50");
    EXPECT_EQ(Text(kTm, 4, 12), "w=1.00,dt=0.0");
    EXPECT_EQ(Text(kTm, 0, 11 + n), "0"); // the filter box of its corner row
    EXPECT_EQ(Text(kTm, 1, 27 + 2 * n), dir_ / "");

    // With 30 sensors every row still fits, the last being the correlation row.
    Engine()->GetSensorSet()->channelCount = 30;
    panel_.BuildPages();
    panel_.SetSheetNumber(kTm);
    EXPECT_EQ(panel_.GetNumberRows(), 91);
    EXPECT_EQ(Text(kTm, 0, 90), "Do..");
    EXPECT_EQ(Text(kTm, 1, 90), "0: Cross correlation");

    // The corner frequencies of the engine are edited where each sheet shows them.
    panel_.SetSheetNumber(kDdia);
    panel_.FinishEdit(1, 14, "0.4", false);
    EXPECT_FLOAT_EQ(Engine()->GetLocationOptions()->Fl, 0.4f);
    panel_.SetSheetNumber(kTm);
    panel_.FinishEdit(2, 11 + 30, "7.5", false);
    EXPECT_FLOAT_EQ(Engine()->GetLocationOptions()->Fh, 7.5f);
}

TEST_F(DdiaSheetTest, OnlyAnAeRecordGetsTheSheetsAndLoadPadGivesItsEngine) {
    // A record of another kind has no engine to work on: both sheets stay empty.
    Session().SetWaveData(CoherentRecord(6, 500));
    Session().ResetView();
    panel_.Create();
    panel_.BuildPages();
    for (int sheet : {kDdia, kTm}) {
        panel_.SetSheetNumber(sheet);
        EXPECT_EQ(panel_.GetNumberRows(), 0) << sheet;
    }
    Press(kDdia, 0, 15);
    EXPECT_TRUE(pane_->hints.empty());

    // An AE record without a set-up gets "D-DIA" (to load one there) but not yet "T-M".
    WriteRecords(1, 1);
    Open(dir_ / Name(1), false);
    panel_.SetSheetNumber(kTm);
    EXPECT_EQ(panel_.GetNumberRows(), 0);
    EXPECT_EQ(Engine(), nullptr);
    // Without an engine the runs that need one do nothing.
    Choose(kDdia, 1, 6, 4);
    Press(kDdia, 0, 6);
    EXPECT_EQ(Text(kDdia, 2, 24), " ");

    InstallAEHypoLocatorFactory();
    dialogs_.QueueFile(pad_);
    Choose(kDdia, 1, 6, 1);
    Press(kDdia, 0, 6);
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "Load PAD file");
    ASSERT_NE(Engine(), nullptr);
    // The document reaches the new engine through its record.
    EXPECT_EQ(Session().GetRecordLocator()->GetSensorCount(), 6);
    EXPECT_EQ(Text(kDdia, 0, 14), "0");
    EXPECT_EQ(Text(kDdia, 1, 14), "0.25");
    EXPECT_EQ(Text(kDdia, 2, 14), "3.50");
    panel_.SetSheetNumber(kTm);
    EXPECT_EQ(panel_.GetNumberRows(), 43);
    EXPECT_EQ(panel_.GetSheetNumber(), kTm);
    // A cancelled dialog ends the action.
    dialogs_.QueueCancel();
    Press(kDdia, 0, 6);
    EXPECT_EQ(Text(kDdia, 1, 14), "0.25");
}

TEST_F(DdiaSheetTest, MarksSaveTheRecordAndCopiesThatNeverReplaceAFile) {
    WriteRecords(123, 3);
    // An older copy of record 125 stays as it was.
    std::filesystem::copy_file(dir_ / Name(124), dir_ / ("M_" + Name(125)));
    const std::string older = ReadText(dir_ / ("M_" + Name(125)));
    struct Case {
        int record, col;
        const char* kind;
        std::vector<std::string> copies;
    } cases[] = {{123, 1, "Master", {"M_000123.sg2"}},
                 {124, 3, "Located", {}},
                 {125, 1, "Master", {}}};
    for (const Case& c : cases) {
        Open(dir_ / Name(c.record), true);
        Press(kDdia, 0, 15); // picks of the record (none yet) and a position
        panel_.QuickSetText(0, 22, "t0=1.5");
        panel_.QuickSetText(1, 22, "x=0.25");
        Press(kDdia, c.col, 23);
        const std::string notes = CommentsOf(dir_ / Name(c.record));
        EXPECT_EQ(notes.rfind(std::string(c.kind) + ": M=6, t0=1.5000, x=0.2500, y=", 0), 0u) << notes;
        for (const std::string& copy : c.copies)
            EXPECT_EQ(CommentsOf(dir_ / copy), notes) << copy;
        EXPECT_FALSE(std::filesystem::exists(dir_ / ("M_" + Name(124))));
        EXPECT_FALSE(std::filesystem::exists(dir_ / ("T_" + Name(c.record))));
        EXPECT_EQ(pane_->hints, std::vector<long>{kHintTraceEdit}) << c.record;
        // The receivers are the sensor rows'.
        EXPECT_DOUBLE_EQ(Session().GetTrace(1)->GetHeaderDouble(0), -5.5);
    }
    EXPECT_EQ(ReadText(dir_ / ("M_" + Name(125))), older);
    ASSERT_FALSE(prompter_.Texts().empty());
    EXPECT_NE(prompter_.Texts().back().find("Failure to rename"), std::string::npos);
}

TEST_F(DdiaSheetTest, TimerFourRunsRecordByRecordToTheLast) {
    WriteRecords(1, 3);
    Open(dir_ / Name(1), true);
    Session().GetDisplay()->firstSample = 0;
    Session().GetDisplay()->sampleCount = kCubeSamples;
    Press(kDdia, 1, 24);
    EXPECT_EQ(Text(kDdia, 1, 24), "Stop..");
    EXPECT_TRUE(panel_.IsTimerRunning(CGridUtility::kTimerAutoRun));
    for (int i = 0; i < 200 && panel_.IsTimerRunning(CGridUtility::kTimerAutoRun); ++i)
        QTest::qWait(50);
    EXPECT_EQ(Text(kDdia, 1, 24), "Run..");
    EXPECT_EQ(Session().GetWaveData()->GetEventNumber(), 3);
    EXPECT_EQ(Text(kDdia, 2, 24), "3");
    EXPECT_EQ(Text(kDdia, 3, 24), "3");
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(CommentsOf(dir_ / Name(k)).rfind("Located: M=6, t0=", 0), 0u) << k;
    EXPECT_EQ(std::count(pane_->hints.begin(), pane_->hints.end(), kHintRecordChanged), 3);

    // "Run.." while it runs stops it.
    Press(kDdia, 1, 24);
    EXPECT_TRUE(panel_.IsTimerRunning(CGridUtility::kTimerAutoRun));
    Press(kDdia, 1, 24);
    EXPECT_FALSE(panel_.IsTimerRunning(CGridUtility::kTimerAutoRun));
    EXPECT_EQ(Text(kDdia, 1, 24), "Run..");

    // The event table of the run, shown by the frame.
    Choose(kDdia, 1, 26, 0);
    Open(dir_ / Name(1), true);
    Press(kDdia, 0, 26);
    EXPECT_EQ(frame_.tablesShown, 1);
    EXPECT_EQ(Session().GetMultiVar()->rowsInUse, 3);
    EXPECT_EQ(Text(kDdia, 2, 24), "3");
}

TEST_F(DdiaSheetTest, MatchingRunsBatchesOrScansAndParameterFilesReachTheCells) {
    WriteRecords(1, 1);
    Open(dir_ / Name(1), true);
    panel_.SetSheetNumber(kDdia);
    panel_.QuickSetText(1, 35, dir_ / "T/");
    panel_.QuickSetText(1, 38, dir_ / "ML/");
    RecordingStarter starter;
    ScopedProgramStarter scoped(starter);
    // 100 files per process: five starts of the sibling program, the parameter file written first.
    panel_.QuickSetText(3, 37, "100");
    dialogs_.QueueFile(dir_ / "run_ML_CC_AE_pars.txt");
    Choose(kDdia, 1, 39, 2);
    Press(kDdia, 0, 39);
    ASSERT_EQ(starter.Calls().size(), 5u);
    EXPECT_EQ(panel_.waits, 4);
    EXPECT_EQ(GetFileNameOfPath(starter.Calls()[0].argv[0]), "Brennamut_AE");
    EXPECT_EQ(starter.Calls()[4].argv[1], dir_ / "run_ML_CC_AE_pars.txt;00400;00499;");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "run_ML_CC_AE_pars.txt"));
    // One per process scans in the panel: no start, and the scan counts the templates it found.
    panel_.QuickSetText(3, 37, "1");
    Press(kDdia, 0, 39);
    EXPECT_EQ(starter.Calls().size(), 5u);
    EXPECT_EQ(panel_.m_matchParams.templateCount, 0);

    // Saving asks with a save dialog; loading with an open dialog, and the cells show what was loaded.
    MatchLocateParams p;
    SetMatchLocateDefaults(p);
    p.timeShift = 0.7f;
    p.gridY = 9;
    ASSERT_EQ(WriteMatchLocateParams(dir_ / "old_MM_CC_AE_pars.txt", p), 1);
    dialogs_.Clear();
    dialogs_.QueueFile(dir_ / "new_ML_CC_AE_pars.txt");
    Choose(kDdia, 1, 39, 3);
    Press(kDdia, 0, 39);
    dialogs_.QueueFile(dir_ / "old_MM_CC_AE_pars.txt");
    Choose(kDdia, 1, 39, 4);
    Press(kDdia, 0, 39);
    ASSERT_EQ(dialogs_.FileRequests().size(), 2u);
    EXPECT_EQ(dialogs_.FileRequests()[0].kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs_.FileRequests()[1].kind, FileDialogKind::Open);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "new_ML_CC_AE_pars.txt"));
    EXPECT_EQ(Text(kDdia, 1, 28), "0.70");
    EXPECT_EQ(Text(kDdia, 2, 33), "9");
    MatchLocateParams read;
    panel_.ReadMatchLocateParams(read);
    EXPECT_FLOAT_EQ(read.timeShift, 0.7f);
}
