// The utility panel on its sheet model, without a window: a document of the session, a frame that
// keeps the help pages and tabs it is asked for, a view that keeps the hints it is sent.
#include "acquisition/ui/grid_utility.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "plot/ui/qz_frame.h"
#include "plot/ui/qz_view.h"
#include "plot/ui/session_document.h"
#include "support/record_fixtures.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Both overrides record their argument and do nothing else, so a test can compare the order and
// number of the requests without any page or tab opening.
class PanelFrame : public QZ_Frame {
public:
    void Attach(Document* doc, View* view) { AttachView(doc, view); }
    void OpenHelpPage(const std::string& name) override { helpPages.push_back(name); }
    void ShowMainTab(int index) override { tabs.push_back(index); }
    View* GetActiveMainView() const override { return activeMain; }
    std::vector<std::string> helpPages;
    std::vector<int> tabs;
    // Null until a test sets it; the trace buttons then add the m_hintMask of this view to the
    // hint they send.
    View* activeMain = nullptr;
};

// The pane: it keeps the hints that reach the document's views.
class HintPane : public View {
public:
    // Keeps the hints in order of arrival with repeats and drops the sender, so comparing the
    // whole list also catches an update sent twice.
    void OnUpdate(View*, long hint) override { hints.push_back(hint); }
    std::vector<long> hints;
};

// Replaces the two calls that would leave the panel: the trace dialog is merely counted, and a
// document to open is merely noted by its path.
class Panel : public CGridUtility {
public:
    void RunTraceInformation() override { ++dialogs; }
    void OpenDocumentFile(const std::string& path) override { opened.push_back(path); }
    int dialogs = 0;
    std::vector<std::string> opened;
};

using kelmu_test::CoherentRecord;

class UtilityPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane_ = new HintPane;
        // The pane gets the frame as parent and is then attached to the document and handed to the
        // panel, so one object receives what the panel sends to the document's views.
        pane_->setParent(&frame_);
        frame_.Attach(&doc_, pane_);
        panel_.SetPane(pane_);
    }
    // The record in the document, its display reset, the panel built.
    void Load(std::unique_ptr<QZ_WaveData> record, const std::string& path = "") {
        // The path has to be set here: the next statement moves the record into the session and
        // leaves this pointer null.
        record->SetPathName(path);
        Session().SetWaveData(std::move(record));
        Session().ResetView();
        // The pages are built after the record is in place because their rows depend on it, such
        // as the H/V check box that needs three traces. Calling Load again in one test rebuilds
        // them for the new record.
        panel_.Create();
        panel_.BuildPages();
        // Loading may send hints of its own; clearing them lets a test expect exactly what its
        // action caused.
        pane_->hints.clear();
    }
    RecordSession& Session() { return doc_.Session(); }
    WaveDisplay& Display() { return *Session().GetDisplay(); }
    std::string Text(int sheet, int col, int row) {
        // Reading a cell also leaves this sheet selected. Tests rely on that when they call
        // panel_.QuickSetText directly after Text, Press, Edit or Choose.
        panel_.SetSheetNumber(sheet);
        return panel_.QuickGetText(col, row);
    }
    void Press(int sheet, int col, int row) {
        panel_.SetSheetNumber(sheet);
        panel_.NotifyCellType(col, row, kGridButtonUp);
    }
    void Edit(int sheet, int col, int row, const std::string& text) {
        panel_.SetSheetNumber(sheet);
        // Ends an edit as typing would, so the panel checks and applies the text at once.
        // QuickSetText in contrast changes the cell alone, and the value waits until a button or
        // SyncDisplay takes it.
        panel_.FinishEdit(col, row, text, false);
    }
    // The option of the cell whose text holds part.
    void Choose(int sheet, int col, int row, const std::string& part) {
        panel_.SetSheetNumber(sheet);
        // The option lines are read from the cell's own label, so the sheet must be selected
        // first. The first line that contains the part wins, so the part has to be distinctive.
        const std::vector<std::string> lines = GridModel::OptionLines(panel_.GetCell(col, row).label);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(part) != std::string::npos) {
                // A fatal assertion inside this helper leaves the helper but not the calling test,
                // which goes on with its next statement.
                ASSERT_EQ(panel_.ChooseOption(col, row, static_cast<int>(i)), 1) << part;
                return;
            }
        FAIL() << "no option " << part;
    }
    std::vector<long>& Hints() { return pane_->hints; }

    // Each scripted object is declared before the scope that refers to it. Members are destroyed
    // in reverse order, so the scope ends while its script still exists.
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    SessionDocument doc_;
    PanelFrame frame_;
    HintPane* pane_ = nullptr;
    // Declared last and so destroyed first, while the document and the frame it works with are
    // still alive.
    Panel panel_;
};

} // namespace

