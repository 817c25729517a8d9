/*
 * Sorts arrays in place or through an index, and builds a search and medians on sorted data. One
 * quicksort template serves the numeric sorts, with the key type, position type, companion
 * handling and overflow report chosen by the thin public functions. The heap sorts need no stack
 * and so cannot overflow. The medians either sort the caller's array through a function pointer or
 * select within a work copy. The one piece of shared state is the stack limit, which each
 * quicksort reads once at its start.
 */
#include "core/sort.h"

#include "core/text.h"
#include "platform/prompt.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kDefaultStackEntries = 50;
// Atomic, so that the limit can be changed while another thread sorts; relaxed order is enough
// because no other data depends on it.
std::atomic<int> g_stackEntries{kDefaultStackEntries};

constexpr const char* kStackMessage = "NSTACK too small in QCKSRT";

enum class Overflow { MessageBox, StandardOutput, Silent };

void ReportOverflow(Overflow how) {
    switch (how) {
    case Overflow::MessageBox:
        platform::MessageBox(kStackMessage, platform::PromptButtons::Ok);
        break;
    case Overflow::StandardOutput:
        std::fputs(kStackMessage, stdout);
        // The message ends without a newline, so the flush is what makes it appear at once.
        std::fflush(stdout);
        break;
    case Overflow::Silent:
        break;
    }
}

// No companion: the moves of the companion compile away.
struct NoCompanion {
    template <class I> void Move(I, I) {}
    template <class I> void Save(I) {}
    template <class I> void Restore(I) {}
};

// Mirrors each key move on a second array, using the same 1-based positions. There is a single
// held slot, so every Save must be matched by its Restore before the next Save, just as the sort
// holds one key at a time.
template <class C, class I> struct WithCompanion {
    C* data;
    C held{};
    void Move(I to, I from) { data[to - 1] = data[from - 1]; }
    void Save(I from) { held = data[from - 1]; }
    void Restore(I to) { data[to - 1] = held; }
};

// Quicksort over positions 1 .. n with an explicit stack, a linear congruential choice of the partition
// element and straight insertion for parts of at most 7 elements.
template <class T, class I, class Comp>
void QuickSort(int count, T* keys, Comp companion, Overflow overflow) {
    if (count <= 1 || !keys)
        return;
    const I n = count;
    auto key = [keys](I k) -> T& { return keys[k - 1]; };
    const int stackLimit = g_stackEntries.load(std::memory_order_relaxed);
    I stack[kDefaultStackEntries];
    // The array has a fixed size, so a larger limit is cut to it. Each postponed part takes two
    // entries: a limit of 3 leaves room for one part, and a limit of 1 fails at the first
    // partition.
    const int capacity = std::min(stackLimit, kDefaultStackEntries);
    int top = 0;
    I l = 1;
    I ir = n;
    std::int64_t fx = 0;
    for (;;) {
        // Parts of up to 7 elements end here, including the empty ones left when the partition
        // element lands at an edge.
        if (ir - l < 7) {
            for (I j = l + 1; j <= ir; ++j) {
                T a = key(j);
                companion.Save(j);
                I i = j - 1;
                // The scan may run below l, but for ordered keys it stops at l - 1 at the latest:
                // that position holds an earlier partition element no greater than anything in
                // this part. The check for 1 covers the leftmost part.
                while (i >= 1 && key(i) > a) {
                    key(i + 1) = key(i);
                    companion.Move(i + 1, i);
                    --i;
                }
                key(i + 1) = a;
                companion.Restore(i + 1);
            }
            if (top == 0)
                return;
            // The upper bound was pushed last, so it comes off first.
            ir = stack[--top];
            l = stack[--top];
            continue;
        }
        I i = l;
        I j = ir;
        // The generator restarts from 0 in each call, so equal input is sorted by equal steps.
        // Since fx stays below 7875, q lies within l .. ir: for 100 elements the first fx is 1663
        // and q is 1 + 166300 / 7875 = 22.
        fx = (fx * 211 + 1663) % 7875;
        // The product exceeds 32 bits above about 272,700 elements.
        const I q = static_cast<I>(l + (static_cast<std::int64_t>(ir - l + 1) * fx) / 7875);
        T a = key(q);
        companion.Save(q);
        // Holding the partition element in a leaves a free slot, first at l. From here each move
        // fills the free slot and opens another at the place it read from.
        key(q) = key(l);
        companion.Move(q, l);
        for (;;) {
            // The free slot still holds a stale key that may be greater than a, so j can step past
            // i; in the leftmost part the check for 0 then prevents a read before the array.
            // Stopping on equal keys keeps the parts balanced when there are many duplicates.
            while (j > 0 && a < key(j))
                --j;
            if (j <= i) {
                key(i) = a;
                companion.Restore(i);
                break;
            }
            key(i) = key(j);
            companion.Move(i, j);
            ++i;
            // The same applies on this side: a stale key smaller than a lets i pass j, and the
            // check against n stops it at the end of the array.
            while (i <= n && key(i) < a)
                ++i;
            if (j <= i) {
                i = j;
                key(i) = a;
                companion.Restore(i);
                break;
            }
            key(j) = key(i);
            companion.Move(j, i);
            --j;
        }
        // The partition element is back in place by now, so stopping here loses no key and leaves
        // the companion in step.
        if (top + 2 > capacity) {
            ReportOverflow(overflow);
            return;
        }
        // The larger part is postponed and the smaller one handled next. That at least halves the
        // current part for each stacked pair, so the stack grows with the logarithm of n.
        if (ir - i < i - l) {
            stack[top++] = l;
            stack[top++] = i - 1;
            l = i + 1;
        } else {
            stack[top++] = i + 1;
            stack[top++] = ir;
            ir = i - 1;
        }
    }
}

