/*
 * Exercises the array allocators and their owning wrappers through two hooks of kelmu_alloc:
 * LiveBlocks, which counts blocks still held, and FailAfter, which makes a later allocation fail.
 * The fixture records the live count before a test and expects the same count afterwards, so each
 * test that uses it is also a leak check. In between, the tests check pointer distances to pin the
 * row-major layout, fail allocations one step at a time, and pass sizes that would overflow. The
 * owner tests watch the count change as blocks are moved, replaced and dropped.
 */
#include "core/array_alloc.h"

#include "core/buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Ends every test with the failure seam switched off and no block left behind.
class ArrayAlloc : public testing::Test {
protected:
    // The checks compare against this starting count, so blocks already held before the test do
    // not disturb them.
    void SetUp() override { live_ = kelmu_alloc::LiveBlocks(); }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT has cut a test short, so a countdown that is
        // still armed cannot reach the next test.
        kelmu_alloc::FailAfter(-1);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_) << "blocks leaked or freed twice";
    }
    long live_ = 0;
};

TEST_F(ArrayAlloc, TwoDimensionalLayoutIsOneZeroFilledRowMajorBlock) {
    double** a = AllocDouble2D(3, 4);
    ASSERT_NE(a, nullptr);
    // Two blocks: the table of row pointers and the one block that holds all the cells.
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i], a[0] + 4 * i);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(a[i][j], 0.0);
    }
    FreeArray2D(a);

    double** b = AllocDouble2DColsRows(4, 3);
    ASSERT_NE(b, nullptr);
    // The column count comes first here, so row 2 starts 2 * 4 = 8 cells in.
    EXPECT_EQ(b[2], b[0] + 8);
    FreeArray2D(b);
}

TEST_F(ArrayAlloc, RecordCellsAndFilledArrays) {
    DoubleTriplet** t = AllocDoubleTriplet2D(2, 5);
    ASSERT_NE(t, nullptr);
    // Row 1 starts five cells of 24 bytes after row 0, which is 120 bytes; padding in the record
    // would break this.
    EXPECT_EQ(reinterpret_cast<char*>(t[1]) - reinterpret_cast<char*>(t[0]), 5 * 24);
    FreeArray2D(t);
    double** ones = OnesDouble2D(2, 3);
    ASSERT_NE(ones, nullptr);
    EXPECT_EQ(ones[1][2], 1.0);
    FreeArray2D(ones);
    double* v = NewOnes(5);
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v[i], 1.0);
    delete[] v;
}

TEST_F(ArrayAlloc, ThreeDimensionalLayout) {
    double*** a = AllocDouble3D(2, 3, 4);
    ASSERT_NE(a, nullptr);
    // Plane 1, row 2 starts at (1 * 3 + 2) * 4 = 20 cells.
    EXPECT_EQ(a[1][2], a[0][0] + 20);
    EXPECT_EQ(a[1][2][3], 0.0);
    // The plane count must match the allocation, because each plane has its own row table and a
    // bare pointer carries no length.
    FreeArray3D(a, 2);
}

TEST_F(ArrayAlloc, FailedAllocationLeavesNothingBehind) {
    // The data block of a 2-D array is the second allocation; the block of a 3-D array comes last.
    kelmu_alloc::FailAfter(1);
    // FailAfter(1) lets the row table succeed and fails the data block, so the table has to be
    // given back before null is returned.
    EXPECT_EQ(AllocDouble2D(3, 4), nullptr);
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(AllocFloat2D(3, 4), nullptr);
    kelmu_alloc::FailAfter(1);
    EXPECT_EQ(ZerosDouble2D(3, 4), nullptr);
    for (int failAt : {0, 1, 2, 3}) { // table, two row tables, block
        kelmu_alloc::FailAfter(failAt);
        EXPECT_EQ(AllocDouble3D(2, 3, 4), nullptr) << failAt;
    }
    // The third plane of a plane array: table, plane 1 (table+block), plane 2, then plane 3's table.
    kelmu_alloc::FailAfter(5);
    EXPECT_EQ(AllocCharPlanes(4, 2, 2), nullptr);
    // The fifth row of a row array.
    kelmu_alloc::FailAfter(5);
    EXPECT_EQ(AllocIntRows(8, 3), nullptr);
    kelmu_alloc::FailAfter(-1);
}

TEST_F(ArrayAlloc, HugeSizesFailInsteadOfWrapping) {
    // 2^62 * 16 is 2^66, which wraps to 0 in 64 bits; a wrapped product would ask for a tiny block
    // and report success.
    EXPECT_EQ(kelmu_alloc::ZeroAlloc(1ull << 62, 16), nullptr);
    EXPECT_EQ(kelmu_alloc::PlainAlloc(1ull << 63, 2), nullptr);
    // 2^31 * 4 is 2^33, whose low 32 bits are all zero, so a product cut to 32 bits would also
    // look like a tiny request.
    EXPECT_EQ(AllocCompactBlock(1ull << 31, 4), nullptr);
    EXPECT_EQ(AllocDouble2D(0, 4), nullptr);
    EXPECT_EQ(AllocDouble2D(-1, 4), nullptr);
}

