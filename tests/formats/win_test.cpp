// WIN channel tables and the WIN reader, on outside files and small blocks built here.

#include "formats/win.h"
#include "platform/dialogs.h"
#include "support/support.h"
#include "wave/station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kelmu_test::DataPath;

// ---- Building WIN blocks ----

void Put16(std::vector<unsigned char>& b, unsigned v) {
    // The high byte goes first, so the blocks are big-endian on every host. Bits above the
    // sixteenth are dropped by the casts: 0x12345 is stored as 0x23 0x45.
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

// One channel's share of a second. The first sample is stored whole and each later one as a step
// from its predecessor, so an empty diffs still means one sample.
struct Channel {
    unsigned id;
    // Doubles as the number of bytes per difference, which W32Second relies on when it steps over
    // a block. Any other value would be written as four bytes and the sizes would no longer agree.
    int code; // 1, 2 or 4
    std::int32_t first;
    std::vector<std::int32_t> diffs; // rate - 1 of them
};

// One second block at 2010-03-03 02:00:ss.
std::vector<unsigned char> Second(int ss, const std::vector<Channel>& channels) {
    std::vector<unsigned char> body;
    for (const Channel& c : channels) {
        Put16(body, c.id);
        // The code sits in the top four bits and the sample count, not the difference count, in
        // the lower twelve. Code 2 with three differences gives 0x2004. More than 4094 differences
        // would spill into the code.
        Put16(body, static_cast<unsigned>(c.code << 12) | static_cast<unsigned>(c.diffs.size() + 1));
        Put32(body, static_cast<std::uint32_t>(c.first));
        for (std::int32_t d : c.diffs) {
            // The casts keep the two's complement low bytes, so -1 becomes 0xFF, 0xFFFF or
            // 0xFFFFFFFF. A difference too large for its code is cut without notice, so the caller
            // must pick a code wide enough.
            if (c.code == 1)
                body.push_back(static_cast<unsigned char>(d));
            else if (c.code == 2)
                Put16(body, static_cast<unsigned>(d) & 0xFFFF);
            else
                Put32(body, static_cast<std::uint32_t>(d));
        }
    }
    std::vector<unsigned char> out;
    // The length counts itself and the six time bytes besides the body: 4 + 6 = 10. A body of 14
    // bytes is announced as 24.
    Put32(out, static_cast<std::uint32_t>(body.size() + 10));
    Put16(out, 0x1003);
    Put16(out, 0x0302);
    // Time is held as one decimal digit per four bits, so second 37 becomes 0x37 rather than 0x25.
    // The high byte of this word is the minute, which stays 0.
    Put16(out, static_cast<unsigned>(((ss / 10) << 4) | (ss % 10)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Builds one channel table line whose calibration is fixed, so tests vary only id, station and
// component. The station is written twice, as the station column and again as the trailing name.
// snprintf cuts anything beyond the 200-byte buffer.
std::string TableLine(unsigned id, const std::string& station, const std::string& component) {
    char line[200];
    std::snprintf(
        line, sizeof line,
        "%04x  1  0  %s %s 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5000 139.2000   100  0  0  "
        "%s\n",
        id, station.c_str(), component.c_str(), station.c_str());
    return line;
}

// ---- Channel tables ----

TEST(WinChannelTable, ReadsLinesOfBlanksAndTabs) {
    kelmu_test::TempFolder folder;
    const std::string path = kelmu_test::WriteText(
        folder / "t.ch", "# comment\n"
                         "0a1f 1\t0  AB12\tU 6 27\t1.0e-1 m/s 1.0 0.7 0 1.0e-6  35.5 139.2 100 0 0 STN-1\n"
                         "0a20 1 0 AB12 EW 6 27 2.0e-1 m/s/s 1.0 0.7 0 1.0e-6\n"
                         "zz not an id\n"
                         "0a21 1 0 AB12 N 6 27 2.0e-1 m 1.0 0.7 0 1.0e-6\n");
    std::vector<WinChannel> list;
    // Two, although three lines are well formed: the line whose id is not hexadecimal ends the
    // reading, so 0a21 after it is not taken. The comment line at the top does not end it.
    ASSERT_EQ(ReadWinChannelTable(path, list), 2);
    EXPECT_EQ(list[0].id, 0x0A1F);
    EXPECT_EQ(list[0].station, "AB12");
    EXPECT_EQ(list[0].component, "EHZ");
    EXPECT_EQ(list[0].adBits, 27);
    EXPECT_FLOAT_EQ(list[0].sensitivity, 0.1f);
    EXPECT_EQ(list[0].unit, "m/s");
    EXPECT_FLOAT_EQ(list[0].damping, 0.7f);
    EXPECT_FLOAT_EQ(list[0].stepWidth, 1.0e-6f);
    EXPECT_FLOAT_EQ(list[0].latitude, 35.5f);
    EXPECT_FLOAT_EQ(list[0].longitude, 139.2f);
    EXPECT_FLOAT_EQ(list[0].height, 100.0f);
    EXPECT_EQ(list[0].name, "STN-1");
    // The second line lacks the position block: it keeps the first line's.
    EXPECT_EQ(list[1].component, "EHE");
    EXPECT_EQ(list[1].unit, "m/s/s");
    EXPECT_FLOAT_EQ(list[1].latitude, 35.5f);
    EXPECT_FLOAT_EQ(list[1].height, 100.0f);
    EXPECT_EQ(list[1].name, "STN-1");
    EXPECT_EQ(list[1].use, 0);
}

// One-letter and two-letter spellings, and X and Y, fall onto three channel names. An empty
// component counts as vertical, so a table line without one still yields a usable name.
TEST(WinChannelTable, MapsComponents) {
    const struct {
        const char* text;
        const char* component;
    } cases[] = {{"EW", "EHE"}, {"E", "EHE"},  {"X", "EHE"}, {"NS", "EHN"}, {"N", "EHN"},
                 {"Y", "EHN"},  {"UD", "EHZ"}, {"U", "EHZ"}, {"Z", "EHZ"},  {"", "EHZ"}};
    for (const auto& c : cases)
        EXPECT_EQ(MapWinComponent(c.text), c.component) << c.text;
}

TEST(WinChannelTable, MissingFileLeavesTheListAlone) {
    // Two default entries stand in for a table loaded earlier. A failed read must return 0 without
    // clearing them, so the size is checked as well as the result.
    std::vector<WinChannel> list(2);
    EXPECT_EQ(ReadWinChannelTable("/nonexistent/none.ch", list), 0);
    EXPECT_EQ(list.size(), 2u);
}

// ---- Differences ----

TEST(WinDifferences, DecodesEverySizeCode) {
    // Each case gives raw bytes and the signed steps they hold. Code 0 packs two steps in a byte,
    // high half first: 0x7F is 7 and then 0xF, which is -1, and the 8 of 0x80 is -8. In code 3, 00
    // 80 80 is 0 + 32768 + 128 = 32896.
    const struct {
        int code;
        std::vector<unsigned char> bytes;
        std::vector<std::int32_t> values;
    } cases[] = {
        {0, {0x7F, 0x80}, {7, -1, -8}}, // the low nibble of the last byte is not used
        {1, {0x7F, 0x80}, {127, -128}},
        {2, {0x80, 0x00, 0x00, 0x05}, {-32768, 5}},
        // The lower two bytes are added unsigned to the signed first byte.
        {3, {0xFF, 0xFF, 0xFF, 0x00, 0x80, 0x80, 0x80, 0x00, 0x00}, {-1, 32896, -8388608}},
        {4, {0xFF, 0xFF, 0xFF, 0xFE}, {-2}},
    };
    for (const auto& c : cases) {
        // Filled with 99, a value no case expects, so a slot the decoder skips shows up in the
        // comparison.
        std::vector<std::int32_t> out(c.values.size(), 99);
        DecodeWinDifferences(c.bytes.data(), static_cast<int>(c.values.size()), c.code, out.data());
        EXPECT_EQ(out, c.values) << "code " << c.code;
    }
    std::int32_t untouched = 99;
    // An unknown code has to return 0 before it touches input or output: the null source would
    // fault if read, and the 99 would change if written.
    EXPECT_EQ(DecodeWinDifferences(nullptr, 1, 5, &untouched), 0u);
    EXPECT_EQ(untouched, 99);
    // The second argument counts samples, of which the first is stored apart, so 100 samples need
    // 99 steps. At half a byte each that is 49.5, rounded up to 50; at three bytes each it is 297.
    EXPECT_EQ(WinDifferenceBytes(0, 100), 50u);
    EXPECT_EQ(WinDifferenceBytes(3, 100), 297u);
}

// ---- Reading ----

std::string PopulationDeviation(const float* s, int n, double* deviation) {
    // Two passes in double: first the mean, then the squared distances from it. The sum is divided
    // by n, not n - 1, so reference values must be population deviations, and n must be above
    // zero. The result leaves through the pointer.
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += s[i];
    mean /= n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (s[i] - mean) * (s[i] - mean);
    *deviation = std::sqrt(sum / n);
    return {};
}

// Copies the recording into a temporary folder so that a table named after it can lie beside it,
// where Read finds it without being told.
TEST(WinReader, ReadsTwentyFourBitDifferences) {
    kelmu_test::TempFolder folder;
    const std::string data = folder / "25112618_ch0000.24bits";
    kelmu_test::WriteBytes(data, kelmu_test::ReadBytes(DataPath("win", "25112618_ch0000.24bits")));
    kelmu_test::WriteText(data + ".ch", TableLine(0, "ST1", "U"));
    QZ_WaveDataWin d;
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 1);
    ASSERT_EQ(d.GetTraceSampleCount(0), 2000);
    EXPECT_DOUBLE_EQ(d.GetTraceSampleInterval(0), 1.0 / 200);
    double deviation = 0.0;
    PopulationDeviation(d.GetTraceSamples(0), 2000, &deviation);
    // Samples within a second are running sums, so one wrongly decoded step shifts the rest of
    // that second. This single figure over all 2000 samples therefore checks the three-byte
    // decoding as a whole.
    EXPECT_NEAR(deviation, 62491.2874698, 1e-3);
    EXPECT_STREQ(d.GetFileHeader()->ACQUISITION_DATE, "2025/11/26");
    EXPECT_STREQ(d.GetFileHeader()->ACQUISITION_TIME, "18:07:06");
}

TEST(WinReader, ReadsAMinuteFileWithItsTable) {
    kelmu_test::TempFolder folder;
    const std::string data = folder / "10030302.00";
    kelmu_test::WriteBytes(data, kelmu_test::ReadBytes(DataPath("win", "10030302.00")));
    kelmu_test::WriteText(data + ".ch", TableLine(0xa100, "AB12", "U") + TableLine(0xa101, "AB12", "N"));
    QZ_WaveDataWin d;
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 2);
    EXPECT_EQ(d.GetSecondCount(), 60);
    EXPECT_EQ(d.GetTraceSampleCount(0), 6000);
    EXPECT_STREQ(d.GetTraceHeader(0).LINE_ID, "AB12:EHZ");
    // The id does not fit a signed 16-bit field: 0xa101 is 41217 and is held as -24319. The cast
    // is needed, since comparing with the plain number would fail.
    EXPECT_EQ(d.GetTraceHeader(1).channelCode, static_cast<std::int16_t>(0xa101));
    EXPECT_STREQ(d.GetTraceHeader(0).UNIT, "mm/s");
    // The table gives a step of 1e-6 and a sensitivity of 1000 per m/s, so one count is 1e-9 m/s.
    // In the mm/s of the header that is 1e-6.
    EXPECT_NEAR(d.GetTraceHeader(0).DESCALING_FACTOR, 1e-6, 1e-12);
    // Two-digit years are of this century.
    EXPECT_STREQ(d.GetFileHeader()->ACQUISITION_DATE, "2010/03/03");
    EXPECT_STREQ(d.GetFileHeader()->ACQUISITION_TIME, "02:00:00");
    EXPECT_STREQ(d.GetFileHeader()->NOTE, "WIN: 10030302.00");
    EXPECT_EQ(d.GetStationCount(), 1);

    // A network table of many channels, or one listing only the second, reads the same samples.
    std::string wide;
    // These ids all end in the digit 3, so none equals 0xa100 or 0xa101. The 48 lines are pure
    // ballast: they must neither create traces nor disturb the lookup of the one matching line
    // added after them.
    for (unsigned id = 0x9f03; id < 0xa200; id += 0x10)
        wide += TableLine(id, "XX" + std::to_string(id % 97), "U");
    kelmu_test::WriteText(folder / "wide.ch", wide + TableLine(0xa101, "AB12", "N"));
    kelmu_test::WriteText(folder / "one.ch", TableLine(0xa101, "AB12", "N"));
    for (const char* table : {"wide.ch", "one.ch"}) {
        SCOPED_TRACE(table);
        QZ_WaveDataWin other;
        // A table loaded beforehand wins over the one lying beside the recording. That one lists
        // two channels, and the single trace expected below shows it was not used.
        ASSERT_TRUE(other.LoadChannelTable(folder / table));
        ASSERT_EQ(other.Read(data, 1, 0, 0), 1);
        ASSERT_EQ(other.GetTraceCount(), 1);
        ASSERT_EQ(other.GetTraceSampleCount(0), 6000);
        // Trace 0 here is channel 0xa101, which was trace 1 in the first read. Skipping the
        // unlisted 0xa100 must still step over its bytes exactly, or these samples would differ.
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ(other.GetTraceSamples(0)[i], d.GetTraceSamples(1)[i]) << i;
    }
}

TEST(WinReader, AnOutsideMinuteOfThreeChannels) {
    kelmu_test::TempFolder folder;
    const std::string data = folder / "1070533011_1701260003.win";
    kelmu_test::WriteBytes(data, kelmu_test::ReadBytes(DataPath("win", "1070533011_1701260003.win")));
    kelmu_test::WriteText(folder / "t.ch", TableLine(0xf111, "N.X", "U") + TableLine(0xf112, "N.X", "N") +
                                               TableLine(0xf113, "N.X", "E"));
    QZ_WaveDataWin d;
    ASSERT_TRUE(d.LoadChannelTable(folder / "t.ch"));
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 3);
    EXPECT_EQ(d.GetTraceSampleCount(0), 6000);
    EXPECT_STREQ(d.GetFileHeader()->ACQUISITION_DATE, "2017/01/26");
    EXPECT_STREQ(d.GetFileHeader()->ACQUISITION_TIME, "00:03:00");
}

TEST(WinReader, AMissingChannelInASecondDoesNotShiftTheOthers) {
    kelmu_test::TempFolder folder;
    // Channel 1 is present only in second 0, while channel 2 is in both. If samples were simply
    // appended, a gap in the middle of a record would pull later seconds forward in time.
    std::vector<unsigned char> file = Second(0, {{1, 1, 10, {1, 1, 1}}, {2, 2, -5, {-1, -1, -1}}});
    const std::vector<unsigned char> second = Second(1, {{2, 1, 100, {2, 2, 2}}});
    file.insert(file.end(), second.begin(), second.end());
    const std::string data = folder / "10030302.00";
    kelmu_test::WriteBytes(data, file);
    kelmu_test::WriteText(data + ".ch", TableLine(1, "S1", "U") + TableLine(2, "S1", "N"));
    QZ_WaveDataWin d;
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 2);
    const std::vector<float> one(d.GetTraceSamples(0), d.GetTraceSamples(0) + 8);
    const std::vector<float> two(d.GetTraceSamples(1), d.GetTraceSamples(1) + 8);
    // The absent second is kept as four zeros. Channel 2 restarts from its own stored 100 in
    // second 1, not from the -8 on which second 0 ended.
    EXPECT_EQ(one, (std::vector<float>{10, 11, 12, 13, 0, 0, 0, 0}));
    EXPECT_EQ(two, (std::vector<float>{-5, -6, -7, -8, 100, 102, 104, 106}));
}

