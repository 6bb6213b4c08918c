/*
 * Runs ProfileStore against a configuration file held in memory, so a test can set the raw bytes,
 * make reads or writes fail, and compare the exact text left behind. Calls go through one store
 * bound to one file: usually an id is selected first, since a save writes nothing without an
 * active profile, and then profiles are saved, removed or listed. Results are checked from two
 * sides, the bytes in the file and the profiles parsed back from them.
 */
#include "analysis/profile_store.h"

#include <gtest/gtest.h>

#include "memory_config_file.h"

namespace qmx::analysis_test {
using namespace qmx::analysis;

namespace {

using namespace std::string_literals;
using Result = ProfileStore::Result;

Profile ann() { return Profile{.id = 7, .name = "Ann", .dob = "", .height = 170, .weight = 60, .gender = 1}; }

class ProfileStoreTest : public ::testing::Test {
protected:
    ProfileStore::Outcome save(const Profile& p) { return store_.save(std::span<const Profile>(&p, 1)); }
    // The span points at the by-value parameter, so it is valid only until this helper returns.
    ProfileStore::Outcome remove(std::int32_t id) { return store_.remove(std::span<const std::int32_t>(&id, 1)); }

    MemoryConfigFile file_;
    // Must stay declared after file_: members are constructed in declaration order, and the store
    // is bound to that file.
    ProfileStore store_{file_};
};

TEST_F(ProfileStoreTest, SelectOnAMissingFileWritesTheSettingsSection) {
    const auto outcome = store_.select(7);
    EXPECT_EQ(outcome.result, Result::Ok);
    EXPECT_TRUE(outcome.changed);
    // Comparing the optional with text also proves that the file now exists, because an empty
    // optional equals no string.
    EXPECT_EQ(file_.bytes, "[settings]\nid=7\n");
    ASSERT_TRUE(store_.active());
    // No [user-7] section exists yet, so everything but the id has its default value.
    EXPECT_EQ(*store_.active(), Profile{.id = 7});
}

TEST_F(ProfileStoreTest, SavingInsertsEachKeyAfterTheHeaderThenReplacesInPlace) {
    store_.select(7);
    const auto outcome = save(ann());
    EXPECT_EQ(outcome.result, Result::Ok);
    EXPECT_TRUE(outcome.changed) << "the active profile was saved over";
    // A new key goes directly below the section header and pushes earlier ones down, so the keys
    // appear in reverse order of writing: name went in first and ends up last. The empty dob gets
    // no line.
    const std::string expected = "[settings]\nid=7\n\n[user-7]\ngender=1\n\nweight=60\n\nheight=170\n\nname=Ann\n";
    EXPECT_EQ(file_.bytes, expected);

    save(ann());
    EXPECT_EQ(file_.bytes, expected) << "saving again adds no lines";

    Profile changed = ann();
    changed.name = "Annabel";
    changed.dob = "1990-01-31";
    changed.weight = 58;
    changed.gender = 2;  // anything but 1 is written as 0
    save(changed);
    // Existing keys keep their places with new values. Only dob is new, so it lands at the top of
    // the section.
    EXPECT_EQ(file_.bytes,
              "[settings]\nid=7\n\n[user-7]\ndob=1990-01-31\n\ngender=0\n\nweight=58\n\nheight=170\n\nname=Annabel\n");
    // The file holds gender=0, so the expected profile has to be adjusted from 2 before the
    // comparison.
    changed.gender = 0;
    EXPECT_EQ(store_.stored(), std::vector<Profile>{changed});
}

TEST_F(ProfileStoreTest, SaveWritesNothingWhileNoProfileIsActive) {
    const auto outcome = save(ann());
    EXPECT_EQ(outcome.result, Result::Ok);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(file_.writes, 0);
    EXPECT_FALSE(file_.bytes);
}

TEST_F(ProfileStoreTest, SavingAnotherProfileIsNoChangeOfTheActiveOne) {
    store_.select(1);
    Profile other = ann();
    const auto outcome = save(other);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(store_.stored(), std::vector<Profile>{other});
}

TEST_F(ProfileStoreTest, RefusesTextThatCouldRewriteOtherEntries) {
    store_.select(7);
    const std::string before = *file_.bytes;
    const int writes = file_.writes;
    struct Row {
        int line;
        std::string name;
        std::string dob;
    };
    const Row rows[] = {
        {__LINE__, "Ann\n[settings]", ""},
        {__LINE__, "Ann\rid=3", ""},
        {__LINE__, "[user-1]", ""},
        {__LINE__, "a]b", ""},
        {__LINE__, "x=y", ""},
        {__LINE__, std::string(129, 'n'), ""},
        {__LINE__, "Ann", "1\n[x]"},
        {__LINE__, "Ann", "=1"},
        {__LINE__, "Ann", "2000-01-011"},
    };
    // Rows cover line breaks, brackets and '=' in either field, then lengths: 129 characters for a
    // name, and 11 for a dob where reading keeps 10.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        Profile bad = ann();
        bad.name = r.name;
        bad.dob = r.dob;
        EXPECT_FALSE(isStorable(bad));
        // The good record comes first, so a store that wrote records as it checked them would show
        // up in the write count below.
        const Profile batch[] = {ann(), bad};  // one bad record refuses the whole call
        EXPECT_EQ(store_.save(batch).result, Result::Refused);
    }
    EXPECT_EQ(file_.writes, writes);
    EXPECT_EQ(file_.bytes, before);

