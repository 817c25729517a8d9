/*
 * Pins down how a range of values is cut into coloured ranks, how those ranks are read from and
 * written to a text file, and how triangles, cells and a legend bar are painted with them. A value
 * finds its rank through the table's bounds and the rank gives the colour; triangles are cut at
 * the same bounds, into one polygon per band or one line per level. Drawing lands on a recording
 * surface whose records are compared, and several tests clear it between drawings so that counts
 * start again from zero.
 */
#include "plot/rank_table.h"

#include "platform/dc_printers.h"
#include "platform/recording_dc.h"
#include "plot/palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The waveform document's table.
ColorRankTable DocumentTable() {
    // Palette 0 with 21 ranks from -1000 to 1100, so each rank is 2100 / 21 = 100 wide; 99999
    // marks a missing value. The bounds, levels and labels expected below follow from these
    // numbers.
    ColorRankTable t(0, 21, -1000.0f, 1100.0f, 99999.0f);
    t.SetTitle("Amp");
    return t;
}

// A palette file in the test's own temporary folder.
class PaletteFile : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test opens it. Binary mode keeps the line ends exactly as the test
        // wrote them.
        std::ofstream(path, std::ios::binary) << text;
        paths_.push_back(path);
        return path;
    }
    // Runs even when an ASSERT ends the test early, so the files do not stay behind.
    ~PaletteFile() override {
        for (const std::string& p : paths_)
            std::remove(p.c_str());
    }

private:
    std::vector<std::string> paths_;
};

// Each test gets a new, empty recorder. The two aliases below give the triangle tests and the bar
// tests their own suite names over this one fixture.
struct Surface : ::testing::Test {
    RecordingDC dc;
    Surface() { dc.SetMapMode(MapMode::HiMetric); }
};

using RankTriangles = Surface;
using RankBar = Surface;

} // namespace

TEST(ColorRankTable, DocumentTableBounds) {
    const ColorRankTable t = DocumentTable();
    EXPECT_EQ(t.RankCount(), 21);
    EXPECT_EQ(t.PaletteIndex(), 0);
    // 21 ranks have 22 bounds, 0 to 21. Bound 10 would be exactly 0 and is checked apart.
    for (int i = 0; i <= 21; ++i) {
        if (i == 10)
            continue;
        EXPECT_FLOAT_EQ(t.Bound(i), -1000.0f + 100.0f * i) << i;
    }
    EXPECT_EQ(t.Bound(10), -1e-10f); // the bound at zero moves below it
    // One index past the last bound still gives a number, far above the range; indexes further
    // out, and negative ones, give the missing-value mark.
    EXPECT_FLOAT_EQ(t.Bound(22), 1200.0f + 1e20f);
    EXPECT_EQ(t.Bound(23), 99999.0f);
    EXPECT_EQ(t.Bound(-1), 99999.0f);
}

TEST(ColorRankTable, ColorOfRanks) {
    const ColorRankTable t = DocumentTable();
    EXPECT_EQ(t.ColorOf(0.0f), t.RankColor(10));
    // There is one colour more than there are ranks: index 21 serves values above the range and
    // starts out equal to the last rank's colour. Values below the range share rank 0.
    EXPECT_EQ(t.ColorOf(5000.0f), t.RankColor(21));
    EXPECT_EQ(t.RankColor(21), t.RankColor(20));
    EXPECT_EQ(t.ColorOf(-5000.0f), t.RankColor(0));
    // A value on a bound belongs to the rank above it.
    EXPECT_EQ(t.ColorOf(t.Bound(11)), t.RankColor(11));
    EXPECT_EQ(t.ColorOf(99.0f), t.RankColor(10));
    EXPECT_EQ(t.RankColor(-3), t.RankColor(0));
    EXPECT_EQ(t.RankColor(400), t.RankColor(21));
    // Colours are the scale's colours at the bounds.
    EXPECT_EQ(t.RankColor(0), Rgb(0, 0, 255));
    QZ_Pal1C jet;
    jet.SetScale(-1000.0, 1100.0, 0.0, 360.0, 0);
    // A rank takes the colour at its lower bound, here -300 for rank 7, not the one at its middle.
    EXPECT_EQ(t.RankColor(7), jet.ValueToColor(t.Bound(7)));
}

