/*
 * Checks the magnitude-frequency analysis from binning through fitting to its two outputs, a plot
 * data file and a drawing. Compute comes first in every test, because the b-values, the fits, the
 * file and the drawing all work on the logarithmic bin tables it fills. Small hand-made sets pin
 * the binning and the degenerate cases, while a 20000-event catalogue supplies the numbers
 * compared with the reference script. The drawing tests record the calls made on a device context
 * and recompute the expected coordinates from the fitted values, so a change to a fit moves both
 * sides together.
 */
#include "seismicity/mf_dist.h"

#include "core/signal.h"
#include "platform/recording_dc.h"
#include "seismicity/test_files.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Reference numbers: tests/tools/mf_reference.py (numpy, scipy.stats.linregress,
// scipy.optimize.least_squares).

namespace {

// 20000 Gutenberg-Richter magnitudes (b = 1) from 0, binned to 0.125: the count of each bin.
const int kGrCounts[] = {2681, 4331, 3249, 2436, 1826, 1370, 1027, 770, 578, 433, 325, 244, 182,
                         137,  103,  77,   58,   43,   33,   24,   18,  14,  10,  8,   6,   4,
                         3,    3,    2,    1,    1,    1,    0,    1,   0,   0,   0,   1};

// Index k stands for magnitude k x 0.125, exact in single precision, so no event strays into a
// neighbouring bin. The first count is low because magnitudes start at 0 and only the upper half
// of that bin is populated: 20000 x (1 - 10^-0.0625) = 2681. The largest magnitude is 37 x 0.125 =
// 4.625.
std::vector<float> GrMagnitudes() {
    std::vector<float> m;
    for (int k = 0; k < static_cast<int>(std::size(kGrCounts)); ++k)
        for (int i = 0; i < kGrCounts[k]; ++i)
            m.push_back(static_cast<float>(k * 0.125));
    return m;
}

} // namespace

TEST(MFdist, SmallSetFillsTheBinsOfTheDefaults) {
    QZ_MFdist mf;
    const float m[] = {1.0f, 1.0f, 2.0f};
    EXPECT_EQ(mf.Compute(m, 3), 1); // the line through bins 32 .. 40
    EXPECT_FLOAT_EQ(mf.logCount[32], std::log10(2.0f));
    EXPECT_FLOAT_EQ(mf.logCount[40], 0.0f);
    for (int i = 0; i < QZ_MFdist::kBins; ++i) {
        // Bins start at -3 and are 0.125 wide, so magnitude 1 falls in bin (1 + 3) / 0.125 = 32
        // and magnitude 2 in bin 40. The cumulative value counts events at or above a bin: 3 up to
        // bin 32, then 1 up to bin 40. An empty bin holds -2 in place of the logarithm of zero.
        const float expected = i <= 32 ? std::log10(3.0f) : i <= 40 ? 0.0f : -2.0f;
        EXPECT_FLOAT_EQ(mf.logCumulative[i], expected) << i;
        if (i != 32 && i != 40) {
            EXPECT_FLOAT_EQ(mf.logCount[i], -2.0f) << i;
        }
        EXPECT_FLOAT_EQ(mf.binMagnitude[i], i * 0.125f - 3.0f);
    }
    EXPECT_EQ(mf.count, 3);
}

