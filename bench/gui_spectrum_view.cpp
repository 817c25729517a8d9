// The spectrum page's work per accepted update and the AR spectra of all traces, each printed as a
// multiple of a plain fill of a QImage of the page's size (28500 x 19000 units: 1077 x 718 pixels at
// 96 dpi) in the same run ("x_page_fill").
//
//   update:        one update of the page with its bit: the AR spectra of the selected and the compare
//                  trace, the FFT spectra, the page rendered into the cached picture; a shown window of
//                  8192 samples.
//   ar_all_traces: "Power Spectrum (AR) for all Traces" over 512 traces of 4096 samples (the record of
//                  spectra made and saved), per trace.

#include "app/kelmu_doc.h"
#include "app/spectrum_view.h"
#include "platform/qt/doc_template.h"
#include "session/spectrum_analysis.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kPageWidth = 1077;
constexpr int kPageHeight = 718;
double fillMs = 0.0;

// Noise with a decaying arrival that starts later on each trace.
std::unique_ptr<QZ_WaveData> NoisyRecord(int traces, int samples) {
    auto r = std::make_unique<QZ_WaveData>();
    if (r->CreateTraces(traces, samples) != 1) {
        std::fprintf(stderr, "out of memory for %d x %d samples\n", traces, samples);
        std::exit(1);
    }
    std::mt19937 gen(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int i = 0; i < traces; ++i) {
        QZ_WaveTrace* t = r->GetTrace(i);
        t->SetSampleInterval(0.001);
        float* x = t->GetSamples();
        const int onset = samples / 4 + i % (samples / 2);
        for (int k = 0; k < samples; ++k)
            x[k] = 100.0f * noise(gen) +
                   (k > onset ? 3000.0f * std::exp(-(k - onset) / 600.0f) * std::sin(0.07f * (k - onset)) : 0.0f);
        t->UpdateRange(false);
    }
    return r;
}

class BenchFrame : public platform::ChildFrame {
public:
    void Attach(platform::Document* doc, platform::View* view) { AttachView(doc, view); }
};

void Report(benchmark::State& state, double ms) {
    state.counters["ms"] = ms;
    if (fillMs > 0.0)
        state.counters["x_page_fill"] = ms / fillMs;
}

void BM_PageFill(benchmark::State& state) {
    QImage img(kPageWidth, kPageHeight, QImage::Format_RGB32);
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        img.fill(Qt::white);
        benchmark::DoNotOptimize(img.constBits());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    fillMs = total / static_cast<double>(state.iterations());
    state.counters["ms"] = fillMs;
}

void BM_Update(benchmark::State& state) {
    CKelmuDoc doc;
    doc.SetWaveData(NoisyRecord(2, 16384));
    doc.ResetView();
    doc.GetDisplay()->firstSample = 1000;
    doc.GetDisplay()->sampleCount = 8192;
    doc.SetCompareIndex(1);
    BenchFrame frame;
    auto* view = new CSpectrumView;
    view->setParent(&frame);
    frame.setCentralWidget(view);
    frame.Attach(&doc, view);
    frame.resize(kPageWidth, kPageHeight);
    view->OnInitialUpdate();
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        view->OnUpdate(nullptr, kHintSpectrum);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total / static_cast<double>(state.iterations()));
}

void BM_ArAllTraces(benchmark::State& state) {
    constexpr int kTraces = 512;
    RecordSession session;
    session.SetWaveData(NoisyRecord(kTraces, 4096));
    session.ResetView();
    session.GetDisplay()->sampleCount = 4096;
    const std::string path = QDir::tempPath().toStdString() + "/kelmu_bench_ar_all.sg2";
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<QZ_WaveData> out = ArSpectraRecord(session);
        if (!out || !out->SaveTo(path))
            state.SkipWithError("the record of spectra was not made");
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    std::remove(path.c_str());
    Report(state, total / static_cast<double>(state.iterations()) / kTraces);
}

} // namespace

BENCHMARK(BM_PageFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArAllTraces)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
