// The "2Dary" page of the waveform window, offscreen: its geometry, the animation commands and the
// timer tick, the palettes with their check marks and repaints, the pop-up by the click's x, a palette
// file and "Save as LEM" read back by Python's struct module.
#include "wave_window_fixture.h"

#include "app/ary2d_view.h"
#include "plot/rank_table.h"
#include "resources/motion_commands.h"
#include "resources/view_commands.h"
#include "wave/sensor_array.h"

#include <QMenu>

#include <cmath>
#include <filesystem>
#include <sstream>

using namespace platform;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // The filter sits on the widget itself, so a scrolling page has to be counted on its viewport,
    // where its paint events arrive.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        // Adds 1 for a paint event and 0 for anything else. The method then returns false, so the
        // widget still handles the event and really paints.
        paints += e->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// 52 traces of 400 samples; sample s of trace k is value(k, s); drawn unnormalised at zoom 1.
std::unique_ptr<QZ_WaveData> ArrayRecord(float (*value)(int, int)) {
    // 52 traces fill exactly two rows of 26 nodes. The caller receives sole ownership and passes
    // it on to Load through Show.
    auto d = std::make_unique<QZ_WaveData>();
    for (int k = 0; k < 52; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(400);
        t->SetSampleInterval(0.001);
        for (int s = 0; s < 400; ++s)
            t->GetSamples()[s] = value(k, s);
        // Called once the samples are in place, since a range taken earlier would not reflect
        // them.
        t->UpdateRange(false);
        d->AddTrace(std::move(t));
    }
    return d;
}

// Tests drive the page through the application's command routing and read the results back from
// the document's settings, the page's fields and its rendered pixels.
class ArrayViewTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        // The base class has to run first, because frame_ and doc_ are used from here on.
        WaveWindowTest::SetUp();
        array_ = dynamic_cast<C2DaryView*>(frame_->MainTabs()->widget(4));
        // A tab of another type makes the cast yield null. A fatal failure in SetUp makes the test
        // framework skip the test body, so no test dereferences a null page.
        ASSERT_NE(array_, nullptr);
    }
    // The record loaded, unnormalised, and the page in front.
    void Show(std::unique_ptr<QZ_WaveData> record) {
        // The display settings follow the load, so they apply to the new record, and the page
        // comes to the front only when both are ready.
        Load(std::move(record));
        doc_->GetDisplay()->normalize = 0;
        doc_->GetDisplay()->ampZoom = 1.0f;
        frame_->ShowMainTab(4);
        // Runs the event loop briefly, so that pending layout and paint events are handled before
        // a test begins to count or compare.
        QTest::qWait(20);
    }
    bool Run(int id) { return app_->ExecuteCommand(id); }
    // Runs the update handler along the same route as a real menu. Any side effect of that handler
    // happens too, which the palette test relies on.
    CmdUI State(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    // Returns a reference into the document, so tests can set the position or step as well as read
    // them.
    MotionSettings& Motion() { return *doc_->GetMotionSettings(); }
    ColorRankTable& Table() { return *doc_->GetColorRankTable(); }
    QWidget* Page() const { return array_->ScrollArea()->viewport(); }
    // The colour the page shows at the centre of node k.
    QRgb NodePixel(int k) {
        // Renders anew on each call, so the pixel reflects the palette and position of this moment
        // and not an earlier paint.
        const QImage& img = array_->RenderBacking();
        // Nodes are 384 units apart, and y grows more negative downwards. Node 27 is column 1 of
        // row 1, at (1884, -1884).
        const QPoint p = array_->LogicalToDevice(Point{1500 + 384 * (k % 26), -1500 - 384 * (k / 26)});
        // The alpha byte is masked off here and in ToQRgb, so comparisons look at red, green and
        // blue only.
        return img.pixel(p) & 0xFFFFFF;
    }
    static QRgb ToQRgb(ColorRef c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)) & 0xFFFFFF; }

    // Not owned: the page belongs to the frame's tab widget.
    C2DaryView* array_ = nullptr;
};

