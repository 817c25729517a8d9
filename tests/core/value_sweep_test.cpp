/*
 * Table-driven checks of three text-driven pieces: sweep ranges, unit factors and in-place edits
 * of a series. A sweep text is parsed into minimum, maximum and step, then walked by adding or
 * multiplying until the maximum is reached or a count limit stops it. Most tables run the double
 * and the float form on the same input, and separate expectations mark where the two differ on
 * purpose. The edit commands overwrite the caller's array, so each case works on its own copy.
 */
#include "core/value_sweep.h"

#include "core/numeric_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The length of values is also the expected count. A maxCount of 0 sets no limit in these cases,
// while 3 cuts "x=0,100,1" to 0, 1, 2.
struct SweepCase {
    const char* text;
    int maxCount;
    std::vector<double> values;
    bool geometric;
};

TEST(Range, SweepTexts) {
    // A step that passes the maximum is cut back to it: 0, 3, 6, 9, then 12 becomes 10. A step
    // pointing away from the maximum leaves only the first value. "S=10" multiplies the finished
    // values, so 0, 0.5, 1 becomes 0, 5, 10.
    const SweepCase cases[] = {
        {"x=0,10,3", 0, {0, 3, 6, 9, 10}, false},
        {"x=0,10,5", 0, {0, 5, 10}, false},
        {"x=10,0,-2.5", 0, {10, 7.5, 5, 2.5, 0}, false},
        {"x=0,10,-1", 0, {0}, false},
        {"x=1,1000*=10", 0, {1, 10, 100, 1000}, true},
        {"x=0,1,0.5 S=10", 0, {0, 5, 10}, false},
        {"x=0,100,1", 3, {0, 1, 2}, false},
        {"1,5+=2", 0, {1, 3, 5}, false},
        {"f=1,100 log*=10", 0, {1, 10, 100}, true},
    };
    for (const auto& c : cases) {
        QZ_Range r(c.text, c.maxCount);
        // This must be an ASSERT, because the loop below indexes the expected values by r.count.
        ASSERT_EQ(r.count, static_cast<int>(c.values.size())) << c.text;
        EXPECT_EQ(r.geometric, c.geometric) << c.text;
        for (int i = 0; i < r.count; ++i)
            EXPECT_NEAR(r.GetValue(i), c.values[static_cast<std::size_t>(i)], 1e-9)
                << c.text << " value " << i;
        // The list has one slot more than count, holding the step after the last value.
        EXPECT_EQ(r.values.size(), static_cast<std::size_t>(r.count) + 1);
    }
}

TEST(Range, StepsInSinglePrecision) {
    // (1200 - 300) / 50 is 18 steps, hence 19 values with both ends included.
    QZ_Range q("Q0=300,1200,+=50", 0);
    EXPECT_EQ(q.count, 19);
    EXPECT_EQ(q.GetValue(18), 1200.0);
    EXPECT_EQ(q.GetValue(19), 1250.0); // the next step after the last
    // 0.05 has no exact binary form, so the sum of 20 steps is compared with a tolerance, whereas
    // the whole-number sweep above can be compared exactly.
    QZ_Range a("Alfa=0.2,1.2,+=0.05", 0);
    EXPECT_EQ(a.count, 21);
    EXPECT_NEAR(a.GetValue(20), 1.2, 1e-12);
    QZ_RangeF q0("Q0=300,1200,+=50", 0);
    EXPECT_EQ(q0.count, 19);
    EXPECT_EQ(q0.GetValue(18), 1200.0f);
    // The float twin walks in float: whatever the count, the last value is the maximum.
    QZ_RangeF f("Alfa=0.2,1.2,+=0.05", 0);
    EXPECT_EQ(f.GetValue(f.count - 1), 1.2f);
}

TEST(Range, GeometricFromZeroStartsAboveIt) {
    // Multiplying zero would never leave zero, so min itself is replaced by 0.001. Index 16 holds
    // 65.536, and index 17 would be 131.072 but is cut to 100.
    QZ_Range r("x=0,100*=2", 0);
    EXPECT_DOUBLE_EQ(r.min, 0.001);
    EXPECT_DOUBLE_EQ(r.GetValue(0), 0.001);
    EXPECT_EQ(r.count, 18); // 0.001 x 2^17 = 131 passes 100
    EXPECT_DOUBLE_EQ(r.GetValue(17), 100.0);
}

