/*
 * Checks the design of recursive filters and their use on samples, against scipy values and
 * against known properties of each filter family. DesignIirFilter writes numerator and denominator
 * coefficients, three per second-order section, and the number of sections. Make collects these in
 * a Design, which then goes either to Magnitude for the gain at one frequency or to the apply
 * functions, which filter an array in place. Further tests cover refused input, which must leave
 * the outputs untouched, and the helpers that build the analog prototypes.
 */
#include "core/math_constants.h"
#include "wave/iir_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

// At 0.01 s the Nyquist frequency is 50 Hz, so test frequencies and corners stay below it, and 50
// Hz itself serves as the top of the high-pass band.
constexpr double kDt = 0.01;

// |H| of the digital cascade at f Hz for sample interval dt.
double Magnitude(const double* sn, const double* sd, int nsects, double f, double dt) {
    // The response is read on the unit circle: at 10 Hz and 0.01 s the angle is -0.2 pi, and at 50
    // Hz z^-1 is -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f * dt); // z^-1
    std::complex<double> h(1.0, 0.0);
    for (int j = 0; j < nsects; ++j) {
        // Section j occupies entries 3j to 3j + 2, in rising powers of z^-1, evaluated here in
        // nested form. The sections run in series, so their responses multiply.
        const std::complex<double> num = sn[3 * j] + z1 * (sn[3 * j + 1] + z1 * sn[3 * j + 2]);
        const std::complex<double> den = sd[3 * j] + z1 * (sd[3 * j + 1] + z1 * sd[3 * j + 2]);
        h *= num / den;
    }
    return std::abs(h);
}

// Holds the outputs of one design. The -7 is neither a result nor a section count that a design
// gives, so it shows when a refused design left them alone. 60 entries hold 20 sections, which is
// what a band filter of order 20 needs at one section per order.
struct Design {
    double sn[60] = {};
    double sd[60] = {};
    int nsects = -7;
    int result = -7;
};

// Runs one design and returns it by value. It does not check the result, so callers that may be
// refused must look at result before using nsects.
Design Make(int order, const char* band, const char* proto, double a, double trbndw, double fl, double fh,
            double dt = kDt) {
    Design d;
    d.result = DesignIirFilter(order, band, proto, a, trbndw, fl, fh, dt, d.sn, d.sd, &d.nsects);
    return d;
}

// Reference magnitudes from scipy.signal (butter, bessel norm="mag", cheby1, cheby2 + sosfreqz) at
// dt = 0.01 s; see tests/tools/iir_reference.py.
const double kFreqs[] = {0.5, 2, 5, 8, 10, 12, 20, 30, 45};

// One design with its reference gains; expected[i] belongs to kFreqs[i], so the two arrays must
// change together.
struct MagnitudeCase {
    const char* name;
    int order;
    const char* band;
    const char* proto;
    double a, trbndw, fl, fh;
    int sections;
    double tolerance;
    double expected[9];
};

