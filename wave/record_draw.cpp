/*
 * Draws a record onto a device context: the bands between neighbouring traces, the time axis and
 * the wiggles in DrawTraces, and a station's components with their H/V spectral ratio in the other
 * two functions. DrawTraces copies the display settings into a Layout, which the band, axis and
 * wiggle steps share so that they agree on the scale from samples to page units. Bands go down
 * before the axis and the wiggles, which stay visible on top. DrawComponentSpectra picks the
 * traces for DrawHVSpectralRatio. Besides drawing, it writes the drawn-trace table, the rank
 * table's bounds and the settings' frequency range.
 */
#include "wave/record_draw.h"

#include "core/text.h"
#include "plot/axes.h"
#include "plot/rank_table.h"
#include "wave/auto_pick.h"
#include "wave/trace_draw.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using platform::ColorRef;
using platform::DC;
using platform::Pen;
using platform::PenStyle;
using platform::Point;
using platform::ScopedPen;
namespace TextAlign = platform::TextAlign;

namespace {

constexpr float kHatchNoValue = -1e10f;
// Points of the AR spectra of the H/V plot (0 .. Nyquist).
constexpr int kHvSpectrumSteps = 1000;

// Callers add up in 64 bits and pin the sum here, so a large layout plus a page origin ends at the
// coordinate limit instead of wrapping round to the other side of the page.
int ToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, -kCoordinateLimit, kCoordinateLimit));
}

// A sample index for the int interfaces.
int ToIndex(std::int64_t v) {
    // Sample numbers are not page positions, so they are pinned to the full int range and not to
    // the coordinate limit.
    return static_cast<int>(std::clamp<std::int64_t>(v, -2147483647 - 1, 2147483647));
}

// A row far off the page (a layout by huge distances) is pinned to the coordinate limit.
int RowY(const QZ_WaveData& data, int position, int base) {
    return std::clamp(data.GetTraceOffsetY(position, base), -kCoordinateLimit, kCoordinateLimit);
}

void Line(DC& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

// The absolute time of the first tick: "%.6f" without its trailing zeros ("12.500000" -> "12.5",
// "12.000000" -> "12.").
std::string AbsoluteTimeText(double t) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", t);
    std::string s = text;
    // The decimal point stops the loop, so zeros of the whole part survive: "100.000000" becomes
    // "100.".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    return s;
}

// The colour value scale of a trace in the hatch and contour bands: descaling, normalised to the
// common range with normalize 1, times the trace's draw size. The values meet the colour bounds, which
// are physical amplitudes.
double TraceScale(const TraceHeader& h, const WaveDisplay& w, double zoom) {
    double g = zoom * h.DESCALING_FACTOR;
    // The trace's full swing is mapped to ampRange. With zoom 1, DESCALING_FACTOR 0.5, MAX 30, MIN
    // 10 and ampRange 100, g is 0.5 x 100 / 20 = 2.5, and the 40 stored units between the extremes
    // span 100.
    if (w.normalize == 1) {
        g = g * w.ampRange / (h.MAX - h.MIN);
        // Dropping the sign of a negative descaling makes the normalised bands follow the polarity
        // of the stored samples. The draw size is multiplied in afterwards and keeps its own sign.
        if (h.DESCALING_FACTOR < 0.0)
            g = std::fabs(g);
    }
    return g * h.DRAW_SIZE_FACTOR;
}

// How a wiggle is drawn: its scale and the stored value drawn on the zero line.
struct WiggleScale {
    // Page units per stored sample unit; level is in stored units too, so it is subtracted before
    // g applies.
    double g = 0.0;
    float level = 0.0f;
};

