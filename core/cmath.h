#pragma once
// Special functions of a complex argument, the real digamma function, polynomial roots by Laguerre's
// method, comparison predicates for complex values and allocators of real and complex arrays.

#include <complex>

using Complex = std::complex<double>;

// Machine epsilon of the predicates, 2^-52.
inline constexpr double kCmathEps = 2.220446049250313e-16;

// Real and complex arrays: a table of row pointers over one zero-filled block (row i at block + i x cols),
// released with FreeArray2D; three-dimensional ones a table of nx tables of ny row pointers over one block
// of nx x ny x nz elements, released with FreeArray3D(table, nx) (core/array_alloc.h). Null on failure.
double** AllocReal2D(int rows, int cols);
Complex** AllocComplex2D(int rows, int cols);
double*** AllocReal3D(int nx, int ny, int nz);
Complex*** AllocComplex3D(int nx, int ny, int nz);

// 1 when a and b differ by at most tolerance x 2^e, e the binary exponent of the larger of the two.
int NearlyEqual(double a, double b, double tolerance);
// 1 when both parts are equal, or nearly equal with tolerance 2^-52.
int ComplexNearlyEqual(const Complex& z1, const Complex& z2);
int ComplexIsRealInteger(const Complex& z);
int ComplexIsZero(const Complex& z);
int ComplexIsFinite(const Complex& z);
double ComplexMaxAbsPart(const Complex& z);

// Complex with int: the standard type mixes only with its own value type.
inline Complex operator+(const Complex& z, int n) {
    return Complex(z.real() + n, z.imag());
}
inline Complex operator-(const Complex& z, int n) {
    return Complex(z.real() - n, z.imag());
}
inline Complex operator*(const Complex& z, int n) {
    return Complex(z.real() * n, z.imag() * n);
}
inline bool operator==(const Complex& z, int n) {
    return z.real() == n && z.imag() == 0.0;
}

class QZ_Cmath {
public:
    virtual ~QZ_Cmath();

    // pi / sin(pi z); at the real integers (the poles) (+inf, 0).
    static Complex PiOverSin(const Complex& z);
    // exp(z) - 1 and log(1 + z), accurate near 0.
    static Complex Expm1(const Complex& z);
    static Complex Log1p(const Complex& z);
    // log Gamma(z), continuous in the upper and lower half planes; at the poles (0, -1, -2 ...) (+inf, 0).
    static Complex LogGamma(const Complex& z);
    // 1 / Gamma(z); 0 at the poles of Gamma.
    static Complex ReciprocalGamma(const Complex& z);
    // psi(x); 1e300 at 0 and the negative integers.
    static double Digamma(double x);
    static Complex Erf(const Complex& z);

    // Refines the root estimate x of the polynomial a[0] + a[1] z + ... + a[m] z^m. Without refinement
    // it stops once the step is below tolerance x |x|; with it, when the step changes x no more.
    // Returns 0 when converged, 1 after 100 iterations.
    static int Laguerre(const Complex* a, int m, Complex& x, double tolerance, int refine);
    // The m roots (1 <= m <= 9) of a[0] + ... + a[m] z^m into roots[0 .. m-1]; nearly real roots are made
    // real; refine polishes them on the full polynomial, sort orders them by real part. Returns 0, or 1
    // when Laguerre fails or m is out of range.
    static int PolyRoots(const Complex* a, int m, Complex* roots, int refine, int sort);
};
