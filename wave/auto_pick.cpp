/*
 * Finds wave onsets in traces, stores them as picks with amplitude and polarity, computes spectra
 * and writes picks to a text file. The pickers copy a scaled window into a series whose data start
 * at element 1, search it with autoregressive models and turn the position found back into a trace
 * index. One family refines an AIC pick through SearchOnset, the other looks for a change point.
 * The spectra pad with zeros wherever their window leaves the trace. AutoPick is the parallel
 * path, and it must use up the shared random sequence exactly as a serial run would.
 */
#include "wave/auto_pick.h"

#include "core/crand.h"
#include "core/fft.h"
#include "core/file_io.h"
#include "core/save_file.h"
#include "core/signal.h"
#include "core/text.h"
#include "wave/tsana.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAicMargin = 64;
constexpr int kFineWindow = 256;
constexpr int kMaxOnsetWindow = 16396;

// Samples x 200 / range: the pickers' series have the same size whatever the trace's units.
double RangeScale(const QZ_WaveTrace& t, double target) {
    const double range = t.GetRangeMax() - t.GetRangeMin();
    // A flat trace, or a range so small that the quotient overflows, gets the plain target as its
    // factor, so the series stays finite. A range of 4 with a target of 200 gives the factor 50.
    return range > 0.0 && std::isfinite(target / range) ? target / range : target;
}

// Here the larger absolute end of the range is brought to the target: -3 .. 2 with a target of
// 1000 gives 333.3. RangeScale uses the full span of 5 instead.
double PeakScale(const QZ_WaveTrace& t, double target) {
    const double peak = std::max(std::fabs(t.GetRangeMax()), std::fabs(t.GetRangeMin()));
    return peak > 0.0 && std::isfinite(target / peak) ? target / peak : target;
}

// The window start .. start + n - 1 cut to the trace; 0 when nothing of it lies inside.
int WindowLength(const QZ_WaveTrace& t, int start, int n) {
    if (start < 0 || !t.GetSamples() || start >= t.GetSampleCount())
        return 0;
    // A trace of 400 samples with start 390 and n = 20 gives 10. A negative n gives 0, so callers
    // need only one test.
    return std::max(0, std::min(n, t.GetSampleCount() - start));
}

// Gives -0.500 .. 0.499 in steps of 0.001. Each call takes one number from the shared generator;
// AutoPick repeats the formula with its own generator, so the two have to stay alike.
double Dither() {
    return (KelmuRand() % 1000 - 500) * 0.001;
}

// The onset search on z(1..n): a coarse AIC pick (or the initial pick when it is >= 1), refined on a
// running median of the 256 samples around it. p is a position in z; false when the coarse search fails.
bool SearchOnset(QZ_Ary_& z, int n, int initialPick, int& p, double& sn) {
    p = 0;
    sn = 0.0;
    // The data are elements 1 .. n, which takes n + 1 elements.
    if (n < 1 || z.Count() <= n)
        return false;
    QZ_Ary_ work1(n), work2(n), curve(n);
    if (work1.Count() == 0 || work2.Count() == 0 || curve.Count() == 0)
        return false;
    QZ_TSanaAR ar;
    QZ_TSana::RemoveMean(z, n, n / 4);
    // An initial pick counts from the start of the window, like p, and not from the start of the
    // trace.
    const bool fromInitial = initialPick >= 1;
    if (fromInitial)
        p = initialPick;
    else if (ar.PickAic(z, n, kAicMargin, p, sn, work1, curve.ItemPtr(0)) != 0)
        return false;

    const int L = std::min(n, kFineWindow);
    // The fine window is centred on p and pushed back inside the series: with n = 1000 and p =
    // 990, g falls from 862 to 744 and the window is 744 .. 999.
    int g = std::max(p - L / 2, 1);
    // At least 1: element 0 of a series is not data.
    if (n < g + L)
        g = std::max(n - L, 1);
    // The window moves to the front in place. Reading never falls behind writing because g >= 1.
    // From here on z holds only this window, so callers cannot use it as their series any more.
    for (int k = 1; k <= L; ++k)
        z.SetAt(k, z.GetAt(g + k - 1));
    QZ_TSana::RunningMedian(z, L, 4);
    QZ_TSana::RemoveMean(z, L, L);

    int p1 = 0, p2 = 0, f1 = 1, f2 = 1;
    double sn1 = 0.0, sn2 = 0.0;
    ar.PickTwoSided(z, L, kAicMargin, p1, sn1, f1, p2, sn2, f2, work1, work2, curve.ItemPtr(0));
    // A flag of 0 marks a usable candidate; both start at 1.
    const bool ok1 = f1 == 0, ok2 = f2 == 0;
    bool replaced = false;
    if (ok1 || ok2) {
        // Positions in the fine window become positions in the series: 100 with g = 744 becomes
        // 843.
        p1 += g - 1;
        p2 += g - 1;
        // The earliest usable candidate wins. A coarse pick competes with them, whereas an initial
        // pick only places the window: the large start value lets any candidate replace it.
        if (fromInitial)
            p = 99999;
        if (ok1 && p1 < p) {
            p = p1;
            sn = sn1;
            replaced = true;
        }
        if (ok2 && p2 < p) {
            p = p2;
            sn = sn2;
            replaced = true;
        }
    }
    // An initial pick that no candidate replaced is kept with a ratio of 0. A coarse pick that was
    // kept gets its ratio from the fine window, provided it lies at least 64 samples from both of
    // its ends.
    if (fromInitial && !ok1 && !ok2)
        sn = 0.0;
    else if (!replaced && g + kAicMargin <= p && p <= g + L - kAicMargin)
        ar.SnrFromPrediction(z, L, kAicMargin, p - g + 1, sn, work1);
    return true;
}

