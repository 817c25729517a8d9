/*
 * Fits sines to phase histograms, evaluates Bessel and Kelvin functions and binomial
 * probabilities, and supplies residual callbacks for well-response fits. The fitting side works
 * through shared arrays: FitSineHistogram copies its points into FitX and FitY, and the well
 * callbacks read those arrays and FitConstants, so the data must be in place before a fit starts.
 * BesselJ picks a method from the ratio of argument to order and may try another when the first
 * reports an error. The Kelvin functions feed KelvinResponse, which three of the callbacks share.
 */
#include "core/numerics/stat_functions.h"

#include "core/math_constants.h"
#include "core/numerics/statistics.h"

#include <gsl/gsl_sf_bessel.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

constexpr double kGravity = 9.81;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// ---------------------------------------------------------------------------------------------
// Periodicity test and sine fit of the phase histogram

int FitSineHistogram(const float* x, const float* y, int n, SineFitResult* out) {
    if (n > kFitMaxPoints)
        return -1;
    if (n < 1)
        return 0; // no points, no solution: out stays as it is
    double ymax = 0.0, ysum = 0.0;
    for (int i = 0; i < n; ++i) {
        FitX[i] = x[i];
        FitY[i] = y[i];
        ymax = std::max<double>(ymax, y[i]);
        ysum += y[i];
    }
    const double ymean = ysum / n;
    // Starting guess in the first three slots: peak above the mean, phase 0, mean. For y = 1, 3,
    // 5, 3 that is 2, 0, 3. The last three slots are read back below as the half-widths.
    double params[6] = {ymax - ymean, 0.0, ymean, 0.0, 0.0, 0.0};
    // A failed fit also returns 0 and leaves out unchanged, so the return value does not tell it
    // from a success.
    if (FitNonlinearOnFitArrays(n, SineRadResidual, params, 3, nullptr, nullptr) < 0.0)
        return 0;
    out->amplitude = params[0];
    out->phase = params[1];
    out->offset = params[2];
    out->amplitudeHalfWidth = params[3];
    out->phaseHalfWidth = params[4];
    out->offsetHalfWidth = params[5];
    return 0;
}

int FitSineHistogramD(const double* x, const double* y, int n, SineFitResult* out) {
    if (n > kFitMaxPoints)
        return -1;
    if (n < 1)
        return 0;
    // The count is checked before this, so the range constructors do not see a negative length.
    std::vector<float> xf(x, x + n), yf(y, y + n);
    return FitSineHistogram(xf.data(), yf.data(), n, out);
}

int PeriodicityTest(const float* times, float period, int count, int bins, SineFitResult* out) {
    if (bins < 1)
        return 0;
    std::vector<float> centres(static_cast<size_t>(bins)), counts(static_cast<size_t>(bins), 0.0f);
    for (int k = 0; k < bins; ++k)
        centres[k] = static_cast<float>((k + 0.5) * 2.0 * kPi / bins);
    const double binWidth = static_cast<double>(period) / bins;
    double s = 0.0, c = 0.0;
    int inside = 0;
    for (int i = 0; i < count; ++i) {
        // floor rather than a plain cast, which would round a small negative time up into bin 0.
        // With period 24 and 8 bins the width is 3, and time 7.5 falls in bin 2. Times outside
        // 0..period are skipped, not folded back.
        const double k = std::floor(times[i] / binWidth);
        if (!(k >= 0.0 && k < bins))
            continue;
        counts[static_cast<int>(k)] += 1.0f;
        const double phi = 2.0 * kPi * times[i] / period;
        s += std::sin(phi);
        c += std::cos(phi);
        ++inside;
    }
    // Rayleigh test: s and c sum the unit vectors of the phases, and a long resultant means
    // clustering. Ten times at one phase give a squared resultant of 100 and exp(-10), about
    // 4.5e-5; evenly spread times give a value near 1.
    out->probability = std::exp(-(s * s + c * c) / inside);
    FitSineHistogram(centres.data(), counts.data(), bins, out);
    return inside;
}

// ---------------------------------------------------------------------------------------------
// Bessel functions of the first kind

