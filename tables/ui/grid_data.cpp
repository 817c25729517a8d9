/*
 * Shows a plot table and its linked result table on two grid sheets and turns cell edits, heading
 * clicks and pop-up menu items into changes of those tables. The handlers take the table of the
 * current sheet, change it, rewrite the affected cells and pass the table to the graph through
 * RedrawGraph. A menu item goes down a chain of command methods until one accepts it. Commands
 * that add, remove or reorder columns end in Rebuild, while density and spectrum put their result
 * in the second table and end in ShowSecond. The grid only points to the tables and the view and
 * deletes none of them.
 */
#include "tables/ui/grid_data.h"

#include "core/number_text.h"
#include "core/numeric_var.h"
#include "core/path_dialogs.h"
#include "core/text.h"
#include "platform/prompt.h"
#include "platform/qt/document.h"
#include "plot/ui/qz_frame.h"
#include "plot/ui/table_graph.h"
#include "tables/curve_fit.h"
#include "tables/multi_var.h"
#include "tables/sheet_edits.h"
#include "tables/table_stats.h"
#include "tables/ui/dlg_pars.h"
#include "wave/table_analyses.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kPlotDataFilter[] = "(*.ps0;*.txt)|*.ps0;*.txt||";
constexpr platform::ColorRef kPlainHeading = 0x404040;
// One line per entry, each starting with its number. Fitting gives the text to the parameter sheet
// as its options and passes the sheet's m_function on to FitCurve.
constexpr char kFitFunctions[] = "0: slect a fitting function\n1: Y = a+bX+a\n2: Y = aX^b\n3: Y = a(X-b)^c\n"
                                 "4: Y = a(X-cont)^c\n5: Krg_Corey\n6: Reserved\n7: Reserved\n"
                                 "8: Y = a*sin(X+b)+c\n";

// The sample marked by "Normalization-0" until "Normalization-1" uses it. There is one value for
// all grids, so a mark set in one grid or sheet also serves the others.
int normalizationStart = 0;

// The X bit wins: a tag of 3 counts as X here and as not Y in IsY, so a column never has both
// roles at once.
bool IsX(QZ_Var1D& v) {
    return (v.GetTag() & 1) != 0;
}
bool IsY(QZ_Var1D& v) {
    return !IsX(v) && (v.GetTag() & 2) != 0;
}

// Each of the first columns is dereferenced, so columns must not exceed the number of columns the
// table uses.
int CountY(QZ_MultiVarObj& table, int columns) {
    int n = 0;
    for (int i = 0; i < columns; ++i)
        n += IsY(*table.GetColumn(i)) ? 1 : 0;
    return n;
}

// A grid table: one column-axis value per column after the first.
bool IsGridTable(QZ_MultiVarObj& table) {
    // The first column is the one extra: an axis of 20 values needs a table of exactly 21 columns.
    const QZ_Var1D* axis = table.GetColumnAxis();
    return axis && axis->count > 0 && table.GetCount() == axis->count + 1;
}

bool Toggled(int flags, int bit) {
    return (flags & bit) != 0;
}

} // namespace

QZ_GridData::QZ_GridData() = default;
QZ_GridData::~QZ_GridData() = default;

int QZ_GridData::NormalizationStart() {
    return normalizationStart;
}

void QZ_GridData::SetNormalizationStart(int sample) {
    normalizationStart = sample;
}

// Null on the first sheet until a table is attached and on the second until a linked one exists,
// so the event handlers test the result before using it.
QZ_MultiVarObj* QZ_GridData::CurrentTable() const {
    return GetSheetNumber() == 1 ? m_table2 : m_table;
}

// ---- Set-up and the grid events ----

void QZ_GridData::OnSetup() {
    m_systemFont = AddFont("System", 16, 400, 128);
    m_arialFont = AddFont("Arial", 14, 200, 0);
    SetTabWidth(280);
    AddTab("Sheet-1", 0);
    AddTab("Sheet-2", 1);
    SetNumberSheets(2);
    // Runs from the second sheet to the first so that the first is left current for the calls that
    // follow.
    for (int sheet = 1; sheet >= 0; --sheet) {
        SetSheetNumber(sheet);
        SetDefFont(m_arialFont);
        SetMultiSelectMode(true);
        SetCornerText("M");
    }
    AddMenuItem(1000, "MenuItem-1000");
    EnableMenu(true);
    // Zero says that not even the heading rows have been written; AppendRow raises the count to
    // kHeadingRows before it adds data.
    m_filled1 = m_filled2 = 0;
}

void QZ_GridData::OnDClicked(int col, int row) {
    StartEdit(col, row, 0);
}

// A key that was already processed must not open the editor as well.
void QZ_GridData::OnCharDown(int* key, int processed) {
    if (!processed && key)
        StartEdit(*key);
}

// Headings have column or row -1 and refuse the editor; the name, unit, min and max rows accept it
// like the samples.
int QZ_GridData::OnEditStart(int col, int row) {
    return col >= 0 && row >= 0 ? 1 : 0;
}

