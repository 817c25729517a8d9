// Text waveforms: the keyword text and the TXT-TAB table written and read back, the binary variant, the
// ".par" file, the elapse arithmetic, counts the file cannot hold.

#include "formats/text_wave.h"

#include "formats/registry.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

using kelmu_test::TempFolder;

namespace {

// Gives nearly every field a value that differs from its neighbours, and many that differ per
// trace, so a swapped or lost field shows up in a round trip. A failed ASSERT here leaves this
// helper but not the test that called it.
void MakeRecord(QZ_WaveData& r, int n, int samples) {
    r.Clear(false);
    ASSERT_EQ(r.CreateTraces(n, samples), 1);
    FileHeader& f = *r.GetFileHeader();
    SetHeaderText(f.ACQUISITION_DATE, "2022/11/12");
    SetHeaderText(f.ACQUISITION_TIME, "01:02:03");
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.UNITS, "METERS");
    SetHeaderText(f.TIMEUNITS, "Time(sec)");
    SetHeaderText(f.WAVEUNITS, "mV");
    SetHeaderText(f.NOTE, "note text");
    SetHeaderText(f.COMMENTS, "AE#=3, M=5");
    SetHeaderText(f.RCV_NOTE, "rcv");
    // Seconds and microseconds are two whole numbers: 12 and 250000 stand for 12.25 s, the form in
    // which the elapse rows further down give it.
    f.TIME_SEC_USEC[0] = 12;
    f.TIME_SEC_USEC[1] = 250000;
    for (int i = 0; i < n; ++i) {
        QZ_WaveTrace& t = *r.GetTrace(i);
        TraceHeader& h = t.GetHeader();
        // Starts at 20 so that it differs from the trace index; the keyword round trip gets the
        // index back instead.
        h.CHANNEL_NUMBER = static_cast<std::uint16_t>(20 + i);
        h.DELAY = 0.5 + i;
        h.DESCALING_FACTOR = 0.25;
        SetHeaderText(h.LINE_ID, "L" + std::to_string(i));
        t.SetReceiverXyz(1.25, -2.5 - i, 3);
        t.SetSourceXyz(4, 5, 6.5);
        h.SAMPLE_INTERVAL = 0.004;
        h.SKEW = 0.125;
        h.STACK = static_cast<std::int16_t>(3 + i);
        h.PICKUP = 7 + i;
        h.PICKUP_S = 9;
        h.AMPPICKUP = -2.5;
        h.NSRATIO = 4.5;
        SetHeaderText(h.NOTE, "trace " + std::to_string(i));
        h.DRAW_SIZE_FACTOR = 1.5;
        SetHeaderText(h.UNIT, "mm/s");
        h.TIME_BEGIN = 2459000.5;
        for (int k = 0; k < t.GetSampleCount(); ++k)
            t.GetSamples()[k] = static_cast<float>(k * 1.5 - i * 100.25);
    }
}

// Counts line ends, so a last line without one would not be counted.
int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace

