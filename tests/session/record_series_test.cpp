// The session over series of records: the numbered names of an event, Load Event over numbered
// files, a long record stepped window by window, +Next over WIN minute files, and the automatic
// marking and shooting-run renaming that walk a folder of numbered SEG-2 files. A name that is taken
// is never written over.
#include "session_fixture.h"

#include "ae/ae_hypo.h"
#include "core/byte_order.h"
#include "formats/seg2.h"
#include "platform/beep.h"
#include "platform/prompt.h"
#include "platform/status.h"
#include "support/support.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace platform;
using kelmu_test::FileRecord;
using kelmu_test::SeriesKind;
using kelmu_test::SeriesRecord;
using session_test::NameRecorder;
using session_test::RampRecord;

namespace {

class RecordSeriesTest : public ::testing::Test {
protected:
    std::string Name(int n) const {
        char b[32];
        std::snprintf(b, sizeof b, "ev%06d.sg2", n);
        return dir_ + b;
    }
    // Files ev000001.sg2 .. ev00000<count>.sg2; the first opened in the session.
    void OpenSeries(int count) {
        for (int n = 1; n <= count; ++n)
            ASSERT_TRUE(FileRecord(3, n)->SaveTo(Name(n)));
        Open(Name(1));
        ASSERT_EQ(session_.GetTraceCount(), 3);
    }
    void Open(const std::string& path) { ASSERT_TRUE(session_test::OpenInto(session_, path)); }
    // The file the target was read from, by its first sample.
    int LoadedFile() const { return static_cast<int>(session_.GetTrace(0)->GetSample(0)) / 10000; }

    kelmu_test::TempFolder folder_;
    std::string dir_ = folder_.Path();
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    CountingBeepSink beeps_;
    ScopedBeepSink scopedBeeps_{beeps_};
    RecordSession session_;
    NameRecorder names_{session_};
};

} // namespace

TEST(EventFileNameTest, BuildsTheNumberedNameOfAnEvent) {
    struct Case {
        const char* path;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"/d/ev/rec00017.sg2", 42, "/d/ev/rec00042.sg2"},
        {"/d/ev/rec00017.SG2", 123456, "/d/ev/rec123456.SG2"},
        // A two-digit folder number: the folder is n / 1000 in two digits.
        {"/d/run.12/012345.wav", 42, "/d/run.00/000042.wav"},
        {"/d/run.12/012345.wav", 13002, "/d/run.13/013002.wav"},
        // A one-digit folder: the cut took the '.' too; it is put back, the folder unpadded.
        {"/d/run.5/005123.wav", 7001, "/d/run.7/007001.wav"},
        {"/d/run.5/005123.wav", 12, "/d/run.0/000012.wav"},
        // Too short for the pattern: nothing to cut into the folder.
        {"/d/ev12345/rec.sg2", 3, ""},
        {"/d/ev/1234.sg2", 3, ""},
        {"/d/ev/rec00017", 3, ""},
        {"2/000001.wav", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventFileName(c.path, c.n), c.expected) << c.path << " " << c.n;
}

