/*
 * Checks that band power pushed block by block equals a direct analysis of the same 2560 samples.
 * The fixture cuts its blocks from one long synthetic recording, and position_ marks how much has
 * been taken, so a test can name the window a result should cover and run it through a separate
 * analysis object. With blocks of 512 samples the window is full on the fifth push, after which
 * 2048 samples stay behind for the next one. The tests vary the tag, the block length and the
 * moment of a reset.
 */
#include "analysis/band_power.h"

#include <memory>

#include <gtest/gtest.h>

#include "analysis/block_tags.h"
#include "test_signals.h"

namespace qmx::analysis_test {
using namespace qmx::analysis;

namespace {

using signals::Samples;
constexpr int kBlock = BandPower::kBlockLength;

// Feeds consecutive blocks cut from one long recording and keeps what was fed, to recompute windows.
class BandPowerFeed : public ::testing::Test {
protected:
    // position_ advances even when the push gives no result, so it names the end of what was taken
    // from the recording. A test must stay within the 40 blocks that recording_ holds.
    std::optional<BandValues> feed(std::int32_t tag, int count = kBlock) {
        const std::span<const std::int16_t> block(recording_.data() + position_, static_cast<std::size_t>(count));
        position_ += static_cast<std::size_t>(count);
        return bandPower_->push(block, tag);
    }
    // Blocks fed until a result came, or -1.
    int blocksUntilResult(int limit, std::int32_t tag = 0) {
        for (int i = 1; i <= limit; ++i) {
            if (feed(tag)) {
                return i;
            }
        }
        return -1;
    }
    // The analysis of the 2560 recording samples that end at end.
    BandValues windowEndingAt(std::size_t end) { return analysis_.analyse(recording_.data() + end - kWindowLength); }

    Samples recording_ = signals::eegLike(40 * kBlock, 21);
    std::size_t position_ = 0;
    std::unique_ptr<BandPower> bandPower_ = std::make_unique<BandPower>();
    BandPowerAnalysis analysis_;
};

TEST_F(BandPowerFeed, FifthBlockGivesTheFirstResultThenEveryBlockOne) {
    EXPECT_EQ(blocksUntilResult(10), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(feed(0));
    }
}

TEST_F(BandPowerFeed, EveryResultIsTheLatestFiveSeconds) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(feed(0));
    }
    for (int i = 0; i < 6; ++i) {
        const auto result = feed(0);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, windowEndingAt(position_));
        EXPECT_EQ(bandPower_->fill(), kWindowLength - kBlock);
    }
}

TEST_F(BandPowerFeed, ResetBeforeTheFifthBlockDelaysTheFirstResultToTheNinth) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(feed(0));
    }
    bandPower_->reset();
    EXPECT_EQ(bandPower_->fill(), 0);
    EXPECT_EQ(blocksUntilResult(10), 5) << "four blocks before the reset plus five after";
    EXPECT_EQ(position_, 9u * kBlock);
}

TEST_F(BandPowerFeed, PoorTagRepeatsTheLastCleanResult) {
    ASSERT_EQ(blocksUntilResult(5), 5);
    const auto clean = feed(0);
    ASSERT_TRUE(clean);
    for (const std::int32_t poor : {30, 25, 200, 54}) {
        SCOPED_TRACE(poor);
        const auto repeated = feed(poor);
        ASSERT_TRUE(repeated);
        EXPECT_EQ(*repeated, *clean);
        // The recent blocks differ from the clean window, so a result computed from them would
        // show up here instead of passing as a repeat.
        EXPECT_NE(*repeated, windowEndingAt(position_));
    }
    // Acceptable non-zero tags report their own window but do not become the last clean result.
    const auto medium = feed(10);
    ASSERT_TRUE(medium);
    EXPECT_EQ(*medium, windowEndingAt(position_));
    EXPECT_EQ(bandPower_->lastGood(), *clean);
    // Poor blocks still entered the window: the next clean result covers them.
    const auto next = feed(0);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, windowEndingAt(position_));
}

TEST_F(BandPowerFeed, PoorTagBeforeAnyCleanResultReportsZeros) {
    // A poor tag does not hold the result back: it still comes on the fifth block, but with no
    // clean result to repeat it carries default values.
    EXPECT_EQ(blocksUntilResult(5, 30), 5);
    const auto r = feed(30);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, BandValues{});
}

TEST_F(BandPowerFeed, ReplayedBlocksRefillTheWindowSilently) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(feed(kReplayTag));
    }
    ASSERT_FALSE(feed(kReplayTag)) << "a full window from replayed blocks reports nothing";
    const auto r = feed(0);
    ASSERT_TRUE(r) << "the replayed blocks stayed in the window";
    // Six blocks were fed, so position_ is 3072 and the window covers samples 512 to 3071: four
    // replayed blocks and the new one.
    EXPECT_EQ(*r, windowEndingAt(position_));
}

TEST_F(BandPowerFeed, LongBlockFillsTheWindowAndDropsItsRest) {
    ASSERT_EQ(blocksUntilResult(5), 5);
    ASSERT_EQ(bandPower_->fill(), 2048);
    const std::size_t blockStart = position_;
    const auto r = feed(0, 600);
    ASSERT_TRUE(r);
    // Only 512 of the 600 samples fit beside the 2048 kept, so the window ends at blockStart + 512
    // and not at position_.
    EXPECT_EQ(*r, windowEndingAt(blockStart + kBlock));
    EXPECT_EQ(bandPower_->fill(), 2048);
    // The 88 samples beyond the full window never entered it: the next window ends before them
    // and continues with the next block.
    Samples expected(recording_.begin() + static_cast<long>(blockStart + kBlock - 2048),
                     recording_.begin() + static_cast<long>(blockStart + kBlock));
    // position_ already lies past the dropped samples. The expected window therefore skips a piece
    // of the recording, and windowEndingAt, which reads one unbroken run, cannot build it.
    expected.insert(expected.end(), recording_.begin() + static_cast<long>(position_),
                    recording_.begin() + static_cast<long>(position_ + kBlock));
    const auto after = feed(0);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, analysis_.analyse(expected.data()));
}

TEST_F(BandPowerFeed, BlockLongerThanTheWindowChangesNothing) {
    ASSERT_FALSE(feed(0));
    const Samples huge(kWindowLength + 1, 5);
    EXPECT_FALSE(bandPower_->push(huge, 0));
    EXPECT_EQ(bandPower_->fill(), kBlock);
    // The block of 2561 samples was refused whole, not cut to fit, so the 512 samples held before
    // it still count and four more blocks complete the window.
    EXPECT_EQ(blocksUntilResult(5), 4);
}

}  // namespace
}  // namespace qmx::analysis_test
