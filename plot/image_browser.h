#pragma once
// The HTML image browser: thumbnails of a folder's pictures and the pages that show them.

#include <string>

// The HTML view the browser may drive while it works.
class ImageBrowserView {
public:
    virtual ~ImageBrowserView() = default;
    virtual void Navigate(const std::string& path) = 0;
    // Command 15: show the current page.
    virtual void SendCommand(int id) = 0;
};
// Thumbnails of every loadable file of the folder (names without "s_"), saved as folder + prefix +
// name, and with the page flag "Index.htm" and "Menu.htm". Returns the thumbnail count, 0 when the
// folder cannot be listed (or "Index.htm" cannot be written).
int WriteImageIndexHtml(const std::string& folder, const std::string& prefix, int width, int height,
                        bool percent, bool pages, ImageBrowserView* view = nullptr);