double BesselJSeries(double x, int n, double tol, int* err) {
    *err = 0;
    // Sums the power series with its leading factor (x/2)^n / n! left out and multiplied in at the
    // end. For x = 1, n = 0 the terms start 1, -0.25, 0.015625, already 0.7656 against J0(1) =
    // 0.7652.
    const double a = x / 2.0;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 500; ++k) {
        term *= -a * a / (static_cast<double>(k) * (n + k));
        sum += term;
        if (std::fabs(term / sum) <= tol) {
            if (n <= 170) {
                double scale = 1.0;
                for (int j = 1; j <= n; ++j)
                    scale *= a / j;
                return sum * scale;
            }
            return sum * std::exp(n * std::log(a) - std::lgamma(n + 1.0));
        }
    }
    *err = 500;
    // Reached without convergence: this partial sum lacks the leading factor, so callers must
    // check err first.
    return sum;
}

// Hankel's expansion. The sum runs until a term drops below the tolerance or the terms start to
// grow again (the expansion is asymptotic); for J0 and J1 at large x it needs several terms.
double BesselJAsymptotic(double x, int n, double tol, int* err) {
    *err = 0;
    const double mu = 4.0 * static_cast<double>(n) * n;
    const double chi = x - (2.0 * n + 1.0) * kPi / 4.0;
    double term = 1.0, p = 1.0, q = 0.0, sign = 1.0;
    double previous = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= 1000; ++k) {
        const double odd = 2.0 * k - 1.0;
        term *= (mu - odd * odd) / (k * 8.0 * x);
        // Odd terms go to q and even ones to p, with signs changing in pairs: +1 to q, -2 to p, -3
        // to q, +4 to p.
        if (k % 2 == 1) {
            q += sign * term;
        } else {
            sign = -sign;
            p += sign * term;
        }
        const double size = p != 0.0 ? std::fabs(term / p) : std::fabs(term);
        if (size < tol)
            return std::sqrt(2.0 / (kPi * x)) * (p * std::cos(chi) - q * std::sin(chi));
        // Up to about k = n the factor mu - odd * odd is still positive and the terms may grow for
        // a while, so growth counts as divergence just beyond that.
        if (k > n + 1 && std::fabs(term) > previous)
            break;
        previous = std::fabs(term);
    }
    *err = 1;
    return 0.0;
}

double BesselJMiller(double x, int n, double tol, int* err) {
    *err = 0;
    if (x == 0.0)
        return n == 0 ? 1.0 : 0.0;
    // Beyond this the recurrence would run for very long; the expansion serves there.
    if (!(x > 0.0) || x > 1.0e8 || n > INT_MAX - 10000) {
        *err = -1;
        return 0.0;
    }
    int m = std::max(static_cast<int>(std::floor(x + 10.0)), n + 10);
    bool first = true;
    double previous = 0.0, estimate = 0.0;
    for (;;) {
        // Runs the recurrence downward, the stable direction for orders above x, from an arbitrary
        // tiny value at order m + 1. The results are right up to a common factor, which norm
        // removes through the identity J0 + 2 (J2 + J4 + ...) = 1.
        double above = 0.0, current = 1e-28, jn = 0.0, norm = 0.0;
        for (int i = m; i >= 0; --i) {
            const double next = (2.0 * (i + 1) / x) * current - above;
            above = current;
            current = next;
            if (i == n)
                jn = current;
            if (i % 2 == 0)
                norm += i == 0 ? current : 2.0 * current;
            // The four values must be scaled together, or the quotient jn / norm would change.
            if (std::fabs(current) > 1e250) {
                above *= 1e-250;
                current *= 1e-250;
                jn *= 1e-250;
                norm *= 1e-250;
            }
        }
        estimate = jn / norm;
        // Convergence means that two runs from different starting orders agree; the first run has
        // nothing to compare with.
        if (!first && std::fabs(previous - estimate) <= std::fabs(estimate * tol))
            return estimate;
        m += first ? 2 : 5;
        first = false;
        previous = estimate;
        if (m - n >= 9999) {
            *err = m;
            return estimate;
        }
    }
}

