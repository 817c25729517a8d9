/*
 * Reads small elevation grids in the native format and checks the cells, box, scale, range, pages
 * and stamps that come out, then writes grids and checks the bytes at fixed offsets of the file.
 * Most files have a 512-byte header followed by the cells; version 1 has a shorter one and takes
 * its box from the file name. Reading turns stored numbers into heights and resets the scale in
 * memory, so the writing tests look at the raw bytes as well as at a second read. Failed reads
 * must leave the grid empty, and headers that claim far too many cells must be refused before
 * memory is taken.
 */
#include "maps/dem.h"

#include "core/array_alloc.h"
#include "core/numeric_grid.h"
#include "dem_test_support.h"
#include "platform/prompt.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using demtest::DemData;
using demtest::F32At;
using demtest::I16At;
using demtest::ReadBytes;
using demtest::TempFolder;
using demtest::WriteBytes;

namespace {

// A copy of the whole block, with all values of a cell if there are several, so it outlives the
// next read into the same grid.
std::vector<float> Cells(QZ_Dem& dem) {
    return std::vector<float>(dem.GetData(), dem.GetData() + dem.GetCellCount());
}

// A grid of xdim x ydim cells with the values given row by row (south first).
void MakeGrid(QZ_Dem& dem, int xdim, int ydim, const std::vector<float>& values, float zs = 1.0f) {
    DemHeader h = demtest::NativeHeader(xdim, ydim, 139, 141, 35, 37);
    h.Zs = zs;
    // A failed ASSERT leaves just this helper, and the calling test goes on. The loop below does
    // not check the size either: values may not be longer than the grid.
    ASSERT_EQ(dem.Create(&h), 1);
    for (std::size_t i = 0; i < values.size(); ++i)
        dem.GetData()[i] = values[i];
}

} // namespace

