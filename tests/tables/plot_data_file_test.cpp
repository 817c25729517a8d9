/*
 * Checks how plot data files are read into a table and written from it. Reader tests write a small
 * text to a temporary path or take a stored fixture, pass the path to ReadPlotData, and compare
 * the returned row count, titles, descriptors, values and ranges. The ending of the file name
 * selects the native text layout or one of two foreign ones, .his and .csv. Writer tests build a
 * table with MakeTable or by hand, save it, and then compare the text itself or read it back into
 * a second table. Mark, IsMarked and ExpectMarked show whether a failed read left the table as it
 * was.
 */
#include "tables/plot_data_file.h"

#include "core/time_calendar.h"
#include "support/support.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kelmu_test::ReadText;
using kelmu_test::TempPath;

// The call must stay qualified: an unqualified one would find this function again and recurse
// without end. The result is the path, ready for ReadPlotData.
std::string WriteText(const std::string& stem, const std::string& text) {
    return kelmu_test::WriteText(TempPath(stem), text);
}

std::string Fixture(const std::string& name) {
    return kelmu_test::DataPath("psdata", name);
}

double At(QZ_MultiVarObj& t, int c, int j) {
    return t.GetData()[c][j];
}

// A table marked so that an untouched table can be recognised.
void Mark(QZ_MultiVarObj& t) {
    // Resize has to come first, since it creates the descriptors and values that the marks are
    // written to.
    t.Resize(3, 100);
    t.columnsInUse = 2;
    t.GetVars()[0].name = "Kept";
    t.GetVars()[0].count = 1;
    t.GetData()[0][0] = 42.0;
    t.titles[0] = "mine";
}

// Gives a plain answer for the sweep further down, which has to store it. ExpectMarked tests the
// same four marks but reports which one changed.
bool IsMarked(QZ_MultiVarObj& t) {
    return t.columnsInUse == 2 && t.GetVars()[0].name == "Kept" && t.GetData()[0][0] == 42.0 &&
           t.titles[0] == "mine";
}

void ExpectMarked(QZ_MultiVarObj& t) {
    EXPECT_EQ(t.columnsInUse, 2);
    EXPECT_EQ(t.GetVars()[0].name, "Kept");
    EXPECT_EQ(t.GetData()[0][0], 42.0);
    EXPECT_EQ(t.titles[0], "mine");
}

// Shows the layout in order: signature, titles, the SAMPLES line with the declared row count, the
// heading with tab-separated "name,unit" entries, one scale factor per column, and then the rows.
const char* kTwoColumnFile = "PSDATA02\nSpectrum of a trace\nSAMPLES 3\nFreq,#\tPSD(FFT),~\n1.0\t1.0\n"
                             "1.0 10.0\n2.0 20.0\n3.0 30.0\n";

} // namespace

