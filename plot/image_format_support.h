#pragma once
// Helpers the image-format files share: the size limits a header is checked against before a
// picture is allocated, reading a file whole into a kit code, writing through a temporary file,
// and the rows of kit images.

#include "plot/image_io.h"
#include "plot/image_kit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace image_io {

using Bytes = std::vector<std::uint8_t>;

// Row y counted from the top of a bottom-up image.
inline std::uint8_t* RowFromTop(ImageDesc& image, int y) {
    return image.pixels + static_cast<std::size_t>(image.Height() - 1 - y) * image.bufferWidth;
}
inline const std::uint8_t* RowFromTop(const ImageDesc& image, int y) {
    return image.pixels + static_cast<std::size_t>(image.Height() - 1 - y) * image.bufferWidth;
}

// A picture of w x h at that many bytes per pixel within kMaxImageSide and kMaxImageBytes.
bool SizeOk(std::int64_t w, std::int64_t h, int bytesPerPixel);
// A picture side within 1 .. kMaxImageSide.
bool SideOk(std::int64_t side);
// Bytes of the decoded samples; the largest value for sizes no picture has.
std::uint64_t RawBytes(std::int64_t w, std::int64_t h, std::int64_t bitsPerPixel);
// Row y (from the top) as blue, green, red.
void RowAsBgr(const ImageDesc& image, int y, std::uint8_t* out);
// Bit 0 of the image type.
bool IsGrey(const ImageDesc& image);
// kImageOk with the whole file; kImageCannotOpen when there is no such file, kImageBadFormat when
// it cannot be read or is too large for a picture.
int ReadFileOrFail(const std::string& path, Bytes& bytes);
// Writes the bytes through a temporary file beside the path; kImageOk, or kImageWriteError with
// an old file of that name kept.
int WriteAll(const std::string& path, const Bytes& bytes);
// Little-endian appends.
inline void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, static_cast<std::uint16_t>(v));
    Put16(b, static_cast<std::uint16_t>(v >> 16));
}
// The image as 8-bit indices, top row first (for writers that take no 1- or 4-bit rows).
Bytes IndicesTopDown(const ImageDesc& image);

} // namespace image_io
