/*
 * Turns stored points into a table of log10 C_q(r) and derives slopes, text files and a drawing
 * from it. A point class copies its coordinates in SetData; its Compute builds the r grid and a
 * zeroed table with PrepareGrid, then passes a squared-distance function to SumPairs, which fills
 * the table and finally sets first and last. SetRange of a point class repeats that chain at once,
 * whereas SetData leaves the old table standing until the next computation. Fits, writers and Draw
 * share the table, logR and the valid range, and use HasTable to check that the arrays match the
 * current settings.
 */
#include "seismicity/correlation_integral.h"

#include "core/c_locale.h"
#include "core/save_file.h"
#include "core/text.h"
#include "plot/axes.h"
#include "plot/poly_plot.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Converting a double beyond the int range is undefined in C++, so values are held to +-1e9, which
// also leaves room for the +-100 Draw adds around its dots. The finite test comes first because
// clamp does not remove a NaN.
int Coordinate(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

} // namespace

QZ_Fract::QZ_Fract() = default;
QZ_Fract::~QZ_Fract() = default;

// Corrected settings are written back to the members, and results of an earlier computation are
// discarded. rMin must be above 0 for the logarithms, and rMax above rMin for the radii to ascend.
void QZ_Fract::PrepareGrid() {
    // The settings are plain members: keep them to a grid that can be made.
    nR = std::max(1, nR);
    qMin = std::max(2, qMin);
    qMax = std::max(qMin, qMax);
    counts.assign(static_cast<std::size_t>(nR), 0);
    logR.assign(static_cast<std::size_t>(nR), 0.0);
    r.assign(static_cast<std::size_t>(nR), 0.0);
    r2.assign(static_cast<std::size_t>(nR), 0.0);
    // Rows are indexed by q itself: with qMax = 16 there are 18 rows, and those below qMin and the
    // last one stay zero.
    table.assign(static_cast<std::size_t>(qMax + 2), std::vector<double>(static_cast<std::size_t>(nR), 0.0));
    // The grid stops one step short of rMax.
    const float step = (std::log10(rMax) - std::log10(rMin)) / static_cast<float>(nR);
    const double logMin = std::log10(static_cast<double>(rMin));
    // With the defaults (0.001 to 1000, 50 values) the step is 6 / 50 = 0.12, so logR runs from -3
    // to 2.88 and the largest r is about 759.
    for (int i = 0; i < nR; ++i) {
        logR[i] = logMin + i * static_cast<double>(step);
        r[i] = rMin * std::pow(10.0, i * static_cast<double>(step));
        r2[i] = r[i] * r[i];
    }
    first = 0;
    last = nR;
    // Each new grid turns all orders back on, so a caller who wants Draw to show qMin alone must
    // clear this after computing.
    allOrders = 1;
}

int QZ_Fract::Compute() {
    PrepareGrid();
    return 1;
}

int QZ_Fract::SetRange(float newMin, float newMax, int newCount, int newQMin, int newQMax) {
    rMin = newMin;
    rMax = newMax;
    nR = std::max(1, newCount);
    // q = 1 has no exponent 1/(q - 1).
    qMin = std::max(2, newQMin);
    qMax = std::max(qMin, newQMax);
    return 1;
}

