// SEG-Y: the files other programs wrote read with their samples, every sample code and both byte
// orders, and broken binary headers stop the read instead of reading sample bytes as headers.

#include "formats/segy.h"

#include "core/byte_order.h"
#include "core/time_calendar.h"
#include "support/record_marks.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

std::string Segy(const std::string& name) {
    return DataPath("segy", name);
}

// The values tests/tools/segy_fixture.py writes.
float Written(int trace, int j, bool integer) {
    // Trace 0, sample 3 gives 100 + 1.5 - 8 = 93.5, which the integer files hold as 93. The
    // pattern repeats after seven samples, and the traces lie 100 apart.
    const float v = static_cast<float>((trace + 1) * 100 + (j % 7) * 0.5 - 8);
    return integer ? std::trunc(v) : v;
}

// Samples equal the reference up to one common offset (the reader removes the mean), within a
// tolerance relative to the peak (the mean is subtracted in single precision).
void ExpectSameUpToMean(const float* got, const std::vector<float>& ref, double tolerance) {
    // An empty reference would make the mean below a division by zero. A failed ASSERT leaves only
    // this helper, so the calling test goes on to its next check.
    ASSERT_FALSE(ref.empty());
    double offset = 0.0;
    for (std::size_t j = 0; j < ref.size(); ++j)
        offset += static_cast<double>(ref[j]) - got[j];
    // The offset is the mean of reference minus reading over the whole trace, so one wrong sample
    // shifts it only slightly and still stands out in the comparison below.
    offset /= static_cast<double>(ref.size());
    // Starting at 1 keeps the allowed error from shrinking to nothing when the reference is silent
    // or very small.
    double peak = 1.0;
    for (float v : ref)
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
    for (std::size_t j = 0; j < ref.size(); ++j)
        ASSERT_NEAR(got[j] + offset, ref[j], tolerance * peak) << "sample " << j;
}

std::vector<unsigned char> Bytes(const std::string& name) {
    return kelmu_test::ReadBytes(Segy(name));
}

} // namespace

TEST(Segy, OutsideFilesReadTheirFirstTrace) {
    struct Case {
        const char* name;
        int samples;
        double interval;
    };
    for (const Case& c :
         {Case{"1.sgy_first_trace", 8000, 250e-6}, Case{"example.y_first_trace", 500, 2000e-6}}) {
        SCOPED_TRACE(c.name);
        QZ_WaveDataSegY r;
        ASSERT_EQ(r.Read(Segy(c.name), 1, 0, 0), 1);
        ASSERT_EQ(r.GetTraceCount(), 1);
        EXPECT_EQ(r.GetTraceSampleCount(0), c.samples);
        EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), c.interval);
        const std::vector<float> ref = kelmu_test::ReadNpyFloats(Segy(std::string(c.name) + ".npy"));
        // The comparison below takes its length from the reference and indexes the reader's
        // samples with it, so the two lengths must agree first.
        ASSERT_EQ(ref.size(), static_cast<std::size_t>(c.samples));
        ExpectSameUpToMean(r.GetTraceSamples(0), ref, 1e-6);
        EXPECT_NEAR(r.GetTraceHeader(0).AVG, 0.0, 1e-9);
        EXPECT_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, 1000.0);
        EXPECT_EQ(HeaderText(r.GetFileHeader()->TRACE_SORT), "ASCHNNO");
        EXPECT_EQ(HeaderText(r.GetFileHeader()->WAVEUNITS), "1e-3 cm/s");
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the text after "TM code:" free.
        EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS).rfind("RefSegy:" + Segy(c.name) + ", TM code:", 0),
                  0u);
    }
}

