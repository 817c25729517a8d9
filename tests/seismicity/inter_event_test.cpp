// Inter-event time analyses against tests/tools/etas_analyses_reference.py (numpy histogram, gamma
// moments and Allan factor).

#include "seismicity/correlation_integral.h"

#include "core/value_sweep.h"
#include "seismicity/etas_simulate.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Fifteen events whose intervals sit on the edges 0.5, 1.0, 2.0, above (2.5), below (0.25) and between.
std::vector<double> EdgeTimes() {
    // Each gap is a multiple of 1/16, so the running sums are exact in binary and the differences
    // between the times give back these very numbers. An interval meant for an edge, such as 1.0,
    // therefore lands on it; a gap like 0.1 could fall to either side and change the counts.
    const double gaps[14] = {0.5, 1.0,   2.0,   2.5,   0.75,  1.25,  0.25,
                             1.5, 0.875, 1.125, 1.625, 0.625, 1.875, 0.8125};
    std::vector<double> t = {0.0};
    for (double g : gaps)
        t.push_back(t.back() + g);
    return t;
}

const double kPoints[40] = {
    0.57378016743889093, 1.4084115230839367, 1.6623399547048479, 2.5714040553839923, 2.5751934245570207,
    2.5954789879859597,  2.7593614573391068, 2.9538259992418814, 2.9585216915491186, 4.0443205557607627,
    4.0901892266008977,  4.3429651483705634, 4.7060246333516105, 5.5061763152225858, 5.5428978506740867,
    7.0654971012089618,  7.3798624745958197, 8.5989738409567078, 9.3414641347654221, 9.6724939384677544,
    9.9855572488022997,  10.227800436065253, 10.247646269663209, 10.981505377400527, 11.074607257304557,
    11.83190607898087,   12.029967152467149, 12.437671855927658, 13.256859050335985, 13.407211682049676,
    13.467247145518215,  15.760791890079837, 16.044053675569671, 16.334728719393162, 17.346671036848292,
    17.918886165007351,  18.028621573763537, 18.564220459207391, 18.9665690658355,   19.618272785946111};

} // namespace

TEST(InterEventHistogram, EdgeRulesDensityAndGammaMoments) {
    const std::vector<double> t = EdgeTimes();
    const QZ_Range bins("0.5,2,0.5", 500);
    ASSERT_EQ(bins.count, 4);
    // The range gives the four edges 0.5, 1.0, 1.5 and 2.0, which bound three bins. The nine cells
    // are one block split into three rows of three: bin centres, normalised centres and densities.
    std::vector<double> rows(9);
    double* out[3] = {&rows[0], &rows[3], &rows[6]};
    InterEventStats s;
    QZ_Fract_1D f;
    EXPECT_EQ(f.InterEventHistogram(t.data(), nullptr, static_cast<int>(t.size()), &bins, out, &s), 1);
    // On the first edge and above the last: not counted; on an inner or the last edge: the bin below.
    EXPECT_EQ(s.count, 11.0);
    // The normalising time is the span divided by the number of events, not of intervals: 16.6875
    // / 15 = 1.1125. The first centre becomes 0.75 / 1.1125 = 0.67416.
    const double tau[3] = {0.6741573033707865, 1.1235955056179776, 1.5730337078651686};
    // The bins hold 5, 3 and 3 of the 11 counted intervals. The density is count / (11 x 0.5), so
    // 5 / 5.5 = 0.90909 and 3 / 5.5 = 0.54545; the width is the raw 0.5, not the normalised one.
    const double p[3] = {0.9090909090909091, 0.5454545454545454, 0.5454545454545454};
    for (int j = 0; j < 3; ++j) {
        EXPECT_DOUBLE_EQ(out[0][j], 0.75 + 0.5 * j);
        EXPECT_NEAR(out[1][j], tau[j], 1e-14);
        EXPECT_NEAR(out[2][j], p[j], 1e-14);
    }
    // The moments come from the bin centres weighted by their counts, not from the raw intervals:
    // (5 x 0.75 + 3 x 1.25 + 3 x 1.75) / 11 = 1.15909, and divided by 1.1125 this is 1.04188.
    EXPECT_NEAR(s.mean, 1.041879468845761, 1e-13);
    EXPECT_NEAR(s.variance, 0.14022772398092287, 1e-13);
    EXPECT_NEAR(s.amplitude, 0.02889115809510276, 1e-12);
    // Shape is mean^2 / variance (1.08551 / 0.14023 = 7.741) and scale is variance / mean, so an
    // error in either moment shows up here too.
    EXPECT_NEAR(s.shape, 7.741071428571448, 1e-10);
    EXPECT_NEAR(s.scale, 0.1345911193895328, 1e-13);
}

