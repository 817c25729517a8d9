/*
 * Runs the main window of an MDI program, whose menus, toolbar buttons and shortcuts carry
 * numbered commands to App::ExecuteCommand. The constructor registers handlers for the commands
 * the frame answers itself; LoadFrame then sets the menu, the shortcuts and, through OnCreate, the
 * MDI area, which does not exist before that. Menus come from the resource tables, are kept once
 * built, and are swapped as the active child window changes. Enabled and checked states are asked
 * for afresh when a menu opens or UpdateToolBarStates is called.
 */
#include "platform/qt/main_frame.h"

#include "platform/qt/app.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/resources.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

namespace platform {

namespace {

constexpr int kToolBarCommand = 59392;
constexpr int kStatusBarCommand = 59393;
constexpr int kExitCommand = 57665;
constexpr int kRecentFileFirst = 57616;
// Both ends belong to the range, 57616 to 57631, which leaves room for sixteen files.
constexpr int kRecentFileLast = 57631;
constexpr int kWindowCascade = 57650;
constexpr int kWindowTileHorizontal = 57651;
constexpr int kWindowTileVertical = 57652;
// The window list of the Window menu: one id per child window, at most nine shown.
constexpr int kFirstChildWindow = 65280;
constexpr int kChildWindowsShown = 9;

void Route(int id) {
    if (App* app = App::Instance())
        app->ExecuteCommand(id);
}

// An id without a string gives an empty one, so callers need no test of their own.
std::string StringOf(int id) {
    return Resources().String(id).value_or(std::string());
}

} // namespace

MainFrame::MainFrame() {
    // Leaving by command goes through closeEvent too, so open documents can still refuse.
    BaseMap().On(kExitCommand, [this] { close(); });
    for (int id : {kToolBarCommand, kStatusBarCommand}) {
        BaseMap().On(id, [this, id] {
            // The bar is looked up when the command runs, because the bars are created after this
            // constructor.
            if (QWidget* bar = ControlBar(id))
                bar->setVisible(!bar->isVisible());
        });
        BaseMap().OnUpdate(id, [this, id](CmdUI& ui) {
            QWidget* bar = ControlBar(id);
            ui.Enable(bar != nullptr);
            ui.SetCheck(bar && bar->isVisible());
        });
    }
    for (int id : {kWindowCascade, kWindowTileHorizontal, kWindowTileVertical}) {
        BaseMap().On(id, [this, id] {
            if (id == kWindowCascade)
                mdiArea_->cascadeSubWindows();
            else
                mdiArea_->tileSubWindows();
        });
        BaseMap().OnUpdate(
            id, [this](CmdUI& ui) { ui.Enable(mdiArea_ && !mdiArea_->subWindowList().isEmpty()); });
    }
    BaseMap().OnRange(kFirstChildWindow, kFirstChildWindow + kChildWindowsShown - 1, [this](int id) {
        const QList<QMdiSubWindow*> windows = mdiArea_ ? mdiArea_->subWindowList() : QList<QMdiSubWindow*>();
        // The id is an offset into the sub-window list: 65282 means index 2, the third window.
        // UpdateWindowList numbers its entries from the same list, so the two must keep the same
        // order.
        const int i = id - kFirstChildWindow;
        if (i < windows.size())
            mdiArea_->setActiveSubWindow(windows[i]);
    });
    BaseMap().OnUpdateRange(kFirstChildWindow, kFirstChildWindow + kChildWindowsShown - 1,
                            [this](int id, CmdUI& ui) {
                                const QList<QMdiSubWindow*> windows =
                                    mdiArea_ ? mdiArea_->subWindowList() : QList<QMdiSubWindow*>();
                                const int i = id - kFirstChildWindow;
                                ui.Enable(i < windows.size());
                                ui.SetCheck(i < windows.size() && windows[i] == mdiArea_->currentSubWindow());
                            });
    SetStatusSink(this);
}

MainFrame::~MainFrame() {
    // The MDI area outlives this part of the window and tells of its sub-windows as they go.
    if (mdiArea_)
        disconnect(mdiArea_, nullptr, this, nullptr);
    // The sink can only be read by replacing it. If another object has registered since, it is put
    // back; otherwise the slot stays empty and no longer points at this window.
    StatusSink* current = SetStatusSink(nullptr);
    if (current != this)
        SetStatusSink(current);
}

// The empty rectangle is invalid, which LoadFrame takes as leave the geometry alone.
QRect MainFrame::PreCreateWindow(const QRect&) const {
    return {};
}

bool MainFrame::LoadFrame(int resourceId) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect place = PreCreateWindow(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
    if (place.isValid())
        setGeometry(place);

    // Stored before anything can fail or activate a child, as OnChildActivated falls back on this
    // menu.
    mainMenu_ = resourceId;
    if (!SetMenuResource(resourceId))
        return false;
    if (const auto* keys = Resources().Tables().Accelerators(resourceId))
        for (const AcceleratorEntry& key : *keys) {
            auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(key.keys)), this);
            // The shortcut keeps a copy of the id, not a reference into the resource table.
            const int id = key.id;
            connect(shortcut, &QShortcut::activated, this, [id] { Route(id); });
        }
    const QIcon icon = Resources().Icon(resourceId);
    if (!icon.isNull())
        setWindowIcon(icon);
    setWindowTitle(QStringLiteral("Kelmu"));
    // A result of -1 from OnCreate makes the whole load fail.
    return OnCreate() != -1;
}

