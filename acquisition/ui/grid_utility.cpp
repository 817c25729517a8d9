// The utility panel's frame of sheets: set-up, building, the dispatch of actions and edits, the
// exchange with the record's display settings, help and the timers.
#include "acquisition/ui/grid_utility.h"

#include "platform/qt/app.h"
#include "platform/qt/resources.h"
#include "plot/ui/qz_frame.h"
#include "plot/ui/session_document.h"
#include "session/record_session.h"
#include "tables/ui/station_grid.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"

#include <QTimer>

#include <cmath>
#include <cstdio>

using namespace platform;

namespace {

// The row fills the %03d, so row 7 gives the anchor "util_007".
constexpr const char* kHelpPage = "Nus_Seismogram/Kelmu.htm#util_%03d";
constexpr int kButtonPictures[4] = {190, 200, 150, 160};
// A tab's position here is also its id and its sheet number, so the order must stay that of the
// sheet constants kOptionsSheet to kTemplateSheet.
constexpr const char* kTabs[CGridUtility::kSheetCount] = {"Opt, A/D", "Utl", "Files", "D-DIA", "T-M"};
constexpr int kDefaultColumns = 5;
constexpr int kDefaultColWidth = 48;
constexpr int kDefaultRowHeight = 24;
constexpr int kSideHeadingWidth = 20;

} // namespace

CGridUtility::CGridUtility() = default;

CGridUtility::~CGridUtility() {
    // The timers end with the grid.
    m_timers.clear();
}

SessionDocument* CGridUtility::GetDocument() const {
    return m_pane ? SessionDocument::Of(m_pane) : nullptr;
}

QZ_Frame* CGridUtility::GetFrame() const {
    return m_pane ? QZ_Frame::FrameOf(m_pane) : nullptr;
}

RecordSession* CGridUtility::Session() const {
    SessionDocument* doc = GetDocument();
    return doc ? &doc->Session() : nullptr;
}

// Looked up through pane, document and session on each call and not kept, so a caller gets the
// record that is current now. Null as soon as one link is absent.
QZ_WaveData* CGridUtility::Target() const {
    RecordSession* session = Session();
    return session ? session->GetWaveData() : nullptr;
}

void CGridUtility::UpdateViews(ViewUpdateHint hint) {
    if (SessionDocument* doc = GetDocument())
        doc->UpdateViews(hint);
}

// ---- Set-up and building ----

void CGridUtility::OnSetup() {
    QZ_GridFit::OnSetup();
    for (int i = 0; i < 4; ++i)
        m_buttonImages[i] = Resources().Bitmap(kButtonPictures[i]);
    SetTabWidth(kTabWidth);
    for (int i = 0; i < kSheetCount; ++i)
        AddTab(kTabs[i], i);
    SetNumberSheets(kSheetCount);
}

void CGridUtility::BuildPages() {
    // The sheet constants and this order agree; a builder whose record has no traces returns
    // early, and the next one still runs.
    const int previous = GetSheetNumber();
    BuildOptionsPage();
    BuildUtilityPage();
    BuildFilesPage();
    BuildDdiaPage();
    BuildTemplatePage();
    SetSheetNumber(previous);
    RedrawAll();
}

// On true the builder must finish with EndSheet and the value in *previous. On false the former
// sheet is already current again, so the builder just returns.
bool CGridUtility::BeginSheet(int sheet, int nRows, int lockedCols, int lockedRows, int* previous) {
    *previous = GetSheetNumber();
    SetSheetNumber(sheet);
    QZ_WaveData* target = Target();
    if (!target || target->GetTraceCount() <= 0) {
        SetSheetNumber(*previous);
        return false;
    }
    if (GetNumberRows() > 2)
        SetNumberRows(2);
    RedrawAll();
    SetupSheet(nRows, kDefaultColumns);
    LockColumns(lockedCols);
    LockRows(lockedRows);
    SetDefColWidth(kDefaultColWidth);
    SetDefRowHeight(kDefaultRowHeight);
    SetSH_Width(kSideHeadingWidth);
    return true;
}

void CGridUtility::EndSheet(int previous) {
    SetSheetNumber(previous);
}

// ---- Dispatch ----

