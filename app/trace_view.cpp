/*
 * Shows one whole trace with an inverted sample window that the mouse can move or resize. OnDraw
 * derives the scale, the grab distance and, unless a drag is under way, the window from the
 * display settings; the overlay then inverts that window. A press picks the drag mode, moves
 * change only the pane's copy, and the release writes the settings and sends the hint that updates
 * the other views. Mouse handling relies on the scale of the last paint. The trace commands are
 * registered at construction and look up the document each time they run.
 */
#include "app/trace_view.h"

#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/trace_commands.h"
#include "app/wave_frame.h"
#include "core/text.h"
#include "platform/dc.h"
#include "plot/ui/qz_frame.h"
#include "plot/ui/qz_view.h"
#include "resources/view_commands.h"
#include "wave/trace_draw.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The three-component strip writes this too through DrawInvertedWindow, and its sample numbers
// count from the start of the shown window, not of the trace.
CTraceView::InvertedWindow g_lastInverted;

constexpr double kFlatRange = 2e-20;

constexpr platform::Pen kSpectrumMarkPen{platform::PenStyle::Solid, 20, platform::Rgb(255, 0, 0)};

} // namespace

CTraceView::CTraceView() {
    setObjectName(QStringLiteral("CTraceView"));
    // A click makes the pane the active view; opening the window leaves that to the Wave page.
    setFocusPolicy(Qt::ClickFocus);
    ScrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RegisterCommands();
}

CTraceView::~CTraceView() = default;

CKelmuDoc* CTraceView::GetDocument() const {
    // Null without a document or with one of another type, so callers test the result.
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

QZ_WaveTrace* CTraceView::SelectedTrace() const {
    CKelmuDoc* doc = GetDocument();
    return doc ? doc->GetSelectedTrace() : nullptr;
}

void CTraceView::Hint(ViewUpdateHint hint) {
    if (CKelmuDoc* doc = GetDocument())
        doc->UpdateViews(hint);
}

void CTraceView::SetStatus(const std::string& text, int pane) {
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this))
        frame->SetStatusText(text, pane);
}

void CTraceView::SetCursorIndex(int index) {
    if (CKelmuApp* app = KelmuApp())
        ScrollArea()->viewport()->setCursor(app->ApplicationCursor(index));
}

void CTraceView::Activate() {
    setFocus(Qt::MouseFocusReason);
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this))
        frame->SetActiveView(this);
}

void CTraceView::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    // In this map mode y grows upwards, so the pane runs from 0 at the top to minus its height;
    // the drawing and inversion code count on it.
    SetScrollSizes(platform::MapMode::HiMetric, {100, 100});
}

void CTraceView::OnUpdate(platform::View*, long hint) {
    if (HintReaches(hint, kHintTrace))
        Invalidate();
}

void CTraceView::OnDraw(platform::DC& dc) {
    // Set again only at the end of a full drawing, so a paint that returns early shows no window.
    m_invertPending = false;
    const QSize client = ScrollArea()->viewport()->size();
    QZ_WaveTrace* t = SelectedTrace();
    CKelmuDoc* doc = GetDocument();
    if (client.width() < 10 || !t || !doc || !doc->GetDisplay())
        return;
    const platform::Size area = dc.DPtoLP(platform::Size{client.width(), client.height()});
    const int h = area.cy;
    const int w = area.cx;
    m_sampleCount = t->GetSampleCount();
    if (m_sampleCount <= 0) {
        // A zero scale makes SampleAt answer -1, so the mouse handlers ignore an empty trace.
        m_xScale = 0.0;
        return;
    }
    m_xScale = static_cast<double>(w) / static_cast<double>(m_sampleCount);
    // About 100 logical units, or 1 mm, whatever the trace length: width 10000 over 2000 samples
    // gives 5 units per sample and 20 samples; a scale of 100 would give 1, raised to 2.
    m_grabDistance = std::max<std::int64_t>(2, static_cast<std::int64_t>(100.0 / m_xScale));
    // A flat trace (MAX = MIN, or the +-1e-20 that UpdateRange makes of it) is a line at mid-height.
    const double range = t->GetRangeMax() - t->GetRangeMin();
    const double yScale = range > kFlatRange ? t->GetDescale() * h / range : 0.0;
    Draw(*t, dc, 0, -h / 2, 0, static_cast<int>(m_sampleCount), static_cast<float>(m_xScale),
         static_cast<float>(yScale), 0);

    // A drag under way keeps the pane's own window until the release.
    if (m_dragMode == 0) {
        const WaveDisplay& d = *doc->GetDisplay();
        m_windowFirst = d.firstSample;
        m_windowLast = d.firstSample + d.sampleCount;
    }
    m_paneHeight = h;
    InvertWindow(false);
}

