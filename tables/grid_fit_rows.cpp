// The row builders of the grid sheets: one call lays out a whole labelled row.
#include "tables/grid_fit.h"

#include "core/number_text.h"
#include "core/text.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace platform;
using namespace grid_colors;

namespace {

constexpr int kRowHeight = 20;
constexpr int kChoiceRowHeight = 30;
constexpr const char* kDistributionOptions = "1:Uniform\n2:Normal\n3:Exponential\n4:Fractal\n";

// Number formatting shared by the SetRowValue family, so that all double cells built here look
// alike.
std::string Value(double v) {
    std::string out;
    FormatNumber(v, out);
    return out;
}

// The "a, b" form is what GetCellFloatPair can scan back, so a change of separator here must be
// matched there.
std::string FloatPair(float a, float b) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%f, %f", static_cast<double>(a), static_cast<double>(b));
    return buffer;
}

// The row builders give three meanings to a text argument: null means not given, "" usually asks
// for a merge with a neighbouring cell, and " " leaves a place without a button. Null must
// therefore answer false here and in IsBlank.
bool IsEmpty(const char* text) {
    return text && text[0] == '\0';
}

bool IsBlank(const char* text) {
    return text && std::strcmp(text, " ") == 0;
}

} // namespace

// Fills columns 1 to 7 up to the first null text, so nothing after a null is written. Each cell's
// role is picked from its text, and the last text given becomes the note, joined to the last
// column and locked. With "5", "6", "hint" the values land in columns 1 and 2 and the note starts
// in column 3.
void QZ_GridFit::SetRow(int row, const char* title, const char* t1, const char* t2, const char* t3,
                        const char* t4, const char* t5, const char* t6, const char* t7) {
    SetRowHeight(row, kRowHeight);
    WriteTitle(0, row, title);
    const char* texts[7] = {t1, t2, t3, t4, t5, t6, t7};
    int n = 0;
    while (n < 7 && texts[n])
        ++n;
    for (int i = 1; i <= n; ++i) {
        const char* t = texts[i - 1];
        SetCellText(i, row, t);
        // Tested before the button case, so a fourth text containing "?=" gets the row's help
        // button whatever IsButtonText would say of it.
        if (i == 4 && std::strstr(t, "?=")) {
            SetHelpButton(row);
        } else if (IsButtonText(t)) {
            // The merges below depend on the column: an empty second text joins columns 1 and 2,
            // and an empty third joins 2 and 3, giving the value to the left the extra width.
            SetButtonCell(i, row);
        } else if (i == 2 && IsEmpty(t)) {
            JoinCells(1, row, 2, row);
        } else if (i == 3 && IsEmpty(t)) {
            JoinCells(2, row, 3, row);
        } else {
            SetCellEditableByText(i, row, t);
        }
    }
    // Must follow the loop, because the loop may have made this same cell editable from its text;
    // the final lock makes it a plain note.
    if (n > 0) {
        JoinToLast(n, row);
        QuickSetBackColor(n, row, kNote);
        SetCellEditable(n, row, 0);
    }
    RedrawRow(row);
}

// The strings made by Format in these wrappers are temporaries that live until the SetRow call
// ends, so their c_str() pointers are valid only inside it.
void QZ_GridFit::SetRowInt(int row, const char* title, int a, const char* t2, const char* t3) {
    SetRow(row, title, Format("%-d", a).c_str(), t2, t3);
}

// With a null note the list ends at b, and SetRow then treats b as the note: joined to the last
// column and not editable. The same holds for the last value in the other wrappers.
void QZ_GridFit::SetRowInt2(int row, const char* title, int a, int b, const char* note) {
    SetRow(row, title, Format("%d", a).c_str(), Format("%d", b).c_str(), note);
}

void QZ_GridFit::SetRowInt3(int row, const char* title, int a, int b, int c, const char* note) {
    SetRow(row, title, Format("%d", a).c_str(), Format("%d", b).c_str(), Format("%d", c).c_str(), note);
}

// A null text ends SetRow's list, so the note behind it is dropped as well; pass "" to merge the
// cell with column 2 and keep the note.
void QZ_GridFit::SetRowInt2Text(int row, const char* title, int a, int b, const char* text, const char* note) {
    SetRow(row, title, Format("%d", a).c_str(), Format("%d", b).c_str(), text, note);
}

