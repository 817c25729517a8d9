// Modified Omori fits against scipy.optimize.curve_fit, the stacked-sequence report against the notes
// that tests/tools/omori_reference.py writes into tests/data/omori/stack_notes.txt.

#include "seismicity/omori.h"

#include "core/numerics/statistics.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Rate and Cum restate the law in double precision, apart from the library's own functions, so the
// test data and the expected values do not depend on the code under test.
double Rate(double t, double K, double c, double p) {
    return K * std::pow(t + c, -p);
}

double Cum(double t, double K, double c, double p) {
    // The power form divides by 1 - p and loses its digits as p nears 1; the logarithm is its
    // limit there.
    if (std::fabs(1 - p) < 0.001)
        return K * std::log(t / c + 1);
    return K * (std::pow(t + c, 1 - p) - std::pow(c, 1 - p)) / (1 - p);
}

// 30 points at t = 0.5 + i of K = 50, c = 0.3, p = 1.1 with a deterministic ripple; rates on a
// background of 0.5, and the same rates a thousand times larger.
struct Synthetic {
    // The rates carry the background of 0.5, but the cumulative series has none. This is why the
    // cases below pass different y0 values for the two.
    std::vector<float> t, rate, cumulative, rateBig;
    Synthetic() {
        for (int i = 0; i < 30; ++i) {
            const double x = 0.5 + i;
            t.push_back(static_cast<float>(x));
            rate.push_back(static_cast<float>(Rate(x, 50, 0.3, 1.1) * (1 + 0.05 * std::sin(1.7 * i)) + 0.5));
            rateBig.push_back(
                static_cast<float>((Rate(x, 50, 0.3, 1.1) * (1 + 0.05 * std::sin(1.7 * i)) + 0.5) * 1000));
            cumulative.push_back(static_cast<float>(Cum(x, 50, 0.3, 1.1) * (1 + 0.02 * std::sin(2.3 * i))));
        }
    }
};

// The tolerance scales with the expected value, so an expected 0 allows no deviation at all. The
// half-width of a parameter that was held fixed must therefore be exactly 0.
void ExpectRelative(double actual, double expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

} // namespace

TEST(OmoriLaw, CumulativeSwitchesToTheLogFormNearPOne) {
    // Values of the two closed forms (numpy, double precision).
    EXPECT_NEAR(OmoriCumulative(10.0f, 2.0f, 0.5f, 1.0005f), 2.0 * std::log(10.0 / 0.5 + 1.0), 1e-5);
    // p = 1.002 is beyond the 0.001 switch, so the power form applies. Two nearly equal powers are
    // subtracted and divided by 0.002, which magnifies single-precision rounding about 500 times;
    // hence the wider tolerance than in the logarithmic case.
    EXPECT_NEAR(OmoriCumulative(10.0f, 2.0f, 0.5f, 1.002f), Cum(10.0, 2.0, 0.5, 1.002), 2e-4);
    EXPECT_GT(std::fabs(Cum(10.0, 2.0, 0.5, 1.002) - 2.0 * std::log(21.0)), 1e-2); // the forms differ there
    EXPECT_FLOAT_EQ(OmoriRate(1.5f, 4.0f, 0.5f, 2.0f), 1.0f);
}