// Carries a finished edit into the table: rows 0 to 3 are name, unit, minimum and maximum, and the
// samples start at kHeadingRows. "Copy 2 all cols at right side" calls this too for each cell it
// fills, which keeps table and sheet in step.
int QZ_GridData::OnEditFinish(int col, int row, const std::string& text, bool cancelled) {
    QZ_MultiVarObj* table = CurrentTable();
    if (cancelled || !table || col < 0 || col >= table->UsedColumns())
        return 1;
    QZ_Var1D& v = *table->GetColumn(col);
    double value = 0.0;
    // sscanf takes a leading number and ignores the rest: "12.5 m" gives 12.5, while "abc" gives
    // no number and leaves the stored value alone.
    const bool number = std::sscanf(text.c_str(), "%lf", &value) == 1;
    bool redraw = false;
    if (row == 0) {
        v.name = text;
        redraw = true;
    } else if (row == 1) {
        v.unit = text;
        redraw = true;
    } else if (row == 2 && number) {
        v.SetMin(value);
    } else if (row == 3 && number) {
        v.SetMax(value);
        redraw = true;
    } else if (row >= kHeadingRows && number) {
        SetSampleValue(v, row - kHeadingRows, value);
    }
    // An edit that leaves the minimum and maximum equal, say both 5, is stored but does not redraw
    // the graph.
    if (redraw && std::abs(v.max - v.min) >= 1e-10)
        RedrawGraph(table);
    return 1;
}

// Each accepted click toggles the role of the column. An X or Y column loses its role; a column
// without one becomes Y if the table already has an X column and X otherwise, so clicking two
// columns of an untagged table gives an X and then a Y.
void QZ_GridData::OnTH_LClicked(int col, int /*row*/, int updn) {
    QZ_MultiVarObj* table = CurrentTable();
    if (updn != 1 || !table || col < 0 || col >= table->UsedColumns())
        return;
    QZ_Var1D& v = *table->GetColumn(col);
    if (v.GetTag() & 3)
        v.SetTag(0);
    else
        v.SetTag(table->FindXColumn() >= 0 ? 2 : 1);
    Relabel();
    RedrawGraph(table);
}

// The graph follows the tab: it is given the table of the sheet just selected.
void QZ_GridData::OnTabSelected(int id) {
    if (!SetSheetNumber(id))
        return;
    RedrawAll();
    RedrawGraph(CurrentTable());
}

// ---- Showing tables ----

void QZ_GridData::FillHeadRows(QZ_MultiVarObj& table, int cols, bool compact) {
    QuickSetText(-1, 1, "Unit");
    QuickSetText(-1, 2, "min");
    QuickSetText(-1, 3, "max");
    for (int i = 0; i < cols; ++i) {
        QZ_Var1D& v = *table.GetColumn(i);
        QuickSetText(i, 0, v.name);
        QuickSetText(i, 1, v.unit);
        WriteNumber(i, 2, v.min, compact);
        WriteNumber(i, 3, v.max, compact);
    }
}

// Columns may differ in length. A sample past the end of one gets an empty cell, which also wipes
// any text an earlier table left there.
void QZ_GridData::WriteValueRow(QZ_MultiVarObj& table, int sample, int cols, bool compact) {
    const int row = sample + kHeadingRows;
    QuickSetText(-1, row, std::to_string(sample));
    for (int i = 0; i < cols; ++i) {
        const QZ_Var1D& v = *table.GetColumn(i);
        if (sample >= v.count)
            QuickSetText(i, row, "");
        else
            WriteNumber(i, row, v.GetMagnitude(sample), compact);
    }
}

// The first sheet uses the compact form and the second the plain number format. Code that rewrites
// single cells has to make the same choice, hence the tests for sheet 0 in the commands.
void QZ_GridData::WriteNumber(int col, int row, double value, bool compact) {
    if (compact)
        QuickSetText(col, row, FormatCompact(value));
    else
        QuickSetNumber(col, row, value);
}

// Cuts the sheet when the new table has fewer samples than were filled before: with 200 samples
// filled and 30 to keep, it shrinks to 30 rows plus the headings. The callers set the final row
// count afterwards.
void QZ_GridData::TrimRows(int filled, int keep) {
    if (keep < filled - kHeadingRows)
        SetNumberRows(std::max(keep + kHeadingRows, kHeadingRows));
}

// Puts table on the first sheet and, when it has a linked table with columns, that one on the
// second. Rebuild calls it with the table already held, so it must cope with sheets that are
// filled from an earlier call.
void QZ_GridData::AttachTable(QZ_MultiVarObj* table, platform::View* view) {
    if (!table)
        return;
    if (table->UsedColumns() <= 0) {
        // Nothing to show; a sheet without a table keeps it as the one its corner menu loads into.
        if (!m_table) {
            m_table = table;
            m_view = view;
        }
        return;
    }
    m_table = table;
    m_table2 = table->FindLinkedTable();
    m_view = view;
    const int sheet = GetSheetNumber();
    SetSheetNumber(0);
    EnableMenu(true);

    const QZ_Var1D& first = *table->GetColumn(0);
    // The first column decides the number of rows. Samples beyond it in a longer column, or beyond
    // the two limits, stay in the table but do not appear on the sheet.
    m_shownRows = std::min(first.count, kMaxShownRows);
    m_shownCols = std::min(table->UsedColumns(), kMaxShownColumns);
    TrimRows(m_filled1, m_shownRows);
    // Room is left below the data: 30 shown samples give 50 grid rows and 100 give 110, headings
    // included.
    m_gridRows = std::max(m_shownRows + 10, 50);
    SetDefFont(m_arialFont);
    SetDefRowHeight(16);
    SetDefColWidth(64);
    SetNumberCols(m_shownCols);
    SetNumberRows(m_gridRows);
    LabelColumns();
    LockColumns(1);
    LockRows(kHeadingRows);
    FillHeadRows(*table, m_shownCols, true);
    m_filled1 = kHeadingRows;
    if (first.count <= 0) {
        RedrawAll();
        return;
    }
    for (int s = 0; s < m_shownRows; ++s)
        WriteValueRow(*table, s, m_shownCols, true);
    m_filled1 = m_shownRows + kHeadingRows;
    // Clears what an earlier table left below the last sample, including the sample numbers in
    // column -1.
    for (int row = m_filled1; row < m_gridRows; ++row)
        for (int i = -1; i < m_shownCols; ++i)
            QuickSetText(i, row, "");
    RedrawAll();
    SetSheetNumber(sheet);
    // This leaves the graph on the second table, so a caller that wants another one drawn has to
    // call RedrawGraph again after Rebuild.
    if (m_table2 && m_table2->UsedColumns() > 0) {
        AttachSecondTable(m_table2);
        RedrawGraph(m_table2);
    }
}

