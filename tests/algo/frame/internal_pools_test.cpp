// The fixed resource pools and the message lists, used directly while the library is not initialised.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "file_pool.h"
#include "message_list.h"
#include "semaphore_pool.h"
#include "temp_folder.h"
#include "thread_pool.h"

namespace qmx::algo_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Microseconds: the library counts whole milliseconds, so "more than 20 ms" may be 20.1 ms.
long usSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

TEST(SemaphorePool, TenSlotsThenFull) {
    ASSERT_EQ(qmx::semaphoresInUse(), 0);
    std::vector<int> slots;
    for (int i = 0; i < qmx::kSemaphoreSlots; ++i) {
        int slot = -1;
        ASSERT_EQ(qmx::semaphoreCreate(&slot), 0);
        slots.push_back(slot);
    }
    int extra = -1;
    EXPECT_EQ(qmx::semaphoreCreate(&extra), 4);
    EXPECT_EQ(extra, -1);
    EXPECT_EQ(qmx::semaphoreCreate(nullptr), 3);
    for (int slot : slots) EXPECT_EQ(qmx::semaphoreClose(slot), 0);
    EXPECT_EQ(qmx::semaphoresInUse(), 0);
}

TEST(SemaphorePool, InvalidSlotsAnswerOne) {
    for (int slot : {-1, 0, 9, 10, 100}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(qmx::semaphoreClose(slot), 1);
        EXPECT_EQ(qmx::semaphoreWait(slot), 1);
        EXPECT_EQ(qmx::semaphoreRelease(slot), 1);
    }
}

TEST(SemaphorePool, ASecondWaiterWaitsForTheRelease) {
    int slot = -1;
    ASSERT_EQ(qmx::semaphoreCreate(&slot), 0);
    ASSERT_EQ(qmx::semaphoreWait(slot), 0);
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        EXPECT_EQ(qmx::semaphoreWait(slot), 0);
        entered = true;
        qmx::semaphoreRelease(slot);
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(entered.load());
    ASSERT_EQ(qmx::semaphoreRelease(slot), 0);
    waiter.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(qmx::semaphoreClose(slot), 0);
}

std::atomic<bool> threadsMayEnd{false};
std::atomic<int> threadsRan{0};

int waitingRoutine(void* argument) {
    EXPECT_EQ(argument, nullptr);
    ++threadsRan;
    while (!threadsMayEnd.load()) std::this_thread::sleep_for(1ms);
    return 0;
}

TEST(ThreadPool, FiveSlotsThenFull) {
    ASSERT_EQ(qmx::threadsInUse(), 0);
    int slot = -1;
    EXPECT_EQ(qmx::threadStart(nullptr, &slot), 3);
    EXPECT_EQ(qmx::threadStart(&waitingRoutine, nullptr), 3);

    threadsMayEnd = false;
    threadsRan = 0;
    std::vector<int> slots;
    for (int i = 0; i < qmx::kThreadSlots; ++i) {
        ASSERT_EQ(qmx::threadStart(&waitingRoutine, &slot), 0);
        slots.push_back(slot);
    }
    EXPECT_EQ(qmx::threadStart(&waitingRoutine, &slot), 4);
    threadsMayEnd = true;
    for (int index : slots) EXPECT_EQ(qmx::threadClose(index), 0);
    EXPECT_EQ(threadsRan.load(), qmx::kThreadSlots);
    EXPECT_EQ(qmx::threadsInUse(), 0);
    EXPECT_EQ(qmx::threadClose(slots[0]), 1);
    EXPECT_EQ(qmx::threadClose(-1), 1);
    EXPECT_EQ(qmx::threadClose(5), 1);
}

