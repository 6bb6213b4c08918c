// QMX_SIG_DataStream seen from the host: argument checks, signal levels, the signal gate's pause, stop and
// resume, forwarding of attention and meditation, and recorded data.
#include <gtest/gtest.h>

#include <vector>

#include "library_fixture.h"

namespace qmx::algo_test {
namespace {

const int32_t kPausedBySignal = word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL);
const int32_t kStoppedBySignal = word(QMX_STATE_STOPPED, QMX_REASON_SIGNAL);
// The reason is part of the word, so a resume by the gate differs from the plain RUNNING that a
// Start posts.
const int32_t kResumed = word(QMX_STATE_RUNNING, QMX_REASON_SIGNAL);

class DataStream : public LibraryTest {
protected:
    // Waits for the RUNNING event, so that a mark taken afterwards does not count it. A failed
    // ASSERT inside the lambda leaves only the lambda, not the test.
    void initAndStart(int selection = kProgramSelection) {
        init(selection);
        expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    }
};

std::vector<Seen> repeated(Seen seen, int times) { return std::vector<Seen>(static_cast<size_t>(times), seen); }

// Takes the left side by value so that it can be extended and returned, which lets expected
// sequences be chained in one expression.
std::vector<Seen> operator+(std::vector<Seen> a, const std::vector<Seen>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(DataStream, RefusesBadArgumentsAndTypesTheStateDoesNotAdmit) {
    struct Row {
        int line;
        int type;
        int count;
        bool nullData;
        int running;  // answer while running
        int ready;    // answer while ready
    };
    // The two answers show the order of the checks. Type 6, a null pointer and counts below 1 are
    // bad arguments in either state. After that the state decides: 511 raw samples are refused
    // while ready, and only a running library gets as far as finding the count wrong. Poor signal
    // is admitted while ready, so its count of 2 is a bad argument both times.
    const Row rows[] = {
        {__LINE__, QMX_DATA_RAW, 511, false, QMX_RET_BAD_ARG, QMX_RET_DATA_REFUSED},
        {__LINE__, QMX_DATA_RAW, 513, false, QMX_RET_BAD_ARG, QMX_RET_DATA_REFUSED},
        {__LINE__, QMX_DATA_RAW, 512, false, QMX_RET_OK, QMX_RET_DATA_REFUSED},
        {__LINE__, QMX_DATA_RECORDED, 1000, false, QMX_RET_BAD_ARG, QMX_RET_DATA_REFUSED},
        {__LINE__, 6, 1, false, QMX_RET_BAD_ARG, QMX_RET_BAD_ARG},
        {__LINE__, 0, 1, false, QMX_RET_BAD_ARG, QMX_RET_DATA_REFUSED},
        {__LINE__, -3, 1, false, QMX_RET_BAD_ARG, QMX_RET_DATA_REFUSED},
        {__LINE__, QMX_DATA_ATTENTION, 2, false, QMX_RET_BAD_ARG, QMX_RET_DATA_REFUSED},
        {__LINE__, QMX_DATA_MEDITATION, 0, false, QMX_RET_BAD_ARG, QMX_RET_BAD_ARG},
        {__LINE__, QMX_DATA_POOR_SIGNAL, 2, false, QMX_RET_BAD_ARG, QMX_RET_BAD_ARG},
        {__LINE__, QMX_DATA_POOR_SIGNAL, -1, false, QMX_RET_BAD_ARG, QMX_RET_BAD_ARG},
        {__LINE__, QMX_DATA_POOR_SIGNAL, 1, true, QMX_RET_BAD_ARG, QMX_RET_BAD_ARG},
    };
    // Large enough for the longest row, which claims 1000 samples.
    const std::vector<int16_t> data(1024, 0);
    init();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        EXPECT_EQ(QMX_SIG_DataStream(row.type, row.nullData ? nullptr : data.data(), row.count), row.ready);
    }
    expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        EXPECT_EQ(QMX_SIG_DataStream(row.type, row.nullData ? nullptr : data.data(), row.count), row.running);
    }
}

