// Stepping through numbered event files, classifying events, and the runs over following files.

#include "wave/wave_data.h"

#include "core/paths.h"
#include "platform/input_wait.h"
#include "platform/prompt.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using kelmu_test::TempFolder;
using kelmu_test::WriteText;
using platform::PromptAnswer;

namespace {

// A record of a tiny text format: the first line "seconds microseconds", then one trace per line.
// A file beginning "bad" does not read.
class NumberedRecord : public QZ_WaveData {
public:
    int reads = 0;
    // Returns 0 before touching the record when the text is empty or begins with "bad", so a
    // failed read leaves the old traces and time in place. With clear at 0 or below, the new
    // traces are appended to those already held.
    int Read(const std::string& p, int clear, std::int64_t, std::int64_t) override {
        const std::string text = kelmu_test::ReadText(p);
        if (text.empty() || text.rfind("bad", 0) == 0)
            return 0;
        std::istringstream in(text);
        unsigned sec = 0, usec = 0;
        in >> sec >> usec;
        if (clear > 0)
            Clear(false);
        std::string line;
        // The extraction above stops just before the line break, so the rest of the first line has
        // to be consumed here. Otherwise the loop would take that empty remainder for a first
        // trace without samples.
        std::getline(in, line);
        // A blank line still adds a trace, one with zero samples, and the collection test uses
        // this to get a receiver that cannot be cloned.
        while (std::getline(in, line)) {
            std::istringstream values(line);
            std::vector<float> v;
            for (float x; values >> x;)
                v.push_back(x);
            // The samples are gathered in v first because the trace takes its length when it is
            // constructed.
            auto t = std::make_unique<QZ_WaveTrace>(static_cast<int>(v.size()));
            std::copy(v.begin(), v.end(), t->GetSamples());
            t->UpdateRange(false);
            AddTrace(std::move(t));
        }
        SetFileTime(sec, usec);
        ++reads;
        return 1;
    }
};

// Builds the text that NumberedRecord::Read parses. Event(1, 0) gives "1 0" on the first line and
// "1 2 3" on the second, a single trace of three samples. Tests give each file its own seconds
// value, so the loaded time tells which file was read.
std::string Event(unsigned sec, unsigned usec, const std::vector<std::string>& traces = {"1 2 3"}) {
    std::string s = std::to_string(sec) + " " + std::to_string(usec) + "\n";
    for (const std::string& t : traces)
        s += t + "\n";
    return s;
}

// A record opened on the file at path.
void Open(NumberedRecord& r, const std::string& path) {
    ASSERT_EQ(r.Read(path, 1, 0, 0), 1);
    // Read does not store the path, and OpenNextEvent works out the following names from it, so it
    // has to be set here.
    r.path = path;
}

} // namespace

TEST(OpenNextEvent, SkipsMissingNumbers) {
    TempFolder folder;
    WriteText(folder / "ev000123.sg2", Event(1, 0));
    WriteText(folder / "ev000126.sg2", Event(2, 0));
    NumberedRecord r;
    Open(r, folder / "ev000123.sg2");
    // Numbers 124 and 125 have no file, so the step passes over them and returns the number it
    // found, not the count of steps.
    EXPECT_EQ(r.OpenNextEvent(1, 0), 126);
    EXPECT_EQ(r.eventNumber, 126);
    EXPECT_EQ(r.path, folder / "ev000126.sg2");
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 2u);
    // And back again.
    EXPECT_EQ(r.OpenNextEvent(-1, 0), 123);
    EXPECT_EQ(r.path, folder / "ev000123.sg2");
}

TEST(OpenNextEvent, SeriesEndingKeepsItsEightCharacters) {
    TempFolder folder;
    WriteText(folder / "ev000123_s01.sg2", Event(1, 0));
    WriteText(folder / "ev000124_s01.sg2", Event(2, 0));
    // A decoy with the right number but without the _s01 ending. The step has to keep the last
    // eight characters, "_s01.sg2", and change only the digits before them.
    WriteText(folder / "ev000124.sg2", Event(3, 0));
    NumberedRecord r;
    Open(r, folder / "ev000123_s01.sg2");
    EXPECT_EQ(r.OpenNextEvent(1, 0), 124);
    EXPECT_EQ(r.path, folder / "ev000124_s01.sg2");
}