// The sums are added to the table, so it must hold zeros on entry; afterwards it holds logarithms.
template <class SquaredDistance> void QZ_Fract::SumPairs(SquaredDistance d2) {
    // Settings changed since the grid was made (or none was made): the sums need a grid of their shape.
    if (!HasTable())
        PrepareGrid();
    const int n = nPoints;
    const int orders = qMax - qMin + 1;
    const std::size_t cells = static_cast<std::size_t>(orders) * nR;
    const double* radii2 = r2.data();
    const int nr = nR;
    // One slot for each possible thread, sized before the parallel region, so that every thread
    // stores its sums without locking.
    std::vector<std::vector<double>> partial(static_cast<std::size_t>(omp_get_max_threads()));
#pragma omp parallel
    {
        std::vector<double> sums(cells, 0.0);
        std::vector<int> within(static_cast<std::size_t>(nr));
// Centre i has n - 1 - i partners: dealt out one by one, the threads get equal shares.
#pragma omp for schedule(static, 1)
        for (int i = 0; i < n - 1; ++i) {
            // The buffer is reused from centre to centre within a thread, so the counts must
            // restart at zero.
            std::fill(within.begin(), within.end(), 0);
            int* w = within.data();
            for (int j = i + 1; j < n; ++j) {
                const double d = d2(i, j);
                for (int k = 0; k < nr; ++k)
                    w[k] += d <= radii2[k];
            }
            for (int k = 0; k < nr; ++k) {
                // The share of the other n - 1 points that lie within r_k, counting just the
                // partners after i. The loop over i ends at n - 2, so n - 1 is at least 1 here.
                const double fraction = static_cast<double>(w[k]) / (n - 1);
                double power = fraction; // fraction^(q - 1), from q = 2 on
                // Raises the power to the first wanted order: qMin = 4 runs this twice and starts
                // from fraction^3.
                for (int q = 2; q < qMin; ++q)
                    power *= fraction;
                for (int q = qMin; q <= qMax; ++q) {
                    sums[static_cast<std::size_t>(q - qMin) * nr + k] += power;
                    power *= fraction;
                }
            }
        }
        partial[static_cast<std::size_t>(omp_get_thread_num())] = std::move(sums);
    }
    // Added in thread order, so that a run gives the same sums every time.
    for (const auto& sums : partial) {
        // OpenMP may start fewer threads than the maximum; their slots stay empty and must not be
        // indexed.
        if (sums.empty())
            continue;
        for (int q = qMin; q <= qMax; ++q)
            for (int k = 0; k < nR; ++k)
                table[q][k] += sums[static_cast<std::size_t>(q - qMin) * nR + k];
    }
    for (int q = qMin; q <= qMax; ++q)
        for (int k = 0; k < nR; ++k) {
            // For three points all within r, the centres give 2/2 and 1/2, so q = 2 yields 1.5 / 3
            // = 0.5 and log10 C = -0.301. With no points 0 / 0 is NaN, which fails the test below
            // and becomes kNoValue too.
            const double c = std::pow(table[q][k] / n, 1.0 / (q - 1));
            table[q][k] = c > 0.0 ? std::log10(c) : kNoValue;
        }
    UpdateValidRange();
    // Both axis titles are overwritten by each computation, so other texts or a changed rUnit must
    // be applied with that in mind.
    yTitle = "C(r)";
    xTitle = "r, " + rUnit;
}

// Judges validity by the qMin row alone. The limit -19 lies just above kNoValue (-20), which
// separates empty sums from real values. If all sums are empty, first becomes nR and last nR - 1,
// so loops from first to last do nothing.
void QZ_Fract::UpdateValidRange() {
    if (!HasTable()) {
        first = nR;
        last = nR - 1;
        return;
    }
    first = 0;
    while (first < nR && !(table[qMin][first] > -19.0))
        ++first;
    int end = first;
    while (end < nR && !(table[qMin][end] < -19.0))
        ++end;
    last = end - 1;
}

// j is an exclusive end and does not pass last. On the default grid the range 0.1 to 100 gives i =
// 17 (log10 r = -0.96) and j = 42 (2.04), thus 25 points, if the valid range covers them.
void QZ_Fract::FitIndices(float rLow, float rHigh, int& i, int& j) const {
    i = first;
    while (i < last && !(std::pow(10.0, logR[i]) > rLow))
        ++i;
    j = i;
    while (j < last && !(std::pow(10.0, logR[j]) > rHigh))
        ++j;
}

int QZ_Fract::FitDimension(float rLow, float rHigh, int q, LineFitResult* out) const {
    *out = LineFitResult{};
    if (q < qMin || q > qMax || !HasTable())
        return 0;
    int i = 0, j = 0;
    FitIndices(rLow, rHigh, i, j);
    // This must precede the addresses taken below, since i equals nR when the table has no valid
    // value.
    if (j - i < 4)
        return 0;
    FitLineRecord(&logR[i], &table[q][i], j - i, nullptr, out);
    return 1;
}

// Compares shapes, not values: a new rMin or rMax with the same nR still passes, and takes effect
// at the next PrepareGrid. The size test stands before table[qMin], so an empty table is not
// indexed.
bool QZ_Fract::HasTable() const {
    return qMin >= 2 && qMin <= qMax && table.size() == static_cast<std::size_t>(qMax + 2) &&
           table[qMin].size() == static_cast<std::size_t>(nR) &&
           logR.size() == static_cast<std::size_t>(nR) && r2.size() == static_cast<std::size_t>(nR);
}

// Writes all nR rows, not just the valid range, so empty sums appear as -20.000000. Without a
// matching table the callers' files get their header and trailer lines but no rows.
void QZ_Fract::WriteRows(std::FILE* f) const {
    if (!HasTable())
        return;
    for (int i = 0; i < nR; ++i) {
        std::fprintf(f, "%f", logR[i]);
        for (int q = qMin; q <= qMax; ++q)
            std::fprintf(f, " %f", table[q][i]);
        std::fprintf(f, "\n");
    }
}

