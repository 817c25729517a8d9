/*
 * Locates the parts of a bitmap block by arithmetic on its header, and builds, draws, converts,
 * loads and saves such blocks on top of that. The raw-header queries do no bounds checks, so a
 * block of unknown content goes through DibIsWellFormed, directly or through DibImageBits, before
 * its pixels are read. DibImageBits also turns away compressed rows. New blocks start in DibCreate
 * as zeroed memory with an info header, while blocks from files and plug-ins are put together
 * piece by piece and checked again before they are handed out. The plug-in folder is the only
 * state kept between calls.
 */
#include "plot/packed_dib.h"

#include "core/buffer.h"
#include "core/byte_order.h"
#include "core/paths.h"
#include "core/url_file.h"
#include "platform/clipboard.h"
#include "platform/prompt.h"
#include "plot/image_io.h"

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

using platform::ColorRef;

namespace {

// BMP file header (14 bytes): type "BM" uint16 at 0, file size uint32 at 2, two reserved uint16 at
// 6 and 8, offset of the pixel rows uint32 at 10.
constexpr std::size_t kFileHeaderSize = 14;
// Little-endian storage puts the low byte first: 19778 is 77 * 256 + 66, so 'B' (66) comes before
// 'M' (77) in the file.
constexpr std::uint16_t kBmpTag = 19778; // "BM"

std::uint32_t Field32(const std::uint8_t* h, int offset) {
    return LoadLE32(h + offset);
}

// Rounds up to a depth this code can create: 2 becomes 4, 5 becomes 8, and both 16 and 32 become
// 24, since new DIBs have no 16-bit or 32-bit form.
int RoundedBits(int bits) {
    if (bits <= 1)
        return 1;
    if (bits <= 4)
        return 4;
    if (bits <= 8)
        return 8;
    return 24;
}

// A core header ends after 12 bytes and has no compression field. Offset 16 would already lie in
// its colour table or rows, so such a DIB counts as uncompressed.
std::uint32_t Compression(const std::uint8_t* header) {
    return DibIsCoreHeader(header) ? 0 : Field32(header, 16);
}

void ErrorBeep() {
    // No sound device in the library: the bell on the diagnostic stream stands in.
    std::fputc('\a', stderr);
}

// Empty until SetImagePluginFolder is called, and empty means the program's own folder. It is read
// and written without a lock.
std::string g_pluginFolder;

std::string ProgramFolder() {
    char buffer[4096];
    // readlink does not add a terminator, so one byte of the buffer is held back for the one
    // written below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return "";
    buffer[n] = '\0';
    return GetFolderOfPath(buffer);
}

// The source's colours into bottom-up rows of blue, green and red, bytesPerPixel bytes a pixel (a
// fourth byte is left as it was).
void PutBottomUpBgr(const platform::ImageBits& source, std::uint8_t* rows, int stride, int bytesPerPixel) {
    for (int y = 0; y < source.height; ++y) {
        // y counts from the top row and the target's first row is the bottom one: with height 3, y
        // = 0 goes to row 2 and y = 2 to row 0.
        std::uint8_t* row = rows + static_cast<std::size_t>(source.height - 1 - y) * stride;
        for (int x = 0; x < source.width; ++x) {
            const ColorRef c = source.PixelColor(x, y);
            std::uint8_t* p = row + static_cast<std::size_t>(bytesPerPixel) * x;
            p[0] = static_cast<std::uint8_t>(platform::BlueOf(c));
            p[1] = static_cast<std::uint8_t>(platform::GreenOf(c));
            p[2] = static_cast<std::uint8_t>(platform::RedOf(c));
        }
    }
}

} // namespace

