#pragma once
// The base of the parameter and value sheets: the grid model turned into a form of labelled rows.
// Each row has a title in column 0 and value, button, check-box, choice or note cells to its right;
// a matrix of edit flags per sheet decides which cells the user may edit; a small pop-up menu copies
// and pastes cell text; row builders lay out whole rows and typed readers take numbers, pairs,
// ranges, dates and choice numbers back out of the cell texts.
//
// Text conventions of the builders: a text holding "=." or ".." becomes a push button (some builders
// also take ".="); a title holding "?=" gets a "?" help button in the side heading; a value "-" is
// shown but not editable; an empty value text joins its cell to the cell on its left; a single blank
// " " in a button position leaves that cell alone. Option lists are lines separated by "\n", each
// beginning with its choice number ("1:Uniform\n2:Normal\n").
//
// Every flag operation and builder works on the current sheet; a subclass selects a sheet before it
// sizes or fills it. Colours are COLORREF values 0x00BBGGRR.

#include "core/buffer.h"
#include "platform/grid_sheet.h"

#include <string>

class QZ_Pal1C;
struct DateTimeFields;
struct DistributionRow;

// Colours of the cell kinds.
namespace grid_colors {
inline constexpr platform::ColorRef kTitle = 0xEEFFCC;
inline constexpr platform::ColorRef kEditable = 0xDDFF88;
inline constexpr platform::ColorRef kEditableText = 0x880000;
inline constexpr platform::ColorRef kLocked = 0xBBDD88;
inline constexpr platform::ColorRef kNote = 0xEEEEEE;
inline constexpr platform::ColorRef kReadOnly = 0xEEFFDD;
inline constexpr platform::ColorRef kButton = 0xFFEEFF;
inline constexpr platform::ColorRef kPressed = 0xFF0000;
inline constexpr platform::ColorRef kTextButton = 0xAAFF88;
inline constexpr platform::ColorRef kChoice = 0xDDFFFF;
inline constexpr platform::ColorRef kPlainText = 0xEEFFEE;
inline constexpr platform::ColorRef kRadioText = 0xDDDDEE;
inline constexpr platform::ColorRef kSectionHeading = 0xCCCCFF;
inline constexpr platform::ColorRef kSectionTop = 0xD4FFD4;
inline constexpr platform::ColorRef kSectionLower = 0xD4E8D4;
inline constexpr platform::ColorRef kRed = 0x0000FF;
} // namespace grid_colors

// The edit flags of one sheet: entry [c][r] for cell (c, r) and entry [cols][r] the enabled flag
// of row r. A cell may be edited when its row is enabled (1) and its own flag is 1.
struct EditFlagMatrix {
    Array2DBuffer<short> flags;
    int cols = 0;
    int rows = 0;
    short Flag(int col, int row) const;
    bool RowEnabled(int row) const;
};

class QZ_GridFit : public platform::GridModel {
public:
    static constexpr int kMaxSheets = platform::kGridMaxSheets;
    static constexpr int kMenuCut = 1001;
    static constexpr int kMenuCopy = 1002;
    static constexpr int kMenuPaste = 1003;

    QZ_GridFit();
    ~QZ_GridFit() override;

    // ---- Set-up and hooks ----
    // The two fonts ("times" 14, normal and semibold, Japanese character set), the five cell types
    // (button, ellipsis, radio, spin button, slider), menu item 1000 "Menu", the menu enabled and
    // multiple selection on. Subclasses call it first from their own set-up.
    void OnSetup() override;
    // The editor on the current cell (OnEditStart decides).
    void OnDClicked(int col, int row) override;
    void OnTH_LClicked(int col, int row, int updn) override;
    // A press on a side heading holding '?': ShowHelp (0, row) when column 0 holds "?=", else
    // ShowHelp (-1, row).
    void OnSH_LClicked(int col, int row, int updn) override;
    // A key the grid did not use starts the editor with it.
    void OnCharDown(int* key, int processed) override;
    void OnGetCell(int col, int row, platform::GridCell& cell) override;
    // Message 2 colours the cell 0xFF0000, message 1 0xFFEEFF (a pressed button shows blue until
    // its click). Always 1.
    int OnCellTypeNotify(int type, int col, int row, int msg, const platform::GridNotifyParam& param) override;
    // 1 only for a cell inside the sheet whose row is enabled and whose flag is 1.
    int OnEditStart(int col, int row) override;
    int OnEditVerify(int col, int row, int key) override;
    // Accepts every text and changes nothing; subclasses hand a finished, not cancelled edit to
    // OnCellChanged.
    int OnEditFinish(int col, int row, const std::string& text, bool cancelled) override;
    int OnEditContinue(int col, int row, int* newCol, int* newRow) override;
    // Empties the menu; none (0) for a heading; else "Copy" (1002) and, when the cell's flag is 1,
    // "Paste" (1003).
    int OnMenuStart(int col, int row, int section) override;
    // 1001 cuts and 1002 copies the selection; 1003 pastes at the current cell. Cut and paste touch
    // only editable cells; every pasted cell then reaches OnCellChanged with a null text.
    void OnMenuCommand(int col, int row, int section, int item) override;
    // Switches to the sheet and redraws.
    void OnTabSelected(int sheet) override;

