// Minimisers and Simpson integration against scipy (tests/tools/optimiz_reference.py).

#include "core/numerics/optimiz.h"

#include "core/crand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Passes all three arguments on, so the gradient and the flag stay optional as in
// RosenbrockFunction.
double Rosenbrock(double* x, double* g, int* flag) {
    return RosenbrockFunction(x, g, flag);
}

} // namespace

TEST(MinimizePowell, RosenbrockAndWoodReachScipysMinimum) {
    // scipy.optimize.minimize(method="Powell"): (1, 1) and (1, 1, 1, 1).
    struct Case {
        // The length of start also sets the number of parameters, which lets one loop run the two-
        // and the four-dimensional case.
        ObjectiveFunction fn;
        std::vector<double> start;
    };
    const Case cases[] = {{RosenbrockFunction, {-1.2, 1.0}}, {WoodFunction, {-3.0, -1.0, -3.0, -1.0}}};
    for (const Case& c : cases) {
        // The minimiser writes its result over the start point, so it works on a copy of the
        // constant case.
        std::vector<double> p = c.start;
        // A null direction set leaves the choice of starting directions to the minimiser; 0 means
        // that it converged within the 200 iterations.
        EXPECT_EQ(MinimizePowell(c.fn, p.data(), nullptr, static_cast<int>(p.size()), 1e-12, 200), 0);
        for (double v : p)
            EXPECT_NEAR(v, 1.0, 1e-4);
    }
}

TEST(MinimizePowell, ConvergesAtTheFitTolerance) {
    double p[2] = {-1.2, 1.0};
    // A coarse tolerance may stop early in the curved valley y = x^2. There an error in x shows up
    // about doubled in y, hence 0.05 for one and 0.1 for the other.
    EXPECT_EQ(MinimizePowell(RosenbrockFunction, p, nullptr, 2, 2e-4, 100), 0);
    EXPECT_NEAR(p[0], 1.0, 0.05);
    EXPECT_NEAR(p[1], 1.0, 0.1);
}

TEST(MinimizePowell, IterationLimitAndHugeValuesReturnOne) {
    double p[2] = {-1.2, 1.0};
    EXPECT_EQ(MinimizePowell(RosenbrockFunction, p, nullptr, 2, 2e-4, 1), 1);

    // Above 1e9 in magnitude after the first sweep: one sweep, then 1 with the point reached.
    int calls = 0;
    // An ordinary parabola with its minimum at 1, lifted by 2e9 so that the value stays above the
    // limit wherever the search goes.
    auto huge = [&](double* x, double*, int*) {
        ++calls;
        return (x[0] - 1.0) * (x[0] - 1.0) + 2e9;
    };
    double q[1] = {5.0};
    EXPECT_EQ(MinimizePowell(huge, q, nullptr, 1, 1e-12, 100), 1);
    // One sweep along the single axis already finds the minimum, so the point is good although the
    // return value is 1.
    EXPECT_NEAR(q[0], 1.0, 1e-3);
    EXPECT_LT(calls, 100);
}

TEST(MinimizePowell, UsesAndUpdatesACallersDirectionSet) {
    // Diagonal directions of a separable bowl.
    double rows[2][2] = {{1.0, 1.0}, {1.0, -1.0}};
    // The set is passed as an array of row pointers into rows, so the caller keeps ownership and
    // the storage must outlive the call.
    double* xi[2] = {rows[0], rows[1]};
    auto bowl = [](double* x, double*, int*) {
        return (x[0] - 3.0) * (x[0] - 3.0) + 4.0 * (x[1] + 1.0) * (x[1] + 1.0);
    };
    double p[2] = {0.0, 0.0};
    EXPECT_EQ(MinimizePowell(bowl, p, xi, 2, 1e-12, 100), 0);
    EXPECT_NEAR(p[0], 3.0, 1e-5);
    EXPECT_NEAR(p[1], -1.0, 1e-5);
}

