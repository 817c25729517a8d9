// Cell drawing of a gridded-model section: DrawCells of a 2000 x 2000 grid into a 2000 x 2000 image
// through the QPainter surface, plain and sub-divided by 4 (which switches to one spline-interpolated
// cell per node cell above 1000 values), in cells per second. Reference: filling the same
// rectangles with their colours directly on that surface, in the same process; each drawing
// benchmark reports its time as a multiple of that ("x_direct_fill").

#include "platform/qt/qpainter_dc.h"

#include "core/array_alloc.h"
#include "image_timing.h"
#include "plot/gridded_model.h"
#include "plot/palette.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kNodes = 2000;
constexpr int kPixels = 2000;
// One page unit per 0.01 mm at 96 dpi: about one pixel per model metre.
constexpr double kScale = 2540.0 / 96.0;
constexpr int kLeft = 0, kTop = 0;
constexpr long kCells = static_cast<long>(kNodes - 1) * (kNodes - 1);

double directFillMs = 0.0;

struct Scene {
    QZ_Model2D model;
    QZ_Pal1C palette;
    double** grid = nullptr;
    std::vector<platform::Rect> rects;
    std::vector<platform::ColorRef> colors;

    Scene() {
        model.SetAxes(0, kNodes - 1, kNodes, 0, kNodes - 1, kNodes, "m", "m", "bench");
        palette.SetRange(-2.0, 2.0);
        grid = AllocDouble2D(kNodes, kNodes);
        if (!grid) {
            std::fprintf(stderr, "out of memory for a %d x %d grid\n", kNodes, kNodes);
            std::exit(1);
        }
        for (int i = 0; i < kNodes; ++i)
            for (int j = 0; j < kNodes; ++j)
                grid[i][j] = std::sin(0.013 * i) + std::cos(0.007 * j + 0.002 * i);
        // The plain layout's rectangles and colours, for the direct fill.
        const int H = static_cast<int>((kNodes - 1) * kScale);
        const int bottom = kTop - H;
        rects.reserve(kCells);
        colors.reserve(kCells);
        for (int j = 0; j + 1 < kNodes; ++j)
            for (int i = 0; i + 1 < kNodes; ++i) {
                const int xa = static_cast<int>(kLeft + i * kScale),
                          xb = static_cast<int>(kLeft + (i + 1) * kScale);
                const int ya = static_cast<int>(bottom + j * kScale),
                          yb = static_cast<int>(bottom + (j + 1) * kScale);
                rects.push_back(platform::Rect{xa, ya, xb, yb});
                colors.push_back(palette.ValueToColor(grid[i][j], 1.0));
            }
    }
    ~Scene() { FreeArray2D(grid); }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

template <class F> double TimeOnImage(benchmark::State& state, F draw) {
    const double ms = DrawOnImageMs(state, kPixels, kPixels, draw);
    state.counters["cells_per_s"] =
        benchmark::Counter(static_cast<double>(kCells) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kCells);
    return ms;
}

void BM_DirectFill(benchmark::State& state) {
    Scene& s = TheScene();
    directFillMs = TimeOnImage(state, [&](platform::DC& dc) {
        for (size_t k = 0; k < s.rects.size(); ++k)
            dc.FillSolidRect(s.rects[k], s.colors[k]);
    });
}

void BM_DrawCells(benchmark::State& state) {
    Scene& s = TheScene();
    const int subdivision = static_cast<int>(state.range(0));
    const double ms = TimeOnImage(state, [&](platform::DC& dc) {
        benchmark::DoNotOptimize(s.model.DrawCells(dc, kLeft, kTop, kScale, kScale, s.palette, s.grid, kNodes,
                                                   kNodes, subdivision));
    });
    if (directFillMs > 0.0)
        state.counters["x_direct_fill"] = ms / directFillMs;
}

BENCHMARK(BM_DirectFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawCells)
    ->Name("BM_DrawCells/subdivision")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunDrawingBenchmarks(argc, argv, [] { TheScene(); });
}
