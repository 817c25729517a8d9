/*
 * Checks the reading of miniSEED files, full SEED volumes and station lists, mostly against
 * decodings by libmseed that lie beside the fixtures. The tests work at three levels: the sample
 * decoders get hand-built bytes, ReadSeedRecords and JoinSeedSegments turn a file into segments,
 * and QZ_WaveDataSeed turns a file into traces with headers and stations. Variants of a fixture
 * are made by loading its bytes, changing or copying them, and writing them to a temporary folder
 * under a name that suits the reader wanted. Where reports matter, a ReportCapture has to exist
 * before the read starts. The tests share only constants and helpers, so none depends on another
 * having run.
 */
#include "core/time_calendar.h"
#include "formats/mseed.h"
#include "formats/registry.h"
#include "formats/seed_decode.h"
#include "formats/seed_record.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#ifdef KELMU_HAVE_LIBMSEED
#include <libmseed.h>
#endif

using kelmu_test::DataPath;

namespace {

// One segment of libmseed's decoding (a .ref.txt beside each fixture).
struct RefSegment {
    std::string id;
    std::int64_t startMicros = 0;
    // Samples per second, as the reference gives it; the traces of QZ_WaveDataSeed hold the
    // inverse, so 200 here stands against an interval of 0.005 s.
    double rate = 0;
    // Last letter of the reference's type field: 'i' is compared exactly and 'a' is text without
    // samples; other letters are compared as floating point.
    char type = 'i';
    // Kept as double so that 32-bit integers arrive unrounded; the comparisons narrow them to
    // float, the type the reader stores. Stays empty for a text segment.
    std::vector<double> samples;
};

// Gives microseconds since 1970 in UTC. The fraction is read as a whole number, not as a decimal,
// so it needs all six digits: ".915000" gives 915000 microseconds, where ".915" would give 915. A
// time without a fraction leaves it at 0.
std::int64_t IsoToMicros(const std::string& iso) {
    std::tm tm{};
    int us = 0;
    std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                &tm.tm_min, &tm.tm_sec, &us);
    // The tm structure counts years from 1900 and months from 0, so 2008-01 becomes 108 and 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC; mktime would shift the result by the time zone of the
    // machine running the test. The cast comes before the multiplication to keep the product in 64
    // bits.
    return static_cast<std::int64_t>(timegm(&tm)) * 1000000 + us;
}

// Parses a reference in one pass: a line starting with "TRACE " opens a segment, and the lines
// after it are its samples, one number each, until the next such line. Lines before the first
// heading are ignored. A path that can't be opened gives an empty list, which is why some callers
// check the size before they index it.
std::vector<RefSegment> ReadReference(const std::string& path) {
    std::ifstream in(path);
    std::vector<RefSegment> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TRACE ", 0) == 0) {
            RefSegment s;
            std::istringstream f(line.substr(6));
            // The sample count is read into n only to get past it to the type; the number of
            // samples comes from the lines that follow.
            std::string start, rate, n, type;
            f >> s.id >> start >> rate >> n >> type;
            // The start and rate fields carry a label of six and five characters before their
            // value, which the two substr calls cut off.
            s.startMicros = IsoToMicros(start.substr(6));
            s.rate = std::stod(rate.substr(5));
            s.type = type.back();
            out.push_back(s);
        } else if (!out.empty() && out.back().type != 'a') {
            out.back().samples.push_back(std::stod(line));
        }
    }
    return out;
}

// Puts the codes in the order of the reference's ids. An empty location still leaves its two dots,
// as in "XX.FAR..HHZ".
std::string SegmentId(const SeedSegment& s) {
    return s.network + "." + s.station + "." + s.location + "." + s.channel;
}

// Runs the two lower stages of a read, records and then segments, without building traces. It
// returns a value, so it can only use EXPECT checks: a file that fails to open is told, yet the
// function goes on and returns what it has.
std::vector<SeedSegment> Segments(const std::string& path, bool* found, std::string* reports = nullptr) {
    // Declared before the reporter and the read, so that it is in place when the first report
    // comes.
    kelmu_test::ReportCapture capture;
    ByteSource source;
    EXPECT_TRUE(source.OpenFile(path));
    ReadReporter reporter(path);
    std::vector<SeedRecord> records;
    EXPECT_TRUE(ReadSeedRecords(source, reporter, records, found));
    if (reports)
        *reports = capture.Texts();
    return JoinSeedSegments(records);
}

// Compares a fixture with its reference segment by segment, in file order. The ASSERT checks leave
// this function only, so after a mismatch the caller's loop still goes on to the next fixture,
// with SCOPED_TRACE telling which one failed.
void ExpectMatchesReference(const std::string& folder, const std::string& name) {
    SCOPED_TRACE(name);
    const std::vector<RefSegment> ref = ReadReference(DataPath(folder, name + ".ref.txt"));
    bool found = false;
    std::string reports;
    const std::vector<SeedSegment> got = Segments(DataPath(folder, name), &found, &reports);
    // These fixtures must read without a single report; one that is expected to complain, such as
    // no_blockette_1000.mseed, needs a test of its own.
    EXPECT_EQ(reports, "");
    // Index into the decoded segments. It runs apart from the reference's index because text
    // segments stand in the reference but give no decoded segment: with the types a, i, i the two
    // numeric ones meet got[0] and got[1].
    std::size_t numeric = 0;
    for (const RefSegment& r : ref) {
        if (r.type == 'a')
            continue;
        // Has to be fatal, since the next line indexes got with this number.
        ASSERT_LT(numeric, got.size());
        const SeedSegment& g = got[numeric++];
        EXPECT_EQ(SegmentId(g), r.id);
        EXPECT_EQ(g.startMicros, r.startMicros);
        EXPECT_DOUBLE_EQ(g.rate, r.rate);
        ASSERT_EQ(g.samples.size(), r.samples.size());
        for (std::size_t i = 0; i < r.samples.size(); ++i) {
            // Integers must agree exactly once both sides are narrowed to float. Floating samples
            // passed through decimal text in the reference, so they may differ by the few
            // last-place units that ASSERT_FLOAT_EQ allows.
            if (r.type == 'i')
                ASSERT_EQ(g.samples[i], static_cast<float>(r.samples[i])) << i;
            else
                ASSERT_FLOAT_EQ(g.samples[i], static_cast<float>(r.samples[i])) << i;
        }
    }
    // Catches segments decoded beyond those of the reference, which the loop above would never
    // look at.
    EXPECT_EQ(numeric, got.size());
}

// A name added here needs a ".ref.txt" beside its file and must read without reports, because
// ExpectMatchesReference demands both. The list also feeds the test of joined files, where each
// fixture is read from memory and again inside one long file.
const char* const kMseedFixtures[] = {
    "BW.BGLD.__.EHE.D.2008.001.first_10_records",
    "float32_Float32_bigEndian.mseed",
    "float32_Float32_littleEndian.mseed",
    "float64_Float64_bigEndian.mseed",
    "float64_Float64_littleEndian.mseed",
    "fullASCII_bigEndian.mseed",
    "fullASCII_littleEndian.mseed",
    "gaps.mseed",
    "int16_INT16_bigEndian.mseed",
    "int16_INT16_littleEndian.mseed",
    "int32_INT32_bigEndian.mseed",
    "int32_INT32_littleEndian.mseed",
    "int32_Steim1_bigEndian.mseed",
    "int32_Steim1_littleEndian.mseed",
    "int32_Steim2_bigEndian.mseed",
    "int32_Steim2_littleEndian.mseed",
    "nan_float32.mseed",
    "nan_float64.mseed",
    "smallASCII_bigEndian.mseed",
    "smallASCII_littleEndian.mseed",
    "steim2.mseed",
    "test.mseed",
    "two_channels.mseed",
    // Written by tests/tools/mseed_fixtures.cpp: the cases of the read's bounds, noise before the
    // first record, 10000 ticks with a blockette 1001, one channel at two locations.
    "far_apart.mseed",
    "coarse_beside_fine.mseed",
    "gap_across_days.mseed",
    "noise_first.mseed",
    "ticks_10000.mseed",
    "two_locations.mseed",
};

