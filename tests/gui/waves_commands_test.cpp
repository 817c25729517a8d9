// The waveform view's commands through the program's command route: display settings with their check
// marks and hints, the trace clipboard between two windows, trace edits, resampling into a new
// document, sorting with its shared flag, and the AE commands on records with and without a locator.
#include "wave_window_fixture.h"

#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/waves_view.h"
#include "formats/ae_locator.h"
#include "formats/ae_record.h"
#include "platform/command.h"
#include "platform/qt/app.h"
#include "platform/qt/loop_guard.h"
#include "platform/qt/main_frame.h"
#include "plot/ui/qz_frame.h"
#include "resources/view_commands.h"
#include "wave/sac_header.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;
using wave_window::RampRecord;

namespace {

// A set-up of n sensors at (i, 2i, 3i) with factor 1; the event file is open. Locate gives the event
// of `located` channels, origin time 1.0 and travel times 0.1 k.
class FakeLocator : public AELocator {
public:
    // The number of sensors and the number of located channels are independent, so a test can have
    // 144 sensors and still an event of 5 channels.
    explicit FakeLocator(int n, int located = 5) : n_(n), located_(located) {}
    bool ReadPad(const std::string&) override { return true; }
    bool HasSensorSet() const override { return true; }
    int GetSensorCount() const override { return n_; }
    // The three axes have different factors, so a single number tells which sensor and axis it
    // came from: z = 381 can be sensor 127 and not its neighbour.
    void GetSensorPosition(int i, double xyz[3]) const override {
        xyz[0] = i;
        xyz[1] = 2.0 * i;
        xyz[2] = 3.0 * i;
    }
    std::string GetSensorName(int) const override { return "S"; }
    float GetSensorFactor(int) const override { return 1.0f; }
    int GetLocationMethod() const override { return 5; }
    int GetPickingParameter() const override { return 0; }
    AEEventValues GetEvent() const override { return event_; }
    void SetEvent(const AEEventValues& e) override { event_ = e; }
    void ClearEvent() override { event_ = {}; }
    // The pick values are dropped and the channel is kept, which is enough to count the stored
    // picks and to find the highest channel asked for.
    void SetPick(float, float, float, float, std::int8_t, int channel) override {
        channels.push_back(channel);
    }
    // All entries are filled, also those beyond the located channels, so a caller must stop at M
    // by itself. The order is the identity: entry 3 is channel 3 with travel time 0.3, which gives
    // an arrival of 1.3.
    int Locate(float*) override {
        event_.M = located_;
        event_.t0 = 1.0f;
        event_.x = 10.0f;
        event_.y = 20.0f;
        event_.z = 30.0f;
        for (int k = 0; k < kAEEventEntries; ++k) {
            event_.order[k] = static_cast<std::int8_t>(k);
            event_.travelTime[k] = 0.1f * static_cast<float>(k);
        }
        return 1;
    }
    // Both ways of locating give the same event, so the expected numbers do not depend on which
    // one the program chooses.
    int LocateByOppositePairs(float* r) override { return Locate(r); }
    bool IsEventFileOpen() const override { return true; }
    bool ReadEventRecord(int, AEEventValues&) override { return false; }
    // Just the event number is kept, so a test can see whether and under which number an event was
    // stored.
    int StoreEvent(int n) override {
        stored.push_back(n);
        return 1;
    }

    std::vector<int> channels;
    std::vector<int> stored;

private:
    int n_;
    int located_;
    AEEventValues event_;
};

// An AE record of n ramp traces over the locator (null: an AE record without a set-up).
std::unique_ptr<QZ_WaveDataAE> AeRampRecord(int n, AELocator* locator) {
    // The traces are cloned because the ramp record owns its own and is destroyed on return.
    auto d = std::make_unique<QZ_WaveDataAE>(locator);
    std::unique_ptr<QZ_WaveData> ramp = RampRecord(n);
    for (int i = 0; i < n; ++i)
        d->AddTrace(ramp->GetTrace(i)->Clone());
    return d;
}

class WavesCommandsTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since it provides the document that the recorder is
        // attached to. From then on the recorder gets the hints that the document sends to its
        // other views.
        WaveWindowTest::SetUp();
        recorderFrame_ = new AttachingFrame;
        recorderFrame_->Attach(doc_, &recorder_);
        // The sort flag is static and outlives a test. Without this reset, the first Sorting of a
        // test would depend on how many times an earlier one sorted.
        CWavesView::SetSortByPickNext(true);
    }
    void TearDown() override {
        // The recorder's frame goes before the application, while the document that its view is
        // attached to still exists.
        delete recorderFrame_;
        WaveWindowTest::TearDown();
    }
    // Asks the route of the active window, as a menu or a tool bar would.
    CmdUI State(int id) {
        // A fresh item each time, so no enabled state or check mark is left from an earlier
        // question.
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    bool Run(int id) { return app_->ExecuteCommand(id); }
    // A copy of the SAC fixture under another name, opened in a second window (then the active one).
    CWavesView* OpenSecondWindow() {
        // QFile::copy does not overwrite, so this works once per test; the temporary folder is new
        // for each. A failed copy, a refused open or another kind of window gives null, and
        // callers assert the result.
        const std::string path = tempDir_.filePath("second.sac").toStdString();
        if (!QFile::copy(QString::fromStdString(kelmu_test::DataPath("sac", "test.sac")),
                         QString::fromStdString(path)))
            return nullptr;
        dialogs_.QueueFile(path);
        if (!app_->ExecuteCommand(ids::kFileOpen))
            return nullptr;
        auto* frame = dynamic_cast<CWaveFrame*>(Main().ActiveChildFrame());
        return frame ? dynamic_cast<CWavesView*>(frame->MainTabs()->widget(0)) : nullptr;
    }
    // The view's window in front, the view its active one.
    void Activate(CWavesView* view) {
        // Both steps are needed, because a command goes to the active window and there to its
        // active view. An ASSERT in this helper ends the helper alone, and the calling test runs
        // on with the failure recorded.
        QZ_Frame* frame = QZ_Frame::FrameOf(view);
        ASSERT_NE(frame, nullptr);
        frame->ActivateFrame();
        frame->SetActiveView(view);
        QTest::qWait(10);
        ASSERT_EQ(Main().ActiveChildFrame(), frame);
    }
    std::vector<long>& Hints() { return recorder_.hints; }

    QTemporaryDir tempDir_;
    HintRecorder recorder_;
    AttachingFrame* recorderFrame_ = nullptr;
};

} // namespace