int CGridUtility::OnCellTypeNotify(int type, int col, int row, int msg, const GridNotifyParam& param) {
    // The current sheet alone decides where a message goes. Code that switches sheets for a moment
    // must therefore switch back, or the next click would run another sheet's action at the same
    // cell.
    switch (GetSheetNumber()) {
    case kOptionsSheet:
        return RunOptionsAction(type, col, row, msg, param);
    case kUtilitySheet:
        return RunUtilityAction(type, col, row, msg, param);
    case kFilesSheet:
        return RunFilesAction(type, col, row, msg, param);
    case kDdiaSheet:
        return RunDdiaAction(type, col, row, msg, param);
    case kTemplateSheet:
        return RunTemplateAction(type, col, row, msg, param);
    default:
        return 1;
    }
}

int CGridUtility::OnEditFinish(int col, int row, const std::string& text, bool cancelled) {
    if (cancelled)
        return 1;
    // Cleared before each edit so that an earlier refusal does not carry over; a handler called
    // through OnCellChanged sets it when it refuses the value.
    m_keepCell = false;
    OnCellChanged(col, row, text.c_str());
    // A refused value leaves the cell as the sheet rewrote it.
    return m_keepCell ? 0 : 1;
}

// Text that does not start with a number, and empty text, convert nothing and give 0, the same as
// a typed "0". "12.5,3" gives 12.5 and "4 ms" gives 4.
double CGridUtility::FirstNumber(const char* text) {
    float a = 0.0f, b = 0.0f, c = 0.0f;
    if (!text || std::sscanf(text, "%f,%f,%f", &a, &b, &c) < 1)
        return 0.0;
    return a;
}

// The options sheet also receives the text itself, as it has cells that are not numbers. Edits on
// the "Files" sheet have no handler and change nothing but their cell.
void CGridUtility::OnCellChanged(int col, int row, const char* text) {
    const std::string own = text ? std::string(text) : QuickGetText(col, row);
    const double value = FirstNumber(own.c_str());
    switch (GetSheetNumber()) {
    case kOptionsSheet:
        OnOptionsCellChanged(col, row, value, own);
        break;
    case kUtilitySheet:
        OnUtilityCellChanged(col, row, value);
        break;
    case kDdiaSheet:
    case kTemplateSheet:
        OnExperimentCellChanged(col, row, value);
        break;
    default:
        break;
    }
}

// ---- Exchange with the record ----

void CGridUtility::RescaleTimeScale(std::int64_t oldLength, std::int64_t newLength) {
    RecordSession* session = Session();
    WaveDisplay* d = session ? session->GetDisplay() : nullptr;
    // Lengths below one are turned away here, which keeps the division defined and the scale from
    // becoming zero or negative.
    if (!d || oldLength == newLength || oldLength < 1 || newLength < 1)
        return;
    // Going from 1000 to 500 samples at a scale of 2 gives 4: half the samples, each drawn twice
    // as wide.
    d->timeScale = static_cast<float>(d->timeScale * static_cast<double>(oldLength) / static_cast<double>(newLength));
}

int CGridUtility::SyncDisplay(int toRecord) {
    RecordSession* session = Session();
    WaveDisplay* d = session ? session->GetDisplay() : nullptr;
    if (!d)
        return 1;
    const int previous = GetSheetNumber();
    SetSheetNumber(kOptionsSheet);
    SetCellInt(0, 13, session->GetSelectedIndex());
    // Reads from whichever sheet is current, so it is valid only between the two SetSheetNumber
    // calls.
    const auto number = [this](int col, int row) { return GetCellFloatAfter(col, row, "=", 1); };
    if (toRecord) {
        auto length = static_cast<std::int64_t>(number(2, 2));
        // A window without samples would divide the time scale by zero.
        if (length < 1) {
            length = d->sampleCount;
            SetCellText(2, 2, std::to_string(length));
        }
        // With a fixed scale the cell (1,4) is the input. Otherwise that cell is output only: a
        // new length sets the scale, as from 2000 to 4000 samples at 1.0, which gives 0.5, and the
        // cell is rewritten.
        if (d->fixedTimeScale) {
            d->timeScale = number(1, 4);
        } else if (length != d->sampleCount) {
            // Must come before sampleCount takes the new length below; afterwards both lengths
            // would be equal and the scale would stay as it was.
            RescaleTimeScale(d->sampleCount, length);
            SetCellValue(1, 4, d->timeScale);
        }
        d->reduceVelocity = number(1, 1);
        d->firstSample = static_cast<std::int64_t>(number(1, 2));
        d->sampleCount = length;
        d->traceInterval = static_cast<std::int32_t>(number(1, 5));
        d->tickInterval = static_cast<std::int32_t>(number(1, 7));
        d->ampZoom = number(1, 6);
    } else {
        // The cell still holds the length last shown, which is the old length for the rescaling. A
        // zero there counts as the record's own length, so nothing is rescaled.
        auto shown = static_cast<std::int64_t>(number(2, 2));
        if (shown == 0)
            shown = d->sampleCount;
        // Only a window that a view re-sized keeps its width: when the scale is no longer the one the
        // sheet shows, the record's display was set anew (another record, a reset) and is taken as it is.
        const double shownScale = number(1, 4);
        // The tolerance allows for a scale that has passed through cell text; at a shown scale of
        // 100 it is 0.0002.
        const bool sameScale = std::fabs(shownScale - d->timeScale) <= 1e-4 + 1e-6 * std::fabs(shownScale);
        // If the sheet shows 1000 samples at 0.5 and a view has zoomed to 500, the scale becomes
        // 1.
        if (!d->fixedTimeScale && shown != d->sampleCount && sameScale)
            RescaleTimeScale(shown, d->sampleCount);
        // Length and scale are written back together, so a second call finds them in agreement and
        // does not rescale again.
        SetCellValue(1, 1, d->reduceVelocity);
        SetCellText(1, 2, std::to_string(d->firstSample));
        SetCellText(2, 2, std::to_string(d->sampleCount));
        SetCellValue(1, 4, d->timeScale);
        SetCellInt(1, 5, d->traceInterval);
        SetCellValue(1, 6, d->ampZoom);
        SetCellInt(1, 7, d->tickInterval);
        SetCellInt(0, 13, session->GetSelectedIndex());
    }
    SetSheetNumber(previous);
    return 1;
}

