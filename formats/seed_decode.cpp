/*
 * Turns the data section of one SEED record into float samples. The two Steim entry points share
 * DecodeSteim, which walks the frames and hands each coded word to Steim1Word or Steim2Word; these
 * split the word into differences and feed them, in time order, to an Integrator that sums them
 * and writes the samples. The plain integer and float formats go through DecodePlain, which checks
 * the size once and then converts value by value. The caller owns the output buffer, which must
 * have room for count floats.
 */
#include "formats/seed_decode.h"

#include "core/byte_order.h"

#include <bit>
#include <cstring>

// A Steim frame is 64 bytes, sixteen 32-bit words. Word 0 holds sixteen 2-bit codes, word 0's in the
// two most significant bits. Words 1 and 2 of a record's first frame are the forward (X0) and reverse
// integration constants.
//
// Steim-1 codes: 0 none, 1 four 8-bit, 2 two 16-bit, 3 one 32-bit difference.
// Steim-2 codes: 0 none, 1 four 8-bit; 2 with dnib (top two bits) 1: one 30-bit, 2: two 15-bit,
// 3: three 10-bit; 3 with dnib 0: five 6-bit, 1: six 5-bit, 2: seven 4-bit differences.

namespace {

constexpr std::size_t kFrameBytes = 64;

std::uint32_t Word(const unsigned char* p, bool bigEndian) {
    return bigEndian ? LoadBE32(p) : LoadLE32(p);
}

// Masks value to its low bits, then flips the sign bit and subtracts its weight, so that bits
// above the field do no harm. With 6 bits, m is 32: 63 becomes 31 - 32 = -1, and 5 becomes 37 - 32
// = 5.
std::int32_t SignExtend(std::uint32_t value, int bits) {
    const std::uint32_t m = std::uint32_t{1} << (bits - 1);
    value &= (m << 1) - 1;
    return static_cast<std::int32_t>((value ^ m) - m);
}

// Integrates differences into out: the first difference of the record gives X0 itself.
class Integrator {
public:
    Integrator(float* out, std::int64_t count, std::int32_t x0) : out_(out), count_(count), x0_(x0) {}
    void Add(std::int32_t d) {
        // The first difference leads from the record before to this one, so its value is dropped
        // and X0 stands in its place. Later sums are made unsigned, because a signed overflow
        // would be undefined while this wraps.
        if (n_ == 0)
            value_ = x0_;
        else
            value_ =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(value_) + static_cast<std::uint32_t>(d));
        // Frames may hold more differences than samples asked for. The surplus is still counted in
        // n_ but not stored, so out is not written past count_.
        if (n_ < count_) {
            out_[n_] = static_cast<float>(value_);
            if (n_ == count_ - 1)
                last_ = value_;
        }
        ++n_;
    }
    SteimOutcome Outcome(std::int32_t reverse) const {
        SteimOutcome o;
        o.differences = n_;
        o.complete = n_ >= count_;
        o.reverseConstant = reverse;
        o.lastSample = last_;
        // With no samples asked for there is nothing to compare, and the match counts as good.
        // Otherwise last_ has to equal the reverse constant, and a short record fails through
        // complete.
        o.lastSampleMatches = o.complete && (count_ == 0 || last_ == reverse);
        return o;
    }

private:
    float* out_;
    std::int64_t count_;
    std::int32_t x0_;
    std::int32_t value_ = 0;
    // Stays 0 until sample count_ - 1 is reached, so it means something only in a complete
    // outcome.
    std::int32_t last_ = 0;
    std::int64_t n_ = 0;
};

template <class DataWord>
SteimOutcome DecodeSteim(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                         std::int64_t count, DataWord dataWord) {
    // A partial frame at the end is ignored: 200 bytes give 3 frames, and the last 8 bytes are not
    // read.
    const std::size_t frames = bytes / kFrameBytes;
    // Without a whole frame the integration constants cannot be read. Nothing is written then, and
    // the outcome is complete only when no samples were wanted.
    if (frames == 0 || count < 0) {
        SteimOutcome none;
        none.complete = count == 0;
        none.lastSampleMatches = none.complete;
        return none;
    }
    const std::int32_t x0 = static_cast<std::int32_t>(Word(data + 4, bigEndian));
    const std::int32_t xn = static_cast<std::int32_t>(Word(data + 8, bigEndian));
    Integrator sum(out, count, x0);
    for (std::size_t f = 0; f < frames; ++f) {
        const unsigned char* frame = data + f * kFrameBytes;
        const std::uint32_t nibbles = Word(frame, bigEndian);
        // The first frame starts at word 3, since words 1 and 2 are the constants; the others
        // start at word 1.
        for (int i = f == 0 ? 3 : 1; i < 16; ++i) {
            // The code of word i lies 2 x i bits below the top: word 3 is shifted by 24, word 15
            // by 0.
            const unsigned code = (nibbles >> (30 - 2 * i)) & 3u;
            if (code != 0)
                dataWord(frame + 4 * i, code, bigEndian, sum);
        }
    }
    return sum.Outcome(xn);
}

