/*
 * Computes phase and group velocities of P, SV and SH waves in a transversely isotropic medium
 * from Thomsen parameters, and scores measured velocities against them. Stiffnesses feed the phase
 * velocities, their slopes give group angle and group velocity, and Newton's method inverts the
 * group angle so that a model can be compared with data at measured group angles. The methods read
 * the model from the member params, which must be set before any call. Angles are in radians from
 * the symmetry axis. A separate solver finds the P phase angle for a target group angle and
 * velocity by scanning, bracketing and Brent's method.
 */
#include "tables/ti_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

// sigma is derived here, so writing the fields directly leaves it out of step. vs0 must not be 0.
// For 3200, 1600, 0.1 and 0.3 it is 4 * (0.1 - 0.3) = -0.8. gamma is left as it was.
void ThomsenParams::Set(double vp0, double vs0, double eps, double del) {
    Vp0 = vp0;
    Vs0 = vs0;
    epsilon = eps;
    delta = del;
    sigma = (vp0 / vs0) * (vp0 / vs0) * (eps - del);
}

void ThomsenParams::Set(double vp0, double vs0, double eps, double del, double gam) {
    Set(vp0, vs0, eps, del);
    gamma = gam;
}

double ThomsenParams::C13() const {
    const double c33 = C33();
    const double c44 = C44();
    if (std::fabs(delta) < 1e-10 && std::fabs(epsilon) < 1e-10)
        return c33 - 2.0 * c44;
    return std::sqrt(2.0 * delta * c33 * (c33 - c44) + (c33 - c44) * (c33 - c44)) - c44;
}

namespace {

struct Christoffel {
    double f;    // D + E
    double disc; // F^2 - 4 (D E - G^2)
};

// The squared P and SV velocities are (f + sqrt(disc)) / 2 and (f - sqrt(disc)) / 2. disc equals
// (D - E)^2 + 4 G^2, so for real input only rounding can make it negative. On the axis G is 0 and
// the roots are C33 and C44.
Christoffel ChristoffelTerms(const ThomsenParams& p, double t, double c13PlusC44) {
    const double s = std::sin(t);
    const double c = std::cos(t);
    const double d = p.C11() * s * s + p.C44() * c * c;
    const double e = p.C44() * s * s + p.C33() * c * c;
    const double g = c13PlusC44 * s * c;
    const double f = d + e;
    return {f, f * f - 4.0 * (d * e - g * g)};
}

} // namespace

double QZ_VTI::PhaseVelocityP(double t) const {
    t = std::clamp(t, 0.0, kTiHalfPi);
    const Christoffel k = ChristoffelTerms(params, t, params.C13() + params.C44());
    if (k.disc >= 0.0)
        return std::sqrt((std::sqrt(k.disc) + k.f) / 2.0);
    // Also reached when C13 took the root of a negative number: a NaN discriminant fails the >= 0
    // test, and this approximation still gives a finite velocity.
    const double s = std::sin(t);
    return params.Vp0 * (1.0 + params.epsilon * s * s);
}

double QZ_VTI::PhaseVelocitySV(double t) const {
    if (t < 1e-10)
        return params.Vs0;
    // At and beyond the plane of isotropy the exact root is used as everywhere else: the quasi-shear
    // velocity there is sqrt(C44) = Vs0, and a weak-anisotropy value would jump at 90 degrees.
    t = std::min(t, kTiHalfPi);
    const double c33 = params.C33();
    const double c44 = params.C44();
    const double c13PlusC44 = std::sqrt(2.0 * params.delta * c33 * (c33 - c44) + (c33 - c44) * (c33 - c44));
    const Christoffel k = ChristoffelTerms(params, t, c13PlusC44);
    // Rounding can take the discriminant a hair below 0 where the two roots meet.
    return std::sqrt(std::max(0.0, (k.f - std::sqrt(std::max(0.0, k.disc))) / 2.0));
}

// Needs 1 + 2 gamma sin^2 t >= 0, which holds at all angles for gamma >= -0.5. Vs0 = 1600 and
// gamma = 0.3 give about 2024 at 90 degrees.
double QZ_VTI::PhaseVelocitySH(double t) const {
    const double s = std::sin(t);
    return params.Vs0 * std::sqrt(1.0 + 2.0 * params.gamma * s * s);
}

// Slope in velocity per radian. Within h of either end it uses a one-sided difference at that end,
// because the P velocity is clamped outside 0 to 90 degrees and a central difference across the
// border would mix in that flat part.
double QZ_VTI::Derivative(VelocityFunction f, double t, double h) const {
    if (t < h)
        return ((this->*f)(h) - (this->*f)(0.0)) / h;
    if (t > kTiHalfPi - h)
        return ((this->*f)(kTiHalfPi) - (this->*f)(kTiHalfPi - h)) / h;
    return ((this->*f)(t + h) - (this->*f)(t - h)) / (2.0 * h);
}

