#pragma once
// The record session: everything a waveform document holds that is not a widget, and the one editor
// of its records. The document owns one (plot/ui/session_document.h) and forwards to it; every view,
// pane and panel reaches the records through it.
//
// What it holds: the target record (the open file) and an optional reference record, the selected
// and the compare trace, the display order and the per-trace show flags, two data tables, the AE
// locator, a Butterworth filter, a colour-rank table, an AR analyser, the latest spectra and wavelet
// result, and the settings of the spectrum, particle-motion and wavelet views; besides these the
// document's path name and title as its record commands set them.
//
// The edit rule. Every operation of the sections marked "edits" changes the target and
//   * counts once: the target's modification counter ends one above what it was before, whatever the
//     record's own operations counted; a failed edit leaves it as it was;
//   * keeps an undo copy only where it says "undo copy" (Edit > Undo restores the last one);
//   * answers the ViewUpdateHint its command sends, or kHintNone when it failed (or when its command
//     updates no view, where it says so). The answer is [[nodiscard]]: it is meant for the views.
// The caller hands the answer to its document, the one caller of the framework's UpdateAllViews:
//     SessionDocument* doc = SessionDocument::Of(view);
//     doc->UpdateViews(doc->Session().RemoveDc(first, last, false));
// No view touches the counter, the undo copy or UpdateAllViews. Settings (the target's WaveDisplay,
// its auto-mark window, the colour-rank table, the settings records) are the views' to set and count
// nothing; operations marked "reads" change no record; "series" operations load other records of the
// target's series (or walk them) without counting.

#include "session/view_hint.h"
#include "wave/spectrum_settings.h"
#include "wave/tsana.h"
#include "wave/wavelet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AELocator;
class CAEHypo;
class ColorRankTable;
class QZ_ButterworthFilter;
class QZ_MultiVarObj;
class QZ_WaveData;
class QZ_WaveDataAE;
class QZ_WaveTrace;
struct FileHeader;
struct WaveDisplay;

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

// The samples of the particle-motion window that every component holds: absolute first sample and
// count (0 when the traces name no trace or the window lies outside them).
struct MotionSpan {
    std::int64_t first = 0;
    int count = 0;
};

inline constexpr int kDocumentTraceSlots = 8192;

// What the owner of a session hears of the names its operations give the document.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // The document's path becomes path, which heads the recent-file list (its title the file name).
    virtual void SessionPathChanged(const std::string& path) = 0;
    // The document's title becomes title.
    virtual void SessionTitleChanged(const std::string& title) = 0;
};

// Called after each file of a long series run (the name it wrote or gave), so that the view can
// repaint; may be empty.
using SeriesProgress = std::function<void(const std::string& name)>;

class RecordSession {
public:
    RecordSession();
    ~RecordSession();
    RecordSession(const RecordSession&) = delete;
    RecordSession& operator=(const RecordSession&) = delete;

    // ---- The document's name ----
    // The listener (null for none) hears every name change below; the document tells the session the
    // names the framework gives it with KeepName.
    void SetListener(SessionListener* listener) { listener_ = listener; }
    void KeepName(const std::string& path, const std::string& title);
    const std::string& GetPathName() const { return path_; }
    const std::string& GetTitle() const { return title_; }

    // ---- Records (settings: nothing counts) ----
    QZ_WaveData* GetWaveData() const { return target_.get(); }
    // A record in the place of the target (null deletes it); nothing else changes.
    void SetWaveData(std::unique_ptr<QZ_WaveData> record);
    QZ_WaveData* GetReference() const { return reference_.get(); }
    void SetReference(std::unique_ptr<QZ_WaveData> record);
    // The target as an AE record, and its locator; null for another record or one without a set-up.
    QZ_WaveDataAE* GetAeRecord() const;
    AELocator* GetRecordLocator() const;
    // The target's display settings reset and the display order the list order.
    void ResetView();

