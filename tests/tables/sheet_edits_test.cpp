// The data sheet's edits of table cells and columns: row deletion, the normalisation between two
// samples (an empty span leaves the column alone), direction folding, the log-scale switch and the
// heading colours.
#include "tables/sheet_edits.h"

#include "core/numeric_var.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Columns of the given values (each its own count) in a table of 4 x 100.
void Fill(QZ_MultiVarObj& t, const std::vector<std::vector<double>>& columns) {
    t.Resize(4, 100);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        QZ_Var1D& v = t.GetVars()[c];
        v.count = static_cast<int>(columns[c].size());
        for (std::size_t j = 0; j < columns[c].size(); ++j)
            t.GetData()[c][j] = columns[c][j];
    }
    t.columnsInUse = static_cast<int>(columns.size());
}

std::vector<double> Values(QZ_MultiVarObj& t, int c) {
    return std::vector<double>(t.GetData()[c], t.GetData()[c] + t.GetVars()[c].count);
}

} // namespace

TEST(SheetEditsTest, DeletingARowMovesTheLaterSamplesOfEveryColumnUp) {
    QZ_MultiVarObj t;
    Fill(t, {{1, 2, 3, 4}, {10, 20, 30, 40}, {7, 8}});
    ASSERT_TRUE(DeleteTableRow(t, 1));
    EXPECT_EQ(Values(t, 0), (std::vector<double>{1, 3, 4}));
    EXPECT_EQ(Values(t, 1), (std::vector<double>{10, 30, 40}));
    EXPECT_EQ(Values(t, 2), (std::vector<double>{7}));
    // A shorter column keeps what it has when the row lies past its end.
    ASSERT_TRUE(DeleteTableRow(t, 2));
    EXPECT_EQ(Values(t, 2), (std::vector<double>{7}));
    EXPECT_EQ(Values(t, 0), (std::vector<double>{1, 3}));
    EXPECT_FALSE(DeleteTableRow(t, 5));
    EXPECT_FALSE(DeleteTableRow(t, -1));
}

TEST(SheetEditsTest, NormalisationMapsTheSpanBetweenItsEndValues) {
    QZ_MultiVarObj t;
    Fill(t, {{2, 4, 6, 10, 99}});
    QZ_Var1D& v = t.GetVars()[0];
    ASSERT_TRUE(NormalizeSpan(v, 0, 3));
    EXPECT_EQ(Values(t, 0), (std::vector<double>{0, 0.25, 0.5, 1, 99}));
    // Equal end values (the start row itself, or a flat stretch) would divide by zero: nothing changes.
    Fill(t, {{5, 3, 5, 8}});
    EXPECT_FALSE(NormalizeSpan(t.GetVars()[0], 2, 2));
    EXPECT_FALSE(NormalizeSpan(t.GetVars()[0], 0, 2));
    EXPECT_FALSE(NormalizeSpan(t.GetVars()[0], 0, 9));
    EXPECT_EQ(Values(t, 0), (std::vector<double>{5, 3, 5, 8}));
    for (double x : Values(t, 0))
        EXPECT_TRUE(std::isfinite(x));
}

TEST(SheetEditsTest, FoldingAndTheLogSwitchKeepUsableRanges) {
    QZ_MultiVarObj t;
    Fill(t, {{0, 180, 181, 359}});
    QZ_Var1D& v = t.GetVars()[0];
    FoldDegrees(v);
    EXPECT_EQ(Values(t, 0), (std::vector<double>{0, 180, -179, -1}));
    EXPECT_EQ(v.min, -180);
    EXPECT_EQ(v.max, 180);

    struct Case {
        double min, max;
        int changed;
        double newMin, newMax;
    };
    const Case cases[] = {
        {0, 250, 1, 0.01, 250},     // ceil(log10 250) = 3: 10^-2
        {1, 1000, 0, 1, 1000},      // a positive range stays
        {2000, 0, 2, 2000, 0.1},    // descending: ceil(log10 2000) = 4
        {-5, 0, 0, -5, 0},          // nothing a logarithm can start from
    };
    for (const Case& c : cases) {
        QZ_Var1D column;
        column.SetRange(c.min, c.max);
        EXPECT_EQ(ToggleLogScale(column), c.changed) << c.min << " " << c.max;
        EXPECT_EQ(column.logMode, kLogDecimal);
        EXPECT_DOUBLE_EQ(column.min, c.newMin);
        EXPECT_DOUBLE_EQ(column.max, c.newMax);
        EXPECT_EQ(ToggleLogScale(column), 0);
        EXPECT_EQ(column.logMode, kLogNone);
    }
}

TEST(SheetEditsTest, HeadingColoursStepThroughTheCurveCycle) {
    struct Case {
        int k, nY;
        int entry;
    };
    // step 11 / nY (at least 1); entry floor(k step - 1) mod 11.
    const Case cases[] = {{1, 1, 10}, {1, 2, 4}, {2, 2, 10}, {1, 3, 2}, {3, 3, 10},
                          {1, 20, 0}, {12, 20, 0}, {5, 0, 4}, {1, 11, 0}, {11, 11, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(HeadingCycleColor(c.k, c.nY), CurveColorCycle[c.entry]) << c.k << "/" << c.nY;
}
