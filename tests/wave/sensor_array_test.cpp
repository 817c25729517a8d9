/*
 * Checks the three uses of a record as a sensor array, in which trace k is the node at row k / 26,
 * column k % 26: the node value, the picture and the grid file. The drawing tests build a record
 * with ArrayRecord, adjust its display settings or headers, then let Drawn record the picture so
 * that squares, triangles and colours can be compared with values worked out by hand. The grid
 * tests pass the same kind of record to the file writer and decode the bytes through GridFile. In
 * both paths a cell is the descaled sample times 1000, but the picture also applies zoom and
 * normalisation.
 */
#include "wave/sensor_array.h"

#include "core/byte_order.h"
#include "core/grid_header.h"
#include "maps/dem.h"
#include "platform/dc_printers.h"
#include "platform/recording_dc.h"
#include "plot/rank_table.h"
#include "support/support.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace platform;

namespace {

constexpr int kX = 1500;
constexpr int kY = -1500;

// The waveform document's table.
ColorRankTable DocumentTable() {
    // Unnormalised node values are samples times 1000, so samples from about -1 to 1.1 are enough
    // to cross the whole table.
    ColorRankTable t(0, 21, -1000.0f, 1100.0f, 99999.0f);
    t.SetTitle("Amp");
    return t;
}

// n traces of `samples` samples, sample s of trace k being value(k, s); unnormalised and shown from 0.
std::unique_ptr<QZ_WaveData> ArrayRecord(int n, int samples, const std::function<float(int, int)>& value) {
    auto rec = std::make_unique<QZ_WaveData>();
    EXPECT_EQ(rec->CreateTraces(n, samples), 1);
    for (int k = 0; k < n; ++k) {
        QZ_WaveTrace* t = rec->GetTrace(k);
        for (int s = 0; s < samples; ++s)
            t->GetSamples()[s] = value(k, s);
        // The range is taken after the samples are filled in, since normalised drawing divides by
        // it. Tests that need another range overwrite MAX and MIN afterwards.
        t->UpdateRange(false);
    }
    // The reset comes first because the two settings below must survive it.
    rec->ResetDisplay();
    rec->display.normalize = 0;
    rec->display.ampZoom = 1.0f;
    return rec;
}

// The device context is handed back by pointer because the tests go on to read its records. Keep
// it in a variable for as long as pointers obtained from OfKind are in use.
std::unique_ptr<RecordingDC> Drawn(const QZ_WaveData& rec, std::int64_t t, bool fine,
                                   const ColorRankTable& table = DocumentTable()) {
    auto dc = std::make_unique<RecordingDC>();
    // In this mode y grows upwards, which is why the origin kY is negative and later rows have
    // smaller y.
    dc->SetMapMode(MapMode::HiMetric);
    DrawSensorArray(*dc, rec, table, t, kX, kY, fine);
    return dc;
}

// A square reaches 192 to each side of its node, half the spacing of 384, so neighbours touch
// without overlapping. Trace 27 is row 1, column 1: centre (1884, -1884), square 1692, -1692,
// 2076, -2076.
Rect NodeSquare(int row, int column) {
    const int x = kX + 384 * column, y = kY - 384 * row;
    return Rect{x - 192, y + 192, x + 192, y - 192};
}

} // namespace

TEST(SensorArrayDraw, WholeRowsOfSquaresAndTheLegendBesideThem) {
    struct Case {
        int traces;
        int squares;
    };
    // A last row of fewer than 26 traces is not part of the array.
    const Case cases[] = {{25, 0}, {26, 26}, {52, 52}, {60, 52}};
    // 60 traces give 60 / 26 = 2 whole rows, 52 squares, and the last 8 traces are left out. With
    // 25 there is no whole row, yet the legend is still expected.
    for (const Case& c : cases) {
        const auto rec = ArrayRecord(c.traces, 10, [](int, int) { return 0.0f; });
        const auto dcp = Drawn(*rec, 0, false);
        const RecordingDC& dc = *dcp;
        const auto squares = dc.OfKind(RecordKind::FillRect);
        ASSERT_EQ(static_cast<int>(squares.size()), c.squares) << c.traces;
        for (int k = 0; k < c.squares; ++k)
            EXPECT_EQ(squares[k]->rect, NodeSquare(k / 26, k % 26)) << c.traces << " traces, node " << k;
        // The legend: the bar's picture 1000 x 8000 at margin x + 11000, and the table's title below it.
        const auto bar = dc.OfKind(RecordKind::StretchImage);
        ASSERT_EQ(bar.size(), 1u) << c.traces;
        // The last column's squares end at 1500 + 25 * 384 + 192 = 11292, so the bar at 12500
        // stands clear of them. Its lower edge is -1500 - 8000 = -9500, and the title starts 250
        // below that.
        EXPECT_EQ(bar[0]->rect, (Rect{12500, -1500, 13500, -9500}));
        const auto texts = dc.OfKind(RecordKind::Text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back()->text, "Amp");
        EXPECT_EQ(texts.back()->points[0], (Point{12500, -9750}));
        // The null pen stays for the whole picture: the bar's frame does not show.
        for (const DrawRecord& r : dc.Records()) {
            if (r.surface == 0 && (r.kind == RecordKind::FillRect || r.kind == RecordKind::Polyline)) {
                EXPECT_EQ(r.pen.style, PenStyle::Null) << RecordKindName(r.kind);
            }
        }
    }
}

