// Synthetic and fractal test terrains of the elevation grid.

#include "core/array_alloc.h"
#include "maps/dem.h"
#include "maps/fractal_image.h"
#include "seismicity/fractal_random.h"
#include "seismicity/spatial_random.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Box order is East, West, North, South. Zs = 1 means that cells hold heights directly, and Res is
// the north-south cell size in whole metres: one degree over 1000 rows gives 110.
DemHeader TerrainHeader(const float* box, int nx, int ny, float zmin, float zmax, const char* name) {
    DemHeader h = ZeroDemHeader();
    h.Mark1 = 20;
    h.Mark2 = 37;
    h.Ver = 3;
    h.Xdim = nx;
    h.Ydim = ny;
    h.Pages = 1;
    h.Vals = 1;
    h.Zs = 1.0f;
    h.East = box[0];
    h.West = box[1];
    h.North = box[2];
    h.South = box[3];
    h.Res = TruncToInt16((static_cast<double>(h.North) - h.South) * 110000.0 / ny);
    h.Zmin = zmin;
    h.Zmax = zmax;
    SetDemName(h, name);
    SetDemTitle(h, "--");
    return h;
}

} // namespace

// A zero ny asks for a square grid. The header's range is set to -a and a beforehand and is not
// measured from the filled cells. A null source is noticed only in FillTerrain, after the grid has
// been created.
int QZ_Dem::CreateTerrain(QZ_Rand_Fract_BM* source, double a, const float* box, int nx, int ny,
                          int correlated) {
    if (ny == 0)
        ny = nx;
    const DemHeader h =
        TerrainHeader(box, nx, ny, static_cast<float>(-a), static_cast<float>(a), "Geometry Terrain");
    if (!Create(&h))
        return 0;
    return FillTerrain(source, a, correlated);
}

int QZ_Dem::FillTerrain(QZ_Rand_Fract_BM* source, double a, int correlated) {
    float** rows = GetRows();
    const int nx = header_.Xdim, ny = header_.Ydim;
    if (!source || !rows || nx <= 0 || ny <= 0)
        return 0;
    // The correlation length comes from the projected box, which a new grid does not have yet.
    SetProjection(&header_);
    // Both generators work on a square whose side is a power of two, and the grid takes its first
    // ny rows and nx columns. A 300 by 200 grid gives n = 512; the uncorrelated surface is then
    // 513 by 513, hence the row stride of n + 1.
    int n = 2;
    while (n < nx || n < ny)
        n *= 2;
    if (!correlated) {
        std::vector<float> surface(static_cast<size_t>(n + 1) * (n + 1));
        QZ_Rand_Fract_BM::GenerateSurface(surface.data(), n, a, source->hurst);
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c)
                rows[r][c] = surface[static_cast<size_t>(r) * (n + 1) + c];
    } else {
        char amp[96], scale[96];
        std::snprintf(amp, sizeof amp, "fun=uniform, min=%.0f, max=%.0f", -a, a);
        std::snprintf(scale, sizeof scale, "fun=fract, short_cut=%.2f, Hurst=%.2f", source->sCut,
                      source->hurst);
        const double res = header_.Res;
        // The short cut-off is never finer than one cell: with 110 m cells, an sCut of 50 becomes
        // 110.
        const float shortCut = static_cast<float>(res < source->sCut ? source->sCut : res);
        const float length = 0.1f * (header_.Py1 - header_.Py0);
        QZ_Rand_SpatialCorrelated field(amp, scale, shortCut, length);
        double** values = AllocDouble2D(n, n);
        if (!values)
            return 0;
        field.Generate2D(res * n, values, n, n);
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c)
                rows[r][c] = static_cast<float>(values[r][c]);
        FreeArray2D(values);
    }
    SetProjection(&header_);
    return 1;
}

// The window is real minimum and maximum, then imaginary minimum and maximum. Dividing by nx - 1
// and ny - 1 puts the outer cells on its edges, so both must be at least 2: 401 columns over -2 to
// 2 step by 0.01, and column 400 lands on 2.
int QZ_Dem::CreateFractalTerrain(const float* box, const double* window, int nx, int ny, int kind) {
    static const double kWindow[4] = {-2.0, 2.0, -2.0, 2.0};
    const double* w = window ? window : kWindow;
    const double reStep = (w[1] - w[0]) / (nx - 1);
    const double imStep = (w[3] - w[2]) / (ny - 1);
    const DemHeader h = TerrainHeader(box, nx, ny, 0.0f, 3000.0f, "Geometry Terrain (Mandelbrot)");
    if (!Create(&h))
        return 0;
    float** rows = GetRows();
#pragma omp parallel for schedule(static)
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c) {
            const int k = EscapeCount(kind, c * reStep + w[0], r * imStep + w[2]);
            // A count of 1 gives height 0 and a count of 1000 gives 3000, the range written into
            // the header.
            rows[r][c] = 1000.0f * std::log10(static_cast<float>(k));
        }
    SetProjection(&header_);
    return 1;
}
