// The self-exciting models against tests/tools/etas_reference.py: numpy/scipy log-likelihoods of every
// model on hand events, central differences of the gradient cores, scipy minimisations of a catalogue
// that the script simulated by thinning (tests/data/etas/simulated.txt), and the report texts as
// Python's printf formatting writes them.

#include "seismicity/self_excite.h"

#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times start at 0 and increase strictly. The gap of 0.05 between 1.1 and 1.15 makes the choice of
// c matter, and the magnitudes are already relative to the threshold, so 0.0 is a valid event.
const double kT[8] = {0.0, 0.7, 1.1, 1.15, 2.9, 3.4, 5.0, 6.2};
const double kM[8] = {0.5, 1.2, 0.0, 0.3, 2.0, 0.1, 0.8, 0.4};
// One background rate per event, for the models 10 to 12, which have no R0 among their variables.
const double kBg[8] = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2};

struct ParameterSet {
    double R0, K0, alfa, c, p, p1, p2, p3, a0, a1, beta, A1, B1, period;
};

// Set 1 has p exactly 1, where the power form of the Omori integral would divide by p - 1 = 0. Set
// 2 is 5e-7 away from 1, so there the result depends on how wide a core draws the limit for
// switching to the log form.
const ParameterSet kSets[3] = {
    {0.8, 0.15, 1.1, 0.02, 1.2, 0.3, -0.2, 0.1, 0.4, 0.1, 1.5, 0.2, 0.1, 2.0},
    {1.3, 0.05, 0.6, 0.3, 1.0, -0.4, 0.5, -0.2, 0.2, -0.05, 0.7, 0.05, 0.3, 9.0},
    {0.5, 0.3, 2.0, 0.005, 1.0000005, 0.1, 0.1, 0.1, 0.9, 0.3, 3.0, 0.4, 0.0, 1.5},
};

// The eight hand events as the fit driver loads them, with the parameters of a set.
EtasFitState HandState(const ParameterSet& q, int noGradient) {
    // The state gets plain pointers to the file's constant arrays. A test that swaps in its own
    // arrays must keep them alive while the state is in use and set n to match their length.
    EtasFitState s;
    s.n = 8;
    s.t = kT;
    s.m = kM;
    s.bg = kBg;
    // The window starts at 0 and ends at the last event, so its length T equals tLast here. Tests
    // that change the events have to change T and tLast with them.
    s.S = 0.0;
    s.tLast = 6.2;
    s.T = 6.2;
    s.nHist = 0;
    s.noGradient = noGradient;
    s.R0 = q.R0;
    s.K0 = q.K0;
    s.alfa = q.alfa;
    s.c = q.c;
    s.p = q.p;
    s.p1 = q.p1;
    s.p2 = q.p2;
    s.p3 = q.p3;
    s.a0 = q.a0;
    s.a1 = q.a1;
    s.beta = q.beta;
    s.A1 = q.A1;
    s.B1 = q.B1;
    s.period = q.period;
    return s;
}

struct Var {
    // A pointer to member lets one table describe which field of any state a variable stands for.
    double EtasFitState::*field;
    // When set, the optimiser's variable is the square root of the parameter. Squaring it back
    // keeps the parameter at or above 0 without a constraint, so the field must not be negative
    // when the variable is computed.
    bool squareRoot;
};

// Rates, amplitudes and exponents go through the square root, while the trend coefficients p1 to
// p3 and the kernel coefficients a0 and a1 are used as they are, because they may be negative.
constexpr Var vR{&EtasFitState::R0, true}, vK{&EtasFitState::K0, true}, vA{&EtasFitState::alfa, true};
constexpr Var vP{&EtasFitState::p, true}, vC{&EtasFitState::c, true}, vBeta{&EtasFitState::beta, true};
constexpr Var v1{&EtasFitState::p1, false}, v2{&EtasFitState::p2, false}, v3{&EtasFitState::p3, false};
constexpr Var vA0{&EtasFitState::a0, false}, vA1{&EtasFitState::a1, false};
constexpr Var vS{&EtasFitState::A1, true}, vCos{&EtasFitState::B1, true};

// The variable layouts of the objectives, written out from the model definitions.
struct ModelVars {
    // The model number has to be stored, since the position in the table equals the number only up
    // to 14; models 19 and 20 sit at positions 15 and 16.
    int model;
    std::vector<Var> vars;
};
// The order inside a row is the order of the entries in x and in the gradient, so swapping two
// entries breaks the comparison even where the set of parameters is right. The row length is also
// the k of the 2k penalty: five variables for model 13 add 10.
const std::vector<ModelVars> kModels = {
    {0, {vR}},
    {1, {vR, v1, v2, v3}},
    {2, {vR, vA0, vBeta}},
    {3, {vR, vA0, vA1, vBeta}},
    {4, {vR, v1, v2, v3, vA0, vBeta}},
    {5, {vR, v1, v2, v3, vA0, vA1, vBeta}},
    {6, {vR}},
    {7, {vR, vK, vA}},
    {8, {vR, vK, vP}},
    {9, {vR, vK, vA, vP}},
    {10, {vK}},
    {11, {vK, vA, vP}},
    {12, {vK, vA, vP, vC}},
    {13, {vR, vK, vA, vP, vC}},
    {14, {vR, vK, vA, vP, vC, v1, v2, v3}},
    {19, {vR, vK, vA, vP, vC, vS, vCos}},
    {20, {vR, vK, vA, vP, vC, vS}},
};

// Goes from parameters to optimiser variables, the inverse of what an objective does with x. With
// R0 = 0.8 the entry is sqrt(0.8) = 0.894427, while p2 = -0.2 stays -0.2.
std::vector<double> Variables(const EtasFitState& s, const std::vector<Var>& vars) {
    std::vector<double> x;
    for (const Var& v : vars)
        x.push_back(v.squareRoot ? std::sqrt(s.*(v.field)) : s.*(v.field));
    return x;
}

// Takes x by value because the objective wants a writable pointer, and the caller's vector must
// not change. The gradient may stay null when only the value matters; otherwise it needs room for
// one entry per variable of the model.
double Evaluate(EtasFitState& s, int model, std::vector<double> x, double* gradient = nullptr) {
    const ObjectiveFunction fn = EtasObjective(s, model);
    int flag = 0;
    return fn(x.data(), gradient, &flag);
}

// The tolerance is relative for expected values above 1 in size and absolute below, so an expected
// value near 0 does not demand an impossible match. For 299.548 and 1e-9 the allowed error is
// 3e-7.
void ExpectRelative(double actual, double expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

struct Catalogue {
    std::vector<double> t, m;
};

// Reads two columns, time and magnitude. Blank lines, lines starting with # and lines without two
// numbers are skipped silently, and a file that cannot be opened gives an empty catalogue, so a
// caller that depends on the data should check the size.
Catalogue ReadSimulated() {
    Catalogue c;
    std::ifstream in(KELMU_TEST_DATA "/etas/simulated.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        double a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%lf %lf", &a, &b) == 2) {
            c.t.push_back(a);
            c.m.push_back(b);
        }
    }
    return c;
}

// Mc has to be set before SetCatalog, which uses it to filter events and to make magnitudes
// relative. The equal window positions 0, 0 select the whole catalogue, and the final 1 resets the
// starting parameters, so tests change R0, K0 and the rest after this call.
void Load(QZ_SelfExcite& se, const Catalogue& c, float mc = 0.0f) {
    se.params.Mc = mc;
    se.SetCatalog(0.0, 86400.0, c.t.data(), c.m.data(), nullptr, static_cast<int>(c.t.size()), 0, 0, 1);
}

} // namespace

