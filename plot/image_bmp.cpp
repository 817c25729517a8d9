// BMP files, written here from the published format.
//
// File header: "BM" uint16 at 0, file size uint32 at 2, reserved at 6, rows offset uint32 at 10;
// then the DIB header (see packed_dib.h), the colour table and the rows.

#include "plot/image_bmp.h"

#include "core/byte_order.h"
#include "plot/image_format_support.h"
#include "plot/image_io.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using image_io::Bytes;
using image_io::kMaxImageBytes;
using image_io::ReadFileOrFail;
using image_io::SideOk;

namespace {

// Reads BMP files into kit images and writes them back, plain or run-length coded. Both readers
// take the whole file into memory and pass it to ParseBmp, which fills this struct with the header
// fields, the rows offset and the colour masks. LoadBmp then checks those fields against the file
// size and either unpacks 16-bit, 32-bit and masked pixels itself into a 24-bit image, or
// assembles a packed DIB for DibToImage. SaveBmp goes the other way, from the image's DIB to a
// temporary file that is committed last.
struct BmpParts {
    BmpFileInfo info;
    std::uint32_t rowsOffset = 0;
    std::size_t headerAt = 14;
    std::uint32_t masks[3] = {0, 0, 0};
};

// Checks only that the header fits in the file; sides, depth, compression and rows offset are left
// to LoadBmp. 19778 is 0x4D42, the bytes "BM" read as a little-endian number. On failure parts may
// be partly filled.
int ParseBmp(const Bytes& b, BmpParts& parts) {
    if (b.size() < 18 || LoadLE16(b.data()) != 19778)
        return kImageBadFormat;
    parts.rowsOffset = LoadLE32(b.data() + 10);
    const std::uint32_t headerSize = LoadLE32(b.data() + 14);
    BmpFileInfo& info = parts.info;
    info.headerSize = headerSize;
    // The short header has 16-bit sides and ends after the bit count, so the remaining fields of
    // info keep their initial values.
    if (headerSize == 12) {
        if (b.size() < 26)
            return kImageBadFormat;
        info.width = LoadLE16(b.data() + 18);
        info.length = LoadLE16(b.data() + 20);
        info.planes = LoadLE16(b.data() + 22);
        info.bitCount = LoadLE16(b.data() + 24);
        return kImageOk;
    }
    // At least 40 bytes of header inside the file make every fixed read below, up to offset 39,
    // valid.
    if (headerSize < 40 || headerSize > 256 || b.size() < 14 + std::size_t{headerSize})
        return kImageBadFormat;
    const std::uint8_t* h = b.data() + 14;
    info.width = static_cast<std::int32_t>(LoadLE32(h + 4));
    // Signed, because a negative height marks rows stored from the top down.
    info.length = static_cast<std::int32_t>(LoadLE32(h + 8));
    info.planes = LoadLE16(h + 12);
    info.bitCount = LoadLE16(h + 14);
    info.compression = LoadLE32(h + 16);
    info.imageSize = LoadLE32(h + 20);
    info.colorsUsed = LoadLE32(h + 32);
    info.colorsImportant = LoadLE32(h + 36);
    if (info.compression == 3) {
        // Masks inside the later headers, or right after a 40-byte one.
        const std::size_t at = headerSize >= 52 ? 14 + 40 : 14 + std::size_t{headerSize};
        if (b.size() < at + 12)
            return kImageBadFormat;
        for (int k = 0; k < 3; ++k)
            parts.masks[k] = LoadLE32(b.data() + at + 4 * k);
    }
    return kImageOk;
}

// Value of a masked field scaled to 0..255.
int MaskedChannel(std::uint32_t pixel, std::uint32_t mask) {
    // Without this the search for the lowest set bit would never end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    // Assumes the mask bits are contiguous. For mask 0x7c00 the shift is 10 and max is 31, so a
    // field of 16 gives 16 * 255 / 31 = 131.
    const std::uint32_t max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

} // namespace

// Sets info only on success, and may accept a header that LoadBmp refuses, since only ParseBmp
// looks at it.
int ReadBmpInfo(const std::string& path, BmpFileInfo& info) {
    Bytes bytes;
    // The header alone is enough; a whole read keeps this simple and the file size is limited.
    const int read = ReadFileOrFail(path, bytes);
    if (read != kImageOk)
        return read;
    BmpParts parts;
    const int result = ParseBmp(bytes, parts);
    if (result == kImageOk)
        info = parts.info;
    return result;
}

int LoadBmp(const std::string& path, ImageDesc& image) {
    Bytes b;
    int result = ReadFileOrFail(path, b);
    if (result != kImageOk)
        return result;
    BmpParts parts;
    result = ParseBmp(b, parts);
    if (result != kImageOk)
        return result;
    const BmpFileInfo& info = parts.info;
    const int bits = info.bitCount;
    // The height is widened to 64 bits before negation, as the negative of the smallest 32-bit
    // value does not fit in 32 bits.
    if (!SideOk(info.width) || info.length == 0 ||
        !SideOk(info.length < 0 ? -std::int64_t{info.length} : info.length))
        return kImageBadFormat;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return kImageUnsupported;
    if (info.compression == 3) {
        if (bits != 16 && bits != 32)
            return kImageBadFormat;
    } else if (info.compression > 2 || (info.compression == 1 && bits != 8) ||
               (info.compression == 2 && bits != 4)) {
        return kImageUnsupported;
    }
    // Build the DIB of the file (header, colour table and rows, taken from the rows offset) and let
    // the kit convert it.
    const bool core = info.headerSize == 12;
    const int width = info.width;
    const int height = info.length < 0 ? -info.length : info.length;
    const std::size_t headerBytes = info.headerSize;
    // A zero colour count in the header means the full 2^bits entries.
    std::uint32_t colors = bits <= 8 ? (1u << bits) : 0;
    if (!core && info.colorsUsed != 0) {
        if (info.colorsUsed > 256)
            return kImageBadFormat;
        if (bits <= 8)
            colors = info.colorsUsed;
    }
    const std::size_t entry = core ? 3 : 4;
    const std::size_t maskBytes = (info.compression == 3 && headerBytes == 40) ? 12 : 0;
    // The table follows the header and any masks: with a 40-byte header at 8 bits and 256 colours
    // it runs from byte 54 to 1078.
    const std::size_t tableAt = 14 + headerBytes + maskBytes;
    const std::size_t tableBytes = (bits <= 8 ? colors : 0) * entry;
    if (tableAt + tableBytes > b.size())
        return kImageBadFormat;
    std::uint64_t rowsBytes;
    const std::uint64_t stride = static_cast<std::uint64_t>(DibRowStride(width, bits));
    // Run-coded rows have no size that follows from the sides, so everything after the rows offset
    // is taken.
    if (info.compression == 1 || info.compression == 2)
        rowsBytes = b.size() > parts.rowsOffset ? b.size() - parts.rowsOffset : 0;
    else
        rowsBytes = stride * height;
    // The offset is compared before the subtraction, which would otherwise wrap around for an
    // offset past the end.
    if (rowsBytes > kMaxImageBytes || parts.rowsOffset > b.size() || rowsBytes > b.size() - parts.rowsOffset)
        return kImageBadFormat;
    // Runs expand a file by a bounded factor: a picture far larger than its runs can fill is damaged,
    // and must not make every load allocate and clear it.
    if ((info.compression == 1 || info.compression == 2) &&
        !image_io::DecodedSizeFits(stride * static_cast<std::uint64_t>(height), rowsBytes))
        return kImageBadFormat;

    ImageDesc loaded;
    if (info.compression == 3 || bits == 16 || bits == 32) {
        result = AllocImageForLoad(loaded, width, height, 24);
        if (result != kImageOk)
            return result;
        std::uint32_t masks[3] = {parts.masks[0], parts.masks[1], parts.masks[2]};
        // Without masks in the file, 16-bit pixels are read as 5-5-5 and 32-bit ones as 8-8-8 with
        // the top byte ignored.
        if (info.compression != 3) {
            if (bits == 16) {
                masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
            } else {
                masks[0] = 0xff0000, masks[1] = 0x00ff00, masks[2] = 0x0000ff;
            }
        }
        for (int y = 0; y < height; ++y) {
            // Image row 0 is the top one: with height 3 and a positive length, y = 0 reads file
            // row 2.
            const int fileRow = info.length > 0 ? height - 1 - y : y;
            const std::uint8_t* row = b.data() + parts.rowsOffset + fileRow * stride;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = bits == 16 ? LoadLE16(row + 2 * x) : LoadLE32(row + 4 * x);
                SetImagePixel(loaded, x, y,
                              platform::Rgb(MaskedChannel(p, masks[0]), MaskedChannel(p, masks[1]),
                                            MaskedChannel(p, masks[2])));
            }
        }
        image = std::move(loaded);
        return kImageOk;
    }
    try {
        PackedDib dib;
        dib.bytes.reserve(headerBytes + tableBytes + rowsBytes);
        // A packed DIB starts at the DIB header, so the 14 bytes of the file header are dropped.
        dib.bytes.insert(dib.bytes.end(), b.begin() + 14, b.begin() + 14 + headerBytes);
        if (!core) {
            // The colour count and, for runs, the data size are rewritten to match the bytes
            // actually copied. The 12-byte header has neither field, and writing at these offsets
            // would run past it.
            StoreLE32(dib.bytes.data() + 32, bits <= 8 ? colors : 0);
            if (info.compression == 1 || info.compression == 2)
                StoreLE32(dib.bytes.data() + 20, static_cast<std::uint32_t>(rowsBytes));
        }
        dib.bytes.insert(dib.bytes.end(), b.begin() + tableAt, b.begin() + tableAt + tableBytes);
        // The rows are placed directly behind the table, closing any gap the file left before its
        // rows offset.
        dib.bytes.insert(dib.bytes.end(), b.begin() + parts.rowsOffset,
                         b.begin() + parts.rowsOffset + rowsBytes);
        result = DibToImage(&dib, loaded);
    } catch (const std::bad_alloc&) {
        return kImageNoMemory;
    }
    if (result != kImageOk)
        return result;
    image = std::move(loaded);
    return kImageOk;
}