// Index heap sort over positions 1 .. n; index ends 0-based.
template <class T> void IndexHeapSort(int n, const T* keys, int* index) {
    if (n < 1 || !keys || !index)
        return;
    auto key = [keys](int k) -> const T& { return keys[k - 1]; };
    auto ix = [index](int k) -> int& { return index[k - 1]; };
    for (int k = 1; k <= n; ++k)
        ix(k) = k;
    // A single element must skip the loop, whose exit test expects ir to come down to exactly 1.
    if (n > 1) {
        int l = n / 2 + 1;
        int ir = n;
        for (;;) {
            int t;
            // While l > 1 the index is being built into a heap from the last parent down. After
            // that each round moves the root, the largest key, to position ir and sifts the
            // displaced entry t in from the top.
            if (l > 1) {
                t = ix(--l);
            } else {
                t = ix(ir);
                ix(ir) = ix(1);
                if (--ir == 1) {
                    ix(1) = t;
                    break;
                }
            }
            int i = l;
            int j = l + l;
            while (j <= ir) {
                if (j < ir && key(ix(j)) < key(ix(j + 1)))
                    ++j;
                if (key(t) < key(ix(j))) {
                    ix(i) = ix(j);
                    i = j;
                    j += j;
                } else {
                    j = ir + 1;
                }
            }
            ix(i) = t;
        }
    }
    // The heap needs 1-based positions for its child rule 2 * i, so the entries are shifted at the
    // end: keys {30, 10, 20} give 2, 3, 1 and then 1, 2, 0.
    for (int k = 0; k < n; ++k)
        --index[k];
}

// Sum is the type the two middle values are added in. With n = 10 and start = 6 four values
// remain, mid is 8, and the result is the mean of sorted[7] and sorted[8].
template <class T, class Sum> T RangeMedian(const T* sorted, int n, int start) {
    const int m = n - start;
    const int mid = start + m / 2;
    if (m % 2 == 1)
        return sorted[mid];
    return static_cast<T>((static_cast<Sum>(sorted[mid - 1]) + static_cast<Sum>(sorted[mid])) / 2);
}

template <class T, class Sum> T Median(T* values, int n, int start, void (*sort)(int, T*)) {
    if (n < 1 || !values)
        return T{};
    if (n == 1)
        return values[0];
    if (n == 2)
        return static_cast<T>((static_cast<Sum>(values[0]) + static_cast<Sum>(values[1])) / 2);
    sort(n, values);
    start = std::clamp(start, 0, n - 1);
    return RangeMedian<T, Sum>(values, n, start);
}

} // namespace

namespace kelmu_sort {
void SetStackLimit(int entries) {
    g_stackEntries.store(entries > 0 ? entries : kDefaultStackEntries, std::memory_order_relaxed);
}
} // namespace kelmu_sort

void SortFloat(int n, float* keys) {
    QuickSort<float, int>(n, keys, NoCompanion{}, Overflow::MessageBox);
}

void SortDouble(int n, double* keys) {
    QuickSort<double, int>(n, keys, NoCompanion{}, Overflow::MessageBox);
}

void SortInt(int n, int* keys) {
    QuickSort<int, int>(n, keys, NoCompanion{}, Overflow::StandardOutput);
}

void SortFloatWithIndex(int n, float* keys, int* companion) {
    // Without a companion the keys are left unsorted as well.
    if (!companion)
        return;
    QuickSort<float, int>(n, keys, WithCompanion<int, int>{companion}, Overflow::Silent);
}

void SortIntWithIndex(int n, int* keys, int* companion) {
    if (!companion)
        return;
    QuickSort<int, int>(n, keys, WithCompanion<int, int>{companion}, Overflow::MessageBox);
}

void SortDoubleWithIndex(int n, double* keys, int* companion) {
    if (!companion)
        return;
    QuickSort<double, int>(n, keys, WithCompanion<int, int>{companion}, Overflow::MessageBox);
}

void SortFloatLongIndex(int n, float* keys) {
    QuickSort<float, std::int64_t>(n, keys, NoCompanion{}, Overflow::MessageBox);
}

