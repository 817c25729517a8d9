// Grid outputs for other tools: a text summary of every cell, a mesh of the cells in raw numbers,
// a raw 24-bit image file and a KML 2.2 ground overlay. Each is written through a temporary file
// that replaces the target only when the whole write succeeded.

#include "maps/dem.h"

#include "core/save_file.h"
#include "maps/kml_text.h"
#include "plot/image_kit.h"
#include "plot/palette.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Writes the low `bytes` bytes of v, lowest first, whatever the byte order of the host: 258 in two
// bytes becomes 02 01. Higher bits are dropped, and `bytes` must not exceed the eight of the
// buffer.
bool PutLE(std::FILE* f, std::uint64_t v, int bytes) {
    unsigned char b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
    return std::fwrite(b, 1, static_cast<std::size_t>(bytes), f) == static_cast<std::size_t>(bytes);
}

// Sends the bit pattern of the float through PutLE, so 1.0f is written as 00 00 80 3F.
bool PutFloat(std::FILE* f, float v) {
    std::uint32_t u;
    static_assert(sizeof u == sizeof v);
    std::memcpy(&u, &v, sizeof u);
    return PutLE(f, u, 4);
}

// The lowest byte of the colour goes first and the top byte is ignored: 0x112233 is written as 33
// 22 11.
bool PutRgb(std::FILE* f, std::uint32_t colour) {
    const unsigned char b[3] = {static_cast<unsigned char>(colour), static_cast<unsigned char>(colour >> 8),
                                static_cast<unsigned char>(colour >> 16)};
    return std::fwrite(b, 1, 3, f) == 3;
}

} // namespace

int QZ_Dem::WriteSummary(const std::string& path) {
    const DemHeader h = header_;
    float** rows = rows_.get();
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        bool ok = std::fprintf(f, "Range(W,S,E,N): %9.4f %9.4f %9.4f %9.4f\n", h.West, h.South, h.East,
                               h.North) > 0;
        ok = ok && std::fprintf(f, "Grids(X,Y): %d %d\n", h.Xdim, h.Ydim) > 0;
        ok = ok && std::fprintf(f, "Z range: %8.1f %8.1f\n", h.Zmin, h.Zmax) > 0;
        // Rows run from the southern one (grid row 0) northward. Without row pointers only the
        // three header lines are written, and that still counts as success.
        for (int r = 0; ok && rows && r < h.Ydim; ++r) {
            for (int c = 0; ok && c < h.Xdim; ++c)
                ok = std::fprintf(f, "%8.1f ", rows[r][c]) > 0;
            ok = ok && std::fputc('\n', f) != EOF;
        }
        return ok ? 1 : 0;
    });
}

