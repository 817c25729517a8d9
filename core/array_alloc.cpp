/*
 * Hands out raw memory as single blocks, as pointer tables of two to four levels and as vectors
 * indexed from any lower bound. ZeroAlloc and PlainAlloc follow one path: check the size, ask the
 * failure seam, allocate, then count the block in g_live; Release takes it off the count and frees
 * it. AllocRows, AllocCharPlanes and AllocCompactBlock build on ZeroAlloc and give back what they
 * hold when a later piece fails. MakeRowTable, the range allocators and the new[] helpers go
 * straight to the heap, unseen by seam and count. How a block must be released therefore depends
 * on the function that made it.
 */
#include "core/array_alloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace kelmu_alloc {
namespace {
// Number of allocations still to succeed before one is made to fail; a negative value means the
// seam is off.
std::atomic<int> g_failAfter{-1};
// Blocks handed out and not yet released or disowned. Relaxed order is enough because no other
// data is published through the counter.
std::atomic<long> g_live{0};

// After FailAfter(2) two allocations pass, the third fails and the seam switches itself off, so
// the clean-up and later calls run normally.
bool SeamFails() {
    int n = g_failAfter.load(std::memory_order_relaxed);
    if (n < 0)
        return false;
    if (n == 0) {
        g_failAfter.store(-1, std::memory_order_relaxed);
        return true;
    }
    g_failAfter.store(n - 1, std::memory_order_relaxed);
    return false;
}

bool BytesFor(std::uint64_t count, std::uint64_t size, std::size_t& bytes) {
    if (count == 0 || size == 0)
        return false;
    // Dividing the limit by the size tests the product without computing it, so an overflow is
    // caught before it can wrap to a small number.
    if (count > std::numeric_limits<std::size_t>::max() / size)
        return false;
    bytes = static_cast<std::size_t>(count * size);
    return true;
}
} // namespace

void* ZeroAlloc(std::uint64_t count, std::uint64_t size) {
    std::size_t bytes = 0;
    // The size is checked first, so an empty or overflowing request returns null without using up
    // a step of the seam.
    if (!BytesFor(count, size, bytes) || SeamFails())
        return nullptr;
    void* p = std::calloc(count, size);
    if (p)
        g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

// Large blocks (a long series read from a file) are aligned to and advised for transparent huge pages:
// filling one then takes a fault per 2 MiB instead of one per 4 KiB page. They are still released with
// std::free.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// 8 MiB. Below this an ordinary malloc is used, as rounding to whole 2 MiB pages would waste a
// large share of a small block.
constexpr std::size_t kHugeFrom = 4 * kHugePage;

void* PlainBlock(std::size_t bytes) {
    if (bytes < kHugeFrom)
        return std::malloc(bytes);
    // aligned_alloc wants a size that is a multiple of the alignment: 9 MiB becomes 10 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // For a size close to the largest size_t the addition wraps round and the result comes out
    // smaller than the request.
    if (rounded < bytes)
        return nullptr;
    void* p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE); // advice only: the block is usable whatever the answer
#endif
    return p;
}

