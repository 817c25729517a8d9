/*
 * Checks the helpers behind the experiment sheet: deriving the folders of a run, splitting a range
 * of files into batches and starting a program for each, shifting and preparing traces, stepping
 * to well-picked records and relocating a stored event file. Pure functions run through tables of
 * cases, while folder operations work on synthetic numbered records and are judged by the files
 * read back or the record reached. Program starts are recorded instead of carried out, and prompts
 * are collected so that a test can ask for none.
 */
#include "acquisition/experiment_sheet.h"

#include "acquisition/experiment_records.h"
#include "ae/ae_hypo.h"
#include "core/text.h"
#include "formats/format_parts.h"
#include "formats/registry.h"
#include "formats/seg2.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "support/experiment_fixtures.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kelmu_test;

namespace {

std::string Name(int n) {
    return Format("%06d.sg2", n);
}

void Save(QZ_WaveData& r, const std::string& path, const std::string& comments = "") {
    SetHeaderText(r.GetFileHeader()->COMMENTS, comments);
    ASSERT_EQ(SaveSeg2(r, path, 0, 0, 4), 1);
}

// The pointer is never null. A failed read is reported, but the record is returned all the same,
// so callers check the trace count before using traces.
std::unique_ptr<QZ_WaveDataSeg2> ReadBack(const std::string& path) {
    auto r = std::make_unique<QZ_WaveDataSeg2>();
    EXPECT_EQ(r->Read(path, 1, 0, 0), 1) << path;
    return r;
}

} // namespace

TEST(ExperimentSheet, RunFoldersComeFromTheRecordsFolderAndItsParent) {
    // The folder of the record decides its role. T_set is taken as the template folder itself and
    // the waveforms are expected beside it in AE; other folders are the waveform folder, with
    // Template beside them. The output goes to ML under the common parent in each case.
    struct Case {
        const char* record;
        const char* templates;
        const char* waveforms;
        const char* output;
    } cases[] = {
        {"D:/exp1/T_set/000001.sg2", "D:/exp1/T_set/", "D:/exp1/AE/", "D:/exp1/ML/"},
        {"D:/exp1/AE/000001.sg2", "D:/exp1/Template/", "D:/exp1/AE/", "D:/exp1/ML/"},
        {"/data/run 2/events/000007.sg2", "/data/run 2/Template/", "/data/run 2/events/", "/data/run 2/ML/"},
    };
    for (const Case& c : cases) {
        const MatchLocateFolders f = DeriveMatchLocateFolders(c.record);
        EXPECT_EQ(f.templatePath, c.templates) << c.record;
        EXPECT_EQ(f.waveformPath, c.waveforms) << c.record;
        EXPECT_EQ(f.outputPath, c.output) << c.record;
    }
}

TEST(ExperimentSheet, BatchesStartTheSiblingProgramWithOneArgumentEach) {
    platform::RecordingStarter starter;
    platform::ScopedProgramStarter scoped(starter);
    int waits = 0;
    const int started = StartMatchBatches("/opt/kelmu/Brennamut_AE", "/tmp/a b;c_ML_CC_AE_pars.txt",
                                          MatchBatches(0, 499, 100), [&] { ++waits; });
    EXPECT_EQ(started, 5);
    EXPECT_EQ(waits, 4); // between starts, not after the last
    ASSERT_EQ(starter.Calls().size(), 5u);
    const char* ranges[] = {"00000;00099;", "00100;00199;", "00200;00299;", "00300;00399;", "00400;00499;"};
    for (int i = 0; i < 5; ++i) {
        const std::vector<std::string> argv = starter.Calls()[i].argv;
        // The list holds the program and one string: the file name, then the first and last number
        // padded to five digits, each closed by a semicolon.
        ASSERT_EQ(argv.size(), 2u);
        EXPECT_EQ(argv[0], "/opt/kelmu/Brennamut_AE");
        // Blanks and semicolons of the file name stay inside the one argument.
        EXPECT_EQ(argv[1], std::string("/tmp/a b;c_ML_CC_AE_pars.txt;") + ranges[i]);
    }
    // A failed start is passed over; the others still go.
    starter.SetResult(1);
    // The range 0 to 10 by 5 makes three batches, {0, 4}, {5, 9} and {10, 10}. All three starts
    // are tried and fail, so the result is 0 while the calls rise from 5 to 8. The empty callback
    // means that nothing is run between starts.
    EXPECT_EQ(StartMatchBatches("p", "f", MatchBatches(0, 10, 5), {}), 0);
    EXPECT_EQ(starter.Calls().size(), 8u);

    // The last file always lies in a batch, and no batch reaches past it.
    struct Case {
        // Both ends are inclusive: 0 to 500 by 100 needs a sixth batch for file 500 alone, and 10
        // to 25 by 10 shortens the second to {20, 25}. A batch size of 0 or a first number past
        // the last gives no batches.
        int first, last, per;
        std::vector<std::pair<int, int>> batches;
    } cases[] = {{0, 500, 100, {{0, 99}, {100, 199}, {200, 299}, {300, 399}, {400, 499}, {500, 500}}},
                 {10, 25, 10, {{10, 19}, {20, 25}}},
                 {5, 5, 3, {{5, 5}}},
                 {0, 499, 0, {}},
                 {9, 3, 2, {}}};
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> got;
        for (const MatchBatch& b : MatchBatches(c.first, c.last, c.per))
            got.emplace_back(b.first, b.last);
        EXPECT_EQ(got, c.batches) << c.first << " " << c.last << " " << c.per;
    }
}

