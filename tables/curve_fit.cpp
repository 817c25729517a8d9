/*
 * Fits models to the X and Y columns of a table and writes fitted values and errors back as
 * further columns, with the parameters in the title lines. The curve, spline and caller-supplied
 * fits first call PlaceFitColumns, which settles columns, row count and titles before the fit
 * itself can fail, so a failed fit may leave these changed. The transverse isotropy fits append
 * their own columns instead. The spline fit also fills the linked table with its trial dimensions,
 * and the caller-supplied fit fills it with error maps. Constants for the callbacks pass through
 * the shared FitConstants array, so such fits must not overlap.
 */
#include "tables/curve_fit.h"

#include "core/numerics/optimiz.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "tables/multi_var.h"
#include "tables/ti_model.h"

#include <gsl/gsl_bspline.h>
#include <gsl/gsl_multifit.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// The column takes over the range and unit of Y, so a fit and its data share one scale; the range
// of the fitted values themselves is not looked at.
void SetupFitColumn(QZ_Var1D& v, int n, const QZ_Var1D& y, const std::string& name, int tag, int style) {
    v.Setup(n, y.min, y.max, name, y.unit, tag);
    v.plotFlags = static_cast<std::int16_t>(style);
}

// The smooth curve over the X range drawn by the plots: 500 points from the minimum to just below
// the maximum.
void StoreFitCurve(QZ_MultiVarObj& table, const double* x, int n,
                   const std::function<double(double)>& model) {
    const auto [lo, hi] = std::minmax_element(x, x + n);
    double** curve = table.MakeFitCurve(2, 500);
    if (!curve)
        return;
    for (int k = 0; k < 500; ++k) {
        // Dividing by 500 rather than 499 leaves the maximum out: for X from 0 to 100 the step is
        // 0.2 and the last point 99.8.
        curve[0][k] = *lo + k * (*hi - *lo) / 500.0;
        curve[1][k] = model(curve[0][k]);
    }
}

// Copies of the X and Y columns, x one entry longer: the nonlinear fits read a model constant behind
// the x values.
void CopyFitData(double** d, const FitPlacement& at, std::vector<double>& x, std::vector<double>& y) {
    // The extra entry makes x.size() equal to n + 1, so the fits must be given n and never the
    // size of the vector.
    x.assign(d[at.x], d[at.x] + at.n);
    x.push_back(0.0);
    y.assign(d[at.y], d[at.y] + at.n);
}

} // namespace

bool PlaceFitColumns(QZ_MultiVarObj& table, int width, FitPlacement& place) {
    place.x = table.FindXColumn();
    place.y = table.FindYColumn();
    if (place.x < 0 || place.y < 0)
        return false;
    // The first column named like a fit is reused, so a new fit overwrites the old one and does
    // not pile up beside it. With a fit in column 3 and width 2, columnsInUse becomes 5, and
    // whatever stood further right is no longer counted.
    int f = -1;
    for (int c = 0; c < table.UsedColumns(); ++c)
        if (table.GetVars()[c].name.find("*Fit") != std::string::npos) {
            f = c;
            break;
        }
    if (f < 0)
        f = table.UsedColumns();
    // Checked before the table is changed: up to here a refusal leaves it as it was.
    if (f + width > table.GetAllocatedColumns())
        return false;
    place.f = f;
    // The row count comes from column 0 for every column, held within the allocated rows so that
    // the fits cannot index past the data.
    place.n = std::clamp(table.GetVars()[0].count, 0, table.GetAllocatedRows());
    table.columnsInUse = f + width;
    // Cuts the titles at the first line of an earlier fit, so that its summary goes together with
    // its columns. Lines after it are dropped too.
    for (int i = 0; i < table.titleCount && i < QZ_MultiVarObj::kTitleLines; ++i)
        if (table.titles[i].find("Fitting") != std::string::npos) {
            table.titleCount = i;
            break;
        }
    return true;
}

// Rows before first are ignored, which lets a lagged fit leave out its unfilled rows; without any
// row the default FitQuality is returned. The standard error divides by the row count, not by the
// degrees of freedom, and the AIC uses log10. For y = 1, 3 with residuals 1, -1 and p = 2: se = 1,
// r2 = 0, aic = 4.
FitQuality MeasureFit(const double* y, const double* residuals, int first, int n, int p) {
    FitQuality q;
    const int m = n - first;
    if (m < 1)
        return q;
    double mean = 0;
    for (int i = first; i < n; ++i)
        mean += y[i] / m;
    double sse = 0, sst = 0;
    for (int i = first; i < n; ++i) {
        sse += residuals[i] * residuals[i];
        sst += (y[i] - mean) * (y[i] - mean);
    }
    q.se = std::sqrt(sse / m);
    q.r2 = 1.0 - sse / sst;
    q.aic = m * std::log10(q.se) + 2.0 * p;
    return q;
}

