// Long continuous records: raw records with their SEG-2 companion, "saq" raw and TDMS records, "any"
// records, windows and channel overviews, written by the test from their layouts.

#include "formats/long_record.h"
#include "formats/registry.h"
#include "formats/seg2.h"
#include "support/support.h"

#include "core/byte_order.h"
#include "core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

std::vector<unsigned char> Int16s(std::int64_t count, const std::function<int(std::int64_t)>& value,
                                  std::vector<unsigned char> head = {}) {
    std::vector<unsigned char> b = std::move(head);
    const std::size_t start = b.size();
    b.resize(start + static_cast<std::size_t>(count) * 2);
    for (std::int64_t i = 0; i < count; ++i)
        StoreLE16(b.data() + start + i * 2, static_cast<std::uint16_t>(value(i)));
    return b;
}

// A raw record of `channels` channels of `samples` each (channel f sample i = f x 10000 + i % 10000)
// and its companion with a start of 100 s 250000 us and an interval of 2 (microseconds).
std::string WriteRaw(const TempFolder& folder, const std::string& name, int channels, std::int64_t samples) {
    QZ_WaveDataSeg2 c;
    c.CreateTraces(channels, 4);
    for (int f = 0; f < channels; ++f) {
        c.GetTraceHeader(f).SAMPLE_INTERVAL = 2.0;
        c.GetTraceHeader(f).CHANNEL_NUMBER = static_cast<std::uint16_t>(f + 1);
    }
    c.SetFileTime(100, 250000);
    SetHeaderText(c.GetFileHeader()->NOTE, "companion");
    const std::string path = folder / name;
    EXPECT_EQ(SaveSeg2(c, path.substr(0, path.size() - 3) + "sg2", 0, 0, 1), 1);
    kelmu_test::WriteBytes(path, Int16s(channels * samples, [samples](std::int64_t i) {
                               return static_cast<int>((i / samples) * 10000 + (i % samples) % 10000);
                           }));
    return path;
}

} // namespace

TEST(LongRecord, RawWindowsWithTheirCompanion) {
    TempFolder folder;
    const std::string path = WriteRaw(folder, "run.lng", 2, 10000);
    FileHeader h;
    h.traceCount = 0;
    TraceList traces;
    // 2 channels of 10000 samples: 10 windows of 1000.
    ASSERT_EQ(QZ_WaveData_Long::ReadRecord(path, &h, &traces, 9000, 10000), 1);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(h.traceCount, 2);
    // The companion's header, whole (its traces have no start time, so no "Start:" line).
    EXPECT_EQ(HeaderText(h.NOTE), "companion");
    EXPECT_EQ(HeaderText(h.COMMENTS), "9 / 10 from " + path);
    EXPECT_EQ(h.loadedFirstSample, 9000);
    // 100 s 250000 us + 9000 x 2 us.
    EXPECT_EQ(h.TIME_SEC_USEC[0], 100u);
    EXPECT_EQ(h.TIME_SEC_USEC[1], 268000u);
    EXPECT_EQ(traces[1]->GetSampleCount(), 1000);
    EXPECT_DOUBLE_EQ(traces[1]->GetHeader().SAMPLE_INTERVAL, 2.0);
    EXPECT_EQ(traces[0]->GetSamples()[0], 9000.0f);
    EXPECT_EQ(traces[1]->GetSamples()[999], 19999.0f);
    // The next window reads into the same traces; the end of the data fails and changes nothing.
    ASSERT_EQ(QZ_WaveData_Long::ReadRecord(path, &h, &traces, 1000, 2000), 1);
    EXPECT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1]->GetSamples()[0], 11000.0f);
    EXPECT_EQ(QZ_WaveData_Long::ReadRecord(path, &h, &traces, 10000, 11000), 0);
    EXPECT_EQ(h.loadedFirstSample, 1000);
    EXPECT_EQ(traces[1]->GetSamples()[0], 11000.0f);
    // A window longer than the traces does not fit them.
    EXPECT_EQ(QZ_WaveData_Long::ReadRecord(path, &h, &traces, 0, 2000), 0);
    EXPECT_EQ(traces[1]->GetSamples()[0], 11000.0f);
}

