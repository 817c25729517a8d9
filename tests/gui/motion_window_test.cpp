// The particle-motion window, offscreen: the projections and the stereo pair on the recording
// surface, the animation commands, the timer, the drag rotation, the strip's window and its drag,
// the form's checks and buttons, and the form staying inactive.
#include "wave_window_fixture.h"

#include "app/motion_form.h"
#include "app/motion_frame.h"
#include "app/motion_view.h"
#include "app/trace3_view.h"
#include "core/vector3d.h"
#include "platform/data_exchange.h"
#include "platform/qt/resources.h"
#include "platform/qt/template_dialog.h"
#include "platform/recording_dc.h"
#include "resources/motion_commands.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>

#include <cmath>

using namespace platform;
using kelmu_test::ComponentRecord;
using kelmu_test::EllipseRecord;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;

namespace {

// Fixture whose tests start on an elliptical record of 1000 samples with the particle-motion
// window already opened by its command. A failed ASSERT in SetUp keeps the test body from running,
// so the bodies use motion_ without checking it again.
class MotionWindowTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        Load(EllipseRecord(1000));
        ASSERT_TRUE(app_->ExecuteCommand(ids::kWindowParticleMotion));
        // The cast relies on the command leaving the new window as the active child; another frame
        // type on top would give null and stop the test here.
        motion_ = dynamic_cast<CMotionFrame*>(Main().ActiveChildFrame());
        ASSERT_NE(motion_, nullptr);
        view_ = motion_->MotionView();
        // Runs the event loop briefly so that pending show, layout and paint events are handled
        // before a test sends mouse input or counts paints.
        QTest::qWait(20);
    }
    // Writing through this reference changes the settings but tells no view; a test that needs the
    // strip to follow calls UpdateViews afterwards.
    MotionSettings& Motion() { return *doc_->GetMotionSettings(); }
    bool Run(int id) { return app_->ExecuteCommand(id); }
    // Sends a fresh CmdUI along the application's command route, so the answer is the state a tool
    // bar button would get, with nothing left over from an earlier query.
    CmdUI State(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    // The records of one drawing of the motion pane.
    std::unique_ptr<RecordingDC> Drawn() {
        // OfKind hands out pointers to records, so a caller that keeps them must keep this surface
        // alive in a variable as well.
        auto dc = std::make_unique<RecordingDC>(Size{800, 800});
        view_->Draw(*dc);
        return dc;
    }
    // Changes the text of the field alone; the settings stay as they were until a button takes the
    // form over. The ASSERT leaves just this helper, not the calling test.
    void SetField(int id, const std::string& text) {
        auto* edit = qobject_cast<QLineEdit*>(DialogItem(motion_->Form()->Page(), id));
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromStdString(text));
    }
    // click() emits the signal before it returns, so the effect of a directly connected handler
    // can be checked on the next line.
    void Click(int id) {
        auto* button = qobject_cast<QPushButton*>(DialogItem(motion_->Form()->Page(), id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // A Qt scroll area receives its mouse and paint events on the viewport, so simulated input and
    // event filters have to go there and not to the view itself.
    QWidget* Pane() const { return view_->ScrollArea()->viewport(); }
    // Reads what the form shows, which can differ from Motion() while an edit is not yet stored;
    // tests compare the two to tell them apart.
    std::string ItemText(int id) const { return WidgetControls(motion_->Form()->Page()).Text(id); }

    // Both pointers are fetched anew in SetUp and are not owned here; they are valid while the
    // window is open.
    CMotionFrame* motion_ = nullptr;
    CMotionView* view_ = nullptr;
};

TEST_F(MotionWindowTest, TheWindowHoldsTheFormTheStripAndTheActiveMotionPane) {
    ASSERT_NE(motion_->Form(), nullptr);
    ASSERT_NE(motion_->Strip(), nullptr);
    ASSERT_NE(view_, nullptr);
    EXPECT_EQ(motion_->OuterSplitter()->widget(0), motion_->Form());
    EXPECT_EQ(motion_->InnerSplitter()->widget(0), motion_->Strip());
    EXPECT_EQ(motion_->InnerSplitter()->widget(1), view_);
    EXPECT_EQ(motion_->GetActiveView(), view_);
    // The tool bar: its tips after the line break, and the buttons no pane serves grey.
    QToolBar* bar = motion_->MotionToolBar();
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    // Separators are actions too, so they are skipped before counting. The data of each remaining
    // action is its command id.
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        ++buttons;
        if (a->data().toInt() == ids::kPlay) {
            EXPECT_EQ(a->toolTip().toStdString(), "Play");
        }
    }
    EXPECT_EQ(buttons, 15);
    EXPECT_TRUE(State(ids::kPlay).Enabled());
    // The last three ids also belong to buttons of the form, where a click works. Asked through
    // the command route they come back disabled, which is what greys them on the tool bar.
    for (const int id : {ids::kSpeedUp, ids::kSlowDown, ids::kFineMode, ids::kCoordinatePlanes,
                         ids::kPolarization, ids::kRotation})
        EXPECT_FALSE(State(id).Enabled()) << id;
    // The form loaded the settings.
    EXPECT_EQ(ItemText(ids::kMotionAzimuth), "-60");
    EXPECT_EQ(ItemText(ids::kMotionLength), "100");
}

// With azimuth -90 and dip 0 the expected points need no rotation: each panel is two sample
// components times the scale, added to the panel's centre.
TEST_F(MotionWindowTest, TwoDimensionalPanelsAreTheCoordinatePlanesSeenFromMinusNinety) {
    Motion().azimuth = -90.0f;
    Motion().dip = 0.0f;
    Motion().threeD = 0;
    Motion().position = 10;
    Motion().length = 50;
    const std::unique_ptr<RecordingDC> drawn = Drawn();
    const RecordingDC& dc = *drawn;
    const auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 3u);
    // x reaches 300: scale 0.7 x 3000 / 300 = 7. Panels XZ, YZ and XY.
    const double scale = 7.0;
    // XZ and YZ lie side by side; XY is centred between them, (4200 + 11200) / 2 = 7700, and 6500
    // units lower in y.
    const int centres[3][2] = {{4200, -3700}, {11200, -3700}, {7700, -10200}};
    // The first, a middle and the last of the 50 points, so that a shift at either end of the
    // window shows.
    for (int k : {0, 25, 49}) {
        // The ellipse has a period of 200 samples, and point k is sample 10 + k. For k = 0 the
        // angle is 18 degrees: x = 285.3 and z = 30.9, so the XZ point is expected near 4200 +
        // 1997 = 6197 and -3700 + 216 = -3484.
        const double a = 2.0 * 3.14159265358979 * (10 + k) / 200.0;
        const double x = 300.0 * std::cos(a), y = 200.0 * std::sin(a), z = 100.0 * std::sin(a);
        const double plane[3][2] = {{x, z}, {y, z}, {x, y}};
        for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(lines[p]->points.size(), 50u);
            // Device-independent coordinates are integers here, so the tolerance allows one unit
            // for rounding or truncation.
            EXPECT_NEAR(lines[p]->points[k].x, centres[p][0] + scale * plane[p][0], 1.01) << p << " " << k;
            EXPECT_NEAR(lines[p]->points[k].y, centres[p][1] + scale * plane[p][1], 1.01) << p << " " << k;
        }
    }
}

