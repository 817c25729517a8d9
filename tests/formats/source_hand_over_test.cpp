// The open road opens a file once: the registry hands the source it opened for the identify check to
// the reader, which reads that very file even when its name no longer leads to it.
#include "formats/reader_kit.h"
#include "formats/registry.h"
#include "formats/seg2.h"
#include "support/record_fixtures.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>

using kelmu_test::DataPath;
using kelmu_test::TempFolder;

TEST(SourceHandOver, AReaderReadsTheHandedFileOfItsPathWithoutOpeningItAgain) {
    TempFolder folder;
    const std::string path = folder / "ramp.sg2";
    ASSERT_TRUE(kelmu_test::RampRecord(2)->SaveTo(path));
    ByteSource identified;
    ASSERT_TRUE(identified.OpenFile(path));
    // Another file now stands under the name: only the handed source still reaches the record.
    std::filesystem::rename(path, folder / "moved.sg2");
    kelmu_test::WriteText(path, "another file");
    {
        ScopedSourceHandOver handOver(identified);
        const std::uint64_t opened = ByteSourceFilesOpened();
        QZ_WaveDataSeg2 record;
        ASSERT_TRUE(record.Read(path, 1, 0, 0));
        EXPECT_EQ(record.GetTraceCount(), 2);
        EXPECT_EQ(record.GetTrace(1)->GetSample(5), 105.0f);
        EXPECT_EQ(ByteSourceFilesOpened(), opened);
        // Other names open as always.
        ByteSource other;
        EXPECT_TRUE(other.OpenFile(folder / "moved.sg2"));
        EXPECT_EQ(ByteSourceFilesOpened(), opened + 1);
    }
    // Without the hand-over the name leads to what stands there now.
    QZ_WaveDataSeg2 record;
    EXPECT_FALSE(record.Read(path, 1, 0, 0));
    // An empty source hands nothing over.
    ByteSource empty;
    ScopedSourceHandOver nothing(empty);
    ByteSource again;
    EXPECT_TRUE(again.OpenFile(path));
    EXPECT_EQ(again.Size(), std::string("another file").size());
}

TEST(SourceHandOver, TheOpenRoadOpensEachFileOnce) {
    TempFolder folder;
    ASSERT_TRUE(kelmu_test::RampRecord(2)->SaveTo(folder / "ramp.sg2"));
    ASSERT_TRUE(kelmu_test::RampRecord(2)->SaveTo(folder / "ramp.txt"));
    for (const std::string& path : {DataPath("sac", "test.sac"), DataPath("seed", "AU.MEEK.seed"),
                                    folder / "ramp.sg2", folder / "ramp.txt"}) {
        SCOPED_TRACE(path);
        kelmu_test::ReportCapture reports;
        const std::uint64_t before = ByteSourceFilesOpened();
        OpenedRecord opened = OpenRecordFile(path);
        ASSERT_NE(opened.record, nullptr) << opened.error;
        EXPECT_EQ(ByteSourceFilesOpened(), before + 1);
    }
}
