/*
 * Keeps each sheet's cells in a sparse map from a packed column and row to a cell, so an unwritten
 * cell takes no room and reads as a computed default. Single-cell writes go through Change and
 * Touch, which check the bounds and create the entry; reads go through GetCell. Cell setters are
 * silent, and the caller follows them with a Redraw call, while changes to counts, sizes, joins
 * and tabs report through Tell. Editing, menu and cell-type actions combine these writes with the
 * virtual hooks, and whether the hook runs before or after the write differs by action.
 */
#include "platform/grid_sheet.h"

#include "platform/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace platform {

bool GridMaskAccepts(const std::string& mask, const std::string& text) {
    if (mask.empty())
        return true;
    // Only a longer text fails on length. A shorter one passes if it matches so far, so mask
    // "99/99" accepts "12/3" but not "1a".
    if (text.size() > mask.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // isdigit needs a value in the unsigned char range; a plain char above 127 may be
        // negative.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char m = mask[i];
        if (m == '9') {
            if (!std::isdigit(c))
                return false;
        } else if (m == '#') {
            if (!std::isdigit(c) && c != '+' && c != '-' && c != ' ')
                return false;
        } else if (text[i] != m) {
            return false;
        }
    }
    return true;
}

std::vector<std::vector<std::string>> SplitGridText(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    // A final '\n' leaves start at the text's size and adds no row, so "a\tb\r\nc\n" gives {a, b}
    // and {c}. An empty line in the middle does give a row, holding one empty field.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::size_t f = 0;
        while (true) {
            const std::size_t tab = line.find('\t', f);
            // After a trailing tab f equals the line's length, where substr is still valid and
            // gives an empty field: "a\t" yields "a" and "".
            fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
            if (tab == std::string::npos)
                break;
            f = tab + 1;
        }
        rows.push_back(std::move(fields));
        start = end + 1;
    }
    return rows;
}

// Separators go only between fields and rows, with none after the last, so a single cell comes out
// as its bare text.
std::string JoinGridText(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0)
            text += '\n';
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0)
                text += '\t';
            text += rows[r][c];
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

GridModel::GridModel() : sheets_(1) {}

GridModel::~GridModel() = default;

void GridModel::Create() {
    if (created_)
        return;
    // Set before the hook runs, so a Create call made from inside OnSetup returns at once instead
    // of recursing. Running the hook here rather than in the constructor lets a subclass's
    // override be reached.
    created_ = true;
    OnSetup();
}

std::uint64_t GridModel::Key(int col, int row) {
    // The column takes the high 32 bits and the row the low 32. Going through uint32_t keeps a row
    // of -1 from sign-extending over the column half; it becomes 0xFFFFFFFF and casts back to -1
    // when the counts shrink.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) |
           static_cast<std::uint32_t>(row);
}

// Gives what an unwritten cell looks like. GetCell returns it for missing entries and Touch starts
// new entries from it, so both must agree on the grey, centred headings.
GridCell GridModel::DefaultCell(int col, int row) {
    GridCell cell;
    if (col < 0 || row < 0) {
        cell.backColor = kGridHeadingBack;
        cell.alignment = kGridAlignCenter | kGridAlignVCenter;
    }
    return cell;
}

bool GridModel::InSheet(const Sheet& s, int col, int row) const {
    // The headings at -1 belong to the sheet even when it has no columns or rows. With cols = 3
    // the valid columns are -1 to 2.
    return col >= -1 && col < s.cols && row >= -1 && row < s.rows;
}

void GridModel::Tell(GridObserver::Change what, int col, int row) {
    // The notice carries the current sheet's number, so a sheet switch must update current_ before
    // calling this.
    if (observer_)
        observer_->GridChanged(what, current_, col, row);
}

GridCell* GridModel::Touch(int col, int row) {
    Sheet& s = Current();
    if (!InSheet(s, col, row))
        return nullptr;
    // try_emplace makes a plain white cell when the key is new, and the default is then assigned
    // over it. Without that step, a heading given only a text would lose its grey background and
    // centring.
    auto [it, made] = s.cells.try_emplace(Key(col, row));
    if (made)
        it->second = DefaultCell(col, row);
    return &it->second;
}

