// Grid rendering and terrain indices: QZ_Dem::RenderColor of a 10^4 x 10^4 grid with a palette and a
// directional light, in pixels per second with all threads and with one, and QZ_Dem::TerrainIndices
// with a radius of 10 cells on 4000 x 4000 cells. After the runs the same grid, written as a
// GeoTIFF, is shaded by gdaldem hillshade and coloured by gdaldem color-relief (GDAL's in-memory
// output, so that no file is written), and the times are printed side by side.
//
// Options besides google-benchmark's: --no-gdal.

#include "core/array_alloc.h"
#include "maps/dem.h"
#include "maps/shade_settings.h"
#include "platform/process.h"
#include "plot/image_kit.h"
#include "plot/palette.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Synthetic terrain feeds two benchmarks, and the large grid is kept for a comparison with an
// external program. BM_RenderColor leaves its wall-clock times in renderSeconds, one slot for all
// threads and one for a single thread. main runs the benchmarks first and calls CompareWithGdal
// only when both slots are filled, because the printed rates divide by them.
constexpr int kRenderSide = 10000;
constexpr int kIndexSide = 4000;
constexpr float kCell = 30.0f; // metres

// Fills a square grid with a fixed formula, so each run sees the same terrain. The values stay
// between 400 and 2622 (1500 less or plus 1100, plus 0 to 22), inside the declared 0 to 3000. The
// side has to fit the 16-bit dimensions, so 65535 is the limit.
void MakeGrid(QZ_Dem& dem, int side) {
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = kGridVersion;
    h.Bytes = 4;
    h.Xdim = h.Ydim = static_cast<std::uint16_t>(side);
    h.Zs = 1.0f;
    h.Pages = h.Vals = 1;
    h.West = 135.0f;
    h.South = 35.0f;
    h.East = h.West + side * 0.0003f;
    h.North = h.South + side * 0.0003f;
    h.Px1 = side * kCell;
    h.Py1 = side * kCell;
    h.Zmin = 0.0f;
    h.Zmax = 3000.0f;
    dem.Create(&h);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            dem.GetRows()[r][c] =
                static_cast<float>(1500.0 + 900.0 * std::sin(0.0021 * c) * std::cos(0.0017 * r) +
                                   200.0 * std::sin(0.031 * c + 0.027 * r) + (7 * r + 13 * c) % 23);
}

// A zero width marks the grid as not yet made; the first caller pays for filling it, and later
// callers, CompareWithGdal included, get the same object.
QZ_Dem& RenderGrid() {
    static QZ_Dem dem;
    if (dem.GetXdim() == 0)
        MakeGrid(dem, kRenderSide);
    return dem;
}

double renderSeconds[2] = {0.0, 0.0}; // all threads, one

