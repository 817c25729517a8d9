/*
 * Checks the table type QZ_MultiVarObj in memory, without files: how Resize shapes, reuses or
 * replaces its one block of values, and how the column operations behave once a shape exists. The
 * data and descriptor pointers are null until the first Resize, so tests that touch columns call
 * it first, then load values through Fill and read them back through Values. Values are reached
 * through GetData and the name, range, count and flags of a column through GetVars, while
 * columnsInUse and rowsInUse are plain fields that a test sets itself.
 */
#include "tables/multi_var.h"

#include "core/array_alloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Columns 0 .. n-1 filled from the given values, each with its own count.
void Fill(QZ_MultiVarObj& t, const std::vector<std::vector<double>>& columns) {
    // The table must already have room for these columns: Fill does not resize, and it leaves
    // rowsInUse alone.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (std::size_t j = 0; j < columns[c].size(); ++j)
            t.GetData()[c][j] = columns[c][j];
        t.GetVars()[c].count = static_cast<int>(columns[c].size());
    }
    t.columnsInUse = static_cast<int>(columns.size());
}

// Copies the first n values whatever the count of the column says, so the caller must keep n
// within the allocated rows.
std::vector<double> Values(QZ_MultiVarObj& t, int c, int n) {
    return std::vector<double>(t.GetData()[c], t.GetData()[c] + n);
}

} // namespace

TEST(MultiVarObj, ConstructionGivesAnEmptyTable) {
    QZ_MultiVarObj t;
    EXPECT_EQ(t.columnsInUse, 0);
    EXPECT_EQ(t.rowsInUse, 0);
    EXPECT_EQ(t.GetAllocatedColumns(), 0);
    EXPECT_EQ(t.GetAllocatedRows(), 0);
    EXPECT_EQ(t.titleCount, 1);
    EXPECT_EQ(t.cellSubdivision, 1);
    EXPECT_EQ(t.plotType, 0);
    EXPECT_FLOAT_EQ(t.symbolSize, 50.0f);
    EXPECT_EQ(t.palette.ScaleIndex(), 8);
    for (const std::string& title : t.titles)
        EXPECT_TRUE(title.empty());
    EXPECT_EQ(t.GetData(), nullptr);
    EXPECT_EQ(t.GetVars(), nullptr);
    EXPECT_EQ(t.GetColumn(0), nullptr);
    EXPECT_EQ(t.GetColumnAxis(), nullptr);
    EXPECT_EQ(t.GetFitCurve(), nullptr);
    EXPECT_EQ(t.FindLinkedTable(), nullptr);
}

TEST(MultiVarObj, ResizeShapes) {
    struct Case {
        int fromColumns, fromRows, columns, rows, wantColumns, wantRows;
    };
    // A 201 x 2000 block holds 402000 values. Asking for 400 columns leaves 402000 / 400 = 1005
    // rows, and asking for 2500 rows leaves 402000 / 2500 = 160.8, cut to 160 columns. In the last
    // case the block of 300 values cannot hold 10 x 100 = 1000.
    const Case cases[] = {
        {0, 0, 10, 50, 10, 100},           // a fresh table grows to at least 100 rows
        {0, 0, 2, 10, 3, 100},             // and at least 3 columns
        {201, 2000, 10, 500, 201, 2000},   // a block that fits keeps its shape
        {201, 2000, 400, 1000, 400, 1005}, // more columns: the rows shrink to fit the block
        {201, 2000, 150, 2500, 160, 2500}, // more rows: the columns shrink
        {3, 100, 10, 100, 10, 100},        // larger than the block: reallocated
    };
    for (const Case& c : cases) {
        QZ_MultiVarObj t;
        // A fromColumns of 0 means the request meets a table that was never shaped.
        if (c.fromColumns > 0) {
            ASSERT_EQ(t.Resize(c.fromColumns, c.fromRows), 1);
        }
        ASSERT_EQ(t.Resize(c.columns, c.rows), 1);
        EXPECT_EQ(t.GetAllocatedColumns(), c.wantColumns) << c.columns << "x" << c.rows;
        EXPECT_EQ(t.GetAllocatedRows(), c.wantRows) << c.columns << "x" << c.rows;
    }
}

