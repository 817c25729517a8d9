/*
 * Builds a parameter dialog around one grid and fills its menu from a resource. The constructor
 * only lays out the menu; the grid's window waits for OnInitDialog, reached directly from Create
 * or when the dialog is run, so the caller can define the entries and the title first. Both accept
 * and reject end in done, which commits an open edit before the base class closes the dialog.
 */
#include "tables/ui/dlg_pars.h"

#include "platform/qt/app.h"
#include "platform/qt/grid_ctrl.h"
#include "platform/qt/resources.h"
#include "resources/ids.h"

#include <QMenuBar>
#include <QSettings>
#include <QVBoxLayout>

CDlgPars::CDlgPars(QWidget* parent) : TemplateDialog(ids::kDlgPars, parent) {
    if (platform::App* app = platform::App::Instance(); app && app->Profile()) {
        const QString address = app->Profile()->value(QStringLiteral("Settings/ParameterHelpAddress")).toString();
        if (!address.isEmpty())
            grid_.m_helpAddress = address.toStdString();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    menu_ = new QMenuBar(this);
    if (const platform::MenuResource* m = platform::Resources().Tables().Menu(ids::kMenuPars)) {
        for (const platform::MenuItem& popup : m->items) {
            QMenu* menu = menu_->addMenu(QString::fromStdString(popup.text));
            for (const platform::MenuItem& item : popup.items) {
                if (item.kind == platform::MenuItem::Kind::Separator) {
                    menu->addSeparator();
                    continue;
                }
                // The handler runs long after this loop has ended, so it captures its own copy of
                // the id and not a reference to the item.
                const int id = item.id;
                connect(menu->addAction(QString::fromStdString(item.text)), &QAction::triggered, this, [this, id] {
                    if (id == ids::kIdOk)
                        accept();
                    else if (id == ids::kIdCancel)
                        reject();
                    else
                        OnCommand(id);
                });
            }
        }
    }
    layout->setMenuBar(menu_);
}

CDlgPars::~CDlgPars() {
    // The window goes before the grid it shows.
    delete window_;
}

void CDlgPars::MakeGridWindow() {
    // window_ tracks a single window, and the destructor deletes just that one ahead of grid_, so
    // a second must not be made.
    if (window_)
        return;
    window_ = new platform::GridCtrl(grid_, this, ids::kGridPars);
    layout()->addWidget(window_);
    window_->show();
}

void CDlgPars::OnInitDialog() {
    MakeGridWindow();
    setWindowTitle(QString::fromStdString(m_title));
    TemplateDialog::OnInitDialog();
}

bool CDlgPars::Create() {
    if (window_)
        return false;
    OnInitDialog();
    show();
    return true;
}

void CDlgPars::done(int result) {
    if (window_)
        window_->CommitEditor();
    TemplateDialog::done(result);
}
