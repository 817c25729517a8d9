#pragma once
// The particle-motion window of template 550: the animation tool bar at the top, the control form
// on the left and, on the right, the three-component strip above the particle-motion pane, which is
// the active view. Every motion window of a document shows the document's one motion state.

#include "plot/ui/qz_frame.h"

class CFrmVwMotion;
class CMotionView;
class CTrace3View;
class QSplitter;
class QTimer;
class QToolBar;

class CMotionFrame : public QZ_Frame {
    Q_OBJECT

public:
    CMotionFrame();
    ~CMotionFrame() override;

    // The MDI child's default: maximised when the active child window is.
    void PreCreateWindow(const QRect& client, platform::FrameCreate& create) override;
    // The tool bar, the splitters and the three views; false when the tool bar or a view fails.
    bool OnCreateClient(platform::Document* document) override;

    QSplitter* OuterSplitter() const { return m_outerSplitter; }
    QSplitter* InnerSplitter() const { return m_innerSplitter; }
    QToolBar* MotionToolBar() const { return m_toolBar; }
    CFrmVwMotion* Form() const { return m_form; }
    CTrace3View* Strip() const { return m_strip; }
    CMotionView* MotionView() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSplitter* m_outerSplitter = nullptr;
    QSplitter* m_innerSplitter = nullptr;
    QToolBar* m_toolBar = nullptr;
    CFrmVwMotion* m_form = nullptr;
    CTrace3View* m_strip = nullptr;
    CMotionView* m_view = nullptr;
    QTimer* m_toolStates = nullptr;
    bool m_sized = false;
};
