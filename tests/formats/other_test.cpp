// The further formats: the choice by ending, the binary layouts, the K-NET component of an outside
// recorder, CSV waveforms and logger files; broken counts fail before they size anything.

#include "formats/other.h"

#include "core/byte_order.h"
#include "core/grid_header.h"
#include "platform/prompt.h"
#include "support/record_marks.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

std::string Knet() {
    return DataPath("knet", "test.knet");
}

// A little-endian file image in memory. It starts as zeros, so a test sets just the fields it
// needs. The setters index b without a bounds check: the constructor's size, or a later resize of
// b, must cover the offset plus the width of the value.
struct Bytes {
    std::vector<unsigned char> b;
    explicit Bytes(std::size_t n) : b(n, 0) {}
    // The cast keeps the low 16 bits, so both 60000 and -3 can be stored; whether the bytes mean a
    // signed or an unsigned number is up to the reader under test.
    void I16(std::size_t at, int v) { StoreLE16(&b[at], static_cast<std::uint16_t>(v)); }
    void I32(std::size_t at, std::int64_t v) { StoreLE32(&b[at], static_cast<std::uint32_t>(v)); }
    void F32(std::size_t at, float v) { StoreLEFloat(&b[at], v); }
    // Returns the path so that a call can stand inside Read() or ExpectRefused(). The image itself
    // is unchanged, so a test can alter one field and write it again under another name.
    std::string Write(const std::string& path) const {
        kelmu_test::WriteBytes(path, b);
        return path;
    }
};

// A failed read: the record as it was, and how many reports were made.
void ExpectRefused(const std::string& path, std::size_t reports) {
    QZ_WaveDataOther r;
    // The marks go in before the read and are checked after it: a reader that fills the record
    // first and fails later would lose them. The capture has to exist before Read() for its
    // reports to be counted.
    kelmu_test::MarkRecord(r);
    kelmu_test::ReportCapture capture;
    EXPECT_EQ(r.Read(path, 1, 0, 0), 0) << path;
    EXPECT_TRUE(kelmu_test::RecordMarked(r)) << path;
    EXPECT_EQ(capture.Reports().size(), reports) << path << "\n" << capture.Texts();
}

// The read that the damage sweeps repeat. It gives back whether the read succeeded, whether the
// record still has its marks, and whether the result is whole: a failed read counts as whole, a
// successful one needs at least one trace.
kelmu_test::ReadOutcome ReadMarked(const std::string& path) {
    QZ_WaveDataOther r;
    kelmu_test::MarkRecord(r);
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter installed(prompter);
    const bool ok = r.Read(path, 1, 0, 0) == 1;
    return kelmu_test::ReadOutcome{ok, kelmu_test::RecordMarked(r), !ok || r.GetTraceCount() >= 1};
}

} // namespace

// ---- The choice ----

TEST(OtherFormats, UnknownEndingsSayUnknownFormat) {
    // The reason is the read's report, which the program shows once like every reader's.
    TempFolder folder;
    // The prompter is installed to show that it stays empty: the reason has to arrive as a report,
    // not as a prompt as well.
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter installed(prompter);
    kelmu_test::ReportCapture capture;
    QZ_WaveDataOther r;
    kelmu_test::MarkRecord(r);
    EXPECT_EQ(r.Read(kelmu_test::WriteText(folder / "test.xyz", "x\n"), 1, 0, 0), 0);
    EXPECT_EQ(capture.Texts(), "Unknown format!\n");
    EXPECT_TRUE(prompter.Texts().empty());
    EXPECT_TRUE(kelmu_test::RecordMarked(r));
}

TEST(OtherFormats, EndingsAreComparedUpperCased) {
    TempFolder folder;
    Bytes ae(486 + 250 * 8 + 16 * (8 + 4096));
    ae.I16(370, 0); // Q = 2^0 x 4 + 8 = 12 ... set below
    // With the exponent 0 at byte 370 the reader skips 250 pieces of 12 bytes after the first 486,
    // so the blocks start at 486 + 3000 = 3486. Each of the 16 blocks is 8 bytes and then two
    // channels of 1024 16-bit samples, 2048 bytes each.
    ae.b.resize(486 + 250 * 12 + 16 * (8 + 4096));
    for (int block = 0; block < 16; ++block)
        for (int c = 0; c < 2; ++c)
            ae.I16(486 + 250 * 12 + block * 4104 + 8 + c * 2048 + 2 * 5, 60000 + block);
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(ae.Write(folder / "test.ae"), 1, 0, 0), 1);
    // 16 blocks x 2 channels: block b, channel c becomes trace 2b + c. Traces 30 and 31 both come
    // from block 15 and so hold 60000 + 15 at sample 5.
    ASSERT_EQ(r.GetTraceCount(), 32);
    EXPECT_EQ(r.GetTraceSampleCount(31), 1024);
    EXPECT_EQ(r.GetTraceSamples(31)[5], 60015.0f); // unsigned
    EXPECT_EQ(r.GetTraceSamples(30)[5], 60015.0f);
    EXPECT_EQ(r.GetTraceSamples(0)[4], 0.0f);
}

