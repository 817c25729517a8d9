// The side files of WIN records (recorder settings, hypocentre header, tokens), the navigation of minute
// files, windows and WIN32 continuous files, and the WIN-to-SAC conversion.

#include "core/time_calendar.h"
#include "formats/sac.h"
#include "formats/sac_write.h"
#include "formats/registry.h"
#include "formats/win.h"
#include "formats/win_to_sac.h"
#include "platform/dialogs.h"
#include "support/record_marks.h"
#include "support/support.h"
#include "wave/hypocentre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kelmu_test::DataPath;
using kelmu_test::ReadBytes;
using kelmu_test::TempFolder;
using kelmu_test::WriteBytes;
using kelmu_test::WriteText;
using Bytes = std::vector<unsigned char>;

// Builds small WIN and WIN32 files byte by byte and checks what the readers, the navigation and
// the SAC conversion make of them. WinSecond packs the channel blocks of one second, WinMinute
// strings such seconds together, and W32File wraps the same channel data in WIN32 headers, while
// TableLine and SettingsImage supply the descriptions that turn channel ids into named traces.
// Numbers of several bytes are written high byte first. The navigation tests move one record
// object from file to file, so each call depends on where the calls before it left the record.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
// Each decimal digit takes four bits, so 59 becomes 0x59. Only 0 to 99 fits in the byte, which is
// why W32File splits a year such as 2024 into 20 and 24.
unsigned char Bcd(int v) {
    return static_cast<unsigned char>(((v / 10) << 4) | (v % 10));
}