TEST_F(MotionWindowTest, ShortFlatOrMisnumberedRecordsReadNoSampleOutsideTheTraces) {
    // A window past the traces' end draws only the samples they hold.
    Motion().position = 980;
    // Samples 980 to 999 are what is left of the 1000, hence 20 points and not 100. The temporary
    // surface lives until the end of the statement, which is long enough for front().
    Motion().length = 100;
    EXPECT_EQ(Drawn()->OfKind(RecordKind::Polyline).front()->points.size(), 20u);
    // Trace numbers that name no trace: panels without a path.
    Motion().position = 0;
    // The record has traces 0 to 2, so 7 names none. The path disappears from all three panels,
    // including XY, which does not use z.
    Motion().zTrace = 7;
    EXPECT_TRUE(Drawn()->OfKind(RecordKind::Polyline).empty());
    Motion().zTrace = 2;
    // Flat components: the path at the centre, in 2-D and in 3-D.
    Load(ComponentRecord(300, [](int, int) { return 0.0; }));
    // With zero amplitude there is no range to scale by. The path must still be drawn, collapsed
    // onto the panel's centre, and not be lost to a division by zero.
    const std::unique_ptr<RecordingDC> flatDrawn = Drawn();
    const auto flat = flatDrawn->OfKind(RecordKind::Polyline);
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat[0]->points.front().x, 4200);
    EXPECT_EQ(flat[0]->points.front().y, -3700);
    Motion().threeD = 1;
    const std::unique_ptr<RecordingDC> pairDrawn = Drawn();
    // The 3-D path is drawn as single Line records, not polylines. The wide bound catches
    // coordinates that came from an infinite or undefined scale without fixing where the pair
    // lies.
    for (const DrawRecord* r : pairDrawn->OfKind(RecordKind::Line))
        for (const Point& p : r->points)
            EXPECT_LT(std::abs(p.x), 100000);
}

