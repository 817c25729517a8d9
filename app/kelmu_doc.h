#pragma once
// The waveform document: one record (the target) read in the class its file name chooses, an
// optional reference record, and what every view of its frames shares: the selected trace, the
// display order and show flags, two data tables, the AE locator, a filter, a colour-rank table, an
// AR analyser, the latest wavelet result and the settings of the spectrum, particle-motion and
// wavelet views. Views are refreshed with UpdateAllViews(nullptr, hint), the hint a ViewUpdateHint.

#include "platform/command.h"
#include "platform/qt/document.h"
#include "wave/spectrum_settings.h"
#include "wave/tsana.h"
#include "wave/wavelet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAEHypo;
class ColorRankTable;
class QZ_ButterworthFilter;
class QZ_MultiVarObj;
class QZ_WaveData;
class QZ_WaveTrace;
struct FileHeader;
struct WaveDisplay;

// One bit per receiving pane; a pane acts when the hint is 0 or holds its bit (the graph view only
// on its own bit).
enum ViewUpdateHint : long {
    kHintWaves = 0x1,
    kHintSpectrum = 0x2,
    kHintCompare = 0x4,
    kHintTrace = 0x8,
    kHintTrace3 = 0x10,
    kHintTrace3Window = 0x20,
    kHintMotion = 0x40,
    kHint2Dary = 0x80,
    kHintTraceHeader = 0x100,
    kHintFileHeader = 0x200,
    kHintWavelet = 0x400,
    kHintGraph = 0x800,
    kHintMotionForm = 0x1000,
    kHintDataChanged = 0x4000,
};

// Whether a pane of that bit acts on the hint.
inline bool HintReaches(long hint, long bit) {
    return hint == 0 || (hint & bit) != 0;
}

// The particle-motion and animation settings.
struct MotionSettings {
    int xTrace = 0;
    int yTrace = 1;
    int zTrace = 2;
    int position = 0;    // first sample of the shown window
    int separation = 60; // mm, 0 .. 100
    int length = 100;    // samples, 1 .. 512
    int step = 5;        // samples (rotations: step x 0.2 degrees) per animation step
    float azimuth = -60.0f;
    float dip = 30.0f;
    int componentCount = 3;
    int threeD = 0;        // 0 particle motion in 2-D, 1 in 3-D
    int animationKind = 0; // 0 move the window, 1 "Rotate AZ", 2 "Rotate AD", 3 "Rotate Function"
};

inline constexpr int kDocumentTraceSlots = 8192;

class CKelmuDoc : public platform::Document {
public:
    CKelmuDoc();
    ~CKelmuDoc() override;

    // Chooses the record class by the name (formats/registry.h), reads the file and resets the view.
    // False, the document without a target, when the class cannot be made here or the read fails.
    bool OnOpenDocument(const std::string& path) override;
    // Saves under the path when it ends in "sg2" or "txt"; any other name is given the ending ".sg2"
    // after the question "Save to SEG2 format file :" (No writes nothing). The record's save by
    // ending writes it; then the path and title are the written file's and the record's counter is
    // 0. False, with path, title and counter as they were, when asked No or the write fails.
    bool OnSaveDocument(const std::string& path) override;
    // The record's SaveAs with the same arguments; on success the path is the new one, the title
    // the whole path. 1, or 0 with nothing changed.
    int SaveWaveAs(const std::string& path, int variant, int firstSample, int sampleCount);
    // Resets the record's display settings and the display order to the list order.
    void ResetView();
    // Trace i becomes the selected one: above the last trace 0, below 0 the last trace.
    void SelectTrace(int i);
    // Steps the target through its series of records (the record's OpenNextEvent with step and
    // action); on success the path is the target's and the title its file name: 1, else 0. A long
    // record (".lng") steps by windows of trace 0's length, its event number counting the windows;
    // path and title stay, and a failed read leaves the window and its number as they were.
    int StepRecord(int step, int action);
    int NextRecord() { return StepRecord(1, 0); }

