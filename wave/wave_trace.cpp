/*
 * Keeps one waveform trace as a header and a float buffer, and resizes, measures, scales and
 * resamples it. Resize, Allocate, Resample and the interpolating side of Decimate pass their new
 * buffer to SetBuffer, which changes SAMPLES, CAPACITY and the SAC npts together; the loops take
 * SAMPLES as their bound. The samples stay raw, while UpdateRange stores MIN, MAX and AVG
 * multiplied by DESCALING_FACTOR. Resizing, resampling and restoring a backup do not measure
 * again, so those three fields keep their old values until UpdateRange runs. The pick setters also
 * write SAC times, and MeasureFirstPulse starts from the stored P time.
 */
#include "wave/wave_trace.h"

#include "core/array_alloc.h"
#include "core/fft.h"
#include "core/signal.h"
#include "wave/station.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Everything first goes back to the member defaults, then the fields that need another start value
// follow, so this order must stay. A DESCALING_FACTOR of 1 leaves measured values in raw units,
// and MIN and MAX of -1 and 1 give a range that is not empty before UpdateRange has run.
void TraceHeader::SetStartValues() {
    *this = TraceHeader();
    DESCALING_FACTOR = 1.0;
    DRAW_SIZE_FACTOR = 1.0;
    MAX = 1.0;
    MIN = -1.0;
    SAMPLE_INTERVAL = 0.01;
}

namespace {

// The sized constructor rounds its capacity up to a multiple of this.
constexpr std::int64_t kBlock = 256;
// SAMPLES and CAPACITY are int, so a larger count is refused although the arithmetic itself is
// 64-bit.
constexpr std::int64_t kMaxCount = std::numeric_limits<int>::max();

// Gives null for n <= 0, so callers test the buffer before they record a count. zeroed is false
// only where the caller at once writes all n values: the constructor from a header and SaveBackup.
Buffer<float> NewFloats(std::int64_t n, bool zeroed) {
    if (n <= 0)
        return nullptr;
    const auto count = static_cast<std::uint64_t>(n);
    return zeroed ? MakeBuffer<float>(count) : MakePlainBuffer<float>(count);
}

// Lets every output of the measuring methods be optional: a null pointer means the caller does not
// want that value.
template <class T> void Put(T* out, T value) {
    if (out)
        *out = value;
}

// Mean of |x[i] - centre| over first .. last (inclusive); 0 for an empty window.
double MeanAbs(const float* x, std::int64_t first, std::int64_t last, double centre) {
    if (last < first)
        return 0.0;
    double sum = 0.0;
    for (std::int64_t i = first; i <= last; ++i)
        sum += std::fabs(x[i] - centre);
    return sum / static_cast<double>(last - first + 1);
}

// Plain mean over first .. last, both included, summed in double; an empty window gives 0 rather
// than a division by zero.
double Mean(const float* x, std::int64_t first, std::int64_t last) {
    if (last < first)
        return 0.0;
    double sum = 0.0;
    for (std::int64_t i = first; i <= last; ++i)
        sum += x[i];
    return sum / static_cast<double>(last - first + 1);
}

// Signal over noise; without any noise an infinite ratio (or 0 when there is no signal either).
double Ratio(double signal, double noise) {
    if (noise > 0.0)
        return signal / noise;
    return signal > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Polarity of an onset at p: +1 when the five samples before it sum below the five from it, else -1;
// 0 when either run leaves the trace.
int OnsetPolarity(const float* x, std::int64_t n, std::int64_t p) {
    // The runs are p - 5 .. p - 1 and p .. p + 4, so p must lie in 5 .. n - 5. The test also turns
    // away a negative p before any sample is read.
    if (p - 5 < 0 || p + 4 >= n)
        return 0;
    double before = 0.0, after = 0.0;
    for (std::int64_t i = p - 5; i < p; ++i)
        before += x[i];
    for (std::int64_t i = p; i < p + 5; ++i)
        after += x[i];
    return before < after ? 1 : -1;
}

// trunc(value) as a sample index when it lies in 0 .. n - 1, else -1.
std::int64_t IndexInside(double value, std::int64_t n) {
    // Infinities and NaN are turned away first, and the range is tested while the value is still a
    // double, because converting a double that does not fit the integer type is undefined.
    if (!std::isfinite(value))
        return -1;
    // Truncation goes toward zero, so -0.4 becomes index 0 and is accepted, while -1.0 is refused.
    const double t = std::trunc(value);
    if (t < 0.0 || t >= static_cast<double>(n))
        return -1;
    return static_cast<std::int64_t>(t);
}

// Saturating conversion: NaN gives 0, values beyond the int range give its nearest end, and the
// rest is truncated toward zero. The comparisons come before the cast, which is undefined for
// values that do not fit.
int ClampToInt(double v) {
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(kMaxCount))
        return static_cast<int>(kMaxCount);
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}


// Smallest, largest (NaN passed over) and sum in double of the values, the sum added in order: the same
// numbers as the loop
//     lo = std::min(lo, double(x[i])); hi = std::max(hi, double(x[i])); sum += x[i];
// over lo and hi as given and sum 0. The SIMD pass adds the values in another order; it stands only
// where every partial sum is exact in double (the values multiples of the smallest ulp among them and
// the count times the largest magnitude below 2^53 such ulps), so that any order gives the same sum.
// A zero at either end of the range, whose sign the first occurrence decides, and values that are not
// finite go to the plain loop.
void SampleRangeInOrder(const float* x, std::int64_t n, double& lo, double& hi, double& sum) {
    double s = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        // The running value must stay the first argument: std::min and std::max return it when the
        // comparison is false, as it is for NaN, so a NaN sample leaves lo and hi alone. It does
        // still reach the sum.
        lo = std::min(lo, static_cast<double>(x[i]));
        hi = std::max(hi, static_cast<double>(x[i]));
        s += x[i];
    }
    sum = s;
}

