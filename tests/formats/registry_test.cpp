// The registry: the open road's name rules in their order, Identify as a guard, writers by ending.

#include "formats/registry.h"

#include "platform/prompt.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {
struct NameCase {
    const char* path;
    const char* className;
    ReadRoad road;
    bool available;
};

const NameCase kNames[] = {
    {"http://example.org/sample.ONLINE#1", "QZ_WaveDataGSE", ReadRoad::OnlineGse, true},
    {"sample.online#2", "QZ_WaveDataSAC", ReadRoad::OnlineSac, true},
    {"/data/win...2003010100005", "QZ_WaveDataWin", ReadRoad::Continuous, true},
    {"/home/u/SACS#01", "QZ_WaveDataSAC", ReadRoad::DroppedSac, true},
    {"SACS#01", "QZ_WaveDataWin", ReadRoad::Read, true}, // only after the start
    {"/home/u/proj.v1/SACS#102", "QZ_WaveDataSAC", ReadRoad::DroppedSac, true},
    // Only the main frame's names take the dropped-list road; other names with "SACS" go by their ending.
    {"/data/SACS/ev1.sac", "QZ_WaveDataSAC", ReadRoad::Read, true},
    {"/data/X.SACS", "QZ_WaveDataOther", ReadRoad::Read, true},
    {"/data/SACS#01.sac", "QZ_WaveDataSAC", ReadRoad::Read, true},
    {"/data/ev.sacs", "QZ_WaveDataSAC_Ex", ReadRoad::Read, true},
    {"/data/ev.SACs", "QZ_WaveDataSAC_Ex", ReadRoad::Read, true},
    {"run.txt-fmt.dat", "QZ_WaveDataTxt", ReadRoad::Read, true}, // "txt-fmt" before the endings
    {"x.TxT", "QZ_WaveDataTxt", ReadRoad::Read, true},
    {"/rec/eventA.dat", "QZ_WaveData_DSC", ReadRoad::Read, true},
    {"x.01", "QZ_WaveDataWin", ReadRoad::Read, true},
    {"x.00", "QZ_WaveDataWin", ReadRoad::Read, true},
    {"x.w32", "QZ_WaveDataWin", ReadRoad::Read, true}, // a number in the last two characters
    {"x.m4i", "QZ_WaveDataOther", ReadRoad::Read, true},
    {"/d/1234567890AB.evt", "QZ_WaveDataEVT", ReadRoad::Read, true}, // 16 characters with the ending
    {"/d/xCEQ.cnt", "QZ_WaveDataEVT", ReadRoad::Read, true},
    {"/d/abc.evt", "QZ_WaveDataW32", ReadRoad::Read, true},
    {"x.seed", "QZ_WaveDataSeed", ReadRoad::Read, true},
    {"x.gse", "QZ_WaveDataGSE", ReadRoad::Read, true},
    {"x.sac", "QZ_WaveDataSAC", ReadRoad::Read, true},
    {"NL.HGN.00.BHZ.le.SAC", "QZ_WaveDataSAC", ReadRoad::Read, true},
    {"x.KO", "QZ_WaveDataSAC", ReadRoad::Read, true},
    {"x.ko", "QZ_WaveDataSAC", ReadRoad::Read, true}, // endings are compared upper-cased
    {"x.TI", "QZ_WaveDataSAC", ReadRoad::Read, true},
    {"/d/ctn/x.sac", "QZ_WaveDataSAC", ReadRoad::AppendSac, true},
    {"x.aew", "QZ_WaveDataAE", ReadRoad::Read, true},
    {"x.dat", "QZ_WaveDataSeg2", ReadRoad::Read, true},
    {"x.sg2", "QZ_WaveDataSeg2", ReadRoad::Read, true},
    {"/sgy/x.sg2", "QZ_WaveDataSeg2", ReadRoad::Segy, true}, // a folder named sgy reads as SEG-Y
    {"x.bin", "QZ_WaveData_bin", ReadRoad::Read, true},
    {"x.dbr", "QZ_WaveData_dbr", ReadRoad::Read, true},
    {"x.lng", "QZ_WaveDataOther", ReadRoad::LongRecord, true},
    {"x.sgy", "QZ_WaveDataOther", ReadRoad::Segy, true},
    {"x.png", "QZ_WaveDataOther", ReadRoad::Read, true},
    {"NL.HGN.00.BHZ.SACA", "QZ_WaveDataOther", ReadRoad::Read, true},
};
} // namespace

