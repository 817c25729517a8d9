/*
 * Shows a GridModel as Qt tables and carries input back to it. GridCtrl keeps a SheetView per
 * sheet in a stack above a tab bar and, as the model's observer, passes its change notices on to
 * them. A SheetView lays three overlay tables over a body table to hold headings and locked cells
 * still; the four share one model, delegate and selection. Clicks and typed keys go to the
 * GridModel, which answers through GridChanged or GridStartEdit, and the syncing flags stop
 * changes made in reply from being taken for user input. PrintSheet draws the same cells on paper.
 */
#include "platform/qt/grid_ctrl.h"
#include "platform/qt/grid_ctrl_parts.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace platform {

namespace grid_detail {

namespace {

// Table row and column 0 are the headings, so a heading index gives -1 here and table cell (1, 1)
// is sheet cell (0, 0).
int SheetCol(const QModelIndex& index) {
    return index.column() - 1;
}
int SheetRow(const QModelIndex& index) {
    return index.row() - 1;
}

// A drop list's list: gone when its pop-up closes, with or without a choice.
class DropList : public QComboBox {
public:
    using QComboBox::QComboBox;
    void hidePopup() override {
        QComboBox::hidePopup();
        // deleteLater and not delete: the combo box is still running its own code here and may yet
        // have to send activated for the choice.
        deleteLater();
    }
};

} // namespace

// ---- SheetModel ----

int SheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.SheetAt(sheet_).rows + 1;
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.SheetAt(sheet_).cols + 1;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return QString::fromStdString(grid_.GetShownCell(sheet_, SheetCol(index), SheetRow(index)).text);
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.row() == 0 || index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void SheetModel::CellChanged(int col, int row) {
    // Column or row -1 is a heading and gives a valid index; anything beyond the sheet gives an
    // invalid one and is dropped.
    const QModelIndex i = index(row + 1, col + 1);
    if (i.isValid())
        Q_EMIT dataChanged(i, i);
}

void SheetModel::RowChanged(int row) {
    if (row + 1 < 0 || row + 1 >= rowCount())
        return;
    Q_EMIT dataChanged(index(row + 1, 0), index(row + 1, columnCount() - 1));
}

void SheetModel::AllChanged() {
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---- SheetTable ----

SheetTable::SheetTable(GridCtrl& ctrl, SheetView& sheet, bool overlay, QWidget* parent)
    : QTableView(parent), ctrl_(ctrl), sheet_(sheet), overlay_(overlay) {
    // The headings are ordinary cells in row and column 0, so Qt's own headers just supply the
    // section sizes. The minimum of 0 lets a column or row be as narrow as the sheet asks, down to
    // nothing.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The view starts no edit by itself. Typed keys go to the model, and GridCtrl::GridStartEdit
    // opens the editor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #a0a0a0; }"));
    if (overlay_) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
    }
}

int SheetTable::Section(const QModelIndex& index) {
    const int col = SheetCol(index), row = SheetRow(index);
    if (col < 0 && row < 0)
        return kGridSectionCorner;
    if (row < 0)
        return kGridSectionTopHeading;
    if (col < 0)
        return kGridSectionSideHeading;
    return 0;
}

void SheetTable::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (overlay_ || !index.isValid())
        return;
    const int col = SheetCol(index), row = SheetRow(index);
    const bool frozenCol = col < sheet_.FrozenCols() - 1;
    const bool frozenRow = row < sheet_.FrozenRows() - 1;
    const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
    // Qt knows nothing of the overlays. For a locked cell the base class may scroll the body
    // although the cell is in sight already, so the old offset is put back. An unlocked cell may
    // end up beneath an overlay, and the body is moved back by the covered part: with 100 frozen
    // pixels and the cell at 40, by 60.
    QTableView::scrollTo(index, hint);
    if (frozenCol)
        horizontalScrollBar()->setValue(h);
    if (frozenRow)
        verticalScrollBar()->setValue(v);
    const QRect r = visualRect(index);
    if (!frozenCol && r.left() < sheet_.FrozenWidth())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (sheet_.FrozenWidth() - r.left()));
    if (!frozenRow && r.top() < sheet_.FrozenHeight())
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (sheet_.FrozenHeight() - r.top()));
}

