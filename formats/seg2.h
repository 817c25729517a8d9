#pragma once
// SEG-2, the program's working format: little-endian, a 32-byte file descriptor block (0x3A55), a
// table of trace pointers, keyword strings, and per trace a 32-byte descriptor block (0x4422), its
// keyword strings and the samples in data code 1 (int16), 2 (int32), 3 (20-bit floating point),
// 4 (float) or 5 (double).

#include "formats/ae_record.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ByteSource;

class QZ_WaveDataSeg2 : public QZ_WaveDataAE {
public:
    explicit QZ_WaveDataSeg2(AELocator* locator = nullptr);
    const char* GetRuntimeClassName() const override;
    // Traces first .. last (1-based; 0 and 0 all) of a SEG-2 file; clear > 0 replaces what the record
    // held. 1 on success; 0, the record unchanged, when the file cannot be opened, is no SEG-2 file
    // (quietly), is broken before its first trace (one report) or memory runs out.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
};

// The one record without locator that holds a SEG-2 companion's headers for the long-record reader.
extern QZ_WaveDataSeg2 Seg2HeaderTemplate;

// 1 when the bytes may begin a SEG-2 file: the block id 0x3A55 little-endian and a pointer table of
// at least four bytes per trace.
int IdentifySeg2File(const unsigned char* head, std::size_t size, const std::string& name);

// Appends traces first .. last (1-based; 0 and 0: 1 .. 9999) of the file to traces and raises the
// header's trace count by each. A header that counts no traces is reset and filled from the file
// strings, and its NOTE becomes "Start: " with the first trace's start time. 1 on success (a trace
// block that is not there, or samples the file does not hold, end the traces with one report: those
// read stay); 0 when the file cannot be opened or is no SEG-2 file (quietly), or when its descriptor
// or pointer table do not fit the file (one report). traces and header keep what they held then.
int ReadSeg2File(const std::string& path, FileHeader* header, TraceList* traces, std::int64_t first,
                 std::int64_t last);
// The same from a source the caller opened (its name stands for the file in reports).
int ReadSeg2Source(const ByteSource& source, FileHeader* header, TraceList* traces, std::int64_t first,
                   std::int64_t last);

// One descriptor string "KEYWORD value" into the header or the trace. The keyword must match whole
// (without regard to case, followed by a blank or the end): a string of another keyword changes nothing.
void ParseSeg2FileKeyword(const char* text, FileHeader* header);
void ParseSeg2TraceKeyword(const char* text, QZ_WaveTrace* trace);

// Decodes count samples of one data block in the given code into out (count floats). Codes outside
// 1 .. 5 leave out as it is. bytes must hold Seg2DataBytes(code, count) bytes.
void DecodeSeg2Samples(const unsigned char* bytes, int code, int count, float* out);
// Bytes of a data block of count samples in the code (code 3: whole groups of four in 10 bytes);
// 0 for codes outside 1 .. 5.
std::uint64_t Seg2DataBytes(int code, std::int64_t count);

// Writes the record's traces, from each count samples from sample first (count <= 0: every sample), in
// code 1 (int16), 2 (int32) or 4 (float); integer codes round toward zero and clamp to the type's
// range. Every trace's range is recomputed and its FORMAT set to code. Names ending "sg2" (any case)
// carry the program's own strings too. Saved through a temporary file: 1 written, 0 not (the old file
// kept, the traces unchanged when the file could not be made).
int WriteSeg2File(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                  int count, int code);
// One string entry: the length word (text + terminator + 2), the text, one zero byte.
void WriteSeg2String(std::FILE* file, const std::string& text);

// The record through WriteSeg2File.
int SaveSeg2(QZ_WaveData& record, const std::string& path, int first, int count, int code);

// Every "*.sg2" file of a folder (names not beginning with '.', no folders), in name order.
std::vector<std::string> Seg2FilesIn(const std::string& folder);

// Every "*.sg2" file of the folder (names not beginning with '.') read, changed and written as 16-bit
// samples under outFolder: the listed traces removed (last listed first), or the start time shifted
// by seconds. Files that do not read are passed over. Folder names end with the separator.
void RemoveTracesInSeg2Folder(const std::string& folder, const int* indices, int count,
                              const std::string& outFolder);
void ShiftTimeInSeg2Folder(const std::string& folder, float seconds, const std::string& outFolder);
