// Several dropped files: the frame's order of the names and its SAC test, and the trace sections combined
// from SEG-2 files the test writes (one trace per file, runs of traces, thinning, the 8x8 set, output
// names, the limits), with the two vibrator-source stacks against tests/tools/vibseis_stack_reference.py.

#include "formats/trace_section.h"

#include "formats/seg2.h"
#include "platform/prompt.h"
#include "support/support.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using kelmu_test::ReadBytes;
using kelmu_test::TempFolder;

namespace {

// Checks, with GoogleTest, how the names of dropped files are ordered and how traces of several
// SEG-2 files become one record. WriteFiles puts synthetic records on disk through WriteRecord and
// returns their sorted names. A test then either thins that list with ThinDroppedNames and hands
// it to BuildTraceSection, which returns the record in memory, or gives the whole list to
// CombineDroppedFiles and reads the output file back through ReadSection. Sample values encode
// file, trace and sample, so a trace in the wrong place shows up as a wrong number.
constexpr std::uint32_t kFirstSecond = 1357554641;

// Sample k of trace j of file i.
using SampleFormula = std::function<double(int i, int j, int k)>;

// Ramp(7, 2, 5) is 7205: file 7, trace index 2, sample index 5. The values stay whole and small
// enough for a float to hold exactly, so tests can compare them with EXPECT_EQ.
double Ramp(int i, int j, int k) {
    return 1000.0 * i + 100.0 * j + k;
}

// A SEG-2 file of float samples at 1 ms starting kFirstSecond + i seconds and 250000 microseconds.
void WriteRecord(const std::string& path, int i, int traces, int samples, const SampleFormula& f = Ramp) {
    QZ_WaveData record;
    // A failed ASSERT here returns from this helper only; the calling test records the failure but
    // runs on with whatever files exist.
    ASSERT_TRUE(record.CreateTraces(traces, samples));
    for (int j = 0; j < traces; ++j) {
        record.GetTrace(j)->SetSampleInterval(0.001);
        for (int k = 0; k < samples; ++k)
            record.GetTraceSamples(j)[k] = static_cast<float>(f(i, j, k));
    }
    // File i starts i seconds after the first and a quarter second in, which gives each file its
    // own start to look for in the section.
    record.SetFileTime(kFirstSecond + static_cast<std::uint32_t>(i), 250000);
    ASSERT_EQ(SaveSeg2(record, path, 0, 0, 4), 1);
}

// Files "f00.sg2", "f01.sg2" ... in a folder; their names as the frame keeps them (sorted, ended).
std::vector<std::string> WriteFiles(const TempFolder& dir, int files, int traces, int samples,
                                    const SampleFormula& f = Ramp) {
    std::vector<std::string> names;
    // Counting down adds the highest number first, so the sort has real work to do. The two-digit
    // padding keeps text order equal to number order. The returned list is one longer than the
    // file count because of its empty last name.
    for (int i = files - 1; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.sg2", i);
        names.push_back(dir / name);
        WriteRecord(names.back(), i, traces, samples, f);
    }
    return SortDroppedFileNames(names);
}

// The record is handed over only if Read succeeds; otherwise the result is null, so callers assert
// on the pointer before using it.
std::unique_ptr<QZ_WaveDataSeg2> ReadSection(const std::string& path) {
    auto record = std::make_unique<QZ_WaveDataSeg2>();
    return record->Read(path, 1, 0, 0) ? std::move(record) : nullptr;
}

std::string LineId(const QZ_WaveData& r, int t) {
    return HeaderText(r.GetTraceHeader(t).LINE_ID);
}
std::string Note(const QZ_WaveData& r, int t) {
    return HeaderText(r.GetTraceHeader(t).NOTE);
}

// An existing file for the section to be written over, as the open dialog insists.
std::string ExistingOutput(const TempFolder& dir, const std::string& name = "out.sg2") {
    // The text "old" also serves as a marker: a test that expects nothing to be written reads the
    // file and looks for it.
    kelmu_test::WriteText(dir / name, "old");
    return dir / name;
}

} // namespace

