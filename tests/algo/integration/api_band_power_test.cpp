// Band power through the exported functions: one result per raw block once five seconds are in, with the
// values of the latest window, the analysis time, the repeat of the last clean result for a poor block and
// the fresh start after a stop.
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "algorithm_fixture.h"
#include "analysis/band_power_analysis.h"
#include "test_signals.h"

namespace qmx::algo_test {
namespace {

using qmx::analysis::BandPowerAnalysis;
using qmx::analysis::kWindowLength;

class BandPower : public AlgorithmTest {
protected:
    const std::vector<int16_t> recording = qmx::analysis_test::signals::eegLike(20 * 512, 5);

    const int16_t* block(int index) const { return recording.data() + 512 * index; }

    // The five values of the window of five blocks ending with block index last.
    std::array<int32_t, 5> expected(int last) {
        const auto values = analysis.analyse(recording.data() + 512 * (last + 1) - kWindowLength);
        std::array<int32_t, 5> words{};
        for (int i = 0; i < 5; ++i) words[i] = std::bit_cast<int32_t>(values[i]);
        return words;
    }

    static std::array<int32_t, 5> words(const Event& e) {
        return {e.value[0], e.value[1], e.value[2], e.value[3], e.value[4]};
    }

    BandPowerAnalysis analysis;
};

TEST_F(BandPower, FifthBlockGivesTheFirstResultThenOnePerBlock) {
    start(QMX_SIG_BANDPOWER);
    for (int i = 0; i < 7; ++i) feed(block(i));
    const std::vector<Event> found = waitForResults(QMX_SIG_BANDPOWER, 3);
    ASSERT_EQ(found.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words(found[i]), expected(4 + i));
        EXPECT_GE(found[i].extra, 0);
        EXPECT_LT(found[i].extra, 5000) << "milliseconds the analysis took";
        EXPECT_EQ(found[i].userData, kUserData);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(results(QMX_SIG_BANDPOWER).size(), 3u);
}

TEST_F(BandPower, PoorBlockRepeatsTheLastCleanResult) {
    start(QMX_SIG_BANDPOWER);
    for (int i = 0; i < 5; ++i) feed(block(i));
    feed(block(5), 30);  // poor, but not yet four in a row: still analysed
    feed(block(6), 0);
    const std::vector<Event> found = waitForResults(QMX_SIG_BANDPOWER, 3);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(words(found[0]), expected(4));
    EXPECT_EQ(words(found[1]), expected(4));
    EXPECT_EQ(words(found[2]), expected(6)) << "the poor block stayed in the window";
}

TEST_F(BandPower, StopEmptiesTheWindow) {
    start(QMX_SIG_BANDPOWER);
    for (int i = 0; i < 5; ++i) feed(block(i));
    ASSERT_EQ(waitForResults(QMX_SIG_BANDPOWER, 1).size(), 1u);
    expectEvent(state(word(QMX_STATE_STOPPED, QMX_REASON_USER)), [] { ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK); });
    expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    for (int i = 5; i < 10; ++i) feed(block(i));
    const std::vector<Event> found = waitForResults(QMX_SIG_BANDPOWER, 2);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(words(found[1]), expected(9)) << "four blocks after the restart gave nothing";
}

TEST_F(BandPower, SilentWindowReportsNegativeInfinity) {
    start(QMX_SIG_BANDPOWER);
    const Block silence = blockOf(0);
    for (int i = 0; i < 5; ++i) feed(silence.data());
    const std::vector<Event> found = waitForResults(QMX_SIG_BANDPOWER, 1);
    ASSERT_EQ(found.size(), 1u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(valueOf(found[0], i), -std::numeric_limits<float>::infinity());
}

// Uninit right after a stop: the dispatcher may still be resetting band power while its row closes.
TEST_F(BandPower, UninitWhileResultsAndResetsAreUnderWay) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        start(QMX_SIG_BANDPOWER | QMX_SIG_BLINK);
        for (int i = 0; i < 6; ++i) feed(block(i));
        ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK);
        ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    }
}

}  // namespace
}  // namespace qmx::algo_test