TEST(OtherFormats, DotAeSkipsItsBlocksByTheExponent) {
    TempFolder folder;
    // The skipped pieces are 2^10 x 4 + 8 = 4104 bytes each here, so the blocks start at 486 +
    // 1026000 = 1026486.
    const std::size_t blocks = 486 + 250 * 4104; // p = 10
    Bytes ae(blocks + 16 * 4104);
    ae.I16(370, 10);
    // The first sample of the first channel, just behind the 8 bytes that open the block. A skip
    // that is wrong by any amount would miss the 7.
    ae.I16(blocks + 8, 7);
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(ae.Write(folder / "x.AE"), 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceCount(), 32);
    EXPECT_EQ(r.GetTraceSamples(0)[0], 7.0f);
    ae.I16(370, 31); // 2^31 x 4 x 250 bytes: far past the file
    ExpectRefused(ae.Write(folder / "big.ae"), 1);
    // One byte less than the size that was just read, with the exponent back at 10: the last block
    // has to be there in full.
    ae.b.resize(blocks + 16 * 4104 - 1);
    ae.I16(370, 10);
    ExpectRefused(ae.Write(folder / "short.ae"), 1);
}

// ---- LEM grid rows ----

namespace {
// A grid file: a 512-byte header, the program's 8-byte value if asked for, then the cells row by
// row. Cell (r, j) holds r - j, so a reader that swaps rows and columns gets the opposite sign.
// Cells that are not 2 bytes wide are written as floats, so cellBytes must be 2 or 4.
Bytes Grid(int columns, int rows, int cellBytes, bool programValue) {
    DemHeader h;
    h.Xdim = static_cast<std::uint16_t>(columns);
    h.Ydim = static_cast<std::uint16_t>(rows);
    h.Bytes = static_cast<std::int16_t>(cellBytes);
    h.Zs = 0.5f;
    const std::size_t at = 512 + (programValue ? 8 : 0);
    Bytes b(at + static_cast<std::size_t>(columns) * rows * cellBytes);
    StoreDemHeader(h, b.b.data());
    if (programValue)
        StoreLEDouble(&b.b[512], 1234.5);
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < columns; ++j) {
            // For row 3, column 10 of a 512-column grid of 2-byte cells without the value: 512 +
            // (3 x 512 + 10) x 2 = 3604. The cast comes first so that the product is formed in
            // std::size_t and not in int.
            const std::size_t cell = at + (static_cast<std::size_t>(r) * columns + j) * cellBytes;
            if (cellBytes == 2)
                b.I16(cell, r - j);
            else
                b.F32(cell, static_cast<float>(r - j) + 0.25f);
        }
    return b;
}
} // namespace

TEST(OtherFormats, LemRowsBecomeTraces) {
    TempFolder folder;
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(Grid(512, 100, 2, false).Write(folder / "a.lem"), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 100);
    EXPECT_EQ(r.GetTraceSampleCount(99), 512);
    // 3 - 10, not multiplied by the header's Zs of 0.5: the samples stay as stored and the scale
    // is handed on as DESCALING_FACTOR.
    EXPECT_EQ(r.GetTraceSamples(3)[10], -7.0f);
    EXPECT_EQ(r.GetTraceHeader(3).DESCALING_FACTOR, 0.5);
}

