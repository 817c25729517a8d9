#pragma once
// The grid control's model, without a window: up to 20 sheets, each a table of cells addressed as
// (column, row), with the top heading at row -1, the side heading at column -1 and the corner button
// at (-1, -1). A cell has a text, a label, an edit mask, background and text colours (COLORREF), a
// font, an alignment, a cell type and an extended style; cells can be joined into one. A sheet has
// default sizes, column widths and row heights, and leading columns and rows locked against
// scrolling. Tabs switch the sheets; a pop-up menu is built at each right click; the selection is
// copied, cut and pasted as tab-separated text through the platform clipboard.
//
// What the user does reaches a subclass through the virtual hooks of GridEvents, which the window
// (platform/qt/grid_ctrl.h) calls and tests call without one. Setters change the model only; the
// Redraw calls ask the window to repaint what changed (any repaint reads the model afresh). Counts,
// sizes, joins, locks, sheets, tabs and the current sheet reach the window at once.
//
// Every setter and getter works on the current sheet. A cell outside the sheet (a column below -1
// or at or past the column count, a row likewise) is refused: setters answer false and change
// nothing, getters give the default cell.

#include "platform/dc.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

inline constexpr int kGridMaxSheets = 20;
inline constexpr int kGridMaxColumns = 32000;
inline constexpr int kGridMaxRowHeight = 1024;

// Alignment bits: one horizontal, one vertical; 0 is left and vertically centred.
inline constexpr int kGridAlignLeft = 1;
inline constexpr int kGridAlignRight = 2;
inline constexpr int kGridAlignCenter = 4;
inline constexpr int kGridAlignTop = 8;
inline constexpr int kGridAlignBottom = 16;
inline constexpr int kGridAlignVCenter = 32;

// Built-in cell types. Types from AddCellType follow them.
inline constexpr int kGridTypeNormal = 0;
inline constexpr int kGridTypeDropList = 1; // label: the option lines ("\n"-separated); text: the choice
inline constexpr int kGridTypeCheckBox = 2; // label: the caption; text "1" checked, "0" not
inline constexpr int kGridFirstAddedType = 3;

// What a registered cell type is.
enum class GridCellKind {
    Normal,
    DropList,
    CheckBox,
    Button,     // a push button showing the text
    Ellipsis,   // an editable text with a "..." button at its right end
    Radio,      // label: the option lines, one radio button each; text: the chosen line's index
    SpinButton, // an editable number with up and down halves at its right end
    Slider,     // text: a position 0 .. 100 shown as a slider
};

// Extended styles.
inline constexpr int kGridStyleMultiLine = 2;          // normal cells: the text wraps
inline constexpr int kGridStyleButtonNoFocus = 16;     // buttons: a press leaves the current cell alone
inline constexpr int kGridStyleCheckUseAlign = 0x100;  // check boxes: the box goes by the alignment
inline constexpr int kGridStyleCheckCaption = 0x1000;  // check boxes: the label beside the box

// Messages of the cell types (GridEvents::OnCellTypeNotify).
inline constexpr int kGridButtonClick = 1;   // a button (or an ellipsis button) clicked
inline constexpr int kGridButtonDown = 2;    // a button pressed
inline constexpr int kGridButtonUp = 3;      // the mouse released over the pressed button
inline constexpr int kGridSpinUp = 16;       // the upper half of a spin button
inline constexpr int kGridSpinDown = 17;     // the lower half
inline constexpr int kGridCheckChanged = 53; // a check box changed; value: the new state (1 or 0)
inline constexpr int kGridSliderMoved = 60;  // a slider moved; value: the new position
inline constexpr int kGridListSelect = 101;  // a drop-list or radio choice; value: index, text: option

// Key codes of OnKeyDown.
inline constexpr int kGridKeyDelete = 46;

// Where a click or a pop-up menu happened.
inline constexpr int kGridSectionCell = 1;
inline constexpr int kGridSectionTopHeading = 2;
inline constexpr int kGridSectionSideHeading = 3;
inline constexpr int kGridSectionCorner = 4;

