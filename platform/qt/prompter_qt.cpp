/*
 * Turns a PromptRequest into a modal QMessageBox and the button pressed back into a PromptAnswer.
 * Small mapping functions translate icon, buttons and default, and Ask applies them before exec
 * blocks for the answer. InstallQtPrompter registers the one instance that serves such requests.
 */
#include "platform/qt/prompter_qt.h"

#include "platform/qt/app.h"

#include <QApplication>

namespace platform {

namespace {

QMessageBox::StandardButton ButtonOf(PromptAnswer a) {
    switch (a) {
    case PromptAnswer::Ok:
        return QMessageBox::Ok;
    case PromptAnswer::Cancel:
        return QMessageBox::Cancel;
    case PromptAnswer::Yes:
        return QMessageBox::Yes;
    case PromptAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton FirstButton(PromptButtons b) {
    return b == PromptButtons::YesNo || b == PromptButtons::YesNoCancel ? QMessageBox::Yes : QMessageBox::Ok;
}

QMessageBox::Icon IconOf(PromptIcon i) {
    switch (i) {
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QMessageBox::StandardButtons ButtonsFor(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return QMessageBox::Ok;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton DefaultButtonFor(const PromptRequest& request) {
    const QMessageBox::StandardButton wanted = ButtonOf(request.defaultAnswer);
    // A default the box does not show gives way to its first button: No asked of an OkCancel box
    // becomes Ok, while No asked of a YesNo box stays No.
    return ButtonsFor(request.buttons).testFlag(wanted) ? wanted : FirstButton(request.buttons);
}

PromptAnswer QtPrompter::Ask(const PromptRequest& request) {
    QMessageBox box(IconOf(request.icon),
                    QString::fromStdString(request.caption.empty() ? std::string("Kelmu") : request.caption),
                    QString::fromStdString(request.text), ButtonsFor(request.buttons),
                    request.topmost ? nullptr : DialogOwner());
    // QMessageBox would otherwise detect markup by itself and render a text that looks like HTML
    // as rich text.
    box.setTextFormat(Qt::PlainText);
    // Must come before exec, because changing window flags hides a widget that is already visible.
    // Such a box also has no owner window.
    if (request.topmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setDefaultButton(DefaultButtonFor(request));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    // For a result that is none of the four buttons: Cancel when the box offers it, otherwise the
    // default answer as the request gave it.
    default:
        return ButtonsFor(request.buttons).testFlag(QMessageBox::Cancel) ? PromptAnswer::Cancel
                                                                         : request.defaultAnswer;
    }
}

void InstallQtPrompter() {
    // Built on the first call and kept until the program exits, so the pointer given to
    // SetPrompter stays valid; later calls pass the same object.
    static QtPrompter prompter;
    SetPrompter(&prompter);
}

} // namespace platform
