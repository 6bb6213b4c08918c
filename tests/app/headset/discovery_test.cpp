// Finding and connecting the headset: the scan, reconnection, failures and the status texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "connection_keeper.h"
#include "control_ids.h"
#include "headset_discovery.h"
#include "headset_fakes.h"
#include "status_texts.h"

namespace stillpoint::headset_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A scripted port counts as answering when readPackets returns 1, which this packet brings about
// once. Each queued copy is used up by one read, after which the port reports -2 again.
const FakeLink::Packet kRawPacket{{4, 12.0F}};

// Joins the real HeadsetDiscovery and ConnectionKeeper to fakes that write into one call log, so a
// test can check link calls, window texts and sleeps in their order. Members are built in
// declaration order and destroyed in reverse, so calls, state and link must stay ahead of the
// objects that hold references to them.
class DiscoveryTest : public ::testing::Test {
protected:
    // A successful connect starts a real reader thread; with no stream function set it has nothing
    // to call with the values it reads.
    DiscoveryTest() { state.algoEntry.dataStreamFn = nullptr; }
    // Ends the reader thread while the fakes it reads from still exist. After a test that already
    // released the connection this makes no further link calls.
    ~DiscoveryTest() override { keeper.releaseConnection(); }

    // The calls without the link's own lines.
    std::vector<std::string> windowAndClock() const {
        std::vector<std::string> out;
        for (const std::string& e : calls.entries()) {
            // Searching backwards from index 0 can match only at index 0, so this is a prefix
            // test.
            if (e.rfind("link ", 0) != 0) out.push_back(e);
        }
        return out;
    }
    std::string status(const std::string& text) const { return textEntry(IDC_STATUS, text); }

    CallLog calls;
    ProgramState state;
    FakeLink link{calls};
    FakePortLookup ports;
    std::atomic<long> waits{0};
    // Waits from this factory report input at once, so a Bluetooth port passes its first-byte wait
    // without delay and without moving the clock.
    ConnectionKeeper keeper{state, link, countingWaitFactory(waits)};
    FakeUi ui{calls};
    FakeDisplay display{calls};
    FakeClock clock{calls};
    HeadsetDiscovery discovery{state, link, ports, keeper, ui, display, clock};
};

// The three mapped ports cover the three outcomes of a try: COM2 opens but stays silent, COM3 does
// not open, COM5 opens and delivers a packet.
TEST_F(DiscoveryTest, ScanSkipsUnmappedNumbersClosesSilentPortsAndConnectsToTheHeadset) {
    ports.add(2, "/dev/ttyS0");
    link.setConnectResult("\\\\.\\COM2", 0);  // opens, never answers
    ports.add(3, "/dev/ttyUSB0");             // cannot be opened
    ports.add(5, "/dev/rfcomm0", true);
    link.setConnectResult("\\\\.\\COM5", 0);
    link.queuePacket("\\\\.\\COM5", kRawPacket);

    ASSERT_TRUE(discovery.connectHeadset());

    // One connection id serves the whole scan. Only a port that opened is disconnected before the
    // next try, so COM2 has a disconnect line and COM3 has none.
    EXPECT_THAT(calls.with("link "), ElementsAre("new 0", "connect 0 \\\\.\\COM2 57600", "disconnect 0",
                                                 "connect 0 \\\\.\\COM3 57600", "connect 0 \\\\.\\COM5 57600"));
    // The checking text and the 2100 ms settle come only after a port has opened, which is why
    // COM3 appears nowhere here.
    EXPECT_THAT(windowAndClock(), ElementsAre(status("Checking port COM2"), "sleep 2100", status("Checking port COM5"),
                                              "sleep 2100", status("Headset found at port COM5, connecting..."),
                                              status("Headset found at port COM5, connecting..."),
                                              status("Connected to headset with port COM5 (/dev/rfcomm0)"), "sleep 100",
                                              "picture headset images/nmd.bmp"));
    EXPECT_EQ(state.comPort, 5);
    EXPECT_TRUE(state.portFound);
    EXPECT_EQ(state.connectionId, 0);
    // The port added as Bluetooth gives kind 1 and the picture nmd.bmp; the USB port in the tests
    // below gives kind 2 and mmd.bmp.
    EXPECT_EQ(state.headsetKind, 1);
    EXPECT_EQ(discovery.portName(), "\\\\.\\COM5");
    EXPECT_TRUE(keeper.readerRunning());
    EXPECT_THAT(link.violations(), IsEmpty());
}