TEST(MFdist, BinEdgesAndMagnitudesBeyondTheTable) {
    struct Case {
        float magnitude;
        int bin; // -1: no bin
    };
    // The bin is floor((m + 3) / 0.125 + 0.5). For -3.07 that is floor(-0.06) = -1, where
    // truncation towards zero would wrongly give bin 0. At the top, 9.3125 gives floor(99.0) = 99,
    // and 9.4375 gives 100, one past the table.
    const Case cases[] = {
        {1.0625f, 33}, // half a bin above bin 32 rounds up
        {1.06f, 32},   {-3.0625f, 0}, {-3.07f, -1}, {-3.2f, -1}, {9.3125f, 99}, // the last bin's upper half
        {9.4375f, -1}, {9.5f, -1},
    };
    for (const Case& c : cases) {
        QZ_MFdist mf;
        mf.Compute(&c.magnitude, 1);
        int filled = -1;
        for (int i = 0; i < QZ_MFdist::kBins; ++i)
            if (mf.logCount[i] > -2.0f)
                filled = i;
        EXPECT_EQ(filled, c.bin) << c.magnitude;
    }
    // Magnitudes off the table take part in the maximum-likelihood sums only.
    QZ_MFdist mf;
    const float m[] = {-3.2f, 2.0f, 9.5f};
    mf.Compute(m, 3);
    // log10(1) = 0: only the event at 2.0 is counted, so 9.5 does not reach the cumulative table
    // either.
    EXPECT_FLOAT_EQ(mf.logCumulative[0], 0.0f);
    EXPECT_FLOAT_EQ(mf.logCount[40], 0.0f);
    // The estimate is n / (ln 10 x sum of (m - mc + dM/2)) over magnitudes at or above mc = 1.
    // Here n = 2 and the sum is 1.0625 + 8.5625 = 9.625; -3.2 lies below mc and drops out, while
    // 9.5 counts although no bin holds it.
    EXPECT_NEAR(mf.bML, 2 / std::log(10.0) / ((2.0 - 1.0 + 0.0625) + (9.5 - 1.0 + 0.0625)), 1e-12);
}

TEST(MFdist, BValuesMatchNumpyAndLinregress) {
    const std::vector<float> m = GrMagnitudes();
    ASSERT_EQ(m.size(), 20000u);
    QZ_MFdist mf;
    ASSERT_EQ(mf.Compute(m.data(), static_cast<int>(m.size())), 1);
    // Aki-Utsu over M >= mc (over every magnitude the same rule would give -0.86).
    EXPECT_NEAR(mf.bML, 0.9935333034875085, 1e-9);
    // The relative error is 1 / sqrt(n) with the 2310 events at or above mc: 1 / 48.06 = 0.0208.
    // The intercept below follows from the same count, log10(2310) + b x mc = 3.36361 + 0.99353.
    EXPECT_NEAR(mf.relativeError, 0.020806259464411975, 1e-12);
    EXPECT_NEAR(mf.aML, 4.357145283379653, 1e-9);
    // The cumulative bins 32 .. 61 (single-precision logarithms).
    EXPECT_NEAR(mf.lsFit.b, 0.9856808007360167, 1e-6);
    EXPECT_NEAR(mf.lsFit.a, 4.3305758352517465, 1e-6);
    EXPECT_NEAR(mf.lsFit.sigB, 0.01015494963010912, 1e-6);
    EXPECT_NEAR(mf.lsFit.sigA, 0.030601177296393386, 1e-6);
    EXPECT_NEAR(mf.lsFit.r2, 0.9970368598170171, 1e-6);
    EXPECT_EQ(mf.fitCount, 20000);

    // FitRange: m1 on a bin excludes it; the slope keeps its sign.
    LineFitResult r;
    // The lower limit 0.875 is bin 31, so the fit starts at bin 32 and covers the same bins as
    // lsFit. The result is the raw negative slope, whereas lsFit.b holds it with the sign turned.
    ASSERT_EQ(mf.FitRange(0.875f, 4.625f, &r), 1);
    EXPECT_NEAR(r.b, -0.9856808007360167, 1e-6);
    EXPECT_EQ(mf.FitRange(1.0f, 1.4f, &r), 0); // bins 33 .. 35
}

TEST(MFdist, DegenerateMaximumLikelihood) {
    QZ_MFdist mf;
    const float m[] = {0.9375f, 0.9375f, 0.9375f}; // mc - dM/2: none at or above mc
    mf.Compute(m, 3);
    // With no event at or above mc the estimate is not a finite number, so code that uses bML has
    // to test for that first.
    EXPECT_FALSE(std::isfinite(mf.bML));
    QZ_MFdist onMc;
    const float atMc[] = {1.0f, 1.0f};
    onMc.Compute(atMc, 2);
    // Events exactly on mc each add only the half bin 0.0625, so the sum is 0.125 and stays above
    // zero.
    EXPECT_NEAR(onMc.bML, 2 / std::log(10.0) / 0.125, 1e-12);
}

