/*
 * Runs laboratory instruments through four back ends, three of which share one path: open the bus
 * or session, choose the listeners, then write commands. The VISA and USB drivers keep the result
 * of a device call in a status field, while the GPIB bus driver asks the bus for it, so CheckError
 * has to run before another call replaces that status. It answers 0 to go on and -1 to stop. The
 * switch matrix driver connects routes instead of sending text, and a session of zero means it is
 * closed. Open comes first, because later calls use the board or session it stores.
 */
#include "acquisition/instrument_drivers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "acquisition/instrument_socket.h"
#include "acquisition/io_util.h"
#include "core/text.h"
#include "platform/prompt.h"

namespace {

// Includes the terminating zero, so an identification reply holds at most 255 characters.
constexpr int kReplySize = 256;
// Longest switch-matrix error description taken, whatever length the library reports.
constexpr int kMaxErrorDescription = 4096;

// Only an explicit Yes lets the caller go on; any other answer from the box counts as stop.
bool AskContinue(const std::string& text) {
    return platform::MessageBox(text, platform::PromptButtons::YesNo, platform::PromptIcon::Question) ==
           platform::PromptAnswer::Yes;
}

} // namespace

// ---- QZ_VISA ----

QZ_VISA::QZ_VISA(std::unique_ptr<instrument::VisaDevice> device)
    : device_(device ? std::move(device) : std::make_unique<instrument::VisaSocketDevice>()) {}

// The session goes before the resource manager it was opened from. Handles still at zero are
// skipped, so a driver that was never opened makes no device call here.
QZ_VISA::~QZ_VISA() {
    if (session)
        device_->Close(session);
    if (resourceManager)
        device_->Close(resourceManager);
}

// Only negative VISA codes are errors; zero and the positive completion codes pass. In quiet mode
// an error gives -1 without a prompt, otherwise the user may turn it into 0 by choosing to
// continue.
int QZ_VISA::CheckError(const std::string& context, bool quiet) {
    if (visaStatus >= 0)
        return 0;
    if (quiet)
        return -1;
    // The status passes through a 32-bit unsigned type before it is widened. Where long has 64
    // bits, a direct cast of -1 would print sixteen hex digits instead of 0xffffffff.
    std::string text =
        Format("ERROR 0x%lx (%s)\n  '%s'\n Continue?",
               static_cast<unsigned long>(static_cast<std::uint32_t>(visaStatus)), context.c_str(), "");
    return AskContinue(text) ? 0 : -1;
}

// Brings the instrument to its reset state before asking who it is. Each result is copied to
// lastStatus at once, because the next device call overwrites visaStatus.
int QZ_VISA::Open(int boardNumber, bool quiet) {
    board = boardNumber;
    visaStatus = device_->OpenDefaultRM(&resourceManager);
    lastStatus = visaStatus;
    visaStatus = device_->Open(resourceManager, resourceName1, 0, 0, &session);
    lastStatus = visaStatus;
    visaStatus = device_->Write(session, "*RST\n");
    lastStatus = visaStatus;
    CheckError("SendRST", quiet);
    Pause(100);
    visaStatus = device_->Write(session, "*IDN?\n");
    lastStatus = visaStatus;
    CheckError("*IDN?", quiet);
    Pause(100);
    // Zero-filled, so the reply is a valid empty string even when the read fails without touching
    // the buffer.
    char buffer[kReplySize] = {};
    // The identification is read here and not left queued, where the first later query would take
    // it for its own answer.
    visaStatus = device_->ReadLine(session, buffer, kReplySize);
    lastStatus = visaStatus;
    CheckError("*IDN?", quiet);
    reply = buffer;
    platform::MessageBox(reply, platform::PromptButtons::Ok);
    return 1;
}

