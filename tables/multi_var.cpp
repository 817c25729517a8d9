/*
 * Manages one block of doubles cut into equal column slices, and operations that rewrite those
 * slices in place. Resize chooses the capacity, and RebuildDescriptors points columnTable_ and the
 * descriptors in columns_ at the same slices, so these and block_ have to change together. Filling
 * code then sets columnsInUse and the column counts. Table-wide operations loop up to UsedColumns,
 * and those that move values cut the count to allocatedRows_, so neither field can lead them past
 * the block.
 */
#include "tables/multi_var.h"

#include "core/array_alloc.h"
#include "core/signal.h"
#include "core/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr int kMinGrowColumns = 3;
constexpr int kMinGrowRows = 100;

} // namespace

// The auto-range flag is the variable's display flag, the one AttachData takes.
int GetAutoRangeFlag(const QZ_Var1D& column) {
    return column.displayFlag;
}
void SetAutoRangeFlag(QZ_Var1D& column, int flag) {
    column.displayFlag = flag;
}

QZ_MultiVarObj::QZ_MultiVarObj() {
    palette.SetScale(palette.Minimum(), palette.Maximum(), palette.FirstHue(), palette.SecondHue(), 8);
}

QZ_MultiVarObj::~QZ_MultiVarObj() {
    ReleaseShape();
    linked_.reset();
}

// columnsInUse is left alone, because UsedColumns gives 0 once no column is allocated. The fit
// curve and the linked table are not part of the shape and survive. shrink_to_fit follows clear
// because clear alone keeps a vector's memory.
void QZ_MultiVarObj::ReleaseShape() {
    columnTable_.clear();
    columnTable_.shrink_to_fit();
    block_.reset();
    blockSize_ = 0;
    columnAxisValues_.clear();
    columnAxisValues_.shrink_to_fit();
    columns_.reset();
    columnAxis_.reset();
    allocatedColumns_ = 0;
    allocatedRows_ = 0;
}

// columnsInUse is a public field and may be out of step with the shape: 5 with 3 allocated columns
// gives 3, a negative value gives 0.
int QZ_MultiVarObj::UsedColumns() const {
    return std::clamp(columnsInUse, 0, allocatedColumns_);
}

