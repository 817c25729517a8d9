// TIFF, PNG, JPEG and GIF through their reference libraries.

#include "core/byte_order.h"
#include "core/path_dialogs.h"
#include "core/save_file.h"
#include "plot/image_file.h"
#include "plot/image_io.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

using image_io::kMaxImageBytes;
using image_io::kMaxImageSide;

namespace {

using image_io::IndexOf;
using image_io::RowFromTop;

using Bytes = std::vector<std::uint8_t>;

// The order of the tests matters: both sides are known to be positive and limited before they are
// converted to unsigned and multiplied. The 64-bit parameters let callers pass a library's
// unsigned 32-bit sizes without a wrap to negative. bytesPerPixel is that of the largest buffer
// the caller needs, such as 4 for the RGBA raster of LoadTiff.
bool SizeOk(std::int64_t w, std::int64_t h, int bytesPerPixel) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
           static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * bytesPerPixel <= kMaxImageBytes;
}

// Bytes of the decoded samples; the largest value for sizes no picture has.
std::uint64_t RawBytes(std::int64_t w, std::int64_t h, std::int64_t bitsPerPixel) {
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || bitsPerPixel <= 0 ||
        bitsPerPixel > 1024)
        return UINT64_MAX;
    // Each row is rounded up to whole bytes before the rows are multiplied: 10 pixels of 1 bit
    // take 2 bytes, so 3 rows take 6 bytes, not 4.
    return (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8 *
           static_cast<std::uint64_t>(h);
}

// Row y (from the top) as blue, green, red.
void RowAsBgr(const ImageDesc& image, int y, std::uint8_t* out) {
    const std::uint8_t* row = RowFromTop(image, y);
    const int w = image.Width(), bits = image.BitsPerPixel();
    // Rows of 24 bits already hold blue, green, red, so they are copied without the padding a row
    // may have at its end.
    if (bits == 24) {
        std::memcpy(out, row, static_cast<std::size_t>(w) * 3);
        return;
    }
    for (int x = 0; x < w; ++x) {
        const int i = IndexOf(row, x, bits);
        // Palette entries take 4 bytes, of which the first three are blue, green, red. An index
        // past the palette uses the last colour: index 200 with 16 colours reads entry 15. The
        // palette must have at least one colour, or the index becomes -1.
        const std::uint8_t* e = image.palette + 4 * std::min(i, image.paletteColors - 1);
        std::memcpy(out + 3 * x, e, 3);
    }
}

// The savers take a set bit to mean that the stored value is itself the brightness: they write the
// samples without the palette. Code that changes a palette must therefore keep imageType in step,
// which the loaders here do through UpdateImageType.
bool IsGrey(const ImageDesc& image) {
    return (image.imageType & 1) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TIFF

namespace {

// A nonzero return tells libtiff that the message has been dealt with, so its global handlers,
// which print, are not called as well.
int QuietTiffHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Diagnostics of a damaged file are the caller's failure value, not lines on stderr.
TIFF* OpenTiff(const std::string& path, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffHandler, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), mode, options);
    // The options are needed only during the open call, so they are freed whether or not it
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tif;
}

// Shared by ReadTiffInfo and LoadTiff, so both see the same values. Tags that are absent and have
// no default leave the starting values; a missing width stays 0, which SizeOk later refuses.
void TiffFields(TIFF* tif, TiffFileInfo& info) {
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 1, spp = 1, compression = 1, photometric = 0, planar = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // TIFF sizes are unsigned 32-bit numbers. Limiting them to the largest int keeps 0xFFFFFFFF
    // from turning into -1.
    info.width = static_cast<int>(std::min<std::uint32_t>(w, 0x7fffffff));
    info.length = static_cast<int>(std::min<std::uint32_t>(h, 0x7fffffff));
    info.bitsPerSample = bits;
    info.samplesPerPixel = spp;
    info.compression = compression;
    info.photometric = photometric;
    info.planarConfig = planar;
    // Photometric values 0 and 1 are the two grey scales, white first and black first. A
    // single-sample palette image of 4 bits reports 4 here, and an RGB image with three samples
    // reports 24.
    if (spp == 1 && (photometric == PHOTOMETRIC_PALETTE || photometric <= 1) && (bits == 1 || bits == 4))
        info.kitBits = bits;
    else if (spp == 1 && (photometric == PHOTOMETRIC_PALETTE || photometric <= 1))
        info.kitBits = 8;
    else
        info.kitBits = 24;
}

} // namespace

