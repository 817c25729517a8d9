// Stepping through numbered event files, classifying events by their amplitudes, and the runs over
// the following files that collect one trace or correct the time stamps.

#include "wave/wave_data.h"

#include "core/paths.h"
#include "core/sort.h"
#include "core/text.h"
#include "platform/input_wait.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMaxTries = 30000;
constexpr const char* kExitLoopQuestion = "Are you sure to exit loop?";

// An event file name split into the text before the six-digit number, the number and the ending.
struct EventName {
    std::string base;
    std::string ending;
    int number = 0;
    bool valid = false;
};

// The ending is the extension with its dot, or the last 8 characters when the last 10 hold "_s"
// after their first (recorders that write "_s01" series beside the number).
EventName SplitEventName(const std::string& path) {
    EventName e;
    std::size_t endingLength = 4;
    if (path.size() >= 10) {
        const std::size_t at = path.find("_s", path.size() - 10);
        if (at != std::string::npos && at > path.size() - 10)
            endingLength = 8;
    }
    if (path.size() < endingLength + 6)
        return e;
    e.ending = path.substr(path.size() - endingLength);
    e.base = path.substr(0, path.size() - endingLength - 6);
    e.number = std::atoi(path.c_str() + e.base.size());
    e.valid = true;
    return e;
}

// The candidate file for number f. Wave files lie in folders of 1000 events ("<n>/%06d.wav"),
// velocity series beside the number.
std::string CandidateName(const std::string& path, const EventName& e, int f) {
    if (!EndsWithNoCase(path, ".wav"))
        return Format("%s%06d%s", e.base.c_str(), f, e.ending.c_str());
    const std::size_t vel = std::min(path.find(".VEL"), path.find("_VEL"));
    if (vel != std::string::npos && vel > 0 && path.size() >= 10)
        return path.substr(0, path.size() - 10) + Format("%06d.wav", f);
    std::string s = path.size() >= 13 ? path.substr(0, path.size() - 13) : std::string();
    if (s.empty() || s.back() != '.') {
        s += '.';
        return s + Format("%-d/%06d.wav", f / 1000, f);
    }
    return s + Format("%02d/%06d.wav", f / 1000, f);
}

// The file left behind: deleted, or renamed within the folder of the file found. A rename never
// replaces a file that is already there.
void TreatLeftFile(const std::string& left, const std::string& folder, int e, const std::string& ending,
                   int action) {
    if (action == 1) {
        std::remove(left.c_str());
        return;
    }
    std::string target;
    if (action == 2)
        target = Format("%sS_%06d%s", folder.c_str(), e, ending.c_str());
    else if (action == 3)
        target = Format("%sX_%06d%s", folder.c_str(), e, ending.c_str());
    else if (action == -1)
        target = Format("%s%06d%s", folder.c_str(), e, ending.c_str());
    if (target.empty() || target == left || FileExists(target))
        return;
    std::rename(left.c_str(), target.c_str());
}

// Range of the smoothed samples sm(j) = trunc((x[j-2] + x[j] + x[j+2]) / 3) over j = from .. to - 1,
// j kept where the smoothing reaches (2 .. n - 3); extremes start at 30000 and -30000.
int SmoothedRange(const float* x, int n, int from, int to) {
    int lo = 30000, hi = -30000;
    from = std::max(from, 2);
    to = std::min(to, n - 2);
    for (int j = from; j < to; ++j) {
        const int sm = static_cast<int>((x[j - 2] + x[j] + x[j + 2]) / 3.0f);
        lo = std::min(lo, sm);
        hi = std::max(hi, sm);
    }
    return hi - lo;
}

// Range of the truncated samples from .. to - 1, clipped to the trace; extremes start at 35000 and
// -35000.
int RawRange(const float* x, int n, int from, int to) {
    int lo = 35000, hi = -35000;
    from = std::max(from, 0);
    to = std::min(to, n);
    for (int j = from; j < to; ++j) {
        const int v = static_cast<int>(x[j]);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return hi - lo;
}

bool UserStops() {
    return platform::InputWaiting() && platform::AskYesNo(kExitLoopQuestion);
}

} // namespace

int QZ_WaveData::OpenNextEvent(int step, int action) {
    const std::string current = path;
    const EventName e = SplitEventName(current);
    if (!e.valid)
        return -1;
    int f = e.number + step;
    std::string found;
    for (int tries = 0; tries < kMaxTries; ++tries) {
        const std::string candidate = CandidateName(current, e, f);
        if (FileExists(candidate)) {
            found = candidate;
            break;
        }
        if (f < 0)
            return -1;
        if (tries > 0 && tries % 1000 == 0 &&
            !platform::AskYesNo(Format("event# %06d was not found, continue?", f)))
            return -1;
        if (UserStops())
            return -1;
        f += step;
    }
    if (found.empty())
        return -1;

    // The file left behind is only touched once the step has landed: a failed read keeps it.
    const int oldNumber = eventNumber;
    eventNumber = f;
    if (!Read(found, 1, 0, 0)) {
        eventNumber = oldNumber;
        return -1;
    }
    if (action != 0 && found != current)
        TreatLeftFile(current, GetFolderOfPath(found), e.number, e.ending, action);
    path = found;
    return f;
}

int QZ_WaveData::SeekNextEvent(int pos) {
    for (;;) {
        if (OpenNextEvent(1, 0) == -1)
            return 0;
        if (pos == 0 || ClassifyEvent(pos, 2.0f, 5.0f) != 0)
            return 1;
        if (UserStops())
            return 0;
    }
}

