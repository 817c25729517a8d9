/*
 * Converts fields between byte orders and number formats: in-place reversal, big-endian stream
 * reads, packed BCD, and IBM single precision to IEEE. The public stream readers are thin
 * overloads over two templates, which collect raw bytes, assemble an unsigned word by shifts and
 * copy its bits into the caller's type, so the result does not depend on the host's byte order.
 * The IBM conversions share one integer routine that works on bits alone. No state is kept between
 * calls.
 */
#include "core/byte_order.h"

#include <algorithm>
#include <istream>
#include <utility>

namespace {

// Swaps from both ends towards the middle; with 3 bytes the loop runs once and the middle byte
// stays in place.
void Reverse(void* field, int bytes) {
    auto* b = static_cast<unsigned char*>(field);
    for (int k = 0; k < bytes / 2; ++k)
        std::swap(b[k], b[bytes - 1 - k]);
}

bool ReadBytes(std::FILE* stream, unsigned char* bytes, std::size_t count) {
    return stream && std::fread(bytes, 1, count, stream) == count;
}

// A short read also sets the stream's eof and fail bits, so later reads on it fail too until the
// caller clears them.
bool ReadBytes(std::istream& stream, unsigned char* bytes, std::size_t count) {
    stream.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
    return stream.gcount() == static_cast<std::streamsize>(count);
}

// A null out is refused before the stream is touched, but a short read has already consumed the
// bytes it got. The memcpy keeps the bit pattern for signed targets: bytes FF FE give -2.
template <class Stream, class T> int Read16(Stream& stream, T* out) {
    unsigned char b[2];
    if (!out || !ReadBytes(stream, b, 2))
        return 0;
    const std::uint16_t v = LoadBE16(b);
    std::memcpy(out, &v, 2);
    return 1;
}

// For a float target the word is taken as IEEE bits: 3F 80 00 00 gives 1.0. IBM floats need
// IbmWordToFloat instead.
template <class Stream, class T> int Read32(Stream& stream, T* out) {
    unsigned char b[4];
    if (!out || !ReadBytes(stream, b, 4))
        return 0;
    const std::uint32_t v = LoadBE32(b);
    std::memcpy(out, &v, 4);
    return 1;
}

} // namespace

void SwapBytes16(void* field) {
    Reverse(field, 2);
}
void SwapBytes24(void* field) {
    Reverse(field, 3);
}
void SwapBytes32(void* field) {
    Reverse(field, 4);
}
void SwapBytes64(void* field) {
    Reverse(field, 8);
}

int ReadBigEndian16(std::FILE* stream, std::uint16_t* out) {
    return Read16(stream, out);
}
int ReadBigEndian16(std::FILE* stream, std::int16_t* out) {
    return Read16(stream, out);
}
int ReadBigEndian32(std::FILE* stream, std::uint32_t* out) {
    return Read32(stream, out);
}
int ReadBigEndian32(std::FILE* stream, std::int32_t* out) {
    return Read32(stream, out);
}
int ReadBigEndian32(std::FILE* stream, float* out) {
    return Read32(stream, out);
}
int ReadBigEndian16(std::istream& stream, std::uint16_t* out) {
    return Read16(stream, out);
}
int ReadBigEndian16(std::istream& stream, std::int16_t* out) {
    return Read16(stream, out);
}
int ReadBigEndian32(std::istream& stream, std::uint32_t* out) {
    return Read32(stream, out);
}
int ReadBigEndian32(std::istream& stream, std::int32_t* out) {
    return Read32(stream, out);
}
int ReadBigEndian32(std::istream& stream, float* out) {
    return Read32(stream, out);
}

// 0x1234 gives 4 + 30 + 200 + 1000 = 1234. Nibbles above 9 are not rejected: 0x000A gives 10.
int BcdToInt16(std::uint16_t bcd) {
    int value = 0;
    int scale = 1;
    for (int k = 0; k < 4; ++k) {
        value += ((bcd >> (4 * k)) & 0xF) * scale;
        scale *= 10;
    }
    return value;
}

int BcdToInt8(std::uint8_t bcd) {
    return (bcd & 0xF) + 10 * (bcd >> 4);
}

std::uint16_t Int16ToBcd(int value) {
    // The clamp keeps the number within four nibbles and keeps value % 10 from going negative.
    value = std::clamp(value, 0, 9999);
    std::uint16_t bcd = 0;
    for (int k = 0; k < 4; ++k) {
        bcd = static_cast<std::uint16_t>(bcd | ((value % 10) << (4 * k)));
        value /= 10;
    }
    return bcd;
}

std::uint32_t IbmBitsToIeeeBits(std::uint32_t ibm) {
    const std::uint32_t sign = ibm >> 31;
    const int exponent = static_cast<int>((ibm >> 24) & 0x7F);
    std::uint32_t f = (ibm & 0x00FFFFFFu) << 8;
    // A zero fraction gives a signed zero whatever the exponent; the normalising loop below would
    // never end on it.
    if (f == 0)
        return sign << 31;
    // Base-16 exponent with bias 64 to base-2 with bias 127, for a fraction normalised to 1.x.
    int e = 4 * exponent - 130;
    // Moves the leading 1 to bit 31. For 0x41100000 e starts at 130, three shifts bring it to 127,
    // and the result is 0x3F800000, which is 1.0.
    while ((f & 0x80000000u) == 0) {
        --e;
        f <<= 1;
    }
    if (e > 0) {
        if (e < 255) {
            f <<= 1; // the hidden leading 1
        } else {
            e = 255;
            f = 0;
        }
    } else {
        // Denormals keep their leading 1 explicit, so f is shifted right instead of dropping it.
        // The cut-off also keeps the shift count below the 32-bit width.
        f = (e < -24) ? 0 : (f >> -e);
        e = 0;
    }
    return (f >> 9) | (static_cast<std::uint32_t>(e) << 23) | (sign << 31);
}

float IbmWordToFloat(std::uint32_t ibm) {
    const std::uint32_t bits = IbmBitsToIeeeBits(ibm);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Reads the field as big-endian but writes it back in native order, so a second call on the same
// field would convert it again and spoil it.
void IbmToIeee(void* field) {
    if (!field)
        return;
    const std::uint32_t bits = IbmBitsToIeeeBits(LoadBE32(field));
    std::memcpy(field, &bits, 4);
}
