// The parameter sheet without a window: its rows, formats, locks and colours, edits and pastes
// into the entries, the choice row and the buttons of the last row.
#include "platform/clipboard.h"
#include "platform/prompt.h"
#include "platform/shell.h"
#include "tables/grid_pars.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace grid_colors;

namespace {

// Three parameters as the hatch-plot ranks define them, and a fourth with limits.
void DefineThree(QZ_GridPars& g) {
    // The arguments are the entry's index, its start value, title, printf format and note. The
    // first character of the title and of the note can change how the row behaves.
    g.DefineParam(0, -1.25f, "-1", "%.4f", "minimum");
    // The value is stored as a float, so it has to be converted to an integer before "%d" can
    // print it. That cuts 2.7 to 2, whereas "%.0f" in the next entry rounds 3.6 to 4.
    g.DefineParam(1, 2.7f, "count", "%d", "Xlocked");
    g.DefineParam(2, 3.6f, "*Use", "%.0f", "*red");
}

} // namespace

TEST(GridParsTest, ThreeParametersGiveSixRowsWithTheirFormatsLocksAndColours) {
    QZ_GridPars g;
    DefineThree(g);
    // The options and the chosen function are set before Create, which builds the choice row from
    // them.
    g.m_options = "0:none\n1:line\n2:curve\n";
    g.m_function = 1;
    g.Create();
    // One heading, three parameters, the choice row and the button row. Without range rows,
    // parameter i stands in row i + 1.
    ASSERT_EQ(g.m_rows, 6);
    EXPECT_EQ(g.GetNumberRows(), 6);
    EXPECT_EQ(g.GetNumberCols(), 5);
    EXPECT_EQ(g.GetColWidth(3), 80);
    EXPECT_EQ(g.GetColWidth(4), 300);
    const char* headings[] = {"Title", "Value", "-", "-", "Notes"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(g.QuickGetText(c, 0), headings[c]);
    EXPECT_EQ(g.QuickGetText(1, 1), "-1.2500");
    EXPECT_EQ(g.QuickGetText(1, 2), "2"); // "%d": truncated
    EXPECT_EQ(g.QuickGetText(1, 3), "4"); // "%.0f": no decimals
    // A parameter defined without limits shows "-" in the limit columns, and these cells are
    // locked.
    EXPECT_EQ(g.QuickGetText(2, 1), "-");
    EXPECT_EQ(g.OnEditStart(1, 1), 1);
    EXPECT_EQ(g.OnEditStart(2, 1), 0);
    EXPECT_EQ(g.OnEditStart(1, 2), 0); // note "X..."
    EXPECT_EQ(g.GetCell(1, 2).backColor, kLocked);
    EXPECT_EQ(g.GetCell(0, 3).textColor, kRed); // note "*..."
    EXPECT_EQ(g.GetCell(1, 3).textColor, kRed);
    EXPECT_EQ(g.GetCell(0, 3).type, kGridTypeCheckBox); // title "*..."
    EXPECT_EQ(g.GetCell(0, 3).label, "Use");
    // The check state is the text of column 0 and is separate from the value in column 1, which
    // shows 4 in the same row.
    EXPECT_EQ(g.QuickGetText(0, 3), "0");
    EXPECT_EQ(g.QuickGetText(0, 4), "Fun");
    EXPECT_EQ(g.GetCell(1, 4).type, kGridTypeDropList);
    EXPECT_EQ(g.QuickGetText(1, 4), "1:line");
    EXPECT_EQ(g.GetJoinRange(2, 4), (GridRange{1, 4, 3, 4}));
    EXPECT_EQ(g.QuickGetText(0, 5), "Reset..");
    EXPECT_EQ(g.GetCell(1, 5).type, g.ButtonType());
    EXPECT_EQ(g.GetCell(2, 5).type, g.ButtonType());
    EXPECT_EQ(g.GetCell(3, 5).type, kGridTypeNormal);
}

TEST(GridParsTest, RangesAndLimitsTakeTheirOwnRowsAndColumns) {
    QZ_GridPars g;
    g.DefineRangeParam(0, "f", "f=1,100,*=10", "frequencies");
    g.DefineParamRange(0, 5.0f, 1.0f, 9.0f, "v", "%.1f", "with limits");
    g.Create();
    // Information row, one range row, heading, one parameter, choice and buttons.
    ASSERT_EQ(g.m_rows, 6);
    EXPECT_EQ(g.QuickGetText(1, 0), "mi, mx, +(*)=d");
    EXPECT_EQ(g.QuickGetText(1, 1), "f=1,100,*=10");
    EXPECT_EQ(g.GetJoinRange(3, 1), (GridRange{1, 1, 3, 1}));
    // The range rows and the heading come first, so parameter 0 is in row 3 here, not row 1. Its
    // limits fill columns 2 and 3 and can be edited.
    EXPECT_EQ(g.QuickGetText(1, 3), "5.0");
    EXPECT_EQ(g.QuickGetText(2, 3), "1.0");
    EXPECT_EQ(g.QuickGetText(3, 3), "9.0");
    EXPECT_EQ(g.OnEditStart(3, 3), 1);
    const QZ_RangeF r = g.GetRange(0);
    // The "*=10" step multiplies: 1, 10, 100 makes three values.
    EXPECT_TRUE(r.geometric);
    EXPECT_EQ(r.count, 3);

    g.FinishEdit(1, 1, "f=2,200,*=10", false);
    // A range entry keeps the typed text as it is; GetRange makes the numbers from it.
    EXPECT_EQ(g.m_ranges[0].range, "f=2,200,*=10");
    g.FinishEdit(2, 3, "0.5", false);
    // The number is found behind a key as well, so "x=12" stores 12. Column 2 holds the minimum
    // and column 3 the maximum.
    g.FinishEdit(3, 3, "x=12", false);
    EXPECT_FLOAT_EQ(g.m_params[0].minimum, 0.5f);
    EXPECT_FLOAT_EQ(g.m_params[0].maximum, 12.0f);
    // A cancelled edit stores nothing; a text without a number stores 0.
    g.FinishEdit(1, 3, "7", true);
    EXPECT_FLOAT_EQ(g.m_params[0].value, 5.0f);
    g.FinishEdit(1, 3, "none", false);
    EXPECT_FLOAT_EQ(g.m_params[0].value, 0.0f);
}

TEST(GridParsTest, EditsAndPastesAreStoredAsFloats) {
    RecordingClipboard clipboard;
    ScopedClipboard use(clipboard);
    QZ_GridPars g;
    DefineThree(g);
    // Defines entry 1 again with a note that does not start with "X", since its value would
    // otherwise stay locked.
    g.DefineParam(1, 2.0f, "count", "%d", "unlocked");
    g.Create();
    g.FinishEdit(1, 2, "2.7", false);
    // The entry takes the full 2.7 although its format is "%d", and the cell keeps the typed text
    // instead of being formatted again.
    EXPECT_FLOAT_EQ(g.m_params[1].value, 2.7f);
    EXPECT_EQ(g.QuickGetText(1, 2), "2.7");
    ASSERT_TRUE(SetClipboardText("0.125"));
    g.GotoCell(1, 1);
    // The paste runs through the base class's menu command, and must still reach the entry behind
    // the cell, here parameter 0.
    g.OnMenuCommand(1, 1, kGridSectionCell, QZ_GridFit::kMenuPaste);
    EXPECT_FLOAT_EQ(g.m_params[0].value, 0.125f);
    EXPECT_EQ(g.QuickGetText(1, 1), "0.125");
}

TEST(GridParsTest, TheChoiceRowAndTheButtonsOfTheLastRow) {
    // The prompter and the shell record the message and the address, so the test opens no dialog
    // or browser. Each is declared before its scope object and so outlives it.
    ScriptedPrompter prompter;
    ScopedPrompter usePrompter(prompter);
    RecordingShell shell;
    ScopedShell useShell(shell);
    QZ_GridPars g;
    DefineThree(g);
    g.m_options = "0:none\n1:line\n2:curve\n";
    g.m_helpAddress = "https://example.org/pars.htm";
    g.Create();
    EXPECT_EQ(g.ChooseOption(1, 4, 2), 1);
    EXPECT_EQ(g.m_function, 2);
    EXPECT_EQ(g.QuickGetText(1, 4), "2:curve");

    // Moves parameter 0 away from its start value of -1.25, so the last check can tell whether
    // "Reset.." put it back.
    g.FinishEdit(1, 1, "0.5", false);
    // Each button gets the full down, up and click sequence. Together the three clicks must give
    // exactly one message and one opened address.
    for (int col = 0; col < 3; ++col) {
        g.NotifyCellType(col, 5, kGridButtonDown);
        EXPECT_EQ(g.GetCell(col, 5).backColor, kPressed);
        g.NotifyCellType(col, 5, kGridButtonUp);
        g.NotifyCellType(col, 5, kGridButtonClick);
        EXPECT_EQ(g.GetCell(col, 5).backColor, kButton);
    }
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Oh! I forgot your initial mind!"});
    EXPECT_EQ(shell.Targets(), std::vector<std::string>{"https://example.org/pars.htm"});
    EXPECT_FLOAT_EQ(g.m_params[0].value, 0.5f); // "Reset.." changes nothing
}

TEST(GridParsTest, DefinitionsOutsideTheThirtyTwoEntriesAreRefused) {
    QZ_GridPars g;
    EXPECT_EQ(g.DefineParam(31, 1.0f, "last", "%f", ""), 1);
    // The count is the highest index plus one, so defining only entry 31 already gives 32.
    EXPECT_EQ(g.m_paramCount, 32);
    // The first index past the end, a negative one and a far one: each definition must return 0
    // and leave both counts alone.
    for (int index : {32, -1, 1000}) {
        EXPECT_EQ(g.DefineParam(index, 1.0f, "t", "%f", ""), 0);
        EXPECT_EQ(g.DefineParamRange(index, 1.0f, 0.0f, 2.0f, "t", "%f", ""), 0);
        EXPECT_EQ(g.DefineRangeParam(index, "t", "t=1,2,+=1", ""), 0);
    }
    EXPECT_EQ(g.m_paramCount, 32);
    EXPECT_EQ(g.m_rangeCount, 0);
    // An index outside the entries gives an empty range, so a loop over its count does nothing.
    EXPECT_EQ(g.GetRange(32).count, 0);
    // A smaller index leaves the count.
    g.DefineParam(3, 1.0f, "t", "%f", "");
    EXPECT_EQ(g.m_paramCount, 32);
}
