#include "formats/format_parts.h"

#include <cstdarg>
#include <cstdio>
#include <new>

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    if (n > 0 && !t->GetSamples())
        throw std::bad_alloc();
    return t;
}

bool ReadTextLine(std::FILE* file, std::string& line, std::size_t maxKept) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        if (line.size() < maxKept)
            line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return c != EOF || !line.empty();
}