TEST(OpenNextEvent, ActionsOnTheFileLeftBehind) {
    struct Case {
        const char* from;
        int action;
        const char* next;
        const char* leftAs; // null: deleted
    };
    // Actions 2 and 3 replace the two characters before the number with S_ or X_, -1 takes the S_
    // mark off, 1 deletes the file and 0 leaves it alone. The mark goes only on the file left
    // behind: the search for the next one keeps the prefix of the current name, as the S_000124
    // row shows.
    for (const Case& c : {Case{"ev000123.sg2", 2, "ev000124.sg2", "S_000123.sg2"},
                          Case{"ev000123.sg2", 3, "ev000124.sg2", "X_000123.sg2"},
                          Case{"S_000123.sg2", -1, "S_000124.sg2", "000123.sg2"},
                          Case{"ev000123.sg2", 1, "ev000124.sg2", nullptr},
                          Case{"ev000123.sg2", 0, "ev000124.sg2", "ev000123.sg2"}}) {
        SCOPED_TRACE(std::string(c.from) + " action " + std::to_string(c.action));
        TempFolder folder;
        WriteText(folder / c.from, Event(1, 0));
        WriteText(folder / c.next, Event(2, 0));
        NumberedRecord r;
        Open(r, folder / c.from);
        EXPECT_EQ(r.OpenNextEvent(1, c.action), 124);
        if (c.leftAs) {
            EXPECT_TRUE(FileExists(folder / c.leftAs));
            // With action 0 the old and new names are the same, so checking that the old one is
            // gone would contradict the line above.
            if (std::string(c.leftAs) != c.from) {
                EXPECT_FALSE(FileExists(folder / c.from));
            }
        } else {
            EXPECT_FALSE(FileExists(folder / c.from));
        }
        EXPECT_TRUE(FileExists(folder / c.next));
    }
}

// The file left behind is deleted or marked only once the next file has been read.
TEST(OpenNextEvent, FailedStepLeavesTheCurrentFileAndRecord) {
    TempFolder folder;
    WriteText(folder / "ev000001.sg2", Event(7, 0));
    WriteText(folder / "ev000002.sg2", "bad file");
    // The folder is shared by all four actions, so a file renamed or deleted by one of them would
    // also make Open fail in the next round.
    for (int action : {1, 2, 3, -1}) {
        SCOPED_TRACE(action);
        NumberedRecord r;
        Open(r, folder / "ev000001.sg2");
        // Neither Read nor Open sets the number, so it is given a known value here to show that
        // the failed step does not change it.
        r.eventNumber = 1;
        EXPECT_EQ(r.OpenNextEvent(1, action), -1);
        EXPECT_TRUE(FileExists(folder / "ev000001.sg2"));
        EXPECT_FALSE(FileExists(folder / "S_000001.sg2"));
        EXPECT_FALSE(FileExists(folder / "X_000001.sg2"));
        EXPECT_FALSE(FileExists(folder / "000001.sg2"));
        EXPECT_EQ(r.path, folder / "ev000001.sg2");
        EXPECT_EQ(r.eventNumber, 1);
        EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 7u);
    }
}

TEST(OpenNextEvent, NoFileWithinTheTriesKeepsTheCurrentFile) {
    TempFolder folder;
    WriteText(folder / "ev000001.sg2", Event(7, 0));
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter installed(prompter);
    NumberedRecord r;
    Open(r, folder / "ev000001.sg2");
    // Action 1 would delete the file after a successful step, so its survival shows that an
    // exhausted search does not count as one.
    EXPECT_EQ(r.OpenNextEvent(1, 1), -1);
    EXPECT_TRUE(FileExists(folder / "ev000001.sg2"));
    // Asked after every 1000 missing numbers, answered with the default (continue).
    ASSERT_EQ(prompter.Requests().size(), 29u);
    // The first number tried is 2, so 1002 is the 1001st: a thousand misses, 2 to 1001, go by
    // before the first question.
    EXPECT_EQ(prompter.Texts()[0], "event# 001002 was not found, continue?");
}

TEST(OpenNextEvent, NegativeNumberEndsAtOnce) {
    TempFolder folder;
    WriteText(folder / "ev000000.sg2", Event(1, 0));
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter installed(prompter);
    NumberedRecord r;
    Open(r, folder / "ev000000.sg2");
    // Stepping down from 0 gives -1, which ends the search without a question. The delete action
    // is passed to show that the file is kept in this case too.
    EXPECT_EQ(r.OpenNextEvent(-1, 1), -1);
    EXPECT_TRUE(prompter.Requests().empty());
    EXPECT_TRUE(FileExists(folder / "ev000000.sg2"));
}