void AddTitleLine(QZ_MultiVarObj& table, const std::string& line) {
    // A line that finds no room is dropped silently; the fit itself still counts as done.
    if (table.titleCount >= 0 && table.titleCount < QZ_MultiVarObj::kTitleLines)
        table.titles[table.titleCount++] = line;
}

// ---------------------------------------------------------------------------------------------------
// FitCurve

int FitCurve(QZ_MultiVarObj& table, int function, int lag, const float* constant) {
    FitPlacement at;
    if (!PlaceFitColumns(table, 2, at))
        return 0;
    const int n = at.n;
    double** d = table.GetData();
    QZ_Var1D* v = table.GetVars();
    const QZ_Var1D& yv = v[at.y];
    std::vector<double> x, y;
    CopyFitData(d, at, x, y);
    double* fit = d[at.f];
    double* err = d[at.f + 1];
    std::string line;
    int p = 2;
    int first = 0;
    std::function<double(double)> model;

    if (function == 1) {
        // A line needs two rows after the lag.
        if (lag < 0 || n - lag < 2)
            return 0;
        LineFitResult r;
        // Row i of Y is paired with row i - lag of X: with lag 2, y[2] meets x[0]. The first lag
        // rows have no partner, so they get 0 in both columns and MeasureFit starts behind them.
        // The other functions take no notice of the lag.
        FitLineRecord(x.data(), y.data() + lag, n - lag, nullptr, &r);
        for (int i = 0; i < n; ++i) {
            fit[i] = i < lag ? 0.0 : r.a + r.b * x[i - lag];
            err[i] = i < lag ? 0.0 : y[i] - fit[i];
        }
        const FitQuality q = MeasureFit(y.data(), err, lag, n, 2);
        SetupFitColumn(v[at.f], n, yv, "*Fit", 0, 2);
        SetupFitColumn(v[at.f + 1], n, yv, "*Fit_Err", 0, 1);
        AddTitleLine(table,
                     Format("Fitting(iX=%d, iY=%d):Linear y(i)=%.4f(%.4f) + %.4f(%.4f) X(i-%d); R2=%.4f, "
                            "SE=%.4f, AIC=%.2f",
                            at.x, at.y, r.a, r.sigA, r.b, r.sigB, lag, r.r2, q.se, q.aic));
        return 1;
    }

    // Holds up to 3 parameters and, directly behind the p fitted ones, the confidence half-widths
    // that are printed in angle brackets. A model with more parameters needs a larger array.
    double params[6] = {0};
    const char* name = "*Fit";
    ResidualCallback residual = nullptr;
    double c4 = 0.0;
    switch (function) {
    case 2:
    case 3:
        // Both power laws share one residual; the parameter count decides whether the X offset in
        // params[2] is fitted as well.
        p = function == 2 ? 2 : 3;
        params[0] = 0.1;
        params[1] = 1.0;
        params[2] = 0.0;
        residual = PowerResidual;
        break;
    case 4:
        // Without a constant the offset is 0: y = a x^b.
        c4 = constant ? *constant : 0.0;
        // Fills the extra entry behind the x values. The model below captures the same c4, so the
        // fitted column and the residuals use one offset.
        x[n] = c4;
        params[0] = 0.1;
        params[1] = 1.0;
        residual = PowerOffsetResidual;
        break;
    case 5:
        // These are square roots of the two saturations: a start of 0.1 stands for 0.01. Squaring
        // the results below keeps both from becoming negative.
        params[0] = 0.1;
        params[1] = 0.1;
        residual = CoreyResidual;
        name = "*Fit:Krg(Corey)";
        break;
    case 8:
        p = 3;
        params[0] = 1.0;
        params[1] = 0.0;
        params[2] = 0.0;
        residual = SineResidual;
        break;
    default:
        return 0;
    }
    // A negative answer means that the fit failed. The columns are then not filled.
    if (FitNonlinear(x.data(), y.data(), n, residual, params, p, nullptr, nullptr) < 0.0)
        return 0;
    const double a = params[0], b = params[1], c = p == 3 ? params[2] : 0.0;
    const double* h = params + p;
    switch (function) {
    case 2:
        model = [=](double t) { return a * std::pow(t, b); };
        line = Format("Fitting(iX=%d, iY=%d):Power y=%.4f<%.4f> * x^%.4f<%.4f>. <95CI>", at.x, at.y, a, h[0],
                      b, h[1]);
        break;
    case 3:
        // The offset is the third parameter but is printed before the exponent, hence h[2] ahead
        // of h[1] in the title.
        model = [=](double t) { return a * std::pow(t - c, b); };
        line = Format("Fitting(iX=%d, iY=%d):Power_cus y=%.4f<%.4f> * [x-%.4f<%.4f>]^%.4f<%.4f>. <95CI>",
                      at.x, at.y, a, h[0], c, h[2], b, h[1]);
        break;
    case 4:
        model = [=](double t) { return a * std::pow(t - c4, b); };
        line = Format("Fitting(iX=%d, iY=%d):Power y=%.4f<%.4f> * [x-c(=%.4f)]^%.4f<%.4f>. <95CI>", at.x,
                      at.y, a, h[0], c4, b, h[1]);
        break;
    case 5: {
        const double slr = a * a, sgr = b * b;
        model = [=](double t) {
            // f is 1 at t = sgr and 0 at t = 1 - slr, so the modelled value climbs from 0 to 1
            // between those two points.
            const double f = (1.0 - t - slr) / (1.0 - sgr - slr);
            return (1.0 - f) * (1.0 - f) * (1.0 - f * f);
        };
        line = Format("Fitting(iX=%d, iY=%d):Corey Slr=%.4f<%.4f>, Sgr=%.4f<%.4f>. <95CI>", at.x, at.y, slr,
                      h[0] * h[0], sgr, h[1] * h[1]);
        break;
    }
    default:
        // Only function 8 arrives here, since the first switch has already turned away unknown
        // numbers. The phase b is in degrees like x, so the sum is converted as a whole. This is
        // the one model of FitCurve that also stores a smooth curve.
        model = [=](double t) { return a * std::sin((t + b) * kRadiansPerDegree) + c; };
        line = Format("Fitting(iX=%d, iY=%d): y= %.4f<%.4f> * sin(x + %.4f<%.4f>) + %.4f<%.4f> <95CI>", at.x,
                      at.y, a, h[0], b, h[1], c, h[2]);
        StoreFitCurve(table, x.data(), n, model);
        break;
    }
    for (int i = 0; i < n; ++i) {
        fit[i] = model(x[i]);
        err[i] = y[i] - fit[i];
    }
    const FitQuality q = MeasureFit(y.data(), err, first, n, p);
    SetupFitColumn(v[at.f], n, yv, name, 0, 2);
    SetupFitColumn(v[at.f + 1], n, yv, "*Fit_Err", 0, 1);
    AddTitleLine(table, line + Format("SE=%.6f, R2=%.2f, AIC=%.2f", q.se, q.r2, q.aic));
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// FitSpline

namespace {

// One deleter with an overload per GSL type, so that each early return in FitBspline frees
// whatever had been allocated by then.
struct BsplineDeleter {
    void operator()(gsl_bspline_workspace* w) const { gsl_bspline_free(w); }
    void operator()(gsl_vector* v) const { gsl_vector_free(v); }
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
    void operator()(gsl_multifit_linear_workspace* w) const { gsl_multifit_linear_free(w); }
};
template <class T> using GslPtr = std::unique_ptr<T, BsplineDeleter>;

// Least-squares B-spline of order k with dim coefficients on uniform breakpoints over [lo, hi];
// fitted values into out. The sum of squared residuals, or -1 when it cannot be fitted.
double FitBspline(const double* x, const double* y, int n, int k, int dim, double* out) {
    // GSL gives breakpoints + order - 2 coefficients, solved here for the breakpoints: order 4 and
    // dim 10 need 8. Fewer than 2 means dim is below the order. The test of n against dim refuses
    // systems with more unknowns than rows, and also guarantees at least one row for the range
    // search below.
    const int nbreak = dim - k + 2;
    if (k < 1 || nbreak < 2 || n < dim)
        return -1.0;
    const auto [lo, hi] = std::minmax_element(x, x + n);
    // With all X values equal there is no interval to lay the knots on.
    if (!(*hi > *lo))
        return -1.0;
    GslPtr<gsl_bspline_workspace> w(gsl_bspline_alloc(k, nbreak));
    GslPtr<gsl_vector> basis(gsl_vector_alloc(dim)), c(gsl_vector_alloc(dim)), yy(gsl_vector_alloc(n));
    GslPtr<gsl_matrix> design(gsl_matrix_alloc(n, dim)), cov(gsl_matrix_alloc(dim, dim));
    GslPtr<gsl_multifit_linear_workspace> work(gsl_multifit_linear_alloc(n, dim));
    if (!w || !basis || !c || !yy || !design || !cov || !work)
        return -1.0;
    // The knots must be set before any basis is evaluated. They span exactly the data range, so no
    // x[i] lies outside them. Row i of the design matrix then holds all basis functions at x[i].
    gsl_bspline_knots_uniform(*lo, *hi, w.get());
    for (int i = 0; i < n; ++i) {
        gsl_bspline_eval(x[i], basis.get(), w.get());
        for (int j = 0; j < dim; ++j)
            gsl_matrix_set(design.get(), i, j, gsl_vector_get(basis.get(), j));
        gsl_vector_set(yy.get(), i, y[i]);
    }
    double chisq = 0;
    if (gsl_multifit_linear(design.get(), yy.get(), c.get(), cov.get(), &chisq, work.get()) != 0)
        return -1.0;
    // out is written only from here on, so a failure leaves the target column as it was.
    double ss = 0;
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (int j = 0; j < dim; ++j)
            v += gsl_matrix_get(design.get(), i, j) * gsl_vector_get(c.get(), j);
        out[i] = v;
        ss += (y[i] - v) * (y[i] - v);
    }
    return ss;
}

// Lower is better: the first term charges 2 ln(n) for each further dimension, the second rewards a
// smaller misfit. For n = 100, order 4, dim 10 and ss = 1 it is about 110.5 - 460.5 = -350.
double SplineBic(int n, int order, int dim, double ss) {
    return std::log(static_cast<double>(n)) * (order + 2 * dim) + n * std::log(ss / n);
}

} // namespace