// A wiggle's scale. Without normalisation: amplitude zoom x descaling x draw size, page units per
// stored sample. Physical values are rarely of page size (counts x 1e-6, or 1e8 and more), so with
// normalize 1 each trace fills its row whatever its units: its largest swing from its mean reaches
// half the trace interval (times the zoom and the draw size), centred on its mean.
WiggleScale TraceWiggleScale(const TraceHeader& h, const WaveDisplay& w) {
    WiggleScale out;
    out.g = w.ampZoom * h.DESCALING_FACTOR * h.DRAW_SIZE_FACTOR;
    // A zero descaling must leave here, because the level below is divided by it.
    if (w.normalize != 1 || h.DESCALING_FACTOR == 0.0)
        return out;
    // The farther extreme decides, so neither side of a lopsided trace exceeds half the interval.
    // MAX 5, MIN -1 and AVG 1 give max(4, 2) = 4.
    const double peak = std::max(h.MAX - h.AVG, h.AVG - h.MIN);
    // Written as a negated comparison so that NaN is caught as well; a constant trace has peak 0
    // and keeps the plain scale.
    if (!(peak > 0.0) || !std::isfinite(peak))
        return out;
    // With interval 1000, peak 4, descaling 0.5, zoom 1 and draw size 1, g is 0.5 x 500 / 4 =
    // 62.5. The peak is 8 in stored units and so reaches 8 x 62.5 = 500, half the interval.
    out.g = std::fabs(w.ampZoom * h.DESCALING_FACTOR * (w.traceInterval / 2.0) / peak) * h.DRAW_SIZE_FACTOR;
    // The header's average is a physical value; dividing by the descaling turns it back into a
    // stored one.
    out.level = static_cast<float>(h.AVG / h.DESCALING_FACTOR);
    return out;
}

// The geometry of one DrawTraces call: n traces at row interval d, s page units per sample, and a
// window of N samples from sample F. Position i is a display row; TraceIndex turns it into an
// index of the trace list.
struct Layout {
    int n = 0;
    double d = 0.0;
    float s = 0.0f;
    std::int64_t N = 0;
    std::int64_t F = 0;
    // Interval and delay come from list trace 0 whatever the display order, and serve as the
    // common time base against which the other traces are placed.
    double dt0 = 0.0;
    double delay0 = 0.0;
    float v = 0.0f;
    bool reduction = false;
    bool surfaceMap = false;
    const int* order = nullptr;

    int TraceIndex(int i) const { return order ? order[i] : i; }
    // Slants the surface map: position 0 is moved farthest right and the last one not at all. With
    // n = 5 and d = 1000 the first row moves by 4 x 1000 x 0.7 = 2800. Outside the surface map the
    // shift is 0.
    int Shift(int i) const { return TruncateCoordinate((surfaceMap ? 1.0 : 0.0) * (n - i - 1) * d * 0.7); }
    // The x of a trace's sample origin for its delay.
    int DelayX(int px, const TraceHeader& h) const {
        // A later trace moves right by its extra delay in samples: 0.5 later at dt0 0.01 and s 2
        // is 50 samples, or 100 page units.
        return TruncateCoordinate(px + (h.DELAY - delay0) * s / dt0);
    }
    // Samples a trace's window moves by under reduction: its travel time at the reduction velocity.
    std::int64_t ReductionSamples(const QZ_WaveTrace& t) const {
        // Valid only while reduction is set, since v may be zero otherwise; the callers test that
        // first. A distance of 6000 at velocity 3000 and dt0 0.01 gives 2 / 0.01 = 200 samples.
        return TruncateCoordinate(t.SourceDistance() / v / dt0);
    }
    // The samples that fit into 2000 page units, 20 mm. A reduced window starts this far ahead of
    // the computed travel time, so that time appears 20 mm from the left edge instead of right on
    // it.
    std::int64_t Lead() const { return TruncateCoordinate(2000.0f / s); }
};

