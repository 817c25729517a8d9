#include "platform/qt/beep_qt.h"

#include "platform/beep.h"

#include <QApplication>

namespace platform {

namespace {

// The desktop has one bell: both kinds ring it.
class QtBeepSink : public BeepSink {
public:
    void Beep(BeepKind) override { QApplication::beep(); }
};

} // namespace

void InstallQtBeep() {
    static QtBeepSink sink;
    SetBeepSink(&sink);
}

} // namespace platform
