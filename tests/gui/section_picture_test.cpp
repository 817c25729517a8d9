// Renders a gridded-model section (cells, sub-divided cells, grid lines, frame, axes, profiles and
// the colour bar) into model_section.png in the working directory (the build's test folder;
// KELMU_PICTURE_DIR chooses another), for a person to look at. The test checks only that the
// picture was drawn and written.

#include "platform/qt/qpainter_dc.h"

#include "core/array_alloc.h"
#include "core/numeric_var.h"
#include "plot/gridded_model.h"
#include "plot/palette.h"
#include "plot/plot_font.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kDpi = 120;
constexpr int kPageWidth = 50000; // 0.01 mm
constexpr int kPageHeight = 21000;

// A velocity section: a layered model with a low-velocity lens, in km/s.
double Velocity(double x, double z) {
    const double layered = 4.0 + 0.0008 * (z + 4000.0);
    const double lens =
        1.2 * std::exp(-((x - 700) * (x - 700) / 60000.0 + (z + 3400) * (z + 3400) / 20000.0));
    return layered - lens + 0.15 * std::sin(x / 120.0);
}

void DrawSheet(DC& dc) {
    dc.SetMapMode(MapMode::HiMetric);
    dc.SetBkMode(BackgroundMode::Transparent);
    PlotFont = DefaultPlotFont(1920);
    PlotFont.height = -14;
    PlotFontScaled = PlotFont;
    const double ratio = static_cast<double>(kPageWidth) / dc.LPtoDP(Size{kPageWidth, 0}).cx;
    PlotFontScaled.height = static_cast<int>(PlotFont.height * ratio);
    Font font = PlotFontScaled;
    font.faceName = "DejaVu Sans";
    const Font previous = dc.SelectFont(font);

    QZ_Model2D model; // 0 .. 1500 m by -4000 .. -2800 m
    double** grid = AllocDouble2D(model.nx, model.ny);
    for (int i = 0; i < model.nx; ++i)
        for (int j = 0; j < model.ny; ++j)
            grid[i][j] = Velocity(model.xAxis[i], model.yAxis[j]);
    QZ_Pal1C palette;
    palette.SetScale(2.5, 5.0, 240.0, 0.0, 0);
    palette.SetLabel("Vp, km/s");

    const double s = 10.0; // 15000 x 12000 page units
    const int top = -3500;
    // Left: plain cells with the grid lines; right: sub-divided by 6 through the bitmap form.
    model.DrawCells(dc, 2500, top, s, s, palette, grid, model.nx, model.ny, 1);
    model.DrawGridLines(dc, 2500, top, s, s);
    model.DrawFrame(dc, 2500, top, s, s);
    model.DrawAxes(dc, 2500, top, s, s, "Plain cells (16 x 21 nodes)", 3);

    model.DrawCellsBitmap(dc, 22500, top, s, s, palette, grid, model.nx, model.ny, 6);
    model.DrawFrame(dc, 22500, top, s, s);
    model.DrawAxes(dc, 22500, top, s, s, "Sub-divided by 6, bitmap form", 3);

    // The velocity at the centre column as a profile along y, and a surface profile along x.
    std::vector<double> column(model.ny), row(model.nx);
    for (int j = 0; j < model.ny; ++j)
        column[j] = grid[model.cx][j];
    for (int i = 0; i < model.nx; ++i)
        row[i] = grid[i][model.ny - 1];
    QZ_Var1D vy, vx;
    vy.AttachData("Vp(x=800)", "km/s", column.data(), nullptr, model.ny, kVarReal, 2.5, 5.0, 1.0, kLogNone,
                  0);
    vx.AttachData("Vp(top)", "km/s", row.data(), nullptr, model.nx, kVarReal, 4.0, 5.0, 1.0, kLogNone, 0);
    model.DrawProfileY(dc, 2500, top, s, s, vy, 1);
    model.DrawProfileX(dc, 22500, top, s, s, vx, 3);
    palette.DrawColorBar(dc, 47000, top, 12000, 600, 1.0);

    dc.SelectFont(previous);
    FreeArray2D(grid);
}

} // namespace

TEST(ModelSectionPicture, WritesAPng) {
    const int w = static_cast<int>(kPageWidth * kDpi / 2540.0),
              h = static_cast<int>(kPageHeight * kDpi / 2540.0);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainterDC dc(&img, kDpi);
        DrawSheet(dc);
    }
    int ink = 0;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2)
            ink += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 10000);

    const char* dir = std::getenv("KELMU_PICTURE_DIR");
    const std::filesystem::path path =
        (dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path()) / "model_section.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG")) << path;
    std::cout << "picture: " << path.string() << "\n";
}