    // Trace bookkeeping: on success the record counts one modification, the display order becomes the
    // list order and the answer is 1; 0 with nothing changed when the record's operation fails.
    // The file's traces appended by the target's own reader (samples first .. last).
    int AddTracesFromFile(const std::string& path, std::int64_t first, std::int64_t last);
    // A trace combined from traces a .. b by the mode (AddCombinedTrace), after trace b.
    int AddTrace(int a, int b, float factor, int mode);
    // A copy of the trace before (or after) the trace at pos.
    int PasteTrace(const QZ_WaveTrace* trace, int pos, bool after);
    // Removes trace i (one modification); the display order becomes the list order. The new count.
    int RemoveTrace(int i);
    // The mean of samples first .. last removed from the selected trace, or from every trace.
    int RemoveDc(std::int64_t first, std::int64_t last, bool all);
    // A running mean of the width over samples first .. last - 1 of the selected trace or every trace.
    int Smooth(std::int64_t first, std::int64_t last, bool all, int width);
    // The target resampled into out: for f >= 1 every f samples averaged into one, for f <= 0 -f
    // samples interpolated per interval. Every trace takes trace 0's count; samples past a shorter
    // trace's end count as 0. 1, or 0 (out as the failed step left it) without traces or memory.
    int Resample(int factor, QZ_WaveData* out) const;
    // With byPick the display order by P pick (traces without a pick last), else the list order.
    void SortTraces(bool byPick);

    // ---- Series of records, reference and target (app/kelmu_doc_records.cpp) ----
    // Loads event n of the series: a long record's, a four-card set's or a card file's window n, else
    // the numbered file of event n beside the current one (EventFileName). A missing file, or a name
    // too short for its pattern, sounds the stop beep and gives 0; else the read's result. The windows
    // of long records and four-card sets are as long as the locator's detection depth (2048 when 0).
    int LoadEvent(int n);
    // File > Referenc file: another record as target (the old one kept when the new one does not
    // read), a reference beside the target, and the two exchanged.
    void OnOpenTarget();
    void OnOpenReference();
    void OnSwapTargetReference();
    void OnUpdateSwap(platform::CmdUI& ui) const;
    // The reference in its place (tests and commands that make one).
    void SetReference(std::unique_ptr<QZ_WaveData> record);

    // ---- Operations the panes share (app/kelmu_doc_operations.cpp) ----
    // Samples of trace i; 0 without traces.
    int GetTraceSampleCount(int i) const;
    // Power spectra of the selected and the compare trace over 4 m samples of the shown window (m 0:
    // the largest power of two with 4 m at most the shown count, 16 at least).
    void ComputeSpectra(int m, int windowKind, int normalise);
    const std::vector<float>& GetSelectedSpectrum() const { return selectedSpectrum_; }
    const std::vector<float>& GetCompareSpectrum() const { return compareSpectrum_; }
    int GetSpectrumFirstSample() const { return spectrumFirstSample_; }
    int GetSpectrumSegmentLength() const { return spectrumSegmentLength_; }
    int GetCompareIndex() const { return compareTrace_; }
    void SetCompareIndex(int i) { compareTrace_ = i; }
    // The document's Butterworth filter for band edges in Hz (of the selected trace's sampling), and
    // trace i filtered in place: 1, or 0 without traces.
    void DesignFilter(int type, float f1, float f2, float f3, float f4, float p5, float p6);
    int FilterTrace(int i);
    QZ_ButterworthFilter* GetFilter() const { return filter_.get(); }
    // The wavelet transform of the selected trace's shown window, by the wavelet settings.
    void ComputeWavelet();
    QZ_Wavelet* GetWavelet() const { return wavelet_.get(); }
    // One step of the particle-motion animation: -1 back, 0 to the start, 1 forward, 2 to the end.
    void StepAnimation(int direction);
    // Semblance over channels first .. last (one-based) for slownesses min .. max in steps, windows of
    // `window` seconds every `timeStep` seconds, into out (one trace per slowness). 1, or 0 for a
    // window below 5 samples, a step below one sample, channels outside the record or no memory.
    int SemblanceScan(int first, int last, float step, float maximum, float minimum, float timeStep,
                      float window, QZ_WaveData* out, int scattered);
    // File > Separate 3-component records: traces 0, 3, 6 ... into "_C1.sg2", 1, 4, ... into "_C2.sg2",
    // 2, 5, ... into "_C3.sg2" beside the record, each opened once it is written.
    void OnSeparateComponents();
    // The series from the loaded record on, one file per record: SEG-2 "%s%06d.sg2" (32-bit integers,
    // start time earlier by shift seconds), text or AE files; or one list of event times. Each gives
    // the last event number.
    int ExportEventsSeg2(const std::string& prefix, int unused, float shift);
    int ExportEventsText(const std::string& prefix, int kind);
    int WriteEventTimeList(const std::string& path);

