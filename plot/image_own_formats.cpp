// The formats written here from their published descriptions: BMP, PCX, TGA, the kit's BIF raster
// and EPS (save only).

#include "core/byte_order.h"
#include "core/path_dialogs.h"
#include "core/save_file.h"
#include "plot/image_file.h"
#include "plot/image_io.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using image_io::kMaxImageBytes;
using image_io::kMaxImageSide;

namespace {

using image_io::IndexOf;
using image_io::RowFromTop;

using Bytes = std::vector<std::uint8_t>;

// Takes 64 bits so that a caller can pass an unsigned 32-bit size, or the negation of the lowest
// int, without it wrapping into the accepted range. Zero is refused, so later code may divide by
// or index from a side of at least 1.
bool SideOk(std::int64_t side) {
    return side > 0 && side <= kMaxImageSide;
}

// A file that exists but cannot be read whole counts as a bad format, and one that is not there as
// one that cannot be opened. The callers pass this code on unchanged.
int ReadFileOrFail(const std::string& path, Bytes& bytes) {
    if (!image_io::ReadWholeFile(path, bytes))
        return FileExists(path) ? kImageBadFormat : kImageCannotOpen;
    return kImageOk;
}

// Commit is reached only after fwrite has taken the full byte count. A short write returns first
// and leaves the SaveFile uncommitted.
int WriteAll(const std::string& path, const Bytes& bytes) {
    SaveFile out(path);
    if (!out.File())
        return kImageWriteError;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.File()) != bytes.size())
        return kImageWriteError;
    return out.Commit() ? kImageOk : kImageWriteError;
}

// Low byte first, whatever the byte order of the machine: 0x1234 is appended as 34 12.
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, static_cast<std::uint16_t>(v));
    Put16(b, static_cast<std::uint16_t>(v >> 16));
}

