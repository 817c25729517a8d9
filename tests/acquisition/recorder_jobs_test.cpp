/*
 * Tests jobs that combine, renumber, mark, convert and cut recorder files. Small inputs are
 * written to temporary folders, a job is run, and its return value, messages, resulting file names
 * and reread samples are compared. Sample values encode file id and trace, so the source of each
 * merged or moved trace can be read off its number. Many cases pin how a job walks through
 * numbered files: how large a gap it bridges, when it gives up, and that it leaves existing files
 * alone. A scripted stop hook ends some runs early and counts how often a job asks.
 */
#include "acquisition/recorder_jobs.h"

#include "core/paths.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "formats/registry.h"
#include "formats/seg2.h"
#include "support/event_fixtures.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using kelmu_test::EventKind;
using kelmu_test::TempFolder;
using kelmu_test::WriteContinuousRecord;
using kelmu_test::WriteEventKind;

namespace {

// Looked up once before the tests run. The first test asserts it, so a missing SEG-2 writer is
// reported there by itself.
const bool kWritersLinked = ChooseWriter("x.sg2").write != nullptr;

// A SEG-2 file of `traces` traces of 4 samples, sample values id * 100 + trace, in the given code.
void WriteEvent(const std::string& path, int id, int traces, int code = 1) {
    QZ_WaveDataSeg2 r;
    ASSERT_TRUE(r.CreateTraces(traces, 4));
    // The file time is 5000 + id seconds with no microseconds; the time shift test adds to it.
    r.SetFileTime(5000 + static_cast<std::uint32_t>(id), 0);
    for (int t = 0; t < traces; ++t) {
        r.GetTraceHeader(t).SAMPLE_INTERVAL = 0.001;
        r.GetTraceHeader(t).DESCALING_FACTOR = 1.0;
        // A code other than 1 adds 100000, which does not fit in 16 bits. Trace 5 of id 1 becomes
        // 100105, and a job that saved it as 16-bit could not return that value.
        for (int i = 0; i < 4; ++i)
            r.GetTraceSamples(t)[i] = static_cast<float>(id * 100 + t + (code == 1 ? 0 : 100000));
    }
    ASSERT_EQ(SaveSeg2(r, path, 0, 0, code), 1);
}

// A failed read is recorded but the record is still returned. Callers that hold a reference keep
// the pointer in a variable beside it.
std::unique_ptr<QZ_WaveDataSeg2> ReadBack(const std::string& path) {
    auto r = std::make_unique<QZ_WaveDataSeg2>();
    EXPECT_EQ(r->Read(path, 1, 0, 0), 1) << path;
    return r;
}

// The comparisons expect names in ascending order, digits before capital letters, so they depend
// on the listing being sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names = Seg2FilesIn(folder);
    return names;
}

// A file that cannot be opened gives an empty text, so a missing output shows up as a failed
// search.
std::string TextOf(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stop hook numbers its questions from zero: with stopAt 1 the first question gets No and the
// second Yes, and with -1 the answer is never Yes. The hooks point at this object, so a copy would
// still report to the original.
struct Recorder {
    std::vector<std::string> texts;
    int asked = 0;
    int stopAt = -1; // the question whose answer is Yes
    FolderJobHooks hooks{[this](const std::string& s) { texts.push_back(s); },
                         [this] { return asked++ == stopAt; }};
};

} // namespace

