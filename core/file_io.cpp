/*
 * Lines are read through C stdio, whereas appending loads the whole old file into memory and
 * passes old and new bytes to SaveThroughTemporary.
 */
#include "core/file_io.h"

#include "core/save_file.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

FileHandle OpenFile(const std::string& path, const char* mode) {
    return FileHandle(std::fopen(path.c_str(), mode));
}

bool ReadTextLine(std::FILE* file, std::string& line, std::size_t maxKept) {
    line.clear();
    int c;
    // c is an int so that byte 0xFF stays distinct from EOF. Characters beyond maxKept are still
    // consumed, leaving the next call at the next line.
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        if (line.size() < maxKept)
            line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // A blank line ends on '\n' and returns true, as does unterminated final text.
    return c != EOF || !line.empty();
}

bool AppendToFile(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    // Stays empty for a missing file, so text alone is written.
    std::string old;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        // A folder or device opens as a stream but throws on reading: only a file can be appended to.
        if (!fs::is_regular_file(path, ec))
            return false;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        try {
            old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            return false;
        }
        if (in.bad())
            return false;
    }
    return SaveThroughTemporary(path, [&](std::FILE* f) {
               // With element size 1, fwrite returns bytes written: a short write yields 0, and an
               // empty old passes as 0 == 0.
               return std::fwrite(old.data(), 1, old.size(), f) == old.size() &&
                              std::fwrite(text.data(), 1, text.size(), f) == text.size()
                          ? 1
                          : 0;
           }) != 0;
}
