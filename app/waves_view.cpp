/*
 * Draws the traces of a record and turns mouse actions on them into selecting, picking, locating
 * and measuring. OnUpdate fetches the display settings, resets the sample window when needed and
 * works out the scroll sizes. Draw then paints the rows and keeps their count, which HitTestTrace
 * and WindowRect rely on to relate points to traces. The window is held as offsets from the first
 * shown sample: dragging changes it, painting on screen inverts it, and a change is stored for the
 * comparison pane. A timer steps through the series and is set again after each new record.
 */
#include "app/waves_view.h"

#include "acquisition/ui/grid_utility.h"
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/wave_frame.h"
#include "core/text.h"
#include "platform/dc.h"
#include "platform/prompt.h"
#include "platform/qt/app.h"
#include "plot/ui/qz_frame.h"
#include "resources/ids.h"
#include "resources/view_commands.h"
#include "wave/record_draw.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Must equal the constant of the same name beside the commands, which start and stop this timer.
constexpr int kAutoLoadTimer = 1;
constexpr int kCursorOutside = 5;

} // namespace

CWavesView::CWavesView() {
    m_hintMask = kHintWaves;
    m_marginX = 1500;
    m_marginY = -500;
    // Qt reports moves without a pressed button only to widgets that track the mouse. The status
    // text, the cursor shapes and the region for the context menu all depend on those moves.
    setMouseTracking(true);
    ScrollArea()->viewport()->setMouseTracking(true);
    Map().On(ids::kFileExportPicture, [this] { SaveToGraphicFile(std::string()); });
    Map().On(ids::kEditCopyDib, [this] { CopyDib(); });
    Map().On(ids::kEditCopyEmf, [this] { CopyEmf(); });
    RegisterCommands();
}

CWavesView::~CWavesView() = default;

CKelmuDoc* CWavesView::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

void CWavesView::Draw(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData() || !doc->GetColorRankTable())
        return;
    dc.SetBkMode(platform::BackgroundMode::Transparent);
    // The count limits the loops in HitTestTrace and WindowRect, so before the first drawing no
    // trace can be hit and no window is shown.
    m_drawnCount =
        DrawTraces(*doc->GetWaveData(), dc, m_marginX, m_marginY, *doc->GetColorRankTable(),
                   m_surfaceMode != 0, doc->GetReference(), doc->GetDisplayOrder(), doc->GetShowFlags());
}

void CWavesView::OnInitialUpdate() {
    QZ_View::OnInitialUpdate();
    setAcceptDrops(true);
}

// Hint 0 stands for a full update and resets the window. Other hints get past the first test only
// if they carry the kHintWaves bit, and they keep the window the user has set.
void CWavesView::OnUpdate(platform::View*, long hint) {
    if (hint != 0 && (hint & kHintWaves) == 0)
        return;
    CKelmuDoc* doc = GetDocument();
    m_display = doc ? doc->GetDisplay() : nullptr;
    UpdateExtents();
    if (m_display) {
        if (hint == 0) {
            m_windowFirst = 0;
            // The starting window is 500 drawing units wide whatever the scale: at a timeScale of
            // 2 it covers 250 samples.
            m_windowLast = static_cast<std::int64_t>(500.0f / m_display->timeScale);
        }
        // With a reference, the window is set to the full shown range at each update that gets
        // this far, and not only at a reset.
        if (doc->GetReference()) {
            m_windowFirst = 0;
            m_windowLast = m_display->sampleCount;
        }
    }
    ShowShownSamples();
    // Above 50 traces the picture is kept in a cached bitmap; at 50 or fewer the cache is freed.
    if (doc && doc->GetTraceCount() > 50)
        UpdateScreenDib();
    else
        FreeDib();
    m_hasMarker = false;
    Invalidate();
    if (auto* frame = dynamic_cast<CWaveFrame*>(QZ_Frame::FrameOf(this)))
        frame->ShowMainTab(0);
}