// Splits the strip between two neighbouring rows into cells of k samples, and each cell into two
// triangles that the rank table fills or contours. A pair with a missing trace or no samples is
// left blank and the next pair goes on.
void HatchPass(QZ_WaveData& data, DC& dc, const Layout& L, int x, int base, int k, ColorRankTable& table,
               bool contour) {
    const WaveDisplay& w = data.display;
    // The bounds stay in the table after the pass, where the colour bar drawn at the end of
    // DrawTraces finds them.
    table.SetBounds(w.ampMin, w.ampMax, kHatchNoValue);
    for (int i = 0; i + 1 < L.n; ++i) {
        const QZ_WaveTrace* a = data.GetTrace(L.TraceIndex(i));
        const QZ_WaveTrace* b = data.GetTrace(L.TraceIndex(i + 1));
        if (!a || !b || !a->GetSamples() || !b->GetSamples())
            continue;
        const TraceHeader& ha = a->GetHeader();
        const TraceHeader& hb = b->GetHeader();
        // The zoom is fixed at 1, so changing ampZoom alters the wiggles but not the band colours.
        const double ga = TraceScale(ha, w, 1.0), gb = TraceScale(hb, w, 1.0);
        const int xa = L.DelayX(x, ha), xb = L.DelayX(x, hb);
        const int ya = RowY(data, i, base), yb = RowY(data, i + 1, base);
        const int sh = L.Shift(i);
        // These offsets turn a position j in the window into a sample index. Under reduction each
        // trace gets its own, because its travel time depends on its distance.
        std::int64_t offA = L.F, offB = L.F;
        if (L.reduction) {
            offA += L.ReductionSamples(*a) - L.Lead();
            offB += L.ReductionSamples(*b) - L.Lead();
        }
        // Cells whose samples would lie before sample 0 are skipped; start at the first one that exists.
        std::int64_t j = 0;
        // Rounding up to a multiple of k keeps the cells on the grid that begins at the window's
        // left edge. Offsets -250 and -100 with k = 100 need 250 samples, so j starts at (250 +
        // 99) / 100 x 100 = 300.
        const std::int64_t need = std::max<std::int64_t>(0, -std::min(offA, offB));
        if (need > 0)
            j = (need + k - 1) / k * k;
        const float* sa = a->GetSamples();
        const float* sb = b->GetSamples();
        for (; j < L.N - k; j += k) {
            const std::int64_t ja = j + offA, jb = j + offB;
            // A cell needs both its samples in each trace: the rest of the window lies past an end.
            if (ja + k >= ha.SAMPLES || jb + k >= hb.SAMPLES)
                break;
            // Both edges are computed from the sample number and not by adding up widths, so the
            // right edge of one cell equals the left edge of the next and no gap opens between
            // them.
            const int xa0 = TruncateCoordinate(static_cast<float>(xa + sh) + static_cast<float>(j) * L.s);
            const int xa1 = TruncateCoordinate(static_cast<float>(xa + sh) + static_cast<float>(j + k) * L.s);
            const int xb0 = TruncateCoordinate(static_cast<float>(xb + sh) + static_cast<float>(j) * L.s);
            const int xb1 = TruncateCoordinate(static_cast<float>(xb + sh) + static_cast<float>(j + k) * L.s);
            // The two triangles share the diagonal from the right end in the first row to the left
            // end in the second, with the same values at its ends, so their colours meet along it.
            const RankTriangle t1(Point{xa1, ya}, static_cast<float>(sa[ja + k] * ga), Point{xb0, yb},
                                  static_cast<float>(sb[jb] * gb), Point{xa0, ya},
                                  static_cast<float>(sa[ja] * ga));
            const RankTriangle t2(Point{xa1, ya}, static_cast<float>(sa[ja + k] * ga), Point{xb0, yb},
                                  static_cast<float>(sb[jb] * gb), Point{xb1, yb},
                                  static_cast<float>(sb[jb + k] * gb));
            if (contour) {
                t1.DrawRankLines(dc, table);
                t2.DrawRankLines(dc, table);
            } else {
                t1.Fill(dc, table);
                t2.Fill(dc, table);
            }
        }
    }
}

