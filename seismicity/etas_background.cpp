// Time-varying background (forcing rate) of the self-exciting model: moving-window and spline
// estimates from the background probabilities, alternated with ETAS fits under a per-event background.

#include "seismicity/etas_simulate.h"

#include "core/gsl_quiet.h"
#include "core/numeric_var.h"
#include "core/sort.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "core/value_sweep.h"
#include "tables/multi_var.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_bspline.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The pairwise loop costs about n*n/2 kernel terms, so threads pay there from a much smaller event
// count than in the loops with a short window sum or a plain store per event.
constexpr int kPairLoopMin = 1024;
constexpr int kEventLoopMin = 16384;

// Least-squares B-spline of the given order and number of coefficients through (t, y), uniform
// breakpoints over t's range; the values at the t go back into y. False (y untouched) when the basis
// cannot be built or the points are too few.
bool SmoothBySpline(const double* t, double* y, int n, int dim, int order) {
    // GSL gives breakpoints + order - 2 coefficients, solved here for the breakpoints: 10
    // coefficients of order 4 need 8. Fewer than two means dim is below order.
    const int nbreak = dim - order + 2;
    if (order < 1 || nbreak < 2 || n < dim || !(t[n - 1] > t[0]))
        return false;
    QuietGsl();
    const std::size_t p = static_cast<std::size_t>(dim), rows = static_cast<std::size_t>(n);
    gsl_bspline_workspace* bw =
        gsl_bspline_alloc(static_cast<std::size_t>(order), static_cast<std::size_t>(nbreak));
    gsl_vector* basis = gsl_vector_alloc(p);
    gsl_vector* coef = gsl_vector_alloc(p);
    gsl_matrix* x = gsl_matrix_alloc(rows, p);
    gsl_vector* yv = gsl_vector_alloc(rows);
    gsl_matrix* cov = gsl_matrix_alloc(p, p);
    gsl_multifit_linear_workspace* mw = gsl_multifit_linear_alloc(rows, p);
    // There is no early return between the allocations and the frees, so a failure is carried in
    // ok down to the common cleanup.
    bool ok = bw && basis && coef && x && yv && cov && mw &&
              gsl_bspline_knots_uniform(t[0], t[n - 1], bw) == GSL_SUCCESS;
    for (int i = 0; i < n && ok; ++i) {
        ok = gsl_bspline_eval(t[i], basis, bw) == GSL_SUCCESS;
        for (std::size_t j = 0; j < p; ++j)
            gsl_matrix_set(x, static_cast<std::size_t>(i), j, gsl_vector_get(basis, j));
        gsl_vector_set(yv, static_cast<std::size_t>(i), y[i]);
    }
    double chisq = 0.0;
    ok = ok && gsl_multifit_linear(x, yv, coef, cov, &chisq, mw) == GSL_SUCCESS;
    if (ok) {
        gsl_vector_view row;
        // The design matrix already holds the basis at each t, so a fitted value is its row times
        // the coefficients. y is written only after the solver has succeeded.
        for (int i = 0; i < n; ++i) {
            row = gsl_matrix_row(x, static_cast<std::size_t>(i));
            double v = 0.0;
            gsl_blas_ddot(&row.vector, coef, &v);
            y[i] = v;
        }
    }
    gsl_multifit_linear_free(mw);
    gsl_matrix_free(cov);
    gsl_vector_free(yv);
    gsl_matrix_free(x);
    gsl_vector_free(coef);
    gsl_vector_free(basis);
    gsl_bspline_free(bw);
    return ok;
}

// Integral of the Omori-Utsu kernel (s + c)^-p over [0, x].
double OmoriIntegral(double x, double c, double p) {
    // At p = 1 the power form becomes 0/0, and close to it the difference loses its digits, so the
    // logarithmic limit is used.
    if (std::fabs(p - 1.0) < 1e-6)
        return std::log((x + c) / c);
    return (std::pow(x + c, 1.0 - p) - std::pow(c, 1.0 - p)) / (1.0 - p);
}