    // ---- Accessors (valid for the session's life; most assume a target) ----
    int GetTraceCount() const;
    QZ_WaveTrace* GetTrace(int i) const;
    // The trace at display position i (the display order's entry i); null when there is none.
    QZ_WaveTrace* GetTraceInOrder(int i) const;
    // Samples of trace i; 0 without that trace.
    int GetTraceSampleCount(int i) const;
    int GetSelectedIndex() const { return selectedTrace_; }
    QZ_WaveTrace* GetSelectedTrace() const { return GetTrace(selectedTrace_); }
    // Trace i becomes the selected one: above the last trace 0, below 0 the last trace.
    void SelectTrace(int i);
    int GetCompareIndex() const { return compareTrace_; }
    void SetCompareIndex(int i) { compareTrace_ = i; }
    // The target's trace at the compare index.
    QZ_WaveTrace* GetCompareTrace() const { return GetTrace(compareTrace_); }
    WaveDisplay* GetDisplay() const;
    FileHeader* GetFileHeader() const;
    QZ_MultiVarObj* GetMultiVar() const { return currentTable_; }
    SpectrumSettings* GetSpectrumSettings() { return &spectrumSettings_; }
    MotionSettings* GetMotionSettings() { return &motionSettings_; }
    WaveletSettings* GetWaveletSettings() { return &waveletSettings_; }
    // Display position -> trace index, and the per-trace show flags (8192 entries each).
    const int* GetDisplayOrder() const { return displayOrder_.data(); }
    const std::uint8_t* GetShowFlags() const { return showFlags_.data(); }
    void SetShowFlag(int i, bool shown);
    ColorRankTable* GetColorRankTable() const { return rankTable_.get(); }
    CAEHypo* GetLocator() const { return locator_.get(); }
    QZ_ButterworthFilter* GetFilter() const { return filter_.get(); }
    QZ_TSanaAR& GetAnalyser() { return analyser_; }
    QZ_Wavelet* GetWavelet() const { return wavelet_.get(); }
    const std::vector<float>& GetSelectedSpectrum() const { return selectedSpectrum_; }
    const std::vector<float>& GetCompareSpectrum() const { return compareSpectrum_; }
    int GetSpectrumFirstSample() const { return spectrumFirstSample_; }
    int GetSpectrumSegmentLength() const { return spectrumSegmentLength_; }
    int GetSpectrumWindowKind() const { return spectrumWindowKind_; }

    // ---- Saving ----
    // File > Save (the document's save): a path ending in "sg2" or "txt" is saved under itself, any
    // other gets the ending ".sg2" after the question "Save to SEG2 format file :" (No writes nothing).
    // The target's save by ending writes it; then the document's path and title are the written file's
    // and the counter is 0. False, with path, title and counter as they were, when asked No, without a
    // target or when the write fails.
    bool SaveDocument(const std::string& path);
    // True while the target holds edits that are not saved (its counter above 0).
    bool IsModified() const;
    // The target's SaveAs; on success the document's path is the new one and its title the whole path,
    // except for a SAC save, which writes one time-named file per trace beside the path: the names stay
    // and status pane 0 says what was written. 1, or 0 with nothing changed (the counter too).
    int SaveWaveAs(const std::string& path, int variant, int firstSample, int sampleCount);
    // Asks "Save changes to " the target's file name when it has unsaved edits; Yes saves it in place.
    void AskSaveTarget();