TEST(TextWave, KeywordTextRoundTrip) {
    TempFolder folder;
    QZ_WaveDataTxt r;
    MakeRecord(r, 2, 10);
    ASSERT_EQ(WriteTxtFmtFile(folder / "k.txt", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
    // The layout itself is checked as well as the values: trace 0 holds k * 1.5, which puts 12.0
    // ninth and 13.5 alone on the second row, each row ending in a blank before its line end.
    const std::string text = kelmu_test::ReadText(folder / "k.txt");
    // Nine values to a line, then the tenth.
    EXPECT_NE(
        text.find("SAMPLES 10\n0.000000 1.500000 3.000000 4.500000 6.000000 7.500000 9.000000 10.500000 "
                  "12.000000 \n13.500000 \nCHANNEL_NUMBER 1\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("PICKUP 7\n"), std::string::npos);
    QZ_WaveDataTxt back;
    ASSERT_EQ(back.Read(folder / "k.txt", 1, 0, 0), 1);
    ASSERT_EQ(back.GetTraceCount(), 2);
    const FileHeader& f = *back.GetFileHeader();
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "2022/11/12");
    EXPECT_EQ(HeaderText(f.TIMEUNITS), "Time(sec)");
    EXPECT_EQ(HeaderText(f.NOTE), "note text");
    EXPECT_EQ(HeaderText(f.COMMENTS), "AE#=3, M=5");
    for (int i = 0; i < 2; ++i) {
        const TraceHeader& h = back.GetTraceHeader(i);
        // The record held 20 and 21, but the text numbers its traces from 0, as the
        // "CHANNEL_NUMBER 1" after the first trace's samples shows.
        EXPECT_EQ(h.CHANNEL_NUMBER, i);
        EXPECT_EQ(h.PICKUP, 7 + i);
        // The 9 set in the record does not survive the keyword text, unlike PICKUP just above.
        EXPECT_EQ(h.PICKUP_S, 0);
        EXPECT_EQ(h.P_POLARITY, -1);
        EXPECT_DOUBLE_EQ(h.DELAY, 0.5 + i);
        EXPECT_DOUBLE_EQ(h.SAMPLE_INTERVAL, 0.004);
        EXPECT_DOUBLE_EQ(h.RECEIVER_LOCATION[1], -2.5 - i);
        EXPECT_DOUBLE_EQ(h.SOURCE_LOCATION[2], 6.5);
        EXPECT_EQ(h.STACK, 3 + i);
        EXPECT_EQ(HeaderText(h.NOTE), "trace " + std::to_string(i));
        EXPECT_EQ(HeaderText(h.UNIT), "mm/s");
        EXPECT_EQ(HeaderText(h.LINE_ID), "L" + std::to_string(i));
        // The text has six decimals, so the tolerance below is half a unit of the last one.
        ASSERT_EQ(back.GetTraceSampleCount(i), 10);
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR(back.GetTraceSamples(i)[k], r.GetTraceSamples(i)[k], 5e-7) << k;
    }
}

TEST(TextWave, KeywordTextNeedsChannelsAndFittingCounts) {
    TempFolder folder;
    std::string head;
    for (int k = 0; k < 20; ++k)
        head += "NOTE line " + std::to_string(k) + "\n";
    struct Case {
        std::string name, text;
        bool reported;
    };
    // The refusals differ in kind: no CHANNELS line, one that comes after twenty other lines, a
    // count of zero, a sample count beyond 32 bits, counts far above what the few bytes left can
    // hold, and a ".par" file with no ".txt" beside it.
    const Case cases[] = {
        {"none.txt", "ACQUISITION_DATE x\nSAMPLES 3\n1 2 3\n", true},
        {"late.txt", head + "CHANNELS 1\nSAMPLES 1\n5\n", true},
        {"zero.txt", "CHANNELS 0\n", true},
        {"huge.txt", "CHANNELS 1\nSAMPLES 99999999999\n1 2\n", true},
        {"long.txt", "CHANNELS 1\nSAMPLES 1000\n1 2\n", true},
        {"many.txt", "CHANNELS 9000\nSAMPLES 1\n1\n", true},
        {"lost.par", "a parameter file without its samples\n", true},
    };
    for (const Case& c : cases) {
        QZ_WaveDataTxt r;
        // Made anew for each file, so the count below belongs to one read: a refusal gives one
        // report, not a series of them.
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(r.Read(kelmu_test::WriteText(folder / c.name, c.text), 1, 0, 0), 0) << c.name;
        EXPECT_EQ(capture.Reports().size(), c.reported ? 1u : 0u) << c.name << capture.Texts();
    }
    // A row that ends early leaves the other samples at zero.
    QZ_WaveDataTxt r;
    // Four samples are accepted though the row has two values, whereas 1000 samples for a row of
    // two were refused above. The carriage returns must not spoil the counts or the values.
    ASSERT_EQ(
        r.Read(kelmu_test::WriteText(folder / "short.txt", "CHANNELS 1\r\nSAMPLES 4\r\n1 2\r\n"), 1, 0, 0),
        1);
    ASSERT_EQ(r.GetTraceSampleCount(0), 4);
    EXPECT_EQ(r.GetTraceSamples(0)[1], 2.0f);
    EXPECT_EQ(r.GetTraceSamples(0)[2], 0.0f);
}

TEST(TextWave, BinarySamples) {
    TempFolder folder;
    std::string text = "TXT-BIN\nCHANNELS 1\nSAMPLE_INTERVAL 0.5\nSAMPLES 3\n";
    const unsigned char bytes[6] = {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F};
    // The length is given because the samples contain zero bytes; appended as a plain C string
    // they would stop after the first two bytes.
    text.append(reinterpret_cast<const char*>(bytes), 6);
    text += "\n";
    QZ_WaveDataTxt r;
    ASSERT_EQ(r.Read(kelmu_test::WriteText(folder / "b.txt", text), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceSampleCount(0), 3);
    // Samples are signed 16-bit numbers with the low byte first: FF FF is -1, 00 00 is 0 and FF 7F
    // is 0x7FFF = 32767.
    EXPECT_EQ(r.GetTraceSamples(0)[0], -1.0f);
    EXPECT_EQ(r.GetTraceSamples(0)[1], 0.0f);
    EXPECT_EQ(r.GetTraceSamples(0)[2], 32767.0f);
    EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), 0.5);
}

TEST(TextWave, TabTableRoundTrip) {
    TempFolder folder;
    QZ_WaveDataTxt r;
    MakeRecord(r, 2, 12);
    // MakeRecord writes straight into the sample buffers, so the range is brought up to date
    // before the table is written; MAX and MIN are compared after reading back.
    for (int i = 0; i < 2; ++i)
        r.GetTrace(i)->UpdateRange(false);
    ASSERT_EQ(WriteTxtTabFile(folder / "t.txt", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
    QZ_WaveDataTxt back;
    ASSERT_EQ(back.Read(folder / "t.txt", 1, 0, 0), 1);
    ASSERT_EQ(back.GetTraceCount(), 2);
    const FileHeader& f = *back.GetFileHeader();
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "2022/11/12");
    EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "01:02:03");
    EXPECT_EQ(HeaderText(f.TIMEUNITS), "METERS"); // the UNIT row lands in the time-axis title
    EXPECT_EQ(HeaderText(f.WAVEUNITS), "mV");
    EXPECT_EQ(HeaderText(f.NOTE), "note text");
    EXPECT_EQ(HeaderText(f.COMMENTS), "AE#=3, M=5");
    EXPECT_EQ(HeaderText(f.RCV_NOTE), "rcv");
    EXPECT_EQ(f.TIME_SEC_USEC[0], 12u);
    EXPECT_EQ(f.TIME_SEC_USEC[1], 250000u);
    for (int i = 0; i < 2; ++i) {
        const TraceHeader& h = back.GetTraceHeader(i);
        EXPECT_DOUBLE_EQ(h.DESCALING_FACTOR, 0.25);
        EXPECT_DOUBLE_EQ(h.SAMPLE_INTERVAL, 0.004);
        EXPECT_DOUBLE_EQ(h.DELAY, 0.5 + i);
        EXPECT_EQ(h.STACK, 3 + i);
        EXPECT_DOUBLE_EQ(h.MAX, r.GetTraceHeader(i).MAX);
        EXPECT_DOUBLE_EQ(h.MIN, r.GetTraceHeader(i).MIN);
        // LINE-ID and RCV-X rows are written under other names than the reader's.
        EXPECT_EQ(HeaderText(h.LINE_ID), "");
        EXPECT_EQ(h.RECEIVER_LOCATION[0], 0.0);
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(back.GetTraceSamples(i)[k], r.GetTraceSamples(i)[k], 5e-7) << k;
    }
}

TEST(TextWave, TabTableRowsAndElapse) {
    TempFolder folder;
    QZ_WaveDataTxt r;
    r.Clear(false);
    ASSERT_EQ(r.CreateTraces(2, 800), 1);
    // The traces now differ in length, 500 and 800 samples. The table gets 500 sample rows below
    // its 21 heading rows, so the row count does not follow the longer trace.
    ASSERT_TRUE(r.GetTrace(0)->Resize(500));
    ASSERT_EQ(WriteTxtTabFile(folder / "rows.txt", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
    EXPECT_EQ(CountLines(kelmu_test::ReadText(folder / "rows.txt")), 21 + 500);

    struct Case {
        const char* row;
        std::uint32_t seconds, micro;
    };
    // The fraction becomes whole microseconds: 12.25 gives 12 and 250000, and 7.0000012 gives 7
    // and 1, the remaining 0.2 microseconds being lost. The row is also understood under the name
    // LAPSE.
    for (const Case& c : {Case{"ELAPSE\t12.25", 12, 250000}, Case{"ELAPSE\t7.0000012", 7, 1},
                          Case{"LAPSE\t3.5", 3, 500000}}) {
        // The first line announces one trace of two samples, matching the single value column and
        // the two rows after SAMPLES.
        const std::string text = std::string("TXT-TAB1\t1\t2\nDATE\td\nTIME\tt\nUNIT\tu\nPUNIT\tp\n") +
                                 c.row + "\nCHNID\tabc\nSAMPLES\t2\n5\n6\n";
        QZ_WaveDataTxt e;
        ASSERT_EQ(e.Read(kelmu_test::WriteText(folder / "e.txt", text), 1, 0, 0), 1) << c.row;
        EXPECT_EQ(e.GetFileHeader()->TIME_SEC_USEC[0], c.seconds) << c.row;
        EXPECT_EQ(e.GetFileHeader()->TIME_SEC_USEC[1], c.micro) << c.row;
        // LINE_ID is filled from a CHNID row, which is why it came back empty from the written
        // table in the round trip above.
        EXPECT_EQ(HeaderText(e.GetTraceHeader(0).LINE_ID), "abc");
        EXPECT_EQ(e.GetTraceSamples(0)[1], 6.0f); // TXT-TAB1: no leading column
    }
    QZ_WaveDataTxt bad;
    kelmu_test::ReportCapture capture;
    // 5000 by 5000 announces 25 million values in a file of a few bytes; the read must fail with a
    // single report.
    EXPECT_EQ(bad.Read(kelmu_test::WriteText(folder / "bad.txt", "TXT-TAB\t5000\t5000\nDATE\tx\n"), 1, 0, 0),
              0);
    EXPECT_EQ(capture.Reports().size(), 1u);
}

TEST(TextWave, ParFileWithItsSamples) {
    TempFolder folder;
    std::string par;
    for (int k = 1; k <= 28; ++k) {
        if (k == 1)
            par += "Site: ALPHA\n";
        else if (k == 2)
            par += "Hole: B2\n";
        else if (k == 6)
            par += "Comp: Z\n";
        else if (k == 7)
            par += "Y: 12.5\n";
        else if (k == 8)
            par += "X: -3.25\n";
        else if (k == 13)
            par += "F: 2\n";
        else if (k == 14)
            par += "G: 3\n";
        else if (k == 16)
            par += "H: 4\n";
        else if (k == 27)
            par += "20240102 10:11:12\n";
        else if (k == 28)
            par += "D: 2.5\n";
        else
            par += "skipped: 0\n";
    }
    kelmu_test::WriteText(folder / "s.par", par);
    // The samples lie in a file of the same name with the ending ".txt"; the test reads the ".par"
    // file and the reader finds this one itself.
    kelmu_test::WriteText(folder / "s.txt", "1 2 3\n4 5 6\n");
    QZ_WaveDataTxt r;
    ASSERT_EQ(r.Read(folder / "s.par", 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 1);
    const TraceHeader& h = r.GetTraceHeader(0);
    // Six values in the text give five samples: the fifth is 5 and the final 6 is not taken.
    EXPECT_EQ(r.GetTraceSampleCount(0), 5);
    EXPECT_EQ(r.GetTraceSamples(0)[4], 5.0f);
    EXPECT_DOUBLE_EQ(h.DESCALING_FACTOR, 0.75);
    // X goes first in the location although the file gives Y first.
    EXPECT_EQ(h.RECEIVER_LOCATION[0], -3.25);
    EXPECT_EQ(h.RECEIVER_LOCATION[1], 12.5);
    EXPECT_EQ(HeaderText(h.LINE_ID), "ALPHA B2 Z");
    EXPECT_EQ(HeaderText(h.NOTE), "O.File:" + (folder / "s.txt"));
    EXPECT_DOUBLE_EQ(h.SAMPLE_INTERVAL, 0.01);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "20240102");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), " 10:11:12");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->TIMEUNITS), "Time, sec");
}