void SheetTable::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        QTableView::mousePressEvent(event);
        return;
    }
    // A heading click ends here, so the base class does not touch the selection. A body cell is
    // reported to the model first and then goes on to QTableView, through which the delegate gets
    // its mouse event.
    if (event->button() == Qt::LeftButton) {
        if (Click(index, 1))
            return;
    } else if (event->button() == Qt::RightButton && Section(index) == 0) {
        // A right click outside the selection makes the clicked cell current, as the menu acts there.
        if (!selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        return;
    }
    QTableView::mousePressEvent(event);
}

void SheetTable::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableView::mouseReleaseEvent(event);
    // Ends a slider drag even when the mouse is let go outside the slider's cell, where the
    // delegate's slider case is not reached.
    sheet_.Delegate().EndDrag();
    if (index.isValid() && event->button() == Qt::LeftButton)
        Click(index, 0);
}

// Sends a press (updn 1) or release (updn 0) to the model by section. True means a heading took
// it; mousePressEvent then keeps it from QTableView.
bool SheetTable::Click(const QModelIndex& index, int updn) {
    GridModel& grid = ctrl_.Model();
    const int col = SheetCol(index), row = SheetRow(index);
    switch (Section(index)) {
    case kGridSectionCorner:
        grid.OnCB_LClicked(updn);
        return true;
    case kGridSectionTopHeading:
        grid.OnTH_LClicked(col, row, updn);
        return true;
    case kGridSectionSideHeading:
        grid.OnSH_LClicked(col, row, updn);
        return true;
    default:
        grid.OnLClicked(col, row, updn);
        return false;
    }
}

void SheetTable::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return;
    GridModel& grid = ctrl_.Model();
    const int col = SheetCol(index), row = SheetRow(index);
    switch (Section(index)) {
    case kGridSectionCorner:
        return;
    case kGridSectionTopHeading:
        grid.OnTH_DClicked(col, row);
        return;
    case kGridSectionSideHeading:
        grid.OnSH_DClicked(col, row);
        return;
    default:
        break;
    }
    const GridCellKind kind = grid.KindOfType(grid.GetShownCell(sheet_.Sheet(), col, row).type);
    if (kind == GridCellKind::DropList) {
        ctrl_.OpenDropList(sheet_.Sheet(), col, row);
        return;
    }
    if (kind != GridCellKind::Normal && kind != GridCellKind::Ellipsis && kind != GridCellKind::SpinButton)
        return; // buttons, check boxes, radio lists and sliders take every click themselves
    // The double click acts on its cell, whatever the press before it did.
    if (selectionModel()->currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    grid.OnDClicked(col, row);
}

