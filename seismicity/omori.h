#pragma once
// The modified Omori law n(t) = K (t + c)^-p and its integral N(t), fitted to binned rates and
// cumulative counts of aftershocks and foreshocks with c or p held fixed, c scanned, or all free;
// a direct Powell minimisation of the integral's misfit to cumulative counts; and the stacked-sequence
// reports that fill a data table with the observed and modelled rates and counts.
//
// The least-squares fits run on the statistics' shared fit arrays and on the fixed-c and fixed-p
// statics below: one fit at a time in the process.

class QZ_MultiVarObj;

struct OmoriFit {
    double K = 0;
    double c = 0;
    double p = 0;
    // Half-widths of the two-sided 95% intervals of K, c and p (0 for a parameter held fixed).
    double dK = 0;
    double dc = 0;
    double dp = 0;
};

// The c and p that the fixed-c and fixed-p residuals read.
extern float OmoriFixedC;
extern float OmoriFixedP;

// The law in single precision, t >= 0.
float OmoriRate(float t, float K, float c, float p);
// K ((t + c)^(1-p) - c^(1-p)) / (1 - p); K ln(t / c + 1) when |1 - p| < 0.001.
float OmoriCumulative(float t, float K, float c, float p);

// Residual callbacks on FitX / FitY (residual y - model).
void OmoriRateResidual(int m, int nParams, float params[], float residuals[]);       // K, c, p
void OmoriRateFixedCResidual(int m, int nParams, float params[], float residuals[]); // K, p
void OmoriRateFixedPResidual(int m, int nParams, float params[], float residuals[]); // K, c
void OmoriCumFixedPResidual(int m, int nParams, float params[], float residuals[]);  // K, c
void OmoriCumFixedCResidual(int m, int nParams, float params[], float residuals[]);  // K, p

// Least-squares fits of y - y0 at x (n points, at most kFitMaxPoints), rates or, with cumulative set,
// cumulative counts. Each returns the residual variance, or -1 (fit unchanged) when the solver finds
// no solution or n does not fit the shared arrays.
// c stays fit->c; K and p are fitted.
double FitOmoriFixedC(const float* x, const float* y, float y0, int n, OmoriFit* fit, int cumulative);
// p stays fit->p; K and c are fitted.
double FitOmoriFixedP(const float* x, const float* y, float y0, int n, OmoriFit* fit, int cumulative);
// c by search (OmoriScanCoarseC, then twice OmoriScanFineC around the best), K and p by FitOmoriFixedC
// at each trial; fit takes the best trial, with a c half-width of 0. Returns the last trial's variance.
double FitOmoriScanC(const float* x, const float* y, float y0, int n, OmoriFit* fit, int cumulative);
// K, c and p all free, on the rate law or on its integral.
double FitOmoriFull(const float* x, const float* y, float y0, int n, OmoriFit* fit, int cumulative);

// The c values of the scan: 1e-5 doubling while below 11 (21 values); and the ten values
// cBest / 2 + k (2 cBest - cBest / 2) / 10, k = 0 .. 9.
int OmoriScanCoarseC(double* out, int capacity);
int OmoriScanFineC(double cBest, double* out, int capacity);

// The misfit of the integral N(t) = K ((c + t)^(1-p) - c^(1-p)) / (1 - p) (K ln(t / c + 1) at
// |p - 1| < 1e-6) to cumulative counts: sum_i (y_i - N(t_i))^2 / sum_i y_i^2 over
// packed = K, c, p, n, y[n], t[n]. 1e6 for c <= 0 or a misfit that is not finite.
double OmoriIntegralObjective(double* packed, double* gradient, int* flag);
// Powell's method on OmoriIntegralObjective from fit's K, c, p: the law's integral fitted to the
// cumulative counts y at times t; fit takes the minimum, half-widths 0. Returns 0.
int FitOmoriPowell(const float* t, const float* y, float unused, int n, OmoriFit* fit);

// Stacked-sequence reports. fore and after are n binned counts before and after the main shocks of
// `sequences` stacked sequences (bins of binWidth at times x); they are turned into rates and then
// into cumulative counts in place. mode 0: power-law and fixed-c fits, 1: fixed-p fits, others: c-scan
// fits (c0, p0 the fixed or start values). The table is sized to 6 (mode 0) or 5 columns of 2n rows
// (n for the log form) and receives the columns and the result notes. Foreshocks are fitted only
// when their total exceeds 50. Nothing happens without a table or for n < 1.
void OmoriStackAnalysis(const float* x, float* fore, float* after, int n, int sequences, float binWidth,
                        float background, float c0, float p0, int mode, QZ_MultiVarObj* table);
// The aftershock side only, as decimal logarithms (-1 for counts at or below 0).
void OmoriStackAnalysisLog(const float* x, float* fore, float* after, int n, int sequences, float binWidth,
                           float background, float c0, float p0, int mode, QZ_MultiVarObj* table);
