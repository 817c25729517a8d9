/*
 * Manages kit images: allocation, pixel access, conversion from and to packed DIBs, resizing,
 * cropping, padding and one level of undo. The DIB block owns the memory, and BindImage derives
 * the raw pointers, the row stride and the working area from it. Pixel functions count y from the
 * top although rows are stored bottom-up. Operations that can fail mostly build a separate image
 * and move it into place, and code that changes a palette must call UpdateImageType afterwards.
 */
#include "plot/image_kit.h"

#include "core/byte_order.h"
#include "platform/dc.h"
#include "platform/prompt.h"
#include "plot/image_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

using platform::ColorRef;

namespace {

// Number of palette entries for a full table: 2, 16 or 256 for 1, 4 or 8 bits, and 0 for 24-bit
// images, which have no palette.
int FullColorCount(int bits) {
    return bits <= 8 ? 1 << bits : 0;
}

// Points the descriptor into its own block and sets the working area to the whole image.
void BindImage(ImageDesc& image) {
    std::uint8_t* h = image.dib->Header();
    // These pointers aim into the block held by dib, so they have to be set again whenever dib
    // receives another block.
    image.bitmapHeader = h;
    image.paletteColors = DibColorCount(h);
    // A null palette is how the rest of the code recognises images without a colour table.
    image.palette = image.paletteColors > 0 ? h + kDibInfoHeaderSize : nullptr;
    image.pixels = DibBits(h);
    image.bufferWidth = static_cast<int>(DibRowStride(DibWidth(h), DibBitCount(h)));
    image.startX = 0;
    image.startY = 0;
    // The end coordinates are inclusive, hence the - 1.
    image.endX = DibWidth(h) - 1;
    image.endY = DibHeight(h) - 1;
    UpdateImageType(image);
}

// Maps a row counted from the top to the bottom-up storage: in an image 480 high, y = 0 is stored
// row 479. y must be inside the image, as nothing is checked here.
std::uint8_t* RowFromTop(const ImageDesc& image, int y) {
    return image.pixels + static_cast<std::size_t>(image.Height() - 1 - y) * image.bufferWidth;
}

// Copies as many entries as both tables hold; further entries of the target keep their colours. It
// does nothing when either image has no palette, and it leaves the grey flag to the caller.
void CopyPalette(const ImageDesc& from, ImageDesc& to) {
    if (from.palette && to.palette)
        std::memcpy(to.palette, from.palette,
                    static_cast<std::size_t>(std::min(from.paletteColors, to.paletteColors)) * 4);
}

// Packed pixels start at the high end of each byte. For x = 10 in a 1-bit row this reads byte 1
// and shifts by 7 - 2 = 5.
int IndexAt(const ImageDesc& image, const std::uint8_t* row, int x) {
    switch (image.BitsPerPixel()) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0f : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

// Searches the palette for the smallest squared distance in red, green and blue. The strict
// comparison lets the lowest index win among equals, and an empty palette gives 0.
int NearestEntry(const ImageDesc& image, ColorRef c) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < image.paletteColors; ++i) {
        const std::uint8_t* e = image.palette + 4 * i;
        const long db = e[0] - platform::BlueOf(c), dg = e[1] - platform::GreenOf(c),
                   dr = e[2] - platform::RedOf(c);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Writes one index in the image's depth. Pixels of 1 and 4 bits share a byte with neighbours, so
// the byte is read, changed in part and stored back; in 1-bit rows any index other than 0 sets the
// bit.
void SetIndex(ImageDesc& image, std::uint8_t* row, int x, int index) {
    switch (image.BitsPerPixel()) {
    case 1: {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<std::uint8_t>(index ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xf0) | (index & 0x0f));
        else
            row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0f) | ((index & 0x0f) << 4));
        break;
    default:
        row[x] = static_cast<std::uint8_t>(index);
    }
}

} // namespace