void SheetTable::mouseMoveEvent(QMouseEvent* event) {
    // A slider drag must not reach QTableView, which could extend the selection over the cells
    // passed.
    if (sheet_.Delegate().Dragging() && (event->buttons() & Qt::LeftButton)) {
        sheet_.Delegate().DragTo(event->position().toPoint());
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void SheetTable::keyPressEvent(QKeyEvent* event) {
    GridModel& grid = ctrl_.Model();
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed && state() != EditingState) {
        const int col = grid.GetCurrentCol(), row = grid.GetCurrentRow();
        int key = text.at(0).unicode();
        // A space ticks the check box instead of being typed; the 1 passed to OnCharDown sets this
        // apart from the 0 sent for other characters.
        if (key == ' ' && grid.KindOfType(grid.GetCell(col, row).type) == GridCellKind::CheckBox) {
            grid.ToggleCheck(col, row);
            grid.OnCharDown(&key, 1);
            return;
        }
        grid.OnCharDown(&key, 0);
        return;
    }
    if (event->key() == Qt::Key_Delete && state() != EditingState) {
        int key = kGridKeyDelete;
        grid.OnKeyDown(&key, 0);
        return;
    }
    QTableView::keyPressEvent(event);
}

void SheetTable::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    int section = Section(index);
    if (section == 0) {
        section = kGridSectionCell;
        if (!selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    ctrl_.RunMenu(SheetCol(index), SheetRow(index), section, event->globalPos());
}

// The four tables share one delegate, so its commitData and closeEditor signals reach all of them.
// Without the Owns test the other three would act on an editor that is not theirs.
void SheetTable::commitData(QWidget* editor) {
    if (Owns(editor))
        QTableView::commitData(editor);
}

void SheetTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (!Owns(editor))
        return;
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // The text is read before the base class closes the editor. NoHint keeps Qt from opening the
    // next cell itself, since GridCtrl::EditorClosed asks the model where to go. Escape arrives as
    // RevertModelCache and Tab as EditNextItem.
    const QString text = edit ? edit->text() : QString();
    const bool cancelled = hint == QAbstractItemDelegate::RevertModelCache;
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    ctrl_.EditorClosed(text, cancelled, next);
}

// ---- SheetView ----

SheetView::SheetView(GridCtrl& ctrl, int sheet, QWidget* parent) : QWidget(parent), ctrl_(ctrl), sheet_(sheet) {
    model_ = new SheetModel(ctrl.Model(), sheet, this);
    delegate_ = new CellDelegate(ctrl, sheet, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Table 0 is the scrolling body, 1 the locked columns, 2 the locked rows and 3 their crossing.
    // The overlays are children of the body so that their geometry is relative to it.
    tables_[0] = new SheetTable(ctrl, *this, false, this);
    layout->addWidget(tables_[0]);
    for (int i = 1; i < 4; ++i)
        tables_[i] = new SheetTable(ctrl, *this, true, tables_[0]);
    for (SheetTable* t : tables_) {
        t->setModel(model_);
        t->setItemDelegate(delegate_);
    }
    // setModel gives a table a new selection model, so the sharing has to come after it.
    for (int i = 1; i < 4; ++i)
        tables_[i]->setSelectionModel(tables_[0]->selectionModel());
    tables_[0]->viewport()->installEventFilter(this);
    tables_[0]->viewport()->stackUnder(tables_[1]);
    tables_[1]->raise();
    tables_[2]->raise();
    tables_[3]->raise();
    // The overlays follow the body's scrolling (and the body theirs, for the wheel over them).
    SheetTable* body = tables_[0];
    // Linking both ways does not loop, because a scroll bar sends valueChanged only when its value
    // really changes.
    const auto link = [](QScrollBar* a, QScrollBar* b) {
        QObject::connect(a, &QScrollBar::valueChanged, b, &QScrollBar::setValue);
        QObject::connect(b, &QScrollBar::valueChanged, a, &QScrollBar::setValue);
    };
    // Locked columns follow the body up and down, locked rows from side to side; the crossing is
    // linked to nothing and stays put.
    link(body->verticalScrollBar(), tables_[1]->verticalScrollBar());
    link(body->horizontalScrollBar(), tables_[2]->horizontalScrollBar());
    QItemSelectionModel* selection = body->selectionModel();
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { SelectionToModel(); });
    QObject::connect(selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (syncing_ || !current.isValid() || current.row() == 0 || current.column() == 0)
            return;
        GridModel& grid = ctrl_.Model();
        if (grid.GetSheetNumber() != sheet_)
            return;
        // While syncing_ is set, GridChanged does not apply the current cell again, so the notice
        // caused by GotoCell does not come back into this handler.
        syncing_ = true;
        grid.GotoCell(SheetCol(current), SheetRow(current));
        syncing_ = false;
    });
    ApplyAll();
}

void SheetView::SelectionToModel() {
    GridModel& grid = ctrl_.Model();
    if (syncing_ || grid.GetSheetNumber() != sheet_)
        return;
    std::vector<GridRange> blocks;
    for (const QItemSelectionRange& r : Body()->selectionModel()->selection()) {
        // Table ranges are shifted to sheet coordinates and cut at the headings. Table columns 0
        // to 3 become 0 to 2; a range in the heading column alone becomes 0 to -1 and is dropped.
        GridRange b{std::max(0, r.left() - 1), std::max(0, r.top() - 1), r.right() - 1, r.bottom() - 1};
        if (b.endCol >= b.startCol && b.endRow >= b.startRow)
            blocks.push_back(b);
    }
    grid.SetSelection(blocks);
}

