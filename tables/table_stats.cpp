/*
 * Fills result tables in a common sequence: check the arguments, make room, compute straight into
 * the arrays from GetData, then describe the columns with Setup and write the titles. A column has
 * the same index in GetData and GetVars, so numbers, range and style must be kept in step. The
 * array pointers are fetched after the Resize that shapes the table. AddPowerSpectra works
 * differently: it never resizes but appends to the table as it stands, so free columns and rows
 * must already be there.
 */
#include "tables/table_stats.h"

#include "core/fft.h"
#include "core/numerics/model_functions.h"
#include "core/numerics/statistics.h"
#include "core/simple_stats.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/value_sweep.h"
#include "tables/multi_var.h"
#include "tables/table_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Style(QZ_Var1D& v, int plotFlags) {
    v.plotFlags = static_cast<std::int16_t>(plotFlags);
}

} // namespace

int ProbabilityDensity(QZ_MultiVarObj& table, QZ_Var1D& column, int first, int last, QZ_MultiVarObj& out,
                       double lo, double hi, int nBins, int fit) {
    if (nBins < 1 || !(lo != hi) || !column.data)
        return 0;
    if (!ClampRowWindow(column.count, first, last))
        return 0;
    if (lo > hi)
        std::swap(lo, hi);
    const double w = (hi - lo) / nBins;

    std::vector<double> counts(static_cast<std::size_t>(nBins), 0.0);
    std::vector<double> counted;
    for (int row = first; row <= last; ++row) {
        if (!table.RowPassesFilters(row))
            continue;
        const double v = column.data[row];
        // Written as a negation so that NaN, which fails both comparisons, is skipped as well.
        if (!(v >= lo && v <= hi))
            continue;
        // Bins are closed below and open above: with lo = 0, hi = 10 and 5 bins, w = 2 and v = 3
        // falls in bin 1. v = 10 gives k = 5, past the last bin, and enters neither counts nor
        // counted, so n equals the sum of the counts.
        const double k = std::floor((v - lo) / w);
        if (k >= 0 && k < nBins) {
            counts[static_cast<std::size_t>(k)] += 1.0;
            counted.push_back(v);
        }
    }
    const int n = static_cast<int>(counted.size());
    if (n == 0)
        return 0;
    // The column may belong to out's own table: its texts are read before out is reshaped.
    const std::string name = column.name, unit = column.unit;
    std::vector<std::string> filterLines;
    for (int c = 0; c < table.UsedColumns(); ++c) {
        const QZ_Var1D& v = table.GetVars()[c];
        if (v.filterActive)
            filterLines.push_back(Format(" %s [%.4e, %.4e]", v.name.c_str(), v.min, v.max));
    }
    // These figures come from the counted values themselves; the mean m further down comes from
    // the binned counts and is in bin numbers.
    const SimpleStatistics stats = ComputeSimpleStats(counted.data(), n);

    if (!out.Resize(fit ? 12 : 3, nBins + 8))
        return 0;
    double** d = out.GetData();
    QZ_Var1D* vars = out.GetVars();
    double sumK = 0.0, sumCount = 0.0;
    for (int k = 0; k < nBins; ++k) {
        d[0][k] = k;
        d[2][k] = k + 0.5;
        d[1][k] = counts[k];
        sumK += k * counts[k];
        sumCount += counts[k];
    }
    // Mean bin number, from which the fits start: counts 1, 2, 1 give (0 + 2 + 2) / 4 = 1.
    // sumCount equals n, which is above zero here.
    const double m = sumK / sumCount;
    // Column 1 turns from counts into shares of n that add up to 1; they are not divided by the
    // bin width.
    for (int k = 0; k < nBins; ++k)
        d[1][k] /= n;

    vars[0].Setup(nBins, lo, hi, name, unit, 1);
    vars[1].Setup(nBins, 0.0, 0.25, "PDF_Obs", " ", 2);
    Style(vars[1], 4);
    vars[2].Setup(nBins, 0.0, 1.0, "CDF_obs", " ", 2);
    Style(vars[2], 2);

    int line = 0;
    out.titles[line++] = Format("History, PDF(probabilty density function), and CDF(comulative distribution "
                                "function) of %s(%s)",
                                name.c_str(), unit.c_str());
    // Titles past kTitleLines are dropped in writing order, so many active filters push out the
    // observation line and after it the fit lines.
    for (const std::string& f : filterLines)
        if (line < QZ_MultiVarObj::kTitleLines)
            out.titles[line++] = f;
    if (line < QZ_MultiVarObj::kTitleLines)
        out.titles[line++] = Format("Observation: N=%d, Mean=%.4f, StdDev=%.4f, Median=%.4f", n, stats.mean,
                                    stats.stdDev, stats.extra1);

    // Each bin gets the sum up to and including itself: 0.25, 0.5, 0.25 become 0.25, 0.75, 1. The
    // source column must be final before the call. Sums of fitted columns can end below 1, as the
    // distributions reach past the last bin.
    auto runningSum = [&](int from, int to) {
        double sum = 0.0;
        for (int k = 0; k < nBins; ++k) {
            sum += d[from][k];
            d[to][k] = sum;
        }
    };
    if (!fit) {
        for (int k = 0; k < nBins; ++k)
            d[0][k] = lo + (k + 0.5) * w;
        runningSum(1, 2);
        vars[1].FindRange();
        vars[2].SetTag(0);
        out.columnsInUse = 3;
        out.titleCount = line;
        return 3;
    }

    // The fits read one model constant behind the x values.
    std::vector<double> x(static_cast<std::size_t>(nBins) + 1, 0.0), y(static_cast<std::size_t>(nBins));
    // The fits work in bin numbers 0, 1, 2 .. rather than in the column's unit; lo and w bring
    // results back to that unit for the titles.
    for (int k = 0; k < nBins; ++k) {
        x[k] = k;
        y[k] = d[1][k];
    }
    double binomial[2] = {m, 0.0};
    FitBinomial(x.data(), y.data(), nBins, binomial, 0);
    const double p = binomial[0] / nBins;
    // The variance starts at the binomial one, m (1 - m / nBins): 10 bins and m = 4 give 2.4. Each
    // fit updates its array in place; the first slots hold the parameters, the later ones the
    // figures printed as "95_".
    double normal[4] = {m, m * (1.0 - m / nBins), 0.0, 0.0};
    FitNormal(x.data(), y.data(), nBins, normal, 0);
    double poisson[2] = {m, 0.0};
    FitPoisson(x.data(), y.data(), nBins, poisson, 0);
    double weibull[4] = {1.0, 2.0, 0.0, 0.0};
    // A result of zero or less rejects the fit. Columns 9 and 10, their set-ups and the Weibull
    // title are then all left out, and columnsInUse ends at 9 instead of 11.
    const bool weibullAccepted = FitWeibull(x.data(), y.data(), nBins, weibull, 0) > 0.0;

    // The binomial and Poisson distributions are discrete and taken at k itself; the normal and
    // Weibull densities are taken at the bin's middle, k + 0.5. A bin is one unit wide on this
    // scale, so a density there approximates the bin's share and compares with column 1.
    for (int k = 0; k < nBins; ++k) {
        d[0][k] = lo + (k + 0.5) * w;
        d[3][k] = BinomialProbability(k, nBins, p);
        d[5][k] = NormalDensity(k + 0.5, normal[0], normal[1]);
        d[7][k] = PoissonProbability(k, poisson[0]);
        if (weibullAccepted)
            d[9][k] = WeibullDensity(k + 0.5, weibull[0], weibull[1]);
    }
    runningSum(1, 2);
    runningSum(3, 4);
    runningSum(5, 6);
    runningSum(7, 8);
    if (weibullAccepted)
        runningSum(9, 10);

    struct FitColumn {
        int c;
        const char* name;
        double max;
        int style;
    };
    const FitColumn columns[] = {{3, "PDF_Bin", 0.25, 3}, {4, "CDF_bin", 1, 2},    {5, "PDF_Nor", 0.25, 2},
                                 {6, "CDF_Nor", 1, 2},    {7, "PDF_Poi", 0.25, 3}, {8, "CDF_poi", 1, 2},
                                 {9, "PDF_Wbl", 0.25, 2}, {10, "CDF_Wbl", 1, 2}};
    for (const FitColumn& f : columns) {
        // Stopping at the first Weibull entry works because both stand at the end of the list; a
        // column added after them would be skipped too.
        if (f.c >= 9 && !weibullAccepted)
            break;
        vars[f.c].Setup(nBins, 0.0, f.max, f.name, " ", 0);
        Style(vars[f.c], f.style);
    }
    auto add = [&](const std::string& text) {
        if (line < QZ_MultiVarObj::kTitleLines)
            out.titles[line++] = text;
    };
    add(Format("Binormal: Mean=%.4f, Var=%.4f, 95_mean=%.4f", lo + m * w, w * w * m * (1.0 - m / nBins),
               w * binomial[1] / nBins));
    // A mean goes back to the column's unit as lo + mean x w, a variance with w squared: lo = 10,
    // w = 2, mean 3 and variance 1.5 print as 16 and 6.
    add(Format("  Normal: Mean=%.4f, Var=%.4f, 95_mean=%.4f, 95_var=%.4f", lo + normal[0] * w,
               w * w * normal[1], w * normal[2], w * w * normal[3]));
    add(Format(" Possion: Mean=%.4f, var=%.4f, Ramda=%.4f, 95_ramda=%.4f", lo + poisson[0] * w,
               poisson[0] * w * w, poisson[0], poisson[1]));
    if (weibullAccepted)
        add(Format(" Weibull: Ramda=%.4f, k=%.4f, 95_ramda=%.4f, 95_k=%.4f", weibull[0], weibull[1],
                   weibull[2], weibull[3]));
    out.columnsInUse = weibullAccepted ? 11 : 9;
    out.titleCount = line;
    return 3;
}

