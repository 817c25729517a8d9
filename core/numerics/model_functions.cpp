/*
 * Evaluates closed-form laws for probability, seismicity, pore-pressure diffusion, gas density,
 * entropy, well response and source spectra. The record functions mostly unpack array slots by
 * position and pass the values to a shared helper, so a slot order is part of each law's contract:
 * WellTide serves the amplitude and phase pair, KelvinWell four of the well responses,
 * SourceSpectrum the three spectra. Injection laws with a stop time are differences of one base
 * law at two elapsed times. AtShiftedTime does this by writing slot 0 of the caller's record for a
 * moment, so such a record must be writable and not in use by another thread.
 */
#include "core/numerics/model_functions.h"

#include "core/math_constants.h"
#include "core/numerics/stat_functions.h"

#include "core/gsl_quiet.h"
#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>
#include <gsl/gsl_sf_gamma.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr double kE = 2.718281828459045;
constexpr double kRadToDeg = 57.29577951308232;
// Stands for a result that could not be computed; it carries through the later arithmetic to the
// caller.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Integer parameters are stored as doubles and truncated toward zero.
int SlotInt(double v) {
    // The negated test also catches NaN, and the bound lies below INT_MAX, so the cast is always
    // defined. Rejected values become 0, while -2.7 becomes -2.
    if (!(std::fabs(v) < 2.0e9))
        return 0;
    return static_cast<int>(v);
}

