#pragma once
// P, S and T amplitude ratios of three-component stations rotated to R, T and Z: AR amplitude
// spectra of a P window and an S window on each component, their vector sums, the mean S/P and T/P
// spectral ratios over the fit band (fmin, fmax) of the source-analysis settings, and the P and S
// waveform amplitudes with their signal-to-noise ratios; and the same for every used station,
// tabulated against azimuth. Traces converted to displacement or velocity for the measurement get
// their samples back before the functions return.

class CStationObj;
class QZ_MultiVarObj;
class QZ_WaveData;
struct SourceAnalysisSettings;

// The station's first three traces as R, T and Z (station null: the record's current station);
// displacement 1 analyses displacement, 0 velocity. Fills table with the spectra (11 columns by
// 100 frequencies, three title lines) and the outputs with the mean T/P and S/P ratios and the P and
// S window lengths (s). 8 on success; 0 without a station, with fewer than three traces, a trace
// without a SAC header, or a band that holds none of the spectrum's frequencies (the ratios then 0,
// nothing changed).
int AmplitudeRatios(QZ_WaveData& record, CStationObj* station, const SourceAnalysisSettings& settings,
                    QZ_MultiVarObj& table, float* meanTP, float* meanSP, float* pWindow, float* sWindow,
                    int displacement);

// One row per used station that AmplitudeRatios measures: azimuth of propagation at the station,
// distance (km), S/P, T/P, P and S amplitudes and signal-to-noise ratios, sorted by azimuth.
// Returns the number of rows.
int AmplitudeRatioTable(QZ_WaveData& record, const SourceAnalysisSettings& settings, QZ_MultiVarObj& table,
                        int displacement);

// The analysis that QZ_WaveData::WriteAmplitudeList runs in its modes 1 and 2: AmplitudeRatios of the
// station on velocity in the band fmin .. fmax, the list's two values. AmplitudeRatios' result, with
// meanSP its mean S/P ratio.
int AmplitudeListAnalysis(QZ_WaveData& record, CStationObj* station, float fmin, float fmax,
                          QZ_MultiVarObj& table, float* meanSP);
