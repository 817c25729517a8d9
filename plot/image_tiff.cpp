// TIFF files through libtiff.

#include "plot/image_tiff.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "plot/image_format_support.h"
#include "plot/image_io.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using image_io::Bytes;
using image_io::IsGrey;
using image_io::RawBytes;
using image_io::RowFromTop;
using image_io::SizeOk;

namespace {

// Moves images between TIFF files and the kit's bitmap, with libtiff's messages silenced so that
// failures show only as result codes. OpenTiff supplies the libtiff handles, and TiffFields turns
// the tags into plain numbers for both readers. LoadTiff copies single-sample rows of 1, 4 or 8
// bits straight over and sends other layouts through libtiff's RGBA conversion. SaveTiff writes to
// a temporary file and commits it only once the rows are written and the handle is closed. After a
// handle is open, errors are kept in a variable instead of returned at once, so that TIFFClose is
// reached.
int QuietTiffHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Diagnostics of a damaged file are the caller's failure value, not lines on stderr.
TIFF* OpenTiff(const std::string& path, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    // Set for this handle alone, not process-wide. The handler's return of 1 tells libtiff the
    // message is dealt with, so its global handlers are not called as well.
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffHandler, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

void TiffFields(TIFF* tif, TiffFileInfo& info) {
    // TIFFGetField writes through the pointers it is given, so each variable must have its tag's
    // exact type: 32 bits for the sizes, 16 for the rest. An absent size tag leaves 0.
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 1, spp = 1, compression = 1, photometric = 0, planar = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // A width of 3000000000 would turn negative as an int; it becomes 2147483647 instead.
    info.width = static_cast<int>(std::min<std::uint32_t>(w, 0x7fffffff));
    info.length = static_cast<int>(std::min<std::uint32_t>(h, 0x7fffffff));
    info.bitsPerSample = bits;
    info.samplesPerPixel = spp;
    info.compression = compression;
    info.photometric = photometric;
    info.planarConfig = planar;
    if (spp == 1 && (photometric == PHOTOMETRIC_PALETTE || photometric <= 1) && (bits == 1 || bits == 4))
        info.kitBits = bits;
    else if (spp == 1 && (photometric == PHOTOMETRIC_PALETTE || photometric <= 1))
        info.kitBits = 8;
    else
        info.kitBits = 24;
}

} // namespace

int ReadTiffInfo(const std::string& path, TiffFileInfo& info) {
    // Opening the file directly first lets a missing file be told from a damaged one, since
    // OpenTiff gives null for both.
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
    // Both bytes are equal, so the number is the same in either reading order: 0x4949 for II,
    // 0x4D4D for MM.
    read.byteOrder = LoadLE16(order);
    read.pages = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    info = read;
    return kImageOk;
}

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
    // Bits per pixel as a 64-bit product, since two 16-bit tags can multiply past an int.
    const std::uint64_t rawBytes = RawBytes(w, h, std::int64_t{info.samplesPerPixel} * info.bitsPerSample);
    // Four bytes a pixel is what the RGBA raster below takes.
    if (!SizeOk(w, h, 4) || (bounded && !image_io::DecodedSizeFits(rawBytes, image_io::FileLength(path)))) {
        result = kImageBadFormat;
    } else if (info.samplesPerPixel == 1 && info.planarConfig == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif) &&
               (info.photometric <= 1 || info.photometric == PHOTOMETRIC_PALETTE) &&
               (info.bitsPerSample == 1 || info.bitsPerSample == 4 || info.bitsPerSample == 8)) {
        // Indexed and grey rows are kept as they are.
        result = AllocImageForLoad(loaded, w, h, info.bitsPerSample);
        const int colors = 1 << info.bitsPerSample;
        if (result == kImageOk && info.photometric == PHOTOMETRIC_PALETTE) {
            // libtiff owns these three arrays, so the values must be copied out before TIFFClose.
            std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
                result = kImageBadFormat;
            } else {
                // Some writers store 8-bit values in the 16-bit map.
                bool wide = false;
                for (int k = 0; k < colors; ++k)
                    wide = wide || red[k] > 255 || green[k] > 255 || blue[k] > 255;
                // One value above 255 marks a true 16-bit map, where 65535 >> 8 gives 255. If
                // there is none, the values are used as they are.
                const int shift = wide ? 8 : 0;
                for (int k = 0; k < colors; ++k) {
                    loaded.palette[4 * k] = static_cast<std::uint8_t>(blue[k] >> shift);
                    loaded.palette[4 * k + 1] = static_cast<std::uint8_t>(green[k] >> shift);
                    loaded.palette[4 * k + 2] = static_cast<std::uint8_t>(red[k] >> shift);
                }
            }
        } else if (result == kImageOk && info.photometric == PHOTOMETRIC_MINISWHITE) {
            // White-is-zero is handled in the palette, so the pixel rows stay as stored: at 4 bits
            // index 0 becomes 255, index 5 becomes 170 and index 15 becomes 0.
            for (int k = 0; k < colors; ++k) {
                const int v = 255 - k * 255 / (colors - 1);
                loaded.palette[4 * k] = loaded.palette[4 * k + 1] = loaded.palette[4 * k + 2] =
                    static_cast<std::uint8_t>(v);
            }
        }
        UpdateImageType(loaded);
        const tmsize_t lineBytes = TIFFScanlineSize(tif);
        if (result == kImageOk && lineBytes <= 0)
            result = kImageBadFormat;
        if (result == kImageOk) {
            Bytes line(static_cast<std::size_t>(lineBytes));
            // Rows are asked for in rising order, as compressed strips are decoded forwards.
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
        // Caught here so that control still reaches TIFFClose.
        try {
            raster.resize(static_cast<std::size_t>(w) * h);
        } catch (const std::bad_alloc&) {
            result = kImageNoMemory;
        }
        // The final 0 lets libtiff carry on past data it cannot decode, so a partly damaged
        // picture can still load.
        if (result == kImageOk &&
            !TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_BOTLEFT, 0))
            result = kImageBadFormat;
        if (result == kImageOk)
            result = AllocImageForLoad(loaded, w, h, 24);
        if (result == kImageOk)
            for (int y = 0; y < h; ++y) {
                // Raster and pixels both start at the bottom row, so y indexes both directly,
                // without RowFromTop. Alpha is dropped.
                std::uint8_t* row = loaded.pixels + static_cast<std::size_t>(y) * loaded.bufferWidth;
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t p = raster[static_cast<std::size_t>(y) * w + x];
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
    image_io::TempFile out(path);
    // Only the name is needed from here on: the stream is closed first because libtiff opens the
    // path itself.
    if (!out.IsOpen() || !out.CloseStream())
        return kImageWriteError;
    TIFF* tif = OpenTiff(out.Path(), "w");
    if (!tif)
        return kImageWriteError;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    // Entry 0 exactly black and entry 1 exactly white is what black-is-zero means, so such an
    // image needs no colour map.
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
    // Slot 0 only lets codes 1 to 4 index directly. The clamp below sends 0 or less to no
    // compression and 5 or more to Deflate.
    static const std::uint16_t kCompression[5] = {COMPRESSION_NONE, COMPRESSION_NONE, COMPRESSION_PACKBITS,
                                                  COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits == 24 ? 8 : bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(bits == 24 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, kCompression[std::clamp(compression, 1, 4)]);
    // Must follow the size, depth, sample and compression tags, from which libtiff works out the
    // strip height.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint16_t> map;
    if (photometric == PHOTOMETRIC_PALETTE) {
        const int colors = 1 << bits;
        // Three planes in a row, red, green, blue, each with 1 << bits entries because libtiff
        // takes that many whatever paletteColors says; unused ones stay 0.
        map.assign(static_cast<std::size_t>(colors) * 3, 0);
        for (int k = 0; k < colors && k < image.paletteColors; ++k) {
            // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896,
            // which LoadTiff shifts back to 128. A non-zero value comes out above 255, so LoadTiff
            // takes the map as 16-bit.
            map[k] = static_cast<std::uint16_t>(image.palette[4 * k + 2] * 257);
            map[colors + k] = static_cast<std::uint16_t>(image.palette[4 * k + 1] * 257);
            map[2 * colors + k] = static_cast<std::uint16_t>(image.palette[4 * k] * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + colors, map.data() + 2 * colors);
    }
    bool ok = true;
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
    // TIFFClose returns nothing, so a failure in writing out buffered data has to be caught here.
    if (ok)
        ok = TIFFFlush(tif) == 1;
    // Closed on failure as well, and before Commit, so libtiff has let go of the file by then.
    TIFFClose(tif);
    if (!ok)
        return kImageWriteError;
    return out.Commit() ? kImageOk : kImageWriteError;
}
