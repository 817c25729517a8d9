/*
 * Least squares fits of straight lines, log-space lines and nonlinear models, with the gamma
 * function code that supplies their goodness of fit. Line fits are direct sums in FitLineT, and
 * the power and exponential fits map their data and hand it on to that template. Nonlinear fits
 * place the data in the global arrays FitX and FitY, then SolveNonlinear drives GSL, which calls
 * back through EvaluateResiduals into a residual function that reads those same arrays. The arrays
 * must be filled before the solve and left alone until it returns, so two nonlinear fits cannot
 * overlap.
 */
#include "core/numerics/statistics.h"

#include "core/gsl_quiet.h"
#include "core/math_constants.h"
#include "core/quantiles.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

// Data of the current nonlinear fit, held in float even for the double callbacks. Besides the n
// points, FitX[n] carries a fixed offset that PowerOffsetResidual reads.
float FitX[kFitCapacity];
float FitY[kFitCapacity];
double FitConstants[kFitConstantCount];

QZ_Stati::QZ_Stati() = default;
QZ_Stati::~QZ_Stati() = default;

namespace {

constexpr double kE = 2.718281828459045;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Iteration limit of the incomplete gamma sums: both need about sqrt(a) terms once a is large.
int GammaIterationLimit(double a) {
    const double limit = 100.0 + 10.0 * std::sqrt(std::fabs(a));
    // The negated comparison also catches NaN and infinity, whose conversion to int would be
    // undefined. An ordinary value such as a = 100 gives 100 + 10 * 10 = 200 terms.
    if (!(limit < 1.0e6))
        return 1000000;
    return static_cast<int>(limit);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Special functions

double LogGamma(double x) {
    // Lanczos approximation for x > 0. The order of the coefficients matters: the loop raises t
    // before dividing, so the divisors run x, x + 1, x + 2 and so on. At x = 1 the sum is about
    // 41.6244, both parts of the return value are 4.6476, and the result is ln 1 = 0.
    static const double coefficients[6] = {76.18009173,  -86.50532033,  24.01409822,
                                           -1.231739516, 0.00120858003, -5.36382e-6};
    double t = x - 1.0;
    double tmp = t + 5.5;
    tmp -= (t + 0.5) * std::log(tmp);
    double ser = 1.0;
    for (double c : coefficients) {
        t += 1.0;
        ser += c / t;
    }
    return std::log(2.50662827465 * ser) - tmp;
}

// Regularised lower incomplete gamma function P(a, x) from its power series, where each term is
// the previous one times x / (a + k). Returns 1 on convergence and 0 when the term limit is
// reached; *result is written either way. For a = 1, x = 1 the sum tends to e - 1, and the
// prefactor 1/e turns it into 0.632.
int GammaSeries(double* result, double a, double x, double* lnGammaA) {
    *lnGammaA = LogGamma(a);
    // Handled apart because the closing formula takes log(x). *lnGammaA is already set at this
    // point, so both outputs are valid on this path too.
    if (x <= 0.0) {
        *result = 0.0;
        return 1;
    }
    double ap = a;
    double del = 1.0 / a;
    double sum = del;
    const int limit = GammaIterationLimit(a);
    int converged = 0;
    for (int k = 0; k < limit; ++k) {
        ap += 1.0;
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * 3e-7) {
            converged = 1;
            break;
        }
    }
    *result = sum * std::exp(a * std::log(x) - x - *lnGammaA);
    return converged;
}

// Regularised upper function Q(a, x) = 1 - P(a, x) from its continued fraction, with the same
// return codes as GammaSeries. For a = 1 the fraction g is 1/x from the first pass on and the
// result reduces to exp(-x).
int GammaContinuedFraction(double* result, double a, double x, double* lnGammaA) {
    *lnGammaA = LogGamma(a);
    double gOld = 0.0, g = 0.0;
    double a0 = 1.0, a1 = x, b0 = 0.0, b1 = 1.0, fac = 1.0;
    const int limit = GammaIterationLimit(a);
    int converged = 0;
    for (int k = 1; k <= limit; ++k) {
        const double ana = k - a;
        // Each pass advances the numerator and denominator recurrences by two steps. Multiplying
        // by fac, the reciprocal of the last a1, keeps them near unit size; unscaled they would
        // grow until they overflow, although only their ratio matters.
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        const double anf = k * fac;
        a1 = x * a0 + anf * a1;
        b1 = x * b0 + anf * b1;
        // A zero denominator gives no usable ratio, so this pass leaves g and fac as they were and
        // the recurrence moves on.
        if (a1 != 0.0) {
            fac = 1.0 / a1;
            g = b1 * fac;
            if (std::fabs((g - gOld) / g) < 3e-7) {
                converged = 1;
                break;
            }
            gOld = g;
        }
    }
    *result = std::exp(a * std::log(x) - x - *lnGammaA) * g;
    return converged;
}

double GammaQ(double a, double x) {
    double result = 0.0, lnGammaA = 0.0;
    // The series converges quickly below a + 1 and the continued fraction above it. The first
    // yields P and needs the complement, the second yields Q directly, which keeps small tail
    // probabilities from being lost in 1 - P.
    if (x < a + 1.0) {
        GammaSeries(&result, a, x, &lnGammaA);
        return 1.0 - result;
    }
    GammaContinuedFraction(&result, a, x, &lnGammaA);
    return result;
}

double StudentTQuantile(double p, int dof) {
    // No distribution exists without a degree of freedom. The NaN carries through to the interval
    // half-widths in SolveNonlinear when a fit has as many determined parameters as points.
    if (dof < 1)
        return kNaN;
    return StudentTInverse(p, static_cast<double>(dof));
}

// ---------------------------------------------------------------------------------------------
// Straight lines

namespace {

// Fits y = a + b x, weighted by 1 / sigma^2 when sigma is given. It needs at least two distinct x
// values, since the slope divides by their spread, and nonzero sigmas. The outputs a, b, sigA and
// sigB are required, while r2, chi2 and q may be null.
template <class T>
void FitLineT(const T* x, const T* y, int n, const double* sigma, double* a, double* b, double* sigA,
              double* sigB, double* r2, double* chi2, double* q) {
    double s = 0.0, sx = 0.0, sy = 0.0;
    if (sigma) {
        for (int i = 0; i < n; ++i) {
            const double w = 1.0 / (sigma[i] * sigma[i]);
            s += w;
            sx += x[i] * w;
            sy += y[i] * w;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            sx += x[i];
            sy += y[i];
        }
        s = n;
    }
    // Measuring x from its weighted mean decouples slope and intercept. For the points (0,1),
    // (1,3), (2,5) the mean is 1, t is -1, 0, 1, st2 is 2 and the slope sum is 4, so the slope is
    // 2 and the intercept (9 - 3 * 2) / 3 = 1.
    const double sxoss = sx / s;
    double st2 = 0.0, slope = 0.0;
    for (int i = 0; i < n; ++i) {
        if (sigma) {
            const double t = (x[i] - sxoss) / sigma[i];
            st2 += t * t;
            slope += t * y[i] / sigma[i];
        } else {
            const double t = x[i] - sxoss;
            st2 += t * t;
            slope += t * y[i];
        }
    }
    slope /= st2;
    const double intercept = (sy - sx * slope) / s;
    double sa = std::sqrt((1.0 + sx * sx / (s * st2)) / s);
    double sb = std::sqrt(1.0 / st2);

    const double ymean = sy / s;
    double c2 = 0.0, sstot = 0.0;
    for (int i = 0; i < n; ++i) {
        const double sig = sigma ? sigma[i] : 1.0;
        const double d = (y[i] - intercept - slope * x[i]) / sig;
        const double e = (y[i] - ymean) / sig;
        c2 += d * d;
        sstot += e * e;
    }
    double prob = 1.0;
    // Known sigmas allow a real test: the chance of a chi-square this large with n - 2 degrees of
    // freedom. Without them the scatter about the line has to stand in for the measurement error,
    // so it scales the uncertainties instead and q stays 1. That estimate needs n > 2.
    if (sigma) {
        prob = GammaQ(0.5 * (n - 2), 0.5 * c2);
    } else {
        const double sigdat = std::sqrt(c2 / (n - 2));
        sa *= sigdat;
        sb *= sigdat;
    }
    *a = intercept;
    *b = slope;
    *sigA = sa;
    *sigB = sb;
    // Compares the residual sum with the scatter about the weighted mean, so y values that are all
    // equal leave no finite r2.
    if (r2)
        *r2 = 1.0 - c2 / sstot;
    if (chi2)
        *chi2 = c2;
    if (q)
        *q = prob;
}

// Log-space line fits: X from the mapping of x, Y = log10(y - y0) or -30 at or below y0.
template <class T, class MapX>
void FitLogLineT(const T* x, const T* y, T y0, int n, const double* sigma, MapX mapX, double* A, double* b,
                 double* sigB, double* sigA, double* r2, double* chi2, double* q) {
    // The test on n keeps a negative count from becoming a huge size_t.
    std::vector<T> xs(n > 0 ? static_cast<size_t>(n) : 0), ys(xs.size());
    for (int i = 0; i < n; ++i) {
        xs[i] = mapX(x[i]);
        // A point at or below y0 is not dropped: it enters the line at -30 with its usual weight.
        // Any sigma passed in applies to these log10 values, not to y itself.
        ys[i] = y[i] > y0 ? static_cast<T>(std::log10(y[i] - y0)) : static_cast<T>(-30);
    }
    double intercept = 0.0;
    // The parameter lists differ in order: this family takes sigB before sigA, FitLineT the
    // reverse. All are double pointers, so a swap would compile unnoticed. sigA remains the
    // uncertainty of log10(A), because only the intercept is converted back.
    FitLineT(xs.data(), ys.data(), n, sigma, &intercept, b, sigA, sigB, r2, chi2, q);
    *A = std::pow(10.0, intercept);
}

} // namespace

void FitLine(const double* x, const double* y, int n, const double* sigma, double* a, double* b, double* sigA,
             double* sigB, double* r2, double* chi2, double* q) {
    FitLineT(x, y, n, sigma, a, b, sigA, sigB, r2, chi2, q);
}

void FitLineF(const float* x, const float* y, int n, const double* sigma, double* a, double* b, double* sigA,
              double* sigB, double* r2, double* chi2, double* q) {
    FitLineT(x, y, n, sigma, a, b, sigA, sigB, r2, chi2, q);
}

// Model y = y0 + A (x - x0)^b, a straight line in log10(x - x0). An x at or below x0 is placed at
// -30, in the same way as y.
void FitPowerLaw(const double* x, const double* y, double x0, double y0, int n, const double* sigma,
                 double* A, double* b, double* sigB, double* sigA, double* r2, double* chi2, double* q) {
    auto mapX = [x0](double v) { return v > x0 ? std::log10(v - x0) : -30.0; };
    FitLogLineT(x, y, y0, n, sigma, mapX, A, b, sigB, sigA, r2, chi2, q);
}

void FitPowerLawF(const float* x, const float* y, float x0, float y0, int n, const double* sigma, double* A,
                  double* b, double* sigB, double* sigA, double* r2, double* chi2, double* q) {
    auto mapX = [x0](float v) { return v > x0 ? std::log10(v - x0) : -30.0f; };
    FitLogLineT(x, y, y0, n, sigma, mapX, A, b, sigB, sigA, r2, chi2, q);
}

// Model y = y0 + A 10^(b (x - x0)); only y is taken to logarithms. The base is 10, so a rate for
// base e is b ln 10. With offsets of 0, the points (1, 20) and (2, 200) give b = 1 and A = 2.
void FitExponential(const double* x, const double* y, double x0, double y0, int n, const double* sigma,
                    double* A, double* b, double* sigB, double* sigA, double* r2, double* chi2, double* q) {
    auto mapX = [x0](double v) { return v - x0; };
    FitLogLineT(x, y, y0, n, sigma, mapX, A, b, sigB, sigA, r2, chi2, q);
}

void FitExponentialF(const float* x, const float* y, float x0, float y0, int n, const double* sigma,
                     double* A, double* b, double* sigB, double* sigA, double* r2, double* chi2, double* q) {
    auto mapX = [x0](float v) { return v - x0; };
    FitLogLineT(x, y, y0, n, sigma, mapX, A, b, sigB, sigA, r2, chi2, q);
}

// The exponent's uncertainty precedes the prefactor's in this call, following the order of
// FitPowerLawF.
void FitPowerLawRecord(const float* x, const float* y, float x0, float y0, int n, const double* sigma,
                       PowerLawFitResult* out) {
    FitPowerLawF(x, y, x0, y0, n, sigma, &out->prefactor, &out->exponent, &out->sigExponent,
                 &out->sigLogPrefactor, &out->r2, &out->chi2, &out->q);
}

void RemoveLinearTrend(double* v, int n) {
    if (n < 1)
        return;
    std::vector<double> index(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        index[i] = i;
    double a = 0, b = 0, sa = 0, sb = 0;
    FitLine(index.data(), v, n, nullptr, &a, &b, &sa, &sb, nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i)
        v[i] -= a + b * i;
}

void FitLineRecord(const double* x, const double* y, int n, const double* sigma, LineFitResult* out) {
    FitLine(x, y, n, sigma, &out->a, &out->b, &out->sigA, &out->sigB, &out->r2, &out->chi2, &out->q);
}

void FitLineFRecord(const float* x, const float* y, int n, const double* sigma, LineFitResult* out) {
    FitLineF(x, y, n, sigma, &out->a, &out->b, &out->sigA, &out->sigB, &out->r2, &out->chi2, &out->q);
}

// ---------------------------------------------------------------------------------------------
// Nonlinear least squares
//
// Levenberg-Marquardt of gsl_multifit_nlinear with a forward-difference Jacobian. Bounds are honoured
// by solving for an internal variable u with p = lo + (hi - lo)(1 + sin u)/2, so every trial point
// lies inside [lo, hi]; the intervals come from the Jacobian in the caller's parameters at the
// solution. Maximum-iteration and no-progress stops keep the last point when it is finite: single
// precision callbacks often end on their own rounding noise.

namespace {

// State handed through GSL's void pointer to the evaluation functions. The entry functions set
// exactly one of fn and fnD, and that choice selects the float or double buffers. SolveNonlinear
// sizes the buffers; the bounds are borrowed from the caller and must outlive the solve.
struct FitProblem {
    ResidualCallback fn = nullptr;
    ResidualCallbackD fnD = nullptr;
    int nParams = 0;
    const double* lower = nullptr;
    const double* upper = nullptr;
    bool bounded = false;
    double step = 0.0; // relative finite-difference step
    std::vector<float> paramsF, residualsF;
    std::vector<double> paramsD, residualsD;
};

// For bounds 0 and 10, u = 0 gives 5 and u = pi/2 gives 10. The sine makes the mapping periodic,
// so the solver may move u freely.
double FromInternal(double u, double lo, double hi) {
    return lo + (hi - lo) * 0.5 * (1.0 + std::sin(u));
}

double ToInternal(double p, double lo, double hi) {
    // Equal bounds pin the parameter: the division below would be by zero, and FromInternal
    // returns lo for any u. Otherwise a start outside the bounds is pulled in as well; with bounds
    // 0 and 10, a start of 0 becomes 0.000005.
    if (hi == lo)
        return 0.0;
    // A start on a bound is moved just inside: there d p / d u is 0 and the parameter could not leave.
    const double s = std::clamp(2.0 * (p - lo) / (hi - lo) - 1.0, -1.0 + 1e-6, 1.0 - 1e-6);
    return std::asin(s);
}

// Residual function in GSL's form. It converts the trial point to the caller's parameters, runs
// the callback on the buffers in FitProblem and copies the residuals out. The data points do not
// pass through here, since callbacks read FitX and FitY themselves. Success is reported whatever
// the residuals contain.
int EvaluateResiduals(const gsl_vector* v, void* data, gsl_vector* f) {
    auto* problem = static_cast<FitProblem*>(data);
    const int m = static_cast<int>(f->size);
    for (int j = 0; j < problem->nParams; ++j) {
        double p = gsl_vector_get(v, j);
        if (problem->bounded)
            p = FromInternal(p, problem->lower[j], problem->upper[j]);
        if (problem->fn)
            problem->paramsF[j] = static_cast<float>(p);
        else
            problem->paramsD[j] = p;
    }
    if (problem->fn) {
        problem->fn(m, problem->nParams, problem->paramsF.data(), problem->residualsF.data());
        for (int i = 0; i < m; ++i)
            gsl_vector_set(f, i, problem->residualsF[i]);
    } else {
        problem->fnD(m, problem->nParams, problem->paramsD.data(), problem->residualsD.data());
        for (int i = 0; i < m; ++i)
            gsl_vector_set(f, i, problem->residualsD[i]);
    }
    return GSL_SUCCESS;
}

// Forward differences with the step h_df max(|p_j|, 1): a step relative to |p_j| alone vanishes for
// a parameter that sits near zero and leaves its Jacobian column to rounding noise.
int EvaluateJacobian(const gsl_vector* v, void* data, gsl_matrix* jac) {
    auto* problem = static_cast<FitProblem*>(data);
    const size_t n = jac->size1, p = jac->size2;
    std::vector<double> point(p);
    for (size_t j = 0; j < p; ++j)
        point[j] = gsl_vector_get(v, j);
    // The base residuals are computed afresh, so one Jacobian costs p + 1 callback runs. Each
    // result is copied out of the shared buffer before the next run overwrites it.
    std::vector<double> base(n), moved(n);
    gsl_vector_view pointView = gsl_vector_view_array(point.data(), p);
    gsl_vector_view baseView = gsl_vector_view_array(base.data(), n);
    gsl_vector_view movedView = gsl_vector_view_array(moved.data(), n);
    EvaluateResiduals(&pointView.vector, data, &baseView.vector);
    for (size_t j = 0; j < p; ++j) {
        const double original = point[j];
        point[j] = original + problem->step * std::max(std::fabs(original), 1.0);
        // The step is taken back from the stored sum, because rounding in the addition can make it
        // differ from the requested one, and the quotient needs the step actually made.
        const double h = point[j] - original;
        EvaluateResiduals(&pointView.vector, data, &movedView.vector);
        for (size_t i = 0; i < n; ++i)
            gsl_matrix_set(jac, i, j, (moved[i] - base[i]) / h);
        // Restored so that the next column differs from the base point in one parameter only.
        point[j] = original;
    }
    return GSL_SUCCESS;
}

// Frees the GSL workspace on every return path of SolveNonlinear. It must not be copied, as both
// copies would free the same pointer.
struct Workspace {
    gsl_multifit_nlinear_workspace* w = nullptr;
    ~Workspace() {
        if (w)
            gsl_multifit_nlinear_free(w);
    }
};

// GSL's default error handler aborts the program, whereas SolveNonlinear relies on status codes
// and null results. The object is therefore created ahead of the first GSL call there. It has no
// destructor, so nothing is restored at the end of the scope.
struct GslHandlerOff {
    GslHandlerOff() { QuietGsl(); }
};

// Shared core of the nonlinear fits. params must hold 2 * nParams values: the start values on
// entry, then the solution followed by the interval half-widths. Returns the residual variance, or
// -1 on failure; params is written only after the last failure check, so a failed fit leaves the
// start values intact.
double SolveNonlinear(int n, FitProblem& problem, double* params, int nParams, const double* lower,
                      const double* upper) {
    if (n < 1 || n > kFitMaxPoints || nParams < 1 || nParams > kFitMaxParams || n < nParams)
        return -1.0;
    const bool single = problem.fn != nullptr;
    problem.nParams = nParams;
    problem.paramsF.assign(static_cast<size_t>(nParams), 0.0f);
    problem.paramsD.assign(static_cast<size_t>(nParams), 0.0);
    problem.residualsF.assign(static_cast<size_t>(n), 0.0f);
    problem.residualsD.assign(static_cast<size_t>(n), 0.0);
    problem.lower = lower;
    problem.upper = upper;
    // Bounds take effect only when both arrays are given; a single one is ignored.
    problem.bounded = lower != nullptr && upper != nullptr;

    GslHandlerOff handlerOff;
    gsl_multifit_nlinear_parameters settings = gsl_multifit_nlinear_default_parameters();
    // A relative step of sqrt(DBL_EPSILON) is below the resolution of a float model.
    problem.step = single ? std::sqrt(FLT_EPSILON) : std::sqrt(DBL_EPSILON);

    gsl_multifit_nlinear_fdf fdf;
    fdf.f = EvaluateResiduals;
    fdf.df = EvaluateJacobian;
    fdf.fvv = nullptr;
    fdf.n = static_cast<size_t>(n);
    fdf.p = static_cast<size_t>(nParams);
    fdf.params = &problem;

    std::vector<double> start(static_cast<size_t>(nParams));
    for (int j = 0; j < nParams; ++j)
        start[j] = problem.bounded ? ToInternal(params[j], lower[j], upper[j]) : params[j];
    gsl_vector_view startView = gsl_vector_view_array(start.data(), static_cast<size_t>(nParams));

    Workspace solver;
    solver.w = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &settings, fdf.n, fdf.p);
    if (!solver.w)
        return -1.0;
    if (gsl_multifit_nlinear_init(&startView.vector, &fdf, solver.w) != GSL_SUCCESS)
        return -1.0;
    // Looser tolerances for float callbacks, whose residuals resolve only about seven digits. The
    // 0.0 passed to the driver below is the tolerance on the change of the residual sum.
    const double xtol = single ? 1e-6 : 1e-10;
    const double gtol = single ? 1e-6 : 1e-10;
    int info = 0;
    const int status = gsl_multifit_nlinear_driver(500, xtol, gtol, 0.0, nullptr, nullptr, &info, solver.w);
    if (status != GSL_SUCCESS && status != GSL_EMAXITER && status != GSL_ENOPROG)
        return -1.0;

    const gsl_vector* solution = gsl_multifit_nlinear_position(solver.w);
    std::vector<double> p(static_cast<size_t>(nParams));
    for (int j = 0; j < nParams; ++j) {
        double v = gsl_vector_get(solution, j);
        if (problem.bounded)
            v = FromInternal(v, lower[j], upper[j]);
        // The range test has to precede the cast, because converting a double beyond the float
        // range is undefined. Rounding to float makes the reported solution the very point at
        // which the callback is evaluated for the statistics.
        if (!std::isfinite(v) || (single && std::fabs(v) > FLT_MAX))
            return -1.0;
        if (single)
            v = static_cast<float>(v);
        p[j] = v;
    }

    // Residuals, Jacobian rank and (J^T J)^-1 in the caller's parameters at the solution.
    problem.bounded = false;
    gsl_vector_view solutionView = gsl_vector_view_array(p.data(), static_cast<size_t>(nParams));
    // A second workspace is needed because the first holds derivatives with respect to u. Its init
    // evaluates residuals and Jacobian at the solution, after the bounds mapping has been switched
    // off. The forward step can thus reach slightly past an upper bound: at 10 in float by about
    // 0.0035, which callbacks have to tolerate.
    Workspace at;
    at.w = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &settings, fdf.n, fdf.p);
    if (!at.w || gsl_multifit_nlinear_init(&solutionView.vector, &fdf, at.w) != GSL_SUCCESS)
        return -1.0;
    const gsl_matrix* jac = gsl_multifit_nlinear_jac(at.w);
    const gsl_vector* residuals = gsl_multifit_nlinear_residual(at.w);

    gsl_matrix* qr = gsl_matrix_alloc(fdf.n, fdf.p);
    gsl_matrix* covar = gsl_matrix_alloc(fdf.p, fdf.p);
    gsl_vector* tau = gsl_vector_alloc(fdf.p);
    gsl_permutation* perm = gsl_permutation_alloc(fdf.p);
    gsl_vector* norm = gsl_vector_alloc(fdf.p);
    // GSL's free functions accept null, so this cleans up whichever allocation failed. These five
    // objects have no owner, and any return added further down must free them too.
    if (!qr || !covar || !tau || !perm || !norm) {
        gsl_matrix_free(qr);
        gsl_matrix_free(covar);
        gsl_vector_free(tau);
        gsl_permutation_free(perm);
        gsl_vector_free(norm);
        return -1.0;
    }
    gsl_matrix_memcpy(qr, jac);
    int signum = 0;
    // The pivoted factorisation serves only to find the rank, with the negative tolerance
    // selecting GSL's default. It overwrites qr, which is why the Jacobian is copied in again
    // afterwards.
    gsl_linalg_QRPT_decomp(qr, tau, perm, &signum, norm);
    const int rank = static_cast<int>(gsl_linalg_QRPT_rank(qr, -1.0));
    // (J^T J)^-1 in double from the Jacobian with its columns scaled to unit length: K and p of an
    // Omori law differ in scale by K, and a rank cut relative to the largest column (or one at float
    // resolution) took a well-determined K for a dependent column and gave it an interval of 0.
    gsl_matrix_memcpy(qr, jac);
    std::vector<double> columnNorm(fdf.p, 0.0);
    for (size_t j = 0; j < fdf.p; ++j) {
        gsl_vector_view column = gsl_matrix_column(qr, j);
        columnNorm[j] = gsl_blas_dnrm2(&column.vector);
        // A column of zeros, from a parameter without influence on the residuals, stays unscaled;
        // its covariance entries are set to 0 below instead of being divided by 0.
        if (columnNorm[j] > 0.0)
            gsl_vector_scale(&column.vector, 1.0 / columnNorm[j]);
    }
    gsl_multifit_nlinear_covar(qr, 20.0 * static_cast<double>(fdf.n + fdf.p) * DBL_EPSILON, covar);
    for (size_t j = 0; j < fdf.p; ++j)
        for (size_t k = 0; k < fdf.p; ++k) {
            // Undoes the scaling: entry (j, k) of the scaled inverse is too large by the product
            // of the two column norms. With a norm of 100, a scaled diagonal entry of 1 becomes
            // 0.0001.
            const double d = columnNorm[j] * columnNorm[k];
            gsl_matrix_set(covar, j, k, d > 0.0 ? gsl_matrix_get(covar, j, k) / d : 0.0);
        }

    // Only independent parameters use up degrees of freedom, so a rank-deficient fit counts fewer
    // than nParams.
    const int dof = n - rank;
    double s2 = 0.0;
    if (single) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float r = static_cast<float>(gsl_vector_get(residuals, i));
            sum += r * r;
        }
        s2 = static_cast<float>(sum / static_cast<float>(dof));
    } else {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double r = gsl_vector_get(residuals, i);
            sum += r * r;
        }
        s2 = sum / dof;
    }
    // Two-sided 95% intervals: the t quantile at 0.975.
    const double tq = StudentTQuantile(0.975, dof);
    // For two parameters, params[0] and params[1] receive the solution and params[2] and params[3]
    // their half-widths.
    for (int j = 0; j < nParams; ++j) {
        params[j] = p[j];
        params[nParams + j] = tq * std::sqrt(s2 * gsl_matrix_get(covar, j, j));
    }
    gsl_matrix_free(qr);
    gsl_matrix_free(covar);
    gsl_vector_free(tau);
    gsl_permutation_free(perm);
    gsl_vector_free(norm);
    return s2;
}

