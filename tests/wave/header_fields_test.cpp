/*
 * Checks the text view of the file and trace headers: one table gives each row its name, mask and
 * edit flag, and get and set calls by row number move text in and out of the header. The table
 * holds the file rows first and the trace rows after them, while the calls number each group from
 * zero. The round-trip tests set a row on a fresh record or trace and read the text back. The
 * others look at the raw header members, to show that a write stays inside its own field and that
 * unusable text leaves the old value.
 */
#include "wave/header_fields.h"

#include "core/time_calendar.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <string>

TEST(HeaderFieldsTest, TableOfNamesMasksAndFlags) {
    struct Row {
        const char* name;
        const char* mask;
        int editable;
    };
    // The array takes its size from kHeaderFieldRows, so an extra row here fails to compile, while
    // a missing one would be left with a null name. Order matters, since the index is the row
    // number used by the calls.
    const Row rows[kHeaderFieldRows] = {
        {"ID Code", "", 1},
        {"*ACQ DATE", "####/##/##", 1},
        {"*ACQ TIME", "##:##:##", 1},
        {"*TRC SORT", "", 1},
        {"*UNITS", "", 1},
        {"X/T title(unit)", "", 1},
        {"Value title(unit)", "", 1},
        {"*NOTE", "", 1},
        {"Comments", "", 1},
        {"Receiver notes", "", 1},
        {"Num sources", "999", 1},
        {"Num receivers", "999", 1},
        {"Az", "9999", 1},
        {"Ad", "999", 1},
        {"Time(sec)", "######", 1},
        {"Time(usec)", "######", 1},
        {"*NOTE", "", 1},
        {"*LINE-ID", "", 1},
        {"*CHANNEL_NUMBER", "9999", 1},
        {"*DESCALE", "", 1},
        {"MIN", "", 0},
        {"MAX", "", 0},
        {"AVG", "", 0},
        {"*S.INTERVAL", "", 1},
        {"*DELAY", "", 1},
        {"*SAMPLES", "999999", 0},
        {"*SKEW", "", 0},
        {"*STACK", "9999", 0},
        {"*FORMAT", "9", 0},
        {"*RCV-X", "", 1},
        {"*RCV-Y", "", 1},
        {"*RCV-Z", "", 1},
        {"*SOU-X", "", 1},
        {"*SOU-Y", "", 1},
        {"*SOU-Z", "", 1},
        {"SOU-MAG", "", 1},
        {"PICKUP-P", "", 1},
        {"S/N_P", "99", 1},
        {"AMPPICKUP", "", 1},
        {"PICKUP-S", "", 1},
        {"S/N_S", "99", 1},
        {"DRAWSIZE", "", 1},
        {"UNIT", "", 1},
        {"TIME_BEGIN", "", 1},
    };
    std::string name, mask;
    for (int r = 0; r < kHeaderFieldRows; ++r) {
        EXPECT_STREQ(kHeaderFieldTable[r].name, rows[r].name) << r;
        EXPECT_EQ(kHeaderFieldTable[r].reserved, 0) << r;
        // Trace rows restart at zero after the 16 file rows: table row 25, "*SAMPLES", is trace
        // row 9.
        if (r < kFileFieldRows) {
            GetFileFieldName(r, name);
            GetFileFieldMask(r, mask);
            EXPECT_EQ(GetFileFieldFlags(r), rows[r].editable) << r;
        } else {
            GetTraceFieldName(r - kFileFieldRows, name);
            GetTraceFieldMask(r - kFileFieldRows, mask);
            EXPECT_EQ(GetTraceFieldFlags(r - kFileFieldRows), rows[r].editable) << r;
        }
        EXPECT_EQ(name, rows[r].name) << r;
        EXPECT_EQ(mask, rows[r].mask) << r;
    }
}