TEST(MultiVarObj, ResizeToAnotherShapeGivesFreshNullColumns) {
    QZ_MultiVarObj t;
    t.Resize(201, 2000);
    t.GetVars()[4].name = "Amp";
    t.GetVars()[4].tag = 2;
    t.GetVars()[4].count = 30;
    t.GetVars()[4].plotFlags = 9;
    t.GetData()[4][7] = 3.0;
    // The request fits, so the allocation stays 201 x 2000, as the pointer distance of 2000 below
    // shows. It still differs from the current shape, and that is enough to reset the descriptors.
    t.Resize(10, 500);
    const QZ_Var1D& v = t.GetVars()[4];
    EXPECT_EQ(v.name, "Null");
    EXPECT_EQ(v.unit, " ");
    EXPECT_EQ(v.count, 0);
    EXPECT_EQ(v.tag, 0);
    EXPECT_DOUBLE_EQ(v.min, 0.0);
    EXPECT_DOUBLE_EQ(v.max, 50.0);
    EXPECT_DOUBLE_EQ(v.scale, 1.0);
    EXPECT_EQ(v.plotFlags, 2);
    EXPECT_EQ(v.plotSize, 20);
    EXPECT_EQ(t.GetData()[4][7], 0.0);
    // Column i starts at i x allocated rows of one block.
    EXPECT_EQ(t.GetData()[5] - t.GetData()[4], 2000);
    EXPECT_EQ(t.GetColumn(4)->data, t.GetData()[4]);
}

TEST(MultiVarObj, ResizeToTheSameShapeZeroesValuesAndKeepsDescriptors) {
    QZ_MultiVarObj t;
    t.Resize(5, 200);
    t.rowsInUse = 12;
    // This reference is held across the Resize calls below, which relies on a same-shape request
    // leaving the descriptor array in place.
    QZ_Var1D& v = t.GetVars()[1];
    v.name = "Depth";
    v.tag = 1;
    v.count = 12;
    v.plotFlags = 5;
    v.logMode = kLogDecimal;
    t.GetData()[1][3] = 7.0;
    // A request of 0 x 0 clears the table at its current shape, so both passes expect the same
    // result: name, tag and count survive, while the values, plotFlags and logMode go back to
    // their defaults.
    for (auto shape : {std::pair{5, 200}, std::pair{0, 0}}) {
        EXPECT_EQ(t.Resize(shape.first, shape.second), 1);
        EXPECT_EQ(v.name, "Depth");
        EXPECT_EQ(v.tag, 1);
        EXPECT_EQ(v.count, 12);
        EXPECT_EQ(v.plotFlags, 2);
        EXPECT_EQ(v.logMode, kLogNone);
        EXPECT_EQ(t.GetData()[1][3], 0.0);
        EXPECT_EQ(t.rowsInUse, 12);
        EXPECT_EQ(t.GetColumnAxis()->count, 0);
        // Changed again so that the second pass has something to reset.
        v.plotFlags = 5;
        t.GetData()[1][3] = 7.0;
    }
}

TEST(MultiVarObj, ReallocationClearsRowsInUseOnly) {
    QZ_MultiVarObj t;
    t.Resize(3, 100);
    t.columnsInUse = 3;
    t.rowsInUse = 50;
    t.Resize(3, 50); // reused
    EXPECT_EQ(t.rowsInUse, 50);
    // This needs 10000 values, more than the 300 in the block, so the block cannot be reused.
    t.Resize(10, 1000); // reallocated
    EXPECT_EQ(t.rowsInUse, 0);
    EXPECT_EQ(t.columnsInUse, 3);
}

TEST(MultiVarObj, ResizeZeroOnATableNeverShapedIsHarmless) {
    QZ_MultiVarObj t;
    EXPECT_EQ(t.Resize(0, 0), 1);
    EXPECT_EQ(t.GetAllocatedColumns(), 0);
    EXPECT_EQ(t.GetColumnAxis(), nullptr);
    // The linked table made on first use is unshaped too; clearing it through its owner is safe.
    t.GetLinkedTable();
    EXPECT_EQ(t.Resize(0, 0), 1);
}

