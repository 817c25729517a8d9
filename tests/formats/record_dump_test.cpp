// kelmu_record_dump: its text for the SAC fixtures against the values other programs give for them
// (libmseed's decoding of the record mseed2sac converted; numpy's reading of ObsPy's files; the
// samples of the first SEG-Y traces and the K-NET component), files of another kind, several files in one
// call.

#include "core/byte_order.h"
#include "support/record_marks.h"
#include "support/sac_fixtures.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using kelmu_test::DataPath;
using kelmu_test::RunProgram;

namespace {

// Builds the path of a fixture in the "sac" test data folder. The dump echoes the path it was
// given, so the tests compare "file" lines with this same string.
std::string Sac(const std::string& name) {
    return DataPath("sac", name);
}

// What one run of the program left behind. The two streams are kept apart so that a test can tell
// the records printed on stdout from the reports on stderr.
struct Dumped {
    int status = -1;
    std::string out, err;
};

// Takes the arguments by value because the program's own path is put in front of them; callers
// pass just the options and files that follow it.
Dumped Dump(std::vector<std::string> args) {
    args.insert(args.begin(), KELMU_RECORD_DUMP);
    Dumped d;
    d.status = RunProgram(args, &d.out, &d.err);
    return d;
}

// Seconds since 1970 of a civil UTC time.
double EpochSeconds(int y, unsigned mo, unsigned d, int h, int mi, double s) {
    using namespace std::chrono;
    // The variable "day" already hides the chrono type of that name inside its own initializer,
    // hence the full std::chrono::day. The result is a double: near 1.6e9 seconds its steps are
    // about 0.24 microseconds, fine enough for the six decimals of a start time.
    const sys_days day{year{y} / month{mo} / std::chrono::day{d}};
    return static_cast<double>(day.time_since_epoch().count()) * 86400.0 + h * 3600 + mi * 60 + s;
}

// Turns a printed start such as 2005-12-19T15:07:55.000000Z into seconds since 1970, so that times
// can be compared with a tolerance instead of as text. A "-" (no start) must not come here:
// callers check for it first.
double ParseStart(const std::string& iso) {
    int y, mo, d, h, mi;
    double s;
    char z = 0;
    // Seven conversions mean that the five whole numbers, the seconds with their fraction and the
    // closing letter were all found.
    EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lf%c", &y, &mo, &d, &h, &mi, &s, &z), 7) << iso;
    EXPECT_EQ(z, 'Z') << iso;
    // 10 characters of date, the T, 8 of time, the point, 6 decimals and the Z make 27.
    EXPECT_EQ(iso.size(), 27u) << "six decimals: " << iso;
    return EpochSeconds(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), h, mi, s);
}

// One "trace" line taken apart.
struct TraceLine {
    // The text fields hold the words as printed: codes keep their quotes, and a missing value
    // stays "-". The starting -1 is an index and a count that no real trace has.
    int index = -1;
    std::string station, network, channel, start;
    double interval = 0;
    long samples = -1;
    std::vector<double> first, last;
    double sum = 0;
};

// Reads numbers up to and including the stop word, so the next call starts at the following value.
// A "-" adds nothing, which makes an empty list. If the stop word is missing, the loop runs to the
// end of the line and leaves the stream failed, which ParseTrace reports at its end.
std::vector<double> NumbersUntil(std::istringstream& in, const std::string& stop) {
    std::vector<double> v;
    std::string w;
    while (in >> w && w != stop)
        if (w != "-")
            v.push_back(std::stod(w));
    return v;
}

// Splits the line at blanks and drops the labels between the values. Each value must therefore be
// a single word: a code with a blank inside its quotes would shift all that follows it.
TraceLine ParseTrace(const std::string& line) {
    TraceLine t;
    std::istringstream in(line);
    std::string w;
    in >> w >> t.index;
    EXPECT_EQ(w, "trace");
    in >> w >> t.station >> w >> t.network >> w >> t.channel >> w >> t.start >> w >> t.interval >> w >>
        t.samples >> w;
    // The word after the sample count must be "first"; a value too many or too few before it shows
    // up here.
    EXPECT_EQ(w, "first") << line;
    t.first = NumbersUntil(in, "last");
    t.last = NumbersUntil(in, "sum");
    in >> t.sum;
    EXPECT_FALSE(in.fail()) << line;
    return t;
}

