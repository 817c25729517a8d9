/*
 * Attaches small arrays to QZ_Var2D and QZ_Var3D, then checks what they save, the ranges they find
 * and the scaled display values they derive. The arrays belong to the Grid and Volume helpers; the
 * variables work directly on that memory, so fills, smoothing and edge copies are checked in the
 * helper's own cells. Attaching has to come first, as the variables with nothing attached refuse
 * to save. Saved files are read back as bytes, because storage order differs: the first array
 * index is X, yet X runs fastest in binary files.
 */
#include "core/numeric_grid.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/grid_header.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kelmu_test::TempPath;

std::vector<unsigned char> ReadAll(const std::string& path) {
    return kelmu_test::ReadBytes(path);
}

std::vector<unsigned char> ReadHexFixture(const std::string& name) {
    return kelmu_test::ReadHexFixture(kelmu_test::DataPath("grid", name));
}

// Reads two bytes as a signed word; counts above 32767 therefore have to be read with LoadLE16
// itself.
int I16(const std::vector<unsigned char>& b, int offset) {
    return static_cast<std::int16_t>(LoadLE16(&b[offset]));
}

// A rows x cols grid (complex: 2 cols doubles a row) released with the test.
struct Grid {
    Grid(int r, int c, bool complex = false) : rows(r), cols(c) {
        // Real and imaginary parts lie side by side, so cell (i, j) starts at cells[i][2 * j];
        // cols keeps the number of cells, not of doubles.
        cells = AllocDouble2D(r, complex ? 2 * c : c);
    }
    ~Grid() { FreeArray2D(cells); }
    // Copying would free the same rows twice.
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    int rows, cols;
    double** cells;
};

// The grid of the fixture: 3 X by 4 Y cells holding x * 4 + y.
void MakeFixtureGrid(Grid& g, QZ_Var2D& v) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            g.cells[i][j] = i * 4 + j;
    // The range 0 to 11 is handed in and matches the data, whose largest value is 2 * 4 + 3. The
    // second grid is absent.
    v.AttachGrid("depth", "km", g.cells, nullptr, 3, 4, kVarReal, 0.0, 11.0, 1.0, 0, 0);
}

TEST(Var2D, GridFileMatchesFixture) {
    Grid g(3, 4);
    QZ_Var2D v;
    MakeFixtureGrid(g, v);
    const std::string path = TempPath("grid");
    ASSERT_EQ(v.SaveGridFile(path, 0.0f, 100.0f, 10.0f, 40.0f, "test grid", 2.5, "ignored", 8), 1);
    const std::vector<unsigned char> bytes = ReadAll(path);
    const std::vector<unsigned char> expected = ReadHexFixture("grid_3x4_f8.hex");
    // 512 header bytes, one double, and 12 cells of 8 bytes.
    ASSERT_EQ(expected.size(), 512u + 8 + 96);
    // Checked first so that the loop below cannot run past the end of the shorter vector.
    ASSERT_EQ(bytes.size(), expected.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "offset " << i;
    EXPECT_EQ(I16(bytes, 8), 3);
    EXPECT_EQ(I16(bytes, 10), 4);
    // The X spacing: three columns span 0 to 100, so (100 - 0) / (3 - 1) = 50.
    EXPECT_EQ(I16(bytes, 12), 50);
    // The number of values in a cell, 1 for real data and 2 for complex.
    EXPECT_EQ(I16(bytes, 46), 1);
    std::remove(path.c_str());
}

TEST(Var2D, GridFileIsAGridAndReadsBack) {
    Grid g(3, 4);
    QZ_Var2D v;
    MakeFixtureGrid(g, v);
    const std::string path = TempPath("grid");
    ASSERT_EQ(v.SaveGridFile(path, 0.0f, 100.0f, 10.0f, 40.0f, "test grid", 2.5, "", 4), 1);
    const std::vector<unsigned char> bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 512u + 8 + 48);
    // The saved header must be recognised as a grid and, on the next line, not taken for a volume.
    EXPECT_EQ(IdentifyGridFile(bytes.data(), bytes.size(), bytes.size()), 3);
    EXPECT_EQ(IdentifyVolumeFile(bytes.data(), bytes.size(), bytes.size()), 0);
    DemHeader h;
    ASSERT_EQ(LoadDemHeader(bytes.data(), bytes.size(), h), 1);
    EXPECT_EQ(h.Bytes, 4);
    EXPECT_EQ(h.Xdim, 3);
    EXPECT_EQ(h.Ydim, 4);
    EXPECT_EQ(h.West, 0.0f);
    EXPECT_EQ(h.East, 100.0f);
    EXPECT_EQ(h.South, 10.0f);
    EXPECT_EQ(h.North, 40.0f);
    EXPECT_EQ(h.Zmax, 11.0f);
    EXPECT_EQ(h.Pages, 1);
    // Name and unit share one header field, joined by a space.
    EXPECT_STREQ(h.Name, "depth km");
    EXPECT_STREQ(h.Title, "test grid");
    // The double in front of the cells, which start at 520. In the file cell [i][j] comes at
    // position j * 3 + i, so the save turns the array round.
    EXPECT_EQ(LoadLEDouble(&bytes[512]), 2.5);
    // Row after row of X values, as the map code reads them.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(LoadLEFloat(&bytes[520 + 4 * (j * 3 + i)]), static_cast<float>(i * 4 + j));
    std::remove(path.c_str());
}

