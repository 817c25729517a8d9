/*
 * Drives a serial line through termios as a raw byte port with its own time-outs. The descriptor
 * is non-blocking, and Read and WriteByte poll when nothing has arrived or there is no room, so
 * the waiting is bounded here and not in the driver. Line parameters travel as one packed word,
 * which SetLineSettings decodes and GetLineSettings rebuilds from the port. Lines and frames are
 * built on the byte functions. Settings answer 0 on success and 2 on refusal, a failed open
 * answers 3, and transfers answer counts.
 */
#include "acquisition/serial_port.h"

#include "acquisition/io_util.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The speed of a baud code of the settings word; false for codes without a termios speed.
bool SpeedOfCode(unsigned code, speed_t& speed) {
    switch (code) {
    case 1:
        speed = B110;
        return true;
    case 2:
        speed = B300;
        return true;
    case 3:
        speed = B600;
        return true;
    case 4:
        speed = B1200;
        return true;
    case 5:
        speed = B2400;
        return true;
    case 6:
        speed = B4800;
        return true;
    case 7:
        speed = B9600;
        return true;
    case 9:
        speed = B19200;
        return true;
    case 10:
        speed = B38400;
        return true;
    case 12:
        speed = B57600;
        return true;
    case 13:
        speed = B115200;
        return true;
    default:
        return false; // 14400, 56000, 128000, 256000 and codes outside the table
    }
}

// Goes through the code table, so a rate and its settings code give the same speed: 9600 is code 7
// and ends at B9600. A rate without a code, such as 14400, is refused.
bool SpeedOfRate(int rate, speed_t& speed) {
    const struct {
        int rate;
        unsigned code;
    } kRates[] = {{110, 1},  {300, 2},   {600, 3},    {1200, 4},   {2400, 5},   {4800, 6},
                  {9600, 7}, {19200, 9}, {38400, 10}, {57600, 12}, {115200, 13}};
    for (const auto& r : kRates)
        if (r.rate == rate)
            return SpeedOfCode(r.code, speed);
    return false;
}

} // namespace

QZ_comm::~QZ_comm() {
    Close();
}

// Ports count from 1 and devices from 0: port 1 is /dev/ttyS0.
std::string QZ_comm::DevicePath(int port) {
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::string QZ_comm::ListPorts(int* count, const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The resolved link is the path of the hardware behind the port, and "/usb" in it picks
        // out USB adapters. Entries without such a link are passed over.
        fs::path device = fs::canonical(it->path() / "device", ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (device.string().find("/usb") != std::string::npos)
            names.push_back(name);
    }
    // Directory order is not defined, so sorting keeps the numbering stable. It goes by
    // characters: ttyUSB10 comes before ttyUSB2.
    std::sort(names.begin(), names.end());
    std::string text;
    int n = 0;
    for (const std::string& name : names) {
        char line[300];
        std::snprintf(line, sizeof line, "%1d: %s\n", n + 2, ("USB Serial Port (" + name + ")").c_str());
        text += line;
        ++n;
    }
    if (count)
        *count = n;
    return text;
}

int QZ_comm::Open(int port, int, int) {
    if (port < 1)
        return 3;
    int r = OpenPath(DevicePath(port));
    // OpenPath stores the device path as the name, so the "COM" name has to be set after it.
    if (r == 0)
        name_ = "COM" + std::to_string(port);
    return r;
}

int QZ_comm::OpenPath(const std::string& device) {
    Close();
    // O_NOCTTY keeps the line from becoming the controlling terminal, and O_NONBLOCK keeps the
    // open from waiting for a carrier.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 3;
    termios t{};
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return 3;
    }
    // A binary port: no line editing, echo or output processing.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CREAD turns the receiver on and CLOCAL ignores the modem status lines. With VMIN and VTIME
    // both 0 a read returns at once with what is there.
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &t);
    // SetLineSettings works on fd_, so it has to be stored first.
    fd_ = fd;
    name_ = device;
    SetLineSettings(kDefaultSettings);
    readTimeoutMs_ = 1000;
    writeTimeoutMs_ = 1000;
    return 0;
}

