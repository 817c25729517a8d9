/*
 * Draws the three-component motion from the samples in the document's motion window, and lets
 * commands, a timer and the mouse change the settings it is drawn from. The draw methods read the
 * document afresh each time: ShownPath collects the descaled samples, and Draw2D or Draw3D
 * projects them with the current azimuth and dip. A change therefore means altering the document,
 * repainting and then sending a hint to the other views. Draw3D also depends on m_erasePass, which
 * OnTimer raises around the first of its two repaints, so those repaints must finish at once and
 * in that order.
 */
#include "app/motion_view.h"

#include "app/kelmu_doc.h"
#include "core/vector3d.h"
#include "platform/dc.h"
#include "plot/ui/qz_frame.h"
#include "resources/ids.h"
#include "resources/motion_commands.h"
#include "resources/view_commands.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kAnimationTimer = 1;
constexpr int kAnimationMs = 50;
constexpr int kExtent = 18000;
// Measured in device pixels, not in the 0.01 mm units used for drawing, so a drag feels the same
// whatever the page scale.
constexpr int kDragThreshold = 10;
constexpr platform::ColorRef kRed = platform::Rgb(255, 0, 0);
constexpr platform::ColorRef kBlue = platform::Rgb(0, 0, 255);
const platform::Pen kRedPen{platform::PenStyle::Solid, 20, kRed};
const platform::Pen kBluePen{platform::PenStyle::Solid, 20, kBlue};
const platform::Brush kRedBrush = platform::Brush::SolidBrush(kRed);
const platform::Brush kBlueBrush = platform::Brush::SolidBrush(kBlue);

// The shown window's samples of the three components, descaled; empty while the trace numbers name
// no trace or the window lies outside the traces.
struct MotionPath {
    std::vector<float> x, y, z;
    int Count() const { return static_cast<int>(x.size()); }
};

// Gives an empty path unless the settings name exactly three components. The traces are
// dereferenced only inside the loop, which needs span.count > 0, so GetMotionSpan must report no
// samples whenever one of the trace numbers is invalid. All three vectors get the same length,
// which lets Count() look at x alone.
MotionPath ShownPath(RecordSession& session) {
    MotionPath path;
    const MotionSettings& m = *session.GetMotionSettings();
    if (m.componentCount != 3)
        return path;
    const MotionSpan span = session.GetMotionSpan(m);
    const QZ_WaveTrace* traces[3] = {session.GetTrace(m.xTrace), session.GetTrace(m.yTrace),
                                     session.GetTrace(m.zTrace)};
    std::vector<float>* out[3] = {&path.x, &path.y, &path.z};
    for (int c = 0; c < 3 && span.count > 0; ++c) {
        const float* s = traces[c]->GetSamples() + span.first;
        const auto descale = static_cast<float>(traces[c]->GetDescale());
        out[c]->resize(static_cast<std::size_t>(span.count));
        for (int i = 0; i < span.count; ++i)
            (*out[c])[static_cast<std::size_t>(i)] = s[i] * descale;
    }
    return path;
}

void Segment(platform::DC& dc, platform::Point from, platform::Point to) {
    dc.MoveTo(from.x, from.y);
    dc.LineTo(to.x, to.y);
}

void Circle(platform::DC& dc, int x, int y, int r) {
    dc.Ellipse(x - r, y - r, x + r, y + r);
}

// The clamp comes before the cast because converting a double that does not fit in an int is
// undefined; 3e12 becomes 1000000000. Fractions are cut toward zero, so -2.7 gives -2.
int Truncated(double v) {
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

} // namespace

CMotionView::CMotionView() {
    setObjectName(QStringLiteral("CMotionView"));
    m_hintMask = kHintMotion;
    RegisterCommands();
}

CMotionView::~CMotionView() {
    if (m_timerId)
        KillTimer(static_cast<int>(m_timerId));
}

CKelmuDoc* CMotionView::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

void CMotionView::RegisterCommands() {
    Map().On(ids::kPlay, [this] { OnPlay(); });
    Map().On(ids::kStop, [this] { OnStop(); });
    Map().On(ids::kStepForward, [this] { OnStep(1); });
    Map().On(ids::kStepBack, [this] { OnStep(-1); });
    Map().On(ids::kToBegin, [this] { OnStep(0); });
    Map().On(ids::kToEnd, [this] { OnStep(2); });
    const int rotations[3] = {ids::kRotateAz, ids::kRotateAd, ids::kRotateFunction};
    for (int k = 0; k < 3; ++k) {
        // The kinds are 1, 2 and 3 in the order of the array, leaving 0 for no rotation. Each
        // lambda stores its own copy of the number, since k is gone by the time a command runs.
        Map().On(rotations[k], [this, kind = k + 1] { OnRotate(kind); });
        Map().OnUpdate(rotations[k], [this, kind = k + 1](platform::CmdUI& ui) {
            CKelmuDoc* doc = GetDocument();
            ui.Enable(doc != nullptr);
            ui.SetCheck(doc && doc->GetMotionSettings()->animationKind == kind);
        });
    }
    Map().On(ids::kFileExportPicture, [this] { SaveToGraphicFile(std::string()); });
    Map().On(ids::kEditCopyDib, [this] { CopyDib(); });
    Map().On(ids::kEditCopyEmf, [this] { CopyEmf(); });
}

