#include "app/main_frame.h"

#include "platform/qt/app.h"
#include "platform/shell.h"
#include "resources/ids.h"

#include <QSettings>
#include <QToolBar>

CMainFrame::CMainFrame() {
    Map().On(ids::kProductSite, [this] { OnProductSite(); });
}

QRect CMainFrame::PreCreateWindow(const QRect& screen) const {
    const int height = static_cast<int>(screen.height() * 0.9);
    const int width = static_cast<int>(screen.width() * 0.9);
    const int top = static_cast<int>(height * 0.05);
    const int left = static_cast<int>(width * 0.05);
    return {screen.x() + left, screen.y() + top, width, height};
}

int CMainFrame::OnCreate() {
    if (platform::MainFrame::OnCreate() == -1)
        return -1;
    QToolBar* bar = CreateToolBar(ids::kViewToolbar);
    if (!LoadToolBar(bar, ids::kMainFrame))
        return -1;
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (!CreateStatusBar(ids::kViewStatusBar, 2))
        return -1;
    return 0;
}

void CMainFrame::OnProductSite() {
    QString address = QString::fromLatin1(kDefaultProductPage);
    if (platform::App* app = platform::App::Instance(); app && app->Profile())
        address = app->Profile()->value(QStringLiteral("Settings/ProductPageAddress"), address).toString();
    platform::ShellOpen(address.toStdString());
}
