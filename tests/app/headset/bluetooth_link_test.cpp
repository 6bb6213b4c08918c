// A Bluetooth serial port (RFCOMM) opens before its radio link is up, so its first byte may come
// seconds later: the search waits for it (up to 10 s) before the port's settle time. The real link
// library and port map on a pseudo-terminal whose first packet comes after 4 s.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "connection_keeper.h"
#include "headset_discovery.h"
#include "headset_fakes.h"
#include "temp_folder.h"

namespace stillpoint::headset_test {
namespace {

namespace fs = std::filesystem;

// One packet with the poor-signal value 0: sync, length, row 0x02, checksum.
const unsigned char kPacket[] = {0xAA, 0xAA, 0x02, 0x02, 0x00, 0xFD};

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
        FakeClock clock(calls);  // the settle time passes at once: only the first-byte wait is real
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