// The file is first opened with stdio to tell a file that cannot be opened from one that is no
// TIFF, since OpenTiff returns null for both. The caller's info is assigned only on success.
int ReadTiffInfo(const std::string& path, TiffFileInfo& info) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return kImageCannotOpen;
    std::uint8_t order[2] = {0, 0};
    const bool got = std::fread(order, 1, 2, f) == 2;
    std::fclose(f);
    if (!got || !((order[0] == 'I' && order[1] == 'I') || (order[0] == 'M' && order[1] == 'M')))
        return kImageBadFormat;
    TIFF* tif = OpenTiff(path, "r");
    if (!tif)
        return kImageBadFormat;
    TiffFileInfo read;
    TiffFields(tif, read);
    // Both bytes of the mark are equal, so the order in which they are read makes no difference:
    // "II" gives 0x4949 and "MM" gives 0x4D4D.
    read.byteOrder = LoadLE16(order);
    read.pages = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    info = read;
    return kImageOk;
}

// Two ways lead to the picture: plain strips of one grey or indexed sample keep their depth and
// palette, and other layouts are converted to 24 bits by libtiff. The work goes into a local image
// that is moved to the caller at the end, so a failure leaves the caller's picture as it was.
int LoadTiff(const std::string& path, ImageDesc& image) {
    if (!FileExists(path))
        return kImageCannotOpen;
    TIFF* tif = OpenTiff(path, "r");
    if (!tif)
        return kImageBadFormat;
    TiffFileInfo info;
    TiffFields(tif, info);
    const int w = info.width, h = info.length;
    int result = kImageOk;
    ImageDesc loaded;
    // Codecs whose expansion is bounded are held to the file's length.
    const bool bounded = info.compression == COMPRESSION_NONE || info.compression == COMPRESSION_PACKBITS ||
                         info.compression == COMPRESSION_LZW || info.compression == COMPRESSION_DEFLATE ||
                         info.compression == COMPRESSION_ADOBE_DEFLATE;
    const std::uint64_t rawBytes = RawBytes(w, h, std::int64_t{info.samplesPerPixel} * info.bitsPerSample);
    // The factor 4 is the size of a raster pixel in the RGBA path below, which needs more memory
    // than the 24-bit result. The check stands before the allocations, since the sizes come from
    // the file.
    if (!SizeOk(w, h, 4) || (bounded && !image_io::DecodedSizeFits(rawBytes, image_io::FileLength(path)))) {
        result = kImageBadFormat;
    } else if (info.samplesPerPixel == 1 && info.planarConfig == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif) &&
               (info.photometric <= 1 || info.photometric == PHOTOMETRIC_PALETTE) &&
               (info.bitsPerSample == 1 || info.bitsPerSample == 4 || info.bitsPerSample == 8)) {
        // Indexed and grey rows are kept as they are.
        result = AllocImageForLoad(loaded, w, h, info.bitsPerSample);
        const int colors = 1 << info.bitsPerSample;
        if (result == kImageOk && info.photometric == PHOTOMETRIC_PALETTE) {
            std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
                result = kImageBadFormat;
            } else {
                // Some writers store 8-bit values in the 16-bit map.
                bool wide = false;
                // One value above 255 in any channel shows that the map uses the full 16 bits.
                // Then 65535 >> 8 gives 255; in a map of small values, 200 stays 200.
                for (int k = 0; k < colors; ++k)
                    wide = wide || red[k] > 255 || green[k] > 255 || blue[k] > 255;
                const int shift = wide ? 8 : 0;
                for (int k = 0; k < colors; ++k) {
                    loaded.palette[4 * k] = static_cast<std::uint8_t>(blue[k] >> shift);
                    loaded.palette[4 * k + 1] = static_cast<std::uint8_t>(green[k] >> shift);
                    loaded.palette[4 * k + 2] = static_cast<std::uint8_t>(red[k] >> shift);
                }
            }
        } else if (result == kImageOk && info.photometric == PHOTOMETRIC_MINISWHITE) {
            // White comes first in this scale, so the palette runs downwards and the stored
            // indices stay untouched. With 4 bits, index 0 becomes 255, index 5 becomes 255 - 85 =
            // 170 and index 15 becomes 0.
            for (int k = 0; k < colors; ++k) {
                const int v = 255 - k * 255 / (colors - 1);
                loaded.palette[4 * k] = loaded.palette[4 * k + 1] = loaded.palette[4 * k + 2] =
                    static_cast<std::uint8_t>(v);
            }
        }
        // Runs after the palette is final, because the savers rely on imageType to recognise grey
        // pictures.
        UpdateImageType(loaded);
        const tmsize_t lineBytes = TIFFScanlineSize(tif);
        if (result == kImageOk && lineBytes <= 0)
            result = kImageBadFormat;
        if (result == kImageOk) {
            Bytes line(static_cast<std::size_t>(lineBytes));
            for (int y = 0; y < h && result == kImageOk; ++y) {
                if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0)
                    result = kImageBadFormat;
                else
                    std::memcpy(RowFromTop(loaded, y), line.data(),
                                std::min<std::size_t>(line.size(), loaded.bufferWidth));
            }
        }
    } else {
        // Everything else through libtiff's RGBA reader, bottom row first as the kit keeps it.
        std::vector<std::uint32_t> raster;
        try {
            raster.resize(static_cast<std::size_t>(w) * h);
        } catch (const std::bad_alloc&) {
            result = kImageNoMemory;
        }
        if (result == kImageOk &&
            !TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_BOTLEFT, 0))
            result = kImageBadFormat;
        if (result == kImageOk)
            result = AllocImageForLoad(loaded, w, h, 24);
        if (result == kImageOk)
            for (int y = 0; y < h; ++y) {
                // The raster was requested with its bottom row first, so row y goes straight to
                // stored row y, without RowFromTop.
                std::uint8_t* row = loaded.pixels + static_cast<std::size_t>(y) * loaded.bufferWidth;
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t p = raster[static_cast<std::size_t>(y) * w + x];
                    // The TIFFGet macros pick the channels out of the packed value, so the result
                    // does not depend on the machine's byte order. Alpha is dropped.
                    row[3 * x] = static_cast<std::uint8_t>(TIFFGetB(p));
                    row[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
                    row[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(p));
                }
            }
    }
    TIFFClose(tif);
    if (result == kImageOk)
        image = std::move(loaded);
    return result;
}