// Default colours: cells white on black, headings and the corner light grey.
inline constexpr ColorRef kGridCellBack = 0xFFFFFF;
inline constexpr ColorRef kGridHeadingBack = 0xE0E0E0;

struct GridFont {
    std::string face;
    int height = 14;  // pixels
    int weight = 400; // 400 normal, 600 semibold, 700 bold
    int charset = 0;  // 128: the texts are Japanese (a family with CJK glyphs is taken)
};

struct GridCell {
    std::string text;
    std::string label;
    std::string mask; // the in-place editor's mask: '9' and '#' a digit, others themselves
    ColorRef backColor = kGridCellBack;
    ColorRef textColor = kBlack;
    int font = -1; // a font of the model, -1 the sheet's default font
    int alignment = 0;
    int type = kGridTypeNormal;
    int typeEx = 0;
    int picture = 0; // a bitmap resource drawn before the text of a button, 0 none
};

// Columns startCol .. endCol and rows startRow .. endRow.
struct GridRange {
    int startCol = 0;
    int startRow = 0;
    int endCol = 0;
    int endRow = 0;
    bool Contains(int col, int row) const {
        return col >= startCol && col <= endCol && row >= startRow && row <= endRow;
    }
    friend bool operator==(const GridRange&, const GridRange&) = default;
};

struct GridTab {
    std::string label;
    int id = 0;
};

struct GridMenuItem {
    int id = 0;
    std::string text;
};

// What a cell type's message carries beside its number.
struct GridNotifyParam {
    long value = 0;
    std::string text;
};

// The hooks: the user's actions, as the window reports them. The defaults do what a plain grid does.
class GridEvents {
public:
    virtual ~GridEvents() = default;
    // Once, when the grid is first shown (GridModel::Create).
    virtual void OnSetup() {}
    // Mouse buttons in the cells (updn 1 pressed, 0 released) and double clicks.
    virtual void OnLClicked(int /*col*/, int /*row*/, int /*updn*/) {}
    virtual void OnDClicked(int /*col*/, int /*row*/) {}
    // In the top heading (row -1), the side heading (column -1) and the corner button.
    virtual void OnTH_LClicked(int /*col*/, int /*row*/, int /*updn*/) {}
    virtual void OnSH_LClicked(int /*col*/, int /*row*/, int /*updn*/) {}
    virtual void OnTH_DClicked(int /*col*/, int /*row*/) {}
    virtual void OnSH_DClicked(int /*col*/, int /*row*/) {}
    virtual void OnCB_LClicked(int /*updn*/) {}
    // A character typed on the current cell (a Unicode code point); processed is 1 when the grid
    // used the key itself.
    virtual void OnCharDown(int* /*key*/, int /*processed*/) {}
    // A key that types no character, pressed on the current cell outside the editor, by its
    // Windows key code (kGridKeyDelete); processed is 1 when the grid used the key itself.
    virtual void OnKeyDown(int* /*key*/, int /*processed*/) {}
    // The cell about to be shown; the hook may change what is shown (not what is stored).
    virtual void OnGetCell(int /*col*/, int /*row*/, GridCell& /*cell*/) {}
    // A message of a cell type (the kGrid... messages above). The answer 0 refuses a drop-list or
    // radio choice; otherwise it is not used.
    virtual int OnCellTypeNotify(int /*type*/, int /*col*/, int /*row*/, int /*msg*/,
                                 const GridNotifyParam& /*param*/) {
        return 1;
    }
    // The in-place editor may start on the cell (1) or not (0).
    virtual int OnEditStart(int /*col*/, int /*row*/) { return 1; }
    // A character typed into the editor: 1 takes it, 0 drops it.
    virtual int OnEditVerify(int /*col*/, int /*row*/, int /*key*/) { return 1; }
    // The editor ends with the text (cancelled: Escape, nothing is stored). 1 accepts: a text that
    // was not cancelled is then stored in the cell; 0 keeps the old text.
    virtual int OnEditFinish(int /*col*/, int /*row*/, const std::string& /*text*/, bool /*cancelled*/) {
        return 1;
    }
    // Tab in the editor: editing may continue (1) in the new cell, which the hook may change.
    virtual int OnEditContinue(int /*col*/, int /*row*/, int* /*newCol*/, int* /*newRow*/) { return 1; }
    // A right click: 1 shows the pop-up menu (as the hook left it), 0 none.
    virtual int OnMenuStart(int /*col*/, int /*row*/, int /*section*/) { return 1; }
    virtual void OnMenuCommand(int /*col*/, int /*row*/, int /*section*/, int /*item*/) {}
    // A tab clicked: its id.
    virtual void OnTabSelected(int /*id*/) {}
};