// A companion without traces names no channels: the read fails instead of dividing by zero.
TEST(LongRecord, CompanionWithoutTraces) {
    TempFolder folder;
    kelmu_test::ReportCapture quiet;
    QZ_WaveDataSeg2 empty;
    SaveSeg2(empty, folder / "e.sg2", 0, 0, 1);
    kelmu_test::WriteBytes(folder / "e.lng",
                           Int16s(1000, [](std::int64_t i) { return static_cast<int>(i); }));
    FileHeader h;
    h.traceCount = 0;
    TraceList traces;
    EXPECT_EQ(QZ_WaveData_Long::ReadRecord(folder / "e.lng", &h, &traces, 0, 100), 0);
    EXPECT_EQ(QZ_WaveData_Long::ReadChannelOverview(folder / "e.lng", &h, &traces, 0), 0);
    EXPECT_TRUE(traces.empty());
    // A header that counts traces the list does not hold reads nothing either.
    h.traceCount = 2;
    EXPECT_EQ(QZ_WaveData_Long::ReadRecord(folder / "e.lng", &h, &traces, 0, 100), 0);
    EXPECT_EQ(QZ_WaveData_Long::ReadRecord(folder / "none.lng", &h, &traces, 0, 100), 0);
}

TEST(LongRecord, SaqRawWindow) {
    TempFolder folder;
    // 2 channels in records of 500 samples, 10 records: value number q is q % 30000.
    const std::string path = folder / "x_saq_chn2_seg500.lng";
    kelmu_test::WriteBytes(path, Int16s(10000, [](std::int64_t q) { return static_cast<int>(q % 30000); }));
    FileHeader h;
    h.traceCount = 0;
    TraceList traces;
    ASSERT_EQ(QZ_WaveData_Long::ReadRecord(path, &h, &traces, 1000, 0), 1);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(HeaderText(h.UNITS), "NONE");
    // The window starts at 1000 x 2 x 2 bytes: record 2; its start is 0 s 1000 us.
    EXPECT_EQ(h.TIME_SEC_USEC[0], 0u);
    EXPECT_EQ(h.TIME_SEC_USEC[1], 1000u);
    EXPECT_EQ(h.loadedFirstSample, 1000);
    EXPECT_EQ(traces[0]->GetSamples()[0], 2000.0f);
    EXPECT_EQ(traces[1]->GetSamples()[0], 2500.0f);
    EXPECT_EQ(traces[1]->GetSampleCount(), 500);
    EXPECT_DOUBLE_EQ(traces[0]->GetHeader().DESCALING_FACTOR, 1000.0 / 65536.0);
    EXPECT_DOUBLE_EQ(traces[0]->GetHeader().SAMPLE_INTERVAL, 0.000001);
    EXPECT_EQ(traces[1]->GetHeader().RECEIVER_LOCATION[2], 2.0);
    // The end of the data, and a window longer than a record, fail.
    EXPECT_EQ(QZ_WaveData_Long::ReadRecord(path, &h, &traces, 4600, 5000), 0);
    EXPECT_EQ(QZ_WaveData_Long::ReadRecord(path, &h, &traces, 0, 600), 0);
    EXPECT_EQ(traces.size(), 2u);
}

TEST(LongRecord, TdmsWindowIsChannelFastest) {
    TempFolder folder;
    std::vector<unsigned char> lead(28 + 100, 0);
    StoreLE64(lead.data() + 20, 100);
    const std::string path = folder / "y_saq_tdms_chn3_seg50.lng";
    kelmu_test::WriteBytes(path, Int16s(
                                     3 * 400, [](std::int64_t q) { return static_cast<int>(q); }, lead));
    FileHeader h;
    h.traceCount = 0;
    TraceList traces;
    ASSERT_EQ(QZ_WaveData_Long::ReadRecord(path, &h, &traces, 10, 60), 1);
    ASSERT_EQ(traces.size(), 3u);
    // Row k of the window is value number (10 + k) x 3 + c.
    EXPECT_EQ(traces[2]->GetSamples()[0], 32.0f);
    EXPECT_EQ(traces[1]->GetSamples()[49], 178.0f);
}

namespace {

// An "any" record of rows x 16 offset-binary values: quiet, with a peak of 60 at row `peak` in
// columns 0, 1, 4 and 5 (none when negative).
std::vector<unsigned char> AnyRows(std::int64_t rows, std::int64_t peak) {
    return Int16s(rows * 16, [peak](std::int64_t q) {
        const std::int64_t r = q / 16, c = q % 16;
        const bool hit = r == peak && (c == 0 || c == 1 || c == 4 || c == 5);
        return static_cast<int>(32768 + (hit ? 60 : (c == 3 ? 7 : 0)));
    });
}

} // namespace

