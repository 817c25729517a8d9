/*
 * Fits the parameters Vp0, Vs0, epsilon, delta and gamma to velocities given by angle from the
 * symmetry axis, and checks that a known medium comes back. Measurements are made by the model
 * itself or taken from stored noisy values, then go through the simplex, multi-start, grid and
 * Monte Carlo fits, the last reading and writing text files. The model object keeps state between
 * calls: misfits are evaluated for m.params, so a returned fit is assigned there first, and the
 * random seed decides the noise. As mode argument, 1 stands for group and 2 for phase velocities.
 */
#include "tables/ti_model.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A path that cannot be opened yields an empty string, so Lines() returns nothing and the size
// assertions stop a test before it indexes a line.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    return lines;
}

// tests/tools/ti_fit_reference.py: qP phase velocities of 3200, 1600, 0.12, 0.25 with fixed noise at
// 0, 10, ..., 90 degrees, and scipy's Nelder-Mead minimum of the mean squared misfit.
const double kPhaseData[] = {3205.0000000000, 3220.4251898905, 3285.9448806704, 3354.5636994652,
                             3438.0073649891, 3493.3687041007, 3529.2979022047, 3555.4726631888,
                             3557.2591943629, 3569.3691922112};

std::vector<double> TenDegreeAngles() {
    std::vector<double> a;
    for (int i = 0; i < 10; ++i)
        a.push_back(i * 10.0 * M_PI / 180.0);
    // The last angle becomes the model's own upper limit, to which it cuts larger angles.
    a.back() = kTiHalfPi;
    return a;
}

TEST(TiFit, NelderMeadFindsTheScipyMinimum) {
    QZ_VTI m;
    const std::vector<double> angles = TenDegreeAngles();
    int steps = 0;
    const ThomsenParams r = m.FitNelderMeadP(2, angles.data(), kPhaseData, nullptr, 10, 3200, 1600, 0.05,
                                             0.05, 1e-12, 0.02, 1000, steps);
    EXPECT_NEAR(r.epsilon, 0.12060904, 1e-5);
    EXPECT_NEAR(r.delta, 0.24859474, 1e-4);
    m.params = r;
    EXPECT_NEAR(m.MisfitP(2, angles.data(), kPhaseData, nullptr, 10), 14.85208676, 1e-4);
    // Staying below the limit of 1000 shows that the tolerance of 1e-12 ended the search.
    EXPECT_GT(steps, 1);
    EXPECT_LT(steps, 1000);
    EXPECT_DOUBLE_EQ(r.Vp0, 3200);
}

TEST(TiFit, NelderMeadWithALargeToleranceStopsAfterOneStep) {
    QZ_VTI m;
    const std::vector<double> angles = TenDegreeAngles();
    int steps = 0;
    m.FitNelderMeadP(2, angles.data(), kPhaseData, nullptr, 10, 3200, 1600, 0.05, 0.05, 1e12, 0.02, 1000,
                     steps);
    EXPECT_EQ(steps, 1);
}

// Noise-free group velocities of the medium at 16 group angles.
struct Synthetic {
    // MakeSyntheticP writes through raw pointers, so the vectors need their 16 elements before the
    // call.
    std::vector<double> angles = std::vector<double>(16), velocities = std::vector<double>(16),
                        weights = std::vector<double>(16);
};

Synthetic MakeSynthetic(QZ_VTI& m, int mode, double noise) {
    Synthetic s;
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one. The call also leaves the synthetic medium in m.params, which
    // SeededNoiseRepeats relies on.
    EXPECT_EQ(m.MakeSyntheticP(mode, s.angles.data(), s.velocities.data(), s.weights.data(), 16, 3200, 1600,
                               0.1, 0.3, noise),
              16);
    return s;
}

TEST(TiFit, MultiStartRecoversTheSyntheticMedium) {
    QZ_VTI m;
    m.SetRandomSeed(7);
    const Synthetic s = MakeSynthetic(m, 1, 0.0);
    EXPECT_NEAR(s.angles[15], kTiHalfPi, 1e-6);
    // The one-sided slope at the axis lifts the group velocity a little.
    EXPECT_NEAR(s.velocities[0], 3200.0, 1e-3);
    int steps = 0;
    const ThomsenParams r =
        m.FitMultiStartP(1, s.angles.data(), s.velocities.data(), s.weights.data(), 16, s.velocities[0],
                         s.velocities[0] / 2, 0.05, 0.05, 1e-7, 0.05, 1000, steps);
    EXPECT_NEAR(r.Vp0, 3200.0, 1.0);
    EXPECT_NEAR(r.epsilon, 0.1, 2e-3);
    EXPECT_NEAR(r.delta, 0.3, 5e-3);
}