// Low and high pass need half the order in sections, rounded up (order 5 gives 3), while band pass
// and band reject need the full order. The gains can be checked by hand: for BU LP 4 at 20 Hz,
// tan(0.2 pi) / tan(0.1 pi) is sqrt(5), its eighth power is 625, and 1 / sqrt(626) = 0.039968.
const MagnitudeCase kCases[] = {
    {"BU LP 4",
     4,
     "LP",
     "BU",
     1,
     1,
     0,
     10,
     2,
     1e-7,
     {1, 0.999999012, 0.998409898, 0.931678318, 0.7071067812, 0.4130625761, 0.03996803835, 0.003105605039,
      7.013813463e-06}},
    {"BU LP 3",
     3,
     "LP",
     "BU",
     1,
     1,
     0,
     10,
     2,
     1e-7,
     {0.9999999936, 0.9999736483, 0.9933588136, 0.8967674576, 0.7071067812, 0.4837234301, 0.08908708064,
      0.01315447922, 0.0001362905219}},
    {"BU HP 4",
     4,
     "HP",
     "BU",
     1,
     1,
     5,
     0,
     2,
     1e-7,
     {9.67770399e-05, 0.02488989091, 0.7071067812, 0.9896786644, 0.998409898, 0.999672262, 0.9999974498,
      0.9999999846, 1}},
    {"BU BP 4",
     4,
     "BP",
     "BU",
     1,
     1,
     1,
     10,
     4,
     1e-7,
     {0.04579149064, 0.9999135661, 0.9999450442, 0.9581491232, 0.7071067812, 0.3676286404, 0.02878078963,
      0.002112639963, 4.673999139e-06}},
    {"BU BR 3",
     3,
     "BR",
     "BU",
     1,
     1,
     5,
     15,
     3,
     1e-7,
     {0.9999999481, 0.999715577, 0.7071067812, 0.004403042657, 0.01035931684, 0.1615838398, 0.9831899081,
      0.9998210441, 0.999999985}},
    // The Bessel table has 7 digits.
    {"BE LP 4",
     4,
     "LP",
     "BE",
     1,
     1,
     0,
     10,
     2,
     2e-6,
     {0.9992540495, 0.9880753082, 0.9258090079, 0.8113266462, 0.7071067812, 0.5844289002, 0.1524506118,
      0.01523422552, 3.677035233e-05}},
    {"BE BP 5",
     5,
     "BP",
     "BESSEL",
     1,
     1,
     2,
     12,
     5,
     2e-6,
     {0.004517295163, 0.7071067812, 0.999996357, 0.9266610029, 0.829244863, 0.7071067812, 0.1733676779,
      0.009091386111, 4.5750297e-06}},
    {"C1 LP 4",
     4,
     "LP",
     "C1",
     10,
     0.3,
     0,
     10,
     2,
     1e-7,
     {0.7266876575, 0.824924439, 0.9177507598, 0.7642059803, 0.7201939982, 0.1517984102, 0.006447589324,
      0.0004265942362, 9.125313792e-07}},
    {"C1 HP 5",
     5,
     "HP",
     "C1",
     10,
     0.3,
     5,
     0,
     3,
     1e-7,
     {1.340931245e-06, 0.001683646458, 0.9109135373, 0.996649617, 0.969188566, 0.9283819936, 0.9273768228,
      0.9708344431, 0.9983981347}},
    {"C2 LP 4",
     4,
     "LP",
     "C2",
     30,
     0.5,
     0,
     10,
     2,
     1e-7,
     {1, 0.99999944, 0.9989130919, 0.9302913953, 0.6168743976, 0.234932064, 0.03266738536, 0.004091305709,
      0.03175541807}},
    {"C2 BP 3",
     3,
     "BP",
     "C2",
     30,
     0.5,
     4,
     10,
     3,
     1e-7,
     {0.01127384906, 0.03332767463, 0.9531195296, 0.9629248486, 0.2874944542, 0.03925359302, 0.0327422775,
      0.0206855607, 0.004711425042}},
};

TEST(IirFilterDesign, MagnitudeMatchesScipy) {
    for (const MagnitudeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Design d = Make(c.order, c.band, c.proto, c.a, c.trbndw, c.fl, c.fh);
        // These must be ASSERT checks: with a refused design nsects stays -7 and the loops below
        // would compare the gain of an empty cascade. A failure ends the whole test, not just this
        // case.
        ASSERT_EQ(d.result, 1);
        ASSERT_EQ(d.nsects, c.sections);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(Magnitude(d.sn, d.sd, d.nsects, kFreqs[i], kDt), c.expected[i], c.tolerance)
                << "at " << kFreqs[i] << " Hz";
        }
        // The leading denominator coefficient is normalised to exactly 1, so no tolerance is used.
        for (int j = 0; j < d.nsects; ++j)
            EXPECT_EQ(d.sd[3 * j], 1.0);
    }
}

