/*
 * The header's text form is checked in both directions, as a string built from a filled header and
 * as single keys parsed back out of text. The tile tests save a grid whose cell values encode
 * column and row, read it back under a chosen file name, split it, and examine the tiles on disk.
 * The reading back matters because a name such as N35E138 decides where the tiles lie.
 */
#include "maps/dem.h"

#include "dem_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using demtest::F32At;
using demtest::I16At;
using demtest::ReadBytes;
using demtest::TempFolder;

namespace {

// Several values are not exact floats, so the text shows the stored value: -89.9999999f is stored
// as -90, and 1.0e7f / 3 becomes 3333333.25 because floats of that size are 0.25 apart.
DemHeader TextHeader() {
    DemHeader h = ZeroDemHeader();
    h.Ver = 3;
    h.Comp = 0;
    h.Xdim = 100;
    h.Ydim = 50;
    h.West = 135.0f;
    h.East = -0.1f;
    h.North = 3776.24f;
    h.South = -89.9999999f;
    h.Res = 30;
    h.Zs = 0.1f;
    h.Zmin = -12.345f;
    h.Zmax = 1.0e7f / 3;
    h.Pages = 2;
    return h;
}

// A grid of xdim x ydim cells, value 3 x + 7 y + offset at column x, row y, saved as float cells to
// path and read back, so that it carries that file name.
void MakeNamedGrid(QZ_Dem& dem, const std::string& path, int xdim, int ydim, float west, float east,
                   float south, float north, float offset = 0) {
    DemHeader h = demtest::NativeHeader(xdim, ydim, west, east, south, north);
    ASSERT_EQ(dem.Create(&h), 1);
    // Unequal factors make swapped axes show: with no offset, column 1, row 2 holds 17 and column
    // 2, row 1 holds 13.
    for (int y = 0; y < ydim; ++y)
        for (int x = 0; x < xdim; ++x)
            dem.GetRows()[y][x] = static_cast<float>(3 * x + 7 * y) + offset;
    ASSERT_EQ(dem.WriteFloat(path, 1), 1);
    ASSERT_EQ(dem.ReadFile(path, nullptr, 0, nullptr), 1);
}

} // namespace

TEST(DemHeaderText, MatchesPythonFormatting) {
    QZ_Dem dem;
    DemHeader h = TextHeader();
    ASSERT_EQ(dem.Create(&h), 1);
    std::string text = "old";
    EXPECT_EQ(dem.HeaderToText(text), 1);
    // tests/tools/dem_text_reference.py
    EXPECT_EQ(
        text,
        "Ver=\t3\r\nComp=\t0\r\nXdim=\t100\r\nYdim=\t50\r\nWest=\t135.000000\r\nEast=\t-0.100000\r\n"
        "North=\t3776.239990\r\nSouth=\t-90.000000\r\nRes=\t30\r\nZs=\t0.100000\r\nZmin=\t-12.345000\r\n"
        "Zmax=\t3333333.250000\r\nPages=\t2\r\n");
    EXPECT_EQ(dem.BoxText(text), 1);
    EXPECT_EQ(text, "W=135.000000 E=-0.100000 S=-90.000000 N=3776.239990");
}