// Steim words of a first frame: nibbles, X0, Xn, then data words.
std::vector<unsigned char> Frame(std::uint32_t nibbles, std::int32_t x0, std::int32_t xn,
                                 const std::vector<std::uint32_t>& words) {
    // A frame is 16 words of 4 bytes. Word 0 holds a two-bit code for each word, that of word i at
    // bit 30 - 2i, so data word 3 has its code at bit 24. Words not given stay zero with code 0,
    // meaning no differences. Three words are taken by the head, which leaves room for 13 in the
    // argument.
    std::vector<unsigned char> f(64, 0);
    // Writes the most significant byte first whatever the machine's own order, to match the true
    // that the tests pass to the decoders for big-endian data.
    const auto put = [&](int i, std::uint32_t w) {
        f[4 * i] = static_cast<unsigned char>(w >> 24);
        f[4 * i + 1] = static_cast<unsigned char>(w >> 16);
        f[4 * i + 2] = static_cast<unsigned char>(w >> 8);
        f[4 * i + 3] = static_cast<unsigned char>(w);
    };
    put(0, nibbles);
    // The constants are signed; the casts keep their bit pattern, so a negative one is stored in
    // two's complement.
    put(1, static_cast<std::uint32_t>(x0));
    put(2, static_cast<std::uint32_t>(xn));
    for (std::size_t i = 0; i < words.size(); ++i)
        put(static_cast<int>(3 + i), words[i]);
    return f;
}

} // namespace

// The decoder sums the differences from X0: 100, then +1, +2 and +3 give 101, 103 and 106. The
// last equals Xn, the reverse constant, so the outcome is both complete and matching.
TEST(SeedDecodeTest, Steim1FirstSampleIsTheForwardConstant) {
    // Word 3, code 1: the differences 0, 1, 2, 3 from X0 = 100.
    const auto f = Frame(1u << (30 - 6), 100, 106, {0x00010203u});
    float out[4] = {};
    const SteimOutcome o = DecodeSteim1(f.data(), f.size(), true, out, 4);
    EXPECT_EQ(o.differences, 4);
    EXPECT_TRUE(o.complete);
    EXPECT_TRUE(o.lastSampleMatches);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{100, 101, 103, 106}));
}

TEST(SeedDecodeTest, FramesHoldingTooFewDifferencesOrAWrongLastSampleAreTold) {
    const auto f = Frame(1u << (30 - 6), 100, 106, {0x00010203u});
    float out[5] = {};
    // Five samples are asked of a frame that holds four differences. The outcome still tells how
    // many were found, so a caller can say how much is short.
    const SteimOutcome shortOf = DecodeSteim1(f.data(), f.size(), true, out, 5);
    EXPECT_EQ(shortOf.differences, 4);
    EXPECT_FALSE(shortOf.complete);
    // The same differences end at 106 while the frame now claims 107. Completeness and the
    // last-sample check are separate answers: the count is met, only the constant disagrees.
    const auto g = Frame(1u << (30 - 6), 100, 107, {0x00010203u});
    const SteimOutcome wrong = DecodeSteim1(g.data(), g.size(), true, out, 4);
    EXPECT_TRUE(wrong.complete);
    EXPECT_FALSE(wrong.lastSampleMatches);
    // More differences than asked for: exactly the count written, the larger number returned.
    float two[3] = {0, 0, -7};
    const SteimOutcome more = DecodeSteim1(f.data(), f.size(), true, two, 2);
    EXPECT_EQ(more.differences, 4);
    // The third element is a guard: -7 still standing shows that nothing was written past the two
    // samples asked for.
    EXPECT_EQ(two[2], -7);
}

// Shows two things at once. The field 0x4000 has only its top bit of 15 set and must come out as
// -16384, not 16384. And the first difference, 16383, must not be added to the first sample, which
// is X0 = 5 itself; the second sample is then 5 - 16384 = -16379.
TEST(SeedDecodeTest, Steim2PackingsSignExtendEachDifference) {
    // Code 2 dnib 2: two 15-bit fields 0x3FFF, 0x4000 -> 16383, -16384.
    const std::uint32_t w = (2u << 30) | (0x3FFFu << 15) | 0x4000u;
    const auto f = Frame(2u << (30 - 6), 5, 5 + -16384, {w});
    float out[2] = {};
    const SteimOutcome o = DecodeSteim2(f.data(), f.size(), true, out, 2);
    EXPECT_EQ(o.differences, 2);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 5 - 16384);
    EXPECT_TRUE(o.lastSampleMatches);
}

TEST(SeedDecodeTest, PlainEncodingsRefuseCountsBeyondTheirBytes) {
    // One buffer serves several types, big-endian: ff fe is -2 and 00 02 is 2 as 16-bit integers,
    // and the last four bytes, 3f 80 00 00, are 1.0 as a 32-bit float.
    const unsigned char be[8] = {0xff, 0xfe, 0x00, 0x02, 0x3f, 0x80, 0x00, 0x00};
    float out[4] = {};
    // Two samples need only 4 of the 8 bytes; bytes left over are no reason to refuse.
    EXPECT_TRUE(DecodeInt16(be, 8, true, out, 2));
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(out[1], 2);
    EXPECT_TRUE(DecodeFloat32(be + 4, 4, true, out, 1));
    EXPECT_EQ(out[0], 1.0f);
    // Three 32-bit integers need 12 bytes and two 64-bit floats 16, but only 8 are there. The
    // count is checked against the size for each width and the answer is false, not a partial
    // success.
    EXPECT_FALSE(DecodeInt32(be, 8, true, out, 3));
    EXPECT_FALSE(DecodeFloat64(be, 8, false, out, 2));
}

// The broadest check of decoding: byte orders, encodings, gaps, text records and leading noise all
// pass through the same comparison.
TEST(MiniSeedTest, EveryFixtureMatchesLibmseed) {
    for (const char* name : kMseedFixtures)
        ExpectMatchesReference("mseed", name);
}

// An open decodes each record's samples straight into its trace: the traces equal those placed from
// records decoded first (the road of a list of files), bit for bit, and a read that leaves the samples
// in the file finds the same records, with the same reports, as one that decodes them.
TEST(MiniSeedTest, SamplesDecodedIntoTheTraceEqualThoseDecodedFirst) {
    std::vector<std::string> names(std::begin(kMseedFixtures), std::end(kMseedFixtures));
    // Not among the shared fixtures because it gives a report when read; here that is wanted, as
    // it makes the comparison of reports more than one of empty texts.
    names.push_back("no_blockette_1000.mseed");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = DataPath("mseed", name);
        // Stays alive for both reads, so its text grows: the second read's reports are added
        // behind the first's. That is why the expected text further down is the first read's
        // reports written twice.
        kelmu_test::ReportCapture capture;
        ByteSource source;
        ASSERT_TRUE(source.OpenFile(path));
        std::vector<SeedRecord> decoded, inFile;
        bool found = false;
        ReadReporter first(path), second(path);
        ASSERT_TRUE(ReadSeedRecords(source, first, decoded, &found));
        const std::string decodedReports = capture.Texts();
        // The last argument leaves the samples in the file; such a record still knows its count
        // and offset, from which DecodeSeedRecordInto can fetch them later from the same source.
        ASSERT_TRUE(ReadSeedRecords(source, second, inFile, &found, true));
        EXPECT_EQ(capture.Texts(), decodedReports + decodedReports);
        ASSERT_EQ(inFile.size(), decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            EXPECT_EQ(inFile[i].offset, decoded[i].offset);
            ASSERT_EQ(inFile[i].SampleCount(), decoded[i].SampleCount());
            // The caller provides the room: one float for each sample the record promises, sized
            // here by the record that was decoded at once.
            std::vector<float> x(decoded[i].samples.size());
            ASSERT_TRUE(DecodeSeedRecordInto(source, inFile[i], x.data()));
            // Compares bytes, not values, because a NaN is unequal to itself and would fail a
            // comparison by value even when both ways of decoding agree.
            EXPECT_EQ(std::memcmp(x.data(), decoded[i].samples.data(), x.size() * sizeof(float)), 0) << i;
        }

        QZ_WaveDataSeed opened, listed;
        // A read that fails must leave no traces in a fresh object, hence the 0 expected below
        // when ok is 0.
        const int ok = opened.Read(path, 1, 0, 0);
        listed.ReadMiniSeedList({path});
        ASSERT_EQ(opened.GetTraceCount(), ok ? listed.GetTraceCount() : 0);
        for (int t = 0; t < opened.GetTraceCount(); ++t) {
            const QZ_WaveTrace& a = *opened.GetTrace(t);
            const QZ_WaveTrace& b = *listed.GetTrace(t);
            ASSERT_EQ(a.GetSampleCount(), b.GetSampleCount()) << t;
            // Equal counts were asserted just before, so the byte length taken from one trace
            // holds for the other as well.
            EXPECT_EQ(std::memcmp(a.GetSamples(), b.GetSamples(), sizeof(float) * a.GetSampleCount()), 0)
                << t;
        }
    }
}

