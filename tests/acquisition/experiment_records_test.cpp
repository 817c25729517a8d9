/*
 * Checks the operations that walk a folder of numbered six-channel records: relocating events,
 * writing the event table, rebuilding the event file from the records' notes and back, and marking
 * templates. The folder tests build synthetic records from a known event, save them under numbered
 * names in a temporary folder, open it at the first one and compare the outcome with that event.
 * Results appear in the header comments, in the event file behind the locator and on the sheet,
 * whose count adds up over calls. RelocateEvent works on the current record only, so tests step
 * with NextRecord themselves.
 */
#include "acquisition/experiment_records.h"

#include "ae/ae_hypo.h"
#include "ae/ae_record_link.h"
#include "core/crand.h"
#include "core/text.h"
#include "formats/format_parts.h"
#include "formats/registry.h"
#include "formats/seg2.h"
#include "platform/prompt.h"
#include "support/experiment_fixtures.h"
#include "support/support.h"
#include "tables/multi_var.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kelmu_test::RunProgram;
using kelmu_test::TempFolder;
using kelmu_test::WriteText;

namespace {

using kelmu_test::CubePadText;
// The sample interval in microseconds, 100 samples to the microsecond: a pick at sample 802 lies
// at 802 * kDt.
constexpr double kDt = kelmu_test::kCubeDt;
constexpr int kSamples = kelmu_test::kCubeSamples;
constexpr double kH = kelmu_test::kCubeHalf;
constexpr double kT0 = kelmu_test::kCubeOrigin;

// Records save through the writers of the registry.
const bool kWritersLinked = ChooseWriter("x.sg2").write != nullptr;

using Event = kelmu_test::CubeEvent;
const auto PickTimes = kelmu_test::CubePickTimes;

// An onset of -1 leaves that channel without a signal. The null check is an EXPECT because a fatal
// assertion needs a function returning void; a null record would therefore still reach the caller.
std::unique_ptr<QZ_WaveDataSeg2> MakeRecord(const std::vector<double>& onsets, std::uint32_t seed = 1) {
    auto r = kelmu_test::MakeCubeRecord(onsets, seed);
    EXPECT_NE(r, nullptr);
    return r;
}

std::string Name(int n) {
    return Format("%06d.sg2", n);
}

// The notes go into the header of the record in memory too, so a call without comments replaces
// notes set before with an empty text. The ASSERT ends only this helper: the calling test goes on
// after a failed save.
void Save(QZ_WaveData& r, const std::string& path, const std::string& comments = "") {
    SetHeaderText(r.GetFileHeader()->COMMENTS, comments);
    ASSERT_EQ(SaveSeg2(r, path, 0, 0, 4), 1);
}

// Reads the file afresh instead of looking at the record in memory, so it shows what a save really
// left on disk.
std::string CommentsOf(const std::string& path) {
    QZ_WaveDataSeg2 r;
    EXPECT_EQ(r.Read(path, 1, 0, 0), 1) << path;
    return HeaderText(r.GetFileHeader()->COMMENTS);
}

// The first picking window covers the whole trace, from sample 0 over kSamples samples. Saving,
// filtering and the size of the medium are left to the test that needs them.
ExperimentSettings Settings() {
    ExperimentSettings s;
    s.windowStart = 0;
    s.windowLength = kSamples;
    return s;
}

// An engine with the six face sensors of the default geometry and an event file.
class Engine {
public:
    // The body runs after all members are built, so the locator is already tied to hypo when the
    // pad is read. Members are built in the order declared and destroyed in reverse: prompter must
    // stay before scoped and hypo before locator, since the second of each pair is built from the
    // first.
    explicit Engine(const TempFolder& dir) {
        const std::string pad = WriteText(dir / "exp.pad", CubePadText());
        EXPECT_EQ(hypo.ReadPad(pad, false), 1);
    }
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped{prompter};
    CAEHypo hypo;
    AEHypoLocator locator{hypo};
};

// The same in-memory record again and again, with rising event numbers.
class RepeatedRecord : public ExperimentRecords {
public:
    // The first record is current from the start, so count records need only count - 1 steps: with
    // 10005, NextRecord succeeds 10004 times. The record is held by reference and must outlive
    // this object.
    RepeatedRecord(QZ_WaveData& r, int count) : record_(r), left_(count - 1) {}
    QZ_WaveData* GetRecord() override { return &record_; }
    int NextRecord() override {
        if (left_ <= 0)
            return 0;
        --left_;
        // This raises the number in the caller's own record, so it stays raised after the walk.
        ++record_.eventNumber;
        return 1;
    }

private:
    QZ_WaveData& record_;
    int left_;
};

} // namespace

