/*
 * Turns two moments, the program file's modification time and a date found in a web page, into the
 * same 100 ns count so that one comparison decides whether to ask the user. A start passes through
 * the replaceable starter to a detached thread, which reads the file time, fetches and searches
 * the page, and parses the date. A positive result travels back through the gate as a queued call,
 * so the question runs on the receiver's thread and not on the worker. The gate's mutex guards the
 * receiver pointer that both threads use, and the owner has to close the gate before the receiver
 * is destroyed.
 */
#include "app/update_check.h"

#include "platform/prompt.h"
#include "platform/shell.h"

#include <QCoreApplication>

#include <cctype>
#include <ctime>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <curl/curl.h>
#include <sys/stat.h>

namespace {

// Seconds since 1970 that a file time can hold either way, with room to spare.
constexpr std::int64_t kFileTimeSecondsLimit = 900000000000;

// The seconds are bounded before the multiplication because signed overflow is undefined. At the
// limit the product is 9000000000000000000, and adding the 1970 offset still stays below the
// 64-bit maximum of about 9223372036854775807. Second 1 with 0 extra units gives
// 116444736010000000.
std::optional<FileTime> FileTimeOfSeconds(std::int64_t seconds, std::int64_t hundredNanoseconds) {
    if (seconds > kFileTimeSecondsLimit || seconds < -kFileTimeSecondsLimit)
        return std::nullopt;
    return seconds * 10000000 + hundredNanoseconds + kFileTimeOf1970;
}

// Reads the numbers of "%d-%d-%d %d:%d:%d" as scanf would: blanks before each number, an optional
// sign, digits; the separators must stand as written, the blank matches any run of blanks (or none).
// Answers how many numbers were read; a number too long for 64 bits ends the scan.
int ScanDateFields(const std::string& text, std::int64_t fields[6]) {
    static const char kSeparators[] = {'-', '-', ' ', ':', ':'};
    std::size_t at = 0;
    int count = 0;
    for (; count < 6; ++count) {
        if (count > 0) {
            const char separator = kSeparators[count - 1];
            if (separator == ' ') {
                while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
                    ++at;
            } else if (at < text.size() && text[at] == separator) {
                ++at;
            } else {
                break;
            }
        }
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        bool negative = false;
        // The sign is looked for after the separator has been consumed, so in "2024--3" the first
        // dash separates and the second makes the month -3.
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            negative = text[at++] == '-';
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            break;
        std::int64_t value = 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            // Stops while value * 10 + 9 still fits, so the line that adds the next digit cannot
            // overflow. The number being read is not stored or counted.
            if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
                return count;
            value = value * 10 + (text[at] - '0');
        }
        fields[count] = negative ? -value : value;
    }
    return count;
}

// Guards the narrowing casts to the int fields of std::tm, which would otherwise silently change a
// large number.
bool FitsInt(std::int64_t v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// libcurl calls this for each block of the body, with the string from CURLOPT_WRITEDATA as user.
// Answering fewer bytes than were delivered makes libcurl abort the transfer. A block is taken
// whole or refused whole: with 1048000 bytes held, a block of 1000 would pass 1048576 and is
// dropped entirely.
std::size_t AppendToPage(char* data, std::size_t size, std::size_t count, void* user) {
    auto* page = static_cast<std::string*>(user);
    const std::size_t bytes = size * count;
    // A page past the limit is not an update page: what came so far is kept.
    if (page->size() + bytes > kUpdatePageLimit)
        return 0;
    page->append(data, bytes);
    return bytes;
}

// Lets a unique_ptr own the handle, so it is released on every way out of the fetch.
struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

class DefaultUpdateStarter : public UpdateCheckStarter {
public:
    bool Start(const std::string& downloadAddress, const std::string& pageAddress, const std::string& marker,
               std::shared_ptr<UpdateAnswerGate> gate) override {
        return StartUpdateCheck(downloadAddress, pageAddress, marker, std::move(gate));
    }
};

DefaultUpdateStarter g_defaultStarter;
// Not owned and not locked, so installing a starter and starting through it belong on the same
// thread. It points at the default from the outset and is not set to null.
UpdateCheckStarter* g_starter = &g_defaultStarter;

} // namespace

