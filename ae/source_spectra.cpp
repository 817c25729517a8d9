/*
 * Fits a parametric source law to the log10 amplitude spectra of a record's traces and derives
 * magnitude, corner frequency, source diameter and stress drop. FitSourceSpectra drives it: a
 * trace of a marked station passes the option, noise and window-length tests, gets its spectrum,
 * its path terms and starting values, and then the least-squares fit. Accepted results are
 * gathered in settings.summary and, when a table is given, as one row or two columns a trace.
 * After the loop the table is finished with statistics or averaged curves, which read the summary
 * and so must come after its averages are made.
 */
#include "ae/source_spectra.h"

#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ae/source_spectra_detail.h"
#include "core/numerics/model_functions.h"
#include "core/signal.h"
#include "core/simple_stats.h"
#include "core/sort.h"
#include "core/text.h"
#include "tables/multi_var.h"
#include "wave/auto_pick.h"
#include "wave/sac_header.h"
#include "wave/station.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

// These sizes and offsets pin the settings record to 4-byte words without padding: spectrum, then
// options, then summary. A member added to one of them fails here at compile time instead of
// silently shifting those behind it.
static_assert(sizeof(SpectrumSettings) == 16 * 4);
// 34 words are eleven items of value, low and high, plus the count.
static_assert(sizeof(SourceSpectrumSummary) == 34 * 4);
static_assert(offsetof(SourceAnalysisSettings, options) == sizeof(SpectrumSettings));
static_assert(offsetof(SourceAnalysisSettings, summary) ==
              sizeof(SpectrumSettings) + sizeof(SourceSpectrumOptions));

// Entry i belongs to a ratio of rupture speed to shear speed of 0.1 (i + 1), so the fifteen
// entries run from 0.1 to 1.5. RadiusCoefS has the same spacing.
const float RadiusCoefP[15] = {0.118f, 0.134f, 0.15f,  0.166f, 0.181f, 0.197f, 0.224f, 0.239f,
                               0.255f, 0.271f, 0.286f, 0.302f, 0.318f, 0.334f, 0.35f};
const float RadiusCoefS[15] = {0.167f, 0.188f, 0.208f, 0.229f, 0.25f,  0.271f, 0.288f, 0.302f,
                               0.317f, 0.331f, 0.345f, 0.36f,  0.374f, 0.388f, 0.403f};
// Spacing 0.15 here: ten entries from 0.15 to 1.5, so the step passed to Interpolate must change
// with the table.
const float RadiusCoefCoarse[10] = {0.96f, 0.88f, 0.8f, 0.72f, 0.54f, 0.21f, 0.17f, 0.14f, 0.12f, 0.1f};

namespace {

// Linear interpolation in a table whose first entry lies at step, not at 0. Values at or below
// step give the first entry. With RadiusCoefP and v = 0.85, i stops at 8 because 0.9 is not below
// v; x0 is 0.8, the place of entry 7, and the result is halfway between 0.239 and 0.255, 0.247.
float Interpolate(const float* table, int count, float step, float v) {
    int i = 0;
    // i ends as the number of nodes strictly below v, so entry i - 1 is the left neighbour and
    // entry i the right one.
    while (i < count && step * static_cast<float>(i + 1) < v)
        ++i;
    if (i == 0)
        return table[0];
    if (i >= count) // beyond the table: its last entry
        return table[count - 1];
    const float x0 = step * static_cast<float>(i);
    return table[i - 1] + (table[i] - table[i - 1]) * (v - x0) / step;
}

} // namespace

// Table 0 lists S coefficients only and takes the P value as 1.5 times that; any other number
// selects the two fine tables. Ratios outside the tables get the end entries rather than an
// extrapolation.
void RadiusCoefficients(int table, float v, float* kP, float* kS) {
    if (table == 0) {
        *kS = Interpolate(RadiusCoefCoarse, 10, 0.15f, v);
        *kP = 1.5f * *kS;
    } else {
        *kP = Interpolate(RadiusCoefP, 15, 0.1f, v);
        *kS = Interpolate(RadiusCoefS, 15, 0.1f, v);
    }
}

