// ETAS intensity, simulation by thinning, samplers and triggering probabilities against
// tests/tools/etas_analyses_reference.py (numpy hand cases, scipy's Kolmogorov-Smirnov critical values).

#include "seismicity/etas_simulate.h"

#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

EtasParameters Record(double R0, double K0, double alfa, double c, double p) {
    EtasParameters r;
    r.R0 = R0;
    r.K0 = K0;
    r.alfa = alfa;
    r.c = c;
    r.p = p;
    r.period = 1.0; // no tidal set; A1 = B1 = 0 leaves no periodic term
    return r;
}

// Largest distance between the empirical distribution of x and the unit exponential law.
double KsDistanceFromExponential(std::vector<double> x) {
    std::sort(x.begin(), x.end());
    const double n = static_cast<double>(x.size());
    double d = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double F = 1.0 - std::exp(-x[i]);
        d = std::max({d, (i + 1) / n - F, F - i / n});
    }
    return d;
}

// Intervals of the compensator Lambda at the simulated times: unit exponential for a correct simulation.
std::vector<double> TransformedIntervals(const std::vector<double>& t,
                                         const std::function<double(double)>& Lambda) {
    std::vector<double> out;
    double previous = Lambda(0.0);
    for (double ti : t) {
        const double v = Lambda(ti);
        out.push_back(v - previous);
        previous = v;
    }
    return out;
}

} // namespace

TEST(EtasIntensity, TidalAndPeriodicBackgroundByPeriod) {
    const double times[2] = {0.0, 1.0}, mags[2] = {0.5, 1.0};
    EtasParameters r = Record(0.5, 0.1, 1.2, 0.05, 1.1);
    r.p1 = 0.1;
    r.p2 = -0.02;
    r.p3 = 0.003;
    r.A1 = 0.7;
    struct Case {
        double period, expected;
    };
    const Case cases[] = {{-1.0, 1.357394258472866},  // second weights
                          {-2.4, 1.6782443216516667}, // rounds to -2: third weights
                          {-3.0, 0.9705518463347915}, // no tidal term
                          {0.0, 1.6207810148259192}}; // first weights
    for (const Case& c : cases) {
        r.period = c.period;
        EXPECT_NEAR(EtasIntensity(2, 2.3, times, mags, r), c.expected, 1e-12) << c.period;
    }
    r.A1 = 0.7;
    r.B1 = -0.3;
    r.period = 0.8;
    r.A2 = 0.2;
    r.B2 = 0.1;
    r.period2 = 3.0;
    EXPECT_NEAR(EtasIntensity(2, 2.3, times, mags, r), 0.07499353240135315, 1e-12);
}

TEST(EtasIntensity, ReadsNoBackgroundEntryPastTheRecordCount) {
    std::vector<double> bg = {0.3, 0.4, 0.9}; // exactly three entries: ASan sees any read past them
    EtasParameters r = Record(5.0, 0.0, 1.0, 0.01, 1.1);
    r.bgRate = bg.data();
    r.n = 3;
    const double times[6] = {0, 1, 2, 3, 4, 5}, mags[6] = {};
    EXPECT_DOUBLE_EQ(EtasIntensity(1, 1.5, times, mags, r), 0.4);
    EXPECT_DOUBLE_EQ(EtasIntensity(5, 5.5, times, mags, r), 0.9);
    r.n = 0; // an array without a count: the constant rate
    EXPECT_DOUBLE_EQ(EtasIntensity(1, 1.5, times, mags, r), 5.0);
}

