/*
 * Each test works in a directory of its own, fills headers from one zeroed record, and inspects
 * saved files as raw bytes. The integer and float readers take the least significant byte first
 * and call no grid code, so they check the disk layout independently of the class that wrote it.
 */
#pragma once
// Temporary folders and byte helpers of the grid file tests.

#include "core/grid_header.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace demtest {

class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six trailing X characters in place, so the pattern has to be a
        // writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "kelmu-dem-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        path_ += "/";
    }
    ~TempFolder() {
        std::error_code error;
        // The error_code overload reports a failed removal instead of throwing out of the
        // destructor.
        std::filesystem::remove_all(path_, error);
    }
    // A copy would remove the same directory while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path_ + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A version-3 header of one page and one value a cell, float cells unless bytes says otherwise.
inline DemHeader NativeHeader(int xdim, int ydim, float west, float east, float south, float north,
                              int bytes = 4) {
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = kGridVersion;
    h.Bytes = static_cast<std::int16_t>(bytes);
    h.Xdim = static_cast<std::uint16_t>(xdim);
    h.Ydim = static_cast<std::uint16_t>(ydim);
    h.Zs = 1.0f;
    h.Pages = 1;
    h.Vals = 1;
    h.West = west;
    h.East = east;
    h.South = south;
    h.North = north;
    return h;
}

// A file that cannot be opened gives an empty vector, so check the size before reading offsets.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes F6 FF combine to 0xFFF6, which the cast turns into -10; at() throws past the end.
inline std::int16_t I16At(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return static_cast<std::int16_t>(b.at(offset) | (b.at(offset + 1) << 8));
}

inline float F32At(const std::vector<std::uint8_t>& b, std::size_t offset) {
    // Each byte is widened to unsigned before its shift, since a high top byte would reach the
    // sign bit of an int.
    const std::uint32_t u = static_cast<std::uint32_t>(b.at(offset)) |
                            (static_cast<std::uint32_t>(b.at(offset + 1)) << 8) |
                            (static_cast<std::uint32_t>(b.at(offset + 2)) << 16) |
                            (static_cast<std::uint32_t>(b.at(offset + 3)) << 24);
    float f;
    static_assert(sizeof f == sizeof u);
    __builtin_memcpy(&f, &u, sizeof f);
    return f;
}

inline std::string DemData(const std::string& name) {
    return std::string(KELMU_TEST_DATA) + "/dem/" + name;
}

} // namespace demtest