// Applies neither kMaxShownRows nor kMaxShownColumns, so every sample is written to the sheet and
// a long table takes correspondingly long.
void QZ_GridData::AttachSecondTable(QZ_MultiVarObj* table) {
    if (!table || table->UsedColumns() <= 0)
        return;
    const int sheet = GetSheetNumber();
    SetSheetNumber(1);
    SetDefFont(m_arialFont);
    SetDefRowHeight(16);
    SetDefColWidth(64);
    const int samples = table->GetColumn(0)->count;
    const int cols = table->UsedColumns();
    SetNumberCols(cols);
    LabelSecondColumns();
    LockColumns(1);
    LockRows(kHeadingRows);
    TrimRows(m_filled2, samples);
    SetNumberRows(samples + 10);
    FillHeadRows(*table, cols, false);
    m_filled2 = kHeadingRows;
    if (samples <= 0)
        return;
    for (int s = 0; s < samples; ++s)
        WriteValueRow(*table, s, cols, false);
    m_filled2 = samples + kHeadingRows;
    RedrawAll();
    SetSheetNumber(sheet);
}

// Writes a column's index or its role with a running number: columns tagged X, Y, nothing and Y
// read X:1, Y:1, 2 and Y:2. A star in front marks an active filter.
void QZ_GridData::LabelColumns() {
    if (GetSheetNumber() == 1) {
        LabelSecondColumns();
        return;
    }
    if (!m_table)
        return;
    const int cols = std::min(m_shownCols, m_table->UsedColumns());
    const int nY = CountY(*m_table, cols);
    int nx = 0;
    int ny = 0;
    for (int i = 0; i < cols; ++i) {
        QZ_Var1D& v = *m_table->GetColumn(i);
        const bool filtered = v.filterActive == 1;
        std::string label;
        platform::ColorRef color = kPlainHeading;
        if (IsX(v) || IsY(v)) {
            const int k = IsX(v) ? ++nx : ++ny;
            label = Format(IsX(v) ? (filtered ? "*X:%d" : "X:%d") : (filtered ? "*Y:%d" : "Y:%d"), k);
            // A colour stored in the column takes precedence; a negative option4 leaves the choice
            // to the colour cycle, which goes by the running number and the count of Y columns.
            color = v.option4 >= 0 ? static_cast<platform::ColorRef>(v.option4) : HeadingCycleColor(k, nY);
        } else {
            label = Format(filtered ? "*%d" : "%d", i);
        }
        QuickSetText(i, -1, label);
        QuickSetTextColor(i, -1, color);
    }
}

void QZ_GridData::LabelSecondColumns() {
    QZ_MultiVarObj* table = m_table2;
    if (!table || table->UsedColumns() <= 0)
        return;
    const int cols = std::min(table->UsedColumns(), GetNumberCols());
    // This changes the table and not just the sheet: without an X column, the first column is
    // tagged X. "Unselect All" on this sheet therefore ends with column 0 as X again.
    if (table->FindXColumn() < 0) {
        table->GetColumn(0)->SetTag(1);
        QuickSetText(0, -1, "X");
    }
    const int nY = CountY(*table, cols);
    if (nY == 0)
        return;
    int nx = 0;
    int ny = 0;
    for (int i = 0; i < cols; ++i) {
        QZ_Var1D& v = *table->GetColumn(i);
        platform::ColorRef color = platform::kBlack;
        std::string label = Format("%d", i);
        if (IsX(v)) {
            label = Format("X:%d", ++nx);
        } else if (IsY(v)) {
            label = Format("Y:%d", ++ny);
            color = HeadingCycleColor(ny, nY);
        }
        QuickSetText(i, -1, label);
        QuickSetTextColor(i, -1, color);
    }
}

