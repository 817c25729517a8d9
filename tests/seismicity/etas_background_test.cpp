// Time-varying background of the self-exciting model against tests/tools/etas_analyses_reference.py
// (numpy window estimate, scipy make_lsq_spline on the same knots).

#include "seismicity/etas_simulate.h"

#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Loads events with Mc 0 (so the magnitudes stay as given) and the ETAS parameters of the reference.
void Load(QZ_SelfExcite& se, const std::vector<double>& t, const std::vector<double>& m) {
    // Set ahead of SetCatalog, so the catalogue is loaded with Mc already at 0.
    se.params.Mc = 0.0f;
    se.SetCatalog(0.0, 86400.0, t.data(), m.data(), nullptr, static_cast<int>(t.size()), 0, 0, 1);
    se.params.K0 = 0.05;
    se.params.alfa = 1.0;
    se.params.c = 0.01;
    se.params.p = 1.1;
}

// Ascending times, paired by index with kSplineM. The tests read both arrays up to index 29, so
// the two must keep thirty entries each.
const std::vector<double> kSplineT = {0,
                                      0.90749242087261794,
                                      1.705609542093292,
                                      2.0082960130848249,
                                      2.3784456695049276,
                                      3.2646437703615634,
                                      3.3693825444705809,
                                      4.2084881210150709,
                                      5.025850606891912,
                                      5.5469920644512607,
                                      5.919721248588643,
                                      6.2703042994793394,
                                      6.5996869283680519,
                                      7.1002556036624336,
                                      7.6543490367245921,
                                      8.2524966535916349,
                                      9.2484469086825882,
                                      10.061842635974966,
                                      10.721803942472013,
                                      11.711868075385709,
                                      12.005645903797749,
                                      12.24983673426981,
                                      12.901122378115538,
                                      13.040670185280783,
                                      13.17278243617702,
                                      13.736182374421253,
                                      14.255767797214013,
                                      15.181218793087579,
                                      15.847522422129488,
                                      16.410228304069051};
const std::vector<double> kSplineM = {0.75, 0.37, 0.02, 0.29, 1.04, 0.30, 0.55, 0.01, 1.25, 0.23,
                                      0.40, 1.32, 0.76, 1.27, 0.96, 1.11, 0.14, 0.81, 0.76, 1.31,
                                      0.54, 0.90, 0.09, 0.58, 0.48, 0.23, 1.22, 0.57, 1.47, 0.88};

} // namespace

TEST(EtasBackground, WindowOfExactlyOneInteriorEvent) {
    // n = 2w + 3: only k = w + 1 has a full window; every other entry takes its value.
    QZ_SelfExcite se;
    // With w = 2 the smallest catalogue that holds a window is 2 * 2 + 3 = 7 events. The estimate
    // at k = 3 uses events 1 to 5 and also needs events 0 and 6, one more on each side, to place
    // the ends of the window.
    Load(se, {0.0, 0.4, 1.3, 1.5, 2.8, 3.1, 4.6}, {0.3, 1.1, 0.0, 0.6, 0.2, 0.9, 0.4});
    for (int k = 0; k < 7; ++k)
        se.params.bgRate[k] = 0.8;
    std::vector<double> prob(7);
    // The quotient 2.8 is cut to a whole 2, so an exact comparison holds.
    EXPECT_EQ(se.EstimateBackgroundWindow(prob.data(), 2), 2.0); // 14 / 5
    // Each entry is the background's share of the intensity at its event. Event 0 has no
    // predecessor, so its share is 1. Event 1 feels only event 0: 0.05 * e^0.3 * (0.4 + 0.01)^-1.1
    // = 0.180, and 0.8 / (0.8 + 0.180) = 0.816.
    const double expectedProb[7] = {1.0,
                                    0.8163529052919463,
                                    0.7867999440076779,
                                    0.6373889386410327,
                                    0.8178207972349892,
                                    0.6831713907981762,
                                    0.8056606576701929};
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(prob[k], expectedProb[k], 1e-12) << k;
        // The shares of events 1 to 5 sum to 3.74153. The window runs from the midpoint of events
        // 0 and 1, (0 + 0.4) / 2 = 0.2, to the midpoint of events 5 and 6, (3.1 + 4.6) / 2 = 3.85,
        // so the rate is 3.74153 / 3.65 = 1.02508.
        EXPECT_NEAR(se.params.bgRate[k], 1.025077801636664, 1e-12) << k;
    }
    // Too few events for any window: the background stays.
    for (int k = 0; k < 7; ++k)
        se.params.bgRate[k] = 0.8;
    // A half-width of 3 would need 2 * 3 + 3 = 9 events and there are 7. The rates are put back to
    // 0.8 first, because the call above has overwritten them.
    se.EstimateBackgroundWindow(prob.data(), 3);
    EXPECT_EQ(se.params.bgRate[3], 0.8);
}

