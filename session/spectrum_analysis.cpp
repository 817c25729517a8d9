/*
 * Computes what the spectrum and wavelet pages show and turns those results into records or text.
 * A frame is built first from the settings and the sample interval; the bin spans are then
 * measured against its bounds, and the ratio span is cut from such a bin span. The AR power of one
 * trace comes from a single helper, which the record of all traces calls once per trace. Nothing
 * is kept between calls: results go to return values or the caller's buffers, and only the
 * change-point search alters its trace, by setting the P pick.
 */
#include "session/spectrum_analysis.h"

#include "core/save_file.h"
#include "session/record_session.h"
#include "wave/auto_pick.h"
#include "wave/tsana.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"
#include "wave/wavelet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kTiny = 1e-15;
constexpr double kHuge = 1e15;

// The settings are floats: 0.01f is not quite a decade, and its inverse must not round up to the next.
constexpr double kDecadeSlack = 1e-6;

// The slack keeps a value just under a decade in that decade: 0.01f has a log10 slightly below -2,
// which a bare floor would turn into -3. Zero and negative values go to -15 and never reach the
// logarithm.
double LowDecade(double v) {
    return v < kTiny ? -15.0 : std::floor(std::log10(v) + kDecadeSlack);
}

// The mirror of LowDecade for the upper bound: the inverse of 0.01f is slightly above 100, and
// without the slack ceil would answer 3 instead of 2.
double HighDecade(double v) {
    if (v > kHuge)
        return 15.0;
    return v < kTiny ? -15.0 : std::ceil(std::log10(v) - kDecadeSlack);
}

} // namespace

SpectrumFrame SpectrumPlotFrame(const SpectrumSettings& s, double dt, int arLength) {
    SpectrumFrame f;
    f.frequencyAxis = s.frequencyAxis != 0;
    f.logX = s.logX != 0;
    f.maxFrequency = s.maxFrequency;
    f.minFrequency = s.minFrequency;
    // Written as a negation so that a NaN interval is refused as well. The frame then carries the
    // range of the settings but leaves panels false.
    if (!(dt > 0.0) || arLength < 1)
        return f;
    // The Nyquist frequency divided into arLength steps: with dt = 0.001 and arLength = 1000 the
    // step is 0.5. If even one step exceeds the wanted maximum, the maximum becomes the Nyquist
    // frequency, here 500.
    f.arStep = 0.5 / (arLength * dt);
    if (f.arStep > f.maxFrequency)
        f.maxFrequency = static_cast<float>(f.arStep * arLength);
    if (f.maxFrequency < f.minFrequency)
        f.minFrequency = static_cast<float>(f.arStep);
    if (f.frequencyAxis) {
        f.left = f.minFrequency;
        f.right = f.maxFrequency;
    } else {
        // The inverse reverses the order, so the left bound comes from the maximum frequency and
        // the right one from the minimum. A frequency near zero gives kHuge in place of a division
        // by zero.
        f.left = f.maxFrequency < kTiny ? kHuge : 1.0 / f.maxFrequency;
        f.right = f.minFrequency < kTiny ? kHuge : 1.0 / f.minFrequency;
    }
    if (f.logX) {
        f.left = LowDecade(f.left);
        f.right = HighDecade(f.right);
    }
    // Equal bounds would divide by zero: such panels are left out.
    if (s.psdMaxDecade == s.psdMinDecade || s.ratioMaxDecade == s.ratioMinDecade || f.right == f.left)
        return f;
    f.psdYScale = s.plotHeight / (s.psdMaxDecade - s.psdMinDecade);
    f.ratioYScale = s.plotHeight / (s.ratioMaxDecade - s.ratioMinDecade);
    f.xScale = s.plotWidth / (f.right - f.left);
    f.panels = true;
    return f;
}

double SpectrumAxisValue(const SpectrumFrame& frame, double frequency) {
    const double u = frame.frequencyAxis ? frequency : 1.0 / frequency;
    return frame.logX ? std::log10(u) : u;
}

BinSpan SpectrumBins(const SpectrumFrame& frame, double df, int bins, int from) {
    BinSpan span;
    int k = std::max(from, 0);
    // The negated comparison also steps over NaN. On a linear frequency axis with df = 0.5, bounds
    // 1 to 3 and from = 1, bin 1 is skipped, bins 2 to 6 fit and bin 7 stops the second loop:
    // first = 2, count = 5.
    while (k < bins && !(SpectrumAxisValue(frame, k * df) >= frame.left))
        ++k;
    span.first = k;
    while (k < bins && SpectrumAxisValue(frame, k * df) <= frame.right)
        ++k;
    span.count = k - span.first;
    return span;
}

int FirstFftBin(const SpectrumFrame& frame) {
    return frame.logX ? 2 : 1;
}

// count is the end index of the search, not a length after from. The strict comparison keeps the
// first of several equal maxima.
int PeakBin(const float* v, int from, int count) {
    int peak = from;
    for (int k = from + 1; k < count; ++k)
        if (v[k] > v[peak])
            peak = k;
    return peak;
}