namespace source_spectra_detail {

std::string RecordStem(const QZ_WaveData& record) {
    return std::filesystem::path(record.GetPathName()).stem().string();
}

const char* PhaseName(int phase) {
    static const char* const names[] = {"--", "P-", "S-Lg", "All"};
    return phase >= 0 && phase <= 3 ? names[phase] : "--";
}

const char* StatisticsName(int statistics) {
    return statistics == 0 ? "Mean" : "Median";
}

// The text carries its own trailing comma and space, as does ComponentText, because the table
// title simply joins the pieces. An unknown band adds nothing.
const char* BandText(int band) {
    return band == 1 ? "Wide band, " : band == 2 ? "Short band, " : band == 3 ? "Wide & short band, " : "";
}

const char* ComponentText(int components) {
    return components == 1 ? "H-components, " : components == 2 ? "V-components, " : "H- and V-components, ";
}

const char* SpectrumText(int kind) {
    return kind == 1 ? "FFT spectrum" : "AR spectrum";
}

// Least squares on log10 amplitudes with GSL's trust-region solver. Mode 2 fits two parameters, 3
// three, and any other four. params holds the starting values on entry and the solution on
// success; on failure it is left as it was and -1 is returned. Otherwise the result is the
// residual variance, the sum of squares over count - nParams.
double FitSpectrum(const double* f, const double* y, int count, int mode,
                   const SourceSpectrumParams& constants, double* params) {
    const int nParams = mode == 2 ? 2 : mode == 3 ? 3 : 4;
    // At least one degree of freedom must remain, or the division by count - nParams below would
    // be by zero or negative.
    if (count <= nParams)
        return -1.0;
    struct Problem {
        const double* f;
        const double* y;
        int mode;
        SourceSpectrumParams constants;
    } problem{f, y, mode, constants};
    // The lambda captures nothing, so that it converts to the plain function pointer GSL expects;
    // all it needs comes through the Problem pointer, which must stay alive until the solver is
    // done.
    auto residuals = [](const gsl_vector* p, void* data, gsl_vector* r) -> int {
        const auto* pr = static_cast<const Problem*>(data);
        double x[5];
        for (size_t i = 0; i < r->size; ++i) {
            // The model functions take the frequency at x[0] and the fitted parameters from x[1]
            // on, in the order of params.
            x[0] = pr->f[i];
            for (size_t k = 0; k < p->size; ++k)
                x[k + 1] = gsl_vector_get(p, k);
            const double model = pr->mode == 2   ? SourceSpectrumModel(x, &pr->constants)
                                 : pr->mode == 3 ? SourceSpectrumModelN(x, &pr->constants)
                                                 : SourceSpectrumModelQ(x, &pr->constants);
            const double value = pr->y[i] - std::log10(model);
            // A trial step can make the model zero or negative, whose logarithm is not finite. The
            // huge residual makes the solver turn back from such a step instead of carrying a NaN
            // through its sums.
            gsl_vector_set(r, i, std::isfinite(value) ? value : 1e10);
        }
        return GSL_SUCCESS;
    };
    // Zero initialisation leaves the derivative callbacks null, and GSL then forms the Jacobian by
    // finite differences.
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = residuals;
    fdf.n = static_cast<size_t>(count);
    fdf.p = static_cast<size_t>(nParams);
    fdf.params = &problem;
    gsl_multifit_nlinear_parameters fitParams = gsl_multifit_nlinear_default_parameters();
    gsl_multifit_nlinear_workspace* w =
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &fitParams, fdf.n, fdf.p);
    if (!w)
        return -1.0;
    gsl_vector_view start = gsl_vector_view_array(params, static_cast<size_t>(nParams));
    double result = -1.0;
    int info = 0;
    // GSL's default handler aborts the program on an error. It is switched off so that failures
    // arrive as status codes, and since the handler is global to the process the previous one is
    // put back below on success and failure alike.
    gsl_error_handler_t* old = gsl_set_error_handler_off();
    if (gsl_multifit_nlinear_init(&start.vector, &fdf, w) == GSL_SUCCESS) {
        const int status = gsl_multifit_nlinear_driver(200, 1e-10, 1e-10, 1e-12, nullptr, nullptr, &info, w);
        const gsl_vector* solution = gsl_multifit_nlinear_position(w);
        const gsl_vector* r = gsl_multifit_nlinear_residual(w);
        bool finite = true;
        for (int k = 0; k < nParams; ++k)
            finite = finite && std::isfinite(gsl_vector_get(solution, k));
        // Running out of the 200 iterations still counts as a solution; only other errors or a
        // non-finite parameter discard it.
        if ((status == GSL_SUCCESS || status == GSL_EMAXITER) && finite) {
            double ssr = 0.0;
            for (size_t i = 0; i < r->size; ++i)
                ssr += gsl_vector_get(r, i) * gsl_vector_get(r, i);
            for (int k = 0; k < nParams; ++k)
                params[k] = gsl_vector_get(solution, k);
            result = ssr / (count - nParams);
        }
    }
    gsl_set_error_handler(old);
    gsl_multifit_nlinear_free(w);
    return result;
}

} // namespace source_spectra_detail

using namespace source_spectra_detail;