TEST(MFdist, NonextensiveFitsMatchLeastSquares) {
    const std::vector<float> m = GrMagnitudes();
    QZ_MFdist mf;
    mf.Compute(m.data(), static_cast<int>(m.size()));
    struct Case {
        int model;
        double log10Alpha, q;
    };
    const Case cases[] = {{0, 0.6871696033180706, 1.6665361216927692},
                          {1, 0.972180348374452, 1.666536120536054}};
    for (const Case& c : cases) {
        // Both parameters are in-out: the fit starts from these values and overwrites them. Alpha
        // is compared as a logarithm because it moves by almost three decades, from 0.01 to about
        // 4.9 or 9.4.
        float alpha = 0.01f, q = 1.7f;
        EXPECT_EQ(mf.FitNonextensive(&alpha, &q, mf.mc, mf.mFitMax, c.model), 1);
        EXPECT_NEAR(std::log10(alpha), c.log10Alpha, 2e-3) << c.model;
        EXPECT_NEAR(q, c.q, 1e-3) << c.model;
    }
    // No solution (a single bin): the start values stay.
    QZ_MFdist one;
    const float single[] = {-3.0f};
    one.Compute(single, 1);
    float alpha = 0.01f, q = 1.7f;
    // The return value is 1 here as well, so it does not tell a caller that the fit found nothing;
    // only the unchanged parameters do.
    EXPECT_EQ(one.FitNonextensive(&alpha, &q, 1.0f, 6.0f, 0), 1);
    EXPECT_FLOAT_EQ(alpha, 0.01f);
    EXPECT_FLOAT_EQ(q, 1.7f);
}

TEST(MFdist, PlotDataFileReadsBack) {
    QZ_MFdist mf;
    mf.name = "GR test";
    const float m[] = {1.0f, 1.0f, 2.0f};
    mf.Compute(m, 3);
    const seismicity_test::TempFolder dir;
    const std::string path = dir.Path("mf.ps0");
    ASSERT_TRUE(mf.WritePlotData(path));
    // The text as an independent writer puts it (tests/data/catalog, from the reference script).
    const std::string fixture = std::string(KELMU_TEST_DATA) + "/catalog/mf_three.ps0";
    const std::string text = seismicity_test::ReadAll(path);
    EXPECT_EQ(text, seismicity_test::ReadAll(fixture));
    EXPECT_EQ(
        text.rfind("PSDATA01 GR test: n=3\nSAMPLES 00041\nMagnitude\tLog(N(m))\n-3.000000\t0.477121\n", 0),
        0u);
    QZ_MultiVarObj table;
    // Rows run from bin 0 to the last filled bin, 40, which makes 41; the empty bins above it are
    // not written.
    ASSERT_EQ(table.ReadPlotData(fixture), 41);
    ASSERT_EQ(table.columnsInUse, 2);
    EXPECT_EQ(table.GetVars()[0].name, "Magnitude");
    EXPECT_EQ(table.GetVars()[1].name, "Log(N(m))");
    EXPECT_DOUBLE_EQ(table.GetData()[0][40], 2.0);
    EXPECT_DOUBLE_EQ(table.GetData()[1][40], 0.0);
    EXPECT_NEAR(table.GetData()[1][0], std::log10(3.0), 1e-6);
    EXPECT_FALSE(mf.WritePlotData("/no/such/folder/mf.ps0"));
}

