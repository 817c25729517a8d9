#pragma once
// The four instrument drivers over the device interfaces of instrument_devices.h: a VISA-style
// session (a TCP socket for "TCPIP::host::port::SOCKET" resources by default), a GPIB bus, a USB-GPIB
// adapter and a switch matrix. Each takes its device at construction; without one the VISA driver
// uses the socket transport and the others the absent device (every call fails).

#include <memory>

#include "acquisition/instrument.h"
#include "acquisition/instrument_devices.h"

class QZ_VISA : public QZ_io {
public:
    explicit QZ_VISA(std::unique_ptr<instrument::VisaDevice> device = nullptr);
    ~QZ_VISA() override;

    int CheckError(const std::string& context, bool quiet) override;
    int Open(int board, bool quiet) override;
    int SetListeners(const std::int16_t* addresses, int count) override;
    int Write(int address, const std::string& text) override;
    int Read(int address, char* buffer, int size) override;
    // Seconds a read waits for the instrument.
    void SetReadTimeout(double seconds) { device_->SetReadTimeout(seconds); }

    std::uint32_t resourceManager = 0;
    std::uint32_t session = 0;
    std::int32_t visaStatus = 0;

private:
    std::unique_ptr<instrument::VisaDevice> device_;
};

class QZ_gpib_NI : public QZ_io {
public:
    explicit QZ_gpib_NI(std::unique_ptr<instrument::GpibBus> bus = nullptr);

    int CheckError(const std::string& context, bool quiet) override;
    int Open(int board, bool quiet) override;
    int SetListeners(const std::int16_t* addresses, int count) override;
    int Write(int address, const std::string& text) override;
    int Read(int address, char* buffer, int size) override;
    void SetReadTimeout(double seconds) { bus_->SetTimeout(seconds); }

private:
    std::unique_ptr<instrument::GpibBus> bus_;
};

// The status report of a GPIB call: context, the set status bits, the error mnemonic and the count.
std::string GpibStatusReport(const std::string& context, const instrument::GpibStatus& status);

class QZ_gpib_USB2 : public QZ_io {
public:
    explicit QZ_gpib_USB2(std::unique_ptr<instrument::UsbGpibAdapter> adapter = nullptr);

    int CheckError(const std::string& context, bool quiet) override;
    int Open(int board, bool quiet) override;
    int SetListeners(const std::int16_t* addresses, int count) override;
    int Write(int address, const std::string& text) override;
    int Read(int address, char* buffer, int size) override;
    void SetReadTimeout(double seconds) { adapter_->SetTimeout(seconds); }

    std::string listenerText;

private:
    std::unique_ptr<instrument::UsbGpibAdapter> adapter_;
};

class QZ_ART : public QZ_io {
public:
    explicit QZ_ART(std::unique_ptr<instrument::SwitchMatrix> matrix = nullptr);
    ~QZ_ART() override;

    int Open(int board, bool quiet) override;
    int SelectChannel(int index) override;
    int Write(int address, const std::string& text) override;

    std::int32_t Connect(const std::string& a, const std::string& b, bool disconnectFirst, int debounceMs);
    std::int32_t Disconnect(const std::string& a, const std::string& b, int debounceMs);
    std::int32_t DisconnectAll(int debounceMs);
    int Scan(const std::string& routes, int triggers, int ms);
    bool IsOpen() const { return session != 0; }

    std::uint32_t session = 0;

private:
    void ReportError(std::int32_t status);
    std::unique_ptr<instrument::SwitchMatrix> matrix_;
};