namespace {

void Add(SourceSpectrumSummaryItem& item, float v) {
    item.value += v;
    item.low = std::min(item.low, v);
    item.high = std::max(item.high, v);
}

// The lows start huge and the highs hugely negative so that the first value added replaces both.
// Values start at 0 because Add sums into them. A summary to which nothing was added keeps low
// above high.
void InitSummary(SourceSpectrumSummary& s) {
    s = SourceSpectrumSummary{};
    for (SourceSpectrumSummaryItem* item : {&s.Mw, &s.fc, &s.n, &s.Q0, &s.alfa, &s.stressDrop, &s.diameter,
                                            &s.snRatio, &s.distance, &s.aic, &s.se}) {
        item->low = 1e25f;
        item->high = -1e25f;
    }
    s.distance.low = 1e10f;
    s.distance.high = -1e10f;
}

struct Window {
    int first = 0;
    int end = 0;
};

// The analysis window of a trace by phase, clamped into its samples.
Window AnalysisWindow(const SacHeader& h, const SourceSpectrumOptions& o) {
    const double a =
        o.phase == 2 ? (h.t2 - h.b + o.sWindowStart) / h.delta : (h.t1 - h.b + o.pWindowStart) / h.delta;
    const double e =
        o.phase == 1 ? (h.t1 - h.b + o.pWindowEnd) / h.delta : (h.t2 - h.b + o.sWindowEnd) / h.delta;
    Window w{static_cast<int>(a), static_cast<int>(e)};
    if (w.first < 1)
        w.first = 0;
    if (w.end > h.npts)
        w.end = h.npts;
    return w;
}

// Mean absolute level of a window as the S/N test takes it; false when it reaches the end of the trace.
bool WindowLevel(const QZ_WaveTrace& t, double from, double to, int npts, double* level) {
    int first = static_cast<int>(from);
    int end = static_cast<int>(to);
    if (first <= 0)
        first = 0;
    end = std::min(end, npts);
    // An empty or reversed window is widened to five samples, so that the loop below has something
    // to sum.
    if (end <= first)
        end = first + 5;
    // The clamp above turns an overrun into end == npts, so testing for equality also rejects
    // windows that would have run past the trace.
    if (end >= npts || end > t.GetSampleCount())
        return false;
    const float* x = t.GetSamples();
    double sum = 0.0;
    for (int i = first; i < end; ++i)
        sum += std::fabs(x[i]);
    *level = sum / (end - first + 1);
    return true;
}

// The component is the third letter of the channel name, as in BHZ. A shorter name matches no
// component at all, which the length test also ensures before name[2] is read.
bool HasComponent(const QZ_WaveTrace& t, const char* letters) {
    const char* name = t.GetHeader().CHANNEL_NAME;
    return std::strlen(name) >= 3 && std::strchr(letters, name[2]) != nullptr;
}

struct TraceResult {
    float sn, Mw, fc, n, Q0, alfa, rD, SD, R, SE, AIC;
    int component;
};

const int kResultColumns = 21;

// Finishes the one-row-a-trace table. Rows 0 to n - 1 hold the traces; mean, median and standard
// deviation go into rows n, n + 1 and n + 2, so the table needs n + 3 rows. Columns 1 to 11 are
// summarised first because the statistics also replace the summary values from which the average
// model in column 14 is computed.
void CompleteResults(QZ_WaveData& record, SourceAnalysisSettings& settings, QZ_MultiVarObj& table, int n,
                     const QZ_WaveTrace* lastTrace) {
    const SourceSpectrumOptions& o = settings.options;
    SourceSpectrumSummary& s = settings.summary;
    double** d = table.GetData();
    // The order must match columns 1 to 11 as StoreResultRow writes them, since item c - 1
    // receives the statistics of column c.
    SourceSpectrumSummaryItem* items[] = {&s.snRatio,  &s.Mw,         &s.fc,       &s.n,  &s.Q0, &s.alfa,
                                          &s.diameter, &s.stressDrop, &s.distance, &s.se, &s.aic};
    std::vector<double> work(static_cast<size_t>(n));
    auto statisticsRows = [&](int c, SourceSpectrumSummaryItem* item) {
        // Below three traces no statistics are computed: the three rows repeat the first trace's
        // value and the summary item keeps what it had.
        if (n < 3) {
            for (int r = 0; r < 3; ++r)
                d[c][n + r] = d[c][0];
            return;
        }
        const SimpleStatistics st = ComputeSimpleStats(d[c], n);
        const double median = MedianOfCopy(d[c], work.data(), n);
        d[c][n] = st.mean;
        d[c][n + 1] = median;
        d[c][n + 2] = st.stdDev;
        if (!item)
            return;
        // Choosing the mean also replaces low and high by the limits from the statistics. Choosing
        // the median replaces the value alone, so low and high remain the extremes that Add
        // collected.
        if (o.statistics == 0) {
            item->value = static_cast<float>(st.mean);
            item->low = static_cast<float>(st.meanLower);
            item->high = static_cast<float>(st.meanUpper);
        } else {
            item->value = static_cast<float>(median);
        }
    };
    // The statistics rows carry n + 1 in columns 0 and 12, which puts them above the range 0 to n
    // - 1 that column 0 is set up with.
    for (int r = 0; r < 3; ++r) {
        d[0][n + r] = n + 1;
        d[12][n + r] = n + 1;
    }
    for (int c = 1; c <= 11; ++c)
        statisticsRows(c, items[c - 1]);
    float attenuation = 0, shape = 0;
    for (int i = 0; i < n; ++i) {
        // The table keeps the distance in km, while the source model takes metres.
        const float R = static_cast<float>(d[9][i] * 1000.0);
        // Both amplitudes are taken at the trace's own distance and at fmin, one with the trace's
        // fitted parameters and one with the summary's. The difference of their natural logarithms
        // in column 15 is thus how far this trace departs from the average source.
        const float ampT =
            SourceModelAmplitude(record, o, static_cast<float>(d[2][i]), static_cast<float>(d[3][i]),
                                 static_cast<float>(d[4][i]), R, o.fmin, attenuation, shape, lastTrace);
        const float model = SourceModelAmplitude(record, o, s.Mw.value, s.fc.value, s.n.value, R, o.fmin,
                                                 attenuation, shape, lastTrace);
        d[13][i] = std::log(static_cast<double>(ampT));
        d[14][i] = std::log(static_cast<double>(model));
        d[15][i] = d[13][i] - d[14][i];
    }
    for (int c = 13; c <= 15; ++c)
        statisticsRows(c, nullptr);

    QZ_Var1D* v = table.GetVars();
    // The axis limit for the two logarithmic amplitudes comes from the median row of column 14, so
    // its statistics must already be there. A median of -4.2 gives L = -1 and a range from -14 to
    // -1.
    const double L = std::ceil(d[14][n + 1]) + 3.0;
    struct Column {
        const char* name;
        const char* unit;
        double min, max;
        int tag;
    };
    const Column columns[16] = {{"#", "", 0, static_cast<double>(n - 1), 0},
                                {"SN", "", 0, 10, 0},
                                {"Mw", "", 0, 3, 0},
                                {"Fc", "Hz", 0, 10, 0},
                                {"n", "", 0, 5, 0},
                                {"Q0", "", 0, 1000, 0},
                                {"Alf", "", 0, 1, 0},
                                {"rD", "m", 0, 10000, 0},
                                {"SD", "MPa", 0, 100, 0},
                                {"R", "", 0, o.maxDistance, 1},
                                {"SE", "", 0, 1, 0},
                                {"AIC", "", -10000, 10000, 0},
                                {"cmp", "", 0, 3, 0},
                                {"log(AmpT)", "mm*s", L - 13, L, 2},
                                {"log(AmpM)", "mm*s", L - 13, L, 2},
                                {"siteR", "", -1, 1, 0}};
    for (int c = 0; c < 16; ++c) {
        v[c].Setup(n + 3, columns[c].min, columns[c].max, columns[c].name, columns[c].unit, columns[c].tag);
        if (c > 0)
            v[c].plotFlags = 1;
    }
    v[0].filterActive = 1;
    table.columnsInUse = 16;
    table.rowsInUse = n + 3;

    const SacHeader* h = lastTrace ? lastTrace->GetSacHeader() : nullptr;
    table.titles[0] =
        Format("EQ: %s, M%.2f, H%.2f", RecordStem(record).c_str(), h ? h->user0 : 0.0f, h ? h->evdp : 0.0f);
    // In mode 2 the fall-off n is an input, so it is listed with the options rather than with the
    // results.
    if (o.fitMode == 2)
        table.titles[1] =
            Format("Option: Qp0=%.0f, Qp/Qs=%.2f, Q(f)=f^%.2f, n=%.2f, Vp=%.2f, Vs=%.2f, Vg=%.2f, "
                   "Vrup=%.2fVs",
                   o.Qp0, o.QpQs, o.alfa, o.n, o.Vp, o.Vs, o.Vg, o.VrVs);
    else
        table.titles[1] =
            Format("Option: Qp0=%.0f, Qp/Qs=%.2f, Q(f)=f^%.2f, Vp=%.2f, Vs=%.2f, Vg=%.2f, Vrup=%.2fVs", o.Qp0,
                   o.QpQs, o.alfa, o.Vp, o.Vs, o.Vg, o.VrVs);
    // Both format strings are fed the same argument list, so a conversion changed in one must be
    // changed in the other and in the arguments.
    table.titles[2] =
        Format(o.fitMode == 2 ? "    %s, Gama=%.1f, S/N>=%.1f, Phase(Mo,Fc)=%s, AmpT and AmpM at f=%.4f"
                              : "  %s, Gama=%.1f, S/N>=%.1f, Phase(Mo,Fc)=%s, AmpT and AmpM at f=%.4f",
               StatisticsName(o.statistics), o.gamma, o.snMinimum, PhaseName(o.phase), o.fmin);
    if (o.fitMode == 2)
        table.titles[3] =
            Format("Result: Mw=%.2f, Fc=%.2f, SD=%.2f\n", s.Mw.value, s.fc.value, s.stressDrop.value);
    else if (o.fitMode == 3)
        table.titles[3] = Format("Result: Mw=%.2f, Fc=%.2f, n=%.2f, SD=%.2f\n", s.Mw.value, s.fc.value,
                                 s.n.value, s.stressDrop.value);
    else
        table.titles[3] =
            Format("Result: Mw=%.2f, Fc=%.2f, n=%.2f, fQ0=%.2f, Q(f)=f^%.2f, SD=%.2f\n", s.Mw.value,
                   s.fc.value, s.n.value, s.Q0.value, s.alfa.value, s.stressDrop.value);
    std::string line = std::string(BandText(o.band)) + ComponentText(o.components) +
                       SpectrumText(o.spectrumKind) + Format(" Taper = %.2f", o.taper);
    if (o.spectrumKind == 1)
        line += Format(", Smooth(%d)", o.smoothing);
    line += Format(", Minimum number of traces = %d", o.minimumTraces);
    table.titles[4] = line;
    table.titleCount = 5;
}

// Finishes the spectra table behind the two columns of each accepted trace. With count = 3, column
// 0 is the frequency, 1 to 6 belong to the traces, and 7, 8 and 9 receive the model at the mean
// distance, its attenuation and its source shape, which makes ten columns in use.
void CompleteSpectra(QZ_WaveData& record, SourceAnalysisSettings& settings, QZ_MultiVarObj& table, int count,
                     int nf, double df, const QZ_WaveTrace* lastTrace) {
    const SourceSpectrumOptions& o = settings.options;
    const SpectrumSettings& sp = settings.spectrum;
    const SourceSpectrumSummary& s = settings.summary;
    double** d = table.GetData();
    QZ_Var1D* v = table.GetVars();
    for (int i = 0; i < nf; ++i)
        d[0][i] = (i + 1) * df;
    v[0].Setup(nf, sp.minFrequency, sp.maxFrequency, "f", " ", 1);
    v[0].plotFlags = 2;
    v[0].logMode = kLogDecimal;
    const double lo = std::pow(10.0, sp.psdMinDecade);
    const double hi = std::pow(10.0, sp.psdMaxDecade);
    // The summary's distance is in km and must already be averaged; the model takes metres.
    const float R = s.distance.value * 1000.0f;
    for (int i = 0; i < nf; ++i) {
        float attenuation = 0, shape = 0;
        const auto f = static_cast<float>(d[0][i]);
        d[2 * count + 1][i] = SourceModelAmplitude(record, o, s.Mw.value, s.fc.value, s.n.value, R, f,
                                                   attenuation, shape, lastTrace);
        d[2 * count + 2][i] = attenuation;
        d[2 * count + 3][i] = shape;
    }
    const char* names[3] = {"<A(f)>|<R>", "P(f)|<R>", "<S(f)>"};
    for (int k = 0; k < 3; ++k) {
        QZ_Var1D& c = v[2 * count + 1 + k];
        c.Setup(nf, lo, hi, names[k], " ", 2);
        c.plotFlags = 2;
        c.logMode = kLogDecimal;
        c.plotSize = 50;
    }
    table.columnsInUse = 2 * count + 4;
    table.rowsInUse = nf;
    const SacHeader* h = lastTrace ? lastTrace->GetSacHeader() : nullptr;
    table.titles[0] = Format("EQ: %s, M%.2f, H%.2f, <R>=%.2f", RecordStem(record).c_str(),
                             h ? h->user0 : 0.0f, h ? h->evdp : 0.0f, s.distance.value);
    table.titles[1] = settings.componentChoice == 1   ? "E-components, "
                      : settings.componentChoice == 2 ? "N-components, "
                                                      : "Z-components, ";
    table.titleCount = 2;
}

// The longest analysis window of the record's traces, at least 1000 samples: it sizes the work arrays.
int LargestWindow(QZ_WaveData& record, const SourceSpectrumOptions& o) {
    int largest = 1000;
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        const QZ_WaveTrace* t = record.GetTrace(i);
        const SacHeader* h = t ? t->GetSacHeader() : nullptr;
        if (h && h->delta > 0) {
            const Window w = AnalysisWindow(*h, o);
            largest = std::max(largest, w.end - w.first + 2);
        }
    }
    return largest;
}

