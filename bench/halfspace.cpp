// Surface deformation of the elastic half-space over a 1000 x 1000 grid of points, in points per second:
// RectangularFaultDeformation and PointSourceDeformation, the grid rows split over the OpenMP threads with
// one half-space object per thread (the kernels keep their work area in the object). Each kernel runs on
// one thread and on all of them; after the runs the speed-up of all threads over one is printed.

#include "maps/earth_model.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1000;
constexpr double kSpacing = 0.1; // km: a 100 km square around the source
constexpr double kDip = 1.2217304763960306;

enum class Kernel { Rectangle, Point };

// Sums the uz of the grid so that no point's work can be dropped.
double Grid(Kernel kernel, int threads) {
    double total = 0.0;
#pragma omp parallel num_threads(threads) reduction(+ : total)
    {
        QZ_Earth_EHS model(30e9, 30e9, 2700.0);
        double u[12];
#pragma omp for schedule(static)
        for (int row = 0; row < kSide; ++row) {
            const double y = (row - kSide / 2) * kSpacing + 0.05;
            for (int col = 0; col < kSide; ++col) {
                const double x = (col - kSide / 2) * kSpacing + 0.05;
                if (kernel == Kernel::Rectangle)
                    model.RectangularFaultDeformation(model.alpha, x, y, 0.0, 0.0, 10.0, kDip, 15.0, 15.0,
                                                      5.0, 5.0, 1.0, 0.5, 0.1, u);
                else
                    model.PointSourceDeformation(model.alpha, x, y, 0.0, 0.0, 10.0, kDip, 1.0, 0.5, 0.1, 0.2,
                                                 u);
                total += u[2];
            }
        }
    }
    return total;
}

void Run(benchmark::State& state, Kernel kernel) {
    const int threads = state.range(0) == 0 ? omp_get_max_threads() : static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Grid(kernel, threads));
    const double points = static_cast<double>(state.iterations()) * kSide * kSide;
    state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

void BM_RectangularFault(benchmark::State& state) {
    Run(state, Kernel::Rectangle);
}
void BM_PointSource(benchmark::State& state) {
    Run(state, Kernel::Point);
}

// Argument 1: one thread; 0: all of them.
BENCHMARK(BM_RectangularFault)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PointSource)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the rates by benchmark name for the ratios printed at the end.
std::map<std::string, double> g_rate;

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("points_per_s");
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration)
                g_rate[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* name : {"BM_RectangularFault", "BM_PointSource"}) {
        const std::string base = name;
        const auto one = g_rate.find(base + "/1/real_time");
        const auto all = g_rate.find(base + "/0/real_time");
        if (one == g_rate.end() || all == g_rate.end() || one->second <= 0.0)
            continue;
        std::printf("%s: %.3g points/s on %d threads, %.3g on one, %.2f x\n", name, all->second,
                    omp_get_max_threads(), one->second, all->second / one->second);
    }
    return 0;
}