// +1 when the five samples after the pick sum above the five before it, -1 otherwise; 0 near the
// window's ends.
int OnsetPolarity(const QZ_WaveTrace& t, int s0, int n, int pick) {
    // The five samples on either side then lie inside the window, which the callers have already
    // cut to the trace.
    if (!(s0 + 6 < pick && pick < s0 + n - 6))
        return 0;
    const float* x = t.GetSamples();
    float before = 0.0f, after = 0.0f;
    for (int k = 1; k <= 5; ++k) {
        before += x[pick - k];
        after += x[pick + k];
    }
    return before < after ? 1 : -1;
}

// There is no range check: start and n must come from WindowLength. With dither on, one random
// number is taken per sample, in order.
void FillScaled(const QZ_WaveTrace& t, int start, int n, double scale, bool dither, QZ_Ary_& z) {
    const float* x = t.GetSamples();
    for (int k = 1; k <= n; ++k) {
        double v = x[start + k - 1] * scale;
        if (dither)
            v += Dither();
        z.SetAt(k, v);
    }
}

// Each trace has its own result slot, so the parallel search needs no lock. p counts from the
// start of the window.
struct TracePick {
    int n = 0;
    int p = 0;
    double sn = 0.0;
    bool found = false;
};

// Touches no trace but its own, which lets AutoPick call it from several threads. The delay is
// measured but not kept.
void StorePick(QZ_WaveTrace& t, int start, int n, int pick, double sn) {
    t.SetPickP(pick, static_cast<float>(sn));
    float delay = 0.0f;
    MeasurePickAmplitude(t, pick, &delay);
    t.SetPolarity(static_cast<std::int16_t>(OnsetPolarity(t, start, n, pick)));
}

// The change-point search with margin 50 on samples g .. g + m - 1 scaled by `scale`, plus a Gaussian
// dither restarted for every series. q is the candidate index; false when the window does not hold it.
bool ChangePoint(const QZ_WaveTrace& t, int g, int m, int order, double scale, int margin, double* curve,
                 int& q) {
    q = -1;
    // The sum is taken in 64 bits so that a large start cannot wrap around and pass the test.
    if (g < 0 || m < 1 || !t.GetSamples() || static_cast<std::int64_t>(g) + m > t.GetSampleCount())
        return false;
    QZ_Ary_ z(m);
    if (z.Count() == 0)
        return false;
    int seed = -1;
    const float* x = t.GetSamples();
    for (int k = 1; k <= m; ++k)
        z.SetAt(k, x[g + k - 1] * scale + QZ_TSana::GaussianRandom(seed));
    std::vector<double> own;
    // The search needs room for its curve. A caller that wants none gets a local buffer, dropped
    // on return.
    if (!curve) {
        own.assign(std::max(m, 1), 0.0);
        curve = own.data();
    }
    QZ_TSanaAR ar;
    q = ar.PickChangePoint(z, m, order, 1, margin, m - margin, m, curve, 1);
    return q >= 0;
}

