/*
 * Hands a path to the installed handler, or appends it to an in-memory list while no handler is
 * set. The handler and the list are shared by the whole process and guarded by one mutex.
 * OpenWithDesktop touches neither of them and takes part only once it is installed as the handler.
 */
#include "platform/shell_open.h"

#include <mutex>

#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex& Lock() {
    static std::mutex m;
    return m;
}
ShellOpenHandler& Handler() {
    static ShellOpenHandler h;
    return h;
}
std::vector<std::string>& Recorded() {
    static std::vector<std::string> paths;
    return paths;
}

} // namespace

void ShellOpen(const std::string& path) {
    ShellOpenHandler handler;
    {
        // The handler is copied out so that it runs without the lock: it may call ShellOpen or
        // install another handler without deadlocking.
        std::lock_guard<std::mutex> guard(Lock());
        handler = Handler();
        if (!handler) {
            Recorded().push_back(path);
            return;
        }
    }
    handler(path);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
    std::lock_guard<std::mutex> guard(Lock());
    ShellOpenHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

std::vector<std::string> RecordedShellOpens() {
    std::lock_guard<std::mutex> guard(Lock());
    return Recorded();
}

void ClearRecordedShellOpens() {
    std::lock_guard<std::mutex> guard(Lock());
    Recorded().clear();
}

bool OpenWithDesktop(const std::string& path) {
    std::string program = "xdg-open";
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // Fork twice so that the viewer is nobody's child here and leaves no zombie behind.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // A new session detaches the viewer from this program's terminal.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(argv[0], argv);
            _exit(127);
        }
        // Carries the result of the second fork to the waitpid below.
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace platform
