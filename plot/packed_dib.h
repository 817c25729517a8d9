#pragma once
// Packed device-independent bitmaps: one block holding a bitmap header (the 40-byte info header or
// the 12-byte core header, told apart by the header-size field), the colour table and the pixel
// rows, bottom row first, each row padded to 4 bytes. This is the clipboard's bitmap layout and the
// one every cached picture, colour bar and legend passes through.
//
// Layout of the info header (little-endian):
//   field            type     offset
//   header size      uint32   0      40 (12 for a core header, larger for the later variants)
//   width            int32    4      (core: uint16 at 4)
//   height           int32    8      (core: uint16 at 6) negative for top-down rows
//   planes           uint16   12     (core: 8)
//   bits per pixel   uint16   14     (core: 10)
//   compression      uint32   16     0 none, 1 RLE8, 2 RLE4, 3 bit fields
//   image size       uint32   20
//   x, y resolution  int32    24, 28 pixels per metre
//   colours used     uint32   32
//   colours import.  uint32   36
//
// A handle is a std::unique_ptr<PackedDib>: the function that returns one hands it to the caller.
// Functions that take a `const PackedDib*` accept null and never free it.

#include "platform/dc.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct PackedDib {
    std::vector<std::uint8_t> bytes;
    std::uint8_t* Header() { return bytes.data(); }
    const std::uint8_t* Header() const { return bytes.data(); }
};
using DibHandle = std::unique_ptr<PackedDib>;

constexpr std::uint32_t kDibInfoHeaderSize = 40;
constexpr std::uint32_t kDibCoreHeaderSize = 12;

// A logical palette: red, green, blue and flags per entry.
struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
struct LogicalPalette {
    std::uint16_t version = 0x300;
    std::vector<PaletteEntry> entries;
    // Index of the entry nearest in RGB distance (0 for an empty palette).
    int NearestIndex(int red, int green, int blue) const;
};

// --- header queries: header points at a block whose header and colour table are present ---
std::uint32_t DibHeaderSize(const std::uint8_t* header);
bool DibIsCoreHeader(const std::uint8_t* header);
int DibWidth(const std::uint8_t* header);
int DibHeight(const std::uint8_t* header);
int DibBitCount(const std::uint8_t* header);
std::uint16_t DibColorCount(const std::uint8_t* header);
std::uint32_t DibPaletteSize(const std::uint8_t* header);
std::uint8_t* DibBits(std::uint8_t* header);
const std::uint8_t* DibBits(const std::uint8_t* header);
// Row stride: ((width x bits + 31) / 32) x 4; 0 for impossible sizes.
std::int64_t DibRowStride(int width, int bits);
// Zeroes 40 bytes and writes an info header (bits rounded up to 1, 4, 8 or 24).
void DibInitHeader(std::uint8_t* header, int width, int height, int bits);

// The same queries on a handle (0 for null).
int DibWidth(const PackedDib* dib);
int DibHeight(const PackedDib* dib);
int DibBitCount(const PackedDib* dib);

// True when the block holds its whole header, colour table and (uncompressed) rows, with a size,
// depth and colour count a bitmap can have. Every operation below checks this before it reads.
bool DibIsWellFormed(const PackedDib* dib);

// A new zero-filled DIB with an info header and the full colour table of its depth; null for
// impossible sizes or when memory is short.
DibHandle DibCreate(int width, int height, int bits);
// A new 8-bit DIB with the colour table of an image (at most 256 entries; the header's compression
// field zero); null when memory is short.
DibHandle DibWithColourTable(int width, int height, const platform::ImageBits& source);

// The DIB's pixels as the drawing surface takes them (uncompressed DIBs only; invalid otherwise).
// The bits point into the block, which must outlive the result.
platform::ImageBits DibImageBits(const PackedDib& dib);

// --- whole-block operations ---
// Draws into the destination (logical units): with a source rectangle (pixels, y from the top row)
// of the destination's width and height one pixel per device pixel, else stretched. Returns the
// scan-line count, 0 for a null or unreadable handle. A palette has no effect on a true-colour surface.
int DrawDib(platform::DC& dc, const platform::Rect& destination, const PackedDib* dib,
            const platform::Rect* source = nullptr, const LogicalPalette* palette = nullptr);
// Non-zero when the DIB has a colour table; the palette gets its entries.
int DibCreatePalette(const PackedDib* dib, LogicalPalette& palette);
DibHandle DibCopy(const PackedDib* dib);
// A DIB of a memory surface's picture (bits = planes x depth, rounded as DibInitHeader does);
// null when the bitmap is empty or memory is short. With a palette, an indexed bitmap without a
// colour table of its own takes the palette's colours.
DibHandle BitmapToDib(const platform::ImageBuffer& bitmap, const LogicalPalette* palette = nullptr);
// The same for the picture of a memory surface (made by CreateCompatibleDC); null for a surface
// that cannot hand out its pixels.
DibHandle BitmapToDib(const platform::DC& memorySurface, const LogicalPalette* palette = nullptr);
// The DIB put on the clipboard; false for a null handle or a refusing clipboard.
bool DibCopyToClipboard(const PackedDib* dib);

// BMP files: 1 when written, 0 for a null handle, a core-header DIB or a failed write (the old
// file is then left as it was).
int DibSaveFile(const PackedDib* dib, const std::string& path);
int DibWriteBmp(PackedDib* dib, std::FILE* file);
// Reads a BMP from a path or an internet address: 1 with the new handle, 0 (handle null) when it
// cannot be opened, is not a BMP, or is damaged or truncated.
int DibReadFile(DibHandle& out, const std::string& pathOrUrl);

// --- image plug-ins ---
// Plug-in files are shared objects found in the plug-in folder (by default the program's own
// folder) by their file name, with a C entry
//   int GetPicture(char* path, int32_t length, uint32_t flags, void** info, void** bits,
//                  void* progress, int32_t userData);
// returning 0 on success with two blocks taken from malloc: the bitmap info (info header and colour
// table) and the pixel rows. The caller frees both with free().
using GetPictureEntry = int (*)(char* path, std::int32_t length, std::uint32_t flags, void** info,
                                void** bits, void* progress, std::int32_t userData);
void SetImagePluginFolder(const std::string& folder);
std::string ImagePluginFolder();
// ".JPG"/".JPE" through "IFJPEG.SPI", ".GIF" through "IFGIF.SPI", ".BMP" read directly; a 32-bit
// screen bitmap, or null (internet names, other endings, a missing plug-in or a failed call).
std::unique_ptr<platform::ImageBuffer> LoadImageAsBitmap(const std::string& path);

// --- 8-bit tools ---
// The palette index at column x, row y counted from the bottom row; -1 outside or without a colour table.
int DibPixel8(const PackedDib* dib, int x, int y);
int DibApplyPalette(PackedDib* dib, const LogicalPalette& palette);
int DibWritePaletteText(const PackedDib* dib, const std::string& path);
int DibSortByLuminance(PackedDib* dib);
DibHandle ShrinkDib8(const PackedDib* dib, int factor);
DibHandle TrueColorToPalette8(const PackedDib* dib, const LogicalPalette& palette);
int DibHistogram8(const PackedDib* dib, float values[256]);