int MainFrame::OnCreate() {
    mdiArea_ = new QMdiArea(this);
    setCentralWidget(mdiArea_);
    // Qt also sends this signal with a null window when no child is active any more, which is how
    // the main menu comes back after the last one closes.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] { OnChildActivated(); });
    return 0;
}

// Puts the resource's menus on the bar, building them on first use and reusing them afterwards.
// Only top-level popups are taken. An unknown resource returns false and leaves the bar as it was.
bool MainFrame::SetMenuResource(int resourceId) {
    auto built = menus_.find(resourceId);
    if (built == menus_.end()) {
        const MenuResource* menu = Resources().Tables().Menu(resourceId);
        if (!menu)
            return false;
        std::vector<QMenu*> popups;
        for (const MenuItem& item : menu->items) {
            if (item.kind != MenuItem::Kind::Popup)
                continue;
            // The frame owns the popup, so clearing the menu bar takes it off the bar without
            // deleting it, and it can be shown again later.
            auto* popup = new QMenu(QString::fromStdString(item.text), this);
            BuildMenu(popup, item.items);
            popups.push_back(popup);
        }
        built = menus_.emplace(resourceId, std::move(popups)).first;
    }
    // Moving between children that use the same menu ends here, without refilling the bar.
    if (resourceId == menuResource_)
        return true;
    menuBar()->clear();
    for (QMenu* popup : built->second)
        menuBar()->addMenu(popup);
    menuResource_ = resourceId;
    return true;
}

// Makes a new menu on each call, owned by the parent given; without a parent the caller must
// delete it.
QMenu* MainFrame::BuildPopupMenu(int resourceId, int index, QWidget* parent) {
    const MenuResource* menu = Resources().Tables().Menu(resourceId);
    if (!menu || index < 0)
        return nullptr;
    int k = 0;
    for (const MenuItem& item : menu->items) {
        if (item.kind != MenuItem::Kind::Popup)
            continue;
        // The index counts popups only: with a command followed by two popups, index 1 gives the
        // second popup, the third item.
        if (k++ != index)
            continue;
        auto* popup = new QMenu(QString::fromStdString(item.text), parent);
        BuildMenu(popup, item.items);
        return popup;
    }
    return nullptr;
}

void MainFrame::UpdatePopupStates(QMenu* menu) {
    if (!menu)
        return;
    // Done before the actions are listed, since it may delete and add entries of this menu.
    UpdateMenuStates(menu);
    for (QAction* a : menu->actions())
        if (a->menu())
            UpdatePopupStates(a->menu());
}

