/*
 * Checks how CAEHypo stores event records in its ".aeh" file and converts two older layouts into
 * it. Each test writes a small set-up file, opens it, fills the current record and passes it
 * through PutAEH and GetAEH, or reads and damages the file's bytes directly. A record is a
 * 128-byte header plus 18 bytes per channel, which gives 416 bytes for 16 channels, 236 for 6 and
 * 200 for 4; the offsets in the tests follow from this.
 */
#include "ae/ae_hypo.h"

#include "core/byte_order.h"
#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An engine with a set-up of C channels and a fresh event file in a temporary folder.
class EventFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the folders of test processes running side by side
        // apart.
        dir_ = fs::temp_directory_path() / ("kelmu_aeh_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Pad(int channels) {
        std::ofstream out(dir_ / "exp.pad");
        out << "title\n-\none: 9\n1000000\n1024\n0\n" << channels << " 0 0\n50 100\n5 0 0\n";
        for (int i = 0; i < channels; ++i)
            out << i + 1 << " " << 20 * i << " 50 25 1.0 s" << i << "\n";
        out << "0\nX=1\nPEAK= 2024/01/01 00:00:00\nA= 2024/01/01 00:00:00\nB= 2024/01/01 00:00:00\n-\n";
        // Closing flushes the text to disk before ReadPad opens the file by its path.
        out.close();
        return (dir_ / "exp.pad").string();
    }
    void Open(int channels) {
        ASSERT_EQ(hypo_.ReadPad(Pad(channels), false), 1);
        ASSERT_TRUE(hypo_.HasEventFile());
    }
    // Arrivals are base + channel and amplitudes 100 x channel, so a value read back shows both
    // which record and which slot it came from.
    void FillCurrent(float base) {
        AEEventRecord& r = *hypo_.GetEventRecord();
        r.year = 124;
        r.month = 3;
        r.M = 4;
        r.seconds = 1700000000;
        r.microseconds = 123456;
        r.x = base;
        r.t0 = base + 0.5f;
        r.CC = 0.9f;
        r.velocity = {5, 6, 7};
        for (int c = 0; c < hypo_.GetChannelCount(); ++c)
            hypo_.SetPick(base + c, 100.0f * c, 0.01f * c, 3.0f, 1, c);
    }
    fs::path Aeh() const { return dir_ / "exp.aeh"; }

    fs::path dir_;
    // Members are destroyed in reverse order, so the engine goes first and its messages reach the
    // scripted prompter for its whole life. Moving hypo_ above these two would break that.
    platform::ScriptedPrompter prompter_;
    platform::ScopedPrompter scoped_{prompter_};
    CAEHypo hypo_;
};

} // namespace

TEST_F(EventFile, RecordLayoutOnDisk) {
    Open(16);
    EXPECT_EQ(hypo_.GetRecordSize(), 416);
    FillCurrent(2.0f);
    ASSERT_EQ(hypo_.PutAEH(3, true), 1);
    EXPECT_EQ(fs::file_size(Aeh()), 4u * 416); // record 3 starts at byte 1248
    EXPECT_EQ(hypo_.GetEventCount(), 4);

    std::ifstream in(Aeh(), std::ios::binary);
    std::vector<unsigned char> b(4 * 416);
    in.read(reinterpret_cast<char*>(b.data()), b.size());
    const unsigned char* r = b.data() + 1248;
    EXPECT_EQ(r[0], 124);
    EXPECT_EQ(r[1], 3);
    EXPECT_EQ(r[6], 4);
    EXPECT_EQ(LoadLE32(r + 8), 1700000000u);
    EXPECT_EQ(LoadLE32(r + 12), 123456u);
    EXPECT_EQ(LoadLEFloat(r + 32), 2.0f);
    EXPECT_EQ(LoadLEFloat(r + 44), 2.5f);
    EXPECT_FLOAT_EQ(LoadLEFloat(r + 84), 0.9f);
    EXPECT_EQ(LoadLEFloat(r + 124), 7.0f);
    // Four float arrays of 16 entries fill the first 256 bytes after the header. The polarity and
    // order bytes follow at 256 and 272 and end the record at 288.
    const unsigned char* p = r + 128;
    EXPECT_EQ(LoadLEFloat(p + 4 * 5), 7.0f);          // arrival of slot 5
    EXPECT_EQ(LoadLEFloat(p + 4 * (16 + 5)), 500.0f); // the file keeps amplitude before quality
    EXPECT_EQ(LoadLEFloat(p + 4 * (32 + 5)), 3.0f);   // quality
    EXPECT_FLOAT_EQ(LoadLEFloat(p + 4 * (48 + 5)), 0.05f);
    EXPECT_EQ(p[256 + 5], 1);   // polarity
    EXPECT_EQ(p[272 + 15], 15); // order
}

