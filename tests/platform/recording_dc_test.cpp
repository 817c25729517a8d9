/*
 * These tests draw on a RecordingDC and check the results in three ways: converted coordinates,
 * the log of drawing calls, and the pixels of an optional raster. Map mode, selected objects and
 * clip are state that later calls depend on, so the order of the setup calls matters. Each log
 * record keeps the state in force when it was made. A memory surface created from a device context
 * has pixels of its own but writes to its parent's log. The last test checks image pixel access
 * without any device context.
 */
#include "platform/dc_printers.h"
#include "platform/recording_dc.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DcMapping, HiMetricIsHundredthsOfMillimetreWithYUp) {
    RecordingDC dc;
    dc.SetMapMode(MapMode::HiMetric);
    // 96 dpi: one inch (2540 units) is 96 pixels; logical y below the top is negative.
    EXPECT_EQ(dc.LPtoDP(Point{2540, -2540}), (Point{96, 96}));
    EXPECT_EQ(dc.LPtoDP(Point{0, 0}), (Point{0, 0}));
    EXPECT_EQ(dc.DPtoLP(Point{96, 48}), (Point{2540, -1270}));
    // Sizes stay positive although y points up, and they round to the nearest pixel: 17000 * 96 /
    // 2540 = 642.5 gives 643.
    EXPECT_EQ(dc.LPtoDP(Size{23180, 17000}), (Size{876, 643}));
    EXPECT_LT(dc.ScaleY(), 0.0);
}

TEST(DcMapping, TextAndAnisotropicModes) {
    RecordingDC dc(Size{}, 300);
    EXPECT_EQ(dc.LPtoDP(Point{7, 9}), (Point{7, 9}));
    dc.SetMapMode(MapMode::LoMetric);
    // At 300 dpi, 254 units of 0.1 mm are one inch, hence 300 pixels, with y negated.
    EXPECT_EQ(dc.LPtoDP(Point{254, 254}), (Point{300, -300}));
    // The page extent mapped onto a 240 x 170 bitmap with y up.
    dc.SetMapMode(MapMode::Anisotropic);
    dc.SetWindowExt(24000, 17000);
    dc.SetViewportExt(240, -170);
    // x is 12000 * 240 / 24000 = 120, and y is -8500 * -170 / 17000 = 85.
    EXPECT_EQ(dc.LPtoDP(Point{12000, -8500}), (Point{120, 85}));
    dc.SetViewportOrg(10, 20);
    dc.SetWindowOrg(100, 0);
    // The window origin is subtracted before scaling and the viewport origin added after it: (200
    // - 100) * 240 / 24000 + 10 = 11.
    EXPECT_EQ(dc.LPtoDP(Point{200, 0}), (Point{11, 20}));
}

TEST(DcState, SelectReturnsThePreviousObject) {
    RecordingDC dc;
    const Pen first{PenStyle::Dot, 10, Rgb(1, 2, 3)};
    dc.SelectPen(first);
    const Pen old = dc.SelectPen(Pen{PenStyle::Solid, 20, kBlack});
    EXPECT_EQ(old, first);
    const Brush oldBrush = dc.SelectBrush(Brush::HatchBrush(HatchStyle::Cross, Rgb(9, 9, 9)));
    EXPECT_EQ(oldBrush.style, BrushStyle::Solid);
    EXPECT_EQ(dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline), TextAlign::Left | TextAlign::Top);
    EXPECT_EQ(dc.GetTextAlign(), 30);
    EXPECT_EQ(dc.SetTextColor(0xff123456), kBlack);
    EXPECT_EQ(dc.GetTextColor(), 0x123456u); // the top byte is not a colour
}

TEST(DcState, SaveAndRestore) {
    RecordingDC dc;
    dc.SetMapMode(MapMode::HiMetric);
    const int saved = dc.SaveDC();
    dc.SelectPen(Pen{PenStyle::Solid, 50, Rgb(255, 0, 0)});
    dc.SetMapMode(MapMode::Text);
    dc.SaveDC();
    dc.SetTextColor(Rgb(0, 255, 0));
    // -1 undoes the most recent save only. The text colour set after it reverts, while the pen of
    // width 50, selected before it, stays.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), kBlack);
    EXPECT_EQ(dc.GetPen().width, 50);
    // A positive number returns to that particular save, here the first one, and uses it up.
    EXPECT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(dc.GetMapMode(), MapMode::HiMetric);
    EXPECT_EQ(dc.GetPen().width, 0);
    EXPECT_FALSE(dc.RestoreDC(-1)); // nothing saved any more
    EXPECT_FALSE(dc.RestoreDC(5));
}

