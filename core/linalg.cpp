/*
 * Solves small dense problems: matrix inversion, least squares, symmetric eigenproblems and a
 * three-point parabola. Least squares and Jacobi are each written once as a template that reaches
 * elements through an accessor, and the public functions supply the layout (row pointers, flat
 * columns or 3 x 3 arrays), the precision and the work arrays. The solvers work in place, so a
 * caller who needs the input matrix afterwards must keep a copy. SymmetricTensorEigenvalues builds
 * on JacobiEigen3 and the sort helper.
 */
#include "core/linalg.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

int InvertMatrix(double** m, int n) {
    if (!m || n <= 0)
        return 0;
    // pivotCount marks the columns already used as pivots; rowIndex and colIndex record the row
    // exchange of each step so that it can be undone at the end.
    std::vector<int> pivotCount(static_cast<std::size_t>(n), 0);
    std::vector<int> rowIndex(static_cast<std::size_t>(n), 0);
    std::vector<int> colIndex(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        int irow = 0;
        int icol = 0;
        for (int j = 0; j < n; ++j) {
            if (pivotCount[j] == 1)
                continue;
            for (int k = 0; k < n; ++k) {
                if (pivotCount[k] == 0) {
                    // The comparison accepts equality, so a remaining block of zeros still selects
                    // an entry, and the zero pivot test below then reports the matrix as singular.
                    if (std::fabs(m[j][k]) >= big) {
                        big = std::fabs(m[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (pivotCount[k] > 1) {
                    return 0;
                }
            }
        }
        ++pivotCount[icol];
        // Brings the chosen pivot onto the diagonal. This exchanges rows of the matrix, which
        // shows up in the inverse as exchanged columns.
        if (irow != icol)
            for (int l = 0; l < n; ++l)
                std::swap(m[irow][l], m[icol][l]);
        rowIndex[i] = irow;
        colIndex[i] = icol;
        if (m[icol][icol] == 0.0)
            return 0;
        const double pivot = m[icol][icol];
        // The inverse grows in the place of the matrix: the pivot is replaced by the 1 of the
        // identity before the row is divided. For the 1 x 1 matrix (4) the entry becomes 1 and
        // then 1 / 4 = 0.25.
        m[icol][icol] = 1.0;
        for (int l = 0; l < n; ++l)
            m[icol][l] /= pivot;
        for (int ll = 0; ll < n; ++ll) {
            if (ll == icol)
                continue;
            const double factor = m[ll][icol];
            // The entry is set to the identity's 0 before the subtraction, so this column receives
            // its part of the inverse. The old value must be saved in factor first.
            m[ll][icol] = 0.0;
            for (int l = 0; l < n; ++l)
                m[ll][l] -= m[icol][l] * factor;
        }
    }
    // Undoes the row exchanges as column exchanges, last one first, because they do not commute in
    // general.
    for (int l = n - 1; l >= 0; --l)
        if (rowIndex[l] != colIndex[l])
            for (int k = 0; k < n; ++k)
                std::swap(m[k][rowIndex[l]], m[k][colIndex[l]]);
    return 1;
}

namespace {

// Euclidean norm of count entries reached through at(j), scaled by the largest magnitude so that the
// squares neither overflow nor underflow whatever the scale of the data.
template <class T, class At> T ScaledNorm(int first, int last, At at) {
    T scale = 0;
    for (int j = first; j < last; ++j)
        scale = std::max(scale, static_cast<T>(std::fabs(at(j))));
    if (scale == T(0))
        return T(0);
    // For the entries 3 and 4 the scale is 4, the sum 0.5625 + 1 = 1.5625, and the result 4 x 1.25
    // = 5.
    T sum = 0;
    for (int j = first; j < last; ++j) {
        const T r = at(j) / scale;
        sum += r * r;
    }
    return scale * std::sqrt(sum);
}

// Householder least squares on any matrix layout: at(row, col) gives a reference to an element.
template <class T, class At> bool HouseholderSolve(At at, T* x, T* b, int rows, int cols, T tolerance, T* v) {
    for (int i = 0; i < cols; ++i) {
        const T norm = ScaledNorm<T>(i, rows, [&](int j) { return at(j, i); });
        // f takes the sign of the diagonal element, so at(i, i) / f is not negative and the sum
        // under the root below loses no digits by cancellation.
        const T f = at(i, i) > T(0) ? norm : -norm;
        if (std::fabs(f) < tolerance)
            return false;
        const T w = std::sqrt(at(i, i) / f + T(1));
        if (w < tolerance)
            return false;
        // v is scaled so that v.v = 2, which makes I - v v^T a reflection without a further
        // factor. For the column (3, 4), f = 5 and w = sqrt(1.6); the reflection turns the column
        // into (-5, 0).
        v[i] = w;
        for (int k = i + 1; k < rows; ++k)
            v[k] = at(k, i) / (f * w);
        // Columns left of i are skipped: they are already reduced and have nothing left below the
        // diagonal. The entries of v must be computed before this loop, since it overwrites column
        // i.
        for (int l = i; l < cols; ++l) {
            T g = 0;
            for (int m = i; m < rows; ++m)
                g += v[m] * at(m, l);
            for (int m = i; m < rows; ++m)
                at(m, l) -= g * v[m];
        }
        // The right-hand side gets the same reflection, which keeps the least-squares solution
        // unchanged.
        T g = 0;
        for (int m = i; m < rows; ++m)
            g += v[m] * b[m];
        for (int m = i; m < rows; ++m)
            b[m] -= g * v[m];
    }
    // Back-substitution on the upper triangle, from the last unknown upwards. The entries of b
    // from index cols on belong to the residual and are not used.
    const int last = cols - 1;
    if (std::fabs(at(last, last)) < tolerance)
        return false;
    x[last] = b[last] / at(last, last);
    for (int r = cols - 2; r >= 0; --r) {
        T s = 0;
        for (int j = r + 1; j < cols; ++j)
            s += x[j] * at(r, j);
        if (std::fabs(static_cast<T>(rows) * at(r, r)) < tolerance)
            return false;
        x[r] = (b[r] - s) / at(r, r);
    }
    return true;
}

template <class T> int SolveRows(T** a, T* x, T* b, int rows, int cols, T tolerance) {
    if (!a || !x || !b || rows <= 0 || cols <= 0 || rows < cols)
        return 0;
    // The reflection vector is indexed by row, hence its length of rows, not cols.
    std::vector<T> v(static_cast<std::size_t>(rows));
    auto at = [a](int r, int c) -> T& { return a[r][c]; };
    return HouseholderSolve<T>(at, x, b, rows, cols, tolerance, v.data()) ? 1 : 0;
}

} // namespace

int SolveLeastSquares(double** a, double* x, double* b, int rows, int cols, double tolerance) {
    return SolveRows<double>(a, x, b, rows, cols, tolerance);
}

int SolveLeastSquares(float** a, float* x, float* b, int rows, int cols, float tolerance) {
    return SolveRows<float>(a, x, b, rows, cols, tolerance);
}

bool SolveLeastSquaresFlat(float* a, float* x, float* b, int rows, int cols, float tolerance, float* work) {
    if (!a || !x || !b || !work || rows <= 0 || cols <= 0 || rows < cols)
        return false;
    // The index is formed in size_t so that a large rows x cols does not overflow int.
    auto at = [a, rows](int r, int c) -> float& {
        return a[static_cast<std::size_t>(c) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r)];
    };
    return HouseholderSolve<float>(at, x, b, rows, cols, tolerance, work);
}

namespace {

// One Jacobi rotation of the pair (g1, g2).
template <class T> inline void Rotate(T& g1, T& g2, T s, T tau) {
    // Both old values are copied because each new one depends on both. With tau = s / (1 + c) the
    // results equal c g - s h and s g + c h, written as small corrections to g and h to limit
    // rounding.
    const T g = g1;
    const T h = g2;
    g1 = g - s * (h + g * tau);
    g2 = h + s * (g - h * tau);
}

// Cyclic Jacobi on an n x n symmetric matrix reached through at(r, c); eigenvectors through vec(r, c).
// The threshold of sweeps 0 .. 2 is thresholdScale x sm / thresholdDivisor.
template <class T, class At, class Vec>
int Jacobi(At at, Vec vec, int n, T* d, T* b, T* z, T thresholdScale, T thresholdDivisor) {
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q < n; ++q)
            vec(p, q) = p == q ? T(1) : T(0);
        // b keeps the diagonal as it stood at the start of a sweep, z collects the sweep's changes
        // to it, and d is the running value used by the rotations.
        b[p] = d[p] = at(p, p);
        z[p] = 0;
    }
    int rotations = 0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        T sm = 0;
        for (int p = 0; p < n - 1; ++p)
            for (int q = p + 1; q < n; ++q)
                sm += std::fabs(at(p, q));
        // An exact zero can be reached because rotated and negligible elements are set to 0
        // outright, not left as rounding residue.
        if (sm == T(0))
            break;
        // The first three sweeps skip small elements, spending rotations on the large ones; from
        // the fourth on every nonzero element qualifies.
        const T threshold = sweep < 3 ? thresholdScale * sm / thresholdDivisor : T(0);
        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const T g = T(100) * std::fabs(at(p, q));
                // Sums compared in T: the off-diagonal element no longer changes the diagonal.
                const T dp = std::fabs(d[p]) + g;
                const T dq = std::fabs(d[q]) + g;
                if (sweep > 3 && dp == std::fabs(d[p]) && dq == std::fabs(d[q])) {
                    at(p, q) = 0;
                } else if (std::fabs(at(p, q)) > threshold) {
                    T h = d[q] - d[p];
                    T t;
                    const T hg = std::fabs(h) + g;
                    // When the element is tiny beside the difference of the diagonals, the tangent
                    // is simply their quotient, which avoids squaring a huge theta.
                    if (hg == std::fabs(h)) {
                        t = at(p, q) / h;
                    } else {
                        const T theta = T(0.5) * h / at(p, q);
                        // The smaller root of t^2 + 2 theta t - 1 = 0, so the angle is at most 45
                        // degrees. For the matrix (2 1; 1 2) theta is 0 and t is 1, and the
                        // diagonal becomes 1 and 3.
                        t = T(1) / (std::fabs(theta) + std::sqrt(T(1) + theta * theta));
                        if (theta < T(0))
                            t = -t;
                    }
                    const T c = T(1) / std::sqrt(T(1) + t * t);
                    const T s = t * c;
                    const T tau = s / (T(1) + c);
                    h = t * at(p, q);
                    z[p] -= h;
                    z[q] += h;
                    d[p] -= h;
                    d[q] += h;
                    at(p, q) = 0;
                    // Three loops, because only the upper triangle is kept up to date: the index
                    // pairs are ordered so that the row stays below the column, on either side of
                    // p and q.
                    for (int l = 0; l < p; ++l)
                        Rotate(at(l, p), at(l, q), s, tau);
                    for (int l = p + 1; l < q; ++l)
                        Rotate(at(p, l), at(l, q), s, tau);
                    for (int l = q + 1; l < n; ++l)
                        Rotate(at(p, l), at(q, l), s, tau);
                    for (int l = 0; l < n; ++l)
                        Rotate(vec(l, p), vec(l, q), s, tau);
                    ++rotations;
                }
            }
        }
        for (int p = 0; p < n; ++p) {
            // The diagonal is rebuilt from the sweep's start value plus the summed changes, which
            // gathers less rounding error than the many single updates of d.
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0;
        }
    }
    return rotations;
}

} // namespace