namespace {

// J_n(x) for n >= 0, x >= 0.
double BesselJNonNegative(int n, double x, double tol, int* err) {
    // A negative tolerance is taken by its size, and the floor keeps the convergence tests within
    // reach of double precision.
    tol = std::max(std::fabs(tol), 1e-13);
    *err = 0;
    if (x == 0.0)
        return n == 0 ? 1.0 : 0.0;
    // Compares the argument with the order: x = 0.4, n = 0 gives 0.4 and the series, x = 150, n =
    // 0 gives 150 and the asymptotic form, x = 50, n = 9 gives 5 and goes straight to Miller's
    // recurrence.
    const double r = x / (static_cast<double>(n) + 1.0);
    bool firstFailed = false;
    int code = 0;
    if (r <= 0.5) {
        const double v = BesselJSeries(x, n, tol, &code);
        if (code == 0)
            return v;
        firstFailed = true;
    } else if (r >= 100.0) {
        const double v = BesselJAsymptotic(x, n, tol, &code);
        if (code == 0)
            return v;
        firstFailed = true;
    }
    const double miller = BesselJMiller(x, n, tol, err);
    if (*err == 0)
        return miller;
    if (firstFailed)
        return 0.0;
    if (r <= 1.0) {
        const double v = BesselJSeries(x, n, tol, &code);
        if (code == 0)
            return v;
        *err = code;
        return 0.0;
    }
    if (r <= 10.0)
        return 0.0;
    const double v = BesselJAsymptotic(x, n, tol, &code);
    if (code == 0)
        return v;
    *err = code;
    return 0.0;
}

// Sign of J_n(x) relative to J_|n|(|x|): J_-n = (-1)^n J_n and J_n(-x) = (-1)^n J_n(x).
double OrderSign(int n, double x) {
    // Compared with 0, not 1, because n % 2 is -1 for negative odd n. With n and x both negative
    // the two flips cancel.
    const bool odd = (n % 2) != 0;
    double sign = 1.0;
    if (odd && n < 0)
        sign = -sign;
    if (odd && x < 0.0)
        sign = -sign;
    return sign;
}

} // namespace

double BesselJ(int n, double x, double tol, int* err) {
    *err = 0;
    if (std::isnan(x))
        return kNaN;
    // INT_MIN has no positive counterpart, so std::abs below could not handle it; for infinite x
    // the function tends to 0.
    if (std::isinf(x) || n == INT_MIN)
        return 0.0;
    return OrderSign(n, x) * BesselJNonNegative(std::abs(n), std::fabs(x), tol, err);
}

double BesselJnRecurrence(int n, double x) {
    if (std::isnan(x))
        return kNaN;
    if (n == INT_MIN || std::isinf(x))
        return 0.0;
    const double sign = OrderSign(n, x);
    n = std::abs(n);
    x = std::fabs(x);
    if (n == 0)
        return gsl_sf_bessel_J0(x);
    if (n == 1)
        return sign * gsl_sf_bessel_J1(x);
    if (x == 0.0)
        return 0.0;
    // The upward recurrence keeps its accuracy while the order does not exceed x; beyond that,
    // rounding errors outgrow the falling J_n, hence the continued fraction below.
    if (x >= n) {
        double previous = gsl_sf_bessel_J0(x), current = gsl_sf_bessel_J1(x);
        for (int k = 1; k < n; ++k) {
            const double next = (2.0 * k / x) * current - previous;
            previous = current;
            current = next;
        }
        return sign * current;
    }
    // The first series term (x/2)^n / n! is enough here, the next being smaller by a factor of
    // about x^2. From n = 34 on, even x = 1e-9 gives a value below the smallest double.
    if (x < 1e-9) {
        if (n >= 34)
            return 0.0;
        double v = 1.0;
        for (int j = 1; j <= n; ++j)
            v *= (x / 2.0) / j;
        return sign * v;
    }
    // Depth of the continued fraction for J_n / J_(n-1).
    const double c = 2.0 / x;
    // Runs the recurrence upward from order n until its values pass 1e9; the number of steps g
    // tells how deep the fraction must start for its cut-off tail not to matter.
    double d = 2.0 * n / x;
    double e = d + c;
    double f = d * e - 1.0;
    double h = 0.0;
    int g = 0;
    do {
        h = f;
        e += c;
        f = h * e - d;
        d = h;
        ++g;
    } while (std::fabs(h) < 1e9 && g < 1000000);
    double l = 0.0;
    // Evaluated from the innermost level outward, leaving J_n / J_(n-1) in l. The long long index
    // holds 2 (n + g - 1) without overflow.
    for (long long i = 2LL * (n + g - 1); i >= 2LL * n; i -= 2)
        l = 1.0 / (static_cast<double>(i) / x - l);
    // Downward from (u_n, u_(n-1)) = (l, 1) to (u_1, u_0), rescaled before it can overflow.
    double above = l, current = 1.0, un = l;
    for (int k = n - 1; k >= 1; --k) {
        const double next = (2.0 * k / x) * current - above;
        above = current;
        current = next;
        if (std::fabs(current) > 1e100) {
            current *= 1e-100;
            above *= 1e-100;
            un *= 1e-100;
        }
    }
    // Normalise with J0 or J1, whichever is larger: near a zero of J0 its quotient is 0/0.
    const double j0 = gsl_sf_bessel_J0(x);
    const double j1 = gsl_sf_bessel_J1(x);
    const double value = std::fabs(j0) >= std::fabs(j1) ? j0 * un / current : j1 * un / above;
    return sign * value;
}

