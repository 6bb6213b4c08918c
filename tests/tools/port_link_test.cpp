// The port map link: made, refused when taken, stale links replaced, removed on exit.

#include <gtest/gtest.h>

#include <fstream>

#include "port_link.h"
#include "temp_folder.h"

namespace headsetsim::tools_test {
namespace {

namespace fs = std::filesystem;

// The tests claim numbered ports in a scratch folder and inspect the symlinks and lock files that
// result. create() passes that folder to PortLink::create. A successful call returns an owning
// pointer, and destroying it is what gives the port back, so the block scopes in the tests decide
// when cleanup runs. A refused call returns null and puts the reason in error.
class PortLinkTest : public ::testing::Test {
protected:
    fs::path ports() const { return dir_ / "ports"; }

    std::unique_ptr<PortLink> create(int number, const std::string& target, std::string& error) {
        return PortLink::create(ports(), number, target, error);
    }

    // As a fixture member this outlives the links held by a test body, so their cleanup still
    // finds the folder.
    stillpoint::test_support::TempFolder dir_;
};

TEST_F(PortLinkTest, LinksThePortAndRemovesItAfterwards) {
    std::string error;
    {
        auto link = create(7, "/dev/pts/41", error);
        ASSERT_TRUE(link) << error;
        EXPECT_EQ(link->linkPath(), ports() / "COM7");
        EXPECT_EQ(fs::read_symlink(ports() / "COM7"), "/dev/pts/41");
    }
    // symlink_status looks at the link itself. Plain exists would follow it, and a leftover link
    // to a missing target would pass as removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ports() / "COM7")));
    EXPECT_TRUE(fs::is_empty(ports()));  // the lock file goes too
}

TEST_F(PortLinkTest, RefusesAPortHeldByARunningSimulator) {
    std::string error;
    auto first = create(1, "/dev/pts/41", error);
    ASSERT_TRUE(first) << error;
    // first is still alive here, so this claim must fail and leave the existing link untouched.
    EXPECT_FALSE(create(1, "/dev/pts/42", error));
    EXPECT_NE(error.find("COM1 is in use by another headset-sim (pid "), std::string::npos) << error;
    EXPECT_EQ(fs::read_symlink(ports() / "COM1"), "/dev/pts/41");
    // Another number is free.
    EXPECT_TRUE(create(2, "/dev/pts/42", error)) << error;
}

TEST_F(PortLinkTest, ReplacesAStaleLinkLeftByADeadSimulator) {
    fs::create_directory(ports());
    fs::create_symlink("/dev/pts/999", ports() / "COM3");
    // The number in the file must not count as a claim; only a held lock does.
    std::ofstream(ports() / ".COM3.lock") << "12345\n";  // nobody holds the lock
    std::string error;
    auto link = create(3, "/dev/pts/5", error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(fs::read_symlink(ports() / "COM3"), "/dev/pts/5");
}

TEST_F(PortLinkTest, LeavesAnythingElseAlone) {
    fs::create_directory(ports());
    fs::create_symlink("/dev/ttyUSB0", ports() / "COM4");
    std::ofstream(ports() / "COM5") << "not a link";
    std::string error;
    EXPECT_FALSE(create(4, "/dev/pts/5", error));
    EXPECT_NE(error.find("COM4 is taken (links to /dev/ttyUSB0)"), std::string::npos) << error;
    EXPECT_FALSE(create(5, "/dev/pts/5", error));
    EXPECT_NE(error.find("COM5 is taken (not a link)"), std::string::npos) << error;
    EXPECT_EQ(fs::read_symlink(ports() / "COM4"), "/dev/ttyUSB0");
    EXPECT_TRUE(fs::is_regular_file(ports() / "COM5"));
    // A refused claim must not leave its own lock file behind.
    EXPECT_FALSE(fs::exists(ports() / ".COM4.lock"));
}

TEST_F(PortLinkTest, KeepsALinkThatNoLongerPointsToItsTarget) {
    std::string error;
    {
        auto link = create(6, "/dev/pts/41", error);
        ASSERT_TRUE(link) << error;
        // The swap happens while link is alive, so its destructor meets a link with another target
        // and must leave it.
        fs::remove(ports() / "COM6");
        fs::create_symlink("/dev/ttyUSB1", ports() / "COM6");  // someone repointed it meanwhile
    }
    EXPECT_EQ(fs::read_symlink(ports() / "COM6"), "/dev/ttyUSB1");
}

TEST_F(PortLinkTest, ReportsAPortsFolderThatCannotBeMade) {
    // A plain file at this path makes creating the folder fail.
    std::ofstream(ports()) << "a file where the folder should be";
    std::string error;
    EXPECT_FALSE(create(1, "/dev/pts/41", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace headsetsim::tools_test