// First 12 samples of the impulse response: scipy sosfilt of the same designs.
TEST(IirFilterApply, ImpulseMatchesScipy) {
    struct ImpulseCase {
        const char* name;
        int order;
        const char* band;
        const char* proto;
        double a, trbndw, fl, fh;
        double expected[12];
    };
    // Because the denominators start with 1 and the filter starts at rest, the first expected
    // sample is the product of the leading numerator coefficients of all sections.
    const ImpulseCase cases[] = {
        {"BU LP 4",
         4,
         "LP",
         "BU",
         1,
         1,
         0,
         10,
         {0.004824343358, 0.03072871777, 0.09059468195, 0.1679448218, 0.2246412713, 0.2334571879,
          0.1935125522, 0.1237652436, 0.04960360314, -0.008509051875, -0.04067383502, -0.04756319795}},
        {"BU BP 4",
         4,
         "BP",
         "BU",
         1,
         1,
         1,
         10,
         {0.003362815129, 0.02151796492, 0.06351800753, 0.1167667379, 0.1513315168, 0.1442338153,
          0.09362069914, 0.01605550327, -0.06396385083, -0.1248701453, -0.154897549, -0.1536728272}},
        {"C1 LP 4",
         4,
         "LP",
         "C1",
         10,
         0.3,
         0,
         10,
         {0.00108315676, 0.007863110718, 0.02745314901, 0.06282193178, 0.1079974275, 0.1501275257,
          0.1752005968, 0.173651275, 0.1439255634, 0.09296596854, 0.03372102899, -0.0192219736}},
        {"C2 LP 4",
         4,
         "LP",
         "C2",
         30,
         0.5,
         0,
         10,
         {0.04725696289, 0.07870174281, 0.1452848656, 0.1766211272, 0.2007523056, 0.200603049, 0.1655594363,
          0.1033609627, 0.03351763872, -0.02380872834, -0.05605315923, -0.06114481028}},
    };
    for (const ImpulseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Design d = Make(c.order, c.band, c.proto, c.a, c.trbndw, c.fl, c.fh);
        ASSERT_EQ(d.result, 1);
        std::vector<float> x(12, 0.0f);
        std::vector<double> xd(12, 0.0);
        x[0] = 1.0f;
        xd[0] = 1.0;
        // The third argument, 0, asks for a single forward pass. Both versions get the same
        // impulse and coefficients, so only the sample type differs.
        ApplyIirFilter(x.data(), 12, 0, d.sn, d.sd, d.nsects);
        ApplyIirFilterDouble(xd.data(), 12, 0, d.sn, d.sd, d.nsects);
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(x[i], c.expected[i], 1e-6) << "sample " << i; // float storage
            EXPECT_NEAR(xd[i], c.expected[i], 1e-9) << "sample " << i;
        }
    }
}

TEST(IirFilterApply, ZeroPhaseRunsForwardThenBackward) {
    // scipy: sosfilt forward, then sosfilt over the reversed result, reversed again.
    const double expected[24] = {
        -0.02295303267,  -0.02902531684,  -0.02349349391, -0.001143380351, 0.03914492354,   0.09226059254,
        0.1468004565,    0.1880312845,    0.2033656924,   0.1878908301,    0.1466964664,    0.09246416566,
        0.03987717193,   0.0001254727051, -0.02201569734, -0.02801789551,  -0.02330760509,  -0.0143097123,
        -0.006052870457, -0.001000003438, 0.000823375711, 0.0007809186028, 0.0003022650946, 4.840342257e-05};
    const Design d = Make(4, "LP", "BU", 1, 1, 0, 10);
    std::vector<double> x(24, 0.0);
    // The impulse sits inside the record so that output before it can be seen, which only the
    // backward pass produces. The result is nearly symmetric about sample 8 (0.18803 at 7, 0.18789
    // at 9); the small difference comes from the forward tail being cut at the end of the record.
    x[8] = 1.0;
    ApplyIirFilterDouble(x.data(), 24, 1, d.sn, d.sd, d.nsects);
    for (int i = 0; i < 24; ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-9) << "sample " << i;
}