double BinomialProbabilityTable(int trials, int successes, float p) {
    if (trials < 0 || successes < 0)
        return 0.0;
    if (successes > trials)
        return 0.0; // P[i][j] is 0 for every j > i
    // One row of the (trials + 1) x (successes + 1) table, updated from the right: the same sums.
    const double q = 1.0 - static_cast<double>(p);
    std::vector<double> row(static_cast<size_t>(successes) + 1, 0.0);
    row[0] = 1.0;
    for (int i = 1; i <= trials; ++i) {
        // Going from right to left, row[j - 1] still holds the value for i - 1 trials. With 2
        // trials, 1 success and p = 0.5, row[1] is 0.5 after the first trial and 0.25 + 0.25 = 0.5
        // after the second.
        for (int j = std::min(i, successes); j >= 1; --j)
            row[j] = q * row[j] + static_cast<double>(p) * row[j - 1];
        row[0] = q * row[0];
    }
    return row[static_cast<size_t>(successes)];
}

// ---------------------------------------------------------------------------------------------
// Kelvin functions of order zero
//
// Up to x = 12 the power series (Abramowitz and Stegun 9.9.10-9.9.12) in extended precision: its terms
// grow like I0(x) while ker and kei fall like exp(-x/sqrt 2), so the sum loses about 1.7 x decimal
// e-folds. Above that Hankel's expansion of K0(x e^(i pi/4)), whose smallest term is below e^(-2x).

namespace {

void KelvinSeries(double xd, long double* ker, long double* kei) {
    const long double x = xd;
    const long double y = x * x / 4.0L; // (x/2)^2
    const long double y2 = y * y;
    const long double lnHalf = std::log(x / 2.0L);
    const long double euler = 0.57721566490153286060651209L;
    long double a = 1.0L;            // (-1)^k y^(2k) / ((2k)!)^2
    long double b = y;               // (-1)^k y^(2k+1) / ((2k+1)!)^2
    long double psiA = -euler;       // psi(2k + 1)
    long double psiB = 1.0L - euler; // psi(2k + 2)
    long double ber = 0, bei = 0, sumA = 0, sumB = 0;
    for (int k = 0; k < 200; ++k) {
        ber += a;
        bei += b;
        sumA += psiA * a;
        sumB += psiB * b;
        const long double k2 = 2.0L * k;
        // One step raises the factorial argument by two, hence the four squared factors: for k =
        // 0, a goes from 1 to -y2 / 4. The psi values must be advanced after the sums have used
        // them.
        const long double nextA = -a * y2 / ((k2 + 1) * (k2 + 1) * (k2 + 2) * (k2 + 2));
        const long double nextB = -b * y2 / ((k2 + 2) * (k2 + 2) * (k2 + 3) * (k2 + 3));
        psiA += 1.0L / (k2 + 1) + 1.0L / (k2 + 2);
        psiB += 1.0L / (k2 + 2) + 1.0L / (k2 + 3);
        a = nextA;
        b = nextB;
        if (std::fabs(a) + std::fabs(b) < 1e-24L * (std::fabs(ber) + std::fabs(bei) + 1e-300L) && k > 2)
            break;
    }
    const long double quarterPi = 0.785398163397448309615660845819875721L;
    *ker = -lnHalf * ber + quarterPi * bei + sumA;
    *kei = -lnHalf * bei - quarterPi * ber + sumB;
}

std::complex<double> KelvinAsymptotic(double x) {
    const std::complex<double> z = std::polar(x, kPi / 4.0);
    std::complex<double> sum = 1.0, term = 1.0;
    double previous = 1.0;
    for (int k = 1; k < 200; ++k) {
        const double odd = 2.0 * k - 1.0;
        term *= -odd * odd / (8.0 * k) / z;
        const double size = std::abs(term);
        // The terms shrink at first and then grow, so the sum stops before adding the first larger
        // one. At x = 12 the ratio of successive terms passes 1 at k = 25, where it is 2401 /
        // 2400.
        if (size > previous)
            break;
        sum += term;
        if (size < 1e-17)
            break;
        previous = size;
    }
    return std::sqrt(kPi / (2.0 * z)) * std::exp(-z) * sum;
}

} // namespace

