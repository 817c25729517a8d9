// Repairing and smoothing a grid in place: voids filled from their neighbours, valid cells smoothed,
// edge steps and pits removed, the surface replaced by a least-squares spline; range bookkeeping.
//
// The passes work on the live cells: a value written early in a pass is read by the cells after it.

#include "maps/dem.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_bspline.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Strict bound for counting as a neighbour: -29990 itself is void, and the test written as not
// above also makes NaN a void to be filled.
constexpr float kFillVoid = -29990.0f;  // filling and smoothing: void when not above
// A cell of -29950 is skipped by the range and block statistics, yet still counts as a valid
// neighbour in filling and smoothing, so the two bounds are not interchangeable.
constexpr float kRangeVoid = -29900.0f; // range and block statistics: void when below

// The float mean of the neighbours strictly above -29990; false when none qualifies.
template <int N> bool NeighbourMean(const float (&values)[N], int count, float& mean) {
    // Only the first count entries are read, so count must not exceed N. On false, mean is left
    // unwritten and callers must not use it.
    float sum = 0.0f;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (values[i] > kFillVoid) {
            sum += values[i];
            ++n;
        }
    if (n == 0)
        return false;
    mean = sum / static_cast<float>(n);
    return true;
}

// The five passes of the void filling; touch(r, c) is called for each cell in their order with the
// neighbours to average.
template <class Touch> void FivePasses(int nx, int ny, Touch touch) {
    // These loops cover the four edges, and the callers run the interior pass themselves
    // afterwards. Corners are read as neighbours but never passed as the cell to change. A column
    // of 10, void, void, 40 fills in order: the first void sees only 10 and becomes 10, the second
    // becomes (10 + 40) / 2 = 25.
    for (int r = 1; r <= ny - 2; ++r)
        touch(r, 0, r - 1, 0, r + 1, 0);
    for (int r = 1; r <= ny - 2; ++r)
        touch(r, nx - 1, r - 1, nx - 1, r + 1, nx - 1);
    for (int c = 1; c <= nx - 2; ++c)
        touch(0, c, 0, c - 1, 0, c + 1);
    for (int c = 1; c <= nx - 2; ++c)
        touch(ny - 1, c, ny - 1, c - 1, ny - 1, c + 1);
}

struct BsplineFree {
    void operator()(gsl_bspline_workspace* w) const { gsl_bspline_free(w); }
};
struct MatrixFree {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
using Matrix = std::unique_ptr<gsl_matrix, MatrixFree>;

// GSL's default error handler aborts the program; while this guard lives, failing calls return
// codes that can be tested instead. The handler is global to the process, so the previous one is
// put back on every way out of the scope.
class GslErrorsOff {
public:
    GslErrorsOff() : previous_(gsl_set_error_handler_off()) {}
    ~GslErrorsOff() { gsl_set_error_handler(previous_); }
    // A copy would restore the handler a second time, possibly after another one had been
    // installed.
    GslErrorsOff(const GslErrorsOff&) = delete;
    GslErrorsOff& operator=(const GslErrorsOff&) = delete;

private:
    gsl_error_handler_t* previous_;
};

// The n x k matrix of the B-spline basis (k coefficients of the order, uniform knots over the
// nodes' range) at the nodes; null when the basis cannot be made.
Matrix BasisMatrix(const std::vector<double>& nodes, int k, int order) {
    // The nodes must not be empty, since both iterators are dereferenced. Taking the extremes
    // instead of the first and last node lets coordinates run downwards as well.
    const auto [lo, hi] = std::minmax_element(nodes.begin(), nodes.end());
    if (!(*hi > *lo))
        return nullptr;
    // GSL makes breakpoints + order - 2 coefficients, so k of them need k - order + 2 breakpoints:
    // k = 10 with order 4 gives 8. The caller ensures k >= order, which keeps the count at 2 or
    // more.
    std::unique_ptr<gsl_bspline_workspace, BsplineFree> w(
        gsl_bspline_alloc(static_cast<std::size_t>(order), static_cast<std::size_t>(k - order + 2)));
    if (!w || gsl_bspline_knots_uniform(*lo, *hi, w.get()) != GSL_SUCCESS)
        return nullptr;
    Matrix b(gsl_matrix_alloc(nodes.size(), static_cast<std::size_t>(k)));
    if (!b)
        return nullptr;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The view aliases the matrix row, so the evaluation writes its k basis values straight
        // into b.
        gsl_vector_view row = gsl_matrix_row(b.get(), i);
        if (gsl_bspline_eval(nodes[i], &row.vector, w.get()) != GSL_SUCCESS)
            return nullptr;
    }
    return b;
}

