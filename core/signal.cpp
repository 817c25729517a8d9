/*
 * Numeric helpers that mostly rewrite the caller's arrays in place: scaling, smoothing, tapering,
 * resampling, envelopes, noise and matrix output. The public overloads hand over to templates in
 * the unnamed namespace, so the float and double forms run the same steps. Bad arguments or a
 * failed work array generally end a call early without an error report. Steps whose result at one
 * index depends on neighbours either compute into a work array and copy back, or run in a
 * direction that reads old values before they are overwritten. Calls share no state here apart
 * from the static table and indices of Ran3.
 */
#include "core/signal.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/crand.h"
#include "core/save_file.h"

#include "core/gsl_quiet.h"
#include <gsl/gsl_blas.h>
#include <gsl/gsl_bspline.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_multilarge.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Null stands both for a count that is not positive and for failed memory, so callers test one
// condition. Elements of arithmetic type start uninitialised and must be written before they are
// read.
template <class T> std::unique_ptr<T[]> NewArray(std::int64_t count) {
    if (count <= 0)
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// One axis of a paste: how many source cells at an offset (negative: the source starts before the
// destination) fit a destination of dstCount, and the first source and destination index.
struct PasteSpan {
    // src and dst mean something only while count is positive; a count of zero or less says that
    // the block misses the destination on this axis.
    int count, src, dst;
};

// With 5 source cells and 10 destination cells, offset -2 gives count 3, src 2, dst 0, and offset
// 8 gives count 2, src 0, dst 8. Offset -6 gives count -1, which is no overlap.
PasteSpan SpanOf(int offset, int srcCount, int dstCount) {
    if (offset < 0)
        return {std::min(offset + srcCount, dstCount), -offset, 0};
    return {std::min(srcCount, dstCount - offset), 0, offset};
}

// Clips the two axes separately, then copies one run of cells per row. The memcpy requires that
// source and destination do not overlap.
template <class T>
void PasteSubArrayImpl(T* dst, int dstCols, int dstRows, const T* src, int colOffset, int rowOffset,
                       int srcCols, int srcRows) {
    if (!dst || !src || dstCols <= 0 || dstRows <= 0 || srcCols <= 0 || srcRows <= 0)
        return;
    const PasteSpan cols = SpanOf(colOffset, srcCols, dstCols);
    // A negative column count would turn into a huge size in the memcpy below, so it must stop
    // here. A negative row count needs no such test because the row loop then does not run.
    if (cols.count <= 0)
        return;
    const PasteSpan rows = SpanOf(rowOffset, srcRows, dstRows);
    for (int i = 0; i < rows.count; ++i) {
        // The row is widened to 64 bits before the multiplication, so the flat index of a large
        // array does not overflow int.
        const std::int64_t s = (std::int64_t{rows.src} + i) * srcCols + cols.src;
        const std::int64_t d = (std::int64_t{rows.dst} + i) * dstCols + cols.dst;
        std::memcpy(dst + d, src + s, static_cast<std::size_t>(cols.count) * sizeof(T));
    }
}

// Weight of sample i counted from the tapered end of a taper of length len.
inline double TaperWeight(int i, int len) {
    // Runs from 0 at i = 0 towards 1, which i = len would reach; for len 4 the weights are 0,
    // 0.146, 0.5 and 0.854. len must not be zero.
    return (1.0 - std::cos(i * 3.1415926 / len)) / 2.0;
}

// Turns a fraction of the series into a whole number of samples between 0 and count.
inline int TaperLength(int count, float fraction) {
    // The product is formed in single precision, as the float fraction asks: 10 x 0.35f is 3.5 and
    // rounds up to 4, where a double product (3.49999994) would give 3.
    const double len = std::floor(static_cast<float>(count) * fraction + 0.5);
    // Written as a negated comparison so that a NaN fraction also yields no taper.
    if (!(len > 0))
        return 0;
    // The comparison is made in double before the cast, so a large fraction cannot overflow the
    // int.
    return len >= count ? count : static_cast<int>(len);
}

// The end sample itself gets weight 0. A len of 0 leaves the series alone, and the weight's
// division by len is never evaluated.
template <class T> void TaperStart(T* v, int count, int len) {
    for (int i = 0; i < len && i < count; ++i)
        v[i] = static_cast<T>(v[i] * TaperWeight(i, len));
}
template <class T> void TaperEnd(T* v, int count, int len) {
    for (int i = 0; i < len && i < count; ++i)
        v[count - 1 - i] = static_cast<T>(v[count - 1 - i] * TaperWeight(i, len));
}

// The ramps are applied one after the other, so where they overlap a sample is multiplied by both
// weights. With 10 samples and fractions of 0.8, samples 2 to 7 are scaled twice.
template <class T> void TaperEndsImpl(T* v, int count, float startFraction, float endFraction) {
    if (!v || count <= 0)
        return;
    TaperStart(v, count, TaperLength(count, startFraction));
    const int len = TaperLength(count, endFraction);
    if (len > 0)
        TaperEnd(v, count, len);
}

// The allocator is passed in because the float and double grids come from differently named
// functions. Border cells enter the means of their neighbours but are not changed themselves.
template <class T> void Smooth2DImpl(T** grid, int cols, int rows, int passes, T** (*alloc)(int, int)) {
    if (!grid || cols < 3 || rows < 3 || passes <= 0)
        return;
    // The allocator takes rows before columns, the reverse of this function's own parameters.
    T** work = alloc(rows, cols);
    if (!work)
        return;
    for (int pass = 0; pass < passes; ++pass) {
        // Means go to the work grid so that each is formed from the values of the previous pass. A
        // lone 5 among zeros becomes 1, as does each of its four side neighbours that lies in the
        // interior.
        for (int r = 1; r < rows - 1; ++r)
            for (int c = 1; c < cols - 1; ++c)
                work[r][c] = static_cast<T>(
                    0.2 * (grid[r][c] + grid[r - 1][c] + grid[r + 1][c] + grid[r][c - 1] + grid[r][c + 1]));
        // Copied back only after the whole sweep; the next pass reads grid again.
        for (int r = 1; r < rows - 1; ++r)
            for (int c = 1; c < cols - 1; ++c)
                grid[r][c] = work[r][c];
    }
    FreeArray2D(work);
}

template <class T> void CumulativeIntegralImpl(T* v, int count, T dt) {
    if (!v)
        return;
    T sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += v[i] * dt;
        v[i] = sum;
    }
}