// The parameter line of a varying-background table: c and p are held (":=") in the models that fix them.
const char* ParameterLine(int model, bool leadingBlank) {
    // Each variant takes the same five doubles in the order fs, K0, alfa, c, p, and a new format
    // has to keep it. Model 16 marks c as held, model 17 alfa, c and p.
    if (model == 16)
        return leadingBlank ? " f.s.=%.1f, K0=%f, alfa=%5.3f, c:=%.5f, p=%4.2f\n"
                            : "f.s.=%.1f, K0=%f, alfa=%5.3f, c:=%.5f, p=%4.2f\n";
    if (model == 17)
        return leadingBlank ? " f.s.=%.1f, K0=%f, alfa:=%5.3f, c:=%.5f, p:=%4.2f\n"
                            : "f.s.=%.1f, K0=%f, alfa:=%5.3f, c:=%.5f, p:=%4.2f\n";
    return leadingBlank ? " f.s.=%.1f, K0=%f, alfa=%5.3f, c=%.5f, p=%4.2f\n"
                        : "f.s.=%.1f, K0=%f, alfa=%5.3f, c=%.5f, p=%4.2f\n";
}

} // namespace

// The ten columns follow the order of the row array in SearchBackgroundSmoothing; change both
// together.
void DescribeBackgroundCriteria(QZ_MultiVarObj& table, int rows, const QZ_Range& sweep, const char* name,
                                int n) {
    QZ_Var1D* v = table.GetVars();
    v[0].Setup(rows, sweep.min, sweep.max, name, " ", 1);
    v[0].logMode = kLogDecimal;
    v[1].SetAutoRange(rows, "AIC", " ", 2);
    v[2].SetAutoRange(rows, "p0", "%", 2);
    v[3].Setup(rows, 0.0, 1.0, "K", " ", 2);
    v[4].Setup(rows, 0.0, 3.0, "Alfa", " ", 2);
    v[5].Setup(rows, 0.0, 1.0, "c", " ", 2);
    v[6].Setup(rows, 0.5, 1.5, "p", " ", 2);
    v[7].Setup(rows, 0.0, n, "N1", " ", 2);
    v[8].Setup(rows, 0.0, n, "N2", " ", 2);
    v[9].Setup(rows, 0.0, n, "|N2-N1|", " ", 2);
}

// Turns the current background into a new one in two stages. Each fitted event first gets the
// probability bg / lambda of being a background event; the rate is then the sum of those
// probabilities over 2w + 1 neighbouring events divided by the time they cover. prob is indexed
// from the first fitted event. The result is a penalty to add to a fit's criterion, or 0 when
// nothing was done.
double QZ_SelfExcite::EstimateBackgroundWindow(double* prob, int w) {
    const int n = FittedCount();
    if (count < 1 || n < 1 || !prob || w < 0)
        return 0.0;
    double* bg = BackgroundArray() + first;
    const double* t = times.data() + first;
    const double* m = magnitudes.data() + first;
    const double K0 = params.K0, alfa = params.alfa, c = params.c, p = params.p;
#pragma omp parallel for schedule(static) if (n > kPairLoopMin)
    // Parents are summed from the first fitted event on, not from the start of the catalogue. This
    // pass reads the old background, so it has to finish before the window loop overwrites bg.
    for (int k = 0; k < n; ++k) {
        double lambda = bg[k];
        for (int j = 0; j < k; ++j)
            lambda += K0 * std::exp(alfa * m[j]) * std::pow(t[k] - t[j] + c, -p);
        prob[k] = bg[k] / lambda;
    }
    // A window of 2w + 1 events needs one more event on each side for its outer gaps: with fewer than
    // 2w + 3 events there is no interior estimate, and the background stays as it is.
    if (n >= 2 * w + 3) {
#pragma omp parallel for schedule(static) if (n > kEventLoopMin)
        // The outer edges lie halfway to the next event on each side, hence the four times and the
        // factor 2. With events one day apart, w = 1 and probabilities of 0.5, the sum 1.5 over 6
        // / 2 = 3 days gives 0.5 per day.
        for (int k = w + 1; k <= n - w - 2; ++k) {
            double sum = 0.0;
            for (int j = k - w; j <= k + w; ++j)
                sum += prob[j];
            bg[k] = 2.0 * sum / (t[k + w] + t[k + w + 1] - t[k - w] - t[k - w - 1]);
        }
        // The w + 1 events at each end have no full window and take the nearest interior value.
        const double head = bg[w + 1], tail = bg[n - w - 2];
#pragma omp parallel for schedule(static) if (n > kEventLoopMin)
        for (int k = 0; k < w + 1; ++k)
            bg[k] = head;
#pragma omp parallel for schedule(static) if (n > kEventLoopMin)
        for (int k = n - w - 1; k < n; ++k)
            bg[k] = tail;
    }
    // Roughly twice the number of windows that fit side by side. The division is in integers: n =
    // 1000 and w = 10 give 2000 / 21 = 95.
    return static_cast<double>(2 * n / (2 * w + 1));
}