// (B^T B)^-1 B^T, the least-squares operator of one direction (k x n); null when B^T B is singular.
Matrix LeastSquaresOperator(const gsl_matrix* b) {
    const std::size_t k = b->size2, n = b->size1;
    Matrix normal(gsl_matrix_alloc(k, k));
    Matrix op(gsl_matrix_alloc(k, n));
    if (!normal || !op)
        return nullptr;
    gsl_blas_dgemm(CblasTrans, CblasNoTrans, 1.0, b, b, 0.0, normal.get());
    // Cholesky needs a positive definite matrix. With fewer nodes than coefficients, say 5 against
    // 8, the rank of B^T B is at most 5 and no unique fit exists.
    if (gsl_linalg_cholesky_decomp1(normal.get()) != GSL_SUCCESS)
        return nullptr;
    // Row j of B is column j of B^T, so each one is copied into the result and solved in place
    // against the single factorisation; no inverse is formed.
    for (std::size_t j = 0; j < n; ++j) {
        gsl_vector_const_view from = gsl_matrix_const_row(b, j);
        gsl_vector_view to = gsl_matrix_column(op.get(), j);
        gsl_vector_memcpy(&to.vector, &from.vector);
        if (gsl_linalg_cholesky_svx(normal.get(), &to.vector) != GSL_SUCCESS)
            return nullptr;
    }
    return op;
}

} // namespace

// Edges are filled before the interior, so interior voids can draw on repaired borders. A void
// with no valid neighbour when visited stays void. With an empty path the result is 1 even when no
// grid is loaded; otherwise it is whatever Save returns.
int QZ_Dem::FillVoids(std::string path) {
    const int nx = header_.Xdim, ny = header_.Ydim;
    if (rows_) {
        float** z = rows_.get();
        auto fill2 = [z](int r, int c, int r1, int c1, int r2, int c2) {
            if (z[r][c] > kFillVoid)
                return;
            const float v[2] = {z[r1][c1], z[r2][c2]};
            float m;
            if (NeighbourMean(v, 2, m))
                z[r][c] = m;
        };
        FivePasses(nx, ny, fill2);
        for (int r = 1; r <= ny - 2; ++r)
            for (int c = 1; c <= nx - 2; ++c) {
                if (z[r][c] > kFillVoid)
                    continue;
                // Voids drop out of the divisor too: 10, void, 20 and 30 give 60 / 3 = 20.
                const float v[4] = {z[r][c - 1], z[r][c + 1], z[r - 1][c], z[r + 1][c]};
                float m;
                if (NeighbourMean(v, 4, m))
                    z[r][c] = m;
            }
    }
    return path.empty() ? 1 : Save(path, 0);
}

// Interior voids from the two neighbours dr, dc away on either side.
int QZ_Dem::FillVoidsBetween(int dr, int dc, const std::string& path) {
    if (rows_) {
        float** z = rows_.get();
        // Starting at 1 and stopping at size - 2 keeps offsets of up to one cell inside the grid;
        // larger dr or dc would read outside it. Edge cells are never filled here.
        for (int r = 1; r <= header_.Ydim - 2; ++r)
            for (int c = 1; c <= header_.Xdim - 2; ++c) {
                const float v[2] = {z[r - dr][c - dc], z[r + dr][c + dc]};
                float m;
                if (!(z[r][c] > kFillVoid) && NeighbourMean(v, 2, m))
                    z[r][c] = m;
            }
    }
    return path.empty() ? 1 : Save(path, 0);
}

int QZ_Dem::FillVoidsAlongRows(std::string path) {
    return FillVoidsBetween(0, 1, path);
}

int QZ_Dem::FillVoidsAlongColumns(std::string path) {
    return FillVoidsBetween(1, 0, path);
}

// Each valid cell is replaced by the mean of its valid neighbours, its own old value having no
// share in it. Voids stay void, and a valid cell with only void neighbours keeps its value.
int QZ_Dem::SmoothValidCells() {
    const int nx = header_.Xdim, ny = header_.Ydim;
    if (nx < 10 || !rows_)
        return 0;
    float** z = rows_.get();
    auto smooth2 = [z](int r, int c, int r1, int c1, int r2, int c2) {
        if (z[r][c] < kFillVoid)
            return;
        const float v[2] = {z[r1][c1], z[r2][c2]};
        float m;
        if (NeighbourMean(v, 2, m))
            z[r][c] = m;
    };
    FivePasses(nx, ny, smooth2);
    for (int r = 1; r <= ny - 2; ++r)
        for (int c = 1; c <= nx - 2; ++c) {
            if (z[r][c] < kFillVoid)
                continue;
            const float v[4] = {z[r][c - 1], z[r][c + 1], z[r - 1][c], z[r + 1][c]};
            float m;
            if (NeighbourMean(v, 4, m))
                z[r][c] = m;
        }
    return 1;
}