TEST_F(RecordSeriesTest, LoadEventOpensTheNumberedFileAndBeepsForAMissingOne) {
    OpenSeries(3);
    ASSERT_EQ(session_.LoadEvent(3), kHintRecordChanged);
    EXPECT_EQ(LoadedFile(), 3);
    EXPECT_EQ(session_.GetPathName(), Name(3));
    EXPECT_EQ(session_.GetTitle(), Name(3)); // the whole path
    EXPECT_EQ(names_.names, (std::vector<std::string>{"path:" + Name(3), "title:" + Name(3)}));
    EXPECT_EQ(session_.GetWaveData()->eventNumber, 3);
    EXPECT_EQ(session_.GetWaveData()->GetPathName(), Name(3));
    EXPECT_EQ(beeps_.Stops(), 0);

    EXPECT_EQ(session_.LoadEvent(9), kHintNone);
    EXPECT_EQ(beeps_.Stops(), 1);
    EXPECT_EQ(LoadedFile(), 3);
    EXPECT_EQ(session_.GetPathName(), Name(3));

    // A numbered file that does not read leaves the path with the record that stays.
    std::ofstream(Name(5), std::ios::binary) << "not a waveform file at all";
    EXPECT_EQ(session_.LoadEvent(5), kHintNone);
    EXPECT_EQ(LoadedFile(), 3);
    EXPECT_EQ(session_.GetPathName(), Name(3));
    EXPECT_EQ(session_.GetWaveData()->GetPathName(), Name(3));
    EXPECT_EQ(session_.GetWaveData()->eventNumber, 3);

    // A name without five characters before its ending is not cut into its folder.
    session_.KeepName(dir_ + "e.sg2", "e.sg2");
    EXPECT_EQ(session_.LoadEvent(1), kHintNone);
    EXPECT_EQ(beeps_.Stops(), 2);
    EXPECT_EQ(LoadedFile(), 3);
}

// ---- Long records ----

namespace {

constexpr int kLongWindow = 4096;                       // the window a long record opens on
constexpr int kAnyKept[8] = {0, 1, 4, 5, 8, 9, 12, 13}; // the columns an "any" record shows

// Sample j of channel k in the long records below: channel, window of 4096 and place in the window
// tell apart, and every value fits 16 bits (and stays above the "any" reader's event level of 50).
int LongSample(int k, std::int64_t j) {
    return 100 + 3000 * k + 1000 * static_cast<int>(j / kLongWindow) + static_cast<int>(j % 1000);
}

void WriteInt16s(const std::string& path, std::int64_t count, const std::function<int(std::int64_t)>& value) {
    std::vector<unsigned char> b(static_cast<std::size_t>(count) * 2);
    for (std::int64_t q = 0; q < count; ++q)
        StoreLE16(b.data() + q * 2, static_cast<std::uint16_t>(value(q)));
    kelmu_test::WriteBytes(path, b);
}

// Raw: two channels of three windows, one after the other, described by the SEG-2 companion.
void WriteRawLong(const std::string& path) {
    QZ_WaveDataSeg2 companion;
    ASSERT_EQ(companion.CreateTraces(2, 4), 1);
    for (int k = 0; k < 2; ++k)
        companion.GetTraceHeader(k).SAMPLE_INTERVAL = 0.001;
    ASSERT_EQ(SaveSeg2(companion, path.substr(0, path.size() - 3) + "sg2", 0, 0, 1), 1);
    constexpr std::int64_t samples = 3 * kLongWindow;
    WriteInt16s(path, 2 * samples,
                [](std::int64_t q) { return LongSample(static_cast<int>(q / samples), q % samples); });
}

// "saq": records of 4096 samples of channel 0, then of channel 1; four records, the reader keeps
// the window that would reach the last value out.
void WriteSaqLong(const std::string& path) {
    constexpr std::int64_t record = 2 * kLongWindow;
    WriteInt16s(path, 4 * record, [](std::int64_t q) {
        return LongSample(static_cast<int>(q % record / kLongWindow),
                          q / record * kLongWindow + q % kLongWindow);
    });
}

// "any": rows of 16 offset-binary values; four windows of rows, the last reaching the end.
void WriteAnyLong(const std::string& path) {
    WriteInt16s(path, 4 * kLongWindow * 16, [](std::int64_t q) {
        const std::int64_t row = q / 16;
        for (int k = 0; k < 8; ++k)
            if (kAnyKept[k] == q % 16)
                return LongSample(k, row) + 32768;
        return 32768;
    });
}

// Every trace holds samples first .. first + n - 1 of its channel.
void ExpectLongWindow(const RecordSession& doc, std::int64_t first, int n, int traces) {
    ASSERT_EQ(doc.GetTraceCount(), traces);
    for (int k = 0; k < traces; ++k) {
        const QZ_WaveTrace* t = doc.GetTrace(k);
        ASSERT_EQ(t->GetSampleCount(), n) << "trace " << k;
        EXPECT_EQ(t->GetSample(0), static_cast<float>(LongSample(k, first))) << "trace " << k;
        EXPECT_EQ(t->GetSample(n - 1), static_cast<float>(LongSample(k, first + n - 1))) << "trace " << k;
    }
    EXPECT_EQ(doc.GetWaveData()->GetFileHeader()->loadedFirstSample, first);
}

struct LongKind {
    const char* label;
    const char* name;
    void (*write)(const std::string&);
    int traces;
};

void PrintTo(const LongKind& kind, std::ostream* os) {
    *os << kind.name;
}

class LongRecordStepTest : public RecordSeriesTest, public ::testing::WithParamInterface<LongKind> {};

} // namespace

