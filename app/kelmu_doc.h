#pragma once
// The waveform document: a session document (plot/ui/session_document.h) whose record session holds
// the target read in the class its file name chooses, an optional reference record, and what every
// view of its frames shares. The operations keep the names the document always had and forward to
// the session, which is the one editor of the records (session/record_session.h says what each
// changes and counts); the document adds the framework's open and save, its commands on the
// reference and target files, and the wait cursor of the long operations. Views make their edits in
// Session() and send the answer with UpdateViews.

#include "platform/command.h"
#include "plot/ui/session_document.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AEHypoLocator;

class CKelmuDoc : public SessionDocument {
public:
    CKelmuDoc();
    ~CKelmuDoc() override;

    // File > New: an acquisition record of the simulated digitizer, set up from the ".adc" file the
    // user picks (its defaults when the dialog is cancelled), opened, with its traces prepared.
    bool OnNewDocument() override;
    // Chooses the record class by the name (formats/registry.h), reads the file and resets the view.
    // False, the document without a target, when the class cannot be made here or the read fails.
    bool OnOpenDocument(const std::string& path) override;
    // RecordSession::SaveDocument.
    bool OnSaveDocument(const std::string& path) override;
    // RecordSession::SaveWaveAs; on success the framework's modified flag is cleared too.
    int SaveWaveAs(const std::string& path, int variant, int firstSample, int sampleCount);
    void ResetView() { Session().ResetView(); }
    void SelectTrace(int i) { Session().SelectTrace(i); }
    // RecordSession::StepRecord and NextRecord: 1 when a record was loaded, else 0.
    int StepRecord(int step, int action);
    int NextRecord() { return StepRecord(1, 0); }

    // Trace bookkeeping and sample edits (RecordSession's, each one edit): 1 on success, 0 with
    // nothing changed; RemoveTrace the new count (0 when i names no trace).
    int AddTracesFromFile(const std::string& path, std::int64_t first, std::int64_t last);
    // Traces first .. last (one-based, cut to the file's count) of a file dropped on the view.
    int AddFileTraces(const std::string& path, int first, int last);
    int AddTrace(int a, int b, float factor, int mode);
    int PasteTrace(const QZ_WaveTrace* trace, int pos, bool after);
    int RemoveTrace(int i);
    int RemoveDc(std::int64_t first, std::int64_t last, bool all);
    int Smooth(std::int64_t first, std::int64_t last, bool all, int width);
    int Resample(int factor, QZ_WaveData* out) const { return Session().Resample(factor, out); }
    void SortTraces(bool byPick);

    // ---- Series of records, reference and target ----
    // RecordSession::LoadEvent: non-zero when loaded.
    int LoadEvent(int n);
    // File > Referenc file: the file dialog, then RecordSession::OpenTarget, OpenReference or
    // SwapTargetReference; every view updated with hint 0 after a load or exchange.
    void OnOpenTarget();
    void OnOpenReference();
    void OnSwapTargetReference();
    void OnUpdateSwap(platform::CmdUI& ui) const;
    void SetReference(std::unique_ptr<QZ_WaveData> record);

    // ---- Operations the panes share ----
    int GetTraceSampleCount(int i) const { return Session().GetTraceSampleCount(i); }
    void ComputeSpectra(int m, int windowKind, int normalise) {
        Session().ComputeSpectra(m, windowKind, normalise);
    }
    const std::vector<float>& GetSelectedSpectrum() const { return Session().GetSelectedSpectrum(); }
    const std::vector<float>& GetCompareSpectrum() const { return Session().GetCompareSpectrum(); }
    int GetSpectrumFirstSample() const { return Session().GetSpectrumFirstSample(); }
    int GetSpectrumSegmentLength() const { return Session().GetSpectrumSegmentLength(); }
    int GetCompareIndex() const { return Session().GetCompareIndex(); }
    void SetCompareIndex(int i) { Session().SetCompareIndex(i); }
    QZ_WaveTrace* GetCompareTrace() const { return Session().GetCompareTrace(); }
    QZ_WaveTrace* GetTraceInOrder(int i) const { return Session().GetTraceInOrder(i); }
    void DesignFilter(int type, float f1, float f2, float f3, float f4, float p5, float p6) {
        Session().DesignFilter(type, f1, f2, f3, f4, p5, p6);
    }
    // Trace i filtered in place: 1, or 0 without traces.
    int FilterTrace(int i);
    QZ_ButterworthFilter* GetFilter() const { return Session().GetFilter(); }
    // The wavelet transform of the shown window, under the wait cursor.
    void ComputeWavelet();
    QZ_Wavelet* GetWavelet() const { return Session().GetWavelet(); }
    void StepAnimation(int direction) { Session().StepAnimation(direction); }
    // RecordSession::SemblanceScan under the wait cursor.
    int SemblanceScan(int first, int last, float step, float maximum, float minimum, float timeStep,
                      float window, QZ_WaveData* out, int scattered);
    // File > Separate 3-component records: the three files written, each opened once it is written.
    void OnSeparateComponents();
    // The series exports under the wait cursor.
    int ExportEventsSeg2(const std::string& prefix, int unused, float shift);
    int ExportEventsText(const std::string& prefix, int kind);
    int WriteEventTimeList(const std::string& path);

    QZ_WaveData* GetWaveData() const { return Session().GetWaveData(); }
    // A command that loads another record puts it in the place of the target.
    void SetWaveData(std::unique_ptr<QZ_WaveData> record);
    QZ_WaveData* GetReference() const { return Session().GetReference(); }
    int GetTraceCount() const { return Session().GetTraceCount(); }
    QZ_WaveTrace* GetTrace(int i) const { return Session().GetTrace(i); }
    int GetSelectedIndex() const { return Session().GetSelectedIndex(); }
    QZ_WaveTrace* GetSelectedTrace() const { return Session().GetSelectedTrace(); }
    WaveDisplay* GetDisplay() const { return Session().GetDisplay(); }
    FileHeader* GetFileHeader() const { return Session().GetFileHeader(); }
    QZ_MultiVarObj* GetMultiVar() const { return Session().GetMultiVar(); }
    SpectrumSettings* GetSpectrumSettings() { return Session().GetSpectrumSettings(); }
    MotionSettings* GetMotionSettings() { return Session().GetMotionSettings(); }
    WaveletSettings* GetWaveletSettings() { return Session().GetWaveletSettings(); }
    const int* GetDisplayOrder() const { return Session().GetDisplayOrder(); }
    const std::uint8_t* GetShowFlags() const { return Session().GetShowFlags(); }
    ColorRankTable* GetColorRankTable() const { return Session().GetColorRankTable(); }
    CAEHypo* GetLocator() const { return Session().GetLocator(); }

private:
    // The commands of the series, reference and target files.
    void MapRecordCommands();

    // The acquisition record's way to the document's location engine.
    std::unique_ptr<AEHypoLocator> acquisitionLocator_;
};

// The message of a failed open: the reason, with the path in front unless it already names the file.
std::string OpenFailureText(const std::string& path, const std::string& reason);
