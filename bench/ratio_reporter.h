#pragma once
// The console reporter of a benchmark that prints ratios after its runs: it keeps each run's adjusted real
// time under the run's name, and RunWithRatios runs the benchmarks through it.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // Our time over the reference's by name; 0 when either is missing.
    double Ratio(const std::string& ours, const std::string& reference) const {
        const auto a = times.find(ours), b = times.find(reference);
        return a != times.end() && b != times.end() && b->second > 0 ? a->second / b->second : 0.0;
    }
    std::map<std::string, double> times;
};

// Initialises the library with the arguments and runs the benchmarks; false on unknown arguments.
inline bool RunWithRatios(int& argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}
