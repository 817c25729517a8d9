/*
 * Checks complex arrays, small predicates, special functions and polynomial roots. Array tests
 * compare the live block count before and after by hand, as there is no fixture here. Function
 * tests first try points with a known closed form, then tables of reference values. Near stops
 * tightening below magnitude 1, while RelativelyNear scales with the expected value at any size;
 * the choice between them decides how strict a row is. Roots can come back in varying order, so
 * they are matched by distance.
 */
#include "core/cmath.h"

#include "core/array_alloc.h"
#include "core/math_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// |got - want| <= tolerance x max(1, |want|).
::testing::AssertionResult Near(const Complex& got, const Complex& want, double tolerance) {
    // The floor of 1 keeps an expected value of 0 testable: the allowed error is then the
    // tolerance itself. For an expected size of 1000 it grows to 1000 times that.
    const double scale = std::max(1.0, std::abs(want));
    if (std::abs(got - want) <= tolerance * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.real() << ", " << got.imag() << ") want ("
                                         << want.real() << ", " << want.imag() << ")";
}

::testing::AssertionResult RelativelyNear(const Complex& got, const Complex& want, double tolerance) {
    // With no floor, an expected value of zero passes only on an exact match. The error is
    // measured on the whole complex number, so a tiny part beside a large one is barely tested.
    if (std::abs(got - want) <= tolerance * std::abs(want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.real() << ", " << got.imag() << ") want ("
                                         << want.real() << ", " << want.imag() << ")";
}

} // namespace

TEST(CmathAlloc, RealAndComplexArrays) {
    const long before = kelmu_alloc::LiveBlocks();
    Complex** c2 = AllocComplex2D(3, 4);
    ASSERT_NE(c2, nullptr);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(c2[i][j], Complex(0.0, 0.0));
            // Comparing addresses proves that the rows touch: cell [2][3] must sit 2 * 4 + 3 = 11
            // cells after the first.
            EXPECT_EQ(&c2[i][j], c2[0] + i * 4 + j);
        }
    Complex*** c3 = AllocComplex3D(2, 3, 4);
    ASSERT_NE(c3, nullptr);
    // A plane holds 3 * 4 = 12 cells, so row [1][2] starts at 12 + 8 = 20.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(c3[i][j], c3[0][0] + (i * 3 * 4 + j * 4));
    c3[1][2][3] = Complex(1.0, -1.0);
    double** r2 = AllocReal2D(2, 5);
    double*** r3 = AllocReal3D(2, 2, 2);
    ASSERT_NE(r2, nullptr);
    ASSERT_NE(r3, nullptr);
    // Plane 1 starts at cell 4 and its row 1 two cells later, at 6.
    EXPECT_EQ(r3[1][1], r3[0][0] + 6);
    FreeArray2D(c2);
    FreeArray3D(c3, 2);
    FreeArray2D(r2);
    FreeArray3D(r3, 2);
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), before);
}

TEST(CmathAlloc, FailureLeavesNothing) {
    const long before = kelmu_alloc::LiveBlocks();
    EXPECT_EQ(AllocComplex2D(0, 4), nullptr);
    EXPECT_EQ(AllocComplex3D(2, -1, 4), nullptr);
    // A 2-plane array takes four allocations: the plane table, two row tables and the data. Each
    // is made to fail in turn.
    for (int failAt = 0; failAt < 4; ++failAt) {
        kelmu_alloc::FailAfter(failAt);
        Complex*** c3 = AllocComplex3D(2, 3, 4);
        // Switched off at once, so that the countdown cannot affect anything after the call under
        // test.
        kelmu_alloc::FailAfter(-1);
        // An array that was returned after all is freed here, so the count below reports only
        // blocks lost on the failure path.
        if (c3)
            FreeArray3D(c3, 2);
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), before) << "failure at allocation " << failAt;
    }
    kelmu_alloc::FailAfter(1);
    EXPECT_EQ(AllocComplex2D(3, 3), nullptr);
    kelmu_alloc::FailAfter(-1);
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), before);
    // 2^31 x 2^31 cells: the size is multiplied in 64 bits and refused.
    EXPECT_EQ(AllocComplex2D(1 << 30, 1 << 30), nullptr);
}