// ---- Likelihoods and objectives ----

TEST(EtasObjectives, EveryModelMatchesNumpyOnHandEvents) {
    // -2 ln L + 2k of the models 0-14, 19, 20 for each parameter set (etas_reference.py objectives).
    const double expected[3][17] = {
        {15.490296821, 21.1693914217, 19.5994022442, 21.6309484683, 25.9028660154, 28.0327783284,
         44.356632004, 48.356632004, 48.356632004, 50.356632004, 45.5881115985, 49.5881115985, 51.5881115985,
         52.356632004, 58.9508299197, 56.2557463541, 55.1765157786},
        {13.9221717685, 19.7746314487, 19.7445122577, 21.4558672143, 25.0272934973, 26.6997704661,
         15.0258322439, 19.0258322439, 19.0258322439, 21.0258322439, 16.3173154925, 20.3173154925,
         22.3173154925, 23.0258322439, 28.7623311757, 26.0922231019, 25.3214902017},
        {19.290354889, 24.1410528673, 21.5590958152, 23.6416703268, 28.1260523416, 30.1698639902,
         284.407123187, 288.407123187, 288.407123187, 290.407123187, 288.201639386, 292.201639386,
         294.201639386, 292.407123187, 299.548276809, 296.469558307, 296.471391194},
    };
    // Set 2 has p = 1.0000005: the gradient-free cores take the log form of the Omori integral there,
    // the gradient cores the power form (the values above). Models 6-13:
    const double logForm[8] = {284.406816748, 288.406816748, 288.406816748, 290.406816748,
                               288.201332946, 292.201332946, 294.201332946, 292.406816748};
    // The rows can be checked against each other. In set 0 the models 6, 7 and 13 share one
    // likelihood and differ only by the penalty: 44.3566 with one variable, 48.3566 with three,
    // 52.3566 with five.
    for (int set = 0; set < 3; ++set) {
        for (size_t k = 0; k < kModels.size(); ++k) {
            // Both kinds of core: the gradient-free one (method 1) and the gradient one (method 0).
            for (int noGradient : {1, 0}) {
                const int model = kModels[k].model;
                // A fresh state for each evaluation keeps one model's values from leaking into the
                // next comparison.
                EtasFitState s = HandState(kSets[set], noGradient);
                const std::vector<double> x = Variables(s, kModels[k].vars);
                const double v = Evaluate(s, model, x);
                // Models 6 and 10 to 12 have no gradient core, so they run the gradient-free one
                // even when noGradient is 0.
                const bool gradientFree = noGradient != 0 || model == 6 || (model >= 10 && model <= 12);
                // The two forms differ by far more than the tolerance. For set 2 and model 13 the
                // gradient-free value is 292.406816748 and the gradient one 292.407123187, 3e-4
                // apart, against an allowed 2.9e-7.
                const double want = set == 2 && model >= 6 && model <= 13 && gradientFree ? logForm[model - 6]
                                                                                          : expected[set][k];
                ExpectRelative(v, want, 1e-9,
                               "set " + std::to_string(set) + " model " + std::to_string(kModels[k].model) +
                                   " noGradient " + std::to_string(noGradient));
            }
        }
    }
}

TEST(EtasObjectives, BoxAndExtraLimits) {
    struct Case {
        int model;
        int noGradient;
        double alfa, p, c, R0;
        double expected;
    };
    // Near 2e30 neighbouring doubles are about 2.8e14 apart, so 2e30 + 10 rounds to 2e30. The +2k
    // terms record the formula, and what the comparison separates is the core's box (2e30), the
    // extra limits (1e30) and the Poisson value (1e10).
    const Case cases[] = {
        // Inside the extra limits but outside the core's box: the core's -1e30 times -2, plus 2k.
        {13, 1, 3.5, 1.2, 0.02, 0.8, 2e30 + 10},
        {13, 0, 3.5, 1.2, 0.02, 0.8, 2e30 + 10},
        {13, 1, 1.1, 2.5, 0.02, 0.8, 2e30 + 10},
        {13, 1, 1.1, 1.2, 1.2, 0.8, 2e30 + 10},
        {7, 1, 3.5, 1.2, 0.02, 0.8, 2e30 + 6},
        {9, 0, 1.1, 0.4, 0.02, 0.8, 2e30 + 8},
        {6, 1, 1.1, 1.2, 0.0, 0.8, 2e30 + 2},
        {14, 1, 3.5, 1.2, 0.02, 0.8, 2e30 + 16},
        {19, 1, 1.1, 1.2, 0.02, 0.8, 2e30 + 14}, // c = 0: below the box
        {20, 0, 1.1, 2.1, 0.02, 0.8, 2e30 + 12},
        // The extra limits of the gradient-free path: exactly 1e30.
        {13, 1, 4.5, 1.2, 0.02, 0.8, 1e30},
        {13, 1, 1.1, 3.5, 0.02, 0.8, 1e30},
        {13, 1, 1.1, 1.2, 1.6, 0.8, 1e30},
        {7, 1, 4.5, 1.2, 0.02, 0.8, 1e30},
        {8, 1, 1.1, 3.5, 0.02, 0.8, 1e30},
        {9, 1, 4.5, 1.2, 0.02, 0.8, 1e30},
        // The gradient path has no extra limits: the box answers.
        {13, 0, 4.5, 1.2, 0.02, 0.8, 2e30 + 10},
        // Model 12 checks its limits on every path.
        {12, 0, 1.1, 1.2, 0.6, 0.8, 1e30},
        {12, 1, 3.2, 1.2, 0.02, 0.8, 1e30},
        {12, 1, 1.1, 3.2, 0.02, 0.8, 1e30},
        // AicPoisson at R0 = 0.
        {0, 1, 1.1, 1.2, 0.02, 0.0, 1e10},
    };
    for (const Case& c : cases) {
        ParameterSet q = kSets[0];
        q.alfa = c.alfa;
        q.p = c.p;
        // The row of model 19 lists c = 0.02 but runs with c = 0, which is what puts it outside
        // the box.
        q.c = c.model == 19 ? 0.0 : c.c;
        q.R0 = c.R0;
        EtasFitState s = HandState(q, c.noGradient);
        // Looks the layout up by model number, because a position would be wrong for 19 and 20.
        for (const ModelVars& mv : kModels) {
            if (mv.model != c.model)
                continue;
            // Eight entries cover the longest layout, that of model 14.
            double g[8] = {};
            EXPECT_EQ(Evaluate(s, c.model, Variables(s, mv.vars), g), c.expected)
                << "model " << c.model << " noGradient " << c.noGradient;
        }
    }
}