// Each trial is scored on the simplex result it returns, not on the vertex it tried last: with one
// simplex step per trial the two differ, and the result is no worse than the best single trial.
TEST(TiFit, MultiStartKeepsTheBestTrialResult) {
    QZ_VTI m;
    m.SetRandomSeed(7);
    const Synthetic s = MakeSynthetic(m, 1, 0.0);
    const double vp0 = 3150.0;
    double bestTrial = 1e300;
    for (int k = 0; k <= 20; ++k) {
        // The 21 trials run from 0.9 to 1.1 times vp0 in steps of 1%: 2835, 2866.5, up to 3465,
        // with 3150 itself at k = 10.
        const double trial = vp0 * 0.9 + k * 0.2 * vp0 / 20.0;
        int taken = 0;
        m.params = m.FitNelderMeadP(1, s.angles.data(), s.velocities.data(), s.weights.data(), 16, trial,
                                    trial / 2, 0.05, 0.05, 1e12, 0.05, 1000, taken);
        bestTrial =
            std::min(bestTrial, m.MisfitP(1, s.angles.data(), s.velocities.data(), s.weights.data(), 16));
    }
    int steps = 0;
    m.params = m.FitMultiStartP(1, s.angles.data(), s.velocities.data(), s.weights.data(), 16, vp0, vp0 / 2,
                                0.05, 0.05, 1e12, 0.05, 1000, steps);
    // The step count is summed over the trials: 21 of one step each, four times over, makes 84.
    EXPECT_EQ(steps, 21 * 4);
    EXPECT_LE(m.MisfitP(1, s.angles.data(), s.velocities.data(), s.weights.data(), 16), bestTrial);
}

TEST(TiFit, GridSearchRecoversTheGridMedium) {
    QZ_VTI m;
    const Synthetic s = MakeSynthetic(m, 2, 0.0);
    // 0.1 and 0.3 lie on the grids; Vp0 starts 2% off and is found by the shrinking span.
    const ThomsenParams r = m.FitGridP(2, s.angles.data(), s.velocities.data(), nullptr, 16, 3136, 1568, 0.0,
                                       0.4, 8, 0.0, 0.4, 8);
    EXPECT_NEAR(r.Vp0, 3200.0, 0.5);
    // The grid nodes are 0.4 / 8 = 0.05 apart, so 0.1 is node 2 and 0.3 is node 6, and both can be
    // met exactly.
    EXPECT_DOUBLE_EQ(r.epsilon, 0.1);
    EXPECT_DOUBLE_EQ(r.delta, 0.3);
    // Vs0 follows Vp0 in the starting ratio, 1568 / 3136 = 1 / 2, which halves the tolerance too.
    EXPECT_NEAR(r.Vs0, 1600.0, 0.25);
    EXPECT_EQ(r.gamma, 0.0);
    // sigma is not derived in the result; Set() would give 4 * (0.1 - 0.3) = -0.8 for these
    // values.
    EXPECT_EQ(r.sigma, 0.0);
}

TEST(TiFit, GridSearchOfShearWaves) {
    QZ_VTI m;
    m.params.Set(3000, 1500, 0, 0, 0.2);
    std::vector<double> angles, velocities;
    for (int i = 0; i <= 9; ++i) {
        angles.push_back(i * 0.17);
        velocities.push_back(m.PhaseVelocitySH(angles.back()));
    }
    const ThomsenParams r = m.FitGridSH(2, angles.data(), velocities.data(), nullptr, 10, 1480, 0.0, 0.4, 20);
    EXPECT_NEAR(r.Vs0, 1500.0, 0.3);
    EXPECT_DOUBLE_EQ(r.gamma, 0.2);
    // SH velocities say nothing about Vp0, so the fit fills it in as twice Vs0.
    EXPECT_DOUBLE_EQ(r.Vp0, 2 * r.Vs0);
}

