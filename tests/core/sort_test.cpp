/*
 * Runs the sorting, index sorting, searching and median routines over shared key patterns and
 * compares the results with the standard library or with small worked cases. MakeKeys builds an
 * input from a fixed seed, As converts it to the key type under test, and the Check helpers run
 * one routine over kCases and judge its output. The StackOverflow fixture lowers the partition
 * stack limit to force the failure path, while a scripted prompter and captured standard output
 * show which channel, if either, carries the message. The median tests use std::nth_element or the
 * in-place median as their yardstick.
 */
#include "core/sort.h"

#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// The enumerators index the name table in Describe, so both lists must keep the same order.
enum class Pattern { Random, Ties, Ascending, Descending, AllEqual, OrganPipe };

struct SortCase {
    int n;
    Pattern pattern;
};

std::string Describe(const SortCase& c) {
    static const char* names[] = {"random", "ties", "ascending", "descending", "all equal", "organ pipe"};
    return std::to_string(c.n) + " " + names[static_cast<int>(c.pattern)];
}

// Integer-valued keys, so that every key type holds them exactly.
std::vector<int> MakeKeys(const SortCase& c, unsigned seed = 7) {
    // The generator is built afresh from the seed, so equal arguments give equal keys and a test
    // can rebuild an input instead of saving it.
    std::mt19937 gen(seed);
    std::vector<int> v(c.n);
    for (int i = 0; i < c.n; ++i) {
        switch (c.pattern) {
        case Pattern::Random:
            // The remainder is 0 to 2,000,000, so keys run from -1,000,000 to 1,000,000, well
            // inside the 2^24 up to which float holds each integer.
            v[i] = static_cast<int>(gen() % 2000001u) - 1000000;
            break;
        case Pattern::Ties:
            // Only five distinct values, -2 to 2, so a large case consists mostly of equal keys.
            v[i] = static_cast<int>(gen() % 5u) - 2;
            break;
        case Pattern::Ascending:
            v[i] = i;
            break;
        case Pattern::Descending:
            v[i] = c.n - i;
            break;
        case Pattern::AllEqual:
            v[i] = 3;
            break;
        case Pattern::OrganPipe:
            // Climbs from 0 to the middle and falls back to 1: for n = 1000, position 500 holds
            // 500 and position 999 holds 1.
            v[i] = std::min(i, c.n - i);
            break;
        }
    }
    return v;
}

// Sizes 0 and 1 (nothing to do), up to 7 (insertion only), 8 (one partition) and 10^6: the pivot product
// (ir - l + 1) x fx overflowed 32 bits above about 272,700 elements and wrote out of bounds.
const SortCase kCases[] = {
    {0, Pattern::Random},           {1, Pattern::Random},       {2, Pattern::Descending},
    {7, Pattern::Random},           {7, Pattern::Ties},         {7, Pattern::Descending},
    {8, Pattern::Random},           {8, Pattern::Ties},         {8, Pattern::Descending},
    {9, Pattern::AllEqual},         {100, Pattern::Random},     {100, Pattern::Ties},
    {1000, Pattern::OrganPipe},     {1000, Pattern::Ascending}, {1000, Pattern::AllEqual},
    {4099, Pattern::Random},        {1000000, Pattern::Random}, {1000000, Pattern::Ties},
    {1000000, Pattern::Descending},
};

template <class T> std::vector<T> As(const std::vector<int>& v) {
    return std::vector<T>(v.begin(), v.end());
}

template <class T>
void ExpectSortedLike(std::vector<T> original, const std::vector<T>& sorted, const SortCase& c) {
    // original is a by-value copy because it is sorted here to become the reference. A failed
    // ASSERT_EQ leaves only this helper, so the caller's loop still goes on to the next case.
    std::sort(original.begin(), original.end());
    ASSERT_EQ(sorted, original) << Describe(c);
}

template <class T> void CheckPlain(void (*sort)(int, T*)) {
    for (const SortCase& c : kCases) {
        const std::vector<T> original = As<T>(MakeKeys(c));
        // The routine sorts in place, so it gets a copy and original stays available for the
        // comparison.
        std::vector<T> keys = original;
        sort(c.n, keys.data());
        ExpectSortedLike(original, keys, c);
    }
}