// Change point on g .. h - 1, refined by PickArAic around it; the change point is kept as the pick.
bool PickChangePointWindow(QZ_WaveTrace& t, int g, int h, int order) {
    // Both margins of 50 must fit, so 100 samples are the least.
    if (h - g <= 99)
        return false;
    int q = -1;
    if (!ChangePoint(t, g, h - g, order, RangeScale(t, 200.0), 50, nullptr, q))
        return false;
    // The candidates start at element 50 of the series, which is sample g + 49: g = 1000 and q =
    // 30 give 1079, and the refinement covers the 256 samples from 951. SetPickP has to come
    // second because PickArAic stores a pick of its own; the amplitude and polarity it measured
    // remain.
    PickArAic(t, g + 49 + q - 128, kFineWindow);
    t.SetPickP(g + 49 + q, 10.0f);
    return true;
}

// Sample start + k of t (physical, less AVG), 0 outside the trace: windows longer than the trace are
// padded rather than read past its end.
double WindowSample(const QZ_WaveTrace& t, std::int64_t i) {
    if (i < 0 || i >= t.GetSampleCount())
        return 0.0;
    // The stored mean is in descaled units, so it is subtracted after the multiplication.
    return t.GetSample(i) * t.GetDescale() - t.GetRangeAvg();
}

// Segment length of the FFT spectra: m bins from 4m samples inside the trace where they fit.
void FftSegment(const QZ_WaveTrace& t, int& start, int length, int& m) {
    const int count = t.GetSampleCount();
    // A length under 32 stands for everything from start to the end of the trace.
    if (length < 32)
        length = count - start;
    // m becomes the largest power of two, but at least 16, for which 4m samples fit the length:
    // 1000 gives f = 256 and m = 128, hence 512 samples.
    std::int64_t f = 32;
    while (4 * f <= length)
        f *= 2;
    m = static_cast<int>(f / 2);
    // A segment that passes the end is moved back. If the trace is too short even from its first
    // sample, the bins are halved: 300 samples with a length of 1000 start with m = 128 and end
    // with m = 64, using 256 samples from 0.
    if (count < static_cast<std::int64_t>(start) + 4 * m) {
        start = count - 4 * m;
        if (start < 0) {
            m = static_cast<int>(f / 4);
            start = 0;
        }
    }
}

// The two forms differ in segment length as well as in scale: a length of 1000 gives m = 128 in
// the double form and m = 256 in the float form.
template <class T>
int AmplitudeSpectrumT(const QZ_WaveTrace& t, T* out, int start, int length, float t1, float t2,
                       bool doubleForm) {
    if (length < 32)
        length = t.GetSampleCount() - start;
    std::int64_t f = 32;
    while (length >= (doubleForm ? 4 : 2) * f)
        f *= 2;
    const int m = static_cast<int>(f / 2);
    // The whole window loses its mean and is tapered; the m-point transform takes its first m samples
    // (a window shorter than m is followed by zeros). The window is under 8m samples.
    const int w = std::max(length, 0);
    std::vector<double> s(std::max(w, m), 0.0);
    for (int k = 0; k < w; ++k) {
        const std::int64_t i = static_cast<std::int64_t>(start) + k;
        s[k] = i >= 0 && i < t.GetSampleCount() ? t.GetSample(i) : 0.0;
    }
    if (w > 0) {
        RemoveMean(s.data(), w, 0);
        TaperEnds(s.data(), w, t1, t2);
    }
    // Real and imaginary parts alternate; the imaginary parts stay zero because the signal is
    // real.
    std::vector<double> c(4 * static_cast<std::size_t>(m), 0.0);
    for (int k = 0; k < m; ++k)
        c[2 * k] = s[k];
    QZ_FFT::Four1(c.data(), m, 1);
    const double dt = t.GetSampleInterval();
    const double scale = doubleForm ? (1.0 / dt) / m : dt / m;
    // All m bins are written, so `out` must hold m values. For a real signal, bins k and m - k
    // have the same size.
    for (int k = 0; k < m; ++k)
        out[k] = static_cast<T>(std::hypot(c[2 * k], c[2 * k + 1]) * scale);
    return m;
}

