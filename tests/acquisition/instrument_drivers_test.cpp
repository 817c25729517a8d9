/*
 * Checks the VISA, GPIB and switch matrix drivers by the exact calls they make and the boxes they
 * show. Most tests hand a driver a simulated instrument, queue replies or failing results by call
 * name, and then compare the recorded call list, so the order of calls is part of what is tested.
 * A scripted prompter takes the place of message boxes and answers their questions. The last tests
 * run the VISA driver over a real TCP connection to a small server thread on the loopback address.
 */
#include "acquisition/instrument_drivers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "acquisition/instrument_socket.h"
#include "platform/prompt.h"

using instrument::SimulatedInstrument;

namespace {

// The simulated instrument stays readable after the driver took ownership of it.
template <typename Driver> struct Rig {
    // Members are initialised in order of declaration, so this pointer must stay above the driver
    // that takes ownership of it. It dangles as soon as the driver destroys the device.
    SimulatedInstrument* device = new SimulatedInstrument;
    Driver driver{std::unique_ptr<SimulatedInstrument>(device)};
};

// Returns a copy, so a later clear of the recorded calls does not change a list already taken.
std::vector<std::string> Calls(const SimulatedInstrument& d) {
    return d.calls;
}

} // namespace

TEST(VisaDriver, OpenResetsIdentifiesAndShowsTheReply) {
    platform::ScriptedPrompter prompts;
    // The prompter and its scope are declared before the rig and therefore destroyed after it, so
    // a box shown while the driver closes would still reach the script.
    platform::ScopedPrompter scope(prompts);
    Rig<QZ_VISA> rig;
    rig.device->replies.push_back("KELMU,SIM,1\n");
    rig.driver.resourceName1 = "GPIB0::5::INSTR";
    EXPECT_EQ(rig.driver.Open(0, false), 1);
    // Session 1 is the resource manager and session 2 the opened instrument; later traffic uses
    // session 2. The reset goes out before the identity query, and the reply is read last.
    EXPECT_EQ(Calls(*rig.device),
              (std::vector<std::string>{"viOpenDefaultRM()", "viOpen(1,GPIB0::5::INSTR,0,0)",
                                        "viPrintf(2,*RST\n)", "viPrintf(2,*IDN?\n)", "viScanf(2,256)"}));
    EXPECT_EQ(rig.driver.reply, "KELMU,SIM,1\n");
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"KELMU,SIM,1\n"}));

    // A '%' goes out as data; the address is not used; a line feed is added.
    rig.device->calls.clear();
    EXPECT_EQ(rig.driver.Write(99, "VOLT 5%"), 0);
    EXPECT_EQ(Calls(*rig.device), (std::vector<std::string>{"viPrintf(2,VOLT 5%\n)"}));
}

TEST(VisaDriver, FailuresAskToContinue) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scope(prompts);
    Rig<QZ_VISA> rig;
    // The scripted failure hits the first viPrintf, the reset. No answer is queued, which the
    // prompter treats as Yes, so opening goes on to the identity query and the second box shows
    // the reply.
    rig.device->Script("viPrintf", instrument::kVisaErrorIo);
    rig.device->replies.push_back("ID\n");
    EXPECT_EQ(rig.driver.Open(0, false), 1);
    ASSERT_EQ(prompts.Texts().size(), 2u);
    EXPECT_EQ(prompts.Texts()[0], "ERROR 0xbfff003e (SendRST)\n  ''\n Continue?");
    EXPECT_EQ(prompts.Requests()[0].buttons, platform::PromptButtons::YesNo);

    // Write answers 0 on Yes and -1 on No; quiet checks ask nothing.
    prompts.Clear();
    // Two failures are queued here to match the two answers below: write A meets Yes, write B
    // meets No.
    rig.device->Script("viPrintf", instrument::kVisaErrorIo);
    rig.device->Script("viPrintf", instrument::kVisaErrorIo);
    prompts.Queue(platform::PromptAnswer::Yes);
    prompts.Queue(platform::PromptAnswer::No);
    EXPECT_EQ(rig.driver.Write(0, "A"), 0);
    EXPECT_EQ(rig.driver.Write(0, "B"), -1);
    // The failed status of write B is still in place, so the quiet check also gives -1 but shows
    // no box; the last text therefore remains the one for B.
    EXPECT_EQ(rig.driver.CheckError("x", true), -1);
    EXPECT_EQ(prompts.Texts().back(), "ERROR 0xbfff003e (B)\n  ''\n Continue?");

    // A silent instrument: the read times out and is checked with context viScanf.
    prompts.Clear();
    // The buffer starts with an x so that the empty string expected below proves the failed read
    // cleared it.
    char buffer[8] = {'x'};
    EXPECT_EQ(rig.driver.Read(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(rig.driver.visaStatus, instrument::kVisaErrorTimeout);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"ERROR 0xbfff0015 (viScanf)\n  ''\n Continue?"}));

    EXPECT_EQ(rig.driver.SetListeners(nullptr, 0), 0); // the timed-out read still stands: asked, Yes
    // One listener is counted even though no address list was passed, and -1 in entry 1 ends the
    // table.
    EXPECT_EQ(rig.driver.listenerCount, 1);
    EXPECT_EQ(rig.driver.addresses[1], -1);
}