// Reads x[0] to x[n], so x must hold n + 1 values even for models that ignore the last one; y
// needs only n. kFitCapacity has to stay above kFitMaxPoints to leave room for the extra slot.
bool CopyToFitArrays(const double* x, const double* y, int n) {
    if (n < 1 || n > kFitMaxPoints)
        return false;
    for (int i = 0; i < n; ++i) {
        FitX[i] = static_cast<float>(x[i]);
        FitY[i] = static_cast<float>(y[i]);
    }
    FitX[n] = static_cast<float>(x[n]);
    return true;
}

// Checked before the copy so that a rejected parameter count leaves FitX and FitY untouched. The
// test for fewer points than parameters comes later, in SolveNonlinear, when the arrays have
// already been overwritten.
bool ParamsFit(int n, int nParams) {
    return n >= 1 && n <= kFitMaxPoints && nParams >= 1 && nParams <= kFitMaxParams;
}

} // namespace

// For callers that have filled FitX and FitY themselves, including FitX[n] if the callback reads
// it.
double FitNonlinearOnFitArrays(int n, ResidualCallback fn, double* params, int nParams, const double* lower,
                               const double* upper) {
    FitProblem problem;
    problem.fn = fn;
    return SolveNonlinear(n, problem, params, nParams, lower, upper);
}

