// Records written as SAC files: names by time, station and channel, windows, picks, what stays in
// the trace's header, names from a file that try to leave the folder, and round trips.

#include "formats/sac_write.h"

#include "formats/sac.h"
#include "formats/sac_record.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

// A record of the given channels of one station JP.ABC, 1000 samples at 100 Hz (sample i = i),
// starting 2020/03/01 10:20:09.5.
void MakeRecord(QZ_WaveData& r, std::initializer_list<const char*> channels, const char* net = "JP ",
                const char* code = "ABC") {
    r.Clear(false);
    // ASSERT_EQ works here because the function returns void. A failure leaves only this helper,
    // so the calling test carries on with a half-built record.
    ASSERT_EQ(r.CreateTraces(static_cast<int>(channels.size()), 1000), 1);
    r.AddStation(std::make_unique<CStationObj>(net, code));
    // The record now owns the station, so it is fetched back as the last in the list. The traces
    // only point at it.
    CStationObj* s = r.GetStation(r.GetStationCount() - 1);
    s->latitude = 35.0f;
    s->longitude = 139.0f;
    s->elevation = 80.0f;
    int i = 0;
    for (const char* c : channels) {
        QZ_WaveTrace& t = *r.GetTrace(i++);
        t.SetStation(s);
        SetHeaderText(t.GetHeader().CHANNEL_NAME, c);
        t.GetHeader().SAMPLE_INTERVAL = 0.01;
        // The writer multiplies a stored value by this factor and by 1e6, so 0.000001 makes the
        // product 1. Sample 999 then reads back from the file as 999.
        t.GetHeader().DESCALING_FACTOR = 0.000001;
        for (int j = 0; j < 1000; ++j)
            t.GetSamples()[j] = static_cast<float>(j);
    }
    FileHeader& f = *r.GetFileHeader();
    SetHeaderText(f.ACQUISITION_DATE, "2020/03/01");
    SetHeaderText(f.ACQUISITION_TIME, "10:20:09");
    // Microseconds: with 10:20:09 above, the start is 10:20:09.500, which file names show as
    // 10_20_09500.
    f.TIME_SEC_USEC[1] = 500000;
}

// Lists the regular files below the folder, at any depth, by path relative to it. Folders
// themselves are left out, so a tree of empty folders gives an empty list.
std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            names.push_back(e.path().lexically_relative(folder).string());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SacWrite, NamesByTimeStationAndChannel) {
    TempFolder folder;
    QZ_WaveData r;
    MakeRecord(r, {"BHE", "BHN", "BHZ"});
    // First sample 0 and count 0 mean the whole trace, and -1 means all traces. The result is no
    // count of files: three files give 1, while a single file gives 0, just as a failure does.
    EXPECT_EQ(WriteSacFiles(folder.Path(), r, 0, 0, -1), 1);
    EXPECT_EQ(FilesOf(folder.Path()), (std::vector<std::string>{"2020_03_01_10_20_09500_JP.ABC_BHE.sac",
                                                                "2020_03_01_10_20_09500_JP.ABC_BHN.sac",
                                                                "2020_03_01_10_20_09500_JP.ABC_BHZ.sac"}));
    // A folder named by the record's date takes the short names.
    const std::string dated = folder / "20200301/";
    // 20200301 is the record's own date, so the date and time drop out of the name, and dots join
    // what remains.
    std::filesystem::create_directory(dated);
    EXPECT_EQ(WriteSacFiles(dated, r, 0, 0, 2), 0); // one file
    EXPECT_TRUE(std::filesystem::exists(dated + "JP.ABC.BHZ.sac"));
    // Without a station: the list position.
    r.GetTrace(0)->SetStation(nullptr);
    const std::string plain = folder / "plain/";
    // Trace 0 becomes 01 in the name: the position counts from one and takes two digits.
    std::filesystem::create_directory(plain);
    WriteSacFiles(plain, r, 0, 0, 0);
    EXPECT_EQ(FilesOf(plain), (std::vector<std::string>{"2020_03_01_10_20_09500_01_BHE.sac"}));
    // which -2: the one file named.
    WriteSacFiles(folder / "one.sac", r, 0, 0, -2);
    EXPECT_TRUE(std::filesystem::exists(folder / "one.sac"));
}