void QZ_GridFit::SetRowIntText(int row, const char* title, int a, const char* t2, const char* t3, const char* note) {
    SetRow(row, title, Format("%d", a).c_str(), t2, t3, note);
}

void QZ_GridFit::SetRowValue(int row, const char* title, double a, const char* t2, const char* t3) {
    SetRow(row, title, Value(a).c_str(), t2, t3);
}

void QZ_GridFit::SetRowValue2(int row, const char* title, double a, double b, const char* note) {
    SetRow(row, title, Value(a).c_str(), Value(b).c_str(), note);
}

void QZ_GridFit::SetRowValue3(int row, const char* title, double a, double b, double c, const char* note) {
    SetRow(row, title, Value(a).c_str(), Value(b).c_str(), Value(c).c_str(), note);
    // Unlocks the title after SetRow has finished, so that the first column can be edited in this
    // kind of row too.
    SetCellEditable(0, row, 1);
}

void QZ_GridFit::SetRowValue4(int row, double title, double a, double b, double c, const char* note) {
    SetRow(row, Value(title).c_str(), Value(a).c_str(), Value(b).c_str(), Value(c).c_str(), note);
}

void QZ_GridFit::SetRowValue2Text(int row, const char* title, double a, double b, const char* text,
                                  const char* note) {
    SetRow(row, title, Value(a).c_str(), Value(b).c_str(), text, note);
}

void QZ_GridFit::SetRowValueText(int row, const char* title, double a, const char* t2, const char* t3,
                                 const char* note) {
    SetRow(row, title, Value(a).c_str(), t2, t3, note);
}

// Here the value itself takes column 0, where other rows have their title, so it has to be read
// back from column 0.
void QZ_GridFit::SetValueRow(int row, double value, const char* note) {
    SetRowHeight(row, kRowHeight);
    SetCellText(0, row, Value(value));
    SetCellEditable(0, row, 1);
    WriteNote(1, row, note);
    RedrawRow(row);
}

// The height grows with the line count, so 3 lines give 60. The text cell is joined from column 1
// to the last column and stays editable even when text is null.
void QZ_GridFit::SetWideValueRow(int row, const char* title, const char* text, int lines) {
    SetRowHeight(row, lines * kRowHeight);
    WriteTitle(0, row, title);
    QuickSetCellTypeEx(0, row, kGridStyleMultiLine);
    if (text)
        SetCellText(1, row, text);
    JoinToLast(1, row);
    SetCellEditable(1, row, 1);
    RedrawRow(row);
}

// Like SetRow, but the texts start in column 0 with no separate title, and each goes through
// SetInfoCell instead of being classified by its content.
void QZ_GridFit::SetInfoRow(int row, const char* t0, const char* t1, const char* t2, const char* t3,
                            const char* t4, const char* t5, const char* t6, const char* t7) {
    SetRowHeight(row, kRowHeight);
    const char* texts[8] = {t0, t1, t2, t3, t4, t5, t6, t7};
    int n = 0;
    while (n < 8 && texts[n]) {
        SetInfoCell(n, row, texts[n]);
        ++n;
    }
    // After the loop n is the count of texts, so the last one stands in column n - 1; it is
    // stretched as the note. Without any text the join is skipped, as the column would be -1.
    if (n > 0) {
        JoinToLast(n - 1, row);
        QuickSetBackColor(n - 1, row, kNote);
    }
    RedrawRow(row);
}

// Writes through the Quick calls and leaves the row height alone, unlike SetRow and SetInfoRow; a
// caller needing a certain height sets it itself.
void QZ_GridFit::SetTextRow(int row, const char* title, const char* t1, const char* t2, const char* t3,
                            const char* t4) {
    if (title) {
        QuickSetText(0, row, title);
        if (std::strstr(title, "?=")) {
            SetHelpButton(row);
            QuickSetBackColor(0, row, kPlainText);
        } else if (IsButtonText(title, true)) {
            SetButtonCell(0, row);
        } else {
            QuickSetBackColor(0, row, kPlainText);
        }
    }
    const char* texts[4] = {t1, t2, t3, t4};
    int n = 0;
    while (n < 4 && texts[n]) {
        QuickSetText(n + 1, row, texts[n]);
        QuickSetBackColor(n + 1, row, kPlainText);
        QuickSetAlignment(n + 1, row, kGridAlignCenter | kGridAlignVCenter);
        ++n;
    }
    // The last text was centred and coloured as plain text in the loop; this overrides both,
    // turning it into the left-aligned note.
    if (n > 0) {
        QuickSetAlignment(n, row, kGridAlignLeft | kGridAlignVCenter);
        JoinToLast(n, row);
        QuickSetBackColor(n, row, kNote);
    }
    RedrawRow(row);
}

