// Source-spectrum attenuation grid: 19 x 21 = 399 complete fits over a twelve-trace record, in fits
// per second, on one thread and on all threads; the two tables must agree.

#include "ae/source_spectra.h"
#include "tables/multi_var.h"
#include "wave/sac_header.h"
#include "wave/station.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

namespace {

constexpr int kSamples = 3000;
// 3000 samples at 0.01 s make 30 s of record and put the Nyquist frequency at 50 Hz, above the
// fmax of 40 in Settings().
constexpr float kDelta = 0.01f;

std::unique_ptr<QZ_WaveData> MakeRecord() {
    auto record = std::make_unique<QZ_WaveData>();
    for (int s = 0; s < 12; ++s) {
        CStationObj* station =
            record->AddStation(std::make_unique<CStationObj>("XX", "S" + std::to_string(s)));
        // Distances run from 20 to 130 in steps of 10, all under the maxDistance of 500 in
        // Settings().
        station->distance = 20.0f + 10.0f * s;
        station->marked = 1;
        auto t = std::make_unique<QZ_WaveTrace>(kSamples);
        t->Resize(kSamples);
        std::strcpy(t->GetHeader().CHANNEL_NAME, "BHZ");
        std::strcpy(t->GetHeader().UNIT, "m");
        SacHeader h = InitSacHeader(kDelta, kSamples, 0.0f);
        // The same 10 s at which the synthetic pulse below begins, that is sample 1000; the two
        // must be changed together.
        h.t1 = 10.0f;
        h.t2 = 14.0f;
        h.evdp = 5.0f;
        h.user0 = 1.8f;
        t->SetSacHeader(h);
        // The corner frequency rises from 4.0 Hz at the first station to 6.2 Hz at the twelfth, so
        // the traces are not scaled copies of one another.
        const double wc = 2 * std::numbers::pi * (4.0 + 0.2 * s);
        const double amplitude = 10.0 / station->distance;
        float* x = t->GetSamples();
        for (int i = 0; i < kSamples; ++i) {
            const double tt = i * kDelta - 10.0;
            // A Brune pulse, wc^2 t exp(-wc t), with a further decay exp(-t). The amplitude falls
            // as 1 / distance, from 0.5 at 20 to about 0.077 at 130, and the pulse is zero up to
            // the onset.
            const double pulse = tt > 0 ? amplitude * wc * wc * tt * std::exp(-wc * tt) * std::exp(-tt) : 0.0;
            // A small sine, shifted in phase by station, stands in for noise. It is the same in
            // every run and keeps the samples before the onset from being all zero.
            x[i] = static_cast<float>(pulse + 1e-4 * std::sin(12.9898 * i + s));
        }
        t->SetStation(station);
        // The trace is moved into the record, so its header, samples and station have to be set
        // before this line.
        record->AddTrace(std::move(t));
    }
    return record;
}

SourceAnalysisSettings Settings() {
    SourceAnalysisSettings s;
    SourceSpectrumOptions& o = s.options;
    o.pWindowStart = -0.5f;
    o.pWindowEnd = 5.0f;
    o.snMinimum = 2.0f;
    o.maxDistance = 500.0f;
    o.Qp0 = 600.0f;
    o.QpQs = 1.0f;
    o.Vp = 6.0f;
    o.Vs = 3.5f;
    o.Vg = 3.5f;
    o.VrVs = 0.9f;
    o.density = 2700.0f;
    o.fmin = 0.5f;
    o.fmax = 40.0f;
    o.gamma = 1.0f;
    o.n = 2.0f;
    o.R0 = 100.0f;
    o.taper = 0.1f;
    o.coefficientTable = 1;
    o.phase = 1;
    o.fitMode = 2;
    o.band = 3;
    o.components = 3;
    o.spectrumKind = 1;
    o.traceChoice = -1;
    return s;
}

void RunGrid(benchmark::State& state, int threads) {
    auto record = MakeRecord();
    SourceAnalysisSettings settings = Settings();
    QZ_MultiVarObj serial, table;
    // The one-thread reference is computed before the timed loop, from the same record and
    // settings as the timed searches.
    SearchAttenuationGrid(*record, settings, serial, 0, 1);
    for (auto _ : state) {
        SearchAttenuationGrid(*record, settings, table, 0, threads);
        benchmark::DoNotOptimize(table.GetData());
    }
    double** a = serial.GetData();
    double** b = table.GetData();
    for (int k = 0; k < 20; ++k)
        for (int j = 0; j < 21; ++j)
            if (a[k][j] != b[k][j]) {
                state.SkipWithError("threaded grid differs from the serial grid");
                return;
            }
    state.counters["fits/s"] = benchmark::Counter(399.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_GridSerial(benchmark::State& state) {
    // With one thread the check compares two serial searches, so it shows that the search is
    // repeatable.
    RunGrid(state, 1);
}
void BM_GridThreads(benchmark::State& state) {
    RunGrid(state, omp_get_max_threads());
}

BENCHMARK(BM_GridSerial)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GridThreads)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