// Needs lambda > 0. lgamma(k + 1) is ln k!, so k = 0 leaves just -lambda.
double PoissonLogPmf(int k, double lambda) {
    return k * std::log(lambda) - lambda - std::lgamma(k + 1.0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Counts and densities

// In logarithms: lambda^k and k! overflow long before the probability is small.
double PoissonProbability(int k, double lambda) {
    if (k < 0)
        return std::pow(lambda, k) * std::pow(kE, -lambda);
    // The logarithmic form would compute 0 * log(0), which is NaN, for k = 0; all the mass sits at
    // k = 0 here.
    if (lambda == 0.0)
        return k == 0 ? 1.0 : 0.0;
    // A negative lambda has no real logarithm, so the power is formed directly and its sign
    // alternates with k.
    if (lambda < 0.0) {
        double v = std::pow(lambda, k) * std::pow(kE, -lambda);
        return v / std::exp(std::lgamma(k + 1.0));
    }
    return std::exp(PoissonLogPmf(k, lambda));
}

// The third argument is the variance, not the standard deviation: at x = mean with variance 1 the
// result is 1 / sqrt(2 pi), about 0.399.
double NormalDensity(double x, double mean, double variance) {
    const double d = x - mean;
    return std::pow(kE, -d * d * 0.5 / variance) / std::sqrt(2.0 * kPi * variance);
}

// In logarithms: C(n, k) overflows for n near 1030 and p^k underflows much earlier.
double BinomialProbability(int k, int n, double p) {
    // Past this test 0 <= k <= n, so every lgamma argument below is at least 1.
    if (k < 0 || k > n)
        return 0.0;
    // Logarithm of the binomial coefficient. For n = 4, k = 2 it is ln(24 / (2 * 2)) = ln 6, and p
    // = 0.5 then gives 6 * 0.0625 = 0.375. log1p(-p) keeps the digits of a small p that 1 - p
    // would round away.
    const double lnC = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
    if (p > 0.0 && p < 1.0)
        return std::exp(lnC + k * std::log(p) + (n - k) * std::log1p(-p));
    // p of 0 or 1: a vanishing power must not meet an overflowing coefficient (0 x inf).
    const double power = std::pow(p, k) * std::pow(1.0 - p, n - k);
    // With p = 0 and k = 0 both powers are 1, as pow(0, 0) is 1, and the result is 1; any larger k
    // makes the power 0.
    return power == 0.0 ? 0.0 : std::exp(lnC) * power;
}

double WeibullDensity(double x, double scale, double shape) {
    // At x = 0 itself the formula decides: infinite for shape < 1, 1 / scale for shape 1, and 0
    // above.
    if (x < 0.0)
        return 0.0;
    const double u = x / scale;
    return (shape / scale) * std::pow(u, shape - 1.0) * std::exp(-std::pow(u, shape));
}

int PoissonCountForProbability(double p, double theta) {
    // Written as negations so that NaN in either argument also returns 0.
    if (!(theta > 0.0) || !(p > 0.0) || std::isinf(theta))
        return 0;
    // Adds up the distribution term by term from k = 0. For theta = 1 and p = 0.5 the sum starts
    // at 0.368, the term for k = 1 raises it to 0.736, and 1 is returned.
    int k = 0;
    double cdf = std::exp(-theta);
    while (cdf < p && k < INT_MAX) {
        // The term for k + 1 is computed before k moves, so a break leaves k at the last count
        // accepted. Zero terms below the mean must not end the loop: for a large theta exp(-theta)
        // and the first terms underflow although the bulk is still ahead.
        const double pmf = std::exp(PoissonLogPmf(k + 1, theta));
        // Past the mean a vanishing term means the distribution function has stopped growing.
        if (pmf == 0.0 && k > theta)
            break;
        ++k;
        cdf += pmf;
    }
    return k;
}

// ---------------------------------------------------------------------------------------------
// Laws of one scalar

double ReciprocalSelfPower(double q) {
    return std::pow(1.0 / q, 1.0 / q);
}
double RatioReciprocalPower(double q) {
    return std::pow((q + 1.0) / q, 1.0 / q);
}
// The q-th power mean of a variable spread uniformly in ln x over 1 to 2, as the integral of
// x^(q-1) / ln 2 is (2^q - 1) / (q ln 2). q = 1 gives 1 / ln 2, about 1.443; q = 0 gives 0 / 0.
double LogUniformPowerMean(double q) {
    return std::pow((std::pow(2.0, q) - 1.0) / (q * std::log(2.0)), 1.0 / q);
}

double LogUniformPowerMeanScaled(double q) {
    return LogUniformPowerMean(q) * std::exp(std::log(2.0) / (std::pow(2.0, q) - 1.0) - 1.0 / q);
}

// Equals exp(2 asinh(x)), because asinh(x) = ln(x + sqrt(x^2 + 1)). For x = 0.75 the root is 1.25,
// v is 2 and the result 4.
double ExpTwoAsinh(double x) {
    const double v = x + std::sqrt(x * x + 1.0);
    return v * v;
}

// ---------------------------------------------------------------------------------------------
// Record-form laws

double OmoriUtsuIntegralSum(double* rec) {
    const double k = rec[0], c = rec[1], p = rec[2];
    const int n = SlotInt(rec[3]);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        // Slots 4 to 3 + n are skipped; with n = 3 the durations are slots 7, 8 and 9.
        const double t = rec[4 + n + i];
        // The integral of (c + s)^-p for s from 0 to t. Close to p = 1 the power form tends to 0 /
        // 0, so its logarithmic limit is used. With c = 1, p = 2, t = 1 it is (0.5 - 1) / (-1) =
        // 0.5.
        double integral;
        if (std::fabs(p - 1.0) < 1e-6)
            integral = std::log(c + t) - std::log(c);
        else
            integral = (std::pow(c + t, 1.0 - p) - std::pow(c, 1.0 - p)) / (1.0 - p);
        sum += k * integral;
    }
    return -2.0 * sum;
}

// The record holds shape before scale, the reverse of the argument order of WeibullDensity.
double WeibullCdfLaw(double* rec) {
    return 1.0 - std::exp(-std::pow(rec[0] / rec[2], rec[1]));
}
double WeibullSurvivalTimesX(double* rec) {
    return rec[0] * std::exp(-std::pow(rec[0] / rec[2], rec[1]));
}
double DiffusionLength(double* rec) {
    return 2.0 * std::sqrt(rec[1] * rec[0]);
}

double PointInjectionPressure(double* rec) {
    const double t = rec[0], q = rec[2], d = rec[3];
    // Covers times before the start as well, which would otherwise put a negative value under the
    // square root.
    if (t < 1e-5)
        return 0.0;
    // The distance divides the result, so it is held at 0.001 or more; only the local copy
    // changes, not the record.
    double r = rec[1];
    if (r < 0.001)
        r = 0.001;
    // erfc tends to 1 as t grows, so the pressure levels off at q / (4 pi d r).
    return q * std::erfc(0.5 * r / std::sqrt(d * t)) * 0.25 / (kPi * d * r);
}

namespace {

// Evaluates a law with slot 0 shifted by -shift; slot 0 is restored before returning.
double AtShiftedTime(double (*law)(double*), double* rec, double shift) {
    // The saved value is written back instead of adding the shift again, which could differ by
    // rounding.
    const double t = rec[0];
    rec[0] = t - shift;
    const double v = law(rec);
    rec[0] = t;
    return v;
}

} // namespace

double PointInjectionPressureShutIn(double* rec) {
    double v = PointInjectionPressure(rec);
    const double ts = rec[4];
    // Stopping at ts is the same as starting an equal and opposite source then: for t = 10 and ts
    // = 4 the result is the law at 10 minus the law at 6. Until ts the plain law holds.
    if (ts < rec[0])
        v -= AtShiftedTime(PointInjectionPressure, rec, ts);
    return v;
}

double RadialInjectionPressure(double* rec) {
    const double t = rec[0], r = rec[1], q = rec[2], c3 = rec[3], d = rec[4], c5 = rec[5], c6 = rec[6];
    if (t < 1e-10)
        return 0.0;
    // u = r^2 / (4 D t). E1(u) is Gamma(0, u), so the small first argument 0.0001 in the call
    // below approximates it.
    const double u = r * r * 0.25 / d / t;
    // Gamma(a) - gamma(a, u), the upper incomplete gamma function, standing for E1(u).
    gsl_sf_result upper;
    // Has to come before the GSL call: GSL's default error handler aborts the program, and the
    // status would never be looked at.
    QuietGsl();
    const int status = gsl_sf_gamma_inc_e(0.0001, u, &upper);
    // Any status but success gives NaN, which also passes through the shut-in and window
    // differences.
    const double bracket = status == GSL_SUCCESS ? upper.val : kNaN;
    return bracket * q * c5 * 0.07957747 / (c3 * c6);
}

double RadialInjectionPressureShutIn(double* rec) {
    double v = RadialInjectionPressure(rec);
    const double ts = rec[7];
    if (ts < rec[0])
        v -= AtShiftedTime(RadialInjectionPressure, rec, ts);
    return v;
}

double RadialInjectionPressureWindow(double* rec) {
    const double t = rec[0], t1 = rec[7], t2 = rec[8];
    // The source runs from t1 to t2 and gives nothing up to t1. For t = 10, t1 = 2, t2 = 5 the
    // result is the law at 8 minus the law at 5.
    if (!(t1 < t))
        return 0.0;
    double v = AtShiftedTime(RadialInjectionPressure, rec, t1);
    if (t2 < t)
        v -= AtShiftedTime(RadialInjectionPressure, rec, t2);
    return v;
}

double SlabDiffusionPressure(double* rec) {
    const double t = rec[0], x = rec[1], l = rec[2], p0 = rec[3], tau = rec[4], d = rec[5], ts = rec[6];
    if (t < 1e-10)
        return 0.0;
    double v = SlabDiffusionSeries(t, x, l, p0, tau, d);
    // A ts of 0 or less means that the source is never stopped, unlike in the injection laws,
    // which only compare ts with t.
    if (ts > 0.0 && ts < t)
        v -= SlabDiffusionSeries(t - ts, x, l, p0, tau, d);
    return v;
}

double HalfSpaceDiffusionPressure(double* rec) {
    const double t = rec[0], x = rec[1], p0 = rec[2], d = rec[3], ts = rec[4];
    if (t < 1e-10)
        return 0.0;
    double v = HalfSpaceDiffusion(t, x, p0, d);
    if (ts > 0.0 && ts < t)
        v -= HalfSpaceDiffusion(t - ts, x, p0, d);
    return v;
}

namespace {

// Computes the real part e and imaginary part f of the denominator of the well's response. They
// equal re and im of KelvinWell with h = 0, that is, without the inertia of the water column.
// Slots 4 to 6 enter only as a product.
void WellTide(const double* rec, double* e, double* f) {
    const double period = rec[0], s = rec[1], rw = rec[2], rc = rec[3];
    const double t = rec[4] * rec[5] * rec[6] * 9.81 / rec[7];
    const double alpha = rw * std::sqrt(2.0 * kPi * s / (period * t));
    const double beta = rc * rc * 0.5 * 2.0 * kPi / (period * t);
    *e = 1.0 - beta * KelvinKei0(alpha);
    *f = beta * KelvinKer0(alpha);
}

} // namespace

double WellTideAmplitude(double* rec) {
    double e, f;
    WellTide(rec, &e, &f);
    return 1.0 / std::sqrt(e * e + f * f);
}

double WellTidePhase(double* rec) {
    double e, f;
    WellTide(rec, &e, &f);
    // atan of the ratio keeps the phase between -90 and 90 degrees, while SelectOutput uses atan2
    // and covers the full circle.
    return -std::atan(f / e) * kRadToDeg;
}

double LogisticLaw(double* rec) {
    // At x = 0 this is exp(k), and it tends to 1 as x grows.
    return 1.0 / (1.0 + (std::exp(-rec[1]) - 1.0) * std::exp(-rec[0]));
}

double SphericalCosineLaw(double* rec) {
    const float deg = 0.017453292519943295f;
    // The difference is taken in double and then rounded. From here on all operands are float, so
    // the float overloads of sin and cos are chosen; widening one of them would change the
    // results.
    const float a = static_cast<float>(rec[0] - rec[1]) * deg;
    const float c = static_cast<float>(rec[2]) * deg;
    const float d = static_cast<float>(rec[3]) * deg;
    const float e = static_cast<float>(rec[4]);
    const float f = static_cast<float>(rec[5]);
    return 1.0f - f * (std::cos(a) * std::cos(d) - std::cos(c) * std::sin(a) * std::sin(d)) / e;
}

double CO2SoundSpeed(double* rec) {
    double density = 0.0;
    return VanDerWaalsCO2(rec[0], rec[1], &density);
}

double CH4SoundSpeed(double* rec) {
    double density = 0.0;
    return VanDerWaalsCH4(rec[0], rec[1], &density);
}

// Solves the same cubic as CO2SoundSpeed, but keeps the density and drops the returned speed.
double CO2Density(double* rec) {
    double density = 0.0;
    VanDerWaalsCO2(rec[0], rec[1], &density);
    return density;
}

double CH4Density(double* rec) {
    double density = 0.0;
    VanDerWaalsCH4(rec[0], rec[1], &density);
    return density;
}

double TruncatedPowerRatioCubed(double* rec) {
    const double x = rec[0], b = rec[1], a = rec[2], c = rec[3];
    // The ratio is 1 at x = a and 0 at x = b; a = b divides by zero.
    const double v = (1.0 - std::pow(x / b, c)) / (1.0 - std::pow(a / b, c));
    return v * v * v;
}

double BesselJLaw(double* rec) {
    int err = 0;
    // An order that SlotInt rejects is evaluated as order 0, and err is not passed on to the
    // caller.
    return BesselJ(SlotInt(rec[1]), rec[0], 1e-10, &err);
}

// The independent variable is in slot 4 here, not slot 0. Expanded, the law is a + b x + b c (1 +
// d) x^2, so d only scales the quadratic term.
double NestedPolynomialLaw(double* rec) {
    const double a = rec[0], b = rec[1], c = rec[2], d = rec[3], x = rec[4];
    return a + b * x * (1.0 + c * x * (1.0 + d));
}

double PowerLawWithOffset(double* rec) {
    return rec[1] + rec[2] * std::pow(rec[0], rec[3]);
}

double LogPeriodicPowerLaw(double* rec) {
    const double x = rec[0], a = rec[1], b = rec[2], c = rec[3], d = rec[4], e = rec[5];
    const double xd = std::pow(x, d);
    // The cosine repeats each time x grows by the factor exp(2 pi / e). x must be positive because
    // of the logarithm.
    return 1.0 + a * xd + b * xd * std::cos(c + e * std::log(x));
}

namespace {

// Parts of the complex number z = h exp(r + i s), where r + i s = (a + i b) exp(i e ln x) and h =
// c x^d. Field e holds the angle e ln x, not the coefficient e, and o is exp(r).
struct LogPeriodicTerms {
    double e, h, r, s, o;
};

LogPeriodicTerms LogPeriodic(const double* rec) {
    const double x = rec[0], a = rec[1], b = rec[2], c = rec[3], d = rec[4], e = rec[5];
    LogPeriodicTerms t;
    t.e = e * std::log(x);
    t.h = c * std::pow(x, d);
    t.r = a * std::cos(t.e) - b * std::sin(t.e);
    t.s = a * std::sin(t.e) + b * std::cos(t.e);
    t.o = std::exp(t.r);
    return t;
}

} // namespace

// The real part of exp(z), with z = h o (cos s + i sin s) built from the shared terms.
double LogPeriodicExpLaw(double* rec) {
    const LogPeriodicTerms t = LogPeriodic(rec);
    return std::exp(t.h * t.o * std::cos(t.s)) * std::cos(t.h * t.o * std::sin(t.s));
}

double LogPeriodicExpLawSlope(double* rec) {
    const double x = rec[0], d = rec[4], e = rec[5];
    const LogPeriodicTerms t = LogPeriodic(rec);
    const double re = t.h * t.o * std::cos(t.s);
    const double im = t.h * t.o * std::sin(t.s);
    // The derivative of r + i s is i (e / x)(r + i s), which puts the factor ex on both r and s
    // below.
    const double ex = e / x;
    // u is the derivative of im, and v below is that of re; the return value applies the product
    // rule to exp(re) cos(im). A change to LogPeriodic has to be carried into both.
    const double u =
        t.h * t.o * (d * std::sin(t.s) / x + t.r * ex * std::cos(t.s) - t.s * ex * std::sin(t.s));
    const double v =
        t.h * t.o * (d * std::cos(t.s) / x - t.r * ex * std::sin(t.s) - t.s * ex * std::cos(t.s));
    return std::exp(re) * (v * std::cos(im) - u * std::sin(im));
}

// ---------------------------------------------------------------------------------------------
// Diffusion and gas laws

double SlabDiffusionSeries(double t, double x, double L, double p0, double tau, double D) {
    // At t = 0 both exponentials are 1 and the full series sums to 1/2 inside the slab, giving
    // pressure 0; as they die out the sum vanishes and the pressure tends to p0.
    double sum = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double lambda = (2.0 * i + 1.0) * (kPi / 2.0) / L;
        const double e1 = std::exp(-D * lambda * lambda * t);
        const double e2 = std::exp(-t / tau);
        const double s = std::sin(lambda * x);
        const double term =
            (s * e1 / lambda + D * lambda * s * (e2 - e1) / (D * lambda * lambda - 1.0 / tau)) / L;
        // Ends the series at the first term below 1e-8 in size, without adding it. At x = 0 every
        // sine is 0, so the first term ends it and p0 is returned.
        if (std::fabs(term) < 1e-8)
            break;
        sum += term;
    }
    return p0 * (1.0 - 2.0 * sum);
}

