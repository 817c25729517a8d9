// TGA (Truevision) files, written here from the published format.

#include "plot/image_tga.h"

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
using image_io::Put32;
using image_io::ReadFileOrFail;
using image_io::RowFromTop;
using image_io::WriteAll;

//
//   field              type    offset
//   id length          uint8   0
//   colour map type    uint8   1
//   image type         uint8   2      1 mapped, 2 true colour, 3 grey; +8 run-length
//   map first entry    uint16  3
//   map length         uint16  5
//   map entry size     uint8   7      15, 16, 24 or 32
//   x, y origin        uint16  8, 10
//   width, height      uint16  12, 14
//   pixel depth        uint8   16
//   descriptor         uint8   17     bit 5: top row first, bit 4: right to left
//   then the id, the colour map and the pixels; written files end with the 2.0 footer.

namespace {

// Turns TGA bytes into the kit's bitmap and back, holding the whole file in memory both ways.
// ParseTga decodes the fixed 18 bytes for both readers, and TgaKitBits then decides the depth an
// image gets in the kit. LoadTga goes in order through the colour map, the unpacked pixels in file
// order and their placement, which applies the row and column direction. SaveTga builds the file
// in one buffer, passing rows through TgaPackRow for run-length output. A loaded image reaches the
// caller only on success.
struct TgaHeader {
    int idLength, mapType, type, mapFirst, mapLength, mapEntryBits, width, height, depth, descriptor;
};

// Fewer than 18 bytes fail before t is touched. Clearing bit 3 folds run-length types onto their
// plain ones, so 10 is checked as 2 and 11 as 3.
int ParseTga(const Bytes& b, TgaHeader& t) {
    if (b.size() < 18)
        return kImageBadFormat;
    t = TgaHeader{
        b[0],  b[1], b[2], LoadLE16(&b[3]), LoadLE16(&b[5]), b[7], LoadLE16(&b[12]), LoadLE16(&b[14]),
        b[16], b[17]};
    const int base = t.type & ~8;
    if (t.mapType > 1 || base < 1 || base > 3 || t.width == 0 || t.height == 0)
        return kImageBadFormat;
    return kImageOk;
}

// 0 means the kit has no form for this image: ReadTgaInfo still reports such a file as ok, while
// LoadTga turns it into kImageUnsupported.
int TgaKitBits(const TgaHeader& t) {
    const int base = t.type & ~8;
    if (base == 1 && t.depth == 8 && t.mapType == 1)
        return 8;
    if (base == 3 && t.depth == 8)
        return 8;
    if (base == 2 && (t.depth == 15 || t.depth == 16 || t.depth == 24 || t.depth == 32))
        return 24;
    return 0;
}

platform::ColorRef TgaColor(const std::uint8_t* p, int bits) {
    if (bits == 15 || bits == 16) {
        // Five bits each of red, green and blue from the top down, with bit 15 ignored. Scaling by
        // 255 / 31 takes 31 to 255 and 16 to 131.
        const int v = LoadLE16(p);
        return platform::Rgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    return platform::Rgb(p[2], p[1], p[0]);
}

// A packet is a byte holding the count less one, at most 127, then pixels; bit 7 set means one
// pixel repeated. One-byte pixels A A A B C C become 82 A, 00 B, 81 C in hex.
void TgaPackRow(Bytes& out, const std::uint8_t* row, int n, int pixelBytes) {
    auto same = [&](int a, int c) {
        return std::memcmp(row + a * pixelBytes, row + c * pixelBytes, pixelBytes) == 0;
    };
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 128 && same(x, x + run))
            ++run;
        if (run > 1) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), row + x * pixelBytes, row + (x + 1) * pixelBytes);
            x += run;
            continue;
        }
        int raw = 1;
        // A raw packet stops before a pixel that equals its successor, so that pair can open a run
        // packet on the next pass.
        while (x + raw < n && raw < 128 && !(x + raw + 1 < n && same(x + raw, x + raw + 1)))
            ++raw;
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        out.insert(out.end(), row + x * pixelBytes, row + (x + raw) * pixelBytes);
        x += raw;
    }
}

} // namespace