int BuildMagnitudeFrequency(QZ_MultiVarObj& table, const float* magnitudes, const float* weights, int n,
                            const QZ_Range& bins, float mc) {
    const int nb = bins.count;
    // A bin lies between two neighbouring values, so nb bins need nb + 1 values.
    if (n < 0 || nb < 1 || static_cast<int>(bins.values.size()) < nb + 1)
        return 0;
    // The fifth column is working space for the log10 counts; columnsInUse = 4 keeps it out of the
    // result.
    if (!table.Resize(5, nb))
        return 0;
    table.columnsInUse = 4;
    double** d = table.GetData();
    for (int i = 0; i < nb; ++i) {
        d[0][i] = (bins.values[i] + bins.values[i + 1]) / 2.0;
        d[1][i] = d[2][i] = d[3][i] = 0.0;
    }
    for (int j = 0; j < n; ++j) {
        const double m = magnitudes[j];
        if (!(m >= mc))
            continue;
        // Only the bins of the sweep are counted, however large the magnitude.
        for (int i = 0; i < nb && m >= bins.values[i]; ++i) {
            // An event counts in every bin whose lower edge it reaches: with edges 2, 3, 4 a
            // magnitude of 3.5 enters the bins at 2 and 3. The loop ends at the first edge above
            // m, so the edges must ascend. Each event splits its weight between columns 2 and 3,
            // which therefore add up to column 1.
            d[1][i] += 1.0;
            d[2][i] += weights[j];
            d[3][i] += 1.0 - weights[j];
        }
    }
    int i0 = -1;
    // i0 is the bin just before the first edge above mc: edges 2, 2.5, 3 with mc = 2.5 give i0 =
    // 1. If no edge tested lies above mc, i0 stays -1 and the fits get no points.
    for (int i = 1; i < nb; ++i)
        if (bins.values[i] > mc) {
            i0 = i - 1;
            break;
        }
    LineFitResult fits[3];
    for (int c = 1; c <= 3; ++c) {
        std::vector<double> x, y;
        // The fit uses lower edges, not the midpoints of column 0, since a cumulative count
        // belongs to its edge. It ends at the first count below 1, which keeps zero away from
        // log10; the three columns can thus have fits of different length.
        for (int i = std::max(i0, 0); i0 >= 0 && i < nb && d[c][i] >= 1.0; ++i) {
            d[4][i] = std::log10(d[c][i]);
            x.push_back(bins.values[i]);
            y.push_back(d[4][i]);
        }
        LineFitResult& r = fits[c - 1];
        if (x.size() >= 2) {
            FitLineRecord(x.data(), y.data(), static_cast<int>(x.size()), nullptr, &r);
        } else {
            // Nothing above mc to fit.
            r = LineFitResult{};
            r.sigB = std::nan("");
        }
    }
    QZ_Var1D* v = table.GetVars();
    v[0].Setup(nb, bins.min, bins.max, "Magnitude", "", 1);
    const char* names[] = {"N(total)", "N(bare)", "N(BG)"};
    for (int c = 1; c <= 3; ++c) {
        v[c].Setup(nb, 1.0, 10000.0, names[c - 1], "", 2);
        v[c].logMode = 1;
        Style(v[c], 1);
    }
    const char* lines[] = {"Total siesmicity: b=%.2f (%.2f), a=%.2f",
                           "Bare  siesmicity: b=%.2f (%.2f), a=%.2f",
                           "BackG siesmicity: b=%.2f (%.2f), a=%.2f"};
    // Subtracting from 0.0 turns the falling slope into a positive b and prints an empty fit's
    // zero as 0.00, where a plain minus sign would give -0.00.
    for (int c = 0; c < 3; ++c)
        table.titles[c] = Format(lines[c], 0.0 - fits[c].b, fits[c].sigB, fits[c].a);
    table.titleCount = 3;
    return 1;
}

