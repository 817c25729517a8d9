/*
 * Gives tests their scratch files, fixture readers, child processes and two harnesses for failure:
 * a nearly full disk and a sweep of damaged files. The harnesses build on the rest: temporary
 * folders hold their files, the byte helpers write each variant, and the caller's function does
 * the reading or writing under test. Failures come out as Google Test failures from the sweep and
 * as returned text from the small disk.
 */
#include "support/support.h"

#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kelmu_test {

TempFolder::TempFolder() {
    // mkdtemp replaces the X's in this string itself, so path_ is taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "kelmu-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    path_ = pattern + "/";
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The error_code form does not throw on a file system error, which in a destructor would end
    // the program.
    fs::remove_all(path_, error);
}

// The test's name and the process id keep tests that run in parallel processes apart; the same
// stem within one test names the same path again. Nothing is created or removed here.
std::string TempPath(const std::string& stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? info->name() : "none";
    return ::testing::TempDir() + "kelmu_" + test + "_" + std::to_string(::getpid()) + "_" + stem;
}

std::string DataPath(const std::string& folder, const std::string& name) {
    return std::string(KELMU_TEST_DATA) + "/" + folder + "/" + name;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
    const std::vector<unsigned char> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

std::vector<unsigned char> ReadHexFixture(const std::string& path) {
    std::ifstream in(path);
    std::vector<unsigned char> bytes;
    std::string line;
    while (std::getline(in, line)) {
        // The comment is cut before the colon is sought, so a colon inside a comment does not make
        // a data line. "0010: 4b 45 # x" gives the bytes 4b 45; the offset before the colon is not
        // checked.
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream fields(line.substr(colon + 1));
        std::string byte;
        while (fields >> byte)
            bytes.push_back(static_cast<unsigned char>(std::strtoul(byte.c_str(), nullptr, 16)));
    }
    return bytes;
}

std::string ReportCapture::Texts() const {
    std::string all;
    for (const ReadReport& r : collector_.reports)
        all += r.text + "\n";
    return all;
}

// Runs a program to its end and returns its exit code, or -1 when it did not start or was ended by
// a signal. argv[0] must be a path, since posix_spawn does not search PATH. Output goes to files
// rather than pipes, so a program that writes a lot cannot block while the parent waits for it.
int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err) {
    TempFolder folder;
    const std::string outPath = folder / "stdout", errPath = folder / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (started == 0) {
        int wstatus = 0;
        if (::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
            status = WEXITSTATUS(wstatus);
    }
    if (out)
        *out = ReadText(outPath);
    if (err)
        *err = ReadText(errPath);
    return status;
}

namespace {

void StoreCount(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t value, bool big) {
    // A count that would pass the end is not stored and the bytes stay good, so the sweep's
    // offsets must lie within the file.
    if (offset + 4 > bytes.size())
        return;
    if (big)
        StoreBE32(bytes.data() + offset, value);
    else
        StoreLE32(bytes.data() + offset, value);
}

} // namespace

// Runs body where space is short and returns its text. It first tries a child process with a small
// tmpfs over the folder; if that cannot be mounted, body runs in this process under a limit on
// file size. In the child, changes body makes to memory are lost to the caller, so its findings
// must be in the returned text.
std::string OnSmallDisk(std::size_t bytes, const std::function<std::string(const std::string& folder)>& body,
                        bool* mounted) {
    TempFolder folder;
    int answer[2];
    if (::pipe(answer) != 0)
        return "no pipe to the child";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        const std::string size = "size=" + std::to_string(bytes);
        // The mount stays in the child's own namespace; the folder outside it is left as it was.
        const bool disk = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                          ::mount("tmpfs", folder.Path().c_str(), "tmpfs", 0, size.c_str()) == 0;
        // The leading letter tells whether the disk was mounted, and keeps an empty result apart
        // from a child that died. With "n" the body has not run yet.
        const std::string text = std::string(disk ? "m" : "n") + (disk ? body(folder.Path()) : "");
        // _exit skips destructors and exit handlers, so the child neither removes the parent's
        // folder nor flushes output buffers inherited from it.
        const bool sent = ::write(answer[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[256];
    // Reading to the end comes before waitpid: a child with more text than the pipe holds would
    // otherwise block in write while the parent waits for it.
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(answer[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || text.empty())
        return "the child ended without an answer";
    if (mounted)
        *mounted = text[0] == 'm';
    if (text[0] == 'm')
        return text.substr(1);

    // A write past the limit raises SIGXFSZ, which by default ends the process; ignored, the write
    // fails with an error that body can meet. The limit holds for each file, not for their sum.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so that it can be raised again after body.
    small.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
        return "cannot limit the size of files";
    const std::string result = body(folder.Path());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    return result;
}

// Feeds the reader cut, flipped and overstated variants of a good file, then the files listed as
// refused. Whatever the damage, a refused read must leave its target as it was. The first failed
// ASSERT leaves the function, so later variants are not tried.
void CutAndDamageSweep(const SweepReader& reader, const std::string& goodFile, const SweepOptions& options) {
    const std::vector<unsigned char> good = ReadBytes(goodFile);
    ASSERT_FALSE(good.empty()) << goodFile;
    TempFolder folder;
    // The variant keeps the good file's name and ending, for readers that go by them.
    const std::string variant = folder / fs::path(goodFile).filename().string();
    ReportCapture quiet;

    WriteBytes(variant, good);
    // Without this check, a reader that refuses everything would pass the whole sweep.
    ASSERT_TRUE(reader(variant).succeeded) << "the good file " << goodFile << " does not read";

    // Every length from 0 to one byte short is tried, so the work grows with the square of the
    // file's size. With mayReadFrom 100, a cut at 99 must be refused, while one at 100 may read if
    // the result is consistent.
    for (std::size_t n = 0; n < good.size(); ++n) {
        WriteBytes(variant, std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(n)));
        const ReadOutcome r = reader(variant);
        if (r.succeeded) {
            ASSERT_GE(n, options.mayReadFrom) << goodFile << " cut at " << n << " still reads";
            ASSERT_TRUE(r.consistent) << goodFile << " cut at " << n << " reads something else";
        } else {
            ASSERT_TRUE(r.untouched) << goodFile << " cut at " << n << " changed what it read into";
        }
    }

    const std::size_t flips = std::min(options.flipBytes, good.size());
    for (std::size_t k = 0; k < flips; ++k) {
        std::vector<unsigned char> bad = good;
        // All eight bits are inverted, 0x01 becoming 0xfe. Success is allowed, since the byte may
        // be plain data that no reader can check.
        bad[k] = static_cast<unsigned char>(~bad[k]);
        WriteBytes(variant, bad);
        const ReadOutcome r = reader(variant);
        if (!r.succeeded) {
            ASSERT_TRUE(r.untouched) << goodFile << " byte " << k << " flipped changed what it read into";
        }
    }

    for (std::size_t offset : options.countOffsets) {
        // 0x80000000 and 0xffffffff are negative as signed 32-bit numbers, and 0x7fffffff is the
        // largest positive one. The others wrap when multiplied in 32 bits: 0x40000000 x 4 gives 0
        // and 0x10000001 x 16 gives 16, so a size check made after such a product would pass.
        for (std::uint32_t huge : {0x7fffffffu, 0x80000000u, 0xffffffffu, 0x40000000u, 0x10000001u}) {
            // Each variant starts from a fresh copy, so a failure points to one count alone.
            std::vector<unsigned char> bad = good;
            StoreCount(bad, offset, huge, options.bigEndianCounts);
            WriteBytes(variant, bad);
            const ReadOutcome r = reader(variant);
            ASSERT_FALSE(r.succeeded) << goodFile << " count at " << offset << " = " << huge << " reads";
            ASSERT_TRUE(r.untouched) << goodFile << " count at " << offset << " changed what it read into";
        }
    }

    for (std::size_t k = 0; k < options.refused.size(); ++k) {
        WriteBytes(variant, options.refused[k]);
        const ReadOutcome r = reader(variant);
        ASSERT_FALSE(r.succeeded) << goodFile << " refused file " << k << " reads";
        ASSERT_TRUE(r.untouched) << goodFile << " refused file " << k << " changed what it read into";
    }
}

} // namespace kelmu_test
