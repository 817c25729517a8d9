// The 3-D mesh of a paged grid scene and its plot-data export.

#include "maps/dem_ex.h"
#include "maps/geo_proj.h"
#include "maps/paged_scene.h"
#include "plot/palette.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The array may be filled to the end without a terminator, so strnlen bounds the read before the
// case-sensitive substring search.
bool NameHas(const DemHeader& h, const char* text) {
    return std::string(h.Name, strnlen(h.Name, kDemNameSize)).find(text) != std::string::npos;
}

std::string PageLabel(const DemPageMeta& m) {
    return std::string(m.PageText, strnlen(m.PageText, kDemPageTextSize));
}

constexpr double kDegPerRad = 57.29577951308232;

} // namespace

int PagedGridScene::BuildMesh(float sh, float sv, double cx, double cy, double cz,
                              const MeshViewSettings* settings, int k, const QZ_Pal1C* palette) {
    if (!vertices_ || !colors_ || !grid_)
        return 0;
    const DemHeader& h = *grid_->GetHeader();
    // Either condition turns the call into a relief view, and k then becomes 0 so that the value
    // page k + 2 is page 2, the heights. On a terrain grid k = 3 or k = -1 is overridden this way;
    // on other grids k = 3 reads page 5.
    const bool surface = k == 0 || NameHas(h, "Geometry Terrain");
    if (surface)
        k = 0;
    float** p0 = grid_->GetPage(0);
    float** p1 = grid_->GetPage(1);
    float** p2 = grid_->GetPage(2);
    float** v = k > -1 ? grid_->GetPage(k + 2) : nullptr;
    if (!p0 || !p1 || !p2 || (k > -1 && !v) || k < -1)
        return 0;
    // Declared at function level because pal below may refer to it until the last node is painted.
    QZ_Pal1C own;
    if (!palette && k > -1) {
        const DemPageMeta* m = grid_->GetPageMeta(k + 2);
        own.SetScale(m->PageMin, m->PageMax, 240.0, 40.0, 3);
        own.SetLabel(PageLabel(*m));
    }
    const QZ_Pal1C& pal = palette ? *palette : own;
    const int nx = h.Xdim;
    const int ny = h.Ydim;
    // The centre is subtracted in double and only the scaled result is narrowed to float, so large
    // map coordinates lose less precision.
    auto place = [&](int x, int y) {
        vertices_[x][y] =
            FloatTriplet{static_cast<float>(sh * (p0[x][y] - cx)), static_cast<float>(sh * (p1[x][y] - cy)),
                         static_cast<float>(sv * (p2[x][y] - cz))};
    };
    // Needs a non-null v: the plain branch tests it first, and a surface has k = 0, whose page was
    // checked above.
    auto paint = [&](int x, int y, double brightness) {
        double rgb[3];
        pal.ValueToRgbVec(v[x][y], rgb, brightness);
        colors_[x][y] =
            FloatTriplet{static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])};
    };
    for (int x = 0; x < nx; ++x) {
        for (int y = 0; y < ny; ++y) {
            place(x, y);
            if (!surface) {
                if (v)
                    paint(x, y, 1.0);
                else
                    colors_[x][y] = FloatTriplet{1.0f, 1.0f, 1.0f};
                continue;
            }
            // The normal reads nodes x + 1, y + 1 and y - 1, which do not exist on these edges.
            // Row x = 0 has all of them and is shaded.
            if (y == 0 || y == ny - 1 || x == nx - 1) {
                colors_[x][y] = FloatTriplet{0.5f, 0.5f, 0.5f};
                continue;
            }
            // a and b are the diagonals to (x + 1, y + 1) and (x + 1, y - 1). Their horizontal
            // steps come from the axis neighbours, and b reuses a's y step with its sign turned,
            // so even spacing is assumed. Raw page values are used, so sh and sv do not alter the
            // normal.
            QZ_Vector3D a(static_cast<double>(p0[x + 1][y] - p0[x][y]),
                          static_cast<double>(p1[x][y + 1] - p1[x][y]),
                          static_cast<double>(p2[x + 1][y + 1] - p2[x][y]));
            QZ_Vector3D b(a.x, -a.y, static_cast<double>(p2[x + 1][y - 1] - p2[x][y]));
            a.Normalize();
            b.Normalize();
            // The order b, a makes the normal point up: on flat ground with unit steps a is (0.71,
            // 0.71, 0), b is (0.71, -0.71, 0) and the product is (0, 0, 1).
            const QZ_Vector3D n = b.Cross(a);
            paint(x, y, settings ? LightShade(settings->light, n, 1.0) : 1.0);
        }
    }
    return 1;
}

