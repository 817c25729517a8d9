#pragma once
// Timings of the window benchmarks against filling a plain image of the view's size in the same run:
// the mean milliseconds of a step over the benchmark's iterations, reported with their multiple of that
// fill ("x_image_fill") once the fill has been timed.

#include <QColor>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>

inline double& ImageFillMs() {
    static double ms = 0.0;
    return ms;
}

template <class F> double MeanMs(benchmark::State& state, F step) {
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    return total / static_cast<double>(state.iterations());
}

inline void ReportAgainstFill(benchmark::State& state, double ms) {
    state.counters["ms"] = ms;
    if (ImageFillMs() > 0.0)
        state.counters["x_image_fill"] = ms / ImageFillMs();
}

// The reference: a plain pixels x pixels image filled once per iteration.
inline void TimeImageFill(benchmark::State& state, int pixels) {
    QImage img(pixels, pixels, QImage::Format_RGB32);
    int shade = 0;
    ImageFillMs() = MeanMs(state, [&] {
        img.fill(QColor(255, 255, shade++ & 255));
        benchmark::DoNotOptimize(img.constBits());
    });
    ReportAgainstFill(state, ImageFillMs());
}