TEST(TriggerProbabilities, ThreeEventHandCase) {
    const double t[3] = {0.0, 0.5, 0.8}, m[3] = {1.0, 0.2, 0.0};
    const EtasParameters r = Record(0.4, 0.2, 1.0, 0.01, 1.2);
    float prob[3] = {-1, -1, -1};
    EXPECT_EQ(TriggerProbabilities(t, m, 3, r, prob), 3);
    EXPECT_FLOAT_EQ(prob[0], 0.0f);
    EXPECT_NEAR(prob[1], 0.7530352235539317, 1e-6);
    EXPECT_NEAR(prob[2], 0.8091658883422179, 1e-6);

    std::vector<float> cells(9, -7.0f);
    float* rows[3] = {&cells[0], &cells[3], &cells[6]};
    float sums[3] = {-1, -1, -1};
    EXPECT_EQ(TriggerProbabilityMatrix(t, m, 3, r, sums, rows), 3);
    EXPECT_FLOAT_EQ(sums[0], 0.0f);
    EXPECT_NEAR(rows[0][1], 0.7530352235539317, 1e-6);
    EXPECT_NEAR(rows[0][2], 0.333993850899561, 1e-6);
    EXPECT_NEAR(rows[1][2], 0.47517203744265685, 1e-6);
    EXPECT_NEAR(sums[2], 0.8091658883422179, 1e-6);
    EXPECT_FLOAT_EQ(rows[1][0], -7.0f); // the lower triangle and the first column stay untouched
    EXPECT_FLOAT_EQ(rows[0][0], -7.0f);

    const EtasParameters none = Record(0.4, 0.0, 1.0, 0.01, 1.2);
    TriggerProbabilities(t, m, 3, none, prob);
    EXPECT_EQ(prob[1], 0.0f);
    EXPECT_EQ(prob[2], 0.0f);
}

TEST(SimulateEtasTimes, PoissonWhenNothingTriggers) {
    const int n = 400;
    std::vector<double> t(n), m(n, 2.0);
    EtasParameters r = Record(2.5, 0.0, 1.0, 0.01, 1.1);
    r.Mc = 1.0f;
    ASSERT_EQ(SimulateEtasTimes(t.data(), m.data(), n, r, 0), n);
    EXPECT_EQ(m[0], 2.0); // magnitudes come back absolute
    const auto u = TransformedIntervals(t, [](double x) { return 2.5 * x; });
    EXPECT_LT(KsDistanceFromExponential(u), 0.0969823924068894); // scipy kstwo.ppf(0.999, 400)
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
}

// The bound of each step must cover the background's rise over the step; the intensity at the clock
// alone falls short of a rising trend or a periodic term and the simulation under-counts.
TEST(SimulateEtasTimes, RisingTrendAndPeriodicBackgroundAreNotUnderCounted) {
    struct Case {
        const char* name;
        EtasParameters r;
        std::function<double(double)> Lambda;
    };
    EtasParameters trend = Record(0.1, 0.0, 1.0, 0.01, 1.1);
    trend.p1 = 2.0;
    EtasParameters wave = Record(1.0, 0.0, 1.0, 0.01, 1.1);
    wave.A1 = 0.95;
    wave.period = 0.3;
    const double w = 2.0 * M_PI / 0.3;
    const Case cases[] = {
        {"trend", trend, [](double x) { return 0.1 * x + x * x; }},
        {"periodic", wave, [w](double x) { return x + 0.95 * (1.0 - std::cos(w * x)) / w; }},
    };
    for (const Case& c : cases) {
        const int n = 300;
        std::vector<double> t(n), m(n, 0.0);
        ASSERT_EQ(SimulateEtasTimes(t.data(), m.data(), n, c.r, 0), n) << c.name;
        // Integral of lambda up to the last event against the count: within 4 sigma of n.
        EXPECT_NEAR(c.Lambda(t[n - 1]), n, 4 * std::sqrt(n)) << c.name;
        EXPECT_LT(KsDistanceFromExponential(TransformedIntervals(t, c.Lambda)), 0.11188248227498726)
            << c.name;
    }
}

TEST(SimulateEtasTimes, HistoryTriggersAndStaysAsItIs) {
    const int n = 40;
    std::vector<double> t(n), m(n, 1.0);
    t[0] = 0.0;
    t[1] = 3.0;
    m[1] = 4.0;
    EtasParameters r = Record(0.01, 0.05, 1.5, 0.01, 1.1);
    ASSERT_EQ(SimulateEtasTimes(t.data(), m.data(), n, r, 2), n - 2);
    EXPECT_EQ(t[1], 3.0);
    EXPECT_EQ(m[1], 4.0);
    EXPECT_GT(t[2], 3.0);
    // A magnitude-4 parent at a background of 0.01 per day: the aftershocks crowd behind it.
    EXPECT_LT(t[20], 3.0 + 50.0);
}