TEST(OtherFormats, LemFileWrittenByTheProgramHasItsValueBeforeTheCells) {
    TempFolder folder;
    for (int cellBytes : {2, 4}) {
        SCOPED_TRACE(cellBytes);
        QZ_WaveDataOther r;
        ASSERT_EQ(r.Read(Grid(6, 4, cellBytes, true).Write(folder / "p.LEM"), 1, 0, 0), 1);
        ASSERT_EQ(r.GetTraceCount(), 4);
        const float extra = cellBytes == 2 ? 0.0f : 0.25f;
        EXPECT_EQ(r.GetTraceSamples(0)[0], 0.0f + extra); // not the bytes of 1234.5
        // The last cell of the 6 x 4 grid, 3 - 5 = -2, shows that the 8-byte shift holds to the
        // end of the data and not just for the first row.
        EXPECT_EQ(r.GetTraceSamples(3)[5], -2.0f + extra);
    }
}

TEST(OtherFormats, LemReadsTheGridFileFixtureOfTheProgramsLayout) {
    // tests/data/grid/grid_3x4_f8.hex: 3 X by 4 Y doubles x * 4 + y after the header and its 8-byte value.
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "g.lem", kelmu_test::ReadHexFixture(DataPath("grid", "grid_3x4_f8.hex")));
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(folder / "g.lem", 1, 0, 0), 1);
    // Each Y row is a trace and X runs along its samples, so trace 2 has 2, 6 and 10. The 8-byte
    // cells are a third width beside the 2 and 4 bytes that Grid() writes.
    ASSERT_EQ(r.GetTraceCount(), 4);
    for (int y = 0; y < 4; ++y) {
        ASSERT_EQ(r.GetTraceSampleCount(y), 3);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(r.GetTraceSamples(y)[x], static_cast<float>(x * 4 + y)) << x << " " << y;
    }
}

TEST(OtherFormats, LemWithOtherMarksOrTooFewCellsIsRefused) {
    TempFolder folder;
    Bytes b = Grid(8, 8, 2, false);
    // Just the two bytes at offset 2 change and the size stays right, so this field alone causes
    // the refusal. It is refused without a report, while the missing cell byte below is reported.
    b.I16(2, 38);
    ExpectRefused(b.Write(folder / "marks.lem"), 0);
    b = Grid(8, 8, 2, false);
    b.b.resize(b.b.size() - 1);
    ExpectRefused(b.Write(folder / "short.lem"), 1);
}

// ---- NGP, WLT, M4I, H5 ----

TEST(OtherFormats, NgpReadsFloatOr16BitSamples) {
    TempFolder folder;
    for (int code : {2, 1}) {
        SCOPED_TRACE(code);
        const int bytes = code == 2 ? 4 : 2;
        // A 4096-byte header, then two traces of 50 samples one after the other. Bytes 12, 20, 32
        // and 88 hold the samples per trace, the trace count, the sample type (2 is float, 1 is
        // 16-bit) and the interval in seconds.
        Bytes b(4096 + 2 * 50 * bytes);
        std::memcpy(b.b.data(), "NGP1", 4);
        b.I32(12, 50);
        b.I32(20, 2);
        b.I32(32, code);
        b.F32(88, 0.004f);
        if (code == 2)
            b.F32(4096 + 4 * 51, 1.5f);
        else
            b.I16(4096 + 2 * 51, -3);
        QZ_WaveDataOther r;
        ASSERT_EQ(r.Read(b.Write(folder / "x.ngp"), 1, 0, 0), 1);
        ASSERT_EQ(r.GetTraceCount(), 2);
        // Value number 51 of the data is 1 x 50 + 1, trace 1 sample 1. Interleaved reading would
        // look for it elsewhere.
        EXPECT_EQ(r.GetTraceSamples(1)[1], code == 2 ? 1.5f : -3.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(r.GetTraceSampleInterval(0)), 0.004f);
        EXPECT_EQ(HeaderText(r.GetFileHeader()->TIMEUNITS), "sec");
        EXPECT_EQ(HeaderText(r.GetFileHeader()->idCode), "NGP1");
        b.I32(20, 3); // one trace more than the file holds
        ExpectRefused(b.Write(folder / "more.ngp"), 1);
        b.I32(20, -1);
        ExpectRefused(b.Write(folder / "neg.ngp"), 1);
        // The trace count is still -1 here, yet no report is expected: the tag has to be checked
        // before the counts, since a file with another tag is not reported as a broken one.
        std::memcpy(b.b.data(), "XYZ1", 4);
        ExpectRefused(b.Write(folder / "tag.ngp"), 0);
    }
}

