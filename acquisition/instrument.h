#pragma once
// The base of the instrument drivers: a switch set-up (interface addresses or resource names, at most
// 32 switch channels of up to three commands each, the pause between commands), read from a switch
// set-up file (".set"), and the sending of one channel's commands through the driver's write.

#include <array>
#include <cstdint>
#include <string>

class QZ_io {
public:
    static constexpr int kMaxChannels = 32;
    static constexpr int kAddressCount = 32;

    QZ_io();
    virtual ~QZ_io();
    QZ_io(const QZ_io&) = delete;
    QZ_io& operator=(const QZ_io&) = delete;

    // 0 no error; negative to stop.
    virtual int CheckError(const std::string& context, bool quiet);
    // Stores the board; 1 when open.
    virtual int Open(int board, bool quiet);
    virtual int SetListeners(const std::int16_t* addresses, int count);
    // 0 for an index outside 0..channel count - 1, else the number of commands passed on.
    virtual int SelectChannel(int index);
    virtual int Write(int address, const std::string& text);
    virtual int Read(int address, char* buffer, int size);
    // True when the set-up was taken (a missing file gives one virtual channel), false when the
    // file does not begin with "SWITCH_DEF" (the previous set-up stays).
    virtual bool LoadSetup(const std::string& path);
    virtual int ReservedOperation(int a, int b, int c);

    // Address-table entry of a command's selector: its first character is a digit d, the second a
    // separator; entry d, or d + 1 when entry 0 is 0. -1 when the selector is not a digit or the
    // entry lies outside the table.
    int SelectorEntry(const std::string& command) const;

    int board = 0;
    int listenerCount = 0;
    std::array<std::int16_t, kAddressCount> addresses{};
    int lastStatus = 0;
    std::string resourceName1;
    std::string resourceName2;
    std::string reply;
    int channelCount = 0;
    std::array<std::string, kMaxChannels> channelNames;
    std::array<std::string, kMaxChannels> firstCommands;
    std::array<std::string, kMaxChannels> secondCommands;
    std::array<std::string, kMaxChannels> thirdCommands;
    int commandDelay = 30; // 1/1024 s
    int scanInterval = 0;  // ms

protected:
    // The pause after a command, in 1/1024 s (a busy wait on the steady clock).
    virtual void Pause(int units);
    // Passes one command on: its text from the third character to Write with its selector's
    // address. False when the selector addresses no entry (nothing is sent).
    bool SendCommand(const std::string& command);
};
