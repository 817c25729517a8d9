/*
 * Tests the correlated random fields of QZ_Rand_SpatialCorrelated, whose white deviates come from
 * a shared generator that KelmuSrand restarts. The generated values are held against stored
 * convolution results, or against the bare deviates where the kernel does not reach beyond lag 0.
 * The other tests read back what the constructors choose and what the table methods fill in. The
 * seed has to be set right before the generation it belongs to, because each draw moves the shared
 * state on.
 */
#include "seismicity/spatial_random.h"

#include "core/array_alloc.h"
#include "core/crand.h"
#include "seismicity/fractal_random.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// numpy.fft convolutions of the replayed deviates with the von Karman kernel (scipy.special.kv),
// tests/tools/fractal_random_reference.py.
// Generate2D: seed 4242, uniform -1 .. 1, fractal H 0.3 (as float), scl 0.5, length 1, 5 x 3 (8 x 4 padded).
const double kField2D[] = {-0.080498453988648744, 0.35427390657905011,  -0.25320719856407559,
                           -0.045093866170402563, 0.31619535762028844,  -0.44027786563426791,
                           0.43149449057569766,   -0.57960535180973105, -0.78235601779276109,
                           -0.54209679591828519,  -0.79791473443313099, -0.17604759589688071,
                           -0.6908039898156394,   -0.83889505964083577, -0.74597511572950193};
// Generate1D: seed 99, the same distributions, n 6 (8 padded).
const double kField1D[] = {-0.36488123041230669, -0.0099550106882014822, 0.052965086487925861,
                           0.18063706578235209,  0.024177763811427805,   -0.15048021006701956};

// Mean 0 and variance 2 x 2 / 12 = 0.3333, the figures that the description text shows further
// down.
const char kUniformAmp[] = "fun=uniform, min=-1, max=1";
const char kFractalScale[] = "fun=fract, short_cut=0.02, Hurst=0.30";

} // namespace

TEST(SpatialCorrelated, FieldsAreConvolutionsOfTheWhiteDeviates) {
    QZ_Rand_SpatialCorrelated field(kUniformAmp, kFractalScale, 0.02f, 0.5f);
    // Rows are reached as out[i][j]; the block goes back through FreeArray2D, not delete.
    double** out = AllocDouble2D(5, 3);
    KelmuSrand(4242);
    ASSERT_EQ(field.Generate2D(1.0, out, 5, 3), 1);
    // The reference is stored row by row with three columns: out[2][1] is held against element 3 *
    // 2 + 1 = 7, which is -0.5796.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(out[i][j], kField2D[3 * i + j], 1e-12) << i << ", " << j;
    FreeArray2D(out);

    std::vector<double> line(6);
    // Seeding again makes the line independent of how many deviates the plane used up.
    KelmuSrand(99);
    ASSERT_EQ(field.Generate1D(1.0, line.data(), 6), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(line[i], kField1D[i], 1e-12) << i;
}

TEST(SpatialCorrelated, WhiteKernelGivesTheDeviatesBack) {
    // The uniform scale distribution correlates only at lag 0; a fractal one with length 0 likewise.
    QZ_Rand_SpatialCorrelated uniform(kUniformAmp, "fun=uniform", 0.0f, 0.5f);
    QZ_Rand_SpatialCorrelated zeroLength(kUniformAmp, kFractalScale, 0.02f, 0.0f);
    for (QZ_Rand_SpatialCorrelated* f : {&uniform, &zeroLength}) {
        // n1 and n2 are the padded sizes, the next powers of two above 5 and 3. Deviates are drawn
        // for the whole padded grid of 32 points, not just for the 15 returned.
        const int nx = 5, ny = 3, n1 = 8, n2 = 4;
        double** out = AllocDouble2D(nx, ny);
        KelmuSrand(31);
        ASSERT_EQ(f->Generate2D(2.0, out, nx, ny), 1);
        // The same seed replays the sequence that the field has just consumed.
        KelmuSrand(31);
        std::vector<double> white(n1 * n2);
        // Maps a draw onto -1 .. 1 as the uniform amplitude does: 0 gives -1, 16384 gives 0.
        for (double& v : white)
            v = -1.0 + KelmuRand() * 2.0 / 32768.0;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                // Ends the test at the first NaN, so that it is reported as such and not as a
                // failed comparison.
                ASSERT_FALSE(std::isnan(out[i][j]));
                // The row stride is the padded n2, not ny: out[1][0] is deviate 4, since the
                // unused fourth column of row 0 took deviate 3.
                EXPECT_NEAR(out[i][j], white[i * n2 + j], 1e-14);
            }
        FreeArray2D(out);
    }
}