TEST(OtherFormats, WltGivesThreeComponents) {
    TempFolder folder;
    // 1106 bytes of header, then 1000 rows of three 32-bit values. The value 10 j + i - 5000 names
    // its row and component, and its negative half shows that the sign is kept: row 7, component 2
    // gives -4928.
    Bytes b(1106 + 12 * 1000);
    for (int j = 0; j < 1000; ++j)
        for (int i = 0; i < 3; ++i)
            b.I32(1106 + 4 * (3 * j + i), 10 * j + i - 5000);
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(b.Write(folder / "x.wlt"), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 3);
    EXPECT_EQ(r.GetTraceSampleCount(2), 1000);
    EXPECT_EQ(r.GetTraceSamples(2)[7], 72.0f - 5000.0f);
    EXPECT_EQ(r.GetTraceHeader(2).RECEIVER_LOCATION[2], 3.0);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->WAVEUNITS), "mm/s");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "2003/00/00");
    // 11 bytes of data are one short of a single row of 12, so not one whole sample is left.
    b.b.resize(1106 + 11);
    ExpectRefused(b.Write(folder / "short.wlt"), 1);
}

TEST(OtherFormats, M4iStreamTimesItsTrigger) {
    TempFolder folder;
    // A 60-byte header, then 100 rows of 4 interleaved 16-bit channels. The header has the
    // channels at 0, the samples at 8, the rate in Hz at 12, six 32-bit time fields from 16 and
    // the 64-bit trigger sample at 52.
    Bytes b(60 + 2 * 4 * 100);
    b.I32(0, 4);
    b.I32(8, 100);
    b.I32(12, 10000000);
    // The fields follow the order of struct tm: seconds, minutes, hours, day, month from 0 and
    // year from 1900. So 2 is March and 120 is 2020.
    const int tm[6] = {30, 15, 10, 5, 2, 120}; // 2020-03-05 10:15:30
    for (int k = 0; k < 6; ++k)
        b.I32(16 + 4 * k, tm[k]);
    // 5000000 samples at 10000000 Hz are half a second, expected below as 0 s 500000 us. The same
    // rate gives the interval of 0.1, in microseconds.
    StoreLE64(&b.b[52], 5000000);
    // Sample 10 of channel 3 is value number 10 x 4 + 3 = 43. Its 1000 counts are expected as
    // 76.29, which is 0.0762939453125 for a count.
    b.I16(60 + 2 * (10 * 4 + 3), 1000);
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(b.Write(folder / "s.m4i"), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 4);
    EXPECT_FLOAT_EQ(static_cast<float>(r.GetTraceSampleInterval(0)), 0.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(r.GetTraceHeader(0).DELAY), -51.2f);
    EXPECT_FLOAT_EQ(r.GetTraceSamples(3)[10], 76.2939453125f);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 0u);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[1], 500000u);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "2020/03/05");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), "10:15:30.00");
    b.b.pop_back();
    ExpectRefused(b.Write(folder / "short.m4i"), 0);
}

namespace {

// A stream of two channels of 50 samples at 1 kHz, its trigger at sample 500.
Bytes M4iStream() {
    Bytes b(60 + 2 * 2 * 50);
    b.I32(0, 2);
    b.I32(8, 50);
    b.I32(12, 1000);
    StoreLE64(&b.b[52], 500);
    return b;
}

} // namespace

// Time fields that once reached undefined arithmetic: a trigger before the start or past the
// header's 2^32 - 1 seconds and a year or month past an int are refused with their report; the
// lowest month is only an odd date.
TEST(OtherFormats, M4iTimesBeyondTheirFieldsAreRefused) {
    // One damaged field in an otherwise good stream. A null field marks a value that must still
    // read; for the others the report has to name this field and give `at` as its offset.
    struct Case {
        const char* what;
        std::size_t at;
        std::int64_t value;
        bool eight; // a 64-bit field
        const char* field;
    };
    // At 1000 Hz, sample 2^62 is about 4.6e15 seconds, far above 4294967295, and sample -1000 is
    // one second before the start. The date adds 1900 to the year and 1 to the month, which
    // INT32_MAX cannot take, while INT32_MIN + 1 still fits an int.
    const Case cases[] = {
        {"trigger at sample 2^62", 52, std::int64_t{1} << 62, true, "trigger sample"},
        {"trigger before the start", 52, -1000, true, "trigger sample"},
        {"year 1900 + 2^31 - 1", 36, INT32_MAX, false, "year"},
        {"month 2^31", 32, INT32_MAX, false, "month"},
        {"month -2^31 + 1", 32, INT32_MIN, false, nullptr},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh stream for each case, so that damage from the case before cannot cause the
        // refusal.
        Bytes b = M4iStream();
        if (c.eight)
            StoreLE64(&b.b[c.at], static_cast<std::uint64_t>(c.value));
        else
            b.I32(c.at, c.value);
        const std::string path = b.Write(folder / "t.m4i");
        if (!c.field) {
            QZ_WaveDataOther r;
            EXPECT_EQ(r.Read(path, 1, 0, 0), 1);
            continue;
        }
        ExpectRefused(path, 1);
        // ExpectRefused() keeps its capture to itself, so the file is read once more to look into
        // the report. The ASSERT on the count guards the access to the first element.
        QZ_WaveDataOther r;
        kelmu_test::ReportCapture capture;
        r.Read(path, 1, 0, 0);
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].field, c.field);
        EXPECT_EQ(capture.Reports()[0].offset, static_cast<std::int64_t>(c.at));
    }
}

