// SAC header and single SAC files: what mseed2sac and ObsPy wrote reads as they say, a round trip keeps
// every header field, broken files fail cleanly.

#include "formats/sac.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "support/sac_fixtures.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using kelmu_test::ReadBytes;
using kelmu_test::WriteBytes;

// Binds the shared helper to the "sac" folder, so the tests below name a fixture by its file name
// alone.
std::string DataPath(const std::string& name) {
    return kelmu_test::DataPath("sac", name);
}

// The samples libmseed decodes from the miniSEED record that mseed2sac converted.
std::vector<float> ReferenceSamples() {
    return kelmu_test::ReadMseedReference(DataPath("steim2.mseed.ref.txt")).samples;
}

using kelmu_test::AlphaSac;
using kelmu_test::ReadAlphaSac;

// Tests that touch the disk run on this fixture. GoogleTest builds a new object for each test, so
// each one has its own temporary folder and can reuse names such as "window.sac" or "npts.sac"
// without meeting another test's file.
class SacFileTest : public ::testing::Test {
protected:
    // Switches off any allocation failure a test has armed. A failed ASSERT returns from the test
    // body at once, so a reset at the end of the body could be skipped and the failure would then
    // strike in the next test.
    void TearDown() override { kelmu_alloc::FailAfter(-1); }
    std::string Temp(const std::string& name) const { return folder_ / name; }
    // Gives a test a copy that it may overwrite, so the fixture itself is never patched. The copy
    // takes over the permissions of its source, and a read-only fixture would yield a file that
    // cannot be opened for writing; hence owner read and write are set afterwards.
    std::string CopyOf(const std::string& fixture, const std::string& name) const {
        const std::string path = Temp(name);
        fs::copy_file(DataPath(fixture), path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }
    kelmu_test::TempFolder folder_;
};

// Compares two headers word by word rather than as one block, so that a failure names the word
// that differs. EXPECT lets the loops run on and list further differences.
void ExpectSameHeader(const SacHeader& a, const SacHeader& b) {
    for (int k = 0; k < kSacFloatWords; ++k) {
        const float x = *SacFloatWord(a, k), y = *SacFloatWord(b, k);
        // The float words are compared by their bits: a NaN then equals its own copy, and -0.0
        // differs from 0.0, neither of which holds for ==.
        EXPECT_EQ(std::memcmp(&x, &y, 4), 0) << "float word " << k << ": " << x << " vs " << y;
    }
    for (int k = 0; k < kSacIntWords; ++k)
        EXPECT_EQ(*SacIntWord(a, k), *SacIntWord(b, k)) << "integer word " << k;
    for (int k = 0; k < kSacTextBytes; ++k)
        EXPECT_EQ(*SacTextByte(a, k), *SacTextByte(b, k)) << "text byte " << k;
}

} // namespace

// ---- The header record ----

TEST(SacHeaderTest, FieldTableNamesSixtyFourFieldsAtTheirOffsets) {
    SacHeader h{};
    int named = 0;
    for (int row = 0; row < kSacHeaderFieldRows; ++row) {
        const SacHeaderField& f = SacHeaderFieldTable[row];
        // The table has more rows than fields. The rows from 64 on are filler with an empty name
        // and type 0, and they must not be counted or looked up.
        if (row >= 64) {
            EXPECT_EQ(f.name[0], '\0');
            EXPECT_EQ(f.type, 0);
            continue;
        }
        ++named;
        // The lookup returns a pointer into the table itself, so comparing addresses also proves
        // that no earlier row carries the same name.
        EXPECT_EQ(FindSacHeaderField(f.name), &f);
        // Field numbers count from 1 within their kind, and text fields count in slots of eight
        // bytes. For npts, number 10 is integer word 9, at 280 + 4 * 9 = 316. For khole, number 4
        // is text byte 24, at 440 + 24 = 464, because kevnm takes up two slots before it.
        const char* base = reinterpret_cast<const char*>(&h);
        const char* at = f.type == kSacFieldFloat
                             ? reinterpret_cast<const char*>(SacFloatWord(h, f.number - 1))
                         : f.type == kSacFieldInt ? reinterpret_cast<const char*>(SacIntWord(h, f.number - 1))
                                                  : SacTextByte(h, 8 * (f.number - 1));
        EXPECT_EQ(at - base, SacFieldOffset(f)) << f.name;
    }
    EXPECT_EQ(named, 64);
    struct Known {
        const char* name;
        int offset;
        int size;
    };
    // These offsets are written out as plain numbers, so a mistake made alike in the struct and in
    // the table still shows. The sample covers the first and last text fields, both sides of the
    // 16-byte kevnm, and fields from the float and integer blocks.
    for (const Known& k :
         {Known{"delta", 0, 4}, Known{"t1", 44, 4}, Known{"stla", 124, 4}, Known{"dist", 200, 4},
          Known{"cmpinc", 232, 4}, Known{"nzyear", 280, 4}, Known{"npts", 316, 4}, Known{"iftype", 340, 4},
          Known{"leven", 420, 4}, Known{"lcalda", 432, 4}, Known{"kstnm", 440, 8}, Known{"kevnm", 448, 16},
          Known{"khole", 464, 8}, Known{"kf", 568, 8}, Known{"kcmpnm", 600, 8}, Known{"kinst", 624, 8}}) {
        const SacHeaderField* f = FindSacHeaderField(k.name);
        ASSERT_NE(f, nullptr) << k.name;
        EXPECT_EQ(SacFieldOffset(*f), k.offset) << k.name;
        EXPECT_EQ(SacFieldSize(*f), k.size) << k.name;
    }
    EXPECT_EQ(FindSacHeaderField("DELTA"), nullptr); // case counts
    EXPECT_EQ(FindSacHeaderField("mag"), nullptr);   // no row
    // The filler rows have an empty name too, so a plain search through the table would match one
    // of them here.
    EXPECT_EQ(FindSacHeaderField(""), nullptr);
    EXPECT_EQ(FindSacHeaderField("resp0"), nullptr);
}

TEST(SacHeaderTest, InitSacHeaderSetsTheDefaults) {
    SacHeader h = InitSacHeader(0.01f, 1000, 0.0f);
    EXPECT_FLOAT_EQ(h.delta, 0.01f);
    // The end time is derived, not passed in: b + (npts - 1) * delta = 0 + 999 * 0.01 = 9.99.
    EXPECT_FLOAT_EQ(h.e, 9.99f);
    EXPECT_EQ(h.o, 0.0f);
    EXPECT_EQ(h.b, 0.0f);
    EXPECT_EQ(h.npts, 1000);
    EXPECT_EQ(h.nvhdr, 6);
    EXPECT_EQ(h.iftype, 1);
    EXPECT_EQ(h.iztype, 11);
    EXPECT_EQ(h.leven, 1);
    // Floats 0, 5, 6 and 7 are delta, b, e and o, checked above. The remaining ones must hold the
    // undefined mark -12345.
    for (int k = 0; k < kSacFloatWords; ++k)
        if (k != 0 && k != 5 && k != 6 && k != 7) {
            EXPECT_EQ(*SacFloatWord(h, k), -12345.0f) << k;
        }
    // Integers 6, 9, 15, 17 and 35 are nvhdr, npts, iftype, iztype and leven, for which
    // InitSacHeader sets real values.
    for (int k = 0; k < kSacIntWords; ++k)
        if (k != 6 && k != 9 && k != 15 && k != 17 && k != 35) {
            EXPECT_EQ(*SacIntWord(h, k), -12345) << k;
        }
    // The undefined text is padded with blanks up to the full width and has no terminating zero.
    // kevnm is filled as one field of 16 bytes, unlike in ClearSacHeader, which treats it as two
    // slots.
    EXPECT_EQ(std::string(h.kstnm, 8), "-12345  ");
    EXPECT_EQ(std::string(h.kevnm, 16), "-12345          ");
    EXPECT_EQ(std::string(h.kinst, 8), "-12345  ");
}

