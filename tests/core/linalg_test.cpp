/*
 * Checks matrix inversion, least squares, eigenvalues, tensor principal values and parabola fits
 * against results worked out by hand or with numpy. Matrix wraps the shared allocator's row
 * arrays, because most of the routines take row pointers; the others get plain or flat arrays.
 * Inputs are copied from constants before a call, since several routines leave their results in
 * the arrays they are given. Tolerances follow the precision: about 1e-14 for doubles, 1e-5 or
 * 1e-6 for floats, and exact comparison where a rounding step or a moved cell is itself the
 * subject.
 */
#include "core/linalg.h"

#include "core/array_alloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Row arrays from the shared allocator, released at the end of the test.
template <class T> class Matrix {
public:
    // The element size picks the allocator at compile time. The branch not taken is discarded,
    // which is what lets one class assign either a double** or a float** to m_.
    Matrix(int rows, int cols) : rows_(rows), cols_(cols) {
        if constexpr (sizeof(T) == sizeof(double))
            m_ = AllocDouble2D(rows, cols);
        else
            m_ = AllocFloat2D(rows, cols);
    }
    // Takes anything that can be indexed as [r][c] and narrows to T where needed, so a float
    // matrix can be filled from the double tables. Only the leading rows x cols block is copied.
    template <class Rows> Matrix(const Rows& values, int rows, int cols) : Matrix(rows, cols) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                m_[r][c] = static_cast<T>(values[r][c]);
    }
    ~Matrix() { FreeArray2D(m_); }
    // The object owns its array; a copy would free the same rows a second time.
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    // Hands out the row pointers without giving up ownership; the routines change the cells
    // through them.
    T** get() { return m_; }
    // Const applies to the wrapper only: the row returned from a const Matrix can still be
    // written.
    T* operator[](int r) const { return m_[r]; }

private:
    int rows_;
    int cols_;
    T** m_ = nullptr;
};

// Reference numbers from tests/tools/linalg_reference.py (numpy.linalg).
const double kLsqA[6][3] = {{1.0, 0.5, 2.0}, {2.0, -1.0, 0.3}, {0.5, 3.0, -1.0},
                            {1.5, 1.0, 1.0}, {-1.0, 2.0, 0.7}, {3.0, 0.2, -0.4}};
const double kLsqB[6] = {1.0, -2.0, 0.5, 3.0, 1.2, -0.7};
// The x that minimises |Ax - b| for these six equations in three unknowns. Multiplying A and b by
// the same factor leaves it unchanged, so the tests at other scales use it too.
const double kLsqX[3] = {-0.16833518853287727, 0.6056981134263434, 0.7854682282251285};

} // namespace

TEST(LinalgInvert, DiagonalMatrix) {
    const double a[2][2] = {{2, 0}, {0, 4}};
    Matrix<double> m(a, 2, 2);
    // The inverse replaces the input in the same array, so the checks below read m itself.
    ASSERT_EQ(InvertMatrix(m.get(), 2), 1);
    EXPECT_DOUBLE_EQ(m[0][0], 0.5);
    EXPECT_DOUBLE_EQ(m[0][1], 0.0);
    EXPECT_DOUBLE_EQ(m[1][0], 0.0);
    EXPECT_DOUBLE_EQ(m[1][1], 0.25);
}

// The pivot row is divided by its pivot: 0.1 x (1 / 10) would give 0.010000000000000002.
TEST(LinalgInvert, PivotRowIsDividedByThePivot) {
    const double a[2][2] = {{10, 0.1}, {0, 1}};
    Matrix<double> m(a, 2, 2);
    ASSERT_EQ(InvertMatrix(m.get(), 2), 1);
    EXPECT_EQ(m[0][0], 0.1);
    // The exact inverse holds -(0.1 / 10) here. The comparison is exact because the other way of
    // rounding differs only in the last digits, which a tolerance would hide.
    EXPECT_EQ(m[0][1], -0.01);
    EXPECT_EQ(m[1][0], 0.0);
    EXPECT_EQ(m[1][1], 1.0);
}