// Adds one row to the first sheet without rewriting the others. sample selects the values to show,
// while the row and its number come from m_filled1, so rows follow the order of the calls.
void QZ_GridData::AppendRow(int sample) {
    if (!m_table || m_table->UsedColumns() <= 0)
        return;
    const int sheet = GetSheetNumber();
    SetSheetNumber(0);
    const int cols = std::min(m_table->UsedColumns(), kMaxShownColumns);
    if (GetNumberCols() < cols)
        SetNumberCols(cols);
    // Sample 0 with data rows already present starts a new series: the old cells are blanked
    // first, then the sheet goes back to 50 rows.
    if (sample == 0 && m_filled1 > kHeadingRows) {
        for (int row = kHeadingRows; row < GetNumberRows(); ++row)
            for (int i = -1; i < GetNumberCols(); ++i)
                QuickSetText(i, row, "");
        m_gridRows = 50;
        SetNumberRows(m_gridRows);
        m_filled1 = kHeadingRows;
        RedrawAll();
    }
    if (m_filled1 < kHeadingRows)
        m_filled1 = kHeadingRows;
    if (m_filled1 >= GetNumberRows()) {
        m_gridRows = m_filled1 + 50;
        SetNumberRows(m_gridRows);
    }
    const int row = m_filled1;
    QuickSetText(-1, row, std::to_string(row - kHeadingRows));
    for (int i = 0; i < cols; ++i)
        QuickSetText(i, row, FormatCompact(m_table->GetColumn(i)->GetMagnitude(sample)));
    RedrawRow(row);
    ++m_filled1;
    // Keeps a free row below the last one written: filling row 49 of a 50-row sheet makes it 100
    // rows long.
    if (m_filled1 >= m_gridRows) {
        m_gridRows += 50;
        SetNumberRows(m_gridRows);
    }
    SetSheetNumber(sheet);
}

// A TableGraph is switched to the given table, which may not be the one it drew before. Another
// kind of view, or a null table, gets a repaint only.
void QZ_GridData::RedrawGraph(QZ_MultiVarObj* table) {
    if (!m_view)
        return;
    if (auto* graph = dynamic_cast<TableGraph*>(m_view); graph && table)
        graph->SetTable(table);
    else
        m_view->update();
}

// Needed when columns or rows were added, removed or reordered. When only roles or the filter flag
// changed, Relabel is enough and far cheaper.
void QZ_GridData::Rebuild() {
    AttachTable(m_table, m_view);
}

void QZ_GridData::Relabel() {
    if (GetSheetNumber() == 1)
        LabelSecondColumns();
    else
        LabelColumns();
    RedrawAll();
}

void QZ_GridData::ShowSecond() {
    AttachSecondTable(m_table2);
    RedrawGraph(m_table2);
}

// Only a table linked here for the first time is resized; one that exists is returned with the
// size it has. m_table must be set, which AnalysisCommand ensures by accepting no table but
// m_table.
QZ_MultiVarObj& QZ_GridData::SecondTableForResult(int columns, int rows) {
    if (!m_table2) {
        m_table2 = &m_table->GetLinkedTable();
        m_table2->Resize(columns, rows);
    }
    return *m_table2;
}

// ---- Files ----

bool QZ_GridData::SaveTable(int axesOnly) {
    QZ_MultiVarObj* table = CurrentTable();
    if (!table)
        return false;
    const std::string path = AskSaveFileName("Save to PS0 file", kPlotDataFilter);
    // An empty path ends the save before SavePlotData is reached.
    return !path.empty() && table->SavePlotData(path, axesOnly) == 1;
}

// Loads into the table of the current sheet, so on the second sheet it is the linked table that is
// filled. Rebuild starts from the first table and may move the graph, hence the closing
// RedrawGraph with the table that was loaded. A failed read returns before the sheets are
// rewritten.
bool QZ_GridData::LoadTable() {
    QZ_MultiVarObj* table = CurrentTable();
    if (!table)
        return false;
    const std::string path = AskOpenFileName("Load PS0 file", kPlotDataFilter);
    if (path.empty() || table->ReadPlotData(path) <= 0)
        return false;
    if (m_view)
        m_view->update();
    Rebuild();
    RedrawGraph(table);
    return true;
}

// ---- Pop-up menus ----

int QZ_GridData::OnMenuStart(int col, int row, int section) {
    // The menu is made anew at each opening because captions such as "on Circles" and "off
    // Circles" depend on the present state of the column. If no item is added, as on a heading
    // beyond the used columns, the result is 0.
    EmptyMenu();
    QZ_MultiVarObj* table = CurrentTable();
    if (!table)
        return 0;
    switch (section) {
    case platform::kGridSectionCell:
        AddMenuItem(kCut, "Cut");
        AddMenuItem(kCopy, "Copy");
        AddMenuItem(kPaste, "Paste");
        AddMenuItem(kCopyRight, "Copy 2 all cols at right side");
        AddMenuItem(kDeleteRow, "Delete row");
        AddMenuItem(kNormStart, "Normalization-0");
        AddMenuItem(kNormEnd, "Normalization-1");
        break;
    case platform::kGridSectionSideHeading:
        AddMenuItem(kDeleteRow, "Delete row");
        break;
    case platform::kGridSectionTopHeading:
        if (col >= 0 && col < table->UsedColumns())
            ColumnMenu(*table, col);
        break;
    case platform::kGridSectionCorner:
        CornerMenu(*table);
        break;
    default:
        break;
    }
    (void)row;
    return GetMenuItems().empty() ? 0 : 1;
}

