/*
 * Finds repeats of known template events in other records. Each template channel is correlated
 * along the record, the correlation rows are shifted by the travel-time change of a trial location
 * offset and averaged, and peaks of that stack that pass a correlation and two noise tests become
 * detections. A scan opens the log, loads the templates and sizes the shared arrays from a
 * reference template, then matches record after record and ends by freeing everything. Within a
 * record the templates go in batches: prepare, compute rows, search the grid, then take results
 * serially in template order. The rows, spectra, detection list and labels are members reused from
 * one record to the next, so the arrays must exist before a record is matched.
 */
#include "ae/match_locate.h"

#include "core/c_locale.h"
#include "core/crand.h"
#include "core/paths.h"
#include "core/sort.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/format_parts.h"
#include "formats/long_record.h"
#include "formats/sac_set.h"
#include "formats/seg2.h"
#include "wave/auto_pick.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The channel choice of one template, made again for every detection from the template that found it.
struct QZ_MatchLocate::TemplateChannels {
    // Channels whose loc_ind lies below this number take part, and the number itself must reach
    // minChannels.
    int located = 0;                   // "M=" of the template's COMMENTS
    std::vector<int> loc;              // "loc_ind=" per channel, 9999 when missing
    std::vector<int> used;             // channel indices in channel order
    // Gradient of the P travel time along the source-to-receiver vector; ShiftOf multiplies it by
    // an offset.
    std::vector<QZ_Vector3D> slowness; // per used channel
    // The base of the alignment: a channel's row starts at its own pick minus this value, so
    // onsets that moved together peak at the same lag.
    int smallestPick = 0;
    int largestPick = 0;
    int Count() const { return static_cast<int>(used.size()); }
};

// A stacked peak that passed both SNR tests.
struct QZ_MatchLocate::Candidate {
    // Index into the stack. The onset on the earliest-picked channel lies beforeSamples_ later in
    // the record, since the correlation window starts before the pick.
    int lag = 0;
    float cc = 0.0f;
    // The peak over the mean absolute stack before it; snr2 uses the stretch after it. Either is
    // infinite when that stretch is all zero.
    float snr1 = 0.0f;
    float snr2 = 0.0f;
};

// A grid of location offsets: ix outermost, then iy, then iz, both ends included.
struct QZ_MatchLocate::OffsetGrid {
    // Steps to each side of zero, so an axis holds 2n+1 points. A count of 0 or less leaves the
    // single offset 0 on that axis.
    int nx = 0, ny = 0, nz = 0;
    float gx = 0.0f, gy = 0.0f, gz = 0.0f;
    // The spacing divides the search radius by the steps: searchX 10 with gridX 5 gives gx 2 and
    // 11 points from -10 to 10. The zero test avoids a division by zero.
    explicit OffsetGrid(const MatchLocateParams& p)
        : nx(std::max(p.gridX, 0)), ny(std::max(p.gridY, 0)), nz(std::max(p.gridZ, 0)),
          gx(nx > 0 ? p.searchX / static_cast<float>(nx) : 0.0f),
          gy(ny > 0 ? p.searchY / static_cast<float>(ny) : 0.0f),
          gz(nz > 0 ? p.searchZ / static_cast<float>(nz) : 0.0f) {}
    // Computed in 64 bits, because the product of three axes can outgrow an int. It is at least 1,
    // the unshifted location.
    long long Points() const { return (2LL * nx + 1) * (2LL * ny + 1) * (2LL * nz + 1); }
    // Undoes the numbering with iz fastest. With one step per side on each axis, g = 13 gives iz =
    // 13 % 3 - 1 = 0, iy = 4 % 3 - 1 = 0 and ix = 13 / 9 - 1 = 0, the centre.
    void Indices(long long g, int& ix, int& iy, int& iz) const {
        const long long sy = 2LL * ny + 1, sz = 2LL * nz + 1;
        iz = static_cast<int>(g % sz) - nz;
        iy = static_cast<int>((g / sz) % sy) - ny;
        ix = static_cast<int>(g / (sy * sz)) - nx;
    }
    // The products are formed in float, as the log lines and WriteOutputs form them, so the
    // searched offset and the reported one agree.
    QZ_Vector3D Offset(int ix, int iy, int iz) const {
        return QZ_Vector3D(static_cast<double>(static_cast<float>(ix) * gx),
                           static_cast<double>(static_cast<float>(iy) * gy),
                           static_cast<double>(static_cast<float>(iz) * gz));
    }
};

namespace {

// Joined directly to outputPath, which therefore has to end in a separator when it names a folder.
constexpr const char* kCatalogueName = "ML_detect.ps0";
// The rows of a batch of templates are matched together: at most this many floats of them.
constexpr std::size_t kBatchFloats = std::size_t{16} << 20;

// Travel-time shift of a channel for an offset, as the stack applies it (samples).
int ShiftOf(const QZ_Vector3D& s, const QZ_Vector3D& offset, float dt) {
    // The slowness points from source to receiver, so a source moved along it comes nearer and the
    // wave arrives earlier; hence the minus below. With offset 3 and slowness 0.5 on one axis and
    // dt 0.5, t is 1.5 and the shift is -3 samples.
    const float t = static_cast<float>(offset.x * s.x + offset.y * s.y + offset.z * s.z);
    // A shift beyond any trace (odd units, no velocity) only has to stay outside the rows.
    constexpr float kFar = 1e9f;
    // Clamped before rounding, since a float outside the int range must not be converted to int.
    // NaN and infinity both end up at kFar.
    const float shift = -t / dt;
    return RoundToInt(std::isfinite(shift) ? std::clamp(shift, -kFar, kFar) : kFar);
}

// Sample code a record is written back in: the one it was read with (16-bit, 32-bit integers or
// floats), so that rewriting never changes its samples.
int OwnSampleCode(const QZ_WaveData& record) {
    // The first trace decides for the whole record; a record without traces is written as floats.
    const QZ_WaveTrace* t = record.GetTrace(0);
    const int code = t ? t->GetHeader().FORMAT : 4;
    return code == 1 || code == 2 ? code : 4;
}

// The one test for whether filtering is on. Templates, records, backups and their restoring all
// depend on it, so that both sides of a correlation are filtered alike. Equal or reversed corners
// switch the filter off.
bool BandIsOrdered(const MatchLocateParams& p) {
    return p.lowerCorner < p.upperCorner;
}

// Silence around a peak gives infinity, which passes any finite SNR threshold.
float Ratio(float signal, float noise) {
    return noise > 0.0f ? signal / noise : std::numeric_limits<float>::infinity();
}

// Largest |value| of count samples from start, clipped to the trace; -1 when nothing is left.
float PeakAbs(const QZ_WaveTrace& t, std::int64_t start, std::int64_t count) {
    // The range is clipped in 64 bits, because a shifted pick may lie far outside the trace on
    // either side.
    const std::int64_t a = std::max<std::int64_t>(start, 0);
    const std::int64_t b = std::min<std::int64_t>(start + count, t.GetSampleCount());
    // A negative result keeps "nothing to measure" apart from a silent stretch, whose peak is 0;
    // WriteOutputs leaves such a channel out of its ratios.
    if (a >= b || !t.GetSamples())
        return -1.0f;
    float peak = 0.0f;
    for (std::int64_t i = a; i < b; ++i)
        peak = std::max(peak, std::fabs(t.GetSample(i)));
    return peak;
}

// Every "*.sg2" file of the folder, names beginning with '.' and folders left out, in name order (the
// order a template index range counts in).
std::vector<std::string> TemplateFileNames(const std::string& folder) {
    // A folder that cannot be opened yields an empty list, which StartRun then reports as zero
    // templates.
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && WildcardMatchNoCase(name, "*.sg2") &&
            !entry.is_directory(error))
            names.push_back(name);
    }
    // A directory iterator returns entries in no defined order, so without the sort the template
    // indices could differ between runs.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// ---- Free functions ----

float MeanAbsRange(int first, int last, const float* values) {
    // Both ends are included, so first 2 and last 4 average three values. The caller keeps the
    // indices inside the array.
    if (last < first)
        return 0.0f;
    double sum = 0.0;
    for (int i = first; i <= last; ++i)
        sum += std::fabs(values[i]);
    // The cast comes before the subtraction, so the count cannot overflow an int.
    return static_cast<float>(sum / (static_cast<double>(last) - first + 1));
}