TEST(Var2D, LongTextsAreCutToTheirFields) {
    Grid g(2, 2);
    QZ_Var2D v;
    // With the unit this name is 85 characters long, more than its 64-byte field holds.
    v.AttachGrid(std::string(80, 'n'), "unit", g.cells, nullptr, 2, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    const std::string path = TempPath("long");
    ASSERT_EQ(v.SaveGridFile(path, 0, 1, 0, 1, std::string(300, 'c'), 0.0, "", 8), 1);
    const std::vector<unsigned char> b = ReadAll(path);
    ASSERT_EQ(b.size(), 512u + 8 + 32);
    EXPECT_EQ(I16(b, 48), 63);
    // Offset 112 is the last character of the name, and 113 has to be its terminator.
    EXPECT_EQ(b[50 + 62], 'n');
    EXPECT_EQ(b[113], 0);
    EXPECT_EQ(I16(b, 114), 63); // the comment length still stands
    EXPECT_EQ(b[116], 'c');
    // The comment ends in the same way at 178; its terminator at 179 is the first byte of the zero
    // check below.
    EXPECT_EQ(b[116 + 62], 'c');
    // Nothing of the comment over the projection text, the projected box or the reserved bytes.
    for (int i = 179; i < 512; ++i)
        EXPECT_EQ(b[i], 0) << "offset " << i;
    std::remove(path.c_str());
}

TEST(Var2D, CountsBeyondTheHeaderFieldsAreRefused) {
    // One more than an unsigned 16-bit field can hold; it would wrap to 0 in the header.
    const int big = 65536;
    Grid g(big, 1);
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, nullptr, big, 1, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    const std::string path = TempPath("big");
    {
        // Content from before shows whether the refusal comes before the file is opened for
        // writing, which would empty it.
        std::ofstream old(path, std::ios::binary);
        old << "old";
    }
    EXPECT_EQ(v.SaveGridFile(path, 0, 1, 0, 1, "", 0.0, "", 4), 0);
    const std::vector<unsigned char> kept = ReadAll(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(v.WriteGridFile(f, 0, 1, 0, 1, "", 0.0, "", 4), 0);
    // The stream form must refuse without writing a byte, or the caller would be left with half a
    // grid.
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);

    // 65535 is the largest count of the unsigned fields.
    Grid h(65535, 1);
    QZ_Var2D w;
    w.AttachGrid("g", "", h.cells, nullptr, 65535, 1, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    ASSERT_EQ(w.SaveGridFile(path, 0, 1, 0, 1, "", 0.0, "", 4), 1);
    const std::vector<unsigned char> b = ReadAll(path);
    EXPECT_EQ(LoadLE16(&b[8]), 65535);
    std::remove(path.c_str());
}

TEST(Var2D, CellSizeOtherThanFourOrEightIsRefused) {
    Grid g(2, 2);
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, nullptr, 2, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    const std::string path = TempPath("size");
    EXPECT_EQ(v.SaveGridFile(path, 0, 1, 0, 1, "", 0.0, "", 2), 0);
    // A refused size must leave no file behind, not even an empty one.
    EXPECT_TRUE(ReadAll(path).empty());
    QZ_Var2D empty;
    // Nothing is attached, so there is no grid to save.
    EXPECT_EQ(empty.SaveGridFile(path, 0, 1, 0, 1, "", 0.0, "", 4), 0);
    EXPECT_EQ(v.SaveGridFile(::testing::TempDir() + "no_such_folder_kelmu/g.grd", 0, 1, 0, 1, "", 0.0, "", 4),
              0);
}

TEST(Var2D, SingleRowAndHugeSpacing) {
    Grid g(1, 2);
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, nullptr, 1, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    const std::string path = TempPath("one");
    ASSERT_EQ(v.SaveGridFile(path, 0, 100, 0, 1, "", 0.0, "", 4), 1);
    // A single row has no neighbour to measure to; rows - 1 would be a zero divisor, and the field
    // holds 0 instead.
    EXPECT_EQ(I16(ReadAll(path), 12), 0);
    Grid h(2, 2);
    QZ_Var2D w;
    w.AttachGrid("g", "", h.cells, nullptr, 2, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    ASSERT_EQ(w.SaveGridFile(path, 0, 1e6f, 0, 1, "", 0.0, "", 4), 1);
    // The spacing of 1000000 does not fit the signed field and is held at its largest value, not
    // wrapped.
    EXPECT_EQ(I16(ReadAll(path), 12), 32767);
    std::remove(path.c_str());
}

TEST(Var2D, SpacingIsWorkedOutInSinglePrecision) {
    // 100.1f - 0.1f is 100 as a float but just below it as a double: the spacing over 3 rows is 50.
    Grid g(3, 2);
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, nullptr, 3, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    const std::string path = TempPath("float_spacing");
    ASSERT_EQ(v.SaveGridFile(path, 0.1f, 100.1f, 0, 1, "", 0.0, "", 4), 1);
    // Worked out in double, the spacing would fall just under 50, and dropping the fraction would
    // store 49.
    EXPECT_EQ(I16(ReadAll(path), 12), 50);
    ASSERT_EQ(v.SaveGridFile(path, 0.0f, 100.0f, 0, 1, "", 0.0, "", 4), 1);
    EXPECT_EQ(I16(ReadAll(path), 12), 50);
    std::remove(path.c_str());
}

TEST(Var2D, ComplexGridFile) {
    Grid g(2, 3, true);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            // The imaginary part is the negative of the real part, so the two halves of the file
            // can be told apart.
            g.cells[i][2 * j] = 10 * i + j;
            g.cells[i][2 * j + 1] = -(10 * i + j);
        }
    QZ_Var2D v;
    v.AttachGrid("z", "", g.cells, nullptr, 2, 3, kVarComplex, 0.0, 1.0, 1.0, 0, 0);
    const std::string path = TempPath("complex");
    ASSERT_EQ(v.SaveGridFile(path, 0, 1, 0, 1, "", 0.0, "", 8), 1);
    const std::vector<unsigned char> b = ReadAll(path);
    ASSERT_EQ(b.size(), 512u + 8 + 2 * 6 * 8);
    EXPECT_EQ(I16(b, 46), 2);
    // The pairs are split up: first all real parts, then all imaginary parts, each half with X
    // running fastest. That is why cell [1][0], 10, comes before cell [0][1], 1.
    const double expected[12] = {0, 10, 1, 11, 2, 12, 0, -10, -1, -11, -2, -12};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(LoadLEDouble(&b[520 + 8 * k]), expected[k]) << k;
    std::remove(path.c_str());
}

TEST(Var2D, RewriteHeaderAndCountField) {
    Grid g(3, 4);
    QZ_Var2D v;
    MakeFixtureGrid(g, v);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Bytes of another kind first, to show that the rewrite zeroes what it does not set.
    std::vector<unsigned char> junk(600, 0xAB);
    std::fwrite(junk.data(), 1, junk.size(), f);
    // Only the first 512 bytes are replaced, with the page count 5 given by the caller.
    ASSERT_EQ(v.RewriteGridHeader(f, 0, 100, 10, 40, 5, "c", 4), 1);
    EXPECT_EQ(std::ftell(f), 600); // appending goes on where it was
    std::vector<unsigned char> b(600);
    // Besides going back to the start, this is needed between writing and reading on the same
    // stream.
    std::rewind(f);
    ASSERT_EQ(std::fread(b.data(), 1, 600, f), 600u);
    EXPECT_EQ(I16(b, 44), 5);
    EXPECT_EQ(I16(b, 6), 4);
    EXPECT_EQ(I16(b, 114), 1);
    EXPECT_EQ(b[116], 'c');
    EXPECT_EQ(I16(b, 14), 0);
    for (int i = 117; i < 512; ++i)
        EXPECT_EQ(b[i], 0) << "offset " << i;
    for (int i = 58; i < 114; ++i)
        EXPECT_EQ(b[i], 0) << "offset " << i;
    // The first byte after the header still holds the old filler, so cell data would survive a
    // rewrite.
    EXPECT_EQ(b[512], 0xAB);

    std::fseek(f, 0, SEEK_END);
    // Changes just the two bytes at offset 44, whatever the stream position was.
    ASSERT_EQ(v.SetHeaderCountField(f, 7), 1);
    std::fseek(f, 44, SEEK_SET);
    unsigned char c[2];
    ASSERT_EQ(std::fread(c, 1, 2, f), 2u);
    EXPECT_EQ(LoadLE16(c), 7);
    // The page count is at least 1.
    EXPECT_EQ(v.SetHeaderCountField(f, 0), 0);
    EXPECT_EQ(v.SetHeaderCountField(f, -1), 0);
    EXPECT_EQ(v.RewriteGridHeader(f, 0, 100, 10, 40, -1, "c", 4), 0);
    std::fseek(f, 44, SEEK_SET);
    ASSERT_EQ(std::fread(c, 1, 2, f), 2u);
    // Still 7, so none of the refused calls above touched the field.
    EXPECT_EQ(LoadLE16(c), 7);
    std::fclose(f);
}

TEST(Var2D, FindRangeOfConstantGrid) {
    Grid g(3, 3);
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, nullptr, 3, 3, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    v.Fill(4.0, 0.0);
    v.FindRange();
    EXPECT_EQ(v.min, 2.0);
    EXPECT_EQ(v.max, 3.0);
    // The mean is that of the cells and does not follow from the range, which comes out as 2 to 3
    // for this constant grid.
    EXPECT_EQ(v.GetMean(), 4.0);
}

TEST(Var2D, AttachTakesRangeFromData) {
    Grid g(2, 2);
    g.cells[0][0] = 1;
    g.cells[0][1] = 100;
    g.cells[1][0] = 10;
    g.cells[1][1] = 5;
    QZ_Var2D v;
    // Equal limits ask for the range of the data, here 1 to 100. The scale of 2 then applies to
    // the display values and their maximum, while min and max stay unscaled.
    v.AttachGrid("g", "", g.cells, nullptr, 2, 2, kVarReal, 1.0, 1.0, 2.0, 0, 0);
    EXPECT_EQ(v.min, 1.0);
    EXPECT_EQ(v.max, 100.0);
    EXPECT_EQ(v.gridDisplayMax, 200.0);
    EXPECT_EQ(v.gridDisplayBase, -99.0);
    EXPECT_EQ(v.display[0][1], 200.0);
    // A negative scale asks for the log range.
    QZ_Var2D w;
    w.AttachGrid("g", "", g.cells, nullptr, 2, 2, kVarReal, 1.0, 1.0, -1.0, 0, 0);
    EXPECT_NEAR(w.min, 0.0, 1e-12);
    // The logarithm of the largest cell, log10 100.
    EXPECT_NEAR(w.max, 2.0, 1e-12);
    // A flat grid gets 0 .. 1.
    Grid flat(2, 2);
    QZ_Var2D f;
    f.AttachGrid("g", "", flat.cells, nullptr, 2, 2, kVarReal, 1.0, 1.0, 1.0, 0, 0);
    EXPECT_EQ(f.min, 0.0);
    EXPECT_EQ(f.max, 1.0);
}

TEST(Var2D, LogDisplay) {
    Grid g(1, 3);
    g.cells[0][0] = 0.0;
    g.cells[0][1] = 10.0;
    g.cells[0][2] = 1000.0;
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, nullptr, 1, 3, kVarReal, 0.02, 1000.0, 1.0, kLogDecimal, 0);
    EXPECT_EQ(v.gridDisplayMin, -2.0); // trunc(log10 0.02 - 0.5) = trunc(-2.2)
    EXPECT_EQ(v.gridDisplayMax, 3.0);  // trunc(3 + 0.5)
    EXPECT_EQ(v.gridDisplayBase, -30.0);
    // Zero has no logarithm, so the cell takes the display base, far below the range; the 10 next
    // to it becomes 1.
    EXPECT_EQ(v.display[0][0], -30.0);
    EXPECT_DOUBLE_EQ(v.display[0][1], 1.0);
}

TEST(Var2D, ComplexDisplayIsModulus) {
    Grid g(1, 1, true);
    g.cells[0][0] = 3;
    g.cells[0][1] = -4;
    Grid s(1, 1, true);
    s.cells[0][0] = 6;
    s.cells[0][1] = 8;
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, s.cells, 1, 1, kVarComplex, 0.0, 1.0, 0.5, 0, 0);
    // The modulus of 3 - 4i is 5, times the scale 0.5. The second grid gets the same scale: 10
    // becomes 5.
    EXPECT_DOUBLE_EQ(v.display[0][0], 2.5);
    ASSERT_NE(v.display2, nullptr);
    EXPECT_DOUBLE_EQ(v.display2[0][0], 5.0);
}

