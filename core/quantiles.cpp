#include "core/quantiles.h"

#include "core/gsl_quiet.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The x > from at which tail(x) = target for a tail probability that falls from above target at
// from towards 0; density is minus its derivative. start is a first guess.
template <class Tail, class Density>
double SolveTail(Tail tail, Density density, double target, double from, double start) {
    const double logTarget = std::log(target);
    double lo = from, hi = start > from ? start : from + 1.0;
    for (int k = 0; k < 2000 && tail(hi) > target; ++k)
        hi = from + 2.0 * (hi - from);
    double x = start > lo && start < hi ? start : 0.5 * (lo + hi);
    for (int it = 0; it < 300; ++it) {
        const double t = tail(x);
        const double g = std::log(t) - logTarget;
        if (g > 0)
            lo = x;
        else
            hi = x;
        const double d = density(x);
        double next = x + g * t / d;
        if (!(next > lo && next < hi) || !std::isfinite(next))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - x) <= 4e-16 * std::fabs(x) || hi - lo <= 4e-16 * std::fabs(hi))
            return next;
        x = next;
    }
    return x;
}

} // namespace

double StudentTInverse(double p, double dof) {
    QuietGsl();
    if (!(p >= 0.0 && p <= 1.0) || !(dof > 0.0))
        return kNaN;
    if (p == 0.0)
        return -kInf;
    if (p == 1.0)
        return kInf;
    if (p == 0.5)
        return 0.0;
    const double q = p < 0.5 ? p : 1.0 - p;
    double t = 0.0;
    if (dof == 1.0) {
        t = 1.0 / std::tan(std::numbers::pi * q);
    } else if (dof == 2.0) {
        t = (1.0 - 2.0 * q) / std::sqrt(2.0 * q * (1.0 - q));
    } else {
        // Start from the normal quantile with the first terms of the Cornish-Fisher expansion.
        const double z = gsl_cdf_ugaussian_Qinv(q);
        const double start = z + (z * z * z + z) / (4.0 * dof);
        t = SolveTail([dof](double x) { return gsl_cdf_tdist_Q(x, dof); },
                      [dof](double x) { return gsl_ran_tdist_pdf(x, dof); }, q, 0.0, start);
    }
    return p < 0.5 ? -t : t;
}

double ChiSquareInverse(double p, double dof) {
    QuietGsl();
    if (!(p >= 0.0 && p <= 1.0) || !(dof > 0.0))
        return kNaN;
    if (p == 0.0)
        return 0.0;
    if (p == 1.0)
        return kInf;
    // Wilson-Hilferty start.
    const double z = gsl_cdf_ugaussian_Pinv(p);
    const double h = 2.0 / (9.0 * dof);
    double start = dof * std::pow(1.0 - h + z * std::sqrt(h), 3.0);
    if (!(start > 0))
        start = dof * 0.5;
    if (p > 0.5) {
        return SolveTail([dof](double x) { return gsl_cdf_chisq_Q(x, dof); },
                         [dof](double x) { return gsl_ran_chisq_pdf(x, dof); }, 1.0 - p, 0.0, start);
    }
    // The lower tail rises from 0: solve in y = 1 / x, where P(1 / y) falls towards 0 as y grows.
    const double y = SolveTail([dof](double v) { return gsl_cdf_chisq_P(1.0 / v, dof); },
                               [dof](double v) { return gsl_ran_chisq_pdf(1.0 / v, dof) / (v * v); }, p,
                               1.0 / (dof + 10.0 * std::sqrt(2.0 * dof) + 10.0), 1.0 / start);
    return 1.0 / y;
}
