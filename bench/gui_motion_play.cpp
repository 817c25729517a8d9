// The particle-motion animation on three components of 100,000 samples, window length 512, the pane
// shown at 800 x 800 pixels offscreen beside the three-component strip: one timer tick (two repaints,
// the step and the strip's update) in milliseconds, in 2-D and in 3-D at separation 40. Reference:
// filling a plain 800 x 800 image in the same process; each result is reported as a multiple of that
// fill ("x_image_fill").

#include "fill_reference.h"

#include "app/kelmu_doc.h"
#include "app/motion_view.h"
#include "app/trace3_view.h"
#include "platform/qt/doc_template.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kSamples = 100000;
constexpr int kPixels = 800;

class HostFrame : public platform::ChildFrame {
public:
    void Attach(platform::Document* doc, platform::View* view) { AttachView(doc, view); }
};

struct Scene {
    CKelmuDoc doc;
    HostFrame host;
    CMotionView* view = nullptr;
    CTrace3View* strip = nullptr;

    Scene() {
        auto record = std::make_unique<QZ_WaveData>();
        if (record->CreateTraces(3, kSamples) != 1) {
            std::fprintf(stderr, "out of memory for 3 x %d samples\n", kSamples);
            std::exit(1);
        }
        for (int k = 0; k < 3; ++k) {
            QZ_WaveTrace* t = record->GetTrace(k);
            for (int s = 0; s < kSamples; ++s)
                t->GetSamples()[s] =
                    static_cast<float>(std::sin(0.03 * s + k) * (1.0 + 0.5 * std::sin(0.001 * s)));
            t->UpdateRange(false);
        }
        doc.SetWaveData(std::move(record));
        doc.ResetView();
        doc.GetDisplay()->firstSample = 0;
        doc.GetDisplay()->sampleCount = kSamples;
        MotionSettings& m = *doc.GetMotionSettings();
        m.length = 512;
        m.separation = 40;
        view = new CMotionView;
        strip = new CTrace3View;
        host.Attach(&doc, view);
        host.Attach(&doc, strip);
        view->resize(kPixels, kPixels);
        strip->resize(kPixels, 150);
        view->show();
        strip->show();
        view->OnInitialUpdate();
        strip->OnInitialUpdate();
        QApplication::processEvents();
    }
    ~Scene() {
        delete view;
        delete strip;
    }
};

std::unique_ptr<Scene> scene;

void BM_ImageFill(benchmark::State& state) {
    TimeImageFill(state, kPixels);
}

// Tick: the erase pass and the new frame repainted at once, one step, the strip's window moved.
void BM_Tick(benchmark::State& state) {
    Scene& s = *scene;
    s.doc.GetMotionSettings()->threeD = static_cast<int>(state.range(0));
    const double ms = MeanMs(state, [&] {
        s.view->OnTimer(1);
        QApplication::processEvents();
    });
    ReportAgainstFill(state, ms);
    state.SetLabel(state.range(0) ? "3-D, separation 40" : "2-D");
}

} // namespace

BENCHMARK(BM_ImageFill);
BENCHMARK(BM_Tick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
