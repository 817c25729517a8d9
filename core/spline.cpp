/*
 * Rounds values to one-digit decimal steps, solves small linear systems and interpolates with
 * cubic splines in one and two dimensions. A spline is used in two stages: second derivatives are
 * computed once from the points, then evaluated at any position by bisection. In two dimensions
 * the prepared row splines are evaluated at t2, and a new spline through those results is
 * evaluated at t1. The grid upsampling runs the same stages for a whole array. The templates serve
 * float and double, and scratch memory is allocated per call, so no state is shared.
 */
#include "core/spline.h"

#include "core/array_alloc.h"
#include "core/buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The double nearest to 10^e, the same as the literal "1e<e>": exact powers up to 1e22, and the
// correctly rounded quotient or product of exact ones equals the literal.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// k x 10^e as the literal "ke<e>" reads.
double DecimalValue(int k, int e) {
    // Both operands are exact in this range, so one multiplication or division rounds once and
    // gives the nearest double. Negative exponents divide because 0.01 has no exact double while
    // 100 has: 3e-2 is 3 / 100.
    if (e >= 0 && e <= 22)
        return k * kExactPowers[e];
    if (e < 0 && e >= -22)
        return k / kExactPowers[-e];
    // Beyond the exact powers the literal is written out and parsed; it has no decimal point, so
    // the locale cannot affect it.
    char text[32];
    std::snprintf(text, sizeof text, "%de%d", k, e);
    return std::strtod(text, nullptr);
}

// The decimal exponent of x > 0: DecimalValue(1, e) <= x < DecimalValue(1, e + 1).
template <class T> int DecimalExponent(T x) {
    // The logarithm can miss by one near a power of ten, so the guess is checked against the
    // powers rounded to T. The float 0.01f lies just below 0.01, giving -3 at first; the second
    // test finds the float power equal to x and corrects it to -2. x must be positive and finite.
    int e = static_cast<int>(std::floor(std::log10(static_cast<double>(x))));
    if (static_cast<T>(DecimalValue(1, e)) > x)
        --e;
    else if (static_cast<T>(DecimalValue(1, e + 1)) <= x)
        ++e;
    return e;
}

// Declared ahead because ceiling and floor call each other for negative input. The recursion is
// one level deep, since the negated value is positive.
template <class T> T NiceFloorOf(T x);

template <class T> T NiceCeilOf(T x) {
    if (std::fabs(x) <= static_cast<T>(1e-25))
        return 0;
    if (!std::isfinite(x))
        return x;
    if (x < 0)
        return -NiceFloorOf(-x);
    // Each candidate comes from the power of ten directly: stepping by addition drifts off the literal.
    const int e = DecimalExponent(x);
    // Takes the first multiple that reaches x: 0.037 has e = -2 and gives 0.04, while -0.037 goes
    // through the floor and gives -0.03. Above 9 x 10^e the result is the next power, so 970 gives
    // 1000.
    for (int k = 1; k < 10; ++k) {
        const T r = static_cast<T>(DecimalValue(k, e));
        if (r >= x)
            return r;
    }
    return static_cast<T>(DecimalValue(10, e));
}

template <class T> T NiceFloorOf(T x) {
    if (std::fabs(x) <= static_cast<T>(1e-25))
        return 0;
    if (!std::isfinite(x))
        return x;
    if (x < 0)
        return -NiceCeilOf(-x);
    const int e = DecimalExponent(x);
    // Searches downwards, so the first multiple not above x is the largest one: 970 gives 900.
    for (int k = 10; k > 1; --k) {
        const T r = static_cast<T>(DecimalValue(k, e));
        if (r <= x)
            return r;
    }
    return static_cast<T>(DecimalValue(1, e));
}

template <class T> Buffer<T> NewWork(std::int64_t n) {
    return n > 0 ? MakePlainBuffer<T>(static_cast<std::uint64_t>(n)) : nullptr;
}