// Unlike JacobiEigen3, this leaves the eigenvalues in whatever order the rotations produce, so a
// caller who needs them ranked must sort them.
int JacobiEigen(float** a, int n, float* d, float** v) {
    if (!a || !d || !v || n <= 0)
        return 0;
    std::vector<float> b(static_cast<std::size_t>(n));
    std::vector<float> z(static_cast<std::size_t>(n));
    return Jacobi<float>([a](int r, int c) -> float& { return a[r][c]; },
                         [v](int r, int c) -> float& { return v[r][c]; }, n, d, b.data(), z.data(), 0.2f,
                         static_cast<float>(n) * static_cast<float>(n));
}

int JacobiEigen3(double a[3][3], double d[3], double v[3][3]) {
    double b[3];
    double z[3];
    const int rotations =
        Jacobi<double>([a](int r, int c) -> double& { return a[r][c]; },
                       [v](int r, int c) -> double& { return v[r][c]; }, 3, d, b, z, 0.0222, 1.0);
    // The eigenvectors are columns: they move with their values.
    auto exchange = [d, v](int i, int k) {
        std::swap(d[i], d[k]);
        for (int r = 0; r < 3; ++r)
            std::swap(v[r][i], v[r][k]);
    };
    int largest = 0;
    for (int k = 1; k < 3; ++k)
        if (d[k] >= d[largest])
            largest = k;
    // Two exchanges are enough for three values: (1, 5, 3) becomes (5, 1, 3) and then (5, 3, 1).
    if (largest != 0)
        exchange(0, largest);
    if (d[2] > d[1])
        exchange(1, 2);
    return rotations;
}