// A row a trace and three statistics rows, or two columns a trace (and four more) over the
// frequencies.
void SizeTable(QZ_WaveData& record, const SourceSpectrumOptions& o, int spectraMode, int largest,
               QZ_MultiVarObj& table) {
    const int traceCount = record.GetTraceCount();
    if (spectraMode == 0) {
        table.Resize(kResultColumns, traceCount + 3);
        return;
    }
    int rows = largest;
    const QZ_WaveTrace* t0 = record.GetTrace(0);
    if (t0 && t0->GetSacHeader() && t0->GetSacHeader()->delta > 0) {
        const Window w = AnalysisWindow(*t0->GetSacHeader(), o);
        rows = std::max(rows, (w.end - w.first) / 2);
    }
    table.Resize(2 * traceCount + 4, rows);
}

// The options' distance, band and (for all traces) component choice.
bool TraceChosen(const QZ_WaveTrace& trace, const CStationObj& station, const SourceSpectrumOptions& o) {
    if (station.distance > o.maxDistance)
        return false;
    const char* name = trace.GetHeader().CHANNEL_NAME;
    if (!((name[0] == 'B' && (o.band & 1)) || (name[0] == 'S' && (o.band & 2))))
        return false;
    if (o.traceChoice < 0) {
        if (HasComponent(trace, "ENRT") && !(o.components & 1))
            return false;
        if (HasComponent(trace, "Z") && !(o.components & 2))
            return false;
    }
    return true;
}

