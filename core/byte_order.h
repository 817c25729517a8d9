#pragma once
// Byte reversal of 2-, 3-, 4- and 8-byte fields, big-endian reads from a stream, packed BCD and
// IBM System/360 single precision. Also loads and stores of fixed-width fields at explicit byte order,
// for reading file structures field by field.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>

// In place: byte k of an n-byte field exchanges with byte n - 1 - k.
void SwapBytes16(void* field);
void SwapBytes24(void* field);
void SwapBytes32(void* field);
void SwapBytes64(void* field);

// Reads a big-endian field; 1, or 0 (out untouched) when the bytes could not all be read.
int ReadBigEndian16(std::FILE* stream, std::uint16_t* out);
int ReadBigEndian16(std::FILE* stream, std::int16_t* out);
int ReadBigEndian32(std::FILE* stream, std::uint32_t* out);
int ReadBigEndian32(std::FILE* stream, std::int32_t* out);
int ReadBigEndian32(std::FILE* stream, float* out);
int ReadBigEndian16(std::istream& stream, std::uint16_t* out);
int ReadBigEndian16(std::istream& stream, std::int16_t* out);
int ReadBigEndian32(std::istream& stream, std::uint32_t* out);
int ReadBigEndian32(std::istream& stream, std::int32_t* out);
int ReadBigEndian32(std::istream& stream, float* out);

// Packed BCD, units in the lowest nibble.
int BcdToInt16(std::uint16_t bcd); // sum of nibble k x 10^k, k = 0 .. 3
int BcdToInt8(std::uint8_t bcd);   // low nibble + 10 x high nibble
// The BCD word of the four decimal digits of value (values outside 0 .. 9999 are clamped into it).
std::uint16_t Int16ToBcd(int value);

// The 4-byte field holds a big-endian IBM float; it is replaced by the native IEEE float of that value
// (truncated; too large: infinity with its sign; too small: zero or a denormal).
void IbmToIeee(void* field);
// The IEEE single-precision bits of the IBM word (as a number, bit 31 the sign).
std::uint32_t IbmBitsToIeeeBits(std::uint32_t ibm);
float IbmWordToFloat(std::uint32_t ibm);

// Field loads and stores at an explicit byte order (p need not be aligned).
inline std::uint16_t LoadBE16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}
inline std::uint16_t LoadLE16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>((b[1] << 8) | b[0]);
}
inline std::uint32_t LoadBE32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}
inline std::uint32_t LoadLE32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) | b[0];
}
inline std::uint64_t LoadBE64(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (std::uint64_t{LoadBE32(b)} << 32) | LoadBE32(b + 4);
}
inline std::uint64_t LoadLE64(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (std::uint64_t{LoadLE32(b + 4)} << 32) | LoadLE32(b);
}
// Floating-point fields are the bit patterns of the integer of their width.
inline float LoadBEFloat(const void* p) {
    return std::bit_cast<float>(LoadBE32(p));
}
inline float LoadLEFloat(const void* p) {
    return std::bit_cast<float>(LoadLE32(p));
}
inline double LoadBEDouble(const void* p) {
    return std::bit_cast<double>(LoadBE64(p));
}
inline double LoadLEDouble(const void* p) {
    return std::bit_cast<double>(LoadLE64(p));
}

inline void StoreBE16(void* p, std::uint16_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v >> 8);
    b[1] = static_cast<unsigned char>(v);
}
inline void StoreLE16(void* p, std::uint16_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}
inline void StoreBE32(void* p, std::uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int k = 0; k < 4; ++k)
        b[k] = static_cast<unsigned char>(v >> (24 - 8 * k));
}
inline void StoreLE32(void* p, std::uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int k = 0; k < 4; ++k)
        b[k] = static_cast<unsigned char>(v >> (8 * k));
}
inline void StoreBE64(void* p, std::uint64_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int k = 0; k < 8; ++k)
        b[k] = static_cast<unsigned char>(v >> (56 - 8 * k));
}
inline void StoreLE64(void* p, std::uint64_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int k = 0; k < 8; ++k)
        b[k] = static_cast<unsigned char>(v >> (8 * k));
}
inline void StoreBEFloat(void* p, float f) {
    StoreBE32(p, std::bit_cast<std::uint32_t>(f));
}
inline void StoreLEFloat(void* p, float f) {
    StoreLE32(p, std::bit_cast<std::uint32_t>(f));
}
inline void StoreBEDouble(void* p, double d) {
    StoreBE64(p, std::bit_cast<std::uint64_t>(d));
}
inline void StoreLEDouble(void* p, double d) {
    StoreLE64(p, std::bit_cast<std::uint64_t>(d));
}
