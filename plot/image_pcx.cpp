// PCX (ZSoft) files, version 5, written here from the published format.

#include "plot/image_pcx.h"

#include "core/byte_order.h"
#include "plot/image_format_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using image_io::Bytes;
using image_io::IndicesTopDown;
using image_io::kMaxImageBytes;
using image_io::ReadFileOrFail;
using image_io::RowFromTop;
using image_io::SideOk;
using image_io::WriteAll;

//
//   field            type     offset
//   manufacturer     uint8    0      10
//   version          uint8    1      5
//   encoding         uint8    2      1 (run-length)
//   bits per pixel   uint8    3      per plane
//   xmin ymin xmax ymax uint16 4..11
//   resolution       uint16   12, 14
//   16-colour map    3 x 16   16
//   planes           uint8    65
//   bytes per line   uint16   66     per plane, even
//   palette info     uint16   68     1 colour, 2 grey
//   an 8-bit image ends with 0x0C and 256 RGB triples.

namespace {

// Checks the size before it indexes, since the highest byte read is 69 and LoadPcx later subtracts
// 128 from the size. The version is stored but not tested. A file refused for its first bytes
// leaves info untouched, while one refused for its bounds has already filled it.
int ParsePcx(const Bytes& b, PcxFileInfo& info) {
    if (b.size() < 128 || b[0] != 10 || b[2] != 1)
        return kImageBadFormat;
    info.version = b[1];
    info.bitsPerPixel = b[3];
    const int xmin = LoadLE16(&b[4]), ymin = LoadLE16(&b[6]), xmax = LoadLE16(&b[8]), ymax = LoadLE16(&b[10]);
    // The corners are inclusive, hence the + 1: xmin 0 and xmax 639 give a width of 640. An xmax
    // below xmin gives zero or less, which the last check refuses.
    info.width = xmax - xmin + 1;
    info.length = ymax - ymin + 1;
    info.planes = b[65];
    info.bytesPerLine = LoadLE16(&b[66]);
    info.paletteInterp = LoadLE16(&b[68]);
    // Planes times bits per plane gives the kit depth for four layouts. Other layouts get 0 and
    // still parse, so ReadPcxInfo can report a file that LoadPcx answers with kImageUnsupported.
    if (info.planes == 1 && info.bitsPerPixel == 1)
        info.kitBits = 1;
    else if (info.planes == 4 && info.bitsPerPixel == 1)
        info.kitBits = 4;
    else if (info.planes == 1 && info.bitsPerPixel == 8)
        info.kitBits = 8;
    else if (info.planes == 3 && info.bitsPerPixel == 8)
        info.kitBits = 24;
    else
        info.kitBits = 0;
    if (info.width <= 0 || info.length <= 0)
        return kImageBadFormat;
    return kImageOk;
}

// Packs n bytes of one plane. SavePcx calls it once per plane and row, so no run crosses from one
// into the next. 100 equal bytes v become 0xFF v (63) and 0xE5 v (37).
void PcxPackLine(Bytes& out, const std::uint8_t* line, int n) {
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 63 && line[x + run] == line[x])
            ++run;
        // A byte with both top bits set reads as a run count, so a lone value of 0xC0 or more
        // needs a count of 1 before it: 0xC5 goes out as 0xC1 0xC5. Lower single values take one
        // byte.
        if (run > 1 || line[x] >= 0xC0)
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(line[x]);
        x += run;
    }
}

} // namespace

int ReadPcxInfo(const std::string& path, PcxFileInfo& info) {
    Bytes b;
    const int read = ReadFileOrFail(path, b);
    if (read != kImageOk)
        return read;
    return ParsePcx(b, info);
}

