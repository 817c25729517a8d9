#pragma once
// Source-spectrum analyses of a record: the per-trace fit of Mw, corner frequency, fall-off and
// attenuation with its result and spectra tables, the rupture-velocity sweep, the Q0 x alfa grid
// search and the station spectrum section.
#include <cstdint>

#include "wave/source_amplitude.h"
#include "wave/spectrum_settings.h"

class QZ_WaveData;
class QZ_MultiVarObj;

// Running statistics of one fit over the accepted traces: value, low, high of eleven quantities.
struct SourceSpectrumSummaryItem {
    float value = 0;
    float low = 0;
    float high = 0;
};

struct SourceSpectrumSummary {
    SourceSpectrumSummaryItem Mw, fc, n, Q0, alfa, stressDrop, diameter, snRatio, distance, aic, se;
    std::int32_t count = 0;
};

// The one settings record of the source analyses. The spectrum-plot record carries no component
// choice, so the component choice of the titles (1 E, 2 N, other Z; 1 E or R, 2 N or T, 3 U or Z,
// other every component for the station spectra) is kept here beside it.
struct SourceAnalysisSettings {
    SpectrumSettings spectrum;
    SourceSpectrumOptions options;
    SourceSpectrumSummary summary;
    std::int32_t componentChoice = 3;
};

// Radius coefficients of the source diameter at Vr/Vs = 0.1, 0.2, ... 1.5 (P and S) and at
// Vr/Vs = 0.15, 0.30, ... 1.5 (coarse table).
extern const float RadiusCoefP[15];
extern const float RadiusCoefS[15];
extern const float RadiusCoefCoarse[10];

// kP and kS for Vr/Vs v from the coarse table (table 0) or the P and S tables; v above 1.5 takes the
// last entries.
void RadiusCoefficients(int table, float v, float* kP, float* kS);

// Fits every suitable trace; spectraMode 0 fills a results table, 1 a spectra table (table may be
// null). Returns the accepted count, plus 3 for a results table with at least one accepted trace.
// Fit modes other than 2, 3 and 4 return 0. The record's samples are left as they were.
int FitSourceSpectra(QZ_WaveData& record, SourceAnalysisSettings& settings, QZ_MultiVarObj* table,
                     int spectraMode);
// Source diameter and stress drop over Vr/Vs = 0.5 .. 1.5; returns 21.
int SweepRuptureVelocity(QZ_WaveData& record, SourceAnalysisSettings& settings, QZ_MultiVarObj& table);
// Fit error (measure 0) or site-residual spread over Q0 = 300 .. 1200 x alfa = 0.2 .. 1.2; returns 1.
// With threads above 1 the grid cells are fitted on that many threads; the table is the same.
int SearchAttenuationGrid(QZ_WaveData& record, SourceAnalysisSettings& settings, QZ_MultiVarObj& table,
                          int measure, int threads = 1);
// The spectra of one component of every used station side by side by distance; returns 1.
int BuildStationSpectra(QZ_WaveData& record, const SourceAnalysisSettings& settings, QZ_MultiVarObj& table);