// Cuts from the start of the word holding "tected" to the end of its line, again and again until
// none is left. "M=5\ndetected: CC=0.80\nend" becomes "M=5\nend". Matching the tail of the word
// catches both "Detected" and "detected".
std::string RemoveDetectionMark(const std::string& comments) {
    std::string text = comments;
    for (std::size_t at = text.find("tected"); at != std::string::npos; at = text.find("tected")) {
        std::size_t begin = at;
        // The cast is needed because isalpha is undefined for negative char values, which header
        // text may contain.
        while (begin > 0 && std::isalpha(static_cast<unsigned char>(text[begin - 1])))
            --begin;
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        text.erase(begin, end - begin);
    }
    // When nothing but separators remains, one space is returned, so the result is never an empty
    // string.
    const bool blank = text.find_first_not_of(" \t\r\n,;") == std::string::npos;
    return blank ? std::string(" ") : text;
}

// ---- The object and its log ----

QZ_MatchLocate::QZ_MatchLocate() = default;

QZ_MatchLocate::~QZ_MatchLocate() {
    CloseLog();
}

// An existing file is overwritten. If the file cannot be opened, log_ stays null and the logging
// methods do nothing, so a run goes on without a log.
int QZ_MatchLocate::OpenLog(const std::string& path) {
    CloseLog();
    logPath_ = path;
    log_ = std::fopen(path.c_str(), "w");
    return 1;
}

// Closing and reopening puts the lines so far into the file, where they survive if the program
// stops during the next record. Append mode keeps what is there; a failed reopening silences the
// log from then on.
void QZ_MatchLocate::FlushLog() {
    if (!log_)
        return;
    std::fclose(log_);
    log_ = std::fopen(logPath_.c_str(), "a+");
}

void QZ_MatchLocate::CloseLog() {
    if (log_)
        std::fclose(log_);
    log_ = nullptr;
}

// Writes to the log file, or to the string capture_ points to while a template is being prepared.
// Neither path is locked, so only one thread at a time may call it. With no log open, nothing is
// captured either.
void QZ_MatchLocate::Log(const char* format, ...) {
    if (!log_)
        return;
    ScopedCLocale c;
    va_list args;
    va_start(args, format);
    if (capture_) {
        // The first vsnprintf, which only measures the length, uses up its argument list, so the
        // second pass needs its own copy.
        va_list again;
        va_copy(again, args);
        const int size = std::vsnprintf(nullptr, 0, format, again);
        va_end(again);
        if (size > 0) {
            const std::size_t at = capture_->size();
            // One extra character makes room for the terminating null that vsnprintf writes; the
            // last resize drops it again.
            capture_->resize(at + static_cast<std::size_t>(size) + 1);
            std::vsnprintf(capture_->data() + at, static_cast<std::size_t>(size) + 1, format, args);
            capture_->resize(at + static_cast<std::size_t>(size));
        }
    } else {
        std::vfprintf(log_, format, args);
    }
    va_end(args);
}

// At least one try is always made, and a negative wait counts as none.
void QZ_MatchLocate::SetCatalogueRetry(int tries, int waitUnits) {
    catalogueTries_ = std::max(tries, 1);
    catalogueWait_ = std::max(waitUnits, 0);
}

int QZ_MatchLocate::WriteParams(const std::string& path, const MatchLocateParams& params) {
    return WriteMatchLocateParams(path, params);
}

int QZ_MatchLocate::ReadParams(const std::string& path, MatchLocateParams& params) {
    return ReadMatchLocateParams(path, params);
}

// ---- Run arrays ----

bool QZ_MatchLocate::AllocateRunArrays(const QZ_WaveData& reference, const MatchLocateParams& params) {
    // Starting from nothing means that each return of false below leaves the arrays empty and the
    // sizes at zero.
    FreeRunArrays();
    const QZ_WaveTrace* t0 = reference.GetTrace(0);
    // Written as a negated comparison so that a NaN interval is refused along with zero and
    // negative ones.
    if (!t0 || !(t0->GetSampleInterval() > 0.0))
        return false;
    const float dt = static_cast<float>(t0->GetSampleInterval());
    const double n = t0->GetSampleCount();
    // The window length is checked as a double before it becomes an int, so huge or NaN times are
    // refused instead of overflowing. With dt 1, 20 before and 80 after the pick, w is 100.
    const double w = (static_cast<double>(params.timeBeforeP) + params.timeAfterP) / dt;
    const double b = static_cast<double>(params.timeBeforeP) / dt;
    // The window must fit the reference with room for at least one lag.
    if (!(w >= 1.0 && w < n - 1.0) || !(b >= 0.0 && b <= w))
        return false;
    // A quarter of INT_MAX as the ceiling leaves room for the sums of a lag and both lengths in
    // ScanPeaks, however small dt is.
    auto samples = [](double v) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(INT_MAX / 4)));
    };
    channelCount_ = reference.GetTraceCount();
    windowSamples_ = static_cast<int>(w);
    beforeSamples_ = RoundToInt(params.timeBeforeP / dt);
    // The length of the noise stretch on either side of a peak; shortSnrSamples_ is the gap kept
    // between the peak and that stretch.
    longSnrSamples_ = samples(5.0 / dt);
    shortSnrSamples_ = samples(2.0 / dt);
    dt_ = dt;
    // A trace of 1000 samples and a window of 100 give 899 lags. This is also the distance between
    // rows in rows_, even for templates that use fewer lags.
    const int lags = t0->GetSampleCount() - windowSamples_ - 1;
    try {
        // One row more than there are channels: the spare one holds the stack when a correlation
        // set is written.
        rows_.assign(static_cast<std::size_t>(channelCount_ + 1) * static_cast<std::size_t>(lags), 0.0f);
        ratios_.assign(static_cast<std::size_t>(channelCount_), 0.0f);
        labels_.assign(static_cast<std::size_t>(channelCount_ + 1), std::string());
    } catch (const std::bad_alloc&) {
        FreeRunArrays();
        return false;
    }
    lagCount_ = lags;
    return true;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity for
// the life of the object.
void QZ_MatchLocate::FreeRunArrays() {
    std::vector<float>().swap(rows_);
    std::vector<float>().swap(ratios_);
    std::vector<std::string>().swap(labels_);
    std::vector<CorrelationSpectra>().swap(spectra_);
    std::vector<MatchDetection>().swap(detections_);
    channelCount_ = windowSamples_ = beforeSamples_ = longSnrSamples_ = shortSnrSamples_ = lagCount_ = 0;
    dt_ = 0.0f;
}

// ---- Matching ----

bool QZ_MatchLocate::SelectChannels(const QZ_WaveData& tpl, int slot, const MatchLocateParams& params,
                                    TemplateChannels& out) {
    // False means the template cannot be used with these arrays and parameters. Matching and
    // WriteOutputs both call this, and the channels of a detection agree between them because the
    // picks, M= and loc_ind stay the same in between.
    out = TemplateChannels{};
    const FileHeader* h = tpl.GetFileHeader();
    const std::string comments = HeaderText(h->COMMENTS);
    out.located = ScanIntAfterKey(comments.c_str(), "M=", 0);
    if (out.located < params.minChannels)
        return false;
    // Rows, spectra and record traces are all addressed by channel number, so a template with
    // another trace count would pair the wrong channels.
    if (tpl.GetTraceCount() != channelCount_) {
        Log("  Skip template %d: %d traces where the reference has %d\n", slot, tpl.GetTraceCount(),
            channelCount_);
        return false;
    }
    const float vx = params.velocityX, vy = params.velocityY, vz = params.velocityZ;
    out.loc.assign(static_cast<std::size_t>(channelCount_), 9999);
    out.smallestPick = lagCount_;
    out.largestPick = 0;
    for (int c = 0; c < channelCount_; ++c) {
        const QZ_WaveTrace& t = *tpl.GetTrace(c);
        const TraceHeader& th = t.GetHeader();
        const std::string note = HeaderText(th.NOTE);
        out.loc[c] = ScanIntAfterKey(note.c_str(), "loc_ind=", 9999);
        // With M=6, channels of loc_ind 5 or less are used, while one without the key, at 9999, is
        // passed over.
        if (out.loc[c] >= out.located)
            continue;
        const int pick = th.PICKUP;
        // The template window B samples before the pick must lie inside the trace.
        if (pick < beforeSamples_ ||
            static_cast<std::int64_t>(pick) - beforeSamples_ + windowSamples_ > t.GetSampleCount()) {
            // A single used channel with its window outside the trace drops the whole template,
            // not just that channel.
            Log("  Skip template %d: the window of channel %d lies outside its trace (pick %d)\n", slot, c,
                pick);
            return false;
        }
        out.used.push_back(c);
        out.smallestPick = std::min(out.smallestPick, pick);
        out.largestPick = std::max(out.largestPick, pick);
        QZ_Vector3D u(th.RECEIVER_LOCATION[0] - th.SOURCE_LOCATION[0],
                      th.RECEIVER_LOCATION[1] - th.SOURCE_LOCATION[1],
                      th.RECEIVER_LOCATION[2] - th.SOURCE_LOCATION[2]);
        u.Normalize();
        const float ux = static_cast<float>(u.x), uy = static_cast<float>(u.y), uz = static_cast<float>(u.z);
        // Squared velocity along the ray for different velocities on the three axes. With equal
        // velocities it is simply their square, since u has length 1.
        const float v2 = vx * vx * ux * ux + vy * vy * uy * uy + vz * vz * uz * uz;
        const float v = std::sqrt(v2);
        // The negated test also refuses NaN, which would otherwise spread into the slowness and
        // from there into every shift.
        if (!(v > 0.0f)) {
            Log("  Skip template %d: no P velocity along channel %d\n", slot, c);
            return false;
        }
        // The derivative of distance / v by each coordinate, where v itself changes with the ray
        // direction. With equal velocities the bracket is 2 - 1 = 1 and the plain u / v remains: a
        // ray along x at velocity 5 gives 0.2.
        out.slowness.emplace_back(ux / v * (2.0f - vx * vx / v2), uy / v * (2.0f - vy * vy / v2),
                                  uz / v * (2.0f - vz * vz / v2));
    }
    // Counted again, because M= may promise more channels than the notes actually mark.
    return out.Count() >= params.minChannels;
}