// The P onset time of a pick file: single precision, never negative.
double PickFileTime(const QZ_WaveTrace& t) {
    const float time = static_cast<float>(t.GetPickTimeP());
    return time < 0.0f ? 0.0 : time;
}

} // namespace

// Returns the trace index of the pick, or 0 when the window is empty, memory runs out or the
// coarse search fails; the trace then keeps its earlier pick.
int PickArAic(QZ_WaveTrace& t, int start, int n) {
    n = WindowLength(t, start, n);
    if (n < 1)
        return 0;
    QZ_Ary_ z(n);
    if (z.Count() == 0)
        return 0;
    FillScaled(t, start, n, RangeScale(t, 200.0), true, z);
    int p = 0;
    double sn = 0.0;
    if (!SearchOnset(z, n, 0, p, sn))
        return 0;
    // Element p of the series is sample start + p - 1, so the stored pick is the sample that
    // follows it.
    const int pick = start + p;
    t.SetPickP(pick, 10.0f);
    t.SetSnRatio(sn);
    float delay = 0.0f;
    MeasurePickAmplitude(t, pick, &delay);
    t.SetPolarity(static_cast<std::int16_t>(OnsetPolarity(t, start, n, pick)));
    return pick;
}

// Returns the pick of the last trace, or 0 as soon as one trace fails. Traces before the failing
// one still receive their new picks, but the modification is recorded only when all succeed.
// Lengths and random offsets are worked out serially, then the search and the storing run in
// parallel.
int AutoPick(QZ_WaveData& d, int start, int n) {
    const int count = d.GetTraceCount();
    // Every trace takes its dither from the shared sequence at the place a plain loop would reach it,
    // found by jumping the generator ahead, so the traces are searched in any order on any thread.
    // The picking stops at the first trace without a window or an onset. The generator then stands
    // where the block-wise drawing always left it: past the 128-trace block of the failure, and past the
    // block after it when the failing block held no empty window.
    constexpr int kBlock = 128;
    // offset[i] is how many random numbers the traces before i use, one per sample: windows of
    // 300, 300 and 200 give 0, 300, 600 and 800. Entries beyond the first empty window stay unset.
    std::vector<std::int64_t> offset(static_cast<std::size_t>(count) + 1, 0);
    std::vector<int> length(static_cast<std::size_t>(count), 0);
    int end = count; // first trace with an empty window
    for (int i = 0; i < count; ++i) {
        const int m = WindowLength(*d.GetTrace(i), start, n);
        if (m < 1) {
            end = i;
            break;
        }
        length[i] = m;
        offset[i + 1] = offset[i] + m;
    }
    // All threads start from this copy. The shared generator does not move until the very end,
    // when it is advanced once for all traces.
    const KelmuRandom15 base = KelmuRandShared();
    std::vector<TracePick> picks(static_cast<std::size_t>(end));
    int stop = end; // first trace whose search fails
#pragma omp parallel
    {
        // Each thread keeps one series and replaces it only when a longer window comes up.
        std::unique_ptr<QZ_Ary_> z;
#pragma omp for schedule(dynamic, 4)
        for (int i = 0; i < end; ++i) {
            TracePick& job = picks[i];
            const QZ_WaveTrace& t = *d.GetTrace(i);
            job.n = length[i];
            job.found = false;
            if (!z || z->Count() < job.n + 1)
                z.reset(new (std::nothrow) QZ_Ary_(job.n));
            // No exception may leave the parallel region, hence the non-throwing allocation. A
            // trace without memory keeps found = false and counts as failed.
            if (!z || z->Count() < job.n + 1)
                continue;
            KelmuRandom15 gen = base;
            gen.Discard(static_cast<std::uint64_t>(offset[i]));
            const double scale = RangeScale(t, 200.0);
            const float* x = t.GetSamples() + start;
            // This must match FillScaled with dither: one number per sample, in the same order, or
            // the offsets no longer fit.
            for (int k = 1; k <= job.n; ++k)
                z->SetAt(k, x[k - 1] * scale + (gen.Next() % 1000 - 500) * 0.001);
            job.found = SearchOnset(*z, job.n, 0, job.p, job.sn);
        }
#pragma omp single
        // The barrier after the search loop guarantees that all results are present, and the one
        // after this block lets every thread see `stop` before storing begins.
        for (int i = 0; i < end; ++i)
            if (!picks[i].found) {
                stop = i;
                break;
            }
#pragma omp for schedule(dynamic, 4)
        for (int i = 0; i < stop; ++i) {
            const TracePick& job = picks[i];
            StorePick(*d.GetTrace(i), start, job.n, start + job.p, job.sn);
        }
    }
    if (stop < count) {
        // With 400 traces, all with windows, and a failure at 130, the block ends at 256 and the
        // generator moves on to offset[384]. With an empty window at trace 200 it stops at
        // offset[200] instead, the last entry that is set.
        const int b1 = std::min(count, stop / kBlock * kBlock + kBlock);
        const int drawnTo = end >= b1 && b1 < count ? std::min(count, b1 + kBlock) : b1;
        KelmuRandDiscard(static_cast<std::uint64_t>(offset[std::min(end, drawnTo)]));
        return 0;
    }
    KelmuRandDiscard(static_cast<std::uint64_t>(offset[count]));
    d.AddModification();
    return count > 0 ? start + picks[count - 1].p : 0;
}