TEST(TiFit, MeasurementsAgainstAnAxis) {
    // Directions measured from north with the axis at 30 degrees, on both sides of it.
    auto measure = [](double eps, double delta, std::vector<double>& deg, std::vector<double>& vel) {
        QZ_VTI truth;
        truth.params.Set(3200, 1600, eps, delta);
        for (double d : {30.0, 45.0, 60.0, 80.0, 100.0, 120.0, 10.0, 0.0}) {
            deg.push_back(d);
            // The medium is symmetric about its axis, so a direction at 10 degrees has the same
            // velocity as one at 50, both 20 degrees away from it.
            vel.push_back(truth.GroupVelocityAtGroupAngleP(std::fabs(d - 30.0) * 3.14159265 / 180.0));
        }
    };
    std::vector<double> deg, vel;
    measure(0.1, 0.3, deg, vel);
    QZ_VTI m;
    double misfit = -1;
    // Starting from 0.2, 0.2 the grids are 0 .. 0.4 in steps of 0.01.
    ThomsenParams r = m.FitMeasurements(deg.data(), vel.data(), nullptr, 8, 30.0, 3200, 0.2, 0.2, 2, misfit);
    EXPECT_NEAR(r.Vp0, 3200.0, 0.5);
    EXPECT_NEAR(r.epsilon, 0.1, 1e-9);
    EXPECT_NEAR(r.delta, 0.3, 1e-9);
    EXPECT_LT(misfit, 0.1);
    // FitMeasurements stores its result in m.params itself, so no assignment is needed.
    EXPECT_DOUBLE_EQ(m.params.Vp0, r.Vp0);

    // From 0.3, 0.1 epsilon is searched in 0.1 .. 0.4 and delta in 0 .. 0.3: a medium outside them
    // ends on their edges.
    deg.clear();
    vel.clear();
    measure(0.05, 0.35, deg, vel);
    r = m.FitMeasurements(deg.data(), vel.data(), nullptr, 8, 30.0, 3200, 0.3, 0.1, 2, misfit);
    // 0.05 lies below the epsilon range and 0.35 above the delta range. A fit stopped by an edge
    // is returned like any other, so a value on an edge may mean that the start was too far off.
    EXPECT_NEAR(r.epsilon, 0.1, 1e-9);
    EXPECT_NEAR(r.delta, 0.3, 1e-9);
}

TEST(TiFit, SyntheticWithOneSampleLiesOnTheAxis) {
    QZ_VTI m;
    double a = -1, v = -1, w = -1;
    EXPECT_EQ(m.MakeSyntheticP(1, &a, &v, &w, 1, 3200, 1600, 0.1, 0.3, 0.0), 1);
    // A single sample has no spacing to spread over the quadrant, so it sits on the axis.
    EXPECT_EQ(a, 0.0);
    EXPECT_NEAR(v, 3200.0, 1e-3);
    EXPECT_EQ(w, 1.0);
    EXPECT_EQ(m.MakeSyntheticP(1, &a, &v, &w, 0, 3200, 1600, 0.1, 0.3, 0.0), 0);
}

TEST(TiFit, SeededNoiseRepeats) {
    QZ_VTI m;
    m.SetRandomSeed(42);
    const Synthetic a = MakeSynthetic(m, 2, 10.0);
    // The seed was set once, yet both calls must give identical noise, so each call has to start
    // the random sequence again from the seed.
    const Synthetic b = MakeSynthetic(m, 2, 10.0);
    EXPECT_EQ(a.velocities, b.velocities);
    double largest = 0;
    for (int i = 0; i < 16; ++i)
        largest = std::max(largest, std::fabs(a.velocities[i] - m.PhaseVelocityP(a.angles[i])));
    // The noise argument is the largest deviation in velocity units: more than 1 shows that noise
    // was added, at most 10 that it is bounded.
    EXPECT_GT(largest, 1.0);
    EXPECT_LE(largest, 10.0);
}