TEST_F(WavesCommandsTest, DisplayCommandsSetTheirValueWithCheckMarkAndHint) {
    Load(RampRecord(3));
    using Get = std::function<int(const WaveDisplay&)>;
    using Set = std::function<void(WaveDisplay&, int)>;
    // The settings are fields of different types, int and 16-bit. The pairs of functions hide
    // that, so one table can drive them all.
    const Get plot = [](const WaveDisplay& d) { return d.plotType; };
    const Set setPlot = [](WaveDisplay& d, int v) { d.plotType = v; };
    const Get weight = [](const WaveDisplay& d) { return d.lineWeight; };
    const Set setWeight = [](WaveDisplay& d, int v) { d.lineWeight = static_cast<std::int16_t>(v); };
    const Get color = [](const WaveDisplay& d) { return d.lineColor; };
    const Set setColor = [](WaveDisplay& d, int v) { d.lineColor = static_cast<std::int16_t>(v); };
    const Get norm = [](const WaveDisplay& d) { return d.normalize; };
    const Set setNorm = [](WaveDisplay& d, int v) { d.normalize = v; };
    const Get clip = [](const WaveDisplay& d) { return d.clipPercent; };
    const Set setClip = [](WaveDisplay& d, int v) { d.clipPercent = v; };
    const Get shade = [](const WaveDisplay& d) { return d.shade; };
    const Set setShade = [](WaveDisplay& d, int v) { d.shade = static_cast<std::int16_t>(v); };
    const Get left = [](const WaveDisplay& d) { return d.leftLabels; };
    const Set setLeft = [](WaveDisplay& d, int v) { d.leftLabels = v; };
    const Get right = [](const WaveDisplay& d) { return d.rightLabels; };
    const Set setRight = [](WaveDisplay& d, int v) { d.rightLabels = v; };
    const Get timer = [](const WaveDisplay& d) { return d.timerInterval; };
    const Set setTimer = [](WaveDisplay& d, int v) { d.timerInterval = v; };
    struct Case {
        int id;
        Get get;
        Set set;
        int start;
        int after;
        bool checked; // the item's check mark afterwards
        long hint;    // -1: no hint to the other views
    };
    // A row whose start equals its end shows that an unchanged value sends no hint. The colour,
    // clip and timer rows send none even though the value changes, while plot type, line weight,
    // shade and label changes send hint 1.
    const Case cases[] = {
        {ids::kTypeHatchWave, plot, setPlot, 1, 3, true, 1},
        {ids::kTypeHatchContourWave, plot, setPlot, 1, 7, true, 1},
        {ids::kTypeWave, plot, setPlot, 1, 1, true, -1}, // unchanged: nothing sent
        {ids::kLineWeight05, weight, setWeight, 10, 50, true, 1},
        {ids::kLineWeight1P, weight, setWeight, 10, 0, true, 1},
        {ids::kColor16, color, setColor, 0, 16, true, -1},
        {ids::kColorRedBlue, color, setColor, 0, 2, true, -1},
        {ids::kNormalizeMaximum, norm, setNorm, 0, 1, true, 1},
        {ids::kNormalizePickup, norm, setNorm, 2, 2, true, -1},
        {ids::kClipNone, clip, setClip, 45, 0, true, -1},
        // The clip toggles compare with their own value only.
        {ids::kClip045, clip, setClip, 0, 45, true, -1},
        {ids::kClip045, clip, setClip, 45, 0, false, -1},
        {ids::kClip09, clip, setClip, 45, 90, true, -1},
        {ids::kShadeNone, shade, setShade, 1, 0, true, 1},
        {ids::kShadePlus, shade, setShade, 0, 1, true, 1},
        {ids::kShadeMinus, shade, setShade, 1, -1, true, 1},
        {ids::kShadeMinus, shade, setShade, -1, 0, false, 1},
        {ids::kLabelLeft, left, setLeft, 1, 0, false, 1},
        {ids::kLabelRight, right, setRight, 0, 1, true, 1},
        {ids::kTimer200, timer, setTimer, 50, 200, true, -1},
        {ids::kTimer500, timer, setTimer, 500, 500, true, -1},
    };
    for (const Case& c : cases) {
        WaveDisplay& d = *doc_->GetDisplay();
        // The start value is written straight into the display, past the commands, so it sends no
        // hint of its own. The clearing after it removes what the previous row left.
        c.set(d, c.start);
        Hints().clear();
        ASSERT_TRUE(Run(c.id)) << c.id;
        EXPECT_EQ(c.get(d), c.after) << c.id;
        // The state is asked for after the command, so the check mark must follow the new value. A
        // toggle that has switched its value off is enabled but not checked.
        const CmdUI ui = State(c.id);
        EXPECT_TRUE(ui.Enabled()) << c.id;
        EXPECT_EQ(ui.Checked(), c.checked) << c.id;
        if (c.hint < 0)
            EXPECT_TRUE(Hints().empty()) << c.id;
        else
            EXPECT_EQ(Hints(), std::vector<long>{c.hint}) << c.id;
    }
    // "L and R" toggles both and has no check mark; the surface map is the view's own.
    WaveDisplay& d = *doc_->GetDisplay();
    // The two sides start out different to show that each is flipped by itself: 1 and 0 become 0
    // and 1, and are not set to a common value.
    d.leftLabels = 1;
    d.rightLabels = 0;
    ASSERT_TRUE(Run(ids::kLabelBoth));
    EXPECT_EQ(d.leftLabels, 0);
    EXPECT_EQ(d.rightLabels, 1);
    EXPECT_FALSE(State(ids::kLabelBoth).Checked());
    Hints().clear();
    ASSERT_TRUE(Run(ids::kSurfaceMap));
    // This mode is a member of the view and not of the document's display, yet the change is still
    // announced to the other views with hint 1.
    EXPECT_EQ(view_->m_surfaceMode, 1);
    EXPECT_TRUE(State(ids::kSurfaceMap).Checked());
    EXPECT_EQ(Hints(), std::vector<long>{1});
}

