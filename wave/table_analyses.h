#pragma once
// Column analyses of a data table that need the time-series code: FFT, phase and AR spectra of a
// column, and the singular spectrum of a column.

class QZ_MultiVarObj;
class QZ_Var1D;

// Spectra of y against x (table's columns or any others) over the rows first .. last (every row when
// first >= last; never past the shorter column's last row) into out: "Freq.", "Period", "ASD(fft)",
// "PSD(fft)", "PSD(AR)" and "Phase". Returns 1; 0 with out untouched for a window of fewer than two
// rows or a zero sampling step.
int PowerSpectrum(QZ_MultiVarObj& table, QZ_Var1D& x, QZ_Var1D& y, int first, int last, QZ_MultiVarObj& out);

// Singular spectrum analysis of column yColumn into table (index, series and reconstructed
// components, column 0 then holding the x values again); the eigenvector matrix (mode 0) or the
// eigenvalue table (mode 1) goes into table's linked table. Returns table, untouched when a column is
// missing or the series is too short to analyse.
QZ_MultiVarObj& SingularSpectrum(QZ_MultiVarObj& table, int xColumn, int yColumn, int mode);