void BM_RenderColor(benchmark::State& state) {
    QZ_Dem& dem = RenderGrid();
    QZ_Pal1C palette;
    palette.SetScale(0, 3000, 240, 20, 10);
    ShadeSettings settings;
    settings.light.mode = 1;
    // Already of unit length: 0.25 + 0.25 + 0.5 = 1.
    settings.light.direction = QZ_Vector3D(-0.5, 0.5, std::sqrt(0.5));
    settings.floor = 0.2f;
    const int threads = static_cast<int>(state.range(0));
    // Argument 0 keeps the current thread count. The old count is put back after the loop, or the
    // benchmarks that follow the one-thread run would also run on one thread.
    const int before = omp_get_max_threads();
    if (threads > 0)
        omp_set_num_threads(threads);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ImageDesc image = dem.RenderColor(&palette, &settings);
        // The comparison is the index: argument 0 writes slot 0, argument 1 slot 1. Each iteration
        // overwrites the slot, so the last one counts.
        renderSeconds[threads == 1] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(image.pixels);
        // Row 5000 and, at 3 bytes a pixel, column 5000: a sample from the middle that lets the
        // two thread counts be compared by result. It is -1 when no image came back.
        state.counters["pixel"] = image.pixels ? image.pixels[image.bufferWidth * 5000 + 3 * 5000] : -1;
    }
    omp_set_num_threads(before);
    state.counters["threads"] = threads > 0 ? threads : before;
    // The counter is multiplied by the iterations and divided by the time, so it takes the pixels
    // of a single image: 10^8 pixels at 0.5 s each give 2 x 10^8 per second.
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(kRenderSide) * kRenderSide,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderColor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_TerrainIndices(benchmark::State& state) {
    QZ_Dem dem;
    MakeGrid(dem, kIndexSide);
    // The arrays come from AllocFloat2D and have to go back through FreeArray2D; the default
    // deleter would apply delete[] to the row pointers.
    struct Free {
        void operator()(float** a) const { FreeArray2D(a); }
    };
    std::unique_ptr<float*[], Free> grids[5];
    for (auto& g : grids)
        g.reset(AllocFloat2D(kIndexSide, kIndexSide));
    // Only borrows the five arrays; grids owns them and has to outlive the calls.
    TerrainIndexGrids out{grids[0].get(), grids[1].get(), grids[2].get(), grids[3].get(), grids[4].get()};
    for (auto _ : state) {
        dem.TerrainIndices(&out, 10 * kCell, 1.0f);
        benchmark::ClobberMemory();
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kIndexSide) * kIndexSide,
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["openness"] = out.positiveOpenness[kIndexSide / 2][kIndexSide / 3];
}
BENCHMARK(BM_TerrainIndices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Seconds of one run of the program, or a negative value when it fails.
double TimeProgram(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    // Both the call's result and the exit status have to be zero; status starts at -1, so one that
    // is never set counts as a failure.
    if (platform::RunRedirected(argv, "/dev/null", "/dev/null", &status) != 0 || status != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CompareWithGdal() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "kelmu-bench-grid-render";
    fs::create_directories(folder);
    const std::string tif = (folder / "grid.tif").string();
    const std::string colours = (folder / "colours.txt").string();
    if (!RenderGrid().WriteGeoTiff(tif)) {
        std::fprintf(stderr, "the grid could not be written as a GeoTIFF\n");
        return;
    }
    // The temporary stream closes at the end of this statement, so the colour table is complete on
    // disk before gdaldem reads it.
    std::ofstream(colours) << "0 0 0 255\n1000 0 200 0\n2000 200 150 50\n3000 255 255 255\n";
    const double hillshade = TimeProgram({"gdaldem", "hillshade", "-q", "-of", "MEM", tif, "hillshade"});
    const double relief =
        TimeProgram({"gdaldem", "color-relief", "-q", "-of", "MEM", tif, colours, "relief"});
    // Comes before the check below, so the files also go when gdaldem failed.
    fs::remove_all(folder);
    if (hillshade < 0 || relief < 0) {
        std::fprintf(stderr, "gdaldem did not run\n");
        return;
    }
    const double pixels = static_cast<double>(kRenderSide) * kRenderSide;
    // The two gdaldem times are added because RenderColor colours and shades in one call. They
    // also include starting the process and reading the file, which RenderColor's time does not.
    std::printf(
        "RenderColor %d x %d with a palette and a directional light: %.3f s with all threads (%.3g "
        "pixels/s), %.3f s with one (%.3g pixels/s); gdaldem hillshade %.3f s + color-relief %.3f s = "
        "%.3f s (%.3g pixels/s)\n",
        kRenderSide, kRenderSide, renderSeconds[0], pixels / renderSeconds[0], renderSeconds[1],
        pixels / renderSeconds[1], hillshade, relief, hillshade + relief, pixels / (hillshade + relief));
}

} // namespace

int main(int argc, char** argv) {
    bool gdal = true;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // Taken out here, so that the benchmark library sees only the other arguments.
        if (std::strcmp(argv[i], "--no-gdal") == 0)
            gdal = false;
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gdal && renderSeconds[0] > 0.0 && renderSeconds[1] > 0.0)
        CompareWithGdal();
    return 0;
}
