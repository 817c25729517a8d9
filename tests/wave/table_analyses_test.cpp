/*
 * Runs two analyses on small generated tables and compares the results with reference numbers or
 * known sizes. Fill puts x and y into the first two columns, and each test then passes those
 * columns on. PowerSpectrum leaves its source alone and writes frequency, period, amplitude,
 * power, autoregressive power and phase to a second table. SingularSpectrum instead rewrites the
 * table it is given and attaches a linked one, so that table has to be filled again before another
 * run.
 */
#include "wave/table_analyses.h"

#include "core/crand.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Columns "t" (s) and "v" (m/s) of a table of 8 columns.
void Fill(QZ_MultiVarObj& t, const std::vector<double>& x, const std::vector<double>& y) {
    // The storage is sized before GetData is used for writing. x must not be empty, because its
    // first and last values become the column limits, and y needs at least as many values as x.
    t.Resize(8, std::max<int>(100, static_cast<int>(x.size())));
    const int n = static_cast<int>(x.size());
    QZ_Var1D* v = t.GetVars();
    for (int i = 0; i < n; ++i) {
        t.GetData()[0][i] = x[i];
        t.GetData()[1][i] = y[i];
    }
    v[0].Setup(n, x.front(), x.back(), "t", "s", 1);
    v[1].Setup(n, -2, 2, "v", "m/s", 2);
    t.columnsInUse = 2;
}

// tests/tools/table_analyses_reference.py: numpy.fft of sin(2 pi t) + 0.5, dt 0.1, 1024 rows.
struct SpectrumRow {
    int row;
    double psd, asd, phase;
};
// 1024 rows at 0.1 s span 102.4 s, so row k is k / 102.4 Hz and the 1 Hz sine falls between rows
// 102 and 103. Both carry much of the power, and the phase turns by about 180 degrees from one to
// the other.
const SpectrumRow kSpectrum[] = {
    {0, 5.0487490737e-02, 5.0243154129e-02, 0.0},
    {1, 2.3655125671e-06, 4.8636535311e-04, 0.21727264},
    {100, 1.6038024516e-03, 1.2664132231e-02, 17.73498491},
    {102, 5.7352982977e-02, 7.5731752242e-02, 17.95642569},
    {103, 2.5408315549e-02, 5.0406661810e-02, -161.93508384},
};

TEST(TableAnalyses, SpectraOfASineAgreeWithNumpy) {
    std::vector<double> x, y;
    for (int i = 0; i < 1024; ++i) {
        x.push_back(i * 0.1);
        y.push_back(std::sin(2 * M_PI * i * 0.1) + 0.5);
    }
    QZ_MultiVarObj t, out;
    Fill(t, x, y);
    // A first and last row of 0 select the whole column.
    ASSERT_EQ(PowerSpectrum(t, t.GetVars()[0], t.GetVars()[1], 0, 0, out), 1);
    ASSERT_EQ(out.columnsInUse, 6);
    double** d = out.GetData();
    QZ_Var1D* v = out.GetVars();
    EXPECT_EQ(v[3].count, 512);
    for (const SpectrumRow& r : kSpectrum) {
        SCOPED_TRACE(r.row);
        // The fixed part of 1e-9 keeps the tolerance usable for tiny values such as row 1, where a
        // purely relative bound would be about 2e-14.
        EXPECT_NEAR(d[3][r.row], r.psd, 1e-9 * std::max(1.0, r.psd) + 1e-8 * r.psd);
        EXPECT_NEAR(d[2][r.row], r.asd, 1e-8 * r.asd);
        EXPECT_NEAR(d[5][r.row], r.phase, 1e-5);
    }
    // The search begins at row 1 because row 0 holds the constant offset of 0.5, not an
    // oscillation.
    int peak = 1;
    for (int r = 1; r < 512; ++r)
        if (d[3][r] > d[3][peak])
            peak = r;
    EXPECT_EQ(peak, 102); // the row nearest 102.4
    EXPECT_NEAR(d[0][peak], 102 / 102.4, 1e-12);
    // Row 0 has frequency zero and so no finite period; it holds the time from first to last
    // sample, 1023 x 0.1. Later rows hold 1 / frequency.
    EXPECT_DOUBLE_EQ(d[1][0], 102.3); // the window length
    EXPECT_NEAR(d[1][10], 1.0 / (10 / 102.4), 1e-12);
    EXPECT_EQ(v[0].name, "Freq.");
    EXPECT_EQ(v[0].unit, "1/s");
    EXPECT_EQ(v[2].unit, "m/s x s");
    // log10 of 0.101 is just above -1, so its ceiling is 0 and the limit 1. The halved value
    // 0.0505 would give a ceiling of -1 and a limit of 0.1.
    EXPECT_DOUBLE_EQ(v[3].max, 1.0); // 10^ceil(log10 0.101), the zero-frequency bin before halving
    EXPECT_EQ(v[5].name, "Phase");
    EXPECT_EQ(out.titles[0], "Power spectrum density of v(m/s)");
    EXPECT_EQ(out.titleCount, 1);
}

