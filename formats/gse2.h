#pragma once
// GSE2.1, the published text format of waveform messages: WID2 (waveform identification), STA2
// (station), DAT2 (data, CM6-compressed or plain integers) and CHK2 (checksum) lines. Several waveforms
// of several stations may stand in one file.

#include "wave/wave_data.h"

#include <cstdint>
#include <cstdio>
#include <string>

class ByteSource;

class QZ_WaveDataGSE : public QZ_WaveData {
public:
    QZ_WaveDataGSE() = default;
    const char* GetRuntimeClassName() const override;
    // Every waveform of the file or internet address (first and last are not used); clear > 0 replaces
    // what the record held, else the traces are appended. 1 when the file was read (a file without
    // waveforms, such as an older GSE1 message, gives no traces); 0, the record unchanged, when it
    // cannot be opened or downloaded, is not a text file, announces more samples than it can hold (one
    // report) or memory runs out. A checksum that does not match is reported once and the samples are
    // kept.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // Read of a source the caller opened (its name stands for the file in reports).
    int ReadSource(const ByteSource& source, int clear);
};

// 1 when the first bytes may begin a GSE2.1 message: text without zero bytes.
int IdentifyGseFile(const unsigned char* head, std::size_t size, const std::string& name);

// ---- CM6 ----
// Every value from the second on becomes itself minus the value before it (wrapping, never undefined).
void DiffInPlace(int* values, int n);
// The inverse: value i becomes value i + value i-1 for i from 1.
void IntegrateInPlace(int* values, int n);
// Appends the CM6 text of the n values after `passes` difference passes to text; the caller's values
// stay as they were. A number takes up to 7 characters (4 + 6 x 5 bits), so every int packs.
void CompressCm6(const int* values, int n, int passes, std::string& text);
// Unpacks CM6 text (expected <= 0: all of it) and integrates `passes` times. Reports a truncated last
// number on the standard error stream ("unpackcm6: truncated data"); the number is taken as it stands.
std::vector<int> DecompressCm6(const char* text, std::size_t length, int expected, int passes);
// Writes n samples, truncated to integers, as CM6 text of two difference passes in lines of at most 132
// characters, each ended by a line end. Returns the number of CM6 characters written; 0 when the text
// could not be made ("Error packing integer to CM6 compressed string" on the standard error stream) or
// a line could not be written.
int EncodeCm6(std::FILE* file, const float* samples, int n);
// The GSE2.1 checksum: values and running sum reduced modulo 100000000 when their magnitude is at
// least 100000000; the magnitude of the final sum.
int GseChecksum(const int* values, int n);

// Writes the record's traces, from each count samples from sample first (count <= 0: every sample after
// first), to path in GSE2.1 with the data type "CM6" or "INT", each waveform with its CHK2 line. Saved
// through a temporary file: 1 written, 0 not (an old file kept).
int WriteGseFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                 int count, const std::string& dataType);
// The array form: traceCount traces, each written whole; traces without a station are skipped, the
// station position comes from RECEIVER_LOCATION (x longitude, y latitude, z x 0.01 the elevation) and
// INT values are written plainly ("%d"). Saved to path through a temporary file: 1 written, 0 not.
int WriteGseTraces(const std::string& path, const FileHeader* header, const QZ_WaveTrace* const* traces,
                   int traceCount, const std::string& dataType);
