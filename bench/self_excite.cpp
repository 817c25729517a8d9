// The ETAS log-likelihood cores on 10^4 events (5 x 10^7 kernel terms an evaluation), in evaluations
// per second with all threads and with one (the "speedup" counter of the all-thread runs), against
// numpy evaluating the same ln L in the same run (tests/tools/etas_reference.py bench; the
// "vs_numpy" counter), and one model-13 Powell fit of those events in seconds.

#include "seismicity/self_excite.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kEvents = 10000;

struct Events {
    std::vector<double> t, m;
};

// A Poisson catalogue with Gutenberg-Richter magnitudes (b = 1 above Mc 0), fixed seed.
const Events& Catalogue() {
    // Built once, on the first call, and kept until the program ends. Both cores, the numpy script
    // and the Powell fit therefore work on identical events, and the raw pointers that State()
    // takes from the vectors stay valid.
    static const Events e = [] {
        Events v;
        std::mt19937 gen(43);
        // With b = 1 the magnitudes follow P(M > m) = 10^-m, which is an exponential law of rate
        // ln 10, so their mean is 1 / 2.3026 = 0.434. Gaps average one time unit, so the catalogue
        // spans about 10^4 units.
        std::exponential_distribution<double> gap(1.0), mag(std::log(10.0));
        double t = 0.0;
        for (int i = 0; i < kEvents; ++i) {
            // The time is stored before the gap is added: the first event sits at t = 0 and the
            // times never decrease.
            v.t.push_back(t);
            v.m.push_back(mag(gen));
            t += gap(gen);
        }
        return v;
    }();
    return e;
}

EtasFitState State() {
    const Events& e = Catalogue();
    EtasFitState s;
    s.n = kEvents;
    // Borrowed pointers: the state owns no events and is cheap to rebuild for every run.
    s.t = e.t.data();
    s.m = e.m.data();
    s.S = e.t.front();
    s.tLast = e.t.back();
    // T is the length of the span, not its end time; here S is 0, so T and tLast are equal.
    s.T = e.t.back() - e.t.front();
    s.R0 = 0.5;
    s.K0 = 0.02;
    s.alfa = 1.0;
    s.c = 0.01;
    s.p = 1.2;
    s.noGradient = 0;
    return s;
}

// Filled by the one-thread runs and read by the all-thread runs of the same core, so the
// one-thread run has to come first.
std::map<std::string, double> oneThreadRate; // evaluations per second, by core
// Left by the all-thread EtasLogLik run for BM_NumpyLogLik; it stays 0 if that run was filtered
// out.
double allThreadLogLikRate = 0.0;

