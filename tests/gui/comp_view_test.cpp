// The comparison pane of the waveform window, offscreen at 96 dpi: the sample under a point, the
// drawing (labels, curves, the cross-plot and "As/Ar"), the windows that reach outside a trace, the
// commands of menu 530 with their check marks, and the mouse: sliding, stepping the trace in the
// square, Ctrl- and Shift-releases.
#include "wave_window_fixture.h"

#include "acquisition/ui/grid_utility.h"
#include "app/comp_view.h"
#include "core/text.h"
#include "platform/recording_dc.h"
#include "resources/view_commands.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using kelmu_test::CoherentRecord;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;
using wave_window::RampRecord;

namespace {

constexpr ColorRef kBlue = Rgb(0, 0, 255);
constexpr ColorRef kRed = Rgb(255, 0, 0);

class CompViewTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        pane_ = dynamic_cast<CCompView*>(frame_->RightSplitter()->widget(1));
        ASSERT_NE(pane_, nullptr);
        ASSERT_GE(pane_->width(), pane_->height());
        recorderFrame_.Attach(doc_, &recorder_);
    }
    // The record in the document without a reference record, trace 0 selected, the selection first ..
    // end (the "Wave" page's window, which its paint writes there), the reference window set there.
    void Compare(std::unique_ptr<QZ_WaveData> record, std::int64_t first, std::int64_t end) {
        doc_->SetReference(nullptr);
        doc_->SelectTrace(0);
        Load(std::move(record));
        view_->m_windowFirst = first - Display().firstSample;
        view_->m_windowLast = end - Display().firstSample;
        QCoreApplication::processEvents();
        doc_->GetDisplay()->compareFirst = first;
        doc_->GetDisplay()->compareEnd = end;
        pane_->OnSetAsReference();
        recorder_.hints.clear();
    }
    // A command of the pane's pop-up, the pane the active view (the "Wave" page takes that place
    // whenever it is told of a change).
    bool Run(int id) {
        frame_->SetActiveView(pane_);
        return app_->ExecuteCommand(id);
    }
    // What one drawing of the pane logs.
    std::unique_ptr<RecordingDC> Drawing() {
        auto dc = std::make_unique<RecordingDC>(Size{pane_->width(), pane_->height()});
        pane_->OnPrepareDC(*dc);
        pane_->OnDraw(*dc);
        return dc;
    }
    static std::vector<const DrawRecord*> Curves(const RecordingDC& dc, ColorRef color) {
        std::vector<const DrawRecord*> out;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
            if (r->pen.color == color)
                out.push_back(r);
        return out;
    }
    CmdUI State(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    // A device point of the overlay area at mid-height.
    QPoint Overlay(int x) const { return QPoint(pane_->height() + x, pane_->height() / 2); }

    CCompView* pane_ = nullptr;
    HintRecorder recorder_;
    AttachingFrame recorderFrame_;
};

} // namespace

TEST_F(CompViewTest, TheSampleUnderAPointCountsFromTheSelectionStartAfterTheSquare) {
    Load(RampRecord(2));
    doc_->GetDisplay()->compareFirst = 50;
    // A square of 100 pixels (2646 units at 96 dpi) and 10 units per sample.
    pane_->m_square = 2646;
    pane_->m_xScale = 10.0f;
    struct Case {
        int x;
        std::int64_t sample;
    };
    for (const Case c : {Case{100, 50}, Case{200, 314}, Case{50, -82}, Case{0, -214}, Case{1000, 2431}}) {
        double time = 0.0;
        EXPECT_EQ(pane_->PointToSample(QPoint(c.x, 7), &time), c.sample) << c.x;
        EXPECT_NEAR(time, static_cast<double>(c.sample) * 0.01, 1e-9) << c.x;
    }
    Load(std::make_unique<QZ_WaveData>());
    EXPECT_EQ(pane_->PointToSample(QPoint(200, 7)), -1);
}