TEST_F(WavesCommandsTest, TheOptionPopUpShowsTheCheckMarksAndTheDisabledItems) {
    Load(RampRecord(3));
    doc_->GetDisplay()->plotType = 3;
    // The check marks and disabled items are those of the moment of building, so the display is
    // changed first and the menu is built again after each later change.
    std::unique_ptr<QMenu> menu = view_->BuildContextMenu();
    ASSERT_EQ(menu->title().toStdString(), "OPTION");
    // Searches submenus depth first and gives null when nothing matches. An entry that opens a
    // submenu is entered and not compared, and the text must match in full, with its ampersand.
    const auto find = [](QMenu* m, const std::string& text) -> QAction* {
        // The lambda calls itself, which a plain auto variable does not allow; hence the
        // std::function.
        std::function<QAction*(QMenu*)> walk = [&](QMenu* in) -> QAction* {
            for (QAction* a : in->actions()) {
                if (a->menu()) {
                    if (QAction* found = walk(a->menu()))
                        return found;
                } else if (a->text().toStdString() == text) {
                    return a;
                }
            }
            return nullptr;
        };
        return walk(m);
    };
    QAction* hatchWave = find(menu.get(), "Hatch+Wave");
    ASSERT_NE(hatchWave, nullptr);
    EXPECT_TRUE(hatchWave->isChecked());
    EXPECT_FALSE(find(menu.get(), "Wave")->isChecked());
    // Rank for hatch plot asks through its parameter dialog.
    EXPECT_TRUE(find(menu.get(), "Rank for hatch plot")->isEnabled());
    EXPECT_TRUE(find(menu.get(), "Auto Pickup")->isEnabled());
    // Chosen from the menu, an item runs through the route.
    find(menu.get(), "Contour")->trigger();
    EXPECT_EQ(doc_->GetDisplay()->plotType, 4);

    // The region is set directly, without a mouse move over the window. It decides which pop-up is
    // built: here 1 gives TRACE, and 3 further down gives Graph2.
    view_->m_cursorRegion = 1;
    // The assignment destroys the earlier menu and its actions, so pointers found in it must not
    // be used after this.
    menu = view_->BuildContextMenu();
    ASSERT_EQ(menu->title().toStdString(), "TRACE");
    EXPECT_FALSE(find(menu.get(), "&Paste Trace(Before)")->isEnabled()); // nothing copied yet
    EXPECT_FALSE(find(menu.get(), "Mask as shooting trace (Pulse31)")->isEnabled());
    EXPECT_FALSE(find(menu.get(), "Mask as shooting trace")->isEnabled()); // no locator
    EXPECT_TRUE(find(menu.get(), "&Copy Selected Trace")->isEnabled());
    view_->m_cursorRegion = 3;
    menu = view_->BuildContextMenu();
    ASSERT_EQ(menu->title().toStdString(), "Graph2");
    EXPECT_FALSE(find(menu.get(), "Property")->isEnabled());
}