void CMotionView::OnInitialUpdate() {
    m_extent = platform::Size{kExtent, kExtent};
    QZ_View::OnInitialUpdate();
}

void CMotionView::OnUpdate(platform::View*, long hint) {
    if (HintReaches(hint, kHintMotion))
        Invalidate();
}

void CMotionView::OnDraw(platform::DC& dc) {
    Draw(dc);
}

void CMotionView::Draw(platform::DC& dc) {
    DrawViewIndicator(dc);
    CKelmuDoc* doc = GetDocument();
    if (doc && doc->GetMotionSettings()->threeD)
        Draw3D(dc);
    else
        Draw2D(dc);
}

void CMotionView::DrawViewIndicator(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    const MotionSettings& m = *doc->GetMotionSettings();
    {
        platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 0, platform::kBlack});
        Circle(dc, 600, -600, 500);
        Segment(dc, {100, -600}, {1100, -600});
        Segment(dc, {600, -100}, {600, -1100});
    }
    // The direction is shown as a dot inside the circle of radius 500 centred on (600, -600). With
    // v.x = 0.5 and v.y = -0.5 it lands on (850, -850). The sign of v.z, which the flat drawing
    // would lose, is kept as the shade: full blue from zero up, pale blue below.
    const QZ_Vector3D v(static_cast<double>(m.azimuth), static_cast<double>(m.dip));
    platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 0, kBlue});
    platform::ScopedBrush brush(
        dc, platform::Brush::SolidBrush(v.z >= 0.0 ? kBlue : platform::Rgb(128, 128, 255)));
    Circle(dc, Truncated(600 + 500 * v.x), Truncated(-600 + 500 * v.y), 50);
}

void CMotionView::Draw2D(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || ScrollArea()->viewport()->width() < 10)
        return;
    const MotionSettings& m = *doc->GetMotionSettings();
    // The bound is mapped to 70 percent of a panel's half width: with a bound of 50 the scale is
    // 42, so a projection of 50 lies 2100 units from the centre and the frame is at 3000.
    const double bound = doc->Session().MotionRangeBound();
    // Flat components have no scale: their path stays at the panels' centres.
    const double scale = bound > 0.0 ? 0.7 * 3000.0 / bound : 0.0;
    const MotionPath path = ShownPath(doc->Session());
    platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 20, platform::kBlack});
    platform::ScopedBrush brush(dc, platform::Brush::SolidBrush(platform::kWhite));
    const double az = m.azimuth;
    const double dip = m.dip;
    struct Panel {
        int cx, cy;
        QZ_Vector3D u, w;
    };
    // Each panel has a centre and two direction vectors, u for its horizontal axis and w for its
    // vertical one; a sample's place is its dot product with each. The vectors are built from
    // azimuth and dip, so turning the view changes all three panels. The upper two cover x 1200 to
    // 7200 and 8200 to 14200, and the lower one reaches down to -13200, which fits the 18000 page.
    // A larger kHalf would need new centres.
    const Panel panels[3] = {
        {4200, -3700, QZ_Vector3D(az + 90.0, 90.0), QZ_Vector3D(0.0, dip)},
        {11200, -3700, QZ_Vector3D(az + 180.0, 90.0), QZ_Vector3D(0.0, dip)},
        {7700, -10200, QZ_Vector3D(az + 90.0, 90.0), QZ_Vector3D(az + 180.0, 90.0 - dip)},
    };
    constexpr int kHalf = 3000;
    // One buffer serves all the panels, because every entry is overwritten before each Polyline
    // call.
    std::vector<platform::Point> points(static_cast<std::size_t>(path.Count()));
    for (const Panel& p : panels) {
        // The rectangle is filled with the white brush, so it has to come before the cross lines
        // and the path.
        dc.Rectangle(p.cx - kHalf, p.cy + kHalf, p.cx + kHalf, p.cy - kHalf);
        Segment(dc, {p.cx - kHalf, p.cy}, {p.cx + kHalf, p.cy});
        Segment(dc, {p.cx, p.cy + kHalf}, {p.cx, p.cy - kHalf});
        if (points.empty())
            continue;
        for (int k = 0; k < path.Count(); ++k) {
            const auto i = static_cast<std::size_t>(k);
            const double pu = path.x[i] * p.u.x + path.y[i] * p.u.y + path.z[i] * p.u.z;
            const double pw = path.x[i] * p.w.x + path.y[i] * p.w.y + path.z[i] * p.w.z;
            points[i] = {Truncated(p.cx + scale * pu), Truncated(p.cy + scale * pw)};
        }
        dc.Polyline(points.data(), path.Count());
        // Marks the last sample of the window, the end the motion is heading to. The empty check
        // above also protects this back().
        Circle(dc, points.back().x, points.back().y, 50);
    }
}