// The kernel amplitude a0 may be negative (an inhibiting kernel): the objective stays finite while the
// intensity stays positive, and takes the limit value (not NaN) once the kernel pulls some intensity
// to zero or below.
TEST(EtasObjectives, NegativeKernelAmplitudes) {
    // Indexing kModels by the model number works here because positions and numbers agree for 2 to
    // 5.
    for (int model = 2; model <= 5; ++model) {
        for (const double a0 : {-0.1, -3.0}) {
            ParameterSet q = kSets[0];
            q.a0 = a0;
            EtasFitState s = HandState(q, 1);
            const double v = Evaluate(s, model, Variables(s, kModels[static_cast<size_t>(model)].vars));
            if (a0 == -0.1) {
                EXPECT_TRUE(std::isfinite(v)) << model;
                // The bound of 1000 rules out the penalty values 1e10 and 1e30, which are finite
                // too and would pass the check above.
                EXPECT_LT(v, 1e3) << model;
            } else {
                // Equality also fails for NaN, so a logarithm of a negative intensity cannot slip
                // through.
                EXPECT_EQ(v, 1e30) << model;
            }
        }
    }
}

TEST(EtasCores, SingleEventGivesLnR0) {
    // The rate bg equals R0 of set 0, so the core with a varying background has to agree with the
    // constant one.
    const double t = 0.0, m = 0.7, bg = 0.8;
    EtasFitState s = HandState(kSets[0], 1);
    s.n = 1;
    s.t = &t;
    s.m = &m;
    s.bg = &bg;
    // With a window of length 0 the integral of the intensity vanishes, and a first event has no
    // predecessors to trigger it. What remains is the logarithm of the background at that event.
    s.T = 0.0;
    s.tLast = 0.0;
    const double lnR0 = -0.22314355131421; // ln 0.8 (etas_reference.py objectives)
    double g[8] = {};
    int flag = 0;
    EXPECT_NEAR(EtasLogLik(s), lnR0, 1e-14);
    EXPECT_NEAR(EtasVaryingLogLik(s), lnR0, 1e-14);
    EXPECT_NEAR(EtasLogLikGrad(s, g, &flag), lnR0, 1e-14);
    EXPECT_NEAR(EtasTrendLogLikGrad(s, g, &flag), lnR0, 1e-14);
    // At time 0 the sine term is 0 and the cosine term adds B1 = 0.1, giving ln 0.9 instead of ln
    // 0.8. The null gradient asks for the value alone.
    EXPECT_NEAR(EtasPeriodicLogLikGrad(s, nullptr, &flag), std::log(0.8 + 0.1), 1e-14); // B1 cos 0
    EXPECT_NEAR(EtasInjectionLogLikGrad(s, nullptr, &flag), lnR0, 1e-14);
}

TEST(EtasCores, NonPositiveIntensityCostsTenBillion) {
    EtasFitState s = HandState(kSets[0], 1);
    s.bg = nullptr;
    // The zero belongs to the first event, which has no earlier event to add to its intensity, so
    // the intensity is exactly 0. A zero later in the array would be lifted above 0 by the
    // triggered part.
    const double bg[8] = {0.0, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2};
    s.bg = bg;
    const double withZero = EtasVaryingLogLik(s);
    // The penalty of 1e10 stands in for the logarithm of 0. The 1 % margin on each side absorbs
    // the ordinary terms of the other events, which are tiny beside it.
    EXPECT_LT(withZero, -0.99e10);
    EXPECT_GT(withZero, -1.01e10);
}

TEST(EtasCores, GradientsMatchCentralDifferences) {
    // ln L and its derivatives in the fit variables (etas_reference.py gradients); set 1 has p = 1.
    struct Case {
        int set, model;
        // Links to the objective table: for set 0 and model 13, -2 * -21.1783160020051 + 10 =
        // 52.3566320, the value expected there.
        double lnL;
        // The entries start with R0, K0, alfa, p, c, and then come the model's own extras: p1 to
        // p3 for 14, A1 and B1 for 19, A1 for 20. The derivatives are with respect to the fit
        // variables, so square roots are already accounted for.
        std::vector<double> grad;
    };
    const Case cases[] = {
        {0,
         13,
         -21.1783160020051,
         {-2.32112023397, -90.2498101373, -47.9999121087, -79.4579809944, 90.031311975}},
        {0,
         14,
         -21.4754149598332,
         {-2.71874219155, -91.1876082442, -48.4614100053, -79.2875447581, 90.1034562727, -1.44174841576,
          -0.896026990027, -0.589217722258}},
        {0,
         19,
         -21.1278731770662,
         {-2.62722549671, -89.8445530009, -47.7505336741, -79.2066637103, 89.8907275259, 0.623545360234,
          -0.707593744309}},
        {0,
         20,
         -21.5882578893108,
         {-2.8529887599, -91.4964019238, -48.4975205274, -79.5536814719, 90.2243734249, -1.92977207245}},
        {1,
         13,
         -6.51291612195322,
         {-1.63553161443, -5.57200963067, -0.942948713512, -0.0622784488424, 0.956677200126}},
        {1,
         14,
         -6.38116558783001,
         {-1.02598646497, -5.1302503608, -0.863215698654, -0.104089776087, 0.909444631025, -0.725940586532,
          -0.434944455607, -0.234391360188}},
        {1,
         19,
         -6.04611155092632,
         {-1.77853074072, -5.41470759883, -0.869345874888, -0.206283707582, 1.00191414103, -0.331946634136,
          1.46434309403}},
        {1,
         20,
         -6.66074510082716,
         {-2.18344786232, -5.96348881254, -1.01322818913, -0.0222894309676, 0.997459916485, -1.41760051968}},
    };
    for (const Case& c : cases) {
        const EtasFitState s = HandState(kSets[c.set], 0);
        double g[8] = {};
        int flag = 0;
        double v = 0;
        // Calls the cores directly, without the wrapper's factor -2 and penalty; the default
        // branch is model 20.
        switch (c.model) {
        case 13:
            v = EtasLogLikGrad(s, g, &flag);
            break;
        case 14:
            v = EtasTrendLogLikGrad(s, g, &flag);
            break;
        case 19:
            v = EtasPeriodicLogLikGrad(s, g, &flag);
            break;
        default:
            v = EtasInjectionLogLikGrad(s, g, &flag);
            break;
        }
        const std::string what = "set " + std::to_string(c.set) + " model " + std::to_string(c.model);
        ExpectRelative(v, c.lnL, 1e-12, what);
        // The value must match to 1e-12, but the gradient only to 1e-6, because its reference
        // comes from central differences, which lose digits to step size and cancellation.
        for (size_t i = 0; i < c.grad.size(); ++i)
            ExpectRelative(g[i], c.grad[i], 1e-6, what + " entry " + std::to_string(i));

        // The wrapper gives -2 times the entries of its own variables, in variable order.
        for (const ModelVars& mv : kModels) {
            if (mv.model != c.model)
                continue;
            // Evaluate needs a state it may change, so the wrapper gets its own copy of the set
            // while s stays const.
            EtasFitState w = HandState(kSets[c.set], 0);
            double wg[8] = {};
            Evaluate(w, c.model, Variables(w, mv.vars), wg);
            // The 2k penalty is constant and drops out of the derivative. For set 0 and model 13
            // the first entry becomes -2 * -2.32112 = 4.64224.
            for (size_t i = 0; i < c.grad.size(); ++i)
                ExpectRelative(wg[i], -2 * c.grad[i], 1e-6, what + " wrapper entry " + std::to_string(i));
        }
    }
}

