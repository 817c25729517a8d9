/*
 * Evaluates the decay law K (t + c)^-p and its time integral, and fits both to event rates and
 * cumulative counts. The least-squares fits pass their data through the shared arrays FitX and
 * FitY and a held parameter through OmoriFixedC or OmoriFixedP, so just one of them can run at a
 * time. A separate path minimises the relative misfit of the integral with Powell's method on a
 * packed array. The stack reports at the end normalise binned counts, run the fits on them and
 * write data, models and notes into a table.
 */
#include "seismicity/omori.h"

#include "core/numerics/optimiz.h"
#include "core/numerics/statistics.h"
#include "core/spline.h"
#include "core/text.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// The residual callbacks have no argument for a held parameter, so FitOmoriHolding stores it here
// before it starts the solver.
float OmoriFixedC = 0.0f;
float OmoriFixedP = 0.0f;

namespace {

// Outside the law's domain (t + c <= 0) the model is NaN: a large residual makes the solver
// reject such a trial step instead of settling on it.
float Residual(float y, float model) {
    // The square of 1e15 is 1e30, still well inside the range of a float.
    return std::isfinite(model) ? y - model : 1e15f;
}

} // namespace

// For t = 0.9, c = 0.1 and p = 1 the result is K itself. A negative t + c with a fractional p
// gives NaN, and t + c = 0 gives infinity for positive p.
float OmoriRate(float t, float K, float c, float p) {
    return K * std::pow(t + c, -p);
}

float OmoriCumulative(float t, float K, float c, float p) {
    // At p = 1 the power form becomes 0/0, and close to it float cancellation spoils the
    // difference, so the logarithmic limit takes over. Both forms are 0 at t = 0 and need c above
    // 0. K = 10, c = 1 and t = 9 give 23.0 for p = 1 and 9 for p = 2.
    if (std::fabs(1.0f - p) < 0.001f)
        return K * std::log(t / c + 1.0f);
    return K * (std::pow(t + c, 1.0f - p) - std::pow(c, 1.0f - p)) / (1.0f - p);
}

// The parameter order is K, c, p, the order in which FitOmoriFull unpacks the solution.
void OmoriRateResidual(int m, int, float params[], float residuals[]) {
    for (int i = 0; i < m; ++i)
        residuals[i] = Residual(FitY[i], OmoriRate(FitX[i], params[0], params[1], params[2]));
}

// With c held, the second free parameter is p.
void OmoriRateFixedCResidual(int m, int, float params[], float residuals[]) {
    for (int i = 0; i < m; ++i)
        residuals[i] = Residual(FitY[i], OmoriRate(FitX[i], params[0], OmoriFixedC, params[1]));
}

// With p held, the second free parameter is c.
void OmoriRateFixedPResidual(int m, int, float params[], float residuals[]) {
    for (int i = 0; i < m; ++i)
        residuals[i] = Residual(FitY[i], OmoriRate(FitX[i], params[0], params[1], OmoriFixedP));
}

void OmoriCumFixedPResidual(int m, int, float params[], float residuals[]) {
    for (int i = 0; i < m; ++i)
        residuals[i] = Residual(FitY[i], OmoriCumulative(FitX[i], params[0], params[1], OmoriFixedP));
}

void OmoriCumFixedCResidual(int m, int, float params[], float residuals[]) {
    for (int i = 0; i < m; ++i)
        residuals[i] = Residual(FitY[i], OmoriCumulative(FitX[i], params[0], OmoriFixedC, params[1]));
}

namespace {

// The integral with all three parameters free, for the full cumulative fit.
void OmoriCumResidual(int m, int, float params[], float residuals[]) {
    for (int i = 0; i < m; ++i)
        residuals[i] = Residual(FitY[i], OmoriCumulative(FitX[i], params[0], params[1], params[2]));
}

// Fills the shared fit arrays with x and y - y0; false when n does not fit them.
bool LoadFitArrays(const float* x, const float* y, float y0, int n) {
    // Rejecting an empty set here also protects MeanOf, which divides by n and is called after
    // this check.
    if (!x || !y || n < 1 || n > kFitMaxPoints)
        return false;
    for (int i = 0; i < n; ++i) {
        FitX[i] = x[i];
        // The constant part y0 comes off the data, so the law is fitted to the excess alone and
        // callers must add y0 back to the model.
        FitY[i] = y[i] - y0;
    }
    FitX[n] = 0.0f;
    return true;
}

// The mean of the data serves as the start value of K.
double MeanOf(const float* y, float y0, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += y[i] - y0;
    return sum / n;
}

} // namespace

