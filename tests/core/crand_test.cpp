/*
 * Checks the global KelmuSrand and KelmuRand pair against its recurrence worked out step by step,
 * and that KelmuRandom15 objects with equal seeds give equal values independently of it.
 */
#include "core/crand.h"

#include <gtest/gtest.h>

TEST(Crand, FollowsItsRecurrence) {
    // state = state * 214013 + 2531011 (mod 2^32); value = bits 16..30 of the state.
    KelmuSrand(1);
    std::uint32_t state = 1;
    for (int i = 0; i < 1000; ++i) {
        state = state * 214013u + 2531011u;
        ASSERT_EQ(KelmuRand(), static_cast<int>((state >> 16) & 0x7fff)) << i;
    }
    // Seeding again restarts the sequence: state 1 becomes 2745024, and 2745024 >> 16 is 41.
    KelmuSrand(1);
    EXPECT_EQ(KelmuRand(), 41);
    EXPECT_EQ(KelmuRand(), 18467);
    EXPECT_EQ(KelmuRand(), 6334);
}

TEST(Crand, ObjectsKeepTheirOwnSequence) {
    KelmuRandom15 a(7), b(7);
    KelmuSrand(7);
    int first = a.Next();
    EXPECT_EQ(b.Next(), first);
    EXPECT_EQ(KelmuRand(), first);
    for (int i = 0; i < 100; ++i) {
        int v = a.Next();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, KELMU_RAND_MAX);
    }
}
