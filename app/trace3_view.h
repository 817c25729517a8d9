#pragma once
// The three-component strip of the particle-motion window: the x, y and z traces of the motion
// settings over the waveform view's shown window (black, blue, red), with the motion window inverted
// on them. The window follows the animation (kHintTrace3Window); dragging it writes the motion
// settings as it goes, and the release tells every motion pane.

#include "app/trace_view.h"

class CTrace3View : public CTraceView {
    Q_OBJECT

public:
    CTrace3View();
    ~CTrace3View() override;

    int m_motionPosition = 0; // the motion window as last drawn
    int m_motionLength = 0;

    // Repaints on hint 0 and kHintTrace3; moves the window on kHintTrace3Window.
    void OnUpdate(platform::View* sender, long hint) override;
    void OnDraw(platform::DC& dc) override;
    // The window taken anew from the motion settings and inverted there.
    void MoveWindow();

protected:
    void OnDrawOverlay(platform::DC& dc) override;
    void OnLButtonDown(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnLButtonUp(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnMouseMove(platform::Point p, Qt::MouseButtons buttons) override;
};
