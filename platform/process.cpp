/*
 * Launches child programs with posix_spawnp, either waiting for their result or letting them run
 * on. RunRedirected opens both files itself, gives them to the child as its standard streams and
 * blocks until it ends. StartDetached is the replaceable way in: it goes to the installed starter
 * or else to StartProgramIn, which leaves the child to a background thread. The installed starter
 * is one process-wide pointer, so the object behind it must stay alive while it is installed.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {
// The pointers borrow the strings' own buffers, so argv must outlive the result and stay
// unchanged. Two arguments give three entries, the last one null, which marks the end for the
// spawn call.
std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}
} // namespace

int RunRedirected(const std::vector<std::string>& argv, const std::string& inputFile,
                  const std::string& outputFile, int* exitStatus) {
    if (argv.empty() || argv[0].empty()) {
        std::fputs("CreateProcess failure (2)\n", stderr);
        return 1;
    }
    int in = ::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::fputs("can not open input file\n", stderr);
        return 1;
    }
    int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        std::fputs("cannot open output file\n", stderr);
        return 1;
    }
    std::vector<char*> args = ArgPointers(argv);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0, 1 and 2 stay open in the new program, while the original descriptors
    // close there through O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in);
    ::close(out);
    // The spawn call returns its error number directly, so rc is reported here and not errno.
    if (rc != 0) {
        std::fprintf(stderr, "CreateProcess failure (%d)\n", rc);
        return 1;
    }
    int status = 0;
    // A signal handled in this process can interrupt the wait; only then is it repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "CreateProcess failure (%d)\n", errno);
            return 1;
        }
    }
    if (exitStatus)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return 0;
}

int StartProgram(const std::vector<std::string>& argv) {
    return StartProgramIn(argv, std::string());
}

int StartProgramIn(const std::vector<std::string>& argv, const std::string& workingFolder) {
    if (argv.empty() || argv[0].empty()) {
        std::fputs("cannot start a program without a name\n", stderr);
        return 1;
    }
    std::vector<char*> args = ArgPointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change is an action carried out in the child, so the caller's current folder and
    // its other threads are unaffected.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s (%d)\n", argv[0].c_str(), rc);
        return 1;
    }
    // Without a wait the ended child would remain as a zombie. The thread holds its own copy of
    // pid because this function returns first.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

namespace {
ProgramStarter* installedStarter = nullptr;
}

ProgramStarter* SetProgramStarter(ProgramStarter* starter) {
    ProgramStarter* previous = installedStarter;
    installedStarter = starter;
    return previous;
}

int StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder) {
    if (installedStarter)
        return installedStarter->Start(argv, workingFolder);
    return StartProgramIn(argv, workingFolder);
}

} // namespace platform
