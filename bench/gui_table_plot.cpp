// The x-y plot of a data table of 4 Y columns by 1,000,000 rows, with lines and symbols, on an offscreen
// 1920 x 1080 image through the QPainter surface, in rows per second. Reference: one plain polyline of
// the same 4,000,000 points mapped to the page, drawn on the same surface in the same process; the
// plot reports its time as a multiple of that ("x_polyline").

#include "platform/qt/qpainter_dc.h"

#include "tables/draw/table_plot.h"
#include "image_timing.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kCurves = 4;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The plot rectangle in 0.01 mm at 96 dpi: most of the image.
constexpr int kX0 = 2000;
constexpr int kY0 = -1500;
constexpr int kW = 46000;
constexpr int kH = 24000;

double polylineMs = 0.0;

struct Scene {
    QZ_MultiVarObj table;
    std::vector<platform::Point> points;

    Scene() {
        table.Resize(kCurves + 3, kRows);
        double** data = table.GetData();
        for (int i = 0; i < kRows; ++i) {
            data[0][i] = i * 0.001;
            for (int c = 0; c < kCurves; ++c)
                data[c + 1][i] = c + std::sin(i * 0.00002 * (c + 1)) + 0.1 * std::sin(i * 0.37);
        }
        table.GetVars()[0].Setup(kRows, 0, kRows * 0.001, "time", "s", 1);
        for (int c = 0; c < kCurves; ++c) {
            table.GetVars()[c + 1].Setup(kRows, -2, kCurves + 1, "amplitude", "mm", 2);
            table.GetVars()[c + 1].plotFlags = 3;
        }
        table.columnsInUse = kCurves + 1;
        table.rowsInUse = kRows;
        table.titles[0] = "bench";
        table.titleCount = 1;
        points.reserve(static_cast<std::size_t>(kRows) * kCurves);
        for (int c = 0; c < kCurves; ++c)
            for (int i = 0; i < kRows; ++i)
                points.push_back({kX0 + static_cast<int>(data[0][i] / (kRows * 0.001) * kW),
                                  kY0 - kH + static_cast<int>((data[c + 1][i] + 2) / (kCurves + 3) * kH)});
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

template <class F> double TimeOnImage(benchmark::State& state, F draw) {
    const double ms = DrawOnImageMs(state, kWidth, kHeight, draw);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    return ms;
}

void BM_PlainPolyline(benchmark::State& state) {
    Scene& s = TheScene();
    polylineMs = TimeOnImage(state, [&](platform::DC& dc) {
        dc.SelectPen(platform::Pen{platform::PenStyle::Solid, 0, platform::kBlack});
        dc.Polyline(s.points.data(), static_cast<int>(s.points.size()));
    });
}

void BM_DrawXYPlot(benchmark::State& state) {
    Scene& s = TheScene();
    const double ms = TimeOnImage(state, [&](platform::DC& dc) { DrawXYPlot(s.table, dc, kX0, kY0, kW, kH, true); });
    if (polylineMs > 0.0)
        state.counters["x_polyline"] = ms / polylineMs;
}

BENCHMARK(BM_PlainPolyline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DrawXYPlot)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    return RunDrawingBenchmarks(argc, argv, [] { TheScene(); });
}
