/*
 * Draws through QPainterDC onto small white images and then reads the pixels straight from the
 * QImage, so the result does not depend on the surface's own reading back. The drawing sits in an
 * inner block: when it ends, the surface is destroyed and the image can be inspected, copied or
 * painted on again. Other tests use a painter owned by the caller, a PDF printer and the
 * clipboard. The last one compares whole polylines with the same points mapped one at a time and
 * drawn by Qt directly.
 */
#include "platform/qt/qpainter_dc.h"

#include "platform/dc_printers.h"
#include "platform/qt/clipboard_qt.h"
#include "plot/text_markers.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace platform;

namespace {

// A new QImage holds undefined pixels, so it is filled before use; the tests take white to mean
// not drawn.
QImage WhiteImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Takes device pixels, whatever mapping the surface used, and converts them to ColorRef so that
// they compare with Rgb() and the named colours.
ColorRef At(const QImage& img, int x, int y) {
    const QRgb v = img.pixel(x, y);
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

// Bounding box of the pixels that are not white; empty when there are none.
QRect InkBox(const QImage& img) {
    // The box starts inside out, so the first ink pixel sets all four sides. If right is still -1
    // at the end, no ink was found.
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Both corners are inclusive: a single pixel at (5, 7) gives a box of width and height 1.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST(QPainterDc, DrawsALine) {
    QImage img = WhiteImage(200, 100);
    {
        QPainterDC dc(&img);
        EXPECT_EQ(dc.LogPixelsX(), 96);
        EXPECT_EQ(dc.DeviceSize(), (Size{200, 100}));
        EXPECT_FALSE(dc.IsPrinting());
        // A pen of width 0 is the thinnest line, one pixel wide, so the row five pixels above must
        // stay white.
        dc.SelectPen(Pen{PenStyle::Solid, 0, kBlack});
        dc.MoveTo(10, 50);
        dc.LineTo(190, 50);
    }
    EXPECT_EQ(At(img, 100, 50), kBlack);
    EXPECT_EQ(At(img, 100, 45), kWhite);
    EXPECT_EQ(At(img, 5, 50), kWhite);
}

TEST(QPainterDc, FillsAPolygonWithTheBrush) {
    QImage img = WhiteImage(100, 100);
    {
        QPainterDC dc(&img);
        dc.SelectPen(Pen{PenStyle::Solid, 0, Rgb(0, 0, 255)});
        dc.SelectBrush(Brush::SolidBrush(Rgb(255, 0, 0)));
        // The base lies on row 90 and the tip at (50, 10). On row 20 the triangle spans just x 45
        // to 55, so (10, 20) is outside.
        const Point tri[] = {{10, 90}, {90, 90}, {50, 10}};
        dc.Polygon(tri, 3);
    }
    EXPECT_EQ(At(img, 50, 70), Rgb(255, 0, 0));
    EXPECT_EQ(At(img, 50, 90), Rgb(0, 0, 255)); // outline
    EXPECT_EQ(At(img, 10, 20), kWhite);
}

TEST(QPainterDc, HiMetricMapsHundredthsOfMillimetreWithYUp) {
    // At 96 dpi the image is one inch square: 2540 units make 96 pixels, and 1270 make 48. The
    // filled square therefore ends between pixels 47 and 49.
    QImage img = WhiteImage(96, 96);
    {
        QPainterDC dc(&img);
        dc.SetMapMode(MapMode::HiMetric);
        // The top left inch quarter: x 0 .. 12.7 mm, y 0 .. -12.7 mm.
        dc.FillSolidRect(Rect{0, 0, 1270, -1270}, Rgb(0, 0, 255));
        // A thick line 19.05 mm below the top edge (72 pixels).
        dc.SelectPen(Pen{PenStyle::Solid, 50, Rgb(0, 128, 0)});
        // y = -1905 is 1905 x 96 / 2540 = 72 pixels below the top. The pen of 50 units is about
        // two pixels thick, which leaves row 68 white.
        dc.MoveTo(0, -1905);
        dc.LineTo(2540, -1905);
        // 500 units are about 19 pixels, well inside the blue square. With y pointing up, +500
        // lies off the image and has no colour to return.
        EXPECT_EQ(dc.GetPixel(500, -500), Rgb(0, 0, 255));
        EXPECT_EQ(dc.GetPixel(500, 500), kInvalidColor); // above the page
    }
    EXPECT_EQ(At(img, 10, 10), Rgb(0, 0, 255));
    EXPECT_EQ(At(img, 47, 47), Rgb(0, 0, 255));
    EXPECT_EQ(At(img, 49, 49), kWhite);
    EXPECT_EQ(At(img, 30, 72), Rgb(0, 128, 0));
    EXPECT_EQ(At(img, 30, 20 + 48), kWhite);
}

TEST(QPainterDc, DrawsTextWhereTheAlignmentSays) {
    // Two images, so that the ink of one alignment cannot hide an error of the other.
    QImage left = WhiteImage(300, 100), right = WhiteImage(300, 100);
    Size extent;
    {
        QPainterDC dc(&left);
        Font f;
        // A negative height asks for the character height without internal leading, so the
        // measured line height is at least 24.
        f.height = -24;
        f.faceName = "DejaVu Sans";
        dc.SelectFont(f);
        dc.SetBkMode(BackgroundMode::Transparent);
        dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
        dc.TextOut(150, 60, "SN30:30");
        extent = dc.GetTextExtent("SN30:30");
        QPainterDC dr(&right);
        dr.SelectFont(f);
        dr.SetBkMode(BackgroundMode::Transparent);
        dr.SetTextAlign(TextAlign::Right | TextAlign::Top);
        dr.TextOut(150, 60, "SN30:30");
    }
    EXPECT_GT(extent.cx, 40);
    EXPECT_GE(extent.cy, 24);
    // The comparisons leave a pixel of room at the edges, since glyph edges can spill slightly
    // past the reference point.
    const QRect l = InkBox(left), r = InkBox(right);
    ASSERT_FALSE(l.isNull());
    ASSERT_FALSE(r.isNull());
    EXPECT_GE(l.left(), 150);
    EXPECT_LE(l.bottom(), 61); // on the baseline
    EXPECT_LE(r.right(), 151);
    EXPECT_GE(r.top(), 60); // hanging below the point
}

TEST(QPainterDc, OpaqueTextFillsItsBackground) {
    QImage img = WhiteImage(200, 60);
    {
        QPainterDC dc(&img);
        Font f;
        f.height = -20;
        dc.SelectFont(f);
        dc.SetBkMode(BackgroundMode::Opaque);
        dc.SetBkColor(Rgb(255, 255, 0));
        dc.TextOut(10, 10, "Amp");
    }
    // One pixel inside the corner of the text cell, where the background colour shows beside the
    // first letter.
    EXPECT_EQ(At(img, 11, 11), Rgb(255, 255, 0));
}

TEST(QPainterDc, EscapementTurnsTheText) {
    QImage img = WhiteImage(200, 200);
    {
        QPainterDC dc(&img);
        Font f;
        f.height = -20;
        // Escapement counts tenths of a degree counterclockwise, so 900 makes the text run
        // straight up from its starting point.
        f.escapement = 900;
        dc.SelectFont(f);
        dc.SetBkMode(BackgroundMode::Transparent);
        dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
        dc.TextOut(100, 150, "Frequency");
    }
    const QRect box = InkBox(img);
    ASSERT_FALSE(box.isNull());
    EXPECT_GT(box.height(), 2 * box.width()); // runs upwards
    EXPECT_LE(box.bottom(), 151);
}

TEST(QPainterDc, XorInversionTwiceRestores) {
    QImage img = WhiteImage(120, 80);
    {
        QPainterDC dc(&img);
        dc.FillSolidRect(Rect{0, 0, 60, 80}, Rgb(200, 30, 40));
        dc.SelectPen(Pen{PenStyle::Solid, 0, Rgb(0, 255, 0)});
        dc.MoveTo(0, 70);
        dc.LineTo(120, 70);
    }
    // A deep copy taken after the surface is gone, so the later drawing cannot alter the
    // reference.
    const QImage before = img.copy();
    {
        QPainterDC dc(&img);
        dc.InvertRect(Rect{20, 10, 100, 60});
        // Each channel becomes 255 minus itself: (200, 30, 40) turns into (55, 225, 215), and
        // white into black.
        EXPECT_EQ(dc.GetPixel(30, 20), Rgb(55, 225, 215));
        EXPECT_EQ(dc.GetPixel(90, 20), kBlack);
        EXPECT_EQ(dc.GetPixel(10, 20), Rgb(200, 30, 40));
        dc.InvertRect(Rect{20, 10, 100, 60});
    }
    EXPECT_EQ(img, before);
    {
        QPainterDC dc(&img);
        dc.SetROP2(Rop2::XorPen);
        // XOR with white flips each colour bit, so drawing the same line again restores the
        // picture, provided both passes touch exactly the same pixels.
        dc.SelectPen(Pen{PenStyle::Solid, 0, Rgb(255, 255, 255)});
        dc.MoveTo(0, 40);
        dc.LineTo(120, 40);
        EXPECT_EQ(dc.GetPixel(90, 40), kBlack);
        dc.MoveTo(0, 40);
        dc.LineTo(120, 40);
    }
    EXPECT_EQ(img, before);
}

TEST(QPainterDc, ClipKeepsDrawingInside) {
    QImage img = WhiteImage(100, 100);
    {
        QPainterDC dc(&img);
        // The clip belongs to the saved state; RestoreDC(-1) goes back to the latest save and so
        // lifts the clip set in between.
        dc.SaveDC();
        dc.IntersectClipRect(Rect{0, 0, 50, 50});
        dc.FillSolidRect(Rect{0, 0, 100, 100}, kBlack);
        dc.RestoreDC(-1);
        dc.SetPixel(80, 80, Rgb(255, 0, 0));
        // Clips that do not overlap leave nothing to draw on.
        dc.IntersectClipRect(Rect{0, 0, 10, 10});
        // The two rectangles share no pixel. The empty result must stop the drawing and not be
        // taken for having no clip, or the blue fill would cover the image.
        dc.IntersectClipRect(Rect{90, 0, 100, 10});
        dc.FillSolidRect(Rect{0, 0, 100, 100}, Rgb(0, 0, 255));
    }
    EXPECT_EQ(At(img, 10, 10), kBlack);
    EXPECT_EQ(At(img, 60, 60), kWhite);
    EXPECT_EQ(At(img, 80, 80), Rgb(255, 0, 0)); // the clip went with the restored state
}

TEST(QPainterDc, MemorySurfaceRoundTrip) {
    QImage img = WhiteImage(40, 40);
    {
        QPainterDC dc(&img);
        // The memory surface starts out white, so the part not drawn on below has a known colour.
        std::unique_ptr<DC> memory = dc.CreateCompatibleDC(10, 5);
        ASSERT_TRUE(memory);
        EXPECT_EQ(memory->GetPixel(0, 0), kWhite);
        memory->FillSolidRect(Rect{0, 0, 10, 2}, Rgb(0, 0, 255));
        ImageBuffer bits;
        ASSERT_TRUE(memory->GetImage(bits));
        EXPECT_EQ(bits.Bits().PixelColor(3, 1), Rgb(0, 0, 255));
        EXPECT_EQ(bits.Bits().PixelColor(3, 2), kWhite);
        // Copied at (20, 20), the two blue rows become rows 20 and 21, so (25, 21) is blue and
        // (25, 23) white.
        dc.DrawImage(bits.Bits(), 20, 20);
        // Stretched to twice the size, the two blue rows become rows 0 to 3, so the border falls
        // between the probes at rows 3 and 5.
        dc.StretchImage(bits.Bits(), Rect{0, 0, 20, 10}, Rect{0, 0, 10, 5});
        // A surface without width is refused with a null pointer.
        EXPECT_FALSE(dc.CreateCompatibleDC(0, 5));
    }
    EXPECT_EQ(At(img, 25, 21), Rgb(0, 0, 255));
    EXPECT_EQ(At(img, 25, 23), kWhite);
    EXPECT_EQ(At(img, 15, 3), Rgb(0, 0, 255));
    EXPECT_EQ(At(img, 15, 5), kWhite);
}

TEST(QPainterDc, TransparentBitmapLeavesMaskedPixels) {
    ImageBuffer image;
    ASSERT_TRUE(image.Allocate(3, 1, 24, true));
    // The bytes of a 24-bit pixel are stored blue, green, red, so 0, 0, 255 is red.
    const std::uint8_t px[] = {0, 0, 255, 255, 0, 0, 0, 0, 255}; // red, blue, red
    std::copy(std::begin(px), std::end(px), image.pixels.begin());
    // Blue is the transparent colour: drawn at (2, 1), the image covers columns 2 to 4, and the
    // green background must show through at column 3.
    const ImageBuffer mask = CreateMaskBitmap(image.Bits(), Rgb(0, 0, 255));
    QImage img = WhiteImage(10, 3);
    img.fill(QColor(0, 255, 0));
    {
        QPainterDC dc(&img);
        DrawTransparentBitmap(dc, image.Bits(), mask.Bits(), 2, 1);
    }
    EXPECT_EQ(At(img, 2, 1), Rgb(255, 0, 0));
    EXPECT_EQ(At(img, 3, 1), Rgb(0, 255, 0));
    EXPECT_EQ(At(img, 4, 1), Rgb(255, 0, 0));
    EXPECT_EQ(At(img, 1, 1), Rgb(0, 255, 0));
}

TEST(QtClipboard, TextAndBitmap) {
    QtClipboard clipboard;
    // Makes this clipboard the current one while the test runs; the free functions below go
    // through it.
    ScopedClipboard scoped(clipboard);
    ASSERT_TRUE(SetClipboardText("Kelmu"));
    std::string text;
    ASSERT_TRUE(CurrentClipboard().GetText(text));
    EXPECT_EQ(text, "Kelmu");

    // A 1 x 1 24-bit DIB.
    std::vector<std::uint8_t> dib(40 + 4, 0);
    // The fields of the 40-byte header: its own size at 0, width at 4, height at 8, planes at 12
    // and bits per pixel at 14. The one pixel takes 3 bytes, padded to a row of 4.
    dib[0] = 40;
    dib[4] = 1;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 24;
    dib[40 + 2] = 255; // red
    const std::vector<std::uint8_t> bmp = DibToBmpFile(dib);
    // The file header adds 14 bytes: 14 + 40 + 4 = 58, and the pixels start at 14 + 40 = 54.
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[10], 54); // pixels follow the headers
    EXPECT_TRUE(SetClipboardDib(dib));
    // Three bytes are too short for a header, and the answer is an empty file.
    EXPECT_TRUE(DibToBmpFile({1, 2, 3}).empty());
}

TEST(QPainterDc, DrawsThroughAPainterOfTheCaller) {
    // As in a widget's paint event: the painter and its clip belong to the caller.
    QImage img = WhiteImage(60, 60);
    QPainter painter(&img);
    painter.setClipRect(QRect(0, 0, 30, 60));
    {
        QPainterDC dc(&painter);
        EXPECT_EQ(dc.LogPixelsX(), 96);
        // Reaches to x = 60, but the caller's clip cuts it at 30, so (40, 10) stays white.
        dc.FillSolidRect(Rect{0, 0, 60, 20}, kBlack);
        // Narrows the caller's clip further: the red fill starts at row 20, yet nothing appears
        // above row 30.
        dc.IntersectClipRect(Rect{0, 30, 60, 60});
        dc.FillSolidRect(Rect{0, 20, 60, 60}, Rgb(255, 0, 0));
        // Drops the clip set through the surface; the one the caller had set stays in force.
        dc.RemoveClip();
        dc.SetPixel(40, 50, Rgb(0, 0, 255)); // still outside the caller's clip
    }
    // The surface did not create this painter, so its end must leave the painter running for the
    // caller.
    EXPECT_TRUE(painter.isActive());
    painter.end();
    EXPECT_EQ(At(img, 10, 10), kBlack);
    EXPECT_EQ(At(img, 40, 10), kWhite);
    EXPECT_EQ(At(img, 10, 25), kWhite);
    EXPECT_EQ(At(img, 10, 40), Rgb(255, 0, 0));
    EXPECT_EQ(At(img, 40, 40), kWhite);
    EXPECT_EQ(At(img, 40, 50), kWhite);
}

TEST(QPainterDc, PrinterSurfaceUsesThePrinterResolution) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("page.pdf"));
    {
        QPainterDC dc(&printer);
        EXPECT_TRUE(dc.IsPrinting());
        EXPECT_EQ(dc.LogPixelsX(), printer.resolution());
        dc.SetMapMode(MapMode::HiMetric);
        // 2540 units are one inch, which must map to exactly as many dots as the printer's
        // resolution.
        EXPECT_EQ(dc.LPtoDP(Size{2540, 2540}), (Size{printer.resolution(), printer.resolution()}));
        dc.MoveTo(1000, -1000);
        dc.LineTo(5000, -1000);
        EXPECT_EQ(dc.GetPixel(1000, -1000), kInvalidColor); // a printer cannot be read back
    }
    // The surface is already gone here, which ends the painting and lets the PDF reach the disk.
    EXPECT_GT(QFileInfo(dir.filePath("page.pdf")).size(), 0);
}

