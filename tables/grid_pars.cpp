/*
 * Turns arrays of parameter and range entries into an editable sheet and writes finished edits
 * back into the same entries. Entries have to be defined before OnSetup, which runs the base setup
 * and then BuildSheet. BuildSheet fixes the row layout, and two handlers depend on it:
 * OnCellTypeNotify finds the bottom rows from m_rows, and OnCellChanged works out a row's entry
 * from m_rangeCount. A change to the layout therefore has to be made in all three.
 */
#include "tables/grid_pars.h"

#include "platform/prompt.h"
#include "platform/shell.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

constexpr int kColumns = 5;

bool InRange(int index) {
    return index >= 0 && index < QZ_GridPars::kMaxParams;
}

// A threshold, not an equality with the -1e31 that DefineParam stores, so exact float values do
// not matter. A minimum of -1e31 with a maximum of 10 still counts as a range.
bool IsSingleValue(const GridParam& p) {
    return p.minimum < -1e30f && p.maximum < -1e30f;
}

} // namespace

QZ_GridPars::QZ_GridPars() = default;

QZ_GridPars::~QZ_GridPars() = default;

int QZ_GridPars::DefineParam(int index, float value, const std::string& title, const std::string& format,
                             const std::string& note) {
    return DefineParamRange(index, value, -1e31f, -1e31f, title, format, note);
}

int QZ_GridPars::DefineParamRange(int index, float value, float minimum, float maximum, const std::string& title,
                                  const std::string& format, const std::string& note) {
    if (!InRange(index))
        return 0;
    // The whole entry is replaced, so defining an index again discards an edited value. Skipped
    // indexes count too: defining only index 4 gives a count of 5, and BuildSheet shows entries 0
    // to 3 with their defaults.
    m_params[index] = GridParam{value, minimum, maximum, title, format, note};
    if (m_paramCount < index + 1)
        m_paramCount = index + 1;
    return 1;
}

int QZ_GridPars::DefineRangeParam(int index, const std::string& title, const std::string& range,
                                  const std::string& note) {
    if (!InRange(index))
        return 0;
    m_ranges[index] = GridRangeParam{title, range, note};
    if (m_rangeCount < index + 1)
        m_rangeCount = index + 1;
    return 1;
}

void QZ_GridPars::SetHeadings(const std::string& h0, const std::string& h1, const std::string& h2,
                              const std::string& h3, const std::string& h4) {
    m_headings[0] = h0;
    m_headings[1] = h1;
    m_headings[2] = h2;
    m_headings[3] = h3;
    m_headings[4] = h4;
}

// The stored text is parsed at each call, so the result follows the latest edit.
QZ_RangeF QZ_GridPars::GetRange(int index) const {
    // A zero step would otherwise ask for as many values as an int holds.
    return InRange(index) ? QZ_RangeF(m_ranges[index].range, 0) : QZ_RangeF();
}

void QZ_GridPars::OnSetup() {
    QZ_GridFit::OnSetup();
    BuildSheet();
}

void QZ_GridPars::WriteParamValue(int col, int row, const std::string& format, float value) {
    // The argument type has to match the format. The cast drops the fraction, so 3.7 shows as 3
    // while the entry keeps 3.7.
    if (format.find("%d") != std::string::npos)
        SetCellFormatInt(col, row, format.c_str(), static_cast<int>(value));
    else
        SetCellFormatFloat(col, row, format.c_str(), value);
}

