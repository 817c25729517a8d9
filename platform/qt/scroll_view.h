#pragma once
// A view whose drawing is larger than its window: a scroll area over a total size in logical units.
// Under HiMetric one logical unit is 0.01 mm at the screen's logical resolution (96 dpi gives 26.46
// units per pixel) and at the printer's own resolution when printing; the top left corner of the
// drawing (logical 0, 0) sits at the scroll origin.
//
// Painting goes through a backing image of the window's size: OnDraw paints it, the overlays of
// OnDrawOverlay (inverted selections, rubber bands) draw on it afterwards, and the paint event copies
// it to the screen, so raster operations (XOR, NOT) act alike on every platform.
//
// Printing: File > Print... (57607, the print dialog), print directly (57608, the default printer),
// Print Preview (57609) print one page through OnPrint, which draws through OnDraw.

#include "platform/dc.h"
#include "platform/qt/document.h"

#include <QImage>
#include <QPoint>

class QAbstractScrollArea;
class QPrinter;

namespace platform {

// The program's printer: its set-up (File > Print Setup...) holds for every print that follows.
QPrinter& SharedPrinter();

// Shows the wait cursor for one scope.
class ScopedWaitCursor {
public:
    ScopedWaitCursor();
    ~ScopedWaitCursor();
    ScopedWaitCursor(const ScopedWaitCursor&) = delete;
    ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;
};

// What a print job tells the view.
struct PrintInfo {
    bool preview = false;
    bool direct = false; // without the print dialog
    int minPage = 1;
    int maxPage = 1;
    int currentPage = 1;
};

class ScrollView : public View {
    Q_OBJECT

public:
    explicit ScrollView(QWidget* parent = nullptr);
    ~ScrollView() override;

    // The total size, the page step and the line step in logical units of the mapping mode. Empty
    // steps take the framework's defaults: a tenth of the total for a page, a tenth of a page for a line.
    // Asked for while painting, the change waits until the paint is over.
    void SetScrollSizes(MapMode mode, Size total, Size page = {}, Size line = {});
    // False until the first SetScrollSizes.
    bool HasScrollSizes() const { return hasSizes_; }
    MapMode GetMapMode() const { return mapMode_; }
    Size GetTotalSize() const { return total_; }
    // The total size in device pixels of the screen.
    Size TotalDeviceSize() const;
    // The scroll position in device pixels (x right, y down).
    QPoint GetScrollPosition() const;
    void ScrollToPosition(QPoint devicePixels);

    // The screen's logical resolution (dots per inch).
    int ScreenDpi() const;
    // The mapping mode, and on the screen the top left of the drawing at the scroll origin.
    void OnPrepareDC(DC& dc) override;
    // A point of the window (device pixels) in logical units, and back.
    Point DeviceToLogical(QPoint p) const;
    QPoint LogicalToDevice(Point p) const;

    // Repaints the window (the picture is drawn again at the next paint).
    void Invalidate();

    // The area that scrolls; its viewport shows the picture.
    QAbstractScrollArea* ScrollArea() const { return area_; }
    // The picture the last paint copied to the screen.
    const QImage& BackingImage() const { return backing_; }
    // Paints the backing image as the paint event does (also for tests) and returns it.
    const QImage& RenderBacking();

    // The printing commands.
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    // Prints the pages on the printer (the print and preview commands end here).
    void PrintOn(QPrinter& printer, const PrintInfo& info);

protected:
    // Before the print dialog; false cancels the job.
    virtual bool OnPreparePrinting(PrintInfo& info);
    virtual void OnBeginPrinting(DC& dc, PrintInfo& info);
    virtual void OnPrint(DC& dc, PrintInfo& info);
    virtual void OnEndPrinting(DC& dc, PrintInfo& info);
    // Marks drawn over the picture after OnDraw, in the same prepared surface.
    virtual void OnDrawOverlay(DC& dc);

    // Mouse handlers in logical units; the defaults do nothing.
    virtual void OnLButtonDown(Point p, Qt::KeyboardModifiers modifiers);
    virtual void OnLButtonUp(Point p, Qt::KeyboardModifiers modifiers);
    virtual void OnMouseMove(Point p, Qt::MouseButtons buttons);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The scroll area covers the view: only its viewport paints.
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyScrollSizes();
    void UpdateScrollBars();
    void PaintViewport();

    QAbstractScrollArea* area_ = nullptr;
    QImage backing_;
    MapMode mapMode_ = MapMode::Text;
    Size total_;
    Size page_;
    Size line_;
    bool hasSizes_ = false;
    bool painting_ = false;
    bool pendingSizes_ = false;
};

} // namespace platform
