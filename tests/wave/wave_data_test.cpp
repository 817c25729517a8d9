/*
 * Checks that a wave record keeps its trace list, stations, file header, selection and undo copy
 * in step while traces and stations come and go. MakeRecord builds the usual fixture with sample
 * values that name their trace and index, so one number tells which trace was read: 305 is sample
 * 5 of trace 3. The record owns its traces and stations, while a trace holds a plain pointer to
 * its station, so many tests follow that link through insertion, deletion, cloning and undo.
 * Others pin the limit of 8192 traces, the results of refused calls and the device functions that
 * derived records override.
 */
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace {

// A record of `count` traces of n samples (sample i of trace t = 100 t + i), each linked to one of the
// given stations in turn.
std::unique_ptr<QZ_WaveData> MakeRecord(int count, int n, int stationCount = 0) {
    auto rec = std::make_unique<QZ_WaveData>();
    // The stations are named S0, S1 and so on in network NT, which gives them the ids NTS0, NTS1
    // that later tests compare.
    for (int s = 0; s < stationCount; ++s)
        rec->AddStation(std::make_unique<CStationObj>("NT", "S" + std::to_string(s)));
    // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and so do
    // not compile in a function that returns the record.
    EXPECT_EQ(rec->CreateTraces(count, n), 1);
    for (int t = 0; t < count; ++t) {
        float* x = rec->GetTraceSamples(t);
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<float>(100 * t + i);
        // The test for zero also guards the modulo. With 4 traces and 2 stations the links run 0,
        // 1, 0, 1.
        if (stationCount > 0)
            rec->GetTrace(t)->SetStation(rec->GetStation(t % stationCount));
    }
    return rec;
}

void SetName(QZ_WaveTrace& t, const char* name) {
    SetHeaderText(t.GetHeader().CHANNEL_NAME, name);
}

} // namespace

TEST(WaveDataTest, NewRecordHasTheStartValues) {
    QZ_WaveData rec;
    EXPECT_EQ(rec.GetModCount(), 0);
    EXPECT_FALSE(rec.IsModified());
    EXPECT_EQ(rec.selectedTrace, 0);
    // The start value -1 of eventNumber checked below means "not set": GetEventNumber then falls
    // back on the path, as the last test of this file shows.
    EXPECT_EQ(rec.winFlag, 0);
    EXPECT_EQ(rec.readerLink, nullptr);
    EXPECT_EQ(rec.saveFormat, 4);
    EXPECT_EQ(rec.eventNumber, -1);
    EXPECT_EQ(rec.autoMarkWindow, 0);
    EXPECT_EQ(rec.GetPathName(), "");
    EXPECT_EQ(rec.timeOffset, 0.0f);
    EXPECT_EQ(rec.recordKind, 0);
    EXPECT_EQ(rec.GetTraceCount(), 0);
    EXPECT_EQ(HeaderText(rec.GetFileHeader()->TIMEUNITS), "Time(sec)");
    // The list of drawn traces has its full size of 8192, the trace limit, even while the record
    // holds no trace.
    EXPECT_EQ(rec.drawnTraces.size(), 8192u);
    EXPECT_EQ(rec.GetUndo(), nullptr);
    EXPECT_EQ(rec.GetCurrentStation(), nullptr);
    EXPECT_STREQ(rec.GetRuntimeClassName(), "QZ_WaveData");
}

TEST(WaveDataTest, FileHeaderTextsStayInsideTheirFields) {
    // Written last field first, so that a text running past its field would show in the next one.
    FileHeader h;
    // Set before the texts and checked after them, so a text that ran into this number would show
    // as a value other than 7.
    h.NUMBER_SOURCES = 7;
    struct Field {
        char* text;
        std::size_t width;
    };
    // The widths are taken here, where the members are still arrays. Through the char pointer of
    // Field, sizeof would give the size of a pointer.
    const Field fields[] = {{h.idCode, sizeof h.idCode},
                            {h.ACQUISITION_DATE, sizeof h.ACQUISITION_DATE},
                            {h.ACQUISITION_TIME, sizeof h.ACQUISITION_TIME},
                            {h.INSTRUMENT, sizeof h.INSTRUMENT},
                            {h.TRACE_SORT, sizeof h.TRACE_SORT},
                            {h.TIMEUNITS, sizeof h.TIMEUNITS},
                            {h.UNITS, sizeof h.UNITS},
                            {h.WAVEUNITS, sizeof h.WAVEUNITS},
                            {h.NOTE, sizeof h.NOTE},
                            {h.COMMENTS, sizeof h.COMMENTS},
                            {h.RCV_NOTE, sizeof h.RCV_NOTE}};
    const int count = static_cast<int>(std::size(fields));
    // Each field gets its own letter, 'a' for idCode up to 'k' for RCV_NOTE, so a spill also tells
    // which field it came from.
    for (int i = count - 1; i >= 0; --i)
        SetHeaderText(fields[i].text, fields[i].width, std::string(300, static_cast<char>('a' + i)));
    // One character less than the width is expected, because the last byte of a field holds the
    // terminating zero.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(HeaderText(fields[i].text, fields[i].width),
                  std::string(fields[i].width - 1, static_cast<char>('a' + i)))
            << "field " << i;
    EXPECT_EQ(h.NUMBER_SOURCES, 7);
}

