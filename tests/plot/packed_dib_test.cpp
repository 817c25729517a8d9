/*
 * Exercises functions on a packed DIB, a single byte block that holds a header, an optional colour
 * table and bottom-up pixel rows. Most tests build a small image whose pixel values encode their
 * position, send it through one operation (draw, copy, save, load, palette change) and compare raw
 * bytes or pixels, so a flipped, sheared or shifted row shows up. Files go into a TempFolder,
 * while drawing, clipboard and prompts go to recording objects that the test reads back. The image
 * plugin folder outlives a single test, so the tests that set it set it again before they finish.
 */
#include "plot/packed_dib.h"

#include "plot/image_file.h"

#include "core/byte_order.h"
#include "platform/clipboard.h"
#include "platform/prompt.h"
#include "platform/recording_dc.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kelmu_test::ReadBytes;
using kelmu_test::TempFolder;
using kelmu_test::WriteBytes;

// A w x h 8-bit DIB with a grey colour table and pixel (x, y from the bottom) = (x + 10 y) & 255.
DibHandle Grey8(int w, int h) {
    // Values identify a pixel as long as x stays under 10 and the sum under 256: in Grey8(5, 3),
    // pixel (4, 2) is 4 + 20 = 24.
    DibHandle dib = DibCreate(w, h, 8);
    std::uint8_t* table = dib->Header() + 40;
    for (int i = 0; i < 256; ++i)
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<std::uint8_t>(i);
    std::uint8_t* rows = DibBits(dib->Header());
    // Rows are padded to four bytes, so a width of 5 has a stride of 8; stepping by the width
    // would shift each following row.
    const int stride = static_cast<int>(DibRowStride(w, 8));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rows[y * stride + x] = static_cast<std::uint8_t>((x + 10 * y) & 255);
    return dib;
}

// A 24-bit DIB whose pixel (x, y from the bottom) is red x * 40, green y * 40, blue 7.
DibHandle Color24(int w, int h) {
    DibHandle dib = DibCreate(w, h, 24);
    std::uint8_t* rows = DibBits(dib->Header());
    const int stride = static_cast<int>(DibRowStride(w, 24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels are stored blue, green, red, the reverse of the argument order of
            // platform::Rgb.
            rows[y * stride + 3 * x] = 7;
            rows[y * stride + 3 * x + 1] = static_cast<std::uint8_t>(y * 40);
            rows[y * stride + 3 * x + 2] = static_cast<std::uint8_t>(x * 40);
        }
    return dib;
}

// A BMP file: 14-byte file header with the given size field, then the DIB.
std::vector<std::uint8_t> BmpFile(const PackedDib& dib, std::uint32_t sizeField) {
    std::vector<std::uint8_t> file(14, 0);
    // 19778 is 0x4D42; stored low byte first it puts 'B' and then 'M' at the start of the file.
    StoreLE16(file.data(), 19778);
    StoreLE32(file.data() + 2, sizeField);
    // Offset 10 tells a reader where the rows start, counted from the start of the file: 14 + 40 +
    // 0 = 54 for Color24 and 14 + 40 + 1024 = 1078 for Grey8.
    StoreLE32(file.data() + 10, 14 + DibHeaderSize(dib.Header()) + DibPaletteSize(dib.Header()));
    file.insert(file.end(), dib.bytes.begin(), dib.bytes.end());
    return file;
}

} // namespace

