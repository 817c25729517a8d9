/*
 * A column pair is turned into spectra or into a singular spectrum, and the results go into a
 * table that may be the source itself. Both functions therefore follow one order: check the input,
 * copy values, names and units aside, let the output be reshaped, then fill it and label its
 * columns. PowerSpectrum runs an FFT and an autoregressive fit side by side on the same copied
 * values. SingularSpectrum leaves the decomposition to QZ_SSA and afterwards restores the x column
 * and the axis labels.
 */
#include "wave/table_analyses.h"

#include "core/fft.h"
#include "core/spline.h"
#include "core/text.h"
#include "tables/multi_var.h"
#include "tables/table_window.h"
#include "wave/ssa.h"
#include "wave/tsana.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

int PowerSpectrum(QZ_MultiVarObj& /*table*/, QZ_Var1D& x, QZ_Var1D& y, int first, int last,
                  QZ_MultiVarObj& out) {
    if (!x.data || !y.data)
        return 0;
    if (!ClampRowWindow(std::min(x.count, y.count), first, last))
        return 0;
    const int n = last - first + 1;
    // The step comes from the first two rows of the window alone, so x is taken to be evenly
    // spaced. The finite test also catches a NaN step, which passes the comparison with 0.
    const double dt = x.data[first + 1] - x.data[first];
    if (!(dt != 0.0) || !std::isfinite(dt))
        return 0;
    const double window = x.data[last] - x.data[first];
    // x and y may be columns of out itself: read them before out is reshaped.
    const std::vector<double> values(y.data + first, y.data + last + 1);
    const std::string xUnit = x.unit, yName = y.name, yUnit = y.unit;

    // The transform length is the smallest power of two, at least 4, that holds the n values; the
    // rest stays zero. For n = 100, l is 128 and h is 64.
    int l = 4;
    while (l < n)
        l *= 2;
    const int h = l / 2;
    if (!out.Resize(6, h + 8))
        return 0;
    // Four1 works on interleaved pairs, so value i goes to slot 2i and its imaginary part stays 0.
    std::vector<double> buffer(2 * static_cast<std::size_t>(l), 0.0);
    for (int i = 0; i < n; ++i)
        buffer[2 * i] = values[i];
    QZ_FFT::Four1(buffer.data(), l, 1);

    double** d = out.GetData();
    double largestAsd = -1e20, largestPsd = -1e20;
    // The input is real, so the upper half of the transform mirrors the lower and h rows suffice.
    // Dividing by h rather than l counts both halves in the amplitude.
    for (int r = 0; r < h; ++r) {
        const double re = buffer[2 * r], im = buffer[2 * r + 1];
        const double p = re * re + im * im;
        d[2][r] = std::sqrt(p) * dt / h;
        d[3][r] = p * dt / (static_cast<double>(h) * h);
        d[5][r] = std::atan2(im, re) * 57.29577951308232;
        largestAsd = std::max(largestAsd, d[2][r]);
        largestPsd = std::max(largestPsd, d[3][r]);
    }
    // Zero frequency has no mirrored partner, so its doubled share is taken back. The maxima were
    // taken before this, so the axis tops can still reflect the unhalved row.
    d[2][0] /= 2.0;
    d[3][0] /= 2.0;
    // The axis top is the power of ten at or above the maximum: 0.03 gives 0.1.
    const double topAsd = std::pow(10.0, std::ceil(std::log10(largestAsd)));
    const double topPsd = std::pow(10.0, std::ceil(std::log10(largestPsd)));

    // Equal to 1 / (dt * l). With dt = 0.01 and h = 64 the rows are 0.78125 apart.
    const double df = 0.5 / (dt * h);
    for (int r = 0; r < h; ++r) {
        d[0][r] = r * df;
        // Row 0 has no finite period, so the length of the window stands in for it.
        d[1][r] = r > 0 ? 1.0 / (r * df) : window;
    }

    QZ_Ary_ series(n);
    for (int i = 1; i <= n; ++i)
        series.SetAt(i, values[i - 1]);
    QZ_TSanaAR ar;
    // The mean is removed for the autoregressive fit only; the FFT above used the values as they
    // were. The coefficient array's size and the last argument of FitArAic are both 50 and should
    // change together.
    QZ_TSana::RemoveMean(series, n, n);
    QZ_Ary_ coefficients(50);
    int order = 0;
    double variance = 0.0;
    // A failed fit does not fail the call: the FFT columns stand, and column 4 is not filled here.
    if (ar.FitArAic(series, n, coefficients, order, variance, 50))
        ar.ArPowerSpectrum(coefficients, order, nullptr, 0, variance, d[4], h, false, false);

    QZ_Var1D* v = out.GetVars();
    const std::string product = Format("%s x %s", yUnit.c_str(), xUnit.c_str());
    v[0].Setup(h, 0.0, NiceCeil(h * df), "Freq.", Format("1/%s", xUnit.c_str()), 0);
    v[1].Setup(h, 0.0, h, "Period", xUnit, 1);
    v[2].Setup(h, 0.0, topAsd, "ASD(fft)", product, 2);
    v[3].Setup(h, 0.0, topPsd, "PSD(fft)", product, 2);
    // The AR spectrum shares the FFT spectrum's axis top, so the two curves can be compared
    // directly.
    v[4].Setup(h, 0.0, topPsd, "PSD(AR)", product, 2);
    v[5].Setup(h, -180.0, 180.0, "Phase", "deg", 0);
    for (int c = 2; c <= 5; ++c)
        v[c].plotFlags = 2;
    out.columnsInUse = 6;
    out.titles[0] = Format("Power spectrum density of %s(%s)", yName.c_str(), yUnit.c_str());
    out.titleCount = 1;
    return 1;
}

