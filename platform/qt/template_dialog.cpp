/*
 * Ties a dialog built from its template to the data exchange by looking widgets up by id. DoModal
 * fills the controls through OnInitDialog and UpdateData(false), then runs the event loop. OK
 * arrives as accept, passes through OnOK and UpdateData(true), and reaches EndDialog only when the
 * exchange succeeds, while reject goes straight through OnCancel. Both directions run the same
 * DoDataExchange, so a control needs listing only once.
 */
#include "platform/qt/template_dialog.h"

#include "platform/prompt.h"
#include "platform/qt/app.h"
#include "platform/qt/resources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace platform {

std::string WidgetControls::Text(int id) const {
    QWidget* w = DialogItem(host_, id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text().toStdString();
    // A multi-line edit's lines end in "\r\n", as the program writes them.
    if (auto* lines = qobject_cast<QPlainTextEdit*>(w))
        return lines->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText().toStdString();
    // A missing id or another kind of widget reads like an empty control, so the caller can't tell
    // them apart.
    return {};
}

void WidgetControls::SetText(int id, const std::string& text) {
    QWidget* w = DialogItem(host_, id);
    const QString t = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(t);
        // Setting the text leaves the cursor at its end, which would show only the tail of a long
        // value.
        edit->setCursorPosition(0);
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(w)) {
        // Reverses the conversion in Text: "a\r\nb" is shown as two lines and reads back as
        // "a\r\nb".
        lines->setPlainText(QString(t).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(t);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(t);
    }
}

int WidgetControls::Check(int id) const {
    auto* box = qobject_cast<QCheckBox*>(DialogItem(host_, id));
    if (!box)
        return 0;
    return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
}

void WidgetControls::SetCheck(int id, int state) {
    if (auto* box = qobject_cast<QCheckBox*>(DialogItem(host_, id))) {
        // The third state stays enabled afterwards, so the user's clicks can reach it again even
        // after a later call with 0 or 1.
        if (state == 2)
            box->setTristate(true);
        box->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

int WidgetControls::ListIndex(int id) const {
    auto* combo = qobject_cast<QComboBox*>(DialogItem(host_, id));
    return combo ? combo->currentIndex() : -1;
}

void WidgetControls::SetListIndex(int id, int index) {
    // An index outside the list clears the selection: with three entries, 2 picks the last and 3
    // picks none.
    if (auto* combo = qobject_cast<QComboBox*>(DialogItem(host_, id)))
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void WidgetControls::LimitText(int id, int characters) {
    if (auto* edit = qobject_cast<QLineEdit*>(DialogItem(host_, id)))
        edit->setMaxLength(characters > 0 ? characters : 32767);
}

bool ExchangeWithControls(QWidget& host, bool save, const std::function<void(DataExchange&)>& exchange) {
    WidgetControls controls(host);
    DataExchange dx(controls, save);
    exchange(dx);
    if (dx.Ok())
        return true;
    // The focus moves only after the prompt has returned, so that the prompt's own window doesn't
    // take it away again.
    MessageBox(dx.Prompt(), PromptButtons::Ok, PromptIcon::Warning);
    if (QWidget* w = DialogItem(host, dx.FailedControl())) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
    }
    return false;
}

TemplateDialog::TemplateDialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (!BuildDialog(*this, templateId))
        return;
    // Buttons 1 and 2 reach accept and reject; every other button is the dialog's own command.
    for (const DialogControl& c : Resources().Tables().Dialog(templateId)->controls) {
        if ((c.kind != "PUSHBUTTON" && c.kind != "DEFPUSHBUTTON") || c.id == 1 || c.id == 2)
            continue;
        if (auto* button = qobject_cast<QPushButton*>(Item(c.id))) {
            // The id is copied because the connection outlives the loop's reference. The click
            // comes after construction, so it reaches a derived class's OnCommand.
            const int id = c.id;
            connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        }
    }
}

// The window flags are passed along with the new owner, since setParent without them would turn
// the dialog into an embedded child widget.
int TemplateDialog::DoModal() {
    // A dialog without an owner stays above the program's windows.
    if (!parentWidget())
        if (QWidget* owner = DialogOwner())
            setParent(owner, windowFlags());
    OnInitDialog();
    return exec();
}

bool TemplateDialog::UpdateData(bool save) {
    return ExchangeWithControls(*this, save, [this](DataExchange& dx) { DoDataExchange(dx); });
}

void TemplateDialog::EndDialog(int result) {
    done(result);
}

void TemplateDialog::DoDataExchange(DataExchange&) {}

QWidget* TemplateDialog::Item(int id) {
    return DialogItem(*this, id);
}

std::string TemplateDialog::ItemText(int id) {
    return WidgetControls(*this).Text(id);
}

void TemplateDialog::SetItemText(int id, const std::string& text) {
    WidgetControls(*this).SetText(id, text);
}

// An override that fills combo boxes must do so before calling this, or SetListIndex finds the
// lists empty and selects nothing.
void TemplateDialog::OnInitDialog() {
    UpdateData(false);
}

void TemplateDialog::OnOK() {
    if (UpdateData(true))
        EndDialog(1);
}

void TemplateDialog::OnCancel() {
    EndDialog(2);
}

void TemplateDialog::OnCommand(int) {}

// EndDialog closes through done, not accept; an OnOK override that called accept would recurse.
void TemplateDialog::accept() {
    OnOK();
}

// Qt sends Escape and the close box here too, so an OnCancel override that doesn't call EndDialog
// keeps the dialog open.
void TemplateDialog::reject() {
    OnCancel();
}

} // namespace platform