TEST(WaveDataTest, ResetFileHeaderClearsEveryFieldButTheTimeTitle) {
    QZ_WaveData rec;
    SetHeaderText(rec.GetFileHeader()->NOTE, "located");
    SetHeaderText(rec.GetFileHeader()->TIMEUNITS, "Time(ms)");
    rec.GetFileHeader()->NUMBER_SOURCES = 3;
    rec.GetFileHeader()->loadedFirstSample = 77;
    rec.SetFileTime(10, 20);
    // The reset is not a plain zero fill: TIMEUNITS must come back as "Time(sec)", neither empty
    // nor with the "Time(ms)" set above.
    rec.ResetFileHeader();
    EXPECT_EQ(HeaderText(rec.GetFileHeader()->NOTE), "");
    EXPECT_EQ(HeaderText(rec.GetFileHeader()->TIMEUNITS), "Time(sec)");
    EXPECT_EQ(rec.GetFileHeader()->NUMBER_SOURCES, 0);
    EXPECT_EQ(rec.GetFileHeader()->loadedFirstSample, 0);
    EXPECT_EQ(rec.GetFileHeader()->TIME_SEC_USEC[0], 0u);
    EXPECT_EQ(rec.GetFileHeader()->TIME_SEC_USEC[1], 0u);
}

TEST(WaveDataTest, HeaderTextIsCutToTheFieldWidthLessOne) {
    char field[8];
    // Filled with a nonzero letter so that the zero found in field[7] must have been written by
    // SetHeaderText. The ten letters are cut to seven plus that zero.
    std::memset(field, 'x', sizeof field);
    SetHeaderText(field, "ABCDEFGHIJ");
    EXPECT_EQ(HeaderText(field), "ABCDEFG");
    EXPECT_EQ(field[7], '\0');
}

TEST(WaveDataTest, CreateTracesAccepts8192Traces) {
    QZ_WaveData rec;
    // Exactly the limit, so the valid indexes run from 0 to 8191 and GetTrace(8192) is the first
    // one to give null. New samples start at zero.
    ASSERT_EQ(rec.CreateTraces(8192, 16), 1);
    EXPECT_EQ(rec.GetTraceCount(), 8192);
    EXPECT_EQ(rec.GetTraceList()->size(), 8192u);
    EXPECT_EQ(rec.GetTrace(8191)->GetHeader().CHANNEL_NUMBER, 8191);
    EXPECT_EQ(rec.GetTraceSampleCount(8191), 16);
    EXPECT_EQ(rec.GetTraceSamples(5)[15], 0.0f);
    EXPECT_EQ(rec.GetTrace(8192), nullptr);
}

TEST(WaveDataTest, CreateTracesRefuses8193TracesAndLeavesTheRecord) {
    auto rec = MakeRecord(2, 10);
    SetHeaderText(rec->GetFileHeader()->NOTE, "keep");
    // One trace over the limit refuses the whole call. Neither the traces nor the header text may
    // change, so a caller can go on with the old record after a result of 0.
    EXPECT_EQ(rec->CreateTraces(8193, 10), 0);
    EXPECT_EQ(rec->GetTraceCount(), 2);
    EXPECT_EQ(HeaderText(rec->GetFileHeader()->NOTE), "keep");

    QZ_WaveData empty;
    EXPECT_EQ(empty.CreateTraces(8193, 10), 0);
    EXPECT_EQ(empty.GetTraceCount(), 0);
    EXPECT_EQ(empty.GetTraceCount(), 0);
}

TEST(WaveDataTest, CreateTracesNeverExceedsTheLimitWithTracesAlreadyThere) {
    auto rec = MakeRecord(2, 4);
    // CreateTraces appends to what is there, so the limit applies to the sum: 2 + 8191 = 8193 is
    // refused, 2 + 8190 = 8192 just fits.
    EXPECT_EQ(rec->CreateTraces(8191, 4), 0);
    EXPECT_EQ(rec->GetTraceList()->size(), 2u);
    EXPECT_EQ(rec->CreateTraces(8190, 4), 1);
    EXPECT_EQ(rec->GetTraceList()->size(), 8192u);
    EXPECT_EQ(rec->GetTraceCount(), 8192);
}

// A trace that cannot get its samples is a failed creation, not a success.
TEST(WaveDataTest, CreateTracesReturnsFailureWhenAnAllocationFails) {
    auto rec = MakeRecord(2, 10);
    SetHeaderText(rec->GetFileHeader()->NOTE, "before");
    // INT_MAX floats of 4 bytes come to about 8.6 GB for one trace, and the call has to report 0
    // for it. The old traces stay as they were: sample 3 of trace 1 still reads 100 + 3.
    EXPECT_EQ(rec->CreateTraces(3, INT_MAX), 0);
    EXPECT_EQ(rec->GetTraceList()->size(), 2u);
    EXPECT_EQ(rec->GetTraceCount(), 2);
    EXPECT_EQ(HeaderText(rec->GetFileHeader()->NOTE), "before");
    EXPECT_EQ(rec->GetTraceSamples(1)[3], 103.0f);

    QZ_WaveData empty;
    EXPECT_EQ(empty.CreateTraces(1, INT_MAX), 0);
    EXPECT_EQ(empty.GetTraceCount(), 0);
    EXPECT_EQ(empty.GetTraceCount(), 0);
}

