// GIF files through giflib.

#include "plot/image_gif.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "plot/image_format_support.h"
#include "plot/image_io.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using image_io::Bytes;
using image_io::IndexOf;
using image_io::kMaxImageSide;
using image_io::RowFromTop;
using image_io::SizeOk;

//
// Header "GIF87a" or "GIF89a"; logical screen: width uint16 at 6, height uint16 at 8, flags at 10
// (bit 7 global colour table, bits 0..2 its size as 2^(n+1)), background at 11, aspect at 12.
// Blocks: 0x21 extensions (0xF9 graphic control: flags bit 0 transparency, index at 3), 0x2C image
// descriptor (left, top, width, height uint16, flags: bit 7 local table, bit 6 interlaced), 0x3B end.

namespace {

// What ScanGif learns from the raw bytes: the values reported to callers, plus the size of the
// first picture, which may differ from the logical screen. found stays false when the file ends
// before any image descriptor.
struct GifScan {
    GifFileInfo info;
    int imageWidth = 0, imageHeight = 0;
    bool found = false;
};

// Steps over a chain of length-prefixed blocks, leaving at just behind the zero length that closes
// it. A length that leads past the data ends the loop, so a chain without its closing zero returns
// false.
bool SkipSubBlocks(const Bytes& b, std::size_t& at) {
    while (at < b.size()) {
        const std::size_t n = b[at++];
        if (n == 0)
            return true;
        at += n;
    }
    return false;
}

// Walks the block structure without decompressing anything and stops at the first image
// descriptor. A file that has only extensions, or reaches its end block first, still gives
// kImageOk; callers that need a picture must test scan.found.
int ScanGif(const Bytes& b, GifScan& scan) {
    if (b.size() < 13 || std::memcmp(b.data(), "GIF", 3) != 0)
        return kImageBadFormat;
    GifFileInfo& info = scan.info;
    // The two version digits become one number, so "GIF89a" gives 8 * 10 + 9 = 89.
    info.version = (b[3] - '0') * 10 + (b[4] - '0');
    info.width = LoadLE16(&b[6]);
    info.length = LoadLE16(&b[8]);
    const int flags = b[10];
    info.bitsPerPixel = (flags & 7) + 1;
    info.kitBits = 8;
    // The first block follows the 13 header bytes and the global table if there is one. With flags
    // 0xF7 the low bits are 7, the table has 2 << 7 = 256 entries of 3 bytes, and at starts at 13
    // + 768 = 781.
    std::size_t at = 13 + ((flags & 0x80) ? 3 * (std::size_t{2} << (flags & 7)) : 0);
    while (at < b.size()) {
        const int block = b[at++];
        if (block == 0x3B)
            break;
        if (block == 0x21) {
            if (at >= b.size())
                return kImageBadFormat;
            const int label = b[at++];
            // Here at points to the sub-block length, the flags follow at at + 1, and the index
            // lies at at + 4. The bounds test covers all five bytes, and at itself does not move,
            // so SkipSubBlocks can start from the length.
            if (label == 0xF9 && at + 5 <= b.size() && b[at] >= 4 && (b[at + 1] & 1))
                info.transparentColor = b[at + 4];
            if (!SkipSubBlocks(b, at))
                return kImageBadFormat;
            continue;
        }
        if (block != 0x2C || at + 9 > b.size())
            return kImageBadFormat;
        scan.imageWidth = LoadLE16(&b[at + 4]);
        scan.imageHeight = LoadLE16(&b[at + 6]);
        const int imageFlags = b[at + 8];
        info.interlace = (imageFlags >> 6) & 1;
        // A local table replaces the global one for this picture, so its size also decides the
        // reported depth.
        if (imageFlags & 0x80)
            info.bitsPerPixel = (imageFlags & 7) + 1;
        at += 9 + ((imageFlags & 0x80) ? 3 * (std::size_t{2} << (imageFlags & 7)) : 0);
        if (at >= b.size())
            return kImageBadFormat;
        // The byte after the descriptor and its optional local table is the LZW minimum code size.
        info.codeSize = b[at];
        scan.found = true;
        return kImageOk;
    }
    return kImageOk;
}

} // namespace

// Fills info only on success, so the caller's values survive an unreadable file. A file without a
// picture still succeeds, with codeSize 0.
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

