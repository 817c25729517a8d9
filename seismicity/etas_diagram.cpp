// Diagrams of a fitted self-exciting model: cumulative counts with the expected triggered and
// background counts, intensity and background on a log scale and a magnitude strip, against time and
// transformed time; the kernel of the exponential models.

#include "seismicity/self_excite.h"

#include "plot/axes.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace {

using platform::Point;

constexpr platform::ColorRef kRed = platform::Rgb(255, 0, 0);
constexpr platform::ColorRef kBlue = platform::Rgb(0, 0, 255);
constexpr platform::ColorRef kGreen = platform::Rgb(0, 160, 0);
constexpr platform::ColorRef kDarkRed = platform::Rgb(128, 0, 0);
constexpr platform::ColorRef kGrey = platform::Rgb(128, 128, 128);

// Draws nothing for fewer than two points, so an empty curve may be passed as it is.
void DrawLine(platform::DC& dc, const std::vector<Point>& points, platform::PenStyle style, int width,
              platform::ColorRef color) {
    if (points.size() < 2)
        return;
    platform::ScopedPen pen(dc, platform::Pen{style, width, color});
    dc.Polyline(points.data(), static_cast<int>(points.size()));
}

void Segment(platform::DC& dc, Point a, Point b, platform::PenStyle style, int width,
             platform::ColorRef color) {
    DrawLine(dc, {a, b}, style, width, color);
}

// Page mapping of one panel: x over [x0, x1], counts over [c0, c1], log rates over [l0, l1].
struct Panel {
    int left, top, width, height;
    double x0, x1, c0, c1, l0, l1;
    // Page y grows upwards: the bottom is top minus height, and both vertical mappings add to it.
    int bottom() const { return top - height; }
    bool Inside(double v) const { return v >= x0 && v <= x1; }
    // Needs x1 > x0, which DrawIntensity ensures before use. Values outside the range land outside
    // the panel rather than being cut. With left 0, width 8000 and a range of 0 to 100, 25 lands
    // on 2000.
    int X(double v) const { return left + static_cast<int>(std::lround((v - x0) / (x1 - x0) * width)); }
    int CountY(double n) const {
        return bottom() + static_cast<int>(std::lround((n - c0) / (c1 - c0) * height));
    }
    int RateY(double logRate) const {
        return bottom() + static_cast<int>(std::lround((logRate - l0) / (l1 - l0) * height));
    }
};

} // namespace

void QZ_SelfExcite::Draw(platform::DC& dc, int x, int y) {
    DrawIntensity(dc, x, y, 8000, 8000, 0.0, 8.0);
    if (params.model >= 2 && params.model <= 5)
        DrawKernel(dc, x + 10500, y, 8000, 8000);
}