TEST(WaveDataTest, CreateTracesFromHeaderFillsWithTheMean) {
    TraceHeader h;
    h.SetStartValues();
    // The header serves as a pattern for the new traces: sample count and interval are taken over,
    // while CHANNEL_NUMBER is set to the index of the trace.
    h.SAMPLES = 5;
    h.AVG = 2.5;
    h.SAMPLE_INTERVAL = 0.002;
    QZ_WaveData rec;
    ASSERT_EQ(rec.CreateTracesFromHeader(3, h), 1);
    ASSERT_EQ(rec.GetTraceCount(), 3);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(rec.GetTrace(t)->GetHeader().CHANNEL_NUMBER, t);
        EXPECT_EQ(rec.GetTraceSampleCount(t), 5);
        EXPECT_DOUBLE_EQ(rec.GetTraceSampleInterval(t), 0.002);
        // An exact comparison works here, since 2.5 has an exact value both as the double AVG and
        // as a float sample.
        EXPECT_EQ(rec.GetTraceSamples(t)[4], 2.5f);
    }
}

TEST(WaveDataTest, ClearKeepsOrDropsTheStations) {
    auto rec = MakeRecord(4, 8, 2);
    rec->SelectStation(1);
    // True drops the traces but keeps the stations and the current one; false, below, drops the
    // stations too and must then clear the current station, which would otherwise point to a
    // deleted object.
    rec->Clear(true);
    EXPECT_EQ(rec->GetTraceCount(), 0);
    EXPECT_EQ(rec->GetStationCount(), 2);
    EXPECT_NE(rec->GetCurrentStation(), nullptr);
    rec->Clear(false);
    EXPECT_EQ(rec->GetStationCount(), 0);
    EXPECT_EQ(rec->GetCurrentStation(), nullptr);
}

TEST(WaveDataTest, GetTraceIsNullOutOfRange) {
    auto rec = MakeRecord(3, 4);
    EXPECT_EQ(rec->GetTrace(-1), nullptr);
    EXPECT_EQ(rec->GetTrace(3), nullptr);
    ASSERT_NE(rec->GetTrace(2), nullptr);
    // GetTrace lends the pointer that the list owns. The caller must not delete it, and it ends
    // with the trace.
    EXPECT_EQ(rec->GetTrace(2), rec->GetTraceList()->at(2).get());
    EXPECT_EQ(rec->GetTrace(2)->GetSample(1), 201.0f);
}

TEST(WaveDataTest, AddTraceRefusesThe8193rd) {
    QZ_WaveData rec;
    ASSERT_EQ(rec.CreateTraces(8191, 1), 1);
    // Trace number 8192 still fits after the 8191 created above; the next one is refused and the
    // count stays.
    EXPECT_TRUE(rec.AddTrace(std::make_unique<QZ_WaveTrace>(1)));
    EXPECT_EQ(rec.GetTraceCount(), 8192);
    EXPECT_FALSE(rec.AddTrace(std::make_unique<QZ_WaveTrace>(1)));
    EXPECT_EQ(rec.GetTraceCount(), 8192);
    EXPECT_FALSE(rec.AddTrace(nullptr));
}

namespace {

// The first sample of every trace in list order (100 t for the traces of MakeRecord).
std::string Firsts(const QZ_WaveData& rec) {
    std::string out;
    // Cast to int so that the text reads "100 " and not "100.000000 ". A space follows each
    // number, the last one included, so the expected strings end in a space.
    for (const auto& t : *rec.GetTraceList())
        out += std::to_string(static_cast<int>(t->GetSample(0))) + " ";
    return out;
}

} // namespace

TEST(WaveDataTest, InsertTakeAndDeleteKeepTheCount) {
    struct Case {
        int pos;
        bool inserted;
        const char* order;
    };
    // Valid positions run from 0 to the count itself. With 3 traces, 3 appends at the end, while 4
    // and -1 are refused and leave the order as it was.
    const Case cases[] = {
        {0, true, "7 0 100 200 "}, {1, true, "0 7 100 200 "}, {3, true, "0 100 200 7 "},
        {4, false, "0 100 200 "},  {-1, false, "0 100 200 "},
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(3, 4);
        auto t = std::make_unique<QZ_WaveTrace>(4);
        // The value 7 cannot be mistaken for 0, 100 or 200, the first samples of the traces
        // already there.
        t->GetSamples()[0] = 7.0f;
        EXPECT_EQ(rec->InsertTrace(c.pos, std::move(t)), c.inserted) << c.pos;
        EXPECT_EQ(Firsts(*rec), c.order) << c.pos;
        // The count is compared with the size of the list after refused insertions too, since the
        // two must not drift apart.
        EXPECT_EQ(rec->GetTraceCount(), static_cast<int>(rec->GetTraceList()->size())) << c.pos;
    }
    auto rec = MakeRecord(3, 4);
    EXPECT_FALSE(rec->InsertTrace(0, nullptr));
    // TakeTrace removes the trace and hands its ownership to the caller, where DeleteTrace
    // destroys it. With two traces left, index 2 is out of range and gives null.
    std::unique_ptr<QZ_WaveTrace> taken = rec->TakeTrace(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetSample(0), 100.0f);
    EXPECT_EQ(Firsts(*rec), "0 200 ");
    EXPECT_EQ(rec->GetTraceCount(), 2);
    EXPECT_EQ(rec->TakeTrace(2), nullptr);
    EXPECT_FALSE(rec->DeleteTrace(-1));
    EXPECT_TRUE(rec->DeleteTrace(0));
    EXPECT_EQ(Firsts(*rec), "200 ");
    EXPECT_EQ(rec->GetTraceCount(), 1);
}

