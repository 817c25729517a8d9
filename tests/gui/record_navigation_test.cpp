// The waveform window over a folder of numbered SEG-2 files: Next and Previous, Load AE#, the
// numbered names of an event, the reference and target files and their swap, and +Next; a long
// record stepped window by window, and +Next over WIN minute files.
#include "modal_script.h"
#include "wave_window_fixture.h"

#include "ae/ae_hypo.h"
#include "app/dialogs.h"
#include "core/byte_order.h"
#include "core/paths.h"
#include "formats/registry.h"
#include "formats/seg2.h"
#include "platform/beep.h"
#include "platform/command.h"
#include "platform/qt/template_dialog.h"

#include <QAbstractButton>

#include <gmock/gmock.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace platform;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;
using wave_window::RampRecord;

namespace {

// n ramp traces whose first sample tells the file: trace k of file f starts at 100 k + 10000 f.
std::unique_ptr<QZ_WaveData> FileRecord(int traces, int file) {
    std::unique_ptr<QZ_WaveData> d = RampRecord(traces);
    for (int k = 0; k < traces; ++k) {
        QZ_WaveTrace* t = d->GetTrace(k);
        for (int i = 0; i < t->GetSampleCount(); ++i)
            t->GetSamples()[i] += 10000.0f * static_cast<float>(file);
        t->UpdateRange(false);
    }
    return d;
}

class RecordNavigationTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        dir_ = folder_.path().toStdString() + "/";
    }
    void TearDown() override {
        delete recorderFrame_;
        WaveWindowTest::TearDown();
    }
    std::string Name(int n) const {
        char b[32];
        std::snprintf(b, sizeof b, "ev%06d.sg2", n);
        return dir_ + b;
    }
    // Files ev000001.sg2 .. ev00000<count>.sg2; the first opened in a waveform window, the active one.
    void OpenSeries(int count) {
        for (int n = 1; n <= count; ++n)
            ASSERT_TRUE(FileRecord(3, n)->SaveTo(Name(n)));
        OpenWindow(Name(1));
        ASSERT_EQ(doc_->GetTraceCount(), 3);
    }
    // The file in a waveform window of its own, the active one, its hints recorded.
    void OpenWindow(const std::string& path) {
        ASSERT_TRUE(app_->OpenDocumentFile(path));
        frame_ = dynamic_cast<CWaveFrame*>(Main().ActiveChildFrame());
        ASSERT_NE(frame_, nullptr);
        view_ = dynamic_cast<CWavesView*>(frame_->MainTabs()->widget(0));
        ASSERT_NE(view_, nullptr);
        doc_ = view_->GetDocument();
        ASSERT_NE(doc_->GetWaveData(), nullptr);
        recorderFrame_ = new AttachingFrame;
        recorderFrame_->Attach(doc_, &recorder_);
    }
    bool Run(int id) { return app_->ExecuteCommand(id); }
    CmdUI State(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    // The file the target was read from, by its first sample.
    int LoadedFile() const { return static_cast<int>(doc_->GetTrace(0)->GetSample(0)) / 10000; }

    QTemporaryDir folder_;
    std::string dir_;
    HintRecorder recorder_;
    AttachingFrame* recorderFrame_ = nullptr;
    CountingBeepSink beeps_;
    ScopedBeepSink scopedBeeps_{beeps_};
};

QAbstractButton* DialogButton(QDialog& dialog, int id) {
    return qobject_cast<QAbstractButton*>(static_cast<TemplateDialog&>(dialog).Item(id));
}

} // namespace

TEST_F(RecordNavigationTest, NextAndPreviousStepThroughTheSeriesAndStopAtItsEnds) {
    OpenSeries(3);
    struct Step {
        int command;
        int file;
    };
    for (const Step& s :
         {Step{ids::kNextRecord, 2}, Step{ids::kNextRecord, 3}, Step{ids::kPreviousRecord, 2}}) {
        recorder_.hints.clear();
        ASSERT_TRUE(Run(s.command));
        EXPECT_EQ(LoadedFile(), s.file);
        EXPECT_EQ(doc_->GetPathName(), Name(s.file));
        EXPECT_EQ(doc_->GetTitle(), GetFileNameOfPath(Name(s.file)));
        ASSERT_FALSE(app_->RecentFiles().empty());
        EXPECT_EQ(app_->RecentFiles().front(), Name(s.file));
        EXPECT_EQ(recorder_.hints, std::vector<long>{777});
    }
    // Before the first file: nothing is loaded, nothing updated.
    ASSERT_TRUE(Run(ids::kPreviousRecord));
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kPreviousRecord));
    EXPECT_EQ(LoadedFile(), 1);
    EXPECT_TRUE(recorder_.hints.empty());
    EXPECT_EQ(doc_->GetPathName(), Name(1));
}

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

