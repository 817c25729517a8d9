#pragma once
// The template-matching detector: template events (SEG-2 records whose COMMENTS carry "M=", "x=", "y=",
// "z=", "Mw=" and whose trace NOTEs carry "loc_ind=", with P picks) are correlated channel by channel
// with a scanned record, the correlation rows stacked over a grid of location offsets around the
// template's position, and stacked peaks that pass the CC and SNR thresholds become detections with a
// position, P picks and a moment magnitude. Detections go into the record (rewritten as SEG-2, with
// "_%02d.sg2" siblings for further events), the run log and the catalogue "ML_detect.ps0".
//
// The runs feed numbered records of a folder ("%s%06d.sg2") or windows of one long record to the
// detector. Folders are joined to file names (they carry their trailing separator); the process's
// current folder is never changed. Everything runs on the calling thread; the correlation rows and
// the grid search are shared out over cores, with the same detections as one core gives.

#include "ae/correlation_spectra.h"
#include "ae/match_params.h"
#include "core/vector3d.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct FileHeader;
class QZ_WaveData;
class QZ_WaveDataSeg2;

// One candidate event of the record being matched.
struct MatchDetection {
    std::int32_t ix = 0; // grid indices of the location offset
    std::int32_t iy = 0;
    std::int32_t iz = 0;
    std::int32_t templateIndex = -1; // slot of the template that found it; -1 once removed as a duplicate
    float CC = 0.0f;                 // stacked correlation at the peak
    float SNR1 = 0.0f;               // signal-to-noise ratios before and after the peak
    float SNR2 = 0.0f;
    double time = 0.0;    // peak lag x sample interval
    float Mw = 0.0f;      // moment magnitude (0 until the output stage computes it)
    std::int64_t lag = 0; // peak index in the stacked correlation trace
};

// Template slots: a loaded record, or only its event number and path when loaded on demand.
using TemplateSlots = std::vector<std::unique_ptr<QZ_WaveDataSeg2>>;

// Mean of |values[i]| for i from first to last inclusive; 0 for an empty range.
float MeanAbsRange(int first, int last, const float* values);

// The detection mark of an earlier run removed from a COMMENTS text: the word holding "tected" up to
// the end of its line; what stands before and after it stays. A text left empty becomes " ".
std::string RemoveDetectionMark(const std::string& comments);

class QZ_MatchLocate {
public:
    QZ_MatchLocate();
    ~QZ_MatchLocate();
    QZ_MatchLocate(const QZ_MatchLocate&) = delete;
    QZ_MatchLocate& operator=(const QZ_MatchLocate&) = delete;

    // ---- Run log ----
    // Closes an open log and opens the path for writing; 1 (the log stays closed when the path cannot
    // be made, and every log line is then skipped).
    int OpenLog(const std::string& path);
    // Closes the log and reopens it for appending, so that a complete log survives an abort.
    void FlushLog();
    void CloseLog();
    bool IsLogOpen() const { return log_ != nullptr; }

    // ---- Parameter files (ae/match_params.h) ----
    int WriteParams(const std::string& path, const MatchLocateParams& params);
    int ReadParams(const std::string& path, MatchLocateParams& params);

    // ---- Runs ----
    // Scans the numbered records firstFile .. lastFile of the waveform folder against the templates of
    // the template folder; a waveform path containing ".lng" is a long record (ScanLongRecord). Returns
    // the number of records with detections. Changes params: the template count becomes the number of
    // slots filled, and the P velocities those of the last record's NOTE.
    int Scan(const std::string& waveformFolder, const std::string& templateFolder, MatchLocateParams& params);
    // The same over windows of one long record; the number of windows with detections.
    int ScanLongRecord(const std::string& path, const std::string& templateFolder, MatchLocateParams& params);
    // The template slots of the folder's "*.sg2" files in name order, within the index range; with a
    // negative template count only the first is loaded and the others on demand. The template count of
    // params becomes the number of slots filled.
    TemplateSlots LoadTemplates(const std::string& templateFolder, MatchLocateParams& params);

    // ---- Matching one record ----
    // Sizes the run arrays from a reference template: its trace count is the channel count, its trace 0
    // gives the sample interval and the lag count. False (nothing allocated) when the reference has no
    // traces, a sample interval that is not positive, or is too short for the correlation window.
    bool AllocateRunArrays(const QZ_WaveData& reference, const MatchLocateParams& params);
    void FreeRunArrays();
    bool HasRunArrays() const { return lagCount_ > 0; }

    // Matches a loaded (and, when the corners are ordered, band-passed) record against the first count
    // template slots and writes its outputs. 1 when at least one detection was written; 0 when none was,
    // when the run arrays are not allocated, or when the catalogue could not be opened (nothing written).
    // A record or template whose traces do not hold the windows is skipped with a log line.
    int MatchRecord(QZ_WaveData& record, TemplateSlots& templates, int count, MatchLocateParams& params);

    // ---- What the last match left (for the panel and tests) ----
    const std::vector<MatchDetection>& GetDetections() const { return detections_; }
    int GetChannelCount() const { return channelCount_; }
    int GetWindowSamples() const { return windowSamples_; }
    int GetBeforeSamples() const { return beforeSamples_; }
    int GetLagCount() const { return lagCount_; }
    float GetSampleInterval() const { return dt_; }

