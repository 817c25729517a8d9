/*
 * Builds the dialog from its template and ends it with the OK id when a left-button release
 * reaches the dialog itself.
 */
#include "app/dlg_about.h"

#include "platform/qt/resources.h"
#include "resources/ids.h"

#include <QMouseEvent>

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
    platform::BuildDialog(*this, ids::kDlgAbout);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void CDlgAbout::mouseReleaseEvent(QMouseEvent* event) {
    QDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        done(ids::kIdOk);
}
