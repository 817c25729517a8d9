/*
 * Compares a window of the selected trace with an equally long window of a reference trace. The
 * right part of the pane lays the two curves over each other, and the square at the left plots one
 * against the other, with a fitted line whose slope is the amplitude ratio. The selected window
 * lives in the document's display settings, while the start of the reference window is kept in the
 * view. OnDraw leaves the square's size, the horizontal scale and the ratio behind for the mouse
 * handlers and commands, so these depend on the last drawing. Edits are made by the document's
 * session, and the hints it returns are passed on to the views.
 */
#include "app/comp_view.h"

#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/wave_frame.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/dc.h"
#include "platform/qt/qpainter_dc.h"
#include "plot/ui/qz_frame.h"
#include "resources/view_commands.h"
#include "wave/trace_compare.h"
#include "wave/trace_draw.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

using platform::Pen;
using platform::PenStyle;
using platform::Rgb;
using platform::ScopedPen;

namespace {

constexpr platform::ColorRef kReferenceColor = Rgb(0, 0, 255);
constexpr platform::ColorRef kSelectedColor = Rgb(255, 0, 0);
// Serves the fitted line and also the pick line of the reference trace.
constexpr platform::ColorRef kFitColor = Rgb(0, 255, 0);
constexpr platform::ColorRef kSelectedPickColor = Rgb(128, 0, 0);

// The cursors of the pane: sliding, in the overlay area, the upper and the lower half of the square.
constexpr int kCursorSlide = 0;
constexpr int kCursorOverlay = 5;
constexpr int kCursorUpper = 6;
constexpr int kCursorLower = 7;

// A pick p of the window first .. first + length as a vertical line of half height S/2 x max(0.1 x
// S/N, 0.2) about the middle of the pane; nothing when it lies outside the window.
void PickLine(platform::DC& dc, const QZ_WaveTrace& t, std::int64_t first, std::int64_t length, int s, float xScale,
              platform::ColorRef color) {
    const std::int64_t p = t.GetPickP();
    // Both ends are excluded: with first 1000 and length 200, picks from 1001 to 1199 are drawn.
    if (!(first < p && p < first + length))
        return;
    // An S/N ratio of 10 gives a line over the full height of the pane, 5 gives half of it, and
    // anything below 2 is held at a fifth so that a weak pick stays visible.
    const double h = std::max(0.1 * t.GetSnRatio(), 0.2);
    const int x = TruncateCoordinate(s + static_cast<double>(p - first) * xScale);
    ScopedPen pen(dc, Pen{PenStyle::Solid, 0, color});
    dc.MoveTo(x, TruncateCoordinate(-s / 2 + s / 2 * h));
    dc.LineTo(x, TruncateCoordinate(-s / 2 - s / 2 * h));
}

// The window's curve from (S, -S/2) with 0.45 S for its peak (flat when the window is).
float DrawWindowCurve(platform::DC& dc, const QZ_WaveTrace& t, std::int64_t first, std::int64_t length, int s,
                      float xScale, platform::ColorRef color) {
    const float peak = WindowPeak(t, first, length);
    // With S = 4000 and a peak of 200 the factor is 9, so the peak stands 1800 from the middle,
    // inside the half height of 2000. The zero for a flat window avoids a division by zero. The
    // caller needs the factor again for the cross plot.
    const float k = peak > 0.0f ? 0.45f * static_cast<float>(s) / peak : 0.0f;
    ScopedPen pen(dc, Pen{PenStyle::Solid, 0, color});
    dc.Polyline(WindowCurve(t, first, length, s, -s / 2, xScale, k));
    return k;
}

void Label(platform::DC& dc, int x, int y, platform::ColorRef color, const std::string& text) {
    dc.SetTextColor(color);
    dc.TextOut(x, y, text);
}

} // namespace

CCompView::CCompView() {
    setObjectName(QStringLiteral("CCompView"));
    // A click makes the pane the active view; opening the window leaves that to the Wave page.
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only while a button is down, and the status text and cursors
    // would not follow a hovering mouse.
    setMouseTracking(true);
    RegisterCommands();
}

CCompView::~CCompView() = default;

CKelmuDoc* CCompView::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

WaveDisplay* CCompView::Display() const {
    CKelmuDoc* doc = GetDocument();
    return doc ? doc->GetDisplay() : nullptr;
}