TEST(ExperimentRecords, SixPairLocationAndTheSecondWindow) {
    // A missing writer shows here under its own name, and not only as failed saves in the other
    // tests.
    ASSERT_TRUE(kWritersLinked);
    ExperimentSettings s;
    s.velocity[0] = 7;
    double x, y, z, t0;
    // Channels 0 and 1 face each other along x, so half their time difference times the velocity
    // gives the place: (12 - 10) * 7 / 2 = 7, on the side of channel 0, which hears the event
    // first. The equal times of the other channels put y at 0.
    const double tp[6] = {10, 12, 5, 5, 5, 5};
    SixPairLocation(tp, s, x, y, z, t0);
    EXPECT_DOUBLE_EQ(x, 7.0);
    EXPECT_DOUBLE_EQ(y, 0.0);
    // An event of known origin time and place comes back.
    const std::vector<double> times = PickTimes({1.0, -0.5, 2.0});
    // The half length of the sample is needed for t0: the mean arrival of an opposite pair is the
    // origin time plus the travel time over that half length.
    s.sampleHalf[0] = s.sampleHalf[1] = s.sampleHalf[2] = static_cast<float>(kH);
    SixPairLocation(times.data(), s, x, y, z, t0);
    EXPECT_NEAR(x, 1.0, 1e-9);
    EXPECT_NEAR(y, -0.5, 1e-9);
    EXPECT_NEAR(z, 2.0, 1e-9);
    EXPECT_NEAR(t0, kT0, 1e-9);

    struct Case {
        std::vector<double> good;
        double rate;
        std::int64_t start, length;
    } cases[] = {{{10, 11, 12, 14, 20}, 100, 900, 1500}, // second latest 14
                 {{1, 2, 3, 4}, 100, 0, 1500},           // a negative start is 0
                 {{6, 7, 8.05, 9}, 10, 30, 150}};        // truncated
    // The expected numbers fit a window that starts 5 time units before the second latest pick and
    // lasts 15 units, both turned into samples. First case: (14 - 5) * 100 = 900 and 15 * 100 =
    // 1500. Second: 3 - 5 is negative, so the start is 0. Third: (8.05 - 5) * 10 = 30.5 becomes
    // 30. Using the second latest keeps one stray late pick, such as the 20, from moving the
    // window.
    for (const Case& c : cases) {
        std::int64_t start = -1, length = -1;
        SecondPassWindow(c.good.data(), static_cast<int>(c.good.size()), c.rate, start, length);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
    }
}

