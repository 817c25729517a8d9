/*
 * Checks the correlation of event records around their P picks, first for single pairs and then
 * for a folder of files. Synthetic records with known wavelets and delays show which shifts are
 * tried and which pairs count as zero. For a folder, the code under test writes a text table of
 * pairs and a binary matrix derived from it. The tests read both back and compare them cell by
 * cell.
 */
#include "ae/template_pairs.h"

#include "formats/seg2.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using kelmu_test::ReadText;
using kelmu_test::RunProgram;
using kelmu_test::TempFolder;
using kelmu_test::WriteText;

namespace {

// Exactly representable in binary, so the times in Params() turn into whole sample counts without
// rounding.
constexpr float kDt = 0.125f;
constexpr int kSamples = 400;

// Nothing before the onset, then a sine that decays by a factor e every 30 samples. The shape sets
// its frequency (0.3, 0.6 or 0.9 radians per sample) and the component shifts its phase, so
// different shapes correlate poorly.
float Wavelet(int shape, int c, int k) {
    if (k < 0)
        return 0.0f;
    return static_cast<float>(std::exp(-k / 30.0) * std::sin(0.3 * (1 + shape) * k + 0.7 * c));
}

// Six (or count) traces, P picks at sample pick + c, the wavelet delayed by delay samples after it.
std::unique_ptr<QZ_WaveDataSeg2> MakeRecord(int shape, int delay = 0, int count = 6, int pick = 100) {
    auto r = std::make_unique<QZ_WaveDataSeg2>();
    EXPECT_EQ(r->CreateTraces(count, kSamples), 1);
    for (int c = 0; c < count; ++c) {
        QZ_WaveTrace& t = *r->GetTrace(c);
        t.SetSampleInterval(kDt);
        // Picks step by one sample per trace, so a result is right only if each window follows its
        // own trace's pick.
        t.SetPickP(pick + c, 10.0f);
        // With pick 100, component 2 and delay 3, the pick is at 102 and the wavelet starts at
        // 105. The added ripple of 0 to 0.004 keeps the stretch before the onset from being
        // constant.
        for (int k = 0; k < kSamples; ++k)
            t.GetSamples()[k] = Wavelet(shape, c, k - (pick + c) - delay) + 0.001f * ((k * 7 + c) % 5);
        t.UpdateRange(false);
    }
    return r;
}

MatchLocateParams Params() {
    // In samples, the window reaches 8 before the pick and 32 after it. The edge cases below
    // depend on these lengths.
    MatchLocateParams p;
    p.timeShift = 0.5f; // S = 4 samples
    p.timeBeforeP = 1.0f;
    p.timeAfterP = 4.0f;
    p.lowerCorner = 1.0f; // no band-pass
    p.upperCorner = 1.0f;
    return p;
}

std::string PairLine(const QZ_WaveData& a, const QZ_WaveData& b, float* mean = nullptr) {
    const std::string path = kelmu_test::TempPath("pair.txt");
    std::FILE* f = std::fopen(path.c_str(), "w");
    const float m = CorrelateRecords(a, b, Params(), f);
    // Closing flushes the buffered line, which must happen before the file is read back.
    std::fclose(f);
    if (mean)
        *mean = m;
    return ReadText(path);
}

} // namespace

TEST(TemplatePairs, ShiftsTriedRunFromMinusSToSMinusOne) {
    const auto a = MakeRecord(0);
    // The shift is printed in samples, and positive means that the second record is later: a delay
    // of 3 gives 3.0000, not 0.375 s. With S = 4, -4 is still reached, while +4 leaves the best
    // attempt one sample off.
    struct Case {
        int delay;
        bool exact;
        const char* shift;
    } cases[] = {{0, true, "Tshift=0.0000"},
                 {3, true, "Tshift=3.0000"},
                 {-4, true, "Tshift=-4.0000"},
                 {4, false, nullptr}}; // +4 is not tried
    for (const Case& c : cases) {
        const auto b = MakeRecord(0, c.delay);
        float mean = 0;
        const std::string line = PairLine(*a, *b, &mean);
        if (c.exact) {
            EXPECT_NEAR(mean, 1.0f, 1e-4) << c.delay;
            EXPECT_NE(line.find(c.shift), std::string::npos) << line;
            EXPECT_NE(line.find("numSta=6"), std::string::npos) << line;
        } else {
            EXPECT_LT(mean, 0.999f) << c.delay;
        }
    }
}