// A session reaches one instrument, so the address list is ignored. The table gets its end mark
// after a single entry, and the check looks again at the status of the last device call, since
// none is made here.
int QZ_VISA::SetListeners(const std::int16_t*, int) {
    listenerCount = 1;
    addresses[1] = -1;
    return CheckError("SetRWLS ", false);
}

// The address is unused because the session already names the instrument. The added newline ends
// the command, and the command itself serves as the context of an error prompt.
int QZ_VISA::Write(int, const std::string& text) {
    visaStatus = device_->Write(session, text + "\n");
    lastStatus = visaStatus;
    return CheckError(text, false);
}

// The last byte is set to zero after the read, so the caller gets a terminated string however much
// the device wrote. The outcome of the read is left in lastStatus.
int QZ_VISA::Read(int, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    visaStatus = device_->ReadLine(session, buffer, size);
    buffer[size - 1] = '\0';
    lastStatus = visaStatus;
    CheckError("viScanf", false);
    return 0;
}

// ---- QZ_gpib_NI ----

QZ_gpib_NI::QZ_gpib_NI(std::unique_ptr<instrument::GpibBus> bus)
    : bus_(bus ? std::move(bus) : std::make_unique<instrument::AbsentGpibBus>()) {}

// Turns the raw status words into readable text. An ibsta of 0x2100 has the bits 0x2000 and 0x100
// set and gives "ibsta=&H2100  < END CMPL>". An error code missing from the table, such as 8,
// appears as a number without a name.
std::string GpibStatusReport(const std::string& context, const instrument::GpibStatus& status) {
    static const struct {
        int bit;
        const char* name;
    } kBits[] = {{0x4000, " TIMO"}, {0x2000, " END"}, {0x1000, " SRQI"}, {0x800, " RQS"}, {0x100, " CMPL"},
                 {0x80, " LOK"},    {0x40, " REM"},   {0x20, " CIC"},    {0x10, " ATN"},  {8, " TACS"},
                 {4, " LACS"},      {2, " DTAS"},     {1, " DCAS"}};
    static const struct {
        int code;
        const char* name;
    } kErrors[] = {
        {0, " EDVR <DOS Error>"},         {1, " ECIC <Not CIC>"},          {2, " ENOL <No Listener>"},
        {3, " EADR <Address error>"},     {4, " EARG <Invalid argument>"}, {5, " ESAC <Not Sys Ctrlr>"},
        {6, " EABO <Op. aborted>"},       {7, " ENEB <No GPIB board>"},    {10, " EOIP <Async I/O in prg>"},
        {11, " ECAP <No capability>"},    {12, " EFSO <File sys. error>"}, {14, " EBUS <Command error>"},
        {15, " ESTB <Status byte lost>"}, {16, " ESRQ <SRQ stuck on>"},    {20, " ETAB <Table Overflow>"}};
    std::string text = context + "\n" + Format("ibsta=&H%4X  <", static_cast<unsigned>(status.ibsta));
    for (const auto& b : kBits)
        if (status.ibsta & b.bit)
            text += b.name;
    text += Format(">\niberr= %6d  ", status.iberr);
    for (const auto& e : kErrors)
        if (status.iberr == e.code)
            text += e.name;
    text += Format("   ibcnt= %6ld ", status.ibcntl);
    return text;
}

// Reads the status live from the bus, so it must follow directly on the call it judges. Unlike the
// VISA and USB versions it asks nothing: an error is printed and gives -1. The error code reaches
// lastStatus only when it is reported, not in quiet mode.
int QZ_gpib_NI::CheckError(const std::string& context, bool quiet) {
    instrument::GpibStatus s = bus_->Status();
    if (!(s.ibsta & instrument::kGpibErr))
        return 0;
    if (quiet)
        return -1;
    lastStatus = s.iberr;
    std::cerr << GpibStatusReport(context, s) << '\n';
    return -1;
}

// Interface clear makes the board the controller in charge, which the listener search and the
// remote enable in SetListeners depend on.
int QZ_gpib_NI::Open(int boardNumber, bool quiet) {
    board = boardNumber;
    bus_->SendIFC(board);
    CheckError("SendIFC", quiet);
    return 1;
}