double HalfSpaceDiffusion(double t, double x, double p0, double D) {
    // At x = 0 erfc is 1 and the result is p0 for any positive D t.
    return p0 * std::erfc(0.5 * x / std::sqrt(D * t));
}

namespace {

double VanDerWaals(double gasConstant, double a, double b, double pressure, double temperature,
                   double* density) {
    // The Celsius offset is 273.0, not 273.15; changing it shifts every density and speed.
    const double rt = gasConstant * (temperature + 273.0);
    // a b rho^3 - a rho^2 + (R T + b p) rho - p = 0, coefficients from the constant term up.
    const double coefficients[4] = {-pressure, rt + b * pressure, -a, a * b};
    // Three roots as (real, imaginary) pairs. They start as NaN so that a failed workspace
    // allocation yields a NaN density and speed.
    double roots[6] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    QuietGsl();
    // The size is the number of coefficients, 4, not the degree.
    gsl_poly_complex_workspace* w = gsl_poly_complex_workspace_alloc(4);
    if (w) {
        gsl_poly_complex_solve(coefficients, 4, w, roots);
        gsl_poly_complex_workspace_free(w);
    }
    // A cubic with real coefficients has at least one real root, but the solver may leave a small
    // imaginary part on it, so the root closest to the real axis is taken. On a tie the first in
    // the solver's order stays.
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(roots[2 * i + 1]) < std::fabs(roots[2 * best + 1]))
            best = i;
    const double rho = roots[2 * best];
    *density = rho;
    const double denominator = 1.0 - b * rho;
    // The derivative of pressure at constant temperature, R T / (1 - b rho)^2 - 2 a rho. A density
    // of 0 gives 0 / 0, and a negative derivative gives NaN.
    return std::sqrt((rt * rho / (denominator * denominator) - 2.0 * a * rho * rho) / rho);
}

} // namespace