// Checks the whole chain from sample to brush. Unnormalised, trace 31 with sample 0.25, zoom 2 and
// descale 0.4 gives 0.25 * 2 * 0.4 * 1000 = 200. Normalised, with zoom 0.5, ampRange 4 and a range
// 0.5 wide, it gives 0.25 * 0.5 * 1000 * 4 / 0.5 = 1000, and the descale of 3 plays no part.
TEST(SensorArrayDraw, NodeColoursAreTheTableColoursOfTheDrawnValues) {
    // Trace k's sample 7 is (k - 26) / 20: the nodes run from -1.3 to 1.25, across the table's ranks.
    const auto sample = [](int k, int s) { return s == 7 ? static_cast<float>(k - 26) / 20.0f : 0.0f; };
    struct Case {
        const char* what;
        int normalize;
        float zoom;
        double descale;
        float ampRange;
        std::function<double(double sample)> expected;
    };
    // Every trace ranges over its own (k - 26) / 20 .. 0 (or 0 .. (k - 26) / 20), set below to 0.5 wide.
    const Case cases[] = {
        {"descaled and zoomed", 0, 2.0f, 0.4, 0.0f, [](double s) { return s * 2.0 * 0.4 * 1000.0; }},
        {"zoom 1", 0, 1.0f, 1.0, 0.0f, [](double s) { return s * 1000.0; }},
        {"normalised by maximum", 1, 0.5f, 3.0, 4.0f, [](double s) { return s * 0.5 * 1000.0 * 4.0 / 0.5; }},
    };
    const ColorRankTable table = DocumentTable();
    for (const Case& c : cases) {
        auto rec = ArrayRecord(52, 20, sample);
        rec->display.normalize = c.normalize;
        rec->display.ampZoom = c.zoom;
        rec->display.ampRange = c.ampRange;
        // These headers replace the range that ArrayRecord computed. The limits are asymmetric on
        // purpose of the check: the divisor must be MAX - MIN = 0.5, and using MAX alone would
        // divide by 0.3.
        for (int k = 0; k < 52; ++k) {
            rec->GetTrace(k)->SetDescale(c.descale);
            rec->GetTrace(k)->GetHeader().MAX = 0.3;
            rec->GetTrace(k)->GetHeader().MIN = -0.2;
        }
        const auto dcp = Drawn(*rec, 7, false, table);
        const RecordingDC& dc = *dcp;
        const auto squares = dc.OfKind(RecordKind::FillRect);
        ASSERT_EQ(squares.size(), 52u) << c.what;
        std::vector<ColorRef> seen;
        for (int k = 0; k < 52; ++k) {
            const double s = sample(k, 7);
            EXPECT_EQ(squares[k]->brush.color, table.ColorOf(static_cast<float>(c.expected(s))))
                << c.what << ", node " << k;
            seen.push_back(squares[k]->brush.color);
        }
        // Sorting brings equal colours together so that std::unique can count the distinct ones.
        // Without this count, a table giving one colour to every value would pass the comparison
        // above.
        std::sort(seen.begin(), seen.end());
        EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 5) << c.what;
    }
}

