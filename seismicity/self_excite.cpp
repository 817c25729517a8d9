/*
 * Fits point-process models of earthquake rates (Poisson, trend, exponential self-excitation,
 * ETAS) to a catalogue by minimising -2 ln L + 2k. SetCatalog filters and stores the events and
 * picks the fit window; Fit then loads fitState, turns the model's parameters into optimiser
 * variables, minimises, and copies the result back into params. After that it refreshes the
 * background rates, the background share and the transformed times in index. The objectives share
 * one fitState, whose pointers lead into the object's own vectors, so the vectors must not be
 * resized during a fit. Models 15 to 18 have names and report formats but no objective here, and
 * Fit returns 0 for them without touching params.
 */
#include "seismicity/self_excite.h"

#include "core/spline.h"
#include "core/text.h"
#include "core/value_sweep.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Indexed by model number. For the models that have a layout below, the parameters in parentheses
// are the ones a fit varies and those after the bar are held.
const char* const kModelNames[kEtasModelCount] = {
    "00:Poison(R0)",
    "01:Trend(R0,p1,p2,p3)",
    "02:SE(R0,a0,b)",
    "03:SE(R0,a0,a1,b)",
    "04:T+SE(R0,p1,p2,p3,a0,b)",
    "05:T+SE(R0,p1,p2,p3,a0,a1,b)",
    "06:ETAS(R0)|K,a,c,p",
    "07:ETAS(R0,K,a)|c,p",
    "08:ETAS(R0,K,p)|a,c",
    "09:ETAS(R0,K,a,p)|c",
    "10:ETAS(K)|R0,a,c,p",
    "11:ETAS(K,a,p)|R0,c",
    "12:ETAS(K,a,c,p)|R0",
    "13:ETAS(R0,K,a,c,p)",
    "14:ETAS(R0,p1,p2,p3,K,a,c,p)",
    "15:ETAS(R0(Spline),K,a,c,p)",
    "16:ETAS(R0(t),K,a,p)|c",
    "17:ETAS(R0(t),K)|a,c,p",
    "18:ETAS(R0(t),K,a,c,p)",
    "19:ETAS(R0, A1*Sin(wt)+B1Cos(wt),K,a,c,p)",
    "20:ETAS(R0, A1*[sqrt(t)-sqrt(t-T),K,a,c,p)",
};

// The cores return ln L, where larger is better. An objective multiplies by -2, so this becomes
// about +2e30 and a minimiser turns away from the point.
constexpr double kBoxValue = -1e30; // what a core returns outside its admissible box
// Returned directly as an objective value, so it already has the sign of something to be
// minimised, unlike kBoxValue.
constexpr double kLimitValue = 1e30;
// Smallest intensity whose logarithm is taken: the gradient core raises a non-constant
// background's intensity to it, while the trend and exponential models reject the point.
constexpr double kLambdaFloor = 1e-30;

// Below these event counts a loop costs less than waking the threads: it runs on the caller's thread.
constexpr int kPairLoopMin = 1024;   // loops with an inner sum over earlier events
constexpr int kEventLoopMin = 16384; // one term per event

// ---- Variable layouts ----

enum Param { kR0, kK0, kAlfa, kP, kC, kP1, kP2, kP3, kA0, kA1, kBeta, kAmpA, kAmpB };

// One optimiser variable. With squareRoot set, the optimiser moves x and the parameter is x * x,
// which keeps it at or above 0 without a constraint: x = -0.2 still means 0.04.
struct Variable {
    Param param;
    bool squareRoot;
};

// The order of v is the order of the optimiser's x and of the gradient entries; k is also the
// parameter count in the AIC penalty.
struct Layout {
    int k = 0;
    Variable v[8] = {};
};

// Rates, exponents and amplitudes go through a square; the trend coefficients and a0, a1 may be
// negative and are used as they are.
constexpr Variable R{kR0, true}, K{kK0, true}, A{kAlfa, true}, P{kP, true}, C{kC, true};
constexpr Variable T1{kP1, false}, T2{kP2, false}, T3{kP3, false}, E0{kA0, false}, E1{kA1, false};
constexpr Variable B{kBeta, true}, PA{kAmpA, true}, PB{kAmpB, true};

// Index 21 is AicEtasR0K, which no model number reaches.
constexpr int kR0KLayout = 21;
// The position is the model number, so entries must not be reordered. Slots 15 to 18 stay empty to
// keep 19 and 20 in place. Note that P comes before C in the layouts that vary both.
const Layout kLayouts[22] = {
    {1, {R}},
    {4, {R, T1, T2, T3}},
    {3, {R, E0, B}},
    {4, {R, E0, E1, B}},
    {6, {R, T1, T2, T3, E0, B}},
    {7, {R, T1, T2, T3, E0, E1, B}},
    {1, {R}},
    {3, {R, K, A}},
    {3, {R, K, P}},
    {4, {R, K, A, P}},
    {1, {K}},
    {3, {K, A, P}},
    {4, {K, A, P, C}},
    {5, {R, K, A, P, C}},
    {8, {R, K, A, P, C, T1, T2, T3}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {7, {R, K, A, P, C, PA, PB}},
    {6, {R, K, A, P, C, PA}},
    {2, {R, K}},
};

// The one mapping from a variable to its field. Both the start values in Fit and SetVariables go
// through it, so reading and writing cannot drift apart.
double& ParamRef(EtasFitState& s, Param p) {
    switch (p) {
    case kR0:
        return s.R0;
    case kK0:
        return s.K0;
    case kAlfa:
        return s.alfa;
    case kP:
        return s.p;
    case kC:
        return s.c;
    case kP1:
        return s.p1;
    case kP2:
        return s.p2;
    case kP3:
        return s.p3;
    case kA0:
        return s.a0;
    case kA1:
        return s.a1;
    case kBeta:
        return s.beta;
    case kAmpA:
        return s.A1;
    case kAmpB:
        return s.B1;
    }
    return s.R0;
}

// Index of the core's gradient entry of a parameter (R0, K0, alfa, p, c, then the background terms).
int CoreEntry(Param p) {
    // Slots 5 and 6 are shared by the trend coefficients and the periodic or injection amplitudes,
    // because one evaluation has one kind of background.
    switch (p) {
    case kR0:
        return 0;
    case kK0:
        return 1;
    case kAlfa:
        return 2;
    case kP:
        return 3;
    case kC:
        return 4;
    case kP1:
    case kAmpA:
        return 5;
    case kP2:
    case kAmpB:
        return 6;
    case kP3:
        return 7;
    // a0, a1 and beta belong to models 2 to 5, whose objectives do not use the gradient core, so
    // they have no slot of their own.
    default:
        return 0;
    }
}

// Writes just the parameters in the layout. Held ones keep the values that LoadFitState put there.
void SetVariables(EtasFitState& s, const Layout& layout, const double* x) {
    for (int i = 0; i < layout.k; ++i)
        ParamRef(s, layout.v[i].param) = layout.v[i].squareRoot ? x[i] * x[i] : x[i];
}

// K0 has no bound here; it arrives as a square and so is not negative. A NaN in a tested parameter
// fails its comparison and counts as outside.
bool InBox(const EtasFitState& s) {
    return s.R0 > 0 && s.alfa >= 0 && s.alfa <= 3 && s.c >= 1e-5 && s.c <= 1 && s.p >= 0.5 && s.p <= 2;
}

// At p = 1 the power form divides by 1 - p = 0, and very close to it the difference of two nearly
// equal powers loses its digits, so the logarithm takes over.
bool LogForm(double p) {
    return std::fabs(p - 1.0) < 1e-6;
}

// Integral of (s + c)^-p over [0, D], in the form the fit's switch at |p - 1| < 1e-6 chooses.
struct OmoriIntegral {
    // cq and inv do not depend on D and are computed once. At p = 1 inv is infinite, which does no
    // harm because logForm selects the branch that ignores it.
    double c, p, cq, inv;
    bool logForm;
    explicit OmoriIntegral(double cValue, double pValue)
        : c(cValue), p(pValue), cq(std::pow(cValue, 1.0 - pValue)), inv(1.0 / (1.0 - pValue)),
          logForm(LogForm(pValue)) {}
    double operator()(double D) const {
        // With c = 1, p = 2 and D = 1 the power form gives (0.5 - 1) * -1 = 0.5.
        return logForm ? std::log(D + c) - std::log(c) : (std::pow(D + c, 1.0 - p) - cq) * inv;
    }
};

// exp(alfa m_j) of every event, once per evaluation.
std::vector<double> Productivities(const EtasFitState& s) {
    // The magnitudes are already relative to the cutoff, since SetCatalog subtracts it, so an
    // event exactly at the cutoff has weight 1.
    std::vector<double> e(static_cast<size_t>(std::max(s.n, 0)));
#pragma omp parallel for schedule(static) if (s.n > kEventLoopMin)
    for (int i = 0; i < s.n; ++i)
        e[i] = std::exp(s.alfa * s.m[i]);
    return e;
}

// sum over j < i of exp(alfa m_j) (t_i - t_j + c)^-p.
inline double KernelSum(const EtasFitState& s, const double* e, int i) {
    // Needs times in ascending order, as parents are chosen by position and not by time. Two
    // events at the same time differ by c alone, so c > 0 keeps the logarithm finite. Summing over
    // all earlier events makes a whole evaluation quadratic in n.
    const double ti = s.t[i];
    double w = 0.0;
    for (int j = 0; j < i; ++j)
        w += e[j] * std::exp(-s.p * std::log(ti - s.t[j] + s.c));
    return w;
}

// The ETAS part of ln L shared by the two gradient-free cores: sum of ln lambda_i and of the triggered
// integrals over [t_i, te], with lambda_i = background_i + K0 W_i.
template <class Background>
void EtasSums(const EtasFitState& s, Background bg, double& sumLog, double& sumG) {
    const std::vector<double> e = Productivities(s);
    const OmoriIntegral F(s.c, s.p);
    // End of the observation span. T is measured from the first event of the state, not from time
    // 0.
    const double te = s.n > 0 ? s.t[0] + s.T : 0.0;
    double L = 0.0, G = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : L, G) if (s.n > kPairLoopMin)
    for (int i = 0; i < s.n; ++i) {
        G += s.K0 * e[i] * F(te - s.t[i]);
        const double lambda = bg(i) + s.K0 * KernelSum(s, e.data(), i);
        // A non-positive or NaN intensity has no usable logarithm. The fixed charge of 1e10 keeps
        // the sum finite and makes the point very unattractive.
        if (lambda > 0)
            L += std::log(lambda);
        else
            L -= 1e10;
    }
    sumLog = L;
    sumG = G;
}

