#pragma once
// Checks shared by the half-space tests: derivative entries of a deformation vector against central
// differences of its displacement entries, and the traction on a horizontal plane.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace deformation_checks {

// eval(x, y, z, out) fills the 12 doubles of a deformation vector.
using Kernel = std::function<void(double x, double y, double z, double out[12])>;

inline double MaxAbs(const double* u, int first, int last) {
    double m = 0.0;
    for (int i = first; i < last; ++i)
        m = std::max(m, std::fabs(u[i]));
    return m;
}

// Every derivative entry within tolerance x (largest derivative entry) of the central difference of
// the displacement entries with the given step.
inline void ExpectGradientMatchesDifferences(const Kernel& eval, double x, double y, double z, double step,
                                             double tolerance) {
    double u[12];
    eval(x, y, z, u);
    const double scale = MaxAbs(u, 3, 12);
    ASSERT_GT(scale, 0.0);
    const double base[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        double plus[3] = {base[0], base[1], base[2]};
        double minus[3] = {base[0], base[1], base[2]};
        plus[axis] += step;
        minus[axis] -= step;
        double up[12], um[12];
        eval(plus[0], plus[1], plus[2], up);
        eval(minus[0], minus[1], minus[2], um);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(u[3 + 3 * axis + c], (up[c] - um[c]) / (2.0 * step), tolerance * scale)
                << "d u"
                << "xyz"[c] << " / d"
                << "xyz"[axis];
    }
}

// sigma_xz, sigma_yz and sigma_zz of the derivative entries (strain the symmetric part of the gradient).
inline void Traction(const double u[12], double lambda, double mu, double t[3]) {
    t[0] = mu * (u[9] + u[5]);
    t[1] = mu * (u[10] + u[8]);
    t[2] = lambda * (u[3] + u[7] + u[11]) + 2.0 * mu * u[11];
}

} // namespace deformation_checks