double VanDerWaalsCO2(double pressure, double temperature, double* density) {
    return VanDerWaals(188.86363636363637, 185.43, 0.00097, pressure, temperature, density);
}

double VanDerWaalsCH4(double pressure, double temperature, double* density) {
    return VanDerWaals(519.375, 879.9, 0.002675, pressure, temperature, density);
}

// ---------------------------------------------------------------------------------------------
// Entropies

double ShannonEntropy(const double* p, int count, const double*) {
    double h = 0.0;
    // Tiny probabilities are skipped because p ln p tends to 0 there, while log(0) would turn the
    // sum into NaN.
    for (int i = 0; i < count; ++i)
        if (p[i] >= 1e-10)
            h -= p[i] * std::log(p[i]);
    return h;
}

double TsallisEntropy(const double* p, int count, const double* qp) {
    const double q = *qp;
    // The general form is 0 / 0 at q = 1, and its limit is the Shannon entropy. For two
    // probabilities of 0.5 and q = 2 the general form gives (1 - 0.5) / 1 = 0.5.
    if (std::fabs(q - 1.0) < 1e-10)
        return ShannonEntropy(p, count, qp);
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += p[i] - std::pow(p[i], q);
    return s / (q - 1.0);
}

double TsallisEntropyEscort(const double* p, int count, const double* qp) {
    const double q = *qp;
    if (std::fabs(q - 1.0) < 1e-10)
        return ShannonEntropy(p, count, qp);
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += std::pow(p[i], 1.0 / q);
    // Two probabilities of 0.5 with q = 2 give s = 1.414, s^-2 = 0.5 and the result 0.5.
    return (1.0 - std::pow(s, -q)) / (q - 1.0);
}