TEST(MultiVarObj, ResizeReportsAnAllocationFailure) {
    QZ_MultiVarObj t;
    t.Resize(4, 100);
    // The request must exceed the 400 values already held, or no allocation would take place and
    // nothing could fail. The hook is switched off again before the checks run.
    kelmu_alloc::FailAfter(0);
    const int result = t.Resize(50, 5000);
    kelmu_alloc::FailAfter(-1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(t.GetAllocatedColumns(), 0);
    EXPECT_EQ(t.GetData(), nullptr);
    EXPECT_EQ(t.GetColumn(0), nullptr);
    // The table is usable again afterwards.
    EXPECT_EQ(t.Resize(4, 100), 1);
    EXPECT_EQ(t.GetAllocatedRows(), 100);
}

TEST(MultiVarObj, LinkedTableIsMadeOnceAndClearedWithItsOwner) {
    QZ_MultiVarObj t;
    t.Resize(3, 100);
    EXPECT_EQ(t.FindLinkedTable(), nullptr);
    QZ_MultiVarObj& linked = t.GetLinkedTable();
    EXPECT_EQ(&t.GetLinkedTable(), &linked);
    EXPECT_EQ(t.FindLinkedTable(), &linked);
    linked.Resize(2, 100);
    linked.GetData()[1][5] = 4.0;
    linked.GetVars()[1].name = "BIC";
    // The owner keeps its shape here, yet the reset reaches the linked table too and treats it
    // alike: values go to zero, names stay.
    t.Resize(3, 100);
    EXPECT_EQ(linked.GetData()[1][5], 0.0);
    EXPECT_EQ(linked.GetVars()[1].name, "BIC");
}

TEST(MultiVarObj, ColumnAccessorsAndLabels) {
    QZ_MultiVarObj t;
    t.Resize(4, 100);
    // Three of four allocated columns are in use, which separates the two limits: GetColumn
    // accepts column 3 because it is allocated, GetColumnLabel refuses it because it is not in
    // use. Labels count from one, so column 2 reads "03".
    t.columnsInUse = 3;
    t.GetVars()[2].name = "Amp";
    EXPECT_EQ(t.GetColumn(3), &t.GetVars()[3]);
    EXPECT_EQ(t.GetColumn(4), nullptr);
    EXPECT_EQ(t.GetColumn(-1), nullptr);
    EXPECT_EQ(t.GetColumnLabel(2), "03:Amp");
    EXPECT_EQ(t.GetColumnLabel(3), "00: none");
    EXPECT_EQ(t.GetColumnLabel(-1), "00: none");
    EXPECT_EQ(t.GetCount(), 3);
}

TEST(MultiVarObj, ColumnAxisAndFitCurve) {
    QZ_MultiVarObj t;
    t.Resize(10, 100);
    const double axis[3] = {5.0, 10.0, 20.0};
    QZ_Var1D* v = t.SetColumnAxis(axis, 3, "Depth", "m");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->count, 3);
    EXPECT_EQ(v->name, "Depth");
    EXPECT_DOUBLE_EQ(v->min, 5.0);
    EXPECT_DOUBLE_EQ(v->max, 20.0);
    EXPECT_EQ(t.GetColumnAxisValues()[2], 20.0);
    double** curve = t.MakeFitCurve(2, 500);
    ASSERT_NE(curve, nullptr);
    // Writing the last point of the last row touches the far end of the 2 x 500 curve.
    curve[1][499] = 1.0;
    EXPECT_EQ(t.GetFitRowCount(), 2);
    EXPECT_EQ(t.GetFitPointCount(), 500);
}

