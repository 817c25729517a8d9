/*
 * Builds small tables in memory and checks the columns a table can derive from its own data, from
 * files, from arrays and from functions. Most calls return the number of columns in use
 * afterwards, so a new column's index is that number less one, and 0 means that nothing was done.
 * Tags steer much of the work: 1 marks X, 2 marks Y and 0 neither. Several tests chain calls on
 * one table, so the expected indexes, and in places the values, depend on the calls before them.
 */
#include "tables/derived_columns.h"

#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Describes one column for Build. The number of values becomes the column's count, so columns of a
// table may differ in length or be empty.
struct Col {
    std::string name;
    int tag;
    std::vector<double> values;
};

// A table of the given columns, each with its values' count, in a block of 8 x 100.
void Build(QZ_MultiVarObj& t, const std::vector<Col>& columns, int allocated = 8) {
    // The shape comes first, because it provides the slots and rows written below. A column may
    // have up to 100 values, and there may be no more columns than allocated.
    t.Resize(allocated, 100);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        QZ_Var1D& v = t.GetVars()[c];
        v.name = columns[c].name;
        v.tag = columns[c].tag;
        v.count = static_cast<int>(columns[c].values.size());
        for (std::size_t j = 0; j < columns[c].values.size(); ++j)
            t.GetData()[c][j] = columns[c].values[j];
    }
    // Ranges, units and the table's rowsInUse are not set here; tests that depend on them set them
    // after Build.
    t.columnsInUse = static_cast<int>(columns.size());
}

// Stops at the column's own count, so a comparison checks the count together with the values.
std::vector<double> Values(QZ_MultiVarObj& t, int c) {
    const int n = t.GetVars()[c].count;
    return std::vector<double>(t.GetData()[c], t.GetData()[c] + n);
}