TEST_F(RecordNavigationTest, LoadEventOpensTheNumberedFileAndBeepsForAMissingOne) {
    OpenSeries(3);
    ASSERT_EQ(doc_->LoadEvent(3), 1);
    EXPECT_EQ(LoadedFile(), 3);
    EXPECT_EQ(doc_->GetPathName(), Name(3));
    EXPECT_EQ(doc_->GetTitle(), Name(3)); // the whole path
    EXPECT_EQ(doc_->GetWaveData()->eventNumber, 3);
    EXPECT_EQ(doc_->GetWaveData()->GetPathName(), Name(3));
    EXPECT_EQ(beeps_.Stops(), 0);

    EXPECT_EQ(doc_->LoadEvent(9), 0);
    EXPECT_EQ(beeps_.Stops(), 1);
    EXPECT_EQ(LoadedFile(), 3);
    EXPECT_EQ(doc_->GetPathName(), Name(3));

    // A numbered file that does not read leaves the path with the record that stays.
    std::ofstream(Name(5), std::ios::binary) << "not a waveform file at all";
    EXPECT_EQ(doc_->LoadEvent(5), 0);
    EXPECT_EQ(LoadedFile(), 3);
    EXPECT_EQ(doc_->GetPathName(), Name(3));
    EXPECT_EQ(doc_->GetWaveData()->GetPathName(), Name(3));
    EXPECT_EQ(doc_->GetWaveData()->eventNumber, 3);

    // A name without five characters before its ending is not cut into its folder.
    doc_->SetPathName(dir_ + "e.sg2", false);
    EXPECT_EQ(doc_->LoadEvent(1), 0);
    EXPECT_EQ(beeps_.Stops(), 2);
    EXPECT_EQ(LoadedFile(), 3);
}

TEST_F(RecordNavigationTest, LoadAeNumberAsksFromTheNextEventAndBeepsAfterTheLoad) {
    OpenSeries(3);
    doc_->GetWaveData()->eventNumber = 1;
    std::ifstream file(Name(1), std::ios::binary | std::ios::ate);
    const auto words = static_cast<long long>(file.tellg()) / 2;
    std::string shown[3];
    AnswerNextModal([&](QDialog& dialog) {
        auto& d = static_cast<TemplateDialog&>(dialog);
        shown[0] = d.ItemText(CDlgAEno::kEventNumber);
        shown[1] = d.ItemText(CDlgAEno::kWindow);
        shown[2] = d.ItemText(CDlgAEno::kSize);
        DialogButton(dialog, ids::kIdOk)->click();
    });
    ASSERT_TRUE(Run(ids::kLoadEventNumber));
    EXPECT_EQ(shown[0], "2");
    EXPECT_EQ(shown[1], "1000");
    EXPECT_EQ(shown[2], std::to_string(words));
    EXPECT_EQ(LoadedFile(), 2);
    // (The waveform view may send its own selection hint as the dialog closes.)
    EXPECT_THAT(recorder_.hints, ::testing::Contains(777));
    EXPECT_EQ(doc_->GetWaveData()->GetModCount(), 1);
    EXPECT_EQ(beeps_.Defaults(), 1);

    // Cancel, and a missing event: nothing loaded, no default beep.
    recorder_.hints.clear();
    AnswerNextModal([&](QDialog& dialog) { DialogButton(dialog, ids::kIdCancel)->click(); });
    ASSERT_TRUE(Run(ids::kLoadEventNumber));
    AnswerNextModal([&](QDialog& dialog) {
        TypeInto(static_cast<TemplateDialog&>(dialog).Item(CDlgAEno::kEventNumber), "8");
        DialogButton(dialog, ids::kIdOk)->click();
    });
    ASSERT_TRUE(Run(ids::kLoadEventNumber));
    EXPECT_EQ(LoadedFile(), 2);
    EXPECT_THAT(recorder_.hints, ::testing::Not(::testing::Contains(777)));
    EXPECT_EQ(beeps_.Defaults(), 1);
    EXPECT_EQ(beeps_.Stops(), 1);
}

