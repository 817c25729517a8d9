// Grids of other programs against GDAL: the fixtures are made in the set-up by
// tests/tools/foreign_grid_fixture.py (gdal_translate of synthetic ASCII grids) and the values are
// gdallocationinfo's of the sources; crops are checked against gdal_translate -srcwin.

#include "maps/dem.h"

#include "platform/process.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// One expected cell, from a "probe" line of refs.txt. The value is a double and the tests compare
// it with a float cell by EXPECT_EQ, so it must be exactly representable as a float for a match.
struct Probe {
    int column, row; // row counted from the north
    double value;
};

// All tests share one temporary folder and the reference lists parsed from refs.txt; the script
// that makes them runs once per suite. Tests also write their own files into that folder, so a new
// test needs file names that no other test relies on.
class ForeignGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        const std::string script = std::string(KELMU_TEST_DATA) + "/../tools/foreign_grid_fixture.py";
        int status = -1;
        // Two checks are needed: the return value tells whether the run itself worked, the status
        // how the script ended. The status starts at -1, so one that is never set fails the second
        // check, which prints the script's log.
        ASSERT_EQ(platform::RunRedirected({"/usr/bin/python3", script, folder_->Path()}, "/dev/null",
                                          Path("fixture.log"), &status),
                  0);
        ASSERT_EQ(status, 0) << kelmu_test::ReadText(Path("fixture.log"));
        // Each line of refs.txt starts with its kind: "probe" with name, column, row and value,
        // "crop" with a window and its cells, "mbox" with four box edges. Lines of another kind
        // are skipped.
        std::ifstream in(Path("refs.txt"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string kind;
            s >> kind;
            if (kind == "probe") {
                std::string name;
                Probe p{};
                s >> name >> p.column >> p.row >> p.value;
                (*probes_)[name].push_back(p);
            } else if (kind == "crop") {
                // The first four numbers are the window: column offset, row offset from the north,
                // width, height. The cells follow in the same vector, row by row from the north,
                // so cell (r, c) is at 4 + r * w + c.
                std::vector<double> v(4);
                for (double& x : v)
                    s >> x;
                double x;
                // The stream holds just this one line, so reading until it fails takes the cells
                // of this crop and no more.
                while (s >> x)
                    v.push_back(x);
                crops_->push_back(v);
            } else if (kind == "mbox") {
                // The order is west, south, east, north, which is how the metre test indexes it.
                for (double& x : *metreBox_)
                    s >> x;
            }
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Dereferences folder_, so it works only between the suite's set-up and tear-down.
    static std::string Path(const std::string& name) { return (*folder_) / name; }
    // A name without probe lines gets an empty list, not an exception, as operator[] inserts the
    // missing key.
    static const std::vector<Probe>& Probes(const std::string& name) { return (*probes_)[name]; }

    // The grid's cell at a position counted from the north.
    static float At(QZ_Dem& dem, int column, int row) {
        // The grid stores its rows from the south, so the row is mirrored: with 11 rows, row 0
        // from the north is GetRows()[10] and row 10 is GetRows()[0]. Column and row must lie
        // inside the grid, as nothing is checked here.
        return dem.GetRows()[dem.GetYdim() - 1 - row][column];
    }

    static TempFolder* folder_;
    static std::map<std::string, std::vector<Probe>>* probes_;
    static std::vector<std::vector<double>>* crops_;
    static std::vector<double>* metreBox_;
};

TempFolder* ForeignGridTest::folder_ = nullptr;
std::map<std::string, std::vector<Probe>>* ForeignGridTest::probes_ =
    new std::map<std::string, std::vector<Probe>>;
std::vector<std::vector<double>>* ForeignGridTest::crops_ = new std::vector<std::vector<double>>;
// Created with four elements because the "mbox" branch overwrites existing elements and does not
// append.
std::vector<double>* ForeignGridTest::metreBox_ = new std::vector<double>(4);

// The tolerance leaves room for float rounding: floats between 128 and 256 lie about 1.5e-5 apart,
// so rounding moves a longitude such as 139.1 by at most about 7.6e-6.
void ExpectBox(const DemHeader* h, double west, double east, double south, double north) {
    EXPECT_NEAR(h->West, west, 1e-5);
    EXPECT_NEAR(h->East, east, 1e-5);
    EXPECT_NEAR(h->South, south, 1e-5);
    EXPECT_NEAR(h->North, north, 1e-5);
}

// Writes a sparse file of the length with big-endian values at byte offsets.
void SparseFile(const std::string& path, std::uint64_t length,
                const std::vector<std::pair<std::uint64_t, std::vector<unsigned char>>>& at) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Each entry is sought on its own, so the offsets may come in any order; the global grid below
    // passes its last cell first. fseeko takes an off_t, which can go past 2 GB where that type
    // has 64 bits.
    for (const auto& [offset, bytes] : at) {
        ASSERT_EQ(fseeko(f, static_cast<off_t>(offset), SEEK_SET), 0);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    // Closing first flushes the buffered bytes before the length is set through the path. The
    // resize then extends the file with zeros, so a cell that was not written reads as 0.
    std::fclose(f);
    std::filesystem::resize_file(path, length);
}

} // namespace

