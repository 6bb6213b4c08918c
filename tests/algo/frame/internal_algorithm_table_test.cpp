// How the frame drives the algorithm rows: open and close, the block step, resets on state events,
// baseline transitions, the result poster and the blink hook. The rows are fakes that log every call.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "internal_fixture.h"
#include "sample_block.h"
#include "wait_until.h"

namespace qmx::algo_test {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

class AlgorithmTable : public InternalTest {
protected:
    void SetUp() override {
        InternalTest::SetUp();
        useFakeAlgorithms();
    }

    // The log from its entry `from` on, waiting until it holds `count` entries.
    Log logFrom(size_t from, size_t count) {
        stillpoint::test_support::waitUntil([&] { return fakes.log().size() >= from + count; }, 5s, 10ms);
        const Log log = fakes.log();
        return Log(log.begin() + static_cast<long>(std::min(from, log.size())), log.end());
    }
};

TEST_F(AlgorithmTable, SelectedRowsAreOpenedAndClosed) {
    init(QMX_SIG_BANDPOWER | QMX_SIG_BLINK);
    EXPECT_EQ(fakes.log(), (Log{"open 0x4000", "open 0x400"}));
    EXPECT_NE(fakes.poster.load(), nullptr);
    ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    EXPECT_EQ(fakes.log(), (Log{"open 0x4000", "open 0x400", "close 0x4000", "close 0x400"}));
}

TEST_F(AlgorithmTable, EachBlockGoesThroughTheSelectedRowsInTableOrder) {
    init(QMX_SIG_BLINK | QMX_SIG_MEDITATION | QMX_SIG_BANDPOWER);
    expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    const size_t mark = fakes.log().size();  // STOPPED-free so far: no resets
    feed(42, 24);
    EXPECT_EQ(logFrom(mark, 6), (Log{"process 0x4000 42 512 24", "process 0x200 42 512 24", "process 0x400 42 512 24",
                                     "after_block 0x4000", "after_block 0x200", "after_block 0x400"}));
}

TEST_F(AlgorithmTable, StateEventsThatResetTheRowsDoSoBeforeTheCallback) {
    init(QMX_SIG_BANDPOWER);
    recorder.setReaction([this](const Event& event) {
        if (event.kind == QMX_EVENT_STATE) fakes.note("callback " + std::to_string(event.code));
    });
    const size_t mark = fakes.log().size();
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);  // RUNNING: no reset
    ASSERT_EQ(QMX_SIG_Pause(), QMX_RET_OK);   // PAUSED: no reset
    ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK);    // STOPPED: reset
    ASSERT_EQ(QMX_SIG_Start(1), QMX_RET_OK);  // BASELINE: reset, then RUNNING from the processing thread
    EXPECT_EQ(logFrom(mark, 7), (Log{"callback 512", "callback 1284", "reset 0x4000", "callback 1028", "reset 0x4000",
                                     "callback 768", "callback 512"}));
}

TEST_F(AlgorithmTable, ARowAskingForBaselineHoldsTheLibraryInBaseline) {
    init(QMX_SIG_BANDPOWER);
    fakes.wantsBaseline = true;
    size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    ASSERT_EQ(recorder.waitFor(state(QMX_STATE_BASELINE), mark), static_cast<long>(mark));
    fakes.wantsBaseline = false;
    ASSERT_GE(recorder.waitFor(state(QMX_STATE_RUNNING), mark), 0);
    mark = recorder.size();
    fakes.wantsBaseline = true;
    ASSERT_GE(recorder.waitFor(state(word(QMX_STATE_BASELINE, QMX_REASON_BASELINE)), mark), 0);

    // In baseline, a block followed by an imperfect value resets the rows and is dropped.
    const size_t logMark = logFrom(0, 0).size();
    feed(7, 5);
    feed(8, 0);
    EXPECT_EQ(logFrom(logMark, 3), (Log{"reset 0x4000", "process 0x4000 8 512 0", "after_block 0x4000"}));
}