int QZ_comm::Close() {
    // Closing a closed port succeeds, so OpenPath and the destructor need not ask first.
    if (fd_ < 0)
        return 0;
    ::ioctl(fd_, TIOCNXCL);
    if (::close(fd_) != 0)
        return 2;
    fd_ = -1;
    return 0;
}

// Each field of the word holds a code, and 0 leaves its parameter alone: 0x5117 sets 9600 baud
// (7), one stop bit (1), no parity (1) and eight data bits (5) and nothing else. The changes
// gather in t and are applied by one tcsetattr, so a word refused for an unsupported code leaves
// the port as it was.
int QZ_comm::SetLineSettings(unsigned word) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0)
        return 2;
    int setModem = 0, clearModem = 0;
    if (unsigned baud = word & 0xF) {
        speed_t s;
        if (!SpeedOfCode(baud, s))
            return 2;
        ::cfsetispeed(&t, s);
        ::cfsetospeed(&t, s);
    }
    switch ((word >> 4) & 0x3) {
    case 0:
        break;
    case 1:
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        break;
    case 3:
        t.c_cflag |= CSTOPB;
        break;
    default:
        return 2; // one and a half stop bits
    }
    const tcflag_t parityBits = PARENB | PARODD | CMSPAR;
    // Codes 1 to 5 are none, odd, even, mark and space. CMSPAR makes the parity bit constant, and
    // PARODD then chooses mark. The old parity bits are cleared first so that no earlier mode
    // remains mixed in.
    switch ((word >> 8) & 0x7) {
    case 0:
        break;
    case 1:
        t.c_cflag &= ~parityBits;
        t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
        break;
    case 2:
        t.c_cflag = (t.c_cflag & ~parityBits) | PARENB | PARODD;
        t.c_iflag |= INPCK;
        break;
    case 3:
        t.c_cflag = (t.c_cflag & ~parityBits) | PARENB;
        t.c_iflag |= INPCK;
        break;
    case 4:
        t.c_cflag = (t.c_cflag & ~parityBits) | PARENB | CMSPAR | PARODD;
        t.c_iflag |= INPCK;
        break;
    case 5:
        t.c_cflag = (t.c_cflag & ~parityBits) | PARENB | CMSPAR;
        t.c_iflag |= INPCK;
        break;
    default:
        return 2;
    }
    switch ((word >> 12) & 0x7) {
    case 0:
        break;
    case 2:
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS5;
        break;
    case 3:
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS6;
        break;
    case 4:
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7;
        break;
    case 5:
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
        break;
    default:
        return 2; // four data bits and codes outside the table
    }
    switch ((word >> 16) & 0x3) {
    case 0:
        break;
    case 1:
        clearModem |= TIOCM_DTR;
        break;
    case 2:
        setModem |= TIOCM_DTR;
        break;
    default:
        return 2; // DTR handshake
    }
    switch ((word >> 20) & 0x7) {
    case 0:
        break;
    case 1:
        clearModem |= TIOCM_RTS;
        break;
    case 2:
        setModem |= TIOCM_RTS;
        break;
    default:
        return 2; // RTS handshake and toggle
    }
    // Bit 24 turns hardware flow control on and bit 25 off; with both set, off wins because it
    // comes last.
    if (word & (1u << 24))
        t.c_cflag |= CRTSCTS;
    if (word & (1u << 25))
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    if (word & (1u << 26))
        return 2; // DSR output flow control
    switch ((word >> 28) & 0x3) {
    case 0:
        break;
    case 1:
        t.c_iflag |= IXON | IXOFF;
        break;
    case 2:
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        break;
    default:
        return 2;
    }
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        return 2;
    // Remembered for GetLineSettings, which falls back on these codes when the driver does not
    // report the modem lines.
    if (const unsigned dtr = (word >> 16) & 0x3)
        dtrCode_ = dtr;
    if (const unsigned rts = (word >> 20) & 0x7)
        rtsCode_ = rts;
    if (setModem && ::ioctl(fd_, TIOCMBIS, &setModem) != 0)
        return 2;
    if (clearModem && ::ioctl(fd_, TIOCMBIC, &clearModem) != 0)
        return 2;
    return 0;
}

