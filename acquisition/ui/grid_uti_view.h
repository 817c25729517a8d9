#pragma once
// The "Utilities" pane of the waveform window: the utility panel's grid (control id 1234) filling
// the pane. The sheets are built once, at the pane's initial update; document updates leave them
// as they are. File > Print, print directly and Print Preview print the panel's current sheet.

#include "acquisition/ui/grid_utility.h"
#include "platform/qt/document.h"

namespace platform {
class GridCtrl;
}
class QPrinter;

class CGridUtiView : public platform::View {
    Q_OBJECT

public:
    static constexpr int kGridId = 1234;

    CGridUtiView();
    ~CGridUtiView() override;

    CGridUtility* GetGrid() { return &grid_; }
    platform::GridCtrl* GridWindow() const { return window_; }

    // The framework's initial update, then the sheets.
    void OnInitialUpdate() override;
    // Updates leave the panel alone.
    void OnUpdate(platform::View* sender, long hint) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    void PrintOn(QPrinter& printer);

    CGridUtility grid_;
    platform::GridCtrl* window_ = nullptr;
};