// The file is read a block at a time: fixtures one after another, with bytes that are no record between
// them, give each fixture's records at its place, however the blocks fall.
TEST(MiniSeedTest, RecordsAcrossTheReadBlocksAreThoseOfEachPiece) {
    kelmu_test::TempFolder folder;
    std::string joined;
    std::vector<SeedRecord> expected;
    for (int round = 0; round < 3; ++round) {
        for (const char* name : kMseedFixtures) {
            // Held in a named string for the whole pass, so the bytes outlive the source made over
            // them.
            const std::string bytes = kelmu_test::ReadText(DataPath("mseed", name));
            ByteSource piece = ByteSource::FromMemory(bytes.data(), bytes.size(), name);
            ReadReporter reporter(name);
            bool found = false;
            std::vector<SeedRecord> records;
            ASSERT_TRUE(ReadSeedRecords(piece, reporter, records, &found));
            for (SeedRecord& r : records) {
                // Must come before joined grows: its size at this moment is where the fixture will
                // begin in the long file, and the record's own offset is added to it.
                r.offset += joined.size();
                expected.push_back(std::move(r));
            }
            // The filler is 37 bytes, not a multiple of 64, so the fixtures after it begin at
            // shifting places in the file instead of falling on the same alignment each time.
            joined += bytes + std::string(37, 'x');
        }
    }
    // Guards the test's purpose: joined must exceed 262144 bytes, since a short file could fit in
    // one block and leave no boundary to cross. Should the fixtures shrink, raise the number of
    // rounds.
    ASSERT_GT(joined.size(), std::size_t{1} << 18);
    const std::string path = kelmu_test::WriteText(folder / "joined.mseed", joined);
    ByteSource source;
    ASSERT_TRUE(source.OpenFile(path));
    ReadReporter reporter(path);
    bool found = false;
    std::vector<SeedRecord> got;
    ASSERT_TRUE(ReadSeedRecords(source, reporter, got, &found));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].offset, expected[i].offset) << i;
        EXPECT_EQ(got[i].header.startMicros, expected[i].header.startMicros) << i;
        ASSERT_EQ(got[i].samples.size(), expected[i].samples.size()) << i;
        EXPECT_EQ(std::memcmp(got[i].samples.data(), expected[i].samples.data(),
                              got[i].samples.size() * sizeof(float)),
                  0)
            << i;
    }
}

// Headers whose meaning reaches far into the record are read whole wherever the record falls in the
// read's blocks: 1024-byte records whose blockette 1000 is their last 8 bytes, behind a blockette 1001,
// with bytes that are no record between them; and records without blockette 1000, whose length is the
// distance to the next header.
TEST(MiniSeedTest, HeadersReachingFarAreReadWholeAcrossTheReadBlocks) {
    // Reads a piece alone, then 60 copies of it in a row, and expects the records of the single
    // read again for each copy at its place. The ASSERT checks end only this lambda, so the second
    // scenario runs even if the first fails.
    const auto expectRepeats = [](const std::vector<unsigned char>& piece, bool noise) {
        kelmu_test::ReportCapture capture;
        ByteSource one = ByteSource::FromMemory(piece.data(), piece.size(), "piece");
        std::vector<SeedRecord> expected, got;
        bool found = false;
        ReadReporter first("piece"), second("file");
        ASSERT_TRUE(ReadSeedRecords(one, first, expected, &found));
        ASSERT_FALSE(expected.empty());
        std::vector<unsigned char> file;
        std::vector<std::uint64_t> starts;
        for (int i = 0; i < 60; ++i) {
            // Taken before the copy is appended, so it is the offset of the copy's first byte.
            starts.push_back(file.size());
            file.insert(file.end(), piece.begin(), piece.end());
            // The filler grows by 37 bytes a turn and wraps at 701: 13 bytes for i = 0, 50 for i =
            // 1, 15 for i = 19 (703 % 701 = 2). The copies thus land at many different places
            // relative to the blocks.
            if (noise)
                file.insert(file.end(), 13 + i * 37 % 701, 'x');
        }
        ByteSource all = ByteSource::FromMemory(file.data(), file.size(), "file");
        ASSERT_TRUE(ReadSeedRecords(all, second, got, &found));
        ASSERT_EQ(got.size(), starts.size() * expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Records come in file order, so record i belongs to copy i / n and is record i % n of
            // the piece. With two records in a piece, record 5 is the second one of copy 2.
            const SeedRecord& e = expected[i % expected.size()];
            EXPECT_EQ(got[i].offset, starts[i / expected.size()] + e.offset) << i;
            EXPECT_EQ(got[i].header.has1000, e.header.has1000) << i;
            EXPECT_EQ(got[i].header.recordLength, e.header.recordLength) << i;
            EXPECT_EQ(got[i].samples, e.samples) << i;
        }
    };
    const std::vector<unsigned char> small =
        kelmu_test::ReadBytes(DataPath("mseed", "int32_INT32_bigEndian.mseed"));
    // The bytes patched below rely on this fixture being one short record with its blockette 1000
    // at byte 48.
    ASSERT_EQ(small.size(), 256u);
    std::vector<unsigned char> record(small.begin(), small.end());
    // Only the chain of blockettes and the length change. The fixed header's sample count and data
    // offset stay, so the samples are still found where the small record had them.
    record.resize(1024, 0);
    record[39] = 2;  // two blockettes
    record[47] = 48; // the first at 48: a 1001 pointing at 1016
    const unsigned char b1001[8] = {0x03, 0xe9, 0x03, 0xf8, 0, 0, 0, 0};
    // Overwrites the original blockette 1000 at 48, which leaves the one at the far end as the
    // only place that tells length and encoding. Bytes 03 e9 are 1001, and 03 f8 is 1016, the
    // offset of the next blockette.
    std::copy(std::begin(b1001), std::end(b1001), record.begin() + 48);
    // Encoding and word order are carried over from the small record's own blockette 1000, at its
    // bytes 4 and 5. The length is a power of two: 10 means 2^10 = 1024 bytes, the new size.
    const unsigned char b1000[8] = {0x03, 0xe8, 0, 0, small[52], small[53], 10, 0};
    std::copy(std::begin(b1000), std::end(b1000), record.begin() + 1016);
    {
        SCOPED_TRACE("blockette 1000 at the record's end");
        expectRepeats(record, true);
    }
    {
        SCOPED_TRACE("no blockette 1000");
        // No filler here: the length of such a record is measured to the next header, so bytes in
        // between would count as part of it and change recordLength.
        expectRepeats(kelmu_test::ReadBytes(DataPath("mseed", "no_blockette_1000.mseed")), false);
    }
}

TEST(MiniSeedTest, FilesThatAreNotSeedAreRefusedQuietly) {
    for (const char* name : {"not.mseed", "not2.mseed"}) {
        SCOPED_TRACE(name);
        // Starts as true so that the false expected below proves the reader set it, and isn't just
        // the initial value.
        bool found = true;
        std::string reports;
        EXPECT_TRUE(Segments(DataPath("mseed", name), &found, &reports).empty());
        EXPECT_FALSE(found);
        EXPECT_EQ(reports, "");
        const std::vector<unsigned char> head = kelmu_test::ReadBytes(DataPath("mseed", name));
        // Identification, the segment level and the full read have to agree that this is no SEED
        // file; the last must give 0 with no report, so that another reader can be tried without a
        // false complaint.
        EXPECT_EQ(IdentifySeedFile(head.data(), head.size(), name), 0);
        kelmu_test::ReportCapture capture;
        QZ_WaveDataSeed d;
        EXPECT_EQ(d.Read(DataPath("mseed", name), 1, 0, 0), 0);
        EXPECT_TRUE(capture.Reports().empty());
    }
}

TEST(MiniSeedTest, LittleEndianHeadersTakeTheOrderOfAValidYearAndDay) {
    const std::vector<unsigned char> b =
        kelmu_test::ReadBytes(DataPath("mseed", "int32_Steim2_littleEndian.mseed"));
    SeedRecordHeader h;
    ASSERT_TRUE(ParseSeedRecordHeader(b.data(), b.size(), h));
    EXPECT_FALSE(h.bigEndianHeader);
    // Header order and data order are separate answers, since blockette 1000 states the word order
    // of the data on its own; in this fixture both are little-endian.
    EXPECT_FALSE(h.bigEndianData);
    EXPECT_EQ(h.encoding, kSeedSteim2);
    EXPECT_EQ(h.sampleCount, 50);
}

