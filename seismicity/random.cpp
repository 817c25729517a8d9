/*
 * Implements a family of random distributions behind one virtual interface: an object answers
 * closed-form questions about its law and draws deviates through Generate. The base class answers
 * zero and writes no deviates, so a derived class overrides just what it can supply; the von Mises
 * one supplies Generate alone. CheckHistogram and FillTestTable are written once in the base and
 * reach the derived law through virtual calls. Derived constructors compute the description, and
 * mean and variance where they set them, once, so a later change to a parameter does not refresh
 * them.
 */
#include "seismicity/random.h"

#include "core/crand.h"
#include "core/math_constants.h"
#include "core/numerics/statistics.h"
#include "core/text.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// ---------------------------------------------------------------------------------------------

QZ_Rand::QZ_Rand() {
    SeedRandom();
}
QZ_Rand::~QZ_Rand() = default;

double QZ_Rand::Pdf(double) {
    return 0.0;
}
double QZ_Rand::Cdf(double) {
    return 0.0;
}
double QZ_Rand::Entropy() {
    return 0.0;
}
double QZ_Rand::RangeLow() {
    return 0.0;
}
double QZ_Rand::RangeHigh() {
    return 0.0;
}
double QZ_Rand::Correlation(double, double) {
    return 0.0;
}
double QZ_Rand::Spectrum(double, double, double) {
    return 0.0;
}
int QZ_Rand::Generate(double*, int) {
    return 0;
}

void QZ_Rand::CheckHistogram(RandCheckArrays* arrays, double lo, double hi, int bins, int n) {
    if (!arrays || bins < 1)
        return;
    // One extra value: the fractional Brownian generator writes n + 1.
    std::vector<double> values(static_cast<size_t>(n > 0 ? n : 0) + 1, 0.0);
    if (n > 0)
        Generate(values.data(), n);
    // The first and last centres lie exactly on lo and hi, which leaves bins - 1 gaps: lo 0, hi 10
    // and 11 bins give a step of 1.
    const double step = (hi - lo) / (bins - 1);
    for (int i = 0; i < bins; ++i) {
        arrays->centres[i] = lo + i * step;
        arrays->histogram[i] = 0.0;
        // Density times step approximates the probability of one bin, which puts it on the same
        // scale as the normalised histogram.
        arrays->density[i] = step * Pdf(arrays->centres[i]);
    }
    for (int k = 0; k < n; ++k) {
        // Rounds to the nearest centre. With lo 0, hi 10 and 11 bins, 3.4 goes to bin 3 and 3.6 to
        // bin 4; 10.5 gives position 11 and is dropped, not pushed into the last bin.
        const double position = std::floor((values[k] - lo) * (bins - 1) / (hi - lo) + 0.5);
        if (position >= 0.0 && position < bins)
            arrays->histogram[static_cast<int>(position)] += 1.0;
    }
    double sum = 0.0;
    for (int i = 0; i < bins; ++i)
        sum += arrays->histogram[i];
    // The divisor is the number of deviates that landed in a bin, not n, so the bars sum to 1 even
    // when some fell outside the grid.
    for (int i = 0; i < bins; ++i)
        arrays->histogram[i] /= sum;
    arrays->cumulativeHistogram[0] = 0.0;
    arrays->cumulativeDensity[0] = 0.0;
    // Both running sums start from 0 at the first centre and add from bin 1 on, so the two curves
    // share one origin and can be compared point by point.
    for (int j = 1; j < bins; ++j) {
        arrays->cumulativeHistogram[j] = arrays->cumulativeHistogram[j - 1] + arrays->histogram[j];
        arrays->cumulativeDensity[j] = arrays->cumulativeDensity[j - 1] + arrays->density[j];
    }
}