// The three size queries read the DIB header, so they cannot drift from the block, and give 0 for
// an image without one.
int ImageDesc::Width() const {
    return bitmapHeader ? DibWidth(bitmapHeader) : 0;
}
int ImageDesc::Height() const {
    return bitmapHeader ? DibHeight(bitmapHeader) : 0;
}
int ImageDesc::BitsPerPixel() const {
    return bitmapHeader ? DibBitCount(bitmapHeader) : 0;
}

// ---------------------------------------------------------------------------------------------
// The kit

int AllocImage(ImageDesc& image, int width, int height, int bits) {
    // The old contents go first, so after any error below the image is empty.
    FreeImage(image);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return kImageBadRange;
    if (width <= 0 || height <= 0 || width > image_io::kMaxImageSide || height > image_io::kMaxImageSide)
        return kImageBadRange;
    // The limit applies to the padded row stride, not just to width times depth. The side checks
    // above keep the product small enough for 64 bits.
    if (static_cast<std::uint64_t>(DibRowStride(width, bits)) * height > image_io::kMaxImageBytes)
        return kImageBadRange;
    image.dib = DibCreate(width, height, bits);
    if (!image.dib)
        return kImageNoMemory;
    const int count = FullColorCount(bits);
    std::uint8_t* table = image.dib->Header() + kDibInfoHeaderSize;
    for (int i = 0; i < count; ++i) {
        // Fills a grey ramp from 0 to 255. With 16 entries the step is 255 / 15 = 17, so entry 3
        // is 51; with 256 entries each value equals its index, which makes the new image count as
        // grey.
        const int v = count == 1 ? 0 : i * 255 / (count - 1);
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<std::uint8_t>(v);
    }
    // Binding comes after the table is filled because it ends in UpdateImageType, which reads the
    // palette.
    BindImage(image);
    return kImageOk;
}

// Assigning an empty descriptor gives up the block and clears the raw pointers with it, so none is
// left dangling.
void FreeImage(ImageDesc& image) {
    image = ImageDesc{};
}

// When the wanted size cannot be had, the image becomes a blank 512 x 480 one with 8 bits, but the
// first error is still returned. Callers must go by the code and not by IsAllocated.
int AllocImageForLoad(ImageDesc& image, int width, int height, int bits) {
    const int result = AllocImage(image, width, height, bits);
    if (result != kImageOk)
        AllocImage(image, 512, 480, 8);
    return result;
}

// Coordinates outside the image and indices past the palette give 0 rather than an error;
// CropImage and PadImage can therefore ask for areas that overlap the border.
ColorRef GetImagePixel(const ImageDesc& image, int x, int y) {
    if (!image.IsAllocated() || x < 0 || y < 0 || x >= image.Width() || y >= image.Height())
        return 0;
    const std::uint8_t* row = RowFromTop(image, y);
    if (image.BitsPerPixel() == 24)
        return platform::Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    const int index = IndexAt(image, row, x);
    if (index >= image.paletteColors)
        return 0;
    const std::uint8_t* e = image.palette + 4 * index;
    return platform::Rgb(e[2], e[1], e[0]);
}

// Ignores coordinates outside the image. In palette images the colour is replaced by the nearest
// entry, so the palette must be in place before pixels are set, and each call searches the table.
void SetImagePixel(ImageDesc& image, int x, int y, ColorRef color) {
    if (!image.IsAllocated() || x < 0 || y < 0 || x >= image.Width() || y >= image.Height())
        return;
    std::uint8_t* row = RowFromTop(image, y);
    if (image.BitsPerPixel() == 24) {
        row[3 * x] = static_cast<std::uint8_t>(platform::BlueOf(color));
        row[3 * x + 1] = static_cast<std::uint8_t>(platform::GreenOf(color));
        row[3 * x + 2] = static_cast<std::uint8_t>(platform::RedOf(color));
        return;
    }
    SetIndex(image, row, x, NearestEntry(image, color));
}