TEST(ColorRankTable, RankCountLimits) {
    // The constructor limits the rank count: 3 is raised to 8 and 300 is lowered to 254.
    EXPECT_EQ(ColorRankTable(0, 3, 0.0f, 1.0f, 0.0f).RankCount(), 8);
    EXPECT_EQ(ColorRankTable(0, 300, 0.0f, 1.0f, 0.0f).RankCount(), 254);
    const ColorRankTable def;
    EXPECT_EQ(def.RankCount(), 13);
    EXPECT_EQ(def.PaletteIndex(), 3);
    EXPECT_FLOAT_EQ(def.Bound(0), 100.0f);
    EXPECT_FLOAT_EQ(def.Bound(13), 1200.0f);
}

TEST(ColorRankTable, SetPaletteReverseAndRebuild) {
    ColorRankTable t = DocumentTable();
    const ColorRef first = t.RankColor(0), last = t.RankColor(20);
    EXPECT_EQ(t.SetPalette(0), 0);
    EXPECT_EQ(t.RankColor(0), first);
    // Number 5 selects no palette: it reverses the colours in place and leaves PaletteIndex at 0,
    // so a second call restores them. The colour above the range follows rank 20 through the
    // reversal. Asking for the palette already in use returns 0 and changes nothing.
    EXPECT_EQ(t.SetPalette(5), 1);
    EXPECT_EQ(t.RankColor(0), last);
    EXPECT_EQ(t.RankColor(20), first);
    EXPECT_EQ(t.RankColor(21), first);
    EXPECT_EQ(t.SetPalette(5), 1);
    EXPECT_EQ(t.RankColor(0), first);
    EXPECT_EQ(t.PaletteIndex(), 0);
    EXPECT_EQ(t.SetPalette(1), 1);
    EXPECT_EQ(t.PaletteIndex(), 1);
    EXPECT_EQ(t.RankColor(0), Rgb(0, 0, 0)); // grey from black
    // New ranks rebuild the bounds, 400 / 40 = 10 apart, but keep the missing-value mark.
    t.SetRanks(40, 0.0f, 400.0f);
    EXPECT_EQ(t.RankCount(), 40);
    EXPECT_FLOAT_EQ(t.Bound(1), 10.0f);
    EXPECT_EQ(t.NoValue(), 99999.0f);
}

TEST_F(PaletteFile, RefusedFilesLeaveTheTable) {
    ColorRankTable t = DocumentTable();
    // The first file lacks the LRANK_RGB marker, the second has one entry where two are the least
    // accepted, and the third does not exist. The second does carry a title, so a refused file
    // must not leave its title in the table.
    EXPECT_EQ(t.ReadFile(Write("nomarker.txt", "RANK_RGB\nTitle\n0\n1 2 3 4\n5 6 7 8\n")), 0);
    EXPECT_EQ(t.ReadFile(Write("oneentry.txt", "LRANK_RGB\nTitle\n0\n1 2 3 4\n")), 0);
    EXPECT_EQ(t.ReadFile((std::filesystem::path(::testing::TempDir()) / "missing-palette.txt").string()), 0);
    EXPECT_EQ(t.RankCount(), 21);
    EXPECT_EQ(t.Title(), "Amp");
    EXPECT_EQ(t.PaletteIndex(), 0);
}