// The companion starts as 0 to n - 1, so after the sort companion[i] tells where keys[i] first
// stood: keys {3, 1} become {1, 3} with companion {1, 0}. The order among equal keys is left open.
template <class T> void CheckWithCompanion(void (*sort)(int, T*, int*)) {
    for (const SortCase& c : kCases) {
        const std::vector<T> original = As<T>(MakeKeys(c));
        std::vector<T> keys = original;
        std::vector<int> companion(c.n);
        std::iota(companion.begin(), companion.end(), 0);
        sort(c.n, keys.data(), companion.data());
        ExpectSortedLike(original, keys, c);
        // Sorted, the companion must read 0, 1, 2 and so on. This catches a position that was lost
        // or doubled, which the key lookup alone would miss when the keys involved are equal.
        std::vector<int> seen = companion;
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < c.n; ++i) {
            ASSERT_EQ(seen[i], i) << Describe(c) << ": the companion is a permutation";
            ASSERT_EQ(original[companion[i]], keys[i]) << Describe(c) << " at " << i;
        }
    }
}

TEST(QuickSort, FloatAgainstStdSort) {
    CheckPlain<float>(SortFloat);
}
TEST(QuickSort, DoubleAgainstStdSort) {
    CheckPlain<double>(SortDouble);
}
TEST(QuickSort, IntAgainstStdSort) {
    CheckPlain<int>(SortInt);
}
TEST(QuickSort, FloatLongIndexAgainstStdSort) {
    CheckPlain<float>(SortFloatLongIndex);
}
TEST(QuickSort, IntLongIndexAgainstStdSort) {
    CheckPlain<int>(SortIntLongIndex);
}
TEST(QuickSort, FloatWithIndexAgainstStdSort) {
    CheckWithCompanion<float>(SortFloatWithIndex);
}
TEST(QuickSort, IntWithIndexAgainstStdSort) {
    CheckWithCompanion<int>(SortIntWithIndex);
}
TEST(QuickSort, DoubleWithIndexAgainstStdSort) {
    CheckWithCompanion<double>(SortDoubleWithIndex);
}

TEST(QuickSort, RealValuedKeysAndSignedZeros) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<double> d(5000);
    for (double& v : d)
        v = dist(gen);
    d[10] = -0.0;
    d[11] = 0.0;
    std::vector<double> expected = d;
    std::sort(expected.begin(), expected.end());
    SortDouble(static_cast<int>(d.size()), d.data());
    // std::equal compares with ==, for which -0.0 and 0.0 are equal, so either zero may come
    // first.
    EXPECT_TRUE(std::equal(d.begin(), d.end(), expected.begin()));
}

TEST(QuickSort, IntKeysAboveTwoToThe24AreKeptExactly) {
    // Ten keys are more than the seven that insertion alone handles, so partitioning meets these
    // values too. A key passed through float would change: 16777217 would become 16777216.
    std::vector<int> keys = {16777217, -16777219, INT_MAX,  16777216, INT_MIN,
                             33554433, -1,        16777217, 0,        INT_MAX - 1};
    std::vector<int> expected = keys;
    std::sort(expected.begin(), expected.end());
    SortInt(static_cast<int>(keys.size()), keys.data());
    EXPECT_EQ(keys, expected);
    // Three neighbouring values on the insertion path; as floats, 16777217 and 16777216 would be
    // the same number.
    keys = {16777217, 16777216, 16777218};
    SortIntLongIndex(3, keys.data());
    EXPECT_EQ(keys, (std::vector<int>{16777216, 16777217, 16777218}));
}

TEST(QuickSort, CompanionHoldsStartingPositions) {
    float keys[6] = {3.5f, -1, 2, 8, 0, 2.5f};
    int companion[6] = {0, 1, 2, 3, 4, 5};
    // Each companion entry names the starting place of the key now beside it: -1 came from
    // position 1, 0 from position 4 and 2 from position 2.
    SortFloatWithIndex(6, keys, companion);
    EXPECT_EQ(std::vector<float>(keys, keys + 6), (std::vector<float>{-1, 0, 2, 2.5f, 3.5f, 8}));
    EXPECT_EQ(std::vector<int>(companion, companion + 6), (std::vector<int>{1, 4, 2, 5, 0, 3}));
}

