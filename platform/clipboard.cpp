/*
 * Keeps the pointer to the installed clipboard and falls back to a refusing one while it is null.
 * The shorthands each fill one format of a fresh ClipboardData and pass it to the clipboard
 * current at that moment.
 */
#include "platform/clipboard.h"

namespace platform {

namespace {
NullClipboard& DefaultClipboard() {
    static NullClipboard clipboard;
    return clipboard;
}
Clipboard* g_clipboard = nullptr;
} // namespace

bool RecordingClipboard::Put(const ClipboardData& data) {
    if (refusing_)
        return false;
    history_.push_back(data);
    return true;
}

bool RecordingClipboard::GetText(std::string& text) {
    // Only the latest entry counts: after a text and then a bitmap were put, there is no text.
    if (history_.empty() || !history_.back().hasText)
        return false;
    text = history_.back().text;
    return true;
}

Clipboard& CurrentClipboard() {
    return g_clipboard ? *g_clipboard : DefaultClipboard();
}

Clipboard* SetClipboard(Clipboard* clipboard) {
    Clipboard* previous = g_clipboard;
    g_clipboard = clipboard;
    return previous;
}

bool SetClipboardText(const std::string& text) {
    ClipboardData d;
    // The flag tells an empty text from no text at all.
    d.hasText = true;
    d.text = text;
    return CurrentClipboard().Put(d);
}

bool SetClipboardDib(const std::vector<std::uint8_t>& packedDib) {
    ClipboardData d;
    d.dib = packedDib;
    return CurrentClipboard().Put(d);
}

bool SetClipboardEnhMetafile(const std::vector<std::uint8_t>& emf) {
    ClipboardData d;
    d.enhMetafile = emf;
    return CurrentClipboard().Put(d);
}

bool SetClipboardMetafile(const std::vector<std::uint8_t>& wmf) {
    ClipboardData d;
    d.metafile = wmf;
    return CurrentClipboard().Put(d);
}

} // namespace platform