int SheetView::FrozenCols() const {
    const GridModel::Sheet& s = ctrl_.Model().SheetAt(sheet_);
    // The heading column counts as frozen too: 2 locked columns of 5 give 3, and 9 of 5 give 6,
    // which is as many as the table has.
    return std::min(s.lockedCols, s.cols) + 1;
}

int SheetView::FrozenRows() const {
    const GridModel::Sheet& s = ctrl_.Model().SheetAt(sheet_);
    return std::min(s.lockedRows, s.rows) + 1;
}

int SheetView::FrozenWidth() const {
    int w = 0;
    for (int c = 0; c < FrozenCols(); ++c)
        w += Body()->columnWidth(c);
    return w;
}

int SheetView::FrozenHeight() const {
    int h = 0;
    for (int r = 0; r < FrozenRows(); ++r)
        h += Body()->rowHeight(r);
    return h;
}

// Chooses the table in which a cell is seen. With one locked column and no locked row, cell (0, 5)
// is in table 1 and cell (3, -1), a heading, in table 2.
SheetTable* SheetView::TableFor(int col, int row) const {
    const bool c = col + 1 < FrozenCols(), r = row + 1 < FrozenRows();
    return tables_[c && r ? 3 : c ? 1 : r ? 2 : 0];
}

// Brings the tables in line with the model after its counts or default sizes change. The reset
// loses the current cell and the selection, and syncing_ keeps that from being reported as the
// user's doing; ApplyCurrentCell then restores the current cell from the model.
void SheetView::ApplyAll() {
    syncing_ = true;
    model_->Reset();
    syncing_ = false;
    ApplySizes();
    ApplySpans();
    ApplySelectionMode();
    ApplyCurrentCell();
    ApplyLocks();
}

void SheetView::ApplySizes() {
    const GridModel::Sheet& s = ctrl_.Model().SheetAt(sheet_);
    for (SheetTable* t : tables_) {
        t->horizontalHeader()->setDefaultSectionSize(s.defColWidth);
        t->verticalHeader()->setDefaultSectionSize(s.defRowHeight);
        for (int c = -1; c < s.cols; ++c)
            t->setColumnWidth(c + 1, s.ColWidth(c));
        for (int r = -1; r < s.rows; ++r)
            t->setRowHeight(r + 1, s.RowHeight(r));
        t->setFont(ctrl_.FontFor(s.defFont));
    }
    PlaceOverlays();
}

void SheetView::ApplyColumnWidth(int col) {
    const GridModel::Sheet& s = ctrl_.Model().SheetAt(sheet_);
    for (SheetTable* t : tables_)
        t->setColumnWidth(col + 1, s.ColWidth(col));
    PlaceOverlays();
}

void SheetView::ApplyRowHeight(int row) {
    const GridModel::Sheet& s = ctrl_.Model().SheetAt(sheet_);
    for (SheetTable* t : tables_)
        t->setRowHeight(row + 1, s.RowHeight(row));
    PlaceOverlays();
}

void SheetView::ApplySpans() {
    const std::vector<GridRange>& joins = ctrl_.Model().GetJoins(sheet_);
    for (SheetTable* t : tables_) {
        // Old spans are cleared since joins may have gone. setSpan takes row, column and then the
        // two counts: a join from column 1, row 1 to column 3, row 2 becomes setSpan(2, 2, 2, 3).
        t->clearSpans();
        for (const GridRange& j : joins)
            t->setSpan(j.startRow + 1, j.startCol + 1, j.endRow - j.startRow + 1, j.endCol - j.startCol + 1);
    }
}

void SheetView::ApplyLocks() {
    PlaceOverlays();
}

