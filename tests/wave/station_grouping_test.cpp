/*
 * Checks how a record orders, trims and renumbers its traces by station and component, and how
 * stations are updated from their traces and sorted. Most tests give each trace a short note, run
 * one operation and read the notes back in list order, so a single string shows the whole
 * arrangement. The record owns its traces and stations, while a trace merely points to its
 * station, so a station must outlive the traces that refer to it. SAC headers, where a trace has
 * one, supply component names, picks and signal-to-noise values.
 */
#include "wave/station_grouping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Start times are counted in days, so the tests write an offset in seconds as s / 86400.
constexpr double kDay0 = 2459000.5;

// A trace of n samples (sample i = first + i) named `name`.
std::unique_ptr<QZ_WaveTrace> MakeTrace(const char* name, int n, float first = 0.0f, double dt = 0.01) {
    // Each sample's value reveals its original position, so after a cut the first sample tells how
    // many were removed.
    auto t = std::make_unique<QZ_WaveTrace>(n);
    SetHeaderText(t->GetHeader().CHANNEL_NAME, name);
    t->GetHeader().SAMPLE_INTERVAL = dt;
    t->GetHeader().TIME_BEGIN = kDay0;
    for (int i = 0; i < n; ++i)
        t->GetSamples()[i] = first + static_cast<float>(i);
    return t;
}

// The record takes ownership; the returned pointer is borrowed and becomes invalid once
// UpdateStations deletes the station.
CStationObj* AddStation(QZ_WaveData& rec, const char* code) {
    return rec.AddStation(std::make_unique<CStationObj>("XX", code));
}

QZ_WaveTrace* AddTrace(QZ_WaveData& rec, const char* name, CStationObj* s, const char* note = "") {
    auto t = MakeTrace(name, 10);
    t->SetStation(s);
    t->SetNote(note);
    // The raw pointer is taken before the move, which empties t but leaves the trace at the same
    // address.
    QZ_WaveTrace* p = t.get();
    EXPECT_TRUE(rec.AddTrace(std::move(t)));
    return p;
}

// Joins the notes in list order, each followed by a space, so expected strings end with one too.
std::string Notes(const QZ_WaveData& rec) {
    std::string s;
    for (const auto& t : *rec.GetTraceList())
        s += HeaderText(t->GetHeader().NOTE) + " ";
    return s;
}

// user1, t1 and user3 are the amplitude, pick and signal-to-noise ratio for P; user2, t2 and user4
// are those for S. Float word 66 multiplies the amplitudes: with 2 here, a user1 of 2 gives ampP =
// 4.
SacHeader Sac(const char* component, float user1, float user2, float user3, float user4, float t1, float t2) {
    SacHeader h = InitSacHeader(0.01f, 10, 0.0f);
    SetSacFieldText(h.kcmpnm, component);
    h.user1 = user1;
    h.user2 = user2;
    h.user3 = user3;
    h.user4 = user4;
    h.t1 = t1;
    h.t2 = t2;
    *SacFloatWord(h, 66) = 2.0f;
    return h;
}

} // namespace

TEST(StationGroupingTest, ComponentLetterIsTheThirdCharacter) {
    EXPECT_EQ(ComponentLetter(*MakeTrace("BHZ", 1)), 'Z');
    // A name too short to have a third character gives a null character rather than a read past
    // its end.
    EXPECT_EQ(ComponentLetter(*MakeTrace("E", 1)), '\0');
}

TEST(StationGroupingTest, SwapTracesExchangesListPositions) {
    QZ_WaveData rec;
    AddTrace(rec, "BHZ", nullptr, "a");
    AddTrace(rec, "BHN", nullptr, "b");
    rec.SwapTraces(0, 1);
    EXPECT_EQ(Notes(rec), "b a ");
    rec.SwapTraces(0, 5); // out of range: nothing
    EXPECT_EQ(Notes(rec), "b a ");
}

TEST(StationGroupingTest, SortComponentsInPlaceOrdersTwoOrThree) {
    QZ_WaveData rec;
    AddTrace(rec, "BHZ", nullptr, "z");
    AddTrace(rec, "BHX", nullptr, "x");
    AddTrace(rec, "BHN", nullptr, "n");
    AddTrace(rec, "BHE", nullptr, "e");
    // The indices name the slots to sort among: slots 0, 2 and 3 hold z, n, e and receive e, n, z,
    // while x in slot 1 stays put.
    const int three[] = {0, 2, 3};
    rec.SortComponentsInPlace(three, 3);
    EXPECT_EQ(Notes(rec), "e x n z ");
    const int two[] = {1, 2};
    rec.SortComponentsInPlace(two, 2);
    EXPECT_EQ(Notes(rec), "e n x z ");
    // One index out of range cancels the whole call, so the valid slot is not touched either.
    const int bad[] = {0, 9};
    rec.SortComponentsInPlace(bad, 2);
    EXPECT_EQ(Notes(rec), "e n x z ");
}