// The side columns go first, so the first and last rows are then compared with inner rows whose
// ends are already mended; corners are tested in both directions.
int QZ_Dem::FixEdgeSpikes() {
    const int nx = header_.Xdim, ny = header_.Ydim;
    if (nx < 10 || !rows_ || ny < 2)
        return 0;
    float** z = rows_.get();
    auto mend = [](float& edge, float inner) {
        // An edge of 350 beside 200 differs by 150 and becomes 200, while a difference of exactly
        // 100 stays. Voids get no special treatment: the inner value wins whatever it is.
        if (std::fabs(edge - inner) > 100.0f)
            edge = inner;
    };
    for (int r = 0; r < ny; ++r)
        mend(z[r][0], z[r][1]);
    for (int r = 0; r < ny; ++r)
        mend(z[r][nx - 1], z[r][nx - 2]);
    for (int c = 0; c < nx; ++c)
        mend(z[0][c], z[1][c]);
    for (int c = 0; c < nx; ++c)
        mend(z[ny - 1][c], z[ny - 2][c]);
    return 1;
}

// Raises each interior cell lying below all eight neighbours to the lowest of them, repeating
// until a pass changes nothing. The loop ends because cells only rise, and only to values already
// in the grid. The result is the number of cells raised in the first pass, not the total.
int QZ_Dem::FillPits() {
    const int nx = header_.Xdim, ny = header_.Ydim;
    if (nx < 10 || !rows_)
        return 0;
    float** z = rows_.get();
    std::vector<float> copy(static_cast<std::size_t>(nx) * ny);
    int first = -1;
    for (;;) {
        // Neighbours come from this snapshot, so raised cells are not seen until the next pass.
        // The row offsets below rely on cells_ being one row-major block that rows_ indexes in
        // order.
        std::copy_n(cells_.get(), copy.size(), copy.begin());
        int count = 0;
        for (int r = 1; r <= ny - 2; ++r) {
            const float* s = &copy[static_cast<std::size_t>(r - 1) * nx];
            const float* m = s + nx;
            const float* n = m + nx;
            for (int c = 1; c <= nx - 2; ++c) {
                const float low =
                    std::min({m[c + 1], n[c + 1], n[c], n[c - 1], m[c - 1], s[c - 1], s[c], s[c + 1]});
                // The strict test leaves flat floors alone. Neighbouring cells 5 and 6 within a
                // rim of 9 become 6 and 6, then neither is below its lowest neighbour and the
                // passes stop.
                if (low > z[r][c]) {
                    z[r][c] = low;
                    ++count;
                }
            }
        }
        if (first < 0)
            first = count;
        if (count == 0)
            break;
    }
    return first;
}

// Fits k coefficients in each direction. A result of 1 does not tell whether the cells changed, as
// a fit that cannot be made also returns 1. Voids enter the fit as ordinary numbers, so they
// should be filled beforehand.
int QZ_Dem::SmoothSpline(int k, int order) {
    const int nx = header_.Xdim, ny = header_.Ydim;
    if (nx == 0 || !rows_)
        return 0;
    // A fit the spline cannot make leaves the cells as they are.
    if (nx < 2 || ny < 2 || order < 1 || k < order)
        return 1;
    std::vector<double> xs(static_cast<std::size_t>(nx)), ys(static_cast<std::size_t>(ny));
    // Nodes are spread evenly between the header's bounds: 0 to 100 with nx = 5 gives 0, 25, 50,
    // 75, 100. The division needs the earlier check for at least two columns and rows.
    for (int j = 0; j < nx; ++j)
        xs[j] = static_cast<float>(header_.Px0 + j * (header_.Px1 - header_.Px0) / (nx - 1));
    for (int i = 0; i < ny; ++i)
        ys[i] = static_cast<float>(header_.Py0 + i * (header_.Py1 - header_.Py0) / (ny - 1));

    // Must precede the first GSL call. Being declared before the matrices, it is also destroyed
    // after them.
    GslErrorsOff quiet;
    Matrix bx = BasisMatrix(xs, k, order);
    Matrix by = BasisMatrix(ys, k, order);
    if (!bx || !by)
        return 1;
    Matrix px = LeastSquaresOperator(bx.get());
    Matrix py = LeastSquaresOperator(by.get());
    Matrix z(gsl_matrix_alloc(static_cast<std::size_t>(ny), static_cast<std::size_t>(nx)));
    Matrix t(gsl_matrix_alloc(static_cast<std::size_t>(k), static_cast<std::size_t>(nx)));
    Matrix coef(gsl_matrix_alloc(static_cast<std::size_t>(k), static_cast<std::size_t>(k)));
    Matrix rowsOut(gsl_matrix_alloc(static_cast<std::size_t>(k), static_cast<std::size_t>(nx)));
    // Every failure is caught by this point, before any cell is overwritten, so the grid is never
    // left half fitted.
    if (!px || !py || !z || !t || !coef || !rowsOut)
        return 1;
    for (int i = 0; i < ny; ++i)
        for (int j = 0; j < nx; ++j)
            gsl_matrix_set(z.get(), i, j, rows_[i][j]);
    // On a full grid the least-squares fit of the tensor product separates: C = Py Z Px^T.
    gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, py.get(), z.get(), 0.0, t.get());
    gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, t.get(), px.get(), 0.0, coef.get());
    // C Bx^T, then each row i of the surface is By(i) C Bx^T.
    gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, coef.get(), bx.get(), 0.0, rowsOut.get());
    const gsl_matrix* d = rowsOut.get();
    const gsl_matrix* b = by.get();
    float** cells = rows_.get();
