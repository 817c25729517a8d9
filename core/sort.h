#pragma once
// In-place sorts of numeric arrays (optionally carrying a companion array), index sorts, a heap sort of
// 16-bit pairs, a probe search, a case-insensitive text sort and the medians built on the sorts.
// Arrays are element 0 .. n - 1; nothing here allocates.

#include <cstdint>
#include <string>

// Quicksorts, ascending, in place. A companion array is permuted exactly as the keys.
// When the partition stack overflows (only for arrays of hundreds of millions of elements) the sort
// reports "NSTACK too small in QCKSRT" and returns with the array partly sorted: through a message box
// (SortFloat, SortDouble, SortIntWithIndex, SortDoubleWithIndex, SortFloatLongIndex), on standard
// output (SortInt, SortIntLongIndex) or not at all (SortFloatWithIndex).
void SortFloat(int n, float* keys);
void SortDouble(int n, double* keys);
void SortInt(int n, int* keys);
void SortFloatWithIndex(int n, float* keys, int* companion);
void SortIntWithIndex(int n, int* keys, int* companion);
void SortDoubleWithIndex(int n, double* keys, int* companion);
// The same as SortFloat and SortInt with positions and stack entries held in 64 bits.
void SortFloatLongIndex(int n, float* keys);
void SortIntLongIndex(int n, int* keys);

// index[0 .. n - 1] receives the 0-based positions of the keys in ascending key order; keys unchanged.
void IndexSortFloat(int n, const float* keys, int* index);
void IndexSortInt(int n, const int* keys, int* index);

// Heap sort of signed 16-bit keys, ascending, with the companion permuted alongside.
void HeapSortShortPair(int n, std::int16_t* keys, std::int16_t* companion);

// The 0-based position of x in the ascending values, found by probing, or -1.
int FindSortedInt(int n, const int* values, int x);

// Ascending, letter case ignored (bytes compared after ASCII lower-casing).
void SortStringsNoCase(std::string* texts, int n);

// Medians. n = 1: values[0]; n = 2: the mean of the two, the array untouched; otherwise the array is sorted
// and the median of the sorted positions start .. n - 1 returned (start 0: the ordinary median,
// start n - k: the median of the k largest). The int median halves towards zero.
// n < 1 gives 0 with nothing touched; start is clamped to 0 .. n - 1.
float MedianFloat(float* values, int n, int start = 0);
double MedianDouble(double* values, int n, int start = 0);
int MedianInt(int* values, int n, int start = 0);
// MedianFloat with start 0, sorted by SortFloatLongIndex.
float MedianFloatLongIndex(float* values, int n);
// The median of n source values (the value MedianFloat/MedianDouble give), found in the caller's work array
// (n entries, left in no particular order); the source keeps its order.
float MedianOfCopyFloat(const float* source, float* work, int n);
double MedianOfCopy(const double* source, double* work, int n);

namespace kelmu_sort {
// Test seam: the number of partition stack entries the quicksorts may use (default 50; <= 0 restores it).
void SetStackLimit(int entries);
} // namespace kelmu_sort