// getline drops the newlines, and a newline at the end of the text adds no empty line, so the size
// is the number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// What tests/tools/sac_reference.py (numpy) reads from a binary SAC file.
struct SacReference {
    double start = 0, delta = 0, sum = 0;
    std::vector<double> samples;
};

// The first line of the reference text holds start=, delta= and sum=; the samples follow as plain
// numbers.
SacReference ReadSacReference(const std::string& path) {
    std::ifstream in(path);
    std::string head;
    std::getline(in, head);
    SacReference r;
    const std::size_t at = head.find("start=");
    // "start=" is 6 characters long and the time after it 26, being without a zone letter.
    // ParseStart demands the Z, so it is added.
    r.start = ParseStart(head.substr(at + 6, 26) + "Z");
    // stod stops at the first character that is no part of the number, so the rest of the line
    // need not be cut off.
    r.delta = std::stod(head.substr(head.find("delta=") + 6));
    r.sum = std::stod(head.substr(head.find("sum=") + 4));
    double v;
    while (in >> v)
        r.samples.push_back(v);
    return r;
}

} // namespace

TEST(RecordDump, Mseed2sacFilesGiveWhatLibmseedDecodes) {
    const kelmu_test::MseedReference mseed = kelmu_test::ReadMseedReference(Sac("steim2.mseed.ref.txt"));
    const std::vector<double> samples(mseed.samples.begin(), mseed.samples.end());
    ASSERT_EQ(samples.size(), 5980u);
    // Steim-2 samples are whole numbers, so a double holds their sum without rounding and the test
    // can ask for exact equality further down.
    double sum = 0;
    for (double v : samples)
        sum += v;
    // The same record in both byte orders: the two files must give identical values.
    for (const char* name : {"NL.HGN.00.BHZ.le.SAC", "NL.HGN.00.BHZ.be.SAC"}) {
        SCOPED_TRACE(name);
        const Dumped d = Dump({Sac(name)});
        EXPECT_EQ(d.status, 0) << d.err;
        const std::vector<std::string> lines = Lines(d.out);
        // One line for the file, one for the record and one for its single trace; the assertion
        // guards the indexing below.
        ASSERT_EQ(lines.size(), 3u) << d.out;
        EXPECT_EQ(lines[0], "file " + Sac(name));
        EXPECT_EQ(lines[1], "record QZ_WaveDataSAC traces 1");
        const TraceLine t = ParseTrace(lines[2]);
        EXPECT_EQ(t.index, 0);
        EXPECT_EQ(t.station, "\"HGN\"");
        EXPECT_EQ(t.network, "\"NL\"");
        EXPECT_EQ(t.channel, "\"BHZ\"");
        // The record keeps its start as a Julian day, good to 40 microseconds.
        EXPECT_NEAR(ParseStart(t.start), ParseStart(mseed.start + "Z"), 5e-5) << t.start;
        // SAC stores the interval as a 32-bit float, so it may differ slightly from the reciprocal
        // of the rate: 0.025, for instance, becomes about 0.0250000004.
        EXPECT_NEAR(t.interval, 1.0 / mseed.rate, 1e-9);
        EXPECT_EQ(t.samples, 5980);
        // Without --samples the program prints three samples from each end.
        EXPECT_EQ(t.first, std::vector<double>(samples.begin(), samples.begin() + 3));
        EXPECT_EQ(t.last, std::vector<double>(samples.end() - 3, samples.end()));
        EXPECT_EQ(t.sum, sum);
    }
}

