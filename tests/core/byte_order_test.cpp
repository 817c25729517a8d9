/*
 * Checks byte swapping, big-endian reads, packed decimal and the conversion of IBM floats to IEEE
 * floats. Results are mostly compared as bytes or bit patterns, since a swapped or converted float
 * may be a denormal, an infinity or a negative zero that a comparison by value would blur. The two
 * stream tests read the same 13 bytes, once from a C file and once from a C++ stream, and expect
 * the same results from both.
 */
#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// Copies the bytes with memcpy, because reading a float through an integer pointer breaks the
// aliasing rules.
std::uint32_t BitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(SwapBytes, ReversesEachFieldWidth) {
    unsigned char b2[2] = {0x01, 0x02};
    SwapBytes16(b2);
    EXPECT_EQ(b2[0], 0x02);
    EXPECT_EQ(b2[1], 0x01);

    unsigned char b3[3] = {0x01, 0x02, 0x03};
    SwapBytes24(b3);
    EXPECT_EQ(std::memcmp(b3, "\x03\x02\x01", 3), 0);

    unsigned char b4[4] = {0x01, 0x02, 0x03, 0x04};
    SwapBytes32(b4);
    EXPECT_EQ(std::memcmp(b4, "\x04\x03\x02\x01", 4), 0);
    SwapBytes32(b4);
    EXPECT_EQ(std::memcmp(b4, "\x01\x02\x03\x04", 4), 0) << "twice restores the field";

    unsigned char b8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes64(b8);
    EXPECT_EQ(std::memcmp(b8, "\x08\x07\x06\x05\x04\x03\x02\x01", 8), 0);
}

TEST(SwapBytes, TypedFields) {
    std::int16_t s = 0x1234;
    SwapBytes16(&s);
    EXPECT_EQ(s, 0x3412);
    float f = 1.0f; // 0x3F800000
    SwapBytes32(&f);
    EXPECT_EQ(BitsOf(f), 0x0000803Fu);
    double d = 1.0; // 0x3FF0000000000000
    SwapBytes64(&d);
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    // The bytes 3F F0 followed by six zeros turn round, leaving F0 3F as the two lowest bytes of
    // the number.
    EXPECT_EQ(u, 0xF03Fu);
}

class ReadBigEndian : public testing::Test {
protected:
    void SetUp() override {
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
        std::fwrite(kBytes, 1, sizeof kBytes, file_);
        // C requires a reposition between writing and reading the same stream; this one also goes
        // back to the first byte.
        std::rewind(file_);
    }
    void TearDown() override {
        // TearDown runs even when the ASSERT in SetUp fails, and file_ is then null.
        if (file_)
            std::fclose(file_);
    }
    // 0x1234, -2, 100.0f, 0x01020304, then one byte short of a 16-bit field.
    static constexpr unsigned char kBytes[] = {0x12, 0x34, 0xFF, 0xFE, 0x42, 0xC8, 0x00,
                                               0x00, 0x01, 0x02, 0x03, 0x04, 0x7F};
    std::FILE* file_ = nullptr;
};

// The four good reads use 2 + 2 + 4 + 4 = 12 of the 13 bytes, so the fifth finds a single byte.
// The preset values 0xABCD and 77 show that a failed read does not touch its output.
TEST_F(ReadBigEndian, FileStream) {
    std::uint16_t u16 = 0;
    std::int16_t s16 = 0;
    float f = 0;
    std::int32_t s32 = 0;
    ASSERT_EQ(ReadBigEndian16(file_, &u16), 1);
    EXPECT_EQ(u16, 0x1234);
    ASSERT_EQ(ReadBigEndian16(file_, &s16), 1);
    EXPECT_EQ(s16, -2);
    ASSERT_EQ(ReadBigEndian32(file_, &f), 1);
    EXPECT_EQ(f, 100.0f);
    ASSERT_EQ(ReadBigEndian32(file_, &s32), 1);
    EXPECT_EQ(s32, 0x01020304);
    u16 = 0xABCD;
    EXPECT_EQ(ReadBigEndian16(file_, &u16), 0) << "one byte left";
    EXPECT_EQ(u16, 0xABCD) << "output left alone";
    std::uint32_t u32 = 77;
    EXPECT_EQ(ReadBigEndian32(file_, &u32), 0) << "at the end";
    EXPECT_EQ(u32, 77u);
}

TEST_F(ReadBigEndian, StdStream) {
    // The length is passed because the data holds zero bytes; as a C string it would end after six
    // bytes.
    std::istringstream in(std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes));
    std::uint16_t u16 = 0;
    std::int16_t s16 = 0;
    float f = 0;
    std::uint32_t u32 = 0;
    ASSERT_EQ(ReadBigEndian16(in, &u16), 1);
    EXPECT_EQ(u16, 0x1234);
    ASSERT_EQ(ReadBigEndian16(in, &s16), 1);
    EXPECT_EQ(s16, -2);
    ASSERT_EQ(ReadBigEndian32(in, &f), 1);
    EXPECT_EQ(f, 100.0f);
    ASSERT_EQ(ReadBigEndian32(in, &u32), 1);
    EXPECT_EQ(u32, 0x01020304u);
    std::int16_t last = 5;
    EXPECT_EQ(ReadBigEndian16(in, &last), 0);
    EXPECT_EQ(last, 5);
}

