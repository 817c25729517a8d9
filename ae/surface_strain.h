#pragma once
// Dynamic strain at depth from the surface waves of a distant earthquake at one three-component
// station (the current station's first three traces: R, T, Z), from a Rayleigh-wave half-space model
// and a Love-wave layer-over-half-space model: as amplitude spectra against period and as time series.

#include "wave/surface_strain.h"

class QZ_MultiVarObj;
class QZ_WaveData;

// AR amplitude spectra (log10) of R, T, Z over the window and the Rayleigh strains Err, Ezz, Erz and
// Ev (1e-6) against period, at depthKm. A start below 1 opens the window at the Rayleigh arrival
// (distance / Vr) for 2000 s; the start and length used are written back. Returns 8; 0 without a
// current station with three traces, the third with a SAC header.
int RayleighStrainSpectra(QZ_WaveData& record, QZ_MultiVarObj& table, const QZ_RayleighWave& wave,
                          const float* depthKm, float* start, float* length);
// The same with the Love strains Etr and Etz (a start below 1: the Love arrival, distance / Vl).
int LoveStrainSpectra(QZ_WaveData& record, QZ_MultiVarObj& table, const QZ_LoveWave& wave,
                      const float* depthKm, float* start, float* length);
// Displacements R, T, Z from first to end and the strains of both models for a 15 s period at depthKm.
// Returns 8 or 0 as above.
int SurfaceWaveStrainSeries(QZ_WaveData& record, QZ_MultiVarObj& table, const QZ_RayleighWave& rayleigh,
                            const QZ_LoveWave& love, const float* depthKm, int first, int end);
