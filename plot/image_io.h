#pragma once
// Helpers shared by the bitmap and image-file code: reading a file whole with a size limit (saving goes
// through core/save_file.h, included here for the writers).

#include "core/save_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace image_io {

// The image writers save through a temporary file beside the target (core/save_file.h).
using TempFile = SaveFile;

// The largest pixel block a file may ask for; larger headers are taken as damaged.
constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 30;
constexpr int kMaxImageSide = 1 << 20;

// Deflate, LZW and PackBits never expand a byte of the file into more than this many pixel bytes
// (deflate 1032, LZW under 3500), so a picture that would is damaged. The slack keeps legitimate
// pictures with a large empty canvas.
constexpr std::uint64_t kMaxInflation = 4096;
inline bool DecodedSizeFits(std::uint64_t decodedBytes, std::uint64_t fileBytes) {
    return decodedBytes <= fileBytes * kMaxInflation + (std::uint64_t{64} << 20);
}
// The file's length in bytes; 0 when it cannot be asked.
std::uint64_t FileLength(const std::string& path);

// The whole file; false when it cannot be opened or is larger than the limit.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                   std::uint64_t limit = kMaxImageBytes + (std::uint64_t{1} << 20));

// Decodes run-length rows (compression 1: 8 bits, 2: 4 bits) into bottom-up rows of the given
// stride, zero-filled first. False for top-down images, a damaged stream or one that runs past the
// image; pixels that a stream places right of the image are dropped.
bool DecodeBmpRle(const std::uint8_t* data, std::size_t size, std::uint32_t compression, int width,
                  int height, std::uint8_t* rows, int stride, bool topDown);

// Palette index of pixel x of a row of 1, 4 or 8 bits.
inline int IndexOf(const std::uint8_t* row, int x, int bits) {
    if (bits == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (bits == 4)
        return (x & 1) ? row[x >> 1] & 0x0f : row[x >> 1] >> 4;
    return row[x];
}

// The ".hdr" beside an image (the name with its last three characters replaced): first line the
// title (at most 127 characters), second line west, north, east, south. False, with the box zero and
// the title untouched, when there is none.
bool ReadGeoSidecar(const std::string& path, char title[128], double& west, double& east, double& south,
                    double& north);

} // namespace image_io