// The name gives the north-west corner and the box reaches 40 degrees east and 50 south of it:
// e100n40 covers 100 .. 140 and 40 down to -10. The upper-case name yields no box, so its bounds
// stay 0.
TEST(DemNativeRead, VersionOneBoxFromLowerCaseName) {
    struct {
        const char* name;
        float west, north, east, south;
    } cases[] = {{"e100n40", 100, 40, 140, -10}, {"w180n90", -180, 90, -140, 40}, {"E100N41", 0, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QZ_Dem dem;
        ASSERT_EQ(dem.ReadFile(DemData(c.name), nullptr, 0, nullptr), 1);
        const DemHeader* h = dem.GetHeader();
        EXPECT_EQ(h->West, c.west);
        EXPECT_EQ(h->North, c.north);
        EXPECT_EQ(h->East, c.east);
        EXPECT_EQ(h->South, c.south);
        EXPECT_EQ(h->Vals, 1);
        EXPECT_EQ(h->Pages, 1);
        EXPECT_EQ(Cells(dem), (std::vector<float>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(dem.GetFileName(), DemData(c.name));
    }
    // The header reader takes no box from the name.
    DemHeader h;
    EXPECT_EQ(ReadDemHeader(DemData("e100n40"), &h), 1);
    EXPECT_EQ(h.West, 0.0f);
}

TEST(DemNativeRead, TwoByteScaleVoidsRangeAndProjection) {
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(DemData("zs01.lem"), nullptr, 0, nullptr), 1);
    const std::vector<float> cells = Cells(dem);
    // The file stores 1234, -29001 and -29000 with a scale of 0.1. The void test comes before
    // scaling: -29001 is a void and becomes -30000, while -29000 is still a height and becomes
    // -2900.
    EXPECT_FLOAT_EQ(cells[0], 123.4f);
    EXPECT_EQ(cells[1], -30000.0f);
    EXPECT_FLOAT_EQ(cells[2], -2900.0f);
    const DemHeader* h = dem.GetHeader();
    // The cells already hold metres, so the scale in memory is 1 although the file says 0.1.
    EXPECT_EQ(h->Zs, 1.0f);
    // Zmin = Zmax in the file: found again over the valid cells.
    EXPECT_FLOAT_EQ(h->Zmin, -2900.0f);
    EXPECT_FLOAT_EQ(h->Zmax, 123.4f);
    // pyproj walking the box 139..141 E, 35..37 N (tests/tools/geo_proj_reference.py).
    EXPECT_NEAR(h->Px0, -92387.0451, 0.05);
    EXPECT_NEAR(h->Py0, -111367.7253, 0.05);
    EXPECT_NEAR(h->Px1, -92387.0451 + 182516.0953, 0.05);
    EXPECT_NEAR(h->Py1, -111367.7253 + 223698.9985, 0.05);
    // 60838 m a cell does not fit the field: held at its bound.
    EXPECT_EQ(h->Res, 32767);
    DemHeader wide = *h;
    // With 1200 columns a cell is 182516 / 1200 = 152.1 m wide, which fits and is kept as 152.
    wide.Xdim = 1200;
    QZ_Dem::SetProjection(&wide);
    EXPECT_EQ(wide.Res, 152);
}

TEST(DemNativeRead, OneByteCellsHaveTheirOwnBuffer) {
    // 9 cells: reading bytes into the float block's last quarter would run 1 byte past it.
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(DemData("u8_zs05.lem"), nullptr, 0, nullptr), 1);
    EXPECT_EQ(dem.GetCellCount(), 9u);
    // 200 and 255 come back as they are, which shows that the bytes are read unsigned.
    EXPECT_EQ(Cells(dem), (std::vector<float>{200, 0, 255, 1, 2, 3, 4, 5, 6}));
}

TEST(DemNativeRead, RunLengthPairs) {
    QZ_Dem one;
    // The 1000 equal cells are stored as four pairs of value and count, so neighbouring pairs may
    // repeat a value.
    ASSERT_EQ(one.ReadFile(DemData("rle8.lem"), nullptr, 0, nullptr), 1);
    EXPECT_EQ(Cells(one), std::vector<float>(1000, 7.0f));
    QZ_Dem two;
    ASSERT_EQ(two.ReadFile(DemData("rle16.lem"), nullptr, 0, nullptr), 1);
    EXPECT_EQ(Cells(two), (std::vector<float>{50, 50, 50, -30000, -30000, -2, -2, -2}));
}

TEST(DemNativeRead, PagesAndStamps) {
    // The stamps tell the pages apart, and the first cell is 100 times the page number. A negative
    // page, -7 as well as -1, takes the last one.
    struct {
        int page;
        double stamp;
        float first;
    } cases[] = {{0, 10.5, 0}, {1, 20.5, 100}, {2, 30.5, 200}, {-1, 30.5, 200}, {-7, 30.5, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        QZ_Dem dem;
        double stamp = -1;
        ASSERT_EQ(dem.ReadFile(DemData("pages3.lem"), nullptr, c.page, &stamp), 1);
        EXPECT_EQ(stamp, c.stamp);
        EXPECT_EQ(Cells(dem), (std::vector<float>{c.first, c.first + 1, c.first + 2, c.first + 3}));
        // GetPage gives back the number asked for, so after a read of page -1 it is still -1 and
        // not 2.
        EXPECT_EQ(dem.GetPage(), c.page);
    }
    // Past the last page there is nothing to read.
    QZ_Dem dem;
    double stamp = -1;
    EXPECT_EQ(dem.ReadFile(DemData("pages3.lem"), nullptr, 3, &stamp), 0);
    EXPECT_EQ(dem.GetData(), nullptr);

    ASSERT_EQ(dem.ReadFile(DemData("pages3.lem"), nullptr, 2, nullptr), 1);
    // After the last page NextPage wraps round to the first. It returns the stamp of the page it
    // has loaded.
    EXPECT_EQ(dem.NextPage(), 10.5);
    EXPECT_EQ(dem.GetData()[0], 0.0f);
    EXPECT_EQ(dem.NextPage(), 20.5);
    EXPECT_EQ(dem.GetData()[0], 100.0f);

    // A one-page file has no stamp.
    QZ_Dem single;
    // Preset to -1, so that the 0 below shows the reader wrote it.
    stamp = -1;
    ASSERT_EQ(single.ReadFile(DemData("zs01.lem"), nullptr, 0, &stamp), 1);
    EXPECT_EQ(stamp, 0.0);
}

TEST(DemNativeRead, StoredPagesKeptAndValuesPerCellForced) {
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(DemData("vals_pages.lem"), nullptr, 0, nullptr), 1);
    EXPECT_EQ(dem.GetHeader()->Pages, 5);
    // The file's header says 11 values a cell, as the header reader shows below, but the grid is
    // read with one.
    EXPECT_EQ(dem.GetHeader()->Vals, 1);
    EXPECT_EQ(Cells(dem), (std::vector<float>{1.5f, 2.5f}));
    DemHeader h;
    // The result 2 is not the number of pages, which the grid above reports as 5.
    EXPECT_EQ(ReadDemHeader(DemData("vals_pages.lem"), &h), 2);
    EXPECT_EQ(h.Vals, 11);
}

TEST(DemNativeRead, TwoValuesACellFillABlockOfTheirOwnSize) {
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(DemData("vals2.lem"), nullptr, 0, nullptr), 1);
    EXPECT_EQ(dem.GetCellCount(), 8u);
    // The block holds the first value of all four cells, then the second value of all four: 2 x 2
    // cells times 2 values make 8.
    EXPECT_EQ(Cells(dem), (std::vector<float>{1, 2, 3, 4, 11, 12, 13, 14}));
    // The rows run over the first values.
    EXPECT_EQ(dem.GetRows()[1][0], 3.0f);
}

