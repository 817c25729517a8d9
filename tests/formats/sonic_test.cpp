// Sonic logs: both header forms, the depth walk and the pairs it takes, and the requests that must be
// refused (a zero depth step, a sample count the file cannot hold) without writing anything.

#include "formats/sonic.h"

#include "formats/seg2.h"
#include "formats/text_wave.h"
#include "support/sonic_fixtures.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>

using kelmu_test::HedHeader;
using kelmu_test::OrgLog;
using kelmu_test::TempFolder;
using kelmu_test::Wfm;

TEST(Sonic, OrgHeaderShowsItsPairsByMode) {
    TempFolder folder;
    for (int mode : {3, 1}) {
        // The mode sets how many pairs a level holds: four for 3 and two for 1. "T1-->R2" is
        // second in both, so one check serves the two modes.
        kelmu_test::WriteBytes(folder / "a.org", OrgLog(mode, 8, 1));
        SonicLogHeader h;
        ASSERT_EQ(ReadOrgFile(folder / "a.org", h), 1);
        EXPECT_EQ(h.pairNames.size(), mode == 3 ? 4u : 2u);
        EXPECT_EQ(h.pairNames[1], "T1-->R2");
        EXPECT_EQ(h.samples, 8);
        EXPECT_DOUBLE_EQ(h.depthStep, 0.5);
        EXPECT_EQ(h.intervalUs, 5);
        EXPECT_EQ(h.delayUs, 15);
        EXPECT_EQ(h.date, "21/03/04");
        EXPECT_EQ(h.hole, "H07");
        EXPECT_NE(h.text.find("Hole:\tH07\r\n"), std::string::npos) << h.text;
    }
    kelmu_test::WriteText(folder / "b.org", std::string(600, 'x'));
    SonicLogHeader h;
    // The odd value shows that a refused file leaves the caller's header as it was.
    h.samples = 77;
    EXPECT_EQ(ReadOrgFile(folder / "b.org", h), 0);
    EXPECT_EQ(h.samples, 77);
}

TEST(Sonic, TheDepthWalkTakesEverySkippedLevel) {
    TempFolder folder;
    const std::string path = folder / "run.ORG";
    kelmu_test::WriteBytes(path, OrgLog(3, 8, 20));
    SonicLogHeader h;
    ASSERT_EQ(ReadOrgFile(path, h), 1);
    SonicExtraction e = ExtractionFromHeader(h);
    // Every second level is taken, so the walk moves 1 m at a time through levels 0.5 m apart: 10
    // of the 20 levels, with three chosen pairs each, give 30 traces.
    e.skip = 2;
    // There are always six flags here, though mode 3 has only four pairs; the last two stay off.
    e.pairs = {true, false, true, true, false, false};
    EXPECT_EQ(CountSonicTraces(h, e), 30);
    QZ_WaveData r;
    ASSERT_EQ(ExtractOrg(path, h, e, r), 1);
    ASSERT_EQ(r.GetTraceCount(), 30);
    // levels 0, 2, ..., 18 at 100 .. 109 m; pairs 1, 3, 4
    EXPECT_EQ(r.GetTraceHeader(29).RECEIVER_LOCATION[2], 109.0);
    // The fixture's raw value is level x 1000 + pair x 100 + sample, with pairs counted from 0.
    // The last trace is level 18, pair index 3.
    EXPECT_FLOAT_EQ(r.GetTraceSamples(29)[3], (18000 + 300 + 3) * 0.1f);
    // Traces run through the pairs of one level before the next level: trace 1 is still level 0,
    // at the second chosen pair, index 2.
    EXPECT_FLOAT_EQ(r.GetTraceSamples(1)[0], 200 * 0.1f);
    EXPECT_EQ(r.GetTraceHeader(29).CHANNEL_NUMBER, 30);
    EXPECT_EQ(r.GetTraceHeader(0).SAMPLE_INTERVAL, 5.0);
    EXPECT_EQ(r.GetTraceHeader(0).DELAY, 15.0);
    EXPECT_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, 0.001);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->TIMEUNITS), "Time (usec)");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->idCode), "H07");
}

TEST(Sonic, HedDataComesFromTheWfmBesideIt) {
    TempFolder folder;
    // End above start: the walk starts at the smaller depth, levels count from the header's start.
    kelmu_test::WriteBytes(folder / "log.a.hed", HedHeader(3000, 10, 1050, 1000));
    kelmu_test::WriteBytes(folder / "log.a.WFM", Wfm(3000, 6, 1050, -10));
    // Only the last extension is exchanged, so the dot inside "log.a" survives, and the upper-case
    // name on disk is the one returned.
    EXPECT_EQ(SonicWaveformPath(folder / "log.a.hed"), folder / "log.a.WFM");
    SonicLogHeader h;
    ASSERT_EQ(ReadHedFile(folder / "log.a.hed", h), 1);
    EXPECT_EQ(h.pairNames.size(), 6u);
    EXPECT_EQ(h.pairNames[3], "T2-->R1");
    EXPECT_NE(h.text.find("S.Depth:\t  10.50M\r\n"), std::string::npos) << h.text;
    // The header's depths are hundredths of a metre, so 1050 is 10.50 m. The extraction starts
    // from the smaller of the two, 10.00 m.
    SonicExtraction e = ExtractionFromHeader(h);
    EXPECT_DOUBLE_EQ(e.startDepth, 10.0);
    e.pairs = {false, true, false, false, false, false};
    QZ_WaveData r;
    // 3000 samples: more than the 2048 of a fixed buffer.
    ASSERT_EQ(ExtractHed(folder / "log.a.hed", h, e, r), 1);
    // The file holds six levels, from 10.50 down to 10.00 m. The walk takes 10.0 to 10.4 and stops
    // before 10.5, so five traces come out.
    ASSERT_EQ(r.GetTraceCount(), 5);
    EXPECT_EQ(r.GetTraceSampleCount(0), 3000);
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).RECEIVER_LOCATION[2], 10.0); // level 5 of the file
    // The 5000 marks level 5, which shows that the smallest depth was found at the end of the file
    // and not at its start.
    EXPECT_FLOAT_EQ(r.GetTraceSamples(0)[2999], (5000 + 2999) * 0.1f);
    EXPECT_EQ(r.GetTraceHeader(0).CHANNEL_NUMBER, 21);
}

