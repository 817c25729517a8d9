/*
 * Bins magnitudes into a fixed table, sums the table from the top down and estimates the b-value
 * in two ways. Compute fills the bin tables and both line estimates; FitRange, FitNonextensive,
 * WritePlotData and Draw work from those tables, so Compute has to run first. Draw also runs the
 * two non-extensive fits itself, through the file-level arrays that the residual callbacks read. A
 * cumulative value below -1 marks the end of the data.
 */
#include "seismicity/mf_dist.h"

#include "core/c_locale.h"
#include "core/save_file.h"
#include "core/signal.h"
#include "core/text.h"
#include "plot/axes.h"
#include "plot/poly_plot.h"
#include "plot/text_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The bins a non-extensive fit runs on (the residual callbacks read them).
float g_fitMagnitude[QZ_MFdist::kBins];
float g_fitLogCumulative[QZ_MFdist::kBins];

constexpr platform::ColorRef kRed = 255;
constexpr platform::ColorRef kGreen = 65280;
constexpr platform::ColorRef kBlue = platform::Rgb(0, 0, 255);

// A page coordinate from a computed value; false for values that cannot be drawn.
bool ToCoordinate(double v, int& out) {
    // Converting NaN or an infinity to int is undefined, so out keeps its old value for them.
    if (!std::isfinite(v))
        return false;
    // The limits lie inside the range of a 32-bit int, which keeps the conversion defined for huge
    // values.
    out = static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
    return true;
}

std::string CFormat(const char* format, double a, double b) {
    ScopedCLocale cLocale;
    return Format(format, a, b);
}

} // namespace

// Subtracting the value of bin 0 turns log10 N into log10(N/N0): with 1000 events in all and 10
// from bin i upward, the data term is 1 - 3 = -2. p[0] is log10 of alpha and p[1] is q, as
// FitNonextensive packs them.
void NonextensiveResidualR3(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = (g_fitLogCumulative[i] - g_fitLogCumulative[0]) -
               NonextensiveModelR3(p[0], p[1], g_fitMagnitude[i]);
}

void NonextensiveResidual(int m, int, float p[], float r[]) {
    for (int i = 0; i < m; ++i)
        r[i] = (g_fitLogCumulative[i] - g_fitLogCumulative[0]) -
               NonextensiveModel(p[0], p[1], g_fitMagnitude[i]);
}

QZ_MFdist::QZ_MFdist() : binMagnitude(kBins, 0.0f), logCumulative(kBins, 0.0f), logCount(kBins, 0.0f) {}

QZ_MFdist::~QZ_MFdist() = default;

// With the default settings (1 - -3) / 0.125 = 32, so the fits start at bin 32. A cut-off between
// two bins takes the lower one, because the cast truncates.
int QZ_MFdist::FirstFitBin() const {
    const float start = (mc - mMin) / dM;
    // The negated test also catches NaN, which 0/0 gives when dM is 0 and mc equals mMin.
    if (!(start > 0.0f))
        return 0;
    // kBins means that no bin is left: the scans that start here end at once and index nothing.
    return start >= kBins ? kBins : static_cast<int>(start);
}

int QZ_MFdist::Compute(const float* magnitudes, int n, float newMin, float newMax, float newStep) {
    mMin = newMin;
    mMax = newMax;
    dM = newStep;
    return Compute(magnitudes, n);
}

int QZ_MFdist::Compute(const float* magnitudes, int n) {
    count = n;
    std::vector<int> perBin(kBins, 0);
    double sum = 0.0;
    int aboveMc = 0;
    for (int i = 0; i < n; ++i) {
        const float m = magnitudes[i];
        // Bin k is centred on mMin + k dM: with the defaults, 1.05 gives floor(32.4 + 0.5) = 32.
        // floor keeps values just below the table negative, where a plain cast would pull them
        // into bin 0. The range is tested while k is still a float, since casting an out-of-range
        // value is undefined.
        const float k = std::floor((m - mMin) / dM + 0.5f);
        // Magnitudes beyond the table have no bin (below mMin - dM/2, at or above mMin + 99.5 dM).
        if (k >= 0.0f && k < static_cast<float>(kBins))
            ++perBin[static_cast<int>(k)];
        // The estimator holds for the complete part of the catalogue only.
        if (m >= mc) {
            // Half a bin is added because a binned magnitude mc stands for values from mc - dM/2
            // up. Magnitudes 1.0 and 1.5 with mc = 1 and dM = 0.125 give 0.0625 + 0.5625 = 0.625,
            // hence bML = 2 / 2.3026 / 0.625 = 1.39.
            sum += m - mc + dM / 2.0;
            ++aboveMc;
        }
    }
    // With no magnitude at or above mc this is 0/0, so bML and aML become NaN and relativeError
    // infinite. Draw then leaves out what depends on them.
    bML = aboveMc / std::log(10.0) / sum;
    relativeError = 1.0 / std::sqrt(static_cast<double>(aboveMc));
    aML = std::log10(static_cast<double>(aboveMc)) + mc * bML;

    int cumulative = 0;
    // Running downward makes entry i the count of bins i and above, so the cumulative values never
    // rise with i and stay empty once they are empty. The smallest real value is log10 1 = 0 and
    // the empty mark is -2, so a test against -1 separates them cleanly.
    for (int i = kBins - 1; i >= 0; --i) {
        cumulative += perBin[i];
        logCumulative[i] = cumulative < 1 ? kEmptyBin : std::log10(static_cast<float>(cumulative));
        logCount[i] = perBin[i] < 1 ? kEmptyBin : std::log10(static_cast<float>(perBin[i]));
    }
    for (int i = 0; i < kBins; ++i)
        binMagnitude[i] = i * dM + mMin;

    const int first = FirstFitBin();
    int last = first;
    // last is one past the final bin. With the defaults the range is at most bins 32 to 72, which
    // is 41 bins, as bin 72 lies exactly on mFitMax.
    while (last < kBins && binMagnitude[last] <= mFitMax && logCumulative[last] >= -1.0f)
        ++last;
    // On this exit lsFit and fitCount keep the values of an earlier call.
    if (last - first < 4)
        return 0;
    FitLineFRecord(&binMagnitude[first], &logCumulative[first], last - first, nullptr, &lsFit);
    // The sign is turned so that the line reads log10 N = a - b M, the form of aML and bML that
    // Draw uses for both.
    lsFit.b = -lsFit.b;
    fitCount = count;
    return 1;
}

