#pragma once
// Saving without losing the old file: everything is written to a temporary file beside the target,
// which replaces the target only when the whole write succeeded.
//
// A target that is a symbolic link is written through: the file it points to (following a chain of
// links) is replaced and the link stays. A file that is replaced keeps its permission bits; a new file
// gets 0666 less the umask.

#include <cstdio>
#include <functional>
#include <string>

class SaveFile {
public:
    // Makes the temporary file (a unique name beside the target) and opens it for binary writing;
    // IsOpen() is false when that failed or the target is empty.
    explicit SaveFile(const std::string& target);
    // Without Commit the temporary file is removed and the target left as it was.
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    bool IsOpen() const { return file_ != nullptr || !path_.empty(); }
    // The open stream; null when the file could not be made or after CloseStream.
    std::FILE* File() const { return file_; }
    // The temporary file's name, for libraries that open a path themselves (after CloseStream).
    const std::string& Path() const { return path_; }
    // Flushes the stream to the disk and closes it; false when a write, the flush or the close failed.
    bool CloseStream();
    // Closes the stream and renames the temporary file over the target; false (temporary removed,
    // target untouched) when anything failed.
    bool Commit();

private:
    std::string target_;
    std::string path_;
    std::FILE* file_ = nullptr;
    bool ok_ = true;
};

// Writes a file through a SaveFile: the temporary file replaces the path only when write returned
// non-zero and the stream closed cleanly. 1 written, 0 not (old file kept).
int SaveThroughTemporary(const std::string& path, const std::function<int(std::FILE*)>& write);