TEST(OtherFormats, H5ReadsTwelveChannels) {
    TempFolder folder;
    // A 10833-byte header and 30000 rows of 12 interleaved 16-bit channels. The -2 is row 2,
    // channel 11, value number 35, at byte 10903.
    Bytes b(10833 + 2 * 12 * 30000);
    b.I16(10833 + 2 * (12 * 2 + 11), -2);
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(b.Write(folder / "x.h5"), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 12);
    EXPECT_FLOAT_EQ(r.GetTraceSamples(11)[2], -2 * 0.0762939453125f);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "3930/01/01");
    b.b.pop_back();
    ExpectRefused(b.Write(folder / "short.h5"), 0);
}

// ---- K-NET ----

TEST(Knet, ComponentReadsInMilliGalWithTheMeanOfTheCountsRemoved) {
    TempFolder folder;
    const std::string path = folder / "AKT0139608110312.EW";
    // The fixture's own name ends in .knet, while the reader is chosen by the ending, so its bytes
    // are copied to a name that ends in the component.
    kelmu_test::WriteBytes(path, kelmu_test::ReadBytes(Knet()));
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(path, 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 1);
    const TraceHeader& t = r.GetTraceHeader(0);
    // 100 Hz for 59 s; reference numbers from tests/tools/knet_reference.py (numpy).
    ASSERT_EQ(t.SAMPLES, 5900);
    EXPECT_DOUBLE_EQ(t.SAMPLE_INTERVAL, 0.01);
    // The scale is 2000 gal over 8388608 counts, times 1000 for mGal, about 0.2384 mGal a count.
    // The first and last samples below differ by exactly 2925, a whole number: samples stay counts
    // less their mean, and this factor carries the unit. MAX and MIN are compared in mGal.
    EXPECT_DOUBLE_EQ(t.DESCALING_FACTOR, 2000.0 * 1000.0 / 8388608.0);
    EXPECT_NEAR(r.GetTraceSamples(0)[0], -196.2705, 2e-3);
    EXPECT_NEAR(r.GetTraceSamples(0)[5899], 2728.7295, 2e-3);
    EXPECT_NEAR(std::max(t.MAX, -t.MIN), 4383.4995, 0.05); // the header's 4.383 gal
    EXPECT_NEAR(t.AVG, 0.0, 1e-9);
    EXPECT_EQ(HeaderText(t.LINE_ID), "E-W");
    EXPECT_EQ(HeaderText(t.NOTE), "Max.Acc. 4.383000(gal)");
    // Locations are longitude, latitude, then depth or height, although the file's header gives
    // the latitude first.
    EXPECT_DOUBLE_EQ(t.SOURCE_LOCATION[0], 140.63);
    EXPECT_DOUBLE_EQ(t.SOURCE_LOCATION[1], 38.92);
    EXPECT_DOUBLE_EQ(t.SOURCE_LOCATION[2], 7.0);
    EXPECT_DOUBLE_EQ(t.SOU_MAG, 5.9);
    EXPECT_DOUBLE_EQ(t.RECEIVER_LOCATION[0], 140.3213);
    EXPECT_DOUBLE_EQ(t.RECEIVER_LOCATION[1], 39.6069);
    EXPECT_DOUBLE_EQ(t.RECEIVER_LOCATION[2], 34.0);
    const FileHeader& f = *r.GetFileHeader();
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "1996/08/11");
    EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "03:12:24");
    EXPECT_EQ(HeaderText(f.WAVEUNITS), "mGal");
    EXPECT_EQ(HeaderText(f.COMMENTS), "Org.File: " + path);
}