TEST(Var2D, SmoothPasses) {
    // passes 0 and 1 both give one pass; 3 gives three; borders never change.
    auto run = [](int passes) {
        Grid g(5, 5);
        g.cells[2][2] = 25.0;
        g.cells[0][2] = 7.0;
        QZ_Var2D v;
        v.AttachGrid("g", "", g.cells, nullptr, 5, 5, kVarReal, 0.0, 1.0, 1.0, 0, 0);
        // Smoothing overwrites the attached cells, so the result is collected from g before it
        // goes out of scope.
        v.Smooth(passes, 0);
        std::vector<double> out;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                out.push_back(g.cells[i][j]);
        return out;
    };
    const auto zero = run(0);
    const auto one = run(1);
    EXPECT_EQ(zero, one);
    // The centre averages itself with four zero neighbours: 25 / 5. Had it used the new value of
    // the cell above, 6.4, it would be larger, so a pass must read only old values.
    EXPECT_DOUBLE_EQ(one[2 * 5 + 2], 5.0);
    // This cell lies between the spike and the border value. The border takes part in the average
    // although it is not changed itself.
    EXPECT_DOUBLE_EQ(one[1 * 5 + 2], 0.2 * (25.0 + 7.0));
    EXPECT_EQ(one[0 * 5 + 2], 7.0);

    // Three passes by hand on the same grid.
    std::vector<double> expect(25, 0.0);
    expect[2 * 5 + 2] = 25.0;
    expect[0 * 5 + 2] = 7.0;
    for (int p = 0; p < 3; ++p) {
        // New values go into a copy, so all cells of a pass are computed from the pass before.
        std::vector<double> w = expect;
        for (int i = 1; i < 4; ++i)
            for (int j = 1; j < 4; ++j)
                w[i * 5 + j] = 0.2 * (expect[i * 5 + j] + expect[(i - 1) * 5 + j] + expect[(i + 1) * 5 + j] +
                                      expect[i * 5 + j - 1] + expect[i * 5 + j + 1]);
        expect = w;
    }
    const auto three = run(3);
    for (int k = 0; k < 25; ++k)
        EXPECT_NEAR(three[k], expect[k], 1e-12) << k;
}