void SampleRange(const float* x, std::int64_t n, double& lo, double& hi, double& sum) {
#if defined(__SSE2__)
    // With few values the vector set-up and the checks after it bring little, so short runs go
    // straight to the loop.
    if (n < 16) {
        SampleRangeInOrder(x, n, lo, hi, sum);
        return;
    }
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 vlo = inf;
    __m128 vhi = _mm_sub_ps(_mm_setzero_ps(), inf);
    // Starts at infinity and takes nonzero magnitudes only; it later yields the smallest ulp among
    // the values.
    __m128 vtiny = inf; // smallest nonzero magnitude
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        vlo = _mm_min_ps(v, vlo); // v < lo ? v : lo, as std::min(lo, v) decides
        vhi = _mm_max_ps(v, vhi);
        const __m128 a = _mm_and_ps(v, absMask);
        // Where a is zero the compare mask turns the lane into infinity, so a zero sample cannot
        // become the smallest magnitude.
        vtiny = _mm_min_ps(_mm_or_ps(a, _mm_and_ps(_mm_cmpeq_ps(a, _mm_setzero_ps()), inf)), vtiny);
        // Four floats widen to two pairs of doubles: s0 sums the lower two lanes and s1 the upper
        // two, which movehl brings down first.
        s0 = _mm_add_pd(s0, _mm_cvtps_pd(v));
        s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    }
    // _mm_store_ps and _mm_store_pd need addresses aligned to 16 bytes, hence the alignas.
    alignas(16) float los[4], his[4], tinies[4];
    alignas(16) double sums[4];
    _mm_store_ps(los, vlo);
    _mm_store_ps(his, vhi);
    _mm_store_ps(tinies, vtiny);
    _mm_store_pd(sums, s0);
    _mm_store_pd(sums + 2, s1);
    float fl = los[0], fh = his[0], tiny = tinies[0];
    for (int k = 1; k < 4; ++k) {
        fl = std::min(fl, los[k]);
        fh = std::max(fh, his[k]);
        tiny = std::min(tiny, tinies[k]);
    }
    double s = (sums[0] + sums[2]) + (sums[1] + sums[3]);
    // The up to three values left after the blocks of four take the same steps, including the
    // skipping of zeros for tiny.
    for (; i < n; ++i) {
        fl = std::min(fl, x[i]);
        fh = std::max(fh, x[i]);
        if (x[i] != 0.0f)
            tiny = std::min(tiny, std::fabs(x[i]));
        s += x[i];
    }
    // A value that is not finite leaves the sum not finite.
    const bool bad = !std::isfinite(s);
    // The smallest ulp among the values, 2^(field - 150) of the smallest magnitude (subnormals: 2^-149).
    const std::int32_t ex = std::max<std::int32_t>(std::bit_cast<std::int32_t>(tiny) >> 23, 1);
    const double largest = std::max(std::fabs(static_cast<double>(fl)), std::fabs(static_cast<double>(fh)));
    const double ulp = std::ldexp(1.0, ex - 150);
    // Example: with a smallest magnitude of 1.0 the exponent field is 127, the ulp 2^-23 and the
    // limit 2^30, so 1000 samples up to 1000 (product 10^6) keep the fast sum. With a smallest
    // magnitude of 1e-10 the ulp is 2^-57 and the limit 2^-4, so the same samples go to the loop.
    // lo, hi and sum are still untouched here, so the loop starts from the caller's values.
    if (bad || fl == 0.0f || fh == 0.0f || !(static_cast<double>(n) * largest < std::ldexp(ulp, 53))) {
        SampleRangeInOrder(x, n, lo, hi, sum);
        return;
    }
    lo = std::min(lo, static_cast<double>(fl));
    hi = std::max(hi, static_cast<double>(fh));
    sum = s;
#else
    SampleRangeInOrder(x, n, lo, hi, sum);
#endif
}

} // namespace

QZ_WaveTrace::QZ_WaveTrace() = default;

