/*
 * Reads earthquake catalogues in many text layouts and one binary form and compares the events
 * with known values. Most tests go through the local Read, which calls ReadCatalog on a fixture or
 * on a file written to a temporary folder and copies the events out of the list; tests of single
 * lines go through Parse. ReadCatalog reports success and file properties as bits of its result,
 * returns the time zone through a pointer and merges events into the list by time. File names
 * matter in the tests, because words in them choose layouts and switch on checks.
 */
#include "seismicity/catalog.h"

#include "platform/prompt.h"
#include "seismicity/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Fixtures and dates: tests/tools/catalog_reference.py (lines placed column by column, the ".equ"
// file written with Python's struct, dates worked out with datetime).

namespace {

// KELMU_TEST_DATA must be defined for the build as a string holding the test data folder.
std::string Fixture(const std::string& name) {
    return std::string(KELMU_TEST_DATA) + "/catalog/" + name;
}

using seismicity_test::ReadAll;
using seismicity_test::TempFolder;

// Expected values in the order in which the tables below list them. Rows for rejected lines leave
// it as {}, and their zeros are not compared.
struct Expected {
    int year, month, day, hour, minute;
    double second, latitude, longitude, depth, magnitude;
};

void ExpectEvent(const CatalogEvent& e, const Expected& x, const std::string& where) {
    // The checks run inside a helper, so without this trace a failure would not show which case it
    // came from.
    SCOPED_TRACE(where);
    EXPECT_EQ(e.year, x.year);
    EXPECT_EQ(e.month, x.month);
    EXPECT_EQ(e.day, x.day);
    EXPECT_EQ(e.hour, x.hour);
    EXPECT_EQ(e.minute, x.minute);
    // Seconds have the widest tolerance, 1e-4, which leaves room for the rounding of stored and
    // carried times.
    EXPECT_NEAR(e.second, x.second, 1e-4);
    EXPECT_NEAR(e.latitude, x.latitude, 1e-6);
    EXPECT_NEAR(e.longitude, x.longitude, 1e-6);
    EXPECT_NEAR(e.depth, x.depth, 1e-5);
    EXPECT_NEAR(e.magnitude, x.magnitude, 1e-5);
}

// Reads a whole catalogue into an empty list. No area means no limits on position, and a maxEvents
// of 0 means no limit on the count.
std::vector<CatalogEvent> Read(const std::string& path, int* result = nullptr, float* zone = nullptr,
                               const CatalogArea* area = nullptr, int maxEvents = 0) {
    CatalogEventList list;
    CatalogEvent minimum, maximum;
    // 0 is passed in as the caller's zone, so the times of a file that names no zone are taken as
    // UTC.
    float tz = 0.0f;
    const int r = ReadCatalog(path, list, minimum, maximum, &tz, area, maxEvents);
    if (result)
        *result = r;
    if (zone)
        *zone = tz;
    std::vector<CatalogEvent> out;
    for (const auto& e : list)
        out.push_back(*e);
    return out;
}

// Runs one line through the parser without a file. The parser is given a copy, so literals and
// lines that are needed again can be passed.
int Parse(const std::string& text, int layout, CatalogEvent& e, bool ddmm = false) {
    std::string line = text;
    const double reference[2] = {0.0, 0.0};
    return ParseCatalogLine(line, layout, e, reference, 0, 0, 0, 0, ddmm);
}

} // namespace