TEST(DemHeaderText, ParseHeaderValueByKey) {
    // The key is found even after other text, and the blank or tab before the number is optional.
    // The zMAX= case shows that the field is chosen without regard to letter case.
    struct {
        const char* key;
        const char* text;
        float DemHeader::*field; // null: an integer field checked below
        float value;
    } floats[] = {
        {"Zmax=", "Zmin=\t-3.000000\r\nZmax=\t120.5\r\n", &DemHeader::Zmax, 120.5f},
        {"zMAX=", "zMAX= 77.25", &DemHeader::Zmax, 77.25f},
        {"West=", "West=\t-179.5", &DemHeader::West, -179.5f},
        {"South=", "x South=-12", &DemHeader::South, -12.0f},
        {"Zs=", "Zs=\t0.5", &DemHeader::Zs, 0.5f},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.key);
        QZ_Dem dem;
        EXPECT_EQ(dem.ParseHeaderValue(c.key, c.text), 1);
        EXPECT_EQ(dem.GetHeader()->*c.field, c.value);
    }
    QZ_Dem dem;
    dem.ParseHeaderValue("Res=", "Res=\t30.9\r\n");
    EXPECT_EQ(dem.GetHeader()->Res, 30);
    dem.ParseHeaderValue("Pages=", "Pages=\t4.99");
    EXPECT_EQ(dem.GetHeader()->Pages, 4);
    // Keys of fields the text form does not set, keys the text lacks, keys without a number.
    unsigned char before[kDemHeaderSize], after[kDemHeaderSize];
    // Comparing whole stored records catches a change to any stored field. The return value cannot
    // tell, as it is 1 even when nothing is set. The zmin= call changes nothing because the search
    // in the text does heed letter case.
    StoreDemHeader(*dem.GetHeader(), before);
    EXPECT_EQ(dem.ParseHeaderValue("Ver=", "Ver=\t9"), 1);
    EXPECT_EQ(dem.ParseHeaderValue("Xdim=", "Xdim=\t9"), 1);
    EXPECT_EQ(dem.ParseHeaderValue("Zmax=", "Zmin=\t4"), 1);
    EXPECT_EQ(dem.ParseHeaderValue("Zmin=", "Zmin=\tnone"), 1);
    EXPECT_EQ(dem.ParseHeaderValue("zmin=", "Zmin=\t4"), 1);
    StoreDemHeader(*dem.GetHeader(), after);
    EXPECT_EQ(std::vector<unsigned char>(before, before + kDemHeaderSize),
              std::vector<unsigned char>(after, after + kDemHeaderSize));

    // The text form read back key by key.
    QZ_Dem source;
    DemHeader h = TextHeader();
    ASSERT_EQ(source.Create(&h), 1);
    std::string text;
    source.HeaderToText(text);
    QZ_Dem target;
    for (const char* key : {"West=", "East=", "North=", "South=", "Res=", "Zs=", "Zmin=", "Zmax=", "Pages="})
        target.ParseHeaderValue(key, text.c_str());
    EXPECT_EQ(target.GetHeader()->West, h.West);
    EXPECT_EQ(target.GetHeader()->North, h.North);
    EXPECT_EQ(target.GetHeader()->Zmax, h.Zmax);
    EXPECT_EQ(target.GetHeader()->Pages, 2);
    EXPECT_EQ(target.GetHeader()->Xdim, 0);
}

TEST(DemTiles, OneDegreeTilesFromANamedGrid) {
    TempFolder folder;
    QZ_Dem dem;
    // The box in the file is not the one the name gives.
    MakeNamedGrid(dem, folder / "N35E138.lem", 2400, 2400, 0, 1, 0, 1);
    // The name gives the south-west corner and each tile spans one degree, so two tiles each way
    // turn the box into 138 to 140 east and 35 to 37 north.
    ASSERT_EQ(dem.WriteLemTiles(2, 2), 1);
    EXPECT_EQ(dem.GetHeader()->West, 138.0f);
    EXPECT_EQ(dem.GetHeader()->East, 140.0f);
    EXPECT_EQ(dem.GetHeader()->South, 35.0f);
    EXPECT_EQ(dem.GetHeader()->North, 37.0f);
    // Rows count from the south, so the northern tiles begin at row 1200. N35E138.lem is also the
    // source's name, and its tile replaces that file while the cells come from memory.
    struct {
        const char* name;
        float west, south;
        int column0, row0; // grid cell of the tile's first cell
    } tiles[] = {{"N36E138.lem", 138, 36, 0, 1200},
                 {"N35E138.lem", 138, 35, 0, 0},
                 {"N36E139.lem", 139, 36, 1200, 1200},
                 {"N35E139.lem", 139, 35, 1200, 0}};
    for (const auto& t : tiles) {
        SCOPED_TRACE(t.name);
        const std::vector<std::uint8_t> b = ReadBytes(folder / t.name);
        ASSERT_EQ(b.size(), 512u + 1200u * 1200u * 4u);
        EXPECT_EQ(I16At(b, 0), 20);
        EXPECT_EQ(I16At(b, 4), 2);
        EXPECT_EQ(I16At(b, 6), 4);
        EXPECT_EQ(I16At(b, 8), 1200);
        EXPECT_EQ(I16At(b, 10), 1200);
        EXPECT_EQ(I16At(b, 44), 1);
        EXPECT_EQ(F32At(b, 20), t.south);
        EXPECT_EQ(F32At(b, 24), t.west);
        EXPECT_EQ(F32At(b, 28), t.south + 1);
        EXPECT_EQ(F32At(b, 32), t.west + 1);
        // Three corners and one inner cell. In N36E139.lem cell 517, 833 is grid column 1717, row
        // 2033, so it holds 5151 + 14231 = 19382, which a float keeps exactly.
        for (const auto& [x, y] :
             std::vector<std::pair<int, int>>{{0, 0}, {1199, 0}, {0, 1199}, {517, 833}}) {
            const float expect = static_cast<float>(3 * (t.column0 + x) + 7 * (t.row0 + y));
            EXPECT_EQ(F32At(b, 512 + 4 * (static_cast<std::size_t>(y) * 1200 + x)), expect) << x << " " << y;
        }
    }
}

