/*
 * Folds the case of ASCII letters and builds strings from printf formats. The string forms fold
 * through the char forms, and the equality and ending tests end in CompareNoCase, so the folding
 * rule is kept in one place.
 */
#include "core/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ToLowerAscii(std::string text) {
    for (char& c : text)
        c = ToLowerAscii(c);
    return text;
}

std::string ToUpperAscii(std::string text) {
    for (char& c : text)
        c = ToUpperAscii(c);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}

int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t len = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < len; ++k) {
        // Compared as unsigned bytes, so that bytes from 0x80 up sort after ASCII whatever the
        // signedness of char.
        const auto ca = static_cast<unsigned char>(ToLowerAscii(a[k]));
        const auto cb = static_cast<unsigned char>(ToLowerAscii(b[k]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring vsnprintf uses up args, so the writing one needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One extra char takes the terminator vsnprintf writes; the second resize drops it.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}