int SaveTiff(const std::string& path, const ImageDesc& image, int compression) {
    if (!image.IsAllocated())
        return kImageBadRange;
    SaveFile out(path);
    // The stream is closed because libtiff opens out.Path() by itself and writes through its own
    // handle. SaveFile stays in charge of the file until Commit at the end, which the failure
    // returns never reach.
    if (!out.IsOpen() || !out.CloseStream())
        return kImageWriteError;
    TIFF* tif = OpenTiff(out.Path(), "w");
    if (!tif)
        return kImageWriteError;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    // A 1-bit picture whose entry 0 is black and entry 1 is white needs no colour map, even when
    // the grey bit is not set. With the colours the other way round it is written with a palette.
    const bool blackWhite = bits == 1 && image.palette[0] == 0 && image.palette[1] == 0 &&
                            image.palette[2] == 0 && image.palette[4] == 255 && image.palette[5] == 255 &&
                            image.palette[6] == 255;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    if (bits == 24)
        photometric = PHOTOMETRIC_RGB;
    else if (IsGrey(image) || blackWhite)
        photometric = PHOTOMETRIC_MINISBLACK;
    else
        photometric = PHOTOMETRIC_PALETTE;
    static const std::uint16_t kCompression[5] = {COMPRESSION_NONE, COMPRESSION_NONE, COMPRESSION_PACKBITS,
                                                  COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits == 24 ? 8 : bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(bits == 24 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Values outside 1 to 4 are brought to the nearest one: 0 gives no compression and 9 gives
    // deflate. Entry 0 of the table only makes the numbers usable as indices.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, kCompression[std::clamp(compression, 1, 4)]);
    // The default strip size depends on the fields set above, so this line must follow them.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint16_t> map;
    if (photometric == PHOTOMETRIC_PALETTE) {
        const int colors = 1 << bits;
        // TIFF keeps the map as all reds, then all greens, then all blues. With 16 colours, the
        // green of entry 3 is at 16 + 3 = 19. Entries beyond the image's own palette stay black.
        map.assign(static_cast<std::size_t>(colors) * 3, 0);
        for (int k = 0; k < colors && k < image.paletteColors; ++k) {
            // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and
            // 128 becomes 32896. LoadTiff gets the old value back by shifting right by 8.
            map[k] = static_cast<std::uint16_t>(image.palette[4 * k + 2] * 257);
            map[colors + k] = static_cast<std::uint16_t>(image.palette[4 * k + 1] * 257);
            map[2 * colors + k] = static_cast<std::uint16_t>(image.palette[4 * k] * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + colors, map.data() + 2 * colors);
    }
    bool ok = true;
    // The line is a copy because the channels are swapped in it for 24-bit pictures, and because
    // libtiff may change the buffer it is given. It has the length of a stored row, padding
    // included; libtiff takes only the bytes its own scanline needs.
    Bytes line(static_cast<std::size_t>(image.bufferWidth));
    for (int y = 0; y < h && ok; ++y) {
        const std::uint8_t* row = RowFromTop(image, y);
        if (bits == 24)
            for (int x = 0; x < w; ++x) {
                line[3 * x] = row[3 * x + 2];
                line[3 * x + 1] = row[3 * x + 1];
                line[3 * x + 2] = row[3 * x];
            }
        else
            std::memcpy(line.data(), row, line.size());
        ok = TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) >= 0;
    }
    if (ok)
        ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok)
        return kImageWriteError;
    return out.Commit() ? kImageOk : kImageWriteError;
}

// ---------------------------------------------------------------------------------------------
// PNG

namespace {

// libpng requires that its error function does not return. The jump lands at the setjmp in
// ReadPngInfo, which reports a bad format; the message is dropped.
void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

} // namespace

// Reads only the chunks ahead of the pixel data, so no row is decoded. LoadPng calls it first and
// takes the colour type, channels and depth from it, since the simplified libpng interface does
// not give the file's own values.
int ReadPngInfo(const std::string& path, PngFileInfo& info) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return kImageCannotOpen;
    std::uint8_t signature[8];
    if (std::fread(signature, 1, 8, f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(f);
        return kImageBadFormat;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop pngInfo = png ? png_create_info_struct(png) : nullptr;
    if (!pngInfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(f);
        return kImageNoMemory;
    }
    PngFileInfo read;
    int result = kImageOk;
    // An error in any of the calls below comes back here with a nonzero value. Both ways then meet
    // at the one clean-up after the branch.
    if (setjmp(png_jmpbuf(png))) {
        result = kImageBadFormat;
    } else {
        png_init_io(png, f);
        // The signature was already taken from the stream, so libpng must be told that 8 bytes are
        // gone; otherwise it would look for the signature at the first chunk.
        png_set_sig_bytes(png, 8);
        png_read_info(png, pngInfo);
        read.width = static_cast<int>(png_get_image_width(png, pngInfo));
        read.length = static_cast<int>(png_get_image_height(png, pngInfo));
        read.colorType = png_get_color_type(png, pngInfo);
        read.bitDepth = png_get_bit_depth(png, pngInfo);
        read.channels = png_get_channels(png, pngInfo);
        read.interlace = png_get_interlace_type(png, pngInfo);
        read.kitBits =
            (read.colorType == PNG_COLOR_TYPE_PALETTE || read.colorType == PNG_COLOR_TYPE_GRAY) ? 8 : 24;
    }
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    std::fclose(f);
    if (result == kImageOk)
        info = read;
    return result;
}

// The header is read twice, by ReadPngInfo and then by the simplified interface, which does the
// decoding. Until png_image_finish_read runs, each early return has to call png_image_free for the
// state libpng holds.
int LoadPng(const std::string& path, ImageDesc& image) {
    PngFileInfo info;
    int result = ReadPngInfo(path, info);
    if (result != kImageOk)
        return result;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return kImageBadFormat;
    const std::uint64_t rawBytes =
        RawBytes(png.width, png.height, std::int64_t{info.channels} * info.bitDepth);
    if (!SizeOk(png.width, png.height, 3) ||
        !image_io::DecodedSizeFits(rawBytes, image_io::FileLength(path))) {
        png_image_free(&png);
        return kImageBadFormat;
    }
    const int w = static_cast<int>(png.width), h = static_cast<int>(png.height);
    const bool palette = info.colorType == PNG_COLOR_TYPE_PALETTE;
    const bool grey = info.colorType == PNG_COLOR_TYPE_GRAY;
    ImageDesc loaded;
    result = AllocImageForLoad(loaded, w, h, palette || grey ? 8 : 24);
    if (result != kImageOk) {
        png_image_free(&png);
        return result;
    }
    // The chosen formats have no alpha, so libpng blends transparent pixels onto this colour, and
    // they come out white.
    const png_color white = {255, 255, 255};
    std::uint8_t colormap[256 * 3] = {};
    if (palette) {
        png.format = PNG_FORMAT_BGR | PNG_FORMAT_FLAG_COLORMAP;
        // The local colour map and the palette filled from it hold 256 entries, so a larger count
        // must be refused before the read.
        if (png.colormap_entries > 256) {
            png_image_free(&png);
            return kImageBadFormat;
        }
    } else {
        png.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    }
    // A negative stride: the bottom row first, as the kit keeps its rows.
    if (!png_image_finish_read(&png, &white, loaded.pixels, -loaded.bufferWidth,
                               palette ? colormap : nullptr))
        return kImageBadFormat;
    if (palette) {
        // The palette is cleared first because the file may define fewer than 256 colours. Entries
        // grow from 3 bytes to 4 in the copy, and the fourth stays 0.
        std::memset(loaded.palette, 0, 256 * 4);
        for (unsigned k = 0; k < png.colormap_entries; ++k)
            std::memcpy(loaded.palette + 4 * k, colormap + 3 * k, 3);
    }
    // Must follow the palette copy, as the image type is to describe the final colours.
    UpdateImageType(loaded);
    png_image_free(&png);
    image = std::move(loaded);
    return kImageOk;
}

int SavePng(const std::string& path, const ImageDesc& image, int /*filter*/) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    Bytes indices;
    std::uint8_t colormap[256 * 3] = {};
    const void* buffer = image.pixels;
    // Image rows are stored bottom first. With a negative stride, libpng takes the start of the
    // buffer as the last row of the picture and writes the file top first without a copy.
    int stride = -image.bufferWidth;
    if (bits == 24) {
        png.format = PNG_FORMAT_BGR;
    } else if (IsGrey(image)) {
        png.format = PNG_FORMAT_GRAY;
    } else {
        png.format = PNG_FORMAT_BGR | PNG_FORMAT_FLAG_COLORMAP;
        png.colormap_entries = static_cast<png_uint_32>(image.paletteColors);
        // The local map has room for 256 colours, so paletteColors must not exceed that.
        for (int k = 0; k < image.paletteColors; ++k)
            std::memcpy(colormap + 3 * k, image.palette + 4 * k, 3);
        if (bits < 8) {
            // The simplified writer takes one byte per index.
            indices.resize(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* row = RowFromTop(image, y);
                for (int x = 0; x < w; ++x)
                    indices[static_cast<std::size_t>(y) * w + x] =
                        static_cast<std::uint8_t>(IndexOf(row, x, bits));
            }
            buffer = indices.data();
            // The unpacked indices are built top row first and without padding, so the stride is
            // positive and equal to the width.
            stride = w;
        }
    }
    SaveFile out(path);
    if (!out.File())
        return kImageWriteError;
    const int written = png_image_write_to_stdio(&png, out.File(), 0, buffer, stride, colormap);
    png_image_free(&png);
    if (!written)
        return kImageWriteError;
    // A failed write returns above without Commit, so success is reported only when both the
    // encoding and the commit worked.
    return out.Commit() ? kImageOk : kImageWriteError;
}

// ---------------------------------------------------------------------------------------------
// JPEG

namespace {

// The manager must stay the first member: libjpeg hands back a pointer to it, and the callbacks
// cast that to JpegError to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that its error exit does not return. The jump leads to the setjmp of LoadJpeg
// or SaveJpeg, whichever set up this error object.
void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A file cut short decodes as grey rows; that is a damaged file here.
void JpegMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes warnings with a negative level. Only the one for an early end of data stops
    // the decoding; other messages are dropped and the decoder goes on.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

} // namespace

// Parses the header bytes itself, without libjpeg. When no usable frame header turns up, the
// fields keep their defaults and the result is still kImageOk, so a caller has to look at the size
// as well.
int ReadJpegInfo(const std::string& path, JpegFileInfo& info) {
    Bytes b;
    if (!image_io::ReadWholeFile(path, b))
        return FileExists(path) ? kImageBadFormat : kImageCannotOpen;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return kImageBadFormat;
    JpegFileInfo read;
    // Walk the marker segments up to the first frame header.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        // Bytes that do not start a marker are stepped over one at a time until the next 0xFF.
        if (b[at] != 0xFF) {
            ++at;
            continue;
        }
        const int marker = b[at + 1];
        // Markers may be preceded by extra 0xFF bytes. Moving on by one makes the last of them the
        // start of the marker.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone with no length field, so reading a length here would take
        // bytes of the next segment for it.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // At the end of the image or the start of the scan data there is no frame header left to
        // find ahead of the pixels.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const std::size_t length = LoadBE16(&b[at + 2]);
        // The length counts its own two bytes, so less than 2 is impossible. The segment must also
        // lie wholly inside the file, which keeps the reads below within the buffer.
        if (length < 2 || at + 2 + length > b.size())
            break;
        // The frame headers share the range 0xC0 to 0xCF with three other markers: 0xC4 holds
        // Huffman tables, 0xC8 is reserved and 0xCC sets arithmetic coding. Subtracting 0xC0 gives
        // the frame type, such as 0 for baseline and 2 for progressive.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const std::uint8_t* s = &b[at + 4];
            if (length < 8)
                break;
            read.frameType = marker - 0xC0;
            read.precision = s[0];
            // The frame header stores the height before the width.
            read.length = LoadBE16(s + 1);
            read.width = LoadBE16(s + 3);
            read.components = s[5];
            for (int k = 0; k < std::min(read.components, 4); ++k)
                if (8 + 3 * static_cast<std::size_t>(k) + 2 < length)
                    read.sampling[k] = s[6 + 3 * k + 1];
            read.kitBits = read.components == 1 ? 8 : 24;
            break;
        }
        // The two marker bytes are not part of the length. A segment at 2 with length 16 is
        // followed by the next one at 20.
        at += 2 + length;
    }
    info = read;
    return kImageOk;
}