// Averages the channel rows for one offset into nCC values. A row that is shifted out adds nothing
// but still counts in the divisor, which is what lets SearchGrid bound the stack by the row peaks.
// The stack must not overlap the channel rows.
void QZ_MatchLocate::StackAt(const TemplateChannels& ch, const float* rows, int nCC,
                             const QZ_Vector3D& offset, float* stack) const {
    const int n = ch.Count();
    // Up to 64 channels need no heap allocation, which matters because this runs for each grid
    // point of each template searched.
    std::int32_t shifts[64];
    std::vector<std::int32_t> moreShifts;
    std::int32_t* h = shifts;
    if (n > 64) {
        moreShifts.resize(static_cast<std::size_t>(n));
        h = moreShifts.data();
    }
    for (int j = 0; j < n; ++j)
        h[j] = ShiftOf(ch.slowness[j], offset, dt_);
    // A stretch of the stack at a time, so that it stays in cache while every row is added to it; each
    // value still takes the rows in channel order. stack[i] takes row j at i + h wherever both exist.
    constexpr int kStretch = 2048;
    const float w = 1.0f / static_cast<float>(n);
    for (int i0 = 0; i0 < nCC; i0 += kStretch) {
        const int i1 = std::min(nCC, i0 + kStretch);
        std::fill(stack + i0, stack + i1, 0.0f);
        for (int j = 0; j < n; ++j) {
            const float* row = rows + static_cast<std::size_t>(j) * lagCount_;
            // Keeps i + h inside the row. With 100 lags, a shift of -3 starts at i = 3 and a shift
            // of +3 ends before i = 97. A shift as large as kFar gives an empty range, and the
            // 64-bit bounds keep that sum from overflowing.
            const long long from = std::max<long long>(i0, h[j] < 0 ? -static_cast<long long>(h[j]) : 0);
            const long long to = std::min<long long>(i1, h[j] >= 0 ? 0LL + nCC - h[j] : nCC);
            for (long long i = from; i < to; ++i)
                stack[i] += row[i + h[j]];
        }
        for (int i = i0; i < i1; ++i)
            stack[i] *= w;
    }
}

namespace {

// The first index from i on (below end) whose value exceeds the threshold; end when there is none.
int NextAbove(const float* v, int i, int end, float threshold) {
#if defined(__SSE2__)
    // Four values are compared at once, and bit 0 of the mask belongs to the first of them, so the
    // lowest set bit is the earliest hit: mask 0100 in binary means i + 2. The loop below takes
    // the last few values.
    const __m128 t = _mm_set1_ps(threshold);
    for (; i + 4 <= end; i += 4) {
        const int mask = _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(v + i), t));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < end; ++i)
        if (v[i] > threshold)
            return i;
    return end;
}

} // namespace

// From each value above the threshold it climbs to the local peak and compares that with the stack
// on both sides. A rejected peak moves the search on by one sample, so a later peak of the same
// stretch can still be taken. The last W lags are not searched, and with W at least 1 the look at
// stack[i + 1] stays in range.
void QZ_MatchLocate::ScanPeaks(const float* stack, int nCC, float threshold, float snrThreshold,
                               std::vector<Candidate>& out) const {
    const int W = windowSamples_, S5 = longSnrSamples_, S2 = shortSnrSamples_;
    for (int i = 0; i < nCC - W; ++i) {
        i = NextAbove(stack, i, nCC - W, threshold);
        if (i >= nCC - W)
            break;
        // Equal neighbours are climbed too, so a flat top is taken at its last sample: 0.5, 0.7,
        // 0.7, 0.6 stops at the second 0.7.
        while (i < nCC - W && stack[i] <= stack[i + 1])
            ++i;
        // The noise stretches leave a gap around the peak so that its own flanks do not count as
        // noise. With S5 = 50, S2 = 20 and i = 100 they are 30 to 80 and 120 to 170; near the ends
        // they shrink to what exists.
        const float before = MeanAbsRange(std::max(0, i - S5 - S2), std::max(1, i - S2), stack);
        const float after =
            MeanAbsRange(std::min(nCC - 1, i + S2),
                         static_cast<int>(std::min<long long>(nCC - 1, 0LL + i + S5 + S2)), stack);
        const float snr1 = Ratio(stack[i], before), snr2 = Ratio(stack[i], after);
        if (snr1 >= snrThreshold && snr2 >= snrThreshold) {
            out.push_back(Candidate{i, stack[i], snr1, snr2});
            // Runs down to below the threshold, so that one broad peak gives one candidate.
            while (i < nCC - W && stack[i] >= threshold)
                ++i;
        }
    }
}

// The rows lie lagCount_ apart although only nCC values of each are written. TakeResults must have
// filled labels_ first, since the name pointers refer to those strings.
void QZ_MatchLocate::WriteCorrelationSet(const std::string& name, const float* data, int rows, int nCC) {
    std::vector<const float*> samples(static_cast<std::size_t>(rows));
    std::vector<const char*> names(static_cast<std::size_t>(rows));
    for (int j = 0; j < rows; ++j) {
        samples[j] = data + static_cast<std::size_t>(j) * lagCount_;
        names[j] = labels_[j].c_str();
    }
    if (WriteSacSetFile(name, samples.data(), names.data(), rows, 0, nCC, dt_, startDays_) != 0)
        Log("  SAC set %s could not be written\n", name.c_str());
}

// A template of the batch being matched: its channels, lags and rows, the candidates of its grid search
// in grid order, and the log lines its preparation wrote, which go out when its results are taken.
struct QZ_MatchLocate::PreparedTemplate {
    // Stays false on each early return of PrepareTemplate, and the later stages skip such an
    // entry.
    bool usable = false;
    std::unique_ptr<QZ_WaveDataSeg2> loaded; // a template loaded on demand
    // Points either into the template slots or at the copy owned by loaded, so it is valid only as
    // long as both are.
    const QZ_WaveData* tpl = nullptr;
    TemplateChannels ch;
    int lags = 0;
    // An address inside rows_, so rows_ must not be resized while a batch is in use.
    float* rows = nullptr;      // channel rows and the stack row, lagCount_ apart
    std::vector<float> rowPeak; // per channel row: its largest value, 0 when none is positive
    std::string log;
    // Grid point number and candidate; the number gives back the offset through
    // OffsetGrid::Indices.
    std::vector<std::pair<long long, Candidate>> found;
};

