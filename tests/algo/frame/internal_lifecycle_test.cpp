// Init and Uninit give back every pool slot; a full event or block list never deadlocks the library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "config_path.h"
#include "file_pool.h"
#include "internal_fixture.h"
#include "library_state.h"
#include "message_list.h"
#include "profiles.h"
#include "sample_block.h"
#include "semaphore_pool.h"
#include "thread_pool.h"
#include "wait_until.h"

namespace qmx::algo_test {
namespace {

using namespace std::chrono_literals;

// Waits for a helper thread; a library that deadlocked cannot be recovered, so the test binary ends.
void finishOrAbort(std::future<void>& done, std::chrono::seconds limit, const char* what) {
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not finish: the library is deadlocked";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

using Lifecycle = InternalTest;

TEST_F(Lifecycle, InitTakesItsSlotsAndUninitGivesThemAllBack) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        init();
        EXPECT_EQ(qmx::semaphoresInUse(), 2);  // the state lock and the band-power lock
        EXPECT_EQ(qmx::threadsInUse(), 2);
        EXPECT_EQ(qmx::listsInUse(), 2);
        ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
        EXPECT_EQ(qmx::semaphoresInUse(), 0);
        EXPECT_EQ(qmx::threadsInUse(), 0);
        EXPECT_EQ(qmx::listsInUse(), 0);
        EXPECT_EQ(qmx::filesInUse(), 0);
        EXPECT_EQ(qmx::currentStateWord(), QMX_STATE_RELEASED);
    }
}

TEST(ConfigPath, JoinsTheDirectoryAndTheFileName) {
    EXPECT_EQ(qmx::configFilePath("/home/ann/stillpoint"), "/home/ann/stillpoint/config.ini");
    EXPECT_EQ(qmx::configFilePath("/home/ann/stillpoint/"), "/home/ann/stillpoint/config.ini");
    EXPECT_EQ(qmx::configFilePath("."), "./config.ini");
    EXPECT_EQ(qmx::configFilePath(""), "config.ini");
}

TEST_F(Lifecycle, TheConfigurationPathLivesFromInitToUninit) {
    init();
    ASSERT_NE(qmx::configurationPath(), nullptr);
    EXPECT_EQ(std::string(qmx::configurationPath()), directory() + "/config.ini");
    ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    EXPECT_EQ(qmx::configurationPath(), nullptr);
}

TEST_F(Lifecycle, InitFailsCleanlyWhenThePoolsAreFull) {
    std::vector<int> taken;
    for (int slot = -1; qmx::semaphoreCreate(&slot) == 0;) taken.push_back(slot);
    ASSERT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, kUserData), QMX_RET_OK);
    EXPECT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_FAIL);
    EXPECT_EQ(QMX_SIG_SdkVersion(), nullptr);
    EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_NOT_INIT);
    EXPECT_EQ(qmx::listsInUse(), 0);
    qmx::semaphoreClose(taken.back());
    taken.pop_back();

    std::vector<int> lists;
    for (int list = -1; qmx::listCreate(&list) == 0;) lists.push_back(list);
    qmx::listDestroy(lists.back());
    lists.pop_back();  // one list free: the second one fails
    EXPECT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_FAIL);
    EXPECT_EQ(qmx::semaphoresInUse(), qmx::kSemaphoreSlots - 1);
    EXPECT_EQ(qmx::threadsInUse(), 0);
    for (int list : lists) qmx::listDestroy(list);
    for (int slot : taken) qmx::semaphoreClose(slot);
    init();
}

// The callback answers every signal event with Start (which takes the state lock) while a host thread
// floods the library with values. With the event list full, the host waits for room without holding
// the state lock, and the dispatcher thread never waits for itself.
TEST_F(Lifecycle, AFullEventListDoesNotDeadlockACallbackThatCallsBack) {
    constexpr int kValues = 250;
    initAndStart();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> signals{0};
    recorder.setReaction([&](const Event& event) {
        if (event.kind != QMX_EVENT_SIGNAL) return;
        if (signals++ == 0) released.wait();
        QMX_SIG_Start(0);
    });
    std::future<void> hostDone = std::async(std::launch::async, [] {
        for (int i = 0; i < kValues; ++i) ASSERT_EQ(sendPoor(53), QMX_RET_OK);
    });
    const int eventList = qmx::library.eventList.load();
    stillpoint::test_support::waitUntil(
        [&] { return qmx::listCount(eventList) >= static_cast<long>(qmx::kListCapacity); }, 10s, 10ms);
    ASSERT_EQ(qmx::listCount(eventList), static_cast<long>(qmx::kListCapacity));
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(qmx::listCount(eventList), static_cast<long>(qmx::kListCapacity) + 1);  // the host waits for room
    EXPECT_EQ(hostDone.wait_for(0ms), std::future_status::timeout);

    release.set_value();
    finishOrAbort(hostDone, 30s, "the host thread");
    hostDone.get();
    stillpoint::test_support::waitUntil([&] { return signals.load() >= kValues; }, 30s, 10ms);
    recorder.setReaction(nullptr);  // it refers to the locals above
    EXPECT_EQ(signals.load(), kValues);
}

// The recovered blocks are queued while the processing thread is stuck in an analysis and the block
// list is full. They must not wait for room under the state lock, which the processing thread needs
// before it can take the next block.
TEST_F(Lifecycle, AFullBlockListDoesNotDeadlockTheReplay) {
    useFakeAlgorithms();
    initAndStart(QMX_SIG_BANDPOWER);
    fakes.holdProcessing = true;
    feed(1, 0);
    stillpoint::test_support::waitUntil([&] { return fakes.processingHeld.load(); }, 1s, 1ms);
    ASSERT_TRUE(fakes.processingHeld.load());
    for (int i = 0; i < 100; ++i) feed(2, 0);
    // The list is full: the next block cannot be queued within 20 ms.
    ASSERT_EQ(sendRaw(blockOf(3)), QMX_RET_OK);
    EXPECT_EQ(sendPoor(0), QMX_RET_FAIL);

    std::future<void> hostDone = std::async(std::launch::async, [this] {
        expectEvent(state(word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL)), [] {
            for (int i = 0; i < 4; ++i) ASSERT_EQ(sendPoor(200), QMX_RET_OK);
        });
        for (int16_t value = 11; value <= 14; ++value) feed(value, 0);  // held, then resumed
        ASSERT_EQ(sendRaw(blockOf(20)), QMX_RET_OK);
        EXPECT_EQ(sendPoor(0), QMX_RET_FAIL);  // the four held blocks go in; this one finds no room
    });
    finishOrAbort(hostDone, 30s, "the host thread");
    hostDone.get();
    fakes.holdProcessing = false;
    ASSERT_TRUE(blocks.waitForCount(1 + 100 + 4));
    std::this_thread::sleep_for(100ms);
    const std::vector<SeenBlock> seen = blocks.blocks();
    ASSERT_EQ(seen.size(), 105u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[101 + i].first, 11 + i);
        EXPECT_EQ(seen[101 + i].tag, qmx::REPLAY_TAG);
    }
}

}  // namespace
}  // namespace qmx::algo_test