// ---- Sheets ----

bool GridModel::SetNumberSheets(int n) {
    // At least one sheet must remain, because Current() indexes the vector without a check.
    if (n < 1 || n > kGridMaxSheets)
        return false;
    // Dropped sheets lose their contents, and added ones start empty. Growing may move the
    // vector's storage, so a Sheet reference taken earlier must not be used after this call.
    sheets_.resize(static_cast<std::size_t>(n));
    // With sheet 4 current and n = 3, sheet 2 becomes current. This is settled before any notice
    // goes out, so an observer can read the current sheet at once.
    if (current_ >= n) {
        current_ = n - 1;
        Tell(GridObserver::Change::CurrentSheet);
    }
    Tell(GridObserver::Change::Sheets);
    return true;
}

bool GridModel::SetSheetNumber(int sheet) {
    if (sheet < 0 || sheet >= GetNumberSheets())
        return false;
    if (sheet != current_) {
        current_ = sheet;
        Tell(GridObserver::Change::CurrentSheet);
    }
    return true;
}

// ---- Counts and sizes ----

bool GridModel::SetNumberCols(int n) {
    if (n < 0 || n > kGridMaxColumns)
        return false;
    Sheet& s = Current();
    // Shrinking discards the cells and widths past the new end, so growing again brings back empty
    // columns. Column -1 is below any allowed n, so the side heading keeps its cells and width.
    if (n < s.cols) {
        std::erase_if(s.cells, [n](const auto& entry) {
            return static_cast<int>(static_cast<std::uint32_t>(entry.first >> 32)) >= n;
        });
        // A join that reaches past the new end is removed whole, not cut down to fit.
        std::erase_if(s.joins, [n](const GridRange& j) { return j.endCol >= n; });
        std::erase_if(s.colWidths, [n](const auto& entry) { return entry.first >= n; });
    }
    s.cols = n;
    // The inner max keeps the upper bound at 0 or more, as clamp needs. A sheet without columns
    // therefore still reports current column 0.
    s.currentCol = std::clamp(s.currentCol, 0, std::max(0, n - 1));
    // The selected blocks may reach past the new count, so the whole selection goes.
    s.selection.clear();
    Tell(GridObserver::Change::Counts);
    return true;
}

int GridModel::GetNumberCols() const {
    return Current().cols;
}

int GridModel::SetNumberRows(int n, int /*redraw*/) {
    if (n < 0)
        return 0;
    Sheet& s = Current();
    // Works as in SetNumberCols, but the row is read back from the low half of the key.
    if (n < s.rows) {
        std::erase_if(s.cells, [n](const auto& entry) {
            return static_cast<int>(static_cast<std::uint32_t>(entry.first)) >= n;
        });
        std::erase_if(s.joins, [n](const GridRange& j) { return j.endRow >= n; });
        std::erase_if(s.rowHeights, [n](const auto& entry) { return entry.first >= n; });
    }
    s.rows = n;
    s.currentRow = std::clamp(s.currentRow, 0, std::max(0, n - 1));
    s.selection.clear();
    Tell(GridObserver::Change::Counts);
    return 1;
}

int GridModel::GetNumberRows() const {
    return Current().rows;
}

bool GridModel::SetColWidth(int col, int width) {
    Sheet& s = Current();
    if (col < -1 || col >= s.cols || width < 0)
        return false;
    // An explicit width wins over the sheet's default from now on; a later SetDefColWidth does not
    // alter this column.
    s.colWidths[col] = width;
    Tell(GridObserver::Change::ColumnWidth, col, 0);
    return true;
}

int GridModel::Sheet::ColWidth(int col) const {
    if (auto it = colWidths.find(col); it != colWidths.end())
        return it->second;
    // A side heading without a width of its own is 30 wide and ignores the default. The top
    // heading has no such case and falls back to defRowHeight.
    return col < 0 ? 30 : defColWidth;
}

