// Drawing 8192 traces of 10,000 samples into a 1920 x 1080 image through the QPainter surface, in
// milliseconds per picture. Reference: one plain pass over the same samples (their sum), in the same
// process; each drawing benchmark reports its time as a multiple of that pass ("x_plain_pass") and of a
// simple renderer drawing one min/max segment per pixel column ("x_min_max").
//
//   segments: DrawSegment of every trace on its own row (the primitive alone);
//   record:   DrawTraces of the whole record (rows, labels, bars, time axis, drawn-trace table);
//   shaded:   DrawTraces with the positive lobes shaded.

#include "platform/qt/qpainter_dc.h"
#include "plot/rank_table.h"
#include "wave/record_draw.h"
#include "wave/trace_draw.h"
#include "wave/wave_data.h"

#include "image_timing.h"

#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kTraces = 8192;
constexpr int kSamples = 10000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double plainPassMs = 0.0;
double minMaxMs = 0.0;

// Noise with a decaying arrival whose onset moves along the record, so that every row differs.
QZ_WaveData& Record() {
    static std::unique_ptr<QZ_WaveData> rec = [] {
        auto r = std::make_unique<QZ_WaveData>();
        if (r->CreateTraces(kTraces, kSamples) != 1) {
            std::fprintf(stderr, "out of memory for %d x %d samples\n", kTraces, kSamples);
            std::exit(1);
        }
        std::mt19937 gen(5);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        for (int i = 0; i < kTraces; ++i) {
            float* x = r->GetTrace(i)->GetSamples();
            const int onset = 1000 + i % 7000;
            for (int k = 0; k < kSamples; ++k) {
                float v = noise(gen);
                if (k > onset)
                    v += 40.0f * std::exp(-(k - onset) / 800.0f) * std::sin(0.05f * (k - onset));
                x[k] = v;
            }
        }
        r->ResetDisplay();
        WaveDisplay& w = r->display;
        w.sampleCount = kSamples;
        w.timeScale = 4.5f;  // 45000 units: 1700 pixels at 96 dpi
        w.traceInterval = 3; // 8192 rows in 24576 units: 930 pixels
        w.ampZoom = 0.2f;
        return r;
    }();
    return *rec;
}

template <class F> void TimeDrawing(benchmark::State& state, F draw) {
    const double ms = DrawOnImageMs(state, kWidth, kHeight, draw);
    if (plainPassMs > 0.0)
        state.counters["x_plain_pass"] = ms / plainPassMs;
    if (minMaxMs > 0.0)
        state.counters["x_min_max"] = ms / minMaxMs;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTraces) * kSamples);
}

void BM_PlainPass(benchmark::State& state) {
    QZ_WaveData& rec = Record();
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        double sum = 0.0;
        for (int i = 0; i < kTraces; ++i) {
            const float* x = rec.GetTrace(i)->GetSamples();
            for (int k = 0; k < kSamples; ++k)
                sum += x[k];
        }
        benchmark::DoNotOptimize(sum);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    plainPassMs = total / static_cast<double>(state.iterations());
    state.counters["ms"] = plainPassMs;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTraces) * kSamples);
}

// The anchor for the drawing: a simple renderer straight on QPainter that draws one vertical segment per
// pixel column of each row, from the minimum to the maximum of the samples in that column.
void BM_MinMaxColumns(benchmark::State& state) {
    QZ_WaveData& rec = Record();
    constexpr int kColumns = 1700;
    std::vector<QLineF> lines(kColumns);
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    double total = 0.0;
    for (auto _ : state) {
        img.fill(Qt::white);
        const auto t0 = std::chrono::steady_clock::now();
        {
            QPainter painter(&img);
            painter.setPen(QPen(Qt::black, 0));
            for (int i = 0; i < kTraces; ++i) {
                const float* x = rec.GetTrace(i)->GetSamples();
                const double row = 19.0 + i * (930.0 / kTraces);
                for (int c = 0; c < kColumns; ++c) {
                    const int k0 = static_cast<int>(static_cast<long long>(c) * kSamples / kColumns);
                    const int k1 = static_cast<int>(static_cast<long long>(c + 1) * kSamples / kColumns);
                    float lo = x[k0], hi = x[k0];
                    for (int k = k0 + 1; k < k1; ++k) {
                        lo = std::min(lo, x[k]);
                        hi = std::max(hi, x[k]);
                    }
                    lines[c] = QLineF(38.0 + c, row - 0.05 * hi, 38.0 + c, row - 0.05 * lo);
                }
                painter.drawLines(lines.data(), kColumns);
            }
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(img.constBits());
    }
    minMaxMs = total / static_cast<double>(state.iterations());
    state.counters["ms"] = minMaxMs;
    if (plainPassMs > 0.0)
        state.counters["x_plain_pass"] = minMaxMs / plainPassMs;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTraces) * kSamples);
}

void BM_DrawSegments(benchmark::State& state) {
    QZ_WaveData& rec = Record();
    TimeDrawing(state, [&](platform::DC& dc) {
        for (int i = 0; i < kTraces; ++i)
            DrawSegment(*rec.GetTrace(i), dc, 1000, -1000 - 3 * i, 0, kSamples, 4.5f, 0.2f, 0, 0,
                        platform::kBlack, 0);
    });
}

void BM_DrawRecord(benchmark::State& state) {
    QZ_WaveData& rec = Record();
    rec.display.shade = static_cast<std::int16_t>(state.range(0));
    ColorRankTable table;
    TimeDrawing(state, [&](platform::DC& dc) {
        benchmark::DoNotOptimize(DrawTraces(rec, dc, 1000, -500, table, false, nullptr, nullptr, nullptr));
    });
    rec.display.shade = 0;
}

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MinMaxColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawSegments)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawRecord)
    ->Name("BM_DrawRecord/shade")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunDrawingBenchmarks(argc, argv, [] { Record(); });
}
