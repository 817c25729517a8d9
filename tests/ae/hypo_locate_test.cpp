/*
 * Locates synthetic sources from arrival times computed along straight rays at one velocity, then
 * compares the engine's event record with the known source. A test first places sensors with
 * SetSensors, then sets options and picks, and then calls Locate or LocateByOppositePairs;
 * position, origin time and the number of picks used, M, are read back from the event record. The
 * cases go from clean cylinder and block set-ups through outliers, noise and fixed coordinates to
 * grid, fault plane and opposite-pair searches. Several cases check that poor input is refused or
 * at least leaves finite numbers.
 */
#include "ae/ae_hypo.h"

#include "core/math_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float kV = 5.0f; // velocity, length units per time unit

struct Source {
    double x, y, z, t0;
};

// An engine with sensors at the given positions, unit factors and a fixed velocity.
void SetSensors(CAEHypo& h, const std::vector<Point3D>& sensors, int shape, float a, float b, float L) {
    SensorSet& s = *h.GetSensorSet();
    s.channelCount = static_cast<int>(sensors.size());
    s.shape = shape;
    s.sizeX = a;
    s.sizeY = b;
    // The largest size covers the cross-section only; the length is kept apart in its own field.
    s.largestSize = std::max(a, b);
    s.length = L;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        s.positions[i] = sensors[i];
        s.factors[i] = 1.0f;
    }
    // The override gives the velocity for x, y and z. The opposite-pair, grid and fault tests also
    // fill the first entry of the sensor set's velocity table and set its count to 1.
    h.GetVelocityOverride() = {kV, kV, kV};
}

// Straight-ray arrivals from the source, quality 5 on every channel, plus optional noise.
void SetArrivals(CAEHypo& h, const Source& src, double noise = 0.0, unsigned seed = 1) {
    std::mt19937 gen(seed);
    // A normal distribution needs a positive spread, so 1.0 stands in when there is no noise.
    // Nothing is drawn from it then, because the sum below adds 0 instead.
    std::normal_distribution<double> normal(0.0, noise > 0 ? noise : 1.0);
    const SensorSet& s = *h.GetSensorSet();
    for (int c = 0; c < s.channelCount; ++c) {
        const Point3D& p = s.positions[c];
        const double d = std::sqrt((src.x - p.x) * (src.x - p.x) + (src.y - p.y) * (src.y - p.y) +
                                   (src.z - p.z) * (src.z - p.z));
        const double t = src.t0 + d / kV + (noise > 0 ? normal(gen) : 0.0);
        h.SetPick(static_cast<float>(t), 1.0f, 0.0f, 5.0f, 1, c);
    }
}

// Sensors on the side of a 50 x 100 cylinder at alternating heights.
std::vector<Point3D> Cylinder(int n) {
    std::vector<Point3D> p;
    for (int i = 0; i < n; ++i) {
        // The angles are evenly spaced and turned by 0.3 rad, on the radius 25. The factor i % 3 -
        // 1 runs -1, 0, 1, so the heights repeat as -35, 0, 35, inside the half length of 50.
        const double a = 2 * kPi * i / n + 0.3;
        p.push_back({25 * std::cos(a), 25 * std::sin(a), (i % 3 - 1) * 35.0});
    }
    return p;
}

// Sensors on the faces of a 50 x 40 x 60 block.
std::vector<Point3D> Block() {
    // The origin is the block's centre, so the faces lie at x = +-25, y = +-20 and z = +-30. Each
    // of the six faces carries two sensors.
    return {{25, 5, 10},    {-25, -8, 5},   {3, 20, -12}, {-6, -20, 20},   {10, -4, 30},  {-7, 9, -30},
            {25, -15, -20}, {-25, 12, -18}, {15, 20, 25}, {-12, -20, -25}, {20, 10, -30}, {-15, -10, 30}};
}