TEST_F(WavesCommandsTest, TheSortingFlagIsSharedByEveryWindow) {
    // Called once for each window, because a document takes ownership of its record. The two are
    // equal, so a difference in order can come from the sorting alone.
    auto picked = [] {
        std::unique_ptr<QZ_WaveData> d = RampRecord(4);
        const int picks[] = {300, 0, 100, 200}; // trace 1 has no pick
        for (int i = 0; i < 4; ++i)
            d->GetTrace(i)->GetHeader().PICKUP = picks[i];
        return d;
    };
    Load(picked());
    CWavesView* second = OpenSecondWindow();
    ASSERT_NE(second, nullptr);
    CKelmuDoc* other = second->GetDocument();
    other->SetWaveData(picked());
    other->ResetView();
    other->UpdateAllViews(nullptr, 0);

    // The picks 300, 0, 100, 200 in rising order give traces 2, 3 and 0. Trace 1 has no pick and
    // goes to the end, although its 0 is the smallest number.
    const std::vector<int> byPick = {2, 3, 0, 1};
    const std::vector<int> fileOrder = {0, 1, 2, 3};
    auto order = [](CKelmuDoc* d) {
        return std::vector<int>(d->GetDisplayOrder(), d->GetDisplayOrder() + 4);
    };
    // Opening the second window made it the active one, so the first must be brought back or the
    // command would sort the other document.
    Activate(view_);
    Hints().clear();
    ASSERT_TRUE(Run(ids::kSorting));
    EXPECT_EQ(order(doc_), byPick);
    EXPECT_EQ(Hints(), std::vector<long>{1});
    // The next Sorting, in the other window, restores its file order.
    Activate(second);
    // This window was not sorted yet, so its order does not change, but the shared flag flips. The
    // four runs alternate: by pick here, file order there, by pick there, file order here.
    ASSERT_TRUE(Run(ids::kSorting));
    EXPECT_EQ(order(other), fileOrder);
    ASSERT_TRUE(Run(ids::kSorting));
    EXPECT_EQ(order(other), byPick);
    Activate(view_);
    ASSERT_TRUE(Run(ids::kSorting));
    EXPECT_EQ(order(doc_), fileOrder);
}

TEST_F(WavesCommandsTest, TheTraceClipboardCarriesACopyIntoAnotherWindow) {
    ASSERT_NE(doc_->GetTrace(0)->GetSacHeader(), nullptr);
    const int n = doc_->GetTrace(0)->GetSampleCount();
    // A copy of the samples from before the commands, so that the pasted traces are compared with
    // values no command can have changed.
    const std::vector<float> samples(doc_->GetTrace(0)->GetSamples(), doc_->GetTrace(0)->GetSamples() + n);
    EXPECT_FALSE(State(ids::kPasteTraceAfter).Enabled());
    ASSERT_TRUE(Run(ids::kCopyTrace));
    QZ_WaveTrace* clip = app_->GetClipboardTrace();
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetSacHeader(), nullptr);
    // Different addresses show that the header was copied with the trace. A shared one would tie
    // the clipboard to the life of the first document.
    EXPECT_NE(clip->GetSacHeader(), doc_->GetTrace(0)->GetSacHeader());

    CWavesView* second = OpenSecondWindow();
    ASSERT_NE(second, nullptr);
    CKelmuDoc* other = second->GetDocument();
    std::unique_ptr<QZ_WaveData> ramp = RampRecord(2);
    other->SetWaveData(std::move(ramp));
    other->ResetView();
    other->SelectTrace(1);
    other->UpdateAllViews(nullptr, 0);
    ASSERT_TRUE(State(ids::kPasteTraceBefore).Enabled());
    // With trace 1 selected, this puts the copy at index 1 and moves ramp 1 to index 2. The
    // selection is still index 1, now the copy, so the next paste goes to index 2 and ramp 1 ends
    // at index 3.
    ASSERT_TRUE(Run(ids::kPasteTraceBefore));
    ASSERT_TRUE(Run(ids::kPasteTraceAfter));
    ASSERT_EQ(other->GetTraceCount(), 4);
    // The selection stays at 1: ramp 0, the copy before, the copy after it, ramp 1.
    EXPECT_EQ(other->GetTrace(0)->GetSample(5), 5.0f);
    // Trace k of the ramp record holds 100 k + i at sample i, so 105 at sample 5 marks ramp trace
    // 1.
    EXPECT_EQ(other->GetTrace(3)->GetSample(5), 105.0f);
    for (int k : {1, 2}) {
        const QZ_WaveTrace* t = other->GetTrace(k);
        ASSERT_EQ(t->GetSampleCount(), n) << k;
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), t->GetSamples())) << k;
        ASSERT_NE(t->GetSacHeader(), nullptr) << k;
        // Each paste makes its own copy of the clipboard trace, so the clipboard can be pasted
        // again and can be replaced without harm to the traces pasted before.
        EXPECT_NE(t->GetSacHeader(), clip->GetSacHeader()) << k;
        EXPECT_EQ(t->GetSacHeader()->npts, n) << k;
    }
    EXPECT_GT(other->GetWaveData()->GetModCount(), 0);
    // A second copy replaces the first.
    other->SelectTrace(3);
    ASSERT_TRUE(Run(ids::kCopyTrace));
    // The ramp trace has 1000 samples and no SAC header, so nothing of the earlier clipboard trace
    // may remain.
    EXPECT_EQ(app_->GetClipboardTrace()->GetSampleCount(), 1000);
    EXPECT_EQ(app_->GetClipboardTrace()->GetSample(5), 105.0f);
    EXPECT_EQ(app_->GetClipboardTrace()->GetSacHeader(), nullptr);
    // Cut: the copy, then the trace goes; the new last trace is selected.
    other->SelectTrace(2);
    // The first cut takes the second pasted copy, which leaves ramp 0, a copy and ramp 1. The
    // second cut takes ramp 1 at index 2; that index is then past the end, so the selection falls
    // back to 1 and the clipboard holds the 105.
    ASSERT_TRUE(Run(ids::kCutTrace));
    other->SelectTrace(2);
    ASSERT_TRUE(Run(ids::kCutTrace));
    EXPECT_EQ(other->GetTraceCount(), 2);
    EXPECT_EQ(other->GetSelectedIndex(), 1);
    EXPECT_EQ(app_->GetClipboardTrace()->GetSample(5), 105.0f);
}