TEST(CmathPredicates, NearlyEqualAndFriends) {
    // 2^-52 is the gap between 1.0 and the next double, so these two are neighbours and the
    // tolerance just admits them. The 1e-10 on the next line is far outside it.
    EXPECT_EQ(NearlyEqual(1.0, 1.0 + std::ldexp(1.0, -52), std::ldexp(1.0, -52)), 1);
    EXPECT_EQ(NearlyEqual(1.0, 1.0 + 1e-10, std::ldexp(1.0, -52)), 0);
    // The two values differ by about 2e284, so this passes only if the tolerance scales with the
    // operands.
    EXPECT_EQ(NearlyEqual(1e300, 1e300 * (1 + 2e-16), kCmathEps), 1);
    EXPECT_EQ(ComplexNearlyEqual(Complex(1, 2), Complex(1, 2)), 1);
    EXPECT_EQ(ComplexNearlyEqual(Complex(1, 2), Complex(1, 2.001)), 0);
    EXPECT_EQ(ComplexIsRealInteger(Complex(-3.0, 0.0)), 1);
    EXPECT_EQ(ComplexIsRealInteger(Complex(3.5, 0.0)), 0);
    EXPECT_EQ(ComplexIsRealInteger(Complex(3.0, 1e-3)), 0);
    EXPECT_EQ(ComplexIsZero(Complex(0.0, 0.0)), 1);
    EXPECT_EQ(ComplexIsZero(Complex(1.0, 0.0)), 0);
    EXPECT_EQ(ComplexIsFinite(Complex(1.0, INFINITY)), 0);
    EXPECT_EQ(ComplexIsFinite(Complex(1.0, -2.0)), 1);
    // The larger of |-3| and |2|, not the modulus, which would be about 3.6.
    EXPECT_EQ(ComplexMaxAbsPart(Complex(-3.0, 2.0)), 3.0);
    const Complex z(1.5, -2.0);
    // An int operand shifts only the real part in a sum or difference, but scales both parts in a
    // product.
    EXPECT_EQ(z + 2, Complex(3.5, -2.0));
    EXPECT_EQ(z - 2, Complex(-0.5, -2.0));
    EXPECT_EQ(z * 2, Complex(3.0, -4.0));
    EXPECT_TRUE(Complex(4.0, 0.0) == 4);
    // Equality with an int needs a zero imaginary part as well as a matching real part.
    EXPECT_FALSE(z == 1);
}

TEST(CmathGamma, SpecialValues) {
    EXPECT_TRUE(Near(QZ_Cmath::ReciprocalGamma(1.0), 1.0, 1e-15));
    EXPECT_TRUE(Near(QZ_Cmath::ReciprocalGamma(2.0), 1.0, 1e-15));
    EXPECT_TRUE(Near(QZ_Cmath::ReciprocalGamma(0.5), 1.0 / std::sqrt(kPi), 1e-15));
    // Gamma has poles at zero and the negative integers, so its reciprocal is exactly 0 there and
    // no tolerance is needed.
    for (double pole : {0.0, -1.0, -2.0})
        EXPECT_EQ(QZ_Cmath::ReciprocalGamma(pole), Complex(0.0, 0.0)) << pole;
    // Gamma is 1 at both 1 and 2, so the logarithm is 0 and only an absolute bound makes sense.
    EXPECT_LT(std::abs(QZ_Cmath::LogGamma(1.0)), 1e-14);
    EXPECT_LT(std::abs(QZ_Cmath::LogGamma(2.0)), 1e-14);
    EXPECT_TRUE(Near(QZ_Cmath::LogGamma(0.5), std::log(std::sqrt(kPi)), 1e-15));
    // At a pole the result is plus infinity with a zero imaginary part, not NaN.
    for (double pole : {0.0, -1.0, -4.0}) {
        const Complex lg = QZ_Cmath::LogGamma(pole);
        EXPECT_TRUE(std::isinf(lg.real()) && lg.real() > 0 && lg.imag() == 0.0) << pole;
    }
}

