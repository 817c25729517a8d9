#pragma once
// What reader tests share: temporary folders, byte fixtures, report capture, running a program of the
// build, and the cut-and-damage sweep every reader runs over its good fixtures.

#include "formats/reader_kit.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelmu_test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The path of name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + name; }
    // The folder with its trailing separator.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A path in the test run's temporary folder, unique to the running test and process.
std::string TempPath(const std::string& stem);

// A fixture of tests/data: DataPath("sac", "test.sac").
std::string DataPath(const std::string& folder, const std::string& name);

std::vector<unsigned char> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// Writes text and returns the path.
std::string WriteText(const std::string& path, const std::string& text);
// Hex dump fixtures: "offset: bytes" lines of hexadecimal bytes in order, '#' starting a comment.
std::vector<unsigned char> ReadHexFixture(const std::string& path);

// Keeps the reports of the readers for the life of the object instead of printing them.
class ReportCapture {
public:
    ReportCapture() : installed_(collector_) {}
    const std::vector<ReadReport>& Reports() const { return collector_.reports; }
    // The texts, one line each.
    std::string Texts() const;

private:
    ReportCollector collector_;
    ScopedReportSink installed_;
};

// Runs a program with its arguments (no shell) and waits: its exit status (-1 when it could not be
// started or was killed), standard output and standard error in out and err.
int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err);

// ---- A full disk ----

// Runs body on an empty folder of a disk of about bytes: a tmpfs of that size mounted in a mount
// namespace of its own, in a child process, where the machine allows it; otherwise in this process
// with every file limited to bytes (RLIMIT_FSIZE), which fails a write past it as a full disk would.
// body returns what went wrong, empty when its checks held; that text is the result (a child's
// assertions would not reach the test, and it has no other threads). mounted (may be null) tells
// which of the two ran.
std::string OnSmallDisk(std::size_t bytes, const std::function<std::string(const std::string& folder)>& body,
                        bool* mounted = nullptr);

// ---- Cut-and-damage sweep ----

// One read of a variant of the good file: whether the reader reported success, and whether the object
// it read into still holds what it held before (after a failed read it must).
struct ReadOutcome {
    bool succeeded = false;
    bool untouched = true;
    bool consistent = true; // what a successful read gave is whole (or a consistent prefix)
};
// Reads the file at the path into an object prepared with known contents.
using SweepReader = std::function<ReadOutcome(const std::string& path)>;

struct SweepOptions {
    // Cuts at least this long may still read (a trailer, the last line end, a prefix of a text); shorter
    // cuts must fail. The default: only the whole file reads.
    std::size_t mayReadFrom = SIZE_MAX;
    // How many first bytes are damaged, one at a time (every bit flipped); the default: up to 1024.
    std::size_t flipBytes = 1024;
    // Offsets of 32-bit counts that are set to huge values (negative ones too): such a file must fail.
    std::vector<std::size_t> countOffsets;
    bool bigEndianCounts = false;
    // Small files of the reader's own kind that must be refused, such as the inputs that once made
    // it allocate gigabytes, loop without end or compute beyond a type's range.
    std::vector<std::vector<unsigned char>> refused;
};

// The good file must read; every cut shorter than the file, every damaged header byte, every huge
// count and every refused file must then end without a crash or a hang, a failed read must leave the
// object untouched and a cut that reads must give a consistent result.
// Variants are written under the good file's own name (name rules keep holding). Reports are captured.
void CutAndDamageSweep(const SweepReader& reader, const std::string& goodFile,
                       const SweepOptions& options = {});

} // namespace kelmu_test
