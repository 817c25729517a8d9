// The reader kit: bounded reads at offsets, layout fields in both byte orders, one report per read
// through a sink tests can capture, and records changed only by a read that succeeded.

#include "formats/reader_kit.h"
#include "formats/trace_commit.h"

#include "support/http_server.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

TEST(ByteSource, MemoryReadsStayInsideTheBlock) {
    const unsigned char block[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const ByteSource s = ByteSource::FromMemory(block, sizeof block, "block");
    EXPECT_TRUE(s.IsOpen());
    EXPECT_EQ(s.Size(), 8u);
    EXPECT_EQ(s.Name(), "block");
    unsigned char out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(s.ReadAt(6, out, 2));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    struct Range {
        std::uint64_t offset, count;
        bool ok;
    };
    // A read of nothing is allowed at the very end, offset 8, but not beyond it. In the last two
    // rows offset + count wraps to 0 in 64 bits, so a bounds check that simply added them would
    // let both through.
    for (const Range& r : {Range{0, 8, true}, Range{8, 0, true}, Range{7, 2, false}, Range{9, 0, false},
                           Range{1, std::numeric_limits<std::uint64_t>::max(), false},
                           Range{std::numeric_limits<std::uint64_t>::max(), 1, false}}) {
        // Refilled for each range; otherwise bytes from an earlier successful read could hide or
        // fake a write by a refused one.
        std::memset(out, 9, sizeof out);
        EXPECT_EQ(s.ReadAt(r.offset, out, r.count), r.ok) << r.offset << " " << r.count;
        if (!r.ok) {
            EXPECT_EQ(out[0], 9) << "a refused read writes nothing";
        }
    }
    EXPECT_EQ(s.Head(3), (std::vector<unsigned char>{1, 2, 3}));
    // Asking for more than there is gives the whole block, unlike ReadAt, which refuses a range
    // that is too long.
    EXPECT_EQ(s.Head(100).size(), 8u);
    EXPECT_EQ(s.BytesLeft(5), 3u);
    // Past the end the answer is 0; a plain unsigned 8 - 50 would wrap to a huge number.
    EXPECT_EQ(s.BytesLeft(50), 0u);
}

TEST(ByteSource, HoldsMultipliesCountsWithoutOverflow) {
    const unsigned char block[16] = {};
    const ByteSource s = ByteSource::FromMemory(block, sizeof block, "block");
    struct Case {
        std::uint64_t offset;
        std::int64_t count;
        std::uint64_t item;
        bool holds;
    };
    // From offset 4, three items of 4 bytes end exactly at 16 and four would end at 20. The count
    // 2^62 times 8 is 2^65, which wraps to 0 in 64 bits and would look like an empty range. An
    // item size of 0 must pass too, so a check that divides by it needs a case of its own.
    for (const Case& c : {Case{0, 4, 4, true}, Case{4, 3, 4, true}, Case{4, 4, 4, false},
                          Case{16, 0, 4, true}, Case{17, 0, 4, false}, Case{0, -1, 4, false},
                          Case{0, std::numeric_limits<std::int64_t>::max(), 4, false},
                          Case{0, std::int64_t{1} << 62, 8, false}, Case{0, 16, 0, true}}) {
        EXPECT_EQ(s.Holds(c.offset, c.count, c.item), c.holds) << c.offset << " " << c.count << " " << c.item;
    }
}

TEST(ByteSource, FilesKnowTheirSizeAndFoldersDoNotOpen) {
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "f.bin", {10, 20, 30});
    ByteSource s;
    ASSERT_TRUE(s.OpenFile(folder / "f.bin"));
    EXPECT_EQ(s.Size(), 3u);
    unsigned char b[3];
    EXPECT_TRUE(s.ReadAt(1, b, 2));
    EXPECT_EQ(b[1], 30);
    EXPECT_FALSE(s.ReadAt(2, b, 2));
    // Moving hands the open file over: the old source reports itself closed, and the new one still
    // reads from the start.
    ByteSource moved = std::move(s);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_TRUE(moved.ReadAt(0, b, 3));
    EXPECT_FALSE(ByteSource().OpenFile(folder / "missing"));
    ByteSource dir;
    EXPECT_FALSE(dir.OpenFile(folder.Path()));
    EXPECT_FALSE(dir.IsOpen());
    // Without an open source even a read of zero bytes fails, although the same read at the end of
    // an open block succeeds.
    EXPECT_FALSE(dir.ReadAt(0, b, 0));
}

