#pragma once
// The VISA-style session over a TCP socket, for resources "TCPIP::host::port::SOCKET" (a board number
// may follow "TCPIP"). Other resources are not found. Connecting, writing and reading all wait at
// most the read time-out.

#include "acquisition/instrument_devices.h"

namespace instrument {

struct SocketResource {
    std::string host;
    int port = 0;
};

// The host and port of a socket resource; false for any other resource name.
bool ParseSocketResource(const std::string& resource, SocketResource& out);

class VisaSocketDevice : public VisaDevice {
public:
    VisaSocketDevice() = default;
    ~VisaSocketDevice() override;
    VisaSocketDevice(const VisaSocketDevice&) = delete;
    VisaSocketDevice& operator=(const VisaSocketDevice&) = delete;

    std::int32_t OpenDefaultRM(std::uint32_t* manager) override;
    std::int32_t Open(std::uint32_t manager, const std::string& resource, std::uint32_t accessMode,
                      std::uint32_t openTimeout, std::uint32_t* session) override;
    std::int32_t Write(std::uint32_t session, const std::string& data) override;
    std::int32_t ReadLine(std::uint32_t session, char* buffer, int size) override;
    std::int32_t Close(std::uint32_t session) override;
    void SetReadTimeout(double seconds) override { timeout_ = seconds; }

private:
    static constexpr std::uint32_t kManager = 1;
    static constexpr std::uint32_t kSession = 2;
    int fd_ = -1;
    double timeout_ = kDefaultReadTimeout;
    std::string pending_; // bytes received after the last line feed
};

} // namespace instrument