TEST(OpenNextEvent, AsksAfterAThousandMissingNumbers) {
    TempFolder folder;
    WriteText(folder / "ev000000.sg2", Event(1, 0));
    WriteText(folder / "ev001500.sg2", Event(2, 0));
    {
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter installed(prompter);
        // One answer is enough: the question comes at 1001 and the file at 1500 is found before
        // another would be due at 2001.
        prompter.Queue(PromptAnswer::Yes);
        NumberedRecord r;
        Open(r, folder / "ev000000.sg2");
        EXPECT_EQ(r.OpenNextEvent(1, 0), 1500);
        ASSERT_EQ(prompter.Texts().size(), 1u);
        EXPECT_EQ(prompter.Texts()[0], "event# 001001 was not found, continue?");
    }
    {
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter installed(prompter);
        prompter.Queue(PromptAnswer::No);
        NumberedRecord r;
        Open(r, folder / "ev000000.sg2");
        EXPECT_EQ(r.OpenNextEvent(1, 0), -1);
        EXPECT_EQ(r.path, folder / "ev000000.sg2");
    }
}

TEST(OpenNextEvent, WaitingInputOffersToStop) {
    TempFolder folder;
    WriteText(folder / "ev000000.sg2", Event(1, 0));
    WriteText(folder / "ev000010.sg2", Event(2, 0));
    for (PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter installed(prompter);
        platform::ScriptedInputSource input;
        platform::ScopedInputSource source(input);
        // The key press must show up before the search reaches file 10, otherwise there would be
        // no loop left to interrupt.
        input.PressAtCall(3);
        prompter.Queue(answer);
        NumberedRecord r;
        Open(r, folder / "ev000000.sg2");
        // Yes means stop here, the reverse of the question about missing numbers, where Yes
        // continues. After No the same search goes on and finds event 10.
        EXPECT_EQ(r.OpenNextEvent(1, 0), answer == PromptAnswer::Yes ? -1 : 10);
        ASSERT_EQ(prompter.Texts().size(), 1u);
        EXPECT_EQ(prompter.Texts()[0], "Are you sure to exit loop?");
    }
}

TEST(OpenNextEvent, WaveFilesInFoldersOfAThousand) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "run.01");
    std::filesystem::create_directories(folder / "run.02");
    WriteText(folder / "run.01/001999.wav", Event(1, 0));
    WriteText(folder / "run.02/002000.wav", Event(2, 0));
    NumberedRecord r;
    Open(r, folder / "run.01/001999.wav");
    // The folder number is the event number divided by 1000: 1999 lies in run.01 and 2000 in
    // run.02, so this single step has to change both the folder and the file name.
    EXPECT_EQ(r.OpenNextEvent(1, 0), 2000);
    EXPECT_EQ(r.path, folder / "run.02/002000.wav");
}

// ---- Classification ----

namespace {

// n traces of L samples: a small ripple of amplitude 5 everywhere (smoothed, a range of 4), a burst of 1000
// at burstAt (none when negative), MAX - MIN set to vpp.
void FillRecord(QZ_WaveData& r, int n, int L, int burstAt, double vpp, int shortTraceLength = 0) {
    r.Clear(false);
    for (int i = 0; i < n; ++i) {
        // Only trace 1 is shortened, so the record mixes two lengths.
        const int len = (i == 1 && shortTraceLength > 0) ? shortTraceLength : L;
        auto t = std::make_unique<QZ_WaveTrace>(len);
        float* x = t->GetSamples();
        for (int j = 0; j < len; ++j)
            x[j] = 5.0f * static_cast<float>(std::sin(j * 0.7));
        if (burstAt >= 0)
            for (int j = burstAt; j < std::min(burstAt + 50, len); ++j)
                x[j] += 1000.0f;
        t->GetHeader().SAMPLE_INTERVAL = 1.0;
        // The range is written by hand and not taken from the samples, so a case can combine a
        // burst of 1000 with a header range of 300 or 5000.
        t->GetHeader().MAX = vpp / 2;
        t->GetHeader().MIN = -vpp / 2;
        t->GetHeader().DESCALING_FACTOR = 1.0;
        r.AddTrace(std::move(t));
    }
}

} // namespace