TEST(PackedDibHeader, RowStrideIsPaddedToFourBytes) {
    // The bit count of a row is rounded up to whole 32-bit units: 3 pixels of 24 bits are 72 bits,
    // so 96 bits or 12 bytes, and 33 pixels of 1 bit need 64 bits or 8 bytes. A zero width or
    // depth gives 0.
    struct Case {
        int width, bits;
        std::int64_t stride;
    } cases[] = {{3, 24, 12}, {5, 8, 8}, {1, 1, 4}, {33, 1, 8}, {9, 4, 8}, {2, 32, 8}, {0, 8, 0}, {4, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DibRowStride(c.width, c.bits), c.stride) << c.width << " x " << c.bits;
}

TEST(PackedDibHeader, InitHeaderRoundsTheDepth) {
    // Depths go up to the next of 1, 4, 8 and 24, while 32 comes down to 24; a depth of 0 counts
    // as 1.
    struct Case {
        int bits, rounded;
    } cases[] = {{0, 1}, {1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {16, 24}, {24, 24}, {32, 24}};
    for (const Case& c : cases) {
        std::uint8_t header[40];
        // Non-zero filler exposes fields that DibInitHeader does not write itself: the checks for
        // 0 at offsets 16 and 32 would then fail.
        std::memset(header, 0xAB, sizeof header);
        DibInitHeader(header, 5, 3, c.bits);
        EXPECT_EQ(DibHeaderSize(header), 40u);
        EXPECT_EQ(DibWidth(header), 5);
        EXPECT_EQ(DibHeight(header), 3);
        EXPECT_EQ(LoadLE16(header + 12), 1);
        EXPECT_EQ(DibBitCount(header), c.rounded) << c.bits;
        EXPECT_EQ(LoadLE32(header + 16), 0u);
        // At 24 bits a row of 5 pixels is 15 bytes, padded to 16, so the image size field is 16 *
        // 3 = 48.
        EXPECT_EQ(LoadLE32(header + 20), static_cast<std::uint32_t>(DibRowStride(5, c.rounded) * 3));
        EXPECT_EQ(LoadLE32(header + 32), 0u);
    }
}

TEST(PackedDibHeader, ColourCountFollowsColoursUsedThenDepth) {
    std::uint8_t header[40];
    DibInitHeader(header, 4, 4, 8);
    EXPECT_EQ(DibColorCount(header), 256);
    // A non-zero colours-used field wins over the depth: 16 entries of 4 bytes make a 64-byte
    // table instead of 1024 bytes.
    StoreLE32(header + 32, 16);
    EXPECT_EQ(DibColorCount(header), 16);
    EXPECT_EQ(DibPaletteSize(header), 64u);
    // The new header also clears the 16 stored above, which would otherwise still count as 16
    // entries; without a table the rows directly follow the header.
    DibInitHeader(header, 4, 4, 24);
    EXPECT_EQ(DibColorCount(header), 0);
    EXPECT_EQ(DibBits(header), header + 40);
    DibInitHeader(header, 4, 4, 1);
    EXPECT_EQ(DibColorCount(header), 2);
    DibInitHeader(header, 4, 4, 4);
    EXPECT_EQ(DibColorCount(header), 16);
}

// The 12-byte header form is told by its size field, and its width, height, planes and depth are
// 16-bit values at offsets 4, 6, 8 and 10.
TEST(PackedDibHeader, CoreHeaderHasShortFieldsAndThreeByteEntries) {
    // The header with room for its colour table.
    std::vector<std::uint8_t> block(12 + 768, 0);
    std::uint8_t* header = block.data();
    StoreLE32(header, 12);
    StoreLE16(header + 4, 7);
    StoreLE16(header + 6, 5);
    StoreLE16(header + 8, 1);
    StoreLE16(header + 10, 8);
    EXPECT_TRUE(DibIsCoreHeader(header));
    EXPECT_EQ(DibWidth(header), 7);
    EXPECT_EQ(DibHeight(header), 5);
    EXPECT_EQ(DibBitCount(header), 8);
    EXPECT_EQ(DibColorCount(header), 256);
    EXPECT_EQ(DibPaletteSize(header), 768u);
    EXPECT_EQ(DibBits(header), header + 12 + 768);
}

TEST(PackedDibHeader, WellFormedNeedsTheWholeBlock) {
    DibHandle dib = Color24(3, 2);
    EXPECT_TRUE(DibIsWellFormed(dib.get()));
    // The block is 40 + 12 * 2 = 64 bytes; one byte less already makes the last row incomplete.
    dib->bytes.pop_back();
    EXPECT_FALSE(DibIsWellFormed(dib.get()));
    EXPECT_FALSE(DibIsWellFormed(nullptr));
    DibHandle odd = Grey8(4, 4);
    StoreLE16(odd->Header() + 14, 7);
    EXPECT_FALSE(DibIsWellFormed(odd.get()));
    DibHandle many = Grey8(4, 4);
    // A table of 100000 entries would take 400000 bytes, far beyond this block of 40 + 1024 + 16 =
    // 1080.
    StoreLE32(many->Header() + 32, 100000);
    EXPECT_FALSE(DibIsWellFormed(many.get()));
}

TEST(PackedDibDraw, SameSizeSourceIsNotStretched) {
    DibHandle dib = Color24(10, 8);
    platform::RecordingDC dc;
    // The destination is 4 x 3. The first source is also 4 x 3, so it is drawn unscaled; the
    // second is 5 x 3, and that one extra column is enough to stretch.
    const platform::Rect destination{100, 200, 104, 203};
    const platform::Rect same{2, 1, 6, 4};
    // The unscaled draw reports all 8 rows of the DIB although only 3 are shown, while the
    // stretched draw further down reports the 3 rows of its source.
    EXPECT_EQ(DrawDib(dc, destination, dib.get(), &same), 8);
    ASSERT_EQ(dc.Count(platform::RecordKind::DrawImage), 1);
    EXPECT_EQ(dc.Count(platform::RecordKind::StretchImage), 0);
    const platform::DrawRecord* drawn = dc.OfKind(platform::RecordKind::DrawImage)[0];
    EXPECT_EQ(drawn->points[0], (platform::Point{100, 200}));
    EXPECT_EQ(drawn->source, same);

    dc.Clear();
    const platform::Rect wider{2, 1, 7, 4};
    EXPECT_EQ(DrawDib(dc, destination, dib.get(), &wider), 3);
    EXPECT_EQ(dc.Count(platform::RecordKind::DrawImage), 0);
    ASSERT_EQ(dc.Count(platform::RecordKind::StretchImage), 1);
    EXPECT_EQ(dc.OfKind(platform::RecordKind::StretchImage)[0]->source, wider);

    dc.Clear();
    EXPECT_EQ(DrawDib(dc, destination, dib.get()), 8);
    const platform::DrawRecord* whole = dc.OfKind(platform::RecordKind::StretchImage)[0];
    EXPECT_EQ(whole->rect, destination);
    EXPECT_EQ(whole->source, (platform::Rect{0, 0, 10, 8}));
    EXPECT_EQ(whole->imageBitsPerPixel, 24);

    EXPECT_EQ(DrawDib(dc, destination, nullptr), 0);
}

TEST(PackedDibDraw, PixelsLandOnTheSurface) {
    DibHandle dib = Color24(3, 2);
    platform::RecordingDC dc(platform::Size{3, 2});
    DrawDib(dc, platform::Rect{0, 0, 3, 2}, dib.get());
    // The top row is the DIB's last row (y = 1 from the bottom).
    EXPECT_EQ(dc.GetPixel(2, 0), platform::Rgb(80, 40, 7));
    EXPECT_EQ(dc.GetPixel(0, 1), platform::Rgb(0, 0, 7));
}

TEST(PackedDibBlocks, CopyPaletteAndClipboard) {
    EXPECT_EQ(DibCopy(nullptr), nullptr);
    DibHandle dib = Grey8(5, 3);
    DibHandle copy = DibCopy(dib.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->bytes, dib->bytes);

    LogicalPalette palette;
    EXPECT_EQ(DibCreatePalette(dib.get(), palette), 1);
    ASSERT_EQ(palette.entries.size(), 256u);
    EXPECT_EQ(palette.version, 0x300);
    EXPECT_EQ(palette.entries[200], (PaletteEntry{200, 200, 200, 0}));
    LogicalPalette none;
    EXPECT_EQ(DibCreatePalette(Color24(2, 2).get(), none), 0);

    platform::RecordingClipboard clipboard;
    platform::ScopedClipboard scoped(clipboard);
    EXPECT_TRUE(DibCopyToClipboard(dib.get()));
    EXPECT_EQ(clipboard.Current().dib, dib->bytes);
    EXPECT_FALSE(DibCopyToClipboard(nullptr));
}

TEST(PackedDibBlocks, BitmapToDibOfATrueColourSurface) {
    platform::ImageBuffer bitmap;
    ASSERT_TRUE(bitmap.Allocate(3, 2, 32, false));
    // Top-down rows: pixel (x, y) blue x, green y, red 9.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = bitmap.pixels.data() + y * bitmap.stride + 4 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 9;
        }
    DibHandle dib = BitmapToDib(bitmap);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(DibBitCount(dib.get()), 24);
    EXPECT_EQ(DibWidth(dib.get()), 3);
    EXPECT_EQ(DibHeight(dib.get()), 2);
    // Byte 3 * 2 is the blue of pixel x = 2. Finding blue 2 and green 1 there shows that the rows
    // were turned over and the fourth byte of each pixel dropped.
    const std::uint8_t* rows = DibBits(dib->Header());
    // The DIB's first row is the bitmap's bottom row (y = 1).
    EXPECT_EQ(rows[3 * 2], 2);
    EXPECT_EQ(rows[3 * 2 + 1], 1);
    EXPECT_EQ(rows[3 * 2 + 2], 9);
    EXPECT_EQ(BitmapToDib(platform::ImageBuffer{}), nullptr);
}

TEST(PackedDibBlocks, BitmapToDibOfAMemorySurface) {
    platform::RecordingDC screen;
    std::unique_ptr<platform::DC> memory = screen.CreateCompatibleDC(4, 3);
    ASSERT_NE(memory, nullptr);
    memory->FillSolidRect(platform::Rect{0, 0, 2, 1}, platform::Rgb(10, 20, 30));
    DibHandle dib = BitmapToDib(*memory);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(DibWidth(dib.get()), 4);
    EXPECT_EQ(DibHeight(dib.get()), 3);
    // The top-left pixel is in the DIB's last row.
    const std::uint8_t* top = DibBits(dib->Header()) + 2 * DibRowStride(4, 24);
    EXPECT_EQ(top[0], 30);
    EXPECT_EQ(top[1], 20);
    EXPECT_EQ(top[2], 10);
    EXPECT_EQ(top[3 * 3], 255);
    // Made without a size, this DC has no pixels to copy, so there is no DIB to return.
    platform::RecordingDC noRaster;
    EXPECT_EQ(BitmapToDib(noRaster), nullptr);
}

TEST(PackedDibBlocks, BitmapToDibTakesTheGivenPalette) {
    platform::ImageBuffer bitmap;
    ASSERT_TRUE(bitmap.Allocate(2, 2, 8));
    bitmap.pixels[0] = 1;
    LogicalPalette palette;
    // Entries are red, green, blue here but blue, green, red in the DIB's table, so entry 1 (40,
    // 50, 60) is expected as 60, 50, 40 from table byte 4 on.
    palette.entries = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    DibHandle dib = BitmapToDib(bitmap, &palette);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(DibBitCount(dib.get()), 8);
    const std::uint8_t* table = dib->Header() + 40;
    EXPECT_EQ(table[4], 60);
    EXPECT_EQ(table[5], 50);
    EXPECT_EQ(table[6], 40);
    EXPECT_EQ(DibPixel8(dib.get(), 0, 0), 1);
}

TEST(PackedDibBmp, SavedFileHasItsHeaderFields) {
    TempFolder folder;
    DibHandle dib = Color24(3, 2);
    StoreLE32(dib->Header() + 20, 0); // brought up to date on writing
    const std::string path = folder / "colour.bmp";
    ASSERT_EQ(DibSaveFile(dib.get(), path), 1);
    const std::vector<std::uint8_t> file = ReadBytes(path);
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(LoadLE32(&file[2]), file.size());
    EXPECT_EQ(LoadLE32(&file[10]), 54u);
    EXPECT_EQ(LoadLE32(&file[14 + 20]), 12u * 2);
    EXPECT_EQ(file.size(), 54u + 24);

    DibHandle back;
    ASSERT_EQ(DibReadFile(back, path), 1);
    ASSERT_NE(back, nullptr);
    // The first 40 bytes are left out because the size field may differ: it was zeroed in the
    // source and is 24 in the file.
    EXPECT_EQ(std::vector<std::uint8_t>(back->bytes.begin() + 40, back->bytes.end()),
              std::vector<std::uint8_t>(dib->bytes.begin() + 40, dib->bytes.end()));
}

TEST(PackedDibBmp, CoreHeaderAndNullAreNotWritten) {
    TempFolder folder;
    EXPECT_EQ(DibSaveFile(nullptr, folder / "none.bmp"), 0);
    PackedDib core;
    // 12 bytes of header, two 3-byte colours and one 1-bit pixel padded to a 4-byte row.
    core.bytes.assign(12 + 6 + 4, 0);
    StoreLE32(core.Header(), 12);
    StoreLE16(core.Header() + 4, 1);
    StoreLE16(core.Header() + 6, 1);
    StoreLE16(core.Header() + 8, 1);
    StoreLE16(core.Header() + 10, 1);
    // Shows that the block itself is complete, so the refusal below comes from the header form and
    // not from damage.
    ASSERT_TRUE(DibIsWellFormed(&core));
    EXPECT_EQ(DibSaveFile(&core, folder / "core.bmp"), 0);
    EXPECT_FALSE(fs::exists(folder / "core.bmp"));
    EXPECT_EQ(DibSaveFile(Grey8(2, 2).get(), folder / "missing-folder/a.bmp"), 0);
}

TEST(PackedDibBmp, FailedSaveLeavesTheOldFile) {
    TempFolder folder;
    const std::string path = folder / "keep.bmp";
    WriteBytes(path, {1, 2, 3});
    DibHandle broken = Grey8(4, 4);
    broken->bytes.resize(100);
    EXPECT_EQ(DibSaveFile(broken.get(), path), 0);
    // The block has to be checked before the target is opened for writing; opening it first would
    // empty the old file.
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PackedDibBmp, WrongTagGivesNoHandle) {
    TempFolder folder;
    std::vector<std::uint8_t> file = BmpFile(*Grey8(2, 2), 0);
    file[1] = 'A';
    WriteBytes(folder / "ba.bmp", file);
    // The handle starts out filled, so the null check below shows that a failed read clears it
    // rather than leaving the earlier image.
    DibHandle out = DibCopy(Grey8(1, 1).get());
    EXPECT_EQ(DibReadFile(out, folder / "ba.bmp"), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DibReadFile(out, folder / "missing.bmp"), 0);
}

TEST(PackedDibBmp, PixelBlockIsSizedFromCheckedDimensions) {
    TempFolder folder;
    DibHandle dib = Grey8(5, 3);
    // File-size fields that disagree with the file: too small, zero and huge.
    for (std::uint32_t sizeField : {20u, 0u, 0xfffffff0u}) {
        // The block is sized from width, height and depth: 40 + 1024 + 8 * 3 = 1112 bytes,
        // whatever the size field says.
        WriteBytes(folder / "a.bmp", BmpFile(*dib, sizeField));
        DibHandle out;
        ASSERT_EQ(DibReadFile(out, folder / "a.bmp"), 1) << sizeField;
        EXPECT_EQ(out->bytes, dib->bytes);
        EXPECT_EQ(DibPixel8(out.get(), 4, 2), 24);
    }
}

TEST(PackedDibBmp, TruncatedAndDamagedFilesFail) {
    TempFolder folder;
    const std::vector<std::uint8_t> good = BmpFile(*Grey8(5, 3), 0);
    // Tries each prefix from 0 to 1125 bytes; the full 1126 bytes are left out because that file
    // is valid.
    for (std::size_t n = 0; n < good.size(); ++n) {
        WriteBytes(folder / "cut.bmp", std::vector<std::uint8_t>(good.begin(), good.begin() + n));
        DibHandle out;
        EXPECT_EQ(DibReadFile(out, folder / "cut.bmp"), 0) << n;
        EXPECT_EQ(out, nullptr);
    }
    // Offsets count from the start of the file, 14 more than in the DIB: 14 is the header size, 18
    // the width, 22 the height, 28 the depth and 46 the colours used. Each round starts from a
    // fresh copy, so the one damaged field alone must cause the failure.
    struct Damage {
        std::size_t offset;
        std::uint32_t value;
    } damages[] = {{18, 100000}, {22, 0x7fffffff}, {18, 0}, {14 + 14 - 0, 7}, {14 + 32, 5000}, {14, 1000}};
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> bad = good;
        // The depth is a 16-bit field; a 32-bit store would run on into the compression field at
        // offset 30.
        if (d.offset == 28)
            StoreLE16(&bad[d.offset], static_cast<std::uint16_t>(d.value));
        else
            StoreLE32(&bad[d.offset], d.value);
        WriteBytes(folder / "bad.bmp", bad);
        DibHandle out;
        EXPECT_EQ(DibReadFile(out, folder / "bad.bmp"), 0) << d.offset;
    }
}