QZ_WaveTrace* CCompView::ReferenceTrace() const {
    CKelmuDoc* doc = GetDocument();
    return doc ? doc->Session().GetReferenceTrace() : nullptr;
}

void CCompView::Hint(ViewUpdateHint hint) {
    if (CKelmuDoc* doc = GetDocument())
        doc->UpdateViews(hint);
}

void CCompView::SetStatus(const std::string& text, int pane) {
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this))
        frame->SetStatusText(text, pane);
}

void CCompView::SetCursorIndex(int index) {
    if (CKelmuApp* app = KelmuApp())
        setCursor(app->ApplicationCursor(index));
}

void CCompView::Activate() {
    setFocus(Qt::MouseFocusReason);
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this))
        frame->SetActiveView(this);
}

void CCompView::OnInitialUpdate() {
    OnUpdate(nullptr, 0);
    CKelmuDoc* doc = GetDocument();
    if (!doc || !Display())
        return;
    // Both windows begin at the same sample and the compare index at the selected trace, so the
    // time shift starts at zero.
    m_referenceStart = static_cast<int>(Display()->compareFirst);
    doc->SetCompareIndex(doc->GetSelectedIndex());
}

void CCompView::OnUpdate(platform::View*, long hint) {
    if (!HintReaches(hint, kHintCompare))
        return;
    if (CKelmuDoc* doc = GetDocument()) {
        // A newly loaded record can have fewer traces than the old one: index 30 in a record of 24
        // falls back to 0.
        if (doc->GetCompareIndex() >= doc->GetTraceCount())
            doc->SetCompareIndex(0);
        // With a separate reference record, each hint that gets this far sets the reference start
        // back to the selected window's start, so a shift made by dragging lasts only until then.
        if (doc->GetReference())
            OnSetAsReference();
    }
    update();
}

void CCompView::OnPrepareDC(platform::DC& dc) {
    // Units of 0.01 mm with y growing upwards, which is why positions down the pane are negative.
    // PointToSample prepares its own surface through this method, so a change here carries over to
    // the mouse.
    dc.SetMapMode(platform::MapMode::HiMetric);
}