RatioSpan ArRatioBins(const float* sel, const float* ref, int arLength, int peakFrom, BinSpan bins, bool match) {
    RatioSpan r;
    if (match)
        r.shift = PeakBin(ref, peakFrom, arLength) - PeakBin(sel, peakFrom, arLength);
    // Skipping -shift bins keeps k + shift from falling below bins.first. With bins 0 to 99, a
    // compare peak at 40 and a selected peak at 50, shift is -10, first 10 and count 90, so
    // sel[10] meets ref[0]. A shift larger than the span leaves count 0.
    r.first = bins.first + std::max(0, -r.shift);
    r.count = std::max(0, bins.count - std::abs(r.shift));
    return r;
}

bool TraceArLogSpectrum(const QZ_WaveTrace& t, std::int64_t first, int count, int arLength, float* out) {
    if (count < 1 || arLength < 1 || !t.GetSamples() || first < 0 || first > INT32_MAX)
        return false;
    // The power goes to a buffer of its own, so out stays untouched when the analysis fails. The
    // upper limit on first above protects the cast to int below.
    std::vector<double> power(static_cast<std::size_t>(arLength) + 1);
    if (!ArSpectrum(t, power.data(), static_cast<int>(first), count, arLength, 0, 0.0f, 0.0f))
        return false;
    for (int k = 0; k <= arLength; ++k)
        out[k] = static_cast<float>(power[static_cast<std::size_t>(k)]);
    return true;
}

bool FindTraceChangePoint(QZ_WaveTrace& t, std::int64_t first, std::int64_t shown, int order, QZ_TSanaAR& ar,
                          ChangePointResult& curve) {
    curve.order = order;
    curve.start = 49;
    curve.index = -1;
    curve.count = 0;
    curve.aic.clear();
    // The header extreme of larger magnitude is scaled to 1000, which gives the added noise the
    // same relative size on weak and strong traces.
    const double a = std::abs(t.GetRangeMax()) >= std::abs(t.GetRangeMin()) ? t.GetRangeMax() : t.GetRangeMin();
    const std::int64_t n = shown - 4;
    // No split to search, or nothing to scale by: the search would pick at the window's start + 49.
    if (n - 100 < 1 || a == 0.0 || !t.GetSamples() || n > INT32_MAX)
        return false;
    const double factor = 1000.0 / std::abs(a);
    const int count = static_cast<int>(n);
    QZ_Ary_ z(count);
    if (z.Count() == 0)
        return false;
    int seed = -1;
    for (int i = 1; i <= count; ++i) {
        const std::int64_t s = first + i - 1;
        // Positions outside the trace count as 0, so the window may reach past either end. The
        // series is filled from index 1: z(1) is the sample at first.
        const double v = s >= 0 && s < t.GetSampleCount() ? t.GetSample(s) : 0.0;
        z.SetAt(i, v * factor + QZ_TSana::GaussianRandom(seed));
    }
    curve.aic.assign(static_cast<std::size_t>(count), 0.0);
    const int index = ar.PickChangePoint(z, count, order, 1, 50, count - 50, count, curve.aic.data(), 1);
    if (index < 0)
        return false;
    curve.index = index;
    curve.count = count - 100;
    // The search begins at series index 50, which is sample first + 49; index counts on from
    // there. With first = 1000 and index = 20 the pick lands on 1069.
    t.SetPickP(static_cast<int>(first + 49 + index), 10.0f);
    return true;
}

