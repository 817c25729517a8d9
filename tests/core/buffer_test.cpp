/*
 * Checks that the owning buffers return their blocks to the allocator when they are moved from,
 * assigned over or go out of scope. The fixture compares the live block count before and after
 * each test. Inside the tests, owners sit in an inner scope so that the count can be checked right
 * after they are destroyed.
 */
#include "core/buffer.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

class BufferTest : public testing::Test {
protected:
    void SetUp() override { live_ = kelmu_alloc::LiveBlocks(); }
    void TearDown() override {
        kelmu_alloc::FailAfter(-1);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_) << "blocks leaked or freed twice";
    }
    long live_ = 0;
};

TEST_F(BufferTest, OwnerGivesItsBlockBackThroughTheAllocator) {
    {
        Buffer<double> a = MakeBuffer<double>(5);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a[i], 0.0);
        Buffer<double> b = std::move(a);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 1);
        b = MakePlainBuffer<double>(3);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 1);
    }
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_);
}

TEST_F(BufferTest, NoBlockForNothingOrWhenTheHeapFails) {
    EXPECT_EQ(MakeBuffer<float>(0), nullptr);
    EXPECT_EQ(MakePlainBuffer<float>(0), nullptr);
    // The countdown is armed anew before each call, so neither check depends on what the other
    // left behind.
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(MakeBuffer<float>(10), nullptr);
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(MakePlainBuffer<float>(10), nullptr);
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_);
}

TEST_F(BufferTest, RowTableOwnerReleasesTableAndBlock) {
    {
        Array2DBuffer<double> m(AllocDouble2D(3, 4));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_ + 2);
        m[2][3] = 1.5;
        // Row 2, column 3 is cell 2 * 4 + 3 = 11 of the shared block.
        EXPECT_EQ(m.get()[0][11], 1.5);
    }
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live_);
}

} // namespace
