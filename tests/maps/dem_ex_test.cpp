/*
 * Exercises reading and writing of paged grid files: fixtures in several forms are read and
 * compared, grids built in memory are written and read back, and damaged, cut or very large files
 * are tried. A successful read fills the pages with their labels, stamps and ranges and selects
 * page 0 into two work grids that share one page variable. A failed read has to leave the grid
 * empty, and a failed save has to leave both the grid and the old file as they were.
 */
#include "maps/dem_ex.h"

#include "core/byte_order.h"
#include "core/numeric_grid.h"
#include "platform/prompt.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using kelmu_test::DataPath;
using kelmu_test::ReadBytes;
using kelmu_test::TempFolder;
using kelmu_test::WriteBytes;

namespace {

std::string Paged(const std::string& name) {
    return DataPath("paged", name);
}

std::string Text(const DemPageMeta* meta) {
    return meta ? std::string(meta->PageText) : "<none>";
}

// A grid of the given pages of xdim x ydim cells, cell (x, y) of page p = f(p, x, y).
template <class F> void MakePages(QZ_DemEx& g, int pages, int xdim, int ydim, float zmin, float zmax, F f) {
    DemHeader h = ZeroDemHeader();
    h.Xdim = static_cast<std::uint16_t>(xdim);
    h.Ydim = static_cast<std::uint16_t>(ydim);
    h.Pages = static_cast<std::int16_t>(pages);
    h.Vals = 1;
    h.Bytes = 4;
    h.Zs = 1.0f;
    h.Zmin = zmin;
    h.Zmax = zmax;
    // A failed assertion returns only from this helper, not from the calling test, so a caller
    // that depends on the pages has to look at the page count itself.
    ASSERT_EQ(g.Create(&h), 1);
    for (int p = 0; p < pages; ++p) {
        for (int x = 0; x < xdim; ++x)
            for (int y = 0; y < ydim; ++y)
                g.GetPage(p)[x][y] = f(p, x, y);
        g.SetPageMeta(p, zmin, zmax, -1e10, 10.0 * p, ("p" + std::to_string(p)).c_str());
    }
}

// The 88-byte record holds 64 bytes of text, the stamp as a double at 64, three floats from 72 and
// four zero bytes. The little-endian loaders keep the check independent of the host's byte order.
TEST(DemPageMeta, RecordBytesAtTheirOffsets) {
    DemPageMeta m;
    std::snprintf(m.PageText, sizeof m.PageText, "%s", "abc");
    m.PageStamp = 2.5;
    m.PageMin = -1.0f;
    m.PageMax = 3.0f;
    m.PageNoData = -1e10f;
    unsigned char b[kDemPageMetaSize];
    StoreDemPageMeta(m, b);
    EXPECT_EQ(b[0], 'a');
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(LoadLEDouble(b + 64), 2.5);
    EXPECT_EQ(LoadLEFloat(b + 72), -1.0f);
    EXPECT_EQ(LoadLEFloat(b + 76), 3.0f);
    EXPECT_EQ(LoadLEFloat(b + 80), -1e10f);
    EXPECT_EQ(LoadLE32(b + 84), 0u);
    DemPageMeta back;
    LoadDemPageMeta(b, back);
    EXPECT_STREQ(back.PageText, "abc");
    EXPECT_EQ(back.PageStamp, 2.5);
}

TEST(QZ_DemEx, ReadsRecordFormFloatPages) {
    QZ_DemEx g;
    ASSERT_EQ(g.ReadPages(Paged("rec_float.lem")), 1);
    ASSERT_EQ(g.GetPageCount(), 3);
    EXPECT_EQ(g.GetXdim(), 3);
    EXPECT_EQ(g.GetYdim(), 2);
    EXPECT_EQ(g.GetHeader()->West, 10.0f);
    EXPECT_EQ(g.GetHeader()->Zmax, 212.0f);
    // The checked cells follow 100 p + 10 y + x, so cell (2, 1) of page 2 is 212, the header's
    // maximum.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(Text(g.GetPageMeta(p)), "page " + std::to_string(p));
        EXPECT_EQ(g.GetPageMeta(p)->PageStamp, 1.5 * p);
        EXPECT_EQ(g.GetPageMeta(p)->PageMin, 100.0f * p); // the valid range found from the cells
        EXPECT_EQ(g.GetPageMeta(p)->PageMax, 100.0f * p + 12);
        EXPECT_EQ(g.GetPage(p)[0][0], 100.0f * p);
        EXPECT_EQ(g.GetPage(p)[2][1], 100.0f * p + 12);
    }
    // Page 0 is selected into both work grids; the page variable carries its label and range.
    ASSERT_NE(g.GetPageVar(), nullptr);
    EXPECT_EQ(g.GetWorkA()[2][1], 12.0);
    EXPECT_EQ(g.GetWorkB()[1][0], 1.0);
    EXPECT_EQ(std::string(g.GetPageVar()->GetName()), "page 0");
    // Selecting for B leaves A on page 0, but the shared page variable follows the latest
    // selection.
    QZ_Var2D* v = g.SelectPageB(2);
    ASSERT_EQ(v, g.GetPageVar());
    EXPECT_EQ(g.GetWorkB()[2][1], 212.0);
    EXPECT_EQ(g.GetWorkA()[2][1], 12.0);
    EXPECT_EQ(g.GetPageB(), 2);
    EXPECT_EQ(std::string(v->GetName()), "page 2");
}

