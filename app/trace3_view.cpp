/*
 * Draws up to three traces one below the other on a common scale and lets the mouse move a sample
 * window over them. A paint sets the x scale and grab distance that the mouse handlers need, so
 * before the first full paint the mouse has no effect. During a drag each step writes the motion
 * settings, MoveWindow reads them back and repaints, and the release broadcasts the result. Sample
 * numbers of the window count from the first shown sample, not from the start of the trace.
 */
#include "app/trace3_view.h"

#include "app/kelmu_doc.h"
#include "core/text.h"
#include "platform/dc.h"
#include "wave/trace_draw.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const platform::Pen kComponentPens[3] = {
    {platform::PenStyle::Solid, 20, platform::kBlack},
    {platform::PenStyle::Solid, 20, platform::Rgb(0, 0, 255)},
    {platform::PenStyle::Solid, 20, platform::Rgb(255, 0, 0)},
};

} // namespace

CTrace3View::CTrace3View() {
    setObjectName(QStringLiteral("CTrace3View"));
}

CTrace3View::~CTrace3View() = default;

void CTrace3View::OnUpdate(platform::View*, long hint) {
    if (HintReaches(hint, kHintTrace3))
        Invalidate();
    if (hint != 0 && (hint & kHintTrace3Window))
        MoveWindow();
}

void CTrace3View::OnDraw(platform::DC& dc) {
    // Cleared first, so that after an early return below the overlay has nothing to invert.
    m_invertPending = false;
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetDisplay())
        return;
    const QSize client = ScrollArea()->viewport()->size();
    const platform::Size area = dc.DPtoLP(platform::Size{client.width(), client.height()});
    const int w = area.cx;
    const int h = area.cy;
    RecordSession& session = doc->Session();
    const MotionSettings& m = *session.GetMotionSettings();
    // Trace numbers that name no trace draw nothing.
    if (h < 1000 || w < 4000 || !session.MotionTracesValid(m))
        return;
    const int used = std::clamp(m.componentCount, 0, 3);
    const int numbers[3] = {m.xTrace, m.yTrace, m.zTrace};
    const WaveDisplay& d = *doc->GetDisplay();
    const std::int64_t first = std::max<std::int64_t>(d.firstSample, 0);
    std::int64_t count = d.sampleCount;
    double top = -99999.0;
    double bottom = 99999.0;
    for (int k = 0; k < used; ++k) {
        const QZ_WaveTrace* t = session.GetTrace(numbers[k]);
        top = std::max(top, t->GetRangeMax());
        bottom = std::min(bottom, t->GetRangeMin());
        // Only samples every component holds.
        count = std::min<std::int64_t>(count, t->GetSampleCount() - first);
    }
    // A first sample of 800 in a 1000-sample trace leaves at most 200; one past the end of a
    // component leaves none, which would break the division by count.
    if (count <= 0)
        return;
    m_sampleCount = count;
    // Integer division gives whole units per sample, at least 1: width 12000 over 5000 samples
    // gives 2, so the lines end at 10000.
    m_xScale = static_cast<double>(std::max<std::int64_t>(1, w / count));
    const double amplitude = std::max(top, -bottom);
    const double descale = session.GetTrace(numbers[used - 1])->GetDescale();
    // Flat components have no amplitude: their lines stay at the centre.
    const double yScale = amplitude > 0.0 ? (h - 1000) / 2.0 / amplitude * descale : 0.0;
    m_grabDistance = std::max<std::int64_t>(2, static_cast<std::int64_t>(100.0 / m_xScale));
    // With h = 5000 and a descale of 1 the centres lie at -2000, -2500 and -3000 and the largest
    // amplitude deflects by 2000, so three lines fill 0 to -5000 exactly.
    const int baseY = (1000 - h) / 2;
    std::vector<platform::Point> points(static_cast<std::size_t>(count));
    for (int k = 0; k < used; ++k) {
        const float* s = session.GetTrace(numbers[k])->GetSamples() + first;
        for (std::int64_t i = 0; i < count; ++i)
            points[static_cast<std::size_t>(i)] = {
                TruncateCoordinate(static_cast<double>(i) * m_xScale),
                TruncateCoordinate(baseY - 500.0 * k + static_cast<double>(s[i]) * yScale)};
        platform::ScopedPen pen(dc, kComponentPens[k]);
        dc.Polyline(points.data(), static_cast<int>(count));
    }
    m_paneHeight = h;
    m_motionPosition = m.position;
    m_motionLength = m.length;
    // A drag under way keeps its own window.
    if (m_dragMode == 0) {
        m_windowFirst = m.position;
        m_windowLast = static_cast<std::int64_t>(m.position) + m.length;
    }
    InvertWindow(false);
}

