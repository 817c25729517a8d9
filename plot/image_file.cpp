// The imaging kit, the image-file table, DIB conversions and the HTML image browser.

#include "plot/image_file.h"

#include "core/byte_order.h"
#include "core/path_dialogs.h"
#include "core/save_file.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "platform/dc.h"
#include "platform/prompt.h"
#include "plot/image_io.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

using platform::ColorRef;

namespace {

int FullColorCount(int bits) {
    return bits <= 8 ? 1 << bits : 0;
}

// Points the descriptor into its own block and sets the working area to the whole image.
void BindImage(ImageDesc& image) {
    std::uint8_t* h = image.dib->Header();
    image.bitmapHeader = h;
    image.paletteColors = DibColorCount(h);
    image.palette = image.paletteColors > 0 ? h + kDibInfoHeaderSize : nullptr;
    image.pixels = DibBits(h);
    image.bufferWidth = static_cast<int>(DibRowStride(DibWidth(h), DibBitCount(h)));
    image.startX = 0;
    image.startY = 0;
    image.endX = DibWidth(h) - 1;
    image.endY = DibHeight(h) - 1;
    UpdateImageType(image);
}

std::uint8_t* RowFromTop(const ImageDesc& image, int y) {
    return image.pixels + static_cast<std::size_t>(image.Height() - 1 - y) * image.bufferWidth;
}

void CopyPalette(const ImageDesc& from, ImageDesc& to) {
    if (from.palette && to.palette)
        std::memcpy(to.palette, from.palette,
                    static_cast<std::size_t>(std::min(from.paletteColors, to.paletteColors)) * 4);
}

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
    FreeImage(image);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return kImageBadRange;
    if (width <= 0 || height <= 0 || width > image_io::kMaxImageSide || height > image_io::kMaxImageSide)
        return kImageBadRange;
    if (static_cast<std::uint64_t>(DibRowStride(width, bits)) * height > image_io::kMaxImageBytes)
        return kImageBadRange;
    image.dib = DibCreate(width, height, bits);
    if (!image.dib)
        return kImageNoMemory;
    const int count = FullColorCount(bits);
    std::uint8_t* table = image.dib->Header() + kDibInfoHeaderSize;
    for (int i = 0; i < count; ++i) {
        const int v = count == 1 ? 0 : i * 255 / (count - 1);
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<std::uint8_t>(v);
    }
    BindImage(image);
    return kImageOk;
}

void FreeImage(ImageDesc& image) {
    image = ImageDesc{};
}

int AllocImageForLoad(ImageDesc& image, int width, int height, int bits) {
    const int result = AllocImage(image, width, height, bits);
    if (result != kImageOk)
        AllocImage(image, 512, 480, 8);
    return result;
}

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

int ResizeImageInto(const ImageDesc& source, ImageDesc& target) {
    if (!source.IsAllocated() || !target.IsAllocated())
        return kImageBadRange;
    const int sw = source.Width(), sh = source.Height(), tw = target.Width(), th = target.Height();
    const bool indexed = source.BitsPerPixel() <= 8 && !(source.imageType & 1);
    CopyPalette(source, target);
    UpdateImageType(target);
    for (int y = 0; y < th; ++y) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * sh / th);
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
            const ColorRef mean =
                platform::Rgb(static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n),
                              static_cast<int>((b + n / 2) / n));
            SetImagePixel(target, x, y, mean);
        }
    }
    return kImageOk;
}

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
    const int entryBytes = DibIsCoreHeader(h) ? 3 : 4;
    const std::uint8_t* table = h + DibHeaderSize(h);
    if (made.palette) {
        std::memset(made.palette, 0, static_cast<std::size_t>(made.paletteColors) * 4);
        for (int i = 0; i < std::min(count, made.paletteColors); ++i)
            std::memcpy(made.palette + 4 * i, table + i * entryBytes, 3);
    }
    const std::uint32_t compression = DibIsCoreHeader(h) ? 0 : LoadLE32(h + 16);
    if (compression == 1 || compression == 2) {
        const std::uint8_t* data = DibBits(h);
        const std::size_t size = std::min<std::size_t>(LoadLE32(h + 20), dib->bytes.size() - (data - h));
        if (!image_io::DecodeBmpRle(data, size, compression, width, height, made.pixels, made.bufferWidth,
                                    signedHeight < 0))
            return kImageBadFormat;
    } else {
        const platform::ImageBits source = DibImageBits(*dib);
        for (int y = 0; y < height; ++y) {
            if (kitBits <= 8) {
                const int from = source.bottomUp ? y : height - 1 - y;
                std::memcpy(made.pixels + static_cast<std::size_t>(y) * made.bufferWidth,
                            source.pixels + static_cast<std::size_t>(from) * source.stride, made.bufferWidth);
            } else {
                for (int x = 0; x < width; ++x)
                    SetImagePixel(made, x, y, source.PixelColor(x, y));
            }
        }
    }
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
// The table