// Selects the background's basis functions per event, their closed-form integrals and the number
// of extra gradient entries in GradientCore.
enum class Background { Constant, Trend, Periodic, Injection };

// sqrt(t) - sqrt(t - period) after period; no injection before time 0.
double InjectionShape(double t, double period) {
    // Rises as a square root up to period and decays afterwards: with period 4, t = 4 gives 2 and
    // t = 9 gives 3 - sqrt(5), about 0.76.
    if (t <= 0)
        return 0.0;
    double f = std::sqrt(t);
    if (t > period)
        f -= std::sqrt(t - period);
    return f;
}

// One target event's share of the sums: L is ln lambda, R, K, A, P, C are its derivatives by R0,
// K0, alfa, p and c, and x1 to x3 are the background's basis functions divided by lambda.
struct TargetTerms {
    double L, R, K, A, P, C, x1, x2, x3;
};

struct IntegralSums {
    // Sums without the factor K0. For p other than 1, IP is just the part of dI/dp that carries
    // logarithms; GradientCore adds the remaining I / (1 - p).
    double I = 0, IA = 0, IC = 0, IP = 0; // IP at p = 1 is dI/dp itself
};

// Triggered integrals of events from .. to - 1 over [S, te]: history events from S, targets from
// their own time.
IntegralSums TriggeredIntegrals(const EtasFitState& s, const double* e, double te, int from, int to,
                                bool history) {
    const double p = s.p, c = s.c, q = 1.0 - p;
    // Here only p exactly 1 takes the logarithmic branch, because q is then 0 and cannot be a
    // divisor; OmoriIntegral switches within 1e-6.
    const bool one = p == 1.0;
    double I = 0, IA = 0, IC = 0, IP = 0;
#pragma omp parallel for schedule(static) reduction(+ : I, IA, IC, IP) if (to - from > kEventLoopMin)
    for (int i = from; i < to; ++i) {
        // Lower limit of the shifted time. A target event is integrated from its own occurrence,
        // so from c; a history event at t = -2 with S = 0 and c = 0.1 starts from 2.1, as its
        // earlier effect lies outside the span.
        const double a = history ? s.S - s.t[i] + c : c;
        const double U = te - s.t[i] + c;
        const double la = std::log(a), lu = std::log(U);
        double term = 0.0;
        if (one) {
            term = e[i] * (lu - la);
            IC += e[i] * (1.0 / U - 1.0 / a);
            // The derivative by p at p = 1: minus the integral of ln(x) / x from a to U.
            IP += e[i] * (la * la - lu * lu) / 2.0;
        } else {
            const double uq = std::exp(q * lu), aq = std::exp(q * la);
            term = e[i] * (uq - aq) / q;
            IC += e[i] * (std::exp(-p * lu) - std::exp(-p * la));
            IP += e[i] * (aq * la - uq * lu) / q;
        }
        I += term;
        IA += s.m[i] * term;
    }
    return {I, IA, IC, IP};
}

