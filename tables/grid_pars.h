#pragma once
// The one-sheet parameter form of the parameter dialog: a command defines a few parameters (title,
// start value, print format, note), optional range parameters (texts of a minimum, a maximum and a
// step), an option list for the function choice row and the chosen number; the dialog shows the
// sheet; every finished edit is stored in the entries at once, and the command reads them back
// after the dialog closes.

#include "core/value_sweep.h"
#include "tables/grid_fit.h"

#include <string>

// One parameter. Limits below -1e30 (both) make a single-value parameter, whose limit columns show
// "-" and cannot be edited.
struct GridParam {
    float value = 0.0f;
    float minimum = -1e31f;
    float maximum = -1e31f;
    // A leading '*' makes the title cell an unchecked check box captioned with the rest.
    std::string title;
    // A format holding "%d" shows the values as integers (truncated), any other as floats.
    std::string format;
    // A leading '*' shows title and value in red; a leading 'X' locks the value cells.
    std::string note;
};

// One range parameter: "minimum, maximum, +=step" (or "*=factor") as ParseRangeF reads it.
struct GridRangeParam {
    std::string title;
    std::string range;
    std::string note;
};

// The help page "Help.." opens when the program's settings name none.
inline constexpr const char* kDefaultParameterHelp = "https://ardwen.example/kelmu/help/Nus_Seismogram/Kelmu.htm";

class QZ_GridPars : public QZ_GridFit {
public:
    static constexpr int kMaxParams = 32;
    static constexpr const char* kResetMessage = "Oh! I forgot your initial mind!";

    QZ_GridPars();
    ~QZ_GridPars() override;

    // Entry index becomes a single-value parameter (both limits -1e31); the count rises to
    // index + 1 when it is smaller. 0 (nothing changed) for an index outside 0 .. 31, else 1.
    int DefineParam(int index, float value, const std::string& title, const std::string& format,
                    const std::string& note);
    // The same with its limits, shown and edited in columns 2 and 3.
    int DefineParamRange(int index, float value, float minimum, float maximum, const std::string& title,
                         const std::string& format, const std::string& note);
    // Range entry index; the range count rises to index + 1 when smaller. 0 outside 0 .. 31.
    int DefineRangeParam(int index, const std::string& title, const std::string& range, const std::string& note);
    void SetHeadings(const std::string& h0, const std::string& h1, const std::string& h2, const std::string& h3,
                     const std::string& h4);
    // The range of entry index (at most the library's default count of values); an empty range for
    // an index outside 0 .. 31.
    QZ_RangeF GetRange(int index) const;

    void OnSetup() override;
    // The sheet of the entries: range rows, the heading and parameter rows, the "Fun" choice row and
    // the "Reset..", "Help..", "Stop.." row.
    void BuildSheet();
    // Button colouring of the base; a choice in the "Fun" row sets the chosen number; in the last
    // row "Reset.." shows its message, "Help.." opens the help page.
    int OnCellTypeNotify(int type, int col, int row, int msg, const platform::GridNotifyParam& param) override;
    // A finished, not cancelled edit goes to OnCellChanged. Always 1.
    int OnEditFinish(int col, int row, const std::string& text, bool cancelled) override;
    void ShowHelp(int kind, int row) override;
    // The first number of the text (or of the cell without one) into the parameter of the row:
    // column 1 value, 2 minimum, 3 maximum; column 1 of a range row replaces its range text.
    void OnCellChanged(int col, int row, const char* text) override;

    int m_rows = 0;
    GridParam m_params[kMaxParams];
    GridRangeParam m_ranges[kMaxParams];
    int m_paramCount = 0;
    int m_rangeCount = 0;
    int m_function = 0;
    std::string m_helpAddress = kDefaultParameterHelp;
    std::string m_options;
    std::string m_headings[5] = {"Title", "Value", "-", "-", "Notes"};

private:
    void WriteParamValue(int col, int row, const std::string& format, float value);
};