int QZ_MFdist::FitRange(float m1, float m2, LineFitResult* result) {
    int i = 0;
    // A bin equal to m1 is skipped and one equal to m2 is kept: m1 = 1 and m2 = 2 on the default
    // grid give bins 33 to 40, eight in all.
    while (i < kBins && !(binMagnitude[i] > m1))
        ++i;
    int j = i;
    while (j < kBins && !(binMagnitude[j] > m2))
        ++j;
    if (j - i < 4)
        return 0;
    FitLineFRecord(&binMagnitude[i], &logCumulative[i], j - i, nullptr, result);
    return 1;
}

int QZ_MFdist::FitNonextensive(float* alpha, float* q, float, float m2, int model) {
    int n = 0;
    for (int i = 0; i < kBins; ++i) {
        g_fitMagnitude[i] = binMagnitude[i];
        g_fitLogCumulative[i] = logCumulative[i];
        // n counts the leading usable bins; the entry copied just before the break lies beyond n
        // and is not fitted.
        if (logCumulative[i] < -1.0f || binMagnitude[i] > m2)
            break;
        ++n;
    }
    // The solver works on log10 of alpha, so alpha stays positive whatever step it tries; a start
    // of 0.01 enters as -2.
    double params[4] = {std::log10(static_cast<double>(*alpha)), *q, 0.0, 0.0};
    const double variance = FitNonlinearOnFitArrays(
        n, model == 0 ? NonextensiveResidualR3 : NonextensiveResidual, params, 2, nullptr, nullptr);
    // A negative or NaN variance fails this test and leaves the caller's values alone.
    if (variance >= 0.0) {
        *alpha = static_cast<float>(std::pow(10.0, params[0]));
        *q = static_cast<float>(params[1]);
    }
    return 1;
}

bool QZ_MFdist::WritePlotData(const std::string& path) const {
    // The rows are counted first because the SAMPLES line comes before the data.
    int rows = 0;
    while (rows < kBins && logCumulative[rows] >= -1.0f)
        ++rows;
    // The writer gives 0 at the first failed print, and the locale guard inside it covers all the
    // numbers.
    return SaveThroughTemporary(path, [&](std::FILE* f) {
               ScopedCLocale cLocale;
               if (std::fprintf(f, "PSDATA01 %s: n=%d\n", name.c_str(), count) < 0 ||
                   std::fprintf(f, "SAMPLES %05d\n", rows) < 0 ||
                   std::fprintf(f, "Magnitude\tLog(N(m))\n") < 0)
                   return 0;
               for (int i = 0; i < rows; ++i)
                   if (std::fprintf(f, "%f\t%f\n", binMagnitude[i], logCumulative[i]) < 0)
                       return 0;
               return 1;
           }) != 0;
}