// Equal keys keep their starting order here: the zeros come from 3 and 6, the ones from 1 and 4,
// the twos from 0, 2 and 5. Seven is the largest count sorted by insertion alone, and this test
// promises nothing about ties in longer arrays.
TEST(QuickSort, InsertionKeepsTheOrderOfEqualKeys) {
    double keys[7] = {2, 1, 2, 0, 1, 2, 0};
    int companion[7] = {0, 1, 2, 3, 4, 5, 6};
    SortDoubleWithIndex(7, keys, companion);
    EXPECT_EQ(std::vector<int>(companion, companion + 7), (std::vector<int>{3, 6, 1, 4, 0, 2, 5}));
}

TEST(QuickSort, NegativeCountDoesNothing) {
    // The keys start in the wrong order, so a sort that ran in spite of the negative count would
    // put 1 first.
    float keys[2] = {2, 1};
    SortFloat(-5, keys);
    EXPECT_EQ(keys[0], 2);
}

// ---- the partition stack limit --------------------------------------------------------------------------

class StackOverflow : public testing::Test {
protected:
    // Two is too little for 2000 random keys, so each sort in these tests gives up part way.
    void SetUp() override { kelmu_sort::SetStackLimit(2); }
    // The limit outlives a single sort call, so it is set again after each test, even one that
    // stopped at a failed assertion. Otherwise a later test such as
    // DefaultLimitIsNotReachedByAMillionKeys would run with a limit of 2.
    void TearDown() override { kelmu_sort::SetStackLimit(0); }
    static std::vector<int> Keys() { return MakeKeys({2000, Pattern::Random}); }
};

// These five routines report the failure through the prompter, once and with an OK button, and
// print nothing.
TEST_F(StackOverflow, MessageBoxVariants) {
    const std::vector<int> ints = Keys();
    // Each lambda sorts its own copy, since a sort cut short leaves its array partly reordered and
    // the next one needs the full random input. The common signature hides the differing key types
    // and companions, so that one loop can check them all.
    const std::vector<std::function<void()>> sorts = {
        [&] {
            auto k = As<float>(ints);
            SortFloat(2000, k.data());
        },
        [&] {
            auto k = As<double>(ints);
            SortDouble(2000, k.data());
        },
        [&] {
            auto k = ints;
            std::vector<int> c(2000);
            SortIntWithIndex(2000, k.data(), c.data());
        },
        [&] {
            auto k = As<double>(ints);
            std::vector<int> c(2000);
            SortDoubleWithIndex(2000, k.data(), c.data());
        },
        [&] {
            auto k = As<float>(ints);
            SortFloatLongIndex(2000, k.data());
        },
    };
    for (std::size_t i = 0; i < sorts.size(); ++i) {
        // A new prompter for each sort keeps the recorded texts apart, so exactly one message can
        // be expected each time.
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter scope(prompter);
        testing::internal::CaptureStdout();
        sorts[i]();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << i;
        // This has to be an ASSERT: with no request recorded, Requests()[0] below would read past
        // the end.
        ASSERT_EQ(prompter.Texts(), std::vector<std::string>{"NSTACK too small in QCKSRT"}) << i;
        EXPECT_EQ(prompter.Requests()[0].buttons, platform::PromptButtons::Ok);
    }
}

// SortInt and SortIntLongIndex print the message instead of prompting. The comparison is exact, so
// a line break at the end of the text would fail it.
TEST_F(StackOverflow, StandardOutputVariants) {
    for (auto sort : {SortInt, SortIntLongIndex}) {
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter scope(prompter);
        std::vector<int> keys = Keys();
        testing::internal::CaptureStdout();
        sort(2000, keys.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "NSTACK too small in QCKSRT");
        EXPECT_TRUE(prompter.Texts().empty());
        // Running out of stack is reported but not made good: the caller gets the array back in a
        // mixed order.
        EXPECT_FALSE(std::is_sorted(keys.begin(), keys.end())) << "left partly sorted";
    }
}