// The image as 8-bit indices, top row first (for writers that take no 1- or 4-bit rows).
Bytes IndicesTopDown(const ImageDesc& image) {
    // The result has no row padding: pixel (x, y) lies at y * w + x, so callers step by the width
    // and not by bufferWidth. The index is widened to size_t before multiplying.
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

// ---------------------------------------------------------------------------------------------
// BMP
//
// File header: "BM" uint16 at 0, file size uint32 at 2, reserved at 6, rows offset uint32 at 10;
// then the DIB header (see packed_dib.h), the colour table and the rows.

struct BmpParts {
    BmpFileInfo info;
    // Counted from the start of the file, not from the DIB header.
    std::uint32_t rowsOffset = 0;
    std::size_t headerAt = 14;
    // Red, green, blue. They stay zero unless the compression is 3, and LoadBmp then puts in the
    // usual masks for the depth.
    std::uint32_t masks[3] = {0, 0, 0};
};

// Checks no more than is needed to read the fields. Sizes, depth and compression are judged in
// LoadBmp, so ReadBmpInfo can also describe a file that LoadBmp would refuse.
int ParseBmp(const Bytes& b, BmpParts& parts) {
    // 18 bytes cover the file header and the DIB header's own size field, which are read before
    // the kind of header is known. 19778 is 0x4D42, "BM" read low byte first.
    if (b.size() < 18 || LoadLE16(b.data()) != 19778)
        return kImageBadFormat;
    parts.rowsOffset = LoadLE32(b.data() + 10);
    const std::uint32_t headerSize = LoadLE32(b.data() + 14);
    BmpFileInfo& info = parts.info;
    info.headerSize = headerSize;
    // The 12-byte header has unsigned 16-bit fields and ends at byte 26. It has no compression
    // field or masks, hence the early return.
    if (headerSize == 12) {
        if (b.size() < 26)
            return kImageBadFormat;
        info.width = LoadLE16(b.data() + 18);
        info.length = LoadLE16(b.data() + 20);
        info.planes = LoadLE16(b.data() + 22);
        info.bitCount = LoadLE16(b.data() + 24);
        return kImageOk;
    }
    if (headerSize < 40 || headerSize > 256 || b.size() < 14 + std::size_t{headerSize})
        return kImageBadFormat;
    const std::uint8_t* h = b.data() + 14;
    // Width and length are signed here: a negative length means that the rows are stored top row
    // first.
    info.width = static_cast<std::int32_t>(LoadLE32(h + 4));
    info.length = static_cast<std::int32_t>(LoadLE32(h + 8));
    info.planes = LoadLE16(h + 12);
    info.bitCount = LoadLE16(h + 14);
    info.compression = LoadLE32(h + 16);
    info.imageSize = LoadLE32(h + 20);
    info.colorsUsed = LoadLE32(h + 32);
    info.colorsImportant = LoadLE32(h + 36);
    // Both common layouts put the masks at byte 54: a header of 52 bytes or more holds them after
    // its first 40 bytes, and a 40-byte header is followed by them.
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
    // With no bit set the loop below would find nothing to stop at and shift past the width of the
    // integer.
    if (mask == 0)
        return 0;
    // The shift brings the lowest mask bit down to bit 0, and max is then the field's largest
    // value. For mask 0x03e0 and pixel 0x0200 the shift is 5, max is 31 and the field is 16, which
    // gives 16 * 255 / 31 = 131.
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const std::uint32_t max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

} // namespace

int ReadBmpInfo(const std::string& path, BmpFileInfo& info) {
    Bytes bytes;
    // The header alone is enough; a whole read keeps this simple and the file size is limited.
    const int read = ReadFileOrFail(path, bytes);
    if (read != kImageOk)
        return read;
    BmpParts parts;
    const int result = ParseBmp(bytes, parts);
    // The caller's info is left untouched when parsing fails.
    if (result == kImageOk)
        info = parts.info;
    return result;
}

// Works in one of two ways. Masked, 16-bit and 32-bit files are decoded here pixel by pixel into a
// 24-bit image; the others are reassembled as a packed DIB and handed to DibToImage. The caller's
// image is replaced only as the last step, so a failed load leaves it as it was.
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
    // The length is widened before it is negated because the lowest 32-bit value has no positive
    // counterpart. Once this test has passed, the plain int negation further down cannot overflow.
    if (!SideOk(info.width) || info.length == 0 ||
        !SideOk(info.length < 0 ? -std::int64_t{info.length} : info.length))
        return kImageBadFormat;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return kImageUnsupported;
    // Compression 3 means masked pixels, which make sense for 16 and 32 bits. Compression 1 is
    // run-length for 8 bits and 2 is run-length for 4 bits; other pairings are refused.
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
    // A full table unless the header gives a smaller count: 4 bits mean 16 entries, but colorsUsed
    // = 10 makes it 10. Deeper images keep 0, and their colorsUsed is only checked against the
    // limit of 256.
    std::uint32_t colors = bits <= 8 ? (1u << bits) : 0;
    if (!core && info.colorsUsed != 0) {
        if (info.colorsUsed > 256)
            return kImageBadFormat;
        if (bits <= 8)
            colors = info.colorsUsed;
    }
    // The table after a 12-byte header has 3-byte entries, without the fourth byte of the later
    // form.
    const std::size_t entry = core ? 3 : 4;
    // Masks that follow a 40-byte header are not counted in its size, so the colour table would
    // otherwise be looked for 12 bytes too early.
    const std::size_t maskBytes = (info.compression == 3 && headerBytes == 40) ? 12 : 0;
    const std::size_t tableAt = 14 + headerBytes + maskBytes;
    const std::size_t tableBytes = (bits <= 8 ? colors : 0) * entry;
    // The insert of the table further down relies on this bound.
    if (tableAt + tableBytes > b.size())
        return kImageBadFormat;
    std::uint64_t rowsBytes;
    const std::uint64_t stride = static_cast<std::uint64_t>(DibRowStride(width, bits));
    // The length of run-length data cannot be worked out from the size of the picture, so
    // everything from the rows offset to the end of the file is taken. Plain rows have a known
    // length of stride times height.
    if (info.compression == 1 || info.compression == 2)
        rowsBytes = b.size() > parts.rowsOffset ? b.size() - parts.rowsOffset : 0;
    else
        rowsBytes = stride * height;
    // The offset is compared with the file size before the subtraction; in the other order an
    // offset past the end would wrap to a huge remainder and pass.
    if (rowsBytes > kMaxImageBytes || parts.rowsOffset > b.size() || rowsBytes > b.size() - parts.rowsOffset)
        return kImageBadFormat;

    ImageDesc loaded;
    // The kit has no 16- or 32-bit depth, so these pixels are expanded to 24 bits.
    if (info.compression == 3 || bits == 16 || bits == 32) {
        // On failure the descriptor holds the 512 x 480 substitute, so the code is returned at
        // once and that image is dropped with the local.
        result = AllocImageForLoad(loaded, width, height, 24);
        if (result != kImageOk)
            return result;
        std::uint32_t masks[3] = {parts.masks[0], parts.masks[1], parts.masks[2]};
        if (info.compression != 3) {
            // Without masks in the file, 16-bit pixels have five bits per channel with the top bit
            // unused, and 32-bit pixels have the blue byte first.
            if (bits == 16) {
                masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
            } else {
                masks[0] = 0xff0000, masks[1] = 0x00ff00, masks[2] = 0x0000ff;
            }
        }
        for (int y = 0; y < height; ++y) {
            // y counts from the top while a positive length means bottom row first: with 3 rows, y
            // = 0 reads file row 2.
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
    // Growing the byte vector can throw; the callers expect a kit code, so the exception is turned
    // into one here.
    try {
        PackedDib dib;
        dib.bytes.reserve(headerBytes + tableBytes + rowsBytes);
        dib.bytes.insert(dib.bytes.end(), b.begin() + 14, b.begin() + 14 + headerBytes);
        if (!core) {
            // Offset 32 is the number of colours used. It must agree with the table appended
            // below, because in a packed DIB the rows are found by skipping that many entries.
            StoreLE32(dib.bytes.data() + 32, bits <= 8 ? colors : 0);
            // Offset 20 is the size of the row data. The file's own value is replaced by the
            // number of bytes that are really appended.
            if (info.compression == 1 || info.compression == 2)
                StoreLE32(dib.bytes.data() + 20, static_cast<std::uint32_t>(rowsBytes));
        }
        // A BMP file may have a gap between the table and the rows, but a packed DIB may not.
        // Copying the two pieces separately closes it.
        dib.bytes.insert(dib.bytes.end(), b.begin() + tableAt, b.begin() + tableAt + tableBytes);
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

namespace image_io {

// Unpacks run-length data of 8 bits (compression 1) or 4 bits (2) into rows stored bottom row
// first; rows must hold stride * height bytes. Returns false for top-down images, other
// compressions and an escape cut off by the end of the data. Data that simply stops without an end
// mark is accepted.
bool DecodeBmpRle(const std::uint8_t* data, std::size_t size, std::uint32_t compression, int width,
                  int height, std::uint8_t* rows, int stride, bool topDown) {
    if (topDown || (compression != 1 && compression != 2))
        return false;
    // Pixels that a delta skips, or that a short line or an early end leaves out, keep index 0.
    std::memset(rows, 0, static_cast<std::size_t>(stride) * height);
    const bool four = compression == 2;
    // Drops whatever falls outside the picture, so runs and deltas need no checks of their own. In
    // 4-bit rows the even pixel is the high half of the byte and the other half is preserved.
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
        // An encoded run. With 4 bits the value byte holds two indices used in turn: 05 12 gives 1
        // 2 1 2 1. x advances by the full count even if part of the run was dropped, and stays
        // there until an end of line.
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                put(x + k, y, four ? ((k & 1) ? value & 0x0f : value >> 4) : value);
            x += count;
            continue;
        }
        // A count of zero is an escape, and the second byte says which one.
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            // The two bytes move the position right and up by unsigned amounts, so a delta cannot
            // go back.
            if (i + 1 >= size)
                return false;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else { // absolute run
            // A 4-bit run packs two pixels to a byte, rounded up: 5 pixels take 3 bytes.
            const std::size_t bytes = four ? (static_cast<std::size_t>(value) + 1) / 2 : value;
            if (i + bytes > size)
                return false;
            for (int k = 0; k < value; ++k) {
                const int v = four ? ((k & 1) ? data[i + k / 2] & 0x0f : data[i + k / 2] >> 4) : data[i + k];
                put(x + k, y, v);
            }
            x += value;
            // Absolute runs are padded to an even number of bytes, so those 3 bytes advance the
            // position by 4. Without this the next pair would be read one byte off.
            i += (bytes + 1) & ~std::size_t{1};
        }
    }
    return true;
}

} // namespace image_io

namespace {

// Runs of equal bytes only: valid RLE8 and simple to check.
Bytes EncodeRle8(const ImageDesc& image) {
    Bytes out;
    const int w = image.Width(), h = image.Height();
    for (int y = 0; y < h; ++y) {
        // Rows are taken in memory order, bottom row first, which is the order that run-length BMP
        // data must have.
        const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.bufferWidth;
        int x = 0;
        while (x < w) {
            int run = 1;
            // The count is one byte, so longer runs are split at 255. The row 7 7 7 9 becomes 03
            // 07 01 09.
            while (x + run < w && run < 255 && row[x + run] == row[x])
                ++run;
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(row[x]);
            x += run;
        }
        // A zero count starts the mark that closes the row: 00 00 ends a line, and the last row
        // gets 00 01, which ends the bitmap.
        out.push_back(0);
        out.push_back(y == h - 1 ? 1 : 0);
    }
    return out;
}

} // namespace

// Variant 1 asks for run-length data and takes effect on 8-bit images; at other depths it is
// ignored and the image's DIB is written as it stands.
int SaveBmp(const std::string& path, const ImageDesc& image, int variant) {
    if (!image.IsAllocated())
        return kImageBadRange;
    PackedDib dib;
    try {
        if (variant == 1 && image.BitsPerPixel() == 8) {
            const Bytes rle = EncodeRle8(image);
            const std::size_t table = static_cast<std::size_t>(image.paletteColors) * 4;
            // Copies header and colour table in one piece, which relies on the table following the
            // header directly in the image's block.
            dib.bytes.assign(image.bitmapHeader, image.bitmapHeader + kDibInfoHeaderSize + table);
            // Offsets 16 and 20 are the compression and the size of the row data. Both are changed
            // in the copy, so the image itself still describes plain rows.
            StoreLE32(dib.bytes.data() + 16, 1);
            StoreLE32(dib.bytes.data() + 20, static_cast<std::uint32_t>(rle.size()));
            dib.bytes.insert(dib.bytes.end(), rle.begin(), rle.end());
        } else {
            dib = *image.dib;
        }
    } catch (const std::bad_alloc&) {
        return kImageNoMemory;
    }
    SaveFile out(path);
    if (!out.File())
        return kImageWriteError;
    if (!DibWriteBmp(&dib, out.File()))
        return kImageWriteError;
    return out.Commit() ? kImageOk : kImageWriteError;
}

// ---------------------------------------------------------------------------------------------
// PCX (ZSoft), version 5
//
//   field            type     offset
//   manufacturer     uint8    0      10
//   version          uint8    1      5
//   encoding         uint8    2      1 (run-length)
//   bits per pixel   uint8    3      per plane
//   xmin ymin xmax ymax uint16 4..11
//   resolution       uint16   12, 14
//   16-colour map    3 x 16   16
//   planes           uint8    65
//   bytes per line   uint16   66     per plane, even
//   palette info     uint16   68     1 colour, 2 grey
//   an 8-bit image ends with 0x0C and 256 RGB triples.

namespace {

// An unsupported mix of planes and depth is not an error here: kitBits becomes 0 and the result is
// still success, so ReadPcxInfo can report the file while LoadPcx refuses it.
int ParsePcx(const Bytes& b, PcxFileInfo& info) {
    if (b.size() < 128 || b[0] != 10 || b[2] != 1)
        return kImageBadFormat;
    info.version = b[1];
    info.bitsPerPixel = b[3];
    const int xmin = LoadLE16(&b[4]), ymin = LoadLE16(&b[6]), xmax = LoadLE16(&b[8]), ymax = LoadLE16(&b[10]);
    // Both corners are inclusive, hence the + 1: 0 to 639 is 640 pixels. A maximum below the
    // minimum gives zero or less and is caught at the end.
    info.width = xmax - xmin + 1;
    info.length = ymax - ymin + 1;
    info.planes = b[65];
    info.bytesPerLine = LoadLE16(&b[66]);
    info.paletteInterp = LoadLE16(&b[68]);
    if (info.planes == 1 && info.bitsPerPixel == 1)
        info.kitBits = 1;
    else if (info.planes == 4 && info.bitsPerPixel == 1)
        info.kitBits = 4;
    else if (info.planes == 1 && info.bitsPerPixel == 8)
        info.kitBits = 8;
    else if (info.planes == 3 && info.bitsPerPixel == 8)
        info.kitBits = 24;
    else
        info.kitBits = 0;
    if (info.width <= 0 || info.length <= 0)
        return kImageBadFormat;
    return kImageOk;
}

// Packs n bytes. A byte whose top two bits are set is a count from 1 to 63, and the byte after it
// is the value.
void PcxPackLine(Bytes& out, const std::uint8_t* line, int n) {
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 63 && line[x + run] == line[x])
            ++run;
        // A single byte of 0xC0 or more needs a count of 1, since a reader would take it for a
        // count itself: C5 is written as C1 C5, while a lone 10 stays as it is and 10 10 10
        // becomes C3 10.
        if (run > 1 || line[x] >= 0xC0)
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(line[x]);
        x += run;
    }
}

} // namespace