// Linear scan by squared distance, which orders the entries as the true distance would and needs
// no square root. The largest value is 3 * 255 * 255 = 195075 for byte components.
int LogicalPalette::NearestIndex(int red, int green, int blue) const {
    int best = 0;
    // A negative value marks that no entry has been measured yet, so the first one is taken
    // whatever its distance.
    long bestDistance = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const long dr = entries[i].red - red, dg = entries[i].green - green, db = entries[i].blue - blue;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when two entries are equally near.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Header queries

std::uint32_t DibHeaderSize(const std::uint8_t* header) {
    return LoadLE32(header);
}
bool DibIsCoreHeader(const std::uint8_t* header) {
    return DibHeaderSize(header) == kDibCoreHeaderSize;
}

// Core headers hold the size in unsigned 16-bit fields. Info headers hold signed 32-bit ones, so
// the cast is what lets a negative number come through.
int DibWidth(const std::uint8_t* header) {
    return DibIsCoreHeader(header) ? LoadLE16(header + 4) : static_cast<std::int32_t>(Field32(header, 4));
}
int DibHeight(const std::uint8_t* header) {
    return DibIsCoreHeader(header) ? LoadLE16(header + 6) : static_cast<std::int32_t>(Field32(header, 8));
}
int DibBitCount(const std::uint8_t* header) {
    return DibIsCoreHeader(header) ? LoadLE16(header + 10) : LoadLE16(header + 14);
}

// A non-zero colours-used field wins at every depth, so a 24-bit DIB may have a table too, and
// DibBits then skips it. The result has 16 bits: a field of 65537 would come out as 1, which is
// why callers reading outside data refuse fields above 256 before they use this.
std::uint16_t DibColorCount(const std::uint8_t* header) {
    if (!DibIsCoreHeader(header)) {
        const std::uint32_t used = Field32(header, 32);
        if (used != 0)
            return static_cast<std::uint16_t>(used);
    }
    switch (DibBitCount(header)) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// Core tables hold three bytes an entry and info tables four, so a full 8-bit table takes 768 or
// 1024 bytes.
std::uint32_t DibPaletteSize(const std::uint8_t* header) {
    return DibColorCount(header) * (DibIsCoreHeader(header) ? 3u : 4u);
}

// The rows have no stored offset in the block; they begin right after the table. A wrong header
// size or colour count therefore shifts the whole picture, and the result is only usable once both
// have been checked against the block's length.
std::uint8_t* DibBits(std::uint8_t* header) {
    return header + DibHeaderSize(header) + DibPaletteSize(header);
}
const std::uint8_t* DibBits(const std::uint8_t* header) {
    return header + DibHeaderSize(header) + DibPaletteSize(header);
}

std::int64_t DibRowStride(int width, int bits) {
    if (width <= 0 || bits <= 0 || bits > 32)
        return 0;
    // Rounds the bits up to whole 32-bit words, in 64 bits so that the product cannot overflow.
    // Width 5 at 24 bits: 120 + 31 = 151, 151 / 32 = 4 words, 16 bytes, of which 15 hold pixels.
    return ((static_cast<std::int64_t>(width) * bits + 31) / 32) * 4;
}

// The caller must provide at least 40 writable bytes. The colours-used field stays 0, so
// DibColorCount answers with the full table of the depth, and the block has to leave room for it.
void DibInitHeader(std::uint8_t* header, int width, int height, int bits) {
    std::memset(header, 0, kDibInfoHeaderSize);
    // Must come before the depth and the image size are stored, since both use the rounded value.
    bits = RoundedBits(bits);
    StoreLE32(header, kDibInfoHeaderSize);
    StoreLE32(header + 4, static_cast<std::uint32_t>(width));
    StoreLE32(header + 8, static_cast<std::uint32_t>(height));
    StoreLE16(header + 12, 1);
    StoreLE16(header + 14, static_cast<std::uint16_t>(bits));
    StoreLE32(header + 20, static_cast<std::uint32_t>(DibRowStride(width, bits) * height));
}

int DibWidth(const PackedDib* dib) {
    return DibIsWellFormed(dib) ? DibWidth(dib->Header()) : 0;
}
// The sign is kept: a top-down DIB gives a negative height here, and 0 means null or malformed.
int DibHeight(const PackedDib* dib) {
    return DibIsWellFormed(dib) ? DibHeight(dib->Header()) : 0;
}
int DibBitCount(const PackedDib* dib) {
    return DibIsWellFormed(dib) ? DibBitCount(dib->Header()) : 0;
}

// The checks run in an order where each makes the next read possible: the length covers the
// smallest header, then the header size is plausible and fits, then the fields, the table and the
// rows are measured.
bool DibIsWellFormed(const PackedDib* dib) {
    if (!dib || dib->bytes.size() < kDibCoreHeaderSize)
        return false;
    const std::uint8_t* h = dib->Header();
    const std::uint64_t size = dib->bytes.size();
    const std::uint32_t headerSize = DibHeaderSize(h);
    // Info headers must have at least 40 bytes because fields up to offset 35 are read below.
    // Sizes from 13 to 39 match neither layout and are refused.
    if (headerSize != kDibCoreHeaderSize && (headerSize < kDibInfoHeaderSize || headerSize > 256))
        return false;
    if (headerSize > size)
        return false;
    const int width = DibWidth(h);
    // Widened before taking the absolute value, because the most negative 32-bit height has no
    // positive 32-bit counterpart.
    const std::int64_t height = std::llabs(static_cast<std::int64_t>(DibHeight(h)));
    const int bits = DibBitCount(h);
    if (width <= 0 || height <= 0 || width > image_io::kMaxImageSide || height > image_io::kMaxImageSide)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // Has to precede DibPaletteSize, whose 16-bit count would turn a field of 65536 into 0 and so
    // hide the table.
    if (!DibIsCoreHeader(h) && Field32(h, 32) > 256)
        return false;
    const std::uint64_t offset = std::uint64_t{headerSize} + DibPaletteSize(h);
    if (offset > size)
        return false;
    const std::uint32_t compression = Compression(h);
    // offset <= size was established above, so the unsigned subtraction cannot wrap. Spare bytes
    // after the rows are accepted.
    if (compression == 0)
        return static_cast<std::uint64_t>(DibRowStride(width, bits)) * height <= size - offset;
    // RLE rows have no length that follows from width and height, so the image-size field is
    // compared instead. The compressed data itself is not looked at.
    if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4))
        return Field32(h, 20) <= size - offset;
    // Bit fields and other compressions end here, as does RLE at a depth that does not match it.
    return false;
}

