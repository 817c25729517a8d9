#pragma once
// The utility panel: the grid of the waveform window's "Utilities" tab, a parameter sheet
// (QZ_GridFit) of five sheets on tabs that works on the target record of its frame's document:
//
//   sheet 0 "Opt, A/D"  display settings of the record (window, time scale, spacing, zoom, order,
//                       SEG-2 save format, selected trace); below them the A/D rows of an
//                       acquisition record or, for a record whose path holds "DS", the
//                       event-detection settings and one switch row per channel;
//   sheet 1 "Utl"       runs over the record (envelopes, re-timing, correlation, gain control,
//                       collections, peak amplitudes) and the settings of the "PS" and "WVLT" pages;
//   sheet 2 "Files"     jobs over folders of files;
//   sheet 3 "D-DIA"     AE pre-processing;
//   sheet 4 "T-M"       template matching.
//
// How a sheet is built. BuildPages (once, at the pane's initial update; later document updates do
// not rebuild the panel) calls the five builders in sheet order and returns to the sheet that was
// shown. A builder begins with BeginSheet (its sheet made current, the document's target found: it
// stops, leaving the sheet as it was, when the record has no traces; the rows cut to two and the
// sheet laid out with its row count, locked columns and rows, and the shared sizes), fills its rows
// with the row builders of QZ_GridFit and ends with EndSheet. The "D-DIA" and "T-M" sheets are built
// only for an AE record (one that can carry a location engine).
//
// How actions dispatch. Every message of a cell type (button released 3, check box changed 53 with
// the new state, choice made 101 with the option's index and text, and the others of
// platform/grid_sheet.h) goes by the current sheet to RunOptionsAction, RunUtilityAction,
// RunFilesAction, RunDdiaAction or RunTemplateAction with all five arguments; push buttons act on
// message 3 (the mouse released over them). A finished, not cancelled edit reaches OnCellChanged
// with the text, whose first number ("%f,%f,%f") the sheet's edit table takes. Cells are read with
// the typed readers of QZ_GridFit (GetCellFloatAfter with the key "=" and the unit factor).
//
// How the panel reaches the program. The document through its pane (GetDocument: the pane's
// SessionDocument, whose record session makes every edit and whose UpdateViews sends the edit's
// hint), the frame through QZ_Frame's hooks (GetFrame: help pages, the main tabs, the active main
// view). The views call SyncDisplay (0) after the user zooms or scrolls with the mouse.
//
// The timers. Window timers 1 to 4 belong to the panel (SetTimer, KillTimer, OnTimer) and end with
// it: 1 polls an acquisition at the poll period, 2 steps a switch series at the series interval, 3
// restarts the series at the repeat interval, 4 processes records one by one; their identifiers are
// kept in m_timerIds while they run. OnTimer hands each tick to the code of its timer.

#include "ae/match_params.h"
#include "session/view_hint.h"
#include "tables/grid_fit.h"

#include <QPixmap>

#include <map>
#include <memory>
#include <string>

class QTimer;
class QZ_MultiVarObj;
struct ExperimentSettings;
struct ExperimentSheet;
struct FolderJobHooks;
class QZ_Frame;
class QZ_WaveData;
class RecordSession;
class SessionDocument;
struct WaveDisplay;

namespace platform {
class View;
}

class CGridUtility : public QZ_GridFit {
public:
    static constexpr int kSheetCount = 5;
    static constexpr int kOptionsSheet = 0;
    static constexpr int kUtilitySheet = 1;
    static constexpr int kFilesSheet = 2;
    static constexpr int kDdiaSheet = 3;
    static constexpr int kTemplateSheet = 4;
    static constexpr int kTabWidth = 280;
    static constexpr int kTimerCount = 4;
    static constexpr int kTimerAutoRun = 4; // the record-by-record pick-and-locate of "D-DIA"

    CGridUtility();
    ~CGridUtility() override;