ChildFrame* MainFrame::ActiveChildFrame() const {
    // The current sub-window is used rather than the active one, which Qt reports as null while
    // the program is in the background.
    QMdiSubWindow* sub = mdiArea_ ? mdiArea_->currentSubWindow() : nullptr;
    return sub ? qobject_cast<ChildFrame*>(sub->widget()) : nullptr;
}

Document* MainFrame::ActiveDocument() const {
    ChildFrame* frame = ActiveChildFrame();
    return frame ? frame->GetActiveDocument() : nullptr;
}

void MainFrame::OnChildActivated() {
    ChildFrame* frame = ActiveChildFrame();
    // A child whose template is known brings that template's menu; no child, or one without a
    // template, gets the main menu.
    const int wanted = frame && frame->GetDocTemplate() ? frame->GetDocTemplate()->ResourceId() : mainMenu_;
    if (!SetMenuResource(wanted))
        SetMenuResource(mainMenu_);
}

void MainFrame::OnDropFiles(const std::vector<std::string>& files) {
    // A drop of several files is ignored as a whole; no first file is picked.
    if (files.size() != 1)
        return;
    activateWindow();
    raise();
    if (App* app = App::Instance())
        app->OpenDocumentFile(files.front());
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // Every document goes with its frames; a Cancel to a document's question keeps the program open.
    if (mdiArea_)
        for (QMdiSubWindow* sub : mdiArea_->subWindowList())
            if (!sub->close()) {
                // Children closed before the one that refused stay closed; only the main window's
                // closing is called off.
                event->ignore();
                return;
            }
    QMainWindow::closeEvent(event);
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

std::vector<std::string> DroppedLocalFiles(const QMimeData& data) {
    std::vector<std::string> files;
    // URLs that name no local file are left out, so the result can be empty even when the drag
    // carried URLs.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

void MainFrame::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = DroppedLocalFiles(*event->mimeData());
    if (files.empty())
        return;
    event->acceptProposedAction();
    OnDropFiles(files);
}

// Makes the action behind a menu entry or toolbar button. Its id is kept as the action's data, by
// which UpdateRecentFiles finds its entries again, and its status tip reaches the first pane
// through event().
QAction* MainFrame::CommandAction(int id, const QString& text, QObject* parent) {
    auto* action = new QAction(text, parent);
    action->setData(id);
    action->setStatusTip(QString::fromStdString(CommandPrompt(StringOf(id))));
    connect(action, &QAction::triggered, this, [id] { Route(id); });
    return action;
}

void MainFrame::BuildMenu(QMenu* menu, const std::vector<MenuItem>& items) {
    // Connected for each menu separately, and the recursion below does the same for submenus, so a
    // submenu is refreshed when it opens itself.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenuStates(menu); });
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuItem::Kind::Popup:
            BuildMenu(menu->addMenu(QString::fromStdString(item.text)), item.items);
            break;
        case MenuItem::Kind::Command:
            menu->addAction(CommandAction(item.id, QString::fromStdString(item.text), menu));
            break;
        }
    }
}

