#pragma once
// The sample decoders of SEED data records: Steim-1 (encoding 10), Steim-2 (11), 16- and 32-bit
// integers (1, 3) and IEEE floats (4, 5). Each decodes the data section of one record, held in memory,
// into float samples; nothing is allocated.

#include <cstddef>
#include <cstdint>

// SEED data encodings the readers decode.
enum SeedEncoding : int {
    kSeedAscii = 0,
    kSeedInt16 = 1,
    kSeedInt32 = 3,
    kSeedFloat32 = 4,
    kSeedFloat64 = 5,
    kSeedSteim1 = 10,
    kSeedSteim2 = 11,
};

// What a Steim decoder found in a record's frames.
struct SteimOutcome {
    std::int64_t differences = 0;   // differences the frames hold (may exceed the count asked for)
    bool complete = false;          // at least count differences were found
    bool lastSampleMatches = false; // sample count - 1 equals the reverse integration constant
    std::int32_t lastSample = 0;    // the decoded last sample (when complete)
    std::int32_t reverseConstant = 0;
};

// Steim-1 and Steim-2: the (bytes / 64) frames of data (bigEndian: every word stored most significant
// byte first, else least significant first; 8-bit differences in the order of the file's bytes).
// Samples are integrated in 32-bit integers from the forward constant X0 and stored as floats; at most
// count are written to out. The outcome says whether the frames held count differences and whether the
// last one matches the reverse constant; out holds only the differences found.
SteimOutcome DecodeSteim1(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                          std::int64_t count);
SteimOutcome DecodeSteim2(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                          std::int64_t count);

// count plain values of data into out: false, nothing written, when data holds fewer than count.
bool DecodeInt16(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                 std::int64_t count);
bool DecodeInt32(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                 std::int64_t count);
bool DecodeFloat32(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                   std::int64_t count);
bool DecodeFloat64(const unsigned char* data, std::size_t bytes, bool bigEndian, float* out,
                   std::int64_t count);

// True for the encodings above that carry numbers (0, ASCII text, is none of them).
bool IsDecodedSeedEncoding(int encoding);
