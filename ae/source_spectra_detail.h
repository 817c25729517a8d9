#pragma once
// Helpers shared by the source-spectrum analyses: title texts and the re-entrant spectrum fit.
#include <string>

#include "core/numerics/model_functions.h"
#include "core/text.h"

class QZ_WaveData;

namespace source_spectra_detail {

// The record's file name without folder and extension.
std::string RecordStem(const QZ_WaveData& record);
const char* PhaseName(int phase);           // "--", "P-", "S-Lg", "All"
const char* StatisticsName(int statistics); // "Mean" or "Median"
const char* BandText(int band);             // "Wide band, " ...; "" for other values
const char* ComponentText(int components);  // "H-components, " ...
const char* SpectrumText(int kind);         // "AR spectrum" or "FFT spectrum"

// Levenberg-Marquardt fit of log10 amplitudes y at frequencies f (count points) to the source law of
// fit mode 2 (Mw, fc), 3 (Mw, fc, n) or 4 (Mw, fc, Q0, alfa) with the given constants. The constants
// travel with the fit, so fits may run side by side. Returns the residual variance and the solution in
// params, or -1 with params untouched when the fit fails or has too few points.
double FitSpectrum(const double* f, const double* y, int count, int mode,
                   const SourceSpectrumParams& constants, double* params);

} // namespace source_spectra_detail