TEST(ExperimentSheet, ShiftsKeepEverySampleOfTheTrace) {
    struct Case {
        // A positive k moves samples later: with k = 2 sample 7 takes the old 5, the old 6 and 7
        // drop out, and the first two keep their values instead of becoming 0. The shift is done
        // in place, so each value must be read before it is overwritten. A shift as long as the
        // trace or longer changes nothing.
        int k;
        std::vector<float> after;
    } cases[] = {
        {2, {0, 1, 0, 1, 2, 3, 4, 5}},  // 0 and 1 unchanged, 2 takes sample 0
        {1, {0, 0, 1, 2, 3, 4, 5, 6}},
        {-3, {3, 4, 5, 6, 7, 0, 0, 0}}, // earlier: the end filled with 0
        {0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},  // no room: left alone
        {-8, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<float> x{0, 1, 2, 3, 4, 5, 6, 7};
        ShiftSamples(x.data(), 8, c.k);
        EXPECT_EQ(x, c.after) << c.k;
    }
}

TEST(ExperimentSheet, PreprocessingDropsTheSpareChannelsOnceAndShiftsByTheCorrections) {
    TempFolder dir;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped(prompter);
    ASSERT_NE(ChooseWriter("x.sg2").write, nullptr);
    const std::vector<double> onsets = CubePickTimes({0.5, 0.0, -0.5});
    auto eight = MakeCubeRecord(onsets, 3, 8);
    // Records 1 and 2 carry eight channels, record 3 only the six in use. Spare channels are what
    // marks a record as not yet prepared.
    Save(*eight, dir / Name(1));
    Save(*eight, dir / Name(2));
    auto six = MakeCubeRecord(onsets, 4, 6);
    Save(*six, dir / Name(3));
    // The expected values come from this copy of the samples as they were before preparation.
    const std::vector<float> trace1(eight->GetTrace(1)->GetSamples(), eight->GetTrace(1)->GetSamples() + kCubeSamples);

    NumberedRecordFolder folder;
    ASSERT_EQ(folder.Open(dir / Name(1)), 1);
    // Trace 1 later by 0.02 us (two samples), trace 4 earlier by one sample; 0.015 truncates to 1.
    const double corrections[6] = {0, 0.02, 0, 0.015, -0.01, 0};
    int shifts[6];
    CorrectionShifts(*folder.GetRecord(), corrections, shifts);
    EXPECT_EQ(std::vector<int>(shifts, shifts + 6), (std::vector<int>{0, 2, 0, 1, -1, 0}));
    std::vector<std::pair<int, int>> progress;
    // Record 3 is neither counted nor reported. As prepared records have lost their spare
    // channels, a second run would pass them over and not shift them twice.
    EXPECT_EQ(PreprocessRecords(folder, corrections, [&](int n, int e) { progress.emplace_back(n, e); }), 2);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
    EXPECT_EQ(folder.GetRecord()->GetEventNumber(), 3);

    auto first = ReadBack(dir / Name(1));
    ASSERT_EQ(first->GetTraceCount(), 6);
    // Preparation also takes off the baseline, the mean of the first 101 samples, 0 to 100.
    double mean = 0;
    for (int k = 0; k <= 100; ++k)
        mean += trace1[k];
    mean /= 101;
    const float* shifted = first->GetTrace(1)->GetSamples();
    // With a shift of 2, sample 2 holds the old sample 0 and sample 1000 the old 998. Sample 1
    // lies before the shifted part and keeps its own value, less the mean.
    EXPECT_NEAR(shifted[2], trace1[0] - mean, 1e-3);
    EXPECT_NEAR(shifted[1000], trace1[998] - mean, 1e-3);
    EXPECT_NEAR(shifted[1], trace1[1] - mean, 1e-3);
    // The record that had no spare channels is not touched again.
    auto third = ReadBack(dir / Name(3));
    EXPECT_EQ(third->GetTraceCount(), 6);
    // Exact equality: not even the mean may have been taken off here.
    EXPECT_EQ(third->GetTrace(0)->GetSamples()[5], six->GetTrace(0)->GetSamples()[5]);
    EXPECT_TRUE(prompter.Texts().empty());
}

TEST(ExperimentSheet, StepsToTheNextRecordPickedBetterThanM) {
    TempFolder dir;
    const char* notes[] = {"Unlocated: M=0 (4)", "Located: M=6, t0=1.0, x=0.1, y=0.2, z=0.3, iter=0",
                           "Unlocated: M=0 (3)", "Unlocated: M=0 (6)"};
    for (int k = 0; k < 4; ++k) {
        auto r = MakeCubeRecord(CubePickTimes({0, 0, 0}), static_cast<std::uint32_t>(k + 1));
        Save(*r, dir / Name(k + 1), notes[k]);
    }
    EXPECT_EQ(NotePickCount(notes[0]), 4);
    EXPECT_EQ(NotePickCount(notes[1]), 6);
    EXPECT_EQ(NotePickCount("no keys"), 0);
    // The search begins after the current record, so record 1 is never reached, although its 4
    // picks exceed 3 and 2. The count must be greater than m: with m = 3 record 3 is passed over,
    // with m = 2 it is reached. When no record is left, the folder stays on the last one.
    struct Case {
        int m;
        std::vector<int> reached; // event numbers of each step that reached a record
        int last;
    } cases[] = {{5, {2, 4}, 4}, {3, {2, 4}, 4}, {2, {2, 3, 4}, 4}, {6, {}, 4}};
    for (const Case& c : cases) {
        NumberedRecordFolder folder;
        ASSERT_EQ(folder.Open(dir / Name(1)), 1);
        std::vector<int> reached;
        while (StepToPickedRecord(folder, c.m))
            reached.push_back(folder.GetRecord()->GetEventNumber());
        EXPECT_EQ(reached, c.reached) << c.m;
        EXPECT_EQ(folder.GetRecord()->GetEventNumber(), c.last);
    }
}

TEST(ExperimentSheet, RelocationCountsTheLocatedEventsOfTheFile) {
    TempFolder dir;
    CAEHypo hypo;
    ASSERT_EQ(hypo.ReadPad(WriteText(dir / "exp.pad", CubePadText()), false), 1);
    const int ms[] = {6, 0, 6, 3, 6};
    for (int i = 0; i < 5; ++i) {
        // One shared record is filled again for each event. Resetting it first keeps fields of the
        // previous event from being stored with the next.
        AEEventRecord& e = *hypo.GetEventRecord();
        e = AEEventRecord{};
        e.M = static_cast<std::int8_t>(ms[i]);
        const std::vector<double> tp = CubePickTimes({0.2 * i, 0, 0});
        // All five events get six full arrivals, also those with M = 0 and 3, so only M can be
        // what keeps them out of the count.
        for (int c = 0; c < 6; ++c) {
            e.arrival[c] = static_cast<float>(tp[c]);
            e.quality[c] = 10;
            e.order[c] = static_cast<std::int8_t>(c);
        }
        ASSERT_EQ(hypo.PutAEH(i, true), 1);
    }
    ASSERT_EQ(hypo.GetEventCount(), 5);
    // Three of the five entries have M = 6.
    EXPECT_EQ(RelocateEventFile(hypo), 3);
}
