// Automatic AR-AIC picking of a 1000-trace record of 10,000 samples, in traces per second: AutoPick
// (traces searched in parallel) against the plain loop of PickArAic over the same traces, which is the
// reference. After the runs the speed-up over the plain loop is printed.

#include "core/crand.h"
#include "core/math_constants.h"
#include "wave/auto_pick.h"
#include "wave/wave_data.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTraces = 1000;
constexpr int kSamples = 10000;

// Noise with a decaying 40 Hz wavelet from an onset that moves from trace to trace.
std::unique_ptr<QZ_WaveData> MakeRecord() {
    auto d = std::make_unique<QZ_WaveData>();
    if (d->CreateTraces(kTraces, kSamples) != 1)
        return nullptr;
    unsigned state = 12345u;
    for (int k = 0; k < kTraces; ++k) {
        QZ_WaveTrace& t = *d->GetTrace(k);
        const int onset = 2000 + (k * 37) % 6000;
        float* x = t.GetSamples();
        for (int i = 0; i < kSamples; ++i) {
            state = state * 1664525u + 1013904223u;
            double v = 0.05 * (static_cast<double>(state >> 8) / 16777216.0 - 0.5);
            if (i >= onset) {
                const double s = (i - onset) * 0.001;
                v += std::sin(2.0 * kPi * 40.0 * s) * std::exp(-s / 0.5);
            }
            x[i] = static_cast<float>(v);
        }
        t.SetSampleInterval(0.001);
        t.UpdateRange(false);
    }
    return d;
}

QZ_WaveData& Record() {
    static std::unique_ptr<QZ_WaveData> d = MakeRecord();
    return *d;
}

double g_rate[2] = {0.0, 0.0}; // plain loop, AutoPick

void Finish(benchmark::State& state) {
    const double traces = static_cast<double>(state.iterations()) * kTraces;
    state.counters["traces_per_s"] = benchmark::Counter(traces, benchmark::Counter::kIsRate);
    state.counters["threads"] = omp_get_max_threads();
}

void BM_PlainLoop(benchmark::State& state) {
    QZ_WaveData& d = Record();
    for (auto _ : state) {
        KelmuSrand(1);
        for (auto& t : *d.GetTraceList())
            benchmark::DoNotOptimize(PickArAic(*t, 0, kSamples));
    }
    Finish(state);
}

void BM_AutoPick(benchmark::State& state) {
    QZ_WaveData& d = Record();
    for (auto _ : state) {
        KelmuSrand(1);
        benchmark::DoNotOptimize(AutoPick(d, 0, kSamples));
    }
    Finish(state);
}

BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_AutoPick)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps the measured rates for the ratio printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("traces_per_s");
            if (it == r.counters.end())
                continue;
            const std::string name = r.benchmark_name();
            if (name.find("BM_PlainLoop") != std::string::npos)
                g_rate[0] = it->second.value;
            else if (name.find("BM_AutoPick") != std::string::npos)
                g_rate[1] = it->second.value;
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
    if (g_rate[0] > 0.0 && g_rate[1] > 0.0)
        std::printf(
            "AutoPick: %.0f traces/s, plain loop %.0f traces/s, %.2f x the plain loop on %d threads\n",
            g_rate[1], g_rate[0], g_rate[1] / g_rate[0], omp_get_max_threads());
    return 0;
}