// Saved as SEG-2 or as the TXT-TAB table by the name, and read back by the readers of those files.
TEST(Sonic, SavedLogsReadBack) {
    TempFolder folder;
    const std::string source = folder / "run.org";
    kelmu_test::WriteBytes(source, OrgLog(1, 8, 4));
    SonicLogHeader h;
    ASSERT_EQ(ReadOrgFile(source, h), 1);
    SonicExtraction e = ExtractionFromHeader(h);
    e.pairs = {true, true, false, false, false, false};
    for (const char* name : {"out.sg2", "out.TXT"}) {
        SCOPED_TRACE(name);
        const std::string path = folder / name;
        ASSERT_EQ(SaveSonicLog(source, h, e, path), 1);
        QZ_WaveDataSeg2 seg2;
        QZ_WaveDataTxt text;
        // The fifth character of the name tells the two apart, 's' against 'T'. The cast gives
        // both branches the base type, so the reference binds to the object itself and Read runs
        // as the chosen reader's own.
        QZ_WaveData& back = name[4] == 's' ? static_cast<QZ_WaveData&>(seg2) : text;
        ASSERT_EQ(back.Read(path, 1, 0, 0), 1);
        ASSERT_EQ(back.GetTraceCount(), 8); // four levels of two pairs
        EXPECT_EQ(back.GetTraceSampleCount(7), 8);
        // Level 3, pair 2, sample 5: (3000 + 100 + 5) x 0.1.
        EXPECT_FLOAT_EQ(back.GetTraceSamples(7)[5], 310.5f);
        EXPECT_FLOAT_EQ(back.GetTraceSamples(0)[0], 0.0f);
        if (&back == &seg2) {
            // Level 3 lies at 100 + 3 x 0.5 m. The depth is compared for SEG-2 only.
            EXPECT_EQ(back.GetTraceHeader(7).RECEIVER_LOCATION[2], 101.5);
        }
    }
}

TEST(Sonic, RequestsThatCannotBeMetWriteNothing) {
    TempFolder folder;
    // The three logs differ in what is wrong: a depth step of 0, a header claiming 30000 samples
    // over data written with 100, and no waveform file at all.
    kelmu_test::WriteBytes(folder / "z.hed", HedHeader(100, 0, 0, 500));
    kelmu_test::WriteBytes(folder / "z.WFM", Wfm(100, 2, 0, 10));
    kelmu_test::WriteBytes(folder / "big.hed", HedHeader(30000, 10, 0, 20));
    kelmu_test::WriteBytes(folder / "big.WFM", Wfm(100, 2, 0, 10));
    kelmu_test::WriteBytes(folder / "nowfm.hed", HedHeader(100, 10, 0, 20));
    for (const char* name : {"z.hed", "big.hed", "nowfm.hed"}) {
        SCOPED_TRACE(name);
        SonicLogHeader h;
        // The header must read well in every case, so that the refusal below comes from the
        // extraction and not from the header.
        ASSERT_EQ(ReadHedFile(folder / name, h), 1);
        const SonicExtraction e = ExtractionFromHeader(h);
        QZ_WaveData r;
        EXPECT_EQ(ExtractHed(folder / name, h, e, r), 0);
        EXPECT_EQ(r.GetTraceCount(), 0);
        EXPECT_EQ(SaveSonicLog(folder / name, h, e, folder / "out.sg2"), 0);
        // All cases share this output name, so a file left by one of them would also be noticed in
        // the next.
        EXPECT_FALSE(std::filesystem::exists(folder / "out.sg2"));
    }
}

TEST(Sonic, CutAndDamageSweepOverAnOrgLog) {
    TempFolder folder;
    const std::vector<unsigned char> log = OrgLog(1, 8, 3);
    kelmu_test::WriteBytes(folder / "s.org", log);
    kelmu_test::SweepOptions options;
    options.flipBytes = 62;
    // A cut after the first level still gives that level's traces.
    options.mayReadFrom = 512 + 512 + 2 * 2 * 8;
    // The last 32 bytes of that limit are one level: two pairs of eight 2-byte samples.
    kelmu_test::CutAndDamageSweep(
        [](const std::string& path) {
            SonicLogHeader h;
            QZ_WaveData r;
            // When the header is refused, no extraction is tried and the record is never touched,
            // so it counts as unchanged.
            if (!ReadOrgFile(path, h))
                return kelmu_test::ReadOutcome{false, true, true};
            SonicExtraction e = ExtractionFromHeader(h);
            e.pairs = {true, true, false, false, false, false};
            const bool ok = ExtractOrg(path, h, e, r) == 1;
            // The record starts empty, so having no traces stands for being unchanged. A success
            // must give an even count, since both pairs of a level are taken together.
            return kelmu_test::ReadOutcome{ok, r.GetTraceCount() == 0, !ok || r.GetTraceCount() % 2 == 0};
        },
        folder / "s.org", options);
}
