#pragma once
// Two curve tools kept with the geometry code: the coefficients of a cubic spline whose first and last
// rows are tied cyclically (one dense solve), and a 3-D path through knots with given tangents,
// evaluated by cubic Hermite interpolation over a parameter from 0 to 1.

#include "core/vector3d.h"

#include <vector>

// Arrays of the caller, each with at least n - 1 entries. On segment i (x[i] <= t <= x[i + 1]) the
// spline is constant[i] + linear[i] u + quadratic[i] u^2 + cubic[i] u^3 with u = t - x[i].
struct SplineCoefficients {
    double* cubic = nullptr;
    double* linear = nullptr;
    double* quadratic = nullptr;
    double* constant = nullptr;
};

// n - 1 on success; 0 (nothing written) when n < 3 or the system is singular.
int ClosedCubicSpline(const double* x, const double* y, SplineCoefficients out, int n);

struct HermiteKnot {
    QZ_Vector3D position{0.0, 0.0, 0.0};
    QZ_Vector3D tangent{0.0, 0.0, 0.0};
};

class HermitePath {
public:
    HermitePath();
    ~HermitePath();

    void AddKnot(const QZ_Vector3D& position, const QZ_Vector3D& tangent);
    // t in 0 .. 1 over all knots (unit parameter spacing between knots); beyond 1 the last knot. A
    // path of one knot gives its position, an empty one the origin.
    QZ_Vector3D Evaluate(double t) const;
    // Walks on from *t until the point lies *distance from the reference (within a thousandth of it) or
    // the path ends; *t is updated, the point goes to point and is returned.
    QZ_Vector3D& AdvanceToDistance(QZ_Vector3D& point, const double* distance, const QZ_Vector3D& reference,
                                   double* t) const;

    std::vector<HermiteKnot> knots;
};