TEST_F(UtilityPanelTest, FiveSheetsOnTabsAndTheOptionsSheetShowsTheRecordsDisplay) {
    Load(CoherentRecord(3, 4000));
    ASSERT_EQ(panel_.GetNumberSheets(), 5);
    std::vector<std::string> tabs;
    for (const GridTab& t : panel_.GetTabs())
        tabs.push_back(t.label);
    EXPECT_EQ(tabs, (std::vector<std::string>{"Opt, A/D", "Utl", "Files", "D-DIA", "T-M"}));
    EXPECT_EQ(panel_.GetTabWidth(), 280);
    EXPECT_EQ(panel_.GetSheetNumber(), 0);
    panel_.SetSheetNumber(0);
    EXPECT_EQ(panel_.GetNumberRows(), 160);
    EXPECT_EQ(panel_.GetLockedColumns(), 3);
    EXPECT_EQ(panel_.GetLockedRows(), 7);
    EXPECT_EQ(Text(0, 1, 2), "0");
    EXPECT_EQ(Text(0, 2, 2), std::to_string(Display().sampleCount));
    EXPECT_FLOAT_EQ(std::stof(Text(0, 1, 4)), Display().timeScale);
    EXPECT_EQ(Text(0, 1, 5), std::to_string(Display().traceInterval));
    EXPECT_EQ(Text(0, 0, 13), "0");
    EXPECT_EQ(Text(0, 1, 11), "4: float");
    // The A/D and "DS" rows are not there for a plain record; "D-DIA" and "T-M" wait for theirs.
    EXPECT_EQ(Text(0, 0, 16), "");
    panel_.SetSheetNumber(2);
    EXPECT_EQ(panel_.GetNumberRows(), 80);
    EXPECT_EQ(panel_.GetLockedRows(), 1);
    // The last two sheets have their tabs but no rows for this record.
    for (int sheet = 3; sheet < 5; ++sheet) {
        panel_.SetSheetNumber(sheet);
        EXPECT_EQ(panel_.GetNumberRows(), 0) << sheet;
    }
}