int PagedGridScene::ExportPlotData(const std::string& path, const MeshViewSettings* settings, int k) const {
    if (!grid_ || grid_->GetXdim() == 0 || !settings || !settings->projection)
        return 0;
    const DemHeader& h = *grid_->GetHeader();
    if (k == 0 || NameHas(h, "Geometry Terrain"))
        k = 0;
    float** p0 = grid_->GetPage(0);
    float** p1 = grid_->GetPage(1);
    float** p2 = grid_->GetPage(2);
    // Unlike in BuildMesh, k = -1 fails here unless the grid is terrain, because each output row
    // needs a value.
    float** v = k >= 0 ? grid_->GetPage(k + 2) : nullptr;
    if (!p0 || !p1 || !p2 || !v)
        return 0;
    const std::string label = PageLabel(*grid_->GetPageMeta(k + 2));
    // Opened only after the page checks, since "wt" empties an existing file at once.
    std::FILE* f = std::fopen(path.c_str(), "wt");
    if (!f)
        return 0;
    std::fprintf(f, "PSDATA02\n! %s\n", label.c_str());
    // The fault plane takes precedence: when both planes are set, only its geometry goes into the
    // heading.
    if (const SceneFaultPlane* fp = faultPlane.get()) {
        std::fprintf(f, "! lo_ul=%f, la_ul=%f, lo_ur=%f, la_ur=%f, h_u=%.0f, h_b=%.0f\n", fp->lo_ul,
                     fp->la_ul, fp->lo_ur, fp->la_ur, fp->h_u, fp->h_b);
        std::fprintf(f, "! strike=%.2f, dip=%.2f, D_0=%.0f, D1=%.0f\n", fp->strike * kDegPerRad,
                     fp->dip * kDegPerRad, fp->D_0, fp->D1);
        std::fprintf(f, "! n_strike=%d, n_dip=%d\n! %s\n", h.Xdim, h.Ydim, comment.c_str());
    } else if (const SceneSourcePlane* sp = sourcePlane) {
        std::fprintf(f, "! lo_ul=%f, la_ul=%f, lo_ur=%f, la_ur=%f, h_u=%.0f, h_b=%.0f\n", sp->lo_ul,
                     sp->la_ul, sp->lo_ur, sp->la_ur, sp->h_u, sp->h_b);
        std::fprintf(f, "! strike=%.2f, dip=%.2f, rake=%.2f\n", sp->strike * kDegPerRad, sp->dip * kDegPerRad,
                     sp->rake * kDegPerRad);
    } else {
        std::fprintf(f, "! w=%f, e=%f, s=%f, n=%f\n! %s\n", h.West, h.East, h.South, h.North,
                     comment.c_str());
    }
    // The sample count must equal the rows the loops write, 6 for a 3 x 2 grid. The name, factor
    // and plot lines each carry four entries to match the four values of a row.
    std::fprintf(f, "SAMPLES %d\nLo\tLa\tH\t%s\n", h.Xdim * h.Ydim, label.c_str());
    std::fprintf(f, "1.0\t1.0\t1.0\t1.0\nPLOT_TYPE: 2\t2\t2\t2\nPLOT_XY: 1\t0\t0\t2\n");
    // x runs fastest in the file, although the pages are indexed [x][y].
    for (int y = 0; y < h.Ydim; ++y) {
        for (int x = 0; x < h.Xdim; ++x) {
            Point2D ll;
            settings->projection->InverseFromCentre(static_cast<double>(p0[x][y]),
                                                    static_cast<double>(p1[x][y]), ll);
            // Rounded to whole numbers: a page 2 height of -5000 is written as 5000, and a value
            // of 0.4 as 0.
            std::fprintf(f, "%f %f %.0f %.0f\n", ll.x, ll.y, -static_cast<double>(p2[x][y]),
                         static_cast<double>(v[x][y]));
        }
    }
    // Closing flushes what is still buffered, so a failure of that last write also gives 0; the
    // file stays on disk.
    return std::fclose(f) == 0 ? 1 : 0;
}
