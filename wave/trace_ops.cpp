/*
 * Changes trace samples in place, for one trace or a whole record. The single-trace operations
 * overwrite the samples and then bring header fields such as unit, SAC idep, note or value range
 * into line. The record-wide ones repeat such an operation for each trace or run one filter,
 * usually designed from trace 0, down the list. DesignBandFilter leaves its result in the record's
 * own filter, so it must run before ApplyBandFilter. The IIR passes and ApplyBandFilter do not
 * call UpdateRange.
 */
#include "wave/trace_ops.h"

#include "core/fft.h"
#include "core/signal.h"
#include "core/sort.h"
#include "wave/iir_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void SetUnit(QZ_WaveTrace& t, const std::string& unit) {
    SetHeaderText(t.GetHeader().UNIT, unit);
}

// Room for any order-4 band design (one section per order).
constexpr int kSectionDoubles = 30;

struct IirDesign {
    double sn[kSectionDoubles] = {};
    double sd[kSectionDoubles] = {};
    int nsects = 0;
    bool ok = false;
};

IirDesign DesignOrder4(const char* band, double fl, double fh, double dt) {
    IirDesign f;
    f.ok = DesignIirFilter(4, band, "BU", 1.0, 1.0, fl, fh, dt, f.sn, f.sd, &f.nsects) == 1;
    return f;
}

// The record designs once, from trace 0's interval taken as a float.
IirDesign DesignForRecord(const QZ_WaveData& d, const char* band, double fl, double fh) {
    // An empty record yields ok = false, so nothing is filtered. The corners in Hz hold for traces
    // that share trace 0's interval.
    if (d.GetTraceCount() == 0)
        return {};
    const float dt = static_cast<float>(d.GetTrace(0)->GetSampleInterval());
    return DesignOrder4(band, fl, fh, dt);
}

void ApplyToAll(QZ_WaveData& d, const IirDesign& f) {
    if (!f.ok)
        return;
    for (auto& t : *d.GetTraceList())
        ApplyIirFilter(t->GetSamples(), t->GetSampleCount(), 0, f.sn, f.sd, f.nsects);
}

} // namespace

// These are substring tests, so the longer names come first: "cm/s" also contains "cm" and "m". 1
// mm/s per second is 0.1 Gal, that is 100 mGal, hence the factor.
std::string DifferentiatedUnit(const std::string& unit, double* descale) {
    if (Contains(unit, "cm/s"))
        return "Gal";
    if (Contains(unit, "mm/s")) {
        if (descale)
            *descale *= 100.0;
        return "mGal";
    }
    if (Contains(unit, "cm"))
        return "cm/s";
    if (Contains(unit, "mm"))
        return "mm/s";
    if (Contains(unit, "um"))
        return "um/s";
    if (Contains(unit, "m"))
        return "m/s";
    return (unit + " /s").substr(0, 7);
}

// "mGal" must precede "Gal", and "cm/s" must precede "m/s", which it contains. 1 mGal over one
// second gives 0.001 cm/s, that is 0.01 mm/s.
std::string IntegratedUnit(const std::string& unit, double* descale) {
    if (Contains(unit, "mGal")) {
        if (descale)
            *descale *= 0.01;
        return "mm/s";
    }
    if (Contains(unit, "Gal"))
        return "cm/s";
    if (Contains(unit, "cm/s"))
        return "cm";
    if (Contains(unit, "mm/s"))
        return "mm";
    if (Contains(unit, "um/s"))
        return "um";
    if (Contains(unit, "m/s"))
        return "m";
    return (unit + " *s").substr(0, 7);
}

void Differentiate(QZ_WaveTrace& t) {
    const int n = t.GetSampleCount();
    float* x = t.GetSamples();
    if (n < 5 || !x)
        return;
    // Each result needs two original neighbours on either side, so the input is copied before x is
    // overwritten. On the ramp 0, 1, 2, ... at 0.01 s the bracket is -4 + 16 = 12 and the factor
    // 8.333: a slope of 100 per second.
    std::vector<float> q(x, x + n);
    const float factor = static_cast<float>(1.0 / (12.0 * t.GetSampleInterval()));
    for (int i = 2; i <= n - 3; ++i)
        x[i] = (q[i - 2] - q[i + 2] + 8.0f * (q[i + 1] - q[i - 1])) * factor;
    x[0] = x[1] = x[2];
    x[n - 2] = x[n - 1] = x[n - 3];
    if (SacHeader* sac = t.GetSacHeader()) {
        sac->idep += 1;
        TraceHeader& h = t.GetHeader();
        SetUnit(t, DifferentiatedUnit(HeaderText(h.UNIT), &h.DESCALING_FACTOR));
    }
    t.UpdateRange(false);
}

