// Fits of Thomsen parameters to measured velocities, synthetic data and Monte-Carlo error runs.

#include "core/save_file.h"
#include "core/text.h"
#include "tables/ti_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

// A seed held in seed_ makes a run repeatable; otherwise the clock supplies it, so runs started in
// the same second share their noise.
void QZ_VTI::SeedRandom() {
    random_.Seed(seed_ ? *seed_ : static_cast<std::uint32_t>(std::time(nullptr)));
}

// Maps the generator's value linearly onto an offset of amplitude a: 0 gives -a, 16384 gives 0 and
// 24576 gives a / 2.
double QZ_VTI::Deviate(double a) {
    return (random_.Next() / 32768.0 - 0.5) * 2.0 * a;
}

// Downhill simplex search over epsilon and delta alone; Vp0 and Vs0 stay as passed in. Each pass
// moves the worst of three vertices through the centroid of the other two, or shrinks the
// triangle. steps returns the passes made, at most maxSteps. Each trial overwrites params, so on
// return the model holds the last vertex tried, not necessarily the result.
ThomsenParams QZ_VTI::FitNelderMeadP(int mode, const double* angles, const double* velocities,
                                     const double* weights, int n, double vp0, double vs0, double epsilon0,
                                     double delta0, double tol, double step, int maxSteps, int& steps) {
    struct Vertex {
        double e, d, f;
    };
    auto evaluate = [&](double e, double d) {
        params.Set(vp0, vs0, e, d);
        return Vertex{e, d, MisfitP(mode, angles, velocities, weights, n)};
    };
    // The starting triangle is offset by step along each axis; with a step of 0 all three vertices
    // would coincide and the search could not move.
    std::array<Vertex, 3> v = {evaluate(epsilon0, delta0), evaluate(epsilon0 + step, delta0),
                               evaluate(epsilon0, delta0 + step)};
    auto bestIndex = [&] {
        int b = 0;
        for (int i = 1; i < 3; ++i)
            if (v[i].f < v[b].f)
                b = i;
        return b;
    };
    steps = 0;
    while (steps < maxSteps) {
        ++steps;
        const int best = bestIndex();
        int worst = 0;
        for (int i = 1; i < 3; ++i)
            if (v[i].f > v[worst].f)
                worst = i;
        // When worst is 0 this start value names the excluded vertex; the second == worst test
        // then makes the loop take index 1 before it compares misfits.
        int second = 0;
        for (int i = 0; i < 3; ++i)
            if (i != worst && (second == worst || v[i].f > v[second].f))
                second = i;
        // With the worst vertex at (0.05, 0.05) and the others at (0.10, 0.05) and (0.05, 0.10),
        // the centroid is (0.075, 0.075). The reflection then lands on (0.10, 0.10), the expansion
        // on (0.125, 0.125) and the contraction on (0.0625, 0.0625).
        double ce = 0, cd = 0;
        for (int i = 0; i < 3; ++i)
            if (i != worst) {
                ce += v[i].e / 2.0;
                cd += v[i].d / 2.0;
            }
        const Vertex w = v[worst];
        const Vertex r = evaluate(ce + (ce - w.e), cd + (cd - w.d));
        if (r.f < v[best].f) {
            const Vertex e = evaluate(ce + 2.0 * (ce - w.e), cd + 2.0 * (cd - w.d));
            v[worst] = e.f < r.f ? e : r;
        } else if (r.f < v[second].f) {
            v[worst] = r;
        } else {
            // The reflected point would still be the worst of the three, so the worst vertex is
            // pulled halfway towards the centroid instead.
            const Vertex k = evaluate(ce + 0.5 * (w.e - ce), cd + 0.5 * (w.d - cd));
            if (k.f < w.f) {
                v[worst] = k;
            } else {
                // No move helped: the other two vertices go halfway to the best one, which stays
                // put so that its misfit is not lost.
                for (int i = 0; i < 3; ++i)
                    if (i != best)
                        v[i] = evaluate((v[i].e + v[best].e) / 2.0, (v[i].d + v[best].d) / 2.0);
            }
        }
        // Convergence is judged by the spread of the misfits, which are in squared velocity units,
        // and not by the size of the triangle in epsilon and delta.
        double lo = v[0].f, hi = v[0].f;
        for (const Vertex& x : v) {
            lo = std::min(lo, x.f);
            hi = std::max(hi, x.f);
        }
        if (hi - lo < tol)
            break;
    }
    const Vertex& b = v[bestIndex()];
    ThomsenParams result;
    result.Set(vp0, vs0, b.e, b.d);
    return result;
}

