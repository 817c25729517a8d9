/*
 * Runs folder-wide jobs on SEG-2, miniSEED and SAC files that each test writes into its own
 * temporary folder, then reads the results back from disk. Sample values encode shot and channel,
 * so a trace that lands in the wrong place shows up as a wrong number. Progress texts are
 * collected through a hook and compared with the expected messages. The tests also pin which
 * inputs are passed over: incomplete groups, unreadable files, foreign extensions and target names
 * already taken.
 */
#include "acquisition/folder_jobs.h"
#include "acquisition/recorder_jobs.h"

#include "core/paths.h"
#include "core/text.h"
#include "formats/registry.h"
#include "formats/sac_set.h"
#include "formats/seg2.h"
#include "support/support.h"
#include "wave/sac_header.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// Records save through the writers of the registry.
const bool kWritersLinked = ChooseWriter("x.sg2").write != nullptr;

// A SEG-2 file of `traces` traces of n samples; sample i of trace t is id * 100 + t + i / 1000, so
// every sample tells which file and channel it came from.
void WriteShot(const std::string& path, int id, int traces, int n = 4, int code = 1, double dt = 0.5,
               std::uint32_t seconds = 1000) {
    QZ_WaveDataSeg2 r;
    ASSERT_TRUE(r.CreateTraces(traces, n));
    SetHeaderText(r.GetFileHeader()->ACQUISITION_DATE, "2024/05/01");
    SetHeaderText(r.GetFileHeader()->ACQUISITION_TIME, Format("10:00:%02d", id % 60));
    // The file time is 1000 + id seconds and 250000 microseconds by default, so shot 40 carries
    // 1040.25 s, which the shot group test finds again in a trace header.
    r.SetFileTime(seconds + static_cast<std::uint32_t>(id), 250000);
    for (int t = 0; t < traces; ++t) {
        r.GetTraceHeader(t).SAMPLE_INTERVAL = dt;
        r.GetTraceHeader(t).DESCALING_FACTOR = 1.0;
        // With code 1 a trace is constant: id 2, trace 0 holds 200 four times. With another code
        // it climbs by 1000 a sample: id 1, trace 1 holds 101, 1101, 2101, 3101.
        for (int i = 0; i < n; ++i)
            r.GetTraceSamples(t)[i] = static_cast<float>(id * 100 + t + (code == 1 ? 0 : i * 1000));
    }
    // A failed ASSERT leaves this helper and not the calling test, which then goes on without the
    // file.
    ASSERT_EQ(SaveSeg2(r, path, 0, 0, code), 1);
}

// The record comes back even when the read fails, since EXPECT records the failure and carries on.
// A caller that keeps a reference into it must also keep the pointer.
std::unique_ptr<QZ_WaveDataSeg2> ReadBack(const std::string& path) {
    auto r = std::make_unique<QZ_WaveDataSeg2>();
    EXPECT_EQ(r->Read(path, 1, 0, 0), 1) << path;
    return r;
}

// The braces pick the iterator-range constructor, because pointers do not convert to float. The
// result is a copy, so it may come from a temporary record that dies at the end of the statement.
std::vector<float> Samples(const QZ_WaveData& r, int t) {
    return {r.GetTraceSamples(t), r.GetTraceSamples(t) + r.GetTraceSampleCount(t)};
}

// The hook captures the address of this object, so a copied Recorder would still append to the
// texts of the first one. The second hook is left empty.
struct Recorder {
    std::vector<std::string> texts;
    FolderJobHooks hooks{[this](const std::string& s) { texts.push_back(s); }, {}};
};

} // namespace