TEST(PackedDibBmp, GapBeforeTheRowsIsSkipped) {
    TempFolder folder;
    DibHandle dib = Color24(2, 2);
    std::vector<std::uint8_t> file = BmpFile(*dib, 0);
    file.insert(file.begin() + 54, {9, 9, 9, 9});
    // The offset field has to move with the rows, 54 + 4 = 58; a reader that ignored it would take
    // the filler for pixels.
    StoreLE32(&file[10], 58);
    WriteBytes(folder / "gap.bmp", file);
    DibHandle out;
    ASSERT_EQ(DibReadFile(out, folder / "gap.bmp"), 1);
    EXPECT_EQ(out->bytes, dib->bytes);
}

TEST(PackedDibLoad, BmpNamesAndOtherImages) {
    TempFolder folder;
    DibHandle dib = Grey8(4, 3);
    ASSERT_EQ(DibSaveFile(dib.get(), folder / "grey.BMP"), 1);
    DibHandle out;
    EXPECT_EQ(LoadImageAsDib(out, folder / "grey.BMP"), 1);
    EXPECT_EQ(DibWidth(out.get()), 4);
    EXPECT_EQ(LoadImageAsDib(out, folder / "nothing.png"), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(PackedDibLoad, GeoImageBoxFromTheName) {
    TempFolder folder;
    // The name holds west, north, east and south as degrees, minutes and seconds, with three
    // degree digits for longitude and two for latitude: E1353015 is 135 + 30/60 + 15/3600 =
    // 135.504167 and N354530 is 35.758333.
    const std::string path = folder / "map(E1353015N354530E1360000N350000).bmp";
    ASSERT_EQ(DibSaveFile(Grey8(2, 2).get(), path), 1);
    DibHandle out;
    char title[128] = "unchanged";
    double west = 1, east = 1, south = 1, north = 1;
    ASSERT_EQ(LoadGeoImage(out, path, title, west, east, south, north), 1);
    EXPECT_NEAR(west, 135.504167, 1e-6);
    EXPECT_NEAR(north, 35.758333, 1e-6);
    EXPECT_DOUBLE_EQ(east, 136.0);
    EXPECT_DOUBLE_EQ(south, 35.0);

    // W and S give negative degrees. The second field, S200000, is -20 and the fourth, N100000, is
    // 10, so north and south arrive in the wrong order.
    const std::string western = folder / "w(W0100000S200000W0050000N100000).bmp";
    ASSERT_EQ(DibSaveFile(Grey8(2, 2).get(), western), 1);
    ASSERT_EQ(LoadGeoImage(out, western, title, west, east, south, north), 1);
    EXPECT_DOUBLE_EQ(west, -10.0);
    EXPECT_DOUBLE_EQ(east, -5.0);
    // North below south: swapped.
    EXPECT_DOUBLE_EQ(north, 10.0);
    EXPECT_DOUBLE_EQ(south, -20.0);
}

TEST(PackedDibLoad, GeoImageSidecar) {
    TempFolder folder;
    const std::string path = folder / "relief.bmp";
    ASSERT_EQ(DibSaveFile(Grey8(2, 2).get(), path), 1);
    // The sidecar has the image's name with the extension hdr: a title line, then west, north,
    // east and south. The temporary stream closes at the end of the statement, so the text is
    // written out before the load.
    std::ofstream(folder / "relief.hdr") << "Shaded relief\n130.5 36.25 131.75 35\n";
    DibHandle out;
    char title[128] = {};
    double west = 0, east = 0, south = 0, north = 0;
    ASSERT_EQ(LoadGeoImage(out, path, title, west, east, south, north), 1);
    EXPECT_STREQ(title, "Shaded relief");
    EXPECT_DOUBLE_EQ(west, 130.5);
    EXPECT_DOUBLE_EQ(north, 36.25);
    EXPECT_DOUBLE_EQ(east, 131.75);
    EXPECT_DOUBLE_EQ(south, 35.0);
    EXPECT_EQ(LoadGeoImage(out, folder / "none.bmp", title, west, east, south, north), 0);
}

#ifdef KELMU_TEST_PLUGIN_DIR
// Points the loader at the test plugins before each test and resets the folder in TearDown, which
// also runs after a failed ASSERT.
class PackedDibPlugin : public ::testing::Test {
protected:
    void SetUp() override { SetImagePluginFolder(KELMU_TEST_PLUGIN_DIR); }
    void TearDown() override { SetImagePluginFolder(""); }
};

TEST_F(PackedDibPlugin, JpegAndGifNamesGoThroughThePlugins) {
    for (const char* name : {"photo.jpg", "photo.JPE", "anim.gif"}) {
        std::unique_ptr<platform::ImageBuffer> bitmap = LoadImageAsBitmap(name);
        ASSERT_NE(bitmap, nullptr) << name;
        EXPECT_EQ(bitmap->width, 3);
        EXPECT_EQ(bitmap->height, 2);
        const platform::ImageBits bits = bitmap->Bits();
        EXPECT_EQ(bits.PixelColor(0, 0), platform::Rgb(255, 0, 0));
        EXPECT_EQ(bits.PixelColor(1, 0), platform::Rgb(0, 255, 0));
        EXPECT_EQ(bits.PixelColor(2, 0), platform::Rgb(0, 0, 255));
        EXPECT_EQ(bits.PixelColor(0, 1), platform::Rgb(255, 255, 255));
        EXPECT_EQ(bits.PixelColor(2, 1), platform::Rgb(128, 128, 128));
    }
}

TEST_F(PackedDibPlugin, FailuresGiveNoBitmap) {
    EXPECT_EQ(LoadImageAsBitmap("fail.jpg"), nullptr);
    EXPECT_EQ(LoadImageAsBitmap("short.jpg"), nullptr);
    EXPECT_EQ(LoadImageAsBitmap("picture.png"), nullptr);
    EXPECT_EQ(LoadImageAsBitmap("http://example.invalid/a.jpg"), nullptr);
    SetImagePluginFolder(std::string(KELMU_TEST_PLUGIN_DIR) + "no_entry/");
    EXPECT_EQ(LoadImageAsBitmap("photo.jpg"), nullptr);
    SetImagePluginFolder(std::string(KELMU_TEST_PLUGIN_DIR) + "no_such_folder/");
    EXPECT_EQ(LoadImageAsBitmap("photo.gif"), nullptr);
}
#endif

TEST(PackedDibLoad, BmpNameReadsWithoutPlugin) {
    TempFolder folder;
    SetImagePluginFolder(folder / "none/");
    ASSERT_EQ(DibSaveFile(Color24(3, 2).get(), folder / "c.bmp"), 1);
    std::unique_ptr<platform::ImageBuffer> bitmap = LoadImageAsBitmap(folder / "c.bmp");
    // Reset before the ASSERT, because a failed ASSERT leaves the test at once and later tests
    // would keep the wrong folder.
    SetImagePluginFolder("");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Bits().PixelColor(2, 0), platform::Rgb(80, 40, 7));
}

TEST(PackedDib8Bit, PixelAcceptsTheLastRowAndColumn) {
    // y counts from the bottom and the last valid position is (4, 2). The result -1 marks a
    // refusal and cannot be taken for a pixel, which is 0 to 255.
    DibHandle dib = Grey8(5, 3);
    EXPECT_EQ(DibPixel8(dib.get(), 0, 0), 0);
    EXPECT_EQ(DibPixel8(dib.get(), 4, 0), 4);
    EXPECT_EQ(DibPixel8(dib.get(), 0, 2), 20);
    EXPECT_EQ(DibPixel8(dib.get(), 4, 2), 24);
    EXPECT_EQ(DibPixel8(dib.get(), 5, 0), -1);
    EXPECT_EQ(DibPixel8(dib.get(), 0, 3), -1);
    EXPECT_EQ(DibPixel8(dib.get(), -1, 0), -1);
    EXPECT_EQ(DibPixel8(Color24(2, 2).get(), 0, 0), -1);
    EXPECT_EQ(DibPixel8(nullptr, 0, 0), -1);
}

TEST(PackedDib8Bit, ApplyPaletteAndPaletteText) {
    TempFolder folder;
    DibHandle dib = DibCreate(2, 2, 1);
    LogicalPalette palette;
    // One more entry than the table of a 1-bit DIB can hold; only the first two appear in the text
    // below.
    palette.entries = {{1, 2, 3, 0}, {250, 251, 252, 0}, {9, 9, 9, 0}};
    EXPECT_EQ(DibApplyPalette(dib.get(), palette), 1);
    const std::string path = folder / "palette.txt";
    ASSERT_EQ(DibWritePaletteText(dib.get(), path), 1);
    const std::vector<std::uint8_t> text = ReadBytes(path);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "No\tR\tG\tB\tSymbole\tNote\n 0\t  1\t  2\t  3\t0\t0\n 1\t250\t251\t252\t0\t0\n");
    EXPECT_EQ(DibWritePaletteText(Color24(2, 2).get(), folder / "none.txt"), 0);
    EXPECT_FALSE(fs::exists(folder / "none.txt"));
}

