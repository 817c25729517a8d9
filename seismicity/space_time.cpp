/*
 * Measures how the distance between pairs of events changes with the time between them, as a
 * correlation grid and as tables. SetData stores the catalogue and works out the lag and distance
 * of each pair once; Compute, the two table methods and SaveDistanceGrid do nothing useful until
 * that matrix exists. Compute turns the pairs into the N, C and G grids with their profiles, which
 * WritePlotData and Draw then show, so it has to run before them. The tables count pairs on their
 * own and need no Compute. PassesMain and PassesPartner filter the pairs throughout, and the
 * events are expected in ascending time.
 */
#include "seismicity/space_time.h"

#include "core/array_alloc.h"
#include "core/grid_header.h"
#include "core/numeric_grid.h"
#include "core/numeric_var.h"
#include "core/numerics/statistics.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/value_sweep.h"
#include "maps/dem.h"
#include "platform/prompt.h"
#include "plot/gridded_model.h"
#include "plot/palette.h"
#include "seismicity/etas_simulate.h"
#include "seismicity/random.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Distance bins [e_b, e_(b+1)) from e_0 on; -1 below the first or at or beyond the last edge.
int LowerClosedBin(double d, const QZ_Range& e, int nb) {
    if (d < e.GetValue(0))
        return -1;
    // The edges decide where a tie goes: with edges 0, 10, 20 a distance of 10 lands in bin 1 here
    // but in bin 0 of UpperClosedBin, and a distance of 0 is kept here but dropped there.
    for (int b = 0; b < nb; ++b)
        if (d < e.GetValue(b + 1))
            return b;
    return -1;
}

// Bins (e_b, e_(b+1)] above e_0; -1 at or below the first or beyond the last edge.
int UpperClosedBin(double d, const QZ_Range& e, int nb) {
    if (d <= e.GetValue(0))
        return -1;
    for (int b = 0; b < nb; ++b)
        if (d <= e.GetValue(b + 1))
            return b;
    return -1;
}

// The mean-distance tables: the first bin whose upper edge is not below d (bin 0 takes everything up
// to e_1); -1 beyond the last edge.
int MeanTableBin(double d, const QZ_Range& e, int nb) {
    for (int b = 0; b < nb; ++b)
        if (e.GetValue(b + 1) >= d)
            return b;
    return -1;
}

// The data table's no-data value of a column.
constexpr double kNoData = -999999.0;

// The no-data value for a delay without pairs: 0 / 0 wrote "nan" into the table and its files.
template <class T> double WeightedMean(const std::vector<T>& counts, const QZ_Range& e, int nb) {
    // The sums run in the type of the counts, so a caller picks single or double precision through
    // its vector. Each bin weighs count times width: edges 0, 10, 30 with counts 4 and 1 give
    // (4·10·5 + 1·20·20) / (4·10 + 1·20) = 600 / 60 = 10.
    T num = 0, den = 0;
    for (int b = 0; b < nb; ++b) {
        const T w = static_cast<T>(e.GetValue(b + 1) - e.GetValue(b));
        const T mid = static_cast<T>((e.GetValue(b) + e.GetValue(b + 1)) / 2);
        num += counts[b] * w * mid;
        den += counts[b] * w;
    }
    return den != 0 ? num / den : kNoData;
}

} // namespace

QZ_Fract_4D::QZ_Fract_4D(int count, const double* t, const double* m, const double* px, const double* py,
                         const double* pz)
    : varN(std::make_unique<QZ_Var2D>()), varC(std::make_unique<QZ_Var2D>()),
      varG(std::make_unique<QZ_Var2D>()), varNrMean(std::make_unique<QZ_Var1D>()),
      varNtSum(std::make_unique<QZ_Var1D>()), varRMean(std::make_unique<QZ_Var1D>()) {
    // A count of 0 leaves the object without grids or pair matrix, and Compute returns 0 until
    // SetData is called.
    if (count != 0)
        SetData(count, t, m, px, py, pz);
}

QZ_Fract_4D::~QZ_Fract_4D() = default;