TEST(MFdist, DrawingShowsTheFitsAndTheirTexts) {
    const std::vector<float> m = GrMagnitudes();
    QZ_MFdist mf;
    mf.Compute(m.data(), static_cast<int>(m.size()));
    platform::RecordingDC dc;
    const int x = 2000, y = 20000, width = 10000, height = 8000;
    mf.Draw(dc, x, y, width, height);
    const auto texts = dc.Texts();
    auto has = [&texts](const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    char expected[64];
    std::snprintf(expected, sizeof expected, "b_ls=%-4.2f, SE=%-4.2f", 0.9856808007360167,
                  0.01015494963010912);
    EXPECT_TRUE(has(expected)) << expected;
    EXPECT_TRUE(has("b_ml=0.99, SE=0.02"));
    EXPECT_TRUE(has("Nonextensive model (e~r^3)"));
    EXPECT_TRUE(has("Nonextensive model (e~r)"));
    EXPECT_TRUE(has("m"));
    EXPECT_TRUE(has("N(>m)/N"));

    // E = (int)(log10 20000 + 0.999) = 5 decades; the fitted lines run from bin 32 to bin 61.
    const float sx = width / 10.0f, sy = height / 5.0f;
    const int bottom = y - height;
    auto lines = dc.OfKind(platform::RecordKind::Polyline);
    const platform::DrawRecord* red = nullptr;
    const platform::DrawRecord* green = nullptr;
    for (const auto* r : lines) {
        // The two-point condition separates the fitted line from the lower panel's curve, which
        // uses the same pen, and the last condition keeps the first match.
        if (r->pen.width == 25 && r->pen.color == 255 && r->points.size() == 2 && !red)
            red = r;
        if (r->pen.width == 25 && r->pen.color == 65280)
            green = r;
    }
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);
    // Magnitude 1 lies 4 units right of the axis start at -3, at x = 2000 + 4000 = 6000; bin 61
    // lies 7.625 units along, at 9625.
    EXPECT_EQ(red->points[0].x, static_cast<int>(x + 4.0f * sx));
    EXPECT_EQ(red->points[1].x, static_cast<int>(x + (61 * 0.125f) * sx));
    EXPECT_EQ(green->points[0].x, red->points[0].x);
    EXPECT_NEAR(green->points[0].y, bottom + sy * (mf.aML - mf.bML * 1.0), 1.0);
    EXPECT_NEAR(red->points[1].y, bottom + sy * (mf.lsFit.a - mf.lsFit.b * 4.625), 1.0);

    // The lower panel's curves start at its top-left corner.
    const int top = bottom - 2000;
    int curves = 0;
    for (const auto* r : lines)
        if (r->pen.width == 25 && (r->pen.color == 255 || r->pen.color == platform::Rgb(0, 0, 255)) &&
            r->points.size() > 2) {
            EXPECT_EQ(r->points[0], (platform::Point{x, top}));
            ++curves;
        }
    EXPECT_EQ(curves, 2);
    // Markers (type 0, circles of size 100): open ones for the 34 filled bins, filled ones for the 62 bins
    // down to logCumulative -1 in the upper panel, and the same 62 again in the lower panel.
    int open = 0, filled = 0;
    for (const auto* r : dc.OfKind(platform::RecordKind::Ellipse)) {
        ASSERT_EQ(r->rect.right - r->rect.left, 200);
        if (r->brush.color == platform::kWhite)
            ++open;
        else if (r->brush.color == platform::kBlack)
            ++filled;
    }
    EXPECT_EQ(open, 34);
    EXPECT_EQ(filled, 124);
    const auto ellipses = dc.OfKind(platform::RecordKind::Ellipse);
    // This relies on the drawing order: the lower panel's 62 markers are the last ellipses
    // recorded. Bin 0 contains all events, so its share is 1 and its logarithm 0, the top of the
    // panel.
    const platform::Rect lowerFirst = ellipses[ellipses.size() - 62]->rect; // bin 0 at the lower panel's top
    EXPECT_EQ((lowerFirst.left + lowerFirst.right) / 2, x);
    EXPECT_EQ((lowerFirst.top + lowerFirst.bottom) / 2, top);
}

// One event leaves too little for a line, so this covers drawing when the fits have nothing to
// work on.
TEST(MFdist, DrawingASingleEventStaysFinite) {
    QZ_MFdist mf;
    const float m[] = {2.0f};
    mf.Compute(m, 1);
    platform::RecordingDC dc;
    mf.Draw(dc, 0, 10000, 8000, 6000);
    EXPECT_GT(dc.Records().size(), 0u);
}
