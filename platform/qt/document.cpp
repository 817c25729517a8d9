/*
 * Runs a document's saving and closing and gives views their window behaviour. Documents hold raw
 * pointers to views and frames, which point back; the add and remove methods and the destructors
 * keep both sides in step. Saving ends in the virtual OnSaveDocument, by way of Save As while
 * there is no path. File > Close asks about changes and closes the sub-windows, and the document
 * itself goes when the last frame's destructor reaches RemoveFrame. A view turns Qt's paint,
 * timer, context-menu and focus events into OnDraw, OnTimer, a pop-up menu and the frame's active
 * view.
 */
#include "platform/qt/document.h"

#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/app.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/main_frame.h"
#include "platform/qt/qpainter_dc.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace platform {

namespace {
constexpr int kFileClose = 57602;
constexpr int kFileSave = 57603;
constexpr int kFileSaveAs = 57604;
} // namespace

Document::Document() {
    BaseMap().On(kFileClose, [this] { OnFileClose(); });
    BaseMap().On(kFileSave, [this] { OnFileSave(); });
    BaseMap().On(kFileSaveAs, [this] { OnFileSaveAs(); });
}

Document::~Document() {
    // Views and frames that outlive the document test this pointer in their destructors and would
    // otherwise call into a deleted object.
    for (View* v : views_)
        v->document_ = nullptr;
    for (ChildFrame* f : frames_)
        f->document_ = nullptr;
}

bool Document::OnNewDocument() {
    return true;
}

bool Document::OnOpenDocument(const std::string&) {
    return false;
}

bool Document::OnSaveDocument(const std::string&) {
    return false;
}

void Document::OnCloseDocument() {
    // Each frame goes once its sub-window is closed; the last one takes the document along.
    const std::vector<ChildFrame*> frames = frames_;
    // The sub-window is preferred because it carries WA_DeleteOnClose and takes the frame with it;
    // a frame not yet placed is closed directly.
    for (ChildFrame* f : frames)
        if (QWidget* w = f->SubWindow() ? static_cast<QWidget*>(f->SubWindow()) : static_cast<QWidget*>(f))
            w->close();
}

void Document::SetPathName(const std::string& path, bool addToRecent) {
    path_ = path;
    SetTitle(std::filesystem::path(path).filename().string());
    if (addToRecent)
        if (App* app = App::Instance())
            app->AddToRecentFileList(path);
}

void Document::SetTitle(const std::string& title) {
    title_ = title;
    UpdateFrameTitles();
}

void Document::UpdateAllViews(View* sender, long hint) {
    // A copy, since an OnUpdate that adds or removes a view would invalidate iterators into
    // views_.
    const std::vector<View*> views = views_;
    for (View* v : views)
        if (v != sender)
            v->OnUpdate(sender, hint);
}

bool Document::SaveModified() {
    // Answering No leaves the modified flag set, so without closing_ the last frame's closeEvent
    // would ask the same question again.
    if (closing_ || !IsModified())
        return true;
    switch (AskYesNoCancel("Save changes to " + title_ + "?")) {
    case PromptAnswer::Yes:
        return SaveModifiedDocument();
    case PromptAnswer::No:
        return true;
    default:
        return false;
    }
}

bool Document::SaveModifiedDocument() {
    if (path_.empty())
        return OnFileSaveAs();
    return OnSaveDocument(path_);
}

void Document::OnFileClose() {
    if (!SaveModified())
        return;
    closing_ = true;
    // Qt deletes a WA_DeleteOnClose window through deleteLater, so with the default
    // OnCloseDocument this object still exists when the flag is reset.
    OnCloseDocument();
    // A frame that stays (its own close refused) keeps the document open and asking.
    closing_ = false;
}

void Document::OnFileSave() {
    if (path_.empty()) {
        OnFileSaveAs();
        return;
    }
    // The document's own save takes the path it wrote to.
    OnSaveDocument(path_);
}

