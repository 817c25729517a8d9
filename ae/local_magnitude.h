#pragma once
// Local magnitude from the S-wave peak displacements of the horizontal components, with a
// signal-to-noise test per trace, a robust combination over stations and a band-pass band that
// adapts to the size of the event.

#include <utility>
#include <vector>

class QZ_WaveData;

// log10 A + 1.11 log10(0.01 R) + 0.00189 (R - 100) + 2.1 with A = 2080 (ampE + ampN) / 2 (mm) and the
// hypocentral distance R (km).
double StationLocalMagnitude(double ampE, double ampN, double hypocentralKm);

// The estimate of one pass from its station values: none -9; one its value when below 1.5, else -9;
// two the smaller when they differ by more than 2, else their mean; more their median.
float CombineStationMagnitudes(std::vector<float> values);

// Passes (at most 8) over the used stations with E and N traces, band-passed between f1 and f2 Hz,
// adapting the band to the result. *magnitude receives the last pass's estimate (-9 when none);
// returns the number of stations of that pass. bandsUsed, when given, receives each pass's band.
int EstimateLocalMagnitude(QZ_WaveData& record, float* magnitude, float f1, float f2,
                           std::vector<std::pair<float, float>>* bandsUsed = nullptr);