TEST(EtasBackground, SplineAgainstScipyLeastSquares) {
    QZ_SelfExcite se;
    Load(se, kSplineT, kSplineM);
    // The starting rates differ from event to event but stay between 0.1 and 0.9, so no intensity
    // is zero and a rate read from the wrong index would show in the result.
    for (int k = 0; k < 30; ++k)
        se.params.bgRate[k] = 0.5 + 0.4 * std::sin(kSplineT[k]);
    se.params.neHalfBest = 2;
    std::vector<double> prob(30);
    // Six coefficients of order 4, that is a cubic, which leaves two interior knots. The reference
    // has to use the same knots for the values below to agree.
    EXPECT_EQ(se.EstimateBackgroundSpline(prob.data(), 6, 4), 16.0);
    const double expected[30] = {
        1.4510353747817484,  1.2755021329172667,  1.1564362867475297,  1.118430132675629,
        1.0764795239569114,  0.99240420047976474, 0.9836773512594148,  0.9197607174389888,
        0.86243178377920926, 0.82503202879991588, 0.79700060440797105, 0.77013020174524016,
        0.7449480012510129,  0.70785415045507027, 0.67019383211820416, 0.63600773139104039,
        0.60134772731187891, 0.60132451943935239, 0.62517506594973948, 0.70531302055791667,
        0.73602258932009967, 0.76247112773095305, 0.83191858355510784, 0.8457371601667204,
        0.85822637438881211, 0.90256392647232264, 0.92552378699012228, 0.90371188895603949,
        0.82152304924127861, 0.69761339192250349};
    // Looser than the 1e-12 of the window test, because two least-squares solvers round
    // differently.
    for (int k = 0; k < 30; ++k)
        EXPECT_NEAR(se.params.bgRate[k], expected[k], 1e-9) << k;
}

TEST(EtasBackground, NegativeSplineValuesBecomeZero) {
    // Thirty events in three days, then eight over a hundred: a cubic of six coefficients falls below
    // zero after the step (by -1.24 at its lowest, scipy make_lsq_spline).
    std::vector<double> t(38), m(38, 0.1);
    // The first thirty events come every 0.1 up to 2.9. The last eight run from 5 to 100, about
    // 13.6 apart, so the rate drops by a factor of more than a hundred.
    for (int k = 0; k < 38; ++k)
        t[k] = k < 30 ? 0.1 * k : 5.0 + 95.0 * (k - 30) / 7.0;
    QZ_SelfExcite se;
    Load(se, t, m);
    // Must follow Load, which sets K0 to 0.05. Without triggering every event is pure background,
    // so the rates depend on the event times alone.
    se.params.K0 = 0.0;
    for (int k = 0; k < 38; ++k)
        se.params.bgRate[k] = 1.0;
    se.params.neHalfBest = 1;
    std::vector<double> prob(38);
    se.EstimateBackgroundSpline(prob.data(), 6, 4);
    double lowest = 1e9;
    int zeros = 0;
    for (int k = 0; k < 38; ++k) {
        // The comparison with 0.0 is exact on purpose: a clamped rate is stored as zero itself,
        // while a small positive rate must not be counted.
        zeros += se.params.bgRate[k] == 0.0;
        EXPECT_GE(se.params.bgRate[k], 0.0) << k;
        lowest = std::min(lowest, se.params.bgRate[k]);
    }
    EXPECT_EQ(lowest, 0.0);
    // The count matters as well as the minimum: a result that was zero everywhere would also pass
    // the checks on sign and lowest value.
    EXPECT_EQ(zeros, 3);
}