// Fills four columns: the fit of the given dimension, its error, the fit of the best dimension
// found, and its error. The pointer returned is the table's linked table, which the caller must
// not delete; it is null when the given dimension cannot be fitted.
QZ_MultiVarObj* FitSpline(QZ_MultiVarObj& table, int order, int dimension) {
    FitPlacement at;
    if (!PlaceFitColumns(table, 4, at))
        return nullptr;
    const int n = at.n;
    double** d = table.GetData();
    QZ_Var1D* v = table.GetVars();
    const QZ_Var1D& yv = v[at.y];
    const std::vector<double> x(d[at.x], d[at.x] + n), y(d[at.y], d[at.y] + n);
    const double ss = FitBspline(x.data(), y.data(), n, order, dimension, d[at.f]);
    if (ss < 0.0)
        return nullptr;
    for (int i = 0; i < n; ++i)
        d[at.f + 1][i] = y[i] - d[at.f][i];
    const double bic = SplineBic(n, order, dimension, ss);

    QZ_MultiVarObj& linked = table.GetLinkedTable();
    // Trial dimensions run from g up to but not including m. With dimension 30, order 4 and 200
    // rows that is 10 to 51, so 42 rows in the linked table; the order is the lower limit and the
    // row count the upper one.
    const int g = std::max(dimension - 20, order);
    const int m = std::min(n, dimension + 22);
    double bestBic = 1e10;
    int best = dimension;
    // A short table may leave no trial dimension: the given one is then the best.
    if (m > g && linked.Resize(3, m - g)) {
        linked.columnsInUse = 3;
        double** l = linked.GetData();
        for (int w = g; w < m; ++w) {
            // The column of the best fit serves as scratch space during the trials. A trial that
            // fails gets a BIC of 1e10, which the strict comparison can never choose, and keeps -1
            // as its sum. Of equal values the smaller dimension wins.
            const double s = FitBspline(x.data(), y.data(), n, order, w, d[at.f + 2]);
            const double b = s < 0.0 ? 1e10 : SplineBic(n, order, w, s);
            if (b < bestBic) {
                bestBic = b;
                best = w;
            }
            l[0][w - g] = w;
            l[1][w - g] = b;
            l[2][w - g] = s;
        }
        QZ_Var1D* lv = linked.GetVars();
        lv[0].Setup(m - g, g, m, "dim", " ", 1);
        // The counts are set and the ranges found first, because Setup is handed the minimum and
        // maximum that FindRange leaves behind.
        lv[1].count = lv[2].count = m - g;
        lv[1].FindRange();
        lv[2].FindRange();
        lv[1].Setup(m - g, lv[1].min, lv[1].max, "BIC", " ", 2);
        lv[2].Setup(m - g, lv[2].min, lv[2].max, "SS", " ", 2);
        linked.titles[0] = "BIC of Spline fitting";
        linked.titleCount = 1;
    }
    // Fitted again because the column still holds the last trial that succeeded, not the best one.
    // Should this fail, the fit of the given dimension is copied over, so that columns and title
    // agree.
    const double bestSs = FitBspline(x.data(), y.data(), n, order, best, d[at.f + 2]);
    if (bestSs < 0.0) {
        std::copy(d[at.f], d[at.f] + n, d[at.f + 2]);
        best = dimension;
        bestBic = bic;
    } else {
        bestBic = SplineBic(n, order, best, bestSs);
    }
    for (int i = 0; i < n; ++i)
        d[at.f + 3][i] = y[i] - d[at.f + 2][i];
    SetupFitColumn(v[at.f], n, yv, "*Fit:Spline", 0, 2);
    SetupFitColumn(v[at.f + 1], n, yv, "*Fit_Err", 0, 1);
    SetupFitColumn(v[at.f + 2], n, yv, "*Fit(best)", 0, 2);
    SetupFitColumn(v[at.f + 3], n, yv, "*Fit_Err", 0, 1);
    AddTitleLine(table, Format("Fitting(iX=%d, iY=%d):Spline (order=%d, dim=%d), BIC=%.4f, Best: (order=%d, "
                               "dim=%d), BIC=%.4f",
                               at.x, at.y, order, dimension, bic, order, best, bestBic));
    return &linked;
}