TEST(LinalgInvert, AgainstNumpy) {
    struct Case {
        int n;
        // Room for the largest case; a 3 x 3 case fills the leading block, and only that block is
        // copied and compared.
        double a[4][4];
        double inverse[4][4];
    };
    const Case cases[] = {
        {3,
         {{4.0, -2.0, 1.0}, {-2.0, 4.0, -2.0}, {1.0, -2.0, 4.0}},
         {{0.3333333333333333, 0.16666666666666669, 0.0},
          {0.16666666666666666, 0.4166666666666667, 0.16666666666666666},
          {0.0, 0.16666666666666666, 0.3333333333333333}}},
        // a zero leading pivot: the full pivoting must exchange rows
        {3,
         {{0.0, 2.0, 1.0}, {1.0, 1.0, 0.0}, {3.0, 0.0, 1.0}},
         {{-0.20000000000000004, 0.4000000000000001, 0.19999999999999998},
          {0.19999999999999996, 0.6000000000000001, -0.2},
          {0.6000000000000001, -1.2000000000000002, 0.4}}},
        {4,
         {{2.0, 1.0, 0.0, 3.0}, {1.0, -1.0, 2.0, 0.5}, {0.0, 4.0, 1.0, -2.0}, {5.0, 0.0, -1.0, 1.0}},
         {{-0.05901639344262295, 0.08524590163934424, 0.0360655737704918, 0.20655737704918034},
          {0.1540983606557377, -0.11147540983606556, 0.18360655737704917, -0.03934426229508197},
          {0.02622950819672131, 0.40655737704918027, 0.09508196721311475, -0.09180327868852459},
          {0.32131147540983607, -0.019672131147540985, -0.08524590163934426, -0.12459016393442623}}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, as the inversion overwrites it while the expected inverse is
        // still read from c.
        Matrix<double> m(c.a, c.n, c.n);
        ASSERT_EQ(InvertMatrix(m.get(), c.n), 1);
        for (int r = 0; r < c.n; ++r)
            for (int k = 0; k < c.n; ++k)
                EXPECT_NEAR(m[r][k], c.inverse[r][k], 1e-14) << "n=" << c.n << " (" << r << "," << k << ")";
    }
}

TEST(LinalgInvert, SingularMatrixFails) {
    const double equalRows[3][3] = {{1, 2, 3}, {1, 2, 3}, {0, 1, 4}};
    Matrix<double> m(equalRows, 3, 3);
    // The two equal rows cancel each other during elimination, so no non-zero pivot is left for
    // the last step and the result is 0.
    EXPECT_EQ(InvertMatrix(m.get(), 3), 0);
    const double zero[2][2] = {{0, 0}, {0, 0}};
    Matrix<double> z(zero, 2, 2);
    // Here there is no pivot even for the first step.
    EXPECT_EQ(InvertMatrix(z.get(), 2), 0);
}

TEST(LinalgLeastSquares, OverdeterminedAgainstNumpy) {
    // Matrix and right-hand side are both copies of the constants, so nothing the solver does to
    // its arrays can reach another test.
    Matrix<double> a(kLsqA, 6, 3);
    std::vector<double> b(kLsqB, kLsqB + 6);
    double x[3] = {};
    // The arguments after the arrays are rows, columns and the tolerance below which a column
    // counts as zero.
    ASSERT_EQ(SolveLeastSquares(a.get(), x, b.data(), 6, 3, 1e-10), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(x[i], kLsqX[i], 1e-13);
}

// The column norm of each reflection must not depend on the scale of the data: an offset added to the
// entries before squaring swamps entries of 1e-6 and leaves a visible error even at unit scale.
TEST(LinalgLeastSquares, HouseholderStepIndependentOfDataScale) {
    // With 1e-6 the squared entries are around 1e-12, where a small constant added to them would
    // no longer be small; 1e6 covers the other end.
    for (double scale : {1e-6, 1.0, 1e6}) {
        Matrix<double> a(6, 3);
        std::vector<double> b(6);
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 3; ++c)
                a[r][c] = kLsqA[r][c] * scale;
            b[r] = kLsqB[r] * scale;
        }
        double x[3] = {};
        // The tolerance stays the same at each scale. At 1e-6 the first column still has a norm of
        // about 4.2e-6, far above it, so the system must be solved and not refused.
        ASSERT_EQ(SolveLeastSquares(a.get(), x, b.data(), 6, 3, 1e-12), 1) << "scale " << scale;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(x[i], kLsqX[i], 1e-12) << "scale " << scale;
    }
}

