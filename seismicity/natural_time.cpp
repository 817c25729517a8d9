/*
 * Treats the order of events as time and their energies as weights, and derives a normalised
 * spectrum, a variance and an entropy from them. SetData stores the magnitudes, Compute derives a
 * fresh Result on each call without caching it, and Draw calls Compute and plots what it returns.
 */
#include "seismicity/natural_time.h"

#include "core/c_locale.h"
#include "plot/axes.h"
#include "plot/poly_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

QZ_NaturalTime::QZ_NaturalTime() = default;
QZ_NaturalTime::~QZ_NaturalTime() = default;

int QZ_NaturalTime::SetData(const double* magnitudes, int count) {
    // A negative count is taken as 0 and leaves the series empty.
    magnitudes_.assign(magnitudes, magnitudes + std::max(0, count));
    return 1;
}

QZ_NaturalTime::Result QZ_NaturalTime::Compute() const {
    const int n = static_cast<int>(magnitudes_.size());
    std::vector<double> chi(static_cast<std::size_t>(n)), weight(static_cast<std::size_t>(n));
    double sumQ = 0.0;
    for (int k = 0; k < n; ++k) {
        // The times run from 1/n to 1 and are never 0, so the logarithm below stays finite.
        chi[k] = static_cast<double>(k + 1) / n;
        // One unit of magnitude multiplies the weight by 10^1.5, about 32. The constant 9.8
        // cancels once the weights are divided by their sum.
        weight[k] = std::pow(10.0, 1.5 * magnitudes_[k] + 9.8);
        sumQ += weight[k];
    }
    Result result;
    result.power.resize(kSpectrumPoints);
    for (int r = 0; r < kSpectrumPoints; ++r) {
        const double w = r * kFrequencyStep;
        double c = 0.0, s = 0.0;
        for (int k = 0; k < n; ++k) {
            c += weight[k] * std::cos(w * chi[k]);
            s += weight[k] * std::sin(w * chi[k]);
        }
        // Dividing by the total weight makes the value at w = 0 exactly 1 for finite sums,
        // whatever the magnitudes.
        result.power[r] = (c / sumQ) * (c / sumQ) + (s / sumQ) * (s / sumQ);
    }
    double mean = 0.0, second = 0.0, chiLogChi = 0.0;
    for (int k = 0; k < n; ++k) {
        const double p = weight[k] / sumQ;
        mean += p * chi[k];
        second += p * chi[k] * chi[k];
        chiLogChi += p * chi[k] * std::log(chi[k]);
    }
    // Two equal events have times 0.5 and 1: the mean is 0.75, the mean square 0.625, and kappa1 =
    // 0.625 - 0.5625 = 0.0625. A single event gives 0 for both quantities.
    result.kappa1 = second - mean * mean;
    result.entropy = chiLogChi - mean * std::log(mean);
    return result;
}

void QZ_NaturalTime::Draw(platform::DC& dc, int x, int y, int width, int height) const {
    if (magnitudes_.empty())
        return;
    const Result result = Compute();
    const int bottom = y - height;
    const double sx = width / 5.0;
    auto point = [&](double w, double v) {
        // A value that is not finite is drawn on the bottom edge, as casting it to int would be
        // undefined.
        const double py = bottom + height * v;
        return platform::Point{static_cast<int>(x + w * sx),
                               std::isfinite(py) ? static_cast<int>(std::clamp(py, -1.0e9, 1.0e9)) : bottom};
    };
    QZ_PolyPlot spectrum;
    for (int r = 0; r < kSpectrumPoints; ++r)
        spectrum.AddPoint(point(r * kFrequencyStep, result.power[r]));
    spectrum.DrawLine(dc, platform::PenStyle::Solid, 20, platform::kBlack, true, false);

    QZ_PolyPlot reference;
    // For small w the spectrum falls like 1 - kappa1 w^2, so this curve stands for kappa1 = 0.07.
    // It stops before w = 2, where it would reach 0.72.
    for (float w = 0.0f; w < 2.0f; w += 0.025f)
        reference.AddPoint(point(w, 1.0 - 0.07 * w * w));
    reference.DrawLine(dc, platform::PenStyle::Solid, 20, 255, true, false);

    {
        ScopedCLocale cLocale;
        char text[64];
        std::snprintf(text, sizeof text, "S=%f", result.entropy);
        dc.TextOut(x + width / 2, y - 1000, text);
        std::snprintf(text, sizeof text, "K1=%f", result.kappa1);
        dc.TextOut(x + width / 2, y - 2000, text);
    }
    DrawAxisX(dc, x, bottom, width, 0, 0.0, 5.0, 10, "Rand", platform::kBlack);
    DrawAxisY(dc, x, bottom, height, 1, 0.0, 1.0, 10, "|Fai(w)|^2", platform::kBlack);
    DrawAxisY(dc, x + width, bottom, height, -1, 0.0, 1.0, 10, "|Fai(w)|^2", platform::kBlack);
}