double GradientCore(const EtasFitState& s, double* grad, Background kind) {
    // Leaves grad untouched. Both objective wrappers pass a zeroed array, so they report a zero
    // gradient outside the box.
    if (!InBox(s))
        return kBoxValue;
    const int n = s.n;
    const std::vector<double> eVec = Productivities(s);
    const double* e = eVec.data();
    const double te = n > 0 ? s.t[0] + s.T : 0.0;
    const double S = s.S;
    // Angular frequency, read by the periodic background alone.
    const double w = 6.283185307179586 / s.period;

    // Computes one event's intensity and its derivatives. It only reads shared data and returns by
    // value, which is what lets the loops below call it from several threads.
    auto terms = [&](int i) -> TargetTerms {
        const double ti = s.t[i];
        double W = 0, WM = 0, WL = 0, WC = 0;
        for (int j = 0; j < i; ++j) {
            const double d = ti - s.t[j] + s.c;
            const double ld = std::log(d);
            const double k = e[j] * std::exp(-s.p * ld);
            // One pass collects the kernel sum and what its derivatives need: WM is dW/dalfa, WL
            // is -dW/dp and -p * WC is dW/dc.
            W += k;
            WM += s.m[j] * k;
            WL += ld * k;
            WC += k / d;
        }
        double b = s.R0, x1 = 0, x2 = 0, x3 = 0;
        switch (kind) {
        case Background::Constant:
            break;
        case Background::Trend: {
            const double u = te > 0 ? ti / te : 0.0;
            x1 = u;
            x2 = u * u;
            x3 = u * u * u;
            b += s.p1 * x1 + s.p2 * x2 + s.p3 * x3;
            break;
        }
        case Background::Periodic:
            x1 = std::sin(w * ti);
            x2 = std::cos(w * ti);
            b += s.A1 * x1 + s.B1 * x2;
            break;
        case Background::Injection:
            x1 = InjectionShape(ti, s.period);
            b += s.A1 * x1;
            break;
        }
        double lambda = b + s.K0 * W;
        // The constant case needs no floor: the box demands R0 > 0 and a squared K0 adds nothing
        // negative. A trend can dip below zero; the negated test also catches NaN.
        if (kind != Background::Constant && !(lambda > kLambdaFloor))
            lambda = kLambdaFloor;
        const double r = 1.0 / lambda;
        // Each derivative of ln lambda is the derivative of lambda divided by lambda, hence the
        // common factor r.
        return {std::log(lambda),     r,      W * r,  s.K0 * WM * r, -s.K0 * WL * r,
                -s.K0 * s.p * WC * r, x1 * r, x2 * r, x3 * r};
    };

    double L = 0, sR = 0, sK = 0, sA = 0, sP = 0, sC = 0, e1 = 0, e2 = 0, e3 = 0;
    switch (kind) {
    case Background::Constant:
#pragma omp parallel for schedule(static) reduction(+ : L, sR, sK, sA, sP, sC) if (n > kPairLoopMin)
        // History events contribute no logarithm of their own, but the inner sum in terms still
        // starts at event 0, so they do act as parents.
        for (int i = s.nHist; i < n; ++i) {
            const TargetTerms q = terms(i);
            L += q.L, sR += q.R, sK += q.K, sA += q.A, sP += q.P, sC += q.C;
        }
        break;
    case Background::Trend:
#pragma omp parallel for schedule(static) reduction(+ : L, sR, sK, sA, sP, sC, e1, e2, e3) if (n > kPairLoopMin)
        for (int i = s.nHist; i < n; ++i) {
            const TargetTerms q = terms(i);
            L += q.L, sR += q.R, sK += q.K, sA += q.A, sP += q.P, sC += q.C;
            e1 += q.x1, e2 += q.x2, e3 += q.x3;
        }
        break;
    case Background::Periodic:
#pragma omp parallel for schedule(static) reduction(+ : L, sR, sK, sA, sP, sC, e1, e2) if (n > kPairLoopMin)
        for (int i = s.nHist; i < n; ++i) {
            const TargetTerms q = terms(i);
            L += q.L, sR += q.R, sK += q.K, sA += q.A, sP += q.P, sC += q.C;
            e1 += q.x1, e2 += q.x2;
        }
        break;
    case Background::Injection:
#pragma omp parallel for schedule(static) reduction(+ : L, sR, sK, sA, sP, sC, e1) if (n > kPairLoopMin)
        for (int i = s.nHist; i < n; ++i) {
            const TargetTerms q = terms(i);
            L += q.L, sR += q.R, sK += q.K, sA += q.A, sP += q.P, sC += q.C;
            e1 += q.x1;
        }
        break;
    }

    // ln L needs the integral over [S, te] only, so events from before S are integrated separately
    // with their own lower limit.
    const IntegralSums target = TriggeredIntegrals(s, e, te, s.nHist, n, false);
    const IntegralSums hist = TriggeredIntegrals(s, e, te, 0, s.nHist, true);
    const double I = target.I + hist.I, IA = target.IA + hist.IA, IC = target.IC + hist.IC;
    const double IP = target.IP + hist.IP;

    double background = (te - S) * s.R0;
    double extra[3] = {0, 0, 0};
    switch (kind) {
    case Background::Constant:
        break;
    // The trend runs in u = t / te. The integrals of u, u^2 and u^3 over [S, te] follow in closed
    // form: S = 0 and te = 10 give 5, 3.33 and 2.5. The coefficients are not squared variables, so
    // no chain-rule factor appears in extra.
    case Background::Trend: {
        const double a = te > 0 ? S / te : 0.0;
        const double k1 = te * (1 - a * a) / 2, k2 = te * (1 - a * a * a) / 3,
                     k3 = te * (1 - a * a * a * a) / 4;
        background += s.p1 * k1 + s.p2 * k2 + s.p3 * k3;
        extra[0] = e1 - k1;
        extra[1] = e2 - k2;
        extra[2] = e3 - k3;
        break;
    }
    // ks and kc are the integrals of sin(wt) and cos(wt) over [S, te]. A1 and B1 are squares of
    // their variables, which brings in the factor 2 sqrt.
    case Background::Periodic: {
        const double ks = (std::cos(w * S) - std::cos(w * te)) / w;
        const double kc = (std::sin(w * te) - std::sin(w * S)) / w;
        background += s.A1 * ks + s.B1 * kc;
        extra[0] = 2 * std::sqrt(s.A1) * (e1 - ks);
        extra[1] = 2 * std::sqrt(s.B1) * (e2 - kc);
        break;
    }
    // Integral of InjectionShape from time 0 to T, with two thirds rounded to 0.6667. T = 9 and
    // period = 4 give (27 - 11.18) * 0.6667, about 10.55.
    case Background::Injection: {
        double k = std::pow(s.T, 1.5);
        if (s.T > s.period)
            k -= std::pow(s.T - s.period, 1.5);
        k *= 0.6667;
        background += s.A1 * k;
        extra[0] = 2 * std::sqrt(s.A1) * (e1 - k);
        break;
    }
    }
    // Point-process log-likelihood: the sum of ln lambda at the target events minus the integral
    // of lambda over the span.
    const double lnL = L - (background + s.K0 * I);

    if (grad) {
        // Completes dI/dp: away from p = 1 the derivative of the factor 1 / (1 - p) contributes I
        // / (1 - p), which TriggeredIntegrals leaves out.
        const double dp = s.p == 1.0 ? sP - s.K0 * IP : sP - s.K0 * (I / (1 - s.p) + IP);
        // The optimiser's variable is the square root of the parameter, so a derivative is
        // multiplied by 2 sqrt(parameter). The entries follow the order that CoreEntry expects.
        grad[0] = 2 * std::sqrt(s.R0) * (sR - (te - S));
        grad[1] = 2 * std::sqrt(s.K0) * (sK - I);
        grad[2] = 2 * std::sqrt(s.alfa) * (sA - s.K0 * IA);
        grad[3] = 2 * std::sqrt(s.p) * dp;
        grad[4] = 2 * std::sqrt(s.c) * (sC - s.K0 * IC);
        const int extras = kind == Background::Trend       ? 3
                           : kind == Background::Periodic  ? 2
                           : kind == Background::Injection ? 1
                                                           : 0;
        for (int i = 0; i < extras; ++i)
            grad[5 + i] = extra[i];
    }
    return lnL;
}

// -2 core + 2k of the models whose objective switches between the gradient core (noGradient 0) and
// EtasLogLik; gradient entries in variable order.
double SwitchedObjective(EtasFitState& s, int layoutIndex, const double* x, double* gradient, int* flag,
                         bool (*outOfLimits)(const EtasFitState&)) {
    const Layout& layout = kLayouts[layoutIndex];
    // Must come first: the core and the limit test both read the parameters from s, not from x.
    SetVariables(s, layout, x);
    if (s.noGradient == 0) {
        double full[8] = {};
        const double v = EtasLogLikGrad(s, gradient ? full : nullptr, flag);
        // The core fills its fixed slots; this picks the ones the layout varies and applies the
        // objective's factor -2. The 2k penalty is constant and has no derivative.
        if (gradient)
            for (int i = 0; i < layout.k; ++i)
                gradient[i] = -2 * full[CoreEntry(layout.v[i].param)];
        return -2 * v + 2 * layout.k;
    }
    // Tested on the gradient-free path only.
    if (outOfLimits && outOfLimits(s))
        return kLimitValue;
    return -2 * EtasLogLik(s) + 2 * layout.k;
}

// The objectives of models 14, 19 and 20: always their own gradient core.
double BackgroundObjective(EtasFitState& s, int model, const double* x, double* gradient, Background kind) {
    const Layout& layout = kLayouts[model];
    SetVariables(s, layout, x);
    double full[8] = {};
    // Unlike SwitchedObjective, a gradient-free method still gets its value from the gradient
    // core; only the filling of the gradient is skipped.
    const bool fill = s.noGradient == 0 && gradient;
    const double v = GradientCore(s, fill ? full : nullptr, kind);
    if (fill)
        for (int i = 0; i < layout.k; ++i)
            gradient[i] = -2 * full[CoreEntry(layout.v[i].param)];
    return -2 * v + 2 * layout.k;
}

// The parameters that a fit loads from the record and stores back (same names on both sides).
template <class From, class To> void CopyFitParameters(const From& f, To& t) {
    // Used in both directions, by LoadFitState and StoreFitState. A new fitted parameter has to be
    // added here, or it would neither reach the objective nor come back from it.
    t.R0 = f.R0;
    t.p1 = f.p1;
    t.p2 = f.p2;
    t.p3 = f.p3;
    t.a0 = f.a0;
    t.a1 = f.a1;
    t.beta = f.beta;
    t.K0 = f.K0;
    t.alfa = f.alfa;
    t.c = f.c;
    t.p = f.p;
    t.A1 = f.A1;
    t.B1 = f.B1;
    t.A2 = f.A2;
    t.B2 = f.B2;
    t.period = f.period;
}

// u is the time as a fraction of the window. Over u from 0 to 1 the integral is R0 + p1/2 + p2/3 +
// p3/4, which the trend objectives multiply by T.
double Trend(const EtasFitState& s, double u) {
    return s.R0 + s.p1 * u + s.p2 * u * u + s.p3 * u * u * u;
}

} // namespace

const char* EtasModelName(int model) {
    // An unknown model gives an empty string, so the result can be passed to a %s format without a
    // null check.
    return model >= 0 && model < kEtasModelCount ? kModelNames[model] : "";
}

