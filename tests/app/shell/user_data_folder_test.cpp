// The per-user data folder of the desktop launcher: which folder, the flag that asks for it, and
// making and entering it without touching what already exists.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "user_data_folder.h"

namespace stillpoint::shell_test {
namespace {

namespace fs = std::filesystem;

// Tests the choice of the data folder separately from entering it, then both together.
// userDataFolder() works on two plain strings and wantsUserDataFolder() on an argument list, so
// their tables need neither disk nor environment. enterFolder() makes what is missing and changes
// the current folder, and enterUserDataFolder() does so for the folder that the environment
// selects. An empty FolderEntry::error means success; after a refusal the current folder must be
// the one from before. Since the current folder and the environment belong to the whole process,
// the fixture saves and restores both.
TEST(UserDataFolder, FolderFollowsXdgDataHomeThenHome) {
    struct Row {
        int line;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    // An empty or relative value counts as unset, for HOME as well: "xdg" with "home" leaves no
    // candidate and gives the empty path, which enterFolder() answers with an error.
    const Row rows[] = {
        {__LINE__, "/data/xdg", "/home/u", "/data/xdg/stillpoint"},
        {__LINE__, "/data/xdg/", "/home/u", "/data/xdg/stillpoint"},
        {__LINE__, nullptr, "/home/u", "/home/u/.local/share/stillpoint"},
        {__LINE__, "", "/home/u", "/home/u/.local/share/stillpoint"},
        {__LINE__, "relative/xdg", "/home/u", "/home/u/.local/share/stillpoint"},  // relative: ignored
        {__LINE__, "/data/with space", nullptr, "/data/with space/stillpoint"},
        {__LINE__, nullptr, nullptr, ""},
        {__LINE__, "", "", ""},
        {__LINE__, "xdg", "home", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Normalising works on the text of the paths alone, so the folders in the table need not
        // exist.
        EXPECT_EQ(userDataFolder(row.xdgDataHome, row.home).lexically_normal(),
                  fs::path(row.expected).lexically_normal());
    }
}

TEST(UserDataFolder, OnlyTheExactFlagAsksForIt) {
    struct Row {
        int line;
        std::vector<const char*> argv;
        bool expected;
    };
    const Row rows[] = {
        {__LINE__, {"stillpoint"}, false},
        {__LINE__, {"stillpoint", "--user-data-folder"}, true},
        {__LINE__, {"stillpoint", "-platform", "offscreen", "--user-data-folder"}, true},
        {__LINE__, {"stillpoint", "--user-data-folder=/tmp"}, false},
        {__LINE__, {"stillpoint", "--user-data"}, false},
        {__LINE__, {"--user-data-folder"}, false},  // argv[0] is the program, never a flag
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The vectors have no closing null pointer, so the search has to stop at the count.
        EXPECT_EQ(wantsUserDataFolder(static_cast<int>(row.argv.size()), row.argv.data()), row.expected);
    }
}

// Follows links, so for a link this is the mode of its target. The mask drops the file type and
// keeps the permission, set-id and sticky bits.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Each test starts in a scratch folder and gets its current folder and environment back.
class EnterFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // The value is copied, as a later setenv may invalidate the pointer from getenv.
            // nullopt records a variable that was not set, which is different from one set to an
            // empty string.
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Runs before the members are destroyed, so the process has left the scratch folder by the
    // time folder_ goes away.
    void TearDown() override {
        fs::current_path(previous_);
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    test_support::TempFolder folder_{"stillpoint-data-folder"};
    // Initialised from folder_, so it must stay declared after it.
    fs::path dir_ = folder_.path();
    fs::path previous_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnterFolderTest, MissingFoldersAreMadePrivateAndExistingOnesKeepTheirMode) {
    fs::create_directory(dir_ / "home");
    // Set explicitly because the mode of a newly created folder depends on the umask.
    ASSERT_EQ(chmod((dir_ / "home").c_str(), 0755), 0);
    const fs::path folder = dir_ / "home" / ".local" / "share" / "stillpoint";

    const FolderEntry entered = enterFolder(folder);
    ASSERT_EQ(entered.error, "");
    // The current path comes back with links resolved, so the expected one is resolved too.
    EXPECT_EQ(fs::current_path(), fs::canonical(folder));
    EXPECT_EQ(modeOf(dir_ / "home"), 0755u);
    // Every level that was missing must be private, not just the last one.
    for (const fs::path& made : {dir_ / "home/.local", dir_ / "home/.local/share", folder}) {
        EXPECT_EQ(modeOf(made), 0700u) << made;
    }
}

TEST_F(EnterFolderTest, AnExistingFolderIsEnteredWithItsFilesAndModeKept) {
    const fs::path folder = dir_ / "stillpoint";
    fs::create_directory(folder);
    // 0750 gives the group no write permission (0750 & 0022 is 0), so this mode is left alone,
    // unlike those in the next test.
    ASSERT_EQ(chmod(folder.c_str(), 0750), 0);
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the folder is entered.
    std::ofstream(folder / "eeg.cfg") << "700101100000000023100000110000";

    ASSERT_EQ(enterFolder(folder).error, "");
    EXPECT_EQ(fs::current_path(), fs::canonical(folder));
    EXPECT_EQ(modeOf(folder), 0750u);
    // The relative name finds the file only if the folder was really entered.
    std::ifstream settings("eeg.cfg");
    std::string line;
    std::getline(settings, line);
    EXPECT_EQ(line, "700101100000000023100000110000");
}

// A folder that others may write is the user's own again before anything is kept in it.
TEST_F(EnterFolderTest, AFolderOthersMayWriteIsMadePrivate) {
    // Write permission for group and others, for the group alone and for others alone: masked with
    // 0022 these give 0022, 0020 and 0002. Each must lead to 0700.
    for (mode_t mode : {0777, 0770, 0702}) {
        SCOPED_TRACE(mode);
        const fs::path folder = dir_ / ("open-" + std::to_string(mode));
        fs::create_directory(folder);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        const fs::path linked = dir_ / ("link-" + std::to_string(mode));
        fs::create_directory_symlink(folder, linked);
        // Entered through a link, so the check below shows that the mode of the target folder
        // itself was changed.
        ASSERT_EQ(enterFolder(linked).error, "");
        EXPECT_EQ(fs::current_path(), fs::canonical(folder));
        EXPECT_EQ(modeOf(folder), 0700u);
    }
}

// Another user's folder, even one reached through the user's own link, is never used.
TEST_F(EnterFolderTest, AnotherUsersFolderIsRefused) {
    // Root gives a folder away; anyone else finds one of root's.
    fs::path foreign = "/usr";
    if (geteuid() == 0) {
        foreign = dir_ / "nobody's";
        fs::create_directory(foreign);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        // Open to everyone, so that permissions cannot be what stops the entry and only the owner
        // is left as the reason.
        ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
    }
    fs::create_directory_symlink(foreign, dir_ / "stillpoint");
    const fs::path before = fs::current_path();
    const FolderEntry entered = enterFolder(dir_ / "stillpoint");
    EXPECT_NE(entered.error.find("belongs to another user"), std::string::npos) << entered.error;
    EXPECT_EQ(fs::current_path(), before);
    // For root, the write bits of 0777 must survive: a refused folder is not narrowed to 0700 as
    // the user's own is.
    EXPECT_EQ(modeOf(foreign) & 0022, geteuid() == 0 ? 0022u : modeOf(foreign) & 0022);  // left as it was
}

TEST_F(EnterFolderTest, ALinkToAFolderAndAnOddNameAreFollowed) {
    // Spaces, quotes and shell syntax must be taken as ordinary characters of a single folder
    // name.
    const fs::path target = dir_ / "real folder; $(touch x) `id` 'q\"";
    fs::create_directory(target);
    fs::create_directory_symlink(target, dir_ / "linked");
    // The link is a parent here and "stillpoint" does not exist yet, so it has to be made inside
    // the link's target.
    ASSERT_EQ(enterFolder(dir_ / "linked" / "stillpoint").error, "");
    EXPECT_EQ(fs::current_path(), fs::canonical(target / "stillpoint"));
    EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(EnterFolderTest, AFileInTheWayIsReportedAndNothingChanges) {
    struct Row {
        int line;
        const char* file;    // made as a plain file, relative to the scratch folder
        const char* folder;  // the folder asked for
    };
    const Row rows[] = {
        {__LINE__, "share", "share/stillpoint"},  // a part above the folder
        {__LINE__, "stillpoint", "stillpoint"},   // the folder itself
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        std::ofstream(dir_ / row.file) << "keep me";
        const fs::path before = fs::current_path();

        const FolderEntry entered = enterFolder(dir_ / row.folder);
        // The message names the folder asked for even when the obstacle is above it: in the first
        // row the file is "share", yet "share/stillpoint" must appear.
        EXPECT_NE(entered.error.find((dir_ / row.folder).string()), std::string::npos) << entered.error;
        EXPECT_NE(entered.error.find("not a folder"), std::string::npos) << entered.error;
        EXPECT_EQ(fs::current_path(), before);
        std::ifstream kept(dir_ / row.file);
        std::string content;
        std::getline(kept, content);
        EXPECT_EQ(content, "keep me");
        fs::remove(dir_ / row.file);
    }
}

TEST_F(EnterFolderTest, NoAbsoluteFolderIsAnError) {
    const fs::path before = fs::current_path();
    for (const fs::path& folder : {fs::path(), fs::path("relative/stillpoint")}) {
        SCOPED_TRACE(folder.string());
        EXPECT_NE(enterFolder(folder).error, "");
        EXPECT_EQ(fs::current_path(), before);
    }
}

TEST_F(EnterFolderTest, TheEnvironmentChoosesTheFolder) {
    // Both variables are usable at first, so ending up under "xdg" shows that XDG_DATA_HOME comes
    // before HOME.
    setenv("HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    FolderEntry entered = enterUserDataFolder();
    ASSERT_EQ(entered.error, "");
    EXPECT_EQ(fs::current_path(), fs::canonical(dir_ / "xdg" / "stillpoint"));

    // The process now stands in the "xdg" data folder, and a relative value taken literally would
    // lead to a place below it; the folder under HOME must be chosen instead.
    setenv("XDG_DATA_HOME", "not/absolute", 1);
    entered = enterUserDataFolder();
    ASSERT_EQ(entered.error, "");
    EXPECT_EQ(fs::current_path(), fs::canonical(dir_ / "home" / ".local" / "share" / "stillpoint"));
}

}  // namespace
}  // namespace stillpoint::shell_test
