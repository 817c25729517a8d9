/*
 * Supplies real and complex array allocation, tolerant comparisons, and complex elementary and
 * special functions, ending with a polynomial root finder. LogGamma and ReciprocalGamma evaluate a
 * Lanczos approximation where the real part is at least 0.5 and reach the rest of the plane by
 * reflection through 1 - z. Poles come back as values, not errors: complex infinity from PiOverSin
 * and LogGamma, 1e300 from Digamma. PolyRoots calls Laguerre for one root at a time and divides
 * each out before seeking the next. The methods keep no state between calls.
 */
#include "core/cmath.h"

#include "core/array_alloc.h"
#include "core/math_constants.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kLogSqrtTwoPi = 0.9189385332046728;
constexpr double kLogPi = 1.1447298858494002;

// Lanczos sum A(z) with g = 607/128.
Complex LanczosSum(const Complex& z) {
    static const double c[15] = {0.9999999999999971,      57.15623566586292,        -59.59796035547549,
                                 14.136097974741746,      -0.4919138160976202,      0.00003399464998481189,
                                 0.00004652362892704858,  -0.00009837447530487956,  0.0001580887032249125,
                                 -0.00021026444172410488, 0.00021743961811521265,   -0.0001643181065367639,
                                 0.00008441822398385275,  -0.000026190838401581408, 0.0000036899182659531625};
    Complex sum(c[0], 0.0);
    // The term for k divides by z - 1 + k, which is zero at z = 0, -1 and so on; callers pass only
    // real parts of at least 0.5.
    for (int k = 1; k < 15; ++k)
        sum += c[k] / (z - 1.0 + static_cast<double>(k));
    return sum;
}

constexpr double kLanczosG = 4.7421875;

bool IsNonPositiveInteger(const Complex& z) {
    return z.imag() == 0.0 && z.real() <= 0.0 && z.real() == std::floor(z.real());
}

const Complex kComplexInfinity(std::numeric_limits<double>::infinity(), 0.0);

} // namespace

double** AllocReal2D(int rows, int cols) {
    return AllocDouble2D(rows, cols);
}
Complex** AllocComplex2D(int rows, int cols) {
    return kelmu_alloc::Alloc2D<Complex>(rows, cols);
}
double*** AllocReal3D(int nx, int ny, int nz) {
    return AllocDouble3D(nx, ny, nz);
}
// The first dimension is the plane count, so the array is released with FreeArray3D(table, nx).
Complex*** AllocComplex3D(int nx, int ny, int nz) {
    return kelmu_alloc::Alloc3D<Complex>(nx, ny, nz);
}

// Scales the tolerance by the power of two just above the larger magnitude. For a = 6 the exponent
// is 3, so a tolerance of 0.001 allows a difference of 0.008. A NaN operand yields 0.
int NearlyEqual(double a, double b, double tolerance) {
    int exponent = 0;
    std::frexp(std::fabs(a) > std::fabs(b) ? a : b, &exponent);
    const double delta = std::ldexp(tolerance, exponent);
    const double difference = a - b;
    return (difference >= -delta && difference <= delta) ? 1 : 0;
}

int ComplexNearlyEqual(const Complex& z1, const Complex& z2) {
    // Equal infinities need this exact test, because their difference in NearlyEqual is NaN and
    // would compare as unequal.
    if (z1.real() == z2.real() && z1.imag() == z2.imag())
        return 1;
    return (NearlyEqual(z1.real(), z2.real(), kCmathEps) && NearlyEqual(z1.imag(), z2.imag(), kCmathEps)) ? 1
                                                                                                          : 0;
}

int ComplexIsRealInteger(const Complex& z) {
    const double a = std::fabs(z.real());
    return (std::fabs(z.imag()) <= kCmathEps && std::fabs(a - std::trunc(a)) <= kCmathEps) ? 1 : 0;
}

int ComplexIsZero(const Complex& z) {
    return (std::fabs(z.real()) <= kCmathEps && ComplexIsRealInteger(z)) ? 1 : 0;
}

int ComplexIsFinite(const Complex& z) {
    return (std::isfinite(z.real()) && std::isfinite(z.imag())) ? 1 : 0;
}

// std::fmax ignores a single NaN, so the result is NaN only when both parts are.
double ComplexMaxAbsPart(const Complex& z) {
    return std::fmax(std::fabs(z.real()), std::fabs(z.imag()));
}

