/*
 * Fits a model to a table by trying each node of a two- or three-parameter grid and refining the
 * smallest misfit between nodes. Both public fits pass through GridSearchFit, which fills the
 * misfit grid, searches it, writes it to a file if a dump path is set, and only then frees it. The
 * refined parameters go back into values before the model runs again for the fit and error
 * columns, so values is working storage as well as input. The dump path is shared state that stays
 * in force for later fits until it is set again.
 */
#include "ae/grid_search_fit.h"

#include "ae/grid_minima.h"
#include "core/array_alloc.h"
#include "core/grid_file.h"
#include "core/text.h"
#include "core/value_sweep.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A function-local static is built on first use, so the path can be set even from the initialisers
// of other globals. The setter, the getter and the fit share this one string.
std::string& DumpPath() {
    static std::string path;
    return path;
}

// The sweep value at a fractional node position: the minimum before the first node, the maximum
// beyond the last one.
double SweepValueAt(const QZ_Range& sweep, double position) {
    // Between nodes the value is linear: with 10 at node 2 and 14 at node 3, position 2.25 gives
    // 11. Position -0.1 has floor -1 and gives the minimum.
    const double q = std::floor(position);
    if (q < 0)
        return sweep.min;
    // The value list holds one step beyond the last value, so the last node interpolates too.
    const int i = static_cast<int>(q);
    if (i < sweep.count)
        return sweep.GetValue(i) + (sweep.GetValue(i + 1) - sweep.GetValue(i)) * (position - q);
    return sweep.max;
}