TEST_F(CompViewTest, ATraceAgainstItselfGivesTheFortyFiveDegreeCrossPlotAndRatioOne) {
    Compare(CoherentRecord(3, 1000), 100, 300);
    const QZ_WaveTrace& t = *doc_->GetTrace(0);
    auto dc = Drawing();
    EXPECT_EQ(dc->Texts(), (std::vector<std::string>{Format("Ref:[%d]", t.GetChannelNumber()),
                                                      Format("Sel:[%d]", t.GetChannelNumber()), "As/Ar=1.000000"}));
    EXPECT_NEAR(pane_->m_ratio, 1.0, 1e-9);
    ASSERT_EQ(Curves(*dc, kBlue).size(), 1u);
    ASSERT_EQ(Curves(*dc, kRed).size(), 1u);
    EXPECT_EQ(Curves(*dc, kBlue)[0]->points, Curves(*dc, kRed)[0]->points);
    EXPECT_EQ(Curves(*dc, kRed)[0]->points.size(), 201u);

    // In the pixels every black or green mark inside the square lies on its rising diagonal (x + y =
    // the side), and covers it; the red text of the ratio is left out.
    const QImage shown = pane_->grab().toImage();
    const int side = pane_->height();
    int off = 0, on = 0;
    for (int y = 2; y < side - 2; ++y)
        for (int x = 2; x < side - 2; ++x) {
            const QRgb p = shown.pixel(x, y);
            if (std::abs(x - side / 2) <= 1 || std::abs(y - side / 2) <= 1 || qRed(p) > qGreen(p) + 40)
                continue; // the axes and the text
            const bool ink = qGray(p) < 200;
            off += ink && std::abs(x + y - side) > 2;
            on += ink && std::abs(x + y - side) <= 1;
        }
    EXPECT_EQ(off, 0);
    EXPECT_GT(on, side * 2 / 3);
    // The reference window stays while the selection moves: the ratio is that of the last drawing.
    doc_->GetDisplay()->compareFirst = 110;
    doc_->GetDisplay()->compareEnd = 310;
    Drawing();
    EXPECT_LT(pane_->m_ratio, -0.5);
}