void CMotionView::Draw3D(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    const MotionSettings& m = *doc->GetMotionSettings();
    const int separation = m.separation;
    const bool pair = separation < 10; // red-blue pair on black, else side by side on white
    const platform::ColorRef page = separation >= 10 ? platform::kWhite : platform::kBlack;
    // The erase pass paints just the page and leaves, whatever the separation. A normal pass
    // clears the page itself only for the red-blue pair.
    if (m_erasePass || pair)
        dc.FillRect(platform::Rect{0, 0, m_extent.cx, -m_extent.cy}, platform::Brush::SolidBrush(page));
    if (m_erasePass)
        return;
    dc.SetBkColor(page);
    QZ_Projection3D projection(m.azimuth, m.dip, 8500.0f, 30000.0f);
    // The second offset grows with the separation: 5 gives 3700 and 50 gives 8200, against a fixed
    // first offset of 3200.
    projection.SetOffset(3200.0f, 3200.0f + 100.0f * static_cast<float>(separation), -4200.0f);
    // One point as seen in both images. They share y, so the two images differ only in their
    // horizontal positions.
    struct Projected {
        int left, right, y;
    };
    auto project = [&projection](float x, float y, float z) {
        float a = 0.0f;
        float b = 0.0f;
        float c = 0.0f;
        projection.Project(x, y, z, a, b, c);
        return Projected{Truncated(a), Truncated(b), Truncated(c)};
    };
    const double bound = doc->Session().MotionRangeBound();
    // Scales the motion bound to 2000, the half length of the axes: a bound of 50 gives a factor
    // of 40. With no range the factor is 0 and the whole path falls on the origin.
    const float factor = bound > 0.0 ? static_cast<float>(2000.0 / bound) : 0.0f;

    // The axes and their labels.
    const Projected ends[3][2] = {
        {project(-2000, 0, 0), project(2000, 0, 0)},
        {project(0, -2000, 0), project(0, 2000, 0)},
        {project(0, 0, -2000), project(0, 0, 2000)},
    };
    // Kept so that the axis loop can go back to the caller's pen, which also draws both images
    // when they stand side by side.
    const platform::Pen current = dc.GetPen();
    for (const auto& axis : ends) {
        dc.SelectPen(pair ? kRedPen : current);
        Segment(dc, {axis[0].left, axis[0].y}, {axis[1].left, axis[1].y});
        dc.SelectPen(pair ? kBluePen : current);
        Segment(dc, {axis[0].right, axis[0].y}, {axis[1].right, axis[1].y});
    }
    dc.SelectPen(current);
    const int align = dc.SetTextAlign(platform::TextAlign::Center | platform::TextAlign::Baseline);
    const platform::ColorRef text = dc.GetTextColor();
    const char* labels[3] = {"x", "y", "z"};
    if (pair)
        dc.SetTextColor(kRed);
    for (int a = 0; a < 3; ++a)
        dc.TextOut(ends[a][1].left, ends[a][1].y, labels[a]);
    if (pair)
        dc.SetTextColor(kBlue);
    for (int a = 0; a < 3; ++a)
        dc.TextOut(ends[a][1].right, ends[a][1].y, labels[a]);
    dc.SetTextColor(text);
    dc.SetTextAlign(align);

    // The path.
    const MotionPath path = ShownPath(doc->Session());
    // Leaving here is balanced: the pen, text colour and alignment changed for the axes have
    // already been put back.
    if (path.Count() == 0)
        return;
    Projected previous = project(path.x[0] * factor, path.y[0] * factor, path.z[0] * factor);
    if (separation > 10)
        dc.SelectPen(kBluePen);
    // The left and right segments are drawn together, so in the pair mode the pen must be switched
    // twice per step. Starting at 1 is enough because the first sample is already in previous.
    for (int k = 1; k < path.Count(); ++k) {
        const auto i = static_cast<std::size_t>(k);
        const Projected next = project(path.x[i] * factor, path.y[i] * factor, path.z[i] * factor);
        if (pair)
            dc.SelectPen(kRedPen);
        Segment(dc, {previous.left, previous.y}, {next.left, next.y});
        if (pair)
            dc.SelectPen(kBluePen);
        Segment(dc, {previous.right, previous.y}, {next.right, next.y});
        previous = next;
    }
    // After the loop previous holds the last sample, or the first one if there is no other, and it
    // gets a filled dot in both images. Both dots are red unless the pair mode turns the right one
    // blue.
    dc.SelectPen(kRedPen);
    dc.SelectBrush(kRedBrush);
    Circle(dc, previous.left, previous.y, 100);
    if (pair) {
        dc.SelectPen(kBluePen);
        dc.SelectBrush(kBlueBrush);
    }
    Circle(dc, previous.right, previous.y, 100);
    dc.SelectPen(current);
    dc.SelectBrush(platform::Brush::SolidBrush(platform::kWhite));
}