double FitNonlinearOnFitArraysD(int n, ResidualCallbackD fn, double* params, int nParams, const double* lower,
                                const double* upper) {
    FitProblem problem;
    problem.fnD = fn;
    return SolveNonlinear(n, problem, params, nParams, lower, upper);
}

double FitNonlinear(const double* x, const double* y, int n, ResidualCallback fn, double* params, int nParams,
                    const double* lower, const double* upper) {
    if (!ParamsFit(n, nParams) || !CopyToFitArrays(x, y, n))
        return -1.0;
    return FitNonlinearOnFitArrays(n, fn, params, nParams, lower, upper);
}

// Double precision covers parameters and residuals; the data still pass through the float arrays.
double FitNonlinearD(const double* x, const double* y, int n, ResidualCallbackD fn, double* params,
                     int nParams, const double* lower, const double* upper) {
    if (!ParamsFit(n, nParams) || !CopyToFitArrays(x, y, n))
        return -1.0;
    return FitNonlinearOnFitArraysD(n, fn, params, nParams, lower, upper);
}

// One parameter, so params needs two elements: the start value, replaced by the result, and its
// half-width. The unnamed last argument has no effect.
double FitBinomial(const double* x, const double* y, int n, double* params, int) {
    return FitNonlinear(x, y, n, BinomialResidual, params, 1, nullptr, nullptr);
}