// The P window's level over that of the window as long before it; false when either reaches the end
// of the trace or the noise is silent.
bool SignalToNoise(const QZ_WaveTrace& trace, const SacHeader& h, const SourceSpectrumOptions& o, float* sn) {
    // The header's count and the samples actually held can differ; the smaller one bounds the
    // reading.
    const int npts = std::min(h.npts, trace.GetSampleCount());
    double noise = 0, signal = 0;
    if (!WindowLevel(trace, (h.t1 - h.b - (h.t2 - h.t1)) / h.delta, (h.t1 - h.b) / h.delta, npts, &noise))
        return false;
    if (!WindowLevel(trace, (h.t1 - h.b) / h.delta, (h.t1 - h.b) / h.delta + o.pWindowEnd / h.delta, npts,
                     &signal))
        return false;
    // Written as a negation so that a NaN level is refused along with zero.
    if (!(noise > 0))
        return false;
    *sn = static_cast<float>(signal / noise);
    return true;
}

// The log10 amplitude spectrum of the window into spectrum, AR or FFT (smoothed); a velocity trace is
// integrated on a copy so that the record keeps its samples. The number of frequencies, 0 for none.
int WindowSpectrum(const QZ_WaveTrace& trace, const Window& w, const SourceAnalysisSettings& settings,
                   std::vector<double>& spectrum) {
    const SourceSpectrumOptions& o = settings.options;
    const int length = w.end - w.first;
    // Owns the integrated copy until the spectrum is computed; source only points to it or to the
    // caller's trace.
    std::unique_ptr<QZ_WaveTrace> integrated;
    const QZ_WaveTrace* source = &trace;
    if (std::strstr(trace.GetHeader().UNIT, "/s")) {
        integrated = trace.Clone();
        if (!integrated)
            return 0;
        Integrate(*integrated);
        source = integrated.get();
    }
    int nf = 0;
    if (o.spectrumKind != 1) {
        nf = ArSpectrum(*source, spectrum.data(), w.first, length, 1000, 0, o.taper, o.taper);
        // Halving a logarithm of power gives the logarithm of amplitude. The loop includes index
        // nf, so spectrum must hold at least nf + 1 entries.
        for (int j = 0; j <= nf; ++j)
            spectrum[j] *= 0.5;
    } else {
        nf = FftSpectrum(*source, spectrum.data(), settings.spectrum.fftWindow, 0, w.first, length, o.taper,
                         o.taper);
        // Scales the power by nf and takes the logarithm of its square root. The small constant
        // keeps an empty bin finite, at -12.5 instead of minus infinity.
        for (int j = 0; j < nf; ++j)
            spectrum[j] = 0.5 * std::log10(nf * spectrum[j] + 1e-25);
        // The option is a full width in points and is passed on as a half-width: 5 becomes 2.
        // Below 2 the spectrum is left unsmoothed.
        if (o.smoothing >= 2)
            Smooth3Point(spectrum.data(), nf, (o.smoothing - 1) / 2);
    }
    return nf;
}

