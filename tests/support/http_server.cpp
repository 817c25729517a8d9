/*
 * Answers HTTP requests on the loopback for tests, or takes a connection and stays silent. Both
 * servers get their socket and port from one helper. The answering one runs an accept loop on its
 * own thread and handles one client at a time, one request a connection, closing it afterwards.
 * The silent one has no thread: it accepts inside the test's own call and holds that single client
 * until it is destroyed.
 */
#include "support/http_server.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelmu_test {

namespace {

// A listening socket on a free port of the loopback: the socket (-1 on failure) and its port in port.
int ListenOnLoopback(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0; // any free port
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0) {
        if (s >= 0)
            ::close(s);
        return -1;
    }
    // Port 0 let the system choose at bind, so the real number has to be asked back before a URL
    // can be built.
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return s;
}

} // namespace

LocalHttpServer::LocalHttpServer(Pages pages, Pages redirects)
    : pages_(std::move(pages)), redirects_(std::move(redirects)) {
    listen_ = ListenOnLoopback(port_);
    // Started last, once the socket and port are set, because the thread reads listen_ without a
    // lock.
    if (listen_ >= 0)
        thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // The flag comes first, then the join, then the close, so the thread never polls a closed
    // descriptor.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listen_ >= 0)
        ::close(listen_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::Serve() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        // The 50 ms limit bounds how long an idle server takes to notice stop_.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int client = ::accept(listen_, nullptr, nullptr);
        if (client < 0)
            continue;
        Answer(client);
        ::close(client);
    }
}

void LocalHttpServer::Answer(int client) {
    std::string request;
    char buffer[1024];
    // A request may arrive in pieces; the blank line ends its header. Two seconds without data
    // drop the client, so that it cannot hold the only thread.
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(n));
        // Only as many characters as have come are compared: "GE" passes for now, "POST" is
        // refused.
        if (request.compare(0, 4, "GET ", 0, std::min<std::size_t>(request.size(), 4)) != 0)
            return; // not HTTP (a TLS hello): hang up at once
    }
    // Counted before sending, so a client that has its answer finds it already included; 302 and
    // 404 count too.
    ++requests_;
    // For "GET /a.txt HTTP/1.0" start is 4 and the next space is at 10, which gives "/a.txt".
    std::size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    std::string response;
    // Redirects are looked up first, so they win over a page of the same path.
    if (auto moved = redirects_.find(path); moved != redirects_.end()) {
        response = "HTTP/1.0 302 Found\r\nLocation: " + moved->second + "\r\nContent-Length: 0\r\n\r\n";
    } else if (auto it = pages_.find(path); it != pages_.end()) {
        response = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   std::to_string(it->second.size()) + "\r\n\r\n" + it->second;
    } else {
        response = "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
    }
    std::size_t sent = 0;
    while (sent < response.size()) {
        // A send may take only part of the response. MSG_NOSIGNAL turns a client that has gone
        // into an error instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

SilentServer::SilentServer() {
    listen_ = ListenOnLoopback(port_);
}

SilentServer::~SilentServer() {
    if (client_ >= 0)
        ::close(client_);
    if (listen_ >= 0)
        ::close(listen_);
}

std::string SilentServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool SilentServer::WaitForClient(int milliseconds) {
    if (client_ >= 0)
        return true;
    pollfd p{listen_, POLLIN, 0};
    if (listen_ < 0 || ::poll(&p, 1, milliseconds) <= 0)
        return false;
    client_ = ::accept(listen_, nullptr, nullptr);
    return client_ >= 0;
}

bool SilentServer::ClientStillConnected() const {
    if (client_ < 0)
        return false;
    // Its request may wait unread; only the end of its side (or an error) counts.
    pollfd p{client_, POLLRDHUP, 0};
    // The time-out of 0 makes this a look without waiting; poll reports errors and hang-ups even
    // though they are not asked for.
    return ::poll(&p, 1, 0) == 0;
}

void DropProxySettings() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                             "FTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

} // namespace kelmu_test