TEST(SacHeaderTest, ClearSacHeaderTerminatesEveryTextSlot) {
    SacHeader h = InitSacHeader(1.0f, 5, 0.0f);
    ClearSacHeader(h);
    EXPECT_EQ(h.delta, -12345.0f);
    EXPECT_EQ(h.npts, -12345);
    EXPECT_EQ(h.nvhdr, 6);
    EXPECT_EQ(h.norid, 0);
    EXPECT_EQ(h.nevid, 0);
    EXPECT_EQ(h.iftype, 1);
    EXPECT_EQ(h.leven, 1);
    EXPECT_EQ(h.lpspol, 0);
    EXPECT_EQ(h.lovrok, 1);
    EXPECT_EQ(h.lcalda, 1);
    // The last integer word, at byte 436 just behind lcalda, is cleared to 0 and not to -12345.
    EXPECT_EQ(*SacIntWord(h, 39), 0);
    // Here each slot of eight bytes ends in a zero, so a slot can be read as a C string. kevnm
    // spans two slots and therefore holds the mark twice.
    EXPECT_EQ(std::memcmp(h.kstnm, "-12345 \0", 8), 0);
    EXPECT_EQ(std::memcmp(h.kevnm, "-12345 \0-12345 \0", 16), 0);
}

TEST(SacHeaderTest, BytesRoundTripInBothOrders) {
    SacHeader h = InitSacHeader(0.5f, 77, -1.25f);
    // Each word gets a value of its own, so a swapped, shifted or skipped word cannot go
    // unnoticed: stla, float 31, becomes 12.5 and npts, integer 9, becomes 8993. This overwrites
    // nvhdr as well, which does no harm because both conversions are told the byte order.
    for (int k = 0; k < kSacFloatWords; ++k)
        *SacFloatWord(h, k) = 0.5f * static_cast<float>(k) - 3.0f;
    for (int k = 0; k < kSacIntWords; ++k)
        *SacIntWord(h, k) = 1000 * k - 7;
    SetSacFieldText(h.kstnm, "ABCD");
    // Exactly 16 characters: the text fills the field and leaves no room for a terminator, which
    // the round trip has to bear.
    SetSacFieldText(h.kevnm, "a long event nam");
    for (bool big : {false, true}) {
        unsigned char bytes[kSacHeaderBytes];
        SacHeaderToBytes(h, big, bytes);
        EXPECT_EQ(big ? LoadBE32(bytes + 316) : LoadLE32(bytes + 316), static_cast<std::uint32_t>(h.npts));
        EXPECT_EQ(big ? LoadBEFloat(bytes + 124) : LoadLEFloat(bytes + 124), h.stla);
        // Text is copied in the same order for both settings; swapping it like the number words
        // would give "DCBA".
        EXPECT_EQ(std::memcmp(bytes + 440, "ABCD    ", 8), 0);
        SacHeader back{};
        SacHeaderFromBytes(bytes, big, back);
        ExpectSameHeader(h, back);
    }
}

TEST(SacHeaderTest, VersionWordDecidesTheByteOrder) {
    struct Case {
        std::uint32_t word;
        bool little; // stored little-endian
        bool expectBig;
    };
    // The version word at byte 304 is tried in both orders. A 6 stored big-endian reads as
    // 0x06000000 in little-endian order, which is no version, so the file is big-endian. Four
    // blanks and 0 read the same either way and settle nothing; such a header counts as
    // little-endian.
    for (const Case& c : {Case{6, true, false}, Case{6, false, true}, Case{7, false, true},
                          Case{1, true, false}, Case{0x20202020u, true, false}, Case{0, true, false}}) {
        unsigned char bytes[kSacHeaderBytes] = {};
        if (c.little)
            StoreLE32(bytes + 304, c.word);
        else
            StoreBE32(bytes + 304, c.word);
        EXPECT_EQ(SacBytesAreBigEndian(bytes), c.expectBig) << c.word << " " << c.little;
    }
    // The path test looks for the marker in capitals, so case matters.
    EXPECT_TRUE(SacPathIsBigEndian("/data/x.BIGENDIAN.sac"));
    EXPECT_FALSE(SacPathIsBigEndian("/data/x.bigendian.sac"));
}

TEST(SacHeaderTest, ValueFromBufferTerminatesTextInTheHeader) {
    SacHeader h = InitSacHeader(0.02f, 10, 1.0f);
    // Both texts fill their fields to the last byte. The call makes room for the terminator by
    // overwriting that byte, so "BHZXXXXX" loses its last X. It does this in the caller's header,
    // not just in the returned value, and a header passed in is therefore changed.
    std::memcpy(h.kcmpnm, "BHZXXXXX", 8);
    std::memcpy(h.kevnm, "0123456789ABCDEF", 16);
    SacFieldValue v;
    EXPECT_EQ(GetSacHeaderValueFromBuffer(h, "kcmpnm", v), 0);
    EXPECT_EQ(SacValueText(v), "BHZXXXX");
    EXPECT_EQ(h.kcmpnm[7], '\0');
    EXPECT_EQ(GetSacHeaderValueFromBuffer(h, "kevnm", v), 0);
    EXPECT_EQ(SacValueText(v), "0123456789ABCDE");
    EXPECT_EQ(GetSacHeaderValueFromBuffer(h, "delta", v), 0);
    EXPECT_FLOAT_EQ(v.f, 0.02f);
    EXPECT_EQ(GetSacHeaderValueFromBuffer(h, "npts", v), 0);
    EXPECT_EQ(v.i, 10);
    // An unknown name must return 1 and leave the value alone; the 99 would show any write.
    v.i = 99;
    EXPECT_EQ(GetSacHeaderValueFromBuffer(h, "mag", v), 1);
    EXPECT_EQ(v.i, 99);
}

TEST(SacHeaderTest, FieldTextTrimsBlanksAndStopsAtZero) {
    char field[8];
    std::memcpy(field, "BHZ     ", 8);
    EXPECT_EQ(SacFieldText(field), "BHZ");
    // The literal is split because "\045" in one piece would be a single octal escape, the
    // character %, and not a zero byte followed by "45". The bytes behind the zero are leftovers
    // that must not reach the result.
    std::memcpy(field,
                "LYE\0"
                "45  ",
                8);
    EXPECT_EQ(SacFieldText(field), "LYE");
    std::memcpy(field, "ABCDEFGH", 8);
    EXPECT_EQ(SacFieldText(field), "ABCDEFGH");
    // Text longer than the field is cut to the eight bytes that fit, with no terminator added and
    // nothing written past the end.
    SetSacFieldText(field, "TOOLONGNAME");
    EXPECT_EQ(std::string(field, 8), "TOOLONGN");
}

