/*
 * Carries VISA-style calls over one TCP connection. Open resolves the resource and connects a
 * non-blocking socket, after which Write and ReadLine loop until they finish or the deadline taken
 * from timeout_ passes. The manager and session handles are fixed constants, and fd_ tells whether
 * a connection exists. Bytes received beyond the current line wait in pending_ for the next
 * ReadLine, and a new connection or a close discards them.
 */
#include "acquisition/instrument_socket.h"

#include "acquisition/io_util.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace instrument {

namespace {

using Clock = std::chrono::steady_clock;

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Empty parts are kept: "a::::b" gives "a", "" and "b". Text without a separator comes back as a
// single part.
std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find("::", start);
        parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return parts;
        start = p + 2;
    }
}

// The clamp keeps the conversion to milliseconds in range and turns a negative timeout into an
// immediate deadline; 2.5 seconds become 2500 ms. The steady clock is unaffected by changes to the
// system time.
Clock::time_point Deadline(double seconds) {
    double s = std::clamp(seconds, 0.0, 3600.0);
    return Clock::now() + std::chrono::milliseconds(static_cast<long long>(s * 1000.0));
}

// Works out the remaining time on each call, so repeated waits share one deadline and do not each
// start a full timeout.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    return WaitReady(fd, events, MsUntil(deadline));
}

} // namespace

// Accepts forms such as "TCPIP0::host::5025::SOCKET", in any letter case and with or without the
// digits after TCPIP. The output is written only when the whole text is valid.
bool ParseSocketResource(const std::string& resource, SocketResource& out) {
    std::vector<std::string> parts = SplitColons(resource);
    if (parts.size() != 4)
        return false;
    std::string head = Upper(parts[0]);
    if (head.rfind("TCPIP", 0) != 0 || head.find_first_not_of("0123456789", 5) != std::string::npos)
        return false;
    // At most five digits keep the later conversion within int. A port like 99999 gets through
    // here and is refused by the range test.
    if (Upper(parts[3]) != "SOCKET" || parts[1].empty() || parts[2].empty() ||
        parts[2].find_first_not_of("0123456789") != std::string::npos || parts[2].size() > 5)
        return false;
    int port = std::stoi(parts[2]);
    if (port < 1 || port > 65535)
        return false;
    out.host = parts[1];
    out.port = port;
    return true;
}

VisaSocketDevice::~VisaSocketDevice() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::int32_t VisaSocketDevice::OpenDefaultRM(std::uint32_t* manager) {
    if (manager)
        *manager = kManager;
    return kVisaSuccess;
}

// Tries each resolved address in turn, all under one deadline. The session is zeroed first, so the
// caller holds no usable handle after a failure.
std::int32_t VisaSocketDevice::Open(std::uint32_t manager, const std::string& resource, std::uint32_t,
                                    std::uint32_t, std::uint32_t* session) {
    if (session)
        *session = 0;
    if (manager != kManager)
        return kVisaErrorInvalidSession;
    SocketResource r;
    if (!ParseSocketResource(resource, r))
        return kVisaErrorResourceNotFound;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(r.host.c_str(), std::to_string(r.port).c_str(), &hints, &found) != 0 || !found)
        return kVisaErrorResourceNotFound;
    Clock::time_point deadline = Deadline(timeout_);
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        bool ok = rc == 0;
        // A non-blocking connect usually reports that it is in progress. The socket turns writable
        // when the attempt ends, whether it worked or not, so SO_ERROR has to be read for the
        // outcome.
        if (!ok && errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
        if (!ok) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return kVisaErrorResourceNotFound;
    // The old connection is dropped only once the new one stands, so a failed Open leaves it in
    // place.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    pending_.clear();
    if (session)
        *session = kSession;
    return kVisaSuccess;
}

std::int32_t VisaSocketDevice::Write(std::uint32_t session, const std::string& data) {
    if (session != kSession || fd_ < 0)
        return kVisaErrorInvalidSession;
    Clock::time_point deadline = Deadline(timeout_);
    std::size_t done = 0;
    while (done < data.size()) {
        // The send may take only part of the data, hence the running offset. MSG_NOSIGNAL turns a
        // connection closed by the peer into an error code, where SIGPIPE would by default end the
        // process.
        ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd_, POLLOUT, deadline))
                return kVisaErrorTimeout;
            continue;
        }
        return kVisaErrorIo;
    }
    return kVisaSuccess;
}

// Returns one line with its newline, or a full buffer if the line is longer. If "A\nB\n" arrives
// at once, the first call gives "A\n" and the next takes "B\n" from pending_ without touching the
// socket.
std::int32_t VisaSocketDevice::ReadLine(std::uint32_t session, char* buffer, int size) {
    if (buffer && size > 0)
        buffer[0] = '\0';
    if (session != kSession || fd_ < 0)
        return kVisaErrorInvalidSession;
    if (!buffer || size <= 0)
        return kVisaErrorIo;
    const std::size_t limit = static_cast<std::size_t>(size - 1);
    Clock::time_point deadline = Deadline(timeout_);
    for (;;) {
        std::size_t lf = pending_.find('\n');
        if (lf != std::string::npos || pending_.size() >= limit) {
            // With a size of 256 the limit is 255, so 300 bytes without a newline yield 255 now
            // and leave 45 for the next call.
            std::size_t n = std::min(lf == std::string::npos ? pending_.size() : lf + 1, limit);
            std::memcpy(buffer, pending_.data(), n);
            buffer[n] = '\0';
            pending_.erase(0, n);
            return kVisaSuccess;
        }
        // On a timeout the partial line stays in pending_, and a later call can complete it.
        if (!WaitFor(fd_, POLLIN, deadline))
            return kVisaErrorTimeout;
        char chunk[512];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            pending_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            // The peer closed: what came in is the reply, else an I/O error.
            if (pending_.empty())
                return kVisaErrorIo;
            std::size_t m = std::min(pending_.size(), limit);
            std::memcpy(buffer, pending_.data(), m);
            buffer[m] = '\0';
            pending_.erase(0, m);
            return kVisaSuccess;
        }
    }
}

// The manager handle owns nothing, so closing it leaves the connection open.
std::int32_t VisaSocketDevice::Close(std::uint32_t session) {
    if (session == kManager)
        return kVisaSuccess;
    if (session != kSession || fd_ < 0)
        return kVisaErrorInvalidSession;
    ::close(fd_);
    // Marks the device as closed, so the destructor does not close the same descriptor number
    // again.
    fd_ = -1;
    pending_.clear();
    return kVisaSuccess;
}

} // namespace instrument