TEST(EtasSamplers, RefuseRangesThatCannotEnd) {
    EXPECT_EQ(SampleGRMagnitude(1.0f, 3.0f, 3.0f), 3.0f);
    EXPECT_EQ(SampleGRMagnitude(1.0f, 3.0f, 2.0f), 3.0f);
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(SampleGRMagnitudes(out, 1, 1.0f, 2.0f), 0); // log10(1) / b leaves no room above mMin
    EXPECT_EQ(out[0], 9.0f);
    std::vector<double> t(5, -1.0), m(5, 0.0);
    const EtasParameters silent = Record(0.0, 0.3, 1.0, 0.01, 1.1);
    EXPECT_EQ(SimulateEtasTimes(t.data(), m.data(), 5, silent, 0), 0);
    EXPECT_EQ(t[0], -1.0);
}

TEST(EtasSamplers, MagnitudesAndDelaysStayInTheirRanges) {
    float mags[500];
    ASSERT_EQ(SampleGRMagnitudes(mags, 500, 1.0f, 2.0f), 500);
    const float mMax = 2.0f + std::log10(500.0f);
    double mean = 0;
    for (float v : mags) {
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, mMax);
        mean += v / 500.0;
    }
    EXPECT_NEAR(mean, 2.0 + 1.0 / std::log(10.0), 0.1); // 1 / (b ln 10) above mMin (slightly less: cut)
    float delays[500];
    SampleOmoriDelays(delays, 500, 1.2f, 0.01f, 0.5f, 20.0f);
    for (float d : delays) {
        EXPECT_GE(d, 0.5f - 1e-4f);
        EXPECT_LE(d, 20.0f + 1e-3f);
    }
    const float one = SampleOmoriDelay(1.0f, 0.01f, 1.0f, 2.0f);
    EXPECT_GE(one, 1.0f - 1e-5f);
    EXPECT_LE(one, 2.0f + 1e-5f);
}

TEST(AppendSimulatedEvents, EmptyListStartsAtZeroAndListsGrow) {
    SimEventList list;
    EtasParameters r = Record(1.0, 0.0, 1.0, 0.01, 1.1);
    r.Mc = 2.0f;
    EXPECT_EQ(AppendSimulatedEvents(r, 1.0f, 5.0f, list, 10), 10);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_GT(list[0]->time, 0.0f);
    list[9]->x = 7.0;
    EXPECT_EQ(AppendSimulatedEvents(r, 1.0f, 5.0f, list, 5), 15);
    for (int i = 10; i < 15; ++i) {
        EXPECT_GT(list[i]->time, list[i - 1]->time);
        EXPECT_EQ(list[i]->x, 7.0); // copied from the last listed event
        EXPECT_GE(list[i]->magnitude, 2.0f);
        EXPECT_LE(list[i]->magnitude, 5.0f);
    }
    r.K0 = 0.2;
    EXPECT_EQ(MarkTriggerProbabilities(list, r), 15);
    EXPECT_EQ(list[0]->triggered, 0.0f);
    EXPECT_GT(list[14]->triggered, 0.0f);
}

TEST(TabulateTrendBackground, CubicOnNormalisedTime) {
    EtasParameters r;
    r.R0 = 2.0;
    r.p1 = 1.0;
    r.p2 = -0.5;
    r.p3 = 3.0;
    QZ_MultiVarObj table;
    EXPECT_EQ(TabulateTrendBackground(r, &table), 1);
    double** d = table.GetData();
    EXPECT_DOUBLE_EQ(d[0][50], 0.5);
    EXPECT_DOUBLE_EQ(d[1][50], 2.0);
    EXPECT_DOUBLE_EQ(d[2][50], 2.0 + 0.5 - 0.125 + 0.375);
    EXPECT_EQ(table.columnsInUse, 3);
    EXPECT_EQ(table.titles[0], "Background rate: Lamda_0=2 + 1*t + -0*t^2+3*t^3");
    EXPECT_EQ(table.GetVars()[2].name, "L(p0,p1,p2,p3)");
}