TEST_F(ForeignGridTest, AsciiGridInDegreesMatchesGdal) {
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(Path("deg.asc"), nullptr, 0, nullptr), 1);
    const DemHeader* h = dem.GetHeader();
    ASSERT_EQ(h->Xdim, 13);
    ASSERT_EQ(h->Ydim, 11);
    EXPECT_EQ(h->Ver, 3);
    EXPECT_EQ(h->Bytes, 2);
    EXPECT_EQ(h->Zs, 1.0f);
    // The box runs along the outer cell edges: 13 columns of 0.25 degrees are 3.25, from 139 to
    // 142.25, and 11 rows are 2.75, from 35 to 37.75.
    ExpectBox(h, 139.0, 142.25, 35.0, 37.75);
    // Void cells are held as -30000, so a minimum of -500 shows that they stay out of the range.
    EXPECT_EQ(h->Zmin, -500.0f);
    EXPECT_EQ(h->Zmax, 954.0f);
    EXPECT_GT(h->Px1, h->Px0); // SetProjection applied
    // The ASCII reader replaces the source's no-data value -9999 by -30000; other values must
    // match exactly.
    for (const Probe& p : Probes("src"))
        EXPECT_EQ(At(dem, p.column, p.row), p.value == -9999 ? -30000.0f : p.value)
            << p.column << " " << p.row;

    DemHeader only;
    // On success this returns the version number, here 3 as in Ver above, whereas ReadFile returns
    // 1.
    ASSERT_EQ(ReadDemHeader(Path("deg.asc"), &only), 3);
    EXPECT_EQ(only.Xdim, 13);
    EXPECT_EQ(only.West, h->West);
    EXPECT_EQ(only.North, h->North);
    EXPECT_EQ(ReadAscHeader(Path("missing.asc"), &only), 0);
}

TEST_F(ForeignGridTest, AsciiGridWithoutNodataLineKeepsItsFirstRowAndZeros) {
    // The NODATA line of an ASCII grid is optional. Without it the cells start one line earlier,
    // so a reader that always skipped six header lines would lose the northern row.
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(Path("nonodata.asc"), nullptr, 0, nullptr), 1);
    ASSERT_EQ(dem.GetXdim(), 13);
    ASSERT_EQ(dem.GetYdim(), 11);
    for (const Probe& p : Probes("src0"))
        EXPECT_EQ(At(dem, p.column, p.row), p.value) << p.column << " " << p.row;
    EXPECT_EQ(dem.GetHeader()->Zmax, 954.0f);
}