TEST_F(WavesCommandsTest, RemoveDcAndSmoothingWorkOnTheSampleWindow) {
    Load(RampRecord(2));
    doc_->SelectTrace(1);
    view_->m_windowFirst = 10;
    view_->m_windowLast = 20;
    Hints().clear();
    ASSERT_TRUE(Run(ids::kRemoveDc));
    // Trace 1 is 100 + i: the mean of samples 10 .. 20 is 115.
    EXPECT_FLOAT_EQ(doc_->GetTrace(1)->GetSample(15), 0.0f);
    // The mean comes from the window but is taken off the whole trace: sample 0 lies outside the
    // window and becomes 100 - 115 = -15. Trace 0 is not selected and keeps its values.
    EXPECT_FLOAT_EQ(doc_->GetTrace(1)->GetSample(0), -15.0f);
    EXPECT_FLOAT_EQ(doc_->GetTrace(0)->GetSample(15), 15.0f);
    EXPECT_EQ(Hints(), std::vector<long>{265});
    // The version for all traces uses the same window on each: trace 0 has a mean of 15 there. For
    // trace 1 the mean is already 0.
    ASSERT_TRUE(Run(ids::kRemoveDcAll));
    EXPECT_FLOAT_EQ(doc_->GetTrace(0)->GetSample(15), 0.0f);

    // A window narrower than 2 samples: the record refuses, nothing is sent.
    view_->m_windowLast = 11;
    const float before = doc_->GetTrace(1)->GetSample(500);
    Hints().clear();
    // The width is 11 - 10 = 1. The command still counts as handled, so the refusal shows in the
    // missing hint and the unchanged sample.
    ASSERT_TRUE(Run(ids::kSmoothingAll));
    EXPECT_TRUE(Hints().empty());
    EXPECT_EQ(doc_->GetTrace(1)->GetSample(500), before);
    // A spike is spread by a running mean of 4 samples.
    view_->m_windowLast = 14;
    doc_->GetTrace(1)->GetSamples()[500] += 40.0f;
    ASSERT_TRUE(Run(ids::kSmoothing));
    EXPECT_EQ(Hints(), std::vector<long>{1});
    // The spike of 40 spread over 14 - 10 = 4 samples adds about 10. The bounds of 5 and 20 leave
    // room for the slope of the ramp and for where the window of the mean lies.
    EXPECT_GT(doc_->GetTrace(1)->GetSample(500), before + 5.0f);
    EXPECT_LT(doc_->GetTrace(1)->GetSample(500), before + 20.0f);
    EXPECT_FLOAT_EQ(doc_->GetTrace(0)->GetSample(500), 500.0f - 15.0f); // the other trace as it was
}

TEST_F(WavesCommandsTest, ResamplingHalvesTheIntervalAndReadsNothingPastAShortTrace) {
    auto d = std::make_unique<QZ_WaveData>();
    auto t0 = std::make_unique<QZ_WaveTrace>(3);
    const float s[] = {2.0f, 4.0f, 10.0f};
    std::copy(s, s + 3, t0->GetSamples());
    t0->SetSampleInterval(0.01);
    d->AddTrace(std::move(t0));
    auto t1 = std::make_unique<QZ_WaveTrace>(2);
    t1->GetSamples()[0] = 6.0f;
    t1->GetSamples()[1] = 8.0f;
    t1->SetSampleInterval(0.01);
    d->AddTrace(std::move(t1));
    Load(std::move(d));

    QZ_WaveData half;
    // A negative factor makes the interval shorter and a positive one makes it longer. The result
    // goes into a record of the caller's, so the document keeps its own traces.
    ASSERT_EQ(doc_->Resample(-2, &half), 1);
    ASSERT_EQ(half.GetTraceCount(), 2);
    // The samples stay at the even places with midpoints between them: (2 + 4) / 2 = 3 and (4 +
    // 10) / 2 = 7. The pair that would begin at the last sample has no successor and stays 0.
    const std::vector<float> want0 = {2, 3, 4, 7, 0, 0};
    const std::vector<float> want1 = {6, 7, 8, 4, 0, 0}; // sample 2 of the short trace counts as 0
    for (int k = 0; k < 2; ++k) {
        // Both results have 2 * 3 = 6 samples, also the one made from the trace of 2. In that one
        // the value at index 3 is (8 + 0) / 2 = 4.
        ASSERT_EQ(half.GetTrace(k)->GetSampleCount(), 6);
        EXPECT_DOUBLE_EQ(half.GetTrace(k)->GetSampleInterval(), 0.005);
        const std::vector<float>& want = k == 0 ? want0 : want1;
        EXPECT_EQ(std::vector<float>(half.GetTrace(k)->GetSamples(), half.GetTrace(k)->GetSamples() + 6),
                  want);
    }
    QZ_WaveData twice;
    ASSERT_EQ(doc_->Resample(2, &twice), 1);
    // Pairs are averaged: (2 + 4) / 2 = 3 and (6 + 8) / 2 = 7. The third sample of the first trace
    // has no partner and is dropped, so one sample is left.
    ASSERT_EQ(twice.GetTrace(1)->GetSampleCount(), 1);
    EXPECT_FLOAT_EQ(twice.GetTrace(0)->GetSample(0), 3.0f);
    EXPECT_FLOAT_EQ(twice.GetTrace(1)->GetSample(0), 7.0f);
    EXPECT_DOUBLE_EQ(twice.GetTrace(0)->GetSampleInterval(), 0.02);
}

