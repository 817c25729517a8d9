// The grid control on a parameter sheet, offscreen, driven with the mouse and the keyboard: the
// editor, the pop-up menu, buttons, drop lists and check boxes, frozen headings, copy and paste,
// printing.
#include "platform/clipboard.h"
#include "platform/qt/grid_ctrl.h"
#include "support/support.h"
#include "tables/grid_fit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace platform;
using namespace grid_colors;

namespace {

// The test sheet gives each cell kind its own row: an editable value in row 0, a button in row 1,
// a drop list in row 2, a check box in row 3 and plain numbers from row 4 on. It records what the
// control reports back, so a test can compare the order and content of the notifications with what
// the mouse and keys did.
class Sheet : public QZ_GridFit {
public:
    void OnSetup() override {
        QZ_GridFit::OnSetup();
        // Forty rows and twelve columns are more than the 700 by 300 control can show, which the
        // scrolling and printing tests depend on.
        SetupSheet(40, 12);
        SetRow(0, "Value", "5", "-", "a note");
        SetRow(1, "Run", "Go..", "note");
        // The options are one string with a line break after each, and the number before the colon
        // stays part of the option text.
        SetChoiceRow(2, "Kind", "1:Uniform\n2:Normal\n", "1:Uniform", "note");
        SetCheckRow(3, "Show", "Hatch", 0, "note");
        for (int r = 4; r < 40; ++r)
            SetRow(r, ("R" + std::to_string(r)).c_str(), "1", "2", "3", "4", "5", "6", "7");
    }
    // Does nothing, so a request for help has no effect during a test.
    void ShowHelp(int, int) override {}
    // Records the message and then hands it to the base class with its result passed back, so the
    // recording leaves the sheet's own reaction in place, such as storing a chosen option.
    int OnCellTypeNotify(int type, int col, int row, int msg, const GridNotifyParam& p) override {
        messages.push_back({col, row, msg, p.value, p.text});
        return QZ_GridFit::OnCellTypeNotify(type, col, row, msg, p);
    }
    // A cancelled edit is recorded too, told apart by value 1 against 0. The return value 1 lets a
    // finished text reach the cell, as the typing test shows with "73".
    int OnEditFinish(int col, int row, const std::string& text, bool cancelled) override {
        finishes.push_back({col, row, 0, cancelled ? 1 : 0, text});
        return 1;
    }
    // One record serves both lists. In finishes, msg is 0 and value is the cancelled flag; in
    // messages both come from the notification.
    struct Event {
        int col, row, msg;
        long value;
        std::string text;
    };
    std::vector<Event> messages;
    std::vector<Event> finishes;
};

class GridCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctrl_ = std::make_unique<GridCtrl>(sheet_, nullptr, 123);
        ctrl_->resize(700, 300);
        ctrl_->show();
        // The mouse positions come from the laid-out tables, so the window must be exposed first.
        // A failed assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ctrl_.get()));
    }
    // The viewport that shows the cell and the cell's centre in it.
    QWidget* At(int col, int row, QPoint* centre, QRect* rect = nullptr) {
        QRect r;
        // Headings and locked cells lie in other tables than the scrolling body, so the table is
        // looked up per cell instead of being assumed.
        QTableView* t = ctrl_->TableFor(col, row, &r);
        EXPECT_NE(t, nullptr);
        *centre = r.center();
        if (rect)
            *rect = r;
        // Qt delivers the mouse events of a scroll area to its viewport, and the cell rectangle is
        // in viewport coordinates, so both belong together.
        return t->viewport();
    }
    // The texts of the pop-up menu a right click on the cell shows (empty without one).
    std::vector<std::string> MenuAt(int col, int row, const std::string& choose = {}) {
        QPoint p;
        QWidget* w = At(col, row, &p);
        std::vector<std::string> texts;
        // The timer is armed before the right click because a menu may run its own event loop and
        // block until it closes; the callback then runs inside that loop. It writes to local
        // variables by reference, so it must fire before this function returns.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Without a pop-up the list stays empty, which is how the heading test recognises that
            // no menu came.
            if (!menu)
                return;
            QAction* pick = nullptr;
            for (QAction* a : menu->actions()) {
                texts.push_back(a->text().toStdString());
                if (a->text().toStdString() == choose)
                    pick = a;
            }
            if (pick) {
                // Making the action active and pressing Return triggers it through the menu, as a
                // user at the keyboard would.
                menu->setActiveAction(pick);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                // With nothing to choose the menu still has to be closed, or it would stay open
                // over the next step.
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
        QApplication::sendEvent(w, &event);
        // 100 ms outlasts the 50 ms timer, so the callback has run even where no menu blocked the
        // call above.
        QTest::qWait(100);
        return texts;
    }

    // The sheet is declared before the control and is therefore destroyed after it, so the control
    // has a live sheet for its whole life.
    Sheet sheet_;
    std::unique_ptr<GridCtrl> ctrl_;
};

} // namespace

