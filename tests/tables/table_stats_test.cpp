/*
 * Runs the table statistics on small hand-made samples whose results can be counted on paper, and
 * checks the columns, variable headers and titles they leave behind. Data is addressed column
 * first, as GetData()[column][row], with a header in GetVars() beside each column. The
 * distribution fits are held against stored reference numbers instead. In these tests the density
 * function returns 3 on success whatever the sample count, the other functions return 1, and 0
 * marks a refusal.
 */
#include "tables/table_stats.h"

#include "core/value_sweep.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Column 0 "x" (index), column 1 "Amp" (mm) holding the values.
void Fill(QZ_MultiVarObj& t, const std::vector<double>& values) {
    // Storage must exist before the loop writes through GetData(). With 100 rows, a test may pass
    // at most 100 values.
    t.Resize(8, 100);
    const int n = static_cast<int>(values.size());
    for (int i = 0; i < n; ++i) {
        t.GetData()[0][i] = i;
        t.GetData()[1][i] = values[i];
    }
    t.GetVars()[0].Setup(n, 0, n, "x", "", 1);
    t.GetVars()[1].Setup(n, 0, 10, "Amp", "mm", 2);
    // AddPowerSpectra appends behind the columns counted here: from 2 in use it fills columns 2
    // and 3 and ends at 4.
    t.columnsInUse = 2;
}

