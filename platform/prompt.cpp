/*
 * Routes every message and question through one current prompter, which a caller can swap at run
 * time. The shorthand functions build a request with its buttons, icon and default answer, then
 * pass it to that prompter and return or interpret the reply. The pointer starts at the built-in
 * stderr prompter and never becomes null.
 */
#include "platform/prompt.h"

#include <cstdio>

namespace platform {

PromptAnswer StderrPrompter::Ask(const PromptRequest& request) {
    std::fprintf(stderr, "%s\n", request.text.c_str());
    return request.defaultAnswer;
}

PromptAnswer ScriptedPrompter::Ask(const PromptRequest& request) {
    // The request is recorded before an answer is chosen, so questions answered by default show up
    // in the record too.
    requests_.push_back(request);
    if (answers_.empty())
        return request.defaultAnswer;
    PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::vector<std::string> ScriptedPrompter::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(requests_.size());
    for (const auto& r : requests_)
        texts.push_back(r.text);
    return texts;
}

void ScriptedPrompter::Clear() {
    answers_.clear();
    requests_.clear();
}

namespace {
StderrPrompter g_defaultPrompter;
Prompter* g_prompter = &g_defaultPrompter;

// The first, affirmative button is the default: OkCancel gives Ok, YesNoCancel gives Yes.
PromptAnswer DefaultFor(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
    case PromptButtons::OkCancel:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
        return PromptAnswer::Yes;
    }
    return PromptAnswer::Ok;
}
} // namespace

Prompter& CurrentPrompter() {
    return *g_prompter;
}

Prompter* SetPrompter(Prompter* prompter) {
    Prompter* previous = g_prompter;
    // Since null is turned into the built-in prompter, the returned previous pointer is never null
    // and can be passed back to restore it.
    g_prompter = prompter ? prompter : &g_defaultPrompter;
    return previous;
}

PromptAnswer MessageBox(const std::string& text, PromptButtons buttons, PromptIcon icon,
                        const std::string& caption) {
    return CurrentPrompter().Ask({text, caption, buttons, icon, DefaultFor(buttons)});
}

void ShowMessage(const std::string& text, PromptIcon icon) {
    MessageBox(text, PromptButtons::Ok, icon);
}

bool AskYesNo(const std::string& text, bool defaultYes) {
    PromptRequest r{text, "Kelmu", PromptButtons::YesNo, PromptIcon::Question,
                    defaultYes ? PromptAnswer::Yes : PromptAnswer::No};
    // Only Yes counts as agreement; a prompter that replies Cancel or Ok yields false.
    return CurrentPrompter().Ask(r) == PromptAnswer::Yes;
}

PromptAnswer AskYesNoCancel(const std::string& text, PromptAnswer defaultAnswer) {
    return CurrentPrompter().Ask(
        {text, "Kelmu", PromptButtons::YesNoCancel, PromptIcon::Question, defaultAnswer});
}

} // namespace platform
