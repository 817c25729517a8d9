/*
 * Lets a long-running command look at the event queue while user input and timers are kept from
 * the rest of the program. Both queries call Pump, which makes the guard an application-wide event
 * filter for one pass; the filter counts presses, tracks Escape, holds timer ticks and passes the
 * rest on. Guards nest: each one remembers the input source and guard it replaced and puts them
 * back on leaving, so they must end in reverse order of creation.
 */
#include "platform/qt/loop_guard.h"

#include "platform/qt/app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimerEvent>

#include <algorithm>

namespace platform {

namespace {
LoopGuard* g_active = nullptr;
} // namespace

LoopGuard::LoopGuard() : previous_(SetInputSource(this)), outer_(g_active) {
    g_active = this;
}

LoopGuard::~LoopGuard() {
    // Restored before the held commands run, so that those commands find the outer guard, or none,
    // in Active().
    g_active = outer_;
    SetInputSource(previous_);
    // What waited for the loop: each held timer ticks once, then the commands run.
    for (auto& [object, id] : heldTimers_)
        if (object)
            QCoreApplication::postEvent(object, new QTimerEvent(id));
    std::vector<int> commands = std::move(heldCommands_);
    if (App* app = App::Instance())
        for (int id : commands)
            app->ExecuteCommand(id);
}

LoopGuard* LoopGuard::Active() {
    return g_active;
}

void LoopGuard::Pump() {
    // An event delivered below may itself ask for input; the nested call returns here and is
    // answered from the counts so far.
    if (pumping_ || !QCoreApplication::instance())
        return;
    pumping_ = true;
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(this);
    pumping_ = false;
}

bool LoopGuard::InputWaiting() {
    Pump();
    // One press pays for one true answer: after three presses the next three calls return true.
    if (presses_ <= 0)
        return false;
    --presses_;
    return true;
}

bool LoopGuard::EscapeDown() {
    Pump();
    return escapeDown_;
}

bool LoopGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape)
            escapeDown_ = true;
        // A key held down counts as one press, however often it repeats.
        if (!key->isAutoRepeat())
            ++presses_;
        return true;
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            escapeDown_ = false;
        return true;
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click as this event, so a double click counts as two
    // presses.
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        ++presses_;
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletRelease:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    case QEvent::Timer: {
        const int id = static_cast<QTimerEvent*>(event)->timerId();
        const auto same = [&](const auto& held) { return held.first == watched && held.second == id; };
        // One entry per object and timer id: three ticks of the same timer during the loop leave a
        // single tick for the end.
        if (std::none_of(heldTimers_.begin(), heldTimers_.end(), same))
            heldTimers_.emplace_back(watched, id);
        return true;
    }
    default:
        return false;
    }
}

} // namespace platform
