// PNG files through libpng.

#include "plot/image_png.h"

#include "plot/image_format_support.h"
#include "plot/image_io.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using image_io::Bytes;
using image_io::IndexOf;
using image_io::IsGrey;
using image_io::RawBytes;
using image_io::RowFromTop;
using image_io::SizeOk;

namespace {

// libpng requires that an error handler does not return. This one jumps to the setjmp in
// ReadPngInfo, which then closes the file and frees the structs.
void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

} // namespace

// Reads the chunks ahead of the pixel data and decodes no pixels. The caller's info is written
// only on success.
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
    // One test covers both failed creations, because pngInfo is null when png is. The destroy call
    // accepts a null png.
    if (!pngInfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(f);
        return kImageNoMemory;
    }
    PngFileInfo read;
    int result = kImageOk;
    // A libpng error in the else branch lands here a second time with a nonzero value. The fields
    // of read may then be half set, so result decides whether they are copied out.
    if (setjmp(png_jmpbuf(png))) {
        result = kImageBadFormat;
    } else {
        png_init_io(png, f);
        // The signature check has already consumed 8 bytes of the stream, and libpng must be told
        // or it would look for them again.
        png_set_sig_bytes(png, 8);
        png_read_info(png, pngInfo);
        read.width = static_cast<int>(png_get_image_width(png, pngInfo));
        read.length = static_cast<int>(png_get_image_height(png, pngInfo));
        read.colorType = png_get_color_type(png, pngInfo);
        read.bitDepth = png_get_bit_depth(png, pngInfo);
        read.channels = png_get_channels(png, pngInfo);
        read.interlace = png_get_interlace_type(png, pngInfo);
        // Depends on the colour type alone: grey with alpha counts as 24, and a 1-bit or 16-bit
        // grey file as 8.
        read.kitBits =
            (read.colorType == PNG_COLOR_TYPE_PALETTE || read.colorType == PNG_COLOR_TYPE_GRAY) ? 8 : 24;
    }
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    std::fclose(f);
    if (result == kImageOk)
        info = read;
    return result;
}

// Opens the file twice: ReadPngInfo supplies the stored colour type and depth, then libpng's
// simplified reader converts the pixels to 8 bits per channel.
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
    // Uses the depth stored in the file, not the converted one: 16-bit RGBA counts as 4 x 16 = 64
    // bits per pixel.
    const std::uint64_t rawBytes =
        RawBytes(png.width, png.height, std::int64_t{info.channels} * info.bitDepth);
    // Both limits are tested before the pixel buffer is allocated, so a small file cannot claim a
    // huge image.
    if (!SizeOk(png.width, png.height, 3) ||
        !image_io::DecodedSizeFits(rawBytes, image_io::FileLength(path))) {
        // The begin call leaves libpng state allocated until the finish call releases it, so each
        // return between the two has to free it.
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
    // The output formats have no alpha, so libpng blends transparent pixels onto this colour. A
    // fully transparent pixel becomes white.
    const png_color white = {255, 255, 255};
    std::uint8_t colormap[256 * 3] = {};
    if (palette) {
        png.format = PNG_FORMAT_BGR | PNG_FORMAT_FLAG_COLORMAP;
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
        // Cleared first, so entries past the file's count are black and the fourth byte of each is
        // 0. The copy then goes from 3-byte to 4-byte entries, both in blue, green, red order.
        std::memset(loaded.palette, 0, 256 * 4);
        for (unsigned k = 0; k < png.colormap_entries; ++k)
            std::memcpy(loaded.palette + 4 * k, colormap + 3 * k, 3);
    }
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
    // The kit's bottom row comes first in memory, and a negative stride makes libpng write the
    // rows from the far end, top row first. It counts components, which here are single bytes.
    int stride = -image.bufferWidth;
    if (bits == 24) {
        png.format = PNG_FORMAT_BGR;
    } else if (IsGrey(image)) {
        png.format = PNG_FORMAT_GRAY;
    } else {
        png.format = PNG_FORMAT_BGR | PNG_FORMAT_FLAG_COLORMAP;
        png.colormap_entries = static_cast<png_uint_32>(image.paletteColors);
        for (int k = 0; k < image.paletteColors; ++k)
            std::memcpy(colormap + 3 * k, image.palette + 4 * k, 3);
        // Packed indices are spread out top row first, so buffer and stride change together: the
        // stride turns positive and equals w, with no padding.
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
            stride = w;
        }
    }
    // The image is written through a TempFile, and Commit is reached only after libpng reports
    // success. A failed write returns without it.
    image_io::TempFile out(path);
    if (!out.File())
        return kImageWriteError;
    const int written = png_image_write_to_stdio(&png, out.File(), 0, buffer, stride, colormap);
    png_image_free(&png);
    if (!written)
        return kImageWriteError;
    return out.Commit() ? kImageOk : kImageWriteError;
}