QZ_WaveTrace::QZ_WaveTrace(int n) {
    header_.SetStartValues();
    if (n <= 0)
        return;
    // Rounds up to whole blocks: n = 300 gives (300 + 255) / 256 * 256 = 512. The sum is 64-bit
    // because n near the int limit would overflow, and such a capacity is then refused.
    const std::int64_t capacity = (static_cast<std::int64_t>(n) + kBlock - 1) / kBlock * kBlock;
    if (capacity > kMaxCount)
        return;
    // The whole capacity is zeroed, so the spare part beyond SAMPLES holds zeros too.
    samples_ = NewFloats(capacity, true);
    if (samples_) {
        header_.SAMPLES = n;
        header_.CAPACITY = static_cast<int>(capacity);
    }
}

// Copies the header but not the samples it describes. Both counts are cleared first and set again
// only once a buffer exists, so a failed allocation leaves an empty trace and not a count without
// memory. The buffer is filled with AVG since it was requested without zeroing.
QZ_WaveTrace::QZ_WaveTrace(const TraceHeader& h) : header_(h) {
    header_.SAMPLES = 0;
    header_.CAPACITY = 0;
    if (h.SAMPLES > 0) {
        samples_ = NewFloats(h.SAMPLES, false);
        if (samples_) {
            std::fill(samples_.get(), samples_.get() + h.SAMPLES, static_cast<float>(h.AVG));
            header_.SAMPLES = header_.CAPACITY = h.SAMPLES;
        }
    }
}

QZ_WaveTrace::~QZ_WaveTrace() = default;

// Keeps npts of an attached SAC header equal to SAMPLES; without a SAC header there is nothing to
// do.
void QZ_WaveTrace::SyncSacCount() {
    if (header_.sacHeader)
        header_.sacHeader->npts = header_.SAMPLES;
}

// Takes ownership of the buffer and releases the old one. Buffer, counts and npts change together
// here, so no caller leaves them disagreeing. The result is true in all cases, which lets Resize
// and Allocate return it directly.
bool QZ_WaveTrace::SetBuffer(Buffer<float> buffer, int count, int capacity) {
    samples_ = std::move(buffer);
    header_.SAMPLES = count;
    header_.CAPACITY = capacity;
    SyncSacCount();
    return true;
}

// Never shrinks. The result is the capacity reached, not a success flag: a caller learns of a
// failed allocation by comparing it with n.
int QZ_WaveTrace::Reserve(int n) {
    if (!samples_) {
        if (n > 0) {
            samples_ = NewFloats(n, true);
            header_.CAPACITY = samples_ ? n : 0;
        }
    } else if (header_.CAPACITY < n) {
        Resize(n);
    }
    SyncSacCount();
    return header_.CAPACITY;
}

// Sets both SAMPLES and CAPACITY to n, keeps the leading samples and fills any growth with zeros.
// The new buffer is obtained before the old one is released, so when memory runs out the trace
// stays as it was and the result is false. n = 0 frees the buffer.
bool QZ_WaveTrace::Resize(int n) {
    if (n < 0)
        return false;
    if (n == 0)
        return SetBuffer(Buffer<float>(), 0, 0);
    Buffer<float> buffer = NewFloats(n, true);
    if (!buffer)
        return false;
    if (samples_)
        std::memcpy(buffer.get(), samples_.get(),
                    sizeof(float) * static_cast<std::size_t>(std::min(header_.CAPACITY, n)));
    return SetBuffer(std::move(buffer), n, n);
}

// Unlike Resize, this drops the old samples before it asks for memory, so both buffers never exist
// at once, but a failed allocation leaves the trace empty. When n already equals SAMPLES it
// returns early with the old contents in place, so a caller cannot count on zeros.
bool QZ_WaveTrace::Allocate(int n) {
    if (n == header_.SAMPLES)
        return true;
    if (n < 0)
        return false;
    SetBuffer(Buffer<float>(), 0, 0);
    if (n == 0)
        return true;
    Buffer<float> buffer = NewFloats(n, true);
    if (!buffer)
        return false;
    return SetBuffer(std::move(buffer), n, n);
}

bool QZ_WaveTrace::AppendSamples(const QZ_WaveTrace& other) {
    // Both counts are read before Resize changes SAMPLES: when a trace is appended to itself, m
    // would otherwise already be the doubled count. The 64-bit sum can be tested against the int
    // limit without overflowing.
    const std::int64_t n = header_.SAMPLES, m = other.header_.SAMPLES;
    if (n + m > kMaxCount)
        return false;
    const double otherMin = other.header_.MIN, otherMax = other.header_.MAX;
    if (!Resize(static_cast<int>(n + m)))
        return false;
    // other may be this trace: its samples are the first n of the new buffer then.
    const float* source = &other == this ? samples_.get() : other.samples_.get();
    if (m > 0)
        std::memcpy(samples_.get() + n, source, sizeof(float) * static_cast<std::size_t>(m));
    // The joint range comes from the two stored ranges without a new scan, so it is as current as
    // they were. AVG is not touched.
    header_.MIN = std::min(header_.MIN, otherMin);
    header_.MAX = std::max(header_.MAX, otherMax);
    SyncSacCount();
    return true;
}

