#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for tests of reads from internet addresses: fixed pages, optional
// redirects, "404 Not Found" for every other path. No test reaches the real internet.

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace kelmu_test {

// Path ("/a.txt") -> what is served there.
using Pages = std::map<std::string, std::string>;

class LocalHttpServer {
public:
    // pages are served with "200 OK"; a path of redirects answers "302 Found" to its target path.
    explicit LocalHttpServer(Pages pages, Pages redirects = {});
    // Stops serving and closes the port.
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // The port in use; 0 when the server could not start.
    int Port() const { return port_; }
    // "http://127.0.0.1:<port><path>".
    std::string Url(const std::string& path) const;
    // Requests answered so far.
    int Requests() const { return requests_; }

private:
    void Serve();
    void Answer(int client);

    Pages pages_;
    Pages redirects_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A server on the loopback that takes connections and never answers: what a read with a time-out meets.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port><path>".
    std::string Url(const std::string& path) const;
    // Waits up to the time for a client; true once one is connected (it is then held open).
    bool WaitForClient(int milliseconds);
    // True while the held client keeps its end open.
    bool ClientStillConnected() const;

private:
    int listen_ = -1;
    int client_ = -1;
    int port_ = 0;
};

// The test server is on the loopback; a proxy from the environment must not carry the requests.
void DropProxySettings();

} // namespace kelmu_test
