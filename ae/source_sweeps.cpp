// Sweeps of the source-spectrum fit over the rupture velocity and over a Q0 x alfa grid.
#include <algorithm>
#include <string>

#include "ae/source_spectra.h"
#include "ae/source_spectra_detail.h"
#include "core/spline.h"
#include "core/value_sweep.h"
#include "tables/multi_var.h"
#include "wave/sac_header.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

using namespace source_spectra_detail;

namespace {

// The magnitude and depth come from the SAC header of the first trace, which stands for the whole
// event. With no trace or no header, both print as 0.00 and only the file name identifies the
// record.
std::string EventLine(const QZ_WaveData& record) {
    const QZ_WaveTrace* t0 = record.GetTrace(0);
    const SacHeader* h = t0 ? t0->GetSacHeader() : nullptr;
    return Format("EQ: %s, M%.2f, H%.2f", RecordStem(record).c_str(), h ? h->user0 : 0.0f,
                  h ? h->evdp : 0.0f);
}

// Any value other than 1 or 2 counts as both component kinds. The leading blanks are part of the
// text because this opens the fourth title line in both sweeps.
const char* SweepComponentText(int components) {
    return components == 1   ? "       H-components, "
           : components == 2 ? "       V-components, "
                             : "       H- and V-components, ";
}

} // namespace

// Repeats the whole fit once per rupture velocity and copies the summary's diameter and stress
// drop, each with its low and high, into one table row. The swept value is passed through the
// caller's own settings, so settings must not be shared with another running fit during the call.
int SweepRuptureVelocity(QZ_WaveData& record, SourceAnalysisSettings& settings, QZ_MultiVarObj& table) {
    SourceSpectrumOptions& o = settings.options;
    // Held by reference so that each pass of the loop reads the summary of the fit just made.
    const SourceSpectrumSummary& s = settings.summary;
    constexpr int kRows = 21;
    table.Resize(11, 20);
    const float kept = o.VrVs;
    double** d = table.GetData();
    for (int i = 0; i < kRows; ++i) {
        // Computed from the index rather than accumulated, so rounding does not build up: i = 0
        // gives 0.5, i = 10 gives 1.0 and i = 20 gives 1.5.
        o.VrVs = 0.5f + 0.05f * static_cast<float>(i);
        // No table is passed, so the results are taken from settings.summary alone.
        FitSourceSpectra(record, settings, nullptr, 0);
        const double row[7] = {o.VrVs,           s.diameter.value,   s.diameter.low,
                               s.diameter.high,  s.stressDrop.value, s.stressDrop.low,
                               s.stressDrop.high};
        // Table data is addressed column first, then row.
        for (int c = 0; c < 7; ++c)
            d[c][i] = row[c];
    }
    // Puts the caller's ratio back after the sweep; settings.summary is not restored.
    o.VrVs = kept;
    struct Column {
        const char* name;
        const char* unit;
        double min, max;
        int tag;
        int style;
        bool log;
    };
    // The stress-drop axes start at 0.01 rather than 0 because they are logarithmic and zero has
    // no logarithm.
    const Column columns[7] = {
        {"Vr/Vs", "", 0.5, 1.5, 1, 1, false},    {"rD", "m", 0, 10000, 0, 9, false},
        {"rDmin", "m", 0, 10000, 0, 1, false},   {"rDmax", "m", 0, 10000, 0, 1, false},
        {"SD", "MPa", 0.01, 1000, 2, 9, true},   {"SDmin", "MPa", 0.01, 1000, 0, 1, true},
        {"SDmax", "MPa", 0.01, 1000, 0, 1, true}};
    QZ_Var1D* v = table.GetVars();
    for (int c = 0; c < 7; ++c) {
        v[c].Setup(kRows, columns[c].min, columns[c].max, columns[c].name, columns[c].unit, columns[c].tag);
        v[c].plotFlags = static_cast<std::int16_t>(columns[c].style);
        if (columns[c].log)
            v[c].logMode = kLogDecimal;
    }
    table.columnsInUse = 7;
    table.rowsInUse = kRows;
    table.titles[0] = EventLine(record);
    table.titles[1] = Format("Option: Qp0=%.0f, Qp/Qs=%.2f, Q(f)=f^%.2f, Vp=%.2f, Vs=%.2f, Vg=%.2f, %s",
                             o.Qp0, o.QpQs, o.alfa, o.Vp, o.Vs, o.Vg, StatisticsName(o.statistics));
    table.titles[2] =
        Format("        Gama=%.1f, S/N>=%.1f, Phase(Mo,Fc)=%s", o.gamma, o.snMinimum, PhaseName(o.phase));
    table.titles[3] = std::string(SweepComponentText(o.components)) + SpectrumText(o.spectrumKind);
    table.titleCount = 4;
    return kRows;
}

