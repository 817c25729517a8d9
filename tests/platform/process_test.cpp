/*
 * These tests run real system programs through RunRedirected and StartProgramIn and judge them by
 * what they leave on disk, on standard error and in the exit status. A temporary folder made at
 * the start of a test holds its input, output and marker files and is removed when the test ends.
 * RunRedirected's return value tells whether the program could be run, while the program's own
 * exit code comes back through the optional status pointer. The last test launches nothing: it
 * swaps in a recording starter and checks what StartDetached hands to it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

using platform::RunRedirected;

namespace {

// The folder name depends only on the process id, so two objects alive at once in one process
// would share a folder, and creating the second would wipe the first one's files.
class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() / ("kelmu_process_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::string& content) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a child process opens it.
        std::ofstream(File(name)) << content;
        return File(name);
    }

private:
    std::filesystem::path path_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST(RunRedirected, InputAndBothOutputStreams) {
    TempFolder t;
    std::string in = t.Write("in.txt", "line one\nline two\n");
    std::string out = t.File("out.txt");
    t.Write("out.txt", "old content that must go away\n");
    // A starting value that the call has to overwrite, so the check for 0 cannot pass by accident.
    int status = -5;
    ASSERT_EQ(RunRedirected({"sort", "-r"}, in, out, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadAll(out), "line two\nline one\n");
    // Standard error goes to the same file.
    ASSERT_EQ(RunRedirected({"ls", t.File("no such entry")}, in, out, &status), 0);
    EXPECT_NE(status, 0);
    EXPECT_NE(ReadAll(out).find("no such entry"), std::string::npos);
}

TEST(RunRedirected, ArgumentsNeverReachAShell) {
    TempFolder t;
    std::string in = t.Write("in.txt", "");
    std::string out = t.File("out.txt");
    std::string marker = t.File("marker");
    // A shell would run touch through either the semicolon or the $(...) form and create the
    // marker. Passed as plain arguments, both come back unchanged, joined by echo with one space.
    ASSERT_EQ(RunRedirected({"echo", "a; touch " + marker, "$(touch " + marker + ")"}, in, out), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(ReadAll(out), "a; touch " + marker + " $(touch " + marker + ")\n");
}

TEST(RunRedirected, Failures) {
    TempFolder t;
    std::string in = t.Write("in.txt", "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunRedirected({"cat"}, t.File("missing.txt"), t.File("out.txt")), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can not open input file\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunRedirected({"cat"}, in, t.File("no/folder/out.txt")), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot open output file\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunRedirected({"kelmu-no-such-program-xyz"}, in, t.File("out.txt")), 1);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("CreateProcess failure (", 0), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunRedirected({}, in, t.File("out.txt")), 1);
    testing::internal::GetCapturedStderr();
    int status = 0;
    EXPECT_EQ(RunRedirected({"false"}, in, t.File("out.txt"), &status), 0); // it ran
    EXPECT_EQ(status, 1);
}

TEST(StartProgramIn, RunsInTheWorkingFolderAndLeavesOursAlone) {
    TempFolder dir;
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(platform::StartProgramIn({"touch", "made here"}, dir.File("")), 0);
    const std::string made = dir.File("made here");
    // The program may still be running when StartProgramIn returns, so the file is polled for up
    // to 200 * 10 ms, about 2 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(made); ++i)
        ::usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    EXPECT_EQ(platform::StartProgramIn({}, dir.File("")), 1);
    EXPECT_EQ(platform::StartProgramIn({"kelmu-no-such-program"}, dir.File("")), 1);
}

TEST(StartDetached, GoesToTheInstalledStarter) {
    platform::RecordingStarter rec;
    {
        // The scope ends before rec does, so the installed starter is never left pointing at a
        // dead object.
        platform::ScopedProgramStarter scope(rec);
        EXPECT_EQ(platform::StartDetached({"prog", "a b"}, "/some/folder/"), 0);
        rec.SetResult(1);
        EXPECT_EQ(platform::StartDetached({"prog"}, ""), 1);
    }
    ASSERT_EQ(rec.Calls().size(), 2u);
    EXPECT_EQ(rec.Calls()[0].argv, (std::vector<std::string>{"prog", "a b"}));
    EXPECT_EQ(rec.Calls()[0].workingFolder, "/some/folder/");
}
