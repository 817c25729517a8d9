// Sheet 0 of the utility panel, "Opt, A/D": the display rows of every record, the "DS" rows of a
// continuous record, their actions and their edits.
#include "acquisition/ui/grid_utility.h"

#include "formats/ae_locator.h"
#include "formats/ae_record.h"
#include "plot/ui/qz_frame.h"
#include "plot/ui/qz_view.h"
#include "session/record_session.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <string>

using namespace platform;

namespace {

// Must leave room for the channel rows, which run from row 30 to at most row 157.
constexpr int kOptionRows = 160;
constexpr int kLockedCols = 3;
constexpr int kLockedRows = 7;
// The numbers start at 1 while layoutMode starts at 0, so RunOptionsAction subtracts one:
// "3:Sqrt(R(z))" is stored as 2.
constexpr const char* kOrderOptions =
    "1:Channel number\n2:R(z)\n3:Sqrt(R(z))\n4:Log(R(z))\n5:Chn#<<1\n6:S-R distance";
constexpr const char* kFormatOptions = "1: int16\n2: int32\n3: ----\n4: float\n";
// Every record offers the first three; a record of exactly 128 strain channels the rest. The
// "Strain_a" group (remainder 0) has a number of its own, so that choosing it cannot remove traces.
constexpr const char* kChannelOptions = "00:On/Off all\n01:Off !used (amp=0)\n02:Remove unchecked\n";
constexpr const char* kStrainOptions = "07:DS128->Strain_a\n03:DS128->Strain_b\n04:DS128->Strain_c\n"
                                       "05:DS128->LowPass Filting[-1KHz]\n06:DS128->LowPass Filting[-100Hz]\n";
constexpr int kStrainChannels = 128;
// The channel rows: one per trace from row 30, at most 128.
constexpr int kFirstChannelRow = 30;
// Traces past this count get no row and no check box. Raising it also needs more rows in
// kOptionRows.
constexpr int kMaxChannelRows = 128;
// Hints of the display rows.
constexpr ViewUpdateHint kHintDisplay = static_cast<ViewUpdateHint>(15);

// The values are the numbers at the head of the option texts above, so "05:..." is kLowPass1k.
// Text and value have to be changed together.
enum ChannelOption {
    kToggleAll = 0,
    kOffUnused = 1,
    kRemoveUnchecked = 2,
    kStrainB = 3,
    kStrainC = 4,
    kLowPass1k = 5,
    kLowPass100 = 6,
    kStrainA = 7,
};

std::string Int(long long v) {
    return std::to_string(v);
}

} // namespace

// Builds the rows common to all records, then those that fit the kind of record. The wave data and
// the display are used without a null check, so a session with a loaded record must exist before
// this is called.
void CGridUtility::BuildOptionsPage() {
    int previous = 0;
    if (!BeginSheet(kOptionsSheet, kOptionRows, kLockedCols, kLockedRows, &previous))
        return;
    RecordSession& session = *Session();
    QZ_WaveData& target = *session.GetWaveData();
    SetColWidth(0, 100);
    SetColWidth(1, 90);
    SetColWidth(2, 120);

    SetSectionRow(0, "Parameters of visualization", 1, 0);
    SetRow(1, "Reduce Vel", " ", "", "km/s, reduce velocity");
    SetRow(2, "View window", "0", "0", "Offset and length in number of samples");
    SetInfoRow(3, " ", "<<..", ">>..", "Move offset");
    JoinCells(0, 2, 0, 3);
    const WaveDisplay& d = *session.GetDisplay();
    SetRow(4, nullptr, " ", " ", "Set X-scale");
    SetCheckCell(0, 4, "X:(mm/100p)", d.fixedTimeScale ? 1 : 0);
    // The X-scale can be typed only while the scale is fixed. Otherwise it follows the window
    // length, as OnOptionsCellChanged shows.
    SetCellEditable(1, 4, d.fixedTimeScale ? 1 : 0);
    SetRow(5, "Trace interval", " ", " ", "mm, trace interval");
    JoinCells(2, 4, 2, 5);
    SetButtonCell(2, 4, "Refresh");
    SetRow(6, "Amplitude", " ", " ", "Zooming scale of amplitude");
    SetRow(7, "|<-?mm->|", " ", " ", "Interval in mm between two successive traces");
    SetChoiceRow(8, "Order", kOrderOptions, "1:Channel number", "Zooming scale of amplitude");
    // The row above has just been set to "Channel number", so the layout is reset to agree with
    // it.
    session.GetDisplay()->layoutMode = kLayoutChannel;
    SetInfoRow(10, " ", "MetaData..", "", "Show metadata");
    JoinCells(1, 10, 2, 10);
    SetInfoRow(11, "SG2-Format", "-", "", "Select a data format for saving to SG2 file");
    JoinCells(1, 11, 2, 11);
    SetChoiceCellByIndex(1, 11, kFormatOptions, target.saveFormat);
    SetSectionRow(12, "Trace and A/D options", 1, 0);
    SetInfoRow(13, " ", "-..", "+..", "Change current trace");
    SetCellEditable(0, 13, 1);
    // The sheet starts on the first trace, whichever one was selected before.
    target.SetSelectedIndex(0);

    // A device record gets the acquisition rows. Any other record gets the detection rows only if
    // "DS" in capitals occurs somewhere in its path name; the rest stop after row 13.
    if (target.IsAcquisitionDevice())
        BuildAcquisitionRows();
    else if (target.GetPathName().find("DS") != std::string::npos)
        BuildDetectionRows();

    // With 0 the display values go into the cells, with 1 the cells go into the display. Here it
    // fills the blanks that the rows above were created with.
    SyncDisplay(0);
    EndSheet(previous);
    m_acquisition->runState = 0;
}