namespace {
// A wiggle of many points per pixel column, as a dense trace gives.
std::vector<Point> Wiggle(int count, int width, int height, int y0) {
    std::vector<Point> p(static_cast<std::size_t>(count));
    // x is spread evenly over the width: 20000 points over 8000 units, about 302 pixels, put some
    // 66 points into each column. The product is formed in 64 bits so that large counts do not
    // overflow.
    for (int i = 0; i < count; ++i)
        p[i] = Point{static_cast<int>(static_cast<long long>(i) * width / count),
                     y0 + static_cast<int>(height * std::sin(i * 0.37) * std::cos(i * 0.011))};
    return p;
}
} // namespace

// Polylines and polygons land on the pixels the point-by-point mapping of DC::LPtoDP gives, under a
// metric mapping with moved origins, thin and thick pens, and the point buffer reused between calls.
TEST(QPainterDc, PolylinesDrawWhereEachPointMapsAlone) {
    for (int width : {0, 40}) {
        QImage ours = WhiteImage(320, 200), reference = WhiteImage(320, 200);
        // A long, a very short and a medium line in turn: points left in the reused buffer by a
        // longer line would show up in the shorter one.
        const std::vector<Point> lines[] = {Wiggle(20000, 8000, 1500, -2500), Wiggle(37, 8000, 900, -3500),
                                            Wiggle(5000, 6000, 400, -1200)};
        // Shared by both surfaces, so the mapping, pen and brush are the same and a difference can
        // come from the way the points are mapped.
        auto setUp = [&](QPainterDC& dc) {
            dc.SetMapMode(MapMode::HiMetric);
            dc.SetWindowOrg(-300, 150);
            dc.SetViewportOrg(7, 3);
            dc.SelectPen(Pen{PenStyle::Solid, width, Rgb(0, 0, 160)});
            dc.SelectBrush(Brush::SolidBrush(Rgb(200, 30, 30)));
        };
        {
            QPainterDC dc(&ours);
            setUp(dc);
            dc.SetPolylineReduction(false); // every point, as the reference draws them
            for (const std::vector<Point>& l : lines)
                dc.Polyline(l);
            dc.Polygon(lines[1].data(), static_cast<int>(lines[1].size()));
        }
        {
            QPainterDC dc(&reference);
            setUp(dc);
            const Point away[] = {{-100000, 100000}, {-100001, 100000}};
            auto mapped = [&](const std::vector<Point>& l) {
                QPolygonF poly;
                for (const Point& p : l) {
                    double x, y;
                    // Maps to doubles and keeps the fraction of a pixel; rounding here would move
                    // the reference off the expected path.
                    dc.LPtoDP(p.x, p.y, x, y);
                    poly << QPointF(x, y);
                }
                return poly;
            };
            for (const std::vector<Point>& l : lines) {
                dc.Polyline(away, 2); // the painter takes the DC's pen, drawing nothing inside the image
                dc.Painter()->drawPolyline(mapped(l));
            }
            dc.Polygon(away, 2);
            // The wiggle crosses itself, so the fill rule decides which parts are filled, and the
            // reference has to name the same one.
            dc.Painter()->drawPolygon(mapped(lines[1]), Qt::OddEvenFill);
        }
        int differ = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                differ += ours.pixel(x, y) != reference.pixel(x, y);
        EXPECT_EQ(differ, 0) << "pen width " << width;
        // Two blank images would also agree, so some ink is required.
        EXPECT_FALSE(InkBox(ours).isEmpty());
    }
}
