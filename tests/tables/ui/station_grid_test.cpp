// The trace information grid on its sheet model: sheets and fields from the header-field table, the
// edits, Delete, paste and the column commands, written straight into the traces.
#include "platform/clipboard.h"
#include "platform/prompt.h"
#include "session/record_session.h"
#include "support/record_fixtures.h"
#include "tables/ui/station_grid.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kSampling = 1;
constexpr int kDelayColumn = 5; // field 8, "*DELAY"
constexpr int kMinColumn = 1;   // field 4, "MIN", read-only

// A session with a record of six traces and a grid on it. The grid edits go into the session's
// traces, so the tests change a cell and read the trace, or the other way round.
class StationGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record must be in the session before Create(), which fills the sheets from it and
        // reports a failure without one.
        session_.SetWaveData(kelmu_test::RampRecord(6));
        grid_.Create();
    }
    // Returns the session's own trace and not a copy, so a test can also change it through the
    // result.
    QZ_WaveTrace& Trace(int t) { return *session_.GetTrace(t); }

    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    RecordSession session_;
    // Declared after the session whose address it takes, so it is destroyed first.
    CStationGrid grid_{&session_};
};

} // namespace

TEST_F(StationGridTest, ThreeSheetsOfFieldsWithReadOnlyFieldsInRed) {
    ASSERT_EQ(grid_.GetNumberSheets(), 3);
    EXPECT_EQ(grid_.GetTabs().at(2).label, "Source-Receiver-Pickup");
    // The number of fields on each of the three sheets; the rows are the traces, six on every
    // sheet.
    const int columns[3] = {3, 10, 13};
    for (int s = 0; s < 3; ++s) {
        grid_.SetSheetNumber(s);
        EXPECT_EQ(grid_.GetNumberCols(), columns[s]);
        EXPECT_EQ(grid_.GetNumberRows(), 6);
    }
    grid_.SetSheetNumber(0);
    EXPECT_EQ(grid_.QuickGetText(0, -1), "*NOTE");
    // The side heading numbers the traces from 0 with four digits.
    EXPECT_EQ(grid_.QuickGetText(-1, 3), "0003");
    EXPECT_EQ(grid_.QuickGetText(-1, -1), "Trc:#");
    EXPECT_EQ(grid_.GetCell(2, 0).mask, "9999");
    grid_.SetSheetNumber(kSampling);
    EXPECT_EQ(grid_.QuickGetText(kMinColumn, -1), "MIN");
    // The lowest byte of the colour value is red, so 0x0000FF is pure red.
    EXPECT_EQ(grid_.GetCell(kMinColumn, 0).textColor, 0x0000FFu);
    // A return of 0 refuses the editor for the read-only field, and 1 allows it.
    EXPECT_EQ(grid_.OnEditStart(kMinColumn, 0), 0);
    EXPECT_EQ(grid_.OnEditStart(kDelayColumn, 0), 1);
    // The one-character mask of "*FORMAT" is not applied.
    EXPECT_EQ(grid_.GetCell(9, 0).mask, "");
}

TEST_F(StationGridTest, AFinishedEditWritesTheTraceAndACancelledOneWritesNothing) {
    grid_.SetSheetNumber(kSampling);
    // The row is the trace index from 0, so row 2 writes Trace(2).
    grid_.FinishEdit(kDelayColumn, 2, "0.25", false);
    EXPECT_DOUBLE_EQ(Trace(2).GetDelay(), 0.25);
    grid_.FinishEdit(kDelayColumn, 2, "9", true);
    EXPECT_DOUBLE_EQ(Trace(2).GetDelay(), 0.25);
}

TEST_F(StationGridTest, DeleteEmptiesTheCellOnlyAndANewGridShowsTheValueAgain) {
    grid_.SetSheetNumber(kSampling);
    Trace(1).SetDelay(0.5);
    // The fixture's grid was filled before the delay changed, so a new grid is made that shows
    // 0.5.
    CStationGrid fresh(&session_);
    fresh.Create();
    fresh.SetSheetNumber(kSampling);
    // Delete works on the current cell, so the cell has to be selected first.
    fresh.GotoCell(kDelayColumn, 1);
    const std::string shown = fresh.QuickGetText(kDelayColumn, 1);
    ASSERT_FALSE(shown.empty());
    int key = kGridKeyDelete;
    fresh.OnKeyDown(&key, 0);
    EXPECT_EQ(fresh.QuickGetText(kDelayColumn, 1), "");
    // Only the shown text is gone; the trace still holds the value, which is why another new grid
    // shows it again.
    EXPECT_DOUBLE_EQ(Trace(1).GetDelay(), 0.5);
    CStationGrid again(&session_);
    again.Create();
    again.SetSheetNumber(kSampling);
    EXPECT_EQ(again.QuickGetText(kDelayColumn, 1), shown);
}

