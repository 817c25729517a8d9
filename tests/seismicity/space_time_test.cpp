// Space-time pair statistics against numpy brute force on twelve events on a line
// (tests/tools/etas_analyses_reference.py); files read back by the plot-data reader and QZ_Dem.

#include "seismicity/space_time.h"

#include "maps/dem.h"
#include "platform/prompt.h"
#include "platform/recording_dc.h"
#include "seismicity/etas_simulate.h"
#include "seismicity/test_files.h"
#include "support/support.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Dyadic times and positions: every separation is exact.
const double kT[12] = {0, 0.5, 1.25, 2, 3, 3.5, 5, 6.25, 7, 8.5, 9, 10};
// Positions along the line in event order, so kX[i] belongs to kT[i]. The largest separation is 7
// (events 0 and 7), which keeps every pair inside a distance range of 8.
const double kX[12] = {0, 1, 3, 2, 5, 4.5, 1, 7, 2.5, 6, 0.5, 3};
// The threshold M >= 2 picks events 0, 2, 4, 6, 7, 9 and 11. Events 0 and 6 are exactly 2.0, so
// the expected count of seven also fixes the threshold as inclusive.
const double kM[12] = {2.0, 1.0, 3.0, 1.5, 2.5, 1.0, 2.0, 3.5, 1.2, 2.2, 1.8, 2.7};

// Distance bins of 2 to 8, lag bins of 2 to 10; main events M >= 2.
void FourByFiveBinsOfMainShocks(QZ_Fract_4D& f) {
    // Must be set before Compute or WritePlotData. The bin widths follow as range over count, 8 /
    // 4 = 2 and 10 / 5 = 2, and the expected tables hold only for these widths.
    f.rRange = 8;
    f.tRange = 10;
    f.nR = 4;
    f.nT = 5;
    // Mode 1 makes mainMagnitude effective. It restricts main events only; smaller events still
    // count as partners.
    f.mainMode = 1;
    f.mainMagnitude = 2.0f;
}

EtasParameters PairEtas() {
    EtasParameters r;
    r.R0 = 0.3;
    r.K0 = 0.1;
    r.alfa = 1.0;
    r.c = 0.01;
    r.p = 1.1;
    // Equal to the smallest magnitude in kM, so no event lies below the cut-off.
    r.Mc = 1.0f;
    r.period = 1.0;
    return r;
}

} // namespace