void ExpectAt(const CAEHypo& hypoConst, const Source& s, double tolerance) {
    // The cast is there to reach the record through its accessor; the record is only read.
    auto& h = const_cast<CAEHypo&>(hypoConst);
    const AEEventRecord& r = *h.GetEventRecord();
    EXPECT_NEAR(r.x, s.x, tolerance);
    EXPECT_NEAR(r.y, s.y, tolerance);
    EXPECT_NEAR(r.z, s.z, tolerance);
}

} // namespace

TEST(HypoLocate, CylinderCentreAndOffCentreSources) {
    for (const Source& src : {Source{0, 0, 0, 10}, Source{6, -4, 12, 3}}) {
        CAEHypo h;
        SetSensors(h, Cylinder(8), 0, 50, 50, 100);
        SetArrivals(h, src);
        float residuals[128] = {};
        ASSERT_EQ(h.Locate(residuals, -1), 1);
        EXPECT_EQ(h.GetEventRecord()->M, 8);
        ExpectAt(h, src, 0.05);
        EXPECT_NEAR(h.GetEventRecord()->t0, src.t0, 0.01);
        for (int j = 0; j < 8; ++j)
            EXPECT_LT(std::fabs(residuals[j]), 0.01) << j;
        EXPECT_FLOAT_EQ(h.GetEventRecord()->velocity.x, kV);
    }
}

TEST(HypoLocate, TooFewPicksAndAnOutlier) {
    CAEHypo h;
    // Four picks just match the four unknowns x, y, z and t0 and leave nothing to check the
    // solution with. The result is 0, yet M still reports the four picks.
    SetSensors(h, Cylinder(4), 0, 50, 50, 100);
    SetArrivals(h, {0, 0, 0, 10});
    float residuals[128] = {};
    EXPECT_EQ(h.Locate(residuals, -1), 0);
    EXPECT_EQ(h.GetEventRecord()->M, 4);

    // One arrival 3 time units late among ten consistent ones: dropped and not taken back.
    CAEHypo g;
    SetSensors(g, Cylinder(10), 0, 50, 50, 100);
    const Source src{4, 2, -8, 5};
    SetArrivals(g, src);
    // The delay is written into the record after the picks are set, since SetArrivals would
    // overwrite it. At the velocity 5 it amounts to 15 length units, far beyond what a shift of
    // the source could hide among nine exact arrivals.
    g.GetEventRecord()->arrival[6] += 3.0f;
    ASSERT_EQ(g.Locate(residuals, -1), 1);
    EXPECT_EQ(g.GetEventRecord()->M, 9);
    ExpectAt(g, src, 0.05);
    bool outlierInactive = false;
    // The first M slots of order hold the channels in use, and the dropped ones follow. With M = 9
    // of 10 channels, slot 9 is the only inactive one and must name channel 6. The residuals use
    // the same slot order, not the channel order.
    for (int j = 9; j < 10; ++j)
        outlierInactive |= g.GetEventRecord()->order[j] == 6;
    EXPECT_TRUE(outlierInactive);
    EXPECT_NEAR(residuals[9], 3.0, 0.05); // the inactive slot's residual at the solution
}

TEST(HypoLocate, BoxAndFixedCoordinateMethods) {
    const Source src{7, -5, 11, 2};
    CAEHypo box;
    SetSensors(box, Block(), 1, 50, 40, 60);
    SetArrivals(box, src);
    float residuals[128] = {};
    ASSERT_EQ(box.Locate(residuals, -1), 1);
    EXPECT_EQ(box.GetEventRecord()->M, 12);
    ExpectAt(box, src, 0.05);

    // A block with "X:" fixed dispatches to the fixed-X method: x stays at the given value.
    CAEHypo fx;
    SetSensors(fx, Block(), 1, 50, 40, 60);
    fx.GetLocationOptions()->xFixed = 1;
    fx.GetLocationOptions()->fixedX = 7.0f;
    SetArrivals(fx, src);
    ASSERT_EQ(fx.Locate(residuals, -1), 1);
    // Exact equality is meant: a fixed coordinate is handed through and not solved for, and 7.0
    // has no rounding in a float.
    EXPECT_EQ(fx.GetEventRecord()->x, 7.0f);
    EXPECT_TRUE(std::isfinite(fx.GetEventRecord()->y));
    EXPECT_TRUE(std::isfinite(fx.GetEventRecord()->z));

    CAEHypo fy;
    SetSensors(fy, Block(), 1, 50, 40, 60);
    fy.GetLocationOptions()->yFixed = 1;
    fy.GetLocationOptions()->fixedY = -5.0f;
    SetArrivals(fy, src);
    ASSERT_EQ(fy.Locate(residuals, -1), 1);
    EXPECT_EQ(fy.GetEventRecord()->y, -5.0f);
    EXPECT_NEAR(fy.GetEventRecord()->x, src.x, 0.05);
    EXPECT_NEAR(fy.GetEventRecord()->z, src.z, 0.05);
}

