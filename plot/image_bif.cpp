// BIF, the kit's own raster.

#include "plot/image_bif.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "plot/image_format_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using image_io::Bytes;
using image_io::Put16;
using image_io::Put32;
using image_io::ReadFileOrFail;
using image_io::SideOk;
using image_io::WriteAll;

//
//   field          type     offset
//   tag            char[4]  0      "KBIF"
//   width          uint32   4
//   height         uint32   8
//   bits           uint16   12     1, 4, 8 or 24
//   image type     uint16   14
//   colour table   4 bytes per entry for 1, 4 and 8 bits (blue, green, red, 0)
//   rows           bottom row first, padded to 4 bytes

int LoadBif(const std::string& path, ImageDesc& image) {
    if (!FileExists(path))
        return kImageCannotOpen;
    Bytes b;
    int result = ReadFileOrFail(path, b);
    if (result != kImageOk)
        return result;
    // The length test comes first, so the reads at offsets 4 to 13 stay inside the buffer.
    if (b.size() < 16 || std::memcmp(b.data(), "KBIF", 4) != 0)
        return kImageBadFormat;
    const std::uint32_t w = LoadLE32(&b[4]), h = LoadLE32(&b[8]);
    const int bits = LoadLE16(&b[12]);
    if (!SideOk(w) || !SideOk(h) || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return kImageBadFormat;
    // Four bytes for each of the 2^bits colours: 8 bytes at 1 bit, 1024 at 8 bits, nothing at 24.
    const std::uint64_t table = bits <= 8 ? (4u << bits) : 0;
    const std::uint64_t rows = static_cast<std::uint64_t>(DibRowStride(static_cast<int>(w), bits)) * h;
    // The size must match exactly, which keeps both copies below inside the buffer. A 3 x 2
    // picture at 24 bits has rows of 12 bytes, so its file is 16 + 0 + 24 = 40 bytes.
    if (16 + table + rows != b.size())
        return kImageBadFormat;
    // Built in a local, so the caller's image is left as it was on every failure.
    ImageDesc loaded;
    result = AllocImageForLoad(loaded, static_cast<int>(w), static_cast<int>(h), bits);
    if (result != kImageOk)
        return result;
    if (table)
        std::memcpy(loaded.palette, &b[16], table);
    std::memcpy(loaded.pixels, &b[16 + table], rows);
    UpdateImageType(loaded);
    image = std::move(loaded);
    return kImageOk;
}

// Writes the full table of 2^bits entries whatever paletteColors says, because LoadBif derives the
// table size from the depth alone.
int SaveBif(const std::string& path, const ImageDesc& image) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int bits = image.BitsPerPixel();
    Bytes out = {'K', 'B', 'I', 'F'};
    Put32(out, static_cast<std::uint32_t>(image.Width()));
    Put32(out, static_cast<std::uint32_t>(image.Height()));
    Put16(out, static_cast<std::uint16_t>(bits));
    Put16(out, static_cast<std::uint16_t>(image.imageType));
    if (bits <= 8)
        out.insert(out.end(), image.palette, image.palette + (4u << bits));
    // The rows go out as they lie in memory; LoadBif accepts them only when bufferWidth equals
    // DibRowStride for this width and depth.
    out.insert(out.end(), image.pixels,
               image.pixels + static_cast<std::size_t>(image.bufferWidth) * image.Height());
    return WriteAll(path, out);
}
