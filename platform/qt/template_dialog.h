#pragma once
// A modal dialog built from its template in resources/ (caption, font, controls by id), with the
// framework's ways: DoModal answers the id of the button that closed it (1 OK, 2 Cancel, or a
// dialog's own id); OnInitDialog fills the controls from the members, OK stores them back and closes
// with 1, Cancel (its button, Escape, the window's close box) closes with 2 and stores nothing. A
// value that fails its check is refused with the framework's prompt through the Prompter, the focus
// goes back to its control and the dialog stays open.

#include "platform/data_exchange.h"

#include <QDialog>

#include <functional>
#include <string>

namespace platform {

// The controls of a dialog or page built by BuildControls, by id.
class WidgetControls : public ControlAccess {
public:
    explicit WidgetControls(QWidget& host) : host_(host) {}
    std::string Text(int id) const override;
    void SetText(int id, const std::string& text) override;
    int Check(int id) const override;
    void SetCheck(int id, int state) override;
    int ListIndex(int id) const override;
    void SetListIndex(int id, int index) override;
    void LimitText(int id, int characters) override;

private:
    QWidget& host_;
};

// Runs an exchange with the host's controls. When it fails while saving: the prompt through the
// Prompter (an exclamation box with OK), then the focus to the control (an edit's text selected).
// True when it went through.
bool ExchangeWithControls(QWidget& host, bool save, const std::function<void(DataExchange&)>& exchange);

class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    // Built at once from the template; a missing template leaves an empty dialog.
    explicit TemplateDialog(int templateId, QWidget* parent = nullptr);

    // OnInitDialog, then the dialog modally; the id it was closed with.
    int DoModal();
    // Members into the controls (save false) or back (save true); false when a value was refused.
    bool UpdateData(bool save = true);
    // Closes a modal dialog with the result.
    void EndDialog(int result);

    // The members and their controls. Public, so that the exchange can be run without a window.
    virtual void DoDataExchange(DataExchange& dx);

    QWidget* Item(int id);
    std::string ItemText(int id);
    void SetItemText(int id, const std::string& text);
    int TemplateId() const { return templateId_; }

protected:
    // Fills the controls from the members.
    virtual void OnInitDialog();
    // Stores and closes with 1 when every value passes.
    virtual void OnOK();
    // Closes with 2.
    virtual void OnCancel();
    // Buttons other than OK and Cancel: the dialog's own handling. Nothing by default.
    virtual void OnCommand(int id);

    void accept() override;
    void reject() override;

private:
    int templateId_;
};

} // namespace platform