float Ramp(int k, int s) {
    // At sample 0 the traces run from -1.04 (trace 0) over 0 (trace 26) to 1.0 (trace 51). A whole
    // trace rises by 0.0399, just less than the 0.04 between neighbours, so the traces' values do
    // not overlap.
    return static_cast<float>((k - 26) * 0.04 + s * 1e-4);
}

} // namespace

TEST_F(ArrayViewTest, TheInitialUpdateSetsThePageAndTheAnimationStep) {
    EXPECT_EQ(array_->m_hintMask, kHint2Dary);
    EXPECT_EQ(array_->m_marginX, 1500);
    EXPECT_EQ(array_->m_marginY, -1500);
    EXPECT_EQ(array_->m_extent, (Size{14000, 14000}));
    EXPECT_EQ(array_->GetTotalSize(), (Size{14000, 14000}));
    EXPECT_EQ(array_->m_fineMode, 0);
    EXPECT_EQ(array_->m_timerId, 0);
    EXPECT_EQ(Motion().step, 4);
    Show(ArrayRecord(Ramp));
    EXPECT_EQ(frame_->GetActiveView(), array_);
    // The layout fields below are read after a drawing of this record: 52 traces in 26 columns
    // make 2 rows.
    array_->RenderBacking();
    EXPECT_EQ(array_->m_rows, 2);
    EXPECT_EQ(array_->m_columns, 26);
    EXPECT_EQ(array_->m_cellSize, 384);
    // Nodes of the two rows are coloured by the table, the page around them is white.
    Motion().position = 0;
    // Both ends and the middle of the first row, then both ends of the second, so a wrong column
    // count or row offset shows up.
    for (int k : {0, 13, 25, 26, 51}) {
        float v = 0.0f;
        ASSERT_TRUE(ArrayNodeValue(doc_->GetTrace(k), *doc_->GetDisplay(), 0, v));
        EXPECT_EQ(NodePixel(k), ToQRgb(Table().ColorOf(v))) << k;
    }
    // Index 52 would be column 0 of row 2, at (1500, -2268), just below the last row.
    EXPECT_EQ(NodePixel(52), qRgb(255, 255, 255) & 0xFFFFFF) << "no third row";
}

TEST_F(ArrayViewTest, PlaySpeedUpAndHalvingSetTheStep) {
    Show(ArrayRecord(Ramp));
    ASSERT_TRUE(Run(ids::kPlay));
    // Play replaces the initial step of 4 with 1, which is where the doubling below starts.
    EXPECT_EQ(Motion().step, 1);
    EXPECT_EQ(array_->m_timerId, 1);
    EXPECT_TRUE(array_->IsTimerRunning(1));
    std::vector<int> steps;
    for (int i = 0; i < 10; ++i) {
        Run(ids::kSpeedUp);
        steps.push_back(Motion().step);
    }
    // Doubling stops once the step is above 200.
    EXPECT_EQ(steps, (std::vector<int>{2, 4, 8, 16, 32, 64, 128, 256, 256, 256}));
    steps.clear();
    for (int i = 0; i < 10; ++i) {
        Run(ids::kSlowDown);
        steps.push_back(Motion().step);
    }
    // Eight halvings lead from 256 to 1; the last two leave it there, so the step never reaches 0.
    EXPECT_EQ(steps, (std::vector<int>{128, 64, 32, 16, 8, 4, 2, 1, 1, 1}));
    // Stop keeps the id; a second Stop is harmless.
    ASSERT_TRUE(Run(ids::kStop));
    // m_timerId alone does not tell whether the animation runs; IsTimerRunning does.
    EXPECT_FALSE(array_->IsTimerRunning(1));
    EXPECT_EQ(array_->m_timerId, 1);
    ASSERT_TRUE(Run(ids::kStop));
    EXPECT_FALSE(array_->IsTimerRunning(1));
    // Fine mode toggles with its check mark.
    EXPECT_FALSE(State(ids::kFineMode).Checked());
    Run(ids::kFineMode);
    EXPECT_EQ(array_->m_fineMode, 1);
    EXPECT_TRUE(State(ids::kFineMode).Checked());
    Run(ids::kFineMode);
    EXPECT_EQ(array_->m_fineMode, 0);
}

