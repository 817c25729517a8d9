/*
 * Edits column samples in place. Components turns a column's kind into the number of doubles per
 * sample; First and SetFirst use it as the stride, so the value edits change the first component
 * alone, while row deletion moves whole samples. Switching the log mode or copying a style leaves
 * the samples as they are.
 */
#include "tables/sheet_edits.h"

#include "core/numeric_var.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int Components(const QZ_Var1D& v) {
    if (v.kind == kVarReal)
        return 1;
    return v.kind >= kVarVector3 ? 3 : 2;
}

double First(const QZ_Var1D& v, int i) {
    return v.data[static_cast<std::size_t>(i) * Components(v)];
}

void SetFirst(QZ_Var1D& v, int i, double value) {
    v.data[static_cast<std::size_t>(i) * Components(v)] = value;
}

} // namespace

bool DeleteTableRow(QZ_MultiVarObj& table, int sample) {
    bool changed = false;
    for (int c = 0; c < table.UsedColumns(); ++c) {
        QZ_Var1D* v = table.GetColumn(c);
        if (!v || !v->data || sample < 0 || sample >= v->count)
            continue;
        const int k = Components(*v);
        double* at = v->data + static_cast<std::size_t>(sample) * k;
        // Whole samples move, k doubles each: with count 5 and sample 1, 3 x k doubles shift down.
        // For the last sample the length is zero and only the count falls.
        std::memmove(at, at + k, sizeof(double) * static_cast<std::size_t>(v->count - sample - 1) * k);
        --v->count;
        changed = true;
    }
    return changed;
}

bool NormalizeSpan(QZ_Var1D& column, int first, int last) {
    if (!column.data || first < 0 || last < 0 || first >= column.count || last >= column.count)
        return false;
    // Both ends are read before the loop, which overwrites them. With first after last the
    // direction turns: first = 5, last = 2 makes sample 5 zero and sample 2 one.
    const double a = First(column, first);
    const double b = First(column, last);
    if (b == a)
        return false;
    for (int i = std::min(first, last); i <= std::max(first, last); ++i)
        SetFirst(column, i, (First(column, i) - a) / (b - a));
    return true;
}

void FoldDegrees(QZ_Var1D& column) {
    for (int i = 0; column.data && i < column.count; ++i)
        if (First(column, i) > 180.0)
            SetFirst(column, i, First(column, i) - 360.0);
    column.SetRange(-180.0, 180.0);
}

void SetSampleValue(QZ_Var1D& column, int sample, double value) {
    if (column.data && sample >= 0 && sample < column.count)
        SetFirst(column, sample, value);
}

void CopyColumnStyle(const QZ_Var1D& from, QZ_Var1D& to) {
    to.kind = from.kind;
    to.logMode = from.logMode;
    to.plotFlags = from.plotFlags;
}

int ToggleLogScale(QZ_Var1D& column) {
    column.logMode = column.logMode == kLogNone ? kLogDecimal : kLogNone;
    if (column.logMode == kLogNone)
        return 0;
    if (column.max >= column.min && column.min < 1e-20 && column.max > 0.0) {
        // For max = 2500, log10 is about 3.4, ceil gives 4, and min becomes 10^-1 = 0.1.
        column.min = std::pow(10.0, std::ceil(std::log10(column.max)) - 5.0);
        return 1;
    }
    if (column.max < column.min && column.max < 1e-20 && column.min > 0.0) {
        column.max = std::pow(10.0, std::ceil(std::log10(column.min)) - 5.0);
        return 2;
    }
    return 0;
}

std::uint32_t HeadingCycleColor(int k, int nY) {
    double step = nY > 0 ? 11.0 / nY : 1.0;
    if (step < 1.0)
        step = 1.0;
    // With nY = 4 the step is 2.75 and k = 1 .. 4 give entries 1, 4, 7, 10. k = 0 gives -1, and %
    // keeps that sign, hence the added 11.
    int i = static_cast<int>(std::floor(k * step - 1.0)) % 11;
    if (i < 0)
        i += 11;
    return CurveColorCycle[i];
}
