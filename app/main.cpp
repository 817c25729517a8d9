// The program: the Qt application, then the application object's start-up, loop and exit. Started
// with "--shell-open FILE..." while the program runs, it hands the files over and ends.

#include "app/kelmu_app.h"
#include "platform/qt/shell_open.h"

#include <QApplication>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    const std::vector<std::string> files = ShellOpenFiles(ParseCommandLine(arguments));
    if (!files.empty() && platform::SendToRunningProgram(files))
        return 0;

    QApplication qt(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelmu"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ardwen"));
    CKelmuApp app;
    return app.Execute();
}
