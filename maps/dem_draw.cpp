// Grid drawing onto a map on a drawing surface: shaded and hue-shaded cells, the cells of the map
// box by value or by legend, the detour through a memory picture and the profile along a segment.

#include "maps/dem.h"

#include "maps/dem_draw.h"
#include "maps/geo_pal.h"
#include "maps/geo_proj.h"
#include "maps/shade_settings.h"
#include "platform/dc.h"
#include "plot/coordinates.h"
#include "plot/image_file.h"
#include "plot/image_kit.h"
#include "plot/packed_dib.h"
#include "plot/palette.h"

#include <algorithm>
#include <cmath>
#include <memory>

using platform::DC;
using platform::Rect;

namespace {

constexpr float kBoxVoid = -29900.0f;
// The void threshold of the shading (voids are -30000): sea floors deeper than 2900 m keep their
// shade.
constexpr float kShadeVoid = -29000.0f;

// The surface's solid fill: the background colour becomes the fill colour, as the opaque empty
// text it stands for leaves it.
void FillCell(DC& dc, int x, int y, int w, int h, platform::ColorRef color) {
    dc.SetBkColor(color);
    dc.FillSolidRect(Rect{x, y, x + w, y + h}, color);
}

// The layout of the drawings that place the map box's north-west corner at the origin: rectangles
// of one and a half cells, cell (r, c) drawn from the projection of its south-west half-cell point.
struct CornerLayout {
    const DemHeader& header;
    const QZ_GeoProj& projection;
    int xOrigin, yOrigin;
    double scale;
    double dx = 0.0, dy = 0.0;
    double spanX = 0.0; // projected width of one and a half cells
    int w = 0, h = 0;