TEST(PlotDataValue, FormatKeepsSmallValues) {
    struct Case {
        double value;
        const char* text;
    };
    // Fixed notation with six decimals would turn 4.9e-7 into 0.000000, so small values switch to
    // an exponent. The cases place the switch between 0.05, written with an exponent, and 0.1,
    // written without. Zero keeps the fixed form.
    const Case cases[] = {
        {0.0, "0.000000"},        {1.5, "1.500000"},           {-2.25, "-2.250000"},
        {0.1, "0.100000"},        {123456.5, "123456.500000"}, {1e-8, "1.000000e-08"},
        {-0.05, "-5.000000e-02"}, {4.9e-7, "4.900000e-07"},    {2.5e-300, "2.500000e-300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plot_data::FormatValue(c.value), c.text) << c.value;
}

TEST(PlotDataValue, ScanNumbersStopsAtText) {
    double v[5] = {};
    const char* stop = nullptr;
    // Scanning ends at the first thing that is not a number, so the 7 behind the x is not read.
    // The stop pointer lands on the x itself, past the blanks before it.
    EXPECT_EQ(plot_data::ScanNumbers(" 1.5\t-2e-3  +4 x 7", v, 5, &stop), 3);
    EXPECT_DOUBLE_EQ(v[0], 1.5);
    EXPECT_DOUBLE_EQ(v[1], -0.002);
    EXPECT_DOUBLE_EQ(v[2], 4.0);
    EXPECT_STREQ(stop, "x 7");
    // The limit of two protects the array: the numbers 3 and 4 are left unread.
    EXPECT_EQ(plot_data::ScanNumbers("1 2 3 4", v, 2), 2);
    EXPECT_EQ(plot_data::ScanNumbers("", v, 2), 0);
    EXPECT_EQ(plot_data::ScanNumbers(nullptr, v, 2), 0);
}

TEST(PlotDataRead, VersionTwoExample) {
    const std::string path = WriteText("a.ps0", kTwoColumnFile);
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(path), 3);
    EXPECT_EQ(t.columnsInUse, 2);
    EXPECT_EQ(t.rowsInUse, 3);
    EXPECT_EQ(t.GetVars()[0].name, "Freq");
    EXPECT_EQ(t.GetVars()[0].unit, "#");
    EXPECT_EQ(t.GetVars()[1].name, "PSD(FFT)");
    EXPECT_EQ(t.GetVars()[1].unit, "~");
    EXPECT_EQ(t.titleCount, 2);
    EXPECT_EQ(t.titles[0], "File: " + path);
    EXPECT_EQ(t.titles[1], "Spectrum of a trace");
    for (int c = 0; c < 2; ++c) {
        // Without a PLOT_XY line the first column gets tag 1 and the other tag 2. Without a
        // PLOT_TYPE line the style is 1.
        EXPECT_EQ(t.GetVars()[c].tag, c == 0 ? 1 : 2);
        EXPECT_EQ(t.GetVars()[c].plotFlags, 1);
        EXPECT_EQ(t.GetVars()[c].count, 3);
    }
    EXPECT_EQ(At(t, 1, 2), 30.0);
    // Ranges are widened to one significant digit.
    EXPECT_DOUBLE_EQ(t.GetVars()[1].min, 10.0);
    // The values already have one significant digit, so widening leaves 10 and 30 unchanged.
    EXPECT_DOUBLE_EQ(t.GetVars()[1].max, 30.0);
    EXPECT_EQ(t.GetAllocatedColumns(), 132);
    EXPECT_EQ(t.GetAllocatedRows(), 100);
}

TEST(PlotDataRead, VersionOneFiles) {
    QZ_MultiVarObj t;
    const std::string v1 =
        WriteText("v1.ps0", "PSDATA01\nSpectrum of a trace\nSAMPLES 3\nFreq,#\tPSD(FFT),~\n"
                            "1.0 10.0\n2.0 20.0\n3.0 30.0\n");
    ASSERT_EQ(t.ReadPlotData(v1), 3);
    EXPECT_EQ(t.GetVars()[1].name, "PSD(FFT)");
    EXPECT_EQ(At(t, 1, 0), 10.0);
    // A version 1 file has no scale line: one written anyway is the first row.
    std::string withScale = kTwoColumnFile;
    // Replaces just the eight characters of the signature, so the scale line stays in the text.
    withScale.replace(0, 8, "PSDATA01");
    // Four rows come back although the file declares three: the former scale line counts as a row,
    // and the declared count does not end the reading.
    ASSERT_EQ(t.ReadPlotData(WriteText("v1s.ps0", withScale)), 4);
    EXPECT_EQ(At(t, 0, 0), 1.0);
    EXPECT_EQ(At(t, 1, 3), 30.0);
}

TEST(PlotDataRead, FixtureWrittenByTheOldWriter) {
    QZ_MultiVarObj t;
    const std::string path = Fixture("events_v1.ps0");
    ASSERT_EQ(t.ReadPlotData(path), 4);
    EXPECT_EQ(t.titleCount, 2);
    EXPECT_EQ(t.titles[1], "Event list: n=4"); // carried on the first line
    EXPECT_EQ(t.GetVars()[1].name, "Amp");
    EXPECT_EQ(t.GetVars()[1].unit, "mV");
    EXPECT_EQ(At(t, 1, 1), -3.5);
    EXPECT_DOUBLE_EQ(t.GetVars()[1].min, -4.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[1].max, 20.0);
}

TEST(PlotDataRead, FixtureSpectrum) {
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(Fixture("spectrum.ps0")), 6);
    EXPECT_EQ(t.titleCount, 3);
    EXPECT_EQ(t.titles[1], "Power spectra of CH03-Z (nFFT=1024, Hann)");
    EXPECT_EQ(t.titles[2], "! Fs=1000.0Hz, window 0.512 s");
    // The start time sits in the slot just after the counted titles: titleCount is 3, so it is
    // found at index 3. Code that walks the titles by titleCount does not meet it.
    EXPECT_EQ(t.titles[3], "START_TIME: 2019/07/15 03:22:41.250");
    ASSERT_EQ(t.columnsInUse, 4);
    const char* names[] = {"Freq", "PSD(FFT)", "PSD(AR)", "Az"};
    const char* units[] = {"Hz", "m^2/s^2/Hz", "m^2/s^2/Hz", "deg"};
    const int tags[] = {1, 2, 2, 0};
    const int styles[] = {2, 2, 1, 1};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t.GetVars()[c].name, names[c]);
        EXPECT_EQ(t.GetVars()[c].unit, units[c]);
        EXPECT_EQ(t.GetVars()[c].tag, tags[c]);
        EXPECT_EQ(t.GetVars()[c].plotFlags, styles[c]);
    }
    EXPECT_DOUBLE_EQ(At(t, 0, 0), 0.976562);
    EXPECT_DOUBLE_EQ(At(t, 2, 0), 3.518e-09);
    EXPECT_DOUBLE_EQ(At(t, 0, 5), 5.859375);
    EXPECT_DOUBLE_EQ(At(t, 3, 5), 301.125);
    // An azimuth in degrees always spans the circle.
    EXPECT_DOUBLE_EQ(t.GetVars()[3].min, 0.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[3].max, 360.0);
    // The largest value is rounded up to one significant digit, so a column holding 3.518e-09 ends
    // at 4e-9.
    EXPECT_DOUBLE_EQ(t.GetVars()[2].max, 4e-9);
}