TEST(SpaceTimePairs, SeparationMatrixAndDimensions) {
    // The points give whole-number distances: (3, 4, 0) is 5 from the origin and (5, 0, 12) is 13.
    const double y[3] = {0, 4, 0}, z[3] = {0, 0, 12}, x[3] = {0, 3, 5};
    QZ_Fract_4D f(3, kT, kM, x, y, z);
    ASSERT_TRUE(f.HasMatrix());
    EXPECT_EQ(f.dim, 3);
    // One matrix holds both separations. Row < column gives the time lag, row > column the
    // distance, so swapping the arguments changes the quantity and not just the sign.
    EXPECT_FLOAT_EQ(f.Separation(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(f.Separation(1, 0), 5.0f);
    EXPECT_FLOAT_EQ(f.Separation(2, 0), 13.0f);
    // Reusing the object must rebuild the matrix: without z the third point is 5 from the first,
    // no longer 13, and dim drops to 2.
    f.SetData(3, kT, kM, x, y, nullptr);
    EXPECT_EQ(f.dim, 2);
    EXPECT_FLOAT_EQ(f.Separation(2, 0), 5.0f);
    EXPECT_EQ(f.timeMin, 0.0);
    EXPECT_EQ(f.timeMax, 1.25);
    // Null arrays are accepted with a count of zero, and Compute then reports 0.
    QZ_Fract_4D empty(0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(empty.Compute(), 0);
}

TEST(SpaceTimePairs, ComputeAgainstBruteForce) {
    QZ_Fract_4D f(12, kT, kM, kX, nullptr, nullptr);
    FourByFiveBinsOfMainShocks(f);
    ASSERT_EQ(f.Compute(), 1);
    // Rows are lag bins, columns distance bins. Each value is a pair count over 12 events times
    // the bin width 2: lags below 2 hold three pairs closer than 2, so N[0][0] = 3 / 24 = 0.125.
    // Bins are half-open; the pair 0-11 with a lag of exactly 10 is in no row.
    const double N[5][4] = {{0.125, 0.125, 0.08333333333333333, 0.041666666666666664},
                            {0.125, 0.125, 0.20833333333333334, 0.041666666666666664},
                            {0.16666666666666666, 0.08333333333333333, 0.041666666666666664, 0.0},
                            {0.0, 0.16666666666666666, 0.041666666666666664, 0.041666666666666664},
                            {0.08333333333333333, 0.0, 0.0, 0.041666666666666664}};
    // Each row is C divided by its own sum times the bin width, so it integrates to 1. In row 0
    // both C and its sum are negative, which makes G positive: -0.058333 / (-0.266667 * 2) =
    // 0.109375. Row 1 keeps one negative entry because C[1][2] is positive while the sum is
    // negative.
    const double G[5][4] = {
        {0.109375, 0.21875000000000006, 0.12500000000000003, 0.046875000000000014},
        {0.20588235294117652, 0.41176470588235314, -0.2058823529411766, 0.0882352941176471},
        {0.023809523809523808, 0.22619047619047622, 0.1547619047619048, 0.09523809523809526},
        {0.2340425531914894, 0.09574468085106386, 0.13829787234042556, 0.03191489361702128},
        {0.0967741935483871, 0.23387096774193553, 0.14516129032258066, 0.024193548387096777}};
    // The reference level takes partners before and after the main event at any lag, spread over
    // the five lag bins: 22 pairs closer than 2 give 22 / 24 / 5 = 0.18333. It is therefore not
    // the column mean of N.
    const double nr[4] = {0.18333333333333332, 0.24166666666666667, 0.15, 0.06666666666666667};
    // Row sum of N times the distance bin width: 0.375 * 2 = 0.75 for the first lag bin.
    const double nt[5] = {0.75, 1.0, 0.5833333333333334, 0.49999999999999994, 0.25};
    // G weighted by the lower edges 0, 2, 4, 6, not the bin centres. Row 0: 2 * (0.21875 * 2 +
    // 0.125 * 4 + 0.046875 * 6) = 2.4375.
    const double rm[5] = {2.437500000000001, 1.0588235294117652, 3.2857142857142865, 1.8723404255319154,
                          2.387096774193549};
    for (int c = 0; c < 5; ++c) {
        for (int b = 0; b < 4; ++b) {
            EXPECT_NEAR(f.N[c][b], N[c][b], 1e-14) << c << "," << b;
            EXPECT_NEAR(f.C[c][b], N[c][b] - nr[b], 1e-14);
            EXPECT_NEAR(f.G[c][b], G[c][b], 1e-13);
        }
        EXPECT_NEAR(f.ntSum[c], nt[c], 1e-14);
        EXPECT_NEAR(f.rMean[c], rm[c], 1e-13);
    }
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR(f.nrMean[b], nr[b], 1e-14);
    EXPECT_EQ(f.mainCount, 7);
    EXPECT_EQ(f.partnerCount, 12);
}

TEST(SpaceTimePairs, BinCountsAreLimitedToTheResultGrids) {
    QZ_Fract_4D f(12, kT, kM, kX, nullptr, nullptr);
    f.nR = 80;
    f.nT = 120;
    // Oversized counts are reduced and written back to nR and nT; the computation still succeeds.
    ASSERT_EQ(f.Compute(), 1);
    EXPECT_EQ(f.nR, 50);
    EXPECT_EQ(f.nT, 50);
}

TEST(SpaceTimePairs, PlotDataHeadingMatchesTheRows) {
    QZ_Fract_4D f(12, kT, kM, kX, nullptr, nullptr);
    FourByFiveBinsOfMainShocks(f);
    f.Compute();
    seismicity_test::TempFolder folder;
    const std::string path = folder.Path("pairs.txt");
    ASSERT_TRUE(f.WritePlotData(path));
    const std::string text = seismicity_test::ReadAll(path);
    // rfind from position 0 tests for a prefix. The distance columns are headed by the upper edges
    // of their bins.
    EXPECT_EQ(text.rfind("PSDATA01 Nr:4 Nt:5 Ndata:12 T(0.000000:10.000000)\nSAMPLES 5\n"
                         "Time\tR(t)\tN_sum(t)\t2.000000\t4.000000\t6.000000\t8.000000\n",
                         0),
              0u);
    QZ_MultiVarObj table;
    ASSERT_EQ(table.ReadPlotData(path), 5); // the rows read
    EXPECT_EQ(table.columnsInUse, 7);
    EXPECT_EQ(table.rowsInUse, 5);
    EXPECT_EQ(table.GetVars()[2].name, "N_sum(t)");
    // The table is indexed column first, then row: column 1 is R(t), and row 2 is the third lag
    // bin.
    EXPECT_NEAR(table.GetData()[1][2], 3.285714, 1e-6);
    EXPECT_NEAR(table.GetData()[5][1], 0.208333, 1e-6); // N of time bin 1, distance bin 2
    EXPECT_FALSE(f.WritePlotData(folder.Path("no/such/folder.txt")));
}

TEST(SpaceTimePairs, DistanceGridHoldsEveryRow) {
    QZ_Fract_4D f(12, kT, kM, kX, nullptr, nullptr);
    f.rRange = 8;
    f.tRange = 10;
    seismicity_test::TempFolder folder;
    const std::string path = folder.Path("pairs.grid");
    // The grid is saved without a prior Compute; the separation matrix built by the constructor
    // and the two ranges are enough.
    ASSERT_EQ(f.SaveDistanceGrid(path), 1);
    QZ_Dem dem;
    ASSERT_EQ(dem.Open(path, nullptr), 1);
    ASSERT_EQ(dem.GetHeader()->Xdim, 12);
    ASSERT_EQ(dem.GetHeader()->Ydim, 12);
    const float* cells = dem.GetData();
    auto at = [&](int row, int col) { return cells[row * 12 + col]; };
    // Lags (x 1000 / tRange) above the diagonal, distances (x 1000 / rRange) below, the last event's too.
    EXPECT_NEAR(at(0, 11), 1000.0f, 1.0f);
    // Events 11 and 0 are 3 apart: 3 * 1000 / 8 = 375.
    EXPECT_NEAR(at(11, 0), 375.0f, 1.0f);
    EXPECT_NEAR(at(10, 11), 100.0f, 1.0f);
    EXPECT_NEAR(at(11, 10), 312.5f, 1.0f);
    EXPECT_EQ(at(5, 5), 0.0f);
}

TEST(SpaceTimePairs, DistanceGridWithoutMatrixSaysSo) {
    QZ_Fract_4D f(0, nullptr, nullptr, nullptr, nullptr, nullptr);
    platform::ScriptedPrompter prompter;
    // Routes the message to the scripted prompter, where the test can read it.
    platform::ScopedPrompter scope(prompter);
    seismicity_test::TempFolder folder;
    EXPECT_EQ(f.SaveDistanceGrid(folder.Path("none.dem")), 0);
    ASSERT_EQ(prompter.Texts().size(), 1u);
    EXPECT_EQ(prompter.Texts()[0], "Can not allocate enough memory!!");
}

TEST(SpaceTimePairs, EdgeAndBinRulesOfTheDistanceTables) {
    // Two events at distance d within the delay; edges 1, 2, 3, 4, 5.
    struct Case {
        double d;
        int observedBin; // DistanceDistribution: [e_b, e_(b+1)), below e_0 or from e_4 on: none
        int meanBin;     // mean-distance tables: the first bin with e_(b+1) >= d; beyond e_4: none
    };
    // Distances on an edge tell the two rules apart: 2.0 opens observed bin 1 but closes mean bin
    // 0. At 0.5 the mean tables still use their first bin, while the observed distribution drops
    // the pair.
    const Case cases[] = {{0.5, -1, 0}, {1.0, 0, 0}, {2.0, 1, 0}, {2.5, 1, 1}, {5.0, -1, 3}, {6.0, -1, -1}};
    for (const Case& c : cases) {
        const double t[2] = {0.0, 1.0}, m[2] = {2.0, 2.0}, x[2] = {0.0, c.d};
        QZ_Fract_4D f(2, t, m, x, nullptr, nullptr);
        QZ_MultiVarObj table;
        f.DistanceDistribution(&table, 3.0f, "1,5,1", 0);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(table.GetData()[1][b], b == c.observedBin ? 1.0 : 0.0) << c.d << " bin " << b;
        QZ_MultiVarObj mean;
        // The delay set "2,4,2" excludes its end, leaving the single delay 2, which covers the lag
        // of 1.
        f.MeanDistanceVsDelay(&mean, "2,4,2", "1,5,1");
        const double value = mean.GetData()[1][0];
        if (c.meanBin < 0)
            EXPECT_EQ(value, -999999.0) << c.d; // no pair: the column's no-data value
        else
            EXPECT_EQ(value, 1.5 + c.meanBin) << c.d;
    }
}

// Delays without pairs get the no-data value in the table and in its plot-data file, which reads
// back as a number; they used to be 0 / 0.
TEST(SpaceTimePairs, DelaysWithoutPairsWriteTheNoDataValue) {
    kelmu_test::TempFolder folder;
    QZ_Fract_4D f(12, kT, kM, kX, nullptr, nullptr);
    const EtasParameters etas = PairEtas();
    // Both paths are run, with and without ETAS parameters; the column loop below adapts to
    // however many columns each yields.
    for (const EtasParameters* params : {static_cast<const EtasParameters*>(nullptr), &etas}) {
        QZ_MultiVarObj table;
        // The first lag of the set is 0.5: no pair lies within 0.25.
        ASSERT_EQ(f.MeanDistanceVsDelayEtas(&table, "0.25,2.25,2", "1,5,1", params), 1);
        ASSERT_EQ(table.rowsInUse, 1);
        for (int c = 1; c < table.columnsInUse; ++c)
            EXPECT_EQ(table.GetData()[c][0], -999999.0) << c;
        const std::string path = folder / "mean.ps0";
        ASSERT_EQ(table.SavePlotData(path, 0), 1);
        const std::string text = kelmu_test::ReadText(path);
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        QZ_MultiVarObj back;
        ASSERT_EQ(back.ReadPlotData(path), 1);
        EXPECT_EQ(back.GetData()[1][0], -999999.0);
    }
}

TEST(SpaceTimePairs, DistanceDistributionObservedAndRandomised) {
    QZ_Fract_4D f(12, kT, kM, kX, nullptr, nullptr);
    f.distanceUnit = "km";
    QZ_MultiVarObj table;
    EXPECT_EQ(f.DistanceDistribution(&table, 3.0f, "1,5,1", 4), 1);
    // The delay limit is inclusive: events 3 and 6, exactly 3 apart in time and 1 in distance, are
    // among the seven pairs of the first bin.
    const double observed[4] = {7, 7, 6, 3};
    double** d = table.GetData();
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(d[0][b], 1.5 + b);
        EXPECT_EQ(d[1][b], observed[b]);
        EXPECT_DOUBLE_EQ(d[3][b], d[1][b] - d[2][b]);
        // The randomised column has no fixed expected values here, so only its sign and the
        // difference column are checked.
        EXPECT_GE(d[2][b], 0.0);
    }
    EXPECT_EQ(table.titleCount, 4);
    EXPECT_EQ(table.titles[0], "Main events: all, Time_delay=3");
    EXPECT_EQ(table.titles[3], "n: number of events, O/R/: observed/randomized/Fitting results ");
    EXPECT_EQ(table.GetVars()[0].unit, "km");
    EXPECT_EQ(table.GetVars()[1].max, 7.0); // NiceCeil of the largest observed density
}

TEST(SpaceTimePairs, MeanDistanceTablesAgainstBruteForce) {
    QZ_Fract_4D f(12, kT, kM, kX, nullptr, nullptr);
    QZ_MultiVarObj table;
    EXPECT_EQ(f.MeanDistanceVsDelay(&table, "1,9,2", "1,5,1"), 1);
    // Delays are cumulative. Eight pairs have a lag of at most 1; one, at distance 5.5, is beyond
    // the last edge. The other seven give (4 * 1.5 + 2 * 2.5 + 4.5) / 7 = 2.2142857.
    const double total[4] = {2.2142857142857144, 2.3461538461538463, 2.3780487804878048, 2.3627450980392157};
    const double bare[4] = {2.2785674820596773, 2.2484396078043933, 2.3064246542403226, 2.3028657522456375};
    const double bg[4] = {2.162978246434849, 2.3724848007018755, 2.3917533482276156, 2.3720093755094505};
    ASSERT_EQ(table.rowsInUse, 4);
    EXPECT_EQ(table.columnsInUse, 2);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(table.GetData()[0][p], 1.0 + 2 * p);
        EXPECT_NEAR(table.GetData()[1][p], total[p], 1e-14);
    }
    EXPECT_EQ(table.titles[0], "Main events: all");
    EXPECT_EQ(table.GetVars()[1].plotFlags, 1);

    const EtasParameters r = PairEtas();
    QZ_MultiVarObj etas;
    EXPECT_EQ(f.MeanDistanceVsDelayEtas(&etas, "1,9,2", "1,5,1", &r), 1);
    EXPECT_EQ(etas.columnsInUse, 4);
    for (int p = 0; p < 4; ++p) {
        // The total column must repeat the plain table's values, here with a wider tolerance.
        EXPECT_NEAR(etas.GetData()[1][p], total[p], 1e-6);
        EXPECT_NEAR(etas.GetData()[2][p], bare[p], 1e-5);
        EXPECT_NEAR(etas.GetData()[3][p], bg[p], 1e-5);
    }
    EXPECT_EQ(kM[0], 2.0); // the caller's magnitudes stay absolute
    EXPECT_EQ(etas.GetVars()[3].name, "<r>_BG");
}

TEST(SpaceTimePairs, DrawsSectionBarAxesAndCaption) {
    QZ_Fract_4D f(12, kT, kM, kX, nullptr, nullptr);
    f.mainMode = 1;
    f.mainMagnitude = 2.0f;
    // Draw shows the computed results, so Compute comes first. The bin counts are left at their
    // defaults, which the caption reports as 20 by 20.
    f.Compute();
    platform::RecordingDC dc;
    f.Draw(dc, 2000, 12000, 8000, 6000, 0, 2);
    // Either primitive is accepted for the filled areas, so the test does not depend on how they
    // are painted.
    EXPECT_GT(dc.Count(platform::RecordKind::FillRect) + dc.Count(platform::RecordKind::Polygon), 0);
    const auto texts = dc.Texts();
    bool caption = false;
    for (const auto& t : texts)
        caption = caption || t == "Nr:20 Nt:20 Ndata:12(M:7 A:12) T(0.000000:10.000000)";
    EXPECT_TRUE(caption);
}