// Paints before returning, where Invalidate alone would leave the drawing to a later event.
// OnTimer needs this, since a delayed paint would see m_erasePass already back at 0 and the erase
// drawing would be lost.
void CMotionView::RepaintNow() {
    Invalidate();
    ScrollArea()->viewport()->repaint();
}

void CMotionView::OnPlay() {
    m_timerId = static_cast<unsigned int>(SetTimer(kAnimationTimer, kAnimationMs));
}

void CMotionView::OnStop() {
    if (m_timerId)
        KillTimer(static_cast<int>(m_timerId));
    RepaintNow();
    if (CKelmuDoc* doc = GetDocument())
        doc->UpdateViews(kHintMotionEdit);
}

void CMotionView::OnStep(int direction) {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->StepAnimation(direction);
    doc->UpdateViews(kHintMotionEdit);
}

void CMotionView::OnRotate(int kind) {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    int& current = doc->GetMotionSettings()->animationKind;
    // Works as a toggle: choosing 2 while 1 is active switches to 2, and choosing 2 again gives 0.
    // The check marks in RegisterCommands read the same field.
    current = current == kind ? 0 : kind;
    doc->UpdateViews(kHintMotionEdit);
}

void CMotionView::OnTimer(int) {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    m_erasePass = 1;
    RepaintNow();
    doc->StepAnimation(1);
    // Must be cleared before the second repaint, or Draw3D would again stop after filling the page
    // and the new frame would not appear.
    m_erasePass = 0;
    RepaintNow();
    doc->UpdateViews(kHintTrace3Window);
}

platform::View::ContextPopup CMotionView::GetContextPopup() const {
    return {ids::kContextMenu, ids::kPopupMotion};
}

void CMotionView::contextMenuEvent(QContextMenuEvent* event) {
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this)) {
        frame->ActivateFrame();
        frame->SetActiveView(this);
    }
    QZ_View::contextMenuEvent(event);
}

QPoint CMotionView::DevicePoint(platform::Point p) const {
    return LogicalToDevice(p);
}

void CMotionView::OnLButtonDown(platform::Point p, Qt::KeyboardModifiers) {
    const QPoint d = DevicePoint(p);
    m_lastPoint = {d.x(), d.y()};
}

// Turns the view by one unit per pixel. The differences are old minus new, so moving right by 12
// gives dx = -12 and raises the azimuth by 12, and moving up raises the dip. Only this view is
// repainted during the drag; the others hear of it in OnLButtonUp.
void CMotionView::OnMouseMove(platform::Point p, Qt::MouseButtons buttons) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !(buttons & Qt::LeftButton))
        return;
    const QPoint d = DevicePoint(p);
    const int dx = m_lastPoint.x - d.x();
    const int dy = m_lastPoint.y - d.y();
    // A small move leaves m_lastPoint as it was, so slow movement adds up until one direction
    // reaches 10 pixels.
    if (std::abs(dx) < kDragThreshold && std::abs(dy) < kDragThreshold)
        return;
    m_lastPoint = {d.x(), d.y()};
    MotionSettings& m = *doc->GetMotionSettings();
    // The dip stops at its limits, so 80 plus a move of 15 gives 90. The azimuth is left to run on
    // without wrapping.
    m.dip = std::clamp(m.dip + static_cast<float>(dy), 0.0f, 90.0f);
    m.azimuth -= static_cast<float>(dx);
    RepaintNow();
}

void CMotionView::OnLButtonUp(platform::Point p, Qt::KeyboardModifiers) {
    const QPoint d = DevicePoint(p);
    m_lastPoint = {d.x(), d.y()};
    if (CKelmuDoc* doc = GetDocument())
        doc->UpdateViews(kHintMotionEdit);
}

bool CMotionView::OnPreparePrinting(platform::PrintInfo& info) {
    return QZ_View::OnPreparePrinting(info);
}

void CMotionView::OnBeginPrinting(platform::DC&, platform::PrintInfo&) {}

void CMotionView::OnEndPrinting(platform::DC&, platform::PrintInfo&) {}