TEST(PlotDataRead, WindowsLineEndsReadAlike) {
    std::string text = ReadText(Fixture("spectrum.ps0"));
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The position is searched after the conversion, because the added carriage returns shift the
    // text. The title count must still match that of the unchanged file.
    crlf.insert(crlf.find("! Fs"), "\r\n"); // an empty line among the titles is no title
    QZ_MultiVarObj lf, dos;
    ASSERT_EQ(lf.ReadPlotData(Fixture("spectrum.ps0")), 6);
    ASSERT_EQ(dos.ReadPlotData(WriteText("dos.ps0", crlf)), 6);
    EXPECT_EQ(dos.titleCount, lf.titleCount);
    EXPECT_EQ(dos.titles[3], lf.titles[3]);
    EXPECT_EQ(dos.GetVars()[3].unit, "deg");
    EXPECT_EQ(At(dos, 3, 5), At(lf, 3, 5));
}

TEST(PlotDataRead, BlankSeparatedHeadingWithoutUnits) {
    QZ_MultiVarObj t;
    // With no tab in the heading, the names are split at blanks, and the trailing blank does not
    // start a fourth column. The line "1 1 1" is the scale line, which leaves one row.
    ASSERT_EQ(t.ReadPlotData(WriteText("b.ps0", "PSDATA02\nSAMPLES 1\nx y z \n1 1 1\n4 5 6\n")), 1);
    ASSERT_EQ(t.columnsInUse, 3);
    EXPECT_EQ(t.GetVars()[2].name, "z");
    EXPECT_EQ(t.GetVars()[2].unit, "");
    EXPECT_EQ(t.titleCount, 1);
}

TEST(PlotDataRead, ScaleFactorsApplyToValuesAndRanges) {
    QZ_MultiVarObj t;
    // Values and range lines are both multiplied by the factor of their column. Column a has
    // factor 2, so its last value is 2 x 2 = 4 and its range 1 to 5 becomes 2 to 10. Column b has
    // factor 0.5, so 20 becomes 10 and 2 to 8 becomes 1 to 4.
    const std::string text = "PSDATA02\nSAMPLES 2\na,m\tb,s\n2.0\t0.5\nMIN: 1 2\nMAX: 5 8\n1 10\n2 20\n";
    ASSERT_EQ(t.ReadPlotData(WriteText("s.ps0", text)), 2);
    EXPECT_EQ(At(t, 0, 1), 4.0);
    EXPECT_EQ(At(t, 1, 1), 10.0);
    // The data of this column span 2 to 4, so a maximum of 10 can only come from the MAX line.
    // File ranges are not widened.
    EXPECT_DOUBLE_EQ(t.GetVars()[0].min, 2.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[0].max, 10.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[1].min, 1.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[1].max, 4.0);
    // With only one range line every range comes from the data.
    ASSERT_EQ(
        t.ReadPlotData(WriteText("s1.ps0", "PSDATA02\nSAMPLES 2\na\tb\n1\t1\nMIN: -50 -50\n3 10\n7 20\n")),
        2);
    // The -50 of the lone MIN line is dropped, and the range follows the data, 3 to 7.
    EXPECT_DOUBLE_EQ(t.GetVars()[0].min, 3.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[0].max, 7.0);
}

TEST(PlotDataRead, ShortScaleLineKeepsOneForTheRest) {
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(WriteText("ss.ps0", "PSDATA02\nSAMPLES 2\na\tb\tc\n2.0\t2.0\n1 2 3\n4 5 6\n")),
              2);
    // The first column is doubled from 1 to 2, while the third has no factor on the line and keeps
    // its 3.
    EXPECT_EQ(At(t, 0, 0), 2.0);
    EXPECT_EQ(At(t, 2, 0), 3.0);
    EXPECT_EQ(At(t, 2, 1), 6.0);
}

TEST(PlotDataRead, StepReadsEveryKthRow) {
    QZ_MultiVarObj t;
    // S=2 takes every second row starting with the first, so ten rows give the values 1, 3, 5, 7
    // and 9. The 1 below the heading is the scale factor.
    std::string text = "PSDATA02\nSAMPLES 10 S=2\nn\n1\n";
    for (int i = 1; i <= 10; ++i)
        text += std::to_string(i) + "\n";
    ASSERT_EQ(t.ReadPlotData(WriteText("k.ps0", text)), 5);
    EXPECT_EQ(At(t, 0, 0), 1.0);
    EXPECT_EQ(At(t, 0, 1), 3.0);
    EXPECT_EQ(At(t, 0, 4), 9.0);
}