TEST(WinReader, AccumulatesInIntegers) {
    kelmu_test::TempFolder folder;
    std::vector<std::int32_t> ones(99, 1);
    const std::string data = folder / "10030302.00";
    // A float has 24 significant bits, so from 16777216 on adding 1 in float changes nothing and
    // all 99 steps would be lost. Summed in integers the last sample is 16777315, which is rounded
    // only once, on conversion.
    kelmu_test::WriteBytes(data, Second(0, {{7, 4, 1 << 24, ones}}));
    kelmu_test::WriteText(data + ".ch", TableLine(7, "S1", "U"));
    QZ_WaveDataWin d;
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceSampleCount(0), 100);
    EXPECT_EQ(d.GetTraceSamples(0)[99], static_cast<float>((1 << 24) + 99));
}

TEST(WinReader, ChannelsBeyondTheTraceLimitAreLeftOutWithOneReport) {
    kelmu_test::TempFolder folder;
    std::vector<Channel> channels;
    std::string table;
    // The bound is inclusive, which makes one channel more than the limit. Each has a single
    // sample equal to its id, so a trace's value tells which channel it came from.
    for (unsigned id = 0; id <= kMaxTraces; ++id) {
        channels.push_back({id, 1, static_cast<std::int32_t>(id), {}});
        table += TableLine(id, "S" + std::to_string(id), "U");
    }
    const std::string data = folder / "10030302.00";
    kelmu_test::WriteBytes(data, Second(0, channels));
    kelmu_test::WriteText(data + ".ch", table);
    kelmu_test::ReportCapture capture;
    QZ_WaveDataWin d;
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), kMaxTraces);
    // The last kept trace holds id kMaxTraces - 1, so the surplus channel is the one left out and
    // none of the earlier ones was displaced.
    EXPECT_EQ(d.GetTraceSamples(kMaxTraces - 1)[0], static_cast<float>(kMaxTraces - 1));
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "To many channels, only 8192 will be loaded!");
}

