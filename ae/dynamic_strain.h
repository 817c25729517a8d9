#pragma once
// Dynamic strain of a passing wave train as time series: from one three-component station by the
// plane-wave approximation, and from neighbouring stations by spatial differences. Both write a
// "START_TIME: " line after their title for a date axis.

class QZ_MultiVarObj;
class QZ_WaveData;

// The current station's first three traces (R, T, Z velocities) from first to end, divided by the
// phase velocities c0 (P window), c1 (S window), c2 and c3 (the two later windows) between the picks
// t1 .. t4 of the third trace's SAC header. Returns 9, or 0 without a current station with three
// traces, the third with a SAC header.
int PlaneWaveStrainSeries(QZ_WaveData& record, QZ_MultiVarObj& table, int first, int end, float c0, float c1,
                          float c2, float c3);

// Displacements (R, T, Z) of the used stations with three traces (at most 10) and, for each pair of
// consecutive ones, the radial, transverse, shear and areal strains from their differences. A
// difference over a separation of 0 along a direction is left out (the strain that needs only it
// stays 0). Returns 8; 0 when the list has fewer than two stations, trace 0 has no SAC header or
// fewer than two stations are taken (the table then holds the time and the components taken).
int SpatialDifferenceStrain(QZ_WaveData& record, QZ_MultiVarObj& table, int first, int end);
