/*
 * Collects and checks the settings for a new trace section and closes with the id of the chosen
 * combination, which tells the caller what to build.
 */
#include "app/dlg_combine.h"

#include "resources/ids.h"

#include <QKeyEvent>
#include <QPushButton>

using platform::DataExchange;

CDlgCombine::CDlgCombine(QWidget* parent) : TemplateDialog(ids::kDlgCombine, parent) {}

// trace1, trace2 and jump start at 0, below their minimum of 1, so they need real values before a
// button can close the dialog.
void CDlgCombine::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kS, s);
    DDV_MinMaxFloat(dx, s, -1000.0f, 1000.0f);
    DDX_Text(dx, kTrace1, trace1);
    DDV_MinMaxInt(dx, trace1, 1, 512);
    DDX_Text(dx, kTrace2, trace2);
    DDV_MinMaxInt(dx, trace2, 1, trace2Maximum);
    DDX_Text(dx, kWindowLength, windowLength);
    DDV_MinMaxFloat(dx, windowLength, 0.01f, 100.0f);
    DDX_Check(dx, kSet8x8, set8x8);
    DDX_Text(dx, kJump, jump);
    DDV_MinMaxInt(dx, jump, 1, 100);
}

TraceSectionValues CDlgCombine::Values() const {
    TraceSectionValues v;
    v.s = s;
    v.trace1 = trace1;
    v.trace2 = trace2;
    v.windowLength = windowLength;
    v.set8x8 = set8x8;
    v.jump = jump;
    return v;
}

// Other ids stop at the first test and leave the members untouched.
void CDlgCombine::OnCommand(int id) {
    if (IsTraceSectionMode(id) && UpdateData(true))
        EndDialog(id);
}

void CDlgCombine::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out so that both keys act alike;
    // Ctrl+Enter goes to the base class.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        TemplateDialog::keyPressEvent(event);
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
        button->click();
    else
        OnOK();
}