// One WIN second block: each channel (id) holds rate samples first, first + 1, ... (8-bit differences).
Bytes WinSecond(const int (&t)[6], const std::vector<std::pair<unsigned, int>>& channels,
                std::int32_t first) {
    Bytes body;
    for (const auto& [id, rate] : channels) {
        Put16(body, id);
        // The top four bits give the size of the differences, 1 for one byte each, and the low
        // twelve bits give the rate. A rate of 400 is written as 0x1190, and a rate above 4095
        // would spill into the size code.
        Put16(body, (1u << 12) | static_cast<unsigned>(rate));
        Put32(body, static_cast<std::uint32_t>(first));
        // The first sample is stored in full, so only rate - 1 differences follow it. A rate of 4
        // starting at 10 gives 10, 11, 12, 13.
        for (int k = 1; k < rate; ++k)
            body.push_back(1);
    }
    Bytes out;
    // The length counts its own four bytes and the six time bytes as well as the body. One channel
    // at rate 4 has a body of 2 + 2 + 4 + 3 = 11 bytes, so the field holds 21.
    Put32(out, static_cast<std::uint32_t>(body.size() + 10));
    for (int v : t)
        out.push_back(Bcd(v));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// seconds blocks from the minute yy mm dd hh mi, first samples 10 x second + base.
Bytes WinMinute(int yy, int mm, int dd, int hh, int mi, int seconds,
                const std::vector<std::pair<unsigned, int>>& ch, int base = 0) {
    Bytes file;
    for (int s = 0; s < seconds; ++s) {
        const int t[6] = {yy, mm, dd, hh, mi, s};
        const Bytes b = WinSecond(t, ch, base + 10 * s);
        file.insert(file.end(), b.begin(), b.end());
    }
    return file;
}

// The id is written as four hex digits, so 0xa1 becomes 00a1. The component "U" used by most tests
// shows up as EHZ in the traces of the readers and as the ending .uer in the converted SAC files.
std::string TableLine(unsigned id, const std::string& station, const std::string& component) {
    char line[200];
    std::snprintf(
        line, sizeof line,
        "%04x  1  0  %s %s 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 35.5000 139.2000   100  0  0  "
        "%s\n",
        id, station.c_str(), component.c_str(), station.c_str());
    return line;
}

// ---- Recorder settings file ----

Bytes SettingsImage(const int (&gains)[6], const char* latitude, const char* longitude,
                    const char* altitude) {
    Bytes b(kWinSettingsBytes, 0);
    auto word = [&](std::size_t at, std::uint32_t v) {
        Bytes w;
        Put32(w, v);
        std::copy(w.begin(), w.end(), b.begin() + static_cast<long>(at));
    };
    // The channels come in two groups of three whose words lie 64 bytes apart: rate at 196 and
    // 260, gain codes from 200 and 264, converter bits at 212 and 276. The groups differ in rate
    // and bits, so a test can tell which one a value came from.
    word(196, 100);
    word(260, 200);
    word(212, 24);
    word(276, 16);
    for (int i = 0; i < 3; ++i) {
        word(200 + 4 * i, static_cast<std::uint32_t>(gains[i]));
        word(264 + 4 * i, static_cast<std::uint32_t>(gains[3 + i]));
    }
    // The texts are copied without their closing zero, because the fields touch: the ten
    // characters of "N3530.0000" fill 464 to 473 and the longitude starts at 474. A longer text
    // would run into the field after it.
    std::memcpy(b.data() + 464, latitude, std::strlen(latitude));
    std::memcpy(b.data() + 474, longitude, std::strlen(longitude));
    std::memcpy(b.data() + 485, altitude, std::strlen(altitude));
    return b;
}

TEST(WinSettings, ChannelsOfTheGainCodes) {
    TempFolder folder;
    WriteBytes(folder / "rec.set", SettingsImage({1, 0, 2, 0, 0, 0}, "N3530.0000", "E13912.0000", "250.5"));
    QZ_WaveDataWin r;
    ASSERT_EQ(r.LoadSettingsFile(folder / "rec.set"), 1);
    // Gain code 0 means no channel, so codes 1, 0, 2 leave two channels. They are numbered as they
    // are kept: the third slot becomes id 1 and takes the component EHN, not the one of its slot.
    ASSERT_EQ(r.GetChannelCount(), 2);
    EXPECT_EQ(r.GetSecondCount(), 60);
    // The rate of 200 belongs to the second group, none of whose channels is switched on, so this
    // value covers both groups and not just the channels kept.
    EXPECT_EQ(r.GetHighestRate(), 200);
    const WinChannel& a = r.GetChannels()[0];
    const WinChannel& b = r.GetChannels()[1];
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(a.component, "EHZ");
    EXPECT_EQ(a.gain, 0.0f);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(b.component, "EHN");
    EXPECT_EQ(b.gain, 20.0f);
    // Code 1 stands for a gain of 0 and code 2 for 20, and the step width drops from 40 to 4 over
    // 2^24: 20 decibels are a factor of ten in amplitude.
    EXPECT_FLOAT_EQ(a.stepWidth, static_cast<float>(40.0 / std::pow(2.0, 24)));
    EXPECT_FLOAT_EQ(b.stepWidth, static_cast<float>(4.0 / std::pow(2.0, 24)));
    // Degrees and minutes are run together in the text: N3530.0000 is 35 + 30/60 = 35.5, and
    // E13912.0000 is 139 + 12/60 = 139.2.
    EXPECT_FLOAT_EQ(a.latitude, 35.5f);
    EXPECT_FLOAT_EQ(a.longitude, 139.2f);
    EXPECT_FLOAT_EQ(a.height, 250.5f);
    EXPECT_EQ(a.name, "rec.set");
    EXPECT_EQ(a.sensitivity, 800.0f);
    EXPECT_EQ(a.unit, "m/s");

    WriteBytes(folder / "south.set", SettingsImage({0, 0, 0, 1, 1, 1}, "S3530.0000", "W13912.0000", "0"));
    ASSERT_EQ(r.LoadSettingsFile(folder / "south.set"), 1);
    // The same object is loaded again and holds three channels, not five, so a new settings file
    // replaces the channel list. These three are all from the second group, hence the 16 bits
    // checked below.
    ASSERT_EQ(r.GetChannelCount(), 3);
    EXPECT_FLOAT_EQ(r.GetChannels()[0].latitude, -35.5f);
    EXPECT_FLOAT_EQ(r.GetChannels()[0].longitude, -139.2f);
    EXPECT_EQ(r.GetChannels()[2].adBits, 16);
    // A file shorter than the image keeps the image's later fields.
    Bytes cut = SettingsImage({1, 1, 0, 0, 0, 0}, "N0000.0000", "E00000.0000", "0");
    // 230 bytes still hold the first group's gain codes, but not the second group at 260 or the
    // texts from 464 on. Those stay as south.set left them in this object, so the order of the
    // loads matters for the counts below.
    cut.resize(230);
    WriteBytes(folder / "cut.set", cut);
    ASSERT_EQ(r.LoadSettingsFile(folder / "cut.set"), 1);
    EXPECT_EQ(r.GetChannelCount(), 2 + 3); // channels 4 to 6 of the image before
    EXPECT_FLOAT_EQ(r.GetChannels()[0].latitude, -35.5f);
    // A missing file leaves the table.
    EXPECT_EQ(r.LoadSettingsFile(folder / "missing.set"), 0);
    EXPECT_EQ(r.GetChannelCount(), 5);
}

TEST(WinSettings, TableRulesOfTheReader) {
    TempFolder folder;
    const Bytes minute = WinMinute(10, 3, 3, 2, 0, 2, {{0, 4}, {1, 4}});
    // ".set" beside the data.
    WriteBytes(folder / "10030302.00", minute);
    WriteBytes(folder / "10030302.00.set",
               SettingsImage({1, 2, 0, 0, 0, 0}, "N3530.0000", "E13912.0000", "0"));
    QZ_WaveDataWin r;
    ASSERT_EQ(r.Read(folder / "10030302.00", 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 2);
    EXPECT_STREQ(r.GetTraceHeader(1).CHANNEL_NAME, "EHN");
    // A continuous-record tree: SET1.CNF of the station folder, its station table in place of it.
    const std::string station = folder / "ST9/";
    const std::string file = station + "DATA/SHORT/100303/10030302/10030302.00";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteBytes(file, minute);
    WriteBytes(station + "SET1.CNF", SettingsImage({1, 1, 1, 0, 0, 0}, "N3530.0000", "E13912.0000", "0"));
    QZ_WaveDataWin tree;
    ASSERT_EQ(tree.Read(file, 1, 0, 0), 1);
    // The table may describe more channels than the file holds: all three stay in the channel
    // list, but traces exist only for the two with data.
    EXPECT_EQ(tree.GetChannelCount(), 3);
    EXPECT_EQ(tree.GetTraceCount(), 2); // the file holds channels 0 and 1
    // SET1.CNF is still in place and would give two traces. ST9.ch lists channel 1 only, so a
    // single trace proves that the station table was the one used.
    WriteText(station + "ST9.ch", TableLine(1, "ST9", "U"));
    QZ_WaveDataWin table;
    ASSERT_EQ(table.Read(file, 1, 0, 0), 1);
    ASSERT_EQ(table.GetTraceCount(), 1);
    EXPECT_STREQ(table.GetTraceHeader(0).LINE_ID, "ST9:EHZ");
}

// ---- Hypocentre header ----

TEST(WinHypocentre, ReadsTheHeaderAndWritesThePhaseLine) {
    TempFolder folder;
    WriteText(folder / "ev.txt", "ORIGIN_JST : 2024/06/01 09:00:00\n"
                                 "LATITUDE : 35.1234S\n"
                                 "LONGITUDE : 139.5000W\n"
                                 "DEPTH : 12km\n"
                                 "M : 4.5\n"
                                 "HYPO_AREA : somewhere\n");
    QZ_WaveDataWin r;
    HypocentreRecord h;
    ASSERT_EQ(r.ReadHypocenterHeader(folder / "ev.txt", h), 1);
    // The JST label sets an offset of nine hours, and the hypocentre itself is kept in UTC: 09:00
    // becomes hour 0. South and west turn into negative degrees, and the "km" after the depth is
    // ignored.
    EXPECT_EQ(r.timeOffset, 9.0f);
    EXPECT_EQ(h.year, 2024);
    EXPECT_EQ(h.month, 6);
    EXPECT_EQ(h.day, 1);
    EXPECT_EQ(h.hour, 0);
    EXPECT_EQ(h.minute, 0);
    EXPECT_NEAR(h.second, 0.0f, 1e-3f);
    EXPECT_DOUBLE_EQ(h.latitude, -35.1234);
    EXPECT_DOUBLE_EQ(h.longitude, -139.5);
    EXPECT_EQ(h.depth, 12.0f);
    EXPECT_EQ(h.magnitude, 4.5f);
    // Reading the header has a side effect: it writes phase.txt into the same folder, with the
    // converted UTC time and the signed coordinates.
    EXPECT_EQ(kelmu_test::ReadText(folder / "phase.txt"),
              "2024 06 01 00 00 0.00 -35.1234 -139.5000 12.00 4.50\n");

    // The record and the offset get values that no header would leave by chance, so the checks
    // show that a missing file changes neither of them.
    HypocentreRecord kept;
    kept.magnitude = 7.0f;
    r.timeOffset = 3.0f;
    EXPECT_EQ(r.ReadHypocenterHeader(folder / "missing.txt", kept), 0);
    EXPECT_EQ(kept.magnitude, 7.0f);
    EXPECT_EQ(r.timeOffset, 3.0f);
}

TEST(WinHypocentre, WrittenHeaderReadsBack) {
    TempFolder folder;
    QZ_WaveData r;
    r.CreateTraces(1, 4);
    SetHeaderText(r.GetFileHeader()->ACQUISITION_DATE, "2024/06/01");
    SetHeaderText(r.GetFileHeader()->ACQUISITION_TIME, "00:00:30");
    // The source position is given as longitude, latitude and height in metres. A height of -8000
    // is therefore written as a depth of 8km, and -35.1234 as 35.1234S with the sign turned into a
    // letter.
    r.GetTrace(0)->SetSourceXyz(139.25, -35.1234, -8000.0);
    r.GetTraceHeader(0).SOU_MAG = 3.2;
    ASSERT_TRUE(WriteHypocenterHeader(folder / "ev.txt", r.GetFileHeader(), r.GetTraceList()));
    const std::string text = kelmu_test::ReadText(folder / "ev.txt");
    EXPECT_NE(text.find("ORIGIN_UTC : 2024/06/01 00:00:30\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LATITUDE : 35.1234S\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LONGITUDE : 139.2500E\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DEPTH : 8km\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M : 3.2\n"), std::string::npos) << text;
    QZ_WaveDataWin w;
    HypocentreRecord h;
    ASSERT_EQ(w.ReadHypocenterHeader(folder / "ev.txt", h), 1);
    EXPECT_EQ(w.timeOffset, 0.0f);
    EXPECT_DOUBLE_EQ(h.latitude, -35.1234);
    EXPECT_NEAR(h.second, 30.0f, 1e-3f);
    // The folder does not exist and is not created, so the write reports failure.
    EXPECT_FALSE(WriteHypocenterHeader(folder / "missing/ev.txt", r.GetFileHeader(), r.GetTraceList()));
}

TEST(WinHypocentre, TheReaderFillsTheRecordsEvent) {
    TempFolder folder;
    WriteBytes(folder / "10030302.00", WinMinute(10, 3, 3, 2, 0, 2, {{0xa1, 4}}));
    WriteText(folder / "10030302.00.ch", TableLine(0xa1, "AB", "U"));
    // The event file carries the name of the data file with .txt in place of the minute ending,
    // and Read finds it without being told.
    WriteText(folder / "10030302.txt", "ORIGIN_UTC : 2010/03/03 01:59:50\nLATITUDE : 36.0N\nLONGITUDE : "
                                       "140.0E\nDEPTH : 10\nM : 5.0\n");
    QZ_WaveDataWin r;
    ASSERT_EQ(r.Read(folder / "10030302.00", 1, 0, 0), 1);
    ASSERT_TRUE(r.readerLink);
    EXPECT_EQ(r.readerLink->magnitude, 5.0f);
    // The depth of 10 km is kept as a height in metres, hence the minus sign; index 1 holds the
    // latitude.
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).SOURCE_LOCATION[2], -10000.0);
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).SOURCE_LOCATION[1], 36.0);
    EXPECT_EQ(r.GetTraceHeader(0).SOU_MAG, 5.0);
    EXPECT_TRUE(std::filesystem::exists(folder / "phase.txt"));
}

