#pragma once
// One waveform record: the file header, up to 8192 traces in file order, the stations they point to,
// display settings, an undo copy and a modification counter. Format classes and the acquisition record
// derive from it and override its virtual operations; the record itself reads and writes no file.
//
// Ownership: the record owns its traces, stations and undo copy; traces point to stations of the same
// record. Traces are always deleted before stations. The trace and station lists are the record's own:
// they change only through the members below, which keep the header's trace count, the station links
// and the traces' SAC sample counts in step.

#include "wave/butterworth.h"
#include "wave/station.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HypocentreRecord;

constexpr int kMaxTraces = 8192;

// The record header after the SEG-2 file descriptor. Texts are zero-terminated and hold one character
// less than their width. A plain record in memory only (the formats write it keyword by keyword); its
// size is that of the 32-bit layout, 648 bytes.
struct FileHeader {
    std::int16_t traceCount = 0; // always the length of the trace list
    char idCode[8] = {};
    std::uint32_t TIME_SEC_USEC[2] = {0, 0}; // seconds, microseconds 0 .. 999999
    char ACQUISITION_DATE[16] = {};
    char ACQUISITION_TIME[16] = {};
    char INSTRUMENT[64] = {};
    char TRACE_SORT[16] = {};
    char TIMEUNITS[32] = "Time(sec)"; // time axis title with its unit
    char UNITS[32] = {};
    char WAVEUNITS[16] = {}; // value axis title with its unit
    char NOTE[128] = {};
    char COMMENTS[256] = {};
    char RCV_NOTE[32] = {};
    std::int16_t NUMBER_SOURCES = 0;
    std::int16_t NUMBER_RECEIVERS = 0;
    std::int16_t ROTATION[2] = {0, 0};  // "Az", "Ad"
    std::int64_t loadedFirstSample = 0; // first sample of the window a long-record reader loaded
};
static_assert(sizeof(FileHeader) == 648);
static_assert(offsetof(FileHeader, TIME_SEC_USEC) == 12 && offsetof(FileHeader, NOTE) == 212);
static_assert(offsetof(FileHeader, NUMBER_SOURCES) == 628 && offsetof(FileHeader, loadedFirstSample) == 640);

// Copies text into a fixed field: cut to width - 1 characters, the rest zero.
void SetHeaderText(char* field, std::size_t width, const std::string& text);
template <std::size_t N> void SetHeaderText(char (&field)[N], const std::string& text) {
    SetHeaderText(field, N, text);
}
// The text of a fixed field up to its first zero byte (never beyond the field).
std::string HeaderText(const char* field, std::size_t width);
template <std::size_t N> std::string HeaderText(const char (&field)[N]) {
    return HeaderText(field, N);
}

// The record's start as a Julian day: ACQUISITION_DATE "yyyy/mm/dd" and ACQUISITION_TIME "hh:mm:ss"
// (seconds may have a fraction), the fraction of the second from the microseconds of TIME_SEC_USEC
// when they are not 0. false, day untouched, when the date does not read.
bool RecordStartDay(const FileHeader& header, double* day);

using TraceList = std::vector<std::unique_ptr<QZ_WaveTrace>>;
using StationList = std::vector<std::unique_ptr<CStationObj>>;

class QZ_WaveData;
// The writers by ending belong to the formats, which install their chooser here; a record saves
// through it.
using RecordWriterByEnding = int (*)(QZ_WaveData& record, const std::string& path, int variant, int first,
                                     int count);
void SetRecordWriterByEnding(RecordWriterByEnding writer);

class QZ_MultiVarObj;
// The amplitude-ratio analysis of one station that WriteAmplitudeList runs in its modes 1 and 2
// (it belongs to the source analyses, which hand it over), given the list's two values: fills the
// table's title lines with "P-AMP=", "S-AMP=", "P-SN=" and "S-SN=" and meanSP with the mean S/P
// amplitude ratio; 0 when it fails for the station.
using AmplitudeRatioAnalysis = int (*)(QZ_WaveData& record, CStationObj* station, float optionA,
                                       float optionB, QZ_MultiVarObj& table, float* meanSP);

class QZ_WaveData {
public:
    QZ_WaveData();
    QZ_WaveData(const QZ_WaveData&) = delete;
    QZ_WaveData& operator=(const QZ_WaveData&) = delete;

