// Grid operations: resampling, cropping and joining, cleaning and smoothing, and the outputs for other
// tools. Outside references come from tests/tools/grid_ops_reference.py (numpy, scipy's
// LSQBivariateSpline, a struct reader of the mesh file) and from xmllint.

#include "maps/dem.h"

#include "core/numeric_grid.h"
#include "dem_test_support.h"
#include "maps/geo_proj.h"
#include "platform/process.h"
#include "plot/image_kit.h"
#include "plot/palette.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// The script lies in the tools folder beside the test data, so the path climbs one level from
// there.
const std::string kReference = std::string(KELMU_TEST_DATA) + "/../tools/grid_ops_reference.py";

// Runs a program (no shell); its standard output.
std::string RunTool(const TempFolder& folder, const std::vector<std::string>& argv) {
    // Every call in the same folder overwrites this file, so the text is returned rather than the
    // path.
    const std::string out = folder / "run.out";
    int status = -1;
    EXPECT_EQ(platform::RunRedirected(argv, "/dev/null", out, &status), 0);
    const std::string text = kelmu_test::ReadText(out);
    // The output is read before the status is checked so that a failing tool's text appears in the
    // message. The check does not stop the test, and the text is returned either way.
    EXPECT_EQ(status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << text;
    return text;
}

// The first argument picks the script's calculation: decimate, resample, spline or mesh. The list
// is taken by value because the interpreter and the script are put in front of it.
std::string Reference(const TempFolder& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/python3", kReference});
    return RunTool(folder, args);
}

// Parsing ends at the first word that is not a number, so an error text from the script gives a
// short list. Callers compare the size first.
std::vector<double> Numbers(const std::string& text) {
    std::istringstream s(text);
    std::vector<double> v;
    double x;
    while (s >> x)
        v.push_back(x);
    return v;
}

// A grid of nx x ny cells over the box, cell (r, c) = value(r, c).
void MakeGrid(QZ_Dem& dem, int nx, int ny, const std::function<float(int, int)>& value, float west = 0.0f,
              float east = 0.0f, float south = 0.0f, float north = 0.0f) {
    // Zero stands for "not given": the east edge then becomes west + nx and the north edge south +
    // ny, which makes cells of one unit. A box whose east or north edge really is 0 cannot be
    // asked for.
    DemHeader h = demtest::NativeHeader(nx, ny, west, east != 0.0f ? east : west + nx, south,
                                        north != 0.0f ? north : south + ny);
    // A failed assertion leaves only this helper; the calling test goes on with whatever grid it
    // has.
    ASSERT_EQ(dem.Create(&h), 1);
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            dem.GetRows()[r][c] = value(r, c);
}

std::string GridText(QZ_Dem& dem) {
    std::ostringstream s;
    // Nine significant digits are enough to bring any float back unchanged, so the reference
    // script starts from the same values.
    s.precision(9);
    // Rows come before columns in the heading, and the cells follow with grid row 0 first.
    s << dem.GetYdim() << " " << dem.GetXdim() << "\n";
    for (int r = 0; r < dem.GetYdim(); ++r)
        for (int c = 0; c < dem.GetXdim(); ++c)
            s << dem.GetRows()[r][c] << (c + 1 < dem.GetXdim() ? " " : "\n");
    return s.str();
}

std::vector<float> Cells(QZ_Dem& dem) {
    // This copies the cells as one block, row 0 first. Tests keep such a copy from before a
    // refused call and compare it afterwards; the cast keeps the product out of int arithmetic.
    return std::vector<float>(dem.GetData(),
                              dem.GetData() + static_cast<std::size_t>(dem.GetXdim()) * dem.GetYdim());
}

// Whole numbers from -20 to 76 with no smooth trend, so a cell taken from the wrong place usually
// differs. They are exact as floats: Mixed(20, 10) is 790 % 97 - 20 = 14 - 20 = -6.
float Mixed(int r, int c) {
    return static_cast<float>((r * 31 + c * 17) % 97 - 20);
}

} // namespace

// ---- Resampling, cropping and joining ----

