#pragma once
// The acquisition control of the utility panel, without a window: starting and stopping the polling
// of the acquisition record's device, taking and saving events one by one or as stacks, switch
// series once or repeated, and the device's own notifications. The panel hands it an
// AcquisitionHost (its timers 1 to 3, the cells of the A/D rows of "Opt, A/D", the document's views
// and save); tests hand it a host of their own whose clock they drive.
//
// Every call reaches the device through QZ_WaveAD::DeviceCommand with the AdcCommand codes and
// through the record's acquisition operations, in the order the panel always used.

#include <ctime>
#include <functional>
#include <memory>
#include <string>

class QZ_WaveAD;

// The acquisition's window timers of the utility panel (ids 1 to 3; 4 is the panel's record run).
enum UtilityTimer { kTimerAcquire = 1, kTimerSeries = 2, kTimerAutoSeries = 3 };

// The pictures (bitmap resources) of the series and run buttons.
enum AcquisitionPicture {
    kPictureSeriesRunning = 190,
    kPictureSeriesStopped = 200,
    kPictureAcquiring = 150,
    kPictureStopped = 160,
};

// What the control needs of the panel. Cells are those of the options sheet (column, row).
class AcquisitionHost {
public:
    virtual ~AcquisitionHost() = default;
    // The document's target when it is an acquisition record, else null.
    virtual QZ_WaveAD* Device() = 0;

    // Timer id ticks every ms until stopped; starting a running timer restarts it.
    virtual void StartTimer(int id, int ms) = 0;
    virtual void StopTimer(int id) = 0;
    virtual bool IsTimerRunning(int id) const = 0;
    // The calling thread waits ms (a series step waiting for its events).
    virtual void WaitMs(int ms) = 0;
    // The local date and time stamped on a finished event.
    virtual std::tm LocalTime();

    // The number after "=" (or of the whole text) with the text's unit applied.
    virtual double CellNumber(int col, int row) = 0;
    virtual std::string CellText(int col, int row) = 0;
    // The number of the chosen option of a choice cell.
    virtual int CellChoice(int col, int row) = 0;
    virtual void SetCellText(int col, int row, const std::string& text) = 0;
    virtual void SetCellPicture(int col, int row, int picture) = 0;
    virtual void SetCheck(int col, int row, int state) = 0;
    virtual void SetCellEditable(int col, int row) = 0;
    // The display cells into the record (toRecord 1) or back; false when they could not be taken.
    virtual bool SyncDisplay(int toRecord) = 0;

    virtual void UpdateViews(long hint) = 0;
    // The document resets the record's display.
    virtual void ResetView() = 0;
    // The record saved under the path in its own format, which becomes its path; false when it
    // was not written.
    virtual bool SaveEvent(const std::string& path) = 0;
    // A switch set-up file chosen by the user; empty when cancelled.
    virtual std::string AskSwitchSetupPath() = 0;
    // Runs the task later on the control's own thread; may be called from any thread.
    virtual void Post(std::function<void()> task) = 0;
};

class AcquisitionControl {
public:
    // A series step gives up waiting for its events after this many poll periods without one.
    static constexpr int kSeriesWaitPolls = 20;

    explicit AcquisitionControl(AcquisitionHost& host);
    ~AcquisitionControl();
    AcquisitionControl(const AcquisitionControl&) = delete;
    AcquisitionControl& operator=(const AcquisitionControl&) = delete;

    // The device's notifications reach OnDeviceNotification through the host's Post from now on.
    void AttachDevice(QZ_WaveAD& device);

    // "Run..": stack count from "Stack num", buffers reset, timer 1 started for a polled device,
    // the record's path named after the next event.
    void StartAcquisition();
    // "Pause" and the end of a run: timer 1 stopped, the device idle, events stored in device
    // memory read back and saved.
    void StopAcquisition();
    // One series, or repeated series (the series button).
    void ToggleSeries();
    void ToggleAutoSeries();
    // "Setup/Start": the A/D cells into the record and its traces prepared; false, with the cells
    // refreshed from the record, when the set-up is refused.
    bool ApplyAcquisitionSetup();
    // "LongRCD": the last depth, its pre-trigger, continuous multi-record mode of 9, soft trigger,
    // then ApplyAcquisitionSetup; its answer (false without an acquisition record).
    bool SetupLongRecording();
    // "Setup" of the "Switch" row: the device loads a switch set-up.
    void LoadSwitchSetup();
    // After every event: the header stamped, the event saved when automatic saving is on and the
    // stack is complete, the counters shown, the views redrawn. 1 when the views were redrawn.
    int SaveAcquiredEvent(int redraw);
    // One tick of timer 1, 2 or 3; false for another id.
    bool OnTimer(int id);
    // A notification of the device (an AdcCommand code with its channel, step or path): while the
    // device is armed and answers it, the event is saved. 1 when it was handled.
    int OnDeviceNotification(unsigned code, int arg, const std::string& text);

    // The buttons of the A/D rows as the options sheet handles them.
    // "Setup/Start" (longRecording false) or "LongRCD": on success the run button shows "Run..".
    bool RunSetupButton(bool longRecording);
    // The run button: nothing before a set-up; else start or stop.
    void RunRunButton();
    // The series button "X": stack count, intervals and event number from their cells, then
    // ToggleAutoSeries when a repeat interval is set, else ToggleSeries.
    void RunSeriesButton();
    // A switch channel's button: the switch moves to that channel and the next series step is the
    // one after it, or 0 from the last but one on. The channel moved to.
    int SelectSwitchChannel(int index);
    // Records per acquisition of an "M-Record" mode (0 single .. 5 FIFO of 8192) for a device that
    // holds maxEvents events.
    static int RecordsForMode(int option, int maxEvents);

    // The multi-record set-up of the process (a second continuous multi-record set-up of some
    // devices is refused); kept until the program ends, cleared by tests.
    static bool MultiRecordFlag() { return s_multiRecord; }
    static void ResetMultiRecordFlag() { s_multiRecord = false; }

    int runState = 0;             // 1 while an acquisition or series runs, 2 stopped, 0 after a set-up
    int pollPeriod = 100;         // ms, timer 1
    int seriesInterval = 100;     // ms, timer 2
    int repeatInterval = 0;       // ms, timer 3; 0 a single series
    int switchStep = 0;           // next switch channel of a series
    int seriesUnderAcquisition = 0;
    int acquiredCount = 0;
    int stackCount = 0;           // "Stack num"; 0 or 1 single events
    int autoSave = 0;             // "Auto save"
    std::string saveFolder;       // "Patah..": folder and name prefix of saved events
    int recordsPerAcquisition = 0; // "M-Record"
    int continuous = 0;           // "Continuous mode"

private:
    void TickAcquire(QZ_WaveAD& device);
    void TickSeries(QZ_WaveAD& device);
    void TickAutoSeries(QZ_WaveAD& device);
    void ShowRunButton(int picture, const char* text);
    void ShowSeriesButton(int picture, const char* text);
    // A save that failed: said once, and automatic saving ends.
    void SaveFailed(const std::string& path);

    struct Mailbox;
    AcquisitionHost& host_;
    std::shared_ptr<Mailbox> mailbox_;
    static bool s_multiRecord;
};