// OnDraw passes false because a paint is already running. The mouse steps pass true, and repaint()
// paints before it returns, so the window keeps up with the drag.
void CTraceView::InvertWindow(bool erase) {
    m_invertPending = true;
    // Painting anew takes the old inversion away; the overlay inverts the current window.
    if (erase)
        ScrollArea()->viewport()->repaint();
}

void CTraceView::DrawInvertedWindow(platform::DC& dc) {
    if (!m_invertPending || dc.IsPrinting())
        return;
    const int left = TruncateCoordinate(static_cast<double>(m_windowFirst) * m_xScale);
    const int right = TruncateCoordinate(static_cast<double>(m_windowLast) * m_xScale);
    dc.InvertRect(platform::Rect{left, 0, right, -m_paneHeight});
    g_lastInverted = {true, m_windowFirst, m_windowLast};
}

void CTraceView::OnDrawOverlay(platform::DC& dc) {
    if (!m_invertPending || dc.IsPrinting())
        return;
    DrawInvertedWindow(dc);
    // The span of the spectra goes over the inverted window, in red.
    CKelmuDoc* doc = GetDocument();
    const int m = doc ? doc->GetSpectrumSegmentLength() : 0;
    if (m <= 0)
        return;
    platform::ScopedPen pen(dc, kSpectrumMarkPen);
    // Drawn after the inversion, or the part of the marks inside the window would lose its red. A
    // start of 300 and a segment length of 256 put them at samples 300 and 1324.
    const std::int64_t start = doc->GetSpectrumFirstSample();
    for (const std::int64_t s : {start, start + 4 * static_cast<std::int64_t>(m)}) {
        const int x = TruncateCoordinate(static_cast<double>(s) * m_xScale);
        dc.MoveTo(x, 0);
        dc.LineTo(x, -m_paneHeight);
    }
}

CTraceView::InvertedWindow CTraceView::LastInvertedWindow() {
    return g_lastInverted;
}

// With a scale of 5, x = 1234 gives sample 246. The strip calls this with its own scale, so there
// the sample and time count from the start of the shown window, while the limit and interval still
// come from the selected trace.
std::int64_t CTraceView::SampleAt(int x, double* time) const {
    const QZ_WaveTrace* t = SelectedTrace();
    if (!t || !(m_xScale > 0.0))
        return -1;
    const auto s = static_cast<std::int64_t>(x / m_xScale);
    if (s < 0 || s > t->GetSampleCount())
        return -1;
    if (time)
        *time = static_cast<double>(s) * t->GetSampleInterval();
    return s;
}

// The first edge is tested first and wins where the grab zones overlap. For window 1000:1500 and a
// grab distance of 20, samples 981 to 1019 give 1, 1481 to 1519 give 2 and 1021 to 1479 give 3.
int CTraceView::CursorIndexAt(std::int64_t s) const {
    if (std::llabs(s - m_windowFirst) < m_grabDistance)
        return 1;
    if (std::llabs(s - m_windowLast) < m_grabDistance)
        return 2;
    if (m_windowFirst + m_grabDistance < s && s < m_windowLast - m_grabDistance)
        return 3;
    return 0;
}