void SortIntLongIndex(int n, int* keys) {
    QuickSort<int, std::int64_t>(n, keys, NoCompanion{}, Overflow::StandardOutput);
}

void IndexSortFloat(int n, const float* keys, int* index) {
    IndexHeapSort(n, keys, index);
}

void IndexSortInt(int n, const int* keys, int* index) {
    IndexHeapSort(n, keys, index);
}

// The same sift as the index heap sort, but moving the keys and companions themselves. Fewer than
// two elements must return early, because the loop ends only when ir reaches 1 from above. Equal
// keys may change their relative order.
void HeapSortShortPair(int n, std::int16_t* keys, std::int16_t* companion) {
    if (n < 2 || !keys || !companion)
        return;
    auto ra = [keys](int k) -> std::int16_t& { return keys[k - 1]; };
    auto rb = [companion](int k) -> std::int16_t& { return companion[k - 1]; };
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
        std::int16_t heldKey;
        std::int16_t heldValue;
        if (l > 1) {
            --l;
            heldKey = ra(l);
            heldValue = rb(l);
        } else {
            heldKey = ra(ir);
            heldValue = rb(ir);
            ra(ir) = ra(1);
            rb(ir) = rb(1);
            if (--ir == 1) {
                ra(1) = heldKey;
                rb(1) = heldValue;
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= ir) {
            if (j < ir && ra(j) < ra(j + 1))
                ++j;
            if (heldKey < ra(j)) {
                ra(i) = ra(j);
                rb(i) = rb(j);
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        ra(i) = heldKey;
        rb(i) = heldValue;
    }
}

// Starts at the middle and moves by steps of about n / 4, n / 8 and so on, until x is hit, p
// leaves the array or the steps run out. In 10, 20 .. 100 the search for 70 probes positions 5, 8
// and 7 and returns 6. Among duplicates it returns whichever one it meets first. The 64-bit
// arithmetic keeps 2 * count from overflowing.
int FindSortedInt(int n, const int* values, int x) {
    if (n <= 0 || !values || x < values[0] || x > values[n - 1])
        return -1;
    const std::int64_t count = n;
    std::int64_t p = (count + 1) / 2; // n / 2 rounded half up
    std::int64_t d = 2;
    while (d <= 2 * count) {
        d *= 2;
        const std::int64_t s = (2 * count + d) / (2 * d); // n / d rounded half up
        if (p < 1 || p > count)
            return -1;
        const int v = values[p - 1];
        if (x < v)
            p -= s;
        else if (x > v)
            p += s;
        else
            return static_cast<int>(p - 1);
    }
    return -1;
}

// Exchange sort: after pass i, texts[i] holds the smallest of the remaining texts, at a cost of n
// (n - 1) / 2 comparisons. Texts equal but for case can change order: "b", "B", "a" becomes "a",
// "B", "b".
void SortStringsNoCase(std::string* texts, int n) {
    if (!texts)
        return;
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j)
            if (CompareNoCase(texts[j], texts[i]) < 0)
                texts[i].swap(texts[j]);
}

float MedianFloat(float* values, int n, int start) {
    return Median<float, float>(values, n, start, SortFloat);
}

double MedianDouble(double* values, int n, int start) {
    return Median<double, double>(values, n, start, SortDouble);
}

int MedianInt(int* values, int n, int start) {
    // Summed in 64 bits: the halving truncates towards zero as the int division does, without overflow.
    return Median<int, std::int64_t>(values, n, start, SortInt);
}

float MedianFloatLongIndex(float* values, int n) {
    return Median<float, float>(values, n, 0, SortFloatLongIndex);
}

namespace {

// Selection gives the sorted middle values without the full sort. Only where the two could differ in the
// bits of the answer (a NaN, which the quicksort places by its own rule, or a negative zero, which may sit
// on either side of a positive one) does the copy go through the sorted median.
template <class T> T MedianOfCopyImpl(const T* source, T* work, int n, T (*median)(T*, int, int)) {
    if (n < 1 || !source || !work)
        return T(0);
    bool plain = true;
    for (int i = 0; i < n; ++i) {
        const T x = source[i];
        work[i] = x;
        plain &= !(x != x) && !(x == T(0) && std::signbit(x));
    }
    if (!plain || n < 3)
        return median(work, n, 0);
    const int mid = n / 2;
    std::nth_element(work, work + mid, work + n);
    if (n % 2 == 1)
        return work[mid];
    // Nothing before mid exceeds work[mid], so the maximum there is the lower middle value. Adding
    // before halving matches the rounding of the sorted median.
    const T lower = *std::max_element(work, work + mid);
    return (lower + work[mid]) / 2;
}

} // namespace

float MedianOfCopyFloat(const float* source, float* work, int n) {
    return MedianOfCopyImpl(source, work, n, MedianFloat);
}

double MedianOfCopy(const double* source, double* work, int n) {
    return MedianOfCopyImpl(source, work, n, MedianDouble);
}