TEST(DcClip, IntersectionsInDevicePixels) {
    RecordingDC dc;
    dc.SetMapMode(MapMode::HiMetric);
    dc.IntersectClipRect(Rect{0, 0, 2540, -2540});
    ASSERT_TRUE(dc.IsClipped());
    ASSERT_EQ(dc.State().clip.size(), 1u);
    EXPECT_EQ(dc.State().clip[0], (Rect{0, 0, 96, 96}));
    dc.IntersectClipRect(Rect{1270, -1270, 5080, -5080});
    // The new rectangle is 48 to 192 in pixels on both axes, and its overlap with the earlier 0 to
    // 96 is 48 to 96.
    EXPECT_EQ(dc.State().clip[0], (Rect{48, 48, 96, 96}));
    dc.IntersectClipRect(Rect{10000, -10000, 12000, -12000});
    // An empty clip list while clipped means nothing is visible, which differs from having no clip
    // at all.
    EXPECT_TRUE(dc.IsClipped());
    EXPECT_TRUE(dc.State().clip.empty());
    dc.RemoveClip();
    EXPECT_FALSE(dc.IsClipped());
}

TEST(RecordingDc, LogsPrimitivesWithTheirState) {
    RecordingDC dc;
    dc.SetMapMode(MapMode::HiMetric);
    dc.SelectPen(Pen{PenStyle::Solid, 20, Rgb(0, 0, 255)});
    dc.MoveTo(0, 0);
    dc.LineTo(1000, -500);
    const Point tri[] = {{0, 0}, {100, 0}, {50, 100}};
    dc.SelectBrush(Brush::SolidBrush(Rgb(255, 0, 0)));
    dc.SetPolyFillMode(FillMode::Winding);
    dc.Polygon(tri, 3);
    dc.SetTextAlign(26);
    dc.TextOut(10, 20, "SN30:30");
    dc.Ellipse(-10, 10, 10, -10);

    const auto& r = dc.Records();
    // MoveTo, the selections and the mode changes add no records; only the four drawing calls do.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].kind, RecordKind::Line);
    EXPECT_EQ(r[0].points, (std::vector<Point>{{0, 0}, {1000, -500}}));
    EXPECT_EQ(r[0].pen.color, Rgb(0, 0, 255));
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{1000, -500}));
    EXPECT_EQ(r[1].kind, RecordKind::Polygon);
    EXPECT_EQ(r[1].points.size(), 3u);
    EXPECT_EQ(r[1].brush.color, Rgb(255, 0, 0));
    EXPECT_EQ(r[1].fillMode, FillMode::Winding);
    EXPECT_EQ(r[2].kind, RecordKind::Text);
    EXPECT_EQ(r[2].text, "SN30:30");
    EXPECT_EQ(r[2].textAlign, 26);
    EXPECT_EQ(r[2].mapMode, MapMode::HiMetric);
    EXPECT_EQ(r[3].kind, RecordKind::Ellipse);
    EXPECT_EQ(r[3].rect, (Rect{-10, 10, 10, -10}));
    EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"SN30:30"}));
    EXPECT_EQ(dc.Count(RecordKind::Polygon), 1);
}

TEST(RecordingDc, TextExtentFollowsTheFontHeight) {
    RecordingDC dc;
    dc.SetMapMode(MapMode::HiMetric);
    Font f;
    f.height = -300;
    dc.SelectFont(f);
    // A negative font height counts by its magnitude. The four characters take 600 units, so each
    // is 150 wide, half the height.
    EXPECT_EQ(dc.GetTextExtent("Hypo"), (Size{600, 300}));
    EXPECT_EQ(dc.GetTextMetrics().height, 300);
}

