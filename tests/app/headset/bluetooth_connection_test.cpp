// A Start with a Bluetooth headset chosen: the serial link comes from the Bluetooth service as a
// connected socket (here one end of a socket pair, from a scripted provider), goes to the real link
// library as "fd:N", and the packet reader reads it. Failures leave nothing open and say what to do.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "bluetooth_connection.h"
#include "connection_keeper.h"
#include "control_ids.h"
#include "port_fakes.h"
#include "wait_until.h"

namespace stillpoint::headset_test {
namespace {

using test_support::CallLog;
using test_support::FakeClock;
using test_support::FakeDisplay;
using test_support::FakeUi;
using test_support::textEntry;
using test_support::waitUntil;

constexpr char kAddress[] = "00:1A:7D:DA:71:13";
// The form in which a named headset is expected in the status texts: the name, then the address in
// brackets.
constexpr char kLabel[] = "Crestband (00:1A:7D:DA:71:13)";
// One packet with the meditation value 61: sync, length, row 0x05, checksum.
const unsigned char kPacket[] = {0xAA, 0xAA, 0x02, 0x05, 0x3D, 0xBD};

// The Bluetooth service as the headset control sees it: hands out one end of a socket pair (the test
// plays the headset on the other), fails as told, or waits for the stop request.
class ScriptedProvider final : public BluetoothLinkProvider {
public:
    // Both ends stay at -1 when the pair can't be made, which the tests that need the link notice
    // by checking headset or by a failed write.
    ScriptedProvider() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            ours_ = ends[0];
            headset = ends[1];
        }
    }
    ~ScriptedProvider() override {
        // Still set only when no connect took this end; after a handover the receiver has to close
        // it.
        if (ours_ >= 0) ::close(ours_);
        if (headset >= 0) ::close(headset);
    }

    // Records the request, then takes one of three ways: wait for the stop, hand out the socket,
    // or return the scripted failure with no socket set here.
    BluetoothLink connectSerialLink(const std::string& address, std::chrono::milliseconds within,
                                    std::stop_token stop) override {
        asked.push_back(address);
        askedWithin = within;
        BluetoothLink link;
        link.failure = failure;
        if (waitForStop) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            // Set just before the wait, so the test can hold back its stop request until the
            // connect is under way. A stop that arrives between this line and the wait is not
            // lost, because the wait checks the token itself.
            entered = true;
            // The predicate is never true and nobody notifies, so only the stop request or the 60
            // s limit ends this wait. The limit keeps a broken stop from hanging the test for
            // good.
            cv.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; });
            link.failure = BluetoothFailure::Stopped;
            return link;
        }
        if (failure == BluetoothFailure::None) {
            // Ownership moves to the caller: the member becomes -1, so the destructor won't close
            // a descriptor that now belongs to someone else. The pair serves one connect only; a
            // second one would get -1.
            link.socket = std::exchange(ours_, -1);
        }
        return link;
    }
    // Only notes the address. Closing the socket is left to the side that received it, which lets
    // the tests check that it really does so.
    void releaseSerialLink(const std::string& address) override { released.push_back(address); }
    void setLinkDropped(std::function<void()> handler) override { dropLink = std::move(handler); }

    BluetoothFailure failure = BluetoothFailure::None;
    bool waitForStop = false;
    // Atomic because the connecting thread sets it while the test thread polls it.
    std::atomic<bool> entered{false};
    // The test's end of the pair: what is written here arrives as headset data, and a read here
    // shows whether the other side is closed.
    int headset = -1;
    std::vector<std::string> asked;  // the session control's thread only
    std::chrono::milliseconds askedWithin{0};
    std::vector<std::string> released;
    std::function<void()> dropLink;  // what the service's drop of the link calls

private:
    int ours_ = -1;
};

// A clock whose steady time leaps 5 s at every look, so that the 20 s allowance runs out after a few
// real waits of at most 100 ms.
class LeapingClock final : public SessionClock {
public:
    void sleepMs(int) override {}
    // The first look gives 5000, the second 10000, the fifth 25000: 20000 ms have passed between
    // the first and the fifth, though hardly any real time has.
    std::int64_t monotonicMs() override { return now_ += 5000; }
    LocalTime localNow() override { return {2025, 1, 1, 0, 0, 0}; }
    int utcSecond() override { return 0; }

private:
    std::int64_t now_ = 0;
};