TEST(BrentMinimize, MatchesScipyOnRosenbrockLines) {
    // minimize_scalar(method="brent"): rosen(t, 1) on (-2, -0.5, 0) and rosen(-1.2 + t, 1 + t) from (0, 1).
    double xmin = 0.0;
    // The three abscissae must bracket a minimum, the middle value being the lowest: f is 909 at
    // -2, 58.5 at -0.5 and 101 at 0. The minimum value is returned and its place is written to
    // xmin.
    const double f = BrentMinimize(
        -2.0, -0.5, 0.0,
        [](double t) {
            double x[2] = {t, 1.0};
            return RosenbrockFunction(x, nullptr, nullptr);
        },
        1e-10, &xmin);
    // The minimum lies near -1, where x^2 equals the fixed y = 1; the term (1 - x)^2 shifts it
    // slightly.
    EXPECT_NEAR(xmin, -0.9949747468320626, 1e-7);
    EXPECT_NEAR(f, 3.989974810602839, 1e-10);
    // A bracket given from its upper end: the parabolic step's acceptance test needs a < b.
    double reversed = 0.0;
    BrentMinimize(
        0.0, -0.5, -2.0,
        [](double t) {
            double x[2] = {t, 1.0};
            return RosenbrockFunction(x, nullptr, nullptr);
        },
        1e-10, &reversed);
    EXPECT_NEAR(reversed, -0.9949747468320626, 1e-7);

    auto diagonal = [](double t) {
        double x[2] = {-1.2 + t, 1.0 + t};
        return RosenbrockFunction(x, nullptr, nullptr);
    };
    double ax = 0.0, bx = 1.0, cx = 0.0, fa = 0.0, fb = 0.0, fc = 0.0;
    // Only ax and bx are inputs; the call fills in the rest. f is 24.2 at 0 and 385.6 at 1, so the
    // search starts uphill and has to turn round. Brent accepts the bracket in either direction,
    // as checked above.
    BracketMinimum(&ax, &bx, &cx, &fa, &fb, &fc, diagonal);
    EXPECT_LE(fb, fa);
    EXPECT_LE(fb, fc);
    const double g = BrentMinimize(ax, bx, cx, diagonal, 1e-10, &xmin);
    EXPECT_NEAR(xmin, 0.1368619211749695, 1e-7);
    EXPECT_NEAR(g, 4.260893869756435, 1e-10);
}

TEST(LineMinimize, StepsToTheLineMinimumAndReturnsTheStep) {
    double p[2] = {-1.2, 1.0};
    double xi[2] = {1.0, 1.0};
    double fret = 0.0;
    // The direction goes in through xi and comes back multiplied by the step found, while p is
    // moved by the same amount. Since the direction is (1, 1), both components of xi end as the
    // step itself.
    LineMinimize(p, xi, 2, &fret, Rosenbrock);
    EXPECT_NEAR(xi[0], 0.1368619211749695, 1e-4);
    EXPECT_NEAR(xi[1], 0.1368619211749695, 1e-4);
    EXPECT_NEAR(p[0], -1.2 + 0.1368619211749695, 1e-4);
    // The value is held more tightly than the step because near a minimum its error grows with the
    // square of the step's error.
    EXPECT_NEAR(fret, 4.260893869756435, 1e-7);
}

TEST(IntegrateSimpson, MatchesScipyQuad) {
    struct Case {
        const char* name;
        ScalarFunction f;
        double a, b, expected, tolerance;
    };
    const Case cases[] = {
        {"exp(-x^2)", [](double x) { return std::exp(-x * x); }, 0.0, 2.0, 0.8820813907624216, 1e-9},
        {"sin", [](double x) { return std::sin(x); }, 0.0, M_PI, 2.0, 1e-9},
        {"cubic", [](double x) { return x * x * x - 2 * x; }, -1.0, 3.0, 12.000000000000002, 1e-9},
        {"lorentz", [](double x) { return 1 / (1 + x * x); }, -5.0, 5.0, 2.7468015338900327, 1e-9},
        // A root singularity at 0: the 16 stages end it before the tolerance is reached.
        {"sqrt", [](double x) { return std::sqrt(x); }, 0.0, 1.0, 0.6666666666666669, 1e-6},
    };
    // The requested tolerance of 1e-11 is stricter than the accepted error. Simpson's rule is
    // exact for the cubic apart from rounding; the square root converges slowly and gets the wider
    // margin.
    for (const Case& c : cases)
        EXPECT_NEAR(IntegrateSimpson(c.f, c.a, c.b, 1e-11), c.expected, c.tolerance) << c.name;
}

