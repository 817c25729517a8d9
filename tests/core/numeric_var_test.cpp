/*
 * Checks numeric variables prepared for plotting: QZ_Var0D carries the name, unit, limits, scale
 * and display settings, and QZ_Var1D adds a series of samples on top. Most tests hand a local
 * array to AttachData, which works on that array in place and fills a separate display array with
 * scaled, logarithmic or modulus values. Later calls change either the caller's samples or the
 * display copy, and the tests look at both. The kind decides how many doubles make one sample: one
 * for real, two for complex, three for vectors. Series files are written and read back through
 * temporary paths that the tests remove.
 */
#include "core/numeric_var.h"

#include "core/simple_stats.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kelmu_test::ReadBytes;
using kelmu_test::TempPath;

// A plain variable has no samples, so its mean is 0 and both WriteData and SaveData report 0, the
// same value the series functions use for failure.
TEST(Var0D, ConstructorDefaults) {
    QZ_Var0D v;
    EXPECT_EQ(v.min, 0.0);
    EXPECT_EQ(v.max, 1.0);
    EXPECT_EQ(v.scale, 1.0);
    EXPECT_EQ(v.displayBase, -999999.0);
    EXPECT_EQ(v.displayMin, 0.0);
    EXPECT_EQ(v.displayMax, 1.0);
    EXPECT_EQ(v.tag, 0);
    EXPECT_EQ(v.option3, 1);
    EXPECT_EQ(v.option4, -1);
    EXPECT_EQ(v.option5, -1);
    EXPECT_EQ(v.plotSize, 20);
    EXPECT_EQ(v.plotFlags, 2);
    EXPECT_EQ(v.GetMean(), 0.0);
    EXPECT_EQ(v.WriteData(nullptr, 'b'), 0);
    EXPECT_EQ(v.SaveData("x", 't'), 0);
    v.SetTag(3);
    EXPECT_EQ(v.GetTag(), 3);
    v.SetRange(-2.0, 5.0);
    EXPECT_EQ(v.min, -2.0);
    EXPECT_EQ(v.max, 5.0);
}

// One label as passed in, the log mode, and the name expected after trimming and prefixing.
struct NameCase {
    const char* text;
    int logMode;
    const char* stored;
};

TEST(Var0D, SetAttributesTrimsNumberTexts) {
    // Zeros directly after a decimal point go and the point stays, so 2.000000 becomes "2.", while
    // 2.50 keeps its zero because a 5 comes first. Commas in the text go too, which joins
    // "a=1.00,b=2.0" into "a=1.b=2.". The comma of the "log, " and "ln, " prefixes has to survive.
    const NameCase cases[] = {
        {"x=2.50", 0, "x=2.50"},       {"x=2.000000", 0, "x=2."},       {"f=5.000000", 1, "log, f=5."},
        {"f=5.000000", 2, "ln, f=5."}, {"a=1.00,b=2.0", 0, "a=1.b=2."}, {"depth,,", 0, "depth"},
    };
    for (const auto& c : cases) {
        QZ_Var0D v;
        v.SetAttributes(c.text, "km", 0, 1.0, 2.0, 3.0, c.logMode, 7);
        EXPECT_EQ(v.name, c.stored) << c.text;
        EXPECT_STREQ(v.GetUnit(), "km");
        EXPECT_EQ(v.scale, 3.0);
        EXPECT_EQ(v.displayFlag, 7);
        EXPECT_EQ(v.logMode, c.logMode);
    }
}

