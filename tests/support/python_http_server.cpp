/*
 * Runs Python's web server as a child process and learns its port from the line it prints. The
 * constructor joins the child's standard output to a pipe, spawns it and reads until that line is
 * complete; the destructor ends and reaps the child before closing the pipe.
 */
#include "support/python_http_server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelmu_test {

PythonHttpServer::PythonHttpServer(const std::string& folder) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy to standard output must come before the closes, which leave the child just that one
    // write end.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    // Its log of requests stays out of the test's output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // With -u the line about the port comes at once; output to a pipe would otherwise wait in
    // Python's buffer.
    std::vector<std::string> args = {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                     "--directory", folder};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // With the parent's write end closed, a server that dies early gives end of file here, and the
    // loop below stops before its ten seconds.
    output_ = pipeEnds[0];
    if (spawned != 0) {
        // After a failed spawn the pid is not defined; -1 keeps the destructor from signalling
        // some process.
        pid_ = -1;
        return;
    }
    // "Serving HTTP on 127.0.0.1 port 43567 (http://127.0.0.1:43567/) ..."
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waiting for the end of the line, not just " port ", keeps a number split over two reads from
    // being cut short.
    while (said.find(") ...") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{output_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t at = said.find(" port ");
    if (at != std::string::npos)
        port_ = std::atoi(said.c_str() + at + 6);
}

PythonHttpServer::~PythonHttpServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (output_ >= 0)
        ::close(output_);
}

std::string PythonHttpServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

} // namespace kelmu_test
