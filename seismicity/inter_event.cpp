// Inter-event time analyses of an event series: interval histogram with gamma-law statistics, Allan
// factor, interval density against ETAS simulations, and the forcing rate by moving-window fits.

#include "seismicity/correlation_integral.h"

#include "core/numeric_var.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "core/value_sweep.h"
#include "seismicity/etas_simulate.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The bin (e_j, e_(j+1)] of an interval, -1 at or below the first edge or above the last.
int IntervalBin(double d, const QZ_Range& bins) {
    // The count edges bound count - 1 bins, and the scan takes the first bin whose upper edge
    // reaches d, so the edges must ascend. With edges 0, 1, 2 an interval of 1 falls in bin 0 and
    // 1.5 in bin 1; an interval of 0, two events at the same time, is not counted.
    const int nb = bins.count - 1;
    if (nb < 1 || d <= bins.GetValue(0))
        return -1;
    for (int j = 0; j < nb; ++j)
        if (bins.GetValue(j + 1) >= d)
            return j;
    return -1;
}

// Adds to counts without clearing it: the caller zeroes the array and may then accumulate several
// series, as InterEventDensity does over its simulations. Intervals outside the bins are dropped.
void CountIntervals(const double* t, int n, const QZ_Range& bins, double* counts) {
    for (int i = 0; i + 1 < n; ++i) {
        const int j = IntervalBin(t[i + 1] - t[i], bins);
        if (j >= 0)
            counts[j] += 1.0;
    }
}

// A fit on the shared arrays reads x[n] as well: give it a copy one longer.
std::vector<double> FitCopy(const double* x, int n) {
    std::vector<double> out(x, x + n);
    out.push_back(0.0);
    return out;
}

} // namespace

// Fills three columns per bin: the centre, the centre in units of T / n, and the density of the
// intervals; the moments of the scaled intervals then give the gamma parameters. The last time
// must exceed the first and at least one interval must fall in a bin, since T and S are divisors.
// It returns 1 even for refused input, leaving out and stats untouched.
int QZ_Fract_1D::InterEventHistogram(const double* times, const double*, int n, const QZ_Range* bins,
                                     double** out, InterEventStats* stats) {
    const int nb = bins ? bins->count - 1 : 0;
    if (nb < 1 || n < 1)
        return 1;
    const double T = times[n - 1] - times[0];
    for (int j = 0; j < nb; ++j) {
        out[0][j] = (bins->GetValue(j) + bins->GetValue(j + 1)) / 2.0;
        out[1][j] = out[0][j] * n / T;
        out[2][j] = 0.0;
    }
    CountIntervals(times, n, *bins, out[2]);
    double S = 0.0;
    for (int j = 0; j < nb; ++j)
        S += out[2][j];
    double mean = 0.0, second = 0.0;
    for (int j = 0; j < nb; ++j) {
        const double w = bins->GetValue(j + 1) - bins->GetValue(j);
        // Counts become a density whose sum weighted by the bin widths is 1: counts 3 and 1 in
        // bins of width 2 give 0.375 and 0.125. The widths are in the original time unit, while
        // the moments use the scaled interval.
        out[2][j] /= S * w;
        mean += w * out[1][j] * out[2][j];
        second += w * out[1][j] * out[1][j] * out[2][j];
    }
    InterEventStats s;
    s.count = S;
    s.mean = mean;
    s.variance = second - mean * mean;
    // Moment estimates of a gamma law: mean 1 and variance 2 give scale 2 and shape 0.5. A shape
    // of 1 would be the exponential intervals of a Poisson process.
    s.scale = s.variance / s.mean;
    s.shape = s.mean / s.scale;
    double sum = 0.0;
    for (int j = 0; j < nb; ++j)
        sum += out[2][j] * std::pow(out[1][j], 1.0 - s.shape) * std::exp(-out[1][j] / s.scale);
    s.amplitude = sum / nb;
    if (stats)
        *stats = s;
    return 1;
}