TEST_F(DataStream, EachPoorSignalValueBecomesASignalLevel) {
    struct Row {
        int line;
        int16_t value;
        int32_t level;
    };
    // The levels do not follow one threshold: 25 and 29 are poor although 24, 26, 28 and 53 are
    // medium. From 54 up values are poor, except that exactly 200 means no signal, and -5 counts
    // as medium.
    const Row rows[] = {
        {__LINE__, 0, QMX_SIGNAL_GOOD},    {__LINE__, 24, QMX_SIGNAL_MEDIUM}, {__LINE__, 25, QMX_SIGNAL_POOR},
        {__LINE__, 26, QMX_SIGNAL_MEDIUM}, {__LINE__, 28, QMX_SIGNAL_MEDIUM}, {__LINE__, 29, QMX_SIGNAL_POOR},
        {__LINE__, 53, QMX_SIGNAL_MEDIUM}, {__LINE__, 54, QMX_SIGNAL_POOR},   {__LINE__, -5, QMX_SIGNAL_MEDIUM},
        {__LINE__, 199, QMX_SIGNAL_POOR},  {__LINE__, 200, QMX_SIGNAL_NONE},  {__LINE__, 201, QMX_SIGNAL_POOR},
        {__LINE__, 1, QMX_SIGNAL_MEDIUM},
    };
    // There is no Start, because levels are posted while ready too, and the gate adds no state
    // events here.
    init();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        const size_t mark = recorder.size();
        ASSERT_EQ(sendPoor(row.value), QMX_RET_OK);
        // Events are delivered asynchronously, so the list may be read only after the new one has
        // arrived.
        ASSERT_TRUE(recorder.waitForCount(mark + 1));
        EXPECT_EQ(recorder.seen(mark), std::vector<Seen>{signal(row.level)});
    }
}

TEST_F(DataStream, FourPoorValuesPauseAndSixFurtherStop) {
    initAndStart();
    const size_t mark = recorder.size();
    // Alternates 200 (level 3) with 60 (level 2) to show that both count towards the same run. The
    // fourth value pauses, and the tenth, six later, stops.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(sendPoor(i % 2 == 0 ? 200 : 60), QMX_RET_OK);
    const std::vector<Seen> wanted =
        std::vector<Seen>{signal(3), signal(2), signal(3), signal(2), state(kPausedBySignal)} +
        std::vector<Seen>{signal(3), signal(2), signal(3), signal(2), signal(3), signal(2), state(kStoppedBySignal)};
    expectEventsSince(mark, wanted);
}

TEST_F(DataStream, AnAcceptableValueBreaksTheRunOfPoorOnes) {
    initAndStart();
    const size_t mark = recorder.size();
    // 53 and 24 are not zero, yet they end a run: the longest here is three.
    for (int16_t value : {200, 200, 200, 53, 200, 200, 200, 24, 200}) ASSERT_EQ(sendPoor(value), QMX_RET_OK);
    // Nothing but signal levels: no run reached four.
    ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK);
    // The event of the Stop closes the sequence, so a pause posted before it would show up in the
    // comparison.
    expectEventsSince(
        mark, std::vector<Seen>{signal(3), signal(3), signal(3), signal(1), signal(3), signal(3), signal(3), signal(1),
                                signal(3), state(word(QMX_STATE_STOPPED, QMX_REASON_USER))});
}

TEST_F(DataStream, FourPerfectValuesResumeWhatThePoorSignalPaused) {
    initAndStart();
    expectEvent(state(kPausedBySignal), [] {
        for (int i = 0; i < 4; ++i) ASSERT_EQ(sendPoor(200), QMX_RET_OK);
    });
    const size_t mark = recorder.size();
    // A non-zero acceptable value restarts the count of perfect values.
    for (int16_t value : {0, 0, 0, 10, 0, 0, 0, 0}) ASSERT_EQ(sendPoor(value), QMX_RET_OK);
    // Three zeros, then 10, then four zeros: if the 10 did not restart the count, the resume would
    // already follow the fifth value.
    expectEventsSince(mark, repeated(signal(0), 3) + std::vector<Seen>{signal(1)} + repeated(signal(0), 4) +
                                std::vector<Seen>{state(kResumed)});
}

TEST_F(DataStream, AValueWhileStoppedResetsTheGate) {
    initAndStart();
    // Ten poor values take the gate all the way, a pause after four and a stop after six more.
    expectEvent(state(kStoppedBySignal), [] {
        for (int i = 0; i < 10; ++i) ASSERT_EQ(sendPoor(200), QMX_RET_OK);
    });
    // A value handed in while stopped resets the gate and counts as the first of a new run.
    const size_t mark = recorder.size();
    ASSERT_EQ(sendPoor(200), QMX_RET_OK);
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sendPoor(200), QMX_RET_OK);
    // One value while stopped and three after the Start make four, so the pause shows that Start
    // itself does not clear the count.
    expectEventsSince(mark, std::vector<Seen>{signal(3), state(QMX_STATE_RUNNING)} + repeated(signal(3), 3) +
                                std::vector<Seen>{state(kPausedBySignal)});
}