namespace {
// A K-NET file: 17 header lines whose labels are padded to 18 characters, then counts from 0 to 4,
// eight to a line. `samples` is what the text holds and `duration` what the header announces at
// 100 Hz, so the default 60 seconds promise 6000 counts whatever is written.
std::string KnetText(const std::string& recordTime, const std::string& scale, int samples,
                     const std::string& duration = "60") {
    std::string s = "Origin Time       2011/03/11 14:46:00\nLat.              38.1\nLong.             142.9\n"
                    "Depth. (km)       24\nMag.              9.0\nStation Code      MYG004\n"
                    "Station Lat.      38.7\nStation Long.     141.0\nStation Height(m) 10\n"
                    "Record Time       " +
                    recordTime + "\nSampling Freq(Hz) 100Hz\nDuration Time(s)  " + duration +
                    "\nDir.              U-D\n"
                    "Scale Factor      " +
                    scale + "\nMax. Acc. (gal)   1.0\nLast Correction   x\nMemo.             y\n";
    for (int j = 0; j < samples; ++j)
        s += std::to_string(j % 5) + (j % 8 == 7 ? "\n" : " ");
    return s;
}
} // namespace

TEST(Knet, FifteenSecondsEarlierBorrowsIntoMonthAndYear) {
    TempFolder folder;
    struct Case {
        const char* time;
        const char* date;
        const char* clock;
    };
    // The start is the record time less 15 seconds. 00:00:05 falls back to 23:59:50 of the day
    // before, which needs the length of February in a common and a leap year and the change of
    // year; 00:00:14 is one second short of staying in its day.
    for (const Case& c : {Case{"2011/03/11 14:46:10", "2011/03/11", "14:45:55"},
                          Case{"2011/03/11 00:00:05", "2011/03/10", "23:59:50"},
                          Case{"2011/03/01 00:00:05", "2011/02/28", "23:59:50"},
                          Case{"2012/03/01 00:00:05", "2012/02/29", "23:59:50"},
                          Case{"2011/01/01 00:00:14", "2010/12/31", "23:59:59"}}) {
        SCOPED_TRACE(c.time);
        QZ_WaveDataOther r;
        ASSERT_EQ(
            r.Read(kelmu_test::WriteText(folder / "x.UD", KnetText(c.time, "2(gal)/100", 6000)), 1, 0, 0), 1);
        EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), c.date);
        EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), c.clock);
        EXPECT_EQ(r.GetTraceSampleCount(0), 6000);
        // 2 gal over 100 counts, times 1000 for mGal.
        EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, 20.0);
    }
}

TEST(Knet, BrokenHeadersAreRefused) {
    TempFolder folder;
    ExpectRefused(kelmu_test::WriteText(folder / "a.NS", KnetText("2011/03/11 14:46:10", "2(gal)/0", 10)), 1);
    ExpectRefused(kelmu_test::WriteText(folder / "b.NS", KnetText("none", "2(gal)/100", 10)), 1);
    // 6000 samples announced by a file far too short to hold them
    ExpectRefused(kelmu_test::WriteText(folder / "c.NS", KnetText("2011/03/11 14:46:10", "2(gal)/100", 0)),
                  1);
    ExpectRefused(kelmu_test::WriteText(folder / "d.NS", "Origin Time       2011/03/11 14:46:00\n"), 1);
}

// ---- CSV ----

TEST(Csv, ValuesInVoltsBecomeMillivolts) {
    TempFolder folder;
    std::string text;
    // The first 11 lines are header and are skipped, whatever they say; the samples are the first
    // column of the lines after them. Volts times 1000 give millivolts: 0.0125 becomes 12.5.
    for (int i = 0; i < 11; ++i)
        text += "Header line " + std::to_string(i) + ",x\r\n";
    text += "0.0125,0\r\n-0.5,1\r\n2,2\r\n";
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(kelmu_test::WriteText(folder / "scope.CSV", text), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceSampleCount(0), 3); // only the lines the file has
    EXPECT_FLOAT_EQ(r.GetTraceSamples(0)[0], 12.5f);
    EXPECT_FLOAT_EQ(r.GetTraceSamples(0)[1], -500.0f);
    EXPECT_EQ(HeaderText(r.GetTraceHeader(0).NOTE), "scope.CSV");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->TIMEUNITS), "time, us");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->WAVEUNITS), "mV");
    // 3 + 10100 lines of data, of which 10000 are kept. The lines added end in \n where the first
    // ones end in \r\n, so both endings occur in one file. The same record is read into again and
    // must hold the new samples alone.
    std::string many = text;
    for (int i = 0; i < 10100; ++i)
        many += "0.001\n";
    ASSERT_EQ(r.Read(kelmu_test::WriteText(folder / "many.csv", many), 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceSampleCount(0), 10000);
    // The file ends within the header lines, so there is no sample to read.
    ExpectRefused(kelmu_test::WriteText(folder / "header.csv", "a\nb\nc\n"), 1);
}

