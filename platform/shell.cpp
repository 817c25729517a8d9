#include "platform/shell.h"

#include "platform/process.h"

namespace platform {

bool XdgShell::Open(const std::string& target) {
    if (target.empty())
        return false;
    // "--" is not used: xdg-open takes exactly one argument and treats it as a file or URL.
    return StartProgram({"xdg-open", target}) == 0;
}

namespace {
XdgShell g_defaultShell;
Shell* g_shell = &g_defaultShell;
} // namespace

Shell& CurrentShell() {
    return *g_shell;
}

Shell* SetShell(Shell* shell) {
    Shell* previous = g_shell;
    g_shell = shell ? shell : &g_defaultShell;
    return previous;
}

bool ShellOpen(const std::string& target) {
    return CurrentShell().Open(target);
}

} // namespace platform