class FilePool : public ::testing::Test {
protected:
    stillpoint::test_support::TempFolder folder{"qmx-file-pool"};
    std::string path = folder.file("pool");
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(FilePool, WritesThenReadsBackEightBytesAtATime) {
    const std::string text = "[settings]\nid=7\n";
    const int writer = qmx::fileOpen(path.c_str(), qmx::kFileWrite);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(qmx::fileWrite(text.data(), static_cast<int>(text.size()), writer), static_cast<int>(text.size()));
    qmx::fileClose(writer);

    const int reader = qmx::fileOpen(path.c_str(), qmx::kFileRead);
    ASSERT_GE(reader, 0);
    std::string back;
    char chunk[8];
    int got = 0;
    while ((got = qmx::fileRead(reader, chunk, 8)) > 0) {
        back.append(chunk, static_cast<size_t>(got));
        if (got < 8) break;
    }
    qmx::fileClose(reader);
    EXPECT_EQ(back, text);
    EXPECT_EQ(qmx::filesInUse(), 0);
}

TEST_F(FilePool, RefusalsAndInvalidSlots) {
    EXPECT_EQ(qmx::fileOpen(nullptr, qmx::kFileRead), -1);
    EXPECT_EQ(qmx::fileOpen((path + "-missing").c_str(), qmx::kFileRead), -1);
    EXPECT_EQ(qmx::fileOpen(path.c_str(), 2), -1);
    char buffer[8];
    EXPECT_EQ(qmx::fileWrite("x", 1, 3), 1);
    EXPECT_EQ(qmx::fileRead(3, buffer, 8), 0);
    qmx::fileClose(3);
    qmx::fileClose(-1);
    qmx::fileClose(100);
    EXPECT_EQ(qmx::filesInUse(), 0);
}

TEST_F(FilePool, AHundredSlotsThenFull) {
    std::vector<int> slots;
    for (int i = 0; i < qmx::kFileSlots; ++i) {
        const int slot = qmx::fileOpen(path.c_str(), qmx::kFileWrite);
        ASSERT_GE(slot, 0);
        slots.push_back(slot);
    }
    EXPECT_EQ(qmx::fileOpen(path.c_str(), qmx::kFileWrite), -1);
    for (int slot : slots) qmx::fileClose(slot);
    EXPECT_EQ(qmx::filesInUse(), 0);
}

class MessageList : public ::testing::Test {
protected:
    int list = -1;
    int items[200] = {};
    void SetUp() override { ASSERT_EQ(qmx::listCreate(&list), 0); }
    void TearDown() override { qmx::listDestroy(list); }
};

TEST_F(MessageList, KeepsOrderAndHoldsAHundred) {
    for (int i = 0; i < 99; ++i) ASSERT_EQ(qmx::listPush(list, &items[i], 0), 0);
    // The hundredth push goes in at once; the next waits and gives up once more than 20 ms have passed.
    auto start = Clock::now();
    ASSERT_EQ(qmx::listPush(list, &items[99], 20), 0);
    EXPECT_LT(usSince(start), 1000000);
    start = Clock::now();
    EXPECT_EQ(qmx::listPush(list, &items[100], 20), 2);
    EXPECT_GT(usSince(start), 20000);
    EXPECT_EQ(qmx::listCount(list), 100);

    for (int i = 0; i < 100; ++i) {
        void* data = nullptr;
        ASSERT_EQ(qmx::listPop(list, &data), 0);
        ASSERT_EQ(data, &items[i]);
    }
}

TEST_F(MessageList, AFullListTakesAPushOnceAPopMakesRoom) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(qmx::listPush(list, &items[i], 0), 0);
    std::thread popper([&] {
        std::this_thread::sleep_for(50ms);
        void* data = nullptr;
        EXPECT_EQ(qmx::listPop(list, &data), 0);
    });
    EXPECT_EQ(qmx::listPush(list, &items[100], qmx::kNoTimeLimit), 0);
    popper.join();
    EXPECT_EQ(qmx::listCount(list), 100);
}

TEST_F(MessageList, AppendIgnoresTheCapacity) {
    for (int i = 0; i < 105; ++i) ASSERT_EQ(qmx::listAppend(list, &items[i]), 0);
    EXPECT_EQ(qmx::listCount(list), 105);
}