// The shift is divided by the 0.5 interval and cut toward zero: 1.4 / 0.5 = 2.8 gives 2 places and
// -2.8 gives -2, where rounding would give 3. Places left free are filled with zeros, and 9.0 /
// 0.5 = 18 places empties a trace of 5.
TEST(FolderJobs, DelayShiftMovesSampleZeroToK) {
    struct Case {
        double shift;
        std::vector<float> expected;
    } cases[] = {
        {1.4, {0, 0, 1, 2, 3}},  // 2 places later: sample 0 lands on sample 2
        {-1.4, {3, 4, 5, 0, 0}}, // 2 places earlier
        {0.3, {1, 2, 3, 4, 5}},  // less than one interval
        {9.0, {0, 0, 0, 0, 0}},  // beyond the trace
    };
    for (const Case& c : cases) {
        QZ_WaveDataSeg2 r;
        ASSERT_TRUE(r.CreateTraces(1, 5));
        r.GetTraceHeader(0).SAMPLE_INTERVAL = 0.5;
        for (int i = 0; i < 5; ++i)
            r.GetTraceSamples(0)[i] = static_cast<float>(i + 1);
        ShiftTraceSamples(r, c.shift);
        EXPECT_EQ(Samples(r, 0), c.expected) << c.shift;
    }
}

TEST(FolderJobs, DelayCorrectionRewritesEveryFileInItsOwnCode) {
    ASSERT_TRUE(kWritersLinked);
    TempFolder dir;
    WriteShot(dir / "a.sg2", 1, 2, 4, 2); // 32-bit samples beyond the 16-bit range
    WriteShot(dir / "b.sg2", 2, 1, 4, 1);
    WriteShot(dir / "x_not.txt", 3, 1);
    { std::ofstream(dir / "broken.sg2") << "no SEG-2"; }
    // Two files count: the text file is not taken up and the broken one cannot be read, yet
    // neither stops the run. A delay of 1.0 at interval 0.5 moves samples 2 places.
    EXPECT_EQ(DelayCorrectFolder(dir.Path(), 1.0), 2);
    // The named pointer keeps the record alive for the reference taken from it on the next line.
    auto aRead = ReadBack(dir / "a.sg2");
    QZ_WaveDataSeg2& a = *aRead;
    EXPECT_EQ(Samples(a, 1), (std::vector<float>{0, 0, 101, 1101}));
    EXPECT_EQ(a.GetTraceHeader(0).FORMAT, 2);
    EXPECT_EQ(Samples(*ReadBack(dir / "b.sg2"), 0), (std::vector<float>{0, 0, 200, 200}));
}

TEST(FolderJobs, ShotGroupsOfThePresetPattern) {
    TempFolder dir;
    TempFolder out;
    // Two groups of 12 shots (numbers 20 .. 43) of 17 channels, and one shot of the third group.
    for (int f = 20; f < 45; ++f)
        WriteShot(dir / Format("line%06d.sg2", f), f, 17);
    const ShootPattern p = ShootPatternPreset(false, 0);
    Recorder rec;
    // The first file name gives the prefix and the starting number 20. Numbers 20 to 31 and 32 to
    // 43 fill two groups, while 44 alone cannot fill a third.
    EXPECT_EQ(CombineSeg2Files(dir / "line000020.sg2", out.Path(), p.sources, p.receivers, rec.hooks), 2);
    // The messages carry the bare group number, although the saved files have the S2R_ prefix.
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"000000.sg2 saved!", "000001.sg2 saved!"}));
    EXPECT_FALSE(FileExists(out / "S2R_000002.sg2"));
    auto gRead = ReadBack(out / "S2R_000001.sg2");
    QZ_WaveDataSeg2& g = *gRead;
    // Nine sources times nine receivers give 81 traces, ordered source by source, so trace 9 is
    // the first receiver of the second source.
    ASSERT_EQ(g.GetTraceCount(), 81);
    EXPECT_EQ(g.GetFileHeader()->NUMBER_SOURCES, 9);
    EXPECT_EQ(g.GetFileHeader()->NUMBER_RECEIVERS, 9);
    // Second source of the list is shot 9 of the group (file 32 + 9 - 1 = 40), first receiver channel 9.
    EXPECT_EQ(HeaderText(g.GetTraceHeader(9).NOTE), "000040.sg2 (Trc: 8)");
    // List channel 9 counts from one and is trace 8 in the file, hence 4008 for shot 40.
    EXPECT_EQ(g.GetTraceSamples(9)[0], 40 * 100 + 8);
    EXPECT_EQ(HeaderText(g.GetTraceHeader(9).LINE_ID), "   1040.250000");
    // The reader makes a NOTE of its own: the stored one is looked for in the file.
    std::ifstream in(out / "S2R_000001.sg2", std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("2024/05/0110:00:32->10:00:36"), std::string::npos);
}