    // ---- Trace list (edits, each after an undo copy; each resets the display order to the list order) ----
    // The file's traces appended by the target's own reader (samples first .. last).
    // kHintTracesChanged; kHintNone when the read fails.
    [[nodiscard]] ViewUpdateHint AddTracesFromFile(const std::string& path, std::int64_t first,
                                                   std::int64_t last);
    // Traces first .. last (one-based, cut to the file's count) of a file dropped on the waveform view.
    // kHintTracesChanged; kHintNone when the file gives no traces.
    [[nodiscard]] ViewUpdateHint AddFileTraces(const std::string& path, int first, int last);
    // A trace combined from traces a .. b by the mode (AddCombinedTrace), after trace b.
    // kHintTracesChanged; kHintNone at 8192 traces or when b names no trace.
    [[nodiscard]] ViewUpdateHint AddTrace(int a, int b, float factor, int mode);
    // A copy of the trace before (or after) the trace at pos. kHintTracesChanged; kHintNone when
    // nothing was inserted.
    [[nodiscard]] ViewUpdateHint PasteTrace(const QZ_WaveTrace* trace, int pos, bool after);
    // Removes trace i. kHintTracesChanged; kHintNone when i names no trace.
    [[nodiscard]] ViewUpdateHint RemoveTrace(int i);
    // Removes the selected trace; when traces remain and the selection is past the new end, the last
    // one is selected. kHintTracesChanged; kHintNone without traces.
    [[nodiscard]] ViewUpdateHint RemoveSelectedTrace();
    // Remove Traces...: the trace at from - 1 (one-based from) removed to - from + 1 times, stopping once
    // none is left there; then, when from >= the selected index, trace from - 1 is selected (with
    // SelectTrace's wrap-around). Counts once when a trace went. kHintTracesChanged, also when nothing
    // was removed; kHintNone without a target.
    [[nodiscard]] ViewUpdateHint RemoveTraces(int from, int to);

    // ---- Samples (edits; those up to UnifyDelays after an undo copy) ----
    // The mean of samples first .. last removed from the selected trace, or from every trace.
    // kHintTracesChanged; kHintNone without the trace.
    [[nodiscard]] ViewUpdateHint RemoveDc(std::int64_t first, std::int64_t last, bool all);
    // A running mean of the width over samples first .. last - 1 of the selected trace or every trace.
    // kHintWaves; kHintNone for a width below 2 or without the trace.
    [[nodiscard]] ViewUpdateHint Smooth(std::int64_t first, std::int64_t last, bool all, int width);
    // Samples first .. last of the selected trace copied into every trace. kHintTracesChanged;
    // kHintNone without the trace.
    [[nodiscard]] ViewUpdateHint CopyToAllTraces(std::int64_t first, std::int64_t last);
    // The selected trace integrated or differentiated, or every trace (the value title relabelled).
    // kHintAll; kHintNone without the trace (or record).
    [[nodiscard]] ViewUpdateHint IntegrateSelected();
    [[nodiscard]] ViewUpdateHint DifferentiateSelected();
    [[nodiscard]] ViewUpdateHint IntegrateAll();
    [[nodiscard]] ViewUpdateHint DifferentiateAll();
    // Every trace brought to the smallest delay. kHintWaves; kHintNone when nothing changed.
    [[nodiscard]] ViewUpdateHint UnifyDelays();
    // The reference's samples subtracted trace by trace, as far as both records reach. Its command
    // updates no view: kHintNone also when it was made (a target and a reference with traces).
    [[nodiscard]] ViewUpdateHint SubtractReference();
    // Trace i filtered in place with the designed filter. kHintFiltered; kHintNone without that trace.
    [[nodiscard]] ViewUpdateHint FilterTrace(int i);
    // Traces first .. last (one-based) replaced by their cross-correlation with trace ref, after an
    // undo copy when undoCopy. kHintWaves; kHintNone when the numbers are out of range.
    [[nodiscard]] ViewUpdateHint CorrelateTraces(int first, int last, int ref, bool undoCopy);
    // Edit > Undo: the record as its last undo copy left it. kHintRecordChanged; kHintNone without an
    // undo copy.
    [[nodiscard]] ViewUpdateHint Undo();
    bool HasUndo() const;
    // The header grid's edits: record-header field row (0 .. 15) or trace-header field row (0 .. 27)
    // of the selected trace from the text, by the field's own setter. Their command updates no view:
    // kHintNone; nothing changes (and nothing counts) without a target, or without a selected trace.
    [[nodiscard]] ViewUpdateHint SetFileFieldText(int row, const std::string& text);
    [[nodiscard]] ViewUpdateHint SetTraceFieldText(int row, const std::string& text);
    // The amplitude correction: every sample of the selected trace times the factor.
    // kHintWaves | kHintTrace; kHintNone for the factor 1 (nothing counts) or without the trace.
    [[nodiscard]] ViewUpdateHint ScaleSelectedTrace(float factor);
    // An edit that a sheet made in the target's place (the plot property sheet's OK) counts once.
    // The hint given; kHintNone without a target.
    [[nodiscard]] ViewUpdateHint CountEdit(ViewUpdateHint hint);

