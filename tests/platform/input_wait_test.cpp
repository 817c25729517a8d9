/*
 * Checks that the input polls ask the installed source: the default reports nothing, and a
 * scripted one reports a single press at a chosen call.
 */
#include "platform/input_wait.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(InputWait, DefaultNothingWaits) {
    EXPECT_FALSE(InputWaiting());
    EXPECT_FALSE(EscapeDown());
}

TEST(InputWait, ScriptedPressArrivesAtItsCallAndScopeRestores) {
    ScriptedInputSource scripted;
    {
        ScopedInputSource scope(scripted);
        // Calls count from 1, and the press is reported once: the fourth poll is false again.
        scripted.PressAtCall(3);
        scripted.SetEscapeDown(true);
        EXPECT_FALSE(InputWaiting());
        EXPECT_FALSE(InputWaiting());
        EXPECT_TRUE(InputWaiting());
        EXPECT_FALSE(InputWaiting());
        EXPECT_TRUE(EscapeDown());
        // The EscapeDown call is not counted.
        EXPECT_EQ(scripted.Calls(), 4);
    }
    EXPECT_FALSE(EscapeDown());
    EXPECT_EQ(&CurrentInputSource() == &scripted, false);
}