void CWavesView::ShowShownSamples() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !m_display)
        return;
    // The longest trace decides, and empty places in the list are skipped. With traces of 3000 and
    // 10000 samples and 4096 shown, the text reads "4096 of 10000 samples shown".
    std::int64_t longest = 0;
    for (int i = 0; i < doc->GetTraceCount(); ++i)
        if (const QZ_WaveTrace* t = doc->GetTrace(i))
            longest = std::max<std::int64_t>(longest, t->GetSampleCount());
    // The reset shows the first 4096 samples: a longer record says so. The pane is written once the
    // update is over: its immediate repaint would paint the view inside the update.
    if (longest > m_display->sampleCount) {
        const std::string text =
            Format("%lld of %lld samples shown", static_cast<long long>(m_display->sampleCount),
                   static_cast<long long>(longest));
        // The text is captured by value because this function has returned by the time the call
        // runs. With the view as context object, Qt drops the queued call if the view is destroyed
        // first.
        QMetaObject::invokeMethod(
            this, [this, text] { SetStatus(text, 0); }, Qt::QueuedConnection);
    }
}

void CWavesView::OnDraw(platform::DC& dc) {
    inPaint_ = true;
    QZ_View::OnDraw(dc);
    inPaint_ = false;
}

void CWavesView::OnDrawOverlay(platform::DC& dc) {
    // The window is view state, inverted over the cached or drawn page at every paint; the pick
    // marker lasts until the next repaint that follows an update.
    if (!dc.IsPrinting())
        InvertWindow(dc);
    if (m_hasMarker) {
        dc.MoveTo(m_markerTop.x, m_markerTop.y);
        dc.LineTo(m_markerBottom.x, m_markerBottom.y);
        dc.MoveTo(m_markerTop.x, m_markerEnd.y);
        dc.LineTo(m_markerEnd.x, m_markerEnd.y);
    }
}

// In samples. The mouse handlers accept offsets from 0 up to and including this number.
std::int64_t CWavesView::ShownCount() const {
    return m_display ? m_display->sampleCount : 0;
}

// Turns a horizontal position into an offset from the first shown sample; add firstSample to get
// an index into the trace. At margin 1500 and timeScale 2, x = 1700 gives 100. The zero-scale test
// prevents a division by zero, and its -1 is turned away by the callers' test for negative
// offsets.
std::int64_t CWavesView::SampleOffset(int x) const {
    if (!m_display || m_display->timeScale == 0.0f)
        return -1;
    return static_cast<std::int64_t>(static_cast<float>(x - m_marginX) / m_display->timeScale);
}

void CWavesView::UpdateExtents() {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    m_display = doc->GetDisplay();
    QZ_WaveData* data = doc->GetWaveData();
    const int n = doc->GetTraceCount();
    if (n <= 0 || !m_display || !data)
        return;
    const WaveDisplay& d = *m_display;
    // How close to a window end the pointer must be to take hold of it: 100 drawing units turned
    // into samples, but at least 2. A timeScale of 2 gives 50 samples, while 80 would give 1 and
    // is raised to 2.
    m_grabDistance = std::max<std::int64_t>(static_cast<std::int64_t>(100.0f / d.timeScale), 2);
    // The length of the traces plus room at the side, limited to 32000. For 4096 samples at a
    // timeScale of 2 this is 1500 + 8192 + 8000 = 17692. The shift of the surface map is added
    // after the limit.
    int width = static_cast<int>(std::min<double>(m_marginX + d.sampleCount * d.timeScale + 8000, 32000));
    width += static_cast<int>(n * m_surfaceMode * d.traceInterval * 0.7);
    int highest = -30000;
    int lowest = 30000;
    for (int i = 0; i < n; ++i) {
        const int y = data->GetTraceOffsetY(i, 0);
        highest = std::max(highest, y);
        lowest = std::min(lowest, y);
    }
    m_topOffset = highest + m_marginY;
    m_bottomOffset = lowest + m_topOffset;
    const int height = std::min(d.traceInterval - m_bottomOffset + 4500, 32000);
    m_extent = {width, height};
    SetScrollSizes(platform::MapMode::HiMetric, {width, height}, {2000, 2000}, {500, 500});
}