TEST(RecorderJobs, SourceFilesOfOneEventMakeOneRecord) {
    ASSERT_TRUE(kWritersLinked);
    TempFolder dir;
    TempFolder out;
    for (int s = 1; s <= 8; ++s)
        WriteEvent(dir / Format("run000010_s%02d.sg2", s), s, 8);
    for (int s = 1; s <= 7; ++s) // event 11 lacks its last source
        WriteEvent(dir / Format("run000011_s%02d.sg2", s), s, 8);
    for (int s = 1; s <= 8; ++s) // after 101 incomplete events in a row
        WriteEvent(dir / Format("run000112_s%02d.sg2", s), s, 8);
    Recorder rec;
    // Events 11 to 111 are incomplete, 101 in a row, and the job still reaches event 112. The
    // incomplete event 11 leaves neither a file nor a message.
    EXPECT_EQ(CombineSourceFiles(dir / "run000010_s01.sg2", out.Path(), rec.hooks), 2);
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"000010.sg2 saved!", "000112.sg2 saved!"}));
    auto rRead = ReadBack(out / "000010.sg2");
    QZ_WaveDataSeg2& r = *rRead;
    // Eight sources of eight channels give 64 traces in source order. Trace 9 is therefore channel
    // 1, counted from zero, of source 2, with the value 2 * 100 + 1.
    ASSERT_EQ(r.GetTraceCount(), 64);
    EXPECT_EQ(HeaderText(r.GetTraceHeader(9).NOTE), "000010_s02.sg2 (Trc: 1)");
    EXPECT_EQ(r.GetTraceSamples(9)[0], 201);
    EXPECT_EQ(r.GetFileHeader()->NUMBER_SOURCES, 8);
    EXPECT_EQ(Names(out.Path()), (std::vector<std::string>{"000010.sg2", "000112.sg2"}));
    // This name has no event number in front of the source part, so there is nothing to count from
    // and the result is 0.
    EXPECT_EQ(CombineSourceFiles(dir / "s01.sg2", out.Path(), {}), 0);
}

TEST(RecorderJobs, CrossedHalvesAverageTheTwoHalves) {
    TempFolder dir;
    TempFolder out;
    for (int s = 1; s <= 4; ++s)
        WriteEvent(dir / Format("g000003_s%02d.sg2", s), s, 4);
    EXPECT_EQ(CombineCrossedHalves(dir / "g000003_s01.sg2", out.Path(), {}), 1);
    auto rRead = ReadBack(out / "g000003.sg2");
    QZ_WaveDataSeg2& r = *rRead;
    // Two sources of one half times two channels of the other leave 4 traces out of the 16 read.
    ASSERT_EQ(r.GetTraceCount(), 4);
    // Trace w M + k = (trace k + M of source w + 1 + trace k of source w + M + 1) / 2, M = 2.
    EXPECT_EQ(r.GetTraceSamples(3)[0], (203 + 401) / 2);
    // Here w and k are both 1: channel 3 of source 2 holds 203 and channel 1 of source 4 holds
    // 401, averaging 302. The note names both parents with channels counted from zero.
    EXPECT_EQ(HeaderText(r.GetTraceHeader(3).NOTE), "000003_s02.sg2( 3)+000003_s04.sg2( 1)");
}

TEST(RecorderJobs, ShootPatternPresets) {
    // With 16 channels the first half become the sources and the second half the receivers. The
    // first argument also picks the file prefix, L2R_ here and S2R_ when it is false.
    const ShootPattern halves = ShootPatternPreset(true, 16);
    EXPECT_EQ(halves.sources, "1 ,2 ,3 ,4 ,5 ,6 ,7 ,8");
    EXPECT_EQ(halves.receivers, "9 ,10 ,11 ,12 ,13 ,14 ,15 ,16");
    EXPECT_EQ(halves.flag, "L2R_");
    EXPECT_EQ(ShootPatternPreset(false, 16).flag, "S2R_");
}

TEST(RecorderJobs, TwoSystemsAreMergedPairByPair) {
    TempFolder one;
    TempFolder two;
    TempFolder out;
    for (int c : {0, 1, 3})
        WriteEvent(one / Format("%06d.sg2", c), c, 2);
    // Ids from 50 up keep the samples of the second system apart from those of the first, and
    // three traces instead of two show whose traces come last.
    for (int c : {0, 2, 3})
        WriteEvent(two / Format("%06d.sg2", c), 50 + c, 3);
    Recorder rec;
    // Files are paired by their order and not by number: 0 with 0, 1 with 2, 3 with 3. The gap in
    // either folder is stepped over without losing a pair.
    EXPECT_EQ(CombineTwoSystems(one.Path(), two.Path(), out.Path(), rec.hooks), 3);
    ASSERT_FALSE(rec.texts.empty());
    // Both counters stand at 4, one past the last file of each folder, and three records were
    // merged.
    EXPECT_EQ(rec.texts.back(), "1:4 2:4 ==> 3");
    auto rRead = ReadBack(out / "000001.sg2");
    QZ_WaveDataSeg2& r = *rRead;
    // Two traces of system 1 are followed by three of system 2, so trace 4 is the last trace of id
    // 52.
    ASSERT_EQ(r.GetTraceCount(), 5);
    EXPECT_EQ(r.GetTraceSamples(4)[0], 5202); // system 2's file 2 after system 1's file 1
}

