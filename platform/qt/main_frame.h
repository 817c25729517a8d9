#pragma once
// The main window of the framework layer: a QMainWindow around a QMdiArea with the menu bar, tool
// bars and status bar built from resources/. Its QActions only call the application's router; menus
// ask the router for their items' states before they show, the tool bars on each idle turn.
// Status pane 0 stretches and takes the fly-by prompts of menu items and buttons.

#include "platform/command.h"
#include "platform/status.h"

#include <QMainWindow>

#include <map>
#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QMimeData;
class QMenu;
class QToolBar;

namespace platform {

class ChildFrame;
class Document;
struct MenuItem;

// The local files a drag carries, in its order; empty when it carries none.
std::vector<std::string> DroppedLocalFiles(const QMimeData& data);

class MainFrame : public QMainWindow, public CmdTarget, public StatusSink {
    Q_OBJECT

public:
    MainFrame();
    ~MainFrame() override;

    // Places the window (PreCreateWindow on the screen's geometry), builds menu, accelerators and
    // icon of the resource id, titles it with the program's name and runs OnCreate. False when the
    // menu is missing or OnCreate answers -1.
    bool LoadFrame(int resourceId);

    // The window's rectangle on a screen of the given geometry; the default leaves Qt's placement.
    virtual QRect PreCreateWindow(const QRect& screen) const;
    // Creates the client area (the MDI area); 0 on success, -1 on failure.
    virtual int OnCreate();

    // A tool bar at the top with the control id (the id of its Show/Hide command).
    QToolBar* CreateToolBar(int controlId);
    // Fills the tool bar from tool bar resource id and its picture strip; false when either is missing.
    bool LoadToolBar(QToolBar* bar, int resourceId);
    // The status bar with the control id and the given number of text panes; false for no panes.
    bool CreateStatusBar(int controlId, int panes);

    QMdiArea* MdiArea() const { return mdiArea_; }
    // The child frame of the current sub-window and its document; null without one.
    ChildFrame* ActiveChildFrame() const;
    Document* ActiveDocument() const;
    // Shows the menu bar of menu resource id (built once, kept for the next time); false when the
    // resource has no such menu.
    bool SetMenuResource(int resourceId);
    int CurrentMenu() const { return menuResource_; }
    // Pop-up `index` of menu resource id as a menu of its own for a context menu (the parent owns it);
    // its items route as the menu bar's do. Null when the resource has no such pop-up.
    QMenu* BuildPopupMenu(int resourceId, int index, QWidget* parent);
    // The states of the menu's items and of its pop-ups' items, as showing them would set them.
    void UpdatePopupStates(QMenu* menu);
    // Files dropped on the window: one file is opened as File > Open would, after bringing the
    // window forward; a larger drop is left to the program's frame.
    virtual void OnDropFiles(const std::vector<std::string>& files);
    // The control bar (tool bar or status bar) with the id; null when there is none.
    QWidget* ControlBar(int controlId) const;
    QToolBar* ToolBar() const { return toolBar_; }

    // Writes the pane's text and repaints it at once; panes out of range are ignored.
    void SetPaneText(int pane, const std::string& text);
    std::string PaneText(int pane) const;
    void SetStatusText(const std::string& text, int pane) override { SetPaneText(pane, text); }

    // Fills the route's view, document and child frame from the active child window.
    virtual void FillRoute(CommandRoute& route);
    // Asks the route for the states of the tool bar buttons (the idle turn).
    void UpdateToolBarStates();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu(QMenu* menu, const std::vector<MenuItem>& items);
    QAction* CommandAction(int id, const QString& text, QObject* parent);
    void UpdateMenuStates(QMenu* menu);
    // Shows the recent files in the place of the menu's first recent-file item, if it has one.
    void UpdateRecentFiles(QMenu* menu, const std::vector<std::string>& files);
    // Lists the open child windows at the end of the Window menu, the current one checked.
    void UpdateWindowList(QMenu* menu);
    // The menu of the current child's template, or the main window's own.
    void OnChildActivated();

    QMdiArea* mdiArea_ = nullptr;
    int mainMenu_ = 0;
    int menuResource_ = 0;
    std::map<int, std::vector<QMenu*>> menus_;
    QToolBar* toolBar_ = nullptr;
    std::vector<QLabel*> panes_;
    std::map<int, QWidget*> controlBars_;
    bool prompting_ = false;
    std::string textBeforePrompt_;
};

} // namespace platform