TEST(LinalgLeastSquares, FloatFormsAtEveryScale) {
    for (double scale : {1e-6, 1.0, 1e6}) {
        Matrix<float> a(6, 3);
        std::vector<float> b(6);
        std::vector<float> flat(18);
        std::vector<float> flatB(6);
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 3; ++c) {
                a[r][c] = static_cast<float>(kLsqA[r][c] * scale);
                // The flat form is stored column by column: row 2 of column 1 is at 1 * 6 + 2 = 8.
                // Copying the float already stored in a gives both solvers identical input.
                flat[static_cast<std::size_t>(c * 6 + r)] = a[r][c];
            }
            // Two right-hand sides, because the first solve may change the one it is given before
            // the flat form runs.
            b[r] = flatB[r] = static_cast<float>(kLsqB[r] * scale);
        }
        const float tolerance = 1e-12f;
        float x[3] = {};
        ASSERT_EQ(SolveLeastSquares(a.get(), x, b.data(), 6, 3, tolerance), 1) << "scale " << scale;
        float y[3] = {};
        // Scratch space supplied by the caller, one value for each of the six rows.
        float work[6];
        ASSERT_TRUE(SolveLeastSquaresFlat(flat.data(), y, flatB.data(), 6, 3, tolerance, work))
            << "scale " << scale;
        for (int i = 0; i < 3; ++i) {
            // The reference was computed in double, so the float result is held to 1e-5 only; the
            // two float forms are compared far more tightly with each other.
            EXPECT_NEAR(x[i], kLsqX[i], 1e-5) << "scale " << scale;
            EXPECT_FLOAT_EQ(y[i], x[i]) << "the flat form computes the same";
        }
    }
}