    // ---- Where the panel works ----
    // The pane that hosts the grid (not owned); the document and the frame are found through it.
    void SetPane(platform::View* pane) { m_pane = pane; }
    platform::View* GetPane() const { return m_pane; }
    // The pane's document and its frame; null without them.
    SessionDocument* GetDocument() const;
    QZ_Frame* GetFrame() const;
    // The document's record session and target; null without them.
    RecordSession* Session() const;
    QZ_WaveData* Target() const;

    // ---- Set-up and building ----
    // The base's set-up, the four button pictures, the tabs "Opt, A/D", "Utl", "Files", "D-DIA" and
    // "T-M" (ids 0 to 4, width 280) and five sheets.
    void OnSetup() override;
    // The five builders in sheet order; the sheet shown before comes back.
    void BuildPages();
    virtual void BuildOptionsPage();
    virtual void BuildUtilityPage();
    virtual void BuildFilesPage();
    virtual void BuildDdiaPage();
    virtual void BuildTemplatePage();

    // ---- Actions and edits (each action answers 1) ----
    virtual int RunOptionsAction(int id, int col, int row, int msg, const platform::GridNotifyParam& param);
    virtual int RunUtilityAction(int id, int col, int row, int msg, const platform::GridNotifyParam& param);
    virtual int RunFilesAction(int id, int col, int row, int msg, const platform::GridNotifyParam& param);
    virtual int RunDdiaAction(int id, int col, int row, int msg, const platform::GridNotifyParam& param);
    virtual int RunTemplateAction(int id, int col, int row, int msg, const platform::GridNotifyParam& param);
    // The action of the current sheet; the base's colouring of pressed buttons is not used here.
    int OnCellTypeNotify(int type, int col, int row, int msg, const platform::GridNotifyParam& param) override;
    // A finished edit that was not cancelled goes to OnCellChanged; every edit is accepted.
    int OnEditFinish(int col, int row, const std::string& text, bool cancelled) override;
    // The first number of the text (the cell's own text when null) into what the cell shows.
    void OnCellChanged(int col, int row, const char* text) override;

    // ---- Exchange with the record ----
    // Sheet 0 and the target's display settings: toRecord set, the cells into the record; clear, the
    // record into the cells. (0,13) first gets the selected trace. A window length below one sample
    // is refused: the cell gets the record's length back. Answers 1.
    int SyncDisplay(int toRecord);
    // The range, coupling and impedance choices of the selected channel and an acquisition record:
    // toDevice set, the choices of (1,14), (1,15), (1,16) into the device; clear, the device's
    // settings into those cells. Nothing for a record that is no acquisition device. Answers 1.
    int SyncChannelSettings(int toDevice);
    // The time scale times oldLength / newLength when the two differ, so that a shown window keeps its
    // width on the page; nothing unless both lengths are at least one sample.
    void RescaleTimeScale(std::int64_t oldLength, std::int64_t newLength);
    // The utility help page of the row ("Nus_Seismogram/Kelmu.htm#util_%03d") through the frame.
    void ShowHelp(int kind, int row) override;
    // True when the cell's number is above 0 (check boxes hold 1 or 0).
    bool IsCellChecked(int col, int row) const;

    // ---- The experiment sheets "D-DIA" and "T-M" (grid_utility_ddia.cpp) ----
    // The template-matching parameters into the "D-DIA" cells, and the cells back into them.
    void ShowMatchLocateParams(const MatchLocateParams& params);
    void ReadMatchLocateParams(MatchLocateParams& params);
    // The record operations of acquisition/experiment_records.h on the document's records, with the
    // numbers and results of the "D-DIA" cells; each answers as its operation does.
    int RelocateEvent();
    int WriteEventTable(QZ_MultiVarObj& table);
    int RebuildEventRecords();
    int ApplyEventRecordsToAll();
    int MarkTemplate();

    // ---- Timers (ids 1 to 4) ----
    // Starts (or restarts) timer id with the period; the id, 0 for an id outside 1 .. 4.
    int SetTimer(int id, int ms);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;
    // One tick of timer id. Nothing here.
    virtual void OnTimer(int id);