// Starts from the window estimate with half-width neHalfBest, so the spline result depends on that
// setting too. prob comes from this first step and refers to the background before smoothing. The
// penalty for dim 20 and order 4 is 44.
double QZ_SelfExcite::EstimateBackgroundSpline(double* prob, int dim, int order) {
    const int n = FittedCount();
    if (count < 1 || n < 1)
        return 0.0;
    EstimateBackgroundWindow(prob, params.neHalfBest);
    double* bg = BackgroundArray() + first;
    std::vector<double> work(static_cast<size_t>(n));
    // Capping at twice the median stops a short burst of high rates from dragging the
    // least-squares curve upwards.
    const double cap = 2.0 * MedianOfCopy(bg, work.data(), n);
    for (int k = 0; k < n; ++k)
        bg[k] = std::min(bg[k], cap);
    // A fitted spline can dip below zero, and a negative rate would make the probabilities
    // meaningless, so it is cut at 0. If the spline cannot be fitted, the capped window estimate
    // stays.
    if (SmoothBySpline(times.data() + first, bg, n, dim, order)) {
        for (int k = 0; k < n; ++k)
            bg[k] = std::max(bg[k], 0.0);
    }
    return 2.0 * dim + order;
}

// Alternates parameter fits and background estimates until fs changes by less than the tolerance
// from one pass to the next. An fs above 100 or 1000 passes also end the loop, and the criterion
// returned is that of the last pass.
double QZ_SelfExcite::FitWithWindowBackground(double* prob, int w) {
    double criterion = 0.0, previous = 1e10;
    for (int pass = 0; pass < 1000; ++pass) {
        criterion = Fit(1, 0) + EstimateBackgroundWindow(prob, w);
        if (std::fabs(params.fs - previous) < params.tolerance || params.fs > 100)
            break;
        previous = params.fs;
    }
    params.neHalf = w;
    return criterion;
}

double QZ_SelfExcite::FitWithSplineBackground(double* prob, int dim) {
    double criterion = 0.0, previous = 1e10;
    for (int pass = 0; pass < 100; ++pass) {
        criterion = Fit(1, 0) + EstimateBackgroundSpline(prob, dim, params.splineOrder);
        if (std::fabs(params.fs - previous) < 10 * params.tolerance || params.fs > 100)
            break;
        previous = params.fs;
    }
    return criterion;
}

// Fits R0 with the ETAS parameters held, then switches to the per-event background model that the
// varying model refits under; every fitted event starts at the fitted R0.
void QZ_SelfExcite::PrepareVaryingModel() {
    const int model = params.model;
    params.model = 6;
    Fit(1, 0);
    // The refits run under the internal numbers 11, 10 and 12, so params.model is left changed on
    // return. The caller has to save the number first and restore it after the refits.
    params.model = model == 16 ? 11 : model == 17 ? 10 : 12;
    double* bg = BackgroundArray();
    for (int k = first; k <= last; ++k)
        bg[k] = params.R0;
}

double QZ_SelfExcite::RefitVarying(double* prob, int v) {
    // The choice rests on varyingModel_ because params.model holds an internal number by now. v is
    // the number of spline coefficients for model 15 and the window half-width otherwise.
    return varyingModel_ == 15 ? FitWithSplineBackground(prob, v) : FitWithWindowBackground(prob, v);
}

