#pragma once
// Statistics of data-table columns written into a result table: probability densities with fitted
// distributions, magnitude-frequency counts with Gutenberg-Richter fits, event-pair distance
// statistics, and FFT power spectra of columns. The spectra with an AR column and the singular
// spectrum need the time-series code and live in wave/table_analyses.h.
//
// Each analysis sizes its result with Resize and sets its columns in use, column set-ups, plot styles,
// log modes and title lines.

#include <cstdint>

class QZ_MultiVarObj;
class QZ_Range;
class QZ_Var1D;

// Histogram of column's values in lo .. hi (exchanged when lo > hi) over the rows first .. last (all
// rows when first >= last; never past the column's last row) that pass table's row filters, with
// binomial, normal, Poisson and Weibull fits when fit is non-zero. Returns 3; 0 with out untouched
// for nBins < 1, lo = hi, a window of fewer than two rows or no counted value.
int ProbabilityDensity(QZ_MultiVarObj& table, QZ_Var1D& column, int first, int last, QZ_MultiVarObj& out,
                       double lo, double hi, int nBins, int fit);

// Cumulative counts of the n events of magnitude at least mc in the bins of the sweep (total, weighted
// and background), with straight-line fits of their log10 counts from the first bin above mc. A fit
// without such a bin, or with fewer than two counted bins, gives b = a = 0 (NaN errors). Returns 1,
// 0 for n < 0 or an empty sweep.
int BuildMagnitudeFrequency(QZ_MultiVarObj& table, const float* magnitudes, const float* weights, int n,
                            const QZ_Range& bins, float mc);

// pairs[j][k] (j < k) the delay and pairs[k][j] the distance of event pair (j, k).
// Mean distance per delay bin of all, weighted and background pairs. Returns 1 (0 for fewer than two
// delay values).
int MeanPairDistance(QZ_MultiVarObj& table, float** pairs, float** weights, int n, const QZ_Range& delays,
                     const QZ_Range& distances);
// Normalised cumulative pair counts per distance of all, bare and background pairs. Returns 1.
int PairCountByDistance(QZ_MultiVarObj& table, float** pairs, const float* flags, int n,
                        const QZ_Range& distances);

// Appends a frequency column and the FFT power spectra of the columns first .. max(first, last).
// Returns the number of spectra; 0 when the columns do not exist or there is no room for them.
int AddPowerSpectra(QZ_MultiVarObj& table, int first, int last);
// Check table of the forward and inverse FFT of samples[start .. start + n - 1]. Returns 1.
int FftRoundTrip(QZ_MultiVarObj& table, const float* samples, std::int64_t start, std::int64_t n);