TEST(OmoriFits, MatchCurveFit) {
    // scipy.optimize.curve_fit; half-widths t.ppf(0.975, n - k) sqrt(diag(pcov)).
    const Synthetic s;
    struct Case {
        const char* name;
        double (*fitFn)(const float*, const float*, float, int, OmoriFit*, int);
        const std::vector<float>* y;
        float y0;
        int cumulative;
        OmoriFit start;
        OmoriFit expected;
        double s2;
    };
    // Each start carries only the parameter its fit holds fixed; the full fits get zeros and must
    // find their own start. The full rate case passes y0 = 0, so the background stays in the data
    // and pulls p down to 1.033. In the x1000 cases K and its half-width grow a thousandfold and
    // the variance a millionfold, while c and p stay put.
    const Case cases[] = {
        {"fixed c rate",
         FitOmoriFixedC,
         &s.rate,
         0.5f,
         0,
         {0, 0.3, 0},
         {50.22593619, 0.3, 1.09614089, 0.39430688, 0, 0.01167191},
         0.07900406671179938},
        {"fixed p rate",
         FitOmoriFixedP,
         &s.rate,
         0.5f,
         0,
         {0, 0, 1.1},
         {50.96974206, 0.31268085, 1.1, 1.09305274, 0.01804085, 0},
         0.0746364090119599},
        {"full rate",
         FitOmoriFull,
         &s.rate,
         0.0f,
         0,
         {},
         {48.4694944, 0.25831581, 1.03268204, 3.67337283, 0.06485768, 0.03957096},
         0.10507892725481577},
        {"fixed c cumulative",
         FitOmoriFixedC,
         &s.cumulative,
         0.0f,
         1,
         {0, 0.3, 0},
         {50.02647788, 0.3, 1.10103976, 0.72323082, 0, 0.02078823},
         6.711506376762791},
        {"fixed p cumulative",
         FitOmoriFixedP,
         &s.cumulative,
         0.0f,
         1,
         {0, 0, 1.1},
         {49.89958181, 0.29817957, 1.1, 1.78040289, 0.03421284, 0},
         6.711191348196494},
        {"full cumulative",
         FitOmoriFull,
         &s.cumulative,
         0.0f,
         1,
         {},
         {49.85150391, 0.29750657, 1.09957784, 9.67994959, 0.13760102, 0.08354975},
         6.959726278457237},
        // cond(J^T J) above 1e7: the K interval used to come out as 0.
        {"fixed c rate x1000",
         FitOmoriFixedC,
         &s.rateBig,
         500.0f,
         0,
         {0, 0.3, 0},
         {50225.9363, 0.3, 1.09614089, 394.306732, 0, 0.0116719082},
         79004.00356651373},
        {"fixed p rate x1000",
         FitOmoriFixedP,
         &s.rateBig,
         500.0f,
         0,
         {0, 0, 1.1},
         {50969.7420, 0.312680848, 1.1, 1093.05230, 0.0180408437, 0},
         74636.34531800354},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OmoriFit fit = c.start;
        // The return value is the residual variance. The fit struct is read for the fixed
        // parameter and then overwritten, so each case works on its own copy.
        const double s2 = c.fitFn(s.t.data(), c.y->data(), c.y0, 30, &fit, c.cumulative);
        ExpectRelative(s2, c.s2, 2e-3, "variance");
        ExpectRelative(fit.K, c.expected.K, 1e-3, "K");
        ExpectRelative(fit.c, c.expected.c, 2e-3, "c");
        ExpectRelative(fit.p, c.expected.p, 1e-3, "p");
        ExpectRelative(fit.dK, c.expected.dK, 2e-2, "half-width K");
        ExpectRelative(fit.dc, c.expected.dc, 2e-2, "half-width c");
        ExpectRelative(fit.dp, c.expected.dp, 2e-2, "half-width p");
    }
}

TEST(OmoriFits, ScanOfCMatchesAScanOfCurveFits) {
    const Synthetic s;
    OmoriFit fit{0, 0, 0, 1, 1, 1};
    FitOmoriScanC(s.t.data(), s.rate.data(), 0.5f, 30, &fit, 0);
    // The result is a point of the scan, not a continuous minimum: 1e-5 x 2^15 = 0.32768, and two
    // refinements by the factor 0.5 + 4 x 0.15 = 1.1 give 0.3964928. Since c is picked and not
    // fitted, it has no half-width and dc is reset to 0.
    EXPECT_NEAR(fit.c, 0.3964928000000001, 1e-6);
    ExpectRelative(fit.K, 56.36059635, 1e-3, "K");
    ExpectRelative(fit.p, 1.15419667, 1e-3, "p");
    EXPECT_EQ(fit.dc, 0.0);
}