// Searches for instruments that answer, then puts those into remote state. With board 0 and the
// list 5, 9 the search list is 0, 5, 9, -1; a null list leaves only the board and the end mark.
int QZ_gpib_NI::SetListeners(const std::int16_t* list, int count) {
    // The search list holds the board, the addresses and -1; the found listeners and the closing -1
    // must fit the address table.
    count = std::clamp(count, 0, kAddressCount - 1);
    if (!list)
        count = 0;
    std::vector<std::int16_t> search;
    search.push_back(static_cast<std::int16_t>(board));
    for (int i = 0; i < count; ++i)
        search.push_back(list[i]);
    search.push_back(-1);
    // The limit is the board plus the addresses, count + 1, which is at most kAddressCount after
    // the clamp and so fits the result table.
    bus_->FindLstn(board, search.data(), addresses.data(), count + 1);
    CheckError("FindLstn error", false);
    // The search leaves the number of listeners in ibcnt, which has to be read before SetRWLS
    // replaces the status. If two were found, entry 2 becomes the -1 that ends the list for
    // SetRWLS.
    listenerCount = std::clamp(bus_->Status().ibcnt, 0, kAddressCount - 1);
    addresses[static_cast<std::size_t>(listenerCount)] = -1;
    bus_->SetRWLS(board, addresses.data());
    return CheckError("SetRWLS ", false);
}

// The text is sent as given; no newline is appended here, in contrast to the VISA driver.
int QZ_gpib_NI::Write(int address, const std::string& text) {
    bus_->Send(board, address, text, static_cast<long>(text.size()), 1);
    return CheckError(text, false);
}

int QZ_gpib_NI::Read(int, char* buffer, int size) {
    if (buffer && size > 0)
        buffer[0] = '\0';
    return 0;
}

// ---- QZ_gpib_USB2 ----

QZ_gpib_USB2::QZ_gpib_USB2(std::unique_ptr<instrument::UsbGpibAdapter> adapter)
    : adapter_(adapter ? std::move(adapter) : std::make_unique<instrument::AbsentUsbGpibAdapter>()) {}

// Here every nonzero status is a failure, positive ones too. Calls that return a count therefore
// need their own range test first, as in SetListeners.
int QZ_gpib_USB2::CheckError(const std::string& context, bool quiet) {
    if (lastStatus == 0)
        return 0;
    if (quiet)
        return -1;
    return AskContinue(Format("GPIB status: %s errcode=%d\n Continue?", context.c_str(), lastStatus)) ? 0
                                                                                                      : -1;
}

// An initialisation error that is not waved through ends the opening with 0, before the clear is
// sent. In quiet mode nobody is asked, so such an error always ends it.
int QZ_gpib_USB2::Open(int boardNumber, bool quiet) {
    board = boardNumber;
    lastStatus = adapter_->Init(1, 0, 0);
    if (CheckError("gp_init", quiet) != 0)
        return 0;
    lastStatus = adapter_->Clear();
    CheckError("gp_cli", quiet);
    return 1;
}