TEST(LongRecord, AnyRecordMovesOnToAnEvent) {
    TempFolder folder;
    // A folder with "A" in its name: only the file name's letters change for the companion.
    const std::string dir = folder / "DATA_A/";
    std::filesystem::create_directories(dir);
    kelmu_test::WriteBytes(dir + "run_any_A.lng", AnyRows(13000, 8500));
    kelmu_test::WriteBytes(dir + "run_any_B.lng", AnyRows(13000, -1));
    FileHeader h;
    h.traceCount = 0;
    TraceList traces;
    ASSERT_EQ(QZ_WaveData_Long::ReadRecord(dir + "run_any_A.lng", &h, &traces, 0, 0), 1);
    // Windows of 6000 from 0 in steps of 3000: the one from 6000 holds the peak at its sample 2500.
    ASSERT_EQ(traces.size(), 16u);
    EXPECT_EQ(h.traceCount, 16);
    EXPECT_EQ(h.loadedFirstSample, 6000);
    EXPECT_EQ(h.TIME_SEC_USEC[1], 2000u);
    EXPECT_EQ(traces[0]->GetSamples()[2500], 60.0f);
    EXPECT_EQ(traces[0]->GetSampleCount(), 6000);
    EXPECT_DOUBLE_EQ(traces[0]->GetHeader().SAMPLE_INTERVAL, 1.0 / 3.0);
    EXPECT_EQ(traces[8]->GetSamples()[2500], 0.0f); // the B file has none
    // The B file moves on from the A file, which finds the same event.
    FileHeader b;
    b.traceCount = 0;
    TraceList fromB;
    ASSERT_EQ(QZ_WaveData_Long::ReadRecord(dir + "run_any_B.lng", &b, &fromB, 0, 0), 1);
    EXPECT_EQ(fromB.size(), 16u);
    EXPECT_EQ(b.loadedFirstSample, 6000);
    // Without an event the last window before the end is returned.
    kelmu_test::WriteBytes(dir + "quiet_any.lng", AnyRows(13000, -1));
    FileHeader g;
    g.traceCount = 0;
    TraceList quiet;
    ASSERT_EQ(QZ_WaveData_Long::ReadRecord(dir + "quiet_any.lng", &g, &quiet, 0, 0), 1);
    EXPECT_EQ(quiet.size(), 8u);
    EXPECT_EQ(g.loadedFirstSample, 6000);
}

TEST(LongRecord, ChannelOverviews) {
    TempFolder folder;
    {
        // A raw channel of 600000 samples: 600000 / 200000 - 1 = 2 pieces.
        const std::string path = WriteRaw(folder, "ov.lng", 2, 600000);
        FileHeader h;
        h.traceCount = 0;
        TraceList traces;
        ASSERT_EQ(QZ_WaveData_Long::ReadChannelOverview(path, &h, &traces, 1), 1);
        ASSERT_EQ(traces.size(), 2u);
        EXPECT_EQ(h.traceCount, 2);
        EXPECT_EQ(h.loadedFirstSample, 0);
        EXPECT_EQ(traces[1]->GetSampleCount(), 200000);
        EXPECT_DOUBLE_EQ(traces[0]->GetHeader().SAMPLE_INTERVAL, 2.0);
        EXPECT_EQ(traces[1]->GetSamples()[0], 10000.0f + 200000 % 10000);
        EXPECT_EQ(QZ_WaveData_Long::ReadChannelOverview(path, &h, &traces, 2), 0);
    }
    {
        // "saq": 2 channels, 50 records of 100: channel 1 gives records 0 .. 48.
        const std::string path = folder / "z_saq_chn2_seg100.lng";
        kelmu_test::WriteBytes(
            path, Int16s(2 * 50 * 100, [](std::int64_t q) { return static_cast<int>(q % 30000); }));
        FileHeader h;
        h.traceCount = 0;
        TraceList traces;
        ASSERT_EQ(QZ_WaveData_Long::ReadChannelOverview(path, &h, &traces, 1), 1);
        ASSERT_EQ(traces.size(), 49u);
        EXPECT_EQ(traces[0]->GetSamples()[0], 100.0f);
        EXPECT_EQ(traces[48]->GetSamples()[99], 48 * 200 + 199.0f);
        EXPECT_DOUBLE_EQ(traces[0]->GetHeader().DESCALING_FACTOR, 0.000059604644775390625);
        EXPECT_EQ(QZ_WaveData_Long::ReadChannelOverview(path, &h, &traces, 2), 0);
    }
    {
        // 250 records of one channel: at most 200 pieces, the records 49 .. 248.
        const std::string path = folder / "w_saq_chn1_seg10.lng";
        kelmu_test::WriteBytes(path, Int16s(250 * 10, [](std::int64_t q) { return static_cast<int>(q); }));
        FileHeader h;
        h.traceCount = 0;
        TraceList traces;
        ASSERT_EQ(QZ_WaveData_Long::ReadChannelOverview(path, &h, &traces, 0), 1);
        ASSERT_EQ(traces.size(), 200u);
        EXPECT_EQ(traces[0]->GetSamples()[0], 490.0f);
        EXPECT_EQ(traces[199]->GetSamples()[9], 2489.0f);
    }
    {
        // An "any" record too short for a piece.
        kelmu_test::WriteBytes(folder / "s_any.lng", AnyRows(1000, -1));
        FileHeader h;
        h.traceCount = 0;
        TraceList traces;
        EXPECT_EQ(QZ_WaveData_Long::ReadChannelOverview(folder / "s_any.lng", &h, &traces, 0), 0);
    }
}