void InitEtasParameters(EtasParameters& r, int preset) {
    // Starts from a fresh record, so fields not listed below return to their defaults and nothing
    // of the caller's earlier values survives.
    r = EtasParameters();
    r.R0 = 1.0;
    r.K0 = 0.04;
    r.alfa = 2.3;
    r.c = 0.05;
    r.p = 1.0;
    r.A1 = 0.02;
    r.period = 1.0;
    r.period2 = 0.5;
    r.Mc = 2.5f;
    r.s1 = 2.5;
    r.s2 = 6.5;
    r.s3 = 0.001;
    r.s4 = 10.0;
    r.s5 = 1.37;
    r.s6 = 7.5;
    r.s7 = 3652.0;
    r.s8 = 0;
    r.s9 = 2000;
    r.s10 = 100;
    r.s11 = std::numbers::pi / 4;
    r.s12 = std::numbers::pi / 2;
    // Presets 1 and 2 override part of the defaults above; another number keeps them all.
    if (preset == 1) {
        r.R0 = 20.0;
        r.K0 = 0.02;
        r.alfa = 1.3;
        r.A1 = 0;
        r.Mc = 1.0f;
        r.s1 = 1.0;
        r.s2 = 6.0;
        r.s4 = 5.0;
    } else if (preset == 2) {
        r.R0 = 500.0;
        r.K0 = 0.02;
        r.alfa = 1.0;
        r.A1 = 0;
        r.Mc = 0.5f;
        r.s1 = 0.5;
        r.s2 = 5.0;
        r.s4 = 1.0;
        r.s12 = std::numbers::pi / 3;
    }
}

std::string FormatEtasReport(const EtasParameters& r) {
    const int model = r.model;
    std::string s = Format("%s\nN=%d ", EtasModelName(model), r.n);
    const double mc = r.Mc;
    // p0 is the report's name for R0. With := it marks a value that was held during the fit. The
    // figure in parentheses is fs, the background's share in percent.
    if (model == 11 || model == 12)
        s += Format("(M>=%3.1f)\np0:=%f(%4.1f)", mc, r.R0, r.fs);
    else if (model == 15)
        s += Format("(M>=%3.1f)\nRmd_0(t)(SPLINE), p0=%4.1f", mc, r.fs);
    else if (model >= 16 && model <= 18)
        s += Format("(M>=%3.1f)\nRmd_0(t), p0=%4.1f", mc, r.fs);
    else
        s += Format("(M>=%3.1f)\np0=%f(%4.1f)", mc, r.R0, r.fs);

    const std::string trend = Format(", p1=%f, p2=%f, p3=%f\n", r.p1, r.p2, r.p3);
    // Passes the values in the fixed order K0, alfa, c, p, so a format string given to it must
    // name them in that order; the strings differ in which ones carry the := of a held parameter.
    auto etas = [&](const char* format) { return Format(format, r.K0, r.alfa, r.c, r.p); };
    const char* fitted = ", K0=%f, alfa=%5.3f, c=%.5f, p=%4.2f\n";
    switch (model) {
    case 1:
        s += trend;
        break;
    case 2:
        s += Format(", a0=%f, beta=%f\n", r.a0, r.beta);
        break;
    case 3:
        s += Format(", a0=%f, a1=%f, beta=%f. \n", r.a0, r.a1, r.beta);
        break;
    case 4:
        s += trend + Format(", a0=%f, beta=%f\n", r.a0, r.beta);
        break;
    case 5:
        s += trend + Format(", a0=%f, a1=%f, beta=%f\n", r.a0, r.a1, r.beta);
        break;
    case 6:
        s += etas(", K0:=%f, alfa:=%5.3f, c:=%.5f, p:=%4.2f\n");
        break;
    case 7:
        s += etas(", K0=%f, alfa=%5.3f, c:=%.5f, p:=%4.2f\n");
        break;
    case 8:
        s += etas(", K0=%f, alfa:=%5.3f, c:=%.5f, p=%4.2f\n");
        break;
    case 9:
    case 11:
        s += etas(", K0=%f, alfa=%5.3f, c:=%.5f, p=%4.2f\n");
        break;
    case 12:
    case 13:
        s += etas(fitted);
        break;
    case 14:
        s += trend + etas(fitted);
        break;
    case 15:
        s += "SPLINE:\n" + etas(fitted);
        break;
    case 16:
        s += "time-varying Rmd0:\n" + etas(", K0=%f, alfa=%5.3f, c:=%.5f, p=%4.2f\n");
        break;
    case 17:
        s += "time-varying Rmd0:\n" + etas(", K0=%f, alfa:=%5.3f, c:=%.5f, p:=%4.2f\n");
        break;
    case 18:
        s += "time-varying Rmd0:\n" + etas(fitted);
        break;
    case 19:
        s += Format(" + periodicity(A1=%f, B1=%f):\n", r.A1, r.B1) + etas(fitted);
        break;
    case 20:
        s += Format(" + injection(A1=%f):\n", r.A1) + etas(fitted);
        break;
    default:
        break;
    }
    s += Format("AIC=%f", r.aic);
    return s;
}

// ---- Cores ----

double EtasLogLik(const EtasFitState& s) {
    if (!InBox(s))
        return kBoxValue;
    double sumLog = 0, sumG = 0;
    EtasSums(
        s, [&](int) { return s.R0; }, sumLog, sumG);
    // The constant background integrates to R0 * T; sumG holds the triggered integrals with K0
    // already applied.
    return sumLog - (s.R0 * s.T + sumG);
}

double EtasVaryingLogLik(const EtasFitState& s) {
    double B = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : B) if (s.n > kEventLoopMin)
    // Left-rectangle integral of the background between events. Times 0, 1, 3 with rates 2, 4, 6
    // give 2 * 1 + 4 * 2 = 10; the last rate enters only through its event's logarithm. R0 is not
    // read here.
    for (int i = 0; i < s.n - 1; ++i)
        B += (s.t[i + 1] - s.t[i]) * s.bg[i];
    double sumLog = 0, sumG = 0;
    EtasSums(
        s, [&](int i) { return s.bg[i]; }, sumLog, sumG);
    return sumLog - (B + sumG);
}

double EtasLogLikGrad(const EtasFitState& s, double* grad, int*) {
    return GradientCore(s, grad, Background::Constant);
}
double EtasTrendLogLikGrad(const EtasFitState& s, double* grad, int*) {
    return GradientCore(s, grad, Background::Trend);
}
double EtasPeriodicLogLikGrad(const EtasFitState& s, double* grad, int*) {
    return GradientCore(s, grad, Background::Periodic);
}
double EtasInjectionLogLikGrad(const EtasFitState& s, double* grad, int*) {
    return GradientCore(s, grad, Background::Injection);
}

// ---- Objectives of models 0-5 ----

double AicPoisson(EtasFitState& s, double* x, double*, int*) {
    SetVariables(s, kLayouts[0], x);
    // R0 arrives as a square, so this catches x = 0, where the logarithm would be infinite.
    if (s.R0 <= 0)
        return 1e10;
    // The minimum lies at R0 = n / T: 100 events in 50 days give a rate of 2 and an AIC of about
    // 63.4.
    return -2 * (s.n * std::log(s.R0) - s.R0 * s.T) + 2;
}

double AicTrend(EtasFitState& s, double* x, double*, int*) {
    SetVariables(s, kLayouts[1], x);
    double sum = 0.0;
    for (int i = 0; i < s.n; ++i) {
        const double lambda = Trend(s, s.t[i] / s.T);
        // The coefficients may be negative, so the trend can fall to zero inside the window; such
        // a point is rejected at the first event that shows it.
        if (lambda < kLambdaFloor)
            return kLimitValue;
        sum += std::log(lambda);
    }
    const double integral = (s.R0 + s.p1 / 2 + s.p2 / 3 + s.p3 / 4) * s.T;
    return -2 * (sum - integral) + 8;
}

double AicSelfExcite(EtasFitState& s, double* x, double*, int*) {
    SetVariables(s, kLayouts[2], x);
    const int n = s.n;
    const double te = n > 0 ? s.t[0] + s.T : 0.0;
    double sum = 0.0, decay = 0.0;
    double E = s.a0; // recursive kernel sum just after event i - 1 (event 0 is no parent)
    for (int i = 1; i < n; ++i) {
        // Decaying the sum that stood just after event i - 1 over the gap gives the sum just
        // before event i, so an exponential kernel needs one pass and no double loop. At i = 1
        // nothing excites yet, and E stays a0 as event 1's own contribution to the next event.
        const double Ai = i == 1 ? 0.0 : std::exp(-s.beta * (s.t[i] - s.t[i - 1])) * E;
        if (i > 1)
            E = Ai + s.a0;
        // a0 is not squared and may be negative, so the intensity can drop below zero; the negated
        // comparison also rejects NaN.
        if (!(s.R0 + Ai > kLambdaFloor))
            return kLimitValue;
        sum += std::log(s.R0 + Ai);
        decay += 1.0 - std::exp(-s.beta * (te - s.t[i]));
    }
    // Integral of a0 exp(-beta s) over the time left to each parent, a0 / beta times the decay
    // collected above.
    const double integral = s.R0 * s.T + s.a0 / s.beta * decay;
    return -2 * (sum - integral) + 6;
}

