#pragma once
// File and folder dialogs. The library asks through the current FileDialogs: by default every
// dialog is cancelled; the GUI installs its own, tests a scripted one.

#include "platform/dc.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The window a dialog belongs to; opaque here (the GUI's own widget), may be null.
using ParentWindow = void*;

enum class FileDialogKind { Open, OpenMany, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;
    std::string filter;        // "Seg2 File(*.sg2)|*.sg2|Text File(*.txt)|*.txt||"
    std::string initialFolder; // empty: the dialog's own choice
    ParentWindow parent = nullptr;
    bool mustExist = true;        // open dialogs
    bool overwritePrompt = false; // save dialog: ask before overwriting
};

struct FolderDialogRequest {
    std::string title;
    std::string initialFolder; // selected when the dialog starts; empty: none
    ParentWindow parent = nullptr;
};

// The font dialog: screen fonts, started from the font given; no effects, no colour.
struct FontDialogRequest {
    Font font;
    ParentWindow parent = nullptr;
};

// The answer of a folder dialog: accepted with a folder, or cancelled.
struct FolderAnswer {
    bool accepted = false;
    std::string folder;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Chosen paths in order; empty when cancelled.
    virtual std::vector<std::string> AskFiles(const FileDialogRequest& request) = 0;
    virtual FolderAnswer AskFolder(const FolderDialogRequest& request) = 0;
    // True with the chosen font; false (font untouched) when cancelled. The default cancels.
    virtual bool AskFont(const FontDialogRequest& request, Font& chosen);
};

// The library default: every dialog is cancelled.
class CancelFileDialogs : public FileDialogs {
public:
    std::vector<std::string> AskFiles(const FileDialogRequest& request) override;
    FolderAnswer AskFolder(const FolderDialogRequest& request) override;
};

// For tests: answers come from queues (cancel once a queue is empty); every request is kept.
class ScriptedFileDialogs : public FileDialogs {
public:
    std::vector<std::string> AskFiles(const FileDialogRequest& request) override;
    FolderAnswer AskFolder(const FolderDialogRequest& request) override;

    void QueueFiles(std::vector<std::string> paths) { files_.push_back(std::move(paths)); }
    void QueueFile(const std::string& path) { files_.push_back({path}); }
    void QueueFolder(const std::string& folder) { folders_.push_back({true, folder}); }
    void QueueCancel() { files_.push_back({}); }
    void QueueFolderCancel() { folders_.push_back({false, {}}); }
    bool AskFont(const FontDialogRequest& request, Font& chosen) override;
    // An accepted font dialog answers with the font; a cancelled one is queued as nullopt.
    void QueueFont(std::optional<Font> font) { fonts_.push_back(std::move(font)); }
    const std::vector<FontDialogRequest>& FontRequests() const { return fontRequests_; }

    const std::vector<FileDialogRequest>& FileRequests() const { return fileRequests_; }
    const std::vector<FolderDialogRequest>& FolderRequests() const { return folderRequests_; }
    void Clear();

private:
    std::deque<std::vector<std::string>> files_;
    std::deque<FolderAnswer> folders_;
    std::deque<std::optional<Font>> fonts_;
    std::vector<FontDialogRequest> fontRequests_;
    std::vector<FileDialogRequest> fileRequests_;
    std::vector<FolderDialogRequest> folderRequests_;
};

// The dialogs in use; never null.
FileDialogs& CurrentFileDialogs();
// Installs dialogs (not owned); null restores the library default. Returns the ones replaced.
FileDialogs* SetFileDialogs(FileDialogs* dialogs);

class ScopedFileDialogs {
public:
    explicit ScopedFileDialogs(FileDialogs& dialogs) : previous_(SetFileDialogs(&dialogs)) {}
    ~ScopedFileDialogs() { SetFileDialogs(previous_); }
    ScopedFileDialogs(const ScopedFileDialogs&) = delete;
    ScopedFileDialogs& operator=(const ScopedFileDialogs&) = delete;

private:
    FileDialogs* previous_;
};

// One entry of a filter text: the label and its patterns ("*.sg2;*.dat").
struct FileFilterEntry {
    std::string label;
    std::string patterns;
};
// Splits "label|patterns|label|patterns||"; a missing pattern part gives "*.*".
std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter);

} // namespace platform
