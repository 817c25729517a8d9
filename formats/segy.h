#pragma once
// SEG-Y files of portable field recorders: the multi-trace file (big-endian as the standard has it, or
// wholly little-endian as some writers make it), the single-trace variant with its trace header in
// little-endian order, and the record classes that read them. Nothing here writes.
// Messages go to the report sink (formats/reader_kit.h).

#include "wave/wave_data.h"

#include <cstddef>
#include <string>

class ByteSource;

class QZ_WaveDataSegY : public QZ_WaveData {
public:
    const char* GetRuntimeClassName() const override;
    // ReadSegyFile into this record (clear > 0: in place of what it held; the numbers are not used).
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
};

class QZ_WaveDataSegY_PAS : public QZ_WaveDataSegY {
public:
    const char* GetRuntimeClassName() const override;
    // ReadSegyPasFile into this record.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
};

// 1 when the first bytes can start a SEG-Y file (a whole textual header); the binary header lies past
// what an identify check sees, so the reader checks it. Silent.
int IdentifySegyFile(const unsigned char* head, std::size_t size, const std::string& name);

// 1 when the first bytes hold a whole single-trace header. Silent.
int IdentifySegyPasFile(const unsigned char* head, std::size_t size, const std::string& name);

// Appends the file's traces (at most 8192 per call, and never past 8192 in the record) and rewrites
// the file header from the last trace. The byte order is the one in which the binary header's sample
// format code is 1, 2, 3 or 5. A file that ends inside a trace header or a sample block stops there,
// keeping the whole traces before it. 1 on success; 0, the record unchanged, when the file cannot be
// opened (quietly), or, with one report, when the binary header is missing, its format code is known
// in neither byte order, a sample count is negative or gives no whole trace.
int ReadSegyFile(const std::string& path, QZ_WaveData& record);
// The same from a source the caller opened (its name stands for the file in reports).
int ReadSegySource(const ByteSource& source, QZ_WaveData& record);

// One trace of a single-trace file; its first samples up to the next whole second are skipped.
// 1 on success; 0, the record unchanged, when the file cannot be opened (quietly) or, with one report,
// when the header is short, the interval is not positive, the milliseconds lie outside 0 .. 999 or the
// samples do not fit the file.
int ReadSegyPasFile(const std::string& path, QZ_WaveData& record);
int ReadSegyPasSource(const ByteSource& source, QZ_WaveData& record);
