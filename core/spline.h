#pragma once
// Nice axis bounds, a power-of-two test, tridiagonal and cyclic tridiagonal systems, cubic splines in one
// and two dimensions and the enlargement of a grid by spline interpolation.

// End derivatives above this mean a natural end (second derivative zero); pass 1e30 for one.
constexpr double kNaturalSplineEnd = 9.9e29;

// The smallest (NiceCeil) or largest (NiceFloor) k x 10^floor(log10 |x|), k = 1 .. 10, not below (not above)
// x; the result equals the literal "ke<exponent>". |x| <= 1e-25 gives 0; a negative x is mirrored.
double NiceCeil(double x);
float NiceCeil(float x);
double NiceFloor(double x);
float NiceFloor(float x);

// 1 when exactly one of the 32 bits is set, else 0.
int IsPowerOfTwo(int value);

// Solves a[j] u[j - 1] + b[j] u[j] + c[j] u[j + 1] = r[j], j = 0 .. n - 1 (a[0], c[n - 1] not used).
// 1 on success; 0 when a pivot is exactly 0 (nothing written when b[0] is 0), n < 1 or no work memory.
int SolveTridiagonal(const double* a, const double* b, const double* c, const double* r, double* u, int n);
// The cyclic system: equation 0 also has a[0] x[n - 1], equation n - 1 also c[n - 1] x[0].
// 1 on success; 0 (x untouched) when a plain solve meets a zero pivot, the correction is singular,
// n < 1 or no work memory.
int SolveCyclicTridiagonal(const double* a, const double* b, const double* c, const double* r, double* x,
                           int n);
// matrix row-major {m00, m01, m10, m11}. 0 when the determinant is exactly 0 (solution untouched), else 1.
int Solve2x2(const double* matrix, const double* right, double* solution);

// Second derivatives y2[0 .. n - 1] of the cubic spline through (x, y), x strictly increasing;
// yp1, ypn the end derivatives (above kNaturalSplineEnd: natural end).
void SplineSecondDerivs(const double* x, const double* y, int n, double yp1, double ypn, double* y2);
void SplineSecondDerivs(const float* x, const float* y, int n, float yp1, float ypn, float* y2);
// The spline's value at t into *out; outside the table the first or last cubic is extrapolated.
void SplineValue(const double* x, const double* y, const double* y2, int n, double t, double* out);
void SplineValue(const float* x, const float* y, const float* y2, int n, float t, float* out);

// ya[0 .. m - 1][0 .. n - 1] over rows x1 and columns x2: y2 (same shape) receives the natural second
// derivatives of every row along x2. x1 is not read.
void PrepareSpline2D(const double* x1, const double* x2, const double* const* ya, int m, int n, double** y2);
void PrepareSpline2D(const float* x1, const float* x2, const float* const* ya, int m, int n, float** y2);
// The two-dimensional spline's value at (t1, t2) into *out (untouched when no work memory).
// The double form evaluates its rows in parallel.
void EvalSpline2D(const double* x1, const double* x2, const double* const* ya, const double* const* y2, int m,
                  int n, double t1, double t2, double* out);
void EvalSpline2D(const float* x1, const float* x2, const float* const* ya, const float* const* y2, int m,
                  int n, float t1, float t2, float* out);

// A new (rows x factor) x (cols x factor) array (AllocFloat2D; release with FreeArray2D) interpolating the
// grid by a natural two-dimensional spline; null when factor < 2, the grid is empty or memory runs out.
float** UpsampleGridSpline(const float* const* grid, int rows, int cols, int factor);