// Picks the channels, works out how many lags all of them share and assigns the stretch of rows_
// for this place in the batch. k is the template's index, slot its place in the batch. It computes
// no correlation.
void QZ_MatchLocate::PrepareTemplate(const QZ_WaveData& record, TemplateSlots& templates, int k, int slot,
                                     const MatchLocateParams& params, PreparedTemplate& out) {
    // Redirects Log for the length of this call. The destructor resets capture_ on every way out,
    // so no later line lands in a string that is gone.
    struct Capture {
        std::string*& target;
        Capture(std::string*& t, std::string* to) : target(t) { target = to; }
        ~Capture() { target = nullptr; }
    } capture(capture_, &out.log);
    if (!templates[k])
        return;
    const QZ_WaveData* tpl = templates[k].get();
    if (tpl->GetTraceCount() == 0) {
        // A slot without traces is a mere name from LoadTemplates. When an explicit range of
        // several templates was asked for, it lies outside that range and is left out; otherwise
        // it is read here.
        if (params.lastTemplate > params.firstTemplate)
            return;
        out.loaded = std::make_unique<QZ_WaveDataSeg2>();
        if (!out.loaded->Read(tpl->GetPathName(), 1, 0, 0))
            return;
        // StartRun filtered just the templates loaded at that time, so this one has to be filtered
        // now to compare with the filtered record.
        if (bandPassed_)
            BandPassAll(*out.loaded, params.lowerCorner, params.upperCorner);
        tpl = out.loaded.get();
    }
    if (!SelectChannels(*tpl, k, params, out.ch))
        return;
    // The lags that both the correlation rows and every record trace hold.
    const int W = windowSamples_;
    // The channel with the latest pick starts this many samples further into the record, so that
    // many lags fewer fit.
    const int spread = out.ch.largestPick - out.ch.smallestPick;
    // With 899 lags and picks at 300 and 340 the spread is 40 and 859 lags remain. A record trace
    // of 1000 samples and a window of 100 would allow 860, so 859 stands.
    long long nCC = static_cast<long long>(lagCount_) - spread;
    for (int c : out.ch.used)
        nCC = std::min<long long>(nCC, 0LL + record.GetTrace(c)->GetSampleCount() - W - spread);
    // ScanPeaks searches only lags below nCC - W, so nothing would be left to search.
    if (nCC <= W) {
        Log("  Skip template %d: the record is too short for its windows\n", k);
        return;
    }
    out.tpl = tpl;
    out.lags = static_cast<int>(nCC);
    // Sized before the parallel part, where each task then writes its own element without changing
    // the vector.
    out.rowPeak.assign(static_cast<std::size_t>(out.ch.Count()), 0.0f);
    out.rows = rows_.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(channelCount_ + 1) *
                                  static_cast<std::size_t>(lagCount_);
    out.usable = true;
}

// Fills the rows of all usable templates and notes each row's peak. Every block from
// ReserveSpectra must have been transformed before this is called.
void QZ_MatchLocate::ComputeRows(const QZ_WaveData& record, std::vector<PreparedTemplate>& batch,
                                 const MatchLocateParams& params) const {
    // One task per template channel: its row from the record's spectra.
    std::vector<std::pair<int, int>> tasks;
    for (int p = 0; p < static_cast<int>(batch.size()); ++p)
        if (batch[p].usable)
            for (int j = 0; j < batch[p].ch.Count(); ++j)
                tasks.emplace_back(p, j);
    const int B = beforeSamples_;
#pragma omp parallel for schedule(dynamic)
    // Tasks share no output: each has its own row and its own rowPeak element, so no lock is
    // needed.
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        const PreparedTemplate& pt = batch[tasks[t].first];
        const int j = tasks[t].second;
        const int c = pt.ch.used[j];
        const int pick = pt.tpl->GetTrace(c)->GetHeader().PICKUP;
        // Where the channel stands in the record at lag 0. With picks 300 and 340 the second
        // channel starts at sample 40, so an event with the template's delays peaks at the same
        // lag on both.
        const std::int64_t start = pick - pt.ch.smallestPick;
        // The template window begins B samples before the pick; SelectChannels has checked that it
        // fits the trace.
        const float* y = pt.tpl->GetTrace(c)->GetSamples() + (pick - B);
        float* out = pt.rows + static_cast<std::size_t>(j) * lagCount_;
        if (spectra_[c].IsBuilt())
            spectra_[c].Row(y, start, pt.lags, out);
        else
            CorrelationRow(record.GetTrace(c)->GetSamples() + start, y, windowSamples_, pt.lags,
                           params.demean, out);
        // Starting at 0 counts a row without positive values as 0, which is also what it adds when
        // shifted out. The bound in SearchGrid would fail with a negative peak here.
        float peak = 0.0f;
        for (int l = 0; l < pt.lags; ++l)
            peak = out[l] > peak ? out[l] : peak;
        batch[tasks[t].first].rowPeak[j] = peak;
    }
}

void QZ_MatchLocate::SearchGrid(std::vector<PreparedTemplate>& batch, const OffsetGrid& grid, float threshold,
                                const MatchLocateParams& params) const {
    // A stack is the mean of its channels' rows (a row shifted out adds nothing): where even the mean of
    // the rows' peaks cannot pass the threshold, no offset finds a candidate, and the template's grid is
    // left out. The margin covers the rounding of the stack's float sums.
    std::vector<int> usable;
    for (int p = 0; p < static_cast<int>(batch.size()); ++p) {
        if (!batch[p].usable)
            continue;
        const int n = batch[p].ch.Count();
        // Row peaks 0.9, 0.4 and 0.2 average 0.5, so with a threshold of 0.6 no alignment of these
        // rows can pass and the whole grid is skipped.
        double peaks = 0.0;
        for (float v : batch[p].rowPeak)
            peaks += v;
        if (n > 0 && peaks / n + 1e-6 + 2.4e-7 * n <= threshold)
            continue;
        usable.push_back(p);
    }
    if (usable.empty())
        return;
    // The stacks and their peaks over the cores, a block of offsets of every template at a time; the
    // candidates are then kept per template in grid order.
    const long long points = grid.Points();
    constexpr long long kBlock = 2048;
    // Working block by block limits how many candidate lists exist at once, however fine the grid
    // is.
    for (long long g0 = 0; g0 < points; g0 += kBlock) {
        const long long span = std::min(points, g0 + kBlock) - g0;
        const long long tasks = span * static_cast<long long>(usable.size());
        std::vector<std::vector<Candidate>> found(static_cast<std::size_t>(tasks));
#pragma omp parallel
        {
            // Declared inside the parallel region, so each thread has one stack buffer and reuses
            // it for all its tasks.
            std::vector<float> stack(static_cast<std::size_t>(lagCount_));
#pragma omp for schedule(dynamic, 4)
            for (long long t = 0; t < tasks; ++t) {
                // A task number holds both the template and the grid point: with span 2048, task
                // 5000 is the usable template at position 2 and grid point g0 + 904.
                const PreparedTemplate& pt = batch[usable[t / span]];
                int ix, iy, iz;
                grid.Indices(g0 + t % span, ix, iy, iz);
                StackAt(pt.ch, pt.rows, pt.lags, grid.Offset(ix, iy, iz), stack.data());
                ScanPeaks(stack.data(), pt.lags, threshold, params.snrThreshold, found[t]);
            }
        }
        // Gathered serially by task number, so the order of candidates, and with it the merging,
        // does not depend on how the threads were scheduled.
        for (long long t = 0; t < tasks; ++t)
            for (const Candidate& cand : found[t])
                batch[usable[t / span]].found.emplace_back(g0 + t % span, cand);
    }
}

// Must be called in template order and from one thread, since it changes detections_ and labels_.
// Returns the best correlation among the detections the template now holds, or 0 when it was not
// usable.
float QZ_MatchLocate::TakeResults(PreparedTemplate& pt, int k, const OffsetGrid& grid,
                                  const MatchLocateParams& params) {
    // The text was formatted when captured, so it is written as it is; passing it as a format
    // would misread any percent sign.
    if (log_ && !pt.log.empty())
        std::fputs(pt.log.c_str(), log_);
    if (!pt.usable)
        return 0.0f;
    const TemplateChannels& ch = pt.ch;
    const int n = ch.Count();
    // Labels carry the loc_ind of the channel rather than its trace index.
    for (int j = 0; j < n; ++j)
        labels_[j] = Format("_Sta%03d_", ch.loc[ch.used[j]]);
    labels_[n] = "_Stack_";
    if (params.outputFlag > 5)
        WriteStackSet(pt, QZ_Vector3D(0.0, 0.0, 0.0),
                      Format("%s%s_CC.sacs", params.outputPath.c_str(), GetNowText(1).c_str()));
    MergeCandidates(pt, k, grid, params);
    return LogTemplateDetections(k, grid);
}

