// "config.ini" through the file pool: missing, readable and unreadable files, and a replacement that goes
// through a temporary file and gives every file slot back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "file_pool.h"
#include "pooled_config_file.h"
#include "temp_folder.h"

namespace {

using Status = qmx::analysis::ConfigFile::Status;

// The tests run the config file class against a real path in a temporary folder and check it with
// plain streams and POSIX calls, which do not use the pool. That keeps the two views apart: the
// class reports a status or success, the disk shows what happened, and filesInUse must be back at
// 0 afterwards.
class PooledConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = directory_ + "/config.ini"; }
    void TearDown() override {
        std::remove(path_.c_str());
        std::remove((path_ + ".tmp").c_str());
    }
    // The stream is a temporary, so the file is flushed and closed before the next statement reads
    // it.
    void writeFile(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string readFile() {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // folder_ must stay declared before directory_, whose initialiser uses it: members are
    // initialised in the order of declaration.
    stillpoint::test_support::TempFolder folder_{"qmx-config"};
    std::string directory_ = folder_.path().string();
    std::string path_;
};

TEST_F(PooledConfigFileTest, ReadsWholeFilesUpTo2047Bytes) {
    qmx::PooledConfigFile file(path_);
    EXPECT_EQ(file.read().status, Status::Missing);

    struct Row {
        int line;
        std::string bytes;
        Status status;
    };
    // 2047 bytes is the last size that is read and 2048 the first that is refused. An empty file
    // is Readable, not Missing, and the row with a zero byte passes its length, 3, so that the
    // text does not end at the zero.
    const Row rows[] = {
        {__LINE__, "", Status::Readable},
        {__LINE__, "[a]\nk=v\n", Status::Readable},
        {__LINE__, std::string(8, 'x'), Status::Readable},
        {__LINE__, std::string(2047, 'x'), Status::Readable},
        {__LINE__, std::string(2048, 'x'), Status::Unreadable},
        {__LINE__, std::string(5000, 'x'), Status::Unreadable},
        {__LINE__, std::string("a\0b", 3), Status::Readable},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        writeFile(r.bytes);
        const auto contents = file.read();
        EXPECT_EQ(contents.status, r.status);
        if (r.status == Status::Readable) {
            EXPECT_EQ(contents.text, r.bytes);
        }
        // Checked after each row, so a slot that is not given back shows up at the size that
        // caused it, refused sizes included.
        EXPECT_EQ(qmx::filesInUse(), 0);
    }
}

TEST_F(PooledConfigFileTest, ReplacesTheFileThroughATemporaryOne) {
    qmx::PooledConfigFile file(path_);
    writeFile("old");
    ASSERT_TRUE(file.replace("[settings]\nid=1\n"));
    EXPECT_EQ(readFile(), "[settings]\nid=1\n");
    // A result other than 0 means that the temporary name is gone once the replacement is done.
    EXPECT_NE(::access((path_ + ".tmp").c_str(), F_OK), 0);
    ASSERT_TRUE(file.replace(""));
    EXPECT_EQ(readFile(), "");

    // No temporary file, no change: the file itself is never opened for writing.
    writeFile("kept");
    ASSERT_EQ(::mkdir((path_ + ".tmp").c_str(), 0700), 0);
    EXPECT_FALSE(file.replace("lost?"));
    EXPECT_EQ(readFile(), "kept");
    ASSERT_EQ(::rmdir((path_ + ".tmp").c_str()), 0);
    EXPECT_EQ(qmx::filesInUse(), 0);
}

TEST_F(PooledConfigFileTest, SomethingThatIsNoFileIsUnreadableAndNeverReplaced) {
    ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
    qmx::PooledConfigFile file(path_);
    // Only Missing is ruled out: the path is taken, and the test leaves open which of the other
    // statuses is reported.
    EXPECT_NE(file.read().status, Status::Missing);
    EXPECT_FALSE(file.replace("x"));
    struct stat info {};
    // The refused replacement must leave the directory in place, and no temporary file beside it.
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_NE(::access((path_ + ".tmp").c_str(), F_OK), 0);
    ::rmdir(path_.c_str());
}

}  // namespace