TEST_F(WavesCommandsTest, ResamplingSavesUnderTheChosenNameAndOpensOnlyAWrittenFile) {
    Load(RampRecord(2));
    // Counts the windows in the main window's area, one more for each document opened.
    const auto documents = [&] { return Main().MdiArea()->subWindowList().size(); };
    const qsizetype before = documents();
    // A folder that does not exist: the save fails and nothing is opened.
    dialogs_.QueueFile(tempDir_.filePath("missing/x2.sg2").toStdString());
    // The command is handled even though the save fails. The unchanged number of windows shows
    // that the program did not try to open the unwritten file.
    ASSERT_TRUE(Run(ids::kResample2));
    EXPECT_EQ(documents(), before);
    EXPECT_EQ(dialogs_.FileRequests().back().title, "Save Resampled Data");
    EXPECT_EQ(dialogs_.FileRequests().back().filter, "Seg2 File(*.sg2)|*.sg2|Text(*.txt)|*.txt|");

    const std::string name = tempDir_.filePath("x2.sg2").toStdString();
    dialogs_.QueueFile(name);
    ASSERT_TRUE(Run(ids::kResample2));
    ASSERT_EQ(documents(), before + 1);
    auto* frame = dynamic_cast<CWaveFrame*>(Main().ActiveChildFrame());
    ASSERT_NE(frame, nullptr);
    auto* opened = dynamic_cast<CKelmuDoc*>(frame->GetActiveDocument());
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, doc_);
    ASSERT_EQ(opened->GetTraceCount(), 2);
    EXPECT_EQ(opened->GetTrace(0)->GetSampleCount(), 500);
    // Sample 3 is the mean of the old samples 6 and 7 of trace 1: (106 + 107) / 2 = 106.5. The
    // trace read back from the file has its own scale, so the sample is multiplied by its descale
    // factor before the comparison.
    EXPECT_NEAR(opened->GetTrace(1)->GetSample(3) * opened->GetTrace(1)->GetDescale(), 106.5, 1e-3);
    // The open document is as it was.
    EXPECT_EQ(doc_->GetTrace(0)->GetSampleCount(), 1000);
}

TEST_F(WavesCommandsTest, LocatorCommandsAreOffForRecordsThatAreNotAeRecords) {
    // The SAC record of the fixture.
    for (int id : {ids::kLoadPad, ids::kHypocenter, ids::kTransformAeHypo, ids::kPickupLocation,
                   ids::kAedAutoSave, ids::kMaskShooting})
        EXPECT_FALSE(State(id).Enabled()) << id;
    // Picking works on the samples alone, so it stays available without a locator.
    EXPECT_TRUE(State(ids::kAutoPickup).Enabled());
    // An AE record reads a set-up; with a locator the rest follows.
    Load(AeRampRecord(4, nullptr));
    EXPECT_TRUE(State(ids::kLoadPad).Enabled());
    EXPECT_FALSE(State(ids::kHypocenter).Enabled());
    FakeLocator locator(4);
    Load(AeRampRecord(4, &locator));
    for (int id : {ids::kLoadPad, ids::kHypocenter, ids::kTransformAeHypo, ids::kPickupLocation,
                   ids::kAedAutoSave, ids::kMaskShooting})
        EXPECT_TRUE(State(id).Enabled()) << id;
    // A switch that takes effect with later locations; by itself it changes just its own check
    // mark here.
    ASSERT_TRUE(Run(ids::kAedAutoSave));
    EXPECT_TRUE(State(ids::kAedAutoSave).Checked());
}

TEST_F(WavesCommandsTest, PicksAndLocationsStayInsideTheSetUpAndTheEventRecord) {
    // 144 traces, a set-up of 144 sensors, an event record of 128 slots.
    FakeLocator locator(144);
    std::unique_ptr<QZ_WaveDataAE> record = AeRampRecord(144, &locator);
    SetHeaderText(record->GetFileHeader()->ACQUISITION_DATE, "2024/05/06");
    SetHeaderText(record->GetFileHeader()->ACQUISITION_TIME, "07:08:09");
    // A mark on a trace beyond the 128 slots. It must still be there after the location, which
    // rewrites this field for the traces inside the event record.
    record->GetTrace(140)->GetHeader().STACK = 7;
    Load(std::move(record));
    Hints().clear();
    ASSERT_TRUE(Run(ids::kAutoPickup));
    // Of the 144 traces, 128 are handed to the locator, channels 0 to 127. A further one would run
    // past the event record.
    ASSERT_EQ(locator.channels.size(), 128u);
    EXPECT_EQ(*std::max_element(locator.channels.begin(), locator.channels.end()), 127);
    // Sensor 127 has z = 3 * 127 = 381. Trace 130 has a sensor too, which would give 390, but it
    // lies outside the event record and keeps its 0.
    EXPECT_EQ(doc_->GetTrace(127)->GetHeader().RECEIVER_LOCATION[2], 381.0);
    EXPECT_EQ(doc_->GetTrace(130)->GetHeader().RECEIVER_LOCATION[2], 0.0);
    EXPECT_EQ(Hints(), std::vector<long>{1});

    Hints().clear();
    locator.channels.clear();
    // With automatic saving on, the location that follows also stores its event, under the number
    // set on the next line.
    ASSERT_TRUE(Run(ids::kAedAutoSave));
    doc_->GetWaveData()->eventNumber = 12;
    ASSERT_TRUE(Run(ids::kHypocenter));
    const AEEventValues e = locator.GetEvent();
    // The year is counted from 1900, so 2024 gives 124, while the month is counted from 1. Both
    // come from the date text in the file header.
    EXPECT_EQ(e.year, 124);
    EXPECT_EQ(e.month, 5);
    EXPECT_EQ(e.second, 9);
    // Origin time plus travel time, 1.0 + 0.3. The expected value is worked out in float as well,
    // because the same sum in double would differ in the last digits and fail this comparison.
    EXPECT_DOUBLE_EQ(doc_->GetTrace(3)->GetHeader().CALC_ARRIVAL, 1.0f + 0.1f * 3.0f);
    // The event has M = 5 channels in the order 0 to 4, so trace 4 is the last one marked with 1.
    // Traces from there up to 127 are set to 0, and trace 140 keeps its 7.
    EXPECT_EQ(doc_->GetTrace(4)->GetHeader().STACK, 1);
    EXPECT_EQ(doc_->GetTrace(5)->GetHeader().STACK, 0);
    EXPECT_EQ(doc_->GetTrace(127)->GetHeader().STACK, 0);
    EXPECT_EQ(doc_->GetTrace(140)->GetHeader().STACK, 7);
    EXPECT_EQ(HeaderText(doc_->GetFileHeader()->COMMENTS),
              "Located M=5, t0=1.0000, x=10.0000, y=20.0000, z=30.0000");
    EXPECT_EQ(locator.stored, std::vector<int>{12});
    // The pick-up of the location and its hint 1, then 777.
    EXPECT_EQ(Hints(), (std::vector<long>{1, 777}));
}

