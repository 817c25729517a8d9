#pragma once
// The record of every name no other class claims: its reader is chosen by the name's last three
// characters among the small further formats, binary (".AE" recorder blocks, "LEM" grid rows, "NGP",
// "WLT" three-component records, "M4I" streams, ".H5") and with text (".UD"/".EW"/".NS" K-NET
// components, "CSV" oscilloscope waveforms, logger "BIN" files with their "log" text).
//
// Every reader appends its traces to the record and raises the trace count, zeroing the file header
// first when the record holds no trace; it returns 1 on success and 0 on failure, the record then
// unchanged. A file that cannot be opened fails quietly; a file whose tag or marks are not its
// format's fails quietly; a broken file of the format fails with one report (formats/reader_kit.h).
// Counts from a file are checked against the file before they size anything.

#include "wave/wave_data.h"

#include <cstddef>
#include <string>
#include <vector>

class QZ_WaveDataOther : public QZ_WaveData {
public:
    const char* GetRuntimeClassName() const override;
    // ReadByEnding into this record (clear > 0: in place of what it held; the numbers are not used).
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // The reader by the upper-cased last three characters of the path; any other ending shows
    // "Unknown format!" and gives 0.
    static int ReadByEnding(const std::string& path, QZ_WaveData& record);
    // Whether ReadByEnding has a reader for the name's ending.
    static bool KnowsEnding(const std::string& path);
    // The endings ReadByEnding knows, upper-cased as it compares them (".AE", "LEM", ...).
    static std::vector<std::string> Endings();
};

// Every name may be one of the further formats: the readers check the contents. Always 1.
int IdentifyOtherFile(const unsigned char* head, std::size_t size, const std::string& name);

// ---- Binary layouts (little-endian) ----
// 32 traces of 1024 unsigned 16-bit samples from the 16 blocks of a ".AE" recorder file.
int ReadDotAeFile(const std::string& path, QZ_WaveData& record);
// One trace per row of a native grid file (marks 20 and 37). The rows start at byte 512, or at 520 in a
// file the program wrote (an 8-byte value after the header), told apart by the file's length; cells of
// 4 or 8 bytes (the header's cell size) are floats or doubles, any other size 16-bit integers.
int ReadLemFile(const std::string& path, QZ_WaveData& record);
// An "NGP" file: float (code 2) or 16-bit samples from byte 4096.
int ReadNgpFile(const std::string& path, QZ_WaveData& record);
// Three traces of interleaved 32-bit samples after a 1106-byte head.
int ReadWltFile(const std::string& path, QZ_WaveData& record);
// An "M4I" stream file: its 60-byte head and interleaved 16-bit samples.
int ReadM4iStream(const std::string& path, QZ_WaveData& record);
// 12 channels of 30000 interleaved 16-bit samples from byte 10833.
int ReadH5WaveFile(const std::string& path, QZ_WaveData& record);

// ---- Text headers ----
// One component of a K-NET ASCII strong-motion record (17 header lines, then the counts). The samples
// are in mGal with the mean of the stored counts removed; the start is the record time less 15 s.
int ReadStrongMotionComponent(const std::string& path, QZ_WaveData& record);
// Whether a file's first bytes are a K-NET component's: its first line's label "Origin Time". Silent.
int IdentifyStrongMotionComponent(const unsigned char* head, std::size_t size, const std::string& name);
// An oscilloscope waveform: 11 header lines, then one value in volts per line (at most 10000, read
// as millivolts).
int ReadCsvWaveFile(const std::string& path, QZ_WaveData& record);
// A data-logger file of interleaved 16-bit samples described by the text beside it (the path with its
// last three characters replaced by "log"). A missing log shows "Can not open the log file!".
int ReadLoggerBinFile(const std::string& path, QZ_WaveData& record);