int GridModel::Sheet::RowHeight(int row) const {
    if (auto it = rowHeights.find(row); it != rowHeights.end())
        return it->second;
    return defRowHeight;
}

const GridModel::Sheet& GridModel::SheetAt(int sheet) const {
    if (sheet < 0 || sheet >= GetNumberSheets())
        return Current();
    return sheets_[static_cast<std::size_t>(sheet)];
}

int GridModel::GetColWidth(int col) const {
    return Current().ColWidth(col);
}

bool GridModel::SetRowHeight(int row, int height) {
    Sheet& s = Current();
    if (row < -1 || row >= s.rows || height < 0 || height > kGridMaxRowHeight)
        return false;
    s.rowHeights[row] = height;
    Tell(GridObserver::Change::RowHeight, 0, row);
    return true;
}

int GridModel::GetRowHeight(int row) const {
    return Current().RowHeight(row);
}

bool GridModel::SetDefColWidth(int width) {
    if (width < 0)
        return false;
    Current().defColWidth = width;
    Tell(GridObserver::Change::DefaultSizes);
    return true;
}

int GridModel::GetDefColWidth() const {
    return Current().defColWidth;
}

bool GridModel::SetDefRowHeight(int height) {
    // The default must be at least 1, whereas SetRowHeight accepts 0 for a single row.
    if (height < 1 || height > kGridMaxRowHeight)
        return false;
    Current().defRowHeight = height;
    Tell(GridObserver::Change::DefaultSizes);
    return true;
}

int GridModel::GetDefRowHeight() const {
    return Current().defRowHeight;
}

void GridModel::LockColumns(int n) {
    // Only negative numbers are corrected here. The getter limits the count to the existing
    // columns, so locks may be set first: LockColumns(2) on an empty sheet reads as 0, then as 2
    // once there are five columns.
    Current().lockedCols = std::max(0, n);
    Tell(GridObserver::Change::Locks);
}

void GridModel::LockRows(int n) {
    Current().lockedRows = std::max(0, n);
    Tell(GridObserver::Change::Locks);
}

int GridModel::GetLockedColumns() const {
    return std::min(Current().lockedCols, Current().cols);
}

int GridModel::GetLockedRows() const {
    return std::min(Current().lockedRows, Current().rows);
}

// ---- Fonts and cell types ----

int GridModel::AddFont(const std::string& face, int height, int weight, int charset) {
    fonts_.push_back(GridFont{face, height, weight, charset});
    // Fonts are only ever appended, so an index handed out stays valid. Equal fonts are not
    // merged.
    return static_cast<int>(fonts_.size()) - 1;
}

const GridFont* GridModel::GetFont(int index) const {
    if (index < 0 || index >= GetFontCount())
        return nullptr;
    // The pointer leads into the vector and holds only until the next AddFont, which may move the
    // storage.
    return &fonts_[static_cast<std::size_t>(index)];
}

bool GridModel::SetDefFont(int index) {
    if (index != -1 && !GetFont(index))
        return false;
    Current().defFont = index;
    Tell(GridObserver::Change::DefaultSizes);
    return true;
}

int GridModel::GetDefFont() const {
    return Current().defFont;
}

int GridModel::AddCellType(GridCellKind kind) {
    addedTypes_.push_back(kind);
    // The first added kind gets number 3, the second 4. KindOfType subtracts the same base to find
    // the entry, so 4 leads to index 1.
    return kGridFirstAddedType + static_cast<int>(addedTypes_.size()) - 1;
}

GridCellKind GridModel::KindOfType(int type) const {
    if (type == kGridTypeDropList)
        return GridCellKind::DropList;
    if (type == kGridTypeCheckBox)
        return GridCellKind::CheckBox;
    const int i = type - kGridFirstAddedType;
    // Type 0 gives i = -3 and so ends here as Normal, together with numbers not yet registered.
    if (i < 0 || i >= static_cast<int>(addedTypes_.size()))
        return GridCellKind::Normal;
    return addedTypes_[static_cast<std::size_t>(i)];
}

// ---- Cells ----

bool GridModel::IsCellInSheet(int col, int row) const {
    return InSheet(Current(), col, row);
}

