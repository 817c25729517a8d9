// The station record and its text file.

#include "wave/station.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every test works in a directory of its own: SetUp creates it, Write puts files into it, and
// TearDown deletes it with whatever is inside, so no test sees another's files.
class StationFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id separates test runs going on at the same time, and the test name
        // separates the tests within one run.
        dir_ = fs::temp_directory_path() / ("kelmu_station_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code reports a failed removal through ec instead of throwing,
        // so leftovers on disk don't turn a passed test into a failed one.
        fs::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string path = (dir_ / name).string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path reaches the reader. Binary mode keeps "\r\n" and "\n" exactly
        // as the test spelled them.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path dir_;
};

// The numbers 139.5, 35.25, 120.5, 171.5 and 2.25 are exact in binary, so the reading test can
// compare floats with EXPECT_EQ.
const char* const kStationFile = "PONDRIX_STATION file of the borehole array\n"
                                 "NET    =JP\n"
                                 "CODE   =ABC01\n"
                                 "LOCATION=139.5 35.25 120.5\n"
                                 "SENSOR  =L-4C\n"
                                 "SENSITIV=171.5 V/(m/s)\n"
                                 "Mfp_C   =2.25\n"
                                 "RECORDER=DataMark\n"
                                 "AD_BIT  =24\n"
                                 "NOTE    =surface vault\n";

} // namespace

TEST(StationTest, NewStationHasTheStartValues) {
    CStationObj s("JP", "ABC");
    EXPECT_EQ(s.NET, "JP");
    EXPECT_EQ(s.CODE, "ABC");
    EXPECT_EQ(s.stationId, "JPABC");
    EXPECT_EQ(s.GetIdText(), "JPABC");
    // -181 lies outside the range of real longitudes, so it marks a position that was not set. The
    // file tests below rely on it to show that a location was left alone.
    EXPECT_EQ(s.longitude, -181.0f);
    EXPECT_EQ(s.latitude, 0.0f);
    EXPECT_EQ(s.SENSITIV, 1.0f);
    EXPECT_EQ(s.Mfp_C, 1.5f);
    EXPECT_EQ(s.SENSOR, "Unknown");
    EXPECT_EQ(s.sensitivityUnit, "Unknown");
    EXPECT_EQ(s.RECORDER, "Unknown");
    EXPECT_STREQ(s.locationCode, "99555");
    EXPECT_STREQ(s.componentName, "???");
    EXPECT_EQ(s.NOTE, "");
    EXPECT_EQ(s.marked, 0);
    EXPECT_EQ(s.fromFile, 0);
    EXPECT_EQ(s.AD_BIT, 0);
}

// The source gets values that differ from the start values, so a field that was skipped can be
// told from one that was copied.
TEST(StationTest, CopyLeavesOutTheResponseBestRatiosAndCounters) {
    CStationObj a("NL", "HGN");
    a.longitude = 4.3f;
    a.latitude = 52.2f;
    a.elevation = 50.0f;
    a.SENSOR = "STS-2";
    a.sensitivityUnit = "V/(m/s)";
    a.RECORDER = "Q330";
    a.NOTE = "vault";
    a.noteExtra = "second";
    a.pickP = 12.5f;
    a.ampS = 3.0f;
    a.spare1 = 7.0f;
    a.marked = 1;
    a.fromFile = 1;
    std::strcpy(a.componentName, "BHZ");
    a.pzValue = 100.0f;
    a.bestSnP = 9.0f;
    a.bestSnS = 8.0f;
    a.respA = a.respB = a.respC = 5.0f;
    for (int i = 0; i < 8; ++i)
        a.counters[i] = static_cast<std::int16_t>(i + 1);

    CStationObj b("", "");
    // With 1 to 8 in the source and 40 in the target, each counter shows what happened to it: i +
    // 1 means copied, 0 means cleared, 40 means untouched.
    for (int i = 0; i < 8; ++i)
        b.counters[i] = 40;
    EXPECT_EQ(&b.CopyFrom(a), &b);
    EXPECT_EQ(b.stationId, "NLHGN");
    EXPECT_EQ(b.NET, "NL");
    EXPECT_EQ(b.longitude, 4.3f);
    EXPECT_EQ(b.SENSOR, "STS-2");
    EXPECT_EQ(b.noteExtra, "second");
    EXPECT_EQ(b.pickP, 12.5f);
    EXPECT_EQ(b.spare1, 7.0f);
    EXPECT_EQ(b.marked, 1);
    EXPECT_STREQ(b.componentName, "BHZ");
    EXPECT_EQ(b.pzValue, 0.0f);
    EXPECT_EQ(b.bestSnP, 0.0f);
    EXPECT_EQ(b.bestSnS, 0.0f);
    EXPECT_EQ(b.respC, 0.0f);
    EXPECT_EQ(b.counters[0], 0);
    EXPECT_EQ(b.counters[2], 0);
    EXPECT_EQ(b.counters[3], 40); // the others stay

    // The clone is a new object owned by the caller. Its counter 5 is 0, neither the source's 6
    // nor the 40 that b was given beforehand.
    std::unique_ptr<CStationObj> c = CStationObj::Clone(a);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->stationId, "NLHGN");
    EXPECT_EQ(c->RECORDER, "Q330");
    EXPECT_EQ(c->respA, 0.0f);
    EXPECT_EQ(c->counters[5], 0);
}

