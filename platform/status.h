#pragma once
// The status bar as the library sees it: a text for one pane (pane 0 carries progress and prompts).
// By default texts are dropped; the GUI installs its panes, tests a recording sink.

#include <string>
#include <utility>
#include <vector>

namespace platform {

class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetStatusText(const std::string& text, int pane) = 0;
};

// For tests: keeps every text with its pane, in order.
class RecordingStatusSink : public StatusSink {
public:
    void SetStatusText(const std::string& text, int pane) override { texts_.emplace_back(pane, text); }
    const std::vector<std::pair<int, std::string>>& Texts() const { return texts_; }

private:
    std::vector<std::pair<int, std::string>> texts_;
};

// Installs a sink (not owned); null drops texts again. Returns the one it replaced (null for none).
StatusSink* SetStatusSink(StatusSink* sink);

class ScopedStatusSink {
public:
    explicit ScopedStatusSink(StatusSink& sink) : previous_(SetStatusSink(&sink)) {}
    ~ScopedStatusSink() { SetStatusSink(previous_); }
    ScopedStatusSink(const ScopedStatusSink&) = delete;
    ScopedStatusSink& operator=(const ScopedStatusSink&) = delete;

private:
    StatusSink* previous_;
};

// Shows the text in the pane of the main window's status bar (nothing without a sink).
void SetStatusText(const std::string& text, int pane = 0);

} // namespace platform