template <class T> void DifferentiateImpl(T* v, int count, T dt) {
    if (!v || count <= 0)
        return;
    // Runs from the end so that v[i - 1] still holds its original value when v[i] is formed; a
    // forward loop would subtract differences already taken. {0.5, 1.5, 3} with dt 0.5 becomes {0,
    // 2, 3}.
    for (int i = count - 1; i >= 1; --i)
        v[i] = (v[i] - v[i - 1]) / dt;
    v[0] = 0;
}

// The mean of the first m of count values, summed in S; the mean can only be taken over values that
// exist, so an m out of 1 .. count takes them all.
template <class S, class T> S LeadingMean(const T* v, int count, int m) {
    if (m <= 0 || m > count)
        m = count;
    // S sets the precision of the sum apart from the sample type, which lets 16-bit samples be
    // summed in float. count must be positive, or the division below would be by zero.
    S sum = 0;
    for (int i = 0; i < m; ++i)
        sum += v[i];
    return sum / static_cast<S>(m);
}

// The mean is complete before the first subtraction, so the leading samples that form it are still
// unchanged while they are summed.
template <class T> void RemoveMeanImpl(T* v, int count, int m) {
    if (!v || count <= 0)
        return;
    const T mean = LeadingMean<T>(v, count, m);
    for (int i = 0; i < count; ++i)
        v[i] -= mean;
}

// S is the type of the three running sums. Since no mean is removed, a shared constant offset
// raises the result; {1, 2} against {2, 4} gives 10 / sqrt(5 x 20) = 1.
template <class T, class S> float CorrelationImpl(int n, const T* x, const T* y) {
    if (n <= 0 || !x || !y)
        return 0.0f;
    S sxy = 0, sxx = 0, syy = 0;
#pragma omp parallel for schedule(static) reduction(+ : sxy, sxx, syy)
    // With OpenMP each thread adds up its own partial sums, so the last digits may vary with the
    // number of threads.
    for (int i = 0; i < n; ++i) {
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
        syy += y[i] * y[i];
    }
    // Keeps a silent or nearly silent series from producing a division by zero or a ratio made of
    // rounding noise.
    if (sxx / n <= static_cast<S>(0.00001) || syy / n <= static_cast<S>(0.00001))
        return 0.0f;
    return static_cast<float>(sxy / std::sqrt(sxx * syy));
}