TEST(SacWrite, OnlyWrittenFilesCount) {
    TempFolder folder;
    QZ_WaveData r;
    MakeRecord(r, {"BHE", "BHN", "BHZ"});
    // The capture has to begin before the call that prints, and GetCapturedStderr below ends it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteSacFiles(folder / "no/such/folder/", r, 0, 0, -1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in opening"), std::string::npos);
    // A result of 0 could also mean that one file was written, so the listing is what shows that
    // none was.
    EXPECT_TRUE(FilesOf(folder.Path()).empty());
    // A window starting past the samples writes nothing.
    EXPECT_EQ(WriteSacFiles(folder.Path(), r, 1000, 0, -1), 0);
    // The samples have indices 0 to 999, so a window from 1000 is empty. No file with a bare
    // header is left behind either.
    EXPECT_TRUE(FilesOf(folder.Path()).empty());
}

TEST(SacWrite, HeaderFieldsAndPicks) {
    TempFolder folder;
    QZ_WaveData r;
    MakeRecord(r, {"BHZ"});
    // Picks are sample indices here and seconds in the SAC header: 250 x 0.01 s gives t1 = 2.5,
    // and 400 x 0.01 s gives t2 = 4.
    r.GetTraceHeader(0).PICKUP = 250;
    r.GetTraceHeader(0).PICKUP_S = 400;
    // Longitude comes first: element 0 is the value expected back as evlo.
    r.GetTraceHeader(0).SOURCE_LOCATION[0] = 140.0;
    r.GetTraceHeader(0).SOURCE_LOCATION[1] = 36.0;
    r.GetTraceHeader(0).SOURCE_LOCATION[2] = 10.0;
    WriteSacFiles(folder / "z.sac", r, 0, 0, -2);
    SacHeader h{};
    SacFloatBuffer x = ReadSacFile(folder / "z.sac", h);
    // A failed read gives an empty buffer. Stopping here keeps the checks below from indexing it.
    ASSERT_TRUE(x);
    EXPECT_FLOAT_EQ(h.t1, 2.5f);
    EXPECT_FLOAT_EQ(h.t2, 4.0f);
    EXPECT_EQ(h.npts, 1000);
    EXPECT_EQ(h.idep, 7);
    EXPECT_EQ(SacFieldText(h.knetwk), "JP");
    EXPECT_EQ(SacFieldText(h.kstnm), "ABC");
    EXPECT_EQ(SacFieldText(h.kcmpnm), "BHZ");
    EXPECT_EQ(h.cmpinc, -90.0f);
    EXPECT_FLOAT_EQ(h.stla, 35.0f);
    EXPECT_FLOAT_EQ(h.evlo, 140.0f);
    EXPECT_EQ(h.nzyear, 2020);
    // Day of the year counted from 1: 31 for January, 29 for February in a leap year, and 1 more
    // make 61.
    EXPECT_EQ(h.nzjday, 61);
    EXPECT_EQ(h.nzsec, 9);
    EXPECT_EQ(h.nzmsec, 500);
    // Stored values x descaling factor x 1e6: the numbers themselves here.
    EXPECT_EQ(x[999], 999.0f);
}