// Uses a fixed factor of 1000 and no dither, so unlike PickArAic it leaves the shared random
// sequence alone. It stores no amplitude either.
int PickTraceOnset(QZ_WaveData& d, const OnsetPickSettings& s) {
    QZ_WaveTrace* t = d.GetTrace(s.trace);
    if (!t)
        return 0;
    const int last = s.lastSample <= 0 ? t->GetSampleCount() - 1 : s.lastSample;
    // The window ends 24 samples short of the last sample: 100 to 1123 gives 999. The cap also
    // keeps positions below the start value of 99999 in SearchOnset.
    const int want = static_cast<int>(
        std::min<std::int64_t>(static_cast<std::int64_t>(last) - s.firstSample - 24, kMaxOnsetWindow));
    const int n = WindowLength(*t, s.firstSample, want);
    if (n < 1)
        return 0;
    QZ_Ary_ z(n);
    if (z.Count() == 0)
        return 0;
    FillScaled(*t, s.firstSample, n, 1000.0, false, z);
    int p = 0;
    double sn = 0.0;
    if (!SearchOnset(z, n, s.initialPick, p, sn))
        return 0;
    const int pick = s.firstSample + p;
    t->SetPickP(pick, static_cast<float>(sn));
    t->SetPolarity(static_cast<std::int16_t>(OnsetPolarity(*t, s.firstSample, n, pick)));
    return pick;
}

float MeasurePickAmplitude(QZ_WaveTrace& t, int p, float* delay) {
    if (delay)
        *delay = 0.0f;
    const int n = t.GetSampleCount();
    const float* x = t.GetSamples();
    // At least one sample must follow the pick. Otherwise the result is 0 and the stored amplitude
    // is left as it was.
    if (!x || p < 0 || p + 1 >= n)
        return 0.0f;
    // The threshold starts as the mean absolute value from the start of the trace through the
    // pick, that is, the level before the onset.
    double a = 0.0;
    for (int k = 0; k <= p; ++k)
        a += std::fabs(x[k]);
    a /= p + 1;
    int i = p + 1;
    // Each larger sample becomes the new peak and the new threshold. The scan ends once the peak
    // is at least 10 samples back and the product with it falls below 1 in raw units, typically at
    // a change of sign. If nothing exceeds the threshold, the sample after the pick is used.
    for (int j = p + 1; j < n; ++j) {
        if (std::fabs(x[j]) > a) {
            i = j;
            a = std::fabs(x[j]);
        } else if (j - i > 9 && x[j] * x[i] < 1.0f) {
            break;
        }
    }
    // The value keeps its sign and is in raw units, without the descale.
    const float value = x[i];
    t.SetAmpPickup(value);
    if (delay)
        *delay = static_cast<float>((i - p) * t.GetSampleInterval());
    if (SacHeader* sac = t.GetSacHeader()) {
        sac->user1 = value;
        SetSacFieldText(sac->kuser1, "Ap");
    }
    return value;
}