// Least-squares B-spline of the given order and number of coefficients through (t, e), evaluated at
// i / count. Uniform breakpoints over the data's range, the ends with full multiplicity.
bool FitSpline(const std::vector<double>& t, const std::vector<double>& e, int dimension, int order,
               std::vector<double>& out) {
    const int count = static_cast<int>(t.size());
    // A spline of order k on b breakpoints has b + k - 2 coefficients, solved here for b: 10
    // coefficients of order 4 need 8 breakpoints. Fewer than two breakpoints span no interval and
    // are refused below.
    const int nbreak = dimension - order + 2;
    if (order < 1 || nbreak < 2 || count < 2)
        return false;
    // GSL's default error handler aborts the program, while the code below relies on null pointers
    // and status codes, so this comes before the first GSL call.
    QuietGsl();
    bool ok = false;
    gsl_bspline_workspace* bw =
        gsl_bspline_alloc(static_cast<std::size_t>(order), static_cast<std::size_t>(nbreak));
    gsl_vector* basis = gsl_vector_alloc(static_cast<std::size_t>(dimension));
    gsl_vector* coef = gsl_vector_alloc(static_cast<std::size_t>(dimension));
    if (bw && basis && coef && gsl_bspline_knots_uniform(t.front(), t.back(), bw) == GSL_SUCCESS) {
        const std::size_t p = static_cast<std::size_t>(dimension);
        const std::int64_t cells = std::int64_t{count} * dimension;
        // The limit is 4194304 matrix cells, or 32 MiB of doubles for the design matrix. The
        // product is formed in 64 bits because count x dimension can exceed int.
        if (cells <= (std::int64_t{1} << 22)) {
            // Small enough for the direct SVD solution, which also copes with a rank-deficient basis.
            gsl_matrix* x = gsl_matrix_alloc(static_cast<std::size_t>(count), p);
            gsl_vector* y = gsl_vector_alloc(static_cast<std::size_t>(count));
            gsl_matrix* cov = gsl_matrix_alloc(p, p);
            gsl_multifit_linear_workspace* mw = gsl_multifit_linear_alloc(static_cast<std::size_t>(count), p);
            if (x && y && cov && mw) {
                ok = true;
                for (int i = 0; i < count && ok; ++i) {
                    // Row i of the design matrix holds the value of each basis function at t[i];
                    // the solution then gives one coefficient per function.
                    ok = gsl_bspline_eval(t[i], basis, bw) == GSL_SUCCESS;
                    for (std::size_t j = 0; j < p; ++j)
                        gsl_matrix_set(x, static_cast<std::size_t>(i), j, gsl_vector_get(basis, j));
                    gsl_vector_set(y, static_cast<std::size_t>(i), e[i]);
                }
                double chisq = 0.0;
                ok = ok && gsl_multifit_linear(x, y, coef, cov, &chisq, mw) == GSL_SUCCESS;
            }
            gsl_multifit_linear_free(mw);
            gsl_matrix_free(cov);
            gsl_vector_free(y);
            gsl_matrix_free(x);
        } else {
            // Long series: accumulate the QR factor block by block instead of one huge design matrix.
            gsl_multilarge_linear_workspace* lw = gsl_multilarge_linear_alloc(gsl_multilarge_linear_tsqr, p);
            // About a million cells per block but at least p rows: with 10 coefficients a block
            // has 104857 rows and takes about 8 MiB.
            const int block =
                static_cast<int>(std::max<std::int64_t>(p, (std::int64_t{1} << 20) / dimension));
            gsl_matrix* x = gsl_matrix_alloc(static_cast<std::size_t>(block), p);
            gsl_vector* y = gsl_vector_alloc(static_cast<std::size_t>(block));
            if (lw && x && y) {
                ok = true;
                for (int start = 0; start < count && ok; start += block) {
                    // The last block may be shorter, so views limited to its rows are passed on;
                    // otherwise rows left from the block before would be counted again.
                    const int rows = std::min(block, count - start);
                    gsl_matrix_view xv = gsl_matrix_submatrix(x, 0, 0, static_cast<std::size_t>(rows), p);
                    gsl_vector_view yv = gsl_vector_subvector(y, 0, static_cast<std::size_t>(rows));
                    for (int i = 0; i < rows && ok; ++i) {
                        ok = gsl_bspline_eval(t[start + i], basis, bw) == GSL_SUCCESS;
                        for (std::size_t j = 0; j < p; ++j)
                            gsl_matrix_set(&xv.matrix, static_cast<std::size_t>(i), j,
                                           gsl_vector_get(basis, j));
                        gsl_vector_set(&yv.vector, static_cast<std::size_t>(i), e[start + i]);
                    }
                    ok = ok && gsl_multilarge_linear_accumulate(&xv.matrix, &yv.vector, lw) == GSL_SUCCESS;
                }
                double rnorm = 0.0, snorm = 0.0;
                // A factor of 0.0 means no regularisation, so this is the plain least-squares
                // solution, as in the branch for short series.
                ok = ok && gsl_multilarge_linear_solve(0.0, coef, &rnorm, &snorm, lw) == GSL_SUCCESS;
            }
            gsl_vector_free(y);
            gsl_matrix_free(x);
            if (lw)
                gsl_multilarge_linear_free(lw);
        }
        // Both branches leave their result in coef, and the curve is the dot product of the basis
        // at a point with coef. After a failure out may be partly filled, so it counts only when
        // true is returned.
        if (ok) {
            out.resize(static_cast<std::size_t>(count));
            for (int i = 0; i < count && ok; ++i) {
                double value = 0.0;
                ok = gsl_bspline_eval(static_cast<double>(i) / count, basis, bw) == GSL_SUCCESS &&
                     gsl_blas_ddot(basis, coef, &value) == GSL_SUCCESS;
                out[static_cast<std::size_t>(i)] = value;
            }
        }
    }
    gsl_vector_free(coef);
    gsl_vector_free(basis);
    if (bw)
        gsl_bspline_free(bw);
    return ok;
}

