#pragma once
// Small helpers of the instrument and acquisition code: waiting on a descriptor with a bound, and
// printf-style text.

#include <chrono>
#include <cstdio>
#include <string>

namespace instrument {

// Milliseconds left until the deadline, at least 0.
int MsUntil(std::chrono::steady_clock::time_point deadline);
// Waits at most ms for the events (or a hang-up or error) on fd; false on time-out or failure.
bool WaitReady(int fd, short events, int ms);

template <typename... Args> std::string FormatText(const char* format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

} // namespace instrument