TEST(AllanFactor, AgainstNumpyWithCountsSizedByThePoints) {
    QZ_Fract_1D f;
    f.SetData(kPoints, 40);
    // The argument's last time (1.0) is far below the points' end (19.6): the counts must still fit.
    std::vector<double> t(40, 0.0);
    t[39] = 1.0;
    QZ_MultiVarObj table;
    EXPECT_EQ(f.AllanFactor(t.data(), nullptr, 40, &table, "1,5,1"), 1);
    // The five values 1 to 5 act as edges: four rows, each placed at the middle of its pair, 1.5
    // to 4.5. The ASSERT stops the test before the loop could read rows that were not filled.
    ASSERT_EQ(table.rowsInUse, 4);
    EXPECT_EQ(table.columnsInUse, 3);
    const double expected[4] = {1.429398148148148, 1.847222222222222, 0.40625, 2.4567901234567904};
    double** d = table.GetData();
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(d[0][i], 1.5 + i);
        EXPECT_NEAR(d[1][i], expected[i], 1e-12) << i;
    }
    EXPECT_EQ(table.titles[0], "Allan factor of interevent-time");
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // title is left unchecked.
    EXPECT_EQ(table.titles[1].rfind("AF=1+(t/", 0), 0u);
    EXPECT_EQ(table.GetVars()[1].plotFlags, 3);
    EXPECT_EQ(table.GetVars()[0].logMode, kLogDecimal);
}

TEST(InterEventDensity, ObservedGammaAndSimulatedColumns) {
    const std::vector<double> t = EdgeTimes();
    const int n = static_cast<int>(t.size());
    std::vector<double> m(n, 1.5);
    QZ_SelfExcite model;
    model.SetCatalog(0.0, 86400.0, t.data(), m.data(), nullptr, n, 0, 0, 1);
    model.params.K0 = 0.0; // a Poisson model: the simulations only read the record
    // The model goes in by pointer, so this copy is what shows whether the call leaves the
    // caller's background rate as it was.
    const EtasParameters before = model.params;
    QZ_MultiVarObj table;
    QZ_Fract_1D f;
    EXPECT_EQ(f.InterEventDensity(t.data(), m.data(), n, &table, "0.5,2,0.5", &model), 1);
    EXPECT_EQ(table.columnsInUse, 6);
    double** d = table.GetData();
    EXPECT_NEAR(d[2][0], 0.9090909090909091, 1e-14);
    // Column 3: the gamma law of the moments at the normalised centres.
    const double C = 0.02889115809510276, k = 7.741071428571448, theta = 0.1345911193895328;
    EXPECT_NEAR(d[3][1], C * std::pow(1.1235955056179776, k - 1) * std::exp(-1.1235955056179776 / theta),
                1e-9);
    // The simulated density integrates to one over the bins.
    EXPECT_NEAR(0.5 * (d[5][0] + d[5][1] + d[5][2]), 1.0, 1e-12);
    EXPECT_EQ(model.params.R0, before.R0);
    EXPECT_EQ(table.titleCount, 4);
    EXPECT_EQ(table.titles[3].rfind("ETAS (100 simulations): Ramda_0:=", 0), 0u);
    EXPECT_EQ(table.GetVars()[5].name, "p(t)|ETAS");
}