TEST(WinReader, AsksForATableAndKeepsTheRecordWhenCancelled) {
    kelmu_test::TempFolder folder;
    const std::string data = folder / "10030302.00";
    kelmu_test::WriteBytes(data, kelmu_test::ReadBytes(DataPath("win", "10030302.00")));
    // The name follows neither pattern the readers look for beside a recording, so the dialog is
    // the only way to this table.
    const std::string table = kelmu_test::WriteText(folder / "net.chtbl", TableLine(0xa100, "AB12", "U"));
    platform::ScriptedFileDialogs dialogs;
    platform::ScopedFileDialogs installed(dialogs);
    dialogs.QueueCancel();
    QZ_WaveDataWin d;
    // A small record of 3 samples serves as a marker. The cancelled Read must return 0 and leave
    // it as it was, so nothing may be cleared before a table has been obtained.
    d.CreateTraces(1, 3);
    EXPECT_EQ(d.Read(data, 1, 0, 0), 0);
    EXPECT_EQ(d.GetTraceCount(), 1);
    EXPECT_EQ(d.GetTraceSampleCount(0), 3);
    dialogs.QueueFile(table);
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    EXPECT_EQ(d.GetTraceCount(), 1);
    EXPECT_EQ(d.GetChannelCount(), 1);
}

