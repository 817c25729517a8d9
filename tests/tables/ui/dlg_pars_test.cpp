// The parameter dialog, offscreen: its caption, the "Operation" menu that closes it with OK or
// Cancel, its grid window and the "Help.." button.
#include "tables/ui/dlg_pars.h"

#include "../../gui/modal_script.h"
#include "platform/qt/grid_ctrl.h"
#include "platform/shell.h"

#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Labels must match exactly, and entries of the bar without a submenu are passed over. A null
// result means that the item was not found.
QAction* OperationItem(CDlgPars& dialog, const QString& text) {
    for (QAction* top : dialog.MenuBar()->actions()) {
        if (top->text() != QStringLiteral("Operation") || !top->menu())
            continue;
        for (QAction* item : top->menu()->actions())
            if (item->text() == text)
                return item;
    }
    return nullptr;
}

} // namespace

TEST(DlgParsTest, TheCaptionIsTheTitleAndTheMenuClosesWithOkOrCancel) {
    for (const auto& [item, result] : {std::pair{"OK", 1}, std::pair{"Cancel", 2}}) {
        CDlgPars dialog;
        dialog.GetGrid().DefineParam(0, 1.5f, "a", "%.2f", "first");
        dialog.m_title = "Option for hatch plot";
        QString caption;
        int id = -1;
        // DoModal blocks until the dialog closes, so the answer has to be arranged beforehand. The
        // callback copies what it sees into outer variables for the checks below; item gets its
        // own copy because a structured binding cannot be captured directly before C++20.
        AnswerNextModal([&, item = item](QDialog&) {
            caption = dialog.windowTitle();
            // A failed ASSERT in here leaves only the callback, not the test.
            ASSERT_NE(dialog.GridWindow(), nullptr);
            id = dialog.GridWindow()->Id();
            QAction* action = OperationItem(dialog, QString::fromLatin1(item));
            ASSERT_NE(action, nullptr);
            action->trigger();
        });
        EXPECT_EQ(dialog.DoModal(), result) << item;
        EXPECT_EQ(caption, QStringLiteral("Option for hatch plot"));
        EXPECT_EQ(id, 123);
        EXPECT_EQ(dialog.GetGrid().m_rows, 4);
        EXPECT_EQ(dialog.GetGrid().QuickGetText(1, 1), "1.50");
    }
}

TEST(DlgParsTest, HelpReachesTheShellWithTheHelpPage) {
    RecordingShell shell;
    // The recording shell has to be in place before the click, so that Targets() holds the
    // request.
    ScopedShell use(shell);
    CDlgPars dialog;
    dialog.GetGrid().DefineParam(0, 1.0f, "a", "%.1f", "");
    ASSERT_TRUE(dialog.Create());
    EXPECT_FALSE(dialog.Create());
    // The click needs a laid-out window, so the test waits until it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QZ_GridPars& grid = dialog.GetGrid();
    QRect rect;
    QTableView* table = dialog.GridWindow()->TableFor(1, grid.m_rows - 1, &rect);
    ASSERT_NE(table, nullptr);
    // The help cell is in the last grid row. A Qt table receives mouse events through its
    // viewport, so the click goes there.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    EXPECT_EQ(shell.Targets(), std::vector<std::string>{kDefaultParameterHelp});
    dialog.close();
}