TEST(WaveDataTest, InsertTraceRefusesThe8193rd) {
    QZ_WaveData rec;
    ASSERT_EQ(rec.CreateTraces(8192, 1), 1);
    // Inserting at the front is bound by the same limit as adding at the end.
    EXPECT_FALSE(rec.InsertTrace(0, std::make_unique<QZ_WaveTrace>(1)));
    EXPECT_EQ(rec.GetTraceCount(), 8192);
}

TEST(WaveDataTest, InsertedTraceLinksToTheRecordsOwnStation) {
    auto rec = MakeRecord(2, 4, 2);
    auto other = MakeRecord(3, 4, 3); // stations NTS0 .. NTS2, the last unknown to rec
    for (int k = 0; k < 3; ++k) {
        std::unique_ptr<QZ_WaveTrace> t = other->GetTrace(k)->Clone();
        ASSERT_NE(t, nullptr);
        // The link is set by hand, so the test does not depend on whether Clone carries it over.
        t->SetStation(other->GetTrace(k)->GetStation());
        ASSERT_TRUE(rec->AddTrace(std::move(t)));
    }
    // The incoming links point to stations owned by the other record. They are replaced by this
    // record's station of the same identity, NTS0 and NTS1 here. NTS2 has no match and becomes
    // null, since keeping the pointer would leave it dangling once the other record is gone.
    EXPECT_EQ(rec->GetTrace(2)->GetStation(), rec->GetStation(0));
    EXPECT_EQ(rec->GetTrace(3)->GetStation(), rec->GetStation(1));
    EXPECT_EQ(rec->GetTrace(4)->GetStation(), nullptr);
    // A link to one of the record's own stations stays as it is.
    std::unique_ptr<QZ_WaveTrace> own = rec->GetTrace(1)->Clone();
    ASSERT_NE(own, nullptr);
    own->SetStation(rec->GetStation(1));
    ASSERT_TRUE(rec->InsertTrace(0, std::move(own)));
    EXPECT_EQ(rec->GetTrace(0)->GetStation(), rec->GetStation(1));
}

TEST(WaveDataTest, InsertedTraceHasItsSacSampleCount) {
    QZ_WaveData rec;
    auto t = std::make_unique<QZ_WaveTrace>(40);
    // The header claims 999 samples although the trace was made with 40. On insertion npts has to
    // be set to the real count.
    t->SetSacHeader(InitSacHeader(0.01f, 999, 0.0f));
    // Read before the move below, after which t is empty.
    const int n = t->GetSampleCount();
    ASSERT_TRUE(rec.AddTrace(std::move(t)));
    ASSERT_NE(rec.GetTrace(0)->GetSacHeader(), nullptr);
    EXPECT_EQ(rec.GetTrace(0)->GetSacHeader()->npts, n);
}

