// The shared cut-and-damage sweep catches the readers it is meant to catch.

#include "support/support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A "reader" that succeeds for every file of at least `whole` bytes.
kelmu_test::ReadOutcome ReadsFromSize(const std::string& path, std::size_t whole, bool touchesOnFailure) {
    const bool ok = kelmu_test::ReadBytes(path).size() >= whole;
    // A success counts as having kept the target whatever touchesOnFailure says; the flag turns
    // the second value false for failed reads.
    return kelmu_test::ReadOutcome{ok, ok || !touchesOnFailure, true};
}

// EXPECT_FATAL_FAILURE runs its statement where the test's local variables are out of reach, so
// the path is kept here and must be set before a sweep runs.
std::string g_good;

void SweepReaderThatReadsCuts() {
    kelmu_test::CutAndDamageSweep([](const std::string& p) { return ReadsFromSize(p, 5, false); }, g_good);
}

void SweepReaderThatChangesTheObjectOnFailure() {
    kelmu_test::CutAndDamageSweep([](const std::string& p) { return ReadsFromSize(p, 10, true); }, g_good);
}

void SweepReaderThatReadsHugeCounts() {
    kelmu_test::SweepOptions options;
    // The reader looks at the size alone, so the ten-byte file with a huge count written at offset
    // 0 still reads.
    options.countOffsets = {0};
    kelmu_test::CutAndDamageSweep([](const std::string& p) { return ReadsFromSize(p, 10, false); }, g_good,
                                  options);
}

void SweepReaderThatReadsARefusedFile() {
    kelmu_test::SweepOptions options;
    // Twelve bytes pass the reader's threshold of ten, so the file that must be refused is read.
    options.refused = {std::vector<unsigned char>(12, 'x')};
    kelmu_test::CutAndDamageSweep([](const std::string& p) { return ReadsFromSize(p, 10, false); }, g_good,
                                  options);
}

} // namespace

TEST(CutAndDamageSweep, FailsReadersThatBreakItsRules) {
    kelmu_test::TempFolder folder;
    g_good = kelmu_test::WriteText(folder / "good.bin", "0123456789");
    EXPECT_FATAL_FAILURE(SweepReaderThatReadsCuts(), "cut at 5 still reads");
    EXPECT_FATAL_FAILURE(SweepReaderThatChangesTheObjectOnFailure(), "cut at 0 changed what it read into");
    EXPECT_FATAL_FAILURE(SweepReaderThatReadsHugeCounts(), "count at 0 = 2147483647 reads");
    EXPECT_FATAL_FAILURE(SweepReaderThatReadsARefusedFile(), "refused file 0 reads");
    // A reader that keeps the rules passes.
    kelmu_test::SweepOptions prefix;
    // The threshold of 5 that failed above is accepted once the sweep is told that cuts from 5
    // bytes on may read.
    prefix.mayReadFrom = 5;
    kelmu_test::CutAndDamageSweep([](const std::string& p) { return ReadsFromSize(p, 5, false); }, g_good,
                                  prefix);
}