// An empty caption merges its cell with the one to its left, while null or " " merely puts no
// button there. So b1 "" with b2 "Load" spreads the title over columns 0 and 1 and puts the button
// in column 2.
void QZ_GridFit::SetButtonRow(int row, const char* title, const char* b1, const char* b2, const char* note) {
    SetRowHeight(row, kRowHeight);
    WriteTitle(0, row, title);
    // Both empty needs its own case: one join over columns 0 to 2 replaces two joins that would
    // overlap in column 1.
    if (IsEmpty(b1) && IsEmpty(b2)) {
        JoinCells(0, row, 2, row);
        QuickSetBackColor(0, row, kChoice);
    } else {
        if (IsEmpty(b1)) {
            JoinCells(0, row, 1, row);
            QuickSetBackColor(0, row, kChoice);
        } else if (b1 && !IsBlank(b1)) {
            SetButtonCell(1, row, b1);
        }
        if (IsEmpty(b2))
            JoinCells(1, row, 2, row);
        else if (b2 && !IsBlank(b2))
            SetButtonCell(2, row, b2);
    }
    WriteNote(3, row, note);
    RedrawRow(row);
}

// No merging here, unlike SetButtonRow: null and " " leave the column without a button, and each
// other caption keeps its own column, so the note starts in column 4.
void QZ_GridFit::SetButtonRow3(int row, const char* title, const char* b1, const char* b2, const char* b3,
                               const char* note) {
    SetRowHeight(row, kRowHeight);
    WriteTitle(0, row, title);
    const char* buttons[3] = {b1, b2, b3};
    for (int i = 0; i < 3; ++i)
        if (buttons[i] && !IsBlank(buttons[i]))
            SetButtonCell(i + 1, row, buttons[i]);
    WriteNote(4, row, note);
    RedrawRow(row);
}

void QZ_GridFit::SetCheckRow(int row, const char* title, const char* caption, int state, const char* note) {
    SetRowHeight(row, kRowHeight);
    WriteTitle(0, row, title);
    JoinCells(1, row, 2, row);
    SetCheckCell(1, row, caption ? caption : "", state);
    WriteNote(3, row, note);
    RedrawRow(row);
}

// Captions follow the same scheme as in SetButtonRow, except that a " " second caption gives a
// normal cell in button colour. Both check boxes start with state 0.
void QZ_GridFit::SetCheckRow2(int row, const char* title, const char* caption1, const char* caption2,
                              const char* note) {
    SetRowHeight(row, kRowHeight);
    WriteTitle(0, row, title);
    if (title)
        QuickSetAlignment(0, row, kGridAlignVCenter);
    if (IsEmpty(caption1)) {
        JoinCells(0, row, 1, row);
        QuickSetBackColor(0, row, kChoice);
    } else if (caption1) {
        SetCheckCell(1, row, caption1, 0);
    }
    if (IsEmpty(caption2)) {
        JoinCells(1, row, 2, row);
    } else if (IsBlank(caption2)) {
        QuickSetText(2, row, " ");
        QuickSetCellType(2, row, kGridTypeNormal);
        QuickSetBackColor(2, row, kButton);
    } else if (caption2) {
        SetCheckCell(2, row, caption2, 0);
    }
    WriteNote(3, row, note);
    RedrawRow(row);
}

// The check box spans columns 1 and 2, so the pair goes in column 3 as one editable text, and
// GetCellFloatPair on that column returns both numbers.
void QZ_GridFit::SetCheckRangeRow(int row, const char* title, const char* caption, int state, float a, float b,
                                  const char* note) {
    SetRowHeight(row, kRowHeight);
    WriteTitle(0, row, title);
    JoinCells(1, row, 2, row);
    SetCheckCell(1, row, caption ? caption : "", state);
    SetCellText(3, row, FloatPair(a, b));
    SetCellEditable(3, row, 1);
    WriteNote(4, row, note);
    RedrawRow(row);
}