int QZ_Rand::FillTestTable(QZ_MultiVarObj* table, int n, int series, int extra) {
    if (!table || n < 0 || series < 0 || extra < 0)
        return 0;
    if (!table->Resize(series + 1 + extra, n))
        return 0;
    double** data = table->GetData();
    QZ_Var1D* vars = table->GetVars();
    // The time column ends exactly at 1 and does not start at 0: n = 4 gives 0.25, 0.5, 0.75, 1.
    for (int i = 0; i < n; ++i)
        data[0][i] = (i + 1.0) / n;
    vars[0].Setup(n, 0.0, 1.0, "t", "", 1);
    table->columnsInUse = series + 1;
    const double lo = RangeLow();
    const double hi = RangeHigh();
    // The fractional Brownian generator writes one value past n: it must not land in the next column.
    std::vector<double> values(static_cast<size_t>(n) + 1, 0.0);
    // The line after the last title stays addressable (the start-time line).
    const int lastNote = QZ_MultiVarObj::kTitleLines - 2;
    for (int j = 1; j <= series; ++j) {
        // Cleared for each series, so a Generate that writes nothing leaves zeros here and not the
        // previous series.
        std::fill(values.begin(), values.end(), 0.0);
        if (n > 0)
            Generate(values.data(), n);
        std::copy(values.begin(), values.begin() + n, data[j]);
        std::string name(1, 'X');
        name += std::to_string(j);
        vars[j].Setup(n, lo, hi, name, " ", 2);
        // Series beyond the last title line still get their column; only their note is left out.
        if (j <= lastNote) {
            const SimpleStatistics stats = ComputeSimpleStats(data[j], n);
            char note[160];
            std::snprintf(note, sizeof note, "Generated: %d, mean=%.4f, %.4f", j, stats.mean, stats.variance);
            table->titles[j] = note;
        }
    }
    table->titles[0] = description;
    table->titleCount = std::min(series, lastNote) + 1;
    return series + 1;
}

// ---------------------------------------------------------------------------------------------

QZ_Rand_Uni::QZ_Rand_Uni(double min_, double max_) : min(min_), max(max_) {
    mean = (min + max) / 2.0;
    variance = (max - min) * (max - min) / 12.0;
    description = Format("Uniform Rnd: [%5.2f, %5.2f], (mean=%.4f, variance=%.4f)", min, max, mean, variance);
    SeedRandom();
}

QZ_Rand_Uni::~QZ_Rand_Uni() = default;

double QZ_Rand_Uni::Pdf(double x) {
    return (x >= min && x <= max) ? 1.0 / (max - min) : 0.0;
}
double QZ_Rand_Uni::Cdf(double x) {
    return x < min ? 0.0 : (x - min) / (max - min);
}
// Differential entropy, so it is negative for an interval narrower than 1: a width of 0.5 gives
// about -0.69.
double QZ_Rand_Uni::Entropy() {
    return std::log(max - min);
}
double QZ_Rand_Uni::RangeLow() {
    // The display range trims 5% of the width at each end: 0 to 10 is shown as 0.5 to 9.5.
    return min + 0.05 * (max - min);
}
double QZ_Rand_Uni::RangeHigh() {
    return min + 0.95 * (max - min);
}
double QZ_Rand_Uni::Correlation(double r, double) {
    // Independent draws correlate only with themselves, so the result is 1 at zero lag, within
    // rounding, and 0 elsewhere.
    return std::fabs(r) < 1e-10 ? 1.0 : 0.0;
}
double QZ_Rand_Uni::Spectrum(double, double, double) {
    return 1.0;
}

int QZ_Rand_Uni::Generate(double* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = RandUniform(min, max);
    return 1;
}

// ---------------------------------------------------------------------------------------------

QZ_Rand_Norm::QZ_Rand_Norm(double mean_, double variance_) {
    mean = mean_;
    variance = variance_;
    description = Format("Normal Rnd: mean=%5.2f, var=%5.2f", mean, variance);
}

double QZ_Rand_Norm::Pdf(double x) {
    const double d = x - mean;
    return std::exp(-d * d / (2.0 * variance)) / std::sqrt(2.0 * kPi * variance);
}