// The path of one trace: hypocentral distance, geometric spreading and attenuation as the source law
// takes them, and the fit's starting values.
struct TracePath {
    double R = 0.0;
    double Q0 = 0.0;
    SourceSpectrumParams constants{};
    double params[4] = {};
};

// Converts the km and km/s of the options and header to metres for the source law. The epicentral
// distance and the depth combine as a right triangle, so 30 km and 40 km give R = 50 km. Phases 2
// and 3 are treated as S, with the S speed and the S quality factor.
TracePath PathOf(const SacHeader& h, const CStationObj& station, const SourceSpectrumOptions& o) {
    TracePath p;
    const bool sWave = o.phase == 2 || o.phase == 3;
    const double V = (sWave ? o.Vs : o.Vp) * 1000.0;
    const double dist = station.distance * 1000.0;
    p.R = std::sqrt(dist * dist + (h.evdp * 1000.0) * (h.evdp * 1000.0));
    double G = 1.0 / p.R;
    // Within R0 the amplitude falls as 1 / R, beyond it as 1 / sqrt(R0 R); the two agree at R =
    // R0, so there is no jump. For R0 = 100 km and R = 400 km the factor is 5e-6 rather than
    // 2.5e-6. The P phase keeps 1 / R throughout.
    if (sWave && o.R0 * 1000.0 < p.R)
        G = 1.0 / std::sqrt(o.R0 * 1000.0 * p.R);
    p.Q0 = std::fabs(o.Qp0);
    if (sWave)
        p.Q0 /= o.QpQs;
    // A negative Qp0 asks for the trace's own quality factor from its header. That value is used
    // as it stands, without the division by QpQs; if it is not positive, the one derived from the
    // size of Qp0 remains.
    if (o.Qp0 < 0) {
        const float q = *SacFloatWord(h, sWave ? 64 : 63);
        if (q > 0)
            p.Q0 = q;
    }
    // The constants in the source law's order fill the record by position: its field n takes gamma and
    // its field gamma takes the fall-off n.
    p.constants =
        SourceSpectrumParams{p.Q0, o.alfa, V, o.Vg * 1000.0, p.R, G, o.gamma, o.n, o.density, o.kappa};
    p.params[0] = h.user0;
    // The starting corner frequency falls tenfold for three units of magnitude: 10 Hz at magnitude
    // 1, 1 Hz at magnitude 4.
    p.params[1] = std::pow(10.0, (4.0 - h.user0) / 3.0);
    p.params[2] = o.n;
    p.params[3] = 0.0;
    // Mode 4 fits Q0 and its exponent as the third and fourth parameters. They therefore leave the
    // constants, and the place of Q0 there carries the fixed fall-off n instead. FitTrace reads
    // the solution back in this same order.
    if (o.fitMode == 4) {
        p.constants.Q0 = o.n;
        p.constants.eta = 0.0;
        p.params[2] = p.Q0;
        p.params[3] = o.alfa;
    }
    return p;
}

