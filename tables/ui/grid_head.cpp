/*
 * Shows a session's record header and the header of its selected trace on two sheets of one grid,
 * and writes edited values back. Updates either rebuild both sheets or rewrite just the values of
 * the sheet in front. Every fill selects its target sheet first and then returns to the one shown
 * before. An edit goes to the record session, and the hint its setter returns is passed on to the
 * document's views. The grid finds the document through its view pointer, so without a view edits
 * change nothing.
 */
#include "tables/ui/grid_head.h"

#include "plot/ui/qz_frame.h"
#include "plot/ui/session_document.h"
#include "wave/header_fields.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

namespace {

constexpr int kFileSheet = 0;
constexpr int kTraceSheet = 1;

} // namespace

SessionDocument* CGridHead::Document() const {
    return m_view ? SessionDocument::Of(m_view) : nullptr;
}

// Cell calls act on the current sheet, so the target must be current while fill runs; the sheet
// shown before comes back afterwards. If the target cannot be selected, fill is skipped.
template <class Fill> void CGridHead::OnSheet(int sheet, Fill fill) {
    const int previous = GetSheetNumber();
    if (!SetSheetNumber(sheet))
        return;
    fill();
    SetSheetNumber(previous);
}

void CGridHead::ShowHeaders(SessionDocument* doc) {
    QZ_WaveData* wave = doc ? doc->Session().GetWaveData() : nullptr;
    if (!wave || wave->GetTraceCount() <= 0)
        return;
    // Tabs are added only while there are fewer than two sheets; later calls just refill them.
    if (GetNumberSheets() < 2) {
        SetTabWidth(280);
        AddTab("File HD", kFileSheet);
        AddTab("Trace HD", kTraceSheet);
        SetNumberSheets(2);
    }
    FillFileSheet(*wave);
    FillTraceSheet(doc->Session().GetSelectedTrace());
}

// Row -1 addresses the column headings. With valueWidth 300 the five columns take 120 + 300 + 3 *
// 40 = 540, and the last three share one joined heading.
void CGridHead::LayoutSheet(int rows, int valueWidth) {
    SetupSheet(rows, 0);
    SetDefColWidth(48);
    SetDefRowHeight(24);
    SetSH_Width(20);
    SetColWidth(0, 120);
    SetColWidth(1, valueWidth);
    for (int c = 2; c <= 4; ++c)
        SetColWidth(c, 40);
    LockRows(2);
    SetTH_Height(20);
    QuickSetText(0, -1, "Key");
    QuickSetText(1, -1, "Valuse");
    for (int c = 2; c <= 4; ++c)
        QuickSetText(c, -1, " ");
    JoinCells(2, -1, 4, -1);
}

// With valuesOnly each value cell is redrawn here and names and layout stay untouched; a full fill
// leaves the drawing to the caller's RedrawAll.
template <class Name, class Text> void CGridHead::FillRows(int fields, Name name, Text text, bool valuesOnly) {
    std::string title;
    std::string value;
    for (int row = 0; row < fields; ++row) {
        text(row, value);
        if (valuesOnly) {
            QuickSetText(1, row, value);
            RedrawCell(1, row);
            continue;
        }
        name(row, title);
        SetRow(row, title.c_str(), value.c_str(), " ");
    }
}

void CGridHead::FillFileSheet(QZ_WaveData& wave) {
    OnSheet(kFileSheet, [&] {
        LayoutSheet(kFileRows, 300);
        FillRows(kFileFieldRows, GetFileFieldName, [&](int row, std::string& t) { wave.GetFileFieldText(row, t); },
                 false);
        RedrawAll();
    });
}

void CGridHead::FillTraceSheet(QZ_WaveTrace* trace) {
    if (!trace)
        return;
    OnSheet(kTraceSheet, [&] {
        LayoutSheet(kTraceRows, 200);
        FillRows(kTraceFieldRows, GetTraceFieldName, [&](int row, std::string& t) { trace->GetFieldText(row, t); },
                 false);
        // The factor cell starts at -1.0, so pressing the button without editing it passes -1.0 to
        // the scaling.
        SetRow(kCorrectionRow, "Do..", "-1.0", "Amplitude correction!");
        RedrawAll();
    });
}