// The radio label is always in column 0, with the title in column 1. Without a title the two
// columns are joined, so the options get the width.
void QZ_GridFit::SetRadioRow(int row, const char* options, const char* title, const char* text, const char* note,
                             int lines) {
    SetRowHeight(row, lines * kRowHeight);
    if (!title || title[0] == '\0')
        JoinCells(0, row, 1, row);
    else
        WriteTitle(1, row, title);
    SetRadioCellLabel(0, row, options ? options : "", lines);
    // Gives the cell a number to read when the label left its text empty.
    if (QuickGetText(0, row).empty())
        QuickSetText(0, row, "0");
    QuickSetBackColor(0, row, kChoice);
    if (text) {
        SetCellText(2, row, text);
        QuickSetBackColor(2, row, kRadioText);
        // A text with "..." turns the cell into a button, after the text has been set.
        if (std::strstr(text, "..."))
            SetButtonCell(2, row);
    }
    WriteNote(3, row, note);
    if (note)
        QuickSetCellTypeEx(3, row, kGridStyleMultiLine);
    RedrawRow(row);
}

void QZ_GridFit::SetRadioRow2(int row, const char* options, const char* title, const char* text, const char* value,
                              const char* note, int lines) {
    // The note is withheld from SetRadioRow because column 3 holds the value here; it is written
    // to column 4 below.
    SetRadioRow(row, options, title, text, nullptr, lines);
    if (value) {
        SetCellText(3, row, value);
        SetCellEditableByText(3, row, value);
        QuickSetBackColor(3, row, kChoice);
        if (std::strstr(value, "..."))
            SetButtonCell(3, row);
    }
    WriteNote(4, row, note);
    if (note)
        QuickSetCellTypeEx(4, row, kGridStyleMultiLine);
    RedrawRow(row);
}

// Does not set the row height, so callers such as SetChoiceRowByIndex and SetDistributionRows set
// it first.
void QZ_GridFit::SetChoiceRow(int row, const char* title, const char* options, const char* current,
                              const char* note) {
    if (title && title[0] != '\0') {
        WriteTitle(0, row, title);
        QuickSetAlignment(0, row, kGridAlignLeft | kGridAlignVCenter);
    }
    JoinCells(1, row, 2, row);
    SetInlineChoice(1, row, options ? options : "", current ? current : "");
    WriteNote(3, row, note);
    RedrawRow(row);
}

// The column of value depends on note. Without a note, value is handed to SetChoiceRow as its note
// in column 3; with one, value is an editable cell in column 3 and the note moves to column 4.
void QZ_GridFit::SetChoiceRowByIndex(int row, const char* title, const char* options, int number, const char* value,
                                     const char* note) {
    SetRowHeight(row, kChoiceRowHeight);
    const std::string opts = options ? options : "";
    const std::string current = OptionByNumber(opts, number);
    if (!note) {
        SetChoiceRow(row, title, opts.c_str(), current.c_str(), value);
        return;
    }
    WriteTitle(0, row, title);
    const bool noValue = !value || value[0] == '\0';
    // With no value to show, the choice also takes over column 3.
    JoinCells(1, row, noValue ? 3 : 2, row);
    SetChoiceCell(1, row, opts, current);
    if (!noValue) {
        SetCellText(3, row, value);
        SetCellEditable(3, row, 1);
    }
    WriteNote(4, row, note);
    RedrawRow(row);
}

void QZ_GridFit::SetChoiceValueRow(int row, const char* title, const char* options, int number, const char* value1,
                                   const char* value2, const char* note) {
    SetRowHeight(row, kRowHeight);
    WriteTitle(0, row, title);
    SetChoiceCellByIndex(1, row, options ? options : "", number);
    const char* values[2] = {value1, value2};
    // Each value is skipped on its own, so value2 still lands in column 3 when value1 is null.
    for (int i = 0; i < 2; ++i) {
        if (!values[i])
            continue;
        SetCellText(2 + i, row, values[i]);
        SetCellEditable(2 + i, row, 1);
    }
    WriteNote(4, row, note);
    RedrawRow(row);
}

void QZ_GridFit::SetChoiceButtonRow(int row, const char* title, const char* options, const char* current,
                                    const char* button, const char* note) {
    SetRowHeight(row, kChoiceRowHeight);
    // Without a title the choice moves into the joined columns 0 and 1, so code reading the choice
    // back must use column 0 for such a row.
    int choiceCol = 1;
    if (!title || title[0] == '\0') {
        JoinCells(0, row, 1, row);
        choiceCol = 0;
    } else {
        WriteTitle(0, row, title);
    }
    SetInlineChoice(choiceCol, row, options ? options : "", current ? current : "");
    if (button && !IsBlank(button))
        SetButtonCell(2, row, button);
    WriteNote(3, row, note);
    RedrawRow(row);
}

