/*
 * Checks fractal random numbers in three forms, a power law between two cuts, profiles and
 * surfaces built by refinement, and a series scaled to a given mean and variance, and then the
 * builder that picks a distribution from a text. All draws come from one shared generator, so
 * KelmuSrand must run directly before the call whose values are compared, and calls that follow
 * without a new seed continue the same sequence. Expected values come from scipy, from a replay of
 * the generator or from a second run with the same seed. Guard values behind the output arrays
 * show writes past the end.
 */
#include "seismicity/fractal_random.h"

#include "core/crand.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// scipy.special.kv (rounded to float) and gamma (tests/tools/fractal_random_reference.py):
// H, r, a, Correlation(r, a), k, h, Spectrum(k, h, a).
struct KarmanCase {
    // The length a serves both functions, while H is not an argument of either: it goes into the
    // object's constructor.
    double H, r, a, correlation, k, h, spectrum;
};
// The rows with H 0.5 can be checked by hand, since the correlation is then exp(-r / a): r = 2 and
// a = 0.5 give e^-4 = 0.0183156.
const KarmanCase kKarman[] = {
    {0.29999999999999999, 0.5, 1, 0.43069884506967754, 0.5, 0, 0.037416814543453469},
    {0.29999999999999999, 2, 0.5, 0.0092786755320350238, 3, 0.10000000000000001, 0.00076548783727012728},
    {0.29999999999999999, 0.001, 2, 0.99002222372580639, 0.01, 1, 0.4469292336582914},
    {0.29999999999999999, 40, 1, 1.3798523828632132e-18, 10, 0, 1.3795147931119886e-05},
    {0.5, 0.5, 1, 0.60653066461562521, 0.5, 0, 0.064845557531096179},
    {0.5, 2, 0.5, 0.018315639560375137, 3, 0.10000000000000001, 0.0010958649640156867},
    {0.5, 0.001, 2, 0.9995000952670563, 0.01, 1, 0.80984041433856357},
    {0.5, 40, 1, 4.248354179662769e-18, 10, 0, 9.9324756045816857e-06},
    {0.80000000000000004, 0.5, 1, 0.76550817468405552, 0.5, 0, 0.1077226704982662},
    {0.80000000000000004, 2, 0.5, 0.035864181745213712, 3, 0.10000000000000001, 0.0013667589313430309},
    {0.80000000000000004, 0.001, 2, 0.99999178705527725, 0.01, 1, 1.4382925392534389},
    {0.80000000000000004, 40, 1, 1.5964572998470468e-17, 10, 0, 4.4183588092613646e-06},
};

// The same script replays the generator from seed 12345: GenerateProfile with hScale 2, H 0.7.
const double kProfile8[] = {-0.33062960319321483, -0.28141811743544487, 0.27526793043126002,
                            0.60787493002692372,  0.35358581768765279,  0.53678718828563221,
                            0.39527144777207002,  -0.03362429403611851, -0.39660523764858813};
// These are entries 0, 2, 4, 6 and 8 of kProfile8. Refinement draws the coarse points first and
// keeps them, so a shorter profile from the same seed is a thinned copy of the longer one.
const double kProfile4[] = {-0.33062960319321483, 0.27526793043126002, 0.35358581768765279,
                            0.39527144777207002, -0.39660523764858813};
// GenerateSurface, n = 2, seed 777, sigma 10, H 0.5, three rows of three.
const float kSurface2[] = {
    0.0f, -4.2937188148498535f, 0.0f, -3.2846758365631104f, -2.9798698425292969f, -3.2846758365631104f,
    0.0f, -4.2937188148498535f, 0.0f};

} // namespace