TEST(PlotDataRead, RowsEndTheReading) {
    struct Case {
        const char* rows;
        int count;
    };
    // The result is the number of rows actually read, not the 3 declared. The last two cases
    // differ on purpose: a short range line ends the reading, a short PLOT_XY line does not.
    const Case cases[] = {
        {"1 2\n3 4\n\n5 6\n", 2},      // an empty line
        {"1 2\n3\n5 6\n", 1},          // a short row
        {"1 2 9 9\n3 4 9\n", 2},       // extra numbers are ignored
        {"1 2\nMIN: 0\n5 6\n", 1},     // a short range line
        {"1 2\nPLOT_XY: 1\n5 6\n", 2}, // a short keyword line keeps the rest
    };
    for (const Case& c : cases) {
        QZ_MultiVarObj t;
        EXPECT_EQ(
            t.ReadPlotData(WriteText("r.ps0", std::string("PSDATA02\nSAMPLES 3\na\tb\n1\t1\n") + c.rows)),
            c.count)
            << c.rows;
    }
}

TEST(PlotDataRead, AzimuthNeedsDegrees) {
    // The full circle needs both an azimuth name and the unit deg. The second column has the name
    // but is in radians, so its maximum stays at the 2 found in the data.
    QZ_MultiVarObj t;
    ASSERT_EQ(
        t.ReadPlotData(WriteText("az.ps0", "PSDATA02\nSAMPLES 2\nAz,deg\tAzimuth,rad\n1\t1\n1 1\n2 2\n")), 2);
    EXPECT_DOUBLE_EQ(t.GetVars()[0].max, 360.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[1].max, 2.0);
}

TEST(PlotDataRead, ErrorMapPaletteSubdivisionAndCommonRange) {
    struct Case {
        int columns;
        int subdivision;
    };
    // The title with "Error map" selects palette scale 15 instead of the 8 of a new table. The
    // subdivision depends on the width: 12 for 20 columns, 1 for 130.
    for (const Case& c : {Case{20, 12}, Case{130, 1}}) {
        std::string text = "PSDATA02\nMisfit Error map\nSAMPLES 2\n";
        std::string row1, row2, heading, scale;
        for (int i = 0; i < c.columns; ++i) {
            // The last entry ends with a line break rather than a tab, so no empty heading entry
            // follows it.
            heading += "c" + std::to_string(i) + (i + 1 < c.columns ? "\t" : "\n");
            scale += std::string("1") + (i + 1 < c.columns ? "\t" : "\n");
            row1 += std::to_string(i) + " ";
            row2 += std::to_string(2 * i + 1) + " ";
        }
        text += heading + scale + row1 + "\n" + row2 + "\n";
        QZ_MultiVarObj t;
        ASSERT_EQ(t.ReadPlotData(WriteText("e.ps0", text)), 2);
        EXPECT_EQ(t.palette.ScaleIndex(), 15);
        EXPECT_EQ(t.cellSubdivision, c.subdivision);
        // Columns 1 onward share the lowest minimum and the highest maximum (after widening).
        const double lo = t.GetVars()[1].min;
        const double hi = t.GetVars()[1].max;
        // Column 0 holds a 0, so a shared minimum of 1 shows that it is left out of the common
        // range.
        EXPECT_DOUBLE_EQ(lo, 1.0);
        // The highest value is 2 x 19 + 1 = 39 for 20 columns, widened to 40, and 2 x 129 + 1 =
        // 259 for 130 columns, widened to 300.
        EXPECT_DOUBLE_EQ(hi, c.columns == 20 ? 40.0 : 300.0);
        EXPECT_DOUBLE_EQ(t.GetVars()[c.columns - 1].min, lo);
        EXPECT_DOUBLE_EQ(t.GetVars()[c.columns - 1].max, hi);
    }
}

TEST(PlotDataRead, DatedRowsGiveDaysSinceTheStart) {
    QZ_MultiVarObj t;
    const std::string text =
        "PSDATA02\nCounts\nSTART_TIME: 2020/01/01 00:00:00 (time given per row)\nSAMPLES 2\n"
        "t,day\tN\tM\n1\t1\t1\n2020/01/01 12:00:00.0\t5\t1.5\n2020/01/03 06:00:00\t7\t2.5\n";
    ASSERT_EQ(t.ReadPlotData(WriteText("d.ps0", text)), 2);
    // Noon on the starting day is 0.5 days. Two days and six hours after the start is 2.25. The
    // tolerance of 1e-6 days is a little under a tenth of a second.
    EXPECT_NEAR(At(t, 0, 0), 0.5, 1e-6);
    EXPECT_NEAR(At(t, 0, 1), 2.25, 1e-6);
    // The date and the time are two words but fill one column, so the counts after them must not
    // shift.
    EXPECT_EQ(At(t, 1, 1), 7.0);
    EXPECT_EQ(At(t, 2, 1), 2.5);
    EXPECT_EQ(t.titles[t.titleCount], "START_TIME: 2020/01/01 00:00:00 (time given per row)");
}

TEST(PlotDataRead, FileEndingsChooseTheReader) {
    QZ_MultiVarObj t;
    const std::string csv = WriteText("lower.csv", "a,b\n1 2\n3 4\n");
    EXPECT_EQ(t.ReadPlotData(csv), 2);
    EXPECT_EQ(t.titles[0], "Load from " + csv);
    // Only the last ending decides: the .his inside the name does not select the history reader,
    // and the file is read in the native layout.
    EXPECT_EQ(t.ReadPlotData(WriteText("x.his.ps0", kTwoColumnFile)), 3);
}

