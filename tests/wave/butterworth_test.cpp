#include "core/math_constants.h"
#include "wave/butterworth.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

namespace {

// The cascade's power response at normalised frequency f, straight from the section equation.
double PowerAt(const double* s, int count, double gain, double f) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f);
    std::complex<double> h(gain, 0.0);
    for (int j = 0; j < count; ++j) {
        const double* c = s + 4 * j;
        h *= (1.0 + z1 * (c[0] + z1 * c[1])) / (1.0 + z1 * (c[2] + z1 * c[3]));
    }
    return std::norm(h);
}

// Tolerance for power values that span many decades.
double Tol(double ref) {
    return 1e-7 + 1e-5 * std::fabs(ref);
}

// Reference powers from scipy.signal.butter + sosfreqz for the Butterworth function each design
// describes (order and -3 dB edges from the edges and tolerances); see tests/tools/iir_reference.py.
const double kFreqs[8] = {0.02, 0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.45};
const int kGridIndex[6] = {0, 50, 204, 409, 700, 1022};

struct DesignCase {
    const char* name;
    int type;
    float p[6];
    int order;
    int sections;
    double power[8];
    double gridPower[6];
    double gridPhaseLag[6];
};

const DesignCase kCases[] = {
    {"low-pass 0.1/0.2",
     0,
     {0, 0, 0.1f, 0.2f, 0.5f, 5.0f},
     3,
     2,
     {0.9999882148, 0.9970090922, 0.8172559841, 0.2312005878, 0.03454129643, 0.0007733950873, 6.191911182e-06,
      8.307038545e-08},
     {1, 0.9999558964, 0.8163190857, 0.03428409306, 0.0001311025613, 6.856346259e-20},
     {0.007356242543, 0.378239688, 1.767637934, -2.798126111, -2.025627738, -1.572075842}},
    {"high-pass 0.2/0.1 with default tolerances",
     1,
     {0.2f, 0.1f, 0, 0, 0, 0},
     3,
     2,
     {1.885642734e-06, 0.000479750559, 0.03454130458, 0.3472754271, 0.8172560206, 0.9951858278, 0.9999613018,
      0.9999994808},
     {3.961597719e-16, 7.056836291e-06, 0.03475070022, 0.8184092142, 0.9991811726, 1},
     {1.576216447, 1.848692828, 2.801419091, -1.762670437, -0.6223559904, -0.001736569531}},
    {"band-pass 0.1,0.2 stop 0.4",
     2,
     {0, 0.1f, 0.2f, 0.4f, 0.5f, 5.0f},
     2,
     2,
     {0.003126779818, 0.1557898751, 0.9571424806, 0.9999921487, 0.9571424631, 0.2161274233, 0.007113282741,
      0.0003743074542},
     {1.036031889e-09, 0.007791295283, 0.9575890133, 0.9565856484, 0.06188502167, 3.217399711e-12},
     {-3.133569171, -2.708872464, -0.6878299854, 0.6924395497, 2.374305243, 3.139698603}},
    {"band-pass 0.01,0.1 stop 0.2",
     2,
     {0, 0.01f, 0.1f, 0.2f, 0.5f, 5.0f},
     3,
     3,
     {0.9997366003, 0.9998124443, 0.8512493556, 0.210060596, 0.02719857322, 0.0005553878449, 4.331647927e-06,
      5.78270273e-08},
     {4.2101496e-08, 0.9999946806, 0.8502844415, 0.02698650777, 9.277436442e-05, 4.765515468e-20},
     {1.688828128, -0.2650297765, 1.682585006, -2.741782503, -1.999716772, -1.572000572}},
    {"band-stop 0.1,0.2 pass 0.3",
     3,
     {0, 0.1f, 0.2f, 0.3f, 0.5f, 5.0f},
     2,
     2,
     {0.9968499302, 0.8432285411, 0.04255318466, 7.793079071e-06, 0.04255320205, 0.7826087213, 0.992833947,
      0.9996228967},
     {0.999999999, 0.9921509443, 0.04210968333, 0.04310624085, 0.9376813839, 1},
     {0.008038429605, 0.4335673518, 2.455160662, -2.450561192, -0.7688618228, -0.001897578585}},
};