double KelvinKer0(double x) {
    // Written as a negated comparison so that NaN is caught together with negative x.
    if (!(x >= 0.0))
        return kNaN;
    if (x == 0.0)
        return std::numeric_limits<double>::infinity();
    if (x <= 12.0) {
        long double ker, kei;
        KelvinSeries(x, &ker, &kei);
        return static_cast<double>(ker);
    }
    return KelvinAsymptotic(x).real();
}

double KelvinKei0(double x) {
    if (!(x >= 0.0))
        return kNaN;
    // Unlike ker, which grows like -ln x, kei has a finite limit at 0.
    if (x == 0.0)
        return -kPi / 4.0;
    if (x <= 12.0) {
        long double ker, kei;
        KelvinSeries(x, &ker, &kei);
        return static_cast<double>(kei);
    }
    return KelvinAsymptotic(x).imag();
}

// ---------------------------------------------------------------------------------------------
// Well-response residual callbacks

namespace {

int OptionBits(double v) {
    // Converting a double outside the int range is undefined, so such values and NaN count as no
    // options. A constant of 3.0 sets both bits: 1 for logarithmic residuals, 2 for the
    // period-dependent amplitude.
    return (std::isfinite(v) && std::fabs(v) < 1e9) ? static_cast<int>(v) : 0;
}

double ForcingAmplitude(double period) {
    // The denominator equals 1.5 + 0.04 * period, positive for positive periods. Period 50 gives
    // 0.00046 / 3.5 and period 25 gives 0.00046 / 2.5.
    return 0.00046 / (3.5 - (50.0 - period) * 0.04);
}

double WellResidual(double y, double model, int options) {
    // In logarithmic form a model off by a factor of two gives 0.301 at small and large amplitudes
    // alike; y and model must then be positive.
    return (options & 1) ? std::log10(y) - std::log10(model) : y - model;
}

// Times f * f and a length, this is the squared angular frequency times length over gravity:
// length 10 and period 20 give about 0.1. The value of kGravity calls for metres and seconds.
constexpr double kFourPiSquaredOverG = 4.0 * kPi * kPi / kGravity;

} // namespace

void WellResponseResidual(int m, int, double p[], double r[]) {
    const double* c = FitConstants;
    const int options = OptionBits(c[5]);
    // Fitting the logarithm keeps t positive whatever step the solver takes.
    const double t = std::pow(10.0, p[0]);
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i], f = 1.0 / x;
        const double dd = std::sqrt(kPi * f / (c[3] * t)) * (kPi / 2.0) * c[1] * c[1] / (c[0] * c[0]);
        // The response is the amplitude over the modulus of a number with parts ee and dd; the
        // damping dd enters both parts.
        const double ee = 1.0 - f * f * p[1] * kFourPiSquaredOverG + dd;
        const double bb = (options & 2) ? c[4] * ForcingAmplitude(x) : c[4] * c[2];
        r[i] = WellResidual(FitY[i], bb / std::sqrt(ee * ee + dd * dd), options);
    }
}

