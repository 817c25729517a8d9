#pragma once
// The program's main window: placement, tool bar and status bar, and the frame's own commands.

#include "platform/qt/main_frame.h"

#include <QRect>
#include <string>

class CMainFrame : public platform::MainFrame {
    Q_OBJECT

public:
    CMainFrame();

    // 90% of the screen's width and height (truncated), the top-left corner at 5% of that size.
    QRect PreCreateWindow(const QRect& screen) const override;
    // The tool bar 520 and the status bar of two panes; -1 when either cannot be made.
    int OnCreate() override;

    // Help > Kelmu site: the product page (the ProductPageAddress setting) in the browser.
    void OnProductSite();
};

// The product page when the profile names none.
inline constexpr const char* kDefaultProductPage = "https://ardwen.example/kelmu/";
