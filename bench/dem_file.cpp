// Reading and writing a 10^4 x 10^4 two-byte native grid file against a plain fread and fwrite of the
// same bytes in the same run; rates in MB/s of file bytes, and their ratios printed at the end.
// The file lives in the temporary folder (TMPDIR) and is removed afterwards.

#include "maps/dem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Four benchmarks move files of equal size, two through QZ_Dem and two through plain stdio, so
// that their byte rates can be divided directly. Grid() and PlainBytes() build the data once and
// share it among the runs. Each benchmark reports its bytes to the library, RateReporter picks the
// resulting rate up by name, and main pairs the names and prints the ratios. The read benchmarks
// write their own input first, so they also work when a filter leaves the write benchmarks out.
constexpr int kSide = 10000;
// 512 bytes and then two for each of the 10^8 cells, 200,000,512 in all. The rates of all four
// benchmarks rest on this figure.
constexpr std::size_t kFileBytes = 512 + static_cast<std::size_t>(kSide) * kSide * 2;

// The write and read benchmarks of a kind use the same name, so they replace one file, and main
// has just two to remove.
std::string FilePath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Created on the first call and kept until the process ends. Callers fetch it before their loop,
// so filling 10^8 cells is not timed.
QZ_Dem& Grid() {
    static QZ_Dem* dem = [] {
        auto* d = new QZ_Dem;
        DemHeader h = ZeroDemHeader();
        h.Mark1 = 20;
        h.Mark2 = 37;
        h.Ver = 3;
        h.Bytes = 2;
        h.Xdim = kSide;
        h.Ydim = kSide;
        h.Zs = 1.0f;
        h.Vals = 1;
        h.Pages = 1;
        h.West = 138;
        h.East = 139;
        h.South = 35;
        h.North = 36;
        // Without the grid there is nothing to measure, and the cells filled below would not
        // exist.
        if (!d->Create(&h))
            std::abort();
        // Whole numbers from -1000 to 4999, which fit two bytes without loss: cell 1 is 7919 %
        // 6000 - 1000 = 919. The product is formed in size_t because it passes 32 bits long before
        // the last cell.
        float* cells = d->GetData();
        for (std::size_t i = 0; i < static_cast<std::size_t>(kSide) * kSide; ++i)
            cells[i] = static_cast<float>((i * 7919) % 6000) - 1000.0f;
        return d;
    }();
    return *dem;
}

// The content does not matter to a plain transfer, only the length, which equals that of the grid
// file.
const std::vector<unsigned char>& PlainBytes() {
    static const std::vector<unsigned char> bytes(kFileBytes, 0x5a);
    return bytes;
}

void BM_WriteNativeI16(benchmark::State& state) {
    QZ_Dem& dem = Grid();
    const std::string path = FilePath("kelmu_bench_dem.lem");
    for (auto _ : state)
        if (!dem.WriteI16(path, 1))
            state.SkipWithError("write failed");
    // Expects the total over all iterations, 600,001,536 bytes for three. The library turns it
    // into the bytes_per_second counter that RateReporter looks for.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFileBytes));
}

void BM_WritePlain(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = PlainBytes();
    const std::string path = FilePath("kelmu_bench_plain.bin");
    for (auto _ : state) {
        // Opening and closing are inside the loop because stdio may hold back the last bytes until
        // fclose; the call on the grid likewise covers the whole file.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            state.SkipWithError("write failed");
        if (f)
            std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFileBytes));
}

void BM_ReadNativeI16(benchmark::State& state) {
    const std::string path = FilePath("kelmu_bench_dem.lem");
    // Writes the input before the loop, untimed, and gives up if that fails, since the loop would
    // have nothing to read.
    if (!Grid().WriteI16(path, 1)) {
        state.SkipWithError("write failed");
        return;
    }
    // Declared outside the loop, so its destructor does not count towards the reading time.
    QZ_Dem dem;
    for (auto _ : state) {
        if (!dem.ReadFile(path, nullptr, 0, nullptr))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(dem.GetData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFileBytes));
}

void BM_ReadPlain(benchmark::State& state) {
    const std::string path = FilePath("kelmu_bench_plain.bin");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            state.SkipWithError("write failed");
            return;
        }
        std::fwrite(PlainBytes().data(), 1, kFileBytes, f);
        std::fclose(f);
    }
    // The vector zeroes its memory here, so the first touch of 200 MB of pages is not charged to
    // fread.
    std::vector<unsigned char> bytes(kFileBytes);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            state.SkipWithError("read failed");
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFileBytes));
}

// The iteration count becomes part of the name, as in BM_WritePlain/iterations:3. The table of
// pairs in main repeats these names and has to follow any change.
BENCHMARK(BM_WriteNativeI16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadNativeI16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps the byte rate of every run for the ratios.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A run without the counter gets no entry, and main then leaves its pair out of the
            // table.
            const auto it = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && it != run.counters.end())
                rates[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%d x %d two-byte grid (%.0f MB a file), MB/s and ratio to the plain transfer:\n", kSide,
                kSide, kFileBytes / 1e6);
    // In each pair the grid transfer comes first and its plain counterpart second; the loop below
    // divides them in that order.
    const char* pairs[][2] = {{"BM_WriteNativeI16/iterations:3", "BM_WritePlain/iterations:3"},
                              {"BM_ReadNativeI16/iterations:3", "BM_ReadPlain/iterations:3"}};
    for (const auto& p : pairs) {
        const auto ours = reporter.rates.find(p[0]);
        const auto plain = reporter.rates.find(p[1]);
        // Both rates must be present, and the plain one above zero as it is the divisor. With 500
        // and 1000 MB/s the ratio is 0.50, so higher is better here.
        if (ours != reporter.rates.end() && plain != reporter.rates.end() && plain->second > 0)
            std::printf("  %-34s %8.1f MB/s   plain %8.1f MB/s   ratio %.2f\n", p[0], ours->second / 1e6,
                        plain->second / 1e6, ours->second / plain->second);
    }
    // With an error_code, remove reports a failure instead of throwing, so a file that cannot be
    // deleted does not end the program.
    std::error_code error;
    std::filesystem::remove(FilePath("kelmu_bench_dem.lem"), error);
    std::filesystem::remove(FilePath("kelmu_bench_plain.bin"), error);
    return 0;
}
