// Eight-file recorder sets: the configuration read by line position, records loaded into 16 traces.

#include "formats/dbr.h"
#include "formats/registry.h"
#include "support/record_marks.h"
#include "support/support.h"

#include "core/byte_order.h"
#include "core/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// The configuration: line 2 date, line 3 time, line 8 records, line 13 + 9k the range of file k.
std::string Configuration(const std::string& recordsLine, int range1 = 10, int range2 = 2) {
    std::string s;
    for (int n = 1; n <= 90; ++n) {
        // The date is day first. 05/03/2024 with 12:34:56 is 5 March 2024, 2096 seconds after
        // noon, which is the Julian date 2460375.02426 that the first test expects in TIME_BEGIN.
        if (n == 2)
            s += "Date=05/03/2024";
        else if (n == 3)
            s += "12:34:56";
        else if (n == 8)
            s += recordsLine;
        else if (n == 22)
            s += "Range = " + std::to_string(range1);
        else if (n == 31)
            s += "Range=" + std::to_string(range2);
        else if (n == 40)
            s += "no value here";
        else
            s += "line " + std::to_string(n);
        s += "\r\n";
    }
    return s;
}

// Sample j of channel c of file k in record n.
std::int16_t Sample(int k, int n, int j, int c) {
    // Each index moves the value by its own step and the sign flips on odd j, so a swapped
    // channel, file or record shows up as a wrong number. Sample(2, 1, 3, 1) is -(2000 + 100 + 50
    // + 3) = -2153. With files up to 5 and records up to 3 the largest magnitude is 6373, well
    // inside 16 bits.
    return static_cast<std::int16_t>((k * 1000 + n * 100 + c * 50 + j) * (j % 2 ? -1 : 1));
}

// Builds records of 4128 bytes: a number at byte 4, a time stamp in microseconds at byte 8, and
// from byte 20 the 1024 sample pairs, which take 4096 bytes. The remaining bytes keep the 0xEE
// fill, so a read from a wrong offset does not meet harmless zeros.
std::vector<unsigned char> ChannelFile(int k, int records) {
    std::vector<unsigned char> b(static_cast<std::size_t>(records) * 4128, 0xEE);
    for (int n = 0; n < records; ++n) {
        unsigned char* r = b.data() + static_cast<std::size_t>(n) * 4128;
        StoreLE32(r + 4, static_cast<std::uint32_t>(77 + n));
        // Records lie one second apart, and adding k makes the stamp differ between files, which
        // lets a test tell whose stamp reached the file header.
        StoreLE32(r + 8, static_cast<std::uint32_t>(12345678 + n * 1000000 + k));
        // The two channels are interleaved: sample j of channel c is at byte 20 + (2j + c) x 2 of
        // its record.
        for (int j = 0; j < 1024; ++j)
            for (int c = 0; c < 2; ++c)
                StoreLE16(r + 20 + (j * 2 + c) * 2, static_cast<std::uint16_t>(Sample(k, n, j, c)));
    }
    return b;
}

// Files 1 to 4 in the long name form and file 5 in the short one; 6 to 8 missing.
void WriteSet(const TempFolder& folder, int records = 4) {
    // The record count in the configuration and the length of the channel files come from the same
    // argument; a test that wants them to disagree replaces a file afterwards.
    kelmu_test::WriteText(folder / "Configuration.ini", Configuration("Records=" + std::to_string(records)));
    for (int k = 1; k <= 4; ++k)
        kelmu_test::WriteBytes(folder / ("DAT0" + std::to_string(k) + "-01.dbr"), ChannelFile(k, records));
    kelmu_test::WriteBytes(folder / "DATA5-01.dbr", ChannelFile(5, records));
}

// File k fills traces 2(k - 1) and 2(k - 1) + 1 with the raw stored values, unscaled. The
// positions cover both signs and both ends of the trace.
void ExpectRecord(const QZ_WaveData_dbr& r, int n) {
    for (int k = 1; k <= 5; ++k)
        for (int c = 0; c < 2; ++c)
            for (int j : {0, 1, 511, 1023})
                ASSERT_EQ(r.GetTraceSamples((k - 1) * 2 + c)[j], Sample(k, n, j, c))
                    << k << " " << c << " " << j;
    // Traces 10 to 15 belong to the missing files 6 to 8; they still exist and hold zeros.
    for (int t = 10; t < 16; ++t)
        for (int j : {0, 1023})
            ASSERT_EQ(r.GetTraceSamples(t)[j], 0.0f);
}

} // namespace