QZ_Cmath::~QZ_Cmath() = default;

Complex QZ_Cmath::PiOverSin(const Complex& z) {
    const double x = z.real();
    const double y = z.imag();
    if (y == 0.0 && x == std::floor(x))
        return kComplexInfinity;
    // On the imaginary axis sin(i pi y) is i sinh(pi y), so the quotient is purely imaginary.
    if (x == 0.0)
        return Complex(0.0, -kPi / std::sinh(kPi * y));
    // Subtracting the nearest integer keeps the sine argument small and accurate near the poles;
    // an odd n flips the sign. For z = 1.25, n is 1, the sine is taken of pi / 4 and q is negated.
    const double n = std::floor(x + 0.5);
    Complex q = kPi / std::sin(kPi * (z - n));
    if (std::fmod(n, 2.0) != 0.0)
        q = -q;
    if (y == 0.0)
        return Complex(q.real(), 0.0);
    return q;
}

Complex QZ_Cmath::Expm1(const Complex& z) {
    const double x = z.real();
    const double y = z.imag();
    if (std::fabs(x) >= 1.0 || std::fabs(y) >= 1.0)
        return std::exp(z) - 1.0;
    // Near zero exp(z) - 1 would cancel. The real part exp(x) cos y - 1 is rewritten as expm1(x) -
    // 2 exp(x) sin^2(y / 2), which keeps the small digits.
    const double u = std::expm1(x);
    const double w = u + 1.0;
    const double s = std::sin(0.5 * y);
    return Complex(u - 2.0 * w * s * s, w * std::sin(y));
}

Complex QZ_Cmath::Log1p(const Complex& z) {
    const double x = z.real();
    const double y = z.imag();
    if (std::fabs(x) >= 1.0 || std::fabs(y) >= 1.0)
        return std::log(1.0 + z);
    // |x| < 1 here, so a is positive and the division is defined. Factoring a out of the modulus
    // leaves two log1p terms, which stay accurate for small z.
    const double a = 1.0 + x;
    const double r = y / a;
    return Complex(std::log1p(x) + 0.5 * std::log1p(r * r), std::atan2(y, a));
}

Complex QZ_Cmath::LogGamma(const Complex& z) {
    if (IsNonPositiveInteger(z))
        return kComplexInfinity;
    if (z.real() >= 0.5) {
        const Complex t = z - 0.5 + kLanczosG;
        return kLogSqrtTwoPi + (z - 0.5) * std::log(t) - t + std::log(LanczosSum(z));
    }
    if (z.imag() >= 0.0) {
        // Reflection: log gamma(z) = log pi - log sin(pi z) - log gamma(1 - z). Removing n from
        // the sine argument and adding -i pi n back keeps the logarithm on a continuous branch: z
        // = -1.5 has n = -2 and gets an imaginary part of -2 pi.
        const double n = std::floor(z.real());
        Complex l;
        // High above the real axis one exponential dominates the sine, so its logarithm is written
        // out directly and the sine, which grows like exp(pi y), is never formed.
        if (z.imag() > 110.0)
            l = Complex(0.0, -kPi) * z + Complex(-0.6931471805599453, kPi / 2.0);
        else
            l = std::log(std::sin(kPi * (z - n))) - Complex(0.0, kPi * n);
        return kLogPi - l - LogGamma(1.0 - z);
    }
    // The branch above holds for the upper half-plane; the lower half follows by conjugate
    // symmetry.
    return std::conj(LogGamma(std::conj(z)));
}

Complex QZ_Cmath::ReciprocalGamma(const Complex& z) {
    if (z.real() >= 0.5) {
        const Complex t = z - 0.5 + kLanczosG;
        return std::exp(t - (z - 0.5) * std::log(t) - kLogSqrtTwoPi) / LanczosSum(z);
    }
    // At zero and the negative integers p is 0, so the sine and the result are 0 without a special
    // case. The argument 1 - z has a real part above 0.5, so the recursion goes one level deep.
    const double n = std::floor(z.real() + 0.5);
    const Complex p = z - n;
    Complex s = std::sin(kPi * p) * 0.3183098861837907;
    if (std::fmod(n, 2.0) != 0.0)
        s = -s;
    return s / ReciprocalGamma(1.0 - z);
}