// Members are built in the order written, so state and link exist before the keeper that refers to
// them. The connection is made inside each test and refers to these members, so it is destroyed
// before they are.
class BluetoothConnectionTest : public ::testing::Test {
protected:
    // The clock is a parameter so that a test can choose between the fixture's clock and the
    // leaping one.
    std::unique_ptr<BluetoothConnection> makeConnection(SessionClock& clock) {
        auto connection = std::make_unique<BluetoothConnection>(state, link, keeper, ui, display, clock);
        connection->setProvider(&provider);
        return connection;
    }

    CallLog calls;
    ProgramState state;
    HedlinkHeadsetLink link;
    ConnectionKeeper keeper{state, link};
    FakeUi ui{calls};
    FakeDisplay display{calls};
    FakeClock clock{calls};
    ScriptedProvider provider;
};

TEST_F(BluetoothConnectionTest, TheSocketReachesThePacketReaderAndIsClosedWithTheConnection) {
    ASSERT_GE(provider.headset, 0);
    auto connection = makeConnection(clock);
    // Written before the connect, since a link that stays silent is given up; the bytes wait in
    // the socket buffer until the reader takes them. The checksum is the inverted sum of the
    // payload: 0x05 + 0x3D = 0x42, inverted 0xBD.
    ASSERT_EQ(::write(provider.headset, kPacket, sizeof kPacket), static_cast<ssize_t>(sizeof kPacket));

    ASSERT_TRUE(connection->connectHeadset(kAddress, "Crestband", {}));
    EXPECT_EQ(provider.asked, std::vector<std::string>{kAddress});
    // The service is offered the whole 20 s allowance.
    EXPECT_EQ(provider.askedWithin, std::chrono::milliseconds(20000));
    // Compares the full list, so an extra text in between would fail as well as a missing one.
    EXPECT_EQ(ui.texts(), (std::vector<FakeUi::Text>{{IDC_STATUS, std::string("Connecting to headset ") + kLabel},
                                                     {IDC_STATUS, std::string("Connected to headset ") + kLabel}}));
    EXPECT_EQ(calls.count("picture headset images/nmd.bmp"), 1);
    EXPECT_TRUE(keeper.readerRunning());
    EXPECT_GE(state.connectionId.load(), 0);
    EXPECT_TRUE(waitUntil([&] { return state.lastPacketMs.load() > 0; }, std::chrono::seconds(10)))
        << "the reader read the packet from the socket";

    keeper.releaseConnection();
    EXPECT_EQ(provider.released, std::vector<std::string>{kAddress});
    unsigned char byte = 0;
    // A read gives 0 (end of file) only when the last descriptor of the other end is gone. A
    // forgotten duplicate would leave the read blocking instead.
    EXPECT_EQ(::read(provider.headset, &byte, 1), 0) << "every descriptor of our side is closed";
}

TEST_F(BluetoothConnectionTest, ALinkTheServiceDropsIsReportedOnlyWhileItIsHeld) {
    int reports = 0;
    auto connection = makeConnection(clock);
    connection->setLinkLostReport([&] { ++reports; });
    // makeConnection has already registered the handler with the provider, before any connect.
    ASSERT_TRUE(provider.dropLink);
    provider.dropLink();
    EXPECT_EQ(reports, 0) << "no link yet";
    ASSERT_EQ(::write(provider.headset, kPacket, sizeof kPacket), static_cast<ssize_t>(sizeof kPacket));
    ASSERT_TRUE(connection->connectHeadset(kAddress, "Crestband", {}));
    provider.dropLink();
    EXPECT_EQ(reports, 1);
    keeper.releaseConnection();
    // The handler is still registered after the release, so the drop does reach the connection,
    // which has to ignore it by itself.
    provider.dropLink();
    EXPECT_EQ(reports, 1) << "a link we released is no loss";
}