// How the model tells its window what changed.
class GridObserver {
public:
    enum class Change {
        Cell,         // repaint cell (col, row) of the sheet
        Row,          // repaint row
        Sheet,        // repaint the sheet
        Counts,       // column or row count
        ColumnWidth,  // width of col
        RowHeight,    // height of row
        DefaultSizes, // default width, height or font
        Joins,
        Locks,
        Selection,    // multiple selection mode
        CurrentCell,
        Sheets,       // the number of sheets
        CurrentSheet,
        Tabs,
    };
    virtual ~GridObserver() = default;
    virtual void GridChanged(Change what, int sheet, int col, int row) = 0;
    // The in-place editor on the cell, starting with the typed key (0: the cell's text).
    virtual void GridStartEdit(int sheet, int col, int row, int key) = 0;
};

// A text fits a mask when it is no longer than the mask and every character matches its place:
// '9' and '#' take a digit ('#' also a sign or a blank), any other mask character only itself.
// An empty mask takes everything.
bool GridMaskAccepts(const std::string& mask, const std::string& text);

// Tab-separated text: fields by '\t', rows by '\n' (a "\r\n" read as '\n'; a last empty line dropped).
std::vector<std::vector<std::string>> SplitGridText(const std::string& text);
std::string JoinGridText(const std::vector<std::vector<std::string>>& rows);

class GridModel : public GridEvents {
public:
    GridModel();
    ~GridModel() override;
    GridModel(const GridModel&) = delete;
    GridModel& operator=(const GridModel&) = delete;

    // Runs OnSetup the first time; later calls do nothing.
    void Create();
    bool IsCreated() const { return created_; }
    // The window (not owned); null detaches it.
    void SetObserver(GridObserver* observer) { observer_ = observer; }

    // ---- Sheets ----
    // 1 .. 20 sheets; false for any other count. The current sheet stays when it still exists.
    bool SetNumberSheets(int n);
    int GetNumberSheets() const { return static_cast<int>(sheets_.size()); }
    // False for a sheet that does not exist.
    bool SetSheetNumber(int sheet);
    int GetSheetNumber() const { return current_; }

    // ---- Counts and sizes of the current sheet ----
    bool SetNumberCols(int n);
    int GetNumberCols() const;
    // Rows 0 .. n - 1 (n >= 0). Virtual: a sheet that keeps per-row data follows the count.
    virtual int SetNumberRows(int n, int redraw = 1);
    int GetNumberRows() const;
    // Column -1 is the side heading; row -1 the top heading. A size below 0 is refused; rows take
    // 0 .. 1024 pixels.
    bool SetColWidth(int col, int width);
    int GetColWidth(int col) const;
    bool SetRowHeight(int row, int height);
    int GetRowHeight(int row) const;
    bool SetDefColWidth(int width);
    int GetDefColWidth() const;
    // 1 .. 1024.
    bool SetDefRowHeight(int height);
    int GetDefRowHeight() const;
    bool SetSH_Width(int width) { return SetColWidth(-1, width); }
    bool SetTH_Height(int height) { return SetRowHeight(-1, height); }
    // The first n columns (rows) stay in place while the others scroll.
    void LockColumns(int n);
    void LockRows(int n);
    int GetLockedColumns() const;
    int GetLockedRows() const;