TEST(SacHeaderTest, ArrayHelpers) {
    // The sum is 5, so the mean is 5 / 5 = 1. Both extremes occur twice, to fix which one the
    // index search reports.
    float v[] = {1.0f, -3.0f, 5.0f, -3.0f, 5.0f};
    float lo, hi, mean;
    ArrayMinMaxMean(v, 5, &lo, &hi, &mean);
    EXPECT_EQ(lo, -3.0f);
    EXPECT_EQ(hi, 5.0f);
    EXPECT_FLOAT_EQ(mean, 1.0f);
    int iMin, iMax;
    ArrayMinMaxIndex(v, 5, &iMin, &iMax);
    EXPECT_EQ(iMin, 2); // 1-based, first occurrence
    EXPECT_EQ(iMax, 3);
    // Removes the mean in place, so the third value becomes 5 - 1 = 4. This comes after the
    // extremes have been checked on the original values.
    EXPECT_EQ(ArrayDemean(v, 5, &mean), 5);
    EXPECT_FLOAT_EQ(mean, 1.0f);
    EXPECT_FLOAT_EQ(v[2], 4.0f);
    float w[] = {2.0f, 4.0f, -6.0f};
    EXPECT_EQ(ArrayNormalizePeak(w, 3), 3);
    EXPECT_FLOAT_EQ(w[2], -1.0f); // |min| is the peak
    EXPECT_FLOAT_EQ(w[1], 4.0f / 6.0f);
    // Once the mean is taken off, a constant series has peak 0. The result must be zeros, not the
    // NaN that 0 / 0 would give.
    float zeros[] = {3.0f, 3.0f};
    ArrayNormalizePeak(zeros, 2);
    EXPECT_EQ(zeros[0], 0.0f);
    // Nine bytes are two whole words and one byte over; the odd byte stays where it is.
    unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    SwapWords32(bytes, sizeof bytes);
    const unsigned char expect[] = {4, 3, 2, 1, 8, 7, 6, 5, 9};
    EXPECT_EQ(std::memcmp(bytes, expect, sizeof bytes), 0);
}

// ---- Files written by other programs ----

TEST_F(SacFileTest, Mseed2sacFilesGiveTheMiniSeedSamplesAndHeader) {
    const std::vector<float> ref = ReferenceSamples();
    ASSERT_EQ(ref.size(), 5980u);
    for (const char* name : {"NL.HGN.00.BHZ.le.SAC", "NL.HGN.00.BHZ.be.SAC"}) {
        SCOPED_TRACE(name);
        SacHeader h{};
        SacFloatBuffer s = ReadSacFile(DataPath(name), h);
        ASSERT_TRUE(s);
        EXPECT_FLOAT_EQ(h.delta, 0.025f);
        EXPECT_EQ(h.npts, 5980);
        EXPECT_FLOAT_EQ(h.b, 0.0004f); // the sub-millisecond part of 02:13:22.0434
        // The end follows from b + (npts - 1) * delta = 0.0004 + 5979 * 0.025 = 149.4754.
        EXPECT_FLOAT_EQ(h.e, 149.4754f);
        EXPECT_EQ(SacFieldText(h.kstnm), "HGN");
        EXPECT_EQ(SacFieldText(h.kcmpnm), "BHZ");
        EXPECT_EQ(SacFieldText(h.knetwk), "NL");
        EXPECT_EQ(SacFieldText(h.khole), "00");
        EXPECT_EQ(h.nzyear, 2003);
        EXPECT_EQ(h.nzjday, 149);
        EXPECT_EQ(h.nzhour, 2);
        EXPECT_EQ(h.nzmin, 13);
        EXPECT_EQ(h.nzsec, 22);
        EXPECT_EQ(h.nzmsec, 43);
        EXPECT_EQ(h.nvhdr, 6);
        // ASSERT stops at the first wrong sample; reading in the wrong byte order would otherwise
        // print thousands of failures.
        for (std::size_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(s[i], ref[i]) << "sample " << i;
    }
}

TEST_F(SacFileTest, BigEndianFileAgreesWithTheAlphanumericTwin) {
    // mseed2sac wrote the alphanumeric file from the same record; the big-endian one has the station
    // coordinates (stla, stlo) beside.
    const AlphaSac alpha = ReadAlphaSac(DataPath("NL.HGN.00.BHZ.SACA"));
    EXPECT_EQ(alpha.samples, ReferenceSamples());
    SacHeader h{};
    ASSERT_EQ(ReadSacHeaderFile(DataPath("NL.HGN.00.BHZ.be.SAC"), h), 1);
    EXPECT_FLOAT_EQ(h.stla, 52.2f);
    EXPECT_FLOAT_EQ(h.stlo, 4.3f);
    // Words 31 and 32 are stla and stlo, the two fields in which the files differ. The others are
    // compared with a relative tolerance because the text file holds rounded decimals: about 0.02
    // for -202.0434. The added 1e-7 covers stored zeros, where a relative tolerance would be zero.
    for (int k = 0; k < kSacFloatWords; ++k)
        if (k != 31 && k != 32) {
            EXPECT_NEAR(*SacFloatWord(h, k), alpha.floats[k], 1e-4 * std::fabs(alpha.floats[k]) + 1e-7) << k;
        }
    for (int k = 0; k < kSacIntWords; ++k)
        EXPECT_EQ(*SacIntWord(h, k), alpha.ints[k]) << k;
    for (int k = 0; k < kSacTextBytes; ++k)
        EXPECT_EQ(*SacTextByte(h, k), alpha.text[k]) << k;
}

TEST_F(SacFileTest, ObspyFileAndItsByteSwappedTwinReadTheSame) {
    SacHeader le{}, be{};
    SacFloatBuffer a = ReadSacFile(DataPath("test.sac"), le);
    SacFloatBuffer b = ReadSacFile(DataPath("test.sac.swap"), be);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(le.npts, 100);
    EXPECT_EQ(le.delta, 1.0f);
    EXPECT_EQ(le.b, 10.0f);
    EXPECT_EQ(le.nzyear, 1978);
    EXPECT_EQ(SacFieldText(le.kstnm), "STA");
    EXPECT_EQ(SacFieldText(le.kevnm), "FUNCGEN: SINE");
    // Word for word the same, but for the last digits of the stored depmen.
    for (int k = 0; k < kSacFloatWords; ++k)
        if (k != 56) {
            EXPECT_EQ(*SacFloatWord(le, k), *SacFloatWord(be, k)) << k;
        }
    EXPECT_NEAR(le.depmen, be.depmen, 1e-8);
    for (int k = 0; k < kSacIntWords; ++k)
        EXPECT_EQ(*SacIntWord(le, k), *SacIntWord(be, k)) << k;
    for (int k = 0; k < kSacTextBytes; ++k)
        EXPECT_EQ(*SacTextByte(le, k), *SacTextByte(be, k)) << k;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a[i], b[i]) << i;
    EXPECT_NEAR(a[1], -0.309017f, 1e-6);
}