// Header and samples are copied, the backup is not. The copy's CAPACITY equals SAMPLES, so spare
// room does not carry over. A trace without samples gives null, just like a failed allocation.
std::unique_ptr<QZ_WaveTrace> QZ_WaveTrace::Clone() const {
    std::unique_ptr<QZ_WaveTrace> copy(new (std::nothrow) QZ_WaveTrace(header_));
    if (!copy || !copy->samples_)
        return nullptr;
    std::memcpy(copy->samples_.get(), samples_.get(),
                sizeof(float) * static_cast<std::size_t>(header_.SAMPLES));
    return copy;
}

// Replaces any earlier backup, which is released before the new one is allocated. An empty trace
// counts as success yet stores nothing, so a later RestoreBackup returns false.
bool QZ_WaveTrace::SaveBackup() {
    backup_.reset();
    backupLength_ = 0;
    if (header_.SAMPLES <= 0)
        return true;
    backup_ = NewFloats(header_.SAMPLES, false);
    if (!backup_)
        return false;
    std::memcpy(backup_.get(), samples_.get(), sizeof(float) * static_cast<std::size_t>(header_.SAMPLES));
    backupLength_ = header_.SAMPLES;
    return true;
}

bool QZ_WaveTrace::RestoreBackup() {
    if (!backup_)
        return false;
    // The trace may have changed length since the backup: only the part common to both is written
    // back, and SAMPLES stays. A trace grown from 100 to 150 samples gets its first 100 back and
    // keeps the other 50.
    const int n = std::min(backupLength_, header_.SAMPLES);
    if (n > 0)
        std::memcpy(samples_.get(), backup_.get(), sizeof(float) * static_cast<std::size_t>(n));
    return true;
}

void QZ_WaveTrace::ZeroSamples() {
    if (samples_)
        std::fill(samples_.get(), samples_.get() + header_.SAMPLES, 0.0f);
}

// An existing SAC header is overwritten in place, so its address stays the same; a new object is
// made only the first time.
void QZ_WaveTrace::SetSacHeader(const SacHeader& h) {
    if (!header_.sacHeader)
        header_.sacHeader = CopiedPtr<SacHeader>(std::make_unique<SacHeader>(h));
    else
        *header_.sacHeader = h;
}

// Measures MIN, MAX and AVG from the raw samples and stores them times DESCALING_FACTOR. With
// removeMean it also shifts the samples, after which AVG is 0.
void QZ_WaveTrace::UpdateRange(bool removeMean) {
    const std::int64_t n = header_.SAMPLES;
    // The two samples at each end take no part, unless that would leave nothing to measure.
    const std::int64_t first = n > 4 ? 2 : 0;
    // For n = 10 the window is 2 .. 7; for n = 5 it is sample 2 alone; for n = 4 all samples
    // count.
    const std::int64_t last = n > 4 ? n - 3 : n - 1;
    double lo = 1e10, hi = -1e10, sum = 0.0;
    if (last >= first)
        SampleRange(samples_.get() + first, last - first + 1, lo, hi, sum);
    const std::int64_t summed = last - first + 1;
    double mean = 0.0;
    if (summed > 0) {
        mean = sum / static_cast<double>(summed);
    } else {
        // An empty trace would otherwise keep the search start values 1e10 and -1e10 as its range.
        lo = hi = 0.0;
    }
    const double d = header_.DESCALING_FACTOR;
    header_.MIN = lo * d;
    header_.MAX = hi * d;
    header_.AVG = mean * d;
    if (removeMean) {
        const auto m = static_cast<float>(mean);
        // The mean comes from the inner window but is taken from every sample, the end ones
        // included. MAX and MIN follow by subtracting the scaled mean, which saves a second scan.
        for (std::int64_t i = 0; i < n; ++i)
            samples_[i] -= m;
        header_.MAX -= header_.AVG;
        header_.MIN -= header_.AVG;
        header_.AVG = 0.0;
    }
    // A negative DESCALING_FACTOR turns the order of the two ends round.
    if (header_.MIN > header_.MAX)
        std::swap(header_.MIN, header_.MAX);
    // A flat trace gets a tiny range of its own, so that the width MAX - MIN never ends up as
    // zero.
    if (header_.MAX - header_.MIN < 1e-20) {
        header_.MAX = 1e-20;
        header_.MIN = -1e-20;
    }
}

void QZ_WaveTrace::Scale(float f) {
    for (int i = 0; i < header_.SAMPLES; ++i)
        samples_[i] *= f;
    UpdateRange(false);
}

// The mean is taken over start .. end, both included and clipped to the trace, but subtracted from
// the whole trace. A window wholly outside changes no sample; the range is measured again either
// way.
void QZ_WaveTrace::RemoveMean(int start, int end) {
    const std::int64_t first = std::max(start, 0);
    const std::int64_t last = std::min<std::int64_t>(end, header_.SAMPLES - 1);
    if (first <= last) {
        const auto mean = static_cast<float>(Mean(samples_.get(), first, last));
        for (int i = 0; i < header_.SAMPLES; ++i)
            samples_[i] -= mean;
    }
    UpdateRange(false);
}