double QZ_Rand_Norm::Cdf(double x) {
    return (1.0 + std::erf((x - mean) / std::sqrt(2.0 * variance))) / 2.0;
}
double QZ_Rand_Norm::Entropy() {
    return std::log(std::sqrt(17.079468442462865 * variance));
}
double QZ_Rand_Norm::RangeLow() {
    return mean - 5.0 * variance;
}
double QZ_Rand_Norm::RangeHigh() {
    return mean + 5.0 * variance;
}
double QZ_Rand_Norm::Correlation(double r, double a) {
    return std::exp(-r * r / (a * a));
}

double QZ_Rand_Norm::Spectrum(double k, double h, double a) {
    return std::pow(a, 2.5) * std::exp(-k * k / (4.0 * a)) * std::exp(-h * h * k * k) /
           (8.0 * std::pow(kPi, 1.5));
}

int QZ_Rand_Norm::Generate(double* out, int n) {
    // Two uniforms give a radius and an angle, whose cosine and sine parts are two independent
    // normal deviates, hence the step of 2.
    for (int i = 0; i < n; i += 2) {
        // The lower bound keeps the logarithm finite and thereby limits the radius to about 6.8
        // standard deviations.
        const double u1 = RandUniform(1e-10, 1.0);
        const double u2 = RandUniform(1e-10, 1.0);
        const double rho = std::sqrt(-2.0 * std::log(u1)) * std::sqrt(variance);
        const double theta = 2.0 * kPi * u2;
        out[i] = rho * std::cos(theta) + mean;
        // For odd n the last pair has no room for its sine half, which is dropped.
        if (i + 1 < n)
            out[i + 1] = rho * std::sin(theta) + mean;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------

QZ_Rand_Expon::QZ_Rand_Expon(double lambda_) : lambda(lambda_) {
    // The mean is 1 / lambda and the variance its square: lambda 2 gives 0.5 and 0.25.
    mean = 1.0 / lambda;
    variance = mean / lambda;
    description = Format("Exponential Rnd: Ramda=%5.2f, (mean=%.4f, variance=%.4f)", lambda, mean, variance);
}

double QZ_Rand_Expon::Pdf(double x) {
    return x >= 0.0 ? lambda * std::exp(-lambda * x) : 0.0;
}
double QZ_Rand_Expon::Cdf(double x) {
    return x >= 0.0 ? 1.0 - std::exp(-lambda * x) : 0.0;
}
double QZ_Rand_Expon::Entropy() {
    return 1.0 - std::log(lambda);
}
double QZ_Rand_Expon::RangeLow() {
    return 0.0;
}
double QZ_Rand_Expon::RangeHigh() {
    // The point where Cdf reaches 0.95, about 3 / lambda, so the long tail does not stretch the
    // display.
    return -std::log(0.05) / lambda;
}
double QZ_Rand_Expon::Correlation(double r, double a) {
    return std::exp(-std::fabs(r) / a);
}

double QZ_Rand_Expon::Spectrum(double k, double h, double a) {
    return std::pow(a, 2.5) * std::pow(kPi * (1.0 + a * k * k), -2.0) * std::exp(-h * h * k * k);
}

int QZ_Rand_Expon::Generate(double* out, int n) {
    // Inverts the distribution function on a uniform draw; the lower bound 1e-10 limits a deviate
    // to about 23 / lambda.
    for (int i = 0; i < n; ++i)
        out[i] = -std::log(RandUniform(1e-10, 1.0)) / lambda;
    return 1;
}

// ---------------------------------------------------------------------------------------------

QZ_Rand_vonMises::QZ_Rand_vonMises(double mu_, double kappa_) : mu(mu_), kappa(kappa_) {
    // mean and variance keep the base's 0 here; mu and kappa carry the law.
    description = Format("von Mises Rnd: [mean=%.4f, k=%.2f]", mu, kappa);
}

int QZ_Rand_vonMises::Generate(double* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = RandVonMises(mu, kappa);
    return 1;
}