int QZ_comm::SetBaudRate(int rate) {
    termios t{};
    speed_t s;
    if (fd_ < 0 || !SpeedOfRate(rate, s) || ::tcgetattr(fd_, &t) != 0)
        return 2;
    ::cfsetispeed(&t, s);
    ::cfsetospeed(&t, s);
    return ::tcsetattr(fd_, TCSANOW, &t) == 0 ? 0 : 2;
}

// Refused every time: termios has no setting for the queue levels of flow control.
int QZ_comm::SetFlowLimits(int, int) {
    return 2;
}

namespace {

// One hook shared by all ports, built at first use so that it can be set at any point of the
// program's start.
QZ_comm::ConfigDialogHook& DialogHook() {
    static QZ_comm::ConfigDialogHook hook;
    return hook;
}

} // namespace

void QZ_comm::SetConfigDialogHook(ConfigDialogHook hook) {
    DialogHook() = std::move(hook);
}

int QZ_comm::ConfigDialog() {
    if (fd_ < 0 || !DialogHook())
        return 2;
    unsigned chosen = 0;
    // A cancelled dialog is no error: the port stays as it was and the answer is 0.
    if (!DialogHook()(name_, GetLineSettings(), chosen))
        return 0;
    return SetLineSettings(chosen);
}

// The reverse of SetLineSettings: 9600 baud, eight data bits, no parity, one stop bit, DTR and RTS
// on and no flow control give 0x2A225117. A speed without a code leaves its field 0, which
// SetLineSettings takes as no change.
unsigned QZ_comm::GetLineSettings() const {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0)
        return 0;
    unsigned word = 0;
    const speed_t speed = ::cfgetospeed(&t);
    for (unsigned code = 1; code <= 15; ++code) {
        speed_t s;
        if (SpeedOfCode(code, s) && s == speed) {
            word |= code;
            break;
        }
    }
    word |= (t.c_cflag & CSTOPB ? 3u : 1u) << 4;
    unsigned parity = 1;
    if (t.c_cflag & PARENB) {
        const bool odd = (t.c_cflag & PARODD) != 0;
        parity = t.c_cflag & CMSPAR ? (odd ? 4u : 5u) : (odd ? 2u : 3u);
    }
    word |= parity << 8;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        word |= 2u << 12;
        break;
    case CS6:
        word |= 3u << 12;
        break;
    case CS7:
        word |= 4u << 12;
        break;
    default:
        word |= 5u << 12;
        break;
    }
    unsigned dtr = dtrCode_, rts = rtsCode_;
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) == 0) {
        dtr = lines & TIOCM_DTR ? 2u : 1u;
        rts = lines & TIOCM_RTS ? 2u : 1u;
    }
    word |= dtr << 16;
    word |= rts << 20;
    word |= 1u << (t.c_cflag & CRTSCTS ? 24 : 25);
    word |= 1u << 27;
    word |= (t.c_iflag & IXON ? 1u : 2u) << 28;
    return word;
}

// A time-out of 0 is allowed: Read then takes what has already arrived and does not wait.
int QZ_comm::SetReadTimeout(int ms) {
    if (fd_ < 0 || ms < 0)
        return 2;
    readTimeoutMs_ = ms;
    return 0;
}

int QZ_comm::SetWriteTimeout(int ms) {
    if (fd_ < 0 || ms < 0)
        return 2;
    writeTimeoutMs_ = ms;
    return 0;
}

int QZ_comm::GetInQueue() const {
    int n = 0;
    return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
}

int QZ_comm::GetOutQueue() const {
    int n = 0;
    return fd_ >= 0 && ::ioctl(fd_, TIOCOUTQ, &n) == 0 ? n : 0;
}

