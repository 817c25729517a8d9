/*
 * Turns pairs of E and N records into one magnitude per station, then into one for the event.
 * EstimateLocalMagnitude drives the loop: each turn hands a band and a threshold to Pass, which
 * measures both horizontals of a marked station through MeasureTrace and drops the station if
 * either fails. CombineStationMagnitudes reduces the list, and its result picks the next band or
 * ends the loop. Only band and threshold carry over between turns.
 */
#include "ae/local_magnitude.h"

#include "ae/strain_support.h"
#include "core/sort.h"
#include "wave/trace_ops.h"

#include <algorithm>
#include <cmath>

using namespace strain_detail;

double StationLocalMagnitude(double ampE, double ampN, double hypocentralKm) {
    const double a = 2080.0 * (ampE + ampN) / 2.0;
    // At 100 km both distance terms are zero, leaving log10(a) + 2.1.
    return std::log10(a) + 1.11 * std::log10(0.01 * hypocentralKm) + 0.00189 * (hypocentralKm - 100.0) + 2.1;
}

float CombineStationMagnitudes(std::vector<float> values) {
    const int k = static_cast<int>(values.size());
    if (k == 0)
        return -9.0f;
    // A lone station reading 2.0 yields -9, which makes EstimateLocalMagnitude try a higher band
    // although one station was counted.
    if (k == 1)
        return values[0] < 1.5f ? values[0] : -9.0f;
    if (k == 2) {
        if (std::abs(values[0] - values[1]) > 2.0f)
            return std::min(values[0], values[1]);
        return (values[0] + values[1]) / 2.0f;
    }
    return MedianFloat(values.data(), k);
}

namespace {

struct Measure {
    double amplitude = 0.0;
    bool passes = false;
};

float PeakAbs(const QZ_WaveTrace& t, long long from, long long to) {
    float peak = 0.0f;
    const long long end = std::min<long long>(to, t.GetSampleCount());
    for (long long i = std::max(0LL, from); i < end; ++i)
        peak = std::max(peak, std::abs(t.GetSample(i)));
    return peak;
}

Measure MeasureTrace(QZ_WaveTrace& t, float f1, float f2, float threshold) {
    Measure m;
    const SacHeader* sac = t.GetSacHeader();
    if (!sac || sac->delta <= 0)
        return m;
    Displacement keep(t, IsVelocity(t));
    BandPass(t, f1, f2);
    const double delta = sac->delta;
    const long long npts = sac->npts;
    // The noise window opens 2 s before t1: with t1 - b = 10 s and delta 0.01 it covers samples
    // 800 to 1000.
    long long n0 = static_cast<long long>((sac->t1 - sac->b - 2.0) / delta);
    if (n0 <= 0)
        n0 = 0;
    long long n1 = std::min(static_cast<long long>(n0 + 2.0 / delta), npts);
    if (n1 <= n0)
        n1 = n0 + 5;
    long long s0 = static_cast<long long>((sac->t2 - sac->b) / delta);
    if (s0 <= 0)
        s0 = 0;
    // The window grows with t2 - t1: 4 s between them gives 10 s of signal.
    const long long s1 = std::min(s0 + static_cast<long long>(2.5 * (sac->t2 - sac->t1) / delta), npts);
    const float noise = PeakAbs(t, n0, n1);
    const float signal = PeakAbs(t, s0, s1);
    // Only the amplitude is descaled; the ratio test compares two raw peaks of the same trace.
    m.amplitude = t.GetDescale() * signal;
    // A signal of 0 never passes (its logarithm has no value).
    m.passes = signal > 0.0f && !(signal < threshold * noise);
    return m;
}

// The station values of one pass.
std::vector<float> Pass(QZ_WaveData& record, float f1, float f2, float threshold) {
    std::vector<float> values;
    for (int k = 0; k < record.GetStationCount(); ++k) {
        const CStationObj* s = record.GetStation(k);
        if (!s || !s->marked)
            continue;
        QZ_WaveTrace* e = nullptr;
        QZ_WaveTrace* n = nullptr;
        for (QZ_WaveTrace* t : TracesOf(record, s)) {
            const char letter = t->GetHeader().CHANNEL_NAME[2];
            if (letter == 'E')
                e = t;
            else if (letter == 'N')
                n = t;
        }
        if (!e || !n)
            continue;
        const Measure me = MeasureTrace(*e, f1, f2, threshold);
        const Measure mn = MeasureTrace(*n, f1, f2, threshold);
        if (!me.passes || !mn.passes)
            continue;
        const double h = s->elevation / 1000.0 + e->GetSacHeader()->evdp;
        const double r = std::sqrt(h * h + static_cast<double>(s->distance) * s->distance);
        values.push_back(static_cast<float>(StationLocalMagnitude(me.amplitude, mn.amplitude, r)));
    }
    return values;
}

} // namespace

int EstimateLocalMagnitude(QZ_WaveData& record, float* magnitude, float f1, float f2,
                           std::vector<std::pair<float, float>>* bandsUsed) {
    float threshold = 2.5f;
    float m = -9.0f;
    int k = 0;
    for (int pass = 1;; ++pass) {
        if (bandsUsed)
            bandsUsed->emplace_back(f1, f2);
        const std::vector<float> values = Pass(record, f1, f2, threshold);
        k = static_cast<int>(values.size());
        m = CombineStationMagnitudes(values);
        // An empty first pass repeats the same band at 1.5, and the threshold then stays there.
        if (k == 0 && threshold > 1.55f) {
            threshold = 1.5f;
            if (pass >= 8)
                break;
            continue;
        }
        if (pass >= 8)
            break;
        if (m < 0.0f && f2 < 40.0f) {
            f1 *= 2.0f;
            f2 *= 2.0f;
            continue;
        }
        // Only the lower corner moves. If m stays 2.5 from f1 = 0.5, passes follow at 0.25, 0.125
        // and 0.0625, then the loop ends.
        const float before = f1;
        f1 /= 2.0f;
        if (!((m > 3.0f && before > 0.01f) || (m > 2.0f && before > 0.1f) || (m > 1.0f && before > 1.0f)))
            break;
    }
    if (magnitude)
        *magnitude = m;
    return k;
}