float QZ_WaveTrace::HalfPeakToPeak(std::int64_t start, std::int64_t count) const {
    if (start < 0 || start >= header_.SAMPLES || count <= 0)
        return 0.0f;
    // count is capped at SAMPLES before the addition, so a huge count meaning "to the end" cannot
    // overflow the sum.
    const std::int64_t end =
        std::min<std::int64_t>(start + std::min<std::int64_t>(count, header_.SAMPLES), header_.SAMPLES);
    float lo = samples_[start], hi = samples_[start];
    for (std::int64_t i = start; i < end; ++i) {
        lo = std::min(lo, samples_[i]);
        hi = std::max(hi, samples_[i]);
    }
    return static_cast<float>((hi - lo) * 0.5 * header_.DESCALING_FACTOR);
}

// The window is from .. to - 1, clipped to the trace, and the values are raw, without
// DESCALING_FACTOR. duration uses from and to as given, so clipping does not shorten it. A window
// without samples gives min 1e15 and max -1e15.
int QZ_WaveTrace::MinMaxInWindow(int from, int to, float* min, float* max, float* halfRange,
                                 float* duration) const {
    float lo = 1e15f, hi = -1e15f;
    const int last = std::min(to, header_.SAMPLES);
    for (int i = std::max(from, 0); i < last; ++i) {
        lo = std::min(lo, samples_[i]);
        hi = std::max(hi, samples_[i]);
    }
    Put(min, lo);
    Put(max, hi);
    Put(halfRange, (hi - lo) / 2.0f);
    Put(duration, static_cast<float>((static_cast<double>(to) - from) * header_.SAMPLE_INTERVAL));
    return 1;
}

// The SAC copy of the pick is a time, index * delta + b. MeasureFirstPulse turns t1 back into an
// index with the inverse formula, so the two must change together.
void QZ_WaveTrace::SetPickP(int index, float sn) {
    header_.PICKUP = index;
    header_.NSRATIO = sn;
    if (SacHeader* s = GetSacHeader())
        s->t1 = static_cast<float>(index) * s->delta + s->b;
}

void QZ_WaveTrace::SetPickS(int index, float sn) {
    header_.PICKUP_S = index;
    header_.SN_S = sn;
    if (SacHeader* s = GetSacHeader())
        s->t2 = static_cast<float>(index) * s->delta + s->b;
}

void QZ_WaveTrace::SetAmpPickup(double a) {
    header_.AMPPICKUP = a;
    if (SacHeader* s = GetSacHeader())
        s->user1 = static_cast<float>(a);
}

void QZ_WaveTrace::SetAmpPickupS(double a) {
    header_.AMPPICKUP_S = a;
    if (SacHeader* s = GetSacHeader())
        s->user2 = static_cast<float>(a);
}

// Truncates toward zero: a delay of -0.025 s at 0.01 s per sample gives -2. An interval of zero
// gives 0 instead of a division by zero.
int QZ_WaveTrace::GetDelayInSamples() const {
    if (header_.SAMPLE_INTERVAL == 0.0)
        return 0;
    return ClampToInt(std::trunc(header_.DELAY / header_.SAMPLE_INTERVAL));
}