TEST(GpibNiDriver, CallsInOrderAndReportsToStderr) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scope(prompts);
    Rig<QZ_gpib_NI> rig;
    EXPECT_EQ(rig.driver.Open(0, false), 1);
    rig.device->listeners = {3, 5};
    const std::int16_t wanted[] = {3, 4, 5};
    // Of the wanted addresses 3, 4 and 5 the instrument reports 3 and 5. The table is packed to
    // those two with -1 behind them, and SetRWLS receives just the found ones.
    EXPECT_EQ(rig.driver.SetListeners(wanted, 3), 0);
    EXPECT_EQ(rig.driver.listenerCount, 2);
    EXPECT_EQ(rig.driver.addresses[0], 3);
    EXPECT_EQ(rig.driver.addresses[1], 5);
    EXPECT_EQ(rig.driver.addresses[2], -1);
    EXPECT_EQ(rig.driver.Write(5, "MEAS?"), 0);
    // In the Send call the first 5 is the address and the second is the length of MEAS?.
    EXPECT_EQ(Calls(*rig.device), (std::vector<std::string>{"SendIFC(0)", "FindLstn(0,0,3,4,5,limit=4)",
                                                            "SetRWLS(0,3,5)", "Send(0,5,MEAS?,5,1)"}));

    // An error bit: -1, the last status is the error code, the report goes to stderr, no box.
    rig.device->gpibStatuses["Send"].push_back({instrument::kGpibErr | instrument::kGpibTimo, 6, 0, 0});
    // Capturing has to start before the failing write and ends when the captured text is fetched.
    testing::internal::CaptureStderr();
    EXPECT_EQ(rig.driver.Write(5, "X"), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.driver.lastStatus, 6);
    // The error bit 0x8000 and the timeout bit 0x4000 combine to C000. The name list shows TIMO
    // alone, and the error code 6 is printed with its own name.
    EXPECT_EQ(err, "X\nibsta=&HC000  < TIMO>\niberr=      6   EABO <Op. aborted>   ibcnt=      0 \n");
    EXPECT_TRUE(prompts.Texts().empty());
}

// The bus call claims 500 listeners. The count is held at one below the table size so that the
// closing -1 still fits in the last entry; taking 500 as it stands would write past the table.
TEST(GpibNiDriver, ListenerCountBeyondTheTableIsHeldInside) {
    Rig<QZ_gpib_NI> rig;
    rig.device->gpibStatuses["FindLstn"].push_back({instrument::kGpibCmpl, 0, 500, 500});
    const std::int16_t wanted[] = {1};
    rig.driver.SetListeners(wanted, 1);
    EXPECT_EQ(rig.driver.listenerCount, QZ_io::kAddressCount - 1);
    EXPECT_EQ(rig.driver.addresses[QZ_io::kAddressCount - 1], -1);
}