TEST(LinalgLeastSquares, ExactlyDeterminedSystem) {
    const double a3[3][3] = {{3, 1, -1}, {1, 4, 2}, {-2, 1, 5}};
    const double solution[3] = {1.5, -2.0, 0.25};
    Matrix<double> a(a3, 3, 3);
    double b[3];
    // The right-hand side is built from the chosen solution, so the residual is zero: the first
    // row gives 3 * 1.5 - 2 - 0.25 = 2.25.
    for (int r = 0; r < 3; ++r)
        b[r] = a3[r][0] * solution[0] + a3[r][1] * solution[1] + a3[r][2] * solution[2];
    double x[3] = {};
    ASSERT_EQ(SolveLeastSquares(a.get(), x, b, 3, 3, 1e-12), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(x[i], solution[i], 1e-14);
}

TEST(LinalgLeastSquares, ZeroColumnFails) {
    const double zeroColumn[4][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    Matrix<double> a(zeroColumn, 4, 2);
    double b[4] = {1, 2, 3, 4};
    double x[2] = {};
    // With a zero column the second unknown has no effect on the fit and no single answer exists,
    // so the solver returns 0 instead of dividing by a zero norm.
    EXPECT_EQ(SolveLeastSquares(a.get(), x, b, 4, 2, 1e-10), 0);

    Matrix<float> f(zeroColumn, 4, 2);
    float fb[4] = {1, 2, 3, 4};
    float fx[2] = {};
    EXPECT_EQ(SolveLeastSquares(f.get(), fx, fb, 4, 2, 1e-6f), 0);
}

TEST(LinalgJacobi, DiagonalMatrixNeedsNoRotation) {
    const double diag[3][3] = {{3, 0, 0}, {0, -1, 0}, {0, 0, 2}};
    Matrix<float> a(diag, 3, 3);
    Matrix<float> v(3, 3);
    float d[3];
    // The return value is the number of rotations made. Even with none, d must receive the
    // diagonal in its original order and v must be set to the identity.
    EXPECT_EQ(JacobiEigen(a.get(), 3, d, v.get()), 0);
    EXPECT_FLOAT_EQ(d[0], 3.0f);
    EXPECT_FLOAT_EQ(d[1], -1.0f);
    EXPECT_FLOAT_EQ(d[2], 2.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(v[r][c], r == c ? 1.0f : 0.0f);
}

TEST(LinalgJacobi, TwoByTwo) {
    const double m[2][2] = {{2, 1}, {1, 2}};
    Matrix<float> a(m, 2, 2);
    Matrix<float> v(2, 2);
    float d[2];
    // One rotation by 45 degrees makes this matrix diagonal, with the values 2 - 1 and 2 + 1.
    EXPECT_EQ(JacobiEigen(a.get(), 2, d, v.get()), 1);
    const float h = static_cast<float>(1.0 / std::sqrt(2.0));
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_FLOAT_EQ(d[1], 3.0f);
    EXPECT_FLOAT_EQ(v[0][0], h);
    // Column 0 is (h, -h): multiplying it by the matrix gives it back unchanged, which matches the
    // value 1. Column 1, (h, h), is tripled. The signs are pinned here, unlike in the comparisons
    // with numpy.
    EXPECT_FLOAT_EQ(v[1][0], -h);
    EXPECT_FLOAT_EQ(v[0][1], h);
    EXPECT_FLOAT_EQ(v[1][1], h);
}

namespace {
// numpy.linalg.eigh (ascending values, vectors in columns).
const double kEig4[4][4] = {
    {5.0, 2.0, 0.0, 1.0}, {2.0, 4.0, 1.0, 0.0}, {0.0, 1.0, 3.0, -1.0}, {1.0, 0.0, -1.0, 2.0}};
const double kEig4Values[4] = {1.1859600176793095, 1.8815192199632882, 4.183026351142284, 6.7494944112151165};
const double kEig4Vectors[4][4] = {
    {-0.21324850428517148, -0.501027852233507, -0.3270361864114078, -0.7723622851252507},
    {-0.018840770074176616, 0.700478503840395, 0.37398029361188395, -0.6075472253500156},
    {0.47951568885678675, -0.4818945427477339, 0.7225206213617199, -0.12572313039861738},
    {0.8510198616620825, 0.16148871977247514, -0.4807806407027285, -0.13614905055993037}};
const double kEig3[3][3] = {{4.0, 1.0, -2.0}, {1.0, 2.0, 0.5}, {-2.0, 0.5, 3.0}};
const double kEig3Values[3] = {0.6539237684613841, 2.716348465618261, 5.629727765920354};
const double kEig3Vectors[3][3] = {{-0.5323243447980562, 0.27463393193367164, -0.8007540167654305},
                                   {0.6125169868955221, 0.7778893374994162, -0.1403962940007677},
                                   {-0.5843404253513105, 0.5652118028096822, 0.5823073803970535}};

// |cosine| between column col of v and a reference column (vectors are defined up to sign).
template <class V, class R> double ColumnAlignment(const V& v, int col, const R& ref, int refCol, int n) {
    // Both columns have unit length, so the dot product is the cosine of the angle between them: 1
    // means the same axis, 0 a right angle.
    double dot = 0.0;
    for (int r = 0; r < n; ++r)
        dot += static_cast<double>(v[r][col]) * ref[r][refCol];
    return std::fabs(dot);
}
} // namespace

TEST(LinalgJacobi, FloatAgainstNumpyEigh) {
    Matrix<float> a(kEig4, 4, 4);
    Matrix<float> v(4, 4);
    float d[4];
    EXPECT_GT(JacobiEigen(a.get(), 4, d, v.get()), 0);
    // Order the pairs ascending as eigh does, via the double sort on a copy.
    Matrix<double> vd(4, 4);
    double dd[4];
    for (int i = 0; i < 4; ++i) {
        // JacobiEigen does not promise an order, and the sort takes doubles, so values and columns
        // are widened into a second pair of arrays.
        dd[i] = d[i];
        for (int r = 0; r < 4; ++r)
            vd[r][i] = v[r][i];
    }
    SortEigenDescending(dd, vd.get(), 4);
    for (int i = 0; i < 4; ++i) {
        // The sort gives the largest value first while the table starts with the smallest, so
        // place 0 is compared with entry 3, the 6.749 one.
        const int ref = 3 - i;
        EXPECT_NEAR(dd[i], kEig4Values[ref], 5e-6);
        EXPECT_NEAR(ColumnAlignment(vd, i, kEig4Vectors, ref, 4), 1.0, 1e-6) << "vector " << i;
    }
}

// The eigenvectors are the columns of v: ordering the values must move columns (moving rows scrambles
// every vector).
TEST(LinalgJacobi, ThreeByThreeSortKeepsEachVectorWithItsValue) {
    // A working copy; kEig3 itself is needed intact for the product further down.
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = kEig3[r][c];
    double d[3];
    double v[3][3];
    // The pairs come back already sorted, largest first, so no separate sort is called before
    // comparing.
    EXPECT_GT(JacobiEigen3(a, d, v), 0);
    for (int i = 0; i < 3; ++i) {
        const int ref = 2 - i;
        EXPECT_NEAR(d[i], kEig3Values[ref], 1e-14);
        EXPECT_NEAR(ColumnAlignment(v, i, kEig3Vectors, ref, 3), 1.0, 1e-14) << "vector " << i;
        // M v = d v for the column that now holds value i
        for (int r = 0; r < 3; ++r) {
            // One component of the matrix times column i. Unlike the alignment check this needs no
            // reference vector and holds for either sign, and a vector paired with the wrong value
            // fails it.
            const double mv = kEig3[r][0] * v[0][i] + kEig3[r][1] * v[1][i] + kEig3[r][2] * v[2][i];
            EXPECT_NEAR(mv, d[i] * v[r][i], 1e-13);
        }
    }
}

TEST(LinalgSortEigen, DescendingWithColumns) {
    double d[3] = {1.0, 3.0, 2.0};
    Matrix<double> v(3, 3);
    // Each cell holds its row in the tens and its first column in the units, so its origin can be
    // read off after the sort.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            v[r][c] = 10 * r + c;
    SortEigenDescending(d, v.get(), 3);
    EXPECT_EQ(d[0], 3.0);
    EXPECT_EQ(d[1], 2.0);
    EXPECT_EQ(d[2], 1.0);
    for (int r = 0; r < 3; ++r) {
        // The values 1, 3, 2 are reordered to 3, 2, 1, so the old columns 1, 2, 0 must follow,
        // each with its rows in place.
        EXPECT_EQ(v[r][0], 10 * r + 1);
        EXPECT_EQ(v[r][1], 10 * r + 2);
        EXPECT_EQ(v[r][2], 10 * r + 0);
    }
    double e[3] = {1.0, 3.0, 2.0};
    double w[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            w[r][c] = 10 * r + c;
    // The form for fixed 3-wide arrays must move the columns exactly as the row pointer form did,
    // hence the comparison with v.
    SortEigenDescending3(e, w, 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(w[r][0], v[r][0]);
        EXPECT_EQ(w[r][1], v[r][1]);
        EXPECT_EQ(w[r][2], v[r][2]);
    }
}

TEST(LinalgTensor, PrincipalValues) {
    struct Case {
        double tensor[6];
        double expected[3];
    };
    // The order is the three diagonal terms, then the shears 12, 13 and 23; the last case is kEig3
    // written this way and has the same eigenvalues. In the second case the two zero principal
    // values come back as 0.0001.
    const Case cases[] = {
        {{3, 1, 2, 0, 0, 0}, {3, 2, 1}},
        {{1, 0, 0, 0, 0, 0}, {1, 0.0001, 0.0001}},
        {{4.0, 2.0, 3.0, 1.0, -2.0, 0.5}, {5.629727765920354, 2.716348465618261, 0.6539237684613841}},
    };
    for (const Case& c : cases) {
        // The routine writes the principal values over the first three entries, so it works on a
        // copy and the case keeps the original shears for comparison.
        double t[6];
        for (int i = 0; i < 6; ++i)
            t[i] = c.tensor[i];
        SymmetricTensorEigenvalues(t);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(t[i], c.expected[i], 1e-13);
        for (int i = 3; i < 6; ++i)
            EXPECT_EQ(t[i], c.tensor[i]) << "the shear values stay";
    }
}

TEST(LinalgParabola, ThroughThreePoints) {
    ParabolaFit fit;
    // The points lie on y = x * x. The argument before fit scales the width: 0.5 for this curve,
    // times 3.
    ASSERT_EQ(FitParabola3(0, 0, 1, 1, 2, 4, 3.0, fit), 1);
    EXPECT_NEAR(fit.a, 1.0, 1e-15);
    EXPECT_NEAR(fit.b, 0.0, 1e-15);
    EXPECT_NEAR(fit.c, 0.0, 1e-15);
    EXPECT_NEAR(fit.vertex, 0.0, 1e-15);
    EXPECT_NEAR(fit.width, 0.5 * 3.0, 1e-15);

    ASSERT_EQ(FitParabola3(-1, 5, 2, 2, 3, 9, 1.0, fit), 1); // y = 2 x^2 - 3 x + 0
    EXPECT_NEAR(fit.a, 2.0, 1e-14);
    EXPECT_NEAR(fit.b, -3.0, 1e-14);
    EXPECT_NEAR(fit.c, 0.0, 1e-14);
    // The vertex is at -b / (2a) = 3 / 4.
    EXPECT_NEAR(fit.vertex, 0.75, 1e-14);
}

TEST(LinalgParabola, CoincidentAbscissasFail) {
    ParabolaFit fit;
    // A marker: a refused fit must leave the caller's record as it was.
    fit.a = 7.0;
    // Two points share x = 1 but differ in y, so no parabola passes through them and the
    // differences between the abscissas include a zero.
    EXPECT_EQ(FitParabola3(1, 0, 1, 1, 2, 4, 1.0, fit), 0);
    EXPECT_EQ(fit.a, 7.0);
}
