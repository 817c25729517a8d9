// kelmu_record_dump [--samples N] FILE...
// Prints what the library reads from waveform files, opened as the program's open road opens them, in
// one fixed text form (see the usage text). The files are only read. Exit status 0 when every file was
// read, 1 otherwise.

#include "formats/registry.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "usage: kelmu_record_dump [--samples N] FILE...\n";

// Civil date of a day count from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

// The time of sample 0 as the program shows it: the trace's start (a Julian day), or the record's
// acquisition date and time for a trace without one, plus the trace's delay, in UTC to the
// microsecond; "-" when neither gives a start.
std::string StartText(const FileHeader& f, const TraceHeader& h) {
    double begin = h.TIME_BEGIN;
    if (!(begin > 0.0) && !RecordStartDay(f, &begin))
        return "-";
    if (!(begin > 0.0) || !std::isfinite(begin) || !std::isfinite(h.DELAY) || std::fabs(h.DELAY) > 1e12)
        return "-";
    // Julian day 2440587.5 is 1970-01-01T00:00:00Z; whole days and the fraction are taken apart first
    // so that the fraction keeps what precision the day number has.
    const double shifted = begin - 2440587.5;
    const double days = std::floor(shifted);
    constexpr std::int64_t kDay = 86400000000;
    std::int64_t micro = std::llround((shifted - days) * 86400e6) + std::llround(h.DELAY * 1e6);
    std::int64_t day = static_cast<std::int64_t>(days) + micro / kDay;
    micro %= kDay;
    if (micro < 0) {
        micro += kDay;
        --day;
    }
    std::int64_t y;
    unsigned mo, d;
    CivilFromDays(day, y, mo, d);
    const std::int64_t s = micro / 1000000;
    char text[80];
    std::snprintf(text, sizeof text,
                  "%04" PRId64 "-%02u-%02uT%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%06" PRId64 "Z", y, mo,
                  d, s / 3600, s / 60 % 60, s % 60, micro % 1000000);
    return text;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Up to n values from first on, each " %.9g"; " -" when there are none.
std::string Values(const float* samples, int from, int to) {
    if (from >= to)
        return " -";
    std::string out;
    char text[32];
    for (int i = from; i < to; ++i) {
        std::snprintf(text, sizeof text, " %.9g", static_cast<double>(samples[i]));
        out += text;
    }
    return out;
}

void PrintTrace(int index, const FileHeader& f, const QZ_WaveTrace& t, int n) {
    const TraceHeader& h = t.GetHeader();
    const CStationObj* s = t.GetStation();
    const std::string station = s ? Quoted(s->CODE) : "-";
    const std::string network = s ? Quoted(s->NET) : "-";
    const std::string channel = h.CHANNEL_NAME[0] ? Quoted(t.GetChannelName()) : "-";
    const int count = t.GetSamples() ? std::max(0, t.GetSampleCount()) : 0;
    const float* v = t.GetSamples();
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += v[i];
    const int k = std::min(n, count);
    std::printf("trace %d station %s network %s channel %s start %s interval %.9g samples %d first%s last%s "
                "sum %.17g\n",
                index, station.c_str(), network.c_str(), channel.c_str(), StartText(f, h).c_str(),
                h.SAMPLE_INTERVAL, count, Values(v, 0, k).c_str(), Values(v, count - k, count).c_str(), sum);
}

bool Dump(const std::string& name, int n) {
    std::printf("file %s\n", name.c_str());
    const OpenedRecord opened = OpenRecordFile(name);
    if (!opened.record) {
        std::printf("error %s\n", opened.error.c_str());
        return false;
    }
    const QZ_WaveData& r = *opened.record;
    std::printf("record %s traces %d\n", r.GetRuntimeClassName(), r.GetTraceCount());
    for (int i = 0; i < r.GetTraceCount(); ++i)
        PrintTrace(i, *r.GetFileHeader(), *r.GetTrace(i), n);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int n = 3;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--samples" && i + 1 < argc) {
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || v < 0 || v > 1000000) {
                std::fputs(kUsage, stderr);
                return 1;
            }
            n = static_cast<int>(v);
        } else if (a == "--") {
            for (++i; i < argc; ++i)
                files.push_back(argv[i]);
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    bool all = true;
    for (const std::string& f : files)
        all = Dump(f, n) && all;
    return all ? 0 : 1;
}
