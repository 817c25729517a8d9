/*
 * Button commands go from OnCommand through RouteCommand to the single App instance, and closing
 * merely hides the window, so the object survives for the next Show.
 */
#include "platform/qt/modeless_dialog.h"

#include "platform/qt/app.h"

namespace platform {

ModelessDialog::ModelessDialog(int templateId, QWidget* owner) : TemplateDialog(templateId, owner) {
    setModal(false);
}

void ModelessDialog::Show() {
    if (!initialized_) {
        // Set before the call, so a Show made from inside OnInitDialog does not initialise again.
        initialized_ = true;
        OnInitDialog();
    }
    show();
    raise();
    activateWindow();
}

bool ModelessDialog::RouteCommand(int id) {
    App* app = App::Instance();
    return app && app->ExecuteCommand(id);
}

void ModelessDialog::OnCommand(int id) {
    RouteCommand(id);
}

void ModelessDialog::OnOK() {
    if (UpdateData(true))
        hide();
}

void ModelessDialog::OnCancel() {
    hide();
}

} // namespace platform
