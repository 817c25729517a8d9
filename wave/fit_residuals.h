#pragma once
// Residual functions of the nonlinear least-squares fits: each evaluates one model law at the points
// of the shared fit arrays FitX/FitY (core/numerics/statistics.h) and writes observed minus modelled
// values. All have the ResidualCallback form (m points, n parameters, parameters, m residuals);
// parameters are widened to double for the laws and residuals stored as float.
#include "core/numerics/model_functions.h"

// Fixed constants of the source-spectrum laws, set by a fitting driver before its fit and read by the
// three source-spectrum residuals; one fit at a time.
extern SourceSpectrumParams SourceModelConstants;

void ResidualPowerLawWithOffset(int m, int n, float params[], float residuals[]);  // 3 parameters
void ResidualLogPeriodicPowerLaw(int m, int n, float params[], float residuals[]); // 6 parameters
void ResidualLogPeriodicExpLaw(int m, int n, float params[], float residuals[]);   // 6 parameters
// Six parameters, the sixth the critical abscissa tc; points at or beyond tc get 1e10.
void ResidualLogPeriodicExpLawTc(int m, int n, float params[], float residuals[]);
// Observed log10 amplitudes against log10 of the source-spectrum laws with SourceModelConstants:
// (Mw, fc), (Mw, fc, n) and (Mw, fc, Q0, eta).
void ResidualSourceSpectrum(int m, int n, float params[], float residuals[]);
void ResidualSourceSpectrumN(int m, int n, float params[], float residuals[]);
void ResidualSourceSpectrumQ(int m, int n, float params[], float residuals[]);
