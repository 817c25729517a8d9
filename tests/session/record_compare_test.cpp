// The comparison pane's edits in the session: which trace is the reference, the picks matched from it
// or placed by hand, the pick's weight, the relative amplitude and the reference taken off the selected
// trace, each counting once and answering its hint.
#include "session_fixture.h"

#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using session_test::Load;
using session_test::RampRecord;

TEST(RecordCompareTest, TheReferenceTraceIsTheReferenceRecordsAtTheSelectedIndexElseTheCompareTrace) {
    RecordSession session;
    Load(session, RampRecord(4));
    session.SetCompareIndex(2);
    session.SelectTrace(3);
    EXPECT_EQ(session.GetReferenceTrace(), session.GetTrace(2));
    session.SetCompareIndex(9);
    EXPECT_EQ(session.GetReferenceTrace(), nullptr);
    // A reference record of two traces has one for the selected indexes 0 and 1 only.
    session.SetReference(RampRecord(2));
    struct Case {
        int selected;
        bool has;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
        session.SelectTrace(c.selected);
        EXPECT_EQ(session.GetReferenceTrace(), c.has ? session.GetReference()->GetTrace(c.selected) : nullptr)
            << c.selected;
    }
}

TEST(RecordCompareTest, EachEditOfThePaneCountsOnceAndAnswersItsHint) {
    struct Case {
        const char* name;
        std::function<ViewUpdateHint(RecordSession&)> edit;
        ViewUpdateHint hint;
        int pick;
        double snRatio;
        double amplitude;
    };
    // The selection starts at 300; the reference window at 100 with its pick at 120 (S/N 4).
    const Case cases[] = {
        {"match", [](RecordSession& s) { return s.MatchReferencePick(100); }, kHintCompareEdit, 320, 10.0, 0.0},
        {"take", [](RecordSession& s) { return s.TakeReferencePick(100, 0.75); }, kHintTraceHeader, 320, 4.0, 0.75},
        {"place", [](RecordSession& s) { return s.PlaceComparePick(333); }, kHintCompareEdit, 333, 10.0, 0.0},
        {"weight", [](RecordSession& s) { return s.SetPickWeight(5.0); }, kHintWaves | kHintCompare, 0, 5.0, 0.0},
        {"amplitude", [](RecordSession& s) { return s.SetRelativeAmplitude(1.5); }, kHintTraceHeader, 0, 2.0, 1.5},
    };
    for (const Case& c : cases) {
        RecordSession session;
        Load(session, RampRecord(3));
        session.GetTrace(0)->SetPickP(120, 4.0f);
        session.SelectTrace(1);
        session.GetTrace(1)->SetSnRatio(2.0);
        session.SetCompareIndex(0);
        session.GetDisplay()->compareFirst = 300;
        session.GetDisplay()->compareEnd = 400;
        const int before = session.GetWaveData()->GetModCount();
        EXPECT_EQ(c.edit(session), c.hint) << c.name;
        EXPECT_EQ(session.GetWaveData()->GetModCount(), before + 1) << c.name;
        const QZ_WaveTrace& t = *session.GetTrace(1);
        EXPECT_EQ(t.GetPickP(), c.pick) << c.name;
        EXPECT_EQ(t.GetSnRatio(), c.snRatio) << c.name;
        EXPECT_EQ(t.GetAmpPickup(), c.amplitude) << c.name;
        // The reference trace keeps its pick.
        EXPECT_EQ(session.GetTrace(0)->GetPickP(), 120) << c.name;
    }
    // Without a reference trace the reference edits change and count nothing.
    RecordSession session;
    Load(session, RampRecord(2));
    session.SetReference(RampRecord(1));
    session.SelectTrace(1);
    const int before = session.GetWaveData()->GetModCount();
    EXPECT_EQ(session.MatchReferencePick(0), kHintNone);
    EXPECT_EQ(session.TakeReferencePick(0, 2.0), kHintNone);
    EXPECT_EQ(session.RemoveWavesUsingReference(0), kHintNone);
    EXPECT_EQ(session.GetWaveData()->GetModCount(), before);
    EXPECT_EQ(session.GetTrace(1)->GetPickP(), 0);
}

TEST(RecordCompareTest, RemoveWavesTakesTheScaledReferenceWindowOffTheSelectedTrace) {
    // The selected trace against itself over the same window: zero where the reference covers it.
    RecordSession session;
    Load(session, RampRecord(2));
    session.SelectTrace(1);
    session.SetCompareIndex(1);
    session.GetDisplay()->compareFirst = 200;
    session.GetDisplay()->compareEnd = 300;
    const int before = session.GetWaveData()->GetModCount();
    EXPECT_EQ(session.RemoveWavesUsingReference(200), kHintWaves | kHintCompare);
    EXPECT_EQ(session.GetWaveData()->GetModCount(), before + 1);
    const QZ_WaveTrace& t = *session.GetTrace(1);
    for (int i = 0; i < t.GetSampleCount(); i += 111)
        EXPECT_EQ(t.GetSample(i), 0.0f) << i;
    // Another trace of the record is untouched.
    EXPECT_EQ(session.GetTrace(0)->GetSample(500), 500.0f);
    // A reference window past the reference's end is empty: nothing changes.
    EXPECT_EQ(session.RemoveWavesUsingReference(5000), kHintNone);
}

TEST(RecordCompareTest, TheShownWindowFollowsTheReferencePickOnlyWithAReferenceRecord) {
    RecordSession session;
    Load(session, RampRecord(3));
    session.GetDisplay()->firstSample = 7;
    EXPECT_FALSE(session.ShowReferencePick());
    EXPECT_EQ(session.GetDisplay()->firstSample, 7);
    session.SetReference(RampRecord(2));
    session.GetReference()->GetTrace(0)->SetPickP(30, 1.0f);
    session.GetReference()->GetTrace(1)->SetPickP(230, 1.0f);
    struct Case {
        int selected;
        bool moved;
        std::int64_t first;
    };
    for (const Case c : {Case{0, true, 0}, Case{1, true, 180}, Case{2, false, 180}}) {
        session.SelectTrace(c.selected);
        EXPECT_EQ(session.ShowReferencePick(), c.moved) << c.selected;
        EXPECT_EQ(session.GetDisplay()->firstSample, c.first) << c.selected;
    }
}