TEST(TextWave, WrittenByEndingAndOpenedByName) {
    TempFolder folder;
    QZ_WaveDataTxt r;
    MakeRecord(r, 1, 5);
    const WriterChoice w = ChooseWriter(folder / "x.txt");
    ASSERT_TRUE(w.write);
    // The third argument picks the form: 1 writes the keyword text, 0 the TXT-TAB table. The
    // ending ".txt" is the same for both, so the first word of the file tells them apart; rfind at
    // position 0 tests for a prefix.
    ASSERT_EQ(w.write(r, folder / "x.txt", 1, 0, 0), 1);
    EXPECT_EQ(kelmu_test::ReadText(folder / "x.txt").rfind("ACQUISITION_DATE", 0), 0u);
    ASSERT_EQ(w.write(r, folder / "y.txt", 0, 0, 0), 1);
    EXPECT_EQ(kelmu_test::ReadText(folder / "y.txt").rfind("TXT-TAB", 0), 0u);
    const OpenedRecord opened = OpenRecordFile(folder / "y.txt");
    ASSERT_TRUE(opened.record) << opened.error;
    EXPECT_EQ(opened.record->GetTraceCount(), 1);
}

// An empty ".txt" gives its identify check no bytes at all: it must not look into them.
TEST(TextWave, EmptyFileThroughTheRegistry) {
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "empty.txt", {});
    // With no bytes to judge by, the check accepts the name, so the failure expected below has to
    // come from a later step of the open, and with an error text.
    EXPECT_EQ(IdentifyTextWaveFile(nullptr, 0, "empty.txt"), 1);
    kelmu_test::ReportCapture capture;
    const OpenedRecord opened = OpenRecordFile(folder / "empty.txt");
    EXPECT_FALSE(opened.record);
    EXPECT_FALSE(opened.error.empty());
}