TEST_F(UtilityPanelTest, SyncDisplayKeepsTheShownWidthUnlessTheScaleIsFixed) {
    // Shortening the window from 4000 to 2000 samples doubles the time scale, in both directions,
    // unless the fixed-scale flag holds the scale as typed.
    struct Case {
        bool fixed;
        bool toRecord;
        float scale;
    };
    // The shown width is samples times scale: 4000 * 4 = 16000, so 2000 samples need a scale of 8.
    // With the scale free, even the typed 3 gives way to 8; with it fixed, the typed 3 or the
    // display's 4 stays.
    const Case cases[] = {{false, true, 8.0f}, {true, true, 3.0f}, {false, false, 8.0f}, {true, false, 4.0f}};
    for (const Case& c : cases) {
        Load(CoherentRecord(2, 4000));
        Display().timeScale = 4.0f;
        Display().fixedTimeScale = c.fixed;
        // Argument 0 fills the cells from the display and 1 takes the cells into the display. This
        // first call puts the length 4000 and scale 4 into the panel, the state from which the
        // change below starts.
        panel_.SyncDisplay(0);
        ASSERT_EQ(Text(0, 2, 2), "4000");
        if (c.toRecord) {
            panel_.QuickSetText(2, 2, "2000");
            panel_.QuickSetText(1, 4, "3");
            panel_.QuickSetText(1, 2, "150");
            panel_.QuickSetText(1, 6, "2.5");
            panel_.SyncDisplay(1);
            // The offset and the amplitude zoom are taken as typed, whether the scale is fixed or
            // not.
            EXPECT_EQ(Display().firstSample, 150);
            EXPECT_FLOAT_EQ(Display().ampZoom, 2.5f);
        } else {
            // A view shortened the record's window.
            Display().sampleCount = 2000;
            // The display already holds 2000 here, so the old length of 4000 can come only from
            // the panel's side.
            panel_.SyncDisplay(0);
        }
        EXPECT_EQ(Display().sampleCount, 2000) << c.fixed << c.toRecord;
        EXPECT_FLOAT_EQ(Display().timeScale, c.scale) << c.fixed << c.toRecord;
        EXPECT_EQ(Text(0, 2, 2), "2000");
        EXPECT_FLOAT_EQ(std::stof(Text(0, 1, 4)), c.scale);
    }
}

TEST_F(UtilityPanelTest, AWindowWithoutSamplesIsRefused) {
    Load(CoherentRecord(2, 4000));
    const std::int64_t length = Display().sampleCount;
    const float scale = Display().timeScale;
    // Typed into the cell, and taken by Refresh.
    Edit(0, 2, 2, "0");
    EXPECT_EQ(Text(0, 2, 2), std::to_string(length));
    panel_.QuickSetText(2, 2, "-5");
    Press(0, 2, 4);
    EXPECT_EQ(Display().sampleCount, length);
    EXPECT_EQ(Text(0, 2, 2), std::to_string(length));
    EXPECT_FLOAT_EQ(Display().timeScale, scale);
    // The scale is derived by dividing by the length, so a zero that slipped through would show up
    // here as an infinite value.
    EXPECT_TRUE(std::isfinite(Display().timeScale));
    // A length typed with the scale free keeps the width: a quarter of the samples, four times the scale.
    Edit(0, 2, 2, std::to_string(length / 4));
    EXPECT_EQ(Display().sampleCount, length / 4);
    EXPECT_FLOAT_EQ(Display().timeScale, scale * 4);
}

TEST_F(UtilityPanelTest, TheOffsetButtonsStepAndStopAtTheEnd) {
    struct Case {
        std::int64_t length, start;
        int col; // 1 "<<..", 2 ">>.."
        std::int64_t expected;
    };
    // The record has 5000 samples. A window of 2000 steps by 100 and one of 2001 by 1000. From
    // 2950 a full step would reach 3050, but it stops at 5000 - 2000 = 3000, where the window ends
    // with the record. A start of 4998 already lies past that limit and is not pulled back; to the
    // left the stop is 0.
    const Case cases[] = {
        {2000, 0, 2, 100},     {2001, 0, 2, 1000},   {2000, 2950, 2, 3000}, {2000, 4998, 2, 4998},
        {2000, 50, 1, 0},      {2001, 3000, 1, 2000}, {2000, 0, 1, 0},
    };
    for (const Case& c : cases) {
        Load(CoherentRecord(1, 5000));
        Display().sampleCount = c.length;
        // Set in the display and not in the cell, so the expected values show that the step starts
        // from the display's offset.
        Display().firstSample = c.start;
        Press(0, c.col, 3);
        EXPECT_EQ(Display().firstSample, c.expected) << c.length << " " << c.start << " " << c.col;
        const bool moved = c.expected != c.start;
        // A press that cannot move the window sends no hint, which spares the views a needless
        // redraw.
        EXPECT_EQ(Hints(), moved ? std::vector<long>{15} : std::vector<long>{});
        if (moved) {
            EXPECT_EQ(Text(0, 1, 2), std::to_string(c.expected));
        }
    }
}