TEST_F(WavesCommandsTest, RemoveSelectedTraceKeepsASelectionInsideTheList) {
    Load(RampRecord(3));
    doc_->SelectTrace(2);
    Hints().clear();
    // Index 2 was the last of three, so the selection moves down to 1. In the second removal index
    // 0 stays selected and now means the former trace 1, whose first sample is 100.
    ASSERT_TRUE(Run(ids::kRemoveTrace));
    EXPECT_EQ(doc_->GetTraceCount(), 2);
    EXPECT_EQ(doc_->GetSelectedIndex(), 1);
    EXPECT_EQ(Hints(), std::vector<long>{265});
    doc_->SelectTrace(0);
    ASSERT_TRUE(Run(ids::kRemoveTrace));
    EXPECT_EQ(doc_->GetSelectedIndex(), 0);
    EXPECT_EQ(doc_->GetTrace(0)->GetSample(0), 100.0f);
}

TEST_F(WavesCommandsTest, MaskAsShootingTraceTakesTheSensorAsSourceAndSavesUnderTheShotName) {
    FakeLocator locator(4);
    std::unique_ptr<QZ_WaveDataAE> record = AeRampRecord(4, &locator);
    // The shot name is made from this path: the extension is replaced by s and the sensor number,
    // which counts from 1, so trace 1 gives 000007.s02 in the same folder.
    const std::string path = tempDir_.filePath("000007.sg2").toStdString();
    record->SetPathName(path);
    Load(std::move(record));
    doc_->SelectTrace(1);
    Hints().clear();
    ASSERT_TRUE(Run(ids::kMaskShooting));
    EXPECT_EQ(HeaderText(doc_->GetFileHeader()->NOTE), "SHOOTING: 02");
    // The source of every trace is the selected trace's sensor, so trace 3 gets z = 3 * 1 = 3 as
    // source and keeps its own sensor's z = 3 * 3 = 9 as receiver.
    EXPECT_EQ(doc_->GetTrace(3)->GetHeader().SOURCE_LOCATION[2], 3.0);
    EXPECT_EQ(doc_->GetTrace(3)->GetHeader().RECEIVER_LOCATION[2], 9.0);
    EXPECT_TRUE(QFile::exists(tempDir_.filePath("000007.s02")));
    EXPECT_EQ(Hints(), std::vector<long>{776});
}

TEST_F(WavesCommandsTest, ACommandAskedForWhileALoopRunsWaitsForItsEnd) {
    Load(RampRecord(3));
    doc_->GetDisplay()->plotType = 1;
    {
        platform::LoopGuard guard;
        // False means that the command was not run now. It is kept for later, and the plot type is
        // still 1.
        EXPECT_FALSE(Run(ids::kTypeHatch));
        // Even a look at the waiting input must not let the command through while the guard
        // exists, or the display would change in the middle of a running loop.
        platform::InputWaiting();
        EXPECT_EQ(doc_->GetDisplay()->plotType, 1);
    }
    // Leaving the block destroyed the guard, and with that the kept command ran without being
    // asked for again.
    EXPECT_EQ(doc_->GetDisplay()->plotType, 2);
}

namespace {
// An AE record whose next-event step goes through events 1 .. 3.
class AeSeries : public QZ_WaveDataAE {
public:
    // The record starts as event 1 with a path but no file on disk, so a file found later under
    // one of these names was written by the program.
    AeSeries(AELocator* locator, std::string folder) : QZ_WaveDataAE(locator), folder_(std::move(folder)) {
        std::unique_ptr<QZ_WaveData> ramp = RampRecord(4);
        for (int i = 0; i < 4; ++i)
            AddTrace(ramp->GetTrace(i)->Clone());
        eventNumber = 1;
        SetPathName(folder_ + "/000001.sg2");
    }
    // From event 1 a step of 1 gives 2, then 3, and then -1 because 4 is past the end. At the end
    // nothing is changed, so the record stays at event 3. The traces are the same for each event.
    int OpenNextEvent(int step, int) override {
        if (eventNumber + step > 3)
            return -1;
        eventNumber += step;
        // The text of the previous location is wiped, so a location found in the header afterwards
        // belongs to this event.
        SetHeaderText(GetFileHeader()->COMMENTS, "");
        char name[32];
        // The number is padded to six digits, so event 2 gets the name /000002.sg2.
        std::snprintf(name, sizeof name, "/%06d.sg2", eventNumber);
        SetPathName(folder_ + name);
        return eventNumber;
    }

private:
    std::string folder_;
};
} // namespace