TEST(WaveDataTest, DeletedStationLeavesNoLinkBehind) {
    auto rec = MakeRecord(4, 4, 2); // traces 0 and 2 at station 0, 1 and 3 at station 1
    rec->SelectStation(1);
    ASSERT_EQ(rec->GetCurrentStation(), rec->GetStation(1));
    EXPECT_FALSE(rec->DeleteStation(2));
    EXPECT_FALSE(rec->DeleteStation(-1));
    // Station 1 is both the current one and the one linked by traces 1 and 3. All three pointers
    // must become null, while traces 0 and 2 keep their station.
    ASSERT_TRUE(rec->DeleteStation(1));
    EXPECT_EQ(rec->GetStationCount(), 1);
    EXPECT_EQ(rec->GetCurrentStation(), nullptr);
    EXPECT_EQ(rec->GetTrace(0)->GetStation(), rec->GetStation(0));
    EXPECT_EQ(rec->GetTrace(1)->GetStation(), nullptr);
    EXPECT_EQ(rec->GetTrace(2)->GetStation(), rec->GetStation(0));
    EXPECT_EQ(rec->GetTrace(3)->GetStation(), nullptr);
    EXPECT_EQ(rec->AddStation(nullptr), nullptr);
    // AddStation returns the object now owned by the record. One station was left after the
    // deletion, so the new one has index 1.
    CStationObj* added = rec->AddStation(std::make_unique<CStationObj>("NT", "NEW"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(rec->GetStation(1), added);
    EXPECT_EQ(rec->GetStation(2), nullptr);
}

TEST(WaveDataTest, HeaderCopiesAndResetsKeepTheTraceCount) {
    auto rec = MakeRecord(3, 4);
    FileHeader h;
    // The trace count is a field of the file header, so a header copied in from elsewhere could
    // bring a wrong one. The record keeps its own 3 and takes over the text.
    h.traceCount = 99;
    SetHeaderText(h.NOTE, "from elsewhere");
    rec->SetFileHeader(h);
    EXPECT_EQ(rec->GetTraceCount(), 3);
    EXPECT_EQ(HeaderText(rec->GetFileHeader()->NOTE), "from elsewhere");
    rec->ResetFileHeader();
    EXPECT_EQ(rec->GetTraceCount(), 3);
    EXPECT_EQ(HeaderText(rec->GetFileHeader()->NOTE), "");
}

TEST(WaveDataTest, CloneCopiesHeaderTracesAndStationIdentity) {
    auto rec = MakeRecord(4, 6, 2);
    SetHeaderText(rec->GetFileHeader()->COMMENTS, "clone me");
    // Sample 5 of trace 3 must read 305 in the clone as well, and the station links must be
    // rebuilt by identity rather than copied as pointers.
    std::unique_ptr<QZ_WaveData> c = rec->Clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetTraceCount(), 4);
    EXPECT_EQ(HeaderText(c->GetFileHeader()->COMMENTS), "clone me");
    EXPECT_EQ(c->GetTraceSamples(3)[5], 305.0f);
    ASSERT_EQ(c->GetStationCount(), 2);
    // The clone's traces point to its own station copies, never to the source's stations.
    EXPECT_EQ(c->GetTrace(1)->GetStation(), c->GetStation(1));
    EXPECT_EQ(c->GetStation(1)->stationId, "NTS1");
    EXPECT_NE(c->GetTrace(1)->GetStation(), rec->GetStation(1));
    EXPECT_EQ(c->recordKind, 0);
}

TEST(WaveDataTest, UndoWithoutCopyFails) {
    auto rec = MakeRecord(2, 4);
    EXPECT_FALSE(rec->Undo());
    EXPECT_EQ(rec->GetTraceCount(), 2);
}

TEST(WaveDataTest, UndoAfterEditsRestoresHeaderAndSamplesTwice) {
    auto rec = MakeRecord(3, 10);
    SetHeaderText(rec->GetFileHeader()->NOTE, "original");
    ASSERT_TRUE(rec->SaveUndo());

    // Edits: samples, a header field, one trace removed, one added.
    rec->GetTraceSamples(0)[2] = -99.0f;
    SetHeaderText(rec->GetFileHeader()->NOTE, "edited");
    // One trace out and two in make 3 - 1 + 2 = 4 traces, so the undo has to shrink the list as
    // well as bring back the deleted trace.
    ASSERT_TRUE(rec->DeleteTrace(1));
    rec->AddTrace(std::make_unique<QZ_WaveTrace>(50));
    rec->AddTrace(std::make_unique<QZ_WaveTrace>(50));

    // The second pass shows that an undo does not use up the saved copy. If the first pass moved
    // the saved traces out instead of copying them, the second would find nothing to restore.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(rec->Undo());
        ASSERT_EQ(rec->GetTraceCount(), 3);
        ASSERT_EQ(rec->GetTraceList()->size(), 3u);
        EXPECT_EQ(HeaderText(rec->GetFileHeader()->NOTE), "original");
        EXPECT_EQ(rec->GetTraceSamples(0)[2], 2.0f);
        // This is the deleted trace, back at its old place: 100 + 9.
        EXPECT_EQ(rec->GetTraceSamples(1)[9], 109.0f);
        // Before the undo an added trace with 50 samples stood at index 2.
        EXPECT_EQ(rec->GetTraceSampleCount(2), 10);
        EXPECT_NE(rec->GetUndo(), nullptr);
    }
}

TEST(WaveDataTest, UndoRestoresEveryTracesStationLink) {
    auto rec = MakeRecord(6, 10, 3);
    ASSERT_TRUE(rec->SaveUndo());
    // The edit gives the undo something to reverse; the stations themselves stay unchanged, so the
    // links must come back as t % 3.
    rec->GetTraceSamples(4)[0] = 1e6f;
    ASSERT_TRUE(rec->Undo());
    ASSERT_EQ(rec->GetTraceCount(), 6);
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(rec->GetTrace(t)->GetStation(), rec->GetStation(t % 3)) << t;
    // The reset after the undo selected station 0 and its first trace.
    EXPECT_EQ(rec->GetCurrentStation(), rec->GetStation(0));
    EXPECT_EQ(rec->GetSelectedIndex(), 0);
}