bool QZ_Fract::WriteTable(const std::string& path) const {
    return SaveThroughTemporary(path, [this](std::FILE* f) {
               // Keeps the decimal separator a point in the numbers, whatever the program's
               // locale.
               ScopedCLocale cLocale;
               std::fprintf(f, "Log(r), %s@Log(C(R>r))@%s\n", rUnit.c_str(), title.c_str());
               std::fprintf(f, "%d  %d  %d\n", nR, qMin, qMax);
               WriteRows(f);
               return std::fprintf(f, "[OPTION]\n0\n0 2.5\n-5 0\n2,20;20,200\n") >= 0 ? 1 : 0;
           }) != 0;
}

bool QZ_Fract::WritePlotData(const std::string& path) const {
    return SaveThroughTemporary(path, [this](std::FILE* f) {
               ScopedCLocale cLocale;
               std::fprintf(f, "PSDATA01 %s: n=%d\n", title.c_str(), nPoints);
               std::fprintf(f, "SAMPLES %05d\n", nR);
               std::fprintf(f, "Log10(r),mm ");
               // One heading per order, in the same sequence as the columns of WriteRows.
               for (int q = qMin; q <= qMax; ++q)
                   std::fprintf(f, " Log10(C(R>r)),q=%02d", q);
               std::fprintf(f, "\n");
               WriteRows(f);
               return std::fprintf(f, "[PARAMETERS]\nmin=0.0 -4.0 -4.0 -4.0 -4.0 -4.0 -4.0\n"
                                      "max=2.0  0.0 0.0   0.0  0.0  0.0 -0.0\n") >= 0
                          ? 1
                          : 0;
           }) != 0;
}

void QZ_Fract::Draw(platform::DC& dc, int x, int y, int width, int height) {
    if (!HasTable())
        return;
    ScopedCLocale cLocale;
    const int highDecade = static_cast<int>(std::log10(static_cast<double>(rMax)));
    // The cast truncates toward zero. The float 0.001 is slightly above one thousandth, so its
    // logarithm of about -2.99999998 would give decade -2; subtracting 0.1 first gives -3.
    const int lowDecade = static_cast<int>(std::log10(static_cast<double>(rMin)) - 0.1);
    // A range within one decade, or an empty vertical extent, still gets a scale.
    const int sx = width / std::max(1, highDecade - lowDecade);
    const double sy = static_cast<double>(height) / std::max(1, yHigh - yLow);
    const int bottom = y - height;
    DrawLogLogFrame(dc, x, bottom, width, height, lowDecade, highDecade, yLow, yHigh, xTitle.c_str(),
                    yTitle.c_str());
    auto px = [&](int k) { return Coordinate(x + (logR[k] - lowDecade) * sx); };
    // Values below yLow are drawn on the frame's bottom edge instead of under it.
    auto py = [&](double v) { return Coordinate(bottom + sy * std::max(v - yLow, 0.0)); };

    const int qLast = allOrders > 0 ? qMax : qMin;
    {
        platform::ScopedPen noOutline(dc, platform::Pen{platform::PenStyle::Null, 0, platform::kBlack});
        // Every second order gets dots, from dark to bright red: with qMax = 16, q = 2 has red 31
        // and q = 16 has 255.
        for (int q = qMin; q <= qLast; q += 2) {
            platform::ScopedBrush brush(
                dc, platform::Brush::SolidBrush(platform::Rgb((q * 255 / qMax) % 256, 0, 0)));
            for (int k = first; k < last; ++k)
                dc.Ellipse(px(k) - 100, py(table[q][k]) + 100, px(k) + 100, py(table[q][k]) - 100);
        }
    }
    QZ_PolyPlot curve;
    for (int k = first; k < last; ++k)
        curve.Add(px(k), py(table[qLast][k]));
    curve.DrawLine(dc, platform::PenStyle::Solid, 15, platform::Rgb(0, 0, 255), true, false);

    int textY = bottom - 1750;
    for (const auto& range : fitRanges) {
        // Equal limits switch a range off, as in the defaults of the second and third. Skipped
        // ranges do not move textY, so the texts leave no gaps.
        if (!(range[1] > range[0]))
            continue;
        int i = 0, j = 0;
        FitIndices(range[0], range[1], i, j);
        const int n = j - i;
        if (n < 4)
            continue;
        std::string text = Format("r[%-4.0f,%-4.0f]", range[0], range[1]);
        std::vector<double> xs(static_cast<std::size_t>(n));
        for (int q = qMin; q <= qLast; q += 2) {
            for (int k = 0; k < n; ++k)
                xs[k] = fitMode == 1 ? logR[i + k] : r[i + k];
            double a = 0, b = 0, sigA = 0, sigB = 0, r2Fit = 0;
            FitLine(xs.data(), &table[q][i], n, nullptr, &a, &b, &sigA, &sigB, &r2Fit, nullptr, nullptr);
            // Unlike py, this does not stop at yLow, so a fitted line keeps its slope below the
            // frame.
            auto fy = [&](double v) { return Coordinate(bottom + (v - yLow) * sy); };
            QZ_PolyPlot line;
            // A fit against log10 r is straight on these axes and needs two end points; a fit
            // against r is curved there and is drawn through each grid point.
            if (fitMode == 1) {
                line.Add(px(i), fy(a + b * xs[0]));
                line.Add(px(j - 1), fy(a + b * xs[n - 1]));
            } else {
                for (int k = 0; k < n; ++k)
                    line.Add(px(i + k), fy(a + b * xs[k]));
            }
            line.DrawLine(dc, platform::PenStyle::Dot, 15, 255, true, false);
            if (allOrders > 0) {
                char head[32];
                std::snprintf(head, sizeof head, "(q=%-2d: ", q);
                text += head + Format("D=%.2f, SE=%.2f, R2=%.2f)", b, sigB, r2Fit);
            } else {
                text += Format(fitMode == 1 ? "D=%.2f, SE=%.2f, R2=%.2f)" : "D=%.4f, SE=%.2f, R2=%.2f", b,
                               sigB, r2Fit);
            }
        }
        dc.TextOut(500, textY, text);
        textY -= 600;
    }
}