TEST(TableStats, DensityCountsTheHalfOpenBins) {
    QZ_MultiVarObj t, out;
    Fill(t, {0.0, 0.5, 9.99, 10.0});
    // Ten bins over 0 .. 10 are each 1 wide. 0.0 and 0.5 fall in bin 0, 9.99 in bin 9, and 10.0 is
    // left out because the upper end is open, so the fractions are over 3 samples, not 4.
    ASSERT_EQ(ProbabilityDensity(t, t.GetVars()[1], 0, 0, out, 0, 10, 10, 0), 3);
    double** d = out.GetData();
    EXPECT_DOUBLE_EQ(d[1][0], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(d[1][9], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(d[1][5], 0.0);
    EXPECT_EQ(out.columnsInUse, 3);
    EXPECT_DOUBLE_EQ(d[0][0], 0.5); // bin centres
    EXPECT_DOUBLE_EQ(d[2][9], 1.0); // CDF_obs
    EXPECT_EQ(out.GetVars()[2].name, "CDF_obs");
    EXPECT_EQ(out.GetVars()[2].tag, 0);
    EXPECT_EQ(out.GetVars()[1].plotFlags, 4);
    EXPECT_EQ(out.titleCount, 2);
    EXPECT_EQ(out.titles[0], "History, PDF(probabilty density function), and CDF(comulative distribution "
                             "function) of Amp(mm)");
    // The moments leave out 10.0 as well: (0 + 0.5 + 9.99) / 3 = 3.4967. The deviation begins with
    // 5 because the squares are divided by N - 1: sqrt(63.37 / 2) = 5.63, where N would give 4.60.
    EXPECT_EQ(out.titles[1].substr(0, 40), "Observation: N=3, Mean=3.4967, StdDev=5.");
}

TEST(TableStats, DensityKeepsOnlyFilteredRows) {
    QZ_MultiVarObj t, out;
    Fill(t, {1, 2, 3, 4});
    QZ_Var1D& x = t.GetVars()[0];
    x.filterActive = 1;
    // Both ends of the filter range belong to it. Rows 1 and 2 hold the values 2 and 3, so bin 2
    // gets 1 / 2, while the value 1 in row 0 is dropped and bin 1 stays empty.
    x.SetRange(1, 2); // rows 1 and 2
    ASSERT_EQ(ProbabilityDensity(t, t.GetVars()[1], 0, 0, out, 0, 10, 10, 0), 3);
    EXPECT_DOUBLE_EQ(out.GetData()[1][2], 0.5);
    EXPECT_DOUBLE_EQ(out.GetData()[1][1], 0.0);
    EXPECT_EQ(out.titles[1], " x [1.0000e+00, 2.0000e+00]");
    EXPECT_EQ(out.titleCount, 3);
}

TEST(TableStats, DensityRefusesWhatItCannotCount) {
    struct Case {
        const char* what;
        double lo, hi;
        int bins, first, last;
    };
    const Case cases[] = {{"no bins", 0, 10, 0, 0, 0},         {"negative bins", 0, 10, -3, 0, 0},
                          {"empty range", 5, 5, 10, 0, 0},     {"nothing inside", 20, 30, 10, 0, 0},
                          {"one-row window", 0, 10, 10, 3, 9}, {"window past the end", 0, 10, 10, 5, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZ_MultiVarObj t, out;
        Fill(t, {1, 2, 3, 4});
        // The output gets recognisable contents first, so a refusal that had already begun to
        // write would show.
        out.Resize(3, 100);
        out.columnsInUse = 2;
        out.titles[0] = "kept";
        EXPECT_EQ(ProbabilityDensity(t, t.GetVars()[1], c.first, c.last, out, c.lo, c.hi, c.bins, 1), 0);
        EXPECT_EQ(out.titles[0], "kept");
        EXPECT_EQ(out.columnsInUse, 2);
    }
}

// tests/tools/table_analyses_reference.py: scipy curve_fit of the distributions to the histogram.
TEST(TableStats, DensityFitsAgreeWithScipy) {
    QZ_MultiVarObj t, out;
    Fill(t, {1.2, 2.5, 2.7, 3.1, 3.3, 3.6, 3.8, 4.1, 4.2, 4.4, 4.5, 4.7, 4.9,
             5.0, 5.2, 5.3, 5.5, 5.8, 6.1, 6.4, 6.6, 7.0, 7.3, 8.1, 9.2});
    ASSERT_EQ(ProbabilityDensity(t, t.GetVars()[1], 0, 0, out, 0, 10, 10, 1), 3);
    double** d = out.GetData();
    // Three observed columns and three fitted PDF/CDF pairs make 9; a fourth pair makes 11.
    EXPECT_TRUE(out.columnsInUse == 9 || out.columnsInUse == 11);
    // Binomial with p = 4.364238 / 10, normal (4.346201, 3.182093), Poisson 4.621915.
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const double q = 0.4364238;
        const double binom = std::tgamma(11.0) / (std::tgamma(k + 1.0) * std::tgamma(11.0 - k)) *
                             std::pow(q, k) * std::pow(1 - q, 10 - k);
        EXPECT_NEAR(d[3][k], binom, 2e-4);
        // The normal curve is taken at the bin centre k + 0.5, while the binomial and Poisson use
        // the bin index k. 3.182093 is the variance, not the deviation.
        const double normal =
            std::exp(-std::pow(k + 0.5 - 4.346201, 2) / (2 * 3.182093)) / std::sqrt(2 * M_PI * 3.182093);
        EXPECT_NEAR(d[5][k], normal, 2e-4);
        const double poisson = std::exp(k * std::log(4.621915) - 4.621915 - std::lgamma(k + 1.0));
        EXPECT_NEAR(d[7][k], poisson, 2e-4);
    }
    // The ten bins hold k = 0 .. 9, so the binomial sum lacks the term q^10 for k = 10 and ends a
    // little below 1.
    EXPECT_NEAR(d[4][9], 1.0 - std::pow(0.4364238, 10), 1e-3);
    EXPECT_EQ(out.GetVars()[3].name, "PDF_Bin");
    EXPECT_EQ(out.GetVars()[8].name, "CDF_poi");
    // 4.6 equals the mean bin index of the samples, 115 / 25; the fitted curve has 4.364 and the
    // raw values average 4.98.
    EXPECT_EQ(out.titles[2].substr(0, 22), "Binormal: Mean=4.6000,");
    EXPECT_EQ(out.titles[3].substr(0, 16), "  Normal: Mean=4");
    EXPECT_EQ(out.titles[4].substr(0, 19), " Possion: Mean=4.62");
    if (out.columnsInUse == 11) {
        EXPECT_EQ(out.GetVars()[9].name, "PDF_Wbl");
        EXPECT_EQ(out.titleCount, 6);
    } else {
        EXPECT_EQ(out.titleCount, 5);
    }
}

TEST(TableStats, MagnitudeFrequency) {
    QZ_MultiVarObj t;
    const QZ_Range bins("M=0,3,0.5", 0);
    ASSERT_EQ(bins.count, 7);
    const float m[] = {1.0f, 1.2f, 2.1f, 0.5f, 9.0f};
    const float w[] = {1.0f, 0.5f, 0.0f, 1.0f, 0.25f};
    // 0.5 is below mc; 9.0 counts in every bin but never past the last one.
    ASSERT_EQ(BuildMagnitudeFrequency(t, m, w, 5, bins, 1.0f), 1);
    double** d = t.GetData();
    // Counts are cumulative: row i holds the events at or above both mc and the lower edge of the
    // bin. For the edge 1.5 only 2.1 and 9.0 remain, giving 2.
    const double total[] = {4, 4, 4, 2, 2, 1, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(d[1][i], total[i]) << i;
    // The weights split each event between two columns: 1 + 0.5 + 0 + 0.25 = 1.75 in one, the
    // complements 2.25 in the other, together the total of 4.
    EXPECT_DOUBLE_EQ(d[2][0], 1.75);
    EXPECT_DOUBLE_EQ(d[3][0], 2.25);
    EXPECT_DOUBLE_EQ(d[0][0], 0.25);
    EXPECT_EQ(t.columnsInUse, 4);
    EXPECT_EQ(t.GetVars()[1].logMode, 1);
    // Fit of log10 N over the bins 1.0 .. 3.0: the line through (1, log 4), (1.5, log 2), ...
    EXPECT_EQ(t.titleCount, 3);
    EXPECT_EQ(t.titles[0].substr(0, 20), "Total siesmicity: b=");

    // The original example: 1.0, 1.2, 2.1 give 3 at the bins 0 .. 1.0, 1 at 1.5 and 2.0, 0 above.
    QZ_MultiVarObj u;
    const float m3[] = {1.0f, 1.2f, 2.1f}, w3[] = {1, 1, 1};
    BuildMagnitudeFrequency(u, m3, w3, 3, bins, 1.0f);
    const double expect[] = {3, 3, 3, 1, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(u.GetData()[1][i], expect[i]) << i;
    // log10 3, 3 x log10 1 over 1.0, 1.5, 2.0: b = log10(3) / 1 ... from the line fit.
    const double y[] = {std::log10(3.0), 0, 0}, x[] = {1.0, 1.5, 2.0};
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 3; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // The fit has three points because the empty bins at 2.5 and 3.0 have no logarithm. With sx =
    // 4.5, sy = sxy = 0.4771 and sxx = 7.25 the slope is -0.4771, printed as b=0.48.
    const double slope = (3 * sxy - sx * sy) / (3 * sxx - sx * sx);
    char text[64];
    std::snprintf(text, sizeof text, "Total siesmicity: b=%.2f", -slope);
    EXPECT_EQ(u.titles[0].substr(0, std::string(text).size()), text);
}

TEST(TableStats, MagnitudeFrequencyWithoutABinAboveMcHasNoFit) {
    QZ_MultiVarObj t;
    const QZ_Range bins("M=0,3,0.5", 0);
    const float m[] = {3.0f, 3.2f}, w[] = {1, 1};
    // Only the bin at 3.0 reaches mc, and one point determines no line. The table is still built
    // and 1 returned, with zero coefficients and a nan in the title.
    ASSERT_EQ(BuildMagnitudeFrequency(t, m, w, 2, bins, 3.0f), 1);
    EXPECT_EQ(t.titles[0], "Total siesmicity: b=0.00 (nan), a=0.00");
}

TEST(TableStats, PairCountsAndBareBackgroundFlags) {
    // Three events: distances d(0,1) = 1, d(0,2) = 3, d(1,2) = 5; flags 1, 0.5, 0.
    float m[3][3] = {{0, 0.1f, 0.2f}, {1, 0, 0.3f}, {3, 5, 0}};
    float* rows[] = {m[0], m[1], m[2]};
    const float flags[] = {1.0f, 0.5f, 0.0f};
    const QZ_Range distances("r=1,5,2", 0); // 1, 3, 5 (+ next step)
    QZ_MultiVarObj t;
    ASSERT_EQ(PairCountByDistance(t, rows, flags, 3, distances), 1);
    double** d = t.GetData();
    // Three events make 3 * 2 / 2 = 3 pairs, so 2 / 6 scales the cumulative counts 1, 2, 3 until
    // the last is 1.
    const float norm = 2.0f / 6.0f;
    EXPECT_FLOAT_EQ(d[1][0], 1 * norm);
    EXPECT_FLOAT_EQ(d[1][1], 2 * norm);
    EXPECT_FLOAT_EQ(d[1][2], 3 * norm);
    // Pair (0,1): flags 1 and 0.5, bare; pair (1,2): 0.5 and 0, background; (0,2) neither.
    EXPECT_FLOAT_EQ(d[2][2], 1 * norm);
    EXPECT_FLOAT_EQ(d[3][2], 1 * norm);
    EXPECT_FLOAT_EQ(d[3][1], 0.0f);
    EXPECT_EQ(t.titles[0], "Number of pairs vs distance");
}

TEST(TableStats, MeanPairDistance) {
    float m[3][3] = {{0, 1.0f, 2.0f}, {1, 0, 3.0f}, {3, 5, 0}};
    float wm[3][3] = {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
    float* rows[] = {m[0], m[1], m[2]};
    float* weights[] = {wm[0], wm[1], wm[2]};
    const QZ_Range delays("t=1,3,1", 0);    // 1, 2, 3
    const QZ_Range distances("r=0,6,2", 0); // 0, 2, 4, 6
    QZ_MultiVarObj t;
    ASSERT_EQ(MeanPairDistance(t, rows, weights, 3, delays, distances), 1);
    double** d = t.GetData();
    // Delay <= 1: pair (0,1) at distance 1, bin 0 (centre 1). Delay <= 2: also (0,2) at 3, bin 1 (centre 3).
    EXPECT_DOUBLE_EQ(d[1][0], 1.0);
    EXPECT_DOUBLE_EQ(d[1][1], 2.0);
    EXPECT_DOUBLE_EQ(d[2][1], 1.0); // only the weighted pair
    // This column weights each pair by one minus its weight, which leaves pair (0,2) alone with
    // its distance 3; the unweighted mean above is (1 + 3) / 2 = 2.
    EXPECT_DOUBLE_EQ(d[3][1], 3.0);
    EXPECT_EQ(t.GetVars()[1].name, "<r>_Tot");
}

TEST(TableStats, FftRoundTripGivesTheSamplesBack) {
    std::vector<float> s(40);
    for (int i = 0; i < 40; ++i)
        s[i] = std::sin(i * 0.4f);
    QZ_MultiVarObj t;
    t.Resize(8, 100);
    ASSERT_EQ(FftRoundTrip(t, s.data(), 5, 30), 1);
    // The window starting at sample 5 is filled up to 32 rows, a power of two as the transform
    // needs; row 31 is one of the added zeros.
    EXPECT_EQ(t.GetVars()[0].count, 32);
    double** d = t.GetData();
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(d[3][i], d[1][i], 1e-6) << i;
    EXPECT_FLOAT_EQ(d[1][0], s[5]);
    EXPECT_EQ(d[1][31], 0.0);
    EXPECT_EQ(t.titles[0], "FFT using QZ_FFT::Four1()");
}

TEST(TableStats, AddPowerSpectraAppendsFrequencyAndSpectra) {
    QZ_MultiVarObj t;
    Fill(t, std::vector<double>(10, 1.0));
    ASSERT_EQ(AddPowerSpectra(t, 1, 0), 1);
    EXPECT_EQ(t.columnsInUse, 4);
    double** d = t.GetData();
    EXPECT_EQ(t.GetVars()[2].count, 8); // L 16
    // The ten samples are extended to 16 and give 8 spectrum rows.
    EXPECT_DOUBLE_EQ(d[3][0], 100.0);   // |sum of ten ones|^2
    EXPECT_DOUBLE_EQ(d[2][0], 1.0 / 10.0);
    EXPECT_EQ(t.GetVars()[3].name, "PSD");
    EXPECT_EQ(AddPowerSpectra(t, 7, 9), 0);
}

} // namespace
