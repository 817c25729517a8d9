#pragma once
// OYO seismograph record files, two layouts told apart by their first two characters: "43" or "90"
// (six traces of 16-bit samples from byte 1024) and "04" (a channel table at 2816, samples from 6144).
// Numbers in their headers are ASCII digits in fixed fields. Read only.

#include "wave/wave_data.h"

#include <string>

class ByteSource;

class QZ_WaveDataOYO : public QZ_WaveData {
public:
    const char* GetRuntimeClassName() const override;
    // ReadOyoFile into this record (clear > 0: in place of what it held; the numbers are not used).
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
};

// 1 when the first bytes start with "43", "90" or "04". Silent.
int IdentifyOyoFile(const unsigned char* head, std::size_t size, const std::string& name);

// Appends the file's traces with a fresh file header. 1 when a known layout was read; 0, the record
// unchanged, when the file cannot be opened or starts otherwise (quietly), or, with one report, when
// its channel or sample count does not fit the file.
int ReadOyoFile(const std::string& path, QZ_WaveData& record);
// The same from a source the caller opened (its name stands for the file in reports).
int ReadOyoSource(const ByteSource& source, QZ_WaveData& record);
