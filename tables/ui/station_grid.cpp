/*
 * Shows the traces of a record as rows and their header fields as columns, and carries changed
 * texts back into the traces. OnSetup copies the texts into the sheets once; afterwards edits,
 * pastes and menu commands write to single traces through the session. A column number means
 * nothing without the selected sheet: FieldOf adds the two up, so the right sheet must be selected
 * before a column is read or written. Rows count from 0, while the traces in the two parameter
 * dialogs count from 1.
 */
#include "tables/ui/station_grid.h"

#include "core/number_text.h"
#include "core/time_calendar.h"
#include "platform/prompt.h"
#include "platform/qt/grid_ctrl.h"
#include "platform/qt/resources.h"
#include "resources/ids.h"
#include "session/record_session.h"
#include "wave/header_fields.h"
#include "wave/trace_header.h"
#include "wave/wave_trace.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace platform;

namespace {

// One sheet is an unbroken run of fields, so column c stands for field first + c.
struct SheetFields {
    const char* tab;
    int first;
    int count;
};
// The runs join without a gap: 0 + 3 = 3, 3 + 10 = 13, and the last ends at field 25. A changed
// count shifts the first of the sheets after it.
constexpr SheetFields kSheets[CStationGrid::kSheetCount] = {
    {"Trace Info", 0, 3},
    {"Sampling", 3, 10},
    {"Source-Receiver-Pickup", 13, 13},
};
// Indexed by the columns of sheet 0, so it needs as many entries as that sheet has fields.
constexpr int kFirstSheetWidths[3] = {240, 240, 120};
constexpr int kTabWidth = 320;
constexpr int kRowHeight = 24;
constexpr int kColWidth = 80;
constexpr int kSideHeadingWidth = 44; // "Trc:#" and four digits
// The red part is in the lowest byte.
constexpr ColorRef kRed = 0x0000FF;


// The heading counts from 0: the row headed 0004 is trace 5 in the dialogs.
std::string RowHeading(int t) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", t);
    return buffer;
}

} // namespace

std::string ClockTimeText(double julianDay) {
    DateTimeFields f;
    JulianDayToFields(julianDay, f, 0.0f);
    // Rounding the whole time of day lets a carry run through minutes and hours; the remainder
    // wraps 23:59:59.6, which rounds to 86400, to 00:00:00. The date is dropped.
    const long seconds = std::lround(f.hour * 3600.0 + f.minute * 60.0 + static_cast<double>(f.second)) % 86400;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02.0f", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<double>(seconds % 60));
    return buffer;
}

QZ_WaveTrace* CStationGrid::Trace(int t) const {
    return m_session ? m_session->GetTrace(t) : nullptr;
}

// Column 2 on sheet 1 is field 3 + 2 = 5. The sheet is clamped but col is not, so callers must
// keep heading columns (-1) out.
int CStationGrid::FieldOf(int col) const {
    return kSheets[std::clamp(GetSheetNumber(), 0, kSheetCount - 1)].first + col;
}

bool CStationGrid::IsFieldEditable(int col) const {
    // The flag is judged as a signed 16-bit number: 0x8001 becomes negative and counts as
    // read-only.
    return static_cast<std::int16_t>(GetTraceFieldFlags(FieldOf(col))) > 0;
}

// Keeps cell and trace in step but draws nothing; the callers redraw the cell or the whole grid.
void CStationGrid::WriteField(int col, int t, const std::string& text) {
    QuickSetText(col, t, text);
    if (QZ_WaveTrace* trace = Trace(t))
        trace->SetFieldText(FieldOf(col), text);
}

