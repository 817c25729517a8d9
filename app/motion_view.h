#pragma once
// The particle-motion pane: the motion of the document's three components over the motion window,
// as three 2-D projections or as a 3-D stereo pair, with a viewing-direction indicator. Play steps
// the document's animation every 50 ms; a left drag turns the viewing direction. It paints directly
// (no cached page); exports and copies draw through DrawScaled. Its state is the document's
// MotionSettings, so every motion window of a document shows the same.

#include "plot/ui/qz_view.h"

class CKelmuDoc;

class CMotionView : public QZ_View {
    Q_OBJECT

public:
    CMotionView();
    ~CMotionView() override;
    CKelmuDoc* GetDocument() const;

    unsigned int m_timerId = 0; // the animation timer's id once Play set it
    int m_erasePass = 0;        // 1 while the timer's erase drawing runs
    platform::Point m_lastPoint{};

    // Extent 18000 x 18000 (0.01 mm), no cached page.
    void OnInitialUpdate() override;
    // Hint 0 or one with kHintMotion repaints.
    void OnUpdate(platform::View* sender, long hint) override;
    void OnDraw(platform::DC& dc) override;
    // The indicator, then the 3-D pair or the 2-D projections.
    void Draw(platform::DC& dc) override;
    void DrawViewIndicator(platform::DC& dc);
    void Draw2D(platform::DC& dc);
    void Draw3D(platform::DC& dc);

    void OnPlay();
    void OnStop();
    // A step of the document's animation (-1 back, 0 begin, 1 forward, 2 end), hint 0x1050.
    void OnStep(int direction);
    // Animation kind `kind`, or 0 (window) when it was that already; hint 0x1050.
    void OnRotate(int kind);
    // One tick: the erase pass drawn, one step forward, the new frame drawn, the strip told (0x20).
    void OnTimer(int id) override;
    ContextPopup GetContextPopup() const override;

protected:
    void OnLButtonDown(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnLButtonUp(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnMouseMove(platform::Point p, Qt::MouseButtons buttons) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    void OnBeginPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    void OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) override;

private:
    void RegisterCommands();
    void RepaintNow();
    // The pixels of a device point (the mouse's) from a logical one.
    QPoint DevicePoint(platform::Point p) const;
};