// The header parser has to follow the chain of blockettes, not expect the 1000 first. If it
// stopped at the 1001, length and encoding would be missing, and the records of both channels
// could not be placed in the file.
TEST(MiniSeedTest, Blockette1000IsFoundAfterABlockette1001) {
    const std::vector<unsigned char> b = kelmu_test::ReadBytes(DataPath("mseed", "two_channels.mseed"));
    SeedRecordHeader h;
    ASSERT_TRUE(ParseSeedRecordHeader(b.data(), b.size(), h));
    EXPECT_TRUE(h.has1000);
    EXPECT_EQ(h.recordLength, 512);
    QZ_WaveDataSeed d;
    ASSERT_EQ(d.Read(DataPath("mseed", "two_channels.mseed"), 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 2);
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 386);
    EXPECT_EQ(d.GetTrace(1)->GetSampleCount(), 386);
}

TEST(MiniSeedTest, TimeCorrectionIsAppliedWhenTheFlagSaysItWasNot) {
    const std::vector<unsigned char> b = kelmu_test::ReadBytes(DataPath("mseed", "gaps.mseed"));
    SeedRecordHeader h;
    ASSERT_TRUE(ParseSeedRecordHeader(b.data(), b.size(), h));
    // The header says 2008-01-01 00:00:00.0650; the correction is -0.15 s.
    EXPECT_EQ(h.startMicros, IsoToMicros("2007-12-31T23:59:59.915000"));
}

TEST(MiniSeedTest, GapsStayGapsAndTheTraceSpansTheFile) {
    const std::vector<RefSegment> ref = ReadReference(DataPath("mseed", "gaps.mseed.ref.txt"));
    // Four segments mean three gaps, and the last segment is needed for the span computed below.
    ASSERT_EQ(ref.size(), 4u);
    QZ_WaveDataSeed d;
    ASSERT_EQ(d.Read(DataPath("mseed", "gaps.mseed"), 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 1);
    const QZ_WaveTrace& t = *d.GetTrace(0);
    EXPECT_DOUBLE_EQ(t.GetSampleInterval(), 0.005);
    const RefSegment& last = ref.back();
    // Steps from the first start to the last at 200 Hz, plus the last segment's own samples; a gap
    // thus counts in full toward the trace's length. Dividing by 1e6 makes the product floating,
    // and llround takes the nearest step rather than cutting down.
    const std::int64_t span = std::llround((last.startMicros - ref[0].startMicros) * 200 / 1e6) +
                              static_cast<std::int64_t>(last.samples.size());
    ASSERT_EQ(t.GetSampleCount(), span);
    for (const RefSegment& r : ref) {
        // Each segment must sit at its own time in the trace. Only recorded samples are compared;
        // what fills the gaps is not checked here.
        const std::int64_t at = std::llround((r.startMicros - ref[0].startMicros) * 200 / 1e6);
        for (std::size_t i = 0; i < r.samples.size(); ++i)
            ASSERT_EQ(t.GetSample(at + static_cast<std::int64_t>(i)), static_cast<float>(r.samples[i]));
    }
    // Date and time come from the corrected start, so the file header says 2007 although the
    // record's raw time is in 2008.
    EXPECT_EQ(std::string(d.GetFileHeader()->ACQUISITION_DATE), "2007/12/31");
    EXPECT_EQ(std::string(d.GetFileHeader()->ACQUISITION_TIME), "23:59:59.915");
    EXPECT_EQ(d.GetFileHeader()->TIME_SEC_USEC[1], 915000u);
    EXPECT_EQ(std::string(d.GetFileHeader()->NOTE), "miniSeed: gaps.mseed");
    EXPECT_EQ(std::string(t.GetHeader().UNIT), "mm/s");
    EXPECT_DOUBLE_EQ(t.GetDescale(), 1e-6);
    EXPECT_NE(t.GetSacHeader(), nullptr);
}

TEST(MiniSeedTest, RepeatedRecordsDoNotLengthenATrace) {
    std::vector<unsigned char> b = kelmu_test::ReadBytes(DataPath("mseed", "steim2.mseed"));
    // A copy is needed because inserting a vector's own range into itself is undefined: growth may
    // move the elements the iterators point at.
    const std::vector<unsigned char> again = b;
    b.insert(b.end(), again.begin(), again.end());
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "twice.mseed", b);
    QZ_WaveDataSeed d;
    ASSERT_EQ(d.Read(folder / "twice.mseed", 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 1);
    // The same 5980 samples as the file gives once. Records are placed by time, so the second set
    // falls on the places of the first instead of following it.
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 5980);
}

TEST(MiniSeedTest, AWrongReverseIntegrationConstantIsReportedAndTheSamplesKept) {
    std::vector<unsigned char> b = kelmu_test::ReadBytes(DataPath("mseed", "int32_Steim1_bigEndian.mseed"));
    SeedRecordHeader h;
    ASSERT_TRUE(ParseSeedRecordHeader(b.data(), b.size(), h));
    // Xn is the third word of the first frame, bytes 8 to 11 after the data offset. In big-endian
    // order byte 11 is the lowest, so flipping its last bit shifts the constant by exactly 1 and
    // touches no difference.
    b[static_cast<std::size_t>(h.dataOffset) + 11] ^= 1; // the reverse integration constant
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "bad.mseed", b);
    bool found = false;
    std::string reports;
    const std::vector<SeedSegment> got = Segments(folder / "bad.mseed", &found, &reports);
    EXPECT_NE(reports.find("reverse integration constant"), std::string::npos) << reports;
    EXPECT_NE(reports.find("samples kept"), std::string::npos) << reports;
    const std::vector<RefSegment> ref =
        ReadReference(DataPath("mseed", "int32_Steim1_bigEndian.mseed.ref.txt"));
    // The differences are intact and the damaged constant serves only as a check, so the samples
    // still equal the reference.
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].samples.size(), ref[0].samples.size());
    for (std::size_t i = 0; i < got[0].samples.size(); ++i)
        ASSERT_EQ(got[0].samples[i], static_cast<float>(ref[0].samples[i])) << i;
}

// A file read as the program reads it, with the texts of its reports.
struct SeedRead {
    int result = 0;
    std::string reports;
};
// The object is the caller's, so its traces can be examined afterwards; the capture ends with this
// call, hence the texts are copied out first.
SeedRead ReadSeed(QZ_WaveDataSeed& d, const std::string& path) {
    kelmu_test::ReportCapture capture;
    SeedRead r;
    r.result = d.Read(path, 1, 0, 0);
    r.reports = capture.Texts();
    return r;
}

std::int64_t SamplesHeld(const QZ_WaveData& d) {
    // Summed in 64 bits, as the totals this guards against run to a billion samples and more.
    std::int64_t n = 0;
    for (int i = 0; i < d.GetTraceCount(); ++i)
        n += d.GetTrace(i)->GetSampleCount();
    return n;
}

TEST(MiniSeedTest, ChannelsFarApartKeepTheirOwnStarts) {
    // XX.FAR..HHN begins 16 months after XX.FAR..HHZ: it is not padded to the common start.
    QZ_WaveDataSeed d;
    const SeedRead r = ReadSeed(d, DataPath("mseed", "far_apart.mseed"));
    ASSERT_EQ(r.result, 1);
    EXPECT_NE(r.reports.find("XX.FAR..HHN: starts 4.19904e+07 s after the common start, further than the "
                             "longest trace lasts; not aligned"),
              std::string::npos)
        << r.reports;
    ASSERT_EQ(d.GetTraceCount(), 2);
    // The start of the earlier channel. Both headers carry it as TIME_BEGIN, and the later
    // channel's distance stands in DELAY alone: 486 days are 41990400 s, the 4.19904e+07 of the
    // report.
    const double t0 = JulianDay(2019, 1, 1, 0, 0, 0.0f, 0.0f);
    for (int i = 0; i < 2; ++i) {
        const TraceHeader& h = d.GetTrace(i)->GetHeader();
        EXPECT_EQ(h.SAMPLES, 100);
        // Times are in days, so 1e-9 is about 86 microseconds, little more than the step of a
        // double at the size of a Julian day.
        EXPECT_NEAR(h.TIME_BEGIN, t0, 1e-9);
        // 2020-05-01 less 2019-01-01: 486 days.
        EXPECT_DOUBLE_EQ(h.DELAY, std::string(h.CHANNEL_NAME) == "HHN" ? 486 * 86400.0 : 0.0);
    }
    EXPECT_EQ(std::string(d.GetFileHeader()->ACQUISITION_DATE), "2019/01/01");
}

