#pragma once
// Reference values for the SAC readers: alphanumeric SAC files, as other programs write them beside
// binary ones, and the ".ref.txt" files of what libmseed decodes from a miniSEED record.

#include <cstdint>
#include <string>
#include <vector>

namespace kelmu_test {

struct AlphaSac {
    float floats[70];
    std::int32_t ints[40];
    char text[192];
    std::vector<float> samples;
};

// The header as text (70 floats, 40 integers, 8 lines of text slots), then the samples.
AlphaSac ReadAlphaSac(const std::string& path);

// "TRACE NET.STA.LOC.CHA start=<ISO time> rate=<Hz> samples=<n> type=<t>", then one sample a line.
struct MseedReference {
    std::string start; // as written, without a zone (UTC)
    double rate = 0.0;
    std::vector<float> samples;
};
MseedReference ReadMseedReference(const std::string& path);

} // namespace kelmu_test
