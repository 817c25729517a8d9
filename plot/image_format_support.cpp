/*
 * Checks picture sizes before memory is asked for, turns kit image rows into top-down BGR or index
 * form, and moves whole byte buffers between files and memory with kit codes as results. Kit
 * images are stored bottom-up, so the row helpers go through RowFromTop and callers count rows
 * from the top. WriteAll reports success only after TempFile has committed the complete data.
 */
#include "plot/image_format_support.h"

#include "core/paths.h"
#include "plot/image_io.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace image_io {

bool SizeOk(std::int64_t w, std::int64_t h, int bytesPerPixel) {
    // Both sides are capped at 2^20 before the product is formed, so width times height stays
    // within 2^40 and cannot wrap in 64 bits.
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
           static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * bytesPerPixel <= kMaxImageBytes;
}

// Bytes of the decoded samples; the largest value for sizes no picture has.
std::uint64_t RawBytes(std::int64_t w, std::int64_t h, std::int64_t bitsPerPixel) {
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || bitsPerPixel <= 0 ||
        bitsPerPixel > 1024)
        return UINT64_MAX;
    // Each row is rounded up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes.
    return (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8 *
           static_cast<std::uint64_t>(h);
}

// Row y (from the top) as blue, green, red.
void RowAsBgr(const ImageDesc& image, int y, std::uint8_t* out) {
    const std::uint8_t* row = RowFromTop(image, y);
    const int w = image.Width(), bits = image.BitsPerPixel();
    if (bits == 24) {
        std::memcpy(out, row, static_cast<std::size_t>(w) * 3);
        return;
    }
    for (int x = 0; x < w; ++x) {
        const int i = IndexOf(row, x, bits);
        // An index past the palette takes the last entry, so a short palette is not read beyond
        // its end.
        const std::uint8_t* e = image.palette + 4 * std::min(i, image.paletteColors - 1);
        std::memcpy(out + 3 * x, e, 3);
    }
}

bool IsGrey(const ImageDesc& image) {
    return (image.imageType & 1) != 0;
}

bool SideOk(std::int64_t side) {
    return side > 0 && side <= kMaxImageSide;
}

int ReadFileOrFail(const std::string& path, Bytes& bytes) {
    if (!image_io::ReadWholeFile(path, bytes))
        return FileExists(path) ? kImageBadFormat : kImageCannotOpen;
    return kImageOk;
}

int WriteAll(const std::string& path, const Bytes& bytes) {
    image_io::TempFile out(path);
    if (!out.File())
        return kImageWriteError;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.File()) != bytes.size())
        return kImageWriteError;
    return out.Commit() ? kImageOk : kImageWriteError;
}

// The image as 8-bit indices, top row first (for writers that take no 1- or 4-bit rows).
Bytes IndicesTopDown(const ImageDesc& image) {
    const int w = image.Width(), h = image.Height();
    Bytes out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = RowFromTop(image, y);
        for (int x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(IndexOf(row, x, image.BitsPerPixel()));
    }
    return out;
}

} // namespace image_io