TEST_F(SacFileTest, HeaderDecidesTheByteOrderBeforeThePath) {
    SacHeader h{};
    const std::string big = CopyOf("test.sac.swap", "ev.BIGENDIAN.sac");
    SacFloatBuffer s = ReadSacFile(big, h);
    ASSERT_TRUE(s);
    EXPECT_EQ(h.npts, 100);
    // The header decides: a little-endian file under such a name is still read little-endian.
    const std::string misnamed = CopyOf("test.sac", "ev2.BIGENDIAN.sac");
    SacHeader little{};
    SacFloatBuffer m = ReadSacFile(misnamed, little);
    ASSERT_TRUE(m);
    EXPECT_EQ(little.npts, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(m[i], s[i]) << i;
    // A header plausible in neither order is settled by the name.
    unsigned char bytes[kSacHeaderBytes] = {};
    StoreLE32(bytes + 304, 0);
    EXPECT_TRUE(SacFileIsBigEndian("x.BIGENDIAN.sac", bytes));
    EXPECT_FALSE(SacFileIsBigEndian("x.sac", bytes));
}

TEST_F(SacFileTest, NullTerminatedTextFieldsReadAsTheirText) {
    SacHeader h{};
    SacFloatBuffer s = ReadSacFile(DataPath("null_terminated.sac"), h);
    ASSERT_TRUE(s);
    EXPECT_EQ(h.npts, 10);
    EXPECT_EQ(SacFieldText(h.kstnm), "PIN1");
    EXPECT_EQ(SacFieldText(h.kcmpnm), "LYE");
    EXPECT_EQ(SacFieldText(h.knetwk), "GD");
    EXPECT_EQ(s[1], -19227.0f);
}

// ---- Reading rules ----

TEST_F(SacFileTest, ComponentBlankAndOriginTimeRules) {
    struct Case {
        float o;
        float expect;
    };
    // Only the undefined origin time becomes 0; real ones stay, small and negative ones included.
    for (const Case& c : {Case{5.0f, 5.0f}, Case{20000.0f, 20000.0f}, Case{-202.0434f, -202.0434f},
                          Case{0.0f, 0.0f}, Case{-12345.0f, 0.0f}}) {
        SacHeader h = InitSacHeader(0.01f, 3, 0.0f);
        h.o = c.o;
        std::memcpy(h.kcmpnm, "BHZ     ", 8);
        const float samples[] = {1.0f, 2.0f, 3.0f};
        const std::string path = Temp("o.sac");
        ASSERT_EQ(WriteSacFile(path, h, samples, 1.0f), 0);
        SacHeader back{};
        ASSERT_TRUE(ReadSacFile(path, back));
        EXPECT_EQ(back.o, c.expect) << c.o;
        // Just the first blank turns into a zero; the four blanks behind it stay, so the field
        // ends as a C string at "BHZ".
        EXPECT_EQ(std::memcmp(back.kcmpnm, "BHZ\0    ", 8), 0);
        EXPECT_EQ(SacFieldText(back.kcmpnm), "BHZ");
    }
    SacHeader le{};
    ASSERT_TRUE(ReadSacFile(DataPath("NL.HGN.00.BHZ.le.SAC"), le));
    EXPECT_FLOAT_EQ(le.o, -202.0434f); // mseed2sac's origin 202 s before the reference time
}

TEST_F(SacFileTest, TruncatedFilesFailWithoutAResult) {
    const std::vector<unsigned char> good = ReadBytes(DataPath("NL.HGN.00.BHZ.le.SAC"));
    // The size is the header plus the samples: 632 + 4 * 5980 = 24552. The cuts below rest on it.
    ASSERT_EQ(good.size(), 24552u);
    // The cuts sit on the borders that matter: an empty file, the end just before the version word
    // at 304, one byte short of the header, the header alone, one sample, the last sample missing,
    // and one byte missing.
    for (std::size_t cut : {0u, 1u, 303u, 631u, 632u, 636u, 12000u, 24548u, 24551u}) {
        std::vector<unsigned char> part(good.begin(), good.begin() + static_cast<long>(cut));
        const std::string path = Temp("cut.sac");
        WriteBytes(path, part);
        // The header starts with npts 1, a value the file does not hold, so a failed read that has
        // already filled it would show.
        SacHeader h = InitSacHeader(1.0f, 1, 0.0f);
        EXPECT_FALSE(ReadSacFile(path, h)) << cut;
        EXPECT_EQ(h.npts, 1) << "header untouched at " << cut;
        // The header can be read on its own once its 632 bytes are there, even if samples are
        // missing. This call fills h, so it has to follow the check that ReadSacFile left h alone.
        EXPECT_EQ(ReadSacHeaderFile(path, h), cut >= 632 ? 1 : 0) << cut;
    }
    SacHeader h{};
    EXPECT_FALSE(ReadSacFile(Temp("missing.sac"), h));
}

TEST_F(SacFileTest, EveryCutAndDamageFailsCleanly) {
    // The whole-file read, the sample window and the computed values share the header checks.
    const auto reader = [](const std::string& path) {
        SacHeader h = InitSacHeader(1.0f, 1, 0.0f);
        const bool ok = ReadSacFile(path, h) != nullptr;
        std::vector<float> w;
        float t0 = 0, t1 = 0;
        int count = -1;
        ReadSacSampleWindow(path, 1, &t0, &t1, w, &count);
        SacFieldValue v;
        std::string name = "depmen";
        // The status pointer may be null when the caller does not want the status. The result is
        // not looked at; the call has to get through the damaged file without crashing.
        GetSacHeaderValue(path, name, v, nullptr);
        return kelmu_test::ReadOutcome{ok, h.npts == 1 && h.delta == 1.0f && (ok || count == 0)};
    };
    for (const char* name : {"test.sac", "test.sac.swap", "null_terminated.sac"}) {
        SCOPED_TRACE(name);
        kelmu_test::SweepOptions options;
        // npts at byte 316 is the number that decides how much is read, so the sweep is told where
        // it lies and in which byte order it is stored.
        options.countOffsets = {316};
        options.bigEndianCounts = std::string(name) == "test.sac.swap";
        options.flipBytes = kSacHeaderBytes;
        kelmu_test::CutAndDamageSweep(reader, DataPath(name), options);
    }
}

TEST_F(SacFileTest, SampleCountIsCheckedAgainstTheFileBeforeAllocating) {
    const std::vector<unsigned char> good = ReadBytes(DataPath("test.sac"));
    // Each count breaks a different shortcut. 0x40000000 times 4 bytes is 2^32, which wraps to 0
    // in 32 bits; 101 is one more than the file holds; the last two are negative as signed
    // numbers, -1 and the smallest int.
    for (std::uint32_t npts : {0x7fffffffu, 0x40000000u, 101u, 0xffffffffu /* -1 */, 0x80000000u}) {
        std::vector<unsigned char> bad = good;
        StoreLE32(bad.data() + 316, npts);
        const std::string path = Temp("npts.sac");
        WriteBytes(path, bad);
        SacHeader h{};
        EXPECT_FALSE(ReadSacFile(path, h)) << npts;
        std::vector<float> window;
        float t0 = 0, t1 = 0;
        // Starts at -1 so that the 0 expected below must come from the call and not from the
        // initial value.
        int count = -1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadSacSampleWindow(path, 1, &t0, &t1, window, &count), 0) << npts;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(window.empty());
    }
    // A text file of another kind: its "version word" is blanks, its "npts" far beyond the file.
    SacHeader h{};
    EXPECT_FALSE(ReadSacFile(DataPath("testxy.sac"), h));
}