TEST(ExperimentRecords, RelocationOverAFolderOfRecords) {
    TempFolder dir;
    Engine engine(dir);
    struct Case {
        Event event;
        double mediumHalf;
        bool located;
    } cases[] = {{{1.0, -0.5, 2.0}, 5.5, true},
                 {{0.0, 0.0, 0.0}, 5.5, true},
                 {{2.5, 0.0, 0.0}, 2.0, false}}; // beyond the box of the pressure medium
    // The cases become records 3, 4 and 5, and record 7 follows below. Number 6 is missing on
    // purpose of the numbering, so the walk has to step over a gap.
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        auto r = MakeRecord(PickTimes(cases[k].event), static_cast<std::uint32_t>(k + 1));
        Save(*r, dir / Name(static_cast<int>(k) + 3));
    }
    // One record whose channel 5 never starts: five good picks.
    std::vector<double> five = PickTimes({0.5, 0.5, 0.5});
    five[5] = -1;
    auto r5 = MakeRecord(five, 9);
    Save(*r5, dir / Name(7));

    NumberedRecordFolder folder(&engine.locator);
    ASSERT_EQ(folder.Open(dir / Name(3)), 1);
    ExperimentSheet sheet;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        ExperimentSettings s = Settings();
        s.save = true;
        // The third event lies at x = 2.5 while its medium reaches only to 2.0. The sheet still
        // gets the computed position, but the notes say Unlocated and the count is not raised.
        s.mediumHalf[0] = s.mediumHalf[1] = s.mediumHalf[2] = static_cast<float>(cases[k].mediumHalf);
        // A return of 1 does not mean located: the third event gives 1 as well, while the record
        // with five picks below gives 0.
        ASSERT_EQ(RelocateEvent(folder, s, sheet), 1) << k;
        const Event& e = cases[k].event;
        EXPECT_NEAR(sheet.x, e.x, 0.1) << k;
        EXPECT_NEAR(sheet.y, e.y, 0.1) << k;
        EXPECT_NEAR(sheet.z, e.z, 0.1) << k;
        EXPECT_NEAR(sheet.t0, kT0, 0.05) << k;
        const std::string notes = CommentsOf(dir / Name(static_cast<int>(k) + 3));
        if (cases[k].located) {
            EXPECT_EQ(notes.rfind("Located: M=6, t0=", 0), 0u) << notes;
            EXPECT_NE(notes.find(", iter=0"), std::string::npos) << notes;
            AEEventRecord stored;
            // The event file is addressed by the record's event number, here k + 3, and not by its
            // position in the folder.
            ASSERT_EQ(engine.hypo.GetAEH(static_cast<int>(k) + 3, &stored), 1);
            EXPECT_EQ(stored.M, 6);
            EXPECT_NEAR(stored.x, e.x, 0.1);
            EXPECT_NEAR(stored.arrival[4], PickTimes(e)[4], 0.03);
            EXPECT_EQ(stored.order[5], 5);
        } else {
            EXPECT_EQ(notes, "Unlocated: M=0 (6)");
        }
        EXPECT_EQ(sheet.eventNumber, static_cast<int>(k) + 3);
        ASSERT_EQ(folder.NextRecord(), 1);
    }
    // Two of the three events lay inside the medium. The same sheet went through all the calls, so
    // its count is the sum.
    EXPECT_EQ(sheet.count, 2);
    EXPECT_EQ(RelocateEvent(folder, Settings(), sheet), 0);
    // Taken from the record in memory, because this call did not ask for a save.
    EXPECT_EQ(HeaderText(folder.GetRecord()->GetFileHeader()->COMMENTS), "Unlocated: M=0 (5)");
    // At the end of the folder NextRecord gives 0 and leaves the last record current, so it can
    // still be used below.
    EXPECT_EQ(folder.NextRecord(), 0);
    EXPECT_EQ(folder.GetRecord()->GetEventNumber(), 7);

    // A save that fails is said.
    std::filesystem::remove_all(dir / "gone");
    folder.GetRecord()->SetPathName(dir / "gone/000007.sg2");
    ExperimentSettings s = Settings();
    s.save = true;
    RelocateEvent(folder, s, sheet);
    ASSERT_FALSE(engine.prompter.Texts().empty());
    EXPECT_EQ(engine.prompter.Texts().back(), "Failure to save " + dir / "gone/000007.sg2");
}