TEST(Var1D, SetupTrimsExponents) {
    // With an exponent, the mantissa is cut from six decimals to four and the exponent loses its
    // leading zeros but keeps its sign: e-005 becomes e-5. Texts without an exponent follow the
    // same trimming as the plain variable.
    const std::pair<const char*, const char*> cases[] = {
        {"1.000000e-005", "1.0000e-5"},
        {"2.500000e+003", "2.5000e+3"},
        {"f=5.000000", "f=5."},
        {"x=2.50", "x=2.50"},
    };
    double values[3] = {1, 2, 3};
    for (const auto& [text, stored] : cases) {
        QZ_Var1D v;
        // Setup takes no sample pointer, so data must be set first. The limits 0 and 10 differ and
        // are therefore kept, although the samples only span 1 to 3.
        v.data = values;
        v.Setup(3, 0.0, 10.0, text, "s", 2);
        EXPECT_EQ(v.name, stored) << text;
        EXPECT_EQ(v.count, 3);
        EXPECT_EQ(v.tag, 2);
        EXPECT_EQ(v.min, 0.0);
        EXPECT_EQ(v.max, 10.0);
    }
}

TEST(Var1D, SetupTakesRangeFromDataWhenFlat) {
    double values[3] = {4, -1, 2};
    QZ_Var1D v;
    v.data = values;
    // Equal limits describe no range, so the smallest and largest samples replace them. The return
    // value is the object itself, which allows chaining.
    EXPECT_EQ(v.Setup(3, 5.0, 5.0, "a", "b", 0), &v);
    EXPECT_EQ(v.min, -1.0);
    EXPECT_EQ(v.max, 4.0);
}

TEST(Var1D, FindRangeOfConstantSeries) {
    double values[4] = {2.5, 2.5, 2.5, 2.5};
    QZ_Var1D v;
    // The limits are passed in reverse (1 above -1), which also makes the range come from the
    // data. All samples equal 2.5, so the maximum is raised by 1 to 3.5 to keep the range from
    // having zero width.
    v.AttachData("c", "", values, nullptr, 4, kVarReal, 1.0, -1.0, 1.0, 0, 0);
    EXPECT_EQ(v.min, 2.5);
    EXPECT_EQ(v.max, 3.5);
}

TEST(Var1D, FindRangeWithoutDataLeavesRange) {
    QZ_Var1D v;
    v.count = 5; // a count without data never reads
    v.FindRange();
    EXPECT_EQ(v.min, 0.0);
    EXPECT_EQ(v.max, 1.0);
    EXPECT_EQ(v.GetMean(), 0.0);
    EXPECT_EQ(v.GetMagnitude(0), 0.0);
}

TEST(Var1D, SetAutoRangeRoundsOut) {
    double values[3] = {0.23, 17.0, 870.0};
    QZ_Var1D v;
    v.data = values;
    // The limits are rounded outwards to one leading digit: 0.23 goes down to 0.2 and 870 goes up
    // to 900.
    v.SetAutoRange(3, "v", "m/s", 1);
    EXPECT_DOUBLE_EQ(v.min, 0.2);
    EXPECT_DOUBLE_EQ(v.max, 900.0);
    EXPECT_EQ(v.tag, 1);
    EXPECT_EQ(v.unit, "m/s");
}

TEST(Var1D, ComplexRangeUsesModuli) {
    double values[4] = {3, 4, 0, 1}; // |3+4i| = 5, |i| = 1
    QZ_Var1D v;
    // The count is in samples, not doubles: four doubles make two complex values. Range, mean and
    // display all use the moduli, so the mean is (5 + 1) / 2 = 3.
    v.SetDataAutoRange("z", "", values, nullptr, 2, kVarComplex, 0, 0);
    EXPECT_EQ(v.min, 1.0);
    EXPECT_EQ(v.max, 5.0);
    EXPECT_DOUBLE_EQ(v.GetMean(), 3.0);
    EXPECT_DOUBLE_EQ(v.display[0], 5.0);
    EXPECT_DOUBLE_EQ(v.display[1], 1.0);
}

