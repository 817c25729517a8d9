#pragma once
// The application object of the framework layer: it starts and ends the program, keeps the profile
// (settings and recent files), routes commands along the active window's targets and, whenever the
// event queue has emptied, gives the program an idle turn that brings the tool bar states up to date.

#include "platform/command.h"

#include <QBasicTimer>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QSettings;
class QWidget;

namespace platform {

class DocTemplate;
class MainFrame;

class App : public QObject, public CmdTarget {
    Q_OBJECT

public:
    // One per process, made once the QApplication exists.
    App();
    ~App() override;
    static App* Instance();

    // Installs the Qt prompts, file dialogs, clipboard and status panes, then InitInstance; while it
    // succeeded the event loop, then ExitInstance. Answers the process's exit code.
    int Execute();
    virtual bool InitInstance() { return true; }
    // Saves the recent files; answers the exit code.
    virtual int ExitInstance();

    MainFrame* MainWindow() const { return mainWindow_.get(); }
    // Takes the frame over as the main window (null deletes the present one).
    void SetMainWindow(std::unique_ptr<MainFrame> frame);

    // The targets a command passes now: the main window's active view, document and child frame, the
    // main window, this application.
    CommandRoute Route();
    // Runs the command when the route shows it enabled; answers whether it ran.
    bool ExecuteCommand(int id);
    // Asks the route for the state of each action that carries a command id (QAction::data()).
    void UpdateActions(const QList<QAction*>& actions);

    // The per-user profile: an INI file under the company key (the organisation) and the program's
    // name, "Kelmu".
    void SetRegistryKey(const QString& company);
    QSettings* Profile() const { return profile_.get(); }
    // Reads the recent-file list of at most count entries from the profile.
    void LoadStdProfileSettings(int count);
    const std::vector<std::string>& RecentFiles() const { return recentFiles_; }
    // Puts the path at the top of the recent-file list (once; the oldest entry falls off).
    void AddToRecentFileList(const std::string& path);

    // Templates in the order they were added: the first of equal matches takes a file.
    void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    const std::vector<std::unique_ptr<DocTemplate>>& Templates() const { return templates_; }
    // The template of the resource id; null when there is none.
    DocTemplate* Template(int resourceId) const;

    // Opens the file as its full path (relative names from the current folder) through the template
    // that matches it best. A file already open only brings its window forward. False when no
    // template could open it: no document or frame is left then.
    virtual bool OpenDocumentFile(const std::string& path);

    // The idle turn: the tool bars of the main window ask the route for their states.
    virtual void OnIdle();

    // The help file's path: the program's own path with the ending ".hlp" unless one was set.
    std::string HelpFilePath() const;
    void SetHelpFilePath(const std::string& path) { helpFilePath_ = path; }

protected:
    // The framework's open command: the file dialog for all files, then OpenDocumentFile.
    void OnFileOpen();
    // The framework's printer set-up: the page set-up dialog on the program's printer.
    void OnFilePrintSetup();
    // A recent-file entry (57616 onward): opened, or dropped from the list when it cannot be.
    void OnOpenRecentFile(int id);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Declared before the main window, so that its frames go before the documents' templates.
    std::vector<std::unique_ptr<DocTemplate>> templates_;
    std::unique_ptr<MainFrame> mainWindow_;
    std::unique_ptr<QSettings> profile_;
    std::vector<std::string> recentFiles_;
    int recentCount_ = 0;
    QBasicTimer idleTimer_;
    std::string helpFilePath_;
};

// Installs the Qt message boxes, file dialogs and the system clipboard as the library's.
void InstallQtPlatform();

// The window that a dialog without an owner of its own stays above: the active window, else the main
// window (without a window manager nothing may be active); null when there is neither.
QWidget* DialogOwner();

} // namespace platform