TEST(EtasCores, ManyEventsRunTheParallelLoops) {
    // 1500 events: the event loops split over the threads (etas_reference.py large).
    std::vector<double> t(1500), m(1500);
    for (int i = 0; i < 1500; ++i) {
        // The sine shifts a gap by at most 0.192, so neighbouring events stay between about 0.31
        // and 0.69 apart and the times remain in ascending order.
        t[i] = 0.5 * i + 0.2 * std::sin(i);
        m[i] = 0.3 * (i % 5);
    }
    EtasFitState s = HandState(kSets[0], 1);
    s.n = 1500;
    s.t = t.data();
    s.m = m.data();
    // The first time is 0, so T and tLast have the same value, as in the hand events.
    s.T = t.back() - t.front();
    s.tLast = t.back();
    s.R0 = 0.5;
    s.K0 = 0.02;
    s.alfa = 1.0;
    s.c = 0.01;
    s.p = 1.2;
    const double lnL = -1204.40680332713;
    double g[8] = {};
    int flag = 0;
    // An absolute 1e-9 on a value of about 1204 leaves room for partial sums being added in a
    // different order between runs with several threads.
    EXPECT_NEAR(EtasLogLik(s), lnL, 1e-9);
    EXPECT_NEAR(EtasLogLikGrad(s, g, &flag), lnL, 1e-9);
    // A constant array equal to R0 = 0.5 turns the varying background into the constant one, so
    // the same reference value applies.
    std::vector<double> bg(1500, 0.5);
    s.bg = bg.data();
    EXPECT_NEAR(EtasVaryingLogLik(s), lnL, 1e-9);
}

TEST(EtasCores, WrappersMoveTheirEntriesIntoVariableOrder) {
    // Model 8 (R0, K0, p) and 9 (R0, K0, alfa, p) from the full gradient of set 0 (see above).
    const double full[5] = {-2.32112023397, -90.2498101373, -47.9999121087, -79.4579809944, 90.031311975};
    EtasFitState s = HandState(kSets[0], 0);
    double g[8] = {};
    Evaluate(s, 8, Variables(s, {vR, vK, vP}), g);
    // The core stores p at position 3 of the full gradient, but p is the third variable of model 8
    // and must arrive at position 2. A wrapper that forgot to move it would leave the alfa
    // derivative there, -2 * -48.0 instead of -2 * -79.5.
    EXPECT_NEAR(g[2], -2 * full[3], 1e-5);
    Evaluate(s, 9, Variables(s, {vR, vK, vA, vP}), g);
    EXPECT_NEAR(g[2], -2 * full[2], 1e-5);
    EXPECT_NEAR(g[3], -2 * full[3], 1e-5);
    double r0k[8] = {};
    int flag = 0;
    // Two variables, so the penalty is 4 and the value 42.3566320 + 4 = 46.3566320. The
    // derivatives of the three held parameters are not among the entries checked.
    std::vector<double> x = Variables(s, {vR, vK});
    const double v = AicEtasR0K(s, x.data(), r0k, &flag);
    EXPECT_NEAR(v, -2 * -21.1783160020051 + 4, 1e-9);
    EXPECT_NEAR(r0k[0], -2 * full[0], 1e-5);
    EXPECT_NEAR(r0k[1], -2 * full[1], 1e-5);
    // Without the gradient path no entry is written.
    EtasFitState free = HandState(kSets[0], 1);
    // The sentinel 7 shows whether the gradient-free path writes into the buffer it was given.
    double untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    Evaluate(free, 13, Variables(free, {vR, vK, vA, vP, vC}), untouched);
    EXPECT_EQ(untouched[0], 7.0);
}

// ---- Fit ----

namespace {

// 60 events on [0, 30]: a Poisson-like catalogue without clusters (fixed, irregular spacing).
Catalogue Steady() {
    Catalogue c;
    double t = 0.0;
    for (int i = 0; i < 60; ++i) {
        c.t.push_back(t);
        c.m.push_back(0.1 * (i % 7));
        // Gaps vary between 0.2 and 0.8, so times increase strictly and no two events coincide.
        // Starting at 0 also means that Load leaves the times unshifted.
        t += 0.5 + 0.3 * std::sin(1.3 * i);
    }
    return c;
}

// Events whose rate falls as (1 - u)^3 over the window: t_i = T (1 - (1 - i / (n - 1))^(1/4)).
Catalogue Trending() {
    Catalogue c;
    for (int i = 0; i < 80; ++i) {
        // The first gap is 0.13 and the last runs from about 26.6 to 40, so the rate drops steeply
        // towards the end of the window. The final event falls exactly on 40.
        c.t.push_back(40.0 * (1.0 - std::pow(1.0 - i / 79.0, 0.25)));
        c.m.push_back(0.2);
    }
    return c;
}

} // namespace

TEST(EtasFit, PoissonModelInClosedForm) {
    const Catalogue c = Steady();
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 0;
    const double n = se.count, T = se.times[se.last] - se.times[se.first];
    // The log-likelihood of a constant rate is n ln R0 - R0 T, which peaks at R0 = n / T.
    // Inserting that gives n ln(n / T) - n, and one fitted variable adds 2.
    const double expectedAic = -2 * (n * std::log(n / T) - n) + 2;
    for (int method : {1, 2, 5}) {
        se.method = method;
        // The object is reused for the three methods, so the start is put back to 30 % of the
        // solution before each fit. Without that the second method would begin at the answer of
        // the first.
        se.params.R0 = 0.3 * n / T;
        const double aic = se.Fit(1, 1);
        EXPECT_NEAR(se.params.R0, n / T, 1e-4 * n / T) << "method " << method;
        EXPECT_NEAR(aic, expectedAic, 1e-6) << "method " << method;
        EXPECT_EQ(se.params.aic, aic);
        // This is the background share in percent: the events expected from the background, R0 T,
        // over the n observed. At the optimum R0 T = n, hence 100.
        EXPECT_NEAR(se.params.fs, 100.0 * se.params.R0 * T / n, 1e-9);
        EXPECT_NEAR(se.params.fs, 100.0, 1e-2);
        // After a fit with a constant background the per-event array carries the fitted R0.
        EXPECT_EQ(se.params.bgRate[5], se.params.R0);
    }
}

TEST(EtasFit, SearchBoxHoldsTheStartOfTheBoxedMethods) {
    // The start R0 = n/T is the maximum-likelihood rate: SPSA and the grid scan must be able to keep it.
    const Catalogue c = Steady();
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 0;
    const double n = se.count, T = se.times[se.last] - se.times[se.first];
    const double x0 = std::sqrt(n / T);
    // The box for the square-root variable runs from 0.01 x0 to 2 x0. Its 40 steps are 0.04975 x0
    // wide, and a scan can miss the start by up to that much because x0 need not be a grid point.
    const double scanStep = (2 * x0 - 0.01 * x0) / 40; // 20 steps on each side, in sqrt R0
    for (int method : {3, 9}) {
        se.method = method;
        // Set for each method, since the previous fit has left its own result in the object.
        se.params.R0 = n / T;
        se.Fit(1, 1);
        EXPECT_NEAR(std::sqrt(se.params.R0), x0, scanStep) << "method " << method;
    }
}

TEST(EtasFit, GridScanMovesAZeroStartedTrend) {
    // A zero start gets a box as wide as the background's own instead of [0, 0]. The scan holds R0 at
    // the top of its box while it scans p1, and there a falling trend pays.
    const Catalogue c = Trending();
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 1;
    se.method = 9;
    ASSERT_EQ(se.params.p1, 0.0);
    int flag = 0;
    // Saved before fitting, in the variable order of model 1: the square root of R0, then p1 to p3
    // at 0.
    double start[4] = {std::sqrt(se.params.R0), 0, 0, 0};
    // Evaluates without minimising, which loads fitState with this catalogue; the objective on the
    // next line needs it.
    se.Fit(0, 0);
    const double startAic = EtasObjective(se.fitState, 1)(start, nullptr, &flag);
    const double aic = se.Fit(1, 1);
    EXPECT_LT(se.params.p1, 0.0);
    EXPECT_LT(aic, startAic);
}