TEST_F(PaletteFile, ReadsEntries) {
    ColorRankTable t = DocumentTable();
    // The marker may stand anywhere in the first line. Then come the title, the missing-value
    // mark, and one entry per line with a bound and red, green and blue. The line ends are CR LF,
    // and the CR must not end up in the title.
    const std::string path = Write("five.txt", "# palette LRANK_RGB v1\r\nVelocity (m/s)\r\n-1\r\n"
                                               "100 255 0 0\r\n200 0 255 0\r\n300 0 0 255\r\n400 9 9 9\r\n"
                                               "500 1 2 3\r\n");
    ASSERT_EQ(t.ReadFile(path), 1);
    // Five entries make four ranks, because the last entry only supplies the colour above the
    // range. Its bound of 500 is not used: the top bound is 4000, ten times the last rank's 400,
    // and Maximum reports that 400.
    EXPECT_EQ(t.RankCount(), 4);
    EXPECT_EQ(t.PaletteIndex(), 4);
    EXPECT_EQ(t.Title(), "Velocity (m/s)");
    EXPECT_EQ(t.NoValue(), -1.0f);
    EXPECT_EQ(t.Minimum(), 100.0f);
    EXPECT_EQ(t.Maximum(), 400.0f);
    EXPECT_EQ(t.Bound(4), 4000.0f);
    EXPECT_EQ(t.RankColor(0), Rgb(255, 0, 0));
    EXPECT_EQ(t.RankColor(4), Rgb(1, 2, 3));
    EXPECT_EQ(t.ColorOf(250.0f), Rgb(0, 255, 0));
    EXPECT_EQ(t.ColorOf(3999.0f), Rgb(9, 9, 9));
    EXPECT_EQ(t.ColorOf(4000.0f), Rgb(1, 2, 3));
}

TEST_F(PaletteFile, UnparsedFieldsKeepTheirContents) {
    ColorRankTable t = DocumentTable();
    const ColorRef before2 = t.RankColor(2);
    ASSERT_EQ(
        t.ReadFile(Write("partial.txt", "LRANK_RGB\nT\n0\n1 10 10 10\n2 20 20 20\nbroken\n4 40 40 40\n")), 1);
    EXPECT_EQ(t.RankCount(), 3);
    // The broken line still counts as entry 2 and keeps the table's bound and colour.
    EXPECT_EQ(t.RankColor(2), before2);
    EXPECT_EQ(t.Bound(2), -800.0f);
    EXPECT_EQ(t.RankColor(3), Rgb(40, 40, 40));
    // Bound 2 kept the old table's -800, and ten times that would be -8000, below it. The top
    // bound must still come out higher, or no value could fall in the last rank.
    EXPECT_GT(t.Bound(3), t.Bound(2));
}

TEST_F(PaletteFile, LongLinesAreCut) {
    ColorRankTable t = DocumentTable();
    const std::string title(300, 'T');
    // Only the first 99 characters of a line count; the rest of the line is dropped, not read as
    // another line.
    const std::string path = Write("long.txt", "LRANK_RGB\n" + title + "\n0\n1 1 1 1" +
                                                   std::string(200, ' ') + "9\n2 2 2 2\n3 3 3 3\n");
    ASSERT_EQ(t.ReadFile(path), 1);
    EXPECT_EQ(t.Title(), std::string(99, 'T'));
    // Three entries give two ranks. The 9 lies beyond the cut, and if the tail of that line were
    // read as a line of its own it would count as another entry and raise the number.
    EXPECT_EQ(t.RankCount(), 2);
    EXPECT_EQ(t.RankColor(1), Rgb(2, 2, 2));
}

