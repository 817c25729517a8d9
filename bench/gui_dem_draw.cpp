// Grid drawing onto a map: QZ_Dem::DrawShaded and QZ_Dem::DrawCellsInBox of a 2000 x 2000 grid on
// the QPainter surface of a 2000 x 2000 image, in cells per second. Reference: QZ_Dem::RenderColor
// of the same grid with the same palette and light, one pixel a cell into a kit image, in the same
// process (OpenMP over rows); each drawing reports its time as a multiple of that ("x_render_color").
// Rates are per wall-clock second.

#include "platform/qt/qpainter_dc.h"

#include "maps/dem.h"
#include "maps/dem_draw.h"
#include "maps/geo_proj.h"
#include "maps/shade_settings.h"
#include "plot/image_kit.h"
#include "plot/palette.h"

#include "image_timing.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One shared Scene holds the grid, projection, palette and light, and three benchmarks draw from
// it. BM_RenderColor has to run first: it sets renderColorMs, which Report then uses as the
// yardstick for the two map drawings. Those go through TimeOnImage, which hands them a drawing
// surface and returns the milliseconds that Report takes.
constexpr int kCells = 2000;
constexpr int kPixels = 2000;
constexpr double kWest = 139.0, kEast = 141.0, kSouth = 35.0, kNorth = 37.0;
constexpr long kCellCount = static_cast<long>(kCells) * kCells;

// Zero until BM_RenderColor has finished; Report takes zero as "no reference".
double renderColorMs = 0.0;

struct Scene {
    QZ_Dem dem;
    QZ_GeoProj projection{(kWest + kEast) / 2, (kSouth + kNorth) / 2, "WGS 84"};
    QZ_Pal1C palette;
    ShadeSettings settings;
    float scale = 1.0f;

    Scene() {
        DemHeader h = ZeroDemHeader();
        h.Mark1 = kGridMark1;
        h.Mark2 = kGridMark2;
        h.Ver = kGridVersion;
        h.Bytes = 4;
        h.Xdim = kCells;
        h.Ydim = kCells;
        h.Zs = 1.0f;
        h.Pages = 1;
        h.Vals = 1;
        h.West = static_cast<float>(kWest);
        h.East = static_cast<float>(kEast);
        h.South = static_cast<float>(kSouth);
        h.North = static_cast<float>(kNorth);
        // Nothing can be measured without the grid, so the program ends here.
        if (!dem.Create(&h)) {
            std::fprintf(stderr, "out of memory for a %d x %d grid\n", kCells, kCells);
            std::exit(1);
        }
        // The two waves add up to at most 1800 either way, inside the palette's range of -2000 to
        // 2000.
        for (int r = 0; r < kCells; ++r)
            for (int c = 0; c < kCells; ++c)
                dem.GetRows()[r][c] = static_cast<float>(1500.0 * std::sin(0.011 * c) * std::cos(0.007 * r) +
                                                         300.0 * std::sin(0.05 * (r + c)));
        // Has to come before scale is worked out below, which divides by the width of this map
        // box.
        projection.SetMapBox(kWest, kEast, kSouth, kNorth, -2000.0, 2000.0);
        palette.SetScale(-2000.0, 2000.0, 20.0, 240.0, 10);
        settings.light.direction = QZ_Vector3D(-0.5, 0.5, 0.7);
        // The components give a length of about 0.995, so the vector is brought to exactly one
        // unit.
        settings.light.direction.Normalize();
        settings.light.mode = 1;
        settings.floor = 0.1f;
        // The map box across the image: logical units of 0.01 mm at 96 dpi.
        scale = static_cast<float>(kPixels * 2540.0 / 96.0 / projection.GetMapBox()->xSpan);
    }
};

// The scene is built on the first call, and later calls return the same one.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

template <class F> double TimeOnImage(benchmark::State& state, F draw) {
    return DrawOnImageMs(state, kPixels, kPixels, draw);
}

void Report(benchmark::State& state, double ms) {
    state.counters["ms"] = ms;
    // kIsRate divides by the elapsed time but does not multiply by the iterations, so the total is
    // passed: 3 iterations are 12,000,000 cells, and in 0.6 s that makes 20 million per second.
    state.counters["cells_per_s"] =
        benchmark::Counter(static_cast<double>(kCellCount) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kCellCount);
    // When a filter leaves BM_RenderColor out, the multiple is not reported rather than divided by
    // zero.
    if (renderColorMs > 0.0)
        state.counters["x_render_color"] = ms / renderColorMs;
}

void BM_RenderColor(benchmark::State& state) {
    Scene& s = TheScene();
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ImageDesc image = s.dem.RenderColor(&s.palette, &s.settings);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(image.pixels);
        // Each call returns an image that has to be freed here. The clock has already stopped, so
        // "ms" leaves the freeing out, while the cell rate, taken from the benchmark's own time,
        // includes it.
        FreeImage(image);
    }
    // Stored before Report is called, so this benchmark shows a multiple of exactly 1.
    renderColorMs = total / static_cast<double>(state.iterations());
    Report(state, renderColorMs);
}

void BM_DrawShaded(benchmark::State& state) {
    Scene& s = TheScene();
    const double ms = TimeOnImage(state, [&](platform::DC& dc) {
        DemDrawContext context;
        context.dc = &dc;
        // Half the image in units of 0.01 mm, in whole numbers: 2000 * 2540 / 96 = 52916, halved
        // 26458. The origin is thus the middle of the image, with y negative; BM_DrawCellsInBox
        // passes 0, 0 instead.
        context.xOrigin = kPixels * 2540 / 96 / 2;
        context.yOrigin = -kPixels * 2540 / 96 / 2;
        context.projection = &s.projection;
        context.scale = s.scale;
        context.palette = &s.palette;
        // Only the light's direction is passed on here, whereas BM_DrawCellsInBox hands over the
        // whole settings.
        context.light = s.settings.light.direction;
        benchmark::DoNotOptimize(s.dem.DrawShaded(context));
    });
    Report(state, ms);
}

void BM_DrawCellsInBox(benchmark::State& state) {
    Scene& s = TheScene();
    const double ms = TimeOnImage(state, [&](platform::DC& dc) {
        benchmark::DoNotOptimize(
            s.dem.DrawCellsInBox(dc, 0, 0, &s.projection, s.scale, &s.palette, &s.settings));
    });
    Report(state, ms);
}

// Benchmarks run in the order of registration, so the reference stays first. Real time matters
// because RenderColor spreads its rows over threads, whose work the main thread's CPU time would
// miss.
BENCHMARK(BM_RenderColor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DrawShaded)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DrawCellsInBox)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// The scene builder is handed over as a callback, so RunDrawingBenchmarks decides when the scene
// is first made.
int main(int argc, char** argv) {
    return RunDrawingBenchmarks(argc, argv, [] { TheScene(); });
}