TEST(EtasFit, NegativeStartsGetAnOrderedBox) {
    const Catalogue c = Trending();
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 1;
    // Doubling -0.5 gives -1 and halving gives -0.25, so for a negative start the factor 2
    // produces the lower end. If the ends were not put in order, the box would be empty.
    se.params.p1 = -0.5;
    se.method = 3;
    se.Fit(1, 0);
    // SPSA never leaves the box [2 x, 0.5 x] of a negative start.
    EXPECT_GE(se.params.p1, -1.0);
    EXPECT_LE(se.params.p1, -0.25);
}

TEST(EtasFit, SimulatedCatalogueRecoversItsParameters) {
    const Catalogue c = ReadSimulated();
    // Stops here if the data file is missing or cut short, because ReadSimulated itself reports
    // nothing.
    ASSERT_EQ(c.t.size(), 338u);
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 13;
    se.method = 1;
    // Load has set R0 to the events per unit of time, which counts triggered events as background;
    // the fit begins at half of that. These values match the start of the reference minimisation,
    // so they belong together with the expected AIC.
    se.params.R0 /= 2;
    se.params.K0 = 0.01;
    se.params.alfa = 1.5;
    se.params.p = 1.1;
    se.params.c = 0.05;
    const double aic = se.Fit(1, 1);
    // scipy Powell and Nelder-Mead from the same start: 554.9457236 (etas_reference.py fit).
    EXPECT_NEAR(aic, 554.9457236, 2e-3);
    // Truth R0 0.5, K0 0.02, alfa 1, c 0.01, p 1.2; standard errors 0.068, 0.0081, 0.18, 0.0122, 0.23.
    EXPECT_NEAR(se.params.R0, 0.5, 3 * 0.0682798);
    // Three standard errors around the simulated truth. One catalogue does not reproduce its
    // parameters exactly: the reference minimum has p = 1.391 against the true 1.2, inside the
    // allowed 0.68.
    EXPECT_NEAR(se.params.K0, 0.02, 3 * 0.00814389);
    EXPECT_NEAR(se.params.alfa, 1.0, 3 * 0.178026);
    EXPECT_NEAR(se.params.c, 0.01, 3 * 0.0122219);
    EXPECT_NEAR(se.params.p, 1.2, 3 * 0.227859);
    // The scipy minimum itself: R0 0.49960, K0 0.021093, alfa 0.99869, p 1.39142, c 0.020162.
    EXPECT_NEAR(se.params.R0, 0.4996018, 2e-3);
    // These narrow limits compare with the reference optimum rather than the truth, and so test
    // the minimiser instead of the sample.
    EXPECT_NEAR(se.params.alfa, 0.99869236, 1e-2);
    EXPECT_NEAR(se.params.p, 1.3914202, 2e-2);
    EXPECT_GT(se.params.fs, 0.0);
    EXPECT_LT(se.params.fs, 100.0);
}

TEST(EtasFit, VariableMetricUsesTheAnalyticGradient) {
    const Catalogue c = ReadSimulated();
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 13;
    // Method 0 needs derivatives, and model 13 has a gradient core. The fit begins at the values
    // Load sets, yet has to reach the same minimum, with a limit ten times wider than for method
    // 1.
    se.method = 0;
    const double aic = se.Fit(1, 1);
    EXPECT_NEAR(aic, 554.9457236, 2e-2);
}

TEST(EtasFit, MethodsThatDoNotMinimiseEvaluateTheStart) {
    const Catalogue c = Steady();
    struct Case {
        int model, method;
    };
    // Methods 4, 6, 7, 8 minimise nothing; method 0 is refused for objectives without a gradient.
    const Case cases[] = {{13, 4}, {13, 6}, {13, 7}, {13, 8}, {0, 0}, {6, 0}, {11, 0}, {2, 0}};
    for (const Case& k : cases) {
        QZ_SelfExcite se;
        Load(se, c);
        se.params.model = k.model;
        // Moves R0 off its starting value so that a method which did minimise would have somewhere
        // to go and would change the value.
        se.params.R0 *= 0.7;
        se.method = k.method;
        const EtasParameters before = se.params;
        // The reference value comes first, from a call that does not minimise; the second call
        // then requests a fit and must return the same number.
        const double evaluated = se.Fit(0, 0);
        const double fitted = se.Fit(1, 1);
        EXPECT_NEAR(fitted, evaluated, 1e-12 * std::fabs(evaluated))
            << "model " << k.model << " method " << k.method;
        // Only the round trip through the square-root variables.
        EXPECT_NEAR(se.params.R0, before.R0, 1e-14 * before.R0);
        // Taking the root and squaring again may change the last bit, hence a relative 1e-14 and
        // not equality.
        EXPECT_NEAR(se.params.K0, before.K0, 1e-14 * before.K0);
    }
}

TEST(EtasFit, EvaluationOnlyStillFillsTheResults) {
    const Catalogue c = Steady();
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 6;
    const double v = se.Fit(0, 1);
    EXPECT_EQ(se.params.aic, v);
    EXPECT_DOUBLE_EQ(se.params.fs, 100.0); // model 6 has no triggered count
    // Transformed time counts from the first event of the fit window, so it is 0 there and has
    // grown by the last event.
    EXPECT_EQ(se.index[se.first], 0.0);
    EXPECT_GT(se.index[se.count - 1], 0.0);
    EXPECT_EQ(se.params.bgRate[0], se.params.R0);
}

// Models 10-12 fit on the background array as it is: filling it with R0 afterwards would put a
// constant under the fitted parameters and the background percentage.
TEST(EtasFit, VaryingBackgroundModelsKeepTheirArray) {
    const Catalogue c = Steady();
    for (int model : {10, 11, 12}) {
        QZ_SelfExcite se;
        Load(se, c);
        se.params.model = model;
        // A different rate for each event, written after Load has given the array its size. Any
        // constant written over it would fail for nearly all events.
        for (int i = 0; i < se.count; ++i)
            se.params.bgRate[i] = 0.5 + 0.001 * i;
        se.Fit(0, 1);
        for (int i = 0; i < se.count; ++i)
            ASSERT_EQ(se.params.bgRate[i], 0.5 + 0.001 * i) << model << " " << i;
    }
}

TEST(EtasFit, EmptyObjectFitsNothing) {
    QZ_SelfExcite se;
    EXPECT_EQ(se.Fit(1, 1), 0.0);
    // Null arrays go together with a length of 0. Both the object that was never loaded and the
    // one loaded with nothing must return 0.
    se.SetCatalog(0, 1, nullptr, nullptr, nullptr, 0, 0, 0, 1);
    EXPECT_EQ(se.count, 0);
    EXPECT_EQ(se.Fit(1, 1), 0.0);
}