namespace {

// K and one of c and p fitted, the other (p when holdP, else c) held at its value in fit.
double FitOmoriHolding(bool holdP, const float* x, const float* y, float y0, int n, OmoriFit* fit,
                       int cumulative) {
    // On any failure the result is -1 and fit is left as it was, which FitOmoriScanC relies on.
    if (!fit || !LoadFitArrays(x, y, y0, n))
        return -1.0;
    // The reference picks the variable that the callback chosen below reads; the two choices have
    // to agree.
    float& held = holdP ? OmoriFixedP : OmoriFixedC;
    held = static_cast<float>(holdP ? fit->p : fit->c);
    // The first two slots carry the start values in and the solution out; the last two receive
    // their errors. K starts at the mean, while c starts at 0.1 or p at 0.95, so the fit's own K
    // is not used as a start.
    double params[4] = {MeanOf(y, y0, n), holdP ? 0.1 : 0.95, 0.0, 0.0};
    const ResidualCallback residual = holdP ? (cumulative ? OmoriCumFixedPResidual : OmoriRateFixedPResidual)
                                            : (cumulative ? OmoriCumFixedCResidual : OmoriRateFixedCResidual);
    const double s2 = FitNonlinearOnFitArrays(n, residual, params, 2, nullptr, nullptr);
    if (!(s2 >= 0.0)) // also a NaN variance
        return -1.0;
    // The held parameter goes back as the float that was really used, with an error of 0 because
    // it was not fitted.
    fit->K = params[0];
    fit->dK = params[2];
    (holdP ? fit->c : fit->p) = params[1];
    (holdP ? fit->dc : fit->dp) = params[3];
    (holdP ? fit->p : fit->c) = held;
    (holdP ? fit->dp : fit->dc) = 0.0;
    return s2;
}

} // namespace

// fit->c must hold the chosen c on entry; it is an input here, not a start value.
double FitOmoriFixedC(const float* x, const float* y, float y0, int n, OmoriFit* fit, int cumulative) {
    return FitOmoriHolding(false, x, y, y0, n, fit, cumulative);
}

// fit->p must hold the chosen p on entry.
double FitOmoriFixedP(const float* x, const float* y, float y0, int n, OmoriFit* fit, int cumulative) {
    return FitOmoriHolding(true, x, y, y0, n, fit, cumulative);
}

double FitOmoriFull(const float* x, const float* y, float y0, int n, OmoriFit* fit, int cumulative) {
    if (!fit || !LoadFitArrays(x, y, y0, n))
        return -1.0;
    // Three values are followed by three error slots. The values in fit are not read, as all start
    // values are set here.
    double params[6] = {MeanOf(y, 0.0f, n), 0.1, 0.95, 0.0, 0.0, 0.0};
    const double s2 = FitNonlinearOnFitArrays(n, cumulative ? OmoriCumResidual : OmoriRateResidual, params, 3,
                                              nullptr, nullptr);
    if (!(s2 >= 0.0)) // also a NaN variance
        return -1.0;
    fit->K = params[0];
    fit->c = params[1];
    fit->p = params[2];
    fit->dK = params[3];
    fit->dc = params[4];
    fit->dp = params[5];
    return s2;
}

int OmoriScanCoarseC(double* out, int capacity) {
    int k = 0;
    // Doubling from 1e-5 gives 21 values, the last 1e-5 * 2^20 = 10.49. The count is returned even
    // when out is null or too short, so a caller can ask for the size first.
    for (double c = 1e-5; c < 11.0; c *= 2.0, ++k)
        if (out && k < capacity)
            out[k] = c;
    return k;
}

int OmoriScanFineC(double cBest, double* out, int capacity) {
    // The steps are 0.15 cBest wide: cBest = 1 gives 0.5, 0.65, 0.8 and so on to 1.85, leaving out
    // 2 and cBest itself.
    const double lo = cBest / 2.0, hi = 2.0 * cBest;
    const double step = (hi - lo) * 0.1;
    // Counted steps, so rounding cannot add an eleventh value just below hi.
    const int count = step > 0.0 ? 10 : 0;
    for (int k = 0; k < count && out && k < capacity; ++k)
        out[k] = lo + k * step;
    return count;
}