// Adds a search over Vp0 around the simplex, which keeps it fixed. Each round tries 21 values,
// always starting from epsilon0 and delta0, then recentres on the best and narrows the span
// tenfold. Spans 0.2, 0.02, 0.002 and 0.0002 make four rounds, 84 simplex runs. vp0 and vs0 must
// not be 0: one divides here, the other in ThomsenParams::Set.
ThomsenParams QZ_VTI::FitMultiStartP(int mode, const double* angles, const double* velocities,
                                     const double* weights, int n, double vp0, double vs0, double epsilon0,
                                     double delta0, double tol, double step, int maxSteps, int& steps) {
    const double ratio = vs0 / vp0;
    double span = 0.2;
    double bestMisfit = 1e15;
    ThomsenParams best;
    best.Set(vp0, vs0, epsilon0, delta0);
    steps = 0;
    while (span > 0.0001) {
        for (int k = 0; k <= 20; ++k) {
            // For vp0 = 3200 the first round runs from 2880 to 3520 in steps of 32. If 3200 stays
            // best, the next covers 32 on each side, just reaching the neighbouring trials, in
            // steps of 3.2.
            const double trial = vp0 * (1.0 - span / 2.0) + k * span * vp0 / 20.0;
            int taken = 0;
            const ThomsenParams r = FitNelderMeadP(mode, angles, velocities, weights, n, trial, ratio * trial,
                                                   epsilon0, delta0, tol, step, maxSteps, taken);
            // The caller gets the total over all runs, while maxSteps limits each run separately.
            steps += taken;
            // Scored on the simplex's best vertex, the result it returns; the model holds the vertex
            // it tried last, which may be far worse.
            params = r;
            const double misfit = MisfitP(mode, angles, velocities, weights, n);
            if (misfit < bestMisfit) {
                bestMisfit = misfit;
                best = r;
            }
        }
        // bestMisfit carries over between rounds, so a finer round replaces the result only when
        // it is strictly better.
        vp0 = best.Vp0;
        span *= 0.1;
    }
    return best;
}

