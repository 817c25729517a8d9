#pragma once
// General fitting and summary routines: the incomplete gamma function behind goodness-of-fit
// probabilities, straight-line fits and their log-space forms, a nonlinear least-squares driver on
// residual callbacks (single and double precision) and distribution fits; the descriptive statistics
// they report come from core/simple_stats.h.
//
// The nonlinear fits share the static arrays FitX and FitY: one fit at a time in the process.
// The line fits, special functions and statistics keep no state.

#include "core/simple_stats.h" // SimpleStatistics, ComputeSimpleStats

// The class the statistics source is built under; it holds nothing, all routines are free functions.
class QZ_Stati {
public:
    QZ_Stati();
    virtual ~QZ_Stati();
};

// Capacity of the shared fit arrays; a nonlinear fit takes at most kFitMaxPoints points,
// entry n of FitX holding the model constant x0.
constexpr int kFitCapacity = 8000;
constexpr int kFitMaxPoints = kFitCapacity - 1;
// Largest number of parameters of a nonlinear fit.
constexpr int kFitMaxParams = 10;
// Number of constants the well-response callbacks may read from FitConstants.
constexpr int kFitConstantCount = 16;

extern float FitX[kFitCapacity];
extern float FitY[kFitCapacity];
extern double FitConstants[kFitConstantCount];

// Residual callbacks: read m points from FitX/FitY and write m residuals y - model(x).
using ResidualCallback = void (*)(int m, int nParams, float params[], float residuals[]);
using ResidualCallbackD = void (*)(int m, int nParams, double params[], double residuals[]);

struct LineFitResult {
    double a = 0;    // intercept
    double b = 0;    // slope
    double sigA = 0; // standard error of a
    double sigB = 0; // standard error of b
    double r2 = 0;
    double chi2 = 0;
    double q = 0; // goodness-of-fit probability
};

struct PowerLawFitResult {
    double prefactor = 0; // A = 10^intercept
    double exponent = 0;  // slope
    double sigExponent = 0;
    double sigLogPrefactor = 0; // standard error of the log10 intercept
    double r2 = 0;
    double chi2 = 0;
    double q = 0;
};

// Special functions.
double LogGamma(double x); // ln Gamma(x), x > 0 (six-term Lanczos series)
// P(a, x) by series and Q(a, x) by continued fraction; both store ln Gamma(a). They always set the
// result: 1 when the tolerance was reached, 0 when the iteration limit ended the sum (the result is
// then the last estimate).
int GammaSeries(double* result, double a, double x, double* lnGammaA);
int GammaContinuedFraction(double* result, double a, double x, double* lnGammaA);
double GammaQ(double a, double x); // 1 - P(a, x)

// Straight lines y = a + b x. sigma null means unweighted (errors scaled by the scatter, Q = 1).
// r2, chi2 and q may be null.
void FitLine(const double* x, const double* y, int n, const double* sigma, double* a, double* b, double* sigA,
             double* sigB, double* r2, double* chi2, double* q);
void FitLineF(const float* x, const float* y, int n, const double* sigma, double* a, double* b, double* sigA,
              double* sigB, double* r2, double* chi2, double* q);

// log10(y - y0) = log10 A + b log10(x - x0); points at or below an offset get -30 for the log.
// Note the order: the slope's standard error comes before the intercept's.
void FitPowerLaw(const double* x, const double* y, double x0, double y0, int n, const double* sigma,
                 double* A, double* b, double* sigB, double* sigA, double* r2, double* chi2, double* q);
void FitPowerLawF(const float* x, const float* y, float x0, float y0, int n, const double* sigma, double* A,
                  double* b, double* sigB, double* sigA, double* r2, double* chi2, double* q);
// log10(y - y0) = log10 A + b (x - x0).
void FitExponential(const double* x, const double* y, double x0, double y0, int n, const double* sigma,
                    double* A, double* b, double* sigB, double* sigA, double* r2, double* chi2, double* q);
void FitExponentialF(const float* x, const float* y, float x0, float y0, int n, const double* sigma,
                     double* A, double* b, double* sigB, double* sigA, double* r2, double* chi2, double* q);
