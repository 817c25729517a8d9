/*
 * Parses text reference files into the values that readers are compared with. Numbers are read by
 * stream extraction, which skips line breaks, while the fixed-width text slots and the heading
 * line are taken by whole lines.
 */
#include "support/sac_fixtures.h"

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
    // Without this the first text row would be the empty remainder of the integers.
    std::getline(in, line); // rest of the last integer line
    for (int row = 0; row < 8; ++row) {
        std::getline(in, line);
        // Rows shortened by lost trailing blanks are padded, so the copy always has 24 bytes; 8
        // rows fill the 192.
        line.resize(24, ' ');
        std::memcpy(a.text + 24 * row, line.data(), 24);
    }
    float v;
    while (in >> v)
        a.samples.push_back(v);
    return a;
}

MseedReference ReadMseedReference(const std::string& path) {
    std::ifstream in(path);
    std::string head;
    std::getline(in, head);
    MseedReference r;
    const std::size_t start = head.find("start="), rate = head.find("rate=");
    if (start != std::string::npos)
        r.start = head.substr(start + 6, head.find(' ', start) - start - 6);
    if (rate != std::string::npos)
        r.rate = std::stod(head.substr(rate + 5));
    long v;
    while (in >> v)
        r.samples.push_back(static_cast<float>(v));
    return r;
}

} // namespace kelmu_test