    // Lays out the current sheet: nCols (5 when <= 0) columns and nRows (20 when <= 0) rows,
    // defaults 20 x 64 and the normal font, 4 columns and 1 row locked, side heading 24, column 0
    // 96 and the last column 480 wide, headings "A", "B", ... and 0, 1, ...
    virtual void SetupSheet(int nRows, int nCols);
    // Spin step of a numeric cell: +1 for message 16, -1 for 17, wrapping to 0 above high and to
    // high below 0; stored with 0 decimals. Unchanged when high < low. The new number.
    virtual int StepCell(int col, int row, int msg, int low, int high);
    // The help button of a row: kind 0 when the title holds "?=", -1 otherwise.
    virtual void ShowHelp(int kind, int row) = 0;
    // The current sheet's flags sized anew: the first min(keep, rows) rows keep the flags of the
    // columns both sizes have and are enabled; other rows are enabled with every flag 0.
    virtual void ResizeSelectionMatrix(int keep);
    // After an edit or a paste (text null: read the cell). Nothing here.
    virtual void OnCellChanged(int col, int row, const char* text);

    // The row count, the flags resized keeping the old rows, new rows numbered in the side heading.
    int SetNumberRows(int n, int redraw = 1) override;

    // ---- Flags ----
    // Stores the flag and colours the cell editable (flag > 0 and the row enabled) or locked;
    // nothing for a cell outside the sheet.
    void SetCellEditable(int col, int row, int flag);
    // Flag 0 for the text "-", else 1.
    void SetCellEditableByText(int col, int row, const std::string& text);
    // The state in the title column's slot; columns 1 .. last - 1 with a positive flag coloured
    // editable (state 1) or locked.
    void SetRowState(int row, int state);
    // The cell's flag (0 outside the matrix) and whether it may be edited.
    int GetEditFlag(int col, int row) const;
    bool IsCellEditable(int col, int row) const;
    // The current sheet's matrix (null before its first SetNumberRows).
    const EditFlagMatrix* GetEditFlags() const;

    // ---- Cell writers (each redraws the cell) ----
    // A text holding "?=" also makes a text button.
    void SetCellText(int col, int row, const std::string& text);
    void SetButtonCell(int col, int row, const char* text = nullptr);
    // Locked; a button for ".=", "=." or "..".
    void SetInfoCell(int col, int row, const std::string& text);
    // 0xEEFFDD, centred, flag 0 without recolouring; only the text for a negative column.
    void SetReadOnlyCell(int col, int row, const char* text = nullptr);
    void SetCheckCell(int col, int row, const std::string& label, int state);
    void SetCheckState(int col, int row, int state);
    void SetChoiceCell(int col, int row, const std::string& options, const std::string& current);
    // The current option is the line numbered `number`, lines counted from the first line's number.
    void SetChoiceCellByIndex(int col, int row, const std::string& options, int number);
    void SetRadioCell(int col, int row, const std::string& options, const std::string& text, int lines);
    void SetRadioCellLabel(int col, int row, const std::string& options, int lines);
    // Joins col0 .. col1 and makes a choice of the palette's scale names, its own scale current.
    void SetPaletteChoice(int col0, int col1, int row, const QZ_Pal1C& palette);
    void SetCellNumber(int col, int row, int value);
    void SetCellInt(int col, int row, int value);
    void SetCellValue(int col, int row, double value);
    void SetCellNumberPair(int col, int row, double a, double b);
    void SetCellFormatInt(int col, int row, const char* format, int a);
    void SetCellFormatFloat(int col, int row, const char* format, float a);
    void SetCellFormatDouble(int col, int row, const char* format, double a);
    void SetCellFormatInt2(int col, int row, const char* format, int a, int b);
    void SetCellFormat2Int(int col, int row, const char* format, int a, int b);
    void SetCellFormatFloatAndInt(int col, int row, const char* format, float a, int b);
    void SetCellFormatDoubleAndInt(int col, int row, const char* format, double a, int b);
    void SetCellFormatInt3(int col, int row, const char* format, int a, int b, int c);
    void SetCellFormatFloat2(int col, int row, const char* format, float a, float b);
    void SetCellFormatFloat3(int col, int row, const char* format, float a, float b, float c);
    void SetCellFormatDouble2(int col, int row, const char* format, double a, double b);
    // Prefix and duration with its unit: yr, day, hou, s, ms or us.
    void SetCellDuration(int col, int row, const std::string& prefix, double seconds);
    // Prefix and length with its unit: km, m or mm.
    void SetCellLength(int col, int row, const std::string& prefix, double metres);