// The Numerical Recipes cubic spline on a caller-supplied work array u of n entries.
template <class T> void SecondDerivsWork(const T* x, const T* y, int n, T yp1, T ypn, T* y2, T* u) {
    if (n < 2) {
        y2[0] = 0;
        return;
    }
    // An end slope above kNaturalSplineEnd asks for a natural end with second derivative 0; any
    // other value is taken as the slope itself.
    if (yp1 > static_cast<T>(kNaturalSplineEnd)) {
        y2[0] = u[0] = 0;
    } else {
        y2[0] = static_cast<T>(-0.5);
        u[0] = (3 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - yp1);
    }
    // Forward elimination of the tridiagonal system: y2 temporarily holds the factors for the back
    // substitution and u the reduced right side. Neighbouring x must differ, as their distances
    // are divisors. For x = 0, 1, 2 and y = 0, 1, 0 with natural ends, sig is 0.5, p is 2, y2[1]
    // is -0.25 and u[1] is -3.
    for (int i = 1; i < n - 1; ++i) {
        const T sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const T p = sig * y2[i - 1] + 2;
        y2[i] = (sig - 1) / p;
        const T d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    T qn = 0;
    T un = 0;
    if (!(ypn > static_cast<T>(kNaturalSplineEnd))) {
        qn = static_cast<T>(0.5);
        un = (3 / (x[n - 1] - x[n - 2])) * (ypn - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1);
    // Must run from the end, because each entry needs the finished one above it. The points 0, 1,
    // 0 from above end with second derivatives 0, -3, 0.
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
}

// Without work memory y2 is left as it was.
template <class T> void SecondDerivs(const T* x, const T* y, int n, T yp1, T ypn, T* y2) {
    if (n < 1 || !x || !y || !y2)
        return;
    const Buffer<T> u = NewWork<T>(n);
    if (!u)
        return;
    SecondDerivsWork(x, y, n, yp1, ypn, y2, u.get());
}

// Passed as an end slope to request natural ends, so it must stay above kNaturalSplineEnd and
// within the range of float.
constexpr double kNatural = 1e30;

// Needs n >= 1 and ascending x. Bisection narrows to one interval, and a t outside the nodes falls
// into the first or last one, whose cubic is then extrapolated. With x = 0, 1, 2, y = 0, 1, 0 and
// second derivatives 0, -3, 0, t = 0.5 gives 0.5 + 1.125 / 6 = 0.6875.
template <class T> T ValueAt(const T* x, const T* y, const T* y2, int n, T t) {
    if (n == 1)
        return y[0];
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (hi + lo) / 2;
        if (t < x[mid])
            hi = mid;
        else
            lo = mid;
    }
    const T h = x[hi] - x[lo];
    if (h == 0) // repeated abscissa: no cubic to evaluate
        return y[lo];
    const T a = (x[hi] - t) / h;
    const T b = (t - x[lo]) / h;
    return a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6;
}

// ValueAt into out; nothing without points or arrays.
template <class T> void CheckedValueAt(const T* x, const T* y, const T* y2, int n, T t, T* out) {
    if (n < 1 || !x || !y || !y2 || !out)
        return;
    *out = ValueAt(x, y, y2, n, t);
}

// Each row gets its own natural spline along x2. A null row is skipped by the check in
// SecondDerivs, and its second derivatives stay as they were.
template <class T> void Prepare2D(const T* x2, const T* const* ya, int m, int n, T** y2) {
    if (!x2 || !ya || !y2)
        return;
    for (int i = 0; i < m; ++i)
        SecondDerivs(x2, ya[i], n, static_cast<T>(kNatural), static_cast<T>(kNatural), y2[i]);
}

// The spline along x1 through the row values at t2: column and column2 (its second derivatives) of m
// entries, u m entries of work.
template <class T>
void ColumnAt(const T* x1, const T* x2, const T* const* ya, const T* const* y2, int m, int n, T t2, T* column,
              T* column2, T* u) {
    for (int j = 0; j < m; ++j)
        column[j] = ValueAt(x2, ya[j], y2[j], n, t2);
    SecondDerivsWork(x1, column, m, static_cast<T>(kNatural), static_cast<T>(kNatural), column2, u);
}

template <class T> Buffer<T> NewWork3(int m) {
    // Widened before multiplying, so that three times a large m cannot overflow int.
    return NewWork<T>(static_cast<std::int64_t>(m) * 3);
}

// Checks the outer pointers alone; the rows they lead to are read without a test and must be
// valid.
bool Spline2DArgs(const void* x1, const void* x2, const void* ya, const void* y2, int m, int n,
                  const void* out) {
    return x1 && x2 && ya && y2 && out && m >= 1 && n >= 1;
}

} // namespace

double NiceCeil(double x) {
    return NiceCeilOf(x);
}
float NiceCeil(float x) {
    return NiceCeilOf(x);
}
double NiceFloor(double x) {
    return NiceFloorOf(x);
}
float NiceFloor(float x) {
    return NiceFloorOf(x);
}

// Clearing the lowest set bit leaves 0 when it was the sole one: 8 & 7 is 0, but 12 & 11 is 8. The
// unsigned type keeps the subtraction defined for the smallest int.
int IsPowerOfTwo(int value) {
    const auto u = static_cast<std::uint32_t>(value);
    return (u != 0 && (u & (u - 1)) == 0) ? 1 : 0;
}