// Unlike ZeroAlloc, the contents are not set; the caller must write a cell before reading it.
void* PlainAlloc(std::uint64_t count, std::uint64_t size) {
    std::size_t bytes = 0;
    if (!BytesFor(count, size, bytes) || SeamFails())
        return nullptr;
    void* p = PlainBlock(bytes);
    if (p)
        g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void Release(void* p) {
    // Null returns before the count is touched, so releasing a failed allocation does not upset
    // LiveBlocks().
    if (!p)
        return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

// Takes a block off the count without freeing it, for memory whose new owner will call std::free.
// Calling Release on that block later would count it down twice.
void Disown() {
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

void FailAfter(int n) {
    g_failAfter.store(n, std::memory_order_relaxed);
}
long LiveBlocks() {
    return g_live.load(std::memory_order_relaxed);
}
} // namespace kelmu_alloc

namespace kelmu_alloc {
void Disown();
}

using kelmu_alloc::Alloc2D;
using kelmu_alloc::Alloc3D;
using kelmu_alloc::PlainAlloc;
using kelmu_alloc::Release;
using kelmu_alloc::ZeroAlloc;

namespace {

// Each row is a block of its own, so a table of 3 rows adds 4 to the live count. Rows are not
// contiguous and must be released one by one, before the table.
template <class T> T** AllocRows(int rows, std::uint64_t cellsPerRow) {
    if (rows <= 0 || cellsPerRow == 0)
        return nullptr;
    auto** table = static_cast<T**>(ZeroAlloc(static_cast<std::uint64_t>(rows), sizeof(T*)));
    if (!table)
        return nullptr;
    for (int i = 0; i < rows; ++i) {
        table[i] = static_cast<T*>(ZeroAlloc(cellsPerRow, sizeof(T)));
        if (!table[i]) {
            // Only rows 0 to i - 1 exist at this point; they go first because their addresses are
            // read from the table.
            for (int k = 0; k < i; ++k)
                Release(table[k]);
            Release(table);
            return nullptr;
        }
    }
    return table;
}

double** FillDouble2D(double** a, int rows, int cols, double value) {
    if (!a)
        return nullptr;
    // Relies on Alloc2D laying all rows in one block that starts at a[0], so rows * cols cells are
    // filled in one run. A table from AllocRows must not be passed here.
    double* block = a[0];
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    for (std::size_t k = 0; k < n; ++k)
        block[k] = value;
    return a;
}

} // namespace

char** AllocChar2D(int rows, int cols) {
    return Alloc2D<char>(rows, cols);
}
short** AllocShort2D(int rows, int cols) {
    return Alloc2D<short>(rows, cols);
}
int** AllocInt2D(int rows, int cols) {
    return Alloc2D<int>(rows, cols);
}
float** AllocFloat2D(int rows, int cols) {
    return Alloc2D<float>(rows, cols);
}
double** AllocDouble2D(int rows, int cols) {
    return Alloc2D<double>(rows, cols);
}
// Takes the column count first but still returns a table indexed [row][column].
double** AllocDouble2DColsRows(int cols, int rows) {
    return Alloc2D<double>(rows, cols);
}
FloatTriplet** AllocTriplet2D(int rows, int cols) {
    return Alloc2D<FloatTriplet>(rows, cols);
}
DoublePair** AllocDoublePair2D(int rows, int cols) {
    return Alloc2D<DoublePair>(rows, cols);
}
DoubleTriplet** AllocDoubleTriplet2D(int rows, int cols) {
    return Alloc2D<DoubleTriplet>(rows, cols);
}
double** ZerosDouble2D(int rows, int cols) {
    return FillDouble2D(AllocDouble2D(rows, cols), rows, cols, 0.0);
}
double** OnesDouble2D(int rows, int cols) {
    return FillDouble2D(AllocDouble2D(rows, cols), rows, cols, 1.0);
}

char*** AllocChar3D(int planes, int rows, int cols) {
    return Alloc3D<char>(planes, rows, cols);
}
short*** AllocShort3D(int planes, int rows, int cols) {
    return Alloc3D<short>(planes, rows, cols);
}
int*** AllocInt3D(int planes, int rows, int cols) {
    return Alloc3D<int>(planes, rows, cols);
}
float*** AllocFloat3D(int planes, int rows, int cols) {
    return Alloc3D<float>(planes, rows, cols);
}
double*** AllocDouble3D(int planes, int rows, int cols) {
    return Alloc3D<double>(planes, rows, cols);
}
FloatTriplet*** AllocTriplet3D(int planes, int rows, int cols) {
    return Alloc3D<FloatTriplet>(planes, rows, cols);
}
DoubleTriplet*** AllocDoubleTriplet3D(int planes, int rows, int cols) {
    return Alloc3D<DoubleTriplet>(planes, rows, cols);
}

unsigned char** AllocByteRows(int rows, int rowBytes) {
    // The sign is tested before the cast, since a negative width would turn into a huge unsigned
    // one.
    return rowBytes > 0 ? AllocRows<unsigned char>(rows, static_cast<std::uint64_t>(rowBytes)) : nullptr;
}

int** AllocIntRows(int rows, int cols) {
    return cols > 0 ? AllocRows<int>(rows, static_cast<std::uint64_t>(cols)) : nullptr;
}

char*** AllocCharPlanes(int planes, int rows, int cols) {
    if (planes <= 0)
        return nullptr;
    auto*** table = static_cast<char***>(ZeroAlloc(static_cast<std::uint64_t>(planes), sizeof(char**)));
    if (!table)
        return nullptr;
    for (int i = 0; i < planes; ++i) {
        table[i] = AllocChar2D(rows, cols);
        if (!table[i]) {
            // Each plane came from AllocChar2D and goes back through FreeArray2D; the outer table
            // came from ZeroAlloc and goes back through Release.
            for (int k = 0; k < i; ++k)
                FreeArray2D(table[k]);
            Release(table);
            return nullptr;
        }
    }
    return table;
}

short**** AllocShort4D(int count, int planes, int rows, int cols) {
    if (count <= 0)
        return nullptr;
    auto**** table = static_cast<short****>(ZeroAlloc(static_cast<std::uint64_t>(count), sizeof(short***)));
    if (!table)
        return nullptr;
    for (int i = 0; i < count; ++i)
        table[i] = AllocShort3D(planes, rows, cols);
    return table;
}

void* AllocCompactBlock(std::uint64_t rowBytes, std::uint64_t rows) {
    // The sizes and their product must fit in 32 bits.
    constexpr std::uint64_t kMax = 0xFFFFFFFFull;
    // Each factor is checked before the product, so the 64-bit multiplication cannot overflow.
    // 65536 x 65536 is 2^32 and is refused; 65536 x 65535 passes.
    if (rowBytes == 0 || rows == 0 || rowBytes > kMax || rows > kMax || rowBytes * rows > kMax)
        return nullptr;
    auto** table = static_cast<unsigned char**>(ZeroAlloc(rows, sizeof(unsigned char*)));
    if (!table)
        return nullptr;
    for (std::uint64_t k = 0; k < rows; ++k) {
        table[k] = static_cast<unsigned char*>(ZeroAlloc(rowBytes, 1));
        if (!table[k]) {
            for (std::uint64_t j = 0; j < k; ++j)
                Release(table[j]);
            Release(table);
            return nullptr;
        }
    }
    // The rows and the block exist together here, so the peak need is about twice the result. For
    // 3 rows the seam sees 5 allocations: the table, the rows and this block.
    auto* block = static_cast<unsigned char*>(ZeroAlloc(rowBytes * rows, 1));
    // The loop runs even when the block could not be had, because the rows must still be released;
    // null is returned afterwards.
    for (std::uint64_t k = 0; k < rows; ++k) {
        if (block)
            std::memcpy(block + k * rowBytes, table[k], rowBytes);
        Release(table[k]);
    }
    Release(table);
    // The block is handed to the caller, who frees it with std::free: it leaves our count here.
    if (block)
        kelmu_alloc::Disown();
    return block;
}

// The table only points into the caller's block and does not own it: with 4 columns, table[2] is
// block + 8. Free the table with std::free, not Release, which would lower a count it never
// raised.
double** MakeRowTable(double* block, int rows, int cols) {
    if (!block || rows <= 0)
        return nullptr;
    auto** table = static_cast<double**>(std::malloc(static_cast<std::size_t>(rows) * sizeof(double*)));
    if (!table)
        return nullptr;
    table[0] = block;
    for (int i = 1; i < rows; ++i)
        table[i] = table[i - 1] + cols;
    return table;
}

double* NewZeros(int n) {
    if (n <= 0)
        return nullptr;
    // The trailing parentheses set the elements to zero. The memory comes from new[], so it must
    // go back through delete[], not std::free.
    return new (std::nothrow) double[static_cast<std::size_t>(n)]();
}

double* NewOnes(int n) {
    double* v = NewZeros(n);
    if (v)
        for (int i = 0; i < n; ++i)
            v[i] = 1.0;
    return v;
}

int* AllocIntVectorRange(int lo, int hi) {
    if (hi < lo)
        return nullptr;
    // Both bounds are included. Unsigned arithmetic gives the right length for negative bounds
    // too: lo = -2 and hi = 3 make 6 elements. The values are not initialised.
    auto* block = static_cast<int*>(std::malloc((static_cast<std::size_t>(hi) - lo + 1) * sizeof(int)));
    // The pointer is shifted so that v[lo] is the first element. It is not the address malloc
    // gave, so only FreeIntVectorRange with the same lo may free it.
    return block ? block - lo : nullptr;
}

double* AllocDoubleVectorRange(int lo, int hi) {
    if (hi < lo)
        return nullptr;
    auto* block = static_cast<double*>(std::malloc((static_cast<std::size_t>(hi) - lo + 1) * sizeof(double)));
    return block ? block - lo : nullptr;
}

double** AllocDoubleMatrixRange(int rlo, int rhi, int clo, int chi) {
    if (rhi < rlo || chi < clo)
        return nullptr;
    const std::size_t nrows = static_cast<std::size_t>(rhi) - rlo + 1;
    const std::size_t ncols = static_cast<std::size_t>(chi) - clo + 1;
    auto** table = static_cast<double**>(std::malloc(nrows * sizeof(double*)));
    if (!table)
        return nullptr;
    // Shifted like the vectors, so table[rlo] is the first row pointer; each row is shifted by clo
    // in turn.
    table -= rlo;
    for (int i = rlo; i <= rhi; ++i) {
        auto* row = static_cast<double*>(std::malloc(ncols * sizeof(double)));
        if (!row) {
            // Undoes the rows already made. Adding clo, and rlo for the table, restores the
            // addresses that malloc returned.
            for (int k = i - 1; k >= rlo; --k)
                std::free(table[k] + clo);
            std::free(table + rlo);
            return nullptr;
        }
        table[i] = row - clo;
    }
    return table;
}

void FreeIntVectorRange(int* v, int lo) {
    if (v)
        std::free(v + lo);
}

void FreeDoubleVectorRange(double* v, int lo) {
    if (v)
        std::free(v + lo);
}

// Needs the rlo, rhi and clo used at allocation; chi plays no part in the addresses. The table
// goes last because the row pointers are read from it.
void FreeDoubleMatrixRange(double** m, int rlo, int rhi, int clo) {
    if (!m)
        return;
    for (int i = rhi; i >= rlo; --i)
        std::free(m[i] + clo);
    std::free(m + rlo);
}
