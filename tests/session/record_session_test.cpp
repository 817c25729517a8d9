// The record session as the one editor: every edit counts once and answers the hint its command
// sends, a failed one counts nothing and answers none, Undo restores the last undo copy; the
// selection wraps, saving asks for the SEG-2 name and names the document, and the reference and
// target files come through the open road.
#include "session_fixture.h"

#include "platform/prompt.h"
#include "plot/rank_table.h"
#include "support/support.h"
#include "tables/multi_var.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace platform;
using kelmu_test::SavingRecord;
using kelmu_test::TempFolder;
using session_test::NameRecorder;
using session_test::RampRecord;

namespace {

// A session on a SEG-2 file of three ramp traces (trace 1 selected, trace 2 later by 0.05 s) and a
// reference of the same traces; the target's counter at 5.
class EditRuleTest : public ::testing::Test {
protected:
    // GoogleTest runs this once before each test body, and the table test below calls it again for
    // every row, so it has to build the whole starting state anew: file, target, reference,
    // selection and counter.
    void SetUp() override {
        std::unique_ptr<QZ_WaveData> record = RampRecord(3);
        // The late trace gives UnifyDelays something to do; on a record without delays it answers
        // kHintNone and counts nothing.
        record->GetTrace(2)->SetDelay(0.05);
        ASSERT_TRUE(record->SaveTo(folder_ / "three.sg2"));
        ASSERT_TRUE(session_test::OpenInto(session_, folder_ / "three.sg2"));
        session_.SetReference(RampRecord(3));
        session_.SelectTrace(1);
        // Set last, on the record just opened, because the counter belongs to the record. Starting
        // from 5 rather than 0 lets the tests tell one counted edit (6) from a counter that was
        // reset or set to 1.
        session_.GetWaveData()->SetModCount(5);
    }
    // Reads through the target, so it needs a session that holds a record.
    int Count() const { return session_.GetWaveData()->GetModCount(); }

    TempFolder folder_;
    ScriptedPrompter prompter_;
    // Declared after the prompter it refers to, so it is destroyed first and never outlives it.
    ScopedPrompter scopedPrompter_{prompter_};
    RecordSession session_;
};

using SessionEdit = std::function<ViewUpdateHint(RecordSession&)>;

// One row of an edit table. The edit gets the session as a parameter, so the table can be built
// before the session is in the state the row needs.
struct EditCase {
    const char* name;
    SessionEdit edit;
    ViewUpdateHint hint;
    // A row that leaves this out expects HasUndo to be false after the edit. Only the table of
    // successful edits checks it.
    bool undoCopy = false; // the edit keeps an undo copy
};

} // namespace