void SheetView::ApplySelectionMode() {
    const bool multi = ctrl_.Model().SheetAt(sheet_).multiSelect;
    for (SheetTable* t : tables_)
        t->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void SheetView::ApplyCurrentCell() {
    const GridModel::Sheet& s = ctrl_.Model().SheetAt(sheet_);
    if (s.cols == 0 || s.rows == 0)
        return;
    const QModelIndex index = model_->index(s.currentRow + 1, s.currentCol + 1);
    if (index == Body()->currentIndex())
        return;
    syncing_ = true;
    Body()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

void SheetView::PlaceOverlays() {
    SheetTable* body = Body();
    const int f = body->frameWidth();
    const QRect vp = body->viewport()->geometry();
    // The cap at the viewport keeps the overlays off the body's scroll bars; the frame width f
    // brings them inside its border.
    const int w = std::min(FrozenWidth(), vp.width());
    const int h = std::min(FrozenHeight(), vp.height());
    tables_[1]->setGeometry(f, f, w, vp.height());
    tables_[2]->setGeometry(f, f, vp.width(), h);
    tables_[3]->setGeometry(f, f, w, h);
    for (int i = 1; i < 4; ++i)
        tables_[i]->show();
}

void SheetView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceOverlays();
}

bool SheetView::eventFilter(QObject* watched, QEvent* event) {
    // The viewport also changes size when a scroll bar comes or goes, without a resize of this
    // widget. The event is watched and passed on.
    if (watched == Body()->viewport() && event->type() == QEvent::Resize)
        PlaceOverlays();
    return QWidget::eventFilter(watched, event);
}

} // namespace grid_detail

// ---------------------------------------------------------------------------------------------

using grid_detail::SheetView;

GridCtrl::GridCtrl(GridModel& model, QWidget* parent, int id) : QWidget(parent), model_(model), id_(id) {
    setObjectName(QStringLiteral("item%1").arg(id));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    bottom->addWidget(tabs_);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        // RebuildTabs changes the current tab as well, and its changes must not reach the model as
        // a choice of the user.
        if (syncingTabs_ || i < 0)
            return;
        model_.OnTabSelected(tabs_->tabData(i).toInt());
    });
    // The model can report changes from here on, and GridChanged uses stack_ and tabs_, so both
    // have to exist first.
    model_.SetObserver(this);
    model_.Create();
    RebuildSheets();
    RebuildTabs();
}

GridCtrl::~GridCtrl() {
    // The model is held by reference and is not deleted here, so it must not keep calling a
    // control that is gone.
    model_.SetObserver(nullptr);
}

SheetView* GridCtrl::View(int sheet) const {
    if (sheet < 0 || sheet >= static_cast<int>(sheets_.size()))
        return nullptr;
    return sheets_[static_cast<std::size_t>(sheet)];
}

void GridCtrl::RebuildSheets() {
    const int n = model_.GetNumberSheets();
    // Views are added and removed at the end, because a view's sheet number is fixed when it is
    // made and has to equal its place in sheets_.
    while (static_cast<int>(sheets_.size()) > n) {
        SheetView* v = sheets_.back();
        sheets_.pop_back();
        stack_->removeWidget(v);
        delete v;
    }
    while (static_cast<int>(sheets_.size()) < n) {
        auto* v = new SheetView(*this, static_cast<int>(sheets_.size()), stack_);
        sheets_.push_back(v);
        stack_->addWidget(v);
    }
    stack_->setCurrentIndex(model_.GetSheetNumber());
}

void GridCtrl::RebuildTabs() {
    syncingTabs_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    for (const GridTab& t : model_.GetTabs()) {
        const int i = tabs_->addTab(QString::fromStdString(t.label));
        tabs_->setTabData(i, t.id);
    }
    // A tab is matched by the id in its data, not by its place, so tabs may stand in another order
    // than the sheets.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabData(i).toInt() == model_.GetSheetNumber())
            tabs_->setCurrentIndex(i);
    tabs_->setVisible(tabs_->count() > 0);
    if (model_.GetTabWidth() > 0)
        tabs_->setFixedWidth(model_.GetTabWidth());
    else
        tabs_->setMaximumWidth(QWIDGETSIZE_MAX);
    syncingTabs_ = false;
}