void CGridHead::RefreshFileSheet(QZ_WaveData& wave) {
    OnSheet(kFileSheet, [&] {
        FillRows(kFileFieldRows, GetFileFieldName, [&](int row, std::string& t) { wave.GetFileFieldText(row, t); },
                 true);
    });
}

void CGridHead::RefreshTraceSheet(QZ_WaveTrace* trace) {
    if (!trace)
        return;
    OnSheet(kTraceSheet, [&] {
        FillRows(kTraceFieldRows, GetTraceFieldName, [&](int row, std::string& t) { trace->GetFieldText(row, t); },
                 true);
    });
}

int CGridHead::OnEditFinish(int col, int row, const std::string& text, bool cancelled) {
    if (!cancelled)
        OnCellChanged(col, row, text.c_str());
    return 1;
}

// Only column 1 is written back, and only in field rows. A factor typed into correction row 29
// therefore stays in its cell until OnCellTypeNotify reads it.
void CGridHead::OnCellChanged(int col, int row, const char* text) {
    SessionDocument* doc = Document();
    if (!doc || col != 1)
        return;
    const std::string value = text ? std::string(text) : QuickGetText(col, row);
    RecordSession& session = doc->Session();
    if (GetSheetNumber() == kFileSheet && row < kFileFieldRows)
        doc->UpdateViews(session.SetFileFieldText(row, value));
    else if (GetSheetNumber() == kTraceSheet && row < kTraceFieldRows)
        doc->UpdateViews(session.SetTraceFieldText(row, value));
}

int CGridHead::OnCellTypeNotify(int /*type*/, int /*col*/, int row, int msg, const platform::GridNotifyParam&) {
    SessionDocument* doc = Document();
    if (!doc || GetSheetNumber() != kTraceSheet || doc->Session().GetTraceCount() <= 0)
        return 1;
    // Acting on the release alone keeps one press from scaling the trace more than once.
    if (msg != platform::kGridButtonUp || row != kCorrectionRow)
        return 1;
    float factor = 1.0f;
    float unused = 0.0f;
    GetCellFloatPair(1, kCorrectionRow, factor, unused, 1);
    doc->UpdateViews(doc->Session().ScaleSelectedTrace(factor));
    return 1;
}

void CGridHead::OnTabSelected(int sheet) {
    if (!SetSheetNumber(sheet))
        return;
    RedrawAll();
    SessionDocument* doc = Document();
    QZ_WaveData* wave = doc ? doc->Session().GetWaveData() : nullptr;
    if (!wave)
        return;
    // OnUpdate passes over a header hint for the hidden sheet, so its values may be out of date
    // and are read again when it comes to the front.
    if (sheet == kFileSheet)
        RefreshFileSheet(*wave);
    else
        RefreshTraceSheet(doc->Session().GetSelectedTrace());
}

void CGridHead::ShowHelp(int /*kind*/, int /*row*/) {
    if (QZ_Frame* frame = m_view ? QZ_Frame::FrameOf(m_view) : nullptr)
        frame->OpenHelpDocument("", false);
}

// ---- The pane ----

CGridHeadView::CGridHeadView() : GridPane(std::make_unique<CGridHead>()) {
    setObjectName(QStringLiteral("CGridHeadView"));
    // The base constructor receives the grid before it has a view; until this call Document()
    // returns null.
    Grid().SetView(this);
}

CGridHeadView::~CGridHeadView() = default;

void CGridHeadView::OnUpdate(platform::View* /*sender*/, long hint) {
    SessionDocument* doc = SessionDocument::Of(this);
    if (!doc)
        return;
    CGridHead& grid = Grid();
    // A rebuild covers both sheets, so other bits set in the same hint need no further work.
    if (hint == 0 || (hint & kHintDataChanged)) {
        grid.ShowHeaders(doc);
        return;
    }
    QZ_WaveData* wave = doc->Session().GetWaveData();
    if (!wave)
        return;
    if ((hint & kHintFileHeader) && grid.GetSheetNumber() == 0)
        grid.RefreshFileSheet(*wave);
    if ((hint & kHintTraceHeader) && grid.GetSheetNumber() == 1)
        grid.RefreshTraceSheet(doc->Session().GetSelectedTrace());
}

void CGridHeadView::OnInitialUpdate() {
    OnUpdate(nullptr, 0);
    Grid().ShowHeaders(SessionDocument::Of(this));
}