TEST(TriggerProbabilities, TabulatedForTheObjectsOwnCatalogue) {
    const double t[3] = {0.0, 0.5, 0.8}, m[3] = {2.0, 1.2, 1.0}; // 1.0, 0.2, 0.0 above Mc 1
    QZ_SelfExcite se;
    se.SetCatalog(2460000.5, 86400.0, t, m, nullptr, 3, 0, 0, 1);
    se.params.R0 = 0.4;
    se.params.K0 = 0.2;
    se.params.alfa = 1.0;
    se.params.c = 0.01;
    se.params.p = 1.2;
    for (int k = 0; k < 3; ++k)
        se.params.bgRate[k] = 0.4;
    QZ_MultiVarObj table;
    float probOut[3] = {-1, -1, -1};
    EXPECT_EQ(se.TabulateTriggering(&table, probOut), 1);
    double** d = table.GetData();
    const double p1 = 0.7530352235539317, p2 = 0.8091658883422179;
    EXPECT_NEAR(probOut[1], p1, 1e-6);
    EXPECT_NEAR(d[1][2], p2, 1e-6);
    EXPECT_EQ(d[3][0], 0.0);
    EXPECT_EQ(d[4][0], 0.0);
    EXPECT_NEAR(d[3][2], p1 + p2, 1e-6);
    EXPECT_NEAR(d[4][2], 2.0 - p1 - p2, 1e-6);
    EXPECT_EQ(d[2][2], 2.0);
    EXPECT_EQ(table.columnsInUse, 5);
    EXPECT_EQ(table.titles[0], "Omg: Probability being triggered");
    EXPECT_EQ(table.titleCount, 2);
    EXPECT_EQ(table.titles[2].rfind("START_TIME: ", 0), 0u);
    EXPECT_EQ(table.GetVars()[1].plotFlags, 1);
    EXPECT_EQ(table.GetVars()[4].name, "N(B.G.)");

    std::vector<float> cells(9, 0.0f), sums(3);
    float* rows[3] = {&cells[0], &cells[3], &cells[6]};
    EXPECT_EQ(se.GetTriggerProbabilityMatrix(sums.data(), rows), 3);
    EXPECT_NEAR(rows[1][2], 0.47517203744265685, 1e-6);
}

// The same events in magnitude bins: every event counts once in N(total) of its bins, and the
// triggered part by its probability; the fit report follows as the next title line.
TEST(TriggerProbabilities, MagnitudeFrequencyOfTheObjectsOwnCatalogue) {
    const double t[3] = {0.0, 0.5, 0.8}, m[3] = {2.0, 1.2, 1.0};
    QZ_SelfExcite se;
    se.SetCatalog(2460000.5, 86400.0, t, m, nullptr, 3, 0, 0, 1);
    se.params.R0 = 0.4;
    se.params.K0 = 0.2;
    se.params.alfa = 1.0;
    se.params.c = 0.01;
    se.params.p = 1.2;
    for (int k = 0; k < 3; ++k)
        se.params.bgRate[k] = 0.4;
    QZ_MultiVarObj table;
    EXPECT_EQ(se.TabulateMagnitudeFrequency("M=0,3,0.5", 1.0f, table), 1);
    double** d = table.GetData();
    ASSERT_NE(d, nullptr);
    ASSERT_GE(table.columnsInUse, 2);
    EXPECT_EQ(d[1][2], 3.0); // magnitudes 2.0, 1.2 and 1.0 are all at least 1.0
    EXPECT_EQ(d[1][3], 1.0); // only 2.0 reaches 1.5
    std::string report;
    se.GetReport(report);
    ASSERT_GE(table.titleCount, 1);
    EXPECT_EQ(table.titles[table.titleCount - 1], report);
}

TEST(SimulateEtasCatalog, MagnitudesInRangeAndTimesAscending) {
    EtasParameters r = Record(1.0, 0.05, 1.0, 0.01, 1.2);
    r.Mc = 2.0f;
    std::vector<double> t(50), m(50);
    EXPECT_EQ(SimulateEtasCatalog(r, 1.0f, 4.0f, t.data(), m.data(), 50), 50);
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    for (double v : m) {
        EXPECT_GE(v, 2.0);
        EXPECT_LE(v, 4.0 + 1e-6);
    }
}