GridCell GridModel::GetCell(int col, int row) const {
    const Sheet& s = Current();
    if (InSheet(s, col, row))
        if (auto it = s.cells.find(Key(col, row)); it != s.cells.end())
            return it->second;
    return DefaultCell(col, row);
}

GridCell GridModel::GetShownCell(int sheet, int col, int row) {
    // The hook may call getters that work on the current sheet, so the requested sheet is made
    // current while it runs. current_ is changed directly, without a notice, because drawing
    // another sheet is not a switch. An index that names no sheet shows the current one.
    const int keep = current_;
    if (sheet >= 0 && sheet < GetNumberSheets())
        current_ = sheet;
    GridCell cell = GetCell(col, row);
    // The hook edits a local copy, so the stored cell keeps its own values.
    OnGetCell(col, row, cell);
    current_ = keep;
    return cell;
}

bool GridModel::SetCell(int col, int row, const GridCell& cell) {
    return Change(col, row, [&](GridCell& c) { c = cell; });
}

// The shared path of the cell setters. Even a change that sets a default value leaves a stored
// entry behind, and no notice is sent.
bool GridModel::Change(int col, int row, const std::function<void(GridCell&)>& change) {
    GridCell* c = Touch(col, row);
    if (!c)
        return false;
    change(*c);
    return true;
}

bool GridModel::QuickSetText(int col, int row, const std::string& text) {
    return Change(col, row, [&](GridCell& c) { c.text = text; });
}

std::string GridModel::QuickGetText(int col, int row) const {
    return GetCell(col, row).text;
}

bool GridModel::QuickSetNumber(int col, int row, double value, int decimals) {
    char buffer[64];
    // Decimals above 20 are treated as 20.
    if (decimals >= 0)
        std::snprintf(buffer, sizeof buffer, "%.*f", std::min(decimals, 20), value);
    else
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
    if (decimals < 0) {
        // The shortest text that reads back as the same value.
        for (int digits = 1; digits <= 17; ++digits) {
            char shorter[64];
            std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
            // Precision rises until the text reads back equal. For 2.5, one digit cannot hold the
            // value and two give "2.5". NaN equals nothing, so no round matches and the 17-digit
            // text from above stays.
            if (std::strtod(shorter, nullptr) == value) {
                std::snprintf(buffer, sizeof buffer, "%s", shorter);
                break;
            }
        }
    }
    return QuickSetText(col, row, buffer);
}

double GridModel::QuickGetNumber(int col, int row) const {
    const std::string text = QuickGetText(col, row);
    return std::strtod(text.c_str(), nullptr);
}

bool GridModel::QuickSetLabelText(int col, int row, const std::string& label) {
    return Change(col, row, [&](GridCell& c) { c.label = label; });
}

bool GridModel::QuickSetMask(int col, int row, const std::string& mask) {
    return Change(col, row, [&](GridCell& c) { c.mask = mask; });
}

bool GridModel::QuickSetBackColor(int col, int row, ColorRef color) {
    // Keeps the three colour bytes and drops the top one: 0x01FFFFFF is stored as 0xFFFFFF.
    return Change(col, row, [&](GridCell& c) { c.backColor = color & 0xFFFFFF; });
}

bool GridModel::QuickSetTextColor(int col, int row, ColorRef color) {
    return Change(col, row, [&](GridCell& c) { c.textColor = color & 0xFFFFFF; });
}

bool GridModel::QuickSetFont(int col, int row, int font) {
    // -1 stands for the sheet's default font and passes without a lookup.
    if (font != -1 && !GetFont(font))
        return false;
    return Change(col, row, [&](GridCell& c) { c.font = font; });
}

bool GridModel::QuickSetAlignment(int col, int row, int alignment) {
    return Change(col, row, [&](GridCell& c) { c.alignment = alignment; });
}

bool GridModel::QuickSetCellType(int col, int row, int type) {
    // The number is not checked here; KindOfType reads one it does not know as Normal.
    return Change(col, row, [&](GridCell& c) { c.type = type; });
}