// Keeps the caller's pointers, not copies, so the arrays must outlive this object or the next
// SetData. Results of an earlier Compute are not refreshed here; call it again after new data.
void QZ_Fract_4D::SetData(int count, const double* t, const double* m, const double* px, const double* py,
                          const double* pz) {
    // The grids are allocated once at full size, so nR and nT can change between runs without a
    // new allocation.
    if (!N) {
        N.reset(AllocDouble2D(kMaxBins, kMaxBins));
        C.reset(AllocDouble2D(kMaxBins, kMaxBins));
        G.reset(AllocDouble2D(kMaxBins, kMaxBins));
    }
    n = std::max(count, 0);
    times = t;
    magnitudes = m;
    x = px;
    y = py;
    z = pz;
    // Missing coordinates lower the dimension: without pz distances are horizontal, and without py
    // they are differences along x alone, even when pz is given.
    dim = px && py && pz ? 3 : px && py ? 2 : 1;
    // These bounds later limit the random times of DistanceDistribution. They are searched over
    // all events rather than taken from the ends.
    timeMin = 1e10;
    timeMax = -1e10;
    for (int i = 0; i < n && t; ++i) {
        timeMin = std::min(timeMin, t[i]);
        timeMax = std::max(timeMax, t[i]);
    }
    // Dropping the old matrix first frees its memory before the new one is requested, and makes
    // the other methods refuse to run if the input is incomplete or the allocation fails.
    separations_.reset();
    if (n < 1 || !t || !m || !px)
        return;
    // Memory grows with the square of the catalogue: 10000 events take 400 MB of floats.
    separations_.reset(AllocFloat2D(n, n));
    if (!separations_)
        return;
    float** sep = separations_.get();
    const int events = n, dims = dim;
#pragma omp parallel for schedule(static) if (events > 1024)
    // One square matrix serves two quantities: lags above the diagonal, distances below it. Events
    // at time 1, point (0, 0) and time 4, point (3, 4) give sep[0][1] = 3 and sep[1][0] = 5.
    for (int i = 0; i < events; ++i) {
        sep[i][i] = 0.0f;
        for (int j = i + 1; j < events; ++j) {
            const double dx = px[j] - px[i];
            double d2 = dx * dx;
            if (dims >= 2) {
                const double dy = py[j] - py[i];
                d2 += dy * dy;
            }
            if (dims == 3) {
                const double dz = pz[j] - pz[i];
                d2 += dz * dz;
            }
            // Row i above the diagonal and column i below it: no two threads write one cell.
            sep[i][j] = static_cast<float>(std::fabs(t[j] - t[i]));
            sep[j][i] = static_cast<float>(std::sqrt(d2));
        }
    }
}

bool QZ_Fract_4D::PassesMain(int i) const {
    return mainMode == 0 || (mainMode > 0 && magnitudes[i] >= mainMagnitude) ||
           (mainMode < 0 && magnitudes[i] <= mainMagnitude);
}

// Tested independently of PassesMain, so one event can be a main event in some pairs and a partner
// in others.
bool QZ_Fract_4D::PassesPartner(int i) const {
    return partnerMode == 0 || (partnerMode > 0 && magnitudes[i] >= partnerMagnitude) ||
           (partnerMode < 0 && magnitudes[i] <= partnerMagnitude);
}

