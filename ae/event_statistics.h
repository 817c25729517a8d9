#pragma once
// Statistics and exports over the events of an AE experiment, members of the location engine:
//
// * GetUpDownRatio: U / (U + D) of the first motions in the current record's first M slots; -1 when
//   fewer than 9 slots carry a polarity.
// * GetIncidence (sensor c, out cosine, out distance): the cosine between the face normal at the
//   sensor and the ray from the current hypocentre, and the ray's length; 1, or 0 when the current
//   record used fewer than 5 channels or when a block sensor lies on no face of the block.
// * DetermineMechanism (record n, or the current record for n < 0): the mechanism class from
//   polarities or amplitudes (code 2 all up, 3 all down, 1 a polarity mechanism, 5 an amplitude fit,
//   0 none), written into the current record (not stored). Returns the code, or 0 when the record
//   cannot be read, has too few channels or the data do not decide.
// * MagnitudeFrequency: cumulative counts in 30 bins between the engine's lower and upper magnitude,
//   the b value (maximum likelihood and fitted), rates. 30, or 0 with fewer than 10 events in the list,
//   with magnitude bounds that do not increase, or when no event of the window is kept (counts then 0,
//   the other outputs untouched). Rates are written only for a window of positive length.
// * BuildUpDownTable: the up/down ratio of every event of the window with its class fractions over
//   blocks of c rows, as a 10-column data table. The rows, or 0 with fewer than 10 events in the list.
// * EstimateVelocities: the X, Y and Z velocities that fit the travel times of the recent records
//   best; 1, or 0 without recent records or when the solve fails (the output kept with 5 rows or fewer).
// * ExportHypoDD: "station.dat" and "phase.pha" for the double-difference relocation program in a
//   chosen folder (the process's current folder is not changed; both files are saved through
//   temporary files). The events written, 0 when cancelled or a file cannot be written.
// * EventSymbolSize: the plot symbol of an event by the symbol size mode of the pick options.
//
// Event records that cannot be read are passed over: they never stand in for the previous record.

#include "ae/ae_hypo.h"

#include <cstdint>

// One event of a time-ordered list that the caller fills.
struct AEEventEntry {
    float Mw = 0.0f;
    float ISO = 0.0f; // two further source values
    float LCD = 0.0f;
    double time = 0.0;             // seconds
    std::int16_t channels = 0;     // channel count of the event
    std::int32_t recordNumber = 0; // in the AE event file
};

// The unweighted straight line y = a + b x of n points with the standard errors of a and b.
void FitLineSimple(const double* x, const double* y, int n, double* a, double* b, double* errorA,
                   double* errorB);
