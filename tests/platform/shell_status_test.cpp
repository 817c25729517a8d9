/*
 * Checks that targets, program arguments and status texts arrive whole at whatever receives them.
 * Shell and status calls go to recorders installed for one scope, so the log is read after the
 * scope ends. Program starts are checked by the file that a real program leaves behind.
 */
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

using namespace platform;

namespace {

TEST(Shell, ShellOpenReachesTheInstalledShellWithTheTargetUntouched) {
    RecordingShell shell;
    {
        ScopedShell scoped(shell);
        EXPECT_TRUE(ShellOpen("https://example.org/a b;$(rm -rf x)"));
        shell.SetAnswer(false);
        EXPECT_FALSE(ShellOpen("/tmp/some file.htm"));
    }
    EXPECT_EQ(shell.Targets(),
              (std::vector<std::string>{"https://example.org/a b;$(rm -rf x)", "/tmp/some file.htm"}));
    // The inner block has ended, so the recorder must no longer be the current shell.
    EXPECT_NE(&CurrentShell(), &shell);
}

TEST(Shell, TheDefaultShellRefusesAnEmptyTarget) {
    EXPECT_FALSE(XdgShell().Open(""));
}

TEST(StartProgram, StartsWithAnArgumentVectorAndDoesNotWait) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelmu_start_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Blanks and a semicolon would split this name if a shell read it; one file under the full
    // name shows it travelled as a single argument.
    const std::string marker = (dir / "made by touch; not a shell").string();
    ASSERT_EQ(StartProgram({"touch", marker}), 0);
    // The program runs on its own: wait for its file, boundedly.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

TEST(StartProgram, FailsForAMissingProgram) {
    // An empty vector names no program and reports 1, the same code as a program that cannot be
    // found.
    EXPECT_EQ(StartProgram({}), 1);
    EXPECT_EQ(StartProgram({"kelmu-no-such-program-here"}), 1);
}

TEST(StatusText, ReachesTheInstalledSinkAndIsDroppedWithout) {
    SetStatusText("dropped");
    RecordingStatusSink sink;
    {
        ScopedStatusSink scoped(sink);
        SetStatusText("Converting a.sg2.. Click to stop!");
        SetStatusText("1:2 2:3 ==> 4", 1);
    }
    SetStatusText("dropped too");
    // The first text was set without a number and is recorded under 0.
    EXPECT_EQ(sink.Texts(), (std::vector<std::pair<int, std::string>>{
                                {0, "Converting a.sg2.. Click to stop!"}, {1, "1:2 2:3 ==> 4"}}));
}

} // namespace