int MeanPairDistance(QZ_MultiVarObj& table, float** pairs, float** weights, int n, const QZ_Range& delays,
                     const QZ_Range& distances) {
    const int nd = delays.count - 1;
    const int nl = distances.count;
    if (nd < 1 || nl < 1 || !table.Resize(4, nd))
        return 0;
    table.columnsInUse = 4;
    double** d = table.GetData();
    std::vector<double> c(nl), r(nl), s(nl);
    for (int i = 0; i < nd; ++i) {
        d[0][i] = delays.values[i];
        std::fill(c.begin(), c.end(), 0.0);
        std::fill(r.begin(), r.end(), 0.0);
        std::fill(s.begin(), s.end(), 0.0);
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                // The test has no lower limit, so row i takes in all pairs with a delay up to its
                // own value, including those of shorter delays.
                if (!(pairs[j][k] <= delays.values[i]))
                    continue;
                const double z = pairs[k][j];
                // A pair goes into the first bin whose upper edge reaches z: with edges 1, 10,
                // 100, z = 5 goes into bin 0. A distance beyond the last edge is counted nowhere.
                // This reads values[nl], so distances must hold nl + 1 values.
                for (int l = 1; l <= nl; ++l)
                    if (distances.values[l] >= z) {
                        c[l - 1] += 1.0;
                        r[l - 1] += weights[j][k];
                        s[l - 1] += 1.0 - weights[j][k];
                        break;
                    }
            }
        double st = 0, wt = 0, sb = 0, wb = 0, sg = 0, wg = 0;
        for (int l = 0; l < nl; ++l) {
            const double dl = distances.values[l + 1] - distances.values[l];
            const double zl = (distances.values[l] + distances.values[l + 1]) / 2.0;
            st += dl * c[l] * zl;
            wt += dl * c[l];
            sb += dl * zl * r[l];
            wb += dl * r[l];
            sg += dl * zl * s[l];
            wg += dl * s[l];
        }
        // Mean of the bin midpoints, weighted by count times bin width: edges 0, 1, 3 with counts
        // 2 and 1 give (1 + 4) / (2 + 2) = 1.25. A row with no counted pair gives 0 / 0, which is
        // NaN.
        d[1][i] = st / wt;
        d[2][i] = sb / wb;
        d[3][i] = sg / wg;
    }
    // The last delay's total mean sets the upper end of the plot range for all three curves, and
    // the lower end lies two decades below it.
    const double top = std::pow(10.0, NiceCeil(std::log10(d[1][nd - 1])));
    QZ_Var1D* v = table.GetVars();
    v[0].Setup(nd, delays.min, delays.max, "Delay", delays.unitLabel, 1);
    v[0].logMode = 1;
    const char* names[] = {"<r>_Tot", "<r>_Bare", "<r>_BG"};
    for (int k = 1; k <= 3; ++k) {
        v[k].Setup(nd, 0.01 * top, top, names[k - 1], distances.unitLabel, 2);
        v[k].logMode = 1;
        Style(v[k], 3);
    }
    table.titles[0] =
        "Mean mainshock-aftershock distance of total, bare, and background aftershock sequences.";
    table.titleCount = 1;
    return 1;
}