double QZ_VTI::SlopeP(double t, double h) const {
    return Derivative(&QZ_VTI::PhaseVelocityP, t, h);
}

double QZ_VTI::SlopeSV(double t, double h) const {
    if (t < 1e-10 || t > kTiHalfPi)
        return 0.0;
    // The quasi-shear velocity depends on epsilon and delta, not on gamma: its slope is taken from
    // the velocity itself.
    return Derivative(&QZ_VTI::PhaseVelocitySV, t, h);
}

double QZ_VTI::SlopeSH(double t, double /*h*/) const {
    if (t < 1e-10 || t > kTiHalfPi || std::fabs(params.gamma) < 1e-10)
        return 0.0;
    // The exact derivative of Vs0 sqrt(1 + 2 gamma sin^2 t).
    return 2.0 * params.Vs0 * params.Vs0 * params.gamma * std::sin(t) * std::cos(t) / PhaseVelocitySH(t);
}

// Evaluates tan(group) = (tan t + slope / v) / (1 - tan t * slope / v) with both parts multiplied
// by v. Outside low to high the phase angle is returned: at the axis and at 90 degrees the two
// angles coincide, and the tangent grows without bound near 90. A vanishing denominator means a
// group angle of 90 degrees.
double QZ_VTI::GroupAngleOf(double t, double v, double slope, double low, double high) const {
    if (t < low || t > high)
        return t;
    const double tant = std::tan(t);
    const double e = v - tant * slope;
    if (std::fabs(e) < 1e-10)
        return kTiHalfPi;
    return std::atan((slope + v * tant) / e);
}

// GroupAngleOf repeats this range test; doing it here first avoids computing the velocity and
// slope for nothing.
double QZ_VTI::GroupAngleP(double t) const {
    if (t < 1e-6 || t > 1.5707953250000002)
        return t;
    return GroupAngleOf(t, PhaseVelocityP(t), SlopeP(t, 0.001), 1e-6, 1.5707953250000002);
}

double QZ_VTI::GroupAngleSV(double t) const {
    if (t < 1e-10 || t > 1.5707963249)
        return t;
    return GroupAngleOf(t, PhaseVelocitySV(t), SlopeSV(t, 0.001), 1e-10, 1.5707963249);
}

double QZ_VTI::GroupAngleSH(double t) const {
    if (t < 1e-10 || t > 1.5707963249)
        return t;
    return GroupAngleOf(t, PhaseVelocitySH(t), SlopeSH(t, 0.001), 1e-10, 1.5707963249);
}

// t is the phase angle, not the group angle. Velocity and slope add at right angles: 3500 with a
// slope of 300 gives about 3512.8.
double QZ_VTI::GroupVelocityP(double t) const {
    const double v = PhaseVelocityP(t);
    const double s = SlopeP(t, 0.001);
    return std::sqrt(v * v + s * s);
}

double QZ_VTI::GroupVelocitySV(double t) const {
    if (t < 1e-10 || t > 1.5707963249)
        return PhaseVelocitySV(t);
    return std::hypot(PhaseVelocitySV(t), SlopeSV(t, 0.001));
}

double QZ_VTI::GroupVelocitySH(double t) const {
    if (t < 1e-10 || t > 1.5707963249)
        return PhaseVelocitySH(t);
    return std::hypot(PhaseVelocitySH(t), SlopeSH(t, 0.001));
}

namespace {

// Newton's method on GroupAngle(t) = g with a central-difference derivative.
template <typename GroupAngle>
double NewtonPhaseAngle(GroupAngle groupAngle, double g, double t0, double tol, int maxSteps,
                        bool guardSlope) {
    // Callers start from the group angle itself, which is the exact answer without anisotropy.
    // After maxSteps the latest estimate is returned with no sign that the tolerance was missed.
    double t = t0;
    for (int step = 0; step < maxSteps; ++step) {
        const double d = groupAngle(t) - g;
        if (std::fabs(d) < tol)
            break;
        const double k = (groupAngle(t + 1e-6) - groupAngle(t - 1e-6)) / 2e-6;
        // With the guard a flat group-angle curve ends the search at the current t. Without it a
        // zero slope makes the step infinite, and the clamp below turns that into one end of the
        // range.
        if (guardSlope && std::fabs(k) < 1e-10)
            break;
        t = std::clamp(t - d / k, 0.0, kTiHalfPi);
    }
    return t;
}

} // namespace

double QZ_VTI::PhaseAngleFromGroupP(double g, double t0, double tol, int maxSteps) const {
    return NewtonPhaseAngle([this](double t) { return GroupAngleP(t); }, g, t0, tol, maxSteps, false);
}