double AicSelfExcite2(EtasFitState& s, double* x, double*, int*) {
    SetVariables(s, kLayouts[3], x);
    const int n = s.n;
    const double te = n > 0 ? s.t[0] + s.T : 0.0;
    const double b = s.beta;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        double k = 0.0;
        // The kernel (a0 + a1 d) exp(-b d) is summed directly over the earlier events, which makes
        // this objective quadratic in n.
        for (int j = 0; j < i; ++j) {
            const double d = s.t[i] - s.t[j];
            k += (s.a0 + s.a1 * d) * std::exp(-b * d);
        }
        if (!(s.R0 + k > kLambdaFloor))
            return kLimitValue;
        sum += std::log(s.R0 + k);
    }
    // Every event, the first included, is a parent: its kernel is integrated up to te.
    double tail = 0.0;
    for (int i = 0; i < n; ++i) {
        const double D = te - s.t[i];
        tail += std::exp(-b * D) * (s.a1 + b * (s.a0 + s.a1 * D));
    }
    // For one parent the kernel integrates over [0, D] to ((a0 b + a1) - exp(-b D) (a1 + b (a0 +
    // a1 D))) / b^2. The constant part is taken n times and tail holds the rest; with a1 = 0 it
    // reduces to a0 / b * (1 - exp(-b D)).
    const double integral = s.R0 * s.T + ((s.a0 * b + s.a1) * n - tail) / (b * b);
    return -2 * (sum - integral) + 8;
}

namespace {

// Models 4 and 5: every event counts and is a parent; 1e30 once a trend value or an intensity is not
// positive (a negative a0 can pull the intensity below zero).
double TrendSelfExcite(EtasFitState& s, bool linearGrowth, int k) {
    const int n = s.n;
    const double te = n > 0 ? s.t[0] + s.T : 0.0;
    const double b = s.beta;
    double sum = 0.0, tail = 0.0, E = 0.0;
    for (int i = 0; i < n; ++i) {
        const double bi = Trend(s, s.t[i] / s.T);
        if (bi <= 0)
            return kLimitValue;
        double Ai = 0.0;
        if (linearGrowth) {
            for (int j = 0; j < i; ++j) {
                const double d = s.t[i] - s.t[j];
                Ai += (s.a0 + s.a1 * d) * std::exp(-b * d);
            }
        } else {
            // Same recursion as in AicSelfExcite, except that event 0 is a parent too: E is a0
            // after it and decays towards event 1.
            Ai = i == 0 ? 0.0 : std::exp(-b * (s.t[i] - s.t[i - 1])) * E;
            E = Ai + s.a0;
        }
        if (!(bi + Ai > kLambdaFloor))
            return kLimitValue;
        sum += std::log(bi + Ai);
        const double D = te - s.t[i];
        // Adds this event's kernel integral up to te, using the closed form of whichever kernel
        // was summed above.
        if (linearGrowth)
            tail += ((s.a0 * b + s.a1) - std::exp(-b * D) * (s.a1 + b * (s.a0 + s.a1 * D))) / (b * b);
        else
            tail += s.a0 / b * (1.0 - std::exp(-b * D));
    }
    const double integral = (s.R0 + s.p1 / 2 + s.p2 / 3 + s.p3 / 4) * s.T + tail;
    return -2 * (sum - integral) + 2 * k;
}

// This limit and the three after it lie outside InBox's bounds (alfa 3, p 2, c 1), which
// EtasLogLik tests as well. A point beyond them is turned away before the quadratic core is
// started.
bool AlfaLimit(const EtasFitState& s) {
    return s.alfa > 4;
}
bool PLimit(const EtasFitState& s) {
    return s.p > 3;
}
bool AlfaPLimit(const EtasFitState& s) {
    return s.alfa > 4 || s.p > 3;
}
bool FullLimit(const EtasFitState& s) {
    return s.alfa > 4 || s.p > 3 || s.c > 1.5;
}

} // namespace

double AicTrendSelfExcite(EtasFitState& s, double* x, double*, int*) {
    SetVariables(s, kLayouts[4], x);
    return TrendSelfExcite(s, false, 6);
}

double AicTrendSelfExcite2(EtasFitState& s, double* x, double*, int*) {
    SetVariables(s, kLayouts[5], x);
    return TrendSelfExcite(s, true, 7);
}

// ---- ETAS objectives ----

double AicEtasR0(EtasFitState& s, double* x, double*, int*) {
    // Only R0 moves; K0, alfa, c and p keep their loaded values. The gradient argument is ignored,
    // so this model needs a gradient-free method.
    SetVariables(s, kLayouts[6], x);
    return -2 * EtasLogLik(s) + 2;
}
double AicEtasR0Ka(EtasFitState& s, double* x, double* g, int* flag) {
    return SwitchedObjective(s, 7, x, g, flag, AlfaLimit);
}
double AicEtasR0Kp(EtasFitState& s, double* x, double* g, int* flag) {
    return SwitchedObjective(s, 8, x, g, flag, PLimit);
}
double AicEtasR0Kap(EtasFitState& s, double* x, double* g, int* flag) {
    return SwitchedObjective(s, 9, x, g, flag, AlfaPLimit);
}
double AicEtasR0K(EtasFitState& s, double* x, double* g, int* flag) {
    // Varies R0 and K0 through the extra layout slot and passes no limit test, since alfa, p and c
    // are held.
    return SwitchedObjective(s, kR0KLayout, x, g, flag, nullptr);
}
double AicEtasFull(EtasFitState& s, double* x, double* g, int* flag) {
    return SwitchedObjective(s, 13, x, g, flag, FullLimit);
}
double AicEtasK(EtasFitState& s, double* x, double*, int*) {
    // Models 10 to 12 take the background from s.bg, one rate per event, so they depend on what
    // the array holds when the fit begins.
    SetVariables(s, kLayouts[10], x);
    return -2 * EtasVaryingLogLik(s) + 2;
}
double AicEtasKap(EtasFitState& s, double* x, double*, int*) {
    SetVariables(s, kLayouts[11], x);
    return -2 * EtasVaryingLogLik(s) + 6;
}
double AicEtasKacp(EtasFitState& s, double* x, double*, int*) {
    SetVariables(s, kLayouts[12], x);
    // The varying-background core has no box test of its own, so the limits on alfa, p and c are
    // applied here.
    if (s.alfa > 3 || s.p > 3 || s.c > 0.5)
        return kLimitValue;
    return -2 * EtasVaryingLogLik(s) + 8;
}
double AicEtasTrend(EtasFitState& s, double* x, double* g, int*) {
    return BackgroundObjective(s, 14, x, g, Background::Trend);
}
double AicEtasPeriodic(EtasFitState& s, double* x, double* g, int*) {
    return BackgroundObjective(s, 19, x, g, Background::Periodic);
}
double AicEtasInjection(EtasFitState& s, double* x, double* g, int*) {
    return BackgroundObjective(s, 20, x, g, Background::Injection);
}

// The returned function keeps a pointer to s and writes the tried parameters into it, so s must
// outlive the function and stay at the same address. An unknown model or one with a null entry
// gives an empty function, which callers must test. The table is in model order.
ObjectiveFunction EtasObjective(EtasFitState& s, int model) {
    using Fn = double (*)(EtasFitState&, double*, double*, int*);
    static const Fn kObjectives[kEtasModelCount] = {AicPoisson,
                                                    AicTrend,
                                                    AicSelfExcite,
                                                    AicSelfExcite2,
                                                    AicTrendSelfExcite,
                                                    AicTrendSelfExcite2,
                                                    AicEtasR0,
                                                    AicEtasR0Ka,
                                                    AicEtasR0Kp,
                                                    AicEtasR0Kap,
                                                    AicEtasK,
                                                    AicEtasKap,
                                                    AicEtasKacp,
                                                    AicEtasFull,
                                                    AicEtasTrend,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    AicEtasPeriodic,
                                                    AicEtasInjection};
    if (model < 0 || model >= kEtasModelCount || !kObjectives[model])
        return {};
    const Fn f = kObjectives[model];
    EtasFitState* state = &s;
    return [f, state](double* x, double* g, int* flag) { return f(*state, x, g, flag); };
}

int EtasVariableCount(int model) {
    // The result is also 0 for models 15 to 18, whose layouts are empty.
    return model >= 0 && model < kEtasModelCount ? kLayouts[model].k : 0;
}

bool EtasModelHasGradient(int model) {
    // Must agree with the objectives that fill their gradient argument: Fit uses it to keep the
    // gradient method away from the others.
    return (model >= 7 && model <= 9) || model == 13 || model == 14 || model == 19 || model == 20;
}