    CornerLayout(const DemHeader& grid, const QZ_GeoProj& proj, int x0, int y0, float s)
        : header(grid), projection(proj), xOrigin(x0), yOrigin(y0), scale(s) {
        dx = (header.East - header.West) / static_cast<double>(header.Xdim);
        dy = (header.North - header.South) / static_cast<double>(header.Ydim);
        Point2D a, b;
        projection.ForwardFromCorner(static_cast<double>(header.West), static_cast<double>(header.South), a);
        projection.ForwardFromCorner(header.West + 1.5 * dx, header.South + 1.5 * dy, b);
        spanX = b.x - a.x;
        w = PinnedCoordinate(spanX * scale + 0.5);
        h = PinnedCoordinate((b.y - a.y) * scale + 0.5);
    }
    double Longitude(int c) const { return header.West + (c - 0.5) * dx; }
    double Latitude(int r) const { return header.South + (r - 0.5) * dy; }
    platform::Point Place(int r, int c) const {
        Point2D p;
        projection.ForwardFromCorner(Longitude(c), Latitude(r), p);
        return {PinnedCoordinate(xOrigin + scale * p.x), PinnedCoordinate(yOrigin + scale * p.y)};
    }
};

QZ_Vector3D Unit(double x, double y, double z) {
    QZ_Vector3D v(x, y, z);
    v.Normalize();
    return v;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shaded cells from the map box's corner

int QZ_Dem::DrawShadedCellsHsv(DC& dc, int xOrigin, int yOrigin, const QZ_GeoProj* projection, float scale,
                               const QZ_Pal3C* palette, const ShadeSettings* settings) {
    if (header_.Xdim == 0 || !projection || !palette || !settings)
        return 0;
    const CornerLayout layout(header_, *projection, xOrigin, yOrigin, scale);
    // A zero or unreadable exaggeration would leave no horizontal extent to shade by.
    const double exaggeration = settings->exaggeration > 0.0f ? settings->exaggeration : 1.0;
    const double H = layout.spanX * 1000.0 / 1.5 / exaggeration;
    const QZ_Vector3D& light = settings->light.direction;
    const int xdim = header_.Xdim, ydim = header_.Ydim;
    float* const* z = rows_.get();
    for (int r = 0; r + 1 < ydim; ++r) {
        platform::Point last{};
        platform::ColorRef colour = 0;
        bool drawn = false;
        for (int c = 1; c + 1 < xdim; ++c) {
            const float z0 = z[r][c], east = z[r + 1][c + 1], west = z[r + 1][c - 1];
            QZ_Vector3D n(0, 0, 1);
            if (z0 >= kShadeVoid && east >= kShadeVoid && west >= kShadeVoid)
                n = Unit(H, H, east - z0).Cross(Unit(-H, H, west - z0));
            const double shade = n.Dot(light);
            colour = palette->Color3(z0, 0.5, shade);
            last = layout.Place(r, c);
            FillCell(dc, last.x, last.y, layout.w, layout.h, colour);
            drawn = true;
        }
        // The last rectangle twice as wide reaches into the last column.
        if (drawn)
            FillCell(dc, last.x, last.y, 2 * layout.w, layout.h, colour);
    }
    dc.SetBkColor(platform::kWhite);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Shaded nodes about the grid's centre

namespace {

// Interior nodes (i, j), one node south-west of each drawn at its projection relative to the grid's
// centre, shaded by the normal of the two triangles towards the east; colour(value, shade).
template <class Colour>
void DrawNodesShaded(const DemHeader& header, float* const* z, const DemDrawContext& context, Colour colour) {
    DC& dc = *context.dc;
    const int xdim = header.Xdim, ydim = header.Ydim;
    if (xdim >= 3 && ydim >= 3) {
        const QZ_GeoProj& projection = *context.projection;
        const double scale = context.scale;
        const double dx = (header.East - header.West) / static_cast<double>(xdim - 1);
        const double dy = (header.North - header.South) / static_cast<double>(ydim - 1);
        const double lonC = (header.West + header.East) / 2.0, latC = (header.South + header.North) / 2.0;
        Point2D s, t;
        projection.Forward(lonC, latC, s);
        projection.Forward(lonC + dx, latC + dy, t);
        const double ux = t.x - s.x, uy = t.y - s.y;
        const int w = PinnedCoordinate(ux * scale + 20.0), h = PinnedCoordinate(uy * scale + 20.0);
        for (int i = 1; i <= xdim - 2; ++i)
            for (int j = 1; j <= ydim - 2; ++j) {
                Point2D p;
                projection.Forward(header.West + (i - 1) * dx, header.South + (j - 1) * dy, p);
                const int X = PinnedCoordinate(context.xOrigin + (p.x - s.x) * scale);
                const int Y = PinnedCoordinate(context.yOrigin + (p.y - s.y) * scale);
                const QZ_Vector3D e1 = Unit(ux, -uy, 0.001 * (z[j - 1][i + 1] - z[j][i]));
                const QZ_Vector3D e2 = Unit(ux, uy, 0.001 * (z[j + 1][i + 1] - z[j][i]));
                const double shade = e1.Cross(e2).Dot(context.light);
                FillCell(dc, X, Y, w, h, colour(z[j][i], shade));
            }
    }
    dc.SetBkColor(platform::kWhite);
}

} // namespace

int QZ_Dem::DrawHueShaded(DemDrawContext context) {
    const auto* palette = dynamic_cast<const QZ_Pal3C*>(context.palette);
    if (!context.dc || !context.projection || !palette)
        return 0;
    DrawNodesShaded(header_, rows_.get(), context, [palette](float value, double shade) {
        return palette->HueColor(value, std::max(shade, 0.1), false);
    });
    return 1;
}

int QZ_Dem::DrawShaded(DemDrawContext context) {
    const QZ_Pal1C* palette = context.palette;
    if (!context.dc || !context.projection || !palette)
        return 0;
    DrawNodesShaded(header_, rows_.get(), context, [palette](float value, double shade) {
        return palette->ValueToColor(value, std::max(std::min(shade, 0.999), 0.1));
    });
    return 1;
}

int QZ_Dem::DrawShadedViaBitmap(DemDrawContext context) {
    if (!context.dc || !context.projection || !context.palette)
        return 0;
    DC& dc = *context.dc;
    const GeoMapBox& box = *context.projection->GetMapBox();
    const double scale = context.scale;
    const int width = PinnedCoordinate(std::trunc(box.xSpan) * scale);
    const int height = PinnedCoordinate(std::trunc(box.ySpan) * scale);
    const int left = context.xOrigin, top = context.yOrigin;

    // The picture has the surface's own resolution, so that it lands on the map pixel for pixel.
    DibHandle dib;
    const platform::Size device = dc.LPtoDP(platform::Size{width, height});
    if (device.cx > 0 && device.cy > 0) {
        if (std::unique_ptr<DC> memory = dc.CreateCompatibleDC(device.cx, device.cy)) {
            memory->SetMapMode(platform::MapMode::HiMetric);
            memory->SetWindowOrg(left, top);
            memory->PatBlt(Rect{left, top, left + width, top - height}, platform::RasterOp::Whiteness);
            // The shaded drawing is centred on the grid: put the centre where it lies in the box.
            const DemHeader& h = header_;
            Point2D centre;
            context.projection->ForwardFromCorner((h.West + h.East) / 2.0, (h.South + h.North) / 2.0, centre);
            DemDrawContext inner = context;
            inner.dc = memory.get();
            inner.xOrigin = PinnedCoordinate(left + scale * centre.x);
            inner.yOrigin = PinnedCoordinate(top + scale * centre.y);
            DrawShaded(inner);
            dib = BitmapToDib(*memory);
        }
    }

    ImageDesc image = DibToImageDesc(dib.get());
    if (image.bitmapHeader) {
        const Rect source{0, 0, image.Width(), image.Height()};
        const Rect destination{left, top, PinnedCoordinate(left + box.xSpan * scale),
                               PinnedCoordinate(top - scale * box.ySpan)};
        DrawImageDesc(dc, destination, image, &source);
    }
    FreeImage(image);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Cells of the map box

namespace {

// The columns first .. end - 1 and the rows whose half-cell points lie in the map box, each cell
// not below -29900 filled in colour(value). 0 when no column lies in the box.
template <class Colour>
int DrawBoxCells(const DemHeader& header, float* const* z, DC& dc, int x0, int y0,
                 const QZ_GeoProj& projection, float scale, Colour colour) {
    const CornerLayout layout(header, projection, x0, y0, scale);
    const GeoMapBox& box = *projection.GetMapBox();
    const int xdim = header.Xdim, ydim = header.Ydim;
    int first = 0;
    while (first < xdim && layout.Longitude(first) < box.west)
        ++first;
    int end = first;
    while (end < xdim && layout.Longitude(end) < box.east)
        ++end;
    if (first >= end)
        return 0;
    for (int r = 0; r < ydim; ++r) {
        const double lat = layout.Latitude(r);
        if (lat < box.south)
            continue;
        if (lat > box.north)
            break;
        for (int c = first; c < end; ++c) {
            const float value = z[r][c];
            if (value < kBoxVoid)
                continue;
            const platform::Point p = layout.Place(r, c);
            FillCell(dc, p.x, p.y, layout.w, layout.h, colour(value));
        }
    }
    dc.SetBkColor(platform::kWhite);
    return 1;
}

} // namespace

int QZ_Dem::DrawCellsInBox(DC& dc, int xOrigin, int yOrigin, const QZ_GeoProj* projection, float scale,
                           const QZ_Pal1C* palette, const ShadeSettings* /*settings*/) {
    if (header_.Xdim == 0 || !projection || !palette)
        return 0;
    return DrawBoxCells(header_, rows_.get(), dc, xOrigin, yOrigin, *projection, scale,
                        [palette](float value) { return palette->ValueToColor(value, 1.0); });
}

int QZ_Dem::DrawLegendCellsInBox(DC& dc, int xOrigin, int yOrigin, const QZ_GeoProj* projection, float scale,
                                 const QZ_GeoPal* palette, const ShadeSettings* /*settings*/) {
    if (header_.Xdim == 0 || !projection || !palette)
        return 0;
    // Each cell holds the number of its legend entry.
    return DrawBoxCells(header_, rows_.get(), dc, xOrigin, yOrigin, *projection, scale,
                        [palette](float value) { return palette->GetColor(SaturatedTrunc(value), 0); });
}

// ---------------------------------------------------------------------------------------------
// Profile

int QZ_Dem::DrawProfile(DC& dc, int xOrigin, int yOrigin, const QZ_GeoProj* projection, float scale,
                        double lon0, double lat0, double lon1, double lat1) {
    if (header_.Xdim == 0 || !projection)
        return 0;
    const double v = static_cast<double>(scale) * header_.Zs * projection->GetFurtherScale1();
    Point2D s;
    projection->ForwardFromCorner(lon0, lat0, s);
    double Dx = lon1 - lon0, Dy = lat1 - lat0;
    const double L = std::sqrt(Dx * Dx + Dy * Dy);
    const float cx = (header_.East - header_.West) / static_cast<float>(header_.Xdim);
    const float cy = (header_.North - header_.South) / static_cast<float>(header_.Ydim);
    const float step = std::min(cx, cy);
    // A grid box without extent would never step along the segment.
    if (!(L > 0.0) || !(step > 0.0f) || !std::isfinite(L))
        return 1;
    Dx /= L;
    Dy /= L;
    bool first = true;
    for (long k = 0;; ++k) {
        const double t = static_cast<double>(k) * step;
        if (!(t < L))
            break;
        const double lon = lon0 + t * Dx, lat = lat0 + t * Dy;
        const double column = std::floor((lon - header_.West) / cx + 0.5);
        const double row = std::floor((lat - header_.South) / cy + 0.5);
        if (!(column >= 0.0 && column < header_.Xdim && row >= 0.0 && row < header_.Ydim))
            continue;
        const double height = rows_[static_cast<int>(row)][static_cast<int>(column)] * v;
        Point2D p;
        projection->ForwardFromCorner(lon, lat, p);
        const float ddx = static_cast<float>(p.x - s.x), ddy = static_cast<float>(p.y - s.y);
        const float distance = std::sqrt(ddx * ddx + ddy * ddy);
        const int X = PinnedCoordinate(xOrigin + scale * distance);
        const int Y = PinnedCoordinate(yOrigin + height);
        if (first)
            dc.MoveTo(X, Y);
        else
            dc.LineTo(X, Y);
        first = false;
    }
    return 1;
}
