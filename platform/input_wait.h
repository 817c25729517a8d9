#pragma once
// The long-loop guard's library side. A loop that runs for a long time asks, between its steps,
// whether the user pressed a key or a button meanwhile (`InputWaiting`) or holds Escape down
// (`EscapeDown`), and then offers to stop. The library default says nothing waits; the GUI installs
// a source that watches the event queue while a command runs, tests a scripted one.

#include <deque>

namespace platform {

class InputSource {
public:
    virtual ~InputSource() = default;
    // True once for every key or mouse press made since the last call that answered true.
    virtual bool InputWaiting() = 0;
    // True while Escape is held down.
    virtual bool EscapeDown() = 0;
};

// Nothing ever waits.
class NoInputSource : public InputSource {
public:
    bool InputWaiting() override { return false; }
    bool EscapeDown() override { return false; }
};

// For tests: `InputWaiting` answers from a queue (false once it is empty) and counts its calls;
// `EscapeDown` answers the held state set by the test.
class ScriptedInputSource : public InputSource {
public:
    bool InputWaiting() override;
    bool EscapeDown() override { return escapeDown_; }
    void Queue(bool waiting) { answers_.push_back(waiting); }
    // Queues `calls - 1` answers of false followed by one true: the press arrives at that call.
    void PressAtCall(int calls);
    void SetEscapeDown(bool down) { escapeDown_ = down; }
    int Calls() const { return calls_; }

private:
    std::deque<bool> answers_;
    bool escapeDown_ = false;
    int calls_ = 0;
};

// The source in use; never null.
InputSource& CurrentInputSource();
// Installs a source (not owned); null restores the library default. Returns the one it replaced.
InputSource* SetInputSource(InputSource* source);

bool InputWaiting();
bool EscapeDown();

// Installs a source for one scope and restores the previous one afterwards.
class ScopedInputSource {
public:
    explicit ScopedInputSource(InputSource& source) : previous_(SetInputSource(&source)) {}
    ~ScopedInputSource() { SetInputSource(previous_); }
    ScopedInputSource(const ScopedInputSource&) = delete;
    ScopedInputSource& operator=(const ScopedInputSource&) = delete;

private:
    InputSource* previous_;
};

} // namespace platform
