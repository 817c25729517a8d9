/*
 * Supplies the base behaviour of a document window: the view and table hooks return null or do
 * nothing unless a derived frame overrides them, while help names, status text and the search for
 * an enclosing frame are handled here.
 */
#include "plot/ui/qz_frame.h"

#include "platform/qt/app.h"
#include "platform/qt/main_frame.h"
#include "platform/shell.h"
#include "plot/ui/html_view.h"
#include "resources/ids.h"

platform::View* QZ_Frame::GetDataSheetView(int) {
    return nullptr;
}

platform::View* QZ_Frame::GetGraphView(int) {
    return nullptr;
}

QZ_MultiVarObj* QZ_Frame::GetDataTable() {
    return nullptr;
}

void QZ_Frame::ShowDataTable() {}

CHtmlView* QZ_Frame::GetHtmlView(int) {
    return nullptr;
}

CHtmlView* QZ_Frame::ShowHtmlView() {
    return GetHtmlView(1);
}

void QZ_Frame::OpenHelpDocument(const std::string& name, bool inView) {
    if (name.find("http") != std::string::npos) {
        platform::ShellOpen(name);
        SetStatusText(name, 1);
        return;
    }
    const std::string path = m_helpBase + name;
    // The default GetHtmlView returns null, so the document then goes to the desktop even with
    // inView set.
    CHtmlView* view = GetHtmlView(0);
    if (view && inView) {
        view->Navigate(path);
        ShowHtmlView();
    } else {
        platform::ShellOpen(path);
    }
    SetStatusText(path, 1);
}

void QZ_Frame::OpenHelpPage(const std::string& name) {
    OpenHelpDocument(name, true);
}

void QZ_Frame::ShowMainTab(int) {}

platform::View* QZ_Frame::GetActiveMainView() const {
    return nullptr;
}

void QZ_Frame::SetStatusText(const std::string& text, int pane) {
    platform::App* app = platform::App::Instance();
    // Without an application, main window or status bar the text is dropped.
    platform::MainFrame* main = app ? app->MainWindow() : nullptr;
    if (!main || !main->ControlBar(ids::kViewStatusBar))
        return;
    main->SetPaneText(pane, text);
}

QZ_Frame* QZ_Frame::FrameOf(const QWidget* widget) {
    // The search starts at the parent, so a frame passed in does not find itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QZ_Frame*>(w))
            return frame;
    return nullptr;
}

bool IsWebAddress(const std::string& address) {
    // Searching back from position 0 can match only at the start, which makes this a prefix test.
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}