// The flag picks the model to match y, cumulative values or densities. Both models take the same
// two parameters, mean and variance, so start values suit either.
double FitNormal(const double* x, const double* y, int n, double* params, int cumulative) {
    return FitNonlinear(x, y, n, cumulative ? NormalCdfResidual : NormalPdfResidual, params, 2, nullptr,
                        nullptr);
}

double FitPoisson(const double* x, const double* y, int n, double* params, int) {
    return FitNonlinear(x, y, n, PoissonResidual, params, 1, nullptr, nullptr);
}

double FitWeibull(const double* x, const double* y, int n, double* params, int cumulative) {
    return FitNonlinear(x, y, n, cumulative ? WeibullCdfResidual : WeibullPdfResidual, params, 2, nullptr,
                        nullptr);
}

double FitGaussianDecay(const double* x, const double* y, int n, double* params) {
    return FitNonlinear(x, y, n, GaussianDecayResidual, params, 2, nullptr, nullptr);
}

double FitAllanFactor(const double* x, const double* y, int n, double* params) {
    return FitNonlinear(x, y, n, AllanFactorResidual, params, 2, nullptr, nullptr);
}

double FitPowerCutoff(const double* x, const double* y, int n, double* params) {
    return FitNonlinear(x, y, n, PowerCutoffResidual, params, 3, nullptr, nullptr);
}

