/*
 * Forwards the free polling functions to one shared source pointer, and answers scripted polls
 * from a queue.
 */
#include "platform/input_wait.h"

namespace platform {

bool ScriptedInputSource::InputWaiting() {
    ++calls_;
    if (answers_.empty())
        return false;
    bool waiting = answers_.front();
    answers_.pop_front();
    return waiting;
}

void ScriptedInputSource::PressAtCall(int calls) {
    // Counts from the end of answers already queued; 3 appends false, false, true, while 1 or less
    // appends just true.
    for (int i = 1; i < calls; ++i)
        answers_.push_back(false);
    answers_.push_back(true);
}

namespace {
NoInputSource g_defaultSource;
InputSource* g_source = &g_defaultSource;
} // namespace

InputSource& CurrentInputSource() {
    return *g_source;
}

InputSource* SetInputSource(InputSource* source) {
    InputSource* previous = g_source;
    // The polls dereference this pointer unchecked.
    g_source = source ? source : &g_defaultSource;
    return previous;
}

bool InputWaiting() {
    return g_source->InputWaiting();
}

bool EscapeDown() {
    return g_source->EscapeDown();
}

} // namespace platform