int LoadJpeg(const std::string& path, ImageDesc& image) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return kImageCannotOpen;
    jpeg_decompress_struct cinfo;
    JpegError error;
    // jpeg_std_error fills in the whole manager, so the two callbacks must be replaced after it,
    // not before.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegMessage;
    ImageDesc loaded;
    int result = kImageOk;
    // Must be set before the first libjpeg call that can fail, since JpegErrorExit jumps here. The
    // picture is incomplete at that point and the caller's image is not touched.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return kImageBadFormat;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // One component is grey and three are colour. Other counts, such as the four of CMYK, are
    // refused as unsupported instead of damaged.
    if (cinfo.num_components != 1 && cinfo.num_components != 3) {
        result = kImageUnsupported;
    } else if (!SizeOk(cinfo.image_width, cinfo.image_height, 3)) {
        result = kImageBadFormat;
    } else {
        const bool grey = cinfo.num_components == 1;
        // Must be set between reading the header, which chooses its own default, and the start of
        // decompression. JCS_EXT_BGR gives the kit's byte order directly, so rows need no
        // swapping.
        cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        result = AllocImageForLoad(loaded, static_cast<int>(cinfo.output_width),
                                   static_cast<int>(cinfo.output_height), grey ? 8 : 24);
        if (result == kImageOk) {
            while (cinfo.output_scanline < cinfo.output_height) {
                // Decodes straight into the image, one row per call. The row must be worked out
                // afresh each time, because output_scanline moves on with each row read.
                JSAMPROW row = RowFromTop(loaded, static_cast<int>(cinfo.output_scanline));
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            // Only called when the rows were read to the end. After a failed allocation,
            // jpeg_destroy_decompress alone ends the decoding.
            jpeg_finish_decompress(&cinfo);
        }
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    if (result == kImageOk)
        image = std::move(loaded);
    return result;
}

int SaveJpeg(const std::string& path, const ImageDesc& image, int quality, int subsampling) {
    if (!image.IsAllocated())
        return kImageBadRange;
    SaveFile out(path);
    if (!out.File())
        return kImageWriteError;
    const int w = image.Width(), h = image.Height();
    const bool grey = IsGrey(image);
    // Allocated before the setjmp, so that a jump out of libjpeg does not pass over the
    // construction of this buffer, and its destructor runs on the normal return from there.
    Bytes line(static_cast<std::size_t>(w) * 3);
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return kImageWriteError;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out.File());
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on the input colour space set above. The call also resets quality and
    // sampling, so both have to be set after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    if (!grey) {
        // Only the first component, the brightness, gets the factor; the two colour components
        // stay at 1. A factor of 2 therefore stores colour at half the width and height, and 1
        // stores it in full.
        const int factor = subsampling == 2 ? 2 : 1;
        cinfo.comp_info[0].h_samp_factor = factor;
        cinfo.comp_info[0].v_samp_factor = factor;
    }
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row;
        if (grey) {
            // libjpeg's row type is not const, but the compressor only reads the row. Grey rows
            // are passed as stored, which requires one byte per pixel.
            row = const_cast<JSAMPROW>(RowFromTop(image, y));
        } else {
            RowAsBgr(image, y, line.data());
            row = line.data();
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes the buffered rest and the end marker to the stream, so it must come before Commit.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return out.Commit() ? kImageOk : kImageWriteError;
}

