#include "core/url_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Pages = std::map<std::string, std::string>;

// A tiny HTTP/1.0 server on 127.0.0.1 with a few fixed pages, stopped by its destructor.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0; // any free port
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 8) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Requests() const { return requests_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0)
                continue;
            Answer(client);
            ::close(client);
        }
    }

    void Answer(int client) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
            if (request.compare(0, 4, "GET ", 0, std::min<std::size_t>(request.size(), 4)) != 0)
                return; // not HTTP (a TLS hello): hang up at once
        }
        ++requests_;
        std::size_t start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        std::string response;
        if (path == "/moved") {
            response = "HTTP/1.0 302 Found\r\nLocation: /lines.txt\r\nContent-Length: 0\r\n\r\n";
        } else if (auto it = pages_.find(path); it != pages_.end()) {
            response = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       std::to_string(it->second.size()) + "\r\n\r\n" + it->second;
        } else {
            response = "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
        }
        std::size_t sent = 0;
        while (sent < response.size()) {
            ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

    std::map<std::string, std::string> pages_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// The test server is on the loopback; a proxy from the environment must not carry the requests.
void DropProxySettings() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                             "FTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

class TempFolder {
public:
    explicit TempFolder(const std::string& name) {
        path_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Write(const std::string& name, const std::string& content) const {
        std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

} // namespace

TEST(IsUrl, OnlyNamesBeginningWithAScheme) {
    const struct {
        const char* name;
        bool url;
    } cases[] = {
        {"http://host/a.sg2", true},     {"https://host/a.sg2", true}, {"ftp://host/a.sg2", true},
        {"HTTP://HOST/A.SG2", false}, // case counts
        {"/data/httpdata/a.sg2", false}, {"/data/http://x", false},    {"C:\\http\\a.sg2", false},
        {"httpfile.txt", false},         {"ftp.txt", false},           {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUrl(c.name), c.url) << c.name;
}

TEST(UrlFile, LocalFileReadsLinesAndBlocks) {
    TempFolder folder("kelmu_url_local");
    std::string lines = folder.Write("lines.txt", "ab\r\ncd\n");
    QZ_UrlFile url;
    ASSERT_NE(url.Open(lines), nullptr);
    std::string text;
    EXPECT_EQ(url.ReadAllLines(text), 4u);
    EXPECT_EQ(text, "abcd");

    std::string block = folder.Write("block.bin", Bytes(2049));
    ASSERT_NE(url.Open(block, kOpenRead | kOpenBinary), nullptr);
    std::string buffer(4096, '\0');
    EXPECT_EQ(url.Read(buffer.data(), buffer.size()), 2049u);
    EXPECT_EQ(buffer.substr(0, 2049), Bytes(2049));
    EXPECT_EQ(url.Read(buffer.data(), 1), 0u);
}

// A local path that merely contains "http" used to be sent to the network.
TEST(UrlFile, LocalPathWithHttpInItOpensFromDisk) {
    TempFolder folder("kelmu_httpdata");
    std::string path = folder.Write("http_notes.txt", "K=1\n");
    ASSERT_NE(path.find("http"), std::string::npos);
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(path);
    ASSERT_NE(file, nullptr);
    char buffer[256];
    ASSERT_EQ(ReadDataLine(buffer, *file, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "K=1");
}

TEST(UrlFile, MissingFileGivesNoFile) {
    QZ_UrlFile url;
    EXPECT_EQ(url.Open("/nonexistent/folder/file.txt"), nullptr);
    EXPECT_EQ(url.File(), nullptr);
    std::string text = "old";
    EXPECT_EQ(url.ReadAllLines(text), 0u);
    char b[4];
    EXPECT_EQ(url.Read(b, sizeof b), 0u);
}

TEST(UrlFile, SecondOpenClosesTheFirst) {
    TempFolder folder("kelmu_url_reopen");
    std::string a = folder.Write("a.txt", "first\n");
    std::string b = folder.Write("b.txt", "second\n");
    QZ_UrlFile url;
    ASSERT_NE(url.Open(a), nullptr);
    ASSERT_NE(url.Open(b), nullptr);
    std::string text;
    url.ReadAllLines(text);
    EXPECT_EQ(text, "second");
    EXPECT_EQ(url.Open(a + ".none"), nullptr); // a failed open leaves nothing open
    EXPECT_EQ(url.File(), nullptr);
    url.Close();
    url.Close();
}

TEST(UrlFile, ReadsOverHttp) {
    DropProxySettings();
    LocalHttpServer server(
        Pages{{"/lines.txt", "# set-up\r\nK=abc\r\nN=3\r\n"}, {"/block.bin", Bytes(2049)}});
    ASSERT_GT(server.Port(), 0);
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(server.Url("/lines.txt"));
    ASSERT_NE(file, nullptr);
    char buffer[256];
    ASSERT_EQ(ReadDataLine(buffer, *file, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "K=abc");
    ASSERT_EQ(ReadDataLine(buffer, *file, sizeof buffer), 1);
    EXPECT_EQ(ScanIntAfterKey(buffer, "N=", 0), 3);

    ASSERT_NE(url.Open(server.Url("/block.bin")), nullptr);
    std::string data(4096, '\0');
    EXPECT_EQ(url.Read(data.data(), data.size()), 2049u);
    EXPECT_EQ(data.substr(0, 2049), Bytes(2049));

    ASSERT_NE(url.Open(server.Url("/moved")), nullptr); // redirect followed
    std::string text;
    EXPECT_EQ(url.ReadAllLines(text), std::string("# set-upK=abcN=3").size());
}

TEST(UrlFile, HttpFailuresGiveNoFile) {
    DropProxySettings();
    LocalHttpServer server(Pages{{"/lines.txt", "x\n"}});
    ASSERT_GT(server.Port(), 0);
    QZ_UrlFile url;
    url.SetTimeouts(5, 5);
    EXPECT_EQ(url.Open(server.Url("/missing.txt")), nullptr); // 404
    EXPECT_EQ(url.File(), nullptr);
    // TLS against a plain HTTP server: the handshake fails, nothing is thrown.
    EXPECT_EQ(url.Open("https://127.0.0.1:" + std::to_string(server.Port()) + "/lines.txt"), nullptr);
    int closedPort = 0;
    {
        LocalHttpServer gone{Pages{}};
        closedPort = gone.Port();
    }
    EXPECT_EQ(url.Open("http://127.0.0.1:" + std::to_string(closedPort) + "/x"), nullptr);
    EXPECT_EQ(url.Open("ftp://127.0.0.1:" + std::to_string(closedPort) + "/x.txt"), nullptr);
    // The object is still usable afterwards.
    EXPECT_NE(url.Open(server.Url("/lines.txt")), nullptr);
}