// The file's name words and first line choose the layout; every fixture holds one line of it.
TEST(CatalogReader, EachLayoutFromItsNameOrFirstLine) {
    struct Case {
        const char* file;
        int count;
        Expected first;
    };
    // Rows with a count of 2 hold a second line that later tests examine. mseis.txt and
    // mseis_h.txt give the same event except for the sign of the depth.
    const Case cases[] = {
        {"pde.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"usgs.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"iso.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"slash.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"anss.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"zmap.txt", 1, {2001, 2, 3, 4, 5, 0.0, 35.5, 139.25, 10, 4.5}},
        {"mseis.txt", 1, {2001, 2, 3, 4, 5, 0.0, 36.0107976, 140.02335649328924, 0.25, 1.5}},
        {"mseis_h.txt", 1, {2001, 2, 3, 4, 5, 0.0, 36.0107976, 140.02335649328924, -0.25, 1.5}},
        {"CSI_list.txt", 2, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"Hi-net_list.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"SCSN_list.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, -117.25, 12.5, 3.2}},
        {"SCEC_DC_list.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, -117.25, 12.5, 4.5}},
        {"grow_list.txt", 2, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"run_AE_.txt", 1, {2001, 2, 3, 16, 5, 6.0, 36.08137696, 140.14539837780762, 4.5, -1.5}},
        {"demo_PS0_.txt", 1, {2001, 2, 4, 6, 0, 0.0, 35.5, 139.25, 10, 4.5}},
        {"sample.loc", 2, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"omoDD.loc", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"omoDD_la_loD.loc", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"ddmm.txt", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
    };
    for (const Case& c : cases) {
        int result = 0;
        const auto events = Read(Fixture(c.file), &result);
        // The test has to stop here if the count is wrong, since events[0] is read next.
        ASSERT_EQ(static_cast<int>(events.size()), c.count) << c.file;
        EXPECT_EQ(result, kCatalogRead) << c.file;
        ExpectEvent(events[0], c.first, c.file);
    }
}

TEST(CatalogReader, LayoutSpecificFields) {
    const auto hinet = Read(Fixture("Hi-net_list.txt"));
    ASSERT_EQ(hinet.size(), 1u);
    EXPECT_FLOAT_EQ(hinet[0].errorNorth, 1.2f);
    EXPECT_FLOAT_EQ(hinet[0].errorEast, 1.5f);
    EXPECT_FLOAT_EQ(hinet[0].errorDepth, 2.0f);

    const auto grow = Read(Fixture("grow_list.txt"));
    ASSERT_EQ(grow.size(), 2u);
    EXPECT_EQ(grow[0].eventClass, 3);
    // In the long form both horizontal errors come out as 0.3; the short form below has separate
    // values for east and north.
    EXPECT_FLOAT_EQ(grow[0].errorEast, 0.3f);
    EXPECT_FLOAT_EQ(grow[0].errorNorth, 0.3f);
    EXPECT_FLOAT_EQ(grow[0].errorDepth, 0.4f);
    // The short form: errors after "rr:" (the third is dropped), the class after "ls=".
    EXPECT_EQ(grow[1].eventClass, 2);
    EXPECT_FLOAT_EQ(grow[1].errorEast, 0.5f);
    EXPECT_FLOAT_EQ(grow[1].errorNorth, 0.6f);
    EXPECT_FLOAT_EQ(grow[1].errorDepth, 0.0f);

    const auto loc = Read(Fixture("sample.loc"));
    ASSERT_EQ(loc.size(), 2u); // the 9-value line is skipped
    EXPECT_FLOAT_EQ(loc[0].errorEast, 0.1f);
    EXPECT_FLOAT_EQ(loc[0].errorDepth, 0.3f);
    ExpectEvent(loc[1], {2001, 2, 3, 5, 5, 6.7, 35.6, 139.35, 11, 4.6}, "14 values");
    EXPECT_FLOAT_EQ(loc[1].errorNorth, 0.2f);

    const auto ae = Read(Fixture("run_AE_.txt"));
    ASSERT_EQ(ae.size(), 1u);
    EXPECT_EQ(ae[0].angle, -160); // 200 loses 360

    const auto csi = Read(Fixture("CSI_list.txt"));
    ExpectEvent(csi[1], {2001, 2, 3, 5, 5, 6.7, 35.6, 139.35, 11, 4.6}, "CSI blanks");
    for (const auto& e : csi)
        EXPECT_EQ(e.angle, -999);
}

TEST(CatalogReader, GeneralLayoutLines) {
    // The lines of the fixture and the rows of the table are read in step, so a line added to one
    // needs a row at the same place in the other.
    std::ifstream file(Fixture("general.txt"));
    std::string line;
    std::getline(file, line); // the header line
    struct Case {
        const char* what;
        int ok;
        Expected x;
    };
    // In the fixed columns the magnitude has two characters: 45 is 4.5, A5 is -1.5, a blank and 9
    // are 0.9, and two blanks are 0. Nine values without a magnitude give 0.1234, which stands for
    // a missing one. In the last row the longitude 190 becomes 190 - 360 = -170, and the 60
    // seconds carry into the next year.
    const Case cases[] = {
        {"fixed 45", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"fixed A5", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, -1.5}},
        {"fixed  9", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 0.9}},
        {"fixed blanks", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 0.0}},
        {"tabs", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"nine values", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 0.1234}},
        {".sacs", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"short .sacs", 0, {}},
        {"compact", 1, {2001, 2, 3, 4, 5, 6, 35.5, 139.25, 10, 4.5}},
        {"compact minutes", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"compact minutes, no depth", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, -10, 4.5}},
        {"ISO T", 1, {2001, 2, 3, 4, 5, 6.789, 35.5, 139.25, 10, 4.5}},
        {"short ISO T", 0, {}},
        {"hemispheres", 1, {2001, 2, 3, 4, 5, 6.7, -35.5, -139.25, 10, 4.5}},
        {"marker M", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"column 44", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 0, 4.5}},
        {"magnitude 9.5", 0, {}},
        {"keys", 1, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"starts with C", 0, {}},
        {"second 60, longitude 190", 1, {2002, 1, 1, 0, 0, 0.0, 35.5, -170.0, 10, 4.5}},
    };
    std::vector<CatalogEvent> events;
    for (const Case& c : cases) {
        // Ends the test if the fixture has fewer lines than the table.
        ASSERT_TRUE(std::getline(file, line)) << c.what;
        CatalogEvent e;
        ASSERT_EQ(Parse(line, kLayoutGeneral, e), c.ok) << c.what;
        if (c.ok)
            ExpectEvent(e, c.x, c.what);
        // Rejected lines are stored as well, so that an index into events equals the row number in
        // the table: 4 is the tab line, 6 the ".sacs" line and 17 the line with keys.
        events.push_back(e);
    }
    EXPECT_FLOAT_EQ(events[4].errorEast, 0.1f);
    EXPECT_FLOAT_EQ(events[4].errorDepth, 0.3f);
    EXPECT_FLOAT_EQ(events[6].errorEast, 0.1f);
    EXPECT_FLOAT_EQ(events[6].errorDepth, 0.3f);
    const CatalogEvent& keys = events[17];
    EXPECT_FLOAT_EQ(keys.errorEast, 0.1f);
    EXPECT_FLOAT_EQ(keys.errorNorth, 0.2f);
    EXPECT_FLOAT_EQ(keys.errorDepth, 0.3f);
    EXPECT_FLOAT_EQ(keys.omega, 2.5f);
    EXPECT_EQ(keys.eventClass, 4);
    // -1 means that the line gave no omega.
    EXPECT_FLOAT_EQ(events[0].omega, -1.0f);
    // Read as a file: every accepted line.
    EXPECT_EQ(Read(Fixture("general.txt")).size(), 16u);
}