TEST_F(CompViewTest, WindowsOutsideATraceAndMissingReferencesDrawWhatThereIs) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> labels;
        bool fit; // "As/Ar=" follows the labels
        std::size_t blue;
        std::size_t red;
    };
    const Case cases[] = {
        {"a reference window from before sample 0",
         [&] { Compare(CoherentRecord(2, 1000), -1, -1); }, {"Ref:[0]", "Sel:[0]"}, true, 100, 101},
        {"a reference window past the trace's end",
         [&] {
             Compare(CoherentRecord(2, 1000), 950, 1050);
             doc_->GetDisplay()->compareFirst = 700;
             doc_->GetDisplay()->compareEnd = 800;
         },
         {"Ref:[0]", "Sel:[0]"}, true, 51, 101},
        {"a window of no samples", [&] { Compare(CoherentRecord(2, 1000), 300, 300); }, {"Ref:[0]", "Sel:[0]"},
         false, 0, 0},
        {"a trace under 10 samples", [&] { Compare(CoherentRecord(2, 9), -1, -1); }, {"Ref:[0]", "Sel:[0]"}, false,
         0, 0},
        {"a compare trace past the traces",
         [&] {
             Compare(CoherentRecord(2, 1000), 100, 200);
             doc_->SetCompareIndex(5);
         },
         {"Sel:[0]"}, false, 0, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        pane_->m_ratio = 0.7;
        auto dc = Drawing();
        std::vector<std::string> texts = dc->Texts();
        ASSERT_EQ(texts.size(), c.labels.size() + (c.fit ? 1 : 0));
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + c.labels.size()), c.labels);
        if (c.fit)
            EXPECT_EQ(texts.back(), Format("As/Ar=%f", pane_->m_ratio));
        else
            EXPECT_EQ(pane_->m_ratio, 0.7); // no fit: the kept ratio stays
        EXPECT_EQ(Curves(*dc, kBlue).empty() ? 0u : Curves(*dc, kBlue)[0]->points.size(), c.blue);
        EXPECT_EQ(Curves(*dc, kRed).empty() ? 0u : Curves(*dc, kRed)[0]->points.size(), c.red);
    }
    // A negative selection start becomes the first tenth of the trace, written back.
    Compare(CoherentRecord(2, 1000), -5, 40);
    Drawing();
    EXPECT_EQ(Display().compareFirst, 0);
    EXPECT_EQ(Display().compareEnd, 100);

    // A reference record with fewer traces than the selected index + 1: no reference label, no
    // cross-plot; its file name heads the labels otherwise.
    Compare(CoherentRecord(3, 1000), 100, 200);
    auto reference = CoherentRecord(2, 1000);
    reference->SetPathName("/data/ref_file.sg2");
    doc_->SetReference(std::move(reference));
    doc_->GetWaveData()->SetPathName("/data/target.sg2");
    doc_->SelectTrace(1);
    EXPECT_EQ(Drawing()->Texts(), (std::vector<std::string>{"Ref:ref_file.sg2[0]", "Tar:target.sg2[0]",
                                                            "As/Ar=1.000000"}));
    doc_->SelectTrace(2);
    auto dc = Drawing();
    EXPECT_EQ(dc->Texts(), (std::vector<std::string>{"Tar:target.sg2[0]"}));
    EXPECT_TRUE(Curves(*dc, kBlue).empty());

    // A flat reference draws flat and fits no line.
    auto flat = CoherentRecord(2, 1000);
    flat->GetTrace(1)->ZeroSamples();
    Compare(std::move(flat), 100, 200);
    doc_->SetCompareIndex(1);
    pane_->m_ratio = 0.7;
    dc = Drawing();
    EXPECT_EQ(dc->Texts(), (std::vector<std::string>{"Ref:[0]", "Sel:[0]"}));
    for (const Point& p : Curves(*dc, kBlue).at(0)->points)
        EXPECT_EQ(p.y, -pane_->m_square / 2);
    EXPECT_EQ(pane_->m_ratio, 0.7);
}