void QZ_GridData::ColumnMenu(QZ_MultiVarObj& table, int col) {
    QZ_Var1D& v = *table.GetColumn(col);
    if (!IsX(v))
        AddMenuItem(kSetX, "Set as X-axis");
    if (!IsY(v))
        AddMenuItem(kSetY, "Set as Y-axis");
    AddMenuItem(kUnselectAll, "Unselect All");
    AddMenuItem(kUnselectY, "Unselect All Y");
    AddMenuItem(kSwapXY, "Swap X<->Y...");
    AddMenuItem(kPolarToggle, "XY <-> Polar plot");
    AddMenuItem(kLogScale, v.logMode == 1 ? "Normal scale..." : "Log scale...");
    if (const QZ_Var1D* axis = table.GetColumnAxis(); axis && axis->count > 10)
        AddMenuItem(kAxisLogScale, axis->logMode == 1 ? "H: Normal scale..." : "H: Log scale...");
    // The bits 1, 2, 4 and 8 tested for these captions must stay the ones StyleCommand flips.
    AddMenuItem(kCircles, Toggled(v.plotFlags, 1) ? "off Circles" : "on Circles");
    AddMenuItem(kLines, Toggled(v.plotFlags, 2) ? "off Lines" : "on Line");
    AddMenuItem(kBars, Toggled(v.plotFlags, 4) ? "off Bars" : "on Bars");
    AddMenuItem(kErrorBars, Toggled(v.plotFlags, 8) ? "off Err bars" : "on Err bars");
    AddMenuItem(kFilterFlag, v.filterActive == 1 ? "off Sel flag" : "on Sel flag");
    AddMenuItem(kSmooth1, "Smothing(nW=1)..");
    AddMenuItem(kSmooth2, "Smothing(nW=2)..");
    AddMenuItem(kSmooth3, "Smothing(nW=5)..");
    AddMenuItem(kRemoveOutliers, "RevomeOutRunner..");
    AddMenuItem(kFillUndefined, "Fill undef. data..");
    AddMenuItem(kLog10, "Log()..");
    // The items below are offered on the first sheet only. Nearly all of them end in
    // AnalysisCommand, which does nothing on the second sheet.
    if (GetSheetNumber() != 0)
        return;
    AddMenuItem(kDensity, "Prob. Dens. Funcs...");
    AddMenuItem(kFold180, "[0-360]->[-180,180]...");
    AddMenuItem(kPowerSpectrum, "Power Spectrum ()...");
    AddMenuItem(kSingularMatrix, "Singular Spectrum (Matrix)...");
    AddMenuItem(kSingularRamda, "Singular Spectrum (Ramda)...");
    AddMenuItem(kSaveSac, "Save to SAC file...");
    AddMenuItem(kAddCopy, Format("Add Colume(copy[col=%d] ...", col));
    AddMenuItem(kAddSumX, "Add Colume(SUM[X]) ...");
    AddMenuItem(kAddSumY, "Add Colume(SUM[Y]) ...");
    AddMenuItem(kAddCorrelation, "Add Colume(CC[Y1, Y2])...");
    AddMenuItem(kAddDerivative, "Add Colume(dY/dX)...");
    AddMenuItem(kAddIntegral, "Add Colume(int(Y)...");
    AddMenuItem(kAddIndex, "Add Colume(#...");
    AddMenuItem(kAddFromFile, "Add colomes from file");
    AddMenuItem(kRemoveColumn, Format("Remove colume(%d]", col));
    AddMenuItem(kRemoveUntagged, "Remove columes not selected as an axis");
    AddMenuItem(kSortAscending, "Sorting ascending");
    AddMenuItem(kSortDescending, "Sorting descending");
    if (IsY(v))
        AddMenuItem(kFitting, "Fitting [Y1, X]...");
}

void QZ_GridData::CornerMenu(QZ_MultiVarObj& table) {
    AddMenuItem(kSymbolLarger, "+ symbole size");
    AddMenuItem(kSymbolSmaller, "- symbole size");
    AddMenuItem(kSelectAll, "Select all");
    AddMenuItem(kSaveAll, "Save as PS0 file");
    AddMenuItem(kSaveXY, "Save Xs and Ys as PS0 file");
    AddMenuItem(kLoad, "Load PS0 file");
    AddMenuItem(kResample2, "Resample 1/2");
    AddMenuItem(kResample5, "Resample 1/5");
    if (!IsGridTable(table))
        return;
    AddMenuItem(kContour, "CounterLine");
    AddMenuItem(kColorBarToggle, "Colorbar/Lines");
    AddMenuItem(kLogAllY, "Log All Y");
    AddMenuItem(kNormAllY, "Norm All Y");
    // The scales are listed only while the axis flag is above 1, the state kColorBarToggle sets.
    // Each gets the id kFirstScale + i, which OnMenuCommand turns back into i, so kFirstScale has
    // to stay above the ids of all other items.
    if (table.GetColumnAxis()->plotFlags > 1)
        for (int i = 0; i < table.palette.ScaleCount(); ++i)
            AddMenuItem(kFirstScale + i, table.palette.GetScaleName(i));
}

// ---- Commands ----

void QZ_GridData::OnMenuCommand(int col, int row, int /*section*/, int item) {
    QZ_MultiVarObj* table = CurrentTable();
    if (!table)
        return;
    if (item >= kFirstScale) {
        table->palette.PutScale(item - kFirstScale);
        RedrawGraph(table);
        return;
    }
    QZ_Var1D* column = col >= 0 && col < table->UsedColumns() ? table->GetColumn(col) : nullptr;
    // The order matters: these three cope with a column outside the table, whereas StyleCommand
    // and AnalysisCommand take a reference and must come after the null test. A method returns
    // true once it has dealt with the item, and that stops the chain.
    if (CellCommand(*table, column, col, row, item) || RoleCommand(*table, col, item) || TableCommand(*table, item))
        return;
    if (!column)
        return;
    if (StyleCommand(*table, *column, col, item))
        return;
    AnalysisCommand(*table, *column, col, item);
}

