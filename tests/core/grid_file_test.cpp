/*
 * Writes small grids and volumes to temporary files, reads the raw bytes back and checks them at
 * fixed little-endian offsets or against hex fixtures. The later tests need no writer: they store
 * headers into buffers, load them again, and ask the two identify functions to tell a grid from a
 * volume. The last test feeds cut and damaged copies of both fixtures through the same identify
 * and load calls. Buffers and output records are often filled with marker values first, so a byte
 * or field that was not written shows up.
 */
#include "core/grid_file.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/grid_header.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool Exists(const std::string& path) {
    return std::ifstream(path).good();
}

std::vector<unsigned char> ReadHexFixture(const std::string& name) {
    return kelmu_test::ReadHexFixture(kelmu_test::DataPath("grid", name));
}

// The cast restores the sign of the stored word, so 0xFFFF reads as -1. The offset is not checked;
// callers assert the file size first or know it from the header.
int I16(const std::vector<unsigned char>& b, int offset) {
    return static_cast<std::int16_t>(LoadLE16(&b[offset]));
}

TEST(GridFile, TwoByThreeGridMatchesFixture) {
    double** grid = AllocDouble2D(2, 3); // ny rows of nx values
    ASSERT_NE(grid, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            grid[y][x] = 1.25;
    const std::string path = TempPath("grid");
    // The counts go in as nx, ny, the reverse of the allocator's rows, columns. Each cell becomes
    // 1.25 * 10 = 12.5, stored as 12.
    ASSERT_EQ(WriteGridFile(path, grid, 3, 2, 10.0f), 1);
    FreeArray2D(grid);
    const std::vector<unsigned char> b = ReadAll(path);
    const std::vector<unsigned char> expected = ReadHexFixture("volume_3x2.hex");
    // 28 header bytes plus 6 samples of 2 bytes. Checking the fixture's own size keeps an empty
    // fixture from matching an empty output.
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(b, expected);
    // Word 12 is the plane count: a grid is stored as a volume of one plane.
    EXPECT_EQ(I16(b, 12), 1);
    // The reserved words are zero.
    EXPECT_EQ(I16(b, 6), 0);
    EXPECT_EQ(I16(b, 14), 0);
    std::remove(path.c_str());
}

TEST(GridFile, VolumeOrderAndLowBits) {
    double*** vol = AllocDouble3D(2, 2, 3); // [z][y][x]
    ASSERT_NE(vol, nullptr);
    // Hundreds, tens and units name z, y and x, so a sample in the wrong place tells which index
    // was mixed up.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                vol[z][y][x] = 100 * z + 10 * y + x;
    vol[1][1][2] = 40000.0; // beyond 16 bits: the low 16 bits stay
    vol[1][1][1] = -1.7;    // truncated towards zero
    // A double this large is a multiple of 65536, so its low 16 bits are zero; a plain cast to an
    // integer type would be undefined.
    vol[0][0][0] = 1e300;   // far beyond any integer: exact low bits (zero)
    const std::string path = TempPath("vol");
    ASSERT_EQ(WriteVolumeFile(path, vol, 3, 2, 2, 1.0f), 1);
    // The plane count must be the one used for the allocation, as the array does not carry it.
    FreeArray3D(vol, 2);
    const std::vector<unsigned char> b = ReadAll(path);
    ASSERT_EQ(b.size(), 28u + 2 * 12);
    EXPECT_EQ(I16(b, 8), 3);
    EXPECT_EQ(I16(b, 10), 2);
    EXPECT_EQ(I16(b, 12), 2);
    EXPECT_EQ(LoadLEFloat(&b[16]), 1000.0f);
    EXPECT_EQ(LoadLEFloat(&b[24]), 1000.0f);
    // Sample (z, y, x) sits at (z * ny + y) * nx + x, with x running fastest. Index 3 is therefore
    // y = 1, index 6 is z = 1, and index 10 is (1 * 2 + 1) * 3 + 1, the cell holding -1.7.
    EXPECT_EQ(I16(b, 28 + 2 * 0), 0);
    EXPECT_EQ(I16(b, 28 + 2 * 1), 1);
    EXPECT_EQ(I16(b, 28 + 2 * 3), 10);
    EXPECT_EQ(I16(b, 28 + 2 * 6), 100);
    EXPECT_EQ(I16(b, 28 + 2 * 10), -1);
    EXPECT_EQ(I16(b, 28 + 2 * 11), 40000 - 65536);
    // The second argument is the number of bytes at hand and the third the size of the file; here
    // the whole file is in memory, so they agree.
    EXPECT_EQ(IdentifyVolumeFile(b.data(), b.size(), b.size()), 1);
    EXPECT_EQ(IdentifyGridFile(b.data(), b.size(), b.size()), 0);
    std::remove(path.c_str());
}

TEST(GridFile, ScaledSampleCases) {
    struct Case {
        double value;
        float scale;
        int sample;
    };
    // The product is cut towards zero and then wrapped to a signed 16-bit value, not clamped:
    // 65537 leaves 1, and -32769 comes round to 32767.
    const Case cases[] = {
        {1.25, 10.0f, 12},  {-1.25, 10.0f, -12},     {32767.9, 1.0f, 32767}, {32768.0, 1.0f, -32768},
        {65537.0, 1.0f, 1}, {-32769.0, 1.0f, 32767}, {0.0 / 1.0, 0.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaledSample(c.value, c.scale), c.sample) << c.value;
    // NaN and infinity have no integer value to take low bits from, so both give 0.
    EXPECT_EQ(ScaledSample(std::nan(""), 1.0f), 0);
    EXPECT_EQ(ScaledSample(1e308, 1e30f), 0); // infinite product
}

TEST(GridFile, ShortsAsGiven) {
    // Both ends of the 16-bit range are included to show that ready-made samples are written
    // without scaling or clamping.
    const std::int16_t samples[4] = {-1, 2, -32768, 32767};
    const std::string path = TempPath("shorts");
    ASSERT_EQ(WriteVolumeShorts(path, samples, 2, 1, 2), 1);
    const std::vector<unsigned char> b = ReadAll(path);
    ASSERT_EQ(b.size(), 36u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(I16(b, 28 + 2 * k), samples[k]);
    std::remove(path.c_str());
}

TEST(GridFile, MissingFolderWritesNothing) {
    const std::string path = ::testing::TempDir() + "no_such_folder_kelmu/v.vol";
    const std::int16_t s[1] = {1};
    EXPECT_EQ(WriteVolumeShorts(path, s, 1, 1, 1), 0);
    EXPECT_FALSE(Exists(path));
    // The writer must not create the missing parent folder either.
    EXPECT_FALSE(Exists(::testing::TempDir() + "no_such_folder_kelmu"));
}

// Volume counts must be positive signed 16-bit values. 32768 is one too many, -1 is negative, and
// 70000 would not fit an unsigned word either.
TEST(GridFile, CountsThatDoNotFitAreRefused) {
    const std::string path = TempPath("big");
    const std::int16_t s[1] = {1};
    // Nothing is read before the counts are checked, so a short array is safe here.
    EXPECT_EQ(WriteVolumeShorts(path, s, 32768, 1, 1), 0);
    EXPECT_EQ(WriteVolumeShorts(path, s, 1, -1, 1), 0);
    EXPECT_EQ(WriteVolumeShorts(path, s, 1, 1, 70000), 0);
    EXPECT_FALSE(Exists(path));
    double** grid = AllocDouble2D(1, 1);
    // The array holds a single cell, so the refusal has to come before the cells are read. 40000
    // would fit an unsigned word, but not this header's signed one.
    EXPECT_EQ(WriteGridFile(path, grid, 40000, 1, 1.0f), 0);
    FreeArray2D(grid);
    EXPECT_FALSE(Exists(path));
}

// ---- The header serialisers and identify ----

TEST(GridHeader, StoreAndLoadRoundTrip) {
    DemHeader h;
    h.Bytes = 2;
    // Above 32767 on purpose: the grid header's counts are unsigned, unlike those of a volume.
    h.Xdim = 60000;
    h.Ydim = 3;
    h.Res = -5;
    h.Comp = 1;
    h.Zs = 0.1f;
    h.South = -10.5f;
    h.West = 100.0f;
    h.North = 40.0f;
    h.East = 140.0f;
    h.Zmin = -3.0f;
    h.Zmax = 3776.0f;
    h.Pages = 4;
    h.Vals = 1;
    SetDemName(h, "height m");
    SetDemTitle(h, "meta_struct");
    std::strcpy(h.Proj, "UTM 54");
    h.Px0 = -1.0f;
    h.Py0 = -2.0f;
    h.Px1 = 3.0f;
    h.Py1 = 4.0f;
    unsigned char b[kDemHeaderSize];
    // The buffer starts out non-zero, so the zeros found in the reserved bytes must have been
    // written by the store.
    std::memset(b, 0xEE, sizeof b);
    StoreDemHeader(h, b);
    // The four projected box values take bytes 308 to 323; what follows up to 512 is reserved.
    for (int i = 324; i < 512; ++i)
        ASSERT_EQ(b[i], 0) << "reserved byte " << i;
    EXPECT_EQ(LoadLE16(b + 8), 60000);
    EXPECT_EQ(LoadLEFloat(b + 308), -1.0f);
    // Seven bytes are compared so that the terminator after the six characters is covered too.
    EXPECT_EQ(std::memcmp(b + 180, "UTM 54\0", 7), 0);

    DemHeader r;
    ASSERT_EQ(LoadDemHeader(b, sizeof b, r), 1);
    EXPECT_EQ(r.Xdim, 60000);
    EXPECT_EQ(r.Res, -5);
    EXPECT_EQ(r.Zs, 0.1f);
    EXPECT_EQ(r.South, -10.5f);
    EXPECT_EQ(r.Pages, 4);
    // The lengths were set by SetDemName and SetDemTitle, not by hand, and must agree with the
    // texts after loading.
    EXPECT_EQ(r.NameLen, 8);
    EXPECT_STREQ(r.Name, "height m");
    EXPECT_EQ(r.TitleLen, 11);
    EXPECT_STREQ(r.Title, "meta_struct");
    EXPECT_STREQ(r.Proj, "UTM 54");
    EXPECT_EQ(r.Py1, 4.0f);
}

TEST(GridHeader, UnterminatedTextsAreCutOnBothSides) {
    DemHeader h;
    std::memset(h.Name, 'x', sizeof h.Name); // no terminator in the record
    unsigned char b[kDemHeaderSize];
    StoreDemHeader(h, b);
    // The name field is 64 bytes from offset 50, so byte 113 has to be its terminator; the title
    // length starts right after it.
    EXPECT_EQ(b[50 + 63], 0);
    EXPECT_EQ(LoadLE16(b + 114), 0); // not overwritten by the name
    std::memset(b + 50, 'y', 64);    // and a file without one
    DemHeader r;
    ASSERT_EQ(LoadDemHeader(b, sizeof b, r), 1);
    EXPECT_EQ(std::strlen(r.Name), 63u);
    // The return value is the length kept: 100 characters are cut to 63, which leaves room for the
    // terminator.
    EXPECT_EQ(SetDemText(h.Title, kDemTitleSize, std::string(100, 't')), 63);
}

TEST(GridHeader, VersionOneAndShortHeaders) {
    unsigned char b[kDemHeaderSize] = {};
    StoreLE16(b, 20);
    StoreLE16(b + 2, 37);
    StoreLE16(b + 4, 1);
    StoreLE16(b + 6, 2);
    StoreLEFloat(b + 20, 99.0f); // not part of a version-1 header
    DemHeader r;
    // 20 bytes are the whole of a version 1 header. South must stay 0 although bytes follow in the
    // buffer, and with 19 bytes the load is refused.
    ASSERT_EQ(LoadDemHeader(b, 20, r), 1);
    EXPECT_EQ(r.Ver, 1);
    EXPECT_EQ(r.South, 0.0f);
    EXPECT_EQ(LoadDemHeader(b, 19, r), 0);
    // The version word decides how much is needed: 100 bytes, plenty for version 1, are too few
    // for version 3.
    StoreLE16(b + 4, 3);
    EXPECT_EQ(LoadDemHeader(b, 100, r), 0);
}

TEST(GridHeader, IdentifyTellsGridFromVolume) {
    unsigned char grid[kDemHeaderSize];
    DemHeader h;
    h.Xdim = 2;
    h.Ydim = 2;
    StoreDemHeader(h, grid);
    // The 16 bytes after the header are 2 x 2 cells of 4 bytes.
    EXPECT_EQ(IdentifyGridFile(grid, sizeof grid, 512 + 16), 3);
    EXPECT_EQ(IdentifyGridFile(grid, sizeof grid, 100), 0); // shorter than its header
    EXPECT_EQ(IdentifyVolumeFile(grid, sizeof grid, 512 + 16), 0);

    unsigned char vol[kVolumeHeaderSize];
    VolumeFileHeader v;
    v.nx = 2;
    v.ny = 3;
    v.nz = 4;
    StoreVolumeHeader(v, vol);
    VolumeFileHeader counts;
    // 2 x 3 x 4 samples of 2 bytes make 48. The counts are handed out through the optional last
    // argument; 46 bytes, one sample short, are refused below.
    EXPECT_EQ(IdentifyVolumeFile(vol, sizeof vol, 28 + 48, &counts), 1);
    EXPECT_EQ(counts.nz, 4);
    EXPECT_EQ(IdentifyVolumeFile(vol, sizeof vol, 28 + 46), 0); // size must match the counts
    EXPECT_EQ(IdentifyGridFile(vol, sizeof vol, 28 + 48), 0);   // reserved word 6 is no cell size

    // A volume written with an unset word 6 that happens to look like a cell size is still a volume.
    std::vector<unsigned char> odd(28 + 2 * 300 * 1 * 1, 0);
    // 300 samples make a file of 628 bytes, longer than a 512-byte grid header, so the size alone
    // cannot rule out a grid.
    v.nx = 300;
    v.ny = 1;
    v.nz = 1;
    StoreVolumeHeader(v, odd.data());
    // Patched in after the header is stored, so that the store cannot replace it.
    StoreLE16(odd.data() + 6, 4);
    EXPECT_EQ(IdentifyVolumeFile(odd.data(), odd.size(), odd.size()), 1);
    EXPECT_EQ(IdentifyGridFile(odd.data(), odd.size(), odd.size()), 0);

    unsigned char other[32] = {1, 2, 3};
    EXPECT_EQ(IdentifyGridFile(other, sizeof other, 1000), 0);
    EXPECT_EQ(IdentifyVolumeFile(other, sizeof other, 1000), 0);
    EXPECT_EQ(IdentifyGridFile(nullptr, 0, 0), 0);
}

TEST(GridHeader, CutAndDamagedFilesAreRefusedOrReadWhole) {
    kelmu_test::TempFolder folder;
    const std::string grid = folder / "grid_3x4.grd";
    kelmu_test::WriteBytes(grid, ReadHexFixture("grid_3x4_f8.hex"));
    DemHeader good;
    // The two ReadAll results are separate temporaries; both live until the call has returned, so
    // the pointer stays valid.
    ASSERT_EQ(LoadDemHeader(ReadAll(grid).data(), ReadAll(grid).size(), good), 1);
    kelmu_test::SweepOptions options;
    options.mayReadFrom = 0; // the header check needs the whole header, not the cells
    kelmu_test::CutAndDamageSweep(
        [&good](const std::string& path) {
            const std::vector<unsigned char> b = ReadAll(path);
            DemHeader h;
            // A marker the fixture does not contain: if it is still there after a refusal, the
            // load left the caller's record alone.
            h.Xdim = 7777;
            const bool ok = IdentifyGridFile(b.data(), b.size(), b.size()) != 0 &&
                            LoadDemHeader(b.data(), b.size(), h) == 1;
            // The outcome holds whether the read succeeded, whether the record is untouched, and
            // whether the counts equal those of the intact file.
            return kelmu_test::ReadOutcome{ok, h.Xdim == 7777, h.Xdim == good.Xdim && h.Ydim == good.Ydim};
        },
        grid, options);

    const std::string volume = folder / "volume_3x2.vol";
    kelmu_test::WriteBytes(volume, ReadHexFixture("volume_3x2.hex"));
    kelmu_test::SweepOptions counts;
    counts.countOffsets = {8, 10}; // nx and ny with the next word
    kelmu_test::CutAndDamageSweep(
        [](const std::string& path) {
            const std::vector<unsigned char> b = ReadAll(path);
            VolumeFileHeader v;
            // Accepted counts are positive, so -7 can only mean that the output was not written.
            v.nx = -7;
            const bool ok = IdentifyVolumeFile(b.data(), b.size(), b.size(), &v) == 1;
            return kelmu_test::ReadOutcome{ok, v.nx == -7, v.nx > 0};
        },
        volume, counts);
}

} // namespace