TEST(OmoriFits, ScanValuesOfC) {
    double coarse[32];
    // The coarse values double from 1e-5, and the 21st is 1e-5 x 2^20 = 10.49.
    ASSERT_EQ(OmoriScanCoarseC(coarse, 32), 21);
    EXPECT_DOUBLE_EQ(coarse[0], 1e-5);
    EXPECT_DOUBLE_EQ(coarse[1], 2e-5);
    EXPECT_DOUBLE_EQ(coarse[20], 1e-5 * (1 << 20));
    EXPECT_LT(coarse[20], 11.0);

    double fine[16];
    // The fine scan runs from half the centre in steps of 0.15 times the centre and stays below
    // twice the centre: 0.2, 0.26, ... 0.74 for 0.4.
    ASSERT_EQ(OmoriScanFineC(0.4, fine, 16), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(fine[k], 0.2 + k * 0.06, 1e-15);
    EXPECT_LT(fine[9], 0.8);
}

TEST(OmoriFits, RefuseWhatTheSharedArraysCannotHold) {
    const std::vector<float> x(8000, 1.0f), y(8000, 2.0f);
    // The sevens are markers: a refused call must leave the struct as it was, and dK still being 7
    // shows it.
    const OmoriFit start{1, 0.3, 1.1, 7, 7, 7};
    auto fits = {FitOmoriFixedC, FitOmoriFixedP, FitOmoriFull};
    for (auto fn : fits) {
        OmoriFit fit = start;
        // A variance cannot be negative, so -1 is free to mean refusal, both for too many points
        // and for none.
        EXPECT_EQ(fn(x.data(), y.data(), 0.0f, 8000, &fit, 0), -1.0);
        EXPECT_EQ(fit.K, start.K);
        EXPECT_EQ(fit.dK, start.dK);
        EXPECT_EQ(fn(x.data(), y.data(), 0.0f, 0, &fit, 0), -1.0);
    }
    // 7999 points still fit.
    const Synthetic s;
    // Repeating the 30 synthetic points gives a series of the largest accepted length that a fit
    // can still describe.
    std::vector<float> t(7999), r(7999);
    for (int i = 0; i < 7999; ++i) {
        t[i] = s.t[i % 30];
        r[i] = s.rate[i % 30];
    }
    OmoriFit fit{0, 0.3, 0};
    EXPECT_GE(FitOmoriFixedC(t.data(), r.data(), 0.5f, 7999, &fit, 0), 0.0);
}

TEST(OmoriFits, PowellFitsTheIntegralToCumulativeCounts) {
    // The least-squares misfit of the integral: the minimum that curve_fit finds for the full
    // cumulative fit (K, c, p all free).
    const Synthetic s;
    // This fit takes K, c and p as its starting point. The half-widths start at 5 to show that
    // they are cleared, since this method gives none.
    OmoriFit fit{10, 0.1, 0.95, 5, 5, 5};
    EXPECT_EQ(FitOmoriPowell(s.t.data(), s.cumulative.data(), 0.0f, 30, &fit), 0);
    ExpectRelative(fit.K, 49.85150391, 1e-3, "K");
    ExpectRelative(fit.c, 0.29750657, 5e-3, "c");
    ExpectRelative(fit.p, 1.09957784, 1e-3, "p");
    EXPECT_EQ(fit.dK, 0.0);
    EXPECT_EQ(fit.dc, 0.0);
    EXPECT_EQ(fit.dp, 0.0);
    // The objective takes one packed array: K, c, p and the number of points, then all the y
    // values, then all the times. Swapping the last two blocks would still run and give a wrong
    // misfit.
    std::vector<double> packed = {fit.K, fit.c, fit.p, 30};
    for (int i = 0; i < 30; ++i)
        packed.push_back(s.cumulative[i]);
    for (int i = 0; i < 30; ++i)
        packed.push_back(s.t[i]);
    const double best = OmoriIntegralObjective(packed.data(), nullptr, nullptr);
    // This value is on a different scale from the variance of the least-squares fits, about 6.96
    // for the same data, so the two cannot be compared directly.
    EXPECT_GT(best, 0.0);
    EXPECT_LT(best, 1e-3);
    // Outside the law's domain the objective is large but finite.
    packed[1] = -0.1;
    EXPECT_EQ(OmoriIntegralObjective(packed.data(), nullptr, nullptr), 1e6);
}

namespace {

// The synthetic stack of tests/tools/omori_reference.py: 20 bins of 0.5 of 8 sequences, background 0.4.
struct Stack {
    std::vector<float> x, fore, after;
    explicit Stack(double foreK) {
        // Counts are rates times 8 sequences times the 0.5 bin width, rounded to whole events. The
        // first aftershock bin has t = 0.25: 4 x (78.52 + 0.4) = 315.7, stored as 316.
        for (int j = 0; j < 20; ++j) {
            const double t = 0.5 * (j + 0.5);
            x.push_back(static_cast<float>(t));
            after.push_back(static_cast<float>(std::floor(
                8 * 0.5 * (Rate(t, 30.0, 0.15, 1.05) * (1 + 0.08 * std::sin(1.3 * j)) + 0.4) + 0.5)));
            fore.push_back(static_cast<float>(std::floor(
                8 * 0.5 * (Rate(t, foreK, 0.3, 0.9) * (1 + 0.08 * std::cos(0.7 * j)) + 0.4) + 0.5)));
        }
    }
};

// Each line is a key, a tab and a note. A multimap keeps notes with equal keys in the order they
// were read, which matters because they are compared with the titles one by one. An unreadable
// file gives an empty map, which the size check in the test catches.
std::multimap<std::string, std::string> ReadNotes() {
    std::multimap<std::string, std::string> notes;
    std::ifstream in(KELMU_TEST_DATA "/omori/stack_notes.txt");
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            notes.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return notes;
}

// The note's words exactly and its numbers to one unit of their last printed digit (the reference fits
// run in double precision, ours in single).
struct NoteParts {
    std::string words;                           // the text with each number replaced by '#'
    std::vector<std::pair<double, int>> numbers; // value and printed decimals
};

// Only numbers with a decimal point and a digit on each side are taken out; whole numbers stay in
// the words and so must match exactly. "K=-12.50, n=8" gives the words "K=#, n=8" and the pair
// (-12.5, 2).
NoteParts SplitNote(const std::string& s) {
    NoteParts parts;
    for (size_t i = 0; i < s.size();) {
        size_t j = i + (s[i] == '-' ? 1 : 0);
        size_t k = j;
        // isdigit is undefined for negative values other than EOF, so a plain char is converted to
        // unsigned char first.
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
            ++k;
        if (k > j && k + 1 < s.size() && s[k] == '.' && std::isdigit(static_cast<unsigned char>(s[k + 1]))) {
            size_t m = k + 1;
            while (m < s.size() && std::isdigit(static_cast<unsigned char>(s[m])))
                ++m;
            parts.numbers.emplace_back(std::stod(s.substr(i, m - i)), static_cast<int>(m - k - 1));
            parts.words += '#';
            i = m;
        } else {
            parts.words += s[i++];
        }
    }
    return parts;
}

// The note's words exactly and its numbers to one unit of their last printed digit (the reference fits
// run in double precision, ours in single).
::testing::AssertionResult NotesAgree(const std::string& actual, const std::string& expected) {
    const NoteParts a = SplitNote(actual), e = SplitNote(expected);
    bool same = a.words == e.words && a.numbers.size() == e.numbers.size();
    // Testing same before the index keeps the loop inside both lists, as it is true only when
    // their lengths agree. The factor 1.01 admits a difference of exactly one printed unit, which
    // binary rounding can push slightly over, as in 1.05 - 1.04.
    for (size_t i = 0; same && i < a.numbers.size(); ++i)
        same =
            std::fabs(a.numbers[i].first - e.numbers[i].first) <= 1.01 * std::pow(10.0, -e.numbers[i].second);
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << "\n  expected\n" << expected;
}

} // namespace

TEST(OmoriStackAnalysis, NotesMatchTheReferenceFits) {
    const auto notes = ReadNotes();
    ASSERT_EQ(notes.size(), 10u);
    for (const auto& [label, foreK] : {std::pair<std::string, double>{"fore", 6.0}, {"nofore", 0.05}})
        for (int mode = 0; mode <= 2; ++mode) {
            const std::string key = label + " " + std::to_string(mode);
            SCOPED_TRACE(key);
            // A fresh Stack for each mode keeps one call from working on arrays that an earlier
            // call was given.
            Stack s(foreK);
            QZ_MultiVarObj table;
            OmoriStackAnalysis(s.x.data(), s.fore.data(), s.after.data(), 20, 8, 0.5f, 0.4f, 0.2f, 1.0f, mode,
                               &table);
            std::vector<std::string> expected;
            for (auto [it, end] = notes.equal_range(key); it != end; ++it)
                expected.push_back(it->second);
            // The counts must agree before the loop, since k indexes both lists.
            ASSERT_EQ(table.titleCount, static_cast<int>(expected.size()));
            for (int k = 0; k < table.titleCount; ++k)
                EXPECT_TRUE(NotesAgree(table.titles[k], expected[k]));
        }
}

TEST(OmoriStackAnalysis, SizesItsTableAndFillsTheRows) {
    // 150 bins: 300 rows, more than a fresh table holds.
    const int n = 150;
    std::vector<float> x(n), fore(n), after(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 0.5f * (i + 0.5f);
        after[i] = std::floor(40.0f * std::pow(x[i] + 0.2f, -1.0f) + 2.0f);
        fore[i] = 1.0f;
    }
    // The arrays handed to the analysis are copies, and the checks below read these untouched
    // counts.
    const std::vector<float> after0 = after;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::vector<float> f = fore, a = after0;
        QZ_MultiVarObj table;
        OmoriStackAnalysis(x.data(), f.data(), a.data(), n, 2, 0.5f, 0.1f, 0.2f, 1.0f, mode, &table);
        ASSERT_GE(table.GetAllocatedRows(), 2 * n);
        ASSERT_GE(table.GetAllocatedColumns(), mode == 0 ? 6 : 5);
        EXPECT_EQ(table.columnsInUse, mode == 0 ? 6 : 5);
        double** d = table.GetData();
        const QZ_Var1D* v = table.GetVars();
        EXPECT_EQ(v[0].count, 2 * n);
        EXPECT_EQ(v[0].name, "Time");
        EXPECT_EQ(v[1].plotFlags, 4);
        if (mode == 0) {
            EXPECT_EQ(v[5].name, "n~:Log)");
        }
        // Foreshock rows run in time order towards the main shock, aftershock rows away from it.
        EXPECT_FLOAT_EQ(d[0][0], -0.5f * (n - 0.5f));
        // Foreshock bin i is stored in row n - 1 - i with its time negated, and aftershock bin i
        // in row n + i. For n = 150 the times run -74.75 ... -0.25 in rows 0 to 149 and 0.25 ...
        // 74.75 in rows 150 to 299.
        EXPECT_FLOAT_EQ(d[0][n - 1], -0.25f);
        EXPECT_FLOAT_EQ(d[0][n], 0.25f);
        EXPECT_FLOAT_EQ(d[0][2 * n - 1], 0.5f * (n - 0.5f));
        // Rates are counts / (sequences x bin width); the cumulative count drops the background once.
        EXPECT_FLOAT_EQ(d[1][n], after0[0]);
        EXPECT_FLOAT_EQ(d[1][2 * n - 1], after0[n - 1]);
        // The sum starts at minus the background 0.1, which is taken off once and not once per
        // bin. The tolerance is relative because the total is built up in single precision.
        double sum = -0.1;
        for (int i = 0; i < n; ++i)
            sum += after0[i];
        EXPECT_NEAR(d[2][2 * n - 1], sum, 1e-3 * sum);
        // 150 foreshocks in total: fitted, so their model rows are filled.
        EXPECT_GT(d[3][n - 1], 0.0);
    }
}