TEST(Registry, NameRulesChooseInTheirOrder) {
    for (const NameCase& c : kNames) {
        const RecordChoice choice = ChooseRecordClass(c.path);
        EXPECT_EQ(choice.className, c.className) << c.path;
        EXPECT_EQ(choice.road, c.road) << c.path;
        EXPECT_EQ(choice.available, c.available) << c.path;
    }
    EXPECT_TRUE(ChooseRecordClass("eventA.dat").usesLocator);
    EXPECT_TRUE(ChooseRecordClass("x.aew").usesLocator);
    EXPECT_FALSE(ChooseRecordClass("x.sg2").usesLocator);
}

TEST(Registry, OpensSacFilesThroughTheirClass) {
    OpenedRecord opened = OpenRecordFile(DataPath("sac", "test.sac"));
    ASSERT_TRUE(opened.record) << opened.error;
    EXPECT_EQ(opened.className, "QZ_WaveDataSAC");
    EXPECT_STREQ(opened.record->GetRuntimeClassName(), "QZ_WaveDataSAC");
    EXPECT_EQ(opened.record->GetTraceCount(), 1);
    EXPECT_EQ(opened.record->GetPathName(), DataPath("sac", "test.sac"));
    EXPECT_TRUE(opened.error.empty());
}

TEST(Registry, ADropOfSacFilesReadsTheDroppedListAsOneRecord) {
    TempFolder dir;
    const std::string name = dir / "SACS#01";
    EXPECT_FALSE(OpenRecordFile(name).record); // no list to read
    SetDroppedFileSource([] {
        return std::vector<std::string>{DataPath("sac", "NL.HGN.00.BHZ.le.SAC"), DataPath("sac", "test.sac"), "",
                                        DataPath("sac", "test.sac.swap")};
    });
    OpenedRecord opened = OpenRecordFile(name);
    SetDroppedFileSource({});
    ASSERT_TRUE(opened.record) << opened.error;
    EXPECT_STREQ(opened.record->GetRuntimeClassName(), "QZ_WaveDataSAC");
    // The names up to the empty one, one trace each.
    EXPECT_EQ(opened.record->GetTraceCount(), 2);
    EXPECT_EQ(opened.record->GetPathName(), name);
}

TEST(Registry, FilesThatCannotBeReadSayWhy) {
    TempFolder folder;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter installed(prompter);
    const std::vector<unsigned char> good = kelmu_test::ReadBytes(DataPath("sac", "test.sac"));
    kelmu_test::WriteBytes(folder / "cut.sac", std::vector<unsigned char>(good.begin(), good.begin() + 800));
    kelmu_test::WriteText(folder / "text.sac", "this is a text file, not a SAC file\n");
    kelmu_test::WriteText(folder / "x.png", "\x89PNG\r\n");
    kelmu_test::WriteText(folder / "empty.sac", "");
    std::filesystem::create_directories(folder / "sub.sac");
    kelmu_test::WriteText(folder / "notes.txt", "Field notes of the second day\nno samples here\n");
    struct Case {
        std::string path, className, error;
        bool reported;
    };
    for (const Case& c : {
             Case{folder / "cut.sac", "QZ_WaveDataSAC",
                  folder / "cut.sac: npts does not fit the samples of the file", true},
             Case{folder / "text.sac", "QZ_WaveDataSAC", "not a QZ_WaveDataSAC file", false},
             Case{DataPath("sac", "testxy.sac"), "QZ_WaveDataSAC", "not a QZ_WaveDataSAC file", false},
             Case{folder / "notes.txt", "QZ_WaveDataTxt",
                  "no waveform text: no CHANNELS, TXT-TAB or TXT-BIN line, nor a strong-motion header, in its "
                  "first 20 lines",
                  true},
             Case{folder / "missing.sac", "QZ_WaveDataSAC", "cannot open " + (folder / "missing.sac"), false},
             Case{folder / "empty.sac", "QZ_WaveDataSAC", folder / "empty.sac is empty", false},
             Case{folder / "sub.sac", "QZ_WaveDataSAC", folder / "sub.sac is a folder, not a file", false},
         }) {
        kelmu_test::ReportCapture capture;
        const OpenedRecord opened = OpenRecordFile(c.path);
        EXPECT_FALSE(opened.record) << c.path;
        EXPECT_EQ(opened.className, c.className) << c.path;
        EXPECT_EQ(opened.error, c.error) << c.path;
        EXPECT_EQ(capture.Reports().size(), c.reported ? 1u : 0u) << c.path;
    }
    // A name no rule knows, of contents no reader knows: the endings that are read, and no message box
    // of the reader of further formats.
    const OpenedRecord png = OpenRecordFile(folder / "x.png");
    EXPECT_FALSE(png.record);
    EXPECT_EQ(png.error.rfind("Unknown format! " + (folder / "x.png"), 0), 0u) << png.error;
    EXPECT_NE(png.error.find(".sg2 .dat .sac"), std::string::npos) << png.error;
    EXPECT_NE(png.error.find(".ud"), std::string::npos) << png.error;
    EXPECT_TRUE(prompter.Requests().empty());
}