// Stacks two panels, calendar time first and transformed time second, each with a magnitude strip,
// then prints the fit report under them. The transformed times are recomputed first because the
// second panel is drawn against them. Both panels share one set of triggering probabilities.
void QZ_SelfExcite::DrawIntensity(platform::DC& dc, int x, int y, int width, int height, double mMin,
                                  double mMax) {
    if (count < 1)
        return;
    ComputeTransformedTime();
    std::vector<float> prob(static_cast<size_t>(count));
    GetTriggerProbabilities(prob.data());
    const double* bg = BackgroundArray();
    const int model = params.model;
    const double tFirst = times[first];
    // A zero span would divide by zero in u and give the time grid below a zero step, so 1
    // replaces it.
    const double T = times[last] > tFirst ? times[last] - tFirst : 1.0;
    const bool trend = model == 1 || model == 4 || model == 5 || model == 13;
    const double days = timeUnitSeconds / 86400.0;

    auto background = [&](int k, double t) {
        // From model 15 on the rate is that of event k and steps from event to event; the other
        // models use one constant R0. The trend is a cubic in u, which runs from 0 at the first
        // fitted event to 1 at the last.
        double rate = model >= 15 ? bg[k] : params.R0;
        if (trend) {
            const double u = (t - tFirst) / T;
            rate += ((params.p3 * u + params.p2) * u + params.p1) * u;
        }
        return rate;
    };
    // lambda(t) with the events before k as parents.
    auto intensity = [&](int k, double t) {
        // The calendar panel asks with k = i + 1, which at the last event is one past the end of
        // the per-event background.
        double rate = background(std::min(k, count - 1), t);
        if (model >= 2) {
            for (int j = 0; j < k; ++j) {
                const double d = t - times[j];
                if (model <= 6)
                    rate += (params.a0 + params.a1 * d) * std::exp(-params.beta * d);
                else
                    rate +=
                        params.K0 * std::exp(params.alfa * magnitudes[j]) * std::pow(d + params.c, -params.p);
            }
        }
        return rate;
    };

    const int strip = height / 4;
    int nextTop = y;
    int lastBottom = y;
    for (int panelIndex = 0; panelIndex < 2; ++panelIndex) {
        const bool calendar = panelIndex == 0;
        Panel p{x,
                nextTop,
                width,
                height,
                0,
                1,
                static_cast<double>(indexAxisStart),
                static_cast<double>(indexAxisEnd),
                logRateMin,
                logRateMax};
        if (calendar) {
            p.x0 = (timeAxisStart - startDay) * days;
            p.x1 = p.x0 + timeAxisEnd * days;
        } else {
            p.x0 = indexRangeStart;
            p.x1 = indexRangeEnd;
        }
        // An empty axis range would make the mappings divide by zero.
        if (!(p.x1 > p.x0))
            p.x1 = p.x0 + 1.0;
        if (!(p.c1 > p.c0))
            p.c1 = p.c0 + 1.0;
        auto xOf = [&](int i) { return calendar ? times[i] * days : index[i]; };

        std::vector<Point> cumulative, bare, backgroundCount, rate, bgLine;
        double sumBare = 0.0, sumBackground = 0.0;
        // Positions are taken as ascending, so the loop may stop at the right edge. Events left of
        // the panel still enter the sums, so the curves come in at their true height.
        for (int i = 0; i < count; ++i) {
            const double xv = xOf(i);
            if (xv > p.x1)
                break;
            // The first event has no possible parent and is left out of both sums; at event i they
            // therefore add up to i, the height of the cumulative curve.
            if (i > 0) {
                sumBare += prob[i];
                sumBackground += 1.0 - prob[i];
            }
            if (!p.Inside(xv))
                continue;
            const int px = p.X(xv);
            cumulative.push_back({px, p.CountY(i)});
            if (i > 0) {
                bare.push_back({px, p.CountY(sumBare)});
                backgroundCount.push_back({px, p.CountY(sumBackground)});
            }
            const double b = background(i, times[i]);
            // A rate of zero or less has no logarithm; the point is dropped and the line joins its
            // neighbours.
            if (b > 0)
                bgLine.push_back({px, p.RateY(std::log10(b))});
            if (calendar) {
                // The intensity across the interval to the next event, on a grid of T / 1000.
                const double tEnd = i + 1 < count ? times[i + 1] : times[i];
                // The last event and events sharing a time have an empty interval; the second
                // condition lets them give one point, and the break below then ends the loop.
                for (double t = times[i]; t < tEnd || t == times[i]; t += T / 1000.0) {
                    // Event i counts as a parent here, so the curve shows the jump it causes. The
                    // transformed-time panel passes i instead and shows the rate just before the
                    // event.
                    const double v = intensity(i + 1, t);
                    if (v > 0 && p.Inside(t * days))
                        rate.push_back({p.X(t * days), p.RateY(std::log10(v))});
                    if (!(tEnd > times[i]))
                        break;
                }
            } else {
                const double v = intensity(i, times[i]);
                if (v > 0)
                    rate.push_back({px, p.RateY(std::log10(v))});
            }
        }
        DrawLine(dc, cumulative, platform::PenStyle::Solid, 30, platform::kBlack);
        DrawLine(dc, bare, platform::PenStyle::Solid, 20, kBlue);
        DrawLine(dc, backgroundCount, platform::PenStyle::Solid, 20, kGreen);
        DrawAxisY(dc, p.left, p.bottom(), p.height, 1, p.c0, p.c1, 0, "N", platform::kBlack);
        for (int i : {first, last}) {
            const double xv = xOf(i);
            if (p.Inside(xv))
                Segment(dc, {p.X(xv), p.bottom()}, {p.X(xv), p.top}, platform::PenStyle::Dot, 20, kRed);
        }
        Segment(dc, {p.left, p.CountY(p.c1)}, {p.left + p.width, p.CountY(p.c1)}, platform::PenStyle::Dot, 20,
                kRed);
        DrawLine(dc, rate, platform::PenStyle::Solid, 20, kRed);
        DrawLine(dc, bgLine, platform::PenStyle::Solid, 20, kDarkRed);
        Segment(dc, {p.left, p.top}, {p.left + p.width, p.top}, platform::PenStyle::Dot, 10, kGrey);
        DrawLogAxisY(dc, p.left + p.width, p.bottom(), p.height, -1, static_cast<int>(std::floor(p.l0)),
                     static_cast<int>(std::ceil(p.l1)), "Ramda", platform::kBlack);

        // Magnitude strip below the panel.
        const int stripTop = p.bottom() - 500;
        const int stripBottom = stripTop - strip;
        {
            platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 10, platform::kBlack});
            const double span = mMax > mMin ? mMax - mMin : 1.0;
            for (int i = 0; i < count; ++i) {
                const double xv = xOf(i);
                if (xv > p.x1)
                    break;
                if (!p.Inside(xv))
                    continue;
                // Magnitudes are stored relative to Mc, which is added back for display. Those
                // beyond mMin or mMax are drawn at the strip's limits; on a scale of 0 to 8,
                // magnitude 6 gives 0.75 of the height.
                const double fraction = std::clamp((magnitudes[i] + params.Mc - mMin) / span, 0.0, 1.0);
                const int px = p.X(xv);
                dc.MoveTo(px, stripBottom);
                dc.LineTo(px, stripBottom + static_cast<int>(std::lround(fraction * strip)));
            }
        }
        if (calendar)
            DrawDateAxis(dc, p.left, stripBottom, p.width, 0.0f, -1, timeAxisStart, p.x1 - p.x0, "Date", 0);
        else
            DrawAxisX(dc, p.left, stripBottom, p.width, -1, p.x0, p.x1, 0, "Transformed time",
                      platform::kBlack);
        DrawAxisY(dc, p.left, stripBottom, strip, 1, mMin, mMax, 0, "M", platform::kBlack);
        DrawAxisY(dc, p.left + p.width, stripBottom, strip, -1, mMin, mMax, 0, "M", platform::kBlack);
        // The axis labels under the strip take about 1500 units.
        lastBottom = stripBottom - 1500;
        nextTop = lastBottom - 2000;
    }

    std::string report;
    GetReport(report);
    dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    std::istringstream lines(report);
    std::string line;
    int ty = lastBottom - 250;
    while (std::getline(lines, line)) {
        dc.TextOut(x, ty, line);
        ty -= 400;
    }
}