// ---- Tokens ----

TEST(WinSideFiles, ReadFileTokenSkipsLeadingSeparators) {
    TempFolder folder;
    WriteText(folder / "t.txt", ",,\tabc,de\tf,,");
    std::FILE* f = std::fopen((folder / "t.txt").c_str(), "r");
    ASSERT_TRUE(f);
    char buffer[3];
    char* end = ReadFileToken(f, buffer, sizeof buffer, ',');
    EXPECT_STREQ(buffer, "ab"); // cut to the buffer
    EXPECT_EQ(end, buffer + 2);
    char big[16];
    // The "c" that did not fit into the small buffer went with its token, so this call starts at
    // "de". A tab ends a token just as the given comma does, which is why "f" comes separately.
    ReadFileToken(f, big, sizeof big, ',');
    EXPECT_STREQ(big, "de");
    ReadFileToken(f, big, sizeof big, ',');
    EXPECT_STREQ(big, "f");
    // The two commas left are skipped as leading separators, and the file ends before a token
    // starts. The result is an empty text and a pointer to the start of the buffer, which a caller
    // can use to detect the end.
    EXPECT_EQ(ReadFileToken(f, big, sizeof big, ','), big); // the end of the file
    EXPECT_STREQ(big, "");
    std::fclose(f);
}

