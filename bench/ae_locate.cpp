// AE location speed: one grid search over 100 x 100 x 100 cells (cells shared out over the threads)
// and 1000 Geiger locations of a twelve-sensor block (one engine per thread), in locations per second.
// Each is run with all threads and with one, and the ratio is printed.

#include "ae/ae_hypo.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Each sensor lies on a face of the 50 x 40 x 60 block centred on the origin, so these coordinates
// must change together with the sizes in SetUp.
const Point3D kSensors[] = {{25, 5, 10},  {-25, -8, 5},    {3, 20, -12},   {-6, -20, 20},
                            {10, -4, 30}, {-7, 9, -30},    {25, -15, -20}, {-25, 12, -18},
                            {15, 20, 25}, {-12, -20, -25}, {20, 10, -30},  {-15, -10, 30}};

// Builds a repeatable synthetic event: the source depends only on the event number and stays
// within 15, 12 and 20 of the centre along x, y and z, inside the block. Event 0 lies at (0, 12,
// 0); sensor 0 is 27.82 away, so its pick time is 1 + 27.82 / 5 = 6.56.
void SetUp(CAEHypo& h, int event, int mode, int cells) {
    SensorSet& s = *h.GetSensorSet();
    s.channelCount = 12;
    s.shape = 1;
    s.sizeX = 50;
    s.sizeY = 40;
    s.largestSize = 50;
    s.length = 60;
    s.velocityCount = 1;
    // Must agree with the divisor 5 in the pick times below, or the picks no longer fit the
    // velocity model.
    s.velocities[0] = {5, 5, 5};
    LocationOptions& o = *h.GetLocationOptions();
    o.mode = mode;
    o.nx = o.ny = o.nz = cells;
    const double x = 15 * std::sin(event * 0.7), y = 12 * std::cos(event * 1.3),
                 z = 20 * std::sin(event * 0.3);
    for (int c = 0; c < 12; ++c) {
        s.positions[c] = kSensors[c];
        s.factors[c] = 1;
        const Point3D& p = kSensors[c];
        const double d = std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) + (z - p.z) * (z - p.z));
        h.SetPick(static_cast<float>(1.0 + d / 5), 1, 0, 5, 1, c);
    }
}

void BM_GridSearch(benchmark::State& state) {
    const int threads = state.range(0) ? omp_get_max_threads() : 1;
    omp_set_num_threads(threads);
    float residuals[128];
    for (auto _ : state) {
        // A new engine for each iteration keeps results of one search out of the next; its
        // construction and set-up are therefore part of the measured time.
        CAEHypo h;
        SetUp(h, 3, 5, 100);
        benchmark::DoNotOptimize(h.Locate(residuals, -1));
    }
    state.counters["locations/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Geiger(benchmark::State& state) {
    const int threads = state.range(0) ? omp_get_max_threads() : 1;
    constexpr int kEvents = 1000;
    for (auto _ : state) {
        int located = 0;
#pragma omp parallel for num_threads(threads) reduction(+ : located) schedule(static)
        // Engine and residual buffer are local to the loop body, so threads share neither; the
        // reduction adds up their private counts.
        for (int e = 0; e < kEvents; ++e) {
            CAEHypo h;
            SetUp(h, e, 0, 20);
            float residuals[128];
            located += h.Locate(residuals, -1);
        }
        benchmark::DoNotOptimize(located);
    }
    // One iteration covers kEvents locations, so 3 iterations count as 3000 before the division by
    // time.
    state.counters["locations/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEvents, benchmark::Counter::kIsRate);
}

} // namespace

// The work may run on several threads, so rates use wall-clock time instead of the main thread's
// CPU time. Registration order fixes the indices main reads: argument 1 before 0, grid search
// before Geiger.
BENCHMARK(BM_GridSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Geiger)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<double> perSecond;
    class Collect : public benchmark::ConsoleReporter {
    public:
        explicit Collect(std::vector<double>& out) : out_(out) {}
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) {
                auto it = r.counters.find("locations/s");
                if (it != r.counters.end())
                    out_.push_back(it->second.value);
            }
            // The base call keeps the usual console table.
            ConsoleReporter::ReportRuns(runs);
        }

    private:
        std::vector<double>& out_;
    } reporter(perSecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The summary needs exactly one rate from each of the four runs; a filter or repetitions
    // change the count and it is left out.
    if (perSecond.size() == 4) {
        std::printf("grid search: %.2f locations/s with all threads, %.2f with one (ratio %.2f)\n",
                    perSecond[0], perSecond[1], perSecond[0] / perSecond[1]);
        std::printf("Geiger: %.0f locations/s with all threads, %.0f with one (ratio %.2f)\n", perSecond[2],
                    perSecond[3], perSecond[2] / perSecond[3]);
    }
    return 0;
}