TEST_F(SacFileTest, DamagedHeaderNumbersFailCleanly) {
    const std::vector<unsigned char> good = ReadBytes(DataPath("test.sac"));
    struct Damage {
        int offset;
        std::uint32_t word;
    };
    const float nan = std::nanf("");
    std::uint32_t nanBits, infBits;
    const float inf = INFINITY;
    // The bits are copied with memcpy because StoreLE32 takes an integer, and a plain conversion
    // of NaN or infinity to an integer is undefined.
    std::memcpy(&nanBits, &nan, 4);
    std::memcpy(&infBits, &inf, 4);
    // Offsets 0, 20, 124 and 316 are delta, b, stla and npts. 0x80000001 is the negative number
    // closest to zero, so delta is below zero without being zero; 0x7f7fffff is the largest finite
    // float.
    for (const Damage& d : {Damage{316, 0x80000000u}, Damage{0, nanBits}, Damage{0, 0u}, Damage{0, infBits},
                            Damage{0, 0x80000001u}, Damage{20, nanBits}, Damage{20, infBits},
                            Damage{124, nanBits}, Damage{0, 0x7f7fffffu}}) {
        std::vector<unsigned char> bad = good;
        StoreLE32(bad.data() + d.offset, d.word);
        const std::string path = Temp("damaged.sac");
        WriteBytes(path, bad);
        testing::internal::CaptureStderr();
        for (const char* field : {"depmin", "depmax", "depmen", "e", "dist", "az", "baz", "gcarc"}) {
            std::string name = field;
            SacFieldValue v;
            // 9 is no status these calls give, so the comparison with the result shows that status
            // was written.
            int status = 9;
            const int result = GetSacHeaderValue(path, name, v, &status);
            EXPECT_EQ(result, status);
            // The sample statistics of a damaged npts, delta or b are a reported failure.
            const bool fromSamples = name == "depmin" || name == "depmax" || name == "depmen";
            // The largest finite delta is still a positive number and does not stop the
            // statistics, and a NaN in stla has nothing to do with the samples. Those two cases
            // must return 0 for depmin, depmax and depmen as well.
            const bool timeAxis =
                (d.offset == 0 && d.word != 0x7f7fffffu) || d.offset == 20 || d.offset == 316;
            EXPECT_EQ(result, fromSamples && timeAxis ? -1 : 0) << d.offset << " " << field;
        }
        std::vector<float> w;
        int count = 0;
        // Dividing a length of 1e30 seconds by delta gives a sample number far beyond an int.
        // Whatever the damaged header says, the vector and the reported count have to agree.
        ReadSacSampleWindowScaled(path, 0.0f, 1e30f, 2, &count, w);
        EXPECT_EQ(w.size(), static_cast<std::size_t>(count));
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(SacFileTest, FailedAllocationEndsTheRead) {
    SacHeader h = InitSacHeader(1.0f, 1, 0.0f);
    // FailAfter(n) lets n allocations pass and fails the next one, so 0 hits the sample buffer.
    // The header must keep npts 1 even though the file's own header was readable.
    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(ReadSacFile(DataPath("test.sac"), h));
    EXPECT_EQ(h.npts, 1);
    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(ReadSacAsDoubles(DataPath("test.sac"), h));
    kelmu_alloc::FailAfter(1); // the float read succeeds, the double array fails
    EXPECT_FALSE(ReadSacAsDoubles(DataPath("test.sac"), h));
    kelmu_alloc::FailAfter(-1);
    SacDoubleBuffer d = ReadSacAsDoubles(DataPath("test.sac"), h);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d[1], -0.309017, 1e-6);
}

// ---- Writing ----

TEST_F(SacFileTest, WriteReadRoundTripKeepsEveryHeaderField) {
    for (const char* name :
         {"NL.HGN.00.BHZ.le.SAC", "NL.HGN.00.BHZ.be.SAC", "test.sac", "null_terminated.sac"}) {
        SCOPED_TRACE(name);
        SacHeader h{};
        // The header comes from ReadSacHeaderFile because ReadSacFile changes an undefined o and
        // the blanks of kcmpnm. Writing the header of the second read would compare adjusted
        // fields, not the stored ones; that is why it goes to "ignored".
        ASSERT_EQ(ReadSacHeaderFile(DataPath(name), h), 1);
        SacHeader ignored{};
        SacFloatBuffer s = ReadSacFile(DataPath(name), ignored);
        ASSERT_TRUE(s);
        const std::string path = Temp("round.sac");
        ASSERT_EQ(WriteSacFile(path, h, s.get(), 1.0f), 0);
        const std::vector<unsigned char> bytes = ReadBytes(path);
        ASSERT_EQ(bytes.size(), 632u + 4u * static_cast<unsigned>(h.npts));
        EXPECT_EQ(LoadLE32(bytes.data() + 304), 6u); // written little-endian
        SacHeader back{};
        ASSERT_EQ(ReadSacHeaderFile(path, back), 1);
        ExpectSameHeader(h, back);
        SacFloatBuffer again = ReadSacFile(path, back);
        ASSERT_TRUE(again);
        for (int i = 0; i < h.npts; ++i)
            ASSERT_EQ(again[i], s[i]) << i;
    }
    // Nothing but the file itself is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 1);
}

TEST_F(SacFileTest, WriteScalesByTheFactor) {
    const float samples[] = {0.000001f, -2.5e-6f};
    const std::string path = Temp("scaled.sac");
    // The samples are multiplied by the last argument: -2.5e-6 * 1000000 = -2.5. The numbers
    // before the samples are delta, npts, b and dist, which gives e = 1.5 + 1 * 0.01 = 1.51.
    ASSERT_EQ(WriteSacSeries(path, 0.01f, 2, 1.5f, 33.0f, samples, 1000000.0f), 0);
    SacHeader h{};
    SacFloatBuffer s = ReadSacFile(path, h);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s[0], 1.0f);
    EXPECT_FLOAT_EQ(s[1], -2.5f);
    EXPECT_EQ(h.dist, 33.0f);
    EXPECT_FLOAT_EQ(h.e, 1.51f);
    const double doubles[] = {1.5, 2.5, 3.5};
    // The variant for doubles applies the same factor before storing floats: 3.5 * 2 = 7.
    ASSERT_EQ(WriteSacSeriesFromDoubles(path, 1.0f, 3, 0.0f, 1.0f, doubles, 2.0f), 0);
    s = ReadSacFile(path, h);
    ASSERT_TRUE(s);
    EXPECT_EQ(h.npts, 3);
    EXPECT_EQ(s[2], 7.0f);
}

// With iftype 4 the file holds two series of npts values each: 2 * 4 * 4 = 32 bytes of data. The
// caller passes just the first series, so the writer must fill the second with zeros and not read
// past the four samples. Byte 12 of the data is the fourth sample, byte 16 the first filler.
TEST_F(SacFileTest, XyFileWritesTwiceTheSamples) {
    SacHeader h = InitSacHeader(1.0f, 4, 0.0f);
    h.iftype = 4;
    const float samples[] = {1, 2, 3, 4};
    const std::string path = Temp("xy.sac");
    ASSERT_EQ(WriteSacFile(path, h, samples, 1.0f), 0);
    const std::vector<unsigned char> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 632u + 32u);
    EXPECT_EQ(LoadLEFloat(bytes.data() + 632 + 12), 4.0f);
    EXPECT_EQ(LoadLEFloat(bytes.data() + 632 + 16), 0.0f);
}

TEST_F(SacFileTest, WriteFailuresReportAndKeepTheOldFile) {
    SacHeader h = InitSacHeader(1.0f, 2, 0.0f);
    const float samples[] = {1, 2};
    const std::string bad = Temp("no_such_folder/x.sac");
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteSacFile(bad, h, samples, 1.0f), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in opening file for writing " + bad + "\n");

    const std::string keep = CopyOf("test.sac", "keep.sac");
    // The target exists this time. The writer needs its buffer before it touches the file; one
    // that opened and truncated the target first would leave it empty when the allocation fails.
    kelmu_alloc::FailAfter(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteSacFile(keep, h, samples, 1.0f), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in allocating memory for writing " + keep + "\n");
    EXPECT_EQ(ReadBytes(keep), ReadBytes(DataPath("test.sac")));
    // A negative count is refused, again without changing the file that is already there.
    h.npts = -3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteSacFile(keep, h, samples, 1.0f), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadBytes(keep), ReadBytes(DataPath("test.sac")));
}