// Adds the trigger settings, the utilities and one check box per trace. Rows 16 to 24 and 29 are
// addressed by number in RunOptionsAction and OnOptionsCellChanged, so they cannot be moved here
// alone.
void CGridUtility::BuildDetectionRows() {
    RecordSession& session = *Session();
    QZ_WaveData& target = *session.GetWaveData();
    QZ_WaveDataAE* ae = session.GetAeRecord();
    const TriggerSettings* found = ae ? ae->GetTriggerSettings() : nullptr;
    // Without an AE record or settings the rows show the defaults of a fresh TriggerSettings.
    // These are a local copy, and OnOptionsCellChanged ignores edits of rows 16 to 22 in that
    // case.
    const TriggerSettings shown = found ? *found : TriggerSettings{};

    SetSectionRow(15, "Options for event detection from continuous records", 1, 0);
    SetRowInt(16, "SF_KHz=", shown.SF_KHz, "3000", "sampling frequency");
    SetRowValue(17, "Trg.SN", shown.Trg_SN, "3.0", "trigger level");
    SetRowInt(18, "Pretrg", shown.PreTrig, "500", "number of pre-trigger samples");
    SetRowInt(19, "Depth", shown.Depth, "2048", "depth of sampling");
    SetRowInt(20, "FWD step", shown.FWstep, "1000", "forward step");
    SetRowInt(21, "minNum_S", shown.minNum_S, "3", "min num of channels assumed as AE signal");
    SetRowInt(22, "maxNum_N", shown.maxNum_N, "4", "max num of channels assumed as noise");
    SetRow(23, "Setup..", "0", " ", "Setup and jump to head of record");
    SetRow(24, "EvtNum=.", "0", " ", "Set event number for current event");
    // Column 2 of these rows is for reading; values are taken from column 1.
    for (int r = 16; r <= 23; ++r)
        SetReadOnlyCell(2, r);

    SetSectionRow(28, "Channel options, utilities for strain data", 1, 0);
    std::string options = kChannelOptions;
    if (target.GetTraceCount() == kStrainChannels)
        options += kStrainOptions;
    SetChoiceRowByIndex(29, "Do..", options.c_str(), 0, "", "Utilities");
    // A record of 200 traces gets 128 rows, one of 24 gets 24.
    const int rows = std::min(target.GetTraceCount(), kMaxChannelRows);
    for (int i = 0; i < rows; ++i) {
        const int r = kFirstChannelRow + i;
        QZ_WaveTrace* t = target.GetTrace(i);
        std::string note;
        t->GetFieldText(0, note);
        // The title is left null because column 0 gets the check box on the next line.
        SetRow(r, nullptr, " ", t->GetChannelName().c_str(), note.c_str());
        SetCheckCell(0, r, "on/off", 1);
        // Column -1 carries the trace number counted from 0, which is also the row less 30.
        QuickSetText(-1, r, Int(i));
        // The box was just drawn as checked, so the flag is set to match. Building the sheet
        // therefore shows every listed trace again, even one hidden before.
        session.SetShowFlag(i, true);
    }
}