void Integrate(QZ_WaveTrace& t) {
    const int n = t.GetSampleCount();
    float* x = t.GetSamples();
    if (n > 0 && x) {
        // Coefficients in single precision; b sets the low-frequency cut.
        const float dt = static_cast<float>(t.GetSampleInterval());
        // For dt = 0.01, b is 0.001 and d = -0.998737, e = 1.998736, f = 0.004997. The trapezoidal
        // rule would have -1, 2 and dt / 2; the small difference keeps the poles inside the unit
        // circle, so a constant offset dies away instead of growing into a ramp.
        const float b = 0.1f * dt;
        const float c = 7.5852f * b + 12.0f + b * b;
        const float d = (7.5852f * b - 12.0f - b * b) / c;
        const float e = (24.0f - 10.0f * b * b) / c;
        const float f = 6.0f * dt / c;
        std::vector<float> q(x, x + n);
        // The poles sit next to z = 1: the state is carried in double so that rounding does not pile up.
        double y2 = 0.0, y1 = 0.0;
        x[0] = 0.0f;
        if (n > 1)
            x[1] = 0.0f;
        for (int i = 2; i < n; ++i) {
            const double y = e * y1 + d * y2 + f * (static_cast<double>(q[i]) - q[i - 2]);
            x[i] = static_cast<float>(y);
            y2 = y1;
            y1 = y;
        }
    }
    if (SacHeader* sac = t.GetSacHeader()) {
        sac->idep -= 1;
        TraceHeader& h = t.GetHeader();
        SetUnit(t, IntegratedUnit(HeaderText(h.UNIT), &h.DESCALING_FACTOR));
    }
    t.UpdateRange(false);
}

void Envelope(QZ_WaveTrace& t, int segments, int order) {
    if (t.GetSampleCount() > 0 && t.GetSamples())
        SmoothEnvelope(t.GetSamples(), t.GetSampleCount(), segments, order);
    char text[400];
    std::snprintf(text, sizeof text, "%s, Envelope, spline(seg=%d, ord=%d)",
                  HeaderText(t.GetHeader().NOTE).c_str(), segments, order);
    t.SetNote(text);
}

// Multiplies each sample by the reciprocal of the mean absolute value in the window centred on it.
// w = 4 and w = 5 both give h = 2 and windows of 5 samples.
void AutoGain(QZ_WaveTrace& t, int w) {
    const int n = t.GetSampleCount();
    float* x = t.GetSamples();
    const int h = w / 2;
    if (h < 0 || !x || n < 2 * h + 1)
        return;
    double total = 0.0;
    for (int i = 0; i < n; ++i)
        total += std::fabs(x[i]);
    // No gain exceeds the reciprocal of the whole trace's mean level: with a mean of 20 the cap is
    // 0.05. Quiet stretches are therefore not blown up to full size.
    const double cap = total > 0.0 ? std::min(n / total, 1e5) : 1e5;
    std::vector<double> g(n);
    double r = 0.0;
    for (int j = 0; j < 2 * h + 1; ++j)
        r += std::fabs(x[j]);
    for (int i = h; i <= n - h - 1; ++i) {
        if (i > h)
            r += std::fabs(x[i + h]) - std::fabs(x[i - h - 1]);
        // The running sum can drift just below zero over a silent stretch.
        g[i] = r > 0.0 ? std::min((2 * h + 1) / r, cap) : cap;
    }
    for (int i = 0; i < h; ++i) {
        g[i] = g[h];
        g[n - 1 - i] = g[n - h - 1];
    }
    // The gains are applied only now because the running sums above need the unscaled samples.
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(x[i] * g[i]);
    t.UpdateRange(false);
}

void BandPass(QZ_WaveTrace& t, float f1, float f2) {
    const IirDesign f = DesignOrder4("BP", f1, f2, t.GetSampleInterval());
    if (f.ok && t.GetSamples())
        ApplyIirFilter(t.GetSamples(), t.GetSampleCount(), 0, f.sn, f.sd, f.nsects);
}

void LowPassAll(QZ_WaveData& d, float fc) {
    ApplyToAll(d, DesignForRecord(d, "LP", 0.0, fc));
}

void HighPassAll(QZ_WaveData& d, float fc) {
    ApplyToAll(d, DesignForRecord(d, "HP", fc, 0.0));
}

void BandPassAll(QZ_WaveData& d, float f1, float f2) {
    ApplyToAll(d, DesignForRecord(d, "BP", f1, f2));
}

void BandPassBeforeS(QZ_WaveData& d, float f1, float f2) {
    const IirDesign f = DesignForRecord(d, "BP", f1, f2);
    if (!f.ok)
        return;
    for (auto& t : *d.GetTraceList()) {
        // A pick past the end filters the whole trace. With a pick at 500, samples 0 to 499 are
        // filtered here and those from 500 on by BandPassAfterS.
        const int s = std::min(t->GetHeader().PICKUP_S, t->GetSampleCount());
        if (t->GetHeader().PICKUP_S > 9)
            ApplyIirFilter(t->GetSamples(), s, 0, f.sn, f.sd, f.nsects);
    }
}