// The projection of (x, y, z) as the viewer computes it: left x, right x, y.
void Projected(float az, float dip, float separation, float x, float y, float z, float out[3]) {
    const float r = 3.14159265f / 180.0f;
    const float ca = std::cos(az * r), sa = std::sin(az * r), ce = std::cos(dip * r), se = std::sin(dip * r);
    // The azimuth turns x and y into u and v; the dip then tilts u against z, giving w along the
    // line of sight and h as height.
    const float u = x * ca + y * sa, v = -x * sa + y * ca;
    const float w = u * ce + z * se, h = -u * se + z * ce;
    const float k = 1.0f / (30000.0f - x);
    // The eyes differ in the sign of the 4250 offset, which makes the parallax grow with w. The
    // right picture is also moved by 100 units for each millimetre of separation.
    out[0] = v + w * (v - 4250.0f) * k + 3200.0f;
    out[1] = v + w * (v + 4250.0f) * k + 3200.0f + 100.0f * separation;
    out[2] = h + h * w / (30000.0f - h) - 4200.0f;
}

TEST_F(MotionWindowTest, StereoPairIsRedBlueOnBlackBelowTenMillimetresAndBlueOnWhiteAbove) {
    Motion().threeD = 1;
    Motion().azimuth = -60.0f;
    Motion().dip = 30.0f;
    Motion().position = 0;
    Motion().length = 40;
    // Five is below the limit of ten, so the two pictures overlap and are told apart by colour.
    Motion().separation = 5;
    {
        const std::unique_ptr<RecordingDC> drawn = Drawn();
        const RecordingDC& dc = *drawn;
        const auto fills = dc.OfKind(RecordKind::FillRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0]->brush.color, kBlack);
        // Forty samples make 39 segments, each drawn once for either eye: 2 + 6 + 78 = 86 lines.
        const auto lines = dc.OfKind(RecordKind::Line);
        // Two diameters of the indicator, six axis lines, then the path in pairs.
        ASSERT_EQ(lines.size(), 2u + 6u + 2u * 39u);
        // The path starts after the 8 fixed lines, and left and right alternate, so even indices
        // are the left eye and odd ones the right.
        const DrawRecord& left = *lines[8];
        const DrawRecord& right = *lines[9];
        EXPECT_EQ(left.pen.color, Rgb(255, 0, 0));
        EXPECT_EQ(right.pen.color, Rgb(0, 0, 255));
        // The first path point: x = 300 cos 0 = 300 of the bound 300, F = 2000 / 300.
        float want[3];
        // For this point u = 1000, v = 1732, w = 866 and h = -500, which gives about 4854 for the
        // left x, 5617 for the right x and -4714 for y.
        Projected(-60.0f, 30.0f, 5.0f, 2000.0f, 0.0f, 0.0f, want);
        EXPECT_NEAR(left.points[0].x, want[0], 1.01);
        EXPECT_NEAR(right.points[0].x, want[1], 1.01);
        EXPECT_NEAR(left.points[0].y, want[2], 1.01);
    }
    // Above the limit the background is not filled and both eyes use the same blue, so position
    // alone separates them.
    Motion().separation = 40;
    const std::unique_ptr<RecordingDC> drawn = Drawn();
    const RecordingDC& dc = *drawn;
    EXPECT_TRUE(dc.OfKind(RecordKind::FillRect).empty());
    const auto lines = dc.OfKind(RecordKind::Line);
    ASSERT_EQ(lines.size(), 2u + 6u + 2u * 39u);
    for (std::size_t i = 8; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]->pen.color, Rgb(0, 0, 255)) << i;
    float want[3];
    Projected(-60.0f, 30.0f, 40.0f, 2000.0f, 0.0f, 0.0f, want);
    // Same point as before with 4000 units of shift in place of 500: the right x moves from about
    // 5617 to 9117.
    EXPECT_NEAR(lines[9]->points[0].x, want[1], 1.01);
}