// Files and internet addresses give the same bytes; what does not open or download gives no source.
TEST(OpenFileOrUrl, FilesAndAddressesAlike) {
    kelmu_test::DropProxySettings();
    // The length is given because the first byte is null, and a string built from the literal
    // alone would be empty. The line end and the 0xff would expose a transfer that treats the
    // content as text.
    const std::string bytes("\x00\x01\r\n\xff end", 8);
    kelmu_test::LocalHttpServer server(kelmu_test::Pages{{"/d/f.bin", bytes}});
    ASSERT_GT(server.Port(), 0);
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "f.bin", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const struct {
        std::string path;
        bool opens;
        bool downloaded;
    } cases[] = {
        {folder / "f.bin", true, false},        {server.Url("/d/f.bin"), true, true},
        {folder / "missing.bin", false, false}, {server.Url("/d/missing.bin"), false, false}, // 404
        {folder.Path(), false, false},                                                        // a folder
    };
    for (const auto& c : cases) {
        ByteSource source;
        std::vector<unsigned char> downloaded;
        ASSERT_EQ(OpenFileOrUrl(c.path, source, downloaded), c.opens) << c.path;
        EXPECT_EQ(source.IsOpen(), c.opens) << c.path;
        // The buffer is filled just for a successful download; a local file, like a failure,
        // leaves it empty.
        EXPECT_EQ(downloaded.empty(), !c.downloaded) << c.path;
        if (!c.opens)
            continue;
        EXPECT_EQ(source.Name(), c.path);
        std::string got(source.Size(), '\0');
        ASSERT_TRUE(source.ReadAt(0, got.data(), got.size())) << c.path;
        EXPECT_EQ(got, bytes) << c.path;
    }
}

TEST(LayoutField, NumbersAndTextsInBothOrders) {
    // Fields by offset: 0 the 16-bit integers, 2 the 32-bit one, 6 the float 1.0, 10 the text, 16
    // the double. The last argument of the loads is true for big-endian.
    unsigned char h[24] = {0xff, 0xfe, 0x00, 0x00, 0x01, 0x02, 0x3f, 0x80, 0x00, 0x00, 'A',  'B',
                           ' ',  ' ',  0,    'Z',  0x40, 0x09, 0x21, 0xfb, 0x54, 0x44, 0x2d, 0x18};
    const LayoutField i16{"a", 0, FieldType::Int16, 2};
    const LayoutField u16{"a", 0, FieldType::UInt16, 2};
    const LayoutField i32{"b", 2, FieldType::Int32, 4};
    const LayoutField f32{"c", 6, FieldType::Float32, 4};
    const LayoutField text{"d", 10, FieldType::Text, 6};
    const LayoutField f64{"e", 16, FieldType::Float64, 8};
    EXPECT_EQ(LoadInteger(h, i16, true), -2);
    // The same bytes ff fe read little-endian are 0xfeff, which is 65279 - 65536 = -257 when
    // signed.
    EXPECT_EQ(LoadInteger(h, i16, false), -257);
    EXPECT_EQ(LoadInteger(h, u16, true), 0xfffe);
    EXPECT_EQ(LoadInteger(h, i32, true), 0x0102);
    EXPECT_EQ(LoadInteger(h, i32, false), 0x02010000);
    EXPECT_EQ(LoadNumber(h, f32, true), 1.0);
    EXPECT_DOUBLE_EQ(LoadNumber(h, f64, true), 3.141592653589793);
    // The text ends at the null, so the Z after it is ignored, and the trailing blanks are
    // dropped.
    EXPECT_EQ(LoadText(h, text), "AB");
    // Offset 16 plus 8 bytes needs exactly 24; the text needs 10 + 6 = 16 and so does not fit in
    // 15.
    EXPECT_TRUE(FieldFits(f64, 24));
    EXPECT_FALSE(FieldFits(f64, 23));
    EXPECT_FALSE(FieldFits(text, 15));
    // A float far out of the integer range gives 0, not undefined behaviour.
    const unsigned char huge[4] = {0x7f, 0x7f, 0xff, 0xff};
    // These bytes are the largest finite float, about 3.4e38.
    EXPECT_EQ(LoadInteger(huge, LayoutField{"f", 0, FieldType::Float32, 4}, true), 0);
}

