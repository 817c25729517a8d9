// The geological legend palette: legend and pattern files (good and damaged), built palettes, colour
// mapping, the legend bar on the recording surface, pattern images and colour identification.
// Reference colours and hues come from tests/tools/geo_pal_reference.py (Python's colorsys).

#include "maps/geo_pal.h"

#include "platform/recording_dc.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using kelmu_test::TempFolder;
using kelmu_test::WriteText;
using platform::RecordingDC;
using platform::RecordKind;

namespace {

// A legend of the given title line and entry lines, with the usual column line.
std::string Legend(const std::string& title, const std::string& entries) {
    return title + "\nNo\tR\tG\tB\tSymbole\tNote\n" + entries;
}

// Pattern file text of n patterns of s x s cells; pattern c has its cell (c mod s) of row 0 set,
// and pattern 17 also its whole left column.
std::string PatternFile(int n, int s) {
    std::string text = "Pattern file\n" + std::to_string(n) + " " + std::to_string(s) + "\n";
    for (int c = 0; c < n; ++c) {
        text += std::to_string(c) + "\n ";
        for (int k = 0; k < s; ++k)
            text += "0123456789ABCDEF"[k % 16];
        text += "\n";
        for (int j = 0; j < s; ++j) {
            text += static_cast<char>('0' + j);
            for (int k = 0; k < s; ++k)
                text += (j == 0 && k == c % s) || (c == 17 && k == 0) ? '1' : '-';
            text += "\n";
        }
    }
    return text;
}

// Pixel (x, y from the bottom) of an 8-bit DIB.
int Pixel(const PackedDib* dib, int x, int y) {
    return DibPixel8(dib, x, y);
}

// The pixel of cell (row j from the top, column k) of pattern c in a pattern image of s-pixel cells.
int CellPixel(const PackedDib* dib, int c, int s, int j, int k) {
    return Pixel(dib, (c % 16) * s + k, (15 - c / 16) * s + s - 1 - j);
}

} // namespace

TEST(GeoPalLegend, ReadsColoursNumbersSymbolsAndNotes) {
    TempFolder folder;
    const std::string path = WriteText(
        folder / "geo.leg", Legend("Geology RGB:100", "3 100 50 0\tK1\tCretaceous sandstone\n"
                                                      "12 10 20 30 K2\n"
                                                      "1279 100 100 100\tQ  holocene\tgravel and sand\n"));
    QZ_GeoPal pal(path);
    ASSERT_EQ(pal.GetCount(), 3);
    EXPECT_EQ(pal.GetLabel(), "Symbole");
    EXPECT_TRUE(pal.IsLegendShown());
    EXPECT_EQ(pal.GetValues(), nullptr);
    // 50 x 2.55 + 0.1 = 127.6: the integer part.
    EXPECT_EQ(pal.GetRed(0, 0), 255);
    EXPECT_EQ(pal.GetGreen(0, 0), 127);
    EXPECT_EQ(pal.GetBlue(0, 0), 0);
    EXPECT_EQ(pal.GetColor(0, 0), PaletteRgb(255, 127, 0));
    EXPECT_STREQ(pal.GetNote(0, 0), "Cretaceous sandstone");
    // A five-field line: the symbol is its note too, found by its legend number.
    EXPECT_STREQ(pal.GetSymbol(12, 1), "K2");
    EXPECT_STREQ(pal.GetNote(12, 1), "K2");
    EXPECT_EQ(pal.GetRed(12, 1), 25); // 10 x 2.55 + 0.1
    EXPECT_STREQ(pal.GetSymbol(1279, 1), "Q  holocene");
    EXPECT_EQ(pal.GetEntryFlag(2, 0), 1);
    // Out of range: by index, by number without an entry, by number outside the map.
    EXPECT_EQ(pal.GetSymbol(3, 0), nullptr);
    EXPECT_EQ(pal.GetSymbol(4, 1), nullptr);
    EXPECT_EQ(pal.GetSymbol(1280, 1), nullptr);
    EXPECT_EQ(pal.GetColor(-1, 0), 0u);
    EXPECT_EQ(pal.GetEntryFlag(99, 0), 0);
    // The palettes are made from the entries.
    ASSERT_NE(pal.GetLogicalPalette(), nullptr);
    ASSERT_EQ(pal.GetLogicalPalette()->entries.size(), 3u);
    EXPECT_EQ(pal.GetLogicalPalette()->entries[0], (PaletteEntry{255, 127, 0, 1}));
    ASSERT_NE(pal.GetPaletteObject(), nullptr);
}

