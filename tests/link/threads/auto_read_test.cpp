// Auto-read and calls from several threads, through the exported interface, with file sources. Waits
// are for conditions, with generous bounds.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "auto_read_fixture.h"

namespace hedlink::link_test {
namespace {

using namespace std::chrono_literals;

TEST_F(AutoRead, TheTickerFillsTheValueTableFromAFile) {
    // Three packets in one file. Waiting for 77, the value of the last, shows that the ticker read
    // through to the end and did not stop after one packet.
    writeBytes(dir.file("stream.bin"), concat({meditation(10), meditation(20), meditation(77)}));
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, dir.file("stream.bin").c_str(), 0, HL_SOURCE_FILE), 0);

    EXPECT_EQ(HL_EnableAutoRead(id, 1), 0);
    EXPECT_EQ(HL_EnableAutoRead(id, 1), 0) << "already on: nothing changes";
    EXPECT_TRUE(eventually([&] { return HL_GetValue(id, HL_VAL_MEDITATION) == 77.0f; }));
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0) << "already off: nothing changes";
}

TEST_F(AutoRead, ATickerOnAnUnconnectedIdIsHarmless) {
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    // Gives the ticker time to run with nothing connected. Stopping it must still succeed.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);
}

TEST_F(AutoRead, ThreadsTakingAndFreeingIdsNeverShareOne) {
    constexpr int kThreads = 4;
    // One list per thread, all created before the threads start, so each thread appends to its own
    // list and no lock is needed.
    std::vector<std::vector<int>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while earlier threads are already
        // running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                int id = HL_GetNewConnectionId();
                // The four threads ask for 160 ids, so 32 requests find the table full and get a
                // negative code, which is not recorded.
                if (id >= 0) taken[t].push_back(id);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<int> all;
    std::size_t count = 0;
    for (const auto& ids : taken) {
        all.insert(ids.begin(), ids.end());
        count += ids.size();
    }
    EXPECT_EQ(count, 128u) << "128 slots, 160 requests";
    // A set drops duplicates, so an id given to two threads would make it smaller than the count.
    EXPECT_EQ(all.size(), 128u) << "no id handed out twice";

    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        // Each thread frees just the ids it took, so the frees run at the same time but on
        // different slots.
        threads.emplace_back([&, t] {
            for (int id : taken[t]) HL_FreeConnection(id);
        });
    }
    for (auto& th : threads) th.join();
    // Every slot is free again, so the first request gets the lowest id.
    EXPECT_EQ(HL_GetNewConnectionId(), 0);
}

}  // namespace
}  // namespace hedlink::link_test