// Rewrites the recent-file entries in place. The entry with the first id stays as the anchor that
// marks the position; the others are deleted and made again each time.
void MainFrame::UpdateRecentFiles(QMenu* menu, const std::vector<std::string>& files) {
    QAction* first = nullptr;
    // The loop walks a copy of the action list, as deleting an action also takes it out of the
    // menu.
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        if (id == kRecentFileFirst)
            first = a;
        else if (id > kRecentFileFirst && id <= kRecentFileLast)
            delete a;
    }
    // A menu without the anchor item has no recent-file list and is left unchanged.
    if (!first)
        return;
    // The first entry stands in the place of the menu's item; without files it shows its own text.
    if (!first->property("placeholder").isValid())
        first->setProperty("placeholder", first->text());
    if (files.empty()) {
        first->setText(first->property("placeholder").toString());
        return;
    }
    const QList<QAction*> all = menu->actions();
    // New entries go in front of the anchor's follower, which keeps them in file order. When the
    // anchor is last, this stays null and insertAction appends.
    QAction* before = nullptr;
    const qsizetype at = all.indexOf(first);
    if (at + 1 < all.size())
        before = all[at + 1];
    const std::size_t count = std::min<std::size_t>(files.size(), kRecentFileLast - kRecentFileFirst + 1);
    for (std::size_t i = 0; i < count; ++i) {
        QString text = QString::fromStdString(files[i]);
        text.replace('&', QStringLiteral("&&"));
        // Ampersands are doubled to show as text, while the one before the number marks the access
        // key: a second file R&D.txt becomes "&2 R&&D.txt".
        text = QStringLiteral("&%1 %2").arg(i + 1).arg(text);
        if (i == 0) {
            first->setText(text);
            continue;
        }
        QAction* entry = CommandAction(kRecentFileFirst + static_cast<int>(i), text, menu);
        menu->insertAction(before, entry);
    }
}

// Rebuilds the list of child windows at the end of the menu. The menu is recognised by its exact
// title, access-key mark included, so a resource with another title gets no list.
void MainFrame::UpdateWindowList(QMenu* menu) {
    if (menu->title() != QStringLiteral("&Window") || !mdiArea_)
        return;
    for (QAction* a : menu->actions())
        if (a->property("windowList").toBool())
            delete a;
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    if (windows.isEmpty())
        return;
    menu->addSeparator()->setProperty("windowList", true);
    // With nine entries at most, each number is one digit and can serve as its access key.
    for (int i = 0; i < windows.size() && i < kChildWindowsShown; ++i) {
        QString title = windows[i]->windowTitle();
        title.replace('&', QStringLiteral("&&"));
        QAction* entry =
            CommandAction(kFirstChildWindow + i, QStringLiteral("&%1 %2").arg(i + 1).arg(title), menu);
        entry->setProperty("windowList", true);
        // A QAction ignores being checked unless it is checkable, so the mark of the current
        // window depends on this.
        entry->setCheckable(true);
        menu->addAction(entry);
    }
}

void MainFrame::UpdateMenuStates(QMenu* menu) {
    App* app = App::Instance();
    if (!app)
        return;
    // The lists are rebuilt before the states are asked for, so that the new entries get theirs in
    // the same pass.
    UpdateRecentFiles(menu, app->RecentFiles());
    UpdateWindowList(menu);
    app->UpdateActions(menu->actions());
}

QToolBar* MainFrame::CreateToolBar(int controlId) {
    auto* bar = new QToolBar(this);
    // QMainWindow tells toolbars apart by object name when it saves and restores their layout.
    bar->setObjectName(QStringLiteral("bar%1").arg(controlId));
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, bar);
    controlBars_[controlId] = bar;
    // The first toolbar created stays in this member; later ones are reached by their control id.
    if (!toolBar_)
        toolBar_ = bar;
    return bar;
}

// Fills the bar from the table of positions, where 0 is a separator and other values are command
// ids. A missing bar, table or picture strip returns false before anything is added.
bool MainFrame::LoadToolBar(QToolBar* bar, int resourceId) {
    const ToolBarResource* table = Resources().Tables().ToolBar(resourceId);
    const QPixmap strip = Resources().ToolBarBitmap(resourceId);
    if (!bar || !table || strip.isNull())
        return false;
    bar->setIconSize(QSize(table->buttonWidth, table->buttonHeight));
    int picture = 0;
    for (int id : table->positions) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* action = CommandAction(id, QString(), bar);
        // A command without a tip of its own shows its prompt.
        const std::string text = StringOf(id);
        const std::string tip = CommandToolTip(text);
        action->setToolTip(QString::fromStdString(tip.empty() ? CommandPrompt(text) : tip));
        const QIcon drawn = Resources().ToolIcon(id);
        if (!drawn.isNull()) {
            action->setIcon(drawn);
        } else {
            // Pictures stand side by side in the strip: at a button width of 16, picture 2 starts
            // at x = 32. A cell outside the strip leaves the button without an icon.
            const QRect cell(picture * table->buttonWidth, 0, table->buttonWidth, table->buttonHeight);
            if (strip.rect().contains(cell))
                action->setIcon(QIcon(strip.copy(cell)));
        }
        // Counted for buttons that have an icon of their own as well, but not for separators, so
        // the following buttons keep their place in the strip.
        ++picture;
        bar->addAction(action);
    }
    return true;
}

