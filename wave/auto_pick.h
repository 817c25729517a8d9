#pragma once
// Automatic P onset picking by AR-AIC, the amplitude measured after a pick, the spectra of a trace
// window, and the pick file of the travel-time tomography program.
//
// A pick index is a sample index of the trace; picks go to the trace header (PICKUP, NSRATIO,
// AMPPICKUP, P_POLARITY) and, through the trace's setters, into its SAC header.

#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <string>

// ---- Onset picking ----
// Coarse AIC pick over the window start .. start + n - 1 (cut to the trace), refined over 256 samples
// around it. Stores the pick with S/N, amplitude and polarity and returns the pick index; 0 (trace
// unchanged) when the coarse search finds nothing.
int PickArAic(QZ_WaveTrace& t, int start, int n);
// The same search on every trace, in trace order. Returns the last pick (modCount + 1), or 0 at the
// first trace whose coarse search fails: that trace and the ones after it keep their picks and modCount
// stays. Traces are searched in parallel; each trace gets the same dither as in a plain loop.
int AutoPick(QZ_WaveData& d, int start, int n);

struct OnsetPickSettings {
    int trace = 0;
    int initialPick = 0; // counted from firstSample; <= 0 for none (the coarse search runs)
    int firstSample = 0;
    int lastSample = 0; // <= 0: the trace's last sample
    int order = 0;      // not used by the search
};
// One trace, samples x 1000 without dither over first .. last (at most 16396 samples). Returns the pick
// index (pick, S/N and polarity stored), 0 when the coarse search fails or the trace does not exist.
int PickTraceOnset(QZ_WaveData& d, const OnsetPickSettings& settings);

// The largest absolute value after p, scanned until ten samples past the last new maximum where the
// sign changes; stored as AMPPICKUP (and SAC user1, kuser1 "Ap"). *delay (when given) is its lag in
// seconds. Returns the value; 0 (nothing stored) when p is not a sample before the trace's last.
float MeasurePickAmplitude(QZ_WaveTrace& t, int p, float* delay);
// MeasurePickAmplitude at every trace's pick; modCount + 1.
void MeasurePickAmplitudes(QZ_WaveData& d);

// Change-point pick between two AR models of the given order on start .. start + n - 1, stored with
// S/N 10. Nothing when the window does not hold the search.
void PickChangePointAt(QZ_WaveTrace& t, int start, int n, int order);
// The AIC curve of the change-point search with the given margin into curve (n - 2 margin values).
// Returns the index of its minimum, -1 when the window does not hold the search.
int ChangePointCurve(QZ_WaveTrace& t, int start, int n, int order, double* curve, int margin);
// Change-point pick in the window before .. after seconds around each trace's SAC t1, refined by
// PickArAic; SAC kt1 becomes "tp_oa". Traces without a SAC header are skipped.
void PickAroundSacT1(QZ_WaveData& d, float before, float after, int order);
// The same on the window start .. start + n - 1 of every trace.
void PickChangePointAll(QZ_WaveData& d, int start, int n, int order);

// ---- Spectra of a trace window ----
// Minimum-AIC AR (up to order 20) power spectrum of start .. start + n - 1 on a log10 scale at nf + 1
// frequencies (out holds nf + 1 values), less its maximum when subtractMax. Returns nf (0 when n < 1).
int ArSpectrum(const QZ_WaveTrace& t, double* out, int start, int n, int nf, int subtractMax,
               float taperStart, float taperEnd);
// Segment-averaged FFT power spectrum with window a; returns the number m of bins written to out.
// A trace shorter than the segment is padded with zeros.
int FftSpectrum(const QZ_WaveTrace& t, double* out, int a, int normalise, int start, int length,
                float taperStart, float taperEnd);
int FftSpectrumFloat(const QZ_WaveTrace& t, float* out, int a, int b, int start, int length, float taperStart,
                     float taperEnd);
// |FFT| over m points of the window start .. start + length - 1, demeaned and tapered as a whole, of
// which the first m samples enter; returns m. The double form scales by 1 / (m dt), the float form by
// dt / m.
int AmplitudeSpectrum(const QZ_WaveTrace& t, double* out, int start, int length, float taperStart,
                      float taperEnd);
int AmplitudeSpectrumFloat(const QZ_WaveTrace& t, float* out, int start, int length, float taperStart,
                           float taperEnd);

// ---- Pick file ----
// Appends the picks of every trace (sources x receivers from the header when they multiply to the trace
// count, else one source) in the short or the full form. 1; 0 when a trace is not picked (nothing
// written) or the file cannot be written (the file as it was).
int ExportPicks(const QZ_WaveData& d, const std::string& path, bool shortForm);
