/*
 * Finds files by wildcard, takes paths apart as plain text, and tests or moves files on disk.
 * Searches run through MatchingFiles, which lists one folder, filters it with WildcardMatchNoCase
 * and sorts the names. The path pieces build on FindLastPathSeparator, whose -1 for no separator
 * makes sep + 1 the start of the file name in either case. Failures come back as empty strings,
 * zero counts or false.
 */
#include "core/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// ---------------------------------------------------------------- folder search

bool WildcardMatchNoCase(const std::string& name, const std::string& pattern) {
    // "*.*" is every name, with or without a dot.
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Greedy match with one retry point: starP is the latest '*', starN the name position where
    // the text after it is being tried. On a mismatch the '*' swallows one more character and
    // matching resumes behind it. For "a.sg2" and "*.sg2", 'a' fails against '.', starN goes from
    // 0 to 1, and the rest matches.
    std::size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        // A '*' in the pattern is kept out of this branch, so it acts as a wildcard even where the
        // name holds a '*'.
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    // The name is used up; only trailing '*' may be left over, since they match nothing at all.
    return p == pattern.size();
}

namespace {

std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // Kept apart from ec, which the loop condition tests: a failed type query must not end the
        // listing.
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        if (WildcardMatchNoCase(name, pattern))
            names.push_back(std::move(name));
    }
    // Directory order is unspecified; sorting makes the first match repeatable. Comparison is by
    // character code, so "B.sg2" comes before "a.sg2".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int CountFilesMatching(const std::string& folder, const std::string& pattern) {
    return static_cast<int>(MatchingFiles(folder, pattern).size());
}

// The two parts are simply joined and split again at the last separator, so folder must end in
// one: "data" with "*.sg2" would search the current folder for "data*.sg2".
std::string FindFirstFileOf(const std::string& folder, const std::string& pattern) {
    std::string full = folder + pattern;
    std::string name = FindFirstFileName(full);
    return name.empty() ? std::string() : folder + name;
}

std::string FindFirstFileName(const std::string& pattern) {
    int sep = FindLastPathSeparator(pattern);
    std::string folder = sep >= 0 ? pattern.substr(0, static_cast<std::size_t>(sep) + 1) : std::string();
    std::string match = pattern.substr(static_cast<std::size_t>(sep + 1));
    std::vector<std::string> names = MatchingFiles(folder, match);
    return names.empty() ? std::string() : names.front();
}

// ---------------------------------------------------------------- path pieces

int FindLastPathSeparator(const std::string& path) {
    std::size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

std::string GetFolderOfPath(const std::string& path) {
    int sep = FindLastPathSeparator(path);
    return sep < 0 ? std::string() : path.substr(0, static_cast<std::size_t>(sep) + 1);
}

std::string GetParentFolder(const std::string& path) {
    std::string folder = GetFolderOfPath(path);
    if (folder.empty())
        return folder;
    // Without its final separator the folder reads as a name: "/a/b/c.txt" gives "/a/b/", then
    // "/a/b", then "/a/".
    folder.pop_back();
    return GetFolderOfPath(folder);
}

std::string GetFileNameOfPath(const std::string& path, bool stripExtension) {
    std::string name = path.substr(static_cast<std::size_t>(FindLastPathSeparator(path) + 1));
    if (stripExtension) {
        // Cuts at the last dot even when it begins the name: "a.tar.gz" gives "a.tar", ".rc" gives
        // an empty name.
        std::size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.erase(dot);
    }
    return name;
}

namespace {
// Position of the extension's dot in the path: the last '.' of the file name, not its first
// character; npos when there is none. A dot in a folder name is never an extension.
std::size_t ExtensionDot(const std::string& path) {
    std::size_t nameStart = static_cast<std::size_t>(FindLastPathSeparator(path) + 1);
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        return std::string::npos;
    return dot;
}
} // namespace

std::string GetFileExtension(const std::string& path) {
    std::size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// The extension is passed without its dot: "a.sg2" with "txt" gives "a.txt".
std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    std::size_t dot = ExtensionDot(path);
    if (dot == std::string::npos)
        return path + "." + extension;
    return path.substr(0, dot + 1) + extension;
}

bool IsImageFileName(const std::string& name) {
    std::string ext = GetFileExtension(name);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == "JPG" || ext == "TIF" || ext == "TIFF" || ext == "BMP" || ext == "PNG" || ext == "GIF";
}

bool FileExists(const char* path) {
    if (!path || !*path)
        return false;
    // A folder opens for reading here but is no file.
    struct stat st {};
    if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return false;
    // Opening tests readability too, so a file the process may not read counts as absent.
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool FileExists(const std::string& path) {
    return FileExists(path.c_str());
}

bool MoveFileKeepingTarget(const std::string& from, const std::string& to) {
    if (from == to)
        return false;
    // The kernel checks the target and renames in one step, so no other process can take the name
    // in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these codes lead to the fallback; others, such as a taken name, are final. Linking
    // before unlinking keeps the file reachable throughout.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without an exclusive rename: a hard link fails on a taken name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}