// The time axis at ya with its tick lines up to gridTop, its labels and the titles below it.
void TimeAxis(QZ_WaveData& data, DC& dc, const Layout& L, int x, int ya, int gridTop, int W) {
    const WaveDisplay& w = data.display;
    const FileHeader& fh = *data.GetFileHeader();
    {
        ScopedPen pen(dc, Pen{PenStyle::Dot, w.lineWeight, platform::kBlack});
        dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
        Line(dc, x, ya, x + W, ya);
        // A tick step below one sample would never advance.
        std::int64_t m = TruncateCoordinate(static_cast<float>(w.tickInterval) * 100.0f / L.s);
        // A tickInterval of 10 at 2 page units per sample gives 10 x 100 / 2 = 500 samples between
        // ticks.
        if (m < 1)
            m = 1;
        // Counts the ticks; odd ones get a line but no label, which leaves room for the numbers.
        int c = 0;
        for (std::int64_t v = 0; v < L.N; v += m, ++c) {
            const int xt = TruncateCoordinate(static_cast<float>(x) + static_cast<float>(v) * L.s);
            Line(dc, xt, gridTop, xt, ya);
            if (c % 2 != 0)
                continue;
            // The first label is absolute, the later ones count from the window's left edge. With
            // F 1000, dt0 0.01, delay0 2 and 500 samples per tick, the labels read "12." at the
            // first tick and 10 at the third.
            if (c == 0)
                dc.TextOut(xt, ya - 150, AbsoluteTimeText(static_cast<double>(v + L.F) * L.dt0 + L.delay0));
            else
                DrawNumber(dc, xt, ya - 150, static_cast<double>(v) * L.dt0);
        }
    }
    // The centred alignment set with the ticks is still in force here, so the x given is the
    // middle of the window. It is switched to left for the lines that follow.
    dc.TextOut(x + TruncateCoordinate(static_cast<float>(L.N) * L.s / 2.0f), ya - 900,
               HeaderText(fh.TIMEUNITS));
    dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
    char when[160];
    if (fh.TIME_SEC_USEC[0] > 0 || fh.TIME_SEC_USEC[1] > 0)
        std::snprintf(when, sizeof when, "%s %s +%d.%06ds", HeaderText(fh.ACQUISITION_DATE).c_str(),
                      HeaderText(fh.ACQUISITION_TIME).c_str(), static_cast<int>(fh.TIME_SEC_USEC[0]),
                      static_cast<int>(fh.TIME_SEC_USEC[1]));
    else
        std::snprintf(when, sizeof when, "%s %s", HeaderText(fh.ACQUISITION_DATE).c_str(),
                      HeaderText(fh.ACQUISITION_TIME).c_str());
    dc.TextOut(x, ya - 900, when);
    dc.TextOut(x, ya - 1900, HeaderText(fh.NOTE));
    dc.TextOut(x, ya - 2400, HeaderText(fh.COMMENTS));
    dc.TextOut(x, ya - 2900, data.GetPathName());
}

// One trace's wiggle (and the reference record's trace of the same list index over it).
void TraceWiggle(const QZ_WaveTrace& t, const QZ_WaveData* reference, int index, DC& dc, const WaveDisplay& w,
                 bool surfaceMap, int px, int y, int first, int last, double g, float level, int A,
                 ColorRef color, int q) {
    const float s = w.timeScale;
    const float gs = static_cast<float>(g);
    // The surface map's traces as Draw draws them: pen 0, black, unclipped.
    if (surfaceMap)
        DrawSegment(t, dc, px, y, first, last, s, gs, -A, 0, platform::kBlack, 0, level);
    else
        DrawSegment(t, dc, px, y, first, last, s, gs, w.shade, w.lineWeight, color, q, level);
    // The reference is looked up by list index, not by display position, and uses the scale, level
    // and row of the record's own trace. Equal stored values therefore coincide on the page, and
    // differences in amplitude stay visible.
    const QZ_WaveTrace* r = reference ? reference->GetTrace(index) : nullptr;
    if (!r)
        return;
    if (surfaceMap)
        DrawSegment(*r, dc, px, y, first, last, s, gs, -A, 0, platform::kBlack, 0, level);
    else
        DrawSegment(*r, dc, px, y, first, last, s, gs, w.shade, w.lineWeight, 0xFF0000, q, level);
}

} // namespace

ColorRef TraceLineColor(int lineColor, int position) {
    // The remainder of a negative number is negative in C++, so 11 is added and the remainder
    // taken again: position -1 gives 10, the last colour of the cycle.
    if (lineColor == 16)
        return kTraceColorCycle[((position % 11) + 11) % 11];
    if (lineColor == 2)
        return position % 2 == 0 ? 0x0000FF : 0xFF0000;
    return platform::kBlack;
}

