// The band-power row of the algorithm table on its own: return codes, what it posts, and a close that
// meets resets still under way on another thread.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "QmxCalcDll.h"
#include "analysis/band_power_analysis.h"
#include "band_power_row.h"
#include "sample_block.h"
#include "test_signals.h"

namespace {

// The tests call the row's functions directly and collect what it posts in a file-level list of
// these entries. The row is a single state shared by the process: it has to be opened before it
// processes or resets, and the fixture closes it around each test. Samples go in as blocks of 512,
// and the fifth block after an open or a reset completes the first window.
struct Posted {
    std::array<float, 5> values;
    int32_t bit;
    int32_t ms;
    int32_t tag;
};

std::mutex postedMutex;
std::vector<Posted> posted;

// The callback gets no context argument, hence the file-level list. The five values are copied at
// once, so an entry does not depend on the caller's buffer.
void recordPost(const float* values, int32_t bit, int32_t ms, int32_t tag) {
    std::lock_guard lock(postedMutex);
    posted.push_back({{values[0], values[1], values[2], values[3], values[4]}, bit, ms, tag});
}

class BandPowerRow : public ::testing::Test {
protected:
    void SetUp() override {
        // On a row that is already closed this answers QMX_RET_NOT_INIT, which is fine here, so
        // the result is ignored.
        qmx::bandPowerClose();
        posted.clear();
    }
    void TearDown() override { qmx::bandPowerClose(); }

    // index runs from 0 to 11: block 11 covers samples 5632 to 6143, the last of the recording.
    int process(int index, int32_t tag) { return qmx::bandPowerProcess(recording.data() + 512 * index, 512, tag); }

    const std::vector<int16_t> recording = qmx::analysis_test::signals::eegLike(12 * 512, 9);
};

TEST_F(BandPowerRow, AnswersItsReturnCodes) {
    const int16_t one[1] = {0};
    EXPECT_EQ(qmx::bandPowerProcess(one, 1, 0), QMX_RET_NOT_INIT);
    EXPECT_EQ(qmx::bandPowerReset(), QMX_RET_NOT_INIT);
    EXPECT_EQ(qmx::bandPowerClose(), QMX_RET_NOT_INIT);
    // The refused open must leave the row closed, or the next one would answer
    // QMX_RET_ALREADY_INIT.
    EXPECT_EQ(qmx::bandPowerOpen(nullptr), QMX_RET_BAD_ARG);
    ASSERT_EQ(qmx::bandPowerOpen(&recordPost), QMX_RET_OK);
    EXPECT_EQ(qmx::bandPowerOpen(&recordPost), QMX_RET_ALREADY_INIT);
    EXPECT_EQ(qmx::bandPowerProcess(nullptr, 512, 0), QMX_RET_BAD_ARG);
    EXPECT_EQ(qmx::bandPowerProcess(one, 0, 0), QMX_RET_BAD_ARG);
    EXPECT_EQ(qmx::bandPowerProcess(one, -1, 0), QMX_RET_BAD_ARG);
    EXPECT_EQ(qmx::bandPowerReset(), QMX_RET_OK);
    EXPECT_EQ(qmx::algorithmTable()[0].needs_baseline, nullptr) << "band power never asks for baseline data";
    EXPECT_STREQ(qmx::bandPowerVersion(), "1.0.0");
    EXPECT_EQ(qmx::bandPowerClose(), QMX_RET_OK);
    EXPECT_EQ(qmx::bandPowerClose(), QMX_RET_NOT_INIT);
    EXPECT_TRUE(posted.empty());
}

TEST_F(BandPowerRow, PostsEachDueResultWithItsTag) {
    ASSERT_EQ(qmx::bandPowerOpen(&recordPost), QMX_RET_OK);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(process(i, 0), QMX_RET_OK);
    ASSERT_EQ(process(5, qmx::REPLAY_TAG), QMX_RET_OK);  // analysed, never posted
    ASSERT_EQ(process(6, 30), QMX_RET_OK);
    // Seven blocks give two posts, for blocks 4 and 6. The list is read without waiting, so a post
    // has to be made before the process call returns.
    ASSERT_EQ(posted.size(), 2u);
    qmx::analysis::BandPowerAnalysis analysis;
    const auto first = analysis.analyse(recording.data());
    EXPECT_EQ(posted[0].values, first);
    EXPECT_EQ(posted[0].bit, QMX_SIG_BANDPOWER);
    EXPECT_EQ(posted[0].tag, 0);
    EXPECT_GE(posted[0].ms, 0);
    // Both posts match blocks 0 to 4, so the analysis of replayed block 5 did not become the
    // result that gets repeated.
    EXPECT_EQ(posted[1].values, first) << "a poor block repeats the last clean result";
    EXPECT_EQ(posted[1].tag, 30);

    ASSERT_EQ(qmx::bandPowerReset(), QMX_RET_OK);
    for (int i = 7; i < 11; ++i) ASSERT_EQ(process(i, 0), QMX_RET_OK);
    EXPECT_EQ(posted.size(), 2u) << "four blocks after a reset give nothing";
    ASSERT_EQ(process(11, 0), QMX_RET_OK);
    EXPECT_EQ(posted.size(), 3u);
}

// The dispatcher thread may still reset band power while Uninit closes the row.
TEST_F(BandPowerRow, CloseWaitsForCallsUnderWay) {
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(qmx::bandPowerOpen(&recordPost), QMX_RET_OK);
        std::atomic<bool> started{false};
        std::thread resetter([&] {
            started = true;
            // Runs until the close makes the reset fail; if resets still succeeded after it, the
            // join below would never return.
            while (qmx::bandPowerReset() == QMX_RET_OK || !started.load()) {
            }
        });
        std::thread processor([&] {
            for (int i = 0; i < 6 && process(i, 0) == QMX_RET_OK; ++i) {
            }
        });
        while (!started.load()) std::this_thread::yield();
        EXPECT_EQ(qmx::bandPowerClose(), QMX_RET_OK);
        // Both threads must end before the next round opens the row again, or a resetter left over
        // would find it open and carry on.
        resetter.join();
        processor.join();
    }
}

}  // namespace