bool QZ_GridData::CellCommand(QZ_MultiVarObj& table, QZ_Var1D* column, int col, int row, int item) {
    switch (item) {
    case kCut:
        CutSelected();
        return true;
    case kCopy:
        CopySelected();
        return true;
    case kPaste:
        Paste(GetCurrentCol(), GetCurrentRow());
        return true;
    case kCopyRight: {
        if (!column)
            return true;
        // The displayed text is what gets copied, so heading rows work as well: on row 1 every
        // column to the right receives the same unit, on a sample row the number read back from
        // the text.
        const std::string text = QuickGetText(col, row);
        for (int c = col + 1; c < std::min(table.UsedColumns(), GetNumberCols()); ++c) {
            QuickSetText(c, row, text);
            CopyColumnStyle(*column, *table.GetColumn(c));
            // The copy is an edit of each of those cells.
            OnEditFinish(c, row, text, false);
        }
        RedrawRow(row);
        RedrawGraph(&table);
        return true;
    }
    case kDeleteRow:
        // Grid rows include the headings and samples do not, hence the subtraction. The samples
        // after the deleted one have new positions, so the sheet is rewritten from this row down.
        if (row >= kHeadingRows && DeleteTableRow(table, row - kHeadingRows)) {
            RefillFrom(row);
            RedrawGraph(&table);
        }
        return true;
    case kNormStart:
        if (row >= kHeadingRows)
            SetNormalizationStart(row - kHeadingRows);
        return true;
    case kNormEnd: {
        if (!column || row < kHeadingRows)
            return true;
        const int start = NormalizationStart();
        const int end = row - kHeadingRows;
        if (start > row - 6)
            platform::ShowMessage("Do Normalization-0 at 1st!");
        if (NormalizeSpan(*column, start, end)) {
            const bool compact = GetSheetNumber() == 0;
            // The end may lie above the start; taking the smaller and the larger makes the loop
            // cover the span either way, both ends included.
            for (int s = std::min(start, end); s <= std::max(start, end); ++s) {
                WriteNumber(col, s + kHeadingRows, column->GetMagnitude(s), compact);
                RedrawCell(col, s + kHeadingRows);
            }
            RedrawGraph(&table);
        }
        return true;
    }
    default:
        return false;
    }
}

void QZ_GridData::RefillFrom(int row) {
    QZ_MultiVarObj* table = CurrentTable();
    const bool compact = GetSheetNumber() == 0;
    const int cols = std::min(table->UsedColumns(), GetNumberCols());
    const int last = GetNumberRows();
    for (int r = row; r < last; ++r) {
        const int s = r - kHeadingRows;
        bool any = false;
        for (int i = 0; i < cols; ++i)
            any = any || s < table->GetColumn(i)->count;
        // A row keeps its values as long as one column reaches that sample, and on the first sheet
        // only below kMaxShownRows. Other rows are blanked, which removes the old last row after
        // the samples have moved up.
        if (any && (!compact || s < kMaxShownRows)) {
            WriteValueRow(*table, s, cols, compact);
        } else {
            for (int i = -1; i < cols; ++i)
                QuickSetText(i, r, "");
        }
        RedrawRow(r);
    }
    int& filled = compact ? m_filled1 : m_filled2;
    filled = std::max(kHeadingRows, filled - 1);
}

// Roles show only in the headings and the graph, so Relabel suffices and no value is rewritten.
// Setting an X column does not clear others; several are numbered X:1, X:2 and so on.
bool QZ_GridData::RoleCommand(QZ_MultiVarObj& table, int col, int item) {
    const int cols = table.UsedColumns();
    switch (item) {
    case kSetX:
    case kSetY:
        if (col >= 0 && col < cols)
            table.GetColumn(col)->SetTag(item == kSetX ? 1 : 2);
        break;
    case kUnselectAll:
        for (int i = 0; i < cols; ++i)
            table.GetColumn(i)->SetTag(0);
        break;
    case kUnselectY:
        for (int i = 0; i < cols; ++i)
            if (IsY(*table.GetColumn(i)))
                table.GetColumn(i)->SetTag(0);
        break;
    case kSwapXY:
        // The two branches exclude each other, so a column just turned from X to Y is not turned
        // back in the same pass.
        for (int i = 0; i < cols; ++i) {
            QZ_Var1D& v = *table.GetColumn(i);
            if (IsX(v))
                v.SetTag(2);
            else if (IsY(v))
                v.SetTag(1);
        }
        break;
    case kPolarToggle:
        // Switches between 0 and 1. No role changes, so the case returns without relabelling.
        table.plotType = 1 - table.plotType;
        RedrawGraph(&table);
        return true;
    default:
        return false;
    }
    Relabel();
    RedrawGraph(&table);
    return true;
}

