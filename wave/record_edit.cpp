/*
 * Edits a record in memory: it adds, removes and combines traces, cuts, shifts, smooths and aligns
 * samples, scales amplitudes and converts units. The functions work directly on the QZ_WaveData
 * they are given, mostly by writing into the sample buffers of its traces. Where a length changes,
 * the sample count in the trace header and the one in the SAC header must change with it. Many
 * functions finish by calling AddModification. Return values differ between them: some give the
 * trace count, others 1 or 0 for done or refused.
 */
#include "wave/record_edit.h"

#include "core/crand.h"
#include "core/fft.h"
#include "wave/trace_ops.h"
#include "wave/tsana.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

bool IsTrace(const QZ_WaveData& d, int i) {
    return i >= 0 && i < d.GetTraceCount();
}

// Sample i of t, 0 beyond its end: operands of a combination may be shorter than the result.
float SampleOr0(const QZ_WaveTrace& t, std::int64_t i) {
    return i >= 0 && i < t.GetSampleCount() ? t.GetSample(i) : 0.0f;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Fills y with the curve of the change-point search over xb. Each early return leaves y without a
// curve and with its header as it was. n must be the sample count of y, since positions up to n -
// 1 are written.
void FillAicCurve(QZ_WaveTrace& y, const QZ_WaveTrace& xb, int n) {
    // The search needs 49 samples before its first candidate and 51 after its last.
    if (n < 101)
        return;
    QZ_Ary_ z(n);
    if (z.Count() == 0)
        return;
    // This array is filled from index 1, hence the k - 1 on the sample side.
    for (int k = 1; k <= n; ++k)
        z.SetAt(k, SampleOr0(xb, k - 1));
    std::vector<double> curve(n, 0.0);
    QZ_TSanaAR ar;
    if (ar.PickChangePoint(z, n, 5, 1, 49, n - 51, n - 1, curve.data(), 1) < 0)
        return;
    float* out = y.GetSamples();
    // Value i of the curve belongs to sample 49 + i. With n = 200 the values 0 to 99 go to samples
    // 49 to 148; samples 0 to 48 repeat the first value and 149 to 199 the last, so the ends show
    // no artificial step.
    for (int i = 0; i <= n - 101; ++i)
        out[49 + i] = static_cast<float>(curve[i]);
    for (int i = 0; i < 49; ++i)
        out[i] = static_cast<float>(curve[0]);
    for (int i = n - 51; i < n; ++i)
        out[i] = static_cast<float>(curve[n - 101]);
    // The curve replaces the samples, so the descaling inherited from the source trace no longer
    // applies.
    y.GetHeader().DESCALING_FACTOR = 1.0;
    y.SetNote("AIC");
    // Samples 0 to 49 hold the same value, curve[0], which is therefore the mean of the range
    // passed here.
    y.RemoveMean(0, 49);
}

} // namespace

// Deleting the last remaining trace also returns 0, so the result alone does not tell a refused
// index from an emptied record.
int RemoveTrace(QZ_WaveData& d, int i) {
    if (!d.DeleteTrace(i))
        return 0;
    d.AddModification();
    return d.GetTraceCount();
}

// The exits return the current trace count, so a caller recognises a failed insertion by the count
// not having grown.
int InsertTraceCopy(QZ_WaveData& d, const QZ_WaveTrace* t, int pos, bool after) {
    if (!t || d.GetTraceCount() >= kMaxTraces)
        return d.GetTraceCount();
    std::unique_ptr<QZ_WaveTrace> copy = t->Clone();
    if (!copy)
        return d.GetTraceCount();
    if (d.GetTraceCount() == 0) {
        pos = 0;
    } else {
        // An index outside the record stands for the last trace. With 3 traces and pos 9 the copy
        // goes to place 3 when after is set, and to place 2, before the last trace, when it is
        // not.
        if (!IsTrace(d, pos))
            pos = d.GetTraceCount() - 1;
        pos += after ? 1 : 0;
    }
    d.InsertTrace(pos, std::move(copy));
    return d.GetTraceCount();
}