TEST(MiniSeedTest, SamplesMadeBeyondTheRecordsStayWithinTheReadsBound) {
    // Records placed across 100 days at 100 Hz, a channel of one sample in 10^7 s resampled to 0.1 s,
    // a channel padded by 5e7 s at 10 Hz: each would make 0.5 to 1.2 billion samples.
    struct Case {
        const char* file;
        int traces;
        const char* report;
    };
    // The numbers in the reports follow from the fixtures: 100 days at 100 Hz are 864000000 steps,
    // with the last records' 100 samples 864000100; and 12 samples 1e7 s apart, at 0.1 s, come to
    // 1.2e9 and one more.
    for (const Case& c :
         {Case{"gap_across_days.mseed", 1,
               "XX.GAP..HHZ: the records from 2021-04-11T00:00:00.000000 on would make the channel 864000100 "
               "samples long, more than the read may hold; they are left out"},
          Case{"coarse_beside_fine.mseed", 3,
               "XX.MIX..LHZ: at the finest interval, 0.1 s, it would hold 1200000001 samples, more than the "
               "read may hold; it keeps its interval of 1e+07 s"}}) {
        SCOPED_TRACE(c.file);
        QZ_WaveDataSeed d;
        const SeedRead r = ReadSeed(d, DataPath("mseed", c.file));
        // Passing the bound isn't a failure: the read succeeds, tells what it left out or left
        // alone, and keeps the other traces.
        ASSERT_EQ(r.result, 1);
        EXPECT_NE(r.reports.find(c.report), std::string::npos) << r.reports;
        ASSERT_EQ(d.GetTraceCount(), c.traces);
        // 2^24 is 16777216 samples. A trace padded or resampled to the full span would exceed this
        // many times over.
        EXPECT_LE(SamplesHeld(d), std::int64_t{1} << 24);
    }
    QZ_WaveDataSeed d;
    ASSERT_EQ(ReadSeed(d, DataPath("mseed", "coarse_beside_fine.mseed")).result, 1);
    for (int i = 0; i < d.GetTraceCount(); ++i) {
        const TraceHeader& h = d.GetTrace(i)->GetHeader();
        SCOPED_TRACE(h.CHANNEL_NAME);
        EXPECT_EQ(h.SAMPLES, 12);
        // Channels are normally brought to the finest interval, here 0.1 s; LHZ is the exception
        // that keeps its own, so a reader of these traces can't assume one interval for the whole
        // file.
        EXPECT_DOUBLE_EQ(h.SAMPLE_INTERVAL, std::string(h.CHANNEL_NAME) == "LHZ" ? 1e7 : 0.1);
        // The later channel starts 5e7 s after the others: within the longest trace (1.2e8 s), but
        // its padding (5e8 samples) would pass the bound, so its delay holds its start.
        EXPECT_DOUBLE_EQ(h.DELAY, std::string(h.CHANNEL_NAME) == "HHN" ? 5e7 : 0.0);
    }
}

TEST(MiniSeedTest, NoiseBeforeTheFirstRecordIsPassedOver) {
    // 128 bytes of text before the records (libmseed's decoding beside the file), and 100 bytes, off
    // the records' 64-byte steps, before another file's.
    const OpenedRecord r = OpenRecordFile(DataPath("mseed", "noise_first.mseed"));
    ASSERT_NE(r.record, nullptr) << r.error;
    ASSERT_EQ(r.record->GetTraceCount(), 1);
    EXPECT_EQ(r.record->GetTrace(0)->GetSampleCount(), 400);
    // 100 is not a multiple of 64, so a search that stepped by 64 bytes from the start of the file
    // would miss the first record.
    std::vector<unsigned char> b(100, 'x');
    const std::vector<unsigned char> good = kelmu_test::ReadBytes(DataPath("mseed", "steim2.mseed"));
    b.insert(b.end(), good.begin(), good.end());
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "noisy.mseed", b);
    // Only the head of the file is passed, as when a file is identified before it is opened, so
    // the first record must be recognised within that many bytes despite the noise.
    EXPECT_EQ(IdentifySeedFile(b.data(), kIdentifyHeadBytes, "noisy.mseed"), 1);
    QZ_WaveDataSeed noisy, plain;
    ASSERT_EQ(ReadSeed(noisy, folder / "noisy.mseed").result, 1);
    ASSERT_EQ(ReadSeed(plain, DataPath("mseed", "steim2.mseed")).result, 1);
    ASSERT_EQ(noisy.GetTraceCount(), 1);
    // The noise must not cost or shift a sample: the 5980 values equal those of the same file
    // without it.
    EXPECT_EQ(std::vector<float>(noisy.GetTraceSamples(0), noisy.GetTraceSamples(0) + 5980),
              std::vector<float>(plain.GetTraceSamples(0), plain.GetTraceSamples(0) + 5980));
}

TEST(MiniSeedTest, RecordsWithoutBlockette1000ReadAsSteim1OfTheirLength) {
    const std::vector<RefSegment> ref = ReadReference(DataPath("mseed", "no_blockette_1000.mseed.ref.txt"));
    ASSERT_EQ(ref.size(), 1u);
    bool found = false;
    std::string reports;
    const std::vector<SeedSegment> got = Segments(DataPath("mseed", "no_blockette_1000.mseed"), &found, &reports);
    // The whole text is compared, so the report has to come once for the read and not once for
    // each record.
    EXPECT_EQ(reports, "record without blockette 1000: read as Steim-1, 512 bytes long\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].startMicros, ref[0].startMicros);
    ASSERT_EQ(got[0].samples.size(), ref[0].samples.size());
    for (std::size_t i = 0; i < ref[0].samples.size(); ++i)
        ASSERT_EQ(got[0].samples[i], static_cast<float>(ref[0].samples[i])) << i;
    // A record whose length nothing tells is refused with its reason, never read as nothing.
    std::vector<unsigned char> b = kelmu_test::ReadBytes(DataPath("mseed", "no_blockette_1000.mseed"));
    // One byte less than the 512 of a record: no second header follows, and the bytes left don't
    // make up the length either.
    b.resize(511);
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "cut.mseed", b);
    QZ_WaveDataSeed d;
    const SeedRead r = ReadSeed(d, folder / "cut.mseed");
    EXPECT_EQ(r.reports, "record without blockette 1000 and no record after it to tell its length; record "
                         "skipped\n");
    EXPECT_EQ(d.GetTraceCount(), 0);
}

TEST(MiniSeedTest, LocationsAreTwoTracesAndShortChannelsAreTold) {
    QZ_WaveDataSeed d;
    const SeedRead r = ReadSeed(d, DataPath("mseed", "two_locations.mseed"));
    ASSERT_EQ(r.result, 1);
    // Five samples are too few for a trace, and the report names the channel with its location,
    // which tells it from a namesake at another location.
    EXPECT_EQ(r.reports, "XX.LOC.00.BHN: 5 samples, too few for a trace; left out\n");
    ASSERT_EQ(d.GetTraceCount(), 2);
    std::vector<std::string> ids, holes;
    for (int i = 0; i < 2; ++i) {
        ids.push_back(d.GetTrace(i)->GetLineId());
        EXPECT_EQ(std::string(d.GetTrace(i)->GetHeader().CHANNEL_NAME), "BHZ");
        ASSERT_NE(d.GetTrace(i)->GetSacHeader(), nullptr);
        // The location is kept in the SAC header's khole field as well as in the line id, and both
        // have to tell the two BHZ traces apart.
        holes.push_back(SacFieldText(d.GetTrace(i)->GetSacHeader()->khole));
    }
    // Sorted because the test says nothing of the order in which the two locations become traces.
    std::sort(ids.begin(), ids.end());
    std::sort(holes.begin(), holes.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"XXLOC.00", "XXLOC.10"}));
    EXPECT_EQ(holes, (std::vector<std::string>{"00", "10"}));
}

TEST(MiniSeedTest, ReadsThatGiveNoTraceSayWhy) {
    kelmu_test::TempFolder folder;
    struct Case {
        std::string path, report;
    };
    // Both fixtures are copied so that their names end as a miniSEED file and a SEED volume would,
    // each then reaching its own message.
    kelmu_test::WriteBytes(folder / "text.mseed", kelmu_test::ReadBytes(DataPath("mseed", "fullASCII_bigEndian.mseed")));
    kelmu_test::WriteBytes(folder / "dataless.seed", kelmu_test::ReadBytes(DataPath("seed", "AU.MEEK.seed")));
    for (const Case& c :
         {Case{folder / "text.mseed", "no waveform: the records hold text or no samples"},
          Case{folder / "dataless.seed", "no data records: the volume holds station and channel descriptions only"}}) {
        SCOPED_TRACE(c.path);
        QZ_WaveDataSeed d;
        const SeedRead r = ReadSeed(d, c.path);
        // The result is 1 although there is no trace: the files were recognised and read. Callers
        // must look at the trace count as well as at the result.
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(d.GetTraceCount(), 0);
        EXPECT_EQ(r.reports, c.report + "\n");
    }
}

