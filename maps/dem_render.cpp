// Grid rendering into 24-bit images: the shaded colour image, the hue relief, the red-cyan stereo
// pair, and the shading of a map bitmap by the grid under it.

#include "maps/dem.h"

#include "maps/geo_proj.h"
#include "maps/shade_settings.h"
#include "plot/image_kit.h"
#include "plot/palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kVoidThreshold = -29000.0f;

// A cell shades only when it and its two northern diagonal neighbours are valid.
bool ShadeCellValid(const float* row, const float* north, int c) {
    return row[c] >= kVoidThreshold && north[c + 1] >= kVoidThreshold && north[c - 1] >= kVoidThreshold;
}

// The shade of cell c of a row with the row north of it, cell size d: the light's shade of the
// normal spanned by the two northern diagonals, or start for a light without shading.
double CellShade(const float* row, const float* north, int c, double d, const MeshLight& light,
                 double start) {
    const double z = row[c];
    QZ_Vector3D p(d, d, north[c + 1] - z);
    QZ_Vector3D q(-d, d, north[c - 1] - z);
    p.Normalize();
    q.Normalize();
    return LightShade(light, p.Cross(q), start);
}

// trunc(v) as an index, -1 for values outside the int range (and not-a-number).
int TruncIndex(double v) {
    if (!(v > -2.0e9 && v < 2.0e9))
        return -1;
    return static_cast<int>(v);
}

// s held to lo .. hi; a shade that is not a number (a cell size of 0 or infinity) is lo.
float HoldShade(double s, float lo, float hi) {
    if (!(s >= lo))
        s = lo;
    return s > hi ? hi : static_cast<float>(s);
}

std::uint8_t Scaled(double b, unsigned char v) {
    return static_cast<std::uint8_t>(std::min(255.0, b * v));
}

} // namespace

ImageDesc QZ_Dem::RenderColor(const QZ_Pal1C* palette, const ShadeSettings* settings) {
    ImageDesc image;
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    if (nx == 0 || !rows_ || AllocImage(image, nx, ny, 24) != kImageOk)
        return image;
    const std::size_t stride = static_cast<std::size_t>(image.bufferWidth);
    std::uint8_t* pixels = image.pixels;
    std::memset(pixels, 255, stride * ny);
    const std::uint8_t voidByte = std::strstr(header_.Name, "Mandelbrot") ? 0 : 255;
    float d = (header_.Px1 - header_.Px0) / nx;
    if (settings)
        d /= settings->exaggeration;
    const double bright = settings ? settings->brightness : 1.0;
    float** const rows = rows_.get();

#pragma omp parallel for schedule(static)
    for (int r = 1; r < ny - 1; ++r) {
        const float* row = rows[r];
        const float* north = rows[r + 1];
        std::uint8_t* out = pixels + r * stride;
        for (int c = 1; c < nx - 1; ++c) {
            std::uint8_t* px = out + 3 * c;
            if (!ShadeCellValid(row, north, c)) {
                px[0] = px[1] = px[2] = voidByte;
                continue;
            }
            float s = 0.999f;
            if (settings)
                s = HoldShade(CellShade(row, north, c, d, settings->light, s), settings->floor, 0.999f);
            unsigned char rgb[3] = {255, 255, 255};
            if (palette)
                palette->ValueToBytes(row[c], rgb, s);
            px[0] = Scaled(bright, rgb[2]);
            px[1] = Scaled(bright, rgb[1]);
            px[2] = Scaled(bright, rgb[0]);
        }
    }
    // A grid of one row has no neighbour row to repeat.
    if (ny >= 2 && nx >= 3) {
        const std::size_t bytes = 3 * static_cast<std::size_t>(nx - 2);
        std::memcpy(pixels + 3, pixels + stride + 3, bytes);
        std::memcpy(pixels + (ny - 1) * stride + 3, pixels + (ny - 2) * stride + 3, bytes);
    }
    return image;
}