TEST_F(DataStream, ValuesAreForwardedOnlyForSelectedAlgorithms) {
    struct Row {
        int line;
        int selection;
        std::vector<Seen> forwarded;
        float value;
    };
    // Both values are sent for every row, and only the one whose algorithm is selected may come
    // back. The last row selects neither.
    const Row rows[] = {
        {__LINE__, QMX_SIG_ATTENTION, {result(QMX_SIG_ATTENTION)}, 57.0f},
        {__LINE__, QMX_SIG_MEDITATION, {result(QMX_SIG_MEDITATION)}, -33.0f},
        {__LINE__, QMX_SIG_BANDPOWER | QMX_SIG_BLINK, {}, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        // Each row needs its own selection, which is given at Init. The answer is ignored because
        // the first row follows no Init of this test.
        QMX_SIG_Uninit();
        initAndStart(row.selection);
        const size_t mark = recorder.size();
        ASSERT_EQ(sendValue(QMX_DATA_ATTENTION, 57), QMX_RET_OK);
        ASSERT_EQ(sendValue(QMX_DATA_MEDITATION, -33), QMX_RET_OK);
        ASSERT_EQ(sendPoor(53), QMX_RET_OK);  // marks the end
        expectEventsSince(mark, row.forwarded + std::vector<Seen>{signal(1)});
        if (!row.forwarded.empty()) {
            // The forwarded value comes before the closing signal event, so it sits exactly at the
            // mark. With nothing forwarded, that place holds the signal instead, hence the check
            // above.
            EXPECT_EQ(recorder.events()[mark].value0(), row.value);
        }
    }
}

TEST_F(DataStream, PausedByTheHostRefusesAllButThePoorSignal) {
    // Attention is selected, so the refusal below comes from the pause and not from the selection.
    initAndStart(QMX_SIG_ATTENTION);
    expectEvent(state(word(QMX_STATE_PAUSED, QMX_REASON_USER)), [] { ASSERT_EQ(QMX_SIG_Pause(), QMX_RET_OK); });
    const size_t mark = recorder.size();
    EXPECT_EQ(sendValue(QMX_DATA_ATTENTION, 57), QMX_RET_DATA_REFUSED);
    EXPECT_EQ(sendPoor(53), QMX_RET_OK);
    expectEventsSince(mark, {signal(1)});
}

TEST_F(DataStream, RecordedDataRunsInBulkUntilUsedUp) {
    initAndStart();
    const std::vector<int16_t> recording(2048, 7);
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_DataStream(QMX_DATA_RECORDED, recording.data(), 2048), QMX_RET_OK);
    // The recording has to outlive this wait. A plain STOPPED, without a reason, means that the
    // data ran out.
    ASSERT_GE(recorder.waitFor(state(QMX_STATE_STOPPED), mark), 0);
    EXPECT_EQ(recorder.seen(mark), (std::vector<Seen>{state(QMX_STATE_BULK), state(QMX_STATE_STOPPED)}));
}

TEST_F(DataStream, StopDropsRecordedData) {
    initAndStart();
    // At 51200 samples it is meant to be still in progress when Stop is called; running out first
    // would post a plain STOPPED and fail the comparison.
    std::vector<int16_t> recording(512 * 100, 7);
    expectEvent(state(QMX_STATE_BULK), [&] {
        ASSERT_EQ(QMX_SIG_DataStream(QMX_DATA_RECORDED, recording.data(), static_cast<int>(recording.size())),
                  QMX_RET_OK);
    });
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK);
    // Swapping with a temporary gives the memory back, while clear() would keep it allocated and
    // hide a late read from AddressSanitizer.
    std::vector<int16_t>().swap(recording);  // freed: the library must no longer read it
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    ASSERT_EQ(sendPoor(53), QMX_RET_OK);
    // No BULK follows the new Start, so the dropped recording is not taken up again.
    expectEventsSince(mark, {state(word(QMX_STATE_STOPPED, QMX_REASON_USER)), state(QMX_STATE_RUNNING), signal(1)});
}

}  // namespace
}  // namespace qmx::algo_test