// info may be partly filled even when the result is a failure, because the fields are stored
// before the size is judged.
int ReadPcxInfo(const std::string& path, PcxFileInfo& info) {
    Bytes b;
    const int read = ReadFileOrFail(path, b);
    if (read != kImageOk)
        return read;
    return ParsePcx(b, info);
}

int LoadPcx(const std::string& path, ImageDesc& image) {
    Bytes b;
    int result = ReadFileOrFail(path, b);
    if (result != kImageOk)
        return result;
    PcxFileInfo info;
    result = ParsePcx(b, info);
    if (result != kImageOk)
        return result;
    if (info.kitBits == 0)
        return kImageUnsupported;
    const int w = info.width, h = info.length, planes = info.planes, bpl = info.bytesPerLine;
    // A stored line must cover the width, or the row loops below would read into the next plane or
    // line: 100 one-bit pixels need at least 13 bytes.
    if (!SideOk(w) || !SideOk(h) || bpl * 8 < w * info.bitsPerPixel)
        return kImageBadFormat;
    // One scan line is the planes one after another, each of bytesPerLine bytes.
    const std::uint64_t scan = static_cast<std::uint64_t>(planes) * bpl;
    const std::uint64_t total = scan * h;
    // Every run gives at most 63 bytes from 2 file bytes: a file too short for the rows is damaged.
    if (total > kMaxImageBytes || total > (b.size() - 128) * 63)
        return kImageBadFormat;
    // Allocated only after the total has been checked against the file's length, so a tiny file
    // cannot ask for a huge buffer.
    Bytes data(total);
    std::size_t i = 128, o = 0;
    // The pixel data is unpacked as one stream, so a run that crosses the end of a plane or line
    // is handled as well. The last run is cut at the total.
    while (o < total && i < b.size()) {
        std::uint8_t v = b[i++];
        int count = 1;
        if ((v & 0xC0) == 0xC0) {
            count = v & 0x3F;
            if (i >= b.size())
                break;
            v = b[i++];
        }
        for (int k = 0; k < count && o < total; ++k)
            data[o++] = v;
    }
    if (o < total)
        return kImageBadFormat;
    ImageDesc loaded;
    result = AllocImageForLoad(loaded, w, h, info.kitBits);
    if (result != kImageOk)
        return result;
    if (info.kitBits == 8) {
        // The marker and 256 triples make 769 bytes at the very end, and they must not overlap the
        // 128-byte header. If the marker is absent the new image's grey ramp stays in place.
        if (b.size() >= 128 + 769 && b[b.size() - 769] == 0x0C) {
            const std::uint8_t* p = &b[b.size() - 768];
            for (int k = 0; k < 256; ++k) {
                loaded.palette[4 * k] = p[3 * k + 2];
                loaded.palette[4 * k + 1] = p[3 * k + 1];
                loaded.palette[4 * k + 2] = p[3 * k];
            }
        }
    } else if (info.kitBits == 4) {
        for (int k = 0; k < 16; ++k) {
            loaded.palette[4 * k] = b[16 + 3 * k + 2];
            loaded.palette[4 * k + 1] = b[16 + 3 * k + 1];
            loaded.palette[4 * k + 2] = b[16 + 3 * k];
        }
    }
    // Has to come after the palette is filled, as the grey flag is derived from it.
    UpdateImageType(loaded);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* line = data.data() + y * scan;
        std::uint8_t* row = RowFromTop(loaded, y);
        if (info.kitBits == 24) {
            for (int x = 0; x < w; ++x) {
                row[3 * x + 2] = line[x];
                row[3 * x + 1] = line[bpl + x];
                row[3 * x] = line[2 * bpl + x];
            }
        } else if (info.kitBits == 4) {
            for (int x = 0; x < w; ++x) {
                int index = 0;
                // Each plane gives one bit of the index, the leftmost pixel being the top bit of
                // its byte. Pixel 10 is bit 5 of byte 1; if it is set in planes 0 and 2, the index
                // is 1 + 4 = 5.
                for (int p = 0; p < 4; ++p)
                    index |= ((line[p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
                row[x >> 1] = static_cast<std::uint8_t>((x & 1) ? (row[x >> 1] & 0xf0) | index
                                                                : (row[x >> 1] & 0x0f) | (index << 4));
            }
        } else {
            // The two row lengths are padded differently, so the shorter one limits the copy. For
            // 8 bits and a width of 5 the file has 6 bytes and the image row 8.
            std::memcpy(row, line, std::min<std::size_t>(loaded.bufferWidth, bpl));
        }
    }
    image = std::move(loaded);
    return kImageOk;
}

int SavePcx(const std::string& path, const ImageDesc& image) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    // The header's size fields have 16 bits.
    if (w > 65535 || h > 65535)
        return kImageBadRange;
    // A 1-bit file is read as black and white: other two-colour images, and 4-bit ones, are
    // written as 8-bit.
    const bool blackWhite = bits == 1 && image.palette[0] == 0 && image.palette[1] == 0 &&
                            image.palette[2] == 0 && image.palette[4] == 255 && image.palette[5] == 255 &&
                            image.palette[6] == 255;
    // The result is one of three layouts: one plane of 1 bit, one plane of 8 bits, or three planes
    // of 8 bits for true colour.
    const int planes = bits == 24 ? 3 : 1;
    const int planeBits = blackWhite ? 1 : 8;
    // Rounded up to whole bytes and then to an even count: 13 pixels of 1 bit take 2 bytes, and 5
    // pixels of 8 bits take 6.
    int bpl = (w * planeBits + 7) / 8;
    bpl += bpl & 1;
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = static_cast<std::uint8_t>(planeBits);
    // The minimum corner stays 0 from the cleared header, so the inclusive maximum is the size
    // less one.
    StoreLE16(&out[8], static_cast<std::uint16_t>(w - 1));
    StoreLE16(&out[10], static_cast<std::uint16_t>(h - 1));
    StoreLE16(&out[12], 96);
    StoreLE16(&out[14], 96);
    // Entry 1 of the 16-colour map becomes white; entry 0 stays black from the cleared header.
    if (blackWhite)
        std::fill(out.begin() + 19, out.begin() + 22, 255);
    out[65] = static_cast<std::uint8_t>(planes);
    StoreLE16(&out[66], static_cast<std::uint16_t>(bpl));
    StoreLE16(&out[68], (image.imageType & 1) ? 2 : 1);
    Bytes line(static_cast<std::size_t>(bpl) * planes);
    // Left empty when the image rows can be copied directly. The row loop uses that emptiness to
    // choose its branch.
    const Bytes indices = bits <= 4 && !blackWhite ? IndicesTopDown(image) : Bytes{};
    for (int y = 0; y < h; ++y) {
        std::fill(line.begin(), line.end(), 0);
        const std::uint8_t* row = RowFromTop(image, y);
        if (bits == 24) {
            for (int x = 0; x < w; ++x) {
                line[x] = row[3 * x + 2];
                line[bpl + x] = row[3 * x + 1];
                line[2 * bpl + x] = row[3 * x];
            }
        } else if (!indices.empty()) {
            std::memcpy(line.data(), &indices[static_cast<std::size_t>(y) * w], w);
        } else {
            std::memcpy(line.data(), row, std::min(bpl, image.bufferWidth));
        }
        // Planes are packed one by one, so a run does not cross from one plane or line into the
        // next.
        for (int p = 0; p < planes; ++p)
            PcxPackLine(out, line.data() + p * bpl, bpl);
    }
    if (planeBits == 8 && planes == 1) {
        out.push_back(0x0C);
        // The table has 256 entries whatever the image uses, because LoadPcx finds it by counting
        // back from the end of the file. Missing entries are black.
        for (int k = 0; k < 256; ++k) {
            const bool has = k < image.paletteColors;
            out.push_back(has ? image.palette[4 * k + 2] : 0);
            out.push_back(has ? image.palette[4 * k + 1] : 0);
            out.push_back(has ? image.palette[4 * k] : 0);
        }
    }
    return WriteAll(path, out);
}

// ---------------------------------------------------------------------------------------------
// TGA (Truevision)
//
//   field              type    offset
//   id length          uint8   0
//   colour map type    uint8   1
//   image type         uint8   2      1 mapped, 2 true colour, 3 grey; +8 run-length
//   map first entry    uint16  3
//   map length         uint16  5
//   map entry size     uint8   7      15, 16, 24 or 32
//   x, y origin        uint16  8, 10
//   width, height      uint16  12, 14
//   pixel depth        uint8   16
//   descriptor         uint8   17     bit 5: top row first, bit 4: right to left
//   then the id, the colour map and the pixels; written files end with the 2.0 footer.

namespace {

// ParseTga fills these by position, so the order of the fields must match its initializer.
struct TgaHeader {
    int idLength, mapType, type, mapFirst, mapLength, mapEntryBits, width, height, depth, descriptor;
};

int ParseTga(const Bytes& b, TgaHeader& t) {
    if (b.size() < 18)
        return kImageBadFormat;
    t = TgaHeader{
        b[0],  b[1], b[2], LoadLE16(&b[3]), LoadLE16(&b[5]), b[7], LoadLE16(&b[12]), LoadLE16(&b[14]),
        b[16], b[17]};
    // Bit 3 marks run-length data and the rest is the kind of picture: type 10 is true colour, 2,
    // packed.
    const int base = t.type & ~8;
    if (t.mapType > 1 || base < 1 || base > 3 || t.width == 0 || t.height == 0)
        return kImageBadFormat;
    return kImageOk;
}

// Returns 0 for combinations that cannot be loaded. True colour of every accepted depth ends up as
// 24 bits.
int TgaKitBits(const TgaHeader& t) {
    const int base = t.type & ~8;
    if (base == 1 && t.depth == 8 && t.mapType == 1)
        return 8;
    if (base == 3 && t.depth == 8)
        return 8;
    if (base == 2 && (t.depth == 15 || t.depth == 16 || t.depth == 24 || t.depth == 32))
        return 24;
    return 0;
}

// Used for map entries and pixels alike, both stored blue first. Five-bit channels are stretched
// to the full range, so 31 becomes 255 and 16 becomes 131; the top bit of a 16-bit value and the
// fourth byte of a 32-bit one are dropped.
platform::ColorRef TgaColor(const std::uint8_t* p, int bits) {
    if (bits == 15 || bits == 16) {
        const int v = LoadLE16(p);
        return platform::Rgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    return platform::Rgb(p[2], p[1], p[0]);
}

// Packs a row of n pixels into run packets, one pixel with a repeat count, and raw packets of
// differing pixels. Packets hold at most 128 pixels and end with the row, since the function is
// called for one row at a time.
void TgaPackRow(Bytes& out, const std::uint8_t* row, int n, int pixelBytes) {
    auto same = [&](int a, int c) {
        return std::memcmp(row + a * pixelBytes, row + c * pixelBytes, pixelBytes) == 0;
    };
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 128 && same(x, x + run))
            ++run;
        if (run > 1) {
            // The count is stored less one under the top bit: a run of 5 has the packet byte 0x84.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), row + x * pixelBytes, row + (x + 1) * pixelBytes);
            x += run;
            continue;
        }
        int raw = 1;
        // A raw packet stops before a pixel that equals its successor, leaving that pair to a run
        // packet. A B C C C becomes 01 A B 82 C.
        while (x + raw < n && raw < 128 && !(x + raw + 1 < n && same(x + raw, x + raw + 1)))
            ++raw;
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        out.insert(out.end(), row + x * pixelBytes, row + (x + raw) * pixelBytes);
        x += raw;
    }
}

} // namespace