// Each row runs on a fresh fixture, so rows may be added or reordered freely. A row must make
// exactly one counted edit, whatever helper calls its lambda makes on the way.
TEST_F(EditRuleTest, EachEditCountsOnceAndAnswersTheHintItsCommandSends) {
    // This trace and the two floats below are captured by reference or passed by address in the
    // table's lambdas, so they must be declared before it and live as long as it does.
    QZ_WaveTrace pasted(10);
    float amplitude = 0, delay = 0;
    const EditCase cases[] = {
        // The record's own mean removal counts too: the edit is still one.
        {"RemoveDc", [](RecordSession& s) { return s.RemoveDc(0, 10, false); }, kHintTracesChanged, true},
        {"RemoveDc all", [](RecordSession& s) { return s.RemoveDc(0, 10, true); }, kHintTracesChanged, true},
        {"Smooth", [](RecordSession& s) { return s.Smooth(0, 1000, true, 4); }, kHintWaves, true},
        {"CopyToAllTraces", [](RecordSession& s) { return s.CopyToAllTraces(0, 10); }, kHintTracesChanged, true},
        {"IntegrateSelected", [](RecordSession& s) { return s.IntegrateSelected(); }, kHintAll, true},
        {"DifferentiateSelected", [](RecordSession& s) { return s.DifferentiateSelected(); }, kHintAll, true},
        {"IntegrateAll", [](RecordSession& s) { return s.IntegrateAll(); }, kHintAll, true},
        {"DifferentiateAll", [](RecordSession& s) { return s.DifferentiateAll(); }, kHintAll, true},
        {"RemoveTrace", [](RecordSession& s) { return s.RemoveTrace(0); }, kHintTracesChanged, true},
        {"RemoveSelectedTrace", [](RecordSession& s) { return s.RemoveSelectedTrace(); }, kHintTracesChanged, true},
        // Two traces removed by one command: one edit.
        {"RemoveTraces", [](RecordSession& s) { return s.RemoveTraces(1, 2); }, kHintTracesChanged, true},
        {"AddTrace", [](RecordSession& s) { return s.AddTrace(0, 1, 1.0f, 3); }, kHintTracesChanged, true},
        {"PasteTrace", [&](RecordSession& s) { return s.PasteTrace(&pasted, 0, true); }, kHintTracesChanged, true},
        {"AddTracesFromFile",
         [&](RecordSession& s) { return s.AddTracesFromFile(folder_ / "three.sg2", 0, 0); },
         kHintTracesChanged, true},
        {"UnifyDelays", [](RecordSession& s) { return s.UnifyDelays(); }, kHintWaves, true},
        {"FilterTrace", [](RecordSession& s) { return s.FilterTrace(2); }, kHintFiltered},
        {"CorrelateTraces", [](RecordSession& s) { return s.CorrelateTraces(1, 2, 3, false); }, kHintWaves},
        // The mouse pick: counted, no undo copy.
        {"PickSelectedTrace", [&](RecordSession& s) { return s.PickSelectedTrace(300, &amplitude, &delay); },
         kHintRecordChanged},
        {"AutoPickup", [](RecordSession& s) { return s.AutoPickup(); }, kHintWaves},
        {"CountEdit", [](RecordSession& s) { return s.CountEdit(kHintAll); }, kHintAll},
        // Its command updates no view.
        {"SubtractReference", [](RecordSession& s) { return s.SubtractReference(); }, kHintNone},
        // The header grid's edits update no view either; its amplitude correction redraws the trace.
        {"SetFileFieldText", [](RecordSession& s) { return s.SetFileFieldText(8, "edited"); }, kHintNone},
        {"SetTraceFieldText", [](RecordSession& s) { return s.SetTraceFieldText(11, "4"); }, kHintNone},
        {"ScaleSelectedTrace", [](RecordSession& s) { return s.ScaleSelectedTrace(-1.0f); },
         kHintWaves | kHintTrace},
        // The utility panel's runs.
        {"EnvelopeAll", [](RecordSession& s) { return s.EnvelopeAll(50, 3); }, kHintWaves},
        {"AutoGainAll", [](RecordSession& s) { return s.AutoGainAll(50); }, kHintNone},
        {"MeasurePickAmplitudes", [](RecordSession& s) { return s.MeasurePickAmplitudes(); }, kHintNone},
        {"LowPassAll", [](RecordSession& s) { return s.LowPassAll(0.001f); }, kHintAll},
        {"RemoveHiddenTraces",
         [](RecordSession& s) {
             // Hiding a trace is not an edit: after two SetShowFlag calls and the removal the
             // counter still has to read 6, not 8.
             s.SetShowFlag(0, false);
             s.SetShowFlag(2, false);
             const ViewUpdateHint hint = s.RemoveHiddenTraces();
             // The trace left is shown.
             EXPECT_EQ(s.GetTraceCount(), 1);
             // Slot 0 was set to hidden for the old trace 0. The survivor moves from index 1 to
             // index 0, so the flags must be renewed with the list, or the trace left would
             // inherit the hidden state.
             EXPECT_EQ(s.GetShowFlags()[0], 1);
             return hint;
         },
         kHintAll},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening also has to drop the undo copy of the row before: FilterTrace expects none
        // although UnifyDelays, just above it, keeps one.
        SetUp();
        EXPECT_EQ(c.edit(session_), c.hint);
        // 5 from SetUp plus one. An edit built from several counted steps must still end at 6.
        EXPECT_EQ(Count(), 6);
        EXPECT_EQ(session_.HasUndo(), c.undoCopy);
    }
    // The hints as the panes have always been sent them.
    EXPECT_EQ(kHintTracesChanged, 265);
    EXPECT_EQ(kHintSelectionChanged, 266);
    EXPECT_EQ(kHintShootingMark, 776);
    EXPECT_EQ(kHintRecordChanged, 777);
    EXPECT_EQ(kHintFiltered, 11);
    EXPECT_EQ(kHintSpectrumDataChanged, 0x4002);
    // A hint can address several views at once: kHintTracesChanged reaches the waves but not the
    // spectrum, while kHintAll reaches the waves too.
    EXPECT_TRUE(HintReaches(kHintAll, kHintWaves));
    EXPECT_TRUE(HintReaches(kHintTracesChanged, kHintWaves));
    EXPECT_FALSE(HintReaches(kHintTracesChanged, kHintSpectrum));
}

