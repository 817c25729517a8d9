/*
 * Reads a NumPy array file by checking its magic and type text, then copying what follows the
 * header as raw floats.
 */
#include "support/record_marks.h"
#include "support/support.h"

#include <cstring>

namespace kelmu_test {

std::vector<float> ReadNpyFloats(const std::string& path) {
    const std::vector<unsigned char> b = ReadBytes(path);
    if (b.size() < 10 || std::memcmp(b.data(), "\x93NUMPY", 6) != 0)
        return {};
    // The length is little-endian: bytes 0x76 0x00 give 118, so the data starts at 10 + 118 = 128.
    const std::size_t headerLength = b[8] | (b[9] << 8);
    if (b.size() < 10 + headerLength)
        return {};
    const std::string header(b.begin() + 10, b.begin() + 10 + static_cast<long>(headerLength));
    if (header.find("'<f4'") == std::string::npos)
        return {};
    std::vector<float> out((b.size() - 10 - headerLength) / 4);
    std::memcpy(out.data(), b.data() + 10 + headerLength, out.size() * 4);
    return out;
}

} // namespace kelmu_test