bool GridModel::QuickSetCellTypeEx(int col, int row, int typeEx) {
    return Change(col, row, [&](GridCell& c) { c.typeEx = typeEx; });
}

// ---- Joins ----

bool GridModel::JoinCells(int startCol, int startRow, int endCol, int endRow) {
    Sheet& s = Current();
    if (!InSheet(s, startCol, startRow) || !InSheet(s, endCol, endRow))
        return false;
    // The corners may come in any order, since the smaller and larger of each pair are sorted out
    // here.
    GridRange j{std::min(startCol, endCol), std::min(startRow, endRow), std::max(startCol, endCol),
                std::max(startRow, endRow)};
    // Two blocks overlap when their column spans and their row spans both meet. A join over
    // columns 0 to 1 of row 0 goes when columns 1 to 2 of rows 0 to 3 are joined. Removing them
    // first keeps each cell in at most one join, which GetJoinRange relies on when it returns the
    // first match.
    std::erase_if(s.joins, [&j](const GridRange& o) {
        return o.startCol <= j.endCol && j.startCol <= o.endCol && o.startRow <= j.endRow &&
               j.startRow <= o.endRow;
    });
    // A block of one cell is not stored, so joining a cell to itself only undoes the join it was
    // in.
    if (j.startCol != j.endCol || j.startRow != j.endRow)
        s.joins.push_back(j);
    Tell(GridObserver::Change::Joins);
    return true;
}

bool GridModel::UnJoinCells(int col, int row) {
    Sheet& s = Current();
    const auto n = std::erase_if(s.joins, [col, row](const GridRange& j) { return j.Contains(col, row); });
    if (n == 0)
        return false;
    Tell(GridObserver::Change::Joins);
    return true;
}

GridRange GridModel::GetJoinRange(int col, int row) const {
    for (const GridRange& j : Current().joins)
        if (j.Contains(col, row))
            return j;
    return GridRange{col, row, col, row};
}

const std::vector<GridRange>& GridModel::GetJoins(int sheet) const {
    if (sheet < 0 || sheet >= GetNumberSheets())
        return Current().joins;
    return sheets_[static_cast<std::size_t>(sheet)].joins;
}

// ---- Current cell and selection ----

bool GridModel::GotoCell(int col, int row) {
    Sheet& s = Current();
    // Unlike InSheet, this refuses the headings, which can never be current.
    if (col < 0 || row < 0 || col >= s.cols || row >= s.rows)
        return false;
    s.currentCol = col;
    s.currentRow = row;
    // Sent even when the cell was already current.
    Tell(GridObserver::Change::CurrentCell, col, row);
    return true;
}

int GridModel::GetCurrentCol() const {
    return Current().currentCol;
}

int GridModel::GetCurrentRow() const {
    return Current().currentRow;
}

void GridModel::SetMultiSelectMode(bool on) {
    Current().multiSelect = on;
    Tell(GridObserver::Change::Selection);
}

bool GridModel::GetMultiSelectMode() const {
    return Current().multiSelect;
}

void GridModel::SetSelection(const std::vector<GridRange>& blocks) {
    // No notice goes out, and the blocks are stored as given, without a bounds check.
    Current().selection = blocks;
}

const std::vector<GridRange>& GridModel::GetSelection() const {
    return Current().selection;
}

std::vector<GridRange> GridModel::SelectedOrCurrent() const {
    const Sheet& s = Current();
    if (!s.selection.empty())
        return s.selection;
    // The current position reads (0, 0) on an empty sheet too, so the counts must be checked
    // before it is taken for a real cell.
    if (s.cols == 0 || s.rows == 0)
        return {};
    return {GridRange{s.currentCol, s.currentRow, s.currentCol, s.currentRow}};
}

// ---- Clipboard ----