bool Document::OnFileSaveAs() {
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.title = "Save As";
    if (template_ && !template_->DocString(3).empty()) {
        // The endings ".sg2;.gse" become the patterns "*.sg2;*.gse".
        const std::string endings = template_->DocString(4);
        std::string patterns;
        std::size_t start = 0;
        while (start < endings.size()) {
            const std::size_t end = std::min(endings.find(';', start), endings.size());
            if (end > start)
                patterns += (patterns.empty() ? "*" : ";*") + endings.substr(start, end - start);
            start = end + 1;
        }
        // For the endings above this gives "Kelmu Files (*.sg2;*.gse)|*.sg2;*.gse||".
        r.filter = template_->DocString(3) + "|" + patterns + "||";
    }
    r.overwritePrompt = true;
    r.initialFolder = path_.empty() ? std::string() : std::filesystem::path(path_).parent_path().string();
    const std::vector<std::string> chosen = CurrentFileDialogs().AskFiles(r);
    // A cancelled dialog gives an empty list and so false, which SaveModified passes on to keep
    // the document open.
    return !chosen.empty() && OnSaveDocument(chosen.front());
}

void Document::AddView(View* view) {
    if (!view || std::find(views_.begin(), views_.end(), view) != views_.end())
        return;
    // A view belongs to one document at a time, so joining this one takes it out of the other's
    // list first.
    if (view->document_ && view->document_ != this)
        view->document_->RemoveView(view);
    view->document_ = this;
    views_.push_back(view);
}

void Document::RemoveView(View* view) {
    std::erase(views_, view);
    // The test spares the link of a view that already belongs to another document.
    if (view && view->document_ == this)
        view->document_ = nullptr;
}

void Document::AddFrame(ChildFrame* frame) {
    frame->document_ = this;
    frames_.push_back(frame);
    UpdateFrameTitles();
}

void Document::RemoveFrame(ChildFrame* frame) {
    std::erase(frames_, frame);
    if (frame->document_ == this)
        frame->document_ = nullptr;
    // The document's life ends here, so no member may be touched after RemoveDocument. Without a
    // template nothing is deleted.
    if (frames_.empty()) {
        if (template_)
            template_->RemoveDocument(this); // deletes this
        return;
    }
    UpdateFrameTitles();
}

void Document::UpdateFrameTitles() {
    // Numbers follow the list order: when the second of three frames closes, the third becomes 2,
    // and a lone frame goes back to 0 and loses its suffix.
    const bool numbered = frames_.size() > 1;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        frames_[i]->windowNumber_ = numbered ? static_cast<int>(i) + 1 : 0;
        frames_[i]->OnUpdateFrameTitle();
    }
}

View::View(QWidget* parent) : QWidget(parent) {
    // Clicks must give focus, because focusInEvent is what makes a view the active one.
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips erasing the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

View::~View() {
    timers_.clear();
    if (document_)
        document_->RemoveView(this);
}

void View::OnInitialUpdate() {
    OnUpdate(nullptr, 0);
}

void View::OnUpdate(View*, long) {
    update();
}

void View::OnPrepareDC(DC&) {}

void View::OnDraw(DC&) {}

void View::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QPainterDC dc(&painter);
    OnPrepareDC(dc);
    OnDraw(dc);
}

int View::SetTimer(int id, int ms) {
    auto& timer = timers_[id];
    // The timer is connected once, when its id is first used; connecting on every call would run
    // OnTimer several times per period.
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(ms);
    return id;
}

// The timer is stopped but kept, so OnTimer may kill its own timer while the signal is still being
// delivered, and a later SetTimer reuses it.
void View::KillTimer(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end())
        it->second->stop();
}

bool View::IsTimerRunning(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

void View::OnTimer(int) {}

View::ContextPopup View::GetContextPopup() const {
    return {};
}

std::unique_ptr<QMenu> View::BuildContextMenu() const {
    const ContextPopup popup = GetContextPopup();
    App* app = App::Instance();
    MainFrame* main = app ? app->MainWindow() : nullptr;
    if (popup.index < 0 || !main)
        return nullptr;
    // No parent: the caller owns it; its items reach the active view by the command route.
    std::unique_ptr<QMenu> menu(main->BuildPopupMenu(popup.menu, popup.index, nullptr));
    main->UpdatePopupStates(menu.get());
    return menu;
}

void View::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (!menu) {
        // An ignored event goes on to the parent widget, which may have a menu of its own.
        event->ignore();
        return;
    }
    menu->exec(event->globalPos());
    event->accept();
}

void View::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!CanBeActive())
        return;
    // Other widgets may lie between the view and its frame, so the walk goes up to the nearest
    // ChildFrame.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<ChildFrame*>(w)) {
            frame->SetActiveView(this);
            break;
        }
}

} // namespace platform