TEST(Var1D, ThreeComponents) {
    double values[6] = {};
    QZ_Var1D v;
    v.AttachData("u", "m", values, nullptr, 2, kVarVector3, 0.0, 1.0, 1.0, 0, 0);
    // Sample 1 starts at double 1 * 3, hence values[3] to values[5]. Its length is sqrt(4 + 9 +
    // 36) = 7.
    v.SetValue(1, 2.0, 3.0, 6.0);
    EXPECT_EQ(values[3], 2.0);
    EXPECT_EQ(values[4], 3.0);
    EXPECT_EQ(values[5], 6.0);
    EXPECT_DOUBLE_EQ(v.GetMagnitude(1), 7.0);
    v.SetValue(2, 9, 9, 9); // outside: ignored
    v.SetValue(-1, 9, 9, 9);
    EXPECT_EQ(values[0], 0.0);
    // The range follows the lengths, as the display copy does.
    v.FindRange();
    EXPECT_DOUBLE_EQ(v.max, 7.0);
    EXPECT_DOUBLE_EQ(v.GetMean(), 3.5);
    // The display is a separate array, so it is recomputed here after the samples were changed.
    // Sample 0 is still zero, which is why the mean above is 7 / 2.
    v.UpdateScaledValues(false, false);
    EXPECT_DOUBLE_EQ(v.display[1], 7.0);
}