int PairCountByDistance(QZ_MultiVarObj& table, float** pairs, const float* flags, int n,
                        const QZ_Range& distances) {
    const int nb = distances.count;
    if (nb < 1 || !table.Resize(4, nb))
        return 0;
    table.columnsInUse = 4;
    double** d = table.GetData();
    for (int i = 0; i < nb; ++i) {
        d[0][i] = (distances.values[i] + distances.values[i + 1]) / 2.0;
        d[1][i] = d[2][i] = d[3][i] = 0.0;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double z = pairs[j][i];
            // A pair with one flag on each side of 0.5 counts in the total alone, so columns 2 and
            // 3 need not add up to column 1. Two flags of exactly 0.5 count in both.
            const bool bare = flags[i] >= 0.5f && flags[j] >= 0.5f;
            const bool background = flags[i] <= 0.5f && flags[j] <= 0.5f;
            // Going down from the last bin, the pair counts wherever the lower edge is at least z:
            // with lower edges 1, 2, 5, z = 1.5 enters the bins at 5 and 2. Stopping at the first
            // smaller edge relies on ascending values.
            for (int k = nb - 1; k >= 0 && z <= distances.values[k]; --k) {
                d[1][k] += 1.0;
                if (bare)
                    d[2][k] += 1.0;
                if (background)
                    d[3][k] += 1.0;
            }
        }
    // One over the number of pairs, n (n - 1) / 2: n = 4 gives 1/6. The factors become float
    // before they are multiplied, as the int product would overflow for n above about 46,000.
    // Fewer than two events have no pair, and the factor is 0.
    const float norm = n > 1 ? 2.0f / (static_cast<float>(n) * static_cast<float>(n - 1)) : 0.0f;
    for (int c = 1; c <= 3; ++c)
        for (int i = 0; i < nb; ++i)
            d[c][i] = static_cast<float>(d[c][i]) * norm;
    QZ_Var1D* v = table.GetVars();
    v[0].Setup(nb, distances.min, distances.max, "Distance", distances.unitLabel, 1);
    v[0].logMode = 1;
    const char* names[] = {"N(tot)", "N(bare)", "N(BG)"};
    for (int c = 1; c <= 3; ++c) {
        v[c].Setup(nb, 0.00001, 10.0, names[c - 1], "", 2);
        v[c].logMode = 1;
        Style(v[c], 1);
    }
    table.titles[0] = "Number of pairs vs distance";
    table.titleCount = 1;
    return 1;
}