double FitArctanStep(const double* x, const double* y, int n, double* params) {
    return FitNonlinear(x, y, n, ArctanStepResidual, params, 4, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Residual callbacks

void SineResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = FitY[i] - (p[0] * std::sin((FitX[i] + p[1]) * static_cast<float>(kPi / 180.0)) + p[2]);
}

void SineRadResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = FitY[i] - (p[0] * std::sin(FitX[i] + p[1]) + p[2]);
}

// In double and in logarithms: the binomial coefficient overflows a float long before m = 300.
void BinomialResidual(int m, int, float p[], float r[]) {
    const double prob = static_cast<double>(p[0]) / m;
    const double lnM = std::lgamma(m + 1.0);
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i];
        const double lnC = lnM - std::lgamma(i + 1.0) - std::lgamma(m - i + 1.0);
        double model;
        if (prob > 0.0 && prob < 1.0)
            model = std::exp(lnC + x * std::log(prob) + (m - i) * std::log1p(-prob));
        else {
            // A vanishing power must not meet an overflowing coefficient (0 x inf).
            const double power = std::pow(prob, x) * std::pow(1.0 - prob, m - i);
            model = power == 0.0 ? 0.0 : std::exp(lnC) * power;
        }
        r[i] = static_cast<float>(FitY[i] - model);
    }
}

