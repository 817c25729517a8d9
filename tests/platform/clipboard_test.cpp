/*
 * Checks that the free clipboard functions act on whichever clipboard is installed: the library
 * default, which refuses both writing and reading, or a recording one that a scope object puts in
 * place until it is destroyed.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Clipboard, LibraryDefaultRefuses) {
    EXPECT_FALSE(SetClipboardText("x"));
    std::string text;
    EXPECT_FALSE(CurrentClipboard().GetText(text));
}

TEST(Clipboard, RecordingClipboardKeepsWhatWasPut) {
    RecordingClipboard clip;
    {
        ScopedClipboard scoped(clip);
        EXPECT_TRUE(SetClipboardText("abc"));
        EXPECT_TRUE(SetClipboardDib({40, 0, 0, 0}));
        std::string text;
        EXPECT_FALSE(CurrentClipboard().GetText(text)); // the bitmap replaced the text
        // A refused put is not recorded, so the history below still holds two entries.
        clip.SetRefusing(true);
        EXPECT_FALSE(SetClipboardEnhMetafile({1, 2}));
    }
    ASSERT_EQ(clip.History().size(), 2u);
    EXPECT_EQ(clip.History()[0].text, "abc");
    EXPECT_EQ(clip.Current().dib.size(), 4u);
    EXPECT_FALSE(SetClipboardText("after")); // default again
}