template <class Core> void Run(benchmark::State& state, const std::string& name, Core core) {
    const bool oneThread = state.range(0) == 1;
    // The OpenMP thread count outlives this function, so it is saved here and put back after the
    // loop; otherwise a one-thread run would slow every benchmark after it.
    const int saved = omp_get_max_threads();
    omp_set_num_threads(oneThread ? 1 : saved);
    const EtasFitState s = State();
    double value = 0.0;
    // The loop is timed here as well because the library works out its own rates only after the
    // function returns, too late for the speedup ratio.
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        value = core(s);
        benchmark::DoNotOptimize(value);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    omp_set_num_threads(saved);
    const double rate = state.iterations() / seconds;
    state.counters["evals/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = oneThread ? 1 : saved;
    state.counters["lnL"] = value;
    if (oneThread) {
        // The library may call the function several times while it looks for an iteration count;
        // the last call overwrites the earlier rates.
        oneThreadRate[name] = rate;
    } else {
        // Looking up with count() first keeps operator[] from inserting a zero rate, which would
        // make the speedup a division by zero when the one-thread run was filtered out.
        if (oneThreadRate.count(name))
            state.counters["speedup"] = rate / oneThreadRate[name];
        if (name == "EtasLogLik")
            allThreadLogLikRate = rate;
    }
}

void BM_EtasLogLikGrad(benchmark::State& state) {
    Run(state, "EtasLogLikGrad", [](const EtasFitState& s) {
        double g[8];
        int flag = 0;
        const double v = EtasLogLikGrad(s, g, &flag);
        // The gradient is not used here, so this keeps the compiler from treating its computation
        // as dead work.
        benchmark::DoNotOptimize(g);
        return v;
    });
}

void BM_EtasLogLik(benchmark::State& state) {
    Run(state, "EtasLogLik", [](const EtasFitState& s) { return EtasLogLik(s); });
}

// One numpy evaluation per iteration, timed by the script itself (start-up excluded).
void BM_NumpyLogLik(benchmark::State& state) {
    // __FILE__ may be relative to the build folder, two levels above this program.
    const std::filesystem::path build =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    // If __FILE__ is absolute, operator/ drops the build folder and keeps that path alone, so both
    // forms work. The two parent_path() calls then climb from the source file to bench and on to
    // the project root.
    const std::filesystem::path script =
        (build / std::filesystem::path(__FILE__)).parent_path().parent_path() / "tests" / "tools" /
        "etas_reference.py";
    const std::filesystem::path events = std::filesystem::temp_directory_path() / "kelmu_etas_bench.txt";
    {
        std::FILE* f = std::fopen(events.c_str(), "w");
        if (!f) {
            state.SkipWithError("cannot write the events");
            return;
        }
        const Events& e = Catalogue();
        // Seventeen significant digits bring a double back exactly, so numpy sums over the same
        // values and lnL_diff is not blurred by the text file.
        for (int i = 0; i < kEvents; ++i)
            std::fprintf(f, "%.17g %.17g\n", e.t[i], e.m[i]);
        // Closing flushes the buffer; the script must not start before the whole file is written.
        std::fclose(f);
    }
    const std::string command = "/usr/bin/python3 '" + script.string() + "' bench '" + events.string() + "'";
    double lnL = 0.0, seconds = 0.0;
    for (auto _ : state) {
        std::FILE* p = popen(command.c_str(), "r");
        // The script has to print two numbers, its ln L and the seconds it took; anything less
        // counts as a failed run.
        if (!p || std::fscanf(p, "%lf %lf", &lnL, &seconds) != 2) {
            if (p)
                pclose(p);
            state.SkipWithError("numpy reference did not run");
            break;
        }
        pclose(p);
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(events);
    const EtasFitState s = State();
    state.counters["lnL"] = lnL;
    state.counters["lnL_diff"] = lnL - EtasLogLik(s);
    // Evaluations per second times seconds per numpy evaluation: 50 per second against 2 s gives
    // 100. Without an earlier all-thread run the counter is left out.
    if (seconds > 0 && allThreadLogLikRate > 0)
        state.counters["vs_numpy"] = allThreadLogLikRate * seconds; // our rate over numpy's
}

void BM_FitModel13Powell(benchmark::State& state) {
    const Events& e = Catalogue();
    for (auto _ : state) {
        // A new object for each iteration, so no fit starts from the parameters an earlier one
        // ended with.
        QZ_SelfExcite se;
        se.params.Mc = 0.0f;
        se.SetCatalog(0.0, 86400.0, e.t.data(), e.m.data(), nullptr, kEvents, 0, 0, 1);
        se.params.model = 13;
        se.method = 1;
        benchmark::DoNotOptimize(se.Fit(1, 0));
        state.counters["R0"] = se.params.R0;
        state.counters["K0"] = se.params.K0;
    }
}

} // namespace

// Arg(1) is registered before Arg(0) because the all-thread run divides by the rate the one-thread
// run stored. Real time is used since CPU time would not show the gain from threads.
BENCHMARK(BM_EtasLogLikGrad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EtasLogLik)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registered after BM_EtasLogLik, whose all-thread rate it needs. One iteration is enough, as each
// one starts a Python process.
BENCHMARK(BM_NumpyLogLik)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitModel13Powell)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