bool MainFrame::CreateStatusBar(int controlId, int panes) {
    if (panes <= 0)
        return false;
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    // Panes after the first take a quarter of the screen's width; the first stretches.
    QScreen* screen = QGuiApplication::primaryScreen();
    // On a screen 1920 wide this gives 480 pixels for each later pane; without a screen it is 200.
    const int quarter = screen ? screen->geometry().width() / 4 : 200;
    for (int i = 0; i < panes; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("pane%1").arg(i));
        if (i == 0) {
            bar->addWidget(label, 1);
        } else {
            label->setMinimumWidth(quarter);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            bar->addWidget(label, 0);
        }
        panes_.push_back(label);
    }
    // Filed with the toolbars, so the show and hide command finds the status bar by id in the same
    // way.
    controlBars_[controlId] = bar;
    return true;
}

QWidget* MainFrame::ControlBar(int controlId) const {
    auto it = controlBars_.find(controlId);
    return it == controlBars_.end() ? nullptr : it->second;
}

void MainFrame::SetPaneText(int pane, const std::string& text) {
    // A pane that does not exist is ignored, so text may be sent before the status bar is created.
    if (pane < 0 || pane >= static_cast<int>(panes_.size()))
        return;
    QLabel* label = panes_[pane];
    label->setText(QString::fromStdString(text));
    // Long loops write their progress here without returning to the event loop.
    if (label->isVisible())
        label->repaint();
}

std::string MainFrame::PaneText(int pane) const {
    if (pane < 0 || pane >= static_cast<int>(panes_.size()))
        return {};
    return panes_[pane]->text().toStdString();
}

// Lets the current child add itself to the command route: the sub-window is tried first, then the
// widget inside it. Without a child, or when neither is a RouteSource, the route stays unchanged.
void MainFrame::FillRoute(CommandRoute& route) {
    if (!mdiArea_)
        return;
    QMdiSubWindow* sub = mdiArea_->currentSubWindow();
    if (!sub)
        return;
    if (auto* source = dynamic_cast<RouteSource*>(sub))
        source->FillRoute(route);
    else if (auto* inner = dynamic_cast<RouteSource*>(sub->widget()))
        inner->FillRoute(route);
}

void MainFrame::UpdateToolBarStates() {
    App* app = App::Instance();
    if (!app)
        return;
    for (const auto& [id, bar] : controlBars_)
        if (auto* tools = qobject_cast<QToolBar*>(bar))
            app->UpdateActions(tools->actions());
}

bool MainFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        const std::string tip = static_cast<QStatusTipEvent*>(event)->tip().toStdString();
        if (!tip.empty()) {
            // The pane's text is saved only at the start of a run of prompts. Moving from one menu
            // item straight to the next keeps the original text, and the empty tip at the end
            // brings it back.
            if (!prompting_)
                textBeforePrompt_ = PaneText(0);
            prompting_ = true;
            SetPaneText(0, tip);
        } else if (prompting_) {
            prompting_ = false;
            SetPaneText(0, textBeforePrompt_);
        }
        // Handled here for good: QMainWindow would show the tip as a temporary status bar message,
        // which hides the panes while it lasts.
        return true;
    }
    return QMainWindow::event(event);
}

} // namespace platform