TEST(IntegrateSimpson, StopsAfterSixteenStages) {
    long calls = 0;
    // With a tolerance of 0 the square root runs on to the stage limit, so the number of calls
    // shows where that limit is.
    IntegrateSimpson(
        [&](double x) {
            ++calls;
            return std::sqrt(x);
        },
        0.0, 1.0, 0.0);
    // Stages 2 to 16 add 1, 2, 4, ... 16384 midpoints, 32767 in all, which makes 32769 calls.
    EXPECT_EQ(calls, 2 + (1L << 15) - 1); // the end points, then 2^15 - 1 midpoints
}

TEST(MinimizeDavidon, QuadraticWithAnalyticGradient) {
    // 1/2 x^T A x - b^T x; numpy.linalg.solve(A, b).
    static const double A[3][3] = {{4.0, 1.0, 0.5}, {1.0, 3.0, 0.2}, {0.5, 0.2, 2.0}};
    static const double b[3] = {1.0, -2.0, 0.5};
    // A and b are static, so the lambda reads them without a capture. A is symmetric, which makes
    // A x - b the exact gradient of the value returned.
    auto quadratic = [](double* x, double* g, int*) {
        double f = 0.0;
        for (int i = 0; i < 3; ++i) {
            double ax = 0.0;
            for (int j = 0; j < 3; ++j)
                ax += A[i][j] * x[j];
            // The gradient pointer may be null when the value alone is wanted.
            if (g)
                g[i] = ax - b[i];
            f += 0.5 * x[i] * ax - b[i] * x[i];
        }
        return f;
    };
    double x[3] = {2.0, 2.0, -2.0};
    EXPECT_EQ(MinimizeDavidon(quadratic, x, 3, 1e-8, 0, nullptr), 0);
    EXPECT_NEAR(x[0], 0.42790042, 1e-6);
    EXPECT_NEAR(x[1], -0.82433067, 1e-6);
    EXPECT_NEAR(x[2], 0.22545796, 1e-6);
}

TEST(MinimizeDavidon, KeepsOutOfAnObjectivesDomain) {
    // x - ln x, defined for x > 0 only, minimum at 1. The first expansions step across 0.
    int outside = 0;
    // The flag tells the search that a point is outside the domain. The early return comes before
    // the logarithm, which would give NaN for a negative x and poison later comparisons; 1e30
    // makes the point look bad as well.
    auto fn = [&](double* x, double* g, int* flag) {
        if (x[0] <= 0.0) {
            ++outside;
            *flag = 1;
            return 1e30;
        }
        *flag = 0;
        if (g)
            g[0] = 1.0 - 1.0 / x[0];
        return x[0] - std::log(x[0]);
    };
    double x[1] = {5.0};
    EXPECT_EQ(MinimizeDavidon(fn, x, 1, 1e-7, 0, nullptr), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-5);
    // Shows that the search really stepped out of the domain and recovered; without it the test
    // could pass by never meeting the boundary.
    EXPECT_GT(outside, 0);
}

TEST(MinimizeDavidon, WritesTheLogLines) {
    auto bowl = [](double* x, double* g, int*) {
        if (g)
            g[0] = 2.0 * (x[0] - 1.0), g[1] = 2.0 * (x[1] + 2.0);
        return (x[0] - 1.0) * (x[0] - 1.0) + (x[1] + 2.0) * (x[1] + 2.0);
    };
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    double x[2] = {0.0, 0.0};
    MinimizeDavidon(bowl, x, 2, 1e-8, 0, log);
    // The stream was just written, so it has to be repositioned before it can be read.
    std::rewind(log);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
    // rfind with position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(std::string(line).rfind("iter=0, ramda=", 0), 0u) << line;
    ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
    EXPECT_EQ(std::string(line).rfind(" x[]=", 0), 0u) << line;
    std::fclose(log);
}

