#include "wave/trace_draw.h"

#include "wave/sac_header.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using platform::Brush;
using platform::ColorRef;
using platform::DC;
using platform::Pen;
using platform::PenStyle;
using platform::Point;
using platform::ScopedBrush;
using platform::ScopedPen;

int TruncateCoordinate(double v) {
    if (v != v)
        return 0;
    if (!(v > -kCoordinateLimit))
        return -kCoordinateLimit;
    if (!(v < kCoordinateLimit))
        return kCoordinateLimit;
    return static_cast<int>(v);
}

namespace {

// The x of sample offset k in single precision, as the scales are floats.
int SampleX(int x0, float xScale, std::int64_t k) {
    return TruncateCoordinate(static_cast<float>(x0) + xScale * static_cast<float>(k));
}

float LimitToPage(float v) {
    if (v != v)
        return 0.0f;
    return std::clamp(v, static_cast<float>(-kSampleDrawLimit), static_cast<float>(kSampleDrawLimit));
}

// TruncateCoordinate of a float, and LimitToPage, by selects.
int PinnedInt(float v) {
    constexpr float kLimit = static_cast<float>(kCoordinateLimit);
    v = v == v ? v : 0.0f;
    return static_cast<int>(std::min(std::max(v, -kLimit), kLimit));
}

float PageLimited(float v) {
    constexpr float kLimit = static_cast<float>(kSampleDrawLimit);
    v = v == v ? v : 0.0f;
    return std::min(std::max(v, -kLimit), kLimit);
}

// EverySamplePoints where no point can reach the pins. Kept apart: inside the test that chooses it, the
// compiler leaves its loop a branch a sample.
[[gnu::noinline]] void PointsWithinPins(Point* out, const float* v, int k0, int m, float fx0, float fy0,
                                        float xScale, float yScale, float level) {
    for (int j = 0; j < m; ++j)
        out[j] = Point{static_cast<int>(fx0 + xScale * static_cast<float>(k0 + j)),
                       static_cast<int>(fy0 + PageLimited(yScale * (v[j] - level)))};
}

// The unclipped points of m samples v from offset k0 on, as SampleX, TruncateCoordinate and LimitToPage
// give them, by selects rather than branches; offsets as int, which convert to float in whole registers.
void EverySamplePoints(Point* out, const float* v, int k0, int m, float fx0, float fy0, float xScale,
                       float yScale, float level) {
    constexpr float kLimit = static_cast<float>(kCoordinateLimit);
    constexpr float kPage = static_cast<float>(kSampleDrawLimit);
    // x grows with the offset and y stays within the page of y0: where both ends of the row are inside
    // the pins, every point is, and the pins drop out of the loop.
    const float xa = fx0 + xScale * static_cast<float>(k0);
    const float xb = fx0 + xScale * static_cast<float>(k0 + m - 1);
    if (std::fabs(xa) <= kLimit && std::fabs(xb) <= kLimit && fy0 - kPage >= -kLimit &&
        fy0 + kPage <= kLimit) {
        PointsWithinPins(out, v, k0, m, fx0, fy0, xScale, yScale, level);
        return;
    }
    for (int j = 0; j < m; ++j)
        out[j] = Point{PinnedInt(fx0 + xScale * static_cast<float>(k0 + j)),
                       PinnedInt(fy0 + PageLimited(yScale * (v[j] - level)))};
}

int LimitToPage(int v) {
    return std::clamp(v, -kSampleDrawLimit, kSampleDrawLimit);
}

void VerticalMark(DC& dc, int x, int y0, int half, int width, ColorRef color) {
    ScopedPen pen(dc, Pen{PenStyle::Solid, width, color});
    dc.MoveTo(x, y0 + half);
    dc.LineTo(x, y0 - half);
}

struct SegmentFrame {
    int x0 = 0;
    int y0 = 0;
    std::int64_t first = 0;
    std::int64_t end = 0; // last, cut to the trace
    float xScale = 0.0f;
    float yScale = 0.0f;
    int penWidth = 0;
    bool Holds(double sample) const {
        return static_cast<double>(first) < sample && sample < static_cast<double>(end);
    }
};

// A pick: its line of half height S/N x 100 (10 .. 500), the polarity's arrow head and, for a
// polarity of +-1, the amplitude as a horizontal stroke of `duration` seconds.
void PickMark(DC& dc, const SegmentFrame& f, int pick, double snRatio, int polarity, double amplitude,
              double duration, double interval, ColorRef color) {
    if (!f.Holds(pick))
        return;
    const int x = SampleX(f.x0, f.xScale, pick - f.first);
    double hd = snRatio * 100.0;
    if (!(hd <= 500.0))
        hd = 500.0;
    if (!(hd >= 10.0))
        hd = 10.0;
    const int h = static_cast<int>(hd);
    ScopedPen pen(dc, Pen{PenStyle::Solid, f.penWidth + 25, color});
    dc.MoveTo(x, f.y0 + h);
    dc.LineTo(x, f.y0 - h);
    if (polarity > 0) {
        const Point head[3] = {{x - 75, f.y0 + h - 120}, {x, f.y0 + h}, {x + 75, f.y0 + h - 120}};
        dc.Polyline(head, 3);
    } else if (polarity < 0) {
        const Point head[3] = {{x - 75, f.y0 - h + 120}, {x, f.y0 - h}, {x + 75, f.y0 - h + 120}};
        dc.Polyline(head, 3);
    }
    if (std::abs(polarity) != 1)
        return;
    const int y = f.y0 + LimitToPage(TruncateCoordinate(static_cast<double>(f.yScale) * amplitude));
    const double segmentEnd = static_cast<float>(f.x0) + f.xScale * static_cast<float>(f.end - f.first);
    const double strokeEnd =
        static_cast<double>(x) + static_cast<double>(TruncateCoordinate(f.xScale * duration / interval));
    dc.MoveTo(x, y);
    dc.LineTo(TruncateCoordinate(std::min(strokeEnd, segmentEnd)), y);
}

void SacTimeMark(DC& dc, const SegmentFrame& f, float t, const SacHeader& sac, ColorRef color) {
    const double sample = std::trunc(static_cast<double>((t - sac.b) / sac.delta));
    if (!f.Holds(sample))
        return;
    VerticalMark(dc, SampleX(f.x0, f.xScale, static_cast<std::int64_t>(sample) - f.first), f.y0, 500, 50,
                 color);
}

} // namespace