TEST(ClassifyEvent, ClassesOfTypicalRecords) {
    struct Case {
        const char* what;
        int burstAt;
        double vpp;
        bool agreedPicks;
        int expected;
    };
    for (const Case& c :
         {Case{"signal", 2000, 300, false, 1}, Case{"uniform ripple", -1, 300, false, 2},
          Case{"signal in a quiet record", 2000, 5000, false, 3}, Case{"picks agree", 2000, 300, true, 2}}) {
        SCOPED_TRACE(c.what);
        QZ_WaveData r;
        FillRecord(r, 8, 4000, c.burstAt, c.vpp);
        if (c.agreedPicks)
            for (int i = 0; i < 8; ++i) {
                // The picks move by one sample per trace, from 2000 to 2007, with equal ratios.
                // The samples are those of the "signal" case, so the picks alone turn class 1 into
                // class 2.
                r.GetTraceHeader(i).PICKUP = 2000 + i;
                r.GetTraceHeader(i).NSRATIO = 6;
            }
        EXPECT_EQ(r.ClassifyEvent(2000, 100.0f, 5.0f), c.expected);
    }
}

// Every trace is read with its own length: a short trace beside long ones stays inside its samples.
TEST(ClassifyEvent, TracesOfDifferentLengths) {
    QZ_WaveData r;
    FillRecord(r, 8, 4000, 2000, 300, 300);
    EXPECT_EQ(r.ClassifyEvent(2000, 100.0f, 5.0f), 1);
    QZ_WaveData empty;
    // A record without traces gives 0, the same value an ordinary event gets, so 0 alone does not
    // show that there was data to classify.
    EXPECT_EQ(empty.ClassifyEvent(0, 2.0f, 5.0f), 0);
}

TEST(IsStrongEvent, QuietBeforeAndAfterWithAPeak) {
    struct Case {
        const char* what;
        float before, peak, end;
        int expected;
    };
    for (const Case& c : {Case{"strong", 10, 31000, 10, 1}, Case{"peak too small", 10, 29000, 10, 0},
                          Case{"noisy start", 1500, 31000, 10, 0}, Case{"noisy end", 10, 31000, -1500, 0}}) {
        SCOPED_TRACE(c.what);
        QZ_WaveData r;
        // 24 traces make index 23, the one tested below, the last valid trace.
        r.CreateTraces(24, 3000);
        float* x = r.GetTraceSamples(23);
        // The quiet stretch ends at 860, 100 samples before the position 960 passed to
        // IsStrongEvent, and the peak at 1000 lies after that position.
        for (int j = 0; j < 860; ++j)
            x[j] = c.before;
        // The peak is negative, and the noisy end case uses -1500, so both checks have to go by
        // magnitude and not by signed value.
        x[1000] = -c.peak;
        for (int j = 2900; j < 3000; ++j)
            x[j] = c.end;
        EXPECT_EQ(r.IsStrongEvent(960, 23), c.expected);
    }
    QZ_WaveData r;
    r.CreateTraces(1, 100);
    // Trace 23 does not exist in this record, and in the next call trace 0 exists but its 100
    // samples end long before position 960. Both give 0.
    EXPECT_EQ(r.IsStrongEvent(960, 23), 0);
    EXPECT_EQ(r.IsStrongEvent(960, 0), 0);
}

// ---- Runs over the following files ----

