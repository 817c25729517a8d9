#pragma once
// The data sheet: a data table as a spreadsheet of two sheets, "Sheet-1" with the main table and
// "Sheet-2" with the result table of its analyses, and the command surface of the table. Row 0 holds
// the column names, row 1 the units, rows 2 and 3 the range; the values follow from row 4, one row per
// sample. The top headings show the columns' roles ("X:%d", "Y:%d", the index), coloured as the
// plots colour the curves. Pop-up menus on cells, headings and the corner button change roles,
// styles and scales, edit and normalise values, delete rows, add and remove derived columns, run the
// table analyses, sort, resample, and load or save plot-data files; after a change the sheet hands
// the table to its graph.
//
// The sheet does not own the tables it shows: the document that owns them attaches a new one before
// it deletes the shown one. A second table the sheet needs for a density or a spectrum is the main
// table's linked table, owned by the main table.

#include "platform/grid_sheet.h"
#include "tables/ui/grid_pane.h"

#include <memory>
#include <string>

class QZ_MultiVarObj;
class QZ_Var1D;
class CDlgPars;

namespace platform {
class GridCtrl;
class View;
} // namespace platform

class QZ_GridData : public platform::GridModel {
public:
    static constexpr int kMaxShownRows = 1000;
    static constexpr int kMaxShownColumns = 100;
    static constexpr int kHeadingRows = 4;

    // Menu items.
    enum Item {
        kCut = 1001,
        kCopy = 1002,
        kPaste = 1003,
        kCopyRight = 1004,
        kDeleteRow = 1007,
        kNormStart = 1008,
        kNormEnd = 1009,
        kSmooth1 = 1016,
        kSmooth2 = 1017,
        kSmooth3 = 1018,
        kRemoveOutliers = 1019,
        kFillUndefined = 1020,
        kLog10 = 1025,
        kLogScale = 1031,
        kAxisLogScale = 1033,
        kCircles = 1034,
        kLines = 1035,
        kBars = 1036,
        kErrorBars = 1037,
        kFilterFlag = 1038,
        kDensity = 1101,
        kFold180 = 1109,
        kPowerSpectrum = 1201,
        kSingularMatrix = 1202,
        kSingularRamda = 1203,
        kSaveSac = 1211,
        kAddCopy = 1212,
        kAddSumX = 1213,
        kAddSumY = 1214,
        kAddCorrelation = 1215,
        kAddDerivative = 1216,
        kAddIntegral = 1217,
        kAddIndex = 1218,
        kAddFromFile = 1220,
        kRemoveColumn = 1228,
        kRemoveUntagged = 1229,
        kSortAscending = 1230,
        kSortDescending = 1231,
        kFitting = 1232,
        kSetX = 1501,
        kSetY = 1502,
        kUnselectAll = 1503,
        kUnselectY = 1504,
        kSwapXY = 1505,
        kPolarToggle = 1506,
        kSymbolLarger = 2011,
        kSymbolSmaller = 2012,
        kSelectAll = 2021,
        kSaveAll = 2022,
        kSaveXY = 2023,
        kLoad = 2024,
        kResample2 = 2025,
        kResample5 = 2026,
        // "Log All Y" and "Norm All Y" have ids of their own: every id from 2050 on picks a colour scale.
        kLogAllY = 2040,
        kNormAllY = 2041,
        kContour = 2048,
        kColorBarToggle = 2049,
        kFirstScale = 2050,
    };

    QZ_GridData();
    ~QZ_GridData() override;

    // The sample index "Normalization-0" set, shared by every data sheet of the program.
    static int NormalizationStart();
    static void SetNormalizationStart(int sample);

    // Shows the table on the first sheet and links the graph view (not owned; may be null); a table
    // without columns shows nothing (a sheet without a table keeps it as the one "Load PS0 file"
    // fills). Its linked table, when it has columns, goes to the second sheet and to the graph.
    void AttachTable(QZ_MultiVarObj* table, platform::View* view);
    // Shows the table on the second sheet.
    void AttachSecondTable(QZ_MultiVarObj* table);
    // One sample row of the main table added to the first sheet; sample 0 first clears the rows.
    void AppendRow(int sample);
    // The table to the linked graph; without a table the graph is only repainted.
    void RedrawGraph(QZ_MultiVarObj* table);
    // The current sheet's table to a plot-data file asked for (all columns, or only X and Y columns
    // with axesOnly); false when cancelled or not written.
    bool SaveTable(int axesOnly);
    // A plot-data file asked for, read into the current sheet's table; false when cancelled or it
    // does not read.
    bool LoadTable();