TEST_F(EventFile, WritingBeyondTheEndAndReadingBack) {
    Open(6);
    FillCurrent(1.0f);
    ASSERT_EQ(hypo_.PutAEH(0, true), 1);
    ASSERT_EQ(hypo_.PutAEH(1, true), 1);
    FillCurrent(9.0f);
    // Only records 0 and 1 exist here. Writing record 5 extends the file to six records and leaves
    // 2 to 4 as a gap.
    ASSERT_EQ(hypo_.PutAEH(5, true), 1);
    EXPECT_EQ(hypo_.GetEventCount(), 6);

    AEEventRecord r;
    ASSERT_EQ(hypo_.GetAEH(5, &r), 1);
    EXPECT_EQ(r.x, 9.0f);
    EXPECT_EQ(r.recordNumber, 5);
    EXPECT_EQ(r.arrival[2], 11.0f);
    EXPECT_EQ(r.amplitude[2], 200.0f);
    EXPECT_EQ(r.quality[2], 3.0f);
    EXPECT_EQ(r.velocity.y, 6.0f);
    EXPECT_EQ(hypo_.GetCurrentEventNumber(), 5);
    ASSERT_EQ(hypo_.GetAEH(3, &r), 1); // the gap reads as zeros
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.seconds, 0);
    // The gap holds zeros, so the number 3 comes from the index asked for and not from the file.
    EXPECT_EQ(r.recordNumber, 3);

    // A marker value: the two refused reads, one below the first record and one just past the
    // last, must leave it alone.
    r.x = 42.0f;
    EXPECT_EQ(hypo_.GetAEH(-1, &r), 0);
    EXPECT_EQ(hypo_.GetAEH(6, &r), 0);
    EXPECT_EQ(r.x, 42.0f);

    ASSERT_EQ(hypo_.ReadEventHeader(1, &r), 1);
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(r.recordNumber, 1);
    ASSERT_EQ(hypo_.GetAEH(0, nullptr), 1); // into the current record
    EXPECT_EQ(hypo_.GetEventRecord()->x, 1.0f);
}

TEST_F(EventFile, ProtectionAndOrderChecks) {
    Open(6);
    FillCurrent(1.0f);
    hypo_.GetEventRecord()->type = 0x20;
    // Type 0x20 protects the record when the second argument is true; with false the same record
    // is written.
    EXPECT_EQ(hypo_.PutAEH(0, true), 0);
    EXPECT_EQ(hypo_.GetEventCount(), 0);
    EXPECT_EQ(hypo_.PutAEH(0, false), 1);

    // Order entries are channel indices, so with 6 channels 5 is the highest allowed. The write is
    // refused and the event count stays at 1.
    hypo_.GetEventRecord()->order[2] = 6; // not below the channel count
    EXPECT_EQ(hypo_.PutAEH(1, false), 0);
    ASSERT_EQ(prompter_.Texts().back(), "Error detected in CAEHypo::PutAEH(nAE=1)");
    EXPECT_EQ(hypo_.GetEventCount(), 1);

    // A bad order entry in the file is reported for the record read, and the read succeeds.
    {
        std::fstream f(Aeh(), std::ios::in | std::ios::out | std::ios::binary);
        // The order bytes of record 0 start at 128 + 17 x 6 = 230, so this hits entry 4 at byte
        // 234. The block's end closes the stream, which puts the byte in the file before the read
        // below.
        f.seekp(128 + 17 * 6 + 4);
        f.put(static_cast<char>(-3));
    }
    prompter_.Clear();
    AEEventRecord r;
    EXPECT_EQ(hypo_.GetAEH(0, &r), 1);
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    // The message names PutAEH for a read as well; only the number tells which record is meant.
    EXPECT_EQ(prompter_.Texts()[0], "Error detected in CAEHypo::PutAEH(nAE=0)");
    EXPECT_EQ(r.order[4], -3);
}

TEST_F(EventFile, ShortReadFailsAndLeavesTheDestination) {
    Open(6);
    FillCurrent(1.0f);
    ASSERT_EQ(hypo_.PutAEH(0, true), 1);
    ASSERT_EQ(hypo_.PutAEH(1, true), 1);
    fs::resize_file(Aeh(), 236 + 100); // record 1 cut short behind the engine's back
    AEEventRecord r;
    r.x = 42.0f;
    EXPECT_EQ(hypo_.GetAEH(1, &r), 0);
    EXPECT_EQ(r.x, 42.0f);
    EXPECT_EQ(hypo_.GetAEH(0, &r), 1);
}

