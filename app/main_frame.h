#pragma once
// The program's main window: placement, tool bar and status bar, and the frame's own commands.

#include "platform/qt/main_frame.h"

#include <QRect>
#include <memory>
#include <string>
#include <vector>

class QZ_WaveData;
struct FolderJobHooks;

class CMainFrame : public platform::MainFrame {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    // 90% of the screen's width and height (truncated), the top-left corner at 5% of that size.
    QRect PreCreateWindow(const QRect& screen) const override;
    // The tool bar 520 and the status bar of two panes; -1 when either cannot be made.
    int OnCreate() override;

    // Help > Kelmu site: the product page (the ProductPageAddress setting) in the browser.
    void OnProductSite();
    // Window > New Waves Window and Particle Motion Window: another frame of template 560 or 550 on
    // the active document; "Command failed." without one or when the template makes no frame.
    void OnWindowNewWaves();
    void OnWindowParticleMotion();
    // File > Save As: "Export waveform data", then the document's SaveWaveAs with variant 4.
    void OnFileExport();
    // The active document's commands (app/main_frame_commands.cpp). Save Pickup appends the target's
    // picks to a chosen file (the block form for Lurik, or one row per trace); Unify Delays, Subtract
    // reference (trace by trace, as far as both records reach); Noise checking is enabled only for an
    // acquisition record; Semblance (mode 0 scattered, 1 direct phase) scans into a new document.
    void OnSavePickup();
    void OnSavePickupRow();
    void OnUnifyDelays();
    void OnSubtractReference();
    void OnUpdateNoiseChecking(platform::CmdUI& ui);
    void OnSemblance(int mode);

    // File menu batch commands over folders of event files (app/main_frame_jobs.cpp). Status texts go
    // to pane 0; the renumbering, the two-system merge, the SG2-to-text and continuous-record runs ask
    // "Are you sure to exit loop?" when input is waiting, Remove unused traces "Sure to exit?" while
    // Escape is held; the others cannot be interrupted. The CSB experiment is read from the folder of
    // the CsbInputFolder setting (default "csb/").
    void OnCombineShootPattern(bool halves);
    void OnCombineSourceFiles();
    void OnCombineCrossedHalves();
    void OnCombineTwoSystems();
    void OnRenumberFiles();
    void OnRenameMarkedFiles();
    void OnRemoveUnusedTraces();
    void OnImportCsb();
    void OnAutoMark();
    void OnWinToSac();
    void OnSg2ToTxt();
    void OnContinuousToEvents();
    // Routines no command reaches, their files settings of the profile's [Settings] group: the event
    // times shifted from ShiftInputFolder (default "events/") into ShiftOutputFolder ("events_shifted/"),
    // asking as the loops above; the CSV pairs of CsvPairInput ("pairs.csv") into CsvPairOutput
    // ("pairs.txt"). The number of files or lines written.
    int ShiftEventTimes();
    int ConvertCsvPairs();

    // One file is opened as File > Open would. Two or more become the new DroppedFileList (sorted
    // without regard to case, ended by an empty name): a set of SAC files opens as the document
    // "SACS#%02d" (a counter of the program's run, never reset), which reads the list; any other drop
    // is combined into a trace section ("Create New Trace Section"), written over a file the user
    // chooses and opened when it was written.
    void OnDropFiles(const std::vector<std::string>& files) override;
    // The names of the last drop of several files; null before the first and after a combination.
    const std::vector<std::string>* GetDroppedFileList() const { return DroppedFileList.get(); }

private:
    // The combination of the dropped files: Cancel (and Enter without a combination) leaves the list
    // and every file alone; otherwise the list goes when the combination ends.
    void CreateTraceSection();

    void MapDocumentCommands();
    void MapFolderJobCommands();
    enum class JobGuard { None, InputWaiting, EscapeHeld };
    FolderJobHooks JobHooks(JobGuard guard);
    void SavePickup(bool singleRow);
    // The active document's target record; null without one.
    QZ_WaveData* ActiveRecord();
    void NewFrameOnActiveDocument(int templateId);

    std::unique_ptr<std::vector<std::string>> DroppedFileList;
};

inline constexpr const char* kExportTitle = "Export waveform data";
inline constexpr const char* kExportFilter = "Waveform File|*.sg2;*.gse;*.txt||";
inline constexpr const char* kPickupFailed =
    "Failed to save pickup data, be sure all traces have been processed";

inline constexpr const char* kCombineOutputTitle = "File for Combined Waveform Data";
inline constexpr const char* kCombineOutputFilter = "Seg2 File(*.sg2)|*.sg2|Text(*.txt)|*.txt||";

// The product page when the profile names none.
inline constexpr const char* kDefaultProductPage = "https://ardwen.example/kelmu/";