TEST(MultiVarObj, NormalizeColumn) {
    QZ_MultiVarObj t;
    t.Resize(3, 100);
    Fill(t, {{2, 4, 6}, {3, 3, 3}});
    // The range 2 to 6 maps to 0 to 1, so 4 becomes (4 - 2) / (6 - 2) = 0.5.
    t.NormalizeColumn(0);
    EXPECT_EQ(Values(t, 0, 3), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_DOUBLE_EQ(t.GetVars()[0].min, 0.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[0].max, 1.0);
    // A range unlike the data shows that a constant column keeps its range as well as its values.
    t.GetVars()[1].SetRange(-1.0, 8.0);
    t.NormalizeColumn(1); // constant: nothing changes
    t.NormalizeColumn(5); // outside the columns in use: nothing
    EXPECT_EQ(Values(t, 1, 3), (std::vector<double>{3.0, 3.0, 3.0}));
    EXPECT_DOUBLE_EQ(t.GetVars()[1].min, -1.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[1].max, 8.0);
}

TEST(MultiVarObj, SortRowsCarriesEveryColumn) {
    struct Case {
        bool descending;
        std::vector<double> keys, other;
    };
    const Case cases[] = {{true, {3, 2, 1}, {10, 30, 20}}, {false, {1, 2, 3}, {20, 30, 10}}};
    for (const Case& c : cases) {
        QZ_MultiVarObj t;
        t.Resize(3, 100);
        Fill(t, {{3, 1, 2}, {10, 20, 30}}); // a, b, c as 10, 20, 30
        t.GetData()[1][3] = 99.0;           // beyond the key's count: untouched
        // Sorting the keys 3, 1, 2 downwards takes the rows in the order 0, 2, 1, which turns 10,
        // 20, 30 into 10, 30, 20.
        t.SortRows(0, c.descending);
        EXPECT_EQ(Values(t, 0, 3), c.keys);
        EXPECT_EQ(Values(t, 1, 3), c.other);
        EXPECT_EQ(t.GetData()[1][3], 99.0);
    }
}

TEST(MultiVarObj, RemoveRowsOutsideRangeKeepsOrder) {
    QZ_MultiVarObj t;
    t.Resize(3, 100);
    Fill(t, {{0, 1, 2, 3}, {10, 11, 12, 13}});
    t.rowsInUse = 4;
    QZ_Var1D& key = t.GetVars()[0];
    key.SetRange(1.0, 2.0);
    key.UpdateScaledValues(false, false);
    // Both ends of the range belong to it, so the keys 1 and 2 stay. The column counts drop to 2,
    // but rowsInUse is left for the caller to adjust.
    EXPECT_EQ(t.RemoveRowsOutsideRange(0), 2);
    EXPECT_EQ(Values(t, 0, 2), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(t, 1, 2), (std::vector<double>{11, 12}));
    EXPECT_EQ(t.GetVars()[0].count, 2);
    EXPECT_EQ(t.GetVars()[1].count, 2);
    EXPECT_EQ(t.rowsInUse, 4);
}

TEST(MultiVarObj, ClipColumnToRangeRepeatsThePreviousValue) {
    QZ_MultiVarObj t;
    t.Resize(3, 100);
    Fill(t, {{1, 9, 2, -5, 3}});
    QZ_Var1D& v = t.GetVars()[0];
    v.SetRange(0.0, 4.0);
    v.UpdateScaledValues(false, false);
    // The 9 takes the 1 before it and the -5 takes the 2 before it.
    EXPECT_EQ(t.ClipColumnToRange(0), 0);
    EXPECT_EQ(Values(t, 0, 5), (std::vector<double>{1, 1, 2, 2, 3}));
}

TEST(MultiVarObj, RowFilterUsesRawValuesAndTheColumnRange) {
    QZ_MultiVarObj t;
    t.Resize(3, 100);
    Fill(t, {{0, 1, 2, 3}, {5, 6, 7, 8}});
    // No column has filterActive set yet, so the row passes.
    EXPECT_TRUE(t.RowPassesFilters(0));
    QZ_Var1D& v = t.GetVars()[1];
    v.filterActive = 1;
    v.SetRange(6.0, 7.0);
    v.scale = 100.0; // the display copy is not what is tested
    EXPECT_FALSE(t.RowPassesFilters(0));
    EXPECT_TRUE(t.RowPassesFilters(1));
    EXPECT_TRUE(t.RowPassesFilters(2));
    EXPECT_FALSE(t.RowPassesFilters(3));
}

TEST(MultiVarObj, RangesAndDisplayValues) {
    QZ_MultiVarObj t;
    t.Resize(4, 100);
    Fill(t, {{1, 2}, {3, 9}, {-1, 1}});
    // The column span -3 to 10 is cut to the columns in use, 0 to 2.
    t.SetColumnRanges(-5.0, 5.0, -3, 10);
    for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(t.GetVars()[c].min, -5.0);
        EXPECT_DOUBLE_EQ(t.GetVars()[c].max, 5.0);
    }
    EXPECT_DOUBLE_EQ(t.GetVars()[3].max, 50.0); // not in use
    // With this flag on column 1 alone, the update below recomputes that range from the data and
    // leaves the range of column 0 as it was set.
    SetAutoRangeFlag(t.GetVars()[1], 1);
    t.UpdateDisplayValues(true);
    EXPECT_DOUBLE_EQ(t.GetVars()[1].min, 3.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[1].max, 9.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[0].max, 5.0);
    t.GetVars()[2].scale = 2.0;
    t.RefreshDisplayValues();
    EXPECT_DOUBLE_EQ(t.GetVars()[2].display[0], -2.0);
    // Unlike the update above, this takes the range from the data for column 0 too, which has no
    // automatic flag.
    t.FindColumnRanges();
    EXPECT_DOUBLE_EQ(t.GetVars()[0].min, 1.0);
    EXPECT_DOUBLE_EQ(t.GetVars()[0].max, 2.0);
}

TEST(MultiVarObj, ColumnsInUseBeyondTheAllocationAreNotWalked) {
    QZ_MultiVarObj t;
    t.Resize(3, 100);
    // The field can be set to more than the allocation holds, so walks over the columns have to go
    // by UsedColumns, which caps it at 3.
    t.columnsInUse = 40;
    t.FindColumnRanges();
    t.RefreshDisplayValues();
    EXPECT_EQ(t.UsedColumns(), 3);
}