// Scores the whole epsilon-delta grid at each of 11 trial Vp0 values, then recentres and narrows
// the Vp0 span tenfold, for four rounds and 44 grid passes. Only Vp0 is refined; epsilon and delta
// keep the grid's resolution, such as 0.01 for 0 to 0.4 in 40 intervals.
ThomsenParams QZ_VTI::FitGridP(int mode, const double* angles, const double* velocities,
                               const double* weights, int n, double vp0, double vs0, double epsilonMin,
                               double epsilonMax, int nEpsilon, double deltaMin, double deltaMax,
                               int nDelta) {
    const double ratio = vs0 / vp0;
    nEpsilon = std::max(1, nEpsilon);
    nDelta = std::max(1, nDelta);
    double span = 0.2;
    double bestMisfit = 1e15;
    ThomsenParams best;
    best.Set(vp0, vs0, epsilonMin, deltaMin);
    const int nE = nEpsilon + 1;
    const int cells = nE * (nDelta + 1);
    std::vector<double> misfits(static_cast<std::size_t>(cells));
    while (span > 0.0001) {
        for (int i = 0; i <= 10; ++i) {
            const double trial = vp0 * (1.0 - span / 2.0) + i * span * vp0 / 10.0;
            // The grid cells are independent: each thread scores its cells on its own copy of the
            // model, and the scan below keeps the first strictly smaller misfit in grid order.
#pragma omp parallel
            {
                // MisfitP reads params, so threads sharing one model would overwrite each other's
                // trial. Each cell writes its own element of misfits, which needs no lock.
                QZ_VTI local;
#pragma omp for schedule(static)
                for (int cell = 0; cell < cells; ++cell) {
                    // The quotient of cell by nDelta + 1 is the epsilon index, the remainder the
                    // delta index: with nDelta = 40, cell 85 is epsilon step 2 and delta step 3.
                    const double e =
                        epsilonMin + (cell / (nDelta + 1)) * (epsilonMax - epsilonMin) / nEpsilon;
                    const double d = deltaMin + (cell % (nDelta + 1)) * (deltaMax - deltaMin) / nDelta;
                    local.params.Set(trial, ratio * trial, e, d);
                    misfits[cell] = local.MisfitP(mode, angles, velocities, weights, n);
                }
            }
            for (int cell = 0; cell < cells; ++cell) {
                // The epsilon and delta formulas here must match those of the parallel loop, or
                // the stored point would not be the one that was scored.
                if (misfits[cell] < bestMisfit) {
                    bestMisfit = misfits[cell];
                    best.Set(trial, ratio * trial,
                             epsilonMin + (cell / (nDelta + 1)) * (epsilonMax - epsilonMin) / nEpsilon,
                             deltaMin + (cell % (nDelta + 1)) * (deltaMax - deltaMin) / nDelta);
                }
            }
            // The model keeps the last parameters evaluated.
            params.Set(trial, ratio * trial, epsilonMax, deltaMax);
        }
        vp0 = best.Vp0;
        span *= 0.1;
    }
    // Only these four fields are copied; sigma and gamma keep the values of a new ThomsenParams.
    ThomsenParams result;
    result.Vp0 = best.Vp0;
    result.Vs0 = best.Vs0;
    result.epsilon = best.epsilon;
    result.delta = best.delta;
    return result;
}

// The narrowing search of FitGridP, applied to Vs0 and gamma. SH velocities depend on those two
// alone, so Vp0 is simply set to twice Vs0, and epsilon and delta to 0.
ThomsenParams QZ_VTI::FitGridSH(int mode, const double* angles, const double* velocities,
                                const double* weights, int n, double vs0, double gammaMin, double gammaMax,
                                int nGamma) {
    nGamma = std::max(1, nGamma);
    double span = 0.2;
    double bestMisfit = 1e15;
    double bestVs0 = vs0;
    double bestGamma = gammaMin;
    while (span > 0.0001) {
        for (int i = 0; i <= 10; ++i) {
            const double trial = vs0 * (1.0 - span / 2.0) + i * span * vs0 / 10.0;
            for (int j = 0; j <= nGamma; ++j) {
                const double g = gammaMin + j * (gammaMax - gammaMin) / nGamma;
                params.Set(2.0 * trial, trial, 0.0, 0.0, g);
                const double misfit = MisfitSH(mode, angles, velocities, weights, n);
                if (misfit < bestMisfit) {
                    bestMisfit = misfit;
                    bestVs0 = trial;
                    bestGamma = g;
                }
            }
        }
        vs0 = bestVs0;
        span *= 0.1;
    }
    ThomsenParams result;
    result.Vp0 = 2.0 * bestVs0;
    result.Vs0 = bestVs0;
    result.gamma = bestGamma;
    return result;
}