// ---- QZ_SelfExcite ----

QZ_SelfExcite::QZ_SelfExcite() : timeUnitLabel("day"), distanceUnitLabel("km") {
    // Start values for a record without a catalogue. SetCatalog replaces R0 by the observed rate,
    // and with reset set the other start values too.
    params.beta = 1.0;
    params.K0 = 0.01;
    params.alfa = 1.0;
    params.c = 0.001;
    params.p = 1.123;
    params.Mc = 1.0f;
    params.period = 0.5;
    params.period2 = 1.0;
    params.model = 13;
    params.neHalf = 8;
    params.splineDim = 4;
    params.splineOrder = 2;
    params.tolerance = 1e-6;
}

QZ_SelfExcite::~QZ_SelfExcite() {
    FreeArrays();
}

void QZ_SelfExcite::FreeArrays() {
    times.clear();
    index.clear();
    magnitudes.clear();
    angles.clear();
    inputIndex.clear();
    bgRate_.clear();
    // params.bgRate points into bgRate_, so it has to be dropped together with the contents.
    params.bgRate = nullptr;
    count = 0;
}

double* QZ_SelfExcite::BackgroundArray() {
    // Grows the array when it is too short and fills only the new entries with R0; rates already
    // there are kept, as the models with a varying background need them.
    if (static_cast<int>(bgRate_.size()) < count)
        bgRate_.resize(static_cast<size_t>(count), params.R0);
    // Set again on each call, because a resize may move the storage and a copied parameter record
    // may carry an older pointer.
    params.bgRate = bgRate_.empty() ? nullptr : bgRate_.data();
    return params.bgRate;
}

// Takes over a catalogue whose times must ascend, and returns 1 on each path, so a caller
// recognises an empty result by count being 0. Events below the cutoff are dropped, and the input
// window is translated into the range first .. last of the kept events.
int QZ_SelfExcite::SetCatalog(double refDay, double unitSeconds, const double* inTimes, const double* mags,
                              const double* values, int n, int winFirst, int winLast, int reset) {
    FreeArrays();
    params.n = 0;
    first = last = 0;
    if (n < 1 || !inTimes || !mags)
        return 1;
    winFirst = std::clamp(winFirst, 0, n - 1);
    winLast = std::clamp(winLast, 0, n - 1);
    // A reversed or single-event window is replaced by the whole input.
    if (winFirst >= winLast) {
        winFirst = 0;
        winLast = n - 1;
    }
    const size_t size = static_cast<size_t>(n);
    // Sized for the input, not for what passes the cutoff. Only the first count entries are valid
    // afterwards, so loops must use count and not size().
    times.resize(size);
    index.resize(size);
    magnitudes.resize(size);
    angles.resize(size);
    inputIndex.resize(size);
    const double mc = params.Mc;
    int kept = 0;
    int windowKept = 0;
    auto copy = [&](int from, int to, bool window) {
        for (int i = from; i <= to; ++i) {
            // The negated test also drops events whose magnitude is NaN.
            if (!(mags[i] >= mc))
                continue;
            inputIndex[kept] = i;
            times[kept] = inTimes[i];
            // Stored relative to the cutoff, the form in which the exponential productivity uses
            // them.
            magnitudes[kept] = mags[i] - mc;
            angles[kept] = values ? values[i] : 0.0;
            if (window)
                ++windowKept;
            ++kept;
        }
    };
    // Copying in three parts keeps the order and lets first and last be read off the running
    // count: if two of three events before the window pass the cutoff, first is 2.
    copy(0, winFirst - 1, false);
    first = kept;
    copy(winFirst, winLast, true);
    last = kept - 1;
    copy(winLast + 1, n - 1, false);
    count = params.n = kept;
    if (kept == 0) {
        FreeArrays();
        return 1;
    }
    // No event of the window reached the cutoff, so the window becomes all kept events; first and
    // last would otherwise describe an empty range.
    if (windowKept == 0) {
        first = 0;
        last = count - 1;
    }
    // Time 0 is the first event of the window, so earlier events get negative times and, below,
    // negative numbers in index.
    const double t0 = times[first];
    for (int i = 0; i < count; ++i) {
        times[i] -= t0;
        index[i] = i - first;
        // Shifts degrees by half a turn and converts to radians, so -180 .. 180 becomes 0 .. 2 pi;
        // a missing value, stored as 0, ends up at pi.
        angles[i] = (angles[i] + 180.0) * 0.017453292519943295;
    }
    timeUnitSeconds = unitSeconds;
    // Time units to days: with an hour as unit (3600 s), t0 = 48 moves the start by 2 days.
    startDay = refDay + unitSeconds * t0 / 3600.0 / 24.0;
    params.R0 = (last - first + 1) / (times[last] - times[first]);
    // A new catalogue starts with a flat background, so rates fitted to the previous one cannot
    // leak into models that read the array.
    bgRate_.assign(static_cast<size_t>(count), params.R0);
    BackgroundArray();
    // Has to follow the choice of first and last and the shift of the times, because the start
    // values are derived from the window's rate.
    if (reset)
        ResetStartValues();
    indexAxisStart = 0;
    indexAxisEnd = static_cast<int>(NiceCeil(static_cast<double>(count)));
    indexRangeStart = index[0];
    indexRangeEnd = NiceCeil(index[count - 1]);
    timeAxisStart = startDay;
    timeAxisEnd = NiceCeil(times[count - 1]);
    return 1;
}

int QZ_SelfExcite::SetFitWindow(int a, int b) {
    if (count < 1)
        return 1;
    a = std::clamp(a, 0, count - 1);
    b = std::clamp(b, 0, count - 1);
    if (a >= b) {
        // An empty or reversed choice selects all events.
        a = 0;
        b = count - 1;
    }
    first = a;
    last = b;
    // Only the numbering moves; the times keep the origin SetCatalog gave them. This also
    // overwrites transformed times that an earlier fit left in index.
    for (int i = 0; i < count; ++i)
        index[i] = i - first;
    return 1;
}

void QZ_SelfExcite::ResetStartValues() {
    if (count < 1)
        return;
    // Most start values scale with the observed rate: 500 events over 250 days give R0, a0 and
    // beta = 2 and K0 = 0.02.
    const double rate = (last - first + 1) / (times[last] - times[first]);
    params.R0 = rate;
    // Zero starts are meaningful: Fit gives such a variable a symmetric search range instead of
    // one proportional to its value.
    params.p1 = params.p2 = params.p3 = 0;
    params.a0 = rate;
    params.a1 = 0;
    params.beta = rate;
    params.K0 = rate / 100;
    params.alfa = 2.0;
    params.c = 0.1;
    params.p = 1.123;
    params.A1 = params.B1 = params.A2 = params.B2 = 0;
    params.period = 0.5;
    params.period2 = 1.0;
}

void QZ_SelfExcite::ReverseTime() {
    if (count < 1)
        return;
    const size_t size = static_cast<size_t>(count);
    // Copies are needed because the loop below writes from the front while it reads from the back.
    // They are in single precision, so times and magnitudes keep about seven significant digits.
    std::vector<float> t(size), m(size), v(size);
    std::vector<int> input(inputIndex.begin(), inputIndex.begin() + count);
    for (int i = 0; i < count; ++i) {
        t[i] = static_cast<float>(times[i]);
        m[i] = static_cast<float>(magnitudes[i]);
        v[i] = static_cast<float>(angles[i]);
    }
    // Read from the rounded copy, so the event that becomes first lands exactly on 0 and the new
    // times ascend again.
    const double tLast = t[size - 1];
    for (int i = 0; i < count; ++i) {
        const int k = count - 1 - i;
        times[i] = tLast - t[k];
        magnitudes[i] = m[k];
        angles[i] = v[k];
        inputIndex[i] = input[k]; // stays with its event
        index[i] = i;
    }
}

double QZ_SelfExcite::GetMagnitude(int i) const {
    // The value is relative to the cutoff; an index outside the catalogue gives 0.
    return i >= 0 && i < count ? magnitudes[i] : 0.0;
}

void QZ_SelfExcite::GetReport(std::string& text) const {
    text = title + FormatEtasReport(params);
}

// ---- Fit ----