double QZ_Cmath::Digamma(double x) {
    double reflection = 0.0;
    bool reflected = false;
    if (x <= 0.0) {
        if (x == std::floor(x))
            return 1e300;
        // Reflection subtracts pi cot(pi x). The fraction is brought into (-0.5, 0.5], which the
        // cotangent's period of 1 allows; at exactly 0.5 the cotangent is 0 and the term is left
        // out.
        double p = x - std::floor(x);
        if (p > 0.5)
            p -= 1.0;
        if (p != 0.5)
            reflection = kPi / std::tan(kPi * p);
        reflected = true;
        x = 1.0 - x;
    }
    double psi;
    if (x <= 10.0 && x == std::floor(x)) {
        // Small integers use the harmonic sum less Euler's constant: x = 3 gives 1 + 1/2 - 0.5772
        // = 0.9228.
        psi = 0.0;
        const int n = static_cast<int>(x);
        for (int i = 1; i < n; ++i)
            psi += 1.0 / i;
        psi -= 0.5772156649015329;
    } else {
        // The asymptotic series needs a large argument, so x is raised to at least 10 and each
        // step's 1 / x is collected in w for subtraction. 2.5 takes eight steps to 10.5.
        double w = 0.0;
        while (x < 10.0) {
            w += 1.0 / x;
            x += 1.0;
        }
        double poly = 0.0;
        if (x < 1e17) {
            const double s = 1.0 / (x * x);
            poly = s * (0.08333333333333333 -
                        s * (0.008333333333333333 -
                             s * (0.003968253968253968 -
                                  s * (0.004166666666666667 -
                                       s * (0.007575757575757576 - s * (0.021092796092796094 - s / 12.0))))));
        }
        psi = std::log(x) - 0.5 / x - poly - w;
    }
    return reflected ? psi - reflection : psi;
}

Complex QZ_Cmath::Erf(const Complex& z) {
    if (ComplexNearlyEqual(z, Complex(0.0, 0.0)))
        return Complex(0.0, 0.0);
    const double x = z.real();
    const double y = z.imag();
    // Moderate arguments use erf of the real part plus a correction series; its factor exp(-n^2 /
    // 4) makes 32 terms enough. Larger ones use the asymptotic expansion below.
    if (std::abs(z) <= 8.0) {
        const double e = 2.0 * std::exp(-x * x) / kPi;
        Complex result(std::erf(x), 0.0);
        // The general term divides by x; y / pi is its limit as x goes to 0.
        if (x == 0.0)
            result += Complex(0.0, y / kPi);
        else
        {
            // 1 - exp(-2ixy) with its real part as 2 sin^2(xy): 1 - cos cancels next to the imaginary axis.
            const double s = std::sin(x * y);
            result += e * Complex(2.0 * s * s, std::sin(2.0 * x * y)) / (4.0 * x);
        }
        const double c2 = std::cos(2.0 * x * y);
        const double s2 = std::sin(2.0 * x * y);
        Complex sum(0.0, 0.0);
        for (int n = 1; n <= 32; ++n) {
            const double nn = static_cast<double>(n);
            const double ch = std::cosh(nn * y);
            const double sh = std::sinh(nn * y);
            const double f = 2.0 * x - 2.0 * x * ch * c2 + nn * sh * s2;
            const double g = 2.0 * x * ch * s2 + nn * sh * c2;
            sum += std::exp(-nn * nn / 4.0) / (nn * nn + 4.0 * x * x) * Complex(f, g);
        }
        return result + e * sum;
    }
    const bool negative = x < 0.0;
    // The expansion is used in the right half-plane; erf is odd, so the sign is restored
    // afterwards.
    const Complex w = negative ? -z : z;
    const Complex twoW2 = 2.0 * w * w;
    Complex c(1.0, 0.0);
    // Evaluates the nested series 1 - (1 / 2w^2)(1 - (3 / 2w^2)(...)) from the innermost factor
    // outwards.
    for (int k = 193; k >= 1; k -= 2)
        c = 1.0 - static_cast<double>(k) * c / twoW2;
    Complex result = 1.0 - c * std::exp(-w * w) / (1.772453850905516 * w);
    if (negative)
        result = -result;
    // On the imaginary axis erf is purely imaginary, so the leading 1 has to go.
    if (x == 0.0)
        result -= 1.0;
    return result;
}