// The float edges of Design differ from the double edges of the reference by up to 1e-8 relative.
TEST(ButterworthDesign, ResponsesMatchScipy) {
    for (const DesignCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QZ_ButterworthFilter f;
        const float* p = c.p;
        ASSERT_EQ(f.Design(c.type, p[0], p[1], p[2], p[3], p[4], p[5]), c.sections);
        EXPECT_EQ(f.sectionCount, c.sections);
        EXPECT_EQ(f.order, c.order);
        EXPECT_EQ(f.type, c.type);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(f.designArgs[i], p[i]);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(PowerAt(f.sections.get(), f.sectionCount, f.gain, kFreqs[i]), c.power[i],
                        Tol(c.power[i]))
                << "at " << kFreqs[i];
        }
        ASSERT_NE(f.GetResponse(), nullptr);
        ASSERT_EQ(f.GetResponseCount(), 1024);
        for (int k = 0; k < 6; ++k) {
            const int i = kGridIndex[k];
            EXPECT_NEAR(f.GetResponse()[i], c.gridPower[k], Tol(c.gridPower[k])) << "point " << i;
            if (c.gridPower[k] > 1e-12) {
                EXPECT_NEAR(std::remainder(f.phaseResponse[i] - c.gridPhaseLag[k], 2.0 * kPi), 0.0, 1e-5)
                    << "point " << i;
            }
            EXPECT_LE(std::fabs(f.phaseResponse[i]), 3.1415926 + 1e-12);
        }
    }
}

TEST(ButterworthDesign, EdgeCasesOfTheOrderAndEdges) {
    QZ_ButterworthFilter f;
    // Edges given either way round.
    EXPECT_EQ(f.Design(1, 0.1f, 0.2f, 0, 0, 0.5f, 5.0f), 2);
    EXPECT_EQ(f.order, 3);
    // Tolerances 0 and 0 take the defaults 0.5 and 5.0.
    EXPECT_EQ(f.Design(0, 0, 0, 0.1f, 0.2f, 0, 0), 2);
    EXPECT_EQ(f.order, 3);
    EXPECT_NEAR(PowerAt(f.sections.get(), f.sectionCount, f.gain, 0.1), 0.8172559841, 1e-6);
    // Tolerances 1 and 1 give a formula order of 0, raised to 2.
    EXPECT_EQ(f.Design(0, 0, 0, 0.1f, 0.2f, 1.0f, 1.0f), 1);
    EXPECT_EQ(f.order, 2);

    struct Bad {
        int type;
        float p[6];
    };
    const Bad bad[] = {
        {0, {0, 0, 0.0f, 0.2f, 0.5f, 5.0f}},       // zero edge
        {0, {0, 0, 0.2f, 0.2f, 0.5f, 5.0f}},       // equal edges
        {0, {0, 0, 0.1f, 0.5f, 0.5f, 5.0f}},       // at Nyquist
        {1, {0.0f, 0.1f, 0, 0, 0.5f, 5.0f}},       // zero edge
        {2, {0, 0.1f, 0.3f, 0.2f, 0.5f, 5.0f}},    // stop edge inside the pass band
        {2, {0, 0.1f, 0.2f, 0.5f, 0.5f, 5.0f}},    // stop edge at Nyquist
        {3, {0, 0.1f, 0.3f, 0.2f, 0.5f, 5.0f}},    // pass edge inside the stop band
        {3, {0, 0.1f, 0.2f, 0.0f, 0.5f, 5.0f}},    // pass edge 0
        {4, {0, 0.1f, 0.2f, 0.3f, 0.5f, 5.0f}},    // no such type
        {0, {0, 0, 0.1f, 0.1000001f, 0.5f, 5.0f}}, // order far above what 64 sections hold
        {2, {0, 0.1f, 0.2f, 0.2000001f, 0.5f, 5.0f}},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(f.Design(b.type, b.p[0], b.p[1], b.p[2], b.p[3], b.p[4], b.p[5]), 0) << "type " << b.type;
        EXPECT_EQ(f.sectionCount, 0);
    }
    float x[3] = {1, 2, 3};
    EXPECT_EQ(f.ApplyInPlace(x, 3), 0);
    EXPECT_EQ(x[2], 3.0f);
}

