/*
 * Minimises multi-parameter objectives by several separate strategies and integrates functions of
 * one variable. MinimizePowell works line by line: LineMinimize turns a base point and a direction
 * into a function of one number, BracketMinimum encloses a low point on it and BrentMinimize
 * narrows that down. HookeJeeves repeats ExploreNearby around a base point, while MinimizeDavidon
 * builds directions from gradients and asks DampedLineSearch for a step length. Work vectors are
 * fixed-size locals, so the dimension is checked before they are filled, and results go back
 * through the caller's arrays.
 */
#include "core/numerics/optimiz.h"

#include "core/crand.h"
#include "core/signal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Vec = std::array<double, kOptimizMaxParams>;

// The upper bound protects the Vec buffers, which hold exactly kOptimizMaxParams entries and are
// indexed up to n without further checks.
bool DimensionFits(int n) {
    return n >= 1 && n <= kOptimizMaxParams;
}

// Magnitude of a with the sign of b: Sign(3, -2) is -3. A zero b counts as positive, so the result
// is zero only when a is.
double Sign(double a, double b) {
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// Passes no gradient and drops the flag, so methods that evaluate through here judge a point by
// its returned value alone.
double CallPlain(const ObjectiveFunction& fn, double* x) {
    int flag = 0;
    return fn(x, nullptr, &flag);
}

} // namespace

QZ_Optimiz::QZ_Optimiz() = default;
QZ_Optimiz::~QZ_Optimiz() = default;

// ---------------------------------------------------------------------------------------------
// Powell's method and its line minimisation

void BracketMinimum(double* ax, double* bx, double* cx, double* fa, double* fb, double* fc,
                    const ScalarFunction& f) {
    constexpr double kGold = 1.618034;
    constexpr double kLimit = 100.0;
    constexpr double kTiny = 1e-20;
    *fa = f(*ax);
    *fb = f(*bx);
    // Makes a to b the downhill direction. The points may therefore run in descending order
    // afterwards, which is why later tests use sign products instead of plain comparisons.
    if (*fb > *fa) {
        std::swap(*ax, *bx);
        std::swap(*fa, *fb);
    }
    *cx = *bx + kGold * (*bx - *ax);
    *fc = f(*cx);
    // Ends as soon as f(c) is no lower than f(b). Since f(a) is already no lower than f(b), the
    // middle point then lies at or below both ends.
    while (*fb > *fc) {
        const double r = (*bx - *ax) * (*fb - *fc);
        const double q = (*bx - *cx) * (*fb - *fa);
        // Vertex of the parabola through a, b and c; kTiny keeps the divisor nonzero when q equals
        // r. For (t - 3)^2 from a = 0, b = 1, c is 2.618, r is 3.854 and q is 8.090, which gives u
        // = 3.
        double u = *bx - ((*bx - *cx) * q - (*bx - *ax) * r) /
                             (2.0 * Sign(std::max(std::fabs(q - r), kTiny), q - r));
        const double ulim = *bx + kLimit * (*cx - *bx);
        double fu = 0.0;
        // The vertex lies between b and c. A value below f(c) makes b, u, c the bracket, and one
        // above f(b) makes it a, b, u; otherwise the parabola did not help and a golden step
        // beyond c is taken.
        if ((*bx - u) * (u - *cx) > 0.0) {
            fu = f(u);
            if (fu < *fc) {
                *ax = *bx;
                *bx = u;
                *fa = *fb;
                *fb = fu;
                return;
            }
            if (fu > *fb) {
                *cx = u;
                *fc = fu;
                return;
            }
            u = *cx + kGold * (*cx - *bx);
            fu = f(u);
        } else if ((*cx - u) * (u - ulim) > 0.0) {
            // The vertex lies between c and the limit. If it is lower still, the triple moves on
            // and one more golden step is tried, so the shift at the loop's end keeps three
            // distinct points.
            fu = f(u);
            if (fu < *fc) {
                *bx = *cx;
                *cx = u;
                u = *cx + kGold * (*cx - *bx);
                *fb = *fc;
                *fc = fu;
                fu = f(u);
            }
        } else if ((u - ulim) * (ulim - *cx) >= 0.0) {
            // A nearly flat parabola can throw its vertex very far, so the jump is capped at
            // kLimit times the current distance from b to c.
            u = ulim;
            fu = f(u);
        } else {
            // The vertex points back uphill, so the parabola is ignored and the search grows by
            // the golden ratio.
            u = *cx + kGold * (*cx - *bx);
            fu = f(u);
        }
        *ax = *bx;
        *bx = *cx;
        *cx = u;
        *fa = *fb;
        *fb = *fc;
        *fc = fu;
        // An objective that falls without end (or turns to NaN) has no bracket.
        if (!std::isfinite(*cx) || std::isnan(*fc))
            return;
    }
}