// ---- Navigation ----

std::string MinutePath(const std::string& root, int yy, int mm, int dd, int hh, int mi) {
    char text[64];
    // For 23:59 on 31 March 2010 this gives 100331/10033123/10033123.59: a day folder, an hour
    // folder and the minute as the ending. The text is appended directly, so root must end with a
    // separator.
    std::snprintf(text, sizeof text, "%02d%02d%02d/%02d%02d%02d%02d/%02d%02d%02d%02d.%02d", yy, mm, dd, yy,
                  mm, dd, hh, yy, mm, dd, hh, mi);
    return root + text;
}

// A minute file of seconds blocks of 4 samples; with table its channel table beside it.
void WriteMinute(const std::string& path, int yy, int mm, int dd, int hh, int mi, unsigned id, int base,
                 int seconds, bool table) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, WinMinute(yy, mm, dd, hh, mi, seconds, {{id, 4}}, base));
    if (table)
        WriteText(path + ".ch", TableLine(id, "AB", "U"));
}

TEST(WinNavigation, MinuteFilesStepAcrossTheDayAndAppend) {
    TempFolder folder;
    const std::string root = folder.Path();
    const std::string late = MinutePath(root, 10, 3, 31, 23, 59);
    const std::string next = MinutePath(root, 10, 4, 1, 0, 0);
    WriteMinute(late, 10, 3, 31, 23, 59, 0xa1, 0, 60, true);
    WriteMinute(next, 10, 4, 1, 0, 0, 0xa1, 1000, 60, true);
    QZ_WaveDataWin r;
    ASSERT_EQ(r.Read(late, 1, 0, 0), 1);
    // Sixty seconds at 4 samples each. An append brings this to 480, while a step to another file
    // replaces the samples and goes back to 240.
    ASSERT_EQ(r.GetTraceSampleCount(0), 240);
    ASSERT_EQ(r.AppendNextFile(), 1);
    EXPECT_EQ(r.GetTraceSampleCount(0), 480);
    EXPECT_EQ(r.GetTraceSamples(0)[240], 1000.0f);
    EXPECT_EQ(r.GetPathName(), late);
    EXPECT_EQ(r.AppendNextFile(), 0); // 00:01 does not exist
    EXPECT_EQ(r.GetTraceSampleCount(0), 480);
    // Appending left the path name at 23:59, so Next opens 00:00, the minute that was just
    // appended, and not the one after it.
    ASSERT_EQ(r.OpenNextEvent(1, 0), 1);
    EXPECT_EQ(r.GetPathName(), next);
    EXPECT_EQ(r.GetTraceSamples(0)[0], 1000.0f);
    EXPECT_STREQ(r.GetFileHeader()->ACQUISITION_DATE, "2010/04/01");
    ASSERT_EQ(r.OpenNextEvent(-1, 0), 1);
    EXPECT_EQ(r.GetPathName(), late);
    // A minute that does not exist leaves the record.
    ASSERT_EQ(r.OpenNextEvent(-1, 0), -1);
    EXPECT_EQ(r.GetPathName(), late);
    EXPECT_EQ(r.GetTraceSampleCount(0), 240);
    QZ_WaveDataWin unnamed;
    // The name holds no date or time from which a neighbour could be worked out, so stepping gives
    // -1 and appending 0.
    unnamed.SetPathName("x.00");
    EXPECT_EQ(unnamed.OpenNextEvent(1, 0), -1);
    EXPECT_EQ(unnamed.AppendNextFile(), 0);
}

TEST(WinNavigation, AFlatSeriesWithoutTablesAsksOnceAndSteps) {
    // Three minutes side by side in one folder, no table beside them: the table chosen for the first
    // serves the series, and Next and Previous find the neighbours in the folder.
    TempFolder folder;
    std::vector<std::string> minutes;
    for (int mi = 0; mi < 3; ++mi) {
        minutes.push_back(folder / ("10030302.0" + std::to_string(mi)));
        WriteMinute(minutes.back(), 10, 3, 3, 2, mi, 0xa1, 1000 * mi, 60, false);
    }
    // The table's name matches neither a data file nor a station, so it is reached only through
    // the dialog, which has this one answer queued.
    const std::string table = WriteText(folder / "net.ch", TableLine(0xa1, "AB", "U"));
    platform::ScriptedFileDialogs dialogs;
    platform::ScopedFileDialogs installed(dialogs);
    dialogs.QueueFile(table);
    QZ_WaveDataWin r;
    ASSERT_EQ(r.Read(minutes[0], 1, 0, 0), 1);
    ASSERT_EQ(dialogs.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs.FileRequests()[0].initialFolder, folder.Path());
    EXPECT_EQ(dialogs.FileRequests()[0].filter, "Channel table file(*.ch;*.chtbl;*.cnf)|*.ch;*.chtbl;*.cnf||");
    ASSERT_EQ(r.AppendNextFile(), 1);
    ASSERT_EQ(r.AppendNextFile(), 1);
    EXPECT_EQ(r.AppendNextFile(), 0); // no fourth minute
    EXPECT_EQ(r.GetTraceSampleCount(0), 720);
    EXPECT_EQ(r.GetTraceSamples(0)[480], 2000.0f);
    // The record now spans three minutes but still carries the name of the first, so Next opens
    // the second minute alone.
    ASSERT_EQ(r.OpenNextEvent(1, 0), 1);
    EXPECT_EQ(r.GetPathName(), minutes[1]);
    EXPECT_EQ(r.GetTraceSamples(0)[0], 1000.0f);
    ASSERT_EQ(r.OpenNextEvent(-1, 0), 1);
    EXPECT_EQ(r.GetPathName(), minutes[0]);
    EXPECT_EQ(r.OpenNextEvent(-1, 0), -1);
    // Still one request after all the appends and steps: the table picked at first is reused and
    // the user is not asked again.
    EXPECT_EQ(dialogs.FileRequests().size(), 1u);
}