TEST_F(PaletteFile, TopBoundStaysAboveANonPositiveLastBound) {
    struct Case {
        const char* entries;
    };
    // The last rank's bound in these files is -20, 0 and -1 in turn, where multiplying by ten
    // would not give a higher number. The third file is the smallest accepted one: two entries,
    // one rank, fewer than the constructor allows.
    const Case cases[] = {
        {"-50 1 1 1\n-40 2 2 2\n-30 3 3 3\n-20 4 4 4\n-10 5 5 5\n"},
        {"-30 1 1 1\n-20 2 2 2\n-10 3 3 3\n0 4 4 4\n10 5 5 5\n"},
        {"-1 1 1 1\n0 2 2 2\n"},
    };
    for (const Case& c : cases) {
        ColorRankTable t = DocumentTable();
        ASSERT_EQ(t.ReadFile(Write("neg.txt", std::string("LRANK_RGB\nT\n0\n") + c.entries)), 1);
        const int n = t.RankCount();
        EXPECT_GT(t.Bound(n), t.Bound(n - 1)) << c.entries;
        // Values just above the last bound keep its colour; the top colour starts above.
        EXPECT_EQ(t.ColorOf(t.Bound(n - 1)), t.RankColor(n - 1)) << c.entries;
        EXPECT_EQ(t.ColorOf(t.Bound(n)), t.RankColor(n)) << c.entries;
    }
}

TEST_F(PaletteFile, WrittenTableReadsBack) {
    ColorRankTable t(3, 12, 0.0f, 1200.0f, -5.0f);
    t.SetTitle("Energy");
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "written.txt").string();
    ASSERT_EQ(t.WriteFile(path), 1);
    ColorRankTable back;
    ASSERT_EQ(back.ReadFile(path), 1);
    std::remove(path.c_str());
    EXPECT_EQ(back.RankCount(), 12);
    EXPECT_EQ(back.Title(), "Energy");
    EXPECT_EQ(back.NoValue(), -5.0f);
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(back.RankColor(i), t.RankColor(i)) << i;
    // The top bound is left out, since reading sets its own instead of taking the one in the file.
    // The colours are compared up to 12 because the colour above the range is stored.
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(back.Bound(i), t.Bound(i)) << i;
    EXPECT_EQ(t.WriteFile((std::filesystem::path(::testing::TempDir()) / "no-such-dir" / "x.txt").string()),
              0);
}