// ---------------------------------------------------------------------------------------------
// GIF
//
// Header "GIF87a" or "GIF89a"; logical screen: width uint16 at 6, height uint16 at 8, flags at 10
// (bit 7 global colour table, bits 0..2 its size as 2^(n+1)), background at 11, aspect at 12.
// Blocks: 0x21 extensions (0xF9 graphic control: flags bit 0 transparency, index at 3), 0x2C image
// descriptor (left, top, width, height uint16, flags: bit 7 local table, bit 6 interlaced), 0x3B end.

namespace {

// What ScanGif learns up to the first picture. The picture's own size is kept apart from the
// screen size in info, because LoadGif falls back on it when the screen size is 0.
struct GifScan {
    GifFileInfo info;
    int imageWidth = 0, imageHeight = 0;
    bool found = false;
};

// Each sub-block starts with its length, and a length of 0 ends the chain. On true, the position
// is just past that zero; false means the data ran out first.
bool SkipSubBlocks(const Bytes& b, std::size_t& at) {
    while (at < b.size()) {
        const std::size_t n = b[at++];
        if (n == 0)
            return true;
        at += n;
    }
    return false;
}

// Stops at the first picture. A file that ends or closes before one still gives kImageOk with
// found left false: ReadGifInfo accepts that, LoadGif does not.
int ScanGif(const Bytes& b, GifScan& scan) {
    if (b.size() < 13 || std::memcmp(b.data(), "GIF", 3) != 0)
        return kImageBadFormat;
    GifFileInfo& info = scan.info;
    // The two digits after "GIF" become a number, so "GIF89a" gives 89.
    info.version = (b[3] - '0') * 10 + (b[4] - '0');
    info.width = LoadLE16(&b[6]);
    info.length = LoadLE16(&b[8]);
    const int flags = b[10];
    info.bitsPerPixel = (flags & 7) + 1;
    info.kitBits = 8;
    // The screen header takes 13 bytes, and the global table follows it when bit 7 is set. A size
    // field of 7 means 2 << 7 = 256 colours of 3 bytes, so the blocks start at 13 + 768 = 781.
    std::size_t at = 13 + ((flags & 0x80) ? 3 * (std::size_t{2} << (flags & 7)) : 0);
    while (at < b.size()) {
        const int block = b[at++];
        if (block == 0x3B)
            break;
        if (block == 0x21) {
            if (at >= b.size())
                return kImageBadFormat;
            const int label = b[at++];
            // The position is at the sub-block's length byte. After it come the flags, two bytes
            // of delay and the transparent index, hence the offset 4. The position is not moved
            // here, so that SkipSubBlocks can start from the same length byte.
            if (label == 0xF9 && at + 5 <= b.size() && b[at] >= 4 && (b[at + 1] & 1))
                info.transparentColor = b[at + 4];
            if (!SkipSubBlocks(b, at))
                return kImageBadFormat;
            continue;
        }
        // The nine descriptor bytes must all be present before they are read. An unknown block
        // type cannot be skipped, since its length is not known.
        if (block != 0x2C || at + 9 > b.size())
            return kImageBadFormat;
        scan.imageWidth = LoadLE16(&b[at + 4]);
        scan.imageHeight = LoadLE16(&b[at + 6]);
        const int imageFlags = b[at + 8];
        info.interlace = (imageFlags >> 6) & 1;
        // A local table replaces the global one for this picture, so its depth is the one
        // reported.
        if (imageFlags & 0x80)
            info.bitsPerPixel = (imageFlags & 7) + 1;
        at += 9 + ((imageFlags & 0x80) ? 3 * (std::size_t{2} << (imageFlags & 7)) : 0);
        if (at >= b.size())
            return kImageBadFormat;
        // The LZW code size is the first byte after the descriptor and the local table.
        info.codeSize = b[at];
        scan.found = true;
        return kImageOk;
    }
    return kImageOk;
}

} // namespace