// Fits the record once per Q0 and alfa pair, gathers the results in flat arrays, then fills the
// table and finds the minimum in a serial pass. In the table each row is an alfa and each column
// after the first is a Q0.
int SearchAttenuationGrid(QZ_WaveData& record, SourceAnalysisSettings& settings, QZ_MultiVarObj& table,
                          int measure, int threads) {
    SourceSpectrumOptions& o = settings.options;
    const QZ_Range q0("Q0=300,1200,+=50", 0);
    const QZ_Range alfa("Alfa=0.2,1.2,+=0.05", 0);
    const int nq = q0.count;
    const int na = alfa.count;
    table.Resize(nq + 4, na + 4);
    const float keptQ = o.Qp0, keptAlfa = o.alfa;
    const int keptMode = o.fitMode;
    // Each cell is an independent fit on its own settings and results table; the record is only read.
    std::vector<double> cells(static_cast<size_t>(nq) * na, 0.0);
    std::vector<int> written(static_cast<size_t>(nq) * na, 0);
    std::vector<double> medianN(static_cast<size_t>(nq) * na, 0.0);
    const SourceAnalysisSettings base = settings;
    const int traceCount = record.GetTraceCount();
#pragma omp parallel for collapse(2) schedule(dynamic) if (threads > 1) num_threads(std::max(threads, 1))
    for (int j = 0; j < na; ++j) {
        for (int k = 0; k < nq; ++k) {
            // A private copy per cell keeps the swept options and the summary written by the fit
            // apart from those of other threads.
            SourceAnalysisSettings local = base;
            local.options.alfa = static_cast<float>(alfa.GetValue(j));
            local.options.Qp0 = static_cast<float>(q0.GetValue(k));
            QZ_MultiVarObj work;
            // Rows m + 1 and m + 2 are read below; as m cannot exceed the trace count, the three
            // extra rows keep both inside the table.
            work.Resize(21, traceCount + 3);
            // Takes off the 3 that the fit adds for a results table, leaving the accepted count: a
            // return of 8 gives m = 5. With nothing accepted the return is 0 and m is -3, so the
            // test below also rejects that case.
            const int m = FitSourceSpectra(record, local, &work, 0) - 3;
            if (m > 2) {
                // Every (j, k) pair has its own index, so threads write without locking. With nq =
                // 19, j = 2 and k = 3 give 41.
                const size_t at = static_cast<size_t>(j) * nq + k;
                cells[at] = measure ? work.GetData()[15][m + 2] : local.summary.se.value;
                medianN[at] = work.GetData()[4][m + 1];
                written[at] = 1;
            }
        }
    }
    // The search runs after the parallel loop and in fixed order, so the thread count cannot
    // change the outcome. The strict comparison lets the first of equal cells win, that is the
    // lowest alfa, then the lowest Q0.
    double best = 1e10;
    int bestJ = 0, bestK = 0;
    double bestN = 0.0;
    double** d = table.GetData();
    for (int j = 0; j < na; ++j) {
        d[0][j] = alfa.GetValue(j);
        for (int k = 0; k < nq; ++k) {
            const size_t at = static_cast<size_t>(j) * nq + k;
            // Cells with fewer than three accepted traces cannot become the minimum.
            if (!written[at])
                continue;
            // Column 0 holds alfa, so Q0 number k goes to column k + 1.
            d[k + 1][j] = cells[at];
            if (cells[at] < best) {
                best = cells[at];
                bestJ = j;
                bestK = k;
                bestN = medianN[at];
            }
        }
    }
    o.Qp0 = keptQ;
    o.alfa = keptAlfa;
    o.fitMode = keptMode;

    std::vector<double> axis(static_cast<size_t>(nq));
    for (int k = 0; k < nq; ++k)
        axis[k] = q0.GetValue(k);
    if (QZ_Var1D* a = table.SetColumnAxis(axis.data(), nq, "Q0", ""))
        a->tag = 0;
    QZ_Var1D* v = table.GetVars();
    v[0].Setup(na, alfa.GetValue(0), alfa.GetValue(na - 1), "Alfa", "", 1);
    // One value range is taken over all Q0 columns so that their curves share a scale.
    double lo = 1e300, hi = -1e300;
    for (int k = 1; k <= nq; ++k) {
        for (int j = 0; j < na; ++j) {
            lo = std::min(lo, d[k][j]);
            hi = std::max(hi, d[k][j]);
        }
    }
    lo = NiceFloor(lo);
    hi = NiceCeil(hi);
    // Columns count from 1 here while axis counts from 0, hence axis[k - 1] in the name.
    for (int k = 1; k <= nq; ++k)
        v[k].Setup(na, lo, hi, Format(measure ? "AMP(se)|Q0=%.0f" : "SPC(se)|Q0=%.0f", axis[k - 1]), " ", 2);
    table.columnsInUse = nq + 1;
    table.rowsInUse = na;

    table.titles[0] = EventLine(record);
    // Mode 2 solves only for Mw and fc, so n is a given constant and is listed with the options.
    // Otherwise n is left out there and the value kept from the best cell's results table is
    // printed beside the minimum.
    if (o.fitMode == 2) {
        table.titles[1] =
            Format("Option: Qp/Qs=%.2f, n=%.2f, Vr=%.2fVs, Vp=%.2f, Vs=%.2f, Vg=%.2f, %s, Gama=%.1f, "
                   "S/N>=%.1f, Phase(Mo,Fc)=%s",
                   o.QpQs, o.n, o.VrVs, o.Vp, o.Vs, o.Vg, StatisticsName(o.statistics), o.gamma, o.snMinimum,
                   PhaseName(o.phase));
        table.titles[2] = Format(" Minimum SE%s=%.4f, Q0=%.2f, Alfa=%.2f\n", "spc", best, axis[bestK],
                                 alfa.GetValue(bestJ));
    } else {
        table.titles[1] = Format("Option: Qp/Qs=%.2f, Vr=%.2fVs, Vp=%.2f, Vs=%.2f, Vg=%.2f, %s, Gama=%.1f, "
                                 "S/N>=%.1f, Phase(Mo,Fc)=%s",
                                 o.QpQs, o.VrVs, o.Vp, o.Vs, o.Vg, StatisticsName(o.statistics), o.gamma,
                                 o.snMinimum, PhaseName(o.phase));
        table.titles[2] = Format(" Minimum SE%s=%.4f, Q0=%.2f, Alfa=%.2f, n=%.2f\n", "amp", best, axis[bestK],
                                 alfa.GetValue(bestJ), bestN);
    }
    const int band = o.band;
    // A band other than 1, 2 or 3 adds no text, and the spectrum kind follows the components
    // directly.
    table.titles[3] = std::string(SweepComponentText(o.components)) +
                      (band == 1   ? "Wide band, "
                       : band == 2 ? "Short band, "
                       : band == 3 ? "Wide & short band, "
                                   : "") +
                      SpectrumText(o.spectrumKind);
    table.titleCount = 4;
    return 1;
}