void CCompView::OnDraw(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    WaveDisplay* d = Display();
    const QZ_WaveTrace* sel = doc ? doc->GetSelectedTrace() : nullptr;
    // The square is as wide as the pane is high, so a pane narrower than that has no room for
    // curves. The fields read by the mouse handlers then keep their previous values.
    if (width() < height() || !sel || !d || sel->GetSampleCount() <= 0 || !sel->GetSamples())
        return;
    const QZ_WaveTrace* ref = ReferenceTrace();
    const platform::Size area = dc.DPtoLP(platform::Size{width(), height()});
    const int w = area.cx;
    const int s = area.cy;
    m_square = s;

    // No window chosen yet: the first tenth of the trace.
    if (d->compareFirst < 0) {
        // The choice is stored in the document's display settings, not just used for this drawing.
        // A trace of 5000 samples gets the window 0 to 500, and one of fewer than ten gets an
        // empty window.
        d->compareFirst = 0;
        d->compareEnd = sel->GetSampleCount() / 10;
    }
    const std::int64_t first = d->compareFirst;
    const std::int64_t length = d->compareEnd - first;
    // Logical units per sample: a width of 12000, a square of 4000 and 400 samples give 20. Zero
    // marks an empty window, and PointToSample then refuses to convert.
    m_xScale = length > 0 ? static_cast<float>(w - s) / static_cast<float>(length) : 0.0f;

    dc.SetBkMode(platform::BackgroundMode::Transparent);
    dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    bool referenceLabel = false;
    // Traces from two records are told apart by file name, on two lines. Within one record the
    // channel numbers are enough and share a line.
    if (const QZ_WaveData* reference = doc->GetReference()) {
        if (ref) {
            Label(dc, s + 500, -200, kReferenceColor,
                  Format("Ref:%s[%d]", GetFileNameOfPath(reference->GetPathName()).c_str(), ref->GetChannelNumber()));
            referenceLabel = true;
        }
        Label(dc, s + 500, -900, kSelectedColor,
              Format("Tar:%s[%d]", GetFileNameOfPath(doc->GetWaveData()->GetPathName()).c_str(),
                     sel->GetChannelNumber()));
    } else {
        if (ref) {
            Label(dc, s + 500, -200, kReferenceColor, Format("Ref:[%d]", ref->GetChannelNumber()));
            referenceLabel = true;
        }
        Label(dc, s + 2500, -200, kSelectedColor, Format("Sel:[%d]", sel->GetChannelNumber()));
    }

    // A window of no samples draws no curves.
    float kr = 0.0f, ks = 0.0f;
    if (length > 0) {
        if (ref) {
            // The reference is drawn with the length and scale of the selected window, so samples
            // at equal offsets fall on the same x and a shift between the curves can be seen.
            kr = DrawWindowCurve(dc, *ref, m_referenceStart, length, s, m_xScale, kReferenceColor);
            PickLine(dc, *ref, m_referenceStart, length, s, m_xScale, kFitColor);
        }
        ks = DrawWindowCurve(dc, *sel, first, length, s, m_xScale, kSelectedColor);
        PickLine(dc, *sel, first, length, s, m_xScale, kSelectedPickColor);
    }

    dc.Rectangle(0, 0, s, -s);
    dc.MoveTo(0, -s / 2);
    dc.LineTo(s, -s / 2);
    dc.MoveTo(s / 2, 0);
    dc.LineTo(s / 2, -s);
    // The label flag is set exactly when there is a reference trace, so this test also guards the
    // dereference of ref below.
    if (!referenceLabel || length <= 0)
        return;
    const CrossPlot plot = MakeCrossPlot(*ref, m_referenceStart, *sel, first, length);
    // One common scale keeps the slope equal to the amplitude ratio, and the smaller factor keeps
    // both traces inside the square. With S = 4000 and peaks of 200 and 100 the factors are 9 and
    // 18; using 9, the peaks lie 1800 and 900 from the centre.
    const float k = std::min(kr, ks);
    std::vector<platform::Point> points{{s / 2, -s / 2}};
    for (std::size_t i = 0; i < plot.reference.size(); ++i)
        points.push_back({TruncateCoordinate(s / 2 + static_cast<double>(plot.reference[i]) * k),
                          TruncateCoordinate(-s / 2 + static_cast<double>(plot.selected[i]) * k)});
    dc.Polyline(points);
    // Without a fit (fewer than two points, a flat reference) the ratio of the last fit stays.
    if (!plot.fitted)
        return;
    // Kept beyond the drawing for the relative amplitude command and for picks taken with Ctrl.
    m_ratio = plot.ratio;
    {
        ScopedPen pen(dc, Pen{PenStyle::Solid, 0, kFitColor});
        // The line runs from edge to edge of the square, half a side either way from the centre.
        // With S = 4000 and a ratio of 0.5 its ends lie at -3000 and -1000 before plot.a is added.
        dc.MoveTo(0, TruncateCoordinate(-s / 2 - m_ratio * s / 2 + plot.a));
        dc.LineTo(s, TruncateCoordinate(-s / 2 + m_ratio * s / 2 + plot.a));
    }
    Label(dc, s / 2 + 100, -s + 750, kSelectedColor, Format("As/Ar=%f", m_ratio));
}

std::int64_t CCompView::PointToSample(QPoint device, double* time) const {
    const WaveDisplay* d = Display();
    CKelmuDoc* doc = GetDocument();
    const QZ_WaveTrace* sel = doc ? doc->GetSelectedTrace() : nullptr;
    // The scale is zero until a window with samples has been drawn, and the division below needs
    // it positive.
    if (!sel || !d || !(m_xScale > 0.0f))
        return -1;
    // The surface of the drawing, prepared alike.
    QImage probe(1, 1, QImage::Format_RGB32);
    // A one-pixel image is enough, since only the mapping from device to logical units is wanted
    // and nothing is painted.
    platform::QPainterDC dc(&probe, logicalDpiX(), false);
    const_cast<CCompView*>(this)->OnPrepareDC(dc);
    const platform::Point p = dc.DPtoLP(platform::Point{device.x(), device.y()});
    // With the window starting at 1000, a square of 4000 and 20 units per sample, x = 4500 gives
    // sample 1025. The result is not limited to the window or the trace, and callers treat a
    // negative one as no sample.
    const auto c = d->compareFirst + static_cast<std::int64_t>(static_cast<float>(p.x - m_square) / m_xScale);
    if (time)
        *time = sel->SampleTime(c);
    return c;
}

