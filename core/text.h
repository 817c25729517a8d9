#pragma once
// Case folding for names, keys, endings and keywords: ASCII letters only, so that the bytes of UTF-8
// texts pass unchanged whatever the locale; and printf into a string.

#include <string>
#include <string_view>

char ToLowerAscii(char c);
char ToUpperAscii(char c);
std::string ToLowerAscii(std::string text);
std::string ToUpperAscii(std::string text);

// Case-insensitive comparisons of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view ending);
// Byte order after folding to lower case, a shorter text first when it is the other's start:
// -1, 0 or 1.
int CompareNoCase(std::string_view a, std::string_view b);

// printf into a string sized to the text, so that a long path or a wide number is never cut short.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
