/*
 * Turns a grid into a form: the writers give cells their text, type, colour and alignment, while a
 * flag matrix for each sheet records which cells take edits. Flags are reached through the current
 * sheet number, so a sheet has to be selected before it is sized or filled. OnSetup must run
 * first, since it creates the fonts and cell types used later; SetupSheet then sizes the sheet,
 * and its row call allocates the matrix. Starting an edit, cutting and pasting all ask
 * IsCellEditable. Colours only show a state and decide nothing, but several writers overwrite one
 * another's colours, so the order of their calls matters.
 */
#include "tables/grid_fit.h"

#include "core/number_text.h"
#include "plot/palette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace platform;
using namespace grid_colors;

namespace {

constexpr int kCharsetShiftJis = 128;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// "A" .. "Z", then "AA", "AB", ...
std::string ColumnLetters(int col) {
    // Letters have no zero digit, hence the n - 1 in both steps. Column 27 starts with n = 28,
    // gives 'B', goes on with n = 1 and gives 'A' in front: "AB". A negative column gives an empty
    // text.
    std::string s;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

} // namespace

bool IsButtonText(const char* text, bool wide) {
    if (!text)
        return false;
    // An ellipsis "..." also counts, since it holds "..".
    return std::strstr(text, "=.") || std::strstr(text, "..") || (wide && std::strstr(text, ".="));
}

short EditFlagMatrix::Flag(int col, int row) const {
    // col == cols is let through on purpose: that extra column holds the enabled flag of each row.
    // Callers that mean a cell must test col < cols themselves.
    if (!flags || col < 0 || col > cols || row < 0 || row >= rows)
        return 0;
    return flags[col][row];
}

bool EditFlagMatrix::RowEnabled(int row) const {
    return Flag(cols, row) == 1;
}

// ---------------------------------------------------------------------------------------------

QZ_GridFit::QZ_GridFit() = default;

QZ_GridFit::~QZ_GridFit() = default;

EditFlagMatrix& QZ_GridFit::Flags() {
    return m_flags[GetSheetNumber()];
}

const EditFlagMatrix& QZ_GridFit::Flags() const {
    return m_flags[GetSheetNumber()];
}

void QZ_GridFit::OnSetup() {
    // Until these handles are stored the members are -1, so no cell writer or SetupSheet may run
    // before this.
    m_normalFont = AddFont("times", 14, 400, kCharsetShiftJis);
    m_boldFont = AddFont("times", 14, 600, kCharsetShiftJis);
    m_buttonType = AddCellType(GridCellKind::Button);
    m_ellipsisType = AddCellType(GridCellKind::Ellipsis);
    m_radioType = AddCellType(GridCellKind::Radio);
    m_spinType = AddCellType(GridCellKind::SpinButton);
    m_sliderType = AddCellType(GridCellKind::Slider);
    AddMenuItem(1000, "Menu");
    EnableMenu(true);
    SetMultiSelectMode(true);
}

void QZ_GridFit::SetupSheet(int nRows, int nCols) {
    if (nCols <= 0)
        nCols = 5;
    if (nRows <= 0)
        nRows = 20;
    m_lastCol = nCols - 1;
    AddMenuItem(1000, "MenuItem-1000");
    EnableMenu(true);
    SetDefFont(m_normalFont);
    SetDefRowHeight(20);
    SetDefColWidth(64);
    // Columns come before rows, because SetNumberRows sizes the flag matrix from the column count
    // in force at that moment.
    SetNumberCols(nCols);
    SetNumberRows(nRows);
    LockColumns(4);
    LockRows(1);
    SetSH_Width(24);
    SetColWidth(0, 96);
    // With a single column this replaces the width just set, and column 0 becomes 480 wide.
    SetColWidth(nCols - 1, 480);
    for (int c = 0; c < nCols; ++c)
        QuickSetText(c, -1, ColumnLetters(c));
    // Numbers all the rows, whereas SetNumberRows numbers only those it added.
    for (int r = 0; r < nRows; ++r)
        QuickSetText(-1, r, std::to_string(r));
}

int QZ_GridFit::SetNumberRows(int n, int redraw) {
    // The old count has to be read before the base class changes it: it tells
    // ResizeSelectionMatrix how many rows to keep and where numbering starts. When the sheet
    // shrinks, the numbering loop does nothing.
    const int old = GetNumberRows();
    const int result = GridModel::SetNumberRows(n, redraw);
    ResizeSelectionMatrix(old);
    for (int r = old; r < GetNumberRows(); ++r)
        QuickSetText(-1, r, std::to_string(r));
    return result;
}

void QZ_GridFit::ResizeSelectionMatrix(int keep) {
    const int cols = GetNumberCols();
    const int rows = GetNumberRows();
    EditFlagMatrix fresh;
    fresh.cols = cols;
    fresh.rows = rows;
    // One column more than the sheet has, for the enabled flags. The copy below writes nothing
    // into new cells, so their 0 has to come from the allocation.
    fresh.flags.reset(AllocShort2D(cols + 1, rows));
    EditFlagMatrix& old = Flags();
    if (fresh.flags) {
        // Limited by all three sizes: growing from 20 to 30 rows with keep 20 copies 20, shrinking
        // to 10 copies 10. A keep of 0 drops the old flags.
        const int kept = (keep > 0 && old.flags) ? std::min({keep, rows, old.rows}) : 0;
        for (int r = 0; r < rows; ++r) {
            if (r < kept)
                for (int c = 0; c < std::min(cols, old.cols); ++c)
                    fresh.flags[c][r] = old.flags[c][r];
            // Set for kept rows too, so a resize enables every row again.
            fresh.flags[cols][r] = 1;
        }
    } else {
        // Without memory the sizes go to zero, so the range tests turn down every cell instead of
        // reaching a null array.
        fresh.cols = fresh.rows = 0;
    }
    // The new matrix replaces the old one only now, because the copy above still reads from it.
    old = std::move(fresh);
}

void QZ_GridFit::OnCellChanged(int, int, const char*) {}

int QZ_GridFit::StepCell(int col, int row, int msg, int low, int high) {
    int v = static_cast<int>(QuickGetNumber(col, row));
    // An empty range leaves the cell untouched, without a store or redraw.
    if (high < low)
        return v;
    if (msg == kGridSpinUp)
        ++v;
    else if (msg == kGridSpinDown)
        --v;
    // With high 3, stepping up from 3 gives 0 and stepping down from 0 gives 3. A stored number
    // already above high also goes to 0.
    if (v > high)
        v = 0;
    if (v < 0)
        v = high;
    QuickSetNumber(col, row, v, 0);
    RedrawCell(col, row);
    return v;
}

// ---- Hooks ----

void QZ_GridFit::OnDClicked(int, int) {
    StartEdit();
}

void QZ_GridFit::OnTH_LClicked(int, int, int) {}

void QZ_GridFit::OnSH_LClicked(int, int row, int updn) {
    if (!updn || row < 0)
        return;
    // This is the "?" that SetHelpButton writes into the side heading; column 0 is then read only
    // to choose the kind of help.
    if (!Contains(QuickGetText(-1, row), "?"))
        return;
    ShowHelp(Contains(QuickGetText(0, row), "?=") ? 0 : -1, row);
}

void QZ_GridFit::OnCharDown(int* key, int processed) {
    if (!processed && key)
        StartEdit(*key);
}

void QZ_GridFit::OnGetCell(int, int, GridCell&) {}

int QZ_GridFit::OnCellTypeNotify(int, int col, int row, int msg, const GridNotifyParam&) {
    if (msg == kGridButtonDown) {
        QuickSetBackColor(col, row, kPressed);
        RedrawCell(col, row);
    } else if (msg == kGridButtonClick) {
        // The click always sets kButton, not the colour the cell had before the press.
        QuickSetBackColor(col, row, kButton);
        RedrawCell(col, row);
    }
    return 1;
}

int QZ_GridFit::OnEditStart(int col, int row) {
    // Tests the grid's size; IsCellEditable then tests the matrix's own size, which may differ.
    if (col < 0 || row < 0 || col >= GetNumberCols() || row >= GetNumberRows())
        return 0;
    return IsCellEditable(col, row) ? 1 : 0;
}

int QZ_GridFit::OnEditVerify(int, int, int) {
    return 1;
}

int QZ_GridFit::OnEditFinish(int, int, const std::string&, bool) {
    return 1;
}

int QZ_GridFit::OnEditContinue(int, int, int*, int*) {
    return 1;
}

int QZ_GridFit::OnMenuStart(int col, int row, int) {
    // The menu is rebuilt on each opening, so "Paste" from an earlier cell cannot stay behind.
    EmptyMenu();
    if (col < 0 || row < 0)
        return 0;
    AddMenuItem(kMenuCopy, "Copy");
    // Only the cell's own flag decides whether the item is offered; the row's enabled flag is
    // tested when the paste is carried out.
    if (GetEditFlag(col, row) == 1)
        AddMenuItem(kMenuPaste, "Paste");
    return 1;
}

void QZ_GridFit::OnMenuCommand(int, int, int, int item) {
    // Titles, notes and locked cells beside an editable one stay as they are.
    const auto editable = [this](int c, int r) { return IsCellEditable(c, r); };
    if (item == kMenuCut) {
        CutSelected(editable);
    } else if (item == kMenuCopy) {
        CopySelected();
    } else if (item == kMenuPaste) {
        // Paste has finished before the loop begins, so a handler called for the first cell can
        // already read the new texts of the others.
        for (const auto& [c, r] : Paste(GetCurrentCol(), GetCurrentRow(), editable))
            OnCellChanged(c, r, nullptr);
    }
}

void QZ_GridFit::OnTabSelected(int sheet) {
    // The number must change before the redraw, as the flags are looked up through it as well.
    SetSheetNumber(sheet);
    RedrawAll();
}

// ---- Flags ----

int QZ_GridFit::GetEditFlag(int col, int row) const {
    return Flags().Flag(col, row);
}

bool QZ_GridFit::IsCellEditable(int col, int row) const {
    const EditFlagMatrix& m = Flags();
    // col >= m.cols is refused here because Flag would accept col == cols and return the row's
    // enabled flag as if it were a cell.
    if (col < 0 || row < 0 || col >= m.cols || row >= m.rows)
        return false;
    // Both tests ask for exactly 1, so a flag of 2 is stored but does not open the cell.
    return m.RowEnabled(row) && m.Flag(col, row) == 1;
}

const EditFlagMatrix* QZ_GridFit::GetEditFlags() const {
    const EditFlagMatrix& m = Flags();
    return m.flags ? &m : nullptr;
}

void QZ_GridFit::SetCellEditable(int col, int row, int flag) {
    EditFlagMatrix& m = Flags();
    if (col < 0 || row < 0 || col >= GetNumberCols() || row >= GetNumberRows())
        return;
    // Needed besides the grid test: the matrix is absent until the rows are first set, and is not
    // resized when only the columns change.
    if (!m.flags || col >= m.cols || row >= m.rows)
        return;
    m.flags[col][row] = static_cast<short>(flag);
    // Both branches repaint background and text, so a caller wanting another colour must set it
    // after this call.
    if (flag > 0 && m.RowEnabled(row)) {
        QuickSetBackColor(col, row, kEditable);
        QuickSetTextColor(col, row, kEditableText);
    } else {
        QuickSetBackColor(col, row, kLocked);
        QuickSetTextColor(col, row, kBlack);
    }
    RedrawCell(col, row);
}

void QZ_GridFit::SetCellEditableByText(int col, int row, const std::string& text) {
    SetCellEditable(col, row, text == "-" ? 0 : 1);
}

void QZ_GridFit::SetRowState(int row, int state) {
    EditFlagMatrix& m = Flags();
    if (!m.flags || row < 0 || row >= m.rows)
        return;
    m.flags[0][row] = static_cast<short>(state);
    for (int c = 1; c < m_lastCol && c < m.cols; ++c) {
        // Cells locked by their own flag keep their colours; the title column and the last column
        // are outside the loop.
        if (m.flags[c][row] <= 0)
            continue;
        QuickSetBackColor(c, row, state == 1 ? kEditable : kLocked);
        QuickSetTextColor(c, row, state == 1 ? kEditableText : kBlack);
    }
    RedrawRow(row);
}

// ---- Cell writers ----

void QZ_GridFit::SetCellText(int col, int row, const std::string& text) {
    QuickSetText(col, row, text);
    // This only ever makes a button: a later text without "?=" leaves the cell's type, colour and
    // alignment as they are.
    if (Contains(text, "?=")) {
        QuickSetBackColor(col, row, kTextButton);
        QuickSetCellType(col, row, m_buttonType);
        QuickSetCellTypeEx(col, row, kGridStyleButtonNoFocus);
        QuickSetAlignment(col, row, kGridAlignLeft | kGridAlignVCenter);
    }
    RedrawCell(col, row);
}

void QZ_GridFit::SetButtonCell(int col, int row, const char* text) {
    // With a null text the cell keeps its text, which lets SetInfoCell and WriteTitle turn a cell
    // they have just written into a button.
    if (text)
        QuickSetText(col, row, text);
    QuickSetBackColor(col, row, kButton);
    QuickSetCellType(col, row, m_buttonType);
    QuickSetCellTypeEx(col, row, kGridStyleButtonNoFocus);
    QuickSetAlignment(col, row, kGridAlignCenter | kGridAlignVCenter);
    RedrawCell(col, row);
}

void QZ_GridFit::SetInfoCell(int col, int row, const std::string& text) {
    SetCellText(col, row, text);
    SetCellEditable(col, row, 0);
    // Must come last, since SetCellEditable paints the locked colours and would cover the
    // button's.
    if (IsButtonText(text.c_str(), true))
        SetButtonCell(col, row);
}

void QZ_GridFit::SetReadOnlyCell(int col, int row, const char* text) {
    if (text)
        SetCellText(col, row, text);
    if (col < 0)
        return;
    QuickSetBackColor(col, row, kReadOnly);
    QuickSetAlignment(col, row, kGridAlignCenter | kGridAlignVCenter);
    EditFlagMatrix& m = Flags();
    // The flag is written directly because SetCellEditable would replace kReadOnly with the locked
    // colour.
    if (m.flags && col < m.cols && row >= 0 && row < m.rows)
        m.flags[col][row] = 0;
    RedrawCell(col, row);
}

void QZ_GridFit::SetCheckCell(int col, int row, const std::string& label, int state) {
    QuickSetBackColor(col, row, kButton);
    QuickSetTextColor(col, row, kBlack);
    QuickSetCellType(col, row, kGridTypeCheckBox);
    QuickSetCellTypeEx(col, row, kGridStyleCheckUseAlign | kGridStyleCheckCaption);
    QuickSetAlignment(col, row, kGridAlignVCenter);
    // The caption lives in the label text and the state in the cell text as "1" or "0", so
    // SetCheckState can change the state without touching the caption.
    QuickSetLabelText(col, row, label);
    QuickSetText(col, row, state ? "1" : "0");
    RedrawCell(col, row);
}

void QZ_GridFit::SetCheckState(int col, int row, int state) {
    SetCellText(col, row, state ? "1" : "0");
}

void QZ_GridFit::SetChoiceCell(int col, int row, const std::string& options, const std::string& current) {
    QuickSetCellType(col, row, kGridTypeDropList);
    QuickSetAlignment(col, row, kGridAlignLeft | kGridAlignVCenter);
    // The option list goes into the label text and the chosen line into the cell text.
    QuickSetLabelText(col, row, options);
    QuickSetText(col, row, current);
    // Flag 0 keeps the text editor and the paste command away from the cell.
    SetCellEditable(col, row, 0);
    RedrawCell(col, row);
}

std::string QZ_GridFit::OptionByNumber(const std::string& options, int number) {
    const std::vector<std::string> lines = OptionLines(options);
    if (lines.empty())
        return {};
    // Only the first line's number is read and the rest are taken to follow on: for
    // "3:A\n4:B\n5:C", number 4 gives index 1 and "4:B". A number outside the list gives an empty
    // text.
    const long i = static_cast<long>(number) - ParseChoiceNumber(lines.front());
    if (i < 0 || i >= static_cast<long>(lines.size()))
        return {};
    return lines[static_cast<std::size_t>(i)];
}

void QZ_GridFit::SetChoiceCellByIndex(int col, int row, const std::string& options, int number) {
    SetChoiceCell(col, row, options, OptionByNumber(options, number));
}

void QZ_GridFit::SetInlineChoice(int col, int row, const std::string& options, const std::string& current) {
    QuickSetCellType(col, row, kGridTypeDropList);
    QuickSetAlignment(col, row, kGridAlignLeft | kGridAlignVCenter);
    QuickSetLabelText(col, row, options);
    QuickSetText(col, row, current);
    // Unlike SetChoiceCell, this leaves the edit flag alone and marks the cell by its colour.
    QuickSetBackColor(col, row, kChoice);
    RedrawCell(col, row);
}

void QZ_GridFit::SetRadioCell(int col, int row, const std::string& options, const std::string& text, int lines) {
    SetRadioCellLabel(col, row, options, lines);
    QuickSetText(col, row, text);
    RedrawCell(col, row);
}

void QZ_GridFit::SetRadioCellLabel(int col, int row, const std::string& options, int lines) {
    QuickSetCellType(col, row, m_radioType);
    QuickSetLabelText(col, row, options);
    SetCellEditable(col, row, 0);
    // 20 per line matches the default row height of SetupSheet, so three lines give 60. With lines
    // at 0 or below the height stays.
    if (lines > 0)
        SetRowHeight(row, lines * 20);
    RedrawCell(col, row);
}

void QZ_GridFit::SetPaletteChoice(int col0, int col1, int row, const QZ_Pal1C& palette) {
    // Joined first; the choice is then written to col0, the left cell of the joined ones.
    JoinCells(col0, row, col1, row);
    SetChoiceCell(col0, row, palette.GetScaleNames(), palette.GetScaleName(palette.ScaleIndex()));
}

// Defined in this source file, so other sources use the typed wrappers below. The format must
// match the argument types, which nothing checks here. Results beyond 511 characters are cut.
template <class... A> void QZ_GridFit::SetCellFormatted(int col, int row, const char* format, A... args) {
    char buffer[512];
    if (!format)
        format = "";
    std::snprintf(buffer, sizeof buffer, format, args...);
    SetCellText(col, row, buffer);
}

void QZ_GridFit::SetCellNumber(int col, int row, int value) {
    // Stored as a number, bypassing SetCellText and its "?=" test, whereas SetCellInt writes text.
    QuickSetNumber(col, row, value, 0);
    RedrawCell(col, row);
}

void QZ_GridFit::SetCellInt(int col, int row, int value) {
    SetCellText(col, row, std::to_string(value));
}

void QZ_GridFit::SetCellValue(int col, int row, double value) {
    SetCellText(col, row, FormatCompact(value));
}

void QZ_GridFit::SetCellNumberPair(int col, int row, double a, double b) {
    SetCellText(col, row, FormatCompact(a) + ", " + FormatCompact(b));
}

void QZ_GridFit::SetCellFormatInt(int col, int row, const char* format, int a) {
    SetCellFormatted(col, row, format, a);
}
void QZ_GridFit::SetCellFormatFloat(int col, int row, const char* format, float a) {
    SetCellFormatted(col, row, format, static_cast<double>(a));
}
void QZ_GridFit::SetCellFormatDouble(int col, int row, const char* format, double a) {
    SetCellFormatted(col, row, format, a);
}
void QZ_GridFit::SetCellFormatInt2(int col, int row, const char* format, int a, int b) {
    SetCellFormatted(col, row, format, a, b);
}
void QZ_GridFit::SetCellFormat2Int(int col, int row, const char* format, int a, int b) {
    SetCellFormatted(col, row, format, a, b);
}
void QZ_GridFit::SetCellFormatFloatAndInt(int col, int row, const char* format, float a, int b) {
    SetCellFormatted(col, row, format, static_cast<double>(a), b);
}
void QZ_GridFit::SetCellFormatDoubleAndInt(int col, int row, const char* format, double a, int b) {
    SetCellFormatted(col, row, format, a, b);
}
void QZ_GridFit::SetCellFormatInt3(int col, int row, const char* format, int a, int b, int c) {
    SetCellFormatted(col, row, format, a, b, c);
}
void QZ_GridFit::SetCellFormatFloat2(int col, int row, const char* format, float a, float b) {
    SetCellFormatted(col, row, format, static_cast<double>(a), static_cast<double>(b));
}
void QZ_GridFit::SetCellFormatFloat3(int col, int row, const char* format, float a, float b, float c) {
    SetCellFormatted(col, row, format, static_cast<double>(a), static_cast<double>(b), static_cast<double>(c));
}
void QZ_GridFit::SetCellFormatDouble2(int col, int row, const char* format, double a, double b) {
    SetCellFormatted(col, row, format, a, b);
}

// Limits are tried from the largest down: 7200 gives "2.00 hou", 1800 stays "1800.00 s" as there
// is no minute step, and 0.005 gives "5.00 ms". Zero and negative values end in the last branch,
// in microseconds.
void QZ_GridFit::SetCellDuration(int col, int row, const std::string& prefix, double seconds) {
    const char* p = prefix.c_str();
    if (seconds >= kSecondsPerYear)
        SetCellFormatted(col, row, "%s%.f yr", p, seconds / kSecondsPerYear);
    else if (seconds >= kSecondsPerDay)
        SetCellFormatted(col, row, "%s%.f day", p, seconds / kSecondsPerDay);
    else if (seconds >= 3600.0)
        SetCellFormatted(col, row, "%s%.2f hou", p, seconds / 3600.0);
    else if (seconds >= 0.01)
        SetCellFormatted(col, row, "%s%.2f s", p, seconds);
    else if (seconds >= 0.001)
        SetCellFormatted(col, row, "%s%.2f ms", p, seconds * 1e3);
    else
        SetCellFormatted(col, row, "%s%.4f us", p, seconds * 1e6);
}

// 12000 gives "12 km", 9999 stays "9999 m" and 0.005 gives "5.0000 mm". Negative lengths also take
// the last branch.
void QZ_GridFit::SetCellLength(int col, int row, const std::string& prefix, double metres) {
    const char* p = prefix.c_str();
    if (metres >= 10000.0)
        SetCellFormatted(col, row, "%s%.f km", p, metres / 1000.0);
    else if (metres >= 0.01)
        SetCellFormatted(col, row, "%s%.f m", p, metres);
    else
        SetCellFormatted(col, row, "%s%.4f mm", p, metres * 1000.0);
}

// ---- Shared builder steps ----

void QZ_GridFit::JoinToLast(int col, int row) {
    // Relies on the last column stored by SetupSheet; a cell already in that column has nothing to
    // join.
    if (col < m_lastCol)
        JoinCells(col, row, m_lastCol, row);
}

void QZ_GridFit::SetHelpButton(int row) {
    SetButtonCell(-1, row, "?");
}

void QZ_GridFit::WriteTitle(int col, int row, const char* title) {
    if (!title)
        return;
    // QuickSetText is used because SetCellText would make a title holding "?=" a button; here such
    // a title stays text and its row heading gets the button.
    QuickSetText(col, row, title);
    QuickSetBackColor(col, row, kTitle);
    QuickSetAlignment(col, row, (title[0] == '-' ? kGridAlignRight : kGridAlignCenter) | kGridAlignVCenter);
    // Comes after the title colour and alignment because SetButtonCell replaces both. The narrow
    // test is used, so ".=" stays a plain title.
    if (IsButtonText(title))
        SetButtonCell(col, row);
    if (std::strstr(title, "?="))
        SetHelpButton(row);
    RedrawCell(col, row);
}

void QZ_GridFit::WriteNote(int col, int row, const char* note) {
    // A null note also leaves the cells to its right unjoined.
    if (!note)
        return;
    SetCellText(col, row, note);
    JoinToLast(col, row);
    QuickSetBackColor(col, row, kNote);
    SetCellEditable(col, row, 0);
}