TEST_F(ArrayViewTest, StepsMoveThePositionAndTellThisPageAndTheThreeTracePane) {
    Show(ArrayRecord(Ramp));
    HintRecorder recorder;
    AttachingFrame holder;
    holder.Attach(doc_, &recorder);
    const int shown = static_cast<int>(doc_->GetDisplay()->sampleCount);
    struct Case {
        int command;
        int from;
        int position;
        int step; // afterwards
    };
    const Case cases[] = {
        {ids::kStepBack, 5, 0, 10}, // never below 0
        {ids::kStepBack, 25, 15, 10},
        {ids::kStepForward, 5, 15, 10},
        {ids::kToEnd, 0, shown - Motion().length - 1, 10},
        {ids::kToBegin, 40, 0, 10},
    };
    for (const Case& c : cases) {
        Motion().position = c.from;
        // Cleared for each case, so the check below sees exactly one notification carrying both
        // hints together.
        recorder.hints.clear();
        ASSERT_TRUE(Run(c.command));
        EXPECT_EQ(Motion().position, c.position) << c.command;
        // The step is not reset between cases, so later ones start with the 10 an earlier one
        // left.
        EXPECT_EQ(Motion().step, c.step) << c.command;
        EXPECT_EQ(recorder.hints, (std::vector<long>{kHint2Dary + kHintTrace3})) << c.command;
    }
}

TEST_F(ArrayViewTest, ATickRepaintsTwiceAndStepsOnceAndTheTimerKeepsTicking) {
    Show(ArrayRecord(Ramp));
    HintRecorder recorder;
    AttachingFrame holder;
    holder.Attach(doc_, &recorder);
    PaintCounter counter(Page());
    Motion().position = 10;
    Motion().step = 3;
    // Called directly, with no event loop before the count is read, so both repaints must happen
    // inside the call; queued updates would still be pending.
    array_->OnTimer(1);
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(Motion().position, 13);
    // Unlike the step commands, a tick notifies the three-trace pane alone, as the page has
    // already repainted itself.
    EXPECT_EQ(recorder.hints, (std::vector<long>{kHintTrace3}));

    // Played, the position moves one sample a tick every 50 ms.
    Motion().position = 0;
    // Play also sets the step back to 1, overriding the 3 used above.
    Run(ids::kPlay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motion().position >= 3; }, 5000));
    Run(ids::kStop);
    const int stopped = Motion().position;
    // Three timer periods: a timer still running would move the position within this wait.
    QTest::qWait(150);
    EXPECT_EQ(Motion().position, stopped);
}