TEST(GpibUsbDriver, OpenListenersWriteRead) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scope(prompts);
    Rig<QZ_gpib_USB2> rig;
    EXPECT_EQ(rig.driver.Open(0, false), 1);
    // Count 0 searches 1 to 30; no listener found is not reported.
    EXPECT_EQ(rig.driver.SetListeners(nullptr, 0), 0);
    std::string all;
    // Builds the expected list with one-digit addresses padded to two characters, from " 1, 2" up
    // to "29,30", without a comma at the end.
    for (int a = 1; a <= 30; ++a)
        all += (a < 10 ? " " : "") + std::to_string(a) + (a < 30 ? "," : "");
    // Index 2 follows the two calls made by Open. Each search is followed by one further call, so
    // the next search is found at index 4 and the write at index 6.
    EXPECT_EQ(rig.device->calls[2], "gp_findlstn(" + all + ",128)");
    EXPECT_TRUE(prompts.Texts().empty());

    rig.device->listeners = {4, 9};
    const std::int16_t wanted[] = {4, 9, 12};
    EXPECT_EQ(rig.driver.SetListeners(wanted, 3), 0);
    EXPECT_EQ(rig.device->calls[4], "gp_findlstn( 4, 9,12,128)");
    EXPECT_EQ(rig.driver.listenerText, "4,9");
    EXPECT_EQ(rig.driver.addresses[0], 4);
    EXPECT_EQ(rig.driver.addresses[1], 9);
    // This driver leaves 0 behind the found addresses, where the NI driver puts -1, so code
    // walking the table cannot rely on one end mark for both.
    EXPECT_EQ(rig.driver.addresses[2], 0);

    rig.device->replies.push_back("1.25");
    char buffer[16];
    // Address 7 is not among the listeners found above, and the write still goes out to it.
    EXPECT_EQ(rig.driver.Write(7, "READ?"), 0);
    EXPECT_EQ(rig.driver.Read(7, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "1.25");
    EXPECT_EQ(rig.device->calls[6], "gp_wrt(7,READ?)");
    EXPECT_EQ(rig.device->calls[7], "gp_red(7,16)");

    // A silent instrument fails its read; No stops.
    prompts.Queue(platform::PromptAnswer::No);
    EXPECT_EQ(rig.driver.Read(7, buffer, sizeof buffer), -1);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"GPIB status: gp_red errcode=6\n Continue?"}));
}

// A nonzero result of gp_init makes Open return 0 at once, and no further call reaches the device.
TEST(GpibUsbDriver, FailedInitGivesZero) {
    Rig<QZ_gpib_USB2> rig;
    rig.device->Script("gp_init", 3);
    EXPECT_EQ(rig.driver.Open(0, true), 0);
    EXPECT_EQ(Calls(*rig.device), (std::vector<std::string>{"gp_init(1,0,0)"}));
}

TEST(SwitchMatrixDriver, RoutesByCommandText) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scope(prompts);
    Rig<QZ_ART> rig;
    rig.driver.channelCount = 4;
    // The four texts choose four routes: a channel pair runs a scan, a pair starting with chxx
    // does nothing, chxx alone opens all connections, and a plain channel is connected to com0.
    rig.driver.firstCommands = {"ch3->ch7", "chxx->ch1", "chxx", "ch5"};
    ASSERT_EQ(rig.driver.Open(0, false), 1);
    EXPECT_EQ(rig.driver.Open(0, false), 1); // already open: no second session
    EXPECT_EQ(Calls(*rig.device),
              (std::vector<std::string>{"InitWithTopology(Dev1,Configured Topology,0,1)"}));

    struct Case {
        int index;
        int result;
        std::vector<std::string> calls;
    };
    // A plain channel first disconnects everything and waits for the contacts to settle, so ch5
    // ends up as the sole connection. A scan disconnects afterwards instead. Index 4 equals the
    // channel count and -1 lies below the range; both give 0 without a call, while the chxx pair
    // gives 1 without a call.
    const Case cases[] = {
        {0,
         1,
         {"ConfigureScanList(7,ch3->ch7,1)", "ConfigureScanTrigger(7,0,3,2)",
          "SetAttributeViInt32(7,,1150011,0)", "SetContinuousScan(7,0)", "InitiateScan(7)",
          "SendSoftwareTrigger(7)", "WaitForScanComplete(7,5000)", "DisconnectAll(7)",
          "WaitForDebounce(7,5000)"}},
        {1, 1, {}},
        {2, 1, {"DisconnectAll(7)", "WaitForDebounce(7,5000)"}},
        {3,
         1,
         {"DisconnectAll(7)", "WaitForDebounce(7,5000)", "Connect(7,ch5,com0)", "WaitForDebounce(7,5000)"}},
        {4, 0, {}},
        {-1, 0, {}},
    };
    for (const Case& c : cases) {
        rig.device->calls.clear();
        EXPECT_EQ(rig.driver.SelectChannel(c.index), c.result) << c.index;
        EXPECT_EQ(Calls(*rig.device), c.calls) << c.index;
    }
    // The text is ignored and the answer is 1, unlike the VISA and GPIB drivers, whose writes
    // answer 0 on success.
    EXPECT_EQ(rig.driver.Write(0, "ignored"), 1);
    EXPECT_TRUE(prompts.Texts().empty());
}

