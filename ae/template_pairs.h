#pragma once
// How alike candidate template events are: every pair of the "T_" records of a folder correlated on
// six channels around their P picks, the table "CC_templates.txt" in the folder's parent and its
// matrix of mean correlations as a volume file ("CC_templates.lm3", N x N x 1, pair (i, j) at
// row i, column j, values x 10000 truncated; the diagonal and the lower half 0).
//
// Folders carry their trailing separator; the process's current folder is not changed.
//
// A pair that cannot be correlated (a record that does not read, fewer than six traces, no sample
// interval, or P picks whose windows with every shift do not lie inside both records' traces) is
// written with the correlations 0 and numSta=0, so that it stands apart from correlated pairs.

#include "ae/match_params.h"

#include <cstdio>
#include <string>

class QZ_WaveData;

// The list and the table (below), then the matrix beside the table. Returns the number of records
// listed (names kept whole, in name order, at most params.maxEvents), or 0 when the table cannot be
// written.
int CorrelateEvents(const std::string& folder, const MatchLocateParams& params);

// Reads both SEG-2 records, band-passes them when the lower corner lies below the upper one, and
// correlates them. The mean correlation (0 for a pair that cannot be correlated); with a table
// stream the pair's line goes to it.
float CorrelatePair(const std::string& pathA, const std::string& pathB, const MatchLocateParams& params,
                    std::FILE* table);

// The pair correlation of two loaded records: for each of the traces 0 to 5 the best coefficient of
// the windows from timeBeforeP before the P pick to timeAfterP after it over the shifts -S .. S - 1
// (S = timeShift / dt); the mean, largest and smallest of the six and the mean shift in samples go
// to the stream as "CC_mean=..., CC_max=..., CC_min=..., numSta=6, Tshift=...". Returns the mean.
float CorrelateRecords(const QZ_WaveData& a, const QZ_WaveData& b, const MatchLocateParams& params,
                       std::FILE* table);

// Reads a correlation table back (a local path or an internet address) and, with a matrix path,
// writes the volume file. The number of events of the table; 0 when it cannot be read or lists none
// (no matrix file then). Also 0 when the matrix file cannot be written.
int WriteCorrelationMatrix(const std::string& tablePath, const std::string* matrixPath);