void CStationGrid::OnSetup() {
    if (!m_session || !m_session->GetWaveData()) {
        platform::MessageBox(Resources().String(ids::kStrCommandFailed).value_or("Command failed."));
        return;
    }
    // This count bounds the column commands and the menu; it stays 0 when setup stops above.
    m_traceCount = m_session->GetTraceCount();
    m_normalFont = AddFont("Times", 16, 400);
    m_boldFont = AddFont("Times", 16, 600);
    AddMenuItem(kMenuCalculator, "Set column by calculator");
    AddMenuItem(kMenuCopy, "Copy");
    AddMenuItem(kMenuPaste, "Paste");
    AddMenuItem(kMenuVelocities, "Calculates velocities");
    AddMenuItem(kMenuElapsedTime, "Elapsed time to Date Time");
    EnableMenu(true);
    for (int s = 0; s < kSheetCount; ++s)
        AddTab(kSheets[s].tab, s);
    SetNumberSheets(kSheetCount);
    SetTabWidth(kTabWidth);
    // Each pass selects its sheet first, because the sizes, headings and texts that follow are set
    // sheet by sheet.
    for (int s = 0; s < kSheetCount; ++s) {
        SetSheetNumber(s);
        SetMultiSelectMode(true);
        SetDefFont(m_normalFont);
        SetDefRowHeight(kRowHeight);
        SetDefColWidth(kColWidth);
        SetNumberCols(kSheets[s].count);
        SetNumberRows(m_traceCount);
        SetCornerText("Trc:#");
        SetSH_Width(kSideHeadingWidth);
        for (int c = 0; c < kSheets[s].count; ++c) {
            const int field = kSheets[s].first + c;
            if (s == 0)
                SetColWidth(c, kFirstSheetWidths[c]);
            std::string name, mask;
            GetTraceFieldName(field, name);
            GetTraceFieldMask(field, mask);
            // Row -1 holds the column headings, just as column -1 holds the row headings below.
            QuickSetText(c, -1, name);
            const bool editable = static_cast<std::int16_t>(GetTraceFieldFlags(field)) > 0;
            for (int t = 0; t < m_traceCount; ++t) {
                std::string text;
                Trace(t)->GetFieldText(field, text);
                QuickSetText(c, t, text);
                // A mask of one character or none is treated as no mask.
                if (mask.size() > 1)
                    QuickSetMask(c, t, mask);
                if (!editable) {
                    QuickSetFont(c, t, m_boldFont);
                    QuickSetTextColor(c, t, kRed);
                }
            }
        }
        for (int t = 0; t < m_traceCount; ++t)
            QuickSetText(-1, t, RowHeading(t));
    }
    // The loop leaves the last sheet selected, and FieldOf would then map column 0 to field 13.
    SetSheetNumber(0);
    m_currentSheet = 0;
}

int CStationGrid::OnEditStart(int col, int row) {
    return col >= 0 && row >= 0 && IsFieldEditable(col) ? 1 : 0;
}

int CStationGrid::OnEditFinish(int col, int row, const std::string& text, bool cancelled) {
    // An edit given up with Escape leaves the trace as it was.
    if (!cancelled && col >= 0 && row >= 0)
        if (QZ_WaveTrace* t = Trace(row))
            t->SetFieldText(FieldOf(col), text);
    return 1;
}

void CStationGrid::OnKeyDown(int* key, int) {
    if (!key || *key != kGridKeyDelete)
        return;
    QuickSetText(GetCurrentCol(), GetCurrentRow(), "");
    RedrawCell(GetCurrentCol(), GetCurrentRow());
}

void CStationGrid::OnDClicked(int col, int row) {
    StartEdit(col, row, 0);
}

void CStationGrid::OnTH_DClicked(int col, int row) {
    StartEdit(col, row, 0);
}

void CStationGrid::OnSH_DClicked(int col, int row) {
    StartEdit(col, row, 0);
}

void CStationGrid::OnCharDown(int* key, int processed) {
    if (!processed && key)
        StartEdit(*key);
}

// The commands rely on this check: they use col and row without testing them for headings.
int CStationGrid::OnMenuStart(int col, int row, int) {
    return col >= 0 && row >= 0 && row < m_traceCount ? 1 : 0;
}

void CStationGrid::OnTabSelected(int sheet) {
    SetSheetNumber(sheet);
    m_currentSheet = GetSheetNumber();
    RedrawAll();
}

// With 5 traces, first 3, last 10, value 2 and interval 0.5, rows 2, 3 and 4 receive 2, 2.5 and 3.
void CStationGrid::FillColumn(int col, int first, int last, float value, float interval) {
    if (first < 1)
        return;
    const int end = std::min(last, m_traceCount);
    float v = value;
    for (int t = first - 1; t < end; ++t) {
        WriteField(col, t, FormatCompact(v));
        v += interval;
    }
    RedrawAll();
}

