#pragma once
// The parameter dialog: a parameter sheet (QZ_GridPars) filling the dialog under the menu
// "Operation" (OK 1, Cancel 2). The caller defines the entries through GetGrid, sets the title and
// runs the dialog; the grid is built when the dialog's window is, so definitions made after that
// are not shown. The entries hold the edited values whichever command closed the dialog.

#include "platform/qt/template_dialog.h"
#include "tables/grid_pars.h"

#include <string>

class QMenuBar;

namespace platform {
class GridCtrl;
}

class CDlgPars : public platform::TemplateDialog {
    Q_OBJECT

public:
    // Dialog 313 with an empty title. The help page of "Help.." is the program's setting
    // "Settings/ParameterHelpAddress" when it names one.
    explicit CDlgPars(QWidget* parent = nullptr);
    ~CDlgPars() override;

    QZ_GridPars& GetGrid() { return grid_; }
    // The dialog shown without waiting (the grid built now); false when it was made already.
    bool Create();
    // The grid's window (id 123) once made, and the menu bar.
    platform::GridCtrl* GridWindow() const { return window_; }
    QMenuBar* MenuBar() const { return menu_; }

    // The caption.
    std::string m_title;

    // An edit still open is finished first, as leaving the cell would.
    void done(int result) override;

protected:
    // Makes the grid's window, then sets the caption to the title.
    void OnInitDialog() override;

private:
    void MakeGridWindow();

    QZ_GridPars grid_;
    platform::GridCtrl* window_ = nullptr;
    QMenuBar* menu_ = nullptr;
};