TEST(Segy, SegyioFilesOfEverySampleCodeAndByteOrder) {
    for (const char* name : {"ibm.sgy", "int32.sgy", "int16.sgy", "ieee.sgy", "ibm_little.sgy"}) {
        SCOPED_TRACE(name);
        // Only int32.sgy and int16.sgy begin with "int". Their reference values must lose the half
        // steps, as integer samples cannot hold them.
        const bool integer = std::string(name).find("int") == 0;
        QZ_WaveDataSegY r;
        ASSERT_EQ(r.Read(Segy(name), 1, 0, 0), 1);
        ASSERT_EQ(r.GetTraceCount(), 3);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(r.GetTraceSampleCount(i), 40);
            std::vector<float> ref;
            for (int j = 0; j < 40; ++j)
                ref.push_back(Written(i, j, integer));
            ExpectSameUpToMean(r.GetTraceSamples(i), ref, 1e-6);
            const TraceHeader& t = r.GetTraceHeader(i);
            // The header holds seconds: 0.002 is a 2 ms interval.
            EXPECT_DOUBLE_EQ(t.SAMPLE_INTERVAL, 0.002);
            EXPECT_EQ(t.CHANNEL_NUMBER, i + 1);
            EXPECT_EQ(t.RECEIVER_LOCATION[0], 1100 + 10 * i);
            EXPECT_EQ(t.RECEIVER_LOCATION[1], 2100);
            EXPECT_EQ(t.RECEIVER_LOCATION[2], 120 + i);
            EXPECT_EQ(t.SOURCE_LOCATION[0], 1000);
            EXPECT_EQ(t.SOURCE_LOCATION[1], 2000);
            EXPECT_EQ(t.SOURCE_LOCATION[2], 280);
            EXPECT_EQ(t.FORMAT, 2);
            EXPECT_EQ(t.STACK, 1);
            EXPECT_NEAR(t.AVG, 0.0, 1e-9);
        }
        // 2021, day 365, 23:59:59 plus the recorder's second is the first instant of 2022, for the
        // record and for every trace.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r.GetTraceHeader(i).TIME_BEGIN, JulianDay(2022, 1, 1, 0, 0, 0.0f, 0.0f), 1e-9);
        EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "2022/01/01");
        EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), "00:00:00");
        EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), "RefSegy:" + Segy(name) + ", TM code:2");
    }
}

TEST(Segy, TwoDigitYearsAreOf1970To2069) {
    struct Case {
        std::int16_t year;
        int full;
    };
    // 69 and 70 are the two sides of the century change, and 2005 shows that a year already
    // written in full is left as it is.
    for (const Case& c : {Case{5, 2005}, Case{69, 2069}, Case{70, 1970}, Case{99, 1999}, Case{2005, 2005}}) {
        SCOPED_TRACE(c.year);
        std::vector<unsigned char> b = kelmu_test::ReadBytes(Segy("ieee.sgy"));
        // Each trace takes 240 header bytes and 40 samples of 4 bytes, so the headers start at
        // 3600, 4000 and 4400. All of them get the new year, since the check below looks at the
        // last trace.
        for (std::size_t at = 3600; at + 240 <= b.size(); at += 240 + 40 * 4) {
            // The high byte goes first: 2005 is 0x07D5, stored as 07 D5.
            b[at + 156] = static_cast<unsigned char>(c.year >> 8);
            b[at + 157] = static_cast<unsigned char>(c.year);
        }
        kelmu_test::TempFolder folder;
        kelmu_test::WriteBytes(folder / "y.sgy", b);
        QZ_WaveDataSegY r;
        ASSERT_EQ(r.Read(folder / "y.sgy", 1, 0, 0), 1);
        ASSERT_EQ(r.GetTraceCount(), 3);
        // Day 365 (none of these years is a leap year), 23:59:59 and the recorder's second.
        EXPECT_NEAR(r.GetTraceHeader(2).TIME_BEGIN, JulianDay(c.full + 1, 1, 1, 0, 0, 0.0f, 0.0f), 1e-9);
        // The century is settled before the extra second carries the date over: 99 becomes 1999
        // and ends as 2000/01/01, while 69 ends as 2070/01/01.
        EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), std::to_string(c.full + 1) + "/01/01");
    }
}