TEST(RecordDump, ObspyFilesGiveWhatNumpyReads) {
    // The byte-swapped twin needs a SAC name to take the SAC road.
    kelmu_test::TempFolder folder;
    const std::string swapped = folder / "test_swap.sac";
    std::filesystem::copy_file(Sac("test.sac.swap"), swapped);
    struct Case {
        std::string path, reference, station;
    };
    for (const Case& c :
         {Case{Sac("test.sac"), "test.sac.ref.txt", "STA"}, Case{swapped, "test.sac.ref.txt", "STA"},
          Case{Sac("null_terminated.sac"), "null_terminated.sac.ref.txt", "PIN1"}}) {
        SCOPED_TRACE(c.path);
        const SacReference ref = ReadSacReference(Sac(c.reference));
        // Five samples are taken from each end below; with fewer than ten the two ranges would
        // overlap, and with fewer than five they would run outside the vector.
        ASSERT_GE(ref.samples.size(), 10u);
        const Dumped d = Dump({"--samples", "5", c.path});
        EXPECT_EQ(d.status, 0) << d.err;
        const std::vector<std::string> lines = Lines(d.out);
        ASSERT_EQ(lines.size(), 3u) << d.out;
        const TraceLine t = ParseTrace(lines[2]);
        EXPECT_EQ(t.station, "\"" + c.station + "\"");
        EXPECT_NEAR(ParseStart(t.start), ref.start, 5e-5) << t.start;
        EXPECT_EQ(t.interval, ref.delta);
        EXPECT_EQ(t.samples, static_cast<long>(ref.samples.size()));
        EXPECT_EQ(t.first, std::vector<double>(ref.samples.begin(), ref.samples.begin() + 5));
        EXPECT_EQ(t.last, std::vector<double>(ref.samples.end() - 5, ref.samples.end()));
        EXPECT_EQ(t.sum, ref.sum);
    }
}

TEST(RecordDump, SampleCountOfZeroPrintsDashes) {
    // Zero empties both sample lists, but the count and the sum still cover the whole trace.
    const Dumped d = Dump({"--samples", "0", Sac("test.sac")});
    EXPECT_EQ(d.status, 0);
    const std::vector<std::string> lines = Lines(d.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find(" samples 100 first - last - sum "), std::string::npos) << lines[2];
}

TEST(RecordDump, FilesOfAnotherKindPrintTheirErrorAndTheDumpGoesOn) {
    kelmu_test::TempFolder folder;
    const std::string png = kelmu_test::WriteText(folder / "picture.png", "\x89PNG\r\n\x1a\n");
    const std::vector<unsigned char> good = kelmu_test::ReadBytes(Sac("test.sac"));
    const std::string cut = folder / "cut.sac";
    // A SAC header takes 632 bytes, so 700 leave room for 17 of the 100 four-byte samples that the
    // header still announces.
    kelmu_test::WriteBytes(cut, std::vector<unsigned char>(good.begin(), good.begin() + 700));
    // Taken before the run, so that the last check can show that a failed read does not write to
    // the file.
    const auto before = std::filesystem::last_write_time(cut);

    // The good file comes last, after three that fail, to show that the program carries on. One
    // failure is enough for the status to be 1.
    const Dumped d = Dump({Sac("testxy.sac"), png, cut, Sac("test.sac")});
    EXPECT_EQ(d.status, 1);
    const std::vector<std::string> lines = Lines(d.out);
    // Two lines for each of the three failures, "file" and "error", and three for the good file.
    ASSERT_EQ(lines.size(), 9u) << d.out;
    EXPECT_EQ(lines[0], "file " + Sac("testxy.sac"));
    EXPECT_EQ(lines[1], "error not a QZ_WaveDataSAC file");
    EXPECT_EQ(lines[2], "file " + png);
    // An unknown name of contents no reader knows: the endings the program reads.
    EXPECT_EQ(lines[3].rfind("error Unknown format! " + png + " has no ending the program reads (.sg2 ", 0),
              0u)
        << lines[3];
    EXPECT_EQ(lines[4], "file " + cut);
    EXPECT_EQ(lines[5], "error " + cut + ": npts does not fit the samples of the file");
    EXPECT_EQ(lines[6], "file " + Sac("test.sac"));
    EXPECT_EQ(lines[7], "record QZ_WaveDataSAC traces 1");
    // rfind from position 0 can match at the start of the string alone, so this tests what the
    // line begins with.
    EXPECT_EQ(lines[8].rfind("trace 0 ", 0), 0u);
    // The reader's report goes to stderr, once; the file is left as it was.
    EXPECT_EQ(d.err, cut + ": npts does not fit the samples of the file\n");
    EXPECT_EQ(kelmu_test::ReadBytes(cut), std::vector<unsigned char>(good.begin(), good.begin() + 700));
    EXPECT_EQ(std::filesystem::last_write_time(cut), before);
}

