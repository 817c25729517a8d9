// The data sheet without a window: the shape it gives a table, the role headings and their colours,
// the pop-up menus and the command table over a small table, the edits of the heading rows, and the
// second table of the analyses, which the main table owns.
#include "core/numeric_var.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "plot/ui/table_graph.h"
#include "support/support.h"
#include "tables/multi_var.h"
#include "tables/sheet_edits.h"
#include "tables/ui/dlg_pars.h"
#include "tables/ui/grid_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A graph that keeps the tables it is handed.
class GraphStub : public View, public TableGraph {
public:
    // Records each hand-over in order, so a test can count the redraws and see which table was
    // drawn. The pointers are not owned.
    void SetTable(QZ_MultiVarObj* table) override { tables.push_back(table); }
    std::vector<QZ_MultiVarObj*> tables;
};

// A sheet whose parameter dialogs end with OK after the test's own edit of the entries.
class Sheet : public QZ_GridData {
public:
    // The sheet is created in the constructor, so a test can attach a table straight away.
    Sheet() { Create(); }
    // The result 1 stands for OK; the density test returns 2 to act as a cancelled dialog. A test
    // may replace the function between commands.
    std::function<int(CDlgPars&)> dialog = [](CDlgPars&) { return 1; };
    int dialogs = 0;

protected:
    // Takes the place of the modal dialog. The call is counted before the function runs, so
    // cancelled dialogs count too.
    int RunDialog(CDlgPars& d) override {
        ++dialogs;
        return dialog(d);
    }
};

// Columns of the given tags and values (each its own count).
void Fill(QZ_MultiVarObj& t, const std::vector<std::pair<int, std::vector<double>>>& columns, int rows = 100) {
    // Leaves four columns beyond the filled ones, so commands that add a column have room: two
    // columns give a table of six.
    t.Resize(std::max<int>(static_cast<int>(columns.size()) + 4, 3), rows);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        QZ_Var1D& v = t.GetVars()[c];
        v.name = "c" + std::to_string(c);
        v.unit = "u";
        v.tag = columns[c].first;
        // The count is the number of values given, not the row capacity, so a column of 3 values
        // in a table of 100 rows has 3 samples.
        v.count = static_cast<int>(columns[c].second.size());
        for (std::size_t j = 0; j < columns[c].second.size(); ++j)
            t.GetData()[c][j] = columns[c].second[j];
        // The range comes from the samples, so values and count must be in place before this call;
        // the scaled values are updated after it.
        v.FindRange();
        v.UpdateScaledValues(false, false);
    }
    // Only this number makes the spare columns stay unused; without it the table's column count
    // would not match the data.
    t.columnsInUse = static_cast<int>(columns.size());
}

std::vector<double> Values(QZ_MultiVarObj& t, int c) {
    // Copies the samples up to the column's count, so the unused capacity behind them does not
    // enter a comparison.
    return std::vector<double>(t.GetData()[c], t.GetData()[c] + t.GetVars()[c].count);
}

std::vector<int> MenuIds(const QZ_GridData& sheet) {
    // Keeps the order of the menu, so a position in this list is also the position in
    // GetMenuItems(); the menu test uses that to find an item's text.
    std::vector<int> ids;
    for (const GridMenuItem& item : sheet.GetMenuItems())
        ids.push_back(item.id);
    return ids;
}