// ---- Actions ----

void CGridUtility::StepWindow(int direction) {
    RecordSession& session = *Session();
    WaveDisplay& d = *session.GetDisplay();
    // Short windows move in finer steps: up to 2000 samples by 100, longer ones by 1000.
    const std::int64_t step = d.sampleCount <= 2000 ? 100 : 1000;
    const std::int64_t samples = session.GetTraceSampleCount(0);
    if (direction > 0) {
        // Forward, the window stops where its end meets the end of trace 0. With 5000 samples, a
        // window of 2048 and an offset of 2500, the step would give 3500, but the offset becomes
        // 5000 - 2048 = 2952.
        if (d.firstSample >= samples - 2)
            return;
        // A window longer than the trace starts at its first sample.
        d.firstSample = std::max<std::int64_t>(std::min(d.firstSample + step, samples - d.sampleCount), 0);
    } else {
        if (d.firstSample <= 0)
            return;
        d.firstSample = std::max<std::int64_t>(d.firstSample - step, 0);
    }
    SetCellText(1, 2, Int(d.firstSample));
    UpdateViews(kHintDisplay);
}

// Adds the active view's own bit to the trace edit hint. The bit stays 0 when there is no frame or
// the active view is not a QZ_View.
long CGridUtility::TraceStepHint() const {
    long bit = 0;
    if (QZ_Frame* frame = GetFrame())
        if (auto* view = dynamic_cast<QZ_View*>(frame->GetActiveMainView()))
            bit = view->GetUpdateBit();
    return kHintTraceEdit | bit;
}

// The order matters: the cells are stored into the old trace before the selection moves, and
// filled from the new one afterwards. Selecting first would write the old trace's settings into
// the new trace.
void CGridUtility::StepTrace(int direction) {
    RecordSession& session = *Session();
    SyncChannelSettings(1);
    session.SelectTrace(session.GetSelectedIndex() + direction);
    // The index is read back from the session and not computed, so the cell shows the trace that
    // is really selected.
    SetCellInt(0, 13, session.GetSelectedIndex());
    SyncChannelSettings(0);
    UpdateViews(static_cast<ViewUpdateHint>(TraceStepHint()));
}

// Dispatches by row, column and message; the first matching branch wins and 1 is returned in every
// case. Rows from 14 on mean different things for device and other records, so each of those
// branches tests the kind of record first.
int CGridUtility::RunOptionsAction(int, int col, int row, int msg, const GridNotifyParam& param) {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0)
        return 1;
    QZ_WaveData& target = *session->GetWaveData();
    WaveDisplay& d = *session->GetDisplay();
    const bool released = msg == kGridButtonUp;
    const bool chosen = msg == kGridListSelect;
    if (row == 3 && released && (col == 1 || col == 2)) {
        StepWindow(col == 2 ? 1 : -1);
    } else if (row == 4 && col == 0 && msg == kGridCheckChanged) {
        d.fixedTimeScale = param.value ? 1 : 0;
        SetCellEditable(1, 4, d.fixedTimeScale);
        UpdateViews(kHintDisplay);
    } else if ((row == 4 || row == 5) && col == 2 && released) {
        // The Refresh button spans rows 4 and 5, so a release on either counts. It takes over what
        // the cells hold before the views are redrawn.
        SyncDisplay(1);
        UpdateViews(kHintDisplay);
    } else if (row == 8 && chosen) {
        d.layoutMode = ParseChoiceNumber(param.text) - 1;
        UpdateViews(kHintWaves);
    } else if (row == 10 && col == 1 && released) {
        // Cells are stored before the dialog and filled again after it, so the dialog starts from
        // the current values and the sheet shows what it changed.
        SyncDisplay(1);
        SyncChannelSettings(1);
        const int channel = session->GetSelectedIndex();
        for (int i = 0; i < session->GetTraceCount(); ++i)
            session->GetTrace(i)->UpdateRange(false);
        target.SetChannelCoupling(channel, target.GetChannelCoupling(channel));
        target.SetChannelImpedance(channel, target.GetChannelImpedance(channel));
        RunTraceInformation();
        SyncDisplay(0);
        SyncChannelSettings(0);
        // The dialog wrote into the trace headers: one edit, and the views show it.
        UpdateViews(session->CountEdit(kHintTracesChanged));
    } else if (row == 11 && chosen) {
        const int format = ParseChoiceNumber(param.text);
        target.saveFormat = format == 3 ? 4 : format;
    } else if (row == 13 && released && (col == 1 || col == 2)) {
        StepTrace(col == 1 ? -1 : 1);
    } else if (!target.IsAcquisitionDevice() && row == 23 && col == 0 && released) {
        // Loading replaces the record, so unsaved edits are settled first and a false result stops
        // the jump to the head.
        if (!SaveModifiedTarget())
            return 1;
        const ViewUpdateHint loaded = session->LoadEvent(0);
        // The view is reset only if an event was really loaded; the views are updated either way.
        if (loaded != kHintNone)
            session->ResetView();
        UpdateViews(kHintAll);
    } else if (!target.IsAcquisitionDevice() && row == 24 && col == 0 && released) {
        target.eventNumber = static_cast<int>(GetCellFloatAfter(1, 24, "=", 1));
        UpdateViews(kHintAll);
    } else if (!target.IsAcquisitionDevice() && row == 29 && col == 0 && released) {
        RunChannelUtility(GetCellChoice(1, 29));
    } else if (!target.IsAcquisitionDevice() && row >= kFirstChannelRow &&
               row < kFirstChannelRow + kMaxChannelRows && col == 0 && msg == kGridCheckChanged) {
        // Row 42 stands for trace 12, as the rows begin at 30.
        session->SetShowFlag(row - kFirstChannelRow, param.value == 1);
    } else if (target.IsAcquisitionDevice() && row >= 14) {
        RunAcquisitionAction(col, row, msg, param);
    }
    return 1;
}