TEST(EtasFit, TwoObjectsShareNoFitState) {
    const Catalogue a = Steady(), b = Trending();
    QZ_SelfExcite first, second;
    Load(first, a);
    Load(second, b);
    first.params.model = second.params.model = 0;
    // Fills the first object's fitState without moving its parameters.
    first.Fit(0, 0);
    // The first object's objective still sees its own catalogue after the second one has fitted.
    const ObjectiveFunction objective = EtasObjective(first.fitState, 0);
    double x = std::sqrt(first.params.R0);
    int flag = 0;
    const double before = objective(&x, nullptr, &flag);
    // A full minimisation evaluates its objective many times, so any storage shared between the
    // two objects would be overwritten here.
    second.Fit(1, 1);
    // Exact equality is meant: the same state and the same x must reproduce the same value.
    EXPECT_EQ(objective(&x, nullptr, &flag), before);
    // The state points into the vector of the object and holds no copy, so it is valid only until
    // times is resized or destroyed.
    EXPECT_EQ(first.fitState.t, first.times.data());
    EXPECT_EQ(first.fitState.n, first.count);
}

// ---- Transformed time ----

TEST(EtasTransformedTime, ModelsThatLeaveTheIndexAlone) {
    const Catalogue c = Steady();
    for (int model : {3, 5, 10}) {
        QZ_SelfExcite se;
        Load(se, c);
        // Setting the window renumbers index to the event's position minus 5, so event 0 has -5
        // and event 5 has 0. For the models listed, a later evaluation must leave exactly those
        // numbers.
        se.SetFitWindow(5, 40);
        se.params.model = model;
        se.Fit(0, 0);
        for (int i = 0; i < se.count; ++i)
            ASSERT_EQ(se.index[i], i - 5) << "model " << model;
    }
}

TEST(EtasTransformedTime, PointValuesAgreeWithTheIndex) {
    const Catalogue c = ReadSimulated();
    for (int model : {0, 1, 2, 4, 9, 13, 14}) {
        QZ_SelfExcite se;
        Load(se, c);
        // Leaves 20 events before the window and 37 after it, so the transformed time is also
        // tested outside the fitted range, where it is negative before the first event.
        se.SetFitWindow(20, 300);
        se.params.model = model;
        // The trend and kernel coefficients are made non-zero so that their integrals contribute
        // in models 1, 2, 4 and 14; the models without them ignore the values.
        se.params.p1 = 0.05;
        se.params.p2 = -0.02;
        se.params.a0 = 0.3;
        se.Fit(0, 1);
        // tau_first leaves through single precision.
        EXPECT_NEAR(se.index[se.first], 0.0, 1e-7 * std::max(1.0, std::fabs(se.index[se.count - 1])));
        // The events picked are the very first, one before the window, both ends of it, the one
        // just inside, one in the middle and the last of the 338.
        for (int i : {0, 10, 20, 21, 150, 300, 337})
            EXPECT_NEAR(se.TransformedTimeAt(se.times[i]), se.index[i],
                        1e-5 * std::max(1.0, std::fabs(se.index[i])))
                << "model " << model << " event " << i;
    }
}

TEST(EtasTransformedTime, PoissonTimesScaleWithTheRate) {
    const Catalogue c = Steady();
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 0;
    // R0 is given by hand and must survive the call, which only evaluates. The integral of a
    // constant rate is 2 t from the first event at 0, so 3.25 maps to 6.5 between two events as
    // well.
    se.params.R0 = 2.0;
    se.Fit(0, 0);
    for (int i = 0; i < se.count; ++i)
        EXPECT_NEAR(se.index[i], 2.0 * se.times[i], 1e-12);
    EXPECT_NEAR(se.TransformedTimeAt(3.25), 6.5, 1e-12);
}

// ---- Grid search over c ----

TEST(EtasGridSearchC, OneValueFitsOnceAndKeepsThatResult) {
    const Catalogue c = ReadSimulated();
    QZ_SelfExcite reference;
    Load(reference, c);
    reference.params.model = 9;
    // Model 9 holds c during its fit, which is why a search from outside can vary it. This direct
    // fit at c = 0.02 is what the one-value grid has to reproduce.
    reference.params.c = 0.02;
    const double direct = reference.Fit(1, 1);

    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 9;
    QZ_MultiVarObj table;
    // The text gives start, end and step. Equal start and end leave a single value, so the table
    // has one row whatever the step.
    se.GridSearchC("c=0.02,0.02,0.01", &table);
    EXPECT_EQ(se.params.c, 0.02);
    // The reductions may add their partial sums in another order.
    EXPECT_NEAR(se.params.aic, direct, 1e-9 * direct);
    EXPECT_NEAR(se.params.K0, reference.params.K0, 1e-6 * reference.params.K0);
    ASSERT_EQ(table.columnsInUse, 6);
    ASSERT_EQ(table.rowsInUse, 1);
    EXPECT_EQ(table.titles[0], "ETAS grid search for c");
    EXPECT_EQ(table.titleCount, 1);
    double** data = table.GetData();
    // Column 0 holds c, column 1 R0 and column 5 the AIC of that row's fit.
    EXPECT_EQ(data[0][0], 0.02);
    EXPECT_EQ(data[1][0], se.params.R0);
    EXPECT_EQ(data[5][0], se.params.aic);
    EXPECT_EQ(table.GetVars()[3].max, 3.0);
}

TEST(EtasGridSearchC, KeepsTheBestOfSeveral) {
    const Catalogue c = ReadSimulated();
    QZ_SelfExcite se;
    Load(se, c);
    se.params.model = 9;
    QZ_MultiVarObj table;
    // The form *=10 multiplies instead of adding: 0.001, 0.01, 0.1 and 1 make four rows.
    se.GridSearchC("c=0.001,1,*=10", &table);
    ASSERT_EQ(table.rowsInUse, 4);
    double** data = table.GetData();
    int best = 0;
    // The strict comparison keeps the earlier row on a tie.
    for (int k = 1; k < 4; ++k)
        if (data[5][k] < data[5][best])
            best = k;
    // The object must end with the parameters of the best row, not with those of the last c tried.
    EXPECT_EQ(se.params.c, data[0][best]);
    EXPECT_EQ(se.params.aic, data[5][best]);
    EXPECT_EQ(table.GetVars()[0].logMode, kLogDecimal);
}

// ---- Catalogue and record ----