// Turns each angle into its unsigned distance from the axis in radians, so both sides of the axis
// count alike: with axisDeg 30, readings at 10 and 50 both become 20 degrees, about 0.349. Method
// 1 takes the simplex, any other value the grid. Velocities are treated as group velocities, and
// Vs0 is tied to half of Vp0.
ThomsenParams QZ_VTI::FitMeasurements(const double* anglesDeg, const double* velocities,
                                      const double* weights, int n, double axisDeg, double vp0,
                                      double epsilon0, double delta0, int method, double& misfit) {
    std::vector<double> angles(static_cast<std::size_t>(std::max(0, n)));
    for (int i = 0; i < n; ++i)
        angles[i] = std::fabs(anglesDeg[i] - axisDeg) * 3.14159265 / 180.0;
    params.Set(vp0, vp0 / 2.0, epsilon0, delta0);
    ThomsenParams result;
    if (method == 1) {
        int steps = 0;
        result = FitMultiStartP(1, angles.data(), velocities, weights, n, vp0, vp0 / 2.0, epsilon0, delta0,
                                1e-7, 0.02, 1000, steps);
    } else {
        // The grid reaches 0.2 to either side of the start, cut off at 0 and 0.4: a start of 0.05
        // gives 0 to 0.25 in steps of 0.00625.
        result = FitGridP(1, angles.data(), velocities, weights, n, vp0, vp0 / 2.0,
                          std::max(0.0, epsilon0 - 0.2), std::min(0.4, epsilon0 + 0.2), 40,
                          std::max(0.0, delta0 - 0.2), std::min(0.4, delta0 + 0.2), 40);
    }
    // The searches can leave another trial in params, so the result is put back before its misfit
    // is taken.
    params = result;
    misfit = MisfitP(1, angles.data(), velocities, weights, n);
    return result;
}

// Fills the caller's arrays, which need room for n values, with evenly spaced angles from 0 to 90
// degrees. Mode 1 gives group velocities at group angles, other modes phase velocities at phase
// angles. For n < 1 the arrays stay untouched.
int QZ_VTI::MakeSyntheticP(int mode, double* angles, double* velocities, double* weights, int n, double vp0,
                           double vs0, double epsilon, double delta, double noise) {
    if (n < 1)
        return 0;
    SeedRandom();
    params.Set(vp0, vs0, epsilon, delta);
    // One sample has no spacing: it lies on the axis.
    const float step = n > 1 ? static_cast<float>(kTiHalfPi / (n - 1)) : 0.0f;
    for (int i = 0; i < n; ++i) {
        angles[i] = i * static_cast<double>(step);
        const double v = mode == 1 ? GroupVelocityAtGroupAngleP(angles[i]) : PhaseVelocityP(angles[i]);
        velocities[i] = v + Deviate(noise);
        weights[i] = 1.0;
    }
    return n;
}

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265;

// "PSDATA02", the parameter line, "SAMPLES n" and the four heading lines of a synthetic-data file.
void WriteSyntheticHeader(std::FILE* f, const std::string& parameters, int n, const char* names,
                          const char* plotType, const char* plotXy) {
    std::fprintf(f, "PSDATA02\n%s\nSAMPLES %d\n%s\n", parameters.c_str(), n, names);
    std::fprintf(f, "1.0\t1.0\t1.0\t1.0\t1.0\t1.0\t1.0\n%s\n%s\n", plotType, plotXy);
}

// Sixteen samples span 90 degrees in 15 steps of 6 degrees.
float SyntheticStep(int n) {
    return n > 1 ? static_cast<float>(kTiHalfPi / (n - 1)) : 0.0f;
}

} // namespace

// Rows are evenly spaced in group angle, and each row's phase angle comes from inverting it.
// Angle, velocity and weight come first in a row, the layout that ReadMeasurements expects.
int QZ_VTI::WriteSyntheticP(const std::string& path, int n, double vp0, double vs0, double epsilon,
                            double delta, double gamma, double err) {
    SeedRandom();
    params.Set(vp0, vs0, epsilon, delta, gamma);
    const float step = SyntheticStep(n);
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        WriteSyntheticHeader(f,
                             Format("Vp0=%.4f, epsilon=%.4f, delta=%.4f, err=%.4f", vp0, epsilon, delta, err),
                             n, "Ad_g(fai),deg\tVg_p,m/s\tweight\tAd_p(fai),deg\tVp_p,m/s\tVg_p~,m/s\tdv",
                             "PLOT_TYPE: 1\t1\t1\t1\t1\t0\t1", "PLOT_XY: 1\t2\t0\t0\t0\t0\t0");
        for (int i = 0; i < n; ++i) {
            const double g = i * static_cast<double>(step);
            const double t = PhaseAngleFromGroupP(g, g, 1e-8, 50);
            // One deviate per row shifts both the group and the phase velocity; the
            // weak-anisotropy value and the slope carry no noise.
            const double e = Deviate(err);
            const float s = std::sin(static_cast<float>(g));
            const float c = std::cos(static_cast<float>(g));
            // Thomsen's weak-anisotropy formula, taken at the group angle. At 45 degrees both
            // trigonometric products are 0.25, so Vp0 = 3200, delta = 0.3 and epsilon = 0.1 give
            // 3200 * 1.1 = 3520.
            const double weak = vp0 * (1.0 + delta * s * s * c * c + epsilon * s * s * s * s);
            std::fprintf(f, "%.2f %.2f 1.0 %.2f\t%.2f %.2f %.4f\n", g * kDegreesPerRadian,
                         GroupVelocityP(t) + e, t * kDegreesPerRadian, PhaseVelocityP(t) + e, weak,
                         SlopeP(t, 0.001));
        }
        return 1;
    });
}

