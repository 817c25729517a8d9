#pragma once
// A transversely isotropic medium with a vertical symmetry axis in Thomsen's parameters: exact qP, qSV
// and SH phase velocities, group angles and group velocities, the phase angle of a given group angle,
// weighted misfits against measured velocities, and the fits, synthetic data and Monte-Carlo runs
// built on them (tables/ti_fit.cpp).
//
// Angles are radians from the symmetry axis, used in 0 .. kTiHalfPi (the program's own value of
// pi / 2). Velocities are in the unit of the data; stiffnesses are density-normalised.

#include "core/crand.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The program's value for pi / 2 (a shade below the true one).
inline constexpr double kTiHalfPi = 1.570796325;

struct ThomsenParams {
    double Vp0 = 0.0;
    double Vs0 = 0.0;
    double epsilon = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    // (Vp0 / Vs0)^2 (epsilon - delta); only Set keeps it in step with the other fields.
    double sigma = 0.0;

    void Set(double vp0, double vs0, double eps, double del);
    void Set(double vp0, double vs0, double eps, double del, double gam);

    double C11() const { return Vp0 * Vp0 * (1.0 + 2.0 * epsilon); }
    double C33() const { return Vp0 * Vp0; }
    double C44() const { return Vs0 * Vs0; }
    // sqrt(2 delta C33 (C33 - C44) + (C33 - C44)^2) - C44; C33 - 2 C44 for an isotropic medium.
    double C13() const;
};

class QZ_VTI {
public:
    using VelocityFunction = double (QZ_VTI::*)(double) const;

    QZ_VTI() = default;
    virtual ~QZ_VTI() = default;

    // ---- Velocities (t: phase angle) ----
    // t is limited to 0 .. kTiHalfPi.
    double PhaseVelocityP(double t) const;
    double PhaseVelocitySV(double t) const;
    double PhaseVelocitySH(double t) const;

    // Difference quotient of f at t: one-sided within h of the ends, central elsewhere.
    double Derivative(VelocityFunction f, double t, double h) const;
    double SlopeP(double t, double h) const;
    // 0 at the axis and beyond kTiHalfPi.
    double SlopeSV(double t, double h) const;
    // dV/dt = 2 Vs0^2 gamma sin t cos t / V(t); 0 at the axis, beyond kTiHalfPi or for |gamma| < 1e-10.
    double SlopeSH(double t, double h) const;

    double GroupAngleP(double t) const;
    double GroupAngleSV(double t) const;
    double GroupAngleSH(double t) const;
    double GroupVelocityP(double t) const;
    double GroupVelocitySV(double t) const;
    double GroupVelocitySH(double t) const;

    // Newton's method from t0 for the phase angle whose group angle is g (kept in 0 .. kTiHalfPi);
    // the last iterate after maxSteps.
    double PhaseAngleFromGroupP(double g, double t0, double tol, int maxSteps) const;
    double PhaseAngleFromGroupSV(double g, double t0, double tol, int maxSteps) const;
    double PhaseAngleFromGroupSH(double g, double t0, double tol, int maxSteps) const;
    double GroupVelocityAtGroupAngleP(double g) const;
    double GroupVelocityAtGroupAngleSV(double g) const;
    double GroupVelocityAtGroupAngleSH(double g) const;
    // qP group velocity at the first of the phase angles i kTiHalfPi / n (i = 0 .. n) whose group
    // angle is nearest g.
    double GroupVelocityPByScan(double g, int n) const;

    // ---- Bracketed solution for targetGroupAngle and targetGroupVelocity ----
    bool BracketPhaseAngleP(double& a, double& b, double& fa, double& fb) const;
    double BrentPhaseAngleP(double a, double b, double fa, double fb, double tol, int maxSteps);
    // t and its phase velocity V; false when the group velocity there is more than 20% off the target.
    bool SolvePhaseAngleP(double& t, double& v, double tol, int maxSteps);

    // ---- Misfits: sum w (model - velocity)^2 / sum w (w = 1 without weights) ----
    // A weight sum that is not positive (no points, or all weights 0) has no misfit: kNoMisfit.
    static constexpr double kNoMisfit = 1e30;
    double MisfitGroupP(const double* angles, const double* velocities, const double* weights, int n) const;
    double MisfitPhaseP(const double* angles, const double* velocities, const double* weights, int n) const;
    double MisfitGroupSH(const double* angles, const double* velocities, const double* weights, int n) const;
    double MisfitPhaseSH(const double* angles, const double* velocities, const double* weights, int n) const;
    // Mode 1 the group form, any other mode the phase form.
    double MisfitP(int mode, const double* angles, const double* velocities, const double* weights,
                   int n) const;
    double MisfitSH(int mode, const double* angles, const double* velocities, const double* weights,
                    int n) const;