void BandPassAfterS(QZ_WaveData& d, float f1, float f2) {
    const IirDesign f = DesignForRecord(d, "BP", f1, f2);
    if (!f.ok)
        return;
    for (auto& t : *d.GetTraceList()) {
        const int s = t->GetHeader().PICKUP_S;
        if (s > 9 && s < t->GetSampleCount())
            ApplyIirFilter(t->GetSamples() + s, t->GetSampleCount() - s, 0, f.sn, f.sd, f.nsects);
    }
}

int DesignBandFilter(QZ_WaveData& d, float f1, float f2) {
    if (d.GetTraceCount() == 0)
        return 0;
    // Frequencies go in as fractions of the sampling rate: 1 to 10 Hz at 0.01 s become 0.01 and
    // 0.1, with the stop edge at 0.2.
    const double dt = d.GetTrace(0)->GetSampleInterval();
    return d.filter.Design(2, 0.0f, static_cast<float>(f1 * dt), static_cast<float>(f2 * dt),
                           static_cast<float>(2.0 * f2 * dt), 0.5f, 5.0f);
}

void ApplyBandFilter(QZ_WaveData& d) {
    for (auto& t : *d.GetTraceList())
        if (t->GetSamples())
            d.filter.ApplyInPlace(t->GetSamples(), t->GetSampleCount());
}

bool ApplyFilterAll(QZ_WaveData& d, QZ_ButterworthFilter* f) {
    if (d.GetTraceCount() == 0 || !f)
        return false;
    for (auto& t : *d.GetTraceList()) {
        if (t->GetSamples())
            f->ApplyInPlace(t->GetSamples(), t->GetSampleCount());
        t->UpdateRange(false);
    }
    return true;
}

int EnvelopeAll(QZ_WaveData& d, int segments, int order) {
    for (auto& t : *d.GetTraceList())
        Envelope(*t, segments, order);
    return d.GetTraceCount();
}

void AutoGainAll(QZ_WaveData& d, int w) {
    for (auto& t : *d.GetTraceList())
        AutoGain(*t, w);
}

bool CorrelateTraces(QZ_WaveData& d, int first, int last, int ref, bool saveUndo) {
    const int count = d.GetTraceCount();
    if (first <= 0 || first > last || last > count || ref < 1 || ref > count)
        return false;
    if (saveUndo)
        d.SaveUndo();
    const QZ_WaveTrace& R = *d.GetTrace(ref - 1);
    const int n = R.GetSampleCount();
    // Smallest power of two, at least 2, that holds the reference: 1000 samples give 1024.
    // Counting in 64 bits lets the doubling pass the int range without overflow before the check
    // below.
    std::int64_t h = 2;
    while (h < n)
        h *= 2;
    if (h > (std::int64_t{1} << 30))
        return false;
    // A reference without a range cannot be normalised: it enters in physical units.
    const double max = R.GetRangeMax();
    // Converts to physical units and normalises in one factor: descale 0.01 and maximum 5 give
    // 0.002, so a stored 500 becomes 1. The finite test catches a maximum so small that the
    // division overflows.
    const double g =
        max != 0.0 && std::isfinite(R.GetDescale() / max) ? R.GetDescale() / max : R.GetDescale();
    std::vector<float> r, x, result;
    try {
        r.assign(h, 0.0f);
        x.assign(h, 0.0f);
        result.assign(h + 2, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Copied out first, because the reference may itself lie in first .. last and be overwritten
    // by the loop below.
    for (int i = 0; i < n; ++i)
        r[i] = static_cast<float>(R.GetSample(i) * g);
    for (int m = first - 1; m < last; ++m) {
        QZ_WaveTrace& t = *d.GetTrace(m);
        // A trace shorter than the reference takes part as far as it reaches.
        const int k = std::min(n, t.GetSampleCount());
        // x still holds the previous trace and must be cleared. Samples of a longer trace from n
        // on keep their old values.
        std::fill(x.begin(), x.end(), 0.0f);
        std::copy(t.GetSamples(), t.GetSamples() + k, x.begin());
        QZ_FFT::Correlate(x.data(), r.data(), static_cast<int>(h), result.data());
        std::copy(result.begin(), result.begin() + k, t.GetSamples());
        t.UpdateRange(false);
    }
    return true;
}

float TypicalRange(QZ_WaveData& d, bool removeMean) {
    const int count = d.GetTraceCount();
    if (count < 1)
        return 0.0f;
    std::vector<float> p(count);
    for (int i = 0; i < count; ++i) {
        QZ_WaveTrace& t = *d.GetTrace(i);
        t.UpdateRange(removeMean);
        p[i] = static_cast<float>(t.GetRangeMax() - t.GetRangeMin());
    }
    // 20 traces give k = 8 and a last argument of 12; 5 traces give 2 and 3.
    const int k = std::min(count / 2, 8);
    return MedianFloat(p.data(), count, count - k);
}