void QZ_MFdist::Draw(platform::DC& dc, int x, int y, int width, int height) {
    // Page units per unit of magnitude; the default range of 10 over a width of 10000 gives 1000.
    const float sx = width / (mMax - mMin);
    // At least one decade: a single event (log10 1 = 0) or an empty table would give no scale.
    const int extent = std::max(1, decades > 0 ? decades : static_cast<int>(logCumulative[0] + 0.999f));
    const float sy = static_cast<float>(height) / extent;
    int nb = 0;
    while (nb < kBins && logCumulative[nb] >= -1.0f)
        ++nb;
    const int bottom = y - height;
    auto px = [&](int k) {
        int v = x;
        ToCoordinate(x + (binMagnitude[k] - mMin) * static_cast<double>(sx), v);
        return v;
    };

    // Upper panel: counts per bin (open) and cumulative counts (filled).
    DrawSemiLogFrame(dc, x, bottom, width, height, mMin, mMax, 0, extent, "m", "N(>m)");
    {
        platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 15, platform::kBlack});
        for (int k = 0; k < nb; ++k) {
            // A bin inside the data can be empty itself while higher bins keep its cumulative
            // count up, so its own count needs this test.
            if (logCount[k] >= -1.0f) {
                platform::ScopedBrush white(dc, platform::Brush::SolidBrush(platform::kWhite));
                DrawMarker(dc, px(k), static_cast<int>(bottom + sy * logCount[k]), markerType, 100);
            }
            platform::ScopedBrush black(dc, platform::Brush::SolidBrush(platform::kBlack));
            DrawMarker(dc, px(k), static_cast<int>(bottom + sy * logCumulative[k]), markerType, 100);
        }
    }

    // The two b-value lines over the fitted bins.
    const int t = FirstFitBin();
    // This repeats the range that Compute fitted, so both lines span exactly those bins.
    int v = t;
    while (v < kBins && binMagnitude[v] <= mFitMax && logCumulative[v] >= -1.0f)
        ++v;
    if (v - 1 >= t) {
        const double lines[2][2] = {{lsFit.a, lsFit.b}, {aML, bML}};
        const platform::ColorRef colors[2] = {kRed, kGreen};
        for (int l = 0; l < 2; ++l) {
            int y0 = 0, y1 = 0;
            // A line whose estimate is NaN or infinite is skipped, and the other one is still
            // drawn.
            if (!ToCoordinate(bottom + sy * (lines[l][0] - lines[l][1] * binMagnitude[t]), y0) ||
                !ToCoordinate(bottom + sy * (lines[l][0] - lines[l][1] * binMagnitude[v - 1]), y1))
                continue;
            QZ_PolyPlot line;
            line.Add(px(t), y0);
            line.Add(px(v - 1), y1);
            line.DrawLine(dc, platform::PenStyle::Solid, 25, colors[l], true, false);
        }
        // The labels sit a third of the way along the line: bins 32 to 62 give k = 42.
        const int k = (v - 1 - t) / 3 + t;
        int ty = 0;
        if (ToCoordinate(bottom + sy * (aML - binMagnitude[k] * bML) + 1500, ty)) {
            dc.TextOut(px(k) + 1000, ty, CFormat("b_ls=%-4.2f, SE=%-4.2f", lsFit.b, lsFit.sigB));
            dc.TextOut(px(k) + 1000, ty - 800, CFormat("b_ml=%-4.2f, SE=%-4.2f", bML, relativeError));
        }
    }

    // Lower panel: N(>m)/N with the non-extensive models.
    const int lowerBottom = bottom - height - 2000;
    const int top = lowerBottom + height;
    DrawSemiLogFrame(dc, x, lowerBottom, width, height, mMin, mMax, -extent, 0, "m", "N(>m)/N");
    {
        platform::ScopedBrush black(dc, platform::Brush::SolidBrush(platform::kBlack));
        for (int k = 0; k < nb; ++k) {
            const int cx = px(k);
            // Zero is the top edge here, and the fractions run downward from it because no bin
            // exceeds bin 0.
            const int cy = static_cast<int>(top + (logCumulative[k] - logCumulative[0]) * sy);
            dc.Ellipse(cx - 100, cy + 100, cx + 100, cy - 100);
        }
    }
    int curveEnd = 0;
    // The curves end with the fit range, or where the counts drop more than extent decades and
    // leave the panel.
    while (curveEnd < kBins && binMagnitude[curveEnd] <= mFitMax &&
           logCumulative[0] - logCumulative[curveEnd] <= extent)
        ++curveEnd;
    struct Curve {
        int model;
        platform::ColorRef color;
        const char* title;
        int textTop;
    };
    const Curve curves[2] = {{0, kRed, "Nonextensive model (e~r^3)", 500},
                             {1, kBlue, "Nonextensive model (e~r)", 2000}};
    for (const Curve& c : curves) {
        // Each model starts from the same values, so the second fit does not depend on the first.
        // If the solver fails, the curve and its label show these start values.
        float alpha = 0.01f, q = 1.7f;
        FitNonextensive(&alpha, &q, mc, mFitMax, c.model);
        const float a = std::log10(alpha);
        QZ_PolyPlot curve;
        curve.Add(x, top);
        for (int k = 0; k < curveEnd; ++k) {
            const float f = c.model == 0 ? NonextensiveModelR3(a, q, binMagnitude[k])
                                         : NonextensiveModel(a, q, binMagnitude[k]);
            int cy = 0;
            if (ToCoordinate(top + sy * f, cy))
                curve.Add(px(k), cy);
        }
        curve.DrawLine(dc, platform::PenStyle::Solid, 25, c.color, true, false);
        const int tx = x + static_cast<int>(0.55 * width);
        dc.TextOut(tx, top - c.textTop, c.title);
        dc.TextOut(tx, top - c.textTop - 700, CFormat("Alfa=%4.2e, q=%4.2f", alpha, q));
    }
}
