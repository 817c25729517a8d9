#pragma once
// Alphanumeric SAC files, as other programs write them beside binary ones: the header as text (70
// floats, 40 integers, 8 lines of text slots), then the samples. Reference values for the SAC readers.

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

AlphaSac ReadAlphaSac(const std::string& path);

} // namespace kelmu_test