TEST(TextWave, CutAndDamageSweep) {
    TempFolder folder;
    QZ_WaveDataTxt r;
    MakeRecord(r, 2, 20);
    ASSERT_EQ(WriteTxtFmtFile(folder / "k.txt", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
    ASSERT_EQ(WriteTxtTabFile(folder / "t.txt", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
    for (const char* name : {"k.txt", "t.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = kelmu_test::ReadText(folder / name);
        kelmu_test::SweepOptions options;
        // A text is read as far as it goes: keyword text from its first SAMPLES line on, a table once
        // the bytes after its first line could hold one byte per value (2 x 20).
        options.mayReadFrom = std::string(name) == "k.txt" ? text.find("SAMPLES") : text.find('\n') + 1 + 40;
        options.flipBytes = 300;
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                // The target starts with one trace of three samples and a 9 in the middle, a shape
                // unlike the 2 x 20 record in the files. A failed read that cleared, resized or
                // overwrote it is therefore noticed.
                QZ_WaveDataTxt s;
                s.Clear(false);
                s.CreateTraces(1, 3);
                s.GetTraceSamples(0)[1] = 9.0f;
                const bool ok = s.Read(path, 1, 0, 0) == 1;
                const bool untouched = s.GetTraceCount() == 1 && s.GetTraceSampleCount(0) == 3 &&
                                       s.GetTraceSamples(0)[1] == 9.0f;
                // A successful read is meant to replace the old content, so the untouched test
                // counts for failed reads alone.
                return kelmu_test::ReadOutcome{ok, ok || untouched, true};
            },
            folder / name, options);
    }
}

namespace {

// A header line with its value at column 25.
std::string At25(const std::string& label, const std::string& value) {
    std::string line = label;
    // Pads a short label with blanks; a label of more than 25 characters would be cut.
    line.resize(25, ' ');
    return line + value + "\n";
}

} // namespace

TEST(TextWave, StrongMotionRecord) {
    TempFolder folder;
    std::string text = "\nSTRONG GROUND MOTION RECORDS OF TURKIYE\n";
    text += "skipped\n";
    text += "not kept\n";
    // The two blanks after the latitude matter: with the value starting at column 25, they put the
    // N at column 34 and the w at column 44, where the letters are looked for.
    text += At25("EPICENTER", "38.5000  N 43.2500 w");
    text += "DEPTH (km)              : 12.5\n";
    text += "MAGNITUDE               : 5.9\n";
    text += "STATION ID              : 6503\n";
    text += At25("STATION COORD", "37.2500  S 44.1250 E");
    text += "STATION ALT (m)         : 1700\n";
    text += "RECORDER TYPE           : GSR\n";
    text += "RECORDER SERIAL NO      : 42\n";
    text += At25("RECORD TIME", "2011/10/23 10:41:00");
    text += "NUMBER OF DATA          : 3\n";
    text += "SAMPLING INTERVAL (s)   : 0.01\n";
    // Four lines stand between the header and the samples, and none of them may be taken for a
    // data row.
    text += "a\nb\nc\nd\n";
    text += "1.5 -2.5 3.5\n4 5 6\n7 8 9\n";
    QZ_WaveDataTxt r;
    ASSERT_EQ(r.Read(kelmu_test::WriteText(folder / "sm.txt", text), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 3);
    // E, N, Z in this order; the file's columns are N, E, Z.
    EXPECT_EQ(HeaderText(r.GetTraceHeader(0).CHANNEL_NAME), "  E");
    EXPECT_EQ(r.GetTraceSamples(0)[0], -2.5f);
    EXPECT_EQ(r.GetTraceSamples(1)[0], 1.5f);
    EXPECT_EQ(r.GetTraceSamples(2)[2], 9.0f);
    const TraceHeader& h = r.GetTraceHeader(1);
    EXPECT_FLOAT_EQ(static_cast<float>(h.SOURCE_LOCATION[0]), -43.25f); // 'w' in column 44
    EXPECT_FLOAT_EQ(static_cast<float>(h.SOURCE_LOCATION[1]), 38.5f);
    // A southern latitude becomes negative, like the western longitude above, where the letter is
    // in lower case.
    EXPECT_FLOAT_EQ(static_cast<float>(h.RECEIVER_LOCATION[1]), -37.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(h.SOURCE_LOCATION[2]), 12.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(h.SOU_MAG), 5.9f);
    EXPECT_EQ(HeaderText(h.LINE_ID), "6503:  N");
    // The recorder type and the whole serial number row are joined without a separator, the row
    // having lost the blanks around its colon.
    EXPECT_EQ(HeaderText(h.NOTE), "GSRRECORDER SERIAL NO:42");
    // The interval passes through a float, and 0.01f widened to double is not 0.01, so the
    // expected value has to take the same way.
    EXPECT_DOUBLE_EQ(h.SAMPLE_INTERVAL, static_cast<double>(0.01f));
    ASSERT_EQ(r.GetStationList()->size(), 1u);
    // The three traces share one station: the trace points at the very object that the record's
    // station list owns, not at an equal copy.
    EXPECT_EQ(r.GetTrace(2)->GetStation(), (*r.GetStationList())[0].get());
    EXPECT_EQ((*r.GetStationList())[0]->CODE, "6503");
}

TEST(TextWave, BoreholeNetworkRecords) {
    TempFolder folder;
    std::string text = "nal_filename=ev1\ndata_length=2\ndate= 2006/12/08\ntime= 16:48:39.5\n"
                       "sampling_frequency=500\nEOH\n";
    // Column c of row r holds c * (r + 1), so a sample tells where it came from: a 10 in the
    // second row is column 5.
    for (int r = 0; r < 2; ++r) {
        for (int c = 1; c <= 22; ++c)
            text += std::to_string(c * (r + 1)) + " ";
        text += "\n";
    }
    std::filesystem::create_directories(folder / "data");
    // The catalogue lies one folder above the records. The record text has no source position or
    // magnitude, so the 7.60 and the 3.4 checked below can come from this line alone.
    kelmu_test::WriteText(folder / "Vazed_Cat.txt", "ev1 2006 12 8 16 48 39.5 47.58 7.60 4.5 3.4\n");
    // Both files hold the same text; the "vel" or "acc" in the name decides the scale factor and
    // whether the samples are corrected.
    for (const char* name : {"data/a.vel.txt-fmt", "data/a.acc.txt-fmt"}) {
        SCOPED_TRACE(name);
        QZ_WaveDataTxt r;
        ASSERT_EQ(r.Read(kelmu_test::WriteText(folder / name, text), 1, 0, 0), 1);
        // Of the 22 columns, 18 become traces.
        ASSERT_EQ(r.GetTraceCount(), 18);
        const bool vel = std::string(name).find("vel") != std::string::npos;
        EXPECT_EQ(HeaderText(r.GetTraceHeader(0).LINE_ID), "OT2SHE");
        EXPECT_EQ(HeaderText(r.GetTraceHeader(17).LINE_ID), "RI2SHZ");
        // One second over the sampling frequency: 1 / 500 = 0.002.
        EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), 0.002);
        EXPECT_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, vel ? 1.0 : 1e-6);
        EXPECT_FLOAT_EQ(static_cast<float>(r.GetTraceHeader(5).SOURCE_LOCATION[0]), 7.60f);
        EXPECT_FLOAT_EQ(static_cast<float>(r.GetTraceHeader(5).SOU_MAG), 3.4f);
        EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "2006/12/08");
        if (vel) {
            EXPECT_EQ(r.GetTraceSamples(0)[0], 1.0f);
            EXPECT_EQ(r.GetTraceSamples(4)[1], 10.0f);
        } else {
            // First station: columns Z, E, N and its factors only.
            EXPECT_FLOAT_EQ(r.GetTraceSamples(2)[0], 1.0f * 0.649f);
            EXPECT_FLOAT_EQ(r.GetTraceSamples(0)[0], 2.0f * 0.612f);
            // Station 1: factors, then the rotation of (4, 5, 6).
            const double a = 4 * 0.611, b = 5 * 0.567, c = 6 * 0.589;
            // With a = 2.444, b = 2.835 and c = 3.534 the three results are about -0.605, -0.494
            // and 5.088. The weights form an orthonormal rotation, so the sum of the squares stays
            // that of a, b and c.
            EXPECT_NEAR(r.GetTraceSamples(3)[0], (2 * a - b - c) / std::sqrt(6.0), 1e-5);
            EXPECT_NEAR(r.GetTraceSamples(4)[0], (b - c) * std::sqrt(3.0) / std::sqrt(6.0), 1e-5);
            EXPECT_NEAR(r.GetTraceSamples(5)[0], (a + b + c) * std::sqrt(2.0) / std::sqrt(6.0), 1e-5);
        }
    }
}