void QZ_MatchLocate::WriteStackSet(const PreparedTemplate& pt, const QZ_Vector3D& offset,
                                   const std::string& name) {
    const int n = pt.ch.Count();
    // The stack goes into the row right after the channel rows, so that all n + 1 rows can be
    // written as one block.
    StackAt(pt.ch, pt.rows, pt.lags, offset, pt.rows + static_cast<std::size_t>(n) * lagCount_);
    WriteCorrelationSet(name, pt.rows, n + 1, pt.lags);
}

void QZ_MatchLocate::MergeCandidates(const PreparedTemplate& pt, int k, const OffsetGrid& grid,
                                     const MatchLocateParams& params) {
    // In grid order: a candidate within the interevent time of an entry replaces it when it correlates
    // better; one far from every entry starts a new one.
    const int n = pt.ch.Count();
    for (const auto& [g, cand] : pt.found) {
        int ix, iy, iz;
        grid.Indices(g, ix, iy, iz);
        const double t = cand.lag * static_cast<double>(dt_);
        MatchDetection* entry = nullptr;
        // The first entry within the interval is taken, not the nearest. An entry also moves to
        // the time of a better candidate: with an interval of 10, peaks at 100, 106 and 112 of
        // rising correlation all end up in one entry at 112.
        for (MatchDetection& d : detections_)
            if (std::fabs(d.time - t) < params.intereventTime) {
                entry = &d;
                break;
            }
        if (!entry) {
            // Tested before the new entry is made, so a candidate without positive correlation
            // leaves no entry behind.
            if (!(cand.cc > 0.0f))
                continue;
            detections_.push_back(MatchDetection{});
            entry = &detections_.back();
        }
        // On equal correlation the earlier candidate stays, so the result follows the grid and
        // template order.
        if (!(cand.cc > entry->CC))
            continue;
        entry->lag = cand.lag;
        entry->time = t;
        entry->CC = cand.cc;
        entry->SNR1 = cand.snr1;
        entry->SNR2 = cand.snr2;
        entry->ix = ix;
        entry->iy = iy;
        entry->iz = iz;
        // The entry may have come from an earlier template; from here on it counts for this one
        // alone.
        entry->templateIndex = k;
        const QZ_Vector3D off = grid.Offset(ix, iy, iz);
        if (params.outputFlag > 1)
            Log(" Potential event detected at %d(%fs), CC=%.4f, snr1=%.2f, snr2=%.2f, dX=%.2f, "
                "dY=%.2f, "
                "dZ=%.2f, nTraces=%d, n=%d, Templ=%d\n",
                cand.lag, t, cand.cc, cand.snr1, cand.snr2, off.x, off.y, off.z, n,
                static_cast<int>(detections_.size()), k);
        if (params.outputFlag > 4)
            WriteStackSet(
                pt, off,
                Format("%s%s_CC%.2f.sacs", params.outputPath.c_str(), GetNowText(1).c_str(), cand.cc));
    }
}

// Looks at the entries template k holds at this moment, including those it took over from earlier
// templates.
float QZ_MatchLocate::LogTemplateDetections(int k, const OffsetGrid& grid) {
    float best = 0.0f;
    for (std::size_t e = 0; e < detections_.size(); ++e) {
        MatchDetection& d = detections_[e];
        if (d.templateIndex != k)
            continue;
        best = std::max(best, d.CC);
        // The magnitude is not known until WriteOutputs compares amplitudes, so the log shows 0
        // here.
        d.Mw = 0.0f;
        Log(" Final event detected: Mw=%.2f, CC=%.4f, dX=%.2f, dY=%.2f, dZ=%.2f, n=%d/%d\n", d.Mw, d.CC,
            d.ix * grid.gx, d.iy * grid.gy, d.iz * grid.gz, static_cast<int>(e),
            static_cast<int>(detections_.size()));
    }
    return best;
}

namespace {

// The record's start as a Julian day, from its acquisition date and time: the start of its SAC sets.
double RecordStartDays(const FileHeader& fh) {
    // Fields that the header text does not supply keep these zeros, because sscanf leaves
    // unmatched arguments untouched.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0.0f;
    std::sscanf(HeaderText(fh.ACQUISITION_DATE).c_str(), "%4d/%2d/%2d", &year, &month, &day);
    std::sscanf(HeaderText(fh.ACQUISITION_TIME).c_str(), "%2d:%2d:%f", &hour, &minute, &second);
    // The second element counts microseconds and is added as a fraction of a second.
    second += static_cast<float>(fh.TIME_SEC_USEC[1] * 1e-6);
    return JulianDay(year, month, day, hour, minute, second, 0.0f);
}

// A record's NOTE may set the velocities, for it and the records after it.
void TakeRecordVelocities(const FileHeader& fh, MatchLocateParams& params) {
    const std::string note = HeaderText(fh.NOTE);
    params.velocityX = ScanFloatAfterKey(note.c_str(), "x=", params.velocityX);
    params.velocityY = ScanFloatAfterKey(note.c_str(), "y=", params.velocityY);
    params.velocityZ = ScanFloatAfterKey(note.c_str(), "z=", params.velocityZ);
}

} // namespace

// Returns the larger of the CC= in the record's comments and the parameter: CC=0.82 with
// ccThreshold 0.70 gives 0.82. It must run before WriteOutputs replaces those comments.
float QZ_MatchLocate::DetectionThreshold(const FileHeader& fh, const MatchLocateParams& params) {
    // A record detected before is only detected again by a better match.
    const std::string comments = HeaderText(fh.COMMENTS);
    const float ccSoFar = ScanFloatAfterKey(comments.c_str(), "CC=", 0.0f);
    Log("  Cross correlation: CC_sofar=%.2f %s \n", ccSoFar, GetNowText(0).c_str());
    return ccSoFar > params.ccThreshold ? ccSoFar : params.ccThreshold;
}

// Sets up the record's spectra per channel and returns the channel and block numbers that still
// have to be transformed with MakeBlock.
std::vector<std::pair<int, std::int64_t>> QZ_MatchLocate::ReserveSpectra(const QZ_WaveData& record,
                                                                         const MatchLocateParams& params) {
    spectra_.resize(static_cast<std::size_t>(channelCount_));
    std::vector<std::pair<int, std::int64_t>> blocks;
    for (int c = 0; c < channelCount_; ++c) {
        const QZ_WaveTrace& t = *record.GetTrace(c);
        // A trace without samples leaves its spectra unbuilt, and its rows are summed in the time domain.
        const std::int64_t made =
            spectra_[c].Reserve(t.GetSamples(), t.GetSampleCount(), windowSamples_, params.demean);
        for (std::int64_t b = 0; b < made; ++b)
            blocks.emplace_back(c, b);
    }
    return blocks;
}

int QZ_MatchLocate::BatchSize(int count) {
    const std::size_t slotFloats =
        static_cast<std::size_t>(channelCount_ + 1) * static_cast<std::size_t>(lagCount_);
    const int batch =
        static_cast<int>(std::clamp<std::size_t>(kBatchFloats / std::max<std::size_t>(slotFloats, 1), 1,
                                                 static_cast<std::size_t>(std::max(count, 1))));
    try {
        // May move the array, so it has to happen before PrepareTemplate hands out addresses into
        // it. When it fails, the old contents and size remain.
        rows_.resize(slotFloats * static_cast<std::size_t>(batch));
    } catch (const std::bad_alloc&) {
        return 1; // the run arrays hold one template's rows
    }
    return batch;
}

void QZ_MatchLocate::PrepareWhileSpectraAreMade(const QZ_WaveData& record, TemplateSlots& templates, int k0,
                                                std::vector<PreparedTemplate>& prepared,
                                                const std::vector<std::pair<int, std::int64_t>>& blocks,
                                                const MatchLocateParams& params) {
    // One thread prepares the templates (their log lines and loads are kept in template order) while the
    // others transform the record's blocks.
    const int count = static_cast<int>(prepared.size());
    const std::int64_t blockCount = static_cast<std::int64_t>(blocks.size());
#pragma omp parallel
    {
#pragma omp single nowait
        // The threads not chosen for this loop go straight on to the blocks, and this one joins
        // them when it is done. PrepareTemplate does not touch spectra_, so both can run side by
        // side. The end of the parallel region waits for all of it.
        for (int i = 0; i < count; ++i)
            PrepareTemplate(record, templates, k0 + i, i, params, prepared[i]);
#pragma omp for schedule(dynamic)
        // Blocks are handed out one at a time, so the thread busy with templates does not hold
        // back a fixed share of them.
        for (std::int64_t i = 0; i < blockCount; ++i)
            spectra_[blocks[i].first].MakeBlock(blocks[i].second);
    }
}

