// The waveform view, offscreen at the screen's resolution: the drawing with its cached page, the
// sample window inverted over the page, mouse drags, picks and readouts through QTest, the pop-up by
// the cursor's region and auto-loading over a series of records.
#include "wave_window_fixture.h"

#include "acquisition/ui/grid_utility.h"
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/wave_frame.h"
#include "app/waves_view.h"
#include "core/text.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/main_frame.h"
#include "platform/qt/qpainter_dc.h"
#include "plot/plot_font.h"
#include "resources/ids.h"
#include "support/support.h"
#include "wave/auto_pick.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;
using wave_window::RampRecord;

namespace {

// A series of three records whose next-event step moves through them and stops at the last.
class SeriesRecord : public QZ_WaveData {
public:
    explicit SeriesRecord(int* steps) : steps_(steps) {
        auto t = std::make_unique<QZ_WaveTrace>(200);
        t->SetSampleInterval(0.01);
        AddTrace(std::move(t));
        eventNumber = 1;
        SetPathName("/tmp/series/ev00001.sac");
    }
    int OpenNextEvent(int step, int) override {
        ++*steps_;
        if (eventNumber + step > 3)
            return -1;
        eventNumber += step;
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/series/ev%05d.sac", eventNumber);
        SetPathName(name);
        return eventNumber;
    }

private:
    int* steps_;
};

class WavesViewTest : public wave_window::WaveWindowTest {
protected:
    // A logical point on drawn row k whose pixel the view reads as sample offset s.
    Point At(int row, int s) const {
        const int y = doc_->GetWaveData()->GetDrawnTraces()[row].y;
        const float scale = Display().timeScale;
        const int x = 1500 + static_cast<int>((s + 0.5) * scale);
        for (int dx = -3; dx <= 3; ++dx) {
            const QPoint device = view_->LogicalToDevice(Point{x, y}) + QPoint(dx, 0);
            const Point back = view_->DeviceToLogical(device);
            if (static_cast<int>(static_cast<float>(back.x - 1500) / scale) == s &&
                std::abs(back.y - y) < Display().traceInterval / 4)
                return back;
        }
        ADD_FAILURE() << "no pixel for sample " << s;
        return {x, y};
    }
    std::string Unit() const {
        std::string unit;
        doc_->GetWaveData()->GetTimeTitle(&unit, true);
        return unit;
    }
    QPoint Device(Point p) const { return view_->LogicalToDevice(p); }
    void Press(Point p, Qt::KeyboardModifiers m = {}) {
        QTest::mousePress(Viewport(), Qt::LeftButton, m, Device(p));
    }
    void Release(Point p, Qt::KeyboardModifiers m = {}) {
        QTest::mouseRelease(Viewport(), Qt::LeftButton, m, Device(p));
    }
    void Move(Point p) { QTest::mouseMove(Viewport(), Device(p)); }
    // The page as the view draws it, without the window.
    QImage Page() {
        QImage img(view_->BackingImage().size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainterDC dc(&img, view_->ScreenDpi());
        view_->OnPrepareDC(dc);
        view_->QZ_View::OnDraw(dc);
        return img;
    }
};

} // namespace

TEST_F(WavesViewTest, TheViewTakesTheWavePageAndItsExtentsFollowTheLayout) {
    EXPECT_EQ(view_->m_hintMask, kHintWaves);
    EXPECT_EQ(view_->m_marginX, 1500);
    EXPECT_EQ(view_->m_marginY, -500);
    EXPECT_EQ(view_->m_runChannels, "16,17,18,19,20,21,22,23,24,25,8,28");
    EXPECT_EQ(view_->m_runNumber, 1);
    EXPECT_EQ(frame_->GetActiveMainView(), view_);
    Load(RampRecord(4));
    const WaveDisplay& d = Display();
    EXPECT_EQ(view_->m_drawnCount, 4);
    EXPECT_EQ(view_->m_grabDistance,
              std::max<std::int64_t>(static_cast<std::int64_t>(100.0f / d.timeScale), 2));
    // A new record shows the window 0 .. 5 mm.
    EXPECT_EQ(view_->m_windowFirst, 0);
    EXPECT_EQ(view_->m_windowLast, static_cast<std::int64_t>(500.0f / d.timeScale));
    int highest = -30000, lowest = 30000;
    for (int i = 0; i < 4; ++i) {
        highest = std::max(highest, doc_->GetWaveData()->GetTraceOffsetY(i, 0));
        lowest = std::min(lowest, doc_->GetWaveData()->GetTraceOffsetY(i, 0));
    }
    const int width = static_cast<int>(1500 + d.sampleCount * d.timeScale + 8000);
    const int height = d.traceInterval - (lowest + highest - 500) + 4500;
    EXPECT_EQ(view_->GetTotalSize(), (Size{width, height}));
    // The absolute window is in the display settings.
    EXPECT_EQ(d.compareFirst, d.firstSample + view_->m_windowFirst);
    EXPECT_EQ(d.compareEnd, d.firstSample + view_->m_windowLast);
}

TEST_F(WavesViewTest, FiftyTracesDrawDirectlyAndFiftyOneFromTheCachedPageAlike) {
    Load(RampRecord(50));
    EXPECT_EQ(view_->m_screenDib, nullptr);
    Load(RampRecord(51));
    ASSERT_NE(view_->m_screenDib, nullptr);
    const QImage cached = view_->RenderBacking().copy();
    view_->FreeDib();
    const QImage direct = view_->RenderBacking().copy();
    EXPECT_EQ(cached, direct);
}

TEST_F(WavesViewTest, TheWindowIsInvertedInsideItsRectangleOnlyAlsoAfterAnExpose) {
    Load(RampRecord(4));
    doc_->SelectTrace(1);
    view_->m_windowFirst = 100;
    view_->m_windowLast = 200;
    const QImage page = Page();
    Rect r;
    ASSERT_TRUE(view_->WindowRect(&r));
    const QPoint a = Device(Point{r.left, r.top});
    const QPoint b = Device(Point{r.right, r.bottom});
    const QRect inside = QRect(a, b).normalized().adjusted(1, 1, -1, -1);
    const QRect around = QRect(a, b).normalized().adjusted(-1, -1, 1, 1);
    for (int pass = 0; pass < 2; ++pass) {
        const QImage shown = view_->RenderBacking().copy();
        int inverted = 0, other = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb p = page.pixel(x, y) & 0xffffff, s = shown.pixel(x, y) & 0xffffff;
                if (inside.contains(x, y))
                    inverted += s == (~p & 0xffffff);
                else if (!around.contains(x, y))
                    other += s != p;
            }
        EXPECT_EQ(inverted, inside.width() * inside.height()) << pass;
        EXPECT_EQ(other, 0) << pass;
        // An expose paints the same picture: the window is inverted once, not toggled.
        Viewport()->repaint();
    }
    // In surface mode both edges move with the row.
    Rect plain, shifted;
    ASSERT_TRUE(view_->WindowRect(&plain));
    view_->m_surfaceMode = 1;
    ASSERT_TRUE(view_->WindowRect(&shifted));
    const int shift = static_cast<int>(1 * 1 * Display().traceInterval * 0.7);
    EXPECT_EQ(shifted.left, plain.left + shift);
    EXPECT_EQ(shifted.right, plain.right + shift);
}