TEST_F(ForeignGridTest, AsciiGridInMetresIsPlacedThroughZone53) {
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(Path("m.asc"), nullptr, 0, nullptr), 1);
    const DemHeader* h = dem.GetHeader();
    ASSERT_EQ(h->Xdim, 12);
    ASSERT_EQ(h->Ydim, 100);
    EXPECT_EQ(h->Res, 50);
    // In metres the bounds run from the first cell to the last, one step less than the cell count:
    // 1000 + 11 * 50 = 1550 and -2000 + 99 * 50 = 2950. The box in degrees above spans whole cells
    // instead.
    EXPECT_EQ(h->Px0, 1000.0f);
    EXPECT_EQ(h->Py0, -2000.0f);
    EXPECT_EQ(h->Px1, 1550.0f);
    EXPECT_EQ(h->Py1, 2950.0f);
    const std::vector<double>& box = *metreBox_;
    EXPECT_NEAR(h->West, box[0], 2e-5);
    EXPECT_NEAR(h->South, box[1], 2e-5);
    EXPECT_NEAR(h->East, box[2], 2e-5);
    EXPECT_NEAR(h->North, box[3], 2e-5);
    EXPECT_EQ(At(dem, 0, 0), 0.0f);
    EXPECT_EQ(At(dem, 11, 99), 132.0f);
}

TEST_F(ForeignGridTest, SrtmTilesTakeTheirCornerFromTheName) {
    struct Case {
        const char* name;
        float west, south;
    };
    // The name states the south-west corner, with S and W as negative: S01W078 starts at 78 W, 1 S
    // and reaches to 77 W and the equator.
    for (const Case& c : {Case{"N35E139", 139.0f, 35.0f}, Case{"S01W078", -78.0f, -1.0f}}) {
        SCOPED_TRACE(c.name);
        QZ_Dem dem;
        ASSERT_EQ(dem.ReadFile(Path(std::string(c.name) + ".hgt"), nullptr, 0, nullptr), 1);
        const DemHeader* h = dem.GetHeader();
        // A degree in steps of 3 arc seconds has 1200 intervals and so 1201 samples, the outer
        // ones on the tile's edges. The file is 1201 * 1201 * 2 = 2884802 bytes, which keeps it
        // below the limit for the finer tiles.
        ASSERT_EQ(h->Xdim, 1201);
        ASSERT_EQ(h->Ydim, 1201);
        ExpectBox(h, c.west, c.west + 1.0, c.south, c.south + 1.0);
        for (const Probe& p : Probes(c.name))
            EXPECT_EQ(At(dem, p.column, p.row), p.value) << p.column << " " << p.row;
        // The tile's void stays as it is and out of the range.
        EXPECT_EQ(h->Zmin, -100.0f);
        EXPECT_EQ(h->Zmax, 3899.0f);
    }
    // Above 2999999 bytes a tile is one of one arc second (a sparse file).
    SparseFile(Path("n10e020.hgt"), 3601ull * 3601 * 2, {{0, {0x00, 0x07}}});
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(Path("n10e020.hgt"), nullptr, 0, nullptr), 1);
    EXPECT_EQ(dem.GetXdim(), 3601);
    EXPECT_EQ(dem.GetYdim(), 3601);
    ExpectBox(dem.GetHeader(), 20.0, 21.0, 10.0, 11.0);
    // The file's first two bytes are its north-west sample, 7 in big-endian order, and land in the
    // last stored row. The lower-case name must give the same kind of corner as the upper-case
    // ones above.
    EXPECT_EQ(dem.GetRows()[3600][0], 7.0f);
}