TEST(DemResample, DecimationAndResamplingMatchNumpy) {
    TempFolder folder;
    QZ_Dem dem;
    // Neither size is a multiple of 3: 11 columns leave two over and 10 rows leave one, so 3 x 3
    // cells also checks that incomplete blocks are dropped.
    MakeGrid(dem, 11, 10, Mixed);
    dem.GetHeader()->Res = 30;
    kelmu_test::WriteText(folder / "g11.txt", GridText(dem));
    ASSERT_EQ(dem.DecimateToFile(3, folder / "thin.lem"), 1);
    QZ_Dem thin;
    ASSERT_EQ(thin.ReadFile(folder / "thin.lem", nullptr, 0, nullptr), 1);
    ASSERT_EQ(thin.GetXdim(), 3);
    ASSERT_EQ(thin.GetYdim(), 3);
    const std::vector<unsigned char> head = kelmu_test::ReadBytes(folder / "thin.lem");
    ASSERT_GT(head.size(), 14u);
    // The stored value is 30 x 3 = 90, low byte first. It is taken from the raw bytes since the
    // reader would not show what was written.
    EXPECT_EQ(head[12] | head[13] << 8, 90); // Res as stored (reading derives it again)
    const std::vector<double> want = Numbers(Reference(folder, {"decimate", folder / "g11.txt", "3"}));
    ASSERT_EQ(want.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(thin.GetData()[i], want[i]) << i;

    // k = 1: nothing written without a path, the grid unchanged with one.
    EXPECT_EQ(dem.DecimateToFile(1, ""), 1);
    // A larger factor without a path is accepted too, and the checks that follow still find the
    // full 11 x 10 grid in memory.
    EXPECT_EQ(dem.DecimateToFile(3, ""), 1);
    ASSERT_EQ(dem.DecimateToFile(1, folder / "same.lem"), 1);
    QZ_Dem same;
    ASSERT_EQ(same.ReadFile(folder / "same.lem", nullptr, 0, nullptr), 1);
    EXPECT_EQ(Cells(same), Cells(dem));

    struct Case {
        int n;
        int res;
    };
    // The box stays the same, so halving the count doubles the spacing, 30 x 100 / 50 = 60, and
    // doubling it gives 30 x 100 / 200 = 15.
    for (const Case& c : {Case{50, 60}, Case{200, 15}}) {
        SCOPED_TRACE(c.n);
        QZ_Dem big;
        MakeGrid(big, 100, 100, Mixed);
        big.GetHeader()->Res = 30;
        // The text for the reference is written before the next call, because Resample replaces
        // the cells in place.
        kelmu_test::WriteText(folder / "g100.txt", GridText(big));
        ASSERT_EQ(big.Resample(c.n, c.n), 1);
        EXPECT_EQ(big.GetXdim(), c.n);
        EXPECT_EQ(big.GetHeader()->Res, c.res);
        EXPECT_EQ(big.GetHeader()->East, 100.0f);
        const std::vector<double> ref = Numbers(
            Reference(folder, {"resample", folder / "g100.txt", std::to_string(c.n), std::to_string(c.n)}));
        ASSERT_EQ(ref.size(), static_cast<std::size_t>(c.n * c.n));
        const std::vector<float> got = Cells(big);
        for (std::size_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(got[i], ref[i]) << i;
    }
    // A size of zero is refused and the grid keeps its 11 columns.
    EXPECT_EQ(dem.Resample(0, 5), 0);
    EXPECT_EQ(dem.GetXdim(), 11);
}

TEST(DemResample, CropsOutsideTheGridAreRefused) {
    QZ_Dem dem;
    MakeGrid(dem, 100, 80, Mixed);
    // The arguments are first column, first row, end column and end row, with the ends left out:
    // 30 - 10 = 20 columns and 50 - 20 = 30 rows. With cells of one unit the box edges move by the
    // same numbers.
    ASSERT_EQ(dem.CropCells(10, 20, 30, 50), 1);
    EXPECT_EQ(dem.GetXdim(), 20);
    EXPECT_EQ(dem.GetYdim(), 30);
    EXPECT_EQ(dem.GetHeader()->West, 10.0f);
    EXPECT_EQ(dem.GetHeader()->East, 30.0f);
    EXPECT_EQ(dem.GetHeader()->South, 20.0f);
    EXPECT_EQ(dem.GetHeader()->North, 50.0f);
    EXPECT_EQ(dem.GetRows()[0][0], Mixed(20, 10));
    // The last cell kept is old row 49, column 29, one short of the end values.
    EXPECT_EQ(dem.GetRows()[29][19], Mixed(49, 29));

    struct Cells4 {
        int c0, r0, c1, r1;
    };
    // The numbers refer to the cropped 20 x 30 grid: a start below zero, an end one past the last
    // column or row, then an empty, a reversed column range and a reversed row range. After each
    // refusal size, cells and box must be as before.
    for (const Cells4& b :
         {Cells4{-1, 0, 5, 5}, Cells4{0, -1, 5, 5}, Cells4{0, 0, 21, 5}, Cells4{0, 0, 5, 31},
          Cells4{5, 0, 5, 5}, Cells4{6, 0, 5, 5}, Cells4{0, 3, 5, 2}}) {
        SCOPED_TRACE(testing::Message() << b.c0 << " " << b.r0 << " " << b.c1 << " " << b.r1);
        const std::vector<float> before = Cells(dem);
        EXPECT_EQ(dem.CropCells(b.c0, b.r0, b.c1, b.r1), 0);
        EXPECT_EQ(dem.GetXdim(), 20);
        EXPECT_EQ(dem.GetYdim(), 30);
        EXPECT_EQ(Cells(dem), before);
        EXPECT_EQ(dem.GetHeader()->West, 10.0f);
    }
    struct Box {
        float west, east, south, north;
    };
    // The grid now covers 10 to 30 by 20 to 50. Four boxes pass one edge each by one unit and the
    // fifth has its west and east swapped; none is clipped to fit.
    for (const Box& b :
         {Box{9.0f, 20.0f, 25.0f, 40.0f}, Box{12.0f, 31.0f, 25.0f, 40.0f}, Box{12.0f, 20.0f, 19.0f, 40.0f},
          Box{12.0f, 20.0f, 25.0f, 51.0f}, Box{20.0f, 12.0f, 25.0f, 40.0f}}) {
        EXPECT_EQ(dem.CropToBox(b.west, b.east, b.south, b.north), 0) << b.west << " " << b.east;
        EXPECT_EQ(dem.GetXdim(), 20);
        EXPECT_EQ(dem.GetHeader()->East, 30.0f);
    }
    // Edges inside a cell count from that cell: 12.5 is 2.5 cells from the west edge, so column 2
    // comes first, which was column 12 at the start, and row 5 was row 25. The header still keeps
    // the west edge as asked.
    ASSERT_EQ(dem.CropToBox(12.5f, 20.5f, 25.5f, 40.5f), 1);
    EXPECT_EQ(dem.GetXdim(), 8);
    EXPECT_EQ(dem.GetYdim(), 15);
    EXPECT_EQ(dem.GetHeader()->West, 12.5f);
    EXPECT_EQ(dem.GetRows()[0][0], Mixed(25, 12));
}

TEST(DemResample, AppendsJoinGridsWithCellsOnly) {
    TempFolder folder;
    QZ_Dem top;
    MakeGrid(
        top, 100, 30, [](int r, int c) { return 1000.0f + r * 100 + c; }, 0.0f, 100.0f, 50.0f, 80.0f);
    // Saved as kind 4, the values come back exactly in the checks below, while kind 0 needs a
    // tolerance further down.
    ASSERT_EQ(top.Save(folder / "top.lem", 4), 1);
    QZ_Dem east;
    MakeGrid(
        east, 20, 50, [](int r, int c) { return -1.0f - r * 20 - c; }, 100.0f, 120.0f, 0.0f, 50.0f);
    ASSERT_EQ(east.Save(folder / "east.lem", 4), 1);
    kelmu_test::WriteText(folder / "broken.lem", "not a grid");

    QZ_Dem dem;
    MakeGrid(dem, 100, 50, Mixed, 0.0f, 100.0f, 0.0f, 50.0f);
    const std::vector<float> before = Cells(dem);
    // The last file reads well but has 20 columns against 100, so it cannot extend the grid
    // northwards. Cells are compared after each attempt because a refusal must not leave a
    // half-joined grid.
    for (const char* bad : {"missing.lem", "broken.lem", "east.lem"}) {
        EXPECT_EQ(dem.AppendNorth(folder / bad), 0) << bad;
        EXPECT_EQ(dem.GetYdim(), 50);
        EXPECT_EQ(Cells(dem), before);
    }
    // Here the misfit is in the rows, 30 against 50.
    for (const char* bad : {"missing.lem", "broken.lem", "top.lem"}) {
        EXPECT_EQ(dem.AppendEast(folder / bad), 0) << bad;
        EXPECT_EQ(dem.GetXdim(), 100);
        EXPECT_EQ(Cells(dem), before);
    }
    ASSERT_EQ(dem.AppendEast(folder / "east.lem"), 1);
    ASSERT_EQ(dem.GetXdim(), 120);
    EXPECT_EQ(dem.GetHeader()->East, 120.0f);
    EXPECT_EQ(dem.GetRows()[7][99], Mixed(7, 99));
    // Column 100 is the first of the added grid, so this is its cell (7, 0): -1 - 7 x 20 - 0 =
    // -141.
    EXPECT_EQ(dem.GetRows()[7][100], -141.0f);

    QZ_Dem south;
    MakeGrid(south, 100, 50, Mixed, 0.0f, 100.0f, 0.0f, 50.0f);
    ASSERT_EQ(south.AppendNorth(folder / "top.lem"), 1);
    ASSERT_EQ(south.GetYdim(), 80);
    EXPECT_EQ(south.GetHeader()->North, 80.0f);
    EXPECT_EQ(south.GetRows()[49][3], Mixed(49, 3));
    // Row 50 is the first row of the added grid, whose cell (0, 3) is 1000 + 0 + 3. The rows below
    // keep their places, since row 0 is the southern one.
    EXPECT_EQ(south.GetRows()[50][3], 1003.0f);
    EXPECT_EQ(south.GetRows()[79][99], 1000.0f + 29 * 100 + 99);

    // A grid without cells takes nothing.
    QZ_Dem empty;
    EXPECT_EQ(empty.AppendNorth(folder / "top.lem"), 0);
    EXPECT_EQ(empty.GetCellCount(), 0u);
}

TEST(DemResample, PasteCopiesTheOverlapOnly) {
    QZ_Dem target;
    MakeGrid(
        target, 10, 10, [](int, int) { return -5.0f; }, 0.0f, 10.0f, 0.0f, 10.0f);
    QZ_Dem half;
    MakeGrid(
        half, 6, 4, [](int r, int c) { return 100.0f + r * 10 + c; }, 7.0f, 13.0f, 2.0f, 6.0f);
    ASSERT_EQ(half.PasteInto(&target), 1);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            // The source covers 7 to 13 by 2 to 6, so of its six columns only the first three fall
            // on the target. Target cell (r, c) takes source cell (r - 2, c - 7), and the rest
            // keep -5.
            const bool inside = c >= 7 && r >= 2 && r < 6;
            EXPECT_EQ(target.GetRows()[r][c], inside ? 100.0f + (r - 2) * 10 + (c - 7) : -5.0f)
                << r << " " << c;
        }
    QZ_Dem touching;
    MakeGrid(
        touching, 3, 3, [](int, int) { return 1.0f; }, 10.0f, 13.0f, 0.0f, 3.0f);
    // Sharing only the edge at 10 is no overlap, and the result is 0, as for a grid without cells.
    EXPECT_EQ(touching.PasteInto(&target), 0);
    QZ_Dem none;
    EXPECT_EQ(none.PasteInto(&target), 0);
}

TEST(DemResample, ProjectionFillsTheMapCellsUnderTheGrid) {
    QZ_GeoProj proj(140.0, 36.0, "WGS 84");
    proj.SetMapBox(139.0, 141.0, 35.0, 37.0, 0.0, 100.0);
    QZ_Dem target;
    MakeGrid(
        target, 100, 100, [](int, int) { return -1.0f; }, 139.0f, 141.0f, 35.0f, 37.0f);
    QZ_Dem source;
    // Rows count from the south, so r < 200 is the southern half. The northern half has values in
    // the west and voids in the east.
    MakeGrid(
        source, 400, 400, [](int r, int c) { return r < 200 ? 10.0f : (c < 200 ? 20.0f : -30000.0f); },
        139.0f, 141.0f, 35.0f, 37.0f);
    ASSERT_EQ(source.ProjectInto(&target, &proj), 1);
    int ten = 0, twenty = 0, untouched = 0;
    for (float v : Cells(target)) {
        ten += v == 10.0f;
        twenty += v == 20.0f;
        untouched += v == -1.0f;
    }
    // The southern half, the north-western quarter; voids leave the north-east as it was.
    EXPECT_NEAR(ten, 5000, 300);
    EXPECT_NEAR(twenty, 2500, 300);
    EXPECT_GT(untouched, 2000);
    EXPECT_EQ(target.GetRows()[90][90], -1.0f);
    EXPECT_EQ(target.GetRows()[5][50], 10.0f);
    QZ_Dem none;
    EXPECT_EQ(none.ProjectInto(&target, &proj), 0);
}

TEST(DemResample, LoadingIntoAVariableRefusesWhatDoesNotFit) {
    TempFolder folder;
    QZ_Dem grid;
    MakeGrid(grid, 4, 3, [](int r, int c) { return r * 4.0f + c; });
    ASSERT_EQ(grid.Save(folder / "g.lem", 4), 1);

    // The tables start at -7, a value no grid cell has, so an entry that was wrongly written to
    // can be told from one left alone.
    auto table = [](int nx, int width) {
        std::vector<std::vector<double>> t(static_cast<std::size_t>(nx), std::vector<double>(width, -7.0));
        return t;
    };
    // Real 4 x 3: data[i][j] = cell i + 4 j.
    auto store = table(4, 3);
    // The variable takes an array of row pointers, while the vectors own the memory. They must
    // outlive every call that uses the variable.
    std::vector<double*> rows;
    for (auto& r : store)
        rows.push_back(r.data());
    QZ_Var2D real;
    real.rows = 4;
    real.cols = 3;
    real.data = rows.data();
    QZ_Dem dem;
    double stamp = -1.0;
    ASSERT_EQ(dem.LoadIntoVariable(&real, folder / "g.lem", 0, &stamp), 1);
    EXPECT_EQ(dem.GetXdim(), 4);
    EXPECT_EQ(stamp, 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(store[i][j], i + 4.0 * j);

    // Complex 2 x 3 from 12 cells: real parts the first 6, imaginary parts the next 6.
    auto cstore = table(2, 6);
    std::vector<double*> crows;
    for (auto& r : cstore)
        crows.push_back(r.data());
    QZ_Var2D complex;
    complex.kind = kVarComplex;
    complex.rows = 2;
    complex.cols = 3;
    complex.data = crows.data();
    ASSERT_EQ(dem.LoadIntoVariable(&complex, folder / "g.lem", 0, nullptr), 1);
    // Real and imaginary parts alternate within a row. Entry (1, 2) is number 1 + 2 x 2 = 5, so
    // its real part is cell 5 and its imaginary part cell 5 + 6 = 11.
    EXPECT_EQ(cstore[1][2 * 2], 5.0);
    EXPECT_EQ(cstore[1][2 * 2 + 1], 11.0);

    // Too large, no table, a file that does not read: variable and grid stay.
    QZ_Dem other;
    MakeGrid(other, 2, 2, [](int, int) { return 9.0f; });
    auto big = table(5, 3);
    std::vector<double*> brows;
    for (auto& r : big)
        brows.push_back(r.data());
    QZ_Var2D tooLarge;
    // 5 x 3 needs 15 values and the file has 12.
    tooLarge.rows = 5;
    tooLarge.cols = 3;
    tooLarge.data = brows.data();
    QZ_Var2D noTable;
    noTable.rows = 2;
    noTable.cols = 2;
    struct Case {
        QZ_Var2D* var;
        std::string path;
    };
    for (const Case& c : {Case{&tooLarge, folder / "g.lem"}, Case{&noTable, folder / "g.lem"},
                          Case{&real, folder / "missing.lem"}}) {
        SCOPED_TRACE(c.path);
        store = table(4, 3);
        // The assignment above gives the rows new memory, so the old pointers would dangle.
        // Writing the new ones into the same array also updates the variable, which points at that
        // array.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = store[i].data();
        EXPECT_EQ(other.LoadIntoVariable(c.var, c.path, 0, nullptr), 0);
        EXPECT_EQ(other.GetXdim(), 2);
        EXPECT_EQ(other.GetRows()[1][1], 9.0f);
        EXPECT_EQ(big[4][2], -7.0);
        EXPECT_EQ(store[3][2], -7.0);
    }
}

// ---- Cleaning and smoothing ----

TEST(DemClean, VoidSpikePitAndBlockCases) {
    // The height that marks a cell without data; the cleaning steps must neither average it nor
    // take it for a real depth.
    constexpr float V = -30000.0f;
    struct Case {
        const char* name;
        int nx, ny;
        // A cell's index is row x nx + column, in the expected list as well.
        std::vector<float> cells; // row 0 first
        std::function<int(QZ_Dem&)> run;
        int result;
        std::vector<std::pair<int, float>> expect; // cell index, value
    };
    auto flat = [](int nx, int ny, float v) {
        return std::vector<float>(static_cast<std::size_t>(nx) * ny, v);
    };
    // The cells are taken by value, so each case changes a copy of its own.
    auto with = [](std::vector<float> cells, std::vector<std::pair<int, float>> set) {
        for (auto& [i, v] : set)
            cells[static_cast<std::size_t>(i)] = v;
        return cells;
    };
    // The result tells whether the step could run, not whether it changed anything: FillVoids
    // gives 1 even where all cells stay void. FillPits differs and gives 0 when no pit was raised.
    // In the row and column cases a neighbour of 100 in the other direction must not enter the
    // mean of 2 and 4. The edge spike of 500 is 150 from its neighbours and goes; the 450 is
    // exactly 100 away and stays.
    const std::vector<Case> cases = {
        {"centre void filled, corner stays",
         3,
         3,
         with(flat(3, 3, 10.0f), {{4, V}, {0, V}}),
         [](QZ_Dem& d) { return d.FillVoids(""); },
         1,
         {{4, 10.0f}, {0, V}}},
        {"void among voids stays",
         3,
         3,
         flat(3, 3, V),
         [](QZ_Dem& d) { return d.FillVoids(""); },
         1,
         {{4, V}}},
        // East column: (3, 11) between 4 and 8.
        {"east column",
         12,
         6,
         with(flat(12, 6, 1.0f), {{2 * 12 + 11, 4.0f}, {3 * 12 + 11, V}, {4 * 12 + 11, 8.0f}}),
         [](QZ_Dem& d) { return d.FillVoids(""); },
         1,
         {{3 * 12 + 11, 6.0f}, {4 * 12 + 11, 8.0f}}},
        // (0, 2) and (2, 1) are filled by the row passes, (1, 1) and (1, 2) by the interior pass;
        // (1, 0), passed over before any of them, stays void.
        {"earlier cells not revisited",
         4,
         3,
         with(flat(4, 3, V), {{0 * 4 + 1, 2.0f}, {2 * 4 + 2, 6.0f}}),
         [](QZ_Dem& d) { return d.FillVoids(""); },
         1,
         {{5, 4.0f}, {6, 4.0f}, {4, V}}},
        {"along rows",
         3,
         3,
         with(flat(3, 3, 0.0f), {{3, 2.0f}, {4, V}, {5, 4.0f}, {1, 100.0f}}),
         [](QZ_Dem& d) { return d.FillVoidsAlongRows(""); },
         1,
         {{4, 3.0f}}},
        {"along columns",
         3,
         3,
         with(flat(3, 3, 0.0f), {{1, 2.0f}, {4, V}, {7, 4.0f}, {3, 100.0f}}),
         [](QZ_Dem& d) { return d.FillVoidsAlongColumns(""); },
         1,
         {{4, 3.0f}}},
        {"smoothing refused below 10 columns",
         9,
         3,
         with(flat(9, 3, 1.0f), {{13, 50.0f}}),
         [](QZ_Dem& d) { return d.SmoothValidCells(); },
         0,
         {{13, 50.0f}}},
        {"smoothing skips voids",
         10,
         3,
         with(flat(10, 3, 8.0f), {{15, V}}),
         [](QZ_Dem& d) { return d.SmoothValidCells(); },
         1,
         {{15, V}, {14, 8.0f}}},
        {"edge spike",
         10,
         4,
         with(flat(10, 4, 350.0f), {{2 * 10, 500.0f}, {1 * 10 + 9, 450.0f}}),
         [](QZ_Dem& d) { return d.FixEdgeSpikes(); },
         1,
         {{2 * 10, 350.0f}, {1 * 10 + 9, 450.0f}}},
        {"spikes refused for one row",
         10,
         1,
         with(flat(10, 1, 350.0f), {{0, 500.0f}}),
         [](QZ_Dem& d) { return d.FixEdgeSpikes(); },
         0,
         {{0, 500.0f}}},
        {"spikes refused below 10 columns",
         9,
         4,
         with(flat(9, 4, 350.0f), {{2 * 9, 500.0f}}),
         [](QZ_Dem& d) { return d.FixEdgeSpikes(); },
         0,
         {{2 * 9, 500.0f}}},
        {"pit raised",
         10,
         10,
         with(flat(10, 10, 20.0f), {{55, 15.0f}, {56, 21.0f}}),
         [](QZ_Dem& d) { return d.FillPits(); },
         1,
         {{55, 20.0f}, {56, 21.0f}}},
        {"void pit raised to its lowest neighbour",
         10,
         10,
         with(flat(10, 10, 20.0f), {{55, V}, {44, 12.0f}}),
         [](QZ_Dem& d) { return d.FillPits(); },
         1,
         {{55, 12.0f}, {44, 12.0f}}},
        {"equal neighbour is no pit",
         10,
         10,
         flat(10, 10, 20.0f),
         [](QZ_Dem& d) { return d.FillPits(); },
         0,
         {{55, 20.0f}}},
        {"pits refused below 10 columns",
         9,
         9,
         with(flat(9, 9, 20.0f), {{40, 1.0f}}),
         [](QZ_Dem& d) { return d.FillPits(); },
         0,
         {{40, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZ_Dem dem;
        MakeGrid(dem, c.nx, c.ny,
                 [&](int r, int col) { return c.cells[static_cast<std::size_t>(r * c.nx + col)]; });
        EXPECT_EQ(c.run(dem), c.result);
        for (const auto& [i, v] : c.expect)
            EXPECT_EQ(dem.GetData()[i], v) << "cell " << i;
    }

    // A pit filled once is gone the second time.
    QZ_Dem pit;
    MakeGrid(pit, 10, 10, [](int r, int c) { return r == 4 && c == 6 ? 95.0f : 100.0f; });
    EXPECT_EQ(pit.FillPits(), 1);
    // The pit now equals its neighbours, and an equal neighbour does not make a pit.
    EXPECT_EQ(pit.FillPits(), 0);
    EXPECT_EQ(pit.GetRows()[4][6], 100.0f);

    // Exactly 100 apart is no spike.
    QZ_Dem spike;
    MakeGrid(spike, 10, 4, [](int r, int c) { return r == 2 && c == 0 ? 450.0f : 350.0f; });
    EXPECT_EQ(spike.FixEdgeSpikes(), 1);
    EXPECT_EQ(spike.GetRows()[2][0], 450.0f);
}

TEST(DemClean, SavingAfterFillingAndRangeBookkeeping) {
    TempFolder folder;
    QZ_Dem dem;
    MakeGrid(dem, 3, 3, [](int r, int c) { return r == 1 && c == 1 ? -30000.0f : 10.0f; });
    EXPECT_EQ(dem.FillVoids(""), 1);
    // An empty path means fill only; nothing is saved.
    EXPECT_FALSE(std::filesystem::exists(folder / "filled.lem"));
    // No void is left after the first call, yet the grid is still saved and the result is 1.
    EXPECT_EQ(dem.FillVoids(folder / "filled.lem"), 1);
    QZ_Dem back;
    ASSERT_EQ(back.ReadFile(folder / "filled.lem", nullptr, 0, nullptr), 1);
    EXPECT_NEAR(back.GetRows()[1][1], 10.0f, 0.01f); // kind 0: two-byte cells
    // The result also covers the saving, so a path that cannot be written gives 0 although the
    // cells are fine.
    EXPECT_EQ(dem.FillVoids(folder / "no-such-folder/filled.lem"), 0);

    QZ_Dem voids;
    MakeGrid(voids, 2, 2, [](int, int) { return -30000.0f; });
    voids.GetHeader()->Zs = 2.0f;
    ASSERT_EQ(voids.UpdateZRange(), 1);
    // With no valid cell the range stays inverted, low above high, and the call still succeeds.
    // Code using the range has to expect this.
    EXPECT_EQ(voids.GetHeader()->Zmin, 2e10f);
    EXPECT_EQ(voids.GetHeader()->Zmax, -2e10f);
    QZ_Dem none;
    EXPECT_EQ(none.UpdateZRange(), 0);

    struct Block {
        float lo, hi;
        int result;
    };
    // Heights from 5 to 80 give 1, from -200 to -10 give 2 and from -10 to 30, on both sides of
    // zero, give 3. A flat 0.01 gives 0, and not for being flat: the flat grid of 5 below gives 1.
    for (const Block& b : {Block{5, 80, 1}, Block{-200, -10, 2}, Block{-10, 30, 3}, Block{0.01f, 0.01f, 0}}) {
        QZ_Dem block;
        MakeGrid(block, 4, 4, [&](int r, int c) { return r == 0 && c == 0 ? b.lo : (r == 3 ? b.hi : b.lo); });
        // The void lies inside the block; if it counted, the low bound would be -30000.
        block.GetRows()[2][2] = -30000.0f;
        float lo = 0, hi = 0;
        EXPECT_EQ(block.ClassifyBlock(0, 0, 4, 4, &lo, &hi), b.result) << b.lo << " " << b.hi;
        EXPECT_EQ(lo, b.lo);
        EXPECT_EQ(hi, b.hi);
    }
    QZ_Dem edge;
    MakeGrid(edge, 4, 4, [](int, int) { return 5.0f; });
    float lo = 0, hi = 0;
    EXPECT_EQ(edge.ClassifyBlock(2, 2, 10, 10, &lo, &hi), 1); // the part inside the grid
    EXPECT_EQ(none.ClassifyBlock(0, 0, 1, 1, &lo, &hi), 0);
}

TEST(DemClean, SplineSmoothingMatchesScipy) {
    TempFolder folder;
    struct Case {
        int nx, ny, k, order;
    };
    for (const Case& c : {Case{23, 17, 8, 4}, Case{30, 12, 6, 3}, Case{15, 15, 5, 2}}) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " k " << c.k << " order " << c.order);
        QZ_Dem dem;
        MakeGrid(dem, c.nx, c.ny, [](int r, int col) {
            // A smooth wave plus a rough part from 0 to 10, so the fit really has something to
            // smooth and differs from its input.
            return static_cast<float>(100.0 * std::sin(0.3 * col) * std::cos(0.2 * r) +
                                      ((r * 7 + col * 13) % 11));
        });
        DemHeader* h = dem.GetHeader();
        // The two axes get different lengths and starts away from zero, so swapped axes or
        // positions counted from zero would give another surface.
        h->Px0 = -1500.0f;
        h->Px1 = 2500.0f;
        h->Py0 = 300.0f;
        h->Py1 = 1900.0f;
        std::ostringstream in;
        in.precision(9);
        in << c.k << " " << c.order << "\n";
        for (int j = 0; j < c.nx; ++j)
            in << static_cast<float>(h->Px0 + j * (h->Px1 - h->Px0) / (c.nx - 1)) << " ";
        in << "\n";
        for (int i = 0; i < c.ny; ++i)
            in << static_cast<float>(h->Py0 + i * (h->Py1 - h->Py0) / (c.ny - 1)) << " ";
        in << "\n" << GridText(dem);
        // This input is written before the smoothing, which overwrites the cells.
        kelmu_test::WriteText(folder / "spline.txt", in.str());
        const std::vector<double> want = Numbers(Reference(folder, {"spline", folder / "spline.txt"}));
        ASSERT_EQ(dem.SmoothSpline(c.k, c.order), 1);
        ASSERT_EQ(want.size(), static_cast<std::size_t>(c.nx * c.ny));
        const std::vector<float> got = Cells(dem);
        // The margin grows with the value: at 100 it is 2e-4 x 101, about 0.02, and near zero it
        // is 2e-4.
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 2e-4 * (1.0 + std::fabs(want[i]))) << i;
    }
    // Fits that cannot be made leave the cells; a grid without columns is refused.
    QZ_Dem dem;
    MakeGrid(dem, 5, 5, Mixed);
    dem.GetHeader()->Px1 = 10.0f;
    dem.GetHeader()->Py1 = 10.0f;
    const std::vector<float> before = Cells(dem);
    // Three coefficients are too few for order 4. The result is 1 even so, which means that
    // success does not show that the cells were smoothed.
    EXPECT_EQ(dem.SmoothSpline(3, 4), 1);
    EXPECT_EQ(dem.SmoothSpline(9, 4), 1); // more coefficients than nodes
    EXPECT_EQ(Cells(dem), before);
    QZ_Dem none;
    EXPECT_EQ(none.SmoothSpline(5, 4), 0);
}

// ---- Outputs ----

TEST(DemOutput, SummaryLines) {
    TempFolder folder;
    QZ_Dem dem;
    MakeGrid(
        dem, 3, 2, [](int r, int c) { return r * 10.0f + c + 0.25f; }, 139.0f, 142.0f, 35.0f, 37.0f);
    // The summary prints the range held in the header, and the cells were filled directly, so the
    // range is set by hand.
    dem.GetHeader()->Zmin = 0.25f;
    dem.GetHeader()->Zmax = 12.25f;
    ASSERT_EQ(dem.WriteSummary(folder / "s.txt"), 1);
    // Values are printed with one decimal; 0.25 lies exactly between two and comes out as 0.2.
    // Grid row 0, the southern one, is printed first.
    EXPECT_EQ(kelmu_test::ReadText(folder / "s.txt"),
              "Range(W,S,E,N):  139.0000   35.0000  142.0000   37.0000\n"
              "Grids(X,Y): 3 2\n"
              "Z range:      0.2     12.2\n"
              "     0.2      1.2      2.2 \n"
              "    10.2     11.2     12.2 \n");
    EXPECT_EQ(dem.WriteSummary(folder / "none/s.txt"), 0);
}

TEST(DemOutput, MeshFilesReadByAStructReader) {
    TempFolder folder;
    constexpr float V = -30000.0f;
    QZ_Pal3C palette;
    ImageDesc image;
    ASSERT_EQ(AllocImage(image, 2, 2, 24), kImageOk);
    // The low byte is the first colour written, so this pixel gives 1 2 3. Image rows run from the
    // top: pixel (0, 0) colours vertex 2 and pixel (1, 1) colours vertex 1.
    SetImagePixel(image, 0, 0, 0x00030201); // top row: grid row 1
    SetImagePixel(image, 1, 1, 0x00060504);
    struct Case {
        const char* name;
        std::vector<float> cells;
        bool withPalette, withImage;
        std::string triangles;
    };
    // The square of four cells is split along the line from 1 to 2. A triangle with a void corner
    // is left out: cell 0 costs one triangle, while cell 1 belongs to both and leaves none.
    const Case cases[] = {
        {"plain", {1, 2, 3, 4}, false, false, "triangles 2\n0 1 2\n1 3 2\n"},
        {"cell 0 void", {V, 2, 3, 4}, false, false, "triangles 1\n1 3 2\n"},
        {"cell 1 void", {1, V, 3, 4}, false, false, "triangles 0\n"},
        {"image", {1, 2, 3, 4}, false, true, "triangles 2\n0 1 2\n1 3 2\n"},
        {"palette over image", {1, 2, 3, V}, true, true, "triangles 1\n0 1 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZ_Dem dem;
        MakeGrid(
            dem, 2, 2, [&](int r, int col) { return c.cells[static_cast<std::size_t>(r * 2 + col)]; }, 10.0f,
            12.0f, 40.0f, 42.0f);
        ASSERT_EQ(dem.WritePoints(folder / "m.bin", c.withImage ? &image : nullptr,
                                  c.withPalette ? &palette : nullptr),
                  1);
        const std::string text = Reference(folder, {"mesh", folder / "m.bin"});
        std::ostringstream vertices;
        vertices << "vertices 4\n";
        // All four vertices are written, the void one with its height of -30000, so the vertex
        // numbers in the triangles do not shift.
        for (int k = 0; k < 4; ++k)
            vertices << (10 + k % 2) << ".0 " << (40 + k / 2) << ".0 " << c.cells[static_cast<std::size_t>(k)]
                     << ".0\n";
        EXPECT_EQ(text.substr(0, vertices.str().size()), vertices.str());
        EXPECT_NE(text.find(c.triangles), std::string::npos) << text;
        // With both given, the palette wins over the image. The first vertex has height 1, so its
        // colour must be the one the palette gives for 1.
        if (c.withPalette) {
            unsigned char rgb[3];
            palette.ValueToBytes(1.0, rgb);
            std::ostringstream first;
            first << "colours 4\n" << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]) << "\n";
            EXPECT_NE(text.find(first.str()), std::string::npos) << text;
            EXPECT_NE(text.find("0 0 0\ntriangles"), std::string::npos) << text; // the void cell
        } else if (c.withImage) {
            // The pixels that were not set are black, which accounts for vertices 0 and 3.
            EXPECT_NE(text.find("colours 4\n0 0 0\n4 5 6\n1 2 3\n0 0 0\n"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("colours"), std::string::npos);
        }
    }
    QZ_Dem dem;
    EXPECT_EQ(dem.WritePoints(folder / "none/m.bin", nullptr, nullptr), 0);
    FreeImage(image);
}

TEST(DemOutput, RawImageFile) {
    TempFolder folder;
    ImageDesc image;
    ASSERT_EQ(AllocImage(image, 3, 2, 24), kImageOk);
    SetImagePixel(image, 0, 0, 0x00332211);
    SetImagePixel(image, 2, 1, 0x00665544);
    // The grid has no cells; writing an image takes everything from the image itself.
    QZ_Dem dem;
    ASSERT_EQ(dem.WriteImageRaw(image, folder / "i.raw"), 1);
    const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(folder / "i.raw");
    // Six bytes of heading and three bytes for each of 3 x 2 pixels make 24. Rows are not padded:
    // padding to four bytes would give 30.
    ASSERT_EQ(bytes.size(), 6u + 3 * 2 * 3);
    // The heading is three 16-bit values, low byte first, the last two being width and height. The
    // pixel at the top left follows, lowest byte first.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 9),
              (std::vector<unsigned char>{11, 0, 3, 0, 2, 0, 0x11, 0x22, 0x33}));
    EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 3, bytes.end()),
              (std::vector<unsigned char>{0x44, 0x55, 0x66}));
    EXPECT_EQ(dem.WriteImageRaw(image, folder / "none/i.raw"), 0);
    FreeImage(image);
}

