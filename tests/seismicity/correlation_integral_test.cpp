/*
 * Checks correlation sums of several orders q over a logarithmic grid of radii, in one, two and
 * three dimensions, together with the slopes, text files and drawing made from them. A test loads
 * coordinate arrays with SetData, then SetRange or Compute fills the table that Value,
 * FitDimension, the two writers and Draw work from. The larger tests share one repeatable
 * 300-point set, held against number tables or, for threading, a serial run. The small ones use
 * two to four points, or none at all, to pin down limits and empty results.
 */
#include "seismicity/correlation_integral.h"

#include "platform/recording_dc.h"
#include "seismicity/test_files.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Reference numbers: tests/tools/fract_reference.py (brute force over scipy.spatial.distance.pdist
// in single precision, scipy.stats.linregress).

namespace {

constexpr int kPoints = 300;

// Modular multiplication scatters the points without a random generator, so the expected tables
// stay valid on every platform. The ranges are about 0 to 100 for x and y, 0 to 10 for z and 0 to
// 1000 for t. The largest product, 299 * 1299709 = 388612991, still fits a 32-bit long.
struct PointSet {
    std::vector<double> x, y, z, t;
    PointSet() {
        for (long i = 0; i < kPoints; ++i) {
            x.push_back(static_cast<double>((i * 7919) % 1000) / 10.0);
            y.push_back(static_cast<double>((i * 104729) % 997) / 9.97);
            z.push_back(static_cast<double>((i * 1299709) % 991) / 99.1);
            t.push_back(static_cast<double>((i * 7919) % 10007) / 10.0);
        }
    }
};

// The step is log10(200 / 0.1) / 10 = 0.3301, so index k stands for -1 + 0.3301 k and the last
// value, 1.971, stops one step short of log10(200) = 2.301. The first entry is not exactly -1
// because 0.1f is slightly more than 0.1.
const double kLogR[10] = {
    -0.999999993528508, -0.6698970133916367, -0.3397940332547653, -0.009691053117893977, 0.32041192701897736,
    0.6505149071558487, 0.98061788729272,    1.3107208674295914,  1.6408238475664627,    1.970926827703334};

// log10 C_q for q = 2 .. 5 at the ten r values of SetRange(0.1, 200, 10, 2, 5).
using Table = double[4][10];
// Row 0 holds q = 2. An entry of -20 stands in for the logarithm of zero, where no pair lies
// within r.
const Table kTimes = {
    {-20, -20, -20, -20, -3.29003461136, -2.63892522267, -2.11773634132, -1.70408370744, -1.37312314949,
     -1.06047518232},
    {-20, -20, -20, -20, -2.88285289984, -2.47858596015, -2.05065455948, -1.6315354523, -1.30912564116,
     -0.99238289235},
    {-20, -20, -20, -20, -2.74712566267, -2.40884262232, -2.00934416611, -1.59023802701, -1.27002457386,
     -0.950904514161},
    {-20, -20, -20, -20, -2.67926204408, -2.36439993264, -1.97956186463, -1.56243893735, -1.24308050411,
     -0.922333773095},
};
const Table kEpicentres = {
    {-20, -20, -20, -20, -2.75139531872, -2.68562071464, -1.88796022331, -1.27291050093, -0.706811187481,
     -0.325027301076},
    {-20, -20, -20, -20, -2.61353325352, -2.52685764268, -1.82497530981, -1.19450294331, -0.625254022376,
     -0.261091264743},
    {-20, -20, -20, -20, -2.56757923179, -2.45712681357, -1.78412664889, -1.14496721164, -0.572250878503,
     -0.222219977662},
    {-20, -20, -20, -20, -2.54460222092, -2.41005841589, -1.75561408219, -1.11050473547, -0.533603026562,
     -0.195391136522},
};
// Depth only adds to a distance, so index 4 (r about 2.09), which already has pairs among the
// epicentres, is still empty here.
const Table kHypocentres = {
    {-20, -20, -20, -20, -20, -2.90357442037, -2.15621810983, -1.27940286486, -0.710077133005,
     -0.325109175846},
    {-20, -20, -20, -20, -20, -2.68962280435, -2.03336789768, -1.2021080555, -0.628615706986,
     -0.261164243229},
    {-20, -20, -20, -20, -20, -2.61830559901, -1.96912018294, -1.15315904422, -0.575624554387,
     -0.222279697007},
    {-20, -20, -20, -20, -20, -2.58264699634, -1.92689932013, -1.11898012051, -0.536987906432,
     -0.195438233186},
};

// Value takes the order q itself, while the expected rows start at zero, hence q - 2. A failed
// ASSERT_EQ leaves only this helper and the calling test goes on; what tells the failing case
// apart in the log.
void ExpectTable(const QZ_Fract& f, const Table& expected, const char* what) {
    ASSERT_EQ(f.nR, 10) << what;
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(f.logR[k], kLogR[k], 1e-12) << what << " k=" << k;
        for (int q = 2; q <= 5; ++q)
            EXPECT_NEAR(f.Value(q, k), expected[q - 2][k], 1e-9) << what << " q=" << q << " k=" << k;
    }
}

} // namespace