TEST(QZ_DemEx, PageIndicesOutsideThePagesAreRefused) {
    QZ_DemEx g;
    EXPECT_EQ(g.GetPage(0), nullptr);
    EXPECT_EQ(g.GetPageMeta(0), nullptr);
    EXPECT_EQ(g.SelectPageA(0), nullptr);
    ASSERT_EQ(g.ReadPages(Paged("rec_float.lem")), 1);
    g.SelectPageA(1);
    // With three pages, 3 is the first index past the end. Refused calls must leave page 1
    // selected, as checked after the loop.
    for (int p : {-1, 3, 1000}) {
        EXPECT_EQ(g.GetPage(p), nullptr) << p;
        EXPECT_EQ(g.GetPageMeta(p), nullptr) << p;
        EXPECT_EQ(g.SelectPageA(p), nullptr) << p;
        g.SetPageMeta(p, 0, 0, 0, 0, "x");
    }
    EXPECT_EQ(g.GetPageA(), 1);
    EXPECT_EQ(g.GetWorkA()[0][0], 100.0);
    EXPECT_EQ(std::string(g.GetPageVar()->GetName()), "page 1");
    g.Clear();
    EXPECT_EQ(g.GetWorkA(), nullptr);
    EXPECT_EQ(g.GetWorkB(), nullptr);
    EXPECT_EQ(g.GetPageCount(), 0);
}

TEST(QZ_DemEx, ReadsInt16AndStampForms) {
    QZ_DemEx g;
    ASSERT_EQ(g.ReadPages(Paged("rec_i16.lem")), 1);
    EXPECT_NEAR(g.GetPage(0)[0][0], 0.5f, 1e-6);
    EXPECT_NEAR(g.GetPage(0)[1][0], -1.0f, 1e-6);
    EXPECT_NEAR(g.GetPage(0)[1][1], 0.0003f, 1e-7);
    EXPECT_EQ(Text(g.GetPageMeta(0)), "i16");

    // Stamp form, int16: -32000 is no data, -31999 counts; the label is the name part after '_'.
    ASSERT_EQ(g.ReadPages(Paged("grid_stamp16.lem")), 1);
    ASSERT_EQ(g.GetPageCount(), 2);
    // The no-data limit is tight: page 0 has -31999 as its minimum, while page 1 holds a -32000
    // cell that its range 5 .. 7 leaves out.
    const struct {
        double stamp;
        float lo, hi;
    } want[] = {{2.5, -31999.0f, 12.0f}, {3.5, 5.0f, 7.0f}};
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(g.GetPageMeta(p)->PageStamp, want[p].stamp);
        EXPECT_EQ(g.GetPageMeta(p)->PageMin, want[p].lo);
        EXPECT_EQ(g.GetPageMeta(p)->PageMax, want[p].hi);
        EXPECT_EQ(g.GetPageMeta(p)->PageNoData, -32000.0f);
        EXPECT_EQ(Text(g.GetPageMeta(p)), "stamp16");
    }
    EXPECT_EQ(g.GetPage(1)[1][0], -32000.0f);
}