TEST(Var2D, WriteGridText) {
    Grid g(2, 3);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            g.cells[i][j] = i + 0.5 * j;
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, nullptr, 2, 3, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    const std::string path = TempPath("text");
    // Text has one line for each first index, and a blank follows every value, the last one
    // included.
    ASSERT_EQ(v.SaveGrid(path, 't', 8), 1);
    const std::vector<unsigned char> b = ReadAll(path);
    EXPECT_EQ(std::string(b.begin(), b.end()), "0.000000 0.500000 1.000000 \n1.000000 1.500000 2.000000 \n");
    // Mode 'b' with a size other than 4 and 8 also writes text.
    ASSERT_EQ(v.SaveGrid(path, 'b', 2), 1);
    EXPECT_EQ(ReadAll(path), b);
    ASSERT_EQ(v.SaveGrid(path, 'b', 4), 1);
    const std::vector<unsigned char> raw = ReadAll(path);
    // Six cells of 4 bytes; raw grids have no header.
    ASSERT_EQ(raw.size(), 24u);
    EXPECT_EQ(LoadLEFloat(&raw[4]), 1.0f); // [1][0]: X runs fastest
    std::remove(path.c_str());
    QZ_Var2D empty;
    EXPECT_EQ(empty.SaveGrid(path, 't', 8), 0);
}