// ---- Logger ----

namespace {
std::string LoggerLog(int channels, std::int64_t samples) {
    std::string s;
    for (int i = 1; i <= 6; ++i)
        s += "Line " + std::to_string(i) + "\n";
    s += "Samples      : " + std::to_string(samples) + "\n";
    s += "Interval     : 0.001\n";
    s += "Line 9\nLine 10\n";
    for (int c = 0; c < channels; ++c)
        s += "CHANNEL      : " + std::to_string(c + 1) + ",Ch" + std::to_string(c + 1) + ",mV,  F=0.5,0.25\n";
    s += "END\n";
    for (int i = 0; i < 6; ++i)
        s += "unused\n";
    s += "Comment      : a test run\n";
    s += "Time         : 120304 050607\n";
    s += "unused\n";
    s += "Note         : logger note\n";
    s += "unused\n";
    for (int c = 0; c < channels; ++c)
        s += "Trace        : T" + std::to_string(c) + "\n";
    return s;
}
} // namespace

TEST(Logger, ChannelsOfTheLogTakeTheInterleavedSamples) {
    TempFolder folder;
    Bytes b(2 * 3 * 1000);
    for (int k = 0; k < 1000; ++k)
        for (int c = 0; c < 3; ++c)
            b.I16(2 * (3 * k + c), 3 * k + c);
    b.Write(folder / "run.bin");
    // Read() is given the .bin file and takes its counts from the .log of the same name beside it,
    // so both have to be in place before the read.
    kelmu_test::WriteText(folder / "run.log", LoggerLog(3, 1000));
    QZ_WaveDataOther r;
    ASSERT_EQ(r.Read(folder / "run.bin", 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 3);
    // value 3k + 2 x 0.5 + 0.25, less the trace's mean
    const float* s = r.GetTraceSamples(2);
    // Samples 10 and 0 of channel 2 are 32 and 2 counts, and (32 - 2) x 0.5 = 15. The difference
    // cancels both the offset of 0.25 and the mean, so it tests the factor and the interleaving
    // alone.
    EXPECT_FLOAT_EQ(s[10] - s[0], 15.0f);
    EXPECT_NEAR(r.GetTraceHeader(2).AVG, 0.0, 1e-9);
    EXPECT_EQ(HeaderText(r.GetTraceHeader(2).LINE_ID), "T2");
    EXPECT_EQ(r.GetTraceHeader(2).CHANNEL_NUMBER, 3);
    EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(2), 0.001);
    const FileHeader& f = *r.GetFileHeader();
    // The log's date 120304 is taken as year, month and day, and the two-digit year is kept as 12.
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "0012/03/04");
    EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "05:06:07");
    EXPECT_EQ(HeaderText(f.COMMENTS), "a test run");
    EXPECT_EQ(HeaderText(f.NOTE), "logger note");
    EXPECT_EQ(HeaderText(f.WAVEUNITS), "V");
}

TEST(Logger, MissingLogOrCountsBeyondTheDataAreRefused) {
    TempFolder folder;
    Bytes b(2 * 3 * 1000);
    b.Write(folder / "a.bin");
    {
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter installed(prompter);
        // A missing log is told through the prompter, so no report is expected and the text is
        // looked up there. The block ends the prompter's life before the reads that have to
        // report.
        ExpectRefused(folder / "a.bin", 0);
        EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Can not open the log file!"});
    }
    // 1001 samples of 3 channels need 6006 bytes and the data file has 6000. The logs that follow
    // replace this one beside the same data, so each refusal comes from the log's counts.
    kelmu_test::WriteText(folder / "a.log", LoggerLog(3, 1001));
    ExpectRefused(folder / "a.bin", 1);
    kelmu_test::WriteText(folder / "a.log", LoggerLog(3, -5));
    ExpectRefused(folder / "a.bin", 1);
    kelmu_test::WriteText(folder / "a.log", LoggerLog(0, 10));
    ExpectRefused(folder / "a.bin", 1);
    // Three channels of 2^62 samples: the log's own size check once overflowed.
    kelmu_test::WriteText(folder / "a.log", LoggerLog(3, std::int64_t{1} << 62));
    ExpectRefused(folder / "a.bin", 1);
    kelmu_test::WriteText(folder / "a.log", "short\n");
    ExpectRefused(folder / "a.bin", 1);
}