TEST(ButterworthDesign, LargestOrderThatFits) {
    double s[kButterSectionDoubles];
    double g = 0;
    int count = 0, order = 0;
    // Low- and high-pass stop at order 127: 63 pairs and the first-order section fill the 64 places.
    // Order 128 and beyond are refused; so is anything with the edges closer still.
    const double pa = 0.5, sa = 5.0;
    auto edgeFor = [&](double n) {
        const double ratio = std::exp(std::log(pa / sa) / n);
        return std::atan(std::tan(3.1415926 * 0.1) / ratio) / 3.1415926;
    };
    const double edge = edgeFor(127.0);
    ASSERT_EQ(ButterLowPass(s, &g, &count, &order, 0.1, edge, pa, sa), 1);
    EXPECT_EQ(order, 127);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(s[4 * 63 + 1], 0.0); // the first-order section comes last
    ASSERT_EQ(ButterHighPass(s, &g, &count, &order, 0.1, edge, sa, pa), 1);
    EXPECT_EQ(order, 127);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(ButterLowPass(s, &g, &count, &order, 0.1, edgeFor(128.0), pa, sa), 0);
    EXPECT_EQ(ButterHighPass(s, &g, &count, &order, 0.1, edgeFor(128.0), pa, sa), 0);
    EXPECT_EQ(ButterLowPass(s, &g, &count, &order, 0.1, 0.1 + (edge - 0.1) * 0.98, pa, sa), 0);

    // Band designs stop at order 64: 32 pairs of sections fill the 64 places.
    auto stopEdgeFor = [&](double n) {
        const double pi = 3.1415926, wl = pi * 0.1, wh = pi * 0.2;
        const double op = std::sin(wh - wl) / (std::cos(wl) * std::cos(wh));
        const double ww = std::tan(wl) * std::tan(wh);
        const double os = op / std::exp(std::log(pa / sa) / n);
        return std::atan((os + std::sqrt(os * os + 4.0 * ww)) / 2.0) / pi;
    };
    ASSERT_EQ(ButterBandPass(s, &g, &count, &order, 0.1, 0.2, stopEdgeFor(64.0), pa, sa), 1);
    EXPECT_EQ(order, 64);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(ButterBandPass(s, &g, &count, &order, 0.1, 0.2, stopEdgeFor(65.0), pa, sa), 0);
}

