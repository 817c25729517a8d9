/*
 * Forwards each beep to the installed sink, or drops it while none is set.
 */
#include "platform/beep.h"

namespace platform {

namespace {
BeepSink* g_sink = nullptr;
} // namespace

BeepSink* SetBeepSink(BeepSink* sink) {
    BeepSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

void Beep(BeepKind kind) {
    if (g_sink)
        g_sink->Beep(kind);
}

} // namespace platform