double RenyiEntropy(const double* p, int count, const double* qp) {
    const double q = *qp;
    if (std::fabs(q - 1.0) < 1e-10)
        return ShannonEntropy(p, count, qp);
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += std::pow(p[i], q);
    // Two probabilities of 0.5 with q = 2 give s = 0.5 and -ln 0.5 = 0.693.
    return std::log(s) / (1.0 - q);
}

double TsallisRelativeEntropy(const double* p, int count, const double* qp) {
    const double q = *qp;
    const double* r = p + count;
    if (std::fabs(q - 1.0) < 1e-10) {
        // The limit q -> 1: the Kullback-Leibler divergence.
        double kl = 0.0;
        // A reference probability of 0 where p is not negligible makes the divergence infinite.
        for (int i = 0; i < count; ++i)
            if (p[i] >= 1e-10)
                kl += p[i] * std::log(p[i] / r[i]);
        return kl;
    }
    // For p = (0.5, 0.5), r = (0.25, 0.75) and q = 2 the terms are 0.25 * (4 - 2) = 0.5 and 0.25 *
    // (1.333 - 2) = -0.167, giving 0.333.
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += std::pow(p[i], q) * (std::pow(r[i], 1.0 - q) - std::pow(p[i], 1.0 - q));
    return s / (q - 1.0);
}