TEST(SpatialCorrelated, ConstructorsChooseDistributionsAndTexts) {
    // An empty text leaves the defaults: uniform -1 .. 1 for the amplitude, no short cut and a
    // scale of 0.01.
    QZ_Rand_SpatialCorrelated keyless("");
    auto* amp = dynamic_cast<QZ_Rand_Uni*>(keyless.GetAmpDist());
    ASSERT_TRUE(amp);
    EXPECT_EQ(amp->min, -1.0);
    EXPECT_EQ(amp->max, 1.0);
    EXPECT_EQ(keyless.shortCut, 0.0);
    // The expected value is the float literal, because 0.01f widened to double differs from 0.01
    // by more than this comparison allows.
    EXPECT_DOUBLE_EQ(keyless.scl, 0.01f);
    EXPECT_TRUE(dynamic_cast<QZ_Rand_Uni*>(keyless.GetScaleDist()));
    EXPECT_EQ(keyless.description,
              "RNDfun=\"uniform\" min=-1.000000, max=1.000000, short_cut=0.000000, SCL=0.010000");

    // One text serves both distributions: short_cut and hurst reach the fractal scale
    // distribution, min and max show up in the description.
    QZ_Rand_SpatialCorrelated fractal("fun=fractal min=-3 max=3 short_cut=0.5 SCL=2 hurst=0.25");
    auto* scale = dynamic_cast<QZ_Rand_Fract*>(fractal.GetScaleDist());
    ASSERT_TRUE(scale);
    EXPECT_DOUBLE_EQ(scale->hurst, 0.25);
    EXPECT_DOUBLE_EQ(scale->sCut, 0.5);
    EXPECT_EQ(fractal.description, "RNDfun=\"fractal\" hort_cut=0.500000 hurst=0.250000 min=-3.000000, "
                                   "max=3.000000, short_cut=0.500000, SCL=2.000000");

    struct Case {
        const char* name;
        const char* start;
    };
    // The last name matches no known distribution and falls back to uniform, unlike an unknown
    // "fun=" specification, which leaves no distribution.
    const Case cases[] = {{"Gaussian", "RNDfun=\"normal\""},
                          {"normal", "RNDfun=\"normal\""},
                          {"expo", "RNDfun=\"exponential\""},
                          {"anything", "RNDfun=\"uniform\""}};
    for (const Case& c : cases) {
        QZ_Rand_SpatialCorrelated named(c.name, 0.0f, 2.0f, 0.1f, 0.2f, 0.5f);
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_EQ(named.description.rfind(c.start, 0), 0u) << c.name << ": " << named.description;
    }

    QZ_Rand_SpatialCorrelated specs(kUniformAmp, kFractalScale, 0.02f, 0.5f);
    EXPECT_EQ(specs.description,
              "AMP:Uniform Rnd: [-1.00,  1.00], (mean=0.0000, variance=0.3333) SCL:Fractal Rnd: "
              "[S_cut=0.0200, L_cut=1.00, Hurst= 0.30] short_cut=0.020000, SCL=0.500000");
    // A specification the factory does not know leaves no distribution: nothing is generated.
    QZ_Rand_SpatialCorrelated unknown("fun=poisson", kFractalScale, 0.0f, 1.0f);
    // The 5.0 marks the buffer, so that a refused generation can be seen to leave it alone.
    std::vector<double> line(4, 5.0);
    EXPECT_EQ(unknown.Generate1D(1.0, line.data(), 4), 0);
    EXPECT_EQ(line[0], 5.0);
}

TEST(SpatialCorrelated, TablesAreSizedAndFilled) {
    QZ_Rand_SpatialCorrelated field(kUniformAmp, kFractalScale, 0.02f, 0.1f);

    QZ_MultiVarObj series; // never sized before
    field.FillSeriesTable(&series, 2.0f, 150);
    ASSERT_NE(series.GetData(), nullptr);
    ASSERT_GE(series.GetAllocatedRows(), 150);
    EXPECT_EQ(series.GetCount(), 3);
    // The length of 2 is tabulated in centimetres: 150 rows over 200 cm put row 149 at 198.67.
    EXPECT_DOUBLE_EQ(series.GetData()[0][149], 149 * 200.0 / 150);
    EXPECT_EQ(series.GetVars()[0].unit, "cm");
    EXPECT_EQ(series.titles[0], "CRM: SCL:" + field.description);

    QZ_MultiVarObj spectrum;
    EXPECT_EQ(field.FillSpectrumTable(&spectrum, 4.0f, 100), &spectrum);
    EXPECT_EQ(spectrum.GetCount(), 3);
    // The first column starts at 1 / length = 1 / 4 and reaches 64 / 4 = 16 in row 63.
    EXPECT_DOUBLE_EQ(spectrum.GetData()[0][0], 0.25);
    EXPECT_DOUBLE_EQ(spectrum.GetData()[0][63], 16.0);
    EXPECT_EQ(spectrum.GetVars()[1].logMode, 1);
    EXPECT_GT(spectrum.GetData()[1][0], 0.0);

    QZ_MultiVarObj correlation;
    field.FillCorrelationTable(&correlation, 1.0f, 100);
    double** c = correlation.GetData();
    EXPECT_EQ(correlation.GetCount(), 4);
    // Lag 0 sits in row 64 of 128: both auto-correlations are 1 there.
    EXPECT_DOUBLE_EQ(c[1][64], 1.0);
    EXPECT_DOUBLE_EQ(c[2][64], 1.0);
    // The lags are centred on zero: a length of 1 over 128 rows starts at -0.5, and 64 steps of
    // 1/128 lead to 0.
    EXPECT_DOUBLE_EQ(c[0][0], -0.5);
    EXPECT_DOUBLE_EQ(c[0][64], 0.0);
    EXPECT_EQ(correlation.GetVars()[3].name, "n.CC(1,2)");
}

TEST(SpatialCorrelated, ScaleValuesLeavesTheValues) {
    QZ_Rand_SpatialCorrelated field("log10 fractal");
    double values[3] = {1.0, -2.0, 3.5};
    const short mask[3] = {1, 0, 1};
    // Both forms are tried, with a mask and with a null one. Exact comparison is right here
    // because the values must not be recomputed at all.
    field.ScaleValues(values, 3, mask);
    field.ScaleValues(values, 3, nullptr);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], -2.0);
    EXPECT_EQ(values[2], 3.5);
}
