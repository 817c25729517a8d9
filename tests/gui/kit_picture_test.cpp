// Renders a sheet of the drawing kit's markers, symbols, texts and patterns into drawing_kit.png in
// the working directory (the build's test folder; KELMU_PICTURE_DIR chooses another), for a person to
// look at. The test checks only that the picture was drawn and written.

#include "platform/qt/qpainter_dc.h"

#include "core/vector3d.h"
#include "plot/plot_font.h"
#include "plot/poly_plot.h"
#include "plot/text_markers.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace platform;

namespace {

constexpr int kDpi = 120;
constexpr int kPageWidth = 26000; // 0.01 mm
constexpr int kPageHeight = 19000;

void Label(DC& dc, int x, int y, const std::string& text) {
    const int align = dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    dc.TextOut(x, y, text);
    dc.SetTextAlign(align);
}

void DrawSheet(DC& dc) {
    dc.SetMapMode(MapMode::HiMetric);
    dc.SetBkMode(BackgroundMode::Transparent);

    // The plot font scaled for this device, as a plot view does before drawing.
    PlotFont = DefaultPlotFont(1920);
    PlotFont.height = -14;
    PlotFontScaled = PlotFont;
    const double ratio = static_cast<double>(kPageWidth) / dc.LPtoDP(Size{kPageWidth, 0}).cx;
    PlotFontScaled.height = static_cast<int>(PlotFont.height * ratio);
    Font font = PlotFontScaled;
    font.faceName = "DejaVu Sans";
    const Font previousFont = dc.SelectFont(font);

    DrawRotatedText(dc, 500, -400, "Drawing kit: markers, symbols, stroke text, patterns", 0, 0.0f,
                    TextAlign::Left | TextAlign::Top, Rgb(0, 0, 128));

    // Markers 0..8 and 11, black outline, light fill.
    dc.SelectPen(Pen{PenStyle::Solid, 20, kBlack});
    dc.SelectBrush(Brush::SolidBrush(Rgb(255, 220, 120)));
    const int markerTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11};
    for (int i = 0; i < 10; ++i) {
        const int x = 1500 + i * 2200, y = -2300;
        DrawMarker(dc, x, y, markerTypes[i], 400);
        Label(dc, x, y - 700, "type " + std::to_string(markerTypes[i]));
    }

    // Sized symbols by value, set 1: circle, diamond above 4, star above 6.
    dc.SelectBrush(Brush::SolidBrush(Rgb(120, 200, 255)));
    for (int v = 1; v <= 7; ++v) {
        const int x = 1500 + (v - 1) * 2200, y = -4700;
        DrawSizedSymbol(dc, x, y, static_cast<float>(v), 450.0f, 1);
        Label(dc, x, y - 750, "value " + std::to_string(v));
    }
    dc.SelectBrush(Brush::SolidBrush(Rgb(230, 90, 90)));
    DrawStar(dc, 17000, -4700, 500);
    DrawPentagon(dc, 19200, -4700, 500);
    DrawDiamond(dc, 21400, -4700, 500);
    Label(dc, 19200, -5450, "star, pentagon, diamond");

    // Stroke font at two angles.
    DrawStrokeText(dc, 500, -6600, "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz", 280.0f, 0.0f,
                   TextAlign::Left | TextAlign::Baseline, kBlack);
    DrawStrokeText(dc, 500, -7400, "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", 280.0f, 0.0f,
                   TextAlign::Left | TextAlign::Baseline, Rgb(0, 90, 0));
    DrawStrokeText(dc, 18500, -9800, "Stroke 30 deg", 250.0f, 30.0f, TextAlign::Left | TextAlign::Baseline,
                   Rgb(160, 0, 0));

    // Rotated true-type text and text lines.
    DrawRotatedText(dc, 800, -12500, "Amplitude", 0, 90.0f, TextAlign::Center | TextAlign::Baseline, kBlack);
    DrawRotatedText(dc, 1800, -9000, "Rotated -45", 0, -45.0f, TextAlign::Left | TextAlign::Baseline,
                    Rgb(128, 0, 128));
    int y = -8400;
    DrawTextLines(dc, 5000, y, "Text lines:\nsecond line\nthird line");

    // Arrows in eight directions.
    dc.SelectPen(Pen{PenStyle::Solid, 20, Rgb(0, 0, 200)});
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265358979 / 4;
        DrawArrow(dc, 11000, -10000, 11000 + static_cast<int>(1200 * std::cos(a)),
                  -10000 + static_cast<int>(1200 * std::sin(a)));
    }
    DrawArrow(dc, 13500, -10000, 13590, -10000); // too short for a head

    // A curve collected point by point: filled, then outlined.
    QZ_PolyPlot curve;
    curve.Add(15000, -11500);
    for (int i = 0; i <= 100; ++i)
        curve.Add(15000 + i * 90, -11500 + static_cast<int>(900 * std::sin(i * 0.126)));
    curve.Add(24000, -11500);
    curve.FillPolygon(dc, PenStyle::Null, 0, kBlack, Rgb(200, 230, 200), false);
    curve.DrawLine(dc, PenStyle::Solid, 25, Rgb(0, 100, 0), true, false);

    // Fill patterns 1..9 in framed boxes.
    for (int p = 1; p <= 9; ++p) {
        const int left = 500 + (p - 1) * 2000, top = -13500, bottom = -16000;
        dc.SelectPen(Pen{PenStyle::Solid, 20, kBlack});
        dc.SelectBrush(Brush::HollowBrush());
        dc.Rectangle(left, top, left + 1700, bottom);
        FillPattern(dc, Rect{left, top, left + 1700, bottom}, 1.0f, p, Rgb(0, 0, 160));
        Label(dc, left + 850, bottom - 150, "pattern " + std::to_string(p));
    }

    // Directions on a stereographic net.
    dc.SelectPen(Pen{PenStyle::Solid, 10, Rgb(100, 100, 100)});
    dc.SelectBrush(Brush::HollowBrush());
    const int cx = 21500, cy = -16800, r = 1800;
    dc.Ellipse(cx - r, cy + r, cx + r, cy - r);
    dc.SelectPen(Pen{PenStyle::Solid, 20, kBlack});
    dc.SelectBrush(Brush::SolidBrush(Rgb(255, 0, 0)));
    DrawStereoPoint(dc, cx, cy, QZ_Vector3D(0.0, 0.0, 1.0), r, 0, 80, "Z");
    DrawStereoPoint(dc, cx, cy, QZ_Vector3D(30.0, 60.0), r, 3, 100, "30/60");
    DrawStereoPoint(dc, cx, cy, QZ_Vector3D(200.0, 45.0), r, 4, 80, "200/45");

    dc.SelectFont(previousFont);
}

} // namespace

TEST(DrawingKitPicture, WritesAPng) {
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
    EXPECT_GT(ink, 1000);

    const char* dir = std::getenv("KELMU_PICTURE_DIR");
    const std::filesystem::path path =
        (dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path()) / "drawing_kit.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG")) << path;
    std::cout << "picture: " << path.string() << "\n";
}