TEST(WaveDataTest, UndoLinksByIdentityWhenTheStationListChanged) {
    auto rec = MakeRecord(3, 10, 3);
    ASSERT_TRUE(rec->SaveUndo());
    // Station 0 goes away, the others move up one place.
    ASSERT_TRUE(rec->DeleteTrace(0));
    // The list is now NTS1, NTS2. The restored trace 0 belonged to NTS0 and gets no link, while
    // traces 1 and 2 find their stations at indexes 0 and 1. Linking by the old index would put
    // trace 0 at NTS1.
    ASSERT_TRUE(rec->DeleteStation(0));
    ASSERT_TRUE(rec->Undo());
    ASSERT_EQ(rec->GetTraceCount(), 3);
    EXPECT_EQ(rec->GetTrace(0)->GetStation(), nullptr);
    EXPECT_EQ(rec->GetTrace(1)->GetStation(), rec->GetStation(0));
    EXPECT_EQ(rec->GetTrace(2)->GetStation(), rec->GetStation(1));
    EXPECT_EQ(rec->GetTrace(2)->GetStation()->stationId, "NTS2");
}

TEST(WaveDataTest, BackupsAreSavedAndRestoredOnEveryTrace) {
    auto rec = MakeRecord(2, 5);
    // Backups are kept per trace and hold its samples. They work without SaveUndo, which this test
    // does not call.
    EXPECT_TRUE(rec->SaveBackups());
    rec->GetTraceSamples(0)[1] = 7.0f;
    rec->GetTraceSamples(1)[4] = 7.0f;
    EXPECT_TRUE(rec->RestoreBackups());
    EXPECT_EQ(rec->GetTraceSamples(0)[1], 1.0f);
    EXPECT_EQ(rec->GetTraceSamples(1)[4], 104.0f);
}

TEST(WaveDataTest, SetSelectedIndexOutOfRangeSelectsTraceZeroWithoutStation) {
    auto rec = MakeRecord(4, 4, 2);
    // Selecting a trace also makes its station current: trace 3 belongs to station 3 % 2 = 1.
    rec->SetSelectedIndex(3);
    EXPECT_EQ(rec->GetSelectedIndex(), 3);
    EXPECT_EQ(rec->GetCurrentStation(), rec->GetStation(1));
    rec->SetSelectedIndex(-1);
    EXPECT_EQ(rec->GetSelectedIndex(), 0);
    EXPECT_EQ(rec->GetCurrentStation(), nullptr);
    // Index 4 is the trace count, the first value too large. It is treated like -1: trace 0 is
    // selected, but its station does not become current.
    rec->SetSelectedIndex(4);
    EXPECT_EQ(rec->GetSelectedIndex(), 0);
    EXPECT_EQ(rec->GetCurrentStation(), nullptr);
}

TEST(WaveDataTest, SelectStationFindsItsFirstTrace) {
    auto rec = MakeRecord(4, 4, 2);
    rec->AddStation(std::make_unique<CStationObj>("NT", "EMPTY"));
    // Traces 1 and 3 belong to station 1, and the first of them is selected.
    EXPECT_EQ(rec->SelectStation(1), 1);
    EXPECT_EQ(rec->GetCurrentStation(), rec->GetStation(1));
    // A station without traces selects the trace count.
    EXPECT_EQ(rec->SelectStation(2), 4);
    EXPECT_EQ(rec->GetCurrentStation(), rec->GetStation(2));
    // An invalid station index gives 0, which is also a valid trace index, so the null current
    // station is what tells the two cases apart.
    EXPECT_EQ(rec->SelectStation(7), 0);
    EXPECT_EQ(rec->GetCurrentStation(), nullptr);

    // A separate object with the same network and name: the search compares identity, not
    // addresses. A null argument, below, selects station 0 instead.
    CStationObj other("NT", "S1");
    EXPECT_EQ(rec->SelectStationById(&other), 1);
    EXPECT_EQ(rec->GetCurrentStation(), rec->GetStation(1));
    EXPECT_EQ(rec->SelectStationById(nullptr), 0);
    EXPECT_EQ(rec->GetCurrentStation(), rec->GetStation(0));
}

TEST(WaveDataTest, FindTracesByStationComponentAndName) {
    auto rec = MakeRecord(4, 4, 2);
    SetName(*rec->GetTrace(0), "BHN");
    SetName(*rec->GetTrace(1), "BHE");
    SetName(*rec->GetTrace(2), "BHZ");
    SetName(*rec->GetTrace(3), "HHZ");
    // Trace 2 alone gets a SAC header, because the search by station and component needs one.
    SacHeader sac = InitSacHeader(0.01f, 4, 0.0f);
    SetSacFieldText(sac.kcmpnm, "BHZ");
    rec->GetTrace(2)->SetSacHeader(sac);

    EXPECT_EQ(rec->FindTraceOfStation(rec->GetStation(0), 'Z'), rec->GetTrace(2));
    // Trace 3 names Z but has no SAC header.
    EXPECT_EQ(rec->FindTraceOfStation(rec->GetStation(1), 'Z'), nullptr);
    // The letters form a set and the traces are tried in list order, so BHE at index 1 is found
    // before BHZ at index 2, although Z comes first in the text.
    EXPECT_EQ(rec->FindTraceByComponent("ZE", 0), rec->GetTrace(1));
    // The number is the fallback index when nothing matches. No channel ends in R, so trace 3 is
    // returned, and with 9 the fallback itself is out of range and gives null.
    EXPECT_EQ(rec->FindTraceByComponent("R", 3), rec->GetTrace(3));
    EXPECT_EQ(rec->FindTraceByComponent("R", 9), nullptr);
    // The name search looks for a part of the name: "HZ" is in both BHZ and HHZ, and the first in
    // the list wins. For "XX" the fallback index 1 applies.
    EXPECT_EQ(rec->FindTraceByChannelName("HZ", 0), rec->GetTrace(2));
    EXPECT_EQ(rec->FindTraceByChannelName("HH", 0), rec->GetTrace(3));
    EXPECT_EQ(rec->FindTraceByChannelName("XX", 1), rec->GetTrace(1));
}

