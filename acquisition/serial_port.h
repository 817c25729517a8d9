#pragma once
// A serial instrument port on POSIX termios: lists the USB serial ports present, opens a port (by
// number, port n being /dev/ttyS<n-1>, or by device path) raw with a packed line-setting word and
// time-outs, reads and writes bytes, lines and formatted text, purges the queues and sends a framed
// device command with a checksum. Results: 0 success, 2 a failed system call or a setting the port
// cannot express (the port unchanged), 3 a port that cannot be opened.

#include <functional>
#include <string>

class QZ_comm {
public:
    static constexpr unsigned kDefaultSettings = 0x2A225117u; // 9600 8N1, DTR and RTS on, no flow control
    static constexpr int kMaxFrameCommand = 124;

    QZ_comm() = default;
    virtual ~QZ_comm();
    QZ_comm(const QZ_comm&) = delete;
    QZ_comm& operator=(const QZ_comm&) = delete;

    // The lines "%1d: %s\n", numbered from 2, of the USB serial ports under the tty class folder
    // (a parameter for tests); count receives their number.
    static std::string ListPorts(int* count, const std::string& ttyClassRoot = "/sys/class/tty");
    // The device of port number n: /dev/ttyS<n-1>.
    static std::string DevicePath(int port);

    // Queue sizes are the system's own on this platform and are not used.
    int Open(int port, int receiveQueue, int transmitQueue);
    int OpenPath(const std::string& device);
    int Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& PortName() const { return name_; }

    int SetLineSettings(unsigned word);
    // The port's present settings as a line-setting word: a field the table cannot express is 0,
    // DSR output flow control reads off; the DTR and RTS lines are read from the port, or taken as
    // last set where the port cannot tell (a pseudo-terminal). 0 while closed.
    unsigned GetLineSettings() const;
    int SetBaudRate(int rate);
    // Flow-control limits have no counterpart here: 2.
    int SetFlowLimits(int xoffLimit, int xonLimit);
    // The configuration dialog of the port (installed by the window side): given the port's name and
    // its present word, it answers true with the chosen word (OK) or false (Cancel).
    using ConfigDialogHook = std::function<bool(const std::string& portName, unsigned current, unsigned& chosen)>;
    static void SetConfigDialogHook(ConfigDialogHook hook);
    // The dialog on the open port: OK applies the chosen word (SetLineSettings' result), Cancel
    // changes nothing (0). 2 while closed or without a dialog.
    int ConfigDialog();
    int SetReadTimeout(int ms);
    int SetWriteTimeout(int ms);
    int GetInQueue() const;
    int GetOutQueue() const;

    int Read(void* buffer, int n);
    int ReadByte();
    int ReadLine(char* buffer, int length);
    int WriteByte(int byte);
    int WriteLine(const std::string& text);
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int PurgeInput();
    int PurgeOutput();
    // CR, the frame ('0' + address, 'R', the command's length in three hex digits and the command, or
    // a blank for the command "R", then the two-digit checksum), CR. The result of the first byte
    // written; a command over 124 characters is refused: 0, nothing written.
    int SendFrame(int address, const std::string& command);
    // The frame text without the CRs; empty for a command over 124 characters.
    static std::string FrameText(int address, const std::string& command);

private:
    int fd_ = -1;
    std::string name_;
    // The DTR and RTS codes last applied, for a port that cannot report its lines.
    unsigned dtrCode_ = 2;
    unsigned rtsCode_ = 2;
    int readTimeoutMs_ = 1000;
    int writeTimeoutMs_ = 1000;
};