// The kinds exclude each other: repeating a command switches its kind back to 0, while another
// command replaces the running kind directly.
TEST_F(MotionWindowTest, RotateCommandsToggleAndCheckTheirKind) {
    ASSERT_TRUE(Run(ids::kRotateAz));
    EXPECT_EQ(Motion().animationKind, 1);
    EXPECT_TRUE(State(ids::kRotateAz).Checked());
    ASSERT_TRUE(Run(ids::kRotateAz));
    EXPECT_EQ(Motion().animationKind, 0);
    // Switched on once more so that the next command meets a running kind and not the stopped
    // state.
    ASSERT_TRUE(Run(ids::kRotateAz));
    ASSERT_TRUE(Run(ids::kRotateAd));
    EXPECT_EQ(Motion().animationKind, 2);
    EXPECT_FALSE(State(ids::kRotateAz).Checked());
    EXPECT_TRUE(State(ids::kRotateAd).Checked());
    ASSERT_TRUE(Run(ids::kRotateFunction));
    EXPECT_EQ(Motion().animationKind, 3);
}

TEST_F(MotionWindowTest, TicksStepTheWindowAndTellTheStripStopKillsTheTimer) {
    // Declared before the frame it is attached through, so it is destroyed after it.
    HintRecorder hints;
    HintRecorder* recorder = &hints;
    AttachingFrame other;
    other.Attach(doc_, recorder);
    Motion().position = 0;
    Motion().step = 7;
    // One tick by direct call, which makes the result exact: 0 + 7 = 7. The hint that follows is
    // the one for the strip's window, and the strip has already taken over the new start.
    view_->OnTimer(1);
    EXPECT_EQ(Motion().position, 7);
    ASSERT_FALSE(recorder->hints.empty());
    EXPECT_EQ(recorder->hints.back(), kHintTrace3Window);
    EXPECT_EQ(motion_->Strip()->m_windowFirst, 7);

    ASSERT_TRUE(Run(ids::kPlay));
    EXPECT_TRUE(view_->IsTimerRunning(1));
    // How many ticks fall into this wait depends on the machine, so the test asks for progress and
    // not for a position.
    QTest::qWait(180);
    EXPECT_GT(Motion().position, 7);
    ASSERT_TRUE(Run(ids::kStop));
    EXPECT_FALSE(view_->IsTimerRunning(1));
    EXPECT_EQ(recorder->hints.back(), kHintMotionEdit);
    // A second stop with no timer running is still a handled command and changes nothing.
    ASSERT_TRUE(Run(ids::kStop));
    EXPECT_FALSE(view_->IsTimerRunning(1));
    // Stepping commands.
    ASSERT_TRUE(Run(ids::kToBegin));
    EXPECT_EQ(Motion().position, 0);
    // The timer left the position at an unknown place; after the return to 0, one step forward and
    // one back are exact again.
    ASSERT_TRUE(Run(ids::kStepForward));
    EXPECT_EQ(Motion().position, 7);
    ASSERT_TRUE(Run(ids::kStepBack));
    EXPECT_EQ(Motion().position, 0);
}