// Counts the pairs into distance and delay bins, scales them to densities, then subtracts the
// time-independent level nrMean to leave the part that depends on delay. Returns 0 without pair
// data, otherwise 1.
int QZ_Fract_4D::Compute() {
    if (!separations_ || !N)
        return 0;
    // The result grids hold 50 x 50 bins.
    nR = std::clamp(nR, 1, kMaxBins);
    nT = std::clamp(nT, 1, kMaxBins);
    // With rRange 100 and nR 50 a bin is 2 wide: distance 5 goes to bin 2, while distance 100
    // gives bin 50 and is left out.
    const double dr = rRange / nR, dt = tRange / nT;
    // Takes the first and last events as the ends of the catalogue, which holds only for
    // time-sorted input.
    const double T = times[n - 1] - times[0];
    // Clears all kMaxBins rows, not just the nT in use, so nothing remains from a run with more
    // bins.
    for (int c = 0; c < kMaxBins; ++c) {
        std::fill(N[c], N[c] + kMaxBins, 0.0);
        nrMean[c] = 0.0;
    }
    mainCount = partnerCount = 0;
    for (int j = 0; j < n; ++j) {
        partnerCount += PassesPartner(j);
        if (!PassesMain(j))
            continue;
        ++mainCount;
        // Earlier partners enter only nrMean. The mean level thus uses partners on both sides of
        // the main event at any lag, while N takes later ones within tRange.
        for (int k = 0; k < j; ++k) {
            if (!PassesPartner(k))
                continue;
            const int b = static_cast<int>(Distance(j, k) / dr);
            if (b < nR)
                nrMean[b] += 1.0;
        }
        for (int i = j + 1; i < n; ++i) {
            if (!PassesPartner(i))
                continue;
            const int b = static_cast<int>(Distance(i, j) / dr);
            const int c = static_cast<int>(Lag(j, i) / dt);
            if (b < nR) {
                nrMean[b] += 1.0;
                if (c < nT)
                    N[c][b] += 1.0;
            }
        }
    }
    // Both counts become rates per event and time unit, so they can be subtracted. With n = 100,
    // 500 pairs over T = 1000 give nrMean 0.005, and 8 pairs in a delay bin of dt = 2 give N =
    // 0.04, hence C = 0.035. S is the sum of nrMean over distance.
    double S = 0.0;
    for (int b = 0; b < nR; ++b) {
        nrMean[b] *= 1.0 / (n * T);
        S += dr * nrMean[b];
    }
    for (int c = 0; c < nT; ++c) {
        ntSum[c] = 0.0;
        for (int b = 0; b < nR; ++b) {
            N[c][b] *= 1.0 / (n * dt);
            ntSum[c] += dr * N[c][b];
        }
    }
    // Needs S and ntSum complete. Dividing C by ntSum - S, its own sum over distance, makes G add
    // up to 1 over distance when that sum is not zero; rMean is then the mean distance under G,
    // with each bin placed at its lower edge b * dr.
    for (int c = 0; c < nT; ++c) {
        rMean[c] = 0.0;
        for (int b = 0; b < nR; ++b) {
            C[c][b] = N[c][b] - nrMean[b];
            G[c][b] = C[c][b] / (ntSum[c] - S);
            rMean[c] += (b * dr) * G[c][b] * dr;
        }
    }
    varN->AttachGrid("N(r,t)", " ", N.get(), nullptr, nT, nR, 0, 1.0, -1.0, 1.0, 0, 0);
    varC->AttachGrid("C(r,t)", " ", C.get(), nullptr, nT, nR, 0, 1.0, -1.0, 1.0, 0, 0);
    varG->AttachGrid("G(r,t)", " ", G.get(), nullptr, nT, nR, 0, 1.0, -1.0, 1.0, 0, 0);
    varNrMean->SetDataAutoRange("Nr_mean(r)", " ", nrMean, nullptr, nR, 0, 0, 0);
    varNtSum->SetDataAutoRange("Nt_sum(t)", " ", ntSum, nullptr, nT, 0, 0, 0);
    varRMean->SetDataAutoRange("R(t)", "km", rMean, nullptr, nT, 0, 0, 0);
    for (QZ_Var0D* v : {static_cast<QZ_Var0D*>(varN.get()), static_cast<QZ_Var0D*>(varC.get()),
                        static_cast<QZ_Var0D*>(varG.get()), static_cast<QZ_Var0D*>(varNrMean.get()),
                        static_cast<QZ_Var0D*>(varNtSum.get()), static_cast<QZ_Var0D*>(varRMean.get())})
        v->SetMin(0.0);
    return 1;
}

// Writes the grid of the latest Compute as tab-separated text, one row per delay bin.
bool QZ_Fract_4D::WritePlotData(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const double dr = rRange / nR, dt = tRange / nT;
    std::fprintf(f, "PSDATA01 Nr:%d Nt:%d Ndata:%d T(%f:%f)\n", nR, nT, n, n > 0 ? times[0] : 0.0,
                 n > 0 ? times[n - 1] : 0.0);
    std::fprintf(f, "SAMPLES %d\n", nT);
    // One name per column of the rows: time, mean distance, sum, then N of each distance bin.
    std::fprintf(f, "Time\tR(t)\tN_sum(t)");
    for (int b = 0; b < nR; ++b)
        std::fprintf(f, "\t%f", (b + 1) * dr);
    std::fprintf(f, "\n");
    for (int c = 0; c < nT; ++c) {
        // Time and distance labels are the upper edges of their bins, (c + 1) * dt here and (b +
        // 1) * dr in the heading.
        std::fprintf(f, "%f\t%f\t%f", (c + 1) * dt, rMean[c], ntSum[c]);
        for (int b = 0; b < nR; ++b)
            std::fprintf(f, "\t%f", N[c][b]);
        std::fprintf(f, "\n");
    }
    // Buffered output may fail only on closing, so the result of fclose decides success.
    return std::fclose(f) == 0;
}