namespace {

// Selection sort of the eigenvalues, largest first, the columns of v following; Rows is a row table
// or a fixed-width array.
template <class Rows> void SortEigenColumns(double* d, Rows v, int n) {
    for (int i = 0; i < n - 1; ++i) {
        int k = i;
        double p = d[i];
        for (int j = i + 1; j < n; ++j) {
            // Among equal values the last one is chosen, so columns belonging to a repeated
            // eigenvalue can change places.
            if (d[j] >= p) {
                k = j;
                p = d[j];
            }
        }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int r = 0; r < n; ++r)
                std::swap(v[r][i], v[r][k]);
        }
    }
}

} // namespace

void SortEigenDescending(double* d, double** v, int n) {
    if (!d || !v)
        return;
    SortEigenColumns(d, v, n);
}

void SortEigenDescending3(double* d, double v[][3], int count) {
    // The rows are three wide, so a larger count would run past them; a count of 1 or less leaves
    // the data as it is.
    if (!d || !v || count > 3)
        return;
    SortEigenColumns(d, v, count);
}

void SymmetricTensorEigenvalues(double tensor[6]) {
    // The tensor is copied into a full matrix first, because JacobiEigen3 writes the eigenvalues
    // over its first three entries.
    double a[3][3] = {{tensor[0], tensor[3], tensor[4]},
                      {tensor[3], tensor[1], tensor[5]},
                      {tensor[4], tensor[5], tensor[2]}};
    double v[3][3];
    JacobiEigen3(a, tensor, v);
    SortEigenDescending3(tensor, v, 3);
    // Taken after sorting, when the first entry is the largest. Principal values of 10, 0.5 and -2
    // give a floor of 0.001, and the -2 is raised to it.
    const double floorValue = 0.0001 * tensor[0];
    tensor[1] = std::max(tensor[1], floorValue);
    tensor[2] = std::max(tensor[2], floorValue);
}