TEST(DbrSet, ReadsTheFirstRecordWithTheConfiguration) {
    TempFolder folder;
    WriteSet(folder);
    QZ_WaveData_dbr r;
    // The path names file 3, yet the whole set is loaded, starting with file 1 in trace 0.
    ASSERT_EQ(r.Read(folder / "DAT03-01.dbr", 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 16);
    EXPECT_EQ(r.GetRecordCount(), 4);
    EXPECT_EQ(r.eventNumber, 0);
    ExpectRecord(r, 0);
    const FileHeader& f = *r.GetFileHeader();
    // The last open file's stamp: 12345678 + 5 us.
    EXPECT_EQ(f.TIME_SEC_USEC[0], 12u);
    // 12345683 us splits into 12 s and 345683 us.
    EXPECT_EQ(f.TIME_SEC_USEC[1], 345683u);
    // 77 is the number stored in record 0, and 4 is the record count from the configuration.
    EXPECT_EQ(HeaderText(f.COMMENTS), "AE#=000077 / 000004");
    EXPECT_EQ(HeaderText(f.TIMEUNITS), "Time, usec");
    EXPECT_EQ(HeaderText(f.WAVEUNITS), "mV");
    const TraceHeader& t0 = r.GetTraceHeader(0);
    // The limits are 500 times the range, here 10 x 500; the note and the scaling factor use the
    // full span of 10000.
    EXPECT_EQ(t0.MAX, 5000);
    EXPECT_EQ(t0.MIN, -5000);
    EXPECT_DOUBLE_EQ(t0.DESCALING_FACTOR, 10000.0 / 32768.0);
    EXPECT_EQ(HeaderText(t0.NOTE), "Vpp=10000mV");
    EXPECT_EQ(t0.CHANNEL_NUMBER, 1);
    EXPECT_EQ(t0.FORMAT, 1);
    EXPECT_NEAR(t0.SAMPLE_INTERVAL, 0.1, 1e-12);
    // The trace starts 256 intervals of 0.1 before zero, a quarter of its 1024 samples.
    EXPECT_NEAR(t0.DELAY, -25.6, 1e-9);
    // Reference from tests/tools/recorder_times.py.
    EXPECT_NEAR(t0.TIME_BEGIN, 2460375.0242592595, 1e-6);
    // Trace 3 is the second channel of file 2, whose range is 2: 2 x 500 = 1000.
    EXPECT_EQ(r.GetTraceHeader(3).MAX, 1000);
    EXPECT_EQ(r.GetTraceHeader(15).MAX, 5000); // range line missing: 10 x 500
    EXPECT_EQ(r.GetTraceHeader(15).CHANNEL_NUMBER, 16);
}

TEST(DbrSet, StepsThroughItsRecords) {
    TempFolder folder;
    WriteSet(folder);
    QZ_WaveData_dbr r;
    ASSERT_EQ(r.Read(folder / "DAT01-01.dbr", 1, 3, 0), 1);
    // Record 3 starts at byte 12384, its samples at 12404.
    ExpectRecord(r, 3);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), "AE#=000080 / 000004");
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 15u);
    // Records count from 0, so record 4 is one past the end; the refused step leaves the event
    // number at 3.
    EXPECT_EQ(r.OpenNextEvent(1, 0), 0);
    EXPECT_EQ(r.eventNumber, 3);
    EXPECT_EQ(r.OpenNextEvent(-2, 0), 1);
    EXPECT_EQ(r.eventNumber, 1);
    ExpectRecord(r, 1);
    EXPECT_EQ(r.Read("", 0, 0, 0), 1);
    // The set is back at record 0 here, so this step asks for record -1 and is refused.
    EXPECT_EQ(r.OpenNextEvent(-1, 0), 0);
    EXPECT_EQ(r.eventNumber, 0);
    EXPECT_EQ(r.LoadEvent(4), 0);
    EXPECT_EQ(r.LoadEvent(-1), 0);
    ExpectRecord(r, 0);
}

// A record the channel file does not hold whole fails; the traces keep the record loaded before.
TEST(DbrSet, ShortRecordIsAFailure) {
    TempFolder folder;
    WriteSet(folder, 3);
    std::vector<unsigned char> cut = ChannelFile(2, 3);
    // Records 0 and 1 stay whole, while record 2 keeps 4000 of its 4128 bytes.
    cut.resize(2 * 4128 + 4000);
    kelmu_test::WriteBytes(folder / "DAT02-01.dbr", cut);
    QZ_WaveData_dbr r;
    ASSERT_EQ(r.Read(folder / "DAT01-01.dbr", 1, 1, 0), 1);
    // The other four files do hold record 2 whole, so one short file is enough to refuse the step
    // for the entire set.
    EXPECT_EQ(r.OpenNextEvent(1, 0), 0);
    EXPECT_EQ(r.eventNumber, 1);
    ExpectRecord(r, 1);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), "AE#=000078 / 000003");
}

