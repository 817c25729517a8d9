#pragma once
// Minimisers of a scalar function of up to kOptimizMaxParams parameters: Powell's direction sets with
// Brent line minimisation, a Hooke-Jeeves pattern search, a bounded stochastic-approximation search
// (SPSA), a coordinate grid scan and a variable-metric method with a damped line search for
// likelihood fits with analytic gradients; Simpson integration of a function of one variable.
//
// An objective is a callable, so a fit binds its data to it. Lower values are better.
// Every minimiser refuses n < 1 or n > kOptimizMaxParams with its failure value and leaves x as it was.

#include <cstdio>
#include <functional>

constexpr int kOptimizMaxParams = 20;

// f(x, gradient, flag): x has n entries. gradient is null except under MinimizeDavidon, which passes n
// entries for df/dx. MinimizeDavidon sets *flag to 0 before its first call; the objective sets it to 1
// at a point outside its domain and back to 0 at the next usable one. Other methods ignore the flag.
using ObjectiveFunction = std::function<double(double* x, double* gradient, int* flag)>;
using ScalarFunction = std::function<double(double)>;

class QZ_Optimiz {
public:
    QZ_Optimiz();
    virtual ~QZ_Optimiz();

    // Best value of a scan of each coordinate over 2m + 1 values lower .. upper, coordinate after
    // coordinate, from the box centre; a scanned coordinate keeps its last grid value (the upper bound)
    // while the later ones are scanned. x receives the trial point of the best value, so fn(x) is the
    // result. 1e30 when refused.
    double GridSearch(const ObjectiveFunction& fn, double* x, const double* lower, const double* upper, int n,
                      int m);
    // Pattern search from x; x receives the end point. A start component 0 takes rho as its first step.
    // Returns the iterations used (0 when refused).
    int HookeJeeves(const ObjectiveFunction& fn, double* x, int n, double rho, double eps, int itermax);
    // One exploratory move of each coordinate by +-delta; point takes the moves kept. The lowest value.
    double ExploreNearby(const ObjectiveFunction& fn, double* delta, double* point, double fbest, int n);
    // SPSA in the box lower .. upper: every evaluated point lies inside it. x starts the search (clamped
    // into the box) and receives the best point evaluated (the clamped start when none was below 1e30).
    // Uses the shared KelmuRand source for the perturbation signs. iterations + 1, 0 when refused.
    int Spsa(const ObjectiveFunction& fn, double* x, const double* lower, const double* upper, int n,
             int iterations);

    // Powell's method on the modified Omori integral objective over packed = K, c, p, n, y[n], t[n]
    // (seismicity/omori.h). Returns MinimizePowell's result.
    int FitOmori(double* packed);

    // Runs the methods on RosenbrockFunction (2-D) and WoodFunction (4-D) from start, or from normal
    // deviates of standard deviation 1.5 when start is null, and prints the results to stdout.
    void SelfTest2D(const double* start);
    void SelfTest4D(const double* start);
};

// Powell's direction-set method. xi: n x n direction set (column i is direction i, replaced as the
// method runs), or null for the unit directions. p holds the start and receives the minimum.
// 0 converged; 1 iteration limit, objective magnitude above 1e9, or refused (p unchanged).
int MinimizePowell(const ObjectiveFunction& fn, double* p, double** xi, int n, double ftol, int itmax);
// Moves p to the minimum along xi, replaces xi by the step taken and stores the value in fret.
void LineMinimize(double* p, double* xi, int n, double* fret, const ObjectiveFunction& fn);
// Brent's minimisation on the bracket ax, bx, cx (bx between the others, f(bx) below both ends).
// Returns f(xmin); after 100 iterations the best point so far.
double BrentMinimize(double ax, double bx, double cx, const ScalarFunction& f, double tol, double* xmin);
// A downhill bracket from ax, bx: on return f(bx) <= f(ax) and f(bx) <= f(cx).
void BracketMinimum(double* ax, double* bx, double* cx, double* fa, double* fb, double* fc,
                    const ScalarFunction& f);
// Simpson's rule from the extended trapezoid rule, at most 16 stages (2^15 + 1 points); the last
// estimate when the relative change never fell below eps.
double IntegrateSimpson(const ScalarFunction& f, double a, double b, double eps);

// Variable-metric (Davidon-Fletcher-Powell / Fletcher) minimisation with analytic gradients; tol is
// each of the gradient and step tolerances. log (may be null) receives one line per line search.
// Returns the objective's flag at the end; 1 when refused (x unchanged).
int MinimizeDavidon(const ObjectiveFunction& fn, double* x, int n, double tol, int unused, std::FILE* log);
// The damped line search of MinimizeDavidon along h from x, whose value ee is given; ramda is the step
// in and out, ee becomes the value at the step taken. x itself is not moved. Returns the flag.
int DampedLineSearch(double* x, const double* h, double* ramda, double* ee, int n, int flag,
                     const ObjectiveFunction& fn);

// The classical test functions (the gradient and flag are not touched).
double RosenbrockFunction(double* x, double* gradient, int* flag);
double WoodFunction(double* x, double* gradient, int* flag);