// For each window length, takes half the variance of the count differences between neighbouring
// windows over the mean count: near 1 for a Poisson process, larger when events cluster. The
// object's points must be in time order, because the last one decides how many windows are used.
int QZ_Fract_1D::AllanFactor(const double* times, const double*, int n, QZ_MultiVarObj* table,
                             const char* windowText) {
    const QZ_Range range(windowText ? windowText : "", 500);
    const int nE = range.count, m = nE - 1;
    if (!table || m < 1 || !table->Resize(4, m))
        return 1;
    table->columnsInUse = 3;
    table->rowsInUse = m;
    double** data = table->GetData();
    // The counts are indexed by the object's points, so their largest value sizes the array (not the
    // last time of the argument, which need not be the points' end).
    (void)times; // only the object's points are counted
    const int points = std::clamp(n, 0, static_cast<int>(values.size()));
    double largest = 0.0;
    for (int i = 0; i < points; ++i)
        largest = std::max(largest, values[i]);
    for (int i = 0; i < m; ++i) {
        const double Ti = (range.GetValue(i) + range.GetValue(i + 1)) / 2.0;
        data[0][i] = Ti;
        std::vector<int> counts(static_cast<size_t>(largest / Ti) + 10, 0);
        int W = 0;
        for (int k = 0; k < points; ++k) {
            if (values[k] < 0.0)
                continue; // a point before the series' start has no window
            const int w = static_cast<int>(std::floor(values[k] / Ti));
            counts[static_cast<size_t>(w)] += 1;
            // The last point's window may be only partly covered, so its index W serves as the
            // number of full windows: with Ti = 10 and a last point at 35, windows 0, 1 and 2 are
            // used. The divisions below need W to be at least 2.
            if (k == points - 1)
                W = w;
        }
        double mu = 0.0;
        for (int w = 0; w < W; ++w)
            mu += counts[w];
        mu /= W;
        double dSum = 0.0;
        for (int w = 0; w + 1 < W; ++w)
            dSum += counts[w + 1] - counts[w];
        // The sum telescopes to last count minus first, so dMean is the steady drift per window;
        // removing it keeps a linear trend out of the variance.
        const double dMean = dSum / (W - 1);
        double s2 = 0.0;
        for (int w = 0; w + 1 < W; ++w) {
            const double d = counts[w + 1] - counts[w] - dMean;
            s2 += d * d;
        }
        s2 /= W - 1;
        // Counts 2, 4, 3 give mu = 3 and differences 2 and -1 around 0.5, so s2 = 4.5 / 2 = 2.25
        // and the factor is 0.375.
        data[1][i] = s2 * 0.5 / mu;
    }
    // The first two entries are starting values and are read back as the fitted time and exponent.
    // The fitted curve equals 2 where t reaches fit[0].
    double fit[4] = {range.GetValue(nE / 4), 0.33, 0.0, 0.0};
    const std::vector<double> x = FitCopy(data[0], m);
    FitAllanFactor(x.data(), data[1], m, fit);
    for (int i = 0; i < m; ++i)
        data[2][i] = 1.0 + std::pow(data[0][i] / fit[0], fit[1]);
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(m, range.min, range.max, "t", " ", 1);
    vars[0].logMode = kLogDecimal;
    vars[1].Setup(m, 0.1, 10.0, "AF", " ", 2);
    vars[1].logMode = kLogDecimal;
    vars[1].plotFlags = 3;
    vars[2].Setup(m, 0.1, 10.0, "AF:fit", " ", 2);
    vars[2].logMode = kLogDecimal;
    table->titles[0] = "Allan factor of interevent-time";
    table->titles[1] =
        Format("AF=1+(t/%f)^(%f), SE(t0)=%f, SE(H)=%f", fit[0], fit[1], fit[2] / 2, fit[3] / 2);
    table->titleCount = 2;
    return 1;
}

