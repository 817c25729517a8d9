/*
 * Hosts a grid control that fills the pane and displays the model the pane owns. Size changes are
 * passed on to the control, and the print, direct print and preview commands all end in one
 * routine that prints the sheet. They share one printer object, so settings accepted in the print
 * dialog also apply to later direct prints.
 */
#include "tables/ui/grid_pane.h"

#include "platform/qt/grid_ctrl.h"
#include "platform/qt/scroll_view.h"
#include "resources/ids.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>

GridPane::GridPane(std::unique_ptr<platform::GridModel> model, QWidget* parent)
    : platform::View(parent), model_(std::move(model)) {
    // The grid takes the keys; the pane itself never takes the focus from the page in front.
    setFocusPolicy(Qt::NoFocus);
    window_ = new platform::GridCtrl(*model_, this, kGridId);
    window_->setGeometry(rect());
    window_->show();
    Map().On(ids::kFilePrint, [this] { OnFilePrint(); });
    Map().On(ids::kFilePrintDirect, [this] { OnFilePrintDirect(); });
    Map().On(ids::kFilePrintPreview, [this] { OnFilePrintPreview(); });
}

GridPane::~GridPane() {
    // The control holds a reference to the model, so it must go first: Qt would delete it as a
    // child only after the model member was destroyed.
    delete window_;
}

void GridPane::resizeEvent(QResizeEvent* event) {
    platform::View::resizeEvent(event);
    window_->setGeometry(0, 0, event->size().width(), event->size().height());
    window_->update();
}

void GridPane::OnDraw(platform::DC& dc) {
    dc.FillSolidRect(platform::Rect{0, 0, width(), height()}, platform::kWhite);
}

int GridPane::PrintOn(QPrinter& printer) {
    printing_ = true;
    printedPages_ = window_->PrintSheet(printer);
    printing_ = false;
    return printedPages_;
}

void GridPane::OnFilePrint() {
    QPrintDialog dialog(&platform::SharedPrinter(), this);
    if (dialog.exec() == QDialog::Accepted)
        PrintOn(platform::SharedPrinter());
}

void GridPane::OnFilePrintDirect() {
    if (platform::SharedPrinter().isValid())
        PrintOn(platform::SharedPrinter());
}

void GridPane::OnFilePrintPreview() {
    QPrintPreviewDialog dialog(&platform::SharedPrinter(), this);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview may request painting repeatedly, and each pass overwrites the stored page count.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintOn(*printer); });
    dialog.exec();
}