TEST(SacWrite, AWindowMovesTheStartAndStaysOutOfTheTrace) {
    TempFolder folder;
    QZ_WaveData r;
    MakeRecord(r, {"BHZ"});
    // Count 0 takes everything from sample 100 to the end, 900 samples. The start moves by 100 x
    // 0.01 s = 1 s, both in the name and in the header.
    WriteSacFiles(folder.Path(), r, 100, 0, -1);
    // 100 samples later: 10:20:10.500.
    const std::string window = folder / "2020_03_01_10_20_10500_JP.ABC_BHZ.sac";
    SacHeader h{};
    SacFloatBuffer x = ReadSacFile(window, h);
    ASSERT_TRUE(x);
    EXPECT_EQ(h.npts, 900);
    // Sample i holds the value i, so the first value read tells where the window began.
    EXPECT_EQ(x[0], 100.0f);
    EXPECT_EQ(h.nzsec, 10);
    EXPECT_EQ(h.nzmsec, 500);
    // The trace's own header still describes the whole trace: a whole save writes it all.
    ASSERT_NE(r.GetTrace(0)->GetSacHeader(), nullptr);
    EXPECT_EQ(r.GetTrace(0)->GetSacHeader()->npts, 1000);
    // This save has to follow the windowed one: had the window leaked into the trace's header, the
    // file would show 900 samples or second 10.
    WriteSacFiles(folder / "whole.sac", r, 0, 0, -2);
    x = ReadSacFile(folder / "whole.sac", h);
    ASSERT_TRUE(x);
    EXPECT_EQ(h.npts, 1000);
    EXPECT_EQ(h.nzsec, 9);
    // count limits the window.
    WriteSacFiles(folder / "part.sac", r, 10, 20, -2);
    x = ReadSacFile(folder / "part.sac", h);
    ASSERT_TRUE(x);
    // The window covers samples 10 to 29, so the last of its 20 values is 10 + 20 - 1 = 29.
    EXPECT_EQ(h.npts, 20);
    EXPECT_EQ(x[19], 29.0f);
}

TEST(SacWrite, NamesFromTheFileStayInTheFolder) {
    TempFolder folder;
    // The files go one level below the folder that is listed later, so a name that climbs out by
    // one step still shows up in the listing.
    const std::string out = folder / "out/";
    std::filesystem::create_directory(out);
    struct Case {
        const char* net;
        const char* code;
        const char* channel;
    };
    // The cases cover parent steps, both kinds of slash, a lone dot and an absolute path, spread
    // over network, station and channel.
    for (const Case& c : {Case{"..", "..", "BHZ"}, Case{"../..", "x", "B/Z"}, Case{"a\\b", ".", ".."},
                          Case{"N", "/etc", "Z"}}) {
        QZ_WaveData r;
        MakeRecord(r, {c.channel}, c.net, c.code);
        SetHeaderText(r.GetFileHeader()->ACQUISITION_DATE, "2020/03/01");
        EXPECT_EQ(WriteSacFiles(out, r, 0, 0, -1), 0);
    }
    const std::vector<std::string> files = FilesOf(folder.Path());
    // Four files for four records also shows that no two cleaned names fell together and overwrote
    // each other.
    ASSERT_EQ(files.size(), 4u);
    for (const std::string& f : files) {
        // rfind with position 0 tries only the very start, so this asks whether the path begins
        // with out/.
        EXPECT_EQ(f.rfind("out/", 0), 0u) << f;
        // The search starts at 4, just past "out/", so only the name itself is checked. A further
        // slash there would mean a nested folder.
        EXPECT_EQ(f.find("..", 4), std::string::npos) << f;
        EXPECT_EQ(f.find('\\'), std::string::npos) << f;
        EXPECT_EQ(f.find('/', 4), std::string::npos) << f;
    }
}

TEST(SacWrite, RoundTripKeepsValuesAndTimes) {
    // Outside files read, written and read again: the same numbers, the same first-sample time.
    TempFolder folder;
    for (const char* name : {"test.sac", "NL.HGN.00.BHZ.be.SAC"}) {
        SCOPED_TRACE(name);
        QZ_WaveDataSAC a;
        ASSERT_EQ(a.Read(DataPath("sac", name), 1, 0, 0), 1);
        const std::string path = folder / (std::string(name) + ".out.sac");
        WriteSacFiles(path, a, 0, 0, -2);
        QZ_WaveDataSAC b;
        ASSERT_EQ(b.Read(path, 1, 0, 0), 1);
        // The loop takes its length from the first record but indexes both, so a difference in
        // length has to stop the test here.
        ASSERT_EQ(a.GetTraceSampleCount(0), b.GetTraceSampleCount(0));
        for (int i = 0; i < a.GetTraceSampleCount(0); ++i)
            ASSERT_FLOAT_EQ(a.GetTraceSamples(0)[i], b.GetTraceSamples(0)[i]) << i;
        const TraceHeader& ha = a.GetTraceHeader(0);
        const TraceHeader& hb = b.GetTraceHeader(0);
        // TIME_BEGIN is in days and DELAY in seconds. The two records may split the start
        // differently between them, so only the sums are compared. SAC keeps its reference time in
        // whole milliseconds, hence the 2 ms of tolerance.
        EXPECT_NEAR((ha.TIME_BEGIN - hb.TIME_BEGIN) * 86400.0 + ha.DELAY - hb.DELAY, 0.0, 2e-3);
        // SAC stores the interval in single precision, so the doubles are compared as floats.
        EXPECT_FLOAT_EQ(static_cast<float>(hb.SAMPLE_INTERVAL), static_cast<float>(ha.SAMPLE_INTERVAL));
        EXPECT_STREQ(hb.CHANNEL_NAME, ha.CHANNEL_NAME);
    }
}

