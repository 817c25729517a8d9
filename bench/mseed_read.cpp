// Reading a miniSEED file of 3000 Steim-2 channels (512-byte records written by libmseed in the
// set-up) against libmseed's own read of the same file in the same run; rates in samples per second.
// The file lives in the temporary folder (TMPDIR) and is removed afterwards.

#include "formats/mseed.h"
#include "formats/seed_record.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <libmseed.h>

namespace {

constexpr int kChannels = 3000;
constexpr int kSamplesPerChannel = 4000;
constexpr double kTotalSamples = double{kChannels} * kSamplesPerChannel;

void Collect(char* record, int length, void* out) {
    std::fwrite(record, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(out));
}

const std::string& FilePath() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "kelmu_bench_3000.mseed").string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::vector<std::int32_t> x(kSamplesPerChannel);
        std::uint32_t seed = 12345;
        for (int c = 0; c < kChannels; ++c) {
            // A random walk with occasional large steps: the mix of widths of real records.
            std::int32_t v = 0;
            for (int i = 0; i < kSamplesPerChannel; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const int r = static_cast<int>(seed >> 20) - 2048;
                v += (seed & 0xf0000u) == 0 ? r * 64 : r / 16;
                x[static_cast<std::size_t>(i)] = v;
            }
            MSRecord* msr = msr_init(nullptr);
            std::snprintf(msr->network, sizeof msr->network, "XX");
            std::snprintf(msr->station, sizeof msr->station, "S%04d", c / 3);
            std::snprintf(msr->location, sizeof msr->location, "00");
            std::snprintf(msr->channel, sizeof msr->channel, "HH%c", "ENZ"[c % 3]);
            msr->starttime = ms_timestr2hptime(const_cast<char*>("2024-01-01T00:00:00"));
            msr->samprate = 100.0;
            msr->reclen = 512;
            msr->encoding = DE_STEIM2;
            msr->byteorder = 1;
            msr->datasamples = x.data();
            msr->numsamples = kSamplesPerChannel;
            msr->sampletype = 'i';
            std::int64_t packed = 0;
            msr_pack(msr, &Collect, f, &packed, 1, 0);
            msr->datasamples = nullptr;
            msr_free(&msr);
        }
        std::fclose(f);
        std::atexit([] { std::filesystem::remove(FilePath()); });
        return p;
    }();
    return path;
}

// Records found and decoded.
void BM_KelmuRecords(benchmark::State& state) {
    const std::string& path = FilePath();
    for (auto _ : state) {
        ByteSource source;
        source.OpenFile(path);
        ReadReporter reporter(path);
        std::vector<SeedRecord> records;
        bool found = false;
        ReadSeedRecords(source, reporter, records, &found);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(kTotalSamples, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole read into a record: traces by channel and time, stations, SAC headers.
void BM_KelmuRecord(benchmark::State& state) {
    const std::string& path = FilePath();
    for (auto _ : state) {
        QZ_WaveDataSeed d;
        benchmark::DoNotOptimize(d.Read(path, 1, 0, 0));
    }
    state.counters["samples/s"] =
        benchmark::Counter(kTotalSamples, benchmark::Counter::kIsIterationInvariantRate);
}

// libmseed: records read, decoded and joined into traces.
void BM_Libmseed(benchmark::State& state) {
    const std::string& path = FilePath();
    for (auto _ : state) {
        MSTraceGroup* group = nullptr;
        ms_readtraces(&group, const_cast<char*>(path.c_str()), 0, -1.0, -1.0, 0, 1, 1, 0);
        benchmark::DoNotOptimize(group);
        mst_freegroup(&group);
    }
    state.counters["samples/s"] =
        benchmark::Counter(kTotalSamples, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_KelmuRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KelmuRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libmseed)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