int QZ_VTI::WriteSyntheticPSS(const std::string& path, int n, double vp0, double vs0, double epsilon,
                              double delta, double gamma, double err) {
    SeedRandom();
    params.Set(vp0, vs0, epsilon, delta, gamma);
    const float step = SyntheticStep(n);
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        WriteSyntheticHeader(f,
                             Format("Vp0=%.4f, epsilon=%.4f, delta=%.4f, gamma=%.4f, err=%.4f", vp0, epsilon,
                                    delta, gamma, err),
                             n, "Ad_g(fai),deg\tVg_p,m/s\tweight\tVg_sv,m/s\tweight\tVg_sh,m/s\tweight",
                             "PLOT_TYPE: 1\t1\t1\t1\t1\t1\t1", "PLOT_XY: 1\t2\t0\t2\t0\t2\t0");
        for (int i = 0; i < n; ++i) {
            const double g = i * static_cast<double>(step);
            // The same deviate shifts the P, SV and SH velocities of a row, so their errors are
            // not independent.
            const double e = Deviate(err);
            std::fprintf(f, "%.2f %.2f 1.0 %.2f 1.0 %.2f\t1.0\n", g * kDegreesPerRadian,
                         GroupVelocityAtGroupAngleP(g) + e, GroupVelocityAtGroupAngleSV(g) + e,
                         GroupVelocityAtGroupAngleSH(g) + e);
        }
        return 1;
    });
}

namespace {

// Index i is one measurement across the three vectors, which ReadMeasurements extends together.
// Angles are in radians.
struct Measurements {
    std::vector<double> angles, velocities, weights;
};

// The measured plot-data file of the Monte-Carlo runs: header lines up to "SAMPLES n" (an "Ang_mi="
// line gives the axis angle), four heading lines, then n rows "angle velocity weight". False when the
// file cannot be opened or ends (or holds a bad row) before its n rows.
bool ReadMeasurements(const std::string& path, Measurements& out) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[256];
    double axis = 0.0;
    int n = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (const char* key = std::strstr(line, "Ang_mi=")) {
            float a = 0.0f;
            if (std::sscanf(key + 7, "%f", &a) == 1)
                axis = a;
        }
        if (const char* key = std::strstr(line, "SAMPLES")) {
            if (std::sscanf(key, "SAMPLES %d", &n) != 1)
                n = -1;
            break;
        }
    }
    // A missing or unreadable count leaves n at -1, and 0 fails as well. A true result therefore
    // means at least one row, which RunMonteCarlo needs when it takes the first velocity.
    bool ok = n > 0;
    for (int skip = 0; ok && skip < 4; ++skip)
        ok = std::fgets(line, sizeof line, f) != nullptr;
    // Rows are read one by one, so a count larger than the file sizes nothing.
    const bool complement = path.find("eta") != std::string::npos;
    for (int i = 0; ok && i < n; ++i) {
        double a, v, w;
        // Text after the third number is ignored, so the wider tables of the WriteSynthetic
        // methods can be read too.
        ok = std::fgets(line, sizeof line, f) && std::sscanf(line, "%lf %lf %lf", &a, &v, &w) == 3;
        if (!ok)
            break;
        // Unsigned angle from the axis. If the path contains "eta" anywhere, directories included,
        // its complement is stored instead: 20 degrees becomes 70.
        double t = std::fabs(a - axis) * 3.14159265 / 180.0;
        if (complement)
            t = kTiHalfPi - t;
        out.angles.push_back(t);
        out.velocities.push_back(v);
        out.weights.push_back(w);
    }
    std::fclose(f);
    return ok;
}

} // namespace