double RenyiDivergence(const double* p, int count, const double* qp) {
    const double q = *qp;
    const double* r = p + count;
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += std::pow(p[i], q) * std::pow(r[i], 1.0 - q);
    // With p = (0.5, 0.5), r = (0.25, 0.75) and q = 2, s is 1 + 0.333 and the result ln 1.333 =
    // 0.288.
    return std::log(s) / (q - 1.0);
}

double TsallisRelativeEntropyEscort(const double* p, int count, const double* qp) {
    const double q = *qp;
    const double* r = p + count;
    // Both sums must be complete before the second loop, which divides by them to normalise
    // p^(1/q) and r^(1/q).
    double sumP = 0.0, sumR = 0.0;
    for (int i = 0; i < count; ++i) {
        sumP += std::pow(p[i], 1.0 / q);
        sumR += std::pow(r[i], 1.0 / q);
    }
    // p / sumP^q is the q-th power of the normalised p^(1/q) / sumP, so the loop below is the sum
    // of TsallisRelativeEntropy taken over the two rescaled distributions.
    const double aq = std::pow(sumP, q);
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += (p[i] / aq) * (std::pow(std::pow(r[i], 1.0 / q) / sumR, 1.0 - q) -
                            std::pow(std::pow(p[i], 1.0 / q) / sumP, 1.0 - q));
    return s / (q - 1.0);
}