TEST_F(RecordNavigationTest, SwappingTwiceRestoresTargetAndReference) {
    OpenSeries(3);
    EXPECT_FALSE(State(ids::kSwapTargetReference).Enabled());
    dialogs_.QueueFile(Name(3));
    ASSERT_TRUE(Run(ids::kOpenReference));
    ASSERT_NE(doc_->GetReference(), nullptr);
    EXPECT_EQ(static_cast<int>(doc_->GetReference()->GetTrace(0)->GetSample(0)) / 10000, 3);
    EXPECT_EQ(doc_->GetTitle(), "ev000003.sg2 - ev000001.sg2");
    EXPECT_EQ(doc_->GetPathName(), Name(1)); // the target's
    EXPECT_EQ(dialogs_.FileRequests().back().title, "Load reference waveform");
    EXPECT_EQ(dialogs_.FileRequests().back().filter, "Waveform file(*.sg2;*.dat;*.txt)|*.sg2;*.dat;*.txt|");
    EXPECT_TRUE(State(ids::kSwapTargetReference).Enabled());

    // The display of the target stays with the target's place; a modified target is offered a save.
    doc_->GetDisplay()->ampZoom = 3.0f;
    doc_->GetWaveData()->SetModCount(1);
    prompter_.Queue(PromptAnswer::No);
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kSwapTargetReference));
    EXPECT_EQ(prompter_.Texts().back(), "Save changes to ev000001.sg2");
    EXPECT_EQ(LoadedFile(), 3);
    EXPECT_EQ(doc_->GetDisplay()->ampZoom, 3.0f);
    EXPECT_EQ(doc_->GetTitle(), "Ref:ev000001.sg2 - Trg:ev000003.sg2");
    EXPECT_EQ(doc_->GetPathName(), Name(3));
    EXPECT_EQ(recorder_.hints, std::vector<long>{0});

    ASSERT_TRUE(Run(ids::kSwapTargetReference));
    EXPECT_EQ(LoadedFile(), 1);
    EXPECT_EQ(static_cast<int>(doc_->GetReference()->GetTrace(0)->GetSample(0)) / 10000, 3);
    EXPECT_EQ(doc_->GetTitle(), "Ref:ev000003.sg2 - Trg:ev000001.sg2");
    EXPECT_EQ(doc_->GetPathName(), Name(1));

    // Another target beside the reference.
    dialogs_.QueueFile(Name(2));
    ASSERT_TRUE(Run(ids::kOpenTarget));
    EXPECT_EQ(LoadedFile(), 2);
    EXPECT_EQ(doc_->GetTitle(), "ev000003.sg2 - ev000002.sg2");
    EXPECT_EQ(doc_->GetPathName(), Name(2));
    EXPECT_EQ(dialogs_.FileRequests().back().filter, "Waveform file(*.sg2;*.dat;*.txt)|*.sg2;*.dat;*.txt||");
}

TEST_F(RecordNavigationTest, AFailedOpenTargetKeepsTheRecordItsPathAndTitle) {
    OpenSeries(2);
    const std::string bad = dir_ + "broken.sg2";
    std::ofstream(bad, std::ios::binary) << "not a waveform file at all";
    const QZ_WaveData* before = doc_->GetWaveData();
    const std::string title = doc_->GetTitle();
    dialogs_.QueueFile(bad);
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kOpenTarget));
    EXPECT_EQ(doc_->GetWaveData(), before);
    EXPECT_EQ(doc_->GetTraceCount(), 3);
    EXPECT_EQ(doc_->GetPathName(), Name(1));
    EXPECT_EQ(doc_->GetTitle(), title);
    EXPECT_TRUE(recorder_.hints.empty());
    // A save now writes the record back over its own file, not an empty one.
    ASSERT_TRUE(doc_->OnSaveDocument(doc_->GetPathName()));
    OpenedRecord again = OpenRecordFile(Name(1));
    ASSERT_NE(again.record, nullptr);
    EXPECT_EQ(again.record->GetTraceCount(), 3);
}