TEST_F(CompViewTest, TheMicroCommandsMatchWeightAndSubtractThroughTheSession) {
    Compare(CoherentRecord(3, 1000), 100, 300);
    frame_->SetActiveView(pane_);
    // The pane's pop-up is the first of menu 530.
    std::unique_ptr<QMenu> menu = pane_->BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "Micro");
    std::vector<std::string> items;
    for (QAction* a : menu->actions())
        items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Set as Refrence", "Match Ref-Sel.", "Remove Waves using Ref.",
                                               "Set weight of Pick to 0.0", "Set weight of Pick to 0.5",
                                               "Set weight of Pick to 1.0", "Set relative amplitude"}));
    // The weight's check marks follow the S/N ratio of the pick.
    struct Case {
        double snRatio;
        bool zero, half, one;
    };
    for (const Case c : {Case{5.0, false, true, false}, Case{9.5, false, false, true}, Case{2.0, false, false, false},
                         Case{0.5, true, false, false}}) {
        doc_->GetTrace(0)->SetSnRatio(c.snRatio);
        EXPECT_EQ(State(ids::kPickWeight00).Checked(), c.zero) << c.snRatio;
        EXPECT_EQ(State(ids::kPickWeight05).Checked(), c.half) << c.snRatio;
        EXPECT_EQ(State(ids::kPickWeight10).Checked(), c.one) << c.snRatio;
        EXPECT_TRUE(State(ids::kPickWeight05).Enabled());
    }
    ASSERT_TRUE(Run(ids::kPickWeight05));
    EXPECT_EQ(doc_->GetTrace(0)->GetSnRatio(), 5.0);

    // Match Ref-Sel.: the reference (trace 1 as compare trace) pick moved onto the selection of trace 0.
    doc_->SetCompareIndex(1);
    doc_->GetTrace(1)->SetPickP(130, 3.0f);
    doc_->GetDisplay()->compareFirst = 400;
    ASSERT_TRUE(Run(ids::kMatchRefSel));
    EXPECT_EQ(doc_->GetTrace(0)->GetPickP(), 430);
    EXPECT_EQ(doc_->GetTrace(0)->GetSnRatio(), 10.0);

    // The ratio of the last drawing becomes the pick amplitude.
    pane_->m_ratio = 0.25;
    ASSERT_TRUE(Run(ids::kSetRelativeAmplitude));
    EXPECT_EQ(doc_->GetTrace(0)->GetAmpPickup(), 0.25);

    // Remove Waves using Ref. with the trace against itself and the same window: all zero.
    doc_->SetCompareIndex(0);
    doc_->GetDisplay()->compareFirst = 100;
    ASSERT_TRUE(Run(ids::kRemoveWavesUsingRef));
    for (int i = 0; i < 1000; i += 37)
        EXPECT_EQ(doc_->GetTrace(0)->GetSample(i), 0.0f) << i;
    EXPECT_NE(doc_->GetTrace(1)->GetSample(37), 0.0f);
    EXPECT_EQ(recorder_.hints, (std::vector<long>{kHintWaves | kHintCompare, kHintCompareEdit, kHintTraceHeader,
                                                  kHintWaves | kHintCompare}));
    // Set as Refrence takes the selection start and the selected trace.
    doc_->SelectTrace(2);
    doc_->GetDisplay()->compareFirst = 222;
    ASSERT_TRUE(Run(ids::kSetAsReference));
    EXPECT_EQ(pane_->m_referenceStart, 222);
    EXPECT_EQ(doc_->GetCompareIndex(), 2);
}

TEST_F(CompViewTest, SlidingMovesTheSelectionAndTheStatusTellsTheShiftAndTheVelocity) {
    Compare(CoherentRecord(3, 1000), 100, 300);
    doc_->GetDisplay()->firstSample = 0;
    doc_->GetDisplay()->sampleCount = 400;
    doc_->GetTrace(0)->SetSourceXyz(0, 0, 0);
    doc_->GetTrace(0)->SetReceiverXyz(3, 4, 0);
    Drawing();
    std::string unit;
    doc_->GetWaveData()->GetTimeTitle(&unit, true);
    QTest::mousePress(pane_, Qt::LeftButton, {}, Overlay(300));
    EXPECT_EQ(frame_->GetActiveView(), pane_);
    QTest::mouseMove(pane_, Overlay(290));
    // The selection follows the mouse one sample per pixel; the texts were those before the step.
    EXPECT_EQ(Display().compareFirst, 110);
    EXPECT_EQ(Display().compareEnd, 310);
    EXPECT_EQ(Pane(1), Format("dT=%f %s :V=%f", 0.0, unit.c_str(), 0.0));
    QTest::mouseRelease(pane_, Qt::LeftButton, {}, Overlay(290));
    QTest::mouseMove(pane_, Overlay(290));
    double time = 0.0;
    const std::int64_t c = pane_->PointToSample(Overlay(290), &time);
    EXPECT_EQ(Pane(0), Format("%f(%s)/%lld [<Shift>+]<Clik> =>Tsld, < [<Ctrl>+]<L_UP> Tsld<==Tref!", time,
                              unit.c_str(), static_cast<long long>(c)));
    // 10 samples of 1 ms later than the reference, 5 m from the compare trace's source.
    EXPECT_EQ(Pane(1), Format("dT=%f %s :V=%f", 0.01, unit.c_str(), 500.0));
    // Slid past the shown window's end, the selection ends there and keeps its length.
    QTest::mousePress(pane_, Qt::LeftButton, {}, Overlay(400));
    QTest::mouseMove(pane_, Overlay(100));
    EXPECT_EQ(Display().compareEnd, 400);
    EXPECT_EQ(Display().compareFirst, 200);
    QTest::mouseRelease(pane_, Qt::LeftButton, {}, Overlay(100));
    EXPECT_TRUE(recorder_.hints.empty());
}

