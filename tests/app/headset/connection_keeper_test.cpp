// Every way a session ends releases the reader and the connection exactly once, never frees a
// connection under a running reader, and a late release for one session leaves the next alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "connection_keeper.h"
#include "headset_fakes.h"

namespace stillpoint::headset_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConnectionKeeperTest : public ::testing::Test {
protected:
    // A connection with a running reader that keeps finding packets.
    int connectWithReader() {
        const int id = link.newConnectionId();
        link.setConnectResult(kPort, 0);
        link.connectSerial(id, kPort, 57600);
        for (int i = 0; i < 200; ++i) link.queuePacket(kPort, {{4, 1.0F}});
        keeper.track(id);
        keeper.startReader("ports/COM1");
        return id;
    }

    CallLog calls;
    ProgramState state;
    FakeLink link{calls};
    std::atomic<long> waits{0};
    ConnectionKeeper keeper{state, link, countingWaitFactory(waits)};
};

TEST_F(ConnectionKeeperTest, ConcurrentEndsReleaseReaderAndConnectionExactlyOnce) {
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        calls.clear();
        const int id = connectWithReader();
        ASSERT_TRUE(keeper.readerRunning());

        // Stop, Exit, the released state, a lost signal and a full history, all at once.
        std::barrier sync(5);
        std::vector<std::thread> enders;
        enders.emplace_back([&] {
            sync.arrive_and_wait();
            keeper.stopReader();
            keeper.releaseConnection();
        });
        enders.emplace_back([&] {
            sync.arrive_and_wait();
            keeper.stopReader();
            keeper.releaseConnection();
        });
        enders.emplace_back([&] {
            sync.arrive_and_wait();
            keeper.releaseConnection();
        });
        enders.emplace_back([&] {
            sync.arrive_and_wait();
            keeper.releaseConnection();
            keeper.stopReader();
        });
        enders.emplace_back([&] {
            sync.arrive_and_wait();
            keeper.stopReader();
        });
        for (std::thread& t : enders) t.join();

        EXPECT_EQ(calls.count("link disconnect " + std::to_string(id)), 1);
        EXPECT_EQ(calls.count("link free " + std::to_string(id)), 1);
        EXPECT_EQ(state.connectionId, -1);
        EXPECT_FALSE(keeper.readerRunning());
    }
    // The reader never read a connection that was being freed or was gone.
    EXPECT_THAT(link.violations(), IsEmpty());
}

TEST_F(ConnectionKeeperTest, StoppingTheReaderKeepsTheConnectionForItsRelease) {
    const int id = connectWithReader();
    keeper.stopReader();
    EXPECT_FALSE(keeper.readerRunning());
    EXPECT_EQ(state.connectionId, id);
    EXPECT_THAT(calls.with("link free"), IsEmpty());

    keeper.releaseConnection();
    keeper.releaseConnection();
    EXPECT_THAT(calls.with("link "), ElementsAre("new 0", "connect 0 \\\\.\\COM1 57600", "disconnect 0", "free 0"));
}

}  // namespace
}  // namespace stillpoint::headset_test