// Builds a trace from the traces a to b, with the header and length of b, and inserts it right
// behind b. A bad b returns 0; other failures return the unchanged count.
int AddCombinedTrace(QZ_WaveData& d, int a, int b, float c, int mode) {
    if (d.GetTraceCount() >= kMaxTraces)
        return d.GetTraceCount();
    if (!IsTrace(d, b))
        return 0;
    std::unique_ptr<QZ_WaveTrace> made(new (std::nothrow) QZ_WaveTrace(d.GetTraceHeader(b)));
    const int n = d.GetTraceSampleCount(b);
    if (!made || (n > 0 && !made->GetSamples()))
        return d.GetTraceCount();
    // The reference is taken before ownership moves into the record. The trace object itself stays
    // at its address, so y remains usable once the insertion has succeeded.
    QZ_WaveTrace& y = *made;
    if (!d.InsertTrace(b + 1, std::move(made)))
        return d.GetTraceCount();
    // After these two corrections 0 <= a <= b holds. The new trace sits at b + 1, behind the
    // operands, so its insertion has not moved the traces that a and b refer to.
    if (b < a)
        a = b;
    if (a < 0)
        a = 0;
    const QZ_WaveTrace& xa = *d.GetTrace(a);
    const QZ_WaveTrace& xb = *d.GetTrace(b);
    float* out = y.GetSamples();
    const int operands = b - a + 1;
    switch (mode) {
    case 0:
        for (int i = 0; i < n; ++i)
            out[i] = SampleOr0(xb, i);
        break;
    case 1: {
        // The correlation works on the largest power of two N <= n and writes N + 2 values.
        std::vector<float> x1(n), x2(n), result(static_cast<std::size_t>(n) + 2, 0.0f);
        for (int i = 0; i < n; ++i) {
            x1[i] = SampleOr0(xa, i);
            x2[i] = SampleOr0(xb, i);
        }
        if (n > 0)
            QZ_FFT::Correlate(x1.data(), x2.data(), n, result.data());
        // The two extra values of the correlation are left out, as y has room for n samples only.
        std::copy(result.begin(), result.begin() + n, out);
        y.GetHeader().DESCALING_FACTOR = 1.0;
        y.SetNote("C. Correlation");
        break;
    }
    // A factor c of -1 gives trace a minus trace b.
    case 2:
        for (int i = 0; i < n; ++i)
            out[i] = c * SampleOr0(xb, i) + SampleOr0(xa, i);
        break;
    case 3:
    case 4:
        // The mean, or the mean of absolute values in mode 4, over the traces a to b. A trace that
        // has already ended adds 0 but still counts in the divisor: 3, 6 and an ended trace give 9
        // / 3 = 3.
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int k = a; k <= b; ++k) {
                const float v = SampleOr0(*d.GetTrace(k), i);
                sum += mode == 3 ? v : std::fabs(v);
            }
            out[i] = sum / static_cast<float>(operands);
        }
        break;
    case 5:
    case 6:
        // Differentiate and Integrate work in place, so the samples of b are copied first and b
        // itself stays unchanged.
        for (int i = 0; i < n; ++i)
            out[i] = SampleOr0(xb, i);
        if (mode == 5)
            Differentiate(y);
        else
            Integrate(y);
        break;
    case 7:
        FillAicCurve(y, xb, n);
        break;
    case 8:
        // The length of the vector formed by the two traces, sample by sample: 3 and 4 give 5.
        for (int i = 0; i < n; ++i) {
            const float u = SampleOr0(xa, i), v = SampleOr0(xb, i);
            out[i] = std::sqrt(u * u + v * v);
        }
        break;
    default:
        break;
    }
    // Must come after the last write to the samples, because the range in the header was copied
    // from trace b.
    y.UpdateRange(false);
    d.AddModification();
    return d.GetTraceCount();
}