void CCompView::OnSetAsReference() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !Display())
        return;
    // Freezes the present window start as the reference. Later dragging moves only the selected
    // window, and the difference of the two starts is the time shift shown in the status bar.
    m_referenceStart = static_cast<int>(Display()->compareFirst);
    doc->SetCompareIndex(doc->GetSelectedIndex());
    update();
}

void CCompView::OnMatchRefSel() {
    // The session does the work and returns the hint that is passed to the views; the two commands
    // below follow the same pattern.
    if (CKelmuDoc* doc = GetDocument())
        Hint(doc->Session().MatchReferencePick(m_referenceStart));
}

void CCompView::OnRemoveWavesUsingRef() {
    if (CKelmuDoc* doc = GetDocument())
        Hint(doc->Session().RemoveWavesUsingReference(m_referenceStart));
}

void CCompView::OnSetRelativeAmplitude() {
    // The ratio is that of the last drawing that had a fit, not one computed for this call.
    if (CKelmuDoc* doc = GetDocument())
        Hint(doc->Session().SetRelativeAmplitude(m_ratio));
}

void CCompView::RegisterCommands() {
    Map().On(ids::kSetAsReference, [this] { OnSetAsReference(); });
    Map().On(ids::kMatchRefSel, [this] { OnMatchRefSel(); });
    Map().On(ids::kRemoveWavesUsingRef, [this] { OnRemoveWavesUsingRef(); });
    Map().On(ids::kSetRelativeAmplitude, [this] { OnSetRelativeAmplitude(); });
    // The weight of a pick lives in its S/N ratio: 0, 5 and 10 for 0.0, 0.5 and 1.0.
    struct Weight {
        int id;
        double snRatio;
        bool (*checked)(float);
    };
    // The ranges leave gaps, so a ratio of 3 or 8 checks none of the three items. They are tested
    // as ranges because a ratio need not have come from these commands.
    const Weight weights[] = {
        {ids::kPickWeight00, 0.0, [](float r) { return r < 1.0f; }},
        {ids::kPickWeight05, 5.0, [](float r) { return 4.0f < r && r < 6.0f; }},
        {ids::kPickWeight10, 10.0, [](float r) { return r > 9.0f; }},
    };
    for (const Weight& w : weights) {
        // The weight is captured by value, because the local array is gone by the time a command
        // runs.
        Map().On(w.id, [this, w] {
            if (CKelmuDoc* doc = GetDocument())
                Hint(doc->Session().SetPickWeight(w.snRatio));
        });
        Map().OnUpdate(w.id, [this, w](platform::CmdUI& ui) {
            CKelmuDoc* doc = GetDocument();
            const QZ_WaveTrace* t = doc ? doc->GetSelectedTrace() : nullptr;
            ui.Enable(t != nullptr);
            ui.SetCheck(t && w.checked(static_cast<float>(t->GetSnRatio())));
        });
    }
}

platform::View::ContextPopup CCompView::GetContextPopup() const {
    return {ids::kMicroMenu, 0};
}

void CCompView::contextMenuEvent(QContextMenuEvent* event) {
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this))
        frame->ActivateFrame();
    // Comes before the base handler so that this pane is already the active view when the event is
    // passed on.
    Activate();
    View::contextMenuEvent(event);
}

void CCompView::mousePressEvent(QMouseEvent* event) {
    Activate();
    if (event->button() != Qt::LeftButton)
        return;
    // The press position stays fixed until the release, where it tells a click from a drag, while
    // m_dragX follows the mouse during the drag.
    m_pressX = event->position().toPoint().x();
    m_dragX = m_pressX;
}

void CCompView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnSetAsReference();
    View::mouseDoubleClickEvent(event);
}

