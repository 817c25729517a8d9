#pragma once
// Further statistical functions: a periodicity test of event times with a sine fit of the phase
// histogram, Bessel functions of the first kind of integer order, the Kelvin functions of order zero,
// the binomial probability by dynamic programming, and residual callbacks for the frequency response
// of a well's water level (they read FitConstants, filled by the caller before FitNonlinearD).

struct SineFitResult {
    double probability = 0; // filled by the caller (PeriodicityTest: the Schuster probability)
    double amplitude = 0;   // A of A sin(x + phi) + c
    double phase = 0;
    double offset = 0;
    double amplitudeHalfWidth = 0; // half-widths of the 95% intervals
    double phaseHalfWidth = 0;
    double offsetHalfWidth = 0;
};

// Number of times inside [0, period); fills out with the Schuster probability and the sine fit.
int PeriodicityTest(const float* times, float period, int count, int bins, SineFitResult* out);
// Fits A sin(x + phi) + c. Returns 0 (out unchanged when the solver finds no solution, n < 1
// included), or -1 when n is beyond the shared fit arrays (kFitMaxPoints).
int FitSineHistogram(const float* x, const float* y, int n, SineFitResult* out);
int FitSineHistogramD(const double* x, const double* y, int n, SineFitResult* out);

// J_n(x) for integer n, with the signs of n and x honoured (J_-n = (-1)^n J_n, J_n(-x) = (-1)^n J_n(x)).
// *err is 0, or the code of the method that did not converge.
double BesselJ(int n, double x, double tol, int* err);
double BesselJSeries(double x, int n, double tol, int* err);     // power series, 500 terms at most
double BesselJAsymptotic(double x, int n, double tol, int* err); // large-x expansion
double BesselJMiller(double x, int n, double tol, int* err);     // Miller's downward recurrence
double BesselJnRecurrence(int n, double x);                      // from J0 and J1
double BinomialProbabilityTable(int trials, int successes, float p);

// Kelvin functions of order zero: ker0(x) + i kei0(x) = K0(x e^(i pi/4)), x >= 0.
double KelvinKer0(double x);
double KelvinKei0(double x);

// Well-response residual callbacks (for FitNonlinearD; x is the forcing period).
void WellResponseResidual(int m, int nParams, double p[], double r[]);
void WellResponseSimpleResidual(int m, int nParams, double p[], double r[]);
void WellResponseAmpResidual(int m, int nParams, double p[], double r[]);
void WellKelvinAmpResidual(int m, int nParams, double p[], double r[]);
void WellKelvinResidual(int m, int nParams, double p[], double r[]);
void WellKelvinStorResidual(int m, int nParams, double p[], double r[]);