std::unique_ptr<QZ_WaveData> ExtractByLineId(const QZ_WaveData& d, const std::string& part) {
    std::unique_ptr<QZ_WaveData> out(new (std::nothrow) QZ_WaveData());
    if (!out)
        return nullptr;
    out->SetFileHeader(*d.GetFileHeader());
    for (const auto& t : *d.GetTraceList()) {
        if (t->GetLineId().find(part) == std::string::npos)
            continue;
        std::unique_ptr<QZ_WaveTrace> copy = t->Clone();
        // A failed copy ends the search, and the traces gathered so far are still returned.
        if (!copy)
            break;
        // The station objects are kept in a list of d, and the extracted record may outlive d, so
        // the copy must not point to one.
        copy->SetStation(nullptr);
        out->AddTrace(std::move(copy));
    }
    // No match gives null, just as a failed allocation does, so a record that is returned holds at
    // least one trace.
    if (out->GetTraceCount() == 0)
        return nullptr;
    return out;
}

int CopyWindowTo(QZ_WaveData& d, QZ_WaveData* other, int start, int n) {
    // Copying onto itself is refused, because the target is cleared before the source is read.
    if (!other || other == &d)
        return 0;
    other->Clear(false);
    other->SetFileHeader(*d.GetFileHeader());
    for (const auto& src : *d.GetTraceList()) {
        // With n of 0 or less each trace keeps its own length, whatever the start. Start 100 on a
        // trace of 1000 samples copies samples 100 to 999 and ends with 100 zeros.
        const int count = n > 0 ? n : src->GetSampleCount();
        std::unique_ptr<QZ_WaveTrace> t(new (std::nothrow) QZ_WaveTrace(count));
        if (!t || (count > 0 && !t->GetSamples()))
            break;
        // CAPACITY describes the new trace's own buffer. Assigning the source header would
        // overwrite it with the size of another buffer, so it is put back, and SAMPLES is then set
        // to the copied length before the SAC count is matched to it.
        const int capacity = t->GetHeader().CAPACITY;
        t->GetHeader() = src->GetHeader();
        t->GetHeader().CAPACITY = capacity;
        t->GetHeader().SAMPLES = count;
        t->SyncSacCount();
        float* out = t->GetSamples();
        // The sum is formed in 64 bits, so a large start cannot overflow; positions before the
        // source's first sample or past its end read as 0.
        for (int k = 0; k < count; ++k)
            out[k] = SampleOr0(*src, static_cast<std::int64_t>(start) + k);
        if (!other->AddTrace(std::move(t)))
            break;
    }
    d.AddModification();
    return other->GetTraceCount();
}

int RemoveMean(QZ_WaveData& d, int start, int end, int trace) {
    // A negative trace number means the whole record; one past the end changes nothing.
    if (trace >= 0 && !IsTrace(d, trace))
        return 0;
    for (int i = 0; i < d.GetTraceCount(); ++i)
        if (trace < 0 || i == trace)
            d.GetTrace(i)->RemoveMean(start, end);
    d.AddModification();
    return 1;
}

int CopyRangeToAll(QZ_WaveData& d, int from, int to, int t) {
    if (!IsTrace(d, t))
        return 0;
    const QZ_WaveTrace& src = *d.GetTrace(t);
    // The range includes its last sample and is cut to the source trace first, then to each
    // target.
    to = std::min(to, src.GetSampleCount() - 1);
    from = std::max(from, 0);
    for (auto& dst : *d.GetTraceList()) {
        // A shorter target takes the part it has room for: range 100 to 500 on a trace of 300
        // samples fills 100 to 299. The source is in the list too and simply receives its own
        // values.
        const int last = std::min(to, dst->GetSampleCount() - 1);
        float* out = dst->GetSamples();
        for (int i = from; i <= last; ++i)
            out[i] = src.GetSample(i);
    }
    d.AddModification();
    return 1;
}

