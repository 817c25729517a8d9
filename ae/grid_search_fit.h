#pragma once
// Exhaustive grid-search fits of a data table's Y column against its X column: the misfit of a model
// at every node of two or three parameter sweeps, the refined grid minimum (FindGridMinima3D/2D), and
// the fit columns and "Fitting" title line of the other table fits (tables/curve_fit.h).

#include "tables/curve_fit.h"

#include <string>

class QZ_MultiVarObj;
class QZ_Range;

// Where the misfit grid of the last grid-search fit is written as a volume (3 parameters) or grid
// (2 parameters) file; empty (the default): nowhere.
void SetGridFitDumpPath(const std::string& path);
const std::string& GetGridFitDumpPath();

// model reads x from values[0] and the parameters from values[1 .. np]; the misfit of a node is the
// sum over the rows of |model - y|, of |log10 model - log10 y| when the integer part of
// values[constantIndex + np] is odd. result receives the np parameters interpolated at the refined
// minimum and np zeros behind them. Returns the minimum search's neighbour code (0 a minimum inside
// the grid, 1 no local minimum: the parameters are then those of the smallest node); -1 without an X
// or Y column, room for the fit columns, or memory for the grid.
int FitByGridSearch3(QZ_MultiVarObj& table, TableModelFunction model, double* values, double* result, int np,
                     int constantIndex, const QZ_Range ranges[3]);
int FitByGridSearch2(QZ_MultiVarObj& table, TableModelFunction model, double* values, double* result, int np,
                     int constantIndex, const QZ_Range ranges[2]);
