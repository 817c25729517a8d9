// The grid control's cells: painting by cell type, the in-place editor and the mouse messages of
// the cell types.
#include "platform/qt/grid_ctrl.h"
#include "platform/qt/grid_ctrl_parts.h"
#include "platform/qt/resources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QValidator>

#include <algorithm>

namespace platform::grid_detail {

namespace {

constexpr int kMargin = 2;
constexpr int kBoxSize = 13;

QColor ToColor(ColorRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Left and vertically centred unless a bit says otherwise. The later test wins where bits clash:
// right with centre gives centre, top with bottom gives bottom.
Qt::Alignment ToAlignment(int a) {
    Qt::Alignment h = Qt::AlignLeft;
    if (a & kGridAlignRight)
        h = Qt::AlignRight;
    if (a & kGridAlignCenter)
        h = Qt::AlignHCenter;
    Qt::Alignment v = Qt::AlignVCenter;
    if (a & kGridAlignTop)
        v = Qt::AlignTop;
    if (a & kGridAlignBottom)
        v = Qt::AlignBottom;
    return h | v;
}

// A raised or sunken frame inside the rectangle.
void Bevel(QPainter& p, const QRect& r, bool sunken) {
    const QColor light(255, 255, 255), dark(128, 128, 128);
    p.setPen(sunken ? dark : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(sunken ? light : dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void Triangle(QPainter& p, const QRect& r, bool up) {
    const int w = std::max(3, std::min(r.width(), r.height()) / 2);
    const QPointF c = QRectF(r).center();
    QPainterPath path;
    const double h = w / 2.0;
    if (up) {
        path.moveTo(c.x() - h, c.y() + h / 2);
        path.lineTo(c.x() + h, c.y() + h / 2);
        path.lineTo(c.x(), c.y() - h / 2);
    } else {
        path.moveTo(c.x() - h, c.y() - h / 2);
        path.lineTo(c.x() + h, c.y() - h / 2);
        path.lineTo(c.x(), c.y() + h / 2);
    }
    path.closeSubpath();
    p.fillPath(path, QColor(0, 0, 0));
}

void Button(QPainter& p, const QRect& r) {
    p.fillRect(r, QColor(224, 224, 224));
    Bevel(p, r, false);
}

// Finds the option a radio cell's text stands for: a line equal to the text comes first, then a
// text of digits read as a zero-based index, else -1. With the lines "5" and "7", the text "7"
// gives 1 by match and "0" gives 0 by number. The number is not checked against the line count, so
// the caller has to cope with an index past the end.
int OptionIndex(const GridCell& cell, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == cell.text)
            return static_cast<int>(i);
    const std::string& t = cell.text;
    // Cutting to six digits keeps std::stoi within int, as the largest result is 999999; the tests
    // for empty text and digits keep it from throwing.
    if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::stoi(t.substr(0, 6));
    return -1;
}

} // namespace

// Painting and mouse handling both take the button's place from here, so a change moves the
// picture and the clickable area together. The width follows the height between 8 and 18: a cell
// 12 high gets 12, one 30 high gets 18. Other kinds get an empty rectangle, which contains no
// point.
QRect CellButtonRect(const QRect& cell, GridCellKind kind) {
    if (kind != GridCellKind::DropList && kind != GridCellKind::Ellipsis && kind != GridCellKind::SpinButton)
        return {};
    const int w = std::min(18, std::max(8, cell.height()));
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

// Paints one cell for the screen (CellDelegate::paint) and for paper (GridCtrl::PrintSheet), so
// nothing here may depend on a table. The order counts: background, then content by kind, then the
// frame of the current cell on top.
void DrawGridCell(QPainter& p, const QRect& rect, const CellLook& look) {
    const GridCell& c = look.cell;
    p.save();
    p.setClipRect(rect);
    QColor back = ToColor(c.backColor);
    if (look.selected && !look.heading) {
        const QColor h = QApplication::palette().color(QPalette::Highlight);
        // Two parts highlight to three parts cell colour, so the cell's own colour still shows
        // through a selection. A channel of 255 under a highlight of 0 becomes 153.
        back = QColor((back.red() * 3 + h.red() * 2) / 5, (back.green() * 3 + h.green() * 2) / 5,
                      (back.blue() * 3 + h.blue() * 2) / 5);
    }
    p.fillRect(rect, back);
    p.setFont(look.font);
    p.setPen(ToColor(c.textColor));
    QRect text = rect.adjusted(kMargin, 0, -kMargin, 0);
    const QString s = QString::fromStdString(c.text);
    int flags = static_cast<int>(ToAlignment(c.alignment));
    if (c.typeEx & kGridStyleMultiLine && look.kind == GridCellKind::Normal)
        flags |= Qt::TextWordWrap;

    switch (look.kind) {
    case GridCellKind::Button:
        Bevel(p, rect.adjusted(0, 0, -1, -1), false);
        if (c.picture) {
            const QPixmap picture = Resources().Bitmap(c.picture);
            if (!picture.isNull()) {
                // The picture is scaled into a square of its own height, cut down to leave 2
                // pixels above and below. A 32 high picture in a 20 high cell is drawn 16 by 16,
                // and the text starts to its right.
                const int side = std::max(1, std::min(rect.height() - 4, picture.height()));
                const QRect at(rect.left() + kMargin, rect.top() + (rect.height() - side) / 2, side, side);
                p.drawPixmap(at, picture);
                text.setLeft(at.right() + kMargin);
            }
        }
        p.setPen(ToColor(c.textColor));
        p.drawText(text, flags, s);
        break;
    case GridCellKind::CheckBox: {
        QRect box(rect.left() + kMargin + 1, rect.top() + (rect.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
        // The box moves to the middle when the alignment style is off or the centre is asked for,
        // unless both a label and the caption style are there. In a cell 60 wide it then starts 23
        // from the left.
        if (!(c.typeEx & kGridStyleCheckUseAlign) || (c.alignment & kGridAlignCenter))
            if (c.label.empty() || !(c.typeEx & kGridStyleCheckCaption))
                box.moveLeft(rect.left() + (rect.width() - kBoxSize) / 2);
        p.fillRect(box, QColor(255, 255, 255));
        p.setPen(QColor(0, 0, 0));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        // The text "1" alone counts as ticked; "01" or "true" shows an empty box.
        if (c.text == "1") {
            QPen pen(QColor(0, 0, 0), 2);
            p.setPen(pen);
            p.drawLine(box.left() + 3, box.center().y(), box.center().x() - 1, box.bottom() - 3);
            p.drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 2, box.top() + 3);
        }
        p.setPen(ToColor(c.textColor));
        QRect caption = rect.adjusted(box.right() - rect.left() + 4, 0, -kMargin, 0);
        p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(c.label));
        break;
    }
    case GridCellKind::DropList:
    case GridCellKind::Ellipsis:
    case GridCellKind::SpinButton: {
        const QRect b = CellButtonRect(rect, look.kind);
        p.drawText(text.adjusted(0, 0, -b.width(), 0), flags, s);
        if (look.kind == GridCellKind::SpinButton) {
            const QRect up(b.left(), b.top(), b.width(), b.height() / 2);
            // The lower half takes the odd pixel: a button 21 high splits into 10 and 11.
            // CellDelegate::editorEvent divides the height the same way to tell up from down.
            const QRect down(b.left(), up.bottom() + 1, b.width(), b.height() - up.height());
            Button(p, up.adjusted(0, 0, -1, -1));
            Button(p, down.adjusted(0, 0, -1, -1));
            Triangle(p, up, true);
            Triangle(p, down, false);
        } else {
            Button(p, b.adjusted(0, 0, -1, -1));
            if (look.kind == GridCellKind::DropList) {
                Triangle(p, b, false);
            } else {
                p.setPen(QColor(0, 0, 0));
                p.drawText(b, Qt::AlignCenter, QStringLiteral("..."));
            }
        }
        break;
    }
    case GridCellKind::Radio: {
        const std::vector<std::string> lines = GridModel::OptionLines(c.label);
        const int n = std::max<int>(1, static_cast<int>(lines.size()));
        const int chosen = OptionIndex(c, lines);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
            // Multiplying before dividing spreads the rounding, so the lines fill the cell with no
            // gap. Three options in a height of 50 start at 0, 16 and 33 and end at 50.
            const int top = rect.top() + rect.height() * i / n;
            const int bottom = rect.top() + rect.height() * (i + 1) / n;
            const QRect line(rect.left(), top, rect.width(), bottom - top);
            const QRect dot(line.left() + kMargin + 1, line.center().y() - 5, 11, 11);
            p.setPen(QColor(0, 0, 0));
            p.setBrush(QColor(255, 255, 255));
            p.drawEllipse(dot);
            if (i == chosen) {
                p.setBrush(QColor(0, 0, 0));
                p.drawEllipse(dot.adjusted(3, 3, -3, -3));
            }
            p.setBrush(Qt::NoBrush);
            p.setPen(ToColor(c.textColor));
            p.drawText(line.adjusted(dot.width() + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(lines[static_cast<std::size_t>(i)]));
        }
        break;
    }
    case GridCellKind::Slider: {
        const int y = rect.center().y();
        // The inset of 6 pixels at both ends has to agree with CellDelegate::DragTo, or the thumb
        // would not land under the mouse.
        const QRect groove(rect.left() + 6, y - 2, std::max(1, rect.width() - 12), 4);
        p.fillRect(groove, QColor(160, 160, 160));
        const int pos = std::clamp(std::atoi(c.text.c_str()), 0, 100);
        const int x = groove.left() + groove.width() * pos / 100;
        const QRect thumb(x - 4, rect.top() + 3, 8, std::max(4, rect.height() - 6));
        Button(p, thumb);
        break;
    }
    case GridCellKind::Normal:
        if (look.heading) {
            Bevel(p, rect.adjusted(0, 0, -1, -1), false);
            p.setPen(ToColor(c.textColor));
        }
        p.drawText(text, flags, s);
        break;
    }
    if (look.current) {
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

// ---------------------------------------------------------------------------------------------

namespace {

// The mask of the cell: '9' and '#' a digit, others themselves.
class MaskValidator : public QValidator {
public:
    MaskValidator(std::string mask, QObject* parent) : QValidator(parent), mask_(std::move(mask)) {}
    // QLineEdit drops a keystroke that would make the text Invalid. There is no Intermediate
    // answer, so a half-typed text has to pass GridMaskAccepts as well or it could not be typed at
    // all.
    State validate(QString& input, int&) const override {
        return GridMaskAccepts(mask_, input.toStdString()) ? Acceptable : Invalid;
    }

private:
    std::string mask_;
};

// The table's column 0 holds the side headings, so sheet column 0 is table column 1 and a heading
// comes out as -1. SheetRow does the same for the top headings.
int SheetCol(const QModelIndex& index) {
    return index.column() - 1;
}
int SheetRow(const QModelIndex& index) {
    return index.row() - 1;
}

} // namespace

// Collects what DrawGridCell needs. The cell is fetched first because its type decides the kind,
// and its font, unless negative, goes before the sheet's default.
CellLook CellDelegate::Look(const QModelIndex& index, const QStyleOptionViewItem& option) const {
    GridModel& grid = ctrl_.Model();
    CellLook look;
    const int col = SheetCol(index), row = SheetRow(index);
    look.cell = grid.GetShownCell(sheet_, col, row);
    look.kind = grid.KindOfType(look.cell.type);
    look.heading = col < 0 || row < 0;
    const int font = look.cell.font >= 0 ? look.cell.font : grid.SheetAt(sheet_).defFont;
    look.font = ctrl_.FontFor(font);
    look.selected = (option.state & QStyle::State_Selected) != 0;
    look.current = (option.state & QStyle::State_HasFocus) != 0 && !look.heading;
    return look;
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    DrawGridCell(*painter, option.rect, Look(index, option));
}

// The editor is a QLineEdit whatever the cell type: setEditorData and SheetTable::closeEditor cast
// to that type, and GridCtrl looks the editor up by it, so they would not recognise another
// widget.
QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    GridModel& grid = ctrl_.Model();
    const GridCell cell = grid.GetShownCell(sheet_, SheetCol(index), SheetRow(index));
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    const int font = cell.font >= 0 ? cell.font : grid.SheetAt(sheet_).defFont;
    edit->setFont(ctrl_.FontFor(font));
    if (!cell.mask.empty()) {
        edit->setValidator(new MaskValidator(cell.mask, edit));
        edit->setMaxLength(static_cast<int>(cell.mask.size()));
    }
    return edit;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // Filled once: a repaint of the cell while the user types must not put the old text back.
    if (!edit || edit->property("kelmuFilled").toBool())
        return;
    edit->setProperty("kelmuFilled", true);
    // A key above 0 means that typing opened the editor: GridCtrl::GridStartEdit holds it while
    // the view creates the editor. The key replaces the old text, so 65 starts the cell with "A",
    // unless the mask refuses it. Otherwise the shown text is loaded and selected.
    const int key = ctrl_.PendingKey();
    if (key > 0) {
        const QString typed = QString(QChar(static_cast<char16_t>(key)));
        edit->setText(QString());
        if (!edit->validator() || GridMaskAccepts(ctrl_.Model().GetShownCell(sheet_, SheetCol(index), SheetRow(index)).mask,
                                                  typed.toStdString()))
            edit->setText(typed);
        edit->setCursorPosition(edit->text().size());
    } else {
        edit->setText(QString::fromStdString(ctrl_.Model().GetShownCell(sheet_, SheetCol(index), SheetRow(index)).text));
        edit->selectAll();
    }
}

void CellDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // The text reaches the model when the editor closes (SheetTable::closeEditor), with the
    // cancelled flag the close brings.
}

void CellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const {
    editor->setGeometry(option.rect.adjusted(1, 1, -1, -1));
}

// Sees the keys of the open editor before the editor does. A printable key goes to OnEditVerify,
// and 0 from it swallows the key. Other keys, and those with Ctrl or Alt, go to the base class,
// which ends the edit on Enter, Tab or Escape.
bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            GridModel& grid = ctrl_.Model();
            if (grid.OnEditVerify(grid.GetCurrentCol(), grid.GetCurrentRow(), text.at(0).unicode()) == 0)
                return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// Turns a mouse position into 0 to 100 along the groove painted by DrawGridCell. In a cell 112
// wide the groove is 100, so 56 from the left edge gives 50. Without a slider in hand, or with no
// groove left to divide by, nothing moves.
void CellDelegate::DragTo(const QPoint& pos) {
    if (sliderCol_ < 0 || sliderRect_.width() <= 12)
        return;
    const int position = (pos.x() - sliderRect_.left() - 6) * 100 / (sliderRect_.width() - 12);
    ctrl_.Model().MoveSlider(sliderCol_, sliderRow_, std::clamp(position, 0, 100));
}

// Handles the left button for the cell types that react to a click. True tells the view that the
// event was used; false leaves it to the view, as for plain cells, headings and the text beside a
// cell button.
bool CellDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const int col = SheetCol(index), row = SheetRow(index);
    if (col < 0 || row < 0)
        return false;
    GridModel& grid = ctrl_.Model();
    // Calls such as NotifyCellType take a column and row but no sheet, so they fit the model's
    // current sheet alone.
    if (grid.GetSheetNumber() != sheet_)
        return false;
    const GridCell cell = grid.GetShownCell(sheet_, col, row);
    const GridCellKind kind = grid.KindOfType(cell.type);
    const QPoint pos = mouse->position().toPoint();
    const bool press = type == QEvent::MouseButtonPress;
    const QRect button = CellButtonRect(option.rect, kind);
    switch (kind) {
    case GridCellKind::Button:
        if (press) {
            grid.NotifyCellType(col, row, kGridButtonDown);
        } else if (option.rect.contains(pos)) {
            grid.NotifyCellType(col, row, kGridButtonUp);
            grid.NotifyCellType(col, row, kGridButtonClick);
        }
        return true;
    case GridCellKind::CheckBox:
        if (!press)
            grid.ToggleCheck(col, row);
        return true;
    case GridCellKind::DropList:
        if (!button.contains(pos))
            return false;
        if (!press)
            ctrl_.OpenDropList(sheet_, col, row);
        return true;
    case GridCellKind::Ellipsis:
        if (!button.contains(pos))
            return false;
        if (!press)
            grid.NotifyCellType(col, row, kGridButtonClick);
        return true;
    case GridCellKind::SpinButton:
        if (!button.contains(pos))
            return false;
        if (press)
            grid.NotifyCellType(col, row, pos.y() < button.top() + button.height() / 2 ? kGridSpinUp : kGridSpinDown);
        return true;
    case GridCellKind::Radio: {
        if (!press)
            return true;
        const int n = static_cast<int>(GridModel::OptionLines(cell.label).size());
        // Maps the height within the cell to an option: 45 down in a cell 60 high with 3 options
        // gives 45 * 3 / 60 = 2. The clamp covers a position outside the cell, and n above 0 keeps
        // its bounds in order.
        if (n > 0 && option.rect.height() > 0)
            grid.ChooseOption(col, row, std::clamp((pos.y() - option.rect.top()) * n / option.rect.height(), 0, n - 1));
        return true;
    }
    case GridCellKind::Slider:
        if (press) {
            // The cell and its rectangle are kept because the moves that follow come from
            // SheetTable::mouseMoveEvent with a position alone. DragTo is called at once, so a
            // plain click moves the thumb too.
            sliderCol_ = col;
            sliderRow_ = row;
            sliderRect_ = option.rect;
            DragTo(pos);
        } else {
            EndDrag();
        }
        return true;
    case GridCellKind::Normal:
        break;
    }
    return false;
}

} // namespace platform::grid_detail