// The block is header, full table and rows in one allocation. A 10 x 10 image at 8 bits has a
// stride of 12, so it takes 40 + 1024 + 120 = 1184 bytes.
DibHandle DibCreate(int width, int height, int bits) {
    bits = RoundedBits(bits);
    if (width <= 0 || height <= 0 || width > image_io::kMaxImageSide || height > image_io::kMaxImageSide)
        return nullptr;
    const std::uint64_t rows = static_cast<std::uint64_t>(DibRowStride(width, bits)) * height;
    // Both sides may be within their limit while the product is still too large, so the total is
    // bounded separately before memory is asked for.
    if (rows > image_io::kMaxImageBytes)
        return nullptr;
    const std::uint64_t colors = bits <= 8 ? (1u << bits) : 0;
    try {
        auto dib = std::make_unique<PackedDib>();
        dib->bytes.assign(kDibInfoHeaderSize + colors * 4 + rows, 0);
        DibInitHeader(dib->Header(), width, height, bits);
        return dib;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

platform::ImageBits DibImageBits(const PackedDib& dib) {
    platform::ImageBits bits;
    // The default-constructed result is returned for malformed or compressed blocks, and callers
    // test it with IsValid().
    if (!DibIsWellFormed(&dib) || Compression(dib.Header()) != 0)
        return bits;
    const std::uint8_t* h = dib.Header();
    const int height = DibHeight(h);
    bits.width = DibWidth(h);
    // The negation cannot overflow, because DibIsWellFormed has limited the height to
    // kMaxImageSide in either direction.
    bits.height = height < 0 ? -height : height;
    bits.bottomUp = height > 0;
    bits.bitsPerPixel = DibBitCount(h);
    bits.stride = static_cast<int>(DibRowStride(bits.width, bits.bitsPerPixel));
    bits.pixels = DibBits(h);
    bits.paletteEntries = DibColorCount(h);
    // The table follows the header directly. Its entries are 3 or 4 bytes wide, so readers need
    // paletteEntryBytes to step through it.
    bits.palette = bits.paletteEntries > 0 ? h + DibHeaderSize(h) : nullptr;
    bits.paletteEntryBytes = DibIsCoreHeader(h) ? 3 : 4;
    return bits;
}

// ---------------------------------------------------------------------------------------------
// Whole-block operations

int DrawDib(platform::DC& dc, const platform::Rect& destination, const PackedDib* dib,
            const platform::Rect* source, const LogicalPalette* /*palette*/) {
    if (!dib)
        return 0;
    const platform::ImageBits bits = DibImageBits(*dib);
    if (!bits.IsValid())
        return 0;
    // Surfaces here are true colour, so a background palette changes nothing.
    if (source) {
        const int width = std::abs(destination.Width()), height = std::abs(destination.Height());
        // Equal sizes mean no scaling, so the pixels are drawn one to one. A source rectangle with
        // a negative side never matches the absolute values and goes to the stretching call.
        if (source->Width() == width && source->Height() == height) {
            dc.DrawImage(bits, destination.left, destination.top, *source);
            return bits.height;
        }
        dc.StretchImage(bits, destination, *source);
        // When stretching from a part of the picture, the count is the height of that part; the
        // one-to-one case returns the height of the whole DIB.
        return std::abs(source->Height());
    }
    dc.StretchImage(bits, destination, platform::Rect{0, 0, bits.width, bits.height});
    return bits.height;
}

int DibCreatePalette(const PackedDib* dib, LogicalPalette& palette) {
    if (!DibIsWellFormed(dib))
        return 0;
    const std::uint8_t* h = dib->Header();
    const int count = DibColorCount(h);
    // A DIB without a table returns before the palette is touched, so the caller's entries
    // survive.
    if (count == 0)
        return 0;
    const int entryBytes = DibIsCoreHeader(h) ? 3 : 4;
    const std::uint8_t* table = h + DibHeaderSize(h);
    palette.version = 0x300;
    palette.entries.assign(count, PaletteEntry{});
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = table + i * entryBytes;
        // The table stores blue, green, red, while PaletteEntry is red, green, blue, hence the
        // reversed indices.
        palette.entries[i] = PaletteEntry{e[2], e[1], e[0], 0};
    }
    return 1;
}

// Copies the bytes as they are without checking them, so a malformed block gives an equally
// malformed copy.
DibHandle DibCopy(const PackedDib* dib) {
    if (!dib)
        return nullptr;
    try {
        return std::make_unique<PackedDib>(*dib);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Indexed pictures keep their pixel indices and get a colour table; deeper ones are rewritten as
// 24-bit colour. Either way the result is bottom-up.
DibHandle BitmapToDib(const platform::ImageBuffer& bitmap, const LogicalPalette* palette) {
    const platform::ImageBits source = bitmap.Bits();
    // The pixel store must really hold stride * height bytes, because the row copies below trust
    // those two numbers.
    if (!source.IsValid() || bitmap.pixels.size() < static_cast<std::size_t>(source.stride) *
                                                        static_cast<std::size_t>(source.height))
        return nullptr;
    const int bits = RoundedBits(source.bitsPerPixel);
    DibHandle dib = DibCreate(source.width, source.height, bits);
    if (!dib)
        return nullptr;
    std::uint8_t* h = dib->Header();
    std::uint8_t* table = h + kDibInfoHeaderSize;
    std::uint8_t* rows = DibBits(h);
    const int stride = static_cast<int>(DibRowStride(source.width, bits));
    if (bits <= 8) {
        const int count = 1 << bits;
        // The bitmap's own table has four bytes an entry. Only three are copied, so the fourth
        // byte stays 0 from DibCreate.
        const int own = static_cast<int>(bitmap.palette.size() / 4);
        for (int i = 0; i < count; ++i) {
            std::uint8_t* e = table + 4 * i;
            // The bitmap's own colours come first, then the given palette, then greys. If the
            // chosen table is shorter than the depth allows, the remaining entries stay black.
            if (i < own) {
                std::copy_n(bitmap.palette.begin() + 4 * i, 3, e);
            } else if (own == 0 && palette && i < static_cast<int>(palette->entries.size())) {
                e[0] = palette->entries[i].blue;
                e[1] = palette->entries[i].green;
                e[2] = palette->entries[i].red;
            } else if (own == 0 && !palette) {
                // Monochrome bitmaps come out black and white, others as a grey ramp.
                const int v = count == 1 ? 0 : i * 255 / (count - 1);
                // With 16 colours the step is 255 / 15 = 17, giving 0, 17, 34 up to 255; with 2
                // colours the values are 0 and 255.
                e[0] = e[1] = e[2] = static_cast<std::uint8_t>(v);
            }
        }
        const int rowBytes = static_cast<int>(DibRowStride(source.width, source.bitsPerPixel));
        for (int y = 0; y < source.height; ++y) {
            // The target is bottom-up, so a top-down source is read from its last row: with height
            // 4, target row 0 comes from source row 3.
            const int from = source.bottomUp ? y : source.height - 1 - y;
            std::memcpy(rows + static_cast<std::size_t>(y) * stride,
                        bitmap.pixels.data() + static_cast<std::size_t>(from) * source.stride,
                        static_cast<std::size_t>(std::min(rowBytes, stride)));
        }
        return dib;
    }
    PutBottomUpBgr(source, rows, stride, 3);
    return dib;
}

DibHandle BitmapToDib(const platform::DC& memorySurface, const LogicalPalette* palette) {
    platform::ImageBuffer bitmap;
    if (!memorySurface.GetImage(bitmap))
        return nullptr;
    return BitmapToDib(bitmap, palette);
}

bool DibCopyToClipboard(const PackedDib* dib) {
    // The clipboard receives the packed block itself, without the 14-byte header a BMP file begins
    // with.
    if (!DibIsWellFormed(dib))
        return false;
    return platform::SetClipboardDib(dib->bytes);
}

// ---------------------------------------------------------------------------------------------
// BMP files

int DibWriteBmp(PackedDib* dib, std::FILE* file) {
    if (!dib || !file || !DibIsWellFormed(dib) || DibIsCoreHeader(dib->Header()))
        return 0;
    std::uint8_t* h = dib->Header();
    const std::uint32_t compression = Compression(h);
    std::uint64_t imageBytes;
    if (compression == 1 || compression == 2) {
        // For RLE this field is the only record of the data's length, so it is used and not
        // overwritten.
        imageBytes = Field32(h, 20);
    } else {
        imageBytes = static_cast<std::uint64_t>(DibRowStride(DibWidth(h), DibBitCount(h))) *
                     std::llabs(static_cast<std::int64_t>(DibHeight(h)));
        StoreLE32(h + 20, static_cast<std::uint32_t>(imageBytes));
    }
    // Counted from the header rather than from the vector, so spare bytes at the end are not
    // written. A 10 x 10 image at 24 bits has 320 row bytes: 40 + 0 + 320 = 360, a file size of
    // 374 and a row offset of 54.
    const std::uint64_t dibBytes = DibHeaderSize(h) + std::uint64_t{DibPaletteSize(h)} + imageBytes;
    std::uint8_t fileHeader[kFileHeaderSize] = {};
    StoreLE16(fileHeader, kBmpTag);
    StoreLE32(fileHeader + 2, static_cast<std::uint32_t>(dibBytes + kFileHeaderSize));
    StoreLE32(fileHeader + 10,
              static_cast<std::uint32_t>(kFileHeaderSize + DibHeaderSize(h) + DibPaletteSize(h)));
    if (std::fwrite(fileHeader, 1, kFileHeaderSize, file) != kFileHeaderSize)
        return 0;
    if (std::fwrite(h, 1, dibBytes, file) != dibBytes)
        return 0;
    return 1;
}

int DibSaveFile(const PackedDib* dib, const std::string& path) {
    if (!dib || !DibIsWellFormed(dib) || DibIsCoreHeader(dib->Header()))
        return 0;
    SaveFile out(path);
    if (!out.File())
        return 0;
    // The image-size field is brought up to date in a copy; the caller's block stays as it was.
    PackedDib copy;
    try {
        copy = *dib;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!DibWriteBmp(&copy, out.File()))
        return 0;
    // Commit is reached only after a complete write; every earlier return leaves it uncalled,
    // which is what keeps the old file in place.
    return out.Commit() ? 1 : 0;
}

int DibReadFile(DibHandle& out, const std::string& pathOrUrl) {
    // Cleared first, so that every failure below leaves the caller with a null handle and not the
    // previous picture.
    out.reset();
    QZ_UrlFile source;
    if (!source.Open(pathOrUrl, kOpenRead | kOpenBinary))
        return 0;
    std::uint8_t fileHeader[kFileHeaderSize];
    if (source.Read(fileHeader, kFileHeaderSize) != kFileHeaderSize || LoadLE16(fileHeader) != kBmpTag)
        return 0;
    std::uint8_t sizeField[4];
    if (source.Read(sizeField, 4) != 4)
        return 0;
    const std::uint32_t headerSize = LoadLE32(sizeField);
    // Also bounds the first allocation, which is made before anything else in the header is known.
    if (headerSize != kDibCoreHeaderSize && (headerSize < kDibInfoHeaderSize || headerSize > 256))
        return 0;
    try {
        // The block is sized from the checked header, never from the file-size field alone.
        auto dib = std::make_unique<PackedDib>();
        dib->bytes.assign(headerSize, 0);
        // The size field was already taken from the stream, so it is put back at the front and the
        // rest of the header is read behind it.
        std::memcpy(dib->bytes.data(), sizeField, 4);
        if (source.Read(dib->bytes.data() + 4, headerSize - 4) != headerSize - 4)
            return 0;
        const std::uint8_t* h = dib->Header();
        const int width = DibWidth(h);
        const std::int64_t height = std::llabs(static_cast<std::int64_t>(DibHeight(h)));
        const int bits = DibBitCount(h);
        if (width <= 0 || height <= 0 || width > image_io::kMaxImageSide || height > image_io::kMaxImageSide)
            return 0;
        if (!DibIsCoreHeader(h) && Field32(h, 32) > 256)
            return 0;
        const std::uint32_t compression = Compression(h);
        std::uint64_t pixelBytes = 0;
        if (compression == 0)
            pixelBytes = static_cast<std::uint64_t>(DibRowStride(width, bits)) * height;
        else if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4))
            pixelBytes = Field32(h, 20);
        else
            return 0;
        // DibRowStride gives 0 for depths outside 1 to 32, so those files are stopped here, as is
        // an RLE file with an empty image-size field.
        if (pixelBytes == 0 || pixelBytes > image_io::kMaxImageBytes)
            return 0;
        const std::uint32_t paletteBytes = DibPaletteSize(h);
        // Resizing may move the block, so h must not be used from here on; the values needed later
        // were taken out of the header beforehand.
        dib->bytes.resize(headerSize + paletteBytes);
        if (source.Read(dib->bytes.data() + headerSize, paletteBytes) != paletteBytes)
            return 0;
        // Some writers leave a gap before the rows.
        std::uint64_t position = kFileHeaderSize + headerSize + paletteBytes;
        const std::uint32_t rowsOffset = LoadLE32(fileHeader + 10);
        // Without a gap an 8-bit file with a full table has its rows at 14 + 40 + 1024 = 1078; an
        // offset of 1086 makes 8 bytes to skip. The gap is read and dropped, since DibBits expects
        // the rows directly after the table.
        if (rowsOffset > position) {
            std::uint64_t gap = rowsOffset - position;
            if (gap > (1u << 20))
                return 0;
            std::uint8_t skip[4096];
            while (gap > 0) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(gap, sizeof skip));
                if (source.Read(skip, n) != n)
                    return 0;
                gap -= n;
            }
        }
        // Grown chunk by chunk, so that a truncated file never makes the whole block.
        std::uint64_t have = 0;
        while (have < pixelBytes) {
            // Steps of at most 1 MiB: 2.5 MiB of pixels are read as 1, 1 and 0.5, and a short read
            // ends the load.
            const std::uint64_t chunk = std::min<std::uint64_t>(pixelBytes - have, 1u << 20);
            const std::size_t at = dib->bytes.size();
            dib->bytes.resize(at + chunk);
            const std::size_t got = source.Read(dib->bytes.data() + at, chunk);
            if (got != chunk)
                return 0;
            have += chunk;
        }
        // Catches what passed the earlier tests, such as a depth of 7 or 12, which has a stride
        // but is not a bitmap depth.
        if (!DibIsWellFormed(dib.get()))
            return 0;
        out = std::move(dib);
        return 1;
    } catch (const std::bad_alloc&) {
        out.reset();
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Image plug-ins

void SetImagePluginFolder(const std::string& folder) {
    // Plug-in names are appended to this string without a separator, so the folder has to end with
    // one.
    g_pluginFolder = folder;
}

std::string ImagePluginFolder() {
    return g_pluginFolder.empty() ? ProgramFolder() : g_pluginFolder;
}

namespace {

// A 32-bit screen bitmap of an uncompressed DIB.
std::unique_ptr<platform::ImageBuffer> ScreenBitmapOf(const PackedDib& dib) {
    const platform::ImageBits bits = DibImageBits(dib);
    if (!bits.IsValid())
        return nullptr;
    auto bitmap = std::make_unique<platform::ImageBuffer>();
    if (!bitmap->Allocate(bits.width, bits.height, 32, true))
        return nullptr;
    // The rows are written bottom first, matching the bottom-up DIB order, and the fourth byte of
    // each pixel keeps what Allocate left there.
    PutBottomUpBgr(bits, bitmap->pixels.data(), bitmap->stride, 4);
    return bitmap;
}

// The plug-in's two blocks as one DIB, after checking that each holds what its header says.
DibHandle DibOfPluginBlocks(void* info, void* bits) {
    if (!info || !bits)
        return nullptr;
    // Only valid for pointers from malloc, as the plug-in contract requires. The usable size may
    // exceed what was requested, so it is an upper limit for reading and not the exact length.
    const std::size_t infoSize = malloc_usable_size(info), bitsSize = malloc_usable_size(bits);
    const auto* h = static_cast<const std::uint8_t*>(info);
    // The order matters: the header-size field is read only once the block is known to hold at
    // least 12 bytes.
    if (infoSize < kDibInfoHeaderSize && !(infoSize >= kDibCoreHeaderSize && DibIsCoreHeader(h)))
        return nullptr;
    const std::uint32_t headerSize = DibHeaderSize(h);
    if ((headerSize != kDibCoreHeaderSize && (headerSize < kDibInfoHeaderSize || headerSize > 256)) ||
        headerSize > infoSize)
        return nullptr;
    if (!DibIsCoreHeader(h) && Field32(h, 32) > 256)
        return nullptr;
    const std::uint64_t tableEnd = std::uint64_t{headerSize} + DibPaletteSize(h);
    if (tableEnd > infoSize || Compression(h) != 0)
        return nullptr;
    // The sides are not yet limited here, so the product is formed in 64 bits and compared with
    // the real block size before anything is copied.
    const std::uint64_t rows = static_cast<std::uint64_t>(DibRowStride(DibWidth(h), DibBitCount(h))) *
                               std::llabs(static_cast<std::int64_t>(DibHeight(h)));
    if (rows == 0 || rows > bitsSize || rows > image_io::kMaxImageBytes)
        return nullptr;
    try {
        auto dib = std::make_unique<PackedDib>();
        dib->bytes.resize(tableEnd + rows);
        std::memcpy(dib->bytes.data(), h, tableEnd);
        std::memcpy(dib->bytes.data() + tableEnd, bits, rows);
        return DibIsWellFormed(dib.get()) ? std::move(dib) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<platform::ImageBuffer> LoadImageAsBitmap(const std::string& path) {
    // The marker is looked for anywhere in the string, not just at its start.
    if (path.find("http://") != std::string::npos || path.find("ftp://") != std::string::npos)
        return nullptr;
    const char* plugin = nullptr;
    if (EndsWithNoCase(path, ".JPG") || EndsWithNoCase(path, ".JPE")) {
        plugin = "IFJPEG.SPI";
    } else if (EndsWithNoCase(path, ".GIF")) {
        plugin = "IFGIF.SPI";
    } else if (EndsWithNoCase(path, ".BMP")) {
        DibHandle dib;
        if (!DibReadFile(dib, path))
            return nullptr;
        return ScreenBitmapOf(*dib);
    } else {
        return nullptr;
    }
    // RTLD_NOW resolves the plug-in's symbols at once, so a missing one fails here and not in the
    // middle of the call. RTLD_LOCAL keeps its symbols away from libraries loaded later.
    void* library = ::dlopen((ImagePluginFolder() + plugin).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        ErrorBeep();
        return nullptr;
    }
    auto entry = reinterpret_cast<GetPictureEntry>(::dlsym(library, "GetPicture"));
    if (!entry) {
        ::dlclose(library);
        ErrorBeep();
        return nullptr;
    }
    char buffer[256] = {};
    // string::copy adds no terminator; the zeroed buffer supplies it. The plug-in takes a writable
    // char*, so it gets this copy, limited to 255 characters.
    path.copy(buffer, sizeof buffer - 1);
    void* info = nullptr;
    void* bits = nullptr;
    const int result = entry(buffer, 0, 0, &info, &bits, nullptr, 0);
    // The blocks are the caller's to free, so both go into holders before any return below,
    // including the one for a failed call. They come from malloc and not from the library's own
    // memory, so they can still be read after it is unloaded.
    const ForeignBlock heldInfo(info);
    const ForeignBlock heldBits(bits);
    ::dlclose(library);
    if (result != 0) {
        ErrorBeep();
        return nullptr;
    }
    DibHandle dib = DibOfPluginBlocks(info, bits);
    if (!dib)
        return nullptr;
    return ScreenBitmapOf(*dib);
}

// ---------------------------------------------------------------------------------------------
// 8-bit tools

int DibPixel8(const PackedDib* dib, int x, int y) {
    if (!dib)
        return -1;
    const platform::ImageBits bits = DibImageBits(*dib);
    if (!bits.IsValid() || bits.paletteEntries == 0 || bits.bitsPerPixel != 8)
        return -1;
    if (x < 0 || x >= bits.width || y < 0 || y >= bits.height)
        return -1;
    // y counts from the bottom, so it is the stored row for bottom-up data and is mirrored for
    // top-down data.
    const int row = bits.bottomUp ? y : bits.height - 1 - y;
    return bits.pixels[static_cast<std::size_t>(row) * bits.stride + x];
}

int DibApplyPalette(PackedDib* dib, const LogicalPalette& palette) {
    if (!DibIsWellFormed(dib))
        return 0;
    std::uint8_t* h = dib->Header();
    // The shorter of the two tables sets the limit: a 16-entry palette on a 256-colour DIB changes
    // entries 0 to 15 and leaves the others alone.
    const int count = std::min<int>(DibColorCount(h), static_cast<int>(palette.entries.size()));
    const int entryBytes = DibIsCoreHeader(h) ? 3 : 4;
    std::uint8_t* table = h + DibHeaderSize(h);
    for (int i = 0; i < count; ++i) {
        std::uint8_t* e = table + i * entryBytes;
        e[0] = palette.entries[i].blue;
        e[1] = palette.entries[i].green;
        e[2] = palette.entries[i].red;
    }
    return 1;
}

int DibWritePaletteText(const PackedDib* dib, const std::string& path) {
    if (!DibIsWellFormed(dib))
        return 0;
    const std::uint8_t* h = dib->Header();
    const int count = DibColorCount(h);
    if (count == 0)
        return 0;
    SaveFile out(path);
    if (!out.File())
        return 0;
    const int entryBytes = DibIsCoreHeader(h) ? 3 : 4;
    const std::uint8_t* table = h + DibHeaderSize(h);
    std::fputs("No\tR\tG\tB\tSymbole\tNote\n", out.File());
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = table + i * entryBytes;
        // The columns run red, green, blue, so the stored blue-first bytes are printed in reverse.
        std::fprintf(out.File(), "%2d\t%3d\t%3d\t%3d\t0\t0\n", i, e[2], e[1], e[0]);
    }
    return out.Commit() ? 1 : 0;
}

// Returns 1 only when pixels were changed; 0 covers unsuitable input as well as a table that is
// already in order.
int DibSortByLuminance(PackedDib* dib) {
    if (!DibIsWellFormed(dib))
        return 0;
    std::uint8_t* h = dib->Header();
    const int count = DibColorCount(h);
    if (count == 0 || DibBitCount(h) != 8 || Compression(h) != 0)
        return 0;
    const int entryBytes = DibIsCoreHeader(h) ? 3 : 4;
    const std::uint8_t* table = h + DibHeaderSize(h);
    std::vector<int> luminance(count);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = table + i * entryBytes;
        // Integer weights in hundredths: they add up to 98, so white gives 98 * 255 = 24990.
        luminance[i] = 28 * e[2] + 59 * e[1] + 11 * e[0];
    }
    // A table running steadily in either direction counts as sorted, including one whose colours
    // are all equally bright.
    if (std::is_sorted(luminance.begin(), luminance.end()) ||
        std::is_sorted(luminance.begin(), luminance.end(), std::greater<int>()))
        return 0;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Stable, so equally bright colours keep their order. Luminances 50, 10, 30 give the order 1,
    // 2, 0, and the map then sends index 0 to 2, 1 to 0 and 2 to 1.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return luminance[a] < luminance[b]; });
    // Each pixel becomes its colour's rank from dark to light.
    std::uint8_t map[256];
    // Starts as the identity, so pixel values beyond a short colour table stay as they are.
    std::iota(map, map + 256, 0);
    for (int rank = 0; rank < count; ++rank)
        map[order[rank]] = static_cast<std::uint8_t>(rank);
    const platform::ImageBits bits = DibImageBits(*dib);
    std::uint8_t* pixels = DibBits(h);
    const std::size_t n = static_cast<std::size_t>(bits.stride) * bits.height;
    for (std::size_t i = 0; i < n; ++i)
        pixels[i] = map[pixels[i]];
    return 1;
}

// The source must have four-byte palette entries, since the table is copied in one piece;
// ShrinkDib8 refuses core headers for that reason.
DibHandle DibWithColourTable(int width, int height, const platform::ImageBits& source) {
    DibHandle dib = DibCreate(width, height, 8);
    if (!dib)
        return nullptr;
    std::uint8_t* header = dib->Header();
    // The image-size field may be 0 for uncompressed rows; DibWriteBmp fills it in again when the
    // DIB is saved.
    StoreLE32(header + 20, 0);
    std::memcpy(header + kDibInfoHeaderSize, source.palette,
                static_cast<std::size_t>(std::min(source.paletteEntries, 256)) * 4);
    return dib;
}

// Keeps one pixel out of each factor x factor square, without averaging, because the mean of two
// palette indices is not a colour between them.
DibHandle ShrinkDib8(const PackedDib* dib, int factor) {
    if (!dib || factor <= 0)
        return nullptr;
    const platform::ImageBits bits = DibImageBits(*dib);
    if (!bits.IsValid() || bits.bitsPerPixel != 8 || DibIsCoreHeader(dib->Header()))
        return nullptr;
    // Rounds down, so leftover pixels at the right and top are dropped: width 10 with factor 3
    // gives 3 columns, taken from 0, 3 and 6.
    const int width = bits.width / factor, height = bits.height / factor;
    if (width <= 0 || height <= 0)
        return nullptr;
    DibHandle small = DibWithColourTable(width, height, bits);
    if (!small)
        return nullptr;
    std::uint8_t* h = small->Header();
    std::uint8_t* rows = DibBits(h);
    const std::int64_t stride = DibRowStride(width, 8);
    for (int i = 0; i < height; ++i) {
        const int fromBottom = factor * i;
        const int row = bits.bottomUp ? fromBottom : bits.height - 1 - fromBottom;
        const std::uint8_t* from = bits.pixels + static_cast<std::size_t>(row) * bits.stride;
        std::uint8_t* to = rows + i * stride;
        for (int j = 0; j < width; ++j)
            to[j] = from[static_cast<std::size_t>(factor) * j];
    }
    return small;
}

// Maps every pixel to its nearest palette entry, so the work grows with pixels times entries. An
// index is stored in one byte, so the palette must have no more than 256 entries.
DibHandle TrueColorToPalette8(const PackedDib* dib, const LogicalPalette& palette) {
    if (!dib)
        return nullptr;
    const platform::ImageBits bits = DibImageBits(*dib);
    if (!bits.IsValid())
        return nullptr;
    if (bits.paletteEntries > 0) {
        platform::ShowMessage("Not in true color!!");
        return nullptr;
    }
    DibHandle indexed = DibCreate(bits.width, bits.height, 8);
    if (!indexed)
        return nullptr;
    std::uint8_t* h = indexed->Header();
    StoreLE32(h + 20, 0);
    std::uint8_t* rows = DibBits(h);
    const std::int64_t stride = DibRowStride(bits.width, 8);
    for (int y = 0; y < bits.height; ++y) {
        std::uint8_t* row = rows + (bits.height - 1 - y) * stride;
        for (int x = 0; x < bits.width; ++x) {
            const ColorRef c = bits.PixelColor(x, y);
            row[x] = static_cast<std::uint8_t>(
                palette.NearestIndex(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c)));
        }
    }
    // Writes the same entries in the same order as NearestIndex searched them, so the stored
    // indices point at the matching colours.
    DibApplyPalette(indexed.get(), palette);
    return indexed;
}

// The values are fractions of all row bytes and not counts, so they add up to about 1. The array
// is filled only on success.
int DibHistogram8(const PackedDib* dib, float values[256]) {
    if (!dib)
        return 0;
    const platform::ImageBits bits = DibImageBits(*dib);
    if (!bits.IsValid())
        return 0;
    if (bits.paletteEntries != 256) {
        platform::ShowMessage("Not a 8bit DIB !!");
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(bits.stride) * bits.height;
    std::vector<std::uint64_t> counts(256, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++counts[bits.pixels[i]];
    // Divided in double and narrowed at the end, since a float cannot hold large counts exactly.
    for (int v = 0; v < 256; ++v)
        values[v] = static_cast<float>(static_cast<double>(counts[v]) / static_cast<double>(n));
    return 1;
}