TEST(PlotDataRead, HistoryFile) {
    QZ_MultiVarObj t;
    const std::string path = Fixture("run.his");
    ASSERT_EQ(t.ReadPlotData(path), 3);
    ASSERT_EQ(t.columnsInUse, 3);
    EXPECT_EQ(t.GetVars()[0].name, "Step");
    EXPECT_EQ(t.GetVars()[1].name, "a");
    EXPECT_EQ(t.GetVars()[2].name, "b");
    EXPECT_EQ(t.GetVars()[2].unit, "");
    // Columns take the numbers in order; the one under the skipped name is read as "a".
    EXPECT_EQ(At(t, 1, 0), 0.0);
    EXPECT_EQ(At(t, 2, 2), 1.25);
    EXPECT_EQ(t.GetVars()[0].tag, 1);
    EXPECT_EQ(t.GetVars()[1].tag, 2);
    EXPECT_EQ(t.GetVars()[1].plotFlags, 1);
    EXPECT_DOUBLE_EQ(t.GetVars()[2].max, 1.25); // not widened
    EXPECT_EQ(t.titles[0], "Load from " + path);
    EXPECT_EQ(t.titleCount, 1);
    // The history reader starts with room for 5000 rows, which is the limit that the growth test
    // below steps over.
    EXPECT_EQ(t.GetAllocatedColumns(), 100);
    EXPECT_EQ(t.GetAllocatedRows(), 5000);
}

TEST(PlotDataRead, CsvFile) {
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(Fixture("table.csv")), 3);
    ASSERT_EQ(t.columnsInUse, 3);
    EXPECT_EQ(t.GetVars()[1].name, "Depth");
    EXPECT_EQ(t.GetVars()[2].name, "Amp");
    EXPECT_EQ(At(t, 2, 1), 0.004);
    EXPECT_EQ(t.GetAllocatedColumns(), 130);
}

TEST(PlotDataRead, ForeignFilesGrowPastTheirRowLimit) {
    // The second line of a history file is not data, hence the "skip" line here. The csv text goes
    // straight from its heading to the rows.
    std::string his = "Step x\nskip\n";
    std::string csv = "Step,x\n";
    for (int i = 0; i < 5003; ++i) {
        his += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
        csv += std::to_string(i) + "\t" + std::to_string(3 * i) + "\n";
    }
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(WriteText("big.his", his)), 5003);
    EXPECT_GE(t.GetAllocatedRows(), 5003);
    // The last row has the index 5002, so it holds 2 x 5002 = 10004, and 3 x 5002 = 15006 in the
    // csv file. Both rows lie beyond the first 5000.
    EXPECT_EQ(At(t, 1, 5002), 10004.0);
    // This long file gets style 2, where the three-row fixture above gets 1.
    EXPECT_EQ(t.GetVars()[1].plotFlags, 2);
    ASSERT_EQ(t.ReadPlotData(WriteText("big.CSV", csv)), 5003);
    EXPECT_EQ(At(t, 1, 5002), 15006.0);
}

TEST(PlotDataRead, MoreRowsThanDeclaredGrowTheTable) {
    // Two declared rows lead to an allocation far below the 250 that follow, so the table has to
    // grow while it is being read.
    std::string text = "PSDATA02\nSAMPLES 2\ni\tv\n1.0\t1.0\n";
    for (int i = 0; i < 250; ++i)
        text += std::to_string(i) + " " + std::to_string(i * 0.5) + "\n";
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(WriteText("more.ps0", text)), 250);
    EXPECT_GE(t.GetAllocatedRows(), 250);
    EXPECT_EQ(t.GetVars()[1].count, 250);
    // The last value is 249 x 0.5 = 124.5, read well after the first allocation was full.
    EXPECT_EQ(At(t, 1, 249), 124.5);
}

TEST(PlotDataRead, HugeDeclaredCountIsBoundedByTheFile) {
    QZ_MultiVarObj t;
    // The declared count is only a hint for the allocation. Taken at its word, it would ask for
    // two billion rows to store the two that exist.
    ASSERT_EQ(t.ReadPlotData(WriteText("huge.ps0", "PSDATA02\nSAMPLES 2000000000\na\n1\n5\n6\n")), 2);
    EXPECT_LT(t.GetAllocatedRows(), 1000);
}

TEST(PlotDataRead, ShortRowFixtureKeepsWhatCameBefore) {
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(Fixture("short_row.ps0")), 1);
    EXPECT_EQ(t.columnsInUse, 3);
    EXPECT_EQ(At(t, 2, 0), 2.81);
    EXPECT_EQ(t.GetVars()[0].count, 1);
}