// ---------------------------------------------------------------------------------------------
// Well water-level responses

namespace {

// Periods are divisors in all the responses, so zero and negative ones are raised to 0.001.
double RaisedPeriod(double p) {
    return p <= 0.001 ? 0.001 : p;
}
// Values below -0.1 are read as base-10 exponents, the rest as plain values: -3 means 0.001, but 2
// means 2 and not 100.
double LogCoded(double v) {
    return v < -0.1 ? std::pow(10.0, v) : v;
}
// 1 - (2 pi inv)^2 h / 9.81, with inv the reciprocal of the period. It is 0 at the period 2 pi
// sqrt(h / 9.81), about 6.28 for h = 9.81, and negative for shorter periods.
double Inertia(double h, double inv) {
    return 1.0 - 39.47841760435743 * h * inv * inv / 9.81;
}

double SelectOutput(double amplitude, double re, double im, double selector) {
    // The selector is truncated, so 0.9 still selects the amplitude, as does NaN.
    const int m = SlotInt(selector);
    if (m == 0)
        return amplitude;
    // re can be negative through the inertia term, and atan2 keeps the quadrant: re = -1, im = 1
    // gives -135 degrees.
    if (m == 1)
        return -std::atan2(im, re) * kRadToDeg;
    return im;
}

// Bit 1 of flags replaces the amplitude, so flags of 2 and 3 do and 1 does not; phase and
// imaginary part are unaffected. With the period already raised to 0.001 or more, the bracketed
// divisor stays above 1.5.
double ForcedAmplitude(int flags, double g, double period, double amplitude, double re, double im) {
    if (flags & 2)
        return g * 0.00046 / (3.5 - (50.0 - period) * 0.04) / std::sqrt(re * re + im * im);
    return amplitude;
}

// Kelvin form shared by responses 3 to 6.
double KelvinWell(double period, double t, double h, double g, double s1, double s2, double rc, double rw,
                  double a, double selector) {
    const double inv = 1.0 / period;
    const double y0 = Inertia(h, inv);
    const double alpha = rw * std::sqrt(2.0 * kPi * s1 * s2 / (period * t));
    const double beta = kPi * rc * rc / (period * t);
    const double re = y0 - beta * KelvinKei0(alpha);
    const double im = beta * KelvinKer0(alpha);
    return SelectOutput(a * g / std::sqrt(re * re + im * im), re, im, selector);
}

} // namespace

double WellWaterLevelResponse1(double* x, const double* params) {
    const double period = RaisedPeriod(x[0]), t = LogCoded(x[1]), h = x[2];
    const double a0 = params[0], a1 = params[1], a = params[2], b = params[3], g = params[4];
    const double y0 = Inertia(h, 1.0 / period);
    const double xx = (kPi / 2.0) * (a1 / a0) * (a1 / a0) * std::sqrt(kPi / (period * t * b));
    // The same term is added to both parts, so without inertia the phase lag grows from 0 towards
    // 45 degrees as xx increases.
    const double re = y0 + xx, im = xx;
    double amplitude = a * g / std::sqrt(re * re + im * im);
    amplitude = ForcedAmplitude(SlotInt(params[5]), g, period, amplitude, re, im);
    return SelectOutput(amplitude, re, im, params[6]);
}