int DrawTraces(QZ_WaveData& data, DC& dc, int x0, int y0, ColorRankTable& table, bool surfaceMap,
               const QZ_WaveData* reference, const int* order, const std::uint8_t* show) {
    const int n = data.GetTraceCount();
    const QZ_WaveTrace* trace0 = data.GetTrace(0);
    if (n < 1 || !trace0)
        return 0;
    const WaveDisplay& w = data.display;
    const int savedAlign = dc.GetTextAlign();
    const int h = dc.GetTextExtent("SN30:30").cy;

    Layout L;
    L.n = n;
    L.d = w.traceInterval;
    L.s = w.timeScale;
    L.N = w.sampleCount;
    L.F = w.firstSample;
    L.dt0 = trace0->GetHeader().SAMPLE_INTERVAL;
    L.delay0 = trace0->GetHeader().DELAY;
    L.v = w.reduceVelocity;
    L.reduction = std::fabs(w.reduceVelocity) > 0.001f;
    L.surfaceMap = surfaceMap;
    L.order = order;
    // The window's width on the page; labels and bars to the right of the traces are placed from
    // it.
    const int W = TruncateCoordinate(static_cast<float>(L.N) * L.s);

    int x = x0;
    int k = 1;
    if (dc.IsPrinting()) {
        // One hatch cell per millimetre on paper.
        x = x0 + 1000;
        // At 4 page units per sample this is 25 samples, 100 units wide. The inner maximum keeps k
        // at 1 or more when a sample is wider than a millimetre, since a step of 0 would never end
        // the band loop.
        k = TruncateCoordinate(std::max(1.0f, 100.0f / L.s));
    }

    int sum = 0, top = 0;
    data.GetTraceOffsetRange(&sum, &top);
    const int base = ToInt(static_cast<std::int64_t>(top) + y0);
    const int bottom = ToInt(static_cast<std::int64_t>(sum) + y0);

    // A band needs two rows. The fill runs before the contour pass, so with both plot types chosen
    // the lines lie on top of the colours.
    if (n >= 2) {
        if (w.plotType & kPlotHatch)
            HatchPass(data, dc, L, x, base, k, table, false);
        if (w.plotType & kPlotContour)
            HatchPass(data, dc, L, x, base, k, table, true);
    }

    int ya, gridTop;
    if (surfaceMap) {
        ScopedPen pen(dc, Pen{PenStyle::Solid, w.lineWeight, platform::kBlack});
        dc.SetTextAlign(TextAlign::Right | TextAlign::Baseline);
        // The amplitude scale left of the surface map has a tick each 500 page units, and the
        // label divides the zoom out again. With ampZoom 100 and amplitudes -10 to 10 it runs from
        // -1000 to 1000 and is labelled -10, -5, 0, 5, 10.
        const int lo = TruncateCoordinate(w.ampZoom * w.ampMin);
        const int hi = TruncateCoordinate(w.ampZoom * w.ampMax);
        Line(dc, x, ToInt(std::int64_t{bottom} + hi), x, ToInt(std::int64_t{bottom} + lo));
        for (std::int64_t v = lo; v <= hi; v += 500) {
            const int yv = ToInt(bottom + v);
            Line(dc, x - 200, yv, x, yv);
            DrawNumber(dc, x - 250, yv - 100, static_cast<float>(v) / w.ampZoom);
        }
        // The surface map gets short marks of 150 units below its axis. In the other case the axis
        // lies clear of the rows and its tick lines run up to y0 as a grid.
        ya = bottom;
        gridTop = ya - 150;
    } else {
        ya = ToInt(std::int64_t{bottom} - 500 - w.traceInterval);
        gridTop = y0;
    }
    TimeAxis(data, dc, L, x, ya, gridTop, W);

    int rows = 0;
    {
        ScopedPen pen(dc, Pen{PenStyle::Solid, w.lineWeight, platform::kBlack});
        const int d = w.traceInterval;
        // Label spacing for records of 13 traces or more: about 600 page units. An interval of 200
        // labels each third row, one of 1000 each row; the test for 0 guards the division.
        const int L2 = d != 0 && 600 / d > 1 ? 600 / d : 1;
        // The clip height in page units: 150 percent of an interval of 1000 is 1500. Zero means no
        // clipping.
        const int q = w.clipPercent > 0 ? TruncateCoordinate(L.d * 0.01 * w.clipPercent) : 0;
        // One receiver with a third coordinate beyond 0.01 switches the left labels of the whole
        // record from position numbers to that coordinate.
        bool depthLabels = false;
        for (const auto& t : *data.GetTraceList())
            if (std::fabs(t->GetHeader().RECEIVER_LOCATION[2]) > 0.01)
                depthLabels = true;
        const int A = TruncateCoordinate(w.ampZoom * w.ampRange);
        const int rowLimit = static_cast<int>(data.drawnTraces.size());

        for (int i = 0; i < n; ++i) {
            const int index = L.TraceIndex(i);
            const QZ_WaveTrace* T = data.GetTrace(index);
            if (!T)
                continue;
            const TraceHeader& th = T->GetHeader();
            // The flag is indexed by display position, not by trace. A hidden trace leaves its row
            // empty, because y is derived from the position and the rows below do not close up.
            if (th.DRAW_SIZE_FACTOR < 0.001 || (show && show[i] == 0))
                continue;
            const int y = RowY(data, i, base);
            const int sh = L.Shift(i);
            if (w.zeroLines && !surfaceMap)
                Line(dc, x, y, x + W, y);

            if (n < 13 || i % L2 == 0) {
                if (w.leftLabels) {
                    if (depthLabels)
                        DrawNumberAligned(dc, x + sh - 200, y - 200, th.RECEIVER_LOCATION[2],
                                          TextAlign::Right | TextAlign::Baseline);
                    else
                        DrawIntegerAligned(dc, x + sh - 200, y - 200, i + 1,
                                           TextAlign::Right | TextAlign::Baseline);
                }
                if (w.peakLabels)
                    DrawNumber(dc, x + sh + W - 2000, y, th.MAX);
                // The byte is read as unsigned because plain char may be signed. An empty name or
                // one that starts outside ASCII gets no right label.
                const unsigned char c0 = static_cast<unsigned char>(th.CHANNEL_NAME[0]);
                if (w.rightLabels && c0 >= 1 && c0 <= 127) {
                    const int previous = dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
                    dc.TextOut(x + sh + W + 1500, y - h / 4,
                               HeaderText(th.NOTE) + ", " + HeaderText(th.CHANNEL_NAME));
                    dc.SetTextAlign(previous);
                }
            }

            const WiggleScale wiggle = TraceWiggleScale(th, w);
            const double g = wiggle.g;
            std::int64_t first = L.F, count = L.N;
            int px = x + sh;
            if (L.reduction) {
                // The travel time must land lead samples into the window. With r = 800 and lead =
                // 500 the trace starts 300 samples later. With r = 300 it cannot start earlier, so
                // it is drawn 200 samples further right and loses 200 at the end to stay within
                // the window.
                const std::int64_t r = L.ReductionSamples(*T), lead = L.Lead();
                first += std::max<std::int64_t>(0, r - lead);
                if (r < lead) {
                    px = TruncateCoordinate(px + static_cast<float>(lead - r) * L.s);
                    count -= lead - r;
                }
            }
            px = L.DelayX(px, th);
            // A plot type without any bit set still draws wiggles.
            if ((w.plotType & kPlotWave) || w.plotType == 0)
                TraceWiggle(*T, reference, index, dc, w, surfaceMap, px, y, ToIndex(first),
                            ToIndex(first + count), g, wiggle.level, A, TraceLineColor(w.lineColor, i), q);

            if (i % 10 == 0)
                Line(dc, x + sh - 250, y, x + sh, y);
            // The bar is half a row interval high and its label says what amplitude that height
            // stands for. With interval 1000, descaling 0.5 and g 62.5 it reads 500 x 0.5 / 62.5 =
            // 4.
            if (n < 13 || i % 10 == 0) {
                const int bx = x + sh + W + 100;
                const int half = TruncateCoordinate(L.d * 0.5);
                Line(dc, bx - 75, y, bx + 75, y);
                Line(dc, bx - 75, y + half, bx + 75, y + half);
                Line(dc, bx, y, bx, y + half);
                const int previous = dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
                DrawNumberAuto(dc, bx + 100, y + half / 2 - 100, L.d / 2.0 * th.DESCALING_FACTOR / g);
                dc.SetTextAlign(previous);
            }
            // The table has a fixed size: traces beyond it are still drawn, but neither recorded
            // nor counted in the result.
            if (rows < rowLimit)
                data.drawnTraces[static_cast<std::size_t>(rows++)] = DrawnTraceEntry{i, y};
        }
    }

    // The bar moves another 1500 units to the right when the right labels are on, to make room for
    // them.
    if (w.plotType & (kPlotHatch | kPlotContour))
        table.DrawBar(dc, x + W + 1000 + (w.rightLabels ? 1500 : 0), y0 - 1000, 3000, 500, 1000);
    dc.SetTextAlign(savedAlign);
    return rows;
}