TEST(EtasCatalogue, SetCatalogEdgeCases) {
    const double t[8] = {10, 11, 12.5, 13, 14, 16, 17, 20};
    const double m[8] = {2.0, 0.5, 1.0, 3.0, 0.9, 1.5, 2.5, 0.2};
    const double v[8] = {0, 90, -180, 0, 0, 0, 0, 0};
    QZ_SelfExcite se;
    // Mc filters the input, so it has to be in place before the catalogue is set. An event exactly
    // at 1.0 is kept, with magnitude 0.
    se.params.Mc = 1.0f;
    // Window 2 .. 6 of the input; below Mc: 1, 4, 7. Kept: 0, 2, 3, 5, 6; first = 1 (input 0).
    se.SetCatalog(100.0, 3600.0, t, m, v, 8, 2, 6, 0);
    ASSERT_EQ(se.count, 5);
    EXPECT_EQ(se.params.n, 5);
    EXPECT_EQ(se.first, 1);
    EXPECT_EQ(se.last, 4);
    EXPECT_EQ(se.times[se.first], 0.0);
    // Times count from the first event inside the window, which is input 2 at 12.5. The event kept
    // before it, at 10, therefore gets -2.5.
    EXPECT_EQ(se.times[0], -2.5);
    EXPECT_EQ(se.magnitudes[1], 0.0); // exactly at Mc
    EXPECT_EQ(se.inputIndex[2], 3);
    EXPECT_NEAR(se.angles[1], 0.0, 1e-15);               // -180 + 180
    EXPECT_NEAR(se.angles[0], 3.141592653589793, 1e-15); // 0 + 180
    EXPECT_EQ(se.index[0], -1.0);
    EXPECT_EQ(se.index[4], 3.0);
    // The time unit is 3600 s, so 12.5 units are 12.5 / 24 of a day after day 100.
    EXPECT_NEAR(se.startDay, 100.0 + 12.5 / 24.0, 1e-12);
    // The rate uses the window alone: kept events 1 to 4, four of them, over 17 - 12.5 = 4.5.
    EXPECT_NEAR(se.params.R0, 4.0 / 4.5, 1e-12);
    // Positions outside the catalogue give 0 instead of reading past the array. Position 4 is
    // input 6, so 2.5 - 1.0 = 1.5.
    EXPECT_EQ(se.GetMagnitude(-1), 0.0);
    EXPECT_EQ(se.GetMagnitude(se.count), 0.0);
    EXPECT_EQ(se.GetMagnitude(4), 1.5);

    // winFirst >= winLast fits everything kept.
    se.SetCatalog(0.0, 86400.0, t, m, v, 8, 5, 5, 1);
    EXPECT_EQ(se.first, 0);
    EXPECT_EQ(se.last, 4);
    EXPECT_EQ(se.times[0], 0.0);
    // With the whole kept catalogue in the window there are five events between 10 and 17. The
    // input at 20 does not count, as it lies below Mc.
    EXPECT_NEAR(se.params.R0, 5.0 / 7.0, 1e-12);
    EXPECT_NEAR(se.params.K0, se.params.R0 / 100, 1e-15); // reset
    EXPECT_EQ(se.params.alfa, 2.0);

    // Out-of-range window positions are clamped.
    se.SetCatalog(0.0, 86400.0, t, m, v, 8, -5, 50, 0);
    EXPECT_EQ(se.first, 0);
    EXPECT_EQ(se.last, 4);

    // A window without an event at Mc: the whole kept catalogue.
    se.SetCatalog(0.0, 86400.0, t, m, v, 8, 4, 4 + 0, 0);
    se.SetCatalog(0.0, 86400.0, t, m, v, 8, 7, 7, 0);
    EXPECT_EQ(se.first, 0);
    const double low[3] = {0.1, 0.2, 0.3};
    // Every magnitude is below Mc, so filtering leaves an empty catalogue even though the input is
    // not empty.
    se.SetCatalog(0.0, 86400.0, t, low, v, 3, 0, 2, 0);
    EXPECT_EQ(se.count, 0);
}

TEST(EtasCatalogue, FitWindowAndReversal) {
    const double t[5] = {0, 1, 3, 6, 10};
    const double m[5] = {1.5, 2.0, 1.25, 3.0, 1.0};
    QZ_SelfExcite se;
    se.SetCatalog(0.0, 86400.0, t, m, nullptr, 5, 0, 4, 0);
    // These are positions in the kept catalogue, not in the input. Only the window and the index
    // move; times keep the origin set by SetCatalog.
    se.SetFitWindow(1, 3);
    EXPECT_EQ(se.first, 1);
    EXPECT_EQ(se.last, 3);
    EXPECT_EQ(se.index[0], -1.0);
    EXPECT_EQ(se.times[1], 1.0); // not shifted again
    se.SetFitWindow(3, 3);
    EXPECT_EQ(se.first, 0);
    EXPECT_EQ(se.last, 4);
    // Positions beyond the ends are clamped to 0 and 4, and the equal pair above likewise selects
    // everything.
    se.SetFitWindow(-2, 99);
    EXPECT_EQ(se.first, 0);
    EXPECT_EQ(se.last, 4);

    se.ReverseTime();
    // Each time becomes 10 - t and the order flips, so the times ascend again: 6 turns into 4 and
    // moves from position 3 to 1. The magnitudes follow their events, here relative to a threshold
    // of 1.
    const double expectedT[5] = {0, 4, 7, 9, 10};
    const double expectedM[5] = {0.0, 2.0, 0.25, 1.0, 0.5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(se.times[i], expectedT[i]);
        EXPECT_EQ(se.magnitudes[i], expectedM[i]);
        EXPECT_EQ(se.index[i], i);
        // The link back to the input has to flip too, or a reversed event would point at the wrong
        // input row.
        EXPECT_EQ(se.inputIndex[i], 4 - i);
    }
    // Through single precision: 0.1 is not kept exactly.
    const double ft[2] = {0.0, 0.1};
    const double fm[2] = {1.0, 1.0};
    se.SetCatalog(0.0, 86400.0, ft, fm, nullptr, 2, 0, 1, 0);
    se.ReverseTime();
    EXPECT_EQ(se.times[1], static_cast<double>(0.1f));
}

TEST(EtasRecord, ConstructorAndPresets) {
    QZ_SelfExcite se;
    EXPECT_EQ(se.timeUnitLabel, "day");
    EXPECT_EQ(se.distanceUnitLabel, "km");
    EXPECT_EQ(se.method, 1);
    EXPECT_EQ(se.params.model, 13);
    EXPECT_EQ(se.params.p, 1.123);
    EXPECT_EQ(se.params.tolerance, 1e-6);
    EXPECT_EQ(se.modelCount, 21);

    struct Preset {
        int preset;
        double R0, K0, alfa, A1;
        float Mc;
        double s1, s2, s4, s12;
    };
    const double pi = 3.141592653589793;
    const Preset presets[] = {
        {0, 1.0, 0.04, 2.3, 0.02, 2.5f, 2.5, 6.5, 10.0, pi / 2},
        {1, 20.0, 0.02, 1.3, 0.0, 1.0f, 1.0, 6.0, 5.0, pi / 2},
        {2, 500.0, 0.02, 1.0, 0.0, 0.5f, 0.5, 5.0, 1.0, pi / 3},
    };
    for (const Preset& p : presets) {
        EtasParameters r;
        // Non-zero values are planted first, so the later checks for 0 prove that the initialiser
        // clears the fields rather than leaving them alone.
        r.beta = 9;
        r.tolerance = 9;
        InitEtasParameters(r, p.preset);
        EXPECT_EQ(r.R0, p.R0);
        EXPECT_EQ(r.K0, p.K0);
        EXPECT_EQ(r.alfa, p.alfa);
        EXPECT_EQ(r.A1, p.A1);
        EXPECT_EQ(r.Mc, p.Mc);
        EXPECT_EQ(r.s1, p.s1);
        EXPECT_EQ(r.s2, p.s2);
        EXPECT_EQ(r.s4, p.s4);
        EXPECT_NEAR(r.s12, p.s12, 1e-15);
        EXPECT_EQ(r.c, 0.05);
        EXPECT_EQ(r.p, 1.0);
        EXPECT_EQ(r.period, 1.0);
        EXPECT_EQ(r.period2, 0.5);
        EXPECT_EQ(r.s3, 0.001);
        EXPECT_EQ(r.s7, 3652.0);
        EXPECT_EQ(r.s9, 2000);
        EXPECT_EQ(r.s10, 100);
        EXPECT_NEAR(r.s11, pi / 4, 1e-15);
        EXPECT_EQ(r.beta, 0.0); // cleared
        EXPECT_EQ(r.tolerance, 0.0);
        // A fresh record has no background array, so code that gets one must supply the array
        // before indexing it.
        EXPECT_EQ(r.bgRate, nullptr);
    }
}

