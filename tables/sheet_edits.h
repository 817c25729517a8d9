#pragma once
// Edits of a data table that the data sheet's commands make on cells and columns: deleting a
// sample row, normalising a stretch of a column between its end values, folding directions into
// -180 .. 180, copying a column's display style, switching a column to a log scale, and the colour
// of a column heading.

#include <cstdint>

class QZ_MultiVarObj;
class QZ_Var1D;

// Sample `sample` removed from every column in use that has it; the later samples move up one and
// each such column's count drops by one. False (nothing changed) when no column has that sample.
bool DeleteTableRow(QZ_MultiVarObj& table, int sample);

// Samples first .. last of the column become (v - a) / (b - a), with a the value at first and b the
// value at last. False, with the column as it was, when either end lies outside the column or the
// two end values are equal (the span would divide by zero).
bool NormalizeSpan(QZ_Var1D& column, int first, int last);

// Every value above 180 reduced by 360; the column's range becomes -180 .. 180.
void FoldDegrees(QZ_Var1D& column);

// The first component of the sample set to the value; nothing for a sample the column lacks.
void SetSampleValue(QZ_Var1D& column, int sample, double value);

// The sample kind, log mode and style bits of `from` given to `to`.
void CopyColumnStyle(const QZ_Var1D& from, QZ_Var1D& to);

// The log mode switched between none and decimal. Switched on, a range whose minimum lies below
// 1e-20 gets the minimum 10^(ceil(log10(max)) - 5), a descending range whose maximum lies below 1e-20
// the maximum 10^(ceil(log10(min)) - 5), so that the log axis has an end (only when the other end
// is positive, the one a logarithm can start from). The answer says which end
// changed: 1 the minimum, 2 the maximum, 0 neither.
int ToggleLogScale(QZ_Var1D& column);

// The heading colour of the k-th column (k from 1) of a role among nY Y columns: entry
// floor(k x step - 1) modulo 11 of CurveColorCycle, step = 11 / nY but at least 1 (1 for nY = 0).
std::uint32_t HeadingCycleColor(int k, int nY);