bool Has(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

TEST(GridDataTest, TheSheetShowsAtMostAThousandRowsAndAHundredColumns) {
    struct Case {
        int samples, columns;
        int shownRows, shownCols, gridRows;
    };
    // 5000 samples are cut to 1000 shown rows, and 10 more rows give a grid of 1010. 45 samples
    // give 55 in the same way, while 20 samples would give 30 and get 50 instead.
    for (const Case& c : {Case{5000, 150, 1000, 100, 1010}, Case{20, 3, 20, 3, 50}, Case{45, 2, 45, 2, 55}}) {
        QZ_MultiVarObj t;
        t.Resize(c.columns, c.samples);
        t.columnsInUse = c.columns;
        for (int i = 0; i < c.columns; ++i) {
            t.GetVars()[i].count = c.samples;
            // Marks just the last sample of each column, 0.25 in column 0 and 0.5 in column 1, so
            // a shift by one row would be noticed.
            t.GetData()[i][c.samples - 1] = 0.25 * (i + 1);
        }
        t.GetVars()[0].tag = 1;
        Sheet sheet;
        sheet.AttachTable(&t, nullptr);
        EXPECT_EQ(sheet.ShownRows(), c.shownRows) << c.samples;
        EXPECT_EQ(sheet.ShownColumns(), c.shownCols);
        EXPECT_EQ(sheet.GetNumberRows(), c.gridRows);
        EXPECT_EQ(sheet.GetNumberCols(), c.shownCols);
        EXPECT_EQ(sheet.GetLockedColumns(), 1);
        EXPECT_EQ(sheet.GetLockedRows(), 4);
        // The four heading rows count as filled, so the number is the shown samples plus 4.
        EXPECT_EQ(sheet.FilledRows(0), c.shownRows + 4);
        // In the case of 5000 samples the marked last sample lies past the shown rows and cannot
        // be checked.
        if (c.samples <= 1000) {
            // Sample s stands in row s + 4, so the last sample, samples - 1, stands in row samples
            // + 3.
            EXPECT_EQ(sheet.QuickGetText(1, c.samples + 3), "0.5");
        }
    }
    // A table without columns is ignored; the sheet keeps the one it shows.
    QZ_MultiVarObj shown;
    Fill(shown, {{1, {1, 2}}});
    QZ_MultiVarObj empty;
    Sheet sheet;
    sheet.AttachTable(&shown, nullptr);
    sheet.AttachTable(&empty, nullptr);
    EXPECT_EQ(sheet.MainTable(), &shown);
}

TEST(GridDataTest, HeadingsShowRolesCountedApartWithTheCurveColours) {
    QZ_MultiVarObj t;
    // Tag 1 is an X column, tag 2 a Y column and 0 a column without a role.
    Fill(t, {{1, {1, 2}}, {2, {3, 4}}, {0, {5, 6}}, {2, {7, 8}}, {1, {9, 10}}});
    t.GetVars()[3].filterActive = 1;
    t.GetVars()[4].option4 = 0x123456;
    Sheet sheet;
    sheet.AttachTable(&t, nullptr);
    // X and Y columns are numbered separately from 1. A column without a role shows its index from
    // 0, hence "2", and the star comes from the active filter of column 3.
    const char* labels[] = {"X:1", "Y:1", "2", "*Y:2", "X:2"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sheet.QuickGetText(i, -1), labels[i]) << i;
    EXPECT_EQ(sheet.GetCell(0, -1).textColor, HeadingCycleColor(1, 2));
    EXPECT_EQ(sheet.GetCell(3, -1).textColor, HeadingCycleColor(2, 2));
    // A column without a role gets a fixed grey instead of a cycle colour.
    EXPECT_EQ(sheet.GetCell(2, -1).textColor, 0x404040u);
    // A colour set in option4 takes the place of the cycle colour.
    EXPECT_EQ(sheet.GetCell(4, -1).textColor, 0x123456u);
    // The heading rows: names, units, the range; the sample rows numbered from 0.
    EXPECT_EQ(sheet.QuickGetText(1, 0), "c1");
    EXPECT_EQ(sheet.QuickGetText(-1, 1), "Unit");
    EXPECT_EQ(sheet.QuickGetText(-1, 3), "max");
    EXPECT_EQ(sheet.QuickGetText(-1, 4), "0");
    // Row 5 is sample 1, and the second value of column 1 is 4.
    EXPECT_EQ(sheet.QuickGetText(1, 5), "4");
    EXPECT_EQ(sheet.QuickGetText(-1, -1), "M");
}

TEST(GridDataTest, AHeadingClickCyclesTheColumnsRole) {
    QZ_MultiVarObj t;
    // No column has a role at first, so the first click decides what the later ones give.
    Fill(t, {{0, {1, 2}}, {0, {3, 4}}, {0, {5, 6}}});
    GraphStub graph;
    Sheet sheet;
    sheet.AttachTable(&t, &graph);
    // The last argument is 1 for a press and 0 for a release. With no X column in the table, the
    // clicked column becomes X.
    sheet.OnTH_LClicked(1, -1, 1);
    EXPECT_EQ(t.GetVars()[1].tag, 1);
    EXPECT_EQ(sheet.QuickGetText(1, -1), "X:1");
    // An X column exists now, so the next column without a role becomes Y.
    sheet.OnTH_LClicked(2, -1, 1);
    EXPECT_EQ(t.GetVars()[2].tag, 2);
    EXPECT_EQ(sheet.QuickGetText(2, -1), "Y:1");
    sheet.OnTH_LClicked(1, -1, 0); // a release changes nothing
    // A press on a column that has a role takes the role away, and the heading falls back to the
    // column index.
    sheet.OnTH_LClicked(1, -1, 1);
    EXPECT_EQ(t.GetVars()[1].tag, 0);
    EXPECT_EQ(sheet.QuickGetText(1, -1), "1");
    // Over the attachment and the clicks the graph receives the same table three times.
    EXPECT_EQ(graph.tables, (std::vector<QZ_MultiVarObj*>{&t, &t, &t}));
}

TEST(GridDataTest, EditsOfTheHeadingRowsAndSamplesGoIntoTheTable) {
    QZ_MultiVarObj t;
    Fill(t, {{1, {1, 2, 3}}, {2, {4, 5, 6}}});
    GraphStub graph;
    Sheet sheet;
    sheet.AttachTable(&t, &graph);
    // Drops what the attachment may have handed over, so the counts below start at zero.
    graph.tables.clear();
    // The minimum and a sample change without a redraw; the maximum redraws.
    sheet.FinishEdit(1, 2, "-2.5", false);
    EXPECT_EQ(t.GetVars()[1].min, -2.5);
    // Row 5 is sample 1, so 5 becomes 40 and its neighbours stay.
    sheet.FinishEdit(1, 5, "40", false);
    EXPECT_EQ(Values(t, 1), (std::vector<double>{4, 40, 6}));
    EXPECT_TRUE(graph.tables.empty());
    sheet.FinishEdit(1, 3, "9", false);
    EXPECT_EQ(t.GetVars()[1].max, 9);
    // One entry in total: the two edits before the maximum added none.
    EXPECT_EQ(graph.tables.size(), 1u);
    sheet.FinishEdit(0, 0, "Time", false);
    sheet.FinishEdit(0, 1, "s", false);
    EXPECT_EQ(t.GetVars()[0].name, "Time");
    EXPECT_EQ(t.GetVars()[0].unit, "s");
    // No number, a cancelled edit and a row past the samples change nothing.
    sheet.FinishEdit(1, 4, "abc", false);
    sheet.FinishEdit(1, 4, "7", true);
    // Row 20 would be sample 16, but the column has 3.
    sheet.FinishEdit(1, 20, "7", false);
    EXPECT_EQ(Values(t, 1), (std::vector<double>{4, 40, 6}));
}

TEST(GridDataTest, TheMenusFollowThePartOfTheGridThatWasClicked) {
    QZ_MultiVarObj t;
    Fill(t, {{1, {1, 2}}, {2, {3, 4}}, {0, {5, 6}}});
    Sheet sheet;
    // A return of 0 means that no menu is shown.
    EXPECT_EQ(sheet.OnMenuStart(0, 4, kGridSectionCell), 0); // no table yet
    sheet.AttachTable(&t, nullptr);
    EXPECT_EQ(sheet.OnMenuStart(0, 4, kGridSectionCell), 1);
    // The comparison covers the order as well, so moving an item in the menu needs a change here.
    EXPECT_EQ(MenuIds(sheet), (std::vector<int>{1001, 1002, 1003, 1004, 1007, 1008, 1009}));
    // A row number belongs to no single column, so the side heading offers just the row item 1007.
    sheet.OnMenuStart(-1, 4, kGridSectionSideHeading);
    EXPECT_EQ(MenuIds(sheet), (std::vector<int>{1007}));
    // Column 0 is the X column and column 1 the Y column. The items depend on the role: 1501 is
    // offered for the Y column and left out for the X column.
    sheet.OnMenuStart(0, -1, kGridSectionTopHeading);
    std::vector<int> x = MenuIds(sheet);
    EXPECT_FALSE(Has(x, 1501));
    EXPECT_TRUE(Has(x, 1502));
    EXPECT_FALSE(Has(x, 1232)); // fitting only for a Y column
    EXPECT_FALSE(Has(x, 1033)); // no column axis
    sheet.OnMenuStart(1, -1, kGridSectionTopHeading);
    std::vector<int> y = MenuIds(sheet);
    EXPECT_TRUE(Has(y, 1501));
    EXPECT_TRUE(Has(y, 1232));
    // The position of 1228 among the ids picks the item with the same position in the menu, whose
    // text names the column.
    EXPECT_EQ(sheet.GetMenuItems()[std::find(y.begin(), y.end(), 1228) - y.begin()].text, "Remove colume(1]");
    // A heading past the columns gives no menu.
    EXPECT_EQ(sheet.OnMenuStart(7, -1, kGridSectionTopHeading), 0);
    sheet.OnMenuStart(-1, -1, kGridSectionCorner);
    EXPECT_EQ(MenuIds(sheet), (std::vector<int>{2011, 2012, 2021, 2022, 2023, 2024, 2025, 2026}));
}

TEST(GridDataTest, TheCornerMenuOfAGridTableKeepsTheAllYItemsApartFromTheColourScales) {
    // A grid table: column 0 down, three grid columns with a column axis of three values.
    QZ_MultiVarObj t;
    Fill(t, {{1, {0, 1, 2}}, {2, {1, 10, 100}}, {2, {2, 20, 200}}, {0, {5, 5, 5}}});
    const double axis[] = {1, 2, 3};
    t.SetColumnAxis(axis, 3, "f", "Hz");
    t.GetColumnAxis()->plotFlags = 2; // colour bar
    // The table starts on scale 5, so the selection of scale 0 below is a visible change.
    t.palette.PutScale(5);
    GraphStub graph;
    Sheet sheet;
    sheet.AttachTable(&t, &graph);
    sheet.OnMenuStart(-1, -1, kGridSectionCorner);
    const std::vector<GridMenuItem>& items = sheet.GetMenuItems();
    // Looks the text up by id and gives an empty string when the menu has no such item, so a
    // missing item fails the comparison instead of stopping the test.
    auto text = [&](int id) {
        for (const GridMenuItem& item : items)
            if (item.id == id)
                return item.text;
        return std::string();
    };
    EXPECT_EQ(text(QZ_GridData::kLogAllY), "Log All Y");
    EXPECT_EQ(text(QZ_GridData::kNormAllY), "Norm All Y");
    EXPECT_EQ(text(2050), t.palette.GetScaleName(0));
    EXPECT_EQ(text(2049), "Colorbar/Lines");
    // The first scale item selects scale 0; "Log All Y" puts the Y columns on a log scale.
    sheet.OnMenuCommand(-1, -1, kGridSectionCorner, 2050);
    EXPECT_EQ(t.palette.ScaleIndex(), 0);
    sheet.OnMenuCommand(-1, -1, kGridSectionCorner, QZ_GridData::kLogAllY);
    // The scale index must survive "Log All Y". Were its id to fall among those of the scales, the
    // command would select a scale instead.
    EXPECT_EQ(t.palette.ScaleIndex(), 0);
    EXPECT_EQ(t.GetVars()[1].logMode, kLogDecimal);
    EXPECT_EQ(t.GetVars()[2].logMode, kLogDecimal);
    // Column 0 is the X column, which the commands for all Y columns leave alone.
    EXPECT_EQ(t.GetVars()[0].logMode, kLogNone);
    sheet.OnMenuCommand(-1, -1, kGridSectionCorner, QZ_GridData::kNormAllY);
    // The smallest value goes to 0 and the largest to 1: of 2, 20 and 200, the 2 becomes 0 and the
    // 200 becomes 1.
    EXPECT_DOUBLE_EQ(Values(t, 2)[2], 1.0);
    EXPECT_DOUBLE_EQ(Values(t, 2)[0], 0.0);
    EXPECT_EQ(Values(t, 0), (std::vector<double>{0, 1, 2}));
    sheet.OnMenuCommand(-1, -1, kGridSectionCorner, QZ_GridData::kColorBarToggle);
    // Toggling switches the axis flags from 2, the colour bar, to 1.
    EXPECT_EQ(t.GetColumnAxis()->plotFlags, 1);
}

TEST(GridDataTest, TheCommandTableOverASmallTable) {
    // Collects the warnings, so they neither wait for an answer nor get lost, and each case can
    // count its own.
    ScriptedPrompter prompter;
    ScopedPrompter scopedPrompter(prompter);
    using V = std::vector<double>;
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> presses; // (row, item) on column 1, in order
        // An empty column0 asks for the pair check instead of fixed values, and an empty column1
        // means that the column is not compared.
        V column0;
        V column1;
        int columns;
        int messages;
    };
    // Rows are grid rows, four more than the sample index. Deleting row 5 removes sample 1, the
    // pair (1, 20). Normalising rows 4 to 8 maps 10 to 0 and 50 to 1, so 20 becomes (20 - 10) / 40
    // = 0.25. Starting at row 8 and ending at row 7 takes 50 as zero and 20 as one, which gives
    // the 1 and 0 at the end of that column.
    const Case cases[] = {
        {"delete row", {{5, 1007}}, {0, 2, 3, 4}, {10, 30, 20, 50}, 2, 0},
        {"delete a heading row", {{2, 1007}}, {0, 1, 2, 3, 4}, {10, 20, 30, 20, 50}, 2, 0},
        {"normalisation", {{4, 1008}, {8, 1009}}, {0, 1, 2, 3, 4}, {0, 0.25, 0.5, 0.25, 1}, 2, 0},
        // Equal end values leave the column as it was (the start row itself too, with the warning of a
        // start too close); a start after the end is only warned about.
        {"normalisation of equal ends", {{5, 1008}, {7, 1009}}, {0, 1, 2, 3, 4}, {10, 20, 30, 20, 50}, 2, 0},
        {"normalisation at its start", {{6, 1008}, {6, 1009}}, {0, 1, 2, 3, 4}, {10, 20, 30, 20, 50}, 2, 1},
        {"normalisation before its start", {{8, 1008}, {7, 1009}}, {0, 1, 2, 3, 4}, {10, 20, 30, 1, 0}, 2, 1},
        {"copy of the column", {{4, 1212}}, {0, 1, 2, 3, 4}, {10, 20, 30, 20, 50}, 3, 0},
        {"index column", {{4, 1218}}, {0, 1, 2, 3, 4}, {10, 20, 30, 20, 50}, 3, 0},
        {"remove column", {{4, 1228}}, {0, 1, 2, 3, 4}, {}, 1, 0},
        // Sorted rows keep their pairs (the order of the equal keys is the sort's).
        {"sort descending", {{4, 1231}}, {}, {50, 30, 20, 20, 10}, 2, 0},
        {"sort ascending", {{4, 1230}}, {}, {10, 20, 20, 30, 50}, 2, 0},
        {"resample 1/2", {{-1, 2025}}, {0, 2, 4}, {10, 30, 50}, 2, 0},
        {"fold directions", {{4, 1109}}, {0, 1, 2, 3, 4}, {10, 20, 30, 20, 50}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.Clear();
        // A new table and sheet for each case, so no case sees the changes of the one before.
        QZ_MultiVarObj t;
        Fill(t, {{1, {0, 1, 2, 3, 4}}, {2, {10, 20, 30, 20, 50}}});
        GraphStub graph;
        Sheet sheet;
        sheet.AttachTable(&t, &graph);
        for (const auto& [row, item] : c.presses) {
            // The section follows from the press: a negative row is the corner, an item from 1100
            // on belongs to a column heading, and the rest are cell items. So {-1, 2025} goes to
            // the corner, {4, 1212} to the heading and {5, 1007} to the cell.
            const int section = row < 0 ? kGridSectionCorner : item >= 1100 ? kGridSectionTopHeading : kGridSectionCell;
            sheet.OnMenuCommand(row < 0 ? -1 : 1, row, section, item);
        }
        EXPECT_EQ(t.GetCount(), c.columns);
        if (!c.column0.empty()) {
            EXPECT_EQ(Values(t, 0), c.column0);
        } else {
            // Column 0 held the index of each row before the sort, so its value looks up the
            // original partner. After the descending sort the first pair is (4, 50), and entry 4
            // of the original column is 50. This holds for either order of the two 20s.
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(Values(t, 1)[i], (V{10, 20, 30, 20, 50}[static_cast<int>(Values(t, 0)[i])]));
        }
        if (!c.column1.empty()) {
            EXPECT_EQ(Values(t, 1), c.column1);
        }
        EXPECT_EQ(static_cast<int>(prompter.Texts().size()), c.messages);
        // The sheet shows the table as it now is.
        EXPECT_EQ(sheet.GetNumberCols(), c.columns);
        if (!c.column1.empty()) {
            // Row 4 is the first sample, so the cell must show the value the command left there.
            EXPECT_EQ(sheet.QuickGetNumber(1, 4), c.column1[0]);
        }
    }
}

TEST(GridDataTest, StyleAndRoleCommandsChangeTheColumnWithoutARebuild) {
    QZ_MultiVarObj t;
    Fill(t, {{1, {1, 2}}, {2, {3, 4}}, {0, {5, 6}}});
    Sheet sheet;
    sheet.AttachTable(&t, nullptr);
    sheet.OnMenuCommand(2, -1, kGridSectionTopHeading, QZ_GridData::kCircles);
    // The circles command sets the flags to 3 and the lines command brings them to 1, so the style
    // replaces the earlier one and is not added to it.
    EXPECT_EQ(t.GetVars()[2].plotFlags, 3);
    sheet.OnMenuCommand(2, -1, kGridSectionTopHeading, QZ_GridData::kLines);
    EXPECT_EQ(t.GetVars()[2].plotFlags, 1);
    sheet.OnMenuCommand(2, -1, kGridSectionTopHeading, QZ_GridData::kFilterFlag);
    // The filter flag puts a star before the label; the column has no role, so its index follows.
    EXPECT_EQ(sheet.QuickGetText(2, -1), "*2");
    // The command is given on column 2 but exchanges the roles of columns 0 and 1, the X and the Y
    // column.
    sheet.OnMenuCommand(2, -1, kGridSectionTopHeading, QZ_GridData::kSwapXY);
    EXPECT_EQ(t.GetVars()[0].tag, 2);
    EXPECT_EQ(t.GetVars()[1].tag, 1);
    EXPECT_EQ(sheet.QuickGetText(0, -1), "Y:1");
    sheet.OnMenuCommand(2, -1, kGridSectionTopHeading, QZ_GridData::kPolarToggle);
    EXPECT_EQ(t.plotType, 1);
    sheet.OnMenuCommand(-1, -1, kGridSectionCorner, QZ_GridData::kSymbolLarger);
    EXPECT_FLOAT_EQ(t.symbolSize, 75.0f);
    sheet.OnMenuCommand(2, -1, kGridSectionTopHeading, QZ_GridData::kUnselectAll);
    // -1 means that no column has the role.
    EXPECT_EQ(t.FindXColumn(), -1);
    EXPECT_EQ(t.FindYColumn(), -1);
}

TEST(GridDataTest, SpectraWithoutAnXColumnAndTheSacNameWriteNothing) {
    ScriptedFileDialogs dialogs;
    ScopedFileDialogs scoped(dialogs);
    const std::string sac = kelmu_test::TempPath("column.sac");
    // The queued name answers the save dialog, so the command gets a file name as if the user had
    // chosen one.
    dialogs.QueueFile(sac);
    QZ_MultiVarObj t;
    Fill(t, {{1, {0, 1, 2, 3}}, {2, {1, 0, 1, 0}}});
    Sheet sheet;
    sheet.AttachTable(&t, nullptr);
    sheet.OnMenuCommand(1, -1, kGridSectionTopHeading, QZ_GridData::kSaveSac);
    // One request proves that the command got as far as asking for the name, so the missing file
    // is not due to an early return.
    ASSERT_EQ(dialogs.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs.FileRequests()[0].title, "Save to SAC file");
    EXPECT_FALSE(std::filesystem::exists(sac));
    // Takes the X role from column 0, so the three analyses below find no X column.
    t.GetVars()[0].tag = 0;
    for (int item : {QZ_GridData::kPowerSpectrum, QZ_GridData::kSingularMatrix, QZ_GridData::kSingularRamda})
        sheet.OnMenuCommand(1, -1, kGridSectionTopHeading, item);
    // Neither a second table nor a new column appears, and the samples stay as they were.
    EXPECT_EQ(sheet.SecondTable(), nullptr);
    EXPECT_EQ(t.GetCount(), 2);
    EXPECT_EQ(Values(t, 1), (std::vector<double>{1, 0, 1, 0}));
}

TEST(GridDataTest, TheSecondTableOfADensityBelongsToTheMainTable) {
    // Held by a pointer so that the table can be destroyed in the middle of the test while the
    // sheet lives on.
    auto first = std::make_unique<QZ_MultiVarObj>();
    std::vector<double> values;
    for (int i = 0; i < 40; ++i)
        values.push_back(i % 10);
    Fill(*first, {{1, std::vector<double>(40, 1.0)}, {2, values}});
    GraphStub graph;
    Sheet sheet;
    sheet.AttachTable(first.get(), &graph);
    sheet.dialog = [](CDlgPars& d) {
        // Changes one entry the way a user would before pressing OK; the command reads the entries
        // after the dialog returns.
        d.GetGrid().m_params[2].value = 5;
        return 1;
    };
    sheet.OnMenuCommand(1, -1, kGridSectionTopHeading, QZ_GridData::kDensity);
    EXPECT_EQ(sheet.dialogs, 1);
    ASSERT_NE(sheet.SecondTable(), nullptr);
    // The sheet and the main table name the same object: the result is reached through the main
    // table.
    EXPECT_EQ(sheet.SecondTable(), first->FindLinkedTable());
    EXPECT_GT(sheet.SecondTable()->GetCount(), 0);
    // The graph was handed the result last, so it shows the new table and not the samples.
    EXPECT_EQ(graph.tables.back(), sheet.SecondTable());
    // The second sheet shows it.
    sheet.SetSheetNumber(1);
    EXPECT_EQ(sheet.QuickGetText(0, -1), "X:1");
    // More than the four heading rows are filled, so at least one sample is shown.
    EXPECT_GT(sheet.FilledRows(1), 4);
    sheet.SetSheetNumber(0);
    // The analyses are the first sheet's: on the second they change nothing.
    sheet.SetSheetNumber(1);
    const int second = sheet.SecondTable()->GetCount();
    sheet.OnMenuCommand(1, -1, kGridSectionTopHeading, QZ_GridData::kDensity);
    sheet.OnMenuCommand(1, -1, kGridSectionTopHeading, QZ_GridData::kAddIndex);
    // The dialog count is still 1, so the density command stopped before its dialog.
    EXPECT_EQ(sheet.dialogs, 1);
    EXPECT_EQ(sheet.SecondTable()->GetCount(), second);
    sheet.SetSheetNumber(0);
    // A cancelled dialog does nothing.
    sheet.dialog = [](CDlgPars&) { return 2; };
    // The second table exists already from the first density, so a cancelled command is seen by
    // its unchanged column count.
    const int columns = sheet.SecondTable()->GetCount();
    sheet.OnMenuCommand(1, -1, kGridSectionTopHeading, QZ_GridData::kDensity);
    EXPECT_EQ(sheet.SecondTable()->GetCount(), columns);

    // The next table takes its own linked table (none); the first can go with its second table.
    QZ_MultiVarObj next;
    Fill(next, {{1, {1, 2}}, {2, {3, 4}}});
    sheet.AttachTable(&next, &graph);
    // Attaching replaces the second table too; the sheet must not keep the one linked to the
    // earlier table.
    EXPECT_EQ(sheet.SecondTable(), nullptr);
    // The first table takes its linked table with it. The calls below would touch freed memory if
    // the sheet still held either pointer.
    first.reset();
    sheet.OnTabSelected(1);
    // The second tab has no table now, so it offers no menu, and the delete command after it must
    // do nothing.
    EXPECT_EQ(sheet.OnMenuStart(0, 4, kGridSectionCell), 0);
    sheet.OnMenuCommand(0, 4, kGridSectionCell, QZ_GridData::kDeleteRow);
    sheet.OnTabSelected(0);
    // Back on the first tab the attached table is found again.
    EXPECT_EQ(sheet.OnMenuStart(0, 4, kGridSectionCell), 1);
}

TEST(GridDataTest, AppendedRowsGrowTheSheet) {
    QZ_MultiVarObj t;
    std::vector<double> values(60);
    for (int i = 0; i < 60; ++i)
        values[i] = i;
    Fill(t, {{1, values}});
    // The samples stay in memory but the count says none, so the sheet starts without sample rows.
    t.GetVars()[0].count = 0;
    Sheet sheet;
    sheet.AttachTable(&t, nullptr);
    // The count is set before the rows are appended; AppendRow then shows samples the table
    // already holds.
    t.GetVars()[0].count = 60;
    for (int s = 0; s < 60; ++s)
        sheet.AppendRow(s);
    // 60 samples and the four heading rows.
    EXPECT_EQ(sheet.FilledRows(0), 64);
    EXPECT_EQ(sheet.GetNumberRows(), 100);
    // Row 63 is sample 59, the last one.
    EXPECT_EQ(sheet.QuickGetText(0, 63), "59");
    // Sample 0 starts over.
    sheet.AppendRow(0);
    EXPECT_EQ(sheet.FilledRows(0), 5);
    // Row 5 held sample 1 before; starting over has to clear the old rows and not just reset the
    // count.
    EXPECT_EQ(sheet.QuickGetText(0, 5), "");
}
