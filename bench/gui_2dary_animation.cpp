// The 2-D array page's animation on 520 traces (20 rows of 26) of 20,000 samples, the page shown in a
// 1200 x 1200 pixel view offscreen: the timer tick (two repaints at once and one animation step) in
// frames per second, and one repaint in milliseconds, as squares and in fine mode. Reference: filling
// a plain 1200 x 1200 image in the same process; each result is reported as a multiple of that fill
// ("x_image_fill").

#include "fill_reference.h"

#include "app/ary2d_view.h"
#include "app/kelmu_doc.h"
#include "platform/qt/doc_template.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kTraces = 520;
constexpr int kSamples = 20000;
constexpr int kPixels = 1200;

// A frame of the benchmark's own that joins the view to the document.
class HostFrame : public platform::ChildFrame {
public:
    void Attach(platform::Document* doc, platform::View* view) { AttachView(doc, view); }
};

// A wave crossing the array: every node changes colour as the position moves.
struct Scene {
    CKelmuDoc doc;
    HostFrame host;
    C2DaryView* view = nullptr;

    Scene() {
        auto record = std::make_unique<QZ_WaveData>();
        if (record->CreateTraces(kTraces, kSamples) != 1) {
            std::fprintf(stderr, "out of memory for %d x %d samples\n", kTraces, kSamples);
            std::exit(1);
        }
        for (int k = 0; k < kTraces; ++k) {
            QZ_WaveTrace* t = record->GetTrace(k);
            const double column = k % 26, row = k / 26;
            for (int s = 0; s < kSamples; ++s)
                t->GetSamples()[s] = static_cast<float>(std::sin(0.02 * s - 0.4 * column - 0.3 * row));
            t->UpdateRange(false);
        }
        doc.SetWaveData(std::move(record));
        doc.ResetView();
        view = new C2DaryView;
        host.Attach(&doc, view);
        view->resize(kPixels, kPixels);
        view->show();
        view->OnInitialUpdate();
        QApplication::processEvents();
    }
    ~Scene() { delete view; }
};

// Made after the application and gone before it.
std::unique_ptr<Scene> scene;

Scene& TheScene() {
    return *scene;
}

void BM_ImageFill(benchmark::State& state) {
    TimeImageFill(state, kPixels);
}

// Tick: two repaints at once and one step, as the animation timer does every 50 ms.
void BM_Tick(benchmark::State& state) {
    Scene& s = TheScene();
    s.view->m_fineMode = static_cast<int>(state.range(0));
    const double ms = MeanMs(state, [&] { s.view->OnTimer(1); });
    state.counters["fps"] = ms > 0.0 ? 1000.0 / ms : 0.0;
    ReportAgainstFill(state, ms);
    state.SetLabel(state.range(0) ? "fine mode" : "squares");
}

void BM_Repaint(benchmark::State& state) {
    Scene& s = TheScene();
    s.view->m_fineMode = static_cast<int>(state.range(0));
    QWidget* page = s.view->ScrollArea()->viewport();
    const double ms = MeanMs(state, [&] { page->repaint(); });
    ReportAgainstFill(state, ms);
    state.SetLabel(state.range(0) ? "fine mode" : "squares");
}

} // namespace

BENCHMARK(BM_ImageFill);
BENCHMARK(BM_Tick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    scene = std::make_unique<Scene>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene.reset();
    return 0;
}