// Numbers in names are not compared by value: f10 comes before F2 because '1' sorts before '2',
// and f1.sg2 comes before f10.sg2 because '.' sorts before '0'. Each expected list ends with the
// empty name that closes it.
TEST(DroppedNames, SortedWithoutCaseStableAndEnded) {
    struct Case {
        std::vector<std::string> dropped, sorted;
    };
    const Case cases[] = {
        {{"B.SAC", "a.sac", "c.SAC"}, {"a.sac", "B.SAC", "c.SAC", ""}},
        // Equal without case: the drop's order.
        {{"X.SG2", "b.sg2", "x.sg2"}, {"b.sg2", "X.SG2", "x.sg2", ""}},
        {{"x.sg2", "X.SG2"}, {"x.sg2", "X.SG2", ""}},
        // Compared as lower case: '_' sorts before letters.
        {{"aab.sg2", "A_B.sg2"}, {"A_B.sg2", "aab.sg2", ""}},
        {{"/d/f10.sg2", "/d/F2.sg2", "/d/f1.sg2"}, {"/d/f1.sg2", "/d/f10.sg2", "/d/F2.sg2", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortDroppedFileNames(c.dropped), c.sorted);
}

// Two-letter endings count with their dot, so "e1.KO" matches as ".ko", while the bare name "sac"
// matches without one. "x.sacs" fails because its last three characters are "acs". Later names
// have no say: a.sg2 followed by b.sac is not a SAC set.
TEST(DroppedNames, SacSetsByTheFirstNamesLastThreeCharacters) {
    struct Case {
        std::vector<std::string> sorted;
        bool sac;
    };
    const Case cases[] = {
        {{"a.sac", "B.SAC", ""}, true},   {{"e1.KO", "e2.ko", ""}, true},   {{"e1.ko", ""}, true},
        {{"x.ht", ""}, true},             {{"x.Ge", ""}, true},             {{"sac", ""}, true},
        {{"a.sac", "b.sg2", ""}, true},   {{"a.sg2", "b.sac", ""}, false},  {{"x.ri", ""}, false},
        {{"x.sacs", ""}, false},          {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSacFileDrop(c.sorted), c.sac) << (c.sorted.empty() ? "(none)" : c.sorted.front());
    EXPECT_EQ(SacSetDocumentName(1), "SACS#01");
    EXPECT_EQ(SacSetDocumentName(2), "SACS#02");
    EXPECT_EQ(SacSetDocumentName(99), "SACS#99");
    EXPECT_EQ(SacSetDocumentName(100), "SACS#100");
}

TEST(DroppedNames, TracesOfAFileDroppedOnTheViewAreAppended) {
    TempFolder dir;
    WriteRecord(dir / "a.sg2", 0, 2, 8);
    WriteRecord(dir / "b.sg2", 5, 4, 8);
    QZ_WaveDataSeg2 record;
    ASSERT_TRUE(record.Read(dir / "a.sg2", 1, 0, 0));
    struct Case {
        int first, last, appended;
    };
    // First and last count from 1 and include both ends. With four traces in b.sg2, {2, 9999} is
    // cut to traces 2 to 4 and adds three; {5, 9} starts past the end and {3, 2} is reversed, so
    // both add nothing and return 0.
    const Case cases[] = {{2, 9999, 3}, {1, 1, 1}, {5, 9, 0}, {3, 2, 0}};
    for (const Case& c : cases) {
        const int before = record.GetTraceCount();
        EXPECT_EQ(AppendFileTraces(record, dir / "b.sg2", c.first, c.last), c.appended ? 1 : 0) << c.first;
        ASSERT_EQ(record.GetTraceCount(), before + c.appended) << c.first;
        for (int k = 0; k < c.appended; ++k)
            EXPECT_EQ(record.GetTraceSamples(before + k)[1], Ramp(5, c.first - 1 + k, 1));
    }
    kelmu_test::WriteText(dir / "c.sg2", "not a record");
    EXPECT_EQ(AppendFileTraces(record, dir / "c.sg2", 1, 9999), 0);
    // Two traces of its own, three from the first case and one from the second make 6; the
    // unreadable file adds none.
    EXPECT_EQ(record.GetTraceCount(), 6);
}

TEST(TraceSection, OneTracePerFileWithItsStartAndNote) {
    TempFolder dir;
    const std::vector<std::string> names = WriteFiles(dir, 10, 4, 64);
    const std::string out = ExistingOutput(dir);
    struct Case {
        float s;
        int trace2;
        const char* note; // of file 7
        double sample5;   // of file 7
    };
    // Trace numbers in the values count from 1 but the notes count from 0, so trace1 = 3 appears
    // as T(  2). With s = 0 the second trace is left out of both the sum and the note, even though
    // trace2 = 2 lies below trace1.
    const Case cases[] = {
        {0.0f, 2, "f07.sg2 T(  2)", 7205.0},
        {0.5f, 4, "f07.sg2 T(  2)+ 0.5*T(  3)", 7205.0 + 0.5 * 7305.0},
    };
    for (const Case& c : cases) {
        TraceSectionValues v;
        v.trace1 = 3;
        v.trace2 = c.trace2;
        v.s = c.s;
        ASSERT_EQ(CombineDroppedFiles(names, v, kSectionTracePlusS, out), 1);
        const auto section = ReadSection(out);
        ASSERT_TRUE(section);
        ASSERT_EQ(section->GetTraceCount(), 10);
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(section->GetTraceSampleCount(i), 64);
            char line[32];
            std::snprintf(line, sizeof line, "%14.6lf", kFirstSecond + i + 0.25);
            EXPECT_EQ(LineId(*section, i), line);
            EXPECT_EQ(section->GetTraceSamples(i)[0], std::trunc(Ramp(i, 2, 0) + c.s * Ramp(i, 3, 0)));
        }
        EXPECT_EQ(Note(*section, 7), c.note);
        // The section is stored as 32-bit integers, so fractions are cut, not rounded: 7205 + 0.5
        // * 7305 = 10857.5 is read back as 10857.
        EXPECT_EQ(section->GetTraceSamples(7)[5], std::trunc(c.sample5));
        EXPECT_EQ(section->GetTraceHeader(7).FORMAT, 2); // 32-bit integers
        EXPECT_EQ(section->GetFileHeader()->TIME_SEC_USEC[0], kFirstSecond);
    }
}

TEST(TraceSection, RunsOfTracesFileAfterFile) {
    TempFolder dir;
    const std::vector<std::string> names = WriteFiles(dir, 3, 6, 32);
    TraceSectionValues v;
    v.trace1 = 2;
    v.trace2 = 5;
    const TraceSection s = BuildTraceSection(ThinDroppedNames(names, 1), v, kSectionTraceRun, dir / "x.sg2");
    ASSERT_EQ(s.end, TraceSectionEnd::Built);
    ASSERT_EQ(s.record->GetTraceCount(), 12);
    for (int i = 0; i < 3; ++i)
        for (int j = 1; j <= 4; ++j) {
            // Four traces per file are laid end to end: trace index 2 of file 1 lands at 4 * 1 + 1
            // = 5, and its sample 3 is 1203.
            const int k = 4 * i + (j - 1);
            EXPECT_EQ(s.record->GetTraceSamples(k)[3], Ramp(i, j, 3)) << k;
            char note[32];
            std::snprintf(note, sizeof note, "f%02d.sg2 T(%3d)", i, j);
            EXPECT_EQ(Note(*s.record, k), note);
        }
    // Trace #2 beyond the first file's traces becomes trace #1.
    v.trace2 = 7;
    EXPECT_EQ(BuildTraceSection(ThinDroppedNames(names, 1), v, kSectionTraceRun, dir / "x.sg2").layout.M, 3);
}

TEST(TraceSection, EveryJumpthFileFromTheFirst) {
    TempFolder dir;
    const std::vector<std::string> names = WriteFiles(dir, 9, 2, 16);
    TraceSectionValues v;
    v.jump = 2;
    const std::string out = ExistingOutput(dir);
    ASSERT_EQ(CombineDroppedFiles(names, v, kSectionTracePlusS, out), 1);
    const auto section = ReadSection(out);
    ASSERT_TRUE(section);
    // Jump 2 over nine files keeps indices 0, 2, 4, 6 and 8. The whole list is passed in, since
    // CombineDroppedFiles applies v.jump itself, whereas BuildTraceSection is given a list that is
    // already thinned.
    ASSERT_EQ(section->GetTraceCount(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Note(*section, k).substr(0, 7), "f0" + std::to_string(2 * k) + ".sg2") << k;
}

TEST(TraceSection, SixtyFourFilesOfAnEightByEightSet) {
    TempFolder dir;
    const std::vector<std::string> names = WriteFiles(dir, 64, 2, 9300, [](int i, int j, int k) {
        return j == 1 ? std::sin(0.05 * k) : 10.0 * i + k;
    });
    TraceSectionValues v;
    v.set8x8 = 1;
    const TraceSection set = BuildTraceSection(ThinDroppedNames(names, 1), v, kSectionTracePlusS, dir / "x.sg2");
    ASSERT_EQ(set.end, TraceSectionEnd::Built);
    ASSERT_EQ(set.record->GetTraceCount(), 64);
    EXPECT_EQ(set.record->GetTraceSampleCount(5), 8000);
    // Trace index 0 of file 5 holds 50 + k, so this value shows that the output begins at input
    // sample 1214. The 8000 samples kept end at input sample 9213, which is why the files are
    // written with 9300.
    EXPECT_EQ(set.record->GetTraceSamples(5)[0], 50.0f + 1214.0f);
    EXPECT_EQ(set.record->GetTraceSamples(5)[7999], 50.0f + 1214.0f + 7999.0f);
    EXPECT_EQ(set.record->GetFileHeader()->NUMBER_SOURCES, 8);
    EXPECT_EQ(set.record->GetFileHeader()->NUMBER_RECEIVERS, 8);
    const TraceSection vib = BuildTraceSection(ThinDroppedNames(names, 1), v, kSectionVibStack, dir / "x.sg2");
    ASSERT_EQ(vib.end, TraceSectionEnd::Built);
    // Of the two traces per file the last is used as the sweep and not written, which leaves one;
    // half of the 8000 samples remain.
    EXPECT_EQ(vib.record->GetTraceCount(), 1);
    EXPECT_EQ(vib.record->GetTraceSampleCount(0), 4000);

    // 63 files with the box checked: the ordinary rules.
    const std::vector<std::string> fewer(names.begin() + 1, names.end());
    const TraceSection plain = BuildTraceSection(ThinDroppedNames(fewer, 1), v, kSectionTracePlusS, dir / "x.sg2");
    ASSERT_EQ(plain.end, TraceSectionEnd::Built);
    EXPECT_EQ(plain.record->GetTraceSampleCount(0), 9300);
    // The shortened list starts at file 1, whose first sample is 10 * 1 + 0. No offset is applied
    // here although set8x8 is still 1: the set needs both the flag and 64 files.
    EXPECT_EQ(plain.record->GetTraceSamples(0)[0], 10.0f);
    EXPECT_EQ(plain.record->GetFileHeader()->NUMBER_SOURCES, 0);
}

TEST(TraceSection, OutputNamesChooseTheReaderAndNothingElseIsWritten) {
    TempFolder dir;
    const std::vector<std::string> names = WriteFiles(dir, 3, 4, 16);
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped(prompter);
    struct Case {
        const char* output; // empty: the file dialog was cancelled
        int mode;
        int trace1;
        int written;
        const char* message;
    };
    const Case cases[] = {
        {"out.sg2", kSectionTracePlusS, 1, 1, nullptr}, {"OUT.DAT", kSectionTraceRun, 1, 1, nullptr},
        {"out.txt", kSectionTracePlusS, 1, 0, nullptr}, {"", kSectionTracePlusS, 1, 0, nullptr},
        // A SEG-2 file read as WIN32 does not read.
        {"out.evt", kSectionTracePlusS, 1, 0, nullptr},
        {"out.sg2", kSectionTracePlusS, 5, 0, kTraceOutOfRange},
        // Enter closes the dialog without a mode: the chosen file stays as it was.
        {"out.sg2", 1, 1, 0, nullptr},      {"out.sg2", 2, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        prompter.Clear();
        // ExistingOutput writes "old" afresh for each case, so the section stored in out.sg2 by
        // the first case cannot disturb the later cases that expect the file unchanged.
        const std::string out = *c.output ? ExistingOutput(dir, c.output) : std::string();
        TraceSectionValues v;
        v.trace1 = c.trace1;
        EXPECT_EQ(CombineDroppedFiles(names, v, c.mode, out), c.written) << c.output << " " << c.mode;
        if (!c.written && !out.empty()) {
            EXPECT_EQ(kelmu_test::ReadText(out), "old") << c.output;
        }
        // The whole list of messages is compared, so a case without a message must stay silent: of
        // the refused cases only the trace number beyond the file's four traces tells the user.
        EXPECT_EQ(prompter.Texts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    // A save that fails says so, so that the old file is not opened as the section.
    EXPECT_EQ(CombineDroppedFiles(names, {}, kSectionTracePlusS, dir / "no/folder.sg2"), 0);
}

TEST(TraceSection, VibSeisStacksAgainstTheReference) {
    // Values of tests/tools/vibseis_stack_reference.py (numpy, float64), samples 0, 9, ..., 99.
    const double kPlainStack[3][12] = {
        {-37644.669533, 27995.366258, 42838.845042, -26459.204207, -5.901947, 10160.200115, -5077.244790,
         -3618.282298, 6481.701161, -2579.375042, 4700.575314, -2183.996773},
        {-10787.980902, -64373.292548, 205446.501391, -72591.031180, -34496.964807, 14765.000316,
         17298.948204, -12633.056992, -2431.085193, 9298.474774, -4384.608190, 7759.793572},
        {15408.928887, -45866.902011, -125753.916874, 414703.947396, -161336.553039, -48375.310793,
         28188.931539, 19624.474577, -19881.470180, 3743.698808, 7588.768652, -3130.469336},
    };
    const double kDiversityStack[3][12] = {
        {-13341.848952, -42.599749, -24759.632479, -12945.550848, 246.877978, 4516.708342, -761.539264,
         -1863.690869, 852.544623, 753.628358, 365.442550, -61.552264},
        {-181.823527, -22010.611041, 81390.609238, -28398.128544, -16672.284970, 2088.892456, 5421.776313,
         -712.033875, -805.097791, 1289.925244, 1085.190749, 723.862411},
        {10255.488050, -18346.129133, -40786.882002, 128831.557695, -27531.763956, -16757.294250,
         2443.419591, 6316.296498, -794.363908, -1262.101225, 2578.716615, 1031.217718},
    };
    TempFolder dir;
    const auto sweep = [](int k) { return static_cast<float>(1000.0 * std::sin(0.1 * k + 0.0015 * k * k)); };
    const std::vector<std::string> names = WriteFiles(dir, 3, 4, 200, [&](int i, int t, int k) {
        if (t == 3)
            return static_cast<double>(sweep(k));
        const double a = (1.0 + 0.5 * t) * (1.0 + 0.3 * i);
        // Each trace holds the sweep delayed by d samples and scaled by a, so the stack peaks near
        // the delays. For trace 2 of file 1, d = 10 + 14 + 3 = 27 and a = 2 * 1.3 = 2.6, and the
        // largest value in that row of kPlainStack is indeed its fourth, sample 27.
        const int d = 10 + 7 * t + 3 * i;
        return static_cast<double>(
            static_cast<float>(50.0 * std::sin(1.7 * k + t + 2 * i) + (k >= d ? a * sweep(k - d) : 0.0)));
    });
    TraceSectionValues v;
    v.windowLength = 0.01f; // K = 5 at 1 ms
    for (const auto& [mode, expected] : {std::pair{kSectionVibStack, &kPlainStack},
                                         std::pair{kSectionVibDiversity, &kDiversityStack}}) {
        const TraceSection s = BuildTraceSection(ThinDroppedNames(names, 1), v, mode, dir / "x.sg2");
        ASSERT_EQ(s.end, TraceSectionEnd::Built);
        EXPECT_EQ(s.layout.K, 5);
        EXPECT_EQ(s.filesCombined, 3);
        // The sweep is not written; half the samples.
        ASSERT_EQ(s.record->GetTraceCount(), 3);
        for (int t = 0; t < 3; ++t) {
            ASSERT_EQ(s.record->GetTraceSampleCount(t), 100);
            // The tolerance follows the largest expected value of the trace, because values near
            // zero carry the same absolute error as the peak. In trace 0 of the plain stack,
            // sample 36 is only about -5.9, while the peak of 42839 allows an error of about 4.3.
            double peak = 0.0;
            for (double e : (*expected)[t])
                peak = std::max(peak, std::fabs(e));
            // The record correlates through a float FFT: some 1e-5 of the peak.
            for (int p = 0; p < 12; ++p)
                EXPECT_NEAR(s.record->GetTraceSamples(t)[9 * p], (*expected)[t][p], 1e-4 * peak)
                    << "mode " << mode << " trace " << t << " sample " << 9 * p;
        }
    }
}

TEST(TraceSection, WeightingWindowHalfLengths) {
    struct Case {
        float length;
        double dt;
        int L;
        int K;
    };
    // K is half the window in samples, 1.0 / 0.001 / 2 = 500, and the window spans 2K + 1 samples.
    // It is capped at (L - 1) / 2 in whole numbers: 299 for 600 samples, 3 for 8, and 0 for one
    // sample or none. A zero interval also ends at the cap, 49 for 100 samples.
    const Case cases[] = {
        {0.01f, 0.001, 4000, 5}, // the lower bound: an 11-sample window
        {1.0f, 0.001, 4000, 500},  {1.0f, 0.01, 4000, 50},
        {1.0f, 0.001, 600, 299}, // longer than the trace: the longest window it holds
        {100.0f, 0.001, 8, 3},     {0.01f, 0.001, 1, 0},
        {0.01f, 0.001, 0, 0},      {1.0f, 0.0, 100, 49},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeightingHalfLength(c.length, c.dt, c.L), c.K) << c.length << " " << c.dt << " " << c.L;
    // A window as long as the trace: one weight, the inverse mean power of all of it.
    const float x[5] = {1, 2, 3, 2, 1};
    float r[5] = {};
    // The squares add up to 1 + 4 + 9 + 4 + 1 = 19, so the mean power is 19/5 and its inverse
    // 5/19, the same for all five samples.
    DiversityWeights(x, 5, 5, 2, r);
    for (float w : r)
        EXPECT_FLOAT_EQ(w, 5.0f / 19.0f);
}

TEST(TraceSection, ShortFilesEndTheLoopAndLimitsEndTheCommand) {
    TempFolder dir;
    std::vector<std::string> names = WriteFiles(dir, 3, 4, 16);
    WriteRecord(dir / "f01.sg2", 1, 2, 16); // the second file has two traces only
    TraceSectionValues v;
    v.trace1 = 3;
    v.trace2 = 4;
    for (int mode : {kSectionTracePlusS, kSectionTraceRun, kSectionVibStack, kSectionVibDiversity}) {
        const TraceSection s = BuildTraceSection(ThinDroppedNames(names, 1), v, mode, dir / "x.sg2");
        ASSERT_EQ(s.end, TraceSectionEnd::Built) << mode;
        // The second file lacks trace 3, and the loop stops there instead of skipping it: the
        // third file has all four traces but is not combined either.
        EXPECT_EQ(s.filesCombined, 1) << mode;
        if (mode == kSectionTracePlusS) {
            EXPECT_EQ(s.record->GetTraceSamples(0)[4], Ramp(0, 2, 4));
            EXPECT_EQ(s.record->GetTraceSamples(1)[4], 0.0f); // what the later files would have given
        }
    }
    // The diversity stack of one weighted file is that file's correlation.
    const TraceSection one = BuildTraceSection(ThinDroppedNames(names, 1), v, kSectionVibDiversity, dir / "x.sg2");
    const TraceSection plain = BuildTraceSection(ThinDroppedNames(names, 1), v, kSectionVibStack, dir / "x.sg2");
    for (int m = 0; m < 8; ++m)
        EXPECT_NEAR(one.record->GetTraceSamples(2)[m], plain.record->GetTraceSamples(2)[m],
                    1e-4 * std::fabs(plain.record->GetTraceSamples(2)[m]) + 1e-3);

    // More than 8192 output traces, traces #2 before #1, a VibSeis of one trace: nothing is written.
    TempFolder wideDir;
    // 17 files of 512 traces ask for 8704 output traces, while 16 would give exactly 8192. Two
    // samples per trace keep the files small.
    const std::vector<std::string> wide = WriteFiles(wideDir, 17, 512, 2);
    const std::string out = ExistingOutput(dir);
    v.trace1 = 1;
    v.trace2 = 512;
    EXPECT_EQ(BuildTraceSection(ThinDroppedNames(wide, 1), v, kSectionTraceRun, out).end,
              TraceSectionEnd::TooManyTraces);
    EXPECT_EQ(CombineDroppedFiles(wide, v, kSectionTraceRun, out), 0);
    EXPECT_EQ(kelmu_test::ReadText(out), "old");
    v.trace1 = 3;
    v.trace2 = 2;
    EXPECT_EQ(BuildTraceSection(ThinDroppedNames(names, 1), v, kSectionTraceRun, out).end, TraceSectionEnd::NoTraces);
    TempFolder single;
    const std::vector<std::string> lone = WriteFiles(single, 2, 1, 16);
    // With a single trace per file, that trace is the sweep and nothing is left to correlate with
    // it.
    EXPECT_EQ(BuildTraceSection(ThinDroppedNames(lone, 1), {}, kSectionVibStack, out).end, TraceSectionEnd::NoTraces);
}