TEST_F(WavesViewTest, DragsMoveTheWindowAndReleasesMeasure) {
    ASSERT_EQ(view_->ScreenDpi(), 96);
    struct Case {
        const char* what;
        int first, last; // the window before
        int press;
        std::vector<int> moves;
        int wantFirst, wantLast, wantMode; // after the moves, before the release
        std::string pane1;
    };
    // The grab distance is 100 / scale samples, at least 2.
    LoadFine(RampRecord(4));
    const int g = static_cast<int>(view_->m_grabDistance);
    ASSERT_GE(g, 2);
    const Case cases[] = {
        {"both edges near: the first is taken",
         100,
         100 + g,
         100 + g / 2,
         {90},
         90,
         100 + g,
         1,
         Format("%d:%d", 90, 100 + g)},
        {"the last edge past the first swaps", 100, 200, 200, {50, 60}, 60, 100, 1, "60:100"},
        {"the window shrinks at sample 0", 20, 120, 70, {10, 0}, 0, 50, 3, "0:50"},
        {"the body moves both edges", 20, 120, 70, {90}, 40, 140, 3, "40:140"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_->m_windowFirst = c.first;
        view_->m_windowLast = c.last;
        Press(At(0, c.press));
        for (int s : c.moves)
            Move(At(0, s));
        EXPECT_EQ(view_->m_windowFirst, c.wantFirst);
        EXPECT_EQ(view_->m_windowLast, c.wantLast);
        EXPECT_EQ(view_->m_dragMode, c.wantMode);
        EXPECT_EQ(Pane(1), c.pane1);
        const QZ_WaveTrace* t = doc_->GetTrace(0);
        const int s = c.moves.back();
        EXPECT_EQ(Pane(0), Format("Trc:%d  X:%f(%s) A:%f [Shift+Click]to set pickup", 0, t->SampleTime(s),
                                  Unit().c_str(), static_cast<double>(t->GetSamples()[s] * t->GetDescale())));
        Release(At(0, c.moves.back()));
        EXPECT_EQ(view_->m_dragMode, 0);
        // A drag measures nothing.
        EXPECT_EQ(Pane(1), c.pane1);
    }

    // A release right of the press measures the samples between: trace 2 holds 200 + i.
    view_->m_windowFirst = 0;
    view_->m_windowLast = 10;
    doc_->SelectTrace(2);
    Press(At(2, 300));
    Release(At(2, 400));
    EXPECT_EQ(Pane(1), "MaxAmp=599.000000(599), Td=49.500000");
    // At or left of the press nothing is measured and pane 1 stays.
    for (int release : {300, 250}) {
        Press(At(2, 300));
        Release(At(2, release));
        EXPECT_EQ(Pane(1), "MaxAmp=599.000000(599), Td=49.500000") << release;
    }
}

TEST_F(WavesViewTest, APressOnAnotherTraceSelectsItAndTellsThePanes) {
    LoadFine(RampRecord(4));
    AttachingFrame attaching;
    auto* recorder = new HintRecorder;
    recorder->setParent(&attaching);
    attaching.Attach(doc_, recorder);
    doc_->SelectTrace(0);
    view_->m_windowFirst = 100;
    view_->m_windowLast = 200;
    Rect before;
    ASSERT_TRUE(view_->WindowRect(&before));
    Press(At(3, 250));
    Release(At(3, 250));
    EXPECT_EQ(doc_->GetSelectedIndex(), 3);
    EXPECT_EQ(std::count(recorder->hints.begin(), recorder->hints.end(), 266L), 1);
    // The utility panel shows the new selection.
    CGridUtility* grid = frame_->GetUtilityGrid(0);
    ASSERT_NE(grid, nullptr);
    grid->SetSheetNumber(0);
    EXPECT_EQ(grid->QuickGetText(0, 13), "3");
    Rect after;
    ASSERT_TRUE(view_->WindowRect(&after));
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top - before.top,
              doc_->GetWaveData()->GetDrawnTraces()[3].y - doc_->GetWaveData()->GetDrawnTraces()[0].y);
    // A press on the selected trace sends nothing.
    recorder->hints.clear();
    Press(At(3, 250));
    Release(At(3, 250));
    for (long h : recorder->hints)
        EXPECT_NE(h, 266);

    // A pane zooms to half of the window from sample 40: the next selection shows that window in the
    // panel, and its half length doubles the scale so that it keeps its width.
    const float scale = Display().timeScale;
    doc_->GetDisplay()->firstSample = 40;
    doc_->GetDisplay()->sampleCount = Display().sampleCount / 2;
    Press(At(1, 250));
    Release(At(1, 250));
    EXPECT_EQ(grid->QuickGetText(0, 13), "1");
    EXPECT_EQ(grid->QuickGetText(1, 2), "40");
    EXPECT_EQ(grid->QuickGetText(2, 2), std::to_string(Display().sampleCount));
    EXPECT_FLOAT_EQ(Display().timeScale, 2 * scale);
    EXPECT_FLOAT_EQ(static_cast<float>(grid->QuickGetNumber(1, 4)), 2 * scale);
}