TEST(ExperimentRecords, EventTableColumnsAndMagnitudes) {
    TempFolder dir;
    // Located, Detected and Template notes each give a table row. The Unlocated record, number 12,
    // is passed over, so the rows hold events 10, 14 and 16.
    const char* notes[] = {"Located: M=6, t0=1.0000, x=1.2500, y=-0.5000, z=2.0000, iter=0",
                           "Unlocated: M=0 (4)", "Detected: CC=0.8300, x=0.1, y=0.2, z=0.3",
                           "Template: M=6, t0=0.0, x=-1.0, y=1.0, z=0.0"};
    std::vector<std::vector<double>> picks;
    for (int k = 0; k < 4; ++k) {
        auto r = MakeRecord(PickTimes({0.3 * k, 0.1, -0.2}), static_cast<std::uint32_t>(20 + k));
        // The pick is a sample index: the onset divided by the interval, truncated, plus one. The
        // tp columns must therefore give this index times kDt, not the exact onset.
        for (int c = 0; c < 6; ++c)
            r->GetTrace(c)->SetPickP(static_cast<int>(PickTimes({0.3 * k, 0.1, -0.2})[c] / kDt) + 1, 9.0f);
        r->SetFileTime(2000 + k, 500000);
        Save(*r, dir / Name(10 + 2 * k), notes[k]);
        // Samples and picks for the independent magnitudes.
        std::FILE* f = std::fopen((dir / Format("r%d.bin", k)).c_str(), "wb");
        for (int c = 0; c < 6; ++c) {
            const int p = r->GetTrace(c)->GetPickP();
            std::fwrite(&p, 4, 1, f);
            std::fwrite(r->GetTrace(c)->GetSamples(), 4, kSamples, f);
        }
        std::fclose(f);
    }
    NumberedRecordFolder folder;
    ASSERT_EQ(folder.Open(dir / Name(10)), 1);
    QZ_MultiVarObj table;
    ExperimentSheet sheet;
    ASSERT_EQ(WriteEventTable(folder, table, sheet), 3);
    EXPECT_EQ(sheet.count, 3);
    EXPECT_EQ(sheet.eventNumber, 16);
    // Eight fixed columns, then one pick time for each of the six channels.
    EXPECT_EQ(table.columnsInUse, 14);
    EXPECT_EQ(table.GetAllocatedRows(), 10000);
    EXPECT_EQ(table.titles[0], "Sg2: " + dir.Path());
    double** v = table.GetData();
    // Leads from a table row to the index k of its record: row 1 is k = 2, thus event 10 + 2 * 2 =
    // 14 at time 2002.5.
    const int rows[3] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[0][i], i);
        EXPECT_EQ(v[1][i], 10 + 2 * rows[i]);
        EXPECT_DOUBLE_EQ(v[2][i], 2000 + rows[i] + 0.5);
    }
    EXPECT_NEAR(v[3][0], 1.25, 1e-6);
    EXPECT_NEAR(v[5][1], 0.3, 1e-6);
    EXPECT_NEAR(v[7][1], 0.83, 1e-6);
    // Row 2 is record k = 3, whose x is 0.3 * 3 = 0.9. Column 8 + 4 belongs to channel index 4,
    // which is titled tp(5) because the titles count from 1.
    EXPECT_NEAR(v[8 + 4][2], (static_cast<int>(PickTimes({0.9, 0.1, -0.2})[4] / kDt) + 1) * kDt, 1e-9);
    const char* names[14] = {"#",  "AE#",   "time",  "x",     "y",     "z",     "Mb",
                             "CC", "tp(1)", "tp(2)", "tp(3)", "tp(4)", "tp(5)", "tp(6)"};
    for (int c = 0; c < 14; ++c)
        EXPECT_STREQ(table.GetVars()[c].GetName(), names[c]);
    EXPECT_EQ(table.GetVars()[3].tag, 2);
    EXPECT_EQ(table.GetVars()[6].plotFlags, 12);
    EXPECT_STREQ(table.GetVars()[8].GetUnit(), "us");

    // The magnitudes as numpy computes them from the same samples: w = 10 x 100 samples per us.
    std::vector<std::string> args = {"/usr/bin/python3",
                                     std::string(KELMU_TEST_DATA) + "/../tools/event_magnitude_reference.py",
                                     std::to_string(kSamples), "1000"};
    // Only the records that have a row are passed, in row order, so that the i-th number printed
    // belongs to row i.
    for (int k : rows)
        args.push_back(dir / Format("r%d.bin", k));
    std::string out, err;
    ASSERT_EQ(RunProgram(args, &out, &err), 0) << err;
    std::istringstream ref(out);
    for (int i = 0; i < 3; ++i) {
        double m = 0;
        ASSERT_TRUE(ref >> m);
        EXPECT_NEAR(v[6][i], m, 1e-5) << i;
    }
}

