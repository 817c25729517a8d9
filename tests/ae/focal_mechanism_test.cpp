#include "ae/source_model.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// Rays spread over the lower focal hemisphere: take-off 8 .. 82 degrees, azimuths turning by the
// golden angle.
std::vector<std::pair<float, float>> Rays(int n) {
    std::vector<std::pair<float, float>> rays;
    for (int k = 0; k < n; ++k)
        rays.emplace_back(8.0f + 74.0f * k / (n - 1), std::fmod(137.50776f * k, 360.0f));
    return rays;
}

enum Kinds { kPolarities = 1, kAmplitudes = 2, kRatios = 4 };

// Observations of the source at the true angles of each ray (radiation scaled by `scale`): P first
// motions (with their amplitudes), SH and SV amplitudes, and S/P ratio points (whose value is the
// log10 ratio).
std::vector<MechanismDataPoint> Observe(double strike, double dip, double rake, int kinds, double scale = 1.0,
                                        int n = 40) {
    double m[3][3];
    MomentTensorFromSource(0, 0, strike, dip, rake, m);
    std::vector<MechanismDataPoint> points;
    for (auto [takeoff, azimuth] : Rays(n)) {
        auto add = [&](char phase, char component, double a, float value) {
            MechanismDataPoint p;
            p.phase = phase;
            p.component = component;
            p.polarity = static_cast<float>(a);
            p.value = value;
            p.takeoff = takeoff;
            p.azimuth = azimuth;
            points.push_back(p);
        };
        const double P = scale * QZ_SourceModel::Radiation(m, takeoff, azimuth, 1);
        const double SV = scale * QZ_SourceModel::Radiation(m, takeoff, azimuth, 2);
        const double SH = scale * QZ_SourceModel::Radiation(m, takeoff, azimuth, 3);
        if (kinds & (kPolarities | kAmplitudes))
            add('P', 0, P, static_cast<float>(P));
        if (kinds & kAmplitudes) {
            add('S', 'v', SV, static_cast<float>(SV));
            add('S', 'h', SH, static_cast<float>(SH));
        }
        if ((kinds & kRatios) && std::fabs(P) > 0.02 && std::fabs(SH) > 0.02) {
            const double ratio = std::fabs(SH / P);
            add('S', 'P', 1.0, static_cast<float>(std::log10(ratio)));
        }
    }
    return points;
}

// Angle difference folded into -180 .. 180.
double AngleGap(double a, double b) {
    return std::remainder(a - b, 360.0);
}

} // namespace

TEST(PolaritySearch, RecoversAKnownDoubleCoupleFromTrueAngles) {
    // 40/60/88 lies on the grid; its auxiliary plane strikes about 180 degrees away.
    const std::vector<MechanismDataPoint> points = Observe(40, 60, 88, kPolarities, 1.0, 120);
    QZ_SourceModel model;
    float found[3];
    EXPECT_GT(model.PolaritySearch(points.data(), static_cast<int>(points.size()), found, 0.0f), 0);
    EXPECT_LE(std::fabs(AngleGap(found[0], 40)), 4.0);
    EXPECT_LE(std::fabs(found[1] - 60), 3.0);
    EXPECT_LE(std::fabs(AngleGap(found[2], 88)), 4.0);
}

TEST(PolaritySearch, CriterionAndContradictions) {
    const std::vector<MechanismDataPoint> points = Observe(40, 60, 88, kPolarities);
    const int n = static_cast<int>(points.size());
    QZ_SourceModel model;
    float found[3];
    // Ignoring the points near nodal planes leaves more mechanisms in agreement.
    const int all = model.PolaritySearch(points.data(), n, found, 0.0f);
    const int strong = model.PolaritySearch(points.data(), n, found, 0.5f);
    EXPECT_GT(all, 0);
    EXPECT_GT(strong, all);

    // The same ray both up and down: nothing agrees, the last grid point is left.
    std::vector<MechanismDataPoint> both(2, points[0]);
    both[0].polarity = 1;
    both[1].polarity = -1;
    EXPECT_EQ(model.PolaritySearch(both.data(), 2, found, 0.0f), -1);
    EXPECT_EQ(found[0], 356.0f);
    EXPECT_EQ(found[1], 0.0f);
    EXPECT_EQ(found[2], 356.0f);
}