void NormalPdfResidual(int m, int, float p[], float r[]) {
    const float e = static_cast<float>(kE);
    for (int i = 0; i < m; ++i) {
        const float d = FitX[i] - p[0];
        const float model =
            std::pow(e, -d * d / (2.0f * p[1])) / std::sqrt(2.0f * static_cast<float>(kPi) * p[1]);
        r[i] = FitY[i] - model;
    }
}

void NormalCdfResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = FitY[i] - (1.0f + std::erf((FitX[i] - p[0]) / std::sqrt(2.0f * p[1]))) * 0.5f;
}

void WeibullPdfResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i) {
        const float x = FitX[i];
        float model = 0.0f;
        if (x >= 0.0f) {
            const float u = x / p[0];
            model = (p[1] / p[0]) * std::pow(u, p[1] - 1.0f) * std::exp(-std::pow(u, p[1]));
        }
        r[i] = FitY[i] - model;
    }
}

void WeibullCdfResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i) {
        const float x = FitX[i];
        const float model = x < 0.0f ? 0.0f : 1.0f - std::exp(-std::pow(x / p[0], p[1]));
        r[i] = FitY[i] - model;
    }
}

// In double and in logarithms: p0^x / i! overflows a float for counts near 40.
void PoissonResidual(int m, int, float p[], float r[]) {
    const double lambda = p[0];
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i];
        double model;
        if (lambda > 0.0)
            model = std::exp(x * std::log(lambda) - lambda - std::lgamma(i + 1.0));
        else
            model = std::pow(lambda, x) * std::pow(kE, -lambda) / std::exp(std::lgamma(i + 1.0));
        r[i] = static_cast<float>(FitY[i] - model);
    }
}

void PowerCutoffResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = FitY[i] - p[0] * std::pow(FitX[i], -p[1]) * std::exp(-FitX[i] / p[2]);
}

void AllanFactorResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = FitY[i] - (1.0f + std::pow(FitX[i] / p[0], p[1]));
}

void GaussianDecayResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = FitY[i] - p[0] * std::exp(-FitX[i] * FitX[i] / (p[1] * p[1]));
}

void PowerResidual(int m, int nParams, float p[], float r[]) {
    for (int i = 0; i < m; ++i) {
        const float model =
            nParams == 2 ? p[0] * std::pow(FitX[i], p[1]) : p[0] * std::pow(FitX[i] - p[2], p[1]);
        r[i] = FitY[i] - model;
    }
}

void PowerOffsetResidual(int m, int, float p[], float r[]) {
    const float x0 = FitX[m];
    for (int i = 0; i < m; ++i)
        r[i] = FitY[i] - p[0] * std::pow(FitX[i] - x0, p[1]);
}

void QuadraticResidual(int m, int, double p[], double r[]) {
    for (int i = 0; i < m; ++i) {
        const double x = FitX[i];
        r[i] = FitY[i] - (p[0] * x * x + p[1] * x + p[2]);
    }
}

void CoreyResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i) {
        const float f = (1.0f - FitX[i] - p[0] * p[0]) / (1.0f - p[1] * p[1] - p[0] * p[0]);
        r[i] = FitY[i] - (1.0f - f) * (1.0f - f) * (1.0f - f * f);
    }
}

void ArctanStepResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = FitY[i] - (p[0] * std::atan((FitX[i] + p[3]) / p[1]) / static_cast<float>(kPi) + p[2]);
}
