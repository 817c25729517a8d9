/*
 * Loads a switch set-up into the members of QZ_io and sends a channel's commands to its
 * instruments. LoadSetup fills the address, name and command tables; until it has run, the channel
 * count is 0 and SelectChannel refuses every index. SelectChannel hands each command to
 * SendCommand, which looks up the address through SelectorEntry and calls the virtual Write. The
 * bus operations here are placeholders with fixed results, so real traffic needs a derived driver
 * that overrides them.
 */
#include "acquisition/instrument.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "core/url_file.h"

namespace {

constexpr int kLineCapacity = 256;

// The text from the given 0-based position on, trailing blanks removed; empty for a shorter line.
std::string TailTrimmed(const char* line, std::size_t from) {
    std::size_t len = std::strlen(line);
    if (len <= from)
        return {};
    std::string text(line + from, len - from);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// The integer after the line's first '='; false when there is none.
bool IntAfterFirstEquals(const char* line, int& value) {
    // value is written only on success, so callers preset it with the default they want kept.
    const char* eq = std::strchr(line, '=');
    if (!eq)
        return false;
    char* end = nullptr;
    long v = std::strtol(eq + 1, &end, 10);
    if (end == eq + 1)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

QZ_io::QZ_io() = default;
QZ_io::~QZ_io() = default;

int QZ_io::CheckError(const std::string&, bool) {
    return 0;
}

int QZ_io::Open(int boardNumber, bool) {
    board = boardNumber;
    return 1;
}

int QZ_io::SetListeners(const std::int16_t*, int) {
    return 0;
}

int QZ_io::Write(int, const std::string&) {
    return 0;
}

int QZ_io::Read(int, char*, int) {
    return 0;
}

int QZ_io::ReservedOperation(int, int, int) {
    return 0;
}

void QZ_io::Pause(int units) {
    BusyWaitMs(units);
}

int QZ_io::SelectorEntry(const std::string& command) const {
    if (command.empty() || command[0] < '0' || command[0] > '9')
        return -1;
    // With entry 0 at 10, "0 X" selects entry 0; with entry 0 at 0, it selects entry 1.
    int d = command[0] - '0';
    if (addresses[0] == 0)
        ++d;
    return d < kAddressCount ? d : -1;
}

bool QZ_io::SendCommand(const std::string& command) {
    int entry = SelectorEntry(command);
    if (entry < 0)
        return false;
    // "1 ABC" sends "ABC"; a command of one or two characters sends an empty text. The result of
    // Write is not passed on, so true means only that an address entry was found.
    Write(addresses[static_cast<std::size_t>(entry)], command.size() > 2 ? command.substr(2) : std::string());
    return true;
}

int QZ_io::SelectChannel(int index) {
    if (index < 0 || index >= channelCount)
        return 0;
    auto i = static_cast<std::size_t>(index);
    int sent = SendCommand(firstCommands[i]) ? 1 : 0;
    // Both pauses run even when a command is absent or not sent, so a valid index costs at least 2
    // * commandDelay.
    Pause(commandDelay);
    if (!secondCommands[i].empty() && SendCommand(secondCommands[i]))
        ++sent;
    Pause(commandDelay);
    if (!thirdCommands[i].empty() && SendCommand(thirdCommands[i]))
        ++sent;
    return sent;
}

bool QZ_io::LoadSetup(const std::string& path) {
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(path);
    if (!file) {
        channelCount = 1;
        channelNames[0] = "Virtual Command";
        // "NULL" does not begin with a digit, so SelectorEntry refuses it and selecting this
        // virtual channel sends nothing.
        firstCommands[0] = "NULL";
        secondCommands[0] = "NULL";
        thirdCommands[0].clear();
        return true;
    }
    char line[kLineCapacity];
    auto next = [&]() {
        if (ReadDataLine(line, *file, kLineCapacity))
            return true;
        // Emptied at the end of the file, so the tests below never see the previous line again.
        line[0] = '\0';
        return false;
    };
    next();
    if (!std::strstr(line, "SWITCH_DEF"))
        return false;
    board = 0;
    addresses[0] = 10;
    addresses[1] = 0;
    next();
    next();
    for (int k = 0; k < 2; ++k) {
        next();
        std::string& resource = k == 0 ? resourceName1 : resourceName2;
        if (std::strstr(line, "GPIB")) {
            int v = 0;
            if (IntAfterFirstEquals(line, v))
                addresses[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(v);
        } else {
            resource = ScanStringAfterKey(line, "=", std::string());
        }
    }
    next();
    int count = channelCount;
    // The clamp keeps the loop below within the fixed arrays; without a number the previous count
    // stays.
    if (IntAfterFirstEquals(line, count))
        channelCount = std::clamp(count, 0, kMaxChannels);
    next();
    for (std::size_t i = 0; i < static_cast<std::size_t>(channelCount); ++i) {
        channelNames[i] = next() ? TailTrimmed(line, 6) : std::string();
        firstCommands[i] = next() ? TailTrimmed(line, 5) : std::string();
        bool more = next();
        // A leading 'C' marks a further command, any other line ends the channel. A channel thus
        // takes 3 lines with one command, 5 with two and 6 with three.
        if (more && line[0] == 'C') {
            secondCommands[i] = TailTrimmed(line, 5);
            next();
            if (next() && line[0] == 'C') {
                thirdCommands[i] = TailTrimmed(line, 5);
                next();
            } else {
                thirdCommands[i].clear();
            }
        } else {
            thirdCommands[i].clear();
        }
    }
    return true;
}