// ---------------------------------------------------------------------------------------------------
// FitModelWithErrorMaps

namespace {

// "name,unit" after "var<i>=" in the text (the key itself when absent).
void ParameterLabel(const std::string& text, int i, std::string& whole, std::string& name,
                    std::string& unit) {
    // The labels count from 1. The text "var1=Depth,m" gives whole "Depth,m", name "Depth" and
    // unit "m"; without a comma the whole text is the name and the unit a blank.
    const std::string key = Format("var%d=", i);
    whole = ScanStringAfterKey(text.c_str(), key.c_str(), key);
    const std::size_t comma = whole.find(',');
    name = whole.substr(0, comma);
    unit = comma == std::string::npos ? " " : whole.substr(comma + 1);
}

} // namespace

// parameters holds np values followed by lastConstant + 1 constants, and receives the fitted
// values. start holds the initial values and afterwards the fitted ones, followed by their
// half-widths, so it needs room for 2 * np entries. The answer is 1 once the columns are filled,
// even if no error map can be made.
int FitModelWithErrorMaps(QZ_MultiVarObj& table, ResidualCallbackD residual, double* parameters,
                          double* start, int np, int lastConstant, TableModelFunction model,
                          const double* lower, const double* upper) {
    if (np < 1 || np > kFitMaxParams || lastConstant < 0 || np + lastConstant + 1 > kFitConstantCount)
        return 0;
    FitPlacement at;
    if (!PlaceFitColumns(table, 2, at))
        return 0;
    const int n = at.n;
    double** d = table.GetData();
    QZ_Var1D* v = table.GetVars();
    const QZ_Var1D& yv = v[at.y];
    std::vector<double> x, y;
    CopyFitData(d, at, x, y);
    // The constants must be in the shared array before the fit starts to call the residual
    // function.
    for (int i = 0; i <= lastConstant; ++i)
        FitConstants[i] = parameters[np + i];
    if (FitNonlinearD(x.data(), y.data(), n, residual, start, np, lower, upper) < 0.0)
        return 0;
    for (int i = 0; i < np; ++i)
        parameters[i] = start[i];
    double* fit = d[at.f];
    double* err = d[at.f + 1];
    // The callback has no argument for the data, so it is called only after the fit has been
    // handed x and y, and both vectors must outlive the last call in the map loops.
    residual(n, np, parameters, err);
    // An odd whole part of the last constant marks residuals in log10. For y = 100 and a residual
    // of 1 the fitted value is 100 / 10 = 10 and the error column becomes 90. The fitted value has
    // to be computed first, as err[i] is then overwritten by the plain difference.
    const bool logarithmic = static_cast<long long>(std::floor(parameters[np + lastConstant])) % 2 != 0;
    for (int i = 0; i < n; ++i) {
        if (logarithmic) {
            fit[i] = y[i] / std::pow(10.0, err[i]);
            err[i] = y[i] - fit[i];
        } else {
            fit[i] = y[i] - err[i];
        }
    }
    const FitQuality q = MeasureFit(y.data(), err, 0, n, np);
    // The model expects x in front of the parameters: values[0] is x and values[1] to values[np]
    // are the fitted parameters.
    std::vector<double> values(static_cast<std::size_t>(np) + 1);
    std::copy(parameters, parameters + np, values.begin() + 1);
    StoreFitCurve(table, x.data(), n, [&](double t) {
        values[0] = t;
        return model(values.data());
    });
    v[at.f].Setup(n, yv.min, yv.max, "*Fit", yv.unit, 2);
    v[at.f].plotFlags = 1;
    const double half = (yv.max - yv.min) / 2.0;
    v[at.f + 1].Setup(n, -half, half, "*Fit_Err", yv.unit, 2);
    v[at.f + 1].plotFlags = 1;
    AddTitleLine(table,
                 Format("Fitting(iX=%d, iY=%d):SE=%.6f, R^2=%.2f, AIC=%.2f", at.x, at.y, q.se, q.r2, q.aic));
    // An error map needs a pair of parameters.
    if (np < 2)
        return 1;

    QZ_MultiVarObj& linked = table.GetLinkedTable();
    // Column 0 holds the 51 values of parameter k, and each of the other 51 columns belongs to one
    // value of parameter j.
    if (!linked.Resize(52, 51))
        return 1;
    linked.columnsInUse = 52;
    std::vector<double> scratch(static_cast<std::size_t>(n));
    // Includes the constants behind the parameters, so that the residual function sees the same
    // layout as in its call on the fitted values.
    std::vector<double> p(parameters, parameters + np + lastConstant + 1);
    const std::string saveStem = table.titles[15];
    // Each pair is visited once with j below k, and every map overwrites the one before. For np =
    // 3 the order is (1,2), (0,2), (0,1), so the map of the first two parameters is the one that
    // stays in the linked table.
    for (int j = np - 1; j >= 0; --j) {
        for (int k = np - 1; k >= j + 1; --k) {
            // The previous pair left its two entries at the end of their ranges; all parameters go
            // back to the fitted values before two of them are varied.
            std::copy(parameters, parameters + np, p.begin());
            // The grid reaches 5 half-widths to each side, so index 25 falls on the fitted value:
            // 2 with a half-width of 0.1 gives 1.5 to 2.5 in steps of 0.02.
            const double jLo = start[j] - 5.0 * start[np + j], jHi = start[j] + 5.0 * start[np + j];
            const double kLo = start[k] - 5.0 * start[np + k], kHi = start[k] + 5.0 * start[np + k];
            double** l = linked.GetData();
            double largest = 0.0;
            std::vector<double> axis(51);
            for (int r = 0; r <= 50; ++r)
                l[0][r] = kLo + r * (kHi - kLo) / 50.0;
            for (int i = 0; i <= 50; ++i) {
                axis[i] = jLo + i * (jHi - jLo) / 50.0;
                p[j] = axis[i];
                for (int r = 0; r <= 50; ++r) {
                    p[k] = l[0][r];
                    residual(n, np, p.data(), scratch.data());
                    // Sums the residuals as the callback gives them, which means squares of log10
                    // differences for a logarithmic fit.
                    double sum = 0;
                    for (double e : scratch)
                        sum += e * e;
                    l[i + 1][r] = sum;
                    largest = std::max(largest, sum);
                }
            }
            std::string jWhole, jName, jUnit, kWhole, kName, kUnit;
            ParameterLabel(table.titles[14], j + 1, jWhole, jName, jUnit);
            ParameterLabel(table.titles[14], k + 1, kWhole, kName, kUnit);
            QZ_Var1D* axisVar = linked.SetColumnAxis(axis.data(), 51, jName, jUnit);
            if (axisVar) {
                axisVar->Setup(51, jLo, jHi, jName, jUnit, 0);
                axisVar->plotFlags = 2;
            }
            QZ_Var1D* lv = linked.GetVars();
            lv[0].Setup(51, kLo, kHi, kName, kUnit, 1);
            lv[0].plotFlags = 2;
            // One rounded maximum serves all 51 columns, so that their errors can be compared on
            // the same scale.
            const double top = NiceCeil(largest);
            for (int i = 0; i <= 50; ++i) {
                lv[i + 1].Setup(51, 0.0, top, Format("E(%s)|%.2e", jWhole.c_str(), axis[i]), " ", 2);
                lv[i + 1].plotFlags = 2;
            }
            linked.titles[0] =
                Format(" Error(%s, %s), 5 x 0.95CI(confidence interval))", jWhole.c_str(), kWhole.c_str());
            linked.titleCount = 1;
            // The maps are saved only when title 15 holds a stem of more than 2 characters. The
            // file name counts parameters from 0, unlike the labels.
            if (saveStem.size() > 2)
                linked.SavePlotData(Format("%sErr_%d_%d.ps0", saveStem.c_str(), j, k), 0);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// Transverse isotropy

namespace {

// Angles and axis are in radians here, and the model sees the angle from the axis.
double SquaredMisfit(const AnisotropyFitData& data, double axis, const std::function<double(double)>& model) {
    double sum = 0;
    for (int i = 0; i < data.n; ++i) {
        const double r = data.velocities[i] - model(data.angles[i] - axis);
        sum += r * r;
    }
    return sum;
}

} // namespace

// The velocity is p[0]^2 * (1 + p[1]^2 * sin^2), with the axis angle in p[2]. Squared parameters
// keep velocity and epsilon from going negative while the minimizer itself runs without limits.
double AnisoEpsMisfit(const AnisotropyFitData& data, const double* p) {
    return SquaredMisfit(data, p[2], [p](double t) {
        const double s = std::sin(t);
        return p[0] * p[0] * (1.0 + p[1] * p[1] * s * s);
    });
}

double AnisoEpsMisfitGivenAxis(const AnisotropyFitData& data, const double* p) {
    return SquaredMisfit(data, data.axis, [p](double t) {
        const double s = std::sin(t);
        return p[0] * p[0] * (1.0 + p[1] * p[1] * s * s);
    });
}

// Adds delta as p[3]^2, behind the axis in p[2]. With delta equal to epsilon the two terms add up
// to epsilon * sin^2, which is the simpler model above.
double AnisoEpsDeltaMisfit(const AnisotropyFitData& data, const double* p) {
    return SquaredMisfit(data, p[2], [p](double t) {
        const double s = std::sin(t), c = std::cos(t);
        return p[0] * p[0] * (1.0 + p[1] * p[1] * s * s * s * s + p[3] * p[3] * s * s * c * c);
    });
}

// Without an axis to fit, delta moves up to p[2]. The caller must read it from there and not from
// p[3].
double AnisoEpsDeltaMisfitGivenAxis(const AnisotropyFitData& data, const double* p) {
    return SquaredMisfit(data, data.axis, [p](double t) {
        const double s = std::sin(t), c = std::cos(t);
        return p[0] * p[0] * (1.0 + p[1] * p[1] * s * s * s * s + p[2] * p[2] * s * s * c * c);
    });
}

double FoldAxisAngle(double a) {
    if (a > 270.0)
        a = 360.0 - a;
    if (a > 180.0)
        a -= 180.0;
    return a;
}

namespace {

// Works in stages, each starting from the result of the one before: velocity and epsilon, then
// delta as well, then the weighted fit by QZ_VTI. The axis angle is either fitted in the first two
// stages or given in degrees. Returns the row count, so an empty table answers 0 just like a
// refused one.
int FitTransverseIsotropyCommon(QZ_MultiVarObj& table, bool givenAxis, double axisDeg) {
    const int x = table.FindXColumn();
    const int y = table.FindYColumn();
    if (x < 0 || y < 0)
        return 0;
    const int vc = table.UsedColumns();
    if (vc + 2 > table.GetAllocatedColumns())
        return 0;
    const int w = table.FindWeightColumn();
    table.columnsInUse = vc + 2;
    QZ_Var1D* v = table.GetVars();
    double** d = table.GetData();
    const int n = std::clamp(v[0].count, 0, table.GetAllocatedRows());
    table.rowsInUse = n;

    float mean = 0.0f;
    for (int i = 0; i < n; ++i)
        mean += static_cast<float>(d[y][i]);
    const double vmean = n > 0 ? mean / n : 0.0;
    AnisotropyFitData data;
    data.n = n;
    for (int i = 0; i < n; ++i) {
        data.angles.push_back(d[x][i] * kRadiansPerDegree);
        data.velocities.push_back(d[y][i]);
    }
    data.axis = axisDeg * kRadiansPerDegree;

    // Parameters are square roots, so the start is the root of the mean velocity: 4900 gives 70.
    // Epsilon, axis and delta start at 0.
    double p[4] = {std::sqrt(vmean), 0.0, 0.0, 0.0};
    double vmin, eps, delta, a;
    if (!givenAxis) {
        MinimizePowell([&](double* q, double*, int*) { return AnisoEpsMisfit(data, q); }, p, nullptr, 3,
                       1e-15, 100);
        vmin = p[0] * p[0];
        eps = p[1] * p[1];
        a = FoldAxisAngle(p[2] / kRadiansPerDegree);
        // Written before the second minimization, which overwrites vmin, eps and a; this line
        // keeps the result of the simpler model.
        table.titles[1] =
            Format("Fitting:TI*(Vmean=%.4f, Vmin=%.4f, eps=%.4f, delta:=eps, Ang_mi=%.0f deg)(iX=%d,"
                   "iY=%d)",
                   vmean, vmin, eps, a, x, y);
        p[3] = 0.0;
        MinimizePowell([&](double* q, double*, int*) { return AnisoEpsDeltaMisfit(data, q); }, p, nullptr, 4,
                       1e-15, 100);
        vmin = p[0] * p[0];
        eps = p[1] * p[1];
        delta = p[3] * p[3];
        a = FoldAxisAngle(p[2] / kRadiansPerDegree);
    } else {
        a = axisDeg;
        MinimizePowell([&](double* q, double*, int*) { return AnisoEpsMisfitGivenAxis(data, q); }, p, nullptr,
                       2, 1e-15, 100);
        vmin = p[0] * p[0];
        eps = p[1] * p[1];
        table.titles[1] =
            Format("Fitting:TI*(Vmean=%.4f, Vmin=%.4f, eps=%.4f, delta=%.4f(:=eps), Ang_mi=%.2f "
                   "deg(:given))(iX=%d,iY=%d)",
                   vmean, vmin, eps, eps, a, x, y);
        MinimizePowell([&](double* q, double*, int*) { return AnisoEpsDeltaMisfitGivenAxis(data, q); }, p,
                       nullptr, 3, 1e-15, 100);
        vmin = p[0] * p[0];
        eps = p[1] * p[1];
        delta = p[2] * p[2];
    }

    // Without a weight column each row counts the same.
    std::vector<double> weights;
    if (w >= 0)
        weights.assign(d[w], d[w] + n);
    else
        weights.assign(static_cast<std::size_t>(n), 1.0);
    QZ_VTI vti;
    double misfit = 0.0;
    const ThomsenParams r =
        vti.FitMeasurements(d[x], d[y], weights.data(), n, a, vmin, eps, delta, 1, misfit);
    // The fitted parameters must be stored in the object before the loop asks it for velocities.
    vti.params = r;
    for (int i = 0; i < n; ++i) {
        // The absolute angle from the axis is enough because the model is symmetric about it. The
        // error is fitted minus measured, the opposite sign to the other fits in these tables.
        d[vc][i] = vti.GroupVelocityAtGroupAngleP(std::fabs(d[x][i] - a) * kRadiansPerDegree);
        d[vc + 1][i] = d[vc][i] - d[y][i];
    }
    const QZ_Var1D& yv = v[y];
    v[vc].Setup(n, yv.displayMin, yv.displayMax, "V~", "m/s", 2);
    v[vc].plotFlags = 9;
    v[vc + 1].Setup(n, yv.displayMin, yv.displayMax, "Err", "m/s", 0);
    v[vc + 1].plotFlags = 1;
    table.titles[2] =
        Format("Fitting:TI*(Vmean=%.4f, Vmin=%.4f, eps=%.4f, delta=%.4f, Ang_mi=%.2f deg)(iX=%d,iY=%d)",
               vmean, vmin, eps, delta, a, x, y);
    // Title 2 gives the starting values from the minimizations and title 3 the final parameters
    // with their misfit. These lines have fixed places, so title 0 is kept while 1 to 4 are
    // replaced on every run.
    table.titles[3] =
        Format("Fitting:TI (MSE:=%.4f, Vmin=%.4f, eps=%.4f, delta=%.4f, Ang_mi=%.2f deg)(iX=%d,iY=%d)",
               misfit, r.Vp0, r.epsilon, r.delta, a, x, y);
    table.titles[4] = "*Raypath velocity (Vg) is simply used as an aproximation of phase velocity";
    table.titleCount = 5;
    return n;
}

} // namespace

int FitTransverseIsotropy(QZ_MultiVarObj& table) {
    // The angle passed here has no effect, since the axis is fitted.
    return FitTransverseIsotropyCommon(table, false, 0.0);
}

int FitTransverseIsotropyGivenAxis(QZ_MultiVarObj& table, double axisDeg) {
    return FitTransverseIsotropyCommon(table, true, axisDeg);
}