TEST(CatalogReader, ShortSacsAndIsoLinesAreRejected) {
    CatalogEvent e;
    // The line ends after the latitude, so there is no position to store.
    EXPECT_EQ(Parse("2001 02 03 04 05 06.7 35.5 ev.sacs", 0, e), 0);
    CatalogEvent f;
    EXPECT_EQ(Parse("2001-02-03T04:05:06.789Z 35.5", 0, f), 0);
    CatalogEvent g;
    // The same start as the rejected line above, now with longitude, depth and magnitude.
    EXPECT_EQ(Parse("2001-02-03T04:05:06.789Z 35.5 139.25 10.0 4.5", 0, g), 1);
    CatalogEvent h; // the errors of a ".sacs" line may be missing
    EXPECT_EQ(Parse("2001 02 03 04 05 06.7 35.5 139.25 10.0 4.5 ev.sacs", 0, h), 1);
    EXPECT_FLOAT_EQ(h.errorEast, 0.0f);
}

TEST(CatalogReader, LineEdgeCases) {
    CatalogEvent e;
    ASSERT_EQ(Parse("2001-02-03T04:05:06.700Z,35.5,139.25,10,4.5", kLayoutIsoComma, e), 1);
    ExpectEvent(e, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}, "layout 11");
    // A line starting "PDE" is read as PDE whatever the code.
    CatalogEvent pde;
    ASSERT_EQ(Parse("PDE   2001 02 03 0405 06.70 35.500 139.250 10.0 4.5", kLayoutZmap, pde), 1);
    EXPECT_NEAR(pde.magnitude, 4.5, 1e-6);
    // ZMAP years may be decimal years: the whole year is kept.
    CatalogEvent zmap;
    // This layout starts with longitude and latitude, and the hour and minute come last, after
    // magnitude and depth.
    ASSERT_EQ(Parse("139.25 35.5 1990.4521 2 3 4.5 10.0 4 5", kLayoutZmap, zmap), 1);
    EXPECT_EQ(zmap.year, 1990);
    EXPECT_EQ(zmap.minute, 5);
    // Seconds of 60 carry through the minute, hour, day, month and year.
    CatalogEvent carry;
    ASSERT_EQ(Parse("2001\t12\t31\t23\t59\t60.0\t35.5\t139.25\t10.0\t4.5", 0, carry), 1);
    ExpectEvent(carry, {2002, 1, 1, 0, 0, 0.0, 35.5, 139.25, 10, 4.5}, "carry");
    // In turn: an empty line, a comment line, eight values without depth and magnitude, and a
    // magnitude of -5.5, too low to be accepted.
    for (const char* rejected : {"", "!2001 2 3 4 5 6.7 35.5 139.25 10.0 4.5", "2001 2 3 4 5 6.7 35.5 139.25",
                                 "2001/02/03 04:05:06.70 35.5 139.25 10.0 -5.5"}) {
        CatalogEvent r;
        EXPECT_EQ(Parse(rejected, 0, r), 0) << rejected;
    }
    // The event listing of the program: 9 values leave the magnitude missing, an 11th is the angle.
    CatalogEvent listing;
    std::string line = "2001\t2\t3\t4\t5\t6.7\t35.5\t139.25\t10.0";
    ASSERT_EQ(ParseEventListing(line, listing), 1);
    EXPECT_FLOAT_EQ(listing.magnitude, 0.1234f);
    EXPECT_EQ(listing.angle, -999);
    CatalogEvent angled;
    line = "2001\t2\t3\t4\t5\t60.0\t35.5\t139.25\t10.0\t4.5\t45.7 Cls=3";
    ASSERT_EQ(ParseEventListing(line, angled), 1);
    // The angle is stored as a whole number: 45.7 is cut to 45.
    EXPECT_EQ(angled.angle, 45);
    EXPECT_EQ(angled.eventClass, 3);
    // The 60 seconds of the line become minute 6 and second 0.
    EXPECT_EQ(angled.minute, 6);
    EXPECT_NEAR(angled.second, 0.0, 1e-4);
}