TEST(ButterworthApply, ImpulseMatchesScipy) {
    struct Case {
        int type;
        float p[6];
        double expected[12];
    };
    const Case cases[] = {
        {0,
         {0, 0, 0.1f, 0.2f, 0.5f, 5.0f},
         {0.03217584946, 0.1431761324, 0.2750525451, 0.3079689617, 0.2261658013, 0.1036554995, 0.006342732104,
          -0.04013466135, -0.04362850961, -0.02577334705, -0.00582804269, 0.006283304382}},
        {2,
         {0, 0.1f, 0.2f, 0.4f, 0.5f, 5.0f},
         {0.199739487, 0.2964200217, -0.1618964871, -0.441551703, -0.1846921262, 0.03361712868, 0.05062770816,
          0.03797448401, 0.05869923855, 0.06699892036, 0.04865056765, 0.02581407895}},
    };
    for (const Case& c : cases) {
        QZ_ButterworthFilter f;
        ASSERT_GT(f.Design(c.type, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]), 0);
        std::vector<float> in(12, 0.0f), out(12, -1.0f);
        in[0] = 1.0f;
        ASSERT_EQ(f.Apply(in.data(), out.data(), 12), 1);
        EXPECT_EQ(in[0], 1.0f);
        EXPECT_EQ(in[1], 0.0f);
        std::vector<double> ind(12, 0.0), outd(12);
        ind[0] = 1.0;
        ASSERT_EQ(f.ApplyDouble(ind.data(), outd.data(), 12), 1);
        std::vector<float> same = in;
        ASSERT_EQ(f.ApplyInPlace(same.data(), 12), 1);
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(out[i], c.expected[i], 2e-6) << "sample " << i;
            EXPECT_NEAR(outd[i], c.expected[i], 2e-6) << "sample " << i;
            EXPECT_EQ(same[i], out[i]);
        }
    }
}

TEST(ButterworthApply, NothingBeforeADesignAndEmptySeries) {
    QZ_ButterworthFilter f;
    float x[4] = {1, 2, 3, 4};
    double d[4] = {1, 2, 3, 4};
    EXPECT_EQ(f.ApplyInPlace(x, 4), 0);
    EXPECT_EQ(f.ApplyDouble(d, d, 4), 0);
    EXPECT_EQ(f.GetResponse(), nullptr);
    EXPECT_EQ(x[3], 4.0f);
    EXPECT_EQ(d[3], 4.0);
    ASSERT_GT(f.Design(0, 0, 0, 0.1f, 0.2f, 0.5f, 5.0f), 0);
    EXPECT_EQ(f.ApplyInPlace(x, 0), 1);
    EXPECT_EQ(x[0], 1.0f);
    // A later failed design disables the filter again.
    EXPECT_EQ(f.Design(0, 0, 0, 0.2f, 0.2f, 0.5f, 5.0f), 0);
    EXPECT_EQ(f.ApplyInPlace(x, 4), 0);
}

// A steep low-pass (order 24, 12 sections) on a constant: the sections alone amplify it far beyond the
// float range before the overall gain of about 1e-38 brings it back. The cascade keeps double values
// between sections and spreads the gain, so the output is what scipy's sosfilt gives, not inf or NaN.
TEST(ButterworthApply, SteepLowPassDoesNotOverflow) {
    QZ_ButterworthFilter f;
    ASSERT_EQ(f.Design(0, 0, 0, 0.01f, 0.011f, 0.5f, 5.0f), 12);
    EXPECT_EQ(f.order, 24);
    const int n = 20000;
    std::vector<float> x(n, 1000.0f);
    ASSERT_EQ(f.ApplyInPlace(x.data(), n), 1);
    // scipy.signal.sosfilt(butter(24, ...), 1000 * ones(20000))
    const int at[] = {100, 1000, 5000, 19999};
    const double expected[] = {0.0007317272672, 1004.792799, 1000, 1000};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(x[at[k]], expected[k], 1e-3 + 1e-5 * expected[k]) << at[k];
    float peak = 0.0f;
    for (float v : x) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, v);
    }
    EXPECT_NEAR(peak, 1219.087151, 0.02);

    // Why: without the gain the sections' values leave the float range.
    std::vector<double> in(n, 1000.0), raw(n);
    FilterCascadeExact(in.data(), raw.data(), n, f.sections.get(), f.sectionCount, 1);
    EXPECT_GT(raw[n - 1], static_cast<double>(FLT_MAX));
    EXPECT_NEAR(raw[n - 1] * f.gain, 1000.0, 1e-6);
}