TEST_F(RankTriangles, FlatTriangleInOnePiece) {
    const ColorRankTable t(0, 10, 0.0f, 100.0f, -1.0f);
    RankTriangle tri(Point{0, 0}, 25.0f, Point{1000, 0}, 25.0f, Point{0, 1000}, 25.0f);
    tri.Fill(dc, t);
    const auto polygons = dc.OfKind(RecordKind::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    // Ranks are 10 wide here, so 25 falls in rank 2, from 20 to 30. With equal corner values there
    // is nothing to cut and the triangle stays whole.
    EXPECT_EQ(polygons[0]->brush.color, t.RankColor(2));
    EXPECT_EQ(polygons[0]->points.size(), 3u);
}

TEST_F(RankTriangles, DegenerateAndNoValueTriangles) {
    const ColorRankTable t = DocumentTable();
    RankTriangle same(Point{5, 5}, 0.0f, Point{5, 5}, 500.0f, Point{0, 1000}, 900.0f);
    // Two equal corners, or three on one line as below, enclose no area, so neither filling nor
    // line drawing records anything.
    EXPECT_TRUE(same.IsDegenerate());
    same.Fill(dc, t);
    same.DrawRankLines(dc, t);
    RankTriangle line(Point{0, 0}, 0.0f, Point{1000, 1000}, 500.0f, Point{2000, 2000}, 900.0f);
    EXPECT_TRUE(line.IsDegenerate());
    line.Fill(dc, t);
    EXPECT_TRUE(dc.Records().empty());

    // One corner with the missing-value mark is enough to turn the whole triangle black and to
    // suppress its lines, as no value can be interpolated towards that corner.
    RankTriangle hole(Point{0, 0}, 0.0f, Point{1000, 0}, 99999.0f, Point{0, 1000}, 900.0f);
    hole.Fill(dc, t);
    hole.DrawRankLines(dc, t);
    ASSERT_EQ(dc.Count(RecordKind::Polygon), 1);
    EXPECT_EQ(dc.OfKind(RecordKind::Polygon)[0]->brush.color, kBlack);
    EXPECT_EQ(dc.Count(RecordKind::Line), 0);

    dc.Clear();
    RankTriangle fine(Point{0, 0}, 0.0f, Point{1000, 0}, 500.0f, Point{0, 1000}, 900.0f);
    // All three values are valid here; the last argument alone forces the single black fill.
    fine.FillBands(dc, t, true);
    ASSERT_EQ(dc.Count(RecordKind::Polygon), 1);
    EXPECT_EQ(dc.OfKind(RecordKind::Polygon)[0]->brush.color, kBlack);
}

TEST_F(RankTriangles, BandsAscendThroughTheRanks) {
    const ColorRankTable t = DocumentTable();
    RankTriangle tri(Point{0, 0}, 50.0f, Point{10000, 0}, 1050.0f, Point{0, 10000}, 550.0f);
    tri.Fill(dc, t);
    const auto polygons = dc.OfKind(RecordKind::Polygon);
    // Ranks 10 (from 0 to 100) up to 20 (1000 to 1100).
    ASSERT_EQ(polygons.size(), 11u);
    // Bands come out from the lowest rank upwards, so polygon i belongs to rank 10 + i.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(polygons[i]->brush.color, t.RankColor(10 + i)) << i;

    dc.Clear();
    RankTriangle below(Point{0, 0}, -3000.0f, Point{10000, 0}, -2000.0f, Point{0, 10000}, -1500.0f);
    below.Fill(dc, t);
    ASSERT_EQ(dc.Count(RecordKind::Polygon), 1);
    EXPECT_EQ(dc.OfKind(RecordKind::Polygon)[0]->brush.color, t.RankColor(0));
}

TEST_F(RankTriangles, IsoLinesOfTheDocumentTable) {
    const ColorRankTable t = DocumentTable();
    RankTriangle tri(Point{0, 0}, 0.0f, Point{11000, 0}, 1100.0f, Point{0, 11000}, 550.0f);
    tri.DrawRankLinesEx(dc, t, 0);
    const auto lines = dc.OfKind(RecordKind::Line);
    // Bounds 11 (100) to 20 (1000); bound 10 lies just below 0 and bound 21 is the range end.
    ASSERT_EQ(lines.size(), 10u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int bound = 11 + static_cast<int>(i);
        // Bounds divisible by five get the heavy pen: here 15 and 20, the levels 500 and 1000.
        EXPECT_EQ(lines[i]->pen.width, bound % 5 == 0 ? 25 : 1) << bound;
        EXPECT_EQ(lines[i]->pen.color, kBlack);
    }
    // Level 100 crosses the edge P0->P1 at x = 1000.
    EXPECT_EQ(lines[0]->points[0], (Point{1000, 0}));

    RecordingDC other;
    other.SetMapMode(MapMode::HiMetric);
    tri.DrawRankLines(other, t);
    ASSERT_EQ(other.Records().size(), dc.Records().size());
    for (std::size_t i = 0; i < dc.Records().size(); ++i)
        EXPECT_EQ(other.Records()[i].points, dc.Records()[i].points);

    dc.Clear();
    // With 0 as the last argument the lines match DrawRankLines; with 1 this triangle gets none.
    tri.DrawRankLinesEx(dc, t, 1);
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(RankTriangles, RankLineStep) {
    ColorRankTable t = DocumentTable();
    RankTriangle tri(Point{0, 0}, 0.0f, Point{11000, 0}, 1100.0f, Point{0, 11000}, 550.0f);
    t.SetRankLineStep(0);
    tri.DrawRankLines(dc, t);
    EXPECT_TRUE(dc.Records().empty());
    // Step 0 turned the lines off. Step 2 keeps the odd bounds, so the levels are 100, 300, 500,
    // 700 and 900; counting does not start at bound 0.
    t.SetRankLineStep(2);
    tri.DrawRankLines(dc, t);
    EXPECT_EQ(dc.Count(RecordKind::Line), 5); // odd bounds 11 .. 19
}

TEST(RankTriangle, CrossEdgeRule) {
    Point p;
    // The arguments are the two ends, their values, the level and the resulting point. A level
    // equal to the value at an end counts at the first end in these cases but not at the second.
    EXPECT_FALSE(RankTriangle::CrossEdge({0, 0}, {100, 0}, 0.0, 10.0, 10.0, p)); // at the far end
    EXPECT_FALSE(RankTriangle::CrossEdge({0, 0}, {100, 0}, 1.0, 10.0, 0.5, p));  // both above
    ASSERT_TRUE(RankTriangle::CrossEdge({0, 0}, {100, 0}, 5.0, 10.0, 5.0, p));   // at the near end
    EXPECT_EQ(p, (Point{0, 0}));
    ASSERT_TRUE(RankTriangle::CrossEdge({0, 0}, {100, 50}, 0.0, 3.0, 1.0, p));
    // The level lies a third of the way along, at (33.33, 16.67), and both parts are cut, not
    // rounded.
    EXPECT_EQ(p, (Point{33, 16}));
}

TEST_F(RankTriangles, CellOfTwoTriangles) {
    const ColorRankTable t = DocumentTable();
    const float v[4] = {50.0f, 50.0f, 50.0f, 50.0f};
    // The last argument is a set of bits: 2 fills, 1 draws the lines, 3 does both. The cell is
    // split along the diagonal from (1000, 0) to (0, 1000), which both triangles share.
    DrawRankCell(dc, 0, 0, 1000, 1000, v, t, 2);
    const auto polygons = dc.OfKind(RecordKind::Polygon);
    ASSERT_EQ(polygons.size(), 2u);
    // Whole-triangle fills start at the lowest vertex; of equal values the second wins.
    EXPECT_EQ(polygons[0]->points, (std::vector<Point>{{1000, 0}, {0, 1000}, {0, 0}}));
    EXPECT_EQ(polygons[1]->points, (std::vector<Point>{{1000, 0}, {0, 1000}, {1000, 1000}}));

    dc.Clear();
    const float ramp[4] = {0.0f, 500.0f, 1000.0f, 500.0f};
    DrawRankCell(dc, 0, 0, 1000, 1000, ramp, t, 1);
    EXPECT_EQ(dc.Count(RecordKind::Polygon), 0);
    EXPECT_GT(dc.Count(RecordKind::Line), 0);
}

TEST_F(RankTriangles, CellDrawsEachTriangleFillThenLines) {
    const ColorRankTable t = DocumentTable();
    const float ramp[4] = {0.0f, 500.0f, 1000.0f, 500.0f};
    DrawRankCell(dc, 0, 0, 1000, 1000, ramp, t, 3);
    // First triangle: its bands, then its iso-lines; only then the second triangle's bands.
    const auto& records = dc.Records();
    // Runs of one kind collapse into one entry, so the test fixes the order without depending on
    // how many bands or lines there are. Filling both triangles before any lines would leave just
    // Polygon, Line.
    std::vector<RecordKind> kinds;
    for (const DrawRecord& r : records)
        if (r.kind == RecordKind::Polygon || r.kind == RecordKind::Line)
            if (kinds.empty() || kinds.back() != r.kind)
                kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<RecordKind>{RecordKind::Polygon, RecordKind::Line, RecordKind::Polygon,
                                              RecordKind::Line}));
}