TEST(DampedLineSearch, ZeroStepStartsAtOneTenthOverTheDirectionLength) {
    std::vector<double> firstSteps;
    const double h[2] = {3.0, 4.0}; // |h| = 5
    double x[2] = {0.0, 0.0};
    auto fn = [&](double* p, double*, int*) {
        // The point is x + t h with x = 0 and h[0] = 3, so dividing by 3 recovers the step t.
        firstSteps.push_back(p[0] / 3.0);
        const double t = p[0] / 3.0 - 0.3;
        return t * t;
    };
    // A step of 0 means that no first guess is given. ee goes in as the value at the start, (0 -
    // 0.3)^2 = 0.09, and comes back as the value at the minimum.
    double ramda = 0.0, ee = 0.09;
    DampedLineSearch(x, h, &ramda, &ee, 2, 0, fn);
    ASSERT_FALSE(firstSteps.empty());
    EXPECT_DOUBLE_EQ(firstSteps[0], 0.1 / 5.0);
    EXPECT_NEAR(ramda, 0.3, 1e-9); // the parabola is exact
    EXPECT_NEAR(ee, 0.0, 1e-15);
}

TEST(HookeJeeves, StartComponentZeroStepsByRho) {
    std::vector<std::vector<double>> points;
    auto fn = [&](double* x, double*, int*) {
        points.push_back({x[0], x[1]});
        return RosenbrockFunction(x, nullptr, nullptr);
    };
    QZ_Optimiz opt;
    double x[2] = {0.0, 2.0};
    EXPECT_GT(opt.HookeJeeves(fn, x, 2, 0.5, 1e-7, 15000), 0);
    // Stops the test before points[1] is read if the search made fewer than two evaluations.
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points[0], (std::vector<double>{0.0, 2.0}));
    EXPECT_EQ(points[1], (std::vector<double>{0.5, 2.0})); // delta 0 -> rho
    EXPECT_NEAR(x[0], 1.0, 1e-3);
    EXPECT_NEAR(x[1], 1.0, 2e-3);
}

TEST(Spsa, NeverEvaluatesOutsideItsBox) {
    // The minimum (5, -5) lies outside the box and the start too: the search ends on the corner.
    const double lower[2] = {-1.0, -2.0}, upper[2] = {1.0, 2.0};
    bool inside = true;
    auto fn = [&](double* x, double*, int*) {
        // The flag is and-ed with its old value, so a single point outside the box leaves it false
        // for good. The start (9, 9) must therefore be moved into the box before the first
        // evaluation.
        for (int i = 0; i < 2; ++i)
            inside = inside && x[i] >= lower[i] && x[i] <= upper[i];
        return (x[0] - 5.0) * (x[0] - 5.0) + (x[1] + 5.0) * (x[1] + 5.0);
    };
    // A fixed seed makes the random perturbations, and so the path, repeatable.
    KelmuSrand(7);
    QZ_Optimiz opt;
    double x[2] = {9.0, 9.0};
    EXPECT_EQ(opt.Spsa(fn, x, lower, upper, 2, 3000), 3001);
    EXPECT_TRUE(inside);
    // (1, -2) is the corner of the box nearest to the free minimum (5, -5).
    EXPECT_NEAR(x[0], 1.0, 1e-9);
    EXPECT_NEAR(x[1], -2.0, 1e-9);
}