// Common frame of the Monte-Carlo runs: for each run it adds fresh noise to the measured
// velocities, and step fits them and returns one finished line of output, line end included.
// header[0] is a printf format taking relativeError as its one value; the other entries are
// written as they are. Returns 0, or -1 when reading, opening or committing fails.
int QZ_VTI::RunMonteCarlo(const std::string& path, const std::string& out, const char* const* header,
                          int lines, double relativeError, int runs, const MonteCarloStep& step) {
    Measurements m;
    if (!ReadMeasurements(path, m))
        return -1;
    const int n = static_cast<int>(m.angles.size());
    SaveFile file(out);
    std::FILE* f = file.File();
    if (!f)
        return -1;
    std::fprintf(f, "PSDATA02\n");
    std::fprintf(f, header[0], relativeError);
    std::fprintf(f, "\nSAMPLES %d\n", runs);
    for (int i = 1; i < lines; ++i)
        std::fprintf(f, "%s\n", header[i]);
    // The first velocity scales the noise of all rows and starts the fits: a relativeError of 0.02
    // with 3200 gives an amplitude of 64 throughout. Seeding stays outside the loop, since a fixed
    // seed set again in each run would repeat the same noise.
    const double vm = m.velocities[0];
    SeedRandom();
    std::vector<double> perturbed(n);
    for (int j = 0; j < runs; ++j) {
        for (int i = 0; i < n; ++i)
            perturbed[i] = m.velocities[i] + Deviate(relativeError * vm);
        std::fputs(step(j, vm, m.angles.data(), perturbed.data(), m.weights.data(), n).c_str(), f);
    }
    return file.Commit() ? 0 : -1;
}

// Refits noisy copies of one data set, so the scatter of the output rows shows how measurement
// error carries into Vp0, epsilon and delta. The output name is the input path plus a suffix for
// the method.
int QZ_VTI::MonteCarloP(const std::string& path, double relativeError, int runs, int method) {
    const char* header[] = {"Monte Carlo simul. for Thomsen VTI, %.4f random err.",
                            "#MC\tVp0(m/s)\tEpsilon\tDelta\tMSE", "1.0\t1.0\t1.0\t1.0\t1.0",
                            "PLOT_TYPE: 1\t1\t1\t1\t1", "PLOT_XY: 1\t2\t2\t2\t2"};
    return RunMonteCarlo(
        path, path + (method == 1 ? "_MC_NM.ps0" : "_MC_GS.ps0"), header, 5, relativeError, runs,
        [&](int j, double vm, const double* angles, const double* v, const double* w, int n) {
            params.Set(vm, vm / 2.0, 0.05, 0.05);
            ThomsenParams r;
            if (method == 1) {
                int steps = 0;
                r = FitMultiStartP(1, angles, v, w, n, vm, vm / 2.0, 0.05, 0.05, 1e-7, 0.05, 1000, steps);
            } else {
                // 41 by 61 cells, 0.01 apart both ways, times 44 Vp0 trials: 110044 misfits per
                // run.
                r = FitGridP(1, angles, v, w, n, vm, vm / 2.0, 0.0, 0.4, 40, 0.0, 0.6, 60);
            }
            params = r;
            const double mse = MisfitP(1, angles, v, w, n);
            std::cout << j << "/" << runs << ": Vp0 = " << r.Vp0 << " m/s, Vs0 = " << r.Vs0
                      << " m/s, ε = " << r.epsilon << ", δ = " << r.delta << ", mse = " << mse << std::endl;
            char row[160];
            std::snprintf(row, sizeof row, "%d %.4f %.4f %.4f %.4f\n", j, r.Vp0, r.epsilon, r.delta, mse);
            return std::string(row);
        });
}

