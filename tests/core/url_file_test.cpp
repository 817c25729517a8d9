/*
 * Checks that names with a URL scheme are told apart from local paths, and that local files and
 * HTTP pages are then read through the same object. Each test writes its input to a temporary
 * folder or serves it from a local HTTP server, opens it, and reads it back through QZ_UrlFile or
 * through the text file pointer that Open returns. One QZ_UrlFile holds one open file at a time,
 * so the order of Open calls within a test matters.
 */
#include "core/url_file.h"
#include "support/http_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using kelmu_test::DropProxySettings;
using kelmu_test::LocalHttpServer;
using kelmu_test::Pages;

// Tests declare the folder before the QZ_UrlFile. Locals are destroyed in reverse order, so the
// file object goes first and the folder is removed after it.
class TempFolder {
public:
    explicit TempFolder(const std::string& name) {
        // The process id keeps test processes running at the same time apart. Two folders with the
        // same name inside one process would share a directory, so each test uses its own name.
        path_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Write(const std::string& name, const std::string& content) const {
        std::string p = (path_ / name).string();
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the path is returned. Binary mode keeps "\r\n" exactly as given.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The pattern starts 3, 10, 17. Since 7 is odd, every 256 consecutive bytes contain each byte
// value once, including zero, '\n' and '\r', so text handling or a shifted block would show up in
// the comparison.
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
    // Both kinds of line end are dropped and not counted: "ab" and "cd" give 4.
    EXPECT_EQ(url.ReadAllLines(text), 4u);
    EXPECT_EQ(text, "abcd");

    std::string block = folder.Write("block.bin", Bytes(2049));
    ASSERT_NE(url.Open(block, kOpenRead | kOpenBinary), nullptr);
    std::string buffer(4096, '\0');
    // Asking for more than the file holds returns the count actually read; the next Read, at the
    // end, returns 0.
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
    // Reading with nothing open must return a zero count. What happens to the old text is not
    // checked.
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
    // The first set maps paths to page bodies, the second maps a path to the one it redirects to.
    LocalHttpServer server(Pages{{"/lines.txt", "# set-up\r\nK=abc\r\nN=3\r\n"}, {"/block.bin", Bytes(2049)}},
                           Pages{{"/moved", "/lines.txt"}});
    ASSERT_GT(server.Port(), 0);
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(server.Url("/lines.txt"));
    ASSERT_NE(file, nullptr);
    char buffer[256];
    // ReadDataLine passes over the "# set-up" line, so the first line delivered is "K=abc" and the
    // second "N=3".
    ASSERT_EQ(ReadDataLine(buffer, *file, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "K=abc");
    ASSERT_EQ(ReadDataLine(buffer, *file, sizeof buffer), 1);
    EXPECT_EQ(ScanIntAfterKey(buffer, "N=", 0), 3);

    // No mode is given here, unlike the local block test, yet the bytes must still arrive
    // unchanged.
    ASSERT_NE(url.Open(server.Url("/block.bin")), nullptr);
    std::string data(4096, '\0');
    EXPECT_EQ(url.Read(data.data(), data.size()), 2049u);
    EXPECT_EQ(data.substr(0, 2049), Bytes(2049));

    ASSERT_NE(url.Open(server.Url("/moved")), nullptr); // redirect followed
    std::string text;
    // ReadAllLines keeps the comment line that ReadDataLine skips: 8 + 5 + 3 = 16 characters.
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
    // The port comes from a server that lives only inside the block, so the number must be copied
    // out before the block ends. The HTTP and FTP opens below then aim at a port that server has
    // given up.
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