TEST_F(WavesCommandsTest, AutoLoadingInPickupAndLocationModeLocatesEveryRecord) {
    FakeLocator locator(4);
    Load(std::make_unique<AeSeries>(&locator, tempDir_.path().toStdString()));
    ASSERT_TRUE(Run(ids::kPickupLocation)); // mode 3 locates the loaded record at once
    EXPECT_TRUE(State(ids::kPickupLocation).Checked());
    // Each of the 4 traces is handed over twice for one record, which makes 8.
    EXPECT_EQ(locator.channels.size(), 8u); // the pick-up's storage and the location's
    // The location written into the record is an unsaved edit: asked once, before the run.
    prompter_.Clear();
    // The one queued answer is for the question before the run. The list of texts at the end shows
    // that the later records were passed without asking.
    prompter_.Queue(PromptAnswer::No);
    ASSERT_TRUE(Run(ids::kAutoLoading));
    EXPECT_TRUE(State(ids::kAutoLoading).Checked());
    // The loading is driven by the view's timer 1, so the event loop must run here. The timer
    // stops when the series has no next event; the 5 seconds are just the limit for a run that
    // does not end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->IsTimerRunning(1); }, 5000));
    EXPECT_FALSE(State(ids::kAutoLoading).Checked());
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 3);
    // Three records with 8 picks each: the one located when the mode was chosen and the two loaded
    // by the run.
    EXPECT_EQ(locator.channels.size(), 24u);
    // A result of 0 from rfind with start 0 means that the text begins with these words. The
    // series clears the text at each step, so event 3 was itself located.
    EXPECT_EQ(HeaderText(doc_->GetFileHeader()->COMMENTS).rfind("Located M=5", 0), 0u);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Save changes to test.sac?"});
}

TEST_F(WavesCommandsTest, AutoPickupWithAReductionVelocityPicksInEachTracesReducedWindow) {
    // Quiet noise with an onset at sample 600 on both traces; the shown window is samples 0 .. 299.
    auto d = std::make_unique<QZ_WaveData>();
    for (int k = 0; k < 2; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(1000);
        t->SetSampleInterval(0.01);
        float* x = t->GetSamples();
        for (int i = 0; i < 1000; ++i) {
            // A fixed sequence and no random numbers, so each run gives the same picks. The values
            // lie between -5 and 4.95, far below the onset's amplitude of 1000.
            x[i] = static_cast<float>(((i * 7919 + k * 31) % 200) - 100) * 0.05f;
            if (i >= 600)
                x[i] += 1000.0f * static_cast<float>(std::sin(0.3 * (i - 600)));
        }
        // The samples were written straight into the buffer, so the range kept with the trace has
        // to be brought up to date before it is used.
        t->UpdateRange(false);
        // The offset that the reduction works with: 5.34 at velocity 1.0 and an interval of 0.01
        // is a shift of 534 samples. Less the 33 of the margin, the window of 300 begins near
        // sample 500 and so holds the onset at 600.
        t->SetReceiverXyz(5.34, 0.0, 0.0);
        d->AddTrace(std::move(t));
    }
    LoadFine(std::move(d), 0, 300);
    // Each trace is picked in its reduced window (5.34 / 1.0 / 0.01 - 2000 / 60 = 500 samples on).
    doc_->GetDisplay()->reduceVelocity = 1.0f;
    ASSERT_TRUE(Run(ids::kAutoPickup));
    EXPECT_NEAR(doc_->GetTrace(1)->GetPickP(), 600, 5);
    EXPECT_NEAR(doc_->GetTrace(0)->GetPickP(), 600, 5);
    // Without the reduction the shown window holds no onset.
    for (int k = 0; k < 2; ++k)
        doc_->GetTrace(k)->GetHeader().PICKUP = 0;
    // Without a velocity the window is samples 0 to 299 again. The old picks were cleared first,
    // because a 600 left from the run before would otherwise fail the check below.
    doc_->GetDisplay()->reduceVelocity = 0.0f;
    ASSERT_TRUE(Run(ids::kAutoPickup));
    EXPECT_LT(doc_->GetTrace(1)->GetPickP(), 300);
}

TEST_F(WavesCommandsTest, TransformAeHypoRewritesEveryRecordOfTheSeriesInPlace) {
    FakeLocator locator(4);
    const std::string folder = tempDir_.path().toStdString();
    Load(std::make_unique<AeSeries>(&locator, folder));
    // One command goes through the whole series: it works on the loaded event and steps on until
    // the record answers -1.
    ASSERT_TRUE(Run(ids::kTransformAeHypo));
    for (const char* name : {"/000001.sg2", "/000002.sg2", "/000003.sg2"})
        EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + name))) << name;
    // The step past the end changed nothing, so the last event stays loaded and pane 0 shows its
    // path.
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 3);
    EXPECT_EQ(Pane(0), folder + "/000003.sg2");
    // The receivers of the set-up went into the traces.
    EXPECT_EQ(doc_->GetTrace(2)->GetHeader().RECEIVER_LOCATION[1], 4.0);
}
