#pragma once
// Owners for blocks from the prescribed allocators (core/array_alloc.h): the block goes back through
// kelmu_alloc::Release when its owner goes, so that the live-block count and the failure seam see it.
// A raw pointer taken with get() only observes.

#include "core/array_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kelmu_alloc {
struct BlockRelease {
    void operator()(void* p) const { Release(p); }
};
// A row table from Alloc2D (one block under it).
struct Array2DRelease {
    template <class T> void operator()(T** table) const { FreeArray2D(table); }
};
// A plane table from Alloc3D; the deleter keeps the plane count.
struct Array3DRelease {
    int planes = 0;
    template <class T> void operator()(T*** table) const { FreeArray3D(table, planes); }
};
// A block another library allocated with malloc: it never entered the live-block count.
struct HeapFree {
    void operator()(void* p) const { std::free(p); }
};
} // namespace kelmu_alloc

// A block of T from ZeroAlloc or PlainAlloc.
template <class T> using Buffer = std::unique_ptr<T[], kelmu_alloc::BlockRelease>;
// A two-dimensional array from Alloc2D (rows of T over one block).
template <class T> using Array2DBuffer = std::unique_ptr<T*[], kelmu_alloc::Array2DRelease>;
// A three-dimensional array from Alloc3D: Array3DBuffer<T>(table, {planes}).
template <class T> using Array3DBuffer = std::unique_ptr<T**[], kelmu_alloc::Array3DRelease>;
// A block handed over by another library, which the receiver frees with std::free.
using ForeignBlock = std::unique_ptr<void, kelmu_alloc::HeapFree>;

// count zero-filled elements; null when count is 0 or memory runs out.
template <class T> Buffer<T> MakeBuffer(std::uint64_t count) {
    return Buffer<T>(static_cast<T*>(kelmu_alloc::ZeroAlloc(count, sizeof(T))));
}
// count elements left as the heap gives them; null when count is 0 or memory runs out.
template <class T> Buffer<T> MakePlainBuffer(std::uint64_t count) {
    return Buffer<T>(static_cast<T*>(kelmu_alloc::PlainAlloc(count, sizeof(T))));
}
