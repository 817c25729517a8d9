// Peak memory while a record of one trace of 10^6, 10^7 and 10^8 samples opens from a SAC file (written
// by the program), a SEG-2 file of floats (written by the program) and a miniSEED file (Steim-2, written
// by libmseed), in bytes a sample, against the samples held once as float (4 bytes a sample).
//
// Each open runs in a child process of its own, so that no heap left by an earlier one hides a copy. The
// peak is the child's highest resident set during the open (the kernel's high-water mark, reset just
// before) less its resident set before it, after an open of a small file of the same format. KELMU_BENCH_SAMPLES caps the largest count; the files live
// in the temporary folder (TMPDIR) and are removed afterwards.

#include "formats/sac.h"
#include "formats/sac_record.h"
#include "formats/seed_record.h"
#include "formats/seg2.h"
#include "wave/wave_data.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <libmseed.h>

namespace {

std::int64_t MaxSamples() {
    const char* env = std::getenv("KELMU_BENCH_SAMPLES");
    const long long n = env ? std::atoll(env) : 100000000;
    return n >= 1000000 ? n : 100000000;
}

// A random walk with occasional large steps, in whole counts (miniSEED's Steim-2 holds integers).
std::vector<std::int32_t> Counts(std::int64_t n) {
    std::vector<std::int32_t> x(static_cast<std::size_t>(n));
    std::uint32_t seed = 12345;
    std::int32_t v = 0;
    for (auto& s : x) {
        seed = seed * 1664525u + 1013904223u;
        const int r = static_cast<int>(seed >> 20) - 2048;
        v += (seed & 0xf0000u) == 0 ? r * 64 : r / 16;
        s = v;
    }
    return x;
}

long StatusKilobytes(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, length) == 0)
            value = std::atol(line + length);
    std::fclose(f);
    return value;
}

// The open's peak in bytes a sample, or a negative number when it failed or the peak could not be had.
// warm runs first, so that the code and tables an open touches are resident before the peak is reset.
double PeakBytesPerSample(const std::function<bool()>& warm, const std::function<bool()>& open,
                          std::int64_t samples) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const bool warmed = warm();
        malloc_trim(0); // what the parent and the warm open freed leaves the resident set
        double result = -1.0;
        std::FILE* f = warmed ? std::fopen("/proc/self/clear_refs", "w") : nullptr;
        if (f) {
            const bool reset = std::fputs("5", f) >= 0; // the high-water mark back to the resident set
            std::fclose(f);
            const long before = StatusKilobytes("VmRSS:");
            const bool opened = reset && open();
            const long peak = StatusKilobytes("VmHWM:");
            if (opened && before >= 0 && peak >= before)
                result = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(samples);
        }
        const ssize_t written = write(pipeEnds[1], &result, sizeof result);
        _exit(written == sizeof result ? 0 : 1);
    }
    close(pipeEnds[1]);
    double result = -1.0;
    if (child < 0 || read(pipeEnds[0], &result, sizeof result) != sizeof result)
        result = -1.0;
    close(pipeEnds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return result;
}

bool WriteSac(const std::string& path, const std::vector<std::int32_t>& counts) {
    const std::vector<float> x(counts.begin(), counts.end());
    return WriteSacSeries(path, 0.01f, static_cast<int>(x.size()), 0.0f, 0.0f, x.data(), 1.0f) == 0;
}

bool WriteSeg2(const std::string& path, const std::vector<std::int32_t>& counts) {
    QZ_WaveData record;
    if (record.CreateTraces(1, static_cast<int>(counts.size())) != 1)
        return false;
    QZ_WaveTrace& trace = *record.GetTrace(0);
    trace.SetSampleInterval(0.01);
    float* x = trace.GetSamples();
    for (std::size_t i = 0; i < counts.size(); ++i)
        x[i] = static_cast<float>(counts[i]);
    return SaveSeg2(record, path, 0, 0, 4) == 1;
}

void Collect(char* bytes, int length, void* out) {
    std::fwrite(bytes, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(out));
}

bool WriteMseed(const std::string& path, std::vector<std::int32_t> counts) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    MSRecord* msr = msr_init(nullptr);
    std::snprintf(msr->network, sizeof msr->network, "XX");
    std::snprintf(msr->station, sizeof msr->station, "BIG");
    std::snprintf(msr->location, sizeof msr->location, "00");
    std::snprintf(msr->channel, sizeof msr->channel, "HHZ");
    msr->starttime = ms_timestr2hptime(const_cast<char*>("2024-01-01T00:00:00"));
    msr->samprate = 100.0;
    msr->reclen = 4096;
    msr->encoding = DE_STEIM2;
    msr->byteorder = 1;
    msr->datasamples = counts.data();
    msr->numsamples = static_cast<std::int64_t>(counts.size());
    msr->sampletype = 'i';
    std::int64_t packed = 0;
    const int records = msr_pack(msr, &Collect, f, &packed, 1, 0);
    msr->datasamples = nullptr;
    msr_free(&msr);
    return std::fclose(f) == 0 && records > 0 && packed == static_cast<std::int64_t>(counts.size());
}

struct Format {
    const char* name;
    const char* ending;
    std::function<bool(const std::string&, const std::vector<std::int32_t>&)> write;
    std::function<bool(const std::string&, std::int64_t)> open; // true when every sample arrived
};

} // namespace

int main() {
    const Format formats[] = {
        {"SAC", ".sac", WriteSac,
         [](const std::string& path, std::int64_t n) {
             QZ_WaveDataSAC record;
             return record.Read(path, 1, 0, 0) == 1 && record.GetTraceCount() == 1 &&
                    record.GetTrace(0)->GetSampleCount() == n;
         }},
        {"SEG-2", ".sg2", WriteSeg2,
         [](const std::string& path, std::int64_t n) {
             QZ_WaveDataSeg2 record;
             return record.Read(path, 1, 0, 0) == 1 && record.GetTraceCount() == 1 &&
                    record.GetTrace(0)->GetSampleCount() == n;
         }},
        {"miniSEED", ".mseed", WriteMseed,
         [](const std::string& path, std::int64_t n) {
             QZ_WaveDataSeed record;
             return record.Read(path, 1, 0, 0) == 1 && record.GetTraceCount() == 1 &&
                    record.GetTrace(0)->GetSampleCount() == n;
         }},
    };
    std::printf("Peak memory while a record of one trace opens: bytes a sample, and that over the 4 bytes of\n"
                "the samples as float\n");
    std::printf("%12s %16s %16s %16s\n", "samples", "SAC", "SEG-2", "miniSEED");
    const auto folder = std::filesystem::temp_directory_path();
    for (std::int64_t n = 1000000; n <= MaxSamples(); n *= 10) {
        const std::vector<std::int32_t> counts = Counts(n);
        std::printf("%12lld", static_cast<long long>(n));
        for (const Format& format : formats) {
            const std::string name = std::string("kelmu_bench_read_memory") + format.ending;
            const std::string path = (folder / name).string(), small = (folder / ("small_" + name)).string();
            double peak = -1.0;
            if (format.write(path, counts) && format.write(small, Counts(1000)))
                peak = PeakBytesPerSample([&] { return format.open(small, 1000); },
                                          [&] { return format.open(path, n); }, n);
            std::error_code ec;
            std::filesystem::remove(path, ec);
            std::filesystem::remove(small, ec);
            if (peak < 0)
                std::printf(" %16s", "failed");
            else
                std::printf("    %5.2f  %5.2f x", peak, peak / 4.0);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}
