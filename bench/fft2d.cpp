// QZ_FFT2D::RealFft2D and ComplexFft2D against FFTW's 2-D plans (FFTW_ESTIMATE) of the same transforms,
// on n x n arrays of doubles (the complex transform: n rows of n / 2 complex values), and
// QZ_Rand_SpatialCorrelated::Generate2D of a 2048 x 2048 field in seconds. Every iteration copies the
// input back first, for both libraries; the copy alone is timed too and taken off both sides before the
// ratios are printed.

#include "core/numerics/fft2d.h"
#include "core/array_alloc.h"
#include "seismicity/spatial_random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef KELMU_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// Each transform benchmark builds one fixed input, then in every iteration copies it into its
// array and transforms that array in place. RatioReporter stores the seconds per iteration under
// the run's name, and after the runs main looks those names up, subtracts the Copy time and prints
// the ratios. The names and sizes main searches for must therefore match the registrations. The
// input is a plain function of the index, so both libraries work on the same numbers.
std::vector<double> Input(std::size_t count) {
    std::vector<double> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = std::cos(0.37 * static_cast<double>(i)) + 0.25 * std::sin(1.91 * static_cast<double>(i));
    return v;
}

// Rows of n doubles from the flat input, at a row pitch of `pitch` doubles.
void CopyRows(double* dst, std::size_t pitch, const std::vector<double>& src, int n) {
    // With a pitch of n the rows lie end to end; with n + 2 the last two doubles of each row keep
    // their old contents. The source is packed at n either way, and a pitch below n would make
    // rows overwrite each other.
    for (int i = 0; i < n; ++i)
        std::memcpy(dst + i * pitch, src.data() + static_cast<std::size_t>(i) * n, n * sizeof(double));
}

// Work arrays for one side length: for n = 1024, ip holds 2 + 32 + 1 = 35 ints and w 1024 doubles.
// They start at zero and go to every call of a run, so whatever a transform leaves in them is
// there for the next iteration.
struct Work {
    explicit Work(int n) : ip(2 + static_cast<int>(std::sqrt(static_cast<double>(n))) + 1, 0), w(n, 0.0) {}
    std::vector<int> ip;
    std::vector<double> w;
};

void Copy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> src = Input(static_cast<std::size_t>(n) * n);
    double** a = AllocDouble2D(n, n);
    for (auto _ : state) {
        // a[0] is used as one block of n * n doubles, so the rows from AllocDouble2D have to lie
        // end to end.
        CopyRows(a[0], n, src, n);
        benchmark::DoNotOptimize(a[0]);
        // Makes the compiler assume the copied doubles are read, so that it cannot drop the copy
        // as dead.
        benchmark::ClobberMemory();
    }
    FreeArray2D(a);
}

template <bool Real> void Ours(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> src = Input(static_cast<std::size_t>(n) * n);
    double** a = AllocDouble2D(n, n);
    Work work(n);
    QZ_FFT2D fft;
    for (auto _ : state) {
        // The transform overwrites a, so without a fresh copy each iteration would transform the
        // previous output.
        CopyRows(a[0], n, src, n);
        if (Real)
            fft.RealFft2D(n, n, 1, a, work.ip.data(), work.w.data());
        else
            fft.ComplexFft2D(n, n, 1, a, work.ip.data(), work.w.data());
        benchmark::DoNotOptimize(a[0]);
        benchmark::ClobberMemory();
    }
    FreeArray2D(a);
}
void RealFft2D(benchmark::State& state) {
    Ours<true>(state);
}
void ComplexFft2D(benchmark::State& state) {
    Ours<false>(state);
}

#ifdef KELMU_HAVE_FFTW
void FftwComplex2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> src = Input(static_cast<std::size_t>(n) * n);
    // A row is n / 2 complex values of two doubles, so n * n doubles hold them all: 1024 x 512
    // values for n = 1024.
    auto* work = static_cast<fftw_complex*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(n) * n));
    // Sign +1 is FFTW's backward transform; in place, as ours.
    fftw_plan plan = fftw_plan_dft_2d(n, n / 2, work, work, FFTW_BACKWARD, FFTW_ESTIMATE);
    // The plan is bound to this buffer and made outside the loop: planning is not timed, and the
    // input has to be copied to the same address each time.
    for (auto _ : state) {
        CopyRows(reinterpret_cast<double*>(work), n, src, n);
        fftw_execute(plan);
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(work);
}