// Works in stages: rectify, build the step envelope in e with its abscissae in t, then fit. v is
// not written again until a result is ready, so an early exit leaves the absolute values.
template <class T> void SmoothEnvelopeImpl(T* v, int count, int segments, int order) {
    if (!v || count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        v[i] = std::fabs(v[i]);
    std::vector<double> e, t;
    try {
        e.resize(static_cast<std::size_t>(count));
        t.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return;
    }
    // Step envelope: each strict local maximum holds until the next one.
    e[0] = v[0];
    t[0] = 0.0;
    // Until the first maximum is met the envelope stays at the first sample. k is the next index
    // of e and t that has not been filled.
    double held = e[0];
    int k = 1;
    for (int i = 1; i <= count - 2; ++i) {
        // Filling waits until the next maximum is known. {1, 3, 2, 5, 4} gives {1, 3, 3, 5, 5}.
        // Both comparisons are strict, so a flat top such as 2, 2 does not count as a maximum.
        if (v[i] > v[i - 1] && v[i] > v[i + 1]) {
            for (; k < i; ++k) {
                e[k] = held;
                t[k] = static_cast<double>(k) / count;
            }
            e[i] = v[i];
            t[i] = static_cast<double>(i) / count;
            held = v[i];
            k = i + 1;
        }
    }
    // The last maximum holds to the end; a series without one becomes constant at its first value.
    for (; k < count; ++k) {
        e[k] = held;
        t[k] = static_cast<double>(k) / count;
    }
    int dimension = segments;
    if (segments < order) {
        // A linear spline with a breakpoint at every abscissa reproduces the step envelope exactly.
        for (int i = 0; i < count; ++i)
            v[i] = static_cast<T>(e[i]);
        return;
    }
    std::vector<double> fit;
    try {
        if (FitSpline(t, e, dimension, order, fit))
            for (int i = 0; i < count; ++i)
                v[i] = static_cast<T>(fit[static_cast<std::size_t>(i)]);
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

// hi must differ from lo. Values outside the range are not clamped: with lo 2 and hi 6, 3 becomes
// 0.25 (0.75 inverted) and 8 becomes 1.5. The count is only read through its pointer.
void NormalizeToRange(double* values, int* count, double lo, double hi, int invert) {
    if (!values || !count)
        return;
    const double scale = 1.0 / (hi - lo);
    for (int i = 0; i < *count; ++i) {
        values[i] = (values[i] - lo) * scale;
        if (invert > 0)
            values[i] = 1.0 - values[i];
    }
}

void PasteSubArray(float* dst, int dstCols, int dstRows, const float* src, int colOffset, int rowOffset,
                   int srcCols, int srcRows) {
    PasteSubArrayImpl(dst, dstCols, dstRows, src, colOffset, rowOffset, srcCols, srcRows);
}
void PasteSubArray(std::int32_t* dst, int dstCols, int dstRows, const std::int32_t* src, int colOffset,
                   int rowOffset, int srcCols, int srcRows) {
    PasteSubArrayImpl(dst, dstCols, dstRows, src, colOffset, rowOffset, srcCols, srcRows);
}

// Goes through the row pointers element by element, so rows need not be contiguous in memory.
void CopyArray2D(double** src, double** dst, int rows, int cols) {
    if (!src || !dst)
        return;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            dst[r][c] = src[r][c];
}

void CopyArray3D(double*** src, double*** dst, int planes, int rows, int cols) {
    if (!src || !dst)
        return;
    for (int p = 0; p < planes; ++p)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                dst[p][r][c] = src[p][r][c];
}

// The callback's result decides the fate of the file: any failed write makes it return 0, and the
// old file is then kept.
int DumpMatrix(const std::string& path, double** cells, int nX, int nY, char mode) {
    const bool binary = mode == 'b';
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        // Negative counts become 0 before the header is formed, so the output is then a header
        // without cells.
        if (nX < 0)
            nX = 0;
        if (nY < 0)
            nY = 0;
        bool ok = true;
        if (binary) {
            unsigned char head[4];
            StoreLE16(head, static_cast<std::uint16_t>(nX & 0xffff));
            StoreLE16(head + 2, static_cast<std::uint16_t>(nY & 0xffff));
            ok = std::fwrite(head, 1, 4, f) == 4;
            // One row is converted in memory and written at once. With nY of 0 the write of zero
            // bytes returns 0, which equals the row size and counts as success.
            std::vector<unsigned char> row(static_cast<std::size_t>(nY) * 8);
            for (int i = 0; i < nX && ok; ++i) {
                for (int j = 0; j < nY; ++j)
                    StoreLEDouble(row.data() + 8 * static_cast<std::size_t>(j), cells[i][j]);
                ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
            }
        } else {
            ok = std::fprintf(f, "[nX nY]=%d %d\n", nX, nY) > 0;
            for (int i = 0; i < nX && ok; ++i) {
                for (int j = 0; j < nY && ok; ++j)
                    ok = std::fprintf(f, "%e ", cells[i][j]) > 0;
                ok = ok && std::fputs("\n", f) >= 0;
            }
        }
        return ok ? 1 : 0;
    });
}

// Each draw subtracts two table entries that lie a fixed distance apart in a ring of 55 and stores
// the difference back as new state. Slot 0 is unused, and a null seed returns 0 without advancing
// the sequence.
float Ran3(int* seed) {
    constexpr std::int64_t kBig = 1000000000;
    constexpr std::int64_t kSeed = 161803398;
    static std::int64_t table[56];
    static int inext = 0, inextp = 0;
    static bool ready = false;
    if (!seed)
        return 0.0f;
    // The first call seeds from the value as it stands, even if positive. Later calls with a
    // non-negative seed continue the sequence, which is why the seed is set to 1 below.
    if (*seed < 0 || !ready) {
        ready = true;
        const std::int64_t s = *seed;
        // The sign of the seed is dropped, so -5 starts from 161803393. The same negative seed
        // restarts the same sequence.
        std::int64_t mj = (kSeed - (s < 0 ? -s : s)) % kBig;
        table[55] = mj;
        std::int64_t mk = 1;
        for (int i = 1; i <= 54; ++i) {
            // 21 and 55 have no common factor, so i = 1 to 54 reaches each slot from 1 to 54 once,
            // in scattered order; slot 55 was set above.
            const int ii = (21 * i) % 55;
            table[ii] = mk;
            mk = mj - mk;
            if (mk < 0)
                mk += kBig;
            mj = table[ii];
        }
        for (int k = 1; k <= 4; ++k)
            for (int i = 1; i <= 55; ++i) {
                // Four mixing passes before the first draw. The partner lies 31 places ahead in
                // the ring: slot 1 uses slot 32, and slot 25 wraps round to slot 1.
                table[i] -= table[1 + (i + 30) % 55];
                if (table[i] < 0)
                    table[i] += kBig;
            }
        inext = 0;
        // Both indices are advanced before use, so the first draw takes slots 1 and 32, the same
        // spacing as in the mixing passes.
        inextp = 31;
        *seed = 1;
    }
    if (++inext == 56)
        inext = 1;
    if (++inextp == 56)
        inextp = 1;
    std::int64_t mj = table[inext] - table[inextp];
    if (mj < 0)
        mj += kBig;
    table[inext] = mj;
    const float u = static_cast<float>(mj * 1.0e-9);
    // Values just below 1 round up to 1.0f in single precision; keep the deviate inside [0, 1).
    return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

// Each pair of draws gives two deviates, the cosine and sine parts of one radius and angle. For an
// odd count the last sine part is dropped, though both draws are still made.
void GaussianNoise(double* values, int count, double scale, double offset) {
    if (!values || count <= 0)
        return;
    for (int i = 0; i < count; i += 2) {
        int r1 = KelmuRand();
        // A zero would make the logarithm infinite: draw again.
        while (r1 == 0)
            r1 = KelmuRand();
        const int r2 = KelmuRand();
        // Draws must not exceed 32767, or the logarithm turns positive and the root fails. A draw
        // of 1 gives the largest radius, about 4.56, which bounds the deviates before scaling.
        const double u1 = r1 / 32767.0;
        const double u2 = r2 / 32767.0;
        const double rho = std::sqrt(-2.0 * std::log(u1));
        const double phi = 6.2832 * u2;
        values[i] = rho * std::cos(phi);
        if (i + 1 < count)
            values[i + 1] = rho * std::sin(phi);
    }
    for (int i = 0; i < count; ++i)
        values[i] = scale * values[i] + offset;
}

std::uint32_t DefaultColor(int index) {
    static const std::uint32_t colours[7] = {0x000000, 0xff0000, 0x00ff00, 0x0000ff,
                                             0xffff00, 0x00ffff, 0xff00ff};
    // The remainder takes the sign of the index in C++, so -1 gives -1 and is moved to 6, the last
    // colour.
    int k = index % 7;
    if (k < 0)
        k += 7;
    return colours[k];
}

namespace {

// Three-point running means over the interior, passes times; a periodic series also takes its two
// ends across the wrap.
void Smooth3(double* values, int count, int passes, bool periodic) {
    if (!values || count < 3 || passes <= 0)
        return;
    auto w = NewArray<double>(count);
    if (!w)
        return;
    // The copy-back range leaves out the ends of a plain series, for which w[0] and w[count - 1]
    // were never set.
    const int first = periodic ? 0 : 1, last = periodic ? count - 1 : count - 2;
    for (int pass = 0; pass < passes; ++pass) {
        // Read from values and written to w, so a mean does not feed into the next one within a
        // pass. One pass turns {0, 3, 0} into about {0, 1, 0}, or {1, 1, 1} when periodic.
        for (int j = 1; j <= count - 2; ++j)
            w[j] = (values[j] + values[j + 1] + values[j - 1]) * 0.333333333;
        if (periodic) {
            w[0] = (values[count - 1] + values[0] + values[1]) / 3.0;
            w[count - 1] = (values[count - 2] + values[count - 1] + values[0]) / 3.0;
        }
        for (int j = first; j <= last; ++j)
            values[j] = w[j];
    }
}

} // namespace

void Smooth3Point(double* values, int count, int passes) {
    Smooth3(values, count, passes, false);
}

void Smooth3PointPeriodic(double* values, int count, int passes) {
    Smooth3(values, count, passes, true);
}

void Smooth2D(double** grid, int cols, int rows, int passes) {
    Smooth2DImpl(grid, cols, rows, passes, AllocDouble2D);
}
void Smooth2D(float** grid, int cols, int rows, int passes) {
    Smooth2DImpl(grid, cols, rows, passes, AllocFloat2D);
}

void SmoothMasked2D(float** grid, int cols, int rows, int passes, float** mask, float lo, float hi) {
    if (!grid || !mask || cols < 3 || rows < 3 || passes <= 0)
        return;
    float** work = AllocFloat2D(rows, cols);
    if (!work)
        return;
    // Both bounds are inclusive, and a NaN in the mask counts as outside.
    auto inside = [&](int r, int c) { return mask[r][c] >= lo && mask[r][c] <= hi; };
    static const int edge[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static const int diagonal[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int pass = 0; pass < passes; ++pass) {
        for (int r = 1; r < rows - 1; ++r)
            for (int c = 1; c < cols - 1; ++c) {
                // Weights are 0.5 for the cell, 0.25 for side and 0.2 for diagonal neighbours.
                // Dividing by the sum of those used keeps the mean normalised: a cell of 2 with
                // one side neighbour of 8 gives (1 + 2) / 0.75 = 4.
                float weight = 0.0f, sum = 0.0f;
                if (inside(r, c)) {
                    sum += 0.5f * grid[r][c];
                    weight += 0.5f;
                }
                // The mask is read up to the border, so it must cover the whole grid. A cell that
                // is itself outside still takes the mean of its inside neighbours.
                for (const auto& d : edge)
                    if (inside(r + d[0], c + d[1])) {
                        sum += 0.25f * grid[r + d[0]][c + d[1]];
                        weight += 0.25f;
                    }
                for (const auto& d : diagonal)
                    if (inside(r + d[0], c + d[1])) {
                        sum += 0.2f * grid[r + d[0]][c + d[1]];
                        weight += 0.2f;
                    }
                if (weight > 0.0f)
                    work[r][c] = sum / weight;
            }
        for (int r = 1; r < rows - 1; ++r)
            for (int c = 1; c < cols - 1; ++c)
                grid[r][c] = work[r][c];
    }
    FreeArray2D(work);
}

void ClipToPrevious(double* values, int count, double lo, double hi) {
    if (!values)
        return;
    // Going forward lets one good value replace a whole run of bad ones: {5, 20, 30, 7} with
    // limits 0 and 10 becomes {5, 5, 5, 7}. The first value is not checked, and NaN passes both
    // comparisons and stays.
    for (int i = 1; i < count; ++i)
        if (values[i] < lo || values[i] > hi)
            values[i] = values[i - 1];
}

void InterpolatePeaks(double* values, int count) {
    if (!values)
        return;
    // The first sample anchors the first line although it need not be a maximum.
    int last = 0;
    double base = count > 0 ? values[0] : 0.0;
    for (int i = 1; i <= count - 2; ++i) {
        // Only samples up to i are rewritten once a maximum is found, so later tests still see
        // original values. {0, 1, 4, 2, 6, 5} becomes {0, 2, 4, 5, 6, 5}.
        if (values[i - 1] < values[i] && values[i] > values[i + 1]) {
            const double slope = (values[i] - base) / (i - last);
            for (int j = last + 1; j <= i; ++j)
                values[j] = base + slope * (j - last);
            last = i;
            base = values[i];
        }
    }
}

void SmoothEnvelope(float* values, int count, int segments, int order) {
    SmoothEnvelopeImpl(values, count, segments, order);
}
void SmoothEnvelope(double* values, int count, int segments, int order) {
    SmoothEnvelopeImpl(values, count, segments, order);
}

void CumulativeIntegral(double* values, int count, double dt) {
    CumulativeIntegralImpl(values, count, dt);
}
void CumulativeIntegral(float* values, int count, float dt) {
    CumulativeIntegralImpl(values, count, dt);
}
void Differentiate(double* values, int count, double dt) {
    DifferentiateImpl(values, count, dt);
}
void Differentiate(float* values, int count, float dt) {
    DifferentiateImpl(values, count, dt);
}
void RemoveMean(double* values, int count, int m) {
    RemoveMeanImpl(values, count, m);
}
void RemoveMean(float* values, int count, int m) {
    RemoveMeanImpl(values, count, m);
}

void RemoveMeanShort(std::int16_t* values, int count, int m) {
    if (!values || count <= 0)
        return;
    // For {3, -4} the mean is -0.5, and the differences 3.5 and -3.5 are stored as 3 and -3.
    const float mean = LeadingMean<float>(values, count, m);
    for (int i = 0; i < count; ++i) {
        // Truncated towards zero; a result beyond the 16-bit range saturates instead of wrapping.
        const float r = std::trunc(static_cast<float>(values[i]) - mean);
        values[i] = static_cast<std::int16_t>(std::clamp(r, -32768.0f, 32767.0f));
    }
}

void TaperByFlags(double* values, int count, int flags, float fraction) {
    if (!values || count <= 0)
        return;
    const int len = TaperLength(count, fraction);
    if (flags & 1)
        TaperStart(values, count, len);
    if (flags & 2)
        TaperEnd(values, count, len);
}

void TaperEnds(double* values, int count, float startFraction, float endFraction) {
    TaperEndsImpl(values, count, startFraction, endFraction);
}
void TaperEnds(float* values, int count, float startFraction, float endFraction) {
    TaperEndsImpl(values, count, startFraction, endFraction);
}

float CorrelationCoefficient(int n, const float* x, const float* y) {
    return CorrelationImpl<float, float>(n, x, y);
}
float CorrelationCoefficient(int n, const double* x, const double* y) {
    return CorrelationImpl<double, double>(n, x, y);
}

// A null source with a positive count still yields an array of zeros. A window of 4 starting at -2
// holds two zeros and then the first two source samples.
double* CopyWindowPadded(const double* source, int sourceLength, int start, int count) {
    if (count <= 0)
        return nullptr;
    // calloc supplies the zero padding and matches the std::free expected of the caller.
    auto* out = static_cast<double*>(std::calloc(static_cast<std::size_t>(count), sizeof(double)));
    if (!out || !source)
        return out;
    for (int i = 0; i < count; ++i) {
        // Formed in 64 bits because start + i can pass the int range.
        const std::int64_t k = std::int64_t{start} + i;
        if (k >= 0 && k < sourceLength)
            out[i] = source[k];
    }
    return out;
}

int MakeCellEdges(float* values, int count, int mode) {
    if (!values || count < 0)
        return 0;
    // Edges are built aside because each input is still needed after its slot would be
    // overwritten. If this fails, 0 is returned and the input is unchanged.
    auto e = NewArray<float>(std::int64_t{count} + 1);
    if (!e)
        return 0;
    // Inner edges lie midway between centres, and the outer ones extend by half the nearest
    // spacing: {1, 2, 4} gives {0.5, 1.5, 3, 5}. A single centre has no spacing and goes to the
    // other branch.
    if (mode == 1 && count >= 2) {
        for (int i = 1; i <= count - 1; ++i)
            e[i] = (values[i - 1] + values[i]) / 2;
        e[0] = values[0] - (values[1] - values[0]) / 2;
        e[count] = values[count - 1] + (values[count - 1] - values[count - 2]) / 2;
    } else {
        float total = 0.0f;
        for (int i = 0; i < count; ++i)
            total += values[i];
        // The edges are placed symmetrically about zero: widths {1, 2, 3} give {-3, -2, 0, 3}.
        e[0] = -total / 2;
        for (int i = 1; i <= count; ++i)
            e[i] = e[i - 1] + values[i - 1];
        // Set directly so that rounding gathered in the running sum does not shift the last edge.
        e[count] = total / 2;
    }
    for (int i = 0; i <= count; ++i)
        values[i] = e[i];
    return count + 1;
}

// The arrays must not overlap, since stretching reads source samples at indices below those
// already written.
void ResampleTo(const float* source, float* destination, int n, int m) {
    if (!source || !destination || n <= 0 || m <= 0)
        return;
    const float r = static_cast<float>(n) / static_cast<float>(m);
    // Shrinking picks samples without averaging: 10 to 4 has a step of 2.5 and takes samples 0, 2,
    // 5 and 7.
    if (m < n) {
        for (int i = 0; i < m; ++i) {
            const int k = std::min(static_cast<int>(std::floor(r * static_cast<float>(i))), n - 1);
            destination[i] = source[k];
        }
        return;
    }
    destination[0] = source[0];
    for (int i = 1; i < m; ++i) {
        const float x = r * static_cast<float>(i);
        // Single-precision rounding can reach n for very long outputs; stay on the last sample.
        const int k = std::min(static_cast<int>(std::floor(x)), n - 1);
        const float f = x - static_cast<float>(k);
        // Past the last source sample both neighbours are that sample, so the tail stays level.
        // Stretching {0, 4} to 4 values gives {0, 2, 4, 4}.
        const int k1 = std::min(k + 1, n - 1);
        destination[i] = source[k] * (1 - f) + f * source[k1];
    }
    destination[m - 1] = source[n - 1];
}

void ResampleSeries(float* values, int n, int m) {
    if (!values || n == m || n <= 0 || m <= 0)
        return;
    // The result is built in a separate array because ResampleTo cannot work in place; if memory
    // fails, the series keeps its old n values.
    auto w = NewArray<float>(m);
    if (!w)
        return;
    ResampleTo(values, w.get(), n, m);
    std::memcpy(values, w.get(), static_cast<std::size_t>(m) * sizeof(float));
}

int Decimate(float* values, int count, int factor) {
    if (!values || count <= 0 || factor < 1)
        return count;
    // An incomplete last block is dropped: 10 samples with factor 4 keep samples 2 and 6. A factor
    // above count keeps none.
    const int kept = count / factor;
    // The read index is never below the write index, so this works in place; entries from kept
    // onwards retain old contents.
    for (int i = 0; i < kept; ++i)
        values[i] = values[factor / 2 + factor * i];
    return kept;
}

// q must not be 1 or 2, where a divisor becomes zero. For q between 1 and 2 the logarithm's
// argument exceeds 1 and the factor before it is negative, so the result is negative: q 1.5, a -2,
// m 1 gives -log10(1.25), about -0.097.
float NonextensiveModel(float a, float q, float m) {
    const float e = -(1.0f - q) / (2.0f - q);
    const float inner =
        1.0f - (1.0f - q) * std::pow(2.0f - q, e) * std::pow(10.0f, a) * std::pow(10.0f, 2.0f * m);
    return ((2.0f - q) / (1.0f - q)) * std::log10(inner);
}

// Here a larger a raises the result, because 10^a enters with the power -2/3. With q 1.5, a 3 and
// m 1 the argument is 1 + 100 x 0.01 = 2, giving about -0.301.
float NonextensiveModelR3(float a, float q, float m) {
    const float inner = 1.0f - ((1.0f - q) / (2.0f - q)) * std::pow(10.0f, 2.0f * m) *
                                   std::pow(std::pow(10.0f, a), -2.0f / 3.0f);
    return ((2.0f - q) / (1.0f - q)) * std::log10(inner);
}
