#pragma once
// The frame's HTML view: local help pages in a text browser. It fetches nothing from the web; a web
// address, also one of a clicked link, goes to the desktop's browser.

#include "platform/qt/document.h"

#include <string>

class QTextBrowser;
class QUrl;

class CHtmlView : public platform::View {
    Q_OBJECT

public:
    CHtmlView();
    // Shows a local page ("folder/page.htm#anchor"); a web address is opened by the desktop.
    void Navigate(const std::string& address);
    QTextBrowser* Browser() const { return browser_; }

private:
    void OnLink(const QUrl& url);
    QTextBrowser* browser_ = nullptr;
};