void FftwReal2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> src = Input(static_cast<std::size_t>(n) * n);
    // In place: rows of n reals padded to n + 2 doubles.
    const std::size_t pitch = static_cast<std::size_t>(n) + 2;
    // The transform writes n / 2 + 1 complex values a row: for n = 1024 that is 513, or 1026
    // doubles, two more than the reals. Without the padding they would not fit.
    auto* work = static_cast<double*>(fftw_malloc(sizeof(double) * pitch * n));
    fftw_plan plan = fftw_plan_dft_r2c_2d(n, n, work, reinterpret_cast<fftw_complex*>(work), FFTW_ESTIMATE);
    for (auto _ : state) {
        CopyRows(work, pitch, src, n);
        fftw_execute(plan);
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(work);
}
#endif

void Generate2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QZ_Rand_SpatialCorrelated field("fun=uniform, min=-1, max=1", "fun=fract, short_cut=0.02, Hurst=0.30",
                                    0.02f, 50.0f);
    double** out = AllocDouble2D(n, n);
    for (auto _ : state) {
        field.Generate2D(10.0 * n, out, n, n);
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    }
    FreeArray2D(out);
}

void Sizes(benchmark::internal::Benchmark* b) {
    // main's ratio loop repeats these two sizes; one changed only here would drop out of the
    // table.
    b->Arg(1 << 10)->Arg(1 << 12)->Unit(benchmark::kMillisecond);
}

BENCHMARK(Copy)->Apply(Sizes);
BENCHMARK(RealFft2D)->Apply(Sizes);
BENCHMARK(ComplexFft2D)->Apply(Sizes);
#ifdef KELMU_HAVE_FFTW
BENCHMARK(FftwReal2D)->Apply(Sizes);
BENCHMARK(FftwComplex2D)->Apply(Sizes);
#endif
// The fixed count adds "/iterations:1" to the run's name, and main looks up exactly that.
BENCHMARK(Generate2D)->Arg(2048)->Unit(benchmark::kSecond)->Iterations(1);

// Keeps the time per iteration of every run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates such as means are skipped. The accumulated time is in seconds whatever unit
        // is displayed, so 2 s over 40 iterations is stored as 0.05; a repeated name keeps its
        // last run.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef KELMU_HAVE_FFTW
    std::printf("\nTime ratio QZ_FFT2D / FFTW (FFTW_ESTIMATE), the input copy taken off both:\n");
    const char* pairs[2][2] = {{"RealFft2D", "FftwReal2D"}, {"ComplexFft2D", "FftwComplex2D"}};
    for (const auto& pair : pairs)
        for (int size : {1 << 10, 1 << 12}) {
            auto find = [&](const char* name) {
                char key[64];
                std::snprintf(key, sizeof key, "%s/%d", name, size);
                return reporter.seconds.find(key);
            };
            const auto ours = find(pair[0]);
            const auto theirs = find(pair[1]);
            const auto copied = find("Copy");
            // A benchmark filter can leave any of the three runs out; the row is then skipped,
            // since an end iterator must not be read.
            if (ours == reporter.seconds.end() || theirs == reporter.seconds.end() ||
                copied == reporter.seconds.end())
                continue;
            // With 30 ms, 25 ms and a copy of 5 ms this gives 25 / 20 = 1.25; below 1 QZ_FFT2D is
            // the faster.
            const double ratio = (ours->second - copied->second) / (theirs->second - copied->second);
            std::printf("  %-13s %5d x %-5d %6.2f\n", pair[0], size, size, ratio);
        }
#else
    std::printf("\nFFTW was not found: no ratios.\n");
#endif
    const auto g = reporter.seconds.find("Generate2D/2048/iterations:1");
    if (g != reporter.seconds.end())
        std::printf("\nGenerate2D of 2048 x 2048: %.2f s\n", g->second);
    benchmark::Shutdown();
    return 0;
}