TEST(DemTiles, TwoByteCellsAndFloorNamesAroundZero) {
    TempFolder folder;
    QZ_Dem dem;
    // The name grid.lem gives no position, so the box of the header stands. The offset gives cells
    // of both signs with a fraction, from -10.6 to 19.4.
    MakeNamedGrid(dem, folder / "grid.lem", 4, 4, -0.5f, 1.5f, -0.5f, 1.5f, -10.6f);
    dem.GetHeader()->Bytes = 2;
    // Floor puts -0.5 in W001 and 0.5 in E000; dropping the fraction would give 0 for both and
    // make the names collide.
    ASSERT_EQ(dem.WriteLemTiles(2, 2), 1);
    // Each tile by the floor of its south-west corner: four names, none written over another.
    struct {
        const char* name;
        float west, south;
        int column0, row0;
    } tiles[] = {{"N00W001.lem", -0.5f, 0.5f, 0, 2},
                 {"S01W001.lem", -0.5f, -0.5f, 0, 0},
                 {"N00E000.lem", 0.5f, 0.5f, 2, 2},
                 {"S01E000.lem", 0.5f, -0.5f, 2, 0}};
    for (const auto& t : tiles) {
        SCOPED_TRACE(t.name);
        const std::vector<std::uint8_t> b = ReadBytes(folder / t.name);
        ASSERT_EQ(b.size(), 512u + 2u * 2u * 2u);
        EXPECT_EQ(F32At(b, 20), t.south);
        EXPECT_EQ(F32At(b, 24), t.west);
        EXPECT_EQ(I16At(b, 6), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // Truncated toward zero.
                const int v =
                    static_cast<int>(static_cast<float>(3 * (t.column0 + x) + 7 * (t.row0 + y)) - 10.6f);
                // Cell 0, 0 of the south-west tile is -10.6 and is stored as -10, where floor
                // would give -11.
                EXPECT_EQ(I16At(b, 512 + 2 * (y * 2 + x)), v);
            }
    }
    // A box 0.5 .. 2.5 east: the first tile begins at 0.5, which is in E000.
    QZ_Dem east;
    MakeNamedGrid(east, folder / "east.lem", 2, 1, 0.5f, 2.5f, 10, 11);
    ASSERT_EQ(east.WriteLemTiles(2, 1), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "N10E000.lem"));
    EXPECT_TRUE(std::filesystem::exists(folder / "N10E001.lem"));
    EXPECT_FALSE(std::filesystem::exists(folder / "N10W000.lem"));
}

TEST(DemTiles, StopsAtTheFirstTileThatCannotBeWritten) {
    TempFolder folder;
    QZ_Dem dem;
    MakeNamedGrid(dem, folder / "S02W072.lem", 4, 4, 0, 1, 0, 1);
    // The third tile's name is taken by a folder, which a file cannot replace.
    std::filesystem::create_directory(folder / "S01W071.lem");
    EXPECT_EQ(dem.WriteLemTiles(2, 2), 0);
    // Tiles go north to south within a column and columns go west to east, so the first two are on
    // disk and the fourth is never started.
    EXPECT_TRUE(std::filesystem::exists(folder / "S01W072.lem"));
    EXPECT_TRUE(std::filesystem::exists(folder / "S02W072.lem"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "S01W071.lem"));
    EXPECT_FALSE(std::filesystem::exists(folder / "S02W071.lem"));
    // A grid that was never created and a tile count of zero are both refused with 0.
    QZ_Dem empty;
    EXPECT_EQ(empty.WriteLemTiles(2, 2), 0);
    EXPECT_EQ(dem.WriteLemTiles(0, 2), 0);
}
