/*
 * Checks how a value becomes a colour and how the palettes draw with it. A value is first turned
 * into a position on its range, then into HSV or fixed colour stops, and last into bytes or a
 * packed colour; the early tests check these stages against known colours. The drawing tests
 * record what a palette puts on a RecordingDC and compare rectangles and labels with worked
 * positions, and colours with ValueToColor of the same palette. Records add up, so a test calls
 * Clear before it counts a new drawing.
 */
#include "plot/palette.h"

#include "platform/clipboard.h"
#include "platform/dc_printers.h"
#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

std::array<int, 3> Bytes(const QZ_Pal1C& pal, double value, double brightness = 1.0) {
    unsigned char rgb[3];
    pal.ValueToBytes(value, rgb, brightness);
    return {rgb[0], rgb[1], rgb[2]};
}

// PaletteColor keeps red in the low byte, then green, then blue, so the result can be compared
// directly with the array from Bytes.
std::array<int, 3> Split(PaletteColor c) {
    return {static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff),
            static_cast<int>((c >> 16) & 0xff)};
}

// SetScale takes the index last, after the value range and two hue ends. With the default range 0
// to 1 a value is also its position on the scale.
QZ_Pal1C Scale(int index, double lo = 0.0, double hi = 1.0, double h1 = 20.0, double h2 = 240.0) {
    QZ_Pal1C pal;
    pal.SetScale(lo, hi, h1, h2, index);
    return pal;
}

TEST(Palette, NamesAsStored) {
    QZ_Pal1C pal;
    EXPECT_EQ(pal.ScaleCount(), 30);
    EXPECT_EQ(pal.GetScaleName(1), "1: Grey");
    EXPECT_EQ(pal.GetScaleName(15), "15: Jet(20 ranks))");
    EXPECT_EQ(pal.GetScaleName(16), "16: Gray(20 ranks)");
    const std::string all = pal.GetScaleNames();
    EXPECT_EQ(all.rfind("0: Jet\n1: Grey\n", 0), 0u);
    EXPECT_EQ(all.substr(all.size() - 23), "29: Reserved(20 ranks)\n");
}

TEST(Palette, DegenerateAndReversedRanges) {
    // Equal ends are moved one unit outwards on each side, giving 4 to 6; a range of zero width
    // could not be divided by to find a position.
    QZ_Pal1C pal = Scale(1, 5.0, 5.0);
    EXPECT_DOUBLE_EQ(pal.Minimum(), 4.0);
    EXPECT_DOUBLE_EQ(pal.Maximum(), 6.0);
    EXPECT_DOUBLE_EQ(pal.Position(5.0), 0.5);

    QZ_Pal1C rev = Scale(1, 1.0, 0.0);
    // Position counts from the first end given: with 1 as the start and 0 as the end, 7 lies
    // before the start and is held at 0.
    EXPECT_DOUBLE_EQ(rev.Position(0.0), 1.0);
    EXPECT_DOUBLE_EQ(rev.Position(1.0), 0.0);
    EXPECT_DOUBLE_EQ(rev.Position(7.0), 0.0); // limited to the range
}

TEST(Palette, RankedGreyHasTwentyOneLevels) {
    QZ_Pal1C pal = Scale(16);
    double h, s, v;
    // The value is cut to steps of 1/20: 0.97 * 20 = 19.4, cut to 19, gives 0.95. Only the maximum
    // itself reaches step 20, which makes 21 levels.
    pal.ValueToHsv(0.97, h, s, v);
    EXPECT_NEAR(v, 0.95, 1e-12);
    pal.ValueToHsv(1.0, h, s, v);
    EXPECT_DOUBLE_EQ(v, 1.0);
}

TEST(Palette, JetCornerColours) {
    QZ_Pal1C pal = Scale(0);
    const std::array<std::array<int, 3>, 5> expected = {
        {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Bytes(pal, 0.25 * i), expected[i]) << i;
        EXPECT_EQ(Split(pal.ValueToColor(0.25 * i)), expected[i]) << i;
    }
}