TEST(ForcingRate, LeadingWindowsLinkedTableAndCounts) {
    const int n = 150;
    EtasParameters r;
    r.R0 = 1.0;
    r.K0 = 0.02;
    r.alfa = 1.0;
    r.c = 0.01;
    r.p = 1.2;
    r.period = 1.0;
    std::vector<double> t(n), m(n);
    // 37 and 100 share no factor, so the first 100 events take each magnitude from 1.00 to 1.99
    // once in a scrambled but repeatable order (1.00, 1.37, 1.74, 1.11, ...), and the last 50
    // repeat the start of it.
    for (int i = 0; i < n; ++i)
        m[i] = 1.0 + 0.01 * ((i * 37) % 100);
    ASSERT_EQ(SimulateEtasTimes(t.data(), m.data(), n, r, 0), n);
    QZ_SelfExcite model;
    model.SetCatalog(0.0, 86400.0, t.data(), m.data(), nullptr, n, 0, 0, 1);
    model.params.tolerance = 1e-3;
    QZ_MultiVarObj table;
    QZ_Fract_1D f;
    // 10, 50, 90: 2 x 90 + 1 = 181 is not below 150, so two windows.
    EXPECT_EQ(f.ForcingRate(t.data(), m.data(), n, &table, "0,5,0.25", "10,90,40", &model), 1);
    // Two columns are there in any accepted run, and each window that fits adds one: 2 + 2 = 4.
    EXPECT_EQ(table.columnsInUse, 4);
    EXPECT_EQ(model.params.model, 11);
    QZ_MultiVarObj& results = table.GetLinkedTable();
    // The linked table has one row per window that was used, with the window value in column 0; 90
    // must leave no row behind.
    ASSERT_EQ(results.rowsInUse, 2);
    double** rows = results.GetData();
    EXPECT_EQ(rows[0][0], 10.0);
    EXPECT_EQ(rows[0][1], 50.0);
    EXPECT_EQ(table.GetVars()[2].name, "Ne_2:10");
    EXPECT_EQ(table.GetVars()[3].tag, 2);
    EXPECT_EQ(table.titles[1].rfind("START_TIME: ", 0), 0u);
    EXPECT_EQ(table.titleCount, 1);
    // N1 and N2 are the two estimates of the triggered events: both within 0 .. n.
    for (int k = 0; k < 2; ++k) {
        EXPECT_GE(rows[7][k], 0.0);
        EXPECT_LE(rows[7][k], n);
        EXPECT_GT(rows[8][k], 0.0);
        // Column 9 is the absolute difference of columns 7 and 8.
        EXPECT_NEAR(rows[9][k], std::fabs(rows[8][k] - rows[7][k]), 1e-4);
    }

    // A model holding fewer events than asked for is refused, the table left alone.
    QZ_SelfExcite small;
    small.SetCatalog(0.0, 86400.0, t.data(), m.data(), nullptr, 20, 0, 0, 1);
    QZ_MultiVarObj other;
    EXPECT_EQ(f.ForcingRate(t.data(), m.data(), n, &other, "0,5,0.25", "10,90,40", &small), 0);
    EXPECT_EQ(other.columnsInUse, 0);
    // An accepted run ends with model 11, so 13 shows that the refusal came before the model was
    // switched.
    EXPECT_EQ(small.params.model, 13);
}

TEST(ForcingRate, FirstWindowTooWideLeavesOnlyTimeAndIndex) {
    const std::vector<double> t = EdgeTimes();
    const int n = static_cast<int>(t.size());
    std::vector<double> m(n, 1.5);
    QZ_SelfExcite model;
    model.SetCatalog(0.0, 86400.0, t.data(), m.data(), nullptr, n, 0, 0, 1);
    QZ_MultiVarObj table;
    QZ_Fract_1D f;
    // With 15 events the smallest window already fails the test: 2 x 7 + 1 = 15 is not below 15.
    // The call still returns 1, so a caller has to look at the column count or the linked rows to
    // learn that no window was used.
    EXPECT_EQ(f.ForcingRate(t.data(), m.data(), n, &table, "0.5,2,0.5", "7,9,1", &model), 1);
    EXPECT_EQ(table.columnsInUse, 2);
    EXPECT_EQ(table.GetLinkedTable().rowsInUse, 0);
    EXPECT_EQ(model.params.model, 11);
}