TEST(DemNativeRead, OnePageStampToldBySize) {
    QZ_Dem dem;
    double stamp = 0;
    ASSERT_EQ(dem.ReadFile(DemData("stamp1.lem"), nullptr, 0, &stamp), 1);
    EXPECT_EQ(stamp, 2.5);
    EXPECT_EQ(Cells(dem), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // The same from the variable's grid file writer.
    TempFolder folder;
    // Indexed column first, 3 columns of 2 rows, while the file runs row by row. Row 0 is
    // therefore 0, 10, 20 and row 1 is 1, 11, 21.
    double** data = AllocDouble2D(3, 2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            data[i][j] = 10.0 * i + j;
    {
        // The inner scope ends the variable before the array is released. The array stays the
        // test's own to free.
        QZ_Var2D v;
        v.AttachGrid("depth", "km", data, nullptr, 3, 2, 0, 0.0, 21.0, 1.0, 0, 0);
        ASSERT_EQ(v.SaveGridFile(folder / "var.lem", 0, 2, 0, 1, "", 7.25, "", 8), 1);
        ASSERT_EQ(v.SaveGridFile(folder / "var4.lem", 0, 2, 0, 1, "", -1.5, "", 4), 1);
    }
    FreeArray2D(data);
    for (const char* name : {"var.lem", "var4.lem"}) {
        SCOPED_TRACE(name);
        QZ_Dem fromVar;
        ASSERT_EQ(fromVar.ReadFile(folder / name, nullptr, 0, &stamp), 1);
        EXPECT_EQ(stamp, std::string(name) == "var.lem" ? 7.25 : -1.5);
        EXPECT_EQ(Cells(fromVar), (std::vector<float>{0, 10, 20, 1, 11, 21}));
    }
}

TEST(DemNativeRead, ShortFileAndFailures) {
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(DemData("short16.lem"), nullptr, 0, nullptr), 1);
    // The header promises 16 cells but the file holds 5. The read still succeeds and the rest
    // become voids.
    std::vector<float> expect(16, -30000.0f);
    for (int i = 0; i < 5; ++i)
        expect[i] = static_cast<float>(i + 1);
    EXPECT_EQ(Cells(dem), expect);

    TempFolder folder;
    std::vector<std::uint8_t> bytes = ReadBytes(DemData("zs01.lem"));
    // Byte 2 belongs to the marks that open the file, 20 and 37. With 38 there the file is
    // refused, and the grid read just before is gone from the header too.
    bytes[2] = 38;
    WriteBytes(folder / "marks.lem", bytes);
    EXPECT_EQ(dem.ReadFile(folder / "marks.lem", nullptr, 0, nullptr), 0);
    EXPECT_EQ(dem.GetHeader()->Mark1, 0);
    EXPECT_EQ(dem.GetHeader()->Xdim, 0);
    EXPECT_EQ(dem.ReadFile(folder / "missing.lem", nullptr, 0, nullptr), 0);
    // Three bytes with the right start, but too short for any header.
    WriteBytes(folder / "tiny.lem", {20, 0, 37});
    EXPECT_EQ(dem.ReadFile(folder / "tiny.lem", nullptr, 0, nullptr), 0);

    // Foreign endings go to their own readers, which refuse a native file; ".tiff" is a native name.
    WriteBytes(folder / "grid.asc", ReadBytes(DemData("zs01.lem")));
    // The upper-case ending shows that the match on foreign endings ignores case here.
    WriteBytes(folder / "grid.NC", ReadBytes(DemData("zs01.lem")));
    WriteBytes(folder / "grid.tiff", ReadBytes(DemData("zs01.lem")));
    EXPECT_EQ(dem.ReadFile(folder / "grid.asc", nullptr, 0, nullptr), 0);
    EXPECT_EQ(dem.ReadFile(folder / "grid.NC", nullptr, 0, nullptr), 0);
    EXPECT_EQ(dem.ReadFile(folder / "grid.tiff", nullptr, 0, nullptr), 1);

    // The grid still holds the cells of grid.tiff at this point, so the empty header and null data
    // below show that a failed allocation drops the old grid as well. The setting goes back to -1
    // before anything else allocates.
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(dem.ReadFile(DemData("zs01.lem"), nullptr, 0, nullptr), 0);
    kelmu_alloc::FailAfter(-1);
    EXPECT_EQ(dem.GetHeader()->Xdim, 0);
    EXPECT_EQ(dem.GetData(), nullptr);
}

namespace {

using Grid = std::vector<std::uint8_t>;

// Low byte first, the byte order of the files. There is no bounds check, so at + 1 must lie inside
// the buffer.
void PutU16(Grid& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v & 0xff);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A fixture with its sizes (and values a cell) replaced, cut or grown to bytes.
Grid Resized(const char* fixture, unsigned xdim, unsigned ydim, std::size_t bytes, int vals = 1) {
    Grid b = ReadBytes(DemData(fixture));
    // The resize comes first so that the new sizes are patched into the final buffer; bytes added
    // beyond the fixture are 1. At least 12 bytes are needed for the two sizes.
    b.resize(bytes, 1);
    PutU16(b, 8, xdim);
    PutU16(b, 10, ydim);
    // Version 1 files of 20 or 22 bytes end before offset 46, and writing the values a cell there
    // would run past the buffer.
    if (bytes >= 48)
        PutU16(b, 46, static_cast<unsigned>(vals));
    return b;
}

// Headers that once made the reader allocate gigabytes for a file of a few bytes.
std::vector<Grid> HugeHeaders() {
    // The order matters: the test below gives the first two entries a version 1 name. 65535 x
    // 65535 cells as floats would take about 17 GB.
    return {
        Resized("e100n40", 0xffff, 0xffff, 20),       // version 1, no cell in the file
        Resized("e100n40", 0xffff, 0xffff, 22),       // version 1, one int16 cell
        Resized("zs01.lem", 0xffff, 0xfeed, 516, 10), // ten values a cell, two int16 cells
        Resized("rle8.lem", 0xffff, 0xffff, 512 + 8), // four run-length pairs expand to 1000 cells
    };
}

} // namespace

// A plain page may have at most 64 times the cells the file holds and a run-length page what its
// pairs expand to: beyond that the grid is refused with a message before its cells are sized.
TEST(DemNativeRead, HeadersClaimingFarMoreCellsThanTheFileAreRefused) {
    TempFolder folder;
    std::vector<Grid> huge = HugeHeaders();
    huge.push_back(Resized("pages3.lem", 2, 2, 512 + 8 + 16)); // page 2 of 3 lies past the end
    for (std::size_t k = 0; k < huge.size(); ++k) {
        SCOPED_TRACE(k);
        // Version 1 files need a name that gives the box. Entry 4 is the paged file added last,
        // and it alone is read at page 2.
        const std::string path = folder / (k < 2 ? "e100n40" : "huge.lem");
        WriteBytes(path, huge[k]);
        for (bool plain : {false, true}) {
            if (plain && k == 4)
                continue; // the plain reader has no pages
            QZ_Dem dem;
            // A fresh prompter for each read, so that the count of one text below belongs to this
            // read alone.
            platform::ScriptedPrompter prompter;
            platform::ScopedPrompter installed(prompter);
            EXPECT_EQ(plain ? dem.ReadPlain(path) : dem.ReadFile(path, nullptr, k == 4 ? 2 : 0, nullptr), 0);
            EXPECT_EQ(dem.GetData(), nullptr);
            EXPECT_EQ(dem.GetHeader()->Xdim, 0);
            ASSERT_EQ(prompter.Texts().size(), 1u);
            EXPECT_NE(prompter.Texts()[0].find("is far more than the file holds"), std::string::npos)
                << prompter.Texts()[0];
        }
    }
    // One int16 cell of 64 reads, the others voids; of 65 the grid is refused.
    for (unsigned xdim : {64u, 65u}) {
        SCOPED_TRACE(xdim);
        WriteBytes(folder / "one.lem", Resized("zs01.lem", xdim, 1, 514));
        QZ_Dem dem;
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter installed(prompter);
        EXPECT_EQ(dem.ReadFile(folder / "one.lem", nullptr, 0, nullptr), xdim == 64 ? 1 : 0);
        if (xdim == 64) {
            EXPECT_FLOAT_EQ(dem.GetData()[0], 123.4f);
            EXPECT_EQ(dem.GetData()[63], -30000.0f);
        }
    }
}

TEST(DemNativeRead, CutAndDamageSweep) {
    kelmu_test::SweepOptions options;
    options.mayReadFrom = 512 + 2; // one int16 cell of the three
    options.countOffsets = {8};    // Xdim and Ydim at once
    options.refused = HugeHeaders();
    kelmu_test::CutAndDamageSweep(
        [](const std::string& path) {
            QZ_Dem dem;
            platform::ScriptedPrompter prompter;
            platform::ScopedPrompter installed(prompter);
            const bool ok = dem.ReadFile(path, nullptr, 0, nullptr) == 1;
            const DemHeader& h = *dem.GetHeader();
            // A successful read must hold as many cells as its header claims. Starting the product
            // with size_t keeps it from overflowing int when a damaged header gives large sizes.
            const bool whole = !ok || dem.GetCellCount() == std::size_t{h.Xdim} * h.Ydim * h.Vals;
            // Every read starts from an empty grid: there is nothing of before to keep.
            return kelmu_test::ReadOutcome{ok, true, whole};
        },
        DemData("zs01.lem"), options);
}

TEST(DemNativeRead, PlainReaderTakesStoredValues) {
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadPlain(DemData("zs01.lem")), 1);
    // The plain reader neither scales nor marks voids: these are the stored numbers, and the scale
    // of 0.1 stays in the header for the caller to apply.
    EXPECT_EQ(Cells(dem), (std::vector<float>{1234, -29001, -29000}));
    EXPECT_FLOAT_EQ(dem.GetHeader()->Zs, 0.1f);
    ASSERT_EQ(dem.ReadPlain(DemData("e100n40")), 1);
    EXPECT_EQ(dem.GetHeader()->West, 100.0f);
    EXPECT_EQ(dem.ReadHeader(DemData("pages3.lem")), 3);
    EXPECT_EQ(dem.GetHeader()->Pages, 3);
}