void QZ_MatchLocate::MatchTemplates(const QZ_WaveData& record, TemplateSlots& templates, int count,
                                    float threshold, const MatchLocateParams& params) {
    // The rows and the grid search of a batch of templates over the cores, then each template's results
    // taken in template order, as one template after the other would give them. A template that matches
    // all but exactly ends the search.
    const OffsetGrid grid(params);
    const std::vector<std::pair<int, std::int64_t>> blocks = ReserveSpectra(record, params);
    const int batch = BatchSize(count);
    bool exact = false;
    // A count of 20 with a batch of 9 gives templates 0 to 8, 9 to 17 and 18 to 19. Every batch
    // reuses the same rows.
    for (int k0 = 0; k0 < count && !exact; k0 += batch) {
        const int k1 = std::min(count, k0 + batch);
        // Destroyed at the end of each pass, which also frees the templates that were loaded on
        // demand.
        std::vector<PreparedTemplate> prepared(static_cast<std::size_t>(k1 - k0));
        // The spectra belong to the record, not to a template, so they are made once with the
        // first batch and then reused.
        if (k0 == 0) {
            PrepareWhileSpectraAreMade(record, templates, k0, prepared, blocks, params);
        } else {
            for (int k = k0; k < k1; ++k)
                PrepareTemplate(record, templates, k, k - k0, params, prepared[k - k0]);
        }
        ComputeRows(record, prepared, params);
        SearchGrid(prepared, grid, threshold, params);
        for (int k = k0; k < k1 && !exact; ++k)
            exact = TakeResults(prepared[k - k0], k, grid, params) > 0.99f;
    }
}

// A templateIndex of -1 marks an entry as removed; the list keeps its length. Returns the number
// removed, which the caller compares with the number of entries.
int QZ_MatchLocate::KeepBestOfCloseDetections(const MatchLocateParams& params) {
    // Entries of several templates closer than the interevent time: the best one stays.
    int removed = 0;
    const int entries = static_cast<int>(detections_.size());
    for (int a = 0; a < entries; ++a) {
        if (detections_[a].templateIndex == -1)
            continue;
        for (int b = 0; b < entries; ++b) {
            if (b == a || detections_[b].templateIndex == -1 || detections_[a].templateIndex == -1)
                continue;
            if (std::fabs(detections_[a].time - detections_[b].time) < params.intereventTime &&
                detections_[a].CC < detections_[b].CC) {
                // The weaker entry takes over the better one, time included, so the following
                // comparisons use the new time. With an interval of 10, CC 0.6 at 100 and 0.8 at
                // 104 leave one entry, 0.8 at 104. Entries of equal correlation both stay.
                detections_[a] = detections_[b];
                detections_[b].templateIndex = -1;
                ++removed;
            }
        }
    }
    if (removed > 0)
        Log(" %d of %d events detected from multi templates was removed\n", removed, entries);
    return removed;
}

// Returns 1 when results were written and 0 otherwise. The record must have been through
// PrepareRecord with the same corners, and params may come back with velocities from the record's
// NOTE.
int QZ_MatchLocate::MatchRecord(QZ_WaveData& record, TemplateSlots& templates, int count,
                                MatchLocateParams& params) {
    detections_.clear();
    if (!HasRunArrays())
        return 0;
    ScopedCLocale locale;
    const FileHeader& fh = *record.GetFileHeader();
    startDays_ = RecordStartDays(fh);
    TakeRecordVelocities(fh, params);
    const float threshold = DetectionThreshold(fh, params);
    if (record.GetTraceCount() != channelCount_) {
        Log("  Skip record: %d traces where the templates have %d\n", record.GetTraceCount(), channelCount_);
        FlushLog();
        return 0;
    }
    // Tells PrepareTemplate to filter what it loads and WriteOutputs to put the unfiltered samples
    // back.
    bandPassed_ = BandIsOrdered(params);
    MatchTemplates(record, templates, std::min<int>(count, static_cast<int>(templates.size())), threshold,
                   params);
    const int entries = static_cast<int>(detections_.size());
    const int removed = KeepBestOfCloseDetections(params);
    // Some entry survives exactly when fewer were removed than found.
    const int result = entries > removed ? WriteOutputs(record, templates, params) : 0;
    FlushLog();
    return result;
}