TEST_F(ForeignGridTest, RawCellFormatsMatchGdal) {
    struct Case {
        const char* file;
        double west, east, south, north;
        float zMin, zMax;
    };
    // The formats place the same 13 x 11 cells differently. The .flt boxes run from first to last
    // cell centre (12 * 0.25 = 3 degrees), the .dem boxes start at the north-west centre and
    // extend by full cells (13 * 0.25 = 3.25), and the last two use the outer edges. Their range
    // of -14000 to 10000 is not that of the cells, whose maximum is 954.
    const Case cases[] = {
        {"flt_le.flt", 139.125, 142.125, 35.125, 37.625, -500.0f, 1499.0f}, // range from the header text
        {"flt_be.flt", 139.125, 142.125, 35.125, 37.625, -500.0f, 1499.0f}, // header found as .HDR
        {"gt_be.dem", 139.125, 142.375, 34.875, 37.625, -9999.0f, 954.0f},  // NODATA kept as a value
        {"gt_le.dem", 139.125, 142.375, 34.875, 37.625, -9999.0f, 954.0f},
        {"grid_short.grd", 139.0, 142.25, 35.0, 37.75, -14000.0f, 10000.0f},
        {"pds.img", 139.0, 142.25, 35.0, 37.75, -14000.0f, 10000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QZ_Dem dem;
        ASSERT_EQ(dem.ReadFile(Path(c.file), nullptr, 0, nullptr), 1);
        const DemHeader* h = dem.GetHeader();
        ASSERT_EQ(h->Xdim, 13);
        ASSERT_EQ(h->Ydim, 11);
        ExpectBox(h, c.west, c.east, c.south, c.north);
        EXPECT_EQ(h->Zmin, c.zMin);
        EXPECT_EQ(h->Zmax, c.zMax);
        EXPECT_EQ(h->Zs, 1.0f);
        // Unlike in the ASCII test nothing is mapped to -30000: a no-data cell must keep its raw
        // -9999 in these formats.
        for (const Probe& p : Probes("src"))
            EXPECT_EQ(At(dem, p.column, p.row), p.value) << p.column << " " << p.row;
    }
}

TEST_F(ForeignGridTest, SubBoxesCutTheRawValueAndPdsGrids) {
    // East, west, north, south: columns 2 .. 5 and rows 4 .. 7 from the north.
    const float sub[4] = {140.5f, 139.5f, 36.75f, 35.75f};
    for (const char* file : {"grid_short.grd", "pds.img"}) {
        SCOPED_TRACE(file);
        QZ_Dem dem;
        ASSERT_EQ(dem.ReadFile(Path(file), sub, 0, nullptr), 1);
        // With 0.25 degree cells from 139 E and 37.75 N, the west edge is column (139.5 - 139) /
        // 0.25 = 2 and the north edge row (37.75 - 36.75) / 0.25 = 4; one degree each way makes 4
        // x 4 cells.
        ASSERT_EQ(dem.GetXdim(), 4);
        ASSERT_EQ(dem.GetYdim(), 4);
        ExpectBox(dem.GetHeader(), 139.5, 140.5, 35.75, 36.75);
        // The whole grid from the same reader serves as reference, shifted by 2 columns and 4
        // rows; its own cells are compared with GDAL in the test before.
        QZ_Dem whole;
        ASSERT_EQ(whole.ReadFile(Path(file), nullptr, 0, nullptr), 1);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(At(dem, c, r), At(whole, c + 2, r + 4)) << c << " " << r;
    }
    // A box beside the source has no cells.
    const float outside[4] = {10.0f, 5.0f, 36.0f, 35.0f};
    // The box overlaps the source in latitude (35 to 36) but ends at 10 E, far west of 139 E. An
    // empty overlap must give 0, not a grid without cells.
    QZ_Dem dem;
    EXPECT_EQ(dem.ReadGrd(Path("grid_short.grd"), outside), 0);
}

TEST_F(ForeignGridTest, CropsMatchGdalSourceWindows) {
    QZ_Dem source;
    ASSERT_EQ(source.ReadFile(Path("deg.asc"), nullptr, 0, nullptr), 1);
    for (const std::vector<double>& crop : *crops_) {
        const int c0 = static_cast<int>(crop[0]), r0 = static_cast<int>(crop[1]);
        const int w = static_cast<int>(crop[2]), h = static_cast<int>(crop[3]);
        SCOPED_TRACE(testing::Message() << c0 << " " << r0 << " " << w << " " << h);
        QZ_Dem dem;
        // Read afresh for each window, since cropping changes the grid in place.
        ASSERT_EQ(dem.ReadFile(Path("deg.asc"), nullptr, 0, nullptr), 1);
        // -srcwin counts rows from the north; the grid from the south.
        ASSERT_EQ(dem.CropCells(c0, 11 - r0 - h, c0 + w, 11 - r0), 1);
        // CropCells takes west, south, east, north as cell indices with exclusive upper ends. A
        // window with r0 = 2 and h = 3 becomes rows 11 - 2 - 3 = 6 up to 9, so rows 6, 7 and 8
        // from the south.
        ASSERT_EQ(dem.GetXdim(), w);
        ASSERT_EQ(dem.GetYdim(), h);
        ExpectBox(dem.GetHeader(), 139.0 + 0.25 * c0, 139.0 + 0.25 * (c0 + w), 37.75 - 0.25 * (r0 + h),
                  37.75 - 0.25 * r0);
        // Guards the indexing below: a reference line with too few or too many cells stops the
        // test here.
        ASSERT_EQ(crop.size(), 4u + static_cast<std::size_t>(w * h));
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const double v = crop[4 + static_cast<std::size_t>(r * w + c)];
                EXPECT_EQ(At(dem, c, r), v == -9999 ? -30000.0f : v) << c << " " << r;
            }
        // The same window by its box.
        QZ_Dem byBox;
        ASSERT_EQ(byBox.ReadFile(Path("deg.asc"), nullptr, 0, nullptr), 1);
        const DemHeader* e = dem.GetHeader();
        // CropToBox takes west, east, south, north, another order than CropCells or the box of
        // ReadFile. The shift of 0.01 is 4 % of a cell, so the box lies off the cell edges and
        // must still select the same cells.
        ASSERT_EQ(byBox.CropToBox(e->West + 0.01f, e->East + 0.01f, e->South + 0.01f, e->North + 0.01f), 1);
        ASSERT_EQ(byBox.GetXdim(), w);
        ASSERT_EQ(byBox.GetYdim(), h);
        EXPECT_EQ(byBox.GetHeader()->West, e->West + 0.01f); // the box, not the cell edges
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                EXPECT_EQ(At(byBox, c, r), At(dem, c, r));
    }
}