TEST(DemNativeWrite, SaveChoosesTheCellKind) {
    // Two-byte cells get a fine scale that still fits. At 0.001, -28 is stored as -28000, but -30
    // would be -30000, which reads as a void below -29000, so it takes 0.01. Likewise 20000 at 0.5
    // would be 40000, beyond int16, and takes 1. A void or a height of -50000 makes the file
    // four-byte floats.
    struct {
        const char* what;
        std::vector<float> cells;
        int bytes;
        float zs;
    } cases[] = {
        {"0 .. 100", {0, 12.5f, 55.55f, 100}, 2, 0.01f},
        {"-50000 .. 10", {-50000, 0, 5, 10}, 4, 1.0f},
        {"a void", {-30000, 1, 2, 3}, 4, 1.0f},
        {"-3000 .. 3100", {-3000, 0, 3099.9f, 3100}, 2, 0.5f},
        {"-28 .. 20", {-28, 0, 3.5f, 20}, 2, 0.001f},
        {"-30 .. 20", {-30, 0, 3.5f, 20}, 2, 0.01f},
        {"up to 20000", {1, 2, 3, 20000}, 2, 1.0f},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QZ_Dem dem;
        MakeGrid(dem, 2, 2, c.cells);
        const std::string path = folder / "save.lem";
        ASSERT_EQ(dem.Save(path, 0), 1);
        const std::vector<std::uint8_t> b = ReadBytes(path);
        ASSERT_EQ(b.size(), 512u + 4u * c.bytes);
        // Offset 4 holds the version, 6 the bytes a cell and 16 the scale.
        EXPECT_EQ(I16At(b, 4), 3);
        EXPECT_EQ(I16At(b, 6), c.bytes);
        EXPECT_FLOAT_EQ(F32At(b, 16), c.zs);
        QZ_Dem back;
        ASSERT_EQ(back.ReadFile(path, nullptr, 0, nullptr), 1);
        // Two-byte cells may be off by one step of the scale; floats must come back exactly.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(back.GetData()[i], c.cells[i], c.bytes == 2 ? c.zs : 0.0f);
    }
    QZ_Dem dem;
    // Save returns 0 for a grid without cells, an empty name and a folder that does not exist.
    EXPECT_EQ(dem.Save(folder / "empty.lem", 0), 0);
    MakeGrid(dem, 2, 2, {1, 2, 3, 4});
    EXPECT_EQ(dem.Save("", 0), 0);
    EXPECT_EQ(dem.Save(folder / "no_folder/x.lem", 4), 0);
}

