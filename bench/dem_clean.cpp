// Grid cleaning and smoothing: QZ_Dem::SmoothSpline of a 2000 x 2000 grid with 20 coefficients of
// order 4 in each direction (the fit and the parallel evaluation), and QZ_Dem::FillPits of a
// 4000 x 4000 grid with scattered pits, in cells per second. After the runs scipy's
// LSQBivariateSpline is timed on the same grid and knots (bench/tools/spline_timing.py, Debian's
// python3 with python3-scipy) and both times are printed side by side.
//
// Options besides google-benchmark's: --scipy-script=PATH (default: bench/tools/ of the sources),
// --no-scipy.

#include "maps/dem.h"
#include "platform/process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Two benchmarks build a synthetic grid through MakeGrid, restore it with the clock stopped before
// every iteration, and time one cleaning call on it. The spline run also leaves its own time in
// splineSeconds, which main uses after the benchmarks to decide whether to start the scipy script
// and to form the ratio. Side, coefficient count and order are passed to that script from these
// constants, but the formula of the grid is not, so FillSplineGrid and the script have to be
// changed together.
constexpr int kSplineSide = 2000;
constexpr int kCoefficients = 20;
constexpr int kOrder = 4;
constexpr int kPitSide = 4000;

void MakeGrid(QZ_Dem& dem, int side) {
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = kGridVersion;
    h.Bytes = 4;
    // The header stores the dimensions in 16 bits, so side can be at most 65535.
    h.Xdim = h.Ydim = static_cast<std::uint16_t>(side);
    h.Zs = 1.0f;
    h.Pages = h.Vals = 1;
    h.East = h.North = 1.0f;
    // One less than the side, the index of the last row and column: 1999 for the spline grid.
    h.Px1 = h.Py1 = static_cast<float>(side - 1);
    dem.Create(&h);
}

// The grid spline_timing.py builds.
void FillSplineGrid(QZ_Dem& dem) {
    // Has to come first, since the rows written below belong to the grid it creates.
    MakeGrid(dem, kSplineSide);
    for (int r = 0; r < kSplineSide; ++r)
        for (int c = 0; c < kSplineSide; ++c)
            dem.GetRows()[r][c] =
                static_cast<float>(100.0 * std::sin(0.01 * c) * std::cos(0.013 * r) + (7 * r + 13 * c) % 11);
}

// A gentle slope with one pit in every 97 cells, 1 to 8 m deep.
void FillPitGrid(QZ_Dem& dem) {
    MakeGrid(dem, kPitSide);
    for (int r = 0; r < kPitSide; ++r)
        for (int c = 0; c < kPitSide; ++c) {
            // The product with 7919 reaches about 1.27 x 10^11 at the last cell, so the index
            // needs a 64-bit long.
            const long i = static_cast<long>(r) * kPitSide + c;
            // 7919 is no multiple of 97, so the remainder is zero exactly when i is a multiple of
            // 97. Cell 97 has depth 1 + 97 % 8 = 2 and gets 0.02 * 97 - 2 = -0.06.
            dem.GetRows()[r][c] = 0.01f * r + 0.02f * c - ((i * 7919) % 97 == 0 ? 1.0f + i % 8 : 0.0f);
        }
}

// Seconds of the latest SmoothSpline call. It stays 0 when a filter skips that benchmark, and main
// then leaves out the scipy run.
double splineSeconds = 0.0;

void BM_SmoothSpline(benchmark::State& state) {
    QZ_Dem dem;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh grid each time, so that no iteration smooths the result of the one before.
        FillSplineGrid(dem);
        state.ResumeTiming();
        // Measured separately from the library's clock because main needs the figure later; each
        // iteration overwrites it, so the third one remains.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(dem.SmoothSpline(kCoefficients, kOrder));
        splineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kSplineSide) * kSplineSide,
                                                   benchmark::Counter::kIsIterationInvariantRate);
    // Read after the last iteration at row 1000, column 666 (2000 / 3 truncated).
    state.counters["value"] = dem.GetRows()[kSplineSide / 2][kSplineSide / 3];
}
BENCHMARK(BM_SmoothSpline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FillPits(benchmark::State& state) {
    QZ_Dem dem;
    int raised = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the pits back, so every iteration has the same work to do.
        FillPitGrid(dem);
        state.ResumeTiming();
        raised = dem.FillPits();
        benchmark::DoNotOptimize(raised);
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kPitSide) * kPitSide,
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["raised"] = raised;
}
BENCHMARK(BM_FillPits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    std::string script = std::string(KELMU_BENCH_DIR) + "/tools/spline_timing.py";
    bool scipy = true;
    std::vector<char*> rest;
    // The program's own options are taken out before the library parses the rest. argv[0] matches
    // neither of them and so stays first, where Initialize expects the program name.
    for (int i = 0; i < argc; ++i) {
        // 15 is the length of the option text with its equals sign; the path starts right after
        // it.
        if (std::strncmp(argv[i], "--scipy-script=", 15) == 0)
            script = argv[i] + 15;
        else if (std::strcmp(argv[i], "--no-scipy") == 0)
            scipy = false;
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!scipy || splineSeconds <= 0.0)
        return 0;
    const std::string out = (std::filesystem::temp_directory_path() / "kelmu-bench-scipy.txt").string();
    // Starts as a failure, so the output is read only if the script was started and ended with
    // status 0.
    int status = -1;
    if (platform::RunRedirected({"/usr/bin/python3", script, std::to_string(kSplineSide),
                                 std::to_string(kCoefficients), std::to_string(kOrder)},
                                "/dev/null", out, &status) != 0 ||
        status != 0) {
        std::fprintf(stderr, "scipy timing did not run (%s)\n", script.c_str());
        // A machine without scipy still ends with success, because the benchmarks themselves have
        // run.
        return 0;
    }
    std::ifstream in(out);
    double seconds = 0.0, value = 0.0;
    in >> seconds >> value;
    std::filesystem::remove(out);
    // The factor is scipy's time over this one: 0.5 s here and 2 s there print 4.0, so above 1
    // SmoothSpline is faster.
    std::printf("SmoothSpline %d x %d, %d coefficients of order %d: %.3f s here, %.3f s scipy "
                "LSQBivariateSpline (%.1f x); centre value scipy %.6g\n",
                kSplineSide, kSplineSide, kCoefficients, kOrder, splineSeconds, seconds,
                seconds / splineSeconds, value);
    return 0;
}