TEST_F(EventFile, FailedWriteLeavesNoHalfRecord) {
    Open(6);
    FillCurrent(1.0f);
    ASSERT_EQ(hypo_.PutAEH(0, true), 1);
    // The file may grow by only 100 more bytes: the second record cannot be written whole.
    std::signal(SIGXFSZ, SIG_IGN);
    // The default action of SIGXFSZ ends the process; with the signal ignored, a write past the
    // limit fails with an error instead. Only the soft limit is lowered, so it can be raised again
    // afterwards.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 236 + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    FillCurrent(2.0f);
    // The result is kept and the limit restored before anything is checked, because the limit
    // holds for every file the process writes, including test output.
    const int result = hypo_.PutAEH(1, true);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, 0);
    // The 100 bytes that still fitted are gone again, leaving exactly record 0.
    EXPECT_EQ(fs::file_size(Aeh()), 236u);
    EXPECT_EQ(hypo_.GetEventCount(), 1);
    AEEventRecord r;
    ASSERT_EQ(hypo_.GetAEH(0, &r), 1);
    EXPECT_EQ(r.x, 1.0f);
}

TEST_F(EventFile, OlderLayoutsAreConverted) {
    Open(4);
    // One "aed" record: arrival, quality in tenths, polarity, order; M = 5 marks it located.
    std::vector<unsigned char> aed(128 + 7 * 4, 0);
    aed[6] = 5;
    aed[20] = 0x11; // a header byte that is copied as it stands
    StoreLEFloat(aed.data() + 128 + 4, 0.75f);
    aed[128 + 16 + 1] = 50;
    aed[128 + 20 + 1] = static_cast<unsigned char>(-1);
    aed[128 + 24 + 1] = 1;
    std::ofstream(dir_ / "old.aed", std::ios::binary).write(reinterpret_cast<char*>(aed.data()), aed.size());
    EXPECT_EQ(hypo_.ConvertAedToAeh((dir_ / "old.aed").string(), (dir_ / "new.aeh").string()), 1);
    std::ifstream in(dir_ / "new.aeh", std::ios::binary);
    std::vector<unsigned char> b(128 + 18 * 4);
    in.read(reinterpret_cast<char*>(b.data()), b.size());
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(b.size()));
    // The type byte at 67 was 0 in the old record and becomes 1 because M is 5.
    EXPECT_EQ(b[67], 1);
    EXPECT_EQ(b[20], 0x11);
    EXPECT_EQ(LoadLEFloat(b.data() + 128 + 4), 0.75f);           // arrival
    EXPECT_EQ(LoadLEFloat(b.data() + 128 + 16 + 4), -100000.0f); // amplitude = 50 x -1 x 2000
    EXPECT_FLOAT_EQ(LoadLEFloat(b.data() + 128 + 32 + 4), 5.0f); // quality
    EXPECT_EQ(static_cast<signed char>(b[128 + 64 + 1]), -1);
    EXPECT_EQ(b[128 + 68 + 1], 1);

    // "aef" keeps its amplitudes; a header with M <= 3 keeps its type.
    std::vector<unsigned char> aef(2 * (128 + 11 * 4), 0);
    aef[6] = 2;
    aef[67] = 0x10;
    StoreLEFloat(aef.data() + 128 + 16, 3.5f);
    aef[128 + 32] = 25;
    std::ofstream(dir_ / "old.aef", std::ios::binary)
        .write(reinterpret_cast<char*>(aef.data()), aef.size() - 3);
    EXPECT_EQ(hypo_.ConvertAefToAeh((dir_ / "old.aef").string(), (dir_ / "new2.aeh").string()), 1);
    std::ifstream in2(dir_ / "new2.aeh", std::ios::binary);
    in2.read(reinterpret_cast<char*>(b.data()), b.size());
    EXPECT_EQ(b[67], 0x10);
    EXPECT_EQ(LoadLEFloat(b.data() + 128 + 16), 3.5f);
    EXPECT_FLOAT_EQ(LoadLEFloat(b.data() + 128 + 32), 2.5f);
    EXPECT_EQ(hypo_.ConvertAedToAeh((dir_ / "none.aed").string(), (dir_ / "x.aeh").string()), 0);
}