TEST(SacWrite, EightCharacterCodesComeThroughWhole) {
    // SAC fills its code fields to all eight characters without ending them.
    std::vector<unsigned char> bytes = kelmu_test::ReadBytes(DataPath("sac", "test.sac"));
    // The text fields begin at byte 440, after 110 four-byte words. Copying 8 bytes leaves out the
    // literal's closing zero, so a reader that looked for one would run from kcmpnm at 600
    // straight into knetwk at 608.
    std::memcpy(bytes.data() + 440, "ABCDEFGH", 8); // kstnm
    std::memcpy(bytes.data() + 600, "HHZABCDE", 8); // kcmpnm
    std::memcpy(bytes.data() + 608, "KLMNOPQR", 8); // knetwk
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "codes.sac", bytes);
    QZ_WaveDataSAC a;
    ASSERT_EQ(a.Read(folder / "codes.sac", 1, 0, 0), 1);
    const QZ_WaveTrace& t = *a.GetTrace(0);
    ASSERT_NE(t.GetStation(), nullptr);
    EXPECT_EQ(t.GetStation()->CODE, "ABCDEFGH");
    EXPECT_EQ(t.GetStation()->NET, "KLMNOPQR");
    EXPECT_EQ(t.GetChannelName(), "HHZABCDE");
    // Network and station are joined without a separator, then a colon and the channel.
    EXPECT_EQ(t.GetLineId(), "KLMNOPQRABCDEFGH:HHZABCDE");
    const std::string out = folder / "out.sac";
    WriteSacFiles(out, a, 0, 0, -2);
    const std::vector<unsigned char> back = kelmu_test::ReadBytes(out);
    // 632 bytes is the full SAC header, 440 of numbers and 192 of text. The ranges below must not
    // run past the end of the data.
    ASSERT_GE(back.size(), 632u);
    EXPECT_EQ(std::string(back.begin() + 440, back.begin() + 448), "ABCDEFGH");
    EXPECT_EQ(std::string(back.begin() + 600, back.begin() + 608), "HHZABCDE");
    EXPECT_EQ(std::string(back.begin() + 608, back.begin() + 616), "KLMNOPQR");
    // A record without SAC headers gives its traces headers of the same codes; a channel name the
    // user shortened is the user's own.
    QZ_WaveData r;
    ASSERT_EQ(r.CreateTraces(1, 10), 1);
    r.AddStation(std::make_unique<CStationObj>("KLMNOPQR", "ABCDEFGH"));
    r.GetTrace(0)->SetStation(r.GetStation(0));
    SetHeaderText(r.GetTrace(0)->GetHeader().CHANNEL_NAME, "HHZABCD");
    // The codes are taken from the trace's station, so SetStation has to come first.
    r.MakeSacHeaders();
    ASSERT_NE(r.GetTrace(0)->GetSacHeader(), nullptr);
    EXPECT_EQ(SacFieldText(r.GetTrace(0)->GetSacHeader()->kstnm), "ABCDEFGH");
    EXPECT_EQ(SacFieldText(r.GetTrace(0)->GetSacHeader()->knetwk), "KLMNOPQR");
    QZ_WaveDataSAC c;
    ASSERT_EQ(c.Read(folder / "codes.sac", 1, 0, 0), 1);
    // The file says HHZABCDE, but a name set afterwards in the trace header wins over it.
    SetHeaderText(c.GetTrace(0)->GetHeader().CHANNEL_NAME, "HHN");
    EXPECT_EQ(c.GetTrace(0)->GetChannelName(), "HHN");
}