void CStationGrid::CalculateVelocities(int col, int source, bool append) {
    if (source < 1 || source > m_traceCount)
        return;
    const double t0 = Trace(source - 1)->GetPickTimeP();
    const int field = FieldOf(col);
    for (int t = 0; t < m_traceCount; ++t) {
        // The source trace is the reference and keeps its text.
        if (t == source - 1)
            continue;
        QZ_WaveTrace* trace = Trace(t);
        std::string velocity;
        FormatNumber(trace->ApparentVelocity(t0), velocity);
        std::string text;
        if (append) {
            // The old text comes from the trace, not the cell, so a cell emptied with Delete still
            // contributes its stored value.
            trace->GetFieldText(field, text);
            text += ", ";
        }
        text += velocity;
        WriteField(col, t, text);
        RedrawCell(col, t);
    }
}

// A start of 10:00:00 and a cell of "90.4" give 10:01:30. The command replaces its own input: run
// again, it would read "10:01:30" as 10 seconds.
void CStationGrid::ElapsedToClockTime(int col) {
    if (m_traceCount <= 0)
        return;
    const double start = Trace(0)->GetHeader().TIME_BEGIN;
    for (int t = 0; t < m_traceCount; ++t) {
        // Stays 0 when the cell holds no number, which yields the start time itself.
        float seconds = 0.0f;
        std::sscanf(QuickGetText(col, t).c_str(), "%f", &seconds);
        WriteField(col, t, ClockTimeText(start + static_cast<double>(seconds) / 86400.0));
        RedrawCell(col, t);
    }
}

// A read-only starting column stops the whole paste. Otherwise the traces take the texts from the
// cells that Paste reports, after the grid has filled them.
void CStationGrid::PasteAt(int col, int row) {
    if (!IsFieldEditable(col))
        return;
    const auto editable = [this](int c, int) { return IsFieldEditable(c); };
    for (const auto& [c, t] : Paste(col, row, editable))
        if (QZ_WaveTrace* trace = Trace(t))
            trace->SetFieldText(FieldOf(c), QuickGetText(c, t));
}

void CStationGrid::OnMenuCommand(int col, int row, int, int item) {
    switch (item) {
    case kMenuCalculator: {
        CDlgTraceValue dialog;
        // The series starts at the clicked row, turned into a trace number from 1.
        dialog.firstTrace = row + 1;
        dialog.lastTrace = m_traceCount;
        dialog.firstValue = 0.0f;
        dialog.interval = 1.0f;
        if (dialog.DoModal() == ids::kIdOk)
            FillColumn(col, dialog.firstTrace, dialog.lastTrace, dialog.firstValue, dialog.interval);
        break;
    }
    case kMenuCopy:
        CopySelected();
        break;
    case kMenuPaste:
        PasteAt(col, row);
        break;
    case kMenuVelocities: {
        CDlgCalVel dialog;
        dialog.sourceTrace = m_traceCount;
        if (dialog.DoModal() == ids::kIdOk)
            CalculateVelocities(col, dialog.sourceTrace, dialog.append != 0);
        break;
    }
    case kMenuElapsedTime:
        ElapsedToClockTime(col);
        break;
    default:
        break;
    }
}

// ---- Dialogs ----

CDlgStation::CDlgStation(RecordSession* session, QWidget* parent)
    : TemplateDialog(ids::kDlgStation, parent), grid_(session) {
    // The template gives the first size; the user may size the dialog as he likes.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
    window_ = new GridCtrl(grid_, this, kGridId);
    window_->setGeometry(rect());
    window_->show();
}

// Qt would delete the child window in the base destructor, after the member grid_ is already gone.
CDlgStation::~CDlgStation() {
    // The window goes before the grid it shows.
    delete window_;
    window_ = nullptr;
}

// A resize can arrive before the constructor has made the window.
void CDlgStation::resizeEvent(QResizeEvent* event) {
    TemplateDialog::resizeEvent(event);
    if (window_)
        window_->setGeometry(rect());
}

CDlgTraceValue::CDlgTraceValue(QWidget* parent) : TemplateDialog(ids::kDlgTraceValue, parent) {}

// The caller presets the members before DoModal and reads them after OK, so these pairs serve both
// directions.
void CDlgTraceValue::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kFirstTrace, firstTrace);
    DDX_Text(dx, kLastTrace, lastTrace);
    DDX_Text(dx, kFirstValue, firstValue);
    DDX_Text(dx, kInterval, interval);
}

CDlgCalVel::CDlgCalVel(QWidget* parent) : TemplateDialog(ids::kDlgCalVel, parent) {}

void CDlgCalVel::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kSourceTrace, sourceTrace);
    DDX_Check(dx, kAppend, append);
}