UpdateChecker::UpdateChecker(std::string executablePath, std::string pageAddress, std::string marker)
    : executablePath_(std::move(executablePath)), pageAddress_(std::move(pageAddress)),
      marker_(std::move(marker)) {}

// The local file time comes first, so an unreadable program file costs no network access. A date
// without a time means midnight: a page date of 5 March is not newer than a file changed on 5
// March at 14:00, but is newer than one changed on 4 March. Equal times do not count as newer.
bool UpdateChecker::IsNewerAvailable() const {
    try {
        const std::optional<FileTime> programTime = GetExecutableTime();
        if (!programTime)
            return false;
        const std::optional<std::string> date = FindReleaseDate();
        if (!date)
            return false;
        const std::optional<FileTime> pageTime = ParseReleaseDate(*date);
        return pageTime && *pageTime > *programTime;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<FileTime> UpdateChecker::GetExecutableTime() const {
    struct stat s {};
    if (executablePath_.empty() || ::stat(executablePath_.c_str(), &s) != 0)
        return std::nullopt;
    // tv_nsec counts single nanoseconds and a file time counts hundreds, so 123456789 becomes
    // 1234567 extra units.
    return FileTimeOfSeconds(s.st_mtim.tv_sec, s.st_mtim.tv_nsec / 100);
}

std::optional<std::string> UpdateChecker::FindReleaseDate() const {
    const std::string page = FetchPage(pageAddress_);
    if (page.empty())
        return std::nullopt;
    const std::size_t at = page.find(marker_);
    if (at == std::string::npos)
        return std::nullopt;
    // Ten characters hold a date such as "2024-03-05". If the marker ends the page, substr starts
    // exactly at the end and gives an empty string, which ParseReleaseDate then rejects.
    return page.substr(at + marker_.size(), 10);
}

std::string UpdateChecker::FetchPage(const std::string& address) {
    // Declared before the handle so that it is destroyed after it: libcurl keeps a pointer to this
    // string for the write callback.
    std::string page;
    if (address.empty())
        return page;
    static std::once_flag once;
    // The global set-up must precede the first easy handle and run once per process. Threads that
    // arrive together wait here until it is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
        return page;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects have their own protocol list, so a redirect cannot lead to a file or another
    // scheme.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A status of 400 or above ends the transfer without delivering the body, so an error page is
    // not searched for the marker.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // The fetch runs on a worker thread, and signals used for time-outs would affect the whole
    // process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUpdateAgent);
    // Straight to the server: no proxy, whatever the environment says.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kUpdateTimeoutMs);
    // A server that goes quiet for the time-out ends the read.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option counts seconds where the connect time-out counts milliseconds: 5000 / 1000 gives
    // 5.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kUpdateTimeoutMs / 1000);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendToPage);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &page);
    // A read that breaks off keeps what it brought.
    curl_easy_perform(c);
    return page;
}

std::optional<FileTime> UpdateChecker::ParseReleaseDate(const std::string& text) {
    // The zeros stand for midnight when the text holds only a date.
    std::int64_t f[6] = {0, 0, 0, 0, 0, 0};
    if (ScanDateFields(text, f) < 3)
        return std::nullopt;
    // The calendar would carry a month 13 or a day 45 into a later valid date.
    if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31)
        return std::nullopt;
    for (std::int64_t v : {f[0] - 1900, f[3], f[4], f[5]})
        if (!FitsInt(v))
            return std::nullopt;
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2 and 5.
    t.tm_year = static_cast<int>(f[0] - 1900);
    t.tm_mon = static_cast<int>(f[1] - 1);
    t.tm_mday = static_cast<int>(f[2]);
    t.tm_hour = static_cast<int>(f[3]);
    t.tm_min = static_cast<int>(f[4]);
    t.tm_sec = static_cast<int>(f[5]);
    // Zero reads the date as standard time instead of letting mktime decide whether daylight
    // saving applies.
    t.tm_isdst = 0;
    const std::time_t seconds = std::mktime(&t);
    // -1 is mktime's failure value. The last second before 1970 has the same value and is refused
    // too.
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return FileTimeOfSeconds(seconds, 0);
}

// True means queued, not yet run. The gate must be held by a shared_ptr, because the queued call
// keeps it alive through shared_from_this.
bool UpdateAnswerGate::Post(std::function<void()> answer) {
    std::lock_guard lock(mutex_);
    if (!receiver_)
        return false;
    // The receiver lives while the gate is open, and the lock keeps it open until the answer is queued.
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), answer = std::move(answer)] {
            // Asked again on delivery, since the gate may have closed in between. IsOpen releases
            // the lock before the answer runs, so the answer may itself close the gate.
            if (self->IsOpen())
                answer();
        },
        Qt::QueuedConnection);
    return true;
}