TEST(RandFract, ConstructorsSetCutsRangesAndTexts) {
    QZ_Rand_Fract plain(0.0, 0.5, 0.0);
    // A short cut of 0 is raised to 0.001, since a negative power of zero has no finite value. The
    // text below still shows the cut as it was given.
    EXPECT_DOUBLE_EQ(plain.sCut, 0.001);
    EXPECT_DOUBLE_EQ(plain.lCut, 0.0);
    EXPECT_EQ(plain.description, "Fractal Rnd: [S_cut=0.0000, L_cut=0.00, Hurst= 0.50]");
    QZ_Rand_Fract cut(0.02, 0.3, 5.0);
    EXPECT_DOUBLE_EQ(cut.RangeLow(), 0.02);
    EXPECT_DOUBLE_EQ(cut.RangeHigh(), 5.0);
    EXPECT_EQ(cut.Cdf(1.0), 0.0);
    EXPECT_EQ(cut.Entropy(), 0.0);
    EXPECT_EQ(cut.Pdf(0.01), 0.0);
    // The density depends on |x|, so a negative argument is valid. With H 0.3 the factor is 1 - H
    // = 0.7 and the exponent is -(2 - H) = -1.7. The call before it gives 0 because 0.01 lies
    // below the short cut.
    EXPECT_DOUBLE_EQ(cut.Pdf(-0.5), 0.7 * std::pow(0.02, 0.7) * std::pow(0.5, -1.7));

    // Argument order differs between the classes: here the Hurst exponent comes first, then the
    // height scale and l_dim, while QZ_Rand_Fract takes it between its two cuts. The range is plus
    // and minus the height scale.
    QZ_Rand_Fract_BM bm(0.7, 2.0, 3.0);
    EXPECT_DOUBLE_EQ(bm.sCut, -2.0);
    EXPECT_DOUBLE_EQ(bm.lCut, 2.0);
    EXPECT_DOUBLE_EQ(bm.variance, 0.2);
    EXPECT_EQ(bm.description, "Fractal_BM: [h_scale=2.0000, l_dim=3.00, Hurst= 0.70]");

    // The order is Hurst, l_dim, mean, variance. The range is centred on the mean: 0.5 - 2 = -1.5
    // up to 2.5.
    QZ_Rand_Fract_MR mr(0.4, 1.0, 0.5, 0.2);
    EXPECT_DOUBLE_EQ(mr.sCut, 0.5 - 2.0);
    EXPECT_DOUBLE_EQ(mr.lCut, 0.5 + 2.0);
    EXPECT_EQ(mr.description, "Fractal_MR: [mean=0.5000, variance=0.20 l_dim=1.00, Hurst= 0.40]");
}

TEST(RandFract, CorrelationAndSpectrumMatchScipy) {
    for (const KarmanCase& c : kKarman) {
        SCOPED_TRACE(testing::Message() << "H " << c.H << " r " << c.r << " a " << c.a);
        QZ_Rand_Fract f(0.001, c.H, 1.0);
        // The relative part allows for the rounding of K_H to float. The 1e-20 takes over at r =
        // 40, where the values are near 1e-18 and a relative 1e-6 would be too strict.
        EXPECT_NEAR(f.Correlation(c.r, c.a), c.correlation, 1e-6 * c.correlation + 1e-20);
        EXPECT_NEAR(f.Correlation(-c.r, c.a), c.correlation, 1e-6 * c.correlation + 1e-20);
        // h damps the spectrum by exp(-(k h)^2): k = 3 and h = 0.1 give e^-0.09 = 0.914. Only
        // gamma and powers enter, with no rounding to float, hence the tighter 1e-12.
        EXPECT_NEAR(f.Spectrum(c.k, c.h, c.a), c.spectrum, 1e-12 * c.spectrum);
    }
    QZ_Rand_Fract f(0.001, 0.5, 1.0);
    // K_H is infinite at zero, so the limit 1 at r = 0 cannot come from the formula itself.
    EXPECT_EQ(f.Correlation(0.0, 1.0), 1.0);
    // Far beyond the length K_H underflows: 0, not an error.
    EXPECT_EQ(f.Correlation(1e5, 1.0), 0.0);
    // A zero length is no correlation at all, never 0 / 0.
    EXPECT_EQ(f.Correlation(0.0, 0.0), 1.0);
    EXPECT_EQ(f.Correlation(0.3, 0.0), 0.0);
}