// Each group of four bits is one decimal digit, so 0x1234 reads as 1234. Values outside 0 to 9999
// do not fit four digits and go to the nearest end.
TEST(Bcd, KnownWords) {
    EXPECT_EQ(BcdToInt16(0x1234), 1234);
    EXPECT_EQ(BcdToInt16(0x9999), 9999);
    EXPECT_EQ(BcdToInt16(0x0000), 0);
    EXPECT_EQ(BcdToInt16(0x0105), 105);
    EXPECT_EQ(BcdToInt8(0x59), 59);
    EXPECT_EQ(BcdToInt8(0x07), 7);
    EXPECT_EQ(Int16ToBcd(1234), 0x1234);
    EXPECT_EQ(Int16ToBcd(9999), 0x9999);
    EXPECT_EQ(Int16ToBcd(7), 0x0007);
    EXPECT_EQ(Int16ToBcd(0), 0x0000);
    EXPECT_EQ(Int16ToBcd(12345), 0x9999) << "clamped";
    EXPECT_EQ(Int16ToBcd(-3), 0x0000) << "clamped";
    for (int v = 0; v <= 9999; ++v)
        ASSERT_EQ(BcdToInt16(Int16ToBcd(v)), v);
}

struct IbmCase {
    std::uint32_t ibm;
    std::uint32_t ieee;
    const char* what;
};

// An IBM word has a sign bit, a 7-bit power of 16 offset by 64, and a 24-bit fraction. For
// 0xC276A000 the exponent is 0x42 - 64 = 2 and the fraction is 0x76A000 / 2^24, about 0.46338;
// times 256 that gives 118.625, negative because of the sign bit.
TEST(IbmToIeee, KnownBitPatterns) {
    const IbmCase cases[] = {
        {0x41100000u, 0x3F800000u, "1.0"},
        {0xC1100000u, 0xBF800000u, "-1.0"},
        {0x00000000u, 0x00000000u, "0.0"},
        {0x80000000u, 0x80000000u, "-0.0 keeps its sign"},
        {0x42640000u, 0x42C80000u, "100.0"},
        {0xC276A000u, 0xC2ED4000u, "-118.625"},
        {0x40800000u, 0x3F000000u, "0.5"},
        {0x41010000u, 0x3D800000u, "0.0625 from an unnormalised fraction"},
        {0x41FFFFFFu, 0x417FFFFFu, "16 - 2^-20"},
        {0x60FFFFFFu, 0x7F7FFFFFu, "the largest float"},
        {0x61100000u, 0x7F800000u, "2^128: infinity"},
        {0x7FFFFFFFu, 0x7F800000u, "infinity"},
        {0xFFFFFFFFu, 0xFF800000u, "-infinity"},
        {0x20400000u, 0x00080000u, "2^-130: a denormal"},
        {0x00100000u, 0x00000000u, "16^-65: zero"},
        {0x80100000u, 0x80000000u, "-16^-65: negative zero"},
    };
    for (const IbmCase& c : cases) {
        EXPECT_EQ(IbmBitsToIeeeBits(c.ibm), c.ieee) << c.what;
        unsigned char field[4];
        // The in-place form starts from the big-endian bytes of the word and leaves a float in the
        // host's own order, hence the plain memcpy afterwards.
        StoreBE32(field, c.ibm);
        IbmToIeee(field);
        float f;
        std::memcpy(&f, field, 4);
        EXPECT_EQ(BitsOf(f), c.ieee) << c.what;
    }
    EXPECT_EQ(IbmWordToFloat(0xC276A000u), -118.625f);
    EXPECT_EQ(IbmWordToFloat(0x42640000u), 100.0f);
    EXPECT_TRUE(std::isinf(IbmWordToFloat(0xFFFFFFFFu)));
}

TEST(FieldHelpers, LoadAndStoreBothOrders) {
    const unsigned char b[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(LoadBE16(b), 0x0102);
    EXPECT_EQ(LoadLE16(b), 0x0201);
    EXPECT_EQ(LoadBE32(b), 0x01020304u);
    EXPECT_EQ(LoadLE32(b), 0x04030201u);
    EXPECT_EQ(LoadBE64(b), 0x0102030405060708ull);
    EXPECT_EQ(LoadLE64(b), 0x0807060504030201ull);
    unsigned char out[8] = {};
    StoreBEFloat(out, -118.625f);
    EXPECT_EQ(LoadBE32(out), 0xC2ED4000u);
    EXPECT_EQ(LoadBEFloat(out), -118.625f);
    StoreLEDouble(out, 0.1);
    // 0.1 has no exact binary form, but storing and loading must keep all its bits, so exact
    // equality is right.
    EXPECT_EQ(LoadLEDouble(out), 0.1);
    StoreBEDouble(out, -2.5);
    EXPECT_EQ(LoadBEDouble(out), -2.5);
    // -2.5 is 0xC004000000000000, so its top byte comes first.
    EXPECT_EQ(out[0], 0xC0);
    StoreLE16(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xEF);
    StoreBE16(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xBE);
    StoreLE32(out, 0x11223344u);
    EXPECT_EQ(LoadLE32(out), 0x11223344u);
    StoreLEFloat(out, 3.0f);
    EXPECT_EQ(LoadLEFloat(out), 3.0f);
    StoreBE64(out, 0x1122334455667788ull);
    EXPECT_EQ(out[7], 0x88);
    StoreLE64(out, 0x1122334455667788ull);
    EXPECT_EQ(out[7], 0x11);
}

} // namespace
