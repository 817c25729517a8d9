/*
 * Checks path splitting, file searches, the file and folder dialogs and a redirected program run.
 * Searches work on real temporary folders, while dialogs are scripted: a test queues answers in a
 * ScriptedFileDialogs, installs it with a ScopedFileDialogs for its own scope, calls the function
 * and then inspects the recorded requests. Answers are used up in the order they were queued, so
 * the queue must match the order of the calls. ScriptedPrompter does the same for yes/no
 * questions.
 */
#include "core/path_dialogs.h"

#include "core/paths.h"
#include "core/program_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/prompt.h"

using platform::FileDialogKind;
using platform::PromptAnswer;
using platform::ScopedFileDialogs;
using platform::ScopedPrompter;
using platform::ScriptedFileDialogs;
using platform::ScriptedPrompter;

namespace {

class TempFolder {
public:
    explicit TempFolder(const std::string& name) {
        // The process id keeps parallel runs of the tests apart; leftovers of an earlier run with
        // the same id are removed first.
        path_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of a destructor, which
        // would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // The temporary stream closes at the end of the statement, so the file is complete on return;
    // its one line x is read back in the last test.
    void Touch(const std::string& name) const { std::ofstream((path_ / name).string()) << "x\n"; }
    void Mkdir(const std::string& name) const { std::filesystem::create_directories(path_ / name); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Restores the current folder that ChooseOutputFolder changes.
class KeepCurrentFolder {
public:
    KeepCurrentFolder() : saved_(std::filesystem::current_path()) {}
    ~KeepCurrentFolder() {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }

private:
    std::filesystem::path saved_;
};

} // namespace

// ---------------------------------------------------------------- path pieces

TEST(PathPieces, FolderAndName) {
    // Both separators count, whichever comes last: the backslash at index 12 follows the slash at
    // 7.
    EXPECT_EQ(FindLastPathSeparator("C:\\data/run1\\x.sg2"), 12);
    EXPECT_EQ(FindLastPathSeparator("x.sg2"), -1);
    EXPECT_EQ(GetFolderOfPath("C:\\data/run1\\x.sg2"), "C:\\data/run1\\");
    EXPECT_EQ(GetFolderOfPath("x.sg2"), "");
    EXPECT_EQ(GetParentFolder("C:\\a\\b\\c.sg2"), "C:\\a\\");
    EXPECT_EQ(GetParentFolder("/home/u/run/x.sg2"), "/home/u/");
    EXPECT_EQ(GetParentFolder("x.sg2"), "");
    EXPECT_EQ(GetFileNameOfPath("C:\\d\\x.y.sg2"), "x.y.sg2");
    EXPECT_EQ(GetFileNameOfPath("C:\\d\\x.y.sg2", true), "x.y");
    EXPECT_EQ(GetFileNameOfPath("/d/plain", true), "plain");
}

TEST(PathPieces, Extensions) {
    // A dot at the start of the name begins no extension, so .profile gets one added. A dot at the
    // end does begin one, though empty: x. becomes x.txt, without a second dot.
    const struct {
        const char* path;
        const char* extension;
        const char* replaced; // with "txt"
    } cases[] = {
        {"x.sg2", "sg2", "x.txt"},
        {"C:\\d\\x.sg2", "sg2", "C:\\d\\x.txt"},
        {".profile", "", ".profile.txt"},
        {"/home/u/.profile", "", "/home/u/.profile.txt"},
        {"a.tar.gz", "gz", "a.tar.txt"},
        {"x.", "", "x.txt"},
        // A dot in a folder name is no extension (it used to give "b\file").
        {"C:\\a.b\\file", "", "C:\\a.b\\file.txt"},
        {"/data/run.1/event", "", "/data/run.1/event.txt"},
        // A path without an extension keeps its folder (it used to become just "txt").
        {"C:\\d\\x", "", "C:\\d\\x.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(ReplaceExtension(c.path, "txt"), c.replaced) << c.path;
    }
}

TEST(PathPieces, EndingsAndImages) {
    EXPECT_TRUE(EndsWithNoCase("A.SG2", ".sg2"));
    EXPECT_FALSE(EndsWithNoCase("sg2", ".sg2"));
    EXPECT_TRUE(EndsWithNoCase("x.MiniSeed", "miniseed"));
    EXPECT_TRUE(EndsWithNoCase("abc", ""));
    EXPECT_TRUE(IsImageFileName("a.jpg"));
    EXPECT_TRUE(IsImageFileName("b.TIFF"));
    EXPECT_TRUE(IsImageFileName("/p/c.Png"));
    EXPECT_FALSE(IsImageFileName("c.jpeg"));
    EXPECT_FALSE(IsImageFileName("gif"));
}

TEST(FileSearch, FirstMatchingFile) {
    TempFolder folder("kelmu_find_first");
    // b.sg2 is created first, yet a.SG2 is found: matches are taken in name order and without
    // regard to case. The folder 0dir.sg2 would sort first but is not a file, and the hidden file
    // is skipped.
    folder.Touch("b.sg2");
    folder.Touch("a.SG2");
    folder.Touch(".hidden.sg2");
    folder.Touch("notes.txt");
    folder.Mkdir("0dir.sg2");
    std::string dir = folder.Path() + "/";
    EXPECT_EQ(FindFirstFileOf(dir, "*.sg2"), dir + "a.SG2");
    EXPECT_EQ(FindFirstFileName(dir + "*.sg2"), "a.SG2");
    EXPECT_EQ(FindFirstFileName(dir + "n?tes.*"), "notes.txt");
    EXPECT_EQ(FindFirstFileOf(dir, "*.gse"), "");
    EXPECT_EQ(CountFilesMatching(dir, "*.sg2"), 2);
    EXPECT_EQ(CountFilesMatching(dir, "*.*"), 3);
    EXPECT_EQ(FindFirstFileOf(dir + "missing/", "*"), "");
}

TEST(FileSearch, Wildcards) {
    EXPECT_TRUE(WildcardMatchNoCase("PZs_IU_ANMO_BHZ.txt", "PZs_IU_ANMO_*.*"));
    EXPECT_TRUE(WildcardMatchNoCase("abc", "a?c"));
    EXPECT_FALSE(WildcardMatchNoCase("abcd", "a?c"));
    // *.* also takes names without a dot, as on Windows.
    EXPECT_TRUE(WildcardMatchNoCase("noext", "*.*"));
    EXPECT_FALSE(WildcardMatchNoCase("x.sg2x", "*.sg2"));
}

TEST(FileExistsTest, FilesOnly) {
    TempFolder folder("kelmu_exists");
    folder.Touch("f.txt");
    EXPECT_TRUE(FileExists(folder.Path() + "/f.txt"));
    EXPECT_TRUE(FileExists((folder.Path() + "/f.txt").c_str()));
    EXPECT_FALSE(FileExists(folder.Path() + "/g.txt"));
    EXPECT_FALSE(FileExists(folder.Path())); // a folder is no file
    EXPECT_FALSE(FileExists(static_cast<const char*>(nullptr)));
}

// ---------------------------------------------------------------- dialogs

TEST(FileDialogsUse, OpenAndSave) {
    ScriptedFileDialogs dialogs;
    ScopedFileDialogs scope(dialogs);
    dialogs.QueueFile("/data/a.sg2");
    dialogs.QueueCancel();
    dialogs.QueueFile("/data/out.txt");
    const std::string filter = "Seg2 File(*.sg2)|*.sg2|Text File(*.txt)|*.txt||";
    EXPECT_EQ(AskOpenFileName("Load PAD file", filter, nullptr, "/data"), "/data/a.sg2");
    // A cancelled dialog uses up one queued answer and is recorded as a request, hence three
    // requests below; the result is an empty string.
    EXPECT_EQ(AskOpenFileName("Load PAD file", filter), "");
    EXPECT_EQ(AskSaveFileName("Save Waveform Data", filter), "/data/out.txt");
    ASSERT_EQ(dialogs.FileRequests().size(), 3u);
    const auto& open = dialogs.FileRequests()[0];
    EXPECT_EQ(open.kind, FileDialogKind::Open);
    EXPECT_EQ(open.title, "Load PAD file");
    EXPECT_EQ(open.filter, filter);
    EXPECT_EQ(open.initialFolder, "/data");
    EXPECT_TRUE(open.mustExist);
    const auto& save = dialogs.FileRequests()[2];
    EXPECT_EQ(save.kind, FileDialogKind::Save);
    EXPECT_TRUE(save.overwritePrompt);
    EXPECT_FALSE(save.mustExist);
}

TEST(FileDialogsUse, OpenManyKeepsAtMostCapacity) {
    ScriptedFileDialogs dialogs;
    ScopedFileDialogs scope(dialogs);
    dialogs.QueueFiles({"/d/1.sac", "/d/2.sac", "/d/3.sac"});
    std::vector<std::string> names{"stale"};
    // Three names are chosen but the capacity is 2: the third is dropped and the count is that of
    // the names kept. The old content of the vector goes.
    EXPECT_EQ(AskOpenFileNames("not shown", "SAC(*.sac)|*.sac||", nullptr, names, 2), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"/d/1.sac", "/d/2.sac"}));
    EXPECT_EQ(dialogs.FileRequests()[0].kind, FileDialogKind::OpenMany);
    EXPECT_EQ(dialogs.FileRequests()[0].title, ""); // the title is not shown
    EXPECT_TRUE(dialogs.FileRequests()[0].mustExist);
    // The queue is empty now, which the scripted dialogs treat as a cancel; names is still
    // cleared, so no old selection survives.
    EXPECT_EQ(AskOpenFileNames("not shown", "", nullptr, names, 10), 0); // cancelled
    EXPECT_TRUE(names.empty());
}

// No scripted dialogs are installed here: the default cancels, so code that asks for a file or
// folder can run without a user.
TEST(FileDialogsUse, LibraryDefaultCancels) {
    std::vector<std::string> names;
    std::string folder = "/keep";
    EXPECT_EQ(AskOpenFileName("t", ""), "");
    EXPECT_EQ(AskSaveFileName("t", ""), "");
    EXPECT_EQ(AskOpenFileNames("t", "", nullptr, names, 5), 0);
    EXPECT_EQ(BrowseForFolder("Select a folder", folder), 0);
    EXPECT_EQ(folder, "/keep");
    EXPECT_EQ(ChooseOutputFolder("Path for seg2 files", "/keep", 0), "");
}

TEST(BrowseForFolderTest, ChosenFolderAndFreeSpace) {
    TempFolder folder("kelmu_browse");
    ScriptedFileDialogs dialogs;
    ScopedFileDialogs scope(dialogs);
    dialogs.QueueFolder(folder.Path());
    dialogs.QueueFolderCancel();
    std::string chosen = "/start";
    // chosen is both input and output: it gives the starting folder and receives the selection.
    // The result is the free space in units of 10^6 bytes, and 0 after a cancel.
    std::int64_t freeMb = BrowseForFolder("Select a folder", chosen);
    std::error_code ec;
    auto space = std::filesystem::space(folder.Path(), ec);
    // Other programs write meanwhile: compare loosely.
    EXPECT_NEAR(static_cast<double>(freeMb), static_cast<double>(space.available / 1000000), 2000.0);
    EXPECT_EQ(chosen, folder.Path());
    ASSERT_EQ(dialogs.FolderRequests().size(), 1u);
    EXPECT_EQ(dialogs.FolderRequests()[0].initialFolder, "/start");
    EXPECT_EQ(dialogs.FolderRequests()[0].title, "Select a folder");
    EXPECT_EQ(BrowseForFolder("Select a folder", chosen), 0);
    EXPECT_EQ(chosen, folder.Path()); // cancel keeps it
}

// Cancel used to return the initial folder, and the batch run went on in it.
TEST(ChooseOutputFolderTest, CancelStopsTheRun) {
    ScriptedFileDialogs dialogs;
    ScopedFileDialogs scope(dialogs);
    dialogs.QueueFolderCancel();
    // An empty result tells the caller to stop; the initial folder is only passed on to the
    // dialog.
    EXPECT_EQ(ChooseOutputFolder("Path for seg2 files", "/data/in", 1), "");
    EXPECT_EQ(dialogs.FolderRequests()[0].initialFolder, "/data/in");
    dialogs.QueueFolderCancel();
    EXPECT_EQ(ChooseOutputFolder("Path for seg2 files", nullptr, 0), "");
    EXPECT_EQ(dialogs.FolderRequests()[1].initialFolder, "");
}

TEST(ChooseOutputFolderTest, TrailingSeparator) {
    ScriptedFileDialogs dialogs;
    ScopedFileDialogs scope(dialogs);
    dialogs.QueueFolder("/data/out");
    dialogs.QueueFolder("C:\\data");
    dialogs.QueueFolder("C:\\");
    dialogs.QueueFolder("/d/");
    // A missing separator is added in the style of the path, a slash for /data/out and a backslash
    // for C:\data; one already present is not doubled.
    EXPECT_EQ(ChooseOutputFolder("t", nullptr, 0), "/data/out/");
    EXPECT_EQ(ChooseOutputFolder("t", nullptr, 0), "C:\\data\\");
    EXPECT_EQ(ChooseOutputFolder("t", nullptr, 0), "C:\\");
    EXPECT_EQ(ChooseOutputFolder("t", nullptr, 0), "/d/");
}

TEST(ChooseOutputFolderTest, AsksWhenSg2FilesAreThere) {
    // Declared first and so destroyed last: ChooseOutputFolder makes the chosen temporary folder
    // current, and the old one comes back after the temporary ones are removed. Without it later
    // tests would run in a folder that no longer exists.
    KeepCurrentFolder keep;
    TempFolder full("kelmu_choose_full");
    full.Touch("1.sg2");
    full.Touch("2.sg2");
    full.Touch("3.SG2");
    full.Touch("notes.txt");
    TempFolder empty("kelmu_choose_empty");
    empty.Touch("a.txt");

    ScriptedFileDialogs dialogs;
    ScopedFileDialogs scope(dialogs);
    ScriptedPrompter prompter;
    ScopedPrompter promptScope(prompter);

    const std::string fullFolder = full.Path() + "/";
    dialogs.QueueFolder(full.Path());
    prompter.Queue(PromptAnswer::No);
    EXPECT_EQ(ChooseOutputFolder("Path for seg2 files", nullptr, 1), "");
    ASSERT_EQ(prompter.Texts().size(), 1u);
    EXPECT_EQ(prompter.Texts()[0], "3 sg2 file found in " + fullFolder + ", are you sure?");

    dialogs.QueueFolder(full.Path());
    prompter.Queue(PromptAnswer::Yes);
    EXPECT_EQ(ChooseOutputFolder("Path for seg2 files", nullptr, 1), fullFolder);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(full.Path()));

    // Drops the recorded texts, so that empty() below speaks only for the following calls. A
    // folder with other files but no .sg2 raises no question.
    prompter.Clear();
    dialogs.QueueFolder(empty.Path());
    EXPECT_EQ(ChooseOutputFolder("Path for seg2 files", nullptr, 1), empty.Path() + "/");
    EXPECT_TRUE(prompter.Texts().empty());

    dialogs.QueueFolder(full.Path()); // without the check nothing is asked
    EXPECT_EQ(ChooseOutputFolder("Path for seg2 files", nullptr, 0), fullFolder);
    EXPECT_TRUE(prompter.Texts().empty());
}

TEST(RunRedirectedTest, ForwardsToPlatform) {
    TempFolder folder("kelmu_run_core");
    folder.Touch("in.txt");
    const std::string out = folder.Path() + "/out.txt";
    // cat copies its standard input to its standard output, so the x of in.txt in out.txt proves
    // both redirections; 0 is its exit status. The program must be on the path.
    EXPECT_EQ(RunRedirected({"cat"}, folder.Path() + "/in.txt", out), 0);
    std::ifstream f(out);
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "x");
}
