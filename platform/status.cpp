/*
 * Routes status texts to one process-wide sink pointer, which starts null so that texts are
 * dropped.
 */
#include "platform/status.h"

namespace platform {

namespace {
StatusSink* g_sink = nullptr;
}

StatusSink* SetStatusSink(StatusSink* sink) {
    StatusSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

void SetStatusText(const std::string& text, int pane) {
    if (g_sink)
        g_sink->SetStatusText(text, pane);
}

} // namespace platform