TEST_F(StationFileTest, ReadsEveryLineOfAStationFile) {
    CStationObj s("", "");
    ASSERT_EQ(s.ReadStationFile(Write("st.txt", kStationFile)), 1);
    EXPECT_EQ(s.NET, "JP");
    EXPECT_EQ(s.CODE, "ABC01");
    // The id is rebuilt from NET and CODE after reading; the constructor had joined two empty
    // strings.
    EXPECT_EQ(s.stationId, "JPABC01");
    EXPECT_EQ(s.longitude, 139.5f);
    EXPECT_EQ(s.latitude, 35.25f);
    EXPECT_EQ(s.elevation, 120.5f);
    EXPECT_EQ(s.SENSOR, "L-4C");
    EXPECT_EQ(s.SENSITIV, 171.5f);
    EXPECT_EQ(s.sensitivityUnit, "V/(m/s)");
    EXPECT_EQ(s.Mfp_C, 2.25f);
    EXPECT_EQ(s.RECORDER, "DataMark");
    EXPECT_EQ(s.AD_BIT, 24);
    EXPECT_EQ(s.NOTE, "surface"); // one word
    EXPECT_EQ(s.fromFile, 1);
}

TEST_F(StationFileTest, FileWithoutTheMarkerIsRefused) {
    CStationObj s("XX", "YY");
    std::string text = kStationFile;
    // Both texts are 15 characters long, so only the marker changes and the remaining lines stay
    // valid. The refusal therefore comes from the marker alone.
    text.replace(0, 15, "STATION_FILE   ");
    EXPECT_EQ(s.ReadStationFile(Write("other.txt", text)), 0);
    EXPECT_EQ(s.stationId, "XXYY");
    EXPECT_EQ(s.longitude, -181.0f);
    EXPECT_EQ(s.SENSOR, "Unknown");
    EXPECT_EQ(s.fromFile, 0);
    EXPECT_EQ(s.ReadStationFile((dir_ / "missing.txt").string()), 0);
    EXPECT_EQ(s.ReadStationFile(Write("empty.txt", "")), 0);
}

TEST_F(StationFileTest, ShortOrDamagedFileKeepsWhatItLacks) {
    CStationObj s("", "");
    // The "\r\n" endings check that no carriage return sticks to a value: NET must be exactly
    // "BO", and the blank CODE must come out empty.
    const std::string text = "PONDRIX_STATION\r\n"
                             "NET    =BO\r\n"
                             "CODE   =\r\n"
                             "LOCATION=12.5 abc\r\n"
                             "SENSOR  =Geophone\r\n"
                             "SENSITIV=0.3\r\n";
    ASSERT_EQ(s.ReadStationFile(Write("short.txt", text)), 1);
    EXPECT_EQ(s.NET, "BO");
    EXPECT_EQ(s.CODE, "");
    EXPECT_EQ(s.stationId, "BO");
    EXPECT_EQ(s.longitude, -181.0f); // a line short of its three numbers changes nothing
    EXPECT_EQ(s.SENSOR, "Geophone");
    EXPECT_FLOAT_EQ(s.SENSITIV, 0.3f);
    EXPECT_EQ(s.sensitivityUnit, "Unknown");
    EXPECT_EQ(s.Mfp_C, 1.5f);
    EXPECT_EQ(s.RECORDER, "Unknown");
    // The marker is enough for the file to count as read, even with values absent.
    EXPECT_EQ(s.fromFile, 1);
}

TEST_F(StationFileTest, OverlongWordsDoNotOverrun) {
    CStationObj s("", "");
    const std::string longWord(400, 'W');
    // The key and its "=" take 8 of the 128 characters, which leaves 120 for the word. The other
    // 280 letters arrive as lines without a key and set nothing.
    const std::string text = "PONDRIX_STATION\nNET    =" + longWord + "\n";
    ASSERT_EQ(s.ReadStationFile(Write("long.txt", text)), 1);
    // Lines are read 128 characters at a time: the word is cut, the rest of it is the next line.
    EXPECT_EQ(s.NET, std::string(120, 'W'));
    EXPECT_EQ(s.CODE, "");
}
