#include "core/save_file.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file a chain of symbolic links ends in (the path itself when it is no link, also when it does
// not exist yet); empty when a link cannot be read or the chain does not end.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
            return {};
        std::string to(buffer.data(), static_cast<std::size_t>(n));
        if (to[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                to = path.substr(0, slash + 1) + to;
        }
        path = to;
    }
    return {};
}

// The process's umask. Read from /proc where it can be: setting it to ask for it would, for a moment,
// leave files that other threads create open to everyone.
mode_t CurrentUmask() {
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The permission bits of the file being replaced, or those of a new file.
mode_t ModeFor(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

} // namespace

SaveFile::SaveFile(const std::string& target) : target_(FollowLinks(target)) {
    if (target_.empty())
        return;
    std::string name = target_ + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0)
        return;
    path_ = buffer.data();
    // mkstemp makes the file private: it takes the bits of the file it replaces.
    if (::fchmod(fd, ModeFor(target_)) != 0)
        ok_ = false;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        std::remove(path_.c_str());
        path_.clear();
    }
}

SaveFile::~SaveFile() {
    if (file_)
        std::fclose(file_);
    if (!path_.empty())
        std::remove(path_.c_str());
}

bool SaveFile::CloseStream() {
    if (!file_)
        return ok_;
    if (std::fflush(file_) != 0 || std::ferror(file_) || ::fsync(::fileno(file_)) != 0)
        ok_ = false;
    if (std::fclose(file_) != 0)
        ok_ = false;
    file_ = nullptr;
    return ok_;
}

bool SaveFile::Commit() {
    if (path_.empty())
        return false;
    if (!CloseStream()) {
        std::remove(path_.c_str());
        path_.clear();
        return false;
    }
    const bool renamed = std::rename(path_.c_str(), target_.c_str()) == 0;
    if (!renamed)
        std::remove(path_.c_str());
    path_.clear();
    return renamed;
}

int SaveThroughTemporary(const std::string& path, const std::function<int(std::FILE*)>& write) {
    SaveFile out(path);
    if (!out.File())
        return 0;
    const bool written = write(out.File()) != 0;
    return written && out.Commit() ? 1 : 0;
}