TEST(RecorderJobs, RenumberingClosesGapsAndNeverReplacesAFile) {
    {
        TempFolder dir;
        for (int c : {5, 7, 8})
            WriteEvent(dir / Format("%06d.sg2", c), c, 1);
        Recorder rec;
        EXPECT_EQ(RenumberFiles(dir / "000005.sg2", false, rec.hooks), 3);
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"000000.sg2", "000001.sg2", "000002.sg2"}));
        EXPECT_EQ(rec.texts.back(), "Renumber 8 to 2");
        // The value 700 shows that number 1 is the former file 7, so the files keep their order
        // while the gap closes.
        EXPECT_EQ(ReadBack(dir / "000001.sg2")->GetTraceSamples(0)[0], 700);
    }
    {
        TempFolder dir;
        for (int c : {0, 5, 7, 8})
            WriteEvent(dir / Format("%06d.sg2", c), c, 1);
        // File 5 would become 0, but that name is taken, so it stays. The next two files still
        // move on to 1 and 2, and the count covers just these two.
        EXPECT_EQ(RenumberFiles(dir / "000005.sg2", false, {}), 2);
        EXPECT_EQ(Names(dir.Path()),
                  (std::vector<std::string>{"000000.sg2", "000001.sg2", "000002.sg2", "000005.sg2"}));
        EXPECT_EQ(ReadBack(dir / "000000.sg2")->GetTraceSamples(0)[0], 0);
    }
    {
        TempFolder dir;
        for (int c : {3, 4})
            WriteEvent(dir / Format("X_%06d.sg2", c), c, 1);
        Recorder rec;
        rec.stopAt = 1; // Yes to the second question: only the first file is renamed
        // The true argument also drops the X_ prefix from the new name. The question comes after a
        // rename, so a Yes to the second one would otherwise be expected to leave more than one
        // file changed; here the count stays at 1.
        EXPECT_EQ(RenumberFiles(dir / "X_000003.sg2", true, rec.hooks), 1);
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"000000.sg2", "X_000004.sg2"}));
        EXPECT_EQ(RenumberFiles(dir / "3.sg2", true, {}), 0);
    }
}

TEST(RecorderJobs, RemoveUnusedTracesKeepsTheFileCode) {
    TempFolder dir;
    WriteEvent(dir / "a.sg2", 1, 6, 2);
    WriteEvent(dir / "b.sg2", 2, 4, 1);
    Recorder rec;
    // Both files are counted, although the one with four traces has nothing to remove.
    EXPECT_EQ(RemoveUnusedTraces(dir.Path(), rec.hooks), 2);
    EXPECT_EQ(rec.texts.front(), "Converting a.sg2.. Click to stop!");
    auto aRead = ReadBack(dir / "a.sg2");
    QZ_WaveDataSeg2& a = *aRead;
    // The fifth of six traces is dropped, so the former sixth now sits at index 4.
    ASSERT_EQ(a.GetTraceCount(), 5);
    EXPECT_EQ(a.GetTraceSamples(4)[0], 100105); // the sixth trace moved up, 32-bit value intact
    EXPECT_EQ(ReadBack(dir / "b.sg2")->GetTraceCount(), 4);
}

