// The "Files" sheet of the utility panel on its sheet model: its rows ask through the shared dialogs
// and run the folder jobs over folders the test writes.
#include "acquisition/folder_jobs.h"
#include "acquisition/ui/grid_utility.h"
#include "core/paths.h"
#include "core/text.h"
#include "formats/registry.h"
#include "formats/seg2.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "plot/ui/qz_frame.h"
#include "plot/ui/qz_view.h"
#include "plot/ui/session_document.h"
#include "support/record_fixtures.h"
#include "support/support.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

const bool kWritersLinked = ChooseWriter("x.sg2").write != nullptr;

class StatusFrame : public QZ_Frame {
public:
    void Attach(Document* doc, View* view) { AttachView(doc, view); }
    void SetStatusText(const std::string& text, int pane) override {
        if (pane == 0)
            status.push_back(text);
    }
    std::vector<std::string> status;
};

// The panel's pane, keeping the hints of the updates it was given.
class HintView : public View {
public:
    void OnUpdate(View*, long hint) override { hints.push_back(hint); }
    std::vector<long> hints;
};

class FilesSheetTest : public ::testing::Test {
protected:
    static constexpr int kSheet = CGridUtility::kFilesSheet;
    void SetUp() override {
        pane_ = new HintView;
        pane_->setParent(&frame_);
        frame_.Attach(&doc_, pane_);
        panel_.SetPane(pane_);
    }
    void Load(std::unique_ptr<QZ_WaveData> record, const std::string& path = "") {
        record->SetPathName(path);
        doc_.Session().SetWaveData(std::move(record));
        doc_.Session().ResetView();
        panel_.Create();
        panel_.BuildPages();
        panel_.SetSheetNumber(kSheet);
    }
    void Press(int row) { panel_.NotifyCellType(0, row, kGridButtonUp); }
    void Choose(int row, int option) { ASSERT_EQ(panel_.ChooseOption(1, row, option), 1); }
    // A SEG-2 file of `traces` traces of 4 samples valued id * 10 + trace, or a peak of values[trace]
    // at sample 2.
    static void WriteFile(const std::string& path, int id, int traces,
                          const std::vector<float>& values = {}) {
        QZ_WaveDataSeg2 r;
        ASSERT_TRUE(r.CreateTraces(traces, 4));
        for (int t = 0; t < traces; ++t) {
            r.GetTraceHeader(t).SAMPLE_INTERVAL = 0.5;
            r.GetTraceHeader(t).DESCALING_FACTOR = 1;
            for (int i = 0; i < 4; ++i)
                r.GetTraceSamples(t)[i] = values.empty() ? static_cast<float>(id * 10 + t)
                                          : i == 2       ? values[t]
                                                         : 0.0f;
        }
        ASSERT_EQ(SaveSeg2(r, path, 0, 0, 1), 1);
    }

    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    SessionDocument doc_;
    StatusFrame frame_;
    HintView* pane_ = nullptr;
    CGridUtility panel_;
    kelmu_test::TempFolder dir_;
    kelmu_test::TempFolder out_;
};

} // namespace

TEST_F(FilesSheetTest, RowsAndThePatternsOfTheCombination) {
    Load(kelmu_test::CoherentRecord(6, 64));
    EXPECT_EQ(panel_.QuickGetText(0, 1), "Delay Corr..");
    EXPECT_EQ(panel_.QuickGetText(1, 1), "+1.4");
    EXPECT_EQ(panel_.QuickGetText(1, 14), "CHN=0");
    EXPECT_EQ(panel_.QuickGetText(1, 16), "Mw>=3");
    struct Case {
        int option;
        const char* sources;
        const char* receivers;
    } cases[] = {
        {1, "1,9,2,10,3,11,4,12,5,-6,-7,-8", "9,10,11,12,13,14,15,16,17"},
        {2, "1,2,3", "4,5,6"}, // halves of the record's 6 traces
        {3, "nS=12", "iS=1, iR=11"},
        {0, "", ""},
    };
    for (const Case& c : cases) {
        Choose(7, c.option);
        EXPECT_EQ(panel_.QuickGetText(1, 5), c.sources) << c.option;
        EXPECT_EQ(panel_.QuickGetText(1, 6), c.receivers) << c.option;
    }
}