void GridCtrl::GridChanged(Change what, int sheet, int col, int row) {
    // Sheets, tabs and the current sheet concern the whole control and are dealt with before the
    // view is looked up. Of the other notices, one for a sheet without a view is dropped.
    if (what == Change::Sheets) {
        RebuildSheets();
        return;
    }
    if (what == Change::Tabs) {
        RebuildTabs();
        return;
    }
    if (what == Change::CurrentSheet) {
        stack_->setCurrentIndex(model_.GetSheetNumber());
        RebuildTabs();
        return;
    }
    SheetView* v = View(sheet);
    if (!v)
        return;
    switch (what) {
    case Change::Cell: {
        // A joined cell repaints as one.
        const GridRange j = model_.GetJoinRange(col, row);
        v->Model().CellChanged(j.startCol, j.startRow);
        break;
    }
    case Change::Row:
        v->Model().RowChanged(row);
        break;
    case Change::Sheet:
        v->Model().AllChanged();
        for (QTableView* t : v->findChildren<QTableView*>())
            t->viewport()->update();
        v->Body()->viewport()->update();
        break;
    case Change::Counts:
    case Change::DefaultSizes:
        v->ApplyAll();
        break;
    case Change::ColumnWidth:
        v->ApplyColumnWidth(col);
        break;
    case Change::RowHeight:
        v->ApplyRowHeight(row);
        break;
    case Change::Joins:
        v->ApplySpans();
        break;
    case Change::Locks:
        v->ApplyLocks();
        break;
    case Change::Selection:
        v->ApplySelectionMode();
        break;
    case Change::CurrentCell:
        if (!v->Syncing())
            v->ApplyCurrentCell();
        break;
    default:
        break;
    }
}

QTableView* GridCtrl::SheetTable(int sheet) const {
    SheetView* v = View(sheet);
    return v ? v->Body() : nullptr;
}

QTableView* GridCtrl::TableFor(int col, int row, QRect* rect) const {
    SheetView* v = View(model_.GetSheetNumber());
    if (!v || !model_.IsCellInSheet(col, row))
        return nullptr;
    QTableView* t = v->TableFor(col, row);
    if (rect)
        *rect = t->visualRect(v->Model().index(row + 1, col + 1));
    return t;
}

QWidget* GridCtrl::Editor() const {
    SheetView* v = View(model_.GetSheetNumber());
    if (!v || editSheet_ < 0)
        return nullptr;
    return v->findChild<QLineEdit*>();
}

// Taking the focus away is enough: the delegate's base class commits and closes an editor that
// loses it, which leads to SheetTable::closeEditor and EditorClosed.
void GridCtrl::CommitEditor() {
    if (QWidget* e = Editor())
        e->clearFocus();
}

void GridCtrl::GridStartEdit(int sheet, int col, int row, int key) {
    SheetView* v = View(sheet);
    if (!v)
        return;
    v->ApplyCurrentCell();
    // The editor opens in the table that shows the cell; in the body it would lie under an overlay
    // when the cell is locked.
    QTableView* t = v->TableFor(col, row);
    const QModelIndex index = v->Model().index(row + 1, col + 1);
    editSheet_ = sheet;
    editCol_ = col;
    editRow_ = row;
    // Set before edit(), which calls setEditorData and so reads the key through PendingKey, and
    // cleared right after so that a later edit does not type it again.
    pendingKey_ = key;
    t->setCurrentIndex(index);
    t->edit(index);
    pendingKey_ = 0;
    if (auto* e = t->findChild<QLineEdit*>()) {
        e->setFocus(Qt::OtherFocusReason);
        // The view selects the editor's text; a typed key goes on from the end instead.
        if (key > 0) {
            e->deselect();
            e->end(false);
        }
    }
}

void GridCtrl::EditorClosed(const QString& text, bool cancelled, bool next) {
    if (editSheet_ < 0 || finishing_)
        return;
    const int sheet = editSheet_, col = editCol_, row = editRow_;
    // Cleared before FinishEdit, so a second close of the same editor finds nothing to finish.
    // Text typed on a sheet that is no longer current is dropped.
    editSheet_ = -1;
    if (model_.GetSheetNumber() != sheet)
        return;
    finishing_ = true;
    model_.FinishEdit(col, row, text.toStdString(), cancelled);
    finishing_ = false;
    if (!next || cancelled)
        return;
    // After Tab the next cell to the right is proposed, (3, 5) after (2, 5). OnEditContinue may
    // change it through the pointers or stop with 0, and the cell it leaves is checked against the
    // sheet before editing goes on.
    int newCol = col + 1, newRow = row;
    if (model_.OnEditContinue(col, row, &newCol, &newRow) != 0 && model_.IsCellInSheet(newCol, newRow) &&
        newCol >= 0 && newRow >= 0)
        model_.StartEdit(newCol, newRow, 0);
}

