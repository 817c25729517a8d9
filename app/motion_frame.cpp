/*
 * Assembles the particle-motion window from a tool bar, two nested splitters and three views
 * attached to one document. OnCreateClient builds everything and leaves the splitter sizes open;
 * the first showEvent sets them, when the window has a real size. From then on a timer keeps the
 * tool bar's buttons in step with the command route while the window is visible.
 */
#include "app/motion_frame.h"

#include "app/motion_form.h"
#include "app/motion_view.h"
#include "app/trace3_view.h"
#include "app/wave_frame.h"
#include "platform/command.h"
#include "platform/qt/app.h"
#include "platform/qt/main_frame.h"
#include "resources/motion_commands.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>

namespace {

// Starting sizes only; the splitters can be dragged afterwards.
constexpr int kFormWidth = 200;
constexpr int kStripHeight = 150;
// How often the tool bar asks the command route for its buttons' states.
constexpr int kToolStateMs = 200;

} // namespace

CMotionFrame::CMotionFrame() {
    setObjectName(QStringLiteral("CMotionFrame"));
}

CMotionFrame::~CMotionFrame() = default;

void CMotionFrame::PreCreateWindow(const QRect&, platform::FrameCreate& create) {
    platform::App* app = platform::App::Instance();
    platform::MainFrame* main = app ? app->MainWindow() : nullptr;
    QMdiSubWindow* active = main && main->MdiArea() ? main->MdiArea()->activeSubWindow() : nullptr;
    // Stays false when the application, main window, MDI area or active child is absent.
    create.maximized = active && active->isMaximized();
}

// The tool bar comes first, so a failure there returns before any view exists. The widgets made up
// to a failure belong to the frame through their parents.
bool CMotionFrame::OnCreateClient(platform::Document* document) {
    platform::App* app = platform::App::Instance();
    platform::MainFrame* main = app ? app->MainWindow() : nullptr;
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolbar545"));
    if (!main || !main->LoadToolBar(m_toolBar, ids::kMotionToolBar))
        return false;
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // The buttons no pane of this window serves stay grey (the route finds no handler for them).
    m_toolStates = new QTimer(this);
    // Hidden windows skip the work. The frame is the connection's context, so the callback ends
    // with it.
    connect(m_toolStates, &QTimer::timeout, this, [this] {
        if (platform::App* a = platform::App::Instance(); a && isVisible())
            a->UpdateActions(m_toolBar->actions());
    });
    m_toolStates->start(kToolStateMs);

    m_outerSplitter = new QSplitter(Qt::Horizontal, this);
    m_outerSplitter->setObjectName(QStringLiteral("outerSplitter"));
    m_innerSplitter = new QSplitter(Qt::Vertical, m_outerSplitter);
    m_innerSplitter->setObjectName(QStringLiteral("innerSplitter"));
    m_form = new CFrmVwMotion;
    // The inner splitter is already in the outer one as its child; index 0 puts the form to its
    // left.
    m_outerSplitter->insertWidget(0, m_form);
    AttachView(document, m_form);
    m_strip = new CTrace3View;
    m_innerSplitter->addWidget(m_strip);
    AttachView(document, m_strip);
    // Unlike the form and the strip, this view comes from CreateView, so its class has to be
    // checked; any other class makes the creation fail.
    auto* view = dynamic_cast<CMotionView*>(CreateView(document, m_innerSplitter));
    if (!view)
        return false;
    m_view = view;
    m_innerSplitter->addWidget(m_view);
    // Extra room goes to the motion pane: form and strip have stretch 0 and keep their size when
    // the window grows.
    m_outerSplitter->setStretchFactor(0, 0);
    m_outerSplitter->setStretchFactor(1, 1);
    m_innerSplitter->setStretchFactor(0, 0);
    m_innerSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_outerSplitter);
    SetActiveView(m_view);
    // app needs no test here: main is non-null past the tool bar check, and it was obtained
    // through app.
    m_helpBase = ChooseHelpBase(app->HelpFilePath(), WebHelpAddress());
    return true;
}

void CMotionFrame::showEvent(QShowEvent* event) {
    QZ_Frame::showEvent(event);
    // Runs once, so showing the window again keeps the sizes the user dragged. A show before the
    // splitters exist does not set m_sized, and a later one still does the sizing.
    if (m_sized || !m_outerSplitter)
        return;
    m_sized = true;
    // A width of 1000 gives 200 and 800; at 150 the difference is -50 and the right side gets 1,
    // never zero or less.
    m_outerSplitter->setSizes({kFormWidth, std::max(1, m_outerSplitter->width() - kFormWidth)});
    m_innerSplitter->setSizes({kStripHeight, std::max(1, m_innerSplitter->height() - kStripHeight)});
}