void WellResponseSimpleResidual(int m, int, double p[], double r[]) {
    const double* c = FitConstants;
    const int options = OptionBits(c[3]);
    // This one divisor takes the place of c[0]^2 * sqrt(c[3] * t) in WellResponseResidual. The
    // constants are laid out differently here, with the options in c[3].
    const double a = std::pow(10.0, p[0]);
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i], f = 1.0 / x;
        const double dd = std::sqrt(kPi * f) * (kPi / 2.0) * c[1] * c[1] / a;
        const double ee = 1.0 - f * f * p[1] * kFourPiSquaredOverG + dd;
        const double bb = (options & 2) ? c[0] * ForcingAmplitude(x) : c[0] * c[2];
        r[i] = WellResidual(FitY[i], bb / std::sqrt(ee * ee + dd * dd), options);
    }
}

void WellResponseAmpResidual(int m, int, double p[], double r[]) {
    const double* c = FitConstants;
    // Same model as WellResponseSimpleResidual, but the amplitude factor is the fitted p[2], so
    // the constants move down one slot.
    const int options = OptionBits(c[2]);
    const double a = std::pow(10.0, p[0]);
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i], f = 1.0 / x;
        const double dd = std::sqrt(kPi * f) * (kPi / 2.0) * c[0] * c[0] / a;
        const double ee = 1.0 - f * f * p[1] * kFourPiSquaredOverG + dd;
        const double bb = (options & 2) ? p[2] * ForcingAmplitude(x) : p[2] * c[1];
        r[i] = WellResidual(FitY[i], bb / std::sqrt(ee * ee + dd * dd), options);
    }
}

namespace {

// Shared Kelvin response: alpha = rw sqrt(2 pi f storage / T), w = pi f rc^2 / T.
double KelvinResponse(double period, double storage, double t, double rw, double rc, double le,
                      double amplitude) {
    const double f = 1.0 / period;
    const double alpha = rw * std::sqrt(2.0 * kPi * f * storage / t);
    const double w = kPi * f * rc * rc / t;
    const double dd = w * KelvinKer0(alpha);
    // kei is negative for small alpha, starting at -pi / 4, so subtracting it raises ee there. ee
    // and dd play the same parts as in the callbacks above.
    const double ee = 1.0 - f * f * le * kFourPiSquaredOverG - w * KelvinKei0(alpha);
    return amplitude / std::sqrt(ee * ee + dd * dd);
}

} // namespace

void WellKelvinAmpResidual(int m, int, double p[], double r[]) {
    const double* c = FitConstants;
    const int options = OptionBits(c[5]);
    const double t = std::pow(10.0, p[0]);
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i];
        const double bb = (options & 2) ? p[2] * ForcingAmplitude(x) : p[2] * c[3];
        // Storage is the product of two constants, while the length p[1] and the amplitude factor
        // p[2] are fitted along with t.
        r[i] = WellResidual(FitY[i], KelvinResponse(x, c[0] * c[4], t, c[2], c[1], p[1], bb), options);
    }
}

void WellKelvinResidual(int m, int, double p[], double r[]) {
    const double* c = FitConstants;
    const int options = OptionBits(c[6]);
    const double t = std::pow(10.0, p[0]);
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i];
        const double bb = (options & 2) ? p[1] * ForcingAmplitude(x) : p[1] * c[5];
        // Here the length is the constant c[1] and p[1] is the amplitude factor. Storage comes
        // from a fixed base-10 logarithm in c[0], times c[2].
        r[i] = WellResidual(FitY[i], KelvinResponse(x, c[2] * std::pow(10.0, c[0]), t, c[4], c[3], c[1], bb),
                            options);
    }
}

void WellKelvinStorResidual(int m, int, double p[], double r[]) {
    const double* c = FitConstants;
    const int options = OptionBits(c[5]);
    const double t = std::pow(10.0, p[0]);
    // The third parameter is the base-10 logarithm of storage before the factor c[1], which keeps
    // storage / t from changing sign during the fit; the length stays fixed in c[0].
    const double s = std::pow(10.0, p[2]);
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i];
        const double bb = (options & 2) ? p[1] * ForcingAmplitude(x) : p[1] * c[4];
        r[i] = WellResidual(FitY[i], KelvinResponse(x, c[1] * s, t, c[3], c[2], c[0], bb), options);
    }
}