// Waits for a Post in progress. Once it returns, nothing more is queued and the receiver may be
// destroyed.
void UpdateAnswerGate::Close() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

bool UpdateAnswerGate::IsOpen() const {
    std::lock_guard lock(mutex_);
    return receiver_ != nullptr;
}

// Without a gate the check still runs, but its result goes nowhere.
int UpdateThreadProc(const UpdateChecker& checker, const std::string& downloadAddress,
                     const std::shared_ptr<UpdateAnswerGate>& gate) {
    if (checker.IsNewerAvailable() && gate)
        gate->Post([downloadAddress] { AskToDownload(downloadAddress); });
    if (gate)
        gate->MarkFinished();
    return 0;
}

void AskToDownload(const std::string& downloadAddress) {
    platform::PromptRequest r;
    r.text = kUpdateQuestion;
    r.caption = kUpdateCaption;
    r.buttons = platform::PromptButtons::YesNo;
    r.icon = platform::PromptIcon::Information;
    r.defaultAnswer = platform::PromptAnswer::Yes;
    r.topmost = true;
    // An empty address does not suppress the question, it only leaves Yes without effect.
    if (platform::CurrentPrompter().Ask(r) == platform::PromptAnswer::Yes && !downloadAddress.empty())
        platform::ShellOpen(downloadAddress);
}

bool StartUpdateCheck(const std::string& downloadAddress, const std::string& pageAddress,
                      const std::string& marker, std::shared_ptr<UpdateAnswerGate> gate) {
    // The path is taken on the caller's thread. Without an application object it stays empty, so
    // the thread still starts but finds no file time and ends without fetching.
    const std::string program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath().toStdString() : std::string();
    try {
        // A detached thread outlives this call, so the closure owns everything it touches. The
        // references that UpdateThreadProc receives point into the closure.
        std::thread([checker = UpdateChecker(program, pageAddress, marker), downloadAddress,
                     gate = std::move(gate)] { UpdateThreadProc(checker, downloadAddress, gate); })
            .detach();
    } catch (const std::system_error&) {
        // No thread ran, so the gate is not marked finished. A caller that waits for Finished has
        // to look at this result first.
        return false;
    }
    return true;
}

// The returned pointer may be the built-in starter, and passing it back restores it. An installed
// starter must live until it is replaced.
UpdateCheckStarter* SetUpdateCheckStarter(UpdateCheckStarter* starter) {
    UpdateCheckStarter* previous = g_starter;
    g_starter = starter ? starter : &g_defaultStarter;
    return previous;
}

// The result is the starter's own. With the default one it tells whether the thread began, not
// whether a newer release exists.
bool StartUpdateCheckThroughStarter(const std::string& downloadAddress, const std::string& pageAddress,
                                    const std::string& marker, std::shared_ptr<UpdateAnswerGate> gate) {
    return g_starter->Start(downloadAddress, pageAddress, marker, std::move(gate));
}