bool QZ_GridData::StyleCommand(QZ_MultiVarObj& table, QZ_Var1D& column, int col, int item) {
    switch (item) {
    case kSmooth1:
    case kSmooth2:
    case kSmooth3:
        column.Smooth(item - kSmooth1 + 1, 0);
        break;
    case kRemoveOutliers:
        table.RemoveRowsOutsideRange(col);
        break;
    case kFillUndefined:
        table.ClipColumnToRange(col);
        column.UpdateScaledValues(false, false);
        break;
    case kLog10:
        // A table with a filled column axis keeps its values here; the sheets are rebuilt in
        // either case.
        if (const QZ_Var1D* axis = table.GetColumnAxis(); !axis || axis->count <= 0)
            column.ToLog10();
        Rebuild();
        break;
    case kLogScale: {
        // A result of 1 has the minimum cell rewritten, any other non-zero result the maximum
        // cell, and 0 neither.
        const int changed = ToggleLogScale(column);
        if (changed) {
            const int row = changed == 1 ? 2 : 3;
            const double value = changed == 1 ? column.min : column.max;
            WriteNumber(col, row, value, GetSheetNumber() == 0);
            RedrawCell(col, row);
        }
        break;
    }
    case kAxisLogScale:
        if (QZ_Var1D* axis = table.GetColumnAxis())
            axis->logMode = static_cast<std::int16_t>(1 - axis->logMode);
        break;
    case kCircles:
    case kLines:
    case kBars:
    case kErrorBars:
        // The distance from kCircles is the bit number: kBars, two ids further on, flips the bit
        // of value 4 and leaves the rest. The four ids must therefore stay consecutive and in this
        // order.
        column.plotFlags = static_cast<std::int16_t>(column.plotFlags ^ (1 << (item - kCircles)));
        column.UpdateScaledValues(false, false);
        break;
    case kFilterFlag:
        column.filterActive = column.filterActive == 1 ? 0 : 1;
        // The star in the heading depends on this flag, and only relabelling rewrites it.
        Relabel();
        break;
    case kFold180:
        FoldDegrees(column);
        for (int row : {2, 3}) {
            WriteNumber(col, row, row == 2 ? column.min : column.max, GetSheetNumber() == 0);
            RedrawCell(col, row);
        }
        break;
    default:
        return false;
    }
    RedrawGraph(&table);
    return true;
}

bool QZ_GridData::TableCommand(QZ_MultiVarObj& table, int item) {
    switch (item) {
    case kSymbolLarger:
        table.symbolSize *= 1.5f;
        break;
    case kSymbolSmaller:
        table.symbolSize /= 1.5f;
        break;
    case kSelectAll:
        return true;
    case kSaveAll:
    case kSaveXY:
        SaveTable(item == kSaveXY ? 1 : 0);
        return true;
    case kLoad:
        LoadTable();
        return true;
    case kResample2:
    case kResample5:
        table.Decimate(0, item == kResample2 ? 2 : 5);
        Rebuild();
        break;
    case kLogAllY:
    case kNormAllY:
        for (int i = 0; i < table.UsedColumns(); ++i) {
            QZ_Var1D& v = *table.GetColumn(i);
            if (!IsY(v))
                continue;
            // In the log command, only columns still at kLogNone are switched; those already on a
            // log scale are passed over, so repeating the command does not undo it.
            if (item == kNormAllY)
                table.NormalizeColumn(i);
            else if (v.logMode == kLogNone)
                ToggleLogScale(v);
        }
        // The values are new, so the ranges have to be found again before Rebuild writes the min
        // and max rows.
        if (item == kNormAllY)
            table.FindColumnRanges();
        Rebuild();
        break;
    case kContour:
        // The second table has to exist already, as this case does not create one the way the
        // analyses do. Column 1 supplies the contour level, hence the need for at least two
        // columns.
        if (GetSheetNumber() != 0 || !m_table2 || table.UsedColumns() < 2)
            return true;
        table.TraceContourLine(*m_table2, static_cast<float>(table.GetColumn(1)->displayMin));
        ShowSecond();
        return true;
    case kColorBarToggle:
        // A flag above 1 becomes 1 and anything else becomes 2, which also decides whether the
        // corner menu lists the colour scales.
        if (QZ_Var1D* axis = table.GetColumnAxis())
            axis->plotFlags = static_cast<std::int16_t>(axis->plotFlags > 1 ? 1 : 2);
        break;
    default:
        return false;
    }
    RedrawGraph(&table);
    return true;
}

