/*
 * Appends columns computed from existing ones, removes or thins what a table holds, traces contour
 * lines, and fills tables by calling functions over sweeps given as text. The append operations
 * write into the first column past the used ones and then raise columnsInUse, many of them through
 * FinishDerivedColumn, which needs the values in place because it scans their range. Column 0 sets
 * the row count for much of this work, so code that may overwrite column 0 reads that count first.
 * The grid tabulators share TabulateGridCommon, which handles both orientations and both callback
 * types. A return of 0 generally means the request was refused, otherwise the new number of used
 * columns comes back.
 */
#include "tables/derived_columns.h"

#include "core/fft.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/value_sweep.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The descriptor fields that travel with a moved or copied column (not its line width, plot style,
// row-filter flag or colour).
void CopyDescriptor(const QZ_Var1D& from, QZ_Var1D& to) {
    // The count is taken as it stands, so a caller that copied fewer rows has to lower it
    // afterwards, as AddColumnsFromFile does.
    to.count = from.count;
    to.kind = from.kind;
    to.min = from.min;
    to.max = from.max;
    to.scale = from.scale;
    to.name = from.name;
    to.unit = from.unit;
    to.logMode = from.logMode;
    to.displayMin = from.displayMin;
    to.displayMax = from.displayMax;
    to.displayBase = from.displayBase;
    to.option1 = from.option1;
    to.option2 = from.option2;
    to.option3 = from.option3;
    to.tag = from.tag;
}

// "name,unit" split at its first comma.
void SplitNameUnit(const std::string& text, std::string& name, std::string& unit) {
    // Without a comma the whole text becomes the name and the unit stays empty. Later commas
    // belong to the unit: "a,b,c" gives name "a" and unit "b,c".
    const std::size_t comma = text.find(',');
    name = text.substr(0, comma);
    unit = comma == std::string::npos ? std::string() : text.substr(comma + 1);
}

// A sweep read with ParseRangeF: from min by step (times step when geometric) until a value reaches
// max, at most limit values. A geometric start below 1e-10 becomes 1e-10.
struct FloatSweep {
    float min = 0.0f;
    float max = 0.0f;
    float step = 0.0f;
    float unitFactor = 1.0f;
    bool geometric = false;
    std::vector<double> values;

    // The limit bounds the loop even when the step is zero and x stands still. With a limit of at
    // least 1 the sweep holds at least one value, which the tabulators rely on when they read rows
    // 0 and n - 1.
    FloatSweep(const std::string& text, int limit) {
        std::string unit;
        ParseRangeF(text.c_str(), min, max, step, &unitFactor, &geometric, &unit);
        // A geometric sweep multiplies, so a start of 0 would stay at 0 for the whole sweep.
        if (geometric && min < 1e-10f)
            min = 1e-10f;
        float x = min;
        while (static_cast<int>(values.size()) < limit) {
            // The value is stored before it is compared with max, so the last one may overshoot: 0
            // to 1 by 0.3 gives 0, 0.3, 0.6, 0.9, 1.2, while 1 to 100 times 10 ends exactly on
            // 100.
            values.push_back(x);
            if (x >= max)
                break;
            x = geometric ? x * step : x + step;
        }
    }
    int Count() const { return static_cast<int>(values.size()); }
    // Column 0 of a sweep that starts just above 0 is shown from 0.
    bool RangeFromZero() const { return max - min > 1.0f && min > 0.0f && min < 0.2f; }
};

} // namespace

// The slot just past the used columns, or -1 when the block is full. The append operations test
// for -1 before they touch the table.
int QZ_MultiVarObj::FirstFreeColumn() const {
    const int c = UsedColumns();
    return c < allocatedColumns_ ? c : -1;
}

// The count is clamped to the allocated rows, so loops over it stay inside the block even if the
// descriptor holds a larger or negative number.
int QZ_MultiVarObj::RowsOfColumnZero() const {
    return allocatedColumns_ > 0 ? std::clamp(columns_[0].count, 0, allocatedRows_) : 0;
}

// Moves the first n values and the descriptor of column from into column to.
void QZ_MultiVarObj::CopyColumnDescriptor(int from, int to, int n) {
    // Only n rows move; rows of the target column below them keep their old values.
    std::copy(columnTable_[from], columnTable_[from] + n, columnTable_[to]);
    CopyDescriptor(columns_[from], columns_[to]);
}

// ---------------------------------------------------------------------------------------------
// Finders and the row window

int QZ_MultiVarObj::FindXColumn() const {
    // Bit 1 of the tag marks an X column and bit 2 a Y column, so a column tagged 3 is found by
    // both searches. The first match wins, and an appended X column does not displace an earlier
    // one.
    for (int i = 0; i < UsedColumns(); ++i)
        if (columns_[i].tag & 1)
            return i;
    return -1;
}

