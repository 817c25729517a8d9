// Paged grids made without a paged file: an empty box, a point file, synthetic terrains.

#include "maps/dem_ex.h"

#include "core/array_alloc.h"
#include "core/buffer.h"
#include "core/grid_header.h"
#include "core/linalg.h"
#include "core/text_scan.h"
#include "seismicity/fractal_random.h"
#include "seismicity/spatial_random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Lies far below the -1e9 limit that the plane fit tests against, and below 0, so both the void
// filling and the fit recognise an empty cell.
constexpr float kPointVoid = -1e10f;

// An axis whose header line never appears keeps min = max = 0, which AxisCells refuses, so a point
// file must give both x and y.
struct PointAxis {
    float min = 0.0f;
    float max = 0.0f;
    float width = 0.1f;
};

// The cell count of an axis, or -1 when it cannot be a 16-bit count of at least one cell.
int AxisCells(const PointAxis& a) {
    if (!std::isfinite(a.min) || !std::isfinite(a.max) || !std::isfinite(a.width) || !(a.width > 0.0f) ||
        !(a.max > a.min))
        return -1;
    // Rounding up keeps a partly covered last cell: 0 to 1 with width 0.3 gives 3.33, so 4 cells.
    // The range is tested while the count is still a double, because casting a value too large for
    // int is undefined.
    const double n = std::ceil((static_cast<double>(a.max) - a.min) / a.width);
    return n >= 1.0 && n <= 65535.0 ? static_cast<int>(n) : -1;
}

// The power of two, at least 2, not below n.
int SurfaceSide(int n) {
    int s = 2;
    while (s < n)
        s *= 2;
    return s;
}

// Pages 0 to 2 of an nx x ny grid from a fractal surface of the given scale and Hurst exponent:
// cell(x, y, s, X, Y, Z) sets the X, Y and Z of the node whose surface value is s.
template <class Cell>
void FillFractalPages(QZ_DemEx& dem, int nx, int ny, double scale, double hurst, Cell&& cell) {
    const int n = SurfaceSide(std::max(nx, ny));
    std::vector<float> surface(static_cast<std::size_t>(n + 1) * (n + 1));
    QZ_Rand_Fract_BM::GenerateSurface(surface.data(), n, scale, hurst);
    float** px = dem.GetPage(0);
    float** py = dem.GetPage(1);
    float** pz = dem.GetPage(2);
    for (int x = 0; x < nx; ++x) {
        for (int y = 0; y < ny; ++y) {
            // The surface is stored row by row with n + 1 values to a row, while pages are
            // addressed [x][y]. With n = 8, node (2, 1) is value 1 x 9 + 2 = 11.
            const double s = surface[static_cast<std::size_t>(y) * (n + 1) + x];
            cell(x, y, s, px[x][y], py[x][y], pz[x][y]);
        }
    }
}

} // namespace

int QZ_DemEx::CreateGrid(float west, float east, int columns, float south, float north, int rows,
                         float lowest, float highest, int pages, const char* name, const char* title) {
    // The header keeps the sides in unsigned and the page count in signed 16-bit fields, so larger
    // numbers would wrap in the casts below. Clear leaves the grid empty here, as a failed Create
    // does.
    if (columns < 1 || columns > 65535 || rows < 1 || rows > 65535 || pages < 1 || pages > 32767) {
        Clear();
        return 0;
    }
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = 3;
    h.Xdim = static_cast<std::uint16_t>(columns);
    h.Ydim = static_cast<std::uint16_t>(rows);
    h.Pages = static_cast<std::int16_t>(pages);
    h.Vals = 1;
    h.Zs = 1.0f;
    h.West = west;
    h.East = east;
    h.South = south;
    h.North = north;
    h.Zmin = lowest;
    h.Zmax = highest;
    SetDemName(h, name ? name : "");
    SetDemTitle(h, title ? title : "");
    return Create(&h);
}