TEST(HeaderFieldsTest, RowsOutsideTheTableAreEmpty) {
    // The string is preloaded with "x" because a row out of range must clear the output; a getter
    // that merely returned would leave the "x" and fail.
    std::string out = "x";
    GetFileFieldName(16, out);
    EXPECT_EQ(out, "");
    out = "x";
    GetFileFieldMask(-1, out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(GetFileFieldFlags(16), 0);
    out = "x";
    GetTraceFieldName(28, out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(GetTraceFieldFlags(-1), 0);

    QZ_WaveData rec;
    out = "x";
    rec.GetFileFieldText(16, out);
    EXPECT_EQ(out, "");
    // The setters return nothing to check here. This call and the one on trace row 28 pass as long
    // as a row out of range is ignored without harm.
    rec.SetFileFieldText(-3, "12");
    QZ_WaveTrace t(4);
    out = "x";
    t.GetFieldText(28, out);
    EXPECT_EQ(out, "");
    t.SetFieldText(28, "5");
}

// Set each file row from a text and read it back.
TEST(HeaderFieldsTest, FileFieldTexts) {
    struct Case {
        int row;
        const char* in;
        const char* out;
    };
    // The setter does not apply the masks: row 14 has six places in its mask, yet the ten-digit
    // 1700000000 comes back whole. Only row 15 is padded on reading, so 42 becomes 000042.
    const Case cases[] = {
        {0, "ABCDEFGHIJ", "ABCDEFG"}, // first seven characters
        {1, "2024/05/06", "2024/05/06"},
        {2, "12:34:56", "12:34:56"},
        {3, "AS ACQUIRED", "AS ACQUIRED"},
        {4, "METERS", "METERS"},
        {5, "Time(ms)", "Time(ms)"},
        {6, "Velocity(m/s)", "Velocity(m/s)"},
        {7, "a note", "a note"},
        {8, "comments", "comments"},
        {9, "receivers", "receivers"},
        {10, "12", "12"},
        {11, "-3", "-3"},
        {12, "359", "359"},
        {13, "90", "90"},
        {14, "1700000000", "1700000000"},
        {15, "42", "000042"}, // six digits with leading zeros
        {15, "999999", "999999"},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps an earlier value from passing for a later one, as row
        // 15 appears twice.
        QZ_WaveData rec;
        rec.SetFileFieldText(c.row, c.in);
        std::string out;
        rec.GetFileFieldText(c.row, out);
        EXPECT_EQ(out, c.out) << "row " << c.row;
    }
}

TEST(HeaderFieldsTest, FileTextsAreCutToTheirWidth) {
    QZ_WaveData rec;
    // 40 characters go in and 31 stay. The cut protects the fields that follow in the header,
    // which the RCV_NOTE check below shows for the longer COMMENTS text.
    rec.SetFileFieldText(4, std::string(40, 'u'));
    EXPECT_EQ(HeaderText(rec.GetFileHeader()->UNITS), std::string(31, 'u'));
    rec.SetFileFieldText(8, std::string(300, 'c'));
    EXPECT_EQ(HeaderText(rec.GetFileHeader()->COMMENTS), std::string(255, 'c'));
    // The neighbour field stays whole.
    EXPECT_EQ(HeaderText(rec.GetFileHeader()->RCV_NOTE), "");
}

TEST(HeaderFieldsTest, ShortFieldsAreStoredAlone) {
    QZ_WaveData rec;
    // The neighbours get nonzero values first, so a write wider than the target field would show
    // up as a changed 24 or 7.
    rec.GetFileHeader()->NUMBER_RECEIVERS = 24;
    rec.GetFileHeader()->ROTATION[1] = 7;
    rec.SetFileFieldText(10, "12");
    EXPECT_EQ(rec.GetFileHeader()->NUMBER_SOURCES, 12);
    EXPECT_EQ(rec.GetFileHeader()->NUMBER_RECEIVERS, 24);
    rec.SetFileFieldText(12, "-45");
    EXPECT_EQ(rec.GetFileHeader()->ROTATION[0], -45);
    EXPECT_EQ(rec.GetFileHeader()->ROTATION[1], 7);
}

TEST(HeaderFieldsTest, TextWithoutANumberKeepsTheField) {
    QZ_WaveData rec;
    rec.GetFileHeader()->NUMBER_SOURCES = 5;
    // Seconds go to element 0 and microseconds to element 1, which rows 14 and 15 edit separately.
    rec.SetFileTime(100, 200);
    rec.SetFileFieldText(10, "abc");
    rec.SetFileFieldText(14, "");
    // Digits after a letter do not count as a number, so "x12" leaves 200 in place. Leading blanks
    // are skipped, as the "  17 sources" case shows.
    rec.SetFileFieldText(15, "x12");
    EXPECT_EQ(rec.GetFileHeader()->NUMBER_SOURCES, 5);
    EXPECT_EQ(rec.GetFileHeader()->TIME_SEC_USEC[0], 100u);
    EXPECT_EQ(rec.GetFileHeader()->TIME_SEC_USEC[1], 200u);
    // The leading number of a longer text.
    rec.SetFileFieldText(10, "  17 sources");
    EXPECT_EQ(rec.GetFileHeader()->NUMBER_SOURCES, 17);
}

// Set each trace row from a text and read it back ("single" rows round to float first).
TEST(HeaderFieldsTest, TraceFieldTexts) {
    struct Case {
        int row;
        const char* in;
        const char* out;
    };
    // Numbers come back in three forms: row 3 with an exponent, counts as plain integers, the
    // others with six decimals. Near 1234567 single precision moves in steps of 0.125, so .891
    // becomes .875. Rows flagged 0 in the table, such as 4 to 6, are still written, so the setter
    // does not consult the flag.
    const Case cases[] = {
        {0, "filtered 1-10 Hz", "filtered 1-10 Hz"},
        {1, "LINE-7", "LINE-7"},
        {2, "17", "17"},
        {3, "0.000001", "1.000000e-06"},
        {4, "-2.5", "-2.500000"},
        {5, "3.25", "3.250000"},
        {6, "0.125", "0.125000"},
        {7, "0.001", "0.001000"},
        {8, "0.1", "0.100000"},
        {8, "1234567.891", "1234567.875000"}, // single-precision rounding
        {9, "100", "100"},
        {10, "0.5", "0.500000"},
        {11, "4", "4"},
        {12, "2", "2"},
        {13, "10.5", "10.500000"},
        {14, "-20", "-20.000000"},
        {15, "0.333333333", "0.333333"},
        {16, "1", "1.000000"},
        {17, "2", "2.000000"},
        {18, "-3", "-3.000000"},
        {19, "2.5", "2.500000"},
        {20, "120", "120"},
        {21, "7.5", "7.500000"},
        {22, "0.75", "0.750000"},
        {23, "250", "250.000000"},
        {24, "3", "3.000000"},
        {25, "2", "2.000000"},
        {26, "mm/s", "mm/s"},
        {26, "centimetre", "centime"}, // first seven characters
    };
    for (const Case& c : cases) {
        // The trace is long enough for row 9, which sets the sample count to 100 and is bounded by
        // the buffer.
        QZ_WaveTrace t(300);
        t.SetFieldText(c.row, c.in);
        std::string out;
        t.GetFieldText(c.row, out);
        EXPECT_EQ(out, c.out) << "row " << c.row;
    }
}

TEST(HeaderFieldsTest, SettingTheSPickLeavesThePolarities) {
    QZ_WaveTrace t(10);
    // Distinct values in the fields around the S pick reveal a write that lands in the wrong
    // member or runs over its end.
    t.GetHeader().P_POLARITY = -1;
    t.GetHeader().S_POLARITY = 1;
    t.GetHeader().PICKUP = 33;
    t.SetFieldText(23, "250");
    EXPECT_EQ(t.GetHeader().PICKUP_S, 250);
    EXPECT_EQ(t.GetHeader().P_POLARITY, -1);
    EXPECT_EQ(t.GetHeader().S_POLARITY, 1);
    EXPECT_EQ(t.GetHeader().PICKUP, 33);
}

TEST(HeaderFieldsTest, SettingTheUnitLeavesTheLineId) {
    QZ_WaveTrace t(10);
    SetHeaderText(t.GetHeader().LINE_ID, std::string(31, 'L'));
    SetHeaderText(t.GetHeader().CHANNEL_NAME, "BHZ");
    t.SetFieldText(26, "mm/s");
    EXPECT_EQ(HeaderText(t.GetHeader().UNIT), "mm/s");
    EXPECT_EQ(HeaderText(t.GetHeader().LINE_ID), std::string(31, 'L'));
    // Ten characters are cut to seven, and CHANNEL_NAME must still read "BHZ" afterwards.
    t.SetFieldText(26, "0123456789");
    EXPECT_EQ(HeaderText(t.GetHeader().UNIT), "0123456");
    EXPECT_EQ(HeaderText(t.GetHeader().CHANNEL_NAME), "BHZ");
}

TEST(HeaderFieldsTest, NoteKeeps255Characters) {
    QZ_WaveTrace t(10);
    t.SetFieldText(0, std::string(400, 'n'));
    std::string out;
    t.GetFieldText(0, out);
    EXPECT_EQ(out, std::string(255, 'n'));
}

TEST(HeaderFieldsTest, SampleCountIsRefusedBeyondTheBuffer) {
    QZ_WaveTrace t(300); // 512 floats
    // The SAC header is attached first because a new count must reach both the trace and npts.
    t.SetSacHeader(InitSacHeader(0.01f, 300, 0.0f));
    t.SetFieldText(9, "512");
    EXPECT_EQ(t.GetSampleCount(), 512);
    EXPECT_EQ(t.GetSacHeader()->npts, 512);
    t.SetFieldText(9, "513");
    EXPECT_EQ(t.GetSampleCount(), 512);
    // A negative count leaves 512 in place, whereas zero below is accepted and gives an empty
    // trace.
    t.SetFieldText(9, "-1");
    EXPECT_EQ(t.GetSampleCount(), 512);
    t.SetFieldText(9, "0");
    EXPECT_EQ(t.GetSampleCount(), 0);
}

TEST(HeaderFieldsTest, TraceNumbersKeepTheirValueWithoutANumber) {
    QZ_WaveTrace t(10);
    t.GetHeader().DELAY = 0.25;
    t.GetHeader().STACK = 3;
    t.SetFieldText(8, "none");
    t.SetFieldText(11, "");
    EXPECT_EQ(t.GetHeader().DELAY, 0.25);
    EXPECT_EQ(t.GetHeader().STACK, 3);
}

TEST(HeaderFieldsTest, StartTimeIsShownAndNeverSet) {
    QZ_WaveTrace t(10);
    t.GetHeader().TIME_BEGIN = 2451545.0; // 2000-01-01 12:00 UTC
    std::string out;
    t.GetFieldText(27, out);
    EXPECT_EQ(out, FormatJulianDay(2451545.0, 0.0f));
    // rfind with position 0 tests for a prefix, so whatever follows the seconds is not compared.
    // Julian days begin at noon, hence 12:00 for a whole number.
    EXPECT_EQ(out.rfind("2000/01/01 12:00:00", 0), 0u) << out;
    t.SetFieldText(27, "2459000.5");
    EXPECT_EQ(t.GetHeader().TIME_BEGIN, 2451545.0);
}

TEST(HeaderFieldsTest, TimeTitleAndItsUnit) {
    struct Case {
        const char* title;
        bool unitOnly;
        const char* out;
    };
    // With unitOnly the text runs from the bracket, or from the comma if there is no bracket, and
    // trailing blanks are dropped. A title with neither gives an empty string, and the preloaded
    // "old" proves that it was written.
    const Case cases[] = {
        {"Time(sec)", false, "Time(sec)"},
        {"Time(sec)", true, "(sec)"},
        {"Time, usec", true, ", usec"}, // the comma comes with it
        {"Time (ms)  ", true, "(ms)"},
        {"Depth, (m)", true, "(m)"}, // the bracket wins over an earlier comma
        {"Samples", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        QZ_WaveData rec;
        SetHeaderText(rec.GetFileHeader()->TIMEUNITS, c.title);
        std::string out = "old";
        rec.GetTimeTitle(&out, c.unitOnly);
        EXPECT_EQ(out, c.out) << c.title << " " << c.unitOnly;
    }
}