TEST_F(MotionWindowTest, ADragOfThirtyPixelsUpRaisesTheDipAtMostToNinety) {
    Motion().dip = 30.0f;
    Motion().azimuth = 0.0f;
    const QPoint start(200, 200);
    QTest::mousePress(Pane(), Qt::LeftButton, {}, start);
    // Five pixels each way stay under the drag threshold, so neither angle moves.
    QTest::mouseMove(Pane(), QPoint(205, 195));
    EXPECT_FLOAT_EQ(Motion().dip, 30.0f);
    EXPECT_FLOAT_EQ(Motion().azimuth, 0.0f);
    // Thirty pixels up from the press add about 30 degrees, 30 + 30 = 60; the tolerance leaves one
    // degree for where the drag starts counting.
    QTest::mouseMove(Pane(), QPoint(200, 170));
    EXPECT_NEAR(Motion().dip, 60.0f, 1.01);
    // Seventy pixels up would give about 100 degrees, so the dip stops at its limit of 90.
    QTest::mouseMove(Pane(), QPoint(200, 130));
    EXPECT_FLOAT_EQ(Motion().dip, 90.0f);
    QTest::mouseRelease(Pane(), Qt::LeftButton, {}, QPoint(200, 130));
}

TEST_F(MotionWindowTest, AFormRefreshAloneDoesNotRepaintTheMotionPane) {
    class PaintCounter : public QObject {
    public:
        // Returning false passes the event on, so the pane still paints while it is being counted.
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
        int paints = 0;
    } counter;
    Pane()->installEventFilter(&counter);
    // Lets paints left over from opening the window arrive before the counter is set to zero.
    QTest::qWait(30);
    counter.paints = 0;
    doc_->UpdateViews(kHintMotionForm);
    QTest::qWait(30);
    EXPECT_EQ(counter.paints, 0);
    // The counterpart that must repaint; without it, a filter that saw nothing would also satisfy
    // the zero above.
    doc_->UpdateViews(kHintMotion);
    QTest::qWait(30);
    EXPECT_GT(counter.paints, 0);
    Pane()->removeEventFilter(&counter);
}

TEST_F(MotionWindowTest, TheStripsDragWritesTheMotionWindowAndTellsEveryPaneOnRelease) {
    CTrace3View* strip = motion_->Strip();
    HintRecorder hints;
    HintRecorder* recorder = &hints;
    AttachingFrame other;
    other.Attach(doc_, recorder);
    Motion().position = 100;
    Motion().length = 100;
    // The position and length were written straight into the settings, so the strip has to be told
    // before its picture is rendered.
    doc_->UpdateViews(kHintTrace3);
    strip->RenderBacking();
    ASSERT_GT(strip->m_xScale, 0.0);
    QWidget* viewport = strip->ScrollArea()->viewport();
    // Gives the device point in the middle of sample s, half a sample width past its left edge.
    // With a scale of zero each sample would land on the same pixel, hence the check before.
    auto device = [&](std::int64_t s) {
        return strip->LogicalToDevice(
            Point{static_cast<int>(s * strip->m_xScale + strip->m_xScale / 2), -500});
    };
    // Sample 150 is in the middle of the window 100 to 199, away from both ends, so the press
    // takes hold of the whole window.
    const QPoint grab = device(150);
    QTest::mousePress(viewport, Qt::LeftButton, {}, grab);
    EXPECT_EQ(strip->m_dragMode, 3);
    QTest::mouseMove(viewport, device(250));
    // The pointer moved by 100 samples, so the window goes from 100 to 200 with its length kept.
    // Two samples of slack cover the rounding to pixels.
    EXPECT_NEAR(Motion().position, 200, 2);
    EXPECT_EQ(Motion().length, 100);
    // Emptied after the move, so the hint found below must come from the release.
    recorder->hints.clear();
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, device(250));
    ASSERT_FALSE(recorder->hints.empty());
    EXPECT_EQ(recorder->hints.back(), 4304);
    EXPECT_EQ(strip->m_dragMode, 0);
}