TEST_F(RankBar, DocumentTableBar) {
    const ColorRankTable t = DocumentTable();
    t.DrawBar(dc, 10000, -1000, 3000, 1, 500);
    EXPECT_EQ(dc.Count(RecordKind::FillRect, 1), 21);
    const auto images = dc.OfKind(RecordKind::StretchImage);
    ASSERT_EQ(images.size(), 1u);
    // Y falls towards the bottom of the bar, so a height of 3000 from -1000 ends at -4000. The
    // rank colours reach the surface as this single stretched image.
    EXPECT_EQ(images[0]->rect, (Rect{10000, -1000, 10500, -4000}));
    ASSERT_EQ(dc.Count(RecordKind::Polyline), 1);
    const auto lines = dc.OfKind(RecordKind::Line);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0]->pen.width, 25);
    EXPECT_EQ(lines[1]->pen.width, 1);
    EXPECT_EQ(lines[5]->pen.width, 25);
    // Integer division gives 142. Ranks are stacked from the bottom edge, so the first line lies
    // at -4000 + 142 = -3858, and every fifth line from there is heavy.
    const int h = 3000 / 21;
    EXPECT_EQ(lines[0]->points[0], (Point{10000, -4000 + h}));
    // Labels four ranks apart (4 x 142 >= 500), as integers since the rank width is 100.
    const std::vector<std::string> expected = {"-1000", "-600", "-200", "200", "600", "1000", "Amp"};
    EXPECT_EQ(dc.Texts(), expected);
    // The title is written last, 250 below the bottom edge.
    EXPECT_EQ(dc.OfKind(RecordKind::Text).back()->points[0], (Point{10000, -4250}));
}

