// Model text sections of 1-D and 2-D models, boundary blocks, and the text and grid outputs.

#include "plot/gridded_model.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/grid_header.h"
#include "core/numeric_grid.h"
#include "core/text_scan.h"
#include "maps/dem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A stream holding the text, rewound.
std::FILE* StreamOf(const std::string& text) {
    // A stream opened for update must be repositioned between writing and reading, so the rewind
    // is needed for more than starting at the first line.
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    return f;
}

struct TextInput {
    QZ_TextFile file;
    explicit TextInput(const std::string& text) { file.Attach(StreamOf(text), true); }
};

// The 16 values are filled beforehand with -1 by default, so a node that no line paints can be
// told from a painted one. The text must contain a line starting with '<', because that character
// is the expected result of ReadSections.
std::vector<double> Read1D(const std::string& text, int cellMode, double fill = -1) {
    QZ_Model1D m;
    std::vector<double> v(16, fill);
    TextInput in(text);
    EXPECT_EQ(m.ReadSections(in.file, v.data(), cellMode), '<');
    return v;
}

TEST(ModelSections1D, LinesPaintTheValues) {
    std::vector<double> v = Read1D("1500\n</sec>\n", 0);
    for (double x : v)
        EXPECT_EQ(x, 1500);
    // In cell mode the same constant covers only the 15 intervals between the 16 nodes, so the
    // last element keeps its fill.
    v = Read1D("1500\n</sec>\n", 1);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(v[i], 1500);
    EXPECT_EQ(v[15], -1);

    // Nodes lie 100 apart, so 0 to 700 covers nodes 0 to 7, both ends included. The value rises by
    // (3.4 - 2.0) / 7 = 0.2 per node.
    v = Read1D("0 700 2.0 3.4\n</sec>\n", 0);
    for (int i = 0; i <= 7; ++i)
        EXPECT_NEAR(v[i], 2.0 + 0.2 * i, 1e-12) << i;
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(v[i], -1);

    // The tolerance 0.0001 admits node 100 for a start of 100.00005; three numbers give a constant.
    v = Read1D("   100.00005 300 7\n<\n", 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], (i >= 1 && i <= 3) ? 7 : -1) << i;
}

TEST(ModelSections1D, SmoothingAndTheStreamForm) {
    QZ_Model1D m;
    std::vector<double> v(16, 0);
    // The 9 after the closing line must stay unread; taken as a section line, it would paint a
    // constant over the ramp.
    std::FILE* f = StreamOf("0 1500 0 15\n  S 2\n</end\n9\n");
    EXPECT_EQ(m.ReadSections(f, v.data(), 0), '<');
    std::fclose(f);
    // A linear ramp is kept by 1-2-1 passes; the ends stay.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(v[i], i, 1e-12);

    std::vector<double> spike(16, 0);
    // A height of 16 keeps the results whole: the first pass gives 4, 8, 4 and the second 1, 4, 6,
    // 4, 1, centred on node 8.
    spike[8] = 16;
    f = StreamOf("S 2\n");
    EXPECT_EQ(m.ReadSections(f, spike.data(), 0), 0); // the end of the input
    std::fclose(f);
    // Two passes of (1, 2, 1) / 4: 1, 4, 6, 4, 1 sixteenths.
    const double expected[] = {1, 4, 6, 4, 1};
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(spike[6 + k], expected[k]);
    EXPECT_EQ(spike[0], 0);
}

TEST(ModelSections1D, BoundaryBlock) {
    QZ_Model1D m;
    BoundaryCondition bc[6] = {BoundaryCondition(9.0f), BoundaryCondition(9.0f)};
    // A line with an unknown first word is skipped, "lef" sets entry 0 and "up" entry 1. The a and
    // c form gives kind 0 with b equal to 1 although the line has no b, and the q form gives kind
    // 1. The last line follows the closing tag and must not alter entry 0.
    TextInput in("ignored a=5\nlef a=1 c=20\nup q=0.06\n</bound>\nlef q=3\n");
    m.ReadBoundaries(in.file, bc);
    EXPECT_EQ(bc[0].kind, 0);
    EXPECT_EQ(bc[0].a, 1);
    EXPECT_EQ(bc[0].b, 1);
    EXPECT_EQ(bc[0].c, 20);
    EXPECT_EQ(bc[1].kind, 1);
    // 0.06 has no exact binary form, so a value held in single precision equals the float literal
    // but not the double one.
    EXPECT_EQ(bc[1].q, 0.06f);
}

