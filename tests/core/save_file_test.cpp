/*
 * Exercises saving through a temporary file on a real file system: the target changes only on a
 * commit, and the folder must hold no stray file afterwards. Each test gets its own fresh folder
 * from the fixture, writes through Save or a SaveFile object, then reads back content, permission
 * bits and the folder listing. Some tests change the umask or make symbolic links, so they rest on
 * POSIX calls.
 */
#include "core/save_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SaveFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelmu-save-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so it needs the string's own writable buffer.
        // dir_ is taken only afterwards, when the pattern holds the real name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failure through ec instead of throwing out of the
        // teardown.
        fs::remove_all(dir_, ec);
    }
    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    // Names in the folder, sorted, so that a temporary file left behind shows.
    std::string Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        std::string out;
        for (const auto& n : names)
            out += n + " ";
        return out;
    }
    fs::path dir_;
};

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// With succeed false the callback still writes the text and then returns 0, so the failure comes
// after data has reached the stream.
int Save(const std::string& path, const std::string& text, bool succeed = true) {
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        std::fputs(text.c_str(), f);
        return succeed ? 1 : 0;
    });
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits and keeps the permissions with set-user, set-group and
    // sticky bits.
    return st.st_mode & 07777;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A missing path gives false.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(SaveFileTest, NewFileGetsTheUsualPermissionsAndNoTemporaryStays) {
    // umask can only be read by setting it, so this call serves to fetch the old mask for the end
    // of the test.
    const mode_t old = ::umask(022);
    for (const mode_t mask : {022, 077, 002, 027}) {
        ::umask(mask);
        const std::string path = At("new.txt");
        // Without the removal, later rounds would replace an existing file and test kept
        // permissions instead of new ones.
        std::remove(path.c_str());
        ASSERT_EQ(Save(path, "fresh"), 1) << std::oct << mask;
        EXPECT_EQ(Contents(path), "fresh");
        // For example, mask 027 must give 0640.
        EXPECT_EQ(Mode(path), 0666 & ~mask) << std::oct << mask;
        EXPECT_EQ(Listing(), "new.txt ");
    }
    ::umask(old);
}

TEST_F(SaveFileTest, FailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
    Put(At("kept.txt"), "old");
    EXPECT_EQ(Save(At("kept.txt"), "new", false), 0);
    EXPECT_EQ(Contents(At("kept.txt")), "old");
    EXPECT_EQ(Listing(), "kept.txt ");
    {
        // The inner block ends the object's life without a Commit, so the checks after it see what
        // the destructor leaves.
        SaveFile out(At("kept.txt"));
        ASSERT_NE(out.File(), nullptr);
        std::fputs("never committed", out.File());
    }
    EXPECT_EQ(Contents(At("kept.txt")), "old");
    EXPECT_EQ(Listing(), "kept.txt ");
    EXPECT_EQ(Save("", "x"), 0);
    EXPECT_EQ(Save(At("no/such/folder.txt"), "x"), 0);
}

TEST_F(SaveFileTest, ReplacedFileKeepsItsPermissionBits) {
    for (const mode_t mode : {0600, 0640, 0755, 0444, 0604}) {
        const std::string path = At("mode.txt");
        std::remove(path.c_str());
        // The old content goes in before chmod, because mode 0444 would refuse an ordinary user's
        // later open for writing.
        Put(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(Save(path, "new"), 1) << std::oct << mode;
        EXPECT_EQ(Contents(path), "new") << std::oct << mode;
        EXPECT_EQ(Mode(path), mode) << std::oct << mode;
    }
}

TEST_F(SaveFileTest, SymbolicLinksAreWrittenThrough) {
    struct Case {
        const char* link;
        const char* to; // relative to the folder unless absolute
    };
    // An empty target stands for the absolute path of data.txt. The chain passes through rel.lnk,
    // so two links must be followed.
    const Case cases[] = {{"rel.lnk", "data.txt"}, {"abs.lnk", ""}, {"chain.lnk", "rel.lnk"}};
    Put(At("data.txt"), "old");
    ASSERT_EQ(::chmod(At("data.txt").c_str(), 0640), 0);
    for (const Case& c : cases) {
        const std::string to = *c.to ? std::string(c.to) : At("data.txt");
        ASSERT_EQ(::symlink(to.c_str(), At(c.link).c_str()), 0) << c.link;
    }
    for (const Case& c : cases) {
        // The text differs for each link, so content left by the previous round can't pass for a
        // new write.
        const std::string text = std::string("through ") + c.link;
        ASSERT_EQ(Save(At(c.link), text), 1) << c.link;
        EXPECT_TRUE(IsLink(At(c.link))) << c.link;
        EXPECT_EQ(Contents(At("data.txt")), text) << c.link;
        EXPECT_EQ(Mode(At("data.txt")), 0640u) << c.link;
    }
    EXPECT_EQ(Listing(), "abs.lnk chain.lnk data.txt rel.lnk ");
}

TEST_F(SaveFileTest, DanglingLinkCreatesItsFileAndALoopFails) {
    ASSERT_EQ(::symlink("later.txt", At("dangling.lnk").c_str()), 0);
    ASSERT_EQ(Save(At("dangling.lnk"), "made"), 1);
    EXPECT_TRUE(IsLink(At("dangling.lnk")));
    EXPECT_EQ(Contents(At("later.txt")), "made");

    // The two links point at each other, so no final file exists. The save must return 0 and leave
    // both links in place.
    ASSERT_EQ(::symlink("b.lnk", At("a.lnk").c_str()), 0);
    ASSERT_EQ(::symlink("a.lnk", At("b.lnk").c_str()), 0);
    EXPECT_EQ(Save(At("a.lnk"), "lost"), 0);
    EXPECT_TRUE(IsLink(At("a.lnk")));
    EXPECT_TRUE(IsLink(At("b.lnk")));
    EXPECT_EQ(Listing(), "a.lnk b.lnk dangling.lnk later.txt ");
}

TEST_F(SaveFileTest, LibrariesCanWriteThePathThemselves) {
    Put(At("pic.bin"), "old");
    SaveFile out(At("pic.bin"));
    ASSERT_TRUE(out.IsOpen());
    // Closing the stream keeps the pending save alive: File() turns null, but Path() can still be
    // written by name until Commit puts it in place.
    ASSERT_TRUE(out.CloseStream());
    EXPECT_EQ(out.File(), nullptr);
    Put(out.Path(), "by a library");
    EXPECT_EQ(Contents(At("pic.bin")), "old");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Contents(At("pic.bin")), "by a library");
    EXPECT_EQ(Listing(), "pic.bin ");
}

} // namespace
