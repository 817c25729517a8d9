/*
 * Drives QZ_comm through a pseudo-terminal: the port opens the pair's path while the test plays
 * the far end with Send and Received. Line settings are checked from outside the class, by reading
 * the slave's termios before and after a call. Result codes carry much of the contract: 0 for
 * accepted settings, 2 for refused ones or a port that is not open, 3 for a failed open. The port
 * listing runs on a device tree built in a temporary folder, so it needs no hardware.
 */
#include "acquisition/serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "support/pty_pair.h"
#include "support/support.h"

using kelmu_test::PtyPair;

TEST(SerialPort, FramesWithChecksums) {
    struct Case {
        int address;
        std::string command;
        std::string frame;
    };
    // The last two hex digits bring the byte sum of the frame to a multiple of 256. For "1R " the
    // sum is 0x31 + 0x52 + 0x20 = 0xA3, and 0x100 - 0xA3 = 0x5D. With address 0 a three-digit
    // command length follows the R.
    const Case cases[] = {
        {1, "R", "1R 5D"},
        {0, "AB", "0R002AB69"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZ_comm::FrameText(c.address, c.command), c.frame) << c.command;
    EXPECT_EQ(QZ_comm::FrameText(0, std::string(124, 'x')).size(), 2u + 3u + 124u + 2u);
    EXPECT_EQ(QZ_comm::FrameText(0, std::string(125, 'x')), "");

    PtyPair pty;
    ASSERT_FALSE(pty.Path().empty());
    QZ_comm port;
    ASSERT_EQ(port.OpenPath(pty.Path()), 0);
    // The result 1 means sent; it is not a byte count. On the wire a carriage return stands on
    // both sides of the frame.
    EXPECT_EQ(port.SendFrame(1, "R"), 1);
    EXPECT_EQ(pty.Received(), "\r1R 5D\r");
    EXPECT_EQ(port.SendFrame(0, "AB"), 1);
    EXPECT_EQ(pty.Received(), "\r0R002AB69\r");
    // Over 124 characters: refused, nothing written.
    EXPECT_EQ(port.SendFrame(0, std::string(125, 'x')), 0);
    EXPECT_EQ(pty.Received(), "");
}

TEST(SerialPort, LinesBytesAndTimeouts) {
    PtyPair pty;
    QZ_comm port;
    ASSERT_EQ(port.OpenPath(pty.Path()), 0);
    EXPECT_EQ(port.SetReadTimeout(200), 0);

    struct Case {
        std::string input;
        int length;
        int result;
        std::string text;
    };
    // The result counts the line end, which the text drops: "abc\r" gives 4. A length of 3 keeps
    // two characters, as the null takes the third place.
    const Case cases[] = {
        {"abc\r", 16, 4, "abc"}, {"abcdef", 3, 3, "ab"},
        {"\n", 16, 1, ""},       {"xy", 16, 2, "xy"}, // the time-out ends the line: no byte delivered last
        {"q", 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Drops what the previous case left unread, such as the tail of "abcdef", which would
        // otherwise start this line.
        port.PurgeInput();
        pty.Send(c.input);
        // The '#' shows that an empty line really writes its null.
        char buffer[16] = {'#'};
        EXPECT_EQ(port.ReadLine(buffer, c.length), c.result) << c.input;
        if (c.length > 0) {
            EXPECT_EQ(std::string(buffer), c.text) << c.input;
        }
    }
    // The zero-length case read nothing, so its "q" would otherwise end the wait below at once.
    port.PurgeInput();

    // ReadByte: -1 after the time-out, never a hang.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadByte(), -1);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::seconds(2));
    pty.Send("\xfe");
    // High bytes come back unsigned, which keeps them apart from the -1 of a time-out.
    EXPECT_EQ(port.ReadByte(), 0xfe);

    // The count includes the added newline: four characters plus one.
    EXPECT_EQ(port.WriteLine("MEAS"), 5);
    EXPECT_EQ(port.Printf("V=%d%%", 7), 5);
    EXPECT_EQ(pty.Received(), "MEAS\nV=7%\n");
    EXPECT_EQ(port.WriteByte('z'), 1);
    EXPECT_EQ(pty.Received(), "z");
    pty.Send("12345");
    char five[8] = {};
    EXPECT_EQ(port.Read(five, 5), 5);
    EXPECT_STREQ(five, "12345");
    EXPECT_EQ(port.Close(), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ReadByte(), -1);
}

TEST(SerialPort, LineSettingsWord) {
    PtyPair pty;
    QZ_comm port;
    ASSERT_EQ(port.OpenPath(pty.Path()), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
    EXPECT_EQ(::cfgetospeed(&before), static_cast<speed_t>(B9600));
    EXPECT_EQ(before.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(before.c_cflag & PARENB, 0u);

    // Word 0 changes nothing.
    EXPECT_EQ(port.SetLineSettings(0), 0);
    termios after{};
    ::tcgetattr(pty.Slave(), &after);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);

    struct Case {
        unsigned word;
        int result;
    };
    const Case cases[] = {
        {0x8u, 2},                            // 14400 baud
        {0x20u, 2},                           // one and a half stop bits
        {0x1000u, 2},                         // four data bits
        {0x600u, 2},                          // parity code 6
        {0x30000u, 2},                        // DTR handshake
        {0x400000u, 2},                       // RTS toggle
        {0x4000000u, 2},                      // DSR output flow control
        {0x7u | 0x300u | 0x4000u | 0x30u, 0}, // 9600, even parity, seven bits, two stop bits
    };
    for (const Case& c : cases) {
        ::tcgetattr(pty.Slave(), &before);
        EXPECT_EQ(port.SetLineSettings(c.word), c.result) << std::hex << c.word;
        ::tcgetattr(pty.Slave(), &after);
        // Only refused words must leave the control flags alone.
        if (c.result == 2) {
            EXPECT_EQ(after.c_cflag, before.c_cflag) << std::hex << c.word;
        }
    }
    // A pseudo-terminal keeps its own character size and parity; its speed it takes.
    EXPECT_EQ(port.SetLineSettings(0x9u), 0);
    ::tcgetattr(pty.Slave(), &after);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B19200));
    EXPECT_EQ(port.SetBaudRate(115200), 0);
    ::tcgetattr(pty.Slave(), &after);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B115200));
    EXPECT_EQ(port.SetBaudRate(14400), 2);
    EXPECT_EQ(port.SetFlowLimits(10, 20), 2);
    EXPECT_EQ(port.ConfigDialog(), 2);
}

