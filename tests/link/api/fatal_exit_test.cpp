// A bad id or data type given to a value getter ends the process with status 1.
#include <climits>

#include "api_fixture.h"

namespace hedlink::link_test {
namespace {

// The threadsafe style runs the test program again for each expected exit instead of continuing in
// a forked copy. The child repeats the test up to that statement, so the ids must come out the
// same in both.
class FatalExit : public HedlinkTest {
protected:
    void SetUp() override {
        HedlinkTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(FatalExit, BadArgumentsToTheValueGettersEndTheProcess) {
    // In an empty table this call gives 0 and the next gives 1, which is why the text for the
    // freed id ends in 1.
    const int id = HL_GetNewConnectionId();
    const int freed = HL_GetNewConnectionId();
    HL_FreeConnection(freed);

    // The messages are regular expressions, so the parentheses are escaped. In the row with id 200
    // and type 49 both arguments are bad and the text names the id, which fixes the order of the
    // checks.
    const struct {
        int line;
        int id;
        int type;
        const char* message;
    } cases[] = {
        {__LINE__, id, 49, "ERROR: Invalid dataType to HL_GetValue\\(\\): 49\n"},
        {__LINE__, id, -1, "ERROR: Invalid dataType to HL_GetValue\\(\\): -1\n"},
        {__LINE__, id, INT_MIN, "ERROR: Invalid dataType to HL_GetValue\\(\\): -2147483648\n"},
        {__LINE__, -1, 0, "ERROR: Invalid connectionId to HL_GetValue\\(\\): -1\n"},
        {__LINE__, 128, 0, "ERROR: Invalid connectionId to HL_GetValue\\(\\): 128\n"},
        {__LINE__, 200, 0, "ERROR: Invalid connectionId to HL_GetValue\\(\\): 200\n"},
        {__LINE__, freed, 1, "ERROR: Invalid connectionId to HL_GetValue\\(\\): 1\n"},
        {__LINE__, 200, 49, "ERROR: Invalid connectionId to HL_GetValue\\(\\): 200\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case at line " << c.line);
        // The call ends a child process, so the loop goes on in the parent with its connection
        // table unchanged. ExitedWithCode(1) asks for a normal exit; a crash by signal would fail.
        EXPECT_EXIT(HL_GetValue(c.id, c.type), ::testing::ExitedWithCode(1), c.message);
        EXPECT_EXIT(HL_GetValueStatus(c.id, c.type), ::testing::ExitedWithCode(1), c.message)
            << "both getters use the same texts";
    }
    // Runs in the test process itself, as 48 must return normally while 49 in the table above ends
    // the process.
    EXPECT_EQ(HL_GetValueStatus(id, 48), 0) << "type 48 is the last valid one";
}

}  // namespace
}  // namespace hedlink::link_test
