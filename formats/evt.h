#pragma once
// Event files of a family of digital seismograph recorders: one event of several stations of up to
// three components each. EVT files begin with the text "digital event", EVT(TD) files with a 32-bit
// format mark (0x12345678 or 0x09ABCDEF); both have the same 276-byte header, then per station a
// 120-byte record and one 12312-byte block per component, then the samples second by second.

#include "wave/wave_data.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSource;

class QZ_WaveDataEVT : public QZ_WaveData {
public:
    QZ_WaveDataEVT();
    ~QZ_WaveDataEVT() override;
    const char* GetRuntimeClassName() const override;
    // ReadEvtFile; the window arguments are not used (the whole file is read).
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // Reads an EVT file, or hands a file without the "digital event" text to ReadEvtTdFile. clear > 0
    // replaces the record's traces and stations, clear 0 appends. 1 on success; 0, the record as it
    // was, when the file cannot be opened, is broken (one report: the header, station records or
    // component blocks do not fit the file, a rate is not positive) or leaves no trace. A file whose
    // samples end early is read with zeros for what is missing.
    int ReadEvtFile(const std::string& path, int clear, std::int64_t first, std::int64_t last);
    // The same for an EVT(TD) file; a file without the format mark fails with the report "Not a valid
    // EVT(TD) format!".
    int ReadEvtTdFile(const std::string& path, int clear, std::int64_t first, std::int64_t last);
    // The two from a source that is already open (its name stands for the path in texts and reports).
    int ReadEvtSource(const ByteSource& source, int clear);
    int ReadEvtTdSource(const ByteSource& source, int clear);
    // Decodes count samples of the given width from bytes (EvtSampleBytes(bits, count) of them) into
    // out: 4 bits two per byte, high nibble first, signed; 8, 16 and 32 signed; 24 a signed 32-bit word
    // per sample. Other widths decode nothing (0).
    static int ReadSamples(const unsigned char* bytes, float* out, int count, int bits);

    int GetHighestRate() const { return highestRate_; }

private:
    int ReadFile(const ByteSource& source, int clear, bool td);
    int highestRate_ = 0;
};

// Bytes that count samples of the width take in the file (0 for widths that are not used).
std::int64_t EvtSampleBytes(int bits, std::int64_t count);

// 1 when the file begins with "digital event" (any case) or an EVT(TD) format mark.
int IdentifyEvtFile(const unsigned char* head, std::size_t size, const std::string& name);