TEST_F(StationGridTest, TheCalculatorWritesASeriesFromTheClickedRowOn) {
    grid_.SetSheetNumber(kSampling);
    // The arguments are the column, the first and last trace counted from 1, the start value and
    // the step. Traces 4 to 6 are indices 3 to 5 and get 10, 10.5 and 11.
    grid_.FillColumn(kDelayColumn, 4, 6, 10.0f, 0.5f);
    const double expected[6] = {0, 0, 0, 10.0, 10.5, 11.0};
    for (int t = 0; t < 6; ++t)
        EXPECT_DOUBLE_EQ(Trace(t).GetDelay(), expected[t]) << t;
    EXPECT_EQ(grid_.QuickGetText(kDelayColumn, 4), "10.5");
    // A range past the record is cut; a first trace below 1 writes nothing.
    grid_.FillColumn(kDelayColumn, 6, 99, 2.0f, 1.0f);
    EXPECT_DOUBLE_EQ(Trace(5).GetDelay(), 2.0);
    grid_.FillColumn(kDelayColumn, 0, 6, 7.0f, 1.0f);
    // The range is refused as a whole: trace 1 lies inside 0 to 6 but keeps its 0.
    EXPECT_DOUBLE_EQ(Trace(0).GetDelay(), 0.0);
}

TEST_F(StationGridTest, PasteTakesOnlyEditableFields) {
    RecordingClipboard clipboard;
    ScopedClipboard scoped(clipboard);
    ClipboardData data;
    data.hasText = true;
    data.text = "0.125\n0.375\n";
    clipboard.Put(data);
    grid_.SetSheetNumber(kSampling);
    const std::string min = grid_.QuickGetText(kMinColumn, 0);
    // The read-only column keeps its text although the clipboard holds a number.
    grid_.PasteAt(kMinColumn, 0);
    EXPECT_EQ(grid_.QuickGetText(kMinColumn, 0), min);
    // The two lines fill traces 3 and 4. The line break at the end brings no third value, so trace
    // 5 keeps 0.
    grid_.PasteAt(kDelayColumn, 3);
    EXPECT_DOUBLE_EQ(Trace(3).GetDelay(), 0.125);
    EXPECT_DOUBLE_EQ(Trace(4).GetDelay(), 0.375);
    EXPECT_DOUBLE_EQ(Trace(5).GetDelay(), 0.0);
}

TEST_F(StationGridTest, ElapsedSecondsBecomeClockTimesRoundedToTheSecond) {
    // The first trace starts at midnight of a day.
    Trace(0).GetHeader().TIME_BEGIN = 2459000.5;
    grid_.SetSheetNumber(0);
    // With a start at midnight the rounded seconds are the clock time: 59.6 becomes 60 and carries
    // into the minute, 3661.6 becomes 3662 and gives 01:01:02, and 86399.4 rounds down and stays
    // within the day.
    const char* seconds[6] = {"3600", "59.6", "0", "86399.4", "3661.6", "12"};
    const char* clock[6] = {"01:00:00", "00:01:00", "00:00:00", "23:59:59", "01:01:02", "00:00:12"};
    for (int t = 0; t < 6; ++t)
        grid_.QuickSetText(0, t, seconds[t]);
    grid_.ElapsedToClockTime(0);
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(grid_.QuickGetText(0, t), clock[t]) << seconds[t];
        std::string note;
        // The time must reach the trace's field and not just the cell.
        Trace(t).GetFieldText(0, note);
        EXPECT_EQ(note, clock[t]);
    }
}

TEST_F(StationGridTest, VelocitiesComeFromThePPicksOfTheSourceTrace) {
    for (int t = 0; t < 6; ++t) {
        Trace(t).SetReceiverXyz(10.0 * t, 0, 0);
        Trace(t).SetSourceXyz(0, 0, 0);
        // The pick moves by 50 samples a trace, so trace 2 is picked at sample 200, or 2 s. Less
        // the 1 s of the source trace that leaves 1 s for its 20 m.
        Trace(t).SetPickP(100 + 50 * t, 10.0f); // 0.01 s a sample: t0 = 1 s at the source
    }
    grid_.SetSheetNumber(0);
    // The cell and the trace get the same note, so the result has a text to be added to.
    grid_.QuickSetText(0, 2, "a");
    Trace(2).SetNote("a");
    grid_.CalculateVelocities(0, 1, true);
    // The source trace has no distance and no travel time to itself, so its cell stays empty.
    EXPECT_EQ(grid_.QuickGetText(0, 0), "");
    // Trace 2: 20 m over 1 s after the source's pick, after its note.
    EXPECT_EQ(grid_.QuickGetText(0, 2), "a, 20");
    // Outside the record nothing is written.
    grid_.CalculateVelocities(0, 7, false);
    EXPECT_EQ(grid_.QuickGetText(0, 2), "a, 20");
}

TEST(StationGridWithoutRecord, SaysCommandFailedAndStaysEmpty) {
    ScriptedPrompter prompter;
    ScopedPrompter scoped(prompter);
    RecordSession empty;
    CStationGrid grid(&empty);
    grid.Create();
    // Exactly one message, although the grid has three sheets to fill.
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Command failed."});
    EXPECT_EQ(grid.GetNumberRows(), 0);
}
