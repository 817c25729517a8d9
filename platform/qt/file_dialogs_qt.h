#pragma once
// File and folder dialogs through Qt. Filters in the program's form "label|patterns|...||" become
// Qt name filters "label (pattern pattern)"; patterns such as "*.??" are kept as they are.

#include "platform/dialogs.h"

#include <QFont>
#include <QString>

namespace platform {

class QtFileDialogs : public FileDialogs {
public:
    std::vector<std::string> AskFiles(const FileDialogRequest& request) override;
    FolderAnswer AskFolder(const FolderDialogRequest& request) override;
    // QFontDialog (screen fonts, no effects, no colour).
    bool AskFont(const FontDialogRequest& request, Font& chosen) override;
};

// A font description as a QFont whose pixel size is the description's height (a negative height asks
// for the character height in pixels), and back: the other fields of base are kept.
QFont FontToQFont(const Font& font);
Font QFontToFont(const QFont& qfont, const Font& base, int screenDpi = 96);

// The filter as Qt's ";;"-separated name filters.
QString QtNameFilters(const std::string& filter);

void InstallQtFileDialogs();

} // namespace platform
