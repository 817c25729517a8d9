// The open road opens a file once: the registry hands the source it opened for the identify check to
// the reader, which reads that very file even when its name no longer leads to it. The readers' cores
// read the source they are given, a memory block as well as a file.
#include "formats/ae_record.h"
#include "formats/gse2.h"
#include "formats/long_record.h"
#include "formats/other.h"
#include "formats/reader_kit.h"
#include "formats/registry.h"
#include "formats/sac_record.h"
#include "formats/sac_set.h"
#include "formats/seg2.h"
#include "formats/segy.h"
#include "formats/text_wave.h"
#include "formats/trace_commit.h"
#include "formats/win.h"
#include "support/record_fixtures.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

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

namespace {

// What a read gave: the header's texts and time, every trace's header values and samples.
std::string Snapshot(const FileHeader& h, const TraceList& traces) {
    std::ostringstream out;
    out << h.traceCount << '|' << h.ACQUISITION_DATE << '|' << h.ACQUISITION_TIME << '|' << h.NOTE << '|'
        << h.COMMENTS << '|' << h.TIME_SEC_USEC[0] << '.' << h.TIME_SEC_USEC[1] << '\n';
    out.precision(17);
    for (const auto& t : traces) {
        const TraceHeader& th = t->GetHeader();
        out << t->GetSampleCount() << ' ' << th.SAMPLE_INTERVAL << ' ' << th.TIME_BEGIN << ' '
            << th.DESCALING_FACTOR << ' ' << th.LINE_ID << ':';
        for (int i = 0; i < t->GetSampleCount(); ++i)
            out << ' ' << t->GetSample(i);
        out << '\n';
    }
    return out.str();
}

std::string Snapshot(QZ_WaveData& record) {
    return Snapshot(*record.GetFileHeader(), *record.GetTraceList());
}

// A reader of header and trace list, or of a whole record, as a snapshot of what it read ("" when it
// failed).
template <class Read> std::string ListRead(Read&& read) {
    FileHeader h;
    TraceList traces;
    return read(&h, &traces) ? Snapshot(h, traces) : std::string();
}

template <class Record, class Read> std::string RecordRead(Read&& read) {
    Record record;
    return read(record) ? Snapshot(record) : std::string();
}

// What a read gave: the file header's note, then per trace its count, interval and every sample.
std::string Digest(const FileHeader& header, const std::vector<const QZ_WaveTrace*>& traces) {
    std::string d = HeaderText(header.NOTE) + "\n";
    for (const QZ_WaveTrace* t : traces) {
        d += std::to_string(t->GetSampleCount()) + " " + std::to_string(t->GetSampleInterval()) + ":";
        for (int i = 0; i < t->GetSampleCount(); ++i)
            d += " " + std::to_string(t->GetSamples()[i]);
        d += "\n";
    }
    return d;
}

std::string Digest(QZ_WaveData& record) {
    std::vector<const QZ_WaveTrace*> traces;
    for (int i = 0; i < record.GetTraceCount(); ++i)
        traces.push_back(record.GetTrace(i));
    return Digest(*record.GetFileHeader(), traces);
}

// A read of a path, or of a source when one is given.
using ReadBy = std::function<std::string(const std::string& path, const ByteSource* source)>;

template <class Record, class FromSource> ReadBy RecordReadBy(FromSource fromSource) {
    return [fromSource](const std::string& path, const ByteSource* source) {
        Record r;
        const int ok = source ? fromSource(r, *source) : r.Read(path, 1, 0, 0);
        return ok == 1 ? Digest(r) : std::string("failed");
    };
}

std::string LongWindow(const std::string& path, const ByteSource* source) {
    FileHeader h;
    h.traceCount = 0;
    TraceList list;
    const int ok = source ? QZ_WaveData_Long::ReadRecordSource(*source, &h, &list, 1000, 0)
                          : QZ_WaveData_Long::ReadRecord(path, &h, &list, 1000, 0);
    std::vector<const QZ_WaveTrace*> traces;
    for (const auto& t : list)
        traces.push_back(t.get());
    return ok == 1 ? Digest(h, traces) : std::string("failed");
}

} // namespace