std::string GridModel::SelectionText() const {
    const std::vector<GridRange> blocks = SelectedOrCurrent();
    if (blocks.empty())
        return {};
    // Grows a box around all the blocks, because tab-separated text can only describe a full
    // rectangle. With "a" at (0, 0) and "b" at (2, 1) selected, the result is "a\t\t\n\t\tb".
    GridRange box = blocks.front();
    for (const GridRange& b : blocks) {
        box.startCol = std::min(box.startCol, b.startCol);
        box.startRow = std::min(box.startRow, b.startRow);
        box.endCol = std::max(box.endCol, b.endCol);
        box.endRow = std::max(box.endRow, b.endRow);
    }
    std::vector<std::vector<std::string>> rows;
    for (int r = box.startRow; r <= box.endRow; ++r) {
        std::vector<std::string>& fields = rows.emplace_back();
        for (int c = box.startCol; c <= box.endCol; ++c) {
            const bool selected =
                std::any_of(blocks.begin(), blocks.end(), [c, r](const GridRange& b) { return b.Contains(c, r); });
            fields.push_back(selected ? QuickGetText(c, r) : std::string());
        }
    }
    return JoinGridText(rows);
}

bool GridModel::CopySelected() {
    const std::vector<GridRange> blocks = SelectedOrCurrent();
    if (blocks.empty())
        return false;
    return SetClipboardText(SelectionText());
}

bool GridModel::CutSelected(const std::function<bool(int, int)>& accept) {
    // The copy comes first, so a clipboard failure leaves the cells as they were.
    if (!CopySelected())
        return false;
    for (const GridRange& b : SelectedOrCurrent())
        for (int r = b.startRow; r <= b.endRow; ++r)
            for (int c = b.startCol; c <= b.endCol; ++c)
                if (!accept || accept(c, r))
                    QuickSetText(c, r, std::string());
    RedrawAll();
    return true;
}

std::vector<std::pair<int, int>> GridModel::Paste(int col, int row, const std::function<bool(int, int)>& accept) {
    std::vector<std::pair<int, int>> written;
    std::string text;
    if (!CurrentClipboard().GetText(text))
        return written;
    // The reference follows the current sheet's counts, which bound both loops below.
    const Sheet& s = Current();
    const std::vector<std::vector<std::string>> rows = SplitGridText(text);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = row + static_cast<int>(i);
        // Out-of-range targets are skipped one by one, so a block that starts before the sheet
        // still fills the part inside it. Pasting "1\t2\n3\t4" at (2, 0) into three columns and
        // two rows writes 1 and 3 and drops 2 and 4.
        if (r < 0 || r >= s.rows)
            continue;
        for (std::size_t k = 0; k < rows[i].size(); ++k) {
            const int c = col + static_cast<int>(k);
            if (c < 0 || c >= s.cols)
                continue;
            if (accept && !accept(c, r))
                continue;
            // Only the text is replaced; colours, type and the rest stay. Neither the mask nor
            // OnEditFinish is consulted, so such rules belong in accept.
            QuickSetText(c, r, rows[i][k]);
            written.emplace_back(c, r);
        }
    }
    if (!written.empty())
        RedrawAll();
    return written;
}

// ---- Tabs ----

void GridModel::AddTab(const std::string& label, int id) {
    tabs_.push_back(GridTab{label, id});
    Tell(GridObserver::Change::Tabs);
}

bool GridModel::DeleteTab(int id) {
    // Ids are not checked for duplicates when added, so this removes every tab with the id.
    const auto n = std::erase_if(tabs_, [id](const GridTab& t) { return t.id == id; });
    if (n == 0)
        return false;
    Tell(GridObserver::Change::Tabs);
    return true;
}

void GridModel::SetTabWidth(int width) {
    tabWidth_ = std::max(0, width);
    Tell(GridObserver::Change::Tabs);
}

// ---- Pop-up menu ----

void GridModel::AddMenuItem(int id, const std::string& text) {
    menu_.push_back(GridMenuItem{id, text});
}

bool GridModel::StartMenu(int col, int row, int section) {
    if (!menuEnabled_)
        return false;
    if (OnMenuStart(col, row, section) == 0)
        return false;
    // Checked again after the hook, which may have filled or emptied the menu, or disabled it.
    return menuEnabled_ && !menu_.empty();
}

// ---- Editing ----

int GridModel::StartEdit(int key) {
    return StartEdit(GetCurrentCol(), GetCurrentRow(), key);
}