TEST_P(LongRecordStepTest, NextAndPreviousStepWindowByWindow) {
    const LongKind& kind = GetParam();
    const std::string path = dir_ + kind.name;
    kind.write(path);
    Open(path);
    ExpectLongWindow(session_, 0, kLongWindow, kind.traces);
    const std::string title = session_.GetTitle();
    struct Step {
        int step;
        int window;
        bool loads;
    };
    const Step steps[] = {
        {1, 1, true},
        {-1, 0, true},
        {-1, 0, false}, // before the first window
        {1, 1, true},
        {1, 2, true},
        {1, 2, false}, // past the last one
        // Back from the last window, not the same one again.
        {-1, 1, true},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        // Edits of the window shown: a window read in its place starts without them and without
        // their undo copy; a failed step keeps both.
        QZ_WaveData& shown = *session_.GetWaveData();
        ASSERT_TRUE(shown.SaveUndo());
        shown.SetModCount(2);
        EXPECT_EQ(session_.StepRecord(s.step, 0), s.loads ? kHintRecordChanged : kHintNone);
        EXPECT_EQ(session_.GetWaveData()->GetModCount(), s.loads ? 0 : 2);
        EXPECT_EQ(session_.HasUndo(), !s.loads);
        // A window replaces the one before: the traces do not pile up.
        ExpectLongWindow(session_, static_cast<std::int64_t>(s.window) * kLongWindow, kLongWindow,
                         kind.traces);
        EXPECT_EQ(session_.GetWaveData()->eventNumber, s.window);
        EXPECT_EQ(session_.GetPathName(), path);
        EXPECT_EQ(session_.GetTitle(), title);
    }
    EXPECT_TRUE(names_.names.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LongRecordStepTest,
                         ::testing::Values(LongKind{"Raw", "run.lng", &WriteRawLong, 2},
                                           LongKind{"Saq", "run_saq_chn2_seg4096.lng", &WriteSaqLong, 2},
                                           LongKind{"Any", "run_any.lng", &WriteAnyLong, 8}),
                         [](const ::testing::TestParamInfo<LongKind>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(RecordSeriesTest, LoadEventOfALongRecordReadsAWindowOfTheDetectionDepth) {
    const std::string path = dir_ + "run.lng";
    WriteRawLong(path);
    Open(path);
    // The default depth of 2048: the traces take the shorter window, without the old one's samples
    // after it, and Next goes on by that length.
    ASSERT_EQ(session_.LoadEvent(3), kHintRecordChanged);
    ExpectLongWindow(session_, 3 * 2048, 2048, 2);
    EXPECT_EQ(session_.GetWaveData()->eventNumber, 3);
    EXPECT_EQ(session_.GetPathName(), path);
    ASSERT_EQ(session_.NextRecord(), kHintRecordChanged);
    ExpectLongWindow(session_, 4 * 2048, 2048, 2);
    // Past the end of the data: nothing changes.
    EXPECT_EQ(session_.LoadEvent(6), kHintNone);
    ExpectLongWindow(session_, 4 * 2048, 2048, 2);
    EXPECT_EQ(session_.GetWaveData()->eventNumber, 4);
    // The locator's detection depth sets the window.
    session_.GetLocator()->GetSensorSet()->trigger.Depth = kLongWindow;
    ASSERT_EQ(session_.LoadEvent(2), kHintRecordChanged);
    ExpectLongWindow(session_, 2 * kLongWindow, kLongWindow, 2);
    ASSERT_EQ(session_.LoadEvent(1), kHintRecordChanged);
    ExpectLongWindow(session_, kLongWindow, kLongWindow, 2);
    EXPECT_EQ(session_.GetWaveData()->eventNumber, 1);
}

// ---- WIN minute files ----

namespace {

// The WIN minute file of minute m after 2010-03-03 02:00 under root ("yymmdd/yymmddhh/yymmddhh.mi"),
// with its channel table: 60 one-second blocks of channel a1 at 4 samples a second, second s
// starting at 1000 m + 10 s and rising by 1.
std::string WriteWinMinute(const std::string& root, int m) {
    const int hh = 2 + m / 60, mi = m % 60;
    char name[64];
    std::snprintf(name, sizeof name, "100303/100303%02d/100303%02d.%02d", hh, hh, mi);
    const std::string path = root + name;
    std::vector<unsigned char> file;
    auto put = [&file](std::uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            file.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    for (int s = 0; s < 60; ++s) {
        put(21, 4); // the block: length, time, channel a1 with its first sample and 3 differences
        for (int v : {10, 3, 3, hh, mi, s})
            put(static_cast<std::uint32_t>(((v / 10) << 4) | (v % 10)), 1);
        put(0xa1, 2);
        put((1u << 12) | 4u, 2);
        put(static_cast<std::uint32_t>(1000 * m + 10 * s), 4);
        for (int k = 1; k < 4; ++k)
            put(1, 1);
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    kelmu_test::WriteBytes(path, file);
    kelmu_test::WriteText(path + ".ch", "00a1  1  0  AB U 16   24  1000.00  m/s     1.00  1.00  0  1.000e-06 "
                                        "35.5000 139.2000   100  0  0  AB\n");
    return path;
}

} // namespace

TEST_F(RecordSeriesTest, AppendNextAddsTheFollowingMinuteFilesSixtyAtATime) {
    // Minutes 02:00 .. 03:01.
    std::string first;
    for (int m = 0; m < 62; ++m) {
        const std::string path = WriteWinMinute(dir_, m);
        if (m == 0)
            first = path;
    }
    Open(first);
    ASSERT_EQ(session_.GetTraceCount(), 1);
    ASSERT_EQ(session_.GetTrace(0)->GetSampleCount(), 240);
    struct Press {
        int minutes; // held after the press
    };
    // 60 files at most per press; then the one left, up to the missing 03:02; then nothing more.
    for (const Press& p : {Press{61}, Press{62}, Press{62}}) {
        SCOPED_TRACE(p.minutes);
        ASSERT_EQ(session_.AppendNextFiles(), kHintRecordChanged);
        const QZ_WaveTrace* t = session_.GetTrace(0);
        ASSERT_EQ(t->GetSampleCount(), 240 * p.minutes);
        EXPECT_EQ(t->GetSample(240 * (p.minutes - 1)), 1000.0f * static_cast<float>(p.minutes - 1));
        EXPECT_EQ(t->GetSample(240 * p.minutes - 1), 1000.0f * static_cast<float>(p.minutes - 1) + 593.0f);
        EXPECT_EQ(session_.GetPathName(), first);
        EXPECT_EQ(session_.GetTitle(), "10030302.00");
    }
}

// ---- Marking and renaming ----

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RecordMarkingTest : public ::testing::Test {
protected:
    std::string Name(const char* prefix, int n) const {
        char b[32];
        std::snprintf(b, sizeof b, "%s%06d.sg2", prefix, n);
        return dir_ + b;
    }
    // Files 000001.sg2 .. of the kinds; the first opened in the session.
    void WriteSeries(const std::vector<SeriesKind>& kinds) {
        for (std::size_t i = 0; i < kinds.size(); ++i)
            ASSERT_TRUE(SeriesRecord(kinds[i])->SaveTo(Name("", static_cast<int>(i) + 1)));
        ASSERT_TRUE(session_test::OpenInto(session_, Name("", 1)));
        ASSERT_EQ(session_.GetTraceCount(), 24);
    }
    // The class the library gives the file as it reads it.
    int ClassOf(int n) const {
        OpenedRecord r = OpenRecordFile(Name("", n));
        return r.record ? r.record->ClassifyEvent(0, 2.0f, 5.0f) : -1;
    }
    bool Exists(const std::string& p) const { return FileExists(p); }

    kelmu_test::TempFolder folder_;
    std::string dir_ = folder_.Path();
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    RecordSession session_;
};

} // namespace

TEST_F(RecordMarkingTest, MarkingRenamesByClassAndLeavesATakenNameAlone) {
    WriteSeries({SeriesKind::Ordinary, SeriesKind::NoisyStart, SeriesKind::Signal, SeriesKind::Ordinary,
                 SeriesKind::NoisyStart});
    ASSERT_EQ(ClassOf(2), 2);
    ASSERT_EQ(ClassOf(3), 1);
    ASSERT_EQ(ClassOf(4), 0);
    ASSERT_EQ(ClassOf(5), 2);
    // X_000005.sg2 is taken by another record.
    {
        std::ofstream taken(Name("X_", 5), std::ios::binary);
        taken << "another record";
    }
    prompter_.Queue(PromptAnswer::No); // "... not found, continue?" past the last file
    platform::RecordingStatusSink status;
    platform::ScopedStatusSink scopedStatus(status);
    int progress = 0;
    EXPECT_EQ(session_.AutoMarkSeries(RecordSession::MarkKind::Both, [&](const std::string&) { ++progress; }),
              2);
    EXPECT_TRUE(Exists(Name("X_", 2)));
    EXPECT_TRUE(Exists(Name("S_", 3)));
    EXPECT_FALSE(Exists(Name("", 2)));
    EXPECT_FALSE(Exists(Name("", 3)));
    EXPECT_TRUE(Exists(Name("", 4)));
    EXPECT_TRUE(Exists(Name("", 5)));
    EXPECT_EQ(ReadAll(Name("X_", 5)), "another record");
    // Each new name in status pane 0, the taken one too.
    ASSERT_EQ(status.Texts().size(), 3u);
    EXPECT_EQ(status.Texts().back(), (std::pair<int, std::string>{0, Name("X_", 5)}));
    EXPECT_EQ(progress, 3);
    // Nothing waited: no question but the search's past the last file.
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"event# 001006 was not found, continue?"});
}

TEST_F(RecordMarkingTest, AShootingRunNamesEachFileAfterItsChannelAndSkipsTakenNames) {
    WriteSeries({SeriesKind::Ordinary, SeriesKind::Ordinary, SeriesKind::Ordinary, SeriesKind::Ordinary,
                 SeriesKind::Ordinary});
    prompter_.Queue(PromptAnswer::No);
    int runNumber = 3;
    {
        std::ofstream taken(dir_ + "004_P08.sg2", std::ios::binary);
        taken << "taken";
    }
    EXPECT_EQ(session_.RenameShootingRun("16,8", &runNumber), 4);
    EXPECT_TRUE(Exists(dir_ + "003_P16.sg2"));
    EXPECT_TRUE(Exists(dir_ + "003_P08.sg2"));
    EXPECT_TRUE(Exists(dir_ + "004_P16.sg2"));
    EXPECT_EQ(ReadAll(dir_ + "004_P08.sg2"), "taken");
    EXPECT_TRUE(Exists(Name("", 4))); // kept its name
    EXPECT_TRUE(Exists(dir_ + "005_P16.sg2"));
    EXPECT_EQ(runNumber, 5);
}
