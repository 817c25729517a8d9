#pragma once
// WIN waveform files: a run of one-second blocks (length, BCD time, then one channel block per
// channel: id, size code and rate, first sample, differences), described by a WIN channel table.

#include "wave/wave_data.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ByteSource;

// One line of a WIN channel table.
struct WinChannel {
    int id = 0;
    int recordFlag = 0;
    int delay = 0;         // ms
    std::string station;   // at most 9 characters
    std::string component; // "EHZ", "EHN" or "EHE"
    int monitorSize = 0;
    int adBits = 0;
    float sensitivity = 0.0f; // V per input unit
    std::string unit;         // "m", "m/s", "m/s/s" ...
    float period = 0.0f;      // natural period, s
    float damping = 0.0f;
    float gain = 0.0f;      // amplifier gain, dB
    float stepWidth = 0.0f; // A/D step, V
    float latitude = 0.0f;
    float longitude = 0.0f;
    float height = 0.0f;
    float pCorrection = 0.0f;
    float sCorrection = 0.0f;
    std::string name; // at most 31 characters
    int use = 0;      // 0 not loaded, positive loaded
};

// Reads a channel table into list (its old records removed once the file opened). Lines beginning
// with "#" are skipped; a line without a hexadecimal id ends the table; a line lacking numeric fields
// keeps the previous line's values. Returns the number of records (0 when the file cannot be opened,
// the list then unchanged).
int ReadWinChannelTable(const std::string& path, std::vector<WinChannel>& list);
// One table line in the way ReadWinChannelTable reads it, previous giving the missing fields; false
// when the line holds no id.
bool ParseWinChannelLine(const std::string& line, const WinChannel& previous, WinChannel* out);
// "EHE" for a text holding one of "EeXx", else "EHN" for one of "NnYy", else "EHZ".
std::string MapWinComponent(const std::string& text);

// Decodes count differences of size code (0: 4-bit nibbles, 1 .. 4: signed 1 .. 4 bytes, big-endian)
// from bytes into out; returns the bytes used, or 0 (nothing written) for codes above 4.
std::size_t DecodeWinDifferences(const unsigned char* bytes, int count, int code, std::int32_t* out);
// Bytes of the differences of a channel block of rate samples (rate - 1 differences).
std::size_t WinDifferenceBytes(int code, int rate);

// Reads characters of an open file into buffer (capacity bytes, the text always ended) up to the
// separator or a tab, passing over separators and tabs before the first character; the text also ends
// at the end of the file. Returns the position of the end of the text in buffer.
char* ReadFileToken(std::FILE* file, char* buffer, std::size_t capacity, char separator);

// The bytes of a recorder settings file that are read (its image).
constexpr std::size_t kWinSettingsBytes = 493;

struct HypocentreRecord;

// 1 when the bytes may begin a WIN file: a block length of at least 10 and a BCD time in range.
int IdentifyWinFile(const unsigned char* head, std::size_t size, const std::string& name);

class QZ_WaveDataWin : public QZ_WaveData {
public:
    QZ_WaveDataWin();
    ~QZ_WaveDataWin() override;
    const char* GetRuntimeClassName() const override;
    // The whole file through ReadWinFile without a selection; first and last are not used.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // Reads one WIN file: clear > 0 replaces the record, 0 appends the file's channels; with a
    // selection only the listed channel ids are loaded. Channel blocks are walked by their own
    // lengths, so a table may list more or fewer channels than the file. 1 on success; 0, the record
    // unchanged, when no table is found or the file cannot be read.
    int ReadWinFile(const std::string& path, int clear, std::int64_t first, std::int64_t last,
                    const std::int16_t* selection = nullptr, int selectionCount = 0);
    // ReadWinFile of a source that may already be open (its name stands for the path: the table and
    // the hypocentre header are found beside it).
    int ReadWinSource(const ByteSource& source, int clear, const std::int16_t* selection = nullptr,
                      int selectionCount = 0);
    // The table beside the data, true when it holds a channel.
    bool LoadChannelTable(const std::string& path);
    // A recorder settings file in place of the table: one channel per channel switched on (ids from 0),
    // 60 seconds, the higher of the two group rates. 1, or 0 (the table unchanged) when it cannot be
    // opened. Fields past the end of a short file keep the image's earlier values.
    int LoadSettingsFile(const std::string& path);
    // Fills record from a hypocentre header ("ORIGIN_UTC :", "ORIGIN_JST :", "LATITUDE :", ...), sets
    // the record's time-zone offset (0 or 9 hours) and writes the origin line to "phase.txt" in the
    // header's folder. 0 when the header cannot be opened (record and offset unchanged) or "phase.txt"
    // cannot be written; else 1.
    int ReadHypocenterHeader(const std::string& path, HypocentreRecord& record);