TEST(RecordDump, ContinuousFilesReadInPieces) {
    // ObsPy's test.sac header made to count 100000 samples (sample i = i): a "ctn" path reads it as
    // two pieces of 40000 samples; the last 20000 are not read. A file under 40000 gives no piece.
    kelmu_test::TempFolder folder;
    std::filesystem::create_directory(folder / "ctn");
    std::vector<unsigned char> bytes = kelmu_test::ReadBytes(Sac("test.sac"));
    // Keeps the header and drops the original samples.
    bytes.resize(632);
    // Byte 316 of the header is npts. It must agree with the size set on the next line, 632 +
    // 400000 bytes, or the file would not match its own count.
    StoreLE32(bytes.data() + 316, 100000);
    bytes.resize(632 + 4 * 100000);
    for (int i = 0; i < 100000; ++i)
        StoreLEFloat(bytes.data() + 632 + 4 * i, static_cast<float>(i));
    const std::string longFile = folder / "ctn/long.sac";
    kelmu_test::WriteBytes(longFile, bytes);
    const std::string shortFile = folder / "ctn/short.SAC";
    kelmu_test::WriteBytes(shortFile, kelmu_test::ReadBytes(Sac("test.sac")));

    const Dumped d = Dump({longFile, shortFile});
    EXPECT_EQ(d.status, 0) << d.err;
    const std::vector<std::string> lines = Lines(d.out);
    // Four lines for the long file, with its two traces, and two for the short one, which has
    // none. A file without a piece is no failure: the status above is 0.
    ASSERT_EQ(lines.size(), 6u) << d.out;
    EXPECT_EQ(lines[1], "record QZ_WaveDataSAC traces 2");
    // The pieces have no station (the channel keeps its blanks: no trimming on this road).
    EXPECT_EQ(lines[2].rfind("trace 0 station - network - ", 0), 0u) << lines[2];
    // The sum of 0 to 39999 is 39999 * 40000 / 2 = 799980000. The second piece has 40000 more in
    // each of its 40000 samples, which adds 1600000000 and gives 2399980000.
    EXPECT_NE(lines[2].find(" samples 40000 first 0 1 2 last 39997 39998 39999 sum 799980000"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find(" samples 40000 first 40000 40001 40002 last 79997 79998 79999 sum 2399980000"),
              std::string::npos)
        << lines[3];
    EXPECT_EQ(lines[5], "record QZ_WaveDataSAC traces 0");
}

TEST(RecordDump, TwoFilesInOneCall) {
    const Dumped both = Dump({Sac("test.sac"), Sac("NL.HGN.00.BHZ.le.SAC")});
    EXPECT_EQ(both.status, 0);
    EXPECT_TRUE(both.err.empty()) << both.err;
    // The joint output is exactly the two single outputs in turn: no separator, no summary, and
    // nothing carried over from the first file to the second.
    EXPECT_EQ(both.out, Dump({Sac("test.sac")}).out + Dump({Sac("NL.HGN.00.BHZ.le.SAC")}).out);
    EXPECT_EQ(Lines(both.out).size(), 6u);
}

TEST(RecordDump, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--samples", "x", "a.sac"}, {"--samples", "-1", "a.sac"}}) {
        const Dumped d = Dump(args);
        EXPECT_EQ(d.status, 1);
        // An empty stdout shows that the arguments are turned down before the first "file" line is
        // printed.
        EXPECT_TRUE(d.out.empty());
        EXPECT_EQ(d.err, "usage: kelmu_record_dump [--samples N] FILE...\n");
    }
}

