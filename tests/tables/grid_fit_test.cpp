// The parameter-sheet base without a window: sheet layout and edit flags, the help buttons, the
// pop-up menu and its paste, the row builders' cell kinds and the cell readers.
#include "core/time_calendar.h"
#include "platform/clipboard.h"
#include "plot/palette.h"
#include "tables/grid_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace platform;
using namespace grid_colors;

namespace {

// Stands in for a real sheet and records its callbacks in call order, so a test can compare them
// after the fact. The constructor calls Create, so each test can go straight to SetupSheet.
class Sheet : public QZ_GridFit {
public:
    Sheet() { Create(); }
    void ShowHelp(int kind, int row) override { help.emplace_back(kind, row); }
    void OnCellChanged(int col, int row, const char* text) override {
        // A std::string must not be built from a null pointer, so null is stored as "(null)". That
        // also lets a test tell a null text from an empty one.
        changed.push_back({col, row, text ? text : "(null)"});
    }
    struct Change {
        int col, row;
        std::string text;
    };
    std::vector<std::pair<int, int>> help;
    std::vector<Change> changed;
};

// Reads the items left by the latest OnMenuStart, so it has to be called after that and before the
// next one.
std::vector<std::string> MenuTexts(const QZ_GridFit& g) {
    std::vector<std::string> texts;
    for (const GridMenuItem& i : g.GetMenuItems())
        texts.push_back(i.text);
    return texts;
}

} // namespace