TEST_F(MessageList, AnEmptyPopGivesUpAfterTwentyMilliseconds) {
    void* data = nullptr;
    const auto start = Clock::now();
    EXPECT_EQ(qmx::listPop(list, &data), 2);
    EXPECT_GT(usSince(start), 20000);
    EXPECT_EQ(data, nullptr);
}

TEST_F(MessageList, AWaitingPopperSeesAPushFromAnotherThread) {
    // The pusher starts before the pop and pushes while it waits; a slow start on a loaded machine
    // merely means the pop finds the node at once.
    std::thread pusher([&] {
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(qmx::listPush(list, &items[7], 0), 0);
    });
    void* data = nullptr;
    int result = 2;
    for (int attempt = 0; attempt < 100 && result == 2; ++attempt) result = qmx::listPop(list, &data);
    pusher.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(data, &items[7]);
}

TEST_F(MessageList, AWaitingPopperIsWokenByThePushNotByAPoll) {
    // The popper waits on the list's condition: a push wakes it at once, however late in its patience.
    for (auto delay : {2ms, 15ms}) {
        SCOPED_TRACE(delay.count());
        std::atomic<bool> popping{false};
        std::thread pusher([&] {
            while (!popping.load()) std::this_thread::yield();
            std::this_thread::sleep_for(delay);
            EXPECT_EQ(qmx::listPush(list, &items[3], 0), 0);
        });
        void* data = nullptr;
        popping = true;
        int result = 2;
        for (int attempt = 0; attempt < 100 && result == 2; ++attempt) result = qmx::listPop(list, &data);
        pusher.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(data, &items[3]);
    }
}

TEST_F(MessageList, TryPopNeverWaits) {
    void* data = nullptr;
    EXPECT_EQ(qmx::listTryPop(list, &data), 2);
    EXPECT_EQ(qmx::listTryPop(list, nullptr), 3);
    EXPECT_EQ(qmx::listTryPop(-1, &data), 1);
    ASSERT_EQ(qmx::listPush(list, &items[1], 0), 0);
    ASSERT_EQ(qmx::listPush(list, &items[2], 0), 0);
    EXPECT_EQ(qmx::listTryPop(list, &data), 0);
    EXPECT_EQ(data, &items[1]);
    EXPECT_EQ(qmx::listCount(list), 1);
}

// What ends a worker thread's wait for work: a node, a poke after its mark, its flag, the time limit.
TEST_F(MessageList, AwaitEndsOnANodeAPokeTheFlagOrTheLimit) {
    std::atomic<bool> keepWaiting{true};
    struct Row {
        int line;
        const char* what;
        std::function<void()> wake;  // run on another thread while the waiter waits
    };
    const Row rows[] = {
        {__LINE__, "a push", [&] { EXPECT_EQ(qmx::listPush(list, &items[0], 0), 0); }},
        {__LINE__, "an append", [&] { EXPECT_EQ(qmx::listAppend(list, &items[0]), 0); }},
        {__LINE__, "a poke", [&] { qmx::listPoke(list); }},
        {__LINE__, "the flag",
         [&] {
             keepWaiting = false;
             qmx::listWakeAll();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SCOPED_TRACE(row.what);
        keepWaiting = true;
        void* drained = nullptr;
        while (qmx::listTryPop(list, &drained) == 0) {
        }
        const uint32_t mark = qmx::listPokeMark(list);
        std::atomic<bool> returned{false};
        std::thread waiter([&] {
            EXPECT_EQ(qmx::listAwait(list, mark, keepWaiting, qmx::kNoTimeLimit), 0);
            returned = true;
        });
        std::this_thread::sleep_for(30ms);
        EXPECT_FALSE(returned.load()) << "an idle list keeps its waiter waiting";
        row.wake();
        waiter.join();  // without a limit, only the wake-up ends the wait
        EXPECT_TRUE(returned.load());
    }

    // A poke that comes after the mark but before the wait is not missed.
    const uint32_t mark = qmx::listPokeMark(list);
    qmx::listPoke(list);
    keepWaiting = true;
    EXPECT_EQ(qmx::listAwait(list, mark, keepWaiting, qmx::kNoTimeLimit), 0);

    // With a limit the wait ends once it has passed; nothing is taken.
    void* drained = nullptr;
    while (qmx::listTryPop(list, &drained) == 0) {
    }
    const auto start = Clock::now();
    EXPECT_EQ(qmx::listAwait(list, qmx::listPokeMark(list), keepWaiting, 25), 0);
    EXPECT_GE(usSince(start), 25000);
    EXPECT_EQ(qmx::listAwait(-1, 0, keepWaiting, qmx::kNoTimeLimit), 1);
}

TEST_F(MessageList, AwaitRoomEndsWhenAPopMakesRoomOrTheFlagClears) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(qmx::listPush(list, &items[i], 0), 0);
    std::thread popper([&] {
        std::this_thread::sleep_for(20ms);
        void* data = nullptr;
        EXPECT_EQ(qmx::listPop(list, &data), 0);
    });
    EXPECT_EQ(qmx::listAwaitRoom(list, nullptr), 0);
    popper.join();
    EXPECT_EQ(qmx::listCount(list), 99);

    ASSERT_EQ(qmx::listPush(list, &items[100], 0), 0);
    std::atomic<bool> keepWaiting{true};
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        keepWaiting = false;
        qmx::listWakeAll();
    });
    EXPECT_EQ(qmx::listAwaitRoom(list, &keepWaiting), 0);
    stopper.join();
    EXPECT_EQ(qmx::listCount(list), 100);
    EXPECT_EQ(qmx::listAwaitRoom(-1, nullptr), 1);
}