// Returns the position of the trace in the record's list, not its row on the screen, or -1.
// Without output pointers only y counts. If a time or an amplitude is asked for, x must also fall
// on an existing sample, so the same point can hit in one form of the call and miss in the other.
int CWavesView::HitTestTrace(int x, int y, double* time, float* amplitude) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData() || !m_display)
        return -1;
    QZ_WaveData* data = doc->GetWaveData();
    const DrawnTraceEntry* rows = data->GetDrawnTraces();
    int hit = -1;
    for (int k = 0; k < m_drawnCount && rows; ++k) {
        // A row reaches just under half the trace interval to either side. At an interval of 1000,
        // a distance of 499 hits and 500 doesn't. The first matching row wins.
        if (std::abs(y - rows[k].y) < m_display->traceInterval / 2) {
            hit = rows[k].position;
            break;
        }
    }
    if (hit < 0 || (!time && !amplitude))
        return hit;
    QZ_WaveTrace* t = doc->GetTrace(hit);
    if (!t)
        return -1;
    const std::int64_t s = m_display->firstSample + SampleOffset(x);
    if (s < 0 || s >= t->GetSampleCount())
        return -1;
    if (time)
        *time = t->SampleTime(s);
    if (amplitude)
        *amplitude = t->GetSamples()[s] * t->GetDescale();
    return hit;
}

// Finds the drawn row of the selected trace and gives the window's rectangle on it, or false if
// that trace was not drawn. It also corrects the stored window when it doesn't fit the shown
// range, so calling it can change m_windowFirst and m_windowLast.
bool CWavesView::WindowRect(platform::Rect* rect) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData() || !m_display)
        return false;
    const DrawnTraceEntry* rows = doc->GetWaveData()->GetDrawnTraces();
    const int selected = doc->GetSelectedIndex();
    int row = -1;
    for (int k = 0; k < m_drawnCount && rows; ++k)
        if (rows[k].position == selected) {
            row = k;
            break;
        }
    if (row < 0)
        return false;
    const WaveDisplay& d = *m_display;
    const int half = std::max(d.traceInterval / 2, 100);
    const std::int64_t shown = d.sampleCount;
    // The length is taken after this reset. With 1000 samples shown and a window of 1200 to 1500,
    // the start becomes 0, the length 1500 is too long and is replaced by 500, and the window ends
    // up as 0 to 500.
    if (m_windowFirst > shown)
        m_windowFirst = 0;
    std::int64_t length = m_windowLast - m_windowFirst;
    if (length > shown)
        length = shown / 2;
    m_windowLast = m_windowFirst + length;
    // In surface mode each row is drawn further to the right, by 0.7 of the trace interval: row 2
    // at an interval of 1000 is moved by 1400. Otherwise the factor m_surfaceMode is 0 and only
    // the margin remains.
    const int shift = m_marginX + static_cast<int>(row * m_surfaceMode * d.traceInterval * 0.7);
    rect->left = shift + static_cast<int>(static_cast<float>(m_windowFirst) * d.timeScale);
    rect->right = shift + static_cast<int>(static_cast<float>(m_windowLast) * d.timeScale);
    rect->top = rows[row].y - half;
    rect->bottom = rows[row].y + half;
    return true;
}

// Converts the offsets into sample numbers of the trace: firstSample 1000 and a window of 100 to
// 400 are stored as 1100 to 1400.
void CWavesView::StoreWindow() {
    if (!m_display)
        return;
    m_display->compareFirst = m_display->firstSample + m_windowFirst;
    m_display->compareEnd = m_display->firstSample + m_windowLast;
}