TEST(CorrelationIntegral, SumsMatchBruteForceInEachDimension) {
    const PointSet p;
    QZ_Fract_1D line;
    line.SetData(p.t.data(), kPoints);
    ASSERT_EQ(line.SetRange(0.1f, 200.0f, 10, 2, 5), 1);
    ExpectTable(line, kTimes, "1-D");

    QZ_Fract_2D plane;
    plane.SetData(p.x.data(), p.y.data(), kPoints);
    ASSERT_EQ(plane.SetRange(0.1f, 200.0f, 10, 2, 5), 1);
    ExpectTable(plane, kEpicentres, "2-D");
    // The valid range starts at the first column of kEpicentres that is not -20 and ends at the
    // last grid index.
    EXPECT_EQ(plane.first, 4);
    EXPECT_EQ(plane.last, 9);
    EXPECT_EQ(plane.yTitle, "C(r)");
    EXPECT_EQ(plane.xTitle, "r, r_unit");

    QZ_Fract_3D space;
    space.SetData(p.x.data(), p.y.data(), p.z.data(), kPoints);
    ASSERT_EQ(space.SetRange(0.1f, 200.0f, 10, 2, 5), 1);
    ExpectTable(space, kHypocentres, "3-D");
    // With depth ignored, the same object must give the epicentre sums. Setting the field does not
    // touch the table, so Compute has to run again; it keeps the grid from SetRange.
    space.horizontalOnly = 1;
    ASSERT_EQ(space.Compute(), 1);
    ExpectTable(space, kEpicentres, "3-D horizontal");
}

TEST(CorrelationIntegral, ThreadsGiveTheSerialSums) {
    const PointSet p;
    QZ_Fract_3D parallel, serial;
    parallel.SetData(p.x.data(), p.y.data(), p.z.data(), kPoints);
    serial.SetData(p.x.data(), p.y.data(), p.z.data(), kPoints);
    const int threads = omp_get_max_threads();
    // At least four threads are asked for, so that the work can be shared out even on a machine
    // with one core. The count has to be set before SetRange, which does the summing.
    omp_set_num_threads(std::max(4, threads));
    parallel.SetRange(0.1f, 200.0f, 30, 2, 8);
    omp_set_num_threads(1);
    serial.SetRange(0.1f, 200.0f, 30, 2, 8);
    // The thread count is global to the process, so it is put back for the tests that follow.
    omp_set_num_threads(threads);
    // A small tolerance is used rather than equality because adding the same terms in another
    // order can round differently.
    for (int q = 2; q <= 8; ++q)
        for (int k = 0; k < 30; ++k)
            EXPECT_NEAR(parallel.Value(q, k), serial.Value(q, k), 1e-12) << q << " " << k;
}