TEST(TemplatePairs, PairsThatCannotBeCorrelatedCountAsZero) {
    const auto good = MakeRecord(0);
    struct Case {
        const char* what;
        std::unique_ptr<QZ_WaveDataSeg2> record;
    };
    // With 8 samples needed before the pick, a pick at 5 starts too early. With 32 after it, a
    // pick at 370 would need sample 402 of 400.
    std::vector<Case> cases;
    cases.push_back({"five traces", MakeRecord(0, 0, 5)});
    cases.push_back({"picks less than the time before P from the start", MakeRecord(0, 0, 6, 5)});
    cases.push_back({"windows past the end", MakeRecord(0, 0, 6, kSamples - 30)});
    cases.push_back({"no samples", std::make_unique<QZ_WaveDataSeg2>()});
    for (Case& c : cases) {
        // Each bad record is tried as first and as second argument, since either side must lead to
        // the zero line.
        for (int order = 0; order < 2; ++order) {
            // Starts at -1 so that a zero can only have come from the call.
            float mean = -1;
            const std::string line =
                order ? PairLine(*good, *c.record, &mean) : PairLine(*c.record, *good, &mean);
            EXPECT_EQ(mean, 0.0f) << c.what;
            EXPECT_EQ(line, "CC_mean=0.0000, CC_max=0.0000, CC_min=0.0000, numSta=0, Tshift=0.0000\n")
                << c.what;
        }
    }
    // A file that is no record.
    TempFolder dir;
    ASSERT_EQ(SaveSeg2(*good, dir / "a.sg2", 0, 0, 4), 1);
    WriteText(dir / "b.sg2", "not a record\n");
    EXPECT_EQ(CorrelatePair(dir / "a.sg2", dir / "b.sg2", Params(), nullptr), 0.0f);
    EXPECT_EQ(CorrelatePair(dir / "a.sg2", dir / "missing.sg2", Params(), nullptr), 0.0f);
    // Shows that a.sg2 itself reads and correlates, so the zeros above are due to the second file.
    EXPECT_NEAR(CorrelatePair(dir / "a.sg2", dir / "a.sg2", Params(), nullptr), 1.0f, 1e-4);
}