TEST(IirFilterApply, NothingChangesWithoutSamplesOrSections) {
    const Design d = Make(4, "LP", "BU", 1, 1, 0, 10);
    std::vector<float> x = {1.0f, 2.0f, 3.0f};
    // First sections without samples, then samples without sections. Both calls ask for the
    // backward pass as well, which must not touch the data either.
    ApplyIirFilter(x.data(), 0, 1, d.sn, d.sd, d.nsects);
    ApplyIirFilter(x.data(), 3, 1, d.sn, d.sd, 0);
    EXPECT_EQ(x, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST(IirFilterDesign, ButterworthGainAtPassBandAndCorners) {
    const Design lp = Make(4, "LP", "BU", 1, 1, 0, 10);
    const Design hp = Make(4, "HP", "BU", 1, 1, 10, 0);
    const Design bp = Make(4, "BP", "BU", 1, 1, 2, 10);
    EXPECT_EQ(lp.nsects, 2);
    EXPECT_EQ(hp.nsects, 2);
    EXPECT_EQ(bp.nsects, 4);
    EXPECT_NEAR(Magnitude(lp.sn, lp.sd, lp.nsects, 0.0, kDt), 1.0, 1e-9);
    EXPECT_NEAR(Magnitude(hp.sn, hp.sd, hp.nsects, 50.0, kDt), 1.0, 1e-9);
    // The centre of the band is the geometric mean of the corners, about 4.47 Hz. The tolerance is
    // wider here because the bilinear step bends the frequency axis and shifts the exact centre
    // slightly.
    EXPECT_NEAR(Magnitude(bp.sn, bp.sd, bp.nsects, std::sqrt(2.0 * 10.0), kDt), 1.0, 1e-3);
    const double corner = std::sqrt(0.5);
    // The corners must land on the requested frequencies in spite of that bending, hence the tight
    // tolerance at 1 / sqrt(2).
    EXPECT_NEAR(Magnitude(lp.sn, lp.sd, lp.nsects, 10.0, kDt), corner, 1e-7);
    EXPECT_NEAR(Magnitude(hp.sn, hp.sd, hp.nsects, 10.0, kDt), corner, 1e-7);
    EXPECT_NEAR(Magnitude(bp.sn, bp.sd, bp.nsects, 2.0, kDt), corner, 1e-7);
    EXPECT_NEAR(Magnitude(bp.sn, bp.sd, bp.nsects, 10.0, kDt), corner, 1e-7);
}

// The real pole of an odd order comes first: its section keeps the pole-zero pair at z = -1 that the
// second-order bilinear step gives a first-order term.
TEST(IirFilterDesign, OddOrderPutsSinglePoleFirst) {
    const Design d = Make(3, "LP", "BU", 1, 1, 0, 10);
    ASSERT_EQ(d.nsects, 2);
    // This is the denominator at z = -1, where z^-1 is also -1; zero means a pole there. Entries 4
    // and 5 belong to the second section, the complex pair, which must not have one.
    EXPECT_NEAR(1.0 - d.sd[1] + d.sd[2], 0.0, 1e-12);
    EXPECT_GT(std::fabs(1.0 - d.sd[4] + d.sd[5]), 1e-3);
}

TEST(IirFilterDesign, LowPassUsesOnlyFhAndHighPassOnlyFl) {
    const Design a = Make(4, "LP", "BU", 1, 1, 0, 10);
    const Design b = Make(4, "LP", "BU", 1, 1, 3, 10);
    const Design c = Make(4, "HP", "BU", 1, 1, 5, 0);
    const Design e = Make(4, "HP", "BU", 1, 1, 5, 40);
    // Two sections of three coefficients make six entries. The comparison is exact because the
    // unused corner must not enter the arithmetic at all.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a.sn[i], b.sn[i]);
        EXPECT_EQ(a.sd[i], b.sd[i]);
        EXPECT_EQ(c.sn[i], e.sn[i]);
        EXPECT_EQ(c.sd[i], e.sd[i]);
    }
}

TEST(IirFilterDesign, ChebyshevTypeTwoStaysBelowOneAndRipplesUnderOneOverA) {
    const double a = 30.0, trbndw = 0.5, fh = 10.0;
    const Design d = Make(5, "LP", "C2", a, trbndw, 0, fh);
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.nsects, 3);
    // Stop band from the warped edge (1 + trbndw) x the warped corner.
    const double stopEdge = std::atan((1.0 + trbndw) * std::tan(kPi * fh * kDt)) / (kPi * kDt);
    // The sweep covers zero to just under Nyquist. The stop edge lies near 14.4 Hz rather than 15,
    // since the factor 1.5 applies to the tangent: 1.5 x 0.3249 = 0.4874. From there on the gain
    // may not exceed 1/30.
    for (double f = 0.0; f < 50.0; f += 0.05) {
        const double m = Magnitude(d.sn, d.sd, d.nsects, f, kDt);
        EXPECT_LE(m, 1.0 + 1e-9) << f;
        if (f >= stopEdge + 1e-6) {
            EXPECT_LE(m, 1.0 / a + 1e-9) << f;
        }
    }
}

TEST(IirFilterDesign, ChebyshevTypeOneGainAtZero) {
    double eps = 0.0, ripple = 0.0;
    ChebyshevParameters(10.0, 0.3, 4, &eps, &ripple);
    EXPECT_NEAR(eps, 0.9633136832, 1e-9); // same formula in tests/tools/iir_reference.py
    EXPECT_NEAR(ripple, 1.0 / std::sqrt(1.0 + eps * eps), 1e-15);
    // At zero frequency the Chebyshev polynomial is 1 or -1 for even orders and 0 for odd ones. An
    // even order therefore starts at the bottom of the ripple, about 0.72 with this eps, and an
    // odd one at exactly 1.
    const Design even = Make(4, "LP", "C1", 10, 0.3, 0, 10);
    const Design odd = Make(5, "LP", "C1", 10, 0.3, 0, 10);
    EXPECT_NEAR(Magnitude(even.sn, even.sd, even.nsects, 0.0, kDt), 1.0 / std::sqrt(1.0 + eps * eps), 1e-9);
    EXPECT_NEAR(Magnitude(odd.sn, odd.sd, odd.nsects, 0.0, kDt), 1.0, 1e-9);
}