TEST_F(RankBar, ThinBarStillEnds) {
    const ColorRankTable t = DocumentTable();
    // 5 / 21 is 0, so no number of ranks ever adds up to the label distance of 500. The search for
    // a label step must still stop, which leaves one label and the title.
    t.DrawBar(dc, 0, 0, 5, 1, 500); // the rank height is 0
    EXPECT_EQ(dc.Texts(), (std::vector<std::string>{"-1000", "Amp"}));
    const ColorRankTable fine(0, 10, 0.0f, 1.0f, -1.0f);
    dc.Clear();
    // Ranks are 0.1 wide here, too fine for integer labels. The 0 before the label distance leaves
    // out the rank lines.
    fine.DrawBar(dc, 0, 0, 10000, 0, 500);
    EXPECT_EQ(dc.Count(RecordKind::Line), 0);
    EXPECT_EQ(dc.Texts().front(), "-1e-10"); // reals below a unit per rank; the zero bound sits below 0
}

TEST_F(RankTriangles, LibraryHelpers) {
    RankTriangle a(Point{0, 0}, 1.0f, Point{100, 0}, 2.0f, Point{0, 100}, 3.0f);
    RankTriangle b;
    // Only the corners are needed from the other triangle; the values are set separately
    // afterwards.
    b.SetPoints(a);
    b.SetValues(7.0f, 8.0f, 9.0f);
    EXPECT_EQ(b.points[2], (Point{0, 100}));
    EXPECT_EQ(b.values[1], 8.0f);
    // The outline is a polyline, so the first corner has to be repeated to close it: four points
    // for three corners, while the solid polygon closes itself.
    b.DrawOutline(dc);
    b.FillSolid(dc, Rgb(1, 2, 3));
    ASSERT_EQ(dc.Count(RecordKind::Polyline), 1);
    EXPECT_EQ(dc.OfKind(RecordKind::Polyline)[0]->points,
              (std::vector<Point>{{0, 0}, {100, 0}, {0, 100}, {0, 0}}));
    ASSERT_EQ(dc.Count(RecordKind::Polygon), 1);
    EXPECT_EQ(dc.OfKind(RecordKind::Polygon)[0]->brush.color, Rgb(1, 2, 3));

    ColorRankTable t = DocumentTable();
    const ColorRef before = t.RankColor(7);
    t.MatchDeviceColors(dc); // a true-colour surface shows every colour
    EXPECT_EQ(t.RankColor(7), before);
}