TEST(CatalogReader, BinaryCatalogueFromStruct) {
    const auto events = Read(Fixture("binary.equ"));
    // Three records; the cut record at the end is not one.
    ASSERT_EQ(events.size(), 3u);
    // A second of 6.5 has an exact binary form, so the value is not blurred by the file's number
    // format.
    ExpectEvent(events[0], {2001, 2, 3, 4, 5, 6.5, 35.5, 139.25, 10.0, 4.5}, "record 0");
    ExpectEvent(events[1], {2001, 2, 3, 5, 6, 7.25, -33.25, -169.5, 20.0, -1.2}, "record 1");
    ExpectEvent(events[2], {2002, 12, 31, 23, 59, 59.5, 45.0, 5.0, 0.5, 0.75}, "record 2");
    for (const auto& e : events) {
        EXPECT_EQ(e.angle, -999);
        EXPECT_FLOAT_EQ(e.omega, -1.0f);
    }
    // The limits stand in the order east, west, north, south: longitudes 5 to 10 and latitudes 40
    // to 45.
    const CatalogArea area{10, 5, 45, 40};
    const auto inside = Read(Fixture("binary.equ"), nullptr, nullptr, &area);
    // Record 2 lies at 45 north and 5 east, exactly on a corner of the area, and is kept.
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].year, 2002);
}

TEST(CatalogReader, AreaBoundsAreInclusive) {
    TempFolder dir;
    const std::string path = dir.Write("area.txt", "catalogue\n"
                                                   "2001 2 3 4 5 6.7 45.0 5.0 10.0 4.5\n"
                                                   "2001 2 3 4 6 6.7 45.0 4.99 10.0 4.5\n"
                                                   "2001 2 3 4 7 6.7 40.0 10.0 10.0 4.5\n"
                                                   "2001 2 3 4 8 6.7 45.01 6.0 10.0 4.5\n");
    const CatalogArea area{10, 5, 45, 40};
    const auto events = Read(path, nullptr, nullptr, &area);
    // Minutes 5 and 7 lie on opposite corners of the area. The other two miss it by 0.01 of a
    // degree, one in the west and one in the north.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].minute, 5);
    EXPECT_EQ(events[1].minute, 7);
    // Contains takes the longitude first and then the latitude.
    EXPECT_TRUE(area.Contains(5.0, 45.0));
    EXPECT_FALSE(area.Contains(4.99, 45.0));
}