TEST(WinNavigation, WindowsOfSeveralStations) {
    TempFolder folder;
    const std::string root = folder.Path();
    // Each minute has only two seconds of 4 samples, so a minute adds 8 samples per station. The
    // base carries the minute, times 100 for ST1 and times 1000 for ST2, so a value tells both
    // station and minute.
    for (int mi = 30; mi < 34; ++mi) {
        WriteMinute(MinutePath(root + "ST1/DATA/SHORT/", 24, 6, 1, 12, mi), 24, 6, 1, 12, mi, 0xa1, mi * 100,
                    2, false);
        WriteMinute(MinutePath(root + "ST2/DATA/SHORT/", 24, 6, 1, 12, mi), 24, 6, 1, 12, mi, 0xb1, mi * 1000,
                    2, false);
    }
    // The tables of the tree: one per station folder.
    WriteText(root + "ST1/ST1.ch", TableLine(0xa1, "ST1", "U"));
    WriteText(root + "ST2/ST2.ch", TableLine(0xb1, "ST2", "U"));
    // A folder whose name starts with a dot lies beside the stations; the two traces below show
    // that it adds none and does not stop the read.
    std::filesystem::create_directories(root + ".hidden");
    QZ_WaveDataWin r;
    ASSERT_EQ(r.ReadContinuous(root, "2406011230", 2), 1);
    ASSERT_EQ(r.GetTraceCount(), 2);
    EXPECT_STREQ(r.GetTraceHeader(0).LINE_ID, "ST1:EHZ");
    EXPECT_STREQ(r.GetTraceHeader(1).LINE_ID, "ST2:EHZ");
    ASSERT_EQ(r.GetTraceSampleCount(1), 16);
    EXPECT_EQ(r.GetTraceSamples(1)[8], 31000.0f); // the second minute follows the first
    // A window is named by its root, three dots, the start time and the number of minutes after
    // the underscore. Next adds that number to the start, so 1230_2 becomes 1232_2.
    r.SetPathName(root + "...2406011230_2");
    ASSERT_EQ(r.OpenNextEvent(1, 0), 1);
    EXPECT_EQ(r.GetPathName(), root + "...2406011232_2");
    EXPECT_EQ(r.GetTraceSamples(0)[0], 3200.0f);
    ASSERT_EQ(r.AppendNextFile(), 0); // 12:34 does not exist
    ASSERT_EQ(r.OpenNextEvent(-1, 0), 1);
    // An append takes the minute just after the window, 12:32, and raises the count in the name
    // from 2 to 3. The start stays the same, and the samples grow from 16 to 24.
    ASSERT_EQ(r.AppendNextFile(), 1);
    EXPECT_EQ(r.GetPathName(), root + "...2406011230_3");
    EXPECT_EQ(r.GetTraceSampleCount(0), 24);
    EXPECT_EQ(r.GetTraceSamples(0)[16], 3200.0f);
    // A window of more than nine minutes steps by all of them (the tree ends after four).
    r.SetPathName(root + "...2406011240_10");
    ASSERT_EQ(r.OpenNextEvent(-1, 0), 1);
    EXPECT_EQ(r.GetPathName(), root + "...2406011230_10");
    // Only 12:30 to 12:33 exist, so the ten-minute window holds 4 * 8 = 32 samples, yet keeps its
    // full length in the name. The next append therefore looks for 12:40 and not for 12:34.
    EXPECT_EQ(r.GetTraceSampleCount(0), 32);
    EXPECT_EQ(r.AppendNextFile(), 0); // 12:40 does not exist
    EXPECT_EQ(r.GetPathName(), root + "...2406011230_10");
    // The open road reads such a window by its name.
    OpenedRecord opened = OpenRecordFile(root + "...2406011230_2");
    ASSERT_NE(opened.record, nullptr) << opened.error;
    EXPECT_EQ(opened.className, "QZ_WaveDataWin");
    EXPECT_EQ(opened.record->GetTraceCount(), 2);
    EXPECT_EQ(opened.record->GetTraceSampleCount(1), 16);
    EXPECT_EQ(opened.record->GetPathName(), root + "...2406011230_2");
    EXPECT_EQ(OpenRecordFile(root + "...2406011300_1").record, nullptr);
    // The time in the name needs its minutes: eight digits stop at the hour and no record is
    // opened.
    EXPECT_EQ(OpenRecordFile(root + "...24060112").record, nullptr);
    // No station folder holds the minute: nothing changes.
    kelmu_test::MarkRecord(r);
    EXPECT_EQ(r.ReadContinuous(root, "2406011300", 1), 0);
    EXPECT_TRUE(kelmu_test::RecordMarked(r));
    EXPECT_EQ(r.ReadContinuous(root, "24060112", 1), 0);
}

