// Helpers for tests that reach into the library's internals: a record of the blocks the processing thread
// runs its step on, and algorithm rows that record what the library asks of them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "algorithm_table.h"
#include "block_step.h"
#include "library_fixture.h"

namespace qmx::algo_test {

struct SeenBlock {
    int32_t tag;
    int16_t first;  // the first sample: the tests fill each block with one value
    int count;
    std::chrono::steady_clock::time_point at;
};

// Every block the processing thread's step runs on, in order.
class BlockLog {
public:
    static BlockLog& instance();
    static void observe(const int16_t* samples, int count, int32_t tag);

    void clear();
    std::vector<SeenBlock> blocks();
    bool waitForCount(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<SeenBlock> blocks_;
};

// Four algorithm rows with every operation, each call written to one log shared with the callback.
class FakeAlgorithms {
public:
    static FakeAlgorithms& instance();
    static const qmx::QmxAlgoEntry* table();

    void clear();
    void note(const std::string& line);
    std::vector<std::string> log();

    std::atomic<bool> wantsBaseline{false};
    std::atomic<int> baselineQuestions{0};  // needs_baseline calls: one per processing pass
    std::atomic<qmx::ResultPoster> poster{nullptr};
    // While set, the first process call waits until it is cleared.
    std::atomic<bool> holdProcessing{false};
    std::atomic<bool> processingHeld{false};

private:
    std::mutex mutex_;
    std::vector<std::string> log_;
};

// Library tests with the block log installed; the fake rows when a test asks for them.
class InternalTest : public LibraryTest {
protected:
    BlockLog& blocks = BlockLog::instance();
    FakeAlgorithms& fakes = FakeAlgorithms::instance();

    void SetUp() override {
        LibraryTest::SetUp();
        blocks.clear();
        fakes.clear();
        qmx::setBlockObserver(&BlockLog::observe);
    }

    void TearDown() override {
        fakes.holdProcessing = false;
        LibraryTest::TearDown();
        qmx::setBlockObserver(nullptr);
        qmx::replaceAlgorithmTable(nullptr);
        qmx::replaceBlinkDetector(nullptr);
    }

    void useFakeAlgorithms() { qmx::replaceAlgorithmTable(FakeAlgorithms::table()); }

    void initAndStart(int selection = kProgramSelection) {
        init(selection);
        expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    }

    // A raw block filled with value, followed by a poor-signal value.
    static void feed(int16_t value, int16_t poor) {
        ASSERT_EQ(sendRaw(blockOf(value)), QMX_RET_OK);
        ASSERT_EQ(sendPoor(poor), QMX_RET_OK);
    }
};

}  // namespace qmx::algo_test