void QZ_GridFit::SetChoiceNoteRow(int row, const char* title, const char* options, const char* current,
                                  const char* note) {
    SetRowHeight(row, kChoiceRowHeight);
    if (title)
        SetTitleCell(0, 0, row, title);
    JoinCells(1, row, 2, row);
    SetChoiceCell(1, row, options ? options : "", current ? current : "");
    WriteNote(3, row, note);
    RedrawRow(row);
}

void QZ_GridFit::SetChoiceEditRow(int row, const char* title, const char* options, const char* current,
                                  const char* value, const char* note) {
    SetRowHeight(row, kChoiceRowHeight);
    WriteTitle(0, row, title);
    SetChoiceCell(1, row, options ? options : "", current ? current : "");
    // The choice widens into column 2 only if there is no value for that column.
    if (!value || value[0] == '\0') {
        JoinCells(1, row, 2, row);
    } else {
        SetCellText(2, row, value);
        SetCellEditable(2, row, 1);
    }
    WriteNote(3, row, note);
    RedrawRow(row);
}

void QZ_GridFit::SetChoiceRangeRow(int row, const char* title, const char* options, const char* current, float a,
                                   float b, const char* note) {
    SetRowHeight(row, kChoiceRowHeight);
    WriteTitle(0, row, title);
    JoinCells(1, row, 2, row);
    SetChoiceCell(1, row, options ? options : "", current ? current : "");
    SetCellText(3, row, FloatPair(a, b));
    SetCellEditable(3, row, 1);
    WriteNote(4, row, note);
    RedrawRow(row);
}

// The choice starts in column 0 and widens over the unused text columns. An empty text2 joins
// columns 0 to 2 and also drops text1; with only text1 empty, the choice covers columns 0 and 1
// and text2 stays in column 2.
void QZ_GridFit::SetChoiceFirstRow(int row, const char* options, const char* current, const char* text1,
                                   const char* text2, const char* value, const char* note) {
    SetRowHeight(row, kChoiceRowHeight);
    const bool noText1 = !text1 || text1[0] == '\0';
    const bool noText2 = !text2 || text2[0] == '\0';
    if (noText2)
        JoinCells(0, row, 2, row);
    else if (noText1)
        JoinCells(0, row, 1, row);
    SetInlineChoice(0, row, options ? options : "", current ? current : "");
    const auto place = [this, row](int col, const char* text) {
        SetCellText(col, row, text);
        if (IsButtonText(text)) {
            SetButtonCell(col, row);
        } else {
            SetCellEditableByText(col, row, text);
            QuickSetBackColor(col, row, kChoice);
        }
    };
    if (!noText1 && !noText2)
        place(1, text1);
    if (!noText2)
        place(2, text2);
    if (value)
        place(3, value);
    // Without a note, the value's column is stretched to the end and takes the note colour,
    // replacing the colour that place gave it.
    if (note) {
        WriteNote(4, row, note);
    } else {
        JoinToLast(3, row);
        QuickSetBackColor(3, row, kNote);
    }
    RedrawRow(row);
}

void QZ_GridFit::SetChoiceFirstRowByIndex(int row, const char* options, int number, const char* text1,
                                          const char* text2, const char* value, const char* note) {
    // The copy turns null options into an empty list, and the string from OptionByNumber lives
    // until the call below returns.
    const std::string opts = options ? options : "";
    SetChoiceFirstRow(row, opts.c_str(), OptionByNumber(opts, number).c_str(), text1, text2, value, note);
}

void QZ_GridFit::SetSectionRow(int row, const char* text, int lines, int level) {
    SetRowHeight(row, lines * kRowHeight);
    JoinCells(0, row, m_lastCol, row);
    if (text)
        QuickSetText(0, row, text);
    QuickSetAlignment(0, row, kGridAlignLeft | kGridAlignVCenter);
    QuickSetCellTypeEx(0, row, kGridStyleMultiLine);
    if (level == 0)
        QuickSetFont(0, row, m_boldFont);
    // Row -1 has its own heading colour whatever the level. A negative level shares the top colour
    // with level 0 but does not get the bold font.
    QuickSetBackColor(0, row, row == -1 ? kSectionHeading : level <= 0 ? kSectionTop : kSectionLower);
    if (text && std::strstr(text, "?="))
        SetHelpButton(row);
    RedrawRow(row);
}

