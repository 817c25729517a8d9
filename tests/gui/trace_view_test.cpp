// The trace pane of the waveform window, offscreen at 96 dpi: the sample under a point, the rounding
// of a released window, drags, clicks and their readouts, the hint of the release, the drawing (the
// inverted shown window, the spectrum span, a flat trace) and the "TRACE" pop-up's commands.
#include "wave_window_fixture.h"

#include "acquisition/ui/grid_utility.h"
#include "app/kelmu_app.h"
#include "app/trace_view.h"
#include "core/text.h"
#include "platform/qt/qpainter_dc.h"
#include "plot/ui/qz_view.h"
#include "resources/view_commands.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabWidget>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;
using wave_window::AttachingFrame;
using wave_window::RampRecord;

namespace {

// A plot page of the main tabs that keeps the hints it is sent; its own bit is 0x400.
class RecordingPage : public QZ_View {
public:
    RecordingPage() { m_hintMask = kHintWavelet; }
    void OnUpdate(View*, long hint) override { hints.push_back(hint); }
    std::vector<long> hints;
};

class TraceViewTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        pane_ = dynamic_cast<CTraceView*>(frame_->RightSplitter()->widget(0));
        ASSERT_NE(pane_, nullptr);
    }
    // The record with its shown window first .. first + count, the pane painted.
    void Show(std::unique_ptr<QZ_WaveData> record, std::int64_t first, std::int64_t count) {
        Load(std::move(record));
        doc_->GetDisplay()->firstSample = first;
        doc_->GetDisplay()->sampleCount = count;
        pane_->RenderBacking();
    }
    QWidget* PaneViewport() const { return pane_->ScrollArea()->viewport(); }
    // The first device point at mid-height whose sample is at least s; the sample in *got.
    QPoint At(std::int64_t s, std::int64_t* got) const {
        const int y = PaneViewport()->height() / 2;
        for (int x = 0; x < PaneViewport()->width(); ++x) {
            const std::int64_t here = pane_->SampleAt(pane_->DeviceToLogical(QPoint(x, y)).x);
            if (here >= s) {
                *got = here;
                return QPoint(x, y);
            }
        }
        ADD_FAILURE() << "no pixel for sample " << s;
        return {};
    }
    std::string Unit() const {
        std::string unit;
        doc_->GetWaveData()->GetTimeTitle(&unit, true);
        return unit;
    }
    CmdUI State(int id) {
        frame_->SetActiveView(pane_);
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    // A command of the pane's pop-up, the pane the active view (the "Wave" page takes that place
    // whenever it is told of a change).
    bool Run(int id) {
        frame_->SetActiveView(pane_);
        return app_->ExecuteCommand(id);
    }

    CTraceView* pane_ = nullptr;
};

std::unique_ptr<QZ_WaveData> FlatRecord(int samples) {
    auto d = std::make_unique<QZ_WaveData>();
    auto t = std::make_unique<QZ_WaveTrace>(samples);
    for (int i = 0; i < samples; ++i)
        t->GetSamples()[i] = 5.0f;
    t->UpdateRange(false);
    d->AddTrace(std::move(t));
    return d;
}

} // namespace

TEST_F(TraceViewTest, TheSampleUnderAPointAndTheRoundingOfAReleasedWindow) {
    Load(RampRecord(4));
    pane_->m_xScale = 2.0;
    struct Case {
        int x;
        std::int64_t sample;
    };
    // x / 2 truncated; the trace holds 1000 samples, a point on its end still names sample 1000.
    for (const Case c : {Case{-10, -1}, Case{-3, -1}, Case{0, 0}, Case{7, 3}, Case{1999, 999}, Case{2000, 1000},
                         Case{2002, -1}, Case{90000, -1}}) {
        double time = -1.0;
        EXPECT_EQ(pane_->SampleAt(c.x, &time), c.sample) << c.x;
        if (c.sample >= 0)
            EXPECT_DOUBLE_EQ(time, static_cast<double>(c.sample) * 0.01) << c.x;
        else
            EXPECT_EQ(time, -1.0) << c.x;
    }
    // No scale yet, or no selected trace: no sample.
    pane_->m_xScale = 0.0;
    EXPECT_EQ(pane_->SampleAt(10), -1);
    pane_->m_xScale = 2.0;
    Load(std::make_unique<QZ_WaveData>());
    EXPECT_EQ(pane_->SampleAt(10), -1);

    // Steps of 10 up to 1000 samples, of 100 above; a remainder of half the step rounds up.
    struct Round {
        std::int64_t first;
        std::int64_t samples;
        std::int64_t shift;
    };
    for (const Round r : {Round{15, 1000, 5}, Round{14, 1000, -4}, Round{20, 1000, 0}, Round{995, 1000, 5},
                          Round{150, 1001, 50}, Round{149, 1001, -49}, Round{1234, 5000, -34}, Round{0, 5000, 0}})
        EXPECT_EQ(CTraceView::RoundingShift(r.first, r.samples), r.shift) << r.first << " of " << r.samples;
}