TEST_F(RecordNavigationTest, AppendNextWithoutAFollowingFileUpdatesTheViewsOnly) {
    OpenSeries(1);
    recorder_.hints.clear();
    ASSERT_TRUE(Run(ids::kAppendNext));
    EXPECT_EQ(doc_->GetTraceCount(), 3);
    EXPECT_EQ(doc_->GetTrace(0)->GetSampleCount(), 1000);
    EXPECT_EQ(doc_->GetTitle(), "ev000001.sg2");
    EXPECT_EQ(recorder_.hints, std::vector<long>{777});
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
void ExpectLongWindow(const CKelmuDoc& doc, std::int64_t first, int n, int traces) {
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

class LongRecordStepTest : public RecordNavigationTest, public ::testing::WithParamInterface<LongKind> {};

} // namespace

TEST_P(LongRecordStepTest, NextAndPreviousStepWindowByWindow) {
    const LongKind& kind = GetParam();
    const std::string path = dir_ + kind.name;
    kind.write(path);
    OpenWindow(path);
    ExpectLongWindow(*doc_, 0, kLongWindow, kind.traces);
    const std::string title = doc_->GetTitle();
    struct Step {
        int command;
        int window;
        bool loads;
    };
    const Step steps[] = {
        {ids::kNextRecord, 1, true},
        {ids::kPreviousRecord, 0, true},
        {ids::kPreviousRecord, 0, false}, // before the first window
        {ids::kNextRecord, 1, true},
        {ids::kNextRecord, 2, true},
        {ids::kNextRecord, 2, false}, // past the last one
        // Back from the last window, not the same one again.
        {ids::kPreviousRecord, 1, true},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        recorder_.hints.clear();
        ASSERT_TRUE(Run(s.command));
        // A window replaces the one before: the traces do not pile up.
        ExpectLongWindow(*doc_, static_cast<std::int64_t>(s.window) * kLongWindow, kLongWindow, kind.traces);
        EXPECT_EQ(doc_->GetWaveData()->eventNumber, s.window);
        EXPECT_EQ(recorder_.hints, s.loads ? std::vector<long>{777} : std::vector<long>{});
        EXPECT_EQ(doc_->GetPathName(), path);
        EXPECT_EQ(doc_->GetTitle(), title);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LongRecordStepTest,
                         ::testing::Values(LongKind{"Raw", "run.lng", &WriteRawLong, 2},
                                           LongKind{"Saq", "run_saq_chn2_seg4096.lng", &WriteSaqLong, 2},
                                           LongKind{"Any", "run_any.lng", &WriteAnyLong, 8}),
                         [](const ::testing::TestParamInfo<LongKind>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(RecordNavigationTest, LoadEventOfALongRecordReadsAWindowOfTheDetectionDepth) {
    const std::string path = dir_ + "run.lng";
    WriteRawLong(path);
    OpenWindow(path);
    // The default depth of 2048: the traces take the shorter window, without the old one's samples
    // after it, and Next goes on by that length.
    ASSERT_EQ(doc_->LoadEvent(3), 1);
    ExpectLongWindow(*doc_, 3 * 2048, 2048, 2);
    EXPECT_EQ(doc_->GetWaveData()->eventNumber, 3);
    EXPECT_EQ(doc_->GetPathName(), path);
    ASSERT_TRUE(Run(ids::kNextRecord));
    ExpectLongWindow(*doc_, 4 * 2048, 2048, 2);
    // Past the end of the data: nothing changes.
    EXPECT_EQ(doc_->LoadEvent(6), 0);
    ExpectLongWindow(*doc_, 4 * 2048, 2048, 2);
    EXPECT_EQ(doc_->GetWaveData()->eventNumber, 4);
    // The locator's detection depth sets the window.
    doc_->GetLocator()->GetSensorSet()->trigger.Depth = kLongWindow;
    ASSERT_EQ(doc_->LoadEvent(2), 1);
    ExpectLongWindow(*doc_, 2 * kLongWindow, kLongWindow, 2);
    ASSERT_EQ(doc_->LoadEvent(1), 1);
    ExpectLongWindow(*doc_, kLongWindow, kLongWindow, 2);
    EXPECT_EQ(doc_->GetWaveData()->eventNumber, 1);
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

TEST_F(RecordNavigationTest, AppendNextAddsTheFollowingMinuteFilesSixtyAtATime) {
    // Minutes 02:00 .. 03:01.
    std::string first;
    for (int m = 0; m < 62; ++m) {
        const std::string path = WriteWinMinute(dir_, m);
        if (m == 0)
            first = path;
    }
    OpenWindow(first);
    ASSERT_EQ(doc_->GetTraceCount(), 1);
    ASSERT_EQ(doc_->GetTrace(0)->GetSampleCount(), 240);
    struct Press {
        int minutes; // held after the press
    };
    // 60 files at most per press; then the one left, up to the missing 03:02; then nothing more.
    for (const Press& p : {Press{61}, Press{62}, Press{62}}) {
        SCOPED_TRACE(p.minutes);
        recorder_.hints.clear();
        ASSERT_TRUE(Run(ids::kAppendNext));
        const QZ_WaveTrace* t = doc_->GetTrace(0);
        ASSERT_EQ(t->GetSampleCount(), 240 * p.minutes);
        EXPECT_EQ(t->GetSample(240 * (p.minutes - 1)), 1000.0f * static_cast<float>(p.minutes - 1));
        EXPECT_EQ(t->GetSample(240 * p.minutes - 1), 1000.0f * static_cast<float>(p.minutes - 1) + 593.0f);
        EXPECT_EQ(doc_->GetPathName(), first);
        EXPECT_EQ(doc_->GetTitle(), "10030302.00");
        EXPECT_EQ(recorder_.hints, std::vector<long>{777});
    }
}
