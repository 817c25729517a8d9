#pragma once
// File and folder dialogs through Qt. Filters in the program's form "label|patterns|...||" become
// Qt name filters "label (pattern pattern)"; patterns such as "*.??" are kept as they are.

#include "platform/dialogs.h"

#include <QString>

namespace platform {

class QtFileDialogs : public FileDialogs {
public:
    std::vector<std::string> AskFiles(const FileDialogRequest& request) override;
    FolderAnswer AskFolder(const FolderDialogRequest& request) override;
};

// The filter as Qt's ";;"-separated name filters.
QString QtNameFilters(const std::string& filter);

void InstallQtFileDialogs();

} // namespace platform
