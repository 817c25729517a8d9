#pragma once
// A modeless dialog built from its template like TemplateDialog, that stays open beside the windows
// (the filter design of the spectrum view). Show puts it on screen without stopping the program; the
// controls are filled from the members the first time only, so it keeps its values between uses.
// Its own buttons are commands: a button whose id is neither OK (1) nor Cancel (2) is passed through
// the application's command route (active view, its document, the child frame, the main frame, the
// application), as the framework passes a dialog's commands on to its owner. OK stores the values and
// hides it, Cancel (its button, Escape, the close box) hides it.

#include "platform/qt/template_dialog.h"

namespace platform {

class ModelessDialog : public TemplateDialog {
    Q_OBJECT

public:
    explicit ModelessDialog(int templateId, QWidget* owner = nullptr);

    // Shows and raises the dialog, OnInitDialog first the first time.
    void Show();
    // The command through the application's route, enabled as the route says; false when no target ran
    // it (or there is no application).
    bool RouteCommand(int id);

protected:
    // RouteCommand(id); a dialog whose button checks its values first overrides this.
    void OnCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;

private:
    bool initialized_ = false;
};

} // namespace platform