// Without a usable list, addresses 1 to 30 are searched. The adapter works with text, so the
// addresses are joined with commas, as " 5,12" for 5 and 12, and the answer is parsed back into
// numbers.
int QZ_gpib_USB2::SetListeners(const std::int16_t* list, int count) {
    constexpr int kTextSize = 128;
    std::vector<std::int16_t> search;
    if (count < 1 || !list) {
        count = 30;
        for (int a = 1; a <= 30; ++a)
            search.push_back(static_cast<std::int16_t>(a));
    } else {
        count = std::min(count, kAddressCount);
        search.assign(list, list + count);
    }
    std::string text;
    for (std::int16_t a : search)
        text += Format("%2d,", static_cast<int>(a));
    if (!text.empty())
        text.pop_back();
    // One buffer carries the request out and the answer back. The full search takes 30 times 3
    // minus 1, or 89 characters, and the copy stops at 127 so that a terminating zero remains.
    char buffer[kTextSize] = {};
    std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<std::size_t>(kTextSize - 1)));
    lastStatus = adapter_->FindListeners(buffer, kTextSize);
    buffer[kTextSize - 1] = '\0';
    listenerText = buffer;
    // A result from 1 to 32 is the number of listeners, which CheckError would take for a failure,
    // so it is called only outside that range.
    if ((lastStatus < 1 || lastStatus > 32) && CheckError("gp_findlstn error", false) != 0)
        return -1;
    // The found listeners go to the driver's own address table.
    for (int i = 0; i < count; ++i)
        addresses[static_cast<std::size_t>(i)] = 0;
    // For "5,12" this stores 5, skips the comma and stores 12. Parsing ends at the first text that
    // is not a number, and entries not reached keep the zero set above.
    const char* p = buffer;
    for (int i = 0; i < count && *p; ++i) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        addresses[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
        p = end;
        while (*p == ',' || *p == ' ')
            ++p;
    }
    // Replaces the listener count in lastStatus, so the return value speaks only for the remote
    // enable.
    lastStatus = adapter_->RemoteEnable();
    return CheckError("gp_ren", false);
}

int QZ_gpib_USB2::Write(int address, const std::string& text) {
    lastStatus = adapter_->WriteText(Format("%0d", address), text);
    return CheckError(text, false);
}

// Emptied before the read and terminated after it, so the buffer is a valid string even if the
// adapter writes nothing or fills it completely.
int QZ_gpib_USB2::Read(int address, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    lastStatus = adapter_->ReadText(Format("%0d", address), buffer, size);
    buffer[size - 1] = '\0';
    return CheckError("gp_red", false);
}

// ---- QZ_ART ----

QZ_ART::QZ_ART(std::unique_ptr<instrument::SwitchMatrix> matrix)
    : matrix_(matrix ? std::move(matrix) : std::make_unique<instrument::AbsentSwitchMatrix>()) {}

// Opens all routes and lets the relays settle while the session still exists, so no path is left
// connected. Failures are not reported during destruction.
QZ_ART::~QZ_ART() {
    if (session) {
        matrix_->DisconnectAll(session);
        matrix_->WaitForDebounce(session, 5000);
        matrix_->Close(session);
    }
}

// Needs the session that failed, so it must run before that is closed or zeroed. The first query,
// with no buffer, returns the length of the description, and the second fetches it. A reported
// length of 10000 is cut to 4096, and the extra byte of the vector keeps the text terminated.
void QZ_ART::ReportError(std::int32_t status) {
    std::int32_t code = 0;
    std::int32_t n = matrix_->GetError(session, &code, 0, nullptr);
    std::string text;
    if (n < 0) {
        text = "Call function:artSwitch_GetError() failed!";
    } else {
        text = Format("ART-SWITCH Error\n\nError:%d (0x%X)\n", status, static_cast<unsigned>(status));
        int size = std::min(static_cast<int>(n), kMaxErrorDescription);
        if (size > 0) {
            std::vector<char> description(static_cast<std::size_t>(size) + 1, '\0');
            matrix_->GetError(session, &code, size, description.data());
            text += description.data();
        }
    }
    platform::MessageBox(text, platform::PromptButtons::Ok, platform::PromptIcon::Error, "Error!");
}

// A second call keeps the session already open. On failure the error is fetched before the session
// is zeroed, because the query takes the session as its argument.
int QZ_ART::Open(int, bool) {
    if (session)
        return 1;
    std::int32_t status = matrix_->InitWithTopology("Dev1", "Configured Topology", 0, 1, &session);
    if (status < 0) {
        ReportError(status);
        session = 0;
        return 0;
    }
    return 1;
}

