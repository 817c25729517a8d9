#pragma once
// Python's own web server (python3 -m http.server) on 127.0.0.1, serving the files of one folder: what
// a test of reads from internet addresses starts instead of reaching the real internet. A missing file
// answers "404 File not found".

#include <string>

#include <sys/types.h>

namespace kelmu_test {

class PythonHttpServer {
public:
    // Starts the server on a free port and waits (up to ten seconds) until it says which.
    explicit PythonHttpServer(const std::string& folder);
    // Ends the server by its pid and waits for it.
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    // The port in use; 0 when the server did not start.
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/<name>".
    std::string Url(const std::string& name) const;

private:
    pid_t pid_ = -1;
    int output_ = -1; // the read end of the server's standard output, kept open while it runs
    int port_ = 0;
};

// A server that takes connections and never answers; Connected tells whether a client has come.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& name) const;
    // Waits up to the time for a client; true once one is connected (it is then held open).
    bool WaitForClient(int milliseconds);
    // True while the held client keeps its end open.
    bool ClientStillConnected() const;

private:
    int listen_ = -1;
    int client_ = -1;
    int port_ = 0;
};

} // namespace kelmu_test
