#pragma once
// Opening a document or web page with the desktop's own program for it. The default shell starts
// xdg-open with the target as its one argument (never through a command interpreter); tests install
// a recording one.

#include <string>
#include <vector>

namespace platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Answers whether the opening program could be started.
    virtual bool Open(const std::string& target) = 0;
};

// Starts "xdg-open target" without waiting for it.
class XdgShell : public Shell {
public:
    bool Open(const std::string& target) override;
};

// For tests: keeps every target, starts nothing.
class RecordingShell : public Shell {
public:
    bool Open(const std::string& target) override {
        targets_.push_back(target);
        return answer_;
    }
    const std::vector<std::string>& Targets() const { return targets_; }
    void SetAnswer(bool answer) { answer_ = answer; }

private:
    std::vector<std::string> targets_;
    bool answer_ = true;
};

// The shell in use; never null.
Shell& CurrentShell();
// Installs a shell (not owned); null restores the default. Returns the one it replaced.
Shell* SetShell(Shell* shell);

class ScopedShell {
public:
    explicit ScopedShell(Shell& shell) : previous_(SetShell(&shell)) {}
    ~ScopedShell() { SetShell(previous_); }
    ScopedShell(const ScopedShell&) = delete;
    ScopedShell& operator=(const ScopedShell&) = delete;

private:
    Shell* previous_;
};

// Opens the target (a path or an address) through the current shell.
bool ShellOpen(const std::string& target);

} // namespace platform