// Opens the catalogue first, so that without it no record file is changed and 0 is returned. Each
// surviving detection then gets picks, a magnitude, a written record and a catalogue row.
int QZ_MatchLocate::WriteOutputs(QZ_WaveData& record, TemplateSlots& templates, MatchLocateParams& params) {
    const std::string cataloguePath = params.outputPath + kCatalogueName;
    std::FILE* catalogue = nullptr;
    for (int attempt = 0; attempt < catalogueTries_ && !catalogue; ++attempt) {
        catalogue = std::fopen(cataloguePath.c_str(), "a+");
        // Waits between tries but not after the last one.
        if (!catalogue && attempt + 1 < catalogueTries_)
            BusyWaitMs(catalogueWait_);
    }
    if (!catalogue)
        return 0;
    // The position after moving to the end is the file size; a file of fewer than 10 bytes counts
    // as new and gets the heading first.
    std::fseek(catalogue, 0, SEEK_END);
    if (std::ftell(catalogue) < 10) {
        std::fprintf(catalogue, "PSDATA02\nDetecte event\nSAMPLES 777\n");
        std::fprintf(
            catalogue,
            "AE#\tt0,us\tX,mm\tY,mm\tZ,mm\tMw\tCC\tSNR1\tSNR2\tdX,mm\tdY,mm\tdZ,mm\tdMw\t#_T\tMw_T\n");
        std::fprintf(catalogue, "1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\n");
        std::fprintf(catalogue, "PLOT_TYPE: 1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\n");
        std::fprintf(catalogue, "PLOT_XY: 1\t0\t0\t0\t0\t0\t0\t0\t0\t2\t2\t2\t0\t0\t0\n");
    }
    const OffsetGrid grid(params);
    const int B = beforeSamples_;
    const int recordNumber = record.eventNumber;
    const std::string recordPath = record.GetPathName();
    const int code = OwnSampleCode(record);
    // Counts files written, not entries, so removed or skipped detections leave no gap in the
    // numbering.
    int e = 0;
    for (MatchDetection& d : detections_) {
        if (d.templateIndex < 0 || d.templateIndex >= static_cast<int>(templates.size()) ||
            !templates[d.templateIndex])
            continue;
        QZ_WaveDataSeg2& slot = *templates[d.templateIndex];
        QZ_WaveDataSeg2 scratch;
        QZ_WaveData* tpl = &slot;
        // A copy loaded for matching went away with its batch, so the template is read once more
        // here.
        if (slot.GetTraceCount() == 0) {
            if (!scratch.Read(slot.GetPathName(), 1, 0, 0))
                continue;
            // Filtered as when it was matched, so that the amplitude ratios compare like with like.
            if (bandPassed_)
                BandPassAll(scratch, params.lowerCorner, params.upperCorner);
            tpl = &scratch;
        }
        // Each detection takes its channels, slowness vectors and loc[] from its own template.
        TemplateChannels ch;
        if (!SelectChannels(*tpl, d.templateIndex, params, ch))
            continue;
        const int n = ch.Count();
        const std::string tplComments = HeaderText(tpl->GetFileHeader()->COMMENTS);
        const float x0 = ScanFloatAfterKey(tplComments.c_str(), "x=", 0.0f);
        const float y0 = ScanFloatAfterKey(tplComments.c_str(), "y=", 0.0f);
        const float z0 = ScanFloatAfterKey(tplComments.c_str(), "z=", 0.0f);
        float dx = d.ix * grid.gx, dy = d.iy * grid.gy, dz = d.iz * grid.gz;
        // Spreads the location evenly over one grid cell: ix = 3 with gx = 2 gives 6 plus or minus
        // 1. A nearly exact match keeps its grid point, and an axis without steps has spacing 0
        // and does not move.
        if (d.CC < 0.99f) {
            dx += static_cast<float>(RandUniform(-0.5, 0.5)) * grid.gx;
            dy += static_cast<float>(RandUniform(-0.5, 0.5)) * grid.gy;
            dz += static_cast<float>(RandUniform(-0.5, 0.5)) * grid.gz;
        }
        const float x = x0 + dx, y = y0 + dy, z = z0 + dz;
        // Built from the spread values, so the picks below agree with the location that is
        // written.
        const QZ_Vector3D offset(static_cast<double>(dx), static_cast<double>(dy), static_cast<double>(dz));

        // All channels start without a pick, so those the template does not use stay at -1. The
        // notes are copied before the template's own notes are shortened further down.
        for (int c = 0; c < record.GetTraceCount(); ++c) {
            QZ_WaveTrace& t = *record.GetTrace(c);
            t.SetNote(HeaderText(tpl->GetTrace(c)->GetHeader().NOTE));
            t.SetPickP(-1, 0.0f);
            t.SetAmpPickup(0.0);
            t.SetPolarity(0);
        }
        const int p0 = ch.smallestPick;
        const int afterSamples = static_cast<int>(params.timeAfterP / dt_);
        std::vector<float> ratios;
        for (int j = 0; j < n; ++j) {
            const int c = ch.used[j];
            const QZ_WaveTrace& tt = *tpl->GetTrace(c);
            QZ_WaveTrace& rt = *record.GetTrace(c);
            // With template picks 300 and 340, 300 being the smallest, B = 20, a lag of 500 and no
            // shift, the record picks become 520 and 560.
            const int pt = tt.GetHeader().PICKUP;
            // The onset moves by the travel-time change the offset causes, as the stack shifted it.
            const long long pick = 0LL + pt + d.lag - p0 + B + ShiftOf(ch.slowness[j], offset, dt_);
            // A large shift can push the pick beyond the int range, so it is clamped before the
            // conversion.
            const int pickIndex = static_cast<int>(std::clamp<long long>(pick, INT_MIN, INT_MAX));
            rt.SetPickP(pickIndex, static_cast<float>(tt.GetSnRatio() * d.CC));
            MeasurePickAmplitude(rt, pickIndex, nullptr);
            rt.SetPolarity(static_cast<std::int16_t>(tt.GetPolarity()));
            const float recordPeak = PeakAbs(rt, pick, afterSamples);
            const float templatePeak = PeakAbs(tt, pt, afterSamples);
            // A channel whose stretch lies outside the record, or whose template peak is 0, gives
            // no ratio; this also avoids a division by zero.
            if (recordPeak >= 0.0f && templatePeak > 0.0f)
                ratios.push_back(recordPeak / templatePeak);
        }
        const float mt = ScanFloatAfterKey(tplComments.c_str(), "Mw=", 0.0f);
        // The median keeps a single odd channel from setting the magnitude. Without any ratio it
        // is 1, which leaves the template's magnitude unchanged.
        const float median =
            ratios.empty() ? 1.0f : MedianFloat(ratios.data(), static_cast<int>(ratios.size()));
        // One unit of magnitude per factor of ten in amplitude: a median of 10 adds 1 and a median
        // of 0.1 subtracts 1. The test keeps the logarithm away from 0.
        const float dMw = median > 0.0f ? std::log10(median) : 0.0f;
        d.Mw = mt + dMw;
        // PrepareRecord kept the samples from before the filter. They come back ahead of the first
        // write, so the files hold unfiltered samples.
        if (e == 0 && bandPassed_)
            record.RestoreBackups();
        // Later scans read this text back: "tected" marks the record as detected and CC= raises
        // the threshold of a repeated run, so these keys must keep their spelling.
        SetHeaderText(
            record.GetFileHeader()->COMMENTS,
            Format("detected: AE#=%d, Mw=%.2f, x=%.3f, y=%.3f, z=%.3f, t0=%.3f, CC=%4.2f, sn1=%.1f, "
                   "sn2=%.1f, dX=%.2f, dY=%.2f, dZ=%.2f, dMw=%.2f, M=%d, Tpl=%d(Mw%.2f)",
                   recordNumber, d.Mw, x, y, z, d.time, d.CC, d.SNR1, d.SNR2, dx, dy, dz, dMw, n,
                   slot.eventNumber, mt));
        // The template's notes keep only their channel index, for the records matched after this one.
        for (int c = 0; c < channelCount_; ++c) {
            QZ_WaveTrace& t = *tpl->GetTrace(c);
            std::string text = HeaderText(t.GetHeader().NOTE);
            const std::size_t at = text.find("loc_ind=");
            // Text before the key stays and everything after it goes: "A loc_ind=3, more" becomes
            // "A loc_ind=03". SelectChannels still finds the index in the shortened note.
            text = (at == std::string::npos ? std::string() : text.substr(0, at)) +
                   Format("loc_ind=%02d", ch.loc[c]);
            t.SetNote(text);
        }
        // The first detection overwrites the record itself, and further ones get a number in place
        // of the last four characters: 000123.sg2 is followed by 000123_01.sg2.
        const std::string path =
            e == 0 ? recordPath
                   : recordPath.substr(0, recordPath.size() >= 4 ? recordPath.size() - 4 : 0) +
                         Format("_%02d.sg2", e);
        WriteSeg2File(path, record.GetFileHeader(), record.GetTraceList(), 0, 0, code);
        ++e;
        const int tplNumber = slot.eventNumber;
        Log("%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f, Mw=%.2f, CC=%.4f, snr1=%.2f, snr2=%.2f, dX=%.2f, dY=%.2f, "
            "dZ=%.2f, dMw=%.2f, Template=%d(Mw%.2f)\n",
            recordNumber, d.time, x, y, z, d.Mw, d.CC, d.SNR1, d.SNR2, dx, dy, dz, dMw, tplNumber, mt);
        {
            ScopedCLocale c;
            std::fprintf(
                catalogue,
                "%d\t%f\t%.4f\t%.4f\t%.4f\t%.2f\t%.4f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%d\t%.2f\n",
                recordNumber, d.time, x, y, z, d.Mw, d.CC, d.SNR1, d.SNR2, dx, dy, dz, dMw, tplNumber, mt);
        }
    }
    std::fclose(catalogue);
    return 1;
}

// ---- Runs ----

TemplateSlots QZ_MatchLocate::LoadTemplates(const std::string& templateFolder, MatchLocateParams& params) {
    // The sign of the count chooses the way of loading. A positive count reads the templates in
    // range now; a negative one reads slot 0 at most and leaves the others as names, to be read
    // when they are matched.
    const bool positive = params.templateCount > 0;
    // Widened before the absolute value is taken, because the smallest int has no positive
    // counterpart.
    const long long slots = std::llabs(static_cast<long long>(params.templateCount));
    // A bound of -1 or less leaves that end of the range open.
    const long long first = params.firstTemplate > -1 ? params.firstTemplate : 0;
    const long long last = params.lastTemplate > -1 ? params.lastTemplate : slots - 1;
    Log("\n Load templates from %s\n", templateFolder.c_str());
    TemplateSlots out;
    // Slots are made per file found, so a huge count from a parameter file sizes nothing.
    for (const std::string& name : TemplateFileNames(templateFolder)) {
        // The index counts slots made so far, so a file that fails to load takes no index and the
        // next file moves up into its place.
        const long long i = static_cast<long long>(out.size());
        if (i >= slots)
            break;
        auto slot = std::make_unique<QZ_WaveDataSeg2>();
        if ((positive || i == 0) && first <= i && i <= last) {
            Log("  loading %s (%d)...", name.c_str(), static_cast<int>(i));
            if (!slot->Read(templateFolder + name, 1, 0, 0)) {
                Log(" failed !\n");
                FlushLog();
                continue;
            }
        } else {
            Log("  template %s (%d)...", name.c_str(), static_cast<int>(i));
        }
        // The event number comes from the start of the file name; Scan uses it to recognise the
        // templates among the records.
        slot->eventNumber = ReadFixedInt(name.c_str(), 0, 5, 0);
        // The path is kept for unread slots too, since PrepareTemplate and WriteOutputs read the
        // file through it.
        slot->SetPathName(templateFolder + name);
        Log(" !\n");
        FlushLog();
        out.push_back(std::move(slot));
    }
    // The requested count, sign included, is replaced by the number of slots that really exist.
    params.templateCount = static_cast<int>(out.size());
    Log("number of template: %d\n\n", params.templateCount);
    return out;
}

