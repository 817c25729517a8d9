/*
 * Questions and messages go to whichever prompter is installed, and these tests swap in scripted
 * ones through a scope object to supply answers and read back the texts shown. Without a scripted
 * prompter, the text goes to standard error and the default answer is returned.
 */
#include "platform/prompt.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Prompter, ScriptedAnswersInOrderThenDefault) {
    ScriptedPrompter scripted;
    ScopedPrompter scope(scripted);
    scripted.Queue(PromptAnswer::No);
    scripted.Queue(PromptAnswer::Cancel);
    EXPECT_FALSE(AskYesNo("first?"));
    EXPECT_EQ(AskYesNoCancel("second?"), PromptAnswer::Cancel);
    // Both queued answers are used up by now, so the default passed by the caller comes back.
    EXPECT_EQ(AskYesNoCancel("third?", PromptAnswer::No), PromptAnswer::No);
    ShowMessage("done");
    EXPECT_EQ(scripted.Texts(), (std::vector<std::string>{"first?", "second?", "third?", "done"}));
    EXPECT_EQ(scripted.Requests()[1].buttons, PromptButtons::YesNoCancel);
}

TEST(Prompter, DefaultWritesToStderrAndGivesDefaultAnswer) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("plain text", PromptButtons::YesNo), PromptAnswer::Yes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain text\n");
}

TEST(Prompter, ScopeRestoresPrevious) {
    ScriptedPrompter outer, inner;
    // The prompters are declared before their scopes, so they are destroyed after them.
    ScopedPrompter a(outer);
    {
        ScopedPrompter b(inner);
        ShowMessage("inner");
    }
    ShowMessage("outer");
    EXPECT_EQ(inner.Texts().size(), 1u);
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
}
