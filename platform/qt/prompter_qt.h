#pragma once
// Message boxes through Qt: the text exactly as given, the caption of the request ("Kelmu" by
// default), the box's default answer on the default button (the first button unless the caller
// names another).

#include "platform/prompt.h"

#include <QMessageBox>

namespace platform {

class QtPrompter : public Prompter {
public:
    PromptAnswer Ask(const PromptRequest& request) override;
};

// The buttons of a box, first button first.
QMessageBox::StandardButtons ButtonsFor(PromptButtons buttons);
QMessageBox::StandardButton DefaultButtonFor(const PromptRequest& request);

void InstallQtPrompter();

} // namespace platform