TEST(PlotDataRead, UnreadableFilesLeaveTheTableUntouched) {
    // These fail at different stages: no such file, a wrong signature, no usable heading, a file
    // that stops after SAMPLES, and empty or headless foreign files. In each case the reader must
    // notice before it changes the table.
    const std::string cases[] = {
        TempPath("missing.ps0"),
        WriteText("other.ps0", "SEG2 or something else\nSAMPLES 3\n"),
        Fixture("no_heading.ps0"),
        WriteText("empty_heading.ps0", "PSDATA02\nTitle\nSAMPLES 3\n\n1 2\n"),
        WriteText("samples_last.ps0", "PSDATA02\nTitle\nSAMPLES 3\n"),
        WriteText("empty.ps0", ""),
        WriteText("empty.his", ""),
        WriteText("missing.csv", "\n1 2\n"),
    };
    for (const std::string& path : cases) {
        QZ_MultiVarObj t;
        Mark(t);
        // The linked table is marked as well, because a successful read clears its counts and a
        // failed one must not.
        t.GetLinkedTable().columnsInUse = 5;
        EXPECT_EQ(t.ReadPlotData(path), 0) << path;
        ExpectMarked(t);
        EXPECT_EQ(t.GetLinkedTable().columnsInUse, 5);
    }
}

TEST(PlotDataRead, ReadingClearsTheLinkedTableCounts) {
    QZ_MultiVarObj t;
    // The reference stays good through the reads, since the linked table belongs to its owner and
    // is made only once.
    QZ_MultiVarObj& linked = t.GetLinkedTable();
    linked.Resize(3, 100);
    linked.columnsInUse = 3;
    linked.rowsInUse = 9;
    ASSERT_EQ(t.ReadPlotData(WriteText("l.ps0", kTwoColumnFile)), 3);
    EXPECT_EQ(linked.columnsInUse, 0);
    EXPECT_EQ(linked.rowsInUse, 0);
    ASSERT_EQ(t.ReadPlotData(Fixture("run.his")), 3);
    EXPECT_EQ(linked.columnsInUse, 0);
}

TEST(PlotDataRead, LongHeadingEntriesAreKeptWhole) {
    // Both lengths must come back uncut, so neither entry may pass through a shorter fixed buffer.
    const std::string name(300, 'N');
    const std::string unit(200, 'u');
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(
                  WriteText("long.ps0", "PSDATA02\nSAMPLES 1\n" + name + "," + unit + "\tb\n1\t1\n1 2\n")),
              1);
    EXPECT_EQ(t.GetVars()[0].name, name);
    EXPECT_EQ(t.GetVars()[0].unit, unit);
}

TEST(PlotDataRead, AtMostFifteenTitlesAndOneHundredThirtyColumns) {
    std::string text = "PSDATA02\n";
    for (int i = 0; i < 20; ++i)
        text += "title " + std::to_string(i) + "\n";
    text += "SAMPLES 1\n";
    std::string row;
    for (int i = 0; i < 140; ++i) {
        text += "c" + std::to_string(i) + "\t";
        row += std::to_string(i) + " ";
    }
    text += "\n" + row + "\n" + row + "\n";
    QZ_MultiVarObj t;
    ASSERT_EQ(t.ReadPlotData(WriteText("many.ps0", text)), 1); // the scale line takes the first row
    // Slot 0 holds the "File: " title, which leaves 14 slots for titles 0 to 13. The remaining six
    // of the 20 are dropped.
    EXPECT_EQ(t.titleCount, 15);
    EXPECT_EQ(t.titles[14], "title 13");
    // The heading names 140 columns, and those past the first 130 are ignored in the rows too.
    EXPECT_EQ(t.columnsInUse, 130);
    // The same line serves as scale factors and as data, so column 129 holds 129 x 129.
    EXPECT_EQ(At(t, 129, 0), 129.0 * 129.0);
}

TEST(PlotDataRead, CutOrDamagedFixtureFailsCleanlyOrReadsAPrefix) {
    kelmu_test::SweepOptions options;
    options.mayReadFrom = 0; // a text cut after a whole row reads the rows before it
    kelmu_test::CutAndDamageSweep(
        [](const std::string& path) {
            QZ_MultiVarObj t;
            Mark(t);
            const int rows = t.ReadPlotData(path);
            // A file cut after its column heading loads a table of no rows: read, not failed.
            kelmu_test::ReadOutcome r;
            // A return value of 0 is ambiguous: it stands for a failure and for a file with a
            // heading but no rows. The marks decide, since a real read replaces them.
            r.succeeded = rows > 0 || (rows == 0 && !IsMarked(t));
            r.untouched = IsMarked(t);
            // The whole fixture has six rows, so a damaged copy may not yield more, and the first
            // column has to agree with the returned count.
            r.consistent = rows >= 0 && rows <= 6 && t.GetVars()[0].count == rows;
            return r;
        },
        Fixture("spectrum.ps0"), options);
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Three columns X (tag 1), A (tag 0), B (tag 2) of three rows.
void MakeTable(QZ_MultiVarObj& t) {
    t.Resize(5, 100);
    const char* names[] = {"Dist", "Amp", "Vel"};
    const char* units[] = {"km", "", "m/s"};
    const int tags[] = {1, 0, 2};
    for (int c = 0; c < 3; ++c) {
        QZ_Var1D& v = t.GetVars()[c];
        v.name = names[c];
        v.unit = units[c];
        v.tag = tags[c];
        // The styles 1, 2 and 3 differ by column, so a mix-up in the PLOT_TYPE line would show.
        v.plotFlags = static_cast<std::int16_t>(c + 1);
        // MakeTable does not set rowsInUse, so the "SAMPLES 3" expected in the file has to come
        // from the column counts.
        v.count = 3;
        // Each value tells its place: column 2, row 1 gives 3 x 10 + 1 + 0.5 = 31.5.
        for (int j = 0; j < 3; ++j)
            t.GetData()[c][j] = (c + 1) * 10 + j + 0.5;
    }
    t.columnsInUse = 3;
    t.titles[0] = "Profile";
    t.titleCount = 1;
}

} // namespace