TEST(RecordDump, SegyFirstTracesGiveTheirNumpySamplesLessTheMean) {
    kelmu_test::TempFolder folder;
    // "sgy" anywhere in the name takes the SEG-Y road.
    const std::string example = folder / "example.sgy";
    std::filesystem::copy_file(DataPath("segy", "example.y_first_trace"), example);
    struct Case {
        std::string path, reference;
        long samples;
        double interval;
    };
    for (const Case& c : {Case{DataPath("segy", "1.sgy_first_trace"), "1.sgy_first_trace.npy", 8000, 250e-6},
                          Case{example, "example.y_first_trace.npy", 500, 2000e-6}}) {
        SCOPED_TRACE(c.path);
        const std::vector<float> ref = kelmu_test::ReadNpyFloats(DataPath("segy", c.reference));
        ASSERT_EQ(ref.size(), static_cast<std::size_t>(c.samples));
        const Dumped d = Dump({"--samples", "4", c.path});
        EXPECT_EQ(d.status, 0) << d.err;
        const std::vector<std::string> lines = Lines(d.out);
        ASSERT_EQ(lines.size(), 3u) << d.out;
        EXPECT_EQ(lines[1], "record QZ_WaveDataSegY traces 1");
        const TraceLine t = ParseTrace(lines[2]);
        EXPECT_EQ(t.samples, c.samples);
        EXPECT_DOUBLE_EQ(t.interval, c.interval);
        ASSERT_EQ(t.first.size(), 4u);
        ASSERT_EQ(t.last.size(), 4u);
        // The reader removes the mean: differences between samples are the file's, to float precision.
        for (int i = 1; i < 4; ++i) {
            // Subtracting the first sample cancels the removed mean, as (a - m) - (b - m) = a - b,
            // so the test need not know the mean.
            EXPECT_NEAR(t.first[i] - t.first[0], ref[i] - ref[0], 0.01) << i;
            // last[i] belongs to the reference sample at size - 4 + i: of 500 samples, last[1] is
            // number 497, counted from 0.
            EXPECT_NEAR(t.last[i] - t.first[0], ref[ref.size() - 4 + i] - ref[0], 0.01) << i;
        }
        EXPECT_NEAR(t.sum / c.samples, 0.0, 0.5); // the mean leaves out the two samples at each end
    }
}

TEST(RecordDump, SegyTracesStartOneSecondAfterTheirStamp) {
    // ObsPy's trace stamped 2005, day 353, 15:07:54; segyio's on the last second of 2021; a trace
    // whose header holds no time has no start.
    kelmu_test::TempFolder folder;
    const std::string unset = folder / "example.sgy";
    std::filesystem::copy_file(DataPath("segy", "example.y_first_trace"), unset);
    struct Case {
        std::string path;
        double start; // seconds since 1970, -1: none
    };
    // Day 353 of 2005 is 19 December, and 15:07:54 plus one second gives the 55 here. The same
    // second carries the stamp at the end of 2021 over into 2022, so minute, hour, day and year
    // must all roll over.
    for (const Case& c : {Case{DataPath("segy", "1.sgy_first_trace"), EpochSeconds(2005, 12, 19, 15, 7, 55)},
                          Case{DataPath("segy", "ieee.sgy"), EpochSeconds(2022, 1, 1, 0, 0, 0)},
                          Case{DataPath("segy", "ibm_little.sgy"), EpochSeconds(2022, 1, 1, 0, 0, 0)},
                          Case{unset, -1}}) {
        SCOPED_TRACE(c.path);
        const Dumped d = Dump({"--samples", "0", c.path});
        EXPECT_EQ(d.status, 0) << d.err;
        const std::vector<std::string> lines = Lines(d.out);
        ASSERT_GE(lines.size(), 3u) << d.out;
        // Trace lines begin at index 2, after "file" and "record". The assertion above makes sure
        // that there is at least one to check.
        for (std::size_t i = 2; i < lines.size(); ++i) {
            const TraceLine t = ParseTrace(lines[i]);
            if (c.start < 0)
                EXPECT_EQ(t.start, "-");
            else
                EXPECT_NEAR(ParseStart(t.start), c.start, 5e-5) << t.start;
        }
    }
}

TEST(RecordDump, KnetComponentGivesItsCountsLessTheirMean) {
    kelmu_test::TempFolder folder;
    const std::string path = folder / "AKT013.EW";
    std::filesystem::copy_file(DataPath("knet", "test.knet"), path);
    const Dumped d = Dump({"--samples", "2", path});
    EXPECT_EQ(d.status, 0) << d.err;
    const std::vector<std::string> lines = Lines(d.out);
    ASSERT_EQ(lines.size(), 3u) << d.out;
    EXPECT_EQ(lines[1], "record QZ_WaveDataOther traces 1");
    const TraceLine t = ParseTrace(lines[2]);
    EXPECT_EQ(t.samples, 5900);
    EXPECT_DOUBLE_EQ(t.interval, 0.01);
    // tests/tools/knet_reference.py: the counts -18205, -17995 and the last -15280 less the mean.
    ASSERT_EQ(t.first.size(), 2u);
    // The removed mean is -18008.7295: -18205 less it gives -196.2705, -17995 gives 13.7295, which
    // is 210 more, and -15280 gives 2728.7295.
    EXPECT_NEAR(t.first[0], -196.2705, 2e-3);
    EXPECT_NEAR(t.first[1], -196.2705 + 210, 2e-3);
    EXPECT_NEAR(t.last[1], 2728.7295, 2e-3);
    // The record time 1996/08/11 03:12:39 less the recorder's 15 s.
    EXPECT_NEAR(ParseStart(t.start), EpochSeconds(1996, 8, 11, 3, 12, 24), 5e-5) << t.start;
}