    // ---- State (the acquisition members in the order of the record) ----
    int m_runState = 0;        // 1 while an acquisition or series runs, 2 stopped, 0 after a build
    int m_pollPeriod = 100;    // ms, timer 1
    int m_seriesInterval = 100; // ms, timer 2 ("Interv." column 1)
    int m_repeatInterval = 0;  // ms, timer 3 ("Interv." column 2); 0 a single series
    int m_timerIds[kTimerCount] = {0, 0, 0, 0};
    int m_switchStep = 0;             // next switch channel of a series
    int m_seriesUnderAcquisition = 0; // 1 when a series started while an acquisition ran
    int m_acquiredCount = 0;          // events since the last buffer reset
    int m_stackCount = 0;             // "Stack num"
    int m_autoSave = 0;               // "Auto save"
    std::string m_saveFolder;         // "Patah.."
    int m_recordsPerAcquisition = 0;  // "M-Record"
    int m_continuous = 0;             // "Continuous mode"
    // Pictures of the series and run buttons: 190 series running, 200 series stopped, 150 acquisition
    // running, 160 acquisition stopped.
    QPixmap m_buttonImages[4];
    MatchLocateParams m_matchParams; // edited on "D-DIA"

protected:
    // Hands the hint to the document's views; nothing for kHintNone or without a document.
    void UpdateViews(ViewUpdateHint hint);
    // The first steps of a sheet builder: the sheet made current (the sheet shown before kept in
    // *previous), false, with nothing changed on the sheet, when the target has no traces; otherwise
    // the sheet cut to two rows and laid out with nRows rows, the default five columns, the locked
    // columns and rows, default width 48, height 24 and side-heading width 20.
    bool BeginSheet(int sheet, int nRows, int lockedCols, int lockedRows, int* previous);
    // Back to the sheet shown before.
    void EndSheet(int previous);
    // Runs the trace information dialog modally on the target.
    virtual void RunTraceInformation();
    // The application's open-document call.
    virtual void OpenDocumentFile(const std::string& path);
    // The first number of a text ("%f,%f,%f"), 0 when it holds none.
    static double FirstNumber(const char* text);
    // The sibling matcher program (the setting "Settings/MatchLocateProgram", by default "Brennamut_AE"
    // in the program's own folder), and the wait of about ten seconds between two of its starts.
    virtual std::string MatchProgramPath() const;
    virtual void WaitBetweenBatches();

private:
    void OnOptionsCellChanged(int col, int row, double value, const std::string& text);
    void OnUtilityCellChanged(int col, int row, double value);
    // "DS" rows and their actions.
    void BuildDetectionRows();
    void RunChannelUtility(int option);
    // Check box and show flag of every channel row from the session's show flags.
    void ShowChannelRows();
    // Rows 9 and 10 of "Utl": the collected record saved where the user says and opened.
    void CollectAcrossEvents();
    void CollectByLineId();
    void SaveAndOpen(std::unique_ptr<QZ_WaveData> record, const std::string& path);
    // Row 43 (recompute) and row 50 (redraw) of "Utl".
    void ApplyWaveletRows(bool recompute);
    // The "Files" sheet: status texts of its jobs to the frame's first pane; row 7 (the lists of a
    // pattern, the combination or gather), row 10 (conversions), row 16 (the next event of a size).
    FolderJobHooks FilesJobHooks();
    void FillShotPattern(int pattern);
    void RunShotCombination();
    void RunConversion();
    void FindNextEventOfSize();
    void StepWindow(int direction);
    void StepTrace(int direction);
    long TraceStepHint() const;

    // "D-DIA" and "T-M".
    void BuildDdiaRow(int source, int at);
    void OnExperimentCellChanged(int col, int row, double value);
    void OnAutoRunTick();
    ExperimentSettings ReadExperimentSettings() const;
    void ShowPicks(int firstRow, double tp[6]);
    void ShowRunCounts(int count, int eventNumber);
    void RunPreprocessing(int option);
    void MarkEvent(int col);
    void StepRecords(int col);
    void RunMatching(int option);
    void RepaintNow();

    platform::View* m_pane = nullptr;
    int m_templateSensors = 0; // sensor rows of "T-M"
    // Set when an edit's value was refused and its cell rewritten: the editor's text is not stored.
    bool m_keepCell = false;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};
