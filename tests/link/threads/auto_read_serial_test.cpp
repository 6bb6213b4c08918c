// Auto-read on a serial connection: the test plays the headset on a pseudo-terminal.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "auto_read_fixture.h"
#include "pseudo_terminal.h"

namespace hedlink::link_test {
namespace {

using namespace std::chrono_literals;

TEST_F(AutoRead, StoppingLeavesLaterBytesToTheCaller) {
    PseudoTerminal pty;
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    // Uses write and not send: the ticker may take the bytes out of the queue before send could
    // count them there, and send would then report a failure.
    ASSERT_TRUE(pty.write(meditation(50)));
    EXPECT_TRUE(eventually([&] { return HL_GetValue(id, HL_VAL_MEDITATION) == 50.0f; }));

    ASSERT_EQ(HL_EnableAutoRead(id, 0), 0);
    // With the ticker off nobody drains the slave, so send can wait until the whole packet is
    // queued. The single HL_ReadPackets below then finds all of it.
    ASSERT_TRUE(pty.send(meditation(60)));
    std::this_thread::sleep_for(20ms);  // room for a ticker that wrongly kept running
    // The packet with 60 is waiting but must not have been parsed yet, so the table still holds
    // the value from before the stop.
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 50.0f);
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 60.0f);
}

TEST_F(AutoRead, DisconnectAndFreeStopTheTicker) {
    PseudoTerminal pty;
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    // Disconnects with the ticker still on. Turning it off afterwards must give 0, and the same id
    // must take a new connection and a new ticker.
    HL_Disconnect(id);
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);

    ASSERT_EQ(HL_Connect(id, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    ASSERT_TRUE(pty.write(meditation(5)));
    EXPECT_TRUE(eventually([&] { return HL_GetValue(id, HL_VAL_MEDITATION) == 5.0f; }));
    HL_FreeConnection(id);  // must stop the ticker before the record goes

    int again = HL_GetNewConnectionId();
    // The table was empty at the start, so the freed slot is the first one handed out again. Its
    // value must be 0 and not the 5 left by the earlier connection.
    ASSERT_EQ(again, id);
    EXPECT_EQ(HL_GetValue(again, HL_VAL_MEDITATION), 0.0f);
}

// Runs three parties at once: a thread that writes packets, the ticker that reads them, and this
// thread, which queries values, writes logs and changes settings. Which values are seen depends on
// timing, so only the return codes are checked.
TEST_F(AutoRead, TheCallerMayUseTheConnectionWhileTheTickerReads) {
    PseudoTerminal pty;
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_SetStreamLog(id, dir.file("stream.log").c_str()), 0);
    ASSERT_EQ(HL_SetDataLog(id, dir.file("data.log").c_str()), 0);
    ASSERT_EQ(HL_Connect(id, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);

    std::atomic<bool> done{false};
    std::thread headset([&] {
        // The flag ends the writer early once the caller's loop is through.
        for (int i = 0; i < 200 && !done; ++i) {
            pty.write(concat({meditation(static_cast<std::uint8_t>(i)), framePacket({0x02, 0x00})}));
        }
    });
    for (int i = 0; i < 200; ++i) {
        HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL);
        HL_GetValue(id, HL_VAL_MEDITATION);
        EXPECT_EQ(HL_WriteStreamLog(id, 1, "caller"), 0);
        EXPECT_EQ(HL_WriteDataLog(id, 1, "caller"), 0);
        // True at 0, 50, 100 and 150, so the data log is swapped four times under the running
        // ticker. The rate goes to 115200 at 0 and 100 and back to 57600 at 50 and 150.
        if (i % 50 == 0) {
            EXPECT_EQ(HL_SetDataLog(id, dir.file("data" + std::to_string(i) + ".log").c_str()), 0);
            EXPECT_EQ(HL_SetBaudrate(id, i % 100 == 0 ? 115200 : 57600), 0);
            EXPECT_EQ(HL_SetDataFormat(id, HL_SOURCE_SERIAL), 0);
        }
    }
    done = true;
    // Joined while the ticker still runs: it keeps draining the slave, so a write that waits for
    // room in the queue can finish. The thread also uses `pty` and `done` by reference and must
    // end before they go.
    headset.join();
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);
}

}  // namespace
}  // namespace hedlink::link_test