// Dividing by the range of a flat trace must not blow up. For trace 3 the width would be 2e-20 and
// the result 7 * 1000 * 2 / 2e-20 = 7e23; for trace 4 it would be a division by zero. Both have to
// give 0, while trace 5 shows that an ordinary range still scales, to 2000.
TEST(SensorArrayDraw, AFlatTraceNormalisedByMaximumShowsZero) {
    // Trace 3 is flat at 7 (its range update leaves +-1e-20), trace 4's range fields are equal, trace 5
    // ranges over 0 .. 0.5.
    auto rec = ArrayRecord(26, 5, [](int k, int) { return k == 3 ? 7.0f : 0.5f; });
    rec->display.normalize = 1;
    rec->display.ampRange = 2.0f;
    rec->GetTrace(4)->GetHeader().MAX = rec->GetTrace(4)->GetHeader().MIN = 0.5;
    rec->GetTrace(5)->GetHeader().MAX = 0.5;
    rec->GetTrace(5)->GetHeader().MIN = 0.0;
    // A start value other than 0 makes the first check fail if the function returns true without
    // storing a result.
    float v = -1.0f;
    for (int k : {3, 4}) {
        ASSERT_TRUE(ArrayNodeValue(rec->GetTrace(k), rec->display, 2, v));
        EXPECT_EQ(v, 0.0f) << k;
    }
    ASSERT_TRUE(ArrayNodeValue(rec->GetTrace(5), rec->display, 2, v));
    EXPECT_FLOAT_EQ(v, 0.5f * 1000.0f * 2.0f / 0.5f);
    const ColorRankTable table = DocumentTable();
    const auto dc = Drawn(*rec, 2, false, table);
    // Every trace has sample 2, so no square is skipped and the index in the list equals the trace
    // number.
    EXPECT_EQ(dc->OfKind(RecordKind::FillRect)[3]->brush.color, table.ColorOf(0.0f));
    EXPECT_EQ(dc->OfKind(RecordKind::FillRect)[4]->brush.color, table.ColorOf(0.0f));
}

TEST(SensorArrayDraw, NodesWithoutTheSampleStayUnfilled) {
    // Trace 5 is 3 samples long, every other 10.
    auto rec = ArrayRecord(52, 10, [](int, int) { return 0.05f; });
    ASSERT_TRUE(rec->GetTrace(5)->Resize(3));
    struct Case {
        std::int64_t t;
        int squares;
        int triangles;
    };
    // Two rows have 25 cells of two triangles, 50 in all. At t = 3 node 5 is missing, which
    // removes both triangles of the cell to its left and the first one of the cell to its right,
    // leaving 47. The last index would become 2 if cut to 32 bits, and all 52 nodes would wrongly
    // appear.
    const Case cases[] = {
        {2, 52, 50},
        {3, 51, 47}, // node 5 is a corner of three triangles
        {9, 51, 47},
        {10, 0, 0},
        {-1, 0, 0},
        // Beyond the 32-bit range, where the index must not wrap round to a sample.
        {(std::int64_t{1} << 32) + 2, 0, 0},
    };
    for (const Case& c : cases) {
        const auto squares = Drawn(*rec, c.t, false);
        EXPECT_EQ(squares->Count(RecordKind::FillRect), c.squares) << c.t;
        if (c.squares == 51) {
            // The count alone does not tell which node was left out, so each remaining square is
            // compared with node 5's place.
            for (const DrawRecord* r : squares->OfKind(RecordKind::FillRect))
                EXPECT_NE(r->rect, NodeSquare(0, 5));
        }
        // With one value at all nodes a triangle is a single polygon, so the polygon count is the
        // triangle count. A triangle with a missing corner is dropped, not drawn with a substitute
        // value.
        EXPECT_EQ(Drawn(*rec, c.t, true)->Count(RecordKind::Polygon), c.triangles) << c.t;
    }
}

