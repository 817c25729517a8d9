// Test main for everything that needs Qt: an offscreen QApplication around all tests.

#include "app/update_check.h"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    // Test discovery runs this program without the test environment: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A run-time folder of this process's own: the program's shell-open socket and settings live there,
    // and test processes that run side by side must not reach each other's.
    std::string runtimeDir;
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "kelmu-gui-tests-XXXXXX").string();
        if (!ec && ::mkdtemp(pattern.data()) != nullptr) {
            ::chmod(pattern.c_str(), 0700);
            runtimeDir = pattern;
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtimeDir));
            // The settings (the recent-file list) too: processes side by side must not share the file.
            qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(runtimeDir + "/config"));
        }
    }

    ::testing::InitGoogleTest(&argc, argv);
    // Start-up's update check would ask the maker's page: the tests of the check start it themselves.
    RecordingUpdateStarter quietStarts;
    ScopedUpdateCheckStarter noUpdateCheck(quietStarts);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!runtimeDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir, ec);
    }
    return result;
}
