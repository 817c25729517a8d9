// ReadSacFile of 10^7 samples against an fread of the same file into a buffer reused between runs (the
// page cache's own speed). The file is written once into a temporary folder; the ratio of the best of five
// runs of each is printed after.

#include "formats/sac.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 10000000;

const std::string& File() {
    static const std::string path = [] {
        const std::filesystem::path p = std::filesystem::temp_directory_path() / "kelmu_bench_sac_read.sac";
        std::vector<float> x(kSamples);
        for (int i = 0; i < kSamples; ++i)
            x[i] = static_cast<float>((static_cast<long long>(i) * 7919) % 20011) * 0.001f;
        if (WriteSacSeries(p.string(), 0.01f, kSamples, 0.0f, 0.0f, x.data(), 1.0f) != 0)
            std::fprintf(stderr, "could not write %s\n", p.string().c_str());
        return p.string();
    }();
    return path;
}

void BM_ReadSacFile(benchmark::State& state) {
    const std::string& path = File();
    for (auto _ : state) {
        SacHeader header;
        SacFloatBuffer samples = ReadSacFile(path, header);
        benchmark::DoNotOptimize(samples.get());
    }
}

void BM_FreadReused(benchmark::State& state) {
    const std::string& path = File();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::filesystem::file_size(path)));
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            state.SkipWithError("read failed");
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(BM_FreadReused)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) { BestOf(b); });
BENCHMARK(BM_ReadSacFile)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) { BestOf(b); });

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunWithRatios(argc, argv, reporter))
        return 1;
    if (const double r = reporter.Ratio("BM_ReadSacFile", "BM_FreadReused"); r > 0)
        std::printf("\nReadSacFile of %d samples / fread into a reused buffer: %.2f\n", kSamples, r);
    std::error_code ec;
    std::filesystem::remove(File(), ec);
    return 0;
}