TEST(CatalogReader, MaxEventsCountsTheEventsAlreadyInTheList) {
    TempFolder dir;
    std::string text = "catalogue\n";
    for (int i = 0; i < 8; ++i)
        text += "2001 2 3 4 " + std::to_string(10 + i) + " 0.0 35.5 139.25 10.0 4.5\n";
    const std::string path = dir.Write("many.txt", text);
    EXPECT_EQ(Read(path, nullptr, nullptr, nullptr, 0).size(), 8u);
    EXPECT_EQ(Read(path, nullptr, nullptr, nullptr, 3).size(), 3u);

    CatalogEventList list;
    for (int i = 0; i < 5; ++i) {
        auto e = std::make_unique<CatalogEvent>();
        // The five earlier events lie in 2000, so whatever is read from the file comes after them.
        e->year = 2000;
        e->month = 1;
        e->day = static_cast<std::uint8_t>(1 + i);
        list.push_back(std::move(e));
    }
    CatalogEvent minimum, maximum;
    float zone = 0;
    ASSERT_EQ(ReadCatalog(path, list, minimum, maximum, &zone, nullptr, 5), kCatalogRead);
    // The five events in the list already reach the limit of 5, yet one event of the eight is
    // still added before reading stops.
    EXPECT_EQ(list.size(), 6u);
}

TEST(CatalogReader, TimeOrderAndMergeIntoAnExistingList) {
    TempFolder dir;
    const std::string path = dir.Write("order.txt", "catalogue\n"
                                                    "2001 2 3 12 0 0.0 35.5 139.25 10.0 1.0\n"
                                                    "2001 2 3 6 0 0.0 35.5 139.25 10.0 2.0\n"
                                                    "2001 2 3 9 0 0.0 35.5 139.25 10.0 3.0\n"
                                                    "2001 2 3 12 0 0.0 35.5 139.25 10.0 4.0\n");
    auto events = Read(path);
    ASSERT_EQ(events.size(), 4u);
    // The hours in the file are 12, 6, 9 and 12, with magnitudes 1 to 4, so the magnitudes show
    // the new order.
    const float order[] = {2.0f, 3.0f, 1.0f, 4.0f}; // the same instant goes after the last
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(events[i].magnitude, order[i]);

    // Merging: an event of the old last day but earlier than its last event goes before it.
    CatalogEventList list;
    auto old = std::make_unique<CatalogEvent>();
    old->year = 2001;
    old->month = 2;
    old->day = 3;
    old->hour = 10;
    old->magnitude = 9.0f;
    list.push_back(std::move(old));
    const std::string later = dir.Write("later.txt", "catalogue\n"
                                                     "2001 2 3 8 0 0.0 35.5 139.25 10.0 2.0\n"
                                                     "2001 2 4 8 0 0.0 35.5 139.25 10.0 3.0\n");
    CatalogEvent minimum, maximum;
    float zone = 0;
    ASSERT_EQ(ReadCatalog(later, list, minimum, maximum, &zone, nullptr, 0), kCatalogRead);
    std::vector<float> magnitudes;
    for (const auto& e : list)
        magnitudes.push_back(e->magnitude);
    // The old event at 10:00 has magnitude 9. The new one at 8:00 of the same day goes before it,
    // and the one of the next day after it.
    EXPECT_EQ(magnitudes, (std::vector<float>{2.0f, 9.0f, 3.0f}));
}

TEST(CatalogReader, DuplicateCheckKeepsTheLargerErrorEast) {
    // Error values for the first two events, written as the eleventh column of their lines.
    struct Case {
        float firstError, secondError;
        float kept; // magnitude of the survivor
    };
    const Case cases[] = {
        {0.5f, 0.2f, 1.0f},    // the later one has the smaller error
        {0.2f, 0.5f, 2.0f},    // the earlier one has the smaller error
        {0.0005f, 0.5f, 1.0f}, // an earlier error below 0.001 removes the later one
    };
    TempFolder dir;
    for (const Case& c : cases) {
        // The three events lie at seconds 1, 4 and 10. The first two are 3 s apart and form a
        // pair; the third is 6 s after the second, beyond the limit of 5 s, and must survive in
        // each case.
        char text[512];
        std::snprintf(text, sizeof text,
                      "catalogue\n"
                      "2001\t2\t3\t4\t5\t1.0\t35.5\t139.25\t10.0\t1.0\t%g\t0\t0\n"
                      "2001\t2\t3\t4\t5\t4.0\t35.5\t139.25\t10.0\t2.0\t%g\t0\t0\n"
                      "2001\t2\t3\t4\t5\t10.0\t35.5\t139.25\t10.0\t3.0\t0.1\t0\t0\n",
                      c.firstError, c.secondError);
        const std::string path = dir.Write("dups_CKTIME.txt", text);
        // Catches the message in memory instead of showing it. It is declared before the scope
        // object, so it is destroyed after it and is there as long as the scope refers to it.
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter scope(prompter);
        const auto events = Read(path);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_FLOAT_EQ(events[0].magnitude, c.kept);
        EXPECT_FLOAT_EQ(events[1].magnitude, 3.0f);
        // One message reports the number of pairs found.
        ASSERT_EQ(prompter.Texts().size(), 1u);
        EXPECT_EQ(prompter.Texts()[0], "Detected 1 events of time interval < 5s with previous event");
    }
    // Without "CKTIME" in the name nothing is checked.
    platform::ScriptedPrompter quiet;
    platform::ScopedPrompter scope(quiet);
    const std::string plain = dir.Write("dups.txt", "catalogue\n"
                                                    "2001 2 3 4 5 1.0 35.5 139.25 10.0 1.0\n"
                                                    "2001 2 3 4 5 4.0 35.5 139.25 10.0 2.0\n");
    // The same 3 s gap as above, and both events stay.
    EXPECT_EQ(Read(plain).size(), 2u);
    EXPECT_TRUE(quiet.Texts().empty());
}