TEST_F(UtilityPanelTest, OrderFormatAndTraceRowsChangeTheRecordAndTheSelection) {
    Load(CoherentRecord(4, 1000));
    Choose(0, 1, 8, "3:Sqrt");
    // The order is stored one below its label, 3 as 2, while the format row below stores the 2 of
    // "2: int32" unchanged.
    EXPECT_EQ(Display().layoutMode, 2);
    EXPECT_EQ(Hints(), std::vector<long>{kHintWaves});
    // "3: ----" saves floats.
    Choose(0, 1, 11, "3: ----");
    EXPECT_EQ(Session().GetWaveData()->saveFormat, 4);
    Choose(0, 1, 11, "2: int32");
    EXPECT_EQ(Session().GetWaveData()->saveFormat, 2);

    // "-.." on trace 0 selects the last trace; the hint carries the active main view's bit.
    QZ_View wave;
    wave.m_hintMask = kHintWaves;
    frame_.activeMain = &wave;
    Hints().clear();
    // Stepping wraps at both ends: back from trace 0 of 4 gives 3, and the forward button then
    // returns from 3 to 0.
    Press(0, 1, 13);
    EXPECT_EQ(Session().GetSelectedIndex(), 3);
    EXPECT_EQ(Text(0, 0, 13), "3");
    EXPECT_EQ(Hints(), std::vector<long>{kHintTraceEdit | kHintWaves});
    Press(0, 2, 13);
    EXPECT_EQ(Session().GetSelectedIndex(), 0);

    // A typed trace number outside the record is put back; one inside selects.
    Edit(0, 0, 13, "4");
    EXPECT_EQ(Session().GetSelectedIndex(), 0);
    EXPECT_EQ(Text(0, 0, 13), "0");
    Edit(0, 0, 13, "2");
    EXPECT_EQ(Session().GetSelectedIndex(), 2);
}

TEST_F(UtilityPanelTest, MetaDataRunsTheDialogBetweenTwoExchangesAndCountsOneEdit) {
    Load(CoherentRecord(2, 1000));
    panel_.QuickSetText(1, 6, "3");
    const int count = Session().GetWaveData()->GetModCount();
    Press(0, 1, 10);
    EXPECT_EQ(panel_.dialogs, 1);
    EXPECT_FLOAT_EQ(Display().ampZoom, 3.0f);
    // The replaced dialog changes nothing, so this one edit is counted by the panel itself. The
    // zoom, typed into its cell alone, shows that the cells were taken into the display as well.
    EXPECT_EQ(Session().GetWaveData()->GetModCount(), count + 1);
    EXPECT_EQ(Hints(), std::vector<long>{kHintTracesChanged});
}

TEST_F(UtilityPanelTest, TheCorrelationRowNamesTheTargetsAndTheSource) {
    Load(CoherentRecord(12, 512));
    // This row counts traces from 1: S#=12 is the trace at index 11, and the targets 1 to 11 are
    // the indices 0 to 10.
    EXPECT_EQ(Text(1, 1, 5), "T#=1,11");
    EXPECT_EQ(Text(1, 2, 5), "S#=12");
    // A copy of the samples, since the correlation works on the traces in place and a kept pointer
    // would show the changed values.
    const std::vector<float> source(Session().GetTrace(11)->GetSamples(), Session().GetTrace(11)->GetSamples() + 512);
    const float before = Session().GetTrace(0)->GetSamples()[10];
    Press(1, 0, 5);
    EXPECT_NE(Session().GetTrace(0)->GetSamples()[10], before);
    EXPECT_EQ(std::vector<float>(Session().GetTrace(11)->GetSamples(), Session().GetTrace(11)->GetSamples() + 512),
              source);
    EXPECT_EQ(Hints(), std::vector<long>{kHintWaves});
    // A source outside the record is refused, and the views are still told.
    Hints().clear();
    panel_.QuickSetText(2, 5, "S#=13");
    Press(1, 0, 5);
    EXPECT_EQ(Hints(), std::vector<long>{kHintWaves});
}

