#pragma once
// Timing of drawings on a white offscreen image through the QPainter surface in 0.01 mm: the mean
// milliseconds per picture over the benchmark's iterations (the image fill left out), and the main of a
// drawing benchmark (an offscreen Qt application unless QT_QPA_PLATFORM says otherwise).

#include "platform/qt/qpainter_dc.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>

template <class F> double DrawOnImageMs(benchmark::State& state, int width, int height, F draw) {
    QImage img(width, height, QImage::Format_RGB32);
    double total = 0.0;
    for (auto _ : state) {
        img.fill(Qt::white);
        const auto t0 = std::chrono::steady_clock::now();
        {
            platform::QPainterDC dc(&img);
            dc.SetMapMode(platform::MapMode::HiMetric);
            draw(dc);
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(img.constBits());
    }
    const double ms = total / static_cast<double>(state.iterations());
    state.counters["ms"] = ms;
    return ms;
}

// Runs the registered benchmarks after prepare() (which builds the shared scene outside the timings).
template <class F> int RunDrawingBenchmarks(int argc, char** argv, F prepare) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