TEST_F(BluetoothConnectionTest, EachFailureSaysWhatToDoAndLeavesNothingOpen) {
    // Each row carries its own source line, which the trace below prints, so a failure in the loop
    // points to the row that caused it.
    const struct {
        int line;
        BluetoothFailure failure;
        std::string text;
    } cases[] = {
        {__LINE__, BluetoothFailure::ServiceAbsent,
         "Bluetooth is not running on this computer. Start the Bluetooth service and press Start."},
        {__LINE__, BluetoothFailure::NoAdapter, "No Bluetooth adapter found. Plug one in and press Start."},
        {__LINE__, BluetoothFailure::AdapterOff, "Bluetooth is off. Turn it on and press Start."},
        {__LINE__, BluetoothFailure::UnknownDevice,
         std::string("Headset ") + kLabel + " is unknown to Bluetooth. Pair it in the Headset window (key h)."},
        {__LINE__, BluetoothFailure::NotPaired,
         std::string("Headset ") + kLabel + " is not paired. Pair it in the Headset window (key h)."},
        {__LINE__, BluetoothFailure::OutOfRange,
         std::string("Headset ") + kLabel + " did not answer. Turn it on, bring it closer and press Start."},
        {__LINE__, BluetoothFailure::Refused,
         std::string("Headset ") + kLabel + " refused the connection. Turn it off and on, then press Start."},
        {__LINE__, BluetoothFailure::NoAnswer,
         std::string("Headset ") + kLabel + " did not answer in time. Turn it on and press Start."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line);
        // State, keeper and provider are shared by all rows; the log is emptied so that each row
        // is judged by its own calls.
        calls.clear();
        provider.failure = c.failure;
        auto connection = makeConnection(clock);
        EXPECT_FALSE(connection->connectHeadset(kAddress, "Crestband", {}));
        EXPECT_EQ(ui.lastText(IDC_STATUS), c.text);
        EXPECT_EQ(state.connectionId.load(), -1);
        EXPECT_FALSE(keeper.readerRunning());
    }
}

TEST_F(BluetoothConnectionTest, WithoutAProviderTheServiceCountsAsAbsentAndANamelessHeadsetShowsItsAddress) {
    // Built directly instead of through makeConnection, which would set the provider.
    BluetoothConnection connection(state, link, keeper, ui, display, clock);
    EXPECT_FALSE(connection.connectHeadset(kAddress, "", {}));
    // With an empty name the address stands alone, without the brackets of the usual label.
    EXPECT_EQ(ui.texts().front().text, std::string("Connecting to headset ") + kAddress);
    EXPECT_EQ(ui.lastText(IDC_STATUS),
              "Bluetooth is not running on this computer. Start the Bluetooth service and press Start.");
}

TEST_F(BluetoothConnectionTest, ALinkThatStaysSilentIsGivenUpAtTheEndOfTheAllowance) {
    LeapingClock leaping;
    auto connection = makeConnection(leaping);
    // The provider hands out a working socket, but nothing is ever written to the other end, so
    // the connect itself succeeds and only the wait for data fails.
    EXPECT_FALSE(connection->connectHeadset(kAddress, "Crestband", {}));
    EXPECT_EQ(ui.lastText(IDC_STATUS),
              std::string("Headset ") + kLabel + " did not answer in time. Turn it on and press Start.");
    EXPECT_EQ(state.connectionId.load(), -1);
    // A link that was opened and then given up must be released to the service too, exactly once.
    EXPECT_EQ(provider.released, std::vector<std::string>{kAddress});
    unsigned char byte = 0;
    EXPECT_EQ(::read(provider.headset, &byte, 1), 0) << "the silent link is closed";
}

TEST_F(BluetoothConnectionTest, AStopEndsASlowConnectAtOnceWithoutAWord) {
    provider.waitForStop = true;
    auto connection = makeConnection(clock);
    std::stop_source stop;
    // Starts as true, so the false expected below can only come from the connect's return value.
    std::atomic<bool> result{true};
    // The connect blocks until it is stopped, so it needs a thread of its own while this one sends
    // the stop.
    std::thread start([&] { result = connection->connectHeadset(kAddress, "Crestband", stop.get_token()); });
    // Without this wait the stop could come before the provider is asked, and the test would not
    // cover a connect in progress.
    ASSERT_TRUE(waitUntil([&] { return provider.entered.load(); }, std::chrono::seconds(10)));
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    start.join();
    // Far below the provider's 60 s limit, so a pass means that the stop request ended the wait,
    // not the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_FALSE(result);
    // Unlike the failures above, a stop asked for by the user adds no message of its own.
    EXPECT_EQ(ui.texts().size(), 1u) << "only the connecting text";
    EXPECT_EQ(state.connectionId.load(), -1);
}

}  // namespace
}  // namespace stillpoint::headset_test
