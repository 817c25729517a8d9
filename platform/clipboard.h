#pragma once
// The system clipboard as the library sees it. Put replaces the whole contents with the formats
// given (text, a packed device-independent bitmap, an enhanced or a plain metafile). The library's
// default clipboard refuses everything (as a clipboard that cannot be opened); the GUI installs the
// system one at start-up, tests a recording one.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ClipboardData {
    bool hasText = false;
    std::string text;                      // UTF-8
    std::vector<std::uint8_t> dib;         // packed DIB: info header, colour table, rows (no file header)
    std::vector<std::uint8_t> enhMetafile; // EMF file bytes
    std::vector<std::uint8_t> metafile;    // WMF file bytes
    bool IsEmpty() const { return !hasText && dib.empty() && enhMetafile.empty() && metafile.empty(); }
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the contents; false when the clipboard cannot be opened (nothing changed).
    virtual bool Put(const ClipboardData& data) = 0;
    // The text on the clipboard; false when there is none.
    virtual bool GetText(std::string& text) = 0;
};

// Refuses everything.
class NullClipboard : public Clipboard {
public:
    bool Put(const ClipboardData&) override { return false; }
    bool GetText(std::string&) override { return false; }
};

// For tests: keeps what was put, in order.
class RecordingClipboard : public Clipboard {
public:
    bool Put(const ClipboardData& data) override;
    bool GetText(std::string& text) override;
    const std::vector<ClipboardData>& History() const { return history_; }
    // The latest contents (empty when nothing was put).
    ClipboardData Current() const { return history_.empty() ? ClipboardData{} : history_.back(); }
    void SetRefusing(bool refuse) { refusing_ = refuse; }

private:
    std::vector<ClipboardData> history_;
    bool refusing_ = false;
};

// The clipboard in use; never null.
Clipboard& CurrentClipboard();
// Installs a clipboard (not owned); null restores the library default. Returns the one it replaced.
Clipboard* SetClipboard(Clipboard* clipboard);

class ScopedClipboard {
public:
    explicit ScopedClipboard(Clipboard& clipboard) : previous_(SetClipboard(&clipboard)) {}
    ~ScopedClipboard() { SetClipboard(previous_); }
    ScopedClipboard(const ScopedClipboard&) = delete;
    ScopedClipboard& operator=(const ScopedClipboard&) = delete;

private:
    Clipboard* previous_;
};

// Shorthands; each replaces the clipboard's contents and answers whether it could.
bool SetClipboardText(const std::string& text);
bool SetClipboardDib(const std::vector<std::uint8_t>& packedDib);
bool SetClipboardEnhMetafile(const std::vector<std::uint8_t>& emf);
bool SetClipboardMetafile(const std::vector<std::uint8_t>& wmf);

} // namespace platform
