#pragma once
// The data table: columns of doubles that share one row index, each column described by a QZ_Var1D
// (name, unit, range, scale, log mode, plot style, colour and a role tag). Analyses fill it with
// Resize, GetData and GetVars; the data sheet shows it, the graph view draws it, the plot-data file
// stores it (tables/plot_data_file.h) and the derived-column operations extend it.
//
// Column roles live in the column's tag: bit 0 X column, bit 1 Y column, bit 2 colour/size column.
// A column's filterActive flag makes RowPassesFilters drop the rows outside the column's range.
//
// The columns are attached to slices of one value block (column i at i x allocated rows); pointers
// from GetData, GetVars, GetColumn and GetColumnAxis stay valid until a Resize that changes the shape.

#include "core/buffer.h"
#include "core/numeric_var.h"
#include "plot/palette.h"
#include "tables/derived_columns.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The 11 automatic curve colours of the table plots and the data sheet headings (COLORREF, 0x00BBGGRR).
inline constexpr std::uint32_t CurveColorCycle[11] = {0x9F1D1D, 0xFF8C00, 0xFFD700, 0x32CD32,
                                                      0x00CED1, 0x0047AB, 0x4B0082, 0xFF00FF,
                                                      0x8B4513, 0x2F4F4F, 0xFF69B4};

class QZ_MultiVarObj {
public:
    static constexpr int kTitleLines = 16;

    QZ_MultiVarObj();
    virtual ~QZ_MultiVarObj();
    QZ_MultiVarObj(const QZ_MultiVarObj&) = delete;
    QZ_MultiVarObj& operator=(const QZ_MultiVarObj&) = delete;

    // ---- Shape ----
    // Makes room for nColumns x nRows (at least 3 x 100 when the block grows; a block that is large
    // enough is reshaped, never shrunk), zeroes every value, sets every column's style to 2 and log mode
    // to 0 and empties the column axis. Columns are rebuilt as fresh "Null" columns unless the shape
    // stays (same shape, or 0 x 0: names, units, ranges, tags and counts kept). The columns in use are
    // never changed; rows in use become 0 when the block is reallocated. A linked table is cleared
    // with Resize(0, 0). Returns 1, or 0 when memory runs out (the table is then left without a shape).
    int Resize(int nColumns, int nRows);
    int GetAllocatedColumns() const { return allocatedColumns_; }
    int GetAllocatedRows() const { return allocatedRows_; }

    // ---- Accessors ----
    // The column table (entry i = column i's values); null before the first shape.
    double** GetData() { return columnTable_.empty() ? nullptr : columnTable_.data(); }
    // The first of the allocated column descriptors; null before the first shape.
    QZ_Var1D* GetVars() { return columns_.get(); }
    // Column i, or null outside the allocated columns.
    QZ_Var1D* GetColumn(int i);
    int GetCount() const { return columnsInUse; }
    // "%02d:" of i + 1 and the name ("03:Amp"); "00: none" outside the columns in use.
    std::string GetColumnLabel(int i) const;

    // The column-axis variable (one value per column of a grid table); null before the first shape.
    QZ_Var1D* GetColumnAxis() { return columnAxis_.get(); }
    double* GetColumnAxisValues() { return columnAxisValues_.empty() ? nullptr : columnAxisValues_.data(); }
    // Replaces the column axis by m values (room is kept for at least the allocated columns), with the
    // name and unit and the range found from the values. Returns the variable, null when out of memory.
    QZ_Var1D* SetColumnAxis(const double* values, int m, const std::string& name, const std::string& unit);

    // The fitted curve drawn over the x-y plot: rows x points doubles (row 0 x, row 1 y), replacing an
    // older one; null before one is made or when out of memory.
    double** MakeFitCurve(int rows, int points);
    double** GetFitCurve() { return fitCurve_.get(); }
    int GetFitRowCount() const { return fitRowCount_; }
    int GetFitPointCount() const { return fitPointCount_; }

