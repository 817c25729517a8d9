#pragma once
// Fits of a model to a data table's Y column against its X column (FindYColumn, FindXColumn). Each
// fit writes the fitted values and the residuals (observed minus fitted) into two columns named with
// "*Fit" (the fit columns: the first column whose name holds "*Fit", else the first free one; the
// columns in use end after them) and adds a title line beginning "Fitting" after cutting the title
// lines at the first older one. The plots draw the "*Fit" columns and redraw curves from the titles.
//
// Goodness of fit: SE = sqrt(SSE / n), R2 = 1 - SSE / SST, AIC = n log10(SE) + 2 (parameters).
// The grid-search fits need the grid-minimum search and live in ae/grid_search_fit.h.

#include "core/numerics/statistics.h"

#include <string>
#include <vector>

class QZ_MultiVarObj;

// A model of one x for the error-map and grid-search fits: values[0] is x, values[1 ..] the
// parameters in order.
using TableModelFunction = double (*)(double* values);

// Function 1 y(i) = a + b X(i - lag); 2 a x^b; 3 a (x - c)^b; 4 a (x - c)^b with c = *constant (c = 0
// without one); 5 Corey relative permeability in d and g (Slr = d^2, Sgr = g^2); 8 a sin(x + b degrees)
// + c. Returns 1 after a fit; 0 without an X or Y column or room for the fit columns, for another
// function number, for a lag that leaves fewer than two rows, or when the nonlinear fit fails (the fit
// columns are then placed and the titles cut, except without the columns).
int FitCurve(QZ_MultiVarObj& table, int function, int lag, const float* constant);

// Least-squares B-spline of the given order (degree + 1) with dimension coefficients on uniform knots
// over the X range, then the dimension of least BIC = ln(n) (order + 2 dim) + n ln(SS / n) among
// max(dimension - 20, order) .. min(n, dimension + 22) - 1, whose trials go into the linked table
// ("dim", "BIC", "SS"). Fit columns F .. F + 3: "*Fit:Spline", "*Fit_Err", "*Fit(best)", "*Fit_Err".
// Returns the linked table; null without an X or Y column, room for the columns, or when the given
// spline cannot be fitted (fewer rows than coefficients, order below 1).
QZ_MultiVarObj* FitSpline(QZ_MultiVarObj& table, int order, int dimension);

// Nonlinear least squares (FitNonlinearD) of np parameters from start (which receives the fitted
// values and, behind them, their 95% half-widths); parameters[np .. np + lastConstant] are the model
// constants copied into FitConstants, and parameters[0 .. np - 1] receive the fit. An odd integer part
// of the last constant means the residuals are differences of decimal logarithms. With np >= 2 every
// parameter pair gets a 51 x 51 misfit map (fitted value +- 5 half-widths) in the linked table, saved
// as "<title line 15>Err_j_k.ps0" when title line 15 is longer than 2 characters. 1 after a fit; 0
// without an X or Y column or room, or when the fit fails.
int FitModelWithErrorMaps(QZ_MultiVarObj& table, ResidualCallbackD residual, double* parameters,
                          double* start, int np, int lastConstant, TableModelFunction model,
                          const double* lower, const double* upper);

// Velocities (Y) against directions in degrees (X), weights from FindWeightColumn: weak-anisotropy
// fits by Powell's method, then the exact Thomsen fit (QZ_VTI::FitMeasurements, method 1). Appends
// "V~" (the fitted group velocities) and "Err" and writes title lines 1 to 4. Returns the rows; 0
// without an X or Y column or room for the two columns.
int FitTransverseIsotropy(QZ_MultiVarObj& table);
int FitTransverseIsotropyGivenAxis(QZ_MultiVarObj& table, double axisDeg);

// The observations the anisotropy objectives read.
struct AnisotropyFitData {
    int n = 0;
    std::vector<double> angles; // radians
    std::vector<double> velocities;
    double axis = 0.0; // radians, for the given-axis objectives
};

// Sums of squared misfits: Vmin p0^2, epsilon p1^2 (delta p3^2, or p2^2 with a given axis), the axis
// p2 (radians) where it is fitted.
double AnisoEpsMisfit(const AnisotropyFitData& data, const double* p);
double AnisoEpsMisfitGivenAxis(const AnisotropyFitData& data, const double* p);
double AnisoEpsDeltaMisfit(const AnisotropyFitData& data, const double* p);
double AnisoEpsDeltaMisfitGivenAxis(const AnisotropyFitData& data, const double* p);

// A fitted axis direction in degrees folded into 0 .. 180: above 270 it becomes 360 - A, then
// above 180 A - 180.
double FoldAxisAngle(double degrees);

// ---- Shared by the fits (also the grid-search fits) ----
struct FitPlacement {
    int x = -1, y = -1, f = -1, n = 0;
};
// Finds X and Y and places the fit columns (width columns from F) and cuts the titles; false (nothing
// changed) without X or Y or room.
bool PlaceFitColumns(QZ_MultiVarObj& table, int width, FitPlacement& place);
struct FitQuality {
    double se = 0, r2 = 0, aic = 0;
};
// Over rows first .. n - 1 of the observed y and the residuals, with p parameters.
FitQuality MeasureFit(const double* y, const double* residuals, int first, int n, int p);
// Adds a title line when there is room for it.
void AddTitleLine(QZ_MultiVarObj& table, const std::string& line);