// This variant neither prompts nor prints when the stack runs out. What must still hold is the
// pairing: wherever the sort stopped, each key and its companion entry have moved together.
TEST_F(StackOverflow, FloatWithIndexIsSilent) {
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scope(prompter);
    std::vector<float> keys = As<float>(Keys());
    std::vector<int> companion(2000);
    std::iota(companion.begin(), companion.end(), 0);
    testing::internal::CaptureStdout();
    SortFloatWithIndex(2000, keys.data(), companion.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(prompter.Texts().empty());
    // Keys() gives the same numbers again, which serve here as the order before the sort.
    const std::vector<int> original = Keys();
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(keys[i], static_cast<float>(original[companion[i]])) << "keys and companion move together";
}

// Seed 11 gives other keys than the million in kCases, which use the default seed 7. No prompt and
// a sorted result together show that the sort ran to its end.
TEST(QuickSortStack, DefaultLimitIsNotReachedByAMillionKeys) {
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scope(prompter);
    std::vector<float> keys = As<float>(MakeKeys({1000000, Pattern::Random}, 11));
    SortFloat(1000000, keys.data());
    EXPECT_TRUE(prompter.Texts().empty());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// ---- index sorts, heap sort, search, texts --------------------------------------------------------------

template <class T> void CheckIndexSort(void (*sort)(int, const T*, int*)) {
    for (const SortCase& c : kCases) {
        const std::vector<T> keys = As<T>(MakeKeys(c));
        // Each entry starts at -7, which is no position. One left unwritten would sort to the
        // front of seen and stop the check at i = 0, before keys[-7] could be read.
        std::vector<int> index(c.n, -7);
        sort(c.n, keys.data(), index.data());
        std::vector<int> seen = index;
        std::sort(seen.begin(), seen.end());
        std::vector<T> ordered(c.n);
        for (int i = 0; i < c.n; ++i) {
            ASSERT_EQ(seen[i], i) << Describe(c);
            // The keys themselves stay in place, and reading them through index must give rising
            // order: for keys {30, 10, 20} the index is {1, 2, 0}.
            ordered[i] = keys[index[i]];
        }
        ExpectSortedLike(keys, ordered, c);
    }
}

TEST(IndexSort, FloatAgainstStdSort) {
    CheckIndexSort<float>(IndexSortFloat);
}
TEST(IndexSort, IntAgainstStdSort) {
    CheckIndexSort<int>(IndexSortInt);
}

// One key needs no sorting, yet the index still has to be written: the preset 9 must become 0.
TEST(IndexSort, SingleKeyGivesIndexZero) {
    const float key = 4;
    int index = 9;
    IndexSortFloat(1, &key, &index);
    EXPECT_EQ(index, 0);
}

TEST(HeapSortShortPair, SignedKeysWithCompanion) {
    for (const SortCase& c : kCases) {
        // Positions are stored in 16 bits, so they must not exceed 32,767. The largest case that
        // passes this filter has 4,099 keys.
        if (c.n > 100000)
            continue;
        std::vector<std::int16_t> keys(c.n), companion(c.n);
        const std::vector<int> base = MakeKeys(c);
        // Keeps each key by its starting position, because the sort overwrites keys and companion.
        std::vector<std::pair<std::int16_t, std::int16_t>> pairs(c.n);
        for (int i = 0; i < c.n; ++i) {
            // The remainder takes the sign of the key, so values lie between -29,999 and 29,999
            // and fit 16 bits: -1,000,000 % 30000 is -10,000.
            keys[i] = static_cast<std::int16_t>(base[i] % 30000);
            companion[i] = static_cast<std::int16_t>(i);
            pairs[i] = {keys[i], companion[i]};
        }
        HeapSortShortPair(c.n, keys.data(), companion.data());
        std::vector<std::int16_t> expected(c.n);
        for (int i = 0; i < c.n; ++i)
            expected[i] = pairs[i].first;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(keys, expected) << Describe(c);
        for (int i = 0; i < c.n; ++i)
            ASSERT_EQ(pairs[companion[i]].first, keys[i]) << Describe(c) << " at " << i;
    }
    // Both ends of the 16-bit range together with -1, which an unsigned comparison would place
    // last, after 32767.
    std::int16_t keys[4] = {-32768, 32767, -1, 0};
    std::int16_t companion[4] = {0, 1, 2, 3};
    HeapSortShortPair(4, keys, companion);
    EXPECT_EQ(std::vector<std::int16_t>(keys, keys + 4), (std::vector<std::int16_t>{-32768, -1, 0, 32767}));
    EXPECT_EQ(std::vector<std::int16_t>(companion, companion + 4), (std::vector<std::int16_t>{0, 2, 3, 1}));
}

TEST(FindSortedInt, ProbesEveryPosition) {
    for (int n : {1, 2, 3, 7, 8, 100, 1023, 1024, 1025}) {
        std::vector<int> values(n);
        // The values are 1, 4, 7 and so on, so a value plus 1 is never present and each gap can be
        // probed as well as each element.
        for (int i = 0; i < n; ++i)
            values[i] = 3 * i + 1;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(FindSortedInt(n, values.data(), values[i]), i) << n;
            ASSERT_EQ(FindSortedInt(n, values.data(), values[i] + 1), -1) << n << ": between values";
        }
        EXPECT_EQ(FindSortedInt(n, values.data(), 0), -1) << "below the first";
        // The last value is 3n - 2, so 3n + 5 lies above it for each size.
        EXPECT_EQ(FindSortedInt(n, values.data(), 3 * n + 5), -1) << "above the last";
    }
    const int one = 5;
    EXPECT_EQ(FindSortedInt(1, &one, 5), 0);
    // The count decides, not the memory behind the pointer: 5 is there, but with a count of 0 it
    // must not be found.
    EXPECT_EQ(FindSortedInt(0, &one, 5), -1);
}

TEST(SortStringsNoCase, IgnoresLetterCase) {
    std::string texts[] = {"beta", "Alpha", "gamma", "ALPHA2", "Beta0", "alpha"};
    SortStringsNoCase(texts, 6);
    // The two spellings are equal when case is ignored, so either may come first. A plain byte
    // comparison would instead start with ALPHA2, Alpha, Beta0.
    EXPECT_TRUE((texts[0] == "Alpha" && texts[1] == "alpha") || (texts[0] == "alpha" && texts[1] == "Alpha"));
    EXPECT_EQ(std::vector<std::string>(texts + 2, texts + 6),
              (std::vector<std::string>{"ALPHA2", "beta", "Beta0", "gamma"}));
    std::string three[] = {"beta", "Alpha", "gamma"};
    SortStringsNoCase(three, 3);
    EXPECT_EQ(std::vector<std::string>(three, three + 3),
              (std::vector<std::string>{"Alpha", "beta", "gamma"}));
}

// ---- medians --------------------------------------------------------------------------------------------

TEST(Median, SmallKnownCases) {
    float a[3] = {3, 1, 2};
    EXPECT_EQ(MedianFloat(a, 3, 0), 2.0f);
    EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{1, 2, 3}));
    float b[4] = {4, 1, 3, 2};
    EXPECT_EQ(MedianFloat(b, 4, 0), 2.5f);
    float c[2] = {5, 1};
    EXPECT_EQ(MedianFloat(c, 2, 0), 3.0f);
    EXPECT_EQ(c[0], 5.0f) << "two values are not sorted";
    // The array is sorted first and only positions from start on count: 1 to 5 with start 3 leaves
    // 4 and 5, whose mean is 4.5.
    float d[5] = {5, 1, 4, 2, 3};
    EXPECT_EQ(MedianFloat(d, 5, 3), 4.5f);
    // The middle values 2 and 3 average 2.5, and the int form drops the fraction.
    int e[4] = {1, 2, 4, 3};
    EXPECT_EQ(MedianInt(e, 4, 0), 2);
    // The mean is -1.5; rounding down would give -2 instead of -1.
    int f[2] = {-3, 0};
    EXPECT_EQ(MedianInt(f, 2, 0), -1) << "towards zero";
    double g[1] = {7.5};
    EXPECT_EQ(MedianDouble(g, 1, 0), 7.5);
}