TEST(SensorArrayDraw, FineModeFillsTwoTrianglesPerCellBetweenRows) {
    struct Case {
        int traces;
        int triangles;
    };
    // Cells lie between two rows, so a single row of 26 nodes has none. Each further row adds 25
    // cells, one fewer than its columns.
    const Case cases[] = {{26, 0}, {52, 25 * 2}, {78, 2 * 25 * 2}};
    const ColorRankTable table = DocumentTable();
    for (const Case& c : cases) {
        // One value everywhere: each triangle lies in one rank and is filled in one piece.
        const auto rec = ArrayRecord(c.traces, 4, [](int, int) { return 0.25f; });
        const auto dcp = Drawn(*rec, 1, true, table);
        const RecordingDC& dc = *dcp;
        const auto triangles = dc.OfKind(RecordKind::Polygon);
        ASSERT_EQ(static_cast<int>(triangles.size()), c.triangles) << c.traces;
        EXPECT_EQ(dc.Count(RecordKind::FillRect), 0);
        EXPECT_EQ(dc.Count(RecordKind::Line), 0) << "no rank lines";
        for (const DrawRecord* r : triangles)
            EXPECT_EQ(r->brush.color, table.ColorOf(250.0f));
        if (c.triangles == 0)
            continue;
        // The first cell: (x, y), (x + 384, y), (x, y - 384), then (x + 384, y - 384) with the same two.
        auto sorted = [](std::vector<Point> p) {
            // The order in which a polygon lists its corners is irrelevant here, so both sides are
            // sorted by x, then y, before comparing.
            std::sort(p.begin(), p.end(),
                      [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
            return p;
        };
        EXPECT_EQ(sorted(triangles[0]->points), sorted({{1500, -1500}, {1884, -1500}, {1500, -1884}}));
        EXPECT_EQ(sorted(triangles[1]->points), sorted({{1884, -1884}, {1884, -1500}, {1500, -1884}}));
        // The last cell of the first row ends at column 25.
        EXPECT_EQ(sorted(triangles[49]->points).back(), (Point{1500 + 25 * 384, -1500}));
    }
    // Values across the ranks are contoured: a cell holds more than two bands.
    const auto ramp = ArrayRecord(52, 4, [](int k, int) { return k % 2 ? 0.9f : -0.9f; });
    EXPECT_GT(Drawn(*ramp, 0, true, table)->Count(RecordKind::Polygon), 50);
}

namespace {

struct GridFile {
    std::vector<unsigned char> bytes;
    // Reads cell k of a page as a signed 16-bit value behind the 512-byte header. With 2 rows,
    // page 1 and k = 29 the offset is 512 + (52 + 29) * 2 = 674. There is no bounds check, so the
    // arguments must fit the bytes that were read.
    int Cell(int page, int rows, int k) const {
        return static_cast<std::int16_t>(LoadLE16(bytes.data() + 512 + (page * rows * 26 + k) * 2));
    }
};

// Writes samples first up to but not including end, one page each, and reads the file back. Page p
// therefore holds sample first + p.
GridFile Written(const QZ_WaveData& rec, std::int64_t first, std::int64_t end, const std::string& path) {
    EXPECT_EQ(WriteArrayGridFile(path, rec, first, end), 1);
    return GridFile{kelmu_test::ReadBytes(path)};
}

} // namespace

TEST(SensorArrayGrid, OnePagePerSampleRowByRowBehindTheGridHeader) {
    kelmu_test::TempFolder dir;
    // Sample s of trace k: k / 4 + s / 64 (exact in single precision), descaled by 0.5.
    const auto sample = [](int k, int s) { return k * 0.25 + s / 64.0; };
    // The 53rd trace does not fill a row, so it must leave no mark on the file size or the row
    // count.
    auto rec = ArrayRecord(53, 130, [&](int k, int s) { return static_cast<float>(sample(k, s)); });
    for (int k = 0; k < 53; ++k)
        rec->GetTrace(k)->SetDescale(0.5);
    const GridFile f = Written(*rec, 20, 120, dir / "a.lem");
    ASSERT_EQ(f.bytes.size(), 512u + 100 * 2 * 26 * 2); // 10,912
    const unsigned char* h = f.bytes.data();
    EXPECT_EQ(LoadLE16(h + 0), 20);
    EXPECT_EQ(LoadLE16(h + 2), 37);
    EXPECT_EQ(LoadLE16(h + 4), 2) << "version 2: no page stamps";
    EXPECT_EQ(LoadLE16(h + 6), 2);
    EXPECT_EQ(LoadLE16(h + 8), 26);
    EXPECT_EQ(LoadLE16(h + 10), 2);
    EXPECT_EQ(LoadLE16(h + 12), 1);
    EXPECT_EQ(LoadLE16(h + 14), 0);
    EXPECT_EQ(LoadLEFloat(h + 16), 1.0f);
    for (int at = 20; at < 36; at += 4)
        EXPECT_EQ(LoadLEFloat(h + at), 0.0f) << at;
    EXPECT_EQ(LoadLEFloat(h + 36), 30000.0f);
    EXPECT_EQ(LoadLEFloat(h + 40), -30000.0f);
    EXPECT_EQ(LoadLE16(h + 44), 100);
    // ASSERT stops at the first stray byte instead of reporting hundreds of them.
    for (int at = 46; at < 512; ++at)
        ASSERT_EQ(h[at], 0) << "header byte " << at;
    // The cells chosen are both ends of each row, and the pages are the first two and the last.
    // Page 1, cell 26 is sample 21 of trace 26: (6.5 + 0.328125) * 0.5 * 1000 = 3414.0625, stored
    // as 3414.
    for (int page : {0, 1, 99})
        for (int k : {0, 1, 25, 26, 51}) {
            const int s = 20 + page;
            EXPECT_EQ(f.Cell(page, 2, k), static_cast<int>(std::trunc(sample(k, s) * 0.5 * 1000.0)))
                << "page " << page << ", cell " << k;
        }

    // The program's own grid reader takes it as a grid of 26 x 2 cells.
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(dir / "a.lem", nullptr, 0, nullptr), 1);
    EXPECT_EQ(dem.GetXdim(), 26);
    EXPECT_EQ(dem.GetYdim(), 2);
    EXPECT_EQ(dem.GetHeader()->Pages, 100);
    // Row 1, column 3 is cell 26 + 3 = 29 of the first page, so this also pins the row order and
    // the page the reader loads.
    EXPECT_FLOAT_EQ(dem.GetRows()[1][3], static_cast<float>(f.Cell(0, 2, 29)));
}

TEST(SensorArrayGrid, CellsAreTruncatedAndHeldToTheInt16Range) {
    struct Case {
        float sample;
        double descale;
        int cell;
    };
    // Truncation goes towards zero: 12345.6 becomes 12345, and -1234.57 becomes -1234 where
    // rounding down would give -1235. Values outside the range stop at its ends, and NaN has no
    // integer value, so it is written as 0.
    const Case cases[] = {
        {40.0f, 1.0, 32767}, // 40000
        {40.0f, 2.0, 32767}, // 80000 would wrap round to 14464
        {-40.0f, 1.0, -32768},     {12.3456f, 1.0, 12345},
        {-1.2345678f, 1.0, -1234}, {std::numeric_limits<float>::quiet_NaN(), 1.0, 0},
    };
    kelmu_test::TempFolder dir;
    for (const Case& c : cases) {
        auto rec = ArrayRecord(26, 1, [&](int, int) { return c.sample; });
        rec->GetTrace(0)->SetDescale(c.descale);
        EXPECT_EQ(Written(*rec, 0, 1, dir / "c.lem").Cell(0, 1, 0), c.cell) << c.sample << " x " << c.descale;
    }
}

TEST(SensorArrayGrid, ASampleATraceDoesNotHaveIsWrittenAsZero) {
    kelmu_test::TempFolder dir;
    auto rec = ArrayRecord(26, 10, [](int, int) { return 1.0f; });
    ASSERT_TRUE(rec->GetTrace(7)->Resize(3));
    for (int s = 0; s < 3; ++s)
        rec->GetTrace(7)->GetSamples()[s] = 2.0f;
    // Page p holds sample p + 1. Page 1 is thus sample 2, the last one trace 7 has, and pages 2
    // and 8 are samples it lacks. Trace 6 still shows its own value on page 8, so a short trace
    // does not shorten the file for the others.
    const GridFile f = Written(*rec, 1, 10, dir / "s.lem");
    EXPECT_EQ(f.Cell(1, 1, 7), 2000);
    EXPECT_EQ(f.Cell(2, 1, 7), 0);
    EXPECT_EQ(f.Cell(8, 1, 7), 0);
    EXPECT_EQ(f.Cell(8, 1, 6), 1000);
}

TEST(SensorArrayGrid, WindowsThePageCountCannotHoldAreRefused) {
    kelmu_test::TempFolder dir;
    const auto rec = ArrayRecord(26, 2, [](int, int) { return 1.0f; });
    const std::string path = dir / "old.lem";
    kelmu_test::WriteText(path, "old");
    struct Case {
        std::int64_t first, end;
    };
    // Empty and reversed windows are refused too. The count of 32768 is one too many for the
    // signed field; 140000 cut to 16 bits would pass as 8928; and in the last case end - first
    // does not even fit 64 bits. The old text must remain, so the window has to be checked before
    // the file is opened for writing.
    for (const Case& c :
         {Case{5, 5}, Case{10, 5}, Case{0, 32768}, Case{-70000, 70000},
          Case{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}}) {
        EXPECT_EQ(WriteArrayGridFile(path, *rec, c.first, c.end), 0) << c.first << " .. " << c.end;
        EXPECT_EQ(kelmu_test::ReadText(path), "old");
    }
    // The largest window the header counts is written (pages past the samples hold zeros).
    const GridFile f = Written(*rec, 0, 32767, path);
    EXPECT_EQ(f.bytes.size(), 512u + 32767u * 52u);
    EXPECT_EQ(LoadLE16(f.bytes.data() + 44), 32767);
    EXPECT_EQ(f.Cell(1, 1, 0), 1000);
    EXPECT_EQ(f.Cell(2, 1, 0), 0);
}