    // The linked second table (the result table of analyses, shown on the data sheet's second sheet):
    // created empty on first use and owned by this table, so every writer finds one.
    QZ_MultiVarObj& GetLinkedTable();
    // The linked table when one has been made, else null.
    QZ_MultiVarObj* FindLinkedTable() { return linked_.get(); }

    // ---- Whole-table operations (over the columns in use) ----
    // UpdateScaledValues of every column, with a range search where the column's auto-range flag is
    // set and useAutoRange is true.
    void UpdateDisplayValues(bool useAutoRange);
    void RefreshDisplayValues();
    // SetRange of the columns first .. last - 1 (first raised to 0, last lowered to the columns in use).
    void SetColumnRanges(double min, double max, int first, int last);
    void FindColumnRanges();
    // Maps column i to 0 .. 1 (nothing for a constant column or an index outside the columns in use).
    void NormalizeColumn(int i);
    // Keeps, in order, the rows whose value in column i lies within its display range; every column
    // in use gets the kept count, which is returned (rows in use untouched).
    int RemoveRowsOutsideRange(int i);
    // ClipToPrevious of column i within its display range; returns i.
    int ClipColumnToRange(int i);
    // Reorders the rows of every column in use by the key column's values.
    void SortRows(int keyColumn, bool descending);
    // False when a filtered column in use has a value outside its [min, max] at the row.
    bool RowPassesFilters(int row) const;

    // ---- Plot-data file (tables/plot_data_file.cpp) ----
    // Loads a ".HIS", ".CSV" (ending compared without case) or plot-data file. Returns the rows read;
    // 0 when the file cannot be opened, is not a plot-data file or has no column heading (the table is
    // then untouched).
    int ReadPlotData(const std::string& path);
    // Writes the table (selectedOnly = 1: only columns with a non-zero tag) to an open stream.
    // Returns 1, or 0 when the stream reports a write error.
    int WritePlotData(std::FILE* file, int selectedOnly);
    // Writes the file through a temporary one beside it; 1, or 0 when it cannot be written (an old
    // file of that name is then kept).
    int SavePlotData(const std::string& path, int selectedOnly);
    int ReadHistoryFile(const std::string& path);
    int ReadCsvFile(const std::string& path);

    // ---- Derived columns (tables/derived_columns.cpp) ----
    // The first column in use whose tag has bit 0 (X), bit 1 (Y) set, or whose name contains "eight";
    // -1 when none.
    int FindXColumn() const;
    int FindYColumn() const;
    int FindWeightColumn() const;
    // The rows first .. last (both inclusive) that the row filter keeps: all rows without a filtered
    // column; with one (the first, c), from the first row whose display value reaches c's display
    // minimum to the first row after it that reaches c's display maximum (or the last row). Values are
    // taken to increase with the row. An empty window has last < first.
    void GetFilterRowWindow(int& first, int& last);

    // Appending operations: the new column is the first free one, with column 0's sample count n;
    // they return the new columns in use, 0 when nothing was added (no free column, an invalid column).
    int AddScaledCopy(int column, float factor);
    int AddColumnSum(int first, int last, int tagValue);
    int AddCorrelation(int a, int b);
    int AddDerivative(int y);
    int AddIntegral(int y);
    int AddIndexColumn();
    int AddColumnsFromFile(const std::string& path);
    int RemoveColumn(int c);
    int RemoveUntaggedColumns();
    int Decimate(int first, int step);
    void TraceContourLine(QZ_MultiVarObj& out, float level);
    int StoreFilterFlags(int c);
    int AddCumulativeDeviation(int c);

    // Table fillers. They keep the table's shape (Resize(0, 0)) and write within it.
    int FillFromSeries(const double* values, int n, const std::string& name, const std::string& unit);
    int FillFromArrays(const double* const* values, int nColumns, int nRows, const std::string* names,
                       const std::string* units);