// Exports the pair matrix as an n by n grid, keeping lags above and distances below the diagonal.
int QZ_Fract_4D::SaveDistanceGrid(const std::string& path) const {
    DemHeader h;
    h.Xdim = static_cast<std::uint16_t>(n);
    h.Ydim = static_cast<std::uint16_t>(n);
    h.Res = 1;
    h.Zs = 1.0f;
    h.North = 90.0f;
    h.East = 90.0f;
    h.Zmin = 0.0f;
    h.Zmax = 5000.0f;
    h.Pages = 1;
    h.Vals = 1;
    QZ_Dem grid;
    // The dimensions are 16-bit in the header, so a larger n would have wrapped; it is refused
    // before Create uses them.
    if (!separations_ || n > 65535 || !grid.Create(&h)) {
        platform::MessageBox("Can not allocate enough memory!!", platform::PromptButtons::Ok);
        return 0;
    }
    float* cells = grid.GetData();
    // Every row, the last events' included.
    for (int i = 0; i < n; ++i) {
        // The index is widened before multiplying, since n * n can exceed an int for the sizes
        // allowed here.
        float* row = cells + static_cast<size_t>(i) * n;
        row[i] = 0.0f;
        for (int j = i + 1; j < n; ++j) {
            // Both halves are scaled so that 1000 means the full range: a lag of half tRange
            // becomes 500. Values stop at 5000, the Zmax of the header, which is five times the
            // range.
            row[j] = std::min(separations_[i][j] * 1000.0f / tRange, 5000.0f);
            cells[static_cast<size_t>(j) * n + i] = std::min(separations_[j][i] * 1000.0f / rRange, 5000.0f);
        }
    }
    return grid.Save(path, 0);
}

void QZ_Fract_4D::Draw(platform::DC& dc, int px, int py, int width, int height, int paletteScale, int which) {
    py -= 3000;
    // Drawing units per time unit and per distance unit: a width of 8000 over a tRange of 100
    // gives 80.
    const double sx = width / tRange, sy = height / rRange;
    QZ_Model2D model;
    model.SetAxes(tRange, nT, rRange, nR, "t", "r", "N(r,t)");
    // Any value of which other than 0 or 1 selects G.
    QZ_Var2D& var = which == 0 ? *varN : which == 1 ? *varC : *varG;
    var.UpdateScaledValues(false);
    QZ_Pal1C palette;
    palette.SetLabel("Density (1/unit area)");
    palette.SetScale(var.displayMin * var.scale, var.displayMax * var.scale, 20, 240, paletteScale);
    model.DrawVar(dc, px, py, sx, sy, palette, var, 10);
    palette.DrawColorBar(dc, px + width + 250, py, static_cast<int>(height * 0.3), 300, 1.0);
    model.DrawAxes(dc, px, py, sx, sy, "", 3);
    varNrMean->UpdateScaledValues(false, false);
    varNtSum->UpdateScaledValues(false, false);
    varRMean->UpdateScaledValues(false, false);
    model.DrawProfileY(dc, px, py, sx, sy, *varNrMean, 0);
    model.DrawProfileX(dc, px, py, sx, sy, *varNtSum, 0);
    model.DrawProfileX(dc, px, py, sx, sy, *varRMean, 2);
    dc.SetTextAlign(platform::TextAlign::Left);
    dc.TextOut(px, py - height - 2000,
               Format("Nr:%d Nt:%d Ndata:%d(M:%d A:%d) T(%f:%f)", nR, nT, n, mainCount, partnerCount,
                      n > 0 ? times[0] : 0.0, n > 0 ? times[n - 1] : 0.0));
}

std::string QZ_Fract_4D::MainTitle() const {
    if (mainMode > 0)
        return Format("Main events: M>=%.1f", mainMagnitude);
    if (mainMode < 0)
        return Format("Main events: M<=%.1f", mainMagnitude);
    return "Main events: all";
}