TEST(Segy, ReadsAppendToTheRecord) {
    QZ_WaveDataSegY r;
    ASSERT_EQ(r.Read(Segy("int16.sgy"), 1, 0, 0), 1);
    ASSERT_EQ(ReadSegyFile(Segy("ieee.sgy"), r), 1);
    ASSERT_EQ(r.GetTraceCount(), 6);
    // Read alone, the last trace of ieee.sgy has channel 3. Here it gets 6, so numbering continues
    // from the traces already in the record.
    EXPECT_EQ(r.GetTraceHeader(5).CHANNEL_NUMBER, 6);
}

TEST(Segy, SampleCountFromBytes228WhenTheTraceSays32767) {
    TempFolder folder;
    std::vector<unsigned char> b = Bytes("int16.sgy");
    b.resize(3600 + 240 + 2 * 40); // the first trace only
    StoreBE16(&b[3600 + 114], 32767);
    // The count at byte 228 is little-endian even though the 16-bit count beside it is written
    // big-endian. The value 32767 at byte 114 is what sends the reader here.
    StoreLE32(&b[3600 + 228], 40);
    kelmu_test::WriteBytes(folder / "x.sgy", b);
    QZ_WaveDataSegY r;
    ASSERT_EQ(r.Read(folder / "x.sgy", 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceSampleCount(0), 40);
}

TEST(Segy, BrokenBinaryHeadersStopTheReadCleanly) {
    TempFolder folder;
    struct Case {
        const char* what;
        std::size_t offset;
        // The value 2 selects a big-endian 16-bit store, and -4 a little-endian 32-bit one.
        int bytes;
        std::uint32_t value;
    };
    // The trace header's count 0 sends the reader to the binary header's.
    for (const Case& c : {Case{"unknown format code", 3224, 2, 7}, Case{"format code 4", 3224, 2, 4},
                          Case{"negative sample count", 3220, 2, 0xfff0}, Case{"no samples", 3220, 2, 0},
                          Case{"negative count at 228", 3600 + 228, -4, 0x80000000u},
                          Case{"huge count at 228", 3600 + 228, -4, 0x7fffffffu}}) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b = Bytes("int16.sgy");
        b.resize(3600 + 240 + 2 * 40);
        // The count in the trace header decides which damaged field is reached. Cases inside the
        // trace header need 32767 so that byte 228 is used; the others need 0 so that the binary
        // header's count at 3220 is used. There 0xfff0 is -16 as a signed 16-bit number.
        StoreBE16(&b[3600 + 114], c.offset >= 3600 ? 32767 : 0);
        if (c.bytes == 2)
            StoreBE16(&b[c.offset], static_cast<std::uint16_t>(c.value));
        else
            StoreLE32(&b[c.offset], c.value);
        kelmu_test::WriteBytes(folder / "x.sgy", b);
        QZ_WaveDataSegY r;
        // The mark goes on before the read, so that finding it afterwards shows that the refused
        // file left the record's earlier contents alone.
        kelmu_test::MarkRecord(r);
        // The capture has to exist before the read to see its report. One broken header must give
        // exactly one report, not one for each check it fails.
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(r.Read(folder / "x.sgy", 1, 0, 0), 0);
        EXPECT_TRUE(kelmu_test::RecordMarked(r));
        EXPECT_EQ(capture.Reports().size(), 1u);
    }
}