// Tries c on a coarse doubling grid, then twice on a finer grid around the best value so far,
// fitting K and p at each one. The trials are independent of each other, since a fixed-c fit takes
// nothing but c from the record.
double FitOmoriScanC(const float* x, const float* y, float y0, int n, OmoriFit* fit, int cumulative) {
    if (!fit)
        return -1.0;
    double best = 1e10;
    // If no trial succeeds, the caller's values survive and the finer grids centre on the caller's
    // c.
    OmoriFit kept = *fit;
    double last = -1.0;
    auto trial = [&](double c) {
        fit->c = c;
        last = FitOmoriFixedC(x, y, y0, n, fit, cumulative);
        // Failed trials return -1, so the first test keeps them from passing as the smallest
        // variance.
        if (last >= 0.0 && last < best) {
            best = last;
            kept = *fit;
        }
    };
    double values[32];
    const int coarse = OmoriScanCoarseC(values, 32);
    for (int k = 0; k < coarse; ++k)
        trial(values[k]);
    // The second pass centres on the winner of the first. Each grid is filled before its trials
    // run, so a new best value does not shift it midway.
    for (int pass = 0; pass < 2; ++pass) {
        const int fine = OmoriScanFineC(kept.c, values, 32);
        for (int k = 0; k < fine; ++k)
            trial(values[k]);
    }
    *fit = kept;
    // No error is available for c, as it was picked from a grid; this also clears a value left by
    // the caller.
    fit->dc = 0.0;
    return last;
}

// The packed layout is K, c, p, n, then n counts and then n times. The result is the squared
// misfit divided by the sum of squared counts: 0 is a perfect match, and a model that is zero
// everywhere gives 1.
double OmoriIntegralObjective(double* packed, double*, int*) {
    const double K = packed[0], c = packed[1], p = packed[2];
    const int n = static_cast<int>(packed[3]);
    const double* y = packed + 4;
    const double* t = packed + 4 + n;
    // Outside the law's domain: a value far above any misfit, but below the minimiser's stop.
    constexpr double kOutside = 1e6;
    if (!(c > 0.0))
        return kOutside;
    // As in OmoriCumulative, p = 1 needs the logarithm; double precision allows a much narrower
    // band around it.
    const bool logForm = std::fabs(p - 1.0) < 1e-6;
    // This term is the same for all points, so it is computed once outside the loop.
    const double c1 = logForm ? 0.0 : std::pow(c, 1.0 - p);
    double misfit = 0.0, scale = 0.0;
    for (int i = 0; i < n; ++i) {
        const double N = logForm ? K * (std::log(c + t[i]) - std::log(c))
                                 : K * (std::pow(c + t[i], 1.0 - p) - c1) / (1.0 - p);
        misfit += (y[i] - N) * (y[i] - N);
        scale += y[i] * y[i];
    }
    // A negative c + t makes the sum NaN, which could not be compared with other trial values.
    if (!std::isfinite(misfit))
        return kOutside;
    // With counts that are all 0, or no points, there is nothing to divide by and the plain misfit
    // is returned.
    return scale > 0.0 ? misfit / scale : misfit;
}

int QZ_Optimiz::FitOmori(double* packed) {
    const int n = std::max(0, static_cast<int>(packed[3]));
    // The minimiser moves K, c and p only; the data block rides along in a working copy.
    std::vector<double> work(packed, packed + 4 + 2 * static_cast<size_t>(n));
    auto objective = [&work](double* x, double* gradient, int* flag) {
        // Each trial point overwrites just the first three slots, so n, the counts and the times
        // stay in place behind it.
        std::copy(x, x + 3, work.begin());
        return OmoriIntegralObjective(work.data(), gradient, flag);
    };
    // The minimiser is given packed as its point, and FitOmoriPowell reads the solution from the
    // first three slots.
    return MinimizePowell(objective, packed, nullptr, 3, 2e-4, 100);
}