void QZ_GridPars::BuildSheet() {
    // The counts are public fields, so they are cut to the array size before they drive the loops.
    const int p = std::min(m_paramCount, kMaxParams);
    const int r = std::min(m_rangeCount, kMaxParams);
    // One row per entry, a heading for each group that has entries, and two bottom rows. With 1
    // range and 2 parameters this gives 7: range heading 0, range 1, parameter heading 2,
    // parameters 3 and 4, "Fun" 5, buttons 6.
    m_rows = p + r + 2 + (p > 0 ? 1 : 0) + (r > 0 ? 1 : 0);
    SetupSheet(m_rows, kColumns);
    for (int c = 0; c < 4; ++c)
        SetColWidth(c, 80);
    SetColWidth(4, 300);

    int row = 0;
    if (r > 0) {
        SetInfoRow(0, "#", " ", " ", " ", "notes");
        JoinCells(1, 0, 3, 0);
        SetCellText(1, 0, "mi, mx, +(*)=d");
        for (int i = 0; i < r; ++i) {
            const GridRangeParam& q = m_ranges[i];
            SetRow(i + 1, q.title.c_str(), " ", " ", " ", q.note.c_str());
            // The range text spans columns 1 to 3 and is addressed by the first, the column
            // OnCellChanged accepts for a range row.
            JoinCells(1, i + 1, 3, i + 1);
            SetCellText(1, i + 1, q.range);
        }
        row = r + 1;
    }
    if (p > 0) {
        SetInfoRow(row, m_headings[0].c_str(), m_headings[1].c_str(), m_headings[2].c_str(), m_headings[3].c_str(),
                   m_headings[4].c_str());
        ++row;
        for (int i = 0; i < p; ++i, ++row) {
            const GridParam& q = m_params[i];
            const bool single = IsSingleValue(q);
            if (single) {
                SetRow(row, q.title.c_str(), " ", "-", "-", q.note.c_str());
                WriteParamValue(1, row, q.format, q.value);
            } else {
                SetRow(row, q.title.c_str(), " ", " ", " ", q.note.c_str());
                WriteParamValue(1, row, q.format, q.value);
                WriteParamValue(2, row, q.format, q.minimum);
                WriteParamValue(3, row, q.format, q.maximum);
            }
            // Locks just the columns that hold numbers: 1 for a single value, 1 to 3 otherwise.
            // Only the note's first character counts, so a note cannot both lock and colour its
            // row.
            if (!q.note.empty() && q.note[0] == 'X')
                for (int c = 1; c <= (single ? 1 : 3); ++c)
                    SetCellEditable(c, row, 0);
            if (!q.title.empty() && q.title[0] == '*')
                SetCheckCell(0, row, q.title.substr(1), 0);
            // After the check box, whose black text would hide the red of the note's '*'.
            if (!q.note.empty() && q.note[0] == '*') {
                QuickSetTextColor(0, row, grid_colors::kRed);
                QuickSetTextColor(1, row, grid_colors::kRed);
            }
        }
    }
    SetInfoRow(m_rows - 2, "Fun", "", "", "", "Select a function or choice");
    JoinCells(1, m_rows - 2, 3, m_rows - 2);
    // Starts from the stored m_function, so a rebuilt sheet shows the earlier choice.
    SetChoiceCellByIndex(1, m_rows - 2, m_options, m_function);
    SetInfoRow(m_rows - 1, "Reset..", "Help..", "Stop..", " ", " ");
    RedrawAll();
}

int QZ_GridPars::OnCellTypeNotify(int type, int col, int row, int msg, const GridNotifyParam& param) {
    QZ_GridFit::OnCellTypeNotify(type, col, row, msg, param);
    if (col < 0)
        return 1;
    // Relies on m_rows from the last BuildSheet; the "Fun" row is second from the bottom whatever
    // the counts are.
    if (row == m_rows - 2 && msg == kGridListSelect) {
        m_function = ParseChoiceString(param.text);
    } else if (row == m_rows - 1 && msg == kGridButtonUp) {
        if (col == 0)
            MessageBox(kResetMessage, PromptButtons::Ok);
        else if (col == 1)
            ShellOpen(m_helpAddress);
    }
    return 1;
}

int QZ_GridPars::OnEditFinish(int col, int row, const std::string& text, bool cancelled) {
    // The text passed here is never null, so OnCellChanged uses it instead of reading the cell.
    if (!cancelled)
        OnCellChanged(col, row, text.c_str());
    return 1;
}

void QZ_GridPars::ShowHelp(int, int) {}

void QZ_GridPars::OnCellChanged(int col, int row, const char* text) {
    const std::string t = text ? std::string(text) : QuickGetText(col, row);
    float first = 0.0f, second = 0.0f, step = 0.0f;
    // Only the first number is used, for parameter rows. A range row stores the text itself, so
    // that GetRange can parse all of it later.
    ParseRangeF(t.c_str(), first, second, step);
    const int r = std::min(m_rangeCount, kMaxParams);
    if (r > 0 && row >= 1 && row <= r) {
        if (col == 1)
            m_ranges[row - 1].range = t;
        return;
    }
    // The inverse of the layout in BuildSheet: with ranges, r + 2 rows precede the first
    // parameter, without them only the heading. For r = 1, row 3 gives index 0 and heading row 2
    // gives -1, which the next test rejects, as it does the two bottom rows.
    const int index = r > 0 ? row - r - 2 : row - 1;
    if (index < 0 || index >= std::min(m_paramCount, kMaxParams))
        return;
    GridParam& q = m_params[index];
    // Edits in column 0 or in the notes column change no entry.
    if (col == 1)
        q.value = first;
    else if (col == 2)
        q.minimum = first;
    else if (col == 3)
        q.maximum = first;
}