int QZ_DemEx::ReadPointFile(const std::string& path) {
    Clear();
    std::FILE* f = std::fopen(path.c_str(), "rt");
    if (!f)
        return 0;
    fileName_ = path;
    PointAxis ax, ay;
    float zOffset = 0.0f;
    float zMax = 1.0f;
    float zScale = 1.0f;
    char line[256];
    // The read that ends this loop has already consumed the first line without '<'. That is the
    // skipped line, and the points start on the one after it.
    while (std::fgets(line, sizeof line, f) && line[0] == '<') {
        const std::string text(line);
        PointAxis* axis = nullptr;
        if (text.find("x-") != std::string::npos)
            axis = &ax;
        else if (text.find("y-") != std::string::npos)
            axis = &ay;
        if (axis) {
            axis->min = ScanFloatAfterKey(line, "min=", 0.0f);
            axis->max = ScanFloatAfterKey(line, "max=", 0.0f);
            axis->width = ScanFloatAfterKey(line, "elt=", 0.1f);
        } else if (text.find("z-") != std::string::npos) {
            zOffset = ScanFloatAfterKey(line, "min=", 0.0f);
            zMax = ScanFloatAfterKey(line, "max=", 1.0f);
            zScale = ScanFloatAfterKey(line, "scl=", 1.0f);
        }
    }
    // A width of 0 or below, or a maximum below the minimum, gives no count that fits the header.
    const int nx = AxisCells(ax);
    const int ny = AxisCells(ay);
    if (nx < 0 || ny < 0) {
        std::fclose(f);
        return 0;
    }
    // Heights are stored relative to the z minimum, so valid cells lie in 0 .. span: with min 100
    // and max 500 the span is 400 and a point at 250 is stored as 150.
    const float span = zMax - zOffset;
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = 3;
    h.Xdim = static_cast<std::uint16_t>(nx);
    h.Ydim = static_cast<std::uint16_t>(ny);
    h.Pages = 1;
    h.Vals = 1;
    h.Zs = zScale;
    // West and South stay 0, which makes the box a unit square. The limits of the file's axes
    // serve just to count and bin the cells.
    h.East = 1.0f;
    h.North = 1.0f;
    h.Zmax = span;
    SetDemName(h, "Geometry Terrain");
    SetDemTitle(h, "--");
    if (!Create(&h)) {
        std::fclose(f);
        return 0;
    }
    float** g = GetPage(0);
    for (int x = 0; x < nx; ++x)
        std::fill(g[x], g[x] + ny, kPointVoid);
    float px, py, pz;
    // Reading stops at the end of the file or at the first text that is not a number. When several
    // points fall into one cell, the last one stays.
    while (std::fscanf(f, "%f %f %f", &px, &py, &pz) == 3) {
        // Floor, not truncation, keeps points just below the minimum out: with min 10 and width
        // 0.5, x = 9.9 gives -0.2 and so -1, where a cast would give cell 0. The bounds are
        // compared as doubles, so a far outlier or a NaN is dropped before the cast to int.
        const double fx = std::floor((static_cast<double>(px) - ax.min) / ax.width);
        const double fy = std::floor((static_cast<double>(py) - ay.min) / ay.width);
        if (fx >= 0 && fx < nx && fy >= 0 && fy < ny)
            g[static_cast<int>(fx)][static_cast<int>(fy)] = pz - zOffset;
    }
    std::fclose(f);

    // Voids of the inner cells take the mean of their valid neighbours, up to 10 passes.
    const float lo = 0.0f;
    const float hi = span;
    int unfilled = 1;
    // Filling works in place, so a cell filled early in a pass already counts as a neighbour for
    // later ones. Border cells lend values but are not filled, since their 3 x 3 neighbourhood
    // would leave the grid.
    for (int pass = 0; pass < 10 && unfilled > 0; ++pass) {
        unfilled = 0;
        for (int x = 1; x < nx - 1; ++x) {
            for (int y = 1; y < ny - 1; ++y) {
                // Heights outside 0 .. span count as voids too and are replaced, not just cells
                // that no point reached.
                if (!(g[x][y] < lo || g[x][y] > hi))
                    continue;
                double sum = 0.0;
                int count = 0;
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        const float v = g[x + dx][y + dy];
                        // Neighbours must lie strictly inside the range, which also shuts out the
                        // void marker. Valid neighbours of 10, 20 and 30 give the cell 20.
                        if ((dx || dy) && v > lo && v < hi) {
                            sum += v;
                            ++count;
                        }
                    }
                }
                if (count)
                    g[x][y] = static_cast<float>(sum / count);
                else
                    ++unfilled;
            }
        }
    }

    // The best-fitting plane z = a x + b y + c over the valid inner cells (x, y the cell indices).
    double sxx = 0, sxy = 0, sx = 0, syy = 0, sy = 0, n = 0, sxz = 0, syz = 0, sz = 0;
    for (int x = 1; x < nx - 1; ++x) {
        for (int y = 1; y < ny - 1; ++y) {
            const double z = g[x][y];
            // Cells still void after the passes would drag the plane far down, so they are left
            // out of the sums and of n.
            if (z < -1e9)
                continue;
            sxx += double(x) * x;
            sxy += double(x) * y;
            sx += x;
            syy += double(y) * y;
            sy += y;
            n += 1;
            sxz += x * z;
            syz += y * z;
            sz += z;
        }
    }
    Array2DBuffer<double> m(AllocDouble2D(3, 3));
    if (m) {
        const double rows[3][3] = {{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, n}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = rows[i][j];
        // Fewer than three valid inner cells off one line give a singular matrix: nothing is removed.
        if (InvertMatrix(m.get(), 3)) {
            // m now holds the inverse, so its product with the right-hand side gives p = (a, b,
            // c).
            const double rhs[3] = {sxz, syz, sz};
            double p[3] = {};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    p[i] += m[i][j] * rhs[j];
            // The plane comes off the border cells as well, although they took no part in the fit;
            // remaining voids keep their marker. With p = (2, 0, 5), cell (3, 4) at 12 becomes 12
            // - 11 = 1.
            for (int x = 0; x < nx; ++x)
                for (int y = 0; y < ny; ++y)
                    if (!(g[x][y] < -1e9))
                        g[x][y] = static_cast<float>(g[x][y] - (p[0] * x + p[1] * y + p[2]));
        }
    }
    // With the plane removed the heights scatter around 0, so the nominal range is centred there:
    // a span of 400 becomes -200 .. 200. It is not measured from the cells.
    header_.Zmin = -span / 2.0f;
    header_.Zmax = span / 2.0f;
    return 1;
}

