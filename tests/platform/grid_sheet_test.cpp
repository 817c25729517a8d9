// The grid model without a window: limits of cells and sheets, joins, the cell-type actions and
// the tab-separated clipboard text.
#include "platform/clipboard.h"
#include "platform/grid_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Keeps every cell-type message.
class Recorder : public GridModel {
public:
    struct Message {
        int type, col, row, msg;
        long value;
        std::string text;
    };
    // Copies the value and the text out of the parameter, so a test can look at them after the
    // call. The return value is what the model acts on: a test sets answer to 0 to refuse a
    // choice.
    int OnCellTypeNotify(int type, int col, int row, int msg, const GridNotifyParam& p) override {
        messages.push_back({type, col, row, msg, p.value, p.text});
        return answer;
    }
    std::vector<Message> messages;
    int answer = 1;
};

} // namespace

TEST(GridSheetTest, CellsOutsideTheSheetAndSheetCountsAreRefused) {
    GridModel g;
    ASSERT_TRUE(g.SetNumberCols(3));
    ASSERT_EQ(g.SetNumberRows(2), 1);
    // Index -1 is a valid column and a valid row, so a sheet of 3 columns and 2 rows takes columns
    // -1 to 2 and rows -1 to 1. The loop below tries one step beyond each of these four ends.
    EXPECT_TRUE(g.QuickSetText(-1, -1, "corner"));
    EXPECT_TRUE(g.QuickSetText(2, 1, "last"));
    for (auto [c, r] : std::vector<std::pair<int, int>>{{3, 0}, {0, 2}, {-2, 0}, {0, -2}}) {
        EXPECT_FALSE(g.QuickSetText(c, r, "x")) << c << "," << r;
        EXPECT_EQ(g.QuickGetText(c, r), "");
    }
    EXPECT_FALSE(g.SetNumberSheets(0));
    // The limit is 20 sheets. Sheet numbers count from 0, so with 20 sheets 19 is the last valid
    // number and 20 is refused.
    EXPECT_FALSE(g.SetNumberSheets(21));
    ASSERT_TRUE(g.SetNumberSheets(20));
    EXPECT_FALSE(g.SetSheetNumber(20));
    ASSERT_TRUE(g.SetSheetNumber(19));
    EXPECT_EQ(g.GetNumberCols(), 0); // every sheet has its own cells
    ASSERT_TRUE(g.SetSheetNumber(0));
    EXPECT_EQ(g.QuickGetText(2, 1), "last");
    // Shrinking drops the cells past the end; growing again shows them empty.
    g.SetNumberCols(2);
    g.SetNumberCols(3);
    EXPECT_EQ(g.QuickGetText(2, 1), "");
    EXPECT_FALSE(g.SetDefRowHeight(0));
    // 1024 is the largest height accepted, as the next line shows.
    EXPECT_FALSE(g.SetDefRowHeight(1025));
    EXPECT_TRUE(g.SetDefRowHeight(1024));
}

TEST(GridSheetTest, AJoinReplacesTheJoinsItOverlaps) {
    GridModel g;
    g.SetNumberCols(6);
    g.SetNumberRows(3);
    // The arguments are column, row, column, row, so this joins columns 1 and 2 of row 0.
    // GridRange lists its numbers in the same order.
    ASSERT_TRUE(g.JoinCells(1, 0, 2, 0));
    ASSERT_TRUE(g.JoinCells(4, 0, 5, 0));
    ASSERT_TRUE(g.JoinCells(2, 0, 3, 0)); // overlaps the first only
    // The older join was dropped as a whole, not shortened, so column 1 is a range of its own
    // again.
    EXPECT_EQ(g.GetJoinRange(1, 0), (GridRange{1, 0, 1, 0}));
    EXPECT_EQ(g.GetJoinRange(3, 0), (GridRange{2, 0, 3, 0}));
    EXPECT_EQ(g.GetJoinRange(5, 0), (GridRange{4, 0, 5, 0}));
    // The last column is 5, so a join that reaches column 6 is refused.
    EXPECT_FALSE(g.JoinCells(0, 0, 6, 0));
    // A join can be named by its end cell: (5, 0) undoes columns 4 to 5. The one that remains is
    // columns 2 to 3.
    EXPECT_TRUE(g.UnJoinCells(5, 0));
    EXPECT_EQ(g.GetJoins(0).size(), 1u);
}