// Edges may cross here; callers put them in order. In mode 3 each end is limited by itself:
// 100:300 moved by -150 becomes 0:150. The caller must update m_lastSample after each step, or the
// next one would add the same distance again.
void CTraceView::DragTo(std::int64_t s) {
    const std::int64_t end = m_sampleCount - 1;
    if (m_dragMode == 1) {
        m_windowFirst = std::max<std::int64_t>(s, 0);
    } else if (m_dragMode == 2) {
        m_windowLast = std::min(s, end);
    } else if (m_dragMode == 3) {
        m_windowFirst += s - m_lastSample;
        m_windowLast += s - m_lastSample;
        m_windowFirst = std::max<std::int64_t>(m_windowFirst, 0);
        m_windowLast = std::min(m_windowLast, end);
    }
}

// In a trace of 2000 samples 1234 gives -34 and lands on 1200, while 1250 gives +50 and lands on
// 1300; in one of 800 samples 237 gives +3.
std::int64_t CTraceView::RoundingShift(std::int64_t first, std::int64_t traceSamples) {
    const std::int64_t step = traceSamples <= 1000 ? 10 : 100;
    const std::int64_t r = first % step;
    return r >= step / 2 ? step - r : -r;
}

void CTraceView::OnMouseMove(platform::Point p, Qt::MouseButtons) {
    double time = 0.0;
    // A sample of 0 or more implies a selected trace and so a document, which is why GetDocument()
    // is used below without a test.
    const std::int64_t s = SampleAt(p.x, &time);
    if (s < 0)
        return;
    std::string unit;
    GetDocument()->GetWaveData()->GetTimeTitle(&unit, true);
    SetStatus(Format("Time:%f(%s)/%lld", time, unit.c_str(), static_cast<long long>(s)), 0);
    int cursor = 0;
    if (m_dragMode != 0) {
        DragTo(s);
        InvertWindow(true);
        m_lastSample = static_cast<int>(s);
        SetStatus(Format("%lld:%lld", static_cast<long long>(m_windowFirst), static_cast<long long>(m_windowLast)),
                  1);
        cursor = m_dragMode;
    } else if (s > m_windowFirst - m_grabDistance && s < m_windowLast + m_grabDistance) {
        cursor = CursorIndexAt(s);
    }
    SetCursorIndex(cursor);
}

// A press away from the window leaves mode 0, which the release treats as a click.
void CTraceView::OnLButtonDown(platform::Point p, Qt::KeyboardModifiers) {
    Activate();
    const std::int64_t s = SampleAt(p.x);
    if (s < 0)
        return;
    m_dragMode = CursorIndexAt(s);
    m_lastSample = static_cast<int>(s);
}

void CTraceView::OnLButtonUp(platform::Point p, Qt::KeyboardModifiers modifiers) {
    const QZ_WaveTrace* t = SelectedTrace();
    WaveDisplay* d = GetDocument() ? GetDocument()->GetDisplay() : nullptr;
    if (!t || !d) {
        m_dragMode = 0;
        return;
    }
    // Both ends move by the same shift, so the length stays: 1234:1834 becomes 1200:1800. Ctrl
    // keeps the exact samples. A click on a sample replaces the result below, so its position is
    // not rounded.
    if (!(modifiers & Qt::ControlModifier)) {
        const std::int64_t shift = RoundingShift(m_windowFirst, t->GetSampleCount());
        m_windowFirst += shift;
        m_windowLast += shift;
    }
    if (m_dragMode != 0) {
        // Unlike in the strip, crossed edges are put in order only now, before the length is
        // taken.
        if (m_windowLast < m_windowFirst)
            std::swap(m_windowFirst, m_windowLast);
        d->firstSample = m_windowFirst;
        d->sampleCount = m_windowLast - m_windowFirst;
    } else if (const std::int64_t s = SampleAt(p.x); s >= 0) {
        // A click re-places the window at the sample, its length kept.
        m_windowFirst = s;
        m_windowLast = s + d->sampleCount;
        d->firstSample = m_windowFirst;
    }
    SyncUtilityDisplay(this);
    // The active page's own bit joins the hint so that this page is updated too; it stays 0 when
    // that page is no QZ_View.
    long bit = 0;
    if (auto* frame = dynamic_cast<CWaveFrame*>(QZ_Frame::FrameOf(this)))
        if (auto* page = dynamic_cast<QZ_View*>(frame->GetActiveMainView()))
            bit = page->GetUpdateBit();
    Hint(static_cast<ViewUpdateHint>((kHintWaves | kHintCompare | kHintTrace) | bit));
    m_dragMode = 0;
}