int ReadTgaInfo(const std::string& path, TgaFileInfo& info) {
    Bytes b;
    const int read = ReadFileOrFail(path, b);
    if (read != kImageOk)
        return read;
    TgaHeader t;
    const int result = ParseTga(b, t);
    if (result != kImageOk)
        return result;
    info.width = t.width;
    info.length = t.height;
    info.bitsPerSample = t.depth;
    info.screenOrigin = (t.descriptor >> 5) & 1;
    info.imageType = t.type;
    info.kitBits = TgaKitBits(t);
    return kImageOk;
}

// The steps follow the file: header, id, colour map, pixels. Pixels are first unpacked in file
// order, then placed according to the descriptor's direction bits, so the run-length code need not
// know about direction.
int LoadTga(const std::string& path, ImageDesc& image) {
    Bytes b;
    int result = ReadFileOrFail(path, b);
    if (result != kImageOk)
        return result;
    TgaHeader t;
    result = ParseTga(b, t);
    if (result != kImageOk)
        return result;
    const int kitBits = TgaKitBits(t);
    if (kitBits == 0)
        return kImageUnsupported;
    // Rounded up to whole bytes, so a depth of 15 takes 2 bytes.
    const int pixelBytes = (t.depth + 7) / 8;
    const int mapEntryBytes = (t.mapEntryBits + 7) / 8;
    std::size_t at = 18 + static_cast<std::size_t>(t.idLength);
    // A true colour or grey file may carry a map too. Its size is needed in any case to find the
    // pixels, though its colours are used for mapped images only.
    const std::size_t mapBytes = t.mapType == 1 ? static_cast<std::size_t>(t.mapLength) * mapEntryBytes : 0;
    if (at + mapBytes > b.size())
        return kImageBadFormat;
    const std::uint64_t count = static_cast<std::uint64_t>(t.width) * t.height;
    // Cannot wrap, because the test above has shown that id and map fit in the file.
    const std::uint64_t left = b.size() - at - mapBytes;
    // A run-length packet holds at most 128 pixels in 1 + pixelBytes bytes.
    if (count * pixelBytes > kMaxImageBytes || count > ((t.type & 8) ? left * 128 : left / pixelBytes))
        return kImageBadFormat;
    ImageDesc loaded;
    result = AllocImageForLoad(loaded, t.width, t.height, kitBits);
    if (result != kImageOk)
        return result;
    if ((t.type & ~8) == 1) {
        if (t.mapEntryBits != 15 && t.mapEntryBits != 16 && t.mapEntryBits != 24 && t.mapEntryBits != 32)
            return kImageUnsupported;
        // Clears the grey ramp of the new image so that indices outside the file's map come out
        // black.
        std::memset(loaded.palette, 0, 256 * 4);
        // The map may start above 0: a first entry of 16 and a length of 16 fill entries 16 to 31.
        // Entries past 255 cannot be reached by an 8-bit pixel and are skipped.
        for (int k = 0; k < t.mapLength && t.mapFirst + k < 256; ++k) {
            const platform::ColorRef c =
                TgaColor(&b[at + static_cast<std::size_t>(k) * mapEntryBytes], t.mapEntryBits);
            std::uint8_t* e = loaded.palette + 4 * (t.mapFirst + k);
            e[0] = static_cast<std::uint8_t>(platform::BlueOf(c));
            e[1] = static_cast<std::uint8_t>(platform::GreenOf(c));
            e[2] = static_cast<std::uint8_t>(platform::RedOf(c));
        }
        UpdateImageType(loaded);
    }
    at += mapBytes;
    // Pixels in file order, unpacked.
    Bytes pixels;
    if (t.type & 8) {
        pixels.resize(count * pixelBytes);
        // Counts pixels, not bytes, which is why it is multiplied by pixelBytes at each use.
        std::uint64_t o = 0;
        while (o < count) {
            if (at >= b.size())
                return kImageBadFormat;
            const int packet = b[at++];
            // The low seven bits hold the count less one, so 0x83 repeats a pixel 4 times. The
            // last packet is cut to the pixels still missing, which keeps the writes inside the
            // buffer. Packets may run across row ends.
            const int n = static_cast<int>(std::min<std::uint64_t>((packet & 0x7F) + 1, count - o));
            if (packet & 0x80) {
                if (at + pixelBytes > b.size())
                    return kImageBadFormat;
                for (int k = 0; k < n; ++k)
                    std::memcpy(&pixels[(o + k) * pixelBytes], &b[at], pixelBytes);
                at += pixelBytes;
            } else {
                if (at + static_cast<std::size_t>(n) * pixelBytes > b.size())
                    return kImageBadFormat;
                std::memcpy(&pixels[o * pixelBytes], &b[at], static_cast<std::size_t>(n) * pixelBytes);
                at += static_cast<std::size_t>(n) * pixelBytes;
            }
            o += n;
        }
    } else {
        if (count * pixelBytes > b.size() - at)
            return kImageBadFormat;
        pixels.assign(b.begin() + at, b.begin() + at + count * pixelBytes);
    }
    const bool topFirst = (t.descriptor >> 5) & 1, rightToLeft = (t.descriptor >> 4) & 1;
    // r and c follow the file's order, while y and x are the place in the picture. With neither
    // direction bit set, the first file row of three goes to y = 2 and columns keep their order.
    for (int r = 0; r < t.height; ++r) {
        const int y = topFirst ? r : t.height - 1 - r;
        std::uint8_t* row = RowFromTop(loaded, y);
        for (int c = 0; c < t.width; ++c) {
            const int x = rightToLeft ? t.width - 1 - c : c;
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(r) * t.width + c) * pixelBytes];
            if (kitBits == 8) {
                row[x] = p[0];
            } else {
                const platform::ColorRef color = TgaColor(p, t.depth);
                row[3 * x] = static_cast<std::uint8_t>(platform::BlueOf(color));
                row[3 * x + 1] = static_cast<std::uint8_t>(platform::GreenOf(color));
                row[3 * x + 2] = static_cast<std::uint8_t>(platform::RedOf(color));
            }
        }
    }
    image = std::move(loaded);
    return kImageOk;
}