TEST_F(TraceViewTest, AClickReplacesTheShownWindowAndADragIsRoundedAndSwappedAtTheRelease) {
    Show(RampRecord(4), 200, 300);
    EXPECT_EQ(pane_->m_windowFirst, 200);
    EXPECT_EQ(pane_->m_windowLast, 500);
    EXPECT_EQ(pane_->m_sampleCount, 1000);
    EXPECT_EQ(pane_->m_grabDistance, std::max<std::int64_t>(2, static_cast<std::int64_t>(100.0 / pane_->m_xScale)));

    // A click outside the window: it starts at the sample, its length kept, no rounding.
    std::int64_t s = 0;
    const QPoint click = At(633, &s);
    QTest::mouseMove(PaneViewport(), click);
    EXPECT_EQ(Pane(0), Format("Time:%f(%s)/%lld", static_cast<double>(s) * 0.01, Unit().c_str(),
                              static_cast<long long>(s)));
    QTest::mousePress(PaneViewport(), Qt::LeftButton, {}, click);
    // The press makes the pane the active view (until the "Wave" page is told of the change).
    EXPECT_EQ(frame_->GetActiveView(), pane_);
    QTest::mouseRelease(PaneViewport(), Qt::LeftButton, {}, click);
    EXPECT_EQ(Display().firstSample, s);
    EXPECT_EQ(Display().sampleCount, 300);

    // The first edge dragged past the last: the pane's copy moves, the display waits for the release,
    // which rounds the first sample to a step of 10 and then swaps the two.
    Show(RampRecord(4), 200, 300);
    std::int64_t edge = 0, far = 0;
    const QPoint press = At(200, &edge);
    QTest::mousePress(PaneViewport(), Qt::LeftButton, {}, press);
    EXPECT_EQ(pane_->m_dragMode, 1);
    const QPoint to = At(733, &far);
    QTest::mouseMove(PaneViewport(), to);
    EXPECT_EQ(pane_->m_windowFirst, far);
    EXPECT_EQ(Pane(1), Format("%lld:%lld", static_cast<long long>(far), 500LL));
    EXPECT_EQ(Display().firstSample, 200);
    QTest::mouseRelease(PaneViewport(), Qt::LeftButton, {}, to);
    const std::int64_t shift = CTraceView::RoundingShift(far, 1000);
    EXPECT_EQ(Display().firstSample, 500 + shift);
    EXPECT_EQ(Display().sampleCount, far - 500);
    EXPECT_EQ(pane_->m_dragMode, 0);

    // With Ctrl held at the release nothing is rounded: the body moved by the drag.
    Show(RampRecord(4), 200, 300);
    std::int64_t inside = 0, moved = 0;
    QTest::mousePress(PaneViewport(), Qt::LeftButton, {}, At(351, &inside));
    EXPECT_EQ(pane_->m_dragMode, 3);
    const QPoint end = At(inside + 47, &moved);
    QTest::mouseMove(PaneViewport(), end);
    QTest::mouseRelease(PaneViewport(), Qt::LeftButton, Qt::ControlModifier, end);
    EXPECT_EQ(Display().firstSample, 200 + moved - inside);
    EXPECT_EQ(Display().sampleCount, 300);
}

TEST_F(TraceViewTest, TheReleaseTellsTheViewsWithTheBitOfTheShownMainPageAndTheUtilityPanel) {
    Show(RampRecord(4), 200, 300);
    auto* page = new RecordingPage;
    AttachingFrame attaching;
    attaching.Attach(doc_, page);
    frame_->MainTabs()->addTab(page, QStringLiteral("recording"));
    frame_->ShowMainTab(frame_->MainTabs()->count() - 1);
    frame_->LowerLeftTabs()->setCurrentIndex(1);
    page->hints.clear();
    std::int64_t s = 0;
    QTest::mouseClick(PaneViewport(), Qt::LeftButton, {}, At(600, &s));
    EXPECT_EQ(page->hints, (std::vector<long>{kHintWaves | kHintCompare | kHintTrace | kHintWavelet}));
    // The "Utilities" page in front, the panel given the record's display settings.
    EXPECT_EQ(frame_->LowerLeftTabs()->currentIndex(), 0);
    CGridUtility* grid = frame_->GetUtilityGrid(0);
    ASSERT_NE(grid, nullptr);
    grid->SetSheetNumber(0);
    EXPECT_EQ(grid->QuickGetText(1, 2), std::to_string(Display().firstSample));
    EXPECT_EQ(grid->QuickGetText(2, 2), std::to_string(Display().sampleCount));
}