TEST(DemNativeWrite, ExplicitKinds) {
    TempFolder folder;
    QZ_Dem dem;
    MakeGrid(dem, 3, 1, {200.7f, -4, 300});
    // A range that does not fit the cells, to tell the header's own values from ones found over
    // the cells.
    dem.GetHeader()->Zmin = 1;
    dem.GetHeader()->Zmax = 2;
    ASSERT_EQ(dem.WriteU8(folder / "u8.lem"), 1);
    std::vector<std::uint8_t> b = ReadBytes(folder / "u8.lem");
    ASSERT_EQ(b.size(), 515u);
    EXPECT_EQ(I16At(b, 6), 1);
    // The fraction is cut off, 200.7 to 200. Values outside a byte, -4 and 300, are stored as 0
    // and not held at the nearest bound.
    EXPECT_EQ(b[512], 200);
    EXPECT_EQ(b[513], 0);
    EXPECT_EQ(b[514], 0);
    // The file keeps the range the grid had; the grid takes that of its cells.
    EXPECT_EQ(F32At(b, 36), 1.0f);
    EXPECT_EQ(dem.GetHeader()->Zmin, -4.0f);
    EXPECT_EQ(dem.GetHeader()->Zmax, 300.0f);

    dem.GetData()[1] = -29500;
    ASSERT_EQ(dem.WriteI16Raw(folder / "raw.lem"), 1);
    b = ReadBytes(folder / "raw.lem");
    EXPECT_EQ(I16At(b, 512), 200);
    // -29500 lies below -29000 and is written as the void mark -32000.
    EXPECT_EQ(I16At(b, 514), -32000);
    EXPECT_EQ(I16At(b, 516), 300);

    ASSERT_EQ(dem.WriteFloat(folder / "f.lem", 1), 1);
    b = ReadBytes(folder / "f.lem");
    // WriteFloat stores the range found over the cells, -29500 .. 300, in place of the one set
    // before. Offset 520 is the third cell: 512 + 2 * 4.
    EXPECT_EQ(F32At(b, 36), -29500.0f);
    EXPECT_EQ(F32At(b, 40), 300.0f);
    EXPECT_EQ(F32At(b, 520), 300.0f);
    QZ_Dem back;
    ASSERT_EQ(back.ReadFile(folder / "f.lem", nullptr, 0, nullptr), 1);
    EXPECT_EQ(back.GetData()[0], 200.7f);
}