TEST(HypoLocate, NoisyArrivalsLocateWithinTheirSpread) {
    // Time noise of 0.002 is 0.01 length units at the velocity 5; twelve sensors locate within 0.2.
    const Source src{-6, 8, -15, 1};
    for (unsigned seed = 1; seed <= 5; ++seed) {
        CAEHypo h;
        SetSensors(h, Block(), 1, 50, 40, 60);
        SetArrivals(h, src, 0.002, seed);
        float residuals[128] = {};
        ASSERT_EQ(h.Locate(residuals, -1), 1) << seed;
        // Noise may cost a pick its place, so up to two of the twelve may be dropped.
        EXPECT_GE(h.GetEventRecord()->M, 10);
        ExpectAt(h, src, 0.2);
    }
}

TEST(HypoLocate, CoarseGridStartEndsEarlyBelowNp) {
    CAEHypo h;
    SetSensors(h, Block(), 1, 50, 40, 60);
    h.GetLocationOptions()->mode = 13;
    h.GetLocationOptions()->np = 20; // more than the 12 channels: the coarse cell is the answer
    // The grid spans twice the size times hDim, so 2 * 50 * 0.5 = 50 in x, and twenty cells give
    // the width 2.5 used below.
    h.GetLocationOptions()->hDim = 0.5f;
    const Source src{7, -5, 11, 2};
    SetArrivals(h, src);
    float residuals[128] = {};
    ASSERT_EQ(h.Locate(residuals, -1), 1);
    EXPECT_EQ(h.GetEventRecord()->M, 12);
    // Cells of 2.5 x 2 x 3 with a random move of up to half a cell: within one cell of the source.
    EXPECT_NEAR(h.GetEventRecord()->x, src.x, 2.5);
    EXPECT_NEAR(h.GetEventRecord()->y, src.y, 2.0);
    EXPECT_NEAR(h.GetEventRecord()->z, src.z, 3.0);

    h.GetLocationOptions()->np = 4; // refined by the passes
    // The picks are set afresh so that the second run does not start from what the first one left
    // in the record.
    SetArrivals(h, src);
    ASSERT_EQ(h.Locate(residuals, -1), 1);
    ExpectAt(h, src, 0.05);
}

TEST(HypoLocate, DegenerateGeometryGivesNoNaN) {
    // All sensors in the plane z = 0: the depth cannot be resolved.
    std::vector<Point3D> flat;
    for (int i = 0; i < 8; ++i)
        flat.push_back({20 * std::cos(i * 0.8), 15 * std::sin(i * 0.8), 0});
    CAEHypo h;
    SetSensors(h, flat, 1, 50, 40, 60);
    SetArrivals(h, {3, 4, 0, 1});
    float residuals[128] = {};
    // The source lies in the sensor plane too, and points at +z and -z have equal travel times to
    // all the sensors. Either return value is therefore accepted, and only the finite result is
    // required.
    const int located = h.Locate(residuals, -1);
    EXPECT_TRUE(located == 0 || located == 1);
    const AEEventRecord& r = *h.GetEventRecord();
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.t0));

    CAEHypo few;
    SetSensors(few, Block(), 1, 50, 40, 60);
    SetArrivals(few, {0, 0, 0, 0});
    // Channels 0 to 2 keep quality 5, so three usable picks remain. M becomes 0 here, unlike the
    // case with four good picks, where it stays 4.
    for (int c = 3; c < 12; ++c)
        few.GetEventRecord()->quality[c] = 0.5f; // below SN_MIN
    EXPECT_EQ(few.Locate(residuals, -1), 0);
    EXPECT_EQ(few.GetEventRecord()->M, 0);
}