std::unique_ptr<QZ_WaveData> ArSpectraRecord(const RecordSession& session) {
    const QZ_WaveData* target = session.GetWaveData();
    const WaveDisplay* display = session.GetDisplay();
    const int traces = session.GetTraceCount();
    if (!target || !display || traces <= 0)
        return nullptr;
    auto out = std::make_unique<QZ_WaveData>();
    if (!out->CreateTraces(traces, kArSpectrumLength))
        return nullptr;
    const std::int64_t shownStart = display->firstSample;
    const int length = static_cast<int>(std::clamp<std::int64_t>(display->sampleCount, 0, 1024));
    const QZ_WaveTrace* firstTrace = session.GetTraceInOrder(0);
    const int p0 = firstTrace ? firstTrace->GetPickP() : 0;
    std::vector<float> spectrum(static_cast<std::size_t>(kArSpectrumLength) + 1);
    for (int i = 0; i < traces; ++i) {
        const QZ_WaveTrace* source = session.GetTraceInOrder(i);
        QZ_WaveTrace* dest = out->GetTrace(i);
        if (!source || !dest)
            continue;
        std::int64_t p = source->GetPickP();
        if (p < 1)
            p = shownStart;
        // A trace shorter than the window is analysed over its own samples.
        const int samples = source->GetSampleCount();
        const int l = std::min(length, samples);
        // Moves the window back when it would run past the end: a pick at 900 in a trace of 1000
        // samples with l = 300 gives start = 700.
        const std::int64_t start = std::max<std::int64_t>(0, std::min<std::int64_t>(p, samples - l));
        // The buffer serves all traces and a failed analysis leaves it as it was, so without this
        // reset such a trace would repeat the spectrum of the one before.
        std::fill(spectrum.begin(), spectrum.end(), 0.0f);
        TraceArLogSpectrum(*source, start, l, kArSpectrumLength, spectrum.data());
        float* samplesOut = dest->GetSamples();
        for (int k = 0; k < kArSpectrumLength; ++k)
            samplesOut[k] = spectrum[static_cast<std::size_t>(k)] * 1000.0f;
        TraceHeader& h = dest->GetHeader();
        // Receiver Z holds the distance in time from the pick of the first displayed trace: picks
        // 1200 and 1000 at an interval of 0.001 give 0.2. It uses p, not the start moved back to
        // fit the trace.
        h.RECEIVER_LOCATION[2] = source->GetSampleInterval() * static_cast<double>(p - p0);
        h.DESCALING_FACTOR = 0.001;
        h.DELAY = 0.0;
        // The sample axis is frequency in cycles per sample, reaching 0.5 at Nyquist. The stored
        // values are log10 power times 1000, which the descaling factor of 0.001 undoes; the fixed
        // limits thus stand for 5 decades either way.
        h.SAMPLE_INTERVAL = 0.5 / kArSpectrumLength;
        h.MAX = 5000.0;
        h.MIN = -5000.0;
        h.AVG = 0.0;
        h.FORMAT = 1;
    }
    FileHeader& fh = *out->GetFileHeader();
    std::snprintf(fh.TIMEUNITS, sizeof fh.TIMEUNITS, "%s", "N.Freq.");
    std::snprintf(fh.WAVEUNITS, sizeof fh.WAVEUNITS, "%s", "log10");
    std::snprintf(fh.NOTE, sizeof fh.NOTE, "O.File:%s", session.GetPathName().c_str());
    std::snprintf(fh.COMMENTS, sizeof fh.COMMENTS, "%s", "Power Spectrum (AR model)");
    std::snprintf(fh.RCV_NOTE, sizeof fh.RCV_NOTE, "%s", "T");
    return out;
}

int WritePsData(const std::string& path, const RecordSession& session) {
    const QZ_WaveTrace* t = session.GetSelectedTrace();
    const std::vector<float>& spectrum = session.GetSelectedSpectrum();
    const int m = session.GetSpectrumSegmentLength();
    if (!t || m < 1 || spectrum.size() < static_cast<std::size_t>(m))
        return 0;
    const double dt = t->GetSampleInterval();
    const double descale = t->GetDescale();
    const std::string source = session.GetPathName();
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        std::fprintf(f, "PSDATA02\n");
        std::fprintf(f, "Spectrum of %s\n", source.c_str());
        std::fprintf(f, "SAMPLES %05d\n", m - 1);
        std::fprintf(f, "Freq,#\tPSD(FFT),~\n");
        std::fprintf(f, "1.0\t1.0\n");
        std::fprintf(f, "PLOT_TYPE: 1\t2\n");
        std::fprintf(f, "PLOT_XY: 1\t2\n");
        // Bin 0 is left out, which is why the header announces m - 1 samples. With m = 500 and dt
        // = 0.001 the bins lie 1 apart.
        for (int k = 1; k < m; ++k)
            std::fprintf(f, "%f\t%e\n", k * 0.5 / (m * dt), spectrum[static_cast<std::size_t>(k)] / descale);
        return 1;
    });
}

std::unique_ptr<QZ_WaveData> WaveletRecord(const QZ_Wavelet& w, const TraceHeader& header) {
    // lastColumn is exclusive: columns 3 to 8 give the 5 scales 3, 4, 5, 6 and 7.
    const int scales = w.lastColumn - w.firstColumn;
    if (!w.HasResult() || scales < 1 || w.inputCount < 1)
        return nullptr;
    TraceHeader h = header;
    h.SAMPLES = w.inputCount;
    h.DELAY = 0.0;
    h.DESCALING_FACTOR = 0.001;
    auto out = std::make_unique<QZ_WaveData>();
    if (!out->CreateTracesFromHeader(scales, h))
        return nullptr;
    for (int i = 0; i < scales; ++i) {
        QZ_WaveTrace* t = out->GetTrace(i);
        const int column = w.firstColumn + i;
        t->GetHeader().RECEIVER_LOCATION[2] = -static_cast<double>(w.scales[static_cast<std::size_t>(column)]);
        float* s = t->GetSamples();
        for (int b = 0; b < w.inputCount; ++b) {
            const QZ_Wavelet::Complex z = w.At(b, column);
            // Any outputKind other than 0 and 1 gives the magnitude. The factor 1000 is undone by
            // the descaling factor of 0.001 set in the header copy.
            const float v = w.outputKind == 0 ? z.real() : w.outputKind == 1 ? z.imag() : std::abs(z);
            s[b] = v * 1000.0f;
        }
    }
    return out;
}