TEST(CorrelationIntegral, TwoPointsAtDistanceOne) {
    const double v[2] = {0.0, 1.0};
    QZ_Fract_1D f;
    f.SetData(v, 2);
    ASSERT_EQ(f.Compute(), 1);
    ASSERT_EQ(f.nR, 50);
    int firstAtOne = -1;
    for (int k = 0; k < 50; ++k) {
        // r2 holds squared radii, so it is compared with the squared distance, here 1.
        const bool reached = f.r2[k] >= 1.0;
        if (reached && firstAtOne < 0)
            firstAtOne = k;
        for (int q = 2; q <= 16; ++q) {
            // Once the pair is within r, the sum is 0.5 before the root of order q - 1 is taken: q
            // = 2 gives log10(0.5) = -0.301 and q = 3 gives half of that, -0.151.
            const double expected = reached ? std::log10(std::pow(0.5, 1.0 / (q - 1))) : -20.0;
            EXPECT_NEAR(f.Value(q, k), expected, 1e-12) << q << " " << k;
        }
    }
    // r_25 = 0.001 x 10^(25 x 0.12f) falls just short of 1.
    EXPECT_EQ(firstAtOne, 26);
    EXPECT_EQ(f.first, 26);
    EXPECT_EQ(f.last, 49);
}

TEST(CorrelationIntegral, NothingComputedYet) {
    QZ_Fract_2D f;
    LineFitResult out;
    EXPECT_EQ(f.FitDimension(0.1f, 100.0f, 2, &out), 0);
    f.UpdateValidRange();
    // With no usable value, first equals the default grid size of 50, one past the last index.
    EXPECT_EQ(f.first, 50);
    platform::RecordingDC dc;
    f.Draw(dc, 0, 10000, 8000, 6000);
    EXPECT_TRUE(dc.Records().empty());
    // Settings written directly are kept to a grid that can be made.
    QZ_Fract_2D odd;
    // Compute raises nR to 1 and qMin to 2, then keeps qMax from falling below qMin, so -3 becomes
    // 2. It returns 1 even though no points were set.
    odd.nR = 0;
    odd.qMin = 1;
    odd.qMax = -3;
    EXPECT_EQ(odd.Compute(), 1);
    EXPECT_EQ(odd.nR, 1);
    EXPECT_EQ(odd.qMin, 2);
    EXPECT_EQ(odd.qMax, 2);
    // Slot 7 alone makes its own grid.
    const double v[2] = {0.0, 1.0};
    QZ_Fract_1D line;
    line.SetData(v, 2);
    EXPECT_EQ(line.ComputeCorrelation(), 1);
    EXPECT_EQ(line.first, 26);
}

TEST(CorrelationIntegral, AllDistancesAboveRMax) {
    // The pair distances are 5000, 5000 and 10000, while the default grid ends near 0.001 x 10^(49
    // x 0.12) = 759, so no radius reaches a pair.
    const double x[3] = {0, 5000, 10000}, y[3] = {0, 0, 0};
    QZ_Fract_2D f;
    f.SetData(x, y, 3);
    ASSERT_EQ(f.Compute(), 1);
    for (int q = 2; q <= 16; ++q)
        for (int k = 0; k < 50; ++k)
            EXPECT_EQ(f.Value(q, k), -20.0);
    // first = nR and last = nR - 1 together describe an empty range, so a loop from first to last
    // does nothing.
    EXPECT_EQ(f.first, 50);
    EXPECT_EQ(f.last, 49);
    LineFitResult out;
    EXPECT_EQ(f.FitDimension(0.1f, 100.0f, 2, &out), 0);
    // The drawing of an empty table draws no fit and no dot.
    platform::RecordingDC dc;
    f.Draw(dc, 0, 10000, 8000, 6000);
    EXPECT_EQ(dc.Count(platform::RecordKind::Ellipse), 0);
}

