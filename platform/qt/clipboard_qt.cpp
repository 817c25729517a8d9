/*
 * Offers text, bitmaps and metafiles to the system clipboard through Qt, and reads text back. Put
 * gathers all formats of one copy into a single mime object and hands it over in one step. A
 * bitmap arrives as a DIB without a file header, so DibToBmpFile first works out where its pixels
 * begin and adds that header. Both directions answer false when no QGuiApplication exists.
 */
#include "platform/qt/clipboard_qt.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace platform {

namespace {
// Reads low byte first, so 28 00 00 00 in hex gives 40. The caller must make sure that at + 3 is
// inside the vector. The top byte is widened to unsigned before its shift, which keeps it out of
// an int's sign bit.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
} // namespace

// Puts the 14-byte BMP file header before the data, or returns an empty vector when the DIB's
// header is too short or inconsistent. The pixel offset is 14 plus header plus colour table: a
// 40-byte header with 8 bits per pixel and a full table gives 14 + 40 + 256 * 4 = 1078, while 24
// bits gives 54.
std::vector<std::uint8_t> DibToBmpFile(const std::vector<std::uint8_t>& dib) {
    if (dib.size() < 12)
        return {};
    const std::uint32_t headerSize = Le32(dib, 0);
    std::uint32_t colours = 0;
    std::uint32_t entryBytes = 4;
    if (headerSize == 12) {
        const std::uint16_t bits = Le16(dib, 10);
        // The 12-byte header has no colour count, so the depth decides: 4 bits means 16 entries of
        // 3 bytes, and above 8 bits there is no table.
        colours = bits <= 8 ? (1u << bits) : 0;
        entryBytes = 3;
    } else if (headerSize >= 40 && dib.size() >= 40) {
        const std::uint16_t bits = Le16(dib, 14);
        const std::uint32_t used = Le32(dib, 32);
        // A stored count wins over the depth; zero stands for the full table of that depth.
        colours = used != 0 ? used : (bits <= 8 ? (1u << bits) : 0);
        if (colours > 256)
            return {};
        // Bit-field masks follow a plain info header.
        if (Le32(dib, 16) == 3 && headerSize == 40)
            colours += 3;
    } else {
        return {};
    }
    // The sum is made in 64 bits because headerSize comes from the data and could wrap a 32-bit
    // sum past the check below. Three masks count as three 4-byte entries, so 16-bit pixels with
    // masks and no colour table start at 14 + 40 + 12 = 66.
    const std::uint64_t offset = 14ull + headerSize + static_cast<std::uint64_t>(colours) * entryBytes;
    if (offset > dib.size() + 14ull)
        return {};
    std::vector<std::uint8_t> file;
    file.reserve(dib.size() + 14);
    file.push_back('B');
    file.push_back('M');
    Put32(file, static_cast<std::uint32_t>(dib.size() + 14));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(offset));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

bool QtClipboard::Put(const ClipboardData& data) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    auto* mime = new QMimeData;
    if (data.hasText)
        mime->setText(QString::fromUtf8(data.text.data(), static_cast<qsizetype>(data.text.size())));
    if (!data.dib.empty()) {
        const std::vector<std::uint8_t> bmp = DibToBmpFile(data.dib);
        if (!bmp.empty()) {
            const QByteArray bytes(reinterpret_cast<const char*>(bmp.data()),
                                   static_cast<qsizetype>(bmp.size()));
            QImage image;
            // The decoded image is added only when Qt can read the bitmap; the raw BMP bytes are
            // offered either way.
            if (image.loadFromData(bytes, "BMP"))
                mime->setImageData(image);
            mime->setData("image/bmp", bytes);
        }
    }
    if (!data.enhMetafile.empty())
        mime->setData("image/x-emf", QByteArray(reinterpret_cast<const char*>(data.enhMetafile.data()),
                                                static_cast<qsizetype>(data.enhMetafile.size())));
    if (!data.metafile.empty())
        mime->setData("image/x-wmf", QByteArray(reinterpret_cast<const char*>(data.metafile.data()),
                                                static_cast<qsizetype>(data.metafile.size())));
    // The clipboard takes ownership of the mime object, so it is not deleted here. The call
    // replaces the former contents as a whole, which is why every format is added beforehand.
    clipboard->setMimeData(mime);
    return true;
}

bool QtClipboard::GetText(std::string& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText())
        return false;
    text = mime->text().toStdString();
    return true;
}

void InstallQtClipboard() {
    // The static object lives until the program ends, so the installed pointer stays valid, and
    // repeated calls install the same one.
    static QtClipboard clipboard;
    SetClipboard(&clipboard);
}

} // namespace platform