// Straight-line distance in three dimensions; QZ_WaveData::GetTraceOffsetY multiplies it by the
// trace interval in the distance layout.
double QZ_WaveTrace::SourceDistance() const {
    const double dx = header_.RECEIVER_LOCATION[0] - header_.SOURCE_LOCATION[0];
    const double dy = header_.RECEIVER_LOCATION[1] - header_.SOURCE_LOCATION[1];
    const double dz = header_.RECEIVER_LOCATION[2] - header_.SOURCE_LOCATION[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A trace without a station counts as marked.
bool QZ_WaveTrace::IsStationMarked() const {
    return !station_ || station_->marked != 0;
}

// CHANNEL_NAME may lack a terminator, so the length is bounded by the field. When the name fills
// the field and the SAC component begins with it, the longer SAC text is returned instead.
std::string QZ_WaveTrace::GetChannelName() const {
    std::string name(header_.CHANNEL_NAME, strnlen(header_.CHANNEL_NAME, sizeof header_.CHANNEL_NAME));
    if (const SacHeader* sac = GetSacHeader()) {
        const std::string component = SacFieldText(sac->kcmpnm);
        // Only a name the field cut: a shorter one is the user's own.
        if (name.size() == sizeof header_.CHANNEL_NAME - 1 && component.size() > name.size() &&
            component.compare(0, name.size(), name) == 0)
            return component;
    }
    return name;
}

std::string QZ_WaveTrace::GetLineId() const {
    return std::string(header_.LINE_ID, strnlen(header_.LINE_ID, sizeof header_.LINE_ID));
}

// Longer text is cut so that the last byte of the field is left for the terminator.
void QZ_WaveTrace::SetNote(const std::string& text) {
    const std::size_t n = std::min(text.size(), sizeof header_.NOTE - 1);
    std::memcpy(header_.NOTE, text.data(), n);
    header_.NOTE[n] = '\0';
}

void QZ_WaveTrace::SetReceiverXyz(double x, double y, double z) {
    header_.RECEIVER_LOCATION[0] = x;
    header_.RECEIVER_LOCATION[1] = y;
    header_.RECEIVER_LOCATION[2] = z;
}

void QZ_WaveTrace::SetSourceXyz(double x, double y, double z) {
    header_.SOURCE_LOCATION[0] = x;
    header_.SOURCE_LOCATION[1] = y;
    header_.SOURCE_LOCATION[2] = z;
}

// The index order is a contract with the callers, so existing numbers must keep their fields. An
// unknown index gives 0.0, which cannot be told from a field that is zero.
double QZ_WaveTrace::GetHeaderDouble(int i) const {
    const TraceHeader& h = header_;
    switch (i) {
    case 0:
        return h.RECEIVER_LOCATION[0];
    case 1:
        return h.RECEIVER_LOCATION[1];
    case 2:
        return h.RECEIVER_LOCATION[2];
    case 3:
        return h.SOURCE_LOCATION[0];
    case 4:
        return h.SOURCE_LOCATION[1];
    case 5:
        return h.SOURCE_LOCATION[2];
    case 6:
        return h.SOU_MAG;
    case 7:
        return h.DESCALING_FACTOR;
    case 8:
        return h.DRAW_SIZE_FACTOR;
    case 9:
        return h.MAX;
    case 10:
        return h.MIN;
    case 11:
        return h.AVG;
    case 12:
        return h.SAMPLE_INTERVAL;
    case 13:
        return h.SKEW;
    case 14:
        return h.DELAY;
    default:
        return 0.0;
    }
}

int QZ_WaveTrace::WindowAmplitude(int from, int to, float* min, float* max, float* halfPP, float* offset,
                                  float* snRatio, int* polarity) const {
    const std::int64_t n = header_.SAMPLES;
    const std::int64_t first = std::max(from, 0);
    // to is exclusive, so the last index is one less; from and to may lie outside the trace, and a
    // window with no samples left sets the outputs to zero and returns 0.
    const std::int64_t last = std::min<std::int64_t>(to, n) - 1;
    if (last < first) {
        Put(min, 0.0f);
        Put(max, 0.0f);
        Put(halfPP, 0.0f);
        Put(offset, 0.0f);
        Put(snRatio, 0.0f);
        Put(polarity, 0);
        return 0;
    }
    std::int64_t iMin = first, iMax = first;
    for (std::int64_t i = first; i <= last; ++i) {
        if (samples_[i] < samples_[iMin])
            iMin = i;
        if (samples_[i] > samples_[iMax])
            iMax = i;
    }
    const double signal = MeanAbs(samples_.get(), first, last, 0.0);
    // The noise window is half as long as the signal window and ends just before it: from = 100
    // and to = 200 give (300 - 200) / 2 = 50, so 50 .. 99. Near the start of the trace it is
    // shorter, and with from = 0 it is empty, where Ratio decides the result.
    const std::int64_t noiseFirst = std::max<std::int64_t>((3 * static_cast<std::int64_t>(from) - to) / 2, 0);
    const std::int64_t noiseLast = std::min<std::int64_t>(from, n) - 1;
    const double sn = Ratio(signal, MeanAbs(samples_.get(), noiseFirst, noiseLast, 0.0));
    Put(min, samples_[iMin]);
    Put(max, samples_[iMax]);
    Put(halfPP, (samples_[iMax] - samples_[iMin]) / 2.0f);
    // Time from the window start to the midpoint between the two extremes, not to either of them.
    Put(offset, static_cast<float>(header_.SAMPLE_INTERVAL * static_cast<double>((iMax + iMin) / 2 - from)));
    Put(snRatio, static_cast<float>(sn));
    Put(polarity, sn > 1.5 ? OnsetPolarity(samples_.get(), n, from) : 0);
    return 1;
}

int QZ_WaveTrace::MeasureOnsetWindow(std::int64_t p, std::int64_t q, float* valueP, float* valueQ,
                                     float* excursion, float* duration, float* snRatio, int* polarity) const {
    const std::int64_t n = header_.SAMPLES;
    if (p < 0 || p >= n || q < 0 || q >= n) {
        Put(valueP, 0.0f);
        Put(valueQ, 0.0f);
        Put(excursion, 0.0f);
        Put(duration, 0.0f);
        Put(snRatio, 0.0f);
        Put(polarity, 0);
        return 0;
    }
    const double signal = MeanAbs(samples_.get(), p, std::min(q, n) - 1, 0.0);
    // The noise window is as long as the signal window: p = 100 and q = 130 compare 100 .. 129
    // with 70 .. 99. When q is not after p both windows are empty and the ratio is 0.
    const double noise = MeanAbs(samples_.get(), std::max<std::int64_t>(2 * p - q, 0), p - 1, 0.0);
    const double sn = Ratio(signal, noise);
    float ex = samples_[q] - samples_[p];
    // Looks from 10 samples before q, though not before p, to 9 after it for a larger excursion.
    // Only the direction already set by q is followed, so the sign never changes, and an excursion
    // of exactly zero stays zero.
    for (std::int64_t k = std::max(q - 10, p); k < std::min(q + 10, n); ++k) {
        const float d = samples_[k] - samples_[p];
        if (ex < 0.0f && d < ex)
            ex = d;
        else if (ex > 0.0f && d > ex)
            ex = d;
    }
    Put(valueP, samples_[p]);
    Put(valueQ, samples_[q]);
    Put(excursion, ex);
    Put(duration, static_cast<float>(static_cast<double>(q - p) * header_.SAMPLE_INTERVAL));
    Put(snRatio, static_cast<float>(sn));
    Put(polarity, sn < 1.5 ? 0 : OnsetPolarity(samples_.get(), n, p));
    return 1;
}

// Integrates the pulse from the P onset up to its swing to the other side. Outputs are zeroed
// first, so each early return of 0 leaves them defined. Otherwise the result is 1, or -1 when the
// sign of the area contradicts P_POLARITY.
int QZ_WaveTrace::MeasureFirstPulse(float* area, float* ratio, float* duration) const {
    Put(area, 0.0f);
    Put(ratio, 0.0f);
    Put(duration, 0.0f);
    const SacHeader* s = GetSacHeader();
    const std::int64_t n = header_.SAMPLES;
    if (!s || !(s->delta > 0.0f) || s->t1 == kSacUndefinedFloat)
        return 0;
    // SAC times are floats and the index is worked out in float too: in double precision the quotient
    // of a time that SetPickP stored often falls just below its sample.
    const float onset = (s->t1 - s->b) / s->delta;
    const std::int64_t e = IndexInside(onset, n);
    if (e < 0)
        return 0;
    // The base line c and its mean deviation d come from up to 20 samples before the onset and the
    // onset itself; twice d is the threshold that ends the pulse.
    const double c = Mean(samples_.get(), std::max<std::int64_t>(e - 20, 0), e);
    const double d = MeanAbs(samples_.get(), std::max<std::int64_t>(e - 20, 0), e, c);
    const double threshold = 2.0 * d;
    double a = 0.0, sum = 0.0;
    std::int64_t j = e;
    for (; j < n - 1; ++j) {
        sum += std::fabs(samples_[j] - c);
        const double g = (static_cast<double>(samples_[j]) + samples_[j + 1]) / 2.0 - c;
        // The pulse ends where the mean of two neighbours passes the threshold on the side
        // opposite to P_POLARITY. The first six steps cannot end it, so a wobble right at the
        // onset does not. With P_POLARITY 0 neither test holds and the sum runs to the end of the
        // trace.
        if (j - e > 5 &&
            ((header_.P_POLARITY > 0 && g < -threshold) || (header_.P_POLARITY < 0 && g > threshold)))
            break;
        a += g;
    }
    a = header_.DESCALING_FACTOR * 0.001 * s->delta / static_cast<double>(j - e + 1) * a;
    Put(duration, static_cast<float>(static_cast<double>(j - e) * s->delta));
    // The small constant keeps the quotient finite when the samples before the onset are constant.
    Put(ratio, static_cast<float>(sum / (d + 0.00001)));
    Put(area, static_cast<float>(a));
    return header_.P_POLARITY * a < 0.0 ? -1 : 1;
}

int QZ_WaveTrace::MeasureSignalNoise(float t, float tEnd, float* amplitude, float* ratio) const {
    Put(amplitude, 0.0f);
    Put(ratio, 0.0f);
    const SacHeader* s = GetSacHeader();
    const std::int64_t n = header_.SAMPLES;
    if (!s || !(s->delta > 0.0f) || t == kSacUndefinedFloat)
        return 0;
    const float onset = (t - s->b) / s->delta; // in float, as in MeasureFirstPulse
    const std::int64_t e = IndexInside(onset, n);
    if (e < 0)
        return 0;
    const float length = (tEnd - t) / s->delta;
    double span = std::trunc(static_cast<double>(length));
    if (!std::isfinite(span) || span < 0.0)
        span = 0.0;
    // Capping the span at n before the cast keeps the conversion valid and e + w small. A tEnd
    // before t has already become 0, which leaves single-sample windows at e.
    const std::int64_t w = static_cast<std::int64_t>(std::min(span, static_cast<double>(n)));
    const std::int64_t noiseFirst = std::max<std::int64_t>(e - w, 0);
    // Noise runs over e - w .. e and signal over e .. e + w, clipped to the trace. Both are
    // measured from the mean of the noise window, so a constant offset in the samples does not
    // count as signal.
    const double f = Mean(samples_.get(), noiseFirst, e);
    const double noise = MeanAbs(samples_.get(), noiseFirst, e, f);
    const auto level = static_cast<float>(MeanAbs(samples_.get(), e, std::min(e + w, n - 1), f));
    Put(ratio, static_cast<float>(level / (noise + 0.00001)));
    Put(amplitude, static_cast<float>(level * header_.DESCALING_FACTOR));
    // level is a mean of magnitudes and cannot be negative, so the sign here is that of
    // P_POLARITY.
    return level * header_.P_POLARITY < 0.0f ? -1 : 1;
}

// Changes the sample interval to dt over the same time span. Intervals closer than 0.0001 count as
// equal and nothing is changed, not even SAMPLE_INTERVAL. The new buffer is filled before the
// header changes, so a false result leaves the trace as it was.
bool QZ_WaveTrace::Resample(float dt) {
    const double old = header_.SAMPLE_INTERVAL;
    if (std::fabs(old - dt) < 0.0001)
        return true;
    // Written as negated comparisons so that NaN is refused as well.
    if (!(dt > 0.0f) || !(old > 0.0))
        return false;
    const auto r = static_cast<float>(dt / old);
    // A float quotient, like the pick indices below: 1000 samples from 0.01 s to 0.001 s give 10000.
    const double count = std::trunc(static_cast<double>(static_cast<float>(header_.SAMPLES) / r));
    if (!(count >= 0.0) || count > static_cast<double>(kMaxCount))
        return false;
    const int m = static_cast<int>(count);
    Buffer<float> buffer;
    if (m > 0) {
        buffer = NewFloats(m, true);
        if (!buffer)
            return false;
        if (header_.SAMPLES > 0)
            ResampleTo(samples_.get(), buffer.get(), header_.SAMPLES, m);
    }
    SetBuffer(std::move(buffer), m, m);
    header_.SAMPLE_INTERVAL = dt;
    // Picks are sample indices and must follow the new interval: from 0.01 s to 0.02 s r is 2, and
    // pick 300 becomes 150.
    header_.PICKUP = ClampToInt(std::trunc(header_.PICKUP / r));
    header_.PICKUP_S = ClampToInt(std::trunc(header_.PICKUP_S / r));
    if (SacHeader* s = GetSacHeader()) {
        s->npts = m;
        s->delta = dt;
    }
    return true;
}

// A positive k keeps one sample in k; a negative k interpolates by the factor -k; 0 is refused.
// Each failure returns before the trace is altered.
bool QZ_WaveTrace::Decimate(int k) {
    if (k == 0)
        return false;
    const std::int64_t n = header_.SAMPLES;
    if (k > 0) {
        const std::int64_t kept = n / k;
        // Takes the middle sample of each block: n = 10 and k = 4 keep samples 2 and 6, and the
        // incomplete last block is dropped. Working in place is sound because the source index is
        // never below the target index. The buffer keeps its size, so CAPACITY does not change.
        for (std::int64_t i = 0; i < kept; ++i)
            samples_[i] = samples_[k / 2 + i * k];
        header_.SAMPLES = static_cast<int>(kept);
        header_.SAMPLE_INTERVAL *= k;
        header_.PICKUP /= k;
        header_.PICKUP_S /= k;
    } else {
        const std::int64_t m = -static_cast<std::int64_t>(k);
        constexpr std::int64_t kLimit = std::int64_t{1} << 30;
        if (n > 0) {
            // The transform works on the next power of two of the length and returns the next power of
            // two of m times that: the buffer must hold that many before the transform.
            std::int64_t len = 2;
            while (len < n)
                len <<= 1;
            const double target =
                std::floor(static_cast<double>(static_cast<float>(len) * static_cast<float>(m)) + 0.5);
            std::int64_t len2 = 2;
            // Example: n = 1000 and m = 4 give len = 1024, target = 4096 and len2 = 4096. The
            // limit of 2^30 keeps the new count inside int.
            while (len2 < target && len2 <= kLimit)
                len2 <<= 1;
            if (len2 > kLimit)
                return false;
            // The buffer has to hold the input as well as the result, hence the larger of the two.
            const std::int64_t room = std::max(n, len2);
            Buffer<float> buffer = NewFloats(room, true);
            if (!buffer)
                return false;
            std::memcpy(buffer.get(), samples_.get(), sizeof(float) * static_cast<std::size_t>(n));
            const int got = QZ_FFT::Resample(buffer.get(), static_cast<int>(n), static_cast<int>(m), 1);
            // The transform ran on a separate buffer, so an unexpected length can still be refused
            // with the trace intact.
            if (got != len2)
                return false;
            SetBuffer(std::move(buffer), got, static_cast<int>(room));
        }
        header_.SAMPLE_INTERVAL /= static_cast<double>(m);
        header_.PICKUP = ClampToInt(static_cast<double>(header_.PICKUP) * static_cast<double>(m));
        header_.PICKUP_S = ClampToInt(static_cast<double>(header_.PICKUP_S) * static_cast<double>(m));
    }
    // The branch for positive k does not go through SetBuffer, so npts is brought up to date here,
    // together with the new interval.
    if (SacHeader* s = GetSacHeader()) {
        s->npts = header_.SAMPLES;
        s->delta = static_cast<float>(header_.SAMPLE_INTERVAL);
    }
    return true;
}