int ReadGifInfo(const std::string& path, GifFileInfo& info) {
    Bytes b;
    if (!image_io::ReadWholeFile(path, b))
        return FileExists(path) ? kImageBadFormat : kImageCannotOpen;
    GifScan scan;
    const int result = ScanGif(b, scan);
    if (result == kImageOk)
        info = scan.info;
    return result;
}

// ScanGif checks the structure and sizes in memory first; giflib then opens the file again and
// decodes it. Only the first picture is loaded, drawn at its place on the canvas.
int LoadGif(const std::string& path, ImageDesc& image) {
    Bytes b;
    if (!image_io::ReadWholeFile(path, b))
        return FileExists(path) ? kImageBadFormat : kImageCannotOpen;
    GifScan scan;
    int result = ScanGif(b, scan);
    if (result != kImageOk)
        return result;
    if (!scan.found)
        return kImageBadFormat;
    // The canvas is the logical screen, or the first picture where the screen is left empty.
    const int canvasW = scan.info.width > 0 ? scan.info.width : scan.imageWidth;
    const int canvasH = scan.info.length > 0 ? scan.info.length : scan.imageHeight;
    // The canvas and the picture are checked separately because they may differ: the canvas sets
    // the size of the result, the picture that of the line buffer.
    if (!SizeOk(canvasW, canvasH, 1) || !SizeOk(scan.imageWidth, scan.imageHeight, 1) ||
        !image_io::DecodedSizeFits(static_cast<std::uint64_t>(canvasW) * canvasH, b.size()))
        return kImageBadFormat;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return kImageBadFormat;
    ImageDesc loaded;
    result = AllocImageForLoad(loaded, canvasW, canvasH, 8);
    bool done = false;
    while (result == kImageOk && !done) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            result = kImageBadFormat;
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR)
                result = kImageBadFormat;
            // An extension's remaining sub-blocks have to be read to their end, which giflib marks
            // with a null pointer, or the next record would start in the middle of the data.
            while (result == kImageOk && extension)
                if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR)
                    result = kImageBadFormat;
            continue;
        }
        // This includes the end record: reaching it here means that no picture came before it.
        if (type != IMAGE_DESC_RECORD_TYPE) {
            result = kImageBadFormat;
            break;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            result = kImageBadFormat;
            break;
        }
        const GifImageDesc& d = gif->Image;
        // The picture's own colour table comes before the global one. A file may lack both, which
        // the next test refuses.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || !map->Colors || map->ColorCount > 256 || d.Width <= 0 || d.Height <= 0 ||
            d.Width > kMaxImageSide || d.Height > kMaxImageSide) {
            result = kImageBadFormat;
            break;
        }
        std::memset(loaded.palette, 0, 256 * 4);
        for (int k = 0; k < map->ColorCount; ++k) {
            loaded.palette[4 * k] = map->Colors[k].Blue;
            loaded.palette[4 * k + 1] = map->Colors[k].Green;
            loaded.palette[4 * k + 2] = map->Colors[k].Red;
        }
        UpdateImageType(loaded);
        const std::uint8_t background = static_cast<std::uint8_t>(gif->SBackGroundColor);
        // The whole canvas gets the background index first, because the picture may cover only
        // part of it.
        for (int y = 0; y < canvasH; ++y)
            std::memset(RowFromTop(loaded, y), background, static_cast<std::size_t>(canvasW));
        Bytes line(static_cast<std::size_t>(d.Width));
        // An interlaced GIF stores its rows in four passes. For 10 rows these are 0 and 8, then 4,
        // then 2 and 6, then 1, 3, 5, 7 and 9.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes && result == kImageOk; ++pass) {
            const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
            for (int r = start; r < d.Height; r += step) {
                // The line is read even when it falls below the canvas: the decoder is sequential,
                // and leaving one out would shift the rows that follow.
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                    result = kImageBadFormat;
                    break;
                }
                const int y = d.Top + r;
                if (y < 0 || y >= canvasH)
                    continue;
                std::uint8_t* row = RowFromTop(loaded, y);
                for (int x = 0; x < d.Width; ++x)
                    if (d.Left + x < canvasW)
                        row[d.Left + x] = line[x];
            }
        }
        done = true;
    }
    DGifCloseFile(gif, &error);
    if (result == kImageOk)
        image = std::move(loaded);
    return result;
}

