#pragma once
// SAC set files (".sacs"): the traces of one event as a row of SAC records in one file, an int32 count
// followed by that many entries, each a 632-byte SAC header and its npts float32 samples, all in
// little-endian order. A stored sample is the physical value x 1000000.
//
// Inside a set t1 and t2 are the P and S arrivals, user0 the magnitude (when kuser0 holds "mag"),
// user1..user6 the P and S amplitudes, signal-to-noise ratios and polarities, float words 59 and 60
// the station's two spare values, 63..65 its response values and 66 the descaling factor.
//
// Messages go to the report sink (formats/reader_kit.h), one line each, the file's name in them.

#include "formats/sac_record.h"
#include "wave/sac_header.h"

#include <cstdint>
#include <string>
#include <vector>

class ByteSource;

// The layout of a set file.
struct SacSetFile {
    static constexpr std::uint64_t kCountBytes = 4;
    // The bytes of an entry whose header counts npts samples (a negative count as none).
    static std::uint64_t EntryBytes(const SacHeader& h);
    // The count word of a source; false when it cannot be read.
    static bool ReadCount(const ByteSource& source, std::int32_t& count);
    // The header of the entry at offset (decoded little-endian); false past the end.
    static bool ReadEntryHeader(const ByteSource& source, std::uint64_t offset, SacHeader& h);
};

// 1 when the first bytes can begin a set: a count word above 0 and, when they reach that far, a first
// header whose version word is a plausible little-endian one. Silent.
int IdentifySacSetFile(const unsigned char* head, std::size_t size, const std::string& name);

// The record of a set, and (a second use, not mixed with the first) the set's headers and sample
// arrays for the source analysis: plain reading, rotation of horizontal pairs, band-pass, writing back.
class QZ_WaveDataSAC_Ex : public QZ_WaveDataSAC {
public:
    QZ_WaveDataSAC_Ex();
    ~QZ_WaveDataSAC_Ex() override;
    const char* GetRuntimeClassName() const override;

    // ---- The record ----
    // Every entry as a trace, grouped into stations by network and station name, each trace keeping a
    // copy of its entry's header (first and last are not used). clear > 0 replaces what the record held,
    // else the traces are appended. A short or damaged entry ends the reading quietly, the entries
    // before it kept. 1 when at least one entry became a trace and every entry read did; 0, the record
    // unchanged, when the file cannot be opened or holds no readable entry.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // The same for length seconds from startDays (Julian day) of every entry: each trace holds the
    // window's count of samples, zeros where the entry does not reach, and its reference time is the
    // window start (DELAY stays the entry's b).
    int ReadWindow(const std::string& path, int clear, double startDays, float lengthSeconds) override;
    // Read of a set source that is already open (its name stands for the path in texts and reports).
    int ReadSetSource(const ByteSource& source, int clear);

    // ---- The arrays ----
    // Rotates the horizontal pairs of every complete triple (entries 0, 1, 2; 3, 4, 5; ...) by 90 degrees
    // less the first entry's az into E and N; the third entry stays. 0 without entries or when the first
    // entry is already an 'E' component; else the number of triples rotated.
    int RotateToEnz() override;
    // n headers from InitSacHeader(0, 0, 0) and n empty sample arrays (n < 0: none).
    void AllocateHeaders(int n);
    // Clear(false), then the arrays are released.
    void FreeTraces();
    // The set into the arrays: the count on success; 0 on the first failure (one message), the entries
    // read before it kept.
    int ReadSacSetFile(const std::string& path);
    // The same from a source that is already open.
    int ReadSacSetSource(const ByteSource& source);
    // n SAC files into n slots; a file that cannot be read leaves its slot for the next file. The count
    // stays n; returns the number of files read.
    int LoadSacFiles(const std::vector<std::string>& paths, int n);
    // The arrays as they are (no scaling), through a temporary file: 0 written; -1 when the file cannot
    // be created; the count when a write failed (the old file then kept).
    int WriteSacSetArrays(const std::string& path) const;
    // A 4th-order Butterworth band-pass between low and high (Hz) at entry 0's interval, one way (not
    // zero-phase), over every entry's samples.
    void BandPass(float low, float high);

    int GetEntryCount() const { return static_cast<int>(headers_.size()); }
    SacHeader& GetEntryHeader(int i) { return headers_.at(static_cast<std::size_t>(i)); }
    const SacHeader& GetEntryHeader(int i) const { return headers_.at(static_cast<std::size_t>(i)); }
    // The samples of entry i (empty while not loaded).
    std::vector<float>& GetEntrySamples(int i) { return samples_.at(static_cast<std::size_t>(i)); }
    const std::vector<float>& GetEntrySamples(int i) const {
        return samples_.at(static_cast<std::size_t>(i));
    }

private:
    int ReadSet(const ByteSource& source, int clear, const double* windowStart, float windowLength);

    std::vector<SacHeader> headers_;
    std::vector<std::vector<float>> samples_;
};

// ---- Writers ----

// The record's traces as one event set. The file is path itself when path holds ".sacs" after its first
// character; else a name from the event time (and a magnitude or "CC" tag) under path, in a folder of
// that name with makeFolder, with "_" and the station id before ".sacs" when the record has exactly one
// station. selector < 0: every trace; a position: that trace; -2: the traces whose SAC kevnm holds "CC".
// Traces need at least 10 samples after first and a marked station when they have one; count < 1
// takes the longest. The caller's traces are not changed. 0 when every write succeeded (or the file
// exists and overwrite is off); -1 when the file cannot be created; the number of entries handled when
// a write failed (the old file then kept).
int WriteSacEventFolder(const std::string& path, QZ_WaveData* record, int first, int count, int selector,
                        bool overwrite, bool makeFolder);

// count values from first of each of traceCount arrays (samples[i][first + k] x 1000000), with one time
// base: interval seconds from start (Julian day). Network, station and component come from the trace
// names ("NNSSSCCC", "NNSSSSCCC" or "NNSSSSSCCC"). 0 written; traceCount when it was not.
int WriteSacSetFile(const std::string& path, const float* const* samples, const char* const* names,
                    int traceCount, int first, int count, float interval, double start);

// The traces of marked stations with a station code, each with its own SAC header (made from the trace
// and its station when it has none), decimated to rate Hz when that is a factor from 2 to 19 (rate 0:
// none). The record is not changed. Returns the number of entries written; 0 when the file cannot be
// created.
int WriteSacSetFromTraces(QZ_WaveData* record, const std::string& path, int rate);