TEST_F(WavesViewTest, AShiftReleaseSetsThePickAndAControlReleaseOnASacRecordAsksForASetUp) {
    // On the SAC record of the file.
    view_->RenderBacking();
    ASSERT_GT(view_->m_drawnCount, 0);
    Press(At(0, 40), Qt::ControlModifier);
    Release(At(0, 40), Qt::ControlModifier);
    ASSERT_EQ(prompter_.Requests().size(), 1u);
    EXPECT_EQ(prompter_.Requests().back().text, "Load .PAD file!");

    LoadFine(RampRecord(4));
    doc_->SelectTrace(1);
    view_->m_windowFirst = 0;
    view_->m_windowLast = 10;
    auto copy = doc_->GetTrace(1)->Clone();
    float td = 0.0f;
    const float a = MeasurePickAmplitude(*copy, 300, &td);
    Press(At(1, 300), Qt::ShiftModifier);
    Release(At(1, 300), Qt::ShiftModifier);
    EXPECT_EQ(doc_->GetTrace(1)->GetHeader().PICKUP, 300);
    EXPECT_EQ(Pane(1),
              Format("Amp=%f, Td=%f", static_cast<double>(a) * copy->GetDescale(), static_cast<double>(td)));
    EXPECT_EQ(prompter_.Requests().size(), 1u);
}