TEST(TableAnalyses, SpectrumLengths) {
    struct Case {
        // Both window ends are inclusive, so 10 to 13 is four rows. The length L is the row count
        // rounded up to a power of two, and half is L / 2, the number of spectrum rows.
        int rows, first, last, half;
    };
    // 1000 rows: L 1024; a window of 4 rows: L 4; of 5 rows: L 8.
    for (const Case c : {Case{1000, 0, 0, 512}, Case{1000, 10, 13, 2}, Case{1000, 10, 14, 4}}) {
        SCOPED_TRACE(c.rows * 100 + c.last);
        std::vector<double> x, y;
        for (int i = 0; i < c.rows; ++i) {
            x.push_back(i * 0.5);
            y.push_back(std::cos(i * 0.3));
        }
        QZ_MultiVarObj t, out;
        Fill(t, x, y);
        ASSERT_EQ(PowerSpectrum(t, t.GetVars()[0], t.GetVars()[1], c.first, c.last, out), 1);
        EXPECT_EQ(out.GetVars()[0].count, c.half);
        // The frequency step is 1 / (L dt), written with half = L / 2. For 1000 rows at 0.5 s it
        // is 1 / 512.
        EXPECT_DOUBLE_EQ(out.GetData()[0][1], 0.5 / (0.5 * c.half));
    }
}

TEST(TableAnalyses, SpectrumWindowsOfFewerThanTwoRowsAreRefused) {
    std::vector<double> x{0.0, 1.0, 2.0}, y{1.0, 2.0, 3.0};
    QZ_MultiVarObj t, out;
    Fill(t, x, y);
    // The output gets a recognisable title and column count first, so that a refused call can be
    // shown to leave it as it was.
    out.Resize(3, 100);
    out.columnsInUse = 3;
    out.titles[0] = "kept";
    // One row left in the column; a window starting on the last row; a column of one value.
    EXPECT_EQ(PowerSpectrum(t, t.GetVars()[0], t.GetVars()[1], 2, 40, out), 0);
    t.GetVars()[1].count = 1;
    EXPECT_EQ(PowerSpectrum(t, t.GetVars()[0], t.GetVars()[1], 0, 0, out), 0);
    EXPECT_EQ(out.titles[0], "kept");
    EXPECT_EQ(out.columnsInUse, 3);
    // A window past the end stops at the last row.
    t.GetVars()[1].count = 3;
    EXPECT_EQ(PowerSpectrum(t, t.GetVars()[0], t.GetVars()[1], 0, 40, out), 1);
    // Row 0 of the period column is the time spanned, here 2 - 0, which shows that the window
    // ended at row 2.
    EXPECT_DOUBLE_EQ(out.GetData()[1][0], 2.0);
}

// The AR(2) series of tests/tools/table_analyses_reference.py, driven by the 15-bit generator.
std::vector<double> ArSeries(int n) {
    // The fixed seed makes the series repeatable, which the stored reference values depend on.
    KelmuRandom15 random(1);
    std::vector<double> z(n);
    for (int i = 0; i < n; ++i) {
        const double u = random.Next() / 32768.0 - 0.5;
        // The first two values have no predecessors and are pure noise. The feedback 1.2 and -0.6
        // is stable and gives a broad spectral peak near row 105, which the checked rows 96 and
        // 128 enclose.
        z[i] = (i >= 2 ? 1.2 * z[i - 1] - 0.6 * z[i - 2] : 0.0) + u;
    }
    return z;
}