int GridSearchFit(QZ_MultiVarObj& table, TableModelFunction model, double* values, double* result, int np,
                  int constantIndex, const QZ_Range* ranges, int dims) {
    for (int i = 0; i < dims; ++i)
        if (ranges[i].count < 1)
            return -1;
    FitPlacement at;
    if (!PlaceFitColumns(table, 2, at))
        return -1;
    const int n = at.n;
    // Taken after PlaceFitColumns, because the columns at.f and at.f + 1 are written through it
    // below.
    double** d = table.GetData();
    // Compared with 0 and not 1, since the remainder of a negative odd number is -1 in C++.
    const bool logarithmic = static_cast<long long>(std::floor(values[constantIndex + np])) % 2 != 0;
    const int n1 = ranges[0].count, n2 = ranges[1].count, n3 = dims == 3 ? ranges[2].count : 1;
    // One block with the first parameter fastest, as the minimum search and the volume file take it.
    double*** volume = AllocDouble3D(n3, n2, n1);
    if (!volume)
        return -1;
    double* grid = volume[0][0];
    // Overwrites values[0] with each row's x and takes the parameters from values[1] on, which
    // must be set before the call. In logarithmic form a model of 200 against a y of 20 counts as
    // 1.
    auto misfit = [&] {
        double sum = 0;
        for (int r = 0; r < n; ++r) {
            values[0] = d[at.x][r];
            const double m = model(values);
            sum +=
                logarithmic ? std::fabs(std::log10(m) - std::log10(d[at.y][r])) : std::fabs(m - d[at.y][r]);
        }
        return sum;
    };
    double largest = 0.0;
    std::size_t smallest = 0;
    for (int k = 0; k < n3; ++k)
        for (int j = 0; j < n2; ++j)
            for (int i = 0; i < n1; ++i) {
                values[1] = ranges[0].GetValue(i);
                values[2] = ranges[1].GetValue(j);
                if (dims == 3)
                    values[3] = ranges[2].GetValue(k);
                // The loops visit cells in storage order. With n1 = 4 and n2 = 3, node (1, 2, 1)
                // is cell 1 + 4 (2 + 3) = 21; cell 0 is filled before it is compared, and the
                // first of equal misfits stays the smallest.
                const std::size_t cell =
                    i + static_cast<std::size_t>(n1) * (j + static_cast<std::size_t>(n2) * k);
                grid[cell] = misfit();
                largest = std::max(largest, grid[cell]);
                if (grid[cell] < grid[smallest])
                    smallest = cell;
            }
    // Without a local minimum the search sets no position: the smallest node stands in.
    double refined[9] = {static_cast<double>(smallest % n1), static_cast<double>(smallest / n1 % n2),
                         static_cast<double>(smallest / (static_cast<std::size_t>(n1) * n2))};
    int status = 0, count = 0, minima[10];
    if (dims == 3) {
        FindGridMinima3D(grid, n1, n2, n3, refined, status, count, minima);
    } else {
        // The 2-D search puts second derivatives from element 2 on, so it gets its own array,
        // seeded with the smallest node in case it sets no position.
        double refined2[5] = {refined[0], refined[1]};
        FindGridMinima2D(grid, n1, n2, refined2, status, count, minima);
        refined[0] = refined2[0];
        refined[1] = refined2[1];
    }
    const std::string& dump = DumpPath();
    if (!dump.empty()) {
        // The factor that takes the largest misfit to 10000, such as 40 for 250; a grid of zeros
        // keeps 1.
        const float scale = largest > 0.0 ? static_cast<float>(10000.0 / largest) : 1.0f;
        if (dims == 3) {
            WriteVolumeFile(dump, volume, n1, n2, n3, scale);
        } else {
            // Row pointers into the same block; no cell is copied.
            std::vector<double*> rows(static_cast<std::size_t>(n2));
            for (int j = 0; j < n2; ++j)
                rows[j] = grid + static_cast<std::size_t>(j) * n1;
            WriteGridFile(dump, rows.data(), n1, n2, scale);
        }
    }
    FreeArray3D(volume, n3);

    // Parameters beyond the swept ones keep their input value. Writing back to values[i + 1]
    // matters: it still holds the last node of the sweep, and the model below reads it.
    for (int i = 0; i < np; ++i) {
        result[i] = i < dims ? SweepValueAt(ranges[i], refined[i]) : values[i + 1];
        result[np + i] = 0.0;
        values[i + 1] = result[i];
    }
    double* fit = d[at.f];
    double* err = d[at.f + 1];
    for (int r = 0; r < n; ++r) {
        values[0] = d[at.x][r];
        fit[r] = model(values);
        err[r] = d[at.y][r] - fit[r];
    }
    const FitQuality q = MeasureFit(d[at.y], err, 0, n, np);
    QZ_Var1D* v = table.GetVars();
    const QZ_Var1D& yv = v[at.y];
    v[at.f].Setup(n, yv.min, yv.max, "*Fit", yv.unit, 2);
    v[at.f].plotFlags = 1;
    // The error axis is centred on zero with the same span as Y: 10 to 50 gives -20 to 20.
    const double half = (yv.max - yv.min) / 2.0;
    v[at.f + 1].Setup(n, -half, half, "*Fit_Err", yv.unit, 2);
    v[at.f + 1].plotFlags = 1;
    if (status != 0)
        AddTitleLine(table, Format("Fitting: Grid searching bad(%d). SE=%.6f, R^2=%.2f, AIC=%.2f", status,
                                   q.se, q.r2, q.aic));
    else
        AddTitleLine(table,
                     Format("Fitting: Grid searching fine. SE=%.6f, R^2=%.2f, AIC=%.2f", q.se, q.r2, q.aic));
    return status;
}

} // namespace

void SetGridFitDumpPath(const std::string& path) {
    DumpPath() = path;
}

const std::string& GetGridFitDumpPath() {
    return DumpPath();
}

int FitByGridSearch3(QZ_MultiVarObj& table, TableModelFunction model, double* values, double* result, int np,
                     int constantIndex, const QZ_Range ranges[3]) {
    return GridSearchFit(table, model, values, result, np, constantIndex, ranges, 3);
}

int FitByGridSearch2(QZ_MultiVarObj& table, TableModelFunction model, double* values, double* result, int np,
                     int constantIndex, const QZ_Range ranges[2]) {
    return GridSearchFit(table, model, values, result, np, constantIndex, ranges, 2);
}