TEST(ReadReports, DefaultWritesTheTextToStderrOncePerRead) {
    // Capture has to start before the first Fail, which writes at once or at the latest before the
    // text is fetched below.
    testing::internal::CaptureStderr();
    ReadReporter r("x.sac");
    r.Fail(316, "npts", "first");
    // The first failure wins: this one is dropped, and Reported stays true.
    r.Fail(0, "", "second");
    EXPECT_TRUE(r.Reported());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\n");
}

TEST(ReadReports, ScopedSinkCapturesAndRestores) {
    ReportCollector outer;
    ScopedReportSink a(outer);
    {
        // The inner capture takes over from the outer sink until the block ends, so its report
        // must not reach outer as well.
        kelmu_test::ReportCapture capture;
        ReadReporter("f").Fail(12, "field", "text");
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].file, "f");
        EXPECT_EQ(capture.Reports()[0].offset, 12);
        EXPECT_EQ(capture.Reports()[0].field, "field");
        EXPECT_EQ(capture.Texts(), "text\n");
    }
    ReadReporter("g").Fail(-1, "", "later");
    // Exactly one report proves both halves: the inner one did not leak out, and the outer sink is
    // back in place.
    ASSERT_EQ(outer.reports.size(), 1u);
    EXPECT_EQ(outer.reports[0].text, "later");
}

namespace {
// A record of two traces with their stations, its NOTE saying which.
void Fill(QZ_WaveData& r, const char* note, int traces) {
    SetHeaderText(r.GetFileHeader()->NOTE, note);
    for (int i = 0; i < traces; ++i) {
        auto s = std::make_unique<CStationObj>("NT", note + std::to_string(i));
        auto t = std::make_unique<QZ_WaveTrace>(4);
        // The link is a plain pointer and has to be taken before the move below, which leaves s
        // null. The station itself does not change its address when the record takes ownership.
        t->SetStation(s.get());
        r.AddStation(std::move(s));
        // A failed ASSERT returns from Fill alone; the calling test carries on.
        ASSERT_TRUE(r.AddTrace(std::move(t)));
    }
}
} // namespace

TEST(ReadAside, SwapsOnlyWhatASuccessfulReadBuilt) {
    QZ_WaveData target;
    Fill(target, "old", 2);
    EXPECT_EQ(ReadAside(target,
                        [](QZ_WaveData& aside) {
                            // The half-built trace goes into the record set aside; returning 0
                            // discards it, and the target keeps its note and both traces.
                            Fill(aside, "half", 1);
                            return 0;
                        }),
              0);
    EXPECT_EQ(HeaderText(target.GetFileHeader()->NOTE), "old");
    EXPECT_EQ(target.GetTraceCount(), 2);
    // An exception thrown while building counts as a failed read: it becomes 0 and does not reach
    // the caller.
    EXPECT_EQ(ReadAside(target, [](QZ_WaveData&) -> int { throw std::bad_alloc(); }), 0);
    EXPECT_EQ(target.GetTraceCount(), 2);

    EXPECT_EQ(ReadAside(target,
                        [](QZ_WaveData& aside) {
                            Fill(aside, "new", 3);
                            return 1;
                        }),
              1);
    EXPECT_EQ(HeaderText(target.GetFileHeader()->NOTE), "new");
    ASSERT_EQ(target.GetTraceCount(), 3);
    EXPECT_EQ(target.GetFileHeader()->traceCount, 3);
    ASSERT_EQ(target.GetStationList()->size(), 3u);
    // Each trace must point at the station object the target now owns, not at a copy or at one
    // that went away with the record set aside.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(target.GetTrace(i)->GetStation(),
                  (*target.GetStationList())[static_cast<std::size_t>(i)].get());
}

TEST(ReadAside, SwapContentsKeepsCountsAndStationLinks) {
    QZ_WaveData a, b;
    Fill(a, "a", 1);
    Fill(b, "b", 2);
    // Selected in a alone, before the swap, so the test can follow the selection: it moves to b
    // along with its station, and a receives b's empty one.
    a.SelectStation(0);
    a.SwapContents(b);
    EXPECT_EQ(a.GetTraceCount(), 2);
    EXPECT_EQ(b.GetTraceCount(), 1);
    EXPECT_EQ(b.GetFileHeader()->traceCount, 1);
    EXPECT_EQ(b.GetCurrentStation(), (*b.GetStationList())[0].get());
    EXPECT_EQ(a.GetCurrentStation(), nullptr);
    EXPECT_EQ(b.GetTrace(0)->GetStation()->CODE, "a0");
    EXPECT_EQ(a.GetTrace(1)->GetStation()->CODE, "b1");
}