TEST(WaveDataTest, CountMarkedTracesCountsTracesWithoutStation) {
    auto rec = MakeRecord(5, 4, 2);
    rec->GetStation(0)->marked = 1;
    // Trace 4 was at the marked station too (4 % 2 = 0). If traces without a station were left
    // out, the count would drop to 2.
    rec->GetTrace(4)->SetStation(nullptr);
    // Traces 0 and 2 at the marked station, trace 4 without a station.
    EXPECT_EQ(rec->CountMarkedTraces(), 3);
}

TEST(WaveDataTest, AppendSamplesNeedsEqualTraceCounts) {
    auto rec = MakeRecord(2, 4);
    auto other = MakeRecord(3, 2);
    EXPECT_EQ(rec->AppendSamples(other.get()), 0);
    EXPECT_EQ(rec->GetTraceSampleCount(0), 4);
    EXPECT_EQ(rec->GetModCount(), 0);
    EXPECT_EQ(rec->AppendSamples(nullptr), 0);

    auto two = MakeRecord(2, 3);
    // Samples are joined trace by trace: 4 + 3 = 7, so indexes 4 to 6 of trace 1 hold the other
    // record's 100, 101 and 102. A successful append raises the modification count by one, a
    // refused one above leaves it at 0.
    EXPECT_EQ(rec->AppendSamples(two.get()), 1);
    EXPECT_EQ(rec->GetModCount(), 1);
    ASSERT_EQ(rec->GetTraceSampleCount(1), 7);
    EXPECT_EQ(rec->GetTraceSamples(1)[3], 103.0f);
    EXPECT_EQ(rec->GetTraceSamples(1)[4], 100.0f);
    EXPECT_EQ(rec->GetTraceSamples(1)[6], 102.0f);
}

// A trace that cannot grow makes the whole append a failure, not a success.
TEST(WaveDataTest, AppendSamplesReportsATraceThatCannotGrow) {
    auto rec = MakeRecord(2, 4);
    auto other = MakeRecord(2, 3);
    // More samples than any trace can hold together with its own.
    other->GetTraceHeader(1).SAMPLES = INT_MAX;
    EXPECT_EQ(rec->AppendSamples(other.get()), 0);
    // Put back so that the header again agrees with the 3 samples the trace really holds.
    other->GetTraceHeader(1).SAMPLES = 3;
    // The append is not rolled back. Trace 0 has already grown to 4 + 3 = 7, trace 1 stays at 4,
    // and the modification count rises despite the result 0, so a caller must not take 0 to mean
    // that nothing changed.
    EXPECT_EQ(rec->GetTraceSampleCount(0), 7);
    EXPECT_EQ(rec->GetTraceSampleCount(1), 4);
    EXPECT_EQ(rec->GetModCount(), 1);
}