// Fits the source law to the spectrum between fmin and fmax (the solution in path.params) and gives
// the trace's result without its source size; SE and AIC are 0 without points to fit.
TraceResult FitTrace(const std::vector<double>& freq, const std::vector<double>& spectrum, int nf, double df,
                     const SourceSpectrumOptions& o, float sn, TracePath& path) {
    // freq[j] is (j + 1) df, so starting at index fmin / df takes the first point above fmin, and
    // last is exclusive. With df = 0.5, fmin = 1 and fmax = 20, indices 2 to 39 are fitted, 1.5 to
    // 20 Hz, provided nf is at least 40. The lowest frequency is never used.
    const int i0 = std::max(1, static_cast<int>(o.fmin / df));
    const int last = std::min(static_cast<int>(o.fmax / df), nf);
    const int fitCount = last - i0;
    double variance = -1.0;
    if (fitCount > 0)
        variance = FitSpectrum(freq.data() + i0, spectrum.data() + i0, fitCount, o.fitMode, path.constants,
                               path.params);
    if (variance < 0)
        variance = 0;
    TraceResult r{};
    r.sn = sn;
    // Standard error as the residual deviation over the root of the number of points: a variance
    // of 0.04 from 100 points gives 0.02.
    r.SE = fitCount > 0 ? static_cast<float>(std::sqrt(variance) / std::sqrt(fitCount)) : 0.0f;
    r.AIC =
        fitCount > 0 ? static_cast<float>(fitCount * std::log(2.0 * std::numbers::pi * r.SE * r.SE)) : 0.0f;
    r.Mw = static_cast<float>(path.params[0]);
    r.fc = static_cast<float>(path.params[1]);
    // Only what the mode leaves free is read from the solution; the rest repeats the fixed values,
    // so that a result is complete whatever the mode.
    r.n = o.fitMode == 3 ? static_cast<float>(path.params[2]) : o.n;
    r.Q0 = o.fitMode == 4 ? static_cast<float>(path.params[2]) : static_cast<float>(path.Q0);
    r.alfa = o.fitMode == 4 ? static_cast<float>(path.params[3]) : o.alfa;
    r.R = static_cast<float>(path.R);
    return r;
}

// Source diameter from the corner frequency and the rupture speed's radius coefficients, stress drop
// from the moment.
void SourceSize(const SourceSpectrumOptions& o, TraceResult& r) {
    const double M0 = std::pow(10.0, 1.5 * r.Mw + 9.05);
    float kP = 0, kS = 0;
    RadiusCoefficients(o.coefficientTable, o.VrVs, &kP, &kS);
    double rD = 0;
    if (o.phase == 1)
        rD = 2000.0 * kP * o.Vs / r.fc;
    else if (o.phase == 2)
        rD = 2000.0 * kS * o.Vs / r.fc;
    else
        rD = 2000.0 * 0.5 * (kP * o.Vp + kS * o.Vs) / r.fc;
    const double half = rD / 2.0;
    r.rD = static_cast<float>(rD);
    // Stress drop of a circular crack, 7/16 M0 / r^3, which needs the radius and not the diameter;
    // 1e-6 turns Pa into MPa.
    r.SD = static_cast<float>(7.0 / 16.0 * M0 / (half * half * half) * 1e-6);
}

// count is the zero-based index of the trace among the accepted ones. Columns 13 to 15 are left to
// CompleteResults, because they need the averages over all rows.
void StoreResultRow(QZ_MultiVarObj& table, int count, const TraceResult& r) {
    double** d = table.GetData();
    const double row[13] = {static_cast<double>(count),
                            r.sn,
                            r.Mw,
                            r.fc,
                            r.n,
                            r.Q0,
                            r.alfa,
                            r.rD,
                            r.SD,
                            r.R / 1000.0,
                            r.SE,
                            r.AIC,
                            static_cast<double>(r.component)};
    for (int c = 0; c < 13; ++c)
        d[c][count] = row[c];
}

// The trace's spectrum and the fitted law's beside it, columns 2 count + 1 and 2 count + 2.
void StoreTraceSpectra(QZ_WaveData& record, const SourceAnalysisSettings& settings, QZ_MultiVarObj& table,
                       int count, const TraceResult& r, const std::vector<double>& spectrum,
                       const std::vector<double>& freq, int nf, const QZ_WaveTrace* trace) {
    const SourceSpectrumOptions& o = settings.options;
    double** d = table.GetData();
    QZ_Var1D* v = table.GetVars();
    for (int j = 0; j < nf; ++j) {
        float attenuation = 0, shape = 0;
        // The spectrum arrives as log10 and is stored linearly, like the model beside it; the
        // logarithmic display is left to the column's logMode.
        d[2 * count + 1][j] = std::pow(10.0, spectrum[j]);
        d[2 * count + 2][j] = SourceModelAmplitude(record, o, r.Mw, r.fc, r.n, r.R,
                                                   static_cast<float>(freq[j]), attenuation, shape, trace);
    }
    const double lo = std::pow(10.0, settings.spectrum.psdMinDecade);
    const double hi = std::pow(10.0, settings.spectrum.psdMaxDecade);
    for (int k = 1; k <= 2; ++k) {
        QZ_Var1D& c = v[2 * count + k];
        c.Setup(nf, lo, hi, k == 1 ? "PSD" : "PSD~", " ", 2);
        c.plotFlags = 2;
        c.logMode = kLogDecimal;
    }
}