int QZ_Fract_1D::InterEventDensity(const double* times, const double* magnitudes, int n,
                                   QZ_MultiVarObj* table, const char* binText, QZ_SelfExcite* model) {
    const QZ_Range bins(binText ? binText : "", 500);
    const int nb = bins.count - 1;
    if (!table || !model || nb < 1 || n < 2 || !table->Resize(8, nb))
        return 1;
    table->columnsInUse = 6;
    table->rowsInUse = nb;
    double** data = table->GetData();
    InterEventStats stats;
    // The table's first three columns serve directly as the histogram's output. The checks above
    // ensure that the histogram does not refuse the input and that stats is filled.
    InterEventHistogram(times, magnitudes, n, &bins, data, &stats);

    double fit[6] = {stats.amplitude, 0.33, 1.58, 0, 0, 0};
    const std::vector<double> x = FitCopy(data[1], nb);
    FitPowerCutoff(x.data(), data[2], nb, fit);
    for (int j = 0; j < nb; ++j) {
        const double tau = data[1][j];
        // Both gamma curves are taken at the scaled interval tau. Column 3 uses the moment
        // estimates; column 4 uses the least-squares fit, where -fit[1] stands in place of shape -
        // 1.
        data[3][j] = stats.amplitude * std::pow(tau, stats.shape - 1.0) * std::exp(-tau / stats.scale);
        data[4][j] = fit[0] * std::pow(tau, -fit[1]) * std::exp(-tau / fit[2]);
        data[5][j] = 0.0;
    }
    const EtasParameters& record = model->params;
    // The simulation takes writable arrays, hence the copy. It hands the magnitudes back
    // unchanged, so one copy serves all runs and each run keeps the magnitudes in their observed
    // order.
    std::vector<double> t(static_cast<size_t>(n)), m(magnitudes, magnitudes + n);
    for (int run = 0; run < 100; ++run) {
        std::fill(t.begin(), t.end(), 0.0);
        SimulateEtasTimes(t.data(), m.data(), n, record, 0);
        CountIntervals(t.data(), n, bins, data[5]);
    }
    double sum = 0.0;
    for (int j = 0; j < nb; ++j) {
        data[5][j] /= 100.0;
        sum += data[5][j];
    }
    // Dividing by width and total gives the same normalisation as column 2, so the curves can be
    // compared. The total counts only intervals that fell in a bin.
    for (int j = 0; j < nb; ++j)
        data[5][j] /= (bins.GetValue(j + 1) - bins.GetValue(j)) * sum;

    const float max = static_cast<float>(NiceCeil(data[3][0]));
    // A logarithmic axis cannot start at 0, so it starts five decades below its top.
    const float min = 1e-5f * max;
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(nb, bins.min, bins.max, "t", " ", 1);
    vars[1].Setup(nb, bins.min, bins.max, "t~", " ", 0);
    const char* names[4] = {"p(t)", "p(t)|Gama_sta", "p(t)|Gama_lsq", "p(t)|ETAS"};
    for (int c = 0; c < 4; ++c)
        vars[2 + c].Setup(nb, min, max, names[c], " ", 2);
    for (int c = 0; c < 6; ++c)
        vars[c].logMode = kLogDecimal;
    table->titles[0] =
        Format("Probability density vs interevent-time: E{t}=%.4f, Var{t}=%.4f", stats.mean, stats.variance);
    table->titles[1] = Format("Gama function (theoritic): p(t)=%.4f*t^(%.4f-1)*exp(-t/%.4f)", stats.amplitude,
                              stats.shape, stats.scale);
    table->titles[2] =
        Format("Gama function (LSQ fit.):  p(t)=%.4f*t^(-%.4f)*exp(-t/%.4f)", fit[0], fit[1], fit[2]);
    table->titles[3] = Format("ETAS (%d simulations): Ramda_0:=%.4f, K=%.4f, Alf=%.4f, c:=%.4f, p=%.4f", 100,
                              record.R0, record.K0, record.alfa, record.c, record.p);
    table->titleCount = 4;
    return 1;
}