// The answers a file record gives to the acquisition queries and the other device slots.
TEST(WaveDataTest, BaseVirtualOperationsGiveTheFileRecordAnswers) {
    auto rec = MakeRecord(4, 300);
    TraceHeader& h = rec->GetTraceHeader(3);
    // The delay is ten and a half steps of 0.001, and GetChannelDelay(3) below gives the whole
    // part 10.
    h.DELAY = 0.0105;
    h.SAMPLE_INTERVAL = 0.001;
    // Differs from trace 3 to show that the sampling interval of the record is read from trace 0.
    rec->GetTraceHeader(0).SAMPLE_INTERVAL = 0.004;
    QZ_WaveData& r = *rec;

    EXPECT_EQ(r.IsAcquisitionDevice(), 0);
    EXPECT_EQ(r.OpenDevice(2), 1);
    EXPECT_EQ(r.PrepareAcquisition(0), 1);
    EXPECT_FALSE(r.DeviceCommand(2227, 0, nullptr));
    EXPECT_EQ(r.GetSourceName(), "Waveform File");
    EXPECT_FALSE(r.CanLocateWindow());
    EXPECT_EQ(r.ReadWindow("x", 1, 0.0, 1.0f), 0);
    EXPECT_EQ(r.ReadAroundTime("x", 1, 0.0, 1.0f, 1.0f), 0);
    EXPECT_EQ(r.Read("x", 1, 0, 0), 0);
    EXPECT_EQ(r.LoadEvent(1), 0);
    EXPECT_EQ(r.ReadWindows("x", nullptr, nullptr), 0);
    EXPECT_EQ(r.AppendNextFile(), 0);
    EXPECT_EQ(r.ReadContinuous("f", "s", 10), 0);
    // A file record ignores these settings: the getters below still return 0 after 3 and 1 were
    // passed.
    r.SetDepthIndex(3);
    r.SetRateIndex(3);
    r.SetChannelRange(0, 3);
    r.SetChannelCoupling(0, 1);
    r.SetChannelImpedance(0, 1);
    EXPECT_EQ(r.GetDepthIndex(), 0);
    EXPECT_EQ(r.GetRateIndex(), 0);
    EXPECT_EQ(r.GetChannelRange(0), 0);
    EXPECT_EQ(r.GetChannelCoupling(0), 0);
    EXPECT_EQ(r.GetChannelImpedance(0), 0);
    EXPECT_EQ(r.GetDepthCount(), 1);
    EXPECT_EQ(r.GetRangeCount(), 1);
    EXPECT_EQ(r.GetRateCount(), 1);
    EXPECT_FLOAT_EQ(r.GetSamplingInterval(), 0.004f);
    // The index is not used as a limit. Although GetDepthCount is 1, index 5 gives the record's
    // 300 samples.
    EXPECT_EQ(r.GetDepthAt(5), 300);
    EXPECT_EQ(r.GetRangeAt(0), -1);
    EXPECT_FLOAT_EQ(r.GetIntervalAt(2), 0.004f);
    EXPECT_EQ(r.GetCurrentDepth(), 300);
    EXPECT_EQ(r.GetChannelRangeMv(0), -1);
    EXPECT_EQ(r.GetChannelDelay(3), 10);
    // Channel 4 is one past the last trace and gives 0 rather than reading a missing header.
    EXPECT_EQ(r.GetChannelDelay(4), 0);
    EXPECT_EQ(r.GetModCount(), 0);

    // Without a trace there is no header to take these values from, so they must all come out as
    // zero.
    QZ_WaveData empty;
    EXPECT_EQ(empty.GetSamplingInterval(), 0.0f);
    EXPECT_EQ(empty.GetDepthAt(0), 0);
    EXPECT_EQ(empty.GetIntervalAt(0), 0.0f);
    EXPECT_EQ(empty.GetCurrentDepth(), 0);
    EXPECT_EQ(empty.GetChannelDelay(0), 0);
}

TEST(WaveDataTest, AcquisitionTextTables) {
    struct Case {
        bool coupling;
        int code;
        const char* text;
    };
    // Coupling has three valid codes and impedance two, so code 2 is "2: GRD" for one and empty
    // for the other.
    const Case cases[] = {{true, 0, "0: AC"},      {true, 1, "1: DC"}, {true, 2, "2: GRD"},
                          {true, 3, ""},           {true, -1, ""},     {false, 0, "0: 50 Ohm"},
                          {false, 1, "1: 1 MOhm"}, {false, 2, ""}};
    for (const Case& c : cases) {
        // Preset so that an unknown code must clear the text; leaving the string alone would show
        // "old".
        std::string out = "old";
        if (c.coupling)
            QZ_WaveData::CouplingText(&out, c.code);
        else
            QZ_WaveData::ImpedanceText(&out, c.code);
        EXPECT_EQ(out, c.text) << c.coupling << " " << c.code;
    }
}

// An acquisition-like record overrides the device slots and is still reached through the base.
TEST(WaveDataTest, DerivedRecordsOverrideTheDeviceSlots) {
    // Three functions are replaced and the rest is inherited, so GetRateCount still gives the base
    // answer 1.
    struct Device : QZ_WaveData {
        int IsAcquisitionDevice() override { return 1; }
        std::string GetSourceName() override { return "Simulator"; }
        int GetRangeAt(int i) override { return 100 * (i + 1); }
    };
    // The object is also destroyed through the base pointer, which the language allows only if the
    // base has a virtual destructor.
    std::unique_ptr<QZ_WaveData> rec = std::make_unique<Device>();
    EXPECT_EQ(rec->IsAcquisitionDevice(), 1);
    EXPECT_EQ(rec->GetSourceName(), "Simulator");
    EXPECT_EQ(rec->GetRangeAt(1), 200);
    EXPECT_EQ(rec->GetRateCount(), 1);
}

TEST(WaveDataTest, EventNumberFromTheRecordOrItsPath) {
    QZ_WaveData rec;
    // The digits come from the file name before the extension, so the 2 of "sg2" plays no part.
    // Leading zeros do not make the number octal: 000123 is 123, not 83.
    rec.path = "/data/run/ev000123.sg2";
    EXPECT_EQ(rec.GetEventNumber(), 123);
    // The number found in the path is not stored, so a later change of path is seen, as the last
    // case shows. A number set in the record goes before the path.
    EXPECT_EQ(rec.eventNumber, -1);
    rec.eventNumber = 42;
    EXPECT_EQ(rec.GetEventNumber(), 42);
    rec.eventNumber = -1;
    rec.path = "/data/run/ev_00777";
    EXPECT_EQ(rec.GetEventNumber(), 777);
}