// Copies the show flags into the check boxes, for changes that did not come from a click on a box.
// Rows without a trace are left alone.
void CGridUtility::ShowChannelRows() {
    RecordSession& session = *Session();
    const int rows = std::min(session.GetTraceCount(), kMaxChannelRows);
    for (int i = 0; i < rows; ++i)
        SetCheckState(0, kFirstChannelRow + i, session.GetShowFlags()[i] ? 1 : 0);
}

// Applies one utility to the traces, then brings the boxes and the views in line with the flags.
// An unknown option returns early and changes nothing.
void CGridUtility::RunChannelUtility(int option) {
    RecordSession& session = *Session();
    const int count = session.GetTraceCount();
    // Taken before any removal, because kRemoveUnchecked needs the old number of rows to know
    // which ones to clear.
    const int rows = std::min(count, kMaxChannelRows);
    // Shows every third trace from 8 to 124 and hides all the others, including 0 to 7 and 125 to
    // 127. Remainder 0 gives 8, 11, ... 122, remainder 1 gives 9, 12, ... 123 and remainder 2
    // gives 10, 13, ... 124, which makes 39 traces each. The lower bound is needed: without it
    // trace 2 would count as remainder 0, since (2 - 8) % 3 is 0.
    const auto showGroup = [&session, count](int remainder) {
        for (int i = 0; i < count; ++i)
            session.SetShowFlag(i, i >= 8 && i <= 124 && (i - 8) % 3 == remainder);
    };
    switch (option) {
    case kToggleAll: {
        // Trace 0 decides for all: if it is shown, every listed trace is hidden, otherwise every
        // one is shown. A mixed selection thus becomes uniform.
        const bool shown = !session.GetShowFlags()[0];
        for (int i = 0; i < rows; ++i)
            session.SetShowFlag(i, shown);
        break;
    }
    case kOffUnused:
        for (int i = 0; i < rows; ++i) {
            std::string note;
            session.GetTrace(i)->GetFieldText(0, note);
            // Leaving out the first letter lets "Empty" and "empty" both match. Traces without the
            // word are switched on, so an earlier manual choice is lost.
            session.SetShowFlag(i, note.find("mpty") == std::string::npos);
        }
        break;
    case kRemoveUnchecked: {
        (void)session.RemoveHiddenTraces();
        // The rows of the traces that are gone are cleared.
        for (int i = session.GetTraceCount(); i < rows; ++i) {
            // If 20 of 128 traces were removed, 108 remain and rows 138 to 157 are cleared. Joins
            // are undone across the row before its cells are emptied.
            const int r = kFirstChannelRow + i;
            for (int c = 0; c <= GetLastColumn(); ++c)
                UnJoinCells(c, r);
            for (int c = 0; c <= GetLastColumn(); ++c)
                SetCell(c, r, GridCell{});
            RedrawRow(r);
        }
        break;
    }
    case kStrainA:
        showGroup(0);
        break;
    case kStrainB:
        showGroup(1);
        break;
    case kStrainC:
        showGroup(2);
        break;
    case kLowPass1k:
        (void)session.LowPassAll(0.001f);
        break;
    case kLowPass100:
        (void)session.LowPassAll(0.0001f);
        break;
    default:
        return;
    }
    ShowChannelRows();
    UpdateViews(kHintAll);
}

