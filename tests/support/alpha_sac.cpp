/*
 * Reads the parts strictly in file order, since each starts where the last stopped; samples run
 * until a number fails to parse.
 */
#include "support/alpha_sac.h"

#include <cstring>
#include <fstream>

namespace kelmu_test {

AlphaSac ReadAlphaSac(const std::string& path) {
    AlphaSac a{};
    std::ifstream in(path);
    for (float& f : a.floats)
        in >> f;
    for (std::int32_t& i : a.ints)
        in >> i;
    std::string line;
    std::getline(in, line); // rest of the last integer line
    for (int row = 0; row < 8; ++row) {
        std::getline(in, line);
        // Pads short or missing lines, so the copy has its 24 characters.
        line.resize(24, ' ');
        std::memcpy(a.text + 24 * row, line.data(), 24);
    }
    float v;
    while (in >> v)
        a.samples.push_back(v);
    return a;
}

} // namespace kelmu_test
