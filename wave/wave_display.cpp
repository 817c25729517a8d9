#include "wave/wave_display.h"

#include "core/spline.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Offsets beyond this are clamped: far off any page, yet every sum below stays an int.
constexpr double kOffsetLimit = 1.0e9;

int ClampToInt(std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

float ResetTimeScale(std::int64_t sampleCount) {
    // A record without samples gets the scale of a full window.
    if (sampleCount <= 0)
        return 16384.0f / static_cast<float>(kResetMaxSamples);
    const double x = 16384.0 / static_cast<double>(sampleCount);
    double s;
    if (x > 10.0)
        s = std::floor(x / 5.0) * 5.0;
    else if (x > 2.0)
        s = std::floor(x);
    else if (x > 0.2)
        s = std::floor(10.0 * x) / 10.0;
    else if (x > 0.02)
        s = std::floor(100.0 * x) / 100.0;
    else
        s = NiceFloor(x);
    return static_cast<float>(s);
}

std::int32_t ResetTraceInterval(int n) {
    int d;
    if (n <= 5)
        d = 2000;
    else if (n <= 10)
        d = 1500;
    else if (n <= 20)
        d = 750;
    else if (n <= 30)
        d = 300;
    else
        d = 15000 / n;
    return static_cast<std::int32_t>(std::trunc(NiceFloor(static_cast<double>(d))));
}

float RoundAmplitudeRange(float range) {
    // The ladder runs in single precision: each product is a double rounded to float, so the results lie
    // just below the round values, as stored records and views have always shown them.
    float l = 0.00001f;
    while (l < 1e8f) {
        if (range < l)
            return static_cast<float>(l * 0.5);
        l = static_cast<float>(l * 5.0);
        if (range < l)
            return static_cast<float>(l * 0.2);
        l = l + l;
    }
    return range;
}

int QZ_WaveData::ResetDisplay() {
    WaveDisplay& d = display;
    d = WaveDisplay();
    // A record opens with each trace filling its row: unnormalised, samples of most units draw as flat
    // lines or as scribbles far beyond their row.
    d.normalize = 1;

    const QZ_WaveTrace* first = GetTrace(0);
    const std::int64_t n0 = first ? first->GetSampleCount() : 0;
    const double dt0 = first ? first->GetSampleInterval() : 0.0;
    d.firstSample = 0;
    d.sampleCount = std::min<std::int64_t>(std::max<std::int64_t>(n0, 0), kResetMaxSamples);
    d.timeScale = ResetTimeScale(d.sampleCount);

    const int n = header.traceCount;
    d.traceInterval = ResetTraceInterval(n);
    d.totalHeight = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(d.traceInterval) * std::max(n, 0), 25000));

    float ampMax = -1e10f, ampMin = 1e10f, minDelay = 1e10f, lastEnd = 0.0f;
    for (auto& t : traces) {
        t->UpdateRange(false);
        const TraceHeader& h = t->GetHeader();
        ampMax = std::max(ampMax, static_cast<float>(h.MAX));
        ampMin = std::min(ampMin, static_cast<float>(h.MIN));
        minDelay = std::min(minDelay, static_cast<float>(h.DELAY));
        lastEnd = static_cast<float>(static_cast<double>(h.SAMPLES) * h.SAMPLE_INTERVAL + h.DELAY);
    }
    if (traces.empty())
        ampMax = ampMin = 0.0f;
    if (minDelay > 0.0f)
        minDelay = 0.0f;
    d.ampMax = ampMax;
    d.ampMin = ampMin;
    d.minDelay = minDelay;
    d.lastEnd = lastEnd;

    d.windowStart = static_cast<float>(static_cast<double>(d.firstSample) * dt0);
    d.windowLength = static_cast<float>(static_cast<double>(d.sampleCount) * dt0);
    d.ampRange = RoundAmplitudeRange(ampMax - ampMin);

    return SelectStation(0);
}

int QZ_WaveData::GetTraceOffsetY(int position, int base) const {
    const double d = display.traceInterval;
    double f = 0.0;
    const QZ_WaveTrace* t = GetTrace(position);
    switch (display.layoutMode) {
    case kLayoutChannel:
        f = -d * position;
        break;
    case kLayoutPairs:
        f = -2.0 * d * (position / 2);
        break;
    case kLayoutReceiverZ:
        if (t)
            f = -d * t->GetHeader().RECEIVER_LOCATION[2];
        break;
    case kLayoutSqrtReceiverZ:
        if (t)
            f = -d * std::sqrt(t->GetHeader().RECEIVER_LOCATION[2]);
        break;
    case kLayoutLogReceiverZ:
        if (t)
            f = -d * std::log10(t->GetHeader().RECEIVER_LOCATION[2]);
        break;
    default:
        if (t)
            f = -d * t->SourceDistance();
        break;
    }
    // A zero or negative receiver z has no root or logarithm: such a trace goes to the top row instead
    // of an undefined conversion; offsets far off the page are clamped.
    if (!std::isfinite(f))
        f = 0.0;
    f = std::clamp(f, -kOffsetLimit, kOffsetLimit);
    const std::int64_t y = static_cast<std::int64_t>(base) + static_cast<std::int64_t>(std::trunc(f)) -
                           display.traceInterval / 2;
    return ClampToInt(y);
}

void QZ_WaveData::GetTraceOffsetRange(int* sum, int* top) const {
    if (traces.empty())
        return;
    int largest = -30000, smallest = 30000;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const int y = GetTraceOffsetY(static_cast<int>(i), 0);
        largest = std::max(largest, y);
        smallest = std::min(smallest, y);
    }
    if (top)
        *top = largest;
    if (sum)
        *sum = ClampToInt(static_cast<std::int64_t>(smallest) + largest);
}