void DrawComponentSpectra(QZ_WaveData& data, DC& dc, int x, int y, int trace, SpectrumSettings& settings) {
    const QZ_WaveTrace* chosen = data.GetTrace(trace);
    if (!chosen)
        return;
    // A terminated copy: the scan must not run past the field.
    char id[sizeof(TraceHeader::LINE_ID) + 1] = {};
    std::memcpy(id, chosen->GetHeader().LINE_ID, sizeof(TraceHeader::LINE_ID));
    int k = -1;
    // Reads the number after one leading character, "H12" giving 12. If that yields nothing or a
    // negative number, it is read after two: "BH3" fails at "H3" and then gives 3.
    std::sscanf(id + 1, "%d", &k);
    if (k < 0)
        std::sscanf(id + 2, "%d", &k);

    ComponentTriple c;
    auto named = [&](const char* letter, int fallback) {
        char part[32];
        std::snprintf(part, sizeof part, "%s%-d", letter, k);
        return data.FindTraceByChannelName(part, fallback);
    };
    if (k >= 0) {
        c.horizontal1 = named("H", -1);
        c.vertical = named("V", -1);
        // Both are replaced when one of the pair is absent, so an H trace is never combined with a
        // Z trace. The search by component letters below keeps the same rule with E, N and Z.
        if (!c.horizontal1 || !c.vertical) {
            c.horizontal1 = named("X", 0);
            c.horizontal2 = named("Y", 1);
            c.vertical = named("Z", 2);
        }
    } else {
        c.horizontal1 = data.FindTraceByComponent("H", -1);
        c.vertical = data.FindTraceByComponent("V", -1);
        if (!c.horizontal1 || !c.vertical) {
            c.horizontal1 = data.FindTraceByComponent("E", 0);
            c.horizontal2 = data.FindTraceByComponent("N", 1);
            c.vertical = data.FindTraceByComponent("Z", 2);
        }
    }
    if (c.vertical)
        DrawHVSpectralRatio(data, dc, x, y, c, settings);
}

