// The AIC onset picker and the AR-AIC fit on a trace of 10^5 samples, in samples per second.
// Reference: GSL's least squares (gsl_multifit_linear) for the single largest order on the same rows;
// the fit scores every order 0..20 in one pass.

#include "wave/tsana.h"

#include <benchmark/benchmark.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kSamples = 100000;
constexpr int kOrder = 20;

// AR(2) noise, and from 90% of the trace a long decaying arrival 50 times louder, so that the picker
// scans up to the onset before its stopping rule ends the scan (the pick counter shows where).
const std::vector<double>& Trace() {
    static const std::vector<double> z = [] {
        std::mt19937 gen(2024);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<double> v(kSamples + 1, 0.0);
        const int onset = kSamples * 9 / 10;
        for (int t = 1; t <= kSamples; ++t) {
            v[t] = noise(gen) + (t > 2 ? 0.6 * v[t - 1] - 0.2 * v[t - 2] : 0.0);
        }
        for (int t = onset; t <= kSamples; ++t)
            v[t] += 50.0 * std::exp(-(t - onset) / 2000.0) * noise(gen);
        return v;
    }();
    return z;
}

void Load(QZ_Ary_& a) {
    const std::vector<double>& z = Trace();
    for (int i = 0; i <= kSamples; ++i)
        a.SetAt(i, z[i]);
}

void SetRate(benchmark::State& state) {
    state.counters["samples/s"] = benchmark::Counter(kSamples, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PickAic(benchmark::State& state) {
    QZ_Ary_ data(kSamples), work(kSamples);
    std::vector<double> curve(kSamples);
    QZ_TSanaAR ts;
    Load(data);
    QZ_TSana::RemoveMean(data, kSamples, kSamples / 4);
    int pick = 0;
    for (auto _ : state) {
        double snr = 0.0;
        benchmark::DoNotOptimize(ts.PickAic(data, kSamples, 64, pick, snr, work, curve.data()));
        benchmark::DoNotOptimize(snr);
    }
    state.counters["pick"] = pick;
    SetRate(state);
}

void BM_FitArAic(benchmark::State& state) {
    QZ_Ary_ data(kSamples), coef(50);
    QZ_TSanaAR ts;
    Load(data);
    QZ_TSana::RemoveMean(data, kSamples, kSamples);
    int order = 0;
    for (auto _ : state) {
        double variance = 0.0;
        benchmark::DoNotOptimize(ts.FitArAic(data, kSamples, coef, order, variance, kOrder));
        benchmark::DoNotOptimize(variance);
    }
    state.counters["order"] = order;
    SetRate(state);
}

void BM_GslLeastSquaresOneOrder(benchmark::State& state) {
    const std::vector<double>& z = Trace();
    const int rows = kSamples - kOrder;
    gsl_matrix* X = gsl_matrix_alloc(rows, kOrder);
    gsl_vector* y = gsl_vector_alloc(rows);
    gsl_vector* c = gsl_vector_alloc(kOrder);
    gsl_matrix* cov = gsl_matrix_alloc(kOrder, kOrder);
    gsl_multifit_linear_workspace* w = gsl_multifit_linear_alloc(rows, kOrder);
    for (auto _ : state) {
        for (int i = 0; i < rows; ++i) {
            const int t = kOrder + 1 + i;
            gsl_vector_set(y, i, z[t]);
            for (int j = 1; j <= kOrder; ++j)
                gsl_matrix_set(X, i, j - 1, z[t - j]);
        }
        double chisq = 0.0;
        gsl_multifit_linear(X, y, c, cov, &chisq, w);
        benchmark::DoNotOptimize(chisq);
    }
    gsl_multifit_linear_free(w);
    gsl_matrix_free(cov);
    gsl_vector_free(c);
    gsl_vector_free(y);
    gsl_matrix_free(X);
    SetRate(state);
}

} // namespace

BENCHMARK(BM_PickAic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitArAic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GslLeastSquaresOneOrder)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