void GridCtrl::RunMenu(int col, int row, int section, const QPoint& globalPos) {
    if (!model_.StartMenu(col, row, section))
        return;
    QMenu menu(this);
    for (const GridMenuItem& item : model_.GetMenuItems())
        menu.addAction(QString::fromStdString(item.text))->setData(item.id);
    QAction* chosen = menu.exec(globalPos);
    if (chosen)
        model_.OnMenuCommand(col, row, section, chosen->data().toInt());
}

void GridCtrl::OpenDropList(int sheet, int col, int row) {
    SheetView* v = View(sheet);
    if (!v || model_.GetSheetNumber() != sheet)
        return;
    const GridCell cell = model_.GetShownCell(sheet, col, row);
    const std::vector<std::string> lines = GridModel::OptionLines(cell.label);
    QTableView* t = v->TableFor(col, row);
    auto* list = new grid_detail::DropList(t->viewport());
    list->setObjectName(QStringLiteral("dropList"));
    for (const std::string& line : lines)
        list->addItem(QString::fromStdString(line));
    const auto found = std::find(lines.begin(), lines.end(), cell.text);
    list->setCurrentIndex(found == lines.end() ? -1 : static_cast<int>(found - lines.begin()));
    list->setGeometry(t->visualRect(v->Model().index(row + 1, col + 1)));
    list->setFont(FontFor(cell.font >= 0 ? cell.font : model_.SheetAt(sheet).defFont));
    connect(list, &QComboBox::activated, this, [this, col, row](int i) { model_.ChooseOption(col, row, i); });
    list->show();
    list->showPopup();
}

QFont GridCtrl::FontFor(int index) const {
    const GridFont* f = model_.GetFont(index);
    if (!f)
        return font();
    QString family = QString::fromStdString(f->face);
    if (f->charset == 128) {
        // Texts in the Japanese character set: a family that has the glyphs, a serif one first.
        static const QString japanese = [] {
            const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
            for (const QString& name : families)
                if (name.contains(QStringLiteral("Mincho")) || name.contains(QStringLiteral("Serif")))
                    return name;
            return families.isEmpty() ? QString() : families.front();
        }();
        if (!japanese.isEmpty())
            family = japanese;
    }
    QFont font(family);
    // Qt refuses a pixel size of 0 or less. A height of 0 becomes 1 and a weight of 0 becomes 100.
    font.setPixelSize(std::max(1, f->height));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(f->weight, 100, 900)));
    return font;
}

// ---- Printing ----