TEST_F(MotionWindowTest, TheFormRefusesOutOfRangeValuesAndTraceNumbersPastTheRecord) {
    CFrmVwMotion& form = *motion_->Form();
    struct Case {
        int id;
        const char* text;
        bool ok;
    };
    // Values at and just past the limits: step up to 200, length up to 512, dip up to 90,
    // separation up to 100, and trace numbers up to 2 for a record of three traces.
    const Case cases[] = {
        {ids::kMotionStep, "0", false},         {ids::kMotionStep, "201", false},
        {ids::kMotionStep, "200", true},        {ids::kMotionLength, "600", false},
        {ids::kMotionLength, "512", true},      {ids::kMotionXTrace, "3", false},
        {ids::kMotionZTrace, "2", true},        {ids::kMotionDip, "91", false},
        {ids::kMotionSeparation, "101", false},
    };
    for (const Case& c : cases) {
        ControlTexts controls;
        // Each round starts again from the settings, so a value accepted in the round before does
        // not carry over.
        form.OnUpdate(nullptr, 0);
        // The load fills the fields with valid values first. One field is then changed, so a
        // refusal can come from that field alone and FailedControl must name it.
        DataExchange load(controls, false);
        form.DoDataExchange(load, 3);
        controls.SetText(c.id, c.text);
        DataExchange save(controls, true);
        form.DoDataExchange(save, 3);
        EXPECT_EQ(save.Ok(), c.ok) << c.id << " " << c.text;
        if (!c.ok) {
            EXPECT_EQ(save.FailedControl(), c.id);
        }
    }
    // "&OK" with a trace number past the record: the prompt, nothing stored.
    const int step = Motion().step;
    SetField(ids::kMotionXTrace, "5");
    // A valid step next to the bad trace number: if the form stored field by field, this 9 would
    // get through.
    SetField(ids::kMotionStep, "9");
    Click(ids::kMotionApply);
    ASSERT_FALSE(prompter_.Texts().empty());
    EXPECT_NE(prompter_.Texts().back().find("between 0 and 2"), std::string::npos)
        << prompter_.Texts().back();
    EXPECT_EQ(Motion().xTrace, 0);
    EXPECT_EQ(Motion().step, step);
}

TEST_F(MotionWindowTest, FormButtonsStoreFindRotateAndReturnToThePlanes) {
    // "&OK" stores the form and 3-D.
    SetField(ids::kMotionStep, "9");
    motion_->Form()->SetThreeD(true);
    Click(ids::kMotionApply);
    EXPECT_EQ(Motion().step, 9);
    EXPECT_EQ(Motion().threeD, 1);
    // "XZ.YZ.XY" after editing a trace number: the edit discarded, 2-D at -90 / 0.
    SetField(ids::kMotionXTrace, "1");
    Click(ids::kCoordinatePlanes);
    // The 1 typed above was not stored, and the form shows the settings' 0 again.
    EXPECT_EQ(Motion().xTrace, 0);
    EXPECT_FLOAT_EQ(Motion().azimuth, -90.0f);
    EXPECT_FLOAT_EQ(Motion().dip, 0.0f);
    EXPECT_EQ(Motion().threeD, 0);
    EXPECT_EQ(ItemText(ids::kMotionXTrace), "0");
    EXPECT_FALSE(motion_->Form()->IsThreeD());
    // Polarization fills the form only; the settings wait for "&OK".
    Click(ids::kPolarization);
    EXPECT_NE(ItemText(ids::kMotionAzimuth), "-90");
    EXPECT_FLOAT_EQ(Motion().azimuth, -90.0f);
    // Rotation by 90 / 0 turns (X, Y) into (Y, -X).
    const float x = doc_->GetTrace(0)->GetSamples()[50];
    const float y = doc_->GetTrace(1)->GetSamples()[50];
    // With sin = 1 and cos = 0, x cos + y sin becomes y and -x sin + y cos becomes -x.
    SetField(ids::kMotionAzimuth, "90");
    SetField(ids::kMotionDip, "0");
    Click(ids::kRotation);
    EXPECT_NEAR(doc_->GetTrace(0)->GetSamples()[50], y, 1e-3);
    EXPECT_NEAR(doc_->GetTrace(1)->GetSamples()[50], -x, 1e-3);
}

TEST_F(MotionWindowTest, AClickOnTheFormLeavesTheMotionPaneActive) {
    auto* edit = qobject_cast<QLineEdit*>(DialogItem(motion_->Form()->Page(), ids::kMotionStep));
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::mouseClick(motion_->Form(), Qt::LeftButton);
    EXPECT_EQ(motion_->GetActiveView(), view_);
    // Even an explicit request for the form is turned down, so commands keep reaching the motion
    // pane.
    motion_->SetActiveView(motion_->Form());
    EXPECT_EQ(motion_->GetActiveView(), view_);
}

} // namespace
