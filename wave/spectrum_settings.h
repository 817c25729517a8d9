#pragma once
// The waveform document's spectrum-plot settings, a plain record in the order the utility panel's
// "Power spectrum" rows list them. The spectrum view owns its meaning; the record-level H/V drawing
// reads the plot size, the ratio decades, the frequency range and the two axis flags, and may write
// the frequency range back.

#include <cstdint>

struct SpectrumSettings {
    std::int32_t fftWindow = 1;       // 0 Parzen, 1 Square, 2 Welch
    std::int32_t plotWidth = 12000;   // 0.01 mm
    std::int32_t plotHeight = 10000;  // 0.01 mm
    std::int32_t psdMaxDecade = 1;    // upper PSD decade exponent
    std::int32_t psdMinDecade = -8;   // lower PSD decade exponent
    std::int32_t ratioMaxDecade = 2;  // upper bound of the ratio axis, decades
    std::int32_t ratioMinDecade = -3; // lower bound of the ratio axis, decades
    float maxFrequency = 1000.0f;     // highest frequency shown, Hz
    float minFrequency = 0.01f;       // lowest frequency shown, Hz
    std::int32_t frequencyAxis = 1;   // 1 frequency, 0 wavelength (1 / frequency)
    std::int32_t logX = 1;            // logarithmic x axis
    std::int32_t normalize = 1;       // PSD curves lowered by the selected trace's maximum
    std::int32_t psdByAr = 1;         // AR spectra shown
    std::int32_t psdByFft = 1;        // FFT spectra shown
    std::int32_t hvRatio = 0;         // 1: the component spectra of the selected station instead
    std::int32_t matchPeaks = 0;      // AR ratio after lining up the two AR peaks
};