platform::View::ContextPopup CTraceView::GetContextPopup() const {
    return {ids::kContextMenu, ids::kPopupTrace};
}

void CTraceView::contextMenuEvent(QContextMenuEvent* event) {
    // Whatever was active before, the pop-up's commands are the pane's.
    Activate();
    ScrollView::contextMenuEvent(event);
}

void CTraceView::RegisterCommands() {
    const auto hasTrace = [this](platform::CmdUI& ui) { ui.Enable(SelectedTrace() != nullptr); };
    const auto hasClipboard = [](platform::CmdUI& ui) {
        CKelmuApp* app = KelmuApp();
        ui.Enable(app && app->GetClipboardTrace());
    };
    Map().On(ids::kCopyTrace, [this] {
        if (CKelmuDoc* doc = GetDocument())
            CopySelectedTraceToClipboard(doc->Session());
    });
    Map().OnUpdate(ids::kCopyTrace, hasTrace);
    for (const int id : {ids::kPasteTraceBefore, ids::kPasteTraceAfter}) {
        // Captured by value, because the handler runs long after the loop has ended.
        const bool after = id == ids::kPasteTraceAfter;
        Map().On(id, [this, after] {
            if (CKelmuDoc* doc = GetDocument())
                Hint(PasteClipboardTrace(doc->Session(), after));
        });
        // Pasting needs only a clipboard trace, not a selected one.
        Map().OnUpdate(id, hasClipboard);
    }
    Map().On(ids::kAddTrace, [this] {
        if (CKelmuDoc* doc = GetDocument())
            Hint(AddTraceFromDialog(doc->Session(), this));
    });
    Map().OnUpdate(ids::kAddTrace, hasTrace);
    Map().On(ids::kRemoveTrace, [this] {
        CKelmuDoc* doc = GetDocument();
        // The pane tells the comparison pane too.
        if (doc && doc->Session().RemoveSelectedTrace() != kHintNone)
            Hint(kHintTraceEdit);
    });
    Map().OnUpdate(ids::kRemoveTrace, hasTrace);
    // From the pane these act on every trace.
    Map().On(ids::kIntegration, [this] {
        if (CKelmuDoc* doc = GetDocument())
            Hint(doc->Session().IntegrateAll());
    });
    Map().OnUpdate(ids::kIntegration, hasTrace);
    Map().On(ids::kDifferentiation, [this] {
        if (CKelmuDoc* doc = GetDocument())
            Hint(doc->Session().DifferentiateAll());
    });
    Map().OnUpdate(ids::kDifferentiation, hasTrace);
    // The pop-up's other items are the waveform view's: disabled here.
    for (const int id : {ids::kCutTrace, ids::kRemoveTraces, ids::kRemoveDc, ids::kRemoveDcAll, ids::kSmoothing,
                         ids::kSmoothingAll, ids::kCopyToAllTraces, ids::kSaveSelected, ids::kSaveAsSacFiles,
                         ids::kMaskShooting, ids::kMaskShootingPulse, ids::kRenameShootingRun})
        Map().OnUpdate(id, [](platform::CmdUI& ui) { ui.Enable(false); });
}
