// Grid spectra and the elevation histogram, written into data tables for plotting.
//
// Cell spacings in metres count 110000 m a degree: (North - South) 110000 / Ydim down the columns and
// (East - West) 110000 cos(mid-latitude) / Xdim along the rows. Frequencies are (k + 1) / (N spacing)
// for bin k, one bin above its power, so that the first one can stand on a logarithmic axis.

#include "maps/dem.h"

#include "core/array_alloc.h"
#include "core/fft.h"
#include "core/numerics/fft2d.h"
#include "core/spline.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kMetresPerDegree = 110000.0;

// Starts at 2, so a transform length is at least 2 and its half at least 1: 5 gives 8, and 8 stays
// 8.
int PowerOfTwoAtLeast(int n) {
    int p = 2;
    while (p < n)
        p *= 2;
    return p;
}

// Columns draw together towards the poles, hence the cosine, taken once at the middle latitude for
// the whole grid. 1000 columns across one degree are 110 m apart at the equator and 55 m at 60
// degrees.
float RowSpacing(const DemHeader& h) {
    const double phi = 0.5 * (h.North + h.South) * 0.017453292519943295;
    return static_cast<float>((h.East - h.West) * kMetresPerDegree * std::cos(phi) / h.Xdim);
}

float ColumnSpacing(const DemHeader& h) {
    return static_cast<float>((h.North - h.South) * kMetresPerDegree / h.Ydim);
}

float Frequency(int k, int n, float spacing) {
    return static_cast<float>((k + 1.0) / n) / spacing;
}

} // namespace

// Counts the scaled heights in bins of equal width, then divides by the number counted, so that
// column 1 holds the fraction of cells in a bin and not a density per metre.
int QZ_Dem::ElevationHistogram(QZ_MultiVarObj* table) {
    if (header_.Xdim == 0 || !rows_ || !table)
        return 0;
    const int hiInt = static_cast<int>(std::ceil(header_.Zmax));
    const int loInt = static_cast<int>(std::floor(header_.Zmin));
    const float hi = static_cast<float>(hiInt);
    const float lo = static_cast<float>(loInt);
    float e = NiceFloor((hi - lo) / 100.0f);
    // A range of one integer value has no width to divide: one bin a unit wide.
    if (!(e > 0.0f))
        e = 1.0f;
    // The + 2 leaves room for a height equal to hi and one spare bin above it. From 0 to 250 with
    // e = 2, n is 127: height 250 falls in bin 125 and bin 126 stays empty.
    const int n = static_cast<int>((hi - lo) / e + 2);
    // The counts are added to column 1 without clearing it, so it has to be zero after this call.
    if (!table->Resize(2, n))
        return 0;
    table->columnsInUse = 2;
    double** col = table->GetData();
    for (int r = 0; r < header_.Ydim; ++r) {
        const float* row = rows_[r];
        for (int c = 0; c < header_.Xdim; ++c) {
            const float v = row[c] * header_.Zs;
            // Voids and cells outside the range would fall outside the bins.
            if (!(v >= lo && v <= hi))
                continue;
            const int k = static_cast<int>(std::floor((v - lo) / e));
            if (k >= 0 && k < n)
                col[1][k] += 1.0;
        }
    }
    float total = 0.0f;
    for (int k = 0; k < n; ++k)
        total += static_cast<float>(col[1][k]);
    const float factor = 1.0f / total;
    for (int k = 0; k < n; ++k) {
        col[0][k] = lo + e * (k + 0.5);
        col[1][k] *= factor;
    }
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(n, lo, hi, "Z", "m", 1);
    vars[1].Setup(n, 0.0, 1.0, "p", "", 2);
    table->titles[0] = "Elevation distribution";
    table->titleCount = 1;
    return 1;
}

// Averages the power spectra of every fourth row and of every fourth column. Both are padded to
// one common length and so have the same number of bins, but their cell spacings differ: column 0
// holds the frequencies of the row spectrum in column 1, and column 3 those of the column spectrum
// in column 2.
int QZ_Dem::MeanLinePsd(QZ_MultiVarObj* table) {
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    if (nx == 0 || !rows_ || !table)
        return 0;
    const int n = PowerOfTwoAtLeast(std::max(nx, ny));
    // The input is real, so the upper half of the transform mirrors the lower and is left out. A
    // 600 by 400 grid gives n = 1024 and 512 bins.
    const int half = n / 2;
    std::vector<double> buffer(2 * static_cast<std::size_t>(n));
    if (!table->Resize(4, half))
        return 0;
    double** col = table->GetData();
    // Adds the power of the series of `count` values read by at(j) to the column.
    auto addPower = [&](int count, auto at, double* power) {
        // The buffer still holds the previous line's transform. Clearing it zeroes the imaginary
        // parts and the padding past count, which the loop below does not write.
        std::fill(buffer.begin(), buffer.end(), 0.0);
        for (int j = 0; j < count; ++j)
            buffer[2 * j] = at(j);
        QZ_FFT::Four1(buffer.data(), n, 1);
        for (int k = 0; k < half; ++k)
            power[k] += (buffer[2 * k] * buffer[2 * k] + buffer[2 * k + 1] * buffer[2 * k + 1]) / n;
    };
    int rowsUsed = 0;
    // Counts the lines taken, because the step of 4 rounds up: 10 rows give rows 0, 4 and 8, and
    // the mean divides by 3.
    for (int r = 0; r < ny; r += 4, ++rowsUsed)
        addPower(
            nx, [&](int j) { return rows_[r][j]; }, col[1]);
    int columnsUsed = 0;
    for (int c = 0; c < nx; c += 4, ++columnsUsed)
        addPower(
            ny, [&](int j) { return rows_[j][c]; }, col[2]);

    const float dx = RowSpacing(header_);
    const float dy = ColumnSpacing(header_);
    const float rowFactor = 1.0f / rowsUsed;
    const float columnFactor = 1.0f / columnsUsed;
    double smallest = 1e20;
    double largest = -1e20;
    for (int k = 0; k < half; ++k) {
        col[0][k] = Frequency(k, n, dx);
        col[3][k] = Frequency(k, n, dy);
        col[1][k] *= rowFactor;
        col[2][k] *= columnFactor;
        // The limits come from the row spectrum alone and serve both spectra, which puts the two
        // curves on one scale.
        smallest = std::min(smallest, col[1][k]);
        largest = std::max(largest, col[1][k]);
    }
    table->columnsInUse = 4;
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(half, NiceFloor(col[0][0]), NiceCeil(col[0][half - 1]), "f", "1/m", 1);
    vars[1].Setup(half, NiceFloor(smallest), NiceCeil(largest), "PSD_x", "", 2);
    vars[2].Setup(half, NiceFloor(smallest), NiceCeil(largest), "PSD_y", "", 2);
    vars[3].Setup(half, NiceFloor(col[3][0]), NiceCeil(col[3][half - 1]), "f_y", "1/m", 0);
    for (int i = 0; i < 4; ++i)
        vars[i].logMode = 1;
    table->titles[0] = "Mean power spectrum density";
    table->titleCount = 1;
    return 1;
}