// Putting a new file in place of the path would turn the link into a plain file and drop the group
// permission. The write has to reach the file behind the link and leave both as they were.
TEST_F(SacFileTest, WriteGoesThroughALinkAndKeepsThePermissions) {
    const std::string target = CopyOf("test.sac", "target.sac");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link target is relative, so it is resolved from the folder of the link and not from the
    // working directory.
    fs::create_symlink("target.sac", Temp("link.sac"));
    SacHeader h = InitSacHeader(0.5f, 3, 0.0f);
    const float samples[] = {4, 5, 6};
    ASSERT_EQ(WriteSacFile(Temp("link.sac"), h, samples, 1.0f), 0);
    EXPECT_TRUE(fs::is_symlink(Temp("link.sac")));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SacHeader back;
    SacFloatBuffer s = ReadSacFile(target, back);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(back.npts, 3);
    EXPECT_EQ(s[2], 6.0f);
}

// ---- Header values by name ----

TEST_F(SacFileTest, ValueByNameLowerCasesAndComputes) {
    const std::string path = CopyOf("NL.HGN.00.BHZ.le.SAC", "named.sac");
    SacFieldValue v;
    int status = 9;
    // The name is passed as a string variable because the call changes it to lower case in place.
    // status receives the same code as the return value.
    std::string name = "DELTA";
    EXPECT_EQ(GetSacHeaderValue(path, name, v, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name, "delta");
    EXPECT_FLOAT_EQ(v.f, 0.025f);

    name = "mag";
    testing::internal::CaptureStderr();
    // An unknown name gives 1 here, while a file that cannot be opened gives -1.
    // GetSacHeaderValueStrict returns -1 for both an unknown name and other failures it reports
    // here, so the two functions cannot be swapped without checking their callers.
    EXPECT_EQ(GetSacHeaderValue(path, name, v, &status), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mag IS NOT A CORRECT HEAD VARIABLE NAME  !!\n");
    EXPECT_EQ(status, 1);

    name = "kstnm";
    EXPECT_EQ(GetSacHeaderValue(path, name, v, &status), 0);
    EXPECT_EQ(std::string(v.text, 8), "HGN     ");

    // dist comes from the coordinates, not from what is stored.
    SacFieldValue one;
    // A false distance of 1 is stored first. The value read back is about 161, which can just come
    // from the coordinates 52.2 N 4.3 E and 51 N 3 E.
    one.f = 1.0f;
    ASSERT_EQ(SetSacHeaderValueInFile(path, "dist", one), 1);
    name = "dist";
    EXPECT_EQ(GetSacHeaderValue(path, name, v, &status), 0);
    float gcarc, dist, az, baz;
    ComputeSacDistance(52.2f, 4.3f, 51.0f, 3.0f, &gcarc, &dist, &az, &baz);
    EXPECT_FLOAT_EQ(v.f, dist);
    EXPECT_GT(v.f, 100.0f);
    name = "e";
    GetSacHeaderValue(path, name, v, &status);
    EXPECT_NEAR(v.f, 5979 * 0.025 + 0.0004, 1e-3);

    const std::vector<float> ref = ReferenceSamples();
    // Summed in double as a reference for the mean. The extremes are compared exactly since they
    // are samples of the file, the mean with a tolerance.
    double sum = 0;
    for (float x : ref)
        sum += x;
    name = "depmax";
    GetSacHeaderValue(path, name, v, &status);
    EXPECT_EQ(v.f, *std::max_element(ref.begin(), ref.end()));
    name = "depmin";
    GetSacHeaderValue(path, name, v, &status);
    EXPECT_EQ(v.f, *std::min_element(ref.begin(), ref.end()));
    name = "depmen";
    GetSacHeaderValue(path, name, v, &status);
    EXPECT_NEAR(v.f, sum / 5980.0, 0.05);

    name = "delta";
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetSacHeaderValue(Temp("missing.sac"), name, v, &status), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Temp("missing.sac") + "  FILE OPEN ERROR\n");
    EXPECT_EQ(status, -1);
}

TEST_F(SacFileTest, StatisticsOfLongFilesUseTheWholeSeries) {
    // More than 80,000 samples, the extreme ones past that mark.
    const int n = 100000;
    std::vector<float> samples(n, 1.0f);
    samples[90000] = 50.0f;
    samples[95000] = -70.0f;
    const std::string path = Temp("long.sac");
    ASSERT_EQ(WriteSacSeries(path, 0.01f, n, 0.0f, 0.0f, samples.data(), 1.0f), 0);
    // The second argument selects the statistic: 1 is depmin, 2 is depmax and 3 is depmen. A
    // number without a meaning, such as 9, gives 0.
    EXPECT_EQ(ComputeSacHeaderValue(path, 2), 50.0f);
    EXPECT_EQ(ComputeSacHeaderValue(path, 1), -70.0f);
    // 99998 samples of 1 plus 50 and -70 add up to 99978, so the mean is 0.99978.
    EXPECT_NEAR(ComputeSacHeaderValue(path, 3), (n - 2 + 50.0 - 70.0) / n, 1e-3);
    EXPECT_EQ(ComputeSacHeaderValue(path, 9), 0.0f);

    std::vector<float> window;
    int count = 0;
    // 2000 s at 0.01 s would be 200000 samples, twice what the file has, so the window is cut to
    // n. Mode 3 returns the samples unscaled, as the -70 shows.
    EXPECT_EQ(ReadSacSampleWindowScaled(path, 0.0f, 2000.0f, 3, &count, window), n);
    ASSERT_EQ(window.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(window[95000], -70.0f);
}

// The strict read gives the stored fields and computes nothing. The fixture is big-endian, so the
// expected numbers also show that each of these functions converts the byte order.
TEST_F(SacFileTest, StrictValuePartsAndRawHeader) {
    const std::string path = DataPath("test.sac.swap");
    SacFieldValue v;
    int status = 9;
    std::string name = "NPTS";
    EXPECT_EQ(GetSacHeaderValueStrict(path, name, v, &status), 0);
    EXPECT_EQ(v.i, 100);
    name = "depmax"; // stored, not computed
    GetSacHeaderValueStrict(path, name, v, &status);
    EXPECT_EQ(v.f, 1.0f);
    name = "nonsense";
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetSacHeaderValueStrict(path, name, v, &status), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);

    float floats[kSacFloatWords];
    std::int32_t ints[kSacIntWords];
    char text[kSacTextBytes];
    ReadSacHeaderParts(path, floats, ints, text, &status);
    EXPECT_EQ(status, 0);
    // The parts are indexed from 0 within their block: float 5 is b, integer 9 is npts, and the
    // text starts with kstnm.
    EXPECT_EQ(floats[5], 10.0f);
    EXPECT_EQ(ints[9], 100);
    EXPECT_EQ(std::memcmp(text, "STA     ", 8), 0);
    testing::internal::CaptureStderr();
    ReadSacHeaderParts(Temp("missing.sac"), floats, ints, text, &status);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);

    SacHeader h{};
    // The raw read returns 0 on success, -1 when the file does not open and -2 when it is shorter
    // than a header, as with the 100 bytes below.
    EXPECT_EQ(ReadSacHeaderRaw(path, h), 0);
    EXPECT_EQ(h.npts, 100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadSacHeaderRaw(Temp("missing.sac"), h), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "get_shd_: " + Temp("missing.sac") + "  FILE OPEN ERROR\n");
    const std::string shortFile = Temp("short.sac");
    WriteBytes(shortFile, std::vector<unsigned char>(100, 0));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadSacHeaderRaw(shortFile, h), -2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "get_shd_: read error\n");
}