// ---- the point classes ----

int QZ_Fract_1D::SetData(const double* v, int n) {
    // A negative n is treated as 0 and leaves the set empty.
    values.assign(v, v + std::max(0, n));
    nPoints = std::max(0, n);
    return 1;
}

int QZ_Fract_1D::Compute() {
    PrepareGrid();
    return ComputeCorrelation();
}

int QZ_Fract_1D::ComputeCorrelation() {
    const double* v = values.data();
    SumPairs([v](int i, int j) {
        // Subtracting in double before narrowing keeps small intervals: near 2450000 a float
        // resolves only steps of 0.25.
        const float d = static_cast<float>(v[i] - v[j]);
        return d * d;
    });
    return 1;
}

int QZ_Fract_1D::SetRange(float a, float b, int n, int q1, int q2) {
    QZ_Fract::SetRange(a, b, n, q1, q2);
    return Compute();
}

int QZ_Fract_2D::SetData(const double* x, const double* y, int n) {
    nPoints = std::max(0, n);
    // Coordinates are interleaved, so point i starts at 2 * i; the distance function in Compute
    // relies on this layout.
    points.resize(static_cast<std::size_t>(nPoints) * 2);
    for (int i = 0; i < nPoints; ++i) {
        points[2 * i] = x[i];
        points[2 * i + 1] = y[i];
    }
    return 1;
}

int QZ_Fract_2D::Compute() {
    PrepareGrid();
    const double* p = points.data();
    SumPairs([p](int i, int j) {
        const float dx = static_cast<float>(p[2 * i] - p[2 * j]);
        const float dy = static_cast<float>(p[2 * i + 1] - p[2 * j + 1]);
        return dx * dx + dy * dy;
    });
    return 1;
}

int QZ_Fract_2D::SetRange(float a, float b, int n, int q1, int q2) {
    // The qualified call just stores the settings; the virtual Compute afterwards makes the new
    // grid and sums.
    QZ_Fract::SetRange(a, b, n, q1, q2);
    return Compute();
}

int QZ_Fract_3D::SetData(const double* x, const double* y, const double* z, int n) {
    nPoints = std::max(0, n);
    points.resize(static_cast<std::size_t>(nPoints) * 3);
    for (int i = 0; i < nPoints; ++i) {
        points[3 * i] = x[i];
        points[3 * i + 1] = y[i];
        points[3 * i + 2] = z[i];
    }
    return 1;
}

int QZ_Fract_3D::Compute() {
    PrepareGrid();
    const double* p = points.data();
    // Chosen once, outside the pair loop. Depths stay stored, so changing horizontalOnly needs
    // just another Compute, not new data.
    if (horizontalOnly) {
        SumPairs([p](int i, int j) {
            const float dx = static_cast<float>(p[3 * i] - p[3 * j]);
            const float dy = static_cast<float>(p[3 * i + 1] - p[3 * j + 1]);
            return dx * dx + dy * dy;
        });
    } else {
        SumPairs([p](int i, int j) {
            const float dx = static_cast<float>(p[3 * i] - p[3 * j]);
            const float dy = static_cast<float>(p[3 * i + 1] - p[3 * j + 1]);
            const float dz = static_cast<float>(p[3 * i + 2] - p[3 * j + 2]);
            return dx * dx + dy * dy + dz * dz;
        });
    }
    return 1;
}

int QZ_Fract_3D::SetRange(float a, float b, int n, int q1, int q2) {
    QZ_Fract::SetRange(a, b, n, q1, q2);
    return Compute();
}