// Decodes into local buffers and moves the result to the caller at the end, so a failed load
// leaves image as it was.
int LoadPcx(const std::string& path, ImageDesc& image) {
    Bytes b;
    int result = ReadFileOrFail(path, b);
    if (result != kImageOk)
        return result;
    PcxFileInfo info;
    result = ParsePcx(b, info);
    if (result != kImageOk)
        return result;
    if (info.kitBits == 0)
        return kImageUnsupported;
    const int w = info.width, h = info.length, planes = info.planes, bpl = info.bytesPerLine;
    // A plane row must hold at least w pixels, because the loops below index it by x without a
    // further check. With 8 bits and w 5, a bpl of 4 is refused as 32 < 40.
    if (!SideOk(w) || !SideOk(h) || bpl * 8 < w * info.bitsPerPixel)
        return kImageBadFormat;
    // Widened to 64 bits before the products, so that the limit below is tested on the true size.
    const std::uint64_t scan = static_cast<std::uint64_t>(planes) * bpl;
    const std::uint64_t total = scan * h;
    // Every run gives at most 63 bytes from 2 file bytes: a file too short for the rows is damaged.
    if (total > kMaxImageBytes || total > (b.size() - 128) * 63)
        return kImageBadFormat;
    Bytes data(total);
    std::size_t i = 128, o = 0;
    // The rows are unpacked as one stream, so a run may cross a plane or row boundary. Decoding
    // stops once total bytes are out, which keeps a trailing palette from being read as pixels.
    while (o < total && i < b.size()) {
        std::uint8_t v = b[i++];
        int count = 1;
        if ((v & 0xC0) == 0xC0) {
            // The low six bits are the count. A count of 0 uses up its value byte and writes
            // nothing.
            count = v & 0x3F;
            if (i >= b.size())
                break;
            v = b[i++];
        }
        for (int k = 0; k < count && o < total; ++k)
            data[o++] = v;
    }
    if (o < total)
        return kImageBadFormat;
    ImageDesc loaded;
    result = AllocImageForLoad(loaded, w, h, info.kitBits);
    if (result != kImageOk)
        return result;
    if (info.kitBits == 8) {
        // The marker is found from the end of the file: 769 is one byte plus 256 x 3. The size
        // test keeps it out of the header. Without a marker the palette stays as AllocImageForLoad
        // left it.
        if (b.size() >= 128 + 769 && b[b.size() - 769] == 0x0C) {
            const std::uint8_t* p = &b[b.size() - 768];
            for (int k = 0; k < 256; ++k) {
                // The file stores red, green, blue. The kit palette holds blue, green, red in
                // steps of four bytes, so the first and third are swapped.
                loaded.palette[4 * k] = p[3 * k + 2];
                loaded.palette[4 * k + 1] = p[3 * k + 1];
                loaded.palette[4 * k + 2] = p[3 * k];
            }
        }
    } else if (info.kitBits == 4) {
        for (int k = 0; k < 16; ++k) {
            loaded.palette[4 * k] = b[16 + 3 * k + 2];
            loaded.palette[4 * k + 1] = b[16 + 3 * k + 1];
            loaded.palette[4 * k + 2] = b[16 + 3 * k];
        }
    }
    UpdateImageType(loaded);
    for (int y = 0; y < h; ++y) {
        // A file row is its planes one after another, each bpl bytes long, so plane p starts at
        // line + p * bpl.
        const std::uint8_t* line = data.data() + y * scan;
        std::uint8_t* row = RowFromTop(loaded, y);
        if (info.kitBits == 24) {
            for (int x = 0; x < w; ++x) {
                row[3 * x + 2] = line[x];
                row[3 * x + 1] = line[bpl + x];
                row[3 * x] = line[2 * bpl + x];
            }
        } else if (info.kitBits == 4) {
            for (int x = 0; x < w; ++x) {
                // Each plane gives one bit of the index, plane 0 the lowest, with the leftmost
                // pixel in the top bit. For x = 10 that is byte 1 shifted right by 5. Even x goes
                // to the high nibble and odd x to the low one, keeping the other half.
                int index = 0;
                for (int p = 0; p < 4; ++p)
                    index |= ((line[p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
                row[x >> 1] = static_cast<std::uint8_t>((x & 1) ? (row[x >> 1] & 0xf0) | index
                                                                : (row[x >> 1] & 0x0f) | (index << 4));
            }
        } else {
            std::memcpy(row, line, std::min<std::size_t>(loaded.bufferWidth, bpl));
        }
    }
    image = std::move(loaded);
    return kImageOk;
}

int SavePcx(const std::string& path, const ImageDesc& image) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    // The header keeps sizes in 16-bit fields.
    if (w > 65535 || h > 65535)
        return kImageBadRange;
    // A 1-bit file is read as black and white: other two-colour images, and 4-bit ones, are
    // written as 8-bit.
    const bool blackWhite = bits == 1 && image.palette[0] == 0 && image.palette[1] == 0 &&
                            image.palette[2] == 0 && image.palette[4] == 255 && image.palette[5] == 255 &&
                            image.palette[6] == 255;
    const int planes = bits == 24 ? 3 : 1;
    const int planeBits = blackWhite ? 1 : 8;
    // Bytes per plane row, rounded up to whole bytes and then to an even number: 5 pixels take 6
    // bytes at 8 bits, and 17 pixels take 4 bytes at 1 bit.
    int bpl = (w * planeBits + 7) / 8;
    bpl += bpl & 1;
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = static_cast<std::uint8_t>(planeBits);
    // xmin and ymin stay 0 from the zeroed header, so the inclusive maximum is one less than the
    // size.
    StoreLE16(&out[8], static_cast<std::uint16_t>(w - 1));
    StoreLE16(&out[10], static_cast<std::uint16_t>(h - 1));
    StoreLE16(&out[12], 96);
    StoreLE16(&out[14], 96);
    // Entry 1 of the header map becomes white. Entry 0 is already black because the header starts
    // as zeros.
    if (blackWhite)
        std::fill(out.begin() + 19, out.begin() + 22, 255);
    out[65] = static_cast<std::uint8_t>(planes);
    StoreLE16(&out[66], static_cast<std::uint16_t>(bpl));
    StoreLE16(&out[68], (image.imageType & 1) ? 2 : 1);
    Bytes line(static_cast<std::size_t>(bpl) * planes);
    // Filled just for images that must be widened to a byte per index. Being empty otherwise is
    // what sends 8-bit and black-and-white rows to the plain copy below.
    const Bytes indices = bits <= 4 && !blackWhite ? IndicesTopDown(image) : Bytes{};
    for (int y = 0; y < h; ++y) {
        // Clears what the last row left, so the padding bytes are written as zeros.
        std::fill(line.begin(), line.end(), 0);
        const std::uint8_t* row = RowFromTop(image, y);
        if (bits == 24) {
            for (int x = 0; x < w; ++x) {
                line[x] = row[3 * x + 2];
                line[bpl + x] = row[3 * x + 1];
                line[2 * bpl + x] = row[3 * x];
            }
        } else if (!indices.empty()) {
            std::memcpy(line.data(), &indices[static_cast<std::size_t>(y) * w], w);
        } else {
            std::memcpy(line.data(), row, std::min(bpl, image.bufferWidth));
        }
        for (int p = 0; p < planes; ++p)
            PcxPackLine(out, line.data() + p * bpl, bpl);
    }
    // Must stay the last thing written, since LoadPcx looks for the marker 769 bytes before the
    // end. All 256 entries go out, those past paletteColors as black, to keep that distance fixed.
    if (planeBits == 8 && planes == 1) {
        out.push_back(0x0C);
        for (int k = 0; k < 256; ++k) {
            const bool has = k < image.paletteColors;
            out.push_back(has ? image.palette[4 * k + 2] : 0);
            out.push_back(has ? image.palette[4 * k + 1] : 0);
            out.push_back(has ? image.palette[4 * k] : 0);
        }
    }
    return WriteAll(path, out);
}
