/*
 * Builds sonic log files in memory, byte by byte, with sample values that tell their own position.
 * Each builder sizes a zeroed buffer from the layout and then stores fields at computed offsets,
 * so whatever is not set stays 0.
 */
#include "support/sonic_fixtures.h"

#include "core/byte_order.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace kelmu_test {

namespace {

// Copies without a terminator and does not grow b, which must already reach past the text.
void Put(std::vector<unsigned char>& b, std::size_t at, const std::string& text) {
    std::memcpy(&b[at], text.data(), text.size());
}

} // namespace

std::vector<unsigned char> OrgLog(int mode, int samples, int levels) {
    const int pairs = mode == 3 ? 4 : 2;
    // A level is 512 bytes of header and 2 bytes a sample for each pair: mode 3 with 100 samples
    // gives 512 + 800 = 1312, and two such levels after the file header make 3136 bytes.
    const std::size_t levelBytes = 512 + 2 * static_cast<std::size_t>(pairs) * samples;
    std::vector<unsigned char> b(512 + levelBytes * levels, 0);
    char text[80];
    std::snprintf(text, sizeof text, "SONIC LOG     21/03/04102030H07%d%4d5us 15%2dcmDOWN%6.1f%6.1f", mode,
                  samples, 50, 100.0, 110.0);
    Put(b, 0, text);
    // The labels stand 32 bytes apart from offset 512, which is the header of the first level; the
    // headers of later levels stay zero.
    for (int i = 0; i < pairs; ++i)
        Put(b, 512 + 32 * static_cast<std::size_t>(i), "T1-->R" + std::to_string(i + 1));
    for (int L = 0; L < levels; ++L)
        for (int i = 0; i < pairs; ++i)
            for (int j = 0; j < samples; ++j)
                StoreLE16(&b[512 + L * levelBytes + 512 + 2 * (static_cast<std::size_t>(samples) * i + j)],
                          static_cast<std::uint16_t>(1000 * L + 100 * i + j));
    return b;
}

std::vector<unsigned char> HedHeader(int samples, int stepCm, int startCm, int endCm) {
    // The fields are packed without padding: 8 + 1 + 2 + 2 + 2 + 4 + 4 = 23 bytes.
    std::vector<unsigned char> b(23, 0);
    Put(b, 0, "parus-4 ");
    b[8] = 'A';
    StoreLE16(&b[9], static_cast<std::uint16_t>(samples));
    StoreLE16(&b[11], static_cast<std::uint16_t>(stepCm));
    StoreLE16(&b[13], 4);
    StoreLE32(&b[15], static_cast<std::uint32_t>(startCm));
    StoreLE32(&b[19], static_cast<std::uint32_t>(endCm));
    return b;
}

std::vector<unsigned char> Wfm(int samples, int levels, int startCm, int stepCm) {
    // A pair is its 2-byte channel number and its samples, and a level puts 12 bytes before its
    // six pairs: 100 samples give 202 and 1224 bytes. Only the first 4 of those 12 are set, to the
    // depth.
    const std::size_t pairBytes = 2 * static_cast<std::size_t>(samples) + 2, levelBytes = pairBytes * 6 + 12;
    std::vector<unsigned char> b(levelBytes * levels, 0);
    for (int L = 0; L < levels; ++L) {
        StoreLE32(&b[L * levelBytes], static_cast<std::uint32_t>(startCm + stepCm * L));
        for (int i = 0; i < 6; ++i) {
            StoreLE16(&b[L * levelBytes + 12 + pairBytes * i], static_cast<std::uint16_t>(20 + i));
            for (int j = 0; j < samples; ++j)
                StoreLE16(&b[L * levelBytes + 14 + pairBytes * i + 2 * j],
                          static_cast<std::uint16_t>(1000 * L + j));
        }
    }
    return b;
}

} // namespace kelmu_test
