// Paged grids: QZ_DemEx::ReadPages of a 3-page 4000 x 6000 float file (read thinned by two) and of a
// one-page 8000 x 8000 int16 file, in bytes per second beside a plain read of the same bytes in the
// same run, and QZ_DemEx::RenderPage of an 8000 x 8000 page in pixels per second.

#include "maps/dem_ex.h"
#include "plot/palette.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The one place that turns a short name into a full path, so that main removes the same files
// PagedFile wrote.
std::string BenchPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("kelmu_bench_") + name)).string();
}

// A paged file of the given pages and sizes written once per run.
const std::string& PagedFile(const char* name, int pages, int nx, int ny, int kind) {
    // Files are looked up by name alone, so a name must come with the same sizes and kind at every
    // call. The returned reference points into this vector and is good only until a new name is
    // added.
    static std::vector<std::pair<std::string, std::string>> made;
    for (const auto& m : made)
        if (m.first == name)
            return m.second;
    QZ_DemEx g;
    g.CreateGrid(0, 1, nx, 0, 1, ny, 0, 3000, pages, "bench", "--");
    // Whole values from 0 to 2999, which fit a 16-bit integer and the 0 to 3000 given to
    // CreateGrid: page 1 at x = 500, y = 10 gets (3500 + 30 + 1) % 3000 = 531.
    for (int p = 0; p < pages; ++p)
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                g.GetPage(p)[x][y] = static_cast<float>((x * 7 + y * 3 + p) % 3000);
    const std::string path = BenchPath(name);
    g.WritePages(path, kind, 0, 0);
    made.emplace_back(name, path);
    return made.back().second;
}

void ReadPagedFile(benchmark::State& state, const std::string& path) {
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        // A new grid for each pass, so its construction and destruction are timed together with
        // the read.
        QZ_DemEx g;
        benchmark::DoNotOptimize(g.ReadPages(path));
    }
    // The full size on disk is credited even when the read is thinned, which keeps the rate
    // comparable with PlainRead.
    state.SetBytesProcessed(state.iterations() * bytes);
}

void PlainRead(benchmark::State& state, const std::string& path) {
    const auto bytes = static_cast<std::size_t>(std::filesystem::file_size(path));
    // Allocated and zero-filled before the loop, so the timed passes hold only the open, the read
    // and the close.
    std::vector<unsigned char> buffer(bytes);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, bytes, f));
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_ReadPagesThinnedFloat(benchmark::State& state) {
    ReadPagedFile(state, PagedFile("thin.lem", 3, 4000, 6000, 4));
}
void BM_PlainReadThinnedFloat(benchmark::State& state) {
    PlainRead(state, PagedFile("thin.lem", 3, 4000, 6000, 4));
}
void BM_ReadPagesInt16(benchmark::State& state) {
    ReadPagedFile(state, PagedFile("i16.lem", 1, 8000, 8000, 2));
}
void BM_PlainReadInt16(benchmark::State& state) {
    PlainRead(state, PagedFile("i16.lem", 1, 8000, 8000, 2));
}

void BM_RenderPage(benchmark::State& state) {
    QZ_DemEx g;
    g.CreateGrid(0, 1, 8000, 0, 1, 8000, 0, 3000, 1, "bench", "--");
    // A diagonal ramp from 0 to 2999, matching the 0 to 3000 scale set on the palette below. It is
    // filled once, outside the timing.
    for (int x = 0; x < 8000; ++x)
        for (int y = 0; y < 8000; ++y)
            g.GetPage(0)[x][y] = static_cast<float>((x + y) % 3000);
    QZ_Pal1C pal;
    pal.SetScale(0, 3000, 240, 40, 3);
    for (auto _ : state) {
        ImageDesc image = g.RenderPage(0, &pal, -1, 0, 1);
        benchmark::DoNotOptimize(image.pixels);
    }
    state.SetItemsProcessed(state.iterations() * 8000LL * 8000LL);
    state.SetLabel("items = pixels");
}

// Rates come from wall-clock time, so waiting for the disk and work on other threads count as
// well.
BENCHMARK(BM_ReadPagesThinnedFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadThinnedFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPagesInt16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadInt16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter on the command line may have left a file unwritten; std::remove then only returns
    // an error, which is ignored.
    std::remove(BenchPath("thin.lem").c_str());
    std::remove(BenchPath("i16.lem").c_str());
    return 0;
}