TEST(RecorderJobs, CsbImport) {
    // Seven files with p = 2 (4 samples a channel) holding two whole events and a part of a third.
    auto write = [](const TempFolder& dir, int p, int events, int extra) {
        // Each file has 486 leading bytes with the exponent p at byte 370, then the events. An
        // event is 8 bytes followed by 2 channels of 4 samples at 2 bytes, 24 bytes in all. The
        // event body keeps this size whatever p says, which the last case uses.
        for (int f = 0; f < 7; ++f) {
            std::vector<unsigned char> bytes(486, 0);
            bytes[370] = static_cast<unsigned char>(p);
            for (int e = 0; e < events; ++e) {
                bytes.insert(bytes.end(), 8, 0);
                for (int i = 0; i < 8; ++i) { // 2 channels x 4 samples, 32768 + f * 10 + i
                    // Samples are unsigned 16-bit values around a zero level of 32768, low byte
                    // first. The largest, 32768 + 60 + 7, still fits.
                    const int v = 32768 + f * 10 + i;
                    bytes.push_back(static_cast<unsigned char>(v & 0xff));
                    bytes.push_back(static_cast<unsigned char>(v >> 8));
                }
            }
            bytes.insert(bytes.end(), static_cast<std::size_t>(extra), 0);
            std::ofstream(dir / Format("br01f01%c.ae", 'a' + f), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    };
    {
        TempFolder dir;
        // The 12 extra bytes are half of a 24-byte event, so the third event is incomplete.
        write(dir, 2, 2, 12);
        EXPECT_EQ(ImportCsb(dir.Path()), 2);
        QZ_WaveDataSeg2 r;
        ASSERT_EQ(r.Read(dir / "000001.sg2", 1, 0, 0), 1);
        EXPECT_FALSE(FileExists(dir / "000001.dat"));
        // Seven files of two channels give 14 traces in file order, so trace 13 is the second
        // channel of the last file. Its sample 1 is i = 5 with f = 6, which lies 65 above the zero
        // level.
        ASSERT_EQ(r.GetTraceCount(), 14);
        EXPECT_EQ(r.GetTraceHeader(0).FORMAT, 4); // 32-bit float
        // File g, second channel, sample 1: 65 x 0.001 V.
        EXPECT_NEAR(r.GetTraceSamples(13)[1] * r.GetTraceHeader(13).DESCALING_FACTOR, 0.065, 1e-6);
        EXPECT_DOUBLE_EQ(r.GetTraceHeader(13).RECEIVER_LOCATION[2], 75.0);
        // Numbering starts at 0, so 000001 is the second event and 000002 would be the incomplete
        // third, which is written in neither format.
        EXPECT_FALSE(FileExists(dir / "000002.sg2") || FileExists(dir / "000002.dat"));
    }
    {
        TempFolder dir; // an exponent that would size traces of 2^25 samples
        write(dir, 25, 1, 0);
        // The files hold far too few bytes for traces of that length, so no event is taken and the
        // result is 0.
        EXPECT_EQ(ImportCsb(dir.Path()), 0);
    }
}

TEST(RecorderJobs, CsvPairs) {
    TempFolder dir;
    { std::ofstream(dir / "in.csv") << "a,b,c\r\n1,2\nlater,rows\n"; }
    // The first line supplies the names and the second their values; the third is not used. The
    // carriage return does not end up in the last name, and c, which has no value, still gets a
    // line with nothing after the final blank.
    EXPECT_EQ(ConvertCsvPairs(dir / "in.csv", dir / "out.txt"), 3);
    std::ifstream in(dir / "out.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "a 0, 0, 0 1\nb 0, 0, 0 2\nc 0, 0, 0 \n");
    { std::ofstream(dir / "one.csv") << "a,b\n"; }
    // Without a second line there are no values to pair, and the output file is not even created.
    EXPECT_EQ(ConvertCsvPairs(dir / "one.csv", dir / "none.txt"), 0);
    EXPECT_FALSE(FileExists(dir / "none.txt"));
}

TEST(RecorderJobs, AutoMarkLooksWithinAThousandOfTheLastFileFound) {
    TempFolder dir;
    // 99 found, so numbers up to 1098 are looked at; 1098 found, 2098 lies 1000 beyond and is not.
    const struct {
        int number;
        EventKind kind;
    } files[] = {{0, EventKind::Ordinary}, {5, EventKind::Uniform},    {50, EventKind::Uniform},
                 {99, EventKind::Signal},  {1098, EventKind::Uniform}, {2098, EventKind::Signal}};
    for (const auto& f : files)
        WriteEventKind(dir / Format("%06d.sg2", f.number), f.kind);
    // Confirms first that each fixture is classified as intended, so a wrong mark later points at
    // the folder job and not at the test data.
    for (const auto& f : files)
        ASSERT_EQ(ReadBack(dir / Format("%06d.sg2", f.number))->ClassifyEvent(0, 2.0f, 5.0f),
                  static_cast<int>(f.kind))
            << f.number;
    // A file of the new name already there: the event keeps its own name.
    WriteEventKind(dir / "X_000005.sg2", EventKind::Ordinary);
    Recorder rec;
    // Events 50, 99 and 1098 are renamed. Event 0 is ordinary and gets no prefix, event 5 finds
    // its new name taken, and 2098 is out of reach.
    EXPECT_EQ(AutoMarkFolder(dir.Path(), 0, rec.hooks), 3);
    EXPECT_EQ(rec.texts,
              (std::vector<std::string>{dir / "X_000050.sg2", dir / "S_000099.sg2", dir / "X_001098.sg2"}));
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{"000000.sg2", "000005.sg2", "002098.sg2", "S_000099.sg2",
                                        "X_000005.sg2", "X_000050.sg2", "X_001098.sg2"}));
    EXPECT_EQ(ReadBack(dir / "X_000005.sg2")->ClassifyEvent(0, 2.0f, 5.0f), 0); // the file that was there
    // A folder that does not exist counts as one without files.
    EXPECT_EQ(AutoMarkFolder(dir / "none/", 0, {}), 0);
}

TEST(RecorderJobs, Seg2ToTextNotesTheStartAfter1900) {
    TempFolder dir;
    // Trace 0 starting half a day after 1900-01-01 00:00 UTC (b), half a day before (a).
    const double jd1900 = JulianDay(1900, 1, 1, 0, 0, 0.0f, 0.0f);
    const struct {
        const char* name;
        double start;
    } files[] = {{"a.sg2", jd1900 - 0.5}, {"b.sg2", jd1900 + 0.5}};
    for (const auto& f : files) {
        QZ_WaveDataSeg2 r;
        ASSERT_TRUE(r.CreateTraces(2, 4));
        SetHeaderText(r.GetFileHeader()->NOTE, "stored note");
        // The start is stored in each trace as a Julian day, so half a day is 0.5.
        for (int t = 0; t < 2; ++t) {
            r.GetTraceHeader(t).SAMPLE_INTERVAL = 0.001;
            r.GetTraceHeader(t).TIME_BEGIN = f.start;
        }
        ASSERT_EQ(SaveSeg2(r, dir / f.name, 0, 0, 1), 1);
    }
    Recorder rec;
    EXPECT_EQ(ConvertSeg2FolderToText(dir.Path(), rec.hooks), 2);
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"Converting a.sg2.. Click to stop!",
                                                   "Converting b.sg2.. Click to stop!",
                                                   "Converting SG2 to TXT completed!"}));
    const std::string a = TextOf(dir / "a.txt");
    const std::string b = TextOf(dir / "b.txt");
    // Searching backwards from position 0 can match at the very start alone, so this tests the
    // prefix: the format mark, 2 traces and 4 samples.
    ASSERT_EQ(a.rfind("TXT-TAB\t2\t4\n", 0), 0u);
    // Before 1900 the note stays what the reader gave (its start line, then the stored note).
    EXPECT_NE(a.find("NOTES\tStart: 1899/12/31"), std::string::npos) << a;
    EXPECT_NE(a.find("stored note"), std::string::npos);
    // After 1900 it is the start time alone.
    EXPECT_NE(b.find("NOTES\t" + FormatJulianDay(jd1900 + 0.5, 0.0f) + "\n"), std::string::npos) << b;
    EXPECT_EQ(b.find("stored note"), std::string::npos);
}