namespace {

// Doubles start until it reaches n: 100 from 32 gives 128, and an n up to start gives start. The
// result is a power of two only if start is one, and start must be positive for the loop to end.
int PowerOfTwoAtLeast(std::int64_t n, int start) {
    std::int64_t l = start;
    while (l < n)
        l *= 2;
    return static_cast<int>(l);
}

} // namespace

int AddPowerSpectra(QZ_MultiVarObj& table, int first, int last) {
    const int used = table.UsedColumns();
    last = std::max(first, last);
    if (first < 0 || last >= used)
        return 0;
    const int spectra = last - first + 1;
    const int f = table.columnsInUse;
    // The frequency column goes to index f and the spectra to the indices after it: with 4 columns
    // in use, 2 spectra take 4, 5 and 6, so 7 must be allocated.
    if (f + 1 + spectra > table.GetAllocatedColumns())
        return 0;
    QZ_Var1D* v = table.GetVars();
    double** d = table.GetData();
    const int n = std::min(v[first].count, table.GetAllocatedRows());
    const int l = PowerOfTwoAtLeast(n, 4);
    const int h = l / 2;
    // Only half the transform length is stored: 100 samples give l = 128 and need 64 rows.
    if (h > table.GetAllocatedRows())
        return 0;
    std::vector<double> buffer(2 * static_cast<std::size_t>(l));
    for (int s = 0; s < spectra; ++s) {
        const int c = first + s;
        // The transform works in place, so the buffer is cleared for every column. Samples go into
        // the even slots as real parts; the zeros left over serve as imaginary parts and as
        // padding up to l.
        std::fill(buffer.begin(), buffer.end(), 0.0);
        const int m = std::min(n, std::min(v[c].count, table.GetAllocatedRows()));
        for (int i = 0; i < m; ++i)
            buffer[2 * i] = d[c][i];
        QZ_FFT::Four1(buffer.data(), l, 1);
        // Squared magnitude of the complex value, not divided by the length. The input is real, so
        // the upper half of the transform mirrors the lower and is not kept.
        for (int r = 0; r < h; ++r)
            d[f + 1 + s][r] = buffer[2 * r] * buffer[2 * r] + buffer[2 * r + 1] * buffer[2 * r + 1];
        v[f + 1 + s].Setup(h, 0.00001, 1000.0, "PSD", " ", 2);
        v[f + 1 + s].logMode = 1;
    }
    const double span = v[0].max - v[0].min;
    for (int r = 0; r < h; ++r)
        d[f][r] = (r + 1) / span;
    v[f].Setup(h, NiceFloor(d[f][0]), NiceCeil(d[f][h - 1]), "f", "1/?", 1);
    v[f].logMode = 1;
    table.columnsInUse += spectra + 1;
    return spectra;
}