// Same styling rules as SetSectionRow, but the title keeps column 0 and the section text spans
// from column 1 to the end.
void QZ_GridFit::SetSectionRow2(int row, const char* title, const char* text, int lines, int level) {
    SetRowHeight(row, lines * kRowHeight);
    WriteTitle(0, row, title);
    JoinToLast(1, row);
    if (text)
        QuickSetText(1, row, text);
    QuickSetAlignment(1, row, kGridAlignLeft | kGridAlignVCenter);
    QuickSetCellTypeEx(1, row, kGridStyleMultiLine);
    if (level == 0)
        QuickSetFont(1, row, m_boldFont);
    QuickSetBackColor(1, row, row == -1 ? kSectionHeading : level <= 0 ? kSectionTop : kSectionLower);
    RedrawRow(row);
}

// The parameter row under a distribution choice, by the choice's type 1 .. 4.
struct DistributionRow {
    // Declared outside the unnamed namespaces because the signature of a QZ_GridFit member names
    // this type.
    const char* title;
    const char* first;
    const char* second;
    const char* note;
};

namespace {

// Entry i belongs to option i + 1 of kDistributionOptions, so the order here must match that list
// and the cases in the matching text reader. A "-" marks a parameter the type does not use.
constexpr DistributionRow kRandomRows[4] = {
    {"min, max", "0", "2", "minimum, maximum of the uniform distrubution"},
    {"mean, var", "0", "2", "mean, variance of the normal distrubution"},
    {"Ramda", "1.0", "-", "Ramda of the exponential distrubution"},
    {"H, s_cut", "0.2", "0.0", "Hurst coeficient and small-cut of the fractal distribution distrubution"},
};

constexpr DistributionRow kCorrelationRows[4] = {
    {"-", "-", "-", "Uniform random distrubution"},
    {"SCL", "0.2", "-", "Spatial correlation length"},
    {"SCL", "0.2", "-", "Spatial correlation length"},
    {"SCL, H", "0.2", "0.4", "Spatial correlation length and Hurst coeficient"},
};

} // namespace

// A type of 0 or less builds both rows, the choice row and the parameters of defaultType. A type
// of 1 to 4 rewrites just the parameter row, as after a new selection: type 3 uses rows[2]. Above
// 4 no parameters are written.
void QZ_GridFit::SetDistributionRows(int row, int type, const char* current, int defaultType,
                                     const DistributionRow (&rows)[4]) {
    SetRowHeight(row, kChoiceRowHeight);
    if (type <= 0) {
        SetChoiceRow(row, "Rand", kDistributionOptions, current, "Select a random distribution");
        type = defaultType;
    }
    if (type >= 1 && type <= 4) {
        const DistributionRow& r = rows[type - 1];
        SetRow(row + 1, r.title, r.first, r.second, r.note);
    }
    RedrawRow(row + 1);
}

// The preselected text and the default type must name the same option, or the parameter row would
// not fit the choice shown above it; the same goes for SetCorrelationRows.
void QZ_GridFit::SetRandomDistributionRows(int row, int type) {
    SetDistributionRows(row, type, "1:Uniform", 1, kRandomRows);
}

void QZ_GridFit::SetCorrelationRows(int row, int type) {
    SetDistributionRows(row, type, "2:Normal", 2, kCorrelationRows);
}

// A c1 below c0 means up to the last column. The join happens even for a null text, which returns
// 0. Otherwise the result is 0 when the title became a button and 1 when it is a plain title or
// has the row's help button.
int QZ_GridFit::SetTitleCell(int c0, int c1, int row, const char* text) {
    if (c1 < c0)
        c1 = m_lastCol;
    if (c1 > c0)
        JoinCells(c0, row, c1, row);
    if (!text)
        return 0;
    QuickSetText(c0, row, text);
    QuickSetBackColor(c0, row, kTitle);
    QuickSetAlignment(c0, row, kGridAlignCenter | kGridAlignVCenter);
    RedrawCell(c0, row);
    // Has to come before the '?' test, since a text starting with "?=" would match that one too
    // and become an ordinary button cell.
    if (std::strstr(text, "?=")) {
        SetHelpButton(row);
        return 1;
    }
    if (text[0] == '?' || IsButtonText(text)) {
        SetButtonCell(c0, row);
        return 0;
    }
    return 1;
}