namespace {

int SaveTiffRow(const std::string& path, const ImageDesc& image, int option) {
    return SaveTiff(path, image, option >= 1 && option <= 4 ? option : 4);
}
int SavePcxRow(const std::string& path, const ImageDesc& image, int) {
    return SavePcx(path, image);
}
int SaveGifRow(const std::string& path, const ImageDesc& image, int) {
    return SaveGif(path, image, 9, -1);
}
int SaveTgaRow(const std::string& path, const ImageDesc& image, int option) {
    return SaveTga(path, image, (option == 7 || option == 8 ? option : 7) - 7);
}
int SaveBmpRow(const std::string& path, const ImageDesc& image, int option) {
    return SaveBmp(path, image, (option == 9 || option == 10 ? option : 9) - 9);
}
int SaveJpegRow(const std::string& path, const ImageDesc& image, int option) {
    return SaveJpeg(path, image, option > 5 ? option : 75, 2);
}
int SaveBifRow(const std::string& path, const ImageDesc& image, int) {
    return SaveBif(path, image);
}
int SavePngRow(const std::string& path, const ImageDesc& image, int) {
    return SavePng(path, image, 0);
}
int SaveEpsRow(const std::string& path, const ImageDesc& image, int) {
    return SaveEps(path, image);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sized to the text, so that a long path never cuts an information text short.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

const char* TiffClass(const TiffFileInfo& info) {
    if (info.photometric == 2 && info.samplesPerPixel == 3)
        return "RGB";
    if (info.photometric == 3 && info.samplesPerPixel == 1)
        return "Palette color";
    if ((info.photometric == 0 || info.photometric == 1) && info.bitsPerSample == 1)
        return "Bitmapped";
    if ((info.photometric == 0 || info.photometric == 1) && info.samplesPerPixel == 1)
        return "Grayscale";
    return "";
}

int TiffText(const std::string& path, std::string& text) {
    TiffFileInfo info;
    const int result = ReadTiffInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nBits per sample: %d\nCompression: %u\n"
                  "ByteOrder: %x, Samples per pixel: %d\nPhoto interp: %d, Planar config: %d\n"
                  "Victor bits per pixel: %d\nPages: %d\n\nClass: %s",
                  path.c_str(), info.width, info.length, info.bitsPerSample, info.compression, info.byteOrder,
                  info.samplesPerPixel, info.photometric, info.planarConfig, info.kitBits, info.pages,
                  TiffClass(info));
    return kImageOk;
}

int PcxText(const std::string& path, std::string& text) {
    PcxFileInfo info;
    const int result = ReadPcxInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nPlanes: %d\nBits per pixel: %d\n"
                  "Version: %d, Bytes per line: %d\nPalette interp: %d\nVictor bits per pixel: %d",
                  path.c_str(), info.width, info.length, info.planes, info.bitsPerPixel, info.version,
                  info.bytesPerLine, info.paletteInterp, info.kitBits);
    return kImageOk;
}