ImageDesc QZ_Dem::RenderRelief() {
    QZ_Pal3C palette;
    palette.SetChannelName(0, "Z-vale");
    palette.SetChannelName(1, "None");
    palette.SetChannelName(2, "Light");
    const double ranges[15] = {header_.Zmin, header_.Zmax, 1.0, 0.0, 360.0, 0.0, 1.0, 1.0,
                               0.0,          1.0,          0.0, 1.0, 1.0,   0.0, 1.0};
    palette.SetRanges(ranges);
    return RenderColor(&palette, nullptr);
}

ImageDesc QZ_Dem::RenderShade(const QZ_Pal1C* palette, const ShadeSettings* settings) {
    ImageDesc stereo;
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    if (nx == 0)
        return stereo;
    ImageDesc colour = RenderColor(palette, settings);
    if (!colour.IsAllocated() || AllocImage(stereo, nx, ny, 24) != kImageOk)
        return ImageDesc{};
    const double x = header_.Zs * 30.0 / (header_.Zmax - header_.Zmin);
    const std::size_t stride = static_cast<std::size_t>(stereo.bufferWidth);
    const std::uint8_t* a = colour.pixels;
    std::uint8_t* b = stereo.pixels;
    float** const rows = rows_.get();

#pragma omp parallel for schedule(static)
    for (int r = 0; r < ny - 1; ++r) {
        const float* row = rows[r];
        for (int j = 0; j + 30 < nx; ++j) {
            // A flat grid gives an infinite factor; a parallax that is not a number is none.
            double t = std::trunc(row[j] * x);
            t = std::isnan(t) ? 0.0 : std::clamp(t, -30.0, 29.0);
            const std::ptrdiff_t shift = 3 * static_cast<std::ptrdiff_t>(t);
            const std::size_t o = r * stride + 3 * static_cast<std::size_t>(j + 30);
            b[o] = a[o + shift];
            b[o + 1] = a[o + 1 + shift];
            b[o + 2] = a[o + 2 - shift];
        }
    }
    return stereo;
}

void ShadeDibWithGrid(PackedDib* dib, const QZ_Dem* grid, const MeshViewSettings* view,
                      const ShadeSettings* settings) {
    if (!view || view->shading == 0 || !view->projection || !grid || !settings)
        return;
    if (!DibIsWellFormed(dib) || DibBitCount(dib) != 24)
        return;
    const DemHeader& g = *grid->GetHeader();
    const int nx = g.Xdim;
    const int ny = g.Ydim;
    const float* const* rows = grid->GetRows();
    if (nx == 0 || ny == 0 || !rows)
        return;
    const GeoMapBox& box = *view->projection->GetMapBox();
    std::uint8_t* bits = DibBits(dib->Header());
    const int width = DibWidth(dib);
    const int height = DibHeight(dib); // negative for top-down rows, which are not shaded
    const std::size_t stride = static_cast<std::size_t>(DibRowStride(width, 24));
    const double dlat = (static_cast<double>(box.north) - box.south) / height;
    const double dlon = (static_cast<double>(box.east) - box.west) / width;
    const double rowsPerDegree = ny / (static_cast<double>(g.North) - g.South);
    const double columnsPerDegree = nx / (static_cast<double>(g.East) - g.West);
    const double h = ((g.Px1 - g.Px0) / nx) / settings->exaggeration;
    const MeshLight light = settings->light;

#pragma omp parallel for schedule(static)
    for (int u = 1; u < height - 1; ++u) {
        const double lat = box.south + u * dlat;
        const int w = TruncIndex((lat - g.South) * rowsPerDegree);
        if (w < 1 || w > ny - 3)
            continue;
        const float* row = rows[w];
        const float* north = rows[w + 1];
        std::uint8_t* out = bits + u * stride;
        for (int i = 2; i < width - 1; ++i) {
            const double lon = box.west + i * dlon;
            const int k = TruncIndex((lon - g.West) * columnsPerDegree);
            if (k < 1 || k > nx - 3 || !ShadeCellValid(row, north, k))
                continue;
            const float s = HoldShade(CellShade(row, north, k, h, light, 1.0), 0.001f, 0.999f);
            std::uint8_t* px = out + 3 * i;
            for (int m = 0; m < 3; ++m)
                px[m] = static_cast<std::uint8_t>(px[m] * s);
        }
    }
}