TEST_F(ForeignGridTest, HeadersStatingMoreCellsThanTheFileHoldFail) {
    struct Case {
        const char* header; // written beside a copy of the good cells
        const char* data;
        const char* from;
        const char* good;
        const char* bad;
    };
    // The cells stay as they are and just the stated size grows or turns negative. For the first
    // case 12 rows of 13 floats need 624 bytes, while the file holds 11 * 13 * 4 = 572. Header and
    // data share a stem because the reader finds the header by the data file's name.
    const Case cases[] = {
        {"lie.hdr", "lie.flt", "flt_le.hdr", "nrows 11", "nrows 12"},
        {"lie2.hdr", "lie2.flt", "flt_le.hdr", "ncols 13", "ncols 99999"},
        {"lie.hdr", "lie.dem", "gt_be.hdr", "NCOLS         13", "NCOLS         14"},
        {"lie.lbl", "lie.img", "pds.lbl", "LINE_LAST_PIXEL = 11", "LINE_LAST_PIXEL = 12"},
        {"lie.lbl", "lie.img", "pds.lbl", "SAMPLE_LAST_PIXEL = 13", "SAMPLE_LAST_PIXEL = -13"},
    };
    const std::map<std::string, std::string> dataOf = {
        {"flt_le.hdr", "flt_le.flt"}, {"gt_be.hdr", "gt_be.dem"}, {"pds.lbl", "pds.img"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        std::string text = kelmu_test::ReadText(Path(c.from));
        // The search is exact, down to the run of blanks in the .dem header. If the fixture's
        // wording changes, the test stops here instead of going on with an unaltered header.
        const std::size_t at = text.find(c.good);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.good), c.bad);
        kelmu_test::WriteText(Path(c.header), text);
        // Overwriting is needed because two cases use lie.img; copy_file would otherwise throw on
        // the second.
        std::filesystem::copy_file(Path(dataOf.at(c.from)), Path(c.data),
                                   std::filesystem::copy_options::overwrite_existing);
        QZ_Dem dem;
        EXPECT_EQ(dem.ReadFile(Path(c.data), nullptr, 0, nullptr), 0);
        // A failed read must leave an empty grid, with neither cells nor dimensions taken from the
        // false header.
        EXPECT_EQ(dem.GetCellCount(), 0u);
        EXPECT_EQ(dem.GetXdim(), 0);
    }
    // The raw-value header's rows one too many.
    std::vector<unsigned char> bytes = kelmu_test::ReadBytes(Path("grid_short.grd"));
    // Bytes 4 to 7 hold the row count, low byte first, so this one byte turns 11 into 12.
    bytes[4] = 12;
    kelmu_test::WriteBytes(Path("lie_short.grd"), bytes);
    QZ_Dem dem;
    EXPECT_EQ(dem.ReadFile(Path("lie_short.grd"), nullptr, 0, nullptr), 0);
    EXPECT_EQ(dem.GetCellCount(), 0u);
}