TEST(HypoLocate, OppositePairs) {
    CAEHypo h;
    // The positions are left at their defaults, because the pair method takes its geometry from
    // the sizes: the half distances are 25, 20 and 30.
    SetSensors(h, std::vector<Point3D>(6), 1, 50, 40, 60);
    SensorSet& s = *h.GetSensorSet();
    s.velocityCount = 1;
    s.velocities[0] = {kV, kV, kV};
    // Slot 0 of each pair at the positive face: a source at (5, -4, 9), origin time 1.
    const double x = 5, y = -4, z = 9, t0 = 1;
    // The difference within a pair gives the coordinate and the mean gives the origin time. For x
    // the arrivals are 1 + 20 / 5 = 5 and 1 + 30 / 5 = 7, so x = (7 - 5) * 5 / 2 = 5 and t0 = 6 -
    // 25 / 5 = 1.
    const double t[6] = {t0 + (25 - x) / kV, t0 + (25 + x) / kV, t0 + (20 - y) / kV,
                         t0 + (20 + y) / kV, t0 + (30 - z) / kV, t0 + (30 + z) / kV};
    for (int c = 0; c < 6; ++c)
        h.SetPick(static_cast<float>(t[c]), 1, 0, 10, 1, c);
    float out[6];
    ASSERT_EQ(h.LocateByOppositePairs(out), 1);
    const AEEventRecord& r = *h.GetEventRecord();
    EXPECT_EQ(r.M, 6);
    EXPECT_NEAR(r.x, x, 1e-4);
    EXPECT_NEAR(r.y, y, 1e-4);
    EXPECT_NEAR(r.z, z, 1e-4);
    EXPECT_NEAR(r.t0, t0, 1e-5);
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(out[c], t[c] - t0, 1e-5) << c;

    // Equal arrivals within each pair put the source exactly at the centre. The origin time is not
    // checked, as the pairs disagree about it: 2 - 5 = -3 from x, 2 - 4 = -2 from y and 2 - 6 = -4
    // from z.
    for (int c = 0; c < 6; ++c)
        h.SetPick(2.0f, 1, 0, 10, 1, c);
    ASSERT_EQ(h.LocateByOppositePairs(out), 1);
    EXPECT_EQ(h.GetEventRecord()->x, 0.0f);
    EXPECT_EQ(h.GetEventRecord()->z, 0.0f);

    // Channel 3 is the second slot of the y pair. One weak pick is enough to refuse the whole
    // location, although the x and z pairs are intact.
    h.GetEventRecord()->quality[3] = 2.0f; // weight sqrt(1/9) below 0.5
    EXPECT_EQ(h.LocateByOppositePairs(out), 0);
    EXPECT_EQ(h.GetEventRecord()->M, 0);
}