TEST_F(GridCtrlTest, DoubleClickAndTypingStartTheEditorAndEscapeCancelsIt) {
    QPoint p;
    QWidget* w = At(1, 0, &p);
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, p);
    auto* edit = qobject_cast<QLineEdit*>(ctrl_->Editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
    QTest::keyClick(edit, Qt::Key_Escape);
    // Gives the event loop time to finish closing the editor before the control is asked for it.
    QTest::qWait(20);
    EXPECT_EQ(ctrl_->Editor(), nullptr);
    // Escape is reported as a finished edit as well, so the list grows by one although the cell
    // keeps "5".
    ASSERT_EQ(sheet_.finishes.size(), 1u);
    EXPECT_EQ(sheet_.finishes[0].value, 1); // cancelled
    EXPECT_EQ(sheet_.QuickGetText(1, 0), "5");

    // A locked cell opens no editor.
    QPoint q;
    QWidget* locked = At(2, 0, &q);
    QTest::mouseDClick(locked, Qt::LeftButton, Qt::NoModifier, q);
    EXPECT_EQ(ctrl_->Editor(), nullptr);

    // Typing on the current cell starts the editor with the key.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(sheet_.GetCurrentCol(), 1);
    EXPECT_EQ(sheet_.GetCurrentRow(), 0);
    // The keys go to the table and not to its viewport. The first one replaces the old text: "7"
    // and then "3" give "73", not "573".
    QTest::keyClicks(ctrl_->TableFor(1, 0), "7");
    edit = qobject_cast<QLineEdit*>(ctrl_->Editor());
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "3");
    EXPECT_EQ(edit->text(), QStringLiteral("73"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(20);
    ASSERT_EQ(sheet_.finishes.size(), 2u);
    EXPECT_EQ(sheet_.finishes[1].value, 0);
    EXPECT_EQ(sheet_.finishes[1].text, "73");
    EXPECT_EQ(sheet_.QuickGetText(1, 0), "73");
}

TEST_F(GridCtrlTest, TheRightClickOffersCopyOnLockedCellsPasteOnEditableOnesNothingOnHeadings) {
    EXPECT_EQ(MenuAt(2, 0), std::vector<std::string>{"Copy"});
    EXPECT_EQ(MenuAt(1, 0), (std::vector<std::string>{"Copy", "Paste"}));
    // Row -1 addresses the top heading and column -1 the side heading.
    EXPECT_TRUE(MenuAt(1, -1).empty());
    EXPECT_TRUE(MenuAt(-1, 0).empty());
}

TEST_F(GridCtrlTest, APressedButtonShowsBlueAndItsClickSendsOne) {
    QPoint p;
    QRect r;
    QWidget* w = At(1, 1, &p, &r);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    // The colour changes on the press alone, before the release.
    EXPECT_EQ(sheet_.GetCell(1, 1).backColor, kPressed);
    QTest::qWait(20);
    const QImage pressed = w->grab().toImage();
    // Four pixels in from the corner keeps clear of the frame and of the centred text. The cell
    // coordinates are used directly as image coordinates, which holds at a device pixel ratio of
    // 1.
    const QColor shown = pressed.pixelColor(r.left() + 4, r.top() + 4);
    // Bounds instead of an exact colour leave room for how the style paints the cell.
    EXPECT_GT(shown.blue(), 200);
    EXPECT_LT(shown.red(), 60);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
    // One press and release gives exactly three messages, in the order down, up, click.
    ASSERT_EQ(sheet_.messages.size(), 3u);
    EXPECT_EQ(sheet_.messages[0].msg, kGridButtonDown);
    EXPECT_EQ(sheet_.messages[1].msg, kGridButtonUp);
    EXPECT_EQ(sheet_.messages[2].msg, kGridButtonClick);
    EXPECT_EQ(sheet_.GetCell(1, 1).backColor, kButton);
}

TEST_F(GridCtrlTest, TheDropListCarriesTheOptionTextAndTheCheckBoxItsState) {
    QPoint p;
    QRect r;
    QWidget* w = At(1, 2, &p, &r);
    // The click has to land on the arrow at the right end of the cell, not in its centre.
    const QPoint arrow(r.right() - 4, r.center().y());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, arrow);
    // The combo box is found by its object name, so renaming it in the control breaks this test.
    auto* list = ctrl_->findChild<QComboBox*>(QStringLiteral("dropList"));
    ASSERT_NE(list, nullptr);
    // The line break after the last option adds no empty third entry.
    ASSERT_EQ(list->count(), 2);
    QTest::qWait(50);
    QAbstractItemView* popup = list->view();
    ASSERT_TRUE(popup->isVisible());
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier,
                      popup->visualRect(popup->model()->index(1, 0)).center());
    QTest::qWait(50);
    ASSERT_FALSE(sheet_.messages.empty());
    // The last message is checked because opening the list may have sent others before it.
    EXPECT_EQ(sheet_.messages.back().msg, kGridListSelect);
    EXPECT_EQ(sheet_.messages.back().text, "2:Normal");
    EXPECT_EQ(sheet_.QuickGetText(1, 2), "2:Normal");

    QWidget* box = At(1, 3, &p);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, p);
    // The box starts at 0, so one click reports 1 and the cell text becomes "1".
    EXPECT_EQ(sheet_.messages.back().msg, kGridCheckChanged);
    EXPECT_EQ(sheet_.messages.back().value, 1);
    EXPECT_EQ(sheet_.QuickGetText(1, 3), "1");
}