double QZ_SelfExcite::FitVaryingBackground(int v) {
    if (v < 1 || count < 1)
        return params.aic;
    // Must be saved before PrepareVaryingModel replaces params.model. The criterion is stored as
    // aic last, so that it includes the penalty of the background.
    varyingModel_ = params.model;
    std::vector<double> scratch(static_cast<size_t>(count));
    PrepareVaryingModel();
    const double criterion = RefitVarying(scratch.data(), v);
    params.model = varyingModel_;
    params.aic = criterion;
    return params.aic;
}

int QZ_SelfExcite::SearchBackgroundSmoothing(QZ_MultiVarObj* table, const std::string& rangeText) {
    if (!table || count < 1)
        return 0;
    const int n = FittedCount();
    const QZ_Range range(rangeText, 500);
    int K = 0;
    // Counting stops at the first value whose window would not fit, so the range is expected to
    // ascend. With n = 101, a half-width of 49 spans 99 events and is kept, while 50 spans 101 and
    // ends the count.
    while (K < range.count && n > 2 * range.GetValue(K) + 1)
        ++K;
    // Columns 0 and 1 hold time and number, the next K are for the curves, and the last is working
    // space for the probabilities, outside columnsInUse.
    if (!table->Resize(K + 3, n))
        return 0;
    QZ_MultiVarObj& results = table->GetLinkedTable();
    if (!results.Resize(10, std::max(K, 1)))
        return 0;
    double** data = table->GetData();
    double** rows = results.GetData();
    double* prob = data[K + 2];
    const int model = params.model;
    varyingModel_ = model;
    // Called once, so each later trial starts from the parameters and background the previous one
    // left, not from the constant R0.
    PrepareVaryingModel();

    const double* t = times.data() + first;
    const double* m = magnitudes.data() + first;
    const double* bg = BackgroundArray() + first;
    int previous = 0, curves = 0, best = 0;
    double bestCriterion = 0.0;
    std::vector<int> tried;
    for (int i = 0; i < K; ++i) {
        const int v = static_cast<int>(range.GetValue(i));
        // Values are truncated to whole numbers and repeats in a row are skipped: 1.0, 1.5, 2.0 is
        // tried as 1 and 2. A leading 0 is skipped too, because previous starts at 0.
        if (v == previous)
            continue;
        previous = v;
        const double criterion = RefitVarying(prob, v);
        // Two counts of triggered events that should be close in a consistent fit: N1 adds up the
        // non-background probabilities, N2 the offspring the kernel predicts for each event up to
        // the last fitted time.
        double N1 = 0.0, N2 = 0.0;
        for (int k = 0; k < n; ++k) {
            N1 += 1.0 - prob[k];
            N2 +=
                params.K0 * std::exp(params.alfa * m[k]) * OmoriIntegral(t[n - 1] - t[k], params.c, params.p);
        }
        std::copy(bg, bg + n, data[2 + curves]);
        const double row[10] = {
            static_cast<double>(v), criterion, params.fs, params.K0, params.alfa, params.c, params.p, N1, N2,
            std::fabs(N2 - N1)};
        for (int col = 0; col < 10; ++col)
            rows[col][curves] = row[col];
        // The first trial is taken unconditionally because a criterion may have either sign; on a
        // tie the earlier value stays.
        if (curves == 0 || criterion < bestCriterion) {
            bestCriterion = criterion;
            best = v;
        }
        tried.push_back(v);
        ++curves;
    }
    // The background and parameters still belong to the last trial, so the best value is fitted
    // again before it is reported.
    RefitVarying(prob, best);
    if (model == 15)
        params.splineDim = best;
    else
        params.neHalfBest = best;
    // The refits ran under an internal number; the caller's model has to be back before the
    // transformed times are computed.
    params.model = model;
    ComputeTransformedTime();

    QZ_Var1D* vars = table->GetVars();
    for (int k = 0; k < n; ++k) {
        data[0][k] = t[k];
        data[1][k] = k;
    }
    vars[0].Setup(n, 0.0, t[n - 1], "time", "day", 1);
    vars[1].Setup(n, 0.0, n, "#", " ", 0);
    for (int c = 0; c < curves; ++c) {
        vars[2 + c].Setup(n, 0.1, 100.0, Format(model == 15 ? "Dim:%d" : "ne/2:%d", tried[c]), " ",
                          tried[c] == best ? 2 : 0);
        vars[2 + c].logMode = kLogDecimal;
    }
    table->columnsInUse = K + 2;
    table->rowsInUse = n;
    const double fs = params.fs, K0 = params.K0, alfa = params.alfa, c = params.c, p = params.p;
    if (model == 15) {
        char line[256];
        std::snprintf(line, sizeof line, "Time-varying forcing rate (SPLINE), the best dim=%d: oder=%d, ",
                      best, params.splineOrder);
        table->titles[0] = line;
    } else {
        table->titles[0] = Format("Time-varying forcing rate, the best: ne_2=%d, ", best);
    }
    table->titles[1] = Format(ParameterLine(model, false), fs, K0, alfa, c, p);
    table->titleCount = 2;
    table->titles[2] = "START_TIME: " + FormatJulianDay(startDay, 0.0f);

    DescribeBackgroundCriteria(results, curves, range, model == 15 ? "Dim" : "ne/2", n);
    results.columnsInUse = 10;
    results.rowsInUse = curves;
    if (model == 15)
        results.titles[0] = Format("Time-varying forcing rate (SPLINE) (ne_2=%d):", params.neHalfBest);
    else if (model == 17)
        results.titles[0] = Format("Time-varying forcing rate, he best: ne_2=%d", best);
    else
        results.titles[0] = Format("Time-varying forcing rate, the best: ne_2=%d", best);
    results.titles[1] = Format(ParameterLine(model, true), fs, K0, alfa, c, p);
    results.titleCount = 2;
    return best;
}