void CWavesView::InvertWindow(platform::DC& dc) {
    platform::Rect r;
    if (!WindowRect(&r))
        return;
    dc.InvertRect(r);
    // The old values are read before StoreWindow overwrites them. Without the comparison that
    // follows, each paint would send the hint again, even when nothing had moved.
    const std::int64_t first = m_display->compareFirst;
    const std::int64_t end = m_display->compareEnd;
    StoreWindow();
    // The comparison pane follows a changed window.
    if (first != m_display->compareFirst || end != m_display->compareEnd)
        Hint(kHintCompare);
}

void CWavesView::SetStatus(const std::string& text, int pane) {
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this))
        frame->SetStatusText(text, pane);
}

void CWavesView::SetCursorIndex(int index) {
    if (CKelmuApp* app = KelmuApp())
        ScrollArea()->viewport()->setCursor(app->ApplicationCursor(index));
}

void CWavesView::OnMouseMove(platform::Point p, Qt::MouseButtons) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !m_display)
        return;
    double time = 0.0;
    float amplitude = 0.0f;
    const int hit = HitTestTrace(p.x, p.y, &time, &amplitude);
    if (hit >= 0) {
        std::string unit;
        doc->GetWaveData()->GetTimeTitle(&unit, true);
        SetStatus(Format("Trc:%d  X:%f(%s) A:%f [Shift+Click]to set pickup", hit, time, unit.c_str(),
                         static_cast<double>(amplitude)),
                  0);
    }
    // Cleared on each move and set again only where a case below applies. The context menu is
    // chosen from this value, so every early return decides which menu appears.
    m_cursorRegion = 0;
    const std::int64_t s = SampleOffset(p.x);
    const std::int64_t shown = ShownCount();
    if (hit >= 0 && s < 0)
        m_cursorRegion = 2;
    if (hit >= 0 && s > shown)
        m_cursorRegion = 3;
    if (hit < 0 || s < 0 || s > shown)
        return;
    int cursor = 0;
    if (m_dragMode == 0) {
        // With a window of 100 to 400 and a grab distance of 50, offsets 51 to 149 take the first
        // end, 351 to 449 the last, and 151 to 349 the inside. OnLButtonDown must use the same
        // limits, or the cursor would promise a different drag from the one that starts.
        if (!(s > m_windowFirst - m_grabDistance && s < m_windowLast + m_grabDistance)) {
            SetCursorIndex(kCursorOutside);
            return;
        }
        if (std::llabs(s - m_windowFirst) < m_grabDistance)
            cursor = 1;
        else if (std::llabs(s - m_windowLast) < m_grabDistance)
            cursor = 2;
        else if (m_windowFirst + m_grabDistance < s && s < m_windowLast - m_grabDistance)
            cursor = 3;
    } else {
        // The old rectangle goes with the repaint below; the state is the new window.
        if (m_dragMode == 1) {
            // An end being dragged is held within the shown samples, the first at 0 and the last
            // at shown - 1.
            m_windowFirst = std::max<std::int64_t>(s, 0);
        } else if (m_dragMode == 2) {
            m_windowLast = std::min<std::int64_t>(s, shown - 1);
        } else {
            // The whole window moves by the distance covered since the last move event, which is
            // why m_lastSample is brought up to date below.
            m_windowFirst += s - m_lastSample;
            m_windowLast += s - m_lastSample;
            m_windowFirst = std::max<std::int64_t>(m_windowFirst, 0);
            m_windowLast = std::min<std::int64_t>(m_windowLast, shown - 1);
        }
        // When one end is pulled past the other, the ends change places and the drag goes on with
        // the other end. The first therefore stays at or before the last, as WindowRect expects.
        if (m_windowLast < m_windowFirst) {
            std::swap(m_windowFirst, m_windowLast);
            m_dragMode = m_dragMode == 1 ? 2 : 1;
        }
        m_lastSample = static_cast<int>(s);
        // The immediate repaint draws the window in its new place and, through InvertWindow, also
        // stores it for the comparison pane.
        ScrollArea()->viewport()->repaint();
        SetStatus(Format("%d:%d", static_cast<int>(m_windowFirst), static_cast<int>(m_windowLast)), 1);
        cursor = m_dragMode;
    }
    if (hit == doc->GetSelectedIndex()) {
        SetCursorIndex(cursor);
        m_cursorRegion = 1;
    } else {
        SetCursorIndex(kCursorOutside);
    }
}