    // The tabulation family; sweeps are range texts "name=min,max,step" (core/value_sweep.h). Each
    // returns the columns in use (0 when the table has no room for them).
    int TabulateFunction(const TableFunction& f, const TabulationNames& names, const std::string& sweep);
    int TabulateFunctionPair(const TableFunction& f1, const TableFunction& f2, const TabulationNames& names,
                             const std::string& sweep);
    int TabulateOnRange(const TableArgsFunction& f, double* args, const TabulationNames& names,
                        const std::string& sweep);
    int TabulatePairOnArgument(const TableArgsFunction& f1, const TableArgsFunction& f2, double* args,
                               const TabulationNames& names, const std::string& sweep);
    int TabulateGrid(const TableArgsFunction& f, double* args, const TabulationNames& names,
                     const std::string& rowSweep, const std::string& columnSweep, int firstColumn);
    int TabulateGridSwapped(const TableArgsFunction& f, double* args, const TabulationNames& names,
                            const std::string& firstSweep, const std::string& secondSweep);
    int TabulateOnXColumn(const TableArgsFunction& f, double* args, const TabulationNames& names, double p,
                          int column, int add);
    int TabulateCallback(const TableCallback& f, void* context, int option, double* args,
                         const TabulationNames& names, const std::string& sweep);
    int AddCallbackColumn(const TableCallback& f, void* context, int option, double* args,
                          const TabulationNames& names, const std::string& sweep);
    int TabulateCallbackGrid(const TableCallback& f, void* context, int option, double* args,
                             const TabulationNames& names, const std::string& rowSweep,
                             const std::string& columnSweep);
    int TabulateCallbackGridSwapped(const TableCallback& f, void* context, int option, double* args,
                                    const TabulationNames& names, const std::string& firstSweep,
                                    const std::string& secondSweep);

    // ---- Fields the filling code sets ----
    // Columns counted from 0 that are part of the table (shown, plotted, written).
    int columnsInUse = 0;
    // Rows the filling code declares; each column's own count is what the operations use.
    int rowsInUse = 0;
    // Title and legend lines 0 .. titleCount - 1; the line at index titleCount, when it holds
    // "START_TIME", gives the origin of a time X column.
    std::string titles[kTitleLines];
    int titleCount = 1;
    // Subdivision of the cells of the grid image.
    int cellSubdivision = 1;
    // 0 x-y plot, 1 polar plot, any other value rose plot.
    int plotType = 0;
    QZ_Pal1C palette;
    // Radius of the plot symbols in page units (0.01 mm).
    float symbolSize = 50.0f;

    // Columns in use that exist (never more than the allocated columns).
    int UsedColumns() const;

private:
    int TabulateGridCommon(const TableArgsFunction& f, double* args, const TabulationNames& names,
                           const std::string& rowSweep, const std::string& columnSweep, int firstColumn,
                           bool swapped, bool callbackLabels);
    int FirstFreeColumn() const;
    int RowsOfColumnZero() const;
    int FinishDerivedColumn(int c, int n, const std::string& name);
    void CopyColumnDescriptor(int from, int to, int n);
    void ReleaseShape();
    bool RebuildDescriptors();

    int allocatedColumns_ = 0;
    int allocatedRows_ = 0;
    int fitPointCount_ = 0;
    int fitRowCount_ = 0;
    std::vector<double*> columnTable_;
    // The value block (blockSize_ doubles); never shrinks while the table has a shape.
    Buffer<double> block_;
    long long blockSize_ = 0;
    std::vector<double> columnAxisValues_;
    Array2DBuffer<double> fitCurve_;
    std::unique_ptr<QZ_Var1D[]> columns_;
    std::unique_ptr<QZ_Var1D> columnAxis_;
    std::unique_ptr<QZ_MultiVarObj> linked_;
};

// The column's auto-range flag (UpdateDisplayValues) and its setter.
int GetAutoRangeFlag(const QZ_Var1D& column);
void SetAutoRangeFlag(QZ_Var1D& column, int flag);