int GridModel::StartEdit(int col, int row, int key) {
    const Sheet& s = Current();
    if (col < 0 || row < 0 || col >= s.cols || row >= s.rows)
        return 0;
    // The cell becomes current before the hook is asked, so it stays current even when the hook
    // refuses the edit.
    if (col != s.currentCol || row != s.currentRow)
        GotoCell(col, row);
    const int answer = OnEditStart(col, row);
    // Without an observer no editor opens, yet the hook's answer is still returned.
    if (answer != 0 && observer_)
        observer_->GridStartEdit(current_, col, row, key);
    return answer;
}

int GridModel::FinishEdit(int col, int row, const std::string& text, bool cancelled) {
    // The hook runs for cancelled edits too, and before the store, so it can still read the old
    // text from the cell. A hook that writes its own text must answer 0, or the editor's text
    // replaces it.
    const int answer = OnEditFinish(col, row, text, cancelled);
    if (answer != 0 && !cancelled) {
        QuickSetText(col, row, text);
        RedrawCell(col, row);
    }
    return answer;
}

// ---- Cell-type actions ----

int GridModel::NotifyCellType(int col, int row, int msg, const GridNotifyParam& param) {
    return OnCellTypeNotify(GetCell(col, row).type, col, row, msg, param);
}

int GridModel::ToggleCheck(int col, int row) {
    if (!IsCellInSheet(col, row))
        return 0;
    // Any text other than "1", including an empty one, counts as unchecked, so the first toggle of
    // a new cell gives "1".
    const int state = QuickGetText(col, row) == "1" ? 0 : 1;
    QuickSetText(col, row, state ? "1" : "0");
    RedrawCell(col, row);
    GridNotifyParam p;
    p.value = state;
    // The new state is already stored when the hook runs, so its answer cannot undo the toggle.
    return NotifyCellType(col, row, kGridCheckChanged, p);
}

int GridModel::ChooseOption(int col, int row, int index) {
    if (!IsCellInSheet(col, row))
        return 0;
    // A copy, so the type used after the hook is the one the choice was made with, even if the
    // hook changes the cell.
    const GridCell cell = GetCell(col, row);
    const std::vector<std::string> lines = OptionLines(cell.label);
    if (index < 0 || index >= static_cast<int>(lines.size()))
        return 0;
    GridNotifyParam p;
    p.value = index;
    p.text = lines[static_cast<std::size_t>(index)];
    // Here the hook is asked before the store, and 0 leaves the cell unchanged.
    if (OnCellTypeNotify(cell.type, col, row, kGridListSelect, p) == 0)
        return 0;
    // With label "Red\nGreen" and index 1, a radio list stores "1" and other kinds store "Green".
    QuickSetText(col, row, KindOfType(cell.type) == GridCellKind::Radio ? std::to_string(index) : p.text);
    RedrawCell(col, row);
    return 1;
}

int GridModel::MoveSlider(int col, int row, int position) {
    if (!IsCellInSheet(col, row))
        return 0;
    // Positions outside the range are pulled in rather than refused: 130 becomes 100, and the hook
    // receives the corrected value.
    position = std::clamp(position, 0, 100);
    QuickSetText(col, row, std::to_string(position));
    RedrawCell(col, row);
    GridNotifyParam p;
    p.value = position;
    return NotifyCellType(col, row, kGridSliderMoved, p);
}

std::vector<std::string> GridModel::OptionLines(const std::string& label) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < label.size()) {
        std::size_t end = label.find('\n', start);
        if (end == std::string::npos)
            end = label.size();
        std::string line = label.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines in the middle are kept and count towards the index: in "a\n\nb", b is option
        // 2.
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// ---- Redraw ----

void GridModel::RedrawCell(int col, int row) {
    Tell(GridObserver::Change::Cell, col, row);
}

void GridModel::RedrawRow(int row) {
    Tell(GridObserver::Change::Row, 0, row);
}

void GridModel::RedrawAll() {
    Tell(GridObserver::Change::Sheet);
}

} // namespace platform