TEST(WinReader, SweepsCutsAndDamage) {
    kelmu_test::TempFolder folder;
    // One table with the ids of all three recordings lets the same reader function serve every
    // file in the loop.
    const std::string table = kelmu_test::WriteText(
        folder / "t.ch", TableLine(0xa100, "AB12", "U") + TableLine(0xa101, "AB12", "N") +
                             TableLine(0, "C", "U") + TableLine(0xf111, "N.X", "U") +
                             TableLine(0xf112, "N.X", "N") + TableLine(0xf113, "N.X", "E"));
    // Starts from a new object holding a 3-sample marker record for every damaged copy. A read may
    // succeed or fail, but on failure the marker must still be there, and on success no trace may
    // be empty.
    const auto reader = [&](const std::string& path) {
        QZ_WaveDataWin d;
        d.LoadChannelTable(table);
        d.CreateTraces(1, 3);
        const bool ok = d.Read(path, 1, 0, 0) == 1;
        bool consistent = true;
        for (int i = 0; ok && i < d.GetTraceCount(); ++i)
            consistent = consistent && d.GetTraceSampleCount(i) > 0;
        return kelmu_test::ReadOutcome{ok, ok || (d.GetTraceCount() == 1 && d.GetTraceSampleCount(0) == 3),
                                       consistent};
    };
    const struct {
        const char* name;
        std::size_t firstBlock;
    } files[] = {
        {"10030302.00", 0x1a6}, {"25112618_ch0000.24bits", 0x267}, {"1070533011_1701260003.win", 0x14b}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        kelmu_test::SweepOptions options;
        // A copy cut off before this offset must be refused, while a longer one may still give a
        // shorter record.
        options.mayReadFrom = f.firstBlock;
        options.flipBytes = 64;
        // The block length is the first word of a WIN file, so offset 0 is where a false count
        // does the most harm.
        options.countOffsets = {0};
        options.bigEndianCounts = true;
        kelmu_test::CutAndDamageSweep(reader, DataPath("win", f.name), options);
    }
}