void CCompView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // In device pixels the square is as wide as the pane is high, so this is the same border that
    // OnDraw has in logical units.
    if (p.x() < height()) {
        // Exactly at the middle the cursor stays as it was.
        const int middle = height() / 2;
        if (p.y() < middle)
            SetCursorIndex(kCursorUpper);
        else if (p.y() > middle)
            SetCursorIndex(kCursorLower);
        return;
    }
    double time = 0.0;
    const std::int64_t c = PointToSample(p, &time);
    if (c < 0)
        return;
    // A sample of 0 or more proves that the document, its display and the selected trace exist,
    // since PointToSample returns -1 without them. The dereferences here rely on that.
    CKelmuDoc* doc = GetDocument();
    WaveDisplay& d = *Display();
    const QZ_WaveTrace& sel = *doc->GetSelectedTrace();
    std::string unit;
    doc->GetWaveData()->GetTimeTitle(&unit, true);
    SetStatus(Format("%f(%s)/%lld [<Shift>+]<Clik> =>Tsld, < [<Ctrl>+]<L_UP> Tsld<==Tref!", time, unit.c_str(),
                     static_cast<long long>(c)),
              0);
    // Starts of 1200 and 1000 with an interval of 0.001 give a shift of 0.2.
    const double dT = static_cast<double>(d.compareFirst - m_referenceStart) * sel.GetSampleInterval();
    double v = 0.0;
    // The apparent velocity is the distance from the compare trace's source to the selected
    // trace's receiver, divided by the shift: 100 over 0.2 gives 500. For a shift of practically
    // zero it stays 0 rather than dividing.
    if (const QZ_WaveTrace* source = doc->GetCompareTrace(); source && std::fabs(dT) > 1e-7) {
        const double* a = source->GetHeader().SOURCE_LOCATION;
        const double* b = sel.GetHeader().RECEIVER_LOCATION;
        v = std::fabs(std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) / dT);
    }
    SetStatus(Format("dT=%f %s :V=%f", dT, unit.c_str(), v), 1);
    if (!(event->buttons() & Qt::LeftButton)) {
        SetCursorIndex(kCursorOverlay);
        return;
    }
    SetCursorIndex(kCursorSlide);
    if (p.x() == m_dragX)
        return;
    // One sample per device pixel: the selected curve follows the mouse.
    const std::int64_t length = d.compareEnd - d.compareFirst;
    // Moving right by 3 pixels gives -3: the window starts three samples earlier, so the curve
    // moves right with the mouse.
    const std::int64_t shift = m_dragX - p.x();
    d.compareFirst += shift;
    d.compareEnd += shift;
    const std::int64_t shownEnd = d.firstSample + d.sampleCount;
    // Once the start has passed the end of the shown range, the window is set back to finish there
    // with its length kept. With an end of 5000 and a length of 400, a start of 5001 becomes 4600.
    if (d.compareFirst > shownEnd) {
        d.compareEnd = shownEnd;
        d.compareFirst = shownEnd - length;
    }
    // Paints within the call so that the curve keeps up with the drag; the other views get no
    // hint.
    repaint();
    m_dragX = p.x();
}

// To be called after the session's selection has changed, as the pick is shown for the new trace.
void CCompView::FollowSelection() {
    if (CKelmuDoc* doc = GetDocument())
        doc->Session().ShowReferencePick();
    SyncUtilityDisplay(this);
}

void CCompView::mouseReleaseEvent(QMouseEvent* event) {
    CKelmuDoc* doc = GetDocument();
    if (event->button() != Qt::LeftButton || !doc || doc->GetTraceCount() <= 0 || !Display())
        return;
    RecordSession& session = doc->Session();
    const QPoint p = event->position().toPoint();
    if (p.x() < height()) {
        // The upper half steps back, the lower half on, round the ends.
        session.SelectTrace(session.GetSelectedIndex() + (p.y() < height() / 2 ? -1 : 1));
        FollowSelection();
        Hint(kHintTraceEdit);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // Uses the reference start and ratio that the pane currently holds. When nothing was
        // picked, the selection stays where it is.
        const ViewUpdateHint picked = session.TakeReferencePick(m_referenceStart, m_ratio);
        if (picked == kHintNone)
            return;
        // The views hear of the pick before the selection moves on. Advancing to the next trace
        // lets repeated Ctrl clicks work through the record one trace at a time.
        Hint(picked);
        session.SelectTrace(session.GetSelectedIndex() + 1);
        Hint(kHintTraceEdit);
        session.ShowReferencePick();
        Hint(kHintCompareEdit);
        SyncUtilityDisplay(this);
        return;
    }
    // Requiring the press and release at the same x keeps a drag with Shift held from placing a
    // pick; vertical movement does not matter.
    if ((event->modifiers() & Qt::ShiftModifier) && p.x() == m_pressX)
        if (const std::int64_t c = PointToSample(p); c >= 0)
            Hint(session.PlaceComparePick(c));
}