TEST(ExperimentRecords, EventTableGrowsPastTenThousandRows) {
    auto r = MakeRecord(PickTimes({0, 0, 0}));
    SetHeaderText(r->GetFileHeader()->COMMENTS, "Located: M=6, x=0.5, y=0, z=0");
    // Starting at event 0 keeps row and event number equal. The 10005 rows are five more than the
    // 10000 allocated at first, so row 10004 is right only if the table grew and kept filling.
    r->eventNumber = 0;
    RepeatedRecord records(*r, 10005);
    QZ_MultiVarObj table;
    ExperimentSheet sheet;
    ASSERT_EQ(WriteEventTable(records, table, sheet), 10005);
    EXPECT_GE(table.GetAllocatedRows(), 10005);
    EXPECT_EQ(table.GetData()[1][10004], 10004);
    EXPECT_EQ(table.GetVars()[1].max, 10004);
    EXPECT_EQ(sheet.eventNumber, 10004);

    QZ_WaveDataSeg2 empty;
    RepeatedRecord none(empty, 1);
    // A record without traces ends the call with 1, which is not a number of rows here.
    EXPECT_EQ(WriteEventTable(none, table, sheet), 1);
}

TEST(ExperimentRecords, EventRecordsFromTheNotesAndBack) {
    TempFolder dir;
    Engine engine(dir);
    // For the Detected notes round(20 CC) is 17 for 0.83 and 20 for 0.995. Both are kept with M =
    // 6, but with types 1 and 8.
    struct Case {
        const char* notes;
        int M;
        int type;
        float CC;
    } cases[] = {
        {"Located: M=6, t0=1.5000, x=1.0000, y=2.0000, z=-1.0000, iter=1", 6, 1, 0},
        {"Detected: CC=0.8300, t0=0.5, x=0.1, y=0.2, z=0.3, dX=0.01", 6, 1, 0.83f},
        {"Detected: CC=0.9950, x=0.1, y=0.2, z=0.3", 6, 8, 0.995f},
        {"Detected: CC=0.2000", 0, 0, 0.2f}, // round(20 CC) = 4: not an event to keep
        {"Unlocated: M=0 (3)", 0, 0, 0},
    };
    // Record 21 is in the file beforehand with another event's fields.
    AEEventRecord& current = *engine.hypo.GetEventRecord();
    // This is the shared current record of the hypo object, and the values stay in it after the
    // put. The test thus catches a stored record that is not replaced as well as leftovers that
    // slip into events without a location.
    current.x = 99.0f;
    current.type = 1;
    current.M = 6;
    ASSERT_EQ(engine.hypo.PutAEH(21, false), 1);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        auto r = MakeRecord(PickTimes({0.5, 0.5, 0.5}), static_cast<std::uint32_t>(30 + k));
        // Pick and quality differ from channel to channel, so swapped channels would show: channel
        // 2 has sample 802 and quality 4.5 + 2 = 6.5.
        for (int c = 0; c < 6; ++c)
            r->GetTrace(c)->SetPickP(800 + c, 4.5f + c);
        Save(*r, dir / Name(20 + static_cast<int>(k)), cases[k].notes);
    }
    NumberedRecordFolder folder(&engine.locator);
    ASSERT_EQ(folder.Open(dir / Name(20)), 1);
    ExperimentSheet sheet;
    // Only the three records with M = 6 are counted, though all five get an entry in the event
    // file.
    ASSERT_EQ(RebuildEventRecords(folder, sheet), 3);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        AEEventRecord e;
        ASSERT_EQ(engine.hypo.GetAEH(20 + static_cast<int>(k), &e), 1);
        SCOPED_TRACE(cases[k].notes);
        EXPECT_EQ(e.M, cases[k].M);
        // Only the low four bits of the type are compared; nothing is asked of the upper ones.
        EXPECT_EQ(e.type & 0x0F, cases[k].type);
        EXPECT_NEAR(e.CC, cases[k].CC, 1e-6);
        // The time is expected in all five entries, also in those with M = 0.
        EXPECT_EQ(e.year, 125);
        EXPECT_EQ(e.month, 6);
        EXPECT_EQ(e.second, 10);
        EXPECT_EQ(e.seconds, 1000);
        EXPECT_EQ(e.microseconds, 250000);
        if (cases[k].M > 5) {
            EXPECT_NEAR(e.arrival[2], 802 * kDt, 1e-6);
            EXPECT_NEAR(e.quality[2], 6.5f, 1e-6);
            EXPECT_EQ(e.order[5], 5);
            EXPECT_NE(e.magnitude, 0.0f);
        } else {
            EXPECT_EQ(e.x, 0.0f); // never another event's fields
        }
    }
    AEEventRecord first;
    ASSERT_EQ(engine.hypo.GetAEH(20, &first), 1);
    EXPECT_FLOAT_EQ(first.t0, 1.5f);
    EXPECT_FLOAT_EQ(first.y, 2.0f);
    AEEventRecord second;
    ASSERT_EQ(engine.hypo.GetAEH(21, &second), 1);
    EXPECT_FLOAT_EQ(second.x, 0.1f);
    EXPECT_FLOAT_EQ(second.dX, 0.01f);

    // And back into the notes of every record, saved in place.
    NumberedRecordFolder again(&engine.locator);
    ASSERT_EQ(again.Open(dir / Name(20)), 1);
    EXPECT_EQ(ApplyEventRecordsToAll(again), 0);
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(dir / Name(20), 1, 0, 0), 1);
    // One sample of tolerance, because the pick went from a sample index to a stored time and
    // back.
    EXPECT_NEAR(back.GetTrace(3)->GetPickTimeP(), 803 * kDt, kDt);
    EXPECT_NE(HeaderText(back.GetFileHeader()->COMMENTS).find("M=6"), std::string::npos);
}

