/*
 * Drawing code written in logical units is run against a device context, onto a viewport-sized
 * image for the screen and onto a printer for printing and preview. Scroll bar values are device
 * pixels, worked out from the logical sizes whenever those or the viewport change. An event filter
 * on the viewport takes its paint, resize and mouse events and hands mouse positions on in logical
 * units. Painting, printing and the point conversions all pass through OnPrepareDC, so a change
 * there affects them alike. Print commands go through OnPreparePrinting first and reach PrintOn
 * only when it agrees.
 */
#include "platform/qt/scroll_view.h"

#include "platform/qt/qpainter_dc.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr int kFilePrint = 57607;
constexpr int kFilePrintDirect = 57608;
constexpr int kFilePrintPreview = 57609;
} // namespace

QPrinter& SharedPrinter() {
    // Created on the first call, because a QPrinter needs the application object to exist. The
    // same object then serves later jobs, so settings chosen in the print dialog carry over.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

ScopedWaitCursor::ScopedWaitCursor() {
    // Override cursors need a QApplication; the cast gives null when there is none or only a core
    // application.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

ScopedWaitCursor::~ScopedWaitCursor() {
    // Qt keeps override cursors on a stack, so scopes may nest. The test has to match the
    // constructor's, or sets and restores would no longer pair up.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
}

ScrollView::ScrollView(QWidget* parent) : View(parent) {
    area_ = new QAbstractScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    // The focus belongs to the view, which takes it on a click in eventFilter; the inner area must
    // not compete for it.
    area_->setFocusPolicy(Qt::NoFocus);
    // The backing image covers the whole viewport, so Qt need not clear the background before a
    // paint.
    area_->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held down.
    area_->viewport()->setMouseTracking(true);
    area_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_);
    // Scrolling redraws the viewport at the new position; the area itself holds no content to
    // move. qOverload picks the update() without arguments.
    connect(area_->horizontalScrollBar(), &QScrollBar::valueChanged, area_->viewport(),
            qOverload<>(&QWidget::update));
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, area_->viewport(),
            qOverload<>(&QWidget::update));

    BaseMap().On(kFilePrint, [this] { OnFilePrint(); });
    BaseMap().On(kFilePrintDirect, [this] { OnFilePrintDirect(); });
    BaseMap().On(kFilePrintPreview, [this] { OnFilePrintPreview(); });
}

ScrollView::~ScrollView() = default;

int ScrollView::ScreenDpi() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    // Rounded to whole dots; 96 stands in when there is no screen or its figure is not positive.
    return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}

void ScrollView::SetScrollSizes(MapMode mode, Size total, Size page, Size line) {
    mapMode_ = mode;
    total_ = total;
    // The framework's steps: a page is a tenth of the whole, a line a tenth of a page.
    page_ = Size{page.cx > 0 ? page.cx : total.cx / 10, page.cy > 0 ? page.cy : total.cy / 10};
    // Works from page_, not page, so a defaulted page counts too: a total of 5000 gives a page of
    // 500 and a line of 50. Width and height take their defaults separately.
    line_ = Size{line.cx > 0 ? line.cx : page_.cx / 10, line.cy > 0 ? line.cy : page_.cy / 10};
    hasSizes_ = true;
    if (painting_) {
        // A scroll range that changes under a paint would repaint inside the paint.
        if (!pendingSizes_) {
            // One queued call covers any further changes in the same paint, because it reads the
            // newest sizes when it runs.
            pendingSizes_ = true;
            QMetaObject::invokeMethod(
                this, [this] { ApplyScrollSizes(); }, Qt::QueuedConnection);
        }
        return;
    }
    ApplyScrollSizes();
}

void ScrollView::ApplyScrollSizes() {
    // Cleared so that a change in a later paint can queue a call again.
    pendingSizes_ = false;
    UpdateScrollBars();
    area_->viewport()->update();
}

namespace {
// Logical length to screen pixels under the mapping mode.
int ToPixels(MapMode mode, int logical, int dpi) {
    // The sign is dropped, so a negative extent still gives a length. HiMetric has 2540 units to
    // the inch and LoMetric 254: at 96 dpi, 1270 and 127 both give 48 pixels. Other modes count a
    // unit as a pixel.
    switch (mode) {
    case MapMode::HiMetric:
        return static_cast<int>(std::lround(std::fabs(logical) * dpi / 2540.0));
    case MapMode::LoMetric:
        return static_cast<int>(std::lround(std::fabs(logical) * dpi / 254.0));
    default:
        return std::abs(logical);
    }
}
} // namespace

