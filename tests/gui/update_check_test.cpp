// The update check against pages served on the loopback by Python's own web server: the date after the
// marker against the modification time of a stand-in program file, every failure as "not newer"; the
// question on the GUI thread through the prompter; answers that come after the program's end dropped.

#include "app/kelmu_app.h"
#include "app/update_check.h"
#include "platform/prompt.h"
#include "platform/shell.h"
#include "support/http_server.h"
#include "support/python_http_server.h"
#include "support/support.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using kelmu_test::PythonHttpServer;
using kelmu_test::SilentServer;
using kelmu_test::TempFolder;
using kelmu_test::WriteText;

// A check may still wait for its page when a test's program ends (the program does not wait for it):
// the TLS library's state of that thread is not ours to free, so the leak check leaves it out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcrypto.so\n";
}

namespace {

std::time_t LocalTime(int year, int month, int day, int hour) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A stand-in for the program file, last written at noon of 20 May 2014, local time.
std::string ProgramFile(const TempFolder& folder) {
    const std::string path = WriteText(folder / "kelmu", "program");
    const timespec times[2] = {{LocalTime(2014, 5, 20, 12), 0}, {LocalTime(2014, 5, 20, 12), 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
}

std::string Page(const std::string& date) {
    return "<html><body><p>Latest release</p><p>" + std::string(kUpdateMarker) + date + "</p></body></html>\n";
}

// Turns the event loop until the condition holds, for at most 20 s.
template <class Condition> bool WaitFor(Condition done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        QTest::qWait(10);
    return done();
}

// Records the thread each question is asked on.
class ThreadPrompter : public platform::ScriptedPrompter {
public:
    platform::PromptAnswer Ask(const platform::PromptRequest& r) override {
        onGuiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return ScriptedPrompter::Ask(r);
    }
    std::vector<bool> onGuiThread;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The check goes straight to the server: a proxy of the environment is not asked.
        setenv("http_proxy", "http://127.0.0.1:1", 1);
        WriteText(site_ / "equal.html", Page("2014-05-20"));
        WriteText(site_ / "later.html", Page("2014-05-21"));
        WriteText(site_ / "earlier.html", Page("2014-05-19"));
        WriteText(site_ / "malformed.html", Page("2014-13-45"));
        WriteText(site_ / "end.html", "<p>" + std::string(kUpdateMarker));
        WriteText(site_ / "nomarker.html", "<p>Kelmu 2014-05-21</p>");
        // The marker past the first 1023 bytes.
        WriteText(site_ / "long.html", std::string(3000, ' ') + Page("2014-05-21"));
        ASSERT_GT(server_.Port(), 0) << "python3 -m http.server did not start";
        program_ = ProgramFile(folder_);
    }

    void TearDown() override { unsetenv("http_proxy"); }

    TempFolder site_;
    PythonHttpServer server_{site_.Path()};
    TempFolder folder_;
    std::string program_;
    ThreadPrompter prompter_;
    platform::ScopedPrompter scopedPrompter_{prompter_};
    platform::RecordingShell shell_;
    platform::ScopedShell scopedShell_{shell_};
};

} // namespace

TEST_F(UpdateCheckTest, OnlyALaterDateOnThePageIsNewer) {
    SilentServer silent;
    struct Case {
        std::string program;
        std::string page;
        bool newer;
    };
    const Case cases[] = {
        // Midnight of the program file's own day is before its noon.
        {program_, server_.Url("equal.html"), false},
        {program_, server_.Url("later.html"), true},
        {program_, server_.Url("earlier.html"), false},
        {program_, server_.Url("long.html"), true},
        {program_, server_.Url("end.html"), false},
        {program_, server_.Url("nomarker.html"), false},
        // Month 13, day 45 would carry over into 2015.
        {program_, server_.Url("malformed.html"), false},
        {program_, server_.Url("missing.html"), false}, // 404
        {program_, "", false},
        {program_, "http://127.0.0.1:1/closed.html", false},
        {folder_ / "no-such-program", server_.Url("later.html"), false},
        // A server that never answers ends the read after the time-out.
        {program_, silent.Url("/quiet.html"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateChecker(c.program, c.page, kUpdateMarker).IsNewerAvailable(), c.newer) << c.page;
    EXPECT_TRUE(silent.WaitForClient(0));
}

TEST_F(UpdateCheckTest, ThePageIsReadWholeAndTheDateIsTheTenCharactersAfterTheMarker) {
    const std::string page = UpdateChecker::FetchPage(server_.Url("long.html"));
    EXPECT_EQ(page, std::string(3000, ' ') + Page("2014-05-21"));
    EXPECT_EQ(UpdateChecker(program_, server_.Url("long.html"), kUpdateMarker).FindReleaseDate(), "2014-05-21");
    EXPECT_EQ(UpdateChecker(program_, server_.Url("end.html"), kUpdateMarker).FindReleaseDate(), "");
    EXPECT_FALSE(UpdateChecker(program_, server_.Url("missing.html"), kUpdateMarker).FindReleaseDate());
    const std::time_t noon = LocalTime(2014, 5, 20, 12);
    EXPECT_EQ(UpdateChecker(program_, "", kUpdateMarker).GetExecutableTime(),
              static_cast<FileTime>(noon) * 10000000 + kFileTimeOf1970);
}

TEST(UpdateCheckDates, ReleaseDatesAreLocalCalendarDaysAndNothingElse) {
    std::tm t{};
    t.tm_year = 2014 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 20;
    const FileTime may20 = static_cast<FileTime>(std::mktime(&t)) * 10000000 + kFileTimeOf1970;
    EXPECT_EQ(UpdateChecker::ParseReleaseDate("2014-05-20"), may20);
    EXPECT_EQ(UpdateChecker::ParseReleaseDate("2014-05-20 00:00:30"), may20 + 300000000);
    for (const char* bad : {"2014-13-45", "2014-00-10", "2014-05-00", "2014-05-32", "2014-05", "", "a-b-c",
                            "99999999999999999999-1-1"})
        EXPECT_FALSE(UpdateChecker::ParseReleaseDate(bad)) << bad;
}

TEST_F(UpdateCheckTest, TheQuestionComesOnTheGuiThreadAndYesOpensTheDownloadPage) {
    struct Case {
        platform::PromptAnswer answer;
        std::string download;
        bool opened;
    };
    const Case cases[] = {{platform::PromptAnswer::Yes, "https://example.org/download", true},
                          {platform::PromptAnswer::No, "https://example.org/download", false},
                          {platform::PromptAnswer::Yes, "", false}};
    for (const Case& c : cases) {
        prompter_.Clear();
        prompter_.onGuiThread.clear();
        prompter_.Queue(c.answer);
        QObject receiver;
        auto gate = std::make_shared<UpdateAnswerGate>(&receiver);
        const UpdateChecker checker(program_, server_.Url("later.html"), kUpdateMarker);
        std::thread check([&] { UpdateThreadProc(checker, c.download, gate); });
        ASSERT_TRUE(WaitFor([&] { return !prompter_.Requests().empty(); }));
        check.join();
        const platform::PromptRequest& r = prompter_.Requests().at(0);
        EXPECT_EQ(r.text, "New version is availabe!\n\nDownload and update?");
        EXPECT_EQ(r.caption, "Updation");
        EXPECT_EQ(r.buttons, platform::PromptButtons::YesNo);
        EXPECT_EQ(r.icon, platform::PromptIcon::Information);
        EXPECT_TRUE(r.topmost);
        EXPECT_EQ(prompter_.onGuiThread, std::vector<bool>{true});
        EXPECT_EQ(shell_.Targets(), c.opened ? std::vector<std::string>{c.download} : std::vector<std::string>{});
        gate->Close();
        shell_ = platform::RecordingShell();
    }
}

TEST_F(UpdateCheckTest, AnAnswerThatComesAfterTheEndIsDropped) {
    QObject receiver;
    // Queued before the end, carried out after it: nothing is asked.
    auto gate = std::make_shared<UpdateAnswerGate>(&receiver);
    UpdateThreadProc(UpdateChecker(program_, server_.Url("later.html"), kUpdateMarker), "https://example.org",
                     gate);
    EXPECT_TRUE(gate->Finished());
    gate->Close();
    QTest::qWait(50);
    // Posted after the end: refused at once.
    EXPECT_FALSE(gate->Post([] { FAIL() << "an answer after the end ran"; }));
    EXPECT_TRUE(prompter_.Requests().empty());
}

namespace {

// Start-up's check as the program makes it.
class RealStarter : public UpdateCheckStarter {
public:
    bool Start(const std::string& download, const std::string& page, const std::string& marker,
               std::shared_ptr<UpdateAnswerGate> gate) override {
        return StartUpdateCheck(download, page, marker, std::move(gate));
    }
};

class UpdateAtStartTest : public UpdateCheckTest {
protected:
    void StartWith(const std::string& page) {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        {
            QSettings profile(QSettings::IniFormat, QSettings::UserScope, "Ardwen", "Kelmu");
            profile.setValue("Settings/UpdatePageAddress", QString::fromStdString(page));
            profile.setValue("Settings/UpdateDownloadAddress", "https://example.org/kelmu/download");
        }
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
    }

    QTemporaryDir profileDir_;
    RealStarter real_;
    ScopedUpdateCheckStarter scopedStarter_{real_};
    std::unique_ptr<CKelmuApp> app_;
};

} // namespace

TEST_F(UpdateAtStartTest, StartUpAsksWithTheAddressesOfTheSettings) {
    // The program file of this run is older than any page of the year 2999.
    WriteText(site_ / "future.html", Page("2999-01-01"));
    prompter_.Queue(platform::PromptAnswer::Yes);
    StartWith(server_.Url("future.html"));
    ASSERT_TRUE(WaitFor([&] { return !prompter_.Requests().empty(); }));
    EXPECT_EQ(prompter_.Requests()[0].caption, "Updation");
    EXPECT_EQ(prompter_.onGuiThread, std::vector<bool>{true});
    EXPECT_EQ(shell_.Targets(), std::vector<std::string>{"https://example.org/kelmu/download"});
    app_->ExitInstance();
}

TEST_F(UpdateAtStartTest, TheEndNeitherWaitsForTheCheckNorHearsItsAnswer) {
    SilentServer silent;
    StartWith(silent.Url("/page.html"));
    ASSERT_TRUE(silent.WaitForClient(10000));
    // The check still waits for the page when the program has ended.
    app_->ExitInstance();
    app_.reset();
    EXPECT_TRUE(silent.ClientStillConnected());
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST(UpdateAtStart, StartUpHandsTheDefaultsAndTheMarkerToTheCheck) {
    QTemporaryDir profileDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir.path());
    RecordingUpdateStarter starter;
    ScopedUpdateCheckStarter scoped(starter);
    CKelmuApp app;
    ASSERT_TRUE(app.InitInstance());
    ASSERT_EQ(starter.Calls().size(), 1u);
    EXPECT_EQ(starter.Calls()[0].pageAddress, kDefaultUpdatePage);
    EXPECT_EQ(starter.Calls()[0].downloadAddress, kDefaultUpdateDownload);
    EXPECT_EQ(starter.Calls()[0].marker, "Kelmu updation: ");
    app.ExitInstance();
}
