#pragma once
// Help > About: the picture 210 and OK (template 5000). A left-button release anywhere on the
// dialog closes it like OK.

#include <QDialog>

class CDlgAbout : public QDialog {
    Q_OBJECT

public:
    explicit CDlgAbout(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