TEST(GridFitTest, SetupSheetWithoutSizesGivesTwentyRowsOfFiveColumns) {
    Sheet g;
    // Zero for both counts asks for the default size, not for an empty sheet.
    g.SetupSheet(0, 0);
    EXPECT_EQ(g.GetNumberRows(), 20);
    EXPECT_EQ(g.GetNumberCols(), 5);
    EXPECT_EQ(g.GetLastColumn(), 4);
    const std::string letters[] = {"A", "B", "C", "D", "E"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(g.QuickGetText(c, -1), letters[c]);
    // Column -1 is the side heading and row -1 the top heading. Row labels count from 0, so the
    // last of the 20 rows is labelled 19.
    EXPECT_EQ(g.QuickGetText(-1, 0), "0");
    EXPECT_EQ(g.QuickGetText(-1, 19), "19");
    EXPECT_EQ(g.GetColWidth(-1), 24);
    EXPECT_EQ(g.GetColWidth(0), 96);
    EXPECT_EQ(g.GetColWidth(2), 64);
    EXPECT_EQ(g.GetColWidth(4), 480);
    EXPECT_EQ(g.GetDefRowHeight(), 20);
    EXPECT_EQ(g.GetLockedColumns(), 4);
    EXPECT_EQ(g.GetLockedRows(), 1);
    EXPECT_EQ(g.GetDefFont(), g.NormalFont());
    const GridFont* normal = g.GetFont(g.NormalFont());
    const GridFont* bold = g.GetFont(g.BoldFont());
    // ASSERT, not EXPECT: the lines below dereference both pointers, so the test has to stop here
    // if either is null.
    ASSERT_TRUE(normal && bold);
    EXPECT_EQ(normal->face, "times");
    EXPECT_EQ(normal->height, 14);
    EXPECT_EQ(normal->weight, 400);
    EXPECT_EQ(bold->weight, 600);
    EXPECT_EQ(normal->charset, 128);
    // The five types in their order, after the built-in ones.
    EXPECT_EQ(g.KindOfType(g.ButtonType()), GridCellKind::Button);
    EXPECT_EQ(g.KindOfType(g.EllipsisType()), GridCellKind::Ellipsis);
    EXPECT_EQ(g.KindOfType(g.RadioType()), GridCellKind::Radio);
    EXPECT_EQ(g.KindOfType(g.SpinType()), GridCellKind::SpinButton);
    EXPECT_EQ(g.KindOfType(g.SliderType()), GridCellKind::Slider);
    EXPECT_TRUE(g.GetMultiSelectMode());
}

TEST(GridFitTest, ADashIsShownButNotEditableAndGrowingKeepsTheFlags) {
    Sheet g;
    g.SetupSheet(10, 5);
    // The title goes to column 0 and the following texts to columns 1, 2 and 3. The "-" in column
    // 1 gives that cell flag 0, while the "0" in column 2 is an ordinary value and can be edited.
    g.SetRow(3, "T", "-", "0", "note");
    EXPECT_EQ(g.QuickGetText(1, 3), "-");
    EXPECT_EQ(g.OnEditStart(1, 3), 0);
    EXPECT_EQ(g.OnEditStart(2, 3), 1);
    EXPECT_EQ(g.GetCell(1, 3).backColor, kLocked);
    EXPECT_EQ(g.GetCell(2, 3).backColor, kEditable);
    EXPECT_EQ(g.GetCell(2, 3).textColor, kEditableText);
    // The positions just outside the 10 by 5 sheet must answer 0 too: both headings at -1, column
    // 5 where the last is 4, and row 10 where the last is 9.
    for (auto [c, r] : std::vector<std::pair<int, int>>{{-1, 3}, {2, -1}, {5, 3}, {2, 10}})
        EXPECT_EQ(g.OnEditStart(c, r), 0) << c << "," << r;

    // Growing must keep each flag at its own column and row, so (2, 3) stays editable. The new
    // rows 10 to 14 are enabled as rows, but each of their cells starts with flag 0, so none can
    // be edited until its flag is set.
    g.SetNumberRows(15);
    EXPECT_EQ(g.OnEditStart(2, 3), 1);
    EXPECT_EQ(g.QuickGetText(-1, 14), "14");
    for (int r = 10; r < 15; ++r) {
        EXPECT_TRUE(g.GetEditFlags()->RowEnabled(r));
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(g.GetEditFlag(c, r), 0);
    }
    // Rebuilding the sheet keeps the rows that are left.
    g.SetupSheet(5, 5);
    // Row 3 is inside the new count of 5, so both its editable and its locked cell must come
    // through the shrinking unchanged.
    EXPECT_EQ(g.OnEditStart(2, 3), 1);
    EXPECT_EQ(g.OnEditStart(1, 3), 0);
}

TEST(GridFitTest, SetRowWithTwoTextsMakesTheSecondANoteToTheLastColumn) {
    Sheet g;
    g.SetupSheet(4, 6);
    // With only two texts after the title, "12" is the value in column 1 and "the note" starts in
    // column 2. The note is joined up to column 5, the last of six, and is locked.
    g.SetRow(1, "-Depth", "12", "the note");
    EXPECT_EQ(g.GetCell(0, 1).backColor, kTitle);
    EXPECT_EQ(g.GetCell(0, 1).alignment, kGridAlignRight | kGridAlignVCenter);
    EXPECT_EQ(g.OnEditStart(1, 1), 1);
    // A GridRange is written as first column, first row, last column, last row. This one covers
    // columns 2 to 5 of row 1.
    EXPECT_EQ(g.GetJoinRange(2, 1), (GridRange{2, 1, 5, 1}));
    EXPECT_EQ(g.GetEditFlag(2, 1), 0);
    EXPECT_EQ(g.GetCell(2, 1).backColor, kLocked);
    EXPECT_EQ(g.GetRowHeight(1), 20);
    // Buttons, joins of empty texts.
    g.SetRow(2, "Run..", "Go=.", "", "x", "n");
    EXPECT_EQ(g.GetCell(0, 2).type, g.ButtonType());
    EXPECT_EQ(g.GetCell(1, 2).type, g.ButtonType());
    EXPECT_EQ(g.GetCell(1, 2).backColor, kButton);
    EXPECT_EQ(g.GetJoinRange(1, 2), (GridRange{1, 2, 2, 2}));
    EXPECT_EQ(g.GetJoinRange(4, 2), (GridRange{4, 2, 5, 2}));
}

TEST(GridFitTest, HelpButtonsCallShowHelpByTheTitle) {
    Sheet g;
    g.SetupSheet(4, 6);
    // The "?=" marker turns the side heading of its row into a "?" button. Row 0 carries it in the
    // title, row 1 in a later text and row 2 not at all, so row 2 keeps its number as heading.
    g.SetRow(0, "Gain?=", "1", "note");
    g.SetRow(1, "Gain", "1", "2", "3", "see?=", "note");
    g.SetRow(2, "Plain", "1", "note");
    EXPECT_EQ(g.QuickGetText(-1, 0), "?");
    EXPECT_EQ(g.GetCell(-1, 0).type, g.ButtonType());
    EXPECT_EQ(g.QuickGetText(-1, 1), "?");
    EXPECT_EQ(g.QuickGetText(-1, 2), "2");
    g.OnSH_LClicked(-1, 0, 1);
    g.OnSH_LClicked(-1, 1, 1);
    g.OnSH_LClicked(-1, 1, 0); // a release
    g.OnSH_LClicked(-1, 2, 1); // no '?'
    // Four clicks leave two calls. The first number is 0 for the row with the marker in its title
    // and -1 for the row that has it in a later text; the second number is the row.
    EXPECT_EQ(g.help, (std::vector<std::pair<int, int>>{{0, 0}, {-1, 1}}));
}

TEST(GridFitTest, ThePopUpOffersPasteOnlyOnEditableCells) {
    Sheet g;
    g.SetupSheet(3, 5);
    // One row gives the three situations the menu has to tell apart: the title in column 0, an
    // editable value in column 1 and a locked "-" in column 2.
    g.SetRow(0, "T", "1", "-", "note");
    EXPECT_EQ(g.OnMenuStart(1, 0, kGridSectionCell), 1);
    EXPECT_EQ(MenuTexts(g), (std::vector<std::string>{"Copy", "Paste"}));
    // The item list must be rebuilt on each call. If items were only added, this second menu would
    // still hold the "Paste" of the first.
    EXPECT_EQ(g.OnMenuStart(2, 0, kGridSectionCell), 1);
    EXPECT_EQ(MenuTexts(g), (std::vector<std::string>{"Copy"}));
    EXPECT_EQ(g.OnMenuStart(0, 0, kGridSectionCell), 1); // the title: flag 0
    EXPECT_EQ(MenuTexts(g), (std::vector<std::string>{"Copy"}));
    // Headings and the corner have no menu: OnMenuStart refuses them with 0, and StartMenu must
    // then report false.
    for (auto [c, r, s] : std::vector<std::tuple<int, int, int>>{
             {-1, 0, kGridSectionSideHeading}, {1, -1, kGridSectionTopHeading}, {-1, -1, kGridSectionCorner}}) {
        EXPECT_EQ(g.OnMenuStart(c, r, s), 0);
        EXPECT_FALSE(g.StartMenu(c, r, s));
    }
}

TEST(GridFitTest, APastedBlockWritesOnlyEditableCellsAndReportsEach) {
    // Declared before the scope object that uses it. Locals are destroyed in reverse order, so the
    // recording clipboard outlives its user.
    RecordingClipboard clipboard;
    ScopedClipboard use(clipboard);
    Sheet g;
    g.SetupSheet(3, 5);
    // Rows 0 and 1 have editable cells in columns 1 and 2, a locked "-" in column 3 and a note in
    // column 4. Row 2 is never filled, so its flags stay 0.
    g.SetRow(0, "A", "1", "2", "-", "note a");
    g.SetRow(1, "B", "3", "4", "-", "note b");
    // Copy the editable block, then paste a wider, taller block starting in it.
    g.SetSelection({GridRange{1, 0, 2, 1}});
    g.OnMenuCommand(1, 0, kGridSectionCell, QZ_GridFit::kMenuCopy);
    // Tabs part the columns and newlines the rows, with no newline after the last row.
    EXPECT_EQ(clipboard.Current().text, "1\t2\n3\t4");
    // Four columns by three rows, laid down from (1, 0). The 7, 8, 5 and 6 meet editable cells; 9
    // and 0 fall on the locked column 3, X and Y on the notes, and Z on row 2. The rejected texts
    // must be dropped in place, not moved on to the next editable cell.
    ASSERT_TRUE(SetClipboardText("7\t8\t9\tX\n5\t6\t0\tY\nZ\n"));
    g.GotoCell(1, 0);
    g.OnMenuCommand(1, 0, kGridSectionCell, QZ_GridFit::kMenuPaste);
    EXPECT_EQ(g.QuickGetText(1, 0), "7");
    EXPECT_EQ(g.QuickGetText(2, 0), "8");
    EXPECT_EQ(g.QuickGetText(1, 1), "5");
    EXPECT_EQ(g.QuickGetText(2, 1), "6");
    // The locked values, the notes and the row below, which has no editable cell, stay.
    EXPECT_EQ(g.QuickGetText(3, 0), "-");
    EXPECT_EQ(g.QuickGetText(4, 0), "note a");
    EXPECT_EQ(g.QuickGetText(4, 1), "note b");
    EXPECT_EQ(g.QuickGetText(1, 2), "");
    // Only the four cells written are reported; the five skipped texts cause no call. ASSERT
    // guards the indexing below.
    ASSERT_EQ(g.changed.size(), 4u);
    EXPECT_EQ(g.changed[0].col, 1);
    EXPECT_EQ(g.changed[0].row, 0);
    // A paste reports its change with a null text, so an OnCellChanged override must accept null
    // and read the new text from the cell.
    EXPECT_EQ(g.changed[0].text, "(null)");
    EXPECT_EQ(g.changed[3].col, 2);
    EXPECT_EQ(g.changed[3].row, 1);
}

TEST(GridFitTest, ButtonsShowBlueWhilePressedAndSpinsWrap) {
    Sheet g;
    g.SetupSheet(2, 5);
    g.SetButtonCell(1, 0, "Run");
    // The pressed colour has to last through the button-up notice. Only the click notice brings
    // kButton back, so a caller that sends down and up without a click leaves the cell in its
    // pressed colour.
    g.NotifyCellType(1, 0, kGridButtonDown);
    EXPECT_EQ(g.GetCell(1, 0).backColor, kPressed);
    g.NotifyCellType(1, 0, kGridButtonUp);
    EXPECT_EQ(g.GetCell(1, 0).backColor, kPressed);
    g.NotifyCellType(1, 0, kGridButtonClick);
    EXPECT_EQ(g.GetCell(1, 0).backColor, kButton);

    g.QuickSetText(2, 0, "3");
    // The value runs round the closed range 0 to 3: one up from 3 gives 0, one down from 0 gives
    // 3. The result is returned and also written to the cell, from where the next step starts.
    EXPECT_EQ(g.StepCell(2, 0, kGridSpinUp, 0, 3), 0);
    EXPECT_EQ(g.StepCell(2, 0, kGridSpinDown, 0, 3), 3);
    EXPECT_EQ(g.QuickGetText(2, 0), "3");
    EXPECT_EQ(g.StepCell(2, 0, kGridSpinDown, 0, 3), 2);
    // With low 5 above high 3 there is no range to step in, so the current value 2 comes back
    // unchanged.
    EXPECT_EQ(g.StepCell(2, 0, kGridSpinUp, 5, 3), 2); // high below low
}

TEST(GridFitTest, BuildersGiveTheirCellsKindColourAlignmentAndFlag) {
    Sheet g;
    // Rows 0 to 14 and the top heading each get one builder, so the table below can name a case by
    // its row. Six columns make 5 the column where the joined notes end.
    g.SetupSheet(30, 6);
    QZ_Pal1C palette;
    // Scale 2 is set before the palette is handed to the sheet, because the cell at (1, 11) must
    // show the name of that scale.
    palette.PutScale(2);
    g.SetButtonRow(0, "Title", "", "Run..", "note");
    g.SetCheckRow(1, "Check", "Hatch", 1, "note");
    g.SetChoiceRow(2, "Choice", "1:a\n2:b\n", "2:b", "note");
    // Takes the position of the line, where SetChoiceRow takes the line's text. The list covers
    // columns 1 and 2, which puts the editable "v" in column 3.
    g.SetChoiceRowByIndex(3, "Index", "0:x\n1:y\n2:z\n", 2, "v", "note");
    g.SetInfoRow(4, "#", "i..", "last");
    // The 2 is expected to make this row 40 high, twice the default of 20. The last argument is
    // the section level, which decides colour and font.
    g.SetSectionRow(5, "Section", 2, 0);
    g.SetSectionRow(6, "Lower", 1, 1);
    g.SetReadOnlyCell(1, 7, "r");
    g.SetValueRow(8, 2.5, "note");
    // The empty text widens the radio list over columns 0 and 1, so the "More..." button lands in
    // column 2.
    g.SetRadioRow(9, "one\ntwo\n", "", "More...", "note", 2);
    g.SetTextRow(10, "Text", "a", "b");
    g.SetPaletteChoice(1, 2, 11, palette);
    g.SetCellText(1, 12, "Help?=here");
    // The choice takes the title's place and, through the empty text, covers columns 0 and 1. As
    // the note is null, "v" takes over its part and is joined from column 3 to 5.
    g.SetChoiceFirstRow(13, "1:p\n2:q\n", "1:p", "", "t2", "v", nullptr);
    g.SetCheckRow2(14, "Two", "", " ", "note");
    g.SetSectionRow(-1, "Top", 1, 0);

    // Colour and type are compared in each case. The -1 can mark the other two as unchecked
    // because no expected alignment or flag here is negative.
    struct Case {
        int col, row;
        ColorRef back;
        int alignment; // -1: not checked
        int type;
        int flag; // -1: not checked
    };
    const int button = g.ButtonType(), radio = g.RadioType();
    const Case cases[] = {
        {0, 0, kChoice, -1, kGridTypeNormal, -1},           // empty first button: title over 0-1
        {2, 0, kButton, 36, button, -1},                     // the button
        {3, 0, kLocked, -1, kGridTypeNormal, 0},             // the note
        {1, 1, kButton, 32, kGridTypeCheckBox, -1},          // check box
        {1, 2, kChoice, 33, kGridTypeDropList, -1},          // inline choice
        {1, 3, kLocked, 33, kGridTypeDropList, 0},           // drop-list choice
        {3, 3, kEditable, -1, kGridTypeNormal, 1},           // its value
        {1, 4, kButton, 36, button, 0},                      // information button
        {2, 4, kNote, -1, kGridTypeNormal, 0},               // the last information text
        {0, 5, kSectionTop, 33, kGridTypeNormal, -1},        // section level 0
        {0, 6, kSectionLower, 33, kGridTypeNormal, -1},      // section level 1
        {1, 7, kReadOnly, 36, kGridTypeNormal, 0},           // read-only
        {0, 8, kEditable, -1, kGridTypeNormal, 1},           // value row
        {0, 9, kChoice, -1, radio, 0},                       // radio list
        {2, 9, kButton, 36, button, -1},                     // "More..." button
        {1, 10, kPlainText, 36, kGridTypeNormal, -1},        // text row
        {2, 10, kNote, 33, kGridTypeNormal, -1},             // its last text
        {1, 11, kLocked, 33, kGridTypeDropList, 0},          // palette choice
        {1, 12, kTextButton, 33, button, -1},                // text button
        {0, 13, kChoice, 33, kGridTypeDropList, -1},         // the choice first
        {2, 13, kChoice, -1, kGridTypeNormal, 1},            // its second text
        {3, 13, kNote, -1, kGridTypeNormal, -1},             // value joined as the note
        {0, 14, kChoice, -1, kGridTypeNormal, -1},           // check row without a first caption
        {2, 14, kButton, -1, kGridTypeNormal, -1},           // " ": plain text
        {0, -1, kSectionHeading, 33, kGridTypeNormal, -1},   // section in the top heading
    };
    for (const Case& c : cases) {
        const GridCell cell = g.GetCell(c.col, c.row);
        // Adds the column and row to each failure message; without it a failure in this loop would
        // not tell which case it came from.
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        EXPECT_EQ(cell.backColor, c.back);
        if (c.alignment >= 0) {
            EXPECT_EQ(cell.alignment, c.alignment);
        }
        EXPECT_EQ(cell.type, c.type);
        if (c.flag >= 0) {
            EXPECT_EQ(g.GetEditFlag(c.col, c.row), c.flag);
        }
    }
    EXPECT_EQ(g.GetJoinRange(0, 0), (GridRange{0, 0, 1, 0}));
    EXPECT_EQ(g.GetCell(1, 1).typeEx, 0x1100);
    EXPECT_EQ(g.GetCell(1, 1).label, "Hatch");
    // A check box keeps its caption in the label and its state in the cell text, so the text reads
    // "1" and not "Hatch".
    EXPECT_EQ(g.QuickGetText(1, 1), "1");
    EXPECT_EQ(g.GetJoinRange(1, 3), (GridRange{1, 3, 2, 3}));
    EXPECT_EQ(g.QuickGetText(1, 3), "2:z"); // lines numbered from 0: the third line
    EXPECT_EQ(g.GetRowHeight(3), 30);
    EXPECT_EQ(g.GetJoinRange(0, 5), (GridRange{0, 5, 5, 5}));
    EXPECT_EQ(g.GetRowHeight(5), 40);
    EXPECT_EQ(g.GetCell(0, 5).font, g.BoldFont());
    // Only the level 0 section gets the bold font; the lower one has no font set and reports -1.
    EXPECT_EQ(g.GetCell(0, 6).font, -1);
    EXPECT_EQ(g.GetRowHeight(9), 40);
    EXPECT_EQ(g.GetJoinRange(0, 9), (GridRange{0, 9, 1, 9}));
    EXPECT_EQ(g.QuickGetText(1, 11), palette.GetScaleName(2));
    EXPECT_EQ(g.GetCell(1, 11).label, palette.GetScaleNames());
    EXPECT_EQ(g.GetJoinRange(0, 13), (GridRange{0, 13, 1, 13}));
    EXPECT_EQ(g.GetJoinRange(3, 13), (GridRange{3, 13, 5, 13}));
    // The range is asked for at column 2, inside the join: each joined cell must answer with the
    // whole range, not only the first.
    EXPECT_EQ(g.GetJoinRange(2, -1), (GridRange{0, -1, 5, -1}));
}

TEST(GridFitTest, ChoiceNumbersAreReadFromTheLeadingDigits) {
    // At most three digits are read, so "1234" gives 123, and only one after a minus, so "-25"
    // gives -2. A text without a leading number gives 0, which cannot be told from a choice
    // numbered 0.
    const std::pair<const char*, int> cases[] = {
        {"1:Uniform", 1}, {"12:Twelve", 12}, {"-2:Minus", -2}, {"-25", -2},
        {"1234", 123},    {"Uniform", 0},    {"", 0},          {"07x", 7},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(QZ_GridFit::ParseChoiceNumber(text), number) << text;
}

TEST(GridFitTest, ReadersTakeNumbersAfterTheirKeysWithUnitFactors) {
    Sheet g;
    g.SetupSheet(4, 5);
    g.QuickSetText(1, 0, "L=2.5 km");
    g.QuickSetText(2, 0, "w=3,4 ms");
    g.QuickSetText(3, 0, "n=1,2,3");
    g.QuickSetText(1, 1, "f=1,2,3,4,5");
    g.QuickSetText(2, 1, "2024/03/05 10:20:30.5");
    g.QuickSetText(3, 1, "name:value:more");
    g.QuickSetText(1, 2, "T=0,10,+=2 ms");
    EXPECT_FLOAT_EQ(g.GetCellFloatAfter(1, 0, "L=", 0), 2.5f);
    // The last argument switches the unit factor on: with 0 the number is taken as written, with 1
    // the "km" multiplies 2.5 by 1000.
    EXPECT_FLOAT_EQ(g.GetCellFloatAfter(1, 0, "L=", 1), 2500.0f);
    EXPECT_FLOAT_EQ(g.GetCellFloatAfter(1, 0, "Q=", 0), 0.0f); // no key: the whole text holds no number
    int a = -1, b = -1;
    // No key is passed here, so the reader has to step over "w=" itself. The return value is the
    // count of numbers found.
    EXPECT_EQ(g.GetCellIntPair(2, 0, a, b, 0), 2);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    float fa = 0, fb = 0;
    EXPECT_EQ(g.GetCellFloatPair(2, 0, fa, fb, 1), 2);
    EXPECT_FLOAT_EQ(fa, 0.003f);
    EXPECT_FLOAT_EQ(fb, 0.004f);
    // Preset to 9 to show that the reader clears its outputs even when it finds nothing; a caller
    // cannot keep defaults in them.
    double da = 9, db = 9;
    EXPECT_EQ(g.GetCellDoublePair(3, 1, da, db, 0), 0);
    EXPECT_EQ(da, 0.0); // zeroed first
    EXPECT_EQ(db, 0.0);
    int x = 0, y = 0, z = 0;
    EXPECT_EQ(g.GetCellInt3(3, 0, x, y, z), 3);
    EXPECT_EQ(z, 3);
    // Left uninitialised on purpose of the check below: the text holds five numbers, so
    // ParseFloats6 itself must set the sixth to 0.
    float v[6];
    EXPECT_EQ(QZ_GridFit::ParseFloats6(g.QuickGetText(1, 1), v[0], v[1], v[2], v[3], v[4], v[5]), 5);
    EXPECT_EQ(v[5], 0.0f);
    // Only the first separator splits the text; later ones stay in the result. A separator that
    // does not occur gives back the whole text.
    EXPECT_EQ(g.GetCellTextAfter(3, 1, ':'), "value:more");
    EXPECT_EQ(g.GetCellTextAfter(3, 1, '#'), "name:value:more");
    DateTimeFields t;
    g.GetCellDateTime(2, 1, t);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.minute, 20);
    float lo = 0, hi = 0, step = 0, unit = 0;
    // The range values stay as written and the factor is handed out separately: the high end is
    // 10, not 0.01, and the unit for "ms" is 0.001. The caller has to multiply.
    EXPECT_EQ(g.GetCellRangeF(1, 2, lo, hi, step, &unit), 3);
    EXPECT_FLOAT_EQ(hi, 10.0f);
    EXPECT_FLOAT_EQ(step, 2.0f);
    EXPECT_FLOAT_EQ(unit, 0.001f);
}

TEST(GridFitTest, DistributionRowsFollowTheChoiceAndReadBackAsText) {
    Sheet g;
    g.SetupSheet(6, 5);
    // On an empty choice cell, 0 leads to the first choice, and the row below gets the titles of
    // that choice's parameters.
    g.SetRandomDistributionRows(0, 0);
    EXPECT_EQ(g.QuickGetText(1, 0), "1:Uniform");
    EXPECT_EQ(g.QuickGetText(0, 1), "min, max");
    EXPECT_EQ(g.GetRandomDistributionText(0), "fun=\"uni\", min=0.000000, max=2.000000");
    // The choice cell is changed before the rows are rebuilt with the same number 4, so the shown
    // choice and its parameter row agree when the text is read back.
    g.QuickSetText(1, 0, "4:Fractal");
    g.SetRandomDistributionRows(0, 4);
    EXPECT_EQ(g.QuickGetText(0, 1), "H, s_cut");
    EXPECT_EQ(g.GetRandomDistributionText(0), "fun=\"fra\", hurst=0.200000");
    // Starts at row 3, clear of the distribution rows above. Its default is choice 2, not 1.
    g.SetCorrelationRows(3, 0);
    EXPECT_EQ(g.QuickGetText(1, 3), "2:Normal");
    EXPECT_EQ(g.GetCorrelationText(3), "fun=\"nor\", SCL=0.200000");
    g.QuickSetText(1, 3, "4:Fractal");
    g.SetCorrelationRows(3, 4);
    EXPECT_EQ(g.GetCorrelationText(3), "fun=\"fra\", SCL=0.200000, H=0.400000");
}

TEST(GridFitTest, DurationsAndLengthsTakeTheirUnits) {
    Sheet g;
    g.SetupSheet(1, 5);
    // The size picks the unit. A year counts 365.25 days, that is 31557600 s; 5400 s is 1.5 hours
    // and is written with "hou"; 2e-5 s becomes 20 us with four decimals.
    const std::pair<double, const char*> durations[] = {
        {2 * 3.15576e7, "t=2 yr"}, {3 * 86400.0, "t=3 day"}, {5400.0, "t=1.50 hou"},
        {1.5, "t=1.50 s"},         {0.0025, "t=2.50 ms"},    {2e-5, "t=20.0000 us"},
    };
    for (const auto& [seconds, text] : durations) {
        g.SetCellDuration(1, 0, "t=", seconds);
        EXPECT_EQ(g.QuickGetText(1, 0), text);
    }
    const std::pair<double, const char*> lengths[] = {{25000.0, "25 km"}, {12.0, "12 m"}, {0.002, "2.0000 mm"}};
    for (const auto& [metres, text] : lengths) {
        g.SetCellLength(1, 0, "", metres);
        EXPECT_EQ(g.QuickGetText(1, 0), text);
    }
    // Each number gets its own short form: 2.5 stays plain while 20000 is written as 2e4.
    g.SetCellNumberPair(1, 0, 2.5, 20000);
    EXPECT_EQ(g.QuickGetText(1, 0), "2.5, 2e4");
}