    // ---- Picks and location (edits) ----
    // Shift-click: the selected trace's P pick at the absolute sample with signal-to-noise ratio 10,
    // and the pick amplitude measured from it (the amplitude and the delay to its peak in seconds
    // into the out arguments). kHintRecordChanged; kHintNone without the trace.
    [[nodiscard]] ViewUpdateHint PickSelectedTrace(std::int64_t sample, float* amplitude, float* delay);
    // Ctrl-click: full grid search (mode 5, 50 points each way, half-width 0.5, S/N at least 2) over
    // the traces' current picks. kHintRecordChanged; kHintNone without a locator.
    [[nodiscard]] ViewUpdateHint LocateFromPicks();
    // Auto Pickup: AR-AIC picks on every trace in the shown window (in reduced-time windows with a
    // reduction velocity); with the locator's event file open also the receivers and the picks of its
    // event. kHintWaves; kHintNone without a target.
    [[nodiscard]] ViewUpdateHint AutoPickup();
    // AE > Hypocenter determination: picks and locates the shown window's event, writes the origin
    // date and time into the event and, for M > 0 channels, the arrivals into the traces and
    // "Located M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f" into the comments; with autoSave also the event
    // into the event file. One edit. kHintRecordChanged; kHintNone without a locator. Its pick-up is
    // Auto Pickup's (not for a set-up that locates straight from the shown window), whose hint the
    // views are sent first: pickupHint gets kHintWaves then, else kHintNone.
    [[nodiscard]] ViewUpdateHint LocateEvent(bool autoSave, ViewUpdateHint* pickupHint = nullptr);
    // Mask as shooting trace: the event record applied with the selected trace as source, the note
    // "SHOOTING: %02d", the record saved (variant 1) as its path without the last three characters and
    // "s%02d". Counts once after that save (the file is not the record's own). kHintShootingMark;
    // kHintNone without a locator.
    [[nodiscard]] ViewUpdateHint MaskShootingTrace();
    // AE > Load PAD file: the target's own location set-up (a setting). False without an AE record or
    // when it does not read.
    bool LoadPad(const std::string& path);

    // ---- The comparison pane: the selected trace against the reference trace (edits) ----
    // The selection is the display's (compareFirst .. compareEnd); referenceStart is the first sample
    // of the reference window, which the pane keeps.
    // The reference trace: with a reference record its trace at the selected index (null when that
    // record has no trace there), else the compare trace.
    QZ_WaveTrace* GetReferenceTrace() const;
    // Match Ref-Sel.: the selected trace's P pick at selection start + (the reference's P pick -
    // referenceStart), S/N ratio 10. kHintCompareEdit; kHintNone without both traces.
    [[nodiscard]] ViewUpdateHint MatchReferencePick(int referenceStart);
    // Ctrl-release: that pick, then the reference's S/N ratio and ratio as the pick amplitude
    // (AMPPICKUP). kHintTraceHeader; kHintNone without both traces.
    [[nodiscard]] ViewUpdateHint TakeReferencePick(int referenceStart, double ratio);
    // Shift-click: the selected trace's P pick at the sample, S/N ratio 10. kHintCompareEdit;
    // kHintNone without the trace.
    [[nodiscard]] ViewUpdateHint PlaceComparePick(std::int64_t sample);
    // Set weight of Pick: the selected trace's S/N ratio (0, 5 and 10 are the weights 0, 0.5 and 1).
    // kHintWaves | kHintCompare; kHintNone without the trace.
    [[nodiscard]] ViewUpdateHint SetPickWeight(double snRatio);
    // Set relative amplitude: the selected trace's AMPPICKUP. kHintTraceHeader; kHintNone without it.
    [[nodiscard]] ViewUpdateHint SetRelativeAmplitude(double ratio);
    // Remove Waves using Ref.: the reference window scaled to the selection's (RemoveScaledReference,
    // wave/trace_compare.h) taken off the whole selected trace. kHintWaves | kHintCompare; kHintNone
    // without both traces or when the reference window is empty.
    [[nodiscard]] ViewUpdateHint RemoveWavesUsingReference(int referenceStart);
    // With a reference record, the shown window starts 50 samples before the reference trace's P pick
    // (not before sample 0): a setting. False, nothing changed, without a reference record or trace.
    bool ShowReferencePick();