// A negative shift drops samples from the front of the traces first to last, a positive one
// inserts that many in front. Delays are not touched.
void ShiftSamples(QZ_WaveData& d, int shift, int first, int last) {
    if (shift == 0)
        return;
    first = std::max(first, 0);
    last = std::min(last, d.GetTraceCount() - 1);
    for (int i = first; i <= last; ++i) {
        QZ_WaveTrace& t = *d.GetTrace(i);
        const int n = t.GetSampleCount();
        if (shift < 0) {
            // Negating the smallest int would overflow, so it is done in 64 bits. The drop is
            // limited to the trace's length, which may leave it with 0 samples.
            const int drop = static_cast<int>(std::min<std::int64_t>(-static_cast<std::int64_t>(shift), n));
            float* x = t.GetSamples();
            // Source and target overlap, which memmove allows and memcpy does not. The buffer
            // keeps its size; only the counts are lowered.
            if (n > drop)
                std::memmove(x, x + drop, sizeof(float) * static_cast<std::size_t>(n - drop));
            t.GetHeader().SAMPLES = n - drop;
            t.SyncSacCount();
            continue;
        }
        // A trace that would grow beyond the int range is left as it is, while the remaining ones
        // are still shifted.
        if (static_cast<std::int64_t>(n) + shift > std::numeric_limits<int>::max())
            continue;
        // The fill is the mean of the first twentieth; a trace under 20 samples takes all of them.
        const int m = n / 20 > 0 ? n / 20 : n;
        // The mean is taken from the samples before the resize and the move. A trace of 1000
        // samples uses its first 50.
        double mean = 0.0;
        for (int k = 0; k < m; ++k)
            mean += t.GetSample(k);
        if (m > 0)
            mean /= m;
        if (!t.Resize(n + shift))
            continue;
        // The pointer is fetched after the resize, which may have replaced the buffer. The samples
        // have to move before the front is filled, or the fill would overwrite them.
        float* x = t.GetSamples();
        if (n > 0)
            std::memmove(x + shift, x, sizeof(float) * static_cast<std::size_t>(n));
        std::fill(x, x + shift, static_cast<float>(mean));
    }
}

int SmoothTraces(QZ_WaveData& d, int from, int to, int t, bool all, int width) {
    if (!IsTrace(d, t))
        return 0;
    to = std::min(to, d.GetTrace(t)->GetSampleCount() - 1);
    const int half = width / 2;
    // Widths below 2 leave no window to average over.
    if (half <= 0)
        return 0;
    for (int i = 0; i < d.GetTraceCount(); ++i) {
        if (!all && i != t)
            continue;
        QZ_WaveTrace& tr = *d.GetTrace(i);
        const int c = tr.GetSampleCount();
        float* x = tr.GetSamples();
        // Other traces may be shorter than trace t.
        const int end = std::min(to, c);
        for (int j = std::max(from, 0); j < end; ++j) {
            double sum = 0.0;
            int used = 0;
            // The window takes half samples before j and half - 1 after it, so an odd width loses
            // one: width 5 averages the 4 samples from j - 2 to j + 1. Near the ends the sum is
            // divided by the samples that exist; at j = 0 these are samples 0 and 1.
            for (int k = -half; k <= half - 1; ++k) {
                const int idx = j + k;
                if (idx >= 0 && idx < c) {
                    sum += x[idx];
                    ++used;
                }
            }
            if (used > 0)
                x[j] = static_cast<float>(sum / used);
        }
    }
    d.AddModification();
    return 1;
}