// ---- WIN32 ----

// One WIN32 second block at 2024-06-01 12:30:ss.cc of channel blocks (organisation and network 0x0102).
std::vector<unsigned char> W32Second(unsigned secondWord, const std::vector<Channel>& channels) {
    // Borrows the channel blocks from the WIN builder, whose codes and layout are the same, and
    // drops its 10-byte head. The time written there is never used.
    const std::vector<unsigned char> win = Second(0, channels);
    std::vector<unsigned char> out;
    Put16(out, 0x2024);
    Put16(out, 0x0601);
    Put16(out, 0x1230);
    // Seconds and hundredths, again one digit per four bits: 0x3045 is 30.45 s.
    Put16(out, secondWord);
    Put32(out, 10);
    std::vector<unsigned char> body;
    std::size_t pos = 10;
    for (const Channel& c : channels) {
        // Must match what Second wrote: two bytes of id, two of code and count, four of first
        // sample, then the differences. Code 2 with three differences gives 8 + 6 = 14. A mismatch
        // would misplace every following channel.
        const std::size_t size = 8 + static_cast<std::size_t>(c.code) * c.diffs.size();
        Put16(body, 0x0102);
        body.insert(body.end(), win.begin() + static_cast<std::ptrdiff_t>(pos),
                    win.begin() + static_cast<std::ptrdiff_t>(pos + size));
        pos += size;
    }
    // Unlike the WIN length, this one counts the channel blocks alone and leaves out the 16 bytes
    // of head.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(W32Reader, ReadsSecondsAndStretchesSlowerChannels) {
    kelmu_test::TempFolder folder;
    std::vector<unsigned char> file{0x0A, 0x02, 0x00, 0x00};
    for (unsigned word : {0x3045u, 0x3145u}) {
        // Eight samples in channel 0x11, four in 0x12, and a channel 0x99 that the table does not
        // list and that must yield no trace.
        const std::vector<unsigned char> s = W32Second(
            word, {{0x11, 1, 0, {1, 1, 1, 1, 1, 1, 1}}, {0x12, 2, 100, {2, 2, 2}}, {0x99, 1, 5, {0}}});
        file.insert(file.end(), s.begin(), s.end());
    }
    const std::string data = folder / "202406011230.evt";
    kelmu_test::WriteBytes(data, file);
    // Here the table's name replaces the .evt ending instead of being added to it. It lists 0x12
    // first, and the traces follow that order rather than the order in the file.
    kelmu_test::WriteText(folder / "202406011230.ch",
                          TableLine(0x12, "S1", "N") + TableLine(0x11, "S1", "U"));
    QZ_WaveDataW32 d;
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 2);
    EXPECT_EQ(d.GetSecondCount(), 2);
    // Both traces get the rate of the fastest listed channel: 2 seconds of 8 samples, though this
    // channel brought only 4 a second.
    ASSERT_EQ(d.GetTraceSampleCount(0), 16);
    EXPECT_DOUBLE_EQ(d.GetTraceSampleInterval(0), 1.0 / 8);
    EXPECT_EQ(d.GetTraceHeader(0).channelCode, 0x12);
    EXPECT_STREQ(d.GetFileHeader()->ACQUISITION_DATE, "2024/06/01");
    EXPECT_STREQ(d.GetFileHeader()->ACQUISITION_TIME, "12:30:30.45");
    const float* fast = d.GetTraceSamples(1);
    EXPECT_EQ(std::vector<float>(fast, fast + 10), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
    // The four samples of the slower channel fill each second of eight.
    const float* slow = d.GetTraceSamples(0);
    // Samples 0 and 8 start the two seconds and must be exactly the stored 100. Between them only
    // a rising course is demanded, which leaves the way of filling in open.
    EXPECT_FLOAT_EQ(slow[0], 100.0f);
    EXPECT_FLOAT_EQ(slow[8], 100.0f);
    for (int i = 1; i < 8; ++i)
        EXPECT_GE(slow[i], slow[i - 1]);
    EXPECT_NE(d.GetTrace(0)->GetSacHeader(), nullptr);
}