bool QZ_GridData::AnalysisCommand(QZ_MultiVarObj& table, QZ_Var1D& column, int col, int item) {
    // The analyses and derived columns are the first sheet's: on the second one a result would be
    // written into the table it is read from.
    if (GetSheetNumber() != 0 || &table != m_table)
        return true;
    const int x = table.FindXColumn();
    // Cases that return have shown their own result or have nothing to show; cases that break go
    // on to the rebuild and redraw at the end.
    switch (item) {
    case kDensity:
        Density(table, column);
        return true;
    case kPowerSpectrum:
        // Without an X column there is no sampling to take a spectrum over.
        if (x >= 0)
            Spectrum(table, column);
        return true;
    case kSingularMatrix:
    case kSingularRamda:
        if (x < 0)
            return true;
        SingularSpectrum(table, x, col, item == kSingularMatrix ? 0 : 1);
        break;
    case kSaveSac:
        // Only the name is asked for: the sheet writes no trace file.
        AskSaveFileName("Save to SAC file", "(*.sac)|*.sac||");
        return true;
    case kAddCopy:
        table.AddScaledCopy(col, 1.0f);
        break;
    case kAddSumX:
    case kAddSumY:
        table.AddColumnSum(0, table.UsedColumns() - 1, item == kAddSumX ? 1 : 2);
        break;
    case kAddCorrelation: {
        // Takes the first two Y columns from the left, whichever column was clicked. If there are
        // fewer, the missing index is passed on as -1.
        int y[2] = {-1, -1};
        for (int i = 0, k = 0; i < table.UsedColumns() && k < 2; ++i)
            if (IsY(*table.GetColumn(i)))
                y[k++] = i;
        table.AddCorrelation(y[0], y[1]);
        break;
    }
    case kAddDerivative:
        table.AddDerivative(col);
        break;
    case kAddIntegral:
        table.AddIntegral(col);
        break;
    case kAddIndex:
        table.AddIndexColumn();
        break;
    case kAddFromFile: {
        const std::string path = AskOpenFileName("Add columes from file", "(*.ps0;*.his;*.csv)|*.ps0;*.his;*.csv||");
        if (path.empty())
            return true;
        table.AddColumnsFromFile(path);
        break;
    }
    case kRemoveColumn:
        table.RemoveColumn(col);
        break;
    case kRemoveUntagged:
        // When no column was removed, the sheets are still right and the rebuild is left out.
        if (table.RemoveUntaggedColumns() <= 0)
            return true;
        break;
    case kSortAscending:
    case kSortDescending:
        table.SortRows(col, item == kSortDescending);
        break;
    case kFitting:
        Fitting(table, column);
        return true;
    default:
        return false;
    }
    Rebuild();
    RedrawGraph(&table);
    return true;
}

int QZ_GridData::RunDialog(CDlgPars& dialog) {
    return dialog.DoModal();
}

void QZ_GridData::Density(QZ_MultiVarObj& table, QZ_Var1D& column) {
    CDlgPars dialog;
    dialog.m_title = "Probabity Density Function";
    QZ_GridPars& pars = dialog.GetGrid();
    pars.DefineParam(0, static_cast<float>(column.min), "min", "%f", "X Minimum of the random var");
    pars.DefineParam(1, static_cast<float>(column.max), "max", "%f", "X Maximum of the random var");
    pars.DefineParam(2, 20.0f, "nBin", "%d", "Number of bins");
    // The second table is requested only after this test, so a cancelled dialog neither creates
    // nor changes it.
    if (RunDialog(dialog) != 1)
        return;
    const double lo = pars.m_params[0].value;
    const double hi = pars.m_params[1].value;
    // The cast drops a fraction, so an entry of 20.7 gives 20 bins.
    const int bins = static_cast<int>(pars.m_params[2].value);
    QZ_MultiVarObj& out = SecondTableForResult(16, 500);
    int first = 0;
    int last = 0;
    table.GetFilterRowWindow(first, last);
    // The limits are compared after truncation: 0.4 and 360.9 still count as the full circle, 1
    // and 360 do not. The full circle selects mode 0 and the polar plot.
    const bool directions = static_cast<int>(lo) == 0 && static_cast<int>(hi) == 360;
    ProbabilityDensity(table, column, first, last, out, lo, hi, bins, directions ? 0 : 1);
    out.plotType = directions ? 1 : 0;
    ShowSecond();
}

// Relies on AnalysisCommand having found an X column; otherwise a negative index would reach
// GetColumn.
void QZ_GridData::Spectrum(QZ_MultiVarObj& table, QZ_Var1D& column) {
    QZ_MultiVarObj& out = SecondTableForResult(4, std::max(column.count, 1));
    int first = 0;
    int last = 0;
    table.GetFilterRowWindow(first, last);
    PowerSpectrum(table, *table.GetColumn(table.FindXColumn()), column, first, last, out);
    const int n = std::min(table.titleCount, QZ_MultiVarObj::kTitleLines - 1);
    for (int i = n - 1; i >= 0; --i)
        out.titles[i + 1] = table.titles[i];
    out.titleCount = n + 1;
    ShowSecond();
}

void QZ_GridData::Fitting(QZ_MultiVarObj& table, QZ_Var1D& column) {
    CDlgPars dialog;
    QZ_GridPars& pars = dialog.GetGrid();
    pars.DefineParam(0, static_cast<float>(column.min), "min", "%f", "Xmin of fitting range");
    pars.DefineParam(1, static_cast<float>(column.max), "max", "%f", "Xmax of fitting range");
    pars.m_options = kFitFunctions;
    if (RunDialog(dialog) != 1)
        return;
    FitCurve(table, pars.m_function, 0, nullptr);
    Rebuild();
    RedrawGraph(&table);
}

// ---- The pane ----

CGridViewData::CGridViewData() : GridPane(std::make_unique<QZ_GridData>()) {
    setObjectName(QStringLiteral("CGridViewData"));
}

CGridViewData::~CGridViewData() = default;

// The pane does not react to view updates; its sheets change through AttachTable and the grid's
// own commands.
void CGridViewData::OnUpdate(platform::View* /*sender*/, long /*hint*/) {}

// Outside a QZ_Frame no table is attached, and the edit and menu handlers then find none and do
// nothing. A table that is still empty is kept by AttachTable as long as the grid holds no other.
void CGridViewData::OnInitialUpdate() {
    // The frame's current table and graph, so that "Load PS0 file" of the corner menu has a table
    // to fill before any analysis has shown one.
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this))
        Grid().AttachTable(frame->GetDataTable(), frame->GetGraphView(0));
    OnUpdate(nullptr, 0);
}