// Transforms the whole grid at once and tabulates log10 of the power relative to the
// zero-frequency bin. Column 0 holds the y frequencies; each later column belongs to one x
// frequency, with its rows running over y.
int QZ_Dem::Psd2D(QZ_MultiVarObj* table) {
    const int xdim = header_.Xdim;
    const int ydim = header_.Ydim;
    if (xdim == 0 || !rows_ || !table)
        return 0;
    const int nx = PowerOfTwoAtLeast(xdim);
    const int ny = PowerOfTwoAtLeast(ydim);
    // A complex cell takes two neighbouring doubles, so a row is 2 nx long. Only the real parts
    // inside the grid are written below; the imaginary parts and the padding rely on the array
    // arriving zeroed.
    std::unique_ptr<double*[], void (*)(double**)> f(AllocDouble2D(ny, 2 * nx),
                                                     [](double** a) { FreeArray2D(a); });
    if (!f)
        return 0;
    for (int r = 0; r < ydim; ++r)
        for (int c = 0; c < xdim; ++c)
            f[r][2 * c] = rows_[r][c];
    {
        std::vector<int> ip(static_cast<std::size_t>(std::sqrt(static_cast<double>(std::max(nx, ny)))) + 5);
        std::vector<double> w(static_cast<std::size_t>(std::max(nx / 2, ny / 2)) + 2);
        ip[0] = 0;
        QZ_FFT2D().ComplexFft2D(ny, 2 * nx, 1, f.get(), ip.data(), w.data());
    }
    const int hx = nx / 2;
    const int hy = ny / 2;
    // Keeps every p-th bin, without averaging, until neither side exceeds 512. With nx = 4096 and
    // ny = 2048 the halves are 2048 and 1024, p ends at 4, and the table gets 512 columns by 256
    // rows.
    int p = 2;
    while (std::max(hx, hy) / p >= 513)
        p *= 2;
    const int columns = hx / p;
    const int rowsOut = hy / p;
    if (!table->Resize(columns + 1, rowsOut))
        return 0;
    double** col = table->GetData();
    auto power = [&](int ky, int kx) {
        return f[ky][2 * kx] * f[ky][2 * kx] + f[ky][2 * kx + 1] * f[ky][2 * kx + 1];
    };
    // The zero-frequency power is the squared sum of the heights. No other bin can exceed it when
    // the heights share one sign, so the logarithms then stay at or below 0. The 1e-30 turns a bin
    // without power into -30 instead of minus infinity.
    const double p0 = power(0, 0);
    for (int ky = 0; ky < p * rowsOut; ky += p)
        for (int kx = 0; kx < p * columns; kx += p)
            col[kx / p + 1][ky / p] = std::log10(power(ky, kx) / p0 + 1e-30);
    // The power lambda reads f by reference, so it must not be called after this.
    f.reset();

    const float dx = RowSpacing(header_);
    const float dy = ColumnSpacing(header_);
    for (int ky = 0; ky < p * rowsOut; ky += p)
        col[0][ky / p] = Frequency(ky, ny, dy);
    std::vector<double> axis(static_cast<std::size_t>(std::max(columns, 1)));
    for (int kx = 0; kx < p * columns; kx += p)
        axis[kx / p] = Frequency(kx, nx, dx);
    table->columnsInUse = columns + 1;
    QZ_Var1D* vars = table->GetVars();
    // A padded width of 2 has hx = 1 and leaves no columns, so axis[columns - 1] would lie before
    // the array.
    if (columns > 0) {
        if (QZ_Var1D* a = table->SetColumnAxis(axis.data(), columns, "f", "1/m"))
            a->Setup(columns, NiceFloor(axis[0]), NiceCeil(axis[columns - 1]), "f", "1/m", 1);
    }
    if (rowsOut > 0)
        vars[0].Setup(rowsOut, NiceFloor(col[0][0]), NiceCeil(col[0][rowsOut - 1]), "f", "1/m", 1);
    for (int i = 1; i <= columns; ++i)
        vars[i].Setup(rowsOut, -15.0, 0.0, "PSD", "", 2);
    table->titles[0] = "Mean power spectrum density";
    table->titles[1] = "PSD";
    table->titleCount = 1;
    return 1;
}