TEST(CorrelationIntegral, SetRangeRecomputesOnTheNewGrid) {
    const PointSet p;
    QZ_Fract_2D f;
    f.SetData(p.x.data(), p.y.data(), kPoints);
    ASSERT_EQ(f.SetRange(0.01f, 100.0f, 40, 2, 8), 1);
    ASSERT_EQ(f.logR.size(), 40u);
    ASSERT_EQ(f.table.size(), 10u);
    // The step is (2 - (-2)) / 40 = 0.1. The tolerance is wide because the limits are passed in
    // single precision.
    for (int k = 0; k < 40; ++k)
        EXPECT_NEAR(f.logR[k], -2.0 + 0.1 * k, 1e-6);
    EXPECT_NEAR(f.r[0], 0.01, 1e-9);
    EXPECT_EQ(f.qMax, 8);
    EXPECT_EQ(f.allOrders, 1);
    // The last r value, one step short of 100, holds nearly every pair.
    EXPECT_GT(f.Value(2, 39), -0.5);
}

TEST(CorrelationIntegral, FitDimensionMatchesLinregress) {
    const PointSet p;
    QZ_Fract_2D f;
    f.SetData(p.x.data(), p.y.data(), kPoints);
    f.SetRange(0.1f, 200.0f, 10, 2, 5);
    LineFitResult out;
    // The range 1 to 50 takes in the indices 4 to 8, with log r from 0.320 to 1.641. Index 3, at r
    // = 0.978, falls just outside. The slope b is the dimension.
    ASSERT_EQ(f.FitDimension(1.0f, 50.0f, 2, &out), 1);
    EXPECT_NEAR(out.b, 1.6667157848477856, 1e-9);
    EXPECT_NEAR(out.sigB, 0.19512479785634457, 1e-9);
    EXPECT_NEAR(out.r2, 0.9605066943704993, 1e-9);
    for (int q : {1, 6}) {
        // Orders 1 and 6 lie outside the computed 2 to 5. The planted 7 shows that a refused fit
        // clears the result instead of leaving old numbers in it.
        out.b = 7;
        EXPECT_EQ(f.FitDimension(1.0f, 50.0f, q, &out), 0) << q;
        EXPECT_EQ(out.b, 0.0);
    }
    EXPECT_EQ(f.FitDimension(1.0f, 5.0f, 2, &out), 0); // three points
}

TEST(CorrelationIntegral, TextFilesReadBack) {
    const double x[4] = {0, 1, 3, 7}, y[4] = {0, 0, 1, 2};
    QZ_Fract_2D f;
    f.title = "four";
    f.SetData(x, y, 4);
    f.SetRange(0.5f, 50.0f, 4, 2, 3);
    const seismicity_test::TempFolder dir;
    const std::string table = dir.Path("t.txt"), plot = dir.Path("p.ps0");
    ASSERT_TRUE(f.WriteTable(table));
    ASSERT_TRUE(f.WritePlotData(plot));
    // The texts as an independent writer puts them (tests/data/catalog, from the reference script).
    const std::string fixtures = std::string(KELMU_TEST_DATA) + "/catalog/";
    EXPECT_EQ(seismicity_test::ReadAll(table), seismicity_test::ReadAll(fixtures + "fract_four.txt"));
    EXPECT_EQ(seismicity_test::ReadAll(plot), seismicity_test::ReadAll(fixtures + "fract_four.ps0"));
    QZ_MultiVarObj t;
    // The reader is given the fixture, which the comparison above has matched with the written
    // text. The result is the row count, one row per r value; the three columns are log r and the
    // orders 2 and 3.
    ASSERT_EQ(t.ReadPlotData(fixtures + "fract_four.ps0"), 4);
    ASSERT_EQ(t.columnsInUse, 3);
    EXPECT_EQ(t.GetVars()[0].name, "Log10(r)");
    EXPECT_EQ(t.GetVars()[0].unit, "mm");
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(t.GetData()[0][k], f.logR[k], 1e-6);
        EXPECT_NEAR(t.GetData()[2][k], f.Value(3, k), 1e-6);
    }
    // A path that cannot be opened is reported through the return value, not by an exception.
    EXPECT_FALSE(f.WriteTable("/no/such/folder/t.txt"));
    EXPECT_FALSE(f.WritePlotData("/no/such/folder/p.ps0"));
}

