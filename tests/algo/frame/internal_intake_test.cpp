// Which raw blocks reach the processing thread, with which tags: the pending block, the gate's pauses, the
// recovery ring and recorded data.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "data_intake.h"
#include "internal_fixture.h"
#include "library_state.h"
#include "sample_block.h"
#include "wait_until.h"

namespace qmx::algo_test {
namespace {

using namespace std::chrono_literals;

struct Tagged {
    int16_t first;
    int32_t tag;
    bool operator==(const Tagged&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Tagged& block) {
    return out << "{" << block.first << ", tag " << block.tag << "}";
}

class Intake : public InternalTest {
protected:
    // Waits for count blocks, then (after a marker block with tag 0) checks there were no more.
    std::vector<Tagged> blocksUpToMarker() {
        feed(-1, 0);
        EXPECT_TRUE(waitForMarker());
        std::vector<Tagged> seen;
        for (const SeenBlock& block : blocks.blocks()) seen.push_back({block.first, block.tag});
        EXPECT_EQ(seen.back(), (Tagged{-1, 0}));
        seen.pop_back();
        return seen;
    }

    bool waitForMarker() {
        return stillpoint::test_support::waitUntil(
            [&] {
                for (const SeenBlock& block : blocks.blocks())
                    if (block.first == -1) return true;
                return false;
            },
            10s, 10ms);
    }

    void pauseBySignal() {
        expectEvent(state(word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL)), [] {
            for (int i = 0; i < 4; ++i) ASSERT_EQ(sendPoor(200), QMX_RET_OK);
        });
    }
};

TEST_F(Intake, ABlockWaitsForThePoorSignalValueAfterIt) {
    initAndStart();
    feed(1, 0);
    feed(2, 24);
    ASSERT_EQ(sendRaw(blockOf(3)), QMX_RET_OK);
    ASSERT_EQ(sendRaw(blockOf(4)), QMX_RET_OK);  // replaces block 3
    EXPECT_TRUE(qmx::rawBlockPending());
    ASSERT_EQ(sendPoor(30), QMX_RET_OK);
    EXPECT_FALSE(qmx::rawBlockPending());
    feed(5, 200);  // second poor value in a row: still analysed
    EXPECT_EQ(blocksUpToMarker(), (std::vector<Tagged>{{1, 0}, {2, 24}, {4, 30}, {5, 200}}));
}

TEST_F(Intake, BlocksAroundAPauseAreDroppedAndTheRecoveredOnesReplayed) {
    initAndStart();
    feed(1, 200);
    feed(2, 200);
    feed(3, 200);
    feed(4, 200);  // the fourth poor value pauses; its block is dropped
    ASSERT_GE(recorder.waitFor(state(word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL))), 0);
    feed(5, 200);  // poor while paused: dropped
    feed(11, 0);
    feed(12, 0);
    feed(13, 0);
    EXPECT_EQ(qmx::heldRecoveryBlocks(), 3);
    expectEvent(state(word(QMX_STATE_RUNNING, QMX_REASON_SIGNAL)), [] { feed(14, 0); });
    EXPECT_EQ(qmx::heldRecoveryBlocks(), 4);
    feed(20, 0);  // the next block follows the four held ones
    EXPECT_EQ(qmx::heldRecoveryBlocks(), 0);
    EXPECT_EQ(blocksUpToMarker(), (std::vector<Tagged>{{1, 200},
                                                       {2, 200},
                                                       {3, 200},
                                                       {11, qmx::REPLAY_TAG},
                                                       {12, qmx::REPLAY_TAG},
                                                       {13, qmx::REPLAY_TAG},
                                                       {14, qmx::REPLAY_TAG},
                                                       {20, 0}}));
}

TEST_F(Intake, AnImperfectValueWhilePausedEmptiesTheRing) {
    initAndStart();
    pauseBySignal();
    feed(11, 0);
    feed(12, 0);
    feed(13, 5);  // acceptable but not perfect: the held blocks go, and so does this one
    EXPECT_EQ(qmx::heldRecoveryBlocks(), 0);
    feed(14, 0);
    feed(15, 0);
    feed(16, 0);
    feed(17, 0);
    feed(20, 0);
    EXPECT_EQ(
        blocksUpToMarker(),
        (std::vector<Tagged>{
            {14, qmx::REPLAY_TAG}, {15, qmx::REPLAY_TAG}, {16, qmx::REPLAY_TAG}, {17, qmx::REPLAY_TAG}, {20, 0}}));
}

TEST_F(Intake, AFifthHeldBlockEmptiesTheRing) {
    initAndStart();
    pauseBySignal();
    for (int16_t value = 11; value <= 14; ++value) feed(value, 0);  // resumes at the fourth, holding four blocks
    ASSERT_GE(recorder.waitFor(state(word(QMX_STATE_RUNNING, QMX_REASON_SIGNAL))), 0);
    pauseBySignal();  // no raw blocks: the four held ones stay
    ASSERT_EQ(qmx::heldRecoveryBlocks(), 4);
    feed(21, 0);  // no room: the ring is emptied and this block is not kept
    EXPECT_EQ(qmx::heldRecoveryBlocks(), 0);
    feed(22, 0);
    feed(23, 0);
    feed(24, 0);  // resumes
    feed(30, 0);
    EXPECT_EQ(blocksUpToMarker(),
              (std::vector<Tagged>{{22, qmx::REPLAY_TAG}, {23, qmx::REPLAY_TAG}, {24, qmx::REPLAY_TAG}, {30, 0}}));
}

TEST_F(Intake, RecordedDataIsAnalysedBlockByBlockTwentyMillisecondsApart) {
    initAndStart();
    std::vector<int16_t> recording(2048);
    for (size_t i = 0; i < recording.size(); ++i) recording[i] = static_cast<int16_t>(100 + i / 512);
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_DataStream(QMX_DATA_RECORDED, recording.data(), 2048), QMX_RET_OK);
    ASSERT_GE(recorder.waitFor(state(QMX_STATE_STOPPED), mark), 0);
    EXPECT_EQ(recorder.seen(mark), (std::vector<Seen>{state(QMX_STATE_BULK), state(QMX_STATE_STOPPED)}));

    const std::vector<SeenBlock> seen = blocks.blocks();
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, 100 + static_cast<int>(i));
        EXPECT_EQ(seen[i].tag, 0);
        EXPECT_EQ(seen[i].count, 512);
        if (i > 0) {
            EXPECT_GE(seen[i].at - seen[i - 1].at, 20ms);
        }
    }
}

TEST_F(Intake, ReservedStateCountsAsRunning) {
    initAndStart();
    expectEvent(state(QMX_STATE_RESERVED), [] {
        qmx::StateLock lock;
        qmx::postState(QMX_STATE_RESERVED, QMX_REASON_NONE);
    });
    EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_BAD_STATE);
    EXPECT_EQ(sendRaw(blockOf(1)), QMX_RET_OK);
    const size_t mark = recorder.size();
    EXPECT_EQ(QMX_SIG_Pause(), QMX_RET_OK);
    {
        qmx::StateLock lock;
        qmx::postState(QMX_STATE_RESERVED, QMX_REASON_NONE);
    }
    EXPECT_EQ(QMX_SIG_Stop(), QMX_RET_OK);
    expectEventsSince(mark, {state(word(QMX_STATE_PAUSED, QMX_REASON_USER)), state(QMX_STATE_RESERVED),
                             state(word(QMX_STATE_STOPPED, QMX_REASON_USER))});
}

}  // namespace
}  // namespace qmx::algo_test