// Writes up to three sections, each a two-byte tag and a four-byte count: 1 holds x, y, z per
// cell, 2 a colour per cell in the same order, 3 triangles as zero-based indices into section 1.
int QZ_Dem::WritePoints(const std::string& path, const ImageDesc* image, const QZ_Pal3C* palette) {
    const int nx = header_.Xdim, ny = header_.Ydim;
    const std::uint64_t n = static_cast<std::uint64_t>(nx) * ny;
    const float* z = cells_.get();
    // A grid with cells in its header but none in memory is refused before the save begins; a 0 x
    // 0 grid passes and gives empty sections.
    if (n > 0 && !z)
        return 0;
    const DemHeader h = header_;
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        // The count fits four bytes, since 65535 x 65535 is still below 2^32.
        bool ok = PutLE(f, 1, 2) && PutLE(f, n, 4);
        for (int r = 0; ok && r < ny; ++r)
            for (int c = 0; ok && c < nx; ++c) {
                // Dividing by nx rather than nx - 1 gives each cell's western edge: West 10, East
                // 12 and four columns yield 10, 10.5, 11, 11.5. The rows do the same from South.
                const float x = h.West + c * (h.East - h.West) / nx;
                const float y = h.South + r * (h.North - h.South) / ny;
                ok = PutFloat(f, x) && PutFloat(f, y) && PutFloat(f, z[static_cast<std::size_t>(r) * nx + c]);
            }
        // The colour section is left out when there is neither a palette nor an allocated image;
        // the palette wins when both are given.
        if (ok && (palette || (image && image->IsAllocated()))) {
            ok = PutLE(f, 2, 2) && PutLE(f, n, 4);
            for (int r = 0; ok && r < ny; ++r)
                for (int c = 0; ok && c < nx; ++c) {
                    const float v = z[static_cast<std::size_t>(r) * nx + c];
                    if (palette) {
                        unsigned char rgb[3] = {0, 0, 0};
                        // Cells without a valid height stay black, which keeps the colours in step
                        // with the points.
                        if (v > -29000.0f)
                            palette->ValueToBytes(v, rgb);
                        ok = std::fwrite(rgb, 1, 3, f) == 3;
                    } else {
                        // Grid rows count from the south and image rows run the other way, so with
                        // ny = 3 grid row 0 takes image row 2.
                        ok = PutRgb(f, GetImagePixel(*image, c, ny - 1 - r));
                    }
                }
        }
        if (!ok || !PutLE(f, 3, 2))
            return 0;
        // The number of triangles is known only after the walk, so a zero holds its place and the
        // position is kept for the seek back.
        const long countAt = std::ftell(f);
        if (countAt < 0 || !PutLE(f, 0, 4))
            return 0;
        std::uint32_t t = 0;
        auto tri = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
            ++t;
            return PutLE(f, a, 4) && PutLE(f, b, 4) && PutLE(f, c, 4);
        };
        for (int r = 0; ok && r < ny - 1; ++r)
            for (int c = 0; ok && c < nx - 1; ++c) {
                // Each square of four cells is split along the diagonal from i + 1 to i + nx. With
                // nx = 4, r = 1, c = 2, i is 6 and the triangles are (6, 7, 10) and (7, 11, 10),
                // both counter-clockwise seen with north up.
                const std::uint64_t i = static_cast<std::uint64_t>(r) * nx + c;
                // Both triangles use these two corners, so one missing height here drops the whole
                // square; a missing corner below drops just its own triangle.
                if (z[i + 1] < -29000.0f || z[i + nx] < -29000.0f)
                    continue;
                if (z[i] > -29000.0f)
                    ok = tri(i, i + 1, i + nx);
                if (ok && z[i + nx + 1] > -29000.0f)
                    ok = tri(i + 1, i + nx + 1, i + nx);
            }
        // Overwrites the zero in place with the same four-byte width, so the triangles after it
        // are untouched.
        if (!ok || std::fseek(f, countAt, SEEK_SET) != 0 || !PutLE(f, t, 4))
            return 0;
        return 1;
    });
}

int QZ_Dem::WriteImageRaw(const ImageDesc& image, const std::string& path) {
    if (!image.IsAllocated())
        return 0;
    const int w = image.Width(), h = image.Height();
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        // A six-byte header, then three bytes a pixel from image row 0 on, without row padding: a
        // 2 x 2 image takes 18 bytes.
        bool ok = PutLE(f, 11, 2) && PutLE(f, static_cast<std::uint16_t>(w), 2) &&
                  PutLE(f, static_cast<std::uint16_t>(h), 2);
        for (int y = 0; ok && y < h; ++y)
            for (int x = 0; ok && x < w; ++x)
                ok = PutRgb(f, GetImagePixel(image, x, y));
        return ok ? 1 : 0;
    });
}

int QZ_Dem::WriteKml(const std::string& path, const std::string& descriptionText) {
    const DemHeader h = header_;
    // The link comes from the target path, not from the temporary file's. Both strings are escaped
    // because they land inside XML elements, where a bare & or < would break the document.
    const std::string link = EscapeXmlText(KmlPictureLink(path));
    const std::string description = EscapeXmlText(descriptionText);
    const std::string text = std::string(kKmlHead) +
                             "    <name>Ground Overlays</name>\n"
                             "    <description>Deformation and Coulomb stress</description>\n"
                             "    <GroundOverlay>\n"
                             "      <name>Deformation overlay on terrain</name>\n"
                             "      <description>" +
                             description + "</description>\n      <Icon>\n        <href>" + link +
                             "</href>\n      </Icon>\n      <LatLonBox>\n" +
                             KmlBoxAndEnd(h.North, h.South, h.East, h.West);
    return SaveThroughTemporary(path, [&](std::FILE* f) { return std::fputs(text.c_str(), f) >= 0 ? 1 : 0; });
}