// ---- Edits ----

void CGridUtility::OnOptionsCellChanged(int col, int row, double value, const std::string& text) {
    RecordSession* session = Session();
    WaveDisplay* d = session ? session->GetDisplay() : nullptr;
    if (!d)
        return;
    QZ_WaveData& target = *session->GetWaveData();
    const bool device = target.IsAcquisitionDevice() != 0;
    if (col == 1 && row == 4) {
        d->timeScale = static_cast<float>(value);
    } else if (col == 1 && row == 2) {
        d->firstSample = static_cast<std::int64_t>(value);
    } else if (col == 2 && row == 2) {
        const auto length = static_cast<std::int64_t>(value);
        if (length < 1) {
            // A window without samples is refused.
            SetCellText(2, 2, Int(d->sampleCount));
            m_keepCell = true;
            return;
        }
        if (!d->fixedTimeScale) {
            // Needs both the old and the new length, so it has to run before sampleCount is
            // overwritten. The new scale is then written to its cell, which is not editable in
            // this mode.
            RescaleTimeScale(d->sampleCount, length);
            SetCellValue(1, 4, d->timeScale);
        }
        d->sampleCount = length;
    } else if (col == 1 && row == 5) {
        d->traceInterval = static_cast<std::int32_t>(value);
    } else if (col == 1 && row == 6) {
        d->ampZoom = static_cast<float>(value);
    } else if (col == 1 && row == 7) {
        d->tickInterval = static_cast<std::int32_t>(value);
    } else if (col == 0 && row == 13) {
        const int current = session->GetSelectedIndex();
        const auto wanted = static_cast<int>(value);
        // Typing the current number again changes nothing, so no settings are stored and no view
        // is updated.
        if (wanted == current)
            return;
        // Valid numbers run from 0 to the trace count less one; for others the cell goes back to
        // the current trace.
        if (wanted < 0 || wanted >= session->GetTraceCount()) {
            SetCellInt(0, 13, current);
            m_keepCell = true;
            return;
        }
        // Same order as in StepTrace: store the old trace, select, then load the new one.
        SyncChannelSettings(1);
        session->SelectTrace(wanted);
        SyncChannelSettings(0);
        RedrawRow(13);
        UpdateViews(static_cast<ViewUpdateHint>(TraceStepHint()));
    } else if (device && col == 1 && (row == 29 || row == 30)) {
        OnAcquisitionCellChanged(col, row, value, text);
    } else if (!device && col == 1 && row >= 16 && row <= 22) {
        QZ_WaveDataAE* ae = session->GetAeRecord();
        TriggerSettings* t = ae ? ae->GetTriggerSettings() : nullptr;
        if (!t)
            return;
        // Whole-number settings drop the fraction, so 2.9 becomes 2; the trigger level in row 17
        // uses the unrounded value instead.
        const auto n = static_cast<std::int32_t>(value);
        switch (row) {
        case 16:
            t->SF_KHz = n;
            break;
        case 17:
            t->Trg_SN = static_cast<float>(value);
            break;
        case 18:
            t->PreTrig = n;
            break;
        case 19:
            t->Depth = n;
            break;
        case 20:
            t->FWstep = n;
            break;
        case 21:
            t->minNum_S = static_cast<std::int16_t>(n);
            break;
        // Only row 22 can arrive here, since the branch admits rows 16 to 22 and the others have
        // their own case.
        default:
            t->maxNum_N = static_cast<std::int16_t>(n);
            break;
        }
    }
}