TEST(Palette, JetOnReversedRangeDoesNotWrap) {
    // A reversed range runs the same colours from the other end; no channel may wrap around.
    QZ_Pal1C pal = Scale(0, 1.0, 0.0);
    EXPECT_EQ(Bytes(pal, 1.0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(Bytes(pal, 0.0), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(Bytes(pal, 0.5), (std::array<int, 3>{0, 255, 0}));
}

TEST(Palette, TerrainStops) {
    QZ_Pal1C pal = Scale(10, 0.0, 100.0);
    EXPECT_EQ(Bytes(pal, 0.0), (std::array<int, 3>{0, 0, 168}));
    EXPECT_EQ(Bytes(pal, 50.0), (std::array<int, 3>{210, 180, 140}));
    EXPECT_EQ(Bytes(pal, 100.0), (std::array<int, 3>{255, 255, 255}));
    double rgb[3];
    // This form gives fractions of 1 instead of bytes, so the stop 210 is expected as 210 / 255.
    pal.ValueToRgbVec(50.0, rgb);
    EXPECT_DOUBLE_EQ(rgb[0], 210.0 / 255.0);
}

TEST(Palette, PurpleUsesEqualHueEnds) {
    double h, s, v;
    // Scale 2 uses its own hue 299 when the two hue ends differ, as the defaults 20 and 240 do,
    // and the common hue when they are equal. Saturation is the square of the position: 0.5 * 0.5
    // = 0.25.
    Scale(2).ValueToHsv(0.5, h, s, v);
    EXPECT_DOUBLE_EQ(h, 299.0);
    Scale(2, 0.0, 1.0, 200.0, 200.0).ValueToHsv(0.5, h, s, v);
    EXPECT_DOUBLE_EQ(h, 200.0);
    EXPECT_DOUBLE_EQ(s, 0.25);
}

TEST(Palette, HalfBrightnessHalvesEveryScale) {
    for (int scale : {0, 1, 3, 5, 6, 9, 10, 21}) {
        QZ_Pal1C pal = Scale(scale);
        for (double t : {0.1, 0.4, 0.9}) {
            // Both colours are whole bytes, so an odd channel cannot be halved exactly: 255 / 2 is
            // 127.5, and the tolerance of 1 allows 127 or 128.
            const auto full = Split(pal.ValueToColor(t, 1.0));
            const auto half = Split(pal.ValueToColor(t, 0.5));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(half[k], full[k] / 2.0, 1.0) << "scale " << scale << " t " << t;
        }
    }
}

TEST(Palette, HsvScalesAgreeWithColorsys) {
    struct Case {
        int scale;
        double t;
        int r, g, b;
    };
    // From tests/tools/palette_reference.py (Python colorsys, channels as int(255 * c)).
    const Case cases[] = {
        {3, 0.3, 221, 255, 0},   {3, 0.8, 0, 3, 255},   {4, 0.2, 255, 171, 54}, {4, 0.9, 25, 82, 255},
        {8, 0.1, 204, 255, 191}, {8, 0.6, 255, 204, 0}, {9, 0.1, 170, 255, 0},  {9, 0.6, 0, 204, 204},
    };
    for (const auto& c : cases) {
        const auto got = Bytes(Scale(c.scale), c.t);
        EXPECT_NEAR(got[0], c.r, 1) << c.scale << " " << c.t;
        EXPECT_NEAR(got[1], c.g, 1) << c.scale << " " << c.t;
        EXPECT_NEAR(got[2], c.b, 1) << c.scale << " " << c.t;
    }
}

TEST(Palette, MoreHsvScalesAgreeWithColorsys) {
    struct Case {
        int scale;
        double t;
        int r, g, b;
    };
    // From tests/tools/kit_reference.py (Python colorsys, channels as int(255 * c)).
    const Case cases[] = {
        {2, 0.3, 254, 232, 255}, {2, 0.9, 251, 48, 255}, {5, 0.2, 107, 181, 255},  {5, 0.7, 255, 255, 122},
        {5, 0.9, 255, 201, 147}, {7, 0.1, 25, 82, 255},  {7, 0.65, 255, 248, 109},
    };
    // For scale 2 at 0.3 the saturation is 0.3 * 0.3 = 0.09, so the lowest channel is 255 * (1 -
    // 0.09) = 232.05, listed as 232.
    for (const auto& c : cases) {
        const auto got = Bytes(Scale(c.scale), c.t);
        EXPECT_NEAR(got[0], c.r, 1) << c.scale << " " << c.t;
        EXPECT_NEAR(got[1], c.g, 1) << c.scale << " " << c.t;
        EXPECT_NEAR(got[2], c.b, 1) << c.scale << " " << c.t;
    }
}

TEST(HsvConverters, AgreeWithColorsys) {
    struct Case {
        double h, s, v;
        int r, g, b;
    };
    // From tests/tools/kit_reference.py.
    const Case cases[] = {
        {0, 1, 1, 255, 0, 0},      {45, 0.5, 0.8, 204, 178, 102}, {130, 0.25, 1, 191, 255, 201},
        {200, 1, 0.5, 0, 84, 127}, {275, 0.6, 0.9, 172, 91, 229}, {330, 0.9, 0.7, 178, 17, 98},
    };
    for (const Case& c : cases) {
        const std::array<int, 3> want = {c.r, c.g, c.b};
        unsigned char bytes[3];
        HsvToBytes(c.h, c.s, c.v, bytes);
        const double hsv[3] = {c.h, c.s, c.v};
        int ints[3] = {0, 0, 0};
        HsvVecToRgb(hsv, ints);
        const auto color = Split(HsvToColor(c.h, c.s, c.v));
        const auto colorF =
            Split(HsvToColorF(static_cast<float>(c.h), static_cast<float>(c.s), static_cast<float>(c.v)));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(bytes[k], want[k], 1) << c.h;
            EXPECT_NEAR(ints[k], want[k], 1) << c.h;
            EXPECT_NEAR(color[k], want[k], 1) << c.h;
            EXPECT_NEAR(colorF[k], want[k], 1) << c.h;
        }
        // The hue is recovered from bytes that were cut to whole numbers, hence the wide
        // tolerance: (0, 84, 127) gives 240 - 60 * 84 / 127 = 200.3 for an original 200.
        double back[3];
        RgbToHsvVec(c.r, c.g, c.b, back);
        EXPECT_NEAR(back[0], c.h, 1.5) << c.h;
    }
}

TEST(Palette, CosineScale) {
    QZ_Pal1C pal = Scale(6);
    EXPECT_EQ(Bytes(pal, 0.0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(Bytes(pal, 1.0), (std::array<int, 3>{255, 255, 0}));
    // Red and green rise together while blue falls, so the middle of the scale is a grey, with 127
    // + 128 = 255.
    EXPECT_EQ(Bytes(pal, 0.5), (std::array<int, 3>{127, 127, 128}));
}

TEST(HsvConverters, WrapRules) {
    unsigned char rgb[3];
    HsvToBytes(360.0, 1.0, 1.0, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);

    // The array starts with marker values because for 720 HsvVecToRgb is expected to leave its
    // output as it was. For 360, further down, the same function does write red.
    int out[3] = {7, 8, 9};
    const double hsv720[3] = {720.0, 1.0, 1.0};
    HsvVecToRgb(hsv720, out);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);

    const double hsv360[3] = {360.0, 1.0, 1.0};
    HsvVecToRgb(hsv360, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(HsvToColor(-30.0, 1.0, 1.0), 0u); // sector outside 0..5 is black
}

TEST(HsvConverters, HueOfSixSectorsOrMoreCountsAsZero) {
    // Not reduced by 360: 400 degrees is red like 0, not the orange of 40 degrees.
    for (double hue : {360.0, 400.0, 719.0, 1000.0}) {
        EXPECT_EQ(Split(HsvToColor(hue, 1.0, 1.0)), (std::array<int, 3>{255, 0, 0})) << hue;
        EXPECT_EQ(Split(HsvToColorF(static_cast<float>(hue), 1.0f, 1.0f)), (std::array<int, 3>{255, 0, 0}))
            << hue;
        double rgb[3];
        HsvToRgbVec(hue, 1.0, 0.5, rgb);
        EXPECT_EQ(rgb[0], 0.5) << hue;
        EXPECT_EQ(rgb[1], 0.0) << hue;
        EXPECT_EQ(rgb[2], 0.0) << hue;
        float rgbF[3];
        HsvToRgbVecF(static_cast<float>(hue), 1.0f, 1.0f, rgbF);
        EXPECT_EQ(rgbF[0], 1.0f) << hue;
        EXPECT_EQ(rgbF[1], 0.0f) << hue;
    }
    // The byte form reduces once instead: 400 is 40 degrees, 720 stays out of the sectors.
    unsigned char rgb[3];
    // 400 - 360 = 40 degrees lies two thirds into the first sector, so green is 255 * 40 / 60 =
    // 170. For 720 one subtraction leaves 360, which is already past the sixth sector.
    HsvToBytes(400.0, 1.0, 1.0, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 170);
    EXPECT_EQ(rgb[2], 0);
    HsvToBytes(720.0, 1.0, 1.0, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
}

TEST(HsvConverters, RoundTripAndBrightness) {
    // Black and grey have equal channels and so no hue of their own; they check that the
    // conversion copes with a zero spread.
    for (auto c :
         std::array<std::array<int, 3>, 4>{{{255, 0, 0}, {12, 200, 99}, {0, 0, 0}, {128, 128, 128}}}) {
        double hsv[3];
        RgbToHsvVec(c[0], c[1], c[2], hsv);
        double back[3];
        HsvToRgbVec(hsv[0], hsv[1], hsv[2], back);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[k] * 255.0, c[k], 1e-9);
    }
    unsigned char rgb[3] = {200, 100, 50};
    ScaleBrightness(rgb, 0.5);
    EXPECT_EQ(rgb[0], 100);
    EXPECT_EQ(rgb[1], 50);
    EXPECT_EQ(rgb[2], 25);
}

TEST(Pal3C, MappingsAndLimits) {
    QZ_Pal3C pal;
    // Three groups of five, one for each variable: low end, high end, a factor for the legend
    // labels, and the output at low and high. Variable 1 runs from hue 0 to 120, variable 2 drives
    // saturation from 0 to 1 and variable 3 brightness from 0.2 to 1.
    const double ranges[15] = {0, 10, 1, 0, 120, 0, 1, 1, 0, 1, 0, 1, 1, 0.2, 1};
    pal.SetRanges(ranges);
    unsigned char rgb[3];
    pal.ValueToBytes(11.0, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255);
    pal.ValueToBytes(-5.0, rgb); // below minimum 1: the colour of minimum 1 (hue 0, red)
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(pal.Color3(0.0, 1.0, 5.0), pal.Color3(0.0, 1.0, 1.0)); // third variable limited
    // The third variable at its low end gives brightness 0.2, and 255 * 0.2 = 51.
    EXPECT_EQ(Split(pal.Color3(0.0, 1.0, 0.0)), (std::array<int, 3>{51, 0, 0}));
    EXPECT_EQ(Split(pal.HueColor(5.0, 1.0, true)), (std::array<int, 3>{127, 127, 127}));
    EXPECT_EQ(Split(pal.ValueToColor(10.0, 1.0)), (std::array<int, 3>{0, 255, 0}));
}

// ---- drawing ----

struct BarSurface : ::testing::Test {
    platform::RecordingDC dc{platform::Size{1000, 800}};
    platform::RecordingClipboard clipboard;
    platform::ScopedClipboard scoped{clipboard};
    BarSurface() { dc.SetMapMode(platform::MapMode::HiMetric); }
    std::vector<const platform::DrawRecord*> Labels() const { return dc.OfKind(platform::RecordKind::Text); }
};

using ColorBars = BarSurface;

TEST_F(ColorBars, VerticalBarStepsAndLabelCount) {
    QZ_Pal1C pal = Scale(1, 0.0, 10.0);
    pal.SetLabel("Grey");
    // The length 2999 is divided into 50 steps in whole numbers: 59 units each, 2950 in all. The
    // bar therefore ends at -1000 - 2950 = -3950 and not at -3999.
    EXPECT_EQ(pal.DrawColorBar(dc, 1000, -1000, 2999, 500, 1.0), 1);
    // The steps are drawn on a memory surface, number 1, with its own origin, and then put on dc
    // as one image; that is why their rectangles start at x = 0.
    const auto fills = dc.OfKind(platform::RecordKind::FillRect, 1);
    ASSERT_EQ(fills.size(), 50u);
    EXPECT_EQ(fills[0]->rect, (platform::Rect{0, -2891, 500, -2950})); // 59 units a step, from the bottom
    EXPECT_EQ(fills[0]->color, pal.ValueToColor(0.0));
    const auto images = dc.OfKind(platform::RecordKind::StretchImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->rect, (platform::Rect{1000, -1000, 1500, -3950}));
    const std::vector<std::string> labels = {"0", "5", "10", "Grey"};
    EXPECT_EQ(dc.Texts(), labels);
    EXPECT_EQ(Labels()[0]->points[0], (platform::Point{1700, -3950 + 200}));
    EXPECT_EQ(Labels()[1]->points[0], (platform::Point{1700, -3950 + 1475 + 200}));
    EXPECT_EQ(Labels()[3]->points[0], (platform::Point{1000, -3950 - 200}));

    dc.Clear();
    // The label count grows with the length: 3 at 2999, 5 at 4000 and 11 at 6000, each time plus
    // the caption.
    pal.DrawColorBar(dc, 1000, -1000, 6000, 500, 1.0);
    EXPECT_EQ(dc.Texts().size(), 11u + 1u);
    dc.Clear();
    pal.DrawColorBar(dc, 1000, -1000, 4000, 500, 1.0);
    EXPECT_EQ(dc.Texts().size(), 5u + 1u);
    EXPECT_TRUE(clipboard.History().empty()); // only the horizontal bar goes to the clipboard
}

TEST_F(ColorBars, ReversedRangeKeepsTheSmallerEndLow) {
    QZ_Pal1C pal = Scale(0, 1.0, 0.0);
    pal.DrawColorBar(dc, 1000, -1000, 5000, 500, 1.0);
    const auto fills = dc.OfKind(platform::RecordKind::FillRect, 1);
    ASSERT_EQ(fills.size(), 50u);
    EXPECT_EQ(fills[0]->color, pal.ValueToColor(0.0)); // bottom step
    // A step takes the value at its lower edge, so the top one shows 49 / 50 = 0.98 and not 1.
    EXPECT_EQ(fills[49]->color, pal.ValueToColor(0.98));
    EXPECT_EQ(dc.Texts().front(), "0");
    // The bar's picture is on the surface: the bottom step in the colour of 0.
    EXPECT_EQ(dc.GetPixel(1250, -5950) & 0xffffff, pal.ValueToColor(0.0));
    EXPECT_EQ(dc.GetPixel(1250, -1050) & 0xffffff, pal.ValueToColor(0.98));
}

TEST_F(ColorBars, HorizontalBarGoesToTheClipboard) {
    QZ_Pal1C pal = Scale(0, 10.0, -5.0);
    pal.SetLabel("Velocity");
    EXPECT_EQ(pal.DrawColorBarH(dc, 1000, -5000, 800, 10050, 0.5), 1);
    const auto fills = dc.OfKind(platform::RecordKind::FillRect, 1);
    // The horizontal bar has 100 steps: 10050 / 100 is cut to 100 units, so the bar is 10000 wide
    // and runs from 1000 to 11000.
    ASSERT_EQ(fills.size(), 100u);
    EXPECT_EQ(fills[0]->rect, (platform::Rect{0, 0, 100, -800}));
    EXPECT_EQ(fills[0]->color, pal.ValueToColor(-5.0, 0.5));
    const auto images = dc.OfKind(platform::RecordKind::StretchImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->rect, (platform::Rect{1000, -4200, 11000, -5000}));

    ASSERT_EQ(clipboard.History().size(), 1u);
    const std::vector<std::uint8_t>& dib = clipboard.Current().dib;
    ASSERT_GE(dib.size(), 40u);
    const auto le32 = [&](int at) {
        return static_cast<std::int32_t>(dib[at] | dib[at + 1] << 8 | dib[at + 2] << 16 | dib[at + 3] << 24);
    };
    const platform::Size device = dc.LPtoDP(platform::Size{10000, 800});
    EXPECT_EQ(le32(0), 40);
    EXPECT_EQ(le32(4), device.cx);
    EXPECT_EQ(le32(8), device.cy);
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(dib.size(), 40u + static_cast<std::size_t>(platform::DibStride(device.cx, 24)) * device.cy);
    // Bottom row, first pixel: blue, green, red of the left end.
    const PaletteColor left = pal.ValueToColor(-5.0, 0.5);
    // The DIB stores blue first, so red, the low byte of the colour, is found at offset 2 of the
    // pixel.
    EXPECT_EQ(dib[40 + 2], left & 0xff);
    EXPECT_EQ(dib[40 + 0], (left >> 16) & 0xff);

    // The left label shows the numerically smaller end, where the bar puts it.
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->text, "-5");
    // End labels stand 150 above the bar's top edge at -4200. The caption goes 100 below the
    // bottom edge, at the middle (1000 + 11000) / 2 = 6000.
    EXPECT_EQ(labels[0]->points[0], (platform::Point{1000, -4050}));
    EXPECT_EQ(labels[1]->text, "10");
    EXPECT_EQ(labels[1]->points[0], (platform::Point{11000, -4050}));
    EXPECT_EQ(labels[2]->text, "Velocity");
    EXPECT_EQ(labels[2]->points[0], (platform::Point{6000, -5100}));
}

TEST_F(ColorBars, RefusingClipboardStillDrawsTheBar) {
    clipboard.SetRefusing(true);
    QZ_Pal1C pal = Scale(3);
    pal.DrawColorBarH(dc, 0, -3000, 500, 5000, 1.0);
    // A clipboard that refuses the data must not stop the bar itself from being drawn.
    EXPECT_EQ(dc.Count(platform::RecordKind::StretchImage), 1);
    EXPECT_TRUE(clipboard.History().empty());
    dc.Clear();
    pal.DrawColorBarOriented(dc, 0, -3000, 5000, 500, 1.0, 1);
    // 50 steps mark the vertical bar, as the horizontal one has 100. Its memory surface is number
    // 2, because Clear removes records but does not restart the numbering.
    EXPECT_EQ(dc.Count(platform::RecordKind::FillRect, 2), 50);
}

TEST(BandFill, LevelCrossingAndPolygons) {
    platform::Point p;
    EXPECT_FALSE(LevelCrossing({0, 0}, {10, 0}, 1.0, 2.0, 2.0, p));
    EXPECT_FALSE(LevelCrossing({0, 0}, {10, 0}, -1.0, -2.0, 0.0, p));
    ASSERT_TRUE(LevelCrossing({0, 0}, {10, 0}, 1.0, 3.0, 2.0, p));
    EXPECT_EQ(p, (platform::Point{5, 0}));

    const platform::Point pts[3] = {{0, 0}, {100, 0}, {0, 100}};
    const double values[3] = {0.0, 10.0, 20.0};
    const BandTriangle t = OrderBandTriangle(pts, values);
    // With values 0, 10 and 20 at the corners, level 5 cuts the first edge halfway at (50, 0) and
    // the longest value span at 5/20 of its edge, (0, 25); level 15 cuts at (50, 50) and (0, 75).
    // A null pointer leaves that side of the band open.
    const double lower = 5.0, upper = 15.0;
    using V = std::vector<platform::Point>;
    // (5, 6): L1 B U1 U2 L2
    EXPECT_EQ(BandPolygon(t, &lower, &upper), (V{{50, 0}, {100, 0}, {50, 50}, {0, 75}, {0, 25}}));
    // (0, 5): A U1 U2
    EXPECT_EQ(BandPolygon(t, nullptr, &lower), (V{{0, 0}, {50, 0}, {0, 25}}));
    // (6, 0): L1 C L2
    EXPECT_EQ(BandPolygon(t, &upper, nullptr), (V{{50, 50}, {0, 100}, {0, 75}}));
    // (0, 0): the whole triangle; a level above it leaves nothing.
    EXPECT_EQ(BandPolygon(t, nullptr, nullptr), (V{{0, 0}, {100, 0}, {0, 100}}));
    const double above = 30.0;
    EXPECT_TRUE(BandPolygon(t, &above, nullptr).empty());

    // Vertex order: the smallest first; of the first two the second wins a tie.
    const double tie[3] = {1.0, 1.0, 5.0};
    EXPECT_EQ(OrderBandTriangle(pts, tie).point[0], (platform::Point{100, 0}));
    const double third[3] = {2.0, 3.0, 1.0};
    EXPECT_EQ(OrderBandTriangle(pts, third).point[0], (platform::Point{0, 100}));
}

TEST(BandFill, TriangleBands) {
    platform::RecordingDC dc;
    dc.SetMapMode(platform::MapMode::HiMetric);
    QZ_Pal1C pal = Scale(1, 0.0, 40.0);
    const platform::Point pts[3] = {{0, 0}, {4000, 0}, {0, 4000}};
    const double ramp[3] = {0.0, 20.0, 40.0};
    pal.FillTriangleBands(dc, pts, ramp);
    const auto polygons = dc.OfKind(platform::RecordKind::Polygon);
    // 40 bands; the one above the maximum only touches the top corner and is left out.
    ASSERT_EQ(polygons.size(), 40u);
    // Each band is 40 / 40 = 1 unit wide and takes the colour of its middle, 0.5 for the first.
    EXPECT_EQ(polygons[0]->brush.color, pal.ValueToColor(0.5));
    EXPECT_EQ(polygons[39]->brush.color, pal.ValueToColor(39.5));

    dc.Clear();
    // The three values lie within the one band from 10 to 11, so a single polygon covers the
    // triangle.
    const double flat[3] = {10.2, 10.4, 10.6};
    pal.FillTriangleBands(dc, pts, flat);
    ASSERT_EQ(dc.Count(platform::RecordKind::Polygon), 1);
    EXPECT_EQ(dc.OfKind(platform::RecordKind::Polygon)[0]->brush.color, pal.ValueToColor(10.5));

    dc.Clear();
    // No corner lies above the minimum 0, so the triangle is one polygon in the colour of the
    // minimum, not of a band's middle.
    const double low[3] = {-5.0, -1.0, 0.0};
    pal.FillTriangleBands(dc, pts, low);
    ASSERT_EQ(dc.Count(platform::RecordKind::Polygon), 1);
    EXPECT_EQ(dc.OfKind(platform::RecordKind::Polygon)[0]->brush.color, pal.ValueToColor(0.0));
}

TEST(PaletteGrid, CellsAndRefinement) {
    platform::RecordingDC dc;
    dc.SetMapMode(platform::MapMode::HiMetric);
    QZ_Pal1C pal = Scale(1, 0.0, 4.0);
    float row0[2] = {1.0f, 0.0f};
    float row1[2] = {3.0f, 4.0f};
    float* grid[2] = {row0, row1};
    pal.DrawGrid(dc, 1000, 5000, 2000, 2000, grid, 2, 2, 1);
    const auto fills = dc.OfKind(platform::RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 3u); // the cell at 0 is left out
    // Cells are 2000 / 2 = 1000 units and get one unit more to the right and at the bottom, so
    // neighbours overlap slightly. Row 0 is the lower one: from 5000 - 1000 = 4000 down to 2999.
    EXPECT_EQ(fills[0]->rect, (platform::Rect{1000, 4000, 2001, 2999}));
    EXPECT_EQ(fills[0]->color, pal.ValueToColor(1.0));
    EXPECT_EQ(fills[2]->rect, (platform::Rect{2000, 5000, 3001, 3999}));

    dc.Clear();
    // A refinement of 2 splits each cell into 2 x 2 parts, 4 * 4 = 16 in all; none is left out,
    // unlike the cell at 0 above.
    pal.DrawGrid(dc, 1000, 5000, 2000, 2000, grid, 2, 2, 2);
    EXPECT_EQ(dc.Count(platform::RecordKind::FillRect), 16);
    EXPECT_EQ(dc.GetBkColor(), platform::kWhite);
    pal.DrawGrid(dc, 0, 0, 10, 10, nullptr, 2, 2, 1);
    EXPECT_EQ(dc.Count(platform::RecordKind::FillRect), 16);
}

TEST(Pal3CDrawing, LegendAndShadedGrid) {
    platform::RecordingDC dc;
    dc.SetMapMode(platform::MapMode::HiMetric);
    QZ_Pal3C pal;
    // The second group ends at 1 but has the label factor 100, so its legend labels below read 0
    // and 100; the first has factor 1 and reads 0 and 10.
    const double ranges[15] = {0, 10, 1, 0, 120, 0, 1, 100, 0, 1, 0, 1, 1, 0, 1};
    pal.SetRanges(ranges);
    pal.SetChannelName(0, "Depth");
    pal.SetChannelName(1, "Quality");
    EXPECT_EQ(pal.DrawLegend(dc, 0, 0, 1000, 2000, 1), 1);
    EXPECT_EQ(dc.Count(platform::RecordKind::FillRect), 20); // 20 rows, one column of at most 500
    // A height of 1000 in 20 rows gives 50 each, drawn from the bottom up; the column stays 500
    // wide though 2000 is offered.
    EXPECT_EQ(dc.OfKind(platform::RecordKind::FillRect)[0]->rect, (platform::Rect{0, -950, 500, -1000}));
    const std::vector<std::string> texts = {"0", "10", "Depth"};
    EXPECT_EQ(dc.Texts(), texts);

    dc.Clear();
    pal.DrawLegend(dc, 0, 0, 1000, 500, 2);
    EXPECT_EQ(dc.Count(platform::RecordKind::FillRect), 20 * 10);
    EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"0", "10", "Depth", "0", "100", "Quality"}));

    dc.Clear();
    pal.DrawLegend(dc, 0, 0, 1000, 500, 3);
    EXPECT_EQ(dc.Count(platform::RecordKind::FillRect), 20 * 10 + 10); // with the grey strip

    // The outer ring is zero and only the inner 2 x 2 nodes are drawn. Row 0 is the bottom one:
    // the grid reaches from 0 down to -400, so row 1, column 1 fills x 100 to 200 and y -300 to
    // -200.
    float rows[4][4] = {{0, 0, 0, 0}, {0, 5, 20, 0}, {0, 5, 5, 0}, {0, 0, 0, 0}};
    float* grid[4] = {rows[0], rows[1], rows[2], rows[3]};
    dc.Clear();
    EXPECT_EQ(pal.DrawShadedGrid(dc, grid, 1.0, 4, 4, 100, 100, 0, 0, nullptr, 1), 1);
    const auto fills = dc.OfKind(platform::RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0]->rect, (platform::Rect{100, -200, 200, -300}));
    EXPECT_EQ(fills[0]->color, pal.HueColor(5.0, 1.0, false));
    EXPECT_EQ(fills[1]->color, platform::kWhite); // 20 lies outside variable 1
    dc.Clear();
    pal.DrawShadedGrid(dc, grid, 1.0, 4, 4, 100, 100, 0, 0, nullptr, 0);
    EXPECT_EQ(dc.Count(platform::RecordKind::FillRect), 4);
}

} // namespace