int GifText(const std::string& path, std::string& text) {
    GifFileInfo info;
    const int result = ReadGifInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nBits per pixel: %d, Code size: %u\n"
                  "Interlace flag: %x, GIF version: %d\nTransparent color: %d, Victor bits per pixel: %d",
                  path.c_str(), info.width, info.length, info.bitsPerPixel, info.codeSize, info.interlace,
                  info.version, info.transparentColor, info.kitBits);
    return kImageOk;
}

int TgaText(const std::string& path, std::string& text) {
    TgaFileInfo info;
    const int result = ReadTgaInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nBits per sample: %d\nScreen origin: %d\n"
                  "Image type: %d\nVictor bits per pixel: %d",
                  path.c_str(), info.width, info.length, info.bitsPerSample, info.screenOrigin,
                  info.imageType, info.kitBits);
    return kImageOk;
}

int BmpText(const std::string& path, std::string& text) {
    BmpFileInfo info;
    const int result = ReadBmpInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format(
        "File name: %s\nImage width: %ld, Image length: %ld\nPlanes: %d\nBitCount: %d\nHeader size: %ld\n"
        "Compression: %ld, Image size: %ld\nColors used: %ld, Colors Important: %ld",
        path.c_str(), static_cast<long>(info.width), static_cast<long>(info.length), info.planes,
        info.bitCount, static_cast<long>(info.headerSize), static_cast<long>(info.compression),
        static_cast<long>(info.imageSize), static_cast<long>(info.colorsUsed),
        static_cast<long>(info.colorsImportant));
    return kImageOk;
}

int JpegText(const std::string& path, std::string& text) {
    JpegFileInfo info;
    const int result = ReadJpegInfo(path, info);
    if (result != kImageOk)
        return result;
    const std::string type = info.frameType < 0 ? std::string("Unknown") : Format("SOF%d", info.frameType);
    text = Format("File name: %s\nFile type: %s\nImage width: %d, Image length: %d\nComponents: %d\n"
                  "Sample precision: %d\nVictor bits per pixel: %d\nSampling factors",
                  path.c_str(), type.c_str(), info.width, info.length, info.components, info.precision,
                  info.kitBits);
    for (int i = 0; i < std::min(info.components, 4); ++i)
        text += Format("\n\tComp %d:  %x", i + 1, info.sampling[i]);
    return kImageOk;
}

int PngText(const std::string& path, std::string& text) {
    PngFileInfo info;
    const int result = ReadPngInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nImageId: %d\n"
                  "Color type: %d, bit depth: %d, channels: %d\nInterlace: %d\nVictor bits per pixel: %d",
                  path.c_str(), info.width, info.length, info.imageId, info.colorType, info.bitDepth,
                  info.channels, info.interlace, info.kitBits);
    return kImageOk;
}

int BifText(const std::string& path, std::string& text) {
    if (!FileExists(path))
        return kImageCannotOpen;
    text = Format("No information is available for %s", path.c_str());
    return kImageOk;
}

const ImageFormatEntry kTable[kImageFormatCount] = {
    {".cb", LoadTiff, SaveTiffRow, TiffText},  {".ct", LoadTiff, SaveTiffRow, TiffText},
    {".tif", LoadTiff, SaveTiffRow, TiffText}, {".pcx", LoadPcx, SavePcxRow, PcxText},
    {".gif", LoadGif, SaveGifRow, GifText},    {".tga", LoadTga, SaveTgaRow, TgaText},
    {".bmp", LoadBmp, SaveBmpRow, BmpText},    {".jpg", LoadJpeg, SaveJpegRow, JpegText},
    {".bif", LoadBif, SaveBifRow, BifText},    {".png", LoadPng, SavePngRow, PngText},
    {".eps", nullptr, SaveEpsRow, nullptr},
};

} // namespace

const ImageFormatEntry* ImageFormatTable() {
    return kTable;
}

