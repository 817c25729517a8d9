// Correcting the time stamps of a run of numbered SEG-2 event files, saved under their own names.

#include "formats/registry.h"
#include "formats/seg2.h"
#include "support/support.h"

#include <gtest/gtest.h>

using kelmu_test::TempFolder;

namespace {

// Saves a record of two traces with 16 samples under the given path. The value in sample 3 of
// trace 1 is a mark by which the test sees that a later save kept the samples. The function
// returns void because the ASSERT macros need that.
void WriteEvent(const std::string& path, std::uint32_t sec, std::uint32_t usec) {
    QZ_WaveDataSeg2 r;
    ASSERT_EQ(r.CreateTraces(2, 16), 1);
    r.GetTraceSamples(1)[3] = 1234.0f;
    r.SetFileTime(sec, usec);
    ASSERT_EQ(SaveSeg2(r, path, 0, 0, 1), 1);
}

} // namespace

TEST(CorrectEventTimes, ShiftsEveryFollowingFileAndKeepsTheOldStamp) {
    ASSERT_TRUE(ChooseWriter("x.sg2").available);
    TempFolder folder;
    WriteEvent(folder / "ev000001.sg2", 10, 600000);
    WriteEvent(folder / "ev000002.sg2", 10, 500000);
    // Number 3 is absent, yet this file is among the 3 corrected ones, so a gap in the numbers
    // does not end the run.
    WriteEvent(folder / "ev000004.sg2", 10, 42);
    QZ_WaveDataSeg2 r;
    ASSERT_EQ(r.Read(folder / "ev000001.sg2", 1, 0, 0), 1);
    // CorrectEventTimes is given only the shift, so path has to name the file the run starts from.
    r.path = folder / "ev000001.sg2";
    EXPECT_EQ(r.CorrectEventTimes(0.5), 3);

    struct Expected {
        const char* name;
        std::uint32_t sec, usec;
        const char* comment; // microseconds with six digits: 42 us is .000042 s
    };
    // 10.600000 + 0.5 carries into 11.100000 s, and 10.500000 + 0.5 lands on 11 s with 0 us left,
    // not on 10 s with 1000000 us.
    for (const Expected& e : {Expected{"ev000001.sg2", 11, 100000, "Uncorrected time:10.600000"},
                              Expected{"ev000002.sg2", 11, 0, "Uncorrected time:10.500000"},
                              Expected{"ev000004.sg2", 10, 500042, "Uncorrected time:10.000042"}}) {
        SCOPED_TRACE(e.name);
        QZ_WaveDataSeg2 back;
        ASSERT_EQ(back.Read(folder / e.name, 1, 0, 0), 1);
        EXPECT_EQ(back.GetFileHeader()->TIME_SEC_USEC[0], e.sec);
        EXPECT_EQ(back.GetFileHeader()->TIME_SEC_USEC[1], e.usec);
        EXPECT_EQ(HeaderText(back.GetFileHeader()->COMMENTS), e.comment);
        // Saved in the sample format the file had.
        EXPECT_EQ(back.GetTraceHeader(0).FORMAT, 1);
        EXPECT_EQ(back.GetTraceSamples(1)[3], 1234.0f);
    }
}

TEST(CorrectEventTimes, NegativeShiftBorrowsASecond) {
    TempFolder folder;
    WriteEvent(folder / "ev000001.sg2", 10, 200000);
    QZ_WaveDataSeg2 r;
    ASSERT_EQ(r.Read(folder / "ev000001.sg2", 1, 0, 0), 1);
    r.path = folder / "ev000001.sg2";
    // 200000 - 500000 us is negative and the field is unsigned, so one second is borrowed: 9 s and
    // 700000 us.
    EXPECT_EQ(r.CorrectEventTimes(-0.5), 1);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 9u);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[1], 700000u);
}

// A file that cannot be written is not counted as corrected.
TEST(CorrectEventTimes, UnwrittenFilesDoNotCount) {
    QZ_WaveDataSeg2 r;
    r.CreateTraces(1, 4);
    r.path = "/nonexistent-folder/ev000001.sg2";
    EXPECT_EQ(r.CorrectEventTimes(1.0), 0);
}
