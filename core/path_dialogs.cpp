/*
 * Puts file and folder questions to platform::CurrentFileDialogs() and turns the answers into
 * strings. The file questions share MakeRequest, which derives the existence and overwrite checks
 * from the kind of dialog. The folder questions share AskFolder, which settles what counts as an
 * accepted answer before the callers measure free space or prepare the folder for output.
 */
#include "core/path_dialogs.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "platform/prompt.h"

namespace fs = std::filesystem;

namespace {

platform::FileDialogRequest MakeRequest(platform::FileDialogKind kind, const std::string& title,
                                        const std::string& filter, platform::ParentWindow parent,
                                        const std::string& initialFolder) {
    platform::FileDialogRequest r;
    r.kind = kind;
    r.title = title;
    r.filter = filter;
    r.parent = parent;
    r.initialFolder = initialFolder;
    // Open and OpenMany need an existing file; Save takes a new name and asks before overwriting,
    // so exactly one flag is set.
    r.mustExist = kind != platform::FileDialogKind::Save;
    r.overwritePrompt = kind == platform::FileDialogKind::Save;
    return r;
}

std::string FirstOrEmpty(const std::vector<std::string>& paths) {
    return paths.empty() ? std::string() : paths[0];
}

// The folder chooser with the cancel answer kept apart from the chosen folder.
platform::FolderAnswer AskFolder(const std::string& title, const std::string& initialFolder) {
    platform::FolderDialogRequest r;
    r.title = title;
    r.initialFolder = initialFolder;
    platform::FolderAnswer answer = platform::CurrentFileDialogs().AskFolder(r);
    // An accepted answer without a folder counts as a cancel, so callers that see accepted may
    // rely on a non-empty folder.
    if (answer.folder.empty())
        answer.accepted = false;
    return answer;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

std::string AskOpenFileName(const std::string& title, const std::string& filter,
                            platform::ParentWindow parent, const std::string& initialFolder) {
    return FirstOrEmpty(platform::CurrentFileDialogs().AskFiles(
        MakeRequest(platform::FileDialogKind::Open, title, filter, parent, initialFolder)));
}

std::string AskSaveFileName(const std::string& title, const std::string& filter,
                            platform::ParentWindow parent, const std::string& initialFolder) {
    return FirstOrEmpty(platform::CurrentFileDialogs().AskFiles(
        MakeRequest(platform::FileDialogKind::Save, title, filter, parent, initialFolder)));
}

int AskOpenFileNames(const std::string& title, const std::string& filter, platform::ParentWindow parent,
                     std::vector<std::string>& names, int capacity, const std::string& initialFolder) {
    // Cleared before the capacity test, so a capacity of 0 or less gives an empty list without
    // opening a dialog.
    names.clear();
    if (capacity <= 0)
        return 0;
    // The multiple-selection dialog shows no title of its own.
    (void)title;
    std::vector<std::string> chosen = platform::CurrentFileDialogs().AskFiles(
        MakeRequest(platform::FileDialogKind::OpenMany, std::string(), filter, parent, initialFolder));
    for (std::string& path : chosen) {
        // With capacity 3 and 5 files chosen, the first 3 are kept.
        if (static_cast<int>(names.size()) >= capacity)
            break;
        names.push_back(std::move(path));
    }
    return static_cast<int>(names.size());
}

std::int64_t BrowseForFolder(const std::string& title, std::string& folder) {
    platform::FolderAnswer answer = AskFolder(title, folder);
    if (!answer.accepted)
        return 0;
    // Stored before the space query: if that query fails the result is 0, yet folder already holds
    // the new choice.
    folder = answer.folder;
    std::error_code ec;
    fs::space_info space = fs::space(folder, ec);
    if (ec)
        return 0;
    // Whole units, rounded down: 2,500,000 bytes give 2, and anything under 1,000,000 gives 0.
    return static_cast<std::int64_t>(space.available / 1000000u);
}

std::string ChooseOutputFolder(const std::string& title, const char* initialFolder, int check) {
    platform::FolderAnswer answer = AskFolder(title, initialFolder ? initialFolder : "");
    // Cancel stops the caller's run: it must not look like the initial folder was chosen.
    if (!answer.accepted)
        return std::string();
    // Not empty here, which back() below needs. The added separator follows the path's own style:
    // C:\data gains '\', /srv/data gains '/'.
    std::string folder = answer.folder;
    // A drive root like C:\ (or /) already ends in its separator.
    if (!IsSeparator(folder.back()))
        folder += folder.find('\\') != std::string::npos ? '\\' : '/';
    if (check > 0) {
        std::error_code ec;
        fs::current_path(folder, ec);
        // Case is ignored, so .SG2 files count too; a folder that cannot be listed counts as 0 and
        // raises no question.
        int count = CountFilesMatching(folder, "*.sg2");
        if (count > 0) {
            char text[1200];
            std::snprintf(text, sizeof text, "%d sg2 file found in %s, are you sure?", count, folder.c_str());
            if (!platform::AskYesNo(text))
                return std::string();
        }
    }
    return folder;
}