TEST(DemNativeWrite, RunLengthForms) {
    TempFolder folder;
    QZ_Dem same;
    MakeGrid(same, 40, 25, std::vector<float>(1000, 9.0f));
    same.GetHeader()->Bytes = 1;
    // The run-length writer writes to the grid's own file.
    ASSERT_EQ(same.WriteFloat(folder / "same.lem", 0), 1);
    ASSERT_EQ(same.ReadFile(folder / "same.lem", nullptr, 0, nullptr), 1);
    // The read has replaced the header, so the cell size for the run-length writer has to be set
    // again.
    same.GetHeader()->Bytes = 1;
    ASSERT_EQ(same.WriteCompressed(), 1);
    std::vector<std::uint8_t> b = ReadBytes(folder / "same.lem");
    // Four pairs of two bytes follow the header. A count stops at 251, so 1000 cells split into 3
    // * 251 + 247.
    ASSERT_EQ(b.size(), 520u);
    EXPECT_EQ(I16At(b, 14), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 512, b.end()),
              (std::vector<std::uint8_t>{9, 251, 9, 251, 9, 251, 9, 247}));
    QZ_Dem back;
    ASSERT_EQ(back.ReadFile(folder / "same.lem", nullptr, 0, nullptr), 1);
    EXPECT_EQ(Cells(back), std::vector<float>(1000, 9.0f));

    // Every cell differs from its neighbour: plain cells, in both sizes.
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        std::vector<float> cells(60);
        // Neighbours differ across row ends too, so each run is one cell long and pairs would take
        // twice the space of plain cells.
        for (int i = 0; i < 60; ++i)
            cells[i] = static_cast<float>(i % 2 ? 10 : 20);
        QZ_Dem dem;
        MakeGrid(dem, 6, 10, cells);
        ASSERT_EQ(dem.WriteFloat(folder / "alt.lem", 0), 1);
        ASSERT_EQ(dem.ReadFile(folder / "alt.lem", nullptr, 0, nullptr), 1);
        dem.GetHeader()->Bytes = static_cast<std::int16_t>(bytes);
        ASSERT_EQ(dem.WriteCompressed(), 1);
        b = ReadBytes(folder / "alt.lem");
        ASSERT_EQ(b.size(), 512u + 60u * bytes);
        // Offset 14 is 0 for plain cells and 1 for pairs.
        EXPECT_EQ(I16At(b, 14), 0);
        ASSERT_EQ(back.ReadFile(folder / "alt.lem", nullptr, 0, nullptr), 1);
        EXPECT_EQ(Cells(back), cells);
    }

    // Two-byte pairs with voids and a scale.
    QZ_Dem voids;
    MakeGrid(voids, 10, 10, std::vector<float>(100, 12.5f));
    // 30 cells are three whole rows of 10, yet they make one pair below: runs go on across row
    // ends.
    for (int i = 0; i < 30; ++i)
        voids.GetData()[i] = -30000;
    ASSERT_EQ(voids.WriteFloat(folder / "v.lem", 0), 1);
    ASSERT_EQ(voids.ReadFile(folder / "v.lem", nullptr, 0, nullptr), 1);
    voids.GetHeader()->Bytes = 2;
    voids.GetHeader()->Zs = 0.5f;
    ASSERT_EQ(voids.WriteCompressed(), 1);
    b = ReadBytes(folder / "v.lem");
    ASSERT_EQ(b.size(), 520u);
    // Pairs are a value and a count of two bytes each. Voids are stored as -32767, not divided by
    // the scale, while 12.5 becomes 12.5 / 0.5 = 25.
    EXPECT_EQ(I16At(b, 512), -32767);
    EXPECT_EQ(I16At(b, 514), 30);
    EXPECT_EQ(I16At(b, 516), 25);
    EXPECT_EQ(I16At(b, 518), 70);
    ASSERT_EQ(back.ReadFile(folder / "v.lem", nullptr, 0, nullptr), 1);
    EXPECT_EQ(back.GetData()[0], -30000.0f);
    EXPECT_EQ(back.GetData()[99], 12.5f);
}