TEST(Range, NeverReachingGivesTheMaximumCount) {
    // A zero step, or a factor of 1, never gets to the maximum, so only the count limit ends the
    // walk.
    QZ_Range zero("x=0,10,0", 7);
    EXPECT_EQ(zero.count, 7);
    QZ_Range one("x=1,10*=1", 5);
    EXPECT_EQ(one.count, 5);
    // Equal ends with a zero step repeat the value up to the limit instead of giving a single
    // value.
    QZ_Range flat("x=3,3,0", 4);
    EXPECT_EQ(flat.count, 4);
    EXPECT_EQ(flat.GetValue(3), 3.0);
    QZ_Range wrong("x=10,0,1", 0);
    EXPECT_EQ(wrong.count, 1);
    EXPECT_EQ(wrong.GetValue(0), 10.0);
    // Outside the list.
    EXPECT_EQ(wrong.GetValue(-1), 0.0);
    EXPECT_EQ(wrong.GetValue(5), 0.0);
    // A default range is empty, and reading it yields 0 instead of touching a missing element.
    QZ_Range none;
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.GetValue(0), 0.0);
}

TEST(Range, ScaleAndUnit) {
    QZ_Range tiny("t=0,1,0.5 S=0", 0);
    EXPECT_EQ(tiny.scale, 1.0); // a scale below 1e-15 becomes 1
    // The float form keeps the zero scale, so its values all collapse to 0; the two forms differ
    // here.
    QZ_RangeF keep("t=0,1,0.5 S=0", 0);
    EXPECT_EQ(keep.scale, 0.0f);
    EXPECT_EQ(keep.GetValue(2), 0.0f);
    // The unit in the name only sets unitFactor and unitLabel. A caller wanting seconds must
    // multiply: 10 min is 10 x 60 = 600.
    QZ_Range unit("T(min)=0,10,5", 0);
    EXPECT_DOUBLE_EQ(unit.unitFactor, 60.0);
    EXPECT_EQ(unit.unitLabel, "min");
    EXPECT_EQ(unit.GetValue(2), 10.0); // the factor is not applied to the values
}

TEST(Range, ExportToVar) {
    // ExportToVar writes into this caller-owned buffer, which must have room for count values. The
    // -1 filler shows where writing stops: four values go in, and the range's extra slot is not
    // exported.
    std::vector<double> column(10, -1.0);
    QZ_Var1D v;
    v.data = column.data();
    QZ_Range r("f=1,1000*=10", 0);
    ASSERT_TRUE(r.geometric);
    // Exporting also changes the range: its geometric flag is cleared, so it has to be read
    // beforehand. Trailing zeros are trimmed from the name but the dot stays, giving "f=1.".
    r.ExportToVar(v, "f=1.000000", "Hz", 1);
    EXPECT_FALSE(r.geometric);
    EXPECT_EQ(v.count, 4);
    EXPECT_EQ(column[3], 1000.0);
    EXPECT_EQ(column[4], -1.0);
    EXPECT_EQ(v.min, 1.0);
    EXPECT_EQ(v.max, 1000.0);
    EXPECT_EQ(v.name, "f=1.");
    EXPECT_EQ(v.unit, "Hz");
    EXPECT_EQ(v.tag, 1);

    QZ_RangeF f("x=0,2,1", 0);
    f.ExportToVar(v, "x", "", 2);
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(column[2], 2.0);
    QZ_RangeF copy = f;
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(copy.GetValue(1), 1.0f);
}

// read is how many numbers were found; those not found are expected as 0. The two flags are
// separate because "Log" with a capital is taken as geometric by the float parser only.
struct ParseCase {
    const char* text;
    int read;
    double min, max, step;
    bool geometric, geometricF;
};