TEST(IirFilterDesign, UnknownPrototypeWritesTwoLinesAndLeavesOutputs) {
    double sn[30], sd[30];
    // Filling the arrays with 42 makes any write visible, zeros included.
    for (int i = 0; i < 30; ++i)
        sn[i] = sd[i] = 42.0;
    int nsects = 5;
    // Capture has to start before the design call, and the text is collected right after it,
    // before the checks.
    testing::internal::CaptureStderr();
    const int result = DesignIirFilter(4, "LP", "XY", 1.0, 1.0, 0.0, 10.0, kDt, sn, sd, &nsects);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "filter: Unknown Analog filter prototype: 'XY'\n        Expected: BU, BESSEL, C1, C2\n");
    EXPECT_EQ(nsects, 5);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(sn[i], 42.0);
        EXPECT_EQ(sd[i], 42.0);
    }
}

TEST(IirFilterDesign, RefusesWhatTheTablesCannotHold) {
    struct Case {
        int order;
        const char* band;
        const char* proto;
    };
    // Orders must be at least 1 and at most 20, or 8 for Bessel, whose poles come from a table.
    // The last case has a valid order and prototype but an unknown band.
    const Case cases[] = {{0, "LP", "BU"}, {21, "LP", "BU"}, {21, "BP", "C1"},
                          {9, "LP", "BE"}, {-1, "HP", "C2"}, {4, "XX", "BU"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.order) + c.band + c.proto);
        Design d = Make(c.order, c.band, c.proto, 10, 0.3, 1, 10);
        EXPECT_EQ(d.result, 0);
        // A refusal must come before anything is written, so the starting values of Design
        // survive.
        EXPECT_EQ(d.nsects, -7);
        EXPECT_EQ(d.sn[0], 0.0);
    }
    // The largest designs that fit still work.
    EXPECT_EQ(Make(20, "LP", "BU", 1, 1, 0, 10).nsects, 10);
    EXPECT_EQ(Make(8, "LP", "BE", 1, 1, 0, 10).nsects, 4);
}

TEST(IirFilterDesign, PaddedTagsAndPrototypeRoots) {
    // Three characters and the terminator. Short tags are filled with blanks and long ones cut, so
    // "SP" becomes "SP " and "CPZX" becomes "CPZ".
    char row[4];
    CopyPaddedTag(row, 3, "SP", 2);
    EXPECT_STREQ(row, "SP ");
    CopyPaddedTag(row, 3, "CPZ", 3);
    EXPECT_STREQ(row, "CPZ");
    CopyPaddedTag(row, 3, "CPZX", 4);
    EXPECT_STREQ(row, "CPZ");

    IirPrototype p;
    ButterworthPoles(3, &p);
    // count is the number of tagged groups, not of poles: order 3 has one real pole and one
    // conjugate pair. Roots are stored from index 1, tags from index 0.
    EXPECT_EQ(p.count, 2);
    EXPECT_STREQ(p.tags[0], "SP ");
    EXPECT_STREQ(p.tags[1], "CP ");
    EXPECT_EQ(p.poles[1], IirComplex(-1.0, 0.0));
    EXPECT_NEAR(std::abs(p.poles[2]), 1.0, 1e-12);
    // The pair lies on the unit circle at 120 degrees, so the imaginary part is about 0.866.
    EXPECT_NEAR(p.poles[2].imag(), std::sin(kPi * (0.5 + 1.0 / 6.0)), 1e-8);

    BesselPoles(5, &p);
    EXPECT_EQ(p.count, 3);
    // For Bessel the real pole of an odd order comes last, unlike Butterworth, where it comes
    // first; the tags follow the same order.
    EXPECT_STREQ(p.tags[2], "SP ");
    EXPECT_EQ(p.poles[3], IirComplex(-1.502316, 0.0));

    Chebyshev2Roots(3, 30.0, 1.5, &p);
    EXPECT_EQ(p.count, 2);
    EXPECT_STREQ(p.tags[0], "CPZ");
    EXPECT_STREQ(p.tags[1], "SP ");
    // The zeros lie on the imaginary axis, beyond the stop-band edge of 1.5: 1.5 / cos(30 degrees)
    // is about 1.732. The real pole has no zero, hence its plain "SP " tag.
    EXPECT_NEAR(p.zeros[1].imag(), 1.5 / std::cos(kPi / 6.0), 1e-8);

    // tan(2 pi f t / 2) * 2 / t / (2 pi)
    EXPECT_NEAR(WarpFrequency(0.05, 2.0), std::tan(0.1 * kPi) / (2.0 * kPi), 1e-15);
}

} // namespace