TEST(RecorderJobs, ContinuousRecordCutIntoEventsLeavesNoiseOut) {
    {
        TempFolder dir;
        TempFolder out;
        const std::string lng = WriteContinuousRecord(
            dir.Path(), {EventKind::Uniform, EventKind::Signal, EventKind::Ordinary, EventKind::Uniform});
        Recorder rec;
        EXPECT_EQ(ContinuousToEvents(lng, out.Path(), rec.hooks), 2);
        // The messages count windows and not files: window 0 is noise and is still reported. Four
        // windows give three messages, so the last window is not taken up.
        EXPECT_EQ(rec.texts, (std::vector<std::string>{"AENo. 0 saved", "AENo. 1 saved", "AENo. 2 saved"}));
        // Output numbers leave no gap for the noise, so window 1 becomes 000000 and window 2
        // becomes 000001.
        EXPECT_EQ(Names(out.Path()), (std::vector<std::string>{"000000.sg2", "000001.sg2"}));
        auto signal = ReadBack(out / "000000.sg2");
        ASSERT_EQ(signal->GetTraceCount(), 8);
        ASSERT_EQ(signal->GetTraceSampleCount(0), 4096);
        EXPECT_EQ(signal->GetTraceHeader(0).FORMAT, 1);     // 16-bit
        EXPECT_GT(signal->GetTraceSamples(3)[620], 900.0f); // the burst of the second window
        EXPECT_EQ(signal->ClassifyEvent(0, 2.0f, 5.0f), 1);
        EXPECT_EQ(ReadBack(out / "000001.sg2")->ClassifyEvent(0, 2.0f, 5.0f), 0);
    }
    {
        TempFolder dir;
        TempFolder out;
        const std::string lng =
            WriteContinuousRecord(dir.Path(), {EventKind::Uniform, EventKind::Uniform, EventKind::Uniform});
        Recorder rec;
        rec.stopAt = 5; // never reached: the windows run out first
        EXPECT_EQ(ContinuousToEvents(lng, out.Path(), rec.hooks), 0);
        EXPECT_TRUE(Names(out.Path()).empty());
        // Three windows lead to two questions, again one fewer than the windows, and the question
        // is asked even when a window is left out as noise.
        EXPECT_EQ(rec.asked, 2);
        EXPECT_EQ(ContinuousToEvents(dir / "none.lng", out.Path(), {}), 0);
    }
}