int ImageFormatRow(const std::string& path, int rowCount) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start)
        return -1;
    const std::string ending = ToLowerAscii(path.substr(dot));
    for (int row = 0; row < std::min(rowCount, kImageFormatCount); ++row)
        if (ending == kTable[row].ending)
            return row;
    return -1;
}

int LoadImageFile(const std::string& path, ImageDesc& image) {
    const int row = ImageFormatRow(path, 10);
    if (row < 0)
        return kImageUnknownEnding;
    return kTable[row].load(path, image);
}

int SaveImageFile(const std::string& path, const ImageDesc& image, int option) {
    const int row = ImageFormatRow(path, 11);
    if (row < 0)
        return kImageUnknownEnding;
    if (!image.IsAllocated())
        return kImageBadRange;
    return kTable[row].save(path, image, option);
}

int ImageFileSummaryText(const std::string& path, std::string& text) {
    const int row = ImageFormatRow(path, 10);
    if (row < 0)
        return kImageUnknownEnding;
    return kTable[row].information(path, text);
}

int ShowImageFileSummary(void* /*owner*/, const std::string& path) {
    std::string text;
    const int result = ImageFileSummaryText(path, text);
    if (result == kImageOk) {
        platform::PromptRequest request;
        request.text = text;
        request.caption = "File information";
        platform::CurrentPrompter().Ask(request);
    }
    return result;
}

DibHandle LoadImageFileAsDib(const std::string& path) {
    ImageDesc image;
    if (LoadImageFile(path, image) != kImageOk)
        return nullptr;
    return std::move(image.dib);
}

int SaveDibAsImageFile(const std::string& path, const PackedDib* dib, int option) {
    ImageDesc image;
    if (DibToImage(dib, image) != kImageOk)
        return 0;
    SaveImageFile(path, image, option);
    return 1;
}

ImageDesc DibToImageDesc(const PackedDib* dib) {
    ImageDesc image;
    DibToImage(dib, image);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Drawing, resizing, cropping, undo

int DrawImageDesc(platform::DC& dc, const platform::Rect& destination, const ImageDesc& image,
                  const platform::Rect* source, const LogicalPalette* palette) {
    if (!image.IsAllocated())
        return 0;
    return DrawDib(dc, destination, image.dib.get(), source, palette);
}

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
    ImageDesc area = CropImage(image, image.startX, image.startY, image.endX - image.startX + 1,
                               image.endY - image.startY + 1);
    return std::move(area.dib);
}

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
    undo.copy.startX = undo.copyArea[0];
    undo.copy.startY = undo.copyArea[1];
    undo.copy.endX = undo.copyArea[2];
    undo.copy.endY = undo.copyArea[3];
    image = std::move(back);
    return kImageOk;
}

// ---------------------------------------------------------------------------------------------
// Loading with geography, drawing files, descriptor text

ImageDesc LoadImageDesc(const std::string& path) {
    ImageDesc image;
    LoadImageFile(path, image);
    return image;
}

namespace {

void ReadGeoSidecar(const std::string& path, char title[128], double& west, double& east, double& south,
                    double& north) {
    if (!image_io::ReadGeoSidecar(path, title, west, east, south, north))
        std::snprintf(title, 128, "%s", "Head File not found");
}

} // namespace

DibHandle LoadGeoImageFile(const std::string& path, char title[128], double& west, double& east,
                           double& south, double& north) {
    DibHandle dib = LoadImageFileAsDib(path);
    ReadGeoSidecar(path, title, west, east, south, north);
    return dib;
}

ImageDesc LoadGeoImageDesc(const std::string& path, char title[128], double& west, double& east,
                           double& south, double& north) {
    ImageDesc image = LoadImageDesc(path);
    ReadGeoSidecar(path, title, west, east, south, north);
    return image;
}

void DrawImageFile(platform::DC& dc, const std::string& path, const platform::Rect& rectangle) {
    ImageDesc image;
    if (LoadImageFile(path, image) == kImageOk)
        DrawImageDesc(dc, rectangle, image);
}