Bytes W32File(int year, int month, int day, int hour, int minute, int seconds, unsigned id, int base) {
    Bytes file{0x0A, 0x02, 0x00, 0x00};
    for (int s = 0; s < seconds; ++s) {
        // This time is never used: the first ten bytes of the WIN block, its length and time, are
        // cut off below, and the WIN32 header carries the real time instead.
        const int t[6] = {0, 0, 0, 0, 0, 0};
        const Bytes win = WinSecond(t, {{id, 4}}, base + 10 * s);
        Bytes body;
        Put16(body, 0x0102);
        body.insert(body.end(), win.begin() + 10, win.end());
        Put16(file, static_cast<unsigned>(Bcd(year / 100) << 8 | Bcd(year % 100)));
        Put16(file, static_cast<unsigned>(Bcd(month) << 8 | Bcd(day)));
        Put16(file, static_cast<unsigned>(Bcd(hour) << 8 | Bcd(minute)));
        Put16(file, static_cast<unsigned>(Bcd(s) << 8));
        Put32(file, 10);
        // The length covers the channel data only, unlike a WIN block, which counts its own
        // header. At rate 4 that is 2 + 2 + 2 + 4 + 3 = 13 bytes, including the two bytes put
        // before the channel id.
        Put32(file, static_cast<std::uint32_t>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

TEST(W32Navigation, ContinuousFilesByTheirMinute) {
    TempFolder folder;
    WriteBytes(folder / "202406302359.cnt", W32File(2024, 6, 30, 23, 59, 60, 0x11, 0));
    WriteBytes(folder / "202407010000.cnt", W32File(2024, 7, 1, 0, 0, 60, 0x11, 5000));
    // One table under this fixed name serves the folder: both .cnt files and the .evt file below
    // are read with it, and none has a table of its own.
    WriteText(folder / "Chn_table.ch", TableLine(0x11, "S1", "U"));
    QZ_WaveDataW32 r;
    ASSERT_EQ(r.Read(folder / "202406302359.cnt", 1, 0, 0), 1);
    r.SetPathName(folder / "202406302359.cnt");
    ASSERT_EQ(r.GetTraceSampleCount(0), 240);
    ASSERT_EQ(r.AppendNextFile(), 1);
    EXPECT_EQ(r.GetTraceSampleCount(0), 480);
    EXPECT_EQ(r.GetTraceSamples(0)[240], 5000.0f);
    EXPECT_EQ(r.GetPathName(), folder / "202406302359.cnt");
    // The neighbour is worked out from the twelve digits of the name, across the end of the month:
    // one minute after 202406302359 is 202407010000.
    ASSERT_EQ(r.OpenNextEvent(1, 0), 1);
    EXPECT_EQ(r.GetPathName(), folder / "202407010000.cnt");
    EXPECT_STREQ(r.GetFileHeader()->ACQUISITION_DATE, "2024/07/01");
    // A failed step or append leaves the opened record as it was, so the 240 samples are still
    // there afterwards.
    EXPECT_EQ(r.OpenNextEvent(1, 0), -1);
    EXPECT_EQ(r.AppendNextFile(), 0);
    EXPECT_EQ(r.GetTraceSampleCount(0), 240);
    // Event files are not stepped.
    WriteBytes(folder / "202407010000.evt", W32File(2024, 7, 1, 0, 0, 2, 0x11, 0));
    QZ_WaveDataW32 e;
    ASSERT_EQ(e.Read(folder / "202407010000.evt", 1, 0, 0), 1);
    EXPECT_EQ(e.OpenNextEvent(1, 0), -1);
    EXPECT_EQ(e.AppendNextFile(), 0);
    EXPECT_EQ(e.GetTraceSampleCount(0), 8);
}

TEST(W32Hypocentre, JapanTimeOriginSetsTheStartAndDelays) {
    TempFolder folder;
    WriteBytes(folder / "ev.evt", W32File(2024, 7, 1, 9, 0, 2, 0x11, 0));
    WriteText(folder / "Chn_table.ch", TableLine(0x11, "S1", "U"));
    WriteText(folder / "ev.txt", "ORIGIN_JST : 2024/07/01 08:59:50\nLATITUDE : 35.0N\nLONGITUDE : 139.0E\n"
                                 "DEPTH : 20\nM : 2.5\n");
    QZ_WaveDataW32 r;
    ASSERT_EQ(r.Read(folder / "ev.evt", 1, 0, 0), 1);
    EXPECT_EQ(r.timeOffset, 9.0f);
    // The data start at 09:00 Japan time, which is 00:00 UTC on the same day. The offset found in
    // the event file is thus applied to the trace times as well as to the origin.
    const double utc = JulianDay(2024, 7, 1, 0, 0, 0.0f, 0.0f);
    EXPECT_NEAR(r.GetTraceHeader(0).TIME_BEGIN, utc, 1e-7);
    // The origin is at 08:59:50 and the data begin at 09:00:00, so the first sample comes ten
    // seconds after it.
    EXPECT_NEAR(r.GetTraceHeader(0).DELAY, 10.0, 1e-3);
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).SOURCE_LOCATION[2], -20000.0);
    EXPECT_EQ(r.GetTraceHeader(0).SOU_MAG, 2.5);
    // The file header takes the origin's time in UTC and not the start of the data: 08:59:50 less
    // nine hours falls on the day before.
    EXPECT_STREQ(r.GetFileHeader()->ACQUISITION_DATE, "2024/06/30");
    EXPECT_STREQ(r.GetFileHeader()->ACQUISITION_TIME, "23:59:50.00");
}

// ---- WIN to SAC ----

TEST(WinToSac, HelpersOfTheConverter) {
    // 4-bit differences: 0x1F after a first sample of 100 gives 100, 101, 100.
    const Bytes block{0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 100, 0x1F, 0xAA};
    const unsigned char* p = block.data();
    std::int32_t out[4] = {};
    EXPECT_EQ(DecodeWinChannelBlock(p, block.data() + block.size(), out, true), 3);
    // The block takes 2 bytes of id, 2 of size and rate, 4 of first sample and 1 for two 4-bit
    // differences. The pointer stops after these nine and leaves 0xAA unread; the digit F counts
    // as -1, which brings 101 back to 100.
    EXPECT_EQ(p, block.data() + 9);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 101);
    EXPECT_EQ(out[2], 100);
    const Bytes bad{0x00, 0x01, 0x50, 0x03, 0, 0, 0, 0, 0};
    p = bad.data();
    // Size code 5 is not known, so the result is -1 and the pointer stays at the start of the
    // block.
    EXPECT_EQ(DecodeWinChannelBlock(p, bad.data() + bad.size(), out, true), -1);
    EXPECT_EQ(p, bad.data());
    const Bytes cut{0x00, 0x01, 0x40, 0x03, 0, 0, 0, 0, 0};
    p = cut.data();
    // Size code 4 means four bytes per difference. Three samples need eight bytes after the first
    // one, and only one is there, so the block is refused.
    EXPECT_EQ(DecodeWinChannelBlock(p, cut.data() + cut.size(), out, false), -1);

    struct Step {
        WinTime6 from;
        bool back;
        WinTime6 to;
    } steps[] = {
        {{{99, 12, 31, 23, 59, 59}}, false, {{0, 1, 1, 0, 0, 0}}},
        {{{12, 2, 28, 23, 59, 59}}, false, {{12, 2, 29, 0, 0, 0}}},
        {{{11, 2, 28, 23, 59, 59}}, false, {{11, 3, 1, 0, 0, 0}}},
        {{{10, 4, 30, 10, 0, 59}}, false, {{10, 4, 30, 10, 1, 0}}},
        {{{0, 1, 1, 0, 0, 0}}, true, {{99, 12, 31, 23, 59, 59}}},
        {{{12, 3, 1, 0, 0, 0}}, true, {{12, 2, 29, 23, 59, 59}}},
    };
    for (Step& s : steps) {
        WinTime6 t = s.from;
        AdvanceWinTime(t, s.back);
        EXPECT_EQ(CompareWinTime(t, s.to), 0) << s.from.field[0] << " " << s.from.field[1];
    }
    EXPECT_EQ(CompareWinTime({{10, 1, 1, 0, 0, 1}}, {{10, 1, 1, 0, 0, 0}}), 1);
    // The year decides before the fields after it are looked at, so December of year 9 is earlier
    // than January of year 10.
    EXPECT_EQ(CompareWinTime({{9, 12, 1, 0, 0, 1}}, {{10, 1, 1, 0, 0, 0}}), -1);
}

