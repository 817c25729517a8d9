/*
 * Answers the program's file, folder and font requests with Qt's modal dialogs, converting
 * strings, filters and fonts on the way in and out. InstallQtFileDialogs registers the one object
 * that serves them. A cancelled dialog comes back as an empty list, a default FolderAnswer or
 * false, depending on the request. Fonts pass through FontToQFont to the dialog and return through
 * QFontToFont, which starts from the requested font.
 */
#include "platform/qt/file_dialogs_qt.h"

#include "platform/qt/app.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

// "Data|*.sg2;*.gse||" becomes "Data (*.sg2 *.gse)"; further entries follow after ";;".
QString QtNameFilters(const std::string& filter) {
    QStringList filters;
    for (const FileFilterEntry& e : ParseFileFilter(filter)) {
        QStringList patterns;
        for (const QString& p : QString::fromStdString(e.patterns).split(';', Qt::SkipEmptyParts))
            // "*.*" means every file in the program's filters, also names without a dot.
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        filters << QString::fromStdString(e.label) + QStringLiteral(" (") + patterns.join(' ') +
                       QStringLiteral(")");
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {
QWidget* ParentOf(ParentWindow parent) {
    // The handle is cast unchecked, so a caller must pass a QWidget; null falls back to
    // DialogOwner().
    return parent ? static_cast<QWidget*>(parent) : DialogOwner();
}
} // namespace

std::vector<std::string> QtFileDialogs::AskFiles(const FileDialogRequest& request) {
    QWidget* parent = ParentOf(request.parent);
    const QString title = QString::fromStdString(request.title);
    const QString folder = QString::fromStdString(request.initialFolder);
    const QString filters = QtNameFilters(request.filter);
    std::vector<std::string> chosen;
    switch (request.kind) {
    case FileDialogKind::Open: {
        const QString path = QFileDialog::getOpenFileName(parent, title, folder, filters);
        if (!path.isEmpty())
            chosen.push_back(path.toStdString());
        break;
    }
    case FileDialogKind::OpenMany:
        for (const QString& path : QFileDialog::getOpenFileNames(parent, title, folder, filters))
            chosen.push_back(path.toStdString());
        break;
    case FileDialogKind::Save: {
        QFileDialog::Options options;
        // Qt asks before overwriting by default, so the flag is needed just to turn the question
        // off.
        if (!request.overwritePrompt)
            options |= QFileDialog::DontConfirmOverwrite;
        const QString path = QFileDialog::getSaveFileName(parent, title, folder, filters, nullptr, options);
        if (!path.isEmpty())
            chosen.push_back(path.toStdString());
        break;
    }
    }
    return chosen;
}

FolderAnswer QtFileDialogs::AskFolder(const FolderDialogRequest& request) {
    const QString folder =
        QFileDialog::getExistingDirectory(ParentOf(request.parent), QString::fromStdString(request.title),
                                          QString::fromStdString(request.initialFolder));
    if (folder.isEmpty())
        return {};
    return {true, folder.toStdString()};
}

QFont FontToQFont(const Font& font) {
    QFont q;
    if (!font.faceName.empty())
        q.setFamily(QString::fromStdString(font.faceName));
    // Heights -16 and 16 both give 16 pixels. Qt does not accept a pixel size of 0, so 0 becomes
    // 1.
    q.setPixelSize(std::max(1, std::abs(font.height)));
    // Weight 0 means no preference and becomes normal before the clamp, which would otherwise turn
    // it into 100, the thinnest.
    q.setWeight(
        static_cast<QFont::Weight>(std::clamp(font.weight == 0 ? kFontWeightNormal : font.weight, 100, 900)));
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    q.setStrikeOut(font.strikeOut);
    return q;
}

Font QFontToFont(const QFont& qfont, const Font& base, int screenDpi) {
    Font f = base;
    f.faceName = qfont.family().toStdString();
    // Qt reports a pixel size of -1 for a font set in points, which is then converted: 12 points
    // at 96 dpi are 12 * 96 / 72 = 16 pixels.
    const int pixels = qfont.pixelSize() > 0
                           ? qfont.pixelSize()
                           : static_cast<int>(std::lround(qfont.pointSizeF() * screenDpi / 72.0));
    // The negative sign marks a character height, so 16 pixels are stored as -16.
    f.height = -std::max(1, pixels);
    f.width = 0;
    f.weight = qfont.weight();
    f.italic = qfont.italic();
    f.underline = qfont.underline();
    f.strikeOut = qfont.strikeOut();
    return f;
}

bool QtFileDialogs::AskFont(const FontDialogRequest& request, Font& chosen) {
    bool ok = false;
    const QFont q = QFontDialog::getFont(&ok, FontToQFont(request.font), ParentOf(request.parent), QString(),
                                         QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
    // On cancel the caller's font stays untouched.
    if (!ok)
        return false;
    // The screen's resolution matters when the dialog returns a size in points; 96 stands in when
    // there is no screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    chosen = QFontToFont(q, request.font,
                         screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96);
    return true;
}

void InstallQtFileDialogs() {
    // Static, because SetFileDialogs is given its address and the object must outlive this call.
    // Calling again registers the same object.
    static QtFileDialogs dialogs;
    SetFileDialogs(&dialogs);
}

} // namespace platform