namespace {

// Outside files of every class that has them, under their usual names; WIN minutes with the channel
// table they come with.
struct Fixture {
    const char* folder;
    const char* file;
    const char* className; // the record's class
};

const Fixture kFixtures[] = {
    {"sac", "test.sac", "QZ_WaveDataSAC"},
    {"sac", "NL.HGN.00.BHZ.be.SAC", "QZ_WaveDataSAC"},
    {"sacs", "sta_two.sacs", "QZ_WaveDataSAC_Ex"},
    {"seg2", "20130107_103041000.CET.3c.cont.0.seg2", "QZ_WaveDataSeg2"},
    {"gse2", "loc_RJOB20050831023349.z", "QZ_WaveDataGSE"},
    {"mseed", "test.mseed", "QZ_WaveDataSeed"},
    {"mseed", "BW.BGLD.__.EHE.D.2008.001.first_10_records", "QZ_WaveDataSeed"},
    {"seed", "fullseed.mseed", "QZ_WaveDataSeed"},
    {"segy", "ieee.sgy", "QZ_WaveDataSegY"},
    {"segy", "example.y_first_trace", "QZ_WaveDataSegY"},
    {"knet", "test.knet", "QZ_WaveDataOther"},
    {"win", "10030302.00", "QZ_WaveDataWin"},
    {"win", "1070533011_1701260003.win", "QZ_WaveDataWin"},
};

// The fixture copied into the folder under name, with a WIN channel table beside it.
std::string CopyFixture(const TempFolder& folder, const Fixture& f, const std::string& name) {
    const std::string path = folder / name;
    std::filesystem::copy_file(DataPath(f.folder, f.file), path);
    if (std::string(f.folder) == "win") {
        std::string table;
        for (unsigned id : {0xa100u, 0xa101u, 0xf111u, 0xf112u, 0xf113u}) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "%04x  1  0  ST %c 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5000 "
                          "139.2000   100  0  0  ST\n",
                          id, "UNEUN"[id & 0x3]);
            table += line;
        }
        kelmu_test::WriteText(path + ".ch", table);
    }
    return path;
}

} // namespace

// Names the rules do not place (endings no reader knows, archive names that look like WIN numbers) are
// opened by what the file holds; the rules' own class comes first.
TEST(Registry, FilesOfUnknownNamesOpenByTheirContents) {
    TempFolder folder;
    for (const Fixture& f : kFixtures) {
        for (const std::string& name :
             {std::string(f.file) + ".unknown", std::string("NET.STA.LOC.CHA.D.2008.001")}) {
            SCOPED_TRACE(std::string(f.file) + " as " + name);
            std::filesystem::remove(folder / name);
            const std::string path = CopyFixture(folder, f, name);
            const OpenedRecord opened = OpenRecordFile(path);
            ASSERT_TRUE(opened.record) << opened.error;
            EXPECT_STREQ(opened.record->GetRuntimeClassName(), f.className);
            EXPECT_GE(opened.record->GetTraceCount(), 1);
            EXPECT_EQ(opened.record->GetPathName(), path);
        }
    }
}