// COM5 holds a packet, so a search that went on after the stop request would find it and return
// true.
TEST_F(DiscoveryTest, AStopRequestEndsTheSearchQuietlyAndLeavesNothingOpen) {
    ports.add(2, "/dev/ttyS0");
    link.setConnectResult("\\\\.\\COM2", 0);  // opens, never answers
    ports.add(5, "/dev/ttyUSB0");
    link.setConnectResult("\\\\.\\COM5", 0);
    link.queuePacket("\\\\.\\COM5", kRawPacket);
    std::stop_source stop;
    clock.onSleep = [&stop](int) { stop.request_stop(); };  // the user presses Stop during COM2's settle

    EXPECT_FALSE(discovery.connectHeadset(stop.get_token()));

    EXPECT_THAT(windowAndClock(), ElementsAre(status("Checking port COM2"), "sleep 2100")) << "no failure text";
    // The prefix has no trailing space here, so the remaining text starts with one.
    EXPECT_THAT(calls.with("link connect"), ElementsAre(" 0 \\\\.\\COM2 57600")) << "COM5 is not tried";
    EXPECT_EQ(state.connectionId, -1);
    EXPECT_FALSE(state.portFound);
    EXPECT_FALSE(keeper.readerRunning());
    // The id taken for the scan must be given back on this early exit as well, or each stopped
    // search would use one up.
    EXPECT_TRUE(link.allocated().empty());
}

TEST_F(DiscoveryTest, NoPortAtAllAnswersAtOnceWithoutOpeningAnything) {
    EXPECT_FALSE(discovery.connectHeadset());

    EXPECT_THAT(windowAndClock(), ElementsAre(status("No headset found")));
    // The connection of the failed scan is not left behind.
    EXPECT_THAT(calls.with("link "), ElementsAre("new 0", "disconnect 0", "free 0"));
    // Each number from 1 to 255 is looked up once, even though none is mapped.
    EXPECT_EQ(ports.lookups(), 255);
    EXPECT_EQ(state.connectionId, -1);
    // comPort keeps the last number tried after a failed scan, so it names a found port only while
    // portFound is true.
    EXPECT_EQ(state.comPort, 255);
    EXPECT_FALSE(state.portFound);
    EXPECT_FALSE(keeper.readerRunning());
}

// A failed scan leaves portFound false, so the second Start scans again from COM1 instead of
// reconnecting to the last port tried.
TEST_F(DiscoveryTest, EverySilentPortIsTriedAndTheNextScanStartsAfresh) {
    ports.add(1, "/dev/ttyS0");
    ports.add(7, "/dev/ttyS1");
    link.setConnectResult("\\\\.\\COM1", 0);
    link.setConnectResult("\\\\.\\COM7", 0);

    EXPECT_FALSE(discovery.connectHeadset());
    EXPECT_FALSE(discovery.connectHeadset());

    EXPECT_THAT(calls.with(textEntry(IDC_STATUS, "")),
                ElementsAre("Checking port COM1", "Checking port COM7", "No headset found", "Checking port COM1",
                            "Checking port COM7", "No headset found"));
    // Each of the two scans took an id of its own, and both must have been freed.
    EXPECT_THAT(link.allocated(), IsEmpty());
    EXPECT_THAT(link.violations(), IsEmpty());
}

TEST_F(DiscoveryTest, PortThatRefusedPermissionIsNamedWithTheFix) {
    ports.add(1, "/dev/rfcomm0", true);
    // The refusal only supplies the reason for the text. The open itself fails because COM1 has no
    // connect result, which FakeLink answers with -2.
    ports.refuse(1, PermissionDenial{"/dev/rfcomm0", "dialout", true});

    EXPECT_FALSE(discovery.connectHeadset());

    EXPECT_THAT(calls.with(textEntry(IDC_STATUS, "")),
                ElementsAre("No headset found: no permission to open /dev/rfcomm0; add yourself to the group "
                            "'dialout' and log in again"));
}

TEST_F(DiscoveryTest, RefusedPortDoesNotMatterWhenTheHeadsetIsFound) {
    ports.add(1, "/dev/ttyS0");
    ports.refuse(1, PermissionDenial{"/dev/ttyS0", "dialout", true});
    ports.add(2, "/dev/ttyUSB0");
    link.setConnectResult("\\\\.\\COM2", 0);
    link.queuePacket("\\\\.\\COM2", kRawPacket);

    ASSERT_TRUE(discovery.connectHeadset());

    // The denial of COM1 was met first, yet the last text must be the success on COM2 and not the
    // permission advice.
    EXPECT_EQ(calls.with(textEntry(IDC_STATUS, "")).back(), "Connected to headset with port COM2 (/dev/ttyUSB0)");
    EXPECT_EQ(calls.with("picture headset ").back(), "images/mmd.bmp");
    EXPECT_EQ(state.headsetKind, 2);
}