TEST(ExperimentRecords, TemplatesAreMarkedNearTheCentreOnly) {
    TempFolder dir;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped(prompter);
    // A position of 2.9 from the centre along one axis is still marked, 3.0 no longer is.
    // Unlocated notes give no position to judge by.
    struct Case {
        const char* notes;
        bool marked;
    } cases[] = {{"Located: M=6, t0=1.0, x=1.0000, y=-2.9000, z=0.5000, iter=0", true},
                 {"Located: M=6, t0=1.0, x=3.0000, y=0.0000, z=0.0000, iter=0", false},
                 {"Unlocated: M=0 (5)", false},
                 {"Located: M=6, t0=1.0, x=0.0000, y=0.0000, z=-2.0000, iter=1", true}};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        auto r = MakeRecord(PickTimes({0, 0, 0}), static_cast<std::uint32_t>(40 + k));
        Save(*r, dir / Name(static_cast<int>(k) + 1), cases[k].notes);
    }
    // A template of record 4 is there already: it is kept, and the failure said.
    WriteText(dir / ("T_" + Name(4)), "older template\n");
    NumberedRecordFolder folder;
    ASSERT_EQ(folder.Open(dir / Name(1)), 1);
    ExperimentSheet sheet;
    // The 3 is not the number of marked records, which are only 1 and 4.
    EXPECT_EQ(MarkTemplate(folder, sheet), 3);
    EXPECT_EQ(sheet.count, 3);
    EXPECT_EQ(sheet.eventNumber, 4);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::string own = dir / Name(static_cast<int>(k) + 1);
        const std::string copy = dir / ("T_" + Name(static_cast<int>(k) + 1));
        SCOPED_TRACE(cases[k].notes);
        // Marking keeps the record under its own name with new notes and adds a file with the
        // prefix T_. Record 4 carries the new notes although its T_ file could not be made, so a
        // failed rename does not undo the marking.
        ASSERT_TRUE(std::filesystem::exists(own));
        if (cases[k].marked)
            EXPECT_EQ(CommentsOf(own).rfind("Template: M=6, t0=0.0, x=", 0), 0u) << CommentsOf(own);
        else
            EXPECT_EQ(CommentsOf(own), cases[k].notes);
        EXPECT_EQ(std::filesystem::exists(copy), cases[k].marked || k == 3);
    }
    EXPECT_EQ(CommentsOf(dir / ("T_" + Name(1))).rfind("Template: M=6, t0=0.0, x=1.0000, y=-2.9000", 0), 0u);
    EXPECT_EQ(kelmu_test::ReadText(dir / ("T_" + Name(4))), "older template\n");
    ASSERT_EQ(prompter.Texts().size(), 1u);
    EXPECT_EQ(prompter.Texts()[0].rfind("Failure to rename " + dir / Name(4), 0), 0u) << prompter.Texts()[0];

    // A record without traces ends every operation at once.
    QZ_WaveDataSeg2 empty;
    RepeatedRecord none(empty, 3);
    EXPECT_EQ(MarkTemplate(none, sheet), 1);
    EXPECT_EQ(RebuildEventRecords(none, sheet), 1);
    EXPECT_EQ(ApplyEventRecordsToAll(none), 1);
    EXPECT_EQ(RelocateEvent(none, Settings(), sheet), 1);
}

