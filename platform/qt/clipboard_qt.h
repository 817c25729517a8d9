#pragma once
// The system clipboard through Qt: text, a bitmap (as an image and as "image/bmp"), and metafiles as
// "image/x-emf" and "image/x-wmf" beside it.

#include "platform/clipboard.h"

namespace platform {

class QtClipboard : public Clipboard {
public:
    // False without a running Qt GUI application.
    bool Put(const ClipboardData& data) override;
    bool GetText(std::string& text) override;
};

// Makes the Qt clipboard the one the library uses (called once the QApplication exists).
void InstallQtClipboard();

// A packed DIB with the 14-byte BMP file header in front; empty for a DIB too short to hold its header.
std::vector<std::uint8_t> DibToBmpFile(const std::vector<std::uint8_t>& dib);

} // namespace platform