TEST(Median, FloatLongIndexIsTheOrdinaryMedian) {
    float a[3] = {3, 1, 2};
    EXPECT_EQ(MedianFloatLongIndex(a, 3), 2.0f);
    EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{1, 2, 3}));
    float b[4] = {4, 1, 3, 2};
    EXPECT_EQ(MedianFloatLongIndex(b, 4), 2.5f);
    float c[2] = {5, 1};
    EXPECT_EQ(MedianFloatLongIndex(c, 2), 3.0f);
    EXPECT_EQ(c[0], 5.0f) << "two values are not sorted";
    float one[1] = {-4.5f};
    EXPECT_EQ(MedianFloatLongIndex(one, 1), -4.5f);
    for (const SortCase& sc : kCases) {
        if (sc.n < 3)
            continue;
        std::vector<float> f = As<float>(MakeKeys(sc, 11));
        std::vector<float> g = f;
        EXPECT_EQ(MedianFloatLongIndex(f.data(), sc.n), MedianFloat(g.data(), sc.n, 0)) << Describe(sc);
        // The arrays must agree as well as the medians, because both routines leave their input
        // sorted.
        EXPECT_EQ(f, g) << Describe(sc);
    }
}

TEST(Median, IntMeanDoesNotOverflow) {
    // The plain sum of these two does not fit in an int, although their mean does.
    int a[2] = {INT_MAX, INT_MAX - 2};
    EXPECT_EQ(MedianInt(a, 2), INT_MAX - 1);
    // Sorted, the middle pair is INT_MIN + 2 and INT_MIN + 4, whose sum would also overflow; their
    // mean is INT_MIN + 3.
    int b[4] = {INT_MIN, INT_MIN + 2, INT_MAX, INT_MIN + 4};
    EXPECT_EQ(MedianInt(b, 4), INT_MIN + 3);
}

