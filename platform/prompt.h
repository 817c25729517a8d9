#pragma once
// Message boxes and questions. The library asks through the current Prompter: by default it writes
// the text to stderr and takes the box's default answer; the GUI installs its own, tests a scripted one.

#include <deque>
#include <string>
#include <vector>

namespace platform {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };
enum class PromptIcon { None, Information, Warning, Error, Question };

struct PromptRequest {
    std::string text;
    std::string caption;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    PromptAnswer defaultAnswer = PromptAnswer::Ok;
    // Above every window and owned by none (a box that may come while any window is active).
    bool topmost = false;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer Ask(const PromptRequest& request) = 0;
};

// Writes the text to stderr and returns the default answer.
class StderrPrompter : public Prompter {
public:
    PromptAnswer Ask(const PromptRequest& request) override;
};

// For tests: answers are taken from a queue (the default answer once it is empty); every request is kept.
class ScriptedPrompter : public Prompter {
public:
    PromptAnswer Ask(const PromptRequest& request) override;
    void Queue(PromptAnswer answer) { answers_.push_back(answer); }
    const std::vector<PromptRequest>& Requests() const { return requests_; }
    std::vector<std::string> Texts() const;
    void Clear();

private:
    std::deque<PromptAnswer> answers_;
    std::vector<PromptRequest> requests_;
};

// The prompter in use; never null.
Prompter& CurrentPrompter();
// Installs a prompter (not owned); null restores the library default. Returns the one it replaced.
Prompter* SetPrompter(Prompter* prompter);

// Installs a prompter for one scope and restores the previous one afterwards.
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter& prompter) : previous_(SetPrompter(&prompter)) {}
    ~ScopedPrompter() { SetPrompter(previous_); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* previous_;
};

// Shorthands for the usual boxes. The default answer of a Yes/No box is Yes, of Yes/No/Cancel Yes.
PromptAnswer MessageBox(const std::string& text, PromptButtons buttons = PromptButtons::Ok,
                        PromptIcon icon = PromptIcon::None, const std::string& caption = "Kelmu");
void ShowMessage(const std::string& text, PromptIcon icon = PromptIcon::None);
bool AskYesNo(const std::string& text, bool defaultYes = true);
PromptAnswer AskYesNoCancel(const std::string& text, PromptAnswer defaultAnswer = PromptAnswer::Yes);

} // namespace platform
