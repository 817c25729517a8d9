/*
 * Sets up a grid scene and draws one page of it as filled rectangles. The constructor keeps the
 * grid and, for accepted sizes, allocates the two triplet arrays that the mesh builder fills
 * later. Drawing leaves those arrays alone: it takes positions from pages 0 and 1 and values from
 * the requested page, and gives the caller's palette that page's label and range before looking up
 * a colour. Coarse drawing paints one rectangle per node, finer drawing evaluates a spline inside
 * each cell.
 */
#include "maps/paged_scene.h"

#include "core/buffer.h"
#include "core/spline.h"
#include "maps/dem_ex.h"
#include "platform/dc.h"
#include "plot/palette.h"

#include <algorithm>
#include <cstring>
#include <vector>

PagedGridScene::PagedGridScene(QZ_DemEx* grid) : grid_(grid) {
    // A side of exactly 3800 is already too large; BuildMesh then returns 0, while DrawSection
    // still works.
    if (grid_ && grid_->GetXdim() < 3800 && grid_->GetYdim() < 3800 && grid_->GetXdim() > 0 &&
        grid_->GetYdim() > 0) {
        vertices_.reset(AllocTriplet2D(grid_->GetXdim(), grid_->GetYdim()));
        colors_.reset(AllocTriplet2D(grid_->GetXdim(), grid_->GetYdim()));
    }
}

// Defined here because deleting the grid needs the complete QZ_DemEx, which the header only
// declares.
PagedGridScene::~PagedGridScene() = default;

int PagedGridScene::DrawSection(platform::DC* dc, int x0, int y0, float scale, int page, QZ_Pal1C* palette,
                                int subdivision) {
    if (!grid_ || !dc || !palette)
        return 0;
    const DemHeader* h = grid_->GetHeader();
    if (std::string(h->Name, strnlen(h->Name, kDemNameSize)).find("Vertical grids") != std::string::npos)
        return 0;
    const int nx = h->Xdim;
    const int ny = h->Ydim;
    float** p0 = grid_->GetPage(0);
    float** p1 = grid_->GetPage(1);
    float** v = grid_->GetPage(page);
    const DemPageMeta* meta = grid_->GetPageMeta(page);
    if (!p0 || !p1 || !v || !meta || nx < 2 || ny < 2)
        return 0;
    palette->SetLabel(std::string(meta->PageText, strnlen(meta->PageText, kDemPageTextSize)));
    palette->SetRange(meta->PageMin, meta->PageMax);

    auto spread = [](float a, float b, float c, float d) {
        return std::max({a, b, c, d}) - std::min({a, b, c, d});
    };
    // One size, taken from the first cell, serves all nodes. Nodes 100 apart at scale 0.5 give 50
    // + 20 = 70, so neighbours overlap and leave no gaps.
    const int w = static_cast<int>(spread(p0[0][0], p0[1][0], p0[0][1], p0[1][1]) * scale + 20);
    const int hgt = static_cast<int>(spread(p1[0][0], p1[1][0], p1[0][1], p1[1][1]) * scale + 20);
    auto fill = [&](int left, int top, int width, int height, double value) {
        dc->FillSolidRect(platform::Rect{left, top, left + width, top + height},
                          static_cast<platform::ColorRef>(palette->ValueToColor(value, 1.0)));
    };

    if (subdivision < 2) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                // The negated test also skips NaN, which compares false.
                if (!(v[x][y] > meta->PageNoData))
                    continue;
                const int X = static_cast<int>(x0 + p0[x][y] * scale);
                const int Y = static_cast<int>(y0 + p1[x][y] * scale);
                fill(X - w / 2, Y - hgt / 2, w, hgt, v[x][y]);
            }
        }
        return 1;
    }

    const int n = subdivision;
    std::vector<float> xs(static_cast<std::size_t>(nx));
    std::vector<float> ys(static_cast<std::size_t>(ny));
    // The spline takes one coordinate list per axis, read along the middle row and column.
    for (int i = 0; i < nx; ++i)
        xs[i] = p0[i][ny / 2];
    for (int j = 0; j < ny; ++j)
        ys[j] = p1[nx / 2][j];
    Array2DBuffer<float> work(AllocFloat2D(nx, ny));
    if (!work)
        return 0;
    // Must run before the loops, since each evaluation reads the work array.
    PrepareSpline2D(xs.data(), ys.data(), v, nx, ny, work.get());
    for (int x = 0; x < nx - 1; ++x) {
        for (int y = 0; y < ny - 1; ++y) {
            // With spacing 100 and n = 4 the centres lie at 0, 25, 50 and 75; the next cell starts
            // with its own node.
            const float sx = (p0[x + 1][y] - p0[x][y]) / n;
            const float sy = (p1[x][y + 1] - p1[x][y]) / n;
            for (int a = 0; a < n; ++a) {
                const float py = p1[x][y] + a * sy;
                const int Y0 = static_cast<int>(y0 + (py - sy / 2) * scale);
                const int Y1 = static_cast<int>(Y0 + sy * scale + 1);
                for (int b = 0; b < n; ++b) {
                    const float px = p0[x][y] + b * sx;
                    const int X0 = static_cast<int>(x0 + (px - sx / 2) * scale);
                    const int X1 = static_cast<int>(X0 + sx * scale + 1);
                    float value = 0.0f;
                    EvalSpline2D(xs.data(), ys.data(), v, work.get(), nx, ny, px, py, &value);
                    fill(X0, Y0, X1 - X0, Y1 - Y0, value);
                }
            }
        }
    }
    return 1;
}