TEST_F(FilesSheetTest, ButtonsReachTheirJobs) {
    ASSERT_TRUE(kWritersLinked);
    Load(kelmu_test::CoherentRecord(6, 64));
    for (int f = 0; f < 3; ++f)
        WriteFile(dir_ / Format("%06d.sg2", f), f, 6);

    // Pattern 2 combines like pattern 1: sources 1 .. 3, receivers 4 .. 6.
    Choose(7, 2);
    dialogs_.QueueFile(dir_ / "000000.sg2");
    dialogs_.QueueFolder(out_.Path());
    Press(7);
    EXPECT_TRUE(FileExists(out_ / "S2R_000000.sg2"));
    EXPECT_EQ(frame_.status, std::vector<std::string>{"000000.sg2 saved!"});

    // The delay correction rewrites the folder: 1.0 / 0.5 moves two samples.
    panel_.QuickSetText(1, 1, "+1.0");
    dialogs_.QueueFolder(dir_.Path());
    Press(1);
    QZ_WaveDataSeg2 r;
    ASSERT_EQ(r.Read(dir_ / "000001.sg2", 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceSamples(2)[1], 0.0f);
    EXPECT_EQ(r.GetTraceSamples(2)[2], 12.0f);

    // A cancelled folder ends the job quietly.
    dialogs_.QueueFolderCancel();
    Press(1);
    EXPECT_EQ(dialogs_.FolderRequests().back().title, "Specify folder of SG2 files");

    // "Seg2 --> AEF" is not ready.
    Choose(10, 4);
    Press(10);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Not ready"});
}

TEST_F(FilesSheetTest, PulseRecordsAreMarkedAlongTheSeries) {
    // Records 1 and 3 are pulses on channel 0 for the level 10; record 2 is not.
    const std::vector<float> peaks[3] = {{50, 1, 1}, {5, 1, 1}, {50, 4, 1}};
    for (int f = 1; f <= 3; ++f)
        WriteFile(dir_ / Format("%06d.sg2", f), f, 3, peaks[f - 1]);
    auto first = std::make_unique<QZ_WaveDataSeg2>();
    ASSERT_EQ(first->Read(dir_ / "000001.sg2", 1, 0, 0), 1);
    Load(std::move(first), dir_ / "000001.sg2");
    panel_.QuickSetText(2, 14, "AVG>=10");
    Press(13);
    EXPECT_EQ(frame_.status, (std::vector<std::string>{"P_000001.sg2", "P_000003.sg2"}));
    EXPECT_TRUE(FileExists(dir_ / "P_000001.sg2"));
    EXPECT_TRUE(FileExists(dir_ / "000002.sg2"));
    EXPECT_TRUE(FileExists(dir_ / "P_000003.sg2"));
}

TEST_F(FilesSheetTest, GoStepsToTheNextEventOfTheGivenSize) {
    // The series 000001 .. 000004: from 000001 the first of at least Mw 3 is 000003 ("M=" is not "Mw=").
    const char* comments[] = {"Mw=4.0", "M=5, Mw=2.5", "AE#=3, Mw=3.2", "AE#=4"};
    for (int f = 1; f <= 4; ++f) {
        QZ_WaveDataSeg2 r;
        ASSERT_TRUE(r.CreateTraces(2, 4));
        r.GetTraceHeader(0).SAMPLE_INTERVAL = r.GetTraceHeader(1).SAMPLE_INTERVAL = 0.5;
        SetHeaderText(r.GetFileHeader()->COMMENTS, comments[f - 1]);
        ASSERT_EQ(SaveSeg2(r, dir_ / Format("%06d.sg2", f), 0, 0, 1), 1);
    }
    auto first = std::make_unique<QZ_WaveDataSeg2>();
    ASSERT_EQ(first->Read(dir_ / "000001.sg2", 1, 0, 0), 1);
    Load(std::move(first), dir_ / "000001.sg2");
    auto at = [this] { return GetFileNameOfPath(doc_.Session().GetWaveData()->GetPathName()); };
    pane_->hints.clear();
    Press(16);
    EXPECT_EQ(at(), "000003.sg2");
    EXPECT_EQ(pane_->hints, std::vector<long>{777});
    // Nothing of that size follows: the stepping ends on the last record, and there it stays.
    Press(16);
    EXPECT_EQ(at(), "000004.sg2");
    Press(16);
    EXPECT_EQ(at(), "000004.sg2");
    EXPECT_EQ(pane_->hints, (std::vector<long>{777, 777, 777}));
}
