#include "acquisition/ui/grid_uti_view.h"

#include "platform/qt/grid_ctrl.h"
#include "platform/qt/scroll_view.h"
#include "resources/ids.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>

CGridUtiView::CGridUtiView() {
    setObjectName(QStringLiteral("CGridUtiView"));
    grid_.SetPane(this);
    window_ = new platform::GridCtrl(grid_, this, kGridId);
    window_->setGeometry(rect());
    window_->show();
    Map().On(ids::kFilePrint, [this] { OnFilePrint(); });
    Map().On(ids::kFilePrintDirect, [this] { OnFilePrintDirect(); });
    Map().On(ids::kFilePrintPreview, [this] { OnFilePrintPreview(); });
}

CGridUtiView::~CGridUtiView() {
    // The window goes before the grid it shows.
    delete window_;
    window_ = nullptr;
}

void CGridUtiView::OnInitialUpdate() {
    platform::View::OnInitialUpdate();
    grid_.BuildPages();
}

void CGridUtiView::OnUpdate(platform::View*, long) {}

void CGridUtiView::resizeEvent(QResizeEvent* event) {
    platform::View::resizeEvent(event);
    if (window_) {
        window_->setGeometry(rect());
        window_->update();
    }
}

void CGridUtiView::PrintOn(QPrinter& printer) {
    if (window_)
        window_->PrintSheet(printer);
}

void CGridUtiView::OnFilePrint() {
    QPrintDialog dialog(&platform::SharedPrinter(), this);
    if (dialog.exec() == QDialog::Accepted)
        PrintOn(platform::SharedPrinter());
}

void CGridUtiView::OnFilePrintDirect() {
    if (platform::SharedPrinter().isValid())
        PrintOn(platform::SharedPrinter());
}

void CGridUtiView::OnFilePrintPreview() {
    QPrintPreviewDialog dialog(&platform::SharedPrinter(), this);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintOn(*printer); });
    dialog.exec();
}