TEST(Var2D, FillAndExtendEdges) {
    Grid g(3, 3, true);
    QZ_Var2D v;
    v.AttachGrid("g", "", g.cells, nullptr, 3, 3, kVarComplex, 0.0, 1.0, 1.0, 0, 0);
    v.Fill(1.0, 2.0);
    EXPECT_EQ(g.cells[2][4], 1.0);
    EXPECT_EQ(g.cells[2][5], 2.0);
    g.cells[1][2] = 9.0; // cell [1][1] re
    g.cells[1][3] = 8.0; // cell [1][1] im
    g.cells[0][2] = 5.0; // cell [0][1] re
    // The last row and column are filled from their inner neighbours, both parts of a cell
    // together. The corner [2][2] ends up with the 9 and 8 of cell [1][1], so the copies reach it
    // through the row or column beside it.
    v.ExtendEdges();
    EXPECT_EQ(g.cells[0][4], 5.0);
    EXPECT_EQ(g.cells[2][2], 9.0);
    EXPECT_EQ(g.cells[2][4], 9.0);
    EXPECT_EQ(g.cells[2][5], 8.0);

    Grid one(1, 1);
    QZ_Var2D tiny;
    tiny.AttachGrid("g", "", one.cells, nullptr, 1, 1, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    tiny.ExtendEdges(); // nothing to copy from
    EXPECT_EQ(one.cells[0][0], 0.0);
}

// ---- Volumes ----

struct Volume {
    // parts widens a row for cells with several components. The array is built from the argument
    // p, because cells is initialised before planes.
    Volume(int p, int r, int c, int parts = 1) : cells(AllocDouble3D(p, r, c * parts)), planes(p) {}
    // Freeing needs the number of planes, which is why it is kept beside the pointer.
    ~Volume() { FreeArray3D(cells, planes); }
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;
    double*** cells;
    int planes;
};

TEST(Var3D, FindRangeVisitsEveryPlane) {
    Volume vol(3, 2, 2);
    double sum = 0;
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // The largest value, 2 * 10 + 2 + 1 = 23, is the last cell of the last plane; a
                // scan that missed that plane would stop at 13.
                vol.cells[p][i][j] = p * 10 + i * 2 + j;
                sum += vol.cells[p][i][j];
            }
    QZ_Var3D v;
    v.AttachVolume("v", "", vol.cells, nullptr, 3, 2, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    v.FindRange();
    EXPECT_EQ(v.min, 0.0);
    EXPECT_EQ(v.max, 23.0);
    EXPECT_DOUBLE_EQ(v.GetMean(), sum / 12);
    // Brings the display values and the display base in line with the range just found.
    v.UpdateScaledValues(false);
    EXPECT_EQ(v.display[2][1][1], 23.0);
    EXPECT_EQ(v.volumeDisplayBase, -23.0);
}

TEST(Var3D, ThreeComponentCells) {
    Volume vol(1, 1, 2, 3);
    double* c = vol.cells[0][0];
    c[0] = 1, c[1] = 2, c[2] = 2; // length 3
    c[3] = 0, c[4] = 3, c[5] = 4; // length 5
    QZ_Var3D v;
    // The limits are equal, so the range comes from the data; for vectors that means their
    // lengths, 3 and 5.
    v.AttachVolume("u", "m", vol.cells, nullptr, 1, 1, 2, kVarVector3, 1.0, 1.0, 1.0, 0, 0);
    EXPECT_EQ(v.min, 3.0);
    EXPECT_EQ(v.max, 5.0);
    EXPECT_DOUBLE_EQ(v.display[0][0][1], 5.0);

    const std::string path = TempPath("vec");
    ASSERT_EQ(v.SaveData(path, 'b'), 1);
    const std::vector<unsigned char> b = ReadAll(path);
    ASSERT_EQ(b.size(), 6u * 8);
    const double expected[6] = {1, 0, 2, 3, 2, 4}; // all first components, then second, then third
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(LoadLEDouble(&b[8 * k]), expected[k]) << k;
    ASSERT_EQ(v.SaveData(path, 't'), 1);
    const std::vector<unsigned char> t = ReadAll(path);
    // Text keeps the three components of a cell together on one line, unlike the binary form
    // above.
    EXPECT_EQ(std::string(t.begin(), t.end()), "1.000000 2.000000 2.000000\n0.000000 3.000000 4.000000\n");
    std::remove(path.c_str());
}

TEST(Var3D, RealTextAndReattach) {
    Volume a(2, 1, 1);
    a.cells[0][0][0] = 1.5;
    a.cells[1][0][0] = -2.0;
    QZ_Var3D v;
    // The same array serves as both volumes, so a second display exists that the next attach has
    // to release.
    v.AttachVolume("v", "", a.cells, a.cells, 2, 1, 1, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    const std::string path = TempPath("real");
    ASSERT_EQ(v.SaveData(path, 't'), 1);
    const std::vector<unsigned char> t = ReadAll(path);
    EXPECT_EQ(std::string(t.begin(), t.end()), "1.500000\n-2.000000\n");
    std::remove(path.c_str());
    // Attaching a volume of another plane count releases the old display with its own count.
    Volume b(5, 2, 2);
    v.AttachVolume("v", "", b.cells, nullptr, 5, 2, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    // Without a second volume the pointer must be cleared, not left at the released display.
    EXPECT_EQ(v.display2, nullptr);
    ASSERT_NE(v.display, nullptr);
    // The last cell of the last plane is reached, so the new display was built for 5 planes and
    // not for the former 2.
    EXPECT_EQ(v.display[4][1][1], 0.0);
    QZ_Var3D empty;
    EXPECT_EQ(empty.SaveData(path, 'b'), 0);
}

} // namespace