TEST_F(UtilityPanelTest, CollectionsAskOnlyWhenThereIsSomethingAndOpenOnlyAWrittenFile) {
    kelmu_test::TempFolder dir;
    auto record = CoherentRecord(3, 256);
    SetHeaderText(record->GetTrace(1)->GetHeader().LINE_ID, "EW");
    SetHeaderText(record->GetTrace(2)->GetHeader().LINE_ID, "UD-2");
    Load(std::move(record));

    // The same source and receiver asks nothing.
    panel_.SetSheetNumber(1);
    panel_.QuickSetText(2, 9, "iR=1");
    Press(1, 0, 9);
    EXPECT_TRUE(dialogs_.FileRequests().empty());

    // A save that fails opens nothing; one that is written is opened.
    dialogs_.QueueFile(dir / "no-folder/lines.sg2");
    Press(1, 0, 10);
    EXPECT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_TRUE(panel_.opened.empty());
    const std::string good = dir / "lines.sg2";
    dialogs_.QueueFile(good);
    Press(1, 0, 10);
    ASSERT_EQ(panel_.opened, std::vector<std::string>{good});
    EXPECT_TRUE(std::filesystem::exists(good));

    // A key that no trace carries asks nothing.
    panel_.QuickSetText(1, 10, "L_ID=NS");
    Press(1, 0, 10);
    // Still the two requests from before: the traces are searched for the key before a file name
    // is asked for.
    EXPECT_EQ(dialogs_.FileRequests().size(), 2u);
}

TEST_F(UtilityPanelTest, SpectrumAndWaveletRowsSetTheirSettings) {
    Load(CoherentRecord(3, 1024));
    SpectrumSettings& s = *Session().GetSpectrumSettings();
    WaveletSettings& w = *Session().GetWaveletSettings();
    Edit(1, 1, 26, "150");
    // The width is stored as a hundred times the typed number.
    EXPECT_EQ(s.plotWidth, 15000);
    Edit(1, 2, 18, "-3.7");
    // The fraction is cut off toward zero: -3.7 becomes -3, not -4.
    EXPECT_EQ(s.psdMaxDecade, -3);
    Edit(1, 1, 20, "0.5, 7");
    EXPECT_FLOAT_EQ(s.minFrequency, 0.5f);
    Choose(1, 1, 16, "Welch");
    EXPECT_EQ(s.fftWindow, 2);
    panel_.SetSheetNumber(1);
    panel_.ToggleCheck(1, 24);
    EXPECT_EQ(s.logX, 0);

    // One choice drives two flags: "2:All" sets both and "0:None" clears both.
    Choose(1, 1, 45, "2:All");
    EXPECT_EQ(w.showLines, 1);
    EXPECT_EQ(w.everyScale, 1);
    Choose(1, 1, 45, "0:None");
    EXPECT_EQ(w.showLines, 0);
    EXPECT_EQ(w.everyScale, 0);
    Choose(1, 1, 48, "3:Rainbow");
    EXPECT_EQ(w.palette, 3);
    // Changing these settings tells the views nothing; that is left to the buttons tried next.
    EXPECT_TRUE(Hints().empty());

    // "Refresh..." shows "PS"; the radio list chooses the axis first.
    Choose(1, 0, 25, "Wavenumber");
    EXPECT_EQ(s.frequencyAxis, 0);
    panel_.NotifyCellType(2, 25, kGridButtonClick);
    EXPECT_EQ(frame_.tabs, (std::vector<int>{1, 1}));
    EXPECT_EQ(Hints(), (std::vector<long>{kHintSpectrumDataChanged, kHintSpectrumDataChanged}));

    // "Do..." takes the wavelet rows, computes and shows "WVLT".
    Hints().clear();
    // The typed minimum stays in the cell until the button is pressed, which reads the wavelet
    // rows before it computes.
    panel_.QuickSetText(1, 47, "-2");
    Press(1, 1, 43);
    EXPECT_EQ(w.waveletName, Text(1, 1, 39));
    EXPECT_EQ(w.levels, 8);
    EXPECT_EQ(w.voices, 4);
    EXPECT_FLOAT_EQ(w.rangeMin, -2.0f);
    EXPECT_NE(Session().GetWavelet(), nullptr);
    EXPECT_EQ(frame_.tabs.back(), 2);
    EXPECT_EQ(Hints(), std::vector<long>{kHintWavelet});
}