TEST_F(AlgorithmTable, TheProcessingThreadPassesOnlyWhenThereIsWork) {
    // Each pass asks the selected rows about baseline data once; the count of questions counts passes.
    // Each wait for idleness first lets the passes that the last calls caused run out (100 ms), then
    // counts over 300 ms, in which a thread that polled would pass some ten times.
    init(QMX_SIG_BANDPOWER);
    std::this_thread::sleep_for(100ms);
    int before = fakes.baselineQuestions.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(fakes.baselineQuestions.load() - before, 1) << "ready and idle: no passes";

    // State changes: a pass each, then nothing while paused.
    expectEvent(state(QMX_STATE_PAUSED | QMX_REASON_USER), [] {
        ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
        ASSERT_EQ(QMX_SIG_Pause(), QMX_RET_OK);
    });
    std::this_thread::sleep_for(100ms);
    before = fakes.baselineQuestions.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(fakes.baselineQuestions.load() - before, 1) << "paused and idle: no passes";

    // Running, a row may change its answer at any time: the thread asks again once per pass time.
    expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    before = fakes.baselineQuestions.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(fakes.baselineQuestions.load() - before, 3);
}

TEST_F(AlgorithmTable, TheResultPosterPostsWhatTheRowsReport) {
    init(QMX_SIG_BANDPOWER);
    const qmx::ResultPoster poster = fakes.poster.load();
    ASSERT_NE(poster, nullptr);
    const float values[5] = {1.5f, -2.0f, 3.25f, 40.0f, -0.5f};
    const size_t mark = recorder.size();
    poster(values, QMX_SIG_BANDPOWER, 12, qmx::REPLAY_TAG);  // replayed blocks report nothing
    poster(values, 0x0800, 12, 0);                           // not an algorithm
    poster(values, QMX_SIG_BANDPOWER, 12, 30);
    poster(values, QMX_SIG_BLINK, 3, 0);
    ASSERT_TRUE(recorder.waitForCount(mark + 2));
    std::this_thread::sleep_for(50ms);
    const std::vector<Event> events = recorder.events();
    ASSERT_EQ(events.size(), mark + 2);
    const Event& band = events[mark];
    EXPECT_EQ(band.kind, QMX_EVENT_RESULT);
    EXPECT_EQ(band.code, QMX_SIG_BANDPOWER);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::bit_cast<float>(band.value[i]), values[i]);
    EXPECT_EQ(band.extra, 12);
    EXPECT_EQ(band.userData, kUserData);
    EXPECT_EQ(events[mark + 1].code, QMX_SIG_BLINK);
}

int strongBlinkAt999(int32_t tag, int16_t sample) { return sample == 999 && tag <= 50 ? 37 : 0; }

TEST_F(AlgorithmTable, TheBlinkHookSeesEverySampleAndItsBlinksArePosted) {
    qmx::replaceBlinkDetector(&strongBlinkAt999);
    for (int selection : {QMX_SIG_BLINK, QMX_SIG_MEDITATION}) {
        SCOPED_TRACE(selection);
        QMX_SIG_Uninit();
        init(selection);
        expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
        Block block = blockOf(0);
        block[100] = 999;
        block[300] = 999;
        const size_t mark = recorder.size();
        ASSERT_EQ(sendRaw(block), QMX_RET_OK);
        ASSERT_EQ(sendPoor(0), QMX_RET_OK);
        ASSERT_EQ(sendRaw(block), QMX_RET_OK);
        ASSERT_EQ(sendPoor(60), QMX_RET_OK);  // tag 60: the detector ignores it
        ASSERT_TRUE(blocks.waitForCount(2));
        ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK);
        std::vector<Seen> wanted = {signal(0)};
        if (selection == QMX_SIG_BLINK) wanted = {signal(0), result(QMX_SIG_BLINK), result(QMX_SIG_BLINK)};
        // The blinks of the first block arrive after its signal event, before the stop.
        recorder.waitFor(state(word(QMX_STATE_STOPPED, QMX_REASON_USER)), mark);
        std::vector<Seen> seen = recorder.seen(mark);
        std::erase(seen, signal(QMX_SIGNAL_POOR));
        wanted.push_back(state(word(QMX_STATE_STOPPED, QMX_REASON_USER)));
        EXPECT_EQ(seen, wanted);
        for (const Event& event : recorder.events()) {
            if (event.kind == QMX_EVENT_RESULT) {
                EXPECT_EQ(event.value0(), 37.0f);
                EXPECT_EQ(event.extra, -1);
            }
        }
        blocks.clear();
        recorder.clear();
    }
}

TEST_F(AlgorithmTable, AlgorithmVersionComesFromTheRow) {
    init(QMX_SIG_BANDPOWER);
    EXPECT_STREQ(QMX_SIG_AlgoVersion(QMX_SIG_BANDPOWER), "9.9.9");
    EXPECT_EQ(QMX_SIG_AlgoVersion(QMX_SIG_BLINK), nullptr);
}

}  // namespace
}  // namespace qmx::algo_test