TEST_F(ForeignGridTest, CutAndDamagedFilesFailCleanly) {
    struct Case {
        const char* file;
        const char* sidecar; // copied beside each variant
        // Byte offsets of the size fields inside the data file. Only the .grd has them there,
        // columns at 0 and rows at 4; the other formats state their size in the sidecar.
        std::vector<std::size_t> counts;
    };
    const Case cases[] = {{"flt_le.flt", "flt_le.hdr", {}},
                          {"gt_be.dem", "gt_be.hdr", {}},
                          {"grid_short.grd", nullptr, {0, 4}},
                          {"pds.img", "pds.lbl", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        kelmu_test::SweepOptions options;
        options.countOffsets = c.counts;
        // An empty string tells the reading function below that the format has no sidecar.
        const std::string sidecar = c.sidecar ? Path(c.sidecar) : std::string();
        kelmu_test::CutAndDamageSweep(
            [&](const std::string& path) {
                if (!sidecar.empty()) {
                    // Swaps the last three characters, so a variant ending in .flt gets a
                    // neighbour ending in .hdr. Both extensions must have three letters. The
                    // sidecar is copied intact, so the damage is confined to the cells' file.
                    const std::string beside =
                        path.substr(0, path.size() - 3) + sidecar.substr(sidecar.size() - 3);
                    std::filesystem::copy_file(sidecar, beside,
                                               std::filesystem::copy_options::overwrite_existing);
                }
                QZ_Dem dem;
                kelmu_test::ReadOutcome out;
                out.succeeded = dem.ReadFile(path, nullptr, 0, nullptr) == 1;
                // Success counts as untouched by definition; after a failure the grid must be
                // empty.
                out.untouched = out.succeeded || (dem.GetCellCount() == 0 && dem.GetXdim() == 0);
                // Only the full 13 x 11 size counts, so a grid read in part from a cut file is not
                // consistent.
                out.consistent = dem.GetXdim() == 13 && dem.GetYdim() == 11;
                return out;
            },
            Path(c.file), options);
    }
}

TEST_F(ForeignGridTest, PdsLabelEastOf180IsShiftedWest) {
    // 8 samples over 180 .. 359.9 east become -180 .. -0.1.
    kelmu_test::WriteText(Path("wrap.lbl"),
                          "LINE_LAST_PIXEL = 2\nSAMPLE_LAST_PIXEL = 8\nMINIMUM_LATITUDE = 0\n"
                          "MAXIMUM_LATITUDE = 10\nWESTERNMOST_LONGITUDE = 180\n"
                          "EASTERNMOST_LONGITUDE = 359.9\n");
    std::vector<unsigned char> cells(2 * 8 * 2);
    // The vector starts as zeros, so setting the odd bytes is enough: the high byte of each cell
    // stays 0.
    for (std::size_t i = 0; i < 16; ++i)
        cells[2 * i + 1] = static_cast<unsigned char>(i); // big-endian 0 .. 15
    kelmu_test::WriteBytes(Path("wrap.img"), cells);
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(Path("wrap.img"), nullptr, 0, nullptr), 1);
    ExpectBox(dem.GetHeader(), -180.0, -0.1, 0.0, 10.0);
    EXPECT_EQ(dem.GetXdim(), 8);
    // The shift by 360 degrees changes the box, not the order of the samples. Values 0 to 7 are
    // the first line, stored as row 1, and 8 to 15 the second, stored as row 0.
    EXPECT_EQ(dem.GetRows()[1][0], 0.0f); // the northern line
    EXPECT_EQ(dem.GetRows()[0][7], 15.0f);
}