TEST(PackedDib8Bit, SortByLuminanceRemapsOnlyUnorderedTables) {
    DibHandle ordered = Grey8(4, 2);
    const std::vector<std::uint8_t> before = ordered->bytes;
    EXPECT_EQ(DibSortByLuminance(ordered.get()), 0);
    EXPECT_EQ(ordered->bytes, before);

    DibHandle dib = DibCreate(3, 1, 8);
    // Limiting the table to 3 entries moves the rows from byte 1064 to byte 52, so this has to
    // come before DibBits is called; the block is then cut to header, 12 table bytes and one
    // 4-byte row.
    StoreLE32(dib->Header() + 32, 3);
    dib->bytes.resize(40 + 12 + 4);
    std::uint8_t* table = dib->Header() + 40;
    // Entry 0 white, 1 black, 2 mid grey.
    const std::uint8_t entries[12] = {255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0};
    std::memcpy(table, entries, 12);
    std::uint8_t* pixels = DibBits(dib->Header());
    pixels[0] = 0;
    pixels[1] = 1;
    pixels[2] = 2;
    ASSERT_TRUE(DibIsWellFormed(dib.get()));
    // By luminance black ranks 0, mid grey 1 and white 2, so pixels that held 0 (white), 1 (black)
    // and 2 (grey) become 2, 0 and 1. The table keeps its stored order.
    EXPECT_EQ(DibSortByLuminance(dib.get()), 1);
    EXPECT_EQ(pixels[0], 2);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 1);
    EXPECT_EQ(std::memcmp(table, entries, 12), 0);
    EXPECT_EQ(DibSortByLuminance(Color24(2, 2).get()), 0);
}

