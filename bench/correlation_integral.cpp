// QZ_Fract_3D::Compute of 2 x 10^4 points with nR = 50: pair-radius tests per second with all threads
// and with one, and the same table by a numpy brute force (bench/correlation_integral_numpy.py, run
// by /usr/bin/python3 in the same run and timed by itself). KELMU_BENCH_POINTS sets another point
// count for a quick run.

#include "seismicity/correlation_integral.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each benchmark run goes through Run, which times Compute on the one cloud that Cloud() builds
// and leaves row 2 of the result table in g_logC2. TimeReporter stores the seconds of each run by
// benchmark name while the console output goes on as usual. After the runs main looks those times
// up, hands the same points to the numpy script through a temporary file, and compares times and
// values. The order matters: the lookups and the comparison have nothing to read until the
// benchmarks have finished.
constexpr int kRadii = 50;

// atoi gives 0 for text that is not a number, so such a value, like 1 or less, falls back to
// 20000. Two points are the least that form a pair.
int PointCount() {
    const char* env = std::getenv("KELMU_BENCH_POINTS");
    const int n = env ? std::atoi(env) : 20000;
    return n > 1 ? n : 20000;
}

struct Points {
    std::vector<double> x, y, z;
};

// Built on the first call and then shared, so both runs and the numpy file hold identical points.
// Run makes that call before its loop, which keeps the generation out of the timing.
const Points& Cloud() {
    static const Points points = [] {
        std::mt19937 gen(4242);
        std::uniform_real_distribution<double> uniform(0.0, 100.0);
        Points p;
        const int n = PointCount();
        for (int i = 0; i < n; ++i) {
            p.x.push_back(uniform(gen));
            p.y.push_back(uniform(gen));
            // Scaling 0..100 by 0.2 gives depths of 0 to 20, so the cloud is a flat slab of 100 x
            // 100 x 20.
            p.z.push_back(uniform(gen) * 0.2);
        }
        return p;
    }();
    return points;
}

// log10 C_2 of the last run, for the comparison with numpy.
std::vector<double> g_logC2;

// Each pair is counted once: 20000 points give 199,990,000 pairs, times 50 radii 9,999,500,000
// tests. That is beyond a 32-bit int, hence the arithmetic in double.
double PairRadiusTests() {
    const double n = static_cast<double>(Cloud().x.size());
    return n * (n - 1) / 2 * kRadii;
}

void Run(benchmark::State& state, int threads) {
    const Points& p = Cloud();
    QZ_Fract_3D fract;
    fract.SetData(p.x.data(), p.y.data(), p.z.data(), static_cast<int>(p.x.size()));
    fract.nR = kRadii;
    // The OpenMP setting outlasts this function. Without the restore after the loop, main would
    // print one thread as the all-thread count.
    const int before = omp_get_max_threads();
    if (threads > 0)
        omp_set_num_threads(threads);
    for (auto _ : state) {
        fract.Compute();
        benchmark::DoNotOptimize(fract.table.data());
    }
    omp_set_num_threads(before);
    // Copied because fract ends with this function. A later run replaces the row, so main compares
    // the last one that ran.
    g_logC2.assign(fract.table[2].begin(), fract.table[2].end());
    // The library multiplies this per-iteration count by the iterations and divides by the time,
    // which gives tests per second.
    state.counters["pair_radius_tests"] =
        benchmark::Counter(PairRadiusTests(), benchmark::Counter::kIsIterationInvariantRate);
}

void Fract3DAllThreads(benchmark::State& state) {
    Run(state, 0);
}
void Fract3DOneThread(benchmark::State& state) {
    Run(state, 1);
}

// Iterations and UseRealTime also become part of the benchmark's name; main looks up the full
// name, so a change here needs the same change there.
BENCHMARK(Fract3DAllThreads)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(Fract3DOneThread)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The accumulated time covers all iterations of a run, so 6 s over 3 iterations is stored
        // as 2 s. Aggregates such as means are left out.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// The numpy run: its own time and its log10 C_2 row, or a negative time when it could not run.
double RunNumpy(std::vector<double>& logC2) {
    const Points& p = Cloud();
    const auto file = std::filesystem::temp_directory_path() / "kelmu_bench_fract_points.bin";
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    if (!f)
        return -1.0;
    // Raw doubles in the order x, y, z, 24 bytes a point with no header: 20000 points make 480,000
    // bytes.
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        const double xyz[3] = {p.x[i], p.y[i], p.z[i]};
        std::fwrite(xyz, sizeof xyz, 1, f);
    }
    std::fclose(f);
    const std::string script =
        (std::filesystem::path(KELMU_BENCH_DIR) / "correlation_integral_numpy.py").string();
    const std::string command = "/usr/bin/python3 '" + script + "' '" + file.string() + "' " +
                                std::to_string(kRadii) + " 0.001 1000 2 16";
    std::FILE* pipe = popen(command.c_str(), "r");
    // Stays negative if the script prints no seconds line, which main takes as a failed run.
    double seconds = -1.0;
    if (pipe) {
        // The logC2 row arrives as one line and must fit here whole, since only the piece that
        // starts with the key is parsed.
        char line[1 << 16];
        while (std::fgets(line, sizeof line, pipe)) {
            std::istringstream in(line);
            std::string key;
            in >> key;
            if (key == "seconds")
                in >> seconds;
            else if (key == "logC2")
                for (double v; in >> v;)
                    logC2.push_back(v);
        }
        // A non-zero exit status discards a time that was already read. logC2 may be filled by
        // then, so callers must check the time first.
        if (pclose(pipe) != 0)
            seconds = -1.0;
    }
    std::filesystem::remove(file);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double tests = PairRadiusTests();
    // A benchmark left out by a filter has no entry, so each use below tests for end() first.
    const auto all = reporter.seconds.find("Fract3DAllThreads/iterations:1/real_time");
    const auto one = reporter.seconds.find("Fract3DOneThread/iterations:1/real_time");
    std::printf("\n%zu points, nR = %d: %.3g pair-radius tests per run\n", Cloud().x.size(), kRadii, tests);
    if (all != reporter.seconds.end() && one != reporter.seconds.end())
        std::printf("  all threads (%d) / one thread: %.2f times faster\n", omp_get_max_threads(),
                    one->second / all->second);

    std::vector<double> numpyLogC2;
    const double numpySeconds = RunNumpy(numpyLogC2);
    if (numpySeconds < 0) {
        std::printf("  numpy brute force could not run (/usr/bin/python3 with numpy and scipy)\n");
    } else {
        std::printf("  numpy brute force: %.2f s, %.3g tests/s\n", numpySeconds, tests / numpySeconds);
        if (all != reporter.seconds.end())
            std::printf("  numpy time / all threads: %.2f\n", numpySeconds / all->second);
        if (one != reporter.seconds.end())
            std::printf("  numpy time / one thread: %.2f\n", numpySeconds / one->second);
        // The same table within the rounding of single-precision distances.
        double worst = 0.0;
        // Stops at the shorter of the two rows, so a short or empty numpy row is not read past its
        // end.
        for (std::size_t k = 0; k < numpyLogC2.size() && k < g_logC2.size(); ++k)
            worst = std::max(worst, std::fabs(numpyLogC2[k] - g_logC2[k]));
        std::printf("  largest difference of log10 C_2 from numpy: %.2g\n", worst);
    }
    benchmark::Shutdown();
    return 0;
}