// A file that cannot be read gives an empty list, so the tests check the size before they index
// into it. The header goes back through h, overwriting what an earlier call put there.
std::vector<float> SacSamples(const std::string& path, SacHeader& h) {
    SacFloatBuffer s = ReadSacFile(path, h);
    return s ? std::vector<float>(s.get(), s.get() + h.npts) : std::vector<float>();
}

TEST(WinToSac, AnOutsideFileOfTwentyFourBitDifferences) {
    TempFolder folder;
    const std::string data = folder / "25112618_ch0000.24bits";
    // The recording is copied because the conversion looks for a table beside the data; this way
    // the table and the output stay in the temporary folder.
    WriteBytes(data, ReadBytes(DataPath("win", "25112618_ch0000.24bits")));
    WriteText(data + ".ch", TableLine(0, "ST1", "U"));
    std::filesystem::create_directories(folder / "out");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ConvertWinToSac(data, folder / "out", "", ""));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Reset the start time"), std::string::npos); // the name holds no time
    EXPECT_NE(err.find(" 0000"), std::string::npos);
    SacHeader h;
    const std::vector<float> s = SacSamples(folder / "out/ST1.uer", h);
    ASSERT_EQ(s.size(), 2000u);
    EXPECT_FLOAT_EQ(h.delta, 0.005f);
    EXPECT_EQ(h.cmpaz, 0.0f);
    EXPECT_EQ(h.cmpinc, 0.0f);
    EXPECT_EQ(h.nzyear, 2025); // two-digit years are of this century
    EXPECT_EQ(h.nzhour, 18);
    EXPECT_EQ(h.b, 0.0f);
    EXPECT_EQ(SacFieldText(h.kevnm), "25/11/26");
    // Within a second each sample adds a difference to the one before, so a single decoding error
    // shifts all that follow. The spread about the mean, divided by the full count, therefore
    // tests the samples together in one number.
    double mean = 0.0, sum = 0.0;
    for (float v : s)
        mean += v;
    mean /= s.size();
    for (float v : s)
        sum += (v - mean) * (v - mean);
    EXPECT_NEAR(std::sqrt(sum / s.size()), 62491.2874698, 1e-3);
}