TEST(FolderJobs, ShotGroupsEndAtAReceiverTheFilesLack) {
    TempFolder dir;
    TempFolder out;
    for (int f = 0; f < 3; ++f)
        WriteShot(dir / Format("%06d.sg2", f), f, 2);
    EXPECT_EQ(CombineSeg2Files(dir / "000000.sg2", out.Path(), "1,0,-3", "1, 2", {}), 1);
    EXPECT_EQ(ReadBack(out / "S2R_000000.sg2")->GetTraceCount(), 2); // entries 0 and -3 are skips
    // Receiver 3 does not exist in files of two channels, so no group is completed and nothing is
    // counted.
    EXPECT_EQ(CombineSeg2Files(dir / "000000.sg2", out.Path(), "1", "3", {}), 0);
    EXPECT_EQ(CombineSeg2Files(dir / "0.sg2", out.Path(), "1", "1", {}), 0); // name shorter than its pattern
}

TEST(FolderJobs, ReceiverGather) {
    TempFolder dir;
    TempFolder out;
    for (int f = 1; f <= 7; ++f)
        WriteShot(dir / Format("vm%06d.sg2", f), f, 3);
    Recorder rec;
    // The gather starts at shot 1, takes channel 2 counted from zero, and steps by 3 shots. The
    // start shot and the channel go into the output name, vm_01_02.
    const std::string path = CollectReceiverTraces(dir / "vm000001.sg2", out.Path(), 1, 2, 3, rec.hooks);
    EXPECT_EQ(path, out / "vm_01_02.sg2");
    auto gRead = ReadBack(path);
    QZ_WaveDataSeg2& g = *gRead;
    ASSERT_EQ(g.GetTraceCount(), 3); // shots 1, 4, 7
    EXPECT_EQ(g.GetTraceSamples(2)[0], 702);
    EXPECT_EQ(HeaderText(g.GetTraceHeader(1).NOTE), "000004.sg2 (Trc: 2)");
    // The message names number 10, the step after shot 7 at which no file was found, and not the
    // output file.
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"000010.sg2 saved!"}));
    // Files of three traces have channels 0 to 2, so channel 3 yields an empty path instead of a
    // file name.
    EXPECT_EQ(CollectReceiverTraces(dir / "vm000001.sg2", out.Path(), 1, 3, 3, {}), "");
}

TEST(FolderJobs, PulseRecordsAreMarked) {
    TempFolder dir;
    // Channel 0 peaks at 50 in records 1 and 3; record 2 is quiet; record 3's name is taken.
    const float peaks[3][3] = {{50, 1, 1}, {5, 1, 1}, {50, 1, 1}};
    for (int k = 0; k < 3; ++k) {
        QZ_WaveDataSeg2 r;
        ASSERT_TRUE(r.CreateTraces(3, 4));
        for (int t = 0; t < 3; ++t) {
            r.GetTraceHeader(t).SAMPLE_INTERVAL = 1;
            r.GetTraceHeader(t).DESCALING_FACTOR = 1;
            r.GetTraceSamples(t)[2] = peaks[k][t];
        }
        ASSERT_TRUE(SaveSeg2(r, dir / Format("%06d.sg2", k + 1), 0, 0, 1));
    }
    { std::ofstream(dir / "P_000003.sg2") << "taken"; }
    QZ_WaveDataSeg2 record;
    ASSERT_EQ(record.Read(dir / "000001.sg2", 1, 0, 0), 1);
    record.SetPathName(dir / "000001.sg2");
    Recorder rec;
    // The callback loads the next file into the same record and returns null once there is none,
    // which ends the run. With the threshold at 10 the peaks of 50 qualify and the peak of 5 does
    // not. Record 3 qualifies too but is not counted, because its new name exists already.
    EXPECT_EQ(MarkPulseRecords(
                  &record, [&]() -> QZ_WaveData* { return record.OpenNextEvent(1, 0) >= 0 ? &record : nullptr; }, 0,
                  10.0f, rec.hooks), 1);
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"P_000001.sg2"}));
    EXPECT_TRUE(FileExists(dir / "P_000001.sg2"));
    EXPECT_TRUE(FileExists(dir / "000002.sg2"));
    EXPECT_TRUE(FileExists(dir / "000003.sg2"));
}

