#pragma once
// A pane of the waveform window that hosts a grid: the grid's window (control id 1234) fills the
// client area and follows its size, the screen behind it is white, and the print commands print the
// grid's current sheet page by page.

#include "platform/qt/document.h"

#include <memory>

namespace platform {
class GridCtrl;
class GridModel;
} // namespace platform

class GridPane : public platform::View {
    Q_OBJECT

public:
    static constexpr int kGridId = 1234;

    // The pane owns the model; the grid's window goes before it.
    explicit GridPane(std::unique_ptr<platform::GridModel> model, QWidget* parent = nullptr);
    ~GridPane() override;

    platform::GridCtrl* GridWindow() const { return window_; }
    platform::GridModel& Model() const { return *model_; }
    void OnDraw(platform::DC& dc) override;

    // Print (the print dialog), print directly (the program's printer) and Print Preview.
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    bool IsPrinting() const { return printing_; }
    int PrintedPages() const { return printedPages_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int PrintOn(class QPrinter& printer);

    std::unique_ptr<platform::GridModel> model_;
    platform::GridCtrl* window_ = nullptr;
    bool printing_ = false;
    int printedPages_ = 0;
};