TEST(EtasRecord, ReportOfEveryModel) {
    // Python's printf formatting of the same record (etas_reference.py reports).
    const char* const expected[21] = {
        "00:Poison(R0)\nN=123 (M>=2.5)\np0=0.123456(45.7)AIC=1234.567800",
        "01:Trend(R0,p1,p2,p3)\nN=123 (M>=2.5)\np0=0.123456(45.7), p1=0.250000, p2=-0.500000, "
        "p3=0.125000\nAIC=1234.567800",
        "02:SE(R0,a0,b)\nN=123 (M>=2.5)\np0=0.123456(45.7), a0=1.500000, beta=2.250000\nAIC=1234.567800",
        "03:SE(R0,a0,a1,b)\nN=123 (M>=2.5)\np0=0.123456(45.7), a0=1.500000, a1=0.750000, beta=2.250000. "
        "\nAIC=1234.567800",
        "04:T+SE(R0,p1,p2,p3,a0,b)\nN=123 (M>=2.5)\np0=0.123456(45.7), p1=0.250000, p2=-0.500000, "
        "p3=0.125000\n, a0=1.500000, beta=2.250000\nAIC=1234.567800",
        "05:T+SE(R0,p1,p2,p3,a0,a1,b)\nN=123 (M>=2.5)\np0=0.123456(45.7), p1=0.250000, p2=-0.500000, "
        "p3=0.125000\n, a0=1.500000, a1=0.750000, beta=2.250000\nAIC=1234.567800",
        "06:ETAS(R0)|K,a,c,p\nN=123 (M>=2.5)\np0=0.123456(45.7), K0:=0.012300, alfa:=1.234, c:=0.01235, "
        "p:=1.10\nAIC=1234.567800",
        "07:ETAS(R0,K,a)|c,p\nN=123 (M>=2.5)\np0=0.123456(45.7), K0=0.012300, alfa=1.234, c:=0.01235, "
        "p:=1.10\nAIC=1234.567800",
        "08:ETAS(R0,K,p)|a,c\nN=123 (M>=2.5)\np0=0.123456(45.7), K0=0.012300, alfa:=1.234, c:=0.01235, "
        "p=1.10\nAIC=1234.567800",
        "09:ETAS(R0,K,a,p)|c\nN=123 (M>=2.5)\np0=0.123456(45.7), K0=0.012300, alfa=1.234, c:=0.01235, "
        "p=1.10\nAIC=1234.567800",
        "10:ETAS(K)|R0,a,c,p\nN=123 (M>=2.5)\np0=0.123456(45.7)AIC=1234.567800",
        "11:ETAS(K,a,p)|R0,c\nN=123 (M>=2.5)\np0:=0.123456(45.7), K0=0.012300, alfa=1.234, c:=0.01235, "
        "p=1.10\nAIC=1234.567800",
        "12:ETAS(K,a,c,p)|R0\nN=123 (M>=2.5)\np0:=0.123456(45.7), K0=0.012300, alfa=1.234, c=0.01235, "
        "p=1.10\nAIC=1234.567800",
        "13:ETAS(R0,K,a,c,p)\nN=123 (M>=2.5)\np0=0.123456(45.7), K0=0.012300, alfa=1.234, c=0.01235, "
        "p=1.10\nAIC=1234.567800",
        "14:ETAS(R0,p1,p2,p3,K,a,c,p)\nN=123 (M>=2.5)\np0=0.123456(45.7), p1=0.250000, p2=-0.500000, "
        "p3=0.125000\n, K0=0.012300, alfa=1.234, c=0.01235, p=1.10\nAIC=1234.567800",
        "15:ETAS(R0(Spline),K,a,c,p)\nN=123 (M>=2.5)\nRmd_0(t)(SPLINE), p0=45.7SPLINE:\n, K0=0.012300, "
        "alfa=1.234, c=0.01235, p=1.10\nAIC=1234.567800",
        "16:ETAS(R0(t),K,a,p)|c\nN=123 (M>=2.5)\nRmd_0(t), p0=45.7time-varying Rmd0:\n, K0=0.012300, "
        "alfa=1.234, c:=0.01235, p=1.10\nAIC=1234.567800",
        "17:ETAS(R0(t),K)|a,c,p\nN=123 (M>=2.5)\nRmd_0(t), p0=45.7time-varying Rmd0:\n, K0=0.012300, "
        "alfa:=1.234, c:=0.01235, p:=1.10\nAIC=1234.567800",
        "18:ETAS(R0(t),K,a,c,p)\nN=123 (M>=2.5)\nRmd_0(t), p0=45.7time-varying Rmd0:\n, K0=0.012300, "
        "alfa=1.234, c=0.01235, p=1.10\nAIC=1234.567800",
        "19:ETAS(R0, A1*Sin(wt)+B1Cos(wt),K,a,c,p)\nN=123 (M>=2.5)\np0=0.123456(45.7) + "
        "periodicity(A1=0.300000, B1=-0.200000):\n, K0=0.012300, alfa=1.234, c=0.01235, "
        "p=1.10\nAIC=1234.567800",
        "20:ETAS(R0, A1*[sqrt(t)-sqrt(t-T),K,a,c,p)\nN=123 (M>=2.5)\np0=0.123456(45.7) + "
        "injection(A1=0.300000):\n, K0=0.012300, alfa=1.234, c=0.01235, p=1.10\nAIC=1234.567800",
    };
    EtasParameters r;
    r.n = 123;
    r.Mc = 2.5f;
    r.R0 = 0.123456;
    r.fs = 45.67;
    r.p1 = 0.25;
    r.p2 = -0.5;
    r.p3 = 0.125;
    r.a0 = 1.5;
    r.a1 = 0.75;
    r.beta = 2.25;
    r.K0 = 0.0123;
    // The value lies just under the rounding half as a double and prints as 1.234, while c =
    // 0.012345 lies just above it and prints as 0.01235. Changing these inputs means regenerating
    // the expected texts.
    r.alfa = 1.2345;
    r.c = 0.012345;
    r.p = 1.0987;
    r.A1 = 0.3;
    r.B1 = -0.2;
    r.aic = 1234.5678;
    // In the texts of models 6 to 9 a := marks a parameter that was held and a plain = one that
    // was fitted. The loop also covers 15 to 18, which the objective table at the top does not
    // list.
    for (int model = 0; model < 21; ++model) {
        r.model = model;
        EXPECT_EQ(FormatEtasReport(r), expected[model]) << "model " << model;
        // The name must equal the report up to its first line break, so both have to change
        // together.
        EXPECT_STREQ(EtasModelName(model),
                     std::string(expected[model]).substr(0, std::string(expected[model]).find('\n')).c_str());
    }
    // One past the last model gives an empty string, not a null pointer.
    EXPECT_STREQ(EtasModelName(21), "");
    QZ_SelfExcite se;
    // The report follows the title directly, so the title has to bring its own line break.
    se.title = "Run 7\n";
    se.params = r;
    se.params.model = 10;
    std::string text;
    se.GetReport(text);
    EXPECT_EQ(text, std::string("Run 7\n") + expected[10]);
}