TEST(TiFit, SyntheticFiles) {
    kelmu_test::TempFolder dir;
    QZ_VTI m;
    const std::string p = (dir / "p.ps0");
    ASSERT_EQ(m.WriteSyntheticP(p, 4, 3200, 1600, 0.1, 0.3, 0.2, 0.0), 1);
    const auto lines = Lines(ReadAll(p));
    // Seven header lines and one row for each of the 4 samples, from 0 to 90 degrees; lines[10] is
    // the last row.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], "Vp0=3200.0000, epsilon=0.1000, delta=0.3000, err=0.0000");
    EXPECT_EQ(lines[2], "SAMPLES 4");
    EXPECT_EQ(lines[6], "PLOT_XY: 1\t2\t0\t0\t0\t0\t0");
    EXPECT_EQ(lines[7], "0.00 3200.00 1.0 0.00\t3200.00 3200.00 0.9600");
    double g, vg, w, t, vp, weak, dv;
    ASSERT_EQ(std::sscanf(lines[10].c_str(), "%lf %lf %lf %lf %lf %lf %lf", &g, &vg, &w, &t, &vp, &weak, &dv),
              7);
    EXPECT_NEAR(g, 90.0, 0.01);
    // In the plane of isotropy the velocity is Vp0 * sqrt(1 + 2 * epsilon), here 3505.42.
    EXPECT_NEAR(vg, 3200 * std::sqrt(1.2), 0.01);

    const std::string s = (dir / "pss.ps0");
    ASSERT_EQ(m.WriteSyntheticPSS(s, 3, 3200, 1600, 0.1, 0.3, 0.2, 0.0), 1);
    const auto sl = Lines(ReadAll(s));
    ASSERT_EQ(sl.size(), 10u);
    EXPECT_EQ(sl[1], "Vp0=3200.0000, epsilon=0.1000, delta=0.3000, gamma=0.2000, err=0.0000");
    EXPECT_EQ(sl[7], "0.00 3200.00 1.0 1600.00 1.0 1600.00\t1.0");

    EXPECT_EQ(m.WriteSyntheticP((dir / "missing/p.ps0"), 4, 3200, 1600, 0.1, 0.3, 0.2, 0.0), 0);
}

// A measured file of six directions from an axis at 20 degrees.
std::string WriteMeasured(kelmu_test::TempFolder& dir, const std::string& name, int samples, int rows) {
    // The count in the header and the number of rows are separate arguments, so that a test can
    // write a file that claims more than it holds.
    QZ_VTI truth;
    truth.params.Set(3000, 1500, 0.1, 0.2);
    const std::string path = (dir / name);
    std::ofstream out(path);
    // The rows start at the 20 degrees named here as Ang_mi. The Monte Carlo functions get no axis
    // argument, so they have to take it from this line.
    out << "PSDATA02\nsample A, Ang_mi=20.0 deg\nSAMPLES " << samples << "\nang\tv\tw\n1\t1\t1\n"
        << "PLOT_TYPE: 1\t1\t1\nPLOT_XY: 1\t2\t0\n";
    for (int i = 0; i < rows; ++i) {
        const double deg = 20.0 + i * 15.0;
        out << deg << " " << truth.GroupVelocityAtGroupAngleP((deg - 20.0) * 3.14159265 / 180.0) << " 1\n";
    }
    return path;
}

TEST(TiFit, MonteCarloRuns) {
    kelmu_test::TempFolder dir;
    const std::string path = WriteMeasured(dir, "m.ps0", 6, 6);
    QZ_VTI m;
    m.SetRandomSeed(3);
    // Success is 0 here, while the synthetic writers return 1. The third argument is the number of
    // runs, each adding one row, numbered from 0, below seven header lines.
    ASSERT_EQ(m.MonteCarloP(path, 0.0, 2, 2), 0);
    const auto lines = Lines(ReadAll(path + "_MC_GS.ps0"));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "Monte Carlo simul. for Thomsen VTI, 0.0000 random err.");
    EXPECT_EQ(lines[2], "SAMPLES 2");
    int j;
    double vp0, eps, delta, mse;
    ASSERT_EQ(std::sscanf(lines[8].c_str(), "%d %lf %lf %lf %lf", &j, &vp0, &eps, &delta, &mse), 5);
    EXPECT_EQ(j, 1);
    EXPECT_NEAR(vp0, 3000.0, 1.0);
    EXPECT_NEAR(eps, 0.1, 1e-4);
    EXPECT_NEAR(delta, 0.2, 1e-4);

    // The SH run writes to the same name and replaces the P result, which has been read by now.
    ASSERT_EQ(m.MonteCarloSH(path, 0.01, 1), 0);
    const auto sh = Lines(ReadAll(path + "_MC_GS.ps0"));
    ASSERT_EQ(sh.size(), 8u);
    EXPECT_EQ(sh[3], "#MC\tVs0(m/s)\tGamma\t\tMSE");
}

