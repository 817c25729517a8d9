#pragma once
// Dense linear algebra on small matrices: row-pointer arrays (core/array_alloc.h) or fixed 3 x 3 arrays.
// Results follow the library's rule: 1 (or true) on success, 0 (or false) on failure.

// Inverts the n x n matrix m[row][column] in place by Gauss-Jordan elimination with full pivoting.
// Returns 1, or 0 when the matrix is singular (a column chosen twice or a zero pivot); after a failure
// the matrix holds a partly eliminated state.
int InvertMatrix(double** m, int n);

// Least-squares solution x (C values) of the overdetermined system A x = b (R rows, C columns, R >= C)
// by Householder reflections. A and b are destroyed. Returns 1, or 0 when a column norm, a reflection
// weight or a pivot falls below the (absolute) tolerance; x may then be partly written.
int SolveLeastSquares(double** a, double* x, double* b, int rows, int cols, double tolerance);
int SolveLeastSquares(float** a, float* x, float* b, int rows, int cols, float tolerance);
// The same on a flat column-major matrix (column c at a[c * rows .. c * rows + rows - 1]) with a
// caller-supplied work vector of rows floats.
bool SolveLeastSquaresFlat(float* a, float* x, float* b, int rows, int cols, float tolerance, float* work);

// Eigenvalues d (n) and eigenvectors (the columns of v, n x n) of the symmetric n x n matrix a by cyclic
// Jacobi rotations in single precision; the upper triangle of a is destroyed. Returns the number of
// rotations made (also when 50 sweeps did not converge).
int JacobiEigen(float** a, int n, float* d, float** v);
// The same in double precision for a 3 x 3 matrix (destroyed above the diagonal). The eigenvectors are the
// columns of v; d is in descending order with the columns of v kept beside their values.
int JacobiEigen3(double a[3][3], double d[3], double v[3][3]);

// Orders d descending and exchanges the columns of v (n x n rows) alongside.
void SortEigenDescending(double* d, double** v, int n);
// The same for count values (at most 3) and a matrix of count rows with 3 columns.
void SortEigenDescending3(double* d, double v[][3], int count);

// tensor = (xx, yy, zz, xy, xz, yz): the first three values become the principal values in descending
// order, the second and third raised to at least 0.0001 x the first; the last three stay.
void SymmetricTensorEigenvalues(double tensor[6]);

// y = a x^2 + b x + c through three points; vertex = -b / (2a);
// width = level x sqrt(b^2 / (4 a^4) + 1 / (4 a^2)).
struct ParabolaFit {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double vertex = 0.0;
    double width = 0.0;
};
// Returns 1, or 0 when the abscissas are (nearly) not distinct; the result is then untouched.
int FitParabola3(double x1, double y1, double x2, double y2, double x3, double y3, double level,
                 ParabolaFit& result);