std::string WriteText(const std::string& stem, const std::string& text) {
    // The test's name and the process number go into the file name, so tests running at the same
    // time do not overwrite each other's files.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path =
        ::testing::TempDir() + "kelmu_cols_" + info->name() + "_" + std::to_string(::getpid()) + "_" + stem;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(DerivedColumns, Finders) {
    QZ_MultiVarObj t;
    Build(t, {{"w", 0, {}}, {"Y", 2, {}}, {"XY", 3, {}}, {"Weight", 0, {}}});
    // Tag 3 combines 1 and 2, so "XY" counts as X. It would do as Y too, but column 1 comes first.
    EXPECT_EQ(t.FindXColumn(), 2);
    EXPECT_EQ(t.FindYColumn(), 1);
    // Only "Weight" is accepted as a weight column; the "w" in column 0 is passed over.
    EXPECT_EQ(t.FindWeightColumn(), 3);
    QZ_MultiVarObj none;
    Build(none, {{"w", 0, {}}});
    EXPECT_EQ(none.FindXColumn(), -1);
    EXPECT_EQ(none.FindYColumn(), -1);
    EXPECT_EQ(none.FindWeightColumn(), -1);
}

TEST(DerivedColumns, FilterRowWindowIsInclusive) {
    QZ_MultiVarObj t;
    std::vector<double> time;
    for (int i = 0; i < 10; ++i)
        time.push_back(i);
    Build(t, {{"t", 1, time}, {"v", 2, time}});
    // Both start at -1, so a call that sets nothing cannot pass the checks.
    int first = -1, last = -1;
    t.GetFilterRowWindow(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 9); // the last row, never one past the data
    QZ_Var1D& v = t.GetVars()[0];
    v.filterActive = 1;
    v.SetRange(2.5, 6.0);
    t.GetFilterRowWindow(first, last);
    // Row 3 is the first to reach 2.5, and row 6, which equals the maximum, still belongs to the
    // window.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 6);
    v.SetRange(2.5, 60.0); // the maximum is never reached: up to the last row
    t.GetFilterRowWindow(first, last);
    EXPECT_EQ(last, 9);
    v.SetRange(20.0, 60.0); // no row reaches the minimum: an empty window
    t.GetFilterRowWindow(first, last);
    // An empty window is told by last < first, so a loop from first to last does not run.
    EXPECT_LT(last, first);
    EXPECT_LE(last, 9);
}

TEST(DerivedColumns, ColumnSumOfTaggedColumns) {
    QZ_MultiVarObj t;
    Build(t, {{"X", 1, {1, 2, 3}}, {"A", 2, {10, 20, 30}}, {"B", 2, {100, 200, 300}}});
    QZ_Var1D& b = t.GetVars()[2];
    // B gets a range and style unlike the defaults, so that the checks can tell that the sum takes
    // them over from the matching column.
    b.SetRange(-7.0, 700.0);
    b.plotFlags = 5;
    b.logMode = kLogDecimal;
    // The arguments are the first and last column to search and the tag to add up. The return
    // value 4 puts the sum in column 3.
    ASSERT_EQ(t.AddColumnSum(0, 2, 2), 4);
    const QZ_Var1D& sum = t.GetVars()[3];
    EXPECT_EQ(sum.name, "Sum[0, 2]");
    // Only A and B carry tag 2, so X is left out: 10 + 100 = 110. The name gives the searched
    // range, not the columns that matched.
    EXPECT_EQ(Values(t, 3), (std::vector<double>{110, 220, 330}));
    EXPECT_DOUBLE_EQ(sum.min, -7.0);
    EXPECT_DOUBLE_EQ(sum.max, 700.0);
    EXPECT_EQ(sum.plotFlags, 5);
    EXPECT_EQ(sum.logMode, kLogDecimal);
    EXPECT_EQ(sum.tag, 2);
    ASSERT_EQ(t.AddColumnSum(0, 2, 1), 5);
    // With tag 1 only X matches, so the sum is a copy of it.
    EXPECT_EQ(Values(t, 4), (std::vector<double>{1, 2, 3}));
    ASSERT_EQ(t.AddColumnSum(0, 2, 4), 6); // nothing matches: zeros, neither X nor Y
    EXPECT_EQ(Values(t, 5), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(t.GetVars()[5].tag, 0);
}

TEST(DerivedColumns, ScaledCopyIndexAndCumulativeDeviation) {
    QZ_MultiVarObj t;
    Build(t, {{"X", 1, {1, 2, 3, 4}}, {"A", 2, {1, 2, 3, 6}}, {"B", 2, {5, 6, 7, 8}}});
    ASSERT_EQ(t.AddScaledCopy(2, 1.0f), 4);
    EXPECT_EQ(t.GetVars()[3].name, "[2]*1.0");
    EXPECT_EQ(Values(t, 3), (std::vector<double>{5, 6, 7, 8}));
    ASSERT_EQ(t.AddIndexColumn(), 5);
    EXPECT_EQ(t.GetVars()[4].name, "#");
    // The index counts from 0, so four rows end at 3, which is also the column's maximum.
    EXPECT_EQ(Values(t, 4), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_DOUBLE_EQ(t.GetVars()[4].max, 3.0);
    ASSERT_EQ(t.AddCumulativeDeviation(1), 6); // mean 3
    EXPECT_EQ(t.GetVars()[5].name, "Trace");
    // Each row holds the sum of mean minus value over the rows before it: 0, then 3 - 1 = 2, then
    // 2 + (3 - 2) = 3, then 3 + (3 - 3) = 3. The last value, 6, does not enter.
    EXPECT_EQ(Values(t, 5), (std::vector<double>{0, 2, 3, 3}));
    EXPECT_EQ(t.GetVars()[5].tag, 2);
    // Six columns are in use, so 6 is the first index that is out of range.
    EXPECT_EQ(t.AddCumulativeDeviation(6), 0);
    EXPECT_EQ(t.AddScaledCopy(9, 2.0f), 0);
}

TEST(DerivedColumns, DerivativeAndIntegralAgainstX) {
    QZ_MultiVarObj t;
    Build(t, {{"x", 1, {0, 1, 2, 3}}, {"x^2", 2, {0, 1, 4, 9}}, {"2x", 2, {0, 2, 4, 6}}});
    ASSERT_EQ(t.AddDerivative(1), 4);
    EXPECT_EQ(t.GetVars()[3].name, "d[1]/d[0]");
    // Inner rows use both neighbours, (4 - 0) / 2 = 2 and (9 - 1) / 2 = 4. The end rows have one
    // neighbour each, giving 1 and 9 - 4 = 5.
    EXPECT_EQ(Values(t, 3), (std::vector<double>{1, 2, 4, 5}));
    ASSERT_EQ(t.AddIntegral(2), 5);
    EXPECT_EQ(t.GetVars()[4].name, "Int([2]*d[0])");
    // Trapezoids added up from 0: (0 + 2) / 2 = 1, then + 3 = 4, then + 5 = 9. For a straight line
    // this equals x squared exactly.
    EXPECT_EQ(Values(t, 4), (std::vector<double>{0, 1, 4, 9}));
    EXPECT_DOUBLE_EQ(t.GetVars()[4].min, 0.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[4].max, 9.0);

    QZ_MultiVarObj noX;
    // Both columns have tag 2. Without an X there is nothing to differentiate or integrate
    // against, and no column may be added.
    Build(noX, {{"a", 2, {0, 1}}, {"b", 2, {0, 1}}});
    EXPECT_EQ(noX.AddDerivative(1), 0);
    EXPECT_EQ(noX.AddIntegral(1), 0);
    EXPECT_EQ(noX.columnsInUse, 2);
}

TEST(DerivedColumns, CorrelationAtLagZeroIsTheSumOfProducts) {
    QZ_MultiVarObj t;
    Build(t, {{"x", 1, {1, 2, 3, 4, 5, 6, 7, 8}}, {"y", 2, {1, 2, 3, 4, 5, 6, 7, 8}}});
    ASSERT_EQ(t.AddCorrelation(0, 1), 3);
    EXPECT_EQ(t.GetVars()[2].name, "CC[0, 1]");
    // Row 0 is lag zero: 1 + 4 + 9 + ... + 64 = 204.
    EXPECT_NEAR(t.GetData()[2][0], 204.0, 1e-9);
    EXPECT_EQ(t.GetVars()[2].count, 8);
}

TEST(DerivedColumns, AppendingNeedsAFreeColumn) {
    QZ_MultiVarObj t;
    // Three columns are allocated and all three are in use, so a new column has no slot. Each call
    // must refuse and leave the count at 3.
    Build(t, {{"x", 1, {1, 2}}, {"y", 2, {3, 4}}, {"z", 2, {5, 6}}}, 3);
    EXPECT_EQ(t.AddIndexColumn(), 0);
    EXPECT_EQ(t.AddScaledCopy(0, 1.0f), 0);
    EXPECT_EQ(t.AddColumnSum(0, 2, 2), 0);
    EXPECT_EQ(t.AddCumulativeDeviation(0), 0);
    EXPECT_EQ(t.columnsInUse, 3);
}

TEST(DerivedColumns, RemoveColumns) {
    QZ_MultiVarObj t;
    Build(t, {{"a", 1, {1, 2}}, {"b", 0, {3, 4}}, {"c", 2, {5, 6}}, {"d", 0, {7, 8}}});
    t.GetVars()[2].unit = "s";
    // A style unlike the slot's own shows below whether it travels with the column when the column
    // moves.
    t.GetVars()[2].plotFlags = 9;
    EXPECT_EQ(t.RemoveColumn(4), 0);
    EXPECT_EQ(t.RemoveColumn(-1), 0);
    // b and d go and c moves down to slot 1; the result is the number of columns left. Name, unit,
    // tag and values move along.
    EXPECT_EQ(t.RemoveUntaggedColumns(), 2);
    EXPECT_EQ(t.GetVars()[0].name, "a");
    EXPECT_EQ(t.GetVars()[1].name, "c");
    EXPECT_EQ(t.GetVars()[1].unit, "s");
    EXPECT_EQ(t.GetVars()[1].tag, 2);
    EXPECT_EQ(t.GetVars()[1].plotFlags, 2); // the slot keeps its own style
    EXPECT_EQ(Values(t, 1), (std::vector<double>{5, 6}));
    // 0 here means that no column was removed, not that none is left.
    EXPECT_EQ(t.RemoveUntaggedColumns(), 0); // all tagged: nothing changes
    EXPECT_EQ(t.columnsInUse, 2);
    EXPECT_EQ(t.RemoveColumn(1), 1); // the last one only lowers the count
    // No column has to move down, so slot 1 keeps its old contents although it is no longer in
    // use. Code must go by columnsInUse, not by what a slot holds.
    EXPECT_EQ(t.GetVars()[1].name, "c");

    QZ_MultiVarObj u;
    Build(u, {{"a", 1, {1, 2}}, {"b", 2, {3, 4}}, {"c", 2, {5, 6}}});
    // Removing the first column moves the two behind it down by one, so c's values are then in
    // slot 1.
    EXPECT_EQ(u.RemoveColumn(0), 2);
    EXPECT_EQ(u.GetVars()[0].name, "b");
    EXPECT_EQ(Values(u, 1), (std::vector<double>{5, 6}));
}

TEST(DerivedColumns, Decimate) {
    struct Case {
        int rows;
        std::vector<double> kept;
    };
    // An odd and an even number of rows: every second row is kept, starting with row 0, so five
    // rows leave three and four leave two.
    for (const Case& c : {Case{5, {0, 2, 4}}, Case{4, {0, 2}}}) {
        QZ_MultiVarObj t;
        std::vector<double> v;
        for (int i = 0; i < c.rows; ++i)
            v.push_back(i);
        Build(t, {{"a", 1, v}, {"b", 2, v}});
        t.rowsInUse = c.rows;
        EXPECT_EQ(t.Decimate(0, 2), 1);
        EXPECT_EQ(Values(t, 0), c.kept);
        EXPECT_EQ(Values(t, 1), c.kept);
        // Only the columns' counts shrink; the table's rowsInUse stays as set before the call.
        EXPECT_EQ(t.rowsInUse, c.rows);
    }
    QZ_MultiVarObj t;
    Build(t, {{"a", 1, {1, 2, 3}}});
    // A step of 0 is refused and the column keeps its three rows.
    EXPECT_EQ(t.Decimate(0, 0), 0);
    EXPECT_EQ(t.GetVars()[0].count, 3);
}

TEST(DerivedColumns, ColumnsFromFile) {
    struct Case {
        int fileRows;
        std::vector<double> added;
        int count; // the file's count, at most this table's rows
    };
    for (const Case& c : {Case{10, {1, 2, 3, 4, 5}, 5}, Case{3, {1, 2, 3, 0, 0}, 3}}) {
        // The header says 3 samples in both cases, but the first file has ten rows and all five
        // rows of the table get values, so the rows present decide and not the header. The line of
        // 1s ahead of them is not data.
        std::string text = "PSDATA02\nextra\nSAMPLES 3\nq,m\tr,s\n1\t1\n";
        for (int i = 1; i <= c.fileRows; ++i)
            text += std::to_string(i) + " " + std::to_string(10 * i) + "\n";
        QZ_MultiVarObj t;
        Build(t, {{"x", 1, {0, 1, 2, 3, 4}}, {"y", 2, {5, 5, 5, 5, 5}}});
        t.GetData()[2][4] = 77.0; // the slot's old value beyond the file's rows
        // Two columns are added to the two in use. Rows of the file beyond the table's five are
        // dropped.
        ASSERT_EQ(t.AddColumnsFromFile(WriteText("add.ps0", text)), 4);
        // This table's five rows: the file's values, then zeros.
        EXPECT_EQ(std::vector<double>(t.GetData()[2], t.GetData()[2] + 5), c.added);
        EXPECT_EQ(t.GetVars()[2].name, "q");
        EXPECT_EQ(t.GetVars()[3].unit, "s");
        EXPECT_EQ(t.GetVars()[3].tag, 2);
        EXPECT_EQ(t.GetVars()[2].count, c.count);
        EXPECT_EQ(t.GetVars()[3].count, c.count);
    }
    QZ_MultiVarObj t;
    Build(t, {{"x", 1, {0, 1}}});
    // A file without data rows adds nothing and returns 0.
    EXPECT_EQ(t.AddColumnsFromFile(WriteText("none.ps0", "PSDATA02\nSAMPLES 0\na\n1\n")), 0);
    // Only as many columns as there is room for.
    QZ_MultiVarObj full;
    Build(full, {{"x", 1, {0, 1}}, {"y", 2, {0, 1}}}, 3);
    // Two of three columns are taken, so the file's first column is added and its second is left
    // out.
    EXPECT_EQ(full.AddColumnsFromFile(WriteText("two.ps0", "PSDATA02\nSAMPLES 1\na\tb\n1\t1\n1 2\n")), 3);
}

TEST(DerivedColumns, StoreFilterFlags) {
    QZ_MultiVarObj t;
    Build(t, {{"t", 1, {0, 1, 2, 3}}, {"v", 2, {5, 6, 7, 8}}, {"flag", 0, {}}});
    t.GetVars()[1].filterActive = 1;
    t.GetVars()[1].SetRange(6.0, 7.0);
    // The flags go into a column that already exists, here the empty column 2, so the number in
    // use stays 3. Its name, style and range are replaced too.
    EXPECT_EQ(t.StoreFilterFlags(2), 3);
    // The filter of v lets through 6 to 7 with both ends included, which are rows 1 and 2.
    EXPECT_EQ(Values(t, 2), (std::vector<double>{0, 1, 1, 0}));
    EXPECT_EQ(t.GetVars()[2].name, "selFlag");
    EXPECT_EQ(t.GetVars()[2].plotFlags, 1);
    EXPECT_DOUBLE_EQ(t.GetVars()[2].max, 1.0);
}

TEST(DerivedColumns, TraceContourLine) {
    // Row axis y = 0, 10, 20, 30; grid columns over the column axis 1, 2, 3.
    QZ_MultiVarObj t;
    Build(t, {{"y", 1, {0, 10, 20, 30}},
              {"g1", 2, {0, 1, 2, 3}},       // crosses 1.5 between rows 1 and 2
              {"g2", 2, {2, 3, 4, 5}},       // above the level from the first row on: 0
              {"g3", 2, {0, 0.5, 1.5, 9}}}); // equals the level at row 2
    const double axis[3] = {1.0, 2.0, 3.0};
    // The contour's X values come from this axis, one for each grid column, so it needs as many
    // values as there are columns behind the first.
    t.SetColumnAxis(axis, 3, "x", "km");
    QZ_MultiVarObj& out = t.GetLinkedTable();
    t.TraceContourLine(out, 1.5f);
    ASSERT_EQ(out.columnsInUse, 2);
    EXPECT_EQ(Values(out, 0), (std::vector<double>{1, 2, 3}));
    // Between y = 10 and y = 20 the first grid column goes from 1 to 2, so 1.5 is reached at 10 +
    // 0.5 * 10 = 15. The third equals the level at row 2, which gives that row's y, 20.
    EXPECT_EQ(Values(out, 1), (std::vector<double>{15, 0, 20}));
    EXPECT_EQ(out.GetVars()[0].name, "x");
    EXPECT_EQ(out.GetVars()[0].tag, 1);
    EXPECT_EQ(out.GetVars()[1].name, "y");
    EXPECT_EQ(out.GetVars()[1].tag, 2);
    // Writing the result into the source would overwrite the grid being read, so the call leaves
    // the table as it is.
    t.TraceContourLine(t, 1.5f); // into itself: nothing
    EXPECT_EQ(t.columnsInUse, 4);
}

TEST(DerivedColumns, FillersKeepTheShape) {
    const double series[3] = {4.0, 5.0, 9.0};
    QZ_MultiVarObj unshaped;
    // A table that was not given a shape has no room for the series, and filling it does not make
    // any.
    EXPECT_EQ(unshaped.FillFromSeries(series, 3, "Amp", "mV"), 0);

    QZ_MultiVarObj t;
    t.Resize(4, 100);
    ASSERT_EQ(t.FillFromSeries(series, 3, "Amp", "mV"), 2);
    EXPECT_EQ(t.titles[0], "Function:Amp,mV");
    EXPECT_EQ(t.titleCount, 1);
    // The X column is made up as a count from 1, unlike AddIndexColumn, which starts at 0.
    EXPECT_EQ(Values(t, 0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(t, 1), (std::vector<double>{4, 5, 9}));
    EXPECT_DOUBLE_EQ(t.GetVars()[0].max, 3.0);
    EXPECT_EQ(t.GetVars()[1].name, "Amp");
    EXPECT_DOUBLE_EQ(t.GetVars()[1].max, 9.0);

    const double a[2] = {1, 2}, b[2] = {30, 40};
    const double* columns[2] = {a, b};
    const std::string names[2] = {"x", "y"}, units[2] = {"s", "m"};
    ASSERT_EQ(t.FillFromArrays(columns, 2, 2, names, units), 2);
    // Filling from arrays sets no title, and the one left by the series is no longer counted.
    EXPECT_EQ(t.titleCount, 0);
    EXPECT_EQ(Values(t, 1), (std::vector<double>{30, 40}));
    EXPECT_EQ(t.GetVars()[1].unit, "m");
    EXPECT_EQ(t.GetVars()[0].tag, 1);
    // The fill uses two columns of two rows but leaves the allocated shape alone, so later calls
    // still have all the room.
    EXPECT_EQ(t.GetAllocatedRows(), 100);
    EXPECT_EQ(t.FillFromArrays(nullptr, 9, 2, nullptr, nullptr), 4); // at most the allocated columns
}

TEST(DerivedColumns, TabulateFunctions) {
    QZ_MultiVarObj t;
    t.Resize(6, 100);
    // The range text reads start, end, step with the end included: 0 to 1 by 0.25 gives five rows.
    ASSERT_EQ(t.TabulateFunction([](double x) { return x * x + 1.0; }, {"x", "f", ""}, "x=0,1,0.25"), 3);
    EXPECT_EQ(t.GetVars()[0].count, 5);
    EXPECT_EQ(Values(t, 1), (std::vector<double>{1, 1.0625, 1.25, 1.5625, 2}));
    // The third column is the reciprocal of the function: at x = 1 the function is 2, so 0.5.
    EXPECT_DOUBLE_EQ(t.GetData()[2][4], 0.5);
    EXPECT_EQ(t.GetVars()[2].name, "1/Y");
    EXPECT_EQ(t.titles[0], "Function:f(x)");

    // Two functions give five columns: X, both functions, and the reciprocals behind them, with
    // that of the second last.
    ASSERT_EQ(t.TabulateFunctionPair([](double x) { return 2 * x; }, [](double x) { return x + 1; },
                                     {"x", "F1", "F2"}, "x=1,3,1"),
              5);
    EXPECT_EQ(Values(t, 2), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(t.GetVars()[4].name, "1/Fun2");
    EXPECT_EQ(t.titles[1], "Function-2:F2(x)");
    EXPECT_EQ(t.titleCount, 2);

    double args[2] = {0, 0};
    // The sweep value is handed over in args[0]. This variant adds no reciprocals, so three
    // columns are in use.
    ASSERT_EQ(t.TabulatePairOnArgument([](double* a) { return a[0] * 10; }, [](double* a) { return -a[0]; },
                                       args, {"x", "A", "B"}, "x=0,2,1"),
              3);
    EXPECT_EQ(Values(t, 1), (std::vector<double>{0, 10, 20}));

    QZ_MultiVarObj unshaped;
    EXPECT_EQ(unshaped.TabulateFunction([](double x) { return x; }, {"x", "f", ""}, "x=0,1,0.5"), 0);
}

TEST(DerivedColumns, TabulateOnRangeReshapesForALongSweep) {
    QZ_MultiVarObj t;
    t.Resize(3, 100); // a block of 300 values, far too small for 2001 rows
    double args[1] = {0};
    // The sweep from 0 to 2000 needs 2001 rows. The table takes a new shape for it, where the
    // functions above keep the one they find.
    ASSERT_EQ(t.TabulateOnRange([](double* a) { return 3 * a[0]; }, args, {"t,s", "y,m", ""}, "t=0,2000,1"),
              2);
    EXPECT_GE(t.GetAllocatedColumns(), 2);
    EXPECT_GE(t.GetAllocatedRows(), 2011);
    EXPECT_EQ(t.GetVars()[1].count, 2001);
    EXPECT_EQ(t.GetData()[1][2000], 6000.0);
    EXPECT_EQ(t.GetVars()[0].name, "t");
    // The text before the comma is the name and the text behind it the unit; the title uses the
    // names alone.
    EXPECT_EQ(t.GetVars()[0].unit, "s");
    EXPECT_EQ(t.GetVars()[1].unit, "m");
    EXPECT_EQ(t.titles[0], "Function:y(t)");
}

TEST(DerivedColumns, TabulateGrid) {
    QZ_MultiVarObj t;
    t.Resize(10, 100);
    double args[2] = {0, 0};
    // The first argument counts in hundreds and the second in ones, so each value shows which
    // arguments it was computed from.
    auto f = [](double* a) { return a[0] * 100 + a[1]; };
    ASSERT_EQ(t.TabulateGrid(f, args, {"x", "p", "f"}, "x=0,2,1", "p=1,3,1", 0), 4);
    EXPECT_EQ(Values(t, 0), (std::vector<double>{0, 1, 2}));
    // Column 3 belongs to p = 3 and the rows to x = 0, 1, 2, hence 3, 103 and 203.
    EXPECT_EQ(Values(t, 3), (std::vector<double>{3, 103, 203}));
    QZ_Var1D* axis = t.GetColumnAxis();
    EXPECT_EQ(axis->count, 3);
    EXPECT_EQ(axis->name, "p");
    EXPECT_EQ(axis->plotFlags, 1);
    // Each grid column is labelled with its own p. The number's trailing zeros are trimmed, but
    // its point stays.
    EXPECT_EQ(t.GetVars()[1].name, "f(x)|p=1.");
    EXPECT_EQ(t.GetVars()[1].plotFlags, 2);
    // One common range for every grid column.
    EXPECT_DOUBLE_EQ(t.GetVars()[1].min, 1.0);
    // The upper end of the common range lies beyond the largest value of the grid, which is 203.
    EXPECT_DOUBLE_EQ(t.GetVars()[3].max, 300.0);
    EXPECT_EQ(t.titles[0], "Function: f(x)|p)");

    ASSERT_EQ(t.TabulateGridSwapped(f, args, {"a", "b", "g"}, "a=1,2,1", "b=0,4,2"), 3);
    // The second sweep runs down the rows; args[0] still takes the first sweep.
    EXPECT_EQ(Values(t, 0), (std::vector<double>{0, 2, 4}));
    // Column 2 belongs to a = 2, so the values are 200 plus b = 0, 2, 4.
    EXPECT_EQ(Values(t, 2), (std::vector<double>{200, 202, 204}));
    EXPECT_EQ(t.GetColumnAxis()->name, "a");
    // The label "g(b)|a=1.00e+00" loses its exponent zeros to the name trimming.
    EXPECT_EQ(t.GetVars()[1].name, "g(b)|a=1.e+");
    EXPECT_EQ(t.titles[0], "Function: g(b)|a)");

    // A column sweep longer than the table is cut at its columns.
    EXPECT_EQ(t.TabulateGrid(f, args, {"x", "p", "f"}, "x=0,2,1", "p=1,50,1", 0), 10);
}

TEST(DerivedColumns, CallbackTabulations) {
    QZ_MultiVarObj t;
    t.Resize(6, 100);
    int context = 7;
    double args[2] = {0, 0};
    // The lambda captures nothing; its state comes in through the context pointer, so context must
    // live as long as the calls that use it.
    auto f = [](void* c, int option, double* a) { return *static_cast<int*>(c) * a[0] + option + a[1]; };
    ASSERT_EQ(t.TabulateCallback(f, &context, 1, args, {"x", "F", ""}, "x=0,2,1"), 2);
    // With context 7 and option 1 the values are 7x + 1, as args[1] is still 0.
    EXPECT_EQ(Values(t, 1), (std::vector<double>{1, 8, 15}));
    EXPECT_EQ(t.titles[0], "Function:F(x)");
    ASSERT_EQ(t.AddCallbackColumn(f, &context, 0, args, {"x", "G", ""}, "x=0,2,1 S=2"), 3);
    // S=2 in the range text scales the results: 7 * 1 * 2 = 14 and 7 * 2 * 2 = 28.
    EXPECT_EQ(Values(t, 2), (std::vector<double>{0, 14, 28}));
    // The added column extends the existing title line instead of starting a second one.
    EXPECT_EQ(t.titles[0], "Function:F(x), G(x)");

    ASSERT_EQ(t.TabulateCallbackGrid(f, &context, 0, args, {"x", "p", "H"}, "x=0,1,1", "p=5,6,1"), 3);
    // Column 2 belongs to p = 6: 7 * 0 + 6 and 7 * 1 + 6.
    EXPECT_EQ(Values(t, 2), (std::vector<double>{6, 13}));
    EXPECT_EQ(t.GetVars()[1].name, "H(x)|p=5.");
    ASSERT_EQ(t.TabulateCallbackGridSwapped(f, &context, 0, args, {"a", "b", "K"}, "a=1,2,1", "b=0,1,1"), 3);
    // Column 1 belongs to a = 1 and the rows to b = 0, 1, so the values are 7 + b.
    EXPECT_EQ(Values(t, 1), (std::vector<double>{7, 8}));
    EXPECT_EQ(t.GetVars()[2].name, "K(b)|a=2.");

    ASSERT_EQ(t.TabulateOnXColumn([](double* a) { return a[0] + a[1]; }, args, {"x", "p", "S"}, 0.5, 2, 1),
              3);
    // Column 2 still holds 14 and 15 from the grid above, and the closing 1 adds to them: 14 + (0
    // + 0.5) and 15 + (1 + 0.5). X is taken from column 0 as it stands.
    EXPECT_EQ(Values(t, 2), (std::vector<double>{14.5, 16.5}));
    EXPECT_EQ(t.GetVars()[2].name, "S(x)|p=0.500000");
    // Column 3 is the first one not in use, so writing it raises the number in use to 4.
    ASSERT_EQ(t.TabulateOnXColumn([](double* a) { return a[0]; }, args, {"x", "p", "T"}, 1.0, 3, 0), 4);
}