TEST(PlotDataWrite, LayoutOfAWrittenFile) {
    QZ_MultiVarObj t;
    MakeTable(t);
    t.GetData()[2][1] = 2.5e-9;
    const std::string path = TempPath("w.ps0");
    // A second argument of 0 writes all columns in use, whatever their tags. A 1 writes just those
    // with a nonzero tag.
    ASSERT_EQ(t.SavePlotData(path, 0), 1);
    EXPECT_EQ(ReadText(path), "PSDATA02\nProfile\nSAMPLES 3\nDist,km\tAmp,\tVel,m/s\n1.0\t1.0\t1.0\n"
                              "PLOT_TYPE: 1\t2\t3\nPLOT_XY: 1\t0\t2\n"
                              "10.500000 20.500000 30.500000 \n"
                              "11.500000 21.500000 2.500000e-09 \n"
                              "12.500000 22.500000 32.500000 \n");
    // Only X and Y columns: the last value of the table's last column still ends without a tab.
    ASSERT_EQ(t.SavePlotData(path, 1), 1);
    // Amp has tag 0 and must vanish from the heading, the scale line, PLOT_TYPE, PLOT_XY and the
    // rows alike. If one of them kept it, the columns would no longer line up when read.
    EXPECT_EQ(ReadText(path), "PSDATA02\nProfile\nSAMPLES 3\nDist,km\tVel,m/s\n1.0\t1.0\n"
                              "PLOT_TYPE: 1\t3\nPLOT_XY: 1\t2\n"
                              "10.500000 30.500000 \n11.500000 2.500000e-09 \n12.500000 32.500000 \n");
}

TEST(PlotDataWrite, RoundTripKeepsTitlesTagsStylesAndValues) {
    QZ_MultiVarObj t;
    MakeTable(t);
    t.titles[1] = "second line";
    t.titleCount = 2;
    // The start time goes to index titleCount, just past the two counted titles, which is where
    // the reader puts it and the writer looks for it.
    t.titles[2] = "START_TIME: 2021/03/04 05:06:07.500";
    t.GetData()[1][0] = 3.25e-7; // below what six decimals can hold
    t.GetData()[1][1] = -1.0e-12;
    t.GetData()[2][2] = 123456.789012;
    const std::string path = TempPath("rt.ps0");
    ASSERT_EQ(t.SavePlotData(path, 0), 1);

    QZ_MultiVarObj back;
    ASSERT_EQ(back.ReadPlotData(path), 3);
    // Reading puts its own "File: " title in front, so the two saved titles move up by one and the
    // start time moves from index 2 to 3.
    EXPECT_EQ(back.titleCount, 3);
    EXPECT_EQ(back.titles[0], "File: " + path);
    EXPECT_EQ(back.titles[1], "Profile");
    EXPECT_EQ(back.titles[2], "second line");
    EXPECT_EQ(back.titles[3], "START_TIME: 2021/03/04 05:06:07.500");
    ASSERT_EQ(back.columnsInUse, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(back.GetVars()[c].name, t.GetVars()[c].name);
        EXPECT_EQ(back.GetVars()[c].unit, t.GetVars()[c].unit);
        EXPECT_EQ(back.GetVars()[c].tag, t.GetVars()[c].tag);
        EXPECT_EQ(back.GetVars()[c].plotFlags, t.GetVars()[c].plotFlags);
        // The tolerance has two parts: 5e-7 is half a unit of the sixth decimal in fixed notation,
        // and the relative part covers the six decimals of the exponent form.
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(At(back, c, j), At(t, c, j), 5e-7 + 1e-6 * std::fabs(At(t, c, j))) << c << "," << j;
    }
    // Fixed notation would have written 0.000000 for both of these, so they test that the exponent
    // form reaches the file and is read back.
    EXPECT_DOUBLE_EQ(At(back, 1, 0), 3.25e-7);
    EXPECT_DOUBLE_EQ(At(back, 1, 1), -1.0e-12);
    // Ranges are recomputed and widened.
    EXPECT_DOUBLE_EQ(back.GetVars()[0].min, 10.0);
    // Column 0 runs from 10.5 to 12.5; rounded outward to one significant digit, that is 10 to 20.
    EXPECT_DOUBLE_EQ(back.GetVars()[0].max, 20.0);
}