TEST(CatalogReader, TimeZoneAndCorrection) {
    TempFolder dir;
    const std::string line = "2001 2 3 4 5 6.7 35.5 139.25 10.0 4.5\n";
    // -1 is neither 9 nor 0, the two zones expected below, so it cannot pass for a result.
    float zone = -1;
    // A zone within +-12 h is returned and the events stay in local time.
    auto events = Read(dir.Write("cat_timezone900.txt", "catalogue\n" + line), nullptr, &zone);
    ASSERT_EQ(events.size(), 1u);
    // The digits in the file name are hours and minutes: 900 is 9 h.
    EXPECT_FLOAT_EQ(zone, 9.0f);
    ExpectEvent(events[0], {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}, "local");
    // Out of range: converted to UTC and the zone becomes 0.
    events = Read(dir.Write("cat_time_zone1300.txt", "catalogue\n" + line), nullptr, &zone);
    EXPECT_FLOAT_EQ(zone, 0.0f);
    // 1300 means 13 h: 4:05 less 13 h is 15:05 on the day before.
    ExpectEvent(events[0], {2001, 2, 2, 15, 5, 6.7, 35.5, 139.25, 10, 4.5}, "zone 13");
    // A time correction moves the events to UTC plus the correction, and the zone returned with them
    // is UTC (it used to stay 9).
    events = Read(dir.Write("corr.txt", "Time zone=9 Time correction=0.5\n" + line), nullptr, &zone);
    EXPECT_FLOAT_EQ(zone, 0.0f);
    // 4:05 less 9 h is 19:05 on the day before, and the correction of half an hour makes it 19:35.
    ExpectEvent(events[0], {2001, 2, 2, 19, 35, 6.7, 35.5, 139.25, 10, 4.5}, "correction");
    // The keys of a comment line count as well.
    events = Read(dir.Write("corr2.txt", "catalogue\n! Time zone: 13\n" + line), nullptr, &zone);
    EXPECT_FLOAT_EQ(zone, 0.0f);
    ExpectEvent(events[0], {2001, 2, 2, 15, 5, 6.7, 35.5, 139.25, 10, 4.5}, "comment zone");
}

// A catalogue in local time (UTC + 9 h) whose file names no zone: the caller's zone is the file's,
// and the times and the zone returned agree, local or UTC.
TEST(CatalogReader, CallersZoneAndCorrectedTimesAgree) {
    TempFolder dir;
    const std::string line = "2001 2 3 4 5 6.7 35.5 139.25 10.0 4.5\n";
    // One head line of a file, with the zone and the time that must come back for it.
    struct Case {
        const char* head;
        float zoneOut;
        Expected expected;
    };
    // The file's own zone wins over the caller's 9: in the last row 4:05 plus 3 h less 1 h is
    // 6:05, where the caller's zone would have given 18:05 on the day before.
    const Case cases[] = {
        {"catalogue\n", 9.0f, {2001, 2, 3, 4, 5, 6.7, 35.5, 139.25, 10, 4.5}},
        {"catalogue Time correction=0.5\n", 0.0f, {2001, 2, 2, 19, 35, 6.7, 35.5, 139.25, 10, 4.5}},
        {"catalogue Time zone=-3 Time correction=-1\n", 0.0f, {2001, 2, 3, 6, 5, 6.7, 35.5, 139.25, 10, 4.5}},
    };
    for (const Case& c : cases) {
        CatalogEventList list;
        CatalogEvent minimum, maximum;
        // The zone is both input and output, so it is set again for each case.
        float zone = 9.0f;
        ASSERT_EQ(
            ReadCatalog(dir.Write("local.txt", c.head + line), list, minimum, maximum, &zone, nullptr, 0),
            kCatalogRead);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FLOAT_EQ(zone, c.zoneOut) << c.head;
        ExpectEvent(*list.front(), c.expected, c.head);
    }
}