TEST_F(SacFileTest, SetValueInFilePatchesOnlyThatField) {
    const std::string path = CopyOf("test.sac", "patch.sac");
    const std::vector<unsigned char> before = ReadBytes(path);
    SacFieldValue v;
    v.i = 50;
    // Success is 1 and failure 0 here, unlike GetSacHeaderValue, where 0 is success. The call
    // patches the field without comparing it with the data: npts becomes 50 while the file keeps
    // its 100 samples.
    ASSERT_EQ(SetSacHeaderValueInFile(path, "npts", v), 1);
    const std::vector<unsigned char> after = ReadBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // npts takes bytes 316 to 319; any other byte that changed would mean more than the field was
    // rewritten.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i < 316 || i > 319) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    EXPECT_EQ(LoadLE32(after.data() + 316), 50u);

    EXPECT_EQ(SetSacHeaderValueInFile(path, "mag", v), 0);
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(SetSacHeaderValueInFile(Temp("missing.sac"), "npts", v), 0);

    // The zero at byte 7, the end of the first slot, would cut the name short, so it is stored as
    // a blank. The last byte of the field becomes the terminator, which costs the Y. For the
    // 8-byte kstnm the same rule turns "STATIONS" into "STATION" and a zero.
    std::memcpy(v.text, "EVENT N\0NINE 9XY", 16);
    ASSERT_EQ(SetSacHeaderValueInFile(path, "kevnm", v), 1);
    std::memcpy(v.text, "STATIONS", 8);
    ASSERT_EQ(SetSacHeaderValueInFile(path, "kstnm", v), 1);
    SacHeader h{};
    ASSERT_EQ(ReadSacHeaderFile(path, h), 1);
    EXPECT_EQ(std::memcmp(h.kevnm, "EVENT N NINE 9X\0", 16), 0);
    EXPECT_EQ(std::memcmp(h.kstnm, "STATION\0", 8), 0);

    // A big-endian file is patched in its own order.
    const std::string big = CopyOf("test.sac.swap", "patch.swap");
    v.f = 0.5f;
    ASSERT_EQ(SetSacHeaderValueInFile(big, "delta", v), 1);
    ASSERT_TRUE(ReadSacFile(big, h));
    EXPECT_EQ(h.delta, 0.5f);
    EXPECT_EQ(h.npts, 100);
}

TEST_F(SacFileTest, SampleWindowsAreClampedAndSizedForThemselves) {
    // Each sample equals its index, so the values at the ends of a window tell directly which
    // samples were read.
    std::vector<float> samples(1000);
    for (int i = 0; i < 1000; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(i);
    const std::string path = Temp("window.sac");
    ASSERT_EQ(WriteSacSeries(path, 0.01f, 1000, 2.0f, 0.0f, samples.data(), 1.0f), 0);

    std::vector<float> w;
    int count = 0;
    float t0 = 0.0f, t1 = 0.0f;
    // Mode 1 ignores the times passed in, reads the whole file and returns its start and end: 2
    // and 2 + 999 * 0.01 = 11.99.
    EXPECT_EQ(ReadSacSampleWindow(path, 1, &t0, &t1, w, &count), 1000);
    EXPECT_EQ(t0, 2.0f);
    EXPECT_FLOAT_EQ(t1, 11.99f);
    EXPECT_EQ(w.size(), 1000u);

    t0 = 3.0f;
    t1 = 3.5f;
    // Mode 2 reads the requested times, both ends included: (3.0 - 2) / 0.01 = 100 to (3.5 - 2) /
    // 0.01 = 150, which makes 51 samples.
    EXPECT_EQ(ReadSacSampleWindow(path, 2, &t0, &t1, w, &count), 51);
    EXPECT_EQ(w.front(), 100.0f);
    EXPECT_EQ(w.back(), 150.0f);

    t0 = -5.0f; // before b, past e: clamped to the file
    t1 = 100.0f;
    EXPECT_EQ(ReadSacSampleWindow(path, 2, &t0, &t1, w, &count), 1000);
    EXPECT_EQ(t0, 2.0f);
    t0 = 9.0f;
    t1 = 8.0f;
    // An end before the start gives no samples, and the vector is emptied; the 1000 values of the
    // previous call must not remain in it.
    EXPECT_EQ(ReadSacSampleWindow(path, 2, &t0, &t1, w, &count), 0);
    EXPECT_TRUE(w.empty());

    // This variant takes a start and a length, not an end: 0.04 s spans 4 intervals and so 5
    // samples. Mode 1 scales by the window's own mean and peak, mode 2 by the statistics of the
    // whole file.
    EXPECT_EQ(ReadSacSampleWindowScaled(path, 2.0f, 0.04f, 1, &count, w), 5);
    EXPECT_FLOAT_EQ(w[0], -1.0f); // 0 1 2 3 4 demeaned, peak 2
    EXPECT_FLOAT_EQ(w[4], 1.0f);
    EXPECT_EQ(ReadSacSampleWindowScaled(path, 2.0f, 0.04f, 2, &count, w), 5);
    // depmin 0, depmax 999, depmen 499.5 of the whole file: scale 499.5.
    EXPECT_NEAR(w[0], -1.0f, 1e-4);
    EXPECT_NEAR(w[4], (4.0f - 499.5f) / 499.5f, 1e-4);

    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadSacSampleWindow(Temp("missing.sac"), 1, &t0, &t1, w, &count), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Temp("missing.sac") + "  FILE OPEN ERROR\n");
    EXPECT_EQ(count, 0);
}

// ---- Geometry ----

TEST(SacGeometryTest, DistanceAndAzimuths) {
    float gcarc, dist, az, baz;
    // The arguments are the station's latitude and longitude, then the event's. az is the
    // direction from the event to the station, here due west, and baz the way back, due east. A
    // quarter circle on a sphere of radius 6371 km is 10007.5 km.
    ComputeSacDistance(0.0f, 0.0f, 0.0f, 90.0f, &gcarc, &dist, &az, &baz);
    EXPECT_NEAR(gcarc, 90.0f, 1e-4);
    EXPECT_NEAR(dist, 10007.5f, 0.1);
    EXPECT_NEAR(az, 270.0f, 1e-3);
    EXPECT_NEAR(baz, 90.0f, 1e-3);
    // What mseed2sac stored for station 52.2 N 4.3 E and an event at 51 N 3 E.
    ComputeSacDistance(52.2f, 4.3f, 51.0f, 3.0f, &gcarc, &dist, &az, &baz);
    EXPECT_NEAR(gcarc, 1.4497032f, 2e-3);
    EXPECT_NEAR(dist, 161.1925f, 0.2);
    EXPECT_NEAR(az, 33.49958f, 0.05);
    EXPECT_NEAR(baz, 214.5158f, 0.05);
    // Coincident points and antipodes have no direction.
    ComputeSacDistance(10.0f, 20.0f, 10.0f, 20.0f, &gcarc, &dist, &az, &baz);
    EXPECT_NEAR(gcarc, 0.0f, 1e-2);
    EXPECT_EQ(az, 0.0f);
    EXPECT_EQ(baz, 0.0f);
    ComputeSacDistance(0.0f, 0.0f, 0.0f, 180.0f, &gcarc, &dist, &az, &baz);
    EXPECT_NEAR(gcarc, 180.0f, 1e-3);
    // From an antipode every direction leads to the station, so no particular angle is expected,
    // just a number.
    EXPECT_FALSE(std::isnan(az));
    EXPECT_FALSE(std::isnan(baz));
}