// Unlike the table above, these rows share one session without a new SetUp. Anything a row changed
// by mistake would stay and show in the counts, the trace count or the sample compared at the end.
TEST_F(EditRuleTest, AFailedEditCountsNothingAndAnswersNone) {
    const float before = session_.GetTrace(1)->GetSample(3);
    // RemoveTrace takes an index from 0, so 3 is the first one past three traces, while
    // CorrelateTraces numbers traces from 1, so its 0 is out of range. The row that undoes without
    // a copy also needs the rows before it to have left no copy behind.
    const EditCase cases[] = {
        {"RemoveTrace past the end", [](RecordSession& s) { return s.RemoveTrace(3); }, kHintNone},
        {"Smooth narrower than 2", [](RecordSession& s) { return s.Smooth(0, 1000, false, 1); }, kHintNone},
        {"AddTrace of no trace b", [](RecordSession& s) { return s.AddTrace(0, 9, 1.0f, 3); }, kHintNone},
        {"PasteTrace of nothing", [](RecordSession& s) { return s.PasteTrace(nullptr, 0, true); }, kHintNone},
        {"AddTracesFromFile missing",
         [&](RecordSession& s) { return s.AddTracesFromFile(folder_ / "missing.sg2", 0, 0); }, kHintNone},
        {"FilterTrace of no trace", [](RecordSession& s) { return s.FilterTrace(9); }, kHintNone},
        {"CorrelateTraces out of range", [](RecordSession& s) { return s.CorrelateTraces(0, 2, 3, true); },
         kHintNone},
        {"Undo without a copy", [](RecordSession& s) { return s.Undo(); }, kHintNone},
        {"LocateFromPicks without a locator", [](RecordSession& s) { return s.LocateFromPicks(); },
         kHintNone},
        {"LocateEvent without a locator", [](RecordSession& s) { return s.LocateEvent(false); }, kHintNone},
        {"MaskShootingTrace without a locator", [](RecordSession& s) { return s.MaskShootingTrace(); },
         kHintNone},
        {"ScaleSelectedTrace by 1", [](RecordSession& s) { return s.ScaleSelectedTrace(1.0f); }, kHintNone},
        {"RemoveHiddenTraces with every trace shown", [](RecordSession& s) { return s.RemoveHiddenTraces(); },
         kHintNone},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.edit(session_), c.hint);
        EXPECT_EQ(Count(), 5);
        EXPECT_EQ(session_.GetTraceCount(), 3);
    }
    // The sample read before the loop shows that the failed edits left the data alone, not just
    // the counter.
    EXPECT_EQ(session_.GetTrace(1)->GetSample(3), before);
    // Nothing delayed any more: nothing to unify.
    ASSERT_EQ(session_.UnifyDelays(), kHintWaves);
    EXPECT_EQ(session_.UnifyDelays(), kHintNone);
    // The first UnifyDelays took the counter from 5 to 6; the second found nothing to do and added
    // nothing.
    EXPECT_EQ(Count(), 6);
    // A failed edit keeps the undo copy of the edit before it.
    ASSERT_EQ(session_.RemoveTrace(0), kHintTracesChanged);
    ASSERT_EQ(session_.RemoveTrace(7), kHintNone);
    ASSERT_EQ(session_.Undo(), kHintRecordChanged);
    // Three traces, then two after RemoveTrace(0). Had the failed RemoveTrace(7) taken a copy of
    // its own, Undo would bring back two instead of three.
    EXPECT_EQ(session_.GetTraceCount(), 3);
    // Without a target every edit fails.
    RecordSession empty;
    EXPECT_EQ(empty.RemoveDc(0, 10, true), kHintNone);
    EXPECT_EQ(empty.RemoveTraces(1, 2), kHintNone);
    // With a target, CountEdit hands back the hint it was given; without one there is no counter
    // to raise, so it answers kHintNone instead.
    EXPECT_EQ(empty.CountEdit(kHintAll), kHintNone);
    EXPECT_EQ(empty.AutoPickup(), kHintNone);
}

