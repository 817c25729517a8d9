// The A/D rows of the options sheet of an acquisition record, their buttons, choices and edits, and
// the panel as the host of the acquisition control.
#include "acquisition/ui/grid_utility_adc.h"

#include "acquisition/io_util.h"
#include "acquisition/wave_ad.h"
#include "core/path_dialogs.h"
#include "core/text.h"
#include "plot/ui/session_document.h"
#include "session/record_session.h"
#include "wave/wave_data.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <string>

using namespace platform;

namespace {

constexpr const char* kTriggerOptions = "00: Soft\n01: Ext0\n02: Ext0 | Chn\n03: Chn\n";
// A selection is taken by the number parsed from its line and not by its position, so these
// numbers must stay in step with what RecordsForMode expects.
constexpr const char* kModeOptions =
    "0:  Single\n1:  Multi\n2: FIFO-Single\n3:*FIFO-M(2048)\n4:*FIFO-M(4096)\n5:  FIFO-M(8192)\n";
constexpr const char* kFolderTitle = "Select a folder";
constexpr const char* kSwitchTitle = "Load Switching Setup. Click <Cancel> for virtual Switching";
constexpr const char* kSwitchFilter = "Switching setup file(*.set)|*.set|";
// The switch channels, one row each below the "Interv." row.
constexpr int kFirstSwitchRow = 35;

// The record's texts of entries 0 .. count - 1, one a line.
template <typename Text> std::string Options(int count, Text text) {
    // Each entry ends with a line break, the last one too, which is the form of the fixed lists
    // above. A count of zero gives an empty list.
    std::string joined;
    for (int i = 0; i < count; ++i)
        joined += text(i) + "\n";
    return joined;
}

// Runs with the options sheet current and returns to the sheet shown before.
class OptionsSheet {
public:
    // The shown sheet is noted in the initialiser list, before the body switches to the options
    // sheet; the other way round it would be lost.
    explicit OptionsSheet(CGridUtility& grid) : grid_(grid), previous_(grid.GetSheetNumber()) {
        grid_.SetSheetNumber(CGridUtility::kOptionsSheet);
    }
    // Runs after the return value of the enclosing method has been formed, so a read made in a
    // return statement still sees the options sheet. Early returns restore the sheet as well.
    ~OptionsSheet() { grid_.SetSheetNumber(previous_); }
    // A copy would switch the sheet back a second time, at the end of its own life.
    OptionsSheet(const OptionsSheet&) = delete;
    OptionsSheet& operator=(const OptionsSheet&) = delete;

private:
    CGridUtility& grid_;
    int previous_;
};

} // namespace

// ---- The host ----

QZ_WaveAD* CGridUtility::AdcHost::Device() {
    // Asked anew at each call, so the control follows a change of the document's record and gets
    // null when the record is not an acquisition device.
    return grid_.AcquisitionTarget();
}

void CGridUtility::AdcHost::WaitMs(int ms) {
    // Blocks the calling thread for the whole time. A negative wait becomes 0 first, because the
    // cast to unsigned would turn -1 into an enormous one.
    QThread::msleep(static_cast<unsigned long>(std::max(ms, 0)));
}

double CGridUtility::AdcHost::CellNumber(int col, int row) {
    // The control may ask while another sheet is shown: with sheet 2 in front, sheet 0 is current
    // for this read and sheet 2 again afterwards. The other cell methods of the host work the same
    // way.
    OptionsSheet sheet(grid_);
    return grid_.GetCellFloatAfter(col, row, "=", 1);
}

std::string CGridUtility::AdcHost::CellText(int col, int row) {
    OptionsSheet sheet(grid_);
    return grid_.QuickGetText(col, row);
}

int CGridUtility::AdcHost::CellChoice(int col, int row) {
    OptionsSheet sheet(grid_);
    return grid_.GetCellChoice(col, row);
}