TEST_F(ForeignGridTest, LargeRawValueGridsAreThinnedWithWideOffsets) {
    // A "short" grid of 8193 columns: step 2 (8193 is above 4096, 8193 / 2 is not), 4096 x 1 cells.
    {
        const int columns = 8193, rows = 3;
        // The layout is a 24 byte header, two 32-bit counts and four floats, followed by two bytes
        // per cell.
        std::vector<unsigned char> bytes(24 + static_cast<std::size_t>(columns) * rows * 2);
        // Writes the low byte first whatever the byte order of the host.
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        // West, east, south, north, another order than in the box passed to ReadFile; 81.93 / 8193
        // gives cells of 0.01 degrees.
        float box[4] = {0.0f, 81.93f, 0.0f, 0.03f};
        put32(0, columns);
        put32(4, rows);
        for (int i = 0; i < 4; ++i) {
            std::uint32_t u;
            std::memcpy(&u, &box[i], 4);
            put32(8 + 4 * i, u);
        }
        // Fills just the first row in the file, the one kept when 3 rows are thinned to 3 / 2 = 1.
        // Values stay below 200, so the low byte suffices.
        for (int c = 0; c < columns; ++c)
            bytes[24 + 2 * static_cast<std::size_t>(c)] = static_cast<unsigned char>(c % 200);
        kelmu_test::WriteBytes(Path("wide_short.grd"), bytes);
        QZ_Dem dem;
        ASSERT_EQ(dem.ReadFile(Path("wide_short.grd"), nullptr, 0, nullptr), 1);
        EXPECT_EQ(dem.GetXdim(), 4096);
        EXPECT_EQ(dem.GetYdim(), 1);
        // Step 2 takes grid column 5 from source column 10; column 150 comes from 300, where 300 %
        // 200 = 100.
        EXPECT_EQ(dem.GetRows()[0][5], 10.0f);
        EXPECT_EQ(dem.GetRows()[0][150], 100.0f); // source column 300
    }
    // The default 14.9 GB float grid (sparse), all longitudes north of 80 S: 86401 x 2400 cells in
    // the box, step 22 as for the whole globe, 3927 x 109 cells from source row 40800 on; the last
    // cell lies 14.9 GB into the file.
    const std::uint64_t columns = 86401, rows = 43201;
    const std::uint64_t length = columns * rows * 4;
    // The file's rows run from the south at 240 per degree, so the box edge at latitude 80 is (80
    // + 90) * 240 = row 40800. That cell becomes GetRows()[0][0].
    const std::uint64_t first = (40800ull * columns) * 4;
    // The steps to the last cell are one less than the counts: 108 rows and 3926 columns of 22.
    // Its cell index, 3730535948, no longer fits a signed 32-bit integer, and its byte offset fits
    // no 32-bit type.
    const std::uint64_t last = ((40800ull + 108 * 22) * columns + 3926ull * 22) * 4;
    SparseFile(Path("global.grd"), length, {{last, {0x44, 0x9a, 0x50, 0x00}}, {first, {0xc2, 0x28, 0, 0}}});
    const float north[4] = {180.0f, -180.0f, 90.0f, 80.0f};
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(Path("global.grd"), north, 0, nullptr), 1);
    EXPECT_EQ(dem.GetXdim(), 3927);
    EXPECT_EQ(dem.GetYdim(), 109);
    EXPECT_EQ(dem.GetRows()[0][0], -42.0f);
    EXPECT_EQ(dem.GetRows()[108][3926], 1234.5f);
    std::filesystem::remove(Path("global.grd"));
}