int SaveTga(const std::string& path, const ImageDesc& image, int variant) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    if (w > 65535 || h > 65535)
        return kImageBadRange;
    // A grey ramp needs no map, since the index itself is the brightness; it is written as type 3.
    // Other images of up to 8 bits are written with their map.
    const bool grey = bits == 8 && (image.imageType & 1);
    const bool mapped = bits <= 8 && !grey;
    // The packed form of a type is 8 higher, so a mapped image is type 1 or 9.
    const int type = (mapped ? 1 : grey ? 3 : 2) + (variant == 1 ? 8 : 0);
    const int pixelBytes = bits == 24 ? 3 : 1;
    Bytes out(18, 0);
    out[1] = mapped ? 1 : 0;
    out[2] = static_cast<std::uint8_t>(type);
    if (mapped) {
        StoreLE16(&out[5], static_cast<std::uint16_t>(image.paletteColors));
        out[7] = 24;
    }
    StoreLE16(&out[12], static_cast<std::uint16_t>(w));
    StoreLE16(&out[14], static_cast<std::uint16_t>(h));
    out[16] = static_cast<std::uint8_t>(pixelBytes * 8);
    // Top row first with the origin flag set: readers that ignore the flag see the same picture.
    out[17] = 0x20;
    // Three bytes per entry, to match the entry size of 24 in the header; the fourth palette byte
    // is left out.
    if (mapped)
        for (int k = 0; k < image.paletteColors; ++k)
            out.insert(out.end(), image.palette + 4 * k, image.palette + 4 * k + 3);
    const Bytes indices = bits < 8 ? IndicesTopDown(image) : Bytes{};
    // Holds the pixels without the image row's padding, which the format does not have.
    Bytes row(static_cast<std::size_t>(w) * pixelBytes);
    for (int y = 0; y < h; ++y) {
        if (bits < 8)
            std::memcpy(row.data(), &indices[static_cast<std::size_t>(y) * w], w);
        else
            std::memcpy(row.data(), RowFromTop(image, y), row.size());
        if (variant == 1)
            TgaPackRow(out, row.data(), w, pixelBytes);
        else
            out.insert(out.end(), row.begin(), row.end());
    }
    // The 2.0 footer: no extension or developer area.
    Put32(out, 0);
    Put32(out, 0);
    // The terminating zero belongs to the signature, so sizeof is meant to count it: 18 bytes, and
    // 26 with the two zero offsets before it.
    const char signature[] = "TRUEVISION-XFILE.";
    out.insert(out.end(), signature, signature + sizeof signature);
    return WriteAll(path, out);
}