    // ---- Fonts and cell types (shared by all sheets) ----
    int AddFont(const std::string& face, int height, int weight, int charset = 0);
    // Null for an index that names no font.
    const GridFont* GetFont(int index) const;
    int GetFontCount() const { return static_cast<int>(fonts_.size()); }
    // The current sheet's default font (-1: the window's own).
    bool SetDefFont(int index);
    int GetDefFont() const;
    // A new type number for the kind.
    int AddCellType(GridCellKind kind);
    // The kind of a type number; Normal for a number that names no type.
    GridCellKind KindOfType(int type) const;

    // ---- Cells of the current sheet ----
    bool IsCellInSheet(int col, int row) const;
    GridCell GetCell(int col, int row) const;
    // The cell as the window shows it: GetCell, then OnGetCell.
    GridCell GetShownCell(int sheet, int col, int row);
    bool SetCell(int col, int row, const GridCell& cell);
    bool QuickSetText(int col, int row, const std::string& text);
    std::string QuickGetText(int col, int row) const;
    // The text of the number with that many decimals (below 0: the shortest exact form).
    bool QuickSetNumber(int col, int row, double value, int decimals = -1);
    // The number at the start of the text; 0 when it holds none.
    double QuickGetNumber(int col, int row) const;
    bool QuickSetLabelText(int col, int row, const std::string& label);
    bool QuickSetMask(int col, int row, const std::string& mask);
    bool QuickSetBackColor(int col, int row, ColorRef color);
    bool QuickSetTextColor(int col, int row, ColorRef color);
    bool QuickSetFont(int col, int row, int font);
    bool QuickSetAlignment(int col, int row, int alignment);
    bool QuickSetCellType(int col, int row, int type);
    bool QuickSetCellTypeEx(int col, int row, int typeEx);
    // The corner button's text.
    void SetCornerText(const std::string& text) { QuickSetText(-1, -1, text); }

    // ---- Joins ----
    // Joins the block into one cell shown with the first cell's settings; joins it overlaps are
    // undone first. False when a corner lies outside the sheet.
    bool JoinCells(int startCol, int startRow, int endCol, int endRow);
    // Undoes the join that holds the cell; false when there is none.
    bool UnJoinCells(int col, int row);
    // The join that holds the cell, or the cell alone.
    GridRange GetJoinRange(int col, int row) const;
    const std::vector<GridRange>& GetJoins(int sheet) const;

    // ---- Current cell and selection ----
    bool GotoCell(int col, int row);
    int GetCurrentCol() const;
    int GetCurrentRow() const;
    void SetMultiSelectMode(bool on);
    bool GetMultiSelectMode() const;
    // The selected blocks (the window keeps them up to date).
    void SetSelection(const std::vector<GridRange>& blocks);
    const std::vector<GridRange>& GetSelection() const;
    // The blocks, or the current cell when nothing is selected.
    std::vector<GridRange> SelectedOrCurrent() const;

    // ---- Clipboard ----
    // The bounding block of the selection (or the current cell) as tab-separated text, cells outside
    // the selection empty.
    std::string SelectionText() const;
    // SelectionText to the clipboard; false when the clipboard refuses it.
    bool CopySelected();
    // Copies, then empties the selected cells that accept allows (all when it is empty).
    bool CutSelected(const std::function<bool(int col, int row)>& accept = {});
    // The clipboard's text as a block from (col, row) on: rows and columns past the sheet's end are
    // dropped, and so are cells that accept refuses (all are taken when it is empty). The cells
    // written, in row order; empty when the clipboard has no text.
    std::vector<std::pair<int, int>> Paste(int col, int row, const std::function<bool(int, int)>& accept = {});

    // ---- Tabs ----
    void AddTab(const std::string& label, int id);
    bool DeleteTab(int id);
    const std::vector<GridTab>& GetTabs() const { return tabs_; }
    void SetTabWidth(int width);
    int GetTabWidth() const { return tabWidth_; }