    QZ_WaveData* GetWaveData() const { return target_.get(); }
    // A command that loads another record puts it in the place of the target.
    void SetWaveData(std::unique_ptr<QZ_WaveData> record);
    QZ_WaveData* GetReference() const { return reference_.get(); }
    int GetTraceCount() const;
    QZ_WaveTrace* GetTrace(int i) const;
    int GetSelectedIndex() const { return selectedTrace_; }
    QZ_WaveTrace* GetSelectedTrace() const { return GetTrace(selectedTrace_); }
    WaveDisplay* GetDisplay() const;
    FileHeader* GetFileHeader() const;
    QZ_MultiVarObj* GetMultiVar() const { return currentTable_; }
    SpectrumSettings* GetSpectrumSettings() { return &spectrumSettings_; }
    MotionSettings* GetMotionSettings() { return &motionSettings_; }
    WaveletSettings* GetWaveletSettings() { return &waveletSettings_; }
    // Display position -> trace index, and the per-trace show flags (8192 entries each).
    const int* GetDisplayOrder() const { return displayOrder_.data(); }
    const std::uint8_t* GetShowFlags() const { return showFlags_.data(); }
    ColorRankTable* GetColorRankTable() const { return rankTable_.get(); }
    CAEHypo* GetLocator() const { return locator_.get(); }

private:
    // The commands of the series, reference and target files.
    void MapRecordCommands();
    // Asks "Save changes to " the target's file name when it has unsaved edits; Yes saves in place.
    void AskSaveTarget();
    // "<reference file> - <target file>", or the target's file name alone.
    std::string PairTitle() const;
    // True when the document's path ends ".lng" (any case): a long record, read window by window.
    bool IsLongRecord() const;
    // The window [first, end) of the target's long record, and its step to the window step away.
    // 1, or 0 with the target as it was.
    int ReadLongWindow(std::int64_t first, std::int64_t end);
    int StepLongRecord(int step);

    std::unique_ptr<QZ_WaveData> target_;
    std::unique_ptr<QZ_WaveData> reference_;
    int selectedTrace_ = 0;
    int compareTrace_ = 0;
    std::vector<int> displayOrder_;
    QZ_MultiVarObj* currentTable_ = nullptr;
    std::unique_ptr<QZ_MultiVarObj> firstTable_;
    std::unique_ptr<QZ_MultiVarObj> secondTable_;
    std::vector<std::uint8_t> showFlags_;
    std::unique_ptr<CAEHypo> locator_;
    std::unique_ptr<QZ_ButterworthFilter> filter_;
    std::vector<float> selectedSpectrum_;
    std::vector<float> compareSpectrum_;
    int spectrumFirstSample_ = 0;
    int spectrumSegmentLength_ = 0;
    int spectrumWindowKind_ = 0;
    MotionSettings motionSettings_;
    SpectrumSettings spectrumSettings_;
    std::unique_ptr<ColorRankTable> rankTable_;
    QZ_TSanaAR analyser_;
    std::unique_ptr<QZ_Wavelet> wavelet_;
    WaveletSettings waveletSettings_;
};

// The message of a failed open: the reason, with the path in front unless it already names the file.
std::string OpenFailureText(const std::string& path, const std::string& reason);

// The name a save without a SEG-2 or text ending writes to: the file name's ending (from its last
// '.') replaced by ".sg2", or ".sg2" appended to a name without one.
std::string Seg2SaveName(const std::string& path);

// The file of event n beside the numbered file at path: for ".wav" the folder "%02d" of n / 1000
// and "%06d.wav" (a one-digit folder unpadded); else the 5 digits before the ending replaced by
// "%05d". Empty when the path is too short for its pattern (13 characters for ".wav", 5 digits
// before the ending otherwise).
std::string EventFileName(const std::string& path, int n);
// The reader of a target or reference file: "sg2" and "dat" SEG-2, "txt" text, "EVT"/"CNT" WIN32,
// "EED" SEED, "GSE" GSE2.1, others as the open road chooses. Null when no class can read it.
std::unique_ptr<QZ_WaveData> MakeRecordForFile(const std::string& path);
