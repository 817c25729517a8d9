// Pair loops of the ETAS analyses on 10^4 events (10^8 pairs): the triggering-probability matrix and
// the space-time separation matrix with its pair statistics, each with all threads and with one (the
// "speedup" counter of the all-thread runs), and one ETAS simulation of 10^4 events by thinning, in
// seconds.

#include "seismicity/etas_simulate.h"
#include "seismicity/space_time.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kEvents = 10000;

struct Events {
    std::vector<double> t, m, x, y;
};

// A Poisson catalogue with Gutenberg-Richter magnitudes above Mc 0 in a 100 km square, fixed seed.
const Events& Catalogue() {
    static const Events e = [] {
        Events v;
        std::mt19937 gen(47);
        std::exponential_distribution<double> gap(1.0), mag(std::log(10.0));
        std::uniform_real_distribution<double> pos(0.0, 100.0);
        double t = 0.0;
        for (int i = 0; i < kEvents; ++i) {
            v.t.push_back(t);
            v.m.push_back(mag(gen));
            v.x.push_back(pos(gen));
            v.y.push_back(pos(gen));
            t += gap(gen);
        }
        return v;
    }();
    return e;
}

EtasParameters Record() {
    EtasParameters r;
    r.R0 = 0.5;
    r.K0 = 0.02;
    r.alfa = 1.0;
    r.c = 0.01;
    r.p = 1.2;
    r.period = 1.0;
    return r;
}

std::map<std::string, double> oneThreadSeconds;

// Runs body with one thread (argument 1) or all; the all-thread run reports its speedup over the
// one-thread run of the same name (registered first).
template <class Body> void Timed(benchmark::State& state, const std::string& name, Body body) {
    const bool oneThread = state.range(0) == 1;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(oneThread ? 1 : saved);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    omp_set_num_threads(saved);
    seconds /= static_cast<double>(state.iterations());
    state.counters["threads"] = oneThread ? 1 : saved;
    if (oneThread)
        oneThreadSeconds[name] = seconds;
    else if (oneThreadSeconds.count(name) && seconds > 0)
        state.counters["speedup"] = oneThreadSeconds[name] / seconds;
}

void BM_TriggerProbabilityMatrix(benchmark::State& state) {
    const Events& e = Catalogue();
    std::vector<float> cells(static_cast<size_t>(kEvents) * kEvents), sums(kEvents);
    std::vector<float*> rows(kEvents);
    for (int i = 0; i < kEvents; ++i)
        rows[i] = cells.data() + static_cast<size_t>(i) * kEvents;
    const EtasParameters r = Record();
    Timed(state, "matrix", [&] {
        TriggerProbabilityMatrix(e.t.data(), e.m.data(), kEvents, r, sums.data(), rows.data());
        benchmark::DoNotOptimize(sums.back());
    });
}

void BM_SpaceTimeSetDataCompute(benchmark::State& state) {
    const Events& e = Catalogue();
    QZ_Fract_4D f(0, nullptr, nullptr, nullptr, nullptr, nullptr);
    Timed(state, "pairs", [&] {
        f.SetData(kEvents, e.t.data(), e.m.data(), e.x.data(), e.y.data(), nullptr);
        f.Compute();
        benchmark::DoNotOptimize(f.rMean[0]);
    });
    state.counters["matrix"] = f.HasMatrix();
}

void BM_SimulateEtasTimes(benchmark::State& state) {
    const Events& e = Catalogue();
    std::vector<double> t(kEvents), m(e.m);
    const EtasParameters r = Record();
    for (auto _ : state) {
        SimulateEtasTimes(t.data(), m.data(), kEvents, r, 0);
        benchmark::DoNotOptimize(t.back());
    }
    state.counters["last_time"] = t.back();
}

} // namespace

BENCHMARK(BM_TriggerProbabilityMatrix)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SpaceTimeSetDataCompute)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SimulateEtasTimes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
