#include "core/fft.h"

#include "core/math_constants.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr double kTwoPi = 6.28318530717959;

template <class T> std::unique_ptr<T[]> NewZeroed(std::int64_t count) {
    if (count <= 0)
        return nullptr;
    std::unique_ptr<T[]> p(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    if (p)
        std::memset(p.get(), 0, static_cast<std::size_t>(count) * sizeof(T));
    return p;
}

// In place bit-reversal permutation of n / 2 complex values (n numbers).
template <class T> void BitReverse(T* data, std::int64_t n) {
    std::int64_t j = 0;
    for (std::int64_t i = 0; i < n; i += 2) {
        // The bound only matters for lengths that are not powers of two: their transform is wrong, but
        // it stays inside the array.
        if (j > i && j + 1 < n) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        std::int64_t m = n >> 1;
        while (m >= 2 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
}

// The transform exactly as the recurrence defines it: bit reversal, then radix-2 passes whose twiddle
// advances by w' = w + w (-2 sin^2(theta/2)) + i w sin(theta). The twiddles are kept in double for
// both element types, as the float routines always did; the butterflies run in the element type.
template <class T> void Four1Plain(T* data, int nn, int sign) {
    if (nn < 1)
        return;
    const std::int64_t n = std::int64_t{nn} << 1;
    BitReverse(data, n);
    std::int64_t mmax = 2;
    while (n > mmax) {
        const std::int64_t istep = mmax << 1;
        const double theta = kTwoPi / (static_cast<double>(sign) * static_cast<double>(mmax));
        double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (std::int64_t m = 0; m < mmax; m += 2) {
            for (std::int64_t i = m; i < n; i += istep) {
                const std::int64_t j = i + mmax;
                if (j + 1 >= n)
                    break;
                const T tempr = static_cast<T>(wr * data[j] - wi * data[j + 1]);
                const T tempi = static_cast<T>(wr * data[j + 1] + wi * data[j]);
                data[j] = data[i] - tempr;
                data[j + 1] = data[i + 1] - tempi;
                data[i] += tempr;
                data[i + 1] += tempi;
            }
            wr = (wtemp = wr) * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
        mmax = istep;
    }
}

// The same transform with the butterflies in a cache-friendly order. Every butterfly takes the same
// inputs and twiddle as in Four1Plain and computes them with the same operations, so the results are the
// same numbers; only the order of independent butterflies changes:
// - the bit reversal moves 16 x 16 tiles, so that rows of 16 values are read and written together;
// - passes with short blocks run depth-first over blocks of kBlock values that stay in cache;
// - two passes at a time share one sweep over memory (each group of four values gets both butterflies);
// - each pass takes its twiddles from the recurrence, stepped once per call into a scratch row.
constexpr std::int64_t kBlock = 1024;

struct Recurrence {
    double wr = 1.0, wi = 0.0, wpr = 0.0, wpi = 0.0;
    // The pass with half-block h (complex values): theta = 2 pi / (sign x 2h).
    Recurrence(std::int64_t h, int sign) {
        const double theta = kTwoPi / (static_cast<double>(sign) * static_cast<double>(2 * h));
        const double wtemp = std::sin(0.5 * theta);
        wpr = -2.0 * wtemp * wtemp;
        wpi = std::sin(theta);
    }
    void Step() {
        const double wtemp = wr;
        wr = wtemp * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
    }
};

// Twiddle rows: twiddle m of a pass sits at Slot(row, m) as (wr, wr) with (-wi, wi) 8 doubles on, four
// twiddles sharing a run of 16 doubles, so that SIMD code loads ready pairs, fours and eights. A pass of
// h twiddles takes 4 max(h, 4) doubles.
inline double* Slot(double* row, std::int64_t m) {
    return row + 16 * (m >> 2) + 2 * (m & 3);
}
inline const double* Slot(const double* row, std::int64_t m) {
    return row + 16 * (m >> 2) + 2 * (m & 3);
}

inline void Put(double* row, std::int64_t m, const Recurrence& w) {
    double* p = Slot(row, m);
    p[0] = w.wr;
    p[1] = w.wr;
    p[8] = -w.wi;
    p[9] = w.wi;
}

void FillPass(std::int64_t h, int sign, double* row) {
    Recurrence w(h, sign);
    for (std::int64_t m = 0; m < h; ++m) {
        Put(row, m, w);
        w.Step();
    }
}

// Passes h and 2h together: the two recurrences are independent and overlap.
void FillPassPair(std::int64_t h, int sign, double* rowA, double* rowB) {
    Recurrence a(h, sign), b(2 * h, sign);
    for (std::int64_t m = 0; m < h; ++m) {
        Put(rowA, m, a);
        Put(rowB, m, b);
        a.Step();
        b.Step();
    }
    for (std::int64_t m = h; m < 2 * h; ++m) {
        Put(rowB, m, b);
        b.Step();
    }
}

// Scratch of twiddle rows, kept per thread so that repeated transforms do not fault in fresh pages;
// the values are recomputed on every call.
struct TwiddleScratch {
    std::unique_ptr<double[]> rows;
    std::int64_t capacity = 0;
    bool Reserve(std::int64_t count) {
        if (count <= capacity)
            return true;
        rows.reset(new (std::nothrow) double[static_cast<std::size_t>(count)]);
        capacity = rows ? count : 0;
        return capacity > 0;
    }
    void Trim() {
        // Very long transforms do not leave their scratch behind.
        if (capacity > (std::int64_t{1} << 20)) {
            rows.reset();
            capacity = 0;
        }
    }
};

TwiddleScratch& ThreadScratch() {
    thread_local TwiddleScratch scratch;
    return scratch;
}

template <class T> inline void Butterfly(T* a, T* b, const double* w) {
    const double wr = w[0], wi = w[9];
    const T tempr = static_cast<T>(wr * b[0] - wi * b[1]);
    const T tempi = static_cast<T>(wr * b[1] + wi * b[0]);
    b[0] = a[0] - tempr;
    b[1] = a[1] - tempi;
    a[0] += tempr;
    a[1] += tempi;
}

template <class T> void SinglePass(T* x, std::int64_t len, std::int64_t h, const double* row) {
    for (std::int64_t b = 0; b < len; b += 2 * h)
        for (std::int64_t m = 0; m < h; ++m)
            Butterfly(x + 2 * (b + m), x + 2 * (b + m + h), Slot(row, m));
}

template <class T>
void FusedPass(T* x, std::int64_t len, std::int64_t h, const double* rowA, const double* rowB) {
    for (std::int64_t b = 0; b < len; b += 4 * h)
        for (std::int64_t m = 0; m < h; ++m) {
            T* x0 = x + 2 * (b + m);
            T* x1 = x0 + 2 * h;
            T* x2 = x1 + 2 * h;
            T* x3 = x2 + 2 * h;
            const double* wa = Slot(rowA, m);
            Butterfly(x0, x1, wa);
            Butterfly(x2, x3, wa);
            Butterfly(x0, x2, Slot(rowB, m));
            Butterfly(x1, x3, Slot(rowB, m + h));
        }
}

#if defined(__SSE2__)
// Double precision on SSE2: one complex value per register. t = w b is formed as
// (wr br + (-wi) bi, wr bi + wi br), which is exactly wr br - wi bi and wr bi + wi br.
inline void Bfly(__m128d& p, __m128d& q, const double* w) {
    const __m128d t =
        _mm_add_pd(_mm_mul_pd(_mm_load_pd(w), q), _mm_mul_pd(_mm_load_pd(w + 8), _mm_shuffle_pd(q, q, 1)));
    q = _mm_sub_pd(p, t);
    p = _mm_add_pd(p, t);
}

void SinglePass(double* x, std::int64_t len, std::int64_t h, const double* row) {
    for (std::int64_t b = 0; b < len; b += 2 * h)
        for (std::int64_t m = 0; m < h; ++m) {
            double* x0 = x + 2 * (b + m);
            double* x1 = x0 + 2 * h;
            __m128d v0 = _mm_loadu_pd(x0), v1 = _mm_loadu_pd(x1);
            Bfly(v0, v1, Slot(row, m));
            _mm_storeu_pd(x0, v0);
            _mm_storeu_pd(x1, v1);
        }
}

void FusedPass(double* x, std::int64_t len, std::int64_t h, const double* rowA, const double* rowB) {
    for (std::int64_t b = 0; b < len; b += 4 * h)
        for (std::int64_t m = 0; m < h; ++m) {
            double* x0 = x + 2 * (b + m);
            double* x1 = x0 + 2 * h;
            double* x2 = x1 + 2 * h;
            double* x3 = x2 + 2 * h;
            __m128d v0 = _mm_loadu_pd(x0), v1 = _mm_loadu_pd(x1), v2 = _mm_loadu_pd(x2),
                    v3 = _mm_loadu_pd(x3);
            const double* wa = Slot(rowA, m);
            Bfly(v0, v1, wa);
            Bfly(v2, v3, wa);
            Bfly(v0, v2, Slot(rowB, m));
            Bfly(v1, v3, Slot(rowB, m + h));
            _mm_storeu_pd(x0, v0);
            _mm_storeu_pd(x1, v1);
            _mm_storeu_pd(x2, v2);
            _mm_storeu_pd(x3, v3);
        }
}

// The same two kernels on AVX, two complex values (twiddles m and m + 1) per register; the twiddle runs
// (wr, wr, wr', wr') and (-wi, wi, -wi', wi') are laid out for this. Lanes compute exactly what the SSE2
// code does, and no fused multiply-add is used, so both give the same numbers.
__attribute__((target("avx"))) inline void Bfly4(__m256d& p, __m256d& q, const double* w) {
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(w), q),
                                    _mm256_mul_pd(_mm256_loadu_pd(w + 8), _mm256_permute_pd(q, 5)));
    q = _mm256_sub_pd(p, t);
    p = _mm256_add_pd(p, t);
}

__attribute__((target("avx"))) void SinglePassAvx(double* x, std::int64_t len, std::int64_t h,
                                                  const double* row) {
    for (std::int64_t b = 0; b < len; b += 2 * h)
        for (std::int64_t m = 0; m < h; m += 2) {
            double* x0 = x + 2 * (b + m);
            double* x1 = x0 + 2 * h;
            __m256d v0 = _mm256_loadu_pd(x0), v1 = _mm256_loadu_pd(x1);
            Bfly4(v0, v1, Slot(row, m));
            _mm256_storeu_pd(x0, v0);
            _mm256_storeu_pd(x1, v1);
        }
}

__attribute__((target("avx"))) void FusedPassAvx(double* x, std::int64_t len, std::int64_t h,
                                                 const double* rowA, const double* rowB) {
    for (std::int64_t b = 0; b < len; b += 4 * h)
        for (std::int64_t m = 0; m < h; m += 2) {
            double* x0 = x + 2 * (b + m);
            double* x1 = x0 + 2 * h;
            double* x2 = x1 + 2 * h;
            double* x3 = x2 + 2 * h;
            __m256d v0 = _mm256_loadu_pd(x0), v1 = _mm256_loadu_pd(x1), v2 = _mm256_loadu_pd(x2),
                    v3 = _mm256_loadu_pd(x3);
            const double* wa = Slot(rowA, m);
            Bfly4(v0, v1, wa);
            Bfly4(v2, v3, wa);
            Bfly4(v0, v2, Slot(rowB, m));
            Bfly4(v1, v3, Slot(rowB, m + h));
            _mm256_storeu_pd(x0, v0);
            _mm256_storeu_pd(x1, v1);
            _mm256_storeu_pd(x2, v2);
            _mm256_storeu_pd(x3, v3);
        }
}

// GCC 12's AVX-512 headers fill the unused source of their unmasked forms with an "undefined" value that
// its own uninitialised-use warnings then flag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same kernels on AVX-512, four complex values (twiddles m .. m + 3) per register, for passes of at
// least four twiddles; and the first two passes (half-blocks 1 and 2) over groups of four values, four
// groups at a time, transposed so that each register holds the same value of four groups. Lanes compute
// exactly what the SSE2 code does, without fused multiply-adds.
__attribute__((target("avx512f"))) inline void Bfly8(__m512d& p, __m512d& q, const __m512d& wr,
                                                      const __m512d& wi) {
    const __m512d t = _mm512_add_pd(_mm512_mul_pd(wr, q), _mm512_mul_pd(wi, _mm512_permute_pd(q, 0x55)));
    q = _mm512_sub_pd(p, t);
    p = _mm512_add_pd(p, t);
}
__attribute__((target("avx512f"))) inline void Bfly8(__m512d& p, __m512d& q, const double* w) {
    Bfly8(p, q, _mm512_loadu_pd(w), _mm512_loadu_pd(w + 8));
}

__attribute__((target("avx512f"))) void SinglePassAvx512(double* x, std::int64_t len, std::int64_t h,
                                                         const double* row) {
    for (std::int64_t b = 0; b < len; b += 2 * h)
        for (std::int64_t m = 0; m < h; m += 4) {
            double* x0 = x + 2 * (b + m);
            double* x1 = x0 + 2 * h;
            __m512d v0 = _mm512_loadu_pd(x0), v1 = _mm512_loadu_pd(x1);
            Bfly8(v0, v1, Slot(row, m));
            _mm512_storeu_pd(x0, v0);
            _mm512_storeu_pd(x1, v1);
        }
}

__attribute__((target("avx512f"))) void FusedPassAvx512(double* x, std::int64_t len, std::int64_t h,
                                                        const double* rowA, const double* rowB) {
    for (std::int64_t b = 0; b < len; b += 4 * h)
        for (std::int64_t m = 0; m < h; m += 4) {
            double* x0 = x + 2 * (b + m);
            double* x1 = x0 + 2 * h;
            double* x2 = x1 + 2 * h;
            double* x3 = x2 + 2 * h;
            __m512d v0 = _mm512_loadu_pd(x0), v1 = _mm512_loadu_pd(x1), v2 = _mm512_loadu_pd(x2),
                    v3 = _mm512_loadu_pd(x3);
            const __m512d ar = _mm512_loadu_pd(Slot(rowA, m)), ai = _mm512_loadu_pd(Slot(rowA, m) + 8);
            Bfly8(v0, v1, ar, ai);
            Bfly8(v2, v3, ar, ai);
            Bfly8(v0, v2, Slot(rowB, m));
            Bfly8(v1, v3, Slot(rowB, m + h));
            _mm512_storeu_pd(x0, v0);
            _mm512_storeu_pd(x1, v1);
            _mm512_storeu_pd(x2, v2);
            _mm512_storeu_pd(x3, v3);
        }
}

// Four registers of four complex values each, as a 4 x 4 matrix of complex values, transposed.
__attribute__((target("avx512f"))) inline void Transpose4(__m512d& a0, __m512d& a1, __m512d& a2, __m512d& a3) {
    const __m512d t0 = _mm512_shuffle_f64x2(a0, a1, 0x44), t1 = _mm512_shuffle_f64x2(a0, a1, 0xEE);
    const __m512d t2 = _mm512_shuffle_f64x2(a2, a3, 0x44), t3 = _mm512_shuffle_f64x2(a2, a3, 0xEE);
    a0 = _mm512_shuffle_f64x2(t0, t2, 0x88);
    a1 = _mm512_shuffle_f64x2(t0, t2, 0xDD);
    a2 = _mm512_shuffle_f64x2(t1, t3, 0x88);
    a3 = _mm512_shuffle_f64x2(t1, t3, 0xDD);
}

__attribute__((target("avx512f"))) inline __m512d Broadcast2(const double* w) {
    return _mm512_castps_pd(_mm512_broadcast_f32x4(_mm_castpd_ps(_mm_loadu_pd(w))));
}

// Half-block 1 alone over len values (a multiple of 8): pairs of neighbours, four pairs at a time.
__attribute__((target("avx512f"))) void FirstPassAvx512(double* x, std::int64_t len, const double* row) {
    const __m512d wr = Broadcast2(Slot(row, 0)), wi = Broadcast2(Slot(row, 0) + 8);
    for (std::int64_t b = 0; b < len; b += 8) {
        double* p = x + 2 * b;
        const __m512d a = _mm512_loadu_pd(p), c = _mm512_loadu_pd(p + 8);
        __m512d v0 = _mm512_shuffle_f64x2(a, c, 0x88), v1 = _mm512_shuffle_f64x2(a, c, 0xDD);
        Bfly8(v0, v1, wr, wi);
        const __m512d lo = _mm512_shuffle_f64x2(v0, v1, 0x44), hi = _mm512_shuffle_f64x2(v0, v1, 0xEE);
        _mm512_storeu_pd(p, _mm512_shuffle_f64x2(lo, lo, 0xD8));
        _mm512_storeu_pd(p + 8, _mm512_shuffle_f64x2(hi, hi, 0xD8));
    }
}

// Half-blocks 1 and 2 together over len values (a multiple of 16).
__attribute__((target("avx512f"))) void FirstPassesAvx512(double* x, std::int64_t len, const double* rowA,
                                                          const double* rowB) {
    const __m512d ar = Broadcast2(Slot(rowA, 0)), ai = Broadcast2(Slot(rowA, 0) + 8);
    const __m512d br0 = Broadcast2(Slot(rowB, 0)), bi0 = Broadcast2(Slot(rowB, 0) + 8);
    const __m512d br1 = Broadcast2(Slot(rowB, 1)), bi1 = Broadcast2(Slot(rowB, 1) + 8);
    for (std::int64_t b = 0; b < len; b += 16) {
        double* p = x + 2 * b;
        __m512d v0 = _mm512_loadu_pd(p), v1 = _mm512_loadu_pd(p + 8), v2 = _mm512_loadu_pd(p + 16),
                v3 = _mm512_loadu_pd(p + 24);
        Transpose4(v0, v1, v2, v3);
        Bfly8(v0, v1, ar, ai);
        Bfly8(v2, v3, ar, ai);
        Bfly8(v0, v2, br0, bi0);
        Bfly8(v1, v3, br1, bi1);
        Transpose4(v0, v1, v2, v3);
        _mm512_storeu_pd(p, v0);
        _mm512_storeu_pd(p + 8, v1);
        _mm512_storeu_pd(p + 16, v2);
        _mm512_storeu_pd(p + 24, v3);
    }
}

#pragma GCC diagnostic pop

std::atomic<int> g_simdLevel{-1}; // -1: not chosen yet; 0: SSE2 only; 1: AVX; 2: AVX-512

int BestLevel() {
    return __builtin_cpu_supports("avx512f") ? 2 : __builtin_cpu_supports("avx") ? 1 : 0;
}

int SimdLevel() {
    int level = g_simdLevel.load(std::memory_order_relaxed);
    if (level < 0) {
        level = BestLevel();
        g_simdLevel.store(level, std::memory_order_relaxed);
    }
    return level;
}

// Passes of at least four twiddles go to AVX-512 and of at least two to AVX, where they are there.
void SinglePassBest(double* x, std::int64_t len, std::int64_t h, const double* row) {
    const int level = SimdLevel();
    if (h >= 4 && level >= 2)
        SinglePassAvx512(x, len, h, row);
    else if (h == 1 && level >= 2 && len % 8 == 0)
        FirstPassAvx512(x, len, row);
    else if (h >= 2 && level >= 1)
        SinglePassAvx(x, len, h, row);
    else
        SinglePass(x, len, h, row);
}
void FusedPassBest(double* x, std::int64_t len, std::int64_t h, const double* rowA, const double* rowB) {
    const int level = SimdLevel();
    if (h >= 4 && level >= 2)
        FusedPassAvx512(x, len, h, rowA, rowB);
    else if (h == 1 && level >= 2 && len % 16 == 0)
        FirstPassesAvx512(x, len, rowA, rowB);
    else if (h >= 2 && level >= 1)
        FusedPassAvx(x, len, h, rowA, rowB);
    else
        FusedPass(x, len, h, rowA, rowB);
}
#endif

template <class T> void SinglePassBest(T* x, std::int64_t len, std::int64_t h, const double* row) {
    SinglePass(x, len, h, row);
}
template <class T>
void FusedPassBest(T* x, std::int64_t len, std::int64_t h, const double* rowA, const double* rowB) {
    FusedPass(x, len, h, rowA, rowB);
}

inline std::int64_t ReverseBits(std::int64_t v, int bits) {
    std::int64_t r = 0;
    for (int b = 0; b < bits; ++b) {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

// The bit-reversal permutation of n complex values (n = 2^lg): index (a, m, b) with q-bit a and b goes to
// (rev b, rev m, rev a). The rows (a, m, .) and (a, rev m, .) are loaded into two tiles and written back
// transposed, so every access moves 2^q consecutive values: 16 for long transforms, 8 or 4 for short ones.
template <int q, class T> void BitReverseTiles(T* data, int lg) {
    constexpr int side = 1 << q;
    int rev[side];
    for (int i = 0; i < side; ++i)
        rev[i] = static_cast<int>(ReverseBits(i, q));
    const int midBits = lg - 2 * q;
    const int high = lg - q;
    T tileA[2 * side * side], tileB[2 * side * side];
    for (std::int64_t m = 0; m < (std::int64_t{1} << midBits); ++m) {
        const std::int64_t mr = ReverseBits(m, midBits);
        if (mr < m)
            continue;
        for (std::int64_t a = 0; a < side; ++a) {
            std::memcpy(tileA + 2 * side * a, data + 2 * ((a << high) + (m << q)), 2 * side * sizeof(T));
            if (mr != m)
                std::memcpy(tileB + 2 * side * a, data + 2 * ((a << high) + (mr << q)), 2 * side * sizeof(T));
        }
        for (std::int64_t r = 0; r < side; ++r) {
            T* dst = data + 2 * ((r << high) + (mr << q));
            for (int c = 0; c < side; ++c) {
                const T* s = tileA + 2 * (side * rev[c] + rev[r]);
                dst[2 * c] = s[0];
                dst[2 * c + 1] = s[1];
            }
            if (mr != m) {
                T* back = data + 2 * ((r << high) + (m << q));
                for (int c = 0; c < side; ++c) {
                    const T* s = tileB + 2 * (side * rev[c] + rev[r]);
                    back[2 * c] = s[0];
                    back[2 * c + 1] = s[1];
                }
            }
        }
    }
}

template <class T> void BitReverseTiled(T* data, std::int64_t n) {
    int lg = 0;
    while ((std::int64_t{1} << lg) < n)
        ++lg;
    if (lg >= 10)
        BitReverseTiles<4>(data, lg);
    else if (lg >= 8)
        BitReverseTiles<3>(data, lg);
    else if (lg >= 6)
        BitReverseTiles<2>(data, lg);
    else
        BitReverse(data, 2 * n);
}

// Twiddle rows cached per thread and sign: the values depend only on the pass and the sign, and are made
// by the same recurrence as before, so a cached row holds the very numbers a fresh one would. Pass h < kBlock
// sits at 16h; a long pass h at kLongBase + 8 (h - kBlock), kept for transforms up to kCachedLength.
constexpr std::int64_t kLongBase = 16 * kBlock;
constexpr std::int64_t kCachedLength = std::int64_t{1} << 16;

struct TwiddleCache {
    std::unique_ptr<double[]> rows;
    std::int64_t capacity = 0;
    std::int64_t shortEnd = 1;     // rows of passes 1 .. shortEnd - 1 are filled
    std::int64_t longEnd = kBlock; // rows of long passes kBlock .. longEnd - 1 are filled
    bool Reserve(std::int64_t count) {
        if (count <= capacity)
            return true;
        std::unique_ptr<double[]> grown(new (std::nothrow) double[static_cast<std::size_t>(count)]);
        if (!grown)
            return false;
        if (rows)
            std::copy(rows.get(), rows.get() + capacity, grown.get());
        rows = std::move(grown);
        capacity = count;
        return true;
    }
    double* LongRow(std::int64_t h) { return rows.get() + kLongBase + 8 * (h - kBlock); }
};

TwiddleCache& ThreadCache(int sign) {
    thread_local TwiddleCache caches[2];
    return caches[sign > 0 ? 1 : 0];
}

template <class T> void Four1Impl(T* data, int nn, int sign) {
    const std::int64_t n = nn;
    if (n < 4 || (n & (n - 1)) != 0) {
        Four1Plain(data, nn, sign);
        return;
    }
    const std::int64_t block = std::min(n, kBlock);
    const bool cachedLong = n > block && n <= kCachedLength;
    // The long rows of a cached length end at kLongBase + 8 (n/2 - kBlock) + 4 (n/2) < kLongBase + 6n.
    TwiddleCache& cache = ThreadCache(sign);
    // Longer transforms step their long rows afresh into scratch (at most 3n), as their size would make a
    // cache costly to keep; the recurrence is cheap beside their passes.
    TwiddleScratch& tw = ThreadScratch();
    const bool scratchLong = n > block && !cachedLong;
    if (!cache.Reserve(kLongBase + (cachedLong ? 6 * n : 0)) || (scratchLong && !tw.Reserve(3 * n))) {
        Four1Plain(data, nn, sign);
        return;
    }
    double* rows = cache.rows.get();
    for (std::int64_t h = cache.shortEnd; h < block; h <<= 1)
        FillPass(h, sign, rows + 16 * h);
    cache.shortEnd = std::max(cache.shortEnd, block);
    BitReverseTiled(data, n);
    for (std::int64_t start = 0; start < n; start += block) {
        T* x = data + 2 * start;
        // Passes two at a time from the first; an odd count ends with the last pass alone.
        std::int64_t h = 1;
        for (; 2 * h < block; h <<= 2)
            FusedPassBest(x, block, h, rows + 16 * h, rows + 32 * h);
        if (h < block)
            SinglePassBest(x, block, h, rows + 16 * h);
    }
    if (n == block)
        return;
    if (cachedLong) {
        for (std::int64_t h = cache.longEnd; h < n; h <<= 1)
            FillPass(h, sign, cache.LongRow(h));
        cache.longEnd = std::max(cache.longEnd, n);
        std::int64_t h = block;
        for (; 2 * h < n; h <<= 2)
            FusedPassBest(data, n, h, cache.LongRow(h), cache.LongRow(2 * h));
        if (h < n)
            SinglePassBest(data, n, h, cache.LongRow(h));
        return;
    }
    double* rowA = tw.rows.get();
    std::int64_t h = block;
    for (; 2 * h < n; h <<= 2) {
        double* rowB = rowA + 4 * h;
        FillPassPair(h, sign, rowA, rowB);
        FusedPassBest(data, n, h, rowA, rowB);
    }
    if (h < n) {
        FillPass(h, sign, rowA);
        SinglePassBest(data, n, h, rowA);
    }
    tw.Trim();
}

// a[1] .. a[2n] of the 1-based description are data[0] .. data[2n - 1] here.
// The post-pass twiddles (wr, wi) of RealFFT for i = 2 .. n/2, stepped by the same recurrence as the
// pass itself, kept per thread and sign for the last length up to kCachedRealLength (4 MB at most). Null
// for longer transforms, which step the recurrence as they go (their complex transform dominates).
constexpr std::int64_t kCachedRealLength = std::int64_t{1} << 19;

const double* RealPassTwiddles(std::int64_t n, int sign, double wpr, double wpi) {
    struct Cache {
        std::int64_t n = 0;
        std::unique_ptr<double[]> w;
        std::int64_t capacity = 0;
    };
    thread_local Cache caches[2];
    if (n > kCachedRealLength)
        return nullptr;
    Cache& c = caches[sign == 1 ? 1 : 0];
    if (c.n == n)
        return c.w.get();
    const std::int64_t count = 2 * std::max<std::int64_t>(n / 2 - 1, 1);
    if (count > c.capacity) {
        c.w.reset(new (std::nothrow) double[static_cast<std::size_t>(count)]);
        c.capacity = c.w ? count : 0;
        if (!c.w) {
            c.n = 0;
            return nullptr;
        }
    }
    double wr = 1.0 + wpr;
    double wi = wpi;
    double* w = c.w.get();
    for (std::int64_t i = 2; i <= n / 2; ++i) {
        w[2 * (i - 2)] = wr;
        w[2 * (i - 2) + 1] = wi;
        const double wtemp = wr;
        wr = wtemp * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
    }
    c.n = n;
    return w;
}

// One step of the post-pass on the pair at a[i1], a[i2] and its mirror a[i3], a[i4] (1-based as in the
// description: i2 = i1 + 1, i4 = i3 + 1).
template <class T> inline void RealPassStep(T* a, std::int64_t i1, std::int64_t i3, T c1, T c2, double wr, double wi) {
    const std::int64_t i2 = i1 + 1;
    const std::int64_t i4 = i3 + 1;
    const T h1r = c1 * (a[i1] + a[i3]);
    const T h1i = c1 * (a[i2] - a[i4]);
    const T h2r = -c2 * (a[i2] + a[i4]);
    const T h2i = c2 * (a[i1] - a[i3]);
    a[i1] = static_cast<T>(h1r + wr * h2r - wi * h2i);
    a[i2] = static_cast<T>(h1i + wr * h2i + wi * h2r);
    a[i3] = static_cast<T>(h1r - wr * h2r + wi * h2i);
    a[i4] = static_cast<T>(-h1i + wr * h2i + wi * h2r);
}

// The same step for doubles on SSE2, operation for operation (a product, then the sums in the scalar
// order; negations by the sign bit), so that the results are the same bits.
#if defined(__SSE2__)
inline void RealPassStepSse2(double* a, std::int64_t i1, std::int64_t i3, __m128d c1, __m128d c2n, __m128d c2,
                             double wr, double wi) {
    const __m128d signLow = _mm_set_pd(0.0, -0.0);  // flips the first lane
    const __m128d signHigh = _mm_set_pd(-0.0, 0.0); // flips the second lane
    const __m128d x = _mm_loadu_pd(a + i1); // (a[i1], a[i2])
    const __m128d y = _mm_loadu_pd(a + i3); // (a[i3], a[i4])
    const __m128d sum = _mm_add_pd(x, y);   // (a[i1] + a[i3], a[i2] + a[i4])
    const __m128d dif = _mm_sub_pd(x, y);   // (a[i1] - a[i3], a[i2] - a[i4])
    // h1 = (c1 sum0, c1 dif1); h2 = (-c2 sum1, c2 dif0).
    const __m128d h1 = _mm_mul_pd(c1, _mm_move_sd(dif, sum));
    const __m128d h2 = _mm_mul_pd(_mm_move_sd(c2, c2n), _mm_shuffle_pd(sum, dif, 1));
    const __m128d A = _mm_mul_pd(_mm_set1_pd(wr), h2);                         // (wr h2r, wr h2i)
    const __m128d B = _mm_mul_pd(_mm_set1_pd(wi), _mm_shuffle_pd(h2, h2, 1)); // (wi h2i, wi h2r)
    // (h1r + A0 - B0, h1i + A1 + B1) and (h1r - A0 + B0, -h1i + A1 + B1).
    const __m128d first = _mm_add_pd(_mm_add_pd(h1, A), _mm_xor_pd(B, signLow));
    const __m128d mirror = _mm_add_pd(_mm_add_pd(_mm_xor_pd(h1, signHigh), _mm_xor_pd(A, signLow)), B);
    _mm_storeu_pd(a + i1, first);
    _mm_storeu_pd(a + i3, mirror);
}
#endif

#if defined(__SSE2__)
// The post-pass steps k .. k + 7 at once on AVX-512 while their values and their mirrors' do not meet,
// lane for lane the operations of RealPassStep. w holds the interleaved twiddles from k = 1 on. Returns
// the first step left to do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) std::int64_t RealPassAvx512(double* data, std::int64_t n, double c1,
                                                               double c2, const double* w) {
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i odd = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    const __m512i evenBack = _mm512_setr_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i oddBack = _mm512_setr_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    const __m512i low = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i high = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
    const __m512i lowBack = _mm512_setr_epi64(7, 15, 6, 14, 5, 13, 4, 12);
    const __m512i highBack = _mm512_setr_epi64(3, 11, 2, 10, 1, 9, 0, 8);
    const __m512d vc1 = _mm512_set1_pd(c1), vc2 = _mm512_set1_pd(c2), vnc2 = _mm512_set1_pd(-c2);
    std::int64_t k = 1;
    for (; 2 * k + 14 < n; k += 8) {
        double* f = data + 2 * k;
        double* m = data + 2 * (n - k - 7);
        const __m512d f0 = _mm512_loadu_pd(f), f1 = _mm512_loadu_pd(f + 8);
        const __m512d m0 = _mm512_loadu_pd(m), m1 = _mm512_loadu_pd(m + 8);
        const __m512d w0 = _mm512_loadu_pd(w + 2 * (k - 1)), w1 = _mm512_loadu_pd(w + 2 * (k - 1) + 8);
        const __m512d xr = _mm512_permutex2var_pd(f0, even, f1), xi = _mm512_permutex2var_pd(f0, odd, f1);
        const __m512d yr = _mm512_permutex2var_pd(m0, evenBack, m1), yi = _mm512_permutex2var_pd(m0, oddBack, m1);
        const __m512d wr = _mm512_permutex2var_pd(w0, even, w1), wi = _mm512_permutex2var_pd(w0, odd, w1);
        const __m512d h1r = _mm512_mul_pd(vc1, _mm512_add_pd(xr, yr));
        const __m512d h1i = _mm512_mul_pd(vc1, _mm512_sub_pd(xi, yi));
        const __m512d h2r = _mm512_mul_pd(vnc2, _mm512_add_pd(xi, yi));
        const __m512d h2i = _mm512_mul_pd(vc2, _mm512_sub_pd(xr, yr));
        const __m512d a = _mm512_mul_pd(wr, h2r), b = _mm512_mul_pd(wi, h2i);
        const __m512d c = _mm512_mul_pd(wr, h2i), d = _mm512_mul_pd(wi, h2r);
        const __m512d oxr = _mm512_sub_pd(_mm512_add_pd(h1r, a), b);
        const __m512d oxi = _mm512_add_pd(_mm512_add_pd(h1i, c), d);
        const __m512d oyr = _mm512_add_pd(_mm512_sub_pd(h1r, a), b);
        const __m512d oyi = _mm512_add_pd(_mm512_add_pd(_mm512_sub_pd(_mm512_setzero_pd(), h1i), c), d);
        _mm512_storeu_pd(f, _mm512_permutex2var_pd(oxr, low, oxi));
        _mm512_storeu_pd(f + 8, _mm512_permutex2var_pd(oxr, high, oxi));
        _mm512_storeu_pd(m, _mm512_permutex2var_pd(oyr, lowBack, oyi));
        _mm512_storeu_pd(m + 8, _mm512_permutex2var_pd(oyr, highBack, oyi));
    }
    return k;
}
#pragma GCC diagnostic pop
#endif

template <class T> void RealFFTImpl(T* data, int n, int sign) {
    if (n < 1)
        return;
    double theta = kPi / static_cast<double>(n);
    const T c1 = static_cast<T>(0.5);
    T c2;
    if (sign == 1) {
        c2 = static_cast<T>(-0.5);
        Four1Impl(data, n, 1);
    } else {
        c2 = static_cast<T>(0.5);
        theta = -theta;
    }
    double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    const std::int64_t n2p3 = 2 * std::int64_t{n} + 3;
    T* a = data - 1;
    if (const double* w = n >= 4 ? RealPassTwiddles(n, sign, wpr, wpi) : nullptr) {
        std::int64_t i = 2;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<T, double>) {
            if (SimdLevel() >= 2)
                i = RealPassAvx512(data, n, c1, c2, w) + 1;
            const __m128d c1v = _mm_set1_pd(c1);
            const __m128d c2v = _mm_set1_pd(c2);
            const __m128d c2n = _mm_set1_pd(-c2);
            for (; i <= n / 2; ++i) {
                const std::int64_t i1 = i + i - 1;
                RealPassStepSse2(a, i1, n2p3 - i1 - 1, c1v, c2n, c2v, w[2 * (i - 2)], w[2 * (i - 2) + 1]);
            }
        }
#endif
        for (; i <= n / 2; ++i) {
            const std::int64_t i1 = i + i - 1;
            RealPassStep(a, i1, n2p3 - i1 - 1, c1, c2, w[2 * (i - 2)], w[2 * (i - 2) + 1]);
        }
    } else {
        double wr = 1.0 + wpr;
        double wi = wpi;
        for (std::int64_t i = 2; i <= n / 2; ++i) {
            const std::int64_t i1 = i + i - 1;
            RealPassStep(a, i1, n2p3 - i1 - 1, c1, c2, wr, wi);
            wr = (wtemp = wr) * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
    }
    if (sign == 1) {
        const T h1r = data[0];
        data[0] = h1r + data[1];
        data[1] = h1r - data[1];
    } else {
        const T h1r = data[0];
        data[0] = c1 * (h1r + data[1]);
        data[1] = c1 * (h1r - data[1]);
        Four1Impl(data, n, -1);
    }
}

template <class T> void TwoFFTImpl(const T* data1, const T* data2, T* fft1, T* fft2, int n) {
    if (n < 1)
        return;
    for (std::int64_t j = 0; j < n; ++j) {
        fft1[2 * j] = data1[j];
        fft1[2 * j + 1] = data2[j];
    }
    Four1Impl(fft1, n, 1);
    fft2[0] = fft1[1];
    fft1[1] = fft2[1] = 0;
    // Element f and its mirror n - f: with 1-based j = 2f + 1, the mirror's real part is at nn2 - j.
    const std::int64_t nn2 = 2 + 2 * std::int64_t{n};
    const std::int64_t nn3 = nn2 + 1;
    T* f1 = fft1 - 1;
    T* f2 = fft2 - 1;
    for (std::int64_t j = 3; j <= n + 1; j += 2) {
        const T rep = static_cast<T>(0.5) * (f1[j] + f1[nn2 - j]);
        const T rem = static_cast<T>(0.5) * (f1[j] - f1[nn2 - j]);
        const T aip = static_cast<T>(0.5) * (f1[j + 1] + f1[nn3 - j]);
        const T aim = static_cast<T>(0.5) * (f1[j + 1] - f1[nn3 - j]);
        f1[j] = rep;
        f1[j + 1] = aim;
        f1[nn2 - j] = rep;
        f1[nn3 - j] = -aim;
        f2[j] = aip;
        f2[j + 1] = -rem;
        f2[nn2 - j] = aip;
        f2[nn3 - j] = rem;
    }
}

template <class T>
void SpectrumImpl(const T* data, T* p, int m, int k, int overlap, int window, int normalise) {
    if (m < 1 || k < 1)
        return;
    const std::int64_t mm = 2 * std::int64_t{m};
    const std::int64_t m4 = 2 * mm;
    // Window arguments, weights and sums in the element type: the float form works in single precision.
    const T facm = static_cast<T>(m - 0.5);
    const T facp = static_cast<T>(1.0 / (m + 0.5));
    auto w1 = NewZeroed<T>(m4);
    auto w2 = NewZeroed<T>(m);
    if (!w1 || !w2)
        return;
    T sumw = 0;
    for (int j = 1; j <= mm; ++j) {
        const T w = static_cast<T>(QZ_FFT::Window(j, facm, facp, window));
        sumw += w * w;
    }
    for (int j = 0; j < m; ++j)
        p[j] = 0;
    const T* in = data;
    if (overlap)
        for (int j = 0; j < m; ++j)
            w2[j] = *in++;
    T den = 0;
    for (int pass = 0; pass < k; ++pass) {
        // Two segments of 2m values: the first as real parts, the second as imaginary parts.
        for (int part = 0; part < 2; ++part) {
            if (overlap) {
                for (int j = 0; j < m; ++j)
                    w1[2 * j + part] = w2[j];
                for (int j = 0; j < m; ++j)
                    w2[j] = *in++;
                for (int j = 0; j < m; ++j)
                    w1[mm + 2 * j + part] = w2[j];
            } else {
                for (std::int64_t j = part; j < m4; j += 2)
                    w1[j] = *in++;
            }
        }
        for (int j = 1; j <= mm; ++j) {
            const T w = static_cast<T>(QZ_FFT::Window(j, facm, facp, window));
            w1[2 * j - 1] *= w;
            w1[2 * j - 2] *= w;
        }
        Four1Impl(w1.get(), static_cast<int>(mm), 1);
        p[0] += w1[0] * w1[0] + w1[1] * w1[1];
        for (std::int64_t j = 1; j < m; ++j) {
            const std::int64_t a = 2 * j;
            const std::int64_t b = 2 * (mm - j);
            p[j] += w1[a] * w1[a] + w1[a + 1] * w1[a + 1] + w1[b] * w1[b] + w1[b + 1] * w1[b + 1];
        }
        den += sumw;
    }
    den *= static_cast<T>(m4);
    for (int j = 0; j < m; ++j)
        p[j] /= den;
    if (normalise && m > 1) {
        T top = p[1];
        for (int j = 2; j < m; ++j)
            if (p[j] > top)
                top = p[j];
        if (top != 0)
            for (int j = 1; j < m; ++j)
                p[j] /= top;
    }
}

template <class T> void ConvolveImpl(const T* data, const T* response, int n, int sign, T* result) {
    if (n < 2)
        return;
    auto fft = NewZeroed<T>(2 * std::int64_t{n});
    if (!fft)
        return;
    TwoFFTImpl(data, response, fft.get(), result, n);
    const T no2 = static_cast<T>(n / 2);
    for (std::int64_t i = 0; i <= n; i += 2) {
        const T sr = fft[i], si = fft[i + 1];
        const T rr = result[i], ri = result[i + 1];
        if (sign == 1) {
            result[i] = (sr * rr - si * ri) / no2;
            result[i + 1] = (si * rr + sr * ri) / no2;
        } else if (sign == -1) {
            const T mag2 = rr * rr + ri * ri;
            // Nothing of the data can be recovered where the response has no power.
            if (mag2 == 0) {
                result[i] = 0;
                result[i + 1] = 0;
            } else {
                result[i] = (sr * rr + si * ri) / mag2 / no2;
                result[i + 1] = (si * rr - sr * ri) / mag2 / no2;
            }
        }
    }
    result[1] = result[n];
    RealFFTImpl(result, n / 2, -1);
}

template <class T> void ConvolveResponseImpl(const T* data, int n, T* response, int m, int sign, T* result) {
    if (n < 2 || m < 1 || m > n)
        return;
    const int half = (m - 1) / 2;
    // 1-based respns[n + 1 - i] = respns[m + 1 - i] for i = 1 .. (m - 1) / 2.
    for (int i = 1; i <= half; ++i)
        response[n - i] = response[m - i];
    for (int i = (m + 3) / 2; i <= n - half; ++i)
        response[i - 1] = 0;
    ConvolveImpl(data, response, n, sign, result);
}

template <class T> void CorrelateImpl(const T* data1, const T* data2, int n, T* result) {
    if (n < 2)
        return;
    int big = 2;
    while (big <= n / 2)
        big <<= 1;
    auto fft1 = NewZeroed<T>(2 * std::int64_t{big});
    auto fft2 = NewZeroed<T>(2 * std::int64_t{big});
    if (!fft1 || !fft2)
        return;
    TwoFFTImpl(data1, data2, fft1.get(), fft2.get(), big);
    const T no2 = static_cast<T>(big / 2);
    for (std::int64_t i = 0; i <= big; i += 2) {
        const T ar = fft1[i], ai = fft1[i + 1];
        const T br = fft2[i], bi = fft2[i + 1];
        result[i] = (ar * br + ai * bi) / no2;
        result[i + 1] = (ai * br - ar * bi) / no2;
    }
    result[1] = result[big];
    RealFFTImpl(result, big / 2, -1);
    for (int i = big; i < n; ++i)
        result[i] = 0;
}

template <class T> void FirFilterImpl(const T* c, int m, T* data, int n) {
    if (m < 1 || n < 1)
        return;
    auto x = NewZeroed<T>(std::int64_t{m} + n);
    if (!x)
        return;
    // x[m + j] is input sample j; the m zeros before it stand for the time before the start.
    for (std::int64_t j = 0; j < n; ++j) {
        x[m + j] = data[j];
        T y = 0;
        for (int k = 0; k < m; ++k)
            y += c[k] * x[m + j - k];
        data[j] = y;
    }
}

template <class T> void FourNImpl(T* data, const int* lengths, int ndim, int sign) {
    if (ndim < 1)
        return;
    std::int64_t ntot = 1;
    for (int d = 0; d < ndim; ++d) {
        if (lengths[d] < 1)
            return;
        ntot *= lengths[d];
    }
    T* a = data - 1; // the classic 1-based indexing
    std::int64_t nprev = 1;
    for (int idim = ndim - 1; idim >= 0; --idim) {
        const std::int64_t n = lengths[idim];
        const std::int64_t nrem = ntot / (n * nprev);
        const std::int64_t ip1 = nprev << 1;
        const std::int64_t ip2 = ip1 * n;
        const std::int64_t ip3 = ip2 * nrem;
        std::int64_t i2rev = 1;
        for (std::int64_t i2 = 1; i2 <= ip2; i2 += ip1) {
            if (i2 < i2rev) {
                for (std::int64_t i1 = i2; i1 <= i2 + ip1 - 2; i1 += 2) {
                    for (std::int64_t i3 = i1; i3 <= ip3; i3 += ip2) {
                        const std::int64_t i3rev = i2rev + i3 - i2;
                        if (i3rev + 1 > ip3)
                            continue; // only for lengths that are not powers of two
                        std::swap(a[i3], a[i3rev]);
                        std::swap(a[i3 + 1], a[i3rev + 1]);
                    }
                }
            }
            std::int64_t ibit = ip2 >> 1;
            while (ibit >= ip1 && i2rev > ibit) {
                i2rev -= ibit;
                ibit >>= 1;
            }
            i2rev += ibit;
        }
        std::int64_t ifp1 = ip1;
        while (ifp1 < ip2) {
            const std::int64_t ifp2 = ifp1 << 1;
            const double theta = static_cast<double>(sign) * kTwoPi / static_cast<double>(ifp2 / ip1);
            double wtemp = std::sin(0.5 * theta);
            const double wpr = -2.0 * wtemp * wtemp;
            const double wpi = std::sin(theta);
            double wr = 1.0;
            double wi = 0.0;
            for (std::int64_t i3 = 1; i3 <= ifp1; i3 += ip1) {
                for (std::int64_t i1 = i3; i1 <= i3 + ip1 - 2; i1 += 2) {
                    for (std::int64_t i2 = i1; i2 <= ip3; i2 += ifp2) {
                        const std::int64_t k1 = i2;
                        const std::int64_t k2 = k1 + ifp1;
                        if (k2 + 1 > ip3)
                            break;
                        const T tempr = static_cast<T>(wr * a[k2] - wi * a[k2 + 1]);
                        const T tempi = static_cast<T>(wr * a[k2 + 1] + wi * a[k2]);
                        a[k2] = a[k1] - tempr;
                        a[k2 + 1] = a[k1 + 1] - tempi;
                        a[k1] += tempr;
                        a[k1 + 1] += tempi;
                    }
                }
                wr = (wtemp = wr) * wpr - wi * wpi + wr;
                wi = wi * wpr + wtemp * wpi + wi;
            }
            ifp1 = ifp2;
        }
        nprev *= n;
    }
}

// The spectrum is handled in the packed real form of RealFFT: frequencies 0 .. L/2 - 1 in place, the
// Nyquist value in slot 1. Interpolation keeps every bin where it is and zero-pads above it; decimation
// keeps the bins below the new Nyquist frequency. The Nyquist bin is split (interpolation) or folded
// (decimation) so that the result equals the usual FFT resampling.
template <class T> int ResampleImpl(T* data, int n, int p, int q) {
    if (n <= 0)
        return 0;
    if (p <= 0 || q <= 0)
        return n;
    std::int64_t len = 2;
    while (len < n)
        len <<= 1;
    const float scaled = static_cast<float>(len) * (static_cast<float>(p) / static_cast<float>(q));
    const double target = std::floor(static_cast<double>(scaled) + 0.5);
    std::int64_t len2 = 2;
    while (len2 < target && len2 <= (std::int64_t{1} << 30))
        len2 <<= 1;
    if (len2 > (std::int64_t{1} << 30))
        return n;
    const std::int64_t room = len > len2 ? len : len2;
    auto work = NewZeroed<T>(room);
    if (!work)
        return n;
    for (std::int64_t i = 0; i < n; ++i)
        work[i] = data[i];
    RealFFTImpl(work.get(), static_cast<int>(len / 2), 1);
    if (len2 < len) {
        work[1] = static_cast<T>(2) * work[len2];
    } else if (len2 > len) {
        const T nyquist = work[1];
        work[1] = 0;
        work[len] = static_cast<T>(0.5) * nyquist;
        for (std::int64_t i = len + 1; i < len2; ++i)
            work[i] = 0;
    }
    RealFFTImpl(work.get(), static_cast<int>(len2 / 2), -1);
    const T scale = static_cast<T>(2) / static_cast<T>(len);
    for (std::int64_t i = 0; i < len2; ++i)
        data[i] = work[i] * scale;
    for (std::int64_t i = len2; i < n; ++i)
        data[i] = 0;
    return static_cast<int>(len2);
}

} // namespace

void QZ_FFT::Four1(double* data, int nn, int sign) {
    Four1Impl(data, nn, sign);
}
void QZ_FFT::Four1(float* data, int nn, int sign) {
    Four1Impl(data, nn, sign);
}
void QZ_FFT::RealFFT(double* data, int n, int sign) {
    RealFFTImpl(data, n, sign);
}
void QZ_FFT::RealFFT(float* data, int n, int sign) {
    RealFFTImpl(data, n, sign);
}

void QZ_FFT::TwoFFT(const double* data1, const double* data2, double* fft1, double* fft2, int n) {
    TwoFFTImpl(data1, data2, fft1, fft2, n);
}
void QZ_FFT::TwoFFT(const float* data1, const float* data2, float* fft1, float* fft2, int n) {
    TwoFFTImpl(data1, data2, fft1, fft2, n);
}

void QZ_FFT::Spectrum(const double* data, double* p, int m, int k, int overlap, int window, int normalise) {
    SpectrumImpl(data, p, m, k, overlap, window, normalise);
}
void QZ_FFT::Spectrum(const float* data, float* p, int m, int k, int overlap, int window, int normalise) {
    SpectrumImpl(data, p, m, k, overlap, window, normalise);
}

double QZ_FFT::Window(int j, double a, double b, int window) {
    const double x = ((j - 1) - a) * b;
    if (window == 0)
        return 1.0 - std::fabs(x);
    if (window == 2)
        return 1.0 - x * x;
    return 1.0;
}

void QZ_FFT::ConvolveResponse(const double* data, int n, double* response, int m, int sign, double* result) {
    ConvolveResponseImpl(data, n, response, m, sign, result);
}
void QZ_FFT::ConvolveResponse(const float* data, int n, float* response, int m, int sign, float* result) {
    ConvolveResponseImpl(data, n, response, m, sign, result);
}
void QZ_FFT::Convolve(const double* data, const double* response, int n, int sign, double* result) {
    ConvolveImpl(data, response, n, sign, result);
}
void QZ_FFT::Convolve(const float* data, const float* response, int n, int sign, float* result) {
    ConvolveImpl(data, response, n, sign, result);
}

void QZ_FFT::Correlate(const double* data1, const double* data2, int n, double* result) {
    CorrelateImpl(data1, data2, n, result);
}
void QZ_FFT::Correlate(const float* data1, const float* data2, int n, float* result) {
    CorrelateImpl(data1, data2, n, result);
}

void QZ_FFT::FirFilter(const double* c, int m, double* data, int n) {
    FirFilterImpl(c, m, data, n);
}
void QZ_FFT::FirFilter(const float* c, int m, float* data, int n) {
    FirFilterImpl(c, m, data, n);
}

void QZ_FFT::FourN(double* data, const int* lengths, int ndim, int sign) {
    FourNImpl(data, lengths, ndim, sign);
}
void QZ_FFT::FourN(float* data, const int* lengths, int ndim, int sign) {
    FourNImpl(data, lengths, ndim, sign);
}

int QZ_FFT::Resample(double* data, int n, int p, int q) {
    return ResampleImpl(data, n, p, q);
}
int QZ_FFT::Resample(float* data, int n, int p, int q) {
    return ResampleImpl(data, n, p, q);
}

double CopySign(double a, double b) {
    return b < 0 ? -std::fabs(a) : std::fabs(a);
}

namespace kelmu_fft {
void SetSimdLevel(int level) {
#if defined(__SSE2__)
    g_simdLevel.store(level < 0 ? -1 : std::min(level, BestLevel()), std::memory_order_relaxed);
#else
    (void)level;
#endif
}
} // namespace kelmu_fft