#pragma omp parallel for schedule(static)
    // Each iteration writes only its own grid row and has its own accumulator; the shared matrices
    // are only read, so the rows can run in parallel.
    for (int i = 0; i < ny; ++i) {
        std::vector<double> acc(static_cast<std::size_t>(nx), 0.0);
        for (int a = 0; a < k; ++a) {
            const double w = gsl_matrix_get(b, i, a);
            // At most order basis functions are nonzero at a node, so most terms drop out when k
            // is much larger than order.
            if (w == 0.0)
                continue;
            const double* dr = gsl_matrix_const_ptr(d, a, 0);
            for (int j = 0; j < nx; ++j)
                acc[j] += w * dr[j];
        }
        for (int j = 0; j < nx; ++j)
            cells[i][j] = static_cast<float>(acc[j]);
    }
    return 1;
}

// The limits are stored scaled by Zs, while the cells stay raw. If every cell is void, the
// starting bounds survive and Zmin ends up as 1e10 * Zs.
int QZ_Dem::UpdateZRange() {
    if (header_.Xdim == 0 || !cells_)
        return 0;
    float lo = 1e10f, hi = -1e10f;
    const std::size_t n = static_cast<std::size_t>(header_.Xdim) * header_.Ydim;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = cells_[i];
        if (v < kRangeVoid)
            continue;
        // With the running bound as first argument, a NaN cell compares false and leaves the bound
        // unchanged.
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    header_.Zmin = lo * header_.Zs;
    header_.Zmax = hi * header_.Zs;
    return 1;
}

// Sorts a block by its scaled heights against 0.01: 1 when all lie above, 2 when all lie below, 3
// when they straddle it. Raw cells from 0 to 50 with Zs = 0.1 span 0 to 5 and give 3. A block
// without valid cells keeps the starting bounds, so a positive Zs makes it 1.
int QZ_Dem::ClassifyBlock(int c0, int r0, int w, int h, float* smallest, float* largest) {
    if (header_.Xdim == 0 || !rows_)
        return 0;
    float lo = 1e10f, hi = -1e10f;
    // Cells of the block outside the grid are not there to count.
    const int rEnd = std::min(r0 + h, static_cast<int>(header_.Ydim));
    const int cEnd = std::min(c0 + w, static_cast<int>(header_.Xdim));
    // Clipping works on half-open ranges: r0 = -2 with h = 5 visits rows 0 to 2.
    for (int r = std::max(r0, 0); r < rEnd; ++r)
        for (int c = std::max(c0, 0); c < cEnd; ++c) {
            const float v = rows_[r][c];
            if (v < kRangeVoid)
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    lo *= header_.Zs;
    hi *= header_.Zs;
    // Either output pointer may be null; both are written before the class is decided.
    if (smallest)
        *smallest = lo;
    if (largest)
        *largest = hi;
    if (lo > 0.01f)
        return 1;
    if (lo < 0.01f && hi < 0.01f)
        return 2;
    if (lo < 0.01f && hi > 0.01f)
        return 3;
    // Reached when a bound equals 0.01f exactly, since the tests above are all strict.
    return 0;
}