void CWavesView::OnLButtonDown(platform::Point p, Qt::KeyboardModifiers) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !m_display)
        return;
    m_pressPoint = p;
    const std::int64_t s = SampleOffset(p.x);
    if (s < 0 || s > ShownCount())
        return;
    const int hit = HitTestTrace(p.x, p.y);
    if (hit < 0)
        return;
    if (std::llabs(s - m_windowFirst) < m_grabDistance)
        m_dragMode = 1;
    else if (std::llabs(s - m_windowLast) < m_grabDistance)
        m_dragMode = 2;
    else if (m_windowFirst + m_grabDistance < s && s < m_windowLast - m_grabDistance)
        m_dragMode = 3;
    else
        m_dragMode = 0;
    // The starting point for a drag, and also the sample that a Shift click picks and from which a
    // plain press and release measures.
    m_lastSample = static_cast<int>(s);
    const int before = doc->GetSelectedIndex();
    doc->SelectTrace(hit);
    // The window now shows on the new row.
    ScrollArea()->viewport()->repaint();
    // The selection is read back and not assumed, so a click on the trace already selected sends
    // no hint.
    if (doc->GetSelectedIndex() != before) {
        Hint(kHintSelectionChanged);
        // The utility panel shows the new selection with the record's display settings.
        if (auto* frame = dynamic_cast<CWaveFrame*>(QZ_Frame::FrameOf(this)))
            if (CGridUtility* grid = frame->GetUtilityGrid(1))
                grid->SyncDisplay(0);
    }
}

void CWavesView::OnLButtonUp(platform::Point p, Qt::KeyboardModifiers modifiers) {
    SetCursorIndex(kCursorOutside);
    CKelmuDoc* doc = GetDocument();
    if (!doc || !m_display || !doc->GetWaveData())
        return;
    // Remembered and then cleared: later moves no longer drag, while the branches below can still
    // tell a click from the end of a drag.
    const bool dragged = m_dragMode != 0;
    m_dragMode = 0;
    if (!dragged && (modifiers & Qt::ShiftModifier)) {
        QZ_WaveTrace* t = doc->GetSelectedTrace();
        float a = 0.0f;
        float td = 0.0f;
        const ViewUpdateHint hint =
            doc->Session().PickSelectedTrace(m_display->firstSample + m_lastSample, &a, &td);
        if (hint == kHintNone)
            return;
        const int far = a > 0 ? p.y + 250 : p.y - 250;
        const double dt = t->GetSampleInterval();
        // The duration as a length on screen: td of 50 at an interval of 0.5 is 100 samples, which
        // at a timeScale of 2 makes 200 units. An interval that is not positive gives 0 and avoids
        // the division.
        const int length = dt > 0 ? static_cast<int>(td / dt * m_display->timeScale) : 0;
        m_markerTop = {p.x, p.y - 250};
        m_markerBottom = {p.x, p.y + 250};
        m_markerEnd = {p.x + length, far};
        SetStatus(Format("Amp=%f, Td=%f", static_cast<double>(a) * t->GetDescale(), static_cast<double>(td)),
                  1);
        // Sent before the marker flag is set, because the update may reach OnUpdate, which clears
        // that flag. In the other order the marker could vanish before it is drawn.
        Hint(hint);
        // The marker shows until the next repaint.
        m_hasMarker = true;
        ScrollArea()->viewport()->update();
        return;
    }
    if (!dragged && (modifiers & Qt::ControlModifier)) {
        // Only an AE record has a locator; any other record counts as one without.
        if (!Locator()) {
            platform::MessageBox("Load .PAD file!");
            return;
        }
        Hint(doc->Session().LocateFromPicks());
        return;
    }
    const std::int64_t s = SampleOffset(p.x);
    if (s < 0 || s > ShownCount())
        return;
    const int hit = HitTestTrace(p.x, p.y);
    if (hit < 0)
        return;
    // A release at or left of the press point holds no sample: nothing is measured.
    if (m_display->firstSample + s <= m_display->firstSample + m_lastSample)
        return;
    QZ_WaveTrace* t = doc->GetTrace(hit);
    if (!t)
        return;
    float mn = 0.0f, mx = 0.0f, half = 0.0f, duration = 0.0f;
    // Measures from the press to the release. Pressed at offset 200 and released at 350 with
    // firstSample 1000, it covers samples 1200 to 1350. While a drag is going on m_lastSample
    // follows the pointer, so its end normally leaves nothing to measure.
    t->MinMaxInWindow(static_cast<int>(m_display->firstSample + m_lastSample),
                      static_cast<int>(m_display->firstSample + s), &mn, &mx, &half, &duration);
    SetStatus(Format("MaxAmp=%f(%d), Td=%f", static_cast<double>(mx) * t->GetDescale(), static_cast<int>(mx),
                     static_cast<double>(half)),
              1);
}