TEST(GeoPalLegend, RankedRangesAndTheEndOfTheEntries) {
    struct Case {
        const char* entries;
        int count;
        double minimum, maximum;
    };
    const Case cases[] = {
        {"0 1 1 1 0\n1 2 2 2 100\n2 3 3 3 200\n", 3, 0, 200},
        // Symbols that are no numbers read as 0: the range becomes 0 .. count.
        {"0 1 1 1 K1\n1 2 2 2 K2\n", 2, 0, 2},
        // '[' ends the entries, and so does a line of four fields.
        {"0 1 1 1 5\n1 2 2 2 7\n[END]\n2 3 3 3 9\n", 2, 5, 7},
        {"0 1 1 1 5\n1 2 2 2\n2 3 3 3 9\n", 1, 0, 1},
        {"", 0, 0, 0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        QZ_GeoPal pal(WriteText(folder / "rank.leg", Legend("Ranks RANK:ON", c.entries)));
        EXPECT_EQ(pal.GetCount(), c.count);
        EXPECT_DOUBLE_EQ(pal.Minimum(), c.minimum);
        EXPECT_DOUBLE_EQ(pal.Maximum(), c.maximum);
        ASSERT_NE(pal.GetValues(), nullptr);
        EXPECT_EQ(pal.GetValues()[c.count], QZ_GeoPal::kValueEnd);
    }
}

TEST(GeoPalLegend, DamagedLegendLinesStayInsideTheTables) {
    TempFolder folder;
    const std::string longSymbol(40, 'S');
    const std::string longNote(300, 'n');
    const std::string path = WriteText(
        folder / "damaged.leg", Legend("Damaged", "-1 1 1 1 below\n"
                                                  "1280 2 2 2 above\n"
                                                  "7 -40 300 3\t" +
                                                      longSymbol + "\t" + longNote + "\n8 4 4 4 last\n"));
    QZ_GeoPal pal(path);
    ASSERT_EQ(pal.GetCount(), 2);
    EXPECT_EQ(pal.EntryOfNumber(7), 0);
    EXPECT_EQ(std::strlen(pal.GetSymbol(0, 0)), 15u);
    EXPECT_EQ(std::strlen(pal.GetNote(0, 0)), 127u);
    EXPECT_EQ(pal.GetColor(0, 0), PaletteRgb(0, 255, 3));
    EXPECT_STREQ(pal.GetSymbol(8, 1), "last");

    // More than 256 entry lines: the first 256 are read.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += std::to_string(i) + " 1 2 3 E" + std::to_string(i) + "\n";
    QZ_GeoPal full(WriteText(folder / "many.leg", Legend("Many", many)));
    EXPECT_EQ(full.GetCount(), 256);
    EXPECT_STREQ(full.GetSymbol(255, 1), "E255");
    EXPECT_EQ(full.GetSymbol(256, 1), nullptr);
}

TEST(GeoPalLegend, AMissingLegendLeavesNoEntries) {
    TempFolder folder;
    QZ_GeoPal pal(folder / "none.leg");
    EXPECT_EQ(pal.GetCount(), 0);
    EXPECT_EQ(pal.GetLogicalPalette(), nullptr);
    EXPECT_EQ(pal.ReadLegend(), 0);
}

TEST(GeoPalLegend, WrittenLegendsReadBack) {
    TempFolder folder;
    QZ_GeoPal ranked(WriteText(
        folder / "in.leg", Legend("Depth RANK:ON", "4 10 20 30 -2.5\n9 40 50 60 0\n11 70 80 90 12.25\n")));
    ASSERT_EQ(ranked.WriteLegend(folder / "out.leg"), 1);
    EXPECT_EQ(kelmu_test::ReadText(folder / "out.leg"), "Symbole RANK:ON\nNo\tR\tG\tB\tValue\n"
                                                        "0004\t010\t020\t030\t-2.50\n"
                                                        "0009\t040\t050\t060\t0.00\n"
                                                        "0011\t070\t080\t090\t12.25\n");
    QZ_GeoPal back(folder / "out.leg");
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetLabel(), "Value");
    ASSERT_NE(back.GetValues(), nullptr);
    const double values[] = {-2.5, 0.0, 12.25};
    const int numbers[] = {4, 9, 11};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(back.GetValues()[i], values[i]);
        EXPECT_EQ(back.Entry(i).number, numbers[i]);
        EXPECT_EQ(back.GetColor(i, 0), ranked.GetColor(i, 0));
    }

    QZ_GeoPal plain(WriteText(folder / "plain.leg", Legend("Units", "2 1 2 3\tJ2\tsandstone and shale\n")));
    ASSERT_EQ(plain.WriteLegend(folder / "plain2.leg"), 1);
    QZ_GeoPal plainBack(folder / "plain2.leg");
    EXPECT_EQ(plainBack.GetLabel(), "Symbole");
    EXPECT_STREQ(plainBack.GetNote(2, 1), "sandstone and shale");
    EXPECT_EQ(plainBack.GetValues(), nullptr);

    // A folder that does not exist cannot take the file.
    EXPECT_EQ(plain.WriteLegend(folder / "no/such.leg"), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(GeoPalBuild, RampSymbolsAndHues) {
    QZ_GeoPal fine(0.0, 1.0, 11, 0, 240, 1, 1, 1, 1, 0);
    ASSERT_EQ(fine.GetCount(), 11);
    EXPECT_STREQ(fine.GetSymbol(0, 0), "0.00");
    EXPECT_STREQ(fine.GetSymbol(1, 0), "0.10");
    EXPECT_STREQ(fine.GetSymbol(10, 0), "1.00");
    EXPECT_STREQ(fine.GetNote(10, 1), "1.00");
    QZ_GeoPal coarse(0.0, 1000.0, 11, 0, 240, 1, 1, 1, 1, 0);
    EXPECT_STREQ(coarse.GetSymbol(0, 0), "0");
    EXPECT_STREQ(coarse.GetSymbol(3, 0), "300");
    EXPECT_STREQ(coarse.GetSymbol(10, 0), "1000");
    EXPECT_DOUBLE_EQ(coarse.GetValues()[10], 1000.0);
    EXPECT_DOUBLE_EQ(coarse.Maximum(), 1000.0);

    // colorsys: the end hue 240 is never produced.
    struct Ref {
        int i, red, green, blue;
        double hue;
    };
    const Ref refs[] = {
        {0, 255, 0, 0, 0.0}, {1, 255, 255, 0, 60.0}, {2, 0, 255, 0, 120.0}, {3, 0, 255, 255, 180.0}};
    QZ_GeoPal ramp(0.0, 240.0, 4, 0, 240, 1, 1, 1, 1, 0);
    ASSERT_EQ(ramp.GetCount(), 4);
    for (const Ref& r : refs) {
        SCOPED_TRACE(r.i);
        EXPECT_EQ(ramp.GetColor(r.i, 0), PaletteRgb(r.red, r.green, r.blue));
        EXPECT_NEAR(ramp.Entry(r.i).hue, r.hue, 1e-9);
        EXPECT_EQ(ramp.GetEntryFlag(r.i, 1), 1);
    }
    EXPECT_TRUE(ramp.IsLegendShown());
}

TEST(GeoPalBuild, SegmentsAndTheirLimit) {
    QZ_GeoPal pal;
    // Two segments: 0 .. 100 in 4 steps (hues 0 .. 90), 100 .. 101 in one step, to hue 200.
    const double values[] = {0, 100, 101};
    const int counts[] = {4, 1};
    const int hues[] = {0, 90, 200};
    const double sats[] = {1, 1, 1};
    const double vals[] = {1, 1, 1};
    ASSERT_EQ(pal.BuildFromSegments(values, counts, hues, sats, vals, 0, 2), 1);
    ASSERT_EQ(pal.GetCount(), 5);
    EXPECT_STREQ(pal.GetSymbol(1, 0), "25");
    // Hues 0, 22, 45, 67 in whole degrees (integer steps of 90 / 4).
    EXPECT_EQ(pal.GetColor(1, 0), HsvToColor(22, 1, 1));
    // The segment of one step is one entry: its start, coloured by the start hue.
    EXPECT_STREQ(pal.GetSymbol(4, 0), "100.00");
    EXPECT_DOUBLE_EQ(pal.GetValues()[4], 100.0);
    EXPECT_EQ(pal.GetColor(4, 0), HsvToColor(90, 1, 1));
    EXPECT_EQ(pal.GetValues()[5], QZ_GeoPal::kValueEnd);

    // Three segments of 100 steps would make 300 entries: the palette holds 256.
    const double wide[] = {0, 100, 200, 300};
    const int steps[] = {100, 100, 100};
    const int wideHues[] = {0, 100, 200, 300};
    const double ones[] = {1, 1, 1, 1};
    ASSERT_EQ(pal.BuildFromSegments(wide, steps, wideHues, ones, ones, 0, 3), 1);
    EXPECT_EQ(pal.GetCount(), 256);
    EXPECT_DOUBLE_EQ(pal.GetValues()[255], 255.0);
    EXPECT_EQ(pal.GetValues()[256], QZ_GeoPal::kValueEnd);
    EXPECT_STREQ(pal.GetSymbol(255, 1), "255.00");
}

// ---------------------------------------------------------------------------------------------

TEST(GeoPalPattern, APatternFileOfTwentyEightPixelPatterns) {
    TempFolder folder;
    ASSERT_EQ(QZ_GeoPal::DisplayFactor(8), 1);
    ASSERT_EQ(QZ_GeoPal::DisplayFactor(32), 2);
    ASSERT_EQ(QZ_GeoPal::DisplayFactor(64), 4);
    WriteText(folder / "rocks.ptn", PatternFile(20, 8));
    std::string entries;
    for (int i = 0; i < 20; ++i)
        entries += std::to_string(i) + " " + std::to_string(10 * i) + " 100 50 R" + std::to_string(i) + "\n";
    // The legend names the file in upper case, as it was written where names ignore case.
    const std::string legend =
        WriteText(folder / "rocks.leg", "Rocks\nPATERN= rocks.PTN \nNo\tR\tG\tB\tSymbole\n" + entries);
    QZ_GeoPal pal(legend);
    ASSERT_EQ(pal.GetCount(), 20);
    ASSERT_TRUE(pal.HasPattern());
    EXPECT_EQ(pal.GetMode(), 2);
    EXPECT_EQ(pal.GetCellWidth(), 8);
    const PackedDib* image = pal.GetPatternImage();
    EXPECT_EQ(DibWidth(image), 128);
    EXPECT_EQ(DibHeight(image), 128);
    // Pattern 17: cell column 1, cell row 1 from the top; its left column and cell (0, 1) set.
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(CellPixel(image, 17, 8, j, 0), 1) << j;
    EXPECT_EQ(CellPixel(image, 17, 8, 0, 1), 1);
    EXPECT_EQ(CellPixel(image, 17, 8, 1, 1), 0);
    EXPECT_EQ(Pixel(image, 8, 8 * 14 + 7), 1); // the top-left pixel of cell (1, 1) in DIB rows
    EXPECT_EQ(CellPixel(image, 3, 8, 0, 3), 1);
    EXPECT_EQ(CellPixel(image, 3, 8, 0, 2), 0);

    // Colour table: white, black, then the entries, the last ones included.
    LogicalPalette table;
    ASSERT_NE(DibCreatePalette(image, table), 0);
    EXPECT_EQ(table.entries[0], (PaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(table.entries[1], (PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(table.entries[2], (PaletteEntry{0, 100, 50, 0}));
    EXPECT_EQ(table.entries[21], (PaletteEntry{190, 100, 50, 0}));

    // Toggling a cell twice restores it.
    pal.TogglePatternCell(17, 9); // row 1, column 1
    EXPECT_EQ(CellPixel(image, 17, 8, 1, 1), 1);
    pal.TogglePatternCell(17, 9);
    EXPECT_EQ(CellPixel(image, 17, 8, 1, 1), 0);
    pal.TogglePatternCell(17, 64); // outside the cell: nothing
    pal.TogglePatternCell(256, 0);

    // One pattern as an image: set pixels black, clear ones in the entry's colour slot.
    DibHandle one;
    ASSERT_EQ(pal.GetPatternDib(one, 17, 1, 1), 1);
    EXPECT_EQ(DibWidth(one.get()), 8);
    EXPECT_EQ(DibHeight(one.get()), 8);
    EXPECT_EQ(Pixel(one.get(), 0, 0), 1);
    EXPECT_EQ(Pixel(one.get(), 1, 7), 1);
    EXPECT_EQ(Pixel(one.get(), 1, 6), 19);
    pal.SetEntryFlag(17, 0, 0);
    ASSERT_EQ(pal.GetPatternDib(one, 17, 0, 0), 1);
    EXPECT_EQ(Pixel(one.get(), 1, 6), 0);
    EXPECT_EQ(pal.GetPatternDib(one, 20, 0, 1), 0);
    EXPECT_EQ(one, nullptr);

    DibHandle swatch;
    ASSERT_EQ(pal.MakeSwatchDib(swatch), 1);
    for (int i : {0, 1, 17, 255})
        EXPECT_EQ(Pixel(swatch.get(), i % 16, i / 16), i);

    // Written and read again, the patterns stay; the legend's pattern file goes beside it.
    ASSERT_EQ(pal.WriteLegend(folder / "copy.leg"), 1);
    QZ_GeoPal again;
    ASSERT_EQ(again.ReadPattern(folder / "copy.ptn"), 1);
    EXPECT_EQ(again.GetPatternImage()->bytes.size(), image->bytes.size());
    for (int c : {0, 3, 17, 19})
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k)
                ASSERT_EQ(CellPixel(again.GetPatternImage(), c, 8, j, k), CellPixel(image, c, 8, j, k));
}

TEST(GeoPalPattern, DamagedPatternFilesAreRefused) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"more than 256 patterns", PatternFile(257, 2)},
        {"cells above 62 pixels", "Pattern file\n1 63\n"},
        {"cells of no pixels", "Pattern file\n1 0\n"},
        {"a negative count", "Pattern file\n-3 8\n"},
        {"no sizes", "Pattern file\n"},
    };
    TempFolder folder;
    QZ_GeoPal pal;
    ASSERT_EQ(pal.ReadPattern(WriteText(folder / "good.ptn", PatternFile(4, 4))), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pal.ReadPattern(WriteText(folder / "bad.ptn", c.text)), 0);
        // The patterns read before stay.
        EXPECT_EQ(pal.GetCellWidth(), 4);
        EXPECT_EQ(DibWidth(pal.GetPatternImage()), 64);
    }
    EXPECT_EQ(pal.ReadPattern(folder / "missing.ptn"), 0);
    // A truncated file keeps the rows it has; short row lines leave their cells clear.
    QZ_GeoPal cut;
    ASSERT_EQ(cut.ReadPattern(WriteText(folder / "cut.ptn", "Pattern file\n2 4\n0\n 0123\n0\n11111\n")), 1);
    EXPECT_EQ(CellPixel(cut.GetPatternImage(), 0, 4, 0, 0), 0);
    EXPECT_EQ(CellPixel(cut.GetPatternImage(), 0, 4, 1, 0), 1);
    EXPECT_EQ(CellPixel(cut.GetPatternImage(), 0, 4, 1, 3), 1);
    EXPECT_EQ(CellPixel(cut.GetPatternImage(), 1, 4, 0, 0), 0);
    // Without patterns nothing is written.
    QZ_GeoPal none;
    EXPECT_EQ(none.WritePattern(folder / "none.ptn"), 0);
    DibHandle swatch;
    EXPECT_EQ(none.MakeSwatchDib(swatch), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(GeoPalMapping, ValuesOnARankedLegend) {
    TempFolder folder;
    // Hues 0, 90, 180, 270 from these colours (colorsys).
    QZ_GeoPal pal(WriteText(folder / "r.leg", Legend("Hues RANK:ON", "0 200 0 0 0\n1 100 200 0 10\n"
                                                                     "2 0 200 200 20\n3 100 0 200 30\n")));
    struct Ref {
        double value, hue;
        int red, green, blue;
    };
    const Ref refs[] = {{15, 135.0, 0, 200, 50},
                        {5, 0.0, 200, 0, 0},
                        {25, 225.0, 0, 50, 200},
                        {-1, 0.0, 200, 0, 0},
                        {99, 270.0, 100, 0, 200}};
    for (const Ref& r : refs) {
        SCOPED_TRACE(r.value);
        double hsv[3];
        pal.ValueToHsvVec(r.value, hsv);
        EXPECT_NEAR(hsv[0], r.hue, 1e-9);
        unsigned char rgb[3];
        pal.ValueToBytes(r.value, rgb, 0.2);
        EXPECT_EQ(rgb[0], r.red);
        EXPECT_EQ(rgb[1], r.green);
        EXPECT_EQ(rgb[2], r.blue);
        // Through the base's colour word as well.
        EXPECT_EQ(static_cast<const QZ_Pal1C&>(pal).ValueToColor(r.value, 1.0),
                  PaletteRgb(r.red, r.green, r.blue));
    }
    unsigned char dim[3];
    pal.ValueToBytesSV(5, 1.0, 0.5, dim);
    EXPECT_EQ(dim[0], 100);
    EXPECT_EQ(dim[1], 0);

    // Equal neighbouring values give the lower entry, not a division by zero.
    QZ_GeoPal flat(WriteText(folder / "f.leg", Legend("F RANK:ON", "0 200 0 0 0\n1 0 200 0 10\n"
                                                                   "2 0 0 200 10\n3 0 0 200 20\n")));
    double hsv[3];
    flat.ValueToHsvVec(10, hsv);
    EXPECT_TRUE(std::isfinite(hsv[0]));
}

TEST(GeoPalMapping, APlainLegendColoursByTheValuesIntegerPart) {
    TempFolder folder;
    QZ_GeoPal pal(WriteText(folder / "p.leg", Legend("Units", "10 255 0 0 A\n20 0 255 0 B\n30 0 0 255 C\n")));
    ASSERT_EQ(pal.GetValues(), nullptr);
    unsigned char rgb[3];
    pal.ValueToBytes(2.7, rgb);
    EXPECT_EQ(PaletteRgb(rgb[0], rgb[1], rgb[2]), PaletteRgb(0, 0, 255));
    pal.ValueToBytes(0.0, rgb);
    EXPECT_EQ(PaletteRgb(rgb[0], rgb[1], rgb[2]), PaletteRgb(255, 0, 0));
    for (double outside : {-1.5, 3.0, 1e300, std::nan("")}) {
        pal.ValueToBytes(outside, rgb);
        EXPECT_EQ(PaletteRgb(rgb[0], rgb[1], rgb[2]), 0u) << outside;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(GeoPalDraw, VerticalLegendLabelsAndTitle) {
    QZ_GeoPal pal(0.0, 9.0, 10, 0, 300, 1, 1, 1, 1, 0);
    RecordingDC dc;
    ASSERT_EQ(pal.DrawLegend(dc, 1000, 0, 1000, 300, 1), 1);
    const auto fills = dc.OfKind(RecordKind::FillRect);
    ASSERT_EQ(fills.size(), 10u);
    EXPECT_EQ(fills[0]->rect, (platform::Rect{1000, 0, 1300, 102}));
    EXPECT_EQ(fills[9]->rect, (platform::Rect{1000, 900, 1300, 1002}));
    EXPECT_EQ(fills[3]->brush.color, pal.GetColor(3, 0));
    const auto texts = dc.OfKind(RecordKind::Text);
    // Entry 0 lies only 100 above the starting mark: entry 5 is the one labelled, then the title.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "5");
    EXPECT_EQ(texts[0]->points[0], (platform::Point{1500, 500}));
    EXPECT_EQ(texts[0]->textAlign, platform::TextAlign::Left | platform::TextAlign::Baseline);
    EXPECT_EQ(texts[0]->backgroundMode, platform::BackgroundMode::Transparent);
    EXPECT_EQ(texts[1]->points[0], (platform::Point{1000, 440}));
}

TEST(GeoPalDraw, HorizontalLegendTicksAndSymbols) {
    QZ_GeoPal pal(0.0, 19.0, 20, 0, 300, 1, 1, 1, 1, 0);
    RecordingDC dc;
    ASSERT_EQ(pal.DrawColorBarOriented(dc, 0, 0, 300, 2000, 1.0, 0), 1);
    EXPECT_EQ(dc.Count(RecordKind::FillRect), 20);
    const auto ticks = dc.OfKind(RecordKind::Line);
    ASSERT_EQ(ticks.size(), 4u);
    const int xs[] = {0, 500, 1000, 1500};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ticks[i]->points[0], (platform::Point{xs[i], 300}));
        EXPECT_EQ(ticks[i]->points[1], (platform::Point{xs[i], 100}));
        EXPECT_EQ(ticks[i]->pen.width, 0);
    }
    const auto texts = dc.OfKind(RecordKind::Text);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[1]->text, "5");
    EXPECT_EQ(texts[1]->points[0], (platform::Point{500, -100}));
    EXPECT_EQ(texts[1]->textAlign, platform::TextAlign::Center);
    EXPECT_EQ(texts[4]->points[0], (platform::Point{0, -60}));
}

TEST(GeoPalDraw, NoLegendIsNotDrawn) {
    TempFolder folder;
    QZ_GeoPal pal(WriteText(folder / "n.leg", Legend("Hidden NOLEGEND", "0 1 2 3 A\n")));
    RecordingDC dc;
    EXPECT_EQ(pal.DrawLegend(dc, 0, 0, 1000, 100, 1), 0);
    QZ_GeoPal empty;
    EXPECT_EQ(empty.DrawLegend(dc, 0, 0, 1000, 100, 0), 0);
    EXPECT_TRUE(dc.Records().empty());
}

TEST(GeoPalIdentify, NamesTheEntryOfAColour) {
    TempFolder folder;
    // Entry 3 has legend number 7, a number above the entry count.
    QZ_GeoPal pal(
        WriteText(folder / "i.leg", Legend("Units", "0 10 10 10\tQ\tgravel\n1 20 20 20\tN\tmudstone\n"
                                                    "2 30 30 30\tP\tlimestone\n"
                                                    "7 40 50 60\tJ2\tsandstone\n")));
    ASSERT_EQ(pal.EntryOfNumber(7), 3);
    EXPECT_EQ(pal.IdentifyColor(PaletteRgb(40, 50, 60)), "PAL#:007(J2) sandstone");
    EXPECT_EQ(pal.IdentifyColor(PaletteRgb(10, 10, 10)), "PAL#:000(Q) gravel");
    EXPECT_EQ(
        pal.IdentifyColor(PaletteRgb(41, 50, 60)),
        "Can not abstract geological information.\r\n Be sure the display mode is TRUE color(24/32bit)");
}

TEST(GeoPalFiles, CutOrDamagedFilesFailCleanlyOrReadAPrefix) {
    TempFolder folder;
    const std::string good = WriteText(folder / "prior.ptn", PatternFile(4, 4));
    kelmu_test::SweepOptions options;
    options.mayReadFrom = 0; // a pattern file cut after its sizes keeps the rows it has
    options.flipBytes = 64;
    kelmu_test::CutAndDamageSweep(
        [&](const std::string& path) {
            QZ_GeoPal pal;
            pal.ReadPattern(good);
            kelmu_test::ReadOutcome r;
            r.succeeded = pal.ReadPattern(path) == 1;
            r.untouched = pal.GetCellWidth() == 4 && DibWidth(pal.GetPatternImage()) == 64;
            const int s = pal.GetCellWidth();
            r.consistent = s >= 1 && s <= 62 && DibWidth(pal.GetPatternImage()) == 16 * s;
            return r;
        },
        WriteText(folder / "rocks.ptn", PatternFile(18, 2)), options);

    std::string entries;
    for (int i = 0; i < 5; ++i)
        entries += std::to_string(300 * i) + " 10 20 30\tS" + std::to_string(i) + "\tnote " +
                   std::to_string(i) + "\n";
    kelmu_test::CutAndDamageSweep(
        [](const std::string& path) {
            QZ_GeoPal pal(path);
            kelmu_test::ReadOutcome r;
            r.succeeded = pal.GetLogicalPalette() != nullptr;
            bool whole = pal.GetCount() <= QZ_GeoPal::kMaxEntries;
            for (int i = 0; i < pal.GetCount(); ++i) {
                const int entry = pal.EntryOfNumber(pal.Entry(i).number);
                whole =
                    whole && entry >= 0 && entry < pal.GetCount() && std::strlen(pal.GetSymbol(i, 0)) <= 15;
            }
            r.consistent = whole;
            return r;
        },
        WriteText(folder / "units.leg", Legend("Units RGB:100", entries)), options);
}

TEST(GeoPalPattern, PatternImagesWrittenByImageMagick) {
    using kelmu_test::DataPath;
    // 8 bits a pixel: cells of 2 x 2 pixels, the picture's own colours kept.
    QZ_GeoPal pal(0.0, 3.0, 4, 0, 240, 1, 1, 1, 1, 0);
    ASSERT_EQ(pal.ReadPattern(DataPath("geopal", "pattern8.bmp")), 1);
    EXPECT_EQ(pal.GetMode(), 2);
    EXPECT_EQ(pal.GetCellWidth(), 2);
    EXPECT_EQ(pal.GetCellHeight(), 2);
    EXPECT_EQ(pal.GetPatternBitCount(), 8);
    ASSERT_NE(pal.GetDisplayPattern(), nullptr);
    const platform::ImageBits bits = DibImageBits(*pal.GetPatternImage());
    EXPECT_EQ(bits.PixelColor(2, 0), platform::kBlack);
    EXPECT_EQ(bits.PixelColor(0, 0), platform::kWhite);
    // Slots 2 .. 5 of the colour table now hold the four entries.
    EXPECT_EQ(bits.PixelColor(0, 2), pal.GetColor(1, 0)); // the band's slot 3
    // Cell 1: the block's pixels are slot 0, which a shown entry's image fills with its own slot.
    DibHandle cell;
    ASSERT_EQ(pal.GetPatternDib(cell, 1, 0, 1), 1);
    EXPECT_EQ(DibWidth(cell.get()), 2);
    EXPECT_EQ(Pixel(cell.get(), 0, 0), 3);
    EXPECT_EQ(Pixel(cell.get(), 1, 1), 3);
    ASSERT_EQ(pal.GetPatternDib(cell, 0, 0, 1), 1);
    EXPECT_EQ(DibImageBits(*cell).PixelColor(0, 0), platform::kWhite);

    // 24 bits a pixel loads, but has no cells to cut, edit or write.
    QZ_GeoPal rgb(0.0, 3.0, 4, 0, 240, 1, 1, 1, 1, 0);
    ASSERT_EQ(rgb.ReadPattern(DataPath("geopal", "pattern24.bmp")), 1);
    EXPECT_TRUE(rgb.HasPattern());
    EXPECT_EQ(rgb.GetPatternBitCount(), 24);
    EXPECT_EQ(rgb.GetDisplayPattern(), nullptr);
    EXPECT_EQ(rgb.GetPatternDib(cell, 1, 0, 1), 0);
    EXPECT_EQ(rgb.MakeSwatchDib(cell), 0);
    const std::vector<std::uint8_t> before = rgb.GetPatternImage()->bytes;
    rgb.TogglePatternCell(1, 0);
    EXPECT_EQ(rgb.GetPatternImage()->bytes, before);
    TempFolder folder;
    EXPECT_EQ(rgb.WritePattern(folder / "rgb.ptn"), 0);

    // A picture smaller than 16 x 16 has no cells.
    QZ_GeoPal small;
    EXPECT_EQ(small.ReadPattern(DataPath("image", "outside_rgb24.bmp")), 0);
    EXPECT_FALSE(small.HasPattern());
}