int QZ_VTI::MonteCarloSH(const std::string& path, double relativeError, int runs) {
    const char* header[] = {"Monte Carlo simul. for Thomsen TI gamma, %.4f random err.",
                            "#MC\tVs0(m/s)\tGamma\t\tMSE", "1.0\t1.0\t1.0\t1.0", "PLOT_TYPE: 1\t1\t1\t1",
                            "PLOT_XY: 1\t2\t2\t2"};
    return RunMonteCarlo(
        path, path + "_MC_GS.ps0", header, 5, relativeError, runs,
        [&](int j, double vm, const double* angles, const double* v, const double* w, int n) {
            params.Set(2.0 * vm, vm, 0.0, 0.0, 0.05);
            // Gamma runs from 0 to 0.6 in steps of 0.002; 301 values times 44 Vs0 trials make
            // 13244 misfits per run.
            const ThomsenParams r = FitGridSH(1, angles, v, w, n, vm, 0.0, 0.6, 300);
            params = r;
            const double mse = MisfitSH(1, angles, v, w, n);
            std::cout << j << "/" << runs << ": Vs0 = " << r.Vs0 << " m/s, gamma = " << r.gamma << std::endl;
            char row[160];
            std::snprintf(row, sizeof row, "%d %.4f %.4f %.4f\n", j, r.Vs0, r.gamma, mse);
            return std::string(row);
        });
}

// Runs both searches on noise-free data with known parameters and prints the outcome for
// comparison. It returns 0 whatever they find, so the printed values have to be read.
int QZ_VTI::SelfTest(const std::string& path) {
    const double vp0 = 3200, vs0 = 1600, eps = 0.1, delta = 0.3, err = 0.0;
    const int mode = 1;
    WriteSyntheticP(path, 16, vp0, vs0, eps, delta, 0.3, err);
    std::vector<double> angles(16), velocities(16), weights(16);
    MakeSyntheticP(mode, angles.data(), velocities.data(), weights.data(), 16, vp0, vs0, eps, delta, err);
    const double start = velocities[0];
    auto rmse = [&](const ThomsenParams& p) {
        params = p;
        double sum = 0;
        for (int i = 0; i < 16; ++i) {
            const double model = mode == 2 ? PhaseVelocityP(angles[i]) : GroupVelocityP(angles[i]);
            sum += (model - velocities[i]) * (model - velocities[i]);
        }
        return std::sqrt(sum / 16);
    };
    auto report = [](const ThomsenParams& p) {
        std::cout << "Vp0 = " << p.Vp0 << " m/s, Vs0 = " << p.Vs0 << " m/s, ε = " << p.epsilon
                  << ", δ = " << p.delta;
    };
    ThomsenParams actual;
    actual.Set(vp0, vs0, eps, delta);
    std::cout << "实际参数: ";
    report(actual);
    std::cout << ", Verr = " << err << std::endl;
    ThomsenParams initial;
    initial.Set(start, start / 2.0, 0.05, 0.05);
    std::cout << "初始参数: ";
    report(initial);
    std::cout << std::endl;

    int steps = 0;
    const ThomsenParams nm = FitMultiStartP(mode, angles.data(), velocities.data(), weights.data(), 16, start,
                                            start / 2.0, 0.05, 0.05, 1e-7, 0.05, 1000, steps);
    std::cout << "拟合参数 by Nelder-Mead 算法 iter = " << steps << ": ";
    report(nm);
    std::cout << std::endl << "RMSE = " << rmse(nm) << " m/s" << std::endl;

    // From a centre of about 3096.4 the first round runs from 2786.8 to 3406.0, and the true 3200
    // falls between the trials 3158.3 and 3220.3, so the search must narrow to reach it.
    const double gridStart = start - 103.6;
    const ThomsenParams grid = FitGridP(mode, angles.data(), velocities.data(), weights.data(), 16, gridStart,
                                        gridStart / 2.0, 0.0, 0.4, 200, 0.0, 0.4, 200);
    std::cout << "拟合参数 by Grid search 算法: ";
    report(grid);
    std::cout << std::endl << "RMSE = " << rmse(grid) << " m/s" << std::endl;
    return 0;
}