TEST(SwitchMatrixDriver, ErrorsAreReportedAndCloseTheScanSession) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scope(prompts);
    Rig<QZ_ART> rig;
    // Without a session: the no-session status, nothing reported or called.
    EXPECT_EQ(rig.driver.Connect("a", "b", true, 10), instrument::kSwitchNoSession);
    EXPECT_EQ(rig.driver.Disconnect("a", "b", 10), instrument::kSwitchNoSession);
    EXPECT_EQ(rig.driver.DisconnectAll(10), instrument::kSwitchNoSession);
    EXPECT_TRUE(rig.device->calls.empty());
    EXPECT_TRUE(prompts.Texts().empty());

    rig.driver.Open(0, true);
    rig.device->Script("Connect", -5);
    rig.device->errorDescription = "route busy";
    // The library's status is handed back unchanged. In the message the same 32 bits are also
    // shown in hex, so -5 reads FFFFFFFB.
    EXPECT_EQ(rig.driver.Connect("ch1", "com0", false, 10), -5);
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_EQ(prompts.Texts()[0], "ART-SWITCH Error\n\nError:-5 (0xFFFFFFFB)\nroute busy");
    EXPECT_EQ(prompts.Requests()[0].caption, "Error!");

    // A failing scan step closes the session; later steps still go out, on session 0.
    prompts.Clear();
    rig.device->calls.clear();
    rig.device->Script("InitiateScan", -7);
    // InitiateScan fails with -7, one box is shown and the session is closed. The remaining steps
    // run on session 0 and add no further box, and the scan as a whole answers 0.
    EXPECT_EQ(rig.driver.Scan("ch1->ch2", 1, 0), 0);
    EXPECT_FALSE(rig.driver.IsOpen());
    EXPECT_EQ(prompts.Texts().size(), 1u);
    EXPECT_EQ(rig.device->calls.back(), "WaitForDebounce(0,5000)");

    // The library's error text cannot be had.
    prompts.Clear();
    Rig<QZ_ART> failing;
    // Two failures are needed: the open itself, and the request for its description, which makes
    // the driver fall back to a fixed text.
    failing.device->Script("InitWithTopology", -1);
    failing.device->Script("GetError", -1);
    EXPECT_EQ(failing.driver.Open(0, false), 0);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"Call function:artSwitch_GetError() failed!"}));
}

TEST(SwitchMatrixDriver, ClosesItsSessionWhenDestroyed) {
    // The device dies with its driver, so its own call list cannot be read afterwards. The log
    // therefore lives outside the inner scope.
    std::vector<std::string> log;
    {
        Rig<QZ_ART> rig;
        rig.driver.Open(0, true);
        // The log is attached after Open, so it holds the closing calls alone: disconnect, wait,
        // then close.
        rig.device->log = &log;
    }
    {
        Rig<QZ_ART> closed; // never opened: no calls
        closed.device->log = &log;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"DisconnectAll(7)", "WaitForDebounce(7,5000)", "Close(7)"}));
}

// ---- The socket transport ----

namespace {

// A one-connection instrument on 127.0.0.1: answers "*IDN?" unless silent, keeps every line it gets.
// It stops after the connection closes or after two seconds.
class LoopbackInstrument {
public:
    // The address keeps port 0, which lets the system pick a free port; getsockname then tells
    // which. The socket is listening before the thread starts, so a client may connect even before
    // the thread reaches accept.
    explicit LoopbackInstrument(bool silent) : silent_(silent) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The join comes before the close because the thread still polls the listening socket.
    // Destroying a thread that was not joined would also end the program.
    ~LoopbackInstrument() {
        if (thread_.joinable())
            thread_.join();
        ::close(listen_);
    }
    int Port() const { return port_; }
    // The lines received, once the connection has closed (or the server gave up).
    std::vector<std::string> Lines() {
        if (thread_.joinable())
            thread_.join();
        return lines_;
    }

private:
    void Serve() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The time left counts down to one deadline shared by all waits. It is held at zero
        // because poll takes a negative timeout as waiting without end.
        auto left = [&] {
            return static_cast<int>(
                std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           deadline - std::chrono::steady_clock::now())
                                           .count()));
        };
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, left()) <= 0)
            return;
        int fd = ::accept(listen_, nullptr, nullptr);
        std::string pending;
        for (;;) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, left()) <= 0)
                break;
            char chunk[256];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            pending.append(chunk, static_cast<std::size_t>(n));
            std::size_t lf;
            // TCP delivers a stream, not lines: one chunk may hold "*RST\n*IDN?\n" and give two
            // lines, or end inside a line, whose start then stays in pending until the rest
            // arrives.
            while ((lf = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                lines_.push_back(line);
                // The reply is 17 bytes with its line feed. MSG_NOSIGNAL turns a connection
                // already closed by the client into an error result instead of a signal that would
                // end the test process.
                if (line == "*IDN?" && !silent_)
                    ::send(fd, "KELMU,LOOP,0,1.0\n", 17, MSG_NOSIGNAL);
            }
        }
        ::close(fd);
    }

    bool silent_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::vector<std::string> lines_;
};

} // namespace