void CGridUtility::AdcHost::SetCellText(int col, int row, const std::string& text) {
    OptionsSheet sheet(grid_);
    grid_.SetCellText(col, row, text);
}

void CGridUtility::AdcHost::SetCellPicture(int col, int row, int picture) {
    OptionsSheet sheet(grid_);
    // The cell is read, changed in one field and stored again, so that its text, type and options
    // survive the new picture.
    GridCell cell = grid_.GetCell(col, row);
    cell.picture = picture;
    grid_.SetCell(col, row, cell);
    // Redrawn while the options sheet is still current, since the cell is named by column and row
    // only.
    grid_.RedrawCell(col, row);
}

void CGridUtility::AdcHost::SetCheck(int col, int row, int state) {
    OptionsSheet sheet(grid_);
    grid_.SetCheckState(col, row, state);
}

void CGridUtility::AdcHost::SetCellEditable(int col, int row) {
    OptionsSheet sheet(grid_);
    grid_.SetCellEditable(col, row, 1);
}

void CGridUtility::AdcHost::ResetView() {
    if (RecordSession* session = grid_.Session())
        session->ResetView();
}

bool CGridUtility::AdcHost::SaveEvent(const std::string& path) {
    SessionDocument* doc = grid_.GetDocument();
    // Without a document, or when the save fails, the modified flag and the path name stay as they
    // were, so the record still counts as unsaved.
    if (!doc || !doc->Session().SaveWaveAs(path, 0, 0, 0))
        return false;
    doc->SetModifiedFlag(false);
    // The record is the saved file now.
    if (QZ_WaveData* target = grid_.Target())
        target->SetPathName(path);
    return true;
}

std::string CGridUtility::AdcHost::AskSwitchSetupPath() {
    return AskOpenFileName(kSwitchTitle, kSwitchFilter);
}

void CGridUtility::AdcHost::Post(std::function<void()> task) {
    // Queued, so the call returns before the task runs. The task runs later from the event loop of
    // the context object's thread, which lets a caller on another thread reach the grid. A task
    // still waiting when the context object is destroyed is dropped.
    QMetaObject::invokeMethod(grid_.m_notifyContext.get(), std::move(task), Qt::QueuedConnection);
}

// ---- The operations under their own names ----

void CGridUtility::StartAcquisition() {
    m_acquisition->StartAcquisition();
}

void CGridUtility::StopAcquisition() {
    m_acquisition->StopAcquisition();
}

void CGridUtility::ToggleSeries() {
    m_acquisition->ToggleSeries();
}

void CGridUtility::ToggleAutoSeries() {
    m_acquisition->ToggleAutoSeries();
}

bool CGridUtility::ApplyAcquisitionSetup() {
    return m_acquisition->ApplyAcquisitionSetup();
}

void CGridUtility::SetupLongRecording() {
    m_acquisition->SetupLongRecording();
}

void CGridUtility::LoadSwitchSetup() {
    m_acquisition->LoadSwitchSetup();
}

int CGridUtility::SaveAcquiredEvent(int redraw) {
    return m_acquisition->SaveAcquiredEvent(redraw);
}

int CGridUtility::OnDeviceNotification(unsigned code, int arg, const std::string& text) {
    return m_acquisition->OnDeviceNotification(code, arg, text);
}

// ---- Building ----

QZ_WaveAD* CGridUtility::AcquisitionTarget() const {
    // The cast gives null both for no target and for a target of another kind, so one null test is
    // enough for the callers.
    return dynamic_cast<QZ_WaveAD*>(Target());
}