TEST(PackedDib8Bit, ShrinkTakesEveryKthPixel) {
    DibHandle dib = Grey8(10, 7);
    DibHandle small = ShrinkDib8(dib.get(), 2);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(DibWidth(small.get()), 5);
    EXPECT_EQ(DibHeight(small.get()), 3);
    EXPECT_EQ(small->bytes.size(), 40u + 1024 + 8 * 3);
    // Pixel (3, 2) comes from (6, 4) of the source, whose value is 6 + 40.
    EXPECT_EQ(DibPixel8(small.get(), 3, 2), 6 + 40);
    EXPECT_EQ(std::memcmp(small->Header() + 40, dib->Header() + 40, 1024), 0);
    EXPECT_EQ(ShrinkDib8(dib.get(), 0), nullptr);
    EXPECT_EQ(ShrinkDib8(Color24(4, 4).get(), 2), nullptr);
    EXPECT_EQ(ShrinkDib8(nullptr, 2), nullptr);
}

TEST(PackedDib8Bit, TrueColourToPaletteAndHistogram) {
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped(prompter);
    LogicalPalette palette;
    palette.entries = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}};
    DibHandle colour = Color24(3, 2); // red 0, 40, 80; green 0 or 40
    DibHandle indexed = TrueColorToPalette8(colour.get(), palette);
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(DibBitCount(indexed.get()), 8);
    EXPECT_EQ(DibPixel8(indexed.get(), 0, 0), 0);
    // Pixel (2, 0) is (80, 0, 7): its squared distance to black is 6449 and to pure red 30674, so
    // entry 0 is nearest.
    EXPECT_EQ(DibPixel8(indexed.get(), 2, 0), 0);
    const std::uint8_t* table = indexed->Header() + 40;
    EXPECT_EQ(table[4 + 2], 255);
    EXPECT_TRUE(prompter.Texts().empty());

    // This call and the histogram below get the wrong depth; each fails and adds one message,
    // listed in call order.
    EXPECT_EQ(TrueColorToPalette8(indexed.get(), palette), nullptr);
    float values[256];
    EXPECT_EQ(DibHistogram8(colour.get(), values), 0);
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Not in true color!!", "Not a 8bit DIB !!"}));

    DibHandle grey = Grey8(4, 2); // stride 4: 8 bytes, values 0..3 and 10..13
    ASSERT_EQ(DibHistogram8(grey.get(), values), 1);
    EXPECT_FLOAT_EQ(values[0], 1.0f / 8);
    EXPECT_FLOAT_EQ(values[13], 1.0f / 8);
    EXPECT_FLOAT_EQ(values[5], 0.0f);
}

TEST(PackedDibDraw, DrawDibFileMasksIntoTheRectangle) {
    TempFolder folder;
    ASSERT_EQ(DibSaveFile(Grey8(4, 3).get(), folder / "g.bmp"), 1);
    platform::RecordingDC dc;
    DrawDibFile(dc, folder / "g.bmp", 10, 20, 50, 60);
    ASSERT_EQ(dc.Count(platform::RecordKind::StretchImage), 1);
    const platform::DrawRecord* r = dc.OfKind(platform::RecordKind::StretchImage)[0];
    EXPECT_EQ(r->rect, (platform::Rect{10, 20, 50, 60}));
    // The raster operation is still set on the DC after the call, so a caller that goes on drawing
    // has to set its own.
    EXPECT_EQ(dc.GetROP2(), platform::Rop2::MaskNotPen);
    platform::RecordingDC untouched;
    DrawDibFile(untouched, folder / "none.bmp", 0, 0, 1, 1);
    EXPECT_TRUE(untouched.Records().empty());
}