// Gives the traces the earliest delay of the record by padding the later ones in front, so that
// equal sample numbers mean equal times. Returns 0, with nothing changed, when no trace starts
// later than the earliest or a size check or allocation fails.
int UnifyDelays(QZ_WaveData& d) {
    if (d.GetTraceCount() == 0)
        return 0;
    double D = d.GetTrace(0)->GetDelay();
    for (const auto& t : *d.GetTraceList())
        D = std::min(D, t->GetDelay());
    std::vector<std::int64_t> lead(d.GetTraceList()->size(), 0);
    std::int64_t L = -1;
    for (int i = 0; i < d.GetTraceCount(); ++i) {
        const QZ_WaveTrace& t = *d.GetTrace(i);
        if (!(t.GetDelay() > D))
            continue;
        const double dt = t.GetSampleInterval();
        // The extra delay in whole samples, the fraction being dropped: delay 1.5 against D 1.0 at
        // interval 0.01 gives 50.
        const double k = dt > 0.0 ? (t.GetDelay() - D) / dt : 0.0;
        // Checked before the cast, which is undefined for values out of range; the negated form
        // also stops NaN.
        if (!(k < static_cast<double>(std::numeric_limits<int>::max())))
            return 0;
        lead[i] = static_cast<std::int64_t>(k);
        // L becomes the greatest length a delayed trace needs with its padding, and stays -1 if
        // there is none.
        L = std::max(L, t.GetSampleCount() + lead[i]);
    }
    if (L < 0)
        return 0;
    if (L > std::numeric_limits<int>::max())
        return 0;
    // Grow every short trace first and shrink the grown ones back if one cannot be grown, so that a
    // failure leaves the record as it was; the samples move only once all buffers stand.
    std::vector<int> oldCount(d.GetTraceList()->size(), -1);
    for (int i = 0; i < d.GetTraceCount(); ++i) {
        QZ_WaveTrace& t = *d.GetTrace(i);
        if (t.GetSampleCount() >= L)
            continue;
        const int n = t.GetSampleCount();
        if (!t.Resize(static_cast<int>(L))) {
            for (int j = 0; j < i; ++j)
                if (oldCount[j] >= 0)
                    d.GetTrace(j)->Resize(oldCount[j]);
            return 0;
        }
        // Recorded only after the resize has succeeded, so the shrinking above touches grown
        // traces alone. The value -1 also tells the next loop to pass over a trace.
        oldCount[i] = n;
    }
    for (int i = 0; i < d.GetTraceCount(); ++i) {
        if (oldCount[i] < 0)
            continue;
        QZ_WaveTrace& t = *d.GetTrace(i);
        // With 1000 old samples, a lead of 50 and L = 1200, the samples move to 50 to 1049, and 0
        // to 49 and 1050 to 1199 take the trace's average. The move comes first because the fills
        // write over the old positions.
        const std::int64_t n = oldCount[i], k = lead[i];
        float* x = t.GetSamples();
        const float avg = static_cast<float>(t.GetRangeAvg());
        if (n > 0 && k > 0)
            std::memmove(x + k, x, sizeof(float) * static_cast<std::size_t>(n));
        std::fill(x, x + k, avg);
        std::fill(x + k + n, x + L, avg);
        t.SetDelay(D);
    }
    d.AddModification();
    return 1;
}

// Adds onto each trace of d that has a SAC header and a station one trace of the other record,
// preferably of the same station and the same third letter of the component name, as Z in "BHZ".
void AddTracesOf(QZ_WaveData& d, const QZ_WaveData& other) {
    const int count = other.GetTraceCount();
    if (count < 1)
        return;
    for (auto& tp : *d.GetTraceList()) {
        QZ_WaveTrace& T = *tp;
        const SacHeader* sac = T.GetSacHeader();
        const CStationObj* station = T.GetStation();
        if (!sac || !station)
            continue;
        const QZ_WaveTrace* U = nullptr;
        for (const auto& u : *other.GetTraceList()) {
            const SacHeader* us = u->GetSacHeader();
            if (u->GetStation() && us && u->GetStation()->stationId == station->stationId &&
                us->kcmpnm[2] == sac->kcmpnm[2]) {
                U = u.get();
                break;
            }
        }
        if (!U) {
            // Rounding can produce count itself, one past the last index, so the result is
            // clamped: with 4 traces, 3.7 rounds to 4 and becomes 3.
            const int k = static_cast<int>(std::lround(RandUniform(0.0, count)));
            U = other.GetTrace(std::clamp(k, 0, count - 1));
        }
        const int m = U->GetSampleCount();
        if (m < 1)
            continue;
        const float g = station->stationId.find("O.BS") != std::string::npos ? 0.1f : 1.0f;
        // The SAC header carries its own count; taking the smaller one keeps the loop inside the
        // sample buffer.
        const int npts = std::min(sac->npts, T.GetSampleCount());
        float* x = T.GetSamples();
        // A shorter added trace starts again from its first sample until the target is covered:
        // 300 samples run through a trace of 1000 a little over three times.
        for (int k = 0, j = 0; k < npts; ++k) {
            x[k] += g * U->GetSample(j);
            if (++j >= m)
                j = 0;
        }
    }
}

void SetSource(QZ_WaveData& d, int i, double x, double y, double z, double mag) {
    if (!IsTrace(d, i))
        return;
    QZ_WaveTrace& t = *d.GetTrace(i);
    t.SetSourceXyz(x, y, z);
    t.GetHeader().SOU_MAG = mag;
    d.AddModification();
}