TEST(RandFract, PowerLawStaysBetweenTheCuts) {
    QZ_Rand_Fract f(0.01, 0.4, 2.0);
    std::vector<double> d(500);
    std::vector<float> s(500);
    KelmuSrand(5);
    ASSERT_EQ(f.Generate(d.data(), 500), 1);
    // The same seed again, so both series use the same draws and may differ only by the conversion
    // to float.
    KelmuSrand(5);
    ASSERT_EQ(f.GenerateF(s.data(), 500), 1);
    for (int i = 0; i < 500; ++i) {
        // Raising to q and back to 1 / q can land a rounding error below the cut, hence the slack.
        EXPECT_GE(d[i], 0.01 * (1 - 1e-12));
        EXPECT_LE(d[i], 2.0);
        EXPECT_FLOAT_EQ(s[i], static_cast<float>(d[i]));
    }
    // Inversion of the first deviate by hand: u = r / 32768, x = (u c + (1 - u) b)^(1 / q).
    KelmuSrand(5);
    const double u = KelmuRand() / 32768.0;
    const double q = 0.4 - 1.0;
    // The draw is linear in x^q with q = -0.6: u = 0 gives the short cut 0.01, and u = 1 would
    // give the long cut 2.
    EXPECT_DOUBLE_EQ(d[0], std::pow(u * std::pow(2.0, q) + (1 - u) * std::pow(0.01, q), 1.0 / q));
}

TEST(RandFractBM, ProfilesAndSurfacesMatchTheReplayedGenerator) {
    struct Case {
        int n;
        const double* expected;
    };
    for (const Case& c : {Case{8, kProfile8}, Case{4, kProfile4}}) {
        SCOPED_TRACE(c.n);
        // A profile of n intervals has n + 1 values, and the one extra element keeps its 99 as a
        // guard.
        std::vector<double> out(c.n + 2, 99.0);
        KelmuSrand(12345);
        EXPECT_EQ(QZ_Rand_Fract_BM::GenerateProfile(out.data(), c.n, 2.0, 0.7), 1);
        for (int i = 0; i <= c.n; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-15) << i;
        EXPECT_EQ(out[c.n + 1], 99.0);
    }
    // Below four points there is no coarse step, and between powers of two the refinement would reach
    // past the end: refused, nothing written.
    for (int n : {0, 1, 2, 3, 6, 12}) {
        // Room for the n + 1 values of the largest length tried, 12, so even an unwanted write
        // would stay inside the array and be seen.
        double out[13] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(QZ_Rand_Fract_BM::GenerateProfile(out, n, 1.0, 0.5), 0);
        for (double v : out)
            EXPECT_EQ(v, 7.0);
    }
    std::vector<float> grid(9, 5.0f);
    KelmuSrand(777);
    // n counts intervals, so the grid has (2 + 1)^2 = 9 values. In the expected grid the corners
    // are 0 and opposite edges are equal.
    EXPECT_EQ(QZ_Rand_Fract_BM::GenerateSurface(grid.data(), 2, 10.0, 0.5), 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(grid[i], kSurface2[i]) << i;
}

TEST(RandFractBM, GenerateWritesOnlyTheValuesAskedFor) {
    QZ_Rand_Fract_BM bm(0.7, 2.0, 1.0);
    std::vector<double> out(9, 99.0);
    KelmuSrand(12345);
    // Generate counts values where GenerateProfile counts intervals: 8 values come from the
    // profile of 8 intervals, whose ninth value is dropped.
    EXPECT_EQ(bm.Generate(out.data(), 8), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], kProfile8[i], 1e-15);
    EXPECT_EQ(out[8], 99.0);
    // Shorter and uneven lengths take the start of the next power of two.
    std::vector<double> three(4, 99.0), five(6, 99.0);
    KelmuSrand(12345);
    // Three values are the start of a profile of 4 intervals and five values the start of one of
    // 8, which is why the two are compared with different tables.
    EXPECT_EQ(bm.Generate(three.data(), 3), 1);
    KelmuSrand(12345);
    EXPECT_EQ(bm.Generate(five.data(), 5), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(three[i], kProfile4[i], 1e-15);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(five[i], kProfile8[i], 1e-15);
    EXPECT_EQ(three[3], 99.0);
    EXPECT_EQ(five[5], 99.0);

    // Test tables of exactly n rows take the series without spilling into the next column.
    QZ_MultiVarObj table;
    KelmuSrand(8);
    ASSERT_EQ(bm.FillTestTable(&table, 300, 2, 0), 3);
    std::vector<double> first(300), second(300);
    KelmuSrand(8);
    bm.Generate(first.data(), 300);
    // No new seed in between: the second series continues the draws of the first, as the second
    // column of the table does.
    bm.Generate(second.data(), 300);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(table.GetData()[1][i], first[i]);
        EXPECT_EQ(table.GetData()[2][i], second[i]);
    }
}