TEST(GridSheetTest, CellTypeActionsStoreTheChoiceAndCarryIt) {
    Recorder g;
    g.SetNumberCols(3);
    g.SetNumberRows(1);
    const int radio = g.AddCellType(GridCellKind::Radio);
    EXPECT_EQ(radio, kGridFirstAddedType);
    EXPECT_EQ(g.KindOfType(radio), GridCellKind::Radio);
    // A number that was not handed out counts as a normal cell.
    EXPECT_EQ(g.KindOfType(radio + 1), GridCellKind::Normal);

    g.QuickSetCellType(0, 0, kGridTypeDropList);
    g.QuickSetLabelText(0, 0, "1:Uniform\n2:Normal\n");
    g.QuickSetCellType(1, 0, radio);
    // The options are the lines of the label text. The newline at the end starts no further
    // option, so index 2 is refused below.
    g.QuickSetLabelText(1, 0, "Frequency\nWavenumber\n");
    g.QuickSetCellType(2, 0, kGridTypeCheckBox);
    // Options count from 0, so 1 picks the second line. A drop list stores the text of that line
    // in the cell.
    EXPECT_EQ(g.ChooseOption(0, 0, 1), 1);
    EXPECT_EQ(g.ChooseOption(1, 0, 1), 1);
    EXPECT_EQ(g.ChooseOption(1, 0, 2), 0); // no third line
    EXPECT_EQ(g.ToggleCheck(2, 0), 1);
    EXPECT_EQ(g.QuickGetText(0, 0), "2:Normal");
    EXPECT_EQ(g.QuickGetText(1, 0), "1"); // a radio list keeps the index
    EXPECT_EQ(g.QuickGetText(2, 0), "1");
    // Four actions but three messages: the refused index 2 was not announced.
    ASSERT_EQ(g.messages.size(), 3u);
    EXPECT_EQ(g.messages[0].msg, kGridListSelect);
    EXPECT_EQ(g.messages[0].text, "2:Normal");
    EXPECT_EQ(g.messages[1].type, radio);
    EXPECT_EQ(g.messages[1].value, 1);
    EXPECT_EQ(g.messages[2].msg, kGridCheckChanged);
    EXPECT_EQ(g.messages[2].value, 1);
    // A refused choice keeps the text.
    g.answer = 0;
    EXPECT_EQ(g.ChooseOption(0, 0, 0), 0);
    EXPECT_EQ(g.QuickGetText(0, 0), "2:Normal");
}

TEST(GridSheetTest, CopyAndPasteAreTabSeparatedAndStayInsideTheSheet) {
    RecordingClipboard clipboard;
    ScopedClipboard use(clipboard);
    GridModel g;
    g.SetNumberCols(3);
    g.SetNumberRows(3);
    // Indexed by row and then column, while the grid calls take the column first.
    const char* texts[3][3] = {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            g.QuickSetText(c, r, texts[r][c]);
    // Two blocks: cells between them copy empty.
    g.SetSelection({GridRange{0, 0, 0, 1}, GridRange{2, 1, 2, 1}});
    ASSERT_TRUE(g.CopySelected());
    // The copy spans the box around both blocks, columns 0 to 2 and rows 0 to 1. Row 0 gives a and
    // two empty fields, row 1 gives d, an empty field in place of e, and f. No newline follows the
    // last row.
    EXPECT_EQ(clipboard.Current().text, "a\t\t\nd\t\tf");
    // Without a selection the current cell.
    g.SetSelection({});
    g.GotoCell(1, 2);
    EXPECT_EQ(g.SelectionText(), "h");

    // Three rows of three fields, with CR LF line ends that must not end up in the cells. Pasted
    // at (1, 1) the block would reach column 3 and row 3, and what falls outside the sheet is
    // dropped.
    ASSERT_TRUE(SetClipboardText("1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n"));
    // The predicate says whether a cell may be written. Of the four cells inside the sheet it
    // turns down (2, 2), which keeps its i. The other three are returned row by row.
    const auto written = g.Paste(1, 1, [](int c, int r) { return !(c == 2 && r == 2); });
    EXPECT_EQ(written, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}}));
    EXPECT_EQ(g.QuickGetText(1, 1), "1");
    EXPECT_EQ(g.QuickGetText(2, 1), "2");
    EXPECT_EQ(g.QuickGetText(1, 2), "4");
    EXPECT_EQ(g.QuickGetText(2, 2), "i");
    // Cut empties what it may.
    g.SetSelection({GridRange{0, 0, 1, 0}});
    // Both cells go to the clipboard, but just the column that the predicate allows is emptied.
    ASSERT_TRUE(g.CutSelected([](int c, int) { return c == 1; }));
    EXPECT_EQ(clipboard.Current().text, "a\tb");
    EXPECT_EQ(g.QuickGetText(0, 0), "a");
    EXPECT_EQ(g.QuickGetText(1, 0), "");
    // A clipboard that refuses leaves the cells.
    clipboard.SetRefusing(true);
    // Cells may be emptied only after the clipboard has taken the text, or a refused cut would
    // lose it.
    EXPECT_FALSE(g.CutSelected());
    EXPECT_EQ(g.QuickGetText(0, 0), "a");
}

TEST(GridSheetTest, TextSplitsIntoRowsAndFields) {
    // A newline ends a row, so the last one adds no empty row. The tab at the start of the second
    // line gives an empty first field.
    EXPECT_EQ(SplitGridText("a\tb\n\tc\n"), (std::vector<std::vector<std::string>>{{"a", "b"}, {"", "c"}}));
    EXPECT_EQ(SplitGridText("x"), (std::vector<std::vector<std::string>>{{"x"}}));
    EXPECT_TRUE(SplitGridText("").empty());
    // Rows may differ in length, and the joined text has no newline at its end.
    EXPECT_EQ(JoinGridText({{"a", "b"}, {"c"}}), "a\tb\nc");
}

TEST(GridSheetTest, MasksTakeDigitsWhereTheyAskAndThemselvesElsewhere) {
    // A mask sets the longest text and not a fixed length: 12 passes 9999 and 12345 does not. A #
    // place also takes a minus sign, as -12 shows, while 2024-01 fails because its minus stands
    // where the mask has a slash. An empty mask accepts the text it is given.
    struct Case {
        const char* mask;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"9999", "12", true},        {"9999", "12a", false},       {"9999", "12345", false},
        {"####/##/##", "2024/01/05", true}, {"####/##/##", "2024-01", false}, {"######", "-12", true},
        {"", "anything", true},      {"99", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridMaskAccepts(c.mask, c.text), c.accepted) << c.mask << " " << c.text;
}