TEST(ExperimentRecords, LocatedInTheSecondPass) {
    // A burst long before the event on channel 4 takes the first pick there, and the event lands far
    // outside the medium; the second window, around the other picks, leaves the burst out.
    TempFolder dir;
    const Event e{0.5, 0.0, -1.0};
    auto r = MakeRecord(PickTimes(e), 77);
    // The burst starts at sample 100, swings with a period of 25 samples and decays by a factor e
    // every 30. At sample 399 its envelope is about 300 * exp(-10), or 0.014, so stopping there
    // adds no step that could be picked as another onset.
    for (int k = 100; k < 400; ++k)
        r->GetTrace(4)->GetSamples()[k] +=
            static_cast<float>(300.0 * std::exp(-(k - 100) / 30.0) * std::sin(2 * M_PI * (k - 100) / 25.0));
    Save(*r, dir / Name(1));
    // Opened without a locator: relocation must also work when there is no event file.
    NumberedRecordFolder folder;
    ASSERT_EQ(folder.Open(dir / Name(1)), 1);
    ExperimentSettings s = Settings();
    ExperimentSheet sheet;
    ASSERT_EQ(RelocateEvent(folder, s, sheet), 1);
    const std::string notes = HeaderText(folder.GetRecord()->GetFileHeader()->COMMENTS);
    EXPECT_EQ(notes.rfind("Located: M=6", 0), 0u) << notes;
    // The notes tell which pass gave the place: iter=0 for the first, as in the folder test, and
    // iter=1 for the second window.
    EXPECT_NE(notes.find(", iter=1"), std::string::npos) << notes;
    EXPECT_NEAR(sheet.z, e.z, 0.1);
}

TEST(ExperimentRecords, FilteredPicksSaveTheRecordAsItWas) {
    TempFolder dir;
    auto r = MakeRecord(PickTimes({0.5, 0.5, 0.5}), 5);
    Save(*r, dir / Name(2));
    NumberedRecordFolder folder;
    ASSERT_EQ(folder.Open(dir / Name(2)), 1);
    ExperimentSettings s = Settings();
    s.filter = true;
    s.save = true;
    s.lowCorner = 0.5f; // MHz on a microsecond axis
    s.highCorner = 10.0f;
    ExperimentSheet sheet;
    RelocateEvent(folder, s, sheet);
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(dir / Name(2), 1, 0, 0), 1);
    // The filter may change only what the picker sees. These samples, from the start, the middle
    // and late in the trace, must come back from the file unfiltered.
    for (int k : {0, 500, 1500})
        EXPECT_FLOAT_EQ(back.GetTrace(3)->GetSamples()[k], r->GetTrace(3)->GetSamples()[k]) << k;
    // Without its first letter the text fits both Located and Unlocated: the test asks only that
    // new notes were saved, not that the filtered picks led to a place.
    EXPECT_NE(HeaderText(back.GetFileHeader()->COMMENTS).find("ocated: M="), std::string::npos);
}

TEST(ExperimentRecords, ThreeGoodPicksStayUnlocated) {
    TempFolder dir;
    std::vector<double> onsets = PickTimes({0.5, 0.5, 0.5});
    // Channels 1, 3 and 5 stay silent. The 3 in the expected notes counts the picks that are left.
    onsets[1] = onsets[3] = onsets[5] = -1;
    auto r = MakeRecord(onsets, 11);
    Save(*r, dir / Name(1));
    NumberedRecordFolder folder;
    ASSERT_EQ(folder.Open(dir / Name(1)), 1);
    ExperimentSheet sheet;
    EXPECT_EQ(RelocateEvent(folder, Settings(), sheet), 0);
    EXPECT_EQ(HeaderText(folder.GetRecord()->GetFileHeader()->COMMENTS), "Unlocated: M=0 (3)");
    EXPECT_EQ(sheet.count, 0);
    // Good picks reach the sheet even when no place is found.
    EXPECT_NEAR(sheet.tp[2], onsets[2], 0.03);
}
