// The program: the Qt application, then the application object's start-up, loop and exit.

#include "app/kelmu_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelmu"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ardwen"));
    CKelmuApp app;
    return app.Execute();
}