TEST(PolaritySearch, AllCompressionalAveragesWithinARightAngleOfTheFirst) {
    std::vector<MechanismDataPoint> points;
    for (float azimuth : {0.0f, 90.0f, 180.0f, 270.0f}) {
        MechanismDataPoint p;
        p.polarity = 1;
        p.takeoff = 5;
        p.azimuth = azimuth;
        points.push_back(p);
    }
    QZ_SourceModel model;
    float found[3];
    EXPECT_GT(model.PolaritySearch(points.data(), 4, found, 0.0f), 1);
    // The first agreeing mechanism strikes 0 (dip 87): later strikes beyond 90 are left out.
    EXPECT_GE(found[0], 0.0f);
    EXPECT_LE(found[0], 90.0f);
}

TEST(MisfitGridSearch, RecoversAKnownDoubleCoupleAndWritesItsVolume) {
    // 40/60/90 and its auxiliary plane 220/30/90 both lie on the grid and fit equally well.
    std::vector<MechanismDataPoint> points = Observe(40, 60, 90, kPolarities | kRatios);
    TempFolder folder;
    QZ_SourceModel model;
    model.misfitVolumePath = folder / "meca.lm3";
    float found[3];
    double misfit = -1, curvature[6] = {};
    const int code = model.MisfitGridSearch(points.data(), static_cast<int>(points.size()), found, &misfit,
                                            curvature, 0.0f);
    EXPECT_EQ(code, 0);
    EXPECT_NEAR(misfit, 0.0, 0.05); // the refinement may reach a little below the V-shaped minimum
    const bool main = std::fabs(AngleGap(found[0], 40)) <= 5 && std::fabs(found[1] - 60) <= 2.5;
    const bool auxiliary = std::fabs(AngleGap(found[0], 220)) <= 5 && std::fabs(found[1] - 30) <= 2.5;
    EXPECT_TRUE(main || auxiliary) << found[0] << "/" << found[1] << "/" << found[2];
    EXPECT_LE(std::fabs(AngleGap(found[2], 90)), 5.0);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(curvature[k], 0.0) << k;

    const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(model.misfitVolumePath);
    ASSERT_EQ(bytes.size(), 28u + 2u * 72 * 36 * 72);
    auto word = [&](std::size_t at) { return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(word(0), 20);
    EXPECT_EQ(word(2), 37);
    EXPECT_EQ(word(4), 3);
    EXPECT_EQ(word(8), 72); // rake fastest
    EXPECT_EQ(word(10), 36);
    EXPECT_EQ(word(12), 72);
    // The true cell: strike 8, dip 24, rake 18.
    EXPECT_EQ(word(28 + 2 * ((8 * 36 + 24) * 72 + 18)), 0);
}

// The grid reads a ratio point's value as the log10 ratio, like the source-parameter search: ratio
// points alone (log ratios between -1.3 and 1.7, some near 0) leave the true cell without misfit, and
// both searches find the mechanism. Read as a ratio, log10 |log10 ratio| put a misfit on every cell.
TEST(MisfitGridSearch, ReadsRatiosAsTheParameterSearchDoes) {
    const std::vector<MechanismDataPoint> points = Observe(40, 60, 180, kRatios);
    ASSERT_GT(points.size(), 20u);
    TempFolder folder;
    QZ_SourceModel model;
    model.misfitVolumePath = folder / "meca.lm3";
    float found[3];
    double misfit = -1, curvature[6] = {};
    model.MisfitGridSearch(points.data(), static_cast<int>(points.size()), found, &misfit, curvature, 0.0f);
    const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(model.misfitVolumePath);
    ASSERT_EQ(bytes.size(), 28u + 2u * 72 * 36 * 72);
    const std::size_t at = 28 + 2 * ((8 * 36 + 24) * 72 + 36); // strike 40, dip 60, rake 180
    EXPECT_EQ(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8), 0);
    EXPECT_NEAR(misfit, 0.0, 0.05);

    SourceParameterRange ranges[3];
    MechanismResult result;
    model.SourceParameterSearch(result, points.data(), static_cast<int>(points.size()), ranges, 0.0f, 0.0f);
    EXPECT_LE(std::fabs(AngleGap(result.strike, 40)), 10.0);
    EXPECT_NEAR(result.dip, 60.0, 5.0);
}