TEST_F(MessageList, DestroyWakesAWaiter) {
    std::atomic<bool> keepWaiting{true};
    std::thread destroyer([&] {
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(qmx::listDestroy(list), 0);
    });
    EXPECT_EQ(qmx::listAwait(list, qmx::listPokeMark(list), keepWaiting, qmx::kNoTimeLimit), 0);
    destroyer.join();
    void* data = nullptr;
    EXPECT_EQ(qmx::listPop(list, &data), 1);
    list = -1;
}

TEST_F(MessageList, RefusesNullsAndInvalidSlots) {
    void* data = nullptr;
    EXPECT_EQ(qmx::listPush(list, nullptr, 0), 3);
    EXPECT_EQ(qmx::listAppend(list, nullptr), 3);
    EXPECT_EQ(qmx::listPop(list, nullptr), 3);
    for (int slot : {-1, 10}) {
        EXPECT_EQ(qmx::listPush(slot, &items[0], 0), 1);
        EXPECT_EQ(qmx::listAppend(slot, &items[0]), 1);
        EXPECT_EQ(qmx::listPop(slot, &data), 1);
        EXPECT_EQ(qmx::listDestroy(slot), 1);
        EXPECT_EQ(qmx::listCount(slot), -1);
    }
    ASSERT_EQ(qmx::listPush(list, &items[0], 0), 0);
    ASSERT_EQ(qmx::listDestroy(list), 0);
    EXPECT_EQ(qmx::listPush(list, &items[1], 0), 1);
    EXPECT_EQ(qmx::listPop(list, &data), 1);
    EXPECT_EQ(qmx::listDestroy(list), 1);
    list = -1;
}

TEST(ListPool, TenListsThenFull) {
    ASSERT_EQ(qmx::listsInUse(), 0);
    std::vector<int> lists;
    for (int i = 0; i < qmx::kListSlots; ++i) {
        int list = -1;
        ASSERT_EQ(qmx::listCreate(&list), 0);
        lists.push_back(list);
    }
    int extra = -1;
    EXPECT_EQ(qmx::listCreate(&extra), 4);
    EXPECT_EQ(qmx::listCreate(nullptr), 3);
    for (int list : lists) EXPECT_EQ(qmx::listDestroy(list), 0);
}

}  // namespace
}  // namespace qmx::algo_test
