#pragma once
// The long-loop guard's Qt side. While a command runs a loop it keeps one LoopGuard alive: the
// guard is the library's input source, so that each `platform::InputWaiting()` of the loop lets the
// queued paints and resizes through and answers whether the user pressed a key or a button
// meanwhile. Presses are swallowed and counted (each answers true once), Escape's held state is kept,
// and timer ticks and commands wait until the loop ends; then each held timer ticks once and the held
// commands run in their order.

#include "platform/input_wait.h"

#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace platform {

class LoopGuard : public QObject, public InputSource {
public:
    LoopGuard();
    ~LoopGuard() override;
    LoopGuard(const LoopGuard&) = delete;
    LoopGuard& operator=(const LoopGuard&) = delete;

    bool InputWaiting() override;
    bool EscapeDown() override;

    // The guard of the loop that runs now; null outside loops.
    static LoopGuard* Active();
    // A command asked for while the loop runs; it runs when the loop ends.
    void HoldCommand(int id) { heldCommands_.push_back(id); }
    int HeldTimerCount() const { return static_cast<int>(heldTimers_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Delivers the queued events through the filter.
    void Pump();

    InputSource* previous_ = nullptr;
    LoopGuard* outer_ = nullptr;
    int presses_ = 0;
    bool escapeDown_ = false;
    bool pumping_ = false;
    std::vector<std::pair<QPointer<QObject>, int>> heldTimers_;
    std::vector<int> heldCommands_;
};

} // namespace platform
