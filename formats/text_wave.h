#pragma once
// Waveforms as text: the program's keyword text (SEG-2 keywords, one per line, then the samples; a
// variant "TXT-BIN" with int16 samples), the tab-separated "TXT-TAB" table, and a ".par" parameter
// file with its sample file.

#include "wave/wave_data.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSource;

class QZ_WaveDataTxt : public QZ_WaveData {
public:
    QZ_WaveDataTxt();
    const char* GetRuntimeClassName() const override;
    // The text record (the trace window is not used); clear > 0 replaces what the record held. 1 on
    // success; 0, the record unchanged, when the file cannot be opened, names no channels within its
    // first 20 lines, gives counts its bytes cannot hold (one report) or memory runs out.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // The dispatcher behind Read: appends to traces and raises the header's trace count; the stations
    // the traces point to (strong-motion and borehole records) go to stations. 1 or 0.
    static int ReadTextWaveFile(const std::string& path, FileHeader* header, TraceList* traces,
                                StationList* stations);
    // The same from a source the caller opened (its name chooses the reader and stands for the file in
    // reports).
    static int ReadTextWaveSource(const ByteSource& source, FileHeader* header, TraceList* traces,
                                  StationList* stations);
};

// 1 for any text the text record may read (no magic: the name chose it), 0 for a file with zero bytes
// among its first bytes, which no text holds.
int IdentifyTextWaveFile(const unsigned char* head, std::size_t size, const std::string& name);

// The TXT-TAB table after its first line, on the text from offset at: count new traces of S samples.
int ReadTxtTabFile(const std::string& text, std::size_t at, FileHeader* header, TraceList* traces, int count,
                   int S, bool noLeadingColumn, const std::string& path);
// A ".par" file (28 lines of label: value) with its samples in the file of the same name ending "txt".
int ReadParFile(const std::string& path, FileHeader* header, TraceList* traces);
int ReadParSource(const ByteSource& source, FileHeader* header, TraceList* traces);

// A strong-motion text record after its title line (three components of one station), and a record of
// the borehole network (names holding "txt-fmt": 18 traces of six stations from fixed tables, the event
// from the catalogue "../Vazed_Cat.txt" beside the data file's folder).
int ReadStrongMotionText(const std::string& text, std::size_t at, FileHeader* header, TraceList* traces,
                         StationList* stations, const std::string& path);
int ReadKeyValueText(const std::string& path, FileHeader* header, TraceList* traces, StationList* stations);
int ReadKeyValueSource(const ByteSource& source, FileHeader* header, TraceList* traces,
                       StationList* stations);

// The keyword text and the TXT-TAB table of every trace, samples first .. first + S - 1 (keyword text:
// S = count when count > 0, else each trace's own with first 0; table: S = the smallest sample count,
// at most count when count >= 1, first 0 when count < 1). Saved through a temporary file: 1 or 0.
int WriteTxtFmtFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                    int count);
int WriteTxtTabFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                    int count);
