#pragma once
// Showing a written file in the program the desktop associates with it (a map file in a globe
// viewer). The library never starts that program itself: it calls the installed handler. The
// default handler only records the path; the GUI installs OpenWithDesktop.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using ShellOpenHandler = std::function<void(const std::string& path)>;

// Hands the path to the installed handler.
void ShellOpen(const std::string& path);
// Installs a handler (an empty one brings back the default) and returns the previous one.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
// The paths the default handler was given, oldest first, and their removal.
std::vector<std::string> RecordedShellOpens();
void ClearRecordedShellOpens();

// Installs a handler for one scope and brings back the previous one.
class ScopedShellOpenHandler {
public:
    explicit ScopedShellOpenHandler(ShellOpenHandler handler)
        : previous_(SetShellOpenHandler(std::move(handler))) {}
    ~ScopedShellOpenHandler() { SetShellOpenHandler(std::move(previous_)); }
    ScopedShellOpenHandler(const ScopedShellOpenHandler&) = delete;
    ScopedShellOpenHandler& operator=(const ScopedShellOpenHandler&) = delete;

private:
    ShellOpenHandler previous_;
};

// Starts xdg-open with the path as its one argument (no shell), detached; false when it could not
// be started.
bool OpenWithDesktop(const std::string& path);

} // namespace platform