// ---- The sweep ----

TEST(OtherFormats, CutAndDamageSweepOverTheFixtures) {
    TempFolder folder;
    Bytes ngp(4096 + 2 * 20 * 4);
    std::memcpy(ngp.b.data(), "NGP1", 4);
    ngp.I32(12, 20);
    ngp.I32(20, 2);
    ngp.I32(32, 2);
    ngp.F32(88, 0.01f);
    kelmu_test::SweepOptions ngpOptions;
    // The samples per trace and the trace count, the two numbers that size the data. The 96 bytes
    // below reach past the interval, the last field set, at 88 to 91.
    ngpOptions.countOffsets = {12, 20};
    ngpOptions.flipBytes = 96;
    kelmu_test::CutAndDamageSweep(ReadMarked, ngp.Write(folder / "x.ngp"), ngpOptions);

    kelmu_test::SweepOptions lemOptions;
    lemOptions.flipBytes = 20;
    kelmu_test::CutAndDamageSweep(ReadMarked, Grid(10, 5, 2, false).Write(folder / "x.lem"), lemOptions);

    Bytes m4i = M4iStream();
    kelmu_test::SweepOptions m4iOptions;
    m4iOptions.countOffsets = {0, 8};
    m4iOptions.flipBytes = 60;
    // A trigger far past the header's seconds is handed to the sweep as a whole file that must be
    // refused, beside the variants made from the good stream.
    Bytes late = M4iStream();
    StoreLE64(&late.b[52], std::uint64_t{1} << 62);
    m4iOptions.refused = {late.b};
    kelmu_test::CutAndDamageSweep(ReadMarked, m4i.Write(folder / "x.m4i"), m4iOptions);

    // Text: a cut after the header still reads the samples before it.
    kelmu_test::SweepOptions knetOptions;
    knetOptions.flipBytes = 0;
    // A length within the header: each of the 17 lines has an 18-character label, a value and a
    // line end, so the header is longer than these 323 bytes. The duration of 1 second below
    // announces 100 samples, as many as the text holds.
    knetOptions.mayReadFrom = 17 * 19;
    kelmu_test::CutAndDamageSweep(
        ReadMarked,
        kelmu_test::WriteText(folder / "x.EW", KnetText("2011/03/11 14:46:10", "2(gal)/100", 100, "1")),
        knetOptions);

    std::string csv;
    for (int i = 0; i < 11; ++i)
        csv += "h\n";
    for (int i = 0; i < 30; ++i)
        csv += "0.5\n";
    kelmu_test::SweepOptions csvOptions;
    // The 11 header lines take 22 bytes, so byte 23 is the first one of the data.
    csvOptions.mayReadFrom = 23;
    kelmu_test::CutAndDamageSweep(ReadMarked, kelmu_test::WriteText(folder / "x.csv", csv), csvOptions);

    // The logger's counts are in its log: the log is cut and damaged, the data stays beside it.
    const std::vector<unsigned char> data(2 * 2 * 40, 1);
    kelmu_test::SweepOptions logOptions;
    logOptions.flipBytes = 200;
    // The lines after the channel list are optional.
    logOptions.mayReadFrom = LoggerLog(2, 40).find("CHANNEL");
    const std::string huge = LoggerLog(3, std::int64_t{1} << 62);
    logOptions.refused = {std::vector<unsigned char>(huge.begin(), huge.end())};
    kelmu_test::CutAndDamageSweep(
        [&](const std::string& log) {
            // The variant is a log, while the reader is given the data file: x.log becomes x.bin
            // in the same folder. The data, 2 channels of 40 samples in 160 bytes, is written
            // there for each variant so that the log is the part that differs.
            const std::string bin = log.substr(0, log.size() - 3) + "bin";
            kelmu_test::WriteBytes(bin, data);
            return ReadMarked(bin);
        },
        kelmu_test::WriteText(folder / "x.log", LoggerLog(2, 40)), logOptions);
}