// IBM words whose conversion is at its edges (signed zeros, results below the normal range, which are
// truncated, or beyond it, and the largest finite ones) give the same floats as the same values stored as
// IEEE floats, in every position of the four-value groups and in the tail.
TEST(Segy, IbmSamplesAtTheEdgesOfTheFloatRange) {
    const std::uint32_t words[] = {0x41100000u, 0xC2640000u, 0x00000000u, 0x80000000u, 0x21100000u,
                                   0xA1FFFFFFu, 0x00100000u, 0x60FFFFFFu, 0x3F123456u, 0x200FFFFFu,
                                   0x4E7FFFFFu};
    constexpr int kWords = sizeof words / sizeof words[0];
    TempFolder folder;
    // The last case puts one word beyond the float range among them: infinite, it makes the mean infinite,
    // in both files alike only when it reads as infinite in both.
    for (int traceSamples : {kWords, 3 * kWords + 2, -(3 * kWords + 2)}) {
        // A negative count is only a flag for the case with the infinite word, so the sign must be
        // read before the next line drops it.
        const bool beyond = traceSamples < 0;
        traceSamples = std::abs(traceSamples);
        SCOPED_TRACE(testing::Message() << traceSamples << (beyond ? " with an infinite value" : ""));
        auto file = [&](int code) {
            // The zero fill leaves the trace header's sample count at 0, so the reader takes the
            // count from the binary header, written below at 3220.
            std::vector<unsigned char> b(3600 + 240 + 4 * static_cast<std::size_t>(traceSamples), 0);
            StoreBE16(&b[3200 + 16], 1000);
            StoreBE16(&b[3200 + 20], static_cast<std::uint16_t>(traceSamples));
            StoreBE16(&b[3200 + 24], static_cast<std::uint16_t>(code));
            for (int i = 0; i < traceSamples; ++i) {
                // Steps of 5 modulo 11 visit all eleven words before repeating. A word comes back
                // 11 samples later, which is 3 places further on within a group of four, so 35
                // samples move it through different positions. Both lengths, 11 and 35, leave a
                // tail of three.
                const std::uint32_t w = beyond && i == 6 ? 0x61100000u : words[(i * 5) % kWords];
                // Code 1 stores the IBM word itself, and code 5 the bits of its scalar conversion.
                // Both files therefore describe the same values, and the reader's own conversion
                // is measured against IbmWordToFloat.
                StoreBE32(&b[3840 + 4 * i], code == 1 ? w : std::bit_cast<std::uint32_t>(IbmWordToFloat(w)));
            }
            return b;
        };
        kelmu_test::WriteBytes(folder / "ibm.sgy", file(1));
        kelmu_test::WriteBytes(folder / "ieee.sgy", file(5));
        QZ_WaveDataSegY ibm, ieee;
        ASSERT_EQ(ReadSegyFile(folder / "ibm.sgy", ibm), 1);
        ASSERT_EQ(ReadSegyFile(folder / "ieee.sgy", ieee), 1);
        ASSERT_EQ(ibm.GetTraceSampleCount(0), traceSamples);
        // The bytes are compared because == would hide a lost sign on zero and would fail on NaN,
        // which arises when an infinite mean is taken from an infinite sample.
        EXPECT_EQ(std::memcmp(ibm.GetTraceSamples(0), ieee.GetTraceSamples(0), 4 * static_cast<std::size_t>(traceSamples)),
                  0);
    }
    // The scalar conversion itself at those edges.
    EXPECT_EQ(IbmWordToFloat(0x41100000u), 1.0f);
    // The exponent byte without its sign is 0x42, so the scale is 16^2 = 256. The fraction
    // 0x640000 / 2^24 is 0.390625, and their product is 100.
    EXPECT_EQ(IbmWordToFloat(0xC2640000u), -100.0f);
    // Negative zero equals positive zero, so only the sign bit can tell them apart.
    EXPECT_TRUE(std::signbit(IbmWordToFloat(0x80000000u)));
    // The exponent 0x21 gives 16^-31 = 2^-124, and the fraction 1/16 brings it to 2^-128, below
    // the smallest normal float, 2^-126.
    EXPECT_EQ(IbmWordToFloat(0x21100000u), std::ldexp(1.0f, -128)); // subnormal
    EXPECT_EQ(IbmWordToFloat(0x00100000u), 0.0f);
    // The exponent 0x61 gives 16^33 = 2^132, and the fraction 1/16 brings it to 2^128, the first
    // power of two a float cannot hold. The word 0x60FFFFFF below is the largest finite float.
    EXPECT_TRUE(std::isinf(IbmWordToFloat(0x61100000u)));
    EXPECT_EQ(IbmWordToFloat(0x60FFFFFFu), std::ldexp(16777215.0f, 104));
}