namespace {

// Runs of equal bytes only: valid RLE8 and simple to check.
Bytes EncodeRle8(const ImageDesc& image) {
    Bytes out;
    const int w = image.Width(), h = image.Height();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.bufferWidth;
        int x = 0;
        while (x < w) {
            int run = 1;
            // The count is one byte, so 300 equal pixels become the pairs (255, v) and (45, v).
            // Runs stop at the row's end and leave out its padding.
            while (x + run < w && run < 255 && row[x + run] == row[x])
                ++run;
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(row[x]);
            x += run;
        }
        // The pair 0, 0 ends a row and 0, 1 ends the picture; the last row gets only the second.
        out.push_back(0);
        out.push_back(y == h - 1 ? 1 : 0);
    }
    return out;
}

} // namespace

// Run-length coding applies only to variant 1 with an 8-bit image; any other combination writes
// the image's DIB unchanged.
int SaveBmp(const std::string& path, const ImageDesc& image, int variant) {
    if (!image.IsAllocated())
        return kImageBadRange;
    PackedDib dib;
    try {
        if (variant == 1 && image.BitsPerPixel() == 8) {
            const Bytes rle = EncodeRle8(image);
            const std::size_t table = static_cast<std::size_t>(image.paletteColors) * 4;
            // Copies header and colour table in one go, which relies on the table lying directly
            // behind the header in memory.
            dib.bytes.assign(image.bitmapHeader, image.bitmapHeader + kDibInfoHeaderSize + table);
            // Offset 16 is the compression field, 1 for RLE8, and offset 20 the size of the coded
            // rows.
            StoreLE32(dib.bytes.data() + 16, 1);
            StoreLE32(dib.bytes.data() + 20, static_cast<std::uint32_t>(rle.size()));
            dib.bytes.insert(dib.bytes.end(), rle.begin(), rle.end());
        } else {
            dib = *image.dib;
        }
    } catch (const std::bad_alloc&) {
        return kImageNoMemory;
    }
    image_io::TempFile out(path);
    if (!out.File())
        return kImageWriteError;
    if (!DibWriteBmp(&dib, out.File()))
        return kImageWriteError;
    // Commit is reached only after the whole picture has been written.
    return out.Commit() ? kImageOk : kImageWriteError;
}