int QZ_comm::Read(void* buffer, int n) {
    if (fd_ < 0 || !buffer || n <= 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // The whole read waits at most the time-out, and so does the gap between two bytes.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
    int got = 0;
    while (got < n) {
        ssize_t r = ::read(fd_, out + got, static_cast<std::size_t>(n - got));
        if (r > 0) {
            got += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        // Reached when read gave 0 or EAGAIN, which here mean that nothing has arrived yet. On
        // time-out the bytes received so far are returned, so the count can be below n.
        int wait = std::min(instrument::MsUntil(deadline), readTimeoutMs_);
        if (wait <= 0 || !instrument::WaitReady(fd_, POLLIN, wait))
            break;
    }
    return got;
}

// Bytes are 0 to 255, which leaves -1 free to mean that none came.
int QZ_comm::ReadByte() {
    unsigned char b = 0;
    return Read(&b, 1) == 1 ? b : -1;
}

int QZ_comm::ReadLine(char* buffer, int length) {
    // A length of 0 or less reads nothing: the buffer's size is never unlimited.
    if (!buffer || length <= 0)
        return 0;
    int stored = 0;
    bool delivered = false;
    for (;;) {
        // A full buffer ends the line and leaves the rest queued: with length 4 and "ABCDE"
        // waiting, "ABC" is stored and 4 returned.
        if (stored >= length - 1)
            break;
        int b = ReadByte();
        delivered = b >= 0;
        if (!delivered || b == '\r' || b == '\n' || b == 0)
            break;
        buffer[stored++] = static_cast<char>(b);
    }
    buffer[stored] = '\0';
    return stored + (delivered ? 1 : 0);
}

int QZ_comm::WriteByte(int byte) {
    if (fd_ < 0)
        return 0;
    const unsigned char b = static_cast<unsigned char>(byte);
    for (;;) {
        ssize_t r = ::write(fd_, &b, 1);
        if (r == 1)
            return 1;
        if (r < 0 && errno == EINTR)
            continue;
        // With the output queue full, waits for room up to the write time-out and tries again.
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            instrument::WaitReady(fd_, POLLOUT, writeTimeoutMs_))
            continue;
        return 0;
    }
}

// The line feed counts too: "AB" returns 3. A failed byte ends the text, but the line feed is
// still tried.
int QZ_comm::WriteLine(const std::string& text) {
    int count = 0;
    for (char c : text) {
        if (WriteByte(static_cast<unsigned char>(c)) != 1)
            break;
        ++count;
    }
    return count + WriteByte('\n');
}

int QZ_comm::Printf(const char* format, ...) {
    // Longer text is cut to 255 characters.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return WriteLine(text);
}

int QZ_comm::PurgeInput() {
    if (fd_ >= 0)
        ::tcflush(fd_, TCIFLUSH);
    return 0;
}

int QZ_comm::PurgeOutput() {
    if (fd_ >= 0)
        ::tcflush(fd_, TCOFLUSH);
    return 0;
}

// Address 1 and command "AB" give "1R002AB68": the address digit, "R", the length in three hex
// digits, the command and the check value. For the command "R" a blank takes the place of length
// and command. A command that is too long gives an empty string, and SendFrame then writes
// nothing.
std::string QZ_comm::FrameText(int address, const std::string& command) {
    if (command.size() > static_cast<std::size_t>(kMaxFrameCommand))
        return {};
    std::string frame;
    frame += static_cast<char>('0' + address);
    frame += 'R';
    if (command == "R") {
        frame += ' ';
    } else {
        char length[8];
        std::snprintf(length, sizeof length, "%3.3X", static_cast<unsigned>(command.size()));
        frame += length;
        frame += command;
    }
    unsigned sum = 0;
    for (char c : frame)
        sum += static_cast<unsigned char>(c);
    char check[4];
    // The check value brings the byte sum to a multiple of 256: "1R002AB" sums to 408, 408 % 256
    // is 152, and 256 - 152 = 104 is 68 in hex. The outer % 256 turns 256 into 00.
    std::snprintf(check, sizeof check, "%2.2X", (256u - sum % 256u) % 256u);
    return frame + check;
}

int QZ_comm::SendFrame(int address, const std::string& command) {
    const std::string frame = FrameText(address, command);
    if (frame.empty())
        return 0;
    // Carriage returns enclose the frame, and the result is that of the first one.
    int first = WriteByte('\r');
    for (char c : frame)
        WriteByte(static_cast<unsigned char>(c));
    WriteByte('\r');
    return first;
}