int FitParabola3(double x1, double y1, double x2, double y2, double x3, double y3, double level,
                 ParabolaFit& result) {
    const double den = (x1 - x2) * (x1 - x3) * (x2 - x3);
    // The negated test also refuses a NaN. The bound is absolute: abscissas 0, 1e-5 and 2e-5 give
    // a magnitude of 2e-15 and just pass.
    if (!(std::fabs(den) >= 1e-15))
        return 0;
    // The points (0, 1), (1, 2) and (2, 5) give den = -2 and a = 1, b = 0, c = 1; the vertex is
    // then at 0 and the width is half of level.
    const double a = (x3 * (y2 - y1) + x2 * (y1 - y3) + x1 * (y3 - y2)) / den;
    const double b = (x3 * x3 * (y1 - y2) + x2 * x2 * (y3 - y1) + x1 * x1 * (y2 - y3)) / den;
    const double c = (y1 * x2 * x3 * (x2 - x3) + y2 * x1 * x3 * (x3 - x1) + y3 * x1 * x2 * (x1 - x2)) / den;
    result.a = a;
    result.b = b;
    result.c = c;
    result.vertex = -b / (2.0 * a);
    result.width = level * std::sqrt(b * b / (4.0 * a * a * a * a) + 1.0 / (4.0 * a * a));
    return 1;
}