void SetSampleIntervalAll(QZ_WaveData& d, double dt) {
    for (auto& t : *d.GetTraceList())
        t->SetSampleInterval(dt);
}

void SetDelayAll(QZ_WaveData& d, double delay) {
    for (auto& t : *d.GetTraceList())
        t->SetDelay(delay);
    d.AddModification();
}

void SetDescale(QZ_WaveData& d, int i, double f) {
    if (IsTrace(d, i))
        d.GetTrace(i)->SetDescale(f);
    d.AddModification();
}

void SetDescaleAll(QZ_WaveData& d, double f) {
    for (auto& t : *d.GetTraceList())
        t->SetDescale(f);
    d.AddModification();
}

// Changes the factors and leaves the stored samples alone. The result is the record's modification
// count, not its number of traces.
int ScaleDescaleAll(QZ_WaveData& d, double f) {
    for (auto& t : *d.GetTraceList())
        t->SetDescale(t->GetDescale() * f);
    d.AddModification();
    return d.GetModCount();
}

void SetAcqDate(QZ_WaveData& d, int year, int month, int day) {
    char text[64];
    // Fields are padded with zeros to a fixed width: 2024, 3, 7 becomes "2024/03/07".
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
    SetHeaderText(d.GetFileHeader()->ACQUISITION_DATE, text);
    d.AddModification();
}

void SetAcqTime(QZ_WaveData& d, int hour, int minute, int second) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    SetHeaderText(d.GetFileHeader()->ACQUISITION_TIME, text);
    d.AddModification();
}

// Scales the amplitudes of the marked stations together with the samples and picks of the traces
// attached to them; unmarked stations keep theirs.
int ScaleStationAmplitudes(QZ_WaveData& d, float f) {
    int result = 0;
    for (const auto& sp : *d.GetStationList()) {
        CStationObj& s = *sp;
        if (s.marked == 0) {
            result = 0;
            continue;
        }
        s.ampP *= f;
        s.ampS *= f;
        // A negative factor turns the signal over, so the signs that describe polarity turn with
        // it. Values below -1 are left as they are.
        if (f < 0.0f)
            for (int k = 0; k < 2; ++k)
                if (s.counters[k] >= -1)
                    s.counters[k] = static_cast<std::int16_t>(-s.counters[k]);
        for (auto& tp : *d.GetTraceList()) {
            QZ_WaveTrace& t = *tp;
            SacHeader* sac = t.GetSacHeader();
            if (t.GetStation() != &s || !sac)
                continue;
            const int npts = std::min(sac->npts, t.GetSampleCount());
            float* x = t.GetSamples();
            for (int k = 0; k < npts; ++k)
                x[k] *= f;
            // The range is refreshed once the samples are scaled, so MAX and MIN do not go on
            // describing the old amplitudes.
            t.UpdateRange(false);
            sac->user1 *= f;
            sac->user2 *= f;
            if (f < 0.0f) {
                if (sac->user5 > -2.0f)
                    sac->user5 = -sac->user5;
                if (sac->user6 > -2.0f)
                    sac->user6 = -sac->user6;
            }
            // The trace header repeats the pick amplitudes and polarities of the SAC header, so
            // they are copied after the last change to keep the two in agreement.
            TraceHeader& h = t.GetHeader();
            h.AMPPICKUP = sac->user1;
            h.P_POLARITY = static_cast<std::int16_t>(sac->user5);
            h.AMPPICKUP_S = sac->user2;
            h.S_POLARITY = static_cast<std::int16_t>(sac->user6);
        }
        result = d.GetTraceCount();
    }
    return result;
}

std::string DifferentiatedTitle(const std::string& title) {
    std::string out;
    // The order matters, because the short names are contained in the longer ones: "cm/s" also
    // contains "cm" and "m", so a later place would give the wrong unit. A derivative of mm/s is a
    // tenth of a Gal, as 1 Gal is 1 cm/s per second.
    if (Contains(title, "cm/s"))
        out = "Gal";
    else if (Contains(title, "mm/s"))
        out = "Gal/10";
    else if (Contains(title, "cm"))
        out = "cm/s";
    else if (Contains(title, "mm"))
        out = "mm/s";
    else if (Contains(title, "um"))
        out = "um/s";
    else if (Contains(title, "m"))
        out = "m/s";
    else
        out = title + " /s";
    return out.substr(0, 15);
}

