// QMX_SIG_Profile: its argument checks and return codes, and the stop that a change of the active profile
// causes.
#include <gtest/gtest.h>

#include <vector>

#include "library_fixture.h"

namespace qmx::algo_test {
namespace {

// Checks the profile call through one small set of records owned by the fixture: `pointers` refers
// into `records`, and `array` refers to `pointers`, which gives the triple indirection the call
// takes. The members must stay in this order because each is initialised from the one before. The
// tests go from argument checks, through listing with nothing stored, to the effect of profile
// changes on a running analysis, where the proof is the exact sequence of state events.
class Profiles : public LibraryTest {
protected:
    QmxProfile records[2] = {};
    QmxProfile* pointers[2] = {&records[0], &records[1]};
    QmxProfile** array = pointers;

    // Only the first record's id is set, and `count` is this function's own copy, so a caller
    // never sees a count written back. Tests that need the count call QMX_SIG_Profile directly.
    int call(int operation, int id, int count) {
        records[0].id = id;
        return QMX_SIG_Profile(operation, &array, &count);
    }
};

TEST_F(Profiles, ArgumentsAreChecked) {
    struct Row {
        int line;
        int operation;
        bool profiles;  // a valid array
        bool hasCount;
        int count;
        int returned;
    };
    // The count rules differ by operation. Save refuses 0 but takes -1 and 2, select takes only 1,
    // and list allows a null array as long as there is a count to fill. Operations outside the
    // known ones, 4 and -1, answer QMX_RET_OK even with both pointers null.
    const Row rows[] = {
        {__LINE__, QMX_PROFILE_SAVE, true, false, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_SAVE, true, true, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_SAVE, true, true, -1, QMX_RET_OK},
        {__LINE__, QMX_PROFILE_SAVE, false, true, 1, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_SAVE, true, true, 2, QMX_RET_OK},
        {__LINE__, QMX_PROFILE_DELETE, true, false, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_DELETE, true, true, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_DELETE, false, true, 1, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_DELETE, true, true, 1, QMX_RET_OK},
        {__LINE__, QMX_PROFILE_LIST, false, false, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_LIST, false, true, 5, QMX_RET_OK},
        {__LINE__, QMX_PROFILE_LIST, true, false, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_LIST, true, true, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_LIST, true, true, 2, QMX_RET_OK},
        {__LINE__, QMX_PROFILE_SELECT, true, true, 2, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_SELECT, true, true, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_SELECT, true, false, 0, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_SELECT, false, true, 1, QMX_RET_BAD_ARG},
        {__LINE__, QMX_PROFILE_SELECT, true, true, 1, QMX_RET_OK},
        {__LINE__, 4, false, false, 0, QMX_RET_OK},
        {__LINE__, -1, false, false, 0, QMX_RET_OK},
    };
    init();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        // List writes through this pointer, so every row gets its own copy and the table stays
        // unchanged.
        int count = row.count;
        records[0].id = 3;
        EXPECT_EQ(QMX_SIG_Profile(row.operation, row.profiles ? &array : nullptr, row.hasCount ? &count : nullptr),
                  row.returned);
    }
}

TEST_F(Profiles, ListingAnEmptyStoreCountsNothing) {
    init();
    // A non-zero start proves that the call wrote the 0 itself.
    int count = 7;
    ASSERT_EQ(QMX_SIG_Profile(QMX_PROFILE_LIST, nullptr, &count), QMX_RET_OK);
    EXPECT_EQ(count, 0);
    count = 2;
    ASSERT_EQ(QMX_SIG_Profile(QMX_PROFILE_LIST, &array, &count), QMX_RET_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(Profiles, ChangingTheActiveProfileStopsTheAnalysis) {
    const int32_t stoppedByProfile = word(QMX_STATE_STOPPED, QMX_REASON_PROFILE);
    init();
    expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });

    // Taken after RUNNING has arrived, so the first start is not part of the sequence compared
    // below.
    size_t mark = recorder.size();
    ASSERT_EQ(call(QMX_PROFILE_SELECT, 7, 1), QMX_RET_OK);
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    ASSERT_EQ(call(QMX_PROFILE_SELECT, 7, 1), QMX_RET_OK);  // already active: nothing changes
    ASSERT_EQ(call(QMX_PROFILE_SAVE, 5, 1), QMX_RET_OK);    // not the active one
    ASSERT_EQ(call(QMX_PROFILE_SAVE, 7, 1), QMX_RET_OK);    // the active one
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    ASSERT_EQ(call(QMX_PROFILE_DELETE, 7, 1), QMX_RET_OK);  // deleting the active one
    // The first select, the save of 7 and the delete each stop the analysis, with a Start between
    // them: five events. The repeated select and the save of 5 add none.
    expectEventsSince(mark, {state(stoppedByProfile), state(QMX_STATE_RUNNING), state(stoppedByProfile),
                             state(QMX_STATE_RUNNING), state(stoppedByProfile)});

    // No active profile now: a save changes nothing; selecting while stopped posts nothing.
    mark = recorder.size();
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    ASSERT_EQ(call(QMX_PROFILE_SAVE, 7, 1), QMX_RET_OK);
    ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK);
    ASSERT_EQ(call(QMX_PROFILE_SELECT, 9, 1), QMX_RET_OK);
    // The signal value acts as an end marker: a stop wrongly posted by the select would show up
    // before its event.
    ASSERT_EQ(sendPoor(53), QMX_RET_OK);
    expectEventsSince(mark, {state(QMX_STATE_RUNNING), state(word(QMX_STATE_STOPPED, QMX_REASON_USER)), signal(1)});
}

}  // namespace
}  // namespace qmx::algo_test