// Descriptors of a new shape: fresh "Null" columns over the block, a fresh column axis.
bool QZ_MultiVarObj::RebuildDescriptors() {
    const int C = allocatedColumns_;
    const int R = allocatedRows_;
    // Descriptors go before the arrays they point into. After a false return the members may be
    // half built, so the caller has to call ReleaseShape.
    columns_.reset();
    columnAxis_.reset();
    columnTable_.clear();
    columnAxisValues_.clear();
    try {
        columnAxisValues_.assign(static_cast<std::size_t>(C), 0.0);
        columnTable_.assign(static_cast<std::size_t>(C), nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    columnAxis_.reset(new (std::nothrow) QZ_Var1D);
    if (C > 0)
        columns_.reset(new (std::nothrow) QZ_Var1D[static_cast<std::size_t>(C)]);
    if (!columnAxis_ || (C > 0 && !columns_))
        return false;
    columnAxis_->SetDataAutoRange(" ", " ", columnAxisValues_.empty() ? nullptr : columnAxisValues_.data(),
                                  nullptr, C, kVarReal, kLogNone, 0);
    for (int i = 0; i < C; ++i) {
        // With R = 100, column 2 starts at element 200; the product is taken in 64 bits because it
        // may exceed an int. Without a block, as after Resize(5, 0) on a new table, the entry is
        // null.
        columnTable_[i] = block_ ? block_.get() + static_cast<std::int64_t>(i) * R : nullptr;
        columns_[i].AttachData("Null", " ", columnTable_[i], nullptr, R, kVarReal, 0.0, 50.0, 1.0, kLogNone,
                               0);
        // AttachData was given all R rows as room; the count goes to 0 because the column holds no
        // samples yet.
        columns_[i].count = 0;
    }
    return true;
}

int QZ_MultiVarObj::Resize(int nColumns, int nRows) {
    nColumns = std::max(nColumns, 0);
    nRows = std::max(nRows, 0);
    std::int64_t C = allocatedColumns_;
    std::int64_t R = allocatedRows_;
    bool freshBlock = false;

    if (nColumns != C || nRows != R) {
        // Widened before multiplying, so that two large int arguments cannot overflow.
        const std::int64_t asked = static_cast<std::int64_t>(nColumns) * nRows;
        if (asked > C * R) {
            // Grows: the old values are not carried over.
            block_.reset();
            blockSize_ = 0;
            columnTable_.clear();
            rowsInUse = 0;
            R = std::max(nRows, kMinGrowRows);
            C = std::max(nColumns, kMinGrowColumns);
            // The old block is already released, so the two never occupy memory together; a
            // failure here therefore loses the old table as well.
            block_ = MakeBuffer<double>(static_cast<std::uint64_t>(C * R));
            if (!block_) {
                ReleaseShape();
                return 0;
            }
            blockSize_ = C * R;
            freshBlock = true;
        } else if (nColumns > C) {
            // Reshapes within the block: from 3 x 100, a request for 6 x 40 gives 6 columns of 300
            // / 6 = 50 rows. The quotient cannot fall below nRows, because the requested product
            // fits, and the divisor is at least 1 because it exceeds C.
            R = (C * R) / nColumns;
            C = nColumns;
        } else if (nRows > R) {
            C = (C * R) / nRows;
            R = nRows;
        }
        allocatedColumns_ = static_cast<int>(C);
        allocatedRows_ = static_cast<int>(R);
        // A 0 x 0 request clears values but keeps the descriptors. Any other size that differs
        // from the allocated one rebuilds them, even if the shape ends up the same: 2 x 50 in a 3
        // x 100 table resets the column names.
        if (nColumns > 0 || nRows > 0) {
            if (!RebuildDescriptors()) {
                ReleaseShape();
                return 0;
            }
        }
    }

    for (int i = 0; i < allocatedColumns_; ++i) {
        QZ_Var1D& column = columns_[i];
        column.plotFlags = 2;
        column.logMode = kLogNone;
        // A kept block still holds old values, possibly past a column's count too, so the full
        // allocated height is cleared.
        if (!freshBlock && columnTable_[i])
            std::fill_n(columnTable_[i], allocatedRows_, 0.0);
    }
    // A table that never had a shape has no column axis yet.
    if (columnAxis_)
        columnAxis_->Setup(0, 0.0, 0.0, " ", " ", 0);
    // The linked table keeps its own columns and passes the clearing on to a table linked to it in
    // turn.
    if (linked_)
        linked_->Resize(0, 0);
    return 1;
}

QZ_Var1D* QZ_MultiVarObj::GetColumn(int i) {
    // Checked against the allocated columns, not those in use, so a column can be set up before
    // columnsInUse is raised.
    if (i < 0 || i >= allocatedColumns_ || !columns_)
        return nullptr;
    return &columns_[i];
}

std::string QZ_MultiVarObj::GetColumnLabel(int i) const {
    if (i < 0 || i >= UsedColumns())
        return "00: none";
    // Ten digits, the colon and the final null need 12 characters at most.
    char number[16];
    std::snprintf(number, sizeof number, "%02d:", i + 1);
    return std::string(number) + columns_[i].name;
}

QZ_Var1D* QZ_MultiVarObj::SetColumnAxis(const double* values, int m, const std::string& name,
                                        const std::string& unit) {
    m = std::max(m, 0);
    const int room = std::max(m, allocatedColumns_);
    // The new axis and its store are completed before the old ones are released. Running out of
    // memory in these steps leaves the old axis in use, and values may point into the current axis
    // values.
    std::unique_ptr<QZ_Var1D> axis(new (std::nothrow) QZ_Var1D);
    std::vector<double> store;
    try {
        store.assign(static_cast<std::size_t>(room), 0.0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!axis)
        return nullptr;
    if (values && m > 0)
        std::copy(values, values + m, store.begin());
    columnAxis_.reset();
    columnAxisValues_.swap(store);
    columnAxis_ = std::move(axis);
    // Attached over the whole room so that a later sweep of up to the allocated columns fits.
    columnAxis_->SetDataAutoRange(name, unit, columnAxisValues_.empty() ? nullptr : columnAxisValues_.data(),
                                  nullptr, room, kVarReal, kLogNone, 0);
    // With m = 5 and 8 allocated columns the store has 8 entries, the last three zero. The count
    // drops to 5 before FindRange so that this padding stays out of the range.
    columnAxis_->count = m;
    columnAxis_->FindRange();
    return columnAxis_.get();
}

double** QZ_MultiVarObj::MakeFitCurve(int rows, int points) {
    // The old curve goes first, so a call with a zero size just removes it. The counts are set
    // only after the allocation worked and are 0 whenever there is no curve.
    fitCurve_.reset();
    fitRowCount_ = 0;
    fitPointCount_ = 0;
    if (rows <= 0 || points <= 0)
        return nullptr;
    fitCurve_.reset(AllocDouble2D(rows, points));
    if (fitCurve_) {
        fitRowCount_ = rows;
        fitPointCount_ = points;
    }
    return fitCurve_.get();
}

QZ_MultiVarObj& QZ_MultiVarObj::GetLinkedTable() {
    // A new linked table has no shape yet; a writer has to call Resize on it before filling it.
    if (!linked_)
        linked_ = std::make_unique<QZ_MultiVarObj>();
    return *linked_;
}

// ---------------------------------------------------------------------------------------------
// Whole-table operations

void QZ_MultiVarObj::UpdateDisplayValues(bool useAutoRange) {
    for (int i = 0; i < UsedColumns(); ++i)
        columns_[i].UpdateScaledValues(useAutoRange && GetAutoRangeFlag(columns_[i]) != 0, false);
}

void QZ_MultiVarObj::RefreshDisplayValues() {
    for (int i = 0; i < UsedColumns(); ++i)
        columns_[i].UpdateScaledValues(false, false);
}

void QZ_MultiVarObj::SetColumnRanges(double min, double max, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, UsedColumns());
    for (int i = first; i < last; ++i)
        columns_[i].SetRange(min, max);
}

void QZ_MultiVarObj::FindColumnRanges() {
    for (int i = 0; i < UsedColumns(); ++i)
        columns_[i].FindRange();
}

void QZ_MultiVarObj::NormalizeColumn(int i) {
    if (i < 0 || i >= UsedColumns())
        return;
    QZ_Var1D& column = columns_[i];
    const int n = std::clamp(column.count, 0, allocatedRows_);
    double* v = columnTable_[i];
    // FindRange widens a constant column's span to 1; such a column is left as it is.
    if (n < 1 || !v || *std::max_element(v, v + n) - *std::min_element(v, v + n) < 1e-30)
        return;
    column.FindRange();
    const double span = column.max - column.min;
    if (span < 1e-30)
        return;
    // For values 2, 4, 6 with a range of 2 to 6, g is 0.25 and the results are 0, 0.5, 1. The loop
    // still needs the old column.min, so SetRange comes after it.
    const double g = 1.0 / span;
    for (int j = 0; j < n; ++j)
        v[j] = (v[j] - column.min) * g;
    column.SetRange(0.0, 1.0);
}

int QZ_MultiVarObj::RemoveRowsOutsideRange(int i) {
    if (i < 0 || i >= UsedColumns())
        return 0;
    const double lo = columns_[i].displayMin;
    const double hi = columns_[i].displayMax;
    const int used = UsedColumns();
    const int n = std::clamp(columns_[i].count, 0, allocatedRows_);
    const double* key = columnTable_[i];
    int k = 0;
    for (int j = 0; j < n; ++j) {
        const double v = key[j];
        // Written as a negated pair so that a NaN, which fails both comparisons, drops its row.
        if (!(lo <= v && v <= hi))
            continue;
        // Rows move down in place; k never passes j, so key values not yet tested are still
        // intact. For key values 5, 12, 7 and a display range of 0 to 10, row 2 moves to row 1 and
        // k ends at 2.
        if (k != j)
            for (int c = 0; c < used; ++c)
                columnTable_[c][k] = columnTable_[c][j];
        ++k;
    }
    for (int c = 0; c < used; ++c)
        columns_[c].count = k;
    return k;
}

int QZ_MultiVarObj::ClipColumnToRange(int i) {
    // The index comes back for an invalid column too, so the result is no sign of success.
    if (i < 0 || i >= UsedColumns())
        return i;
    QZ_Var1D& column = columns_[i];
    ClipToPrevious(columnTable_[i], std::clamp(column.count, 0, allocatedRows_), column.displayMin,
                   column.displayMax);
    return i;
}

void QZ_MultiVarObj::SortRows(int keyColumn, bool descending) {
    const int used = UsedColumns();
    if (keyColumn < 0 || keyColumn >= used)
        return;
    const int n = std::clamp(columns_[keyColumn].count, 0, allocatedRows_);
    if (n < 1)
        return;
    std::vector<int> index(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        index[j] = j;
    double* key = columnTable_[keyColumn];
    // Sorts the key column itself and carries index along: keys 3, 1, 2 become 1, 2, 3 with index
    // 1, 2, 0, the old row of each value. Other columns are rebuilt from index through a copy,
    // since writing in place would overwrite values still to be read.
    SortDoubleWithIndex(n, key, index.data());
    std::vector<double> work(static_cast<std::size_t>(n));
    for (int c = 0; c < used; ++c) {
        double* v = columnTable_[c];
        if (c == keyColumn) {
            if (descending)
                std::reverse(v, v + n);
            continue;
        }
        std::copy(v, v + n, work.begin());
        // Descending order reads index from the back: in the example above, values 30, 10, 20 of
        // another column become 30, 20, 10. Rows past the key column's count stay where they are.
        for (int j = 0; j < n; ++j)
            v[j] = work[index[descending ? n - 1 - j : j]];
    }
}

bool QZ_MultiVarObj::RowPassesFilters(int row) const {
    for (int i = 0; i < UsedColumns(); ++i) {
        const QZ_Var1D& column = columns_[i];
        if (!column.filterActive)
            continue;
        // Compares with min and max, both inclusive, whereas RemoveRowsOutsideRange uses the
        // display limits. The row has to satisfy each active filter and passes when none is
        // active.
        const double v = column.GetMagnitude(row);
        if (v < column.min || v > column.max)
            return false;
    }
    return true;
}