TEST(StationGroupingTest, AlignComponentsOrdersAndCutsToTheCommonSpan) {
    // Z, N, E in that order; N starts half a second later; E is the shortest.
    auto z = MakeTrace("BHZ", 1000, 0.0f);
    auto n = MakeTrace("BHN", 1000, 1000.0f);
    auto e = MakeTrace("BHE", 800, 2000.0f);
    n->GetHeader().TIME_BEGIN = kDay0 + 0.5 / 86400.0;
    z->SetSacHeader(InitSacHeader(0.01f, 1000, 0.0f));
    // The array only borrows the traces and is reordered in place, so z, n and e still name the
    // same traces after the call. The record itself stays empty.
    QZ_WaveTrace* array[] = {z.get(), n.get(), e.get()};
    QZ_WaveData rec;
    rec.AlignComponents(array, 3);

    EXPECT_EQ(array[0], e.get());
    EXPECT_EQ(array[1], n.get());
    EXPECT_EQ(array[2], z.get());
    // Z and E lose the first 50 samples (0.5 s); N keeps its own.
    EXPECT_EQ(z->GetSample(0), 50.0f);
    EXPECT_EQ(e->GetSample(0), 2050.0f);
    EXPECT_EQ(n->GetSample(0), 1000.0f);
    // All end at the shortest remaining duration: E's 750 samples.
    EXPECT_EQ(z->GetSampleCount(), 750);
    EXPECT_EQ(n->GetSampleCount(), 750);
    EXPECT_EQ(e->GetSampleCount(), 750);
    // The sample count in the SAC header has to follow the cut, or header and data would disagree.
    EXPECT_EQ(z->GetSacHeader()->npts, 750);
    // The common start is the latest of the three, N's.
    for (QZ_WaveTrace* t : array)
        EXPECT_DOUBLE_EQ(t->GetHeader().TIME_BEGIN, kDay0 + 0.5 / 86400.0);
}

// Trace a would have to lose 500 samples but has only 100, so nothing of it is left. The common
// length is then 0, which empties b as well although it starts on time.
TEST(StationGroupingTest, AlignComponentsEmptiesATraceThatEndsBeforeTheStart) {
    auto a = MakeTrace("BHE", 100);
    auto b = MakeTrace("BHN", 100);
    b->GetHeader().TIME_BEGIN = kDay0 + 5.0 / 86400.0; // 500 samples later
    QZ_WaveTrace* array[] = {a.get(), b.get()};
    QZ_WaveData rec;
    rec.AlignComponents(array, 2);
    EXPECT_EQ(a->GetSampleCount(), 0);
    EXPECT_EQ(b->GetSampleCount(), 0);

    // One trace: nothing happens.
    auto c = MakeTrace("BHZ", 10);
    QZ_WaveTrace* one[] = {c.get()};
    rec.AlignComponents(one, 1);
    EXPECT_EQ(c->GetSampleCount(), 10);
}

TEST(StationGroupingTest, GroupByStationOrdersInterleavedStations) {
    QZ_WaveData rec;
    CStationObj* s1 = AddStation(rec, "ONE");
    CStationObj* s2 = AddStation(rec, "TWO");
    AddTrace(rec, "BHZ", s2, "2z");
    AddTrace(rec, "BHZ", s1, "1z");
    AddTrace(rec, "BHN", s2, "2n");
    AddTrace(rec, "BHN", s1, "1n");
    AddTrace(rec, "BHE", s2, "2e");
    AddTrace(rec, "BHE", s1, "1e");
    // Stations follow the order of the station list, not of the traces: ONE comes first although
    // the first trace belongs to TWO. Within a station the three components are sorted E, N, Z.
    rec.GroupByStation(0);
    EXPECT_EQ(Notes(rec), "1e 1n 1z 2e 2n 2z ");
    // Channel numbers are assigned again from 0 to match the new positions.
    ASSERT_EQ(rec.GetTraceCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rec.GetTrace(i)->GetHeader().CHANNEL_NUMBER, i);
}

TEST(StationGroupingTest, GroupByStationLeavesTheTracesBeforeFrom) {
    QZ_WaveData rec;
    CStationObj* s1 = AddStation(rec, "ONE");
    CStationObj* s2 = AddStation(rec, "TWO");
    AddTrace(rec, "BHZ", s2, "head");
    AddTrace(rec, "BHZ", s2, "2z");
    AddTrace(rec, "BHZ", s1, "1z");
    AddTrace(rec, "BHN", s2, "2n");
    // The first trace is left alone although it belongs to TWO. Numbering starts at the first
    // grouped trace, so trace 1 gets 0 and trace 3 gets 2.
    rec.GroupByStation(1);
    // Two traces of a station are kept in list order; only three are ordered by component.
    EXPECT_EQ(Notes(rec), "head 1z 2z 2n ");
    EXPECT_EQ(rec.GetTrace(1)->GetHeader().CHANNEL_NUMBER, 0);
    EXPECT_EQ(rec.GetTrace(3)->GetHeader().CHANNEL_NUMBER, 2);
}