// The bytes are taken one by one in file order, which is why no byte order is passed.
void FourBytes(const unsigned char* p, Integrator& sum) {
    for (int k = 0; k < 4; ++k)
        sum.Add(static_cast<std::int8_t>(p[k]));
}

void Steim1Word(const unsigned char* p, unsigned code, bool bigEndian, Integrator& sum) {
    switch (code) {
    case 1:
        FourBytes(p, sum);
        break;
    case 2:
        for (int k = 0; k < 2; ++k)
            sum.Add(static_cast<std::int16_t>(bigEndian ? LoadBE16(p + 2 * k) : LoadLE16(p + 2 * k)));
        break;
    // Code 3, the one value left: DecodeSteim passes two-bit codes and leaves out 0.
    default:
        sum.Add(static_cast<std::int32_t>(Word(p, bigEndian)));
        break;
    }
}

// The earliest difference sits in the highest bits, so the fields are taken from the top down.
// Three of 10 bits are shifted by 20, 10 and 0; the two dnib bits above them are cut off by
// SignExtend.
void Unpack(std::uint32_t w, int n, int bits, Integrator& sum) {
    for (int k = n - 1; k >= 0; --k)
        sum.Add(SignExtend(w >> (k * bits), bits));
}

void Steim2Word(const unsigned char* p, unsigned code, bool bigEndian, Integrator& sum) {
    if (code == 1) {
        FourBytes(p, sum);
        return;
    }
    const std::uint32_t w = Word(p, bigEndian);
    // A dnib that has no layout for its code adds no difference, so the count in the outcome stays
    // lower.
    const unsigned dnib = w >> 30;
    if (code == 2) {
        if (dnib == 1)
            Unpack(w, 1, 30, sum);
        else if (dnib == 2)
            Unpack(w, 2, 15, sum);
        else if (dnib == 3)
            Unpack(w, 3, 10, sum);
        return;
    }
    if (dnib == 0)
        Unpack(w, 5, 6, sum);
    else if (dnib == 1)
        Unpack(w, 6, 5, sum);
    else if (dnib == 2)
        Unpack(w, 7, 4, sum);
}

template <class Value>
bool DecodePlain(const unsigned char* data, std::size_t bytes, float* out, std::int64_t count,
                 std::size_t size, Value value) {
    // Dividing bytes avoids the overflow that count x size could have. 4003 bytes of 4-byte values
    // allow a count of 1000; the odd 3 bytes are ignored.
    if (count < 0 || static_cast<std::uint64_t>(count) > bytes / size)
        return false;
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = value(data + i * size);
    return true;
}

} // namespace

SteimOutcome DecodeSteim1(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                          std::int64_t count) {
    return DecodeSteim(data, bytes, bigEndian, out, count, &Steim1Word);
}

SteimOutcome DecodeSteim2(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                          std::int64_t count) {
    return DecodeSteim(data, bytes, bigEndian, out, count, &Steim2Word);
}

bool DecodeInt16(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                 std::int64_t count) {
    return DecodePlain(data, bytes, out, count, 2, [bigEndian](const unsigned char* p) {
        return static_cast<float>(static_cast<std::int16_t>(bigEndian ? LoadBE16(p) : LoadLE16(p)));
    });
}

// A float holds whole numbers exactly up to 2^24, so larger samples are rounded: 16777217 becomes
// 16777216.
bool DecodeInt32(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                 std::int64_t count) {
    return DecodePlain(data, bytes, out, count, 4, [bigEndian](const unsigned char* p) {
        return static_cast<float>(static_cast<std::int32_t>(Word(p, bigEndian)));
    });
}

bool DecodeFloat32(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                   std::int64_t count) {
    // The bits are put in host order as an integer first and only then taken as a float, so no
    // numeric conversion happens.
    return DecodePlain(data, bytes, out, count, 4, [bigEndian](const unsigned char* p) {
        return std::bit_cast<float>(Word(p, bigEndian));
    });
}

bool DecodeFloat64(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                   std::int64_t count) {
    return DecodePlain(data, bytes, out, count, 8, [bigEndian](const unsigned char* p) {
        return static_cast<float>(std::bit_cast<double>(bigEndian ? LoadBE64(p) : LoadLE64(p)));
    });
}

bool IsDecodedSeedEncoding(int encoding) {
    switch (encoding) {
    case kSeedInt16:
    case kSeedInt32:
    case kSeedFloat32:
    case kSeedFloat64:
    case kSeedSteim1:
    case kSeedSteim2:
        return true;
    default:
        return false;
    }
}
