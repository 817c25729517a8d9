// Renders a sheet of the drawing kit's axes and frames, a horizontal colour bar of every named scale,
// a vertical bar, the colour-rank bar with a rank-contoured field, and a set of markers into
// drawing_kit_scales.png in the working directory (the build's test folder; KELMU_PICTURE_DIR
// chooses another), for a person to look at. The test checks only that the picture was drawn and
// written.

#include "platform/qt/qpainter_dc.h"

#include "core/time_calendar.h"
#include "platform/clipboard.h"
#include "plot/axes.h"
#include "plot/palette.h"
#include "plot/plot_font.h"
#include "plot/poly_plot.h"
#include "plot/rank_table.h"
#include "plot/text_markers.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

using namespace platform;

namespace {

constexpr int kDpi = 120;
constexpr int kPageWidth = 31000; // 0.01 mm
constexpr int kPageHeight = 29000;

void Heading(DC& dc, int x, int y, const std::string& text) {
    DrawRotatedText(dc, x, y, text, 0, 0.0f, TextAlign::Left | TextAlign::Top, Rgb(0, 0, 128));
}

void DrawAxesRow(DC& dc) {
    Heading(dc, 500, -300, "Axes and frames");
    // A linear frame with a curve.
    DrawAxisX(dc, 2500, -7000, 7000, -1, 0.0, 360.0, 0, "Azimuth (deg)", kBlack);
    DrawAxisY(dc, 2500, -7000, 5000, 1, -1.0, 1.0, 0, "Amplitude", kBlack);
    QZ_PolyPlot curve;
    for (int i = 0; i <= 360; i += 5)
        curve.Add(2500 + i * 7000 / 360,
                  -4500 + static_cast<int>(2500 * std::sin(i * 3.14159265358979 / 180)));
    curve.DrawLine(dc, PenStyle::Solid, 20, Rgb(200, 0, 0), true, false);

    DrawLogLogFrame(dc, 12500, -7000, 6000, 5000, -1, 2, -2, 1, "Frequency (Hz)", "Ratio");

    DrawAxisX(dc, 21500, -2300, 8500, -1, -100010.0, -100000.0, 0, "Depth (m), relative", kBlack);
    const double start = JulianDay(2020, 3, 1, 0, 0, 0.0f, 0.0f);
    DrawDateAxis(dc, 21500, -4800, 8500, 0.0f, -1, start, 30.0, "Origin time", 0);
    DrawLogAxisX(dc, 21500, -7300, 8500, -1, 0, 4, "Period (s)");
}

void DrawScaleBars(DC& dc) {
    Heading(dc, 500, -8700, "Named colour scales (horizontal bars, 0 .. 100)");
    QZ_Pal1C pal;
    for (int i = 0; i < pal.ScaleCount(); ++i) {
        const int column = i / 10, row = i % 10;
        const int x = 1500 + column * 10000;
        const int y = -9900 - row * 1150 - 400;
        pal.SetScale(0.0, 100.0, 20.0, 240.0, i);
        pal.SetLabel(pal.GetScaleName(i));
        pal.DrawColorBarH(dc, x, y, 400, 8000, 1.0);
    }
}

// A smooth field for the contour demonstration, -1000 .. 1100 over the cell grid.
float Field(int i, int j) {
    const double x = i / 8.0, y = j / 6.0;
    return static_cast<float>(50.0 + 1050.0 * std::sin(3.0 * x) * std::cos(2.5 * y));
}

void DrawLowerRow(DC& dc) {
    Heading(dc, 500, -21600, "Vertical bar, rank table, rank contours, markers");
    QZ_Pal1C rainbow;
    rainbow.SetScale(-5.0, 5.0, 20.0, 240.0, 3);
    rainbow.SetLabel("Rainbow");
    rainbow.DrawColorBar(dc, 1000, -22600, 5000, 600, 1.0);

    ColorRankTable table(0, 21, -1000.0f, 1100.0f, 99999.0f);
    table.SetTitle("Amp");
    dc.SelectPen(Pen{PenStyle::Solid, 10, kBlack});
    table.DrawBar(dc, 4800, -22600, 5000, 1, 500);

    // Rank-contoured field: each cell two triangles, filled and then lined.
    const int x0 = 8800, y0 = -27800, cw = 1000, ch = 900;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 6; ++j) {
            const float v[4] = {Field(i, j), Field(i + 1, j), Field(i + 1, j + 1), Field(i, j + 1)};
            DrawRankCell(dc, x0 + i * cw, y0 + j * ch, cw, ch, v, table, 2);
        }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 6; ++j) {
            const float v[4] = {Field(i, j), Field(i + 1, j), Field(i + 1, j + 1), Field(i, j + 1)};
            DrawRankCell(dc, x0 + i * cw, y0 + j * ch, cw, ch, v, table, 1);
        }
    dc.SelectBrush(Brush::HollowBrush());
    dc.SelectPen(Pen{PenStyle::Solid, 20, kBlack});
    dc.Rectangle(x0, y0 + 6 * ch, x0 + 8 * cw, y0);

    // Markers 0..8.
    dc.SelectBrush(Brush::SolidBrush(Rgb(255, 220, 120)));
    for (int t = 0; t <= 8; ++t) {
        const int x = 18300 + t * 1300, y = -23200;
        DrawMarker(dc, x, y, t, 400);
        DrawIntegerAligned(dc, x, y - 500, t, TextAlign::Center | TextAlign::Top);
    }

    // A triangle filled in 41 bands of the Jet scale.
    QZ_Pal1C jet;
    jet.SetScale(0.0, 1.0, 20.0, 240.0, 0);
    const Point tri[3] = {{18300, -28300}, {29500, -28300}, {23900, -24500}};
    const double values[3] = {0.0, 0.6, 1.0};
    jet.FillTriangleBands(dc, tri, values);
}

void DrawSheet(DC& dc) {
    dc.SetMapMode(MapMode::HiMetric);
    dc.SetBkMode(BackgroundMode::Transparent);
    PlotFont = DefaultPlotFont(1920);
    PlotFont.height = -13;
    PlotFontScaled = PlotFont;
    const double ratio = static_cast<double>(kPageWidth) / dc.LPtoDP(Size{kPageWidth, 0}).cx;
    PlotFontScaled.height = static_cast<int>(PlotFont.height * ratio);
    Font font = PlotFontScaled;
    font.faceName = "DejaVu Sans";
    const Font previousFont = dc.SelectFont(font);

    DrawAxesRow(dc);
    DrawScaleBars(dc);
    DrawLowerRow(dc);

    dc.SelectFont(previousFont);
}

} // namespace

TEST(DrawingKitPicture, WritesScalesPng) {
    // The horizontal bars offer themselves to the clipboard; keep the system's clipboard out of it.
    RecordingClipboard clipboard;
    ScopedClipboard scoped(clipboard);
    const int w = static_cast<int>(kPageWidth * kDpi / 2540.0),
              h = static_cast<int>(kPageHeight * kDpi / 2540.0);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainterDC dc(&img, kDpi);
        DrawSheet(dc);
    }
    EXPECT_EQ(clipboard.History().size(), 30u);
    int ink = 0;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2)
            ink += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 10000);

    const char* dir = std::getenv("KELMU_PICTURE_DIR");
    const std::filesystem::path path =
        (dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path()) /
        "drawing_kit_scales.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG")) << path;
    std::cout << "picture: " << path.string() << "\n";
}