    // How often and how long (units of 1/1024 s) the catalogue is tried before a record's result is
    // dropped; 10 tries about half a second apart unless set.
    void SetCatalogueRetry(int tries, int waitUnits);

private:
    struct TemplateChannels;
    struct Candidate;
    struct OffsetGrid;
    struct PreparedTemplate;

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The used channels, their slowness vectors and the pick range of a template; false (with a log
    // line where the template is unusable rather than unlocated) when it cannot be matched.
    bool SelectChannels(const QZ_WaveData& tpl, int slot, const MatchLocateParams& params,
                        TemplateChannels& out);
    // The stack of a template's rows (lagCount_ apart) shifted for the offset.
    void StackAt(const TemplateChannels& ch, const float* rows, int nCC, const QZ_Vector3D& offset,
                 float* stack) const;
    void ScanPeaks(const float* stack, int nCC, float threshold, float snrThreshold,
                   std::vector<Candidate>& out) const;
    void WriteCorrelationSet(const std::string& name, const float* data, int rows, int nCC);
    // Loads a template slot on demand, chooses its channels and lags and gives it its rows of the batch;
    // its log lines are kept with it.
    void PrepareTemplate(const QZ_WaveData& record, TemplateSlots& templates, int k, int slot,
                         const MatchLocateParams& params, PreparedTemplate& out);
    // Every usable template's correlation rows from the record's spectra, over the cores.
    void ComputeRows(const QZ_WaveData& record, std::vector<PreparedTemplate>& batch,
                     const MatchLocateParams& params) const;
    // Every usable template's stacks over the offset grid and their peaks, over the cores.
    void SearchGrid(std::vector<PreparedTemplate>& batch, const OffsetGrid& grid, float threshold,
                    const MatchLocateParams& params) const;
    // Writes a template's log lines, outputs and candidates into the detections in grid order; its best
    // correlation.
    float TakeResults(PreparedTemplate& pt, int k, const OffsetGrid& grid, const MatchLocateParams& params);
    // The SAC set of a template's rows and their stack for the offset.
    void WriteStackSet(const PreparedTemplate& pt, const QZ_Vector3D& offset, const std::string& name);
    void MergeCandidates(const PreparedTemplate& pt, int k, const OffsetGrid& grid,
                         const MatchLocateParams& params);
    // Logs the detections template k holds; their best correlation.
    float LogTemplateDetections(int k, const OffsetGrid& grid);

    // ---- The steps of MatchRecord ----
    // The CC a detection must pass: the threshold, or the CC of an earlier detection in the COMMENTS.
    float DetectionThreshold(const FileHeader& fh, const MatchLocateParams& params);
    // Sizes the record's spectra, channel by channel; the (channel, block) pairs still to transform.
    std::vector<std::pair<int, std::int64_t>> ReserveSpectra(const QZ_WaveData& record,
                                                             const MatchLocateParams& params);
    // The templates matched together, as many as the batch's rows allow (rows_ sized for them).
    int BatchSize(int count);
    void PrepareWhileSpectraAreMade(const QZ_WaveData& record, TemplateSlots& templates, int k0,
                                    std::vector<PreparedTemplate>& prepared,
                                    const std::vector<std::pair<int, std::int64_t>>& blocks,
                                    const MatchLocateParams& params);
    // The detections of the first count templates, batch by batch.
    void MatchTemplates(const QZ_WaveData& record, TemplateSlots& templates, int count, float threshold,
                        const MatchLocateParams& params);
    // Of entries closer than the interevent time the best stays; the number marked removed.
    int KeepBestOfCloseDetections(const MatchLocateParams& params);
    // Opens the run log, loads and filters the templates and sizes the run arrays from the reference
    // slot; false (log closed, nothing left allocated) when no run can be made.
    bool StartRun(const std::string& templateFolder, MatchLocateParams& params, int reference,
                  TemplateSlots& slots);
    // Frees the run and gives a finished log its "_OK.txt" ending.
    void EndRun(TemplateSlots& slots, int scanned, int detected);
    int WriteOutputs(QZ_WaveData& record, TemplateSlots& templates, MatchLocateParams& params);

    std::FILE* log_ = nullptr;
    std::string* capture_ = nullptr; // while set, log lines are kept here
    std::string logPath_;
    int channelCount_ = 0;
    int windowSamples_ = 0;
    int beforeSamples_ = 0;
    int longSnrSamples_ = 0;
    int shortSnrSamples_ = 0;
    int lagCount_ = 0;
    float dt_ = 0.0f;
    std::vector<float> rows_; // per template of a batch, (channel count + 1) rows of lag count
    std::vector<CorrelationSpectra> spectra_; // of the record being matched, one per channel
    std::vector<float> ratios_;
    std::vector<std::string> labels_;
    std::vector<MatchDetection> detections_;
    double startDays_ = 0.0;
    bool bandPassed_ = false;
    int catalogueTries_ = 10;
    int catalogueWait_ = 500;
};
