// Draws a synthetic island onto a map page through the QPainter surface and writes grid_map.png in
// the working directory (the build's test folder; KELMU_PICTURE_DIR chooses another), for a person
// to look at: on the left the shaded relief through a memory picture (QZ_Dem::DrawShadedViaBitmap)
// with the cells of the same box framed over it, on the right the cells classified by a geological
// legend (QZ_Dem::DrawLegendCellsInBox) with its legend bar, and below both an elevation profile
// across the island. The test checks only that the picture was drawn and written.

#include "platform/qt/qpainter_dc.h"

#include "maps/dem.h"
#include "maps/dem_draw.h"
#include "maps/geo_pal.h"
#include "maps/geo_proj.h"
#include "maps/shade_settings.h"
#include "plot/palette.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

using namespace platform;

namespace {

constexpr int kDpi = 120;
constexpr int kPageWidth = 42000; // 0.01 mm
constexpr int kPageHeight = 22000;
constexpr double kWest = 139.0, kEast = 140.0, kSouth = 35.0, kNorth = 35.8;

// Two volcanoes on a ridge, a caldera and the sea floor falling away, in metres.
float Height(double lon, double lat) {
    auto cone = [](double dx, double dy, double h, double r) {
        return h * std::exp(-(dx * dx + dy * dy) / (r * r));
    };
    const double x = lon - 139.5, y = lat - 35.4;
    double z = -3500.0 + 5200.0 * std::exp(-(x * x / 0.09 + y * y / 0.04));
    z += cone(x + 0.15, y - 0.05, 1600.0, 0.06) + cone(x - 0.18, y + 0.08, 1200.0, 0.05);
    z -= cone(x + 0.15, y - 0.05, 700.0, 0.02);
    z += 90.0 * std::sin(40.0 * x) * std::cos(35.0 * y);
    return static_cast<float>(z);
}

void DrawPage(DC& dc) {
    dc.SetMapMode(MapMode::HiMetric);
    Font font;
    font.height = -280;
    font.faceName = "DejaVu Sans";
    const Font previous = dc.SelectFont(font);

    const int nx = 250, ny = 200;
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = kGridVersion;
    h.Bytes = 4;
    h.Xdim = nx;
    h.Ydim = ny;
    h.Zs = 1.0f;
    h.Pages = 1;
    h.Vals = 1;
    h.West = static_cast<float>(kWest);
    h.East = static_cast<float>(kEast);
    h.South = static_cast<float>(kSouth);
    h.North = static_cast<float>(kNorth);
    QZ_Dem dem;
    ASSERT_EQ(dem.Create(&h), 1);
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            dem.GetRows()[r][c] =
                Height(kWest + (c + 0.5) * (kEast - kWest) / nx, kSouth + (r + 0.5) * (kNorth - kSouth) / ny);

    QZ_GeoProj projection((kWest + kEast) / 2, (kSouth + kNorth) / 2, "WGS 84");
    projection.SetMapBox(kWest, kEast, kSouth, kNorth, -4000.0, 3500.0);
    const GeoMapBox& box = *projection.GetMapBox();
    const float scale = static_cast<float>(16000.0 / box.xSpan); // 16 cm of page for the box

    // Left: the shaded relief through a memory picture, the map box's corner at (1500, -1500).
    QZ_Pal1C terrain;
    terrain.SetScale(-4000.0, 3500.0, 20.0, 240.0, 10);
    DemDrawContext context;
    context.dc = &dc;
    context.xOrigin = 1500;
    context.yOrigin = -1500;
    context.projection = &projection;
    context.scale = scale;
    context.palette = &terrain;
    context.light = QZ_Vector3D(-0.5, 0.5, 0.7);
    context.light.Normalize();
    EXPECT_EQ(dem.DrawShadedViaBitmap(context), 1);
    const int boxWidth = static_cast<int>(box.xSpan * scale), boxHeight = static_cast<int>(box.ySpan * scale);
    {
        ScopedPen pen(dc, Pen{PenStyle::Solid, 20, kBlack});
        ScopedBrush hollow(dc, Brush::HollowBrush());
        dc.Rectangle(1500, -1500, 1500 + boxWidth, -1500 - boxHeight);
    }
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOut(1500, -700, "Shaded relief through a memory picture");

    // Right: cells classified into legend entries by elevation bands, and the legend bar.
    QZ_GeoPal legend;
    const double bands[] = {-4000, -2000, 0, 1000, 2000, 3500};
    const int steps[] = {1, 1, 1, 1, 1};
    const int hues[] = {240, 200, 120, 60, 20, 0};
    const double sats[] = {1.0, 0.6, 0.7, 0.8, 0.9, 0.3};
    const double vals[] = {0.6, 0.9, 0.8, 0.9, 0.8, 1.0};
    EXPECT_EQ(legend.BuildFromSegments(bands, steps, hues, sats, vals, 0, 5), 1);
    QZ_Dem classes;
    ASSERT_EQ(classes.Create(&h), 1);
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c) {
            const float z = dem.GetRows()[r][c];
            int k = 0;
            while (k < 4 && z >= bands[k + 1])
                ++k;
            classes.GetRows()[r][c] = k + 0.5f;
        }
    const ShadeSettings settings;
    EXPECT_EQ(classes.DrawLegendCellsInBox(dc, 21000, -1500, &projection, scale, &legend, &settings), 1);
    dc.TextOut(21000, -700, "Legend cells by elevation band");
    legend.SetLabel("Elevation band from, m");
    EXPECT_EQ(legend.DrawLegend(dc, 38000, -1500 - boxHeight, boxHeight, 600, 1), 1);

    // Below: the profile west to east through the island's centre at the map's scale.
    const int baseY = -1500 - boxHeight - 2000;
    {
        ScopedPen axis(dc, Pen{PenStyle::Solid, 0, Rgb(128, 128, 128)});
        dc.MoveTo(1500, baseY);
        dc.LineTo(1500 + boxWidth, baseY);
    }
    ScopedPen line(dc, Pen{PenStyle::Solid, 25, Rgb(160, 40, 20)});
    EXPECT_EQ(dem.DrawProfile(dc, 1500, baseY, &projection, scale, kWest, 35.4, kEast, 35.4), 1);
    dc.TextOut(1500 + boxWidth + 500, baseY + 150, "Profile along 35.4 N (sea level grey)");
    dc.SelectFont(previous);
}

} // namespace

TEST(GridMapPicture, WritesAPng) {
    const int w = static_cast<int>(kPageWidth * kDpi / 2540.0),
              h = static_cast<int>(kPageHeight * kDpi / 2540.0);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainterDC dc(&img, kDpi);
        DrawPage(dc);
    }
    int ink = 0;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2)
            ink += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 20000);

    const char* dir = std::getenv("KELMU_PICTURE_DIR");
    const std::filesystem::path path =
        (dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path()) / "grid_map.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG")) << path;
    std::cout << "picture: " << path.string() << "\n";
}