// The content decides in the end: under a volume's name, but without station headers, the read
// falls back to miniSEED and says so. The comment text in the file header shows that the miniSEED
// scaling was applied.
TEST(SeedVolumeTest, PlainMiniSeedUnderAVolumesNameIsReadAsMiniSeed) {
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "plain.seed", kelmu_test::ReadBytes(DataPath("mseed", "steim2.mseed")));
    QZ_WaveDataSeed d;
    const SeedRead r = ReadSeed(d, folder / "plain.seed");
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.reports, "no station headers: the data records are read as miniSEED\n");
    ASSERT_EQ(d.GetTraceCount(), 1);
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 5980);
    EXPECT_EQ(std::string(d.GetFileHeader()->COMMENTS), "from MiniSeed, assuming 1e-6 counts/mm/s.");
}

TEST(MiniSeedTest, RecordsOfAnEncodingNotDecodedAreSkippedNotZeroFilled) {
    std::vector<unsigned char> b = kelmu_test::ReadBytes(DataPath("mseed", "int32_INT32_bigEndian.mseed"));
    // Blockette 1000 right after the fixed header: encoding byte at 52.
    ASSERT_EQ(b[48] * 256 + b[49], 1000);
    b[52] = 30;
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "enc.mseed", b);
    bool found = false;
    std::string reports;
    // No segment may appear at all. A run of zeros of the right length would look like recorded
    // silence.
    EXPECT_TRUE(Segments(folder / "enc.mseed", &found, &reports).empty());
    EXPECT_NE(reports.find("encoding 30 is not decoded"), std::string::npos) << reports;
}

TEST(MiniSeedTest, RegistryOpensMiniSeedByName) {
    const OpenedRecord r = OpenRecordFile(DataPath("mseed", "steim2.mseed"));
    ASSERT_NE(r.record, nullptr) << r.error;
    // The class name shows which reader the registry chose, not merely that some reader managed to
    // open the file.
    EXPECT_EQ(r.className, "QZ_WaveDataSeed");
    EXPECT_EQ(r.record->GetTraceCount(), 1);
}

TEST(MiniSeedTest, EveryCutAndDamageFailsCleanly) {
    const auto reader = [](const std::string& path) {
        QZ_WaveDataSeed d;
        // Puts one trace of three samples into the object before the read. Finding it unchanged
        // after a failed read shows that the old contents were not half replaced.
        d.CreateTraces(1, 3);
        const bool ok = d.Read(path, 1, 0, 0) == 1;
        bool consistent = true;
        // After a successful read each trace must have at least ten samples, so a damaged file may
        // lose records but may not yield a trace too short to be kept.
        for (int i = 0; ok && i < d.GetTraceCount(); ++i)
            consistent = consistent && d.GetTrace(i)->GetSampleCount() > 9;
        // The three answers are whether the read succeeded, whether a failure left the old trace
        // in place (a success counts as yes), and whether the traces of a success are plausible.
        return kelmu_test::ReadOutcome{
            ok, ok || (d.GetTraceCount() == 1 && d.GetTrace(0)->GetSampleCount() == 3), consistent};
    };
    for (const char* name : {"steim2.mseed", "int32_Steim1_littleEndian.mseed", "two_channels.mseed",
                             "float64_Float64_bigEndian.mseed", "far_apart.mseed", "coarse_beside_fine.mseed",
                             "gap_across_days.mseed", "noise_first.mseed", "no_blockette_1000.mseed"}) {
        SCOPED_TRACE(name);
        kelmu_test::SweepOptions options;
        options.mayReadFrom = 48;
        options.flipBytes = 64;
        // The same reader is run on shortened and altered copies of the fixture; a copy may be
        // read or refused, but the answers above must hold either way.
        kelmu_test::CutAndDamageSweep(reader, DataPath("mseed", name), options);
    }
}

#ifdef KELMU_HAVE_LIBMSEED
namespace {

// Called by msr_pack once for each finished record. It copies the bytes, because the buffer
// belongs to libmseed and doesn't outlast the packing.
void Collect(char* record, int length, void* out) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(out);
    bytes->insert(bytes->end(), record, record + length);
}

// A series whose differences need every Steim-2 width (4, 5, 6, 8, 10, 15, 30 bits), written by
// libmseed in both word orders.
std::vector<std::int32_t> EveryWidthSeries() {
    // 8 rounds of 7 widths with 7 steps each, after the leading 0, give 393 samples.
    std::vector<std::int32_t> x{0};
    for (int round = 0; round < 8; ++round)
        for (int bits : {4, 5, 6, 8, 10, 15, 30}) {
            // Seven differences of the width's largest magnitudes (a full word of each packing), both signs.
            const std::int32_t big = (std::int32_t{1} << (bits - 1)) - 1 - round;
            // Going down from positive values and up from the others keeps the series near zero,
            // so even the 30-bit steps stay within 32 bits. With 4 bits in round 0, big is 7 and
            // the series runs 0, 7, -1, 6, -2: steps of +7 and -8, the two limits of the width.
            // Later rounds step one less each time.
            for (int k = 0; k < 7; ++k)
                x.push_back(x.back() > 0 ? x.back() - big - 1 : x.back() + big);
        }
    return x;
}

// Takes the samples by value because the record needs a pointer to writable data; the copy lives
// until the function ends, longer than the record does.
std::vector<unsigned char> PackWithLibmseed(std::vector<std::int32_t> samples, int encoding, int byteOrder) {
    std::vector<unsigned char> bytes;
    MSRecord* msr = msr_init(nullptr);
    std::snprintf(msr->network, sizeof msr->network, "XX");
    std::snprintf(msr->station, sizeof msr->station, "WIDE");
    std::snprintf(msr->location, sizeof msr->location, "00");
    std::snprintf(msr->channel, sizeof msr->channel, "HHZ");
    // libmseed's function takes a non-const pointer, hence the cast. The fraction is a multiple of
    // 100 microseconds, the resolution of the fixed header's time, so the start reads back
    // exactly.
    msr->starttime = ms_timestr2hptime(const_cast<char*>("2021-03-04T05:06:07.123400"));
    msr->samprate = 100.0;
    // Short records make the 393 samples spread over several of them when stored as plain
    // integers, so joining is tested along with decoding.
    msr->reclen = 512;
    msr->encoding = static_cast<std::int8_t>(encoding);
    msr->byteorder = static_cast<std::int8_t>(byteOrder);
    msr->datasamples = samples.data();
    msr->numsamples = static_cast<std::int64_t>(samples.size());
    msr->sampletype = 'i';
    std::int64_t packed = 0;
    // The 1 is the flush flag: without it the samples left over for a last, partly filled record
    // would not be written.
    msr_pack(msr, &Collect, &bytes, &packed, 1, 0);
    // msr_free also releases the sample buffer it finds in the record, but this one belongs to the
    // vector. Without the reset it would be freed twice.
    msr->datasamples = nullptr;
    msr_free(&msr);
    return bytes;
}

} // namespace

TEST(MiniSeedTest, Steim2SeriesOfEveryWidthWrittenByLibmseedReadsBack) {
    const std::vector<std::int32_t> series = EveryWidthSeries();
    for (int encoding : {DE_STEIM2, DE_STEIM1, DE_INT32})
        for (int order : {0, 1}) {
            SCOPED_TRACE(std::to_string(encoding) + " order " + std::to_string(order));
            kelmu_test::TempFolder folder;
            kelmu_test::WriteBytes(folder / "wide.mseed", PackWithLibmseed(series, encoding, order));
            bool found = false;
            std::string reports;
            const std::vector<SeedSegment> got = Segments(folder / "wide.mseed", &found, &reports);
            EXPECT_EQ(reports, "");
            // The records follow each other without a gap, so they must join into one segment,
            // however many the encoding needed.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].startMicros, IsoToMicros("2021-03-04T05:06:07.123400"));
            ASSERT_EQ(got[0].samples.size(), series.size());
            // Steps of 30 bits give values beyond the 24 bits a float holds exactly, so the
            // expected value is rounded in the same way before comparing.
            for (std::size_t i = 0; i < series.size(); ++i)
                ASSERT_EQ(got[0].samples[i], static_cast<float>(series[i])) << i;
        }
}
#endif

TEST(SeedVolumeTest, DataRecordsOfAFullVolumeMatchLibmseed) {
    // Reads the volume through the record reader alone: the control headers in front of the data
    // have to be passed over without a report.
    ExpectMatchesReference("seed", "fullseed.mseed");
}