TEST_F(ArrayViewTest, PalettesSwitchOnlyWhenTheyChangeAndReverseTwiceRestores) {
    Show(ArrayRecord(Ramp));
    ASSERT_EQ(Table().PaletteIndex(), 0);
    EXPECT_TRUE(State(ids::kPaletteRedBlue).Checked());
    PaintCounter counter(Page());
    const QRgb before = NodePixel(3);
    QTest::qWait(50);
    // Reset only after the wait, so paints left over from showing the page are not counted.
    counter.paints = 0;
    // Red-Blue again: nothing changes and nothing is repainted.
    ASSERT_TRUE(Run(ids::kPaletteRedBlue));
    QTest::qWait(50);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(Table().PaletteIndex(), 0);

    struct Case {
        int command;
        int index;
    };
    // Red-Blue comes last, so the pixel compared after the loop must return to its first colour.
    for (const Case& c : {Case{ids::kPaletteGray, 1}, Case{ids::kPaletteRgyb, 2},
                          Case{ids::kPaletteRainbow, 3}, Case{ids::kPaletteRedBlue, 0}}) {
        counter.paints = 0;
        ASSERT_TRUE(Run(c.command));
        EXPECT_EQ(Table().PaletteIndex(), c.index);
        QTest::qWait(50);
        EXPECT_GT(counter.paints, 0) << c.command;
        for (int id : {ids::kPaletteRedBlue, ids::kPaletteGray, ids::kPaletteRgyb, ids::kPaletteRainbow})
            EXPECT_EQ(State(id).Checked(), id == c.command) << c.command << " " << id;
    }
    EXPECT_EQ(NodePixel(3), before);

    std::vector<ColorRef> colours;
    for (int i = 0; i <= Table().RankCount(); ++i)
        colours.push_back(Table().RankColor(i));
    ASSERT_TRUE(Run(ids::kPaletteReverse));
    // The first RankCount() colours are mirrored. The list holds one entry more, which is checked
    // only after the second reversal.
    EXPECT_EQ(Table().RankColor(0), colours[Table().RankCount() - 1]);
    EXPECT_NE(NodePixel(3), before);
    ASSERT_TRUE(Run(ids::kPaletteReverse));
    for (int i = 0; i <= Table().RankCount(); ++i)
        EXPECT_EQ(Table().RankColor(i), colours[i]) << i;
    EXPECT_EQ(NodePixel(3), before);

    // Asking for Rainbow's state repaints the page.
    QTest::qWait(50);
    counter.paints = 0;
    // The returned state is ignored; only the repaint it causes matters.
    State(ids::kPaletteRainbow);
    QTest::qWait(50);
    EXPECT_GT(counter.paints, 0);
}

TEST_F(ArrayViewTest, TheClickXChoosesThePopUp) {
    Show(ArrayRecord(Ramp));
    struct Case {
        int x;
        const char* popup;
    };
    // 149 and 150 pin the boundary: the palette menu starts at 150 itself.
    for (const Case& c :
         {Case{0, "2DARRAY"}, Case{149, "2DARRAY"}, Case{150, "PALETTE"}, Case{600, "PALETTE"}}) {
        const std::unique_ptr<QMenu> menu = array_->BuildContextMenu(c.x);
        ASSERT_NE(menu, nullptr) << c.x;
        EXPECT_EQ(menu->title().toStdString(), c.popup) << c.x;
    }
    // The palette items carry the table's check mark.
    const std::unique_ptr<QMenu> palette = array_->BuildContextMenu(150);
    int checked = 0;
    for (QAction* a : palette->actions())
        if (a->isChecked()) {
            ++checked;
            EXPECT_EQ(a->text().toStdString(), "Red-Blue");
        }
    EXPECT_EQ(checked, 1);
}

TEST_F(ArrayViewTest, APaletteFileRecoloursTheNodes) {
    // Nodes at -600, 0 and 600 (nodes 11, 26 and 41): the file's ranks 0, 1 and 2.
    Show(ArrayRecord([](int k, int) { return static_cast<float>((k - 26) * 0.04); }));
    Motion().position = 0;
    // A file the table refuses, and a cancelled dialog, change nothing.
    const std::string refused =
        kelmu_test::WriteText(kelmu_test::TempPath("refused.pal"), "RANK\nT\n0\n1 2 3 4\n5 6 7 8\n");
    // Each run of the command takes one queued answer, so the refused file, the cancel and the
    // valid file add up to three requests.
    dialogs_.QueueFile(refused);
    ASSERT_TRUE(Run(ids::kPaletteFile));
    dialogs_.QueueCancel();
    ASSERT_TRUE(Run(ids::kPaletteFile));
    EXPECT_EQ(Table().PaletteIndex(), 0);
    EXPECT_FALSE(State(ids::kPaletteFile).Checked());

    dialogs_.QueueFile(kelmu_test::DataPath("palette", "four_ranks.pal"));
    ASSERT_TRUE(Run(ids::kPaletteFile));
    ASSERT_EQ(dialogs_.FileRequests().size(), 3u);
    const FileDialogRequest& asked = dialogs_.FileRequests().back();
    EXPECT_EQ(asked.title, "ランク-パレットファイル");
    EXPECT_EQ(asked.filter, "Rank File(*.pal;*.txt)|*.pal;*.txt|");
    EXPECT_EQ(asked.kind, FileDialogKind::Open);
    // The built-in palettes use 0 to 3, so a loaded file gets the next index.
    EXPECT_EQ(Table().PaletteIndex(), 4);
    EXPECT_TRUE(State(ids::kPaletteFile).Checked());
    EXPECT_FALSE(State(ids::kPaletteRedBlue).Checked());
    EXPECT_EQ(NodePixel(11), qRgb(0, 0, 160) & 0xFFFFFF);
    EXPECT_EQ(NodePixel(26), qRgb(0, 200, 0) & 0xFFFFFF);
    EXPECT_EQ(NodePixel(41), qRgb(230, 230, 0) & 0xFFFFFF);
}