void CGridUtility::BuildAcquisitionRows() {
    QZ_WaveAD* device = AcquisitionTarget();
    if (!device)
        return;
    QZ_WaveData& record = *device;
    AcquisitionControl& control = *m_acquisition;

    // The option lists are kept in named strings because the row builders take character pointers,
    // which must stay valid through the calls below.
    const std::string ranges = Options(record.GetRangeCount(), [&](int i) { return RangeText(record, i); });
    const std::string couplings = Options(device->GetCouplingCount(), [](int i) {
        std::string text;
        QZ_WaveData::CouplingText(&text, i);
        return text;
    });
    const std::string impedances = Options(device->GetImpedanceCount(), [](int i) {
        std::string text;
        QZ_WaveData::ImpedanceText(&text, i);
        return text;
    });
    const std::string depths = Options(record.GetDepthCount(), [&](int i) { return DepthText(record, i); });
    const std::string rates = Options(record.GetRateCount(), [&](int i) { return RateText(record, i); });
    // A device type that contains "SPECTRUM" gets eight trigger channels listed whatever its
    // channel count; other devices list as many as they have.
    const int listed = device->deviceType.find("SPECTRUM") != std::string::npos ? 8 : device->GetChannelCount();
    std::string channels = "00:None\n";
    // Channels are counted from 1 here because entry 0 is "None"; channel 3 reads "03:Chn03".
    for (int c = 1; c <= listed; ++c)
        channels += Format("%02d:Chn%02d\n", c, c);

    SetChoiceRow(14, "Range", ranges.c_str(), ChannelRangeText(record, -1).c_str(), "Range of input");
    SetChoiceRow(15, "Coupling", couplings.c_str(), ChannelCouplingText(record, -1).c_str(), "Coupling of input");
    SetChoiceRow(16, "Impedance", impedances.c_str(), ChannelImpedanceText(record, -1).c_str(), "Input impedance");
    SetButtonRow(17, " ", "To all channels", "", "Set selected Range, Coulpling, and Impedance to all channels");
    SetChoiceRow(18, "Depth", depths.c_str(), DepthText(record, -1).c_str(), "Samples");
    SetRowInt(19, "Pre. Trig.", device->GetPretrigger(), "", "Pretriger in sample number");
    SetChoiceRow(20, "S. Frequency", rates.c_str(), RateText(record, -1).c_str(), "Sampling frequency");
    SetRow(21, "M-Record", "1", " ", "Select a mode");
    SetChoiceCellByIndex(2, 21, kModeOptions, 0);
    // A build puts the mode back to entry 0, so the count held by the control has to return to 1
    // together with the cell.
    control.recordsPerAcquisition = 1;

    const auto& triggers = device->GetTriggerTable();
    // Entry 0 of the trigger table is the main trigger in row 22. Entries 1 to 4 are the channel
    // triggers in rows 23 to 26, ending just before the buttons of row 27.
    SetChoiceValueRow(22, "Trigger", kTriggerOptions, triggers[0].source, device->TriggerText(0).c_str(), "100",
                      "Trigger");
    SetReadOnlyCell(2, 22);
    for (int i = 1; i <= 4; ++i) {
        const std::string title = Format("C.Tri-%d", i);
        SetChoiceValueRow(22 + i, title.c_str(), channels.c_str(), triggers[static_cast<std::size_t>(i)].source,
                          device->TriggerText(i).c_str(), "OR", "mV, A/D channel and Level(0-)");
        SetReadOnlyCell(3, 22 + i);
    }

    SetButtonRow(27, nullptr, "Setup/Start", "LongRCD", "A/D setup");
    // This box, the stack number, "Auto save" and the folder are filled from the control and not
    // from defaults, so a rebuild shows the values in force.
    SetCheckCell(0, 27, "Continuous mode", control.continuous);
    SetRow(28, "Stack num", std::to_string(control.stackCount).c_str(), " ", "Stack number");
    SetReadOnlyCell(2, 28);
    SetRow(29, nullptr, std::to_string(device->eventNumber).c_str(), " ",
           "Check to save waveform file automatically");
    SetCheckCell(0, 29, "Auto save", control.autoSave);
    SetButtonCell(2, 29, "");
    SetRow(30, "Patah..", control.saveFolder.c_str(), "", "Select a folder to save waveform file");
    SetButtonRow(32, "Switch", "Setup", "X", "Switch for multipath velocity measurement");
    // Both intervals are held in milliseconds but the second is shown in whole seconds: 5000 reads
    // "5 s" and 2500 reads "2 s".
    SetRow(33, "Interv.", Format("%d ms", control.seriesInterval).c_str(),
           Format("%d s", control.repeatInterval / 1000).c_str(), "sec, interval of switching");
    // Both interval cells start locked; the host's SetCellEditable can open them later.
    SetCellEditable(1, 33, 0);
    SetCellEditable(2, 33, 0);
    // Comes last, when the rows that the control reaches through its host are in place.
    control.AttachDevice(*device);
}

