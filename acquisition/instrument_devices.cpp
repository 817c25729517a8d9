/*
 * Implements the out-of-line calls of the absent devices, which report failure, and the simulated
 * instrument, which plays back a script. Each simulated operation turns its arguments into one
 * text and passes it to Record or RecordGpib, which log it and take the next scripted status of
 * that name. Reads then take a reply from one queue shared by the VISA and USB-GPIB interfaces, so
 * replies must be queued in the order of the reads. No call waits or touches hardware.
 */
#include "acquisition/instrument_devices.h"

#include <algorithm>
#include <cstring>

namespace instrument {

namespace {

// The comma depends on the text so far being non-empty, so leading empty parts leave no trace:
// {"", "5"} gives "5", while {"1", "", "5"} gives "1,,5".
std::string Join(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& p : parts) {
        if (!text.empty())
            text += ',';
        text += p;
    }
    return text;
}

std::string Num(long long v) {
    return std::to_string(v);
}

// Copies text into a buffer of size bytes, zero-terminated.
void CopyOut(const std::string& text, char* buffer, int size) {
    // A null buffer or a size below 1 is left alone, which lets GetError be called with size 0
    // just to learn the length.
    if (!buffer || size <= 0)
        return;
    // One byte is kept for the terminator: "12345" into 4 bytes gives "123".
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

int AbsentUsbGpibAdapter::ReadText(const std::string&, char* buffer, int size) {
    // The buffer is emptied before the failure is returned, so a caller that ignores the status
    // finds no old text in it.
    CopyOut({}, buffer, size);
    return -1;
}

std::int32_t AbsentSwitchMatrix::InitWithTopology(const std::string&, const std::string&, int, int,
                                                  std::uint32_t* session) {
    if (session)
        *session = 0;
    return kSwitchNoSession;
}

std::int32_t AbsentSwitchMatrix::GetError(std::uint32_t, std::int32_t* code, int size, char* buffer) {
    static const std::string kText = "No switch matrix on this system";
    if (code)
        *code = kSwitchNoSession;
    CopyOut(kText, buffer, size);
    // The length counts the terminator: 31 characters give 32, the buffer size that takes the
    // whole text.
    return static_cast<std::int32_t>(kText.size() + 1);
}

// Scripts are keyed by the recorded name, not the method name: a status for Write belongs under
// "viPrintf", one for ReadLine under "viScanf". After Script("viOpen", -1) the first Open returns
// -1 and the next one 0.
std::int32_t SimulatedInstrument::Record(const std::string& name, const std::string& args) {
    calls.push_back(name + "(" + args + ")");
    if (log)
        log->push_back(calls.back());
    // find rather than operator[], so that a call without a script adds no empty queue to the map.
    auto it = statuses.find(name);
    if (it == statuses.end() || it->second.empty())
        return 0;
    std::int32_t s = it->second.front();
    it->second.pop_front();
    return s;
}

// The GPIB calls return nothing; their outcome stays in gpib_, where Status() reads it until the
// next GPIB call replaces it. A scripted status replaces all four fields, the counts included.
void SimulatedInstrument::RecordGpib(const std::string& name, const std::string& args, int count) {
    calls.push_back(name + "(" + args + ")");
    if (log)
        log->push_back(calls.back());
    auto it = gpibStatuses.find(name);
    if (it != gpibStatuses.end() && !it->second.empty()) {
        gpib_ = it->second.front();
        it->second.pop_front();
    } else {
        gpib_ = {kGpibCmpl, 0, count, count};
    }
}

// A reply is used up whole even when the buffer is too small: its tail is lost and the next read
// starts with the next reply.
bool SimulatedInstrument::TakeReply(char* buffer, int size) {
    if (replies.empty()) {
        CopyOut({}, buffer, size);
        return false;
    }
    CopyOut(replies.front(), buffer, size);
    replies.pop_front();
    return true;
}

std::int32_t SimulatedInstrument::OpenDefaultRM(std::uint32_t* manager) {
    std::int32_t s = Record("viOpenDefaultRM", "");
    if (manager)
        *manager = 1;
    return s;
}

std::int32_t SimulatedInstrument::Open(std::uint32_t manager, const std::string& resource,
                                       std::uint32_t accessMode, std::uint32_t openTimeout,
                                       std::uint32_t* session) {
    std::int32_t s = Record("viOpen", Join({Num(manager), resource, Num(accessMode), Num(openTimeout)}));
    // Only negative statuses are errors, so a scripted positive status still yields a usable
    // session handle.
    if (session)
        *session = s < 0 ? 0 : 2;
    return s;
}

std::int32_t SimulatedInstrument::Write(std::uint32_t session, const std::string& data) {
    return Record("viPrintf", Join({Num(session), data}));
}

std::int32_t SimulatedInstrument::ReadLine(std::uint32_t session, char* buffer, int size) {
    std::int32_t s = Record("viScanf", Join({Num(session), Num(size)}));
    // The status is taken from the script before the reply is looked for. With no reply left the
    // time-out wins over a scripted status; with one left, a scripted error is returned although
    // the reply is consumed and copied.
    if (!TakeReply(buffer, size))
        return kVisaErrorTimeout;
    return s;
}

// This one override serves both the VISA and the switch matrix interface, so their closes share
// the name "Close" in the log and in the script.
std::int32_t SimulatedInstrument::Close(std::uint32_t session) {
    return Record("Close", Num(session));
}

void SimulatedInstrument::SendIFC(int board) {
    RecordGpib("SendIFC", Num(board), 0);
}

// The searched addresses are only logged; the result comes from listeners, whatever the list
// holds. With listeners 3, 5, 9 and limit 2 the result is 3, 5 and the default count 2. No -1 is
// appended to the result.
void SimulatedInstrument::FindLstn(int board, const std::int16_t* list, std::int16_t* result, int limit) {
    std::string args = Num(board);
    // The list must end with -1, since nothing else stops the walk; a null list counts as empty.
    for (const std::int16_t* p = list; p && *p != -1; ++p)
        args += "," + Num(*p);
    args += ",limit=" + Num(limit);
    int n = 0;
    for (std::int16_t a : listeners)
        if (n < limit && result)
            result[n++] = a;
    RecordGpib("FindLstn", args, n);
}

void SimulatedInstrument::SetRWLS(int board, const std::int16_t* list) {
    std::string args = Num(board);
    for (const std::int16_t* p = list; p && *p != -1; ++p)
        args += "," + Num(*p);
    RecordGpib("SetRWLS", args, 0);
}

void SimulatedInstrument::Send(int board, int address, const std::string& data, long count, int endMode) {
    // The default status reports the caller's count as sent, not the length of data.
    RecordGpib("Send", Join({Num(board), Num(address), data, Num(count), Num(endMode)}),
               static_cast<int>(count));
}

int SimulatedInstrument::Init(int a, int b, int c) {
    return Record("gp_init", Join({Num(a), Num(b), Num(c)}));
}

int SimulatedInstrument::Clear() {
    return Record("gp_cli", "");
}

int SimulatedInstrument::FindListeners(char* text, int size) {
    // text is input and output: what it holds on entry is logged first, so it must be
    // zero-terminated or null, and is then overwritten with the found list. Listeners 3 and 12
    // give "3,12" and the result 2.
    Record("gp_findlstn", std::string(text ? text : "") + "," + Num(size));
    std::string found;
    for (std::int16_t a : listeners)
        found += (found.empty() ? "" : ",") + Num(a);
    CopyOut(found, text, size);
    // The full number of listeners, even when the list was cut to fit the buffer.
    return static_cast<int>(listeners.size());
}

int SimulatedInstrument::RemoteEnable() {
    return Record("gp_ren", "");
}

int SimulatedInstrument::WriteText(const std::string& address, const std::string& text) {
    return Record("gp_wrt", Join({address, text}));
}

int SimulatedInstrument::ReadText(const std::string& address, char* buffer, int size) {
    int s = Record("gp_red", Join({address, Num(size)}));
    // As in ReadLine, a missing reply overrides the scripted status, here with the GPIB abort
    // code.
    if (!TakeReply(buffer, size))
        return kGpibEABO;
    return s;
}

std::int32_t SimulatedInstrument::InitWithTopology(const std::string& resource, const std::string& topology,
                                                   int idQuery, int reset, std::uint32_t* session) {
    std::int32_t s = Record("InitWithTopology", Join({resource, topology, Num(idQuery), Num(reset)}));
    if (session)
        *session = s < 0 ? 0 : 7;
    return s;
}

// No switch state is kept: connecting a pair twice, or disconnecting one never connected, succeeds
// unless a status is scripted.
std::int32_t SimulatedInstrument::Connect(std::uint32_t session, const std::string& a, const std::string& b) {
    return Record("Connect", Join({Num(session), a, b}));
}

std::int32_t SimulatedInstrument::Disconnect(std::uint32_t session, const std::string& a,
                                             const std::string& b) {
    return Record("Disconnect", Join({Num(session), a, b}));
}

std::int32_t SimulatedInstrument::DisconnectAll(std::uint32_t session) {
    return Record("DisconnectAll", Num(session));
}

// The time is logged but not waited; the same holds for WaitForScanComplete.
std::int32_t SimulatedInstrument::WaitForDebounce(std::uint32_t session, int ms) {
    return Record("WaitForDebounce", Join({Num(session), Num(ms)}));
}

std::int32_t SimulatedInstrument::ConfigureScanList(std::uint32_t session, const std::string& list,
                                                    int mode) {
    return Record("ConfigureScanList", Join({Num(session), list, Num(mode)}));
}

std::int32_t SimulatedInstrument::ConfigureScanTrigger(std::uint32_t session, double delay, int trigger,
                                                       int mode) {
    // The delay is logged as a whole number, its fraction cut off: 2.9 appears as 2.
    return Record("ConfigureScanTrigger",
                  Join({Num(session), Num(static_cast<long long>(delay)), Num(trigger), Num(mode)}));
}

std::int32_t SimulatedInstrument::SetAttributeViInt32(std::uint32_t session, const std::string& channel,
                                                      int attribute, int value) {
    return Record("SetAttributeViInt32", Join({Num(session), channel, Num(attribute), Num(value)}));
}

std::int32_t SimulatedInstrument::SetContinuousScan(std::uint32_t session, int on) {
    return Record("SetContinuousScan", Join({Num(session), Num(on)}));
}

std::int32_t SimulatedInstrument::InitiateScan(std::uint32_t session) {
    return Record("InitiateScan", Num(session));
}

std::int32_t SimulatedInstrument::SendSoftwareTrigger(std::uint32_t session) {
    return Record("SendSoftwareTrigger", Num(session));
}

std::int32_t SimulatedInstrument::WaitForScanComplete(std::uint32_t session, int ms) {
    return Record("WaitForScanComplete", Join({Num(session), Num(ms)}));
}

std::int32_t SimulatedInstrument::GetError(std::uint32_t session, std::int32_t* code, int size,
                                           char* buffer) {
    std::int32_t s = Record("GetError", Join({Num(session), Num(size)}));
    if (code)
        *code = 0;
    CopyOut(errorDescription, buffer, size);
    // "simulated error" has 15 characters and gives 16, terminator included. Only a negative
    // scripted status replaces this length; the description is copied either way.
    return s < 0 ? s : static_cast<std::int32_t>(errorDescription.size() + 1);
}

} // namespace instrument