TEST(LongRecord, OpensThroughTheRegistry) {
    TempFolder folder;
    const std::string path = WriteRaw(folder, "reg.lng", 2, 10000);
    OpenedRecord o = OpenRecordFile(path);
    ASSERT_TRUE(o.record) << o.error;
    EXPECT_EQ(o.record->GetTraceCount(), 2);
    EXPECT_EQ(o.record->GetTraceSampleCount(0), 4096);
    EXPECT_EQ(o.record->eventNumber, 0);
    // The next window of the same length reads into the record's traces.
    ASSERT_EQ(QZ_WaveData_Long::ReadRecordInto(*o.record, path, 4096, 8192), 1);
    EXPECT_EQ(o.record->GetTraceCount(), 2);
    EXPECT_EQ(o.record->GetTraceSamples(1)[0], 14096.0f);
}

TEST(LongRecord, CutAndDamageSweep) {
    TempFolder folder;
    WriteRaw(folder, "sw.lng", 2, 300);
    std::vector<unsigned char> lead(28 + 8, 0);
    StoreLE64(lead.data() + 20, 8);
    kelmu_test::WriteBytes(folder / "t_saq_tdms_chn2_seg50.lng",
                           Int16s(
                               2 * 120, [](std::int64_t q) { return static_cast<int>(q); }, lead));
    kelmu_test::WriteBytes(folder / "q_saq_chn2_seg50.lng",
                           Int16s(2 * 150, [](std::int64_t q) { return static_cast<int>(q); }));
    struct Good {
        const char* name;
        std::size_t mayReadFrom;
        std::vector<std::size_t> counts;
    };
    // Shorter records still hold the window [0, 50) of both channels.
    for (const Good& g :
         {Good{"sw.lng", 2 * 2 * 50, {}}, Good{"t_saq_tdms_chn2_seg50.lng", 36 + 2 * 2 * 51, {20}},
          Good{"q_saq_chn2_seg50.lng", 2 * 2 * 51, {}}}) {
        SCOPED_TRACE(g.name);
        kelmu_test::SweepOptions options;
        options.mayReadFrom = g.mayReadFrom;
        options.countOffsets = g.counts;
        kelmu_test::CutAndDamageSweep(
            [&folder](const std::string& variant) {
                const std::string dir = variant.substr(0, variant.find_last_of('/') + 1);
                if (variant.find("sw.lng") != std::string::npos && !FileExists(dir + "sw.sg2"))
                    kelmu_test::WriteBytes(dir + "sw.sg2", kelmu_test::ReadBytes(folder / "sw.sg2"));
                FileHeader h;
                h.traceCount = 0;
                TraceList traces;
                const bool ok = QZ_WaveData_Long::ReadRecord(variant, &h, &traces, 0, 50) == 1;
                bool whole = h.traceCount == static_cast<int>(traces.size());
                for (const auto& t : traces)
                    whole = whole && t->GetSampleCount() == 50;
                return kelmu_test::ReadOutcome{ok, ok || traces.empty(), whole};
            },
            folder / g.name, options);
    }
}
