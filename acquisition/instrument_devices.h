#pragma once
// The device interfaces the instrument drivers call, one operation per call of the instrument
// libraries they stand for: a VISA-style session, a GPIB bus with its status word, error and counts,
// a USB-GPIB adapter and a switch matrix. Backends: the absent devices (no such hardware here: every
// call fails), the simulated instrument (scripted statuses and replies, a record of calls) and the
// TCP transport for "TCPIP::host::port::SOCKET" resources (instrument_socket.h).

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace instrument {

// VISA statuses: negative values are errors.
constexpr std::int32_t kVisaSuccess = 0;
constexpr std::int32_t kVisaErrorResourceNotFound = static_cast<std::int32_t>(0xBFFF0011u);
constexpr std::int32_t kVisaErrorTimeout = static_cast<std::int32_t>(0xBFFF0015u);
constexpr std::int32_t kVisaErrorIo = static_cast<std::int32_t>(0xBFFF003Eu);
constexpr std::int32_t kVisaErrorInvalidSession = static_cast<std::int32_t>(0xBFFF000Eu);

// Seconds an instrument read waits before it fails.
constexpr double kDefaultReadTimeout = 2.0;

class VisaDevice {
public:
    virtual ~VisaDevice() = default;
    virtual std::int32_t OpenDefaultRM(std::uint32_t* manager) = 0;
    virtual std::int32_t Open(std::uint32_t manager, const std::string& resource, std::uint32_t accessMode,
                              std::uint32_t openTimeout, std::uint32_t* session) = 0;
    // Writes the bytes as data (never as a format).
    virtual std::int32_t Write(std::uint32_t session, const std::string& data) = 0;
    // Reads up to and including the line feed (or size - 1 bytes) into buffer, zero-terminated.
    virtual std::int32_t ReadLine(std::uint32_t session, char* buffer, int size) = 0;
    virtual std::int32_t Close(std::uint32_t session) = 0;
    virtual void SetReadTimeout(double seconds) = 0;
};

// The NI-488.2 status word bits used here.
constexpr int kGpibErr = 0x8000;
constexpr int kGpibTimo = 0x4000;
constexpr int kGpibCmpl = 0x100;
constexpr int kGpibENEB = 7; // no GPIB board
constexpr int kGpibEABO = 6; // operation aborted (time-out)

struct GpibStatus {
    int ibsta = 0;
    int iberr = 0;
    int ibcnt = 0;
    long ibcntl = 0;
};

class GpibBus {
public:
    virtual ~GpibBus() = default;
    virtual void SendIFC(int board) = 0;
    // Searches the addresses of list (ending with -1) and writes at most limit found listeners to result.
    virtual void FindLstn(int board, const std::int16_t* list, std::int16_t* result, int limit) = 0;
    virtual void SetRWLS(int board, const std::int16_t* list) = 0;
    virtual void Send(int board, int address, const std::string& data, long count, int endMode) = 0;
    virtual GpibStatus Status() const = 0;
    virtual void SetTimeout(double seconds) = 0;
};

class UsbGpibAdapter {
public:
    virtual ~UsbGpibAdapter() = default;
    virtual int Init(int a, int b, int c) = 0;           // gp_init
    virtual int Clear() = 0;                             // gp_cli
    virtual int FindListeners(char* text, int size) = 0; // gp_findlstn: listener count
    virtual int RemoteEnable() = 0;                      // gp_ren
    virtual int WriteText(const std::string& address, const std::string& text) = 0; // gp_wrt
    virtual int ReadText(const std::string& address, char* buffer, int size) = 0;   // gp_red
    virtual void SetTimeout(double seconds) = 0;
};

constexpr std::int32_t kSwitchNoSession = static_cast<std::int32_t>(0xBFFC0012u);

class SwitchMatrix {
public:
    virtual ~SwitchMatrix() = default;
    virtual std::int32_t InitWithTopology(const std::string& resource, const std::string& topology,
                                          int idQuery, int reset, std::uint32_t* session) = 0;
    virtual std::int32_t Connect(std::uint32_t session, const std::string& a, const std::string& b) = 0;
    virtual std::int32_t Disconnect(std::uint32_t session, const std::string& a, const std::string& b) = 0;
    virtual std::int32_t DisconnectAll(std::uint32_t session) = 0;
    virtual std::int32_t WaitForDebounce(std::uint32_t session, int ms) = 0;
    virtual std::int32_t ConfigureScanList(std::uint32_t session, const std::string& list, int mode) = 0;
    virtual std::int32_t ConfigureScanTrigger(std::uint32_t session, double delay, int trigger, int mode) = 0;
    virtual std::int32_t SetAttributeViInt32(std::uint32_t session, const std::string& channel, int attribute,
                                             int value) = 0;
    virtual std::int32_t SetContinuousScan(std::uint32_t session, int on) = 0;
    virtual std::int32_t InitiateScan(std::uint32_t session) = 0;
    virtual std::int32_t SendSoftwareTrigger(std::uint32_t session) = 0;
    virtual std::int32_t WaitForScanComplete(std::uint32_t session, int ms) = 0;
    virtual std::int32_t Close(std::uint32_t session) = 0;
    // Length of the description (size 0, buffer null), or fills at most size bytes of it.
    virtual std::int32_t GetError(std::uint32_t session, std::int32_t* code, int size, char* buffer) = 0;
};

// Every call fails: no such interface on this system.
class AbsentGpibBus : public GpibBus {
public:
    void SendIFC(int) override {}
    void FindLstn(int, const std::int16_t*, std::int16_t*, int) override {}
    void SetRWLS(int, const std::int16_t*) override {}
    void Send(int, int, const std::string&, long, int) override {}
    GpibStatus Status() const override { return {kGpibErr, kGpibENEB, 0, 0}; }
    void SetTimeout(double) override {}
};

class AbsentUsbGpibAdapter : public UsbGpibAdapter {
public:
    int Init(int, int, int) override { return -1; }
    int Clear() override { return -1; }
    int FindListeners(char*, int) override { return -1; }
    int RemoteEnable() override { return -1; }
    int WriteText(const std::string&, const std::string&) override { return -1; }
    int ReadText(const std::string&, char* buffer, int size) override;
    void SetTimeout(double) override {}
};

class AbsentSwitchMatrix : public SwitchMatrix {
public:
    std::int32_t InitWithTopology(const std::string&, const std::string&, int, int,
                                  std::uint32_t* session) override;
    std::int32_t Connect(std::uint32_t, const std::string&, const std::string&) override {
        return kSwitchNoSession;
    }
    std::int32_t Disconnect(std::uint32_t, const std::string&, const std::string&) override {
        return kSwitchNoSession;
    }
    std::int32_t DisconnectAll(std::uint32_t) override { return kSwitchNoSession; }
    std::int32_t WaitForDebounce(std::uint32_t, int) override { return kSwitchNoSession; }
    std::int32_t ConfigureScanList(std::uint32_t, const std::string&, int) override {
        return kSwitchNoSession;
    }
    std::int32_t ConfigureScanTrigger(std::uint32_t, double, int, int) override { return kSwitchNoSession; }
    std::int32_t SetAttributeViInt32(std::uint32_t, const std::string&, int, int) override {
        return kSwitchNoSession;
    }
    std::int32_t SetContinuousScan(std::uint32_t, int) override { return kSwitchNoSession; }
    std::int32_t InitiateScan(std::uint32_t) override { return kSwitchNoSession; }
    std::int32_t SendSoftwareTrigger(std::uint32_t) override { return kSwitchNoSession; }
    std::int32_t WaitForScanComplete(std::uint32_t, int) override { return kSwitchNoSession; }
    std::int32_t Close(std::uint32_t) override { return 0; }
    std::int32_t GetError(std::uint32_t, std::int32_t* code, int size, char* buffer) override;
};

// One simulated instrument behind all four interfaces. Every call is recorded as "Name(arg,arg)";
// each call takes the next scripted status of its name (0 once none is left); a read takes the next
// scripted reply, and with none left the instrument is silent: the read fails as a time-out at once.
class SimulatedInstrument : public VisaDevice, public GpibBus, public UsbGpibAdapter, public SwitchMatrix {
public:
    std::vector<std::string> calls;
    // When set, every call is recorded here as well (a log that may outlive the instrument).
    std::vector<std::string>* log = nullptr;
    std::map<std::string, std::deque<std::int32_t>> statuses;
    std::deque<std::string> replies;
    // GPIB: the status word after each call by name (default: complete, no error, count of the call).
    std::map<std::string, std::deque<GpibStatus>> gpibStatuses;
    // Listeners the bus or adapter reports found.
    std::vector<std::int16_t> listeners;
    std::string errorDescription = "simulated error";
    double timeout = kDefaultReadTimeout;

    void Script(const std::string& name, std::int32_t status) { statuses[name].push_back(status); }

    // VisaDevice
    std::int32_t OpenDefaultRM(std::uint32_t* manager) override;
    std::int32_t Open(std::uint32_t manager, const std::string& resource, std::uint32_t accessMode,
                      std::uint32_t openTimeout, std::uint32_t* session) override;
    std::int32_t Write(std::uint32_t session, const std::string& data) override;
    std::int32_t ReadLine(std::uint32_t session, char* buffer, int size) override;
    std::int32_t Close(std::uint32_t session) override;
    void SetReadTimeout(double seconds) override { timeout = seconds; }
    // GpibBus
    void SendIFC(int board) override;
    void FindLstn(int board, const std::int16_t* list, std::int16_t* result, int limit) override;
    void SetRWLS(int board, const std::int16_t* list) override;
    void Send(int board, int address, const std::string& data, long count, int endMode) override;
    GpibStatus Status() const override { return gpib_; }
    void SetTimeout(double seconds) override { timeout = seconds; }
    // UsbGpibAdapter
    int Init(int a, int b, int c) override;
    int Clear() override;
    int FindListeners(char* text, int size) override;
    int RemoteEnable() override;
    int WriteText(const std::string& address, const std::string& text) override;
    int ReadText(const std::string& address, char* buffer, int size) override;
    // SwitchMatrix
    std::int32_t InitWithTopology(const std::string& resource, const std::string& topology, int idQuery,
                                  int reset, std::uint32_t* session) override;
    std::int32_t Connect(std::uint32_t session, const std::string& a, const std::string& b) override;
    std::int32_t Disconnect(std::uint32_t session, const std::string& a, const std::string& b) override;
    std::int32_t DisconnectAll(std::uint32_t session) override;
    std::int32_t WaitForDebounce(std::uint32_t session, int ms) override;
    std::int32_t ConfigureScanList(std::uint32_t session, const std::string& list, int mode) override;
    std::int32_t ConfigureScanTrigger(std::uint32_t session, double delay, int trigger, int mode) override;
    std::int32_t SetAttributeViInt32(std::uint32_t session, const std::string& channel, int attribute,
                                     int value) override;
    std::int32_t SetContinuousScan(std::uint32_t session, int on) override;
    std::int32_t InitiateScan(std::uint32_t session) override;
    std::int32_t SendSoftwareTrigger(std::uint32_t session) override;
    std::int32_t WaitForScanComplete(std::uint32_t session, int ms) override;
    std::int32_t GetError(std::uint32_t session, std::int32_t* code, int size, char* buffer) override;

private:
    std::int32_t Record(const std::string& name, const std::string& args);
    void RecordGpib(const std::string& name, const std::string& args, int count);
    // Fills buffer with the next reply; false when the instrument is silent.
    bool TakeReply(char* buffer, int size);
    GpibStatus gpib_;
};

} // namespace instrument
