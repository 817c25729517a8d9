/*
 * Drives an acquisition device from three timers, the panel's buttons and the device's own
 * notifications. Timer 1 polls for events, timer 2 walks a switch through its channels one step
 * per tick, and timer 3 starts that walk again at the repeat interval. Events taken on these paths
 * go through SaveAcquiredEvent, which stamps, names and saves them and refreshes cells and views.
 * The paths share runState, stackCount, acquiredCount and switchStep, so buffers and counters are
 * reset before events are taken. Notifications arrive on another thread and cross to the control's
 * thread through a shared mailbox.
 */
#include "acquisition/acquisition_control.h"

#include "acquisition/io_util.h"
#include "acquisition/wave_ad.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "platform/beep.h"
#include "platform/prompt.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>


namespace {

// Cells of the A/D rows (column, row).
constexpr int kDepthRow = 18;
constexpr int kPretriggerRow = 19;
constexpr int kRecordsRow = 21;
constexpr int kTriggerRow = 22; // and "C.Tri-1" .. "C.Tri-4" below it
constexpr int kContinuousRow = 27;
constexpr int kStackRow = 28;
constexpr int kRunRow = 29;
constexpr int kSwitchRow = 32;
constexpr int kIntervalRow = 33;

// Views updated after an event, after reading stored events, after a set-up.
constexpr long kHintEvent = 781;
constexpr long kHintStoredEvent = 783;
constexpr long kHintSetup = 271;

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// Digitizers that are polled by timer 1.
bool IsPolledDevice(const std::string& type) {
    // Matching is case-sensitive and by substring, so short words such as "CS" and "NI" also match
    // inside a longer type name. A type without a match gets no timer 1 from StartAcquisition.
    for (const char* word : {"SIM", "GAGE", "CS", "NI", "SPEC", "DT9834"})
        if (Contains(type, word))
            return true;
    return false;
}

std::string Int(long long v) {
    return std::to_string(v);
}

} // namespace

bool AcquisitionControl::s_multiRecord = false;

std::tm AcquisitionHost::LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The road of a notification from the device's thread to the control: closed when the control goes,
// so that a notification still under way finds nobody and is dropped.
struct AcquisitionControl::Mailbox {
    std::mutex mutex;
    AcquisitionHost* host = nullptr;
    AcquisitionControl* control = nullptr;
};

// The mailbox is a shared object of its own, so that a queued task can outlive the control and
// still find out that it has gone.
AcquisitionControl::AcquisitionControl(AcquisitionHost& host) : host_(host), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->host = &host;
    mailbox_->control = this;
}

AcquisitionControl::~AcquisitionControl() {
    // Taking the lock waits for a notification that is just being posted. Once the pointers are
    // null, later notifications and tasks already queued do nothing.
    std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->host = nullptr;
    mailbox_->control = nullptr;
}

void AcquisitionControl::AttachDevice(QZ_WaveAD& device) {
    // The sink keeps a weak reference only, so a device that outlives the control does not keep
    // the mailbox alive.
    std::weak_ptr<Mailbox> weak = mailbox_;
    device.SetNotificationSink([weak](unsigned code, int arg, const std::string& text) {
        const std::shared_ptr<Mailbox> box = weak.lock();
        if (!box)
            return;
        // The lock is held through Post, so the destructor cannot finish while the host is being
        // called. Post has to queue the task: run in place, it would handle the notification under
        // this lock and on the device's thread.
        std::lock_guard<std::mutex> lock(box->mutex);
        if (!box->host)
            return;
        box->host->Post([box, code, arg, text] {
            // Runs on the control's thread, where the control is also destroyed.
            if (box->control)
                box->control->OnDeviceNotification(code, arg, text);
        });
    });
}

void AcquisitionControl::ShowRunButton(int picture, const char* text) {
    host_.SetCellPicture(2, kRunRow, picture);
    host_.SetCellText(2, kRunRow, text);
}

void AcquisitionControl::ShowSeriesButton(int picture, const char* text) {
    host_.SetCellPicture(2, kSwitchRow, picture);
    host_.SetCellText(2, kSwitchRow, text);
}

