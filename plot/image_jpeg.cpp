// JPEG files through libjpeg.

#include "plot/image_jpeg.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "plot/image_format_support.h"
#include "plot/image_io.h"

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using image_io::Bytes;
using image_io::IsGrey;
using image_io::RowAsBgr;
using image_io::RowFromTop;
using image_io::SizeOk;

namespace {

// Error state for one libjpeg call sequence. manager must stay the first member, because the
// handlers get a pointer to it and cast that back to JpegError to reach jump.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg expects error_exit not to return, so control goes back to the setjmp of the running load
// or save.
void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A file cut short decodes as grey rows; that is a damaged file here.
void JpegMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings about damaged data. Others than the early end of file are
    // passed over silently and decoding goes on.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

} // namespace

// Reads the frame header directly from the bytes, without libjpeg. When the walk ends before a
// frame header, the result is still kImageOk and frameType stays -1.
int ReadJpegInfo(const std::string& path, JpegFileInfo& info) {
    Bytes b;
    if (!image_io::ReadWholeFile(path, b))
        return FileExists(path) ? kImageBadFormat : kImageCannotOpen;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return kImageBadFormat;
    JpegFileInfo read;
    // Walk the marker segments up to the first frame header.
    std::size_t at = 2;
    // Four bytes are needed at each step: the marker's two and the segment length behind it.
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            ++at;
            continue;
        }
        const int marker = b[at + 1];
        // Any number of 0xFF fill bytes may stand before a marker code, so one is dropped and the
        // next is tried as the start.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers have no length field; reading one would misplace the walk.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // Compressed data follows 0xDA and nothing follows 0xD9, so no frame header is expected
        // further on.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const std::size_t length = LoadBE16(&b[at + 2]);
        if (length < 2 || at + 2 + length > b.size())
            break;
        // 0xC4, 0xC8 and 0xCC lie in the same range but are not frame headers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const std::uint8_t* s = &b[at + 4];
            if (length < 8)
                break;
            read.frameType = marker - 0xC0;
            read.precision = s[0];
            read.length = LoadBE16(s + 1);
            read.width = LoadBE16(s + 3);
            read.components = s[5];
            for (int k = 0; k < std::min(read.components, 4); ++k)
                if (8 + 3 * static_cast<std::size_t>(k) + 2 < length)
                    read.sampling[k] = s[6 + 3 * k + 1];
            read.kitBits = read.components == 1 ? 8 : 24;
            break;
        }
        at += 2 + length;
    }
    info = read;
    return kImageOk;
}

// Decodes straight into the rows of a local image, which replaces the caller's only on success.
// Errors raised inside libjpeg come back through setjmp and give kImageBadFormat.
int LoadJpeg(const std::string& path, ImageDesc& image) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return kImageCannotOpen;
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegMessage;
    ImageDesc loaded;
    int result = kImageOk;
    // The jump target must be set before the first libjpeg call that can fail. The decoder and the
    // file are released here because the jump skips the normal ending.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return kImageBadFormat;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.num_components != 1 && cinfo.num_components != 3) {
        result = kImageUnsupported;
    } else if (!SizeOk(cinfo.image_width, cinfo.image_height, 3)) {
        result = kImageBadFormat;
    } else {
        const bool grey = cinfo.num_components == 1;
        // JCS_EXT_BGR matches the byte order of 24-bit kit rows, so no conversion pass is needed.
        // Grey samples serve directly as indices, since AllocImage gives 8-bit images a grey ramp.
        cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        result = AllocImageForLoad(loaded, static_cast<int>(cinfo.output_width),
                                   static_cast<int>(cinfo.output_height), grey ? 8 : 24);
        if (result == kImageOk) {
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = RowFromTop(loaded, static_cast<int>(cinfo.output_scanline));
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            // Finishing is valid only after all scanlines were read, so a failed allocation goes
            // straight to the destroy call.
            jpeg_finish_decompress(&cinfo);
        }
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    if (result == kImageOk)
        image = std::move(loaded);
    return result;
}

// A grey image is written with one component, and others, palette images included, as colour. The
// temporary file is committed after the compressor has finished, so an error leaves it
// uncommitted.
int SaveJpeg(const std::string& path, const ImageDesc& image, int quality, int subsampling) {
    if (!image.IsAllocated())
        return kImageBadRange;
    image_io::TempFile out(path);
    if (!out.File())
        return kImageWriteError;
    const int w = image.Width(), h = image.Height();
    const bool grey = IsGrey(image);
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
    // The defaults depend on in_color_space and overwrite quality and sampling, so this call
    // stands between the two groups of settings.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    if (!grey) {
        // Component 0 is luma. Factor 2 against 1 for chroma gives one chroma sample per 2 x 2
        // pixels; factor 1 must be set as well, because the library default is 2.
        const int factor = subsampling == 2 ? 2 : 1;
        cinfo.comp_info[0].h_samp_factor = factor;
        cinfo.comp_info[0].v_samp_factor = factor;
    }
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row;
        if (grey) {
            // In a grey image index and brightness are equal, so the row goes out as it is; the
            // cast serves libjpeg's non-const parameter.
            row = const_cast<JSAMPROW>(RowFromTop(image, y));
        } else {
            RowAsBgr(image, y, line.data());
            row = line.data();
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return out.Commit() ? kImageOk : kImageWriteError;
}