int QZ_ART::Write(int, const std::string&) {
    return 1;
}

// Stops at the first failing step and returns its status, after the step helper has shown the
// error once. Each switching call is followed by a wait, so the relays have settled before the
// next one. Without a session it returns a code and shows no message.
std::int32_t QZ_ART::Connect(const std::string& a, const std::string& b, bool disconnectFirst,
                             int debounceMs) {
    if (!session)
        return instrument::kSwitchNoSession;
    std::int32_t status = 0;
    auto step = [&](std::int32_t s) {
        status = s;
        if (s < 0)
            ReportError(s);
        return s >= 0;
    };
    if (disconnectFirst &&
        !(step(matrix_->DisconnectAll(session)) && step(matrix_->WaitForDebounce(session, debounceMs))))
        return status;
    if (step(matrix_->Connect(session, a, b)))
        step(matrix_->WaitForDebounce(session, debounceMs));
    return status;
}

// The wait runs only if the disconnection worked, so one message at most is shown, for whichever
// step failed.
std::int32_t QZ_ART::Disconnect(const std::string& a, const std::string& b, int debounceMs) {
    if (!session)
        return instrument::kSwitchNoSession;
    std::int32_t status = matrix_->Disconnect(session, a, b);
    if (status >= 0)
        status = matrix_->WaitForDebounce(session, debounceMs);
    if (status < 0)
        ReportError(status);
    return status;
}

std::int32_t QZ_ART::DisconnectAll(int debounceMs) {
    if (!session)
        return instrument::kSwitchNoSession;
    std::int32_t status = matrix_->DisconnectAll(session);
    if (status >= 0)
        status = matrix_->WaitForDebounce(session, debounceMs);
    if (status < 0)
        ReportError(status);
    return status;
}

// The route list, trigger and scan mode are set before the scan starts, and software triggers are
// sent only after that, since they advance a scan in progress. At the end all routes are opened
// again.
int QZ_ART::Scan(const std::string& routes, int triggers, int ms) {
    auto check = [&](std::int32_t s) {
        if (s < 0) {
            ReportError(s);
            matrix_->Close(session);
            session = 0;
        }
    };
    check(matrix_->ConfigureScanList(session, routes, 1));
    check(matrix_->ConfigureScanTrigger(session, 0.0, 3, 2));
    check(matrix_->SetAttributeViInt32(session, "", 1150011, 0));
    check(matrix_->SetContinuousScan(session, 0));
    check(matrix_->InitiateScan(session));
    // The pause comes before each trigger, so 3 triggers at 200 ms take at least 600 ms. A
    // negative interval counts as zero.
    for (int t = 0; t < triggers; ++t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0)));
        check(matrix_->SendSoftwareTrigger(session));
    }
    check(matrix_->WaitForScanComplete(session, 5000));
    check(matrix_->DisconnectAll(session));
    check(matrix_->WaitForDebounce(session, 5000));
    return 0;
}

// The form of the route text decides the action, and the result is 1 for success and 0 for failure
// or an index out of range. The arrow is tested first, so a scan list that also contains "chxx"
// never reaches the disconnect branch.
int QZ_ART::SelectChannel(int index) {
    if (index < 0 || index >= channelCount)
        return 0;
    const std::string& route = firstCommands[static_cast<std::size_t>(index)];
    if (route.find("->") != std::string::npos) {
        // A scan list with the "xx" placeholder switches nothing and still counts as selected.
        if (route.find("xx") == std::string::npos)
            Scan(route, 1, scanInterval);
        return 1;
    }
    if (route.find("chxx") != std::string::npos)
        return DisconnectAll(5000) >= 0 ? 1 : 0;
    // A plain name such as "ch3" is joined to "com0" after all other routes are opened, so one
    // channel at a time reaches the common line.
    return Connect(route, "com0", true, 5000) >= 0 ? 1 : 0;
}