TEST(TemplatePairs, ThreeFilesGiveThreePairsAndTheirMatrix) {
    TempFolder root;
    const std::string folder = root / "Template/";
    std::filesystem::create_directories(folder);
    // This directory and other.sg2 below must both be left out for the count to be 3, the one for
    // not being a file and the other for its name.
    std::filesystem::create_directories(folder + "T_folder.d");
    const std::string longName = "T_" + std::string(40, 'x') + ".sg2";
    ASSERT_EQ(SaveSeg2(*MakeRecord(0), folder + "T_1.sg2", 0, 0, 4), 1);
    ASSERT_EQ(SaveSeg2(*MakeRecord(1, 1), folder + "T_2.sg2", 0, 0, 4), 1);
    ASSERT_EQ(SaveSeg2(*MakeRecord(2, -1), folder + "T_3.sg2", 0, 0, 4), 1);
    ASSERT_EQ(SaveSeg2(*MakeRecord(0), folder + "other.sg2", 0, 0, 4), 1);
    MatchLocateParams p = Params();
    // The result is the number of events, not pairs; the two agree for three files but not for the
    // four further down.
    ASSERT_EQ(CorrelateEvents(folder, p), 3);

    const std::string table = ReadText(root / "CC_templates.txt");
    std::istringstream in(table);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Three heading lines and three names, then three lines per pair: the indices, the correlation
    // values and a blank line.
    ASSERT_EQ(lines.size(), 6u + 3 * 3);
    EXPECT_EQ(lines[0], "Cross-Correlation of events waveforms in " + folder);
    EXPECT_EQ(lines[1],
              "Number of events=3, Tshift=0.50, Tb=1.00, Ta=4.00, Pb=0.00, Pa=0.30, fL=1.00, fH=1.00");
    EXPECT_EQ(lines[2], "Waveform file path=\"" + folder + "\"");
    EXPECT_EQ(lines[3], "T_1.sg2");
    EXPECT_EQ(lines[5], "T_3.sg2");
    EXPECT_EQ(lines[6], "Events[0, 1]");
    EXPECT_EQ(lines[9], "Events[0, 2]");
    EXPECT_EQ(lines[12], "Events[1, 2]");
    EXPECT_EQ(lines[14], "");

    // The matrix as numpy reads it: pair means x 10000 (truncated) at 1, 2 and 5, all else 0.
    std::string out, err;
    ASSERT_EQ(RunProgram({"/usr/bin/python3", std::string(KELMU_TEST_DATA) + "/../tools/volume_reference.py",
                          root / "CC_templates.lm3"},
                         &out, &err),
              0)
        << err;
    std::istringstream ref(out);
    int head[8];
    for (int& h : head)
        ref >> h;
    EXPECT_EQ(head[0], 20);
    EXPECT_EQ(head[1], 37);
    EXPECT_EQ(head[2], 3);
    EXPECT_EQ(head[4], 3);
    EXPECT_EQ(head[5], 3);
    EXPECT_EQ(head[6], 1);
    double scale[3];
    for (double& s : scale)
        ref >> s;
    EXPECT_EQ(scale[0], 1000.0);
    std::vector<int> values(9);
    // Exactly nine values must follow the header and scales; the failed read after this loop
    // proves there are no more.
    for (int& v : values)
        ASSERT_TRUE(ref >> v);
    int extra;
    EXPECT_FALSE(ref >> extra);
    const int pairLines[3] = {7, 10, 13};
    // Pair (i, j) is stored at i * 3 + j: (0, 1) at 1, (0, 2) at 2 and (1, 2) at 5. The diagonal
    // and the mirrored half stay 0.
    const int cells[3] = {1, 2, 5};
    for (int k = 0; k < 3; ++k) {
        // Skips the eight characters of "CC_mean="; the conversion then stops at the comma.
        const float mean = std::stof(lines[pairLines[k]].substr(8));
        // Uses float arithmetic and cuts off decimals, so 0.5000 becomes 5000. Rounding instead
        // could differ by one.
        EXPECT_EQ(values[cells[k]], static_cast<int>(mean * 10000.0f)) << lines[pairLines[k]];
        EXPECT_GT(values[cells[k]], 0);
    }
    for (int cell : {0, 3, 4, 6, 7, 8})
        EXPECT_EQ(values[cell], 0) << cell;

    // Names longer than a 32-character row stay whole.
    ASSERT_EQ(SaveSeg2(*MakeRecord(0), folder + longName, 0, 0, 4), 1);
    ASSERT_EQ(CorrelateEvents(folder, p), 4);
    EXPECT_NE(ReadText(root / "CC_templates.txt").find("\n" + longName + "\n"), std::string::npos);
    // The list holds at most the maximum number of events.
    p.maxEvents = 2;
    EXPECT_EQ(CorrelateEvents(folder, p), 2);
}

TEST(TemplatePairs, TablesThatCannotBeMadeOrRead) {
    TempFolder root;
    EXPECT_EQ(CorrelateEvents(root / "no/such/folder/", Params()), 0);
    const std::string matrix = root / "m.lm3";
    EXPECT_EQ(WriteCorrelationMatrix(root / "missing.txt", &matrix), 0);
    WriteText(root / "none.txt",
              "Cross-Correlation of events waveforms in x/\nNumber of events=0, Tshift=0.30\n");
    // A table that declares no events gives 0 and leaves no matrix file behind.
    EXPECT_EQ(WriteCorrelationMatrix(root / "none.txt", &matrix), 0);
    EXPECT_FALSE(std::filesystem::exists(matrix));
    // Pairs outside the list are ignored; a table without a matrix path is only counted.
    WriteText(root / "two.txt", "head\nNumber of events=2\nWaveform file path=\"x/\"\nT_a\nT_b\n"
                                "Events[0, 1]\nCC_mean=0.5000, CC_max=1\n\nEvents[3, 1]\nCC_mean=0.9\n");
    // The result is the declared number of events, even though the table also holds a pair outside
    // the list.
    EXPECT_EQ(WriteCorrelationMatrix(root / "two.txt", nullptr), 2);
    ASSERT_EQ(WriteCorrelationMatrix(root / "two.txt", &matrix), 2);
    const std::vector<unsigned char> b = kelmu_test::ReadBytes(matrix);
    // A 28-byte header, then 2 x 2 cells of two bytes. Events[3, 1] would fall at cell 3 * 2 + 1 =
    // 7, beyond the four that exist.
    ASSERT_EQ(b.size(), 28u + 8u);
    // Cells are stored low byte first: 0.5 * 10000 = 5000 is 136 + 19 * 256. It sits in cell 1,
    // two bytes after the header, and the mirrored cell 2 stays 0.
    EXPECT_EQ(b[28 + 2] | (b[28 + 3] << 8), 5000);
    EXPECT_EQ(b[28 + 4] | (b[28 + 5] << 8), 0);
}