void QZ_SelfExcite::LoadFitState() {
    EtasFitState& s = fitState;
    // Called before the pointers are set, since it may reallocate the rates.
    double* bg = BackgroundArray();
    s.n = last - first + 1;
    // The state sees the window alone: its event 0 is the event at first, so events before the
    // window do not excite anything during the fit. The pointers stay valid only while the vectors
    // are not resized.
    s.t = times.data() + first;
    s.m = magnitudes.data() + first;
    s.angle = angles.data() + first;
    s.bg = bg + first;
    s.S = times[first];
    s.tLast = times[last];
    // Method 0 is the one that asks for gradients; a nonzero value sends the switched objectives
    // to the gradient-free core.
    s.noGradient = method;
    s.nHist = 0;
    while (s.nHist < s.n && s.t[s.nHist] < s.S)
        ++s.nHist;
    // The span runs from the first to the last event of the window, not to the end of the
    // catalogue.
    s.T = times[last] - times[first];
    CopyFitParameters(params, s);
}

void QZ_SelfExcite::StoreFitState(double aic) {
    CopyFitParameters(fitState, params);
    params.aic = aic;
}

double QZ_SelfExcite::Fit(int optimise, int fillBackground) {
    if (count < 1)
        return 0.0;
    const int model = params.model;
    // Tested before anything is loaded, so a model without an objective leaves params and index as
    // they were. The function is bound to fitState, which LoadFitState fills next.
    const ObjectiveFunction fn = EtasObjective(fitState, model);
    if (!fn)
        return 0.0;
    LoadFitState();
    EtasFitState& s = fitState;
    const Layout& layout = kLayouts[model];
    const int k = layout.k;
    double x[8] = {};
    // Converts start values into optimiser variables, the inverse of SetVariables.
    for (int i = 0; i < k; ++i) {
        const double v = ParamRef(s, layout.v[i].param);
        x[i] = layout.v[i].squareRoot ? std::sqrt(v) : v;
    }

    // The gradient method would read gradient entries that these objectives never write. The
    // search is then skipped, and the start values are evaluated and stored as the result.
    const bool refused = method == 0 && !EtasModelHasGradient(model);
    if (optimise && !refused) {
        double lower[8] = {}, upper[8] = {};
        // A zero start may swing as far as the background's own box reaches: 4 R0, or 2 sqrt R0 for
        // a square-root variable.
        const double rate = s.R0 > 0 ? s.R0 : 1.0;
        for (int i = 0; i < k; ++i) {
            const double v = x[i];
            // Ranges for the SPSA and grid searches. They apply to x, so doubling a square-root
            // variable means four times the parameter: R0 = 2 starts at x = 1.41 and may reach
            // 2.83, which is R0 = 8.
            if (v > 0) {
                lower[i] = (i == 0 && model <= 9) ? 0.01 * v : 0.5 * v;
                upper[i] = 2 * v;
            } else if (v < 0) {
                // For a negative start, twice the value is the lower end; the factors swap so that
                // lower stays below upper.
                lower[i] = 2 * v;
                upper[i] = 0.5 * v;
            } else {
                const double w = layout.v[i].squareRoot ? 2 * std::sqrt(rate) : 4 * rate;
                lower[i] = -w;
                upper[i] = w;
            }
        }
        QZ_Optimiz optimiz;
        const double tol = params.tolerance;
        switch (method) {
        case 0:
            MinimizeDavidon(fn, x, k, tol, 0, nullptr);
            break;
        case 1:
            MinimizePowell(fn, x, nullptr, k, tol, 100);
            break;
        case 2:
            optimiz.HookeJeeves(fn, x, k, 0.5, tol, 500);
            break;
        case 3:
            optimiz.Spsa(fn, x, lower, upper, k, 5000);
            break;
        // Chains two searches: Powell starts from the point the stochastic search left in x.
        case 5:
            optimiz.Spsa(fn, x, lower, upper, k, 5000);
            MinimizePowell(fn, x, nullptr, k, tol, 100);
            break;
        case 9:
            optimiz.GridSearch(fn, x, lower, upper, k, 20);
            break;
        // An unlisted method runs no search, and the start point is evaluated below.
        default:
            break;
        }
    }
    int flag = 0;
    // The objective leaves in fitState whichever point it tried last, which need not be the best
    // one. Evaluating x again makes the stored value and parameters belong together.
    const double result = fn(x, nullptr, &flag);
    SetVariables(s, layout, x);
    StoreFitState(result);

    const double T = s.T;
    const double tFirst = times[first];
    double* bg = BackgroundArray();
    if (fillBackground) {
        // The models whose background carries the cubic trend; for them u runs from 0 at the first
        // event of the window to 1 at its last.
        const bool trend = model == 1 || model == 4 || model == 5 || model == 14;
        const double w = 2 * std::numbers::pi / params.period;
        // Covers the whole catalogue, not just the window, because the transformed times are
        // computed for all events.
        for (int i = 0; i < count; ++i) {
            const double ti = times[i];
            // Models 10-12 fit on the background the array holds (a time-varying one): R0 is not
            // theirs, and writing it over the array changed the background under the fitted result.
            if (model >= 10 && model <= 12)
                break;
            if (model <= 14) {
                bg[i] = params.R0;
                if (trend) {
                    const double u = (ti - tFirst) / T;
                    bg[i] += params.p1 * u + params.p2 * u * u + params.p3 * u * u * u;
                }
            } else if (model == 19) {
                bg[i] = params.R0 + params.A1 * std::sin(w * ti) + params.B1 * std::cos(w * ti);
            } else if (model == 20) {
                bg[i] = params.R0 + params.A1 * InjectionShape(ti, params.period);
            }
        }
    }

    const int n = s.n;
    // fs is the background's share in percent. From model 6 on it compares the integrated
    // background with the integrated triggering: 30 expected background events against 70
    // triggered ones give 30.
    if (model >= 6) {
        double B = 0.0;
        if (model == 14) {
            B = params.R0 * T;
        } else {
            const double* b = s.bg;
#pragma omp parallel for schedule(static) reduction(+ : B) if (n > kEventLoopMin)
            // Trapezoid rule over the array, so the share follows the rates actually stored there,
            // including those kept when fillBackground is 0.
            for (int i = 0; i < n - 1; ++i)
                B += (b[i] + b[i + 1]) * (s.t[i + 1] - s.t[i]) / 2;
        }
        double Tr = 0.0;
        if (model >= 7) {
            const OmoriIntegral F(params.c, params.p);
            const double K0 = params.K0, alfa = params.alfa, tLast = s.tLast;
#pragma omp parallel for schedule(static) reduction(+ : Tr) if (n > kEventLoopMin)
            for (int i = 0; i < n; ++i)
                Tr += K0 * std::exp(alfa * s.m[i]) * F(tLast - s.t[i]);
        }
        params.fs = 100 * B / (B + Tr);
    } else {
        // The simpler models divide the expected number of background events by the observed
        // number: R0 = 1 over 50 days with 100 events gives 50.
        params.fs = 100 * params.R0 * T / n;
        if (model == 1 || model == 4 || model == 5)
            params.fs += 100 * T * (params.p1 / 2 + params.p2 / 3 + params.p3 / 4) / n;
    }
    // Comes last, as it reads the fitted parameters and, for models 19 and 20, the background
    // array filled above.
    ComputeTransformedTime();
    return result;
}

// ---- Transformed time ----