    // ---- Row builders (grid_fit_rows.cpp); a null text leaves its cell out ----
    // Title and up to seven texts; the last given text is the note, joined to the last column.
    void SetRow(int row, const char* title, const char* t1 = nullptr, const char* t2 = nullptr,
                const char* t3 = nullptr, const char* t4 = nullptr, const char* t5 = nullptr,
                const char* t6 = nullptr, const char* t7 = nullptr);
    void SetRowInt(int row, const char* title, int a, const char* t2 = nullptr, const char* t3 = nullptr);
    void SetRowInt2(int row, const char* title, int a, int b, const char* note);
    void SetRowInt3(int row, const char* title, int a, int b, int c, const char* note);
    void SetRowInt2Text(int row, const char* title, int a, int b, const char* text, const char* note);
    void SetRowIntText(int row, const char* title, int a, const char* t2, const char* t3, const char* note);
    void SetRowValue(int row, const char* title, double a, const char* t2 = nullptr, const char* t3 = nullptr);
    void SetRowValue2(int row, const char* title, double a, double b, const char* note);
    void SetRowValue3(int row, const char* title, double a, double b, double c, const char* note);
    void SetRowValue4(int row, double title, double a, double b, double c, const char* note);
    void SetRowValue2Text(int row, const char* title, double a, double b, const char* text, const char* note);
    void SetRowValueText(int row, const char* title, double a, const char* t2, const char* t3, const char* note);
    void SetValueRow(int row, double value, const char* note);
    void SetWideValueRow(int row, const char* title, const char* text, int lines);
    void SetInfoRow(int row, const char* t0, const char* t1 = nullptr, const char* t2 = nullptr,
                    const char* t3 = nullptr, const char* t4 = nullptr, const char* t5 = nullptr,
                    const char* t6 = nullptr, const char* t7 = nullptr);
    void SetTextRow(int row, const char* title, const char* t1 = nullptr, const char* t2 = nullptr,
                    const char* t3 = nullptr, const char* t4 = nullptr);
    void SetButtonRow(int row, const char* title, const char* b1, const char* b2, const char* note);
    void SetButtonRow3(int row, const char* title, const char* b1, const char* b2, const char* b3, const char* note);
    void SetCheckRow(int row, const char* title, const char* caption, int state, const char* note);
    void SetCheckRow2(int row, const char* title, const char* caption1, const char* caption2, const char* note);
    void SetCheckRangeRow(int row, const char* title, const char* caption, int state, float a, float b,
                          const char* note);
    void SetRadioRow(int row, const char* options, const char* title, const char* text, const char* note,
                     int lines);
    void SetRadioRow2(int row, const char* options, const char* title, const char* text, const char* value,
                      const char* note, int lines);
    void SetChoiceRow(int row, const char* title, const char* options, const char* current, const char* note);
    void SetChoiceRowByIndex(int row, const char* title, const char* options, int number, const char* value,
                             const char* note);
    void SetChoiceValueRow(int row, const char* title, const char* options, int number, const char* value1,
                           const char* value2, const char* note);
    void SetChoiceButtonRow(int row, const char* title, const char* options, const char* current,
                            const char* button, const char* note);
    void SetChoiceNoteRow(int row, const char* title, const char* options, const char* current, const char* note);
    void SetChoiceEditRow(int row, const char* title, const char* options, const char* current,
                          const char* value, const char* note);
    void SetChoiceRangeRow(int row, const char* title, const char* options, const char* current, float a,
                           float b, const char* note);
    void SetChoiceFirstRow(int row, const char* options, const char* current, const char* text1,
                           const char* text2, const char* value, const char* note);
    void SetChoiceFirstRowByIndex(int row, const char* options, int number, const char* text1, const char* text2,
                                  const char* value, const char* note);
    void SetSectionRow(int row, const char* text, int lines, int level);
    void SetSectionRow2(int row, const char* title, const char* text, int lines, int level);
    // The "Rand" choice row (type <= 0) and the parameter row below it for the distribution type.
    void SetRandomDistributionRows(int row, int type);
    void SetCorrelationRows(int row, int type);
    // Joins c0 .. c1 (c1 < c0: to the last column). "?=" gets the help button and stays text; a
    // text beginning with '?' or holding "=." or ".." becomes a button. 1 only for plain text.
    int SetTitleCell(int c0, int c1, int row, const char* text);