    QZ_MultiVarObj* MainTable() const { return m_table; }
    QZ_MultiVarObj* SecondTable() const { return m_table2; }
    // The table of the current sheet.
    QZ_MultiVarObj* CurrentTable() const;
    platform::View* GraphView() const { return m_view; }
    int ShownRows() const { return m_shownRows; }
    int ShownColumns() const { return m_shownCols; }
    // Filled rows of the first and second sheet (the heading rows counted).
    int FilledRows(int sheet) const { return sheet == 0 ? m_filled1 : m_filled2; }

    // The headings of the current sheet (the first or the second sheet's rules).
    void LabelColumns();
    void LabelSecondColumns();

    // Grid events.
    void OnSetup() override;
    void OnDClicked(int col, int row) override;
    void OnCharDown(int* key, int processed) override;
    int OnEditStart(int col, int row) override;
    int OnEditFinish(int col, int row, const std::string& text, bool cancelled) override;
    // A press on a column heading cycles the column's role: X or Y loses it, a column without one
    // becomes Y when the table has an X column, else X.
    void OnTH_LClicked(int col, int row, int updn) override;
    void OnTabSelected(int id) override;
    int OnMenuStart(int col, int row, int section) override;
    void OnMenuCommand(int col, int row, int section, int item) override;

protected:
    // The parameter dialogs of the density and the fitting: OK (1) or not. Tests answer them.
    virtual int RunDialog(CDlgPars& dialog);

private:
    void FillHeadRows(QZ_MultiVarObj& table, int cols, bool compact);
    void WriteValueRow(QZ_MultiVarObj& table, int sample, int cols, bool compact);
    // The first sheet shows numbers in their compact form, the second in full.
    void WriteNumber(int col, int row, double value, bool compact);
    void TrimRows(int filled, int keep);
    void RefillFrom(int row);
    void ColumnMenu(QZ_MultiVarObj& table, int col);
    void CornerMenu(QZ_MultiVarObj& table);
    // The commands by kind; true when the command was one of theirs.
    bool RoleCommand(QZ_MultiVarObj& table, int col, int item);
    bool StyleCommand(QZ_MultiVarObj& table, QZ_Var1D& column, int col, int item);
    bool CellCommand(QZ_MultiVarObj& table, QZ_Var1D* column, int col, int row, int item);
    bool AnalysisCommand(QZ_MultiVarObj& table, QZ_Var1D& column, int col, int item);
    bool TableCommand(QZ_MultiVarObj& table, int item);
    void Density(QZ_MultiVarObj& table, QZ_Var1D& column);
    void Spectrum(QZ_MultiVarObj& table, QZ_Var1D& column);
    void Fitting(QZ_MultiVarObj& table, QZ_Var1D& column);
    // The second table, made as the main table's linked table when the sheet has none.
    QZ_MultiVarObj& SecondTableForResult(int columns, int rows);
    void ShowSecond();
    void Rebuild();
    void Relabel();

    int m_systemFont = -1;
    int m_arialFont = -1;
    int m_gridRows = 0;
    int m_filled1 = 0;
    int m_filled2 = 0;
    int m_shownRows = kMaxShownRows;
    int m_shownCols = kMaxShownColumns;
    QZ_MultiVarObj* m_table = nullptr;
    QZ_MultiVarObj* m_table2 = nullptr;
    platform::View* m_view = nullptr;
};

// The "Output: sheet" pane: it owns its data sheet and shows it fitted to its client area. Document
// updates change nothing: the frame attaches each table it shows.
class CGridViewData : public GridPane {
    Q_OBJECT

public:
    CGridViewData();
    ~CGridViewData() override;

    QZ_GridData& Grid() const { return static_cast<QZ_GridData&>(Model()); }
    // QZ_GridData::AttachTable.
    void AttachTable(QZ_MultiVarObj* table, platform::View* view) { Grid().AttachTable(table, view); }
    void OnUpdate(platform::View* sender, long hint) override;
    // Links the frame's current table and graph.
    void OnInitialUpdate() override;
};