TEST(Var1D, SetValueByKind) {
    double values[4] = {};
    QZ_Var1D v;
    v.AttachData("z", "", values, nullptr, 2, kVarComplex, 0.0, 1.0, 1.0, 0, 0);
    // A complex sample takes the first two arguments and drops the third.
    v.SetValue(1, 1.5, -2.5, 99.0);
    EXPECT_EQ(values[2], 1.5);
    EXPECT_EQ(values[3], -2.5);
    QZ_Var1D r;
    double real[2] = {};
    r.AttachData("r", "", real, nullptr, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    // A real sample takes only the first argument. real[1] must stay 0, since writing the second
    // one would spill into the next sample.
    r.SetValue(0, 4.0, 5.0, 6.0);
    EXPECT_EQ(real[0], 4.0);
    EXPECT_EQ(real[1], 0.0);
}

TEST(Var1D, DemeanRealOnly) {
    double values[4] = {1, 2, 3, 6};
    QZ_Var1D v;
    v.AttachData("r", "", values, nullptr, 4, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    // Returns the mean it removed, 12 / 4 = 3, and subtracts it from the caller's array in place.
    EXPECT_DOUBLE_EQ(v.Demean(), 3.0);
    EXPECT_DOUBLE_EQ(values[0], -2.0);
    EXPECT_DOUBLE_EQ(values[3], 3.0);

    double pairs[4] = {1, 2, 3, 4};
    QZ_Var1D z;
    z.AttachData("z", "", pairs, nullptr, 2, kVarComplex, 0.0, 1.0, 1.0, 0, 0);
    // Complex series are left alone, and the returned 0 says that nothing was subtracted.
    EXPECT_EQ(z.Demean(), 0.0);
    EXPECT_EQ(pairs[0], 1.0);
    EXPECT_EQ(pairs[3], 4.0);
}

TEST(Var1D, SmoothKeepsEnds) {
    double values[5] = {0, 4, 0, 4, 0};
    QZ_Var1D v;
    v.AttachData("r", "", values, nullptr, 5, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    // Each inner sample becomes (2 * itself + left + right) / 4, using the neighbours' values from
    // before the pass. Reusing the already smoothed left neighbour would give values[2] = (0 + 2 +
    // 4) / 4 = 1.5 instead of 2. The end samples lack a neighbour and stay as they are.
    v.Smooth(1, 0);
    EXPECT_DOUBLE_EQ(values[0], 0.0);
    EXPECT_DOUBLE_EQ(values[1], 2.0); // (8 + 0 + 0) / 4
    EXPECT_DOUBLE_EQ(values[2], 2.0); // (0 + 4 + 4) / 4
    EXPECT_DOUBLE_EQ(values[3], 2.0);
    EXPECT_DOUBLE_EQ(values[4], 0.0);

    double pairs[6] = {0, 0, 4, 8, 0, 0};
    QZ_Var1D z;
    z.AttachData("z", "", pairs, nullptr, 3, kVarComplex, 0.0, 1.0, 1.0, 0, 0);
    // Real and imaginary parts are smoothed independently: 2 * 4 / 4 = 2 and 2 * 8 / 4 = 4.
    z.Smooth(1, 0);
    EXPECT_DOUBLE_EQ(pairs[2], 2.0);
    EXPECT_DOUBLE_EQ(pairs[3], 4.0);
    EXPECT_DOUBLE_EQ(pairs[0], 0.0);
}

TEST(Var1D, UpdateScaledValuesNormalises) {
    double values[3] = {1, 2, 4};
    QZ_Var1D v;
    // Attaching already fills the display: the scale 2 turns the limits 1 and 4 into 2 and 8, and
    // the last sample 4 into 8.
    v.AttachData("r", "", values, nullptr, 3, kVarReal, 1.0, 4.0, 2.0, 0, 0);
    EXPECT_DOUBLE_EQ(v.displayMin, 2.0);
    EXPECT_DOUBLE_EQ(v.displayMax, 8.0);
    EXPECT_DOUBLE_EQ(v.displayBase, 1.0);
    EXPECT_DOUBLE_EQ(v.display[2], 8.0);
    // With the second flag set, the display is taken relative to its largest value, so 1, 2, 4
    // become 0.25, 0.5, 1 and the display limits follow.
    v.UpdateScaledValues(false, true);
    EXPECT_DOUBLE_EQ(v.displayMax, 1.0);
    EXPECT_DOUBLE_EQ(v.displayMin, 0.25);
    EXPECT_DOUBLE_EQ(v.display[0], 0.25);
    EXPECT_DOUBLE_EQ(v.display[1], 0.5);
    EXPECT_DOUBLE_EQ(v.display[2], 1.0);
}

TEST(Var1D, UpdateScaledValuesLogMode) {
    double values[3] = {0.05, 10.0, 0.0};
    QZ_Var1D v;
    v.AttachData("r", "", values, nullptr, 3, kVarReal, 0.05, 300.0, 1.0, kLogDecimal, 0);
    EXPECT_EQ(v.name, "log, r");
    EXPECT_EQ(v.displayMin, -2.0); // log10 0.05 = -1.3, rounded away from zero
    EXPECT_EQ(v.displayMax, 3.0);  // log10 300 = 2.48
    EXPECT_EQ(v.displayBase, -30.0);
    EXPECT_NEAR(v.display[0], std::log10(0.05), 1e-12);
    EXPECT_DOUBLE_EQ(v.display[1], 1.0);
    // A zero sample shows as minus infinity in the display. ToLog10 differs: it stores -30 for
    // such samples.
    EXPECT_TRUE(std::isinf(v.display[2]) && v.display[2] < 0);

    QZ_Var1D zero;
    double z[2] = {0, 0};
    // The tiny upper limit keeps the range from being flat. Its natural logarithm is about -92,
    // but the display limits stop at -30 and -28, so they stay finite and apart.
    zero.AttachData("z", "", z, nullptr, 2, kVarReal, 0.0, 0.0 + 1e-40, 1.0, kLogNatural, 0);
    EXPECT_EQ(zero.displayMin, -30.0);
    EXPECT_EQ(zero.displayMax, -28.0);
}

TEST(Var1D, SecondSeriesGetsItsDisplay) {
    double a[3] = {1, 2, 3};
    double b[3] = {-1, -2, -3};
    QZ_Var1D v;
    // The second series gets its own display array under the same scale: -3 * 10 = -30.
    v.AttachData("a", "", a, b, 3, kVarReal, 0.0, 3.0, 10.0, 0, 0);
    ASSERT_NE(v.display2, nullptr);
    EXPECT_DOUBLE_EQ(v.display2[2], -30.0);
    // Attaching again without a second series drops the old second display.
    v.AttachData("a", "", a, nullptr, 3, kVarReal, 0.0, 3.0, 1.0, 0, 0);
    EXPECT_EQ(v.display2, nullptr);
}

TEST(Var1D, ToLog10) {
    double values[3] = {100.0, 0.0, -5.0};
    QZ_Var1D v;
    v.AttachData("r", "", values, nullptr, 3, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    // Rewrites the samples themselves, not just the display. Zero and negative values have no
    // logarithm and become -30, and the range is taken anew from the results.
    v.ToLog10();
    EXPECT_DOUBLE_EQ(values[0], 2.0);
    EXPECT_EQ(values[1], -30.0);
    EXPECT_EQ(values[2], -30.0);
    EXPECT_EQ(v.min, -30.0);
    EXPECT_EQ(v.max, 2.0);

    double pairs[2] = {0.0, 1000.0};
    QZ_Var1D z;
    z.AttachData("z", "", pairs, nullptr, 1, kVarComplex, 0.0, 1.0, 1.0, 0, 0);
    // For a complex sample the modulus becomes its logarithm while the direction is kept: 1000i
    // has modulus 1000 and turns into 3i. The real part is only near zero because of rounding.
    z.ToLog10();
    EXPECT_NEAR(pairs[0], 0.0, 1e-15);
    EXPECT_NEAR(pairs[1], 3.0, 1e-12);
}

TEST(Var1D, ShapeAndMatrixOrders) {
    double values[6] = {0, 1, 2, 3, 4, 5};
    QZ_Var1D v;
    v.AttachData("m", "", values, nullptr, 6, kVarReal, 0.0, 5.0, 1.0, 0, 0);
    // Six samples fill two rows of three, so row 1 starts at sample 3. No second series is
    // attached, hence no row table for it.
    v.SetShape(2, 3);
    ASSERT_NE(v.displayRows, nullptr);
    EXPECT_EQ(v.displayRows[1][0], 3.0);
    EXPECT_EQ(v.display2Rows, nullptr);

    struct Case {
        const char* order;
        double m[2][3];
    };
    // XYZ fills the matrix row by row. YXZ runs down the columns, so cell (r, k) takes sample k *
    // 2 + r. A minus sign turns the row order around, and letter case does not matter. An
    // unsupported order such as ZYX leaves the cells alone, yet the call still returns 1.
    const Case cases[] = {
        {"xyz", {{0, 1, 2}, {3, 4, 5}}},       {"XY-Z", {{3, 4, 5}, {0, 1, 2}}},
        {"YXZ", {{0, 2, 4}, {1, 3, 5}}},       {"y-xz", {{1, 3, 5}, {0, 2, 4}}},
        {"ZYX", {{-1, -1, -1}, {-1, -1, -1}}},
    };
    for (const auto& c : cases) {
        // The filler -1 does not occur among the samples, so an unwritten cell can be told apart.
        double cells[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
        double* m[2] = {cells[0], cells[1]};
        EXPECT_EQ(v.ToMatrix(m, 2, 3, c.order), 1);
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(cells[r][k], c.m[r][k]) << c.order << " " << r << "," << k;
    }
}

TEST(Var1D, MatrixLargerThanSeriesNeverReadsPast) {
    double values[4] = {1, 2, 3, 4};
    QZ_Var1D v;
    v.AttachData("m", "", values, nullptr, 4, kVarReal, 0.0, 5.0, 1.0, 0, 0);
    double cells[3][3] = {};
    double* m[3] = {cells[0], cells[1], cells[2]};
    // Nine cells are asked for but only four samples exist. Cell (1, 0) takes sample 3, the last
    // one, and the cells after it keep their contents.
    v.ToMatrix(m, 3, 3, "XYZ");
    EXPECT_EQ(cells[1][0], 4.0);
    EXPECT_EQ(cells[1][1], 0.0); // untouched
    // A shape beyond the count gets no row tables.
    v.SetShape(3, 3);
    EXPECT_EQ(v.displayRows, nullptr);
    // The requested row count is stored even when the tables are refused, so rows alone does not
    // tell whether displayRows can be used.
    EXPECT_EQ(v.rows, 3);
}

// ---- Series files ----

struct FileCase {
    char mode;
    int bytes;
    int kind;
    // Zero demands exact equality, which only 8-byte binary can give; otherwise this is a relative
    // error.
    double tolerance;
};

TEST(Var1D, SeriesFileRoundTrips) {
    const FileCase cases[] = {
        {'b', 8, kVarReal, 0.0},    {'b', 4, kVarReal, 1e-6},    {'t', 8, kVarReal, 1e-5},
        {'b', 8, kVarComplex, 0.0}, {'b', 4, kVarComplex, 1e-6}, {'t', 4, kVarComplex, 1e-5},
        {'b', 8, kVarVector3, 0.0}, {'t', 8, kVarVector3, 1e-5},
    };
    for (const auto& c : cases) {
        const int perSample = c.kind == kVarReal ? 1 : (c.kind == kVarComplex ? 2 : 3);
        const int n = 5;
        std::vector<double> values(n * perSample);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = std::sin(0.7 * i) * 1234.5678 + 0.1;
        QZ_Var1D v;
        v.AttachData("s", "", values.data(), nullptr, n, c.kind, 0.0, 1.0, 1.0, 0, 0);
        const std::string path =
            TempPath(std::string(1, c.mode) + std::to_string(c.bytes) + "k" + std::to_string(c.kind));
        // The header 0.015625 is a power of two with few decimal digits, so it survives both
        // binary and text exactly and can be compared without a tolerance.
        ASSERT_EQ(v.SaveSeries(path, c.mode, c.bytes, 0.015625), 1);

        std::vector<double> back(values.size(), -1.0);
        QZ_Var1D w;
        w.AttachData("s", "", back.data(), nullptr, n, c.kind, 0.0, 1.0, 1.0, 0, 0);
        double header = 0.0;
        ASSERT_EQ(w.LoadSeries(path, &header, c.mode, c.bytes), 1);
        EXPECT_EQ(header, 0.015625);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (c.tolerance == 0.0)
                EXPECT_EQ(back[i], values[i]) << c.mode << c.bytes << " kind " << c.kind << " i " << i;
            else
                EXPECT_NEAR(back[i], values[i], std::fabs(values[i]) * c.tolerance + 1e-9);
        }
        std::remove(path.c_str());
    }
}

TEST(Var1D, SeriesFileLayout) {
    double values[2] = {1.0, -2.0};
    QZ_Var1D v;
    v.AttachData("s", "", values, nullptr, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    const std::string bin = TempPath("b4");
    ASSERT_EQ(v.SaveSeries(bin, 'b', 4, 2.0), 1);
    const std::vector<unsigned char> b = ReadBytes(bin);
    // The header stays an 8-byte double even when samples are written as 4-byte floats, giving 8 +
    // 2 * 4 = 16 bytes, low byte first.
    ASSERT_EQ(b.size(), 8u + 2 * 4);
    const unsigned char expected[] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0};
    EXPECT_EQ(std::vector<unsigned char>(std::begin(expected), std::end(expected)), b);

    const std::string txt = TempPath("txt");
    ASSERT_EQ(v.SaveSeries(txt, 't', 8, 2.0), 1);
    const std::vector<unsigned char> t = ReadBytes(txt);
    EXPECT_EQ(std::string(t.begin(), t.end()), "2.000000e+00\n0 1.000000e+00\n1 -2.000000e+00\n");
    std::remove(bin.c_str());
    std::remove(txt.c_str());
}

TEST(Var1D, SeriesFileFailures) {
    QZ_Var1D empty;
    const std::string path = TempPath("none");
    EXPECT_EQ(empty.SaveSeries(path, 'b', 8, 0.0), 0);
    // Stands as a marker: the failed loads below must not overwrite it.
    double header = 5.0;
    EXPECT_EQ(empty.LoadSeries(path, &header, 'b', 8), 0);

    double values[4] = {1, 2, 3, 4};
    QZ_Var1D v;
    v.AttachData("s", "", values, nullptr, 4, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    EXPECT_EQ(v.SaveSeries(::testing::TempDir() + "no_such_folder_kelmu/x.ser", 'b', 8, 0.0), 0);
    EXPECT_EQ(v.LoadSeries(path, &header, 'b', 8), 0);

    // A file shorter than the series leaves the samples as they were.
    QZ_Var1D two;
    double shortValues[2] = {7, 8};
    two.AttachData("s", "", shortValues, nullptr, 2, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    ASSERT_EQ(two.SaveSeries(path, 'b', 8, 1.0), 1);
    // Four samples are wanted but the file holds two. Neither the array nor the header may change,
    // although the file does contain a valid header of 1.0, so results may be handed over only
    // after the whole read succeeded.
    EXPECT_EQ(v.LoadSeries(path, &header, 'b', 8), 0);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(header, 5.0);
    std::remove(path.c_str());
}

TEST(Var1D, CutAndDamagedSeriesFilesFailCleanly) {
    double values[3] = {1.5, -2.5, 3.5};
    QZ_Var1D v;
    v.AttachData("s", "", values, nullptr, 3, kVarReal, 0.0, 1.0, 1.0, 0, 0);
    for (const char mode : {'b', 't'}) {
        SCOPED_TRACE(mode);
        const std::string path = TempPath(std::string("full") + mode);
        ASSERT_EQ(v.SaveSeries(path, mode, 8, 9.0), 1);
        kelmu_test::SweepOptions options;
        // Only a text cut inside the last number's digits (or its line end) can still read.
        options.mayReadFrom = mode == 't' ? 0 : SIZE_MAX;
        kelmu_test::CutAndDamageSweep(
            [mode](const std::string& cut) {
                // The fillers 7 and 0 differ from the saved 1.5 and 9.0, so the outcome can report
                // both whether the load succeeded and whether it left the targets alone.
                double back[3] = {7, 7, 7};
                QZ_Var1D w;
                w.AttachData("s", "", back, nullptr, 3, kVarReal, 0.0, 1.0, 1.0, 0, 0);
                double header = 0.0;
                const int r = w.LoadSeries(cut, &header, mode, 8);
                return kelmu_test::ReadOutcome{r != 0, back[0] == 7.0 && header == 0.0};
            },
            path, options);
        std::remove(path.c_str());
    }
}

TEST(Var1D, DeletedThroughBaseReleasesDisplay) {
    double a[3] = {1, 2, 3};
    auto* v = new QZ_Var1D;
    v->AttachData("a", "", a, a, 3, kVarReal, 0.0, 3.0, 1.0, 0, 0);
    // Adds row tables to the two display arrays, so that the destructor has every kind of buffer
    // to release. The samples live on the stack and stay the caller's.
    v->SetShape(1, 3);
    QZ_Var0D* base = v;
    delete base; // the leak checker sees what stays
}

TEST(Var1D, ArrayOfColumns) {
    auto* columns = new QZ_Var1D[4];
    double a[2] = {1, 2};
    // Only one column gets data, so delete[] has to cope with attached and never attached elements
    // side by side.
    columns[2].AttachData("c", "", a, nullptr, 2, kVarReal, 0.0, 2.0, 1.0, 0, 0);
    EXPECT_EQ(columns[2].display[1], 2.0);
    delete[] columns;
}

} // namespace

TEST(Var1DStats, SimpleStatsOfTheSamples) {
    double values[] = {1.0, 2.0, 3.0, 4.0};
    QZ_Var1D var;
    var.AttachData("x", "m", values, nullptr, 4, 0, 0.0, 0.0, 1.0, 0, 0);
    const SimpleStatistics stats = var.GetSimpleStats();
    EXPECT_DOUBLE_EQ(stats.mean, 2.5);
    EXPECT_DOUBLE_EQ(stats.minimum, 1.0);
    EXPECT_DOUBLE_EQ(stats.maximum, 4.0);
    // The squared deviations from 2.5 add up to 5, divided by n - 1 = 3: this is the sample
    // variance, not the population one.
    EXPECT_NEAR(stats.variance, 5.0 / 3.0, 1e-12);
}
