// Auto-read and calls from several threads, through the exported interface. Waits are for
// conditions, with generous bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "hedlink.h"
#include "test_support.h"

namespace hltest {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class AutoRead : public ::testing::Test {
protected:
    void SetUp() override { freeAll(); }
    void TearDown() override { freeAll(); }
    static void freeAll() {
        for (int id = 0; id < 128; ++id) HL_FreeConnection(id);
    }
    TempDir dir;
};

Bytes meditation(std::uint8_t value) { return framePacket({0x05, value}); }

TEST_F(AutoRead, TheTickerFillsTheValueTableFromAFile) {
    writeBytes(dir.file("stream.bin"), concat({meditation(10), meditation(20), meditation(77)}));
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, dir.file("stream.bin").c_str(), 0, HL_SOURCE_FILE), 0);

    EXPECT_EQ(HL_EnableAutoRead(id, 1), 0);
    EXPECT_EQ(HL_EnableAutoRead(id, 1), 0) << "already on: nothing changes";
    EXPECT_TRUE(eventually([&] { return HL_GetValue(id, HL_VAL_MEDITATION) == 77.0f; }));
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0) << "already off: nothing changes";
}

TEST_F(AutoRead, StoppingLeavesLaterBytesToTheCaller) {
    PseudoTerminal pty;
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    ASSERT_TRUE(pty.write(meditation(50)));
    EXPECT_TRUE(eventually([&] { return HL_GetValue(id, HL_VAL_MEDITATION) == 50.0f; }));

    ASSERT_EQ(HL_EnableAutoRead(id, 0), 0);
    ASSERT_TRUE(pty.send(meditation(60)));
    std::this_thread::sleep_for(20ms);  // room for a ticker that wrongly kept running
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 50.0f);
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 60.0f);
}

TEST_F(AutoRead, DisconnectAndFreeStopTheTicker) {
    PseudoTerminal pty;
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    HL_Disconnect(id);
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);

    ASSERT_EQ(HL_Connect(id, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    ASSERT_TRUE(pty.write(meditation(5)));
    EXPECT_TRUE(eventually([&] { return HL_GetValue(id, HL_VAL_MEDITATION) == 5.0f; }));
    HL_FreeConnection(id);  // must stop the ticker before the record goes

    int again = HL_GetNewConnectionId();
    ASSERT_EQ(again, id);
    EXPECT_EQ(HL_GetValue(again, HL_VAL_MEDITATION), 0.0f);
}

TEST_F(AutoRead, ATickerOnAnUnconnectedIdIsHarmless) {
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);
}

TEST_F(AutoRead, TheCallerMayUseTheConnectionWhileTheTickerReads) {
    PseudoTerminal pty;
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_SetStreamLog(id, dir.file("stream.log").c_str()), 0);
    ASSERT_EQ(HL_SetDataLog(id, dir.file("data.log").c_str()), 0);
    ASSERT_EQ(HL_Connect(id, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);

    std::atomic<bool> done{false};
    std::thread headset([&] {
        for (int i = 0; i < 200 && !done; ++i) {
            pty.write(concat({meditation(static_cast<std::uint8_t>(i)), framePacket({0x02, 0x00})}));
        }
    });
    for (int i = 0; i < 200; ++i) {
        HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL);
        HL_GetValue(id, HL_VAL_MEDITATION);
        EXPECT_EQ(HL_WriteStreamLog(id, 1, "caller"), 0);
        EXPECT_EQ(HL_WriteDataLog(id, 1, "caller"), 0);
        if (i % 50 == 0) {
            EXPECT_EQ(HL_SetDataLog(id, dir.file("data" + std::to_string(i) + ".log").c_str()), 0);
            EXPECT_EQ(HL_SetBaudrate(id, i % 100 == 0 ? 115200 : 57600), 0);
            EXPECT_EQ(HL_SetDataFormat(id, HL_SOURCE_SERIAL), 0);
        }
    }
    done = true;
    headset.join();
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);
}

TEST_F(AutoRead, ThreadsTakingAndFreeingIdsNeverShareOne) {
    constexpr int kThreads = 4;
    std::vector<std::vector<int>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                int id = HL_GetNewConnectionId();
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
    EXPECT_EQ(all.size(), 128u) << "no id handed out twice";

    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int id : taken[t]) HL_FreeConnection(id);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(HL_GetNewConnectionId(), 0);
}

}  // namespace
}  // namespace hltest