// mpmath.loggamma and mpmath.rgamma at 50 digits (tests/tools/linalg_reference.py).
TEST(CmathGamma, AgainstMpmath) {
    struct Case {
        Complex z, logGamma, reciprocal;
    };
    const Case cases[] = {
        {{1.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}},
        {{0.5, 0.0}, {0.5723649429247001, 0.0}, {0.5641895835477563, 0.0}},
        {{3.7, 0.0}, {1.428072326665388, 0.0}, {0.23977067658467657, 0.0}},
        {{0.3, 0.4}, {0.49665590338172577, -0.9827434476071467}, {0.33759511295831574, 0.5063375119631572}},
        {{2.5, -1.5}, {-0.2271122407932273, -1.171292934664603}, {0.4881345254683639, 1.1561471318365244}},
        {{-2.3, 0.7}, {-1.2664294851930893, -8.076782366712056}, {-0.7840087554201097, 3.460459198383592}},
        {{-0.5, -3.0}, {-4.90576222619839, 1.4261257331230843}, {19.471963021750657, -133.6548494835078}},
        {{4.0, 12.0}, {-9.185972094651524, 22.816452313647194}, {-6620.037728138029, 7170.655585200376}},
        {{-7.2, 0.1}, {-7.383486336994916, -24.532008881328785}, {1327.4561863762408, -909.5895257139662}},
        {{0.1, 150.0},
         {-236.70476433700014, 600.9667200275418},
         {-3.8060444001058545e+102, 5.024592957954605e+102}},
        {{-3.5, -0.2}, {-1.4896603675052908, 12.288514412727094}, {4.26546480200513, 1.2166585239963803}},
        {{10.0, 1.0},
         {12.749340552347169, 2.253588177043556},
         {-1.8324602696632266e-06, -2.2531467131199462e-06}},
    };
    // The expected imaginary parts go beyond pi, as with -24.53 at -7.2 + 0.1i. They follow the
    // continuous branch of log gamma, so taking the principal logarithm of gamma would be off by
    // multiples of 2 pi.
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(QZ_Cmath::LogGamma(c.z), c.logGamma, 1e-13)) << "log gamma at " << c.z;
        // The reciprocals run from about 1e-6 to 1e102, so a floor of 1 would let the smallest
        // ones pass almost unchecked.
        EXPECT_TRUE(RelativelyNear(QZ_Cmath::ReciprocalGamma(c.z), c.reciprocal, 1e-12))
            << "1/gamma at " << c.z;
    }
}

TEST(CmathDigamma, SpecialValues) {
    EXPECT_DOUBLE_EQ(QZ_Cmath::Digamma(1.0), -0.5772156649015329);
    // Follows from the recurrence digamma(x + 1) = digamma(x) + 1/x at x = 1.
    EXPECT_DOUBLE_EQ(QZ_Cmath::Digamma(2.0), 1.0 - 0.5772156649015329);
    // Zero and the negative integers are poles; the function marks them with the finite value
    // 1e300 rather than infinity.
    EXPECT_EQ(QZ_Cmath::Digamma(0.0), 1e300);
    EXPECT_EQ(QZ_Cmath::Digamma(-3.0), 1e300);
}