    // Everything else is stored as given, ';' and spaces included.
    const Profile odd{.id = 7, .name = "; Ann O'Neil ", .dob = " 1.2.3 ", .height = -1};
    EXPECT_EQ(save(odd).result, Result::Ok);
    EXPECT_EQ(store_.stored(), std::vector<Profile>{odd});
}

TEST_F(ProfileStoreTest, SectionOfProfileOneIsNotProfileTwelve) {
    // "[user-1" is a prefix of this header, so a lookup that ignored the closing bracket would
    // read, and then remove, the wrong section.
    file_.bytes = "[user-12]\nname=Twelve\nheight=180\n";
    store_.select(1);
    ASSERT_TRUE(store_.active());
    EXPECT_EQ(*store_.active(), Profile{.id = 1});
    remove(1);
    EXPECT_EQ(store_.stored().size(), 1u);
    EXPECT_EQ(store_.stored()[0].name, "Twelve");
}

TEST_F(ProfileStoreTest, ListsStoredProfilesInFileOrder) {
    // Numbers are read up to the first character that does not fit: 12cm gives 12, while x leaves
    // the default. A gender of 2 also reads as the default, [user--2] is id -2, and [users] is no
    // profile.
    file_.bytes =
        "[settings]\nid=3\n[user-3]\nname=C\ngender=1\n[user-1]\nname=A\nheight=12cm\nweight=-5\n"
        "[user--2]\nname=B\nweight=x\ngender=2\n[users]\nname=no\n";
    const std::vector<Profile> expected = {
        {.id = 3, .name = "C", .gender = 1},
        {.id = 1, .name = "A", .height = 12, .weight = -5},
        {.id = -2, .name = "B"},
    };
    EXPECT_EQ(store_.stored(), expected);
}

TEST_F(ProfileStoreTest, ReadsAtMostTheFieldLengths) {
    // Reading cuts overlong values short, whereas saving refuses them.
    file_.bytes = "[user-4]\nname=" + std::string(130, 'n') + "\ndob=2001-02-03xyz\n";
    const auto stored = store_.stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, std::string(kProfileNameLength, 'n'));
    EXPECT_EQ(stored[0].dob, "2001-02-03");
}

TEST_F(ProfileStoreTest, DeletingTheActiveProfileRecordsMinusOne) {
    store_.select(7);
    save(ann());
    const auto outcome = remove(7);
    EXPECT_TRUE(outcome.changed);
    EXPECT_FALSE(store_.active());
    // The blank line that stood before [user-7] stays behind; removal starts at the header.
    EXPECT_EQ(file_.bytes, "[settings]\nid=-1\n\n");
}

TEST_F(ProfileStoreTest, DeletingAnotherProfileKeepsTheActiveOne) {
    file_.bytes = "[settings]\nid=1\n[user-1]\nname=A\n[user-2]\nname=B\n[user-3]\nname=C\n";
    store_.select(1);
    // Id 9 has no section and is passed over without disturbing the removal of 2.
    const std::int32_t ids[] = {2, 9};
    const auto outcome = store_.remove(ids);
    EXPECT_FALSE(outcome.changed);
    ASSERT_TRUE(store_.active());
    EXPECT_EQ(store_.active()->name, "A");
    EXPECT_EQ(file_.bytes, "[settings]\nid=1\n[user-1]\nname=A\n[user-3]\nname=C\n");
}