int QZ_WaveData::ClassifyEvent(int pos, float window, float ratio) {
    const int n = GetTraceCount();
    if (n == 0)
        return 0;
    const double dt = traces[0]->GetSampleInterval();
    const int c = dt > 0 ? static_cast<int>(window / dt) : 0;
    int quiet = 0, noisy = 0, flat = 0, strong = 0;
    std::vector<int> picks(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QZ_WaveTrace& t = *traces[static_cast<std::size_t>(i)];
        const TraceHeader& h = t.GetHeader();
        picks[static_cast<std::size_t>(i)] = h.PICKUP;
        // Each trace with its own length: records whose traces differ must not read past the shorter.
        const int L = t.GetSamples() ? t.GetSampleCount() : 0;
        const float* x = t.GetSamples();
        const int w = autoMarkWindow > 0 ? autoMarkWindow : std::min(L / 4, 1600);
        const int tail = static_cast<int>(0.9 * L);
        const int a1 = SmoothedRange(x, L, 2, L / 8);
        const int a2 = SmoothedRange(x, L, tail, L - 2);
        const int a3 = SmoothedRange(x, L, w + c, static_cast<int>(std::ceil(0.9 * L)));
        const double v = h.DESCALING_FACTOR != 0 ? (h.MAX - h.MIN) / h.DESCALING_FACTOR : 0.0;
        if (100.0 * a1 < v && 100.0 * a2 < v)
            ++quiet;
        if (a1 > std::max(a2 / 2, 50))
            ++noisy;
        if (a3 < 2 * a1)
            ++flat;
        const int r1 = RawRange(x, L, pos, pos + c);
        const int r2 = RawRange(x, L, pos + c, pos + 2 * c);
        if (r1 > 10 * a1 && r1 > ratio * r2 / 2)
            ++strong;
    }
    const int median = MedianInt(picks.data(), n);
    int agree = 0;
    for (const auto& t : traces)
        if (t->GetHeader().NSRATIO >= 5 && std::abs(t->GetHeader().PICKUP - median) < 10)
            ++agree;
    const int m = n - 4;
    const int k = std::min(n / 2, 7);
    if (agree > m)
        return 2;
    int result = strong > k ? 1 : 0;
    if (noisy > m || quiet > m || n - flat < 4)
        result += 2;
    return result;
}

int QZ_WaveData::IsStrongEvent(int from, int t) {
    const QZ_WaveTrace* trace = GetTrace(t);
    if (!trace || !trace->GetSamples())
        return 0;
    const int n = trace->GetSampleCount();
    const float* x = trace->GetSamples();
    auto mean = [x](int a, int b) {
        double sum = 0;
        for (int j = a; j < b; ++j)
            sum += x[j];
        return b > a ? sum / (b - a) : 0.0;
    };
    const double before = mean(0, std::clamp(from - 100, 0, n));
    const double last = mean(std::max(n - 100, 0), n);
    float peak = 0;
    for (int j = std::max(from, 0); j < std::min(from + 200, n); ++j)
        peak = std::max(peak, std::fabs(x[j]));
    return std::fabs(before) < 1000 && std::fabs(last) < 1000 && peak > 30000 ? 1 : 0;
}

std::unique_ptr<QZ_WaveData> QZ_WaveData::CollectTraceAcrossEvents(int s, int r, float threshold) {
    auto out = std::make_unique<QZ_WaveData>();
    out->SetFileHeader(header);
    // Recorder classes with several events per file answer 0 at their end, numbered files -1.
    do {
        const QZ_WaveTrace* source = GetTrace(s);
        const QZ_WaveTrace* receiver = GetTrace(r);
        if (!source || !receiver)
            continue;
        if (source->GetRangeMax() - source->GetRangeMin() >= threshold)
            continue;
        std::unique_ptr<QZ_WaveTrace> copy = receiver->Clone();
        if (!copy)
            break;
        copy->SetNote(Format("S(%d)-R(%d)", s, r));
        SetHeaderText(copy->GetHeader().LINE_ID,
                      Format("%14.6lf", header.TIME_SEC_USEC[0] + header.TIME_SEC_USEC[1] * 0.000001));
        if (!out->AddTrace(std::move(copy)))
            break;
    } while (OpenNextEvent(1, 0) > 0);
    if (out->GetTraceCount() == 0)
        return nullptr;
    return out;
}

int QZ_WaveData::CorrectEventTimes(double seconds) {
    const std::int64_t whole = static_cast<std::int64_t>(seconds);
    const std::int64_t micro = static_cast<std::int64_t>((seconds - static_cast<double>(whole)) * 1000000.0);
    int corrected = 0;
    do {
        std::int64_t sec = header.TIME_SEC_USEC[0];
        std::int64_t usec = header.TIME_SEC_USEC[1];
        SetHeaderText(header.COMMENTS, Format("Uncorrected time:%lld.%06lld", static_cast<long long>(sec),
                                              static_cast<long long>(usec)));
        sec += whole;
        usec += micro;
        if (usec >= 1000000) {
            usec -= 1000000;
            sec += 1;
        } else if (usec < 0) {
            usec += 1000000;
            sec -= 1;
        }
        header.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(sec);
        header.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(usec);
        if (!traces.empty())
            saveFormat = traces[0]->GetHeader().FORMAT;
        // Only files really written count as corrected.
        if (SaveAs(path, 0, 0, 0))
            ++corrected;
    } while (OpenNextEvent(1, 0) > 0);
    return corrected;
}
