// OYO record files of both layouts, built from the layout alone; counts past the file are refused.

#include "formats/oyo.h"

#include "core/byte_order.h"
#include "support/record_marks.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using kelmu_test::TempFolder;

namespace {

// Writes over bytes in place and adds no terminating null, so the rest of a field keeps the blanks
// the buffer was filled with. The buffer is not grown: at + text.size() must lie within b.
void Put(std::vector<unsigned char>& b, std::size_t at, const std::string& text) {
    std::memcpy(&b[at], text.data(), text.size());
}

// A 1024-byte text header, then six traces of n 16-bit samples, one whole trace after another,
// hence 12 bytes per n. Sample j of trace i is 100 * i + j, so with n up to 100 no value repeats
// and a misplaced read shows.
std::vector<unsigned char> OldLayout(int n) {
    std::vector<unsigned char> b(1024 + 12 * static_cast<std::size_t>(n), ' ');
    Put(b, 0, "43");
    Put(b, 12, "ABCnote   12103101200000");
    Put(b, 38, "  125");
    Put(b, 88, "  2 10");
    // One digit per trace: trace 2 takes the third, 3, as its STACK.
    Put(b, 99, "123456");
    Put(b, 109, std::to_string(n));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < n; ++j)
            StoreLE16(&b[1024 + 2 * (static_cast<std::size_t>(i) * n + j)],
                      static_cast<std::uint16_t>(100 * i + j));
    return b;
}

// With halve set, byte 10 is blank and the header states 2 * n samples although n per channel
// follow, so the reader has to halve the number. Otherwise byte 10 is filled and the count is n
// itself.
std::vector<unsigned char> Layout04(int channels, int n, bool halve) {
    std::vector<unsigned char> b(6144 + 2 * static_cast<std::size_t>(channels) * n, ' ');
    Put(b, 0, "04");
    b[10] = halve ? ' ' : 'x';
    Put(b, 12, "101530");
    Put(b, 2861, "OYO-2 ");
    char text[32];
    // Widths 3, 5, 6 and 10 follow each other without separators, so a value wider than its field
    // would shift the later ones. The 0.5 and 2.0 are read back as 0.0005 and 0.002.
    std::snprintf(text, sizeof text, "%3d%5d%6.3f%10.3f", channels, halve ? 2 * n : n, 0.5, 2.0);
    Put(b, 2867, text);
    for (int i = 0; i < channels; ++i) {
        // These seven characters fill bytes 25 to 31 of the channel's 32-byte entry. The second
        // number is a gain in dB: 20 for channel 1 gives the factor 10^(-20/20) = 0.1.
        std::snprintf(text, sizeof text, "%3d%4d", 4, 20 * i);
        Put(b, 2928 + 32 * static_cast<std::size_t>(i) + 25, text);
        for (int j = 0; j < n; ++j)
            StoreLE16(&b[6144 + 2 * (static_cast<std::size_t>(i) * n + j)],
                      static_cast<std::uint16_t>(j - i));
    }
    return b;
}

} // namespace

TEST(Oyo, OlderLayoutGivesSixTraces) {
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "a.oyo", OldLayout(50));
    QZ_WaveDataOYO r;
    ASSERT_EQ(r.Read(folder / "a.oyo", 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 6);
    EXPECT_EQ(HeaderText(r.GetTraceHeader(1).LINE_ID), "/H1");
    EXPECT_EQ(r.GetTraceSampleCount(5), 50);
    EXPECT_EQ(r.GetTraceSamples(5)[3], 503.0f);
    EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), 0.002);
    EXPECT_EQ(r.GetTraceHeader(0).DELAY, 10.0);
    EXPECT_EQ(r.GetTraceHeader(2).STACK, 3);
    EXPECT_EQ(r.GetTraceHeader(2).RECEIVER_LOCATION[2], 125.0);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->idCode), "ABC");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "121031");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->RCV_NOTE), "H(M)");
}

TEST(Oyo, Layout04ReadsItsChannelTable) {
    TempFolder folder;
    for (bool halve : {false, true}) {
        SCOPED_TRACE(halve);
        kelmu_test::WriteBytes(folder / "b.oyo", Layout04(3, 40, halve));
        QZ_WaveDataOYO r;
        ASSERT_EQ(r.Read(folder / "b.oyo", 1, 0, 0), 1);
        ASSERT_EQ(r.GetTraceCount(), 3);
        EXPECT_EQ(r.GetTraceSampleCount(2), 40);
        EXPECT_EQ(r.GetTraceSamples(2)[5], 3.0f);
        EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), 0.0005);
        EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).DELAY, 0.002);
        EXPECT_NEAR(r.GetTraceHeader(1).DESCALING_FACTOR, 0.1, 1e-12); // 20 dB
        EXPECT_EQ(r.GetTraceHeader(1).STACK, 4);
        EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), "101530");
    }
}

TEST(Oyo, OtherStartsAndCountsPastTheFileAreRefused) {
    TempFolder folder;
    struct Case {
        std::vector<unsigned char> bytes;
        std::size_t reports;
    };
    std::vector<unsigned char> other = OldLayout(10);
    other[0] = '5';
    std::vector<unsigned char> shortOld = OldLayout(10);
    shortOld.pop_back();
    std::vector<unsigned char> many = Layout04(3, 40, false);
    // Changes the stated channel count alone: 999 channels of 40 samples would need 79920 data
    // bytes, and 240 are there.
    Put(many, 2867, "999");
    for (const Case& c : {Case{other, 0}, Case{shortOld, 1}, Case{many, 1}}) {
        kelmu_test::WriteBytes(folder / "x.oyo", c.bytes);
        QZ_WaveDataOYO r;
        // Marked before the read, so that the marks found afterwards show the refused read left
        // the record alone.
        kelmu_test::MarkRecord(r);
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(r.Read(folder / "x.oyo", 1, 0, 0), 0);
        EXPECT_TRUE(kelmu_test::RecordMarked(r));
        EXPECT_EQ(capture.Reports().size(), c.reports);
    }
}

TEST(Oyo, CutAndDamageSweepOverBothLayouts) {
    TempFolder folder;
    // Each call marks a new record, so the outcome depends on this one read and not on an earlier
    // one.
    const auto reader = [](const std::string& path) {
        QZ_WaveDataOYO r;
        kelmu_test::MarkRecord(r);
        const bool ok = r.Read(path, 1, 0, 0) == 1;
        return kelmu_test::ReadOutcome{ok, kelmu_test::RecordMarked(r), true};
    };
    kelmu_test::WriteBytes(folder / "old.oyo", OldLayout(20));
    kelmu_test::CutAndDamageSweep(reader, folder / "old.oyo");
    kelmu_test::WriteBytes(folder / "new.oyo", Layout04(2, 20, false));
    kelmu_test::SweepOptions options;
    options.flipBytes = 12;
    kelmu_test::CutAndDamageSweep(reader, folder / "new.oyo", options);
}