TEST_F(EditRuleTest, HeaderFieldEditsGoIntoTheRecordAndTheSelectedTrace) {
    // Here kHintNone does not mean failure: a field edit that succeeds answers the same value as
    // one that fails. The text read back and the count at the end tell the two apart.
    ASSERT_EQ(session_.SetFileFieldText(8, "new comment"), kHintNone);
    std::string text;
    session_.GetWaveData()->GetFileFieldText(8, text);
    EXPECT_EQ(text, "new comment");
    ASSERT_EQ(session_.SetTraceFieldText(11, "7"), kHintNone);
    EXPECT_EQ(session_.GetTrace(1)->GetHeader().STACK, 7);
    // Only trace 1, the one selected in SetUp, takes the field.
    EXPECT_NE(session_.GetTrace(0)->GetHeader().STACK, 7);
    // The amplitude correction of -1 inverts the selected trace alone.
    const float sample = session_.GetTrace(1)->GetSample(3);
    ASSERT_EQ(session_.ScaleSelectedTrace(-1.0f), kHintWaves | kHintTrace);
    EXPECT_EQ(session_.GetTrace(1)->GetSample(3), -sample);
    // Sample 3 of the ramp in trace 0 is still 3, so the sign change did not spread.
    EXPECT_EQ(session_.GetTrace(0)->GetSample(3), 3.0f);
    // Three edits from 5: the file field, the trace field and the scaling.
    EXPECT_EQ(Count(), 8);

    // A record without traces: a trace field edit (from a sheet built for an earlier record) and the
    // correction change nothing and count nothing.
    session_test::Load(session_, std::make_unique<QZ_WaveData>());
    // The new record brings its own counter, so it is set again to a value that would show any
    // change.
    session_.GetWaveData()->SetModCount(2);
    EXPECT_EQ(session_.SetTraceFieldText(11, "7"), kHintNone);
    EXPECT_EQ(session_.ScaleSelectedTrace(-1.0f), kHintNone);
    EXPECT_EQ(Count(), 2);
}

TEST_F(EditRuleTest, UndoRestoresTheRecordOfTheLastUndoCopy) {
    const float kept = session_.GetTrace(0)->GetSample(10);
    // The last argument decides on the undo copy: the same call with false in the table above
    // leaves none.
    ASSERT_EQ(session_.CorrelateTraces(1, 2, 3, true), kHintWaves);
    ASSERT_TRUE(session_.HasUndo());
    // The correlation must really have changed this sample, or the comparison after Undo would
    // pass without anything being restored.
    ASSERT_NE(session_.GetTrace(0)->GetSample(10), kept);
    EXPECT_EQ(session_.Undo(), kHintRecordChanged);
    EXPECT_EQ(session_.GetTrace(0)->GetSample(10), kept);
    // Undo brings back the samples but not the count: it is itself an edit, so 5 goes to 6 and
    // then 7 instead of returning to 5.
    EXPECT_EQ(Count(), 7); // the correlation and the undo
    // The copy stays: a second undo gives the same record.
    EXPECT_EQ(session_.Undo(), kHintRecordChanged);
    EXPECT_EQ(session_.GetTrace(0)->GetSample(10), kept);
    // A sample edit of the menus keeps its own copy.
    ASSERT_EQ(session_.IntegrateAll(), kHintAll);
    ASSERT_NE(session_.GetTrace(0)->GetSample(10), kept);
    EXPECT_EQ(session_.Undo(), kHintRecordChanged);
    EXPECT_EQ(session_.GetTrace(0)->GetSample(10), kept);
}

TEST_F(EditRuleTest, RemovingTheLastTracesKeepsTheSelectionInsideTheList) {
    session_.SelectTrace(2);
    ASSERT_EQ(session_.RemoveSelectedTrace(), kHintTracesChanged);
    // Index 2 is gone, so the selection falls back to the new last trace. It does not wrap to 0,
    // as SelectTrace does for an index past the end.
    EXPECT_EQ(session_.GetSelectedIndex(), 1);
    // Remove Traces... from beyond the list removes nothing, still updates and counts nothing.
    EXPECT_EQ(session_.RemoveTraces(5, 6), kHintTracesChanged);
    EXPECT_EQ(session_.GetTraceCount(), 2);
    // Only the removal of the selected trace counted. The answer of RemoveTraces therefore does
    // not show whether anything was removed; the counter does.
    EXPECT_EQ(Count(), 6);
    // From the first trace to far past the end: everything goes, then the selection wraps.
    EXPECT_EQ(session_.RemoveTraces(1, 9), kHintTracesChanged);
    // RemoveTraces numbers from 1 and stops at the end of the list: 1 to 9 takes the two traces
    // left, as one edit, so the count goes from 6 to 7.
    EXPECT_EQ(session_.GetTraceCount(), 0);
    EXPECT_EQ(Count(), 7);
    // With an empty list there is no selected trace to remove, so this fails like other edits and
    // counts nothing.
    EXPECT_EQ(session_.RemoveSelectedTrace(), kHintNone);
}