// a lies below the diagonal b and c above it; a[0] and c[n - 1] are not read. Elimination runs
// without row exchanges, so a zero pivot returns 0 even where the system has a solution, and u may
// then be partly written. For b = {2, 2}, a[1] = c[0] = 1 and r = {3, 3} the forward pass gives
// 1.5 and 1, and the back pass turns 1.5 into 1.
int SolveTridiagonal(const double* a, const double* b, const double* c, const double* r, double* u, int n) {
    if (n < 1 || !a || !b || !c || !r || !u)
        return 0;
    if (b[0] == 0)
        return 0;
    const Buffer<double> g = NewWork<double>(n);
    if (!g)
        return 0;
    double bet = b[0];
    u[0] = r[0] / bet;
    for (int j = 1; j < n; ++j) {
        g[j] = c[j - 1] / bet;
        bet = b[j] - a[j] * g[j];
        if (bet == 0)
            return 0;
        u[j] = (r[j] - a[j] * u[j - 1]) / bet;
    }
    for (int j = n - 2; j >= 0; --j)
        u[j] -= g[j + 1] * u[j + 1];
    return 1;
}

int SolveCyclicTridiagonal(const double* a, const double* b, const double* c, const double* r, double* x,
                           int n) {
    if (n < 1 || !a || !b || !c || !r || !x)
        return 0;
    // Sherman-Morrison-Woodbury: the corners are a rank-two correction of the plain system.
    const Buffer<double> work = MakeBuffer<double>(5 * static_cast<std::uint64_t>(n));
    if (!work)
        return 0;
    double* rhs1 = work.get();
    double* rhs2 = rhs1 + n;
    double* z1 = rhs1 + 2 * static_cast<std::int64_t>(n);
    double* z2 = rhs1 + 3 * static_cast<std::int64_t>(n);
    double* y = rhs1 + 4 * static_cast<std::int64_t>(n);
    // c[n - 1] is the bottom left corner and a[0] the top right one. Each right side holds a
    // single corner value, so the rest of the work block has to start out as zeros.
    rhs1[n - 1] = c[n - 1];
    rhs2[0] += a[0];
    int ok = SolveTridiagonal(a, b, c, rhs1, z1, n) && SolveTridiagonal(a, b, c, rhs2, z2, n) &&
             SolveTridiagonal(a, b, c, r, y, n);
    double pq[2] = {0, 0};
    if (ok) {
        // Moving the corner terms to the right side gives x = y - x[0] * z1 - x[n - 1] * z2. Its
        // first and last rows form this 2 x 2 system, so pq holds x[0] and x[n - 1] themselves.
        const double m[4] = {1 + z1[0], z2[0], z1[n - 1], 1 + z2[n - 1]};
        const double rhs[2] = {y[0], y[n - 1]};
        ok = Solve2x2(m, rhs, pq);
    }
    // x is written after every solve has succeeded, so a failure leaves it unchanged and it may be
    // the same array as r.
    if (ok)
        for (int i = 0; i < n; ++i)
            x[i] = y[i] - pq[0] * z1[i] - pq[1] * z2[i];
    return ok;
}

// Cramer's rule on a matrix stored by rows: {2, 1, 1, 3} with right side {5, 10} has determinant 5
// and gives 1 and 3. Both results are computed before either is stored, so solution may overlap
// the inputs.
int Solve2x2(const double* matrix, const double* right, double* solution) {
    if (!matrix || !right || !solution)
        return 0;
    const double det = matrix[0] * matrix[3] - matrix[1] * matrix[2];
    if (det == 0)
        return 0;
    const double s0 = (matrix[3] * right[0] - matrix[1] * right[1]) / det;
    const double s1 = (-matrix[2] * right[0] + matrix[0] * right[1]) / det;
    solution[0] = s0;
    solution[1] = s1;
    return 1;
}

void SplineSecondDerivs(const double* x, const double* y, int n, double yp1, double ypn, double* y2) {
    SecondDerivs(x, y, n, yp1, ypn, y2);
}

void SplineSecondDerivs(const float* x, const float* y, int n, float yp1, float ypn, float* y2) {
    SecondDerivs(x, y, n, yp1, ypn, y2);
}

void SplineValue(const double* x, const double* y, const double* y2, int n, double t, double* out) {
    CheckedValueAt(x, y, y2, n, t, out);
}

void SplineValue(const float* x, const float* y, const float* y2, int n, float t, float* out) {
    CheckedValueAt(x, y, y2, n, t, out);
}

// The first coordinate array is ignored, as the row splines run along x2; x1 matters at
// evaluation.
void PrepareSpline2D(const double*, const double* x2, const double* const* ya, int m, int n, double** y2) {
    Prepare2D(x2, ya, m, n, y2);
}

void PrepareSpline2D(const float*, const float* x2, const float* const* ya, int m, int n, float** y2) {
    Prepare2D(x2, ya, m, n, y2);
}