TEST(WinToSac, HighRatesNamesOriginAndPaths) {
    TempFolder folder;
    // 12 seconds at 400 samples a second (more than ten seconds of 250), from the minute of the name.
    const std::string data = folder / "10030302.00";
    // Channel 0x7777 has data but no line in the table and gives no file. The first table line
    // writes its id as two halves, "12 3f", and still matches 0x123f.
    WriteBytes(data, WinMinute(10, 3, 3, 2, 0, 12, {{0x123f, 400}, {0x0a01, 2}, {0x7777, 3}}));
    WriteText(folder / "t.ch", "# comment\n"
                               "12 3f 1 0 ../../AB vn 16 24 1.0 m/s 1 1 0 1e-6 35.5 139.25 120\n"
                               "0a01 1 0 CD U 16 24 1.0 m/s 1 1 0 1e-6 36.0 140.0 5\n"
                               "\n"
                               "0b02 1 0 EF U 16 24 1.0 m/s 1 1 0 1e-6 36.0 140.0 5\n");
    WriteText(folder / "origin.txt", "10 3 3 1 59 30.25 36.1 140.2 -1.5\n");
    std::filesystem::create_directories(folder / "out");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ConvertWinToSac(data, folder / "out", folder / "origin.txt", folder / "t.ch"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("start:100303 020000"), std::string::npos);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Reset"), std::string::npos);
    int files = 0;
    // The whole temporary folder is searched, not just out/, so that a file placed elsewhere by
    // the "../../" in the station name would be counted too.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.Path()))
        files += e.path().extension() == ".nerv" || e.path().extension() == ".uer" ? 1 : 0;
    EXPECT_EQ(files, 2); // both inside out/, the table's third line was never read
    const std::string ab = folder / ("out/" + SafeFileNamePart("../../AB") + ".nerv");
    SacHeader h;
    const std::vector<float> s = SacSamples(ab, h);
    ASSERT_EQ(s.size(), 4800u);
    EXPECT_FLOAT_EQ(h.delta, 1.0f / 400);
    // The last sample of each second needs all 399 differences before it to be right, and its
    // place shows that no second was lost: in second 11, index 4799 holds 110 + 399 = 509.
    for (int sec = 0; sec < 12; ++sec)
        ASSERT_EQ(s[sec * 400 + 399], 10.0f * sec + 399) << sec;
    EXPECT_EQ(h.cmpaz, 0.0f);
    EXPECT_EQ(h.cmpinc, 90.0f);
    EXPECT_EQ(h.nzyear, 2010);
    EXPECT_EQ(h.nzhour, 1);
    EXPECT_EQ(h.nzmin, 59);
    EXPECT_EQ(h.nzsec, 30);
    EXPECT_EQ(h.nzmsec, 250);
    // With an origin file the header's reference time is the origin, 01:59:30.25. The data start
    // at 02:00:00, so b is the 29.75 seconds between them; without an origin it was 0.
    EXPECT_FLOAT_EQ(h.b, 29.75f);
    EXPECT_FLOAT_EQ(h.evel, -1.5f);
    EXPECT_FLOAT_EQ(h.stlo, 139.25f);
    const std::vector<float> cd = SacSamples(folder / "out/CD.uer", h);
    EXPECT_EQ(cd.size(), 24u);
    // A missing table or WIN file is a failure.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ConvertWinToSac(data, folder / "out", "", folder / "none.ch"));
    EXPECT_FALSE(ConvertWinToSac(folder / "none.00", folder / "out", "", folder / "t.ch"));
    testing::internal::GetCapturedStderr();
}

TEST(WinToSac, AGapEndsTheConversionAfterTheSecondsBeforeIt) {
    TempFolder folder;
    Bytes file = WinMinute(10, 3, 3, 2, 0, 3, {{0xa1, 4}});
    // This block is at 02:01:00, while the three seconds before it end at 02:00:02, so the
    // expected 02:00:03 never comes.
    const Bytes late = WinMinute(10, 3, 3, 2, 1, 1, {{0xa1, 4}});
    file.insert(file.end(), late.begin(), late.end());
    const std::string data = folder / "10030302.00";
    WriteBytes(data, file);
    WriteText(data + ".ch", TableLine(0xa1, "AB", "U"));
    testing::internal::CaptureStderr();
    // A gap is not a failure: the call returns true and the seconds read up to that point are
    // written.
    ASSERT_TRUE(ConvertWinToSac(data, folder.Path(), "", ""));
    testing::internal::GetCapturedStderr();
    SacHeader h;
    const std::vector<float> s = SacSamples(folder / "AB.uer", h);
    EXPECT_EQ(h.npts, 12); // three seconds decoded
    EXPECT_FLOAT_EQ(h.delta, 0.25f);
}

} // namespace

namespace {

// Cut and damaged WIN files end the conversion cleanly, whatever they hold.
TEST(WinToSac, CutAndDamageSweep) {
    TempFolder folder;
    const std::string good = folder / "25112618_ch0000.24bits";
    WriteBytes(good, ReadBytes(DataPath("win", "25112618_ch0000.24bits")));
    // The table is passed by name, so the changed copies need none beside them.
    const std::string table = folder / "t.ch";
    WriteText(table, TableLine(0, "ST1", "U"));
    const std::string out = folder / "out";
    std::filesystem::create_directories(out);
    kelmu_test::SweepOptions options;
    options.mayReadFrom = 0; // a cut file converts the seconds it holds
    options.flipBytes = 64;  // the first block's length, time and channel header
    // The many conversions print to both streams; capturing keeps that out of the test log, and
    // each capture must be taken again at the end to release the stream.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    kelmu_test::CutAndDamageSweep(
        [&](const std::string& path) {
            const bool ok = ConvertWinToSac(path, out, "", table);
            bool consistent = true;
            if (ok) {
                SacHeader h{};
                // The undamaged recording has 2000 samples, so a cut or damaged copy must not give
                // more. Fewer are fine, and so is none.
                consistent = SacSamples(out + "/ST1.uer", h).size() <= 2000;
            }
            return kelmu_test::ReadOutcome{ok, true, consistent};
        },
        good, options);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

} // namespace