    // ---- Series of records (series: the loaded record changes, nothing counts) ----
    // Steps through the target's series (the record's OpenNextEvent with step and action); the
    // document's path is the target's and its title its file name. A long record (".lng") steps by
    // windows of trace 0's length, its event number counting the windows; path and title stay, and a
    // failed read leaves the window and its number as they were. kHintRecordChanged; kHintNone when no
    // record was loaded.
    [[nodiscard]] ViewUpdateHint StepRecord(int step, int action);
    [[nodiscard]] ViewUpdateHint NextRecord() { return StepRecord(1, 0); }
    // Loads event n: a long record's, a four-card set's or a card file's window n, else the numbered
    // file of event n beside the current one (EventFileName), whose path and title the document then
    // takes. A missing file, or a name too short for its pattern, sounds the stop beep. The windows of
    // long records and four-card sets are as long as the locator's detection depth (2048 when 0).
    // kHintRecordChanged; kHintNone when nothing was loaded.
    [[nodiscard]] ViewUpdateHint LoadEvent(int n);
    // Load AE#: LoadEvent, and the loaded record counts one edit, as the command always did.
    [[nodiscard]] ViewUpdateHint LoadEventNumber(int n);
    // The target's file in 16-bit words (the "Load AE#" dialog's size); 0 when it cannot be read.
    std::int64_t TargetFileWords() const;
    // "+Next": the following files appended (at most 60); the document's path is the target's, its
    // title the file name. kHintRecordChanged, also when nothing followed; kHintNone without a target.
    [[nodiscard]] ViewUpdateHint AppendNextFiles();
    // Next VM (pos 1), Next noise (2): the record's SeekNextEvent; when found the document's title is
    // the record's path. kHintRecordChanged; kHintNone when nothing was found.
    [[nodiscard]] ViewUpdateHint SeekNextEvent(int pos);
    // Automatic marking from the record on: each following numbered file is loaded and, by its class,
    // renamed "X_%06d.sg2" (noise) or "S_%06d.sg2" (VM) in its folder, the new name in status pane 0.
    // A file whose new name is taken keeps its name. Both and Vm ask "Are you sure to exit the loop?"
    // when input waits; Yes stops. The number of files renamed.
    enum class MarkKind { Both, Noise, Vm };
    int AutoMarkSeries(MarkKind kind, const SeriesProgress& progress = {});
    // Renames the current and following files "%03d_P%02d.<ending>" (*runNumber, each channel of the
    // list "16,17,..." in turn, the number growing after each round) until no record follows; a taken
    // name leaves that file alone. The number of files renamed.
    int RenameShootingRun(const std::string& channels, int* runNumber, const SeriesProgress& progress = {});
    // Transform AEhypo information: each record from this one on gets its event record applied and is
    // saved in place (variant 1), its path in status pane 0, until no record follows.
    void TransformAeHypo(const SeriesProgress& progress = {});