// The box comes here as west, south, east, north, but CreateGrid takes west, east, then south,
// north. All of these are floats, so a swapped pair would compile unnoticed.
int QZ_DemEx::CreateTerrainHeader(int columns, int rows, float west, float south, float east, float north,
                                  float zmin, float zmax) {
    return CreateGrid(west, east, columns, south, north, rows, zmin, zmax, 3, "Geometry Terrain", "--");
}

int QZ_DemEx::SynthCorrelated(QZ_Rand_SpatialCorrelated* generator, float width, int columns, float height,
                              int rows) {
    // The generator is tested first, so a null one returns before the existing grid is replaced.
    if (!generator || !CreateTerrainHeader(columns, rows, 100, 38, 101, 39, -1, 1))
        return 0;
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    // The field is laid out [y][x], the transpose of the pages, hence the swapped indices when the
    // heights are copied.
    Array2DBuffer<double> field(AllocDouble2D(ny, nx));
    if (!field)
        return 0;
    generator->Generate2D(std::max(width, height), field.get(), ny, nx);
    for (int x = 0; x < nx; ++x) {
        for (int y = 0; y < ny; ++y) {
            // The first and last nodes fall on the edges: width 10 over 5 columns gives 0, 2.5, 5,
            // 7.5 and 10. A single column would divide by zero, so it gets 0.
            GetPage(0)[x][y] = nx > 1 ? static_cast<float>(x * static_cast<double>(width) / (nx - 1)) : 0.0f;
            GetPage(1)[x][y] = ny > 1 ? static_cast<float>(y * static_cast<double>(height) / (ny - 1)) : 0.0f;
            GetPage(2)[x][y] = static_cast<float>(field[y][x]);
        }
    }
    return 1;
}

int QZ_DemEx::SynthFractal(QZ_Rand_Fract_BM* generator, double scale, double hurst, double width, int columns,
                           double height, int rows) {
    // A height of zero or below takes the width, and zero rows take the column count, so a caller
    // can ask for a square by giving one side.
    if (height < 1e-10)
        height = width;
    if (rows == 0)
        rows = columns;
    if (!generator || !CreateTerrainHeader(columns, rows, 103, 33, 104, 34, 0, 2000))
        return 0;
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    FillFractalPages(*this, nx, ny, scale, hurst, [&](int x, int y, double s, float& X, float& Y, float& Z) {
        X = nx > 1 ? static_cast<float>(x * width / (nx - 1)) : 0.0f;
        Y = ny > 1 ? static_cast<float>(y * height / (ny - 1)) : 0.0f;
        // A surface value of 0.5 becomes 1500; -1.5 would give -500 and is held to 0, and 8 would
        // give 9000 and is held to 8000.
        Z = static_cast<float>(std::clamp((s + 1.0) * 1000.0, 0.0, 8000.0));
    });
    return 1;
}

int QZ_DemEx::SynthFractalBox(QZ_Rand_Fract_BM* generator, double scale, double hurst, const float* mapBox,
                              int columns, int rows) {
    if (!mapBox)
        return 0;
    if (rows == 0)
        rows = columns;
    // East comes before west and north before south in the map box, the reverse of the order
    // CreateTerrainHeader expects within each pair.
    const float east = mapBox[0], west = mapBox[1], north = mapBox[2], south = mapBox[3];
    const double xSpan = mapBox[4], ySpan = mapBox[5], x0 = mapBox[6], y0 = mapBox[8];
    const double zLo = mapBox[10], zHi = mapBox[11];
    if (!generator || !CreateTerrainHeader(columns, rows, west, south, east, north, mapBox[10], mapBox[11]))
        return 0;
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    // Nodes are shifted by half a step from the box origin: with x0 = 0, a span of 100 and 5
    // columns the step is 25 and the first X is 12.5. Heights use min and then max because
    // std::clamp is undefined when the low bound exceeds the high one.
    FillFractalPages(*this, nx, ny, scale, hurst, [&](int x, int y, double s, float& X, float& Y, float& Z) {
        X = static_cast<float>(x0 + (x + 0.5) * xSpan / std::max(nx - 1, 1));
        Y = static_cast<float>(y0 + (y + 0.5) * ySpan / std::max(ny - 1, 1));
        // A value range given upside down is held to its minimum.
        Z = static_cast<float>(std::max(std::min(s, zHi), zLo));
    });
    return 1;
}