int CGridUtility::SyncChannelSettings(int toDevice) {
    QZ_WaveData* target = Target();
    if (!target || !target->IsAcquisitionDevice())
        return 1;
    const int previous = GetSheetNumber();
    SetSheetNumber(kOptionsSheet);
    // Session() needs no null test here, since the target was found through it.
    const int channel = Session()->GetSelectedIndex();
    if (toDevice) {
        target->SetChannelRange(channel, GetCellChoice(1, 14));
        target->SetChannelCoupling(channel, GetCellChoice(1, 15));
        target->SetChannelImpedance(channel, GetCellChoice(1, 16));
    } else {
        // Each choice shows the option of the channel's setting, whose lines are numbered from 0.
        const int settings[3] = {target->GetChannelRange(channel), target->GetChannelCoupling(channel),
                                 target->GetChannelImpedance(channel)};
        // The order of the settings array is that of the rows: range in 14, coupling in 15,
        // impedance in 16.
        for (int i = 0; i < 3; ++i) {
            const GridCell cell = GetCell(1, 14 + i);
            SetCellText(1, 14 + i, OptionByNumber(cell.label, settings[i]));
        }
    }
    SetSheetNumber(previous);
    return 1;
}

// The page depends on the row alone, so equal rows of two sheets open the same help entry.
void CGridUtility::ShowHelp(int, int row) {
    char page[64];
    std::snprintf(page, sizeof page, kHelpPage, row);
    if (QZ_Frame* frame = GetFrame())
        frame->OpenHelpPage(page);
}

bool CGridUtility::IsCellChecked(int col, int row) const {
    return QuickGetNumber(col, row) > 0;
}

// ---- Dialogs and documents ----

void CGridUtility::RunTraceInformation() {
    CDlgStation dialog(Session(), m_pane);
    dialog.exec();
}

void CGridUtility::OpenDocumentFile(const std::string& path) {
    if (App* app = App::Instance())
        app->OpenDocumentFile(path);
}

// ---- Timers ----

int CGridUtility::SetTimer(int id, int ms) {
    if (id < 1 || id > kTimerCount)
        return 0;
    // A timer is made at its first start and then reused. It is connected only at that point;
    // connecting on each restart would run OnTimer several times per tick.
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { OnTimer(id); });
    }
    timer->start(ms);
    m_timerIds[id - 1] = id;
    return id;
}

void CGridUtility::KillTimer(int id) {
    auto it = m_timers.find(id);
    // The timer is stopped but stays in the map for the next SetTimer. An id that was never
    // started, or lies outside the range, does no harm.
    if (it != m_timers.end())
        it->second->stop();
    if (id >= 1 && id <= kTimerCount)
        m_timerIds[id - 1] = 0;
}

// Asks the timer itself and not m_timerIds, which is only the public record of the ids in use.
bool CGridUtility::IsTimerRunning(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

void CGridUtility::OnTimer(int id) {
    // The timer repeats, so OnAutoRunTick comes again after each period until KillTimer is called.
    // Ticks of the other ids do nothing here.
    if (id == kTimerAutoRun)
        OnAutoRunTick();
}