TEST(RecorderJobs, EventTimesShiftedFrom3559) {
    TempFolder in;
    TempFolder out;
    // 3558 lies before the first number; 3560 and 3562 .. 4560 fail (1000 numbers), 4562 is the
    // 1001st failure, so 4563 is not read.
    for (int c : {3558, 3559, 3561, 4561, 4563})
        WriteEvent(in / Format("%06d.sg2", c), c, 2, 2);
    Recorder rec;
    // Failures add up over the whole run and are not reset by a file that is found. One miss
    // before 3561 and 999 after it make 1000, which is still allowed, so 4561 is reached.
    EXPECT_EQ(ShiftEventTimes(in.Path(), out.Path(), rec.hooks), 3);
    EXPECT_EQ(Names(out.Path()), (std::vector<std::string>{"003559.sg2", "003561.sg2", "004561.sg2"}));
    // The stop question is asked once for each converted file and not for missing numbers.
    EXPECT_EQ(rec.asked, 3);
    auto r = ReadBack(out / "003561.sg2");
    // 5000 + 3561 s 0 us + 141022 s 955562 us.
    EXPECT_EQ(r->GetFileHeader()->TIME_SEC_USEC[0], 8561u + 141022u);
    EXPECT_EQ(r->GetFileHeader()->TIME_SEC_USEC[1], 955562u);
    EXPECT_EQ(r->GetTraceHeader(1).FORMAT, 1); // written 32-bit, saved 16-bit
    // Microseconds carry into the seconds; Yes to the first question ends the run after one file.
    QZ_WaveDataSeg2 late;
    ASSERT_EQ(late.Read(in / "003559.sg2", 1, 0, 0), 1);
    // 500000 + 955562 microseconds make 1455562, so one second is carried and 455562 remain.
    late.SetFileTime(100, 500000);
    ASSERT_EQ(SaveSeg2(late, in / "003559.sg2", 0, 0, 1), 1);
    TempFolder once;
    Recorder stop;
    stop.stopAt = 0;
    EXPECT_EQ(ShiftEventTimes(in.Path(), once.Path(), stop.hooks), 1);
    EXPECT_EQ(Names(once.Path()), std::vector<std::string>{"003559.sg2"});
    auto first = ReadBack(once / "003559.sg2");
    EXPECT_EQ(first->GetFileHeader()->TIME_SEC_USEC[0], 100u + 141022u + 1u);
    EXPECT_EQ(first->GetFileHeader()->TIME_SEC_USEC[1], 455562u);
}