    // ---- Virtual operations, in slot order ----
    // The class name; records are never serialised, the hook does nothing.
    virtual const char* GetRuntimeClassName() const;
    virtual ~QZ_WaveData();
    virtual void Serialize();

    // Acquisition device: a file record is none.
    virtual int IsAcquisitionDevice();                                // 0
    virtual int OpenDevice(int device);                               // 1
    virtual int PrepareAcquisition(int mode);                         // 1
    virtual bool DeviceCommand(unsigned int id, int arg, void* data); // false
    virtual std::string GetSourceName();                              // "Waveform File"
    virtual bool CanLocateWindow();                                   // false
    // Rotation of consecutive E, N, Z triplets to R, T, Z and back (wave/record_sac.cpp): the number of
    // rotated triplets. R points along the direction of propagation at the station, from the SAC
    // coordinates when the Z trace has them, else from its station's azimuth; T is R turned clockwise
    // by a right angle. Traces outside complete triplets, and triplets without a station, stay as they
    // are.
    virtual int RotateToRtz();
    virtual int RotateToEnz();
    // Saves with the writer chosen by the name's ending (the one SetRecordWriterByEnding installed; 0
    // without one): 1 written, 0 not. modCount becomes 0 only when the write succeeded, so a record
    // whose save failed stays modified.
    virtual int SaveAs(const std::string& path, int variant, int firstSample, int sampleCount);
    // Appends trace i of other to trace i of this record; 0 for different trace counts (nothing changed)
    // or when a trace could not grow (the others are appended).
    virtual int AppendSamples(QZ_WaveData* other);
    // The readers: 0 in a record that reads no format.
    virtual int ReadWindow(const std::string& path, int clear, double startDays, float lengthSeconds);
    virtual int ReadAroundTime(const std::string& path, int clear, double timeDays, float beforeSeconds,
                               float afterSeconds);
    virtual int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last);
    virtual int LoadEvent(int index);
    virtual int ReadWindows(const std::string& path, float* starts, float* lengths);
    // Steps from the loaded numbered event file ("%s%06d%s") by step to the next number whose file
    // exists, reads it with Read (clear 1) and then treats the file it left by action: 0 keeps it, 1
    // deletes it, 2 and 3 rename it "S_%06d" and "X_%06d" (same ending, the found file's folder), -1
    // to its plain number. Returns the number read; -1 when no file lies within 30000 numbers, a
    // negative number is reached, the user stops the search or the read fails; then the record and
    // the file it left stay as they were (wave/event_files.cpp).
    virtual int OpenNextEvent(int step, int action);
    // eventNumber when known, else the number in the last 5 characters of the path before its extension.
    virtual int GetEventNumber();
    virtual int AppendNextFile();                                                                 // 0
    virtual int ReadContinuous(const std::string& folder, const std::string& start, int minutes); // 0
    // Device settings and queries: a file record has one depth, one rate and one range.
    virtual void SetDepthIndex(int index);
    virtual void SetRateIndex(int index);
    virtual void SetChannelRange(int channel, int index);
    virtual void SetChannelCoupling(int channel, int code);
    virtual void SetChannelImpedance(int channel, int code);
    virtual int GetDepthIndex();                  // 0
    virtual int GetRateIndex();                   // 0
    virtual int GetChannelRange(int channel);     // 0
    virtual int GetChannelCoupling(int channel);  // 0
    virtual int GetChannelImpedance(int channel); // 0
    virtual int GetDepthCount();                  // 1
    virtual int GetRangeCount();                  // 1
    virtual int GetRateCount();                   // 1
    // The queries below read trace 0 (or trace `channel`) and give 0 when it does not exist.
    virtual float GetSamplingInterval();        // SAMPLE_INTERVAL of trace 0
    virtual int GetDepthAt(int i);              // SAMPLES of trace 0
    virtual int GetRangeAt(int i);              // -1
    virtual float GetIntervalAt(int i);         // SAMPLE_INTERVAL of trace 0
    virtual std::int64_t GetCurrentDepth();     // SAMPLES of trace 0
    virtual int GetChannelRangeMv(int channel); // -1
    virtual int GetChannelDelay(int channel);   // DELAY / SAMPLE_INTERVAL of that trace, truncated

    // Texts of the acquisition settings pages: "0: AC", "1: DC", "2: GRD" and "0: 50 Ohm", "1: 1 MOhm";
    // other codes give empty text.
    static void CouplingText(std::string* out, int code);
    static void ImpedanceText(std::string* out, int code);

    // ---- Event files (wave/event_files.cpp) ----
    // Steps on with OpenNextEvent(1, 0) until an event classifies as non-zero (every event when pos is
    // 0): 1 when one is loaded, 0 at the end of the files or when the user stops.
    int SeekNextEvent(int pos);
    // 0 ordinary, 1 signal, 2 and 3 noise or uniform records, from the amplitudes of every trace at the
    // start, middle and end and around sample pos (window in the unit of the sample interval).
    int ClassifyEvent(int pos, float window, float ratio);
    // 1 when trace t is quiet before from - 100 and in its last 100 samples (means below 1000) and
    // peaks above 30000 within from .. from + 199 (stored units); else 0.
    int IsStrongEvent(int from, int t);
    // Trace r of the loaded and every following event whose trace s spans less than threshold, in a
    // new plain record with this record's header; null when no event gave one.
    std::unique_ptr<QZ_WaveData> CollectTraceAcrossEvents(int s, int r, float threshold);
    // Shifts the time stamp of the loaded and every following event by seconds and saves each under
    // its own name; the number of files written.
    int CorrectEventTimes(double seconds);

    // ---- Construction and contents ----
    // Deletes every trace and resets the header; unless keepStations also every station.
    void Clear(bool keepStations);
    // Every field 0 or empty, TIMEUNITS "Time(sec)".
    void ResetFileHeader();
    // Resets the header and appends count traces of n zeroed samples, CHANNEL_NUMBER = list position.
    // 0 when the list would exceed 8192 traces (nothing changed) or memory runs out (the traces of this
    // call are removed again); 1 otherwise.
    int CreateTraces(int count, int n);
    // The same with traces made from h (samples equal to h.AVG).
    int CreateTracesFromHeader(int count, const TraceHeader& h);
    // A new plain record with the header, copies of the stations and clones of the traces linked to
    // those copies; null when memory runs out.
    std::unique_ptr<QZ_WaveData> Clone() const;
    // Replaces the undo copy by a clone; true when one was made.
    bool SaveUndo();
    // Restores header and traces from the undo copy (which stays), each trace linked again to the
    // record's own station of the same identity, then ResetDisplay. False without an undo copy or when
    // memory runs out (the record unchanged).
    bool Undo();
    bool SaveBackups();
    bool RestoreBackups();
    bool IsModified() const { return modCount > 0; }
    QZ_WaveData* GetUndo() const { return undo.get(); }
    bool HasUndo() const { return undo != nullptr; }
    // The undo copy handed over (the record keeps none), and a copy put back in its place.
    std::unique_ptr<QZ_WaveData> ReleaseUndo() { return std::move(undo); }
    void KeepUndo(std::unique_ptr<QZ_WaveData> copy) { undo = std::move(copy); }
    // The modification counter: edits add 1, saving sets 0. In the program the record session is its
    // one caller outside the record's own operations.
    int GetModCount() const { return modCount; }
    void AddModification() { ++modCount; }
    void SetModCount(int count) { modCount = count; }

    // ---- Access ----
    // Trace i in list order; null out of range.
    const QZ_WaveTrace* GetTrace(int i) const;
    QZ_WaveTrace* GetTrace(int i);
    int GetTraceCount() const { return header.traceCount; }
    // Header, samples, SAMPLES and SAMPLE_INTERVAL of trace i, which must exist.
    const TraceHeader& GetTraceHeader(int i) const;
    TraceHeader& GetTraceHeader(int i);
    const float* GetTraceSamples(int i) const;
    float* GetTraceSamples(int i);
    int GetTraceSampleCount(int i) const;
    double GetTraceSampleInterval(int i) const;
    FileHeader* GetFileHeader() { return &header; }
    const FileHeader* GetFileHeader() const { return &header; }
    // Every field of h except the trace count, which stays that of the list.
    void SetFileHeader(const FileHeader& h);
    // The list to read and walk; traces change through the members below.
    const TraceList* GetTraceList() const { return &traces; }
    // The stations to read and walk; they change through AddStation and DeleteStation.
    const StationList* GetStationList() const { return &stations; }
    int GetStationCount() const { return static_cast<int>(stations.size()); }
    // Station k in list order; null out of range.
    const CStationObj* GetStation(int k) const;
    CStationObj* GetStation(int k);
    // Appends a station (taking it) and returns it; null for a null station.
    CStationObj* AddStation(std::unique_ptr<CStationObj> s);
    // Deletes station k; the traces that pointed to it point to no station, and it is no longer the
    // current station. False when k names no station.
    bool DeleteStation(int k);
    WaveDisplay* GetDisplay() { return &display; }
    const WaveDisplay* GetDisplay() const { return &display; }
    DrawnTraceEntry* GetDrawnTraces() { return drawnTraces.data(); }
    std::string GetPathName() const { return path; }
    void SetPathName(const std::string& p) { path = p; }
    // The text into the file header's NOTE, cut to its width.
    void SetNote(const std::string& text) { SetHeaderText(header.NOTE, text); }
    void SetFileTime(std::uint32_t seconds, std::uint32_t microseconds);
    // The header's start time as one count of microseconds.
    static std::int64_t GetStartMicroseconds(const FileHeader& h) {
        return static_cast<std::int64_t>(h.TIME_SEC_USEC[0]) * 1000000 + h.TIME_SEC_USEC[1];
    }
    int GetSelectedIndex() const { return selectedTrace; }
    // selectedTrace = i when it is a trace, else 0; currentStation = that trace's station or none.
    void SetSelectedIndex(int i);
    // Station k becomes current and selectedTrace its first trace (the trace count when it has none);
    // without station k: trace 0 and no station. Returns selectedTrace.
    int SelectStation(int k);
    // The station of s's identity as SelectStation; no station given selects station 0.
    int SelectStationById(const CStationObj* s);
    CStationObj* GetCurrentStation() const { return currentStation; }
    // First trace of station s with a SAC header whose component name has `component` as third character.
    const QZ_WaveTrace* FindTraceOfStation(const CStationObj* s, char component) const;
    // First trace whose CHANNEL_NAME third character is one of the letters, else GetTrace(fallback).
    const QZ_WaveTrace* FindTraceByComponent(const std::string& letters, int fallback) const;
    // First trace whose CHANNEL_NAME contains part, else GetTrace(fallback).
    const QZ_WaveTrace* FindTraceByChannelName(const std::string& part, int fallback) const;
    int CountMarkedTraces() const;
    int SaveTo(const std::string& path) { return SaveAs(path, 0, 0, 0); }
    int SaveInPlace(int variant) { return SaveAs(path, variant, 0, 0); }
    // Appends a trace (taking it); false when the record already holds 8192 traces (the trace is then
    // deleted) or t is null.
    bool AddTrace(std::unique_ptr<QZ_WaveTrace> t);
    // Inserts t (taking it) before list position pos, 0 .. count; false (t deleted) at 8192 traces, for a
    // null t or a position outside that range. A station link to a station that is not this record's is
    // moved to the record's station of the same identity (none when it has no such station), and the SAC
    // header's npts is set to the trace's sample count.
    bool InsertTrace(int pos, std::unique_ptr<QZ_WaveTrace> t);
    // Takes trace i out of the list and hands it over (station link kept); null when i names no trace.
    std::unique_ptr<QZ_WaveTrace> TakeTrace(int i);
    // Deletes trace i; false when i names no trace.
    bool DeleteTrace(int i);
    // Exchanges the file header, the traces and the stations (with the current station) with other;
    // the traces keep their station links, since stations move by pointer. A reader builds a record
    // aside and swaps it in only when the whole read succeeded.
    void SwapContents(QZ_WaveData& other);

    // ---- Display settings and layout ----
    // Resets the display settings from the traces (normalised, each trace filling its row) and selects
    // station 0; returns SelectStation's result.
    int ResetDisplay();
    // y of the zero line of the trace at display position `position` (coordinates from the trace at that
    // list index): base + trunc(f) - d / 2 with f from the layout mode.
    int GetTraceOffsetY(int position, int base) const;
    // top = the largest and sum = smallest + largest of GetTraceOffsetY(i, 0) over the list; both
    // untouched without traces.
    void GetTraceOffsetRange(int* sum, int* top) const;

    // ---- Header fields as text (file rows 0 .. 15) ----
    void GetFileFieldText(int row, std::string& out) const;
    void SetFileFieldText(int row, const std::string& in);
    // TIMEUNITS, or only its unit part: from the first "(" (else the first ",") to the end, trimmed.
    void GetTimeTitle(std::string* out, bool unitOnly) const;

    // ---- Station grouping and component alignment ----
    void SwapTraces(int i, int j);
    // Orders the traces at two or three list positions by component letter.
    void SortComponentsInPlace(const int* positions, int count);
    // Orders the array by component letter and cuts the traces to their common time span.
    void AlignComponents(QZ_WaveTrace** traceArray, int count);
    // Regroups the traces from list position `from` on by station, in station order, numbering their
    // channels from 0; traces of no listed station follow in their old order.
    void GroupByStation(int from);
    // Marks and names every station from its first trace, deletes stations without traces and takes the
    // best picks of stations with three SAC-headed traces.
    void UpdateStations(std::uint8_t mark);
    // Orders the stations by pickP (key 1), distance (key 2) or azimuth (other keys).
    void SortStations(int key);

    // ---- SAC headers, pick amplitudes, lists and record-wide edits (wave/record_sac.cpp) ----
    // Gives every trace without one a SAC header built from the record, its station and its source;
    // trims every station's NET and CODE. Returns 0.
    int MakeSacHeaders();
    // InitSacHeader with "-12345 " texts (kevnm "-12345" and blanks), each ended by a zero byte.
    SacHeader BuildSacHeader(float delta, int npts, float b) const;
    // P and S amplitudes over one second from the SAC t1 and t2 picks, then per station with a 'Z'
    // trace the vector amplitudes; the number of such stations.
    int MeasureSacAmplitudes();
    // One line per trace with a station; the trace count, 0 when the file cannot be written.
    int WriteStationList(const std::string& path) const;
    // One line per marked station with a 'Z' trace: mode 0 the stations' measured amplitudes; other
    // modes the analysis' P amplitude and signal-to-noise ratios, and its S amplitude (mode 1) or P
    // amplitude x mean S/P (other modes); a station the analysis fails for is left out. The lines
    // written; 0 without the reader's hypocentre, in modes 1 and 2 without an analysis, or when the
    // file cannot be written.
    int WriteAmplitudeList(const std::string& path, int mode, float optionA, float optionB,
                           AmplitudeRatioAnalysis analysis = nullptr);
    // First motions of the marked stations; the number of U and D lines, 0 without the reader's
    // hypocentre or when the file cannot be written.
    int WritePolarityList(const std::string& path) const;
    struct ChannelCodeEntry {
        std::int16_t code = 0;
        std::string name; // found in LINE_ID
        char component = 0;
    };
    // The last matching entry's code into each trace's channelCode.
    void SetChannelCodes(const std::vector<ChannelCodeEntry>& entries);
    // Cuts the SAC-headed traces to [t0, t1] on their SAC time base; traces left without samples are
    // deleted. Returns the trace count.
    int CutSacWindow(float t0, float t1);
    // Keeps ta .. tb seconds from each SAC-headed trace's first sample, b (or o) growing by ta, every
    // trace on trace 0's reference time. The trace count; 0 when trace 0 has no SAC header.
    int CutSacRelativeB(float ta, float tb);
    int CutSacRelativeO(float ta, float tb);
    // Subtracts the other record's samples trace by trace (as far as both reach); 1, 0 without traces.
    int SubtractData(const QZ_WaveData& other);
    // Every trace decimated by k, then ResetDisplay (its result).
    int DecimateAll(int k);
    // Every trace off by 1 % or more resampled to interval dt, then ResetDisplay (its result).
    int ResampleAll(float dt);

    // ---- Members ----
    WaveDisplay display;
    int selectedTrace = 0;
    std::vector<DrawnTraceEntry> drawnTraces;
    std::uint8_t winFlag = 0;
    // The event description some readers create; owned by the record (the reader that makes it chooses
    // the type, so the deleter travels with the pointer).
    std::shared_ptr<HypocentreRecord> readerLink;
    int saveFormat = 4; // SEG-2 sample code: 1 int16, 2 int32, 4 float
    int eventNumber = -1;
    int autoMarkWindow = 0;
    std::string path;
    QZ_ButterworthFilter filter;
    float timeOffset = 0.0f; // hours
    int recordKind = 0;      // 0 plain, 1 AE, 2 station-based seismic formats

private:
    int modCount = 0;
    std::unique_ptr<QZ_WaveData> undo;
    CStationObj* currentStation = nullptr;
    FileHeader header;
    TraceList traces;
    StationList stations;

    // CreateTraces with h null, CreateTracesFromHeader otherwise.
    int AppendNewTraces(int count, int n, const TraceHeader* h);
    void SyncTraceCount() { header.traceCount = static_cast<std::int16_t>(traces.size()); }
};
