/*
 * Solves a dense linear system for the second derivatives of a spline at its knots and turns them
 * into polynomial coefficients, and separately evaluates and walks along a 3-D Hermite curve. The
 * spline routine writes its results only after the solve has succeeded and proved finite. The path
 * keeps its knots in insertion order, and the distance walk samples it through the same evaluation
 * that callers use.
 */
#include "maps/closed_spline.h"

#include "core/gsl_quiet.h"

#include <gsl/gsl_linalg.h>

#include <algorithm>
#include <cmath>
#include <memory>

int ClosedCubicSpline(const double* x, const double* y, SplineCoefficients out, int n) {
    if (n < 3)
        return 0;
    const std::size_t N = static_cast<std::size_t>(n);
    // Zero-filled because only three entries of each row are set below.
    std::unique_ptr<gsl_matrix, void (*)(gsl_matrix*)> A(gsl_matrix_calloc(N, N), gsl_matrix_free);
    std::unique_ptr<gsl_vector, void (*)(gsl_vector*)> r(gsl_vector_calloc(N), gsl_vector_free);
    std::unique_ptr<gsl_vector, void (*)(gsl_vector*)> M(gsl_vector_alloc(N), gsl_vector_free);
    std::unique_ptr<gsl_permutation, void (*)(gsl_permutation*)> perm(gsl_permutation_alloc(N),
                                                                      gsl_permutation_free);
    if (!A || !r || !M || !perm)
        return 0;
    auto set = [&](int i, int j, double v) {
        gsl_matrix_set(A.get(), static_cast<std::size_t>(i), static_cast<std::size_t>(j), v);
    };
    auto slope = [&](int i, int j) { return (y[j] - y[i]) / (x[j] - x[i]); };
    // Row i makes the first derivatives of the segments on both sides of knot i agree. With x = 0,
    // 1, 3 and y = 0, 1, 5 the middle row is 1, 6, 2 and its right side 6 * (2 - 1) = 6.
    for (int i = 1; i < n - 1; ++i) {
        set(i, i - 1, x[i] - x[i - 1]);
        set(i, i, 2 * (x[i + 1] - x[i - 1]));
        set(i, i + 1, x[i + 1] - x[i]);
        gsl_vector_set(r.get(), static_cast<std::size_t>(i), 6 * (slope(i, i + 1) - slope(i - 1, i)));
    }
    set(0, n - 1, x[0] - x[n - 2]);
    set(0, 0, 2 * (x[1] - x[n - 2]));
    set(0, 1, x[1] - x[0]);
    gsl_vector_set(r.get(), 0, 6 * (slope(0, 1) - slope(n - 2, 0)));
    set(n - 1, n - 2, x[n - 1] - x[n - 2]);
    set(n - 1, n - 1, 2 * (x[0] - x[n - 2]));
    set(n - 1, 0, x[0] - x[n - 1]);
    gsl_vector_set(r.get(), N - 1, 6 * (slope(n - 1, 0) - slope(n - 2, n - 1)));

    // GSL's default error handler aborts the program, so the status tests below matter only with
    // it switched off.
    QuietGsl();
    int sign = 0;
    if (gsl_linalg_LU_decomp(A.get(), perm.get(), &sign) != 0 ||
        gsl_linalg_LU_solve(A.get(), perm.get(), r.get(), M.get()) != 0)
        return 0;
    for (std::size_t k = 0; k < N; ++k)
        if (!std::isfinite(gsl_vector_get(M.get(), k)))
            return 0;
    for (int i = 0; i < n - 1; ++i) {
        const double d = x[i + 1] - x[i];
        const double mi = gsl_vector_get(M.get(), static_cast<std::size_t>(i));
        const double mj = gsl_vector_get(M.get(), static_cast<std::size_t>(i + 1));
        out.cubic[i] = (mj - mi) / (6 * d);
        out.constant[i] = y[i];
        // With d = 2, y going from 1 to 5, mi = 0 and mj = 6, linear is 2 - 2 = 0 and cubic 0.5,
        // so u = 2 gives 1 + 0.5 * 8 = 5.
        out.linear[i] = (y[i + 1] - y[i]) / d - (2 * mi + mj) * d / 6;
        out.quadratic[i] = mi / 2;
    }
    return n - 1;
}

HermitePath::HermitePath() = default;
HermitePath::~HermitePath() = default;

// The tangent is the derivative per knot interval, not per unit of t.
void HermitePath::AddKnot(const QZ_Vector3D& position, const QZ_Vector3D& tangent) {
    knots.push_back({position, tangent});
}

QZ_Vector3D HermitePath::Evaluate(double t) const {
    const int m = static_cast<int>(knots.size());
    if (m == 0)
        return QZ_Vector3D(0.0, 0.0, 0.0);
    if (m == 1)
        return knots[0].position;
    // With four knots, t = 0.5 gives u = 1.5, halfway from knots[1] to knots[2].
    const double u = (m - 1) * t;
    double e = std::trunc(u);
    double f = u - e;
    // At the end k + 1 would pass the last knot, so the last segment is used with f = 1, where h01
    // alone is nonzero.
    if (e >= m - 1) {
        e = m - 2;
        f = 1;
    }
    const std::size_t k = static_cast<std::size_t>(std::max(0.0, e));
    const double f2 = f * f, f3 = f2 * f;
    const double h00 = 2 * f3 - 3 * f2 + 1, h01 = -2 * f3 + 3 * f2, h10 = f3 - 2 * f2 + f, h11 = f3 - f2;
    return knots[k].position * h00 + knots[k + 1].position * h01 + knots[k].tangent * h10 +
           knots[k + 1].tangent * h11;
}

QZ_Vector3D& HermitePath::AdvanceToDistance(QZ_Vector3D& point, const double* distance,
                                            const QZ_Vector3D& reference, double* t) const {
    const double target = *distance;
    const double tolerance = 0.001 * target;
    double step = 0.1;
    // A start already beyond the distance would step back without end: the halving stops at a step
    // too small to move t.
    const double smallest = 1e-15;
    for (;;) {
        *t += step;
        point = Evaluate(*t);
        double d = (point - reference).Length();
        if (d >= target) {
            if (std::fabs(d - target) < tolerance)
                return point;
            do {
                // Each step back is half the one before, closing in on the crossing; once the
                // point is nearer than the target, the outer loop goes forward again with a still
                // smaller step.
                step /= 2;
                *t -= step;
                point = Evaluate(*t);
                d = (point - reference).Length();
                if (*t >= 1 || step < smallest)
                    return point;
            } while (d > target);
            if (std::fabs(d - target) < tolerance)
                return point;
            step /= 2;
        } else if (*t >= 1) {
            // The path ended short of the distance. *t is not clamped: a start at 0.95 leaves it
            // at about 1.05.
            return point;
        }
    }
}