void MeasurePickAmplitudes(QZ_WaveData& d) {
    for (auto& t : *d.GetTraceList()) {
        float delay = 0.0f;
        MeasurePickAmplitude(*t, t->GetPickP(), &delay);
    }
    d.AddModification();
}

// Stores the pick alone; amplitude, polarity and the signal ratio are not measured here.
void PickChangePointAt(QZ_WaveTrace& t, int start, int n, int order) {
    int q = -1;
    if (ChangePoint(t, start, n, order, PeakScale(t, 1000.0), 50, nullptr, q))
        t.SetPickP(start + 49 + q, 10.0f);
}

// Returns the candidate number counted from the margin, not a trace index, or -1 on failure. No
// pick is stored.
int ChangePointCurve(QZ_WaveTrace& t, int start, int n, int order, double* curve, int margin) {
    int q = -1;
    ChangePoint(t, start, n, order, PeakScale(t, 1000.0), margin, curve, q);
    return q;
}

void PickAroundSacT1(QZ_WaveData& d, float before, float after, int order) {
    for (auto& tp : *d.GetTraceList()) {
        QZ_WaveTrace& t = *tp;
        SacHeader* sac = t.GetSacHeader();
        // Written as a negation so that a NaN interval is rejected as well.
        if (!sac || !(sac->delta > 0.0f))
            continue;
        // The window is computed before picking, because SetPickP writes the new pick back into
        // t1. With t1 = 12, b = 2, before = 1 and delta = 0.01 it starts near sample 900.
        const double g0 = std::trunc((sac->t1 - sac->b - before) / sac->delta);
        const double h0 = std::trunc((sac->t1 - sac->b + after) / sac->delta);
        if (!std::isfinite(g0) || !std::isfinite(h0))
            continue;
        const int npts = std::min(sac->npts, t.GetSampleCount());
        // Clamping comes before the conversion, since a double outside the range of int has no
        // defined result.
        const int g = static_cast<int>(std::clamp(g0, 0.0, static_cast<double>(npts)));
        const int h = static_cast<int>(std::clamp(h0, 0.0, static_cast<double>(npts)));
        if (PickChangePointWindow(t, g, h, order))
            SetSacFieldText(sac->kt1, "tp_oa");
    }
}

void PickChangePointAll(QZ_WaveData& d, int start, int n, int order) {
    for (auto& t : *d.GetTraceList()) {
        // A start outside the trace gives m = 0, and the length test in PickChangePointWindow then
        // skips the trace.
        const int m = WindowLength(*t, start, n);
        PickChangePointWindow(*t, start, start + m, order);
    }
}

int ArSpectrum(const QZ_WaveTrace& t, double* out, int start, int n, int nf, int subtractMax,
               float taperStart, float taperEnd) {
    if (n < 1 || !out)
        return 0;
    QZ_Ary_ z(n), coefficients(TSANA_MAX_ORDER + 1);
    if (z.Count() == 0 || coefficients.Count() == 0)
        return 0;
    // The model is fitted to physical values; positions outside the trace count as zero, so any
    // start is allowed.
    for (int k = 1; k <= n; ++k) {
        const std::int64_t i = static_cast<std::int64_t>(start) + k - 1;
        z.SetAt(k, i >= 0 && i < t.GetSampleCount() ? t.GetSample(i) * t.GetDescale() : 0.0);
    }
    RemoveMean(z.ItemPtr(1), n, 0);
    TaperEnds(z.ItemPtr(1), n, taperStart, taperEnd);
    QZ_TSanaAR ar;
    int order = 0;
    double variance = 0.0;
    // The fit supplies the coefficients, the order and the residual variance, and the spectrum is
    // computed from these three.
    ar.FitArAic(z, n, coefficients, order, variance, 20);
    ar.ArPowerSpectrum(coefficients, order, nullptr, 0, variance, out, nf, subtractMax != 0, true);
    return nf;
}

// Returns the number of bins, which follows from the length and the trace, so `out` must have room
// for that many. FftSegment may also move the start.
int FftSpectrum(const QZ_WaveTrace& t, double* out, int a, int normalise, int start, int length,
                float taperStart, float taperEnd) {
    int m = 0;
    FftSegment(t, start, length, m);
    std::vector<double> s(4 * static_cast<std::size_t>(m));
    for (int k = 0; k < 4 * m; ++k)
        s[k] = WindowSample(t, static_cast<std::int64_t>(start) + k);
    RemoveMean(s.data(), 4 * m, 0);
    TaperEnds(s.data(), 4 * m, taperStart, taperEnd);
    QZ_FFT::Spectrum(s.data(), out, m, 1, 0, a, normalise);
    return m;
}