TEST(QZ_DemEx, Version1NamesGiveTheEdges) {
    // The label e130n40 gives the north-west corner of a tile 40 degrees wide and 50 high: east
    // 130 + 40 = 170, south 40 - 50 = -10. The other two names leave the edges at 0.
    const struct {
        const char* file;
        const char* text;
        float west, east, south, north;
    } cases[] = {
        {"dem_e130n40.lem", "e130n40", 130, 170, -10, 40},
        {"topo.lem", "topo", 0, 0, 0, 0},
        {"W130N40.lem", "W130N40", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QZ_DemEx g;
        ASSERT_EQ(g.ReadPages(Paged(c.file)), 1);
        const DemHeader* h = g.GetHeader();
        EXPECT_EQ(h->West, c.west);
        EXPECT_EQ(h->East, c.east);
        EXPECT_EQ(h->South, c.south);
        EXPECT_EQ(h->North, c.north);
        ASSERT_EQ(g.GetPageCount(), 1);
        EXPECT_EQ(Text(g.GetPageMeta(0)), c.text);
        EXPECT_EQ(g.GetPageMeta(0)->PageStamp, 7.0);
        EXPECT_EQ(g.GetPage(0)[0][0], 1.0f);
        EXPECT_EQ(g.GetPage(0)[1][1], 4.0f);
    }
}

TEST(QZ_DemEx, ReadsFrameFiles) {
    QZ_DemEx g;
    ASSERT_EQ(g.ReadPages(Paged("frames1.lm3")), 1);
    ASSERT_EQ(g.GetPageCount(), 4);
    const DemHeader* h = g.GetHeader();
    EXPECT_EQ(h->West, -15000.0f);
    EXPECT_EQ(h->East, 15000.0f);
    EXPECT_EQ(h->South, -7500.0f);
    EXPECT_EQ(h->North, 7500.0f);
    EXPECT_EQ(h->Zmin, 3.0f);
    EXPECT_EQ(h->Zmax, 221.0f);
    // The range belongs to the whole file and is repeated in each page. Cell (99, 49) is 197 + 3 =
    // 200 in page 0 and reaches 221 only in page 3, yet page 0 reports 221 as well.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(g.GetPageMeta(p)->PageStamp, 1000.0 * p);
        EXPECT_EQ(g.GetPageMeta(p)->PageMin, 3.0f);
        EXPECT_EQ(g.GetPageMeta(p)->PageMax, 221.0f);
        EXPECT_EQ(g.GetPage(p)[99][49], static_cast<float>((99 + 98 + 7 * p) % 1000 + 3));
    }

    ASSERT_EQ(g.ReadPages(Paged("frames2.LM3")), 1);
    EXPECT_EQ(g.GetHeader()->West, -15.0f);
    EXPECT_EQ(g.GetHeader()->North, 20.0f);
    EXPECT_EQ(g.GetPageMeta(1)->PageStamp, 0.5);
    EXPECT_EQ(g.GetPage(0)[2][1], 6.0f);
    // Read as signed, 60000 would come out as -5536.
    EXPECT_EQ(g.GetPage(1)[0][0], 60000.0f); // unsigned cells
    EXPECT_EQ(g.GetHeader()->Zmax, 60005.0f);

    // The grid still holds the frames read above, so a count of 0 shows that a failed read drops
    // earlier pages too.
    EXPECT_EQ(g.ReadPages(Paged("badmark.lm3")), 0);
    EXPECT_EQ(g.GetPageCount(), 0);
    EXPECT_EQ(g.ReadPages(Paged("missing.lem")), 0);
}