TEST(RecordDump, EightCharacterSacCodesArePrintedWhole) {
    std::vector<unsigned char> bytes = kelmu_test::ReadBytes(Sac("test.sac"));
    // Exactly eight bytes, without the literal's closing null: a ninth would spill into the next
    // header field. The code thus fills its field with no terminator, and a reader has to stop at
    // the field's width.
    std::memcpy(bytes.data() + 440, "ABCDEFGH", 8); // kstnm
    std::memcpy(bytes.data() + 600, "HHZABCDE", 8); // kcmpnm
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "codes.sac", bytes);
    const Dumped d = Dump({"--samples", "0", folder / "codes.sac"});
    EXPECT_EQ(d.status, 0) << d.err;
    const std::vector<std::string> lines = Lines(d.out);
    ASSERT_EQ(lines.size(), 3u) << d.out;
    const TraceLine t = ParseTrace(lines[2]);
    EXPECT_EQ(t.station, "\"ABCDEFGH\"");
    EXPECT_EQ(t.channel, "\"HHZABCDE\"");
}

TEST(RecordDump, RecorderSeg2FileGivesItsSampleColumns) {
    // The .DAT beside the file holds counts times DESCALING_FACTOR times 1000, eight decimals.
    const double descale[3] = {2.17378e-05, 2.19941e-05, 2.14815e-05};
    // One list per column of the text file, in the order of the traces. A count of 100 in the
    // first column is written as 2.17378; dividing by 2.17378e-05 * 1000 brings back 100. Rounding
    // removes the error of the eight decimals, which is far below half a count.
    std::vector<std::vector<double>> counts(3);
    {
        std::ifstream in(DataPath("seg2", "20130107_103041000.CET.3c.cont.0.DAT"));
        double v[3];
        while (in >> v[0] >> v[1] >> v[2])
            for (int c = 0; c < 3; ++c)
                counts[c].push_back(std::round(v[c] / (descale[c] * 1000.0)));
    }
    ASSERT_EQ(counts[0].size(), 2000u);
    // The program opens SEG-2 by the ending ".sg2" (or ".dat"), not ".seg2".
    kelmu_test::TempFolder folder;
    const std::string file = folder / "recorder.sg2";
    kelmu_test::WriteBytes(file,
                           kelmu_test::ReadBytes(DataPath("seg2", "20130107_103041000.CET.3c.cont.0.seg2")));
    // 1000 samples from each end cover all 2000 of a trace, with no gap and no overlap.
    const Dumped d = Dump({"--samples", "1000", file});
    EXPECT_EQ(d.status, 0) << d.err;
    const std::vector<std::string> lines = Lines(d.out);
    ASSERT_EQ(lines.size(), 5u) << d.out;
    EXPECT_EQ(lines[1], "record QZ_WaveDataSeg2 traces 3");
    for (int c = 0; c < 3; ++c) {
        const TraceLine t = ParseTrace(lines[2 + c]);
        EXPECT_EQ(t.index, c);
        EXPECT_EQ(t.station, "-");
        EXPECT_EQ(t.start, "-"); // the recorder writes no start as a Julian day
        EXPECT_DOUBLE_EQ(t.interval, 0.001);
        EXPECT_EQ(t.samples, 2000);
        ASSERT_EQ(t.first.size(), 1000u);
        ASSERT_EQ(t.last.size(), 1000u);
        double sum = 0;
        for (int k = 0; k < 2000; ++k) {
            sum += counts[c][k];
            // The first half is compared with "first" and the second with "last": k = 1000 is
            // last[0]. An assertion, not an expectation, so that a wrong column stops at its first
            // bad sample instead of reporting up to 2000.
            ASSERT_EQ(k < 1000 ? t.first[k] : t.last[k - 1000], counts[c][k]) << c << " " << k;
        }
        // Whole counts add up in a double without rounding, so the sums must be equal.
        EXPECT_EQ(t.sum, sum);
    }
}