TEST(TiFit, MonteCarloRefusesBadInputWithoutWriting) {
    kelmu_test::TempFolder dir;
    QZ_VTI m;
    struct Case {
        const char* name;
        int samples, rows;
    };
    // More samples claimed than rows present; no "SAMPLES" line at all (samples < 0 writes none).
    for (const Case c : {Case{"short.ps0", 1000000000, 3}, Case{"nosamples.ps0", 0, 3}}) {
        SCOPED_TRACE(c.name);
        std::string path = WriteMeasured(dir, c.name, c.samples, c.rows);
        if (c.samples == 0) {
            // The temporary stream truncates the file just written and closes at the end of the
            // statement, so the new contents are complete before the fit reads them.
            std::ofstream(path) << "PSDATA02\nno count here\n";
        }
        EXPECT_EQ(m.MonteCarloP(path, 0.01, 1, 2), -1);
        EXPECT_EQ(m.MonteCarloSH(path, 0.01, 1), -1);
        // Refusal has to come before the result is opened, or an empty result file would remain.
        EXPECT_FALSE(std::ifstream(path + "_MC_GS.ps0").good());
    }
    EXPECT_EQ(m.MonteCarloP((dir / "absent.ps0"), 0.01, 1, 1), -1);
    // A result that cannot be created: the measured file sits in a folder that vanishes below it.
    const std::string good = WriteMeasured(dir, "good.ps0", 6, 6);
    // good.ps0 is a regular file, so nothing can be opened below it.
    EXPECT_EQ(m.MonteCarloP(good + "/x", 0.01, 1, 2), -1);
}

TEST(TiFit, MonteCarloFitsComplementsForEtaFiles) {
    kelmu_test::TempFolder dir;
    // Angles measured from the plane of isotropy: "eta" in the name turns them around.
    QZ_VTI truth;
    truth.params.Set(3000, 1500, 0.1, 0.2);
    const std::string path = (dir / "eta.ps0");
    {
        // The enclosing block closes the stream, and so flushes it, before MonteCarloP opens the
        // file.
        std::ofstream out(path);
        out << "PSDATA02\nSAMPLES 6\nang\tv\tw\n1\t1\t1\nPLOT_TYPE: 1\t1\t1\nPLOT_XY: 1\t2\t0\n";
        for (int i = 0; i < 6; ++i) {
            const double deg = i * 18.0;
            // The velocity belongs to 90 - deg degrees from the axis while deg is written, so a
            // fit taking the angles as they stand would see the medium turned by 90 degrees.
            out << deg << " " << truth.GroupVelocityAtGroupAngleP(kTiHalfPi - deg * 3.14159265 / 180.0)
                << " 1\n";
        }
    }
    QZ_VTI m;
    ASSERT_EQ(m.MonteCarloP(path, 0.0, 1, 2), 0);
    const auto lines = Lines(ReadAll(path + "_MC_GS.ps0"));
    ASSERT_EQ(lines.size(), 8u);
    int j;
    double vp0, eps, delta, mse;
    ASSERT_EQ(std::sscanf(lines[7].c_str(), "%d %lf %lf %lf %lf", &j, &vp0, &eps, &delta, &mse), 5);
    EXPECT_NEAR(eps, 0.1, 0.011);
    EXPECT_NEAR(delta, 0.2, 0.011);
}

} // namespace

namespace {

TEST(TiFit, SelfTestRecoversItsMedium) {
    kelmu_test::TempFolder dir;
    QZ_VTI m;
    m.SetRandomSeed(11);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.SelfTest(dir / "self.ps0"), 0);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::ifstream(dir / "self.ps0").good());
    // The two fitted lines: "... by Nelder-Mead ...: Vp0 = v m/s, Vs0 = v m/s, ε = e, δ = d".
    int fitted = 0;
    for (const std::string& line : Lines(report)) {
        if (line.find(" by ") == std::string::npos)
            continue;
        double vp0, vs0, eps, delta;
        const std::size_t at = line.find("Vp0 = ");
        ASSERT_NE(at, std::string::npos);
        // The letters ε and δ are matched byte by byte, so the report and this source must use the
        // same encoding.
        ASSERT_EQ(std::sscanf(line.c_str() + at, "Vp0 = %lf m/s, Vs0 = %lf m/s, ε = %lf, δ = %lf", &vp0, &vs0,
                              &eps, &delta),
                  4)
            << line;
        EXPECT_NEAR(vp0, 3200.0, 2.0) << line;
        EXPECT_NEAR(eps, 0.1, 2e-3) << line;
        EXPECT_NEAR(delta, 0.3, 5e-3) << line;
        ++fitted;
    }
    // Without this count a report with no fitted line would pass, as the loop would have checked
    // nothing.
    EXPECT_EQ(fitted, 2) << report;
}

} // namespace
