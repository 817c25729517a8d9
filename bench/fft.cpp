// QZ_FFT::Four1 and QZ_FFT::RealFFT against FFTW (FFTW_ESTIMATE and FFTW_MEASURE plans of the same
// transforms), in double. Every iteration copies the input back before transforming, for both libraries; the
// copy alone is timed too and taken off both sides before the ratios are printed. Each takes the best of five
// runs.

#include "core/fft.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef KELMU_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// Times in-place transforms of a fixed, repeatable signal, together with the bare memcpy that
// refills the buffer before each of them. Every benchmark takes its sizes from Sizes, so a
// transform, its FFTW rivals and its copy run share the same size suffix. main finds them in the
// reporter by name and size, subtracts the copy from both sides and prints the ratios. The signal
// comes from a formula without random numbers, so equal lengths give equal input to both
// libraries.
std::vector<double> Input(std::size_t count) {
    std::vector<double> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = std::cos(0.37 * static_cast<double>(i)) + 0.25 * std::sin(1.91 * static_cast<double>(i));
    return v;
}

// Sizes: complex points for the complex transform, real points for the real one.
void Copy(benchmark::State& state, std::size_t doubles) {
    const std::vector<double> src = Input(doubles);
    std::vector<double> work(doubles);
    for (auto _ : state) {
        // Must move the same number of bytes as the memcpy in the matching transform, or the
        // subtraction in main would be off.
        std::memcpy(work.data(), src.data(), doubles * sizeof(double));
        benchmark::DoNotOptimize(work.data());
        // Makes the compiler treat the buffer as read, so it cannot drop copies that the next
        // iteration overwrites.
        benchmark::ClobberMemory();
    }
}
void CopyComplex(benchmark::State& state) {
    // A complex point takes two doubles, so size 1024 copies 2048 of them.
    Copy(state, 2 * static_cast<std::size_t>(state.range(0)));
}
void CopyReal(benchmark::State& state) {
    Copy(state, static_cast<std::size_t>(state.range(0)));
}

void Four1(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> src = Input(2 * static_cast<std::size_t>(n));
    std::vector<double> work(src.size());
    for (auto _ : state) {
        // The transform overwrites its input, so without this copy each iteration would work on
        // the output of the last one.
        std::memcpy(work.data(), src.data(), src.size() * sizeof(double));
        QZ_FFT::Four1(work.data(), n, 1);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

void RealFFT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> src = Input(static_cast<std::size_t>(n));
    std::vector<double> work(src.size());
    for (auto _ : state) {
        std::memcpy(work.data(), src.data(), src.size() * sizeof(double));
        // The length is passed as half the number of reals: 1024 values go in as 512.
        QZ_FFT::RealFFT(work.data(), n / 2, 1);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

#ifdef KELMU_HAVE_FFTW
void FftwComplexWith(benchmark::State& state, unsigned flags) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> src = Input(2 * static_cast<std::size_t>(n));
    // fftw_malloc aligns the memory for FFTW's vector code; it has to be released with fftw_free.
    auto* work = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n)));
    // Sign +1 of Four1 is FFTW's backward transform; in place, as Four1 works.
    fftw_plan plan = fftw_plan_dft_1d(n, work, work, FFTW_BACKWARD, flags);
    for (auto _ : state) {
        std::memcpy(work, src.data(), src.size() * sizeof(double));
        // A plan is tied to the arrays it was made with, so the input must be copied into this
        // same buffer.
        fftw_execute(plan);
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
    }
    // The plan refers to the buffer, so it is destroyed before the memory goes.
    fftw_destroy_plan(plan);
    fftw_free(work);
}

