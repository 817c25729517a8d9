/*
 * Computes the misfits a least-squares solver asks for: trial parameters come in, one residual per
 * point of the shared FitX/FitY arrays goes out. The callbacks pass their law to ResidualOf as a
 * lambda, except the tc variant, whose abscissa depends on a parameter. The unnamed count argument
 * is ignored, so params must hold as many values as the law reads.
 */
#include "wave/fit_residuals.h"

#include "core/numerics/statistics.h"

#include <cmath>

SourceSpectrumParams SourceModelConstants{};

namespace {

// rec = {x, p0 .. p(count-1)}; the laws read the slots they need.
template <class Law> void ResidualOf(int m, int count, const float params[], float residuals[], Law law) {
    double rec[8] = {};
    // Filled once for all points, with only rec[0] renewed, so a law must leave its parameter
    // slots unchanged.
    for (int k = 0; k < count && k < 7; ++k)
        rec[k + 1] = params[k];
    for (int i = 0; i < m; ++i) {
        rec[0] = FitX[i];
        residuals[i] = static_cast<float>(FitY[i] - law(rec));
    }
}

} // namespace

void ResidualPowerLawWithOffset(int m, int, float params[], float residuals[]) {
    ResidualOf(m, 3, params, residuals, [](double* rec) { return PowerLawWithOffset(rec); });
}

void ResidualLogPeriodicPowerLaw(int m, int, float params[], float residuals[]) {
    ResidualOf(m, 6, params, residuals, [](double* rec) { return LogPeriodicPowerLaw(rec); });
}

void ResidualLogPeriodicExpLaw(int m, int, float params[], float residuals[]) {
    ResidualOf(m, 6, params, residuals, [](double* rec) { return LogPeriodicExpLaw(rec); });
}

void ResidualLogPeriodicExpLawTc(int m, int, float params[], float residuals[]) {
    const double tc = params[5];
    double rec[6] = {0.0, params[0], params[1], params[2], params[3], params[4]};
    for (int i = 0; i < m; ++i) {
        const double d = (tc - FitX[i]) / tc;
        // The negated test also catches a NaN, as from tc = 0 with x = 0.
        if (!(d >= 1e-18)) {
            residuals[i] = 1e10f;
            continue;
        }
        rec[0] = d;
        const double slope = LogPeriodicExpLawSlope(rec);
        const double law = LogPeriodicExpLaw(rec);
        // Zero when FitY equals -slope / (tc * law). Dividing by d raises the weight towards tc:
        // with tc = 10, x = 9 gives d = 0.1, a factor of 10.
        residuals[i] = static_cast<float>((tc * FitY[i] + slope / law) / d);
    }
}

void ResidualSourceSpectrum(int m, int, float params[], float residuals[]) {
    ResidualOf(m, 2, params, residuals,
               [](double* rec) { return std::log10(SourceSpectrumModel(rec, &SourceModelConstants)); });
}

void ResidualSourceSpectrumN(int m, int, float params[], float residuals[]) {
    ResidualOf(m, 3, params, residuals,
               [](double* rec) { return std::log10(SourceSpectrumModelN(rec, &SourceModelConstants)); });
}

void ResidualSourceSpectrumQ(int m, int, float params[], float residuals[]) {
    ResidualOf(m, 4, params, residuals,
               [](double* rec) { return std::log10(SourceSpectrumModelQ(rec, &SourceModelConstants)); });
}