TEST(RandFractBM, ProfileTableHoldsTheWholeProfiles) {
    QZ_Rand_Fract_BM bm(0.7, 2.0, 1.0);
    QZ_MultiVarObj table;
    // Fewer rows than the 257 the profiles need, so the call has to enlarge the table before it
    // writes.
    ASSERT_EQ(table.Resize(3, 200), 1);
    KelmuSrand(12345);
    // Here 0 means success, whereas Generate and GenerateProfile return 1.
    EXPECT_EQ(bm.FillProfileTable(2.0, 0.7, 50.0, 200, &table), 0);
    // m = 256 >= 200: 257 values in each profile column.
    ASSERT_GE(table.GetAllocatedRows(), 257);
    std::vector<double> a(257), b(257);
    KelmuSrand(12345);
    QZ_Rand_Fract_BM::GenerateProfile(a.data(), 256, 2.0, 0.7);
    QZ_Rand_Fract_BM::GenerateProfile(b.data(), 256, 2.0, 0.7);
    double** data = table.GetData();
    for (int i = 0; i <= 256; ++i) {
        EXPECT_EQ(data[1][i], a[i]);
        EXPECT_EQ(data[2][i], b[i]);
    }
    // The distance step is 50 / (200 - 1), so the full length is reached at row 199, the last one
    // asked for, and not at the end of the longer profile.
    EXPECT_DOUBLE_EQ(data[0][199], 50.0);
    EXPECT_DOUBLE_EQ(data[0][1], 50.0 / 199);
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetVars()[0].name, "Distance");
    EXPECT_EQ(table.titles[0], "Fractal: hScal=2.000000, H=0.700000 ");
    EXPECT_EQ(table.titleCount, 1);
    // A short count still gets a profile of at least four intervals.
    EXPECT_EQ(bm.FillProfileTable(1.0, 0.5, 1.0, 2, &table), 0);
    // With a count of 2 the step is 1.0 / (2 - 1) = 1.
    EXPECT_DOUBLE_EQ(table.GetData()[0][1], 1.0);
}

TEST(RandFractMR, SeriesTakesTheGivenMeanAndVariance) {
    QZ_Rand_Fract_MR mr(0.5, 1.0, 3.0, 0.25);
    std::vector<double> out(64);
    // No seed is needed: the finished series is shifted and scaled, so its mean and its variance
    // with divisor n - 1 = 63 hold for whatever was drawn.
    ASSERT_EQ(mr.Generate(out.data(), 64), 1);
    double sum = 0.0, squares = 0.0;
    for (double v : out)
        sum += v;
    const double m = sum / 64;
    for (double v : out)
        squares += (v - m) * (v - m);
    EXPECT_NEAR(m, 3.0, 1e-12);
    EXPECT_NEAR(squares / 63, 0.25, 1e-12);
}