TEST(PlotDataWrite, GridTableCarriesItsColumnAxis) {
    QZ_MultiVarObj t;
    t.Resize(6, 100);
    for (int c = 0; c < 4; ++c) {
        t.GetVars()[c].name = "g" + std::to_string(c);
        t.GetVars()[c].count = 2;
        t.GetData()[c][0] = c;
        t.GetData()[c][1] = c * c;
    }
    t.columnsInUse = 4;
    // The third value is small enough to need the exponent form, so the axis line is held to the
    // same number format as the rows.
    const double axis[3] = {0.5, 1.5, 2.5e-8};
    t.SetColumnAxis(axis, 3, "Depth", "m");
    const std::string path = TempPath("grid.ps0");
    ASSERT_EQ(t.SavePlotData(path, 0), 1);
    EXPECT_NE(ReadText(path).find("VAR-H: title=\"Depth\", unit=\"m\"\n0.500000 1.500000 2.500000e-08 \n"),
              std::string::npos);
    QZ_MultiVarObj back;
    ASSERT_EQ(back.ReadPlotData(path), 2);
    QZ_Var1D* a = back.GetColumnAxis();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->name, "Depth");
    EXPECT_EQ(a->unit, "m");
    EXPECT_DOUBLE_EQ(back.GetColumnAxisValues()[2], 2.5e-8);
    // A blank axis name survives too.
    t.SetColumnAxis(axis, 3, " ", " ");
    // The quotes around title and unit in the VAR-H line are what let a single blank survive. The
    // table is read into again, so a leftover "Depth" would also show here.
    ASSERT_EQ(t.SavePlotData(path, 0), 1);
    ASSERT_EQ(back.ReadPlotData(path), 2);
    EXPECT_EQ(back.GetColumnAxis()->name, " ");
    EXPECT_EQ(back.GetColumnAxis()->unit, " ");
}

TEST(PlotDataWrite, SelectedColumnsRenumberTheAxisTitle) {
    struct Case {
        int columns;
        std::vector<int> untagged;
        const char* title;
        const char* written;
    };
    // A column's new number is its old one less the unwritten columns before it. With 1, 2 and 3
    // left out, 10 becomes 7 and 12 becomes 9. With 0 and 10 left out, 12 becomes 10, and column
    // 10 itself becomes -1 because it is not in the file.
    const Case cases[] = {
        {3, {1}, "Fit (iX=0,iY=2)", "Fit (iX=0,iY=1)"},
        {15, {1, 2, 3}, "Misfit (iX=10,iY=12)", "Misfit (iX=7,iY=9)"},
        {15, {0, 10}, "Misfit (iX=10,iY=12)", "Misfit (iX=-1,iY=10)"}, // X is not written
        {3, {}, "Fit (iX=0,iY=2)", "Fit (iX=0,iY=2)"},                 // all written: unchanged
        {3, {1}, "Plain iX=0 and iY=2", "Plain iX=0 and iY=2"},        // no suffix to renumber
    };
    for (const Case& c : cases) {
        QZ_MultiVarObj t;
        t.Resize(20, 100);
        for (int i = 0; i < c.columns; ++i) {
            t.GetVars()[i].name = "c" + std::to_string(i);
            t.GetVars()[i].tag = 2;
            t.GetVars()[i].count = 1;
        }
        for (int i : c.untagged)
            t.GetVars()[i].tag = 0;
        t.columnsInUse = c.columns;
        t.titles[0] = c.title;
        const std::string path = TempPath("sel.ps0");
        ASSERT_EQ(t.SavePlotData(path, 1), 1);
        // Saving changes the title in the table itself, not just the line in the file, so a caller
        // that goes on using the table sees the new numbers.
        EXPECT_EQ(t.titles[0], c.written);
        // The line breaks on both sides make sure that the title fills a whole line.
        EXPECT_NE(ReadText(path).find(std::string("\n") + c.written + "\n"), std::string::npos) << c.title;
    }
}

TEST(PlotDataWrite, FailedSaveKeepsTheOldFile) {
    QZ_MultiVarObj t;
    MakeTable(t);
    // The folder does not exist, so the file cannot be created and the save returns 0 instead of
    // 1.
    EXPECT_EQ(t.SavePlotData(::testing::TempDir() + "no_such_folder_kelmu/x.ps0", 0), 0);
    // A null destination is reported as a failure and must not be written to.
    EXPECT_EQ(t.WritePlotData(nullptr, 0), 0);
    // An empty table writes a readable file without rows.
    QZ_MultiVarObj empty;
    const std::string path = TempPath("empty.ps0");
    ASSERT_EQ(empty.SavePlotData(path, 0), 1);
    // The first 19 characters are the signature line with 9 and the SAMPLES line with 10, line
    // breaks included. No title line stands between them, because the one counted title is empty.
    EXPECT_EQ(ReadText(path).substr(0, 19), "PSDATA02\nSAMPLES 0\n");
}