    // ---- The utility panel's runs over the record ----
    // Spline envelopes of every trace (segments, order). kHintWaves; kHintNone without traces.
    [[nodiscard]] ViewUpdateHint EnvelopeAll(int segments, int order);
    // Automatic gain control of every trace over windows of `window` samples. Its command updates no
    // view: kHintNone also when it was made.
    [[nodiscard]] ViewUpdateHint AutoGainAll(int window);
    // The pick amplitude of every trace at its P pick. Its command updates no view (kHintNone).
    [[nodiscard]] ViewUpdateHint MeasurePickAmplitudes();
    // Every trace low-passed at fc, one design from trace 0's sample interval. kHintAll; kHintNone
    // without traces.
    [[nodiscard]] ViewUpdateHint LowPassAll(float fc);
    // Every trace whose show flag is clear removed, last first, and the show flags of those left set.
    // kHintAll; kHintNone when every trace was shown.
    [[nodiscard]] ViewUpdateHint RemoveHiddenTraces();
    // Series: the loaded and every following event file shifted in time by seconds and saved in
    // place (QZ_WaveData::CorrectEventTimes); the document then names the record the run ended on. The
    // number of files written.
    int CorrectEventTimes(double seconds);
    // Series: receiver trace r (0-based) of the loaded and every following event whose source trace s
    // spans less than threshold, in a new record; the document names the record the run ended on. Null
    // when no event gave one.
    std::unique_ptr<QZ_WaveData> CollectTraceAcrossEvents(int s, int r, float threshold);
    // Reads: copies of the traces whose LINE_ID contains key, in a new record; null when none.
    std::unique_ptr<QZ_WaveData> ExtractByLineId(const std::string& key) const;

    // ---- Reference and target (loads: nothing counts) ----
    // The file read through the open road (formats/registry.h) into the target's place (after
    // AskSaveTarget); the document's path is the file's, its title PairTitle. False, the target and
    // names as they were, when it does not read.
    bool OpenTarget(const std::string& path);
    // The file read through the open road as the reference (display reset); the title PairTitle.
    // False when it does not read: the old reference is gone and an empty record stands in its place.
    bool OpenReference(const std::string& path);
    // Target and reference exchanged (after AskSaveTarget); the new target keeps the old one's display
    // settings; the document's path is the new target's, its title "Ref:<file> - Trg:<file>". False
    // without both records.
    bool SwapTargetReference();
    // "<reference file> - <target file>", or the target's file name alone.
    std::string PairTitle() const;

    // ---- Analyses (reads; the results stay in the session) ----
    // Power spectra of the selected and the compare trace over 4 m samples of the shown window (m 0:
    // the largest power of two with 4 m at most the shown count, 16 at least).
    void ComputeSpectra(int m, int windowKind, int normalise);
    // The filter for band edges in Hz (of the selected trace's sampling).
    void DesignFilter(int type, float f1, float f2, float f3, float f4, float p5, float p6);
    // The wavelet transform of the selected trace's shown window, by the wavelet settings.
    void ComputeWavelet();
    // One step of the particle-motion animation: -1 back, 0 to the start, 1 forward, 2 to the end.
    void StepAnimation(int direction);
    // Semblance over channels first .. last (one-based) for slownesses min .. max in steps, windows of
    // `window` seconds every `timeStep` seconds, into out (one trace per slowness), its note naming the
    // document's title. 1, or 0 for a window below 5 samples, a step below one sample, channels outside
    // the record or no memory.
    int SemblanceScan(int first, int last, float step, float maximum, float minimum, float timeStep,
                      float window, QZ_WaveData* out, int scattered) const;
    // The target resampled into out: for f >= 1 every f samples averaged into one, for f <= 0 -f
    // samples interpolated per interval. Every trace takes trace 0's count; samples past a shorter
    // trace's end count as 0. 1, or 0 (out as the failed step left it) without traces or memory.
    int Resample(int factor, QZ_WaveData* out) const;
    // With byPick the display order by P pick (traces without a pick last), else the list order (a
    // setting). kHintWaves.
    [[nodiscard]] ViewUpdateHint SortTraces(bool byPick);
    // The selected trace's header (its SAC header copied, never shared; no station link) and as many
    // samples as clip holds, into clip. False without a selected trace.
    bool CopySelectedTrace(QZ_WaveTrace& clip) const;