TEST_F(GridCtrlTest, HeadingsAndLockedCellsStayWhenTheBodyScrolls) {
    QTableView* body = ctrl_->SheetTable(0);
    ASSERT_NE(body, nullptr);
    QRect headBefore, lockedBefore, bodyBefore;
    // The rectangles are taken before scrolling as the reference: a top heading, a cell in a
    // locked column and a body cell.
    QTableView* top = ctrl_->TableFor(6, -1, &headBefore);
    QTableView* left = ctrl_->TableFor(2, 30, &lockedBefore);
    ctrl_->TableFor(6, 30, &bodyBefore);
    EXPECT_NE(top, body);
    EXPECT_NE(left, body);
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    body->horizontalScrollBar()->setValue(body->horizontalScrollBar()->maximum());
    QTest::qWait(20);
    // If everything fitted there would be nothing to scroll, and the comparisons below would prove
    // nothing.
    ASSERT_GT(body->verticalScrollBar()->maximum(), 0);
    ASSERT_GT(body->horizontalScrollBar()->maximum(), 0);
    QRect headAfter, lockedAfter, bodyAfter, rowZero;
    ctrl_->TableFor(6, -1, &headAfter);
    ctrl_->TableFor(2, 30, &lockedAfter);
    ctrl_->TableFor(6, 30, &bodyAfter);
    ctrl_->TableFor(6, 0, &rowZero);
    EXPECT_EQ(headAfter.top(), headBefore.top());      // the top heading stays on top
    EXPECT_NE(headAfter.left(), headBefore.left());    // and moves sideways with the body
    EXPECT_EQ(lockedAfter.left(), lockedBefore.left()); // locked columns stay at the left
    EXPECT_NE(lockedAfter.top(), lockedBefore.top());
    EXPECT_NE(bodyAfter.topLeft(), bodyBefore.topLeft());
    EXPECT_EQ(rowZero.top(), 20); // the locked first row under the heading
}

TEST_F(GridCtrlTest, CopyAndPasteRoundTripThroughTheClipboard) {
    RecordingClipboard clipboard;
    // From here to the end of the test, copy and paste use the recording clipboard instead of the
    // desktop's.
    ScopedClipboard use(clipboard);
    QPoint a, b;
    QWidget* w = At(1, 4, &a);
    At(3, 5, &b);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, a);
    // Shift extends the selection from the first clicked cell; the range reads column, row,
    // column, row.
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, b);
    ASSERT_EQ(sheet_.GetSelection().size(), 1u);
    EXPECT_EQ(sheet_.GetSelection()[0], (GridRange{1, 4, 3, 5}));
    MenuAt(1, 4, "Copy");
    // Tabs separate columns and a line break separates rows, with none after the last row. Both
    // rows arrive, so the right click inside the selection did not shrink it.
    EXPECT_EQ(clipboard.Current().text, "1\t2\t3\n1\t2\t3");
    ASSERT_TRUE(SetClipboardText("x\ty\n"));
    QPoint c;
    QWidget* target = At(1, 6, &c);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, c);
    MenuAt(1, 6, "Paste");
    EXPECT_EQ(sheet_.QuickGetText(1, 6), "x");
    EXPECT_EQ(sheet_.QuickGetText(2, 6), "y");
    // The pasted line has two fields, so the third column keeps its own "3".
    EXPECT_EQ(sheet_.QuickGetText(3, 6), "3");
}

TEST_F(GridCtrlTest, APrintedSheetHoldsTheCellTexts) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/gs")) << "ghostscript (tools/setup.sh) reads the printed text";
    kelmu_test::TempFolder folder;
    // Unjoined first, so that the last column of the last row can hold a text of its own.
    sheet_.UnJoinCells(11, 39);
    sheet_.QuickSetText(11, 39, "FARCORNER");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "sheet.pdf"));
    const int pages = ctrl_->PrintSheet(printer);
    EXPECT_GE(pages, 2); // forty rows and a 480-pixel last column do not fit one page
    std::string text;
    // The interpreter writes the text of the PDF to its standard output, which is collected in
    // text; an exit code other than 0 ends the test.
    ASSERT_EQ(kelmu_test::RunProgram({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-",
                                      folder / "sheet.pdf"},
                                     &text, nullptr),
              0);
    // The texts come from the first rows, the last row and the last column, so a missing page in
    // either direction shows up. The whole extracted text is printed on a failure.
    for (const char* expected : {"Value", "note", "Uniform", "Hatch", "R39", "FARCORNER"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}