// ---- Starting and stopping ----

void AcquisitionControl::StartAcquisition() {
    QZ_WaveAD* device = host_.Device();
    if (!device)
        return;
    runState = 1;
    ShowRunButton(kPictureAcquiring, "Pause");
    // Stack numbers below 2 become 0, the mark for single events. A real stack is raised to the
    // records per acquisition if these are more: a stack of 4 with 8 records becomes 8. The
    // buffers are reset with the final number, so this has to come first.
    stackCount = static_cast<int>(host_.CellNumber(1, kStackRow));
    if (stackCount < 2)
        stackCount = 0;
    if (stackCount > 0 && recordsPerAcquisition > stackCount)
        stackCount = recordsPerAcquisition;
    device->ResetBuffers(stackCount);
    acquiredCount = 0;
    if (IsPolledDevice(device->deviceType))
        host_.StartTimer(kTimerAcquire, recordsPerAcquisition < 0 ? 1000 : pollPeriod);
    // The path carries the number the next event will get, and the cell shows the same number;
    // SaveAcquiredEvent advances it after naming a file.
    device->SetPathName(Format("%s%06d.sg2", saveFolder.c_str(), device->eventNumber));
    host_.SetCellText(1, kRunRow, Int(device->eventNumber));
}

void AcquisitionControl::StopAcquisition() {
    host_.StopTimer(kTimerAcquire);
    QZ_WaveAD* device = host_.Device();
    if (!device)
        return;
    // The device is stopped before its stored events are read back below, and timer 1 before that,
    // so no new tick starts in between.
    device->StopAcquisition();
    runState = 2;
    ShowRunButton(kPictureStopped, "Run..");
    // A finished stack starts again from zero, while the count of an unfinished one stays on
    // display. With stackCount 0 the test holds for any count.
    if (acquiredCount >= stackCount) {
        acquiredCount = 0;
        host_.SetCellText(2, kStackRow, "0");
    }
    if (Contains(device->deviceName, "SPECTRUM"))
        return;
    // Only a positive multi-record set-up without stacking is read back here. The index rises
    // until the device answers false, which is the only end of this loop.
    if (recordsPerAcquisition > 1 && stackCount < 2) {
        for (int i = 0; device->DeviceCommand(kAdcReadStored, i, nullptr); ++i)
            SaveAcquiredEvent(1);
        // Two spaces and not an empty text: RunRunButton takes an empty cell as a sign that no
        // set-up was made and would ignore the button.
        host_.SetCellText(2, kRunRow, "  ");
    }
}

// ---- Saving ----

void AcquisitionControl::SaveFailed(const std::string& path) {
    // The control goes on polling; a message at every event would bury the window, so the first
    // failure ends automatic saving and is said once.
    autoSave = 0;
    host_.SetCheck(0, kRunRow, 0);
    // The flag is kept both here and in the device, and both are cleared so that they agree.
    if (QZ_WaveAD* device = host_.Device())
        device->autoSave = false;
    platform::ShowMessage(Format("Failure to save %s", path.c_str()), platform::PromptIcon::Error);
}