TEST(GridSearch, FindsTheMinimumOfABruteForceScan) {
    CAEHypo h;
    SetSensors(h, Block(), 1, 50, 40, 60);
    LocationOptions& o = *h.GetLocationOptions();
    o.mode = 5;
    o.nx = 20;
    o.ny = 16;
    o.nz = 24;
    o.hDim = 0.55f;
    h.GetSensorSet()->velocityCount = 1;
    h.GetSensorSet()->velocities[0] = {kV, kV, kV};
    const Source src{6.1, -3.3, 9.7, 2};
    SetArrivals(h, src);
    float residuals[128] = {};
    ASSERT_EQ(h.Locate(residuals, -1), 1);
    EXPECT_EQ(h.GetEventRecord()->M, 12);

    // The cost of every cell centre, written out here.
    const double dx = 2 * 50 * 0.55 / 20, dy = 2 * 40 * 0.55 / 16, dz = 2 * 60 * 0.55 / 24;
    const std::vector<Point3D> sensors = Block();
    double best = 1e300;
    Point3D bestCell;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 16; ++j)
            for (int k = 0; k < 24; ++k) {
                const Point3D c{-27.5 + (i + 0.5) * dx, -22 + (j + 0.5) * dy, -33 + (k + 0.5) * dz};
                std::vector<double> lag;
                double mean = 0;
                for (const Point3D& p : sensors) {
                    const double d = std::sqrt((c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y) +
                                               (c.z - p.z) * (c.z - p.z));
                    const double dsrc =
                        std::sqrt((src.x - p.x) * (src.x - p.x) + (src.y - p.y) * (src.y - p.y) +
                                  (src.z - p.z) * (src.z - p.z));
                    // The lag is the arrival time less the travel time from the cell, that is, the
                    // origin time this channel suggests. At the true source all the lags would be
                    // equal to t0.
                    lag.push_back(src.t0 + dsrc / kV - d / kV);
                    mean += lag.back() / sensors.size();
                }
                // The mean lag is the best origin time for the cell in the least-squares sense, so
                // the squared spread around it is the cost and t0 needs no search of its own.
                double cost = 0;
                for (double l : lag)
                    cost += (l - mean) * (l - mean);
                if (cost < best)
                    best = cost, bestCell = c;
            }
    const AEEventRecord& r = *h.GetEventRecord();
    // The engine moves its answer at random by up to half a cell from the best centre, so half a
    // cell is the widest difference allowed, plus a little for float rounding.
    EXPECT_LE(std::fabs(r.x - bestCell.x), dx / 2 + 1e-4);
    EXPECT_LE(std::fabs(r.y - bestCell.y), dy / 2 + 1e-4);
    EXPECT_LE(std::fabs(r.z - bestCell.z), dz / 2 + 1e-4);
    for (int j = 0; j < 12; ++j)
        EXPECT_TRUE(std::isfinite(residuals[j]));

    // The same seed gives the same random move.
    CAEHypo again;
    SetSensors(again, Block(), 1, 50, 40, 60);
    *again.GetLocationOptions() = o;
    again.GetSensorSet()->velocityCount = 1;
    again.GetSensorSet()->velocities[0] = {kV, kV, kV};
    SetArrivals(again, src);
    ASSERT_EQ(again.Locate(residuals, -1), 1);
    EXPECT_EQ(again.GetEventRecord()->x, r.x);
}

TEST(GridSearch, FaultPlaneSearch) {
    CAEHypo h;
    SetSensors(h, Block(), 1, 50, 40, 60);
    SensorSet& s = *h.GetSensorSet();
    s.velocityCount = 1;
    s.velocities[0] = {kV, kV, kV};
    // One vertical fault along x at y = 2, from x = -20 to 20, z from 25 down to -25.
    s.faultCount = 1;
    // The first two points give the top edge along strike, 40 long, and the third gives the depth,
    // 50 down from the second point. The source at y = 2 lies on this plane, so the search can
    // come within about one step of 2.
    s.faultPointCounts[0] = 3;
    s.auxPoints[0] = {-20, 2, 25};
    s.auxPoints[1] = {20, 2, 25};
    s.auxPoints[2] = {20, 2, -25};
    LocationOptions& o = *h.GetLocationOptions();
    o.mode = 8;
    o.dS = 2;
    o.dD = 2;
    o.residualLimit = 1.0f;
    const Source src{-5, 2, 7, 3};
    SetArrivals(h, src);
    float residuals[128] = {};
    ASSERT_EQ(h.Locate(residuals, -1), 1);
    EXPECT_EQ(h.GetEventRecord()->M, 12);
    ExpectAt(h, src, 2.1);
    for (int c = 0; c < 12; ++c)
        EXPECT_GT(h.GetEventRecord()->travelTime[c], 0.0f);

    o.dS = 0; // no steps along strike: nothing to search
    EXPECT_EQ(h.Locate(residuals, -1), 0);
}