// A station of more than 37 traces keeps all of them.
TEST(StationGroupingTest, GroupByStationHasNoLimitOfTracesPerStation) {
    QZ_WaveData rec;
    CStationObj* big = AddStation(rec, "BIG");
    CStationObj* small = AddStation(rec, "SMALL");
    AddTrace(rec, "BHZ", small, "s0");
    // The notes 0 to 39 record the original order, which must survive because all these traces
    // have the same component.
    for (int i = 0; i < 40; ++i)
        AddTrace(rec, "HHZ", big, std::to_string(i).c_str());
    AddTrace(rec, "BHN", small, "s1");
    rec.GroupByStation(0);
    ASSERT_EQ(rec.GetTraceCount(), 42);
    ASSERT_EQ(rec.GetTraceList()->size(), 42u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(HeaderText(rec.GetTrace(i)->GetHeader().NOTE), std::to_string(i));
    EXPECT_EQ(HeaderText(rec.GetTrace(40)->GetHeader().NOTE), "s0");
    EXPECT_EQ(rec.GetTrace(41)->GetHeader().CHANNEL_NUMBER, 41);
}

// Traces without a station of the list stay in the record, after the grouped ones.
TEST(StationGroupingTest, GroupByStationKeepsTracesOfStationsNotInTheList) {
    QZ_WaveData rec;
    CStationObj* s1 = AddStation(rec, "ONE");
    // Declared after the record and therefore destroyed before it, so the trace pointing here has
    // to be detached at the end of the test.
    CStationObj stray("YY", "STRAY");
    AddTrace(rec, "BHZ", nullptr, "none");
    AddTrace(rec, "BHZ", s1, "1z");
    AddTrace(rec, "BHZ", &stray, "stray");
    AddTrace(rec, "BHE", s1, "1e");
    rec.GroupByStation(0);
    EXPECT_EQ(Notes(rec), "1z 1e none stray ");
    EXPECT_EQ(rec.GetTraceCount(), 4);
    EXPECT_EQ(rec.GetTrace(3)->GetHeader().CHANNEL_NUMBER, 3);
    rec.GetTrace(rec.GetTraceCount() - 1)->SetStation(nullptr); // the stray station dies before the record
}

TEST(StationGroupingTest, GroupByStationNeedsTwoTracesAndAStation) {
    QZ_WaveData rec;
    AddTrace(rec, "BHZ", nullptr, "a");
    AddTrace(rec, "BHE", nullptr, "b");
    rec.GroupByStation(0); // no stations
    EXPECT_EQ(Notes(rec), "a b ");
    // Still 0, where renumbering would have given 1: the call returned before changing anything.
    EXPECT_EQ(rec.GetTrace(1)->GetHeader().CHANNEL_NUMBER, 0);
}

TEST(StationGroupingTest, UpdateStationsDeletesAStationWithoutTraces) {
    QZ_WaveData rec;
    CStationObj* kept = AddStation(rec, "KEPT");
    AddStation(rec, "ORPHAN");
    AddTrace(rec, "BHZ", kept);
    // Selecting the station about to be deleted checks that the record drops its current station
    // instead of keeping a dangling pointer.
    rec.SelectStation(1); // the orphan
    rec.UpdateStations(1);
    ASSERT_EQ(rec.GetStationCount(), 1);
    EXPECT_EQ(rec.GetStation(0), kept);
    EXPECT_EQ(rec.GetStation(0)->marked, 1);
    EXPECT_EQ(rec.GetCurrentStation(), nullptr);
}

TEST(StationGroupingTest, UpdateStationsTrimsIdsAndNamesComponents) {
    QZ_WaveData rec;
    CStationObj* a = AddStation(rec, "AAA");
    CStationObj* b = AddStation(rec, "BBB");
    a->stationId = "XXAAA   ";
    QZ_WaveTrace* ta = AddTrace(rec, "HHN", a);
    QZ_WaveTrace* tb = AddTrace(rec, "LONGNAME", b);
    SacHeader sac = InitSacHeader(0.01f, 10, 0.0f);
    SetSacFieldText(sac.kcmpnm, "BHE");
    ta->SetSacHeader(sac);
    // The argument ends up in each station's marked field. The component name comes from the SAC
    // header if there is one, so BHE wins over the channel name HHN; otherwise the channel name is
    // used, cut to 7 characters.
    rec.UpdateStations(0);
    ASSERT_EQ(rec.GetStationCount(), 2);
    EXPECT_EQ(a->stationId, "XXAAA");
    EXPECT_EQ(std::string(a->componentName), "BHE    "); // kcmpnm, at most 7 characters
    EXPECT_EQ(std::string(b->componentName), "LONGNAM");
    EXPECT_EQ(a->marked, 0);
    EXPECT_EQ(tb->GetStation(), b);
}

TEST(StationGroupingTest, UpdateStationsTakesTheBestPicksOfThreeComponents) {
    QZ_WaveData rec;
    CStationObj* s = AddStation(rec, "STA");
    // The P and S picks are chosen separately, each from the trace with the highest ratio for that
    // phase, so they may come from different components. A later trace must be strictly better to
    // win, which leaves the first of equal ones in place.
    AddTrace(rec, "BHE", s)->SetSacHeader(Sac("BHE", 1.0f, 10.0f, 5.0f, 9.0f, 1.5f, 3.5f));
    AddTrace(rec, "BHN", s)->SetSacHeader(Sac("BHN", 2.0f, 20.0f, 8.0f, 9.0f, 1.6f, 3.6f));
    QZ_WaveTrace* z = AddTrace(rec, "BHZ", s);
    SacHeader hz = Sac("BHZ", 3.0f, 30.0f, 8.0f, 2.0f, 1.7f, 3.7f);
    hz.az = 123.0f;
    hz.xminimum = 45.0f;
    hz.xmaximum = 67.0f;
    z->SetSacHeader(hz);
    rec.UpdateStations(1);
    // P: N has the largest user3 (Z's equal value does not replace it); S: E's 9 comes first.
    EXPECT_EQ(s->bestSnP, 8.0f);
    EXPECT_EQ(s->pickP, 1.6f);
    EXPECT_EQ(s->ampP, 4.0f);
    EXPECT_EQ(s->bestSnS, 9.0f);
    EXPECT_EQ(s->pickS, 3.5f);
    EXPECT_EQ(s->ampS, 20.0f);
    // The azimuth and the two spare values come from Z's header, the only one in which this test
    // sets them.
    EXPECT_EQ(s->azimuth, 123.0f);
    EXPECT_EQ(s->spare1, 45.0f);
    EXPECT_EQ(s->spare2, 67.0f);
}

// A station whose first three traces lack a SAC header keeps its values.
TEST(StationGroupingTest, UpdateStationsCopesWithTracesWithoutSacHeader) {
    QZ_WaveData rec;
    CStationObj* s = AddStation(rec, "STA");
    s->pickP = 9.0f;
    s->bestSnP = 4.0f;
    // A ratio of 50 would easily beat the stored 4, so an unchanged pick shows that the picks were
    // skipped altogether. The component name and the mark are updated all the same.
    AddTrace(rec, "BHE", s)->SetSacHeader(Sac("BHE", 1.0f, 1.0f, 50.0f, 50.0f, 1.0f, 2.0f));
    AddTrace(rec, "BHN", s);
    AddTrace(rec, "BHZ", s)->SetSacHeader(Sac("BHZ", 1.0f, 1.0f, 50.0f, 50.0f, 1.0f, 2.0f));
    rec.UpdateStations(1);
    ASSERT_EQ(rec.GetStationCount(), 1);
    EXPECT_EQ(s->pickP, 9.0f);
    EXPECT_EQ(s->bestSnP, 4.0f);
    EXPECT_EQ(std::string(s->componentName), "BHE    ");
    EXPECT_EQ(s->marked, 1);
}

TEST(StationGroupingTest, SortStationsByEachKey) {
    struct Case {
        int key;
        const char* order;
    };
    // Key 1 sorts by P pick, 2 by distance and 3 by azimuth, all ascending; 0 leaves the list as
    // it is. For key 2 the distances 10, 20, 30 belong to C, A, B.
    const Case cases[] = {{1, "B C A "}, {2, "C A B "}, {3, "A B C "}, {0, "A B C "}};
    for (const Case& c : cases) {
        // Sorting rearranges the station list itself, so each key starts from a new record in the
        // order A, B, C.
        QZ_WaveData rec;
        CStationObj* a = AddStation(rec, "A");
        CStationObj* b = AddStation(rec, "B");
        CStationObj* cc = AddStation(rec, "C");
        a->pickP = 3.0f, b->pickP = 1.0f, cc->pickP = 2.0f;
        a->distance = 20.0f, b->distance = 30.0f, cc->distance = 10.0f;
        a->azimuth = 5.0f, b->azimuth = 50.0f, cc->azimuth = 300.0f;
        rec.SortStations(c.key);
        std::string order;
        for (const auto& s : *rec.GetStationList())
            order += s->CODE + " ";
        EXPECT_EQ(order, c.order) << c.key;
    }
}
