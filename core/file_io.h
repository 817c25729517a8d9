#pragma once
// Files through C stdio: a handle that closes itself, text read a line at a time, and appending that
// never leaves a file half written.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen into a handle; empty when the file does not open.
FileHandle OpenFile(const std::string& path, const char* mode);

// One line without its line end ("\n" or "\r\n"), at most maxKept characters kept (the rest of the
// line is passed over); false at the end of the file.
bool ReadTextLine(std::FILE* file, std::string& line, std::size_t maxKept = SIZE_MAX);

// Appends text to the file (made when missing) by writing the old contents and the text to a file
// beside it and renaming that over the file, so that a failed write leaves the file as it was. False
// when the path names something other than a file or the write fails.
bool AppendToFile(const std::string& path, const std::string& text);
