// A Bluetooth serial port (RFCOMM) opens before its radio link is up, so its first byte may come
// seconds later: the search and a later Start's reconnect wait for it (the first-byte allowance, 10 s)
// before anything else. The bound is pinned from both sides on a clock that the scripted wait moves;
// the real link library and port map on a pseudo-terminal whose first packet comes after 4 s show
// the wait on a real port, measured on the real clock.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "connection_keeper.h"
#include "first_byte_allowance.h"
#include "headset_discovery.h"
#include "headset_fakes.h"
#include "temp_folder.h"

namespace stillpoint::headset_test {
namespace {

namespace fs = std::filesystem;

// One packet with the poor-signal value 0: sync, length, row 0x02, checksum.
const unsigned char kPacket[] = {0xAA, 0xAA, 0x02, 0x02, 0x00, 0xFD};

// A link whose first byte comes `byteAtMs` after the wait began (never: -1). Every wait moves the
// fake clock by the time it waited, so a deadline measured on that clock runs out as a real one does.
class ScriptedFirstByte final : public PortDataWait {
public:
    ScriptedFirstByte(FakeClock& clock, std::int64_t byteAtMs)
        : clock_(clock), byteAt_(byteAtMs < 0 ? -1 : clock.monotonic.load() + byteAtMs) {}
    void waitForData() override {}
    void pause(std::chrono::nanoseconds) override {}
    bool waitForInput(std::chrono::milliseconds bound) override {
        const std::int64_t now = clock_.monotonic.load();
        if (byteAt_ >= 0 && byteAt_ <= now + bound.count()) {
            clock_.monotonic = std::max(now, byteAt_);
            return true;
        }
        clock_.monotonic = now + bound.count();
        return false;
    }
    void wake() override {}

private:
    FakeClock& clock_;
    const std::int64_t byteAt_;
};

TEST(BluetoothLink, TheFirstByteAllowanceIsPinnedFromBothSides) {
    struct Row {
        int line;
        std::int64_t byteAtMs;  // -1: never
        bool found;
        std::int64_t waitedMs;
    };
    const Row rows[] = {
        {__LINE__, 0, true, 0},
        {__LINE__, 4000, true, 4000},
        {__LINE__, kFirstByteAllowanceMs - 1, true, kFirstByteAllowanceMs - 1},
        {__LINE__, kFirstByteAllowanceMs + 1, false, kFirstByteAllowanceMs},
        {__LINE__, -1, false, kFirstByteAllowanceMs},
    };
    ASSERT_EQ(kFirstByteAllowanceMs, 10000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        CallLog calls;
        FakeClock clock(calls);
        ScriptedFirstByte wait(clock, row.byteAtMs);
        const std::int64_t began = clock.monotonic;
        EXPECT_EQ(awaitFirstByte(wait, clock, {}), row.found);
        EXPECT_EQ(clock.monotonic - began, row.waitedMs);
    }

    // A clock that stands still around a wait that never sees a byte still ends the wait.
    {
        CallLog calls;
        FakeClock clock(calls);
        std::atomic<long> waits{0};
        struct Silent final : PortDataWait {
            std::atomic<long>& slices;
            explicit Silent(std::atomic<long>& s) : slices(s) {}
            void waitForData() override {}
            void pause(std::chrono::nanoseconds) override {}
            bool waitForInput(std::chrono::milliseconds) override {
                ++slices;
                return false;
            }
            void wake() override {}
        } silent(waits);
        EXPECT_FALSE(awaitFirstByte(silent, clock, {}));
        EXPECT_EQ(waits, kFirstByteAllowanceMs / 100 + 1) << "as many slices as the allowance holds";
    }

    // A stop request ends the wait at once.
    CallLog calls;
    FakeClock clock(calls);
    ScriptedFirstByte wait(clock, -1);
    std::stop_source stop;
    stop.request_stop();
    const std::int64_t began = clock.monotonic;
    EXPECT_FALSE(awaitFirstByte(wait, clock, stop.get_token()));
    EXPECT_EQ(clock.monotonic, began);
}

// The search and a later Start's reconnect alike: a Bluetooth port is read, and its reader started,
// only once its first byte came or the allowance ran out; another port is not waited for.
TEST(BluetoothLink, TheSearchAndTheReconnectBothGiveABluetoothPortItsAllowance) {
    for (const bool bluetooth : {true, false}) {
        SCOPED_TRACE(bluetooth ? "a Bluetooth port" : "another serial port");
        CallLog calls;
        ProgramState state;
        FakeLink link(calls);
        FakePortLookup ports;
        ports.add(1, bluetooth ? "/dev/rfcomm0" : "/dev/ttyUSB0", bluetooth);
        link.setConnectResult("\\\\.\\COM1", 0);
        link.queuePacket("\\\\.\\COM1", {{4, 12.0F}});
        FakeClock clock(calls);
        std::int64_t byteAtMs = 7000;  // the radio link takes 7 s: past the quiet-headset rule's 7 s
        std::vector<std::int64_t> readerStartedAfter;
        ConnectionKeeper keeper(state, link, [&](const std::string&) -> std::unique_ptr<PortDataWait> {
            return std::make_unique<ScriptedFirstByte>(clock, byteAtMs);
        });
        FakeUi ui(calls);
        FakeDisplay display(calls);
        HeadsetDiscovery discovery(state, link, ports, keeper, ui, display, clock);

        for (const char* start : {"search", "reconnect"}) {
            SCOPED_TRACE(start);
            const std::int64_t began = clock.monotonic;
            const int slept = clock.sleptMs();
            ASSERT_TRUE(discovery.connectHeadset());
            const std::int64_t waited = clock.monotonic - began - (clock.sleptMs() - slept);
            EXPECT_EQ(waited, bluetooth ? 7000 : 0);
            keeper.releaseConnection();  // Stop
            link.queuePacket("\\\\.\\COM1", {{4, 12.0F}});
        }
    }
}

// Sleeps that pass at once; the monotonic time is the real one.
class InstantSleeps final : public SessionClock {
public:
    void sleepMs(int) override {}
    LocalTime localNow() override { return {2025, 1, 1, 0, 0, 0}; }
    int utcSecond() override { return 0; }
};

TEST(BluetoothLink, TheSearchWaitsForTheFirstByteOfABluetoothPort) {
    const test_support::TempFolder folder("stillpoint-bluetooth");
    const test_support::InFolder inFolder(folder.path());
    fs::create_directory("ports");

    for (const bool bluetooth : {true, false}) {
        SCOPED_TRACE(bluetooth ? "a Bluetooth port" : "another serial port");
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string device = ::ptsname(master);
        fs::remove("ports/COM1");
        fs::create_symlink(device, "ports/COM1");

        CallLog calls;
        ProgramState state;
        HedlinkHeadsetLink link;
        FakePortLookup ports;
        ports.add(1, device, bluetooth);
        ConnectionKeeper keeper(state, link);
        FakeUi ui(calls);
        FakeDisplay display(calls);
        InstantSleeps clock;  // the settle time passes at once; the first-byte wait is real, on the real clock
        HeadsetDiscovery discovery(state, link, ports, keeper, ui, display, clock);

        std::atomic<bool> done{false};
        std::thread headset([&] {  // the radio link comes up after 4 s, then a packet every 100 ms
            std::this_thread::sleep_for(std::chrono::seconds(4));
            while (!done) {
                [[maybe_unused]] const ssize_t n = ::write(master, kPacket, sizeof kPacket);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const bool found = discovery.connectHeadset();
        done = true;
        headset.join();
        EXPECT_EQ(found, bluetooth);
        keeper.releaseConnection();
        ::close(master);
    }
}

}  // namespace
}  // namespace stillpoint::headset_test