TEST(RecordSessionTest, SelectingATraceWrapsAroundTheRecord) {
    RecordSession session;
    auto record = std::make_unique<QZ_WaveData>();
    ASSERT_EQ(record->CreateTraces(12, 10), 1);
    session.SetWaveData(std::move(record));
    struct Case {
        int asked, selected;
    };
    // All cases use one session, each starting from the selection of the one before. With 12
    // traces, -1 gives 11 and 12 gives 0; asking for 0 last, after 11, makes it a real move.
    for (const Case& c : {Case{-1, 11}, Case{12, 0}, Case{5, 5}, Case{11, 11}, Case{0, 0}}) {
        session.SelectTrace(c.asked);
        EXPECT_EQ(session.GetSelectedIndex(), c.selected) << c.asked;
        // The session and the record each answer for the selected index, and the two must agree
        // after every selection.
        EXPECT_EQ(session.GetWaveData()->GetSelectedIndex(), c.selected) << c.asked;
        EXPECT_EQ(session.GetSelectedTrace(), session.GetTrace(c.selected));
    }
    // The defaults the panes start from.
    EXPECT_EQ(session.GetMotionSettings()->length, 100);
    EXPECT_FLOAT_EQ(session.GetMotionSettings()->azimuth, -60.0f);
    EXPECT_EQ(session.GetMultiVar()->GetAllocatedColumns(), 201);
    EXPECT_EQ(session.GetColorRankTable()->RankCount(), 21);
    EXPECT_EQ(session.GetColorRankTable()->Title(), "Amp");
    // The record has only 12 traces, so entry 8191 shows that these tables do not depend on its
    // size: they have at least 8192 entries, and this one starts in its own place and shown.
    EXPECT_EQ(session.GetDisplayOrder()[8191], 8191);
    EXPECT_EQ(session.GetShowFlags()[8191], 1);
}

TEST(RecordSessionTest, SaveAsksForTheSeg2NameAndKeepsEverythingWhenItDoesNotWrite) {
    TempFolder folder;
    // The path is the name handed to SaveDocument, and written is the name the record's writer
    // should get. The last flag is the expected result, which needs both a Yes, where asked, and a
    // writer that succeeds.
    struct Case {
        std::string path;
        std::string written;
        bool asked;
        PromptAnswer answer;
        bool writerSucceeds;
        bool saved;
    };
    // Names ending in .sg2 or .TXT are written as they are, without a question. Another ending is
    // replaced, x.dat becoming x.sg2, and a name without one gets .sg2 added.
    const Case cases[] = {
        {folder / "x.dat", folder / "x.sg2", true, PromptAnswer::No, true, false},
        {folder / "x.dat", folder / "x.sg2", true, PromptAnswer::Yes, true, true},
        {folder / "x.sg2", folder / "x.sg2", false, PromptAnswer::Yes, true, true},
        {folder / "X.TXT", folder / "X.TXT", false, PromptAnswer::Yes, true, true},
        // Only the file name's own dot is an ending.
        {folder / "proj.v1/SACS#01", folder / "proj.v1/SACS#01.sg2", true, PromptAnswer::Yes, true, true},
        {folder / "noending", folder / "noending.sg2", true, PromptAnswer::Yes, true, true},
        {folder / "y.dat", folder / "y.sg2", true, PromptAnswer::Yes, false, false},
    };
    std::filesystem::create_directories(folder / "proj.v1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedPrompter prompter;
        ScopedPrompter scoped(prompter);
        // Queued for the rows that should not ask as well; there it stays unused, and the empty
        // request list proves that no question came.
        prompter.Queue(c.answer);
        RecordSession session;
        NameRecorder names(session);
        auto owned = std::make_unique<SavingRecord>(c.writerSucceeds);
        // The session takes ownership of the record, so this plain pointer is valid only while the
        // session still holds it.
        SavingRecord* record = owned.get();
        record->SetModCount(3);
        session.SetWaveData(std::move(owned));
        // Sets the starting path and title without announcing them: the recorder is already
        // attached, yet the failing rows expect its list to be empty.
        session.KeepName(c.path, "before");

        EXPECT_EQ(session.SaveDocument(c.path), c.saved);
        if (c.asked) {
            // An ASSERT, because the next lines read element 0.
            ASSERT_EQ(prompter.Requests().size(), 1u);
            EXPECT_EQ(prompter.Requests()[0].text, "Save to SEG2 format file :" + c.written);
            EXPECT_EQ(prompter.Requests()[0].buttons, PromptButtons::YesNo);
        } else {
            EXPECT_TRUE(prompter.Requests().empty());
        }
        // The writer is reached unless the answer was No. In the y.dat row it is called and fails,
        // so the attempt is recorded although nothing was saved.
        const bool reached = !c.asked || c.answer == PromptAnswer::Yes;
        EXPECT_EQ(record->saved, reached ? std::vector<std::string>{c.written} : std::vector<std::string>{});
        if (c.saved) {
            EXPECT_TRUE(std::filesystem::exists(c.written));
            // The title after a save is the bare file name, while the path keeps its folder. The
            // path is announced first.
            const std::string title = std::filesystem::path(c.written).filename().string();
            EXPECT_EQ(names.names, (std::vector<std::string>{"path:" + c.written, "title:" + title}));
            EXPECT_EQ(session.GetPathName(), c.written);
            EXPECT_EQ(session.GetTitle(), title);
            // Only a successful save clears the counter; a refused or failed one leaves the 3, so
            // the record still counts as edited.
            EXPECT_EQ(record->GetModCount(), 0);
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.written));
            EXPECT_TRUE(names.names.empty());
            EXPECT_EQ(session.GetPathName(), c.path);
            EXPECT_EQ(session.GetTitle(), "before");
            EXPECT_EQ(record->GetModCount(), 3);
        }
        // Several rows write the same x.sg2. Without the removal, the existence check of a later
        // row could pass on the file of an earlier one.
        std::filesystem::remove(c.written);
    }
}