TEST_F(CompViewTest, ClicksInTheSquareStepTheTraceAndReleasesInTheOverlayPlacePicks) {
    Compare(CoherentRecord(4, 1000), 100, 300);
    Drawing();
    const int side = pane_->height();
    // The upper half of the square on trace 0 selects the last, the lower half the next.
    // Each step shows the new selection in the utility panel.
    CGridUtility* grid = frame_->GetUtilityGrid(0);
    ASSERT_NE(grid, nullptr);
    grid->SetSheetNumber(0);
    QTest::mouseClick(pane_, Qt::LeftButton, {}, QPoint(side / 2, 5));
    EXPECT_EQ(doc_->GetSelectedIndex(), 3);
    EXPECT_EQ(grid->QuickGetText(0, 13), "3");
    QTest::mouseClick(pane_, Qt::LeftButton, {}, QPoint(side / 2, side - 5));
    EXPECT_EQ(doc_->GetSelectedIndex(), 0);
    EXPECT_EQ(grid->QuickGetText(0, 13), "0");
    EXPECT_EQ(recorder_.hints, (std::vector<long>{kHintTraceEdit, kHintTraceEdit}));

    // Shift and a release where the press was: the pick at the sample there, S/N 10.
    recorder_.hints.clear();
    const std::int64_t at = pane_->PointToSample(Overlay(77));
    QTest::mouseClick(pane_, Qt::LeftButton, Qt::ShiftModifier, Overlay(77));
    EXPECT_EQ(doc_->GetTrace(0)->GetPickP(), at);
    EXPECT_EQ(doc_->GetTrace(0)->GetSnRatio(), 10.0);
    EXPECT_EQ(recorder_.hints, (std::vector<long>{kHintCompareEdit}));

    // Ctrl with a reference record: the reference pick moved onto the selection with its S/N and the
    // ratio, the next trace selected, the shown window 50 samples before its reference pick.
    auto reference = CoherentRecord(4, 1000);
    reference->GetTrace(0)->SetPickP(150, 4.0f);
    reference->GetTrace(1)->SetPickP(260, 6.0f);
    doc_->SetReference(std::move(reference));
    pane_->OnSetAsReference();
    // Trace 0 twice the reference's: the drawing's ratio is 2.
    for (int i = 0; i < 1000; ++i)
        doc_->GetTrace(0)->GetSamples()[i] *= 2.0f;
    Drawing();
    ASSERT_NEAR(pane_->m_ratio, 2.0, 1e-6);
    recorder_.hints.clear();
    QTest::mouseClick(pane_, Qt::LeftButton, Qt::ControlModifier, Overlay(120));
    const QZ_WaveTrace& picked = *doc_->GetTrace(0);
    EXPECT_EQ(picked.GetPickP(), 150);
    EXPECT_EQ(picked.GetSnRatio(), 4.0);
    EXPECT_NEAR(picked.GetAmpPickup(), 2.0, 1e-6);
    EXPECT_EQ(doc_->GetSelectedIndex(), 1);
    EXPECT_EQ(Display().firstSample, 210);
    EXPECT_EQ(recorder_.hints, (std::vector<long>{kHintTraceHeader, kHintTraceEdit, kHintCompareEdit}));
    // A plain release in the overlay does nothing.
    recorder_.hints.clear();
    QTest::mouseClick(pane_, Qt::LeftButton, {}, Overlay(120));
    EXPECT_TRUE(recorder_.hints.empty());
}