TEST(W32Reader, ThreeComponentsOfAStationComeOutENZ) {
    // The table lists Z, N, E; the WIN reader's order is E, N, Z, the WIN32 reader's too.
    kelmu_test::TempFolder folder;
    std::vector<unsigned char> file{0x0A, 0x02, 0x00, 0x00};
    const std::vector<unsigned char> s = W32Second(
        0x0000u, {{0x21, 1, 10, {1, 1, 1, 1, 1, 1, 1}}, {0x22, 1, 20, {1, 1, 1, 1, 1, 1, 1}},
                  {0x23, 1, 30, {1, 1, 1, 1, 1, 1, 1}}});
    file.insert(file.end(), s.begin(), s.end());
    const std::string data = folder / "202406011230.evt";
    kelmu_test::WriteBytes(data, file);
    kelmu_test::WriteText(folder / "202406011230.ch",
                          TableLine(0x21, "S1", "U") + TableLine(0x22, "S1", "N") + TableLine(0x23, "S1", "E"));
    QZ_WaveDataW32 d;
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    ASSERT_EQ(d.GetTraceCount(), 3);
    const char* order[] = {"EHE", "EHN", "EHZ"};
    // The first sample identifies the channel: 30 is 0x23, listed last but expected first. Names,
    // numbers and samples are checked together, since reordering must move the data with its
    // header and renumber the traces.
    const float first[] = {30, 20, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(d.GetTraceHeader(i).CHANNEL_NAME, order[i]);
        EXPECT_EQ(d.GetTraceHeader(i).CHANNEL_NUMBER, i);
        EXPECT_EQ(d.GetTraceSamples(i)[0], first[i]);
    }
}

