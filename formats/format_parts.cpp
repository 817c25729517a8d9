/*
 * Obtains traces whose samples are known to be allocated, and walks a text held in memory with one
 * position shared by lines and numbers, so reading can switch between the two.
 */
#include "formats/format_parts.h"

#include "formats/reader_kit.h"

#include <cstdio>
#include <cstdlib>
#include <new>

std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    if (n > 0 && !t->GetSamples())
        throw std::bad_alloc();
    return t;
}

bool ReadWholeText(const ByteSource& source, std::string& out) {
    out.assign(source.Size(), '\0');
    return source.Size() == 0 || source.ReadAt(0, out.data(), source.Size());
}

bool TextLines::Next(std::string& line) {
    if (at_ >= text_.size())
        return false;
    const std::size_t end = text_.find('\n', at_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    line.assign(text_, at_, stop - at_);
    if (end != std::string::npos && !line.empty() && line.back() == '\r')
        line.pop_back();
    at_ = end == std::string::npos ? text_.size() : end + 1;
    return true;
}

bool TextLines::Number(float& v) {
    const char* start = text_.c_str() + at_;
    // strtof skips line ends along with other white space, so the number may come from a later
    // line; at_ then stands right behind its last character.
    char* end = nullptr;
    const float f = std::strtof(start, &end);
    if (end == start)
        return false;
    v = f;
    at_ += static_cast<std::size_t>(end - start);
    return true;
}
