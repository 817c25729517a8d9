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

} // namespace kelmu_test