TEST(QZ_DemEx, WritesAndReadsBackBothCellForms) {
    TempFolder dir;
    QZ_DemEx g;
    // The multiplier m scales cells into int16, and the header keeps 1 / m. 0.5 is stored as 5000
    // and returns exactly; 12345 x 0.1 = 1234.5 loses its fraction and returns as 12340.
    const struct {
        float zmin, zmax, cell, back, zs;
    } cases[] = {
        {-1.0f, 1.0f, 0.5f, 0.5f, 0.0001f},          // m = 10000
        {0.0f, 40000.0f, 12345.0f, 12340.0f, 10.0f}, // m = 0.1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zmax);
        MakePages(g, 2, 2, 2, c.zmin, c.zmax, [&](int, int, int) { return c.cell; });
        const std::string path = dir / "i16.lem";
        ASSERT_EQ(g.WritePages(path, 2, 0, 0), 1);
        EXPECT_FLOAT_EQ(g.GetHeader()->Zs, c.zs);
        const std::vector<unsigned char> b = ReadBytes(path);
        // 512 bytes of header, then for each page an 88-byte record and 4 cells of 2 bytes: 704 in
        // all.
        ASSERT_EQ(b.size(), 512u + 2 * (88 + 8));
        EXPECT_EQ(LoadLE16(b.data() + 6), 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 116), "meta_struct");
        QZ_DemEx r;
        ASSERT_EQ(r.ReadPages(path), 1);
        EXPECT_FLOAT_EQ(r.GetPage(1)[1][1], c.back);
        EXPECT_EQ(Text(r.GetPageMeta(1)), "p1");
    }

    // Float cells, a page range: pages 2 and 3 of 4, the grid keeps its 4 pages.
    MakePages(g, 4, 3, 2, 0, 500, [](int p, int x, int y) { return 100.0f * p + 10 * y + x; });
    const std::string path = dir / "range.lem";
    // The last page 5 is cut to 3, which gives 512 + 2 x (88 + 24) = 736 bytes.
    ASSERT_EQ(g.WritePages(path, 4, 2, 5), 1);
    EXPECT_EQ(g.GetPageCount(), 4);
    EXPECT_EQ(ReadBytes(path).size(), 512u + 2 * (88 + 24));
    QZ_DemEx r;
    ASSERT_EQ(r.ReadPages(path), 1);
    ASSERT_EQ(r.GetPageCount(), 2);
    // Pages are renumbered from 0 in the file: page 2 of the grid returns as page 0, with 200 + 10
    // + 2 = 212.
    EXPECT_EQ(r.GetPage(0)[2][1], 212.0f);
    EXPECT_EQ(r.GetPage(1)[0][0], 300.0f);
    EXPECT_EQ(r.GetPageMeta(1)->PageStamp, 30.0);
    // 0, 0 means the whole grid, not page 0 alone, and so does a range whose end lies before its
    // start.
    for (auto range : {std::pair{0, 0}, std::pair{3, 1}}) {
        ASSERT_EQ(g.WritePages(path, 4, range.first, range.second), 1);
        ASSERT_EQ(r.ReadPages(path), 1);
        EXPECT_EQ(r.GetPageCount(), 4);
    }
    // Saves under the name remembered from the last successful write.
    EXPECT_EQ(g.ResavePages(), 1);
    EXPECT_EQ(g.GetFileName(), path);
    EXPECT_EQ(g.WritePages(dir / "none/x.lem", 4, 0, 0), 0);
}