// Keeps bit 0 of imageType in step with the palette and leaves the other bits alone. The bit is
// set only for 8 bits with 256 entries where entry i is exactly (i, i, i), so that an index can be
// used as a brightness.
void UpdateImageType(ImageDesc& image) {
    image.imageType &= ~1;
    if (!image.palette || image.BitsPerPixel() != 8 || image.paletteColors != 256)
        return;
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* e = image.palette + 4 * i;
        if (e[0] != i || e[1] != i || e[2] != i)
            return;
    }
    image.imageType |= 1;
}

// Scales into an image that is already allocated and sets the size. Source indices may be written
// unchanged into the target, which therefore needs the source's bit depth, as ResizeImage
// provides.
int ResizeImageInto(const ImageDesc& source, ImageDesc& target) {
    if (!source.IsAllocated() || !target.IsAllocated())
        return kImageBadRange;
    const int sw = source.Width(), sh = source.Height(), tw = target.Width(), th = target.Height();
    // Grey images are averaged like 24-bit ones, because their indices are brightness values.
    const bool indexed = source.BitsPerPixel() <= 8 && !(source.imageType & 1);
    CopyPalette(source, target);
    UpdateImageType(target);
    for (int y = 0; y < th; ++y) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * sh / th);
        // Target row y covers source rows y0 up to but not including y1. From 10 rows to 4, row 1
        // covers 2 to 4; from 4 rows to 10, both quotients for row 1 are 0 and the maximum makes
        // y1 = 1. The box thus holds at least one pixel and n below is not 0.
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * sh / th));
        for (int x = 0; x < tw; ++x) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(x) * sw / tw);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(x + 1) * sw / tw));
            if (indexed) {
                // Averaged indices mean nothing: the nearest source pixel.
                const std::uint8_t* row = RowFromTop(source, y0);
                SetIndex(target, RowFromTop(target, y), x, IndexAt(source, row, x0));
                continue;
            }
            std::uint64_t r = 0, g = 0, b = 0, n = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx) {
                    const ColorRef c = GetImagePixel(source, xx, yy);
                    r += platform::RedOf(c);
                    g += platform::GreenOf(c);
                    b += platform::BlueOf(c);
                    ++n;
                }
            // Adding n / 2 rounds to the nearest value: a sum of 5 over 2 pixels gives (5 + 1) / 2
            // = 3.
            const ColorRef mean =
                platform::Rgb(static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n),
                              static_cast<int>((b + n / 2) / n));
            SetImagePixel(target, x, y, mean);
        }
    }
    return kImageOk;
}