TEST_F(TraceViewTest, ThePaneDrawsTheTraceWithTheShownWindowInvertedAndTheSpectrumSpan) {
    // 1000 samples; the window 400 .. 600; the spectrum over 4 x 32 samples from its first.
    Show(RampRecord(4), 400, 200);
    doc_->ComputeSpectra(32, 0, 0);
    ASSERT_EQ(doc_->GetSpectrumSegmentLength(), 32);
    const std::int64_t spectrum = doc_->GetSpectrumFirstSample();
    const QImage shown = pane_->RenderBacking().copy();
    const int h = shown.height();
    auto column = [&](std::int64_t sample) {
        return pane_->LogicalToDevice(Point{static_cast<int>(static_cast<double>(sample) * pane_->m_xScale), 0}).x();
    };
    auto count = [&](int x, auto test) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            n += test(shown.pixel(x, y));
        return n;
    };
    const auto dark = [](QRgb p) { return qGray(p) < 100; };
    const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
    // Inside the window the white page is black from top to bottom; outside it stays light.
    EXPECT_GT(count(column(450), dark), h - 4);
    EXPECT_LT(count(column(300), dark), h / 4);
    EXPECT_LT(count(column(800), dark), h / 4);
    // The red marks at the spectrum's first sample and 4 x 32 samples later.
    for (const std::int64_t mark : {spectrum, spectrum + 128}) {
        int best = 0;
        for (int dx = -1; dx <= 1; ++dx)
            best = std::max(best, count(column(mark) + dx, red));
        EXPECT_GT(best, h / 2) << mark;
    }
    EXPECT_EQ(CTraceView::LastInvertedWindow().first, 400);
    EXPECT_EQ(CTraceView::LastInvertedWindow().last, 600);

    // A flat trace is a line at mid-height (left of the window here), with MAX = MIN in its header
    // or the range that UpdateRange gives it.
    for (const bool updated : {false, true}) {
        auto record = FlatRecord(1000);
        TraceHeader& header = record->GetTrace(0)->GetHeader();
        if (!updated)
            header.MAX = header.MIN = 5.0;
        Show(std::move(record), 900, 50);
        const QImage flat = pane_->RenderBacking().copy();
        int inked = 0;
        const int right = column(880);
        for (int x = 2; x < right; ++x)
            inked += qGray(flat.pixel(x, flat.height() / 2)) < 100 || qGray(flat.pixel(x, flat.height() / 2 - 1)) < 100;
        EXPECT_GT(inked, (right - 2) * 9 / 10) << updated;
    }
}

TEST_F(TraceViewTest, ThePopUpsCommandsActOnThePaneAndIntegrationOnEveryTrace) {
    Show(RampRecord(4), 0, 1000);
    auto samples = [&](int trace) { return doc_->GetTrace(trace)->GetSample(500); };
    // From the "Wave" page Integration changes the selected trace only.
    doc_->SelectTrace(1);
    frame_->SetActiveView(view_);
    const float before[4] = {samples(0), samples(1), samples(2), samples(3)};
    ASSERT_TRUE(app_->ExecuteCommand(ids::kIntegration));
    EXPECT_EQ(samples(0), before[0]);
    EXPECT_NE(samples(1), before[1]);
    EXPECT_EQ(samples(2), before[2]);

    // A right click makes the pane the active view and shows "TRACE" with the pane's items enabled.
    std::string title;
    std::vector<std::string> enabled;
    QTimer::singleShot(50, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            title = popup->title().toStdString();
            for (QAction* a : popup->actions())
                if (!a->isSeparator() && a->isEnabled())
                    enabled.push_back(a->text().toStdString());
            popup->close();
        }
    });
    QTest::mousePress(PaneViewport(), Qt::RightButton, {}, QPoint(5, 5));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), pane_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(pane_, &event);
    QTest::mouseRelease(PaneViewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(frame_->GetActiveView(), pane_);
    EXPECT_EQ(title, "TRACE");
    EXPECT_EQ(enabled, (std::vector<std::string>{"&Copy Selected Trace", "Add Trace", "Remove selected Trace",
                                                  "Integration", "Differentiation"}));
    const float once[4] = {samples(0), samples(1), samples(2), samples(3)};
    ASSERT_TRUE(Run(ids::kIntegration));
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(samples(k), once[k]) << k;

    // Copy, then paste after the selected trace; Remove selected Trace tells the comparison pane too.
    wave_window::HintRecorder recorder;
    AttachingFrame attaching;
    attaching.Attach(doc_, &recorder);
    ASSERT_TRUE(Run(ids::kCopyTrace));
    EXPECT_TRUE(State(ids::kPasteTraceAfter).Enabled());
    ASSERT_TRUE(Run(ids::kPasteTraceAfter));
    EXPECT_EQ(doc_->GetTraceCount(), 5);
    EXPECT_EQ(doc_->GetTrace(2)->GetSample(500), doc_->GetTrace(1)->GetSample(500));
    doc_->SelectTrace(4);
    ASSERT_TRUE(Run(ids::kRemoveTrace));
    EXPECT_EQ(doc_->GetTraceCount(), 4);
    EXPECT_EQ(doc_->GetSelectedIndex(), 3);
    EXPECT_EQ(recorder.hints, (std::vector<long>{kHintTracesChanged, kHintTraceEdit}));
}