TEST(CmathDigamma, AgainstMpmath) {
    // The rows cover both signs, small and large arguments, and points close to a pole. The equal
    // results at 1.5 and -0.5 come from the reflection formula, whose cotangent term is zero
    // there.
    const double cases[][2] = {
        {0.25, -4.2274535333762655},  {1.5, 0.03648997397857652},  {3.0, 0.9227843350984671},
        {7.0, 1.8727843350984672},    {9.5, 2.1977378764029494},   {10.0, 2.251752589066721},
        {12.0, 2.442661679975812},    {25.3, 3.210911380182536},   {100000.0, 11.512920464961896},
        {-0.5, 0.03648997397857652},  {-2.75, -1.959055264977997}, {-10.3, 4.662403493582087},
        {0.001, -1000.5755719318103},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(QZ_Cmath::Digamma(c[0]), c[1], 1e-13 * std::max(1.0, std::fabs(c[1]))) << c[0];
}

TEST(CmathErf, SpecialValuesAndSymmetry) {
    EXPECT_EQ(QZ_Cmath::Erf(0.0), Complex(0.0, 0.0));
    EXPECT_TRUE(Near(QZ_Cmath::Erf(10.0), 1.0, 1e-15));
    // Erf is an odd function, so negating the argument must negate both parts of the result.
    for (const Complex z : {Complex(0.3, 0.4), Complex(2.0, -1.5), Complex(9.0, 2.0), Complex(0.0, 3.0)})
        EXPECT_TRUE(Near(QZ_Cmath::Erf(-z), -QZ_Cmath::Erf(z), 1e-15)) << z;
}

// mpmath.erf (cross-checked with scipy.special.erf).
TEST(CmathErf, AgainstMpmath) {
    struct Case {
        Complex z, erf;
    };
    // Along the imaginary axis the values grow roughly like exp(y^2), reaching 9.5e33 at 9i, while
    // far along the real axis they settle at 1 or -1.
    const Case cases[] = {
        {{0.5, 0.0}, {0.5204998778130465, 0.0}},
        {{-1.2, 0.0}, {-0.9103139782296353, 0.0}},
        {{0.0, 0.8}, {0.0, 1.1386707899473707}},
        {{0.3, 0.4}, {0.3820432325830179, 0.4312520362319642}},
        {{1.5, -2.0}, {-0.10504928977401753, -0.6995116861631244}},
        {{-2.0, 1.0}, {-1.0036063427256519, -0.011259006028815025}},
        {{3.0, 3.0}, {0.8678264975754512, -0.012152181790312256}},
        {{0.0, -4.0}, {0.0, -1296959.7307176392}},
        {{6.0, 5.0}, {1.000000654365527, -1.011268073844513e-06}},
        {{9.0, 0.5}, {1.0, 1.917775946367828e-37}},
        {{-8.5, -3.0}, {-1.0, -1.855341669629761e-29}},
        {{0.0, 9.0}, {0.0, 9.500776643665995e+33}},
        {{2.0, 8.5}, {2.0214019798314103e+28, -1.9963907744454318e+28}},
        {{0.01, 0.02}, {0.011287929523862138, 0.02256833516582954}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(RelativelyNear(QZ_Cmath::Erf(c.z), c.erf, 1e-12)) << "erf at " << c.z;
}

// pi / sin(pi z), expm1 and log1p from mpmath.
TEST(CmathElementary, AgainstMpmath) {
    struct Case {
        Complex z, piOverSin, expm1, log1p;
    };
    // At 1e-09 + 2e-09i, computing exp(z) - 1 directly would keep only about seven digits, far
    // short of the 1e-14 asked for. At -1.7 the argument 1 + z is negative, so log1p has an
    // imaginary part of plus pi.
    const Case cases[] = {
        {{0.3, 0.0}, {3.883222077450933, 0.0}, {0.3498588075760031, 0.0}, {0.26236426446749106, 0.0}},
        {{-1.7, 0.0},
         {3.8832220774509327, 0.0},
         {-0.8173164759472653, 0.0},
         {-0.35667494393873245, 3.141592653589793}},
        {{2.2, 0.5},
         {0.8213116289400528, -1.0367842896424424},
         {6.920194467928595, 4.326821957876407},
         {1.1752112112041029, 0.15499674192394097}},
        {{0.0, 1.3},
         {0.0, -0.10583121149483576},
         {-0.7325011713754126, 0.963558185417193},
         {0.4947705968068739, 0.9151007005533605}},
        {{-0.4, -0.9},
         {-0.3527824082393362, 0.11382626976090482},
         {-0.583322377452596, -0.5250797301224497},
         {0.07850187440483238, -0.982793723247329}},
        {{1e-09, 2e-09},
         {200000000.0, -400000000.0},
         {9.999999985e-10, 2.000000002e-09},
         {1.0000000015e-09, 1.9999999980000002e-09}},
        {{0.2, -0.3},
         {1.7838579903653156, 1.8079590951514117},
         {0.16685062278906831, -0.3609491955082235},
         {0.21263386770217205, -0.24497866312686414}},
        {{1.5, 0.5},
         {-1.2520403312521475, -4.8100576580777085e-51},
         {2.9330521759433617, 2.1486361964033964},
         {0.9359010884507957, 0.19739555984988075}},
        {{-0.7, 0.2},
         {-2.771611324171746, 1.1214124312470588},
         {-0.5133133407068999, 0.09865626998690151},
         {-1.020110414263277, 0.5880026035475675}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(RelativelyNear(QZ_Cmath::PiOverSin(c.z), c.piOverSin, 1e-13)) << "pi/sin at " << c.z;
        EXPECT_TRUE(RelativelyNear(QZ_Cmath::Expm1(c.z), c.expm1, 1e-14)) << "expm1 at " << c.z;
        EXPECT_TRUE(RelativelyNear(QZ_Cmath::Log1p(c.z), c.log1p, 1e-14)) << "log1p at " << c.z;
    }
    // In doubles, the sine of the rounded 2 pi is about 2.4e-16 in size, not 0, so a plain
    // division would give a huge finite number instead of the infinity expected here.
    const Complex pole = QZ_Cmath::PiOverSin(Complex(-2.0, 0.0));
    EXPECT_TRUE(std::isinf(pole.real()));
}

TEST(CmathRoots, SpecialCases) {
    // Coefficients are listed from the constant term upwards, so degree 2 needs three of them.
    const Complex unitCircle[3] = {1.0, 0.0, 1.0}; // z^2 + 1
    Complex roots[2];
    ASSERT_EQ(QZ_Cmath::PolyRoots(unitCircle, 2, roots, 1, 1), 0);
    // Both roots have real part 0 apart from rounding, so sorting by real part does not settle
    // which comes first.
    const bool iFirst = roots[0].imag() > 0.0;
    EXPECT_TRUE(Near(roots[iFirst ? 0 : 1], Complex(0.0, 1.0), 1e-14));
    EXPECT_TRUE(Near(roots[iFirst ? 1 : 0], Complex(0.0, -1.0), 1e-14));

    const Complex twoReal[3] = {2.0, -3.0, 1.0}; // (z - 1)(z - 2)
    ASSERT_EQ(QZ_Cmath::PolyRoots(twoReal, 2, roots, 1, 1), 0);
    // Real roots must come back with an imaginary part of exactly 0, not merely a small one.
    EXPECT_EQ(roots[0].imag(), 0.0);
    EXPECT_EQ(roots[1].imag(), 0.0);
    EXPECT_NEAR(roots[0].real(), 1.0, 1e-14);
    EXPECT_NEAR(roots[1].real(), 2.0, 1e-14);

    // Degree 10 would need eleven coefficients and this array has ten, so the call has to refuse
    // before it reads them.
    Complex many[10] = {};
    EXPECT_EQ(QZ_Cmath::PolyRoots(many, 10, many, 0, 0), 1) << "degree above 9";
    EXPECT_EQ(QZ_Cmath::PolyRoots(unitCircle, 0, roots, 0, 0), 1);
}

// numpy.roots; every reference root must have a computed root beside it, the sorted roots ascend.
// Laguerre stops once |p(x)| is within its round-off bound of 6e-8 x the Horner sum, hence 1e-6.
TEST(CmathRoots, AgainstNumpyRoots) {
    struct Case {
        std::vector<Complex> a;
        std::vector<Complex> roots;
    };
    const Case cases[] = {
        {{{-6.0, 0.0}, {11.0, 0.0}, {-6.0, 0.0}, {1.0, 0.0}}, {{1.0, 0.0}, {2.0, 0.0}, {3.0, 0.0}}},
        {{{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}},
         {{-0.7071067811865475, 0.7071067811865477},
          {-0.7071067811865472, -0.7071067811865475},
          {0.7071067811865471, 0.7071067811865474},
          {0.7071067811865477, -0.7071067811865477}}},
        {{{2.0, -1.0}, {0.5, 3.0}, {-1.0, 0.25}, {4.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}},
         {{-0.7748556191403223, 0.31724944656182474},
          {-0.2399219886426618, -2.5574543290760663},
          {0.012586022173417307, 1.6104427280025355},
          {0.350359803529301, 0.4866232879345113},
          {0.6518317820802628, -0.8568611334228075}}},
        {{{3.0, 0.0}, {-2.0, 0.0}, {0.0, 0.0}, {5.0, 0.0}, {1.0, 0.0}, {-1.0, 0.0}, {0.0, 0.0}, {2.0, 0.0}},
         {{-0.9999999999999998, 0.0},
          {-0.8997076132278288, -0.8864033931577285},
          {-0.8997076132278277, 0.8864033931577274},
          {0.4935844824794855, 0.6044207686618295},
          {0.49358448247948594, -0.6044207686618301},
          {0.9061231307483424, 0.8503664608452896},
          {0.906123130748343, -0.8503664608452903}}},
    };
    for (const Case& c : cases) {
        // A polynomial of degree m has m + 1 coefficients, so four coefficients mean three roots.
        const int m = static_cast<int>(c.a.size()) - 1;
        std::vector<Complex> roots(static_cast<std::size_t>(m));
        ASSERT_EQ(QZ_Cmath::PolyRoots(c.a.data(), m, roots.data(), 1, 1), 0) << "degree " << m;
        for (int i = 1; i < m; ++i)
            EXPECT_LE(roots[i - 1].real(), roots[i].real()) << "degree " << m;
        // Each expected root looks for its closest computed one. Comparing by index would fail for
        // conjugate pairs, whose real parts differ only in the last digits and may sort either
        // way.
        for (const Complex& want : c.roots) {
            double best = 1e300;
            for (const Complex& got : roots)
                best = std::min(best, std::abs(got - want));
            EXPECT_LT(best, 1e-6) << "root " << want << " of degree " << m;
        }
    }
}

// Next to the imaginary axis the real part is small beside the imaginary part; 1 - cos(2xy) used to
// cancel it away (mpmath values, tests/tools/linalg_reference.py).
TEST(CmathErf, RealPartNextToTheImaginaryAxis) {
    // For small x the real part is close to 2 / sqrt(pi) * exp(y^2) * x, here 1.12838 * 2.71828 *
    // 1e-9 = 3.067e-9. Each part is divided by its own reference, because a bound of 1e-12 on the
    // whole number would let this real part be wrong by about 5e-4 of its size.
    const Complex a = QZ_Cmath::Erf(Complex(1e-9, 1.0));
    EXPECT_NEAR(a.real() / 3.06725258552748463826856e-9, 1.0, 1e-9);
    EXPECT_NEAR(a.imag() / 1.65042575879754287295808, 1.0, 1e-12);
    // The same formula gives 1.12838 * exp(6.25) * 1e-6, about 5.845e-4, so the larger y tests the
    // growth factor too.
    const Complex b = QZ_Cmath::Erf(Complex(1e-6, 2.5));
    EXPECT_NEAR(b.real() / 0.000584514879641427221287415, 1.0, 1e-9);
}