void FftwRealWith(benchmark::State& state, unsigned flags) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> src = Input(static_cast<std::size_t>(n));
    // In place: n reals in a buffer of n / 2 + 1 complex values.
    auto* work = static_cast<double*>(fftw_malloc(sizeof(double) * (static_cast<std::size_t>(n) + 2)));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, work, reinterpret_cast<fftw_complex*>(work), flags);
    for (auto _ : state) {
        // Fills only the n reals. The two doubles behind them are room for the output: 1024 reals
        // give 513 complex values, or 1026 doubles.
        std::memcpy(work, src.data(), src.size() * sizeof(double));
        fftw_execute(plan);
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(work);
}

// FFTW_MEASURE overwrites the buffer while planning; the loop copies the input in afterwards.
void FftwComplex(benchmark::State& state) {
    FftwComplexWith(state, FFTW_ESTIMATE);
}
void FftwComplexMeasure(benchmark::State& state) {
    FftwComplexWith(state, FFTW_MEASURE);
}
void FftwReal(benchmark::State& state) {
    FftwRealWith(state, FFTW_ESTIMATE);
}
void FftwRealMeasure(benchmark::State& state) {
    FftwRealWith(state, FFTW_MEASURE);
}
#endif

void Sizes(benchmark::internal::Benchmark* b) {
    // main repeats these four sizes when it looks for the times; a size added only here is
    // measured but gets no ratio.
    BestOf(b->Arg(1 << 10)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20)->MinTime(0.1));
}

BENCHMARK(CopyComplex)->Apply(Sizes);
BENCHMARK(Four1)->Apply(Sizes);
BENCHMARK(CopyReal)->Apply(Sizes);
BENCHMARK(RealFFT)->Apply(Sizes);
#ifdef KELMU_HAVE_FFTW
BENCHMARK(FftwComplex)->Apply(Sizes);
BENCHMARK(FftwReal)->Apply(Sizes);
BENCHMARK(FftwComplexMeasure)->Apply(Sizes);
BENCHMARK(FftwRealMeasure)->Apply(Sizes);
#endif

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunWithRatios(argc, argv, reporter))
        return 1;
#ifdef KELMU_HAVE_FFTW
    std::printf("\nTime ratio QZ_FFT / FFTW, the input copy taken off both:\n");
    std::printf("  %-8s %-5s %9s %9s\n", "", "", "ESTIMATE", "MEASURE");
    // The order within a row is fixed: own transform, FFTW with ESTIMATE, FFTW with MEASURE, and
    // the copy that is taken off. The loop reads them by position.
    const char* pairs[2][4] = {{"Four1", "FftwComplex", "FftwComplexMeasure", "CopyComplex"},
                               {"RealFFT", "FftwReal", "FftwRealMeasure", "CopyReal"}};
    for (const auto& pair : pairs)
        for (int size : {1 << 10, 1 << 12, 1 << 16, 1 << 20}) {
            // Builds a name such as Four1/1024, the form the library gives to a benchmark with one
            // argument.
            auto find = [&](const char* name) { return reporter.Time(name + ("/" + std::to_string(size))); };
            const double ours = find(pair[0]), estimate = find(pair[1]), measure = find(pair[2]),
                         copy = find(pair[3]);
            // A negative time marks a benchmark that has no result, for example one filtered out.
            // Without the own time or the copy no ratio can be formed, so the line is dropped.
            if (ours < 0 || copy < 0)
                continue;
            // With 12 for ours, 6 for theirs and 2 for the copy this is 10 / 4 = 2.50, so above 1
            // FFTW is faster. A missing FFTW time prints as 0.00 and the other column is kept.
            auto ratio = [&](double theirs) { return theirs < 0 ? 0.0 : (ours - copy) / (theirs - copy); };
            // The sizes are powers of two, so log2 gives the exponent for the label, 12 for 4096.
            std::printf("  %-8s 2^%-2d  %9.2f %9.2f\n", pair[0], static_cast<int>(std::log2(size)),
                        ratio(estimate), ratio(measure));
        }
#else
    std::printf("\nFFTW was not found: no ratios.\n");
#endif
    return 0;
}