TEST(SeedVolumeTest, AVolumeGivesOneTracePerChannelOnACommonStart) {
    const std::vector<RefSegment> ref = ReadReference(DataPath("seed", "fullseed.mseed.ref.txt"));
    kelmu_test::TempFolder folder;
    // Copied under a ".seed" name, so that the station and channel headers are used too; the
    // fixture's own name would have it read as plain miniSEED.
    kelmu_test::WriteBytes(folder / "full.seed", kelmu_test::ReadBytes(DataPath("seed", "fullseed.mseed")));
    QZ_WaveDataSeed d;
    ASSERT_EQ(d.Read(folder / "full.seed", 1, 0, 0), 1);
    EXPECT_EQ(std::string(d.GetFileHeader()->NOTE), "Seed: full.seed");
    EXPECT_EQ(std::string(d.GetFileHeader()->COMMENTS), "from Seed");
    ASSERT_EQ(d.GetTraceCount(), 3);
    ASSERT_EQ(d.GetStationCount(), 1);
    EXPECT_EQ(d.GetStation(0)->stationId, "GEAPE");
    // The common start is the earliest of the segments, which need not be the first in the file.
    std::int64_t t0 = ref[0].startMicros;
    for (const RefSegment& r : ref)
        t0 = std::min(t0, r.startMicros);
    EXPECT_EQ(std::string(d.GetFileHeader()->ACQUISITION_TIME), "14:21:34.445");
    for (const RefSegment& r : ref) {
        SCOPED_TRACE(r.id);
        // The last three characters of an id are the channel code, as in "HHZ" at the end of
        // "XX.FAR..HHZ".
        const std::string channel = r.id.substr(r.id.size() - 3);
        const QZ_WaveTrace* t = d.FindTraceByChannelName(channel, -1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetLineId(), "GEAPE");
        EXPECT_EQ(t->GetStation(), d.GetStation(0));
        // A channel that starts later is padded in front to reach the common start: at 20 samples
        // a second, a start 0.5 s later would put its first sample at index 10 and make the trace
        // 10 samples longer.
        const std::int64_t shift = std::llround((r.startMicros - t0) * r.rate / 1e6);
        ASSERT_EQ(t->GetSampleCount(), shift + static_cast<std::int64_t>(r.samples.size()));
        for (std::size_t i = 0; i < r.samples.size(); ++i)
            ASSERT_EQ(t->GetSample(shift + static_cast<std::int64_t>(i)), static_cast<float>(r.samples[i]))
                << i;
    }
    ASSERT_GE(d.Channels().size(), 3u);
    EXPECT_NE(d.Channels()[0].sensitivity, 1.0);
}

TEST(SeedVolumeTest, ADatalessVolumeGivesChannelsAndStationsButNoTraces) {
    QZ_WaveDataSeed d;
    // Such a volume is a successful read without traces; what it brings are the descriptions,
    // counted in channelsOfThisRead.
    ASSERT_EQ(d.Read(DataPath("seed", "AU.MEEK.seed"), 1, 0, 0), 1);
    EXPECT_EQ(d.GetTraceCount(), 0);
    EXPECT_GT(d.channelsOfThisRead, 0);
    ASSERT_GE(d.GetStationCount(), 1);
    EXPECT_EQ(d.GetStation(0)->stationId, "AUMEEK");
}

TEST(SeedVolumeTest, TheEventDistanceTestKeepsNearChannels) {
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "full.seed", kelmu_test::ReadBytes(DataPath("seed", "fullseed.mseed")));
    // APE lies near 37 N, 25.5 E: an event 10 degrees away with magnitude 3 (far limit 150 km) drops it,
    // magnitude 9 (5000 km) keeps it.
    for (const auto& [mag, traces] : {std::pair{3.0, 0}, std::pair{9.0, 3}}) {
        QZ_WaveDataSeed d;
        // Must be set before Read, which takes the event from this note: here its latitude and
        // longitude are 37.0 and 35.5, and the magnitude comes last.
        SetHeaderText(d.GetFileHeader()->NOTE, "EQ: 2009 10 1 14 20 0.0 37.0 35.5 10 " + std::to_string(mag));
        ASSERT_EQ(d.Read(folder / "full.seed", 1, 0, 0), 1);
        EXPECT_EQ(d.GetTraceCount(), traces) << mag;
    }
}

TEST(SeedVolumeTest, EveryCutAndDamageFailsCleanly) {
    const auto reader = [](const std::string& path) {
        QZ_WaveDataSeed d;
        d.CreateTraces(1, 3);
        const bool ok = d.Read(path, 1, 0, 0) == 1;
        // The same test of an untouched trace after failure as for miniSEED; the final true means
        // that the traces of a successful read aren't examined further.
        return kelmu_test::ReadOutcome{
            ok, ok || (d.GetTraceCount() == 1 && d.GetTrace(0)->GetSampleCount() == 3), true};
    };
    kelmu_test::TempFolder folder;
    kelmu_test::WriteBytes(folder / "full.seed", kelmu_test::ReadBytes(DataPath("seed", "fullseed.mseed")));
    kelmu_test::SweepOptions options;
    options.mayReadFrom = 8;
    options.flipBytes = 48;
    kelmu_test::CutAndDamageSweep(reader, folder / "full.seed", options);
}

TEST(StationListTest, StationsComeFromTheListBesideTheData) {
    kelmu_test::TempFolder folder;
    kelmu_test::WriteText(folder / "wilber-stations.txt", "Station|Source|Net|Lat|Lon|a|b|Elev\n"
                                                          "HGN|x|NL|50.76|5.93|a|b|135\n"
                                                          "\n");
    kelmu_test::WriteBytes(folder / "s.mseed", kelmu_test::ReadBytes(DataPath("mseed", "steim2.mseed")));
    QZ_WaveDataSeed d;
    // Two stations for the line with HGN and the empty line; the heading is not counted.
    ASSERT_EQ(d.ReadStationList(folder / "wilber-stations.txt", true), 2);
    EXPECT_EQ(d.GetStation(1)->stationId, ""); // an empty line gives a station with empty codes
    EXPECT_EQ(d.GetStation(0)->NOTE, "wilber-stations.txt");
    QZ_WaveDataSeed e;
    // This object never called ReadStationList: the read itself finds the list in the folder of
    // the data file and ties the trace to the station by network and station code, "NLHGN".
    ASSERT_EQ(e.Read(folder / "s.mseed", 1, 0, 0), 1);
    ASSERT_EQ(e.GetTraceCount(), 1);
    const CStationObj* s = e.GetTrace(0)->GetStation();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stationId, "NLHGN");
    EXPECT_FLOAT_EQ(s->latitude, 50.76f);
    EXPECT_FLOAT_EQ(s->longitude, 5.93f);
    EXPECT_FLOAT_EQ(s->elevation, 135.0f);
    // A file that is not a station list adds nothing.
    kelmu_test::WriteText(folder / "other.txt", "Network|Station\nNL|HGN\n");
    // Neither a list with another heading nor a missing file is an error; both give 0 stations
    // added.
    EXPECT_EQ(d.ReadStationList(folder / "other.txt", true), 0);
    EXPECT_EQ(d.ReadStationList(folder / "missing.txt", false), 0);
}

TEST(StationListTest, PoleZeroFilesGiveSensitivityWithinTheirValidity) {
    kelmu_test::TempFolder folder;
    std::string pz;
    const char* keys[] = {"",
                          "NETWORK   (KNETWK)",
                          "STATION    (KSTNM)",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "LATITUDE   (deg)",
                          "LONGITUDE  (deg)",
                          "ELEVATION  (m)",
                          "",
                          "",
                          "",
                          "A0",
                          "",
                          "",
                          "",
                          "R",
                          "",
                          "SENSITIVITY (counts/m/s)",
                          "",
                          ""};
    const char* values[] = {"", "NL", "HGN", "",      "", "", "", "",  "", "50.764", "5.9317", "135.0",
                            "", "",   "",    "1.2e5", "", "", "", "7", "", "6.0e8",  "",       ""};
    for (int i = 0; i < 24; ++i)
        pz += std::string("* ") + keys[i] + ": " + values[i] + "\n";
    // Positions 15..: start 20030101, end 20040101 (character 21 is not '_').
    kelmu_test::WriteText(folder / "PZs_NL_HGN_BHZ_20030101_20040101.txt", pz);
    kelmu_test::WriteBytes(folder / "s.mseed", kelmu_test::ReadBytes(DataPath("mseed", "steim2.mseed")));
    QZ_WaveDataSeed d;
    // The read looks up the pole-zero file by network, station and channel of the trace, and takes
    // it only if the trace's time falls within the dates in the name.
    ASSERT_EQ(d.Read(folder / "s.mseed", 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 1);
    const CStationObj* s = d.GetTrace(0)->GetStation();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stationId, "NLHGN");
    EXPECT_FLOAT_EQ(s->SENSITIV, 6.0e8f);
    // The unit is taken from the parentheses of the sensitivity line, "counts/m/s", without the
    // counts and in capitals.
    EXPECT_EQ(s->sensitivityUnit, "M/S");
    EXPECT_FLOAT_EQ(s->latitude, 50.764f);
    EXPECT_FLOAT_EQ(s->pzValue, 1.2e5f);
    EXPECT_FLOAT_EQ(s->respC, 7.0f);
    // The bounds themselves do not match; month-only starts read from position 15 when character 21 is '_'.
    EXPECT_EQ(d.FindPoleZeroFile("PZs_NL_HGN_BHZ*.*", JulianDay(2003, 1, 1, 0, 0, 0, 0)), "");
    // Mid-2003 lies between the dates in the name. The pattern names no folder: the object knows
    // it from the Read above, so the order of these calls matters.
    EXPECT_EQ(d.FindPoleZeroFile("PZs_NL_HGN_BHZ*.*", JulianDay(2003, 6, 1, 0, 0, 0, 0)),
              "PZs_NL_HGN_BHZ_20030101_20040101.txt");
    kelmu_test::WriteText(folder / "PZs_NL_HGN_BHN_200301_20040101.txt", pz);
    EXPECT_EQ(d.FindPoleZeroFile("PZs_NL_HGN_BHN*.*", JulianDay(2003, 6, 1, 0, 0, 0, 0)),
              "PZs_NL_HGN_BHN_200301_20040101.txt");
    // June 2004 is past the end date, so the file is refused although its name fits the pattern.
    EXPECT_EQ(d.FindPoleZeroFile("PZs_NL_HGN_BHN*.*", JulianDay(2004, 6, 1, 0, 0, 0, 0)), "");
}