    // ---- Pop-up menu ----
    void EmptyMenu() { menu_.clear(); }
    void AddMenuItem(int id, const std::string& text);
    void EnableMenu(bool on) { menuEnabled_ = on; }
    bool IsMenuEnabled() const { return menuEnabled_; }
    const std::vector<GridMenuItem>& GetMenuItems() const { return menu_; }
    // A right click at the cell: OnMenuStart, then whether a menu is to be shown (the hook agreed,
    // the menu is enabled and holds items).
    bool StartMenu(int col, int row, int section);

    // ---- Editing ----
    // Asks OnEditStart for the current cell (or the given one, which becomes current) and, when it
    // agrees, opens the window's editor with the key (0: the cell's text). The hook's answer.
    int StartEdit(int key = 0);
    int StartEdit(int col, int row, int key);
    // The editor's end: OnEditFinish, then the text stored when accepted and not cancelled.
    // The hook's answer.
    int FinishEdit(int col, int row, const std::string& text, bool cancelled);

    // ---- Cell-type actions, as the window reports them ----
    // OnCellTypeNotify with the cell's type.
    int NotifyCellType(int col, int row, int msg, const GridNotifyParam& param = {});
    // A check box clicked: its text becomes "1" or "0", then kGridCheckChanged with the new state.
    int ToggleCheck(int col, int row);
    // Option line index of a drop list or radio list chosen: kGridListSelect with the index and the
    // line; unless the hook refuses, the cell's text becomes the line (a drop list) or the index (a
    // radio list). 0 when the index names no line or the hook refused.
    int ChooseOption(int col, int row, int index);
    // A slider set to position 0 .. 100: stored, then kGridSliderMoved.
    int MoveSlider(int col, int row, int position);

    // ---- Redraw ----
    void RedrawCell(int col, int row);
    void RedrawRow(int row);
    void RedrawAll();

    // The option lines of a label ("a\nb\n" gives "a", "b").
    static std::vector<std::string> OptionLines(const std::string& label);

    // One sheet's settings and cells, as the window reads them.
    struct Sheet {
        int cols = 0;
        int rows = 0;
        int defColWidth = 64;
        int defRowHeight = 20;
        int defFont = -1;
        int lockedCols = 0;
        int lockedRows = 0;
        int currentCol = 0;
        int currentRow = 0;
        bool multiSelect = false;
        std::unordered_map<std::uint64_t, GridCell> cells;
        std::unordered_map<int, int> colWidths; // by column, -1 the side heading
        std::unordered_map<int, int> rowHeights; // by row, -1 the top heading
        std::vector<GridRange> joins;
        std::vector<GridRange> selection;
        int ColWidth(int col) const;
        int RowHeight(int row) const;
    };
    // Sheet i (the current one for an index that names none).
    const Sheet& SheetAt(int sheet) const;

protected:
    Sheet& Current() { return sheets_[current_]; }
    const Sheet& Current() const { return sheets_[current_]; }

private:
    static std::uint64_t Key(int col, int row);
    static GridCell DefaultCell(int col, int row);
    bool InSheet(const Sheet& s, int col, int row) const;
    // The stored cell, made when missing; null outside the sheet.
    GridCell* Touch(int col, int row);
    // The change on the stored cell; false outside the sheet.
    bool Change(int col, int row, const std::function<void(GridCell&)>& change);
    void Tell(GridObserver::Change what, int col = 0, int row = 0);

    std::vector<Sheet> sheets_;
    int current_ = 0;
    std::vector<GridFont> fonts_;
    std::vector<GridCellKind> addedTypes_;
    std::vector<GridTab> tabs_;
    int tabWidth_ = 0;
    std::vector<GridMenuItem> menu_;
    bool menuEnabled_ = false;
    bool created_ = false;
    GridObserver* observer_ = nullptr;
};

} // namespace platform