// Keeps the minimum between a and b while x is the best point, w the second best and v the
// previous w. Parabolic steps through these three are used when they behave, golden-section steps
// otherwise.
double BrentMinimize(double ax, double bx, double cx, const ScalarFunction& f, double tol, double* xmin) {
    constexpr int kIterations = 100;
    constexpr double kGolden = 0.381966;
    constexpr double kFloor = 1e-10;
    double a = std::min(ax, cx);
    double b = std::max(ax, cx);
    double x = bx, w = bx, v = bx;
    double fx = f(x), fw = fx, fv = fx;
    // e holds the step before last. Starting it at zero forces a golden-section step first, as x,
    // w and v still coincide and define no parabola.
    double d = 0.0, e = 0.0;
    for (int iter = 0; iter < kIterations; ++iter) {
        const double xm = 0.5 * (a + b);
        // The tolerance is relative to x; kFloor keeps it above zero when the minimum lies at or
        // near 0.
        const double tol1 = tol * std::fabs(x) + kFloor;
        const double tol2 = 2.0 * tol1;
        // Rearranged, this says that the end farther from x is within tol2 of it.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            *xmin = x;
            return fx;
        }
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            // The parabolic step is kept as the fraction p / q with the sign moved into p. The
            // division waits until the test below has passed, and that test rejects q = 0.
            q = 2.0 * (q - r);
            if (q > 0.0)
                p = -p;
            q = std::fabs(q);
            const double etemp = e;
            e = d;
            // Refuses a step that is not under half the step before last, or that would land on or
            // outside the interval. The golden step then goes into the larger side of x.
            if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x)) {
                e = x >= xm ? a - x : b - x;
                d = kGolden * e;
            } else {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2)
                    d = Sign(tol1, xm - x);
            }
        } else {
            e = x >= xm ? a - x : b - x;
            d = kGolden * e;
        }
        // Points closer than tol1 to x could not be told apart by their values, so the trial moves
        // at least that far.
        const double u = std::fabs(d) >= tol1 ? x + d : x + Sign(tol1, d);
        const double fu = f(u);
        // An equal value counts as an improvement. The old x becomes an end of the interval; in
        // the other branch the rejected u does.
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            // The equality tests fill w and v with real points in the early rounds, when they are
            // still copies of x.
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    *xmin = x;
    return fx;
}

// The search starts from t = 0 and t = 1, so the length of xi sets the first trial distance. With
// xi = (2, 0) and a minimum at t = 0.5, p moves by (1, 0) and xi becomes (1, 0).
void LineMinimize(double* p, double* xi, int n, double* fret, const ObjectiveFunction& fn) {
    if (!DimensionFits(n))
        return;
    // The base point and direction are bound to the line function, so nested fits do not collide.
    Vec point{};
    // Reads p and xi by reference, so neither may change until both the bracket and the Brent
    // search are done.
    auto line = [&](double t) {
        for (int j = 0; j < n; ++j)
            point[j] = p[j] + t * xi[j];
        return CallPlain(fn, point.data());
    };
    double ax = 0.0, xx = 1.0, bx = 0.0, fa = 0.0, fx = 0.0, fb = 0.0;
    BracketMinimum(&ax, &xx, &bx, &fa, &fx, &fb, line);
    double xmin = 0.0;
    *fret = BrentMinimize(ax, xx, bx, line, 2e-4, &xmin);
    for (int j = 0; j < n; ++j) {
        xi[j] *= xmin;
        p[j] += xi[j];
    }
}