double QZ_VTI::PhaseAngleFromGroupSV(double g, double t0, double tol, int maxSteps) const {
    return NewtonPhaseAngle([this](double t) { return GroupAngleSV(t); }, g, t0, tol, maxSteps, true);
}

double QZ_VTI::PhaseAngleFromGroupSH(double g, double t0, double tol, int maxSteps) const {
    return NewtonPhaseAngle([this](double t) { return GroupAngleSH(t); }, g, t0, tol, maxSteps, true);
}

double QZ_VTI::GroupVelocityAtGroupAngleP(double g) const {
    return GroupVelocityP(PhaseAngleFromGroupP(g, g, 1e-8, 50));
}

double QZ_VTI::GroupVelocityAtGroupAngleSV(double g) const {
    return GroupVelocitySV(PhaseAngleFromGroupSV(g, g, 1e-8, 50));
}

double QZ_VTI::GroupVelocityAtGroupAngleSH(double g) const {
    return GroupVelocitySH(PhaseAngleFromGroupSH(g, g, 1e-8, 50));
}

// Needs n >= 1, as the step is a division by n. The n + 1 samples include both ends, and a tie
// keeps the smaller angle.
double QZ_VTI::ScanNearestPhaseAngleP(double g, int n) const {
    double best = 1e15;
    double bestT = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double t = i * kTiHalfPi / n;
        const double d = std::fabs(GroupAngleP(t) - g);
        if (d < best) {
            best = d;
            bestT = t;
        }
    }
    return bestT;
}

double QZ_VTI::GroupVelocityPByScan(double g, int n) const {
    if (n < 1)
        return GroupVelocityP(0.0);
    return GroupVelocityP(ScanNearestPhaseAngleP(g, n));
}

// Looks for a sign change within 9 degrees of the best scanned angle. Failing that, it takes the
// whole range if the ends differ in sign, and otherwise a window of 18 degrees either way. False
// means that no sign change was found; a and b then hold that last window.
bool QZ_VTI::BracketPhaseAngleP(double& a, double& b, double& fa, double& fb) const {
    const int n = std::max(1, scanCount);
    const double tStar = ScanNearestPhaseAngleP(targetGroupAngle, n);
    const double span = 0.1570796325;
    a = std::max(0.0, tStar - span);
    b = std::min(kTiHalfPi, tStar + span);
    fa = BracketFunction(a);
    fb = BracketFunction(b);
    if (fa * fb <= 0.0)
        return true;
    if (BracketFunction(0.0) * BracketFunction(kTiHalfPi) >= 0.0) {
        a = std::max(0.0, tStar - 2.0 * span);
        b = std::min(kTiHalfPi, tStar + 2.0 * span);
        fa = BracketFunction(a);
        fb = BracketFunction(b);
        return fa * fb < 0.0;
    }
    a = 0.0;
    b = kTiHalfPi;
    fa = BracketFunction(a);
    fb = BracketFunction(b);
    return true;
}

// Expects fa and fb to belong to a and b and to differ in sign; otherwise it returns an end
// already within tol, or the midpoint. These early returns leave iterationCount unchanged.
double QZ_VTI::BrentPhaseAngleP(double a, double b, double fa, double fb, double tol, int maxSteps) {
    if (std::fabs(fa) < tol)
        return a;
    if (std::fabs(fb) < tol)
        return b;
    if (fa * fb >= 0.0)
        return (a + b) / 2.0;
    if (std::fabs(fa) < std::fabs(fb)) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = a;
    double fc = fa;
    double d = 0.0;
    bool bisected = true;
    iterationCount = 0;
    while (iterationCount < maxSteps) {
        if (std::fabs(fb) < tol || std::fabs(b - a) < tol)
            break;
        double s;
        // Inverse quadratic interpolation needs three different function values, as their
        // differences are divisors. The first pass has fc == fa and so takes the secant step.
        if (fc != fa && fc != fb) {
            s = a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc)) +
                c * fa * fb / ((fc - fa) * (fc - fb));
        } else {
            s = b - fb * (b - a) / (fb - fa);
        }
        if (s < (3.0 * a + b) / 4.0 || s > b || (bisected && std::fabs(s - b) >= std::fabs(b - c) / 2.0) ||
            (!bisected && std::fabs(s - b) >= std::fabs(c - d) / 2.0) ||
            (bisected && std::fabs(b - c) < tol) || (!bisected && std::fabs(c - d) < tol)) {
            s = (a + b) / 2.0;
            bisected = true;
        } else {
            bisected = false;
        }
        const double fs = BracketFunction(s);
        d = c;
        c = b;
        fc = fb;
        // s replaces the end whose sign it shares, which keeps the root enclosed. If fs is 0, s
        // goes to a and the swap below moves it to b, the value returned.
        if (fa * fs < 0.0) {
            b = s;
            fb = fs;
        } else {
            a = s;
            fa = fs;
        }
        if (std::fabs(fa) < std::fabs(fb)) {
            std::swap(a, b);
            std::swap(fa, fb);
        }
        ++iterationCount;
    }
    return b;
}