TEST(TableAnalyses, ArColumnAgreesWithStatsmodels) {
    std::vector<double> x, y = ArSeries(1024);
    for (int i = 0; i < 1024; ++i)
        x.push_back(i);
    QZ_MultiVarObj t, out;
    Fill(t, x, y);
    ASSERT_EQ(PowerSpectrum(t, t.GetVars()[0], t.GetVars()[1], 0, 0, out), 1);
    const double* ar = out.GetData()[4];
    struct Point {
        int k;
        double value;
    };
    // statsmodels' AutoReg(2) (AIC picks order 2 there too); least squares over slightly different
    // rows keeps the two within a few percent.
    for (const Point p :
         {Point{0, 1.00908778e-03}, Point{64, 1.60911497e-03}, Point{96, 2.47486613e-03},
          Point{128, 1.95415353e-03}, Point{256, 1.01495367e-04}, Point{512, 2.06581217e-05}}) {
        SCOPED_TRACE(p.k);
        // The tolerance is relative because the reference values differ by a factor of about 120.
        EXPECT_NEAR(ar[p.k], p.value, 0.03 * p.value);
    }
    EXPECT_EQ(out.GetVars()[4].name, "PSD(AR)");
}

// A table of n rows: x = i, y = sin(i / 3).
void SeriesTable(QZ_MultiVarObj& t, int n) {
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
        // x starts at 10, so a check on the x column cannot pass by finding bare row numbers.
        x.push_back(10.0 + i);
        y.push_back(std::sin(i / 3.0));
    }
    Fill(t, x, y);
}

TEST(TableAnalyses, SingularSpectrumWindowsAndLinkedResults) {
    struct Case {
        int n, m;
    };
    for (const Case c : {Case{50, 23}, Case{150, 50}, Case{1000, 100}}) {
        SCOPED_TRACE(c.n);
        QZ_MultiVarObj t;
        SeriesTable(t, c.n);
        t.titles[0] = "run";
        QZ_MultiVarObj& r = SingularSpectrum(t, 0, 1, 1);
        EXPECT_EQ(&r, &t);
        // The two original columns stay in front of M further ones. For M = 100 that is 102
        // columns, far beyond the 8 from Fill, so the data pointers are fetched again after the
        // call.
        EXPECT_EQ(t.columnsInUse, c.m + 2);
        EXPECT_EQ(t.titles[0], "run; SSA of v, N=" + std::to_string(c.n) + ", M=" + std::to_string(c.m));
        EXPECT_DOUBLE_EQ(t.GetData()[0][c.n - 1], 10.0 + c.n - 1);
        EXPECT_EQ(t.GetVars()[0].name, "t");
        EXPECT_EQ(t.GetVars()[0].tag, 1);
        EXPECT_EQ(t.GetVars()[1].name, "v");
        ASSERT_NE(t.FindLinkedTable(), nullptr);
        EXPECT_GT(t.FindLinkedTable()->columnsInUse, 0);
    }
    // A second run does not add the text again.
    QZ_MultiVarObj t;
    SeriesTable(t, 50);
    SingularSpectrum(t, 0, 1, 0);
    const std::string once = t.titles[0];
    SeriesTable(t, 50);
    // The title is put back by hand, so the second run starts with the text present whatever the
    // refill does to titles.
    t.titles[0] = once;
    SingularSpectrum(t, 0, 1, 0);
    EXPECT_EQ(t.titles[0], once);
}

TEST(TableAnalyses, SingularSpectrumOfMissingOrTinyColumnsChangesNothing) {
    QZ_MultiVarObj t;
    SeriesTable(t, 4);
    // Only columns 0 and 1 are in use, so column 5 does not count as present. The next call names
    // a valid column, but four rows are too few.
    EXPECT_EQ(&SingularSpectrum(t, 0, 5, 0), &t);
    SingularSpectrum(t, 0, 1, 0);
    EXPECT_EQ(t.columnsInUse, 2);
    EXPECT_EQ(t.FindLinkedTable(), nullptr);
}

} // namespace