TEST_F(UtilityPanelTest, TheHvRatioNeedsThreeTracesAndTheHelpButtonOpensTheRowsPage) {
    // Switched on before loading, to show that building the sheet for two traces also clears the
    // setting and does not merely leave out its check box.
    Session().GetSpectrumSettings()->hvRatio = 1;
    Load(CoherentRecord(2, 256));
    panel_.SetSheetNumber(1);
    EXPECT_NE(panel_.GetCell(0, 22).type, kGridTypeCheckBox);
    EXPECT_EQ(Session().GetSpectrumSettings()->hvRatio, 0);
    // Column -1 is outside the cells, on the row's header. The page name ends in the row number
    // padded to three digits, 22 as 022.
    panel_.OnSH_LClicked(-1, 22, 1);
    EXPECT_EQ(frame_.helpPages, std::vector<std::string>{"Nus_Seismogram/Kelmu.htm#util_022"});

    Load(CoherentRecord(3, 256));
    panel_.SetSheetNumber(1);
    EXPECT_EQ(panel_.GetCell(0, 22).type, kGridTypeCheckBox);
    EXPECT_EQ(panel_.GetCell(0, 22).label, "H/V ratio");
}

TEST_F(UtilityPanelTest, StrainGroupsOfADsRecordShowChannelsWithoutRemovingAny) {
    Load(CoherentRecord(128, 64), "/data/DS_0001.sg2");
    ASSERT_EQ(Text(0, 0, 15), "Options for event detection from continuous records");
    EXPECT_EQ(Text(0, 1, 16), "3000");
    EXPECT_EQ(Text(0, 2, 30), Session().GetTrace(0)->GetChannelName());
    // The choice just picks the action; the button in column 0 of the same row carries it out.
    Choose(0, 1, 29, "Strain_a");
    Press(0, 0, 29);
    ASSERT_EQ(Session().GetTraceCount(), 128);
    for (int i = 0; i < 128; ++i) {
        // The group takes every third channel from 8 to 122, (122 - 8) / 3 + 1 = 39 of the 128.
        // Channel i has its check box in row 30 + i.
        const bool shown = i >= 8 && i <= 122 && (i - 8) % 3 == 0;
        EXPECT_EQ(Session().GetShowFlags()[i] != 0, shown) << i;
        EXPECT_EQ(Text(0, 0, 30 + i), shown ? "1" : "0") << i;
    }
    EXPECT_EQ(Hints(), std::vector<long>{kHintAll});

    // "Remove unchecked" removes the hidden channels and counts one edit.
    const int count = Session().GetWaveData()->GetModCount();
    Choose(0, 1, 29, "02:Remove");
    Press(0, 0, 29);
    EXPECT_EQ(Session().GetTraceCount(), 39);
    EXPECT_EQ(Session().GetWaveData()->GetModCount(), count + 1);
    // The 39 channels left are numbered anew and fill rows 30 to 68; row 69 must be empty, or rows
    // of removed channels would remain.
    EXPECT_EQ(Text(0, 0, 30 + 38), "1");
    EXPECT_EQ(Text(0, 2, 30 + 39), "");

    // A channel's check box is its show flag.
    panel_.SetSheetNumber(0);
    // Row 31 belongs to channel 1. The channels left after the removal were the shown ones, so one
    // toggle hides it.
    panel_.ToggleCheck(0, 31);
    EXPECT_EQ(Session().GetShowFlags()[1], 0);
}