TEST_F(ArrayViewTest, SaveAsLemWritesTheSelectedWindowOfTheWholeArray) {
    // Sample s of trace k is (k - 26) / 2 + s / 128, exact in single precision.
    const auto sample = [](int k, int s) { return (k - 26) * 0.5 + s / 128.0; };
    Show(ArrayRecord([](int k, int s) { return static_cast<float>((k - 26) * 0.5 + s / 128.0); }));
    doc_->GetDisplay()->compareFirst = 150;
    // The end is exclusive: samples 150 to 249 give the 100 pages expected below.
    doc_->GetDisplay()->compareEnd = 250;
    const std::string path = kelmu_test::TempPath("array.lem");
    dialogs_.QueueFile(path);
    ASSERT_TRUE(Run(ids::kSaveAsLem));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "Export Waveform Data");
    EXPECT_EQ(dialogs_.FileRequests()[0].filter, "LEM(*.lem)|*.lem");
    EXPECT_EQ(dialogs_.FileRequests()[0].kind, FileDialogKind::Save);
    EXPECT_TRUE(prompter_.Requests().empty()) << "nothing is said";

    std::string out, err;
    ASSERT_EQ(kelmu_test::RunProgram({"/usr/bin/python3",
                                      std::string(KELMU_TEST_DATA) + "/../tools/grid_pages_reference.py",
                                      path, "60"},
                                     &out, &err),
              0)
        << err;
    // The values must be taken in the order the script prints them, since each read continues
    // where the last one stopped.
    std::istringstream in(out);
    long long size = 0;
    in >> size;
    EXPECT_EQ(size, 10912);
    std::vector<int> words(8);
    for (int& w : words)
        in >> w;
    EXPECT_EQ(words, (std::vector<int>{20, 37, 2, 2, 26, 2, 1, 0}));
    std::vector<double> floats(7);
    for (double& f : floats)
        in >> f;
    EXPECT_EQ(floats, (std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.0, 30000.0, -30000.0}));
    int pages = 0, nonZero = -1;
    in >> pages >> nonZero;
    EXPECT_EQ(pages, 100);
    EXPECT_EQ(nonZero, 0);
    // Page 0 (sample 150) row by row, then the first cells of page 1 (sample 151).
    for (int k = 0; k < 60; ++k) {
        int cell = 0;
        in >> cell;
        const double expected = k < 52 ? sample(k, 150) : sample(k - 52, 151);
        // Truncation goes towards zero, which matters for negative values: trace 0 at sample 150
        // is -11.828125, so the cell is -11828, where rounding down would give -11829.
        EXPECT_EQ(cell, static_cast<int>(std::trunc(expected * 1000.0))) << k;
    }

    // Cancelled: nothing written.
    const std::string other = kelmu_test::TempPath("cancelled.lem");
    dialogs_.QueueCancel();
    ASSERT_TRUE(Run(ids::kSaveAsLem));
    EXPECT_FALSE(std::filesystem::exists(other));
}