namespace {

// A loaded record made ready for matching: its samples kept and band-passed when the corners are
// ordered, its P picks, amplitudes and polarities cleared.
void PrepareRecord(QZ_WaveData& record, const MatchLocateParams& params) {
    if (BandIsOrdered(params)) {
        // The copy has to be taken before the filter runs, because WriteOutputs writes these
        // samples.
        record.SaveBackups();
        BandPassAll(record, params.lowerCorner, params.upperCorner);
    }
    for (int c = 0; c < record.GetTraceCount(); ++c) {
        QZ_WaveTrace& t = *record.GetTrace(c);
        t.SetPickP(-1, 0.0f);
        t.SetAmpPickup(0.0);
        t.SetPolarity(0);
    }
}

} // namespace

// Opens the log, loads and filters the templates and sizes the run arrays from the reference slot.
// On failure the log is closed again and false is returned, so EndRun is needed only after
// success.
bool QZ_MatchLocate::StartRun(const std::string& templateFolder, MatchLocateParams& params, int reference,
                              TemplateSlots& slots) {
    OpenLog(Format("%sLog_%06d_%06d.txt", params.outputPath.c_str(), params.firstFile, params.lastFile));
    slots = LoadTemplates(templateFolder, params);
    if (params.templateCount < 1) {
        Log(" !Number of templates is 0 in %s\n", templateFolder.c_str());
        CloseLog();
        return false;
    }
    if (BandIsOrdered(params)) {
        Log("  Start IIR filtering  %s...\n", GetNowText(0).c_str());
        // Slots without samples are passed over here and filtered when they are read.
        for (auto& slot : slots)
            if (slot->GetTraceCount() > 0)
                BandPassAll(*slot, params.lowerCorner, params.upperCorner);
        Log("  End of IIR filtering %s.", GetNowText(0).c_str());
    }
    // The conditions are tested in this order, so the slot is looked at only if it exists. The
    // callers pass an index of 0 or more.
    if (reference >= static_cast<int>(slots.size()) || slots[reference]->GetTraceCount() == 0 ||
        !AllocateRunArrays(*slots[reference], params)) {
        Log(" !Reference template %d holds no traces to match with\n", reference);
        CloseLog();
        slots.clear();
        return false;
    }
    return true;
}

// Frees the templates and arrays, closes the log and marks the run as complete by renaming the log
// file.
void QZ_MatchLocate::EndRun(TemplateSlots& slots, int scanned, int detected) {
    slots.clear();
    FreeRunArrays();
    if (!IsLogOpen())
        return;
    Log(" Ended: %d / %d events scanned/detected. %s\n", scanned, detected, GetNowText(0).c_str());
    CloseLog();
    // Drops the four characters of ".txt": Log_000001_000010.txt becomes Log_000001_000010_OK.txt.
    // The log is closed first, as Windows may refuse to rename an open file, and a failed rename
    // is ignored.
    const std::string done = logPath_.substr(0, logPath_.size() - 4) + "_OK.txt";
    std::error_code error;
    std::filesystem::rename(logPath_, done, error);
}

// Matches numbered record files from firstFile to lastFile and returns how many gave detections. A
// folder argument containing ".lng" is taken as one long recording instead.
int QZ_MatchLocate::Scan(const std::string& waveformFolder, const std::string& templateFolder,
                         MatchLocateParams& params) {
    if (waveformFolder.find(".lng") != std::string::npos)
        return ScanLongRecord(waveformFolder, templateFolder, params);
    ScopedCLocale locale;
    TemplateSlots slots;
    if (!StartRun(templateFolder, params, std::max(params.firstTemplate, 0), slots))
        return 0;
    Log("  Start to scan AE from %d through %d\n", params.firstFile, params.lastFile);
    QZ_WaveDataSeg2 record;
    int scanned = 0, detected = 0;
    // The 64-bit counter lets the loop end even when lastFile is the largest int.
    for (long long number = params.firstFile; number <= params.lastFile; ++number) {
        const int n = static_cast<int>(number);
        // A template's own record would match itself almost perfectly, so it is passed over.
        if (std::any_of(slots.begin(), slots.end(), [n](const auto& s) { return s->eventNumber == n; })) {
            Log("  Skip template event (AE#=%d)\n", n);
            continue;
        }
        const std::string name = Format("%s%06d.sg2", waveformFolder.c_str(), n);
        Log("  Loading %s...", name.c_str());
        if (!record.Read(name, 1, 0, 0)) {
            Log(" failed or non-existent!\n");
            FlushLog();
            continue;
        }
        const std::string comments = HeaderText(record.GetFileHeader()->COMMENTS);
        const bool marked = comments.find("tected") != std::string::npos;
        if (marked && params.redo == 0) {
            Log("  Skip event detected by prev. run(s)\n");
            continue;
        }
        // In a marked record M= was written by an earlier detection and does not tell how well the
        // event was located, so it is not used.
        const int mid = marked ? 0 : ScanIntAfterKey(comments.c_str(), "M=", 0);
        if (mid > 0 && mid >= params.maxMid) {
            Log("  Skip well located event (Mid=%d)\n", mid);
            continue;
        }
        // WriteOutputs takes its output names from this path, so the first detection goes back
        // into the same file.
        record.SetPathName(name);
        record.eventNumber = n;
        Log(" !\n");
        FlushLog();
        PrepareRecord(record, params);
        if (MatchRecord(record, slots, params.templateCount, params) > 0) {
            ++detected;
        } else if (params.redo != 0 && marked) {
            // Only the earlier mark goes: the file is read again so that its samples, picks and other
            // notes are written back as they stood, in its own sample format.
            QZ_WaveDataSeg2 fresh;
            if (fresh.Read(name, 1, 0, 0)) {
                SetHeaderText(fresh.GetFileHeader()->COMMENTS,
                              RemoveDetectionMark(HeaderText(fresh.GetFileHeader()->COMMENTS)));
                WriteSeg2File(name, fresh.GetFileHeader(), fresh.GetTraceList(), 0, 0, OwnSampleCode(fresh));
            }
        }
        // Skipped and unreadable records do not count as scanned.
        ++scanned;
    }
    EndRun(slots, scanned, detected);
    return detected;
}

// Cuts one long recording into overlapping windows and matches each like a record file. Here
// firstFile and lastFile count windows, and a detection creates new files under outputPath.
int QZ_MatchLocate::ScanLongRecord(const std::string& path, const std::string& templateFolder,
                                   MatchLocateParams& params) {
    ScopedCLocale locale;
    TemplateSlots slots;
    // The reference is slot 0 because the window length is taken from that template below.
    if (!StartRun(templateFolder, params, 0, slots))
        return 0;
    // Windows of a whole number of thousands of the reference's samples, overlapping by a tenth.
    const std::int64_t step =
        1000 * static_cast<std::int64_t>(0.001 * slots[0]->GetTrace(0)->GetSampleCount());
    // A reference of 4096 samples gives a step of 4000 and a length of 4400, so window 1 covers
    // samples 4000 to 8400. An event cut by the end of one window is whole in the next if it is
    // shorter than the overlap.
    const std::int64_t length = step + step / 10;
    int scanned = 0, detected = 0;
    QZ_WaveDataSeg2 record;
    for (long long w = params.firstFile; w <= params.lastFile; ++w) {
        Log("  Loading %s: %d...", path.c_str(), static_cast<int>(w));
        // A reference of fewer than 1000 samples gives step 0 and ends the loop at once. A window
        // that cannot be read ends the scan, since those after it lie further along the recording.
        if (step <= 0 || !QZ_WaveData_Long::ReadRecordInto(record, path, w * step, w * step + length)) {
            Log(" EOF reached !\n");
            FlushLog();
            break;
        }
        Log(" !\n");
        FlushLog();
        PrepareRecord(record, params);
        // The number advances with detections, not with windows: starting at 1, detections in the
        // second and fifth window become events 1 and 2.
        record.eventNumber = params.firstFile + detected;
        record.SetPathName(Format("%s%06d.sg2", params.outputPath.c_str(), record.eventNumber));
        detected += MatchRecord(record, slots, params.templateCount, params) > 0 ? 1 : 0;
        ++scanned;
    }
    EndRun(slots, scanned, detected);
    return detected;
}
