/*
 * Answers dialog requests without showing a window. One implementation cancels everything, and the
 * other records each request before taking the oldest answer from its queue. Callers reach
 * whichever is installed through one global pointer, which starts at the cancelling object. A
 * separate parser turns a filter text into label and pattern pairs.
 */
#include "platform/dialogs.h"

namespace platform {

bool FileDialogs::AskFont(const FontDialogRequest&, Font&) {
    return false;
}

std::vector<std::string> CancelFileDialogs::AskFiles(const FileDialogRequest&) {
    return {};
}

FolderAnswer CancelFileDialogs::AskFolder(const FolderDialogRequest&) {
    return {};
}

std::vector<std::string> ScriptedFileDialogs::AskFiles(const FileDialogRequest& request) {
    fileRequests_.push_back(request);
    if (files_.empty())
        return {};
    std::vector<std::string> answer = std::move(files_.front());
    files_.pop_front();
    return answer;
}

FolderAnswer ScriptedFileDialogs::AskFolder(const FolderDialogRequest& request) {
    folderRequests_.push_back(request);
    if (folders_.empty())
        return {};
    FolderAnswer answer = std::move(folders_.front());
    folders_.pop_front();
    return answer;
}

bool ScriptedFileDialogs::AskFont(const FontDialogRequest& request, Font& chosen) {
    fontRequests_.push_back(request);
    if (fonts_.empty())
        return false;
    // A queued nullopt uses up its entry and leaves chosen untouched, just as an empty queue does.
    const std::optional<Font> answer = std::move(fonts_.front());
    fonts_.pop_front();
    if (!answer)
        return false;
    chosen = *answer;
    return true;
}

void ScriptedFileDialogs::Clear() {
    fonts_.clear();
    fontRequests_.clear();
    files_.clear();
    folders_.clear();
    fileRequests_.clear();
    folderRequests_.clear();
}

namespace {
CancelFileDialogs g_defaultDialogs;
FileDialogs* g_dialogs = &g_defaultDialogs;
} // namespace

FileDialogs& CurrentFileDialogs() {
    return *g_dialogs;
}

FileDialogs* SetFileDialogs(FileDialogs* dialogs) {
    FileDialogs* previous = g_dialogs;
    // Null becomes the default object's address, so the reference from CurrentFileDialogs stays
    // valid and the returned pointer can be passed back later.
    g_dialogs = dialogs ? dialogs : &g_defaultDialogs;
    return previous;
}

std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // Text without a closing bar still counts: "A|*.a" gives the same entry as "A|*.a||".
    if (!current.empty())
        parts.push_back(current);
    std::vector<FileFilterEntry> entries;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        if (parts[i].empty())
            break; // the closing "||"
        // A lone "A" or an empty second part, as in "A||B|*.b", gives A the pattern "*.*".
        std::string patterns = i + 1 < parts.size() && !parts[i + 1].empty() ? parts[i + 1] : "*.*";
        entries.push_back({parts[i], patterns});
    }
    return entries;
}

} // namespace platform
