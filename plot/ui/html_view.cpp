/*
 * Shows local HTML pages in a text browser and hands http and https addresses to the desktop,
 * whether they come through Navigate or from a clicked link.
 */
#include "plot/ui/html_view.h"

#include "platform/shell.h"
#include "plot/ui/qz_frame.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

CHtmlView::CHtmlView() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(this);
    // With automatic opening off, a click only emits anchorClicked and OnLink decides where it
    // goes.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    layout->addWidget(browser_);
    setFocusProxy(browser_);
    connect(browser_, &QTextBrowser::anchorClicked, this, &CHtmlView::OnLink);
}

void CHtmlView::Navigate(const std::string& address) {
    if (IsWebAddress(address)) {
        platform::ShellOpen(address);
        return;
    }
    // The anchor is split off first because fromLocalFile would take '#' as part of the file name.
    const std::size_t hash = address.find('#');
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(address.substr(0, hash)));
    if (hash != std::string::npos)
        url.setFragment(QString::fromStdString(address.substr(hash + 1)));
    browser_->setSource(url, QTextDocument::HtmlResource);
}

void CHtmlView::OnLink(const QUrl& url) {
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        platform::ShellOpen(url.toString().toStdString());
    else
        browser_->setSource(browser_->source().resolved(url));
}
