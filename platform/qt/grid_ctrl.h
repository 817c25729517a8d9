#pragma once
// The grid control's window: it shows a GridModel (platform/grid_sheet.h) and reports what the
// user does to the model's hooks.
//
// * One table per sheet in a stacked widget, with a tab bar of the model's tab width beneath
//   (shown only when the model has tabs; a click calls OnTabSelected with the tab's id).
// * The top heading (row -1), the side heading (column -1) and the corner are the table's first
//   row and column; they and the locked rows and columns stay in place while the body scrolls.
// * Joined cells are spans. The cells are painted by their type: text, push button, ellipsis,
//   check box, drop list, radio list, spin button and slider.
// * Mouse: a button sends 2 on press, then 3 and 1 on a release over it; a check box toggles on a
//   click (53 with the new state); the arrow of a drop list (or a double click on it) opens its
//   list (101 with the option's index and text); a radio list takes the clicked line (101); the
//   halves of a spin button send 16 and 17; a slider follows the mouse (60). Clicks in the
//   headings reach OnTH_LClicked, OnSH_LClicked and OnCB_LClicked; clicks and double clicks in
//   cells OnLClicked and OnDClicked.
// * Keys: a typed character reaches OnCharDown; Space toggles a check box; the arrows move the
//   current cell.
// * The in-place editor opens when the model asks (GridModel::StartEdit): a line edit, masked by
//   the cell's mask; every typed character passes OnEditVerify; Enter or leaving the editor
//   finishes it, Escape cancels it (both through GridModel::FinishEdit); Tab asks OnEditContinue
//   and goes on in the next cell.
// * A right click builds the pop-up menu afresh (GridModel::StartMenu) and sends the chosen item
//   to OnMenuCommand with the cell and its section.
// * Printing a sheet draws its cells page by page, the headings repeated on every page.

#include "platform/grid_sheet.h"

#include <QWidget>

#include <memory>
#include <vector>

class QPrinter;
class QStackedWidget;
class QTabBar;
class QTableView;

namespace platform {

namespace grid_detail {
class SheetView;
}

class GridCtrl : public QWidget, public GridObserver {
    Q_OBJECT

public:
    // Shows the model (which must outlive the control) and runs its set-up once. The id is the
    // control id (object name "item<id>").
    explicit GridCtrl(GridModel& model, QWidget* parent = nullptr, int id = 0);
    ~GridCtrl() override;

    GridModel& Model() const { return model_; }
    int Id() const { return id_; }

    // The table that shows the cell (a heading, locked or body cell of the current sheet) and the
    // cell's rectangle in its viewport; null for a cell outside the sheet.
    QTableView* TableFor(int col, int row, QRect* rect = nullptr) const;
    // The body table of a sheet (null for a sheet that does not exist).
    QTableView* SheetTable(int sheet) const;
    QTabBar* TabBar() const { return tabs_; }
    // The editor open on the current sheet, or null.
    QWidget* Editor() const;
    // Finishes an open editor as leaving its cell would (its text stored).
    void CommitEditor();

    // Prints sheet (the current one when -1) page by page; the number of pages, 0 when the printer
    // could not be started.
    int PrintSheet(QPrinter& printer, int sheet = -1);
    // The print dialog, then PrintSheet; false when cancelled.
    bool Print();

    // GridObserver
    void GridChanged(Change what, int sheet, int col, int row) override;
    void GridStartEdit(int sheet, int col, int row, int key) override;

    // The font of a model font (-1: the control's own); Japanese character sets take a family
    // with CJK glyphs.
    QFont FontFor(int index) const;

    // The list of a drop-list cell of the current sheet, opened over the cell.
    void OpenDropList(int sheet, int col, int row);
    // For the parts of the control: the pop-up menu at a cell; the editor's end.
    void RunMenu(int col, int row, int section, const QPoint& globalPos);
    void EditorClosed(const QString& text, bool cancelled, bool next);
    int PendingKey() const { return pendingKey_; }

private:
    void RebuildSheets();
    void RebuildTabs();
    grid_detail::SheetView* View(int sheet) const;

    GridModel& model_;
    int id_;
    QStackedWidget* stack_ = nullptr;
    QTabBar* tabs_ = nullptr;
    std::vector<grid_detail::SheetView*> sheets_;
    bool syncingTabs_ = false;
    int pendingKey_ = 0;
    // The cell being edited: sheet, column, row (sheet -1 when none).
    int editSheet_ = -1;
    int editCol_ = 0;
    int editRow_ = 0;
    bool finishing_ = false;
};

} // namespace platform
