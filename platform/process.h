#pragma once
// Starting programs. A program gets its arguments as a vector and never passes through a shell.

#include <string>
#include <vector>

namespace platform {

// Runs argv[0] (searched on PATH when it holds no '/') with standard input from inputFile and
// standard output and error to outputFile (created or truncated), and waits for it to end.
// Returns 0 when the program ran (its exit status in *exitStatus when given, -1 when it was killed
// by a signal), 1 on failure with one line on stderr.
int RunRedirected(const std::vector<std::string>& argv, const std::string& inputFile,
                  const std::string& outputFile, int* exitStatus = nullptr);

// Starts argv[0] (searched on PATH when it holds no '/') with the caller's standard streams and does
// not wait for it; a thread of its own collects its exit. Returns 0 when it was started, 1 on failure
// with one line on stderr.
int StartProgram(const std::vector<std::string>& argv);

// Starts argv[0] as StartProgram does, in workingFolder (empty: the caller's own folder) instead of
// changing the caller's current folder. Returns 0 when it was started, 1 on failure.
int StartProgramIn(const std::vector<std::string>& argv, const std::string& workingFolder);

// Starting programs without waiting, replaceable for tests.
class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // 0 when started, 1 on failure.
    virtual int Start(const std::vector<std::string>& argv, const std::string& workingFolder) = 0;
};

// For tests: keeps every argument vector and working folder, starts nothing.
class RecordingStarter : public ProgramStarter {
public:
    struct Call {
        std::vector<std::string> argv;
        std::string workingFolder;
    };
    int Start(const std::vector<std::string>& argv, const std::string& workingFolder) override {
        calls_.push_back({argv, workingFolder});
        return result_;
    }
    const std::vector<Call>& Calls() const { return calls_; }
    void SetResult(int result) { result_ = result; }

private:
    std::vector<Call> calls_;
    int result_ = 0;
};

// Installs a starter (not owned); null restores StartProgramIn. Returns the one it replaced.
ProgramStarter* SetProgramStarter(ProgramStarter* starter);
// Starts through the installed starter (StartProgramIn by default).
int StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder);

class ScopedProgramStarter {
public:
    explicit ScopedProgramStarter(ProgramStarter& s) : previous_(SetProgramStarter(&s)) {}
    ~ScopedProgramStarter() { SetProgramStarter(previous_); }
    ScopedProgramStarter(const ScopedProgramStarter&) = delete;
    ScopedProgramStarter& operator=(const ScopedProgramStarter&) = delete;

private:
    ProgramStarter* previous_;
};

} // namespace platform