// ---------------------------------------------------------------------------------------------
// BIF, the kit's own raster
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
    if (b.size() < 16 || std::memcmp(b.data(), "KBIF", 4) != 0)
        return kImageBadFormat;
    // Kept unsigned until SideOk has accepted them; the conversions to int below depend on that.
    const std::uint32_t w = LoadLE32(&b[4]), h = LoadLE32(&b[8]);
    const int bits = LoadLE16(&b[12]);
    if (!SideOk(w) || !SideOk(h) || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return kImageBadFormat;
    // Four bytes for each of the 2^bits entries: 8 bytes for 1 bit, 1024 for 8 bits.
    const std::uint64_t table = bits <= 8 ? (4u << bits) : 0;
    const std::uint64_t rows = static_cast<std::uint64_t>(DibRowStride(static_cast<int>(w), bits)) * h;
    // The size must match exactly, so both a truncated file and one with extra bytes are refused,
    // and the two copies below stay inside the buffer. A 10 x 10 image of 8 bits has rows of 12
    // bytes and needs 16 + 1024 + 120 = 1160.
    if (16 + table + rows != b.size())
        return kImageBadFormat;
    ImageDesc loaded;
    result = AllocImageForLoad(loaded, static_cast<int>(w), static_cast<int>(h), bits);
    if (result != kImageOk)
        return result;
    if (table)
        std::memcpy(loaded.palette, &b[16], table);
    // One block copy is enough because the file has the kit's own row order and padding.
    std::memcpy(loaded.pixels, &b[16 + table], rows);
    // The image type stored at offset 14 is not read; the grey flag is worked out again from the
    // palette.
    UpdateImageType(loaded);
    image = std::move(loaded);
    return kImageOk;
}