int GridCtrl::PrintSheet(QPrinter& printer, int sheet) {
    // A negative number means the current sheet. The result is the number of pages, 0 when the
    // sheet does not exist or the printer cannot start.
    if (sheet < 0)
        sheet = model_.GetSheetNumber();
    if (sheet >= model_.GetNumberSheets())
        return 0;
    const GridModel::Sheet& s = model_.SheetAt(sheet);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // Sheet sizes are taken as pixels at 96 per inch. A 600 dpi printer gives 6.25, and a page
    // 4800 dots wide has room for 768 of them.
    const double scale = printer.resolution() / 96.0;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int pageW = std::max(1, static_cast<int>(page.width() / scale));
    const int pageH = std::max(1, static_cast<int>(page.height() / scale));
    const int headW = s.ColWidth(-1), headH = s.RowHeight(-1);

    // Columns and rows cut into pages that fit beside the headings.
    const auto cut = [](int count, int room, const std::function<int(int)>& size) {
        std::vector<std::pair<int, int>> parts;
        int start = 0;
        while (start < count) {
            int used = 0, end = start;
            // The first item of a part is taken even when it is larger than the room, or the outer
            // loop would never advance. Sizes 100, 100 and 100 in a room of 250 give the parts 0
            // to 2 and 2 to 3, end excluded.
            while (end < count && (end == start || used + size(end) <= room))
                used += size(end++);
            parts.emplace_back(start, end);
            start = end;
        }
        // An empty sheet still gets one part, so its headings are printed.
        if (parts.empty())
            parts.emplace_back(0, 0);
        return parts;
    };
    const auto colParts = cut(s.cols, pageW - headW, [&s](int c) { return s.ColWidth(c); });
    const auto rowParts = cut(s.rows, pageH - headH, [&s](int r) { return s.RowHeight(r); });

    const std::vector<GridRange>& joins = model_.GetJoins(sheet);
    const auto joinAt = [&joins](int c, int r) -> const GridRange* {
        for (const GridRange& j : joins)
            if (j.Contains(c, r))
                return &j;
        return nullptr;
    };
    int pages = 0;
    for (const auto& [r0, r1] : rowParts) {
        for (const auto& [c0, c1] : colParts) {
            if (pages > 0)
                printer.newPage();
            ++pages;
            painter.save();
            painter.scale(scale, scale);
            // xs[0] is the heading's left edge, xs[1] that of the first column on the page, and
            // the last entry the right edge. With columns 3 to 5 on the page, a join over 2 to 7
            // is cut to xs[1] and xs[4]. ys does the same for rows.
            std::vector<int> xs{0, headW}, ys{0, headH};
            for (int c = c0; c < c1; ++c)
                xs.push_back(xs.back() + s.ColWidth(c));
            for (int r = r0; r < r1; ++r)
                ys.push_back(ys.back() + s.RowHeight(r));
            // Edges of column c (row r) on this page, -1 the heading, clipped to the page's part.
            const auto left = [&](int c) { return c < 0 ? 0 : xs[static_cast<std::size_t>(std::max(c, c0) - c0 + 1)]; };
            const auto right = [&](int c) { return c < 0 ? headW : xs[static_cast<std::size_t>(std::min(c, c1 - 1) - c0 + 2)]; };
            const auto top = [&](int r) { return r < 0 ? 0 : ys[static_cast<std::size_t>(std::max(r, r0) - r0 + 1)]; };
            const auto bottom = [&](int r) { return r < 0 ? headH : ys[static_cast<std::size_t>(std::min(r, r1 - 1) - r0 + 2)]; };
            // The cell (c, r) drawn over columns c .. c2 and rows r .. r2.
            const auto draw = [&](int c, int r, int c2, int r2) {
                grid_detail::CellLook look;
                look.cell = model_.GetShownCell(sheet, c, r);
                look.kind = model_.KindOfType(look.cell.type);
                look.heading = c < 0 || r < 0;
                look.font = FontFor(look.cell.font >= 0 ? look.cell.font : s.defFont);
                // QRect corners are inclusive, hence the -1. The outline drawn afterwards reaches
                // one unit further and so falls on the neighbour's first line.
                const QRect rect(QPoint(left(c), top(r)), QPoint(right(c2) - 1, bottom(r2) - 1));
                grid_detail::DrawGridCell(painter, rect, look);
                painter.setPen(QColor(160, 160, 160));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect);
            };
            draw(-1, -1, -1, -1);
            for (int c = c0; c < c1; ++c)
                draw(c, -1, c, -1);
            for (int r = r0; r < r1; ++r)
                draw(-1, r, -1, r);
            for (int r = r0; r < r1; ++r) {
                for (int c = c0; c < c1; ++c) {
                    // A join is drawn when the loop meets its first cell on this page, with the
                    // content of the join's own first cell. Split over two pages, it appears on
                    // both, cut at the edge.
                    const GridRange* j = joinAt(c, r);
                    if (!j)
                        draw(c, r, c, r);
                    else if (c == std::max(j->startCol, c0) && r == std::max(j->startRow, r0))
                        draw(j->startCol, j->startRow, j->endCol, j->endRow); // once, from its first cell here
                }
            }
            painter.restore();
        }
    }
    painter.end();
    return pages;
}

bool GridCtrl::Print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Cancelling and a print that produced no page both give false.
    return PrintSheet(printer) > 0;
}

} // namespace platform