// The median of the sorted positions start .. n - 1 as std::nth_element finds it.
template <class T> double NthMedian(std::vector<T> v, int start) {
    const int n = static_cast<int>(v.size());
    const int m = n - start;
    // With n = 8 and start = 4, m is 4 and mid is 6, so the median is the mean of sorted positions
    // 5 and 6. start must lie in 0 to n - 1.
    const int mid = start + m / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    const T upper = v[mid];
    if (m % 2 == 1)
        return upper;
    // std::nth_element leaves nothing greater than v[mid] in front of mid, so the largest value
    // there is the one at sorted position mid - 1. An even m is at least 2, so that range is never
    // empty.
    const T lower = *std::max_element(v.begin(), v.begin() + mid);
    return (static_cast<double>(lower) + static_cast<double>(upper)) / 2;
}

TEST(Median, AgainstNthElement) {
    for (const SortCase& c : kCases) {
        if (c.n < 3)
            continue;
        const std::vector<int> ints = MakeKeys(c, 5);
        // A start of 1 turns an even number of remaining values into an odd one and the reverse,
        // and a start of n - 1 leaves a single value.
        const std::vector<int> starts =
            c.n > 100000 ? std::vector<int>{0, c.n / 2} : std::vector<int>{0, 1, c.n / 2, c.n - 1};
        for (int start : starts) {
            std::vector<float> f = As<float>(ints);
            std::vector<double> d = As<double>(ints);
            std::vector<int> i = ints;
            // The keys are integers of at most a million in size, so even a mean ending in .5 is
            // exact in float and equality can be demanded.
            EXPECT_EQ(MedianFloat(f.data(), c.n, start),
                      static_cast<float>(NthMedian(As<float>(ints), start)))
                << Describe(c) << " start " << start;
            EXPECT_EQ(MedianDouble(d.data(), c.n, start), NthMedian(As<double>(ints), start))
                << Describe(c) << " start " << start;
            // The int median halves towards zero.
            const double expected = NthMedian(ints, start);
            EXPECT_EQ(MedianInt(i.data(), c.n, start), static_cast<int>(expected))
                << Describe(c) << " start " << start;
            // The whole array is sorted, including the part before start that the median leaves
            // out.
            EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
        }
    }
}