    // ---- Cell readers (grid_fit_readers.cpp); an absent '=' or key means the whole text ----
    // A leading "-d" gives -d, else the value of one to three leading digits; 0 without digits.
    static int ParseChoiceNumber(const std::string& text);
    int ParseChoiceString(const std::string& text) const { return ParseChoiceNumber(text); }
    int GetCellChoice(int col, int row) const;
    std::string GetCellTextAfter(int col, int row, char separator) const;
    // The number after the key (0 when none reads), with scale times the text's unit factor.
    float GetCellFloatAfter(int col, int row, const char* key, int scale) const;
    // "a,b" after '=' (values not read stay as they were; the double form zeroes both first),
    // with scale times the unit factor (the integer products truncated). The count read.
    int GetCellIntPair(int col, int row, int& a, int& b, int scale) const;
    int GetCellFloatPair(int col, int row, float& a, float& b, int scale) const;
    int GetCellDoublePair(int col, int row, double& a, double& b, int scale) const;
    int GetCellInt3(int col, int row, int& a, int& b, int& c) const;
    // ParseRangeF / ParseRange of the text; the count read.
    int GetCellRangeF(int col, int row, float& min, float& max, float& step, float* unitFactor = nullptr,
                      bool* geometric = nullptr) const;
    int GetCellRange(int col, int row, double& min, double& max, double& step, double* unitFactor = nullptr,
                     bool* geometric = nullptr) const;
    // Six numbers after '=' (all zeroed first); the count read.
    static int ParseFloats6(const std::string& text, float& a, float& b, float& c, float& d, float& e, float& f);
    void GetCellDateTime(int col, int row, DateTimeFields& fields) const;
    std::string GetRandomDistributionText(int row) const;
    std::string GetCorrelationText(int row) const;

    int GetLastColumn() const { return m_lastCol; }
    int ButtonType() const { return m_buttonType; }
    int EllipsisType() const { return m_ellipsisType; }
    int RadioType() const { return m_radioType; }
    int SpinType() const { return m_spinType; }
    int SliderType() const { return m_sliderType; }
    int NormalFont() const { return m_normalFont; }
    int BoldFont() const { return m_boldFont; }

protected:
    // The shared steps of the builders.
    void WriteTitle(int col, int row, const char* title);
    void WriteNote(int col, int row, const char* note);
    void JoinToLast(int col, int row);
    void SetHelpButton(int row);
    void SetInlineChoice(int col, int row, const std::string& options, const std::string& current);
    static std::string OptionByNumber(const std::string& options, int number);
    template <class... A> void SetCellFormatted(int col, int row, const char* format, A... args);
    // The distribution choice row (type <= 0: built, with the current option and the default
    // type) and the parameter row of the type under it.
    void SetDistributionRows(int row, int type, const char* current, int defaultType,
                             const DistributionRow (&rows)[4]);

    int m_buttonType = -1;
    int m_ellipsisType = -1;
    int m_radioType = -1;
    int m_spinType = -1;
    int m_sliderType = -1;
    int m_lastCol = 0;
    int m_normalFont = -1;
    int m_boldFont = -1;
    EditFlagMatrix m_flags[kMaxSheets];

private:
    EditFlagMatrix& Flags();
    const EditFlagMatrix& Flags() const;
};

// Whether a text makes a push button: "=." or ".." (wide: also ".=").
bool IsButtonText(const char* text, bool wide = false);
