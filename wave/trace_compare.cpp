/*
 * Two windows of equal length, each with its own start, are measured, drawn, fitted and
 * subtracted. Each operation first reduces its window to the offsets that fall on existing
 * samples, so the loops need no bounds test of their own. Offsets count from the window's start,
 * not the trace's, which keeps sample i of one window paired with sample i of the other even when
 * one is cut short.
 */
#include "wave/trace_compare.h"

#include "core/numerics/statistics.h"
#include "wave/trace_draw.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cmath>

namespace {

// The offsets i of 0 .. length - 1 whose sample first + i lies inside a trace of n samples.
struct Span {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// Gives a half-open range. With first = -3, length = 10 and n = 5 it is 3 .. 8, that is samples 0
// to 4. A window wholly outside the trace would end before it begins, so the end is raised to make
// it empty.
Span Inside(std::int64_t first, std::int64_t length, std::int64_t n) {
    Span s;
    s.begin = std::max<std::int64_t>(0, -first);
    s.end = std::min<std::int64_t>(length, n - first);
    if (s.end < s.begin)
        s.end = s.begin;
    return s;
}

Span Inside(const QZ_WaveTrace& t, std::int64_t first, std::int64_t length) {
    // A trace without samples yields an empty span, whatever count its header reports.
    return t.GetSamples() ? Inside(first, length, t.GetSampleCount()) : Span{};
}

} // namespace

float WindowPeak(const QZ_WaveTrace& trace, std::int64_t first, std::int64_t length) {
    const Span span = Inside(trace, first, length);
    float peak = 0.0f;
    for (std::int64_t i = span.begin; i < span.end; ++i)
        peak = std::max(peak, std::fabs(trace.GetSample(first + i)));
    return peak;
}

std::vector<platform::Point> WindowCurve(const QZ_WaveTrace& trace, std::int64_t first, std::int64_t length,
                                         int x0, int y0, float xScale, float yScale) {
    const Span span = Inside(trace, first, length);
    std::vector<platform::Point> points;
    points.reserve(static_cast<std::size_t>(span.end - span.begin + 1));
    points.push_back({x0, y0});
    // x follows the offset in the window, so a window that starts before the trace leaves its left
    // part bare, crossed by the line from the start point to the first real sample.
    for (std::int64_t i = span.begin; i < span.end; ++i)
        points.push_back({TruncateCoordinate(x0 + static_cast<double>(i) * xScale),
                          TruncateCoordinate(y0 + static_cast<double>(trace.GetSample(first + i)) * yScale)});
    return points;
}

CrossPlot MakeCrossPlot(const QZ_WaveTrace& reference, std::int64_t referenceFirst, const QZ_WaveTrace& selected,
                        std::int64_t selectedFirst, std::int64_t length) {
    const Span r = Inside(reference, referenceFirst, length);
    const Span s = Inside(selected, selectedFirst, length);
    CrossPlot plot;
    bool flat = true;
    // Only offsets present in both traces form a pair; if the two spans do not overlap, the loop
    // does not run and the plot stays empty.
    for (std::int64_t i = std::max(r.begin, s.begin); i < std::min(r.end, s.end); ++i) {
        const float x = reference.GetSample(referenceFirst + i);
        flat = flat && (plot.reference.empty() || x == plot.reference.front());
        plot.reference.push_back(x);
        plot.selected.push_back(selected.GetSample(selectedFirst + i));
    }
    const int n = static_cast<int>(plot.reference.size());
    // The pairs are returned even without a fit, so they can still be plotted. A flat reference
    // has no spread to determine a slope, and a descaling factor of 0 would divide the ratio.
    if (n < 2 || flat || reference.GetDescale() == 0.0)
        return plot;
    double sigA = 0.0, sigB = 0.0;
    FitLineF(plot.reference.data(), plot.selected.data(), n, nullptr, &plot.a, &plot.b, &sigA, &sigB, nullptr,
             nullptr, nullptr);
    plot.fitted = true;
    // The slope relates stored samples, so both factors are applied: b = 2 with factors 0.5
    // (selected) and 0.25 (reference) gives 4.
    plot.ratio = plot.b * selected.GetDescale() / reference.GetDescale();
    return plot;
}

bool RemoveScaledReference(QZ_WaveTrace& selected, std::int64_t selectedFirst, const QZ_WaveTrace& reference,
                           std::int64_t referenceFirst, std::int64_t length) {
    if (!selected.GetSamples() || !reference.GetSamples())
        return false;
    float sumS = 0.0f, sumR = 0.0f;
    // The two sums are independent: each covers what its own trace holds of the window, even where
    // the other has no partner sample.
    const Span s = Inside(selected, selectedFirst, length);
    for (std::int64_t j = s.begin; j < s.end; ++j)
        sumS += std::fabs(selected.GetSample(selectedFirst + j));
    const Span r = Inside(reference, referenceFirst, length);
    for (std::int64_t j = r.begin; j < r.end; ++j)
        sumR += std::fabs(reference.GetSample(referenceFirst + j));
    if (sumR < 0.00001f)
        return false;
    // Sums of 30 and 10 give a factor of 3. A silent selected window gives 0, which subtracts
    // nothing but still returns true.
    const float factor = sumS / sumR;
    // A copy, so that a reference that is the selected trace is read unchanged.
    const std::vector<float> ref(reference.GetSamples(), reference.GetSamples() + reference.GetSampleCount());
    const std::int64_t shift = referenceFirst - selectedFirst;
    // The windows set only the factor and the shift; the subtraction runs over the whole selected
    // trace. With starts 100 and 250 the shift is 150, so for 1000 selected and 600 reference
    // samples, indexes 0 to 449 change.
    const Span k = Inside(shift, selected.GetSampleCount(), static_cast<std::int64_t>(ref.size()));
    float* x = selected.GetSamples();
    for (std::int64_t i = k.begin; i < k.end; ++i)
        x[i] -= ref[static_cast<std::size_t>(i + shift)] * factor;
    return true;
}