TEST(W32Reader, SweepsCutsAndDamage) {
    kelmu_test::TempFolder folder;
    std::vector<unsigned char> file{0x0A, 0x02, 0x00, 0x00};
    for (unsigned word : {0x0000u, 0x0100u, 0x0200u}) {
        // The step of 300 does not fit one byte, hence code 2. One first sample and seven steps
        // make the 8 samples a second that the check below counts on.
        const std::vector<unsigned char> s = W32Second(word, {{0x11, 2, 0, {1, -1, 1, 300, -7, 1, 1}}});
        file.insert(file.end(), s.begin(), s.end());
    }
    const std::string good = folder / "202406011230.cnt";
    kelmu_test::WriteBytes(good, file);
    const std::string table = kelmu_test::WriteText(folder / "t.ch", TableLine(0x11, "S1", "U"));
    const auto reader = [&](const std::string& path) {
        QZ_WaveDataW32 d;
        d.LoadChannelTable(table);
        d.CreateTraces(1, 3);
        const bool ok = d.Read(path, 1, 0, 0) == 1;
        return kelmu_test::ReadOutcome{ok, ok || (d.GetTraceCount() == 1 && d.GetTraceSampleCount(0) == 3),
                                       !ok || d.GetTraceSampleCount(0) % 8 == 0};
    };
    kelmu_test::SweepOptions options;
    // The end of the first second: file header, block head, the two bytes before the channel
    // block, its 8-byte head and seven steps of two bytes, 44 in all. A cut before that leaves no
    // whole second to read.
    options.mayReadFrom = 4 + 16 + 2 + 8 + 14;
    options.flipBytes = 64;
    // The body length follows 4 bytes of file header, 8 of time and 4 of the word before it.
    options.countOffsets = {16};
    options.bigEndianCounts = true;
    kelmu_test::CutAndDamageSweep(reader, good, options);
}

// ---- Writers ----

TEST(WinWriters, RoundTripAMinuteFile) {
    kelmu_test::TempFolder folder;
    const std::string data = folder / "10030302.00";
    kelmu_test::WriteBytes(data, kelmu_test::ReadBytes(DataPath("win", "10030302.00")));
    kelmu_test::WriteText(data + ".ch", TableLine(0xa100, "AB12", "U") + TableLine(0xa101, "AB12", "N"));
    QZ_WaveDataWin d;
    ASSERT_EQ(d.Read(data, 1, 0, 0), 1);
    d.GetStation(0)->marked = 1;
    kelmu_test::TempFolder out;
    // 250 samples from sample 130: two whole seconds from the second second on.
    ASSERT_TRUE(WriteWinFile(out / "x", d.GetFileHeader(), d.GetTraceList(), 130, 250));
    ASSERT_TRUE(WriteW32File(out / "x", d.GetFileHeader(), d.GetTraceList(), 130, 250));
    EXPECT_NE(kelmu_test::ReadText(out / "20100303.020001.ch").find("# "), std::string::npos);

    QZ_WaveDataWin win;
    ASSERT_EQ(win.Read(out / "20100303.020001", 1, 0, 0), 1);
    QZ_WaveDataW32 w32;
    ASSERT_EQ(w32.Read(out / "D20100303020001.evt", 1, 0, 0), 1);
    // Both readers are checked through their common base, so the two formats have to give back the
    // same ids and samples.
    for (QZ_WaveData* back : {static_cast<QZ_WaveData*>(&win), static_cast<QZ_WaveData*>(&w32)}) {
        ASSERT_EQ(back->GetTraceCount(), 2);
        EXPECT_STREQ(back->GetFileHeader()->ACQUISITION_DATE, "2010/03/03");
        for (int t = 0; t < 2; ++t) {
            ASSERT_EQ(back->GetTraceSampleCount(t), 200);
            EXPECT_EQ(back->GetTraceHeader(t).channelCode, d.GetTraceHeader(t).channelCode);
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ(back->GetTraceSamples(t)[i], d.GetTraceSamples(t)[100 + i]) << t << " " << i;
        }
    }
    EXPECT_STREQ(win.GetFileHeader()->ACQUISITION_TIME, "02:00:01");
    // The hypocentre header beside the event file carries the record's time as the origin: the WIN32
    // reader takes it as the acquisition time and places the traces after it.
    EXPECT_NE(kelmu_test::ReadText(out / "D20100303020001.txt").find("ORIGIN_UTC : 2010/03/03 02:00:00"),
              std::string::npos);
    EXPECT_STREQ(w32.GetFileHeader()->ACQUISITION_TIME, "02:00:0.00");
    // The traces begin at 02:00:01 and the origin is 02:00:00, so the delay is 1, in seconds.
    EXPECT_NEAR(w32.GetTraceHeader(0).DELAY, 1.0, 1e-3);
}