Size ScrollView::TotalDeviceSize() const {
    const int dpi = ScreenDpi();
    return Size{ToPixels(mapMode_, total_.cx, dpi), ToPixels(mapMode_, total_.cy, dpi)};
}

void ScrollView::UpdateScrollBars() {
    const int dpi = ScreenDpi();
    const Size total = TotalDeviceSize();
    const QSize viewport = area_->viewport()->size();
    QScrollBar* h = area_->horizontalScrollBar();
    QScrollBar* v = area_->verticalScrollBar();
    // The range is the part that does not fit: 1000 pixels in a viewport of 600 scroll from 0 to
    // 400. Content that fits gets 0 to 0, which also brings the current value back to 0.
    h->setRange(0, std::max(0, total.cx - viewport.width()));
    v->setRange(0, std::max(0, total.cy - viewport.height()));
    // A small logical step can round to 0 pixels, and the bar would then not move, hence at least
    // 1.
    h->setPageStep(std::max(1, ToPixels(mapMode_, page_.cx, dpi)));
    v->setPageStep(std::max(1, ToPixels(mapMode_, page_.cy, dpi)));
    h->setSingleStep(std::max(1, ToPixels(mapMode_, line_.cx, dpi)));
    v->setSingleStep(std::max(1, ToPixels(mapMode_, line_.cy, dpi)));
}

void ScrollView::Invalidate() {
    // Aimed at the viewport, where the drawing happens; the view's own paintEvent draws nothing.
    area_->viewport()->update();
}

QPoint ScrollView::GetScrollPosition() const {
    return QPoint(area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value());
}

void ScrollView::ScrollToPosition(QPoint devicePixels) {
    // QScrollBar limits the value to its range, so a position past the end stops there. A changed
    // value repaints through the connections made in the constructor.
    area_->horizontalScrollBar()->setValue(devicePixels.x());
    area_->verticalScrollBar()->setValue(devicePixels.y());
}

void ScrollView::OnPrepareDC(DC& dc) {
    if (!hasSizes_)
        return;
    dc.SetMapMode(mapMode_);
    // Printing keeps the mapping mode but not the scroll position, so a page does not depend on
    // where the screen was scrolled.
    if (dc.IsPrinting())
        return;
    const QPoint scroll = GetScrollPosition();
    // Scrolled down by 300 pixels, the origin lies at -300, and what is 300 pixels into the
    // drawing falls on the top edge.
    dc.SetViewportOrg(-scroll.x(), -scroll.y());
}

Point ScrollView::DeviceToLogical(QPoint p) const {
    // A surface of its own keeps the conversion the same as the paint's.
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainterDC dc(&probe, ScreenDpi(), false);
    // OnPrepareDC is not const; the cast lets this const conversion use the same set-up as a
    // paint.
    const_cast<ScrollView*>(this)->OnPrepareDC(dc);
    return dc.DPtoLP(Point{p.x(), p.y()});
}

QPoint ScrollView::LogicalToDevice(Point p) const {
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainterDC dc(&probe, ScreenDpi(), false);
    const_cast<ScrollView*>(this)->OnPrepareDC(dc);
    const Point d = dc.LPtoDP(p);
    return QPoint(d.x, d.y);
}

const QImage& ScrollView::RenderBacking() {
    // At least 1 by 1, as a painter cannot open on an empty image.
    const QSize size = area_->viewport()->size().expandedTo(QSize(1, 1));
    if (backing_.size() != size)
        backing_ = QImage(size, QImage::Format_RGB32);
    backing_.fill(Qt::white);
    // While this is set, SetScrollSizes called from the drawing code only stores the sizes and
    // queues the rest.
    painting_ = true;
    {
        QPainterDC dc(&backing_, ScreenDpi(), false);
        const int saved = dc.SaveDC();
        OnPrepareDC(dc);
        OnDraw(dc);
        // Goes back to the state from before OnPrepareDC, so the mapping and scroll origin are set
        // again for the overlay, free of what OnDraw changed.
        dc.RestoreDC(saved);
        OnPrepareDC(dc);
        OnDrawOverlay(dc);
    }
    painting_ = false;
    return backing_;
}