// Compares observed pair distances within timeDelay after a main event with those of catalogues
// whose times are randomised, then fits a power law with exponential cutoff to the observed
// density. Columns: bin centre, observed, randomised, difference, fit. Returns 1 even when it
// leaves the table unfilled.
int QZ_Fract_4D::DistanceDistribution(QZ_MultiVarObj* table, float timeDelay, const char* binText,
                                      int repeats) {
    const QZ_Range e(binText ? binText : "", 500);
    const int nb = e.count - 1;
    if (!table || !separations_ || nb < 1 || !table->Resize(5, nb))
        return 1;
    table->columnsInUse = 5;
    table->rowsInUse = nb;
    double** d = table->GetData();
    for (int b = 0; b < nb; ++b) {
        d[0][b] = (e.GetValue(b) + e.GetValue(b + 1)) / 2;
        d[1][b] = d[2][b] = d[3][b] = 0.0;
    }
    for (int j = 0; j < n; ++j) {
        if (!PassesMain(j))
            continue;
        // Stops at the first event beyond the delay, so later ones are missed unless the events
        // are in ascending time.
        for (int i = j + 1; i < n && Lag(j, i) <= timeDelay; ++i) {
            if (!PassesPartner(i))
                continue;
            const int b = LowerClosedBin(Distance(i, j), e, nb);
            if (b >= 0)
                d[1][b] += 1.0;
        }
    }
    std::vector<double> r(static_cast<size_t>(std::max(n, 1)));
    QZ_Rand_Uni uniform(timeMin, timeMax);
    for (int rep = 0; rep < repeats; ++rep) {
        // Only the times are redrawn; positions and magnitudes stay with their events, so the
        // spatial pattern is kept and the link between time and place is broken.
        uniform.Generate(r.data(), n);
        for (int j = 0; j < n; ++j) {
            if (!PassesMain(j))
                continue;
            // The random times are unsorted, so index order says nothing about which event came
            // first: all partners are tried and the sign of the lag decides.
            for (int k = 0; k < n; ++k) {
                if (k == j || !PassesPartner(k))
                    continue;
                const double lag = r[k] - r[j];
                if (lag < 0 || lag > timeDelay)
                    continue;
                const double dist = Distance(j, k);
                const int b = k < j ? LowerClosedBin(dist, e, nb) : UpperClosedBin(dist, e, nb);
                if (b >= 0)
                    d[2][b] += 1.0;
            }
        }
    }
    float max = 0.0f;
    for (int b = 0; b < nb; ++b) {
        const double w = e.GetValue(b + 1) - e.GetValue(b);
        // Counts become densities per distance unit, and the random ones an average over the
        // repeats. In a bin 10 wide, 12 observed pairs give 1.2, 30 random pairs from 5 repeats
        // give 0.6, and the difference is 0.6.
        d[1][b] /= w;
        d[2][b] *= 1.0 / (repeats * w);
        d[3][b] = d[1][b] - d[2][b];
        max = std::max(max, static_cast<float>(d[1][b]));
    }
    // Density times width restores the count, so meanR is the pair-weighted mean of the bin
    // centres. meanEx does the same with the difference, where bins below the random level count
    // negatively.
    float num = 0, den = 0, numEx = 0, denEx = 0;
    for (int b = 0; b < nb; ++b) {
        const float w = static_cast<float>(e.GetValue(b + 1) - e.GetValue(b));
        num += static_cast<float>(d[1][b] * d[0][b]) * w;
        den += static_cast<float>(d[1][b]) * w;
        numEx += static_cast<float>(d[3][b] * d[0][b]) * w;
        denEx += static_cast<float>(d[3][b]) * w;
    }
    const float meanR = num / den, meanEx = numEx / denEx;
    // Starting values for the amplitude, the exponent and the cutoff distance; FitPowerCutoff
    // replaces them in place, and the curve and title below use the first three.
    double fit[6] = {max, 0.15, 0.2 * e.max, 0, 0, 0};
    std::vector<double> xs(d[0], d[0] + nb);
    xs.push_back(0.0); // the fit reads one entry past the points
    FitPowerCutoff(xs.data(), d[1], nb, fit);
    for (int b = 0; b < nb; ++b)
        d[4][b] = fit[0] * std::pow(d[0][b], -fit[1]) * std::exp(-d[0][b] / fit[2]);
    // Rounded up for the shared axis only after the fit has taken the raw peak as its starting
    // amplitude.
    max = NiceCeil(max);
    QZ_Var1D* v = table->GetVars();
    v[0].Setup(nb, 0.0, d[0][nb - 1], "Distance", distanceUnit, 1);
    const char* names[4] = {"n_O", "n_R", "n_O-R", "n_F"};
    for (int c = 0; c < 4; ++c)
        v[1 + c].Setup(nb, 0.0, max, names[c], "", 2);
    if (mainMode > 0)
        table->titles[0] = Format("Main events: M>=%.1f, Time_delay=%.0f", mainMagnitude, timeDelay);
    else if (mainMode < 0)
        table->titles[0] = Format("Main events: M<=%.1f, Time_delay=%.0f", mainMagnitude, timeDelay);
    else
        table->titles[0] = Format("Main events: all, Time_delay=%.0f", timeDelay);
    table->titles[1] = Format("Mean distance: <r>=%f, <r>-<r_rnd>=%f", meanR, meanEx);
    table->titles[2] = Format("Fitting: p(r)=%f r^(%f)exp(-r/%f)", fit[0], -fit[1], fit[2]);
    table->titles[3] = "n: number of events, O/R/: observed/randomized/Fitting results ";
    table->titleCount = 4;
    return 1;
}

