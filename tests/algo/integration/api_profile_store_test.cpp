// QMX_SIG_Profile with the store behind it: the bytes of "config.ini", listing, selection, refusal of text
// that could rewrite other entries, limits, and the replacement of the file through a temporary file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "library_fixture.h"

namespace qmx::algo_test {
namespace {

// The tests drive QMX_SIG_Profile through small helpers and then look at its effect from two
// sides: the listing the library gives back and the bytes on disk. call and select wrap one record
// in the layers of pointers the function takes, and storedCount asks for the number of profiles
// alone. file and writeFile go round the library, so a test can plant contents before a call and
// compare them exactly afterwards. SetUp clears the temporary path before it initialises the
// library, because anything left there could change how the next write goes.
class ProfileStore : public LibraryTest {
protected:
    std::string path() const { return directory() + "/config.ini"; }
    std::string temporaryPath() const { return path() + ".tmp"; }

    void SetUp() override {
        LibraryTest::SetUp();
        ::rmdir(temporaryPath().c_str());
        // The path may hold a directory, which one test makes, or a plain file. Both removals may
        // fail, and their results are ignored, since finding nothing there is fine.
        std::remove(temporaryPath().c_str());
        init();
    }

    // A missing file gives nullopt and an empty one an empty string, so a comparison with expected
    // bytes also fails when the file was never made.
    std::optional<std::string> file() const {
        std::ifstream in(path(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void writeFile(const std::string& bytes) const { std::ofstream(path(), std::ios::binary) << bytes; }

    static QmxProfile profile(int32_t id, const char* name, int32_t height = 170, int32_t weight = 60,
                              uint8_t gender = 1) {
        // Starting from zeros and copying at most size - 1 characters keeps the name terminated.
        // The zeros after it count too, because a test compares whole records with memcmp.
        QmxProfile p{};
        p.id = id;
        std::strncpy(p.name, name, sizeof p.name - 1);
        p.height = height;
        p.weight = weight;
        p.gender = gender;
        return p;
    }

    int call(int operation, QmxProfile& record) {
        QmxProfile* pointers[1] = {&record};
        // The function takes the address of the array pointer, so that pointer needs a variable of
        // its own.
        QmxProfile** array = pointers;
        int count = 1;
        return QMX_SIG_Profile(operation, &array, &count);
    }

    int select(int32_t id) {
        QmxProfile record{};
        record.id = id;
        return call(QMX_PROFILE_SELECT, record);
    }

    int storedCount() {
        // A null array asks for the count only. Starting at -1 keeps a call that writes nothing
        // from looking like an empty store.
        int count = -1;
        EXPECT_EQ(QMX_SIG_Profile(QMX_PROFILE_LIST, nullptr, &count), QMX_RET_OK);
        return count;
    }
};

TEST_F(ProfileStore, SelectAndSaveWriteTheExactBytes) {
    // Selecting needs no stored profile: id 7 is recorded before any [user-7] section exists.
    ASSERT_EQ(select(7), QMX_RET_OK);
    EXPECT_EQ(file(), "[settings]\nid=7\n");

    QmxProfile ann = profile(7, "Ann");
    ASSERT_EQ(call(QMX_PROFILE_SAVE, ann), QMX_RET_OK);
    // The new section goes after the existing text, and the empty dob gets no line at all.
    const std::string saved = "[settings]\nid=7\n\n[user-7]\ngender=1\n\nweight=60\n\nheight=170\n\nname=Ann\n";
    EXPECT_EQ(file(), saved);
    // A second save has to find the section and its keys again; appending instead would make the
    // file grow.
    ASSERT_EQ(call(QMX_PROFILE_SAVE, ann), QMX_RET_OK);
    EXPECT_EQ(file(), saved);
    EXPECT_FALSE(std::ifstream(temporaryPath()).good()) << "no temporary file is left";

    QmxProfile bob = profile(12, "Bob", 181, 80, 0);
    ASSERT_EQ(call(QMX_PROFILE_SAVE, bob), QMX_RET_OK);
    EXPECT_EQ(storedCount(), 2);

    QmxProfile records[3] = {};
    QmxProfile* pointers[3] = {&records[0], &records[1], &records[2]};
    QmxProfile** array = pointers;
    // count goes in as the room in the array, three, and comes back as the number of records
    // filled, two.
    int count = 3;
    ASSERT_EQ(QMX_SIG_Profile(QMX_PROFILE_LIST, &array, &count), QMX_RET_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(&records[0], &ann, sizeof ann), 0);
    EXPECT_EQ(std::memcmp(&records[1], &bob, sizeof bob), 0);
}

TEST_F(ProfileStore, DeletingTheActiveProfileRecordsMinusOne) {
    ASSERT_EQ(select(7), QMX_RET_OK);
    QmxProfile ann = profile(7, "Ann");
    ASSERT_EQ(call(QMX_PROFILE_SAVE, ann), QMX_RET_OK);
    ASSERT_EQ(call(QMX_PROFILE_DELETE, ann), QMX_RET_OK);
    // The whole [user-7] section goes, while the blank line that separated it from [settings]
    // stays.
    EXPECT_EQ(file(), "[settings]\nid=-1\n\n");
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(ProfileStore, SelectionLoadsTheStoredFields) {
    // Numbers are read as far as their digits go: 12cm gives 12, -5 keeps its sign and x gives 0.
    // The id 12 begins with the digit 1, so a lookup by prefix would mix up the two sections.
    writeFile("[user-1]\nname=One\nheight=12cm\nweight=-5\ngender=x\n[user-12]\nname=Twelve\n");
    ASSERT_EQ(select(1), QMX_RET_OK);
    QmxProfile changed = profile(1, "One", 12, -5, 0);  // saving the loaded fields back changes nothing
    ASSERT_EQ(call(QMX_PROFILE_SAVE, changed), QMX_RET_OK);
    QmxProfile records[2] = {};
    QmxProfile* pointers[2] = {&records[0], &records[1]};
    QmxProfile** array = pointers;
    int count = 2;
    ASSERT_EQ(QMX_SIG_Profile(QMX_PROFILE_LIST, &array, &count), QMX_RET_OK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(records[0].name, "One");
    EXPECT_EQ(records[0].height, 12);
    EXPECT_EQ(records[0].weight, -5);
    EXPECT_EQ(records[0].gender, 0);
    EXPECT_STREQ(records[1].name, "Twelve");
}

TEST_F(ProfileStore, RefusesNamesThatCouldRewriteTheFile) {
    ASSERT_EQ(select(7), QMX_RET_OK);
    const std::optional<std::string> before = file();
    // Each name holds a line break, a bracket or an equals sign, the characters that give the file
    // its structure.
    for (const char* name : {"Ann\n[settings]\nid=3", "Ann\rid=1", "[user-1]", "a]", "x=y"}) {
        SCOPED_TRACE(name);
        QmxProfile bad = profile(7, name);
        EXPECT_EQ(call(QMX_PROFILE_SAVE, bad), QMX_RET_BAD_ARG);
    }
    QmxProfile badDob = profile(7, "Ann");
    std::strcpy(badDob.dob, "1\n[x]");
    EXPECT_EQ(call(QMX_PROFILE_SAVE, badDob), QMX_RET_BAD_ARG);
    QmxProfile unterminated = profile(7, "");
    // Filling the whole array leaves no terminating zero, and such a name is refused rather than
    // cut short.
    std::memset(unterminated.name, 'n', sizeof unterminated.name);
    EXPECT_EQ(call(QMX_PROFILE_SAVE, unterminated), QMX_RET_BAD_ARG);
    EXPECT_EQ(file(), before);
}

TEST_F(ProfileStore, FullFileIsNeitherReadNorRewritten) {
    // The comment line alone has more than 2047 bytes, so the file is over the limit although its
    // first section is well formed. Profile 1 is therefore not listed, and deleting it answers OK
    // without touching the file.
    const std::string big = "[user-1]\nname=A\n;" + std::string(2048, 'x') + "\n";
    writeFile(big);
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(select(1), QMX_RET_BAD_ARG) << "the selection cannot be recorded";
    QmxProfile one = profile(1, "A");
    EXPECT_EQ(call(QMX_PROFILE_DELETE, one), QMX_RET_OK);
    EXPECT_EQ(file(), big);
}

TEST_F(ProfileStore, WriteGoesThroughATemporaryFile) {
    writeFile("[settings]\nid=3\n");
    ASSERT_TRUE(std::filesystem::create_directory(temporaryPath()));  // the temporary file cannot be made
    EXPECT_EQ(select(4), QMX_RET_BAD_ARG);
    EXPECT_EQ(file(), "[settings]\nid=3\n") << "the file itself was never opened for writing";
    ASSERT_TRUE(std::filesystem::remove(temporaryPath()));

    writeFile("[settings]\nid=3\n");
    // A leftover plain file, unlike a directory, does not block the write: its bytes are
    // overwritten and must not show up in the result.
    std::ofstream(temporaryPath()) << "stale bytes of an interrupted write";
    ASSERT_EQ(select(4), QMX_RET_OK);
    EXPECT_EQ(file(), "[settings]\nid=4\n");
    EXPECT_FALSE(std::ifstream(temporaryPath()).good());
}

TEST_F(ProfileStore, ConfigurationThatIsNoFileIsLeftAlone) {
    ASSERT_TRUE(std::filesystem::create_directory(path()));
    EXPECT_EQ(select(4), QMX_RET_BAD_ARG);
    EXPECT_EQ(storedCount(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path()));
    EXPECT_FALSE(std::ifstream(temporaryPath()).good());
    ASSERT_TRUE(std::filesystem::remove(path()));
}

TEST_F(ProfileStore, EveryOperationGivesItsFileSlotBack) {
    // The pool has 100 file slots: a leak would make selections fail long before the end.
    for (int i = 0; i < 150; ++i) ASSERT_EQ(select(i % 2), QMX_RET_OK) << i;
    // The last round has i = 149, and 149 % 2 = 1. Alternating between two ids makes each
    // selection change the recorded value.
    EXPECT_EQ(file(), "[settings]\nid=1\n");
}

}  // namespace
}  // namespace qmx::algo_test