TEST(SeekNextEvent, PassesOrdinaryEventsAndStopsAtTheNextOther) {
    TempFolder folder;
    // 8 traces of 400 samples (interval 0.01: a window of 2.0 is 200 samples) with a ripple, and a
    // bump of 300 in the middle section (an ordinary event) or a burst of 1000 at 200 (a signal).
    auto traces = [](int at, int height) {
        std::vector<std::string> out;
        for (int i = 0; i < 8; ++i) {
            std::string a;
            for (int j = 0; j < 400; ++j) {
                // The cast cuts toward zero, so the ripple takes whole values from -4 to 4.
                const int v = static_cast<int>(5 * std::sin(j * 0.7));
                a += std::to_string(j >= at && j < at + 10 ? v + height : v) + " ";
            }
            out.push_back(a);
        }
        return out;
    };
    WriteText(folder / "ev000001.sg2", Event(1, 0, traces(0, 0)));
    WriteText(folder / "ev000002.sg2", Event(2, 0, traces(320, 300)));
    WriteText(folder / "ev000003.sg2", Event(3, 0, traces(200, 1000)));
    NumberedRecord r;
    Open(r, folder / "ev000002.sg2");
    // Confirms that event 2 is of class 0 on its own, so that the seek below has a reason to pass
    // it.
    EXPECT_EQ(r.ClassifyEvent(100, 2.0f, 5.0f), 0);
    Open(r, folder / "ev000001.sg2");
    // The search starts after the open file: event 2 is class 0 and is passed, event 3 is not and
    // ends it. The record then holds event 3, and a further seek finds nothing and returns 0.
    EXPECT_EQ(r.SeekNextEvent(100), 1);
    EXPECT_EQ(r.eventNumber, 3);
    EXPECT_NE(r.ClassifyEvent(100, 2.0f, 5.0f), 0);
    EXPECT_EQ(r.SeekNextEvent(100), 0);
    // pos 0 takes the next event whatever it holds.
    NumberedRecord q;
    Open(q, folder / "ev000001.sg2");
    EXPECT_EQ(q.SeekNextEvent(0), 1);
    // Event 2 is the ordinary event that the seek with position 100 passed over.
    EXPECT_EQ(q.eventNumber, 2);
}

TEST(CollectTraceAcrossEvents, TakesTheReceiverOfQuietSources) {
    TempFolder folder;
    // Trace 0 acts as the source and trace 1 as the receiver. Against the limit of 100 the source
    // peaks are 1, 500 and 2, so events 1 and 3 are collected and event 2 is skipped.
    WriteText(folder / "ev000001.sg2", Event(10, 42, {"0 1 0", "5 6 7"}));
    WriteText(folder / "ev000002.sg2", Event(11, 0, {"0 500 0", "8 9 10"}));
    WriteText(folder / "ev000003.sg2", Event(12, 500000, {"1 2 1", "11 12 13"}));
    NumberedRecord r;
    Open(r, folder / "ev000001.sg2");
    SetHeaderText(r.GetFileHeader()->NOTE, "run note");
    std::unique_ptr<QZ_WaveData> out = r.CollectTraceAcrossEvents(0, 1, 100);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetTraceCount(), 2);
    EXPECT_EQ(HeaderText(out->GetFileHeader()->NOTE), "run note");
    EXPECT_EQ(HeaderText(out->GetTraceHeader(0).NOTE), "S(0)-R(1)");
    // The event time as text, 14 characters wide with six digits of microseconds: 10 s and 42 us
    // become 10.000042 after five blanks.
    EXPECT_EQ(HeaderText(out->GetTraceHeader(0).LINE_ID), "     10.000042");
    EXPECT_EQ(HeaderText(out->GetTraceHeader(1).LINE_ID), "     12.500000");
    // 13 is the last receiver sample of event 3. Event 2 would have given 10 here.
    EXPECT_EQ(out->GetTraceSamples(1)[2], 13.0f);

    // A receiver trace without samples cannot be cloned: the collection ends there.
    WriteText(folder / "ev000002.sg2", Event(11, 0, {"0 1 0", ""}));
    NumberedRecord e;
    Open(e, folder / "ev000001.sg2");
    std::unique_ptr<QZ_WaveData> cut = e.CollectTraceAcrossEvents(0, 1, 100);
    ASSERT_TRUE(cut);
    // Only event 1 was taken. The collection stops at event 2 and does not go on to event 3, yet
    // what was gathered before is still returned.
    EXPECT_EQ(cut->GetTraceCount(), 1);
    // Puts the loud source back, because the next part opens this file and relies on its peak of
    // 500.
    WriteText(folder / "ev000002.sg2", Event(11, 0, {"0 500 0", "8 9 10"}));

    // No quiet source at all: no record.
    NumberedRecord q;
    Open(q, folder / "ev000002.sg2");
    // From event 2 onward the source peaks are 500 and 2, both above the limit of 0.5, so the
    // result is null and not a record without traces.
    EXPECT_FALSE(q.CollectTraceAcrossEvents(0, 1, 0.5f));
    // A trace that does not exist collects nothing.
    NumberedRecord s;
    Open(s, folder / "ev000001.sg2");
    EXPECT_FALSE(s.CollectTraceAcrossEvents(0, 5, 100));
}