TEST(Range, ParseRangeCases) {
    const ParseCase cases[] = {
        {"Q0=300,1200,+=50", 3, 300, 1200, 50, false, false},
        {"1,5+=2", 3, 1, 5, 2, false, false},
        {"x=1,1000*=10", 3, 1, 1000, 10, true, true},
        {"x=0,10", 2, 0, 10, 0, false, false},
        {"x=5", 1, 5, 0, 0, false, false},
        {"Log f=1,100,10", 3, 1, 100, 10, false, true},
        {"log f=1,100,10", 3, 1, 100, 10, true, true},
        {"no numbers", 0, 0, 0, 0, false, false},
        {"", 0, 0, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        // Starting at 9 proves that the parser overwrites its outputs even when the text has no
        // numbers.
        double lo = 9, hi = 9, st = 9;
        bool geo = false;
        EXPECT_EQ(ParseRange(c.text, lo, hi, st, nullptr, &geo), c.read) << c.text;
        EXPECT_EQ(lo, c.min) << c.text;
        EXPECT_EQ(hi, c.max) << c.text;
        EXPECT_EQ(st, c.step) << c.text;
        EXPECT_EQ(geo, c.geometric) << c.text;
        float flo = 9, fhi = 9, fst = 9;
        bool fgeo = false;
        EXPECT_EQ(ParseRangeF(c.text, flo, fhi, fst, nullptr, &fgeo), c.read) << c.text;
        EXPECT_EQ(flo, static_cast<float>(c.min)) << c.text;
        EXPECT_EQ(fst, static_cast<float>(c.step)) << c.text;
        EXPECT_EQ(fgeo, c.geometricF) << c.text;
    }
    double lo, hi, st, factor = 0;
    std::string label;
    // Factor, geometric flag and label are optional outputs, and null skips one. The calls above
    // skip the factor, this one skips the flag.
    ParseRange("v(km)=1,2,1", lo, hi, st, &factor, nullptr, &label);
    EXPECT_EQ(factor, 1000.0);
    EXPECT_EQ(label, "km");
}

struct UnitCase {
    const char* text;
    double factor;
    const char* label;
};

TEST(UnitFactor, FirstMatchWins) {
    // Order decides where several units fit: "mm/yr" also contains "mm", but the per-year entry
    // wins and the millimetres are not converted. Likewise "/km" must be tried before "km", or
    // 1/km would give 1000 instead of 0.001. A year is 365.25 days of 86400 s. Matching is
    // case-sensitive, so "mpa" falls through to factor 1 and "SI".
    const UnitCase cases[] = {
        {"mm/yr", 1.0 / 3.15576e7, "/yr"},
        {"m/year", 1.0 / 3.15576e7, "/yr"},
        {"count/day", 1.0 / 86400, "/day"},
        {"rate/hour", 1.0 / 3600, "/hou"},
        {"per/min", 1.0 / 60, "/min"},
        {"m/ms", 1000, "/ms"},
        {"m/us", 1000000, "/us"},
        {"T(year)", 3.15576e7, "yr"},
        {"days", 86400, "day"},
        {"hours", 3600, "hou"},
        {"T(min)", 60, "min"},
        {"ms", 0.001, "ms"},
        {"us", 0.000001, "us"},
        {"1/km", 0.001, "/km"},
        {"1/cm", 100, "/cm"},
        {"1/mm", 1000, "/mm"},
        {"depth(km)", 1000, "km"},
        {"cm", 0.01, "cm"},
        {"mm", 0.001, "mm"},
        {"1/MPa", 0.000001, "/MPa"},
        {"MPa", 1000000, "MPa"},
        {"Time(sec)", 1, "SI"},
        {"mpa", 1, "SI"},
    };
    for (const auto& c : cases) {
        std::string label = "unset";
        EXPECT_DOUBLE_EQ(GetUnitFactor(c.text, &label), c.factor) << c.text;
        EXPECT_EQ(label, c.label) << c.text;
    }
    EXPECT_EQ(GetUnitFactor("km", nullptr), 1000.0);
}

struct EditCase {
    const char* command;
    std::vector<float> before;
    std::vector<float> after;
};

TEST(SeriesEdit, Commands) {
    const std::vector<float> six = {1, 1, 1, 1, 1, 1};
    // One smoothing pass replaces each inner value by (2 x itself + both neighbours) / 4 and keeps
    // the ends: 0 0 8 0 0 becomes 0 2 4 2 0, then 0 2 3 2 0. "2 4 0 10" ramps from 0 to 10 between
    // abscissas 2 and 4. "C=3 2 0 10" is centred on 3 with half-width 2, going from 0 at the apex
    // to 10 at both edges. Samples outside the window keep their values.
    const EditCase cases[] = {
        {"S=1", {0, 4, 0}, {0, 2, 0}},
        {"S=2", {0, 0, 8, 0, 0}, {0, 2, 3, 2, 0}},
        {"2 5 7", six, {1, 7, 7, 7, 7, 1}},
        {"2 4 0 10", six, {1, 0, 5, 10, 1, 1}},
        {"3", six, {3, 3, 3, 3, 3, 3}},
        {"C=3 2 0 10", six, {10, 5, 0, 5, 10, 1}},
        {"C=3 1 4", six, {1, 4, 4, 4, 1, 1}},
        {"C=3 0 9", six, {1, 1, 9, 1, 1, 1}}, // a zero width leaves the apex alone
        {"3 3 5 6", six, {1, 1, 5, 1, 1, 1}}, // a zero-length ramp holds its first value
        {"8 9 5", six, {1, 1, 1, 1, 1, 1}},   // no abscissa in the window
        {"2 5", six, six},                    // no ramp value
        {"nothing", six, six},
    };
    // Windows in the commands refer to these abscissas, not to indices: abscissa 2 is element 1.
    const float t[6] = {1, 2, 3, 4, 5, 6};
    for (const auto& c : cases) {
        std::vector<float> v = c.before;
        ApplySeriesEdit(c.command, v.data(), t, static_cast<int>(v.size()));
        ASSERT_EQ(v.size(), c.after.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_FLOAT_EQ(v[i], c.after[i]) << c.command << " value " << i;

        std::vector<double> d(c.before.begin(), c.before.end());
        ApplySeriesEdit(c.command, d.data(), t, static_cast<int>(d.size()));
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR(d[i], c.after[i], 1e-6) << c.command << " value " << i << " (double)";
    }
}

TEST(SeriesEdit, NoiseStaysWithinItsAmplitude) {
    std::vector<float> v(200, 10.0f);
    // Noise needs no abscissas, so null is passed for them.
    ApplySeriesEdit("RND:0.5", v.data(), nullptr, 200);
    bool changed = false;
    for (float x : v) {
        EXPECT_GE(x, 9.5f);
        EXPECT_LE(x, 10.5f);
        // The bounds alone would also pass if the command did nothing, so at least one sample must
        // have moved.
        changed = changed || x != 10.0f;
    }
    EXPECT_TRUE(changed);
    // The double form has no noise command.
    std::vector<double> d(4, 10.0);
    ApplySeriesEdit("RND:0.5", d.data(), nullptr, 4);
    EXPECT_EQ(d[0], 10.0);
}

} // namespace

// Smoothing counts: one that overflows an int is refused; a huge one ends at the converged series
// (the straight line between the end samples) instead of running for minutes.
TEST(SeriesEdit, SmoothingCountsAreBounded) {
    std::vector<double> v = {0, 5, -3, 8, 2, 10};
    const std::vector<double> before = v;
    // The count is above the int maximum of 2147483647. The refusal leaves v untouched, so the
    // next command starts from the same series.
    ApplySeriesEdit("S=99999999999", v.data(), nullptr, 6);
    EXPECT_EQ(v, before);
    ApplySeriesEdit("S=2000000000", v.data(), nullptr, 6);
    // Smoothing settles when each inner value equals the mean of its neighbours. With the ends
    // fixed at 0 and 10 over five intervals, that is 2 x i.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], 2.0 * i, 1e-9) << i;
    std::vector<float> f(2000);
    // The products stay below 16 million, well inside an int, and the remainder gives a jagged
    // series of values from 0 to 12.
    for (int i = 0; i < 2000; ++i) f[i] = static_cast<float>((i * 7919) % 13);
    ApplySeriesEdit("S(2222222", f.data(), nullptr, 2000);
    for (int i = 1; i < 2000; ++i) EXPECT_TRUE(std::isfinite(f[i]));
    // v has been smoothed by now, so the single pass starts from the saved series; element 1
    // becomes 7 / 4 = 1.75.
    std::vector<double> once = before;
    ApplySeriesEdit("S=1", once.data(), nullptr, 6);
    EXPECT_DOUBLE_EQ(once[1], (2 * 5 + 0 - 3) / 4.0);
}