int AcquisitionControl::SaveAcquiredEvent(int redraw) {
    QZ_WaveAD* device = host_.Device();
    if (!device)
        return 0;
    // The count is the device's own, not one kept here. With stackCount 0 every event is complete;
    // with a stack of 16 only the count of 16 gets the date stamp and is saved.
    acquiredCount = device->GetAcquiredCount();
    const bool complete = acquiredCount >= stackCount;
    if (complete) {
        const std::tm t = host_.LocalTime();
        FileHeader* h = device->GetFileHeader();
        SetHeaderText(h->ACQUISITION_DATE, Format("%4d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
        SetHeaderText(h->ACQUISITION_TIME, Format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec));
    }
    if (autoSave && complete) {
        // Without the noise check an event counts as kind 0. Kind 1 is saved with "S_" before its
        // number; kinds from 2 on are not saved and use up no event number.
        const int kind = device->noiseCheck ? device->ClassifyEvent(0, 2.0f, 5.0f) : 0;
        if (kind < 2) {
            const char* folder = saveFolder.c_str();
            std::string name;
            if (switchStep > 0) {
                name = Format("%sS%02d_%06d.sg2", folder, device->eventNumber, switchStep);
                // The steps of a series share one event number, which advances only once
                // switchStep reaches the channel count less one. With 8 channels that is
                // switchStep 7, set by TickSeries before the events of step 6 are taken.
                if (switchStep >= device->switchChannelCount - 1)
                    ++device->eventNumber;
            } else {
                name = Format(kind == 1 ? "%sS_%06d.sg2" : "%s%06d.sg2", folder, device->eventNumber);
                ++device->eventNumber;
            }
            if (!host_.SaveEvent(name))
                SaveFailed(name);
        }
    }
    // Without redraw the cells are still refreshed when the event number is a multiple of ten.
    if (redraw > 0 || device->eventNumber % 10 == 0) {
        host_.SetCellText(2, kStackRow, Int(acquiredCount));
        host_.SetCellText(1, kRunRow, Int(device->eventNumber));
    }
    int result = 0;
    if (redraw > 0) {
        // Redraws are thinned to about twenty per stack: a stack of 100 redraws at counts 5, 10,
        // 15 and so on, a stack of 30 at each count because 30 / 20 is 1. Single events redraw
        // each time.
        int every = stackCount / 20;
        if (every < 2)
            every = 1;
        if (stackCount < 2 || acquiredCount % every == 0) {
            host_.UpdateViews(kHintEvent);
            result = 1;
        }
    }
    // A full stack ends the acquisition here only when the series was started during a running
    // acquisition; otherwise the tick functions decide when to stop.
    if (stackCount > 0 && acquiredCount >= stackCount && seriesUnderAcquisition == 1)
        StopAcquisition();
    return result;
}

// ---- Timers ----

bool AcquisitionControl::OnTimer(int id) {
    // False tells the caller that the timer is not one of these three. A known timer without a
    // device is still answered with true, since it has been dealt with by stopping it.
    if (id != kTimerAcquire && id != kTimerSeries && id != kTimerAutoSeries)
        return false;
    QZ_WaveAD* device = host_.Device();
    if (!device) {
        // The record went (another was loaded into the document): nothing is left to poll.
        host_.StopTimer(id);
        return true;
    }
    if (id == kTimerAcquire)
        TickAcquire(*device);
    else if (id == kTimerSeries)
        TickSeries(*device);
    else
        TickAutoSeries(*device);
    return true;
}

void AcquisitionControl::TickAcquire(QZ_WaveAD& device) {
    if (recordsPerAcquisition > 1 && stackCount < 2) {
        platform::Beep();
        if (device.DeviceCommand(kAdcReadStored, 0, nullptr))
            SaveAcquiredEvent(0);
        host_.UpdateViews(kHintStoredEvent);
        StopAcquisition();
        if (autoSave)
            host_.SetCellText(1, kRunRow, Int(device.eventNumber));
        // The restart comes after StopAcquisition has read the stored events, because
        // StartAcquisition resets the buffers.
        if (continuous)
            StartAcquisition();
        return;
    }
    // One tick may take several waiting events. In continuous mode it goes on until the device has
    // none, the views were redrawn or the stack is full; a stack of 100 thus returns at the next
    // multiple of 5, which gives the window time to paint. Without continuous mode the first event
    // ends the run.
    for (;;) {
        if (!device.DeviceCommand(kAdcAcquire, 0, nullptr))
            return;
        const int redrawn = SaveAcquiredEvent(1);
        if (!continuous) {
            StopAcquisition();
            return;
        }
        if (redrawn == 1 || stackCount < 2 || acquiredCount >= stackCount)
            return;
    }
}

void AcquisitionControl::TickSeries(QZ_WaveAD& device) {
    // The switch is moved before the buffers are reset, so the stack of this step starts empty on
    // the new channel. switchStep is advanced before the events are taken, and SaveAcquiredEvent
    // relies on that: it is above 0 for step 0 too.
    device.DeviceCommand(kAdcSeriesStep, switchStep, nullptr);
    ++switchStep;
    device.ResetBuffers(stackCount);
    acquiredCount = 0;
    const int wanted = stackCount > 1 ? stackCount : 1;
    int taken = 0;
    // The waits are counted over the whole step and not reset by an event, so a step waits at most
    // 20 poll periods, 2 s at 100 ms. The thread is blocked for that time.
    int waits = 0;
    while (taken < wanted) {
        if (device.DeviceCommand(kAdcAcquire, 0, nullptr)) {
            SaveAcquiredEvent(1);
            ++taken;
        } else if (waits < kSeriesWaitPolls) {
            host_.WaitMs(pollPeriod);
            ++waits;
        } else {
            // A device that stopped delivering: the step ends with what it has.
            break;
        }
    }
    device.StopAcquisition();
    platform::Beep();
    // With 8 channels steps 0 to 6 take events. After step 6 switchStep is 7, so the switch is
    // moved to position 7 without recording, timer 2 stops and the next series starts from 0.
    if (switchStep < device.switchChannelCount - 1)
        return;
    device.DeviceCommand(kAdcSeriesStep, switchStep, nullptr);
    host_.StopTimer(kTimerSeries);
    // A series run inside an acquisition leaves the button and runState alone, as the acquisition
    // goes on.
    if (!seriesUnderAcquisition) {
        ShowSeriesButton(kPictureSeriesStopped, host_.IsTimerRunning(kTimerAutoSeries) ? "Stop Auto" : "Start");
        runState = 2;
    }
    switchStep = 0;
}

void AcquisitionControl::TickAutoSeries(QZ_WaveAD& device) {
    platform::Beep();
    if (device.switchChannelCount > 0) {
        // A series still running when the repeat interval ends is left to finish, so two series do
        // not overlap; the next tick tries again.
        if (!host_.IsTimerRunning(kTimerSeries))
            host_.StartTimer(kTimerSeries, seriesInterval);
    } else {
        host_.StopTimer(kTimerAutoSeries);
    }
}

// ---- Series ----

void AcquisitionControl::ToggleSeries() {
    if (host_.IsTimerRunning(kTimerSeries)) {
        host_.StopTimer(kTimerSeries);
        ShowSeriesButton(kPictureSeriesStopped, "Start");
        runState = 2;
    } else {
        host_.StartTimer(kTimerSeries, seriesInterval);
        ShowSeriesButton(kPictureSeriesRunning, "Stop");
        runState = 1;
    }
}

void AcquisitionControl::ToggleAutoSeries() {
    if (host_.IsTimerRunning(kTimerAutoSeries)) {
        host_.SetCellPicture(2, kSwitchRow, kPictureSeriesStopped);
        host_.StopTimer(kTimerAutoSeries);
        host_.SetCellText(2, kSwitchRow, "..Start");
        if (host_.IsTimerRunning(kTimerSeries))
            host_.StopTimer(kTimerSeries);
        runState = 2;
    } else {
        // The first series starts right away on timer 2 instead of after the first repeat
        // interval.
        if (!host_.IsTimerRunning(kTimerSeries))
            host_.StartTimer(kTimerSeries, seriesInterval);
        host_.StartTimer(kTimerAutoSeries, repeatInterval);
        host_.SetCellText(2, kSwitchRow, "..Stop");
    }
}

// ---- Set-ups ----

bool AcquisitionControl::ApplyAcquisitionSetup() {
    QZ_WaveAD* device = host_.Device();
    if (!device || !host_.SyncDisplay(1))
        return false;
    // A running acquisition is stopped before triggers, pre-trigger and record count change under
    // it.
    if (host_.IsTimerRunning(kTimerAcquire))
        StopAcquisition();

    // The main trigger and the four channel triggers lie in consecutive rows. A text without "L="
    // or "C=" takes the given defaults: 1500 and "Falling" for the main one, 50 and "Rising" for
    // the others.
    auto& triggers = device->triggers;
    for (int i = 0; i <= 4; ++i) {
        const std::string text = host_.CellText(2, kTriggerRow + i);
        AdcTrigger& t = triggers[static_cast<std::size_t>(i)];
        t.source = static_cast<std::int16_t>(host_.CellChoice(1, kTriggerRow + i));
        t.level = static_cast<std::int16_t>(ScanIntAfterKey(text.c_str(), "L=", i == 0 ? 1500 : 50));
        t.slope = ScanStringAfterKey(text.c_str(), "C=", i == 0 ? "Falling" : "Rising");
    }
    device->SetPretrigger(static_cast<int>(host_.CellNumber(1, kPretriggerRow)));

    recordsPerAcquisition = static_cast<int>(host_.CellNumber(1, kRecordsRow));
    const int most = device->GetMaxEvents();
    const int magnitude = std::abs(recordsPerAcquisition);
    if (recordsPerAcquisition < 0 && magnitude > most) {
        platform::ShowMessage(Format(
            "Number of events greater than the maximum number, %d,  the onboard memory allowed!", most));
        recordsPerAcquisition = most;
        host_.SetCellText(1, kRecordsRow, Int(most));
        host_.SyncDisplay(0);
        return false;
    }
    // The flag is static, so it holds for all controls of the process. On these devices a
    // multi-record set-up directly after an accepted one is refused, and the refusal clears the
    // flag.
    const std::string& name = device->deviceName;
    if ((Contains(name, "GAGE") || Contains(name, "SPECT") || Contains(name, "CS")) && magnitude > 1 &&
        s_multiRecord) {
        platform::ShowMessage("Contineous multi-mode setup not allowed! Restart Kelmu_CS!!");
        recordsPerAcquisition = 0;
        host_.SetCellText(1, kRecordsRow, "0");
        host_.SyncDisplay(0);
        s_multiRecord = false;
        return false;
    }
    // More than one record per acquisition, of either sign, switches continuous mode off in the
    // member and in its check box.
    if (magnitude > 1) {
        continuous = 0;
        host_.SetCheck(0, kContinuousRow, 0);
        host_.SyncDisplay(0);
    }
    device->PrepareAcquisition(recordsPerAcquisition);
    if (recordsPerAcquisition >= 0) {
        host_.SyncDisplay(0);
        host_.ResetView();
        host_.UpdateViews(kHintSetup);
    }
    // Reached only by an accepted set-up, so an accepted set-up with at most one record clears the
    // flag.
    s_multiRecord = magnitude > 1;
    return true;
}

bool AcquisitionControl::SetupLongRecording() {
    QZ_WaveAD* device = host_.Device();
    if (!device)
        return false;
    // The cells are filled first because ApplyAcquisitionSetup reads the trigger, pre-trigger and
    // record count back from them; the pre-trigger default is fetched after the depth is set.
    device->SetDepthIndex(device->GetDepthCount() - 1);
    host_.SetCellText(1, kDepthRow, DepthText(*device, -1));
    device->SetPretrigger(device->GetDefaultPretrigger());
    host_.SetCellText(1, kPretriggerRow, Int(device->GetPretrigger()));
    host_.SetCellText(1, kRecordsRow, "-9");
    device->SetTriggerSource(0, 0);
    host_.SetCellText(1, kTriggerRow, "00:Soft");
    continuous = 0;
    host_.SetCheck(0, kContinuousRow, 0);
    host_.SyncDisplay(0);
    return ApplyAcquisitionSetup();
}

void AcquisitionControl::LoadSwitchSetup() {
    QZ_WaveAD* device = host_.Device();
    if (!device)
        return;
    // The simulator asks for its own file.
    std::string path;
    if (!Contains(device->deviceType, "SIM"))
        path = host_.AskSwitchSetupPath();
    if (!device->DeviceCommand(kAdcLoadSwitchSetup, 0, path.data()))
        return;
    ShowSeriesButton(kPictureSeriesStopped, "Start");
    host_.SetCellEditable(1, kIntervalRow);
    host_.SetCellEditable(2, kIntervalRow);
    // The switch is parked on the last position, the same one TickSeries leaves it on after a
    // series.
    device->DeviceCommand(kAdcSeriesStep, device->switchChannelCount - 1, nullptr);
    runState = 0;
}

// ---- Notifications ----

int AcquisitionControl::OnDeviceNotification(unsigned code, int arg, const std::string& text) {
    QZ_WaveAD* device = host_.Device();
    // A notification that arrives after the device went idle is dropped, for instance one still
    // queued when StopAcquisition ran.
    if (!device || device->GetDeviceState() <= kAdcIdle)
        return 0;
    if (code != kAdcAcquire && code != kAdcReadStored && code != kAdcSeriesStep && code != kAdcLoadSwitchSetup)
        return 0;
    // DeviceCommand takes a writable pointer and text is const, hence the copy, which lives until
    // the call is done.
    std::string path = text;
    if (!device->DeviceCommand(code, arg, code == kAdcLoadSwitchSetup ? path.data() : nullptr))
        return 0;
    SaveAcquiredEvent(1);
    return 1;
}

// ---- Buttons ----

bool AcquisitionControl::RunSetupButton(bool longRecording) {
    const bool ready = longRecording ? SetupLongRecording() : ApplyAcquisitionSetup();
    if (!ready) {
        // The empty cell blocks the run button until a set-up succeeds.
        host_.SetCellText(2, kRunRow, "");
        return false;
    }
    ShowRunButton(kPictureAcquiring, "Run..");
    host_.SetCellEditable(1, kStackRow);
    host_.SetCellEditable(1, kRunRow);
    return true;
}

void AcquisitionControl::RunRunButton() {
    if (host_.CellText(2, kRunRow).empty())
        return;
    // The typed "Stack num" stays: StartAcquisition reads it.
    stackCount = 0;
    // Clearing stackCount also shapes a stop: StopAcquisition then sees a finished stack, resets
    // the count, and reads back stored events when there are several records per acquisition.
    host_.SetCellText(2, kStackRow, "0");
    if (runState == 0 || runState == 2)
        StartAcquisition();
    else
        StopAcquisition();
}

void AcquisitionControl::RunSeriesButton() {
    QZ_WaveAD* device = host_.Device();
    stackCount = static_cast<int>(host_.CellNumber(1, kStackRow));
    // "100 ms" reads 0.1 s; rounded, so that the float of the cell cannot make it 99.
    seriesInterval = static_cast<int>(std::lround(host_.CellNumber(1, kIntervalRow) * 1000.0));
    repeatInterval = static_cast<int>(std::lround(host_.CellNumber(2, kIntervalRow) * 1000.0));
    if (device) {
        device->eventNumber = static_cast<int>(host_.CellNumber(1, kRunRow));
        if (QZ_io* driver = device->GetDriver())
            driver->scanInterval = seriesInterval;
    }
    // Taken before the toggles, because ToggleSeries sets runState to 1 itself.
    seriesUnderAcquisition = runState == 1 ? 1 : 0;
    if (repeatInterval != 0)
        ToggleAutoSeries();
    else
        ToggleSeries();
}

int AcquisitionControl::SelectSwitchChannel(int index) {
    QZ_WaveAD* device = host_.Device();
    if (!device)
        return index;
    // With 8 channels, choosing 3 makes 4 the next step; choosing 6 would give 7, the parking
    // position, so the next step is 0.
    switchStep = index;
    device->DeviceCommand(kAdcSeriesStep, switchStep, nullptr);
    ++switchStep;
    if (switchStep >= device->switchChannelCount - 1)
        switchStep = 0;
    return index;
}

int AcquisitionControl::RecordsForMode(int option, int maxEvents) {
    // Positive counts are read back from the device as a batch, negative ones are polled event by
    // event. The minimum keeps a FIFO size within the device: option 4 with 1000 events gives
    // -1000, which ApplyAcquisitionSetup accepts.
    switch (option) {
    case 1:
        return maxEvents;
    case 2:
        return -1;
    case 3:
        return -std::min(maxEvents, 2048);
    case 4:
        return -std::min(maxEvents, 4096);
    case 5:
        return -std::min(maxEvents, 8192);
    default:
        return 1;
    }
}