// The last field of PermissionDenial picks the advice: true names the group to join, false sends
// the user to the administrator. Without a denial the plain text stands alone.
TEST(NoHeadsetFoundText, NamesTheGroupOnlyWhenJoiningItHelps) {
    struct Row {
        int line;
        std::optional<PermissionDenial> refused;
        std::string text;
    };
    const Row rows[] = {
        {__LINE__, std::nullopt, "No headset found"},
        {__LINE__, PermissionDenial{"/dev/ttyUSB0", "uucp", true},
         "No headset found: no permission to open /dev/ttyUSB0; add yourself to the group 'uucp' and log in again"},
        {__LINE__, PermissionDenial{"/dev/ttyS4", "root", false},
         "No headset found: no permission to open /dev/ttyS4; ask the administrator for read and write access to it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(noHeadsetFoundText(row.refused), row.text);
    }
}

// Starts each test with a headset already found on COM5 under connection id 0, so the next id
// handed out is 1. The reader's reads are not logged, so its running thread cannot add lines after
// the clear.
class FoundHeadsetTest : public DiscoveryTest {
protected:
    void SetUp() override {
        ports.add(5, "/dev/ttyUSB0");
        link.setConnectResult("\\\\.\\COM5", 0);
        link.queuePacket("\\\\.\\COM5", kRawPacket);
        ASSERT_TRUE(discovery.connectHeadset());
        calls.clear();
    }
};

// The queue of COM5 is empty by now, so a scan would fail. A reconnect needs only a successful
// open: no checking text, no 2100 ms settle and no packet.
TEST_F(FoundHeadsetTest, LaterStartReconnectsToTheRememberedPortWithoutScanning) {
    keeper.releaseConnection();  // Stop
    calls.clear();

    ASSERT_TRUE(discovery.connectHeadset());

    EXPECT_THAT(calls.entries(), ElementsAre("link new 1", "link connect 1 \\\\.\\COM5 57600",
                                             status("Connected to headset with port COM5 (/dev/ttyUSB0)"), "sleep 100",
                                             "picture headset images/mmd.bmp"));
    EXPECT_EQ(state.connectionId, 1);
    EXPECT_TRUE(keeper.readerRunning());
}

// The old connection must be disconnected and freed before a new id is taken, with a pause of 1000
// ms in between.
TEST_F(FoundHeadsetTest, ConnectionLeftOverIsFreedASecondBeforeReconnecting) {
    keeper.stopReader();  // the reader ended, the connection is still kept

    ASSERT_TRUE(discovery.connectHeadset());

    EXPECT_THAT(calls.entries(), ElementsAre("link disconnect 0", "link free 0", "sleep 1000", "link new 1",
                                             "link connect 1 \\\\.\\COM5 57600",
                                             status("Connected to headset with port COM5 (/dev/ttyUSB0)"), "sleep 100",
                                             "picture headset images/mmd.bmp"));
}

TEST_F(FoundHeadsetTest, FailedReconnectAsksForAnotherStartAndKeepsThePort) {
    keeper.releaseConnection();
    link.setConnectResult("\\\\.\\COM5", -2);
    calls.clear();

    EXPECT_FALSE(discovery.connectHeadset());

    // The open failed, so the new id is freed without a disconnect.
    EXPECT_THAT(calls.entries(), ElementsAre("link new 1", "link connect 1 \\\\.\\COM5 57600", "link free 1",
                                             status(kPressStartAgainText)));
    EXPECT_EQ(state.connectionId, -1);
    EXPECT_EQ(discovery.portName(), "\\\\.\\COM5");

    link.setConnectResult("\\\\.\\COM5", 0);
    EXPECT_TRUE(discovery.connectHeadset());
    // Id 2 shows that the failed attempt used up id 1. Success with no packet queued shows that
    // the port was still remembered, since a scan would have found it silent.
    EXPECT_EQ(calls.with("link connect ").back(), "2 \\\\.\\COM5 57600");
}

// newConnectionId returns -1 here and logs nothing. Both paths must stop at that point, because
// connecting with -1 would use an id that was never allocated.
TEST_F(DiscoveryTest, NoFreeConnectionIdFailsTheStart) {
    link.setNoFreeIds(true);
    EXPECT_FALSE(discovery.connectHeadset());
    EXPECT_THAT(calls.with(textEntry(IDC_STATUS, "")), ElementsAre("No headset found"));

    // Setting the flag by hand sends the next Start down the reconnect path, whose failure text
    // differs from that of the scan.
    state.portFound = true;  // a port was found earlier in this run
    EXPECT_FALSE(discovery.connectHeadset());
    EXPECT_EQ(calls.with(textEntry(IDC_STATUS, "")).back(), kPressStartAgainText);
    EXPECT_THAT(calls.with("link connect"), IsEmpty());
}

}  // namespace
}  // namespace stillpoint::headset_test