TEST(VisaSocket, ResourceNames) {
    struct Case {
        const char* name;
        bool ok;
        const char* host;
        int port;
    };
    // The accepted names show that the board digit may be missing and that case does not matter in
    // SOCKET. Port 0, port 70000 (above 65535), an empty host and a letter in place of the board
    // digit are refused.
    const Case cases[] = {
        {"TCPIP::127.0.0.1::5025::SOCKET", true, "127.0.0.1", 5025},
        {"TCPIP0::localhost::1::socket", true, "localhost", 1},
        {"TCPIP::127.0.0.1::5025::INSTR", false, "", 0},
        {"GPIB0::5::INSTR", false, "", 0},
        {"TCPIP::127.0.0.1::0::SOCKET", false, "", 0},
        {"TCPIP::127.0.0.1::70000::SOCKET", false, "", 0},
        {"TCPIP::::5025::SOCKET", false, "", 0},
        {"TCPIPx::h::5025::SOCKET", false, "", 0},
    };
    for (const Case& c : cases) {
        instrument::SocketResource r;
        EXPECT_EQ(instrument::ParseSocketResource(c.name, r), c.ok) << c.name;
        // Host and port are compared for accepted names only; after a refusal nothing is asserted
        // about them.
        if (c.ok) {
            EXPECT_EQ(r.host, c.host);
            EXPECT_EQ(r.port, c.port);
        }
    }
}

TEST(VisaSocket, DriverTalksToALoopbackInstrument) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scope(prompts);
    LoopbackInstrument server(false);
    {
        // The driver lives in an inner scope because its destruction closes the connection, and
        // that is what lets the server thread finish before its lines are read.
        QZ_VISA visa;
        visa.SetReadTimeout(1.0);
        visa.resourceName1 = "TCPIP::127.0.0.1::" + std::to_string(server.Port()) + "::SOCKET";
        EXPECT_EQ(visa.Open(0, false), 1);
        EXPECT_EQ(visa.reply, "KELMU,LOOP,0,1.0\n");
        // The %d reaches the server unchanged, which shows that the text is sent as data and not
        // used as a format.
        EXPECT_EQ(visa.Write(0, "DISP:TEXT '50%d'"), 0);
    }
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"KELMU,LOOP,0,1.0\n"}));
    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"*RST", "*IDN?", "DISP:TEXT '50%d'"}));
}

TEST(VisaSocket, SilentInstrumentTimesOut) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scope(prompts);
    LoopbackInstrument server(true);
    auto start = std::chrono::steady_clock::now();
    {
        QZ_VISA visa;
        visa.SetReadTimeout(0.2);
        visa.resourceName1 = "TCPIP::127.0.0.1::" + std::to_string(server.Port()) + "::SOCKET";
        // Opening succeeds although the identity query got no reply, so a caller has to look at
        // the status to notice the silence.
        EXPECT_EQ(visa.Open(0, false), 1);
        EXPECT_EQ(visa.visaStatus, instrument::kVisaErrorTimeout);
        EXPECT_EQ(visa.reply, "");
    }
    // The server gives up after two seconds by itself. Finishing sooner shows that the driver's
    // own 0.2 second limit ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(prompts.Texts().size(), 2u);
    EXPECT_EQ(prompts.Texts()[0], "ERROR 0xbfff0015 (*IDN?)\n  ''\n Continue?");
}

TEST(VisaSocket, ResourceWithoutTransportIsNotFound) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scope(prompts);
    QZ_VISA visa;
    visa.resourceName1 = "USB0::1::2::INSTR";
    // Open answers 1 even here; the negative status and session 0 are what tell that nothing was
    // opened. The true argument suppresses the error question but not the reply box.
    EXPECT_EQ(visa.Open(0, true), 1);
    EXPECT_LT(visa.visaStatus, 0);
    EXPECT_EQ(visa.session, 0u);
    EXPECT_EQ(prompts.Texts().size(), 1u); // only the (empty) reply box
}