TEST(CorrelationIntegral, DrawingShowsOrdersAndFits) {
    const PointSet p;
    QZ_Fract_2D f;
    f.SetData(p.x.data(), p.y.data(), kPoints);
    f.SetRange(0.1f, 200.0f, 10, 2, 5);
    // The first fit range must be set before Draw, which makes the fits itself and writes their
    // captions.
    f.fitRanges[0][0] = 1.0f;
    f.fitRanges[0][1] = 50.0f;
    platform::RecordingDC dc;
    const int x = 1000, y = 12000, width = 8000, height = 6000;
    f.Draw(dc, x, y, width, height);
    // Orders 2 and 4, dots for the indices first .. last - 1 (4 .. 8).
    EXPECT_EQ(dc.Count(platform::RecordKind::Ellipse), 2 * 5);
    const auto texts = dc.Texts();
    char expected[160];
    std::snprintf(expected, sizeof expected, "r[%-4.0f,%-4.0f](q=%-2d: D=%.2f, SE=%.2f, R2=%.2f)", 1.0, 50.0,
                  2, 1.6667157848477856, 0.19512479785634457, 0.9605066943704993);
    bool found = false;
    // Only the start of the text is compared, so a caption may carry more after the closing
    // bracket. Here the start reads D=1.67, SE=0.20, R2=0.96.
    for (const auto& t : texts)
        found = found || t.rfind(expected, 0) == 0;
    EXPECT_TRUE(found) << expected;
    // The fit text stands at x = 500, 1750 below the frame's lower edge.
    for (const auto* r : dc.OfKind(platform::RecordKind::Text))
        if (r->text.rfind("r[", 0) == 0) {
            EXPECT_EQ(r->points[0], (platform::Point{500, y - height - 1750}));
        }
    // sx = 8000 / (2 - (-1)); the dotted fit line of q = 2 joins the range's first and last points.
    const int sx = width / 3;
    const double sy = height / 6.0;
    const platform::DrawRecord* dotted = nullptr;
    for (const auto* r : dc.OfKind(platform::RecordKind::Polyline))
        if (r->pen.style == platform::PenStyle::Dot && !dotted)
            dotted = r;
    ASSERT_NE(dotted, nullptr);
    ASSERT_EQ(dotted->points.size(), 2u);
    EXPECT_EQ(dotted->points[0].x, static_cast<int>(x + (kLogR[4] + 1) * sx));
    EXPECT_EQ(dotted->points[1].x, static_cast<int>(x + (kLogR[8] + 1) * sx));
    LineFitResult fit;
    f.FitDimension(1.0f, 50.0f, 2, &fit);
    // The vertical scale starts at -4 on the lower edge, y - height = 6000, and grows upwards by
    // 1000 per decade. The fit is about -2.961 at index 4, which puts the point near 7039; the
    // tolerance of 1 allows for whole-number coordinates.
    EXPECT_NEAR(dotted->points[0].y, y - height + (fit.a + fit.b * kLogR[4] + 4) * sy, 1.0);

    // A range within one decade still draws.
    QZ_Fract_2D narrow;
    narrow.SetData(p.x.data(), p.y.data(), kPoints);
    // Both limits lie between 10^0 and 10^1, so the axis has no power of ten strictly inside the
    // range. The test asks only that something is drawn.
    narrow.SetRange(2.0f, 9.0f, 5, 2, 3);
    platform::RecordingDC dc2;
    narrow.Draw(dc2, 0, 10000, 8000, 6000);
    EXPECT_GT(dc2.Records().size(), 0u);
}