void CGridUtility::ShowSwitchChannels() {
    QZ_WaveAD* device = AcquisitionTarget();
    QZ_io* driver = device ? device->GetDriver() : nullptr;
    if (!driver)
        return;
    // Limited to the driver's maximum, as the loop indexes the driver's names and commands. With
    // three channels it fills rows 35, 36 and 37 and leaves later rows as they are.
    const int n = std::min(device->switchChannelCount, QZ_io::kMaxChannels);
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int row = kFirstSwitchRow + i;
        SetButtonCell(0, row, driver->channelNames[k].c_str());
        SetInfoCell(1, row, driver->firstCommands[k]);
        SetInfoCell(2, row, driver->secondCommands[k]);
        RedrawRow(row);
    }
}

// ---- Actions ----

void CGridUtility::RunAcquisitionAction(int col, int row, int msg, const GridNotifyParam& param) {
    QZ_WaveAD* device = AcquisitionTarget();
    if (!device)
        return;
    QZ_WaveData& record = *device;
    AcquisitionControl& control = *m_acquisition;
    // A message has one code, so at most one of these three is true. Each branch below tests the
    // one that fits its cell, and other messages pass through without effect.
    const bool released = msg == kGridButtonUp;
    const bool chosen = msg == kGridListSelect;
    const bool checked = msg == kGridCheckChanged;
    // The session exists here, because the device was found through it.
    const int channel = Session()->GetSelectedIndex();

    if (chosen && col == 1 && (row == 14 || row == 15 || row == 16 || row == 18 || row == 20)) {
        const int n = ParseChoiceNumber(param.text);
        bool changed = false;
        // Calls the setter only for a real change. With option 3 in force, choosing 3 again leaves
        // the device and the event count alone, while choosing 5 sets it and marks the change.
        const auto take = [&changed, n](int current, auto set) {
            if (n != current) {
                set(n);
                changed = true;
            }
        };
        switch (row) {
        case 14:
            take(record.GetChannelRange(channel), [&](int v) { record.SetChannelRange(channel, v); });
            break;
        case 15:
            take(record.GetChannelCoupling(channel), [&](int v) { record.SetChannelCoupling(channel, v); });
            break;
        case 16:
            take(record.GetChannelImpedance(channel), [&](int v) { record.SetChannelImpedance(channel, v); });
            break;
        case 18:
            take(record.GetDepthIndex(), [&](int v) { record.SetDepthIndex(v); });
            break;
        default:
            // Only row 20, the sampling frequency, can arrive here, since the outer test admits no
            // other row.
            take(record.GetRateIndex(), [&](int v) { record.SetRateIndex(v); });
            break;
        }
        // The events counted so far were taken with the old setting.
        if (changed)
            SetCellText(2, 28, "");
    } else if (row == 17 && col == 1 && released) {
        // The choices go to the selected channel first and are then read back from the record, so
        // the other channels get what that channel now holds and not merely what the cells show.
        SyncChannelSettings(1);
        const int range = record.GetChannelRange(channel);
        const int coupling = record.GetChannelCoupling(channel);
        const int impedance = record.GetChannelImpedance(channel);
        // The selected channel is part of the loop and simply receives its own values again.
        for (int i = 0; i < device->GetChannelCount(); ++i) {
            record.SetChannelRange(i, range);
            record.SetChannelCoupling(i, coupling);
            record.SetChannelImpedance(i, impedance);
        }
    } else if (row == 21 && col == 2 && chosen) {
        // The mode number is turned into a record count within the device's event limit, and the
        // cell beside the choice shows that result, not the mode.
        control.recordsPerAcquisition =
            AcquisitionControl::RecordsForMode(ParseChoiceNumber(param.text), device->GetMaxEvents());
        SetCellText(1, 21, Format("%d", control.recordsPerAcquisition));
    } else if (row == 27 && col == 0 && checked) {
        control.continuous = param.value ? 1 : 0;
    } else if (row == 27 && (col == 1 || col == 2) && released) {
        // Column 2 is the "LongRCD" button, so the argument is true for a long recording and false
        // for "Setup/Start".
        control.RunSetupButton(col == 2);
    } else if (row == 29 && col == 0 && checked) {
        // The control still holds the state from before the click, so 0 means that the box is
        // being switched on. A folder is asked for only then, and only when none is set.
        if (!control.autoSave && control.saveFolder.empty()) {
            control.saveFolder = ChooseOutputFolder(kFolderTitle, nullptr, 1);
            SetCellText(1, 30, control.saveFolder);
            if (control.saveFolder.empty())
                SetCheckState(0, 29, 0);
        }
        // Read from the cell and not from the message, because the box may just have been cleared
        // for want of a folder.
        control.autoSave = IsCellChecked(0, 29) ? 1 : 0;
        // The device keeps its own copy of the switch and the folder, so both are passed on at
        // every change.
        device->autoSave = control.autoSave != 0;
        device->saveFolder = control.saveFolder;
    } else if (row == 29 && col == 2 && released) {
        control.RunRunButton();
    } else if (row == 30 && col == 0 && released) {
        control.saveFolder = ChooseOutputFolder(kFolderTitle, nullptr, 1);
        SetCellText(1, 30, control.saveFolder);
        control.autoSave = 1;
        SetCheckState(0, 29, 1);
        device->autoSave = true;
        device->saveFolder = control.saveFolder;
    } else if (row == 32 && col == 1 && released) {
        control.LoadSwitchSetup();
        // The rows show the names and commands held by the driver, so they are filled only after
        // the set-up has been loaded.
        ShowSwitchChannels();
    } else if (row == 32 && col == 2 && released) {
        control.RunSeriesButton();
    } else if (row >= kFirstSwitchRow && row < kFirstSwitchRow + device->switchChannelCount && col == 0 &&
               released) {
        // Switch channels count from 0 at row 35, so a click in row 36 selects channel 1.
        const int index = row - kFirstSwitchRow;
        if (QZ_io* driver = device->GetDriver()) {
            const auto k = static_cast<std::size_t>(index);
            // The two command texts of the row go back to the driver before the channel is
            // selected, so by then it holds what the row shows. Without a driver the selection is
            // still made.
            driver->firstCommands[k] = QuickGetText(1, row);
            driver->secondCommands[k] = QuickGetText(2, row);
        }
        control.SelectSwitchChannel(index);
    }
}

void CGridUtility::OnAcquisitionCellChanged(int col, int row, double value, const std::string& text) {
    QZ_WaveData* target = Target();
    if (!target)
        return;
    if (col == 1 && row == 29) {
        // The cast drops a fraction, so 12.7 is stored as event 12. This needs only a target, not
        // an acquisition device.
        target->eventNumber = static_cast<int>(value);
    } else if (col == 1 && row == 30) {
        // The folder is kept by the control and by the device, so a typed path has to reach both.
        // Typing it leaves "Auto save" as it is.
        m_acquisition->saveFolder = text;
        if (QZ_WaveAD* device = AcquisitionTarget())
            device->saveFolder = text;
    }
}