int QZ_Fract_4D::MeanDistanceVsDelay(QZ_MultiVarObj* table, const char* delayText, const char* binText) {
    return MeanDistanceVsDelayEtas(table, delayText, binText, nullptr);
}

// For each delay D, gives the mean distance of all pairs up to D. With params the pairs are also
// split into triggered and background shares, adding two columns; without them only the total is
// written.
int QZ_Fract_4D::MeanDistanceVsDelayEtas(QZ_MultiVarObj* table, const char* delayText, const char* binText,
                                         const EtasParameters* params) {
    const QZ_Range delays(delayText ? delayText : "", 500);
    const QZ_Range e(binText ? binText : "", 500);
    // The last delay closes the range and gets no row: delays 1, 10, 100 give rows for 1 and 10.
    const int nd = delays.count - 1, nb = e.count - 1;
    const int columns = params ? 4 : 2;
    if (!table || !separations_ || nd < 1 || nb < 1 || !table->Resize(columns, nd))
        return 1;
    table->columnsInUse = columns;
    table->rowsInUse = nd;
    double** d = table->GetData();
    // P[j][i]: the probability that event j triggered event i, from the magnitudes above Mc (a copy:
    // the caller's magnitudes stay as they are).
    std::vector<float> cells, sums;
    std::vector<float*> P;
    if (params) {
        std::vector<double> relative(magnitudes, magnitudes + n);
        for (double& m : relative)
            m -= params->Mc;
        cells.assign(static_cast<size_t>(n) * n, 0.0f);
        sums.assign(static_cast<size_t>(n), 0.0f);
        // The row pointers lead into cells, so cells must have its final size before they are
        // taken.
        P.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            P[i] = cells.data() + static_cast<size_t>(i) * n;
        TriggerProbabilityMatrix(times, relative.data(), n, *params, sums.data(), P.data());
    }
    for (int p = 0; p < nd; ++p) {
        const double D = delays.GetValue(p);
        d[0][p] = D;
        std::vector<double> counts(static_cast<size_t>(nb), 0.0);
        // The total is also counted in single precision when params are given, so all three means
        // go through the same arithmetic.
        std::vector<float> fcounts(static_cast<size_t>(nb), 0.0f), bare(fcounts), background(fcounts);
        for (int j = 0; j < n; ++j) {
            if (!PassesMain(j))
                continue;
            for (int i = j + 1; i < n; ++i) {
                // The rows are cumulative: a pair with lag 3 counts at D = 5 and again at every
                // larger D.
                if (!PassesPartner(i) || Lag(j, i) > D)
                    continue;
                const int b = MeanTableBin(Distance(i, j), e, nb);
                if (b < 0)
                    continue;
                counts[b] += 1.0;
                if (params) {
                    fcounts[b] += 1.0f;
                    // Each pair is divided, not assigned: a probability of 0.3 adds 0.3 to the
                    // triggered share and 0.7 to the background, so the two add up to the total
                    // count apart from rounding.
                    bare[b] += P[j][i];
                    background[b] += 1.0f - P[j][i];
                }
            }
        }
        if (params) {
            d[1][p] = WeightedMean(fcounts, e, nb);
            d[2][p] = WeightedMean(bare, e, nb);
            d[3][p] = WeightedMean(background, e, nb);
        } else {
            d[1][p] = WeightedMean(counts, e, nb);
        }
    }
    QZ_Var1D* v = table->GetVars();
    v[0].Setup(nd, delays.min, delays.max, "Delay", timeUnit, 1);
    v[0].logMode = kLogDecimal;
    const char* names[3] = {"<r>_Tot", "<r>_Bare", "<r>_BG"};
    for (int c = 1; c < columns; ++c) {
        v[c].Setup(nd, e.min, e.max, names[c - 1], distanceUnit, 2);
        v[c].logMode = kLogDecimal;
        v[c].plotFlags = params ? 3 : 1;
    }
    table->titles[0] = MainTitle();
    table->titles[1] =
        "Mean mainshock-aftershock distance of total, bare, and background aftershock sequences.";
    table->titleCount = 2;
    return 1;
}