// Converts a packed DIB into a kit image with positive height and bottom-up rows. Depths up to 8
// keep their indices, deeper ones become 24 bits. The caller's image is replaced only when the
// whole conversion succeeds.
int DibToImage(const PackedDib* dib, ImageDesc& image) {
    if (!DibIsWellFormed(dib))
        return kImageBadFormat;
    const std::uint8_t* h = dib->Header();
    const int width = DibWidth(h), signedHeight = DibHeight(h), bits = DibBitCount(h);
    const int height = signedHeight < 0 ? -signedHeight : signedHeight;
    const int kitBits = bits <= 8 ? bits : 24;
    ImageDesc made;
    const int result = AllocImage(made, width, height, kitBits);
    if (result != kImageOk)
        return result;
    const int count = DibColorCount(h);
    // Core headers have 3-byte colour entries, the others 4. Three bytes are copied in either
    // case, which leaves the fourth at zero.
    const int entryBytes = DibIsCoreHeader(h) ? 3 : 4;
    const std::uint8_t* table = h + DibHeaderSize(h);
    if (made.palette) {
        // The grey ramp from AllocImage is cleared, so entries the DIB does not supply are black.
        std::memset(made.palette, 0, static_cast<std::size_t>(made.paletteColors) * 4);
        for (int i = 0; i < std::min(count, made.paletteColors); ++i)
            std::memcpy(made.palette + 4 * i, table + i * entryBytes, 3);
    }
    // The compression field lies at offset 16 of the longer header; a core header has no such
    // field and counts as uncompressed.
    const std::uint32_t compression = DibIsCoreHeader(h) ? 0 : LoadLE32(h + 16);
    if (compression == 1 || compression == 2) {
        const std::uint8_t* data = DibBits(h);
        // The size stated in the header is capped by the bytes left behind the pixel start, so an
        // exaggerated value does not lead the decoder out of the block.
        const std::size_t size = std::min<std::size_t>(LoadLE32(h + 20), dib->bytes.size() - (data - h));
        if (!image_io::DecodeBmpRle(data, size, compression, width, height, made.pixels, made.bufferWidth,
                                    signedHeight < 0))
            return kImageBadFormat;
    } else {
        const platform::ImageBits source = DibImageBits(*dib);
        for (int y = 0; y < height; ++y) {
            if (kitBits <= 8) {
                // Here y is a stored row of the target, counted from the bottom. A top-down source
                // is read in reverse: with height 4, stored row 0 comes from source row 3.
                const int from = source.bottomUp ? y : height - 1 - y;
                std::memcpy(made.pixels + static_cast<std::size_t>(y) * made.bufferWidth,
                            source.pixels + static_cast<std::size_t>(from) * source.stride, made.bufferWidth);
            } else {
                for (int x = 0; x < width; ++x)
                    SetImagePixel(made, x, y, source.PixelColor(x, y));
            }
        }
    }
    // The palette was replaced after allocation, so the grey flag has to be found anew.
    UpdateImageType(made);
    image = std::move(made);
    return kImageOk;
}

DibHandle ImageToDib(const ImageDesc& image) {
    if (!image.IsAllocated())
        return nullptr;
    return DibCopy(image.dib.get());
}

// ---------------------------------------------------------------------------------------------
// Drawing, resizing, cropping, undo

int DrawImageDesc(platform::DC& dc, const platform::Rect& destination, const ImageDesc& image,
                  const platform::Rect* source, const LogicalPalette* palette) {
    // An image without a block draws nothing and gives 0.
    if (!image.IsAllocated())
        return 0;
    return DrawDib(dc, destination, image.dib.get(), source, palette);
}

// Returns 1 or 0, not a kit code. An equal size returns at once; otherwise the new image keeps the
// depth, its working area becomes the whole picture, and a failure leaves the old image in place.
int ResizeImage(ImageDesc& image, int width, int height) {
    if (image.IsAllocated() && image.Width() == width && image.Height() == height)
        return 1;
    ImageDesc resized;
    if (AllocImage(resized, width, height, image.IsAllocated() ? image.BitsPerPixel() : 8) != kImageOk)
        return 0;
    if (ResizeImageInto(image, resized) != kImageOk) {
        platform::ShowMessage("Error at calling resizeimage.");
        platform::ShowMessage("Error at calling LvicResizeImage.");
        return 0;
    }
    image = std::move(resized);
    return 1;
}

// Cuts out a rectangle with the same depth and palette, or returns an empty image on failure.
// Pixels travel as colours, so of two equal palette entries the lower index is stored, and parts
// outside the source get the entry nearest to colour 0.
ImageDesc CropImage(const ImageDesc& image, int x, int y, int width, int height) {
    ImageDesc crop;
    if (!image.IsAllocated() || AllocImage(crop, width, height, image.BitsPerPixel()) != kImageOk)
        return ImageDesc{};
    CopyPalette(image, crop);
    UpdateImageType(crop);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            SetImagePixel(crop, i, j, GetImagePixel(image, x + i, y + j));
    return crop;
}