void DrawSegment(const QZ_WaveTrace& trace, DC& dc, int x0, int y0, int first, int last, float xScale,
                 float yScale, int fill, int penWidth, ColorRef color, int clip, float level) {
    const TraceHeader& h = trace.GetHeader();
    const std::int64_t end = std::min<std::int64_t>(last, h.SAMPLES);
    if (first >= end)
        return;
    const SegmentFrame frame{x0, y0, first, end, xScale, yScale, penWidth};

    const std::int64_t span = end - first;
    const std::int64_t step = span > kMaxSegmentPoints ? span / kMaxSegmentPoints : 1;
    // The origin, every drawn sample and room for a fill's two corners, in a buffer kept between calls
    // (written before it is read, so never cleared).
    thread_local std::vector<Point> kept;
    const auto room = static_cast<std::size_t>(span / step + 1 + 4);
    if (kept.size() < room)
        kept.resize(room);
    Point* points = kept.data();
    std::size_t n = 0;
    points[n++] = Point{x0, y0};
    const float* x = trace.GetSamples();
    std::int64_t i = first;
    // A window that starts before the trace draws only the samples that exist, on the same grid.
    if (i < 0)
        i += (-i + step - 1) / step * step;
    if (x && i < end) {
        const std::size_t count = static_cast<std::size_t>((end - i + step - 1) / step);
        Point* out = points + 1;
        // The clipping choice out of the loop, which runs once a sample.
        if (clip < 1) {
            // As SampleX, TruncateCoordinate and LimitToPage, by selects rather than branches.
            const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
            if (step == 1 && i - first + static_cast<std::int64_t>(count) < (std::int64_t{1} << 31)) {
                EverySamplePoints(out, x + i, static_cast<int>(i - first), static_cast<int>(count), fx0, fy0,
                                  xScale, yScale, level);
            } else {
                for (std::size_t j = 0; j < count; ++j, i += step)
                    out[j] = Point{PinnedInt(fx0 + xScale * static_cast<float>(i - first)),
                                   PinnedInt(fy0 + PageLimited(yScale * (x[i] - level)))};
            }
        } else {
            for (std::size_t j = 0; j < count; ++j, i += step) {
                const int v = std::clamp(TruncateCoordinate(yScale * (x[i] - level)), -clip, clip);
                out[j] = Point{SampleX(x0, xScale, i - first),
                               TruncateCoordinate(static_cast<double>(y0) + LimitToPage(v))};
            }
        }
        n += count;
    }
    if (n > 1) {
        points[n - 1].y = y0;
        // The fill first, so that the curve stays on top of its own band.
        if (fill < -1) {
            const int yb = TruncateCoordinate(static_cast<double>(y0) + fill);
            points[n] = Point{points[n - 1].x, yb};
            points[n + 1] = Point{x0, yb};
            ScopedPen pen(dc, Pen{PenStyle::Null, 0, platform::kBlack});
            ScopedBrush brush(dc, Brush::SolidBrush(platform::kWhite));
            dc.Polygon(points, static_cast<int>(n + 2));
        } else if (fill != 0) {
            std::vector<Point> lobes(points, points + n);
            for (Point& p : lobes)
                if ((static_cast<std::int64_t>(p.y) - y0) * fill < 0)
                    p.y = y0;
            ScopedPen pen(dc, Pen{PenStyle::Null, 0, platform::kBlack});
            ScopedBrush brush(dc, Brush::SolidBrush(platform::kBlack));
            dc.Polygon(lobes.data(), static_cast<int>(lobes.size()));
        }
        ScopedPen pen(dc, Pen{PenStyle::Solid, penWidth, color});
        dc.Polyline(points + 1, static_cast<int>(n) - 1);
    }

    double duration = 0.4 * (static_cast<double>(h.PICKUP_S) - h.PICKUP) * h.SAMPLE_INTERVAL;
    if (!(duration >= 2.0))
        duration = 2.0;
    PickMark(dc, frame, h.PICKUP, h.NSRATIO, h.P_POLARITY, h.AMPPICKUP, duration, h.SAMPLE_INTERVAL,
             kPickPColor);
    PickMark(dc, frame, h.PICKUP_S, h.SN_S, h.S_POLARITY, h.AMPPICKUP_S, duration, h.SAMPLE_INTERVAL,
             kPickSColor);

    if (const SacHeader* sac = trace.GetSacHeader()) {
        SacTimeMark(dc, frame, sac->t3, *sac, kSacT3Color);
        SacTimeMark(dc, frame, sac->t4, *sac, kSacT4Color);
    }

    const double arrival = std::trunc(h.CALC_ARRIVAL / h.SAMPLE_INTERVAL);
    if (frame.Holds(arrival))
        VerticalMark(dc, SampleX(x0, xScale, static_cast<std::int64_t>(arrival) - first), y0,
                     h.STACK >= 1 ? 250 : 100, 25, kCalcArrivalColor);
}

