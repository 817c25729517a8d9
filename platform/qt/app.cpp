/*
 * Runs the application's life cycle and connects commands, documents and idle work. Execute
 * installs the Qt services, calls InitInstance, runs the event loop and ends in ExitInstance,
 * which stores the recent files. Commands and action states both travel along a route built afresh
 * from the main window, so they follow whatever is active at that moment. Opening a file asks each
 * template for its match and uses the best one. An event filter on the application object arms a
 * zero-time timer that triggers the idle turn.
 */
#include "platform/qt/app.h"

#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/beep_qt.h"
#include "platform/qt/clipboard_qt.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/file_dialogs_qt.h"
#include "platform/qt/loop_guard.h"
#include "platform/qt/main_frame.h"
#include "platform/qt/prompter_qt.h"
#include "platform/qt/scroll_view.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPageSetupDialog>
#include <QSettings>
#include <QTimerEvent>

#include <filesystem>
#include <system_error>

namespace platform {

namespace {
App* g_app = nullptr;
constexpr const char* kRecentGroup = "Recent File List";
constexpr int kRecentFileFirst = 57616;
constexpr int kRecentFileLast = 57631;
constexpr int kFilePrintSetup = 57606;
} // namespace

App::App() {
    g_app = this;
    // The entry's position is its id minus 57616, so 57618 means index 2. The range has room for
    // 16 entries.
    BaseMap().OnRange(kRecentFileFirst, kRecentFileLast, [this](int id) { OnOpenRecentFile(id); });
    BaseMap().OnUpdateRange(kRecentFileFirst, kRecentFileLast, [this](int id, CmdUI& ui) {
        // With three files in the list, ids 57616 to 57618 are enabled and the rest are greyed.
        ui.Enable(id - kRecentFileFirst < static_cast<int>(recentFiles_.size()));
    });
    BaseMap().On(kFilePrintSetup, [this] { OnFilePrintSetup(); });
    // A filter on the application object sees events for other objects as well, which the idle
    // timer relies on. With no application object yet, no filter is installed and idle turns never
    // start.
    if (QCoreApplication* core = QCoreApplication::instance())
        core->installEventFilter(this);
}

void App::OnFilePrintSetup() {
    QPageSetupDialog dialog(&SharedPrinter(), QApplication::activeWindow());
    dialog.exec();
}

App::~App() {
    // The window goes first, while Instance() still answers this object and the other members
    // still exist for code that runs as its frames close.
    mainWindow_.reset();
    if (g_app == this)
        g_app = nullptr;
}

App* App::Instance() {
    return g_app;
}

int App::Execute() {
    InstallQtPlatform();
    if (!InitInstance()) {
        // A failed start still gets its clean-up, but the exit code is 1 whatever ExitInstance
        // answers.
        ExitInstance();
        return 1;
    }
    QApplication::exec();
    return ExitInstance();
}

int App::ExitInstance() {
    // The count stays 0 until LoadStdProfileSettings is called with a positive one, so a program
    // that never loaded the list leaves the stored one alone.
    if (profile_ && recentCount_ > 0) {
        profile_->beginGroup(kRecentGroup);
        for (int i = 0; i < recentCount_; ++i) {
            const QString key = QStringLiteral("File%1").arg(i + 1);
            // Keys past the end of the list are removed, or dropped files would return at the next
            // start. With a count of 4 and two files, File1 and File2 are written, File3 and File4
            // deleted.
            if (i < static_cast<int>(recentFiles_.size()))
                profile_->setValue(key, QString::fromStdString(recentFiles_[i]));
            else
                profile_->remove(key);
        }
        profile_->endGroup();
        profile_->sync();
    }
    return 0;
}

void App::SetMainWindow(std::unique_ptr<MainFrame> frame) {
    mainWindow_ = std::move(frame);
}

CommandRoute App::Route() {
    CommandRoute route;
    if (mainWindow_) {
        mainWindow_->FillRoute(route);
        route.mainFrame = mainWindow_.get();
    }
    route.application = this;
    return route;
}

bool App::ExecuteCommand(int id) {
    // A command asked for while a loop runs waits for the loop's end.
    if (LoopGuard* guard = LoopGuard::Active()) {
        guard->HoldCommand(id);
        return false;
    }
    const CommandRoute route = Route();
    CmdUI ui(id);
    // The state is asked for again right before running, so a command that has become disabled
    // does not run even if its menu entry or button still looks enabled.
    if (!RouteUpdate(route, ui) || !ui.Enabled())
        return false;
    return RouteCommand(route, id);
}

void App::UpdateActions(const QList<QAction*>& actions) {
    const CommandRoute route = Route();
    for (QAction* a : actions) {
        bool ok = false;
        const int id = a->data().toInt(&ok);
        // Separators, submenus and actions without a positive command id keep the state they have.
        if (!ok || id <= 0 || a->isSeparator() || a->menu())
            continue;
        CmdUI ui(id);
        RouteUpdate(route, ui);
        a->setEnabled(ui.Enabled());
        // Once an action has been shown checked it stays checkable, so a later unchecked state
        // clears its mark.
        if (ui.Checked() || a->isCheckable()) {
            a->setCheckable(true);
            a->setChecked(ui.Checked());
        }
        if (ui.Text())
            a->setText(QString::fromStdString(*ui.Text()));
    }
}

void App::SetRegistryKey(const QString& company) {
    profile_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, company,
                                           QStringLiteral("Kelmu"));
}