TEST(OmoriStackAnalysis, FewForeshocksLeaveTheirModelRowsZero) {
    Stack s(0.05); // 40 foreshocks in total
    QZ_MultiVarObj table;
    OmoriStackAnalysis(s.x.data(), s.fore.data(), s.after.data(), 20, 8, 0.5f, 0.4f, 0.2f, 1.0f, 0, &table);
    double** d = table.GetData();
    // The 40 foreshocks are too few for a fit, while the 150 of the test above are enough. Zero
    // then means that there is no model, which cannot be mistaken for a fitted value because the
    // fitted rows lie above the background of 0.4.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(d[3][i], 0.0);
        EXPECT_EQ(d[4][i], 0.0);
        EXPECT_EQ(d[5][i], 0.0);
        EXPECT_GT(d[3][20 + i], 0.4);
        EXPECT_GT(d[5][20 + i], 0.4);
    }
    // Row 19 is the foreshock bin next to the main shock.
    EXPECT_GT(d[1][19], 0.0); // the observed foreshock rates are still there
}

TEST(OmoriStackAnalysisLog, AftershockLogarithms) {
    Stack s(6.0);
    const std::vector<float> after0 = s.after;
    QZ_MultiVarObj table;
    OmoriStackAnalysisLog(s.x.data(), s.fore.data(), s.after.data(), 20, 8, 0.5f, 0.4f, 0.2f, 1.0f, 1,
                          &table);
    EXPECT_EQ(table.columnsInUse, 5);
    double** d = table.GetData();
    const QZ_Var1D* v = table.GetVars();
    // Only the aftershocks are kept, so there are 20 rows here and not the 40 of the linear
    // version, and aftershock bin i is row i.
    EXPECT_EQ(v[0].count, 20);
    EXPECT_EQ(v[0].unit, "log");
    EXPECT_EQ(v[1].unit, "log 1/ut");
    EXPECT_EQ(v[2].unit, "log ");
    for (int i = 0; i < 20; ++i) {
        EXPECT_NEAR(d[0][i], std::log10(s.x[i]), 1e-6);
        // The divisor is 8 sequences x 0.5 = 4. The logarithm needs a count above zero, which the
        // background ensures in each bin of this stack.
        EXPECT_NEAR(d[1][i], std::log10(after0[i] / 4.0), 1e-6);
    }
    // The notes are the aftershock texts of the fixed-p fits.
    const auto notes = ReadNotes();
    // The aftershock counts do not depend on foreK, so the notes stored for the stack with few
    // foreshocks apply here although this one was built with 6.0.
    auto [it, end] = notes.equal_range("nofore 1");
    ASSERT_EQ(table.titleCount, 2);
    for (int k = 0; it != end; ++it, ++k)
        EXPECT_TRUE(NotesAgree(table.titles[k], it->second));
}