    // ---- Files from the record (reads) ----
    // Separate 3-component records: traces 0, 3, 6 ... into "_C1.sg2", 1, 4, ... into "_C2.sg2",
    // 2, 5, ... into "_C3.sg2" beside the record. The names written, in that order.
    std::vector<std::string> SeparateComponents() const;

    // ---- Particle motion (reads, except the rotation) ----
    // True when the first component-count trace numbers of m (x, y, z) name traces of the target.
    bool MotionTracesValid(const MotionSettings& m) const;
    // The window of m (position and length from the shown-window start) as far as all components
    // hold samples; empty while the trace numbers name no trace.
    MotionSpan GetMotionSpan(const MotionSettings& m) const;
    MotionSpan GetMotionSpan() const { return GetMotionSpan(motionSettings_); }
    // The largest range bound of the three components (each its header MAX, or |MIN| when that is at
    // least MAX); 0 without valid traces or for flat ones.
    double MotionRangeBound() const;
    // The mean direction of the motion over the window of m: each sample (X, Y, Z) descaled, with
    // |(X, Y, Z)| and |Z| at least 0.001, adds (X, Y, Z) / length turned to Z >= 0. Its azimuth from x
    // and angle from +z in degrees; false (both unchanged) when no sample counted, the component
    // count is not 3 or the traces name no trace.
    bool MotionPolarization(const MotionSettings& m, float& azimuth, float& dip) const;
    // The three components rotated in place (stored samples, single precision) by the settings'
    // azimuth a about z, then by the dip e: Y' = Y cos a - X sin a, X1 = X cos a + Y sin a,
    // X' = X1 cos e + Z sin e, Z' = Z cos e - X1 sin e, over the shortest component. Neither counted
    // nor kept for undo. kHintMotionEdit, or kHintNone without three valid components.
    [[nodiscard]] ViewUpdateHint RotateMotionTraces();
    // The series from the loaded record on (series), one file per record: SEG-2 "%s%06d.sg2" (32-bit
    // integers, start time earlier by shift seconds), text or AE files; or one list of event times.
    // Each gives the last event number and shows its progress in status pane 0.
    int ExportEventsSeg2(const std::string& prefix, int unused, float shift);
    int ExportEventsText(const std::string& prefix, int kind);
    int WriteEventTimeList(const std::string& path);

private:
    // The edit rule around op (true when it changed the target): the counter one above what it was,
    // and the hint; kHintNone, the counter as it was, when there is no target or op failed.
    ViewUpdateHint Edit(ViewUpdateHint hint, const std::function<bool()>& op);
    // Edit after an undo copy of the target; a failed op leaves the undo copy as it was.
    ViewUpdateHint EditWithUndo(ViewUpdateHint hint, const std::function<bool()>& op);
    // An edit of the selected trace alone; kHintNone without one.
    ViewUpdateHint EditSelectedTrace(ViewUpdateHint hint, void (*edit)(QZ_WaveTrace&));
    void ResetOrder();
    void NamePath(const std::string& path);
    void NameTitle(const std::string& title);
    // True when the document's path ends ".lng" (any case): a long record, read window by window.
    bool IsLongRecord() const;
    // The window [first, end) of the target's long record, and its step to the window step away.
    // 1, or 0 with the target as it was.
    int ReadLongWindow(std::int64_t first, std::int64_t end);
    int StepLongRecord(int step);
    // The locator's event gets the picks of the traces it has sensors and slots for.
    void StorePicks(AELocator& locator);
    void PickShownWindow();

    SessionListener* listener_ = nullptr;
    std::string path_;
    std::string title_;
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

// The name a save without a SEG-2 or text ending writes to: the file name's ending (from its last
// '.') replaced by ".sg2", or ".sg2" appended to a name without one.
std::string Seg2SaveName(const std::string& path);

// The file of event n beside the numbered file at path: for ".wav" the folder "%02d" of n / 1000
// and "%06d.wav" (a one-digit folder unpadded); else the 5 digits before the ending replaced by
// "%05d". Empty when the path is too short for its pattern (13 characters for ".wav", 5 digits
// before the ending otherwise).
std::string EventFileName(const std::string& path, int n);