// Finds the phase angle t and phase velocity v for the target group angle. Success mostly means
// that the group velocity at t lies within 20 percent of the target; near 90 degrees the closed
// form is accepted without that test. After an exception t and v hold whatever was assigned before
// it.
bool QZ_VTI::SolvePhaseAngleP(double& t, double& v, double tol, int maxSteps) {
    try {
        const double w = targetGroupVelocity;
        if (std::fabs(targetGroupAngle - kTiHalfPi) < 0.0001) {
            t = kTiHalfPi;
            v = params.Vp0 * std::sqrt(1.0 + 2.0 * params.epsilon);
            return true;
        }
        const int n = std::max(1, scanCount);
        double a, b, fa, fb;
        if (!BracketPhaseAngleP(a, b, fa, fb)) {
            t = ScanNearestPhaseAngleP(targetGroupAngle, n);
            v = PhaseVelocityP(t);
            return std::fabs(GroupVelocityP(t) - w) <= 0.2 * w;
        }
        t = BrentPhaseAngleP(a, b, fa, fb, tol, maxSteps);
        v = PhaseVelocityP(t);
        if (std::fabs(GroupVelocityP(t) - w) <= 0.2 * w)
            return true;
        // The root missed the target velocity, so a scan weighs both targets: a velocity 5 percent
        // off adds 0.005 to the cost, next to the full size of BracketFunction.
        double best = 1e300;
        for (int i = 0; i <= n; ++i) {
            const double ti = i * kTiHalfPi / n;
            const double cost = std::fabs(GroupVelocityP(ti) - w) * 0.1 / w + std::fabs(BracketFunction(ti));
            if (cost < best) {
                best = cost;
                t = ti;
            }
        }
        v = PhaseVelocityP(t);
        return std::fabs(GroupVelocityP(t) - w) <= 0.2 * w;
    } catch (const std::exception& e) {
        std::cerr << "转换错误: " << e.what() << std::endl;
        return false;
    }
}

namespace {

// Weighted mean of squared residuals; null weights count as 1. Residuals 10 and 20 with weights 1
// and 3 give (100 + 1200) / 4 = 325.
template <typename Model>
double WeightedMisfit(Model model, const double* angles, const double* velocities, const double* weights,
                      int n) {
    double sum = 0.0;
    double weightSum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = weights ? weights[i] : 1.0;
        const double r = model(angles[i]) - velocities[i];
        sum += w * r * r;
        weightSum += w;
    }
    // Written as a negated test so that a NaN weight sum is caught along with an empty set or
    // weights that sum to 0.
    if (!(weightSum > 0.0))
        return QZ_VTI::kNoMisfit;
    return sum / weightSum;
}

} // namespace

// Each measurement needs its own Newton inversion here, unlike MisfitPhaseP, which evaluates the
// velocity directly.
double QZ_VTI::MisfitGroupP(const double* angles, const double* velocities, const double* weights,
                            int n) const {
    return WeightedMisfit([this](double g) { return GroupVelocityAtGroupAngleP(g); }, angles, velocities,
                          weights, n);
}

double QZ_VTI::MisfitPhaseP(const double* angles, const double* velocities, const double* weights,
                            int n) const {
    return WeightedMisfit([this](double t) { return PhaseVelocityP(t); }, angles, velocities, weights, n);
}

double QZ_VTI::MisfitGroupSH(const double* angles, const double* velocities, const double* weights,
                             int n) const {
    return WeightedMisfit([this](double g) { return GroupVelocityAtGroupAngleSH(g); }, angles, velocities,
                          weights, n);
}

double QZ_VTI::MisfitPhaseSH(const double* angles, const double* velocities, const double* weights,
                             int n) const {
    return WeightedMisfit([this](double t) { return PhaseVelocitySH(t); }, angles, velocities, weights, n);
}

// Mode 1 treats the angles and velocities as group values, any other mode as phase values.
double QZ_VTI::MisfitP(int mode, const double* angles, const double* velocities, const double* weights,
                       int n) const {
    return mode == 1 ? MisfitGroupP(angles, velocities, weights, n)
                     : MisfitPhaseP(angles, velocities, weights, n);
}

double QZ_VTI::MisfitSH(int mode, const double* angles, const double* velocities, const double* weights,
                        int n) const {
    return mode == 1 ? MisfitGroupSH(angles, velocities, weights, n)
                     : MisfitPhaseSH(angles, velocities, weights, n);
}