// On a full disk the old paged grid used to be cut to the first 64 KiB of the new one: the pages go
// through a temporary file, so a failed save keeps the old file whole and the grid as it was.
TEST(QZ_DemEx, SaveOnAFullDiskKeepsTheOldFile) {
    bool mounted = false;
    const std::string failure = kelmu_test::OnSmallDisk(
        64 * 1024,
        [](const std::string& folder) -> std::string {
            // The lambda returns a string, where ASSERT macros cannot be used, so a failed step is
            // reported as text and an empty string means success.
            const std::string path = folder + "pages.lem";
            QZ_DemEx small;
            MakePages(small, 1, 4, 4, 0, 9, [](int, int x, int y) { return static_cast<float>(x + y); });
            if (small.WritePages(path, 4, 0, 0) != 1)
                return "the small grid was not written";
            // The small file is 512 + 88 + 64 = 664 bytes and fits the limit; the large one needs
            // more than twice 64 KiB.
            const std::vector<unsigned char> before = ReadBytes(path);
            QZ_DemEx large; // 4 pages of 100 x 100 float cells: some 160 kB
            MakePages(large, 4, 100, 100, 0, 9, [](int p, int, int) { return static_cast<float>(p); });
            if (large.GetPageCount() != 4)
                return "the large grid was not made";
            // A copy, because the pointer leads to the live header, which a save can alter.
            const DemHeader header = *large.GetHeader();
            if (large.WritePages(path, 4, 0, 0) != 0)
                return "the save did not fail";
            if (ReadBytes(path) != before)
                return "the old file changed";
            // Had the grid taken the name, a later resave would overwrite the old file.
            if (large.GetFileName() == path || large.GetHeader()->Ver != header.Ver ||
                std::string(large.GetHeader()->Title) != std::string(header.Title))
                return "the grid took the failed file";
            // The temporary file has to be gone as well. With an error code the iterator reports
            // trouble without throwing.
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (entry.path().filename() != "pages.lem")
                    return "left behind: " + entry.path().string();
            return "";
        },
        &mounted);
    EXPECT_EQ(failure, "") << (mounted ? "on a 64 KiB tmpfs" : "with files limited to 64 KiB");
}

TEST(QZ_DemEx, Int16FormOfANonFiniteRangeIsRefused) {
    TempFolder dir;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The int16 multiplier comes from the range, and an infinite or NaN range yields no usable
    // one.
    for (auto range : {std::pair{0.0f, inf}, std::pair{-inf, 1.0f}, std::pair{nan, 1.0f}}) {
        QZ_DemEx g;
        MakePages(g, 1, 2, 2, range.first, range.second, [](int, int, int) { return 1.0f; });
        const std::string path = dir / "bad.lem";
        EXPECT_EQ(g.WritePages(path, 2, 0, 0), 0);
        EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
        EXPECT_EQ(g.WritePages(path, 4, 0, 0), 1); // float cells need no multiplier
        // The float save made this file; it has to go before the next range checks that none
        // exists.
        std::remove(path.c_str());
    }
}

TEST(QZ_DemEx, PagesThatCannotBeInTheFileAreRefused) {
    TempFolder dir;
    std::vector<unsigned char> b = ReadBytes(Paged("rec_float.lem"));
    // Offset 0 stands for cutting the last byte; the other entries overwrite one 16-bit header
    // value each. The 3 at offset 6 is a cell size that is neither 2 nor 4.
    const struct {
        std::size_t offset;
        std::uint16_t value;
    } damage[] = {{0, 0}, {44, 32767}, {46, 30000}, {8, 65535}, {10, 65535}, {6, 3}};
    for (const auto& d : damage) {
        std::vector<unsigned char> v = b;
        if (d.offset == 0) {
            v.resize(v.size() - 1); // one byte short
        } else {
            StoreLE16(v.data() + d.offset, d.value);
        }
        const std::string path = dir / "damaged.lem";
        WriteBytes(path, v);
        QZ_DemEx g;
        EXPECT_EQ(g.ReadPages(path), 0) << d.offset;
        EXPECT_EQ(g.GetPageCount(), 0);
    }
}