TEST_F(ForeignGridTest, Gtopo30TileOfTheStandardSize) {
    // A tile of 4800 x 6000 cells of 30 seconds from 180 W, 90 N (a sparse data file).
    kelmu_test::WriteText(Path("w180n90.hdr"),
                          "BYTEORDER      M\nLAYOUT       BIL\nNROWS         6000\n"
                          "NCOLS         4800\nNBANDS        1\nNBITS         16\n"
                          "BANDROWBYTES         9600\nTOTALROWBYTES        9600\n"
                          "BANDGAPBYTES         0\nNODATA        -9999\n"
                          "ULXMAP        -180\nULYMAP        90\n"
                          "XDIM          0.008333333333\nYDIM          0.008333333333\n");
    SparseFile(Path("w180n90.dem"), 4800ull * 6000 * 2,
               {{0, {0x01, 0x00}}, {9600ull * 5999 + 9598, {0xd8, 0xf1}}});
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(Path("w180n90.dem"), nullptr, 0, nullptr), 1);
    ASSERT_EQ(dem.GetXdim(), 4800);
    ASSERT_EQ(dem.GetYdim(), 6000);
    // 4800 * 0.008333333333 is just short of 40 degrees and 6000 times it just short of 50, hence
    // the comparison within a few float steps.
    EXPECT_FLOAT_EQ(dem.GetHeader()->East, -140.0f);
    EXPECT_FLOAT_EQ(dem.GetHeader()->South, 40.0f);
    // The first cell is 01 00, which is 256 in big-endian order and would be 1 if the bytes were
    // swapped. The last cell of the file is the south-east one and checks the sign as well.
    EXPECT_EQ(dem.GetRows()[5999][0], 256.0f);
    EXPECT_EQ(dem.GetRows()[0][4799], -9999.0f);
    EXPECT_EQ(dem.GetHeader()->Zmin, -9999.0f);
    EXPECT_EQ(dem.GetHeader()->Zmax, 256.0f);
    std::filesystem::remove(Path("w180n90.dem"));
}

TEST_F(ForeignGridTest, GlobalThirtySecondGridDefaultsToEastAsia) {
    const std::uint64_t rowBytes = 43200 * 2;
    // Source row 4800 (50 N) and column 32400 (90 E) are the grid's north-west cell.
    const std::uint64_t north = 612 + 4800 * rowBytes + 32400 * 2;  // grid (5999, 0)
    // The last row and column of the box, 4800 + 6000 - 1 and 32400 + 7200 - 1. At 120 cells per
    // degree the box spans 60 by 50 degrees.
    const std::uint64_t south = 612 + 10799 * rowBytes + 39599 * 2; // grid (0, 7199)
    SparseFile(Path("globe.nc"), 612 + 21600 * rowBytes, {{north, {0x01, 0x02}}, {south, {0xff, 0x38}}});
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(Path("globe.nc"), nullptr, 0, nullptr), 1);
    ASSERT_EQ(dem.GetXdim(), 7200);
    ASSERT_EQ(dem.GetYdim(), 6000);
    ExpectBox(dem.GetHeader(), 90.0, 150.0, 0.0, 50.0);
    EXPECT_EQ(dem.GetHeader()->Ver, 2);
    EXPECT_EQ(dem.GetRows()[5999][0], 258.0f);
    EXPECT_EQ(dem.GetRows()[0][7199], -200.0f);
    EXPECT_EQ(dem.GetRows()[3000][3000], 0.0f);
    // One byte short of the box's last row: not the global grid.
    std::filesystem::resize_file(Path("globe.nc"), 612 + 10800 * rowBytes - 1);
    // Row 10799 must be present to its full width, although the box ends at column 39599. The same
    // object still held the grid read above, so the zero cell count also shows that a failed read
    // discards earlier contents.
    EXPECT_EQ(dem.ReadFile(Path("globe.nc"), nullptr, 0, nullptr), 0);
    EXPECT_EQ(dem.GetCellCount(), 0u);
    std::filesystem::remove(Path("globe.nc"));
}

TEST_F(ForeignGridTest, MissingFilesFail) {
    // One name for each extension, since ReadFile chooses the format by it and each path must
    // report the failure itself.
    for (const char* name :
         {"none.asc", "none.flt", "none.hgt", "none.dem", "none.nc", "none.grd", "none.img"}) {
        QZ_Dem dem;
        EXPECT_EQ(dem.ReadFile(Path(name), nullptr, 0, nullptr), 0) << name;
    }
    // A float grid without its header.
    std::filesystem::copy_file(Path("flt_le.flt"), Path("alone.flt"));
    QZ_Dem dem;
    EXPECT_EQ(dem.ReadFile(Path("alone.flt"), nullptr, 0, nullptr), 0);
}