std::string ShowImageDescriptor(void* /*owner*/, const ImageDesc& image) {
    const auto address = [](const void* p) {
        return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p));
    };
    const std::string text = Format(
        "Buffer address: %lx\nBuffer width: %d\nStart X: %d, start Y: %d, end X: %d, end Y: %d\nImage width: "
        "%d\n"
        "Image length: %d\nPalette address: %lx, palette colors: %d\nBits per pixel: %d\nImage type: %x "
        "(%s)\n"
        "DIB address: %lx\nDIB handle: %x",
        address(image.pixels), image.bufferWidth, image.startX, image.startY, image.endX, image.endY,
        image.Width(), image.Height(), address(image.palette), image.paletteColors, image.BitsPerPixel(),
        static_cast<unsigned>(image.imageType), (image.imageType & 1) ? "grayscale" : "not grayscale",
        address(image.bitmapHeader), static_cast<unsigned>(address(image.dib.get())));
    platform::PromptRequest request;
    request.text = text;
    request.caption = "Image descriptor";
    platform::CurrentPrompter().Ask(request);
    return text;
}

int ScanToByte(const std::uint8_t* bytes, std::uint8_t b) {
    for (int i = 0; bytes[i] != 0xFF; ++i)
        if (bytes[i] == b)
            return i + 2;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The HTML image browser

namespace {

const char* const kCrLf = "\r\n";

// A path in an unquoted attribute: every byte that could end the value or change the URL is
// percent-encoded.
std::string UrlInAttribute(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c >= 0x80 || std::isalnum(c) || std::strchr("/._-~:,+", c))
            out += static_cast<char>(c);
        else
            out += Format("%%%02X", c);
    }
    return out;
}

// A file name as a JavaScript string inside an unquoted attribute. The script writes the value
// into the frame's HTML, so it is HTML-escaped first; anything but plain characters then becomes
// a \xHH escape.
std::string NameInScript(const std::string& name) {
    std::string html;
    for (char c : name) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        default:
            html += c;
        }
    }
    std::string out;
    for (unsigned char c : html) {
        if (c >= 0x80 || std::isalnum(c) || std::strchr("._-~+,", c))
            out += static_cast<char>(c);
        else
            out += Format("\\x%02X", c);
    }
    return out;
}

bool WriteText(const std::string& path, const std::string& text) {
    SaveFile out(path);
    if (!out.File())
        return false;
    if (std::fwrite(text.data(), 1, text.size(), out.File()) != text.size())
        return false;
    return out.Commit();
}

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += kCrLf;
    }
    return text;
}

std::string MenuHead() {
    return Lines(
        {"<HTML>",
         "<HEAD>",
         "<TITLE>Menu</TITLE>",
         "<script language=\"JavaScript1.2\">",
         "<!--",
         "var doc_img = parent.frm_img.document;",
         "var imgW = 0;",
         "var ldFile=\"\"; ",
         "function newWidth(w)",
         "{",
         "  imgW = w;",
         "  if(ldFile != \"\") loadImg(ldFile);",
         "}",
         "function loadTxt(file){",
         "  var l = file.indexOf(\".\", 2);",
         "  file  = file.substring(0, l) + \".txt\";",
         "  window.open(file, \"frm_txt\");",
         "}",
         "function loadImg(file){",
         "  doc_img.open();",
         "  doc_img.write(\"<HTML><HEAD><TITLE>\"+file+\"</TITLE></HEAD>\");",
         "  if (imgW<=0) {",
         "    doc_img.write(\"<img src=\\\"\"+file+\"\\\" width=\\\"100%\\\" alt=\\\"\"+file+\"\\\">\");",
         "  }else{",
         "    doc_img.write(\"<img src=\\\"\"+file+\"\\\" width=\"+imgW+\" alt=\\\"\"+file+\"\\\">\"); ",
         "  }",
         "  doc_img.write(\"<br>\"+file);",
         "  doc_img.write(\"</BODY>\");",
         "  doc_img.write(\"</HTML>\");",
         "  ldFile=file;",
         "  loadTxt(file);",
         "}",
         "// End -->",
         "</script>",
         "</HEAD>",
         "<BODY>",
         "<FORM>",
         "      Width:",
         "      <SELECT NAME=\"s2\" onChange=newWidth(s2.value)>",
         "      <OPTION VALUE=\"100%\">100%",
         "      <OPTION VALUE=\"200\">240",
         "      <OPTION VALUE=\"300\">320",
         "      <OPTION VALUE=\"400\">480",
         "      <OPTION VALUE=\"600\">640",
         "      <OPTION VALUE=\"800\">800",
         "      <OPTION VALUE=\"1000\">1000",
         "  </FORM>",
         "<TABLE BORDER=0 ALIGN=CENTER CELLPADDING=0 CELLSPACING=1>"});
}

} // namespace