TEST(CatalogReader, FlagsSwapsAndCorrections) {
    TempFolder dir;
    const std::string line = "2001\t2\t3\t4\t5\t6.7\t35.5\t139.25\t10.0\t4.5\t1.5\t1.2\t0\n";
    int result = 0;
    Read(dir.Write("etas.txt", "catalogue\n! ETAS fit\n" + line), &result);
    // The result is a set of bits: the read flag stays set beside the one for the kind of file.
    EXPECT_EQ(result, kCatalogRead | kCatalogEtas);
    Read(dir.Write("np.txt", "catalogue\n! ETAS none parametric\n" + line), &result);
    // The line contains ETAS too, but the non-parametric flag replaces the ETAS flag and does not
    // join it.
    EXPECT_EQ(result, kCatalogRead | kCatalogNonParametric);
    // An ".eqt" file with "tidal data" is the program's own event listing.
    const auto tidal =
        Read(dir.Write("t.eqt", "tidal data\n2001\t2\t3\t4\t5\t6.7\t35.5\t139.25\t10.0\t4.5\t30\n"), &result);
    EXPECT_EQ(result, kCatalogRead | kCatalogTidal);
    ASSERT_EQ(tidal.size(), 1u);
    // In the program's own listing the eleventh value is the angle, not the east error as in a
    // general line.
    EXPECT_EQ(tidal[0].angle, 30);

    auto swapped = Read(dir.Write("x_LOLA.txt", "catalogue\n" + line));
    // LOLA in the file name exchanges the two columns. The result is taken as it stands, even
    // though 139.25 is no possible latitude.
    EXPECT_DOUBLE_EQ(swapped[0].latitude, 139.25);
    EXPECT_DOUBLE_EQ(swapped[0].longitude, 35.5);
    swapped = Read(dir.Write("labels.txt", "catalogue\n!Y\tM\tD\th\tm\ts\tLon\tLat\n" + line));
    // Here the order of the labels in a comment line, Lon before Lat, causes the exchange; with
    // Lat first the columns stay as they are.
    EXPECT_DOUBLE_EQ(swapped[0].latitude, 139.25);
    const auto kept = Read(dir.Write("labels2.txt", "catalogue\n!Y\tM\tD\th\tm\ts\tLat\tLon\n" + line));
    EXPECT_DOUBLE_EQ(kept[0].latitude, 35.5);

    const auto shifted = Read(dir.Write("shift.txt", "catalogue\n! correction required\n" + line));
    // The words in the comment line move the event by about -0.033 degrees in longitude and -0.022
    // in latitude.
    EXPECT_NEAR(shifted[0].longitude, 139.216841669835, 1e-9);
    EXPECT_NEAR(shifted[0].latitude, 35.47840423107991, 1e-9);
}

TEST(CatalogReader, ExtentOfWhatWasRead) {
    TempFolder dir;
    const std::string path =
        dir.Write("extent.txt", "catalogue\n"
                                "2001\t2\t3\t4\t5\t6.7\t35.5\t139.25\t10.0\t4.5\t1.5\t1.2\t3\n"
                                "2001\t2\t4\t4\t5\t6.7\t-20.0\t-10.0\t2.0\t1.5\t0.5\t2.2\t1\n");
    CatalogEventList list;
    CatalogEvent minimum, maximum;
    float zone = 0;
    ASSERT_EQ(ReadCatalog(path, list, minimum, maximum, &zone, nullptr, 0), kCatalogRead);
    EXPECT_EQ(maximum.day, 4); // a copy of the last event ...
    EXPECT_EQ(minimum.day, 3); // ... and of the first
    // Each field's extreme is sought separately, so the two results are no real events: the
    // largest north error comes from the second line and the largest depth error from the first.
    EXPECT_DOUBLE_EQ(maximum.latitude, 35.5);
    EXPECT_DOUBLE_EQ(minimum.latitude, -20.0);
    EXPECT_DOUBLE_EQ(maximum.longitude, 139.25);
    EXPECT_DOUBLE_EQ(minimum.longitude, -10.0);
    EXPECT_FLOAT_EQ(maximum.depth, 10.0f);
    EXPECT_FLOAT_EQ(minimum.depth, 2.0f);
    EXPECT_FLOAT_EQ(maximum.magnitude, 4.5f);
    EXPECT_FLOAT_EQ(minimum.magnitude, 1.5f);
    EXPECT_FLOAT_EQ(maximum.errorEast, 1.5f);
    EXPECT_FLOAT_EQ(maximum.errorNorth, 2.2f);
    EXPECT_FLOAT_EQ(maximum.errorDepth, 3.0f);
    EXPECT_FLOAT_EQ(minimum.errorEast, 0.0f); // the smallest errors start from 0
}