QZ_MultiVarObj& SingularSpectrum(QZ_MultiVarObj& table, int xColumn, int yColumn, int mode) {
    const int used = table.UsedColumns();
    if (xColumn < 0 || yColumn < 0 || xColumn >= used || yColumn >= used)
        return table;
    QZ_Var1D& xv = table.GetVars()[xColumn];
    QZ_Var1D& yv = table.GetVars()[yColumn];
    // Never past either column.
    const int n = std::clamp(std::min(xv.count, yv.count), 0, table.GetAllocatedRows());
    if (n < 1 || !xv.data || !yv.data)
        return table;
    // Kept aside: the analysis reshapes this table.
    const std::vector<float> xs(xv.data, xv.data + n);
    const std::vector<float> ys(yv.data, yv.data + n);
    // xv and yv refer into the table that Analyse reshapes, so the labels and limits needed
    // afterwards are copied as well.
    const std::string xName = xv.name, xUnit = xv.unit, yName = yv.name, yUnit = yv.unit;
    const float xMin = static_cast<float>(xv.min), xMax = static_cast<float>(xv.max);
    const float yMin = static_cast<float>(yv.min), yMax = static_cast<float>(yv.max);

    // The window length m grows with the series and stops at 100: n = 60 gives 28, n = 150 gives
    // 50, n = 400 gives 100. For n of 5 or less it is 0 or negative, and Analyse is still called
    // with it.
    int m = n < 100 ? n / 2 - 2 : (n < 270 ? n / 3 : 100);
    QZ_SSA ssa;
    if (ssa.Analyse("", ys.data(), n, m, table, mode == 1) == 0)
        return table;
    // The x values return from the float copy, so they come back in single precision.
    double* column0 = table.GetData()[0];
    for (int i = 0; i < n; ++i)
        column0[i] = xs[i];
    QZ_Var1D* v = table.GetVars();
    v[0].Setup(n, xMin, xMax, xName, xUnit, 1);
    v[0].plotFlags = 2;
    v[1].Setup(n, yMin, yMax, yName, yUnit, 2);
    v[1].plotFlags = 2;
    if (table.titles[0].find("SSA of") == std::string::npos)
        table.titles[0] += Format("; SSA of %s, N=%d, M=%d", yName.c_str(), n, m);
    return table;
}
