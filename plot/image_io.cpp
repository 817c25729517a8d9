/*
 * Reads image files and their sidecars from disk and unpacks run-length bitmap rows. ReadWholeFile
 * gives the format readers one buffer to parse, bounded by a limit, while DecodeBmpRle writes into
 * rows the caller has already allocated. The functions share no state, and failures come back as
 * false or, for FileLength, as 0.
 */
#include "plot/image_io.h"

#include "core/text_scan.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace image_io {

bool ReadGeoSidecar(const std::string& path, char title[128], double& west, double& east, double& south,
                    double& north) {
    west = east = south = north = 0.0;
    QZ_TextFile header;
    if (path.size() < 3 || !header.Open(path.substr(0, path.size() - 3) + "hdr", kOpenRead))
        return false;
    std::string line;
    title[0] = '\0';
    if (header.ReadString(line))
        std::snprintf(title, 128, "%s", line.substr(0, 127).c_str());
    // The line's order is west, north, east, south, unlike the parameters. Numbers that are
    // missing or unreadable keep the zeros set here.
    float w = 0, n = 0, e = 0, s = 0;
    if (header.ReadString(line))
        std::sscanf(line.c_str(), "%f %f %f %f\n", &w, &n, &e, &s);
    west = w;
    north = n;
    east = e;
    south = s;
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t limit) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    // The length is held against the limit before any memory is taken. An empty file passes and
    // gives an empty vector.
    ok = ok && length >= 0 && static_cast<std::uint64_t>(length) <= limit && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            bytes.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok && length > 0)
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!ok)
        bytes.clear();
    return ok;
}

std::uint64_t FileLength(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || info.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool DecodeBmpRle(const std::uint8_t* data, std::size_t size, std::uint32_t compression, int width,
                  int height, std::uint8_t* rows, int stride, bool topDown) {
    if (topDown || (compression != 1 && compression != 2))
        return false;
    // Deltas and early line ends skip pixels, which then keep index 0.
    std::memset(rows, 0, static_cast<std::size_t>(stride) * height);
    const bool four = compression == 2;
    // Writes one pixel and drops it when it lies outside the image. In 4-bit rows the even x is
    // the high nibble, and the neighbour in the same byte is kept.
    auto put = [&](int x, int y, int value) {
        if (x < 0 || x >= width || y < 0 || y >= height)
            return;
        std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
        if (four)
            row[x >> 1] = static_cast<std::uint8_t>((x & 1) ? (row[x >> 1] & 0xf0) | (value & 0x0f)
                                                            : (row[x >> 1] & 0x0f) | ((value & 0x0f) << 4));
        else
            row[x] = static_cast<std::uint8_t>(value);
    };
    std::size_t i = 0;
    int x = 0, y = 0;
    while (i + 1 < size && y < height) {
        const int count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            // In 4-bit runs the two nibbles alternate: count 5 with value 0x1A gives 1, 10, 1, 10,
            // 1.
            for (int k = 0; k < count; ++k)
                put(x + k, y, four ? ((k & 1) ? value & 0x0f : value >> 4) : value);
            x += count;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= size)
                return false;
            // A delta moves right and on to later rows, relative to the current position.
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else { // absolute run
            const std::size_t bytes = four ? (static_cast<std::size_t>(value) + 1) / 2 : value;
            if (i + bytes > size)
                return false;
            for (int k = 0; k < value; ++k) {
                const int v = four ? ((k & 1) ? data[i + k / 2] & 0x0f : data[i + k / 2] >> 4) : data[i + k];
                put(x + k, y, v);
            }
            x += value;
            // Absolute runs are padded to an even length. Five 4-bit pixels take (5 + 1) / 2 = 3
            // bytes, so i advances by 4; the loop condition copes with padding absent at the end.
            i += (bytes + 1) & ~std::size_t{1};
        }
    }
    return true;
}

} // namespace image_io