int FftRoundTrip(QZ_MultiVarObj& table, const float* samples, std::int64_t start, std::int64_t n) {
    if (n < 0 || start < 0)
        return 0;
    const int l = PowerOfTwoAtLeast(n, 32);
    if (l > table.GetAllocatedRows() || table.GetAllocatedColumns() < 4) {
        if (!table.Resize(4, l))
            return 0;
    } else {
        table.Resize(0, 0);
    }
    table.columnsInUse = 4;
    double** d = table.GetData();
    for (int i = 0; i < l; ++i) {
        d[0][i] = i;
        // Entries past the n samples are zero, filling the table up to the power of two l.
        d[1][i] = i < n ? samples[start + i] : 0.0;
        d[2][i] = d[1][i];
    }
    // The l real numbers are handed over as l / 2 complex ones, even entries real and odd entries
    // imaginary. Column 2 keeps this forward result; column 3 takes a copy because the inverse
    // also works in place.
    QZ_FFT::Four1(d[2], l / 2, 1);
    for (int i = 0; i < l; ++i)
        d[3][i] = d[2][i];
    QZ_FFT::Four1(d[3], l / 2, -1);
    // Forward and inverse together multiply by the number of complex points, l / 2, so 2 / l
    // undoes it: 1/16 for l = 32. Column 3 should then match column 1 apart from rounding.
    for (int i = 0; i < l; ++i)
        d[3][i] *= 2.0 / l;
    QZ_Var1D* v = table.GetVars();
    v[0].Setup(l, 0, l, "i", " ", 1);
    v[1].Setup(l, -1, 1, "Fun", " ", 2);
    v[2].Setup(l, -20, 20, "FFT(r,i)", " ", 2);
    v[3].Setup(l, -1, 1, "Fun", " ", 2);
    table.titles[0] = "FFT using QZ_FFT::Four1()";
    table.titleCount = 1;
    return 1;
}
