/*
 * Gives a test a folder of its own below the system's temporary directory, reads and writes files
 * as raw bytes, and deletes the folder when its object ends.
 */
#pragma once
// Temporary files of the seismicity tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace seismicity_test {

// A folder of its own for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder() {
        // The process id separates programs running side by side, the counter the folders within
        // one program.
        path_ = std::filesystem::temp_directory_path() /
                ("kelmu_seismicity_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // With an error code a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        // The unnamed stream closes with this statement, before the path is returned.
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace seismicity_test
