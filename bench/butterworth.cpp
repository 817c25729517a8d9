// Throughput of QZ_ButterworthFilter::Apply on 10^7 samples, in samples per second per section,
// against a naive loop of one biquad over the same float series (the cost floor of one section).
// After the runs the per-section rate of each design is printed as a ratio to the naive loop.

#include "wave/butterworth.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 10000000;

std::vector<float> Signal() {
    std::vector<float> x(kSamples);
    unsigned state = 12345u;
    for (float& v : x) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}

const std::vector<float>& Input() {
    static const std::vector<float> x = Signal();
    return x;
}

struct DesignSpec {
    int type;
    float p[6];
};

// Low-pass 0.1/0.2 (2 sections), band-pass 0.01..0.1 stop 0.2 (3), steep low-pass 0.01/0.011 (12).
const DesignSpec kDesigns[] = {
    {0, {0, 0, 0.1f, 0.2f, 0.5f, 5.0f}},
    {2, {0, 0.01f, 0.1f, 0.2f, 0.5f, 5.0f}},
    {0, {0, 0, 0.01f, 0.011f, 0.5f, 5.0f}},
};

void BM_ButterworthApply(benchmark::State& state) {
    const DesignSpec& d = kDesigns[state.range(0)];
    QZ_ButterworthFilter f;
    const int sections = f.Design(d.type, d.p[0], d.p[1], d.p[2], d.p[3], d.p[4], d.p[5]);
    if (sections <= 0) {
        state.SkipWithError("design failed");
        return;
    }
    const std::vector<float>& in = Input();
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        f.Apply(in.data(), out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kSamples;
    state.counters["sections"] = sections;
    state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["samples_per_s_per_section"] =
        benchmark::Counter(samples * sections, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ButterworthApply)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One biquad, direct form I in double over floats, no copies: what one section costs at least.
void BM_NaiveBiquad(benchmark::State& state) {
    const std::vector<float>& in = Input();
    std::vector<float> out(kSamples);
    const double b0 = 0.2, b1 = 0.4, b2 = 0.2, a1 = -0.6, a2 = 0.25;
    for (auto _ : state) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < kSamples; ++i) {
            const double x = in[i];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            out[i] = static_cast<float>(y);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kSamples;
    state.counters["sections"] = 1;
    state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["samples_per_s_per_section"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NaiveBiquad)->Unit(benchmark::kMillisecond);

// Keeps the per-section rates so that main can print them against the naive loop.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("samples_per_s_per_section");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto naive = reporter.rates.find("BM_NaiveBiquad");
    if (naive == reporter.rates.end() || naive->second <= 0.0)
        return 0;
    std::printf("\nsamples per second per section, ratio to the naive single biquad (%.3g/s):\n",
                naive->second);
    for (const auto& [name, rate] : reporter.rates) {
        if (name == naive->first)
            continue;
        std::printf("  %-28s %.3g/s  ratio %.2f\n", name.c_str(), rate, rate / naive->second);
    }
    return 0;
}