TEST(SacGeometryTest, GreatCirclePointsAlongTheEquator) {
    float midLat, midLon;
    std::vector<float> lats, lons;
    int count = 0;
    GreatCirclePoints(0.0f, 0.0f, 0.0f, 90.5f, &midLat, &midLon, lats, lons, &count);
    // An arc of 90.5 degrees gives 90 points in slots 0 to 89, and the end point goes into slot
    // 90. The end point is compared exactly below, the points in between with a tolerance.
    EXPECT_EQ(count, 91); // one point per whole degree of arc, then the end point
    ASSERT_EQ(lats.size(), 91u);
    EXPECT_NEAR(midLat, 0.0f, 1e-4);
    EXPECT_NEAR(midLon, 45.25f, 1e-4);
    EXPECT_NEAR(lons[0], 0.0f, 1e-4);
    EXPECT_EQ(lons[90], 90.5f);
    for (int i = 0; i < 91; ++i)
        EXPECT_NEAR(lats[static_cast<std::size_t>(i)], 0.0f, 1e-4);
    // The vectors still hold 91 points from the call before. The arc here is about 0.28 degrees,
    // so there is no whole degree to add a point for and slot 0 must be the end point.
    GreatCirclePoints(10.0f, 10.0f, 10.2f, 10.2f, &midLat, &midLon, lats, lons, &count);
    EXPECT_EQ(count, 1); // closer than one degree: just the end point
    EXPECT_EQ(lats[0], 10.2f);
}

TEST(SacGeometryTest, RotateAboutThePole) {
    float lat, lon;
    // The arguments are the pole, the point and the angle in degrees. A positive angle turns
    // eastward about the north pole, and longitudes are returned from 0 to 360, so -90 comes back
    // as 270.
    RotateAboutPole(90.0f, 0.0f, 0.0f, 0.0f, 90.0f, &lat, &lon);
    EXPECT_NEAR(lat, 0.0f, 1e-4);
    EXPECT_NEAR(lon, 90.0f, 1e-3);
    RotateAboutPole(90.0f, 0.0f, 0.0f, 0.0f, -90.0f, &lat, &lon);
    EXPECT_NEAR(lon, 270.0f, 1e-3);
    RotateAboutPole(0.0f, 0.0f, 0.0f, 90.0f, 90.0f, &lat, &lon); // about the x axis: the y axis turns north
    EXPECT_NEAR(lat, 90.0f, 1e-3);
}

TEST_F(SacFileTest, ReportsNameTheFileFieldAndOffset) {
    std::vector<unsigned char> bad = ReadBytes(DataPath("test.sac"));
    StoreLE32(bad.data() + 316, 5000);
    const std::string path = Temp("npts.sac");
    WriteBytes(path, bad);
    // The capture has to exist before the read that it is meant to record.
    kelmu_test::ReportCapture capture;
    std::vector<float> w;
    float t0 = 0, t1 = 0;
    int count = 0;
    ReadSacSampleWindow(path, 1, &t0, &t1, w, &count);
    // One fault must give one report, not a second one from a later stage of the same read.
    ASSERT_EQ(capture.Reports().size(), 1u);
    const ReadReport& r = capture.Reports()[0];
    EXPECT_EQ(r.file, path);
    EXPECT_EQ(r.offset, 316);
    EXPECT_EQ(r.field, "npts");
    EXPECT_EQ(r.text, path + ": npts 5000 exceeds the 100 samples of the file");
}

// b + (npts - 1) delta in single precision falls short of the last sample for most ordinary b
// values: the whole file must still give all npts samples, and the statistics include the last one.
TEST_F(SacFileTest, WholeFileWindowKeepsTheLastSample) {
    // At 43200 neighbouring floats are 1/256 apart, so the end 43200.99 is stored as 43200.98828.
    // Dividing 0.98828 by 0.01 gives 98.8, and cutting that to 98 would yield 99 samples in place
    // of 100.
    for (float b : {600.0f, 3600.0f, 7200.0f, 43200.0f, 12345.0f}) {
        std::vector<float> s(100);
        for (int i = 0; i < 100; ++i)
            s[i] = static_cast<float>(i % 7);
        s[99] = 50.0f; // the largest and the smallest sit on the last sample
        s[98] = -20.0f;
        const std::string path = Temp("window.sac");
        ASSERT_EQ(WriteSacSeries(path, 0.01f, 100, b, 0.0f, s.data(), 1.0f), 0);
        float t0 = 0, t1 = 0;
        int count = 0;
        std::vector<float> w;
        EXPECT_EQ(ReadSacSampleWindow(path, 1, &t0, &t1, w, &count), 100) << b;
        ASSERT_EQ(w.size(), 100u);
        EXPECT_EQ(w[99], 50.0f);
        EXPECT_EQ(ComputeSacHeaderValue(path, 2), 50.0f) << b; // depmax
        EXPECT_EQ(ComputeSacHeaderValue(path, 1), -20.0f) << b;
        SacFieldValue v;
        std::string name = "depmax";
        int status = 9;
        EXPECT_EQ(GetSacHeaderValue(path, name, v, &status), 0);
        EXPECT_EQ(v.f, 50.0f);
    }
}

// Samples that cannot be read give the failure status with the stored value, never zeros.
TEST_F(SacFileTest, StatisticsOfUnreadableSamplesAreNotMadeUp) {
    std::vector<float> s = {3, 9, -4, 1};
    // The stored statistics are the true ones of the four samples, the mean being 9 / 4 = 2.25.
    // None of them is 0, so a returned 0 could not be mistaken for the stored value.
    SacHeader h = InitSacHeader(0.5f, 4, 0.0f);
    h.depmin = -4;
    h.depmax = 9;
    h.depmen = 2.25f;
    const std::string shortFile = Temp("short.sac");
    ASSERT_EQ(WriteSacFile(shortFile, h, s.data(), 1.0f), 0);
    fs::resize_file(shortFile, 632 + 8); // two of four samples
    SacHeader zero = h;
    // In this second file the samples are complete, but a delta of 0 leaves no usable time axis,
    // so the statistics fail for another reason than in the cut file.
    zero.delta = 0.0f;
    const std::string noDelta = Temp("nodelta.sac");
    ASSERT_EQ(WriteSacFile(noDelta, zero, s.data(), 1.0f), 0);
    for (const std::string& path : {shortFile, noDelta}) {
        for (const char* field : {"depmin", "depmax", "depmen"}) {
            SacFieldValue v;
            std::string name = field;
            int status = 0;
            EXPECT_EQ(GetSacHeaderValue(path, name, v, &status), -1) << path << " " << field;
            EXPECT_EQ(status, -1);
            EXPECT_NE(v.f, 0.0f) << path << " " << field; // the stored value, not a made-up zero
        }
        // ComputeSacHeaderValue has no status to return, so the caller gets the stored depmax of 9
        // and cannot tell that the samples were not read.
        EXPECT_EQ(ComputeSacHeaderValue(path, 2), 9.0f) << path;
    }
}