TEST(ButterworthApply, BackwardCascadeMirrorsForward) {
    QZ_ButterworthFilter f;
    ASSERT_GT(f.Design(2, 0, 0.05f, 0.15f, 0.3f, 0.5f, 5.0f), 0);
    const int n = 64;
    std::vector<double> x(n), rev(n), y(n), yb(n);
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(0.3 * i) + (i == 20 ? 1.0 : 0.0);
    for (int i = 0; i < n; ++i)
        rev[i] = x[n - 1 - i];
    EXPECT_EQ(FilterCascadeForward(rev.data(), y.data(), n, f.sections.get(), f.sectionCount, f.gain), n);
    EXPECT_EQ(FilterCascade(x.data(), yb.data(), n, f.sections.get(), f.sectionCount, f.gain, -1), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(yb[n - 1 - i], y[i]);
}

TEST(ButterworthDesign, BandPassDefaultMovesTheStopEdge) {
    QZ_ButterworthFilter f;
    f.Design(0, 1, 2, 0.1f, 0.2f, 0.5f, 5.0f);
    // Stop edge 0.2 lies below fh 0.3: moved to 0.39. scipy reference at the same frequencies.
    const int count = f.DesignBandPassDefault(0.05f, 0.3f, 0.2f);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(f.order, 3);
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.designArgs[0], 1.0f);
    const double power[8] = {0.02240360788, 0.915842655,  0.9999517069,  0.9999999916,
                             0.9998306436,  0.9158426252, 0.04587137489, 0.0005793212505};
    for (int i = 0; i < 8; ++i) {
        // Edges pass through float here: a looser tolerance.
        EXPECT_NEAR(PowerAt(f.sections.get(), f.sectionCount, f.gain, kFreqs[i]), power[i], 1e-5)
            << kFreqs[i];
    }
    double s[kButterSectionDoubles];
    int n = 0;
    double g = 0.0;
    EXPECT_EQ(ButterBandPassDefault(s, &n, &g, 0.05, 0.3, 0.2), 1);
    EXPECT_EQ(n, 3);
    EXPECT_NEAR(PowerAt(s, n, g, 0.1), power[2], 1e-7);
    // 0.45 moves it to 0.585 and then to 0.5, where the band-pass refuses it.
    EXPECT_EQ(f.DesignBandPassDefault(0.05f, 0.45f, 0.2f), 0);
    EXPECT_EQ(f.sectionCount, 0);
    EXPECT_EQ(ButterBandPassDefault(s, &n, &g, 0.05, 0.45, 0.2), 0);
}

// The moved stop edge is 1.3 fh formed in double and stored as a float: for fh = 0.11f that is 0.143f,
// where a single-precision product would give the float below it.
TEST(ButterworthDesign, BandPassDefaultStopEdgeIsTheRoundedDoubleProduct) {
    const float fl = 0.02f, fh = 0.11f;
    const float edge = static_cast<float>(1.3 * static_cast<double>(fh));
    ASSERT_NE(edge, 1.3f * fh);
    QZ_ButterworthFilter f;
    const int count = f.DesignBandPassDefault(fl, fh, 0.05f);
    ASSERT_GT(count, 0);
    double s[kButterSectionDoubles];
    double g = 0.0;
    int n = 0, order = 0;
    ASSERT_EQ(ButterBandPass(s, &g, &n, &order, fl, fh, edge, std::sqrt(0.1 / 0.9), std::sqrt(0.9 / 0.1)), 1);
    ASSERT_EQ(n, count);
    EXPECT_EQ(f.order, order);
    EXPECT_EQ(f.gain, g);
    for (int i = 0; i < 4 * n; ++i)
        EXPECT_EQ(f.sections[i], s[i]) << i;
}

