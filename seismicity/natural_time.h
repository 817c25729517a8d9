#pragma once
// Natural-time analysis of an event series: the normalised power spectrum |Phi(w)|^2 of the
// energy-weighted natural-time series (w = 0 .. 5), the variance kappa1 and the entropy S, drawn
// with the reference curve 1 - 0.07 w^2.

#include "platform/dc.h"

#include <vector>

class QZ_NaturalTime {
public:
    // Spectrum values at w = 0, 0.025, ... 5.
    static constexpr int kSpectrumPoints = 201;
    static constexpr double kFrequencyStep = 0.025;

    struct Result {
        std::vector<double> power; // |Phi(w_r)|^2, kSpectrumPoints values
        double kappa1 = 0.0;
        double entropy = 0.0;
    };

    QZ_NaturalTime();
    virtual ~QZ_NaturalTime();

    // Replaces the magnitudes with a copy (events in this order). Returns 1.
    int SetData(const double* magnitudes, int count);
    // The natural-time quantities of the stored magnitudes: chi_k = k/N, weights 10^(1.5 M + 9.8).
    // Without magnitudes the sums are empty (NaN values).
    Result Compute() const;
    // The spectrum (black), the reference curve (red), "S=" and "K1=" and the axes; (x, y) is the
    // top-left corner, y growing upward. Nothing without magnitudes.
    void Draw(platform::DC& dc, int x, int y, int width, int height) const;

    const std::vector<double>& Magnitudes() const { return magnitudes_; }

private:
    std::vector<double> magnitudes_;
};
