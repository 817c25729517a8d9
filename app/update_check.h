#pragma once
// The update check: once per run, in the background, the maker's page is read, the release date
// written after a marker is taken and compared with the program file's modification time. When the
// page's date is later, the user is asked on the GUI thread whether to open the download page. Every
// failure counts as "not newer" and says nothing.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kUpdateMarker = "Kelmu updation: ";
inline constexpr const char* kUpdateQuestion = "New version is availabe!\n\nDownload and update?";
inline constexpr const char* kUpdateCaption = "Updation";
inline constexpr const char* kUpdateAgent = "SimpleUpdateChecker";
// Connecting and waiting for the answer each give up after this long.
inline constexpr long kUpdateTimeoutMs = 5000;
// A page is read up to this size; the date is near its top.
inline constexpr std::size_t kUpdatePageLimit = 1 << 20;

// A time as the system's file times count it: 100 ns units since 1 January 1601, UTC.
using FileTime = std::int64_t;
inline constexpr FileTime kFileTimeOf1970 = 116444736000000000;

class UpdateChecker {
public:
    UpdateChecker(std::string executablePath, std::string pageAddress, std::string marker);

    // True only when the page's release date is later than the program file's modification time;
    // false on every failure.
    bool IsNewerAvailable() const;
    // The program file's modification time; nothing when the file cannot be reached.
    std::optional<FileTime> GetExecutableTime() const;
    // The page read, then the (at most) 10 characters after the marker's first occurrence; nothing
    // when the page is empty or has no marker.
    std::optional<std::string> FindReleaseDate() const;
    // The page's text as far as it came: empty when no connection was made, the server answered with
    // an error status or the address is empty. No proxy, never from a cache.
    static std::string FetchPage(const std::string& address);
    // "year-month-day" with an optional " hour:minute:second", as local time, into a file time;
    // nothing with fewer than three numbers, a month outside 1 .. 12, a day outside 1 .. 31 or a time
    // that does not convert.
    static std::optional<FileTime> ParseReleaseDate(const std::string& text);

    const std::string& ExecutablePath() const { return executablePath_; }
    const std::string& PageAddress() const { return pageAddress_; }

private:
    std::string executablePath_;
    std::string pageAddress_;
    std::string marker_;
};

// The way back from the check's thread to the GUI thread. An answer runs on the receiver's thread
// while the gate is open; one that comes after Close (the program is ending, its window is gone) is
// dropped, also when it was already queued.
class UpdateAnswerGate : public std::enable_shared_from_this<UpdateAnswerGate> {
public:
    // The receiver must outlive the gate's open time: its owner closes the gate before it goes.
    explicit UpdateAnswerGate(QObject* receiver) : receiver_(receiver) {}

    // Any thread: queues the answer for the receiver's thread; false when the gate is closed.
    bool Post(std::function<void()> answer);
    // The receiver's thread.
    void Close();
    bool IsOpen() const;

    // The check's thread has ended.
    bool Finished() const { return finished_; }
    void MarkFinished() { finished_ = true; }

private:
    mutable std::mutex mutex_;
    QObject* receiver_;
    std::atomic<bool> finished_{false};
};

// The thread's work: the check, and when a newer release exists the question posted through the
// gate. Always 0.
int UpdateThreadProc(const UpdateChecker& checker, const std::string& downloadAddress,
                     const std::shared_ptr<UpdateAnswerGate>& gate);

// The question "Updation" (Yes and No, the information icon, above every window and owned by none);
// on Yes a non-empty download address is opened with the desktop's program for it.
void AskToDownload(const std::string& downloadAddress);

// Starts the check of the running program's file on a thread of its own that holds copies of the
// texts and its checker; start-up does not wait for it and nothing ever joins it. False when no
// thread could be made.
bool StartUpdateCheck(const std::string& downloadAddress, const std::string& pageAddress,
                      const std::string& marker, std::shared_ptr<UpdateAnswerGate> gate);

// How start-up starts the check, replaceable so that tests can keep it from reaching for the maker's
// page.
class UpdateCheckStarter {
public:
    virtual ~UpdateCheckStarter() = default;
    virtual bool Start(const std::string& downloadAddress, const std::string& pageAddress,
                       const std::string& marker, std::shared_ptr<UpdateAnswerGate> gate) = 0;
};

// For tests: keeps the texts of each start, starts nothing.
class RecordingUpdateStarter : public UpdateCheckStarter {
public:
    struct Call {
        std::string downloadAddress, pageAddress, marker;
    };
    bool Start(const std::string& downloadAddress, const std::string& pageAddress, const std::string& marker,
               std::shared_ptr<UpdateAnswerGate>) override {
        calls_.push_back({downloadAddress, pageAddress, marker});
        return true;
    }
    const std::vector<Call>& Calls() const { return calls_; }

private:
    std::vector<Call> calls_;
};

// Installs a starter (not owned); null restores StartUpdateCheck. Returns the one it replaced.
UpdateCheckStarter* SetUpdateCheckStarter(UpdateCheckStarter* starter);
// Starts through the installed starter.
bool StartUpdateCheckThroughStarter(const std::string& downloadAddress, const std::string& pageAddress,
                                    const std::string& marker, std::shared_ptr<UpdateAnswerGate> gate);

class ScopedUpdateCheckStarter {
public:
    explicit ScopedUpdateCheckStarter(UpdateCheckStarter& s) : previous_(SetUpdateCheckStarter(&s)) {}
    ~ScopedUpdateCheckStarter() { SetUpdateCheckStarter(previous_); }
    ScopedUpdateCheckStarter(const ScopedUpdateCheckStarter&) = delete;
    ScopedUpdateCheckStarter& operator=(const ScopedUpdateCheckStarter&) = delete;

private:
    UpdateCheckStarter* previous_;
};