TEST(Segy, AFileCutInsideATraceKeepsTheWholeTracesBefore) {
    TempFolder folder;
    std::vector<unsigned char> b = Bytes("ieee.sgy");
    const std::size_t trace = 240 + 4 * 40;
    // With 400 bytes to a trace, the first cut, at 4100, falls inside the second trace's header.
    // The second, at 4648, falls two samples into the third trace's data.
    for (std::size_t cut : {3600 + trace + 100, 3600 + 2 * trace + 240 + 8}) {
        kelmu_test::WriteBytes(folder / "x.sgy",
                               std::vector<unsigned char>(b.begin(), b.begin() + static_cast<long>(cut)));
        QZ_WaveDataSegY r;
        ASSERT_EQ(r.Read(folder / "x.sgy", 1, 0, 0), 1);
        EXPECT_EQ(r.GetTraceCount(), cut < 3600 + 2 * trace ? 1 : 2);
    }
}

TEST(Segy, AtMost8192TracesAreRead) {
    TempFolder folder;
    std::vector<unsigned char> b = Bytes("int16.sgy");
    b.resize(3600);
    // One sample per trace keeps the file small: 8200 traces of 242 bytes come to about 2 MB. The
    // format code stays that of int16.sgy, hence the 2-byte sample.
    StoreBE16(&b[3220], 1);
    std::vector<unsigned char> trace(242, 0);
    StoreBE16(&trace[114], 1);
    StoreBE16(&trace[240], 5);
    // Eight traces more than the limit are written, so the count below can only come from the
    // reader stopping, not from the end of the file.
    for (int i = 0; i < 8200; ++i)
        b.insert(b.end(), trace.begin(), trace.end());
    kelmu_test::WriteBytes(folder / "many.sgy", b);
    QZ_WaveDataSegY r;
    ASSERT_EQ(r.Read(folder / "many.sgy", 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceCount(), 8192);
}

TEST(Segy, MissingFileFailsQuietly) {
    kelmu_test::ReportCapture capture;
    QZ_WaveDataSegY r;
    EXPECT_EQ(r.Read("/nonexistent/x.sgy", 1, 0, 0), 0);
    // A file that cannot be opened is told by the return value alone, unlike a broken header,
    // which also makes a report.
    EXPECT_TRUE(capture.Reports().empty());
}

TEST(Segy, CutAndDamageSweepOverTheFixtures) {
    // 1.sgy_first_trace (35 KB of 4-byte integers) is left to int32.sgy, which has its sample code.
    struct Case {
        const char* name;
        std::size_t firstTraceEnd; // a cut after the first whole trace still reads it
    };
    for (const Case& c :
         {Case{"example.y_first_trace", 3600 + 240 + 2 * 500}, Case{"ibm.sgy", 3600 + 240 + 4 * 40},
          Case{"int32.sgy", 3600 + 240 + 4 * 40}, Case{"int16.sgy", 3600 + 240 + 2 * 40},
          Case{"ieee.sgy", 3600 + 240 + 4 * 40}, Case{"ibm_little.sgy", 3600 + 240 + 4 * 40}}) {
        SCOPED_TRACE(c.name);
        kelmu_test::SweepOptions options;
        options.flipBytes = 3600 + 240; // the headers, the binary and the first trace header among them
        options.mayReadFrom = c.firstTraceEnd;
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                QZ_WaveDataSegY r;
                kelmu_test::MarkRecord(r);
                // Damage may be refused or survived. A refused read has to leave the mark in
                // place, and an accepted one has to bring at least one trace, which is the third
                // value returned.
                const bool ok = r.Read(path, 1, 0, 0) == 1;
                return kelmu_test::ReadOutcome{ok, kelmu_test::RecordMarked(r),
                                               !ok || r.GetTraceCount() >= 1};
            },
            Segy(c.name), options);
    }
}