void FitPowerLawRecord(const float* x, const float* y, float x0, float y0, int n, const double* sigma,
                       PowerLawFitResult* out);
// Subtracts the least-squares line over the index 0 .. n-1.
void RemoveLinearTrend(double* v, int n);

// The line fits with their seven results in one record.
void FitLineRecord(const double* x, const double* y, int n, const double* sigma, LineFitResult* out);
void FitLineFRecord(const float* x, const float* y, int n, const double* sigma, LineFitResult* out);

// Nonlinear least squares (Levenberg-Marquardt). params holds 2 x nParams doubles: the start values,
// on return the solution followed by the half-widths of the 95% intervals. x needs n + 1 readable
// entries (x[n] is the model constant). Bounds apply only when both lower and upper are given.
// Returns the residual variance, or -1 when there is no solution or the input does not fit the
// shared arrays (n < 1, n > kFitMaxPoints, nParams < 1 or > kFitMaxParams); params is then untouched.
double FitNonlinear(const double* x, const double* y, int n, ResidualCallback fn, double* params, int nParams,
                    const double* lower, const double* upper);
double FitNonlinearD(const double* x, const double* y, int n, ResidualCallbackD fn, double* params,
                     int nParams, const double* lower, const double* upper);

// The same on the points already in FitX and FitY (n of them, FitX[n] the model constant), for
// callers that fill the shared arrays themselves.
double FitNonlinearOnFitArrays(int n, ResidualCallback fn, double* params, int nParams, const double* lower,
                               const double* upper);
double FitNonlinearOnFitArraysD(int n, ResidualCallbackD fn, double* params, int nParams, const double* lower,
                                const double* upper);

// Distribution and model fits on FitNonlinear; each returns its value.
double FitBinomial(const double* x, const double* y, int n, double* params, int unused);    // N p
double FitNormal(const double* x, const double* y, int n, double* params, int cumulative);  // mean, variance
double FitPoisson(const double* x, const double* y, int n, double* params, int unused);     // lambda
double FitWeibull(const double* x, const double* y, int n, double* params, int cumulative); // scale, shape
double FitGaussianDecay(const double* x, const double* y, int n, double* params);           // A, b
double FitAllanFactor(const double* x, const double* y, int n, double* params);             // a, b
double FitPowerCutoff(const double* x, const double* y, int n, double* params);             // A, b, c
double FitArctanStep(const double* x, const double* y, int n, double* params);              // A, b, c, d

// Residual callbacks (x, y: entry i of FitX, FitY; residual y - model).
void SineResidual(int m, int nParams, float p[], float r[]);     // p0 sin((x + p1) pi/180) + p2
void SineRadResidual(int m, int nParams, float p[], float r[]);  // p0 sin(x + p1) + p2
void BinomialResidual(int m, int nParams, float p[], float r[]); // C(m, i) q^x (1 - q)^(m - i), q = p0/m
void NormalPdfResidual(int m, int nParams, float p[], float r[]);
void NormalCdfResidual(int m, int nParams, float p[], float r[]);
void WeibullPdfResidual(int m, int nParams, float p[], float r[]);
void WeibullCdfResidual(int m, int nParams, float p[], float r[]);
void PoissonResidual(int m, int nParams, float p[], float r[]); // p0^x e^-p0 / i!
void PowerCutoffResidual(int m, int nParams, float p[], float r[]);
void AllanFactorResidual(int m, int nParams, float p[], float r[]);
void GaussianDecayResidual(int m, int nParams, float p[], float r[]);
void PowerResidual(int m, int nParams, float p[], float r[]);
void PowerOffsetResidual(int m, int nParams, float p[], float r[]);
void QuadraticResidual(int m, int nParams, double p[], double r[]);
void CoreyResidual(int m, int nParams, float p[], float r[]);
void ArctanStepResidual(int m, int nParams, float p[], float r[]);

// Inverse of Student's t distribution, the quantile at probability p for dof degrees of freedom
// (NaN for dof < 1). Shared by the fits that report 95% intervals, which use p = 0.975.
double StudentTQuantile(double p, int dof);