TEST(SacWrite, SelectionAndCode) {
    TempFolder folder;
    QZ_WaveData r;
    MakeRecord(r, {"BHE", "BHN", "BHZ"});
    std::string last;
    // Unlike WriteSacFiles, this returns the number of files. Index 7 is skipped because there are
    // three traces, and the list's order is kept, so the last name is that of trace 0, BHE.
    EXPECT_EQ(WriteSacTraceSelection(folder.Path(), r, 0, 500, {2, 0, 7}, &last), 2);
    EXPECT_EQ(last, folder / "2020_03_01_10_20_09500_JP.ABC_BHE.sac");
    SacHeader h{};
    SacFloatBuffer x = ReadSacFile(folder / "2020_03_01_10_20_09500_JP.ABC_BHZ.sac", h);
    ASSERT_TRUE(x);
    EXPECT_EQ(h.npts, 500);
    // Without a name buffer a trace is written once.
    TempFolder again;
    EXPECT_EQ(WriteSacTraceSelection(again.Path(), r, 0, 500, {1}, nullptr), 1);
    // The same call again writes nothing and returns 0.
    EXPECT_EQ(WriteSacTraceSelection(again.Path(), r, 0, 500, {1}, nullptr), 0);

    const float samples[3] = {1.0f, 2.0f, 3.0f};
    // Julian days begin at noon, so a whole number means 12:00.
    const double start = 2458910.0; // 2020-03-01 12:00
    // The code is cut from both ends: two characters of network, three of channel, and whatever
    // lies between is the station, here ABCD.
    ASSERT_EQ(WriteSacFromCode(folder / "code.sac", samples, "JPABCDBHZ", 3, 0.5f, start), 1);
    x = ReadSacFile(folder / "code.sac", h);
    ASSERT_TRUE(x);
    EXPECT_EQ(SacFieldText(h.knetwk), "JP");
    EXPECT_EQ(SacFieldText(h.kstnm), "ABCD");
    EXPECT_EQ(SacFieldText(h.kcmpnm), "BHZ");
    EXPECT_EQ(h.nzhour, 12);
    // No descaling factor is passed here, so the values are only multiplied by 1e6: 3 becomes
    // 3000000.
    EXPECT_EQ(x[2], 3000000.0f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteSacFromCode(folder / "no/such.sac", samples, "JPABCBHZ", 3, 0.5f, start), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no/such.sac"), std::string::npos);
}

TEST(SacWrite, HeadersBroughtToTheRecordTime) {
    QZ_WaveData r;
    MakeRecord(r, {"BHZ"});
    r.readerLink = std::make_shared<HypocentreRecord>();
    r.readerLink->latitude = 36.5;
    r.readerLink->longitude = 140.5;
    r.readerLink->depth = 12.0f;
    r.readerLink->magnitude = 4.5f;
    // The 1.0 is in hours: the start moves from 10:20:09.5 to 11:20:09.5, while the sample count
    // stays 1000.
    EXPECT_EQ(SyncSacHeadersToTime(r, 1.0f, 100, 0.0), 1);
    const SacHeader& h = *r.GetTrace(0)->GetSacHeader();
    EXPECT_EQ(h.nzhour, 11);
    EXPECT_EQ(h.nzsec, 9);
    EXPECT_EQ(h.nzmsec, 500);
    EXPECT_EQ(h.npts, 1000);
    // The event's position and magnitude come from the linked hypocentre; the traces were given no
    // source of their own.
    EXPECT_FLOAT_EQ(h.evla, 36.5f);
    EXPECT_FLOAT_EQ(h.user0, 4.5f);
    EXPECT_EQ(SacFieldText(h.kstnm), "ABC");
    // The file header moves along with the SAC headers. Its seconds are padded with a blank, not a
    // zero, so the text has to match exactly.
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), "11:20: 9");
}