TEST(StationListTest, SeveralFilesGatherIntoOneRecord) {
    QZ_WaveDataSeed d;
    // An empty name among the files doesn't fail the call: four names, one of them empty, give 3.
    EXPECT_EQ(d.ReadMiniSeedList({DataPath("mseed", "two_channels.mseed"), DataPath("mseed", "steim2.mseed"),
                                  "", DataPath("mseed", "gaps.mseed")}),
              3);
}

TEST(MiniSeedTest, RecordsAreJoinedAtTheNearestSampleOfTheirStart) {
    // Ten records of 200 Hz whose starts are not whole sample steps from the first in float arithmetic.
    const std::vector<RefSegment> ref =
        ReadReference(DataPath("mseed", "BW.BGLD.__.EHE.D.2008.001.first_10_records.ref.txt"));
    ASSERT_EQ(ref.size(), 1u);
    // Named as a miniSEED file: the name chooses the reader.
    kelmu_test::TempFolder folder;
    // The fixture's own name has no miniSEED ending, so Read could not choose this reader by it.
    kelmu_test::WriteBytes(
        folder / "bgld.mseed",
        kelmu_test::ReadBytes(DataPath("mseed", "BW.BGLD.__.EHE.D.2008.001.first_10_records")));
    QZ_WaveDataSeed d;
    ASSERT_EQ(d.Read(folder / "bgld.mseed", 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 1);
    // The length of one unbroken run. A start rounded to the wrong sample would show as a longer
    // trace or as a shifted value in the loop below.
    ASSERT_EQ(d.GetTrace(0)->GetSampleCount(), 4120);
    for (std::size_t i = 0; i < ref[0].samples.size(); ++i)
        ASSERT_EQ(d.GetTrace(0)->GetSample(static_cast<std::int64_t>(i)),
                  static_cast<float>(ref[0].samples[i]))
            << i;
}

TEST(MiniSeedTest, SampleRateFollowsFactorAndMultiplier) {
    const std::vector<unsigned char> good =
        kelmu_test::ReadBytes(DataPath("mseed", "int32_INT32_bigEndian.mseed"));
    struct Case {
        std::int16_t factor, multiplier;
        double rate;
    };
    // A positive factor is samples per second, a negative one seconds per sample; a positive
    // multiplier multiplies and a negative one divides. So -10 with 1 is 1/10 = 0.1, 1 with -10 is
    // also 0.1, and -10 with -2 is 1/(10 * 2) = 0.05. A factor of 0 gives a rate of 0, not a
    // division by zero.
    for (const Case& c : {Case{-10, 1, 0.1}, Case{1, -10, 0.1}, Case{20, 1, 20.0}, Case{100, 1, 100.0},
                          Case{-10, -2, 0.05}, Case{0, 1, 0.0}}) {
        std::vector<unsigned char> b = good;
        // The fixture's header is big-endian, so the high byte goes first: -10 is ff f6. Factor
        // and multiplier are the two 16-bit fields at bytes 32 and 34.
        b[32] = static_cast<unsigned char>(c.factor >> 8);
        b[33] = static_cast<unsigned char>(c.factor);
        b[34] = static_cast<unsigned char>(c.multiplier >> 8);
        b[35] = static_cast<unsigned char>(c.multiplier);
        SeedRecordHeader h;
        ASSERT_TRUE(ParseSeedRecordHeader(b.data(), b.size(), h));
        EXPECT_DOUBLE_EQ(h.rate, c.rate) << c.factor << " " << c.multiplier;
    }
}

TEST(MiniSeedTest, AsciiRecordsAndLogChannelsGiveNoTrace) {
    QZ_WaveDataSeed d;
    // Text records are a valid file, so the result is 1 with no trace.
    ASSERT_EQ(d.Read(DataPath("mseed", "fullASCII_bigEndian.mseed"), 1, 0, 0), 1);
    EXPECT_EQ(d.GetTraceCount(), 0);
}

TEST(SeedVolumeTest, EveryWindowIsCutFromEveryTrace) {
    kelmu_test::TempFolder folder;
    // The ending is in capitals, so this also shows that the volume's name is recognised
    // regardless of case.
    kelmu_test::WriteBytes(folder / "full.SEED", kelmu_test::ReadBytes(DataPath("seed", "fullseed.mseed")));
    QZ_WaveDataSeed whole;
    ASSERT_EQ(whole.Read(folder / "full.SEED", 1, 0, 0), 1);
    const int traces = whole.GetTraceCount();
    ASSERT_EQ(traces, 3);
    // Taken from the first trace and used for the others, which share its interval.
    const double dt = whole.GetTrace(0)->GetSampleInterval();
    QZ_WaveDataSeed d;
    float start = 5.0f, length = 10.0f;
    ASSERT_EQ(d.ReadWindows(folder / "full.SEED", &start, &length), 1);
    // Windows of 10 s every 5 s from 5 s on, window after window, while the traces reach them.
    int at = 0, windows = 0;
    for (int k = 0;; ++k) {
        bool reached = false;
        for (int i = 0; i < traces; ++i) {
            const QZ_WaveTrace& t = *whole.GetTrace(i);
            // First sample of window k. At 0.05 s a sample, window 0 starts at 5 s, sample 100,
            // and window 1 at 10 s, sample 200.
            const int a = static_cast<int>(std::lround((5.0 + 5.0 * k) / dt));
            if (t.GetSampleCount() <= a)
                continue;
            reached = true;
            SCOPED_TRACE(std::to_string(k) + " " + std::to_string(i));
            ASSERT_LT(at, d.GetTraceCount());
            const QZ_WaveTrace& w = *d.GetTrace(at++);
            // A full window is 10 s or 200 samples; one that runs past the trace's end is cut
            // short, not padded. A trace with 150 samples left gives a window of 150.
            ASSERT_EQ(w.GetSampleCount(), std::min(200, t.GetSampleCount() - a));
            EXPECT_EQ(w.GetSample(0), t.GetSample(a));
            EXPECT_EQ(w.GetSample(w.GetSampleCount() - 1), t.GetSample(a + w.GetSampleCount() - 1));
            ASSERT_NE(w.GetSacHeader(), nullptr);
            // The window's begin time moves by the samples cut off in front, so times within a
            // window still refer to the same origin as in the whole trace.
            EXPECT_FLOAT_EQ(w.GetSacHeader()->b, t.GetSacHeader()->b + static_cast<float>(a * dt));
            EXPECT_EQ(w.GetSacHeader()->npts, w.GetSampleCount());
        }
        // Ends the otherwise endless loop at the first window that starts beyond the longest
        // trace; later ones would start further out still.
        if (!reached)
            break;
        ++windows;
    }
    // Windows made beyond those expected would pass unseen in the loop, so the total is compared
    // as well.
    EXPECT_EQ(at, d.GetTraceCount());
    EXPECT_GT(windows, 3);
    float none = 0.0f;
    // A window without length can't be cut, so the call gives 0.
    EXPECT_EQ(d.ReadWindows(folder / "full.SEED", &start, &none), 0);
}