// Owns a two-dimensional array indexed by x first, then y. Copying is deleted because two owners
// would free the same array.
struct Grid {
    double** v;
    int gx, gy;
    Grid(int x, int y, double fill) : v(AllocDouble2D(x, y)), gx(x), gy(y) {
        for (int i = 0; i < x; ++i)
            for (int j = 0; j < y; ++j)
                v[i][j] = fill;
    }
    ~Grid() { FreeArray2D(v); }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
};

TEST(ModelSections2D, PolygonFillsInsideAndEdges) {
    QZ_Model2D m;
    Grid g(16, 21, 0);
    // The "<P" line also starts with '<' but opens a polygon of value 5 instead of ending the
    // section; only "</sec>" does that. Nodes at x = 1000 lie exactly on an edge and must be
    // filled. Rows are 60 apart from -4000, so the first filled row is 17, at -2980.
    TextInput in("<P 5\n0 0\n1000 0\n1000 -3000\n0 -3000\n</P>\n</sec>\n");
    EXPECT_EQ(m.ReadSections(in.file, g.v, 0), '<');
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 21; ++j)
            EXPECT_EQ(g.v[i][j], (m.xAxis[i] <= 1000 && m.yAxis[j] >= -3000) ? 5 : 0) << i << " " << j;
}

TEST(ModelSections2D, LineForms) {
    QZ_Model2D m;
    Grid g(16, 21, 0);
    // The value falls linearly from 1 at the centre to 0 at radius 500. Node (7, 10) at (700,
    // -3400) is 50 away, so it gets 0.9.
    m.ApplySectionLine("C 750 -3400 500 1 0", g.v, 0);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 21; ++j) {
            const double d = std::hypot(m.xAxis[i] - 750, m.yAxis[j] + 3400);
            EXPECT_NEAR(g.v[i][j], d <= 500 ? 1 - d / 500 : 0, 1e-12) << i << " " << j;
        }
    }

    m.ApplySectionLine("X 0 700 2 3.4", g.v, 0);
    // Row 20 lies at -2800, 600 from the circle's centre, so the circle left it alone and node 8,
    // just past the ramp, still holds 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(g.v[i][20], i <= 7 ? 2 + 0.2 * i : (i == 8 ? 0 : g.v[i][20]), 1e-12) << i;
    EXPECT_NEAR(g.v[3][0], 2.6, 1e-12);

    // Later lines overwrite earlier ones: column 5 held 3.0 from the X ramp and now runs from 1 to
    // 2 over rows 0 to 10.
    m.ApplySectionLine("Y -4000 -3400 1 2", g.v, 0);
    for (int j = 0; j <= 10; ++j)
        EXPECT_NEAR(g.v[5][j], 1 + j / 10.0, 1e-12) << j;

    // The box takes in x nodes 1 and 2 and y rows 2 and 3, hence four nodes. Nothing painted
    // before exceeds 3.4, so counting the nines is unambiguous.
    m.ApplySectionLine("100 200 -3880 -3820 9", g.v, 0);
    int count = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 21; ++j)
            count += g.v[i][j] == 9;
    EXPECT_EQ(count, 4);
    EXPECT_EQ(g.v[1][2], 9);
    EXPECT_EQ(g.v[2][3], 9);

    // Cell mode needs one element less in each direction than the node grid.
    Grid cells(15, 20, 0);
    m.ApplySectionLine("4.5", cells.v, 1);
    EXPECT_EQ(cells.v[14][19], 4.5);
    m.ApplySectionLine("S 1", cells.v, 1);
    EXPECT_EQ(cells.v[7][7], 4.5);
}