// Uses the region left by the last mouse move. ContextPopupIndex has the same cases, and the two
// must be changed together.
std::string CWavesView::ContextPopupName() const {
    switch (m_cursorRegion) {
    case 1:
        return "TRACE";
    case 2:
        return "PROP";
    case 3:
        return "Graph2";
    default:
        return "OPTION";
    }
}

int CWavesView::ContextPopupIndex() const {
    switch (m_cursorRegion) {
    case 1:
        return ids::kPopupTrace;
    case 2:
        return ids::kPopupProp;
    case 3:
        return ids::kPopupGraph2;
    default:
        return ids::kPopupOption;
    }
}

platform::View::ContextPopup CWavesView::GetContextPopup() const {
    return {ids::kContextMenu, ContextPopupIndex()};
}

void CWavesView::showEvent(QShowEvent* event) {
    QZ_View::showEvent(event);
    if (auto* frame = dynamic_cast<CWaveFrame*>(QZ_Frame::FrameOf(this)))
        frame->GetUtilityGrid(1);
}

// The overrides also keep m_autoTimer in step with the automatic run: SetTimer stores what the
// base returned, and KillTimer puts back 0.
int CWavesView::SetTimer(int id, int ms) {
    const int timer = QZ_View::SetTimer(id, ms);
    if (id == kAutoLoadTimer)
        m_autoTimer = timer;
    return timer;
}

void CWavesView::KillTimer(int id) {
    QZ_View::KillTimer(id);
    if (id == kAutoLoadTimer)
        m_autoTimer = 0;
}

void CWavesView::OnTimer(int id) {
    if (id != kAutoLoadTimer)
        return;
    // Stopped before the work begins and set again at the end, so the interval counts from the end
    // of one step to the next, and each early return below ends the run.
    KillTimer(kAutoLoadTimer);
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData())
        return;
    // The event number is noted before the step. If it is the same afterwards, no new record has
    // come and the run stops, which keeps it from repeating the last one for ever.
    const int event = doc->GetWaveData()->GetEventNumber();
    const ViewUpdateHint hint = doc->Session().NextRecord();
    if (hint == kHintNone || !doc->GetWaveData() || doc->GetWaveData()->GetEventNumber() == event)
        return;
    // In mode 3 LocateEvent sends its own hints, and the hint of the load is not sent in addition.
    if (m_actionMode == 3)
        LocateEvent();
    else
        Hint(hint);
    const WaveDisplay* d = doc->GetDisplay();
    SetTimer(kAutoLoadTimer, d ? d->timerInterval : 50);
}