TEST_F(ProfileStoreTest, SelectingTheActiveProfileAgainDoesNothing) {
    store_.select(7);
    const int writes = file_.writes;
    const auto outcome = store_.select(7);
    EXPECT_EQ(outcome.result, Result::Ok);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(file_.writes, writes);
}

TEST_F(ProfileStoreTest, SelectingANegativeIdDropsTheActiveProfile) {
    store_.select(7);
    const auto outcome = store_.select(-3);
    EXPECT_TRUE(outcome.changed);
    EXPECT_FALSE(store_.active());
    // The negative id is recorded as given, not turned into -1.
    EXPECT_EQ(file_.bytes, "[settings]\nid=-3\n");
}

TEST_F(ProfileStoreTest, OversizedFileIsNeverRewritten) {
    // The 16 bytes of profile text push the size past the limit, so read() reports the file as
    // unreadable.
    const std::string big = "[user-1]\nname=A\n" + std::string(kMaxTextBytes, ';');
    file_.bytes = big;
    EXPECT_EQ(store_.select(1).result, Result::Failed);
    EXPECT_FALSE(store_.active());
    EXPECT_TRUE(store_.stored().empty());
    // Treating the unreadable file as an empty one here would overwrite it.
    remove(1);
    EXPECT_EQ(file_.writes, 0);
    EXPECT_EQ(file_.bytes, big);
}

TEST_F(ProfileStoreTest, FailedSelectionKeepsTheActiveProfile) {
    store_.select(7);
    file_.unreadable = true;
    const auto outcome = store_.select(8);
    EXPECT_EQ(outcome.result, Result::Failed);
    EXPECT_FALSE(outcome.changed);
    ASSERT_TRUE(store_.active());
    EXPECT_EQ(store_.active()->id, 7);
}

TEST_F(ProfileStoreTest, SaveThatWouldOverfillTheFileLosesNothing) {
    store_.select(1);
    std::vector<Profile> saved;
    // The loop has no end condition of its own: it stops at the first save that leaves the bytes
    // unchanged. Letter and height vary with the id, so mixed-up profiles would be noticed.
    for (std::int32_t id = 1;; ++id) {
        const Profile p{.id = id, .name = std::string(100, static_cast<char>('a' + id % 26)), .height = id};
        const std::string before = *file_.bytes;
        save(p);
        if (*file_.bytes == before) {
            break;  // this one did not fit, and nothing of it was written
        }
        saved.push_back(p);
        // Ends the test if the size limit never takes effect.
        ASSERT_LT(id, 100);
    }
    EXPECT_GT(saved.size(), 5u);
    EXPECT_LE(file_.bytes->size(), kMaxTextBytes);
    EXPECT_EQ(store_.stored(), saved);
}

TEST_F(ProfileStoreTest, CorruptFileKeepsItsBytesAndAcceptsProfiles) {
    // The s suffix keeps the embedded null byte, where a plain literal would end the string. The
    // text stops inside an unclosed section without a line break, so whatever is added must not
    // join its last line.
    const std::string junk = "\x01\xff garbage\0\n=\n;[\n]]\r[unclosed section\nname=Z"s;
    file_.bytes = junk;
    EXPECT_EQ(store_.stored().size(), 0u);
    store_.select(5);
    save(Profile{.id = 5, .name = "E"});
    ASSERT_TRUE(file_.bytes);
    EXPECT_EQ(file_.bytes->substr(0, junk.size()), junk);
    EXPECT_EQ(store_.stored(), (std::vector<Profile>{Profile{.id = 5, .name = "E"}}));
}

TEST_F(ProfileStoreTest, FailedWritesAreNotReportedAndChangeNothingStored) {
    store_.select(7);
    file_.failWrites = true;
    const auto outcome = save(ann());
    // The result is Ok even though replace() returned false; the unchanged bytes show that nothing
    // was stored.
    EXPECT_EQ(outcome.result, Result::Ok);
    EXPECT_EQ(file_.bytes, "[settings]\nid=7\n");
}

}  // namespace
}  // namespace qmx::analysis_test
