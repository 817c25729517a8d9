#pragma once
// Plain numeric arrays: a table of row pointers over one contiguous, zero-filled, row-major block.
// Row 0 is the block itself, so an array is released with two calls and copied as one buffer.
// Every allocator returns null on failure and leaves nothing allocated behind.

#include <cstddef>
#include <cstdint>

// Record cells.
struct FloatTriplet { // 12 bytes
    float a, b, c;
};
struct DoublePair { // 16 bytes
    double a, b;
};
struct DoubleTriplet { // 24 bytes
    double a, b, c;
};
static_assert(sizeof(FloatTriplet) == 12 && sizeof(DoublePair) == 16 && sizeof(DoubleTriplet) == 24);

// Two-dimensional arrays (rows, cols), released with FreeArray2D.
char** AllocChar2D(int rows, int cols);
short** AllocShort2D(int rows, int cols);
int** AllocInt2D(int rows, int cols);
float** AllocFloat2D(int rows, int cols);
double** AllocDouble2D(int rows, int cols);
double** AllocDouble2DColsRows(int cols, int rows);
FloatTriplet** AllocTriplet2D(int rows, int cols);
DoublePair** AllocDoublePair2D(int rows, int cols);
DoubleTriplet** AllocDoubleTriplet2D(int rows, int cols);
double** ZerosDouble2D(int rows, int cols);
double** OnesDouble2D(int rows, int cols);

// Three-dimensional arrays (planes, rows, cols), released with FreeArray3D(table, planes).
char*** AllocChar3D(int planes, int rows, int cols);
short*** AllocShort3D(int planes, int rows, int cols);
int*** AllocInt3D(int planes, int rows, int cols);
float*** AllocFloat3D(int planes, int rows, int cols);
double*** AllocDouble3D(int planes, int rows, int cols);
FloatTriplet*** AllocTriplet3D(int planes, int rows, int cols);
DoubleTriplet*** AllocDoubleTriplet3D(int planes, int rows, int cols);

// Arrays whose rows are separate blocks, released with FreeRows.
unsigned char** AllocByteRows(int rows, int rowBytes);
int** AllocIntRows(int rows, int cols);
// A table of independent 2-D arrays, released with FreePlanes.
char*** AllocCharPlanes(int planes, int rows, int cols);
// A table of count independent 3-D arrays; null only when the table fails, a failed entry stays null.
short**** AllocShort4D(int count, int planes, int rows, int cols);

// One zero-filled block of rowBytes x rows bytes, built row by row; release with std::free.
void* AllocCompactBlock(std::uint64_t rowBytes, std::uint64_t rows);
// A new row table over an existing block of doubles; release the table with std::free.
double** MakeRowTable(double* block, int rows, int cols);
// n doubles of 0.0 or 1.0; release with delete[].
double* NewZeros(int n);
double* NewOnes(int n);

// Vectors and matrices whose first valid index is lo (rlo, clo).
int* AllocIntVectorRange(int lo, int hi);
double* AllocDoubleVectorRange(int lo, int hi);
double** AllocDoubleMatrixRange(int rlo, int rhi, int clo, int chi);
void FreeIntVectorRange(int* v, int lo);
void FreeDoubleVectorRange(double* v, int lo);
void FreeDoubleMatrixRange(double** m, int rlo, int rhi, int clo);

// Release functions; null does nothing. The caller's pointer is left as it was.
template <class T> void FreeArray2D(T** table);
template <class T> void FreeArray3D(T*** table, int planes);
template <class T> void FreeRows(T** table, int rows);
template <class T> void FreePlanes(T*** table, int planes);
template <class T> void FreeArray4D(T**** table, int count, int planes);

namespace kelmu_alloc {
// The heap calls every allocator goes through. Sizes are multiplied in 64 bits and checked.
void* ZeroAlloc(std::uint64_t count, std::uint64_t size);
void* PlainAlloc(std::uint64_t count, std::uint64_t size);
void Release(void* p);

// Test seam: the allocation after the next n succeeds fails (n < 0 switches it off).
void FailAfter(int n);
// Number of live blocks taken through ZeroAlloc/PlainAlloc and not yet released.
long LiveBlocks();

// The two- and three-dimensional layouts for any cell type; the named allocators above are these.
template <class T> T** Alloc2D(int rows, int cols) {
    if (rows <= 0 || cols <= 0)
        return nullptr;
    auto** table = static_cast<T**>(ZeroAlloc(static_cast<std::uint64_t>(rows), sizeof(T*)));
    if (!table)
        return nullptr;
    auto* block = static_cast<T*>(
        ZeroAlloc(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols), sizeof(T)));
    if (!block) {
        Release(table);
        return nullptr;
    }
    table[0] = block;
    for (int i = 1; i < rows; ++i)
        table[i] = table[i - 1] + cols;
    return table;
}

template <class T> T*** Alloc3D(int planes, int rows, int cols) {
    if (planes <= 0 || rows <= 0 || cols <= 0)
        return nullptr;
    auto*** table = static_cast<T***>(ZeroAlloc(static_cast<std::uint64_t>(planes), sizeof(T**)));
    if (!table)
        return nullptr;
    for (int i = 0; i < planes; ++i) {
        table[i] = static_cast<T**>(ZeroAlloc(static_cast<std::uint64_t>(rows), sizeof(T*)));
        if (!table[i]) {
            for (int k = 0; k < i; ++k)
                Release(table[k]);
            Release(table);
            return nullptr;
        }
    }
    const std::uint64_t cells = static_cast<std::uint64_t>(planes) * static_cast<std::uint64_t>(rows) *
                                static_cast<std::uint64_t>(cols);
    auto* block = static_cast<T*>(ZeroAlloc(cells, sizeof(T)));
    if (!block) {
        for (int k = 0; k < planes; ++k)
            Release(table[k]);
        Release(table);
        return nullptr;
    }
    for (int i = 0; i < planes; ++i)
        for (int j = 0; j < rows; ++j)
            table[i][j] = block + (static_cast<std::size_t>(i) * rows + j) * static_cast<std::size_t>(cols);
    return table;
}
} // namespace kelmu_alloc

template <class T> void FreeArray2D(T** table) {
    if (!table)
        return;
    if (!table[0])
        return;
    kelmu_alloc::Release(table[0]);
    kelmu_alloc::Release(table);
}

template <class T> void FreeArray3D(T*** table, int planes) {
    if (!table)
        return;
    if (planes > 0 && table[0])
        kelmu_alloc::Release(table[0][0]);
    for (int i = 0; i < planes; ++i)
        kelmu_alloc::Release(table[i]);
    kelmu_alloc::Release(table);
}

template <class T> void FreeRows(T** table, int rows) {
    if (!table)
        return;
    for (int i = 0; i < rows; ++i)
        kelmu_alloc::Release(table[i]);
    kelmu_alloc::Release(table);
}

template <class T> void FreePlanes(T*** table, int planes) {
    if (!table)
        return;
    for (int i = 0; i < planes; ++i)
        FreeArray2D(table[i]);
    kelmu_alloc::Release(table);
}

template <class T> void FreeArray4D(T**** table, int count, int planes) {
    if (!table)
        return;
    for (int i = 0; i < count; ++i)
        FreeArray3D(table[i], planes);
    kelmu_alloc::Release(table);
}