// K, c and p in fit are the start values and are replaced by the result.
int FitOmoriPowell(const float* t, const float* y, float, int n, OmoriFit* fit) {
    if (!fit || !t || !y || n < 0)
        return 0;
    std::vector<double> packed(4 + 2 * static_cast<size_t>(n));
    packed[0] = fit->K;
    packed[1] = fit->c;
    packed[2] = fit->p;
    packed[3] = n;
    for (int i = 0; i < n; ++i) {
        // The counts go before the times, the reverse of the argument order, because the objective
        // expects them so.
        packed[4 + i] = y[i];
        packed[4 + n + i] = t[i];
    }
    QZ_Optimiz optimiser;
    optimiser.FitOmori(packed.data());
    fit->K = packed[0];
    fit->c = packed[1];
    fit->p = packed[2];
    // This method yields no error estimates, so old ones are cleared.
    fit->dK = fit->dc = fit->dp = 0.0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Stacked-sequence reports

namespace {

// F and A hold the rate fits before and after the main shock, FC and AC those of the cumulative
// counts, PF and PA the power-law fits. The foreshock fits run just when withFore is set, and the
// power-law fits just in mode 0.
struct StackFits {
    OmoriFit F, A, FC, AC;
    PowerLawFitResult PF, PA;
    bool withFore = false;
    float maxRate = 0.0f;
    float maxCum = 0.0f;
};

// The fits of one side (rates with y0 = background, or cumulative counts with y0 = 0).
void FitSide(const float* x, const float* y, int n, float y0, int mode, int cumulative, OmoriFit* fit) {
    // Mode 0 holds c, mode 1 holds p, and other modes scan c. The fit's status is dropped: after a
    // failure the record still shows the start values it was given.
    if (mode == 0)
        FitOmoriFixedC(x, y, y0, n, fit, cumulative);
    else if (mode == 1)
        FitOmoriFixedP(x, y, y0, n, fit, cumulative);
    else
        FitOmoriScanC(x, y, y0, n, fit, cumulative);
}

// Normalises to rates, fits the rates, turns the counts into cumulative counts and fits those.
// rates receives the rates of fore (first n) and after (next n) before the accumulation.
StackFits RunStackFits(const float* x, float* fore, float* after, int n, int sequences, float binWidth,
                       float background, float c0, float p0, int mode, bool aftershocksOnly,
                       std::vector<float>& rates) {
    StackFits s;
    // Counts become events per sequence and unit of time: 20 sequences with bins of 0.5 give a
    // factor of 0.1, so 30 events become a rate of 3.
    const float norm = 1.0f / (static_cast<float>(sequences) * binWidth);
    // The events must be summed before the loop below scales them, because the threshold for
    // fitting foreshocks is a number of events.
    long total = 0;
    for (int i = 0; i < n; ++i)
        total += static_cast<long>(fore[i]);
    for (int i = 0; i < n; ++i) {
        if (!aftershocksOnly) {
            fore[i] *= norm;
            s.maxRate = std::max(s.maxRate, fore[i]);
        }
        after[i] *= norm;
        s.maxRate = std::max(s.maxRate, after[i]);
    }
    s.withFore = !aftershocksOnly && total > 50;
    // The copy has to be taken here, before the running sums overwrite both arrays. For
    // aftershocks only, its first half holds unscaled counts, which the log table does not read.
    rates.assign(fore, fore + n);
    rates.insert(rates.end(), after, after + n);

    s.F = s.A = OmoriFit{0.1, c0, p0, 0, 0, 0};
    if (mode == 0) {
        if (s.withFore)
            FitPowerLawRecord(x, fore, -c0, background, n, nullptr, &s.PF);
        FitPowerLawRecord(x, after, 0.0f, background, n, nullptr, &s.PA);
        if (s.withFore)
            FitSide(x, fore, n, background, 0, 0, &s.F);
        FitSide(x, after, n, background, 0, 0, &s.A);
    } else if (mode == 1) {
        FitSide(x, after, n, background, 1, 0, &s.A);
        if (s.withFore)
            FitSide(x, fore, n, background, 1, 0, &s.F);
    } else {
        if (s.withFore)
            FitSide(x, fore, n, background, mode, 0, &s.F);
        FitSide(x, after, n, background, mode, 0, &s.A);
    }

    // The background comes off the first bin only.
    fore[0] -= background;
    after[0] -= background;
    // Each entry adds the one before it: rates 5, 3, 2 with a background of 1 become 4, 7, 9.
    for (int i = 1; i < n; ++i) {
        fore[i] += fore[i - 1];
        after[i] += after[i - 1];
    }
    // With rates that are not negative, the last running sum is the largest. The foreshocks are
    // left out for aftershocks only, as they were not normalised then.
    s.maxCum = aftershocksOnly ? after[n - 1] : std::max(fore[n - 1], after[n - 1]);

    // This lies a tenth of the way from the background to the highest rate: 1 and 21 give 3. The
    // solver starts K from the mean of the data, so this value shows up just where a fit fails or
    // is not run.
    const double k0 = background + 0.1 * (s.maxRate - background);
    s.FC = s.AC = OmoriFit{k0, c0, p0, 0, 0, 0};
    // The cumulative fits take 0 as their constant part, because the background has already been
    // subtracted.
    if (mode == 1) {
        FitSide(x, after, n, 0.0f, 1, 1, &s.AC);
        if (s.withFore)
            FitSide(x, fore, n, 0.0f, 1, 1, &s.FC);
    } else {
        if (s.withFore)
            FitSide(x, fore, n, 0.0f, mode, 1, &s.FC);
        FitSide(x, after, n, 0.0f, mode, 1, &s.AC);
    }
    return s;
}

float Rate(float t, const OmoriFit& f) {
    return OmoriRate(t, static_cast<float>(f.K), static_cast<float>(f.c), static_cast<float>(f.p));
}

float Cumulative(float t, const OmoriFit& f) {
    return OmoriCumulative(t, static_cast<float>(f.K), static_cast<float>(f.c), static_cast<float>(f.p));
}

// The power-law fit as a rate law with c0: K = prefactor, p = minus the exponent.
float PowerRate(float t, const PowerLawFitResult& r, float c0) {
    return OmoriRate(t, static_cast<float>(r.prefactor), c0, static_cast<float>(-r.exponent));
}

// The log fit's text: K with the error of its log10, p with the error of the slope.
std::string PowerLawText(const PowerLawFitResult& r, float c0) {
    return Format("log(n~)=log[K=%.2f(%.2f)] - [p=%.2f(%.2f)]log[t+c(:=%.4f)]", r.prefactor,
                  r.sigLogPrefactor, -r.exponent, r.sigExponent, c0);
}

// The aftershock-only notes; returns the number written.
int AftershockNotes(const StackFits& s, int mode, float c0, std::string* titles) {
    // In mode 0 the notes report the power-law fit alone, although the decay-law fits have run too
    // and fill table columns.
    if (mode == 0) {
        titles[0] = "A.Shocks: " + PowerLawText(s.PA, c0);
        return 1;
    }
    if (mode == 1) {
        // In these notes ":=" marks a parameter that was held, so it has no error in brackets. The
        // first title describes the rate fit, the second the fit of the cumulative counts.
        titles[0] =
            Format("n~:: A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)", s.A.K, s.A.dK, s.A.p, s.A.c, s.A.dc);
        titles[1] = Format("N~:: A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)", s.AC.K, s.AC.dK, s.AC.p,
                           s.AC.c, s.AC.dc);
        return 2;
    }
    titles[0] = Format("n~:: A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.4f(%.4f)", s.A.K, s.A.dK, s.A.p,
                       s.A.dp, s.A.c, s.A.dc);
    titles[1] = Format("N~:: A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f)", s.AC.K, s.AC.dK, s.AC.p,
                       s.AC.dp, s.AC.c, s.AC.dc);
    return 2;
}

int StackNotes(const StackFits& s, int mode, float c0, std::string* titles) {
    // With too few foreshocks their records hold start values, so the notes must not print them as
    // results.
    if (!s.withFore)
        return AftershockNotes(s, mode, c0, titles);
    if (mode == 0) {
        titles[0] = "F.Shocks: " + PowerLawText(s.PF, c0) + "; A.Shocks: " + PowerLawText(s.PA, c0);
        return 1;
    }
    const OmoriFit &F = s.F, &A = s.A, &FC = s.FC, &AC = s.AC;
    if (mode == 1) {
        titles[0] =
            Format("n~:: F.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.2f(%.2f); A.Shocks: K=%.2f(%.2f), p:=%.2f, "
                   "c=%.4f(%.4f)",
                   F.K, F.dK, F.p, F.c, F.dc, A.K, A.dK, A.p, A.c, A.dc);
        titles[1] =
            Format("N~:: F.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.2f(%.2f); A.Shocks: K=%.2f(%.2f), p:=%.2f, "
                   "c=%.4f(%.4f)",
                   FC.K, FC.dK, FC.p, FC.c, FC.dc, AC.K, AC.dK, AC.p, AC.c, AC.dc);
        return 2;
    }
    titles[0] = Format("n~:: F.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f); A.Shocks: K=%.2f(%.2f), "
                       "p=%.2f(%.2f), c=%.4f(%.4f)",
                       F.K, F.dK, F.p, F.dp, F.c, F.dc, A.K, A.dK, A.p, A.dp, A.c, A.dc);
    titles[1] =
        Format("N~:: F.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f); A.Shoc=%.2f(%.2f), p=%.2f(%.2f), "
               "c=%.4f(%.4f)",
               FC.K, FC.dK, FC.p, FC.dp, FC.c, FC.dc, AC.K, AC.dK, AC.p, AC.dp, AC.c, AC.dc);
    return 2;
}

// These checks guard the division by sequences * binWidth and the access to the first and last
// bins. A NaN bin width fails as well.
bool StackArgumentsFit(const float* x, const float* fore, const float* after, int n, int sequences,
                       float binWidth, QZ_MultiVarObj* table) {
    return x && fore && after && table && n >= 1 && sequences >= 1 && binWidth > 0.0f;
}

} // namespace

namespace {

// Linear axes: fore- and aftershocks side by side, 2n rows from the earliest foreshock bin.
void FillLinearRows(const StackFits& s, const std::vector<float>& rates, const float* fore,
                    const float* after, int n, float binWidth, float background, float c0, int mode,
                    double** data) {
    for (int i = 0; i < n; ++i) {
        // Bins are counted outward from the main shock, so the foreshocks are read backward to
        // make time rise down the table. With n = 3 and a width of 1, row 0 is bin 2 at -2.5 and
        // row 2 is bin 0 at -0.5; the aftershocks follow at 0.5, 1.5 and 2.5.
        const float tau = binWidth * (static_cast<float>(n - i) - 0.5f); // before the main shock
        const int k = n - i - 1;
        data[0][i] = -tau;
        data[1][i] = rates[k];
        data[2][i] = fore[k];
        // Without foreshock fits the model columns of these rows are not written here.
        if (s.withFore) {
            // The fit was made on rates less the background, so the background is added back to
            // compare with the data.
            data[3][i] = Rate(tau, s.F) + background;
            // A constant background contributes in proportion to the elapsed time.
            data[4][i] = Cumulative(tau, s.FC) + tau * background;
            if (mode == 0)
                data[5][i] = PowerRate(tau, s.PF, c0) + background;
        }
        const float t = binWidth * (static_cast<float>(i) + 0.5f);
        data[0][n + i] = t;
        // The second half of rates belongs to the aftershocks.
        data[1][n + i] = rates[n + i];
        data[2][n + i] = after[i];
        data[3][n + i] = Rate(t, s.A) + background;
        data[4][n + i] = Cumulative(t, s.AC) + t * background;
        if (mode == 0)
            data[5][n + i] = PowerRate(t, s.PA, c0) + background;
    }
}

// Log axes: the aftershocks alone, n rows at the bin times x.
void FillLogRows(const StackFits& s, const std::vector<float>& rates, const float* x, const float* after,
                 int n, float background, float c0, int mode, double** data) {
    // Empty bins have no logarithm, so they get -1 and the data columns stay finite.
    auto logOr = [](double v) { return v > 0.0 ? std::log10(v) : -1.0; };
    for (int i = 0; i < n; ++i) {
        const float t = x[i];
        // The bin times must be above 0 for this column to be finite.
        data[0][i] = std::log10(t);
        data[1][i] = logOr(rates[n + i]);
        data[2][i] = logOr(after[i]);
        data[3][i] = std::log10(Rate(t, s.A) + background);
        data[4][i] = std::log10(Cumulative(t, s.AC) + t * background);
        if (mode == 0)
            data[5][i] = std::log10(PowerRate(t, s.PA, c0) + background);
    }
}

// The columns' ranges and names; rows is the table's row count.
void SetupStackVars(bool logAxes, const StackFits& s, int n, int rows, float binWidth, int mode,
                    QZ_Var1D* vars) {
    // A maximum of 0 has no logarithm either, so the axis top falls back to 0.
    auto logTop = [](double v) { return v > 0.0 ? NiceCeil(std::log10(v)) : 0.0; };
    const double rateTop = logAxes ? logTop(s.maxRate) : NiceCeil(static_cast<double>(s.maxRate));
    const double cumTop = logAxes ? logTop(s.maxCum) : NiceCeil(static_cast<double>(s.maxCum));
    const char* rateUnit = logAxes ? "log 1/ut" : "1/ut";
    const char* countUnit = logAxes ? "log " : " ";
    // The log axis is set from a tenth of a bin up to the end of the last bin: a width of 1 and
    // 100 bins give -1 and 2 before rounding.
    if (logAxes)
        vars[0].Setup(rows, NiceCeil(std::log10(0.1 * binWidth)),
                      NiceCeil(std::log10(static_cast<double>(n) * binWidth)), "Time", "log", 1);
    else
        vars[0].Setup(rows, -binWidth * n, binWidth * n, "Time", " ", 1);
    vars[1].Setup(rows, 0.0, rateTop, "n", rateUnit, 2);
    if (!logAxes)
        vars[1].plotFlags = 4;
    vars[2].Setup(rows, 0.0, cumTop, "N", countUnit, 2);
    vars[3].Setup(rows, 0.0, rateTop, "n~", rateUnit, 2);
    vars[4].Setup(rows, 0.0, cumTop, "N~", countUnit, 2);
    // The sixth column exists in mode 0 alone, matching the column count in StackAnalysis.
    if (mode == 0)
        vars[5].Setup(rows, 0.0, rateTop, logAxes ? "n~:Log" : "n~:Log)", rateUnit, 2);
}

// Works in place: afterwards fore and after hold running sums instead of the counts passed in, so
// a caller that needs the counts must keep a copy. Arguments that fail the check leave both arrays
// and the table untouched.
void StackAnalysis(bool logAxes, const float* x, float* fore, float* after, int n, int sequences,
                   float binWidth, float background, float c0, float p0, int mode, QZ_MultiVarObj* table) {
    if (!StackArgumentsFit(x, fore, after, n, sequences, binWidth, table))
        return;
    std::vector<float> rates;
    // logAxes also serves as the aftershocks-only switch, because times before the main shock have
    // no logarithm.
    const StackFits s =
        RunStackFits(x, fore, after, n, sequences, binWidth, background, c0, p0, mode, logAxes, rates);

    const int columns = mode == 0 ? 6 : 5;
    // The log table has one row per aftershock bin, the linear one a row for each bin on both
    // sides.
    const int rows = logAxes ? n : 2 * n;
    // The size must be set before the data and column pointers are fetched. When it fails, the two
    // arrays have already been changed.
    if (!table->Resize(columns, rows))
        return;
    if (logAxes)
        FillLogRows(s, rates, x, after, n, background, c0, mode, table->GetData());
    else
        FillLinearRows(s, rates, fore, after, n, binWidth, background, c0, mode, table->GetData());
    SetupStackVars(logAxes, s, n, rows, binWidth, mode, table->GetVars());
    table->columnsInUse = columns;
    table->rowsInUse = rows;
    table->titleCount =
        logAxes ? AftershockNotes(s, mode, c0, table->titles) : StackNotes(s, mode, c0, table->titles);
}

} // namespace

void OmoriStackAnalysis(const float* x, float* fore, float* after, int n, int sequences, float binWidth,
                        float background, float c0, float p0, int mode, QZ_MultiVarObj* table) {
    StackAnalysis(false, x, fore, after, n, sequences, binWidth, background, c0, p0, mode, table);
}

// fore must still be a valid array of n values: it is not fitted, but it is copied and summed in
// place.
void OmoriStackAnalysisLog(const float* x, float* fore, float* after, int n, int sequences, float binWidth,
                           float background, float c0, float p0, int mode, QZ_MultiVarObj* table) {
    StackAnalysis(true, x, fore, after, n, sequences, binWidth, background, c0, p0, mode, table);
}