// Sums into means over the traces that were taken.
void AverageSummary(SourceSpectrumSummary& s, int count) {
    s.count = count;
    if (count < 1)
        return;
    for (SourceSpectrumSummaryItem* item : {&s.Mw, &s.fc, &s.n, &s.Q0, &s.alfa, &s.stressDrop, &s.diameter,
                                            &s.snRatio, &s.distance, &s.aic, &s.se})
        item->value /= static_cast<float>(count);
}

} // namespace

// Returns 0 for an unknown fit mode, with the summary already reset, and otherwise the number of
// accepted traces. For the finished results table (spectraMode 0) it returns three more, counting
// the statistics rows. Without a table only the summary is filled.
int FitSourceSpectra(QZ_WaveData& record, SourceAnalysisSettings& settings, QZ_MultiVarObj* table,
                     int spectraMode) {
    SourceSpectrumOptions& o = settings.options;
    SourceSpectrumSummary& s = settings.summary;
    InitSummary(s);
    if (o.fitMode < 2 || o.fitMode > 4)
        return 0;
    const int traceCount = record.GetTraceCount();
    const int largest = LargestWindow(record, o);
    if (table)
        SizeTable(record, o, spectraMode, largest, *table);
    // Shared by all traces and sized once for the longest window, with one entry to spare; each
    // trace overwrites the first nf entries.
    std::vector<double> spectrum(static_cast<size_t>(largest) + 1);
    std::vector<double> freq(static_cast<size_t>(largest) + 1);

    int count = 0;
    int lastNf = 0;
    double lastDf = 0.0;
    const QZ_WaveTrace* lastTrace = nullptr;
    const int selected = record.GetSelectedIndex();
    // Stations form the outer loop, so accepted traces are numbered station by station and not in
    // the record's trace order.
    for (int k = 0; k < record.GetStationCount(); ++k) {
        const CStationObj* station = record.GetStation(k);
        if (!station || !station->marked)
            continue;
        for (int i = 0; i < traceCount; ++i) {
            QZ_WaveTrace* trace = record.GetTrace(i);
            if (!trace || trace->GetStation() != station || (o.traceChoice >= 0 && i != selected))
                continue;
            const SacHeader* h = trace->GetSacHeader();
            if (!h || !(h->delta > 0)) // a trace without a SAC header is skipped
                continue;
            if (!TraceChosen(*trace, *station, o))
                continue;
            // Remembered before the noise and fit tests, so the titles and the average model take
            // their header from the last chosen trace even if that trace is then rejected.
            lastTrace = trace;
            s.distance.low = std::min(s.distance.low, station->distance);
            s.distance.high = std::max(s.distance.high, station->distance);
            float sn = 0.0f;
            if (!SignalToNoise(*trace, *h, o, &sn) || sn < o.snMinimum)
                continue;
            Add(s.snRatio, sn);
            Window w = AnalysisWindow(*h, o);
            // AnalysisWindow clamps to the header's count only; this clamps to the samples really
            // present. The length test that follows also drops reversed windows.
            w.end = std::min(w.end, trace->GetSampleCount());
            if (w.end - w.first < 256)
                continue;
            const int nf = WindowSpectrum(*trace, w, settings, spectrum);
            if (nf < 1)
                continue;
            // The Nyquist frequency divided into nf steps. With nf = 500 and an interval of 0.01
            // s, df is 0.1 Hz and the last frequency is 50 Hz.
            const double df = 0.5 / (nf * static_cast<double>(h->delta));
            for (int j = 0; j < nf; ++j)
                freq[j] = (j + 1) * df;
            lastNf = nf;
            lastDf = df;

            TracePath path = PathOf(*h, *station, o);
            TraceResult r = FitTrace(freq, spectrum, nf, df, o, sn, path);
            Add(s.se, r.SE);
            Add(s.aic, r.AIC);
            // A corner near the edge of the fitted band is poorly constrained, so it must lie
            // between twice fmin and 0.8 fmax: 2 to 40 Hz for a band of 1 to 50 Hz. The negated
            // form also rejects a NaN. A rejected trace leaves count alone, so the next accepted
            // one takes its slot in the table.
            if (!(r.fc >= 2 * o.fmin && r.fc <= 0.8f * o.fmax))
                continue;
            Add(s.Mw, r.Mw);
            Add(s.fc, r.fc);
            Add(s.n, r.n);
            Add(s.Q0, r.Q0);
            Add(s.alfa, r.alfa);
            SourceSize(o, r);
            Add(s.stressDrop, r.SD);
            Add(s.diameter, r.rD);
            s.distance.value += station->distance;
            // 2 is vertical, 1 north or transverse, and 0 everything else, including names too
            // short to tell.
            r.component = HasComponent(*trace, "Z") ? 2 : HasComponent(*trace, "NT") ? 1 : 0;
            if (table) {
                if (spectraMode == 0)
                    StoreResultRow(*table, count, r);
                else
                    StoreTraceSpectra(record, settings, *table, count, r, spectrum, freq, nf, trace);
            }
            ++count;
        }
    }
    AverageSummary(s, count);
    if (!table || count < 1)
        return count;
    if (spectraMode == 0) {
        CompleteResults(record, settings, *table, count, lastTrace);
        return count + 3;
    }
    CompleteSpectra(record, settings, *table, count, lastNf, lastDf, lastTrace);
    return count;
}