TEST_F(WavesViewTest, TheCursorRegionChoosesThePopUp) {
    // The shown window is samples 100 .. 199 of 1000: left and right of it the traces go on.
    LoadFine(RampRecord(4), 100, 100);
    doc_->SelectTrace(1);
    view_->m_windowFirst = 20;
    view_->m_windowLast = 80;
    const int y1 = doc_->GetWaveData()->GetDrawnTraces()[1].y;
    const int left = 1500 - 20 * 60;
    const int right = 1500 + 120 * 60;
    const int below = doc_->GetWaveData()->GetDrawnTraces()[3].y - Display().traceInterval;
    struct Case {
        Point at;
        const char* popup;
    };
    const Case cases[] = {{At(1, 50), "TRACE"},
                          {Point{left, y1}, "PROP"},
                          {Point{right, y1}, "Graph2"},
                          {Point{At(0, 50).x, below}, "OPTION"},
                          {At(0, 50), "OPTION"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Viewport()->rect().contains(Device(c.at))) << c.popup;
        Move(c.at);
        EXPECT_EQ(view_->ContextPopupName(), c.popup) << c.popup;
        EXPECT_EQ(view_->BuildContextMenu()->title().toStdString(), c.popup);
    }
}

TEST_F(WavesViewTest, AutoLoadingStepsToTheLastRecordOfASeriesAndStops) {
    int steps = 0;
    Load(std::make_unique<SeriesRecord>(&steps));
    view_->SetTimer(1, 100);
    EXPECT_EQ(view_->m_autoTimer, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->IsTimerRunning(1); }, 5000));
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 3);
    EXPECT_EQ(doc_->GetTitle(), "ev00003.sac");
    EXPECT_EQ(view_->m_autoTimer, 0);
    // Two steps forward and the one that found no record.
    EXPECT_EQ(steps, 3);
    QTest::qWait(300);
    EXPECT_EQ(steps, 3);
}

// A printed page keeps the labels' screen size: the record's time title is text of the PDF, as high
// as on screen (the plot font's pixels at the screen's resolution, in points), not a printer dot.
TEST_F(WavesViewTest, PrintedLabelsAreTextOfTheirScreenSize) {
    kelmu_test::TempFolder folder;
    const std::string pdf = folder / "page.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    PrintInfo info;
    info.direct = true;
    view_->PrintOn(printer, info);
    std::string out, err;
    ASSERT_EQ(kelmu_test::RunProgram({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite",
                                      "-dTextFormat=0", "-sOutputFile=-", pdf},
                                     &out, &err),
              0)
        << err;
    // The characters of the page in order, each with the size of its span in points.
    std::string chars;
    std::vector<double> sizes;
    double size = 0.0;
    for (std::size_t at = 0; (at = out.find('<', at)) != std::string::npos; ++at) {
        if (out.compare(at, 6, "<span ") == 0) {
            const std::size_t s = out.find("size=\"", at);
            if (s != std::string::npos)
                size = std::stod(out.substr(s + 6));
        } else if (out.compare(at, 6, "<char ") == 0) {
            const std::size_t c = out.find("c=\"", at);
            if (c != std::string::npos) {
                chars += out[c + 3];
                sizes.push_back(size);
            }
        }
    }
    const std::string title = HeaderText(doc_->GetFileHeader()->TIMEUNITS);
    ASSERT_FALSE(title.empty());
    const std::size_t found = chars.find(title);
    ASSERT_NE(found, std::string::npos) << chars;
    const std::string text = chars.substr(found, title.size());
    size = sizes[found];
    const double screenPoints = std::fabs(PlotFont.height) * 72.0 / view_->ScreenDpi();
    EXPECT_NEAR(size, screenPoints, screenPoints * 0.25) << text;
}