TEST(EtasBackground, SearchSkipsRepeatedIntegersAndFillsTheLinkedTable) {
    std::vector<double> t(30), m(30);
    for (int k = 0; k < 30; ++k) {
        t[k] = kSplineT[k];
        m[k] = kSplineM[k];
    }
    QZ_SelfExcite se;
    Load(se, t, m);
    se.params.model = 16;
    se.params.tolerance = 1e-3;
    se.Fit(1, 0);
    QZ_MultiVarObj table; // no linked table yet: the search makes it
    // The text gives first value, last value and step, hence 3.2 and 3.7. Both are cut to the
    // whole number 3, so a single fit is left to compare.
    const int best = se.SearchBackgroundSmoothing(&table, "3.2,3.7,0.5");
    // The best value is both returned and stored in neHalfBest, and the model number is the same
    // after the search as before it.
    EXPECT_EQ(best, 3);
    EXPECT_EQ(se.params.model, 16);
    EXPECT_EQ(se.params.neHalfBest, 3);
    EXPECT_EQ(table.columnsInUse, 4);
    EXPECT_EQ(table.GetVars()[2].name, "ne/2:3");
    EXPECT_EQ(table.GetVars()[2].tag, 2);
    // Fetched only after the search, which creates it. Its data, like that of the main table, is
    // addressed by column first and then by row.
    QZ_MultiVarObj& results = table.GetLinkedTable();
    EXPECT_EQ(results.rowsInUse, 1); // 3.7 is 3 again: skipped
    EXPECT_EQ(results.GetData()[0][0], 3.0);
    EXPECT_EQ(results.GetVars()[0].name, "ne/2");
    EXPECT_EQ(results.titles[0], "Time-varying forcing rate, the best: ne_2=3");
    EXPECT_EQ(table.titles[0], "Time-varying forcing rate, the best: ne_2=3, ");
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the date text after it open.
    EXPECT_EQ(table.titles[2].rfind("START_TIME: ", 0), 0u);
    // N1 (triggered by probability) and N2 (by integral) are counts of at most n.
    EXPECT_GE(results.GetData()[7][0], 0.0);
    EXPECT_LE(results.GetData()[7][0], 30.0);
}

TEST(EtasBackground, FitVaryingZeroKeepsTheStoredAic) {
    QZ_SelfExcite se;
    Load(se, kSplineT, kSplineM);
    se.params.model = 17;
    // A marker value that no fit has produced: getting it back shows that zero rounds return the
    // stored figure without computing a new one.
    se.params.aic = 123.5;
    const double before = se.params.bgRate[4];
    EXPECT_EQ(se.FitVaryingBackground(0), 123.5);
    EXPECT_EQ(se.params.bgRate[4], before);
    EXPECT_EQ(se.params.model, 17);
}

TEST(EtasBackground, TabulateWithoutRefitAndCumulativeCount) {
    QZ_SelfExcite se;
    Load(se, {0.0, 1.0, 3.0, 4.0}, {0.1, 0.2, 0.3, 0.4});
    se.params.model = 16;
    // The plain title prints this neHalf, whereas the title written by the search shows the best
    // value.
    se.params.neHalf = 5;
    const double bg[4] = {1.0, 2.0, 0.5, 0.5};
    for (int k = 0; k < 4; ++k)
        se.params.bgRate[k] = bg[k];
    QZ_MultiVarObj table;
    // The 0 asks for no refit, so the rates set above are tabulated unchanged.
    se.TabulateBackground(&table, 0);
    double** d = table.GetData();
    EXPECT_EQ(table.columnsInUse, 4);
    EXPECT_DOUBLE_EQ(d[3][0], 0.0);
    // Column 3 integrates the rate by trapezoids between events: (1 + 2) / 2 * 1 = 1.5, then (2 +
    // 0.5) / 2 * 2 = 2.5, then 0.5 * 1 = 0.5. It starts at 0 on the first event.
    EXPECT_DOUBLE_EQ(d[3][1], 1.5);
    EXPECT_DOUBLE_EQ(d[3][2], 1.5 + 2.5);
    EXPECT_DOUBLE_EQ(d[3][3], 1.5 + 2.5 + 0.5);
    EXPECT_EQ(table.titles[0], "Time-varying forcing rate: ne_2=5");
    // The column's upper limit is taken from the data: the largest of the four rates.
    EXPECT_EQ(table.GetVars()[2].max, 2.0);
}