// Each sweep minimises along every direction in turn, then considers the sweep's overall
// displacement as a new direction.
int MinimizePowell(const ObjectiveFunction& fn, double* p, double** xi, int n, double ftol, int itmax) {
    if (!DimensionFits(n) || !p)
        return 1;
    // Column i of the direction set is direction i; without one the unit directions are used.
    std::vector<double> own;
    // Row pointers into own give the local matrix the same xi[row][column] access as a caller's
    // array, and both are released on return.
    std::vector<double*> ownRows;
    if (!xi) {
        own.assign(static_cast<size_t>(n) * n, 0.0);
        ownRows.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            ownRows[i] = own.data() + static_cast<size_t>(i) * n;
            ownRows[i][i] = 1.0;
        }
        xi = ownRows.data();
    }
    Vec pt{}, ptt{}, xit{};
    double fret = CallPlain(fn, p);
    for (int j = 0; j < n; ++j)
        pt[j] = p[j];
    for (int iter = 1;; ++iter) {
        const double fp = fret;
        int ibig = 0;
        double del = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                xit[j] = xi[j][i];
            // Remembers the value before this line search, so that del and ibig end up with the
            // largest change of the sweep and the direction that made it.
            const double fptt = fret;
            LineMinimize(p, xit.data(), n, &fret, fn);
            for (int j = 0; j < n; ++j)
                xi[j][i] = xit[j];
            if (std::fabs(fptt - fret) > del) {
                del = std::fabs(fptt - fret);
                ibig = i;
            }
        }
        if (std::fabs(fret) > 1e9)
            return 1;
        // Reaching itmax returns 1 even if the tolerance is met in that same sweep. The comparison
        // is inclusive, so an objective that stays at exactly 0 converges.
        if (2.0 * std::fabs(fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret)) || iter >= itmax)
            return iter >= itmax ? 1 : 0;
        for (int j = 0; j < n; ++j) {
            // Extrapolates the sweep by its own length: from 1 to 3 gives a probe at 5. pt must be
            // read before it is reset to the new sweep's start.
            ptt[j] = 2.0 * p[j] - pt[j];
            xit[j] = p[j] - pt[j];
            pt[j] = p[j];
        }
        const double fptt = CallPlain(fn, ptt.data());
        if (fptt < fp) {
            const double t =
                2.0 * (fp - 2.0 * fret + fptt) * std::sqrt(fp - fret - del) - del * std::sqrt(fp - fptt);
            if (t < 0.0) {
                LineMinimize(p, xit.data(), n, &fret, fn);
                for (int j = 0; j < n; ++j)
                    xi[j][ibig] = xit[j];
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Simpson integration

double IntegrateSimpson(const ScalarFunction& f, double a, double b, double eps) {
    constexpr int kStages = 16;
    double st = 0.0;
    // The huge negative starting values keep the first estimates from passing the convergence test
    // by chance, for any small eps.
    double stPrev = -1e30, sPrev = -1e30, s = 0.0;
    long points = 1; // new points of the next stage
    for (int stage = 1; stage <= kStages; ++stage) {
        if (stage == 1) {
            st = 0.5 * (b - a) * (f(a) + f(b));
        } else {
            // New points fall midway between the existing ones, so earlier evaluations are reused
            // through st instead of being repeated.
            const double del = (b - a) / static_cast<double>(points);
            double x = a + 0.5 * del;
            double sum = 0.0;
            for (long k = 0; k < points; ++k, x += del)
                sum += f(x);
            st = 0.5 * (st + (b - a) * sum / static_cast<double>(points));
            points *= 2;
        }
        // Combining two trapezoid sums cancels their leading error. For x^2 on 0 to 1, the sums
        // 0.5 and 0.375 give (1.5 - 0.5) / 3 = 1/3.
        s = (4.0 * st - stPrev) / 3.0;
        // The comparison is strict and relative, so an integral whose estimates are exactly 0 runs
        // through all the stages.
        if (std::fabs(s - sPrev) < eps * std::fabs(sPrev))
            return s;
        sPrev = s;
        stPrev = st;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Grid scan, pattern search and SPSA

double QZ_Optimiz::GridSearch(const ObjectiveFunction& fn, double* x, const double* lower,
                              const double* upper, int n, int m) {
    if (!DimensionFits(n) || !x || !lower || !upper || m < 0)
        return 1e30;
    Vec step{}, centre{}, trial{}, best{};
    for (int i = 0; i < n; ++i) {
        // Bounds 0 and 4 with m = 2 give step 1 around centre 2, hence the values 0 to 4. With m =
        // 0 only the centre is evaluated.
        step[i] = m > 0 ? (upper[i] - lower[i]) / (2.0 * m) : 0.0;
        centre[i] = (upper[i] + lower[i]) / 2.0;
        trial[i] = centre[i];
    }
    double bestValue = CallPlain(fn, trial.data());
    best = trial;
    // The cost grows linearly, at n * (2m + 1) + 1 evaluations, because coordinates are scanned in
    // turn and not combined: n = 2 and m = 2 take 11.
    for (int i = 0; i < n; ++i)
        for (int j = -m; j <= m; ++j) {
            trial[i] = centre[i] + j * step[i];
            const double f = CallPlain(fn, trial.data());
            if (f < bestValue) {
                bestValue = f;
                best = trial;
            }
        }
    std::copy(best.begin(), best.begin() + n, x);
    return bestValue;
}

// fbest is the bar that a move must beat; the value at point itself is not evaluated here.
double QZ_Optimiz::ExploreNearby(const ObjectiveFunction& fn, double* delta, double* point, double fbest,
                                 int n) {
    if (!DimensionFits(n))
        return fbest;
    Vec z{};
    std::copy(point, point + n, z.begin());
    double minf = fbest;
    for (int i = 0; i < n; ++i) {
        z[i] = point[i] + delta[i];
        double f = CallPlain(fn, z.data());
        if (f < minf) {
            minf = f;
            continue;
        }
        // The flipped sign stays in the caller's delta, so the next call tries this side first.
        // For x^2 at 1 with delta 0.5, 1.5 is worse, so 0.5 is tried and kept.
        delta[i] = -delta[i];
        z[i] = point[i] + delta[i];
        f = CallPlain(fn, z.data());
        if (f < minf)
            minf = f;
        else
            z[i] = point[i];
    }
    std::copy(z.begin(), z.begin() + n, point);
    return minf;
}

int QZ_Optimiz::HookeJeeves(const ObjectiveFunction& fn, double* x, int n, double rho, double eps,
                            int itermax) {
    if (!DimensionFits(n) || !x)
        return 0;
    Vec xbefore{}, newx{}, delta{};
    for (int i = 0; i < n; ++i) {
        xbefore[i] = newx[i] = x[i];
        // Steps scale with the start: a component of 4 with rho 0.5 first moves by 2.
        delta[i] = std::fabs(x[i] * rho);
        if (delta[i] == 0.0)
            delta[i] = rho;
    }
    double steplength = rho;
    int iterations = 0;
    double fbefore = CallPlain(fn, newx.data());
    // steplength shrinks together with delta but starts at rho, so eps bounds a relative scale and
    // not a distance in x. Shrinking needs rho between 0 and 1. itermax counts outer passes; the
    // pattern moves inside are not counted.
    while (iterations < itermax && steplength > eps) {
        ++iterations;
        newx = xbefore;
        double newf = ExploreNearby(fn, delta.data(), newx.data(), fbefore, n);
        while (newf < fbefore) {
            for (int i = 0; i < n; ++i) {
                // Points each delta along the last travel, so the next exploration first tries to
                // continue that way.
                delta[i] = newx[i] <= xbefore[i] ? -std::fabs(delta[i]) : std::fabs(delta[i]);
                const double old = xbefore[i];
                xbefore[i] = newx[i];
                // Repeats the successful move: from 2 to 3 leads to 4. xbefore keeps the confirmed
                // point, so a failed leap costs nothing but evaluations.
                newx[i] = 2.0 * newx[i] - old;
            }
            fbefore = newf;
            newf = ExploreNearby(fn, delta.data(), newx.data(), fbefore, n);
            if (newf >= fbefore)
                break;
            // Requires a shift of over half a step in some coordinate, so that gains from rounding
            // alone cannot keep the pattern loop running.
            bool moved = false;
            for (int i = 0; i < n && !moved; ++i)
                moved = std::fabs(newx[i] - xbefore[i]) > 0.5 * std::fabs(delta[i]);
            if (!moved)
                break;
        }
        if (newf >= fbefore) {
            steplength *= rho;
            for (int i = 0; i < n; ++i)
                delta[i] *= rho;
        }
    }
    std::copy(xbefore.begin(), xbefore.begin() + n, x);
    return iterations;
}

int QZ_Optimiz::Spsa(const ObjectiveFunction& fn, double* x, const double* lower, const double* upper, int n,
                     int iterations) {
    if (!DimensionFits(n) || !x || !lower || !upper)
        return 0;
    // std::clamp is undefined when its upper limit is below its lower one. Taking the larger of
    // the two pins a coordinate with reversed bounds to lower[i].
    auto clamp = [&](int i, double v) { return std::clamp(v, lower[i], std::max(lower[i], upper[i])); };
    Vec plus{}, minus{}, sign{}, best{};
    for (int i = 0; i < n; ++i)
        best[i] = clamp(i, x[i]);
    double bestValue = 1e30;
    for (int k = 1; k <= iterations; ++k) {
        // Both gains decay with k, ak faster than ck. At k = 1 they are about 0.0046 and 0.0093,
        // in the units of x and not scaled to the box.
        const double ak = 0.05 * std::pow(k + 50.0 + 2.0, -0.602);
        const double ck = 0.01 * std::pow(k + 1.0, -0.101);
        for (int i = 0; i < n; ++i) {
            x[i] = clamp(i, x[i]);
            // All coordinates are perturbed at once, so two evaluations serve the whole gradient
            // estimate whatever n is.
            sign[i] = (KelmuRand() & 1) ? 1.0 : -1.0;
            plus[i] = clamp(i, x[i] + ck * sign[i]);
            minus[i] = clamp(i, x[i] - ck * sign[i]);
        }
        const double yPlus = CallPlain(fn, plus.data());
        const double yMinus = CallPlain(fn, minus.data());
        // The step may leave the box; the point is clamped before it is evaluated.
        for (int i = 0; i < n; ++i)
            x[i] = clamp(i, x[i] - ak * (yPlus - yMinus) / (2.0 * ck * sign[i]));
        // This third evaluation is the one that competes for best; the values at plus and minus
        // serve the gradient estimate.
        const double y = CallPlain(fn, x);
        if (y < bestValue) {
            bestValue = y;
            std::copy(x, x + n, best.begin());
        }
    }
    std::copy(best.begin(), best.begin() + n, x);
    return iterations + 1;
}

// ---------------------------------------------------------------------------------------------
// Variable metric

int DampedLineSearch(double* x, const double* h, double* ramda, double* ee, int n, int flag,
                     const ObjectiveFunction& fn) {
    if (!DimensionFits(n))
        return 1;
    Vec point{}, scratch{};
    // Each evaluation overwrites the local flag, so a test of flag refers to the most recent
    // point. The objective's gradient goes to scratch and is not used.
    auto f = [&](double r) {
        for (int i = 0; i < n; ++i)
            point[i] = x[i] + r * h[i];
        return fn(point.data(), scratch.data(), &flag);
    };
    // A zero or negative step can come back from an earlier search, so it is replaced by a usable
    // one.
    if (*ramda <= 1e-30)
        *ramda = 0.1;
    double hnorm = 0.0;
    for (int i = 0; i < n; ++i)
        hnorm += h[i] * h[i];
    hnorm = std::sqrt(hnorm);
    // Limits the first move for long directions: a norm of 50 turns 0.05 into 0.001, which still
    // moves the point by 0.05.
    if (hnorm > 1.0)
        *ramda /= hnorm;
    constexpr double kNegligible = 1e-16;

    double r1 = 0.0, e1 = *ee;
    double r2 = *ramda, e2 = f(r2);
    double r3 = 0.0, e3 = 0.0;

    enum class Next { Interpolate, Bisect };
    Next next = Next::Interpolate;
    if (flag == 1 || e2 > e1) {
        // Contraction.
        do {
            r3 = r2;
            e3 = e2;
            r2 = 0.1 * r3;
            // No usable lower point was found down to a negligible distance, so the step is
            // reported as 0 and ee keeps its starting value.
            if (r2 * hnorm < kNegligible) {
                *ramda = 0.0;
                return flag;
            }
            e2 = f(r2);
        } while (flag == 1 || e2 > e1);
    } else {
        // Expansion.
        for (;;) {
            // Doubles the step while the value does not rise, sliding the triple along, so that r1
            // < r2 < r3 holds with e2 the lowest when a rise ends it.
            r3 = 2.0 * r2;
            if (!std::isfinite(r3)) {
                // The objective kept falling: keep the longest finite step.
                *ramda = r2;
                *ee = e2;
                return flag;
            }
            e3 = f(r3);
            if (flag == 1) {
                next = Next::Bisect;
                break;
            }
            if (e3 > e2)
                break;
            r1 = r2;
            r2 = r3;
            e1 = e2;
            e2 = e3;
        }
    }

    if (next == Next::Bisect) {
        // r2 is usable and r3 lies outside the domain. Trials move from the middle towards r2
        // until one is usable: r2 = 0.1 and r3 = 0.2 give 0.15, then 0.125.
        for (;;) {
            *ramda = (r2 + r3) / 2.0;
            e3 = f(*ramda);
            while (flag == 1) {
                *ramda = (r2 + *ramda) / 2.0;
                e3 = f(*ramda);
            }
            if (e3 > e2) {
                r3 = *ramda;
                break;
            }
            r1 = r2;
            r2 = *ramda;
            e1 = e2;
            e2 = e3;
        }
    }

    // Parabola through (r1, e1), (r2, e2), (r3, e3); false when it is degenerate.
    auto interpolate = [&]() {
        const double a1 = (r3 - r2) * e1;
        const double a2 = (r1 - r3) * e2;
        const double a3 = (r2 - r1) * e3;
        const double b2 = 2.0 * (a1 + a2 + a3);
        const double b1 = a1 * (r3 + r2) + a2 * (r1 + r3) + a3 * (r2 + r1);
        if (b2 == 0.0) {
            flag = 1;
            *ramda = r2;
            return false;
        }
        *ramda = b1 / b2;
        return true;
    };

    if (!interpolate())
        return flag;
    *ee = f(*ramda);
    // Replaces one outer point so that the triple still surrounds the lowest value, ready for a
    // second, tighter parabola.
    if (*ramda > r2) {
        if (*ee > e2) {
            r3 = *ramda;
            e3 = *ee;
        } else {
            r1 = r2;
            r2 = *ramda;
            e1 = e2;
            e2 = *ee;
        }
    } else {
        if (*ee < e2) {
            r3 = r2;
            r2 = *ramda;
            e3 = e2;
            e2 = *ee;
        } else {
            r1 = *ramda;
            e1 = *ee;
        }
    }
    if (!interpolate())
        return flag;
    *ee = f(*ramda);
    // The second vertex is an estimate and can be worse than r2, in which case r2 is taken.
    if (*ee > e2) {
        *ramda = r2;
        *ee = e2;
    }
    return flag;
}

int MinimizeDavidon(const ObjectiveFunction& fn, double* x, int n, double tol, int, std::FILE* log) {
    if (!DimensionFits(n) || !x)
        return 1;
    const double tau1 = tol, tau2 = tol, eps1 = tol, eps2 = tol;
    constexpr double kDegenerate = 1e-17;
    // Approximates the inverse Hessian. Starting from the identity makes the first direction plain
    // steepest descent.
    double h[kOptimizMaxParams][kOptimizMaxParams];
    Vec dx{}, s{}, g{}, g0{}, y{}, wrk{};
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            h[i][j] = i == j ? 1.0 : 0.0;
        dx[i] = s[i] = g[i] = g0[i] = 0.0;
    }
    int flag = 0;
    double xm = fn(x, g.data(), &flag);
    double ramda = 0.05;
    int iteration = 0;
    bool first = true;
    // Allows at most 10 * n line searches, so 40 for n = 4. Running out returns the same flag as
    // convergence does.
    for (int pass = 0; pass < 10; ++pass)
        for (int step = 0; step < n; ++step) {
            if (!first) {
                for (int i = 0; i < n; ++i)
                    y[i] = g[i] - g0[i];
#pragma omp parallel for schedule(static)
                for (int i = 0; i < n; ++i) {
                    double sum = 0.0;
                    for (int j = 0; j < n; ++j)
                        sum += y[j] * h[i][j];
                    wrk[i] = sum;
                }
                double s1 = 0.0, s2 = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : s1, s2)
                for (int i = 0; i < n; ++i) {
                    s1 += wrk[i] * y[i];
                    s2 += dx[i] * y[i];
                }
                // Both products are divisors below and must be positive for h to stay positive
                // definite. A step of 0 from the line search makes s2 zero, which ends the run
                // here on the next pass.
                if (s1 <= kDegenerate || s2 <= kDegenerate)
                    return flag;
                // Two update formulas, both making h map the gradient change y to the step dx. In
                // one dimension with h = 1, y = 1 and dx = 0.5, s1 = 1 exceeds s2 = 0.5 and h
                // becomes 1 + 0.5 - 1 = 0.5.
                if (s1 > s2) {
                    for (int i = 0; i < n; ++i)
                        for (int j = 0; j < n; ++j)
                            h[i][j] += dx[i] * dx[j] / s2 - wrk[i] * wrk[j] / s1;
                } else {
                    const double stem = s1 / s2 + 1.0;
                    for (int i = 0; i < n; ++i)
                        for (int j = 0; j < n; ++j)
                            h[i][j] -= (dx[i] * wrk[j] + wrk[i] * dx[j] - dx[i] * dx[j] * stem) / s2;
                }
            }
            first = false;

#pragma omp parallel for schedule(static)
            for (int i = 0; i < n; ++i) {
                double sum = 0.0;
                for (int j = 0; j < n; ++j)
                    sum += h[i][j] * g[j];
                s[i] = -sum;
            }
            double s1 = 0.0, s2 = 0.0;
            for (int i = 0; i < n; ++i) {
                s1 += s[i] * g[i];
                s2 += g[i] * g[i];
            }
            // A zero gradient is a stationary point (and would divide by zero below).
            if (s2 == 0.0 || (std::fabs(s1) / std::sqrt(s2) <= tau1 && std::sqrt(s2) <= tau2))
                return flag;
            // A direction that does not descend means h is no longer positive definite, so h
            // restarts from the identity and the direction is reversed.
            if (s1 >= 0.0) {
                for (int i = 0; i < n; ++i) {
                    for (int j = 0; j < n; ++j)
                        h[i][j] = i == j ? 1.0 : 0.0;
                    s[i] = -s[i];
                }
            }
            // The search overwrites its value argument, so it gets a copy and xm still holds the
            // value at x.
            double ed = xm;
            DampedLineSearch(x, s.data(), &ramda, &ed, n, flag, fn);
            if (log) {
                std::fprintf(log, "iter=%d, ramda=%f, -LL=%f, s1=%f, s2=%f\n", iteration, ramda, ed, s1, s2);
                std::fprintf(log, " x[]=%f", x[0]);
                for (int i = 1; i < n; ++i)
                    std::fprintf(log, ", %f", x[i]);
                std::fprintf(log, "\n");
            }
            s1 = 0.0;
            for (int i = 0; i < n; ++i) {
                dx[i] = ramda * s[i];
                // The old gradient must be saved before the evaluation below overwrites g; the
                // next update of h needs it together with dx.
                g0[i] = g[i];
                x[i] += dx[i];
                s1 += dx[i] * dx[i];
            }
            const double xmb = xm;
            xm = fn(x, g.data(), &flag);
            s2 = 0.0;
            for (int i = 0; i < n; ++i)
                s2 += g[i] * g[i];
            if (std::sqrt(s2) <= tau2 && xmb / xm - 1.0 < eps1 && std::sqrt(s1) < eps2)
                return flag;
            ++iteration;
        }
    return flag;
}

// ---------------------------------------------------------------------------------------------
// Test functions and self-tests

double RosenbrockFunction(double* x, double*, int*) {
    // Zero at (1, 1), at the end of a curved valley along x[1] = x[0]^2. The point (-1.2, 1) gives
    // 4.84 + 19.36 = 24.2.
    const double a = 1.0 - x[0];
    const double b = x[1] - x[0] * x[0];
    return a * a + 100.0 * b * b;
}

// Two Rosenbrock-like valleys coupled through x[1] and x[3], with value 0 at (1, 1, 1, 1). The
// point (-3, -1, -3, -1) gives 19192.
double WoodFunction(double* x, double*, int*) {
    const double t1 = x[1] - x[0] * x[0];
    const double t2 = x[3] - x[2] * x[2];
    const double u = x[1] - 1.0, w = x[3] - 1.0;
    return 100.0 * t1 * t1 + (1.0 - x[0]) * (1.0 - x[0]) + 90.0 * t2 * t2 + (1.0 - x[2]) * (1.0 - x[2]) +
           10.0 * (u + w) * (u + w) + (u - w) * (u - w) / 10.0;
}

namespace {

// Every method gets a fresh copy of the same start, since each overwrites its x, which makes the
// printed results comparable. A given start must hold n values.
void RunSelfTest(QZ_Optimiz& opt, const ObjectiveFunction& fn, int n, const double* given) {
    Vec start{};
    if (given)
        std::copy(given, given + n, start.begin());
    else
        GaussianNoise(start.data(), n, 1.5, 0.0);
    Vec lower{}, upper{};
    lower.fill(-3.0);
    upper.fill(3.0);
    auto report = [&](const char* method, const Vec& x) {
        std::printf("%s:", method);
        for (int i = 0; i < n; ++i)
            std::printf(" %f", x[i]);
        // Evaluates the function again at the returned point, so the printed value does not depend
        // on what the method reported.
        std::printf(" f=%g\n", CallPlain(fn, const_cast<double*>(x.data())));
    };
    Vec x = start;
    opt.HookeJeeves(fn, x.data(), n, 0.5, 1e-6, 15000);
    report("HookeJeeves", x);
    x = start;
    opt.Spsa(fn, x.data(), lower.data(), upper.data(), n, 15000);
    report("Spsa", x);
    x = start;
    MinimizePowell(fn, x.data(), nullptr, n, 2e-4, 100);
    report("Powell", x);
    x = start;
    // A shorter stochastic search supplies the start from which Powell's method refines.
    opt.Spsa(fn, x.data(), lower.data(), upper.data(), n, 5000);
    MinimizePowell(fn, x.data(), nullptr, n, 2e-4, 100);
    report("Spsa+Powell", x);
}

} // namespace

void QZ_Optimiz::SelfTest2D(const double* start) {
    RunSelfTest(*this, RosenbrockFunction, 2, start);
}

void QZ_Optimiz::SelfTest4D(const double* start) {
    RunSelfTest(*this, WoodFunction, 4, start);
}