TEST(SerialPort, OpenFailuresAndPortNames) {
    QZ_comm port;
    EXPECT_EQ(QZ_comm::DevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(port.OpenPath("/nonexistent/tty"), 3);
    EXPECT_EQ(port.Open(0, 1024, 1024), 3);
    kelmu_test::TempFolder dir;
    // The file exists and can be opened, but it is no terminal, so the result is still 3.
    EXPECT_EQ(port.OpenPath(kelmu_test::WriteText(dir / "plain", "not a terminal")), 3);
    // Even word 0, accepted on an open port, is refused here.
    EXPECT_EQ(port.SetLineSettings(0), 2);
    EXPECT_EQ(port.SetReadTimeout(10), 2);
}

TEST(SerialPort, ListsUsbPortsOfATree) {
    namespace fs = std::filesystem;
    kelmu_test::TempFolder dir;
    const fs::path root = fs::path(dir / "class/tty");
    const fs::path devices = fs::path(dir / "devices");
    // An empty target leaves the entry without a "device" link.
    auto add = [&](const std::string& name, const std::string& target) {
        fs::create_directories(root / name);
        if (!target.empty()) {
            fs::create_directories(devices / target);
            fs::create_symlink(devices / target, root / name / "device");
        }
    };
    add("ttyUSB1", "pci0/usb1/1-2/1-2:1.0/ttyUSB1");
    add("ttyS0", "platform/serial8250");
    add("ttyACM0", "pci0/usb2/2-1/2-1:1.0");
    add("tty1", "");
    int count = -1;
    // Only entries whose link leads through a USB path are listed, and not in the order they were
    // added.
    EXPECT_EQ(QZ_comm::ListPorts(&count, root.string()),
              "2: USB Serial Port (ttyACM0)\n3: USB Serial Port (ttyUSB1)\n");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(QZ_comm::ListPorts(&count, dir / "none"), "");
    // A missing root also resets the count, which still held 2.
    EXPECT_EQ(count, 0);
}