    // ---- Fits (tables/ti_fit.cpp); each leaves its last evaluated parameters in the model ----
    // Nelder-Mead simplex over (epsilon, delta) with Vp0 and Vs0 fixed; steps receives the steps taken.
    ThomsenParams FitNelderMeadP(int mode, const double* angles, const double* velocities,
                                 const double* weights, int n, double vp0, double vs0, double epsilon0,
                                 double delta0, double tol, double step, int maxSteps, int& steps);
    // The simplex repeated over 21 trial Vp0 values in a span shrinking from 20% by tenths.
    ThomsenParams FitMultiStartP(int mode, const double* angles, const double* velocities,
                                 const double* weights, int n, double vp0, double vs0, double epsilon0,
                                 double delta0, double tol, double step, int maxSteps, int& steps);
    // Grid over 11 Vp0 values (span shrinking from 20% by tenths), epsilon and delta.
    ThomsenParams FitGridP(int mode, const double* angles, const double* velocities, const double* weights,
                           int n, double vp0, double vs0, double epsilonMin, double epsilonMax, int nEpsilon,
                           double deltaMin, double deltaMax, int nDelta);
    // Grid over 11 Vs0 values and gamma; the result has Vp0 = 2 Vs0.
    ThomsenParams FitGridSH(int mode, const double* angles, const double* velocities, const double* weights,
                            int n, double vs0, double gammaMin, double gammaMax, int nGamma);
    // Group velocities measured at directions anglesDeg against a symmetry axis at axisDeg; method 1
    // the multi-start simplex, others the grid. misfit receives MisfitP (mode 1) of the result.
    ThomsenParams FitMeasurements(const double* anglesDeg, const double* velocities, const double* weights,
                                  int n, double axisDeg, double vp0, double epsilon0, double delta0,
                                  int method, double& misfit);

    // ---- Synthetic data and Monte-Carlo runs ----
    // n samples at angles i kTiHalfPi / (n - 1) (a single sample at 0) with uniform noise in
    // [-noise, noise); weights 1. Returns n (0 for n < 1).
    int MakeSyntheticP(int mode, double* angles, double* velocities, double* weights, int n, double vp0,
                       double vs0, double epsilon, double delta, double noise);
    // Plot-data files of synthetic qP (with phase and weak-anisotropy columns) or qP, qSV and SH
    // data. 1 written, 0 when the file cannot be written (an old file is kept).
    int WriteSyntheticP(const std::string& path, int n, double vp0, double vs0, double epsilon, double delta,
                        double gamma, double err);
    int WriteSyntheticPSS(const std::string& path, int n, double vp0, double vs0, double epsilon,
                          double delta, double gamma, double err);
    // Fits runs perturbed copies of a measured plot-data file and writes "<path>_MC_NM.ps0" (method 1)
    // or "<path>_MC_GS.ps0". 0 done; -1 when the file cannot be read, ends before its "SAMPLES" line or
    // its rows, or the result cannot be written (nothing is written then).
    int MonteCarloP(const std::string& path, double relativeError, int runs, int method);
    int MonteCarloSH(const std::string& path, double relativeError, int runs);
    // Synthetic qP data of 3200, 1600, 0.1, 0.3 written to path and fitted both ways; the report goes
    // to the standard output. Returns 0.
    int SelfTest(const std::string& path);

    // The random deviates of the synthetic data and the Monte-Carlo runs: with a seed set, every run
    // restarts from it; without one, each run seeds from the clock.
    void SetRandomSeed(std::uint32_t seed) { seed_ = seed; }
    void ClearRandomSeed() { seed_.reset(); }

    // ---- State ----
    double targetGroupVelocity = 0.0;
    double targetGroupAngle = 0.0;
    ThomsenParams params;
    int scanCount = 360;
    int iterationCount = 0;

private:
    // One Monte-Carlo run j on perturbed velocities v: fits, reports and returns the result row.
    using MonteCarloStep = std::function<std::string(int j, double vm, const double* angles, const double* v,
                                                     const double* w, int n)>;
    // Reads the measured file, writes the result file's header (header[0] the title with one "%.4f"
    // for the error, then the lines after "SAMPLES") and one row per run.
    int RunMonteCarlo(const std::string& path, const std::string& out, const char* const* header, int lines,
                      double relativeError, int runs, const MonteCarloStep& step);
    double GroupAngleOf(double t, double v, double slope, double low, double high) const;
    double BracketFunction(double t) const { return GroupAngleP(t) - targetGroupAngle; }
    double ScanNearestPhaseAngleP(double g, int n) const;
    void SeedRandom();
    // Uniform in [-a, a).
    double Deviate(double a);

    std::optional<std::uint32_t> seed_;
    KelmuRandom15 random_;
};