void ScrollView::paintEvent(QPaintEvent*) {}

void ScrollView::PaintViewport() {
    RenderBacking();
    QPainter painter(area_->viewport());
    painter.drawImage(0, 0, backing_);
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != area_->viewport())
        return View::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        PaintViewport();
        // True ends the event here, so the viewport's own paint handling does not follow.
        return true;
    case QEvent::Resize:
        UpdateScrollBars();
        return false;
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        // Any button brings the focus to the view, though only the left one reaches OnLButtonDown.
        setFocus(Qt::MouseFocusReason);
        if (m->button() == Qt::LeftButton)
            OnLButtonDown(DeviceToLogical(m->position().toPoint()), m->modifiers());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton)
            OnLButtonUp(DeviceToLogical(m->position().toPoint()), m->modifiers());
        return false;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        // A move has no button of its own, so the set of buttons held down is passed.
        OnMouseMove(DeviceToLogical(m->position().toPoint()), m->buttons());
        return false;
    }
    default:
        return false;
    }
}

void ScrollView::OnLButtonDown(Point, Qt::KeyboardModifiers) {}
void ScrollView::OnLButtonUp(Point, Qt::KeyboardModifiers) {}
void ScrollView::OnMouseMove(Point, Qt::MouseButtons) {}
void ScrollView::OnDrawOverlay(DC&) {}

bool ScrollView::OnPreparePrinting(PrintInfo& info) {
    if (info.preview || info.direct)
        return true;
    // The framework's preparation: the print dialog on the program's printer.
    QPrintDialog dialog(&SharedPrinter(), this);
    dialog.setMinMax(info.minPage, info.maxPage);
    // Cancelling gives false, and the calling command then prints nothing.
    return dialog.exec() == QDialog::Accepted;
}

void ScrollView::OnBeginPrinting(DC&, PrintInfo&) {}
void ScrollView::OnEndPrinting(DC&, PrintInfo&) {}

void ScrollView::OnPrint(DC& dc, PrintInfo&) {
    OnDraw(dc);
}

void ScrollView::PrintOn(QPrinter& printer, const PrintInfo& given) {
    // A copy, because the hooks take PrintInfo by reference and may change it; the caller's stays
    // as it was.
    PrintInfo info = given;
    QPainterDC dc(&printer, printer.resolution(), true);
    // The painter is inactive when the printer could not be opened, and then none of the print
    // hooks run.
    if (!dc.Painter()->isActive())
        return;
    OnBeginPrinting(dc, info);
    // The limit is read anew each round, so a maxPage changed by OnBeginPrinting or OnPrint
    // counts.
    for (int page = info.minPage; page <= info.maxPage; ++page) {
        // The first page is open already, so pages 1 to 3 need two new pages.
        if (page > info.minPage)
            printer.newPage();
        info.currentPage = page;
        const int saved = dc.SaveDC();
        // Set up again for each page, after currentPage is known; the restore below keeps one
        // page's changes from the next.
        OnPrepareDC(dc);
        OnPrint(dc, info);
        dc.RestoreDC(saved);
    }
    OnEndPrinting(dc, info);
}

void ScrollView::OnFilePrint() {
    PrintInfo info;
    if (!OnPreparePrinting(info))
        return;
    PrintOn(SharedPrinter(), info);
}

void ScrollView::OnFilePrintDirect() {
    PrintInfo info;
    info.direct = true;
    // No dialog comes up on this path, so the printer itself is checked before the job starts.
    if (!OnPreparePrinting(info) || !SharedPrinter().isValid())
        return;
    PrintOn(SharedPrinter(), info);
}

void ScrollView::OnFilePrintPreview() {
    PrintInfo info;
    info.preview = true;
    if (!OnPreparePrinting(info))
        return;
    QPrintPreviewDialog dialog(&SharedPrinter(), this);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview may ask for painting more than once, for instance after a change of page layout.
    // info is captured by value, so each run starts from the same pages.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, info](QPrinter* printer) { PrintOn(*printer, info); });
    dialog.exec();
}

} // namespace platform