void QZ_SelfExcite::ComputeTransformedTime() {
    // Replaces index by the integral of the fitted intensity up to each event. If the model
    // describes the data well, these times behave like a Poisson process of unit rate, so
    // departures from a straight line show where it fails.
    if (count < 1)
        return;
    const int model = params.model;
    // For these models index is left as it was.
    if (model == 3 || model == 5 || model == 10 || model < 0 || model >= kEtasModelCount)
        return;
    const EtasParameters& r = params;
    const double c0 = times[first];
    const double T = times[last] - times[first];
    // Integral of the trend from the window start, with u as the fraction of the window; it is 0
    // at u = 0 and therefore does not move the first event.
    auto trend = [&](double u) {
        return T * (r.p1 * u * u / 2 + 0.333333 * r.p2 * u * u * u + r.p3 * u * u * u * u / 4);
    };
    auto u = [&](int i) { return T > 0 ? (times[i] - c0) / T : 0.0; };
    double* tau = index.data();

    if (model <= 4) {
#pragma omp parallel for schedule(static) if (count > kPairLoopMin)
        for (int i = 0; i < count; ++i) {
            double v = r.R0 * (times[i] - c0);
            if (model == 2 || model == 4)
                for (int j = 0; j < i; ++j)
                    v += r.a0 / r.beta * (1.0 - std::exp(-r.beta * (times[i] - times[j])));
            if (model == 1 || model == 4)
                v += trend(u(i));
            tau[i] = v;
        }
    } else {
        const OmoriIntegral H(r.c, r.p);
        // The productivity of each parent is computed once here, since the loops below use it for
        // many later events.
        std::vector<double> Kj(static_cast<size_t>(count));
        for (int j = 0; j < count; ++j)
            Kj[j] = r.K0 * std::exp(r.alfa * magnitudes[j]);
        auto triggered = [&](int i, int from) {
            double v = 0.0;
            for (int j = from; j < i; ++j)
                v += Kj[j] * H(times[i] - times[j]);
            return v;
        };
        if (model <= 14) {
            // Up to the window's first event all earlier events act as parents. This fixes the
            // level from which the window continues.
            for (int i = 0; i <= first; ++i)
                tau[i] = r.R0 * (times[i] - c0) + triggered(i, 0);
            const double tauFirst = tau[first];
#pragma omp parallel for schedule(static) if (count > kPairLoopMin)
            // Inside the window only parents from first on count, as in the fit, and the curve is
            // attached to tauFirst. Each value is computed from scratch, so the iterations are
            // independent and can run in parallel.
            for (int i = first + 1; i < count; ++i)
                tau[i] = tauFirst + r.R0 * (times[i] - times[first]) + triggered(i, first);
            if (model == 14)
                for (int i = 0; i < count; ++i)
                    tau[i] += trend(u(i));
        } else {
            const double* bg = params.bgRate;
            if (!bg || static_cast<int>(bgRate_.size()) < count)
                return;
            const bool rectangle = LogForm(r.p);
            // Background contributed between two neighbouring events: the left rate times the gap
            // when p counts as 1, otherwise the mean of both rates.
            auto step = [&](int i) {
                const double dt = times[i] - times[i - 1];
                return rectangle ? bg[i - 1] * dt : (bg[i - 1] + bg[i]) * dt / 2;
            };
            // The background is a running sum here, so these loops depend on their order and
            // cannot be split like the one above.
            double integral = 0.0;
            for (int i = 1; i <= first; ++i) {
                integral += step(i);
                tau[i] = integral + triggered(i, 0);
            }
            const double tauFirst = tau[first];
            integral = 0.0;
            for (int i = first + 1; i < count; ++i) {
                integral += step(i);
                tau[i] = tauFirst + integral + triggered(i, first);
            }
            // Stretches the curve so that the window's span becomes count: with a span of 80 and
            // 100 events, a distance of 40 from the first event becomes 50. A zero span is left
            // unscaled to avoid the division.
            const double span = tau[last] - tauFirst;
            if (span != 0)
                for (int i = 0; i < count; ++i)
                    tau[i] = tauFirst + (tau[i] - tauFirst) * count / span;
        }
    }
    // Puts the window's first event at the origin; the offset is rounded to single precision, so
    // that event lands within this rounding of 0.
    const double shift = static_cast<float>(tau[first]);
    for (int i = 0; i < count; ++i)
        tau[i] -= shift;
}

double QZ_SelfExcite::RawTransformedTime(double t, bool allEvents) const {
    const EtasParameters& r = params;
    const int model = r.model;
    const double c0 = times[first];
    const double T = times[last] - times[first];
    const double uT = T > 0 ? (t - c0) / T : 0.0;
    const double trend =
        T * (r.p1 * uT * uT / 2 + 0.333333 * r.p2 * uT * uT * uT + r.p3 * uT * uT * uT * uT / 4);
    if (model <= 5) {
        double v = r.R0 * (t - c0);
        // Relies on ascending times: the loop ends at the first event at or after t, which cannot
        // have triggered anything by then.
        for (int j = 0; j < count && times[j] < t; ++j) {
            const double d = t - times[j];
            if (model == 2 || model == 4) {
                v += r.a0 / r.beta * (1.0 - std::exp(-r.beta * d));
            } else if (model == 3 || model == 5) {
                const double b = r.beta;
                // Same closed-form kernel integral as in AicSelfExcite2, taken up to t instead of
                // the window's end.
                v += ((r.a0 * b + r.a1) - std::exp(-b * d) * (r.a1 + b * (r.a0 + r.a1 * d))) / (b * b);
            }
        }
        if (model == 1 || model == 4 || model == 5)
            v += trend;
        return v;
    }
    const OmoriIntegral H(r.c, r.p);
    auto triggered = [&](int from) {
        double v = 0.0;
        for (int j = from; j < count && times[j] < t; ++j)
            v += r.K0 * std::exp(r.alfa * magnitudes[j]) * H(t - times[j]);
        return v;
    };
    // These models read the background from the array and integrate it as a step function: each
    // rate holds from its event to the next one, and the last step is cut at t.
    if (model == 10 || model >= 15) {
        const double* bg = r.bgRate;
        double v = 0.0;
        if (bg && t > c0) {
            for (int i = first; i < count && times[i] < t; ++i) {
                const double right = i + 1 < count ? std::min(times[i + 1], t) : t;
                v += bg[i] * (right - times[i]);
            }
        } else if (bg) {
            // Before the window the rate of its first event is extended backwards, so the result
            // is negative there.
            v = bg[first] * (t - c0);
        }
        return v + triggered(first);
    }
    double v = 0.0;
    if (allEvents || t <= c0) {
        v = r.R0 * (t - c0) + triggered(0);
    } else {
        // What the earlier events contributed up to the window start is frozen, and only events
        // from first on go on adding. This is the same split as in ComputeTransformedTime.
        double history = 0.0;
        for (int j = 0; j < first; ++j)
            history += r.K0 * std::exp(r.alfa * magnitudes[j]) * H(c0 - times[j]);
        v = history + r.R0 * (t - c0) + triggered(first);
    }
    if (model == 14)
        v += trend;
    return v;
}

double QZ_SelfExcite::TransformedTimeAt(double t) const {
    if (count < 1)
        return 0.0;
    // Subtracting the value at the window start makes the result 0 there. The second call takes
    // all events as parents, so for models 6 to 9 and 11 to 14 it equals the frozen history in the
    // first call and cancels it.
    return RawTransformedTime(t, false) - RawTransformedTime(times[first], true);
}

// ---- Grid search over c ----

void QZ_SelfExcite::GridSearchC(const std::string& rangeText, QZ_MultiVarObj* table) {
    if (!table)
        return;
    const int capacity = table->GetAllocatedRows() > 1 ? table->GetAllocatedRows() - 1 : 10000;
    const QZ_Range range(rangeText, capacity);
    const int n = range.count;
    if (n < 1)
        return;
    if (table->GetAllocatedColumns() < 6 || table->GetAllocatedRows() < n) {
        if (!table->Resize(6, n))
            return;
    } else {
        table->Resize(0, 0);
    }
    // Each trial begins from this same record, so its outcome does not depend on the trial before
    // it through the parameters.
    const EtasParameters start = params;
    EtasParameters best = params;
    double bestValue = 1e20;
    double** data = table->GetData();
    for (int k = 0; k < n; ++k) {
        params = start;
        params.c = range.GetValue(k); // the scale is in the values
        const double value = Fit(1, 1);
        // Read after the fit, so the c column shows the trial value for a model that holds c and
        // the fitted one for a model that varies it.
        const double row[6] = {params.c, params.R0, params.K0, params.alfa, params.p, value};
        for (int col = 0; col < 6; ++col)
            data[col][k] = row[col];
        // The first trial is taken whatever its value, so best holds a fitted record even if no
        // value falls below 1e20.
        if (k == 0 || value < bestValue) {
            bestValue = value;
            best = params;
        }
    }
    params = best;
    // The restored record carries a copied pointer, which is set again to the current array.
    BackgroundArray();
    QZ_Var1D* vars = table->GetVars();
    // The axis range comes from the stored column and not from the requested range, because the
    // fitted c can differ from the trial value.
    double cMin = data[0][0], cMax = data[0][0];
    for (int k = 1; k < n; ++k) {
        cMin = std::min(cMin, data[0][k]);
        cMax = std::max(cMax, data[0][k]);
    }
    vars[0].Setup(n, cMin, cMax, "c", timeUnitLabel, 1);
    if (range.geometric)
        vars[0].logMode = kLogDecimal;
    vars[1].SetAutoRange(n, "p0", " ", 2);
    vars[2].SetAutoRange(n, "K", " ", 2);
    vars[3].Setup(n, 0.0, 3.0, "Alfa", " ", 2);
    vars[4].Setup(n, 0.0, 3.0, "p", " ", 2);
    vars[5].SetAutoRange(n, "AIC", " ", 2);
    table->columnsInUse = 6;
    table->rowsInUse = n;
    table->titles[0] = "ETAS grid search for c";
    table->titleCount = 1;
}