std::string IntegratedTitle(const std::string& title) {
    std::string out;
    // "mGal" contains "Gal", and "cm/s", "mm/s" and "um/s" contain "m/s", so the longer names are
    // tested first. One mGal is 0.001 cm/s per second, which integrates to units of 0.01 mm/s.
    if (Contains(title, "mGal"))
        out = "0.01mm/s";
    else if (Contains(title, "Gal"))
        out = "cm/s";
    else if (Contains(title, "cm/s"))
        out = "cm";
    else if (Contains(title, "mm/s"))
        out = "mm";
    else if (Contains(title, "um/s"))
        out = "um";
    else if (Contains(title, "m/s"))
        out = "m";
    else
        out = title + " *s";
    return out.substr(0, 15);
}

void DifferentiateAll(QZ_WaveData& d) {
    for (auto& t : *d.GetTraceList())
        Differentiate(*t);
    SetHeaderText(d.GetFileHeader()->WAVEUNITS,
                  DifferentiatedTitle(HeaderText(d.GetFileHeader()->WAVEUNITS)));
}

void IntegrateAll(QZ_WaveData& d) {
    for (auto& t : *d.GetTraceList())
        Integrate(*t);
    SetHeaderText(d.GetFileHeader()->WAVEUNITS, IntegratedTitle(HeaderText(d.GetFileHeader()->WAVEUNITS)));
}

void ConvertToVelocity(QZ_WaveData& d) {
    for (auto& tp : *d.GetTraceList()) {
        QZ_WaveTrace& t = *tp;
        TraceHeader& h = t.GetHeader();
        const std::string unit = HeaderText(h.UNIT);
        // Accelerations are integrated once and displacements differentiated once. The comparison
        // is exact, so a trace with another label, including one already in velocity, is skipped
        // without change.
        const bool integrate = unit == "mGal" || unit == "Gal";
        const bool differentiate = unit == "cm" || unit == "mm" || unit == "um" || unit == "m";
        if (!integrate && !differentiate)
            continue;
        const bool relabelled = t.GetSacHeader() != nullptr;
        if (integrate)
            Integrate(t);
        else
            Differentiate(t);
        // The trace operations relabel only traces with a SAC header; the others get the same unit
        // here, or their values would be called "mm/s" in the unit they were differentiated from.
        if (!relabelled)
            SetHeaderText(h.UNIT, integrate ? IntegratedUnit(unit, &h.DESCALING_FACTOR)
                                            : DifferentiatedUnit(unit, &h.DESCALING_FACTOR));
        const std::string now = HeaderText(h.UNIT);
        // Brings the samples to mm/s before the label is set: a trace now in "cm/s" has 2.5 turned
        // into 25. A factor of 1 skips the loop and leaves the range alone.
        const float factor = now == "m/s" ? 1000.0f : now == "cm/s" ? 10.0f : now == "um/s" ? 0.001f : 1.0f;
        if (factor != 1.0f) {
            float* x = t.GetSamples();
            for (int i = 0; i < t.GetSampleCount(); ++i)
                x[i] *= factor;
            t.UpdateRange(false);
        }
        SetHeaderText(h.UNIT, "mm/s");
    }
}

void ResampleToFinest(QZ_WaveData& d, const std::function<bool(const QZ_WaveTrace&, double finest)>& allow) {
    // The smallest interval is found over the whole record before any trace is resampled, so the
    // traces share one target. The callback receives that target and can refuse a trace; without a
    // callback none is refused.
    double finest = 1e10;
    for (const auto& t : *d.GetTraceList())
        finest = std::min(finest, t->GetSampleInterval());
    for (auto& t : *d.GetTraceList())
        if (!allow || allow(*t, finest))
            t->Resample(static_cast<float>(finest));
    d.AddModification();
}