// Plots g(t) around a zero line at mid-height, which leaves room for negative values of the
// exponential kernel. kernelTimeRange and kernelRange set the scales and must not be zero.
void QZ_SelfExcite::DrawKernel(platform::DC& dc, int x, int y, int width, int height) {
    {
        platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 10, platform::kBlack});
        dc.Rectangle(x, y - height, x + width, y);
        dc.MoveTo(x, y - height / 2);
        dc.LineTo(x + width, y - height / 2);
    }
    const double sx = width / static_cast<double>(kernelTimeRange);
    // The height spans -kernelRange to +kernelRange, so a value of kernelRange rises by half the
    // height.
    const double sy = height / static_cast<double>(2.0f * kernelRange);
    const int mid = y - height / 2;
    std::vector<Point> curve;
    // One point per 50 page units, 161 for a width of 8000.
    for (int i = 0; 50 * i <= width; ++i) {
        const double s = 50.0 * i / sx;
        const double g = params.model < 6 ? (params.a0 + params.a1 * s) * std::exp(-params.beta * s)
                                          : std::pow(s + params.c, -params.p);
        // The power law is infinite at s = 0 when c is 0, and such a point is skipped. The clamp
        // keeps the rounded value within the range of int.
        if (std::isfinite(g))
            curve.push_back({x + 50 * i, mid + static_cast<int>(std::lround(std::clamp(g * sy, -1e6, 1e6)))});
    }
    DrawLine(dc, curve, platform::PenStyle::Solid, 2, kRed);
    DrawAxisX(dc, x, y - height, width, -1, 0.0, kernelTimeRange, 0, "Time", platform::kBlack);
    DrawAxisY(dc, x + width, y - height, height, -1, -kernelRange, kernelRange, 0, "g(t)", platform::kBlack);
}