// The grid is declared before the variable that is given its array, so it is destroyed after it.
// Each value encodes its indices, as in 21.5 for (2, 1), which exposes swapped axes or rows.
struct Var {
    Grid g;
    QZ_Var2D var;
    Var(int rows, int cols) : g(rows, cols, 0) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                g.v[i][j] = i * 10 + j + 0.5;
        var.AttachGrid("vp", "m/s", g.v, nullptr, rows, cols, kVarReal, 0.5, (rows - 1) * 10 + cols - 0.5, 1,
                       0, 0);
    }
};

TEST(ModelOutputs, WriteTextLayout) {
    QZ_Model2D m;
    Var v(3, 2);
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(m.WriteText(v.var, "section", f), 1);
    std::rewind(f);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // Rows are written from the highest y index down, with x running across, so the first line
    // holds the j = 1 values.
    EXPECT_EQ(std::string(buffer, n),
              "section\nNAME:vp m/s\n1.500000\t11.500000\t21.500000\n0.500000\t10.500000\t20.500000\n");
}

TEST(ModelOutputs, WriteGridIsReadBackByItsSize) {
    QZ_Model2D m;
    Var v(100, 50);
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path =
        std::filesystem::temp_directory_path() / ("model_grid_" + std::to_string(getpid()) + ".mdl");
    ASSERT_EQ(m.WriteGrid(path, v.var, "a title", 12.25), 1);
    // A 512-byte header, one 8-byte stamp, then 8 bytes per value: 40520 bytes in total.
    EXPECT_EQ(std::filesystem::file_size(path), 512u + 8u + 100u * 50u * 8u);

    std::vector<unsigned char> bytes(512 + 8);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    DemHeader h;
    ASSERT_EQ(LoadDemHeader(bytes.data(), 512, h), 1);
    EXPECT_EQ(h.Res, 93);
    EXPECT_EQ(h.Bytes, 8);
    EXPECT_EQ(h.Ver, 3);
    EXPECT_EQ(h.Pages, 1);
    EXPECT_EQ(h.Xdim, 100);
    EXPECT_EQ(h.Ydim, 50);
    // The bounds are those of the model's axes, even though the variable has 100 by 50 values
    // instead of 16 by 21.
    EXPECT_EQ(h.South, -4000);
    EXPECT_EQ(h.North, -2800);
    EXPECT_EQ(h.East, 1500);
    EXPECT_EQ(std::string(h.Name), "vp m/s");
    EXPECT_EQ(h.NameLen, 6);
    EXPECT_EQ(std::string(h.Title), "a title");
    EXPECT_EQ(LoadLEDouble(bytes.data() + 512), 12.25);

    // The grid reader keeps single precision: the values above are exact in it.
    Var back(100, 50);
    // Clearing the target first ensures that matching values can only come from the file.
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 50; ++j)
            back.g.v[i][j] = 0;
    QZ_Dem dem;
    double stamp = 0;
    ASSERT_EQ(dem.LoadIntoVariable(&back.var, path, 0, &stamp), 1);
    EXPECT_EQ(stamp, 12.25);
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 50; ++j)
            ASSERT_EQ(back.g.v[i][j], v.g.v[i][j]) << i << " " << j;
    std::filesystem::remove(path);

    // A path that cannot be opened is reported by a result of 0.
    EXPECT_EQ(m.WriteGrid("/nonexistent-folder/x.grd", v.var, "t", 0), 0);
}

TEST(ModelOutputs, LongNameIsCut) {
    QZ_Model2D m;
    Var v(2, 2);
    // Both texts exceed the limit, so the lengths in the header must be those of the cut texts,
    // 63, and not 70 or 80.
    v.var.name = std::string(70, 'n');
    const std::string path =
        std::filesystem::temp_directory_path() / ("model_grid_long_" + std::to_string(getpid()) + ".mdl");
    ASSERT_EQ(m.WriteGrid(path, v.var, std::string(80, 't'), 0), 1);
    std::vector<unsigned char> bytes(512);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(std::fread(bytes.data(), 1, 512, f), 512u);
    std::fclose(f);
    std::filesystem::remove(path);
    DemHeader h;
    LoadDemHeader(bytes.data(), 512, h);
    EXPECT_EQ(h.NameLen, 63);
    EXPECT_EQ(h.TitleLen, 63);
    EXPECT_EQ(std::string(h.Title), std::string(63, 't'));
}

} // namespace