TEST(CatalogReader, FailuresLeaveTheListAlone) {
    TempFolder dir;
    CatalogEventList list;
    // One event is put in beforehand, to show that a failed read does not clear the list.
    list.push_back(std::make_unique<CatalogEvent>());
    CatalogEvent minimum, maximum;
    float zone = 0;
    EXPECT_EQ(ReadCatalog(dir.Path("missing.txt"), list, minimum, maximum, &zone, nullptr, 0), 0);
    EXPECT_EQ(list.size(), 1u);
    CatalogEventList empty;
    // Only eqt, txt, loc, ypo and equ are read; a file without events gives 0.
    EXPECT_EQ(ReadCatalog(dir.Write("cat.csv", "catalogue\n2001 2 3 4 5 6.7 35.5 139.25 10.0 4.5\n"), empty,
                          minimum, maximum, &zone, nullptr, 0),
              0);
    // The extension and the header line are in order here; the 0 comes from finding no event.
    EXPECT_EQ(ReadCatalog(dir.Write("none.txt", "catalogue\nno events here\n"), empty, minimum, maximum,
                          &zone, nullptr, 0),
              0);
    EXPECT_TRUE(empty.empty());
    // A ".ypo" file has no header line; lines ending "\r\n" read the same.
    const auto ypo = Read(dir.Write("cat.ypo", "2001 2 3 4 5 6.7 35.5 139.25 10.0 4.5\r\n"
                                               "2001 2 3 4 6 6.7 35.5 139.25 10.0 4.5\r\n"));
    // Both lines count, so the first was not skipped as a header.
    ASSERT_EQ(ypo.size(), 2u);
    // The magnitude is the last value on its line, where a leftover carriage return would do harm.
    EXPECT_FLOAT_EQ(ypo[1].magnitude, 4.5f);
}

TEST(CatalogReader, EventListInReverse) {
    TempFolder dir;
    const std::string in = dir.Write("in.txt", "a\nb b\r\nc\n");
    const std::string out = dir.Path("out.txt");
    ASSERT_NE(ReadEventList(in, out), 0);
    // The lines come out last to first, and the carriage return after "b b" is gone.
    EXPECT_EQ(ReadAll(out), "c\nb b\na\n");
    EXPECT_EQ(ReadEventList(dir.Path("missing.txt"), dir.Path("out2.txt")), 0);
    // An output file that cannot be opened is reported as 0, the same as a missing input.
    EXPECT_EQ(ReadEventList(in, dir.Path("no/such/folder/out.txt")), 0);
}

// Every cut of a fixture reads cleanly: whole ".equ" records only, and no text line read past its end.
TEST(CatalogReader, CutFilesReadCleanly) {
    TempFolder dir;
    for (const char* name : {"binary.equ", "general.txt", "SCSN_list.txt", "run_AE_.txt"}) {
        const std::string whole = seismicity_test::ReadAll(Fixture(name));
        // The last four characters are the extension, which the cut copy must keep because the
        // reader goes by it.
        const std::string ending = std::string(name).substr(std::string(name).size() - 4);
        // Goes from the empty file up to and including the whole one, one byte at a time.
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            const std::string path = dir.Write("cut" + ending, whole.substr(0, length));
            // Starts at -1 so that a result that was never set cannot pass for the 0 of an empty
            // read.
            int result = -1;
            const auto events = Read(path, &result);
            EXPECT_EQ(result == 0, events.empty()) << name << " " << length;
            if (ending == ".equ") {
                // A header of 192 bytes is followed by records of 32 bytes: 287 bytes hold two
                // whole records and 288 hold three. Lengths below 192 are caught first because the
                // unsigned difference would wrap to a huge number.
                const std::size_t records = length < 192 ? 0 : (length - 192) / 32;
                EXPECT_EQ(events.size(), records) << length;
            }
        }
    }
}