TEST(Median, OfCopyLeavesTheSourceAlone) {
    const std::vector<int> ints = MakeKeys({1000000, Pattern::Random}, 9);
    const std::vector<double> source = As<double>(ints);
    // The work array takes the values that get rearranged, so it needs as many elements as the
    // source.
    std::vector<double> work(source.size());
    EXPECT_EQ(MedianOfCopy(source.data(), work.data(), 1000000), NthMedian(source, 0));
    EXPECT_EQ(source, As<double>(ints));
    const std::vector<float> fsource = {9, 3, 7, 1, 5, 2, 8};
    std::vector<float> fwork(7);
    EXPECT_EQ(MedianOfCopyFloat(fsource.data(), fwork.data(), 7), 5.0f);
    EXPECT_EQ(fsource[0], 9.0f);
}

// The median of a copy is the value the sorted median gives, bit for bit, whatever the data's shape.
TEST(Median, OfCopyEqualsTheSortedMedian) {
    std::mt19937 gen(2024);
    std::uniform_real_distribution<double> dist(-50.0, 50.0);
    for (int n : {1, 2, 3, 4, 5, 10, 11, 999, 1000, 65536, 65537}) {
        std::vector<std::vector<double>> shapes(5, std::vector<double>(n));
        for (int i = 0; i < n; ++i) {
            shapes[0][i] = dist(gen);
            shapes[1][i] = i * 0.25;
            shapes[2][i] = 3.5;
            // std::round turns values between -0.5 and 0 into -0.0, so zeros of both signs can
            // occur among the ties.
            shapes[3][i] = std::round(dist(gen) / 10.0); // many ties
            shapes[4][i] = (n - i) * 0.5;
        }
        for (const std::vector<double>& d : shapes) {
            std::vector<double> work(n), sorted = d;
            const double expected = MedianDouble(sorted.data(), n);
            const double got = MedianOfCopy(d.data(), work.data(), n);
            // memcmp compares the bits, whereas == would accept -0.0 for 0.0 and would call a NaN
            // different from itself.
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << n;
            std::vector<float> f(d.begin(), d.end()), fwork(n), fsorted = f;
            const float fexpected = MedianFloat(fsorted.data(), n);
            const float fgot = MedianOfCopyFloat(f.data(), fwork.data(), n);
            EXPECT_EQ(std::memcmp(&fgot, &fexpected, sizeof fgot), 0) << n;
        }
    }
    // Signed zeros and NaNs keep the sorted median's own answer.
    for (const std::vector<float>& f : {std::vector<float>{0.0f, -0.0f, 0.0f, -0.0f, -0.0f},
                                        std::vector<float>{1.0f, NAN, 2.0f, -3.0f, 0.5f, 7.0f}}) {
        const int n = static_cast<int>(f.size());
        std::vector<float> fwork(n), fsorted = f;
        // NaN has no place in the order and the two zeros compare equal, so the outcome depends on
        // how the values are moved. The in-place median therefore defines the expected bits.
        const float fexpected = MedianFloat(fsorted.data(), n);
        const float fgot = MedianOfCopyFloat(f.data(), fwork.data(), n);
        EXPECT_EQ(std::memcmp(&fgot, &fexpected, sizeof fgot), 0);
    }
}

TEST(Median, BadArgumentsAreHarmless) {
    float a[3] = {3, 1, 2};
    // A count of 0 gives 0 and leaves the array unsorted, as the next check shows.
    EXPECT_EQ(MedianFloat(a, 0, 0), 0.0f);
    EXPECT_EQ(a[0], 3.0f);
    // Start 7 becomes 2, the last position of the sorted {1, 2, 3}.
    EXPECT_EQ(MedianFloat(a, 3, 7), 3.0f) << "start clamped to the last value";
    EXPECT_EQ(MedianFloat(a, 3, -2), 2.0f) << "start clamped to 0";
}

} // namespace