void CTrace3View::MoveWindow() {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    const MotionSettings& m = *doc->GetMotionSettings();
    m_motionPosition = m.position;
    m_motionLength = m.length;
    m_windowFirst = m.position;
    m_windowLast = static_cast<std::int64_t>(m.position) + m.length;
    // Painting anew takes the old window away and inverts the new one.
    InvertWindow(true);
}

// Leaves out the red spectrum marks of the base class, whose positions are samples of the whole
// trace and would not fit this strip's scale.
void CTrace3View::OnDrawOverlay(platform::DC& dc) {
    DrawInvertedWindow(dc);
}

void CTrace3View::OnMouseMove(platform::Point p, Qt::MouseButtons) {
    CKelmuDoc* doc = GetDocument();
    double time = 0.0;
    const std::int64_t s = doc ? SampleAt(p.x, &time) : -1;
    if (s < 0)
        return;
    SetStatus(Format("Time:%f(sec)/%lld", time, static_cast<long long>(s)), 0);
    if (m_dragMode == 0) {
        if (s > m_windowFirst - m_grabDistance && s < m_windowLast + m_grabDistance)
            SetCursorIndex(0);
        return;
    }
    DragTo(s);
    // Edges that cross are swapped at once, before the length is written, so it cannot go
    // negative. With 200:500 and the first edge dragged to 520, the window becomes 500:520 and the
    // drag goes on with the last edge.
    if (m_windowLast < m_windowFirst) {
        std::swap(m_windowFirst, m_windowLast);
        m_dragMode = m_dragMode == 1 ? 2 : 1;
    }
    MotionSettings& m = *doc->GetMotionSettings();
    m.position = static_cast<int>(m_windowFirst);
    m.length = static_cast<int>(m_windowLast - m_windowFirst);
    MoveWindow();
    // Stored only after DragTo, which moves a whole window by the distance from the previous
    // sample.
    m_lastSample = static_cast<int>(s);
    SetStatus(
        Format("%lld:%lld", static_cast<long long>(m_windowFirst), static_cast<long long>(m_windowLast)), 1);
    SetCursorIndex(m_dragMode);
}

// The window is reset to the motion window last drawn or moved before the base class picks the
// drag mode from its edges.
void CTrace3View::OnLButtonDown(platform::Point p, Qt::KeyboardModifiers modifiers) {
    m_windowFirst = m_motionPosition;
    m_windowLast = static_cast<std::int64_t>(m_motionPosition) + m_motionLength;
    CTraceView::OnLButtonDown(p, modifiers);
}

// The base class's release is not called: it would round the window and write it to the display
// settings, changing the shown span.
void CTrace3View::OnLButtonUp(platform::Point, Qt::KeyboardModifiers) {
    CKelmuDoc* doc = GetDocument();
    if (doc && m_dragMode != 0) {
        MotionSettings& m = *doc->GetMotionSettings();
        m.position = static_cast<int>(m_windowFirst);
        m.length = static_cast<int>(m_windowLast - m_windowFirst);
        doc->UpdateViews(kHintMotionWindowDrag);
    }
    m_dragMode = 0;
}
