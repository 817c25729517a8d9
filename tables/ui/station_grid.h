#pragma once
// The trace information dialog: every trace of the record as a row, the trace-header fields as
// columns on three sheets ("Trace Info" fields 0-2, "Sampling" 3-12, "Source-Receiver-Pickup"
// 13-25; the unit and the start time are not shown). Names, edit masks and editable flags come from
// the header-field table; read-only fields show semibold in red. Every accepted edit, paste and
// command writes at once into the traces of the record in memory; there is no undo and no OK step.
// The pop-up menu: "Set column by calculator" (a linear series), "Copy", "Paste", "Calculates
// velocities" (apparent velocities from the P picks) and "Elapsed time to Date Time".
//
// The grid reads the trace count and the texts once, when its window is made. It reaches the record
// through the record session it is given.

#include "platform/grid_sheet.h"
#include "platform/qt/template_dialog.h"

#include <string>

class RecordSession;
class QZ_WaveTrace;

namespace platform {
class GridCtrl;
}

class CStationGrid : public platform::GridModel {
public:
    static constexpr int kSheetCount = 3;
    static constexpr int kMenuCalculator = 1000;
    static constexpr int kMenuCopy = 1001;
    static constexpr int kMenuPaste = 1002;
    static constexpr int kMenuVelocities = 1010;
    static constexpr int kMenuElapsedTime = 1012;

    explicit CStationGrid(RecordSession* session = nullptr) : m_session(session) {}
    void SetSession(RecordSession* session) { m_session = session; }

    // The sheets from the session's target; without one "Command failed." and an empty grid.
    void OnSetup() override;
    // Editing only in a cell of an editable field.
    int OnEditStart(int col, int row) override;
    // A finished edit goes into the trace's field; a cancelled one writes nothing. Always accepted.
    int OnEditFinish(int col, int row, const std::string& text, bool cancelled) override;
    // Delete empties the current cell on the screen only; the trace keeps its value.
    void OnKeyDown(int* key, int processed) override;
    // A double click in a cell or a heading, and a typed character, start the editor.
    void OnDClicked(int col, int row) override;
    void OnTH_DClicked(int col, int row) override;
    void OnSH_DClicked(int col, int row) override;
    void OnCharDown(int* key, int processed) override;
    // The menu for a cell of a trace row; none elsewhere.
    int OnMenuStart(int col, int row, int section) override;
    void OnMenuCommand(int col, int row, int section, int item) override;
    void OnTabSelected(int sheet) override;

    // Field of column col on the current sheet, and whether it may be edited (its flag above 0).
    int FieldOf(int col) const;
    bool IsFieldEditable(int col) const;
    int GetTraceCount() const { return m_traceCount; }

    // The commands after their dialogs (the column's field, traces counted from 1 where said):
    // value, value + interval, ... into traces first - 1 .. min(last, count) - 1; nothing for first < 1.
    void FillColumn(int col, int first, int last, float value, float interval);
    // The apparent velocity of every other trace from the P pick of the source trace (1 .. count;
    // nothing outside), after the field's text and ", " with append.
    void CalculateVelocities(int col, int source, bool append);
    // Each trace's cell read as seconds after trace 0's start, written as its clock time.
    void ElapsedToClockTime(int col);
    // The clipboard's text at the cell, into editable fields only; each pasted cell into its trace.
    void PasteAt(int col, int row);

private:
    QZ_WaveTrace* Trace(int t) const;
    void WriteField(int col, int t, const std::string& text);

    RecordSession* m_session = nullptr;
    int m_traceCount = 0;
    int m_currentSheet = 0;
    int m_normalFont = -1;
    int m_boldFont = -1;
};

// The clock time "%02d:%02d:%02.0f" of a Julian day, rounded to the whole second first (59.6 s is
// the next minute, not second 60).
std::string ClockTimeText(double julianDay);

// "Trace information" (template 5170): the grid (control id 123) filling a resizable dialog.
class CDlgStation : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kGridId = 123;
    explicit CDlgStation(RecordSession* session, QWidget* parent = nullptr);
    ~CDlgStation() override;

    CStationGrid& GetGrid() { return grid_; }
    platform::GridCtrl* GridWindow() const { return window_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CStationGrid grid_;
    platform::GridCtrl* window_ = nullptr;
};

// "Trace head value calculation" (template 5130): the trace range (from 1) and the series.
class CDlgTraceValue : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kFirstTrace = 2560;
    static constexpr int kLastTrace = 2570;
    static constexpr int kFirstValue = 2660;
    static constexpr int kInterval = 2010;

    explicit CDlgTraceValue(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    int firstTrace = 1;
    int lastTrace = 1;
    float firstValue = 0.0f;
    float interval = 1.0f;
};

// "Velocity calculation" (template 5020): the source trace (from 1) and the append check. The Vp and
// Vs buttons are not read: velocities come from the P picks.
class CDlgCalVel : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kSourceTrace = 2470;
    static constexpr int kAppend = 1380;
    static constexpr int kVp = 2970;
    static constexpr int kVs = 2980;

    explicit CDlgCalVel(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    int sourceTrace = 1;
    int append = 0;
};