int ReadTgaInfo(const std::string& path, TgaFileInfo& info) {
    Bytes b;
    const int read = ReadFileOrFail(path, b);
    if (read != kImageOk)
        return read;
    TgaHeader t;
    const int result = ParseTga(b, t);
    if (result != kImageOk)
        return result;
    info.width = t.width;
    info.length = t.height;
    info.bitsPerSample = t.depth;
    info.screenOrigin = (t.descriptor >> 5) & 1;
    info.imageType = t.type;
    info.kitBits = TgaKitBits(t);
    return kImageOk;
}

int LoadTga(const std::string& path, ImageDesc& image) {
    Bytes b;
    int result = ReadFileOrFail(path, b);
    if (result != kImageOk)
        return result;
    TgaHeader t;
    result = ParseTga(b, t);
    if (result != kImageOk)
        return result;
    const int kitBits = TgaKitBits(t);
    if (kitBits == 0)
        return kImageUnsupported;
    const int pixelBytes = (t.depth + 7) / 8;
    const int mapEntryBytes = (t.mapEntryBits + 7) / 8;
    std::size_t at = 18 + static_cast<std::size_t>(t.idLength);
    // A true colour file may carry a map too; its bytes are counted so that the pixels are found
    // behind it.
    const std::size_t mapBytes = t.mapType == 1 ? static_cast<std::size_t>(t.mapLength) * mapEntryBytes : 0;
    if (at + mapBytes > b.size())
        return kImageBadFormat;
    // 64-bit, because 65535 x 65535 pixels of 4 bytes do not fit in 32. The test below runs before
    // allocation, so a short file cannot claim a huge picture: 10 bytes left stand for at most
    // 1280 run-length pixels.
    const std::uint64_t count = static_cast<std::uint64_t>(t.width) * t.height;
    const std::uint64_t left = b.size() - at - mapBytes;
    // A run-length packet holds at most 128 pixels in 1 + pixelBytes bytes.
    if (count * pixelBytes > kMaxImageBytes || count > ((t.type & 8) ? left * 128 : left / pixelBytes))
        return kImageBadFormat;
    ImageDesc loaded;
    result = AllocImageForLoad(loaded, t.width, t.height, kitBits);
    if (result != kImageOk)
        return result;
    if ((t.type & ~8) == 1) {
        // Checked before an entry is read, because TgaColor reads three bytes for depths other
        // than 15 and 16.
        if (t.mapEntryBits != 15 && t.mapEntryBits != 16 && t.mapEntryBits != 24 && t.mapEntryBits != 32)
            return kImageUnsupported;
        std::memset(loaded.palette, 0, 256 * 4);
        // Pixels hold file indices, so entry k goes to slot mapFirst + k: with mapFirst 16 the
        // first entry fills palette bytes 64 to 66. Slots past 255 are dropped, since an 8-bit
        // pixel cannot name them.
        for (int k = 0; k < t.mapLength && t.mapFirst + k < 256; ++k) {
            const platform::ColorRef c =
                TgaColor(&b[at + static_cast<std::size_t>(k) * mapEntryBytes], t.mapEntryBits);
            std::uint8_t* e = loaded.palette + 4 * (t.mapFirst + k);
            e[0] = static_cast<std::uint8_t>(platform::BlueOf(c));
            e[1] = static_cast<std::uint8_t>(platform::GreenOf(c));
            e[2] = static_cast<std::uint8_t>(platform::RedOf(c));
        }
        UpdateImageType(loaded);
    }
    at += mapBytes;
    // Pixels in file order, unpacked.
    Bytes pixels;
    if (t.type & 8) {
        pixels.resize(count * pixelBytes);
        std::uint64_t o = 0;
        while (o < count) {
            if (at >= b.size())
                return kImageBadFormat;
            const int packet = b[at++];
            // Cut to the pixels still due, so a last packet that claims too many cannot write past
            // the buffer. Packets may cross row ends, as the image is unpacked as one sequence.
            const int n = static_cast<int>(std::min<std::uint64_t>((packet & 0x7F) + 1, count - o));
            if (packet & 0x80) {
                if (at + pixelBytes > b.size())
                    return kImageBadFormat;
                for (int k = 0; k < n; ++k)
                    std::memcpy(&pixels[(o + k) * pixelBytes], &b[at], pixelBytes);
                at += pixelBytes;
            } else {
                if (at + static_cast<std::size_t>(n) * pixelBytes > b.size())
                    return kImageBadFormat;
                std::memcpy(&pixels[o * pixelBytes], &b[at], static_cast<std::size_t>(n) * pixelBytes);
                at += static_cast<std::size_t>(n) * pixelBytes;
            }
            o += n;
        }
    } else {
        if (count * pixelBytes > b.size() - at)
            return kImageBadFormat;
        pixels.assign(b.begin() + at, b.begin() + at + count * pixelBytes);
    }
    const bool topFirst = (t.descriptor >> 5) & 1, rightToLeft = (t.descriptor >> 4) & 1;
    for (int r = 0; r < t.height; ++r) {
        // Without the top-first bit the first file row is the bottom one: at height 4, r = 0 lands
        // on y = 3.
        const int y = topFirst ? r : t.height - 1 - r;
        std::uint8_t* row = RowFromTop(loaded, y);
        for (int c = 0; c < t.width; ++c) {
            const int x = rightToLeft ? t.width - 1 - c : c;
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(r) * t.width + c) * pixelBytes];
            if (kitBits == 8) {
                row[x] = p[0];
            } else {
                const platform::ColorRef color = TgaColor(p, t.depth);
                row[3 * x] = static_cast<std::uint8_t>(platform::BlueOf(color));
                row[3 * x + 1] = static_cast<std::uint8_t>(platform::GreenOf(color));
                row[3 * x + 2] = static_cast<std::uint8_t>(platform::RedOf(color));
            }
        }
    }
    // Failures return before this point, so the caller then keeps the image it had.
    image = std::move(loaded);
    return kImageOk;
}