TEST(RecordSessionTest, TargetAndReferenceFilesComeThroughTheOpenRoad) {
    TempFolder folder;
    // A SAC file under a SAC name, and a file of no format under a SEG-2 name.
    std::filesystem::copy_file(kelmu_test::DataPath("sac", "test.sac"), folder / "x.sac");
    kelmu_test::WriteText(folder / "broken.sg2", "not a waveform file at all");
    ASSERT_TRUE(RampRecord(2)->SaveTo(folder / "ramp.sg2"));
    kelmu_test::ReportCapture reports;
    RecordSession session;
    ASSERT_TRUE(session_test::OpenInto(session, folder / "ramp.sg2"));
    // Attached after the first open, so the names that open announces are not in the list.
    NameRecorder names(session);

    ASSERT_TRUE(session.OpenReference(folder / "x.sac"));
    EXPECT_STREQ(session.GetReference()->GetRuntimeClassName(), "QZ_WaveDataSAC");
    // Opening a reference announces a title alone, no path: the reference's name, then the
    // target's.
    EXPECT_EQ(names.names, std::vector<std::string>{"title:x.sac - ramp.sg2"});
    EXPECT_FALSE(session.OpenReference(folder / "broken.sg2"));
    ASSERT_NE(session.GetReference(), nullptr);
    // A reference that does not read still replaces the old one: the SAC reference is gone and an
    // empty record stands in its place, not a null pointer.
    EXPECT_EQ(session.GetReference()->GetTraceCount(), 0);

    names.names.clear();
    const QZ_WaveData* before = session.GetWaveData();
    EXPECT_FALSE(session.OpenTarget(folder / "broken.sg2"));
    // A target that does not read behaves differently from a reference: the very same record
    // object stays, and no name is announced.
    EXPECT_EQ(session.GetWaveData(), before);
    EXPECT_TRUE(names.names.empty());
    ASSERT_TRUE(session.OpenTarget(folder / "x.sac"));
    EXPECT_STREQ(session.GetWaveData()->GetRuntimeClassName(), "QZ_WaveDataSAC");
    EXPECT_EQ(session.GetWaveData()->GetPathName(), folder / "x.sac");
    // The part before the dash is empty because the failed reference open above left a reference
    // without a name to show.
    EXPECT_EQ(names.names, (std::vector<std::string>{"path:" + (folder / "x.sac"), "title: - x.sac"}));
}
