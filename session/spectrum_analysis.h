#pragma once
// The numbers of the spectrum ("PS") and wavelet ("WVLT") pages apart from their drawing: the frame
// of the spectrum panels and the bins each curve spans, the AR spectra of the selected and the
// compare trace, the change-point search on the selected trace, and the records and files their
// commands write. The pages only draw what these give and route their commands here.

#include "wave/spectrum_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QZ_TSanaAR;
class QZ_WaveData;
class QZ_WaveTrace;
class QZ_Wavelet;
class RecordSession;
struct TraceHeader;

inline constexpr int kArSpectrumLength = 1000; // points of an AR spectrum, 0 .. below Nyquist
inline constexpr int kArSpectrumSlots = 2048;  // size of the page's AR spectrum arrays

// The x bounds and scales of the two spectrum panels for the settings and the selected trace's
// sample interval.
struct SpectrumFrame {
    // False when the panels are left out: equal PSD or ratio decades, equal x bounds, or no sample
    // interval to place the bins by.
    bool panels = false;
    bool frequencyAxis = true; // false: wavelength (1 / frequency)
    bool logX = true;
    float maxFrequency = 0.0f; // the range after the AR step's corrections
    float minFrequency = 0.0f;
    double arStep = 0.0; // frequency step of the AR spectra
    double left = 0.0;   // x bounds (decade exponents with Log X)
    double right = 0.0;
    double xScale = 0.0;  // 0.01 mm per x unit
    int psdYScale = 0;    // 0.01 mm per PSD decade
    int ratioYScale = 0;  // 0.01 mm per ratio decade
};
SpectrumFrame SpectrumPlotFrame(const SpectrumSettings& settings, double sampleInterval, int arLength);

// The x value of a frequency: the frequency or its inverse, log10 of it with Log X.
double SpectrumAxisValue(const SpectrumFrame& frame, double frequency);

// The bins of a spectrum of `bins` values with frequency step df that a panel shows: the first one
// from `from` on whose x value is at least the left bound, and how many follow while it does not
// exceed the right bound.
struct BinSpan {
    int first = 0;
    int count = 0;
};
BinSpan SpectrumBins(const SpectrumFrame& frame, double df, int bins, int from);
// The first bin of an FFT curve: bin 1, bin 2 with Log X (bin 0 has no logarithm).
int FirstFftBin(const SpectrumFrame& frame);

// Index of the largest value of v[from .. count - 1]; from when the range is empty.
int PeakBin(const float* v, int from, int count);

// The bins of the AR ratio curve: sel[k] against ref[k + shift] for k = first .. first + count - 1.
// With match the shift lines the compare peak up with the selected one (both searched from
// peakFrom); a negative shift moves the first bin by -shift; the ratio spans bins.count - |shift|.
struct RatioSpan {
    int first = 0;
    int count = 0;
    int shift = 0;
};
RatioSpan ArRatioBins(const float* sel, const float* ref, int arLength, int peakFrom, BinSpan bins, bool match);

// log10 AR power of `count` samples of t from `first` (times its descaling factor, mean removed,
// order by AIC up to 20) at arLength + 1 frequencies from 0 to Nyquist into out (arLength + 1
// values). False when there is nothing to analyse.
bool TraceArLogSpectrum(const QZ_WaveTrace& t, std::int64_t first, int count, int arLength, float* out);

// The change-point search of the spectrum page on the selected trace's shown window.
struct ChangePointResult {
    int start = 49;  // first sample offset of the AIC curve
    int index = -1;  // index of the AIC minimum; -1 no search
    int count = 0;   // AIC values drawn
    int order = 0;   // AR order of the search
    std::vector<double> aic;
};
// Searches the split of a series of shown - 4 samples (times 1000 / |A| plus Gaussian noise, A the
// header MAX or MIN of larger magnitude) from sample 50 to N - 50, and on success sets the trace's P
// pick to first + 49 + index with S/N 10. False (no pick, the curve's index -1) when there is no
// split to search (N - 100 < 1), the trace is flat (|A| = 0) or the search answers none.
bool FindTraceChangePoint(QZ_WaveTrace& t, std::int64_t first, std::int64_t shown, int order, QZ_TSanaAR& ar,
                          ChangePointResult& curve);

// The record of "Power Spectrum (AR) for all Traces": one trace of kArSpectrumLength samples per
// trace of the target in display order, the log10 AR power x 1000 of up to 1024 shown samples from
// each trace's P pick (the shown start without one); a trace shorter than that is analysed over its
// own samples. Null without traces or when the traces cannot be made.
std::unique_ptr<QZ_WaveData> ArSpectraRecord(const RecordSession& session);

// The PSDATA02 text of the selected trace's FFT spectrum (bins 1 .. m - 1). 1 written, 0 not (no
// spectrum, or the file cannot be made).
int WritePsData(const std::string& path, const RecordSession& session);

// The record of "Save WLT as SEG2": one trace per scale of the transform from a copy of the header
// (its sample count the result's, delay 0, descaling factor 0.001), receiver Z minus the scale, the
// samples the coefficients' real part, imaginary part or magnitude (by the result kind) x 1000.
// Null without a result or when the traces cannot be made.
std::unique_ptr<QZ_WaveData> WaveletRecord(const QZ_Wavelet& wavelet, const TraceHeader& header);