double WellWaterLevelResponse2(double* x, const double* params) {
    // Here x[1] is always an exponent, so 2 means 100, unlike the LogCoded inputs of the other
    // responses.
    const double period = RaisedPeriod(x[0]), t = std::pow(10.0, x[1]), h = x[2], g = x[3];
    const double a1 = params[0], a = params[1];
    const double y0 = Inertia(h, 1.0 / period);
    const double xx = (kPi / 2.0) * a1 * a1 * std::sqrt(kPi / period) / t;
    const double re = y0 + xx, im = xx;
    double amplitude = a * g / std::sqrt(re * re + im * im);
    amplitude = ForcedAmplitude(SlotInt(params[2]), g, period, amplitude, re, im);
    return SelectOutput(amplitude, re, im, params[3]);
}

double WellWaterLevelResponse3(double* x, const double* params) {
    return KelvinWell(RaisedPeriod(x[0]), LogCoded(x[1]), x[2], x[3], params[0], params[4], params[1],
                      params[2], params[3], params[6]);
}

// WellWaterLevelResponse3 with x[0] and x[1] exchanged; the parameter slots are the same.
double WellWaterLevelResponse4(double* x, const double* params) {
    return KelvinWell(RaisedPeriod(x[1]), LogCoded(x[0]), x[2], x[3], params[0], params[4], params[1],
                      params[2], params[3], params[6]);
}

// Takes h from the parameters instead of x, and params[0] may be given as an exponent. As in
// responses 3, 4 and 6, the slot just before the selector is not read; in responses 1 and 2 that
// slot holds the flags.
double WellWaterLevelResponse5(double* x, const double* params) {
    return KelvinWell(RaisedPeriod(x[0]), LogCoded(x[1]), params[1], x[2], LogCoded(params[0]), params[2],
                      params[3], params[4], params[5], params[7]);
}

double WellWaterLevelResponse6(double* x, const double* params) {
    // The log-coded factor that response 5 reads from params[0] comes from x[3] here, so the
    // parameters from h onwards sit one slot lower.
    return KelvinWell(RaisedPeriod(x[0]), LogCoded(x[1]), params[0], x[2], LogCoded(x[3]), params[1],
                      params[2], params[3], params[4], params[6]);
}

// ---------------------------------------------------------------------------------------------
// Source spectra

namespace {

double SourceSpectrum(double f, double magnitude, double fc, double momentOffset, double gamma, double q0,
                      double eta, const SourceSpectrumParams* p) {
    // One unit of magnitude multiplies the moment by 10^1.5, about 31.6.
    const double m0 = std::pow(10.0, 1.5 * magnitude + momentOffset);
    const double omega0 = m0 / (10.430087609918113 * p->rho * p->beta * p->beta * p->beta) * 1000.0;
    // At f = fc the factor is 2^(-1/n), 0.5 for n = 1 and 0.707 for n = 2. Far above fc it falls
    // as f^-gamma whatever n is, so n only sets how sharp the corner is.
    const double shape = std::pow(1.0 + std::pow(f / fc, gamma * p->n), -1.0 / p->n);
    // Attenuation over the travel time R / v with quality factor q0 f^eta. f must be positive when
    // eta is, since f = 0 gives 0 / 0.
    const double path = std::exp(-kPi * f * (p->R / p->v) / (q0 * std::pow(f, eta)));
    const double site = std::exp(-kPi * p->kappa * f);
    return p->G * omega0 * shape * path * site;
}

} // namespace

double SourceSpectrumModel(double* x, const SourceSpectrumParams* p) {
    return SourceSpectrum(x[0], x[1], x[2], 9.05, p->gamma, p->Q0, p->eta, p);
}

// gamma is read from x[3], so the gamma field of the record has no effect.
double SourceSpectrumModelN(double* x, const SourceSpectrumParams* p) {
    return SourceSpectrum(x[0], x[1], x[2], 9.05, x[3], p->Q0, p->eta, p);
}

// The moment offset is 9.1 instead of 9.05, which makes the moment 10^0.05, about 1.12, times that
// of the other two forms.
double SourceSpectrumModelQ(double* x, const SourceSpectrumParams* p) {
    // gamma comes from slot 0 of the parameter record in this form.
    return SourceSpectrum(x[0], x[1], x[2], 9.1, p->Q0, x[3], x[4], p);
}