namespace {
std::vector<unsigned char> PasFile() {
    // This format has no 3600-byte file header: the 240-byte trace header comes first and the
    // samples follow it at once.
    std::vector<unsigned char> b(240 + 2 * 100, 0);
    StoreLE16(&b[114], 100);
    StoreLE16(&b[120], 4);       // gain
    StoreLE32(&b[200], 10000);   // 10 ms
    StoreLE16(&b[204], 0);       // int16
    StoreLE16(&b[218], 250);     // milliseconds: 75 samples to the next second
    StoreLEFloat(&b[220], 2.0f); // scale
    StoreLE16(&b[156], 2020);
    // Day 60 of a leap year is 29 February; in other years it would be 1 March.
    StoreLE16(&b[158], 60);
    StoreLE16(&b[160], 12);
    StoreLE16(&b[162], 30);
    StoreLE16(&b[164], 15);
    // Each sample equals its own index, so the first value kept tells how many were skipped.
    for (int j = 0; j < 100; ++j)
        StoreLE16(&b[240 + 2 * j], static_cast<std::uint16_t>(j));

    return b;
}
} // namespace

TEST(SegyPas, CutAndDamageSweep) {
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "st1", PasFile());
    kelmu_test::SweepOptions options;
    options.flipBytes = 240;
    kelmu_test::CutAndDamageSweep(
        [](const std::string& path) {
            QZ_WaveDataSegY_PAS r;
            kelmu_test::MarkRecord(r);
            const bool ok = r.Read(path, 1, 0, 0) == 1;
            return kelmu_test::ReadOutcome{ok, kelmu_test::RecordMarked(r), true};
        },
        folder / "st1", options);
}

TEST(SegyPas, SkipsToTheNextWholeSecondAndScales) {
    TempFolder folder;
    std::vector<unsigned char> b = PasFile();
    kelmu_test::WriteBytes(folder / "st1", b);
    QZ_WaveDataSegY_PAS r;
    ASSERT_EQ(r.Read(folder / "st1", 1, 0, 0), 1);
    // At 10 ms a sample, the 750 ms up to the next second take 75 of the 100 samples, leaving
    // those with values 75 to 99.
    ASSERT_EQ(r.GetTraceSampleCount(0), 25);
    EXPECT_FLOAT_EQ(r.GetTraceSamples(0)[1] - r.GetTraceSamples(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(r.GetTraceSamples(0)[0], 75.0f - 87.0f); // the mean of samples 2 .. 22 removed
    // The factor is the scale over the gain, 2 / 4. It stays in the header: the samples keep their
    // raw step of 1, as checked above.
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, 0.5);
    EXPECT_EQ(HeaderText(r.GetTraceHeader(0).LINE_ID), "N");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "2020/02/29");
    // The start 12:30:15.250 moves on by the 750 ms that were skipped.
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), "12:30:16");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->WAVEUNITS), "V");
    // The horizontals swap names; a zero interval is refused.
    std::memcpy(&b[194], "EW ", 3);
    kelmu_test::WriteBytes(folder / "st2", b);
    ASSERT_EQ(r.Read(folder / "st2", 1, 0, 0), 1);
    EXPECT_EQ(HeaderText(r.GetTraceHeader(0).LINE_ID), "NS!");
    StoreLE32(&b[200], 0);
    kelmu_test::WriteBytes(folder / "st3", b);
    kelmu_test::ReportCapture capture;
    EXPECT_EQ(r.Read(folder / "st3", 1, 0, 0), 0);
    EXPECT_EQ(capture.Reports().size(), 1u);
    // The second read replaced the first one's trace instead of adding to it, and the refused
    // third read left that trace in place.
    EXPECT_EQ(r.GetTraceCount(), 1);
}