TEST(RecordingDc, RasterKeepsFillsPixelsAndInversion) {
    RecordingDC dc(Size{20, 10});
    EXPECT_EQ(dc.GetPixel(3, 3), kWhite);
    dc.FillSolidRect(Rect{0, 0, 5, 5}, Rgb(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(4, 4), Rgb(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 5), kWhite); // right and bottom edges excluded
    dc.SetPixel(10, 2, Rgb(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(10, 2), Rgb(1, 2, 3));
    // x = 30 lies outside the 20 pixel wide raster, so nothing is set and the invalid colour is
    // returned.
    EXPECT_EQ(dc.SetPixel(30, 2, kBlack), kInvalidColor);
    dc.InvertRect(Rect{0, 0, 20, 10});
    EXPECT_EQ(dc.GetPixel(4, 4), Rgb(0, 255, 255));
    // Inverting twice restores each channel, since 255 - (255 - v) = v.
    dc.InvertRect(Rect{0, 0, 20, 10});
    EXPECT_EQ(dc.GetPixel(4, 4), Rgb(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(19, 9), kWhite);
}

TEST(RecordingDc, MemorySurfaceSharesTheLogAndHandsOutItsPixels) {
    RecordingDC dc;
    dc.SetMapMode(MapMode::HiMetric);
    std::unique_ptr<DC> memory = dc.CreateCompatibleDC(4, 3);
    ASSERT_TRUE(memory);
    memory->SetMapMode(MapMode::HiMetric);
    // 0.01 mm at 96 dpi: 2540 / 96 = 26.46 units per pixel.
    memory->FillSolidRect(Rect{0, 0, 53, -27}, Rgb(0, 0, 255));
    ImageBuffer image;
    ASSERT_TRUE(memory->GetImage(image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    const ImageBits bits = image.Bits();
    // The fill covers 53 / 26.46, about 2 pixels across, and 27 / 26.46, about 1 pixel down, so
    // only the first two pixels of the top row turn blue.
    EXPECT_EQ(bits.PixelColor(0, 0), Rgb(0, 0, 255));
    EXPECT_EQ(bits.PixelColor(1, 0), Rgb(0, 0, 255));
    EXPECT_EQ(bits.PixelColor(2, 0), kWhite);
    EXPECT_EQ(bits.PixelColor(0, 1), kWhite);

    EXPECT_EQ(dc.Count(RecordKind::MemorySurface), 1);
    // The second argument selects the surface: the fill counts for surface 1, the memory one, and
    // not for surface 0, dc itself.
    EXPECT_EQ(dc.Count(RecordKind::FillRect, 1), 1);
    EXPECT_EQ(dc.Count(RecordKind::FillRect, 0), 0);
    dc.DrawImage(bits, 100, -100);
    ASSERT_EQ(dc.Count(RecordKind::DrawImage), 1);
    EXPECT_EQ(dc.OfKind(RecordKind::DrawImage)[0]->imageWidth, 4);

    EXPECT_FALSE(dc.CreateCompatibleDC(0, 10));
    // This asks for 2^40 pixels, and the result is a null pointer, just as for a zero width.
    EXPECT_FALSE(dc.CreateCompatibleDC(1 << 20, 1 << 20));
    ImageBuffer none;
    EXPECT_FALSE(dc.GetImage(none)); // no raster on the surface itself
}

TEST(RecordingDc, MonochromeImagesTakeTextAndBackgroundColours) {
    RecordingDC dc(Size{8, 1});
    ImageBuffer mono;
    ASSERT_TRUE(mono.Allocate(8, 1, 1));
    // The highest bit is the leftmost pixel. Bits set to 1 take the background colour and bits set
    // to 0 the text colour.
    mono.pixels[0] = 0xf0; // left half 1
    dc.SetTextColor(Rgb(10, 20, 30));
    dc.SetBkColor(Rgb(200, 100, 50));
    dc.DrawImage(mono.Bits(), 0, 0);
    EXPECT_EQ(dc.GetPixel(0, 0), Rgb(200, 100, 50));
    EXPECT_EQ(dc.GetPixel(7, 0), Rgb(10, 20, 30));
}

TEST(ImageBits, PixelAccessInEveryDepth) {
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits need 9 bytes and take 12.
    EXPECT_EQ(DibStride(3, 24), 12);
    EXPECT_EQ(DibStride(5, 8), 8);
    EXPECT_EQ(DibStride(0, 8), 0);
    // Two rows of a 24-bit image, bottom row first.
    const std::uint8_t px[] = {0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    // Each row holds 2 * 3 = 6 bytes of pixels plus 2 of padding, which gives the stride of 8.
    ImageBits b{2, 2, 24, 8, true, px, nullptr, 0, 4};
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.PixelColor(0, 1), Rgb(255, 0, 0)); // bottom row
    EXPECT_EQ(b.PixelColor(0, 0), Rgb(0, 0, 255)); // top row
    EXPECT_EQ(b.PixelColor(2, 0), kInvalidColor);
    const std::uint8_t pal[] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 128, 0, 0};
    const std::uint8_t idx[] = {2, 1, 0, 0};
    ImageBits p{2, 1, 8, 4, false, idx, pal, 3, 4};
    // The index 2 picks the third palette entry; entries are 4 bytes apart, so it starts at byte
    // 8.
    EXPECT_EQ(p.PixelColor(0, 0), Rgb(0, 128, 0));
    EXPECT_EQ(p.PixelColor(1, 0), kWhite);
    ImageBits bad = b;
    // A stride of 5 cannot hold the 6 bytes that one row needs.
    bad.stride = 5;
    EXPECT_FALSE(bad.IsValid());
}