// Improves x in place towards a root of the polynomial with a[j] as the coefficient of x^j.
// Returns 0 on convergence, 1 on bad arguments or after 100 steps. A nonzero refine skips the
// tolerance test and iterates until rounding stops progress.
int QZ_Cmath::Laguerre(const Complex* a, int m, Complex& x, double tolerance, int refine) {
    constexpr double kRoundoff = 6e-8;
    if (!a || m < 1)
        return 1;
    for (int iteration = 1; iteration <= 100; ++iteration) {
        Complex b = a[m];
        double err = std::abs(b);
        Complex d(0.0, 0.0);
        Complex f(0.0, 0.0);
        const double ax = std::abs(x);
        // One Horner pass yields the value in b, the first derivative in d and half the second in
        // f, hence the factor 2 in h. The order matters: each line uses the previous step's value
        // of the next. err accumulates a bound on the rounding error.
        for (int j = m - 1; j >= 0; --j) {
            f = x * f + d;
            d = x * d + b;
            b = x * b + a[j];
            err = std::abs(b) + ax * err;
        }
        err *= kRoundoff;
        // Stops once the value is lost in rounding noise. This also catches b = 0 before the
        // divisions by b.
        if (std::abs(b) <= err)
            return 0;
        const Complex g = d / b;
        const Complex g2 = g * g;
        const Complex h = g2 - 2.0 * f / b;
        const Complex sq = std::sqrt(static_cast<double>(m - 1) * (static_cast<double>(m) * h - g2));
        Complex gp = g + sq;
        const Complex gm = g - sq;
        // The larger denominator avoids cancellation and gives the shorter step. For x^2 - 3x + 2
        // from x = 0 the candidates are -1 and -2; taking -2 gives dx = -1 and lands on the root
        // 1.
        if (std::abs(gp) < std::abs(gm))
            gp = gm;
        // A vanishing denominator (a saddle of |p|) would give no step: move off it by a turn of radius 1 +
        // |x|.
        const Complex dx = std::abs(gp) > 0.0 ? static_cast<double>(m) / gp
                                              : std::polar(1.0 + ax, static_cast<double>(iteration));
        const Complex x1 = x - dx;
        if (x1.real() == x.real() && x1.imag() == x.imag())
            return 0;
        x = x1;
        if (!refine && std::abs(dx) <= tolerance * std::abs(x))
            return 0;
    }
    return 1;
}

// Takes m + 1 coefficients, lowest power first, for degrees 1 to 9. On a failed search it returns
// 1 with the roots found so far already stored from the end of the array.
int QZ_Cmath::PolyRoots(const Complex* a, int m, Complex* roots, int refine, int sort) {
    constexpr int kMaxDegree = 9;
    if (!a || !roots || m < 1 || m > kMaxDegree)
        return 1;
    Complex work[kMaxDegree + 1];
    for (int j = 0; j <= m; ++j)
        work[j] = a[j];
    for (int j = m; j >= 1; --j) {
        Complex x(0.0, 0.0);
        if (Laguerre(work, j, x, 2e-6, 0) != 0)
            return 1;
        // An imaginary part this small beside the real one is treated as rounding and dropped, so
        // it does not spread into the deflated coefficients.
        if (std::fabs(x.imag()) <= 4e-6 * std::fabs(x.real()))
            x = Complex(x.real(), 0.0);
        roots[j - 1] = x;
        // Synthetic division by the root just found, lowering the degree by one. Dividing x^2 - 3x
        // + 2 by x - 1 leaves work[1] = 1 and work[0] = -2, which is x - 2.
        Complex b = work[j];
        for (int jj = j - 1; jj >= 0; --jj) {
            const Complex c = work[jj];
            work[jj] = b;
            b = x * b + c;
        }
    }
    // Polishing runs on the original coefficients, because the deflated ones carry the error of
    // every earlier root.
    if (refine)
        for (int j = 0; j < m; ++j)
            Laguerre(a, m, roots[j], 2e-6, 1);
    if (sort) {
        // Insertion sort by ascending real part; roots with equal real parts keep their order.
        for (int j = 1; j < m; ++j) {
            const Complex x = roots[j];
            int i = j - 1;
            while (i >= 0 && roots[i].real() > x.real()) {
                roots[i + 1] = roots[i];
                --i;
            }
            roots[i + 1] = x;
        }
    }
    return 0;
}