// The section is a damped oscillator with e = omega dt and damping b: its impulse response rings at
// omega and decays by exp(-b omega) per sample. With the other signs of h2 and h3 a pole lies outside
// the unit circle and the response grows without bound.
TEST(ButterworthSingleSection, IsAStableDampedOscillator) {
    QZ_ButterworthFilter f;
    const float omega = 0.2f, damping = 0.05f, dt = 1.0f;
    ASSERT_EQ(f.SetSingleSection(omega, damping, dt), 1);
    EXPECT_EQ(f.sectionCount, 0);
    EXPECT_EQ(f.gain, 1.0);
    const double* h = f.sections.get();
    const float e = omega * dt;
    const float g = 12.0f * damping * e + 12.0f + e * e;
    EXPECT_EQ(h[0], static_cast<double>(6.0f * dt / g));
    EXPECT_EQ(h[1], 0.0);
    // Poles of z^2 + h2 z + h3 inside the unit circle.
    const std::complex<double> disc = std::sqrt(std::complex<double>(h[2] * h[2] - 4.0 * h[3], 0.0));
    const std::complex<double> z1 = (-h[2] + disc) / 2.0, z2 = (-h[2] - disc) / 2.0;
    EXPECT_LT(std::abs(z1), 1.0);
    EXPECT_LT(std::abs(z2), 1.0);
    EXPECT_NEAR(std::abs(std::arg(z1)), omega * std::sqrt(1.0 - damping * damping), 2e-3);
    EXPECT_NEAR(std::abs(z1), std::exp(-damping * omega), 1e-3);

    const int n = 2000;
    std::vector<double> x(n, 0.0), y(n);
    x[0] = 1.0;
    FilterCascadeExact(x.data(), y.data(), n, h, 1, 1);
    double early = 0.0, late = 0.0;
    for (int i = 0; i < 100; ++i)
        early = std::max(early, std::fabs(y[i]));
    for (int i = n - 100; i < n; ++i)
        late = std::max(late, std::fabs(y[i]));
    EXPECT_GT(early, 0.1);
    EXPECT_LT(late, early * 1e-3);
}

TEST(ButterworthFilterObject, CopyIsDeep) {
    QZ_ButterworthFilter a;
    ASSERT_GT(a.Design(0, 0, 0, 0.1f, 0.2f, 0.5f, 5.0f), 0);
    QZ_ButterworthFilter b(a);
    EXPECT_NE(b.sections.get(), a.sections.get());
    EXPECT_EQ(b.sectionCount, a.sectionCount);
    EXPECT_EQ(b.GetResponse()[10], a.GetResponse()[10]);
    a.Design(1, 0.1f, 0.2f, 0, 0, 0.5f, 5.0f);
    float x[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(b.ApplyInPlace(x, 8), 1);
    EXPECT_NEAR(x[0], 0.03217584946, 2e-6); // still the low-pass
    QZ_ButterworthFilter c;
    c = b;
    EXPECT_EQ(c.order, 3);
    EXPECT_EQ(c.type, 0);
}

} // namespace

// A gain near 1e-195 squares below the smallest double: the response must still be 1 at f = 0.
TEST(ButterworthResponse, SteepDesignWithATinyGainKeepsItsPassBand) {
    double sections[kButterSectionDoubles], gain = 0;
    int count = 0, order = 0;
    ASSERT_EQ(ButterLowPass(sections, &gain, &count, &order, 0.001, 0.00103, 0, 0), 1);
    EXPECT_EQ(order, 78);
    EXPECT_LT(gain, 1e-154);
    double power[3], phase[3];
    FilterResponse(sections, count, gain, 0.0, 0.00103, power, phase, 3);
    EXPECT_NEAR(power[0], 1.0, 1e-6);
    EXPECT_LT(power[1], 1.0 / (1.0 + 5.0 * 5.0) * 1.01); // the stop edge
    EXPECT_GT(power[1], 0.0);
    EXPECT_LT(power[2], power[1]);

    QZ_ButterworthFilter f;
    ASSERT_GT(f.Design(0, 0, 0, 0.001f, 0.00103f, 0, 0), 0);
    ASSERT_NE(f.GetResponse(), nullptr);
    EXPECT_NEAR(f.GetResponse()[0], 1.0, 1e-3);
}