TEST(GridSearch, ScansCoordinatesInTurnAndReturnsItsBestPoint) {
    // The first coordinate stays on its upper bound while the second is scanned, so the best trial is
    // (1, 0) from the first scan; x is that point and fn(x) the result.
    auto fn = [](double* x, double*, int*) {
        return (x[0] - 1.0) * (x[0] - 1.0) + (x[1] + 2.0) * (x[1] + 2.0);
    };
    const double lower[2] = {-4.0, -4.0}, upper[2] = {4.0, 4.0};
    QZ_Optimiz opt;
    double x[2] = {0.0, 0.0};
    const double best = opt.GridSearch(fn, x, lower, upper, 2, 20);
    // (1 - 1)^2 + (0 + 2)^2 = 4. During the second scan the first coordinate sits at 4 and alone
    // costs 9, so nothing there can beat this.
    EXPECT_NEAR(best, 4.0, 1e-12);
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(fn(x, nullptr, nullptr), best);
}

TEST(Minimisers, RefuseMoreThanTwentyParameters) {
    int calls = 0;
    auto fn = [&](double*, double*, int*) {
        ++calls;
        return 0.0;
    };
    std::vector<double> x(21, 0.5), lower(21, -1.0), upper(21, 1.0);
    const std::vector<double> start = x;
    QZ_Optimiz opt;
    // Each routine refuses with its own value: 1 for Powell, Davidon and the line search, 0 for
    // Hooke-Jeeves and Spsa, 1e30 for the grid search.
    EXPECT_EQ(MinimizePowell(fn, x.data(), nullptr, 21, 1e-4, 10), 1);
    EXPECT_EQ(MinimizeDavidon(fn, x.data(), 21, 1e-4, 0, nullptr), 1);
    EXPECT_EQ(opt.HookeJeeves(fn, x.data(), 21, 0.5, 1e-6, 10), 0);
    EXPECT_EQ(opt.Spsa(fn, x.data(), lower.data(), upper.data(), 21, 10), 0);
    EXPECT_EQ(opt.GridSearch(fn, x.data(), lower.data(), upper.data(), 21, 3), 1e30);
    double ramda = 0.1, ee = 0.0;
    EXPECT_EQ(DampedLineSearch(x.data(), upper.data(), &ramda, &ee, 21, 0, fn), 1);
    // The refusal comes before any work: the point is untouched and the objective was not called.
    EXPECT_EQ(x, start);
    EXPECT_EQ(calls, 0);

    // Twenty is still accepted.
    auto bowl = [](double* p, double*, int*) {
        double s = 0.0;
        for (int i = 0; i < 20; ++i)
            s += (p[i] - i) * (p[i] - i);
        return s;
    };
    std::vector<double> p(20, 0.0);
    EXPECT_EQ(MinimizePowell(bowl, p.data(), nullptr, 20, 1e-12, 100), 0);
    EXPECT_NEAR(p[19], 19.0, 1e-5);
}

TEST(MinimizeDavidon, StartsAtAStationaryPoint) {
    auto bowl = [](double* x, double* g, int*) {
        if (g)
            g[0] = 2.0 * (x[0] - 1.0), g[1] = 2.0 * (x[1] + 2.0);
        return (x[0] - 1.0) * (x[0] - 1.0) + (x[1] + 2.0) * (x[1] + 2.0);
    };
    double x[2] = {1.0, -2.0};
    // The gradient is exactly zero here, so there is no direction to descend in. The call has to
    // report convergence and leave the point unchanged to the last bit.
    EXPECT_EQ(MinimizeDavidon(bowl, x, 2, 1e-8, 0, nullptr), 0);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], -2.0);
}

TEST(DampedLineSearch, EndsOnAnObjectiveFallingWithoutEnd) {
    // f = -x: every doubled step is better; the search keeps its longest finite step.
    auto fall = [](double* x, double*, int*) { return -x[0]; };
    double x[1] = {0.0};
    const double h[1] = {1.0};
    double ramda = 0.1, ee = 0.0;
    DampedLineSearch(x, h, &ramda, &ee, 1, 0, fall);
    EXPECT_TRUE(std::isfinite(ramda));
    // Doubling from 0.1 takes about a thousand steps to pass 1e300, so the search must stop just
    // before the step overflows to infinity.
    EXPECT_GT(ramda, 1e300);
    // Unlike LineMinimize, this search leaves the point where it was and reports the step through
    // ramda.
    EXPECT_EQ(x[0], 0.0);
}