// With v above 0 the background is refitted first; otherwise the table shows it as it stands. The
// fifth column is working space for the probabilities, outside columnsInUse.
double QZ_SelfExcite::TabulateBackground(QZ_MultiVarObj* table, int v) {
    if (!table || count < 1)
        return params.aic;
    const int n = FittedCount();
    if (!table->Resize(5, n))
        return params.aic;
    double** data = table->GetData();
    const int model = params.model;
    if (v > 0) {
        varyingModel_ = model;
        PrepareVaryingModel();
        RefitVarying(data[4], v);
        params.model = model;
        ComputeTransformedTime();
    }
    const double* t = times.data() + first;
    const double* bg = BackgroundArray() + first;
    double cumulative = 0.0, bgMax = 0.0;
    for (int k = 0; k < n; ++k) {
        // Trapezoid rule from the first fitted event, where the count is 0: rates of 0.2 and 0.4
        // two days apart add 0.6 events.
        if (k > 0)
            cumulative += (bg[k - 1] + bg[k]) * (t[k] - t[k - 1]) / 2.0;
        data[0][k] = t[k];
        data[1][k] = k;
        data[2][k] = bg[k];
        data[3][k] = cumulative;
        bgMax = std::max(bgMax, bg[k]);
    }
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(n, 0.0, t[n - 1], "time", "day", 1);
    vars[1].Setup(n, 0.0, NiceCeil(static_cast<double>(n)), "#", " ", 2);
    vars[2].Setup(n, 0.0, NiceCeil(bgMax), "R0(t)", " ", 2);
    vars[3].Setup(n, 0.0, NiceCeil(static_cast<double>(n)), "f.s.", " ", 2);
    table->columnsInUse = 4;
    table->rowsInUse = n;
    const double fs = params.fs, K0 = params.K0, alfa = params.alfa, c = params.c, p = params.p;
    // Models outside 15 to 18 set no titles below, so text from an earlier use of the table has to
    // go.
    table->titles[0].clear();
    table->titles[1].clear();
    switch (model) {
    case 15:
        table->titles[0] = "Time-varying forcing rate (SPLINE):";
        break;
    case 16:
    case 17:
        table->titles[0] = Format("Time-varying forcing rate: ne_2=%d", params.neHalf);
        break;
    case 18:
        table->titles[0] = Format("Time-varying forcing rate The best: ne_2=%d", params.neHalf);
        break;
    default:
        break;
    }
    if (model >= 15 && model <= 18)
        table->titles[1] = Format(ParameterLine(model, true), fs, K0, alfa, c, p);
    table->titleCount = 2;
    table->titles[2] = "START_TIME: " + FormatJulianDay(startDay, 0.0f);
    return params.aic;
}