// Every class's traces come with the start values: none has a draw size that hides it.
TEST(Registry, EveryReaderGivesItsTracesTheStartValues) {
    TempFolder folder;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        const OpenedRecord opened = OpenRecordFile(CopyFixture(folder, f, f.file));
        ASSERT_TRUE(opened.record) << opened.error;
        ASSERT_GE(opened.record->GetTraceCount(), 1);
        for (int i = 0; i < opened.record->GetTraceCount(); ++i)
            EXPECT_EQ(opened.record->GetTrace(i)->GetDrawSize(), 1.0) << i;
    }
    // The writers' own formats read back the same way.
    QZ_WaveData record;
    ASSERT_EQ(record.CreateTraces(2, 50), 1);
    for (const char* name : {"w.sg2", "w.txt", "w.gse"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(record.SaveAs(folder / name, 0, 0, 0), 1);
        const OpenedRecord back = OpenRecordFile(folder / name);
        ASSERT_TRUE(back.record) << back.error;
        ASSERT_EQ(back.record->GetTraceCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(back.record->GetTrace(i)->GetDrawSize(), 1.0) << i;
    }
}

TEST(Registry, WritersByEnding) {
    struct Case {
        const char* path;
        const char* writer;
        bool available;
    };
    for (const Case& c : {Case{"a.txt", "TXT", true}, Case{"a.GSE", "GSE", true}, Case{"a.sac", "SAC", true},
                          Case{"a.sacs", "SACS", true}, Case{"a.sg2", "SEG2", true},
                          Case{"a.dat", "SEG2", true}, Case{"a", "SEG2", true}}) {
        EXPECT_EQ(ChooseWriter(c.path).name, c.writer) << c.path;
        EXPECT_EQ(ChooseWriter(c.path).available, c.available) << c.path;
        EXPECT_EQ(ChooseWriter(c.path).write != nullptr, c.available) << c.path;
    }
}

TEST(Registry, SgyNamesReadAsSegyWhateverTheEnding) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "sgy");
    for (const std::string& path : {folder / "line.sgy", folder / "sgy/line.sg2"}) {
        SCOPED_TRACE(path);
        std::filesystem::copy_file(DataPath("segy", "int16.sgy"), path);
        OpenedRecord opened = OpenRecordFile(path);
        ASSERT_TRUE(opened.record) << opened.error;
        EXPECT_STREQ(opened.record->GetRuntimeClassName(), "QZ_WaveDataSegY");
        EXPECT_EQ(opened.record->GetTraceCount(), 3);
    }
}

// A record saves through the writer of its name's ending: SEG-2 and the text table are written and
// read back; a save that cannot write leaves nothing and keeps the record modified.
TEST(Registry, RecordsSaveThroughTheWriterOfTheirEnding) {
    TempFolder folder;
    QZ_WaveData record;
    ASSERT_EQ(record.CreateTraces(2, 50), 1);
    for (int k = 0; k < 2; ++k) {
        record.GetTrace(k)->SetSampleInterval(0.01);
        for (int i = 0; i < 50; ++i)
            record.GetTrace(k)->GetSamples()[i] = static_cast<float>(i * (k + 1));
    }
    record.SetModCount(2);
    const std::string sg2 = folder / "saved.sg2";
    EXPECT_EQ(record.SaveTo(sg2), 1);
    EXPECT_EQ(record.GetModCount(), 0);
    OpenedRecord back = OpenRecordFile(sg2);
    ASSERT_TRUE(back.record) << back.error;
    ASSERT_EQ(back.record->GetTraceCount(), 2);
    EXPECT_EQ(back.record->GetTrace(1)->GetSampleCount(), 50);
    EXPECT_FLOAT_EQ(back.record->GetTrace(1)->GetSamples()[49], 98.0f);
    // A SAC set into a folder that does not exist: nothing is written and the record stays modified.
    record.SetModCount(2);
    EXPECT_EQ(record.SaveTo(folder / "missing/saved.sacs"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_EQ(record.GetModCount(), 2);
}

// The ending decides the writer whatever its letter case, the text writers by the variant too; every
// file is written under the name given (SEG-2 included: callers choose ".sg2" names themselves).
TEST(Registry, SaveAsWritesTheFormatOfTheEnding) {
    TempFolder folder;
    QZ_WaveData record;
    ASSERT_EQ(record.CreateTraces(2, 50), 1);
    for (int k = 0; k < 2; ++k)
        record.GetTrace(k)->SetSampleInterval(0.01);
    SetHeaderText(record.GetFileHeader()->ACQUISITION_DATE, "2011/03/11");
    SetHeaderText(record.GetFileHeader()->ACQUISITION_TIME, "05:46:18");
    struct Case {
        const char* name;
        int variant;
        const char* begins; // the file's first bytes; null: read back as SEG-2
    };
    for (const Case& c : {Case{"a.txt", 1, "ACQUISITION_DATE "}, Case{"b.TXT", 0, "TXT-TAB\t2\t50\n"},
                          Case{"c.Gse", 0, "BEGIN GSE2.1\n"}, Case{"d.dat", 0, nullptr}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        record.SetModCount(1);
        ASSERT_EQ(record.SaveAs(path, c.variant, 0, 0), 1);
        EXPECT_EQ(record.GetModCount(), 0);
        if (c.begins) {
            EXPECT_EQ(kelmu_test::ReadText(path).rfind(c.begins, 0), 0u) << kelmu_test::ReadText(path);
        } else {
            OpenedRecord back = OpenRecordFile(path);
            ASSERT_TRUE(back.record) << back.error;
            EXPECT_EQ(back.className, "QZ_WaveDataSeg2");
            EXPECT_EQ(back.record->GetTraceCount(), 2);
        }
    }
    EXPECT_EQ(record.path, "");
}
