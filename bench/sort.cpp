// The quicksorts, index sorts and medians against std::sort and std::nth_element on 10^6 floats.
// Every timed iteration copies the unsorted keys first (the same copy on both sides).

#include "core/sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCount = 1000000;

const std::vector<float>& Keys() {
    // Drawn once from a fixed seed, so each pair of benchmarks sorts the same sequence and the
    // ratios printed at the end compare like with like.
    static const std::vector<float> keys = [] {
        std::mt19937 gen(12345);
        std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
        std::vector<float> v(kCount);
        for (float& x : v)
            x = dist(gen);
        return v;
    }();
    return keys;
}

void BM_SortFloat(benchmark::State& state) {
    // Allocated outside the loop: assigning the keys later reuses this storage, so the timing
    // holds a copy but no allocation.
    std::vector<float> v(kCount);
    for (auto _ : state) {
        // The sort works in place. Without this refill, every iteration after the first would time
        // an already sorted array.
        v = Keys();
        SortFloat(kCount, v.data());
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_SortFloatLongIndex(benchmark::State& state) {
    std::vector<float> v(kCount);
    for (auto _ : state) {
        v = Keys();
        SortFloatLongIndex(kCount, v.data());
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_StdSort(benchmark::State& state) {
    std::vector<float> v(kCount);
    for (auto _ : state) {
        v = Keys();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_SortFloatWithIndex(benchmark::State& state) {
    std::vector<float> v(kCount);
    std::vector<int> index(kCount);
    for (auto _ : state) {
        v = Keys();
        // The previous iteration left the positions permuted, so they are reset to 0, 1, 2, ...
        // together with the keys.
        std::iota(index.begin(), index.end(), 0);
        SortFloatWithIndex(kCount, v.data(), index.data());
        benchmark::DoNotOptimize(index.data());
    }
}

// The reference for a sort carrying positions: std::sort of (key, position) pairs.
void BM_StdSortPairs(benchmark::State& state) {
    std::vector<std::pair<float, int>> v(kCount);
    for (auto _ : state) {
        const std::vector<float>& keys = Keys();
        // Building the pairs takes the place of the key copy and the iota on the other side, so
        // both timings include their preparation.
        for (int i = 0; i < kCount; ++i)
            v[i] = {keys[i], i};
        // Only the keys are compared, so pairs with equal keys may end up in either order.
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_IndexSortFloat(benchmark::State& state) {
    std::vector<int> index(kCount);
    for (auto _ : state) {
        // The keys are passed as const and need no copy. The index is not filled beforehand: it
        // holds zeros at first and the previous result later.
        IndexSortFloat(kCount, Keys().data(), index.data());
        benchmark::DoNotOptimize(index.data());
    }
}

// The reference for an index sort: std::sort of positions by key.
void BM_StdSortIndex(benchmark::State& state) {
    std::vector<int> index(kCount);
    for (auto _ : state) {
        const float* keys = Keys().data();
        std::iota(index.begin(), index.end(), 0);
        // Positions move while the keys stay where they are; each comparison reads two keys
        // through the index.
        std::sort(index.begin(), index.end(), [keys](int a, int b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(index.data());
    }
}

void BM_MedianOfCopyFloat(benchmark::State& state) {
    // Scratch space as long as the input, because the shared keys are const and cannot be
    // reordered.
    std::vector<float> work(kCount);
    for (auto _ : state)
        benchmark::DoNotOptimize(MedianOfCopyFloat(Keys().data(), work.data(), kCount));
}

void BM_NthElementMedian(benchmark::State& state) {
    std::vector<float> v(kCount);
    for (auto _ : state) {
        v = Keys();
        // The count is even, so the median is the mean of the values at ranks 499999 and 500000,
        // counted from 0; mid is the upper one.
        const auto mid = v.begin() + kCount / 2;
        std::nth_element(v.begin(), mid, v.end());
        // After nth_element nothing before mid is larger than *mid, so the largest value there is
        // the lower middle one. For {4, 1, 3, 2}, *mid is 3, the lower value is 2 and the median
        // is 2.5.
        const float lower = *std::max_element(v.begin(), mid);
        benchmark::DoNotOptimize((lower + *mid) / 2);
    }
}

// All the benchmarks report in milliseconds. The stored times are in each run's own unit, so a
// different unit on one of them would spoil its ratio.
BENCHMARK(BM_SortFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFloatLongIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFloatWithIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSortFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianOfCopyFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NthElementMedian)->Unit(benchmark::kMillisecond);

// Keeps each run's time so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The base class prints the table as usual; the override only adds the bookkeeping.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Aggregate rows such as mean or standard deviation are passed over. With repetitions, the
        // last one overwrites the earlier times.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // Keyed by the full benchmark name. Adding an Arg or a fixed iteration count to a registration
    // appends a suffix to that name, and the lookup in main would no longer find it.
    std::map<std::string, double> times;
};

} // namespace

// Written out instead of BENCHMARK_MAIN() because the reporter must outlive the runs for its times
// to be read.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Each row is ours, then its reference, spelled exactly as the registered functions;
    // BM_StdSort serves two rows.
    const char* pairs[][2] = {{"BM_SortFloat", "BM_StdSort"},
                              {"BM_SortFloatLongIndex", "BM_StdSort"},
                              {"BM_SortFloatWithIndex", "BM_StdSortPairs"},
                              {"BM_IndexSortFloat", "BM_StdSortIndex"},
                              {"BM_MedianOfCopyFloat", "BM_NthElementMedian"}};
    std::printf("\nTime ratio on %d floats (ours / standard library; below 1 is faster):\n", kCount);
    for (const auto& p : pairs) {
        const auto ours = reporter.times.find(p[0]);
        const auto ref = reporter.times.find(p[1]);
        // A pair is left out when a filter skipped either side. Otherwise 60 ms against 80 ms
        // prints 0.75.
        if (ours != reporter.times.end() && ref != reporter.times.end() && ref->second > 0)
            std::printf("  %-24s / %-22s %6.2f\n", p[0], p[1], ours->second / ref->second);
    }
    return 0;
}