int FftSpectrumFloat(const QZ_WaveTrace& t, float* out, int a, int b, int start, int length, float taperStart,
                     float taperEnd) {
    int m = 0;
    FftSegment(t, start, length, m);
    std::vector<float> s(4 * static_cast<std::size_t>(m));
    // The mean is subtracted in double and only then is the value narrowed, which keeps small
    // signals on a large offset.
    for (int k = 0; k < 4 * m; ++k)
        s[k] = static_cast<float>(WindowSample(t, static_cast<std::int64_t>(start) + k));
    RemoveMean(s.data(), 4 * m, 0);
    TaperEnds(s.data(), 4 * m, taperStart, taperEnd);
    QZ_FFT::Spectrum(s.data(), out, m, 1, 0, a, b);
    return m;
}

int AmplitudeSpectrum(const QZ_WaveTrace& t, double* out, int start, int length, float taperStart,
                      float taperEnd) {
    return AmplitudeSpectrumT(t, out, start, length, taperStart, taperEnd, true);
}

int AmplitudeSpectrumFloat(const QZ_WaveTrace& t, float* out, int start, int length, float taperStart,
                           float taperEnd) {
    return AmplitudeSpectrumT(t, out, start, length, taperStart, taperEnd, false);
}

int ExportPicks(const QZ_WaveData& d, const std::string& path, bool shortForm) {
    const int count = d.GetTraceCount();
    int S = d.GetFileHeader()->NUMBER_SOURCES, R = d.GetFileHeader()->NUMBER_RECEIVERS;
    // The source and receiver counts are used only if they account for every trace: 2 x 12 fits 24
    // traces, while 23 traces are written as one source with 23 receivers.
    if (!(S >= 0 && R >= 0 && S * R == count)) {
        S = 1;
        R = count;
    }
    // One trace without a positive pick stops the export before anything is written.
    for (int i = 0; i < S; ++i)
        for (int j = 0; j < R; ++j)
            if (d.GetTrace(j + R * i)->GetPickP() <= 0)
                return 0;
    // The receivers of one source follow each other: with R = 12, source 1 and receiver 3 are
    // trace 15.
    auto trace = [&](int i, int j) -> const QZ_WaveTrace& { return *d.GetTrace(j + R * i); };
    std::string text;
    char line[128];
    if (shortForm) {
        text += "Wave_file: " + d.path + "\n";
        // The short form numbers sources and receivers from 1, the long form numbers its sources
        // from 0.
        for (int i = 1; i <= S; ++i)
            for (int j = 1; j <= R; ++j) {
                const QZ_WaveTrace& t = trace(i - 1, j - 1);
                std::snprintf(line, sizeof line, "%2d=>%2d\t%f\t%f\n", i, j, PickFileTime(t),
                              t.GetAmpPickup());
                text += line;
            }
    } else {
        text += "Arrival_time\n";
        text += "Program: Kelmu\n";
        text += "Wave_file: " + d.path + "\n";
        const char* sections[2] = {"<TRAVEL_TIME: %d %d>\n", "<AMPLITUDE: %d %d>\n"};
        // Both sections repeat the signal ratios, divided by 10, on a line below the values of
        // each source.
        for (int section = 0; section < 2; ++section) {
            std::snprintf(line, sizeof line, sections[section], S, R);
            text += line;
            for (int i = 0; i < S; ++i) {
                std::snprintf(line, sizeof line, "_Source: %d\n", i);
                text += line;
                for (int j = 0; j < R; ++j) {
                    const QZ_WaveTrace& t = trace(i, j);
                    text += Format(" %f", section == 0 ? PickFileTime(t) : t.GetAmpPickup());
                }
                text += "\n";
                for (int j = 0; j < R; ++j)
                    text += Format(" %f", trace(i, j).GetSnRatio() * 0.1);
                text += "\n";
            }
        }
    }
    // The text is complete before the file is touched, and it is added after whatever the file
    // already holds.
    return AppendToFile(path, text) ? 1 : 0;
}