TEST(QZ_DemEx, CutAndDamageSweep) {
    // One file each of the record, stamp and frame forms. A copy is swept, which keeps the
    // fixtures as they are.
    for (const char* name : {"rec_float.lem", "grid_stamp16.lem", "frames2.LM3"}) {
        TempFolder dir;
        const std::string good = dir / name;
        WriteBytes(good, ReadBytes(Paged(name)));
        kelmu_test::SweepOptions options;
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                // A damaged file may still read, and then its last page, first record and work
                // grid must exist. If the read fails, this new grid must still be empty.
                QZ_DemEx g;
                kelmu_test::ReadOutcome o;
                o.succeeded = g.ReadPages(path) == 1;
                if (o.succeeded) {
                    o.consistent = g.GetPageCount() >= 1 && g.GetPage(g.GetPageCount() - 1) &&
                                   g.GetPageMeta(0) && g.GetWorkA();
                } else {
                    o.untouched = g.GetPageCount() == 0 && g.GetPage(0) == nullptr;
                }
                return o;
            },
            good, options);
    }
}

TEST(QZ_DemEx, ReadsLargeGridsThinned) {
    // 3 pages of 4000 x 6000 stamp-form int16 cells (72,000,000 cells), a sparse file with a few cells.
    TempFolder dir;
    const std::string path = dir / "big_thin.lem";
    const std::uint64_t plane = 4000ull * 6000 * 2;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    DemHeader h = ZeroDemHeader();
    h.Mark1 = 20;
    h.Mark2 = 37;
    h.Ver = 3;
    h.Bytes = 2;
    h.Xdim = 4000;
    h.Ydim = 6000;
    h.Zs = 1.0f;
    h.Pages = 3;
    h.Vals = 1;
    unsigned char head[kDemHeaderSize];
    StoreDemHeader(h, head);
    std::fwrite(head, 1, sizeof head, f);
    // Each page is an 8-byte stamp followed by its cells row by row. Cell (2, 4) of page 0 lies at
    // 512 + 8 + (4 x 4000 + 2) x 2 = 32524.
    auto put = [&](int p, int x, int y, std::int16_t v) {
        unsigned char c[2];
        StoreLE16(c, static_cast<std::uint16_t>(v));
        std::fseek(f, static_cast<long>(512 + p * (8 + plane) + 8 + (std::uint64_t(y) * 4000 + x) * 2),
                   SEEK_SET);
        std::fwrite(c, 1, 2, f);
    };
    put(0, 2, 4, 11); // kept: even x and even y
    put(0, 3, 4, 99); // dropped: odd x
    put(2, 3998, 5998, 22);
    // Writing this zero stretches the sparse file to its full length; without it the last row
    // would be missing.
    put(2, 3999, 5999, 0); // the last byte of the file
    std::fclose(f);
    QZ_DemEx g;
    ASSERT_EQ(g.ReadPages(path), 1);
    // Keeping even x and y halves both dimensions, so cell (2, 4) lands at (1, 2) and (3998, 5998)
    // at the last cell, (1999, 2999).
    EXPECT_EQ(g.GetXdim(), 2000);
    EXPECT_EQ(g.GetYdim(), 3000);
    ASSERT_EQ(g.GetPageCount(), 3);
    EXPECT_EQ(g.GetPage(0)[1][2], 11.0f);
    EXPECT_EQ(g.GetPage(0)[2][2], 0.0f);
    EXPECT_EQ(g.GetPage(2)[1999][2999], 22.0f);
    EXPECT_EQ(g.GetPageMeta(0)->PageMax, 11.0f);
}

TEST(QZ_DemEx, ReadErrorIsToldThroughThePrompter) {
    // A folder opens but gives a read error; the read fails either quietly or with one message.
    TempFolder dir;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scope(prompter);
    QZ_DemEx g;
    EXPECT_EQ(g.ReadPages(dir.Path()), 0);
    // Whether opening a folder fails at once or only reading from it does depends on the platform,
    // so no message and one message are both accepted.
    EXPECT_LE(prompter.Requests().size(), 1u);
    for (const std::string& t : prompter.Texts())
        EXPECT_FALSE(t.empty());
    EXPECT_EQ(g.GetPageCount(), 0);
}

} // namespace