TEST(DbrSet, SetsThatDoNotRead) {
    struct Case {
        const char* what;
        bool configuration;
        const char* recordsLine;
        bool channelFiles;
    };
    for (const Case& c : {Case{"no configuration", false, "Records=2", true},
                          Case{"line 8 without '='", true, "Records 2", true},
                          Case{"no channel file", true, "Records=2", false}}) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        if (c.configuration)
            kelmu_test::WriteText(folder / "Configuration.ini", Configuration(c.recordsLine));
        if (c.channelFiles)
            kelmu_test::WriteBytes(folder / "DAT01-01.dbr", ChannelFile(1, 2));
        QZ_WaveData_dbr r;
        // The marks put in before the read must survive it: a failed read leaves the record as it
        // was.
        kelmu_test::MarkRecord(r);
        EXPECT_EQ(r.Read(folder / "DAT01-01.dbr", 1, 0, 0), 0);
        EXPECT_TRUE(kelmu_test::RecordMarked(r));
    }
    // Line 8 without "=": no records, every load refused; the set itself stands.
    TempFolder folder;
    kelmu_test::WriteText(folder / "Configuration.ini", Configuration("Records 2"));
    kelmu_test::WriteBytes(folder / "DAT01-01.dbr", ChannelFile(1, 2));
    QZ_WaveData_dbr r;
    // With -1 as the record the set opens, although Read with record 0 failed on the same two
    // files in the loop.
    EXPECT_EQ(r.ReadChannelFiles(folder / "DAT01-01.dbr", -1), 1);
    EXPECT_EQ(r.GetRecordCount(), 0);
    EXPECT_EQ(r.LoadEvent(0), 0);
}

// The peak-to-peak note doubles the range in millivolts: 2147483 V is the widest range an int holds
// so, one more is refused with its report instead of overflowing.
TEST(DbrSet, RangesBeyondAnIntAreRefused) {
    // In millivolts the negative case is -2147484000, below the smallest int, so both signs need
    // the check.
    for (int range : {2147483, 2147484, -2147484}) {
        SCOPED_TRACE(range);
        TempFolder folder;
        kelmu_test::WriteText(folder / "Configuration.ini", Configuration("Records=1", range));
        kelmu_test::WriteBytes(folder / "DAT01-01.dbr", ChannelFile(1, 1));
        QZ_WaveData_dbr r;
        kelmu_test::MarkRecord(r);
        // The capture has to exist before the read, as it collects what the read reports.
        kelmu_test::ReportCapture capture;
        if (range == 2147483) {
            ASSERT_EQ(r.Read(folder / "DAT01-01.dbr", 1, 0, 0), 1);
            EXPECT_EQ(HeaderText(r.GetTraceHeader(0).NOTE), "Vpp=2147483000mV");
            continue;
        }
        EXPECT_EQ(r.Read(folder / "DAT01-01.dbr", 1, 0, 0), 0);
        EXPECT_TRUE(kelmu_test::RecordMarked(r));
        EXPECT_EQ(capture.Texts(), "line 22: an input range no trace can hold\n");
        EXPECT_EQ(capture.Reports()[0].file, folder / "Configuration.ini");
    }
}

TEST(DbrSet, OpensThroughTheRegistry) {
    TempFolder folder;
    WriteSet(folder, 2);
    OpenedRecord o = OpenRecordFile(folder / "DAT02-01.dbr");
    ASSERT_TRUE(o.record) << o.error;
    EXPECT_EQ(o.className, "QZ_WaveData_dbr");
    EXPECT_EQ(o.record->GetTraceCount(), 16);
    // Two records leave room for one step forward from the record loaded on opening.
    EXPECT_EQ(o.record->OpenNextEvent(1, 0), 1);
}

TEST(DbrSet, CutAndDamageSweep) {
    TempFolder folder;
    WriteSet(folder, 1);
    // The reader is given the swept file with the rest of the set beside it.
    auto reader = [&folder](const std::string& variant) {
        const std::string dir = GetFolderOfPath(variant);
        // Files already present are left alone; otherwise the whole copy would replace the damaged
        // variant that bears the same name.
        for (const char* name : {"Configuration.ini", "DAT01-01.dbr", "DAT02-01.dbr"})
            if (!FileExists(dir + name))
                kelmu_test::WriteBytes(dir + name, kelmu_test::ReadBytes(folder / name));
        QZ_WaveData_dbr r;
        kelmu_test::MarkRecord(r);
        const bool ok = r.Read(variant, 1, 0, 0) == 1;
        // The marks count only after a failure and the 16 traces only after a success, so each
        // check passes by itself in the other case.
        return kelmu_test::ReadOutcome{ok, ok || kelmu_test::RecordMarked(r), !ok || r.GetTraceCount() == 16};
    };
    kelmu_test::SweepOptions channel;
    channel.mayReadFrom = 4128; // the record whole
    kelmu_test::CutAndDamageSweep(reader, folder / "DAT01-01.dbr", channel);
    kelmu_test::SweepOptions text;
    const std::string ini = kelmu_test::ReadText(folder / "Configuration.ini");
    // "Records=1" has 9 characters, so the offset lies just behind the digit. A cut after it loses
    // later lines such as the ranges, and a set reads without those.
    text.mayReadFrom = ini.find("Records=1") + 9; // the number of records read
    const std::string wide = Configuration("Records=1", 2147484);
    // This text is well formed but its first range is one too wide, so it has to be refused
    // although the record count is intact.
    text.refused = {std::vector<unsigned char>(wide.begin(), wide.end())};
    kelmu_test::CutAndDamageSweep(reader, folder / "Configuration.ini", text);
}