int QZ_MultiVarObj::FindYColumn() const {
    for (int i = 0; i < UsedColumns(); ++i)
        if (columns_[i].tag & 2)
            return i;
    return -1;
}

int QZ_MultiVarObj::FindWeightColumn() const {
    // Leaving out the first letter lets the search match both "Weight" and "weight".
    for (int i = 0; i < UsedColumns(); ++i)
        if (columns_[i].name.find("eight") != std::string::npos)
            return i;
    return -1;
}

// Turns the first used column with an active filter into one contiguous row range; later filter
// columns are not consulted. Without a filter the range covers the rows of column 0. An empty
// result is expressed as last = first - 1, so a loop from first to last does nothing.
void QZ_MultiVarObj::GetFilterRowWindow(int& first, int& last) {
    const int n = RowsOfColumnZero();
    first = 0;
    last = n - 1;
    for (int c = 0; c < UsedColumns(); ++c) {
        QZ_Var1D& v = columns_[c];
        if (!v.filterActive)
            continue;
        // The limits are compared with the display values, so these are refreshed before they are
        // read.
        v.UpdateScaledValues(false, false);
        const int count = std::clamp(v.count, 0, allocatedRows_);
        const double* d = v.display;
        if (!d || count == 0) {
            first = 0;
            last = -1;
            return;
        }
        int j = 0;
        while (j < count && d[j] < v.displayMin)
            ++j;
        // No row reaches the lower limit: the window is empty and placed behind the last row.
        if (j == count) {
            first = count;
            last = count - 1;
            return;
        }
        // The scan runs until a value reaches displayMax, and that row still belongs to the
        // window. With limits 2 and 5, the values 1, 2, 3, 5, 7 give first = 1 and last = 3. If
        // the limit is not reached, the window ends at the last row.
        int k = j + 1;
        while (k < count && d[k] < v.displayMax)
            ++k;
        first = j;
        last = std::min(k, count - 1);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Appending operations

int QZ_MultiVarObj::AddScaledCopy(int column, float factor) {
    const int c = FirstFreeColumn();
    if (c < 0 || column < 0 || column >= UsedColumns())
        return 0;
    const int n = RowsOfColumnZero();
    for (int j = 0; j < n; ++j)
        columnTable_[c][j] = factor * columnTable_[column][j];
    // The name shows the factor to one decimal, so column 3 times 2.54 is called "[3]*2.5"; the
    // values use the full factor.
    return FinishDerivedColumn(c, n, Format("[%d]*%.1f", column, static_cast<double>(factor)));
}

// Adds up, row by row, the columns first to last whose tag equals tagValue exactly. This is not a
// bit test: a column tagged 3 is skipped when tagValue is 2.
int QZ_MultiVarObj::AddColumnSum(int first, int last, int tagValue) {
    const int c = FirstFreeColumn();
    if (c < 0)
        return 0;
    const int n = RowsOfColumnZero();
    double* out = columnTable_[c];
    std::fill_n(out, n, 0.0);
    int match = -1;
    // The upper bound c - 1 keeps the sum to used columns, so the column being written cannot be
    // added to itself. A range reaching outside the table is cut, not refused.
    for (int i = std::max(first, 0); i <= std::min(last, c - 1); ++i) {
        if (columns_[i].tag != tagValue)
            continue;
        for (int j = 0; j < n; ++j)
            out[j] += columnTable_[i][j];
        match = i;
    }
    QZ_Var1D& v = columns_[c];
    v.count = n;
    v.name = Format("Sum[%d, %d]", first, last);
    if (match >= 0) {
        const QZ_Var1D& m = columns_[match];
        v.SetRange(m.min, m.max);
        v.plotFlags = m.plotFlags;
        v.logMode = m.logMode;
        v.tag = m.tag;
    } else {
        // Nothing matched: a zero column that is neither X nor Y.
        v.FindRange();
        v.tag = 0;
    }
    columnsInUse = c + 1;
    return columnsInUse;
}

int QZ_MultiVarObj::AddCorrelation(int a, int b) {
    const int c = FirstFreeColumn();
    const int used = UsedColumns();
    if (c < 0 || a < 0 || a >= used || b < 0 || b >= used)
        return 0;
    const int n = RowsOfColumnZero();
    // The correlation writes two places past the largest power of two below n.
    std::vector<double> result(static_cast<std::size_t>(n) + 2, 0.0);
    QZ_FFT::Correlate(columnTable_[a], columnTable_[b], n, result.data());
    // The extra two places stay in the scratch buffer; writing the correlation straight into the
    // column could run past its allocated rows.
    std::copy(result.begin(), result.begin() + n, columnTable_[c]);
    return FinishDerivedColumn(c, n, Format("CC[%d, %d]", a, b));
}

// Differentiates column y against the X column. End rows take the slope of their single interval,
// inner rows the plain mean of the slopes on both sides, not weighted by interval length. X = 0,
// 1, 3 with Y = 0, 2, 3 has slopes 2 and 0.5 and gives 2, 1.25, 0.5. Neighbouring X values must
// differ, since their difference is the divisor.
int QZ_MultiVarObj::AddDerivative(int y) {
    const int x = FindXColumn();
    const int c = FirstFreeColumn();
    if (x < 0 || c < 0 || y < 0 || y >= UsedColumns())
        return 0;
    const int n = RowsOfColumnZero();
    const double* X = columnTable_[x];
    const double* Y = columnTable_[y];
    double* out = columnTable_[c];
    auto slope = [&](int j) { return (Y[j + 1] - Y[j]) / (X[j + 1] - X[j]); };
    // A slope needs two rows; a single row gets 0 instead of reading beyond the data.
    if (n < 2) {
        std::fill_n(out, n, 0.0);
    } else {
        out[0] = slope(0);
        for (int j = 1; j <= n - 2; ++j)
            out[j] = 0.5 * (slope(j) + slope(j - 1));
        out[n - 1] = slope(n - 2);
    }
    return FinishDerivedColumn(c, n, Format("d[%d]/d[%d]", y, x));
}

int QZ_MultiVarObj::AddIntegral(int y) {
    const int x = FindXColumn();
    const int c = FirstFreeColumn();
    if (x < 0 || c < 0 || y < 0 || y >= UsedColumns())
        return 0;
    const int n = RowsOfColumnZero();
    const double* X = columnTable_[x];
    const double* Y = columnTable_[y];
    double* out = columnTable_[c];
    // Trapezoidal running integral of y dx.
    double sum = 0.0;
    // The first row is 0, and the last row holds the integral over the whole column. X = 0, 1, 3
    // with Y = 0, 2, 4 gives 0, 1, 7. Where X falls, the interval counts negatively.
    for (int j = 0; j < n; ++j) {
        if (j > 0)
            sum += 0.5 * (Y[j] + Y[j - 1]) * (X[j] - X[j - 1]);
        out[j] = sum;
    }
    return FinishDerivedColumn(c, n, Format("Int([%d]*d[%d])", y, x));
}

int QZ_MultiVarObj::AddIndexColumn() {
    const int c = FirstFreeColumn();
    if (c < 0)
        return 0;
    const int n = RowsOfColumnZero();
    for (int j = 0; j < n; ++j)
        columnTable_[c][j] = j;
    return FinishDerivedColumn(c, n, std::string(1, '#'));
}

// Appends the leading columns of a plot file, as many as fit in the free columns. The row count of
// this table stays: longer file columns are cut, and shorter ones are filled with zeros down to
// row n. Returns 0 when the file yields nothing or no column is free.
int QZ_MultiVarObj::AddColumnsFromFile(const std::string& path) {
    // The file is read into a separate table, so a failed read leaves this one unchanged.
    QZ_MultiVarObj scratch;
    if (scratch.ReadPlotData(path) == 0)
        return 0;
    const int used = UsedColumns();
    const int room = allocatedColumns_ - used;
    const int take = std::min(scratch.UsedColumns(), room);
    if (take <= 0)
        return 0;
    const int n = RowsOfColumnZero();
    const int m = std::min(n, scratch.RowsOfColumnZero());
    for (int s = 0; s < take; ++s) {
        double* out = columnTable_[used + s];
        std::copy(scratch.columnTable_[s], scratch.columnTable_[s] + m, out);
        std::fill(out + m, out + n, 0.0);
        CopyDescriptor(scratch.columns_[s], columns_[used + s]);
        // The file's count, but never more rows than were copied into this table.
        columns_[used + s].count = std::min(scratch.columns_[s].count, n);
    }
    columnsInUse = used + take;
    return columnsInUse;
}

// Closes the gap by shifting the later columns one place left. With five used columns, removing
// column 1 moves 2 to 1, 3 to 2 and 4 to 3, and four remain.
int QZ_MultiVarObj::RemoveColumn(int c) {
    const int used = UsedColumns();
    if (c < 0 || c >= used)
        return 0;
    // Read before the shift, because removing column 0 replaces the descriptor that holds this
    // count.
    const int n = RowsOfColumnZero();
    // The order must ascend: each column is copied left before its own slot is overwritten by the
    // next one.
    for (int i = c; i + 1 < used; ++i)
        CopyColumnDescriptor(i + 1, i, n);
    columnsInUse = used - 1;
    return columnsInUse;
}

// Keeps the columns with a nonzero tag, in their order, and packs them to the left. Tags 1, 0, 2,
// 0, 2 leave old columns 0, 2 and 4 as columns 0, 1 and 2. The result is 0 both when there was
// nothing to remove and when no tagged column exists; in the second case the table ends up with no
// used columns.
int QZ_MultiVarObj::RemoveUntaggedColumns() {
    const int used = UsedColumns();
    int tagged = 0;
    for (int c = 0; c < used; ++c)
        if (columns_[c].tag != 0)
            ++tagged;
    if (tagged == used)
        return 0;
    const int n = RowsOfColumnZero();
    int k = 0;
    for (int c = 0; c < used; ++c) {
        if (columns_[c].tag == 0)
            continue;
        // k never exceeds c, so a copy goes left over a column that has already been handled;
        // equal indexes need no copy.
        if (k != c)
            CopyColumnDescriptor(c, k, n);
        ++k;
    }
    columnsInUse = k;
    return k;
}

// Keeps row first and each step-th row after it, in place, for the used columns. With 8 rows,
// first = 1 and step = 3 keep rows 1, 4 and 7 as rows 0, 1 and 2. A first row beyond the data
// leaves a column with count 0.
int QZ_MultiVarObj::Decimate(int first, int step) {
    if (step < 1)
        return 0;
    first = std::max(first, 0);
    for (int c = 0; c < UsedColumns(); ++c) {
        double* v = columnTable_[c];
        const int count = std::clamp(columns_[c].count, 0, allocatedRows_);
        int k = 0;
        // The 64-bit index keeps j + step from overflowing when the step is close to the int
        // limit. Since k never passes j, no value is overwritten before it is read.
        for (std::int64_t j = first; j < count; j += step)
            v[k++] = v[j];
        columns_[c].count = k;
    }
    return 1;
}

// For a grid whose column 0 holds the row coordinate and whose columns 1 to k belong to the points
// of columnAxis_, writes one contour point per grid column: the axis value and the interpolated
// row coordinate where the column first meets the level. Later crossings in the same column are
// ignored. The output must be another table, since it is resized while the grid is still needed.
void QZ_MultiVarObj::TraceContourLine(QZ_MultiVarObj& out, float level) {
    if (&out == this || !columnAxis_ || allocatedColumns_ < 1)
        return;
    columnAxis_->UpdateScaledValues(false, false);
    columns_[0].UpdateScaledValues(false, false);
    // Column 0 is no grid column, so at most allocatedColumns_ - 1 axis points have data.
    const int k = std::clamp(columnAxis_->count, 0, allocatedColumns_ - 1);
    if (!out.Resize(2, k))
        return;
    double* outX = out.columnTable_[0];
    double* outY = out.columnTable_[1];
    const double* axis = columnAxis_->display;
    const double* Y = columns_[0].display;
    for (int g = 1; g <= k; ++g) {
        const int r = g - 1;
        outX[r] = axis ? axis[r] : 0.0;
        QZ_Var1D& column = columns_[g];
        column.UpdateScaledValues(false, false);
        const double* v = column.display;
        const int count = std::clamp(column.count, 0, allocatedRows_);
        if (!v || !Y)
            continue;
        for (int j = 1; j < count; ++j) {
            // A positive product means both rows lie on the same side of the level. A zero product
            // counts as a crossing, so a value exactly on the level is found. Values 1 and 3 at
            // rows 10 and 20 cross level 2.5 at 10 + 10 * 1.5 / 2 = 17.5.
            if ((level - v[j - 1]) * (level - v[j]) > 0)
                continue;
            const double dv = v[j] - v[j - 1];
            // A flat pair at the level would divide zero by zero: its first row is the crossing.
            outY[r] = dv != 0.0 ? Y[j - 1] + (Y[j] - Y[j - 1]) * (level - v[j - 1]) / dv : Y[j - 1];
            break;
        }
    }
    out.columnsInUse = 2;
    out.columns_[0].Setup(k, columnAxis_->displayMin, columnAxis_->displayMax, columnAxis_->name,
                          columnAxis_->unit, 1);
    out.columns_[1].Setup(k, columns_[0].displayMin, columns_[0].displayMax, columns_[0].name,
                          columns_[0].unit, 2);
}

int QZ_MultiVarObj::StoreFilterFlags(int c) {
    if (c < 0 || c >= allocatedColumns_)
        return columnsInUse;
    const int n = RowsOfColumnZero();
    // The flags are collected aside because column c may itself be a filter column; writing into
    // it during the loop could change the result for later rows.
    std::vector<double> flags(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        flags[j] = RowPassesFilters(j) ? 1.0 : 0.0;
    std::copy(flags.begin(), flags.end(), columnTable_[c]);
    columns_[c].Setup(n, 0.0, 1.0, "selFlag", " ", 0);
    columns_[c].plotFlags = 1;
    return columnsInUse;
}

// Sums the deviations from the mean from the last row upwards, so row j holds the sum over rows j
// to N - 1. The values 1, 2, 6 have mean 3 and give 0, 2, 3; the first row is 0 apart from
// rounding.
int QZ_MultiVarObj::AddCumulativeDeviation(int c) {
    const int used = UsedColumns();
    const int slot = FirstFreeColumn();
    if (c < 0 || c >= used || slot < 0)
        return 0;
    const int N = std::clamp(columns_[c].count, 0, allocatedRows_);
    const double* x = columnTable_[c];
    double mean = 0.0;
    for (int i = 0; i < N; ++i)
        mean += x[i];
    if (N > 0)
        mean /= N;
    double* out = columnTable_[slot];
    double sum = 0.0;
    for (int j = N - 1; j >= 0; --j) {
        sum += x[j] - mean;
        out[j] = sum;
    }
    columns_[slot].Setup(N, columns_[c].min, columns_[c].max, "Trace", " ", 2);
    columnsInUse = slot + 1;
    return columnsInUse;
}

// ---------------------------------------------------------------------------------------------
// Table fillers

int QZ_MultiVarObj::FillFromSeries(const double* values, int n, const std::string& name,
                                   const std::string& unit) {
    // The table keeps its shape, so it needs one with two columns.
    if (allocatedColumns_ < 2)
        return 0;
    Resize(0, 0);
    columnsInUse = 2;
    const int rows = values ? std::clamp(n, 0, allocatedRows_) : 0;
    for (int i = 0; i < rows; ++i) {
        // The X column numbers the values from 1.
        columnTable_[0][i] = i + 1;
        columnTable_[1][i] = values[i];
    }
    titles[0] = "Function:" + name + "," + unit;
    titleCount = 1;
    columns_[0].Setup(rows, 0.0, n, " ", " ", 1);
    columns_[1].SetAutoRange(rows, name, unit, 2);
    return 2;
}

int QZ_MultiVarObj::FillFromArrays(const double* const* values, int nColumns, int nRows,
                                   const std::string* names, const std::string* units) {
    Resize(0, 0);
    columnsInUse = std::clamp(nColumns, 0, allocatedColumns_);
    const int rows = std::clamp(nRows, 0, allocatedRows_);
    for (int i = 0; i < columnsInUse; ++i) {
        // A null entry skips the copy, but the column still gets its descriptor.
        if (values && values[i])
            std::copy(values[i], values[i] + rows, columnTable_[i]);
        columns_[i].SetAutoRange(rows, names ? names[i] : std::string(), units ? units[i] : std::string(),
                                 i == 0 ? 1 : 2);
    }
    titleCount = 0;
    return columnsInUse;
}

// ---------------------------------------------------------------------------------------------
// Tabulation

int QZ_MultiVarObj::TabulateFunction(const TableFunction& f, const TabulationNames& names,
                                     const std::string& sweep) {
    // At least one row is needed so that the sweep is not empty and rows 0 and n - 1 can be read
    // below.
    if (!f || allocatedColumns_ < 3 || allocatedRows_ < 1)
        return 0;
    Resize(0, 0);
    const FloatSweep s(sweep, allocatedRows_);
    const int n = s.Count();
    for (int i = 0; i < n; ++i) {
        const double x = s.values[i];
        const double y = f(x);
        // The function receives the sweep value as parsed; the unit factor enters only the stored
        // X value.
        columnTable_[0][i] = s.unitFactor * x;
        columnTable_[1][i] = y;
        columnTable_[2][i] = 1.0 / y;
    }
    columns_[0].Setup(n, columnTable_[0][0], columnTable_[0][n - 1], names.first, " ", 1);
    if (s.RangeFromZero())
        columns_[0].min = 0.0;
    columns_[1].SetAutoRange(n, names.second, " ", 2);
    columns_[2].SetAutoRange(n, "1/Y", " ", 2);
    titles[0] = Format("Function:%s(%s)", names.second.c_str(), names.first.c_str());
    titleCount = 1;
    columnsInUse = 3;
    return columnsInUse;
}

int QZ_MultiVarObj::TabulateFunctionPair(const TableFunction& f1, const TableFunction& f2,
                                         const TabulationNames& names, const std::string& sweep) {
    if (!f1 || !f2 || allocatedColumns_ < 5 || allocatedRows_ < 1)
        return 0;
    Resize(0, 0);
    const FloatSweep s(sweep, allocatedRows_);
    const int n = s.Count();
    for (int i = 0; i < n; ++i) {
        const double x = s.values[i];
        // The functions receive the value times the unit factor, while column 0 keeps the value as
        // parsed.
        const double y1 = f1(s.unitFactor * x);
        const double y2 = f2(s.unitFactor * x);
        columnTable_[0][i] = x;
        columnTable_[1][i] = y1;
        columnTable_[2][i] = y2;
        columnTable_[3][i] = 1.0 / y1;
        columnTable_[4][i] = 1.0 / y2;
    }
    columns_[0].Setup(n, columnTable_[0][0], columnTable_[0][n - 1], names.first, " ", 1);
    if (s.RangeFromZero())
        columns_[0].min = 0.0;
    columns_[1].SetAutoRange(n, names.second, " ", 2);
    columns_[2].SetAutoRange(n, names.third, " ", 2);
    columns_[3].SetAutoRange(n, "1/Fun1", " ", 2);
    columns_[4].SetAutoRange(n, "1/Fun2", " ", 2);
    titles[0] = Format("Function-1:%s(%s)", names.second.c_str(), names.first.c_str());
    titles[1] = Format("Function-2:%s(%s)", names.third.c_str(), names.first.c_str());
    titleCount = 2;
    columnsInUse = 5;
    return columnsInUse;
}

int QZ_MultiVarObj::TabulateOnRange(const TableArgsFunction& f, double* args, const TabulationNames& names,
                                    const std::string& sweep) {
    if (!f || allocatedRows_ < 1)
        return 0;
    double local[2] = {0.0, 0.0};
    // Without caller arguments a local pair of zeros is used, so a function that reads args[1]
    // finds 0. A caller's array has its first entry overwritten and keeps the last sweep value
    // after the return.
    double* a = args ? args : local;
    const QZ_Range r(sweep, 10000);
    const int n = r.count;
    // Reshapes the block for the sweep; one that cannot give two such columns grows.
    const int rows = n + 10;
    Resize(allocatedRows_ / rows, rows);
    if (allocatedColumns_ < 2 || allocatedRows_ < rows)
        if (!Resize(2, rows))
            return 0;
    for (int i = 0; i < n; ++i) {
        const double x = r.GetValue(i);
        a[0] = x;
        columnTable_[0][i] = x;
        columnTable_[1][i] = f(a);
    }
    std::string variable, variableUnit, function, functionUnit;
    SplitNameUnit(names.first, variable, variableUnit);
    SplitNameUnit(names.second, function, functionUnit);
    columns_[0].Setup(n, r.GetValue(0), r.GetValue(n - 1), variable, variableUnit, 1);
    columns_[1].SetAutoRange(n, function, functionUnit, 2);
    titles[0] = Format("Function:%s(%s)", function.c_str(), variable.c_str());
    titleCount = 1;
    columnsInUse = 2;
    return columnsInUse;
}

int QZ_MultiVarObj::TabulatePairOnArgument(const TableArgsFunction& f1, const TableArgsFunction& f2,
                                           double* args, const TabulationNames& names,
                                           const std::string& sweep) {
    if (!f1 || !f2 || allocatedColumns_ < 3 || allocatedRows_ < 1)
        return 0;
    double local[2] = {0.0, 0.0};
    double* a = args ? args : local;
    Resize(0, 0);
    const FloatSweep s(sweep, allocatedRows_);
    const int n = s.Count();
    for (int i = 0; i < n; ++i) {
        const double x = s.values[i];
        a[0] = s.unitFactor * x;
        columnTable_[0][i] = x;
        columnTable_[1][i] = f1(a);
        columnTable_[2][i] = f2(a);
    }
    columns_[0].Setup(n, columnTable_[0][0], columnTable_[0][n - 1], names.first, " ", 1);
    if (s.RangeFromZero())
        columns_[0].min = 0.0;
    columns_[1].SetAutoRange(n, names.second, " ", 2);
    columns_[2].SetAutoRange(n, names.third, " ", 2);
    titles[0] = Format("Function-1:%s(%s)", names.second.c_str(), names.first.c_str());
    titles[1] = Format("Function-2:%s(%s)", names.third.c_str(), names.first.c_str());
    titleCount = 2;
    columnsInUse = 3;
    return columnsInUse;
}

// The grid members. Not swapped: the row sweep runs down column 0 (args[0]) and the column sweep
// across the columns after firstColumn (args[1]). Swapped: the second sweep runs down the rows and
// the first across, args[0] still taking the first sweep's value.
int QZ_MultiVarObj::TabulateGridCommon(const TableArgsFunction& f, double* args, const TabulationNames& names,
                                       const std::string& rowSweep, const std::string& columnSweep,
                                       int firstColumn, bool swapped, bool callbackLabels) {
    firstColumn = std::max(firstColumn, 0);
    if (!f || allocatedRows_ < 1 || firstColumn + 1 >= allocatedColumns_ || !columnAxis_)
        return 0;
    double local[2] = {0.0, 0.0};
    double* a = args ? args : local;
    const QZ_Range rows(rowSweep, allocatedRows_);
    // Grid columns lie to the right of firstColumn: with 12 allocated columns and firstColumn = 4,
    // at most 7 fit, in columns 5 to 11.
    const QZ_Range across(columnSweep, allocatedColumns_ - 1 - firstColumn);
    // A grid behind existing columns must keep them, so the table is reset only when the grid
    // starts at the left edge.
    if (firstColumn == 0)
        Resize(0, 0);
    const bool styled = !swapped && !callbackLabels;
    const std::int16_t style = columnsInUse < 30 ? 2 : 4;
    const int nr = rows.count;
    const int nc = across.count;
    for (int i = 0; i < nr; ++i) {
        const double ri = rows.GetValue(i);
        columnTable_[0][i] = ri;
        for (int j = 1; j <= nc; ++j) {
            const double cj = across.GetValue(j - 1);
            // For row value 2 and column value 30, both with scale 1, the call is f(2, 30)
            // unswapped and f(30, 2) swapped.
            a[0] = swapped ? cj * across.scale : ri * rows.scale;
            a[1] = swapped ? ri * rows.scale : cj * across.scale;
            columnTable_[firstColumn + j][i] = f(a);
        }
    }

    const std::string& rowName = swapped ? names.second : names.first;
    const std::string& columnName = swapped ? names.first : names.second;
    const std::string& function = names.third;
    QZ_Range exportColumns = across;
    QZ_Range exportRows = rows;
    exportColumns.ExportToVar(*columnAxis_, columnName, "", 0);
    exportRows.ExportToVar(columns_[0], rowName, "", 1);
    if (styled) {
        columns_[0].plotFlags = style;
        columnAxis_->plotFlags = style;
    }

    double lo = 1e30;
    double hi = -1e30;
    for (int j = 1; j <= nc; ++j) {
        QZ_Var1D& v = columns_[firstColumn + j];
        // FindRange relies on the count, so it is set first. The joint range of the grid columns
        // is collected here and then given to each of them, which puts the curves on one common
        // scale.
        v.count = nr;
        v.FindRange();
        lo = std::min(lo, v.min);
        hi = std::max(hi, v.max);
    }
    lo = NiceFloor(lo);
    hi = NiceCeil(hi);
    const double* axis = columnAxis_->data;
    for (int j = 1; j <= nc; ++j) {
        const double value = axis ? axis[j - 1] : across.GetValue(j - 1);
        std::string label;
        // Small values switch to exponent form because four decimals would lose them: 0.00002
        // would read 0.0000 and is written as 2.00e-05.
        if (callbackLabels)
            label = Format("%s(%s)|%s=%f", function.c_str(), rowName.c_str(), columnName.c_str(), value);
        else if (swapped || std::fabs(value) < 0.0001)
            label = Format("%s(%s)|%s=%.2e", function.c_str(), rowName.c_str(), columnName.c_str(), value);
        else
            label = Format("%s(%s)|%s=%.4f", function.c_str(), rowName.c_str(), columnName.c_str(), value);
        QZ_Var1D& v = columns_[firstColumn + j];
        v.Setup(nr, lo, hi, label, " ", 2);
        if (styled)
            v.plotFlags = style;
    }

    titles[0] = Format("Function: %s(%s)|%s)", function.c_str(), rowName.c_str(), columnName.c_str());
    titleCount = 1;
    columnsInUse = firstColumn + nc + 1;
    if (styled)
        columnAxis_->plotFlags = nc <= 30 ? 1 : 2;
    return columnsInUse;
}

int QZ_MultiVarObj::TabulateGrid(const TableArgsFunction& f, double* args, const TabulationNames& names,
                                 const std::string& rowSweep, const std::string& columnSweep,
                                 int firstColumn) {
    return TabulateGridCommon(f, args, names, rowSweep, columnSweep, firstColumn, false, false);
}

int QZ_MultiVarObj::TabulateGridSwapped(const TableArgsFunction& f, double* args,
                                        const TabulationNames& names, const std::string& firstSweep,
                                        const std::string& secondSweep) {
    return TabulateGridCommon(f, args, names, secondSweep, firstSweep, 0, true, false);
}

// Evaluates f at the X values already in column 0, converted by that column's unit, with p as the
// second argument. With add equal to 1 the results are added to what the column holds, so repeated
// calls can build a sum; other values of add overwrite it.
int QZ_MultiVarObj::TabulateOnXColumn(const TableArgsFunction& f, double* args, const TabulationNames& names,
                                      double p, int column, int add) {
    if (!f || column < 0 || column >= allocatedColumns_)
        return 0;
    double local[2] = {0.0, 0.0};
    double* a = args ? args : local;
    const int n = RowsOfColumnZero();
    const double factor = GetUnitFactor(columns_[0].unit.c_str());
    double* out = columnTable_[column];
    for (int j = 0; j < n; ++j) {
        a[0] = columnTable_[0][j] * factor;
        a[1] = p;
        const double y = f(a);
        out[j] = add == 1 ? out[j] + y : y;
    }
    columns_[column].SetAutoRange(
        n, Format("%s(%s)|%s=%f", names.third.c_str(), names.first.c_str(), names.second.c_str(), p), "", 2);
    // Only the slot directly behind the used columns extends the table; writing to a column
    // already in use leaves the number unchanged.
    if (column == columnsInUse)
        ++columnsInUse;
    titles[0] =
        Format("Function: %s(%s)|%s)", names.third.c_str(), names.first.c_str(), names.second.c_str());
    titleCount = 1;
    return columnsInUse;
}

int QZ_MultiVarObj::TabulateCallback(const TableCallback& f, void* context, int option, double* args,
                                     const TabulationNames& names, const std::string& sweep) {
    if (!f || allocatedColumns_ < 2 || allocatedRows_ < 1)
        return 0;
    double local[2] = {0.0, 0.0};
    double* a = args ? args : local;
    Resize(0, 0);
    QZ_Range r(sweep, allocatedRows_);
    const int n = r.count;
    for (int i = 0; i < n; ++i) {
        a[0] = r.GetValue(i) * r.scale;
        columnTable_[1][i] = f(context, option, a);
    }
    // The loop fills column 1 alone; column 0 and its descriptor come from the sweep itself.
    r.ExportToVar(columns_[0], names.first, "", 1);
    columns_[1].SetAutoRange(n, names.second, " ", 2);
    titles[0] = Format("Function:%s(%s)", names.second.c_str(), names.first.c_str());
    titleCount = 1;
    columnsInUse = 2;
    return columnsInUse;
}

// Adds a further curve to a table that already has its X values. The arguments are read from
// column 0; the sweep text supplies just the row count and the scale, so it should be the one that
// filled column 0.
int QZ_MultiVarObj::AddCallbackColumn(const TableCallback& f, void* context, int option, double* args,
                                      const TabulationNames& names, const std::string& sweep) {
    const int c = FirstFreeColumn();
    if (!f || c < 0 || allocatedRows_ < 1)
        return 0;
    double local[2] = {0.0, 0.0};
    double* a = args ? args : local;
    const QZ_Range r(sweep, allocatedRows_);
    const int n = std::min(r.count, allocatedRows_);
    for (int i = 0; i < n; ++i) {
        a[0] = columnTable_[0][i] * r.scale;
        columnTable_[c][i] = f(context, option, a);
    }
    columns_[c].SetAutoRange(n, names.second, " ", 2);
    // The title is extended, not replaced: "Function:f(x)" becomes "Function:f(x), g(x)".
    titles[0] += Format(", %s(%s)", names.second.c_str(), names.first.c_str());
    columnsInUse = c + 1;
    return columnsInUse;
}

int QZ_MultiVarObj::TabulateCallbackGrid(const TableCallback& f, void* context, int option, double* args,
                                         const TabulationNames& names, const std::string& rowSweep,
                                         const std::string& columnSweep) {
    // The test has to come before the wrapping: the lambda passed on is a valid function even when
    // f is empty, so the check in TabulateGridCommon would not catch it.
    if (!f)
        return 0;
    return TabulateGridCommon([&](double* a) { return f(context, option, a); }, args, names, rowSweep,
                              columnSweep, 0, false, true);
}

int QZ_MultiVarObj::TabulateCallbackGridSwapped(const TableCallback& f, void* context, int option,
                                                double* args, const TabulationNames& names,
                                                const std::string& firstSweep,
                                                const std::string& secondSweep) {
    if (!f)
        return 0;
    // The sweeps change places here because the common routine expects the row sweep first, and in
    // the swapped layout the second sweep runs down the rows.
    return TabulateGridCommon([&](double* a) { return f(context, option, a); }, args, names, secondSweep,
                              firstSweep, 0, true, true);
}

// A derived column: its count, its name and its range; it becomes the last used column.
int QZ_MultiVarObj::FinishDerivedColumn(int c, int n, const std::string& name) {
    // The column must be the first free one, since the number of used columns is set to c + 1 and
    // a lower c would drop the columns behind it.
    QZ_Var1D& v = columns_[c];
    v.count = n;
    v.name = name;
    v.FindRange();
    columnsInUse = c + 1;
    return columnsInUse;
}
