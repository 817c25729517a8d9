/*
 * Checks the replaceable file dialogs. Callers ask the object that CurrentFileDialogs returns: a
 * library default that cancels, or a scripted one that a scope object installs and takes away
 * again. The scripted one hands out queued answers and keeps the requests it was given. The parser
 * for filter texts is checked on its own.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(FileDialogs, ScriptedAnswersInOrderThenCancel) {
    ScriptedFileDialogs scripted;
    ScopedFileDialogs scope(scripted);
    scripted.QueueFile("/a.sg2");
    scripted.QueueFiles({"/b.sac", "/c.sac"});
    scripted.QueueFolder("/out");
    FileDialogRequest request;
    request.title = "Open Waveform Data";
    EXPECT_EQ(CurrentFileDialogs().AskFiles(request), std::vector<std::string>{"/a.sg2"});
    EXPECT_EQ(CurrentFileDialogs().AskFiles(request), (std::vector<std::string>{"/b.sac", "/c.sac"}));
    // The two file answers are used up, so this counts as a cancel although a folder is still
    // queued: files and folders wait separately. The request is recorded all the same, which makes
    // three.
    EXPECT_TRUE(CurrentFileDialogs().AskFiles(request).empty());
    FolderAnswer folder = CurrentFileDialogs().AskFolder({"Select a folder", "/in", nullptr});
    EXPECT_TRUE(folder.accepted);
    EXPECT_EQ(folder.folder, "/out");
    EXPECT_FALSE(CurrentFileDialogs().AskFolder({}).accepted);
    EXPECT_EQ(scripted.FileRequests().size(), 3u);
    EXPECT_EQ(scripted.FileRequests()[0].title, "Open Waveform Data");
    ASSERT_EQ(scripted.FolderRequests().size(), 2u);
    EXPECT_EQ(scripted.FolderRequests()[0].initialFolder, "/in");
    scripted.Clear();
    EXPECT_TRUE(scripted.FileRequests().empty());
}

TEST(FileDialogs, DefaultCancelsAndScopeRestores) {
    FileDialogs* before = &CurrentFileDialogs();
    EXPECT_TRUE(CurrentFileDialogs().AskFiles({}).empty());
    EXPECT_FALSE(CurrentFileDialogs().AskFolder({}).accepted);
    {
        ScriptedFileDialogs outer;
        ScopedFileDialogs a(outer);
        {
            ScriptedFileDialogs inner;
            // Declared after the object it installs, so it is destroyed first and the installed
            // object is still alive when the one before it is put back.
            ScopedFileDialogs b(inner);
            EXPECT_EQ(&CurrentFileDialogs(), &inner);
        }
        EXPECT_EQ(&CurrentFileDialogs(), &outer);
    }
    EXPECT_EQ(&CurrentFileDialogs(), before);
    EXPECT_EQ(SetFileDialogs(nullptr), before); // null keeps the library default
    EXPECT_EQ(&CurrentFileDialogs(), before);
}

TEST(FileDialogs, ParseFilter) {
    // Labels and patterns alternate between the bars, and the double bar at the end adds no entry.
    auto entries = ParseFileFilter("Seg2 File(*.sg2)|*.sg2|Text File(*.txt)|*.txt||");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].label, "Seg2 File(*.sg2)");
    EXPECT_EQ(entries[0].patterns, "*.sg2");
    EXPECT_EQ(entries[1].label, "Text File(*.txt)");
    EXPECT_EQ(entries[1].patterns, "*.txt");
    // Patterns joined by a semicolon stay one string. The last label has no pattern after it and
    // gets *.* instead.
    auto loose = ParseFileFilter("All|*.sg2;*.dat|Any");
    ASSERT_EQ(loose.size(), 2u);
    EXPECT_EQ(loose[0].patterns, "*.sg2;*.dat");
    EXPECT_EQ(loose[1].patterns, "*.*");
    EXPECT_TRUE(ParseFileFilter("").empty());
}