// Loads the first picture of the file onto an 8-bit canvas. ScanGif runs first so that sizes are
// judged before giflib is opened or the canvas allocated; the picture is built in a local image
// and handed over at the end, which leaves the caller's image alone on failure.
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
    // Canvas and picture are checked separately because either can be the larger. The canvas must
    // also be plausible for the file length: 1000 bytes allow 4,096,000 plus 67,108,864 pixel
    // bytes, so 8000 x 8000 passes and 10000 x 10000 is refused.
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
            // Sub-blocks are drained until giflib hands back a null pointer; the next record can
            // be read only after that.
            while (result == kImageOk && extension)
                if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR)
                    result = kImageBadFormat;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            result = kImageBadFormat;
            break;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            result = kImageBadFormat;
            break;
        }
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        // The palette of the canvas has 256 entries, so a larger map would be written past its
        // end. A picture with neither a local nor a global map has no colours to show and is
        // refused.
        if (!map || !map->Colors || map->ColorCount > 256 || d.Width <= 0 || d.Height <= 0 ||
            d.Width > kMaxImageSide || d.Height > kMaxImageSide) {
            result = kImageBadFormat;
            break;
        }
        // Entries beyond the map become black instead of keeping the grey ramp from AllocImage.
        // giflib's red, green, blue is stored in the kit's order blue, green, red.
        std::memset(loaded.palette, 0, 256 * 4);
        for (int k = 0; k < map->ColorCount; ++k) {
            loaded.palette[4 * k] = map->Colors[k].Blue;
            loaded.palette[4 * k + 1] = map->Colors[k].Green;
            loaded.palette[4 * k + 2] = map->Colors[k].Red;
        }
        // The palette has just changed, so the grey flag set during allocation has to be worked
        // out again.
        UpdateImageType(loaded);
        const std::uint8_t background = static_cast<std::uint8_t>(gif->SBackGroundColor);
        // The picture may cover just part of the canvas; the remainder shows the background index.
        for (int y = 0; y < canvasH; ++y)
            std::memset(RowFromTop(loaded, y), background, static_cast<std::size_t>(canvasW));
        Bytes line(static_cast<std::size_t>(d.Width));
        // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes && result == kImageOk; ++pass) {
            const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
            for (int r = start; r < d.Height; r += step) {
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                    result = kImageBadFormat;
                    break;
                }
                const int y = d.Top + r;
                // The line has already been read at this point, because the decoder delivers rows
                // in sequence and a row outside the canvas must still be consumed.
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

// Writes a single picture with a 256-entry global table. The steps follow the file layout: screen
// descriptor, optional transparency extension, image descriptor, then rows from the top.
int SaveGif(const std::string& path, const ImageDesc& image, int /*mode*/, int transparent) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    // GIF stores both sides in 16 bits, while a kit image may be up to 2^20 on a side.
    if (w > 65535 || h > 65535)
        return kImageBadRange;
    // Indices top row first and a colour table of 256 entries.
    Bytes indices(static_cast<std::size_t>(w) * h);
    GifColorType colors[256] = {};
    if (bits == 24) {
        // The quantizer wants the three colours as separate planes. It fills both the indices and
        // the colour table, and size passes in the largest number of colours allowed.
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
    image_io::TempFile out(path);
    // giflib opens the temporary file by name for itself, so the stream held by TempFile is closed
    // first.
    if (!out.IsOpen() || !out.CloseStream())
        return kImageWriteError;
    int error = 0;
    // The false argument lets giflib overwrite the file, which already exists because TempFile
    // created it.
    GifFileType* gif = EGifOpenFileName(out.Path().c_str(), false, &error);
    if (!gif)
        return kImageWriteError;
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = map != nullptr;
    // The transparency extension belongs to GIF89a. The version has to be chosen before
    // EGifPutScreenDesc, which writes the header.
    if (ok && transparent >= 0 && transparent < 256)
        EGifSetGifVersion(gif, true);
    ok = ok && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    if (ok && transparent >= 0 && transparent < 256) {
        // The bytes are flags with bit 0 for transparency, a two-byte delay of zero, and the
        // transparent index.
        GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; y < h && ok; ++y)
        ok = EGifPutLine(gif, &indices[static_cast<std::size_t>(y) * w], w) == GIF_OK;
    // Closing also writes the trailer, so a failure here spoils the file even when all rows went
    // through. It runs after earlier errors too, to release the encoder.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    GifFreeMapObject(map);
    if (!ok)
        return kImageWriteError;
    return out.Commit() ? kImageOk : kImageWriteError;
}