void DrawHVSpectralRatio(QZ_WaveData& data, DC& dc, int x, int y, const ComponentTriple& components,
                         SpectrumSettings& settings) {
    const QZ_WaveTrace* h1 = components.horizontal1;
    const QZ_WaveTrace* h2 = components.horizontal2;
    const QZ_WaveTrace* v = components.vertical;
    if (!h1 || !v)
        return;
    const WaveDisplay& wd = data.display;
    const int w = settings.plotWidth, hgt = settings.plotHeight;
    const int F = ToIndex(wd.firstSample), N = ToIndex(wd.sampleCount);
    const int savedAlign = dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);

    // The components over the shown window.
    const int x1 = x + 500;
    // With a plot height of 8000 the rows lie at y - 3000, y - 2000 and y - 1000; y points up, so
    // the vertical is the lowest.
    const int y1 = y - hgt / 2 + hgt / 8;
    const float xScale = static_cast<float>(w) / static_cast<float>(N);
    // One scale, from the vertical's descaling, serves the three panels, so equal stored values
    // have equal heights and the components can be compared by eye.
    const float yScale = static_cast<float>(2.0 * wd.ampZoom * v->GetHeader().DESCALING_FACTOR);
    const int last = ToIndex(std::int64_t{F} + N);
    auto panel = [&](const QZ_WaveTrace& t, int row, ColorRef color) {
        DrawSegment(t, dc, x1, row, F, last, xScale, yScale, 0, 10, color, 0);
        dc.TextOut(x1 + w + 250, row, HeaderText(t.GetHeader().LINE_ID));
    };
    panel(*v, y1, 0xFF0000);
    if (h2)
        panel(*h2, y1 + hgt / 8, 0x00FF00);
    panel(*h1, y1 + 2 * hgt / 8, 0x0000FF);

    // AR spectra, log10, 0 .. Nyquist.
    std::vector<double> ph1(kHvSpectrumSteps + 1), ph2(kHvSpectrumSteps + 1), pv(kHvSpectrumSteps + 1);
    ArSpectrum(*h1, ph1.data(), F, N, kHvSpectrumSteps, 0, 0.0f, 0.0f);
    if (h2)
        ArSpectrum(*h2, ph2.data(), F, N, kHvSpectrumSteps, 0, 0.0f, 0.0f);
    ArSpectrum(*v, pv.data(), F, N, kHvSpectrumSteps, 0, 0.0f, 0.0f);

    // Frequency range, widened to the Nyquist frequency when the spectrum's step lies above it.
    const double dt = h1->GetHeader().SAMPLE_INTERVAL;
    // The Nyquist frequency divided into 1000 steps: dt 0.01 gives 0.05 per step and 50 at the
    // last. The interval of the first horizontal stands for the three traces.
    const double step = 0.5 / (kHvSpectrumSteps * dt);
    if (step > settings.maxFrequency)
        settings.maxFrequency = static_cast<float>(kHvSpectrumSteps * step);
    // This must follow the test above, after which the maximum is at least one step; the minimum
    // set here can then not exceed it.
    if (settings.maxFrequency < settings.minFrequency)
        settings.minFrequency = static_cast<float>(step);
    const bool wavelength = settings.frequencyAxis == 0;
    const bool logX = settings.logX != 0;
    // Caps the result at 1e15 instead of dividing by zero, so a minimum frequency of 0 still gives
    // a finite longest wavelength.
    auto reciprocal = [](double f) { return std::fabs(f) < 1e-15 ? 1e15 : 1.0 / f; };
    double lo = settings.minFrequency, hi = settings.maxFrequency;
    if (wavelength) {
        // Wavelengths run the other way: the shortest belongs to the highest frequency.
        lo = reciprocal(settings.maxFrequency);
        hi = reciprocal(settings.minFrequency);
    }
    // From here on lo and hi are exponents, widened to whole decades: 0.3 to 45 becomes -1 to 2.
    // Values too small for a logarithm are pinned to -15.
    if (logX) {
        lo = lo < 1e-15 ? -15.0 : std::floor(std::log10(lo));
        hi = hi > 1e15 ? 15.0 : (hi < 1e-15 ? -15.0 : std::ceil(std::log10(hi)));
    }

    const int upper = settings.ratioMaxDecade, lower = settings.ratioMinDecade;
    const int yb = TruncateCoordinate(y - 0.5 * hgt - 1000.0 - hgt);
    if (logX)
        DrawLogLogFrame(dc, x1, yb, w, hgt, TruncateCoordinate(lo), TruncateCoordinate(hi), lower, upper, "",
                        "H/V");
    else
        DrawSemiLogFrame(dc, x1, yb, w, hgt, static_cast<float>(lo), static_cast<float>(hi), lower, upper, "",
                         "H/V");

    std::string unit;
    data.GetTimeTitle(&unit, true);
    std::string title;
    if (wavelength) {
        title = "Wavelength " + unit;
    } else {
        // "USEC" and "MSEC" both contain "SEC", so the plain second has to be tested last.
        const std::string up = ToUpperAscii(unit);
        if (up.find("USEC") != std::string::npos)
            title = "Frequence, MHz";
        else if (up.find("MSEC") != std::string::npos)
            title = "Frequence, KHz";
        else if (up.find("SEC") != std::string::npos)
            title = "Frequence, Hz";
        else
            title = "Wave number";
    }
    dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    dc.TextOut(x1 + w / 2, yb - 1200, title);
    dc.SetTextAlign(savedAlign);

    // The ratio curve; a frame of no decades has no height to put it in.
    if (upper == lower)
        return;
    const int perDecade = hgt / (upper - lower);
    std::vector<Point> curve;
    curve.reserve(kHvSpectrumSteps + 1);
    // Step 0 is zero frequency, which has neither a logarithm nor a finite wavelength, so the
    // curve starts later. The value then passes through the same conversions, in the same order,
    // as lo and hi did.
    for (int j = logX ? 2 : 1; j <= kHvSpectrumSteps; ++j) {
        double xv = j * step;
        if (wavelength)
            xv = reciprocal(xv);
        if (logX)
            xv = std::log10(xv);
        if (!(xv >= lo && xv <= hi))
            continue;
        // The spectra are logarithms, so a difference is the log of a ratio and the mean of two is
        // their geometric mean. Logs 3 and 1 over a vertical of 1 give 2 - 1 = 1, a ratio of 10.
        const double ratio = h2 ? (ph1[j] + ph2[j]) / 2.0 - pv[j] : ph1[j] - pv[j];
        curve.push_back(Point{TruncateCoordinate(x1 + (xv - lo) * w / (hi - lo)),
                              TruncateCoordinate(yb + static_cast<double>(perDecade) * (ratio - lower))});
    }
    ScopedPen pen(dc, Pen{PenStyle::Solid, 50, platform::kBlack});
    dc.Polyline(curve.data(), static_cast<int>(curve.size()));
}