void EvalSpline2D(const double* x1, const double* x2, const double* const* ya, const double* const* y2, int m,
                  int n, double t1, double t2, double* out) {
    if (!Spline2DArgs(x1, x2, ya, y2, m, n, out))
        return;
    const Buffer<double> column = NewWork<double>(m);
    const Buffer<double> column2 = NewWork<double>(m);
    const Buffer<double> u = NewWork<double>(m);
    if (column && column2 && u) {
        double* c = column.get();
        // Each row writes only its own entry.
#pragma omp parallel for schedule(static)
        for (int j = 0; j < m; ++j)
            c[j] = ValueAt(x2, ya[j], y2[j], n, t2);
        // Needs the whole column; the parallel loop ends with a barrier, so all its entries are
        // written by now.
        SecondDerivsWork(x1, c, m, kNatural, kNatural, column2.get(), u.get());
        *out = ValueAt(x1, c, column2.get(), m, t1);
    }
}

void EvalSpline2D(const float* x1, const float* x2, const float* const* ya, const float* const* y2, int m,
                  int n, float t1, float t2, float* out) {
    if (!Spline2DArgs(x1, x2, ya, y2, m, n, out))
        return;
    const Buffer<float> buffer = NewWork3<float>(m);
    if (float* work = buffer.get()) {
        // One block is split into the column, its second derivatives and the elimination work, m
        // entries each.
        ColumnAt(x1, x2, ya, y2, m, n, t2, work, work + m, work + 2 * static_cast<std::int64_t>(m));
        *out = ValueAt(x1, work, work + m, m, t1);
    }
}

// Returns a grid of rows * factor by cols * factor values that the caller owns, or null on bad
// arguments, a size beyond int or failed allocation. Each input value reappears at out[factor *
// k][factor * i]. Samples past the last node are extrapolated: with 3 rows and factor 4, t1
// reaches 27.5 while the last node is at 20.
float** UpsampleGridSpline(const float* const* grid, int rows, int cols, int factor) {
    if (factor < 2 || !grid || rows < 1 || cols < 1)
        return nullptr;
    const std::int64_t outRows = static_cast<std::int64_t>(rows) * factor;
    const std::int64_t outCols = static_cast<std::int64_t>(cols) * factor;
    if (outRows > std::numeric_limits<int>::max() || outCols > std::numeric_limits<int>::max())
        return nullptr;
    Array2DBuffer<float> result(AllocFloat2D(static_cast<int>(outRows), static_cast<int>(outCols)));
    const Array2DBuffer<float> y2Rows(AllocFloat2D(rows, cols));
    // Node coordinates 10 x index, one extra node each as the end of the last cell.
    const Buffer<float> x1Nodes = NewWork<float>(static_cast<std::int64_t>(rows) + 1);
    const Buffer<float> x2Nodes = NewWork<float>(static_cast<std::int64_t>(cols) + 1);
    // Sized for both uses: first as elimination work of cols entries, then as three parts of rows
    // entries.
    const Buffer<float> buffer = NewWork3<float>(std::max(rows, cols));
    if (!result || !y2Rows || !x1Nodes || !x2Nodes || !buffer)
        return nullptr;
    float** out = result.get();
    float** y2 = y2Rows.get();
    float* x1 = x1Nodes.get();
    float* x2 = x2Nodes.get();
    float* work = buffer.get();
    for (int k = 0; k <= rows; ++k)
        x1[k] = 10.0f * static_cast<float>(k);
    for (int i = 0; i <= cols; ++i)
        x2[i] = 10.0f * static_cast<float>(i);
    // The row splines do not depend on the output position, so they are built once before the
    // loops.
    for (int k = 0; k < rows; ++k)
        SecondDerivsWork(x2, grid[k], cols, static_cast<float>(kNatural), static_cast<float>(kNatural), y2[k],
                         work);
    float* column = work;
    float* column2 = work + rows;
    float* u = work + 2 * static_cast<std::int64_t>(rows);
    const float steps = static_cast<float>(factor);
    for (int i = 0; i < cols; ++i) {
        for (int s = 0; s < factor; ++s) {
            // The column spline depends only on t2: built once, evaluated at every t1 of the column.
            const float t2 = 10.0f * static_cast<float>(i) + static_cast<float>(s) * 10.0f / steps;
            ColumnAt(x1, x2, grid, y2, rows, cols, t2, column, column2, u);
            for (int k = 0; k < rows; ++k) {
                for (int q = 0; q < factor; ++q) {
                    const float t1 = 10.0f * static_cast<float>(k) + static_cast<float>(q) * 10.0f / steps;
                    out[static_cast<std::int64_t>(factor) * k + q][factor * i + s] =
                        ValueAt(x1, column, column2, rows, t1);
                }
            }
        }
    }
    // Gives up ownership, so the result outlives the buffers freed on return.
    return result.release();
}