TEST_F(ArrayAlloc, FreeOfNullDoesNothing) {
    FreeArray2D(static_cast<double**>(nullptr));
    FreeArray3D(static_cast<double***>(nullptr), 3);
    FreeRows(static_cast<int**>(nullptr), 3);
    FreePlanes(static_cast<char***>(nullptr), 3);
    FreeArray4D(static_cast<short****>(nullptr), 2, 2);
    FreeDoubleVectorRange(nullptr, 1);
}

TEST_F(ArrayAlloc, ShortFourDimensionalAndRowTables) {
    short**** s = AllocShort4D(3, 2, 2, 2);
    ASSERT_NE(s, nullptr);
    s[2][1][1][1] = 7;
    FreeArray4D(s, 3, 2);

    unsigned char* block = static_cast<unsigned char*>(AllocCompactBlock(16, 3));
    ASSERT_NE(block, nullptr);
    for (int k = 0; k < 48; ++k)
        EXPECT_EQ(block[k], 0);
    std::free(block);

    double cells[12] = {};
    double** rows = MakeRowTable(cells, 3, 4);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[2], cells + 8);
    // Only the table is freed: its rows point into cells, which lives on the stack.
    std::free(rows);
}

TEST_F(ArrayAlloc, IndexRangeVectorsAndMatrices) {
    double* v = AllocDoubleVectorRange(1, 10);
    ASSERT_NE(v, nullptr);
    for (int i = 1; i <= 10; ++i)
        v[i] = i;
    EXPECT_EQ(v[10], 10.0);
    FreeDoubleVectorRange(v, 1);

    // Both bounds are inclusive, giving rows -2 to 2 and columns 1 to 3. The free call needs the
    // same lower bounds to find the start of the storage again.
    double** m = AllocDoubleMatrixRange(-2, 2, 1, 3);
    ASSERT_NE(m, nullptr);
    for (int i = -2; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j)
            m[i][j] = i * 10 + j;
    EXPECT_EQ(m[2][3], 23.0);
    EXPECT_EQ(m[-2][1], -19.0);
    FreeDoubleMatrixRange(m, -2, 2, 1);
}

// ---- Owners ----

TEST_F(ArrayAlloc, BufferGivesItsBlockBackThroughTheAllocator) {
    {
        Buffer<double> a = MakeBuffer<double>(5);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a[i], 0.0);
        Buffer<double> b = std::move(a);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 1);
        // Assigning over b must free its old block as it takes the new one, so the count stays one
        // above the start.
        b = MakePlainBuffer<double>(3);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 1);
    }
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_);
}

TEST_F(ArrayAlloc, NoBufferForNothingOrWhenTheHeapFails) {
    EXPECT_EQ(MakeBuffer<float>(0), nullptr);
    EXPECT_EQ(MakePlainBuffer<float>(0), nullptr);
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(MakeBuffer<float>(10), nullptr);
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(MakePlainBuffer<float>(10), nullptr);
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_);
}

TEST_F(ArrayAlloc, RowTableOwnerReleasesTableAndBlock) {
    {
        Array2DBuffer<double> m(AllocDouble2D(3, 4));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 2);
        m[2][3] = 1.5;
        // Cell [2][3] is 2 * 4 + 3 = 11 cells into the block.
        EXPECT_EQ(m.get()[0][11], 1.5);
    }
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_);
}

TEST_F(ArrayAlloc, VolumeOwnerReleasesEveryPlaneTable) {
    {
        // The 2 in braces is the plane count the owner needs later to release both row tables.
        Array3DBuffer<double> v(AllocDouble3D(2, 3, 4), {2});
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 4);
        v[1][2][3] = 7.0;
        EXPECT_EQ(v[0][0][23], 7.0);
        v = Array3DBuffer<double>(AllocDouble3D(1, 1, 1), {1});
        // One plane takes three blocks: plane table, row table and data. The four old blocks must
        // be gone by now, released with their own count of 2.
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 3);
    }
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_);
}

} // namespace

// A large plain block (the kind the readers fill) is as usable as a small one: every byte holds what was
// written, the seam and the live count see it, and std::free or Release takes it back.
TEST_F(ArrayAlloc, LargePlainBlocksHoldWhatIsWritten) {
    for (std::uint64_t count : {std::uint64_t{1} << 20, (std::uint64_t{10000000}), std::uint64_t{2097153}}) {
        Buffer<float> block = MakePlainBuffer<float>(count);
        ASSERT_TRUE(block);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 1);
        // The values stay below 65521 and end in .5, so a float holds each one exactly and the
        // comparison below needs no tolerance.
        for (std::uint64_t i = 0; i < count; ++i)
            block[i] = static_cast<float>(i % 65521) - 7.5f;
        // Counting mismatches gives one failure message per block instead of millions.
        std::uint64_t wrong = 0;
        for (std::uint64_t i = 0; i < count; ++i)
            wrong += block[i] != static_cast<float>(i % 65521) - 7.5f;
        EXPECT_EQ(wrong, 0u) << count;
    }
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(kelmu_alloc::PlainAlloc(10000000, sizeof(float)), nullptr);
}