TEST(FolderJobs, MiniSeedFilesOfTheFolderBecomeSac) {
    TempFolder dir;
    const std::string source = std::string(KELMU_TEST_DATA) + "/mseed/float32_Float32_littleEndian.mseed";
    for (const char* name : {"A.MSEED", "b.miniseed", "c.seed", "d.txt"})
        std::filesystem::copy_file(source, dir / name);
    // The four files have the same content, so the extension decides: MSEED in capitals and
    // miniseed are converted, seed and txt are passed over.
    EXPECT_EQ(ConvertMiniSeedFolder(dir.Path()), 2);
    EXPECT_TRUE(FileExists(dir / "A.sac"));
    EXPECT_TRUE(FileExists(dir / "b.sac"));
    EXPECT_FALSE(FileExists(dir / "c.sac"));
    EXPECT_FALSE(FileExists(dir / "d.sac"));
}

TEST(FolderJobs, SacSetCorrectionScalesTheFirstTripletAndTurnsTheOthers) {
    TempFolder in;
    TempFolder out;
    QZ_WaveDataSeg2 r;
    ASSERT_TRUE(r.CreateTraces(15, 16)); // a set entry needs 10 samples at least
    for (int t = 0; t < 15; ++t) {
        r.GetTraceHeader(t).SAMPLE_INTERVAL = 0.01;
        r.GetTraceHeader(t).DESCALING_FACTOR = 1;
        for (int i = 0; i < 16; ++i)
            r.GetTraceSamples(t)[i] = static_cast<float>(t % 3 + 1); // x 1, y 2, z 3
    }
    r.MakeSacHeaders();
    // The SAC station name is a fixed field of 8 characters padded with blanks. Copying exactly 8
    // bytes keeps a terminating zero out of the field behind it.
    for (int t = 0; t < 15; ++t)
        std::memcpy(r.GetTrace(t)->GetSacHeader()->kstnm, "HAL     ", 8);
    ASSERT_EQ(WriteSacEventFolder(in / "ev.sacs", &r, 0, 0, -1, true, false), 0);
    EXPECT_EQ(CorrectSacSetFolder(in.Path(), out.Path()), 1);
    QZ_WaveDataSAC_Ex c;
    ASSERT_EQ(c.Read(out / "ev.sacs", 1, 0, 0), 1);
    ASSERT_EQ(c.GetTraceCount(), 15);
    // Each component has its own gain relative to 0.596046, so x, y, z of 1, 2, 3 become about
    // 1.0066, 1.7985 and 2.9796.
    const double g[3] = {0.6 / 0.596046, 0.536 / 0.596046, 0.592 / 0.596046};
    const double x = 1 * g[0], y = 2 * g[1], z = 3 * g[2];
    // Stored samples must be multiplied by the descaling factor before they compare with physical
    // values. The traces are constant, so sample 1 stands for the whole trace.
    auto sample = [&](int t) { return c.GetTraceSamples(t)[1] * c.GetTraceHeader(t).DESCALING_FACTOR; };
    EXPECT_NEAR(sample(0), x, 1e-4);
    EXPECT_NEAR(sample(2), z, 1e-4);
    // Traces 12 to 14 are the fifth triplet. The three combinations are perpendicular and of unit
    // length, so they turn the vector without changing its size; here they give about -1.129,
    // -0.835 and 3.340.
    EXPECT_NEAR(sample(12), (2 * x - y - z) / std::sqrt(6.0), 1e-4);
    EXPECT_NEAR(sample(13), (y - z) / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(sample(14), (x + y + z) / std::sqrt(3.0), 1e-4);
    // Trace 4 is the middle component of the second triplet, so the header marks are checked on a
    // turned trace.
    EXPECT_FLOAT_EQ(c.GetTrace(4)->GetSacHeader()->unused1, 58.0f);
    EXPECT_EQ(std::string(c.GetTrace(4)->GetSacHeader()->kinst, 3), "XYZ");
}
