#pragma once
// Signal operations of one trace (differentiation, integration, envelope, automatic gain, band-pass)
// and the record-wide filters built on them, on the IIR designs and on the record's own Butterworth
// filter. None of the record operations here counts a modification: the commands that call them do.

#include "wave/butterworth.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <string>

// ---- Units ----
// The unit of a trace after differentiation: "cm/s" -> "Gal", "mm/s" -> "mGal" (descale x 100),
// "cm" -> "cm/s", "mm" -> "mm/s", "um" -> "um/s", "m" -> "m/s", tested in this order on the text it
// contains; anything else gets " /s". Cut to 7 characters. *descale is multiplied by the factor.
std::string DifferentiatedUnit(const std::string& unit, double* descale);
// After integration: "mGal" -> "mm/s" (descale x 0.01), "Gal" -> "cm/s", "cm/s" -> "cm",
// "mm/s" -> "mm", "um/s" -> "um", "m/s" -> "m"; anything else gets " *s".
std::string IntegratedUnit(const std::string& unit, double* descale);

// ---- Trace operations ----
// Five-point central difference (traces of at least 5 samples; shorter ones stay as they are). With a
// SAC header the SAC idep steps up and UNIT is relabelled; without one UNIT stays. Range updated.
void Differentiate(QZ_WaveTrace& t);
// Recursive integration with a low-frequency cut; the first two samples become 0. With a SAC header
// idep steps down and UNIT is relabelled. Range updated.
void Integrate(QZ_WaveTrace& t);
// Smoothed upper envelope (spline of `segments` coefficients and the given order); the note records it.
// The range is left as it was.
void Envelope(QZ_WaveTrace& t, int segments, int order);
// Automatic gain control over windows of w samples (h = w / 2 on either side); traces shorter than
// 2h + 1 samples stay as they are.
void AutoGain(QZ_WaveTrace& t, int w);
// Order-4 Butterworth band-pass f1 .. f2 Hz, one forward pass. Nothing happens when the design fails.
void BandPass(QZ_WaveTrace& t, float f1, float f2);

// ---- Record filters (one design from trace 0's sample interval, applied to every trace) ----
void LowPassAll(QZ_WaveData& d, float fc);
void HighPassAll(QZ_WaveData& d, float fc);
void BandPassAll(QZ_WaveData& d, float f1, float f2);
// The band-pass over the samples before (after) the S pick of each trace whose S pick is above 9.
void BandPassBeforeS(QZ_WaveData& d, float f1, float f2);
void BandPassAfterS(QZ_WaveData& d, float f1, float f2);
// Designs the record's Butterworth band-pass: pass band f1 .. f2 Hz, stop edge 2 f2, tolerances 0.5 and
// 5.0. Returns the design's result (the section count, 0 on failure or without traces).
int DesignBandFilter(QZ_WaveData& d, float f1, float f2);
// The record's filter on every trace.
void ApplyBandFilter(QZ_WaveData& d);
// f on every trace, each range updated; false for a record without traces or without a filter.
bool ApplyFilterAll(QZ_WaveData& d, QZ_ButterworthFilter* f);
// Envelope of every trace; returns the number of traces.
int EnvelopeAll(QZ_WaveData& d, int segments, int order);
void AutoGainAll(QZ_WaveData& d, int w);
// FFT cross-correlation of traces first .. last (1-based) with trace ref, normalised by ref's maximum.
// False when the numbers do not name traces (first <= 0, last < first, last or ref beyond the count)
// or memory runs out.
bool CorrelateTraces(QZ_WaveData& d, int first, int last, int ref, bool saveUndo);
// The median of the k = min(count / 2, 8) largest value ranges (after UpdateRange of every trace);
// 0 without traces.
float TypicalRange(QZ_WaveData& d, bool removeMean);