TEST(MisfitGridSearch, NegativeCriterionWeighsByAmplitude) {
    // At the true mechanism the P point disagrees (amplitude 100, log weight 2) and the S point
    // agrees (amplitude 10, log weight 1).
    double m[3][3];
    MomentTensorFromSource(0, 0, 40, 60, 90, m);
    MechanismDataPoint p, s;
    p.phase = 'P';
    p.takeoff = s.takeoff = 30;
    p.azimuth = s.azimuth = 100;
    p.polarity = static_cast<float>(-QZ_SourceModel::Radiation(m, 30, 100, 1));
    p.value = 100;
    s.phase = 'S';
    s.component = 'h';
    s.polarity = static_cast<float>(QZ_SourceModel::Radiation(m, 30, 100, 3));
    s.value = 10;
    const MechanismDataPoint points[2] = {p, s};
    TempFolder folder;
    QZ_SourceModel model;
    model.misfitVolumePath = folder / "meca.lm3";
    struct Case {
        float criterion;
        int stored; // trunc(10000 N / D) at the true cell
    } cases[] = {{0.0f, 9999}, {-0.01f, 6666}};
    for (const Case& c : cases) {
        float found[3];
        double misfit, curvature[6];
        model.MisfitGridSearch(points, 2, found, &misfit, curvature, c.criterion);
        const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(model.misfitVolumePath);
        const std::size_t at = 28 + 2 * ((8 * 36 + 24) * 72 + 18);
        EXPECT_EQ(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8), c.stored) << c.criterion;
    }
}

TEST(SourceParameterSearch, RecoversMechanismAndMagnitudeFromAmplitudesAndRatios) {
    // Rake 180 is the one rake of the grid; magnitude term 0.6 inside 0 .. 2 (start 1).
    const double scale = std::pow(10.0, 1.5 * 0.6);
    const std::vector<MechanismDataPoint> points = Observe(40, 60, 180, kAmplitudes | kRatios, scale);
    QZ_SourceModel model;
    SourceParameterRange ranges[3];
    MechanismResult result;
    model.SourceParameterSearch(result, points.data(), static_cast<int>(points.size()), ranges, 0.0f, 2.0f);
    EXPECT_LE(std::fabs(AngleGap(result.strike, 40)), 10.0);
    EXPECT_LE(std::fabs(result.dip - 60), 5.0);
    EXPECT_LE(std::fabs(ranges[0].value - 0.6f), 0.1f);
    EXPECT_LE(std::fabs(ranges[1].value), 0.1f);
    EXPECT_LE(std::fabs(ranges[2].value), 0.1f);
    EXPECT_EQ(ranges[0].minimum, 0.0f);
    EXPECT_EQ(ranges[0].maximum, 2.0f);
    EXPECT_EQ(ranges[1].minimum, -1.0f);
    EXPECT_EQ(ranges[2].maximum, 0.5f);
    EXPECT_GT(result.minimaCount, 0);
    for (int p = 0; p < 3; ++p)
        EXPECT_GT(ranges[p].error, 0.0f) << p;
}