TEST(SourceHandOver, ReaderCoresReadTheSourceTheyAreGiven) {
    TempFolder folder;
    auto ramp = kelmu_test::RampRecord(2);
    ASSERT_TRUE(WriteAewFile(folder / "ramp.aew", ramp->GetFileHeader(), ramp->GetTraceList(), 0, 0));
    ASSERT_TRUE(WriteTxtFmtFile(folder / "ramp.txt", ramp->GetFileHeader(), ramp->GetTraceList(), 0, 0));
    struct Case {
        std::string file;
        std::function<std::string(const std::string&)> fromFile;
        std::function<std::string(const ByteSource&)> fromSource;
    };
    const Case cases[] = {
        {DataPath("seg2", "20130107_103041000.CET.3c.cont.0.seg2"),
         [](const std::string& path) {
             return ListRead([&](FileHeader* h, TraceList* t) { return ReadSeg2File(path, h, t, 0, 0); });
         },
         [](const ByteSource& s) {
             return ListRead([&](FileHeader* h, TraceList* t) { return ReadSeg2Source(s, h, t, 0, 0); });
         }},
        {folder / "ramp.aew",
         [](const std::string& path) {
             QZ_WaveDataAE ae;
             return ListRead([&](FileHeader* h, TraceList* t) { return ae.ReadEventFile(path, h, t, 0, 0); });
         },
         [](const ByteSource& s) {
             QZ_WaveDataAE ae;
             return ListRead([&](FileHeader* h, TraceList* t) { return ae.ReadEventSource(s, h, t, 0, 0); });
         }},
        {folder / "ramp.txt",
         [](const std::string& path) {
             StationList stations;
             return ListRead([&](FileHeader* h, TraceList* t) {
                 return QZ_WaveDataTxt::ReadTextWaveFile(path, h, t, &stations);
             });
         },
         [](const ByteSource& s) {
             StationList stations;
             return ListRead([&](FileHeader* h, TraceList* t) {
                 return QZ_WaveDataTxt::ReadTextWaveSource(s, h, t, &stations);
             });
         }},
        {DataPath("segy", "ieee.sgy"),
         [](const std::string& path) {
             return RecordRead<QZ_WaveData>([&](QZ_WaveData& r) { return ReadSegyFile(path, r); });
         },
         [](const ByteSource& s) {
             return RecordRead<QZ_WaveData>([&](QZ_WaveData& r) { return ReadSegySource(s, r); });
         }},
        {DataPath("gse2", "loc_RJOB20050831023349.z"),
         [](const std::string& path) {
             return RecordRead<QZ_WaveDataGSE>([&](QZ_WaveDataGSE& r) { return r.Read(path, 1, 0, 0); });
         },
         [](const ByteSource& s) {
             return RecordRead<QZ_WaveDataGSE>([&](QZ_WaveDataGSE& r) { return r.ReadSource(s, 1); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string fromFile = c.fromFile(c.file);
        ASSERT_FALSE(fromFile.empty());
        // The block goes by the file's name, which no longer leads to a file: only the source is read.
        const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(c.file);
        const std::string gone = folder / "gone" / std::filesystem::path(c.file).filename();
        const ByteSource block = ByteSource::FromMemory(bytes.data(), bytes.size(), gone);
        const std::string fromBlock = c.fromSource(block);
        // The names in the texts are the block's.
        std::string expected = fromFile;
        for (std::size_t at; (at = expected.find(c.file)) != std::string::npos;)
            expected.replace(at, c.file.size(), gone);
        EXPECT_EQ(fromBlock, expected);
    }
}

TEST(SourceHandOver, TextComponentsReadTheHandedFile) {
    TempFolder folder;
    const std::string path = folder / "test.UD";
    kelmu_test::WriteBytes(path, kelmu_test::ReadBytes(DataPath("knet", "test.knet")));
    QZ_WaveDataOther expected;
    ASSERT_TRUE(expected.Read(path, 1, 0, 0));
    ByteSource identified;
    ASSERT_TRUE(identified.OpenFile(path));
    std::filesystem::rename(path, folder / "moved.UD");
    kelmu_test::WriteText(path, "another file");
    ScopedSourceHandOver handOver(identified);
    QZ_WaveDataOther record;
    ASSERT_TRUE(record.Read(path, 1, 0, 0));
    EXPECT_EQ(Snapshot(record), Snapshot(expected));
}

// The reader cores read the source they are given: a block in memory named as the file reads as the
// file did, though the name now leads to other bytes.
TEST(SourceHandOver, SetAndWindowCoresReadTheSourceTheyAreGiven) {
    TempFolder folder;
    const auto copy = [&](const char* kind, const char* name) {
        std::filesystem::copy_file(DataPath(kind, name), folder / name);
        return folder / name;
    };
    std::vector<unsigned char> saq;
    for (int q = 0; q < 10000; ++q) {
        saq.push_back(static_cast<unsigned char>(q & 0xFF));
        saq.push_back(static_cast<unsigned char>((q >> 8) & 0x7F));
    }
    kelmu_test::WriteBytes(folder / "x_saq_chn2_seg500.lng", saq);
    const std::string win = copy("win", "10030302.00");
    kelmu_test::WriteText(win + ".ch", "a100  1  0  ST U 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 "
                                       "35.5000 139.2000   100  0  0  ST\n");
    const struct {
        std::string path;
        ReadBy read;
    } kCases[] = {
        {copy("sac", "test.sac"), RecordReadBy<QZ_WaveDataSAC>([](QZ_WaveDataSAC& r, const ByteSource& s) {
             return r.ReadSource(s, 1);
         })},
        {copy("sacs", "sta_two.sacs"),
         RecordReadBy<QZ_WaveDataSAC_Ex>(
             [](QZ_WaveDataSAC_Ex& r, const ByteSource& s) { return r.ReadSetSource(s, 1); })},
        {win, RecordReadBy<QZ_WaveDataWin>(
                  [](QZ_WaveDataWin& r, const ByteSource& s) { return r.ReadWinSource(s, 1); })},
        {folder / "x_saq_chn2_seg500.lng", &LongWindow},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        kelmu_test::ReportCapture reports;
        const std::string fromFile = c.read(c.path, nullptr);
        // At least one trace with samples.
        ASSERT_NE(fromFile.find(": "), std::string::npos) << fromFile;
        const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(c.path);
        kelmu_test::WriteText(c.path, "another file");
        const ByteSource memory = ByteSource::FromMemory(bytes.data(), bytes.size(), c.path);
        EXPECT_EQ(c.read(c.path, &memory), fromFile);
        EXPECT_EQ(c.read(c.path, nullptr), "failed");
    }
}
