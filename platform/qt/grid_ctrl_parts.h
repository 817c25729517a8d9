#pragma once
// The inner parts of the grid control (platform/qt/grid_ctrl.h): the table model over one sheet,
// the delegate that paints the cell types and raises their messages, the table with its mouse and
// key handling, and the sheet view whose overlays keep the headings and locked cells in place.
// Table rows and columns are the sheet's shifted by one: table (0, 0) is the corner (-1, -1).

#include "platform/grid_sheet.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QStyledItemDelegate>
#include <QTableView>

class QPainter;

namespace platform {

class GridCtrl;

namespace grid_detail {

// The cell as painted: its settings, its font and whether it is a heading, selected or current.
struct CellLook {
    GridCell cell;
    GridCellKind kind = GridCellKind::Normal;
    QFont font;
    bool heading = false;
    bool selected = false;
    bool current = false;
};

// Paints one cell into the rectangle (screen, image or printer).
void DrawGridCell(QPainter& painter, const QRect& rect, const CellLook& look);

// The right-hand button of drop lists, ellipses and spin buttons; a null rectangle for other kinds.
QRect CellButtonRect(const QRect& cell, GridCellKind kind);

class SheetModel : public QAbstractTableModel {
public:
    SheetModel(GridModel& grid, int sheet, QObject* parent) : QAbstractTableModel(parent), grid_(grid), sheet_(sheet) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    void CellChanged(int col, int row);
    void RowChanged(int row);
    void AllChanged();

private:
    GridModel& grid_;
    int sheet_;
};

class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(GridCtrl& ctrl, int sheet, QObject* parent) : QStyledItemDelegate(parent), ctrl_(ctrl), sheet_(sheet) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // A slider being dragged follows the mouse.
    bool Dragging() const { return sliderCol_ >= 0; }
    void DragTo(const QPoint& pos);
    void EndDrag() { sliderCol_ = -1; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    CellLook Look(const QModelIndex& index, const QStyleOptionViewItem& option) const;

    GridCtrl& ctrl_;
    int sheet_;
    int sliderCol_ = -1;
    int sliderRow_ = 0;
    QRect sliderRect_;
};

class SheetView;

// The body and each overlay: headings and cells report to the model.
class SheetTable : public QTableView {
public:
    SheetTable(GridCtrl& ctrl, SheetView& sheet, bool overlay, QWidget* parent);
    // The current cell scrolled clear of the frozen overlays (the overlays themselves never scroll
    // on their own).
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget* editor) override;

private:
    // The views share one delegate: each takes only the editors it made.
    bool Owns(const QWidget* editor) const { return editor && editor->parentWidget() == viewport(); }

    // Heading section of a table index: 0 a cell.
    static int Section(const QModelIndex& index);
    // A left button pressed (1) or released (0) on the index, to its hook; true for a heading.
    bool Click(const QModelIndex& index, int updn);

    GridCtrl& ctrl_;
    SheetView& sheet_;
    bool overlay_;
};

// One sheet: the body table and three overlays (locked columns, locked rows, their corner), which
// share the model, the selection and the delegate.
class SheetView : public QWidget {
public:
    SheetView(GridCtrl& ctrl, int sheet, QWidget* parent);
    int Sheet() const { return sheet_; }
    SheetModel& Model() const { return *model_; }
    CellDelegate& Delegate() const { return *delegate_; }
    SheetTable* Body() const { return tables_[0]; }
    // The table that shows the cell (sheet coordinates).
    SheetTable* TableFor(int col, int row) const;
    // Everything from the model: counts, sizes, joins, locks, selection mode.
    void ApplyAll();
    void ApplySizes();
    void ApplyColumnWidth(int col);
    void ApplyRowHeight(int row);
    void ApplySpans();
    void ApplyLocks();
    void ApplySelectionMode();
    void ApplyCurrentCell();
    bool Syncing() const { return syncing_; }
    // Frozen width and height in pixels (headings and locked columns or rows).
    int FrozenWidth() const;
    int FrozenHeight() const;
    int FrozenCols() const;
    int FrozenRows() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceOverlays();
    void SelectionToModel();

    GridCtrl& ctrl_;
    int sheet_;
    SheetModel* model_;
    CellDelegate* delegate_;
    SheetTable* tables_[4] = {}; // body, locked columns, locked rows, corner
    bool syncing_ = false;
};

} // namespace grid_detail
} // namespace platform
