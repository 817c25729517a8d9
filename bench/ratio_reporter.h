#pragma once
// The console reporter of a benchmark that prints ratios after its runs. Benchmarks registered through
// BestOf run five times and report their mean, median, spread and best; the reporter keeps the best
// (adjusted real time per iteration) under the benchmark's name, so that a ratio taken on a busy machine
// compares the least disturbed runs of both sides. RunWithRatios runs the benchmarks through it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

inline benchmark::internal::Benchmark* BestOf(benchmark::internal::Benchmark* b) {
    return b->Repetitions(5)
        ->ComputeStatistics("best", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool best = run.run_type == Run::RT_Aggregate && run.aggregate_name == "best";
            if (!best && run.run_type != Run::RT_Iteration)
                continue;
            // The function and its arguments, without the repetition and time settings.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const double t = run.GetAdjustedRealTime();
            const auto it = times.find(name);
            if (it == times.end() || best || t < it->second)
                times[name] = t;
        }
    }
    // Our time over the reference's by name; 0 when either is missing.
    double Ratio(const std::string& ours, const std::string& reference) const {
        const auto a = times.find(ours), b = times.find(reference);
        return a != times.end() && b != times.end() && b->second > 0 ? a->second / b->second : 0.0;
    }
    // A time by name; a negative value when it is missing.
    double Time(const std::string& name) const {
        const auto it = times.find(name);
        return it == times.end() ? -1.0 : it->second;
    }
    std::map<std::string, double> times;
};

// Initialises the library with the arguments and runs the benchmarks; false on unknown arguments. The
// repetitions of all benchmarks run in a random interleaved order unless the arguments say otherwise, so
// that both sides of a ratio meet the same load.
inline bool RunWithRatios(int& argc, char** argv, RatioReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (char* a : args)
        given = given || std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!given)
        args.insert(args.begin() + (args.empty() ? 0 : 1), interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    argc = count;
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}