TEST(CreateRandFromSpec, BuildsTheNamedMember) {
    struct Case {
        const char* spec;
        const char* description;
    };
    char fract[80];
    std::snprintf(fract, sizeof fract, "fun=fract, short_cut=%.2f, Hurst=%.2f", 0.02, 0.30);
    // The name "fract" is also contained in "fract_MR" and "fractal_BM", so the longer names must
    // win. Values left out take defaults, as the last case shows, and the key is accepted as both
    // "Hurst" and "hurst".
    const Case cases[] = {
        {fract, "Fractal Rnd: [S_cut=0.0200, L_cut=1.00, Hurst= 0.30]"},
        {"fun=fractal_BM, hurst=0.6, h_scale=3, l_dim=2",
         "Fractal_BM: [h_scale=3.0000, l_dim=2.00, Hurst= 0.60]"},
        {"fun=fract_MR", "Fractal_MR: [mean=0.5000, variance=0.20 l_dim=1.00, Hurst= 0.40]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        // The builder returns a raw pointer that the caller owns and must delete.
        std::unique_ptr<QZ_Rand> r(CreateRandFromSpec(c.spec));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->description, c.description);
    }
    std::unique_ptr<QZ_Rand> f(CreateRandFromSpec(fract));
    auto* fr = dynamic_cast<QZ_Rand_Fract*>(f.get());
    ASSERT_TRUE(fr);
    // Numbers in the text are read as float: 0.02 becomes about 0.0199999996, which
    // EXPECT_DOUBLE_EQ would not accept as the double 0.02.
    EXPECT_DOUBLE_EQ(fr->sCut, static_cast<float>(0.02));
    EXPECT_DOUBLE_EQ(fr->hurst, static_cast<float>(0.3));
    EXPECT_DOUBLE_EQ(fr->lCut, 1.0);

    std::unique_ptr<QZ_Rand> g(CreateRandFromSpec("fun=Gaussian"));
    auto* gn = dynamic_cast<QZ_Rand_Norm*>(g.get());
    ASSERT_TRUE(gn);
    EXPECT_EQ(gn->mean, 0.0);
    EXPECT_EQ(gn->variance, 1.0);
    std::unique_ptr<QZ_Rand> n(CreateRandFromSpec("fun=normal, mean=2, variance=3"));
    ASSERT_TRUE(dynamic_cast<QZ_Rand_Norm*>(n.get()));
    EXPECT_EQ(n->mean, 2.0);
    EXPECT_EQ(n->variance, 3.0);
    std::unique_ptr<QZ_Rand> e(CreateRandFromSpec("fun=exponential, ramda=4"));
    ASSERT_TRUE(dynamic_cast<QZ_Rand_Expon*>(e.get()));
    EXPECT_EQ(dynamic_cast<QZ_Rand_Expon*>(e.get())->lambda, 4.0);
    // A text that names no function at all gives the uniform distribution on 0 to 1.
    for (const char* spec : {"fun=uniform, min=-2, max=5", "no function at all"}) {
        std::unique_ptr<QZ_Rand> u(CreateRandFromSpec(spec));
        auto* uni = dynamic_cast<QZ_Rand_Uni*>(u.get());
        ASSERT_TRUE(uni) << spec;
        EXPECT_EQ(uni->min, spec[0] == 'f' ? -2.0 : 0.0);
        EXPECT_EQ(uni->max, spec[0] == 'f' ? 5.0 : 1.0);
    }
    // A name that is given but unknown yields null rather than the uniform default, so callers
    // must test the result.
    EXPECT_EQ(CreateRandFromSpec("fun=poisson"), nullptr);
    // Names are matched with their case: "FRACT" holds none of the names.
    EXPECT_EQ(CreateRandFromSpec("fun=FRACT"), nullptr);
    EXPECT_EQ(CreateRandFromSpec(nullptr), nullptr);
}