TEST(SourceParameterSearch, RatiosOfDilatationalRaysCount) {
    // Only ratio points, all where the P wave is dilatational: the mechanism must still be found.
    const std::vector<MechanismDataPoint> all = Observe(40, 60, 180, kAmplitudes | kRatios);
    double m[3][3];
    MomentTensorFromSource(0, 0, 40, 60, 180, m);
    std::vector<MechanismDataPoint> points;
    for (const MechanismDataPoint& p : all)
        if (p.component == 'P' && QZ_SourceModel::Radiation(m, p.takeoff, p.azimuth, 1) < 0)
            points.push_back(p);
    ASSERT_GT(points.size(), 5u);
    QZ_SourceModel model;
    SourceParameterRange ranges[3] = {{0, 0, 0, 0, 0}, {0, 0, -1, 1, 0}, {0, 0, -0.5f, 0.5f, 0}};
    MechanismGrid grid;
    grid.cells.assign(37 * 19, 0.0);
    const MechanismResult r =
        model.NestedParameterSearch(3, points.data(), static_cast<int>(points.size()), ranges, grid, false);
    EXPECT_LT(r.misfit, 1e-6);
    const double cell = grid.cells[(60 / 5) * 37 + 40 / 10];
    EXPECT_LT(cell, 1e-9);
}

TEST(SourceParameterSearch, LineSearchEdgeCases) {
    const std::vector<MechanismDataPoint> points =
        Observe(40, 60, 180, kAmplitudes, std::pow(10.0, 1.5 * 0.6));
    const int n = static_cast<int>(points.size());
    QZ_SourceModel model;
    struct Case {
        const char* what;
        const MechanismDataPoint* points;
        int count;
        SourceParameterRange ranges[3];
        float value[3];
        bool zeroError[3];
    } cases[] = {
        // Fixed parameters keep their start values and error 0.
        {"all fixed",
         points.data(),
         n,
         {{0.6f, 9, 0, 2, 0.001f}, {0.2f, 9, -1, 1, 0}, {-0.1f, 9, -1, 1, 0.0005f}},
         {0.6f, 0.2f, -0.1f},
         {true, true, true}},
        // A flat misfit (no data) has no vertex: the start value stays, nothing infinite.
        {"flat",
         nullptr,
         0,
         {{1.0f, 9, 0, 2, 0.1f}, {0, 9, -1, 1, 0}, {0, 9, -1, 1, 0}},
         {1.0f, 0, 0},
         {false, true, true}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        MechanismGrid grid;
        grid.cells.assign(37 * 19, 0.0);
        const MechanismResult r = model.NestedParameterSearch(3, c.points, c.count, c.ranges, grid, false);
        EXPECT_TRUE(std::isfinite(r.misfit));
        for (int p = 0; p < 3; ++p) {
            EXPECT_TRUE(std::isfinite(c.ranges[p].value)) << p;
            EXPECT_TRUE(std::isfinite(c.ranges[p].error)) << p;
            EXPECT_NEAR(c.ranges[p].value, c.value[p], 1e-6) << p;
            if (c.zeroError[p]) {
                EXPECT_EQ(c.ranges[p].error, 0.0f) << p;
            }
        }
    }
}

TEST(SphericalAngles, QuarterTurnsAndSlipPlanes) {
    const double q = std::numbers::pi / 2;
    double az, complement, third;
    SphericalAzimuths(0, 0, 0, q, &az, &complement, &third);
    EXPECT_NEAR(az, q, 1e-12);
    EXPECT_NEAR(complement, 0.0, 1e-12);
    EXPECT_NEAR(third, -q, 1e-12);
    SphericalAzimuths(0, 0, 0.5, 0, &az, &complement, &third);
    EXPECT_NEAR(az, 0.0, 1e-12);
    EXPECT_NEAR(complement, q - 0.5, 1e-12);

    double p, qq, p2, q2;
    SlipAngles(0.3, 0.4, 0.5, &p, &qq, &p2, &q2);
    EXPECT_NEAR(qq, std::asin(std::sin(0.5) * std::cos(0.4)), 1e-12);
    EXPECT_NEAR(q2, q - qq, 1e-12);
    EXPECT_NEAR(p2, p + std::numbers::pi, 1e-12);
}