    // ---- Navigation of minute files (".../yymmdd/yymmddhh/yymmddhh.mi") and windows of several
    // minutes ("root...yymmddhhmi_n") ----
    // The record becomes the minute (or window) step minutes (windows) on; 1, or -1 with the record
    // unchanged when that cannot be read. action is not used.
    int OpenNextEvent(int step, int action) override;
    // Appends the minute after the loaded ones; 1, or 0 with the record unchanged.
    int AppendNextFile() override;
    // The window of minutes from start (yymmddhhmi) gathered from every station folder under folder
    // (folder/<station>/DATA/SHORT/yymmdd/yymmddhh/yymmddhh.mi), each with its own table. 1, or 0 with
    // the record unchanged when no station folder holds the first minute.
    int ReadContinuous(const std::string& folder, const std::string& start, int minutes) override;

    const std::array<unsigned char, kWinSettingsBytes>& GetSettingsImage() const { return settingsImage; }

    int GetChannelCount() const { return static_cast<int>(channels.size()); }
    const std::vector<WinChannel>& GetChannels() const { return channels; }
    int GetSecondCount() const { return secondCount; }
    int GetHighestRate() const { return highestRate; }

protected:
    // Finds a table for the data path when none is loaded (or clear is 0): path + ".ch", else the
    // dialog. False when none is found.
    bool FindChannelTable(const std::string& path, int clear);

    // The table, second count and highest rate before a read, put back when the read fails.
    struct TableState {
        std::vector<WinChannel> channels;
        int secondCount;
        int highestRate;
    };
    TableState SaveTableState() const { return {channels, secondCount, highestRate}; }
    int RestoreTableState(const TableState& saved) {
        channels = saved.channels;
        secondCount = saved.secondCount;
        highestRate = saved.highestRate;
        return 0;
    }

    // The hypocentre header beside a data file ("txt" ending), when there is one, into readerLink
    // (made when absent); true when it was read.
    bool ReadHypocentreBeside(const std::string& path);

    std::vector<WinChannel> channels;
    int secondCount = 0;
    int highestRate = 0;
    std::array<unsigned char, kWinSettingsBytes> settingsImage{};
};

// 1 when the bytes may begin a WIN32 file: a 4-byte file header, then a second block with a BCD date.
int IdentifyW32File(const unsigned char* head, std::size_t size, const std::string& name);

// WIN32 event and continuous files: a 4-byte file header, then second blocks (BCD date and time,
// frame duration, length of the channel data) of channel blocks with organisation and network ids.
class QZ_WaveDataW32 : public QZ_WaveDataWin {
public:
    QZ_WaveDataW32();
    const char* GetRuntimeClassName() const override;
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // Reads one WIN32 file; clear and selection as for ReadWinFile. Every trace is sampled at the
    // highest rate of the first second (slower channels stretched). 1, or 0 with the record unchanged.
    int ReadW32File(const std::string& path, int clear, std::int64_t first, std::int64_t last,
                    const std::int16_t* selection = nullptr, int selectionCount = 0);
    // ReadW32File of a source that may already be open (its name stands for the path).
    int ReadW32Source(const ByteSource& source, int clear, const std::int16_t* selection = nullptr,
                      int selectionCount = 0);
    // Finds and loads the table for a data file when none is loaded: the name with the ending "ch",
    // "Chn_table.ch" beside it, the first "*.ch" beside it, else the dialog. True when one holds a channel.
    bool ReadChannelTable(const std::string& path);
    // For a ".cnt" name: the file step minutes on (the name's first twelve characters yyyymmddhhmi);
    // 1, or -1 with the record unchanged (also for other names).
    int OpenNextEvent(int step, int action) override;
    // For a ".cnt" name: appends the file after the loaded minutes; non-zero when appended.
    int AppendNextFile() override;
};

// ---- Writers ----

// The hypocentre header of the record: its acquisition date and time as the origin, position, depth
// (-z / 1000) and magnitude from trace 0's source. True when written.
bool WriteHypocenterHeader(const std::string& path, const FileHeader* header, const TraceList* traces);

// The channel table of the traces whose station is marked for export, one line each, a "# NET CODE"
// comment before each station. Returns the number of channel lines; 0 when the file cannot be made.
int WriteWinChannelTable(const std::string& path, const FileHeader* header, const TraceList* traces);
// A window of whole seconds from sample first (rounded down to a whole second) of count samples, as a
// WIN file named "yyyymmdd.hhmiss" (WriteWinFile) or a WIN32 event file "Dyyyymmddhhmiss.evt"
// (WriteW32File) in the folder of path, with its channel table (".ch") and hypocentre header (".txt")
// beside it. Only traces of stations marked for export are written. True when the data file was written.
bool WriteWinFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                  int count);
bool WriteW32File(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                  int count);