int QZ_Fract_1D::ForcingRate(const double* times, const double* magnitudes, int n, QZ_MultiVarObj* table,
                             const char* binText, const char* windowText, QZ_SelfExcite* model) {
    // Every window refit writes n background entries: a model holding fewer events has no room for them.
    if (!table || !model || n < 2 || n > model->count)
        return 0;
    const QZ_Range windows(windowText ? windowText : "", 500);
    const QZ_Range bins(binText ? binText : "", 500);
    int m = 0;
    // Keeps the leading windows whose span of 2 h + 1 events is smaller than n: with n = 100, 49
    // passes and 50 does not. The scan stops at the first failure, so the windows should be listed
    // in ascending order.
    while (m < windows.count && n > 2 * windows.GetValue(m) + 1)
        ++m;
    QZ_MultiVarObj& results = table->GetLinkedTable();
    // Columns are time, event index, one background per window, and last the probabilities, which
    // columnsInUse leaves out. The results table gets at least one row even when no window
    // qualifies.
    if (!table->Resize(m + 3, n) || !results.Resize(10, std::max(m, 1)))
        return 0;
    table->columnsInUse = m + 2;
    table->rowsInUse = n;
    results.columnsInUse = 10;
    results.rowsInUse = m;
    double** data = table->GetData();
    double** rows = results.GetData();
    for (int i = 0; i < n; ++i) {
        data[0][i] = times[i];
        data[1][i] = i;
    }
    // The estimates write one probability per fitted event of the model, which may hold more events
    // than the column; the column gets the first n.
    std::vector<double> probabilities(static_cast<size_t>(model->count));
    double* prob = probabilities.data();

    InterEventStats stats;
    const int nb = std::max(bins.count - 1, 1);
    std::vector<double> scratch(3 * static_cast<size_t>(nb));
    double* out[3] = {scratch.data(), scratch.data() + nb, scratch.data() + 2 * nb};
    InterEventHistogram(times, magnitudes, n, &bins, out, &stats);

    EtasParameters& r = model->params;
    const double T = times[n - 1] - times[0];
    // The starting rate is the mean event rate divided by the gamma scale: 200 events in 100 days
    // with scale 2 start at 1 per day. The constant-background fit then refines it, and its result
    // mu seeds each window below.
    r.R0 = (n / T) / stats.scale;
    r.model = 6;
    model->Fit(1, 1);
    const double mu = r.R0;
    // r refers to the model's own parameters, so the caller's model keeps this setting and the
    // background of the last window tried.
    r.model = 11;
    QZ_Var1D* vars = table->GetVars();
    for (int k = 0; k < m; ++k) {
        const int h = static_cast<int>(windows.GetValue(k));
        // Each window starts from the same flat background, so its estimate does not inherit the
        // previous window's. The other parameters are not reset here.
        for (int i = 0; i < n; ++i)
            r.bgRate[i] = mu;
        float previous = 1e10f, criterion = 0.0f;
        for (int pass = 0; pass < 100; ++pass) {
            // The fit must keep the window estimate it is given: filling the background would put the
            // constant R0 back before every estimate.
            criterion = static_cast<float>(model->Fit(1, 0) + model->EstimateBackgroundWindow(prob, h));
            // The passes repeat until r.fs moves by less than 0.01. A value above 100 or the
            // hundredth pass also ends them, and the row is still recorded.
            if (std::fabs(r.fs - previous) < 0.01)
                break;
            previous = static_cast<float>(r.fs);
            if (previous > 100)
                break;
        }
        const int fitted = std::min(n, model->last - model->first + 1);
        std::copy(prob, prob + fitted, data[m + 2]);
        double N1 = 0.0, N2 = 0.0;
        for (int i = 0; i < n; ++i) {
            N1 += 1.0 - data[m + 2][i];
            // Closed integral of K0 exp(alfa (M - Mc)) (s + c)^-p over the delays from each event
            // to the last time, which is the expected number of events it triggers. With K0 = 0.5,
            // p = 2, c = 1 and M = Mc, an event 9 days before the end adds 0.5 x (1 - 0.1) = 0.45.
            // The form does not hold at p = 1.
            N2 += r.K0 / (1.0 - r.p) * std::exp(r.alfa * (magnitudes[i] - r.Mc)) *
                  (std::pow(times[n - 1] + r.c - times[i], 1.0 - r.p) - std::pow(r.c, 1.0 - r.p));
        }
        // Copied now because the next window overwrites bgRate.
        std::copy(r.bgRate, r.bgRate + n, data[k + 2]);
        vars[k + 2].Setup(n, 0.1, 100.0, Format("Ne_2:%d", h), " ", k == 0 || k == m - 1 ? 2 : 0);
        vars[k + 2].logMode = kLogDecimal;
        // The order must match the column names that DescribeBackgroundCriteria gives the results
        // table.
        const double row[10] = {static_cast<double>(h),
                                criterion,
                                r.fs,
                                r.K0,
                                r.alfa,
                                r.c,
                                r.p,
                                N1,
                                N2,
                                static_cast<float>(std::fabs(N2 - N1))};
        for (int c = 0; c < 10; ++c)
            rows[c][k] = row[c];
    }
    vars[0].Setup(n, 0.0, times[n - 1], "time", "day", 1);
    vars[1].Setup(n, 0.0, n, "#", " ", 0);
    table->titles[0] = "Estimation of forcing rate Ramda_0(t)";
    table->titleCount = 1;
    table->titles[1] = "START_TIME: " + FormatJulianDay(model->timeAxisStart, 0.0f);

    DescribeBackgroundCriteria(results, m, windows, "ne/2", n);
    results.titles[0] = "Estimation of forcing rate Ramda_0(t)";
    results.titleCount = 1;
    return 1;
}