TEST(DemNativeWrite, RewriteHeaderKeepsTheStoredScale) {
    TempFolder folder;
    // Works on a copy, since the header is rewritten in place.
    WriteBytes(folder / "zs.lem", ReadBytes(DemData("zs01.lem")));
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(folder / "zs.lem", nullptr, 0, nullptr), 1);
    dem.GetHeader()->Zmax = 500;
    ASSERT_EQ(dem.RewriteHeader(), 1);
    const std::vector<std::uint8_t> b = ReadBytes(folder / "zs.lem");
    ASSERT_EQ(b.size(), 518u);
    // In memory the scale is 1 after the read. Writing that out would leave cells stored as 1234
    // to be read as 1234 m instead of 123.4, so the file must keep its 0.1. The size of 518 bytes
    // is unchanged: 512 + 3 * 2.
    EXPECT_FLOAT_EQ(F32At(b, 16), 0.1f);
    EXPECT_EQ(F32At(b, 40), 500.0f);
    QZ_Dem back;
    ASSERT_EQ(back.ReadFile(folder / "zs.lem", nullptr, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(back.GetData()[0], 123.4f);

    // A version-1 file is written again whole, in the kind Save chooses.
    WriteBytes(folder / "e100n40", ReadBytes(DemData("e100n40")));
    ASSERT_EQ(dem.ReadFile(folder / "e100n40", nullptr, 0, nullptr), 1);
    // Set by hand, so that the rewrite takes the version 1 path whatever the read left here.
    dem.GetHeader()->Ver = 1;
    ASSERT_EQ(dem.RewriteHeader(), 1);
    const std::vector<std::uint8_t> v = ReadBytes(folder / "e100n40");
    // The short header grows to 512 bytes, so the cells have to move: six of them at two bytes
    // each. The west bound, known until now from the name alone, is stored at offset 24.
    ASSERT_EQ(v.size(), 512u + 12u);
    EXPECT_EQ(I16At(v, 4), 3);
    EXPECT_EQ(I16At(v, 6), 2);
    EXPECT_EQ(F32At(v, 24), 100.0f);
    QZ_Dem none;
    EXPECT_EQ(none.RewriteHeader(), 0);
}