void App::LoadStdProfileSettings(int count) {
    recentCount_ = count;
    recentFiles_.clear();
    if (!profile_)
        return;
    profile_->beginGroup(kRecentGroup);
    for (int i = 0; i < count; ++i) {
        const QString path = profile_->value(QStringLiteral("File%1").arg(i + 1)).toString();
        // Gaps in the stored numbering close up: with only File1 and File3 present, they become
        // indexes 0 and 1.
        if (!path.isEmpty())
            recentFiles_.push_back(path.toStdString());
    }
    profile_->endGroup();
}

void App::AddToRecentFileList(const std::string& path) {
    if (recentCount_ <= 0 || path.empty())
        return;
    // Removing the path first moves a known file to the top instead of listing it twice. The
    // comparison is by exact text, so two spellings of one file count as two.
    std::erase(recentFiles_, path);
    recentFiles_.insert(recentFiles_.begin(), path);
    if (static_cast<int>(recentFiles_.size()) > recentCount_)
        recentFiles_.resize(recentCount_);
}

void App::OnOpenRecentFile(int id) {
    // An id below the range turns into a huge unsigned index and is rejected by the same test as
    // one past the end.
    const std::size_t index = static_cast<std::size_t>(id - kRecentFileFirst);
    if (index >= recentFiles_.size())
        return;
    // A copy is needed because opening the file may reorder the list, after which a reference
    // could name another entry.
    const std::string path = recentFiles_[index];
    if (!OpenDocumentFile(path))
        std::erase(recentFiles_, path);
}

void App::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    if (docTemplate)
        templates_.push_back(std::move(docTemplate));
}

DocTemplate* App::Template(int resourceId) const {
    for (const auto& t : templates_)
        if (t->ResourceId() == resourceId)
            return t.get();
    return nullptr;
}

bool App::OpenDocumentFile(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // Names are normalised by text alone, without resolving links: "docs/../a.txt" in /home
    // becomes "/home/a.txt". If no absolute path can be formed, the name is used as given.
    const std::string name = ec ? path : full.lexically_normal().string();

    DocTemplate* best = nullptr;
    Document* open = nullptr;
    auto bestMatch = DocTemplate::Confidence::No;
    for (const auto& t : templates_) {
        Document* found = nullptr;
        const auto match = t->MatchDocType(name, found);
        // The strict comparison keeps the earliest of equal matches and ignores templates that
        // answer No. The open document is taken along with its template, so one reported by a
        // weaker match is discarded.
        if (match > bestMatch) {
            bestMatch = match;
            best = t.get();
            open = found;
        }
    }
    if (!best)
        return false;
    if (open) {
        if (!open->Frames().empty())
            open->Frames().front()->ActivateFrame();
        return true;
    }
    return best->OpenDocumentFile(name) != nullptr;
}

void App::OnFileOpen() {
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.filter = "All Files (*.*)|*.*||";
    r.parent = mainWindow_.get();
    const std::vector<std::string> chosen = CurrentFileDialogs().AskFiles(r);
    if (!chosen.empty())
        OpenDocumentFile(chosen.front());
}

void App::OnIdle() {
    if (mainWindow_)
        mainWindow_->UpdateToolBarStates();
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    // Any event but the idle timer's own starts a new idle period: a zero-time timer fires once the
    // queue has emptied.
    const bool ownTimer = watched == this && event->type() == QEvent::Timer &&
                          static_cast<QTimerEvent*>(event)->timerId() == idleTimer_.timerId();
    // Leaving out the timer's own event keeps an idle turn from scheduling the next one endlessly.
    // An already running timer is not restarted.
    if (!ownTimer && !idleTimer_.isActive())
        idleTimer_.start(0, this);
    return QObject::eventFilter(watched, event);
}

void App::timerEvent(QTimerEvent* event) {
    if (event->timerId() == idleTimer_.timerId()) {
        // A zero-time timer would keep firing and load the processor, so it is stopped here and
        // started again by the next event.
        idleTimer_.stop();
        OnIdle();
        return;
    }
    QObject::timerEvent(event);
}

void InstallQtPlatform() {
    InstallQtPrompter();
    InstallQtFileDialogs();
    InstallQtClipboard();
    InstallQtBeep();
}

std::string App::HelpFilePath() const {
    if (!helpFilePath_.empty())
        return helpFilePath_;
    return QCoreApplication::applicationFilePath().toStdString() + ".hlp";
}

QWidget* DialogOwner() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    App* app = App::Instance();
    return app ? app->MainWindow() : nullptr;
}

} // namespace platform