// One EHZ trace of a marked station, 4 samples a second from 2024/12/31 23:59:59.
bool OneTraceAtTheYearsEnd(QZ_WaveData& d, int samples) {
    if (d.CreateTraces(1, samples) != 1)
        return false;
    // The record takes over the station, and the plain pointer returned is only borrowed by the
    // trace. It stays usable as long as the record keeps the station.
    auto* s = d.AddStation(std::make_unique<CStationObj>("", "S1"));
    s->marked = 1;
    d.GetTrace(0)->SetStation(s);
    d.GetTraceHeader(0).SAMPLE_INTERVAL = 0.25;
    SetHeaderText(d.GetTraceHeader(0).CHANNEL_NAME, "EHZ");
    SetHeaderText(d.GetFileHeader()->ACQUISITION_DATE, "2024/12/31");
    SetHeaderText(d.GetFileHeader()->ACQUISITION_TIME, "23:59:59");
    return true;
}

TEST(WinWriters, TruncateSamplesAndDifferences) {
    QZ_WaveData d;
    ASSERT_TRUE(OneTraceAtTheYearsEnd(d, 4));
    // Chosen so that the order of truncation shows. The steps are 0.6, 0.6 and 199.2, cut to 0, 0
    // and 199. Truncating the samples first would give 0, 1, 1, 201 and the steps 1, 0, 200. 199
    // also exceeds the 127 a signed byte can hold, which forces two bytes.
    const float values[] = {0.6f, 1.2f, 1.8f, 201.0f};
    std::copy(values, values + 4, d.GetTraceSamples(0));
    kelmu_test::TempFolder out;
    ASSERT_TRUE(WriteWinFile(out / "x", d.GetFileHeader(), d.GetTraceList(), 0, 4));
    const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(out / "20241231.235959");
    // One second: a width-2 block (one difference of 199.2), first sample 0, differences 0, 0, 199.
    const std::vector<unsigned char> expected{0,    0, 0, 24, 0x24, 0x12, 0x31, 0x23, 0x59, 0x59, 0, 0,
                                              0x20, 4, 0, 0,  0,    0,    0,    0,    0,    0,    0, 199};
    EXPECT_EQ(bytes, expected);
}

TEST(WinWriters, SecondsCarryIntoTheNextYear) {
    QZ_WaveData d;
    ASSERT_TRUE(OneTraceAtTheYearsEnd(d, 8));
    kelmu_test::TempFolder out;
    ASSERT_TRUE(WriteWinFile(out / "x", d.GetFileHeader(), d.GetTraceList(), 0, 8));
    ASSERT_TRUE(WriteW32File(out / "x", d.GetFileHeader(), d.GetTraceList(), 0, 8));
    // WIN: the second block's time words after its length; WIN32: after the file header and the first
    // block (16 bytes of head and the 8 + 3 bytes of its one channel block).
    const std::vector<unsigned char> win = kelmu_test::ReadBytes(out / "20241231.235959");
    // Each block is 10 bytes of head, 8 of channel head and 3 one-byte steps, 21 in all. Eight
    // samples at 4 a second make two blocks.
    ASSERT_EQ(win.size(), 2u * 21);
    // One second after 23:59:59 on 31 December, every field from the second up to the year has to
    // roll over, giving 25 01 01 00 00 00.
    EXPECT_EQ(std::vector<unsigned char>(win.begin() + 21 + 4, win.begin() + 21 + 10),
              (std::vector<unsigned char>{0x25, 0x01, 0x01, 0x00, 0x00, 0x00}));
    const std::vector<unsigned char> w32 = kelmu_test::ReadBytes(out / "D20241231235959.evt");
    // The 13 is two bytes before the channel block, 8 of its head and 3 steps; with the 16 bytes
    // of block head each second takes 29. The second block thus starts at 33, and its time has a
    // four-digit year and hundredths, eight bytes in all.
    ASSERT_EQ(w32.size(), 4u + 2 * (16 + 13));
    EXPECT_EQ(std::vector<unsigned char>(w32.begin() + 4 + 29, w32.begin() + 4 + 29 + 8),
              (std::vector<unsigned char>{0x20, 0x25, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}));
}

} // namespace