TEST(DemOutput, KmlOverlayIsWellFormedWithAwkwardText) {
    TempFolder folder;
    QZ_Dem dem;
    MakeGrid(dem, 2, 2, Mixed, 139.5f, 140.5f, 35.25f, 36.0f);
    // The text holds all five characters that XML reserves, so each one needs its escape.
    ASSERT_EQ(dem.WriteKml(folder / "overlay.kml", "uplift < 2 m & \"creep\" 'zone' > 1"), 1);
    // xmllint prints no document here; a file that is not well formed gives a nonzero status,
    // which RunTool reports.
    RunTool(folder, {"xmllint", "--noout", folder / "overlay.kml"});
    const std::string text = kelmu_test::ReadText(folder / "overlay.kml");
    // The picture's name is the KML file's own name with a jpg ending and no folder, so the two
    // have to lie side by side.
    EXPECT_NE(text.find("<href>overlay.jpg</href>"), std::string::npos);
    EXPECT_NE(
        text.find(
            "<description>uplift &lt; 2 m &amp; &quot;creep&quot; &apos;zone&apos; &gt; 1</description>"),
        std::string::npos);
    EXPECT_NE(text.find("\t    <north>36.000000</north>\n\t    <south>35.250000</south>\n"
                        "\t    <east>140.500000</east>\n\t    <west>139.500000</west>\n"),
              std::string::npos);
    // The picture's name is escaped as well.
    ASSERT_EQ(dem.WriteKml(folder / "a&b.kml", "x"), 1);
    RunTool(folder, {"xmllint", "--noout", folder / "a&b.kml"});
    EXPECT_NE(kelmu_test::ReadText(folder / "a&b.kml").find("<href>a&amp;b.jpg</href>"), std::string::npos);
    EXPECT_EQ(dem.WriteKml(folder / "none/o.kml", "x"), 0);
}