int SaveTga(const std::string& path, const ImageDesc& image, int variant) {
    if (!image.IsAllocated())
        return kImageBadRange;
    const int w = image.Width(), h = image.Height(), bits = image.BitsPerPixel();
    if (w > 65535 || h > 65535)
        return kImageBadRange;
    const bool grey = bits == 8 && (image.imageType & 1);
    const bool mapped = bits <= 8 && !grey;
    // Palette output with run-length gives 1 + 8 = 9; a variant other than 1 is written
    // uncompressed.
    const int type = (mapped ? 1 : grey ? 3 : 2) + (variant == 1 ? 8 : 0);
    const int pixelBytes = bits == 24 ? 3 : 1;
    Bytes out(18, 0);
    out[1] = mapped ? 1 : 0;
    out[2] = static_cast<std::uint8_t>(type);
    if (mapped) {
        StoreLE16(&out[5], static_cast<std::uint16_t>(image.paletteColors));
        out[7] = 24;
    }
    StoreLE16(&out[12], static_cast<std::uint16_t>(w));
    StoreLE16(&out[14], static_cast<std::uint16_t>(h));
    out[16] = static_cast<std::uint8_t>(pixelBytes * 8);
    // Top row first with the origin flag set: readers that ignore the flag see the same picture.
    out[17] = 0x20;
    // Palette entries are four bytes starting blue, green, red, which is the map's own order; the
    // fourth is left out.
    if (mapped)
        for (int k = 0; k < image.paletteColors; ++k)
            out.insert(out.end(), image.palette + 4 * k, image.palette + 4 * k + 3);
    const Bytes indices = bits < 8 ? IndicesTopDown(image) : Bytes{};
    Bytes row(static_cast<std::size_t>(w) * pixelBytes);
    for (int y = 0; y < h; ++y) {
        if (bits < 8)
            std::memcpy(row.data(), &indices[static_cast<std::size_t>(y) * w], w);
        else
            std::memcpy(row.data(), RowFromTop(image, y), row.size());
        // Packed a row at a time, so no packet crosses a row end.
        if (variant == 1)
            TgaPackRow(out, row.data(), w, pixelBytes);
        else
            out.insert(out.end(), row.begin(), row.end());
    }
    // The 2.0 footer: no extension or developer area.
    Put32(out, 0);
    Put32(out, 0);
    const char signature[] = "TRUEVISION-XFILE.";
    // sizeof counts the closing zero byte, which the footer needs: 17 characters and the zero,
    // after 8 bytes of offsets, make 26.
    out.insert(out.end(), signature, signature + sizeof signature);
    return WriteAll(path, out);
}