int SaveGif(const std::string& path, const ImageDesc& image, int /*mode*/, int transparent) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    // GIF stores sizes in 16 bits, so 65535 is the largest side it can express.
    if (w > 65535 || h > 65535)
        return kImageBadRange;
    // Indices top row first and a colour table of 256 entries.
    Bytes indices(static_cast<std::size_t>(w) * h);
    GifColorType colors[256] = {};
    if (bits == 24) {
        // The quantizer takes the three channels as separate planes, so the packed pixels are
        // split first. It fills both the indices and the colour table.
        Bytes red(indices.size()), green(indices.size()), blue(indices.size());
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = RowFromTop(image, y);
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                blue[i] = row[3 * x];
                green[i] = row[3 * x + 1];
                red[i] = row[3 * x + 2];
            }
        }
        int size = 256;
        if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &size, red.data(),
                              green.data(), blue.data(), indices.data(), colors) == GIF_ERROR)
            return kImageNoMemory;
    } else {
        // Indexed pictures keep their indices and need no quantizing; packed ones are spread to
        // one byte per pixel.
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = RowFromTop(image, y);
            for (int x = 0; x < w; ++x)
                indices[static_cast<std::size_t>(y) * w + x] =
                    static_cast<std::uint8_t>(IndexOf(row, x, bits));
        }
        for (int k = 0; k < image.paletteColors && k < 256; ++k)
            colors[k] =
                GifColorType{image.palette[4 * k + 2], image.palette[4 * k + 1], image.palette[4 * k]};
    }
    SaveFile out(path);
    // As in SaveTiff, the stream is closed because the library opens the path itself.
    if (!out.IsOpen() || !out.CloseStream())
        return kImageWriteError;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(out.Path().c_str(), false, &error);
    if (!gif)
        return kImageWriteError;
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = map != nullptr;
    // Transparency belongs to GIF89a. The version must be chosen before the screen descriptor,
    // since that call also writes the file header. A value outside 0 to 255, such as -1, means no
    // transparent colour.
    if (ok && transparent >= 0 && transparent < 256)
        EGifSetGifVersion(gif, true);
    ok = ok && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    if (ok && transparent >= 0 && transparent < 256) {
        // The four bytes are the flags with the transparency bit, a delay of 0 in two bytes, and
        // the index. The extension applies to the picture after it, so it has to precede the image
        // descriptor.
        GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; y < h && ok; ++y)
        ok = EGifPutLine(gif, &indices[static_cast<std::size_t>(y) * w], w) == GIF_OK;
    // Called after a failure as well, because it frees giflib's state. It also writes the end of
    // the file, so its own failure makes the save fail.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    GifFreeMapObject(map);
    if (!ok)
        return kImageWriteError;
    return out.Commit() ? kImageOk : kImageWriteError;
}