int SaveBif(const std::string& path, const ImageDesc& image) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int bits = image.BitsPerPixel();
    Bytes out;
    out.insert(out.end(), {'K', 'B', 'I', 'F'});
    Put32(out, static_cast<std::uint32_t>(image.Width()));
    Put32(out, static_cast<std::uint32_t>(image.Height()));
    Put16(out, static_cast<std::uint16_t>(bits));
    Put16(out, static_cast<std::uint16_t>(image.imageType));
    // Writes the full table for the depth and not paletteColors entries, since LoadBif derives the
    // table's length from the bits alone.
    if (bits <= 8)
        out.insert(out.end(), image.palette, image.palette + (4u << bits));
    out.insert(out.end(), image.pixels,
               image.pixels + static_cast<std::size_t>(image.bufferWidth) * image.Height());
    return WriteAll(path, out);
}

// ---------------------------------------------------------------------------------------------
// EPS: one page with the picture as hexadecimal samples, one point per pixel.

int SaveEps(const std::string& path, const ImageDesc& image) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height();
    // Grey pictures are written with one sample per pixel, others with three.
    const bool grey = (image.imageType & 1) != 0;
    const int components = grey ? 1 : 3;
    std::string text;
    char line[256];
    text += "%!PS-Adobe-3.0 EPSF-3.0\n";
    std::snprintf(line, sizeof line, "%%%%BoundingBox: 0 0 %d %d\n", w, h);
    text += line;
    text += "%%Creator: Kelmu\n%%LanguageLevel: 1\n%%EndComments\n";
    // picstr holds exactly one row of samples, and the scale makes the unit square w by h points,
    // the size given in the bounding box.
    std::snprintf(line, sizeof line, "gsave\n/picstr %d string def\n%d %d scale\n", w * components, w, h);
    text += line;
    // The matrix has a negative height and an offset of h because the samples start with the top
    // row while the page's y axis points up. The procedure reads the hexadecimal text that follows
    // it in the file.
    if (grey)
        std::snprintf(line, sizeof line,
                      "%d %d 8 [%d 0 0 -%d 0 %d]\n{currentfile picstr readhexstring pop} image\n", w, h, w, h,
                      h);
    else
        std::snprintf(
            line, sizeof line,
            "%d %d 8 [%d 0 0 -%d 0 %d]\n{currentfile picstr readhexstring pop} false 3 colorimage\n", w, h, w,
            h, h);
    text += line;
    static const char hex[] = "0123456789ABCDEF";
    int column = 0;
    // Breaks the line after 36 bytes, which is 72 characters. The count goes on across picture
    // rows, so line ends do not line up with them.
    auto putByte = [&](int v) {
        text += hex[(v >> 4) & 15];
        text += hex[v & 15];
        if (++column == 36) {
            text += '\n';
            column = 0;
        }
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Reading by colour lets one loop serve every depth, palette images included.
            const platform::ColorRef c = GetImagePixel(image, x, y);
            // In a grey image the three channels are equal, so red stands for them all.
            if (grey) {
                putByte(platform::RedOf(c));
            } else {
                putByte(platform::RedOf(c));
                putByte(platform::GreenOf(c));
                putByte(platform::BlueOf(c));
            }
        }
    // Closes a partly filled line, so that the next operator starts on a line of its own; a full
    // one has already been ended.
    if (column)
        text += '\n';
    text += "grestore\nshowpage\n%%EOF\n";
    return WriteAll(path, Bytes(text.begin(), text.end()));
}