// Places the chosen rectangle in the middle of a white image, which is never made smaller than the
// rectangle. In palette images white means the nearest entry.
ImageDesc PadImage(const ImageDesc& image, int x, int y, int width, int height, int paddedWidth,
                   int paddedHeight) {
    paddedWidth = std::max(paddedWidth, width);
    paddedHeight = std::max(paddedHeight, height);
    ImageDesc padded;
    if (!image.IsAllocated() ||
        AllocImage(padded, paddedWidth, paddedHeight, image.BitsPerPixel()) != kImageOk)
        return ImageDesc{};
    CopyPalette(image, padded);
    UpdateImageType(padded);
    for (int j = 0; j < paddedHeight; ++j)
        for (int i = 0; i < paddedWidth; ++i)
            SetImagePixel(padded, i, j, platform::kWhite);
    // An odd remainder goes to the right and bottom: width 100 in 151 gives left = 51 / 2 = 25 and
    // leaves 26 on the right.
    const int left = (paddedWidth - width) / 2, top = (paddedHeight - height) / 2;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            SetImagePixel(padded, left + i, top + j, GetImagePixel(image, x + i, y + j));
    return padded;
}

ImageDesc CopyImageDesc(const ImageDesc& image) {
    ImageDesc copy;
    if (!image.IsAllocated())
        return copy;
    copy.dib = DibCopy(image.dib.get());
    if (!copy.dib)
        return ImageDesc{};
    // Binding resets the working area and the grey flag, so the source's values are copied after
    // it and not before.
    BindImage(copy);
    copy.imageType = image.imageType;
    copy.startX = image.startX;
    copy.startY = image.startY;
    copy.endX = image.endX;
    copy.endY = image.endY;
    return copy;
}

DibHandle ImageAreaToDib(const ImageDesc& image) {
    if (!image.IsAllocated() || image.startX < 0 || image.startY < 0 || image.endX < image.startX ||
        image.endY < image.startY || image.endX >= image.Width() || image.endY >= image.Height())
        return nullptr;
    // Both ends of the area belong to it, so columns 10 to 19 give a width of 19 - 10 + 1 = 10.
    ImageDesc area = CropImage(image, image.startX, image.startY, image.endX - image.startX + 1,
                               image.endY - image.startY + 1);
    // Only the block is handed out. If cropping failed, area is empty and so is the returned
    // handle.
    return std::move(area.dib);
}

// Stores one copy, replacing an earlier one. The copy is finished before undo is touched, so
// running out of memory keeps the previous state.
int SaveImageUndo(ImageUndo& undo, const ImageDesc& image) {
    ImageDesc copy = CopyImageDesc(image);
    if (!copy.IsAllocated())
        return image.IsAllocated() ? kImageNoMemory : kImageBadRange;
    undo.copy = std::move(copy);
    const int area[4] = {image.startX, image.startY, image.endX, image.endY};
    std::copy(area, area + 4, undo.sourceArea);
    const int copyArea[4] = {undo.copy.startX, undo.copy.startY, undo.copy.endX, undo.copy.endY};
    std::copy(copyArea, copyArea + 4, undo.copyArea);
    undo.full = true;
    return kImageOk;
}

// Hands out a fresh copy and leaves full set, so the same state can be restored again. The current
// image is replaced only after copying has worked.
int RestoreImageUndo(ImageUndo& undo, ImageDesc& image) {
    if (!undo.full)
        return kImageUndoEmpty;
    ImageDesc back = CopyImageDesc(undo.copy);
    if (!back.IsAllocated())
        return kImageNoMemory;
    back.startX = undo.sourceArea[0];
    back.startY = undo.sourceArea[1];
    back.endX = undo.sourceArea[2];
    back.endY = undo.sourceArea[3];
    // The stored copy gets back the working area it had when saved, so later changes to it do not
    // carry over into the next restore.
    undo.copy.startX = undo.copyArea[0];
    undo.copy.startY = undo.copyArea[1];
    undo.copy.endX = undo.copyArea[2];
    undo.copy.endY = undo.copyArea[3];
    image = std::move(back);
    return kImageOk;
}