int WriteImageIndexHtml(const std::string& folder, const std::string& prefix, int width, int height,
                        bool percent, bool pages, ImageBrowserView* view) {
    std::vector<std::string> names;
    {
        std::error_code error;
        std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, error);
        if (error)
            return 0;
        for (const auto& entry : it) {
            std::error_code statError;
            if (entry.is_regular_file(statError))
                names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    std::string menu;
    if (pages) {
        const std::string index =
            Lines({"<HTML>", "<HEAD>", "<TITLE>Melto</TITLE>", "</HEAD>", "<FRAMESET COLS=240,*>",
                   "  <FRAME NAME=menu SRC=Menu.htm SCROLLING=AUTO>", "  <FRAMESET ROWS=90%,*>",
                   "    <FRAME NAME=\"frm_img\" SCROLLING=AUTO>",
                   "    <FRAME NAME=\"frm_txt\" SCROLLING=AUTO>", "  </FRAMESET>", "</FRAMESET>", "</HTML>"});
        if (!WriteText(folder + "Index.htm", index))
            return 0;
        menu = MenuHead();
    }
    int count = 0;
    for (const std::string& name : names) {
        if (name.find("s_") != std::string::npos)
            continue;
        const std::string source = folder + name;
        ImageDesc image;
        if (LoadImageFile(source, image) != kImageOk)
            continue;
        if (view) {
            view->Navigate(source);
            view->SendCommand(15);
        }
        const int iw = image.Width(), ih = image.Height();
        int tw, th;
        if (percent) {
            tw = static_cast<int>(static_cast<std::int64_t>(iw) * width / 100);
            th = static_cast<int>(static_cast<std::int64_t>(ih) * height / 100);
        } else {
            const double s = std::min(static_cast<double>(width) / iw, static_cast<double>(height) / ih);
            tw = static_cast<int>(iw * s);
            th = static_cast<int>(ih * s);
        }
        ImageDesc thumbnail;
        if (AllocImage(thumbnail, tw, th, image.BitsPerPixel()) != kImageOk)
            continue;
        ResizeImageInto(image, thumbnail);
        const std::string thumbnailPath = folder + prefix + name;
        SaveImageFile(thumbnailPath, thumbnail, 75);
        FreeImage(thumbnail);
        if (view) {
            view->Navigate(thumbnailPath);
            view->SendCommand(15);
        }
        if (pages) {
            if (count % 2 == 0)
                menu += std::string(" <TR>") + kCrLf;
            menu += "  <TD><image src=" + UrlInAttribute(thumbnailPath) + " onMouseDown=loadImg(\"" +
                    NameInScript(name) + "\")></TD>" + kCrLf;
            if (count % 2 == 1)
                menu += std::string(" </TR>") + kCrLf;
        }
        ++count;
    }
    if (!pages)
        return count;
    if (count % 2 == 1)
        menu += std::string("  <TD> </TD>") + kCrLf + " </TR>" + kCrLf;
    menu += Lines({"</BODY>", "</HTML>"});
    WriteText(folder + "Menu.htm", menu);
    return count;
}