void Draw(const QZ_WaveTrace& trace, DC& dc, int x0, int y0, int first, int last, float xScale, float yScale,
          int fill) {
    DrawSegment(trace, dc, x0, y0, first, last, xScale, yScale, fill, 0, platform::kBlack, 0);
}

void DrawFitted(const QZ_WaveTrace& trace, DC& dc, int x0, int y0, int width, int height) {
    const TraceHeader& h = trace.GetHeader();
    const int n = h.SAMPLES;
    const float* x = trace.GetSamples();
    if (n < 1 || !x)
        return;
    const double peak = -h.MIN < h.MAX ? h.MAX : -h.MIN;
    const float s = static_cast<float>(height / 2) / static_cast<float>(peak);
    const float mid = static_cast<float>(y0 - height / 2);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(n) + 4);
    for (int i = 0; i < n; ++i) {
        const std::int64_t px = x0 + static_cast<std::int64_t>(i) * width / n;
        points.push_back(Point{TruncateCoordinate(static_cast<double>(px)),
                               TruncateCoordinate(mid + LimitToPage(x[i] * s))});
    }
    ScopedPen pen(dc, Pen{PenStyle::Solid, 0, platform::kBlack});
    dc.Polyline(points.data(), static_cast<int>(points.size()));
}

int DrawAllFitted(const QZ_WaveData& data, DC& dc, int x0, int y0, int width, int height) {
    const int n = static_cast<int>(data.GetTraceList()->size());
    if (n < 1)
        return 0;
    const int d = height / n;
    int drawn = 0;
    for (int i = 0; i < n; ++i) {
        const QZ_WaveTrace* t = data.GetTrace(i);
        if (!t)
            continue;
        DrawFitted(*t, dc, x0, TruncateCoordinate(static_cast<double>(y0) - static_cast<double>(i) * d),
                   width, d);
        ++drawn;
    }
    return drawn;
}
